// How the data grid turns keys, mouse actions and its scroll bar into moves
// of the dataset, column changes, edits, inserts and deletes. The grid
// moves the dataset; its rows follow through the data link.

#include "datagrid/dk_db_grid.h"

#include "datagrid/dk_field_info.h"
#include "datagrid/dk_inplace_edit.h"
#include "datagrid/dk_intl.h"
#include "datagrid/dk_messages.h"
#include "platform/core/exceptions.h"
#include "platform/ui/beep.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

namespace {

// Message of the exception that ValidateEditorText throws when the cell editor's picture rejects
// the text and the dataset has no invalid-value handler.
const char* const kInvalidInput =
    "Ungültiger Eingabewert. Benutzen Sie die ESC-Taste, um die Änderungen rückgängig zu machen.";

}  // namespace

// Takes the focus only when acquireFocus_ is set and neither the grid nor its cell editor holds it
// already. The result tells VertScroll and MouseDown whether to go on: false means the focus
// stayed elsewhere in an active window, and the scroll or click is dropped.
bool TdkCustomDBGrid::AcquireFocus()
{
    if (acquireFocus_ && CanFocus() && !Focused() && !(InplaceEditor() && InplaceEditor()->Focused()))
        SetFocus();
    // A window that is not active cannot hand out the focus; the action
    // still goes through there (the click that activates it comes first).
    return Focused() || (InplaceEditor() && InplaceEditor()->Focused()) || !Handle()->window()->isActiveWindow();
}

// Reads the cursor's change stamp through Dbi(). It gives false when there is no active dataset,
// no Dbi() or the call reports an error, and then stamp is not to be used.
bool TdkCustomDBGrid::TableStamp(uint64_t& stamp) const
{
    TDataSet* ds = link_->DataSet();
    return ds && ds->Active() && Dbi() && Dbi()->DbiGetChangeStamp(ds->Handle(), stamp) == DBIERR_NONE;
}

// Decides whether the shown rows are older than the table. Outside browse state it answers false,
// so a record being edited or inserted is never read again under the user. The first stamp seen
// only becomes the baseline. Example: with the baseline at 5, a stamp of 5 gives false, and a
// stamp of 7 gives true and leaves 7 in stamp for ReadRowsAgain to store.
bool TdkCustomDBGrid::RowsOutdated(uint64_t& stamp)
{
    if (followed_ || !link_->Active() || link_->DataSet()->State() != dsBrowse || !TableStamp(stamp))
        return false;
    // followed_ latches only inside a user action (actionDepth_ > 0), so later checks within that
    // action return at once; calls outside an action check every time.
    followed_ = actionDepth_ > 0;
    if (tableStampKnown_ && stamp == tableStamp_)
        return false;
    if (!tableStampKnown_) {
        tableStamp_ = stamp;
        tableStampKnown_ = true;
        return false;
    }
    return true;
}

void TdkCustomDBGrid::ReadRowsAgain(uint64_t stamp)
{
    // The stamp was taken before the read: a change while it runs is found
    // at the next action. A read that fails leaves the stamp as it was.
    link_->DataSet()->Refresh();
    tableStamp_ = stamp;
    tableStampKnown_ = true;
    // The handler runs after the stamp is stored, so a check it starts compares against the stamp
    // just read.
    if (OnRowsReadAgain)
        OnRowsReadAgain(this);
}

// Gets a buffered row's bookmark by making that row the link's active record for a moment and then
// putting the old active record back. A row outside 0..RecordCount()-1 gives 0, which callers take
// as no row.
TBookmark TdkCustomDBGrid::RowBookmark(int dataRow)
{
    if (dataRow < 0 || dataRow >= link_->RecordCount())
        return 0;
    const int active = link_->ActiveRecord();
    link_->SetActiveRecord(dataRow);
    const TBookmark bookmark = link_->DataSet()->GetBookmark();
    link_->SetActiveRecord(active);
    return bookmark;
}

