/*
 * Maps a component-style control layer onto Qt widgets. Each TControl owns one QWidget handle, and
 * a property on that widget points back to the control. The control keeps its own bounds, colour,
 * font, visibility and anchor distances, and pushes them to the widget through the Apply methods.
 * TWinControl holds child controls, lays them out in AlignControls by alignment and anchors, and
 * passes inherited colour and font down to them. One file-wide drag record tracks a single drag
 * from StartDrag through DragMouseMove to DragMouseUp, and every event handler runs through
 * Dispatch, which skips it while anything up the parent or owner chain is being destroyed.
 */
#include "platform/ui/control.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <algorithm>
#include <map>

#include "platform/ui/forms.h"
#include "platform/ui/menus.h"
#include "platform/ui/widget_bridge.h"

namespace {
// Name of the dynamic widget property that SetHandle fills with the owning control's address and
// FromWidget reads back.
const char* const kControlProperty = "lxControl";
}

// ---- key and mouse translation -------------------------------------------
Word QtKeyToVirtualKey(int k, Qt::KeyboardModifiers mods)
{
    // Only digits and the operator keys below look at the keypad flag; every other key maps the
    // same with or without it.
    bool keypad = mods.testFlag(Qt::KeypadModifier);
    // Example: Qt::Key_7 gives '7' normally, and VK_NUMPAD0 + 7 when the keypad flag is set.
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return keypad ? Word(VK_NUMPAD0 + (k - Qt::Key_0)) : Word('0' + (k - Qt::Key_0));
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return Word('A' + (k - Qt::Key_A));
    // F-keys are consecutive in both enumerations, so an offset maps the whole range F1 to F24.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return Word(VK_F1 + (k - Qt::Key_F1));
    switch (k) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_Asterisk: return keypad ? VK_MULTIPLY : Word(0xBB);
    case Qt::Key_Plus: return keypad ? VK_ADD : Word(0xBB);
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : Word(0xBD);
    case Qt::Key_Slash: return keypad ? VK_DIVIDE : Word(0xBF);
    case Qt::Key_Period: return keypad ? VK_DECIMAL : Word(0xBE);
    case Qt::Key_Comma: return keypad ? VK_DECIMAL : Word(0xBC);
    default: break;
    }
    // Any key not listed yields 0, which callers receive as "no virtual key".
    return 0;
}

int VirtualKeyToQtKey(Word vk)
{
    if (vk >= '0' && vk <= '9')
        return Qt::Key_0 + (vk - '0');
    if (vk >= 'A' && vk <= 'Z')
        return Qt::Key_A + (vk - 'A');
    // Only F1 to F12 are mapped back, a narrower range than the forward direction.
    if (vk >= VK_F1 && vk <= VK_F12)
        return Qt::Key_F1 + (vk - VK_F1);
    // Numpad digits come back as plain digit keys, so the keypad distinction does not survive a
    // round trip.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return Qt::Key_0 + (vk - VK_NUMPAD0);
    switch (vk) {
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_RETURN: return Qt::Key_Return;
    case VK_TAB: return Qt::Key_Tab;
    case VK_BACK: return Qt::Key_Backspace;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    // Modifier keys, operator keys and anything else unlisted give 0.
    default: return 0;
    }
}

// Keyboard modifiers and pressed mouse buttons are merged into one set; a flag absent from either
// input is simply left out.
TShiftState ShiftFromQt(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    TShiftState s;
    if (mods & Qt::ShiftModifier) s.Include(ssShift);
    if (mods & Qt::ControlModifier) s.Include(ssCtrl);
    if (mods & Qt::AltModifier) s.Include(ssAlt);
    if (buttons & Qt::LeftButton) s.Include(ssLeft);
    if (buttons & Qt::RightButton) s.Include(ssRight);
    if (buttons & Qt::MiddleButton) s.Include(ssMiddle);
    return s;
}

Qt::CursorShape CursorToQt(TCursor c)
{
    switch (c) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: case crSQLWait: return Qt::WaitCursor;
    case crAppStart: return Qt::BusyCursor;
    case crDrag: case crMultiDrag: return Qt::DragCopyCursor;
    case crNoDrop: case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    // crDefault, crArrow and any unlisted cursor fall through to the arrow.
    default: return Qt::ArrowCursor;
    }
}

