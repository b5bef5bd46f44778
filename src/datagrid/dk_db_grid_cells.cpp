// TdkDBGrid: cell controls from the dataset's ControlType list (check
// boxes, bitmaps, edit controls floated over the current cell), memo cells
// with the memo dialog, multi-selection of records, the Selected column
// list applied to the fields, and user-fixed columns.

#include "datagrid/dk_db_grid.h"

#include "datagrid/dk_field_info.h"
#include "datagrid/dk_inplace_edit.h"
#include "datagrid/dk_memo_dialog.h"
#include "datagrid/dk_messages.h"
#include "datagrid/dk_rich_text.h"
#include "platform/ui/forms.h"
#include "platform/ui/std_ctrls.h"

#include <QApplication>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QKeyEvent>

#include <algorithm>

namespace {

// Draws and drives the special cells of a data-aware grid from the per-field control types that
// dkGetControlType reports for the dataset. Check boxes and bitmaps are painted directly in
// DrawCell, and memo and blob fields show a text summary or open TdkMemoDialog. Named edit
// controls on the form are reparented into the grid by PrepareEditControls and floated over the
// current cell by ShowEditControl. Key, mouse and double-click handlers route input to these cells
// before falling back to the base grid. Multi-selection keeps record bookmarks in selection_ plus
// a per-buffered-row cache, rowCache_, that HighlightCell reads. ApplySelected pushes the
// selected_ column list onto the dataset fields, and InternalLayout saves it back and applies
// fixedCols_.
const QString kCheckBox = QStringLiteral("CheckBox");
const QString kBitmap = QStringLiteral("Bitmap");
const QString kRichEdit = QStringLiteral("RichEdit");

// Sends a key stroke to a control as the user would type it.
void SendKeyTo(TWinControl* control, int qtKey, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Press and release are delivered synchronously with sendEvent, so the control's handlers have
    // run by the time this returns.
    QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
    QCoreApplication::sendEvent(control->Handle(), &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
    QCoreApplication::sendEvent(control->Handle(), &release);
}

}  // namespace

TdkDBGrid::TdkDBGrid(TComponent* AOwner) : TdkCustomDBGrid(AOwner) {}

TdkDBGrid::~TdkDBGrid() { BeginDestroy(); }

void TdkDBGrid::SetSelected(const TStringList& list)
{
    // The list is copied. ApplySelected then applies it only when the dataset is active and has no
    // calculated fields, and LayoutChanged rebuilds the columns either way.
    selected_.Assign(list);
    ApplySelected();
    LayoutChanged();
}

void TdkDBGrid::SetMemoAttributes(TdkMemoAttributes v)
{
    memoAttributes_ = v;
    ApplySelected();
    // A repaint is needed because CellText reads mGridShow from these attributes to decide between
    // the memo text and the placeholder.
    Invalidate();
}

void TdkDBGrid::SetTitleColor(TColor c)
{
    titleColor_ = c;
    LayoutChanged();
    Invalidate();
}

void TdkDBGrid::SetFixedCols(int v)
{
    // A negative count is rejected with a warning and the old value is kept. Zero is accepted and
    // leaves only the indicator column fixed.
    if (v < 0) {
        dkShowWarning(QStringLiteral("Invalid value for FixedCols"));
        return;
    }
    fixedCols_ = v;
    LayoutChanged();
}

void TdkDBGrid::Loaded()
{
    TdkCustomDBGrid::Loaded();
    // The selected column list is applied only after the base class has finished loading, when the
    // data link may already be active.
    ApplySelected();
}

void TdkDBGrid::LinkActive(bool Value)
{
    // While this flag is set, InternalLayout does not save the columns into selected_, so a layout
    // triggered by activation cannot overwrite the stored list. The flag is cleared again before
    // an exception is rethrown, so it cannot stay set.
    inLinkActive_ = true;
    try {
        TdkCustomDBGrid::LinkActive(Value);
    } catch (...) {
        inLinkActive_ = false;
        throw;
    }
    inLinkActive_ = false;
    if (Value) {
        // On activation the shift anchor is dropped. Clearing controlsPrepared_ makes the
        // ApplySelected call below run PrepareEditControls again for the newly opened dataset.
        shiftAnchorSet_ = false;
        controlsPrepared_ = false;
        ApplySelected();
    }
}

void TdkDBGrid::ApplySelected()
{
    TDataSet* ds = link_->DataSet();
    // The applyingSelected_ flag stops re-entry. It also tells InternalLayout not to save the
    // columns while they are being applied.
    if (applyingSelected_ || !ds || !ds->Active())
        return;
    if (!dkIsDkDataSet(ds)) {
        // A dataset that fails dkIsDkDataSet gets a message and is detached from the grid, so none
        // of the dk control-type lookups run on it.
        dkShowMessage(mtInformation, QStringLiteral("dkGrid must use an RiriDuzaz compatible TDataSet."));
        SetDataSource(nullptr);
        return;
    }
    applyingSelected_ = true;
    // The guard clears applyingSelected_ on every exit from here on, including exceptions.
    struct Done {
        TdkDBGrid* g;
        ~Done() { g->applyingSelected_ = false; }
    } done{this};
    TControlsDisabler disabled(ds);
    PrepareEditControls();
    bool hasCalc = false;
    for (int i = 0; i < ds->FieldCount(); ++i)
        hasCalc = hasCalc || ds->Fields(i)->FieldKind == fkCalculated;
    // An empty list leaves the fields as they are. Any calculated field also skips the whole step.
    if (selected_.Count() > 0 && !hasCalc) {
        if (useTFields_)
            dkApplyColumnsToFields(ds, &selected_);
        else
            LayoutChanged();
    }
}

void TdkDBGrid::InternalLayout()
{
    TDataSet* ds = link_->DataSet();
    // The current column arrangement is saved into selected_ only when it comes from the user or
    // the code, not while the link activates or the list is being applied.
    if (useTFields_ && !inLinkActive_ && ds && ds->Active() && !applyingSelected_)
        dkSaveColumnsToList(ds, selected_);
    // For example, indicatorOffset_ 1 and fixedCols_ 2 give 3 fixed grid columns. The count is set
    // only while the dataset is active and only if at least one column would stay scrollable.
    int wanted = indicatorOffset_ + fixedCols_;
    if (TCustomGrid::FixedCols() != wanted && ds && ds->Active() && wanted < ColCount())
        TCustomGrid::SetFixedCols(wanted);
    TdkCustomDBGrid::InternalLayout();
}

// Columns left of the user-fixed boundary are painted in the title colour, so they look like title
// cells.
TColor TdkDBGrid::GetColumnColor(int ACol) { return DataCol(ACol) < fixedCols_ ? titleColor_ : Color(); }

bool TdkDBGrid::HasCellControl(int ACol, int ARow)
{
    // Indicator and title cells never carry a control.
    if (ACol < indicatorOffset_ || ARow < titleOffset_)
        return false;
    TDataSet* ds = link_->DataSet();
    TField* f = ColumnField(ACol);
    if (!f || !dkIsDkDataSet(ds))
        return false;
    QString type, params;
    dkGetControlType(ds, f->FieldName, type, params);
    // Bitmaps and check boxes always count. An edit-control type counts only when EditControlFor
    // finds a control already reparented into this grid.
    return type == kBitmap || type == kCheckBox || (dkIsEditControlType(type) && EditControlFor(f));
}

QString TdkDBGrid::CellText(TField* field)
{
    TDataSet* ds = link_->DataSet();
    if (field->DataType() == ftMemo || field->DataType() == ftBlob) {
        // An empty dataset that is not inserting shows an empty memo cell rather than reading a
        // field with no record.
        if (ds->Bof() && ds->Eof() && ds->State() != dsInsert)
            return QString();
        QString type, params;
        dkGetControlType(ds, field->FieldName, type, params);
        if (type == kRichEdit) {
            QString text = dkRichTextToPlain(static_cast<TBlobField*>(field)->AsBytes());
            // Without word wrap only the first line is shown. For example, "a\nb" shows as "a".
            return options_.Contains(dgWordWrap) ? text : text.section(u'\n', 0, 0);
        }
        // Blob fields always show the placeholder, and so do memos unless mGridShow is set.
        if (!memoAttributes_.Contains(mGridShow) || field->DataType() == ftBlob)
            return QStringLiteral("(Memo)");
        // Binary bytes in a memo never reach the grid as text.
        QByteArray bytes = static_cast<TBlobField*>(field)->AsBytes();
        if (bytes.contains('\0'))
            return QStringLiteral("(Memo)");
        QString text = field->AsString();
        if (!options_.Contains(dgWordWrap)) {
            // The cut is at the first CR or LF, so "ab\r\ncd" shows as "ab".
            int cut = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
            if (cut >= 0)
                text.truncate(cut);
        }
        return text;
    }
    // An edit control that implements TdkCellDisplay chooses the cell text itself.
    if (auto* display = dynamic_cast<TdkCellDisplay*>(EditControlFor(field)))
        return display->GridDisplayText(field);
    return field->DisplayText();
}

bool TdkDBGrid::IsSelectedColumn(TField* field) const
{
    // A calculated field named "selected" (any letter case) is drawn as a check box that mirrors
    // the record's multi-selection, not the field value.
    return field && field->FieldKind == fkCalculated &&
           field->FieldName.compare(QLatin1String("selected"), Qt::CaseInsensitive) == 0;
}

void TdkDBGrid::DrawCell(int ACol, int ARow, TRect ARect, TGridDrawState AState)
{
    // Only data cells whose row lies within the buffered record count get the custom drawing.
    if (ACol >= indicatorOffset_ && ARow >= titleOffset_ && link_->Active() &&
        DataRow(ARow) < link_->RecordCount()) {
        TField* f = ColumnField(ACol);
        QString type, params;
        if (f)
            dkGetControlType(link_->DataSet(), f->FieldName, type, params);
        if (type == kCheckBox || type == kBitmap) {
            focusDrawn_ = false;
            Canvas()->Font.Assign(Font());
            // The active record is switched to the painted row so that field values and the
            // bookmark in IsRecordSelected refer to that row. Restore switches it back on any
            // exit.
            int old = link_->ActiveRecord();
            link_->SetActiveRecord(DataRow(ARow));
            struct Restore {
                TdkGridDataLink* l;
                int r;
                ~Restore() { l->SetActiveRecord(r); }
            } restore{link_.get(), old};
            bool hl = PaintCellBackground(ACol, ARow, ARect, AState);
            if (type == kCheckBox) {
                bool ticked;
                if (IsSelectedColumn(f))
                    ticked = IsRecordSelected();
                else
                    ticked = f->DisplayText().compare(params.section(u';', 0, 0), Qt::CaseInsensitive) == 0;
                DrawCheckBox(ARect, ACol, ticked, ARow);
            } else {
                DrawBitmapCell(f, ARect, params, hl);
            }
            DrawCellLines(ARect, AState.Contains(gdSelected), false);
            if (AState.Contains(gdFixed)) {  // a user-fixed column keeps the raised edge
                TRect e = ARect;
                Frame3D(Canvas(), e, clBtnHighlight, clBtnShadow, 1);
            }
            // Returning here skips the base drawing for these cells entirely.
            return;
        }
    }
    TdkCustomDBGrid::DrawCell(ACol, ARow, ARect, AState);
}

void TdkDBGrid::DrawBitmapCell(TField* field, const TRect& rect, const QString& params, bool highlight)
{
    // In insert state, no picture is drawn for the row that is current in the grid.
    if (link_->DataSet()->State() == dsInsert && DataRow(Row()) == link_->ActiveRecord())
        return;
    auto* blob = dynamic_cast<TBlobField*>(field);
    if (!blob)
        return;
    QByteArray bytes = blob->AsBytes();
    if (bytes.size() >= 8) {
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
        if (b[0] == 1 && b[1] == 0 && b[2] == 0 && b[3] == 1)
            bytes.remove(0, 8);
    }
    QImage img;
    // Empty or undecodable data draws nothing, and the background painted earlier stays.
    if (bytes.isEmpty() || !img.loadFromData(bytes))
        return;
    // The second param selects the fit. With any other value, the picture keeps its natural size,
    // one pixel in from the corner, and the clip below cuts off the overflow.
    QString fit = params.section(u';', 1, 1).trimmed();
    int w = img.width(), h = img.height();
    QRect target(rect.Left + 1, rect.Top + 1, w, h);
    if (fit == QLatin1String("Stretch To Fit")) {
        target = QRect(rect.Left, rect.Top, rect.Width(), rect.Height());
    } else if (fit == QLatin1String("Fit Height")) {
        // For example, a 40x20 picture in a 20x15 cell: th=15 and tw=40*15/20=30 > 20, so
        // th=15*20/30=10 and tw=20. The max(1, …) avoids division by zero.
        int th = rect.Height(), tw = w * th / std::max(1, h);
        if (tw > rect.Width()) {
            th = th * rect.Width() / std::max(1, tw);
            tw = rect.Width();
        }
        target = QRect(rect.Left, rect.Top, tw, th);
    } else if (fit == QLatin1String("Fit Width")) {
        int tw = rect.Width(), th = h * tw / std::max(1, w);
        if (th > rect.Height()) {
            tw = tw * rect.Height() / std::max(1, th);
            th = rect.Height();
        }
        target = QRect(rect.Left, rect.Top, tw, th);
    }
    // A target under 3 pixels in either direction is not drawn.
    if (target.width() < 3 || target.height() < 3)
        return;
    // The copy mode names the raster operation the picture is drawn with.
    static const std::pair<const char*, QPainter::CompositionMode> modes[] = {
        {"Source Copy", QPainter::CompositionMode_SourceOver},
        {"Source Paint", QPainter::RasterOp_SourceOrDestination},
        {"Source And", QPainter::RasterOp_SourceAndDestination},
        {"Source Invert", QPainter::RasterOp_SourceXorDestination},
        {"Source Erase", QPainter::RasterOp_SourceAndNotDestination},
        {"Not Source Copy", QPainter::RasterOp_NotSource},
        {"Not Source Erase", QPainter::RasterOp_NotSourceAndNotDestination},
        {"Merge Paint", QPainter::RasterOp_NotSourceOrDestination},
    };
    // A first param that matches no name (compared ignoring case) leaves normal source-over
    // drawing.
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    const QString copy = params.section(u';', 0, 0).trimmed();
    for (const auto& [name, m] : modes)
        if (copy.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            mode = m;
    if (QPainter* p = Canvas()->Painter()) {
        p->save();
        p->setClipRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()));
        p->setCompositionMode(mode);
        p->drawImage(target, img);
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The picture covers the highlighted background, so a highlighted cell gets a frame in the
        // highlight colour instead.
        if (highlight) {
            p->setPen(ColorToQColor(clHighlight));
            p->setBrush(Qt::NoBrush);
            p->drawRect(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1);
        }
        p->restore();
    }
}

