/*
 * Runs DBF engine calls (the dbe_* functions) on the work area of a dataset reached through a data
 * link, keeping that dataset and the engine in step. Most engine methods first build a TAreaScope
 * to select the dataset's area. Calls that read or write one record wrap the engine call in
 * SyncRecNo/RestoreRecNo, directly or through OnRecord, so the engine acts on the component's
 * record and then returns to where it stood. Calls that move or change data first put the dataset
 * in browse mode and refresh it afterwards. Texts cross to and from the engine through Enc/Dec,
 * and file names through EngineFile. When the dataset opens, LinkActiveChanged applies the stored
 * filter and extra indexes again, and the create methods share createArea_ in the order CreateNew,
 * CreateField, CreateExec.
 */
#include "storage/tdbe.h"

#include "platform/core/exceptions.h"
#include "platform/core/file_utils.h"
#include "platform/core/sys_utils.h"
#include "platform/core/win1252.h"
#include "platform/core/win_path.h"
#include "platform/data/table.h"
#include "platform/dbf/dbe.h"
#include "storage/bridge_state.h"
#include "storage/dbf_routines.h"

#include <QFile>

#include <cstring>
#include <optional>

namespace {

// Process-wide: every TDbe writes the same flag through SetTranslate, and DbeTranslateFlag reads
// it back.
bool g_translate = false;

// Throws for a text Windows-1252 cannot hold, so a method that encodes before building its scope
// leaves the selected area untouched when it throws.
QByteArray Enc(const QString& text) { return Win1252EncodeOrThrow(text); }

// A null engine answer decodes to an empty QString rather than failing.
QString Dec(const char* bytes) { return Win1252Decode(QByteArrayView(bytes ? bytes : "")); }

// The file name the engine opens: a Windows-form (or Linux) path resolved
// over the drive map; nullopt when its drive is not mapped. An empty name
// stays empty (the engine's "none"). A Linux path joined the Windows way
// ("/home/anna/Alben\BILDER.DBF") has its "\" read as "/": WinToLinux
// takes a Linux path as it stands.
std::optional<QByteArray> EngineFile(const QString& file)
{
    // An empty name gives an empty array, not nullopt. Callers that need a real file therefore
    // also test isEmpty; IndexOpen and IndexTag pass the empty name on to the engine.
    if (file.isEmpty())
        return QByteArray();
    QString p = file;
    // Only names that begin with '/' have their backslashes rewritten; for example "/data\X.DBF"
    // becomes "/data/X.DBF". Windows-form names keep their backslashes for WinToLinuxName to map.
    if (p.startsWith(u'/'))
        p.replace(u'\\', u'/');
    return WinToLinuxName(p);
}

// True only for dsEdit and dsInsert; a null dataset counts as not editing.
bool Editing(const TDataSet* ds) { return ds && (ds->State() == dsEdit || ds->State() == dsInsert); }

}  // namespace

bool DbeTranslateFlag() { return g_translate; }

// ---------------------------------------------------------------------------
// TCStringList
// ---------------------------------------------------------------------------

int TCStringList::Add(const QString& text) { return AddBytes(Enc(text)); }

// std::deque keeps existing elements in place on push_back, so addresses that GetPChar handed out
// for earlier slots stay valid as more texts are added. The first Add gives index 0.
int TCStringList::AddBytes(const QByteArray& bytes)
{
    slots_.push_back(bytes);
    slots_.back().detach();  // own storage: the address stays valid while the list lives
    return Count() - 1;
}

// Outside the range it returns a literal "", never null, so the engine always receives a
// zero-terminated text. QByteArray::constData is zero-terminated, too.
const char* TCStringList::GetPChar(int index) const
{
    if (index < 0 || index >= Count())
        return "";
    return slots_[static_cast<size_t>(index)].constData();
}

// ---------------------------------------------------------------------------
// The work-area half of the call pattern: select the dataset's area on entry,
// select the area that was selected before on exit (also when an exception
// leaves the method).
// ---------------------------------------------------------------------------

class TDbe::TAreaScope {
public:
    // Selects only when there is a data source and its dataset is open. Otherwise selected_ stays
    // false and the destructor selects nothing. dbe_Select answers the area selected before, which
    // is kept for the destructor.
    explicit TAreaScope(const TDbe& dbe)
    {
        if (!dbe.DataSource())
            return;  // no data source: work on whatever area is selected
        const TDataSet* ds = dbe.DataSet();
        if (ds && ds->Active()) {
            previous_ = dbe_Select(dbe.DataSetArea());
            selected_ = true;
        }
    }
    // Also runs while an exception unwinds, so the earlier area comes back on every exit.
    ~TAreaScope()
    {
        if (selected_)
            dbe_Select(previous_);
    }
    // Without a copy, no second object could select previous_ again in its own destructor.
    TAreaScope(const TAreaScope&) = delete;
    TAreaScope& operator=(const TAreaScope&) = delete;

private:
    uint16_t previous_ = 0;
    bool selected_ = false;
};

