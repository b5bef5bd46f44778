// The database bridge, first half: engine start and end, databases
// (folders), table open and close, cursor properties and the calls the
// engine does not support.

#include "storage/database_bridge.h"

#include "platform/core/error_text.h"
#include "platform/core/win1252.h"
#include "platform/core/win_path.h"
#include "platform/dbf/dbe.h"
#include "platform/os/folders.h"
#include "storage/bridge_state.h"
#include "storage/dbf_routines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cstring>
#include <optional>

namespace bridge {

namespace {
// One slot per engine work area 0 to 255, indexed by the area number itself. An empty pointer
// means the bridge keeps nothing for that area. Area and FreeArea check the bound; CreateArea
// expects the caller to pass an area below 256.
std::array<std::unique_ptr<AreaRecord>, 256> g_areas;
// Backing store of the field-list pseudo-cursor; DbiCloseCursor empties it and resets the position
// below.
std::vector<FLDDesc> g_fieldList;
size_t g_fieldListPos = 0;
}  // namespace

// Handles of 256 and up (the pseudo-cursors) give null, as does an area with no record.
AreaRecord* Area(uint32_t area) { return area < 256 ? g_areas[area].get() : nullptr; }

AreaRecord& CreateArea(uint32_t area, int engineType)
{
    // Replaces any record kept for the area, so the pending blobs, work buffer and file list of an
    // earlier table there are dropped. The caller fills in the sizes and fields afterwards.
    g_areas[area] = std::make_unique<AreaRecord>();
    g_areas[area]->engineType = engineType;
    return *g_areas[area];
}

void FreeArea(uint32_t area)
{
    // Out-of-range areas are ignored, which lets DbiExit loop over all 256 slots without checks.
    if (area < 256)
        g_areas[area].reset();
}

std::vector<FLDDesc>& FieldList() { return g_fieldList; }
size_t& FieldListPosition() { return g_fieldListPos; }

AreaSelection::AreaSelection(uint32_t cursor)
{
    // Clearing it here is what makes every cursor call that uses this guard start without a
    // failure text.
    FailureText().clear();
    // SelectWorkArea answers 0xFFFF for a handle above 255 or an area with no table. Then nothing
    // was selected, ok() stays false and the destructor restores nothing.
    const uint16_t previous = SelectWorkArea(cursor);
    if (previous == 0xFFFF)
        return;
    ok_ = true;
    area_ = static_cast<uint16_t>(cursor);
    previous_ = previous;
    record_ = Area(area_);
    // The kept record counts only while its record size and field count match what the engine
    // reports for the area just selected. Example: a record kept with 120 bytes and 8 fields,
    // while the engine now says 96 bytes, is rebuilt.
    if (!record_ || record_->recordSize != dbe_RecSize() ||
        static_cast<int>(record_->fields.size()) != dbe_FieldCount()) {
        // A work area opened (or reopened with another table) behind the
        // bridge's back, by the engine companion: describe it now.
        const int type = record_ ? record_->engineType : 2;
        // A record rebuilt here has an empty workBuffer, descs and files; of these, only
        // DbiOpenTable fills workBuffer and files.
        record_ = &CreateArea(area_, type);
        record_->recordSize = dbe_RecSize();
        record_->fields = ReadFields();
        record_->fieldCount = static_cast<int>(record_->fields.size());
    }
}

AreaSelection::~AreaSelection()
{
    // If the cursor's own area was the one already selected, nothing is restored. Because this
    // runs in the destructor, the earlier selection also comes back on every early return.
    if (ok_ && previous_ != area_)
        dbe_Select(previous_);
}

std::vector<FieldInfo> ReadFields()
{
    std::vector<FieldInfo> fields;
    // Engine field numbers are 1-based, hence the loop from 1 through n. Type, width, decimals and
    // offset are then asked by the field's name.
    const int n = dbe_FieldCount();
    for (int i = 1; i <= n; ++i) {
        FieldInfo f;
        f.name = dbe_FieldName(i);
        f.type = dbe_FieldType(f.name.c_str());
        f.width = dbe_FieldWidth(f.name.c_str());
        f.decimals = dbe_FieldDecimals(f.name.c_str());
        // The engine gives a 1-based position, and minus one makes it the 0-based buffer offset.
        // An engine position of 2, the first byte after the deletion flag, becomes offset 1.
        f.offset = dbe_FieldOffset(f.name.c_str()) - 1;
        fields.push_back(f);
    }
    return fields;
}

}  // namespace bridge