// ---- multi-selection -----------------------------------------------------
bool TdkDBGrid::IsRecordSelected()
{
    TDataSet* ds = link_->DataSet();
    // A record being edited or inserted never counts as selected, and neither does a zero
    // bookmark.
    if (!ds || ds->State() == dsEdit || ds->State() == dsInsert)
        return false;
    TBookmark bm = ds->GetBookmark();
    return bm != 0 && std::find(selection_.begin(), selection_.end(), bm) != selection_.end();
}

bool TdkDBGrid::IsSelected() { return IsRecordSelected(); }

void TdkDBGrid::SelectRecord()
{
    TDataSet* ds = link_->DataSet();
    if (!ds || !ds->Active())
        return;
    // This check keeps selection_ free of duplicates.
    if (IsRecordSelected())
        return;
    bool accept = true;
    // The handler can veto the selection by clearing accept.
    if (OnMultiSelectRecord)
        OnMultiSelectRecord(this, true, accept);
    TBookmark bm = ds->GetBookmark();
    if (accept && bm != 0) {
        selection_.push_back(bm);
        InvalidateRow(Row());
    }
}

void TdkDBGrid::UnselectRecord()
{
    TDataSet* ds = link_->DataSet();
    if (!ds || !IsRecordSelected())
        return;
    bool accept = true;
    if (OnMultiSelectRecord)
        OnMultiSelectRecord(this, false, accept);
    if (accept) {
        // Every stored entry equal to the current bookmark is removed. The row cache is left as it
        // is.
        std::erase(selection_, ds->GetBookmark());
        InvalidateRow(Row());
    }
}

