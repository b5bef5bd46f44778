/*
 * Builds the framework's standard controls (label, edit, memo, button, check box, radio button,
 * group box, list box, combo box, scroll bar) on Qt widgets. Each constructor creates its widget,
 * hands it to SetHandle, sets default bounds and connects Qt signals to handlers that reach
 * framework events such as Click and OnChange through Dispatch. Item lists appear as TItemStrings:
 * the shared methods (Text, CommaText, Assign, file loading and saving) use only the virtual
 * Count, Get, Insert and Delete, and three private adapters map those onto a QListWidget, a
 * QComboBox and a QPlainTextEdit. Code-driven changes are often wrapped in QSignalBlocker so that
 * they do not fire user events.
 */
#include "platform/ui/std_ctrls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>

#include "platform/core/exceptions.h"
#include "platform/ui/forms.h"
#include "platform/ui/line_edit.h"

// ---- TItemStrings --------------------------------------------------------
int TItemStrings::IndexOf(const QString& s) const
{
    // Linear search ignoring case; the first match wins, so with "Abc" and "abc" stored,
    // IndexOf("ABC") gives 0, and no match gives -1.
    for (int i = 0; i < Count(); ++i)
        if (Get(i).compare(s, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Every item, including the last, is followed by CRLF: "a" and "b" give "a\r\nb\r\n", and an empty
// list gives an empty string.
QString TItemStrings::Text() const
{
    QString t;
    for (int i = 0; i < Count(); ++i)
        t += Get(i) + "\r\n";
    return t;
}

void TItemStrings::SetText(const QString& text)
{
    QString t = text;
    // CRLF and lone CR both become LF before splitting, so "a\rb" and "a\r\nb" both yield "a" and
    // "b".
    t.replace("\r\n", "\n").replace('\r', '\n');
    QStringList lines = t.split('\n');
    // Only one trailing empty element is dropped, so "a\r\n" gives ["a"], "a\n\n" gives ["a", ""],
    // and an empty text gives no lines at all.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    Assign(lines);
}

QString TItemStrings::CommaText() const
{
    QStringList parts;
    for (int i = 0; i < Count(); ++i) {
        QString s = Get(i);
        // Items with a space, comma or double quote are quoted and their inner quotes doubled: say
        // "hi" becomes "say ""hi""". An empty item stays unquoted.
        if (s.contains(' ') || s.contains(',') || s.contains('"'))
            s = '"' + QString(s).replace("\"", "\"\"") + '"';
        parts << s;
    }
    return parts.join(',');
}

QStringList TItemStrings::ToStringList() const
{
    QStringList l;
    for (int i = 0; i < Count(); ++i)
        l << Get(i);
    return l;
}

void TItemStrings::Assign(const QStringList& list)
{
    // The clear and refill happen between BeginUpdate and EndUpdate; AddStrings takes the
    // single-insertion path for combo boxes.
    BeginUpdate();
    Clear();
    AddStrings(list);
    EndUpdate();
}

void TItemStrings::AssignTo(TStringList& list) const
{
    // The target list's old contents are discarded before the items are copied in.
    list.Clear();
    list.AddStrings(ToStringList());
}

void TItemStrings::LoadFromFile(const QString& fileName)
{
    // Reading and writing files are left to TStringList; these two methods only copy the items
    // across.
    TStringList list;
    list.LoadFromFile(fileName);
    Assign(list);
}

void TItemStrings::SaveToFile(const QString& fileName) const
{
    TStringList list;
    AssignTo(list);
    list.SaveToFile(fileName);
}

namespace {

// Adapter over the list box's QListWidget; each item's object pointer is stored as a quintptr
// under Qt::UserRole.
class TListWidgetStrings : public TItemStrings {
public:
    explicit TListWidgetStrings(TListBox* box) : box_(box) {}
    int Count() const override { return box_->List()->count(); }
    QString Get(int i) const override { return Item(i)->text(); }
    void Put(int i, const QString& s) override { Item(i)->setText(s); }
    void Insert(int i, const QString& s) override
    {
        // Index Count itself is allowed and appends; anything outside 0..Count throws EListError.
        if (i < 0 || i > Count())
            throw EListError("Listenindex überschreitet das Maximum");
        box_->List()->insertItem(i, s);
    }
    // takeItem releases the item from the widget, so it must be deleted here to be freed.
    void Delete(int i) override { delete box_->List()->takeItem(CheckIndex(i)); }
    void Clear() override { box_->List()->clear(); }
    // An item whose object was never set holds no UserRole data, and the conversion then yields 0,
    // so Objects gives nullptr.
    void* Objects(int i) const override { return reinterpret_cast<void*>(Item(i)->data(Qt::UserRole).value<quintptr>()); }
    void SetObjects(int i, void* obj) override { Item(i)->setData(Qt::UserRole, QVariant::fromValue(quintptr(obj))); }

private:
    int CheckIndex(int i) const
    {
        if (i < 0 || i >= Count())
            throw EListError(QString("Listenindex überschreitet das Maximum (%1)").arg(i));
        return i;
    }
    // Every item access goes through CheckIndex, so a bad index throws EListError instead of
    // dereferencing a null item.
    QListWidgetItem* Item(int i) const { return box_->List()->item(CheckIndex(i)); }
    TListBox* box_;
};

class TComboStrings : public TItemStrings {
public:
    explicit TComboStrings(TComboBox* box) : box_(box) {}
    int Count() const override { return box_->Combo()->count(); }
    QString Get(int i) const override { return box_->Combo()->itemText(CheckIndex(i)); }
    void Put(int i, const QString& s) override { box_->Combo()->setItemText(CheckIndex(i), s); }
    void Insert(int i, const QString& s) override
    {
        if (i < 0 || i > Count())
            throw EListError("Listenindex überschreitet das Maximum");
        QComboBox* c = box_->Combo();
        // The edit text and current index are saved before insertion because inserting into the
        // combo can change both.
        QString text = c->isEditable() ? c->currentText() : QString();
        int index = c->currentIndex();
        QSignalBlocker block(c);
        c->insertItem(i, s);
        // The framework keeps the edit text and the selection when items come.
        if (index < 0 || i <= index)
            c->setCurrentIndex(index < 0 ? -1 : index + 1);
        if (c->isEditable())
            c->setEditText(text);
    }
    // Items added at the end in one insertion: the same items, index and edit
    // text as adding them one by one, without laying out the edit text again
    // for each item.
    void Append(const QStringList& list)
    {
        // An empty list returns at once, leaving the index and edit text untouched.
        if (list.isEmpty())
            return;
        QComboBox* c = box_->Combo();
        QString text = c->isEditable() ? c->currentText() : QString();
        const int index = c->currentIndex();
        QSignalBlocker block(c);
        c->insertItems(c->count(), list);
        // Appending after the last item never moves an existing current index, so only the
        // "nothing selected" case needs restoring.
        if (index < 0)
            c->setCurrentIndex(-1);
        if (c->isEditable())
            c->setEditText(text);
    }
    // Signals are blocked so that removing the current item does not emit index changes to the
    // program.
    void Delete(int i) override { QSignalBlocker block(box_->Combo()); box_->Combo()->removeItem(CheckIndex(i)); }
    void Clear() override
    {
        QComboBox* c = box_->Combo();
        QSignalBlocker block(c);
        // An editable combo keeps its edit text when its items are cleared; only the item list
        // empties.
        QString text = c->isEditable() ? c->currentText() : QString();
        c->clear();
        if (c->isEditable())
            c->setEditText(text);
    }

private:
    int CheckIndex(int i) const
    {
        if (i < 0 || i >= Count())
            throw EListError(QString("Listenindex überschreitet das Maximum (%1)").arg(i));
        return i;
    }
    TComboBox* box_;
};

// Adapter over the memo's text with no cached copy: every call reads the whole plain text and
// splits it, and each Put, Insert or Delete rewrites the whole text.
class TMemoStrings : public TItemStrings {
public:
    explicit TMemoStrings(TMemo* memo) : memo_(memo) {}
    int Count() const override { return int(Lines().size()); }
    // QStringList::value gives an empty string for an index out of range, so Get never throws,
    // unlike Put, Insert and Delete.
    QString Get(int i) const override { return Lines().value(i); }
    void Put(int i, const QString& s) override
    {
        QStringList l = Lines();
        if (i < 0 || i >= l.size())
            throw EListError("Listenindex überschreitet das Maximum");
        l[i] = s;
        SetLines(l);
    }
    void Insert(int i, const QString& s) override
    {
        QStringList l = Lines();
        if (i < 0 || i > l.size())
            throw EListError("Listenindex überschreitet das Maximum");
        l.insert(i, s);
        SetLines(l);
    }
    void Delete(int i) override
    {
        QStringList l = Lines();
        if (i < 0 || i >= l.size())
            throw EListError("Listenindex überschreitet das Maximum");
        l.removeAt(i);
        SetLines(l);
    }
    void Clear() override { memo_->Editor()->setPlainText(QString()); }

private:
    QStringList Lines() const
    {
        QString t = memo_->Editor()->toPlainText();
        // Empty text has no lines. A trailing LF closes the last line rather than starting an
        // empty one: "a\nb\n" gives ["a", "b"].
        if (t.isEmpty())
            return {};
        QStringList l = t.split('\n');
        if (t.endsWith('\n'))
            l.pop_back();
        return l;
    }
    // Lines are joined by line breaks; a text that ends in a line break has
    // one more, so an empty last line is kept ("a\n\n" reads as "a" and "").
    void SetLines(const QStringList& l)
    {
        QString t = l.join('\n');
        if (!l.isEmpty() && l.back().isEmpty())
            t += '\n';
        memo_->Editor()->setPlainText(t);
    }
    TMemo* memo_;
};

}  // namespace

void TItemStrings::AddStrings(const QStringList& list)
{
    // Combo lists use Append for a single insertion; every other list adds the strings one by one.
    if (auto* combo = dynamic_cast<TComboStrings*>(this)) {
        combo->Append(list);
        return;
    }
    for (const QString& s : list)
        Add(s);
}

// ---- TLabel --------------------------------------------------------------
TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner)
{
    // Default size is 65 by 17, matching the framework's new label.
    SetBounds(0, 0, 65, 17);
    // The label keeps receiving mouse events rather than letting them pass to the widget beneath.
    Handle()->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void TLabel::SetAutoSize(bool v)
{
    // Turning AutoSize on resizes at once; turning it off leaves the current bounds as they are.
    autoSize_ = v;
    AdjustBounds();
}

void TLabel::SetWordWrap(bool v)
{
    wordWrap_ = v;
    AdjustBounds();
    Invalidate();
}

void TLabel::FontChanged()
{
    TGraphicControl::FontChanged();
    // A font change re-measures the caption when AutoSize is on.
    AdjustBounds();
}

void TLabel::AdjustBounds()
{
    if (!autoSize_)
        return;
    QFontMetrics fm(Font()->ToQFont());
    QString text = Caption();
    // Accelerator ampersands are stripped the way painting shows them: "&&" is parked as \x01,
    // single '&' removed, then restored, so "Save && E&xit" measures as "Save & Exit".
    if (ShowAccelChar)
        text.replace("&&", "\x01").remove('&').replace('\x01', '&');
    // An empty caption is measured as one space, so the label keeps one line of height.
    if (text.isEmpty())
        text = " ";
    // Wrapped text is measured inside the current width with a huge height so nothing is cut;
    // unwrapped text takes its full advance as the width.
    QRect r = wordWrap_ ? fm.boundingRect(QRect(0, 0, std::max(1, Width()), 100000), Qt::TextWordWrap, text)
                        : QRect(0, 0, fm.horizontalAdvance(text), 0);
    // Without wrapping, height is the line height times the number of lines: "a\nb" gives two line
    // heights.
    int h = wordWrap_ ? r.height() : fm.height() * int(std::max<qsizetype>(1, text.count('\n') + 1));
    int w = wordWrap_ ? Width() : r.width();
    int l = Left();
    // A right-justified unwrapped label keeps its right edge: Left 100, Width 50 and a new width
    // of 80 give Left 70.
    if (!wordWrap_ && alignment_ == taRightJustify)
        l = Left() + Width() - w;
    SetBounds(l, Top(), w, h);
}

void TLabel::Paint()
{
    TCanvas* c = Canvas();
    // Unless Transparent is set, the client area is filled with Color before the text is drawn.
    if (!transparent_) {
        c->Brush.Color = Color();
        c->Brush.Style = bsSolid;
        c->FillRect(ClientRect());
    }
    QPainter* p = c->Painter();
    // Without a painter nothing beyond the fill is drawn.
    if (!p)
        return;
    p->setFont(Font()->ToQFont());
    // A disabled label draws its text in clGrayText instead of the font colour.
    p->setPen(ColorToQColor(Enabled() ? Font()->Color() : clGrayText));
    int flags = alignment_ == taCenter ? Qt::AlignHCenter : alignment_ == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
    flags |= layout_ == tlCenter ? Qt::AlignVCenter : layout_ == tlBottom ? Qt::AlignBottom : Qt::AlignTop;
    if (wordWrap_)
        flags |= Qt::TextWordWrap;
    // TextShowMnemonic underlines the '&' letter and draws "&&" as '&', matching what AdjustBounds
    // measured.
    if (ShowAccelChar)
        flags |= Qt::TextShowMnemonic;
    p->drawText(QRect(0, 0, Width(), Height()), flags, Caption());
}

// ---- TEdit ---------------------------------------------------------------
TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner)
{
    // The edit's handle is a TLineEdit, which LineEdit() casts back for multi-line support.
    auto* e = new TLineEdit();
    SetHandle(e);
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 21);
    // textEdited comes only from user edits, and the setText inside does not re-emit it. The
    // cursor is restored because setText moves it to the end; Cased keeps the length, so the old
    // position stays valid.
    QObject::connect(e, &QLineEdit::textEdited, e, [this, e](const QString& text) {
        // Typed or pasted text follows CharCase.
        if (charCase_ != ecNormal && Cased(text) != text) {
            int pos = e->cursorPosition();
            e->setText(Cased(text));
            e->setCursorPosition(pos);
        }
    });
    // textChanged also fires for text set from code, so SetText marks the edit Modified and
    // dispatches OnChange as well.
    QObject::connect(e, &QLineEdit::textChanged, e, [this] {
        Modified = true;
        if (OnChange)
            Dispatch([this] { OnChange(this); });
    });
}

QLineEdit* TEdit::Edit() const { return static_cast<QLineEdit*>(Handle()); }
TLineEdit* TEdit::LineEdit() const { return static_cast<TLineEdit*>(Handle()); }
QString TEdit::GetText() const { return Edit()->text(); }

void TEdit::SetText(const QString& v)
{
    QString text = Cased(v);
    // An unchanged text returns early, so no textChanged signal and no OnChange follow.
    if (Edit()->text() == text)
        return;
    Edit()->setText(text);
    // Lines show from the top, as a new text does in a multi-line edit.
    if (MultiLine())
        Edit()->setCursorPosition(0);
}

void TEdit::SetMultiLine(bool multiLine, bool wordWrap, bool vertScrollBar)
{
    LineEdit()->SetMultiLine(multiLine, wordWrap, vertScrollBar);
}

bool TEdit::MultiLine() const { return LineEdit()->MultiLine(); }

QString TEdit::Cased(const QString& s) const
{
    // Character by character, as the system's edit does: "ß" stays "ß" and
    // the text keeps its length.
    if (charCase_ == ecNormal)
        return s;
    QString out = s;
    // Each QChar is mapped on its own; no character is ever replaced by several.
    for (QChar& c : out)
        c = charCase_ == ecUpperCase ? c.toUpper() : c.toLower();
    return out;
}

void TEdit::SetCharCase(TEditCharCase v)
{
    charCase_ = v;
    // Re-applies the new case to the current text through SetText, which fires OnChange only if
    // the text actually changes.
    SetText(Text());
}

void TEdit::SetBorderStyle(TBorderStyle v)
{
    borderStyle_ = v;
    Edit()->setFrame(v != bsNone);
}

// 32767 is QLineEdit's default limit and reads as 0, meaning unlimited; zero or negative values
// are stored back as 32767, so setting 32767 also reads back as 0.
int TEdit::MaxLength() const { return Edit()->maxLength() == 32767 ? 0 : Edit()->maxLength(); }
void TEdit::SetMaxLength(int v) { Edit()->setMaxLength(v <= 0 ? 32767 : v); }
bool TEdit::ReadOnly() const { return Edit()->isReadOnly(); }
void TEdit::SetReadOnly(bool v) { Edit()->setReadOnly(v); }

void TEdit::SetPasswordChar(QChar c)
{
    passwordChar_ = c;
    // A null character means normal echo and any other switches to Password mode; the character
    // itself is only stored here.
    Edit()->setEchoMode(c.isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

// Without a selection, SelStart is the cursor position.
int TEdit::SelStart() const { return Edit()->hasSelectedText() ? Edit()->selectionStart() : Edit()->cursorPosition(); }
void TEdit::SetSelStart(int v) { Edit()->setCursorPosition(v); }
int TEdit::SelLength() const { return int(Edit()->selectedText().size()); }
// Selects v characters starting at the current SelStart.
void TEdit::SetSelLength(int v) { Edit()->setSelection(SelStart(), v); }
QString TEdit::SelText() const { return Edit()->selectedText(); }
void TEdit::SelectAll() { Edit()->selectAll(); }

// ---- TMemo ---------------------------------------------------------------
TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner), lines_(new TMemoStrings(this))
{
    // The memo's handle is a QPlainTextEdit, which TMemoStrings reads and rewrites.
    auto* e = new QPlainTextEdit();
    SetHandle(e);
    SetTabStop(true);
    SetColor(clWindow);
    BridgeWidget(e->viewport());
    SetBounds(0, 0, 185, 89);
    // The memo starts with both scroll bars off.
    SetScrollBars(ssNone);
    QObject::connect(e, &QPlainTextEdit::textChanged, e, [this] {
        Modified = true;
        if (OnChange)
            Dispatch([this] { OnChange(this); });
    });
}

TMemo::~TMemo() { delete lines_; }

QPlainTextEdit* TMemo::Editor() const { return static_cast<QPlainTextEdit*>(Handle()); }
// The widget holds LF line breaks and the program sees CRLF: "a\nb" reads as "a\r\nb".
QString TMemo::GetText() const { return Editor()->toPlainText().replace("\n", "\r\n"); }

void TMemo::SetText(const QString& v)
{
    QString t = v;
    // Only CRLF is converted; a lone CR stays in the text as it is.
    t.replace("\r\n", "\n");
    // The text is set only when it differs, so an equal value fires neither textChanged nor
    // OnChange.
    if (Editor()->toPlainText() != t)
        Editor()->setPlainText(t);
}

bool TMemo::ReadOnly() const { return Editor()->isReadOnly(); }
void TMemo::SetReadOnly(bool v) { Editor()->setReadOnly(v); }

void TMemo::SetWordWrap(bool v)
{
    wordWrap_ = v;
    // Wrapping follows the widget width; off means lines scroll horizontally.
    Editor()->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetScrollBars(TScrollStyle v)
{
    scrollBars_ = v;
    Editor()->setHorizontalScrollBarPolicy(v == ssHorizontal || v == ssBoth ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    Editor()->setVerticalScrollBarPolicy(v == ssVertical || v == ssBoth ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TMemo::SelectAll() { Editor()->selectAll(); }

void TMemo::KeyPress(QChar& Key)
{
    TWinControl::KeyPress(Key);
    // Return and Tab are swallowed unless WantReturns or WantTabs allows them.
    if ((Key == '\r' && !WantReturns) || (Key == '\t' && !WantTabs))
        Key = QChar();
    // A read-only memo keeps the key as the base handler left it.
    if (!Key.isNull() && ReadOnly())
        return;
    // Once the text has MaxLength characters (each line break counting as one), further printable
    // keys are dropped; non-printable keys such as Backspace still pass.
    if (!Key.isNull() && MaxLength > 0 && Key.isPrint() && Editor()->toPlainText().size() >= MaxLength)
        Key = QChar();
}

// ---- TButton -------------------------------------------------------------
TButton::TButton(TComponent* AOwner) : TWinControl(AOwner)
{
    auto* b = new QPushButton();
    // autoDefault is off so focus alone never makes the button default; only SetDefault does.
    b->setAutoDefault(false);
    SetHandle(b);
    SetTabStop(true);
    SetBounds(0, 0, 75, 25);
    // Qt's clicked signal reaches the framework's Click through Dispatch.
    QObject::connect(b, &QPushButton::clicked, b, [this] { Dispatch([this] { Click(); }); });
}

QPushButton* TButton::Button() const { return static_cast<QPushButton*>(Handle()); }
void TButton::TextChanged() { Button()->setText(Caption()); }

void TButton::SetDefault(bool v)
{
    default_ = v;
    Button()->setDefault(v);
}

void TButton::Click()
{
    // The button's ModalResult is copied to its form even when it is mrNone, before the base Click
    // runs.
    if (TCustomForm* form = ParentForm())
        form->ModalResult = ModalResult;
    TWinControl::Click();
}

// ---- TCheckBox -----------------------------------------------------------
TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner)
{
    auto* b = new QCheckBox();
    SetHandle(b);
    SetTabStop(true);
    SetBounds(0, 0, 97, 17);
    // syncing_ stops the echo of SetState's own setCheckState from coming back through this
    // handler.
    QObject::connect(b, &QCheckBox::stateChanged, b, [this](int s) {
        if (syncing_)
            return;
        TCheckBoxState next = s == Qt::Checked ? cbChecked : s == Qt::PartiallyChecked ? cbGrayed : cbUnchecked;
        // A partially checked state from the widget becomes unchecked when AllowGrayed is off.
        if (next == cbGrayed && !AllowGrayed)
            next = cbUnchecked;
        // User changes go through SetState, so they reach Click the same way as changes from code.
        SetState(next);
    });
}

QCheckBox* TCheckBox::Box() const { return static_cast<QCheckBox*>(Handle()); }
void TCheckBox::TextChanged() { Box()->setText(Caption()); }

void TCheckBox::SetState(TCheckBoxState v)
{
    // Tri-state follows AllowGrayed afresh on every SetState call.
    Box()->setTristate(AllowGrayed);
    // The change is judged before state_ is overwritten; setting the same state again never
    // clicks.
    bool changed = v != state_;
    state_ = v;
    syncing_ = true;
    Box()->setCheckState(v == cbChecked ? Qt::Checked : v == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
    syncing_ = false;
    // The framework clicks a check box whenever its state changes.
    if (changed && !Loading())
        Dispatch([this] { Click(); });
}

// ---- TRadioButton --------------------------------------------------------
TRadioButton::TRadioButton(TComponent* AOwner) : TWinControl(AOwner)
{
    auto* b = new QRadioButton();
    SetHandle(b);
    SetTabStop(true);
    SetBounds(0, 0, 113, 17);
    // toggled fires both when turned on and off, from the user and from SetChecked; only turning
    // on clicks, and not while loading.
    QObject::connect(b, &QRadioButton::toggled, b, [this](bool on) {
        if (on && !Loading())
            Dispatch([this] { Click(); });
    });
}

QRadioButton* TRadioButton::Radio() const { return static_cast<QRadioButton*>(Handle()); }
void TRadioButton::TextChanged() { Radio()->setText(Caption()); }
bool TRadioButton::Checked() const { return Radio()->isChecked(); }
void TRadioButton::SetChecked(bool v) { Radio()->setChecked(v); }

// ---- TGroupBox -----------------------------------------------------------
TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner)
{
    // Default size is 185 by 105.
    SetHandle(new QGroupBox());
    SetBounds(0, 0, 185, 105);
}

void TGroupBox::TextChanged() { static_cast<QGroupBox*>(Handle())->setTitle(Caption()); }

TRect TGroupBox::AdjustClientRect() const
{
    // Children sit below a title one font line tall, 2 pixels in from the sides and bottom: a 185
    // by 105 client with a 16-pixel font gives Rect(2, 16, 183, 103). The max calls keep the
    // rectangle from inverting on tiny boxes.
    int top = QFontMetrics(Font()->ToQFont()).height();
    return Rect(2, top, std::max(2, ClientWidth() - 2), std::max(top, ClientHeight() - 2));
}

// ---- TListBox ------------------------------------------------------------
namespace {

// Paints owner-drawn items through the list box; plain items as Qt does.
class TListBoxDelegate : public QStyledItemDelegate {
public:
    TListBoxDelegate(TListBox* box, QObject* parent) : QStyledItemDelegate(parent), box_(box) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Standard style, or a box that cannot dispatch right now, is painted by Qt's own
        // delegate.
        if (box_->Style() == lbStandard || !box_->CanDispatch()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        TOwnerDrawState state;
        // Qt's option state is translated into the framework's owner-draw state set.
        if (option.state & QStyle::State_Selected) state.Include(odSelected);
        if (option.state & QStyle::State_HasFocus) state.Include(odFocused);
        if (!(option.state & QStyle::State_Enabled)) state.Include(odDisabled);
        const QRect& r = option.rect;
        box_->PaintItem(painter, Bounds(r.x(), r.y(), r.width(), r.height()), index.row(), state);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // In multi-column mode each item is a column wide: a client width of 200 with 3 columns
        // gives 66.
        int width = box_->Columns() > 0 ? box_->ClientWidth() / box_->Columns() : box_->ClientWidth();
        int height = box_->ItemHeight();
        // Variable owner-draw lets MeasureItem change the height, standard style takes Qt's height
        // if it is larger, and fixed owner-draw uses ItemHeight as is; both sizes are at least 1.
        if (box_->Style() == lbOwnerDrawVariable)
            box_->MeasureItem(index.row(), height);
        else if (box_->Style() == lbStandard)
            height = std::max(height, QStyledItemDelegate::sizeHint(option, index).height());
        return QSize(std::max(1, width), std::max(1, height));
    }

private:
    TListBox* box_;
};

}  // namespace

TListBox::TListBox(TComponent* AOwner) : TWinControl(AOwner), items_(new TListWidgetStrings(this))
{
    auto* l = new QListWidget();
    // The delegate is parented to the list widget, so Qt deletes it with the widget.
    l->setItemDelegate(new TListBoxDelegate(this, l));
    // Non-uniform sizes make Qt ask sizeHint for each row, which variable-height items need.
    l->setUniformItemSizes(false);
    SetHandle(l);
    SetTabStop(true);
    SetColor(clWindow);
    BridgeWidget(l->viewport());
    SetBounds(0, 0, 121, 97);
    // Mouse clicks on items dispatch Click.
    QObject::connect(l, &QListWidget::itemClicked, l, [this] { Dispatch([this] { Click(); }); });
    // currentRowChanged also fires for changes from code; requiring focus and no pressed left
    // button limits it to keyboard moves, so a mouse click is not counted twice.
    QObject::connect(l, &QListWidget::currentRowChanged, l, [this, l] {
        // Keyboard moves click, as in the framework; mouse clicks come above.
        if (l->hasFocus() && !(QGuiApplication::mouseButtons() & Qt::LeftButton))
            Dispatch([this] { Click(); });
    });
}

TListBox::~TListBox()
{
    BeginDestroy();
    delete items_;
}

void TListBox::SetStyle(TListBoxStyle v)
{
    style_ = v;
    UpdateLayout();
}

void TListBox::SetColumns(int v)
{
    columns_ = std::max(0, v);
    UpdateLayout();
}

void TListBox::SetItemHeight(int v)
{
    // Non-positive heights are ignored, but the layout is still refreshed.
    if (v > 0)
        itemHeight_ = v;
    UpdateLayout();
}

void TListBox::Resize()
{
    TWinControl::Resize();
    // Item width depends on client width, so every resize lays the items out again.
    UpdateLayout();
}

void TListBox::UpdateLayout()
{
    QListWidget* l = List();
    l->setFlow(QListView::TopToBottom);
    // With columns, items flow top to bottom and wrap into further columns that scroll sideways; a
    // single column has no horizontal scroll bar.
    l->setWrapping(columns_ > 0);
    l->setResizeMode(QListView::Adjust);
    l->setHorizontalScrollBarPolicy(columns_ > 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    l->setSpacing(0);
    // doItemsLayout makes Qt ask the delegate's sizeHint again for every row.
    l->doItemsLayout();
    l->viewport()->update();
}

TRect TListBox::ItemRect(int Index) const
{
    // An index out of range gives an empty rectangle; others are in viewport coordinates.
    if (Index < 0 || Index >= Count())
        return {};
    QRect r = List()->visualItemRect(List()->item(Index));
    return Bounds(r.x(), r.y(), r.width(), r.height());
}

int TListBox::ItemAtPos(TPoint Pos, bool Existing) const
{
    QListWidgetItem* item = List()->itemAt(Pos.X, Pos.Y);
    if (item)
        return List()->row(item);
    // No item at the point gives -1 when Existing is set, else Count, the position after the last
    // item.
    return Existing ? -1 : Count();
}

void TListBox::PaintItem(QPainter* painter, const TRect& rect, int index, TOwnerDrawState state)
{
    // The canvas is reset to the box's font and colour for each item; selected items get highlight
    // colours before OnDrawItem sees the canvas.
    canvas_.BeginWith(painter);
    canvas_.Font.Assign(Font());
    canvas_.Brush.Style = bsSolid;
    canvas_.Brush.Color = Color();
    if (state.Contains(odSelected)) {
        canvas_.Brush.Color = clHighlight;
        canvas_.Font.SetColor(clHighlightText);
    }
    // Clipping keeps owner drawing inside the item's rectangle.
    painter->setClipRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()));
    Dispatch([&] { DrawItem(index, rect, state); });
    canvas_.Release();
}

void TListBox::DrawItem(int Index, TRect Rect, TOwnerDrawState State)
{
    // An OnDrawItem handler replaces the default drawing entirely.
    if (OnDrawItem) {
        OnDrawItem(this, Index, Rect, State);
        return;
    }
    // The default fills the rectangle and writes the item text 2 pixels in from the left.
    canvas_.FillRect(Rect);
    if (Index >= 0 && Index < Count())
        canvas_.TextOut(Rect.Left + 2, Rect.Top, items_->Get(Index));
}

void TListBox::MeasureItem(int Index, int& Height)
{
    if (OnMeasureItem)
        OnMeasureItem(this, Index, Height);
}

QListWidget* TListBox::List() const { return static_cast<QListWidget*>(Handle()); }
int TListBox::ItemIndex() const { return List()->currentRow(); }

void TListBox::SetItemIndex(int v)
{
    // Signals are blocked so setting the index from code never clicks. Any index outside
    // 0..Count-1 leaves no current row, and a negative one also clears the selection.
    QSignalBlocker block(List());
    List()->setCurrentRow(v < 0 || v >= Count() ? -1 : v);
    if (v < 0)
        List()->clearSelection();
}

bool TListBox::Selected(int i) const
{
    // Unlike ItemIndex, Selected and SetSelected throw EListError on a bad index.
    if (i < 0 || i >= Count())
        throw EListError("Listenindex überschreitet das Maximum");
    return List()->item(i)->isSelected();
}

void TListBox::SetSelected(int i, bool v)
{
    if (i < 0 || i >= Count())
        throw EListError("Listenindex überschreitet das Maximum");
    List()->item(i)->setSelected(v);
}

// Single-selection boxes report -1 rather than a count.
int TListBox::SelCount() const { return multiSelect_ ? int(List()->selectedItems().size()) : -1; }

void TListBox::SetMultiSelect(bool v)
{
    multiSelect_ = v;
    List()->setSelectionMode(v ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TListBox::SetSorted(bool v)
{
    sorted_ = v;
    // Turning sorting off stops future sorting but keeps the current order.
    List()->setSortingEnabled(v);
    if (v)
        List()->sortItems();
}

int TListBox::TopIndex() const
{
    // The item under viewport point (2, 2) is the first visible one; an empty list gives 0.
    QListWidgetItem* item = List()->itemAt(2, 2);
    return item ? List()->row(item) : 0;
}

void TListBox::SetTopIndex(int v)
{
    // Indexes out of range are ignored.
    if (v >= 0 && v < Count())
        List()->scrollToItem(List()->item(v), QAbstractItemView::PositionAtTop);
}

// ---- TComboBox -----------------------------------------------------------
TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner), items_(new TComboStrings(this))
{
    auto* c = new QComboBox();
    // NoInsert stops Enter from adding the edit text to the items.
    c->setInsertPolicy(QComboBox::NoInsert);
    SetHandle(c);
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 145, 21);
    // New combo boxes are editable drop-downs showing at most 8 items.
    SetStyle(csDropDown);
    SetDropDownCount(8);
    // A choice by the user clicks and changes; code that sets ItemIndex does not.
    QObject::connect(c, &QComboBox::activated, c, [this] {
        Dispatch([this] { Click(); });
        // Change is dispatched only if dispatching is allowed at that moment; Click is always
        // handed to Dispatch.
        if (CanDispatch())
            Dispatch([this] { Change(); });
    });
}

TComboBox::~TComboBox() { delete items_; }

void TComboBox::Change()
{
    if (OnChange)
        OnChange(this);
}

QComboBox* TComboBox::Combo() const { return static_cast<QComboBox*>(Handle()); }

void TComboBox::SetStyle(TComboBoxStyle v)
{
    style_ = v;
    QComboBox* c = Combo();
    // csDropDown and csSimple are editable and every other style is not. When editability does not
    // change, only style_ is stored and nothing is reconnected.
    bool editable = v == csDropDown || v == csSimple;
    if (c->isEditable() == editable)
        return;
    c->setEditable(editable);
    if (editable) {
        BridgeWidget(c->lineEdit());
        // Typing in the edit part dispatches Change without Click.
        QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [this] { Dispatch([this] { Change(); }); });
    }
}

int TComboBox::ItemIndex() const { return Combo()->currentIndex(); }

void TComboBox::SetItemIndex(int v)
{
    QSignalBlocker block(Combo());
    // Signals are blocked, so no Click or Change follows. An index out of range leaves no current
    // item; a negative one also empties the edit text of an editable combo.
    Combo()->setCurrentIndex(v < 0 || v >= Combo()->count() ? -1 : v);
    if (v < 0 && Combo()->isEditable())
        Combo()->setEditText(QString());
}

QString TComboBox::GetText() const { return Combo()->currentText(); }

void TComboBox::SetText(const QString& v)
{
    QSignalBlocker block(Combo());
    if (Combo()->isEditable()) {
        // The lookup ignores case, but an item becomes current only on an exact match; the edit
        // text is set to v either way. With "Berlin" listed, SetText("berlin") keeps the index and
        // shows "berlin".
        int i = Combo()->findText(v, Qt::MatchFixedString);
        if (i >= 0 && Combo()->itemText(i) == v)
            Combo()->setCurrentIndex(i);
        Combo()->setEditText(v);
    } else {
        // A non-editable combo selects the first match ignoring case, or nothing (-1) if none
        // matches.
        Combo()->setCurrentIndex(Combo()->findText(v, Qt::MatchFixedString));
    }
}

int TComboBox::DropDownCount() const { return Combo()->maxVisibleItems(); }
// At least one visible item is kept.
void TComboBox::SetDropDownCount(int v) { Combo()->setMaxVisibleItems(std::max(1, v)); }

void TComboBox::SetSorted(bool v)
{
    sorted_ = v;
    // The current items are sorted once, ignoring case; later additions are not sorted here, and
    // turning Sorted off does not restore the old order.
    if (v) {
        QStringList l = items_->ToStringList();
        l.sort(Qt::CaseInsensitive);
        items_->Assign(l);
    }
}

// A non-editable combo has no line edit and reports 0; unlike TEdit, 32767 reads back as it is.
int TComboBox::MaxLength() const { return Combo()->lineEdit() ? Combo()->lineEdit()->maxLength() : 0; }

void TComboBox::SetMaxLength(int v)
{
    if (Combo()->lineEdit())
        Combo()->lineEdit()->setMaxLength(v <= 0 ? 32767 : v);
}

bool TComboBox::DroppedDown() const { return Combo()->view() && Combo()->view()->isVisible(); }

void TComboBox::SetDroppedDown(bool v)
{
    if (v) {
        // OnDropDown is dispatched before the popup is shown.
        if (OnDropDown)
            Dispatch([this] { OnDropDown(this); });
        Combo()->showPopup();
    } else {
        Combo()->hidePopup();
    }
}

void TComboBox::Clear()
{
    // Clearing the items keeps the edit text, but SetItemIndex(-1) then empties it for editable
    // combos.
    items_->Clear();
    SetItemIndex(-1);
}

// ---- TScrollBar ----------------------------------------------------------
TScrollBar::TScrollBar(TComponent* AOwner) : TWinControl(AOwner)
{
    // New scroll bars are horizontal, range 0 to 100, with small and large steps of 1.
    auto* b = new QScrollBar(Qt::Horizontal);
    b->setRange(0, 100);
    b->setSingleStep(1);
    b->setPageStep(1);
    SetHandle(b);
    SetTabStop(true);
    SetBounds(0, 0, 121, 16);
    // valueChanged fires for changes from code as well as from the user, and each dispatches
    // OnChange.
    QObject::connect(b, &QScrollBar::valueChanged, b, [this] {
        if (OnChange)
            Dispatch([this] { OnChange(this); });
    });
}

QScrollBar* TScrollBar::Bar() const { return static_cast<QScrollBar*>(Handle()); }

void TScrollBar::SetKind(TScrollBarKind v)
{
    kind_ = v;
    Bar()->setOrientation(v == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
}

int TScrollBar::Min() const { return Bar()->minimum(); }
int TScrollBar::Max() const { return Bar()->maximum(); }
int TScrollBar::Position() const { return Bar()->value(); }
void TScrollBar::SetMin(int v) { Bar()->setMinimum(v); }
void TScrollBar::SetMax(int v) { Bar()->setMaximum(v); }
void TScrollBar::SetPosition(int v) { Bar()->setValue(v); }

void TScrollBar::SetParams(int APosition, int AMin, int AMax)
{
    // The range is set before the value, so Qt clamps the position into the new range.
    Bar()->setRange(AMin, AMax);
    Bar()->setValue(APosition);
}

int TScrollBar::SmallChange() const { return Bar()->singleStep(); }
void TScrollBar::SetSmallChange(int v) { Bar()->setSingleStep(v); }
int TScrollBar::LargeChange() const { return Bar()->pageStep(); }
void TScrollBar::SetLargeChange(int v) { Bar()->setPageStep(v); }
// PageSize and LargeChange share Qt's pageStep, so setting one changes the other.
int TScrollBar::PageSize() const { return Bar()->pageStep(); }
void TScrollBar::SetPageSize(int v) { Bar()->setPageStep(v); }