void TDbeDataLink::ActiveChanged() { dbe_->LinkActiveChanged(); }

TDbe::TDbe(TComponent* AOwner) : TComponent(AOwner), dataLink_(this) {}

// The data source is cleared after BeginDestroy, so the link no longer refers to this component
// once it is gone.
TDbe::~TDbe()
{
    BeginDestroy();
    dataLink_.SetDataSource(nullptr);
}

// Null when the dataset is missing or is not a TTable; every caller tests for that.
TTable* TDbe::Table() const { return dynamic_cast<TTable*>(DataSet()); }

// The dataset's Handle, narrowed to 16 bits, is used as its engine area number; 0 stands for no
// open dataset.
uint16_t TDbe::DataSetArea() const
{
    const TDataSet* ds = DataSet();
    return ds && ds->Active() ? static_cast<uint16_t>(ds->Handle()) : 0;
}

bool TDbe::IsActive() const
{
    const TDataSet* ds = DataSet();
    return ds && ds->Active();
}

// Worked case: the engine stands on record 7 and the component's RecNo is 12, so the engine goes
// to 12 and 7 is returned for RestoreRecNo. It returns 0, meaning nothing to restore, when the
// records already match, when the dataset has no current record (RecNo answered RecCount + 1) or
// when no dataset is open.
uint32_t TDbe::SyncRecNo()
{
    if (!IsActive())
        return 0;
    const uint32_t engine = dbe_RecNo();
    const uint32_t mine = RecNo();
    if (mine == engine || mine == dbe_RecCount() + 1)
        return 0;
    dbe_Go(mine);
    return engine;
}

// A saved value of 0 means SyncRecNo did not move the engine, so nothing moves here. The move is
// also skipped once the dataset is closed.
void TDbe::RestoreRecNo(uint32_t saved)
{
    if (saved != 0 && IsActive())
        dbe_Go(saved);
}

// Puts the dataset in browse mode and moves its cursor onto its current record before the engine
// acts, so a pending edit does not meet an engine-side change.
void TDbe::BrowseMode()
{
    if (!IsActive())
        return;
    DataSet()->CheckBrowseMode();
    DataSet()->UpdateCursorPos();
}

void TDbe::RefreshDataSet()
{
    if (IsActive())
        DataSet()->Refresh();
}

// Only an open TTable has index definitions to read again; any other dataset is left as it is.
void TDbe::RefreshIndexDefs()
{
    if (TTable* t = Table(); t && t->Active())
        t->IndexDefs().Update();
}

void TDbe::SetTableIndexName(const QString& name)
{
    // A closed table, or a dataset that is not a table, keeps its view; the engine order has
    // already been set by the caller.
    TTable* t = Table();
    if (!t || !t->Active())
        return;
    // The engine's order may have changed behind the table's back: a name
    // the table already holds still needs the view re-read.
    if (t->IndexName() == name && t->IndexFieldNames().isEmpty())
        t->Refresh();
    else
        t->SetIndexName(name);
}

// Runs `f` on the component's record and puts the engine back on the record
// it stood on, also when `f` throws.
template <class F>
static auto OnRecord(TDbe& dbe, uint32_t (TDbe::*sync)(), void (TDbe::*restore)(uint32_t), F f)
{
    // The saved record comes from calling sync while the guard is initialised, before f runs. The
    // guard's destructor then calls restore on normal return and during unwinding alike.
    struct Restore {
        TDbe& dbe;
        void (TDbe::*restore)(uint32_t);
        uint32_t saved;
        ~Restore() { (dbe.*restore)(saved); }
    } guard{dbe, restore, (dbe.*sync)()};
    // f's result is computed before the guard is destroyed, so the value is read while the engine
    // still stands on the synced record. The return type is f's.
    return f();
}

// ---------------------------------------------------------------------------
// Properties
// ---------------------------------------------------------------------------

void TDbe::SetExtraIndexes(const TStringList& list)
{
    // With the dataset closed, the list is only stored; LinkActiveChanged opens it when the
    // dataset opens.
    extraIndexes_.Assign(list);
    if (IsActive())
        OpenExtraIndexes();
}

void TDbe::SetTurboRead(bool on)
{
    // With no data source or no open dataset, the setting goes to whatever area the engine has
    // selected. The flag is stored after the engine call.
    TAreaScope scope(*this);
    dbe_SetTurboRead(on ? 1 : 0);
    turboRead_ = on;
}

// ---------------------------------------------------------------------------
// Moves
// ---------------------------------------------------------------------------

// A move of the engine itself (no dataset open) that failed raises, as the
// dataset's moves do: a walk never goes on from where the move left it.
static int GepruefterZug(int answer)
{
    // Passes the engine's answer through unchanged unless ZugFehlgeschlagen flags it. In that case
    // DbiCheck raises with bridge::MoveFailed() instead of returning.
    if (ZugFehlgeschlagen(answer))
        DbiCheck(bridge::MoveFailed());
    return answer;
}