void TdkDBGrid::UnselectAll()
{
    selection_.clear();
    // The cache keeps its size but turns all false, so HighlightCell shows no selected rows at
    // once.
    std::fill(rowCache_.begin(), rowCache_.end(), false);
    Invalidate();
}

void TdkDBGrid::UpdateSelectionCache()
{
    // The cache holds one entry per buffered record. It is filled by stepping the active record
    // over each row, then restoring it.
    int rows = link_->Active() ? link_->RecordCount() : 0;
    rowCache_.assign(size_t(std::max(0, rows)), false);
    if (selection_.empty() || rows == 0)
        return;
    int old = link_->ActiveRecord();
    for (int r = 0; r < rows; ++r) {
        link_->SetActiveRecord(r);
        rowCache_[size_t(r)] = IsRecordSelected();
    }
    link_->SetActiveRecord(old);
}

bool TdkDBGrid::HighlightCell(int DataCol, int DataRow, const QString& Value, TGridDrawState State)
{
    if (options_.Contains(dgMultiSelect))
        return DataRow >= 0 && DataRow < int(rowCache_.size()) && rowCache_[size_t(DataRow)];
    return TdkCustomDBGrid::HighlightCell(DataCol, DataRow, Value, State);
}

void TdkDBGrid::SelectRange(TBookmark from, TBookmark to)
{
    TDataSet* ds = link_->DataSet();
    TControlsDisabler disabled(ds);
    ds->GotoBookmark(from);
    // The direction comes from the bookmark order. The walk stops at `to`, at the end of the data
    // (MoveBy returns 0), or after 10,000,000 steps. Each record goes through SelectRecord, so the
    // handler can veto records one by one.
    bool forward = ds->CompareBookmarks(from, to) <= 0;
    for (int guard = 0; guard < 10000000; ++guard) {
        SelectRecord();
        if (ds->GetBookmark() == to)
            break;
        int moved = ds->MoveBy(forward ? 1 : -1);
        if (moved == 0)
            break;
    }
    // The dataset always ends on `to`, even if the walk stopped early.
    ds->GotoBookmark(to);
}

