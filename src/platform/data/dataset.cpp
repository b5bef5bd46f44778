/*
 * Keeps a scrolling window of record buffers over a cursor of the installed database API and
 * drives browsing, editing and field access through it. Opening creates the cursor, reads field
 * descriptions, makes default fields when none are persistent and binds each field to a column by
 * name. The window holds bufferCount_ filled rows plus one spare buffer at index recordCount_, and
 * its size follows the largest buffer count of the attached links. Every read goes through
 * GetRecord, which applies calculated fields and the filter. Edit, Insert, Append, Post, Cancel
 * and Delete move the state machine and tell the data sources through DataEvent. Reads that throw
 * part way put the window back as the controls last showed it.
 */
#include "platform/data/dataset.h"

#include "platform/core/win1252.h"
#include "platform/data/data_source.h"

#include <algorithm>
#include <cstring>

namespace {

// Raised by UpdateRecord, SetFieldData and SetBlobData when the data set is not in an editing
// state.
const QString kNotEditing = QStringLiteral("Datenmenge befindet sich nicht im Bearbeitungs- oder Einfügemodus");

// BLOBs with the memo subtype become ftMemo; any other API type gives ftUnknown, and CreateFields
// skips a def for which CreateFieldOfType returns null.
TFieldType FieldTypeOf(const FLDDesc& d)
{
    switch (d.iFldType) {
    case fldZSTRING: return ftString;
    case fldINT16: return ftSmallint;
    case fldINT32: return ftInteger;
    case fldFLOAT: return ftFloat;
    case fldBOOL: return ftBoolean;
    case fldDATE: return ftDate;
    case fldBLOB: return d.iSubType == fldstMEMO ? ftMemo : ftBlob;
    default: return ftUnknown;
    }
}

}  // namespace

TDataSet::TDataSet() = default;

TDataSet::~TDataSet()
{
    try {
        if (Active()) {
            // Setting dsBrowse first makes SetActive skip InternalCancel; any exception from
            // closing is swallowed so the destructor never throws.
            state_ = dsBrowse;  // no edits survive destruction
            SetActive(false);
        }
    } catch (...) {
    }
    // Iterates over a copy so the loop stays valid if a callback changes dataSources_.
    for (TDataSource* source : std::vector<TDataSource*>(dataSources_))
        source->DataSetDestroyed();
    // Every field in fields_ is deleted here, persistent ones included; the back pointer is
    // cleared before deletion.
    for (TField* f : std::vector<TField*>(fields_)) {
        f->dataSet_ = nullptr;
        delete f;
    }
}

// ---------------------------------------------------------------------------
// Opening and closing
// ---------------------------------------------------------------------------

void TDataSet::SetActive(bool active)
{
    // On open, a throwing OpenCursor is undone by CloseCursor before the exception goes on. On
    // close, a pending edit or insert releases its lock first, and the state turns inactive before
    // the cursor closes, so links hear of the close while the handle still exists.
    if (active == Active())
        return;
    if (active) {
        CallEvent(BeforeOpen);
        try {
            OpenCursor();
        } catch (...) {
            CloseCursor();
            throw;
        }
        SetState(dsBrowse);
        DoAfterOpen();
        CallEvent(AfterOpen);
        DoAfterScroll();
    } else {
        if (state_ == dsEdit || state_ == dsInsert)
            InternalCancel();
        CallEvent(BeforeClose);
        DoBeforeClose();
        SetState(dsInactive);
        CloseCursor();
        CallEvent(AfterClose);
    }
}

// The order matters: props_ gives the field count and record size, field defs must exist before
// fields are made and bound, and bufferCount_ is zeroed so UpdateBufferCount always sees a change
// to at least one row and reads the first rows from the beginning set by InternalFirst.
void TDataSet::OpenCursor()
{
    handle_ = CreateHandle();
    props_ = CURProps();
    DbiCheck(InstalledDbi().DbiGetCursorProps(handle_, props_));
    InitFieldDefs();
    CreateFields();
    BindFields();
    PrepareCursor();
    ClearBuffers();
    buffers_.clear();
    bufferCount_ = 0;
    InternalFirst();
    UpdateBufferCount();
    bof_ = true;
    eof_ = recordCount_ == 0;
}

void TDataSet::CloseCursor()
{
    // Only default-made fields are destroyed; fields the caller added stay attached for the next
    // open.
    DestroyHandle();
    DestroyDefaultFields();
    ClearBuffers();
    buffers_.clear();
    bufferCount_ = 0;
    fieldDefs_.clear();
}

void TDataSet::DestroyHandle()
{
    // Closes only when there is a handle and Dbi() returns an API; handle_ is zeroed either way,
    // so a second call does nothing.
    if (handle_ != 0 && Dbi())
        Dbi()->DbiCloseCursor(handle_);
    handle_ = 0;
}

void TDataSet::InitFieldDefs()
{
    fieldDefs_.clear();
    // One def per field the cursor reports; with zero fields the API is not asked.
    std::vector<FLDDesc> descs(props_.iFields);
    if (!descs.empty())
        DbiCheck(InstalledDbi().DbiGetFieldDescs(handle_, descs.data()));
    for (const FLDDesc& d : descs) {
        TFieldDef def;
        // The name ends at the first NUL or at the array's end, strnlen keeping the read inside
        // szName, and is decoded from Windows-1252.
        def.Name = Win1252Decode(QByteArrayView(d.szName, static_cast<qsizetype>(strnlen(d.szName, sizeof d.szName))));
        def.DataType = FieldTypeOf(d);
        def.FieldNo = d.iFldNum;
        // Only strings get a Size (their length in characters from iUnits1); Precision and
        // Decimals are copied for every type.
        def.Size = def.DataType == ftString ? d.iUnits1 : 0;
        def.Precision = d.iUnits1;
        def.Decimals = d.iUnits2;
        fieldDefs_.push_back(def);
    }
}