// With an open dataset the move goes through the dataset, so its rows and the engine move
// together; without one the engine moves and its answer is checked.
void TDbe::GoTop()
{
    TAreaScope scope(*this);
    if (IsActive())
        DataSet()->First();
    else
        GepruefterZug(dbe_GoTop());
}

void TDbe::GoBottom()
{
    TAreaScope scope(*this);
    if (IsActive())
        DataSet()->Last();
    else
        GepruefterZug(dbe_GoBottom());
}

// Answers the dataset's MoveBy count when a dataset is open, otherwise the engine's checked
// answer.
int TDbe::Skip(int n)
{
    TAreaScope scope(*this);
    if (IsActive())
        return DataSet()->MoveBy(n);
    return GepruefterZug(dbe_Skip(n));
}

// No area scope: the call goes only to the dataset and does nothing when there is none. Delete
// below works the same way.
void TDbe::Insert()
{
    if (TDataSet* ds = DataSet())
        ds->Insert();
}

void TDbe::Delete()
{
    if (TDataSet* ds = DataSet())
        ds->Delete();
}

// Builds no TAreaScope, so without an open dataset it reads the flag of whatever area is selected.
// Eof below behaves the same.
bool TDbe::Bof() const
{
    if (IsActive())
        return DataSet()->Bof();
    return dbe_Bof() != 0;
}

bool TDbe::Eof() const
{
    if (IsActive())
        return DataSet()->Eof();
    return dbe_Eof() != 0;
}

// Browse mode comes first so a pending edit is settled before the engine moves. The refresh
// afterwards makes the dataset show the record the engine now stands on.
bool TDbe::Go(uint32_t recno)
{
    TAreaScope scope(*this);
    BrowseMode();
    const bool ok = dbe_Go(recno) != 0;
    RefreshDataSet();
    return ok;
}

// ---------------------------------------------------------------------------
// Record numbers
// ---------------------------------------------------------------------------

uint32_t TDbe::RecNo()
{
    TAreaScope scope(*this);
    if (!IsActive())
        return dbe_RecNo();
    // A bookmark of 0 means the dataset has no current record. The answer is then one past the
    // last record, e.g. 51 for 50 records, and SyncRecNo treats exactly that value as nothing to
    // sync.
    const TBookmark bookmark = DataSet()->GetBookmark();
    return bookmark != 0 ? bookmark : dbe_RecCount() + 1;
}

uint32_t TDbe::RecCount()
{
    TAreaScope scope(*this);
    return dbe_RecCount();
}

int TDbe::RecSize()
{
    TAreaScope scope(*this);
    return dbe_RecSize();
}

// The engine reports the position of the component's record within the current order, not of the
// record the engine last stood on.
uint32_t TDbe::OrderRecNo()
{
    TAreaScope scope(*this);
    return OnRecord(*this, &TDbe::SyncRecNo, &TDbe::RestoreRecNo, [] { return dbe_OrderRecNo(); });
}

uint32_t TDbe::QueryRecCount()
{
    uint32_t count = 0;
    {
        // The inner block ends this scope before the dataset is told the count, so the area
        // selected before is back when the dataset's code runs.
        TAreaScope scope(*this);
        // A count of 0 with no engine error is a real empty result; only a 0 together with an
        // error code raises.
        count = dbe_QueryRecCount();
        // A count that could not read its order is no count of 0: it fails
        // as the dataset's own reads do, with the engine's reason.
        if (count == 0 && dbe_LastErrorCode() != DBE_ERR_NONE)
            DbiCheck(bridge::MoveFailed());
    }
    // The program shows this count beside the dataset's rows: rows read
    // before another program added or removed entries follow it.
    if (IsActive())
        DataSet()->FollowRecordCount(count);
    return count;
}

// ---------------------------------------------------------------------------
// Fields
// ---------------------------------------------------------------------------

QString TDbe::GetString(const QString& name)
{
    // Worked case: a string field of Size 11 holding "ABC" gets 7 blanks, giving 10 characters. A
    // field the dataset does not know, or a closed dataset, falls through to the engine read on
    // the synced record.
    if (IsActive()) {
        if (const TField* field = DataSet()->FindField(name)) {
            QString s = field->AsString();
            if (field->DataType() == ftString && s.size() < field->Size() - 1)
                s += QString(field->Size() - 1 - s.size(), u' ');
            return s;
        }
    }
    TAreaScope scope(*this);
    const QByteArray n = Enc(name);
    return OnRecord(*this, &TDbe::SyncRecNo, &TDbe::RestoreRecNo, [&] { return Dec(dbe_GetString(n)); });
}

// The engine fallback trims the text and parses it with StrToIntDef: " 42 " gives 42, while "" or
// non-numeric text gives 0.
int TDbe::GetInteger(const QString& name)
{
    if (IsActive())
        if (const TField* field = DataSet()->FindField(name))
            return field->AsInteger();
    return StrToIntDef(Trim(GetTrimString(name)), 0);
}

// Goes through GetInteger, so the value never exceeds the int range.
long TDbe::GetLong(const QString& name) { return GetInteger(name); }