// ---- check boxes, memo cells, edit controls -----------------------------
void TdkDBGrid::ToggleCheckBox(int ACol)
{
    TField* f = ColumnField(ACol);
    TDataSet* ds = link_->DataSet();
    if (!f || !ds)
        return;
    // In the selected column the click toggles multi-selection membership and never writes the
    // field.
    if (IsSelectedColumn(f)) {
        if (IsRecordSelected())
            UnselectRecord();
        else
            SelectRecord();
        InvalidateCell(ACol, Row());
        return;
    }
    // Whole-row selection shows the grid for browsing: its cells are not edited.
    if (!IsEditable() || options_.Contains(dgRowSelect) || f->ReadOnly())
        return;
    QString type, params;
    dkGetControlType(ds, f->FieldName, type, params);
    // With params "Y;N", "Y" becomes "N" and any other text becomes "Y".
    QString ticked = params.section(u';', 0, 0), unticked = params.section(u';', 1, 1);
    // If the link cannot enter edit state, nothing changes.
    if (!link_->Edit())
        return;
    f->SetText(f->DisplayText() == ticked ? unticked : ticked);
    InvalidateCell(ACol, Row());
}

void TdkDBGrid::ShowMemoDialog()
{
    TField* f = GetSelectedField();
    // Only blob fields open the dialog, and mDisableDialog turns it off.
    if (!f || !f->IsBlob() || memoAttributes_.Contains(mDisableDialog))
        return;
    TdkMemoDialog dlg(nullptr);
    dlg.SetDataSource(TdkCustomDBGrid::DataSource());
    dlg.SetDataField(f->FieldName);
    dlg.SetFont(Font());
    dlg.MemoAttributes = memoAttributes_;
    // Any '~' in the display label becomes a space in the caption.
    dlg.Caption = f->DisplayLabel().replace(u'~', u' ');
    dlg.DlgLeft = -1;
    // A read-only grid or field forces the dialog into view-only mode.
    if (!IsEditable() || f->ReadOnly())
        dlg.MemoAttributes.Include(mViewOnly);
    if (OnMemoOpen)
        OnMemoOpen(this, &dlg);
    bool ok = dlg.Execute();
    // The close handler gets true when the dialog was not confirmed.
    if (OnMemoClose)
        OnMemoClose(this, !ok);
    InvalidateCell(Col(), Row());
}