using namespace bridge;

namespace {

// Database handles are 1 to 199. The array has one more entry so that a handle indexes it
// directly.
constexpr int kDatabaseSlots = 199;
// An empty optional marks a free slot; a filled one holds the directory with its trailing
// separator.
std::array<std::optional<QString>, kDatabaseSlots + 1> g_databases;  // slot 0 unused
// Set by EngineSetPathFromParams; DbiOpenDatabase falls back to it when no directory is given.
QString g_defaultDirectory;
// Sized in DbiInit from the engine's buffer-size property, with a negative size counted as 0, and
// released in DbiExit.
std::vector<char> g_engineWorkBuffer;

// A directory always ends in "\" or ":" ("/" for a Linux path).
QString WithSeparator(const QString& directory)
{
    // Examples: "C:\DATA" becomes "C:\DATA\", "/home/x" becomes "/home/x/", and "C:" stays as it
    // is. An empty string gets "\", since it does not start with "/".
    if (directory.endsWith(u'\\') || directory.endsWith(u':') || directory.endsWith(u'/'))
        return directory;
    return directory + (directory.startsWith(u'/') ? u'/' : u'\\');
}

DBIResult NotSupported(const char* name, DBIResult answer = DBIERR_NONE)
{
    // The box names the call. The answer is whatever the caller passes, DBIERR_NONE by default.
    ShowDatabaseInfo(QStringLiteral("This function not supported by the database engine : ") +
                     QString::fromLatin1(name));
    return answer;
}

// The engine type of a table file with no driver name, by its first byte.
int EngineTypeFromHeader(const QString& fullName)
{
    // Any failure (no engine path, a file that will not open, an empty file) falls back to type 2.
    const std::optional<QByteArray> path = EnginePath(fullName);
    if (!path)
        return 2;
    const QString linuxPath = QFile::decodeName(*path);
    QFile file(linuxPath);
    char byte = 0;
    if (!file.open(QIODevice::ReadOnly) || file.read(&byte, 1) != 1)
        return 2;
    switch (static_cast<unsigned char>(byte)) {
    case 0x83:
    case 0x86: return 1;
    case 0xE5:
    case 0xE6: return 3;
    case 0xF5:
    case 0xF6: return 2;
    case 0x03:
    // For these first bytes the header alone does not decide; the index files beside the table do.
    case 0x06: {
        const QFileInfo info(linuxPath);
        const QString base = info.completeBaseName();
        const QString dir = info.absolutePath();
        auto exists = [&](const char* ext) {
            // The neighbour's name goes through EnginePath just as the table's did; where that
            // yields no path, the file counts as missing.
            const std::optional<QByteArray> p = EnginePath(dir + u'/' + base + QLatin1String(ext));
            return p && QFileInfo::exists(QFile::decodeName(*p));
        };
        // Example: ORDERS.DBF with ORDERS.NSX and no ORDERS.CDX gives 3. With both files, or with
        // neither, it gives 2.
        if (exists(".NSX") && !exists(".CDX"))
            return 3;
        return 2;
    }
    default: return 2;
    }
}

// The table file and, beside it, its memo file and production index where
// they exist.
std::vector<std::string> TableFiles(const QByteArray& table)
{
    // The table itself is always first and always listed. Only the .FPT and .CDX files beside it
    // are tested for existence, and they are added in that order.
    std::vector<std::string> files{table.toStdString()};
    const QFileInfo info(QFile::decodeName(table));
    for (const char* ext : {".FPT", ".CDX"}) {
        const std::optional<QByteArray> p =
            EnginePath(info.absolutePath() + u'/' + info.completeBaseName() + QLatin1String(ext));
        if (p && QFileInfo::exists(QFile::decodeName(*p)))
            files.push_back(p->toStdString());
    }
    return files;
}

}  // namespace