// After a re-read, moves dataRow to wherever the record shown there before now sits, by comparing
// the bookmark of each buffered row. Example: the user clicks data row 3, which holds record B;
// another program added an entry above it, and after the read B sits at row 4, so dataRow becomes
// 4. False means the record is no longer buffered, or dataRow held none, and the caller drops the
// action.
bool TdkCustomDBGrid::FollowTableForRow(int& dataRow)
{
    uint64_t stamp = 0;
    if (!RowsOutdated(stamp))
        return true;
    const TBookmark shown = RowBookmark(dataRow);
    ReadRowsAgain(stamp);
    if (shown == 0)
        return false;
    for (int row = 0; row < link_->RecordCount(); ++row)
        if (RowBookmark(row) == shown) {
            dataRow = row;
            return true;
        }
    return false;
}

// The same check for the dataset's current record. After a read it returns false if the cursor now
// stands on a different bookmark, so the key, scroll or wheel action does not land on another
// record.
bool TdkCustomDBGrid::FollowTableForCurrent()
{
    uint64_t stamp = 0;
    if (!RowsOutdated(stamp))
        return true;
    const TBookmark shown = link_->DataSet()->GetBookmark();
    ReadRowsAgain(stamp);
    return link_->DataSet()->GetBookmark() == shown;
}

// Y may be rewritten. Title-row clicks and an inactive link pass unchanged. When the clicked
// record has moved to another row, Y becomes the vertical middle of that row, so the rest of
// MouseDown acts on the same record. A cell.X below 0 is taken as column 0 for CellRect.
bool TdkCustomDBGrid::FollowTableForClick(int X, int& Y)
{
    // Pixel bottom of the title row including its grid line, or 0 when there is no title row
    // (titleOffset_ is 0).
    const int titleBottom = titleOffset_ > 0 ? RowHeights(0) + GridLineWidth() : 0;
    if (!link_->Active() || Y < titleBottom)
        return true;
    const TGridCoord cell = MouseCoord(X, Y);
    int dataRow = cell.Y >= titleOffset_ ? DataRow(cell.Y) : -1;
    if (dataRow < 0 || dataRow >= link_->RecordCount()) {
        // Where no entry shows (below the rows, beside the columns, in a
        // grid without rows) the click acts on none: it only shows the rows
        // as the table holds them now, since another program may have
        // added entries there.
        uint64_t stamp = 0;
        if (!RowsOutdated(stamp))
            return true;
        ReadRowsAgain(stamp);
        return false;
    }
    if (!FollowTableForRow(dataRow))
        return false;
    if (dataRow != DataRow(cell.Y)) {
        const TRect rect = CellRect(std::max(cell.X, 0), dataRow + titleOffset_);
        Y = rect.Top + rect.Height() / 2;
    }
    return true;
}

// A cleared key (0) and Shift, Ctrl or Alt pressed alone are not actions, so they never cause a
// re-read.
bool TdkCustomDBGrid::KeyActs(Word key) { return key != 0 && key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU; }

// A zero distance skips the link call. Example: Ctrl+Up while ActiveRecord is already 0.
void TdkCustomDBGrid::MoveByRows(int distance)
{
    if (distance != 0)
        link_->MoveBy(distance);
}

// An untouched insert at the end (nothing typed into the dataset or the link) is cancelled instead
// of moved from, so pressing Up on an empty appended row removes it.
void TdkCustomDBGrid::PriorRow()
{
    TDataSet* ds = link_->DataSet();
    if (ds->State() == dsInsert && !ds->Modified() && !link_->Modified() && ds->Eof())
        ds->Cancel();
    else
        ds->MoveBy(-1);
}

// An untouched insert is never moved from: at Eof it stays, so repeated Down presses do not append
// again; elsewhere it is cancelled. Only Down and the Tab/Enter walk pass mayAppend true. With
// mayAppend set, reaching Eof with inserting allowed hides the edit control and appends a new
// record.
void TdkCustomDBGrid::NextRow(bool mayAppend)
{
    TDataSet* ds = link_->DataSet();
    if (ds->State() == dsInsert && !ds->Modified() && !link_->Modified()) {
        if (ds->Eof())
            return;
        ds->Cancel();
    } else {
        ds->MoveBy(1);
    }
    if (mayAppend && ds->Eof() && ds->CanModify() && !readOnly_ && options_.Contains(dgEditing) &&
        KeyOptions.Contains(dgAllowInsert)) {
        HideEditControl();
        DoInsert(true);
    }
}