TWinControl* TdkDBGrid::FindEditControl(const QString& name)
{
    // Everything after the first dot is kept, so "F.E" looks up "E" and "a.b.c" looks up "b.c".
    QString own = name.contains(u'.') ? name.section(u'.', 1) : name;
    TComponent* form = nullptr;
    if (EditControlOptions.Contains(ecoSearchOwnerForm)) {
        form = dkGetOwnerForm(this);
    } else {
        form = ParentForm();
    }
    // If the chosen form is missing, the grid's owner is searched instead.
    if (!form)
        form = Owner();
    if (!form)
        return nullptr;
    auto* found = dynamic_cast<TWinControl*>(form->FindComponent(own));
    return found;
}

TWinControl* TdkDBGrid::EditControlFor(TField* field)
{
    if (!field)
        return nullptr;
    TDataSet* ds = link_->DataSet();
    QString type, params;
    dkGetControlType(ds, field->FieldName, type, params);
    if (!dkIsEditControlType(type) && type != kRichEdit)
        return nullptr;
    TWinControl* c = FindEditControl(params.section(u';', 0, 0).trimmed());
    // A control found on the form counts only once PrepareEditControls has reparented it into this
    // grid.
    return c && c->Parent() == this ? c : nullptr;
}

void TdkDBGrid::PrepareEditControls()
{
    TDataSet* ds = link_->DataSet();
    TStringList* list = dkGetControlTypeList(ds);
    // Preparation runs once per activation. Without a list or without fields, the flag stays false
    // so that a later call retries.
    if (!list || controlsPrepared_ || ds->FieldCount() == 0)
        return;
    controlsPrepared_ = true;
    for (int i = 0; i < list->Count(); ++i) {
        // Each entry reads "field;type;control". Entries of other types are skipped.
        QString entry = (*list)[i];
        QString field = entry.section(u';', 0, 0);
        QString type = entry.section(u';', 1, 1);
        if (!dkIsEditControlType(type) && type != kRichEdit)
            continue;
        TWinControl* c = FindEditControl(entry.section(u';', 2, 2).trimmed());
        // The grid itself is never taken as its own edit control.
        if (!c || c == this)
            continue;
        // The control starts hidden inside the grid, bound to the grid's data source and field and
        // using its font. A TEdit loses its border so it fits the cell.
        c->SetVisible(false);
        c->SetParent(this);
        dkSetControlDataSource(c, TdkCustomDBGrid::DataSource());
        dkSetControlDataField(c, field);
        c->SetFont(Font());
        if (auto* e = dynamic_cast<TEdit*>(c))
            e->SetBorderStyle(bsNone);
    }
}