namespace {
// A function-local static, so the map is built on first use rather than at static-initialisation
// time.
std::map<TCursor, QCursor>& CursorRegistry()
{
    static std::map<TCursor, QCursor> registry;
    return registry;
}
}  // namespace

// Registering an index a second time replaces the earlier cursor.
void RegisterCursor(TCursor index, const QCursor& cursor) { CursorRegistry()[index] = cursor; }

QCursor CursorToQCursor(TCursor c)
{
    auto it = CursorRegistry().find(c);
    // Registered cursors are used only for positive indices; zero and negative values always map
    // to a built-in shape, even when registered.
    if (c > 0 && it != CursorRegistry().end())
        return it->second;
    return QCursor(CursorToQt(c));
}

QString GetShortHint(const QString& hint)
{
    // Only the first bar splits the hint: for "a|b|c" the short part is "a" and the long part is
    // "b|c".
    int bar = int(hint.indexOf('|'));
    // Example: "Save|Writes the file" gives "Save"; a hint without a bar is returned whole here
    // and by GetLongHint.
    return bar < 0 ? hint : hint.left(bar);
}

QString GetLongHint(const QString& hint)
{
    int bar = int(hint.indexOf('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

// ---- TControl ------------------------------------------------------------
TControl::TControl(TComponent* AOwner) : TComponent(AOwner)
{
    // Any font change not made while copying from the parent detaches the control from its
    // parent's font; fontFromParent_ is set around those copies so they keep parentFont_ on.
    font_.OnChange = [this](TObject*) {
        if (!fontFromParent_)
            parentFont_ = false;
        FontChanged();
    };
    constraints_.OnChange = [this](TObject*) {
        // Placing again brings the size within the new limits and hands them
        // to the window.
        int w = constraints_.ConstrainWidth(width_), h = constraints_.ConstrainHeight(height_);
        // SetBounds returns early when nothing changes, so the unchanged case applies the geometry
        // directly instead.
        if (w != width_ || h != height_)
            SetBounds(left_, top_, w, h);
        else
            ApplyBounds();
    };
    // Every control starts with a TPaintHost widget; subclasses that need another widget replace
    // it through SetHandle, which deletes this one.
    SetHandle(new TPaintHost(this));
}

void TSizeConstraints::Assign(const TPersistent* Source)
{
    // A source of any other type is ignored without notification; a matching source copies all
    // four limits and fires OnChange once, not once per field.
    if (auto* c = dynamic_cast<const TSizeConstraints*>(Source)) {
        minWidth_ = c->minWidth_, minHeight_ = c->minHeight_;
        maxWidth_ = c->maxWidth_, maxHeight_ = c->maxHeight_;
        if (OnChange)
            OnChange(this);
    }
}

void TSizeConstraints::Set(int& field, int v)
{
    // Negative limits are stored as 0, which Constrain treats as "no limit".
    v = std::max(0, v);
    // OnChange fires only on a real change, so repeated assignments of the same value cost
    // nothing.
    if (field == v)
        return;
    field = v;
    if (OnChange)
        OnChange(this);
}

// A limit of 0 is ignored; the minimum is applied last, so it wins when it exceeds the maximum:
// min 50, max 30, v 40 gives min(40,30)=30, then max(30,50)=50.
int TSizeConstraints::Constrain(int v, int min, int max)
{
    if (max > 0)
        v = std::min(v, max);
    if (min > 0)
        v = std::max(v, min);
    return v;
}

namespace {

// The one drag in progress.
struct TDragState_ {
    // The control that armed the drag; while it is set, StartDrag ignores every other request.
    TControl* source = nullptr;
    // False while the cursor has not yet moved threshold pixels from origin.
    bool started = false;
    QPoint origin;
    // Pixel distance, measured as Manhattan length, that the cursor must travel before a pending
    // drag starts.
    int threshold = 5;
    // Control last found under the cursor; it receives the leave event when the cursor moves
    // elsewhere.
    TControl* target = nullptr;
    // Whether the last DragOver call on target accepted; DragMouseUp delivers a drop only when
    // this is true.
    bool accepted = false;
    // Tracks whether an override cursor is on the application stack, so exactly one is pushed and
    // popped per drag.
    bool cursorSet = false;
} g_drag;

TControl* ControlAt(QPoint global, QWidget* near)
{
    // When the toolkit reports no widget at the point, the top-level window of near is searched,
    // and the window itself counts if the point lies inside it.
    QWidget* w = QApplication::widgetAt(global);
    if (!w && near) {
        QWidget* win = near->window();
        QPoint local = win->mapFromGlobal(global);
        w = win->childAt(local);
        if (!w && win->rect().contains(local))
            w = win;
    }
    // Walks up from the found widget to the first one tagged with a control, so inner widgets of a
    // composite control resolve to that control.
    for (; w; w = w->parentWidget())
        if (TControl* c = TControl::FromWidget(w))
            return c;
    return nullptr;
}

QPoint ClientPoint(TControl* c, QPoint global)
{
    QWidget* origin = c->Handle();
    // For a TWinControl the coordinates are taken relative to its client widget, the same space in
    // which its children are placed.
    if (auto wc = dynamic_cast<TWinControl*>(c))
        origin = wc->ClientWidget();
    return origin->mapFromGlobal(global);
}

void SetDragCursor(TCursor c)
{
    // Changing the existing override cursor instead of pushing another keeps the stack at one
    // entry, which ClearDrag pops once.
    if (g_drag.cursorSet)
        QGuiApplication::changeOverrideCursor(CursorToQCursor(c));
    else
        QGuiApplication::setOverrideCursor(CursorToQCursor(c));
    g_drag.cursorSet = true;
}

void ClearDrag()
{
    if (g_drag.cursorSet)
        QGuiApplication::restoreOverrideCursor();
    // Resetting to a fresh record also returns the threshold to its default of 5.
    g_drag = TDragState_();
}

}  // namespace

void TControl::BeginDrag(bool Immediate, int Threshold) { StartDrag(Immediate, Threshold, QCursor::pos()); }

// Only one drag may exist at a time, so a call while any control has a drag armed does nothing.
void TControl::StartDrag(bool Immediate, int Threshold, QPoint origin)
{
    if (g_drag.source)
        return;
    g_drag.source = this;
    g_drag.started = Immediate;
    g_drag.origin = origin;
    // A negative threshold selects the default of 5 pixels.
    g_drag.threshold = Threshold < 0 ? 5 : Threshold;
    // An immediate drag shows the no-drop cursor at once; a pending one changes no cursor until
    // movement passes the threshold.
    if (Immediate)
        SetDragCursor(crNoDrop);
}

// True only after the threshold was passed, not while the drag is merely armed.
bool TControl::Dragging() const { return g_drag.source == this && g_drag.started; }

void TControl::EndDrag(bool Drop)
{
    if (g_drag.source != this)
        return;
    // A drag that never started is dropped silently, with no end event.
    if (!g_drag.started) {
        ClearDrag();
        return;
    }
    // For a cancel, the final position is a point far off-screen, chosen so that the final move
    // finds no accepting target and no drop is delivered; the end event still fires with a null
    // target.
    DragMouseUp(Drop ? QCursor::pos() : QPoint(-100000, -100000));
}

void TControl::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept)
{
    // Controls without an OnDragOver handler refuse every drop; with a handler, acceptance is the
    // default and the handler may withdraw it.
    Accept = false;
    if (OnDragOver) {
        Accept = true;
        OnDragOver(this, Source, X, Y, State, Accept);
    }
}

void TControl::DragDrop(TObject* Source, int X, int Y)
{
    if (OnDragDrop)
        OnDragDrop(this, Source, X, Y);
}

void TControl::DoEndDrag(TObject* Target, int X, int Y)
{
    if (OnEndDrag)
        OnEndDrag(this, Target, X, Y);
}

void TControl::DragMouseMove(QPoint global)
{
    if (g_drag.source != this)
        return;
    if (!g_drag.started) {
        // Example: origin (10,10) with threshold 5: (13,11) has length 4 and stays pending, while
        // (13,12) reaches 5 and starts the drag.
        if ((global - g_drag.origin).manhattanLength() < g_drag.threshold)
            return;
        g_drag.started = true;
    }
    TControl* target = ControlAt(global, Handle());
    // The old target gets its leave event before the new one gets enter, and its acceptance answer
    // is discarded.
    if (target != g_drag.target && g_drag.target) {
        bool ignore = false;
        QPoint p = ClientPoint(g_drag.target, global);
        TControl* old = g_drag.target;
        old->Dispatch([&] { old->DragOver(this, p.x(), p.y(), dsDragLeave, ignore); });
    }
    bool accept = false;
    if (target) {
        QPoint p = ClientPoint(target, global);
        // A target seen on the previous move gets dsDragMove; a newly entered one gets
        // dsDragEnter.
        TDragState state = target == g_drag.target ? dsDragMove : dsDragEnter;
        target->Dispatch([&] { target->DragOver(this, p.x(), p.y(), state, accept); });
    }
    g_drag.target = target;
    g_drag.accepted = accept;
    // The cursor reflects the acceptance just reported: the source's DragCursor when accepted,
    // otherwise no-drop.
    SetDragCursor(accept ? DragCursor : crNoDrop);
}

void TControl::DragMouseUp(QPoint global)
{
    if (g_drag.source != this)
        return;
    if (!g_drag.started) {
        ClearDrag();
        return;
    }
    // One last move at the release point, so the target and its acceptance match where the button
    // went up.
    DragMouseMove(global);
    TControl* target = g_drag.accepted ? g_drag.target : nullptr;
    // The drag state is cleared before any handler runs, so the override cursor is already
    // restored and a handler may start a new drag.
    ClearDrag();
    QPoint p = target ? ClientPoint(target, global) : QPoint();
    if (target)
        target->Dispatch([&] { target->DragDrop(this, p.x(), p.y()); });
    // The source's end event fires whether or not a drop happened, with a null target when there
    // was none.
    Dispatch([&] { DoEndDrag(target, p.x(), p.y()); });
}

TControl::~TControl()
{
    // Marks the control as destroying first, so CanDispatch stops handlers from running during
    // teardown.
    BeginDestroy();
    if (g_drag.source == this)
        ClearDrag();
    // A control destroyed while it is the current target is forgotten, so a later move or release
    // never calls into it.
    if (g_drag.target == this)
        g_drag.target = nullptr, g_drag.accepted = false;
    // Signals are blocked so the widget emits nothing back into a half-destroyed control.
    if (handle_)
        handle_->blockSignals(true);
    // The event filter goes before the widget, so no event reaches it during widget deletion.
    delete bridge_;
    bridge_ = nullptr;
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = nullptr;
    if (handle_) {
        // The back-pointer is cleared before deletion, so FromWidget cannot return this destroyed
        // control for the dying widget.
        handle_->setProperty(kControlProperty, QVariant());
        delete handle_.data();
    }
}

TControl* TControl::FromWidget(const QWidget* w)
{
    if (!w)
        return nullptr;
    // Reads the address stored by SetHandle; an untagged widget yields an empty value, which
    // converts to null.
    return static_cast<TControl*>(w->property(kControlProperty).value<void*>());
}

void TControl::SetHandle(QWidget* w)
{
    // The old bridge is deleted before the swap; a new one is created for the new widget further
    // down.
    QWidget* old = handle_;
    delete bridge_;
    handle_ = w;
    w->setProperty(kControlProperty, QVariant::fromValue<void*>(this));
    if (old) {
        // The new widget takes the old widget's place under the same parent, keeping its own
        // window flags.
        if (old->parentWidget())
            w->setParent(old->parentWidget(), w->windowFlags());
        delete old;
    }
    // The bridge filters the widget's events and turns them into control events; mouse tracking
    // makes moves arrive even without a pressed button.
    bridge_ = new TControlBridge(this);
    w->installEventFilter(bridge_);
    w->setMouseTracking(true);
    // Input goes to one control only, never on to its parent.
    w->setAttribute(Qt::WA_NoMousePropagation);
    // The new widget receives the control's palette, font and geometry, so state set before the
    // swap is kept.
    ApplyPalette();
    w->setFont(font_.ToQFont());
    ApplyBounds();
}

// Used for inner widgets, such as a scroll area's viewport, whose events must also reach the
// control.
void TControl::BridgeWidget(QWidget* w)
{
    w->installEventFilter(bridge_);
    w->setMouseTracking(true);
}

TCustomForm* TControl::ParentForm() const
{
    // The walk starts at the control itself, so a form returns itself.
    const TControl* c = this;
    while (c) {
        if (auto f = dynamic_cast<const TCustomForm*>(c))
            return const_cast<TCustomForm*>(f);
        c = c->parent_;
    }
    return nullptr;
}

void TControl::SetParent(TWinControl* AParent)
{
    if (AParent == parent_)
        return;
    // Moving to a new parent removes the control from the old parent's list first, which may
    // realign the old parent's remaining children.
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = AParent;
    if (parent_) {
        // Joins the parent's list before the widget is reparented, then reparents into the client
        // widget so positions are client-relative.
        parent_->InsertControl(this);
        handle_->setParent(parent_->ClientWidget());
        if (parentColor_)
            color_ = parent_->Color(), ColorChanged();
        if (parentFont_) {
            // The flag keeps the font's OnChange from clearing parentFont_ while the parent's font
            // is copied in.
            fontFromParent_ = true;
            font_.Assign(parent_->Font());
            fontFromParent_ = false;
        }
        // Geometry and anchor distances are taken afresh in the new parent's coordinates.
        ApplyBounds();
        RememberAnchors();
        ApplyVisible();
        if (align_ != alNone)
            parent_->AlignControls();
    } else if (!dynamic_cast<TCustomForm*>(this)) {
        handle_->hide();
        handle_->setParent(nullptr);
    }
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // Example: with a maximum width of 200, SetBounds(0,0,300,50) stores width 200.
    AWidth = std::max(0, constraints_.ConstrainWidth(AWidth));
    AHeight = std::max(0, constraints_.ConstrainHeight(AHeight));
    bool sized = AWidth != width_ || AHeight != height_;
    bool moved = ALeft != left_ || ATop != top_;
    if (!sized && !moved)
        return;
    left_ = ALeft;
    top_ = ATop;
    width_ = AWidth;
    height_ = AHeight;
    ApplyBounds();
    // While the parent is aligning, the parent itself is positioning the child, so anchors are not
    // recorded and no nested alignment is started.
    if (parent_ && !parent_->aligning_) {
        RememberAnchors();
        if (align_ != alNone)
            parent_->AlignControls();
    }
    // Resize fires only on a size change; a pure move does not fire it.
    if (sized)
        Dispatch([this] { Resize(); });
}

// Records bounds without constraints, without touching the widget and without anchoring or
// alignment; only Resize runs, and only when the size changed.
void TControl::StoreBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    bool sized = AWidth != width_ || AHeight != height_;
    left_ = ALeft;
    top_ = ATop;
    width_ = AWidth;
    height_ = AHeight;
    if (sized)
        Dispatch([this] { Resize(); });
}

void TControl::ApplyBounds()
{
    if (handle_)
        handle_->setGeometry(left_, top_, width_, height_);
}

void TControl::RememberAnchors()
{
    if (!parent_)
        return;
    // Distances to the parent's right and bottom edges: client width 400 with left 300 and width
    // 50 gives anchorRight_ 50.
    anchorRight_ = parent_->ClientWidth() - (left_ + width_);
    anchorBottom_ = parent_->ClientHeight() - (top_ + height_);
}

TPoint TControl::ClientToScreen(TPoint p) const
{
    QPoint q = handle_->mapToGlobal(QPoint(p.X, p.Y));
    return {q.x(), q.y()};
}

TPoint TControl::ScreenToClient(TPoint p) const
{
    QPoint q = handle_->mapFromGlobal(QPoint(p.X, p.Y));
    return {q.x(), q.y()};
}

void TControl::SetAlign(TAlign v)
{
    if (v == align_)
        return;
    align_ = v;
    if (parent_)
        parent_->AlignControls();
}

void TControl::SetAnchors(TAnchors v)
{
    anchors_ = v;
    RememberAnchors();
}

void TControl::SetVisible(bool v)
{
    if (v == visible_)
        return;
    visible_ = v;
    ApplyVisible();
    if (parent_ && align_ != alNone)
        parent_->AlignControls();
}

void TControl::ApplyVisible()
{
    // A widget without a parent would become a window of its own.
    if (handle_ && parent_)
        handle_->setVisible(visible_);
}

bool TControl::Showing() const
{
    // Uses the widget's own visibility, which is false whenever an ancestor widget is hidden, even
    // if Visible is true.
    return handle_ && handle_->isVisible();
}

void TControl::SetEnabled(bool v)
{
    if (v == enabled_)
        return;
    enabled_ = v;
    EnabledChanged();
}

void TControl::EnabledChanged()
{
    if (handle_)
        handle_->setEnabled(enabled_);
    Invalidate();
}

void TControl::SetColor(TColor v)
{
    // Setting a colour explicitly always stops inheriting from the parent, even when the value is
    // unchanged.
    parentColor_ = false;
    if (v == color_)
        return;
    color_ = v;
    ColorChanged();
}

void TControl::SetParentColor(bool v)
{
    parentColor_ = v;
    if (v && parent_ && parent_->Color() != color_) {
        color_ = parent_->Color();
        ColorChanged();
    }
}

void TControl::SetParentFont(bool v)
{
    parentFont_ = v;
    if (v && parent_) {
        fontFromParent_ = true;
        font_.Assign(parent_->Font());
        fontFromParent_ = false;
    }
}

void TControl::ColorChanged()
{
    ApplyPalette();
    Invalidate();
}

void TControl::FontChanged()
{
    if (handle_)
        handle_->setFont(font_.ToQFont());
    ApplyPalette();
    Invalidate();
}

void TControl::ApplyPalette()
{
    if (!handle_)
        return;
    // Background roles receive the control's colour and text roles the font colour, so both
    // standard and styled widgets pick them up.
    QPalette pal = handle_->palette();
    QColor back = ColorToQColor(color_);
    QColor text = ColorToQColor(font_.Color());
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::Base, back);
    pal.setColor(QPalette::Button, back);
    handle_->setPalette(pal);
}