void TDataSet::CreateFields()
{
    // Any data field means the fields are persistent, and none are made from the defs.
    const bool anyData = std::any_of(fields_.begin(), fields_.end(), [](TField* f) { return f->FieldKind == fkData; });
    if (anyData)
        return;
    for (const TFieldDef& def : fieldDefs_) {
        TField* f = CreateFieldOfType(def.DataType, def.Size);
        if (!f)
            continue;
        f->FieldName = def.Name;
        if (auto* ff = dynamic_cast<TFloatField*>(f))
            ff->Precision = def.Precision;
        AddField(f);
        // AddField pushed false for this field; the flag marks it as made here so
        // DestroyDefaultFields removes it on close.
        defaultField_.back() = true;
    }
}

bool TDataSet::DefaultFields() const
{
    // Also true when there are no fields at all.
    return std::all_of(defaultField_.begin(), defaultField_.end(), [](bool made) { return made; });
}

void TDataSet::DestroyDefaultFields()
{
    // Walks backwards so erasing index i does not shift the indices still to visit; defaultField_
    // is kept parallel to fields_.
    for (size_t i = fields_.size(); i-- > 0;) {
        if (!defaultField_[i])
            continue;
        TField* f = fields_[i];
        fields_.erase(fields_.begin() + static_cast<long>(i));
        defaultField_.erase(defaultField_.begin() + static_cast<long>(i));
        f->dataSet_ = nullptr;
        delete f;
    }
}

void TDataSet::BindFields()
{
    // calcCount_ is the number of calculated fields and gives the number of calc slots in each
    // record buffer.
    calcCount_ = 0;
    for (TField* f : fields_) {
        if (f->FieldKind == fkCalculated) {
            f->fieldNo_ = 0;
            ++calcCount_;
            continue;
        }
        auto it = std::find_if(fieldDefs_.begin(), fieldDefs_.end(),
                               [&](const TFieldDef& d) { return d.Name.compare(f->FieldName, Qt::CaseInsensitive) == 0; });
        // A field whose name matches no column (compared without case) makes DatabaseError throw,
        // which fails the whole open.
        if (it == fieldDefs_.end())
            DatabaseError(QStringLiteral("Feld '%1' nicht gefunden").arg(f->FieldName));
        f->fieldNo_ = it->FieldNo;
    }
}

void TDataSet::CheckActive() const
{
    if (!Active())
        DatabaseError(QStringLiteral("Operation bei geschlossener Datenmenge nicht möglich"));
}

void TDataSet::CheckInactive() const
{
    if (Active())
        DatabaseError(QStringLiteral("Operation bei geöffneter Datenmenge nicht möglich"));
}

void TDataSet::CheckCanModify() const
{
    if (!CanModify())
        DatabaseError(QStringLiteral("Datenmenge kann nicht verändert werden, sie ist schreibgeschützt"));
}

void TDataSet::SetReadOnly(bool readOnly)
{
    // Read-only can only change while the data set is closed.
    CheckInactive();
    readOnly_ = readOnly;
}

// ---------------------------------------------------------------------------
// The buffer window
// ---------------------------------------------------------------------------

void TDataSet::InitRecordBuffer(TRecordBuffer& buffer)
{
    // Data is zero-filled to the cursor's record size; each calculated field gets one empty slot,
    // which GetFieldData reads as null.
    buffer.data.assign(props_.iRecBufSize, 0);
    buffer.calc.assign(static_cast<size_t>(calcCount_), QByteArray());
    buffer.recNo = 0;
    buffer.flag = bfCurrent;
}

void TDataSet::ClearBuffers()
{
    // Only the counters are reset; the buffers stay allocated, so Append can still use
    // buffers_[0]. currentRecord_ = -1 means no buffer matches the API cursor, so the next
    // SetCurrentRecord always repositions.
    recordCount_ = 0;
    activeRecord_ = 0;
    currentRecord_ = -1;
    bof_ = true;
    eof_ = true;
}

void TDataSet::ActivateBuffers()
{
    // Makes the single row at index 0 both the active row and the row the API cursor is on.
    recordCount_ = 1;
    activeRecord_ = 0;
    currentRecord_ = 0;
    bof_ = false;
    eof_ = false;
}

void TDataSet::MoveBuffer(int from, int to)
{
    // Moves one buffer from index from to index to, shifting those between by one; with [A,B,C,D],
    // MoveBuffer(0,3) gives [B,C,D,A] and MoveBuffer(3,0) gives [D,A,B,C]. currentRecord_ is not
    // touched, so callers set it or call CursorPosChanged.
    if (from == to)
        return;
    auto b = buffers_.begin();
    if (from < to)
        std::rotate(b + from, b + from + 1, b + to + 1);
    else
        std::rotate(b + to, b + from, b + from + 1);
}

std::vector<TDataLink*> TDataSet::AllLinks() const
{
    std::vector<TDataLink*> links;
    for (TDataSource* s : dataSources_)
        links.insert(links.end(), s->DataLinks().begin(), s->DataLinks().end());
    return links;
}

void TDataSet::AdjustLinksFirstRecord(int delta)
{
    if (delta == 0)
        return;
    // Keeps active links on the same rows after rows were added above them; for example two rows
    // read in at the top gives delta 2.
    for (TDataLink* link : AllLinks())
        if (link->Active())
            link->firstRecord_ += delta;
}

void TDataSet::UpdateBufferCount()
{
    // A closed data set has no window to size.
    if (handle_ == 0)
        return;
    int count = 1;
    for (TDataLink* link : AllLinks())
        count = std::max(count, link->BufferCount());
    SetBufferCount(count);
}