void TdkDBGrid::ShowEditControl(bool focus)
{
    TField* f = GetSelectedField();
    TWinControl* c = EditControlFor(f);
    // Switching to another control hides the previous one first.
    if (c != editControl_)
        HideEditControl();
    editControl_ = c;
    if (!c)
        return;
    // The control is rebound on every show, so it edits the currently selected field.
    dkSetControlDataSource(c, TdkCustomDBGrid::DataSource());
    dkSetControlDataField(c, f->FieldName);
    TRect r = CellRect(Col(), Row());
    // A zero-width cell returns without showing the control.
    if (r.Width() <= 0)
        return;
    if (c->BoundsRect() != r)
        c->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    c->SetColor(Color());
    c->SetVisible(true);
    c->BringToFront();
    // Focus moves to the control when asked, or with dgAlwaysShowEditor when the grid or the
    // control already has focus.
    if (focus || ((Focused() || c->Focused()) && options_.Contains(dgAlwaysShowEditor)))
        c->SetFocus();
}

void TdkDBGrid::HideEditControl()
{
    // Nothing is done while the grid is being destroyed.
    if (!editControl_ || Destroying())
        return;
    TWinControl* c = editControl_;
    if (c->Visible() && c->Parent() == this) {
        // Focus goes back to the grid before the control hides, so the keyboard focus stays in the
        // grid.
        if (c->Focused())
            SetFocus();
        c->SetVisible(false);
    }
}