int TableEngineType(const QString& fullName, const QString& driver)
{
    // An empty driver name defers to the file's first byte; any unknown name falls through to 2 at
    // the end.
    if (driver.isEmpty())
        return EngineTypeFromHeader(fullName);
    if (driver == u"DXNTX")
        return 1;
    if (driver == u"DXFOX")
        return 2;
    if (driver == u"DXNSX")
        return 3;
    if (driver == u"RXNTX")
        return 11;
    if (driver == u"RXFOX")
        return 12;
    return 2;
}

uint16_t SelectWorkArea(uint32_t area)
{
    // The engine is asked whether the area holds a table before it is selected, so a free area is
    // never selected. dbe_Select's answer, the area selected before, is what callers restore
    // later.
    if (area > 255 || dbe_SysProp(DBE_PROP_AREA_IN_USE, static_cast<intptr_t>(area)) == 0)
        return 0xFFFF;
    return dbe_Select(static_cast<uint16_t>(area));
}

// ---------------------------------------------------------------------------
// Engine start and end
// ---------------------------------------------------------------------------

DBIResult DbiInit()
{
    dbe_SetStringType(1);
    dbe_ErrorLevel(1);
    // Every engine message that reaches the user names its files as the
    // user knows them (the Windows form over the drive map) and the
    // system's reasons in German.
    dbe_SetMessageForm(
        [](const std::string& path) { return LinuxToWinOrSelf(QString::fromStdString(path)).toStdString(); },
        [](int error) { return FileErrorText(error).toStdString(); });
    // What the engine found by reading a whole table for the guards of an
    // index (another program's trees) is kept across starts beside the
    // program's other kept stamps, in the Windows folder, which stays
    // writable when the program runs from a CD.
    const QString kept = WindowsFolderLinux() + QStringLiteral("/Indexpruefung");
    // If the folder cannot be created, the engine gets an empty string instead of a path that does
    // not exist.
    dbe_SetKeptFolder(QDir().mkpath(kept) ? kept.toStdString() : std::string());
    const QByteArray version = QByteArray(dbe_Version()).left(8);
    g_engineWorkBuffer.assign(static_cast<size_t>(std::max<intptr_t>(dbe_SysProp(DBE_PROP_ENGINE_BUFSIZE, 0), 0)), 0);
    bool ok = false;
    // Only the seventh and eighth characters of the version text are read as a number. Start fails
    // only when the text is empty or those characters give a negative number; characters that are
    // not a number pass.
    const int minor = version.mid(6, 2).trimmed().toInt(&ok);
    if (version.isEmpty() || (ok && minor < 0)) {
        ShowDatabaseInfo(QStringLiteral("Database Engine Requires DBE2532.DLL Version 2.40.00 or later."));
        return DBIERR_ENGINESTART;
    }
    return DBIERR_NONE;
}

DBIResult DbiExit()
{
    // The tables are closed before the message hooks are removed, so anything the engine reports
    // while closing still goes through the forms set in DbiInit.
    dbe_CloseAll();
    dbe_SetMessageForm(nullptr, nullptr);
    dbe_SetKeptFolder({});
    // The records are dropped only after the engine has closed the tables, and any memo contents
    // still pending go with them.
    for (uint32_t a = 0; a < 256; ++a)
        FreeArea(a);
    g_engineWorkBuffer.clear();
    return DBIERR_NONE;
}

// ---------------------------------------------------------------------------
// Databases
// ---------------------------------------------------------------------------

QString DefaultDirectory() { return g_defaultDirectory; }

DBIResult DbiOpenDatabase(const QString&, const QString& directory, hDBIDb& db)
{
    // The order of choice is the given directory, then the default directory, then ".\".
    QString dir = !directory.isEmpty() ? directory : (!g_defaultDirectory.isEmpty() ? g_defaultDirectory : QStringLiteral(".\\"));
    dir = WithSeparator(dir);
    // The first free slot wins. A closed slot is reused, so a handle number may come back for
    // another folder.
    for (int slot = 1; slot <= kDatabaseSlots; ++slot) {
        if (!g_databases[slot]) {
            g_databases[slot] = dir;
            db = static_cast<hDBIDb>(slot);
            return DBIERR_NONE;
        }
    }
    // Every slot is taken: no handle rather than one without a directory.
    db = 0;
    return DBIERR_UNKNOWNDB;
}

