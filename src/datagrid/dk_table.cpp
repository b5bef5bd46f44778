/*
 * Extends TTable with a local filter, an optional query text in place of the table name, index
 * choice from field names, key and incremental searches and lookup-field calculation, and adds a
 * read-only stream over a memo field. BuildFilterText joins the filter lines. ApplyFilter hands
 * that text to a replaceable applier or to dkApplyFilter; PrepareCursor applies it at open, and
 * SetdkFilter applies it on an already active table. OpenCursor, CreateHandle and CloseCursor
 * switch between table and query mode, and query mode clears the table name and the master link.
 * Searches raise the busy count while they run, and the memo stream reads the current record's
 * blob in bounded chunks through the Dbi bridge.
 */
#include "datagrid/dk_table.h"

#include "datagrid/dk_field_info.h"
#include "datagrid/dk_filter.h"
#include "datagrid/dk_lookup.h"
#include "datagrid/dk_messages.h"
#include "datagrid/dk_query.h"
#include "datagrid/incremental_find.h"
#include "platform/core/sys_utils.h"
#include "platform/dbf/dbe.h"
#include "platform/ui/forms.h"
#include "storage/database_bridge.h"

#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

// A function-local static, so the applier exists from first use on; it stays empty until
// dkSetFilterApplier sets it, and while empty ApplyFilter falls back to dkApplyFilter.
TdkFilterApplier& FilterApplier()
{
    static TdkFilterApplier applier;
    return applier;
}

// Gives the text form used to compare a key value with a field's AsString: booleans as True or
// False, floating values through FloatToStr, everything else through QVariant::toString.
QString ValueText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(v.toDouble());
    default:
        return v.toString();
    }
}

}  // namespace

void dkSetFilterApplier(TdkFilterApplier applier) { FilterApplier() = std::move(applier); }

TdkTable::TdkTable() = default;

// The order matters: destroying_ and the shared alive flag come first, so RecordFilter and any
// pending resync timer do nothing. Then the filter hook is cut, the lookup cursors are freed, the
// registered flags are raised and OnDestruction is called. The table is closed last, and any
// exception from Close is swallowed so it cannot leave the destructor.
TdkTable::~TdkTable()
{
    destroying_ = true;
    *alive_ = false;
    // The filter callback must not reach a half-destroyed table.
    OnFilterRecord = nullptr;
    filtered_ = false;
    FreeLookupCursors();
    // Each flag registered through AddDestructionFlag is set true so its owner can tell the table
    // is gone; the list is then emptied.
    for (bool* flag : destructionFlags_)
        *flag = true;
    destructionFlags_.clear();
    if (OnDestruction)
        OnDestruction();
    try {
        Close();
    } catch (...) {
    }
}

void TdkTable::FreeLookupCursors() { lookupCursors_.clear(); }

void TdkTable::SetTableName(const QString& name)
{
    TTable::SetTableName(name);
    if (!name.isEmpty())
        query_.Clear();
}

void TdkTable::SetQuery(const TStringList& lines)
{
    // An active table is closed first. A non-empty query clears the table name, the index field
    // names and the master link, because a query cursor has none of them. Empty lines leave those
    // settings as they were.
    if (Active())
        Close();
    if (lines.Count() > 0) {
        TTable::SetTableName(QString());
        SetIndexFieldNames(QString());
        SetMasterFields(QString());
        SetMasterSource(nullptr);
    }
    query_.Assign(lines);
}

void TdkTable::SetdkFilter(const TStringList& lines)
{
    dkFilter_.Assign(lines);
    // On an inactive table the lines are only stored; PrepareCursor applies them at the next open.
    if (Active() && !ApplyFilter())
        ShowFilterFailure();
}

void TdkTable::ShowFilterFailure()
{
    QString text = QStringLiteral("Fail to set filter");
    // The engine's reason and the filter text are added only when ApplyFilter recorded an error.
    if (!filterError_.isEmpty())
        text += u'\n' + filterError_ + QStringLiteral("\nFilter: ") + BuildFilterText();
    dkShowWarning(text);
}

void TdkTable::SetOnFilter(TdkTableFilterEvent callback)
{
    onFilter_ = std::move(callback);
    if (onFilter_) {
        OnFilterRecord = [this](TDataSet*, bool& accept) { accept = RecordFilter(); };
        SetFiltered(true);
    } else {
        SetFiltered(false);
        OnFilterRecord = nullptr;
    }
}