void TControl::SetCaption(const QString& v)
{
    if (v == caption_)
        return;
    caption_ = v;
    TextChanged();
    // A form's caption is its window's title, which the window system
    // draws: its inside is not painted again for it. (A command that counts
    // its entries in the title would otherwise repaint the whole window, the
    // album grid with it, for every entry.)
    if (!dynamic_cast<TCustomForm*>(this))
        Invalidate();
}

void TControl::SetHint(const QString& v) { hint_ = v; }

void TControl::SetShowHint(bool v)
{
    showHint_ = v;
    // An explicit setting stops inheriting the parent's hint flag.
    ParentShowHint = false;
}

bool TControl::EffectiveShowHint() const
{
    const TControl* c = this;
    // Climbs while each control inherits, and takes the flag of the first one that doesn't, or of
    // the topmost when all inherit.
    while (c->ParentShowHint && c->parent_)
        c = c->parent_;
    return c->showHint_;
}

void TControl::SetCursor(TCursor v)
{
    cursor_ = v;
    if (!handle_)
        return;
    // crDefault removes the widget's own cursor, so it shows its parent widget's cursor.
    if (v == crDefault)
        handle_->unsetCursor();
    else
        handle_->setCursor(CursorToQCursor(v));
}

void TControl::SetPopupMenu(TPopupMenu* v)
{
    // Free notification is moved to the new menu, so Notification clears the pointer when that
    // menu is destroyed.
    if (popupMenu_)
        popupMenu_->RemoveFreeNotification(this);
    popupMenu_ = v;
    if (v)
        v->FreeNotification(this);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == popupMenu_)
        popupMenu_ = nullptr;
}