double TDbe::GetDouble(const QString& name)
{
    if (IsActive())
        if (const TField* field = DataSet()->FindField(name))
            return field->AsFloat();
    return Trim(GetTrimString(name)).toDouble();
}

bool TDbe::GetLogical(const QString& name)
{
    if (IsActive())
        if (const TField* field = DataSet()->FindField(name))
            return field->AsBoolean();
    TAreaScope scope(*this);
    const QByteArray n = Enc(name);
    return OnRecord(*this, &TDbe::SyncRecNo, &TDbe::RestoreRecNo, [&] { return dbe_GetLogical(n) != 0; });
}

// Always asks the engine, even with a dataset open; OnRecord still makes it read the dataset's
// current record.
QString TDbe::GetTrimString(const QString& name)
{
    TAreaScope scope(*this);
    const QByteArray n = Enc(name);
    return OnRecord(*this, &TDbe::SyncRecNo, &TDbe::RestoreRecNo, [&] { return Dec(dbe_GetTrimString(n)); });
}

bool TDbe::Empty(const QString& name)
{
    TAreaScope scope(*this);
    const QByteArray n = Enc(name);
    return OnRecord(*this, &TDbe::SyncRecNo, &TDbe::RestoreRecNo, [&] { return dbe_Empty(n) != 0; });
}

long TDbe::GetBlobLength(const QString& name)
{
    TAreaScope scope(*this);
    const QByteArray n = Enc(name);
    return OnRecord(*this, &TDbe::SyncRecNo, &TDbe::RestoreRecNo, [&] { return dbe_GetBlobLength(n); });
}

// The returned pointer is engine memory that the caller frees with MemDealloc; the scope and the
// record restore do not touch it.
char* TDbe::GetMemo(const QString& name, int n)
{
    TAreaScope scope(*this);
    const QByteArray field = Enc(name);
    return OnRecord(*this, &TDbe::SyncRecNo, &TDbe::RestoreRecNo, [&] { return dbe_GetMemo(field, n); });
}

QString TDbe::EvalString(const QString& expression)
{
    TAreaScope scope(*this);
    const QByteArray e = Enc(expression);
    return OnRecord(*this, &TDbe::SyncRecNo, &TDbe::RestoreRecNo, [&] { return Dec(dbe_EvalString(e)); });
}

int TDbe::FieldCount()
{
    TAreaScope scope(*this);
    return dbe_FieldCount();
}

QString TDbe::FieldName(int n)
{
    TAreaScope scope(*this);
    return Dec(dbe_FieldName(n));
}

QString TDbe::FieldType(const QString& name)
{
    TAreaScope scope(*this);
    // The engine answers one character; 0 gives an empty string and any other value a one-letter
    // string.
    const char c = dbe_FieldType(Enc(name));
    return c ? QString(QChar::fromLatin1(c)) : QString();
}