// Append adds the record at the end of the dataset; Insert adds it at the current position.
void TdkCustomDBGrid::DoInsert(bool append)
{
    TDataSet* ds = link_->DataSet();
    if (append)
        ds->Append();
    else
        ds->Insert();
}

// Every move goes through the dataset, and UpdateVertScrollBar then sets the bar from the dataset
// instead of from pos. Codes 0 and 1 step one row as Up and Down do, but never append. Codes 2 and
// 3 move by a page of VisibleRowCount rows, and 6 and 7 jump to the first and last record. Code 4
// chooses among the same moves by pos. Any other code or pos moves nothing but still updates the
// bar.
void TdkCustomDBGrid::VertScroll(int code, int pos)
{
    TUserAction action(*this);
    if (!AcquireFocus() || !link_->Active() || !FollowTableForCurrent())
        return;
    TDataSet* ds = link_->DataSet();
    // The page is at least one row, so a grid too small to show a full row still moves.
    int page = std::max(1, VisibleRowCount());
    switch (code) {
    case 0: PriorRow(); break;
    case 1: NextRow(false); break;
    case 2: MoveByRows(-page); break;
    case 3: MoveByRows(page); break;
    case 6: ds->First(); break;
    case 7: ds->Last(); break;
    case 4:
        switch (pos) {
        case 0: ds->First(); break;
        case 1: MoveByRows(-page); break;
        case 3: MoveByRows(page); break;
        case 4: ds->Last(); break;
        default: break;
        }
        break;
    default: break;
    }
    UpdateVertScrollBar();
}

// The base handler goes first, and if it handles the event the grid does nothing. Otherwise each
// event moves exactly one row, whatever WheelDelta's size: a negative delta moves down. It returns
// true even when the re-read drops the move, so the event goes no further.
bool TdkCustomDBGrid::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
    if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos))
        return true;
    if (!link_->Active() || WheelDelta == 0)
        return false;
    TUserAction action(*this);
    if (!FollowTableForCurrent())
        return true;
    if (WheelDelta < 0)
        NextRow(false);
    else
        PriorRow();
    return true;
}

// Walks to the next data column that can take input: a field exists, is not read-only, and is not
// calculated unless EditCalculated is set. Going past either edge moves one row (forward may
// append through NextRow(true)) and wraps to the other end, skipping fixed columns. The walk stops
// on returning to the start column, and the 2n+2 step bound ends the loop when no column
// qualifies. ChangeColumn gets whatever c the walk ended on.
void TdkCustomDBGrid::TabWalk(bool back)
{
    int n = link_->FieldCount();
    if (n <= 0)
        return;
    int start = DataCol(Col());
    int c = start;
    int firstFree = std::max(0, TCustomGrid::FixedCols() - indicatorOffset_);
    for (int steps = 0; steps < 2 * n + 2; ++steps) {
        if (back) {
            if (--c < firstFree) {
                HideEditControl();
                PriorRow();
                c = n - 1;
            }
        } else if (++c >= n) {
            HideEditControl();
            NextRow(true);
            c = firstFree;
        }
        if (c == start)
            break;
        TField* f = GetFields(c);
        bool stop = f && !f->ReadOnly() && (EditCalculated || f->FieldKind != fkCalculated);
        if (stop)
            break;
    }
    ChangeColumn(c);
}

// Checks only when the editor has a picture and the link holds typed text. Text the picture
// rejects, with no invalid exit allowed, is selected for retyping. Then the dataset's
// invalid-value handler gets the selected field and the result is false, or, with no handler, a
// beep and an exception. Either way the column change in ChangeColumn stops.
bool TdkCustomDBGrid::ValidateEditorText()
{
    TdkInplaceEdit* ed = Editor();
    if (!ed || !ed->HasPicture() || !link_->Modified())
        return true;
    if (ed->Validate(ed->Text()) || ed->Picture()->AllowInvalidExit())
        return true;
    ed->SelectAll();
    TDataSet* ds = link_->DataSet();
    TdkInvalidValueEvent onInvalid = dkGetOnInvalidValue(ds);
    if (onInvalid) {
        onInvalid(ds, GetSelectedField());
        return false;
    }
    MessageBeep(0);
    throw Exception(QString::fromUtf8(kInvalidInput));
}