DBIResult DbiCloseDatabase(hDBIDb& db)
{
    // The handle is zeroed even when it was out of range or already closed, so closing the same
    // variable a second time does nothing.
    if (db >= 1 && db <= kDatabaseSlots)
        g_databases[db].reset();
    db = 0;
    return DBIERR_NONE;
}

DBIResult DbiSetDirectory(hDBIDb db, const QString& directory)
{
    // A zero handle shows the box, but the call still answers 0. An empty directory leaves the
    // slot unchanged.
    if (db == 0)
        ShowDatabaseInfo(QStringLiteral("DbiSetDirectory : hDb = 0"));
    if (!directory.isEmpty() && db >= 1 && db <= kDatabaseSlots)
        g_databases[db] = WithSeparator(directory);
    return DBIERR_NONE;
}

// The directory of a database handle; an unknown handle shows the box.
static std::optional<QString> LoadDatabaseDirectory(hDBIDb db)
{
    // Used by DbiOpenTable. Unlike DbiFormFullName, an unknown handle here shows a box and makes
    // the open fail.
    if (db >= 1 && db <= kDatabaseSlots && g_databases[db])
        return g_databases[db];
    ShowDatabaseInfo(QStringLiteral("Could not find directory associated with this database"));
    return std::nullopt;
}

DBIResult DbiFormFullName(hDBIDb db, const QString& tableName, const QString&, QString& fullName)
{
    // An unknown or closed handle gives neither a box nor an error; the full name is then the
    // table name alone.
    const std::optional<QString> dir = db >= 1 && db <= kDatabaseSlots ? g_databases[db] : std::nullopt;
    fullName = dir.value_or(QString()) + tableName;
    return DBIERR_NONE;
}

DBIResult EngineSetPathFromParams(const std::vector<std::pair<QString, QString>>& params)
{
    if (g_defaultDirectory.isEmpty())
        g_defaultDirectory = QStringLiteral(".\\");
    // Only a name that is exactly "PATH", with case counting, matches. When there are several, the
    // last one wins, over the ".\" set the first time this runs.
    for (const auto& [name, value] : params)
        if (name.left(32) == u"PATH")
            g_defaultDirectory = value;
    return DBIERR_NONE;
}

DBIResult DbiGetDatabaseDesc(const QString&) { return DBIERR_UNKNOWNDB; }

DBIResult DbiGetProp(uint32_t property, QString& value)
{
    // Only the database-type property gets a value, and value is left untouched otherwise. Two
    // other properties pass silently; any other shows its number as eight upper-case hex digits,
    // so 0x10 shows as "00000010".
    if (property == 0x00040002)
        value = QStringLiteral("STANDARD");
    else if (property != 0x00020003 && property != 0x04040009)
        ShowDatabaseInfo(QStringLiteral("DbiGetProp: iProp = ") +
                         QStringLiteral("%1").arg(property, 8, 16, QLatin1Char('0')).toUpper());
    return DBIERR_NONE;
}

DBIResult DbiSetProp(uint32_t, uint32_t) { return DBIERR_NONE; }

DBIResult DbiGetErrorString(DBIResult code, QString& text)
{
    // For a read error, the text MoveFailed kept wins over the engine's last error, since a move
    // back may have cleared the latter. A lock with neither text falls through to "IDAPI Error : "
    // and the code.
    if (code == DBIERR_OPENFAILED)
        text = QStringLiteral("File Open Error");
    else if (code == DBIERR_WRITEFAILED)
        text = QStringLiteral("Schreibfehler: ") + QString::fromUtf8(dbe_LastError());
    else if (code == DBIERR_READERR)
        text = QStringLiteral("Lesefehler: ") +
               QString::fromUtf8(!FailureText().empty() ? FailureText().c_str() : dbe_LastError());
    else if (code == DBIERR_LOCKED && !FailureText().empty())
        text = QString::fromUtf8(FailureText().c_str());
    else if (code == DBIERR_LOCKED && dbe_LastErrorCode() != DBE_ERR_NONE)
        text = QString::fromUtf8(dbe_LastError());
    else
        text = QStringLiteral("IDAPI Error : %1").arg(code);
    return DBIERR_NONE;
}