int TDbe::FieldWidth(const QString& name)
{
    TAreaScope scope(*this);
    return dbe_FieldWidth(Enc(name));
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

bool TDbe::Replace(const QString& name, int type, const void* value)
{
    // A null value fails before the type is looked at. Known codes go either to the dataset's
    // fields or to the engine, and an unknown code gives false.
    if (!value)
        return false;
    switch (type) {
    case DBE_REPL_INT:
    case DBE_REPL_LONG:
    case DBE_REPL_DOUBLE:
    case DBE_REPL_LOGICAL:
    case DBE_REPL_TEXT:
    case DBE_REPL_TEXT2:
    case DBE_REPL_DATE: return FieldPath(name, type, value);
    case DBE_REPL_DTOS:
    case DBE_REPL_MEMO:
    case DBE_REPL_FILETEXT:
    case DBE_REPL_FILEBLOB: return EnginePath(name, type, value);
    default: return false;
    }
}

bool TDbe::Replace(const QString& name, int type, const QString& text)
{
    // The bytes live until the inner Replace returns, so the pointer stays valid for the whole
    // call.
    const QByteArray bytes = Enc(text);
    return Replace(name, type, static_cast<const void*>(bytes.constData()));
}

bool TDbe::FieldPath(const QString& name, int type, const void* value)
{
    // No Edit is started here: the dataset must already be in edit or insert state. A closed
    // dataset or an unknown field name gives false.
    if (!IsActive())
        return false;
    TField* field = DataSet()->FindField(name);
    if (!field)
        return false;
    switch (type) {
    case DBE_REPL_INT:
    case DBE_REPL_LONG: {
        // memcpy reads 4 bytes whatever the alignment of value; INT and LONG both take the int32
        // route.
        int32_t v;
        std::memcpy(&v, value, sizeof v);
        field->SetAsInteger(v);
        break;
    }
    case DBE_REPL_DOUBLE: {
        double v;
        std::memcpy(&v, value, sizeof v);
        field->SetAsFloat(v);
        break;
    }
    // Only the first byte is read; any non-zero value is true.
    case DBE_REPL_LOGICAL: field->SetAsBoolean(*static_cast<const unsigned char*>(value) != 0); break;
    case DBE_REPL_DATE: {
        const QString text = Trim(Dec(static_cast<const char*>(value)));
        // An empty date text (also the format's separators alone) clears the date.
        QString digits = text;
        digits.remove(FormatSettings().DateSeparator);
        if (Trim(digits).isEmpty())
            field->Clear();
        else
            field->SetAsDateTime(StrToDate(text));
        break;
    }
    // Reached by DBE_REPL_TEXT and DBE_REPL_TEXT2, which store the decoded text.
    default: field->SetAsString(Dec(static_cast<const char*>(value))); break;
    }
    return true;
}

bool TDbe::EnginePath(const QString& name, int type, const void* value)
{
    TAreaScope scope(*this);
    TDataSet* ds = IsActive() ? DataSet() : nullptr;
    // The engine writes the record directly, so a pending dataset edit is posted first. After the
    // write the dataset is refreshed and put back into Edit, so the caller stays in the state it
    // was in.
    const bool wasEditing = Editing(ds);
    if (wasEditing)
        ds->Post();
    const QByteArray field = Enc(name);
    QByteArray file;
    if (type == DBE_REPL_FILETEXT || type == DBE_REPL_FILEBLOB) {
        // For the file types, value is read as a file name. An unmapped drive or an empty name
        // returns false before any engine call.
        const std::optional<QByteArray> path = EngineFile(Dec(static_cast<const char*>(value)));
        if (!path || path->isEmpty())
            return false;
        file = *path;
        // value now points into file, which lives until the method returns.
        value = file.constData();
    }
    const uint32_t saved = SyncRecNo();
    const bool ok = dbe_Replace(field, type, value) != 0;
    RestoreRecNo(saved);
    if (ds) {
        ds->Refresh();
        if (wasEditing)
            ds->Edit();
    }
    return ok;
}

bool TDbe::PutRecord(const char* buffer)
{
    // Same order as the other writes: browse mode, sync to the component's record, engine write,
    // restore, then refresh so the dataset shows the new bytes.
    TAreaScope scope(*this);
    BrowseMode();
    const uint32_t saved = SyncRecNo();
    const bool ok = dbe_PutRecord(buffer) != 0;
    RestoreRecNo(saved);
    RefreshDataSet();
    return ok;
}

bool TDbe::GetRecord(char* buffer)
{
    TAreaScope scope(*this);
    // buffer must hold RecSize bytes; the read happens on the component's record.
    return OnRecord(*this, &TDbe::SyncRecNo, &TDbe::RestoreRecNo, [&] { return dbe_GetRecord(buffer) != 0; });
}

// ---------------------------------------------------------------------------
// Deletion and whole table
// ---------------------------------------------------------------------------

bool TDbe::Deleted()
{
    TAreaScope scope(*this);
    // During dsCalcFields the engine's own flag of the record it stands on is answered, with no
    // sync and no buffer read.
    if (IsActive() && DataSet()->State() == dsCalcFields)
        return dbe_Deleted() != 0;
    // The buffer is rebuilt whenever the record size no longer matches, e.g. after another table
    // was opened.
    if (static_cast<int>(recBuffer_.size()) != dbe_RecSize())
        AllocRecBuffer();
    // RecSize of 0 or less leaves an empty buffer, and the answer is false.
    if (recBuffer_.empty())
        return false;
    const bool read =
        OnRecord(*this, &TDbe::SyncRecNo, &TDbe::RestoreRecNo, [&] { return dbe_GetRecord(recBuffer_.data()) != 0; });
    if (!read)
        return false;
    // The first byte of the raw record decides: any value other than ' ' or 'E' counts as deleted.
    return recBuffer_[0] != ' ' && recBuffer_[0] != 'E';
}

bool TDbe::Recall()
{
    TAreaScope scope(*this);
    BrowseMode();
    const uint32_t saved = SyncRecNo();
    const bool ok = dbe_Recall() != 0;
    RestoreRecNo(saved);
    RefreshDataSet();
    return ok;
}

// Pack and Zap pass the engine function, so both share one sequence in WholeTable.
bool TDbe::Pack() { return WholeTable(dbe_Pack); }

bool TDbe::Zap() { return WholeTable(dbe_Zap); }

bool TDbe::WholeTable(int (*change)())
{
    TAreaScope scope(*this);
    BrowseMode();
    const bool ok = change() != 0;
    // The engine's reason is taken before RefreshDataSet runs; success clears any earlier reason.
    packFailure_ = ok ? QString() : QString::fromUtf8(dbe_LastError());
    RefreshDataSet();
    return ok;
}

// ---------------------------------------------------------------------------
// Orders
// ---------------------------------------------------------------------------

int TDbe::IndexOrd()
{
    TAreaScope scope(*this);
    return dbe_IndexOrd();
}

QString TDbe::TagName(int order)
{
    TAreaScope scope(*this);
    return Dec(dbe_TagName(order));
}

QString TDbe::IndexName(int order)
{
    TAreaScope scope(*this);
    // An index name is a file path, so it is decoded as a local file name rather than as
    // Windows-1252.
    return QFile::decodeName(QByteArray(dbe_IndexName(order)));
}

QString TDbe::IndexKey(int order)
{
    TAreaScope scope(*this);
    return Dec(dbe_IndexKey(order));
}

QString TDbe::IndexKeyField(int order)
{
    TAreaScope scope(*this);
    return Dec(dbe_IndexKeyField(order));
}

bool TDbe::OrderUsable(int order, QString* why)
{
    TAreaScope scope(*this);
    // Only an answer of exactly 1 means usable; any other answer puts the engine's last error into
    // why, when why is given.
    if (dbe_SysProp(DBE_PROP_ORDER_USABLE, order) == 1)
        return true;
    if (why)
        *why = QString::fromUtf8(dbe_LastError());
    return false;
}

bool TDbe::IndexBelegt(QString* meldung)
{
    TAreaScope scope(*this);
    // Any answer other than 1 means not busy, and meldung is left untouched. Without a table the
    // message gets an empty path.
    if (dbe_SysProp(DBE_PROP_ORDERS_BUSY, 0) != 1)
        return false;
    if (meldung) {
        const QString pfad = Table() ? Table()->TableName() : QString();
        *meldung = BelegtMeldung(pfad, QString::fromUtf8(dbe_LastError()), dbe_LastErrorCode());
    }
    return true;
}

int TDbe::SetOrder(int order)
{
    TAreaScope scope(*this);
    // The order current on entry is read first and is returned on every exit, including the ones
    // that change nothing.
    const int previous = dbe_IndexOrd();
    // Cleared first, so after the call it holds only this call's refusal.
    orderError_.clear();
    TTable* t = Table();
    const bool active = t && t->Active();
    QString name;
    if (active) {
        // The definitions are read again when they no longer match the
        // engine's orders (tags made or opened behind the table's back).
        const int count = static_cast<int>(dbe_SysProp(DBE_PROP_ORDER_COUNT, 0));
        const TIndexDefs& current = t->IndexDefs();
        // Definitions are read again when their count differs from the engine's, or when the
        // requested tag's name differs, compared without case, from the engine's tag at that
        // order.
        if (current.Count() != count ||
            (order > 0 && order <= count &&
             current.Items(order - 1).Name.compare(Dec(dbe_TagName(order)), Qt::CaseInsensitive) != 0))
            RefreshIndexDefs();
        const TIndexDefs& defs = t->IndexDefs();
        if (order < 0 || order > defs.Count())
            return previous;
        // Worked case: with 3 definitions, order 4 returns earlier unchanged, order 2 takes the
        // name of definition 1, and order 0 takes an empty name for the natural order.
        name = order == 0 ? QString() : defs.Items(order - 1).Name;
    } else if (order < 0 || order > dbe_SysProp(DBE_PROP_ORDER_COUNT, 0)) {
        return previous;
    }
    // The natural order (0) needs no usable tag; any other order must pass OrderUsable, which
    // fills orderError_ on refusal.
    if (order > 0 && !OrderUsable(order, &orderError_))
        return previous;
    // With an open table the engine order is set first and the table's IndexName follows, so the
    // table reads the view in the new order.
    if (active) {
        BrowseMode();
        dbe_SetOrder(order);
        SetTableIndexName(name);
    } else {
        dbe_SetOrder(order);
    }
    return previous;
}

int TDbe::TagArea(const QString& tag)
{
    TAreaScope scope(*this);
    // The tag's order is answered even when SetOrder keeps the previous one; OrderError shows
    // whether it did.
    const int order = dbe_TagArea(Enc(tag));
    if (order > 0)
        SetOrder(order);
    return order;
}

int TDbe::IndexOpen(const QString& file)
{
    // An unmapped drive answers 0 before any area is selected.
    const std::optional<QByteArray> path = EngineFile(file);
    if (!path)
        return 0;
    TAreaScope scope(*this);
    BrowseMode();
    const int order = dbe_IndexOpen(*path);
    // Definitions are read again even when the open failed; the table's IndexName follows only a
    // positive order.
    RefreshIndexDefs();
    if (order > 0)
        SetTableIndexName(Dec(dbe_TagName(order)));
    return order;
}

bool TDbe::IndexClose()
{
    TAreaScope scope(*this);
    BrowseMode();
    const bool ok = dbe_IndexClose() != 0;
    RefreshIndexDefs();
    // After the close, the table takes the tag name the engine reports for order 0.
    SetTableIndexName(Dec(dbe_TagName(0)));
    return ok;
}

int TDbe::IndexTag(const QString& file, const QString& tag, const QString& key, int option, int unique,
                   const QString& condition)
{
    const std::optional<QByteArray> path = EngineFile(file);
    if (!path)
        return 0;
    // The three texts sit in one TCStringList so all three pointers stay valid together during the
    // engine call; an empty condition arrives as "".
    TCStringList texts;
    texts.Add(tag);
    texts.Add(key);
    texts.Add(condition);
    TAreaScope scope(*this);
    BrowseMode();
    const int answer = dbe_IndexTag(path->constData(), texts.GetPChar(0), texts.GetPChar(1), option, unique,
                                    texts.GetPChar(2));
    RefreshIndexDefs();
    if (answer > 0)
        SetTableIndexName(tag);
    return answer;
}

// ---------------------------------------------------------------------------
// Seek and scope
// ---------------------------------------------------------------------------

bool TDbe::Seek(const QString& key)
{
    const QByteArray k = Enc(key);
    TAreaScope scope(*this);
    BrowseMode();
    const bool hit = dbe_Seek(k) != 0;
    // Cleared after the seek, so a found or not-found result leaves it empty.
    seekError_.clear();
    // DBE_ERR_NONE and DBE_ERR_REFUSED both mean the key was simply not found; any other code
    // means the index could not be read.
    if (!hit && dbe_LastErrorCode() != DBE_ERR_NONE && dbe_LastErrorCode() != DBE_ERR_REFUSED) {
        // Neither found nor not found: the area stands where it stood.
        seekError_ = QString::fromUtf8(dbe_LastError());
        return false;
    }
    if (IsActive()) {
        if (hit) {
            DataSet()->Refresh();
        } else {
            // On a miss the dataset goes past its last record, so it answers Eof as the engine
            // does.
            DataSet()->Last();
            DataSet()->Next();
        }
    }
    return hit;
}

bool TDbe::Found()
{
    TAreaScope scope(*this);
    return dbe_Found() != 0;
}

bool TDbe::SetScope(const QString& low, const QString& high)
{
    TCStringList texts;
    texts.Add(low);
    texts.Add(high);
    TAreaScope scope(*this);
    BrowseMode();
    // Both bounds go to the engine in one call. The dataset is then refreshed and moved to its
    // first record within the new scope.
    const bool ok = dbe_SetScope(texts.GetPChar(0), texts.GetPChar(1)) != 0;
    if (IsActive()) {
        DataSet()->Refresh();
        DataSet()->First();
    }
    return ok;
}

QString TDbe::GetScope(int which)
{
    TAreaScope scope(*this);
    return Dec(dbe_GetScope(which));
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

int TDbe::Query(const QString& expression)
{
    // Stored even with the dataset closed, so LinkActiveChanged applies it when the dataset opens;
    // a closed dataset returns 0 without an engine call.
    filter_ = expression;
    if (!IsActive())
        return 0;
    TCStringList texts;
    texts.Add(expression);
    TAreaScope scope(*this);
    BrowseMode();
    const int answer = dbe_Query(texts.GetPChar(0));
    DataSet()->Refresh();
    return answer;
}

QString TDbe::DBFilter()
{
    TAreaScope scope(*this);
    return Dec(dbe_DBFilter());
}

bool TDbe::SetQueryBit(uint32_t recno, bool flag)
{
    TAreaScope scope(*this);
    return dbe_SetQueryBit(recno, flag ? 1 : 0) != 0;
}

// ---------------------------------------------------------------------------
// Files and settings
// ---------------------------------------------------------------------------

bool TDbe::BlobToFile(const QString& field, const QString& file)
{
    const std::optional<QByteArray> path = EngineFile(file);
    if (!path || path->isEmpty())
        return false;
    const QByteArray name = Enc(field);
    TAreaScope scope(*this);
    // The export reads the blob of the component's record; an empty or unmapped target fails
    // before any area is selected.
    return OnRecord(*this, &TDbe::SyncRecNo, &TDbe::RestoreRecNo, [&] { return dbe_BlobToFile(name, *path) != 0; });
}

bool TDbe::CopyFile(const QString& file)
{
    const std::optional<QByteArray> path = EngineFile(file);
    if (!path || path->isEmpty())
        return false;
    TAreaScope scope(*this);
    BrowseMode();
    // The engine's record number from before the copy is put back if the copy moved it.
    const uint32_t before = dbe_RecNo();
    const bool ok = dbe_CopyFile(*path) != 0;
    if (dbe_RecNo() != before)
        dbe_Go(before);
    return ok;
}

bool TDbe::AppendFrom(const QString& file, int mode, const QString& condition)
{
    const std::optional<QByteArray> path = EngineFile(file);
    if (!path || path->isEmpty())
        return false;
    const QByteArray cond = Enc(condition);
    TAreaScope scope(*this);
    BrowseMode();
    // The refresh afterwards lets the dataset show the appended records.
    const bool ok = dbe_AppendFrom(*path, mode, cond) != 0;
    RefreshDataSet();
    return ok;
}

QString TDbe::Alias()
{
    TAreaScope scope(*this);
    return Dec(dbe_Alias());
}

// Works on the given area directly; no scope selects or restores anything.
bool TDbe::IsEncrypted(uint16_t area) { return dbe_IsEncrypted(area) != 0; }

bool TDbe::SetPassword(const QString& password)
{
    const QByteArray p = Enc(password);
    TAreaScope scope(*this);
    return dbe_SetPassword(p) != 0;
}

void TDbe::SetTranslate(bool flag)
{
    // Stored before the engine call, for every TDbe and for DbeTranslateFlag; the engine setting
    // goes to the area the scope selects.
    g_translate = flag;
    TAreaScope scope(*this);
    dbe_SetTranslate(flag ? 1 : 0);
}

void TDbe::SetGaugeHook(TProgress progress)
{
    // The engine keeps one hook for the process; the callback it calls
    // lives here until the next call replaces it.
    static TProgress current;
    current = std::move(progress);
    if (current)
        dbe_SetGaugeHook([](void*, uint32_t done, uint32_t total) { current(done, total); }, nullptr);
    else
        dbe_SetGaugeHook(nullptr, nullptr);
}

void TDbe::MemDealloc(char* text) { dbe_MemDealloc(text); }

// Area 0 is not selected; the answer is then 0 instead of a previous area.
uint16_t TDbe::SelectArea(uint16_t area) { return area > 0 ? dbe_Select(area) : 0; }

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

bool TDbe::CreateNew(const QString& file, int type, int fieldCount)
{
    const std::optional<QByteArray> path = EngineFile(file);
    if (!path || path->isEmpty())
        return false;
    // The area selected before the create is selected again afterwards. createArea_ keeps the new
    // area (0 on failure) for CreateField and CreateExec.
    const uint16_t previous = dbe_WorkArea(nullptr);
    createArea_ = dbe_CreateNew(*path, "XXXXXXXXXX", type, fieldCount);
    dbe_Select(previous);
    return createArea_ != 0;
}

bool TDbe::CreateField(const QString& name, char type, int width, int decimals)
{
    // Needs a successful CreateNew first; each field selects the create area and then goes back to
    // the area selected before.
    if (createArea_ == 0)
        return false;
    const QByteArray n = Enc(name);
    const uint16_t previous = dbe_Select(createArea_);
    const bool ok = dbe_CreateField(n, type, width, decimals) != 0;
    dbe_Select(previous);
    return ok;
}

bool TDbe::CreateExec()
{
    if (createArea_ == 0)
        return false;
    const uint16_t previous = dbe_Select(createArea_);
    const bool ok = dbe_CreateExec() != 0;
    // On success the new table's area is closed. createArea_ is reset in every case, so after a
    // failure the creation starts again with CreateNew.
    if (ok)
        dbe_Close();
    dbe_Select(previous);
    createArea_ = 0;
    return ok;
}

// ---------------------------------------------------------------------------
// Setup
// ---------------------------------------------------------------------------

void TDbe::OpenExtraIndexes()
{
    TAreaScope scope(*this);
    // The current order is remembered and the natural order set, so the opens below do not change
    // the order the table reads in.
    int remembered = dbe_IndexOrd();
    SetOrder(0);
    const TTable* t = Table();
    const TTableType type = t ? t->TableType() : ttDefault;
    for (int i = 0; i < extraIndexes_.Count(); ++i) {
        QString name = Trim(extraIndexes_[i]);
        if (name.isEmpty())
            continue;
        // Only a name without an extension gets one, chosen by table type: ttDXNTX with "NAMES"
        // opens "NAMES.NTX". For FoxPro types ".CDX" is used only when NAMES.CDX exists and
        // NAMES.IDX does not. Other types keep the bare name.
        if (ExtractFileExt(name).isEmpty()) {
            if (type == ttDXNTX || type == ttRXNTX)
                name += QStringLiteral(".NTX");
            else if (type == ttDXNSX)
                name += QStringLiteral(".NSX");
            else if (type == ttDXFOX || type == ttRXFOX)
                // The engine keeps FoxPro indexes as compound files: a
                // single-index name falls back to its .CDX when no .IDX exists.
                name += FileExists(name + QStringLiteral(".IDX")) || !FileExists(name + QStringLiteral(".CDX"))
                            ? QStringLiteral(".IDX")
                            : QStringLiteral(".CDX");
        }
        // An unmapped name answers 0 and is passed over. If no order was current on entry, the
        // first order opened becomes the one set at the end.
        const int order = IndexOpen(name);
        if (remembered == 0 && order > 0)
            remembered = order;
    }
    SetOrder(remembered);
}

void TDbe::AllocRecBuffer()
{
    TAreaScope scope(*this);
    const int size = dbe_RecSize();
    // The buffer is blank-filled to the record size; a size of 0 or less gives an empty buffer,
    // which Deleted treats as nothing to read.
    recBuffer_.assign(static_cast<size_t>(size > 0 ? size : 0), ' ');
}

void TDbe::PostIfEditing()
{
    // Posts only in edit or insert state; with no dataset it does nothing.
    if (TDataSet* ds = DataSet(); Editing(ds))
        ds->Post();
}

void TDbe::LinkActiveChanged()
{
    // Runs when the dataset opens and when it closes, but acts only when it is open: the stored
    // query first, then the extra indexes, then a buffer sized for the now-open table.
    if (IsActive()) {
        if (!filter_.isEmpty())
            Query(filter_);
        if (extraIndexes_.Count() > 0)
            OpenExtraIndexes();
        AllocRecBuffer();
    }
}