// The typed text is validated and written into the record before the column changes, so it is kept
// even if OnColExit vetoes the move. The target is clamped to 0..n-1 and raised to the first
// non-fixed data column. Example: n=5, DataColumn 7 and indicatorOffset_ 1 give data column 4 and
// grid column 5. inColExit_ stops OnColExit from running again while it runs, and is cleared on
// exceptions too. If the handler moved Col itself, this call ends there.
void TdkCustomDBGrid::ChangeColumn(int DataColumn)
{
    if (!link_->Active())
        return;
    if (!ValidateEditorText())
        return;
    link_->UpdateRecord();
    int n = link_->FieldCount();
    int target = std::clamp(DataColumn, 0, std::max(0, n - 1));
    target = std::max(target, TCustomGrid::FixedCols() - indicatorOffset_);
    int newCol = target + indicatorOffset_;
    if (newCol >= ColCount() || newCol == Col())
        return;
    if (!inColExit_ && OnColExit) {
        inColExit_ = true;
        int before = Col();
        try {
            OnColExit(this);
        } catch (...) {
            inColExit_ = false;
            throw;
        }
        inColExit_ = false;
        if (Col() != before)
            return;
    }
    HideEditor();
    // Cleared only during a click's cell change (handOver_). In that case the edit control stays
    // for MouseDown; otherwise, with dgAlwaysShowEditor, it is hidden when HasCellControl reports
    // none for the new cell.
    if (!handOver_ && options_.Contains(dgAlwaysShowEditor) && !HasCellControl(newCol, Row()))
        HideEditControl();
    MoveColRow(newCol, Row(), true, true);
    if (OnColEnter)
        OnColEnter(this);
}

// Escape works in two stages. The first press, while the editor holds typed text, drops only that
// text. A later press cancels the dataset's edit or insert, asking first if the record has
// changes; an answer other than Yes keeps editing. In browse state nothing happens.
void TdkCustomDBGrid::CancelAction()
{
    TDataSet* ds = link_->DataSet();
    if (!ds)
        return;
    if (EditorMode() && link_->Modified()) {
        // Typed text not yet written: only the cell text comes back.
        link_->SetModified(false);
        if (InplaceEditor())
            InplaceEditor()->UpdateContents();
        return;
    }
    if (ds->State() == dsEdit || ds->State() == dsInsert) {
        if (ds->Modified() &&
            MessageDlg(dkUserMessage(QStringLiteral("dkDBGridDiscardChanges")), mtConfirmation, {mbYes, mbNo}) !=
                mrYes)
            return;
        ds->Cancel();
    }
}

// Called before the editor changes text. It puts the dataset into edit through the link and marks
// the link modified, so the typed text counts as pending. An unmodifiable dataset is refused with
// a message to the user. A calculated field is editable only with EditCalculated and when not
// read-only. The result is whether the link really entered editing.
bool TdkCustomDBGrid::CanEditModify()
{
    if (readOnly_ || !link_->Active() || link_->ReadOnly())
        return false;
    TField* f = GetSelectedField();
    if (!f)
        return false;
    TDataSet* ds = link_->DataSet();
    if (!ds->CanModify()) {
        dkShowMessage(mtInformation, QStringLiteral("Die Tabelle ist schreibgeschützt; Änderungen sind nicht möglich."));
        return false;
    }
    if (f->CanModify() || (EditCalculated && f->FieldKind == fkCalculated && !f->ReadOnly())) {
        link_->Edit();
        if (link_->Editing())
            link_->SetModified(true);
        return link_->Editing();
    }
    return false;
}

// Filters single characters by type: integer types take digits and signs; ftFloat also takes
// exponent letters and both decimal separators; other types take any character. Only single
// characters are checked, never their order.
bool dkFieldIsValidChar(const TField* field, QChar c)
{
    switch (field->DataType()) {
    case ftSmallint:
    case ftInteger: return c.isDigit() || c == u'+' || c == u'-';
    case ftFloat:
        return c.isDigit() || c == u'+' || c == u'-' || c == u'e' || c == u'E' || c == u',' || c == u'.';
    default: return true;
    }
}