void TControl::Invalidate()
{
    if (handle_)
        handle_->update();
}

void TControl::Repaint()
{
    // Repaints at once, unlike Invalidate, which only schedules an update.
    if (handle_)
        handle_->repaint();
}

void TControl::Update()
{
    if (handle_)
        handle_->repaint();
}

void TControl::BringToFront()
{
    if (handle_)
        handle_->raise();
}

void TControl::SendToBack()
{
    if (handle_)
        handle_->lower();
}

void TControl::Click() { if (OnClick) OnClick(this); }
void TControl::DblClick() { if (OnDblClick) OnDblClick(this); }
void TControl::MouseDown(TMouseButton B, TShiftState S, int X, int Y) { if (OnMouseDown) OnMouseDown(this, B, S, X, Y); }
void TControl::MouseMove(TShiftState S, int X, int Y) { if (OnMouseMove) OnMouseMove(this, S, X, Y); }
void TControl::MouseUp(TMouseButton B, TShiftState S, int X, int Y) { if (OnMouseUp) OnMouseUp(this, B, S, X, Y); }
void TControl::MouseEnter() { mouseInside_ = true; if (OnMouseEnter) OnMouseEnter(this); }
void TControl::MouseLeave() { mouseInside_ = false; if (OnMouseLeave) OnMouseLeave(this); }
void TControl::Resize() { if (OnResize) OnResize(this); }