void TdkDBGrid::UpdateData()
{
    // The visible control runs its exit handling before the base class updates the data.
    if (editControl_ && editControl_->Visible())
        editControl_->DoExit();
    TdkCustomDBGrid::UpdateData();
}

void TdkDBGrid::DoExit()
{
    QWidget* now = QApplication::focusWidget();
    // Focus moving into a child of the grid, such as the floated control, keeps everything shown.
    // Only leaving the grid entirely hides the control and editor.
    if (!(now && Handle()->isAncestorOf(now))) {
        HideEditControl();
        if (!options_.Contains(dgAlwaysShowEditor))
            HideEditor();
    }
    TdkCustomDBGrid::DoExit();
}

void TdkDBGrid::Paint()
{
    // An edit control whose field is no longer shown goes.
    if (editControl_ && editControl_->Visible()) {
        TField* f = GetSelectedField();
        // The check runs on every paint, so a stale control disappears once the selected field no
        // longer maps to it.
        if (!f || EditControlFor(f) != editControl_)
            HideEditControl();
    }
    TdkCustomDBGrid::Paint();
}

void TdkDBGrid::KeyDown(Word& Key, TShiftState Shift)
{
    TUserAction action(*this);
    if (KeyActs(Key) && !FollowTableForCurrent()) {
        Key = 0;
        return;
    }
    if (link_->Active() && Key != 0) {
        TField* f = GetSelectedField();
        QString type, params;
        if (f)
            dkGetControlType(link_->DataSet(), f->FieldName, type, params);
        // F2 on a memo or blob cell (not a bitmap) opens the dialog unless a key handler clears
        // the key. The base grid's F2 handling is skipped.
        if (Key == VK_F2 && f && f->IsBlob() && type != kBitmap) {
            TWinControl::KeyDown(Key, Shift);
            if (Key != 0)
                ShowMemoDialog();
            Key = 0;
            return;
        }
        if (TWinControl* c = EditControlFor(f)) {
            // Alt+Down or F2 shows and focuses the control. Alt+Down is also passed on to the
            // control itself.
            if ((Key == VK_DOWN && Shift.Contains(ssAlt)) || Key == VK_F2) {
                TWinControl::KeyDown(Key, Shift);
                if (Key == 0)
                    return;
                ShowEditControl(true);
                if (Key == VK_DOWN)
                    SendKeyTo(c, Qt::Key_Down, QString(), Qt::AltModifier);
                Key = 0;
                return;
            }
        }
    }
    TdkCustomDBGrid::KeyDown(Key, Shift);
}