DBIResult DbiGetCurrSession(uint32_t& session)
{
    // There is only ever one session, numbered 1; the session calls below do nothing.
    session = 1;
    return DBIERR_NONE;
}
DBIResult DbiStartSession() { return DBIERR_NONE; }
DBIResult DbiSetCurrSession() { return DBIERR_NONE; }
DBIResult DbiCloseSession() { return DBIERR_NONE; }
DBIResult DbiGetSesInfo() { return DBIERR_NONE; }
DBIResult EngineSessionNoOp() { return DBIERR_NONE; }

// ---------------------------------------------------------------------------
// Tables and cursors
// ---------------------------------------------------------------------------

QByteArray TableAlias(const QString& tableName)
{
    QString base = tableName;
    // The alias is the last path part up to its last dot, cut to eight characters.
    // "C:\DATA\ORDER-LIST.DBF" gives "ORDER-LI", which the loop below turns into "ORDER_LI".
    const int slash = std::max(base.lastIndexOf(u'\\'), std::max(base.lastIndexOf(u'/'), base.lastIndexOf(u':')));
    base = base.mid(slash + 1);
    const int dot = base.lastIndexOf(u'.');
    if (dot >= 0)
        base = base.left(dot);
    base = base.left(8);
    // Characters that Windows-1252 cannot encode also become "_", so the final encode has a byte
    // for every character.
    for (QChar& c : base)
        if (c == u'~' || c == u'-' || c == u' ' || !Win1252EncodeChar(c.unicode()))
            c = u'_';
    return *Win1252Encode(base);
}

DBIResult DbiOpenTable(hDBIDb db, const QString& tableName, const QString& driverName, const QString&,
                       const QString& tagName, int, DBIOpenMode openMode, DBIShareMode shareMode, hDBICur& cursor)
{
    cursor = 0;
    // Reselect restores the area selected on entry on every return, unless that area number is 0.
    const uint16_t before = dbe_WorkArea(nullptr);
    struct Reselect {
        uint16_t area;
        ~Reselect()
        {
            if (area != 0)
                dbe_Select(area);
        }
    } reselect{before};

    const std::optional<QString> dir = LoadDatabaseDirectory(db);
    if (!dir)
        return DBIERR_OPENFAILED;
    const QString fullName = *dir + tableName;
    const int type = TableEngineType(fullName, driverName);
    // Read-only wins over the share mode: a read-only open with shared mode still opens
    // DBE_READONLY.
    int mode = DBE_EXCLUSIVE;
    if (shareMode == dbiOPENSHARED)
        mode = DBE_SHARED;
    if (openMode == dbiREADONLY)
        mode = DBE_READONLY;

    const QByteArray base = TableAlias(tableName);
    QByteArray alias = base;
    // An alias already in use becomes "_1", "_2" and so on until the engine knows no area by it,
    // so the same table opened twice gets distinct aliases.
    for (int n = 1; dbe_WorkArea(alias.constData()) != 0; ++n)
        alias = base + "_" + QByteArray::number(n);

    const std::optional<QByteArray> path = EnginePath(fullName);
    // With no engine path the engine is not called at all; an area of 0 means failure either way.
    const uint16_t area = path ? dbe_Use(path->constData(), alias.constData(), mode, type) : 0;
    if (area == 0) {
        // A table that exists but cannot be written (a CD, a read-only file)
        // is worth a read-only try: tell the caller so.
        if (path && mode != DBE_READONLY) {
            const QFileInfo info(QFile::decodeName(*path));
            // Only a file that exists but cannot be written, opened in a writable mode, gets
            // DBIERR_READONLYOPEN. A missing file or any other failure gives DBIERR_OPENFAILED.
            if (info.exists() && !info.isWritable())
                return DBIERR_READONLYOPEN;
        }
        return DBIERR_OPENFAILED;
    }
    // This replaces any record left under this area number by an earlier table.
    AreaRecord& record = CreateArea(area, type);
    record.recordSize = dbe_RecSize();
    record.fields = ReadFields();
    record.fieldCount = static_cast<int>(record.fields.size());
    // The buffer is at least one byte long, even for a record size of 0, and is filled with
    // spaces.
    record.workBuffer.assign(static_cast<size_t>(std::max(dbe_RecSize(), 1)), ' ');
    record.files = TableFiles(*path);
    if (!tagName.isEmpty()) {
        // For type 1 the tag name is an index file in the database directory, opened only if it
        // exists. The other types select, by name, a tag among the indexes already open.
        if (type == 1) {
            const std::optional<QByteArray> indexPath = EnginePath(*dir + tagName);
            if (indexPath && QFileInfo::exists(QFile::decodeName(*indexPath)))
                dbe_IndexOpen(indexPath->constData());
        } else {
            // A tag name that cannot be encoded becomes an empty name.
            const QByteArray tag = Win1252Encode(tagName).value_or(QByteArray());
            dbe_SetOrder(dbe_TagArea(tag.constData()));
        }
    }
    // The cursor handle is simply the work-area number the engine gave.
    cursor = area;
    return DBIERR_NONE;
}