// With no selected field, every key is rejected.
bool TdkCustomDBGrid::CanEditAcceptKey(QChar Key) const
{
    TField* f = GetSelectedField();
    return f && dkFieldIsValidChar(f, Key);
}

// A key that acts while the current record has moved under a re-read is swallowed. Handled keys
// end with Key set to 0; keys that return early stay for others. Ctrl+Up and Ctrl+PageUp go to the
// first buffered row, and Ctrl+Down and Ctrl+PageDown to the last one, not to the dataset's ends.
// Example: ActiveRecord 4 of RecordCount 10 makes Ctrl+Down move by 5.
void TdkCustomDBGrid::KeyDown(Word& Key, TShiftState Shift)
{
    TUserAction action(*this);
    if (KeyActs(Key) && !FollowTableForCurrent()) {
        Key = 0;
        return;
    }
    TWinControl::KeyDown(Key, Shift);
    if (Key == 0 || !link_->Active())
        return;
    TDataSet* ds = link_->DataSet();
    bool ctrl = Shift.Contains(ssCtrl);
    bool rowSelect = options_.Contains(dgRowSelect);
    bool singleField = link_->FieldCount() <= 1;
    int dc = DataCol(Col());
    int lastCol = std::max(0, link_->FieldCount() - 1);
    switch (Key) {
    case VK_UP:
        if (ctrl)
            MoveByRows(-link_->ActiveRecord());
        else
            PriorRow();
        break;
    case VK_DOWN:
        if (ctrl)
            MoveByRows(link_->RecordCount() - 1 - link_->ActiveRecord());
        else
            NextRow(true);
        break;
    case VK_PRIOR:
        if (ctrl)
            MoveByRows(-link_->ActiveRecord());
        else
            MoveByRows(-std::max(1, VisibleRowCount()));
        break;
    case VK_NEXT:
        if (ctrl)
            MoveByRows(link_->RecordCount() - 1 - link_->ActiveRecord());
        else
            MoveByRows(std::max(1, VisibleRowCount()));
        break;
    case VK_HOME:
        if (ctrl || singleField || rowSelect)
            ds->First();
        else
            ChangeColumn(0);
        break;
    case VK_END:
        if (ctrl || singleField || rowSelect)
            ds->Last();
        else
            ChangeColumn(lastCol);
        break;
    case VK_LEFT:
        if (rowSelect)
            PriorRow();
        else
            ChangeColumn(ctrl ? 0 : dc - 1);
        break;
    case VK_RIGHT:
        if (rowSelect)
            NextRow(false);
        else
            ChangeColumn(ctrl ? lastCol : dc + 1);
        break;
    case VK_TAB:
        // Alt+Tab, and Tab without dgTabs, stay unhandled, so the focus can move on.
        if (Shift.Contains(ssAlt) || !options_.Contains(dgTabs))
            return;
        TabWalk(Shift.Contains(ssShift));
        break;
    case VK_RETURN:
        if (!KeyOptions.Contains(dgEnterToTab))
            return;
        TabWalk(Shift.Contains(ssShift));
        break;
    case VK_ESCAPE:
        CancelAction();
        // With dgAlwaysShowEditor the editor stays open, and its text is checked again when
        // OnCheckValue is set.
        if (!options_.Contains(dgAlwaysShowEditor))
            HideEditor();
        else if (OnCheckValue && Editor())
            Editor()->Validate(Editor()->Text());
        break;
    case VK_INSERT:
        if (ctrl || Shift.Contains(ssShift))
            return;
        if (!readOnly_ && options_.Contains(dgEditing) && KeyOptions.Contains(dgAllowInsert))
            DoInsert(false);
        break;
    case VK_F2:
        if (!CanEditShow())
            return;
        if (EditorMode())
            HideEditor();
        else
            ShowEditor();
        break;
    case VK_DELETE:
        // Only Ctrl+Delete deletes. The conditions short-circuit, so the confirmation dialog
        // appears only when deleting is otherwise allowed and the dataset holds a record.
        if (!ctrl)
            return;
        if (KeyOptions.Contains(dgAllowDelete) && !readOnly_ && ds->CanModify() && options_.Contains(dgEditing) &&
            !ds->IsEmpty() &&
            (!options_.Contains(dgConfirmDelete) ||
             MessageDlg(QStringLiteral("Datensatz löschen?"), mtConfirmation, {mbOK, mbCancel}) == mrOk)) {
            ds->Delete();
            HideEditor();
        }
        break;
    default: return;
    }
    Key = 0;
}