void TDataSet::SetBufferCount(int count)
{
    // Capped at 1024 rows; buffers_ always holds count + 1 buffers, the last being the spare that
    // reads go into.
    count = std::min(count, 1024);
    if (count == bufferCount_)
        return;
    if (count < bufferCount_) {
        // When the active row would fall outside the smaller window, rows are dropped from the
        // top: with 10 buffers, active 7 and a new count of 5, delta is 3, three top buffers move
        // behind, the active index becomes 4 and links shift up by 3.
        if (activeRecord_ >= count) {
            const int delta = activeRecord_ - count + 1;
            for (int i = 0; i < delta; ++i)
                MoveBuffer(0, bufferCount_);
            recordCount_ -= delta;
            activeRecord_ -= delta;
            AdjustLinksFirstRecord(-delta);
        }
        recordCount_ = std::min(recordCount_, count);
        buffers_.resize(static_cast<size_t>(count) + 1);
        bufferCount_ = count;
        CursorPosChanged();
        return;
    }
    const size_t old = buffers_.size();
    buffers_.resize(static_cast<size_t>(count) + 1);
    for (size_t i = old; i < buffers_.size(); ++i)
        InitRecordBuffer(buffers_[i]);
    bufferCount_ = count;
    // While editing or inserting no rows are read, so the row being edited stays where it is.
    if (state_ == dsEdit || state_ == dsInsert)
        return;
    // The rows that fill the larger window: a read that fails part way
    // leaves the rows the controls showed (the next read fills it).
    KeepBuffersOnFailure([this] {
        GetNextRecords();
        if (recordCount_ < bufferCount_ && recordCount_ > 0)
            AdjustLinksFirstRecord(GetPriorRecords());
    });
}

void TDataSet::SetCurrentRecord(int index)
{
    // Skips the move when the API cursor already sits on that buffer's record.
    if (currentRecord_ == index)
        return;
    const TRecordBuffer& b = buffers_[index];
    switch (b.flag) {
    case bfCurrent:
    // Inserted rows carry the record number of the row they were put before, so the cursor goes to
    // that row.
    case bfInserted: InternalSetToRecord(b); break;
    // bfBOF and bfEOF mark a new record in an empty window or one being appended; the cursor goes
    // to the begin or end instead.
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
    }
    currentRecord_ = index;
}