DBIResult DbiCloseCursor(hDBICur& cursor)
{
    // The field list is closed by emptying the shared list. Other pseudo-cursors, from 256 up, are
    // just zeroed.
    if (cursor == kCursorFieldList) {
        FieldList().clear();
        FieldListPosition() = 0;
        cursor = 0;
        return DBIERR_NONE;
    }
    if (cursor >= 256) {
        cursor = 0;
        return DBIERR_NONE;
    }
    // The area is selected only to close it; the previous selection comes back unless it was the
    // closed area.
    const uint16_t previous = SelectWorkArea(cursor);
    if (previous == 0xFFFF)
        return DBIERR_INVALIDHNDL;
    dbe_Close();
    FreeArea(cursor);
    if (previous != cursor)
        dbe_Select(previous);
    cursor = 0;
    return DBIERR_NONE;
}

DBIResult DbiGetCursorProps(hDBICur cursor, CURProps& props)
{
    AreaSelection sel(cursor);
    if (!sel.ok())
        return DBIERR_INVALIDHNDL;
    // The counts are narrowed to 16 bits. The open mode always reads as read-write, whatever mode
    // the table was opened in.
    props.iFields = static_cast<uint16_t>(dbe_FieldCount());
    props.iRecBufSize = static_cast<uint16_t>(dbe_RecSize());
    props.iIndexes = static_cast<uint16_t>(std::max<intptr_t>(dbe_SysProp(DBE_PROP_ORDER_COUNT, 0), 0));
    props.iBookMarkSize = 4;
    props.iValChecks = 0;
    props.eOpenMode = dbiREADWRITE;
    return DBIERR_NONE;
}

DBIResult DbiCloneCursor(hDBICur, bool, hDBICur& clone)
{
    // No second cursor is made: the clone is always the inert pseudo-cursor, whatever the source
    // and the read-only flag.
    clone = kCursorInert;
    return DBIERR_NONE;
}

DBIResult DbiOpenVchkList(hDBICur& cursor)
{
    cursor = kCursorInert;
    return DBIERR_NONE;
}

DBIResult DbiSetToCursor(hDBICur destination, hDBICur source)
{
    // The source's record number is read under its own guard. The inner scope ends that guard
    // before the destination is selected, so the two selections never overlap.
    uint32_t recno = 0;
    {
        AreaSelection src(source);
        if (!src.ok())
            return DBIERR_INVALIDHNDL;
        recno = dbe_RecNo();
    }
    AreaSelection dst(destination);
    if (!dst.ok())
        return DBIERR_INVALIDHNDL;
    // When ZugFehlgeschlagen reports the go as failed, the answer comes from MoveFailed, never as
    // "not found".
    if (ZugFehlgeschlagen(dbe_Go(recno)))
        return MoveFailed();
    return DBIERR_NONE;
}

// ---------------------------------------------------------------------------
// Unsupported and silent calls
// ---------------------------------------------------------------------------