// Enter with dgEnterToTab becomes a Tab character for later handlers. Otherwise Enter writes the
// typed text and opens or closes the editor, unless dgAlwaysShowEditor is set. A printable
// character or Backspace on a closed cell opens the editor and re-sends the character as a key
// event, so the first keystroke reaches the edit.
void TdkCustomDBGrid::KeyPress(QChar& Key)
{
    TUserAction action(*this);
    // (A character the cell editor passes on belongs to the edit it shows.)
    if (!Key.isNull() && !EditorMode() && !FollowTableForCurrent()) {
        Key = QChar();
        return;
    }
    TWinControl::KeyPress(Key);
    if (Key.isNull() || !link_->Active())
        return;
    if (Key == u'\r') {
        if (KeyOptions.Contains(dgEnterToTab)) {
            Key = u'\t';
            return;
        }
        if (!options_.Contains(dgAlwaysShowEditor)) {
            link_->UpdateRecord();
            if (EditorMode())
                HideEditor();
            else if (CanEditShow())
                ShowEditor();
        }
        Key = QChar();
        return;
    }
    // Typing on a cell starts the editor with the typed character.
    bool typing = Key == u'\b' || Key.unicode() >= 32;
    if (typing && !EditorMode() && options_.Contains(dgEditing)) {
        TDataSet* ds = link_->DataSet();
        if (!readOnly_ && ds && !ds->CanModify()) {
            dkShowMessage(mtInformation,
                          QStringLiteral("Die Tabelle ist schreibgeschützt; Änderungen sind nicht möglich."));
            Key = QChar();
            return;
        }
        if (CanEditShow()) {
            ShowEditor();
            if (InplaceEditor() && EditorMode()) {
                QString text(Key);
                QKeyEvent press(QEvent::KeyPress, Key == u'\b' ? Qt::Key_Backspace : 0, Qt::NoModifier, text);
                QCoreApplication::sendEvent(InplaceEditor()->Handle(), &press);
            }
            Key = QChar();
        }
    }
}