void TDataSet::UpdateCursorPos()
{
    // Nothing on an empty window; callers call it before any write so the API cursor sits on the
    // active row.
    if (recordCount_ > 0)
        SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord()
{
    // The next record is read from the last row of the window into the spare buffer
    // buffers_[recordCount_].
    if (recordCount_ > 0)
        SetCurrentRecord(recordCount_ - 1);
    if (GetRecord(buffers_[recordCount_], gmNext, true) != grOK) {
        // A failed read may still have moved the API cursor, so its position is marked unknown.
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0)
        ActivateBuffers();
    else if (recordCount_ < bufferCount_)
        ++recordCount_;
    else
        MoveBuffer(0, recordCount_);
    currentRecord_ = recordCount_ - 1;
    return true;
}

bool TDataSet::GetPriorRecord()
{
    if (recordCount_ > 0)
        SetCurrentRecord(0);
    if (GetRecord(buffers_[recordCount_], gmPrior, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0) {
        ActivateBuffers();
    } else {
        // The new row moves from the spare slot to index 0; in a full window the last row falls
        // into the spare slot, otherwise the window grows and the active index moves down one to
        // stay on the same record.
        MoveBuffer(recordCount_, 0);
        if (recordCount_ < bufferCount_) {
            ++recordCount_;
            ++activeRecord_;
        }
    }
    currentRecord_ = 0;
    return true;
}

int TDataSet::GetNextRecords()
{
    int n = 0;
    // Reads until the window is full or a read fails, and returns the number of rows read.
    while (recordCount_ < bufferCount_ && GetNextRecord())
        ++n;
    return n;
}

int TDataSet::GetPriorRecords()
{
    int n = 0;
    while (recordCount_ < bufferCount_ && GetPriorRecord())
        ++n;
    return n;
}

// ---------------------------------------------------------------------------
// Cursor operations over the database API
// ---------------------------------------------------------------------------

void TDataSet::InternalFirst() { DbiCheck(InstalledDbi().DbiSetToBegin(handle_)); }
void TDataSet::InternalLast() { DbiCheck(InstalledDbi().DbiSetToEnd(handle_)); }

void TDataSet::InternalSetToRecord(const TRecordBuffer& buffer)
{
    // The bookmark is the four bytes of the record number in memory order.
    uint8_t bm[4];
    std::memcpy(bm, &buffer.recNo, 4);
    DbiCheck(InstalledDbi().DbiSetToBookMark(handle_, bm));
}

void TDataSet::InternalInitRecord(TRecordBuffer& buffer) { DbiCheck(InstalledDbi().DbiInitRecord(handle_, buffer.data.data())); }

void TDataSet::InternalEdit()
{
    RECProps rp;
    // Reads the active record again under a write lock, so editing starts from the stored values,
    // and takes its physical record number.
    DbiCheck(InstalledDbi().DbiGetRecord(handle_, dbiWRITELOCK, ActiveBuf().data.data(), &rp));
    ActiveBuf().recNo = rp.iPhyRecNum;
}

void TDataSet::InternalPost()
{
    if (state_ == dsEdit) {
        // The cursor goes to the active row so the modify writes that record; an insert adds a new
        // record without a lock.
        UpdateCursorPos();
        DbiCheck(InstalledDbi().DbiModifyRecord(handle_, ActiveBuf().data.data(), true));
    } else {
        DbiCheck(InstalledDbi().DbiInsertRecord(handle_, dbiNOLOCK, ActiveBuf().data.data()));
    }
}

void TDataSet::InternalCancel()
{
    // Only an edit holds a lock; the result of the release is ignored.
    if (state_ == dsEdit && handle_ != 0)
        InstalledDbi().DbiRelRecordLock(handle_, false);
}

void TDataSet::InternalDelete() { DbiCheck(InstalledDbi().DbiDeleteRecord(handle_, nullptr)); }

TGetResult TDataSet::GetRecord(TRecordBuffer& buffer, TGetMode mode, bool doCheck)
{
    // Buffers created empty (by ParkSpareRow, for example) are sized before the API writes into
    // them.
    if (buffer.data.size() != props_.iRecBufSize)
        InitRecordBuffer(buffer);
    for (;;) {
        RECProps rp;
        DBIResult r = DBIERR_NONE;
        switch (mode) {
        case gmCurrent: r = InstalledDbi().DbiGetRecord(handle_, dbiNOLOCK, buffer.data.data(), &rp); break;
        case gmNext: r = InstalledDbi().DbiGetNextRecord(handle_, dbiNOLOCK, buffer.data.data(), &rp); break;
        case gmPrior: r = InstalledDbi().DbiGetPriorRecord(handle_, dbiNOLOCK, buffer.data.data(), &rp); break;
        }
        // BOF and EOF are answers, not errors, even with doCheck.
        if (r == DBIERR_BOF)
            return grBOF;
        if (r == DBIERR_EOF)
            return grEOF;
        if (r != DBIERR_NONE) {
            // Without the check a record that is not there answers grError;
            // a read that failed (another program keeps the table busy, an
            // unreadable index) is never taken for one that is gone.
            if (doCheck || r == DBIERR_LOCKED || r == DBIERR_READERR)
                DbiCheck(r);
            return grError;
        }
        // Calculated fields are computed before the filter, so the filter handler can read them.
        buffer.recNo = rp.iPhyRecNum;
        buffer.flag = bfCurrent;
        GetCalcFields(buffer);
        if (RecordPassesFilter(buffer))
            return grOK;
        // The framework filters itself: a rejected record is skipped in the
        // direction of the move; the current record, when rejected, is gone.
        if (mode == gmCurrent)
            return grError;
    }
}

bool TDataSet::RecordPassesFilter(TRecordBuffer& buffer)
{
    // Without filtering or a handler every record passes.
    if (!filtered_ || !OnFilterRecord)
        return true;
    TRecordBuffer* saved = calcBuffer_;
    const TDataSetState savedState = state_;
    // Pointing calcBuffer_ at the record makes field reads in the handler see it; calcBuffer_ and
    // state_ are put back afterwards, also when the handler throws.
    calcBuffer_ = &buffer;
    bool accept = true;
    try {
        OnFilterRecord(this, accept);
    } catch (...) {
        calcBuffer_ = saved;
        state_ = savedState;
        throw;
    }
    calcBuffer_ = saved;
    state_ = savedState;
    return accept;
}

void TDataSet::ClearCalcFields(TRecordBuffer& buffer) { buffer.calc.assign(static_cast<size_t>(calcCount_), QByteArray()); }

void TDataSet::GetCalcFields(TRecordBuffer& buffer)
{
    // With no calculated fields and no handler there is nothing to compute.
    if (calcCount_ == 0 && !OnCalcFields)
        return;
    TRecordBuffer* saved = calcBuffer_;
    const TDataSetState savedState = state_;
    calcBuffer_ = &buffer;
    // In dsCalcFields with calcBuffer_ on this record, SetFieldData writes calculated values into
    // its slots; the slots start empty on every pass.
    state_ = dsCalcFields;
    try {
        ClearCalcFields(buffer);
        DoOnCalcFields();
    } catch (...) {
        calcBuffer_ = saved;
        state_ = savedState;
        throw;
    }
    calcBuffer_ = saved;
    state_ = savedState;
}

void TDataSet::DoOnCalcFields() { CallEvent(OnCalcFields); }
void TDataSet::DoOnNewRecord() { CallEvent(OnNewRecord); }
void TDataSet::DoBeforePost() { CallEvent(BeforePost); }

void TDataSet::DoBeforeScroll() { CallEvent(BeforeScroll); }
void TDataSet::DoAfterScroll() { CallEvent(AfterScroll); }

// ---------------------------------------------------------------------------
// States and editing
// ---------------------------------------------------------------------------

void TDataSet::SetState(TDataSetState state)
{
    if (state_ == state)
        return;
    state_ = state;
    // Each state change clears modified_, and links hear of it through deUpdateState.
    modified_ = false;
    DataEvent(deUpdateState, 0);
}

void TDataSet::UpdateRecord()
{
    if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey)
        DatabaseError(kNotEditing);
    // Links write pending control values into their fields.
    DataEvent(deUpdateRecord, 0);
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    // A changed record is posted and an unchanged one cancelled; a key being set is posted. Throws
    // when the data set is closed.
    switch (state_) {
    case dsEdit:
    case dsInsert:
        UpdateRecord();
        if (modified_)
            Post();
        else
            Cancel();
        break;
    case dsSetKey: Post(); break;
    default: break;
    }
}

void TDataSet::Edit()
{
    // Already editing or inserting leaves everything as it is.
    if (state_ == dsEdit || state_ == dsInsert)
        return;
    CheckActive();
    // An empty window has nothing to edit, so a new record is inserted instead.
    if (recordCount_ == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    CallEvent(BeforeEdit);
    UpdateCursorPos();
    InternalEdit();
    // Calculated fields are computed from the freshly locked values.
    GetCalcFields(ActiveBuf());
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    CallEvent(AfterEdit);
}

void TDataSet::BeginInsertAppend()
{
    CheckBrowseMode();
    CheckCanModify();
    CallEvent(BeforeInsert);
    // Shared by Insert and Append: finishes any pending edit, checks writability and raises the
    // before events.
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend()
{
    // dsInsert is set before OnNewRecord so the handler can set field values.
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        // A throwing handler leaves browse mode with the window read anew, which drops the new
        // row.
        UpdateCursorPos();
        SetState(dsBrowse);
        Resync(0);
        throw;
    }
    // Values set in OnNewRecord do not count as changes, so CheckBrowseMode cancels a record
    // holding only them.
    modified_ = false;
    DataEvent(deDataSetChange, 0);
    CallEvent(AfterInsert);
    DoAfterScroll();
}

void TDataSet::Insert()
{
    BeginInsertAppend();
    // Record number of the row the new record goes before; 0 in an empty window.
    const uint32_t oldRecNo = recordCount_ > 0 ? buffers_[activeRecord_].recNo : 0;
    // The spare buffer moves to the active index, pushing the active row and those below it down;
    // with 3 of 3 rows and active 1, the spare moves to 1, rows 1 and 2 go to 2 and 3, and the old
    // third row becomes the spare.
    MoveBuffer(recordCount_, activeRecord_);
    TRecordBuffer& b = buffers_[activeRecord_];
    InitRecordBuffer(b);
    InternalInitRecord(b);
    if (recordCount_ == 0) {
        b.flag = bfBOF;
    } else {
        b.flag = bfInserted;
        b.recNo = oldRecNo;
    }
    // A full window does not grow; its last row dropped into the spare slot.
    if (recordCount_ < bufferCount_)
        ++recordCount_;
    bof_ = eof_ = false;
    CursorPosChanged();
    EndInsertAppend();
}

void TDataSet::Append()
{
    BeginInsertAppend();
    // The new record goes below the table's last rows, read anew; a read
    // that fails part way leaves the rows the controls showed.
    KeepBuffersOnFailure([this] {
        // The new record becomes buffer 0 flagged bfEOF, so the first GetPriorRecord positions at
        // the table's end and reads the last rows before it. Each read moves the new record and
        // the active index down one; with 3 buffers the new record ends at index 2, below the
        // table's last two rows.
        ClearBuffers();
        TRecordBuffer& b = buffers_[0];
        InitRecordBuffer(b);
        InternalInitRecord(b);
        b.flag = bfEOF;
        recordCount_ = 1;
        bof_ = false;
        eof_ = false;
        GetPriorRecords();
        // Leaves the API cursor at the table's end, where the new record belongs.
        InternalLast();
    });
    CursorPosChanged();
    EndInsertAppend();
}

void TDataSet::Post()
{
    // Throws outside an editing state, so Post in browse mode raises the "not editing" error.
    UpdateRecord();
    switch (state_) {
    case dsEdit:
    case dsInsert:
        DataEvent(deCheckBrowseMode, 0);
        DoBeforePost();
        InternalPost();
        SetState(dsBrowse);
        // The window is read anew around the cursor once the record is written.
        Resync(0);
        CallEvent(AfterPost);
        break;
    case dsSetKey: PostKeyBuffer(true); break;
    default: break;
    }
}

void TDataSet::Cancel()
{
    switch (state_) {
    case dsEdit:
    case dsInsert:
        DataEvent(deCheckBrowseMode, 0);
        CallEvent(BeforeCancel);
        // For an inserted row the cursor goes to the row it was put before; reading the window
        // anew drops the unsaved row.
        UpdateCursorPos();
        InternalCancel();
        SetState(dsBrowse);
        Resync(0);
        CallEvent(AfterCancel);
        break;
    case dsSetKey: PostKeyBuffer(false); break;
    default: break;
    }
}

void TDataSet::Delete()
{
    CheckActive();
    // In insert or key mode Delete means dropping the pending record.
    if (state_ == dsInsert || state_ == dsSetKey) {
        Cancel();
        return;
    }
    if (recordCount_ == 0)
        DatabaseError(QStringLiteral("Operation bei leerer Datenmenge nicht möglich"));
    DataEvent(deCheckBrowseMode, 0);
    CallEvent(BeforeDelete);
    DoBeforeScroll();
    UpdateCursorPos();
    InternalDelete();
    // Still in dsEdit here when a record under edit is deleted, so its lock is released.
    InternalCancel();  // an edit's record lock ends with the record
    SetState(dsBrowse);
    Resync(0);
    CallEvent(AfterDelete);
    DoAfterScroll();
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    UpdateCursorPos();
    // The API is asked to read again, then the window is rebuilt around the current row.
    InstalledDbi().DbiForceReread(handle_);
    Resync(0);
}

void TDataSet::FollowRecordCount(uint32_t count)
{
    // Only in browse mode; with a filter the table's count says nothing about how many rows the
    // window holds.
    if (state_ != dsBrowse || (filtered_ && OnFilterRecord))
        return;
    // Refreshes when the window would hold another number of rows; for example count 2, 5 buffers
    // and 3 rows gives 2 against 3.
    if (std::min(count, static_cast<uint32_t>(bufferCount_)) != static_cast<uint32_t>(recordCount_))
        Refresh();
}

void TDataSet::Resync(int mode)
{
    KeepBuffersOnFailure([this, mode] {
        // The current record is read into the spare buffer.
        TRecordBuffer& scratch = buffers_[recordCount_];
        // With rmExact the record must be there, else "Datensatz nicht gefunden" is raised;
        // otherwise the next and then the prior record stand in, and with none of them the window
        // is emptied.
        if (mode & rmExact) {
            CursorPosChanged();
            if (GetRecord(scratch, gmCurrent, true) != grOK)
                DatabaseError(QStringLiteral("Datensatz nicht gefunden"));
        } else if (GetRecord(scratch, gmCurrent, false) != grOK && GetRecord(scratch, gmNext, false) != grOK &&
                   GetRecord(scratch, gmPrior, false) != grOK) {
            ClearBuffers();
            return;
        }
        // rmCenter keeps up to half the window above the row (9 buffers give 4); otherwise as many
        // as the previous active index, so the row stays at its screen position.
        int count = (mode & rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
        // The found record becomes the only row and the active one; each prior row read moves it
        // down one.
        MoveBuffer(recordCount_, 0);
        ActivateBuffers();
        while (count > 0 && GetPriorRecord())
            --count;
        GetNextRecords();
        GetPriorRecords();
    });
    // Sent even when the window was emptied.
    DataEvent(deDataSetChange, 0);
}

void TDataSet::KeepBuffersOnFailure(const std::function<void()>& read)
{
    // The whole window is copied before the read; on an exception the copy and the counters come
    // back, the cursor position is marked unknown and the exception goes on.
    std::vector<TRecordBuffer> saved = buffers_;
    const int count = recordCount_, active = activeRecord_;
    const bool bof = bof_, eof = eof_;
    try {
        read();
    } catch (...) {
        buffers_ = std::move(saved);
        recordCount_ = count;
        activeRecord_ = active;
        bof_ = bof;
        eof_ = eof;
        CursorPosChanged();
        throw;
    }
}

// ---------------------------------------------------------------------------
// Moves
// ---------------------------------------------------------------------------

void TDataSet::First()
{
    CheckBrowseMode();
    DoBeforeScroll();
    KeepBuffersOnFailure([this] {
        // Reads from the table's start: GetNextRecord gets the first row, GetNextRecords fills the
        // rest.
        ClearBuffers();
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
    });
    bof_ = true;
    // bof_ is set however many rows were read; eof_ only for an empty result.
    eof_ = recordCount_ == 0;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckBrowseMode();
    DoBeforeScroll();
    KeepBuffersOnFailure([this] {
        ClearBuffers();
        InternalLast();
        // Reads backwards from the end; each prior read moves the active index down, so it ends on
        // the last row.
        GetPriorRecord();
        GetPriorRecords();
    });
    eof_ = true;
    bof_ = recordCount_ == 0;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    int result = 0;
    DoBeforeScroll();
    // No move forward at the end or backward at the start; result stays 0.
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        // A read that fails part way puts the window back: the controls keep
        // the rows and the current row they showed, not a part of the move.
        const int count = recordCount_, active = activeRecord_;
        const bool bof = bof_, eof = eof_;
        // The current rows are marked with their index so PutWindowBack can restore them after a
        // failed read.
        MarkWindow();
        bof_ = false;
        eof_ = false;
        // Sums how buffers shifted: -1 for each row read in at the bottom of a full window, +1 at
        // the top. It goes to the links with deDataSetScroll.
        int scrollCount = 0;
        try {
            while (distance > 0) {
                if (activeRecord_ < recordCount_ - 1) {
                    ++activeRecord_;
                } else {
                    // In a window not yet full a read adds a row instead of shifting; in a full
                    // one GetNextRecord rotates the top away, so the active index already names
                    // the new row.
                    const int shift = recordCount_ < bufferCount_ ? 0 : 1;
                    ParkSpareRow();
                    if (GetNextRecord()) {
                        scrollCount -= shift;
                        // Example: 3-row full window, active 2, MoveBy(1): the top row leaves,
                        // scrollCount is -1, the active index stays 2 on the new row and the
                        // result is 1.
                        if (activeRecord_ < recordCount_ - 1)
                            ++activeRecord_;
                    } else {
                        eof_ = true;
                        break;
                    }
                }
                --distance;
                ++result;
            }
            while (distance < 0) {
                if (activeRecord_ > 0) {
                    --activeRecord_;
                } else {
                    const int shift = recordCount_ < bufferCount_ ? 0 : 1;
                    ParkSpareRow();
                    if (GetPriorRecord()) {
                        scrollCount += shift;
                        if (activeRecord_ > 0)
                            --activeRecord_;
                    } else {
                        bof_ = true;
                        break;
                    }
                }
                ++distance;
                --result;
            }
        } catch (...) {
            // Buffers get their marked order back before the saved counts are restored.
            PutWindowBack();
            recordCount_ = count;
            activeRecord_ = active;
            bof_ = bof;
            eof_ = eof;
            CursorPosChanged();
            throw;
        }
        // The move succeeded; marks and parked rows are dropped.
        ForgetWindow();
        DataEvent(deDataSetScroll, scrollCount);
        DoAfterScroll();
    }
    return result;
}

void TDataSet::MarkWindow()
{
    for (int i = 0; i < recordCount_; ++i)
        buffers_[i].windowRow = i;
}

void TDataSet::ParkSpareRow()
{
    // The spare buffer after the rows is read into next; a row of the
    // window the move turned out of it goes aside first.
    TRecordBuffer& spare = buffers_[recordCount_];
    // An unmarked spare can simply be read over.
    if (spare.windowRow < 0)
        return;
    // In a move of several rows a window row rotated into the spare slot would be overwritten by
    // the next read, so it is set aside; the empty buffer left in its place is sized by GetRecord.
    parked_.push_back(std::move(spare));
    spare = TRecordBuffer();
}

void TDataSet::PutWindowBack()
{
    // The marked rows go back to their places; any other buffer serves as
    // one of the spare buffers behind them.
    std::vector<TRecordBuffer> window(buffers_.size());
    std::vector<bool> placed(window.size(), false);
    std::vector<TRecordBuffer> spare;
    for (std::vector<TRecordBuffer>* from : {&buffers_, &parked_})
        for (TRecordBuffer& b : *from) {
            const int row = b.windowRow;
            if (row >= 0) {
                window[static_cast<size_t>(row)] = std::move(b);
                placed[static_cast<size_t>(row)] = true;
            } else {
                spare.push_back(std::move(b));
            }
        }
    for (size_t i = 0; i < window.size() && !spare.empty(); ++i)
        if (!placed[i]) {
            window[i] = std::move(spare.back());
            spare.pop_back();
        }
    buffers_ = std::move(window);
    ForgetWindow();
}

void TDataSet::ForgetWindow()
{
    for (TRecordBuffer& b : buffers_)
        b.windowRow = -1;
    parked_.clear();
}

int TDataSet::RecordCount()
{
    CheckActive();
    uint32_t count = 0;
    // The table's record count from the API, unlike recordCount_, which counts rows in the window.
    DbiCheck(InstalledDbi().DbiGetRecordCount(handle_, count));
    return static_cast<int>(count);
}

int TDataSet::RecNo() const
{
    if (!Active())
        return -1;
    // Inside a calc or filter handler the record being processed counts; otherwise the active row.
    const TRecordBuffer* b = calcBuffer_;
    if (!b) {
        if (activeRecord_ >= recordCount_)
            return -1;
        b = &buffers_[activeRecord_];
    }
    // -1 for inserted and appended rows, for an empty window and when closed.
    return b->flag == bfCurrent ? static_cast<int>(b->recNo) : -1;
}

// ---------------------------------------------------------------------------
// Controls
// ---------------------------------------------------------------------------

void TDataSet::DisableControls()
{
    // Nested calls count; only the first remembers the state and sets deDataSetChange as the event
    // to send on enabling.
    if (disableCount_ == 0) {
        disableState_ = state_;
        enableEvent_ = deDataSetChange;
    }
    ++disableCount_;
}

void TDataSet::EnableControls()
{
    if (disableCount_ == 0)
        return;
    // Only the call that brings the count to zero notifies; extra calls are ignored.
    if (--disableCount_ > 0)
        return;
    if (disableState_ != state_)
        DataEvent(deUpdateState, 0);
    // One event repaints the links unless the data set was closed at either point.
    if (disableState_ != dsInactive && state_ != dsInactive)
        DataEvent(enableEvent_, 0);
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info)
{
    switch (event) {
    case deFieldChange: {
        auto* field = reinterpret_cast<TField*>(info);
        // Only data fields mark the record modified; calculated fields are recomputed while
        // editing.
        if (field->FieldKind == fkData)
            modified_ = true;
        if ((state_ == dsEdit || state_ == dsInsert) && calcCount_ > 0)
            GetCalcFields(ActiveBuf());
        break;
    }
    default: break;
    }
    if (!ControlsDisabled()) {
        // Iterates over a copy so the loop stays valid if a callback changes dataSources_.
        for (TDataSource* source : std::vector<TDataSource*>(dataSources_))
            source->DataEvent(event, info);
    } else if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange) {
        enableEvent_ = deLayoutChange;
    }
}

// ---------------------------------------------------------------------------
// Bookmarks
// ---------------------------------------------------------------------------

bool TDataSet::GetCurrentRecord(uint8_t* buffer)
{
    // False for an empty window and for an active row that is not a stored record.
    if (IsEmpty() || buffers_[activeRecord_].flag != bfCurrent)
        return false;
    UpdateCursorPos();
    return InstalledDbi().DbiGetRecord(handle_, dbiNOLOCK, buffer, nullptr) == DBIERR_NONE;
}

TBookmark TDataSet::GetBookmark() const
{
    // 0 stands for no bookmark: closed, empty or not a stored record.
    if (!Active() || activeRecord_ >= recordCount_)
        return 0;
    const TRecordBuffer& b = buffers_[activeRecord_];
    return b.flag == bfCurrent ? b.recNo : 0;
}

void TDataSet::GotoBookmark(TBookmark bookmark)
{
    // A zero bookmark is ignored.
    if (bookmark == 0)
        return;
    CheckBrowseMode();
    DoBeforeScroll();
    uint8_t bm[4];
    std::memcpy(bm, &bookmark, 4);
    DbiCheck(InstalledDbi().DbiSetToBookMark(handle_, bm));
    // The window is rebuilt centered on the record, and rmExact makes a missing record raise an
    // error.
    Resync(rmExact | rmCenter);
    DoAfterScroll();
}

int TDataSet::CompareBookmarks(TBookmark a, TBookmark b) const
{
    if (Active()) {
        uint8_t ba[4], bb[4];
        std::memcpy(ba, &a, 4);
        std::memcpy(bb, &b, 4);
        int result = 0;
        // The API is asked only when open and both bookmarks are nonzero.
        if (a != 0 && b != 0 && InstalledDbi().DbiCompareBookMarks(handle_, ba, bb, result) == DBIERR_NONE)
            return result;
    }
    // The API may not compare: record numbers order themselves; no bookmark comes first.
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool TDataSet::BookmarkValid(TBookmark bookmark)
{
    if (!Active() || bookmark == 0)
        return false;
    uint8_t bm[4];
    std::memcpy(bm, &bookmark, 4);
    bool valid = false;
    // The record is read into the spare buffer to test that it exists; the API cursor has moved,
    // so its position is marked unknown.
    if (InstalledDbi().DbiSetToBookMark(handle_, bm) == DBIERR_NONE) {
        TRecordBuffer& scratch = buffers_[recordCount_];
        RECProps rp;
        valid = InstalledDbi().DbiGetRecord(handle_, dbiNOLOCK, scratch.data.data(), &rp) == DBIERR_NONE;
    }
    CursorPosChanged();
    return valid;
}

// ---------------------------------------------------------------------------
// Fields
// ---------------------------------------------------------------------------

TField* TDataSet::FindField(const QString& name) const
{
    // Case-insensitive; the first field with the name wins.
    for (TField* f : fields_)
        if (f->FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& name) const
{
    TField* f = FindField(name);
    if (!f)
        DatabaseError(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
    return f;
}

QStringList SplitFieldNames(const QString& names)
{
    QStringList list;
    // Splits on ";" and trims; blank parts are dropped, so " A ; ;B" gives "A" and "B".
    for (const QString& part : names.split(u';', Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            list << part.trimmed();
    return list;
}

std::vector<TField*> TDataSet::GetFieldList(const QString& names) const
{
    std::vector<TField*> list;
    // An unknown name throws through FieldByName.
    for (const QString& name : SplitFieldNames(names))
        list.push_back(FieldByName(name));
    return list;
}

void TDataSet::AddField(TField* field)
{
    // The data set now owns the field and deletes it in its destructor; the false flag keeps it
    // through a close.
    fields_.push_back(field);
    defaultField_.push_back(false);
    field->dataSet_ = this;
    if (Active())
        DataEvent(deFieldListChange, 0);
}

void TDataSet::RemoveField(TField* field)
{
    auto it = std::find(fields_.begin(), fields_.end(), field);
    if (it == fields_.end())
        return;
    // The flag is erased at the same index so defaultField_ stays parallel to fields_; the field
    // is not deleted here.
    defaultField_.erase(defaultField_.begin() + (it - fields_.begin()));
    fields_.erase(it);
    field->dataSet_ = nullptr;
    if (Active())
        DataEvent(deFieldListChange, 0);
}

int TDataSet::IndexOfField(const TField* field) const
{
    auto it = std::find(fields_.begin(), fields_.end(), field);
    // -1 when the field does not belong to this data set.
    return it == fields_.end() ? -1 : static_cast<int>(it - fields_.begin());
}

void TDataSet::MoveField(TField* field, int index)
{
    const int from = IndexOfField(field);
    if (from < 0)
        return;
    // The target is clamped into range; the default flag moves with the field so both vectors stay
    // aligned.
    index = std::clamp(index, 0, FieldCount() - 1);
    if (from == index)
        return;
    const bool isDefault = defaultField_[from];
    fields_.erase(fields_.begin() + from);
    defaultField_.erase(defaultField_.begin() + from);
    fields_.insert(fields_.begin() + index, field);
    defaultField_.insert(defaultField_.begin() + index, isDefault);
    if (Active())
        DataEvent(deLayoutChange, 0);
}

TDataSet::TRecordBuffer* TDataSet::CurrentFieldBuffer() const
{
    // A calc or filter handler's record takes precedence over the active row.
    if (calcBuffer_)
        return calcBuffer_;
    if (!Active() || buffers_.empty())
        return nullptr;
    // Null for an empty window, so field reads give null.
    if (activeRecord_ >= recordCount_)
        return nullptr;
    return &ActiveBuf();
}

bool TDataSet::GetFieldData(const TField* field, void* buffer) const
{
    TRecordBuffer* rb = CurrentFieldBuffer();
    if (!rb)
        return false;
    if (field->FieldKind == fkCalculated) {
        // The slot is the number of calculated fields before this one in fields_, the order in
        // which BindFields counted them.
        int slot = 0;
        for (TField* f : fields_) {
            if (f == field)
                break;
            if (f->FieldKind == fkCalculated)
                ++slot;
        }
        // An empty slot means null; with a null buffer the call only tests for a value.
        if (slot >= static_cast<int>(rb->calc.size()) || rb->calc[slot].isEmpty())
            return false;
        if (buffer)
            std::memcpy(buffer, rb->calc[slot].constData(), static_cast<size_t>(rb->calc[slot].size()));
        return true;
    }
    bool blank = false;
    // Data fields are read from the record buffer by the API; a blank field gives false.
    DbiCheck(InstalledDbi().DbiGetField(handle_, field->FieldNo(), rb->data.data(), buffer, blank));
    return !blank;
}

void TDataSet::SetFieldData(TField* field, const void* buffer)
{
    if (field->FieldKind == fkCalculated) {
        // Calculated values can only be set while GetCalcFields runs.
        if (state_ != dsCalcFields || !calcBuffer_)
            DatabaseError(QStringLiteral("Berechnetes Feld '%1' kann nur in OnCalcFields gesetzt werden").arg(field->FieldName));
        int slot = 0;
        for (TField* f : fields_) {
            if (f == field)
                break;
            if (f->FieldKind == fkCalculated)
                ++slot;
        }
        QByteArray& value = calcBuffer_->calc[slot];
        if (!buffer)
            value.clear();
        else if (field->DataType() == ftString)
            value = QByteArray(static_cast<const char*>(buffer)).append('\0');
        else
            value = QByteArray(static_cast<const char*>(buffer), field->DataSize());
        return;
    }
    if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey)
        DatabaseError(kNotEditing);
    // Read-only fields can still take key values in dsSetKey.
    if (field->ReadOnly() && state_ != dsSetKey)
        DatabaseError(QStringLiteral("Feld '%1' kann nicht verändert werden").arg(field->DisplayLabel()));
    field->Validate();
    TRecordBuffer* rb = CurrentFieldBuffer();
    if (!rb)
        DatabaseError(kNotEditing);
    DbiCheck(InstalledDbi().DbiPutField(handle_, field->FieldNo(), rb->data.data(), buffer));
    // With tempState_ set the value is written with no change event and without marking the record
    // modified.
    if (tempState_)
        return;
    field->Change();
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

QByteArray TDataSet::GetBlobData(const TField* field) const
{
    TRecordBuffer* rb = CurrentFieldBuffer();
    // Calculated fields (field number 0) and an empty window give empty data.
    if (!rb || field->FieldNo() <= 0)
        return QByteArray();
    TDbi& api = InstalledDbi();
    uint32_t size = 0;
    DbiCheck(api.DbiOpenBlob(handle_, rb->data.data(), field->FieldNo(), dbiREADONLY));
    DbiCheck(api.DbiGetBlobSize(handle_, rb->data.data(), field->FieldNo(), size));
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    uint32_t read = 0;
    if (size > 0)
        DbiCheck(api.DbiGetBlob(handle_, rb->data.data(), field->FieldNo(), 0, size, bytes.data(), read));
    api.DbiFreeBlob(handle_, rb->data.data(), field->FieldNo());
    // Keeps only the bytes the API reports as read.
    bytes.truncate(static_cast<qsizetype>(std::min(read, size)));
    return bytes;
}

void TDataSet::SetBlobData(TField* field, const QByteArray& bytes)
{
    if (state_ != dsEdit && state_ != dsInsert)
        DatabaseError(kNotEditing);
    if (field->ReadOnly())
        DatabaseError(QStringLiteral("Feld '%1' kann nicht verändert werden").arg(field->DisplayLabel()));
    TRecordBuffer* rb = CurrentFieldBuffer();
    TDbi& api = InstalledDbi();
    DbiCheck(api.DbiOpenBlob(handle_, rb->data.data(), field->FieldNo(), dbiREADWRITE));
    // Empty data truncates the BLOB to zero length instead of writing.
    if (bytes.isEmpty())
        DbiCheck(api.DbiTruncateBlob(handle_, rb->data.data(), field->FieldNo(), 0));
    else
        DbiCheck(api.DbiPutBlob(handle_, rb->data.data(), field->FieldNo(), 0, static_cast<uint32_t>(bytes.size()),
                                bytes.constData()));
    api.DbiFreeBlob(handle_, rb->data.data(), field->FieldNo());
    field->Change();
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

void TDataSet::SetFiltered(bool filtered)
{
    if (filtered_ == filtered)
        return;
    filtered_ = filtered;
    if (Active()) {
        CheckBrowseMode();
        // The window is read anew from the first row so it holds only records passing the new
        // filter setting.
        First();
    }
}

// ---------------------------------------------------------------------------
// Data sources
// ---------------------------------------------------------------------------

void TDataSet::AddDataSource(TDataSource* source)
{
    // A source is kept once; the window is resized, which does nothing while closed.
    if (std::find(dataSources_.begin(), dataSources_.end(), source) == dataSources_.end())
        dataSources_.push_back(source);
    UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source)
{
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source), dataSources_.end());
    if (Active())
        UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(const TDataSource* source) const
{
    // Walks from the source's data set through its masters; a null source gives false.
    for (const TDataSet* ds = source ? source->DataSet() : nullptr; ds; ds = ds->MasterDataSet())
        if (ds == this)
            return true;
    return false;
}
