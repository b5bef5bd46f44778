/*
 * Tab sheets join a page control by being parented to it: the page control keeps them in its
 * pages_ list and mirrors that list into a QTabWidget, while a sheet leaves its geometry and
 * visibility to the tab widget. A tab switch by the user goes through OnChanging, which can send
 * the tab widget back, and then OnChange; switches the code makes run under syncing_ and raise
 * neither. The status bar paints its panels itself from its panel list, and each panel asks the
 * bar to repaint when its text or width changes. The progress bar wraps a QProgressBar and keeps
 * its position inside its range.
 */
#include "platform/ui/com_ctrls.h"

#include <QFontMetricsF>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>

#include <cmath>

#include "platform/ui/ext_ctrls.h"
#include "platform/ui/forms.h"

// ---- TTabSheet -----------------------------------------------------------
TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner)
{
    // No background fill of its own, so what the tab widget paints behind the page shows through.
    Handle()->setAutoFillBackground(false);
}

TTabSheet::~TTabSheet()
{
    BeginDestroy();
    // Null when the page control went first, since its destructor clears this pointer on every
    // sheet.
    if (pageControl_)
        pageControl_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* p) { SetParent(p); }

void TTabSheet::SetParent(TWinControl* AParent)
{
    // Moving away from one page control takes the page out of its list before the parent changes.
    if (pageControl_ && pageControl_ != AParent) {
        pageControl_->RemovePage(this);
        pageControl_ = nullptr;
    }
    TWinControl::SetParent(AParent);
    // Only a TPageControl parent makes this a page; the pc != pageControl_ test keeps a repeated
    // parenting to the same control from inserting it twice.
    if (auto pc = dynamic_cast<TPageControl*>(AParent); pc && pc != pageControl_) {
        pageControl_ = pc;
        pc->InsertPage(this);
    }
}