bool TControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
    bool handled = false;
    if (OnMouseWheel)
        OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
    return handled;
}

bool TControl::CanDispatch() const
{
    // Checks each control up the parent chain together with each owner of each of them; one
    // destroying object anywhere stops all dispatch.
    for (const TControl* c = this; c; c = c->parent_)
        for (const TComponent* o = c; o; o = o->Owner())
            if (o->Destroying())
                return false;
    return true;
}

void TControl::Dispatch(const std::function<void()>& fn)
{
    if (!CanDispatch())
        return;
    Application->Guarded(this, fn);
}

// ---- TWinControl ---------------------------------------------------------
TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl()
{
    // Marks destruction first, so RemoveControl, called by each dying child, skips realigning.
    BeginDestroy();
    if (Handle())
        Handle()->blockSignals(true);
    // Children go before our widget, so Qt never deletes their widgets.
    while (!controls_.empty()) {
        // Deleting a child removes it from controls_ through its own destructor, which is what
        // shortens the list and ends the loop.
        TControl* c = controls_.back();
        delete c;
    }
}

void TWinControl::InsertControl(TControl* c) { controls_.push_back(c); }

void TWinControl::RemoveControl(TControl* c)
{
    // Removes every occurrence; an aligned child being removed realigns the rest unless this
    // control is itself being destroyed.
    controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
    if (c->align_ != alNone && !Destroying())
        AlignControls();
}