void TdkTable::SetOnFilterOptions(TdkOnFilterOptions options)
{
    // Only a change from enabled to disabled, on an active table that has a callback, triggers a
    // resync, so the records the callback hid reappear at once. Other option changes are only
    // stored.
    const bool switchingOff = filterState_.Options.Contains(ofoEnabled) && !options.Contains(ofoEnabled);
    filterState_.Options = options;
    if (switchingOff && Active() && onFilter_) {
        UpdateCursorPos();
        Resync(0);
    }
}

bool TdkTable::RecordFilter()
{
    // Every record is accepted while the table is being destroyed or has no callback. Otherwise
    // dkRunRecordFilter decides, calling the callback through the first lambda; the second lambda
    // runs when the filter is escaped.
    if (destroying_ || !onFilter_)
        return true;
    return dkRunRecordFilter(filterState_, [this](bool& accept) { onFilter_(this, accept); }, [this] {
        // The filter is off from the next record on. Resynchronising now
        // would re-enter the record fetch that called the filter, so the
        // dataset shows the unfiltered records once that fetch is done.
        QTimer::singleShot(0, [this, alive = alive_] {
            // The copied shared alive flag stops the timer from touching a table destroyed in the
            // meantime. The resync only runs while the table is still open and browsing.
            if (*alive && Active() && State() == dsBrowse) {
                UpdateCursorPos();
                Resync(0);
            }
        });
        CallEvent(OnFilterEscape);
    });
}

bool TdkTable::IsDBFTable() const
{
    // True for the dBase table type or for any table name ending in .DBF, in any case.
    return TableType() == ttDBase || TableName().endsWith(QStringLiteral(".DBF"), Qt::CaseInsensitive);
}

bool TdkTable::IsParadoxTable() const
{
    // With the default table type the name decides. For example, kunden.db contains .db and ends
    // in b, so it counts; x.dbf ends in f, so it does not. Otherwise only ttParadox counts.
    if (TableType() == ttDefault) {
        const QString name = TableName().toLower();
        return name.contains(QStringLiteral(".db")) && name.endsWith(u'b');
    }
    return TableType() == ttParadox;
}