DBIResult DbiGetVchkDesc() { return NotSupported("DbiGetVchkDesc"); }
DBIResult DbiBatchMove() { return NotSupported("DbiBatchMove", DBIERR_NOTSUPPORTED); }
DBIResult DbiQAlloc() { return NotSupported("DbiQAlloc"); }
DBIResult DbiQPrepare() { return NotSupported("DbiQPrepare"); }
DBIResult DbiQExec() { return NotSupported("DbiQExec", DBIERR_NOTSUPPORTED); }
DBIResult DbiQFree() { return NotSupported("DbiQFree"); }
DBIResult DbiQSetParams() { return NotSupported("DbiQSetParams"); }
DBIResult DbiQPrepareProc() { return NotSupported("DbiQPrepareProc"); }
DBIResult DbiQSetProcParams() { return NotSupported("DbiQSetProcParams"); }
DBIResult DbiOpenSPParamList() { return NotSupported("DbiOpenSPParamList"); }
DBIResult DbiSetPrivateDir() { return NotSupported("DbiSetPrivateDir"); }
DBIResult DbiOpenIndex(hDBICur, const QString&, int) { return NotSupported("DbiOpenIndex"); }
DBIResult DbiCloseIndex() { return NotSupported("DbiCloseIndex"); }
DBIResult DbiSaveChanges() { return NotSupported("DbiSaveChanges"); }
DBIResult DbiMakePermanent() { return NotSupported("DbiMakePermanent", DBIERR_NOTSUPPORTED); }
DBIResult DbiDeleteTable() { return NotSupported("DbiDeleteTable", DBIERR_NOTSUPPORTED); }
DBIResult DbiBcdFromFloat() { return NotSupported("DbiBcdFromFloat", DBIERR_NOTSUPPORTED); }
DBIResult DbiAddPassword() { return NotSupported("DbiAddPassword"); }
DBIResult DbiDropPassword() { return NotSupported("DbiDropPassword"); }
DBIResult DbiBeginDelayedUpdates() { return NotSupported("DbiBeginDelayedUpdates", DBIERR_NOTSUPPORTED); }
DBIResult DbiEndDelayedUpdates() { return NotSupported("DbiEndDelayedUpdates", DBIERR_NOTSUPPORTED); }

DBIResult DbiGetLdObj() { return DBIERR_NONE; }
DBIResult DbiGetLdName() { return DBIERR_NONE; }
DBIResult OsLdLoadBySymbName() { return DBIERR_NONE; }
DBIResult OsLdUnloadObj() { return DBIERR_NONE; }
DBIResult DbiOpenTableList() { return DBIERR_NONE; }
DBIResult DbiGetErrorEntry() { return DBIERR_NONE; }
DBIResult DbiForceReread(hDBICur) { return DBIERR_NONE; }
DBIResult DbiAddFilter() { return DBIERR_NONE; }
DBIResult DbiActivateFilter() { return DBIERR_NONE; }
DBIResult DbiDeactivateFilter() { return DBIERR_NONE; }
DBIResult DbiRegisterCallBack() { return DBIERR_NONE; }
DBIResult DbiGetCallBack() { return DBIERR_NONE; }
DBIResult DbiGetObjFromName() { return DBIERR_NONE; }
DBIResult DbiCfgPosition() { return DBIERR_NONE; }
DBIResult DbiCfgDropRecord() { return DBIERR_NONE; }
DBIResult DbiTranslateTableName() { return DBIERR_NONE; }

DBIResult DbiGetExactRecordCount(hDBICur, uint32_t&) { return DBIERR_NOTSUPPORTED; }
DBIResult DbiGetSeqNo(hDBICur, uint32_t&) { return DBIERR_NOTSUPPORTED; }
DBIResult DbiCompareBookMarks(hDBICur, const uint8_t*, const uint8_t*, int&) { return DBIERR_NOTSUPPORTED; }

// A length of 0 or below returns the whole text; "ABCDE" with a length of 3 gives "ABC".
QByteArray DbiNativeToAnsi(const QByteArray& text, int length) { return length < 1 ? text : text.left(length); }
QByteArray DbiAnsiToNative(const QByteArray& text, int length) { return length < 1 ? text : text.left(length); }
