/*
 * Opens a table through the installed DBI engine, reads its index definitions, switches between
 * index orders, and searches or limits its rows by keys. The keys live in three key buffers:
 * lookup, range start and range end. Callers fill a buffer either through the dsSetKey state
 * (SetKeyBuffer, then field edits, then PostKeyBuffer) or through SetKeyFields; while the state is
 * dsSetKey, CurrentFieldBuffer returns that buffer's record. GotoKey, GotoNearest and
 * SetCursorRange then turn the buffers into engine keys. A master link turns the master data set's
 * linked field values into equal range bounds on the current index. Driver names, extra dBASE
 * index files and index-name decoding come from one global rules object shared by every table.
 */
#include "platform/data/table.h"

#include "platform/core/win1252.h"

#include <cstring>

namespace {

// Shared by every TTable. While it is null, DriverName is empty, no extra index files are opened,
// and GetIndexParams uses the index name itself as the tag.
const TTableTypeRules* g_rules = nullptr;

// Engine descriptors hold fixed-size char arrays that need not end in a zero byte. strnlen stops
// at max, so a 32-byte name with no terminator yields exactly 32 characters and never reads past
// the array.
QString Decode(const char* text, size_t max)
{
    return Win1252Decode(QByteArrayView(text, static_cast<qsizetype>(strnlen(text, max))));
}

}  // namespace

const TTableTypeRules* TableTypeRules() { return g_rules; }
void SetTableTypeRules(const TTableTypeRules* rules) { g_rules = rules; }

// ---------------------------------------------------------------------------
// TIndexDefs
// ---------------------------------------------------------------------------