int TWinControl::ClientWidth() const
{
    QWidget* w = ClientWidget();
    // A separate client widget supplies the inner size; otherwise the stored width is used.
    return w && w != Handle() ? w->width() : Width();
}

int TWinControl::ClientHeight() const
{
    QWidget* w = ClientWidget();
    return w && w != Handle() ? w->height() : Height();
}

void TWinControl::SetTabStop(bool v)
{
    tabStop_ = v;
    if (Handle())
        Handle()->setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus);
}

void TWinControl::SetTabOrder(int v)
{
    tabOrder_ = v;
    if (Parent())
        Parent()->ApplyTabOrder();
}

void TWinControl::ApplyTabOrder()
{
    std::vector<TWinControl*> list;
    // Controls with a negative tab order are left out of the chain.
    for (TControl* c : controls_)
        if (auto w = dynamic_cast<TWinControl*>(c); w && w->tabOrder_ >= 0)
            list.push_back(w);
    // A stable sort keeps list order for equal tab orders: orders 2, 0, 1 chain the controls as 0,
    // then 1, then 2.
    std::stable_sort(list.begin(), list.end(), [](auto a, auto b) { return a->tabOrder_ < b->tabOrder_; });
    for (size_t i = 1; i < list.size(); ++i)
        QWidget::setTabOrder(list[i - 1]->Handle(), list[i]->Handle());
}