// The second press of a double click is ignored. With an inactive link the base grid handles
// everything. A title click writes the pending text, and with titleButtons_ a press on a data
// column draws that title cell pressed until MouseUp. A click on the current cell opens the
// editor. A click on another cell changes the column first, so a failed validation stops before
// the row moves, and then moves the dataset by the row difference (Row 3 to row 6 gives
// MoveBy(3)). The call skips TCustomGrid::MouseDown for data clicks, so the dataset alone moves
// the grid.
void TdkCustomDBGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Shift.Contains(ssDouble) && Button == mbLeft)
        return;  // the double click only fires OnDblClick
    if (!link_->Active()) {
        TCustomGrid::MouseDown(Button, Shift, X, Y);
        return;
    }
    if (!AcquireFocus())
        return;
    TUserAction action(*this);
    if (!FollowTableForClick(X, Y))
        return;
    TGridCoord cell = MouseCoord(X, Y);
    if (cell.Y >= 0 && cell.Y < titleOffset_) {
        link_->UpdateRecord();
        if (titleButtons_ && Button == mbLeft && cell.X >= indicatorOffset_) {
            pressedCol_ = cell.X;
            pressedRow_ = cell.Y;
            InvalidateCell(cell.X, cell.Y);
        }
        TCustomGrid::MouseDown(Button, Shift, X, Y);
        return;
    }
    dataPressed_ = Button == mbLeft && cell.Y >= titleOffset_;
    if (Button == mbLeft && cell.X >= 0 && cell.Y >= titleOffset_) {
        if (cell.X == Col() && cell.Y == Row()) {
            if (CanEditShow() && !EditorMode())
                ShowEditor();
        } else {
            handOver_ = true;
            try {
                if (cell.X >= indicatorOffset_)
                    ChangeColumn(DataCol(cell.X));
                MoveByRows(cell.Y - Row());
            } catch (...) {
                handOver_ = false;
                throw;
            }
            handOver_ = false;
        }
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

// While the left button is held after a data press, dragging above the data area gives direction
// -1, and dragging past the bottom of the last buffered row gives +1; a zero-height rect gives no
// downward scroll. The timer is made once and reused, and it starts or stops only when the
// direction changes. During an auto-scroll the grid's own MouseMove is skipped.
void TdkCustomDBGrid::MouseMove(TShiftState Shift, int X, int Y)
{
    int direction = 0;
    if (dataPressed_ && Shift.Contains(ssLeft) && link_->Active()) {
        int top = titleOffset_ > 0 ? RowHeights(0) + GridLineWidth() : 0;
        TRect last = CellRect(indicatorOffset_, titleOffset_ + std::max(0, link_->RecordCount() - 1));
        if (Y < top)
            direction = -1;
        else if (last.Height() > 0 && Y >= last.Bottom + GridLineWidth())
            direction = 1;
    }
    if (direction != timedScroll_) {
        timedScroll_ = direction;
        if (direction == 0) {
            if (scrollTimer_)
                scrollTimer_->stop();
        } else {
            if (!scrollTimer_) {
                scrollTimer_ = std::make_unique<QTimer>();
                scrollTimer_->setInterval(60);
                QObject::connect(scrollTimer_.get(), &QTimer::timeout, [this] { Dispatch([this] { TimedScroll(); }); });
            }
            scrollTimer_->start();
        }
    }
    if (direction == 0)
        TCustomGrid::MouseMove(Shift, X, Y);
    else
        TCustomControl::MouseMove(Shift, X, Y);
}

// Each tick moves just past the buffered rows. Example: ActiveRecord 2 and RecordCount 10 give
// MoveBy(-3) upward and MoveBy(8) downward.
void TdkCustomDBGrid::TimedScroll()
{
    if (!link_->Active() || timedScroll_ == 0)
        return;
    if (timedScroll_ < 0)
        MoveByRows(-1 - link_->ActiveRecord());
    else
        MoveByRows(link_->RecordCount() - link_->ActiveRecord());
}

// Releasing the left button ends the auto-scroll. A title click counts only when the button is
// released over the same title cell it was pressed on, and a column with no field fires nothing.
void TdkCustomDBGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        dataPressed_ = false;
        timedScroll_ = 0;
        if (scrollTimer_)
            scrollTimer_->stop();
    }
    TCustomGrid::MouseUp(Button, Shift, X, Y);
    if (pressedCol_ < 0)
        return;
    int col = pressedCol_, row = pressedRow_;
    pressedCol_ = pressedRow_ = -1;
    InvalidateCell(col, row);
    TGridCoord cell = MouseCoord(X, Y);
    if (cell.X == col && cell.Y == row)
        if (TField* f = ColumnField(col))
            DoTitleButtonClick(f->FieldName);
}

// When leaving for a control outside the grid, an untouched insert is cancelled if dgCancelOnExit
// is set. Otherwise the pending data is written; if that fails, the focus returns to the grid and
// the exception goes on, keeping the user at the invalid value.
void TdkCustomDBGrid::DoExit()
{
    // Focus that moves to the grid's own editor stays in the grid.
    QWidget* now = QApplication::focusWidget();
    if (now && Handle()->isAncestorOf(now)) {
        TCustomGrid::DoExit();
        return;
    }
    if (link_->Active()) {
        TDataSet* ds = link_->DataSet();
        if (options_.Contains(dgCancelOnExit) && ds->State() == dsInsert && !ds->Modified() && !link_->Modified()) {
            ds->Cancel();
        } else {
            try {
                UpdateData();
            } catch (...) {
                SetFocus();
                throw;
            }
        }
    }
    TCustomGrid::DoExit();
}