void TdkDBGrid::KeyPress(QChar& Key)
{
    TUserAction action(*this);
    // (A character the cell editor passes on belongs to the edit it shows.)
    if (!Key.isNull() && !EditorMode() && !FollowTableForCurrent()) {
        Key = QChar();
        return;
    }
    if (link_->Active() && !Key.isNull() && !EditorMode()) {
        TField* f = GetSelectedField();
        QString type, params;
        if (f)
            dkGetControlType(link_->DataSet(), f->FieldName, type, params);
        // Space toggles a check box unless a key-press handler clears it.
        if (Key == u' ' && type == kCheckBox) {
            TWinControl::KeyPress(Key);
            if (!Key.isNull())
                ToggleCheckBox(Col());
            Key = QChar();
            return;
        }
        TWinControl* c = EditControlFor(f);
        // Backspace or a printable character starts editing. The control is shown, its text
        // selected so the key replaces it, and the key is resent to it.
        if (c && IsEditable() && (Key == u'\b' || Key.unicode() >= 32)) {
            TWinControl::KeyPress(Key);
            if (Key.isNull())
                return;
            ShowEditControl(true);
            if (auto* e = dynamic_cast<TEdit*>(c))
                e->SelectAll();
            // The key code with the character, so key-down handlers (the
            // combo's first-letter search) see it too.
            int qtKey = Key == u'\b' ? int(Qt::Key_Backspace) : Key.unicode() < 128 ? int(Key.toUpper().unicode()) : 0;
            SendKeyTo(c, qtKey, QString(Key));
            Key = QChar();
            return;
        }
        // Other keys on bitmap or check-box cells are dropped, so no inline editor opens over
        // them.
        if (type == kBitmap || type == kCheckBox)
            return;  // no editor over these cells
    }
    TdkCustomDBGrid::KeyPress(Key);
}

void TdkDBGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TUserAction action(*this);
    // A double left click always goes through. Other clicks need FollowTableForClick to agree.
    if (!(Shift.Contains(ssDouble) && Button == mbLeft) && !FollowTableForClick(X, Y))
        return;
    TGridCoord cell = MouseCoord(X, Y);
    bool dataCell = link_->Active() && cell.X >= indicatorOffset_ && cell.Y >= titleOffset_;
    // This is read before the base handler moves the current cell. The edit control appears only
    // when the clicked cell was already current.
    bool wasCurrent = cell.X == Col() && cell.Y == Row();
    TdkCustomDBGrid::MouseDown(Button, Shift, X, Y);
    // Only single left clicks on data cells go on to the check box and selection logic.
    if (!dataCell || Button != mbLeft || Shift.Contains(ssDouble))
        return;
    TField* f = ColumnField(cell.X);
    QString type, params;
    if (f)
        dkGetControlType(link_->DataSet(), f->FieldName, type, params);
    bool selectedColumn = type == kCheckBox && IsSelectedColumn(f);
    if (type == kCheckBox && EditControlOptions.Contains(ecoCheckboxSingleClick))
        ToggleCheckBox(cell.X);
    if (wasCurrent && EditControlFor(f))
        ShowEditControl(false);
    // Clicks in the selected column are handled by the check box, not by the multi-select rules
    // below.
    if (!options_.Contains(dgMultiSelect) || selectedColumn)
        return;
    bool ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
    // Shift-click with an anchor selects from the anchor to the clicked record. Ctrl or Shift
    // alone toggles the record. A plain click with msoAutoUnselect replaces the selection with
    // this record.
    if (shift && MultiSelectOptions.Contains(msoShiftSelect) && shiftAnchorSet_) {
        SelectRange(shiftAnchor_, link_->DataSet()->GetBookmark());
    } else if (ctrl || shift) {
        if (IsRecordSelected())
            UnselectRecord();
        else
            SelectRecord();
    } else if (MultiSelectOptions.Contains(msoAutoUnselect)) {
        UnselectAll();
        SelectRecord();
    }
    // Every click without Shift moves the anchor, so repeated Shift-clicks extend from the same
    // start.
    if (MultiSelectOptions.Contains(msoShiftSelect) && !shift) {
        shiftAnchor_ = link_->DataSet()->GetBookmark();
        shiftAnchorSet_ = true;
    }
    Invalidate();
}

void TdkDBGrid::DblClick()
{
    TUserAction action(*this);
    if (!FollowTableForCurrent())
        return;
    TCustomGrid::DblClick();
    if (!link_->Active())
        return;
    TField* f = GetSelectedField();
    QString type, params;
    if (f)
        dkGetControlType(link_->DataSet(), f->FieldName, type, params);
    // A double click toggles the check box only when single-click toggling is off, so one double
    // click does not toggle twice. Memo and blob cells open the dialog.
    if (type == kCheckBox && !EditControlOptions.Contains(ecoCheckboxSingleClick))
        ToggleCheckBox(Col());
    else if (f && f->IsBlob() && type != kBitmap)
        ShowMemoDialog();
}