int TTabSheet::PageIndex() const
{
    if (!pageControl_)
        return -1;
    auto& pages = pageControl_->pages_;
    // The place in the page list, which SyncTabs also makes the tab's place; hidden tabs still
    // count.
    return int(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetTabVisible(bool v)
{
    tabVisible_ = v;
    if (pageControl_)
        pageControl_->SyncTabs();
}

// Inside a page control the tab widget sizes the page, so the widget's own size is the client
// area.
int TTabSheet::ClientWidth() const { return pageControl_ ? Handle()->width() : TWinControl::ClientWidth(); }
int TTabSheet::ClientHeight() const { return pageControl_ ? Handle()->height() : TWinControl::ClientHeight(); }

void TTabSheet::WidgetResized()
{
    if (pageControl_) {
        QRect g = Handle()->geometry();
        // The tab widget placed the page; its geometry becomes the stored bounds before the child
        // controls are aligned to it.
        StoreBounds(g.x(), g.y(), g.width(), g.height());
        AlignControls();
    }
}

void TTabSheet::TextChanged()
{
    if (pageControl_)
        pageControl_->SyncTabs();
}

void TTabSheet::ApplyBounds()
{
    // While it is a page, the tab widget owns its geometry and visibility, so stored bounds and
    // Visible are not pushed to the widget.
    if (!pageControl_)
        TWinControl::ApplyBounds();
}

void TTabSheet::ApplyVisible()
{
    if (!pageControl_)
        TWinControl::ApplyVisible();
}

// ---- TPageControl --------------------------------------------------------
TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner)
{
    auto* t = new QTabWidget();
    SetHandle(t);
    SetTabStop(true);
    SetBounds(0, 0, 289, 193);
    QObject::connect(t, &QTabWidget::currentChanged, t, [this](int) {
        // Switches made by SyncTabs, SetActivePage and the veto below all run under syncing_ and
        // are ignored here, as is any while CanDispatch() says no.
        if (syncing_ || !CanDispatch())
            return;
        TTabSheet* next = ActivePage();
        int nextIndex = next ? next->PageIndex() : -1;
        if (nextIndex == shownIndex_)
            return;
        bool allow = true;
        if (OnChanging)
            Dispatch([&] { OnChanging(this, allow); });
        // A veto takes effect only while the old page is still valid; with shownIndex_ at -1 the
        // change goes through. Example: page 0 shown, the user clicks tab 2, OnChanging clears
        // allow: the tab widget is set back to page 0 and shownIndex_ stays 0.
        if (!allow && shownIndex_ >= 0 && shownIndex_ < PageCount()) {
            syncing_ = true;
            Tabs()->setCurrentWidget(pages_[size_t(shownIndex_)]->Handle());
            syncing_ = false;
            return;
        }
        shownIndex_ = nextIndex;
        if (OnChange)
            Dispatch([this] { OnChange(this); });
    });
}

TPageControl::~TPageControl()
{
    BeginDestroy();
    // Blocked so the tab widget losing its pages raises no currentChanged into a control being
    // destroyed.
    Tabs()->blockSignals(true);
    // The sheets go with the parent's children; they must not call back.
    for (TTabSheet* p : pages_)
        p->pageControl_ = nullptr;
    pages_.clear();
}

QTabWidget* TPageControl::Tabs() const { return static_cast<QTabWidget*>(Handle()); }

void TPageControl::InsertPage(TTabSheet* p)
{
    // Appended, so a new sheet becomes the last tab.
    pages_.push_back(p);
    SyncTabs();
}

void TPageControl::RemovePage(TTabSheet* p)
{
    pages_.erase(std::remove(pages_.begin(), pages_.end(), p), pages_.end());
    // While the control is being destroyed the tab widget is left as it is.
    if (!Destroying())
        SyncTabs();
}

void TPageControl::SyncTabs()
{
    // syncing_ keeps the currentChanged that insertTab and removeTab raise out of the change
    // events.
    syncing_ = true;
    QTabWidget* t = Tabs();
    QWidget* current = t->currentWidget();
    // Moves each page's widget to its index in pages_. Example: pages A, B, C with tabs A, C, B:
    // at i 1, B is found at 2, removed and inserted at 1, giving A, B, C.
    for (size_t i = 0; i < pages_.size(); ++i) {
        QWidget* w = pages_[i]->Handle();
        int at = t->indexOf(w);
        if (at != int(i)) {
            if (at >= 0)
                t->removeTab(at);
            t->insertTab(int(i), w, pages_[i]->Caption());
        }
        // Text and visibility are set on every pass, so caption and TabVisible changes show even
        // when no tab moves.
        t->setTabText(int(i), pages_[i]->Caption());
        t->setTabVisible(int(i), pages_[i]->TabVisible());
    }
    // Moving tabs can change the current one; the page shown before comes back when it is still a
    // tab.
    if (current && t->indexOf(current) >= 0)
        t->setCurrentWidget(current);
    TTabSheet* a = ActivePage();
    // shownIndex_ follows, so the next user switch is compared with the page shown now.
    shownIndex_ = a ? a->PageIndex() : -1;
    syncing_ = false;
}

TTabSheet* TPageControl::ActivePage() const
{
    // Null when the current widget is none of the pages, as with no tabs.
    QWidget* w = Tabs()->currentWidget();
    for (TTabSheet* p : pages_)
        if (p->Handle() == w)
            return p;
    return nullptr;
}

void TPageControl::SetActivePage(TTabSheet* p)
{
    // A null sheet or one of another control is ignored. The switch runs under syncing_, so
    // choosing the page in code raises neither OnChanging nor OnChange.
    if (!p || p->PageControl() != this)
        return;
    syncing_ = true;
    Tabs()->setCurrentWidget(p->Handle());
    shownIndex_ = p->PageIndex();
    syncing_ = false;
}

int TPageControl::ActivePageIndex() const
{
    TTabSheet* p = ActivePage();
    return p ? p->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int i)
{
    if (i >= 0 && i < PageCount())
        SetActivePage(pages_[size_t(i)]);
}

void TPageControl::SetTabPosition(TTabPosition v)
{
    tabPosition_ = v;
    // Only top and bottom are mapped; any value other than tpTop puts the tabs at the bottom.
    Tabs()->setTabPosition(v == tpTop ? QTabWidget::North : QTabWidget::South);
}

// ---- TStatusBar ----------------------------------------------------------
void TStatusPanel::SetText(const QString& v)
{
    text_ = v;
    // A panel not yet in a bar only keeps the value.
    if (bar_)
        bar_->Invalidate();
}

void TStatusPanel::SetWidth(int v)
{
    width_ = v;
    if (bar_)
        bar_->Invalidate();
}

TStatusPanel* TStatusPanels::Add()
{
    // The panel gets the bar so its setters can repaint it.
    panels_.push_back(std::make_unique<TStatusPanel>());
    panels_.back()->bar_ = bar_;
    bar_->Invalidate();
    return panels_.back().get();
}

void TStatusPanels::Delete(int i)
{
    panels_.erase(panels_.begin() + i);
    bar_->Invalidate();
}

void TStatusPanels::Clear()
{
    panels_.clear();
    bar_->Invalidate();
}

TStatusBar::TStatusBar(TComponent* AOwner) : TCustomControl(AOwner), panels_(this)
{
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
}

namespace {
// A panel's text stands inside its frame: the cell ends 2 pixels before the
// next panel, the text keeps 2 pixels from either side of the cell.
constexpr int kPanelAbstand = 2;
constexpr int kTextRand = 2;
}  // namespace

int TStatusBar::PanelWidthFor(const QString& text) const
{
    // Example: text 40.3 px wide rounds up to 41, plus two 2 px margins and the 2 px gap gives 47;
    // Paint then leaves 47 - 2 - 4 = 41 px for the text.
    const int schrift = int(std::ceil(QFontMetricsF(Font()->ToQFont()).horizontalAdvance(text)));
    return schrift + 2 * kTextRand + kPanelAbstand;
}

void TStatusBar::Paint()
{
    TCanvas* c = Canvas();
    c->Brush.Color = Color();
    c->Brush.Style = bsSolid;
    c->FillRect(ClientRect());
    c->Font.Assign(Font());
    c->Brush.Style = bsClear;
    auto cell = [&](TRect r, const QString& text, TAlignment align, TBevelCut bevel) {
        if (bevel != bvNone) {
            // Frame3D gets a copy, so whatever it does to its rectangle leaves r as the full cell
            // for the text.
            TRect f = r;
            Frame3D(c, f, bevel == bvLowered ? clBtnShadow : clBtnHighlight, bevel == bvLowered ? clBtnHighlight : clBtnShadow, 1);
        }
        QPainter* p = c->Painter();
        p->setFont(Font()->ToQFont());
        p->setPen(ColorToQColor(Font()->Color()));
        int h = align == taCenter ? Qt::AlignHCenter : align == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
        // The text is inset kTextRand on each side and 1 px at top and bottom, centred vertically.
        p->drawText(QRect(r.Left + kTextRand, r.Top + 1, r.Width() - 2 * kTextRand, r.Height() - 2),
                    h | Qt::AlignVCenter, text);
    };
    // With no panels the simple text is drawn even when SimplePanel is off, then without a frame.
    if (simplePanel_ || panels_.Count() == 0) {
        cell(Rect(0, 2, Width(), Height()), simpleText_, taLeftJustify, simplePanel_ ? bvLowered : bvNone);
        return;
    }
    int x = 0;
    for (int i = 0; i < panels_.Count(); ++i) {
        TStatusPanel* panel = panels_[i];
        // The last panel reaches the bar's right edge but never shrinks below its own width.
        // Example: bar 300 wide, widths 50, 80, 50: cells 0 to 48, 50 to 128, and the last from
        // 130 takes max(50, 170) = 170, ending at 298.
        int w = i == panels_.Count() - 1 ? std::max(panel->Width(), Width() - x) : panel->Width();
        cell(Rect(x, 2, x + w - kPanelAbstand, Height()), panel->Text(), panel->Alignment, panel->Bevel);
        x += w;
    }
}

// ---- TProgressBar --------------------------------------------------------
TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner)
{
    auto* b = new QProgressBar();
    b->setRange(0, 100);
    b->setValue(0);
    b->setTextVisible(false);
    SetHandle(b);
    SetBounds(0, 0, 150, 16);
}

QProgressBar* TProgressBar::Bar() const { return static_cast<QProgressBar*>(Handle()); }
int TProgressBar::Min() const { return Bar()->minimum(); }
int TProgressBar::Max() const { return Bar()->maximum(); }
int TProgressBar::Position() const { return Bar()->value(); }
void TProgressBar::SetMin(int v) { Bar()->setMinimum(v); }
void TProgressBar::SetMax(int v) { Bar()->setMaximum(v); }
// Clamped to the current range: position 95, Step 10 and maximum 100 give 100 on StepIt.
void TProgressBar::SetPosition(int v) { Bar()->setValue(std::clamp(v, Min(), Max())); }

void TProgressBar::SetOrientation(TProgressBarOrientation v)
{
    orientation_ = v;
    Bar()->setOrientation(v == pbHorizontal ? Qt::Horizontal : Qt::Vertical);
}