QString TdkTable::BuildFilterText() const
{
    // Trailing spaces and tabs are cut and blank lines skipped. For example, the lines A=1 OR B=2
    // and C=3 followed by a space give (A=1 OR B=2) AND (C=3). With no usable lines the text is
    // empty.
    QString text;
    bool first = true;
    for (int i = 0; i < dkFilter_.Count(); ++i) {
        QString line = dkFilter_[i];
        while (!line.isEmpty() && (line.back() == u' ' || line.back() == u'\t'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // Each line in brackets, so a line's own OR cannot reach into the
        // next line whatever the engine's precedence of AND and OR.
        if (!first)
            text += QStringLiteral(" AND ");
        text += u'(' + line + u')';
        first = false;
    }
    return text;
}

bool TdkTable::ApplyFilter()
{
    // The previous error is cleared before each attempt. filteringOnOpen_ is passed as the force
    // flag, so only an apply during open re-applies an unchanged text.
    filterError_.clear();
    const QString text = BuildFilterText();
    bool ok = true;
    if (FilterApplier())
        ok = FilterApplier()(this, text, filteringOnOpen_, filterError_);
    else
        ok = dkApplyFilter(text, this, exprFilter_, filteringOnOpen_, &filterError_);
    // Running SetOnFilter again with the existing callback reinstalls the record hook and the
    // filtered state after the text filter has been set.
    if (onFilter_)
        SetOnFilter(onFilter_);
    return ok;
}

void TdkTable::OpenCursor()
{
    if (query_.Count() > 0) {
        // The language is taken from the first word of the first query line: query in any case
        // means QBE, and anything else means SQL. For example, Query ... gives QBE and SELECT ...
        // gives SQL. Without query lines the previous value stays.
        const QString first = query_[0].section(u' ', 0, 0);
        queryLanguage_ = first.compare(QStringLiteral("query"), Qt::CaseInsensitive) == 0 ? QStringLiteral("QBE")
                                                                                          : QStringLiteral("SQL");
    }
    TTable::OpenCursor();
    paradox_ = IsParadoxTable();
    // Before the first rows are read.
    if (GeloeschteVerbergen && Handle() != 0) {
        // The handle's work area is selected only for this setting, and the previously selected
        // area is restored afterwards so other code's choice of area is unaffected.
        const uint16_t vorher = dbe_Select(static_cast<uint16_t>(Handle()));
        dbe_SetAreaDeleted(1);
        dbe_Select(vorher);
    }
}

hDBICur TdkTable::CreateHandle()
{
    // Without query lines the base table handle is used. With them, the table name, index field
    // names and master link are cleared before the query runs.
    if (query_.Count() == 0)
        return TTable::CreateHandle();
    TTable::SetTableName(QString());
    SetIndexFieldNames(QString());
    SetMasterSource(nullptr);
    SetMasterFields(QString());
    return RunQuery();
}

hDBICur TdkTable::RunQuery()
{
    // The engine has no query statements: each step reports itself as not
    // supported. No cursor comes of it, so the open fails with a clear
    // error instead of leaving a table without a cursor.
    dkRunQueryStatement(query_.ToQStringList().join(u' '));
}

void TdkTable::PrepareCursor()
{
    TTable::PrepareCursor();
    // filteringOnOpen_ is true only during this call, so ApplyFilter forces even an unchanged text
    // at open. A filter is applied only when there is filter text or a callback.
    filteringOnOpen_ = true;
    if (!BuildFilterText().isEmpty() || onFilter_) {
        if (!ApplyFilter())
            ShowFilterFailure();
    }
    filteringOnOpen_ = false;
}

void TdkTable::CloseCursor()
{
    // Lookup cursors are freed before the base close. In query mode the table name is cleared
    // again afterwards, so it stays empty.
    FreeLookupCursors();
    TTable::CloseCursor();
    if (query_.Count() > 0)
        TTable::SetTableName(QString());
}

void TdkTable::DoBeforePost()
{
    TTable::DoBeforePost();
    // Picture-mask validation runs after the base before-post handling, and only while
    // ValidateWithMask is set.
    if (ValidateWithMask)
        dkValidatePictureMasks(this, OnInvalidValue);
}

void TdkTable::DoOnCalcFields()
{
    // Lookup fields are filled before the base calc-fields handling runs.
    if (lookupFields_.Count() > 0)
        dkCalcLookupFields(this, &lookupFields_, &lookupLinks_, &lookupCursors_);
    TTable::DoOnCalcFields();
}

void TdkTable::SetIndexByName(const QString& name)
{
    TIndexDefs& defs = IndexDefs();
    const int i = defs.IndexOf(name);
    // Names that match no index definition are ignored.
    if (i >= 0)
        dkSetIndexByDef(this, defs.Items(i));
}

bool TdkTable::SetIndexFromColumnList(const TStringList& columns)
{
    if (columns.Count() == 0)
        return false;
    // Only the text before the first tab of the first line is used; an empty list gives false.
    return SetIndexForFields(columns[0].section(u'\t', 0, 0));
}

bool TdkTable::SetIndexForFields(const QString& names)
{
    // The search is refused for empty names and in query mode. With a master source, unless
    // SkipMasterPrefix is set, the index sought starts with the current index's leading fields,
    // one for each master field, followed by the first requested field. For example, MasterFields
    // A;B, a current index on A;B;C and names X;Y give A;B;X. The guard lowers the busy count on
    // every exit.
    if (names.isEmpty() || query_.Count() > 0)
        return false;
    RefreshIndexDefs();
    IncBusy();
    struct Lower {
        TdkTable* t;
        ~Lower() { t->DecBusy(); }
    } lower{this};
    QString found;
    if (MasterSource() && !SkipMasterPrefix) {
        const QString lookupName = names.section(u';', 0, 0);
        const int n = MasterFields().isEmpty() ? 0 : static_cast<int>(MasterFields().split(u';').size());
        QStringList prefix;
        for (int i = 0; i < n && i < IndexFieldCount(); ++i)
            prefix << IndexFields(i)->FieldName;
        prefix << lookupName;
        found = FindIndexForFields(prefix.join(u';'));
    } else {
        found = FindIndexForFields(names);
    }
    // A question mark is FindIndexForFields' answer when no index fits.
    if (found == u'?')
        return false;
    QString current = IndexName();
    // When the order is set by field names, the current index is the one those fields resolve to.
    // The index is switched only when the found one differs from it, ignoring case.
    if (!IndexFieldNames().isEmpty())
        current = FindIndexForFields(IndexFieldNames());
    if (found.compare(current, Qt::CaseInsensitive) != 0)
        SetIndexByName(found);
    return true;
}

QString TdkTable::FindIndexForFields(const QString& names)
{
    RefreshIndexDefs();
    QString name;
    // There are four passes in order of preference: case-insensitive exact, case-sensitive exact,
    // then case-insensitive prefix and case-sensitive prefix; the first hit wins.
    if (MatchIndex(names, false, true, name) || MatchIndex(names, true, true, name) ||
        MatchIndex(names, false, false, name) || MatchIndex(names, true, false, name))
        return name;
    return QStringLiteral("?");
}

bool TdkTable::MatchIndex(const QString& names, bool caseSensitive, bool exact, QString& indexName)
{
    // Compares upper-cased field lists. An index qualifies when its fields start with the wanted
    // ones and its case option matches caseSensitive. An exact match needs equal length; otherwise
    // the index may go on with more fields after a semicolon. For example, NAME fits NAME;ORT when
    // not exact, but never fits NAMEN.
    const QString wanted = names.toUpper();
    TIndexDefs& defs = IndexDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        const TIndexDef& def = defs.Items(i);
        const QString fields = def.Fields.toUpper();
        if (!fields.startsWith(wanted))
            continue;
        const bool insensitive = (def.Options & ixCaseInsensitive) != 0;
        if (insensitive == caseSensitive)
            continue;
        const bool fits = exact ? fields.size() == wanted.size()
                                : fields.size() == wanted.size() || fields.at(wanted.size()) == u';';
        if (fits) {
            indexName = def.Name;
            return true;
        }
    }
    return false;
}

bool TdkTable::CarriesValues(const QVariantList& values) const
{
    // Tells whether the current record already holds the values in the leading index fields,
    // compared as text and ignoring case, so FindKeyValues can skip the search. An empty table or
    // a missing index field gives false, and an empty value list on a non-empty table gives true.
    if (IsEmpty())
        return false;
    for (int i = 0; i < values.size(); ++i) {
        TField* f = IndexFields(i);
        if (!f || ValueText(values.at(i)).compare(f->AsString(), Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

bool TdkTable::FindKeyValues(const QVariantList& values)
{
    // With no index the search is refused. More values than index fields produce a warning and a
    // refusal.
    if (IndexFieldCount() == 0)
        return false;
    if (values.size() > IndexFieldCount()) {
        dkShowWarning(QStringLiteral("Table ") + Name + QStringLiteral(": FindKey has too many lookup values for index ") +
                IndexName());
        return false;
    }
    IncBusy();
    struct Lower {
        TdkTable* t;
        ~Lower() { t->DecBusy(); }
    } lower{this};
    // A folder database is never a server: the key search below is the
    // only path (the range search of server tables does not apply).
    if (NarrowSearch)
        CancelRange();
    // When the current record already matches, the record pointer does not move.
    if (CarriesValues(values))
        return true;
    return FindKey(values);
}

bool TdkTable::FindNearestValue(const QString& value, int keyIndex)
{
    // The busy count is lowered again even when the search throws, and the exception is then
    // rethrown.
    IncBusy();
    bool r = false;
    try {
        r = dkIncrementalFind(this, value, keyIndex);
    } catch (...) {
        DecBusy();
        throw;
    }
    DecBusy();
    return r;
}

bool TdkTable::LocateFieldValue(const QString& value, const QString& fieldName, TdkLocateMatchType matchType,
                                bool caseSensitive)
{
    IncBusy();
    bool r = false;
    try {
        r = dkLocateFieldValue(this, value, fieldName, matchType, caseSensitive);
    } catch (...) {
        DecBusy();
        throw;
    }
    DecBusy();
    return r;
}

void TdkTable::ReopenKeepColumns()
{
    // Only a server database is re-opened; a folder table drops its range.
    CancelRange();
}

void TdkTable::RefreshIndexDefs()
{
    TIndexDefs& defs = IndexDefs();
    // The definitions are reloaded when none are known, or when at least two exist and the first
    // is named after the table's Name followed by Index0.
    if (defs.Count() == 0 || (defs.Count() >= 2 && defs.Items(0).Name == Name + QStringLiteral("Index0")))
        defs.Update();
}

QString TdkTable::GetParadoxPicture(const QString& fieldName)
{
    // Tables that are not Paradox tables have no picture. The list is set up on the first call
    // only. Its lines have the form field, tab, picture and are matched on the exact field name.
    if (!IsParadoxTable())
        return QString();
    if (paradoxPicturesPending_) {
        // The engine keeps no validity checks, so a Paradox table declares
        // no pictures.
        paradoxPictures_.Clear();
        paradoxPicturesPending_ = false;
    }
    for (int i = 0; i < paradoxPictures_.Count(); ++i)
        if (paradoxPictures_[i].section(u'\t', 0, 0) == fieldName)
            return paradoxPictures_[i].section(u'\t', 1);
    return QString();
}

TStringList* TdkTable::PublishedStrings(const QString& name)
{
    // The shared lists are asked first, then this table's own lists; unknown names give null.
    if (TStringList* lines = TdkPublishedLists::PublishedStrings(name))
        return lines;
    if (name == u"dkFilter")
        return &dkFilter_;
    if (name == u"Query")
        return &query_;
    return nullptr;
}

bool TdkTable::PublishedBoolean(const QString& name, bool& value)
{
    // Answers true and sets value only for the three known names; any other name leaves value
    // unchanged.
    if (name == u"ValidateWithMask")
        value = ValidateWithMask;
    else if (name == u"SyncSQLByRange")
        value = SyncSQLByRange;
    else if (name == u"NarrowSearch")
        value = NarrowSearch;
    else
        return false;
    return true;
}

// ---------------------------------------------------------------------------
// Memo stream
// ---------------------------------------------------------------------------

TdkMemoStream::TdkMemoStream(TField* field, int mode)
    : field_(field), dataSet_(field ? field->DataSet() : nullptr), fieldNo_(field ? field->FieldNo() : 0)
{
    (void)mode;
    // Without a field, an active dataset or the bridge, the stream stays unopened and every read
    // gives 0. Otherwise the current record is fetched into a buffer sized by the cursor's record
    // size, after the cursor position is synced in browse, edit or insert state. The blob is then
    // opened read-only on that copy of the record.
    if (!dataSet_ || !dataSet_->Active() || !Dbi())
        return;
    CURProps props;
    DbiCheck(Dbi()->DbiGetCursorProps(dataSet_->Handle(), props));
    record_.assign(props.iRecBufSize, 0);
    const TDataSetState st = dataSet_->State();
    if (st == dsBrowse || st == dsEdit || st == dsInsert)
        dataSet_->UpdateCursorPos();
    if (Dbi()->DbiGetRecord(dataSet_->Handle(), dbiNOLOCK, record_.data(), nullptr) == DBIERR_NONE &&
        Dbi()->DbiOpenBlob(dataSet_->Handle(), record_.data(), fieldNo_, dbiREADONLY) == DBIERR_NONE)
        opened_ = true;
}

TdkMemoStream::~TdkMemoStream()
{
    // The blob is freed only when the constructor opened it.
    if (opened_ && Dbi())
        Dbi()->DbiFreeBlob(dataSet_->Handle(), record_.data(), fieldNo_);
}

int64_t TdkMemoStream::GetBlobSize()
{
    if (!opened_)
        return 0;
    uint32_t size = 0;
    DbiCheck(Dbi()->DbiGetBlobSize(dataSet_->Handle(), record_.data(), fieldNo_, size));
    return size;
}

int64_t TdkMemoStream::Read(void* buffer, int64_t count)
{
    // Reads from position_ onward, clamped to the bytes that are left. For example, with size 100,
    // position 90 and count 50, only 10 bytes are read. A chunk holds at most 32768 bytes, and
    // each chunk is copied to the caller's buffer at the running offset. A zero-byte answer or end
    // of blob stops early; other errors raise through DbiCheck.
    if (!opened_ || count <= 0)
        return 0;
    // Never past the memo's end, and each chunk into a buffer the size of
    // the whole memo: a bridge that copied more than asked could not
    // overrun the caller's buffer, and only the bytes asked for are taken.
    const int64_t size = GetBlobSize();
    if (position_ >= size)
        return 0;
    count = std::min(count, size - position_);
    std::vector<uint8_t> chunk(static_cast<size_t>(size));
    int64_t done = 0;
    while (done < count) {
        const uint32_t want = static_cast<uint32_t>(std::min<int64_t>(count - done, 32768));
        uint32_t got = 0;
        const DBIResult r = Dbi()->DbiGetBlob(dataSet_->Handle(), record_.data(), fieldNo_,
                                              static_cast<uint32_t>(position_), want, chunk.data(), got);
        if (r != DBIERR_NONE && r != DBIERR_EOF)
            DbiCheck(r);
        got = std::min(got, want);
        if (got == 0)
            break;
        std::memcpy(static_cast<uint8_t*>(buffer) + done, chunk.data(), got);
        done += got;
        position_ += got;
        if (r == DBIERR_EOF)
            break;
    }
    return done;
}

int64_t TdkMemoStream::Write(const void* buffer, int64_t count)
{
    (void)buffer, (void)count;
    return 0;
}

int64_t TdkMemoStream::Seek(int64_t offset, TSeekOrigin origin)
{
    // Returns the new position. soFromEnd counts from the blob size, so an offset of -10 on a
    // 100-byte memo gives 90.
    switch (origin) {
    case soFromBeginning:
        position_ = offset;
        break;
    case soFromCurrent:
        position_ += offset;
        break;
    case soFromEnd:
        position_ = GetBlobSize() + offset;
        break;
    }
    return position_;
}