bool TWinControl::CanFocus() const
{
    // Only the stored Visible and Enabled flags are tested along the parent chain, not whether
    // widgets are actually shown.
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled())
            return false;
    return true;
}

bool TWinControl::Focused() const { return Handle() && Handle()->hasFocus(); }

void TWinControl::SetFocus()
{
    if (Handle())
        Handle()->setFocus(Qt::OtherFocusReason);
}

void TWinControl::KeyDown(Word& Key, TShiftState Shift) { if (OnKeyDown) OnKeyDown(this, Key, Shift); }
void TWinControl::KeyPress(QChar& Key) { if (OnKeyPress) OnKeyPress(this, Key); }
void TWinControl::KeyUp(Word& Key, TShiftState Shift) { if (OnKeyUp) OnKeyUp(this, Key, Shift); }
void TWinControl::DoEnter() { if (OnEnter) OnEnter(this); }
void TWinControl::DoExit() { if (OnExit) OnExit(this); }

void TWinControl::Resize()
{
    // Children are laid out before OnResize runs, so the handler sees their final positions.
    AlignControls();
    TControl::Resize();
}

void TWinControl::Loaded()
{
    TControl::Loaded();
    // Tab order and layout are applied once more after loading, when all children and their
    // properties are in place.
    ApplyTabOrder();
    AlignControls();
}