int TIndexDefs::IndexOf(const QString& name) const
{
    // Index names are matched ignoring case, and the first match wins.
    for (int i = 0; i < Count(); ++i)
        if (items_[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Field names are compared one position at a time, ignoring case. For "Name;City", an index on
// "NAME;CITY" is taken before one on "Name;City;Zip", even when the longer one comes earlier in
// the list. An index on "Name" alone never matches, and an empty field list returns null.
const TIndexDef* TIndexDefs::GetIndexForFields(const QString& fields) const
{
    const QStringList wanted = SplitFieldNames(fields);
    if (wanted.isEmpty())
        return nullptr;
    auto matches = [&](const TIndexDef& def, bool partial) {
        const QStringList have = SplitFieldNames(def.Fields);
        // A partial match still needs the index to have at least as many fields as were asked for;
        // only its extra trailing fields are allowed.
        if (have.size() < wanted.size() || (!partial && have.size() != wanted.size()))
            return false;
        for (int i = 0; i < wanted.size(); ++i)
            if (have[i].compare(wanted[i], Qt::CaseInsensitive) != 0)
                return false;
        return true;
    };
    // An index on exactly these fields first, else one that starts with them.
    for (bool partial : {false, true})
        for (const TIndexDef& def : items_)
            if (matches(def, partial))
                return &def;
    return nullptr;
}

// Uses the open cursor when there is one; otherwise a temporary read-only cursor is opened and
// then closed on both the normal and the exception path. Updated is set only after a complete
// read, so a failed read is tried again on the next use.
void TIndexDefs::Update()
{
    items_.clear();
    if (table_->Handle() != 0) {
        table_->ReadIndexDefs(table_->Handle(), *this);
    } else {
        hDBIDb db = 0;
        hDBICur cursor = table_->OpenTableCursor(true, db);
        try {
            table_->ReadIndexDefs(cursor, *this);
        } catch (...) {
            table_->CloseTableCursor(cursor, db);
            throw;
        }
        table_->CloseTableCursor(cursor, db);
    }
    Updated = true;
}

// ---------------------------------------------------------------------------
// TTable
// ---------------------------------------------------------------------------

TTable::TTable() : indexDefs_(this), masterLink_(this) {}

// The master link is detached first, so the master can no longer call back into a table that is
// being destroyed. Errors from Close are swallowed because a destructor must not throw.
TTable::~TTable()
{
    masterLink_.SetDataSource(nullptr);
    try {
        if (Active())
            Close();
    } catch (...) {
    }
}

// Allowed only while the table is closed. A new name drops the extra index files and the cached
// definitions; setting the same name again keeps them.
void TTable::SetTableName(const QString& name)
{
    CheckInactive();
    if (name != tableName_) {
        IndexFiles.clear();
        indexDefs_.Clear();
    }
    tableName_ = name;
}

// The cached index definitions are cleared even when the name does not change.
void TTable::SetDatabaseName(const QString& name)
{
    CheckInactive();
    databaseName_ = name;
    indexDefs_.Clear();
}

void TTable::SetTableType(TTableType type)
{
    CheckInactive();
    tableType_ = type;
}

void TTable::SetExclusive(bool exclusive)
{
    CheckInactive();
    exclusive_ = exclusive;
}

QString TTable::DriverName() const
{
    return g_rules ? g_rules->DriverName(tableType_, tableName_, true) : QString();
}

hDBIDb TTable::OpenDatabase()
{
    hDBIDb db = 0;
    DbiCheck(InstalledDbi().DbiOpenDatabase(databaseName_, databaseName_, db));
    return db;
}

// The caller owns both handles that come back, the database in db and the cursor as the result. If
// the open fails, the database is closed here before the error is raised. An empty table name is
// rejected before any database is opened.
hDBICur TTable::OpenTableCursor(bool readOnly, hDBIDb& db)
{
    if (tableName_.isEmpty())
        DatabaseError(QStringLiteral("Eigenschaft TableName fehlt"));
    TDbi& api = InstalledDbi();
    db = OpenDatabase();
    const QString driver = DriverName();
    QString fullName;
    api.DbiFormFullName(db, tableName_, driver, fullName);
    if (fullName.isEmpty())
        fullName = tableName_;
    hDBICur cursor = 0;
    const DBIShareMode share = exclusive_ ? dbiOPENEXCL : dbiOPENSHARED;
    DBIOpenMode mode = readOnly || readOnly_ ? dbiREADONLY : dbiREADWRITE;
    DBIResult r = api.DbiOpenTable(db, tableName_, driver, QString(), QString(), 0, mode, share, cursor);
    // Only a read-write request is retried. A request that was already read-only keeps its first
    // error.
    if (r == DBIERR_READONLYOPEN && mode == dbiREADWRITE) {
        // The table can only be read (a CD, a write-protected file): open it so.
        mode = dbiREADONLY;
        r = api.DbiOpenTable(db, tableName_, driver, QString(), QString(), 0, mode, share, cursor);
    }
    if (r != DBIERR_NONE) {
        api.DbiCloseDatabase(db);
        QString text;
        api.DbiGetErrorString(r, text);
        DatabaseError(QStringLiteral("%1.\nTabelle: %2").arg(text, fullName), r);
    }
    // Only a cursor opened for the table's own use (readOnly false) decides canModify_. For
    // example, a read-write open that fell back to read-only sets it to false, while temporary
    // cursors for index definitions leave it unchanged.
    if (!readOnly)
        canModify_ = mode == dbiREADWRITE;
    return cursor;
}

// Both handles are reset to 0, so a second call closes nothing.
void TTable::CloseTableCursor(hDBICur& cursor, hDBIDb& db)
{
    if (cursor != 0 && Dbi())
        Dbi()->DbiCloseCursor(cursor);
    if (db != 0 && Dbi())
        Dbi()->DbiCloseDatabase(db);
    cursor = 0;
    db = 0;
}

// The database stays open in db_ for as long as the cursor lives. If any extra index file fails to
// open, the cursor and the database are closed before DbiCheck reports the error, so no handle is
// left behind.
hDBICur TTable::CreateHandle()
{
    hDBICur cursor = OpenTableCursor(false, db_);
    // Further index files of dBASE-like tables.
    if (g_rules && g_rules->IsDBaseTable(tableType_, tableName_)) {
        for (const QString& file : IndexFiles) {
            if (g_rules->IsOwnIndexFile(tableType_, tableName_, file))
                continue;
            const DBIResult r = InstalledDbi().DbiOpenIndex(cursor, file, 0);
            if (r != DBIERR_NONE) {
                CloseTableCursor(cursor, db_);
                DbiCheck(r);
            }
        }
    }
    return cursor;
}

// After the base class has done its part, this closes the database that CreateHandle kept. It also
// forgets the index field numbers and the range flag, which described the closed cursor.
void TTable::DestroyHandle()
{
    TDataSet::DestroyHandle();
    if (db_ != 0 && Dbi())
        Dbi()->DbiCloseDatabase(db_);
    db_ = 0;
    indexFieldNos_.clear();
    rangeActive_ = false;
}

// Resets all three key buffers, including their exclusive flags and field counts.
void TTable::DoBeforeClose()
{
    for (TKeyBuffer& kb : keyBuffers_)
        kb = TKeyBuffer();
}

// The order matters. Key buffers are initialised while the handle is open, so they get the
// engine's blank record. The definitions are marked stale so they are re-read on demand. The index
// is chosen next, and the master range comes last because it depends on that index's key fields.
void TTable::PrepareCursor()
{
    for (TKeyBuffer& kb : keyBuffers_)
        InitKeyBuffer(kb);
    indexDefs_.Updated = false;
    if (!indexName_.isEmpty()) {
        QString file, tag;
        GetIndexParams(indexName_, fieldsIndex_, file, tag);
        SwitchToIndex(file, tag);
    } else {
        ReadCurrentIndex();
    }
    CheckMasterRange();
}

// Field descriptors are read first so the 1-based key field numbers can be turned into names. For
// fields A, B and C with key fields {3, 1}, Fields becomes "C;A". Numbers outside the field list
// are skipped, and at most 16 key fields are read.
void TTable::ReadIndexDefs(hDBICur cursor, TIndexDefs& defs)
{
    TDbi& api = InstalledDbi();
    CURProps props;
    DbiCheck(api.DbiGetCursorProps(cursor, props));
    std::vector<FLDDesc> fields(props.iFields);
    if (!fields.empty())
        DbiCheck(api.DbiGetFieldDescs(cursor, fields.data()));
    for (int n = 1; n <= props.iIndexes; ++n) {
        IDXDesc desc;
        TIndexDef def;
        if (api.DbiGetIndexDesc(cursor, n, desc) != DBIERR_NONE) {
            defs.Add(def);  // keep definition n on engine order n
            continue;
        }
        def.Name = Decode(desc.szTagName, sizeof desc.szTagName);
        def.Source = Decode(desc.szName, sizeof desc.szName);
        // An expression index gets only Expression; its Fields stays empty.
        if (desc.bExpIdx) {
            def.Expression = Decode(desc.szKeyExp, sizeof desc.szKeyExp);
            def.Options |= ixExpression;
        } else {
            QStringList names;
            for (int k = 0; k < desc.iFldsInKey && k < 16; ++k) {
                const int no = desc.aiKeyFld[k];
                if (no >= 1 && no <= static_cast<int>(fields.size()))
                    names << Decode(fields[no - 1].szName, sizeof fields[no - 1].szName);
            }
            def.Fields = names.join(u';');
        }
        if (desc.bPrimary)
            def.Options |= ixPrimary;
        if (desc.bUnique)
            def.Options |= ixUnique;
        if (desc.bDescending)
            def.Options |= ixDescending;
        if (desc.bCaseInsensitive)
            def.Options |= ixCaseInsensitive;
        defs.Add(def);
    }
}

// ---------------------------------------------------------------------------
// Index orders
// ---------------------------------------------------------------------------

void TTable::GetIndexParams(const QString& value, bool fieldsIndex, QString& indexFile, QString& tag)
{
    // An empty value leaves both the file and the tag empty.
    indexFile.clear();
    tag.clear();
    if (value.isEmpty())
        return;
    QString name = value;
    // In field mode the value is a field list and is resolved to an index name. The definitions
    // are read first if they are stale, and an error is raised when no index starts with those
    // fields.
    if (fieldsIndex) {
        if (!indexDefs_.Updated)
            indexDefs_.Update();
        const TIndexDef* def = indexDefs_.GetIndexForFields(value);
        if (!def)
            DatabaseError(QStringLiteral("Kein Index für die Felder '%1'").arg(value));
        name = def->Name;
    }
    if (g_rules) {
        g_rules->DecodeIndexName(tableType_, tableName_, name, indexDefs_, indexFile, tag);
    } else {
        tag = name;
    }
}

// Any active range is removed first because it belongs to the old order. The handle goes through a
// local variable because DbiSwitchToIndex takes it by reference and the result is stored back into
// handle_. The key field numbers are then read again for the new order.
void TTable::SwitchToIndex(const QString& indexFile, const QString& tag)
{
    ResetCursorRange();
    UpdateCursorPos();
    hDBICur h = handle_;
    DbiCheck(InstalledDbi().DbiSwitchToIndex(h, indexFile, tag, 0, true));
    handle_ = h;
    ReadCurrentIndex();
}

// The list stays empty when the description cannot be read or the index is built on an expression,
// so key searches then have no index fields to fill.
void TTable::ReadCurrentIndex()
{
    indexFieldNos_.clear();
    IDXDesc desc;
    if (InstalledDbi().DbiGetIndexDesc(handle_, 0, desc) != DBIERR_NONE || desc.bExpIdx)
        return;
    for (int k = 0; k < desc.iFldsInKey && k < 16; ++k)
        indexFieldNos_.push_back(desc.aiKeyFld[k]);
}

// Maps the i-th key field number to the field object whose FieldNo equals it. The at() call throws
// std::out_of_range when i is past the key fields.
TField* TTable::IndexFields(int i) const
{
    const int no = indexFieldNos_.at(i);
    for (int k = 0; k < FieldCount(); ++k)
        if (Fields(k)->FieldNo() == no)
            return Fields(k);
    DatabaseError(QStringLiteral("Indexfeld %1 hat kein Feldobjekt").arg(no));
}

// When nothing changes, this returns at once. On an open table the switch happens before the new
// names are stored, so a switch that fails leaves the old index name and mode in place.
void TTable::SetIndex(const QString& value, bool fieldsIndex)
{
    if (Active())
        CheckBrowseMode();
    if (indexName_ == value && fieldsIndex_ == fieldsIndex)
        return;
    if (Active()) {
        QString file, tag;
        GetIndexParams(value, fieldsIndex, file, tag);
        SwitchToIndex(file, tag);
        CheckMasterRange();
    }
    indexName_ = value;
    fieldsIndex_ = fieldsIndex;
    if (Active())
        Resync(0);
}

// ---------------------------------------------------------------------------
// Key buffers and key search
// ---------------------------------------------------------------------------

void TTable::InitKeyBuffer(TKeyBuffer& buffer)
{
    // The engine's blank record is written into the buffer only while a cursor is open; otherwise
    // the buffer has only what InitRecordBuffer sets.
    InitRecordBuffer(buffer.rec);
    if (handle_ != 0)
        InstalledDbi().DbiInitRecord(handle_, buffer.rec.data.data());
    buffer.modified = false;
    buffer.exclusive = false;
    buffer.fieldCount = 0;
}

// The copy in savedKey_ is what PostKeyBuffer(false) restores. With clear false (EditKey,
// EditRange*) the earlier values stay in the buffer for editing.
void TTable::SetKeyBuffer(TKeyIndex index, bool clear)
{
    CheckBrowseMode();
    keyIndex_ = index;
    savedKey_ = keyBuffers_[index];
    if (clear)
        InitKeyBuffer(keyBuffers_[index]);
    SetState(dsSetKey);
    DataEvent(deDataSetChange, 0);
}

// On commit, a field count of 0 means the whole key. For example, on a two-field index, a key
// posted without a count searches on 2 fields. Cancelling restores the buffer as it was before
// SetKeyBuffer.
void TTable::PostKeyBuffer(bool commit)
{
    DataEvent(deCheckBrowseMode, 0);
    TKeyBuffer& kb = keyBuffers_[keyIndex_];
    if (commit) {
        kb.modified = kb.modified || Modified();
        if (kb.fieldCount == 0)
            kb.fieldCount = IndexFieldCount();
    } else {
        kb = savedKey_;
    }
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
}

TDataSet::TRecordBuffer* TTable::CurrentFieldBuffer() const
{
    if (state_ == dsSetKey)
        return const_cast<TRecordBuffer*>(&keyBuffers_[keyIndex_].rec);
    return TDataSet::CurrentFieldBuffer();
}

void TTable::SetKey() { SetKeyBuffer(kiLookup, true); }
void TTable::EditKey() { SetKeyBuffer(kiLookup, false); }

// These four accessors work on the buffer being edited while in dsSetKey, and otherwise on the
// lookup buffer.
bool TTable::KeyExclusive() const { return keyBuffers_[state_ == dsSetKey ? keyIndex_ : kiLookup].exclusive; }
void TTable::SetKeyExclusive(bool exclusive) { keyBuffers_[state_ == dsSetKey ? keyIndex_ : kiLookup].exclusive = exclusive; }
int TTable::KeyFieldCount() const { return keyBuffers_[state_ == dsSetKey ? keyIndex_ : kiLookup].fieldCount; }
void TTable::SetKeyFieldCount(int count) { keyBuffers_[state_ == dsSetKey ? keyIndex_ : kiLookup].fieldCount = count; }

// Booleans, the three integer types and doubles go to the typed setters. A null value of any other
// type clears the field, and everything else is set as a string.
void TTable::AssignValue(TField* field, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: field->SetAsBoolean(value.toBool()); break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt: field->SetAsInteger(value.toInt()); break;
    case QMetaType::Double: field->SetAsFloat(value.toDouble()); break;
    default:
        if (value.isNull())
            field->Clear();
        else
            field->SetAsString(value.toString());
    }
}

// Switches to dsSetKey directly, without SetState or data events, so that IndexFields(i) is
// written into the chosen buffer. State, the modified flag and keyIndex_ are restored on both
// paths. For example, two values on a three-field index store fieldCount 2, which is a partial-key
// search.
void TTable::SetKeyFields(TKeyIndex index, const QVariantList& values)
{
    if (values.size() > IndexFieldCount())
        DatabaseError(QStringLiteral("Zu viele Schlüsselwerte für den Index '%1'").arg(indexName_));
    const TDataSetState savedState = state_;
    const bool savedModified = modified_;
    const TKeyIndex savedIndex = keyIndex_;
    state_ = dsSetKey;
    keyIndex_ = index;
    tempState_ = true;
    try {
        InitKeyBuffer(keyBuffers_[index]);
        for (int i = 0; i < values.size(); ++i)
            AssignValue(IndexFields(i), values[i]);
        keyBuffers_[index].fieldCount = static_cast<int>(values.size());
        keyBuffers_[index].modified = true;
    } catch (...) {
        state_ = savedState;
        modified_ = savedModified;
        keyIndex_ = savedIndex;
        tempState_ = false;
        throw;
    }
    state_ = savedState;
    modified_ = savedModified;
    keyIndex_ = savedIndex;
    tempState_ = false;
}

// If no engine key can be extracted, the raw record buffer is passed with useKey false. Only
// DBIERR_RECNOTFOUND counts as a miss. On a miss there is no Resync and no DoAfterScroll, and
// false is returned.
bool TTable::GotoKey()
{
    CheckBrowseMode();
    DoBeforeScroll();
    CursorPosChanged();
    TKeyBuffer& kb = keyBuffers_[kiLookup];
    char key[DBIMAXKEYLEN] = {};
    const bool useKey = InstalledDbi().DbiExtractKey(handle_, kb.rec.data.data(), key) == DBIERR_NONE;
    const void* search = useKey ? static_cast<const void*>(key) : kb.rec.data.data();
    const DBIResult r = InstalledDbi().DbiGetRecordForKey(handle_, useKey, kb.fieldCount, 0, search, nullptr);
    // A search that could not read the index is no key not found.
    if (r != DBIERR_NONE && r != DBIERR_RECNOTFOUND)
        DbiCheck(r);
    const bool found = r == DBIERR_NONE;
    if (found) {
        Resync(rmExact | rmCenter);
        DoAfterScroll();
    }
    return found;
}

void TTable::GotoNearest()
{
    CheckBrowseMode();
    CursorPosChanged();
    TKeyBuffer& kb = keyBuffers_[kiLookup];
    // With the exclusive flag set, the cursor goes to the first key strictly greater than the
    // value; otherwise to the first key greater than or equal to it.
    const DBISearchCond cond = kb.exclusive ? keySEARCHGT : keySEARCHGEQ;
    char key[DBIMAXKEYLEN] = {};
    const bool useKey = InstalledDbi().DbiExtractKey(handle_, kb.rec.data.data(), key) == DBIERR_NONE;
    const void* search = useKey ? static_cast<const void*>(key) : kb.rec.data.data();
    DbiCheck(InstalledDbi().DbiSetToKey(handle_, cond, useKey, kb.fieldCount, 0, search));
    Resync(rmCenter);
}

bool TTable::FindKey(const QVariantList& values)
{
    CheckBrowseMode();
    SetKeyFields(kiLookup, values);
    return GotoKey();
}

void TTable::FindNearest(const QVariantList& values)
{
    CheckBrowseMode();
    SetKeyFields(kiLookup, values);
    GotoNearest();
}

// ---------------------------------------------------------------------------
// Ranges
// ---------------------------------------------------------------------------

void TTable::SetRangeStart() { SetKeyBuffer(kiRangeStart, true); }
void TTable::SetRangeEnd() { SetKeyBuffer(kiRangeEnd, true); }
void TTable::EditRangeStart() { SetKeyBuffer(kiRangeStart, false); }
void TTable::EditRangeEnd() { SetKeyBuffer(kiRangeEnd, false); }

// If either bound cannot be extracted, both bounds go to the engine as record buffers, because one
// useKey flag covers both. Each bound is inclusive unless its buffer is marked exclusive, and the
// function always returns true.
bool TTable::SetCursorRange()
{
    TKeyBuffer& lo = keyBuffers_[kiRangeStart];
    TKeyBuffer& hi = keyBuffers_[kiRangeEnd];
    char loKey[DBIMAXKEYLEN] = {};
    char hiKey[DBIMAXKEYLEN] = {};
    // An unset bound has an empty key.
    bool useLo = !lo.modified || InstalledDbi().DbiExtractKey(handle_, lo.rec.data.data(), loKey) == DBIERR_NONE;
    bool useHi = !hi.modified || InstalledDbi().DbiExtractKey(handle_, hi.rec.data.data(), hiKey) == DBIERR_NONE;
    const bool useKey = useLo && useHi;
    const void* k1 = useKey ? static_cast<const void*>(loKey) : lo.rec.data.data();
    const void* k2 = useKey ? static_cast<const void*>(hiKey) : hi.rec.data.data();
    DbiCheck(InstalledDbi().DbiSetRange(handle_, useKey, lo.fieldCount, 0, k1, !lo.exclusive, hi.fieldCount, 0, k2,
                               !hi.exclusive));
    rangeActive_ = true;
    return true;
}

// Returns whether a range was actually removed, so callers resync or move to the first row only in
// that case.
bool TTable::ResetCursorRange()
{
    if (!rangeActive_)
        return false;
    DbiCheck(InstalledDbi().DbiResetRange(handle_));
    rangeActive_ = false;
    return true;
}

bool TTable::ApplyRange()
{
    CheckBrowseMode();
    const bool applied = SetCursorRange();
    if (applied)
        First();
    return applied;
}

// Both range buffers are cleared even when no range is active; the cursor is resynced only if a
// range was removed.
void TTable::CancelRange()
{
    CheckBrowseMode();
    UpdateCursorPos();
    for (TKeyIndex k : {kiRangeStart, kiRangeEnd})
        InitKeyBuffer(keyBuffers_[k]);
    if (ResetCursorRange())
        Resync(0);
}

// Both bounds are stored before the range is applied, and the cursor ends on the first row inside
// it.
void TTable::SetRange(const QVariantList& startValues, const QVariantList& endValues)
{
    CheckBrowseMode();
    SetKeyFields(kiRangeStart, startValues);
    SetKeyFields(kiRangeEnd, endValues);
    ApplyRange();
}

// ---------------------------------------------------------------------------
// Master link
// ---------------------------------------------------------------------------

void TTable::SetMasterSource(TDataSource* source)
{
    // Refuses a master source that is already linked to this table, which would make the links
    // circular.
    if (source && IsLinkedTo(source))
        DatabaseError(QStringLiteral("Zirkuläre Datenverbindungen sind nicht erlaubt"));
    masterLink_.SetDataSource(source);
}

void TTable::SetMasterFields(const QString& fields)
{
    masterLink_.FieldNames = fields;
    if (Active())
        MasterChanged();
}

// Master values are passed as strings and cut to the number of index fields. With master fields
// "Id;Date" on a single-field index, only Id is used. Equal start and end bounds keep only the
// rows that match those values. The cursor is not moved here; callers call First.
void TTable::CheckMasterRange()
{
    if (!masterLink_.Active() || masterLink_.FieldNames.isEmpty() || IndexFieldCount() == 0)
        return;
    QVariantList values;
    for (TField* f : masterLink_.DataSet()->GetFieldList(masterLink_.FieldNames))
        values << QVariant(f->AsString());
    while (values.size() > IndexFieldCount())
        values.removeLast();
    SetKeyFields(kiRangeStart, values);
    SetKeyFields(kiRangeEnd, values);
    SetCursorRange();
}

// Without an active master field link, any active range is removed; the cursor moves to the first
// row only when a range was set or removed.
void TTable::MasterChanged()
{
    if (!Active())
        return;
    CheckBrowseMode();
    if (masterLink_.Active() && !masterLink_.FieldNames.isEmpty()) {
        CheckMasterRange();
        First();
    } else if (ResetCursorRange()) {
        First();
    }
}

void TTable::TMasterLink::ActiveChanged() { table_->MasterChanged(); }

void TTable::TMasterLink::RecordChanged(TField* field)
{
    // Changes made while the master is editing a key are ignored.
    if (DataSource()->State() == dsSetKey)
        return;
    // A null field stands for a change of the whole record; otherwise only a change to one of the
    // linked fields counts.
    if (field == nullptr) {
        table_->MasterChanged();
        return;
    }
    for (TField* f : DataSet()->GetFieldList(FieldNames))
        if (f == field) {
            table_->MasterChanged();
            return;
        }
}

// Browse mode is checked only on an open table, so a closed table ignores the request.
void TTable::TMasterLink::CheckBrowseMode()
{
    if (table_->Active())
        table_->CheckBrowseMode();
}