void TWinControl::FontChanged()
{
    TControl::FontChanged();
    for (TControl* c : controls_)
        if (c->parentFont_) {
            c->fontFromParent_ = true;
            c->font_.Assign(Font());
            c->fontFromParent_ = false;
        }
}

void TWinControl::ColorChanged()
{
    TControl::ColorChanged();
    for (TControl* c : controls_)
        if (c->parentColor_ && c->color_ != Color()) {
            c->color_ = Color();
            c->ColorChanged();
        }
}

void TWinControl::AlignControls()
{
    // The flag blocks re-entry, since children's SetBounds would otherwise start another
    // alignment.
    if (aligning_ || Destroying())
        return;
    aligning_ = true;
    TRect area = AdjustClientRect();
    int l = area.Left, t = area.Top, r = area.Right, b = area.Bottom;
    auto pick = [this](TAlign a) {
        std::vector<TControl*> v;
        for (TControl* c : controls_)
            if (c->align_ == a && c->visible_)
                v.push_back(c);
        return v;
    };
    auto tops = pick(alTop);
    // Top-aligned children stack from the top edge in order of their current top, keeping their
    // visual order.
    std::stable_sort(tops.begin(), tops.end(), [](auto x, auto y) { return x->top_ < y->top_; });
    for (TControl* c : tops) {
        // Example: area 400x300 with a top child of height 30, a bottom of 20 and a left of width
        // 100 gives top (0,0,400,30), bottom (0,280,400,20), left (0,30,100,250) and client
        // (100,30,300,250).
        c->SetBounds(l, t, r - l, c->height_);
        t += c->height_;
    }
    auto bottoms = pick(alBottom);
    // Bottom-aligned children are sorted by descending top, so the lowest one goes to the very
    // bottom edge.
    std::stable_sort(bottoms.begin(), bottoms.end(), [](auto x, auto y) { return x->top_ > y->top_; });
    for (TControl* c : bottoms) {
        b -= c->height_;
        c->SetBounds(l, b, r - l, c->height_);
    }
    auto lefts = pick(alLeft);
    std::stable_sort(lefts.begin(), lefts.end(), [](auto x, auto y) { return x->left_ < y->left_; });
    for (TControl* c : lefts) {
        c->SetBounds(l, t, c->width_, std::max(0, b - t));
        l += c->width_;
    }
    auto rights = pick(alRight);
    std::stable_sort(rights.begin(), rights.end(), [](auto x, auto y) { return x->left_ > y->left_; });
    for (TControl* c : rights) {
        r -= c->width_;
        c->SetBounds(r, t, c->width_, std::max(0, b - t));
    }
    // Every client-aligned child gets the same remaining rectangle, never negative in size.
    for (TControl* c : pick(alClient))
        c->SetBounds(l, t, std::max(0, r - l), std::max(0, b - t));
    // Anchored to the right or bottom: keep the remembered distances.
    for (TControl* c : controls_) {
        if (c->align_ != alNone)
            continue;
        TAnchors a = c->anchors_;
        int nl = c->left_, nt = c->top_, nw = c->width_, nh = c->height_;
        // Example: with anchorRight_ 50, a right-only anchor in a parent widened to 600 puts a
        // 50-wide child at left 500; with left and right anchors at left 300 its width becomes
        // 250.
        if (a.Contains(akRight)) {
            if (a.Contains(akLeft))
                nw = std::max(0, ClientWidth() - c->anchorRight_ - nl);
            else
                nl = ClientWidth() - c->anchorRight_ - nw;
        }
        if (a.Contains(akBottom)) {
            if (a.Contains(akTop))
                nh = std::max(0, ClientHeight() - c->anchorBottom_ - nt);
            else
                nt = ClientHeight() - c->anchorBottom_ - nh;
        }
        // Called for every unaligned child, including unanchored ones, for which nothing changes
        // and SetBounds returns early.
        c->SetBounds(nl, nt, nw, nh);
    }
    aligning_ = false;
}

// ---- painted controls ----------------------------------------------------
TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner)
{
    // Painted window controls fill their background themselves.
    Handle()->setAutoFillBackground(true);
}

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner)
{
    // Graphic controls leave their background unpainted and never take keyboard focus.
    Handle()->setAutoFillBackground(false);
    Handle()->setFocusPolicy(Qt::NoFocus);
}
