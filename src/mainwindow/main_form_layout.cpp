// The visible part of the main window: the menus, pop-up menus and toolbar
// built from the command vocabulary, the pages of the album view, the
// status bars, gauges and timers, and the binding of every command to its
// handler.

#include "mainwindow/main_form.h"

#include "controls/db_date_edit.h"
#include "datacontrols/db_navigator.h"
#include "datacontrols/dk_db_combo.h"
#include "datacontrols/dk_db_edit.h"
#include "datacontrols/dk_record_view.h"
#include "datagrid/dk_db_grid.h"
#include "datagrid/dk_field_info.h"
#include "datagrid/dk_table.h"
#include "imaging/image_window.h"
#include "album/album_record.h"
#include "mainwindow/main_commands.h"
#include "platform/ui/com_ctrls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ext_ctrls.h"
#include "platform/ui/menus.h"
#include "platform/ui/std_ctrls.h"
#include "shared/qk_auto_button.h"
#include "shared/qk_gauge.h"
#include "shared/qk_ini.h"
#include "shared/qk_wav.h"

#include <QDropEvent>
#include <QTimer>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstring>
#include <functional>

namespace {

using THandler = void (TMainForm::*)(TObject*);

// Pairs a handler name as the command vocabulary spells it with the member function that carries
// it out. The name is matched exactly and case-sensitively by HandlerSuchen, so a spelling that
// differs in any letter or in case from the vocabulary leaves the command without this handler.
struct THandlerName {
    const char* Name;
    THandler Methode;
};

// The handlers that do their work in this version; every other handler
// named by the vocabulary answers that its function is not available yet.
const THandlerName kHandler[] = {
    {"AndereBilderdatenbankoeffnen1Click", &TMainForm::FotoalbenManagerClick},
    {"NurVolltextsucheneuaufbauen1Click", &TMainForm::NurVolltextsucheneuaufbauen1Click},
    {"NeueFotoalbenaufCDsuchen1Click", &TMainForm::NeueFotoalbenaufCDsuchen1Click},
    {"EditiermodusTabelle1Click", &TMainForm::EditiermodusTabelle1Click},
    {"Ende1Click", &TMainForm::Ende1Click},
    {"DurchschnZeitproNutzung1Click", &TMainForm::DurchschnZeitproNutzung1Click},
    {"ResetundNeustart1Click", &TMainForm::ResetundNeustart1Click},
    {"OptionenBilder1Click", &TMainForm::OptionenBilder1Click},
    {"SystemInfo1Click", &TMainForm::SystemInfo1Click},
    {"Tips1Click", &TMainForm::Tips1Click},
    {"Ueber1Click", &TMainForm::Ueber1Click},
    {"LinkaufDesktoperstellen1Click", &TMainForm::LinkaufDesktoperstellen1Click},
    {"Schnelleinstieg1Click", &TMainForm::Schnelleinstieg1Click},
    {"Onlinehilfe1Click", &TMainForm::Onlinehilfe1Click},
    {"SortierHinweisClick", &TMainForm::SortierHinweisClick},
    {"SuchHinweisClick", &TMainForm::SuchHinweisClick},
    {"Hinweis1Click", &TMainForm::Hinweis1Click},
    {"OnlineUpdate1Click", &TMainForm::OnlineUpdate1Click},
    {"GesprocheneProgrammvorstellung2Click", &TMainForm::GesprocheneProgrammvorstellung2Click},
    {"Dateiverschieben1Click", &TMainForm::Dateiverschieben1Click},
    {"HistoryLumadexhis1Click", &TMainForm::HistoryLumadexhis1Click},
    {"Hauptmenueausblenden1Click", &TMainForm::Hauptmenueausblenden1Click},
    {"Hauptmenueeinblenden1Click", &TMainForm::Hauptmenueeinblenden1Click},
    {"TabBar1ausblenden1Click", &TMainForm::TabBar1ausblenden1Click},
    {"TabBar2ausblenden1Click", &TMainForm::TabBar2ausblenden1Click},
    {"BilderToolbarausblenden1Click", &TMainForm::BilderToolbarausblenden1Click},
    {"BilderToolBarAnzeigenClick", &TMainForm::BilderToolBarAnzeigenClick},
    {"Einzelsatzanzeige1Click", &TMainForm::Einzelsatzanzeige1Click},
    {"SatzeditorBilderClick", &TMainForm::SatzeditorBilderClick},
    {"VolltextSuche2Click", &TMainForm::VolltextSuche2Click},
    {"BilderHinzufuegen1Click", &TMainForm::BilderHinzufuegen1Click},
    {"QKAutoButtonBilderHinzufuegenClick", &TMainForm::QKAutoButtonBilderHinzufuegenClick},
    {"Bilderumkopieren1Click", &TMainForm::Bilderumkopieren1Click},
    {"BilderumlopierenStop1Click", &TMainForm::BilderumlopierenStop1Click},
    // Filters.
    {"BilderOhneFilter1Click", &TMainForm::BilderOhneFilter1Click},
    {"BilderFilterAufMarkierte1Click", &TMainForm::BilderFilterAufMarkierte1Click},
    {"BilderFilterAufCDRMarkierteClick", &TMainForm::BilderFilterAufCDRMarkierteClick},
    {"BilderFilterAufHTMLMarkierteClick", &TMainForm::BilderFilterAufHTMLMarkierteClick},
    {"AufNichtVerfuegbare1Click", &TMainForm::AufNichtVerfuegbare1Click},
    {"BilderFilterNichtimZugriff1Click", &TMainForm::BilderFilterNichtimZugriff1Click},
    {"AufBenutzerdefiniert1_2Click", &TMainForm::AufBenutzerdefiniert1_2Click},
    {"AufBenutzerdefiniert2_2Click", &TMainForm::AufBenutzerdefiniert2_2Click},
    {"AufBenutzerdefiniert3_2Click", &TMainForm::AufBenutzerdefiniert3_2Click},
    {"AufLabel2Click", &TMainForm::AufLabel2Click},
    {"AufSerie2Click", &TMainForm::AufSerie2Click},
    {"AufUrheber2Click", &TMainForm::AufUrheber2Click},
    {"AufMotivQualitaet1Click", &TMainForm::AufMotivQualitaet1Click},
    {"AufBildQualitaet1Click", &TMainForm::AufBildQualitaet1Click},
    {"AufBildQuelleClick", &TMainForm::AufBildQuelleClick},
    {"AufPlayliste2Click", &TMainForm::AufPlayliste2Click},
    {"AufBildbreite1Click", &TMainForm::AufBildbreite1Click},
    {"AufBildhoehe1Click", &TMainForm::AufBildhoehe1Click},
    {"DateiDatumVonBis1Click", &TMainForm::DateiDatumVonBis1Click},
    {"ErzeugungsDatumVonBis1Click", &TMainForm::ErzeugungsDatumVonBis1Click},
    {"NurverfuegbareBilderanzeigen1Click", &TMainForm::NurverfuegbareBilderanzeigen1Click},
    // Sorting and searches.
    {"Unsortiert2Click", &TMainForm::Unsortiert2Click},
    {"BilderFeldsucheClick", &TMainForm::BilderFeldsucheClick},
    {"PopupMenuDBGridBilderPopup", &TMainForm::PopupMenuDBGridBilderPopup},
    {"GehezuSatzNr1Click", &TMainForm::GehezuSatzNr1Click},
};

// Scans kHandler from the top with strcmp and returns a pointer into the static table, valid for
// the whole run, or nullptr when the name is not listed. If a name appeared twice, the first row
// would win. The name must be a NUL-terminated string, because strcmp reads it.
const THandlerName* HandlerSuchen(const char* name)
{
    for (const THandlerName& h : kHandler)
        if (std::strcmp(h.Name, name) == 0)
            return &h;
    return nullptr;
}

// Lets the main window see the drops on its window.
class TFensterFilter : public QObject {
public:
    // Stores any callable and hands it every event of the watched object; returning true from the
    // callable swallows the event, and returning false lets Qt deliver it as usual.
    explicit TFensterFilter(std::function<bool(QObject*, QEvent*)> fn) : fn_(std::move(fn)) {}
    bool eventFilter(QObject* watched, QEvent* e) override { return fn_(watched, e); }

private:
    // The callable captures the main form, so the filter must not outlive it; FensterAufbauen
    // parents the filter to the form's widget for that reason.
    std::function<bool(QObject*, QEvent*)> fn_;
};

// Creates a component of type C owned by owner, gives it a Latin-1 name and puts it under parent.
// An empty name, as the label helper passes, leaves the control unnamed, so MenuItem-style lookups
// by name can never find it.
template <typename C>
C* Neu(TComponent* owner, TWinControl* parent, const char* name)
{
    auto* c = new C(owner);
    c->Name = QString::fromLatin1(name);
    c->SetParent(parent);
    return c;
}

// Creates a tab sheet owned by owner, names it, attaches it to the page control and sets its
// caption; the pages appear in the order of the calls.
TTabSheet* Seite(TComponent* owner, TPageControl* pc, const char* name, const QString& caption)
{
    auto* t = new TTabSheet(owner);
    t->Name = QString::fromLatin1(name);
    t->SetPageControl(pc);
    t->SetCaption(caption);
    return t;
}

}  // namespace

// Asks the same three sources in the same order as Handler: this file's table, then the group
// tables, then the maintenance handlers. A name is known when any one of them answers.
bool TMainForm::HandlerVorhanden(const char* name) const
{
    return HandlerSuchen(name) != nullptr || ZusatzBefehl(name) != nullptr || WartungsHandlerVorhanden(name);
}

// Tries the picture-view, copy-and-delete and tool tables in that fixed order and returns the
// first non-null method. A name present in two of these tables therefore always binds to the
// earlier one.
TMainForm::TBefehlsMethode TMainForm::ZusatzBefehl(const char* name)
{
    // The command groups that keep their own handler tables: picture views,
    // copy and delete, tools.
    for (TBefehlsMethode (*suche)(const char*) : {&BildBefehl, &KopierBefehl, &WerkzeugBefehl})
        if (const TBefehlsMethode m = suche(name))
            return m;
    return nullptr;
}

// Resolves a command name into a callable, first from kHandler, then from the group tables, then
// from WartungsHandler. Every found command except the end is wrapped in BefehlAusfuehren, so the
// run bookkeeping in lauf_ brackets each call. An unknown name yields an empty TNotifyEvent, which
// callers must test before calling it.
TNotifyEvent TMainForm::Handler(const char* name)
{
    TNotifyEvent befehl;
    if (const THandlerName* h = HandlerSuchen(name)) {
        const THandler m = h->Methode;
        // Captures this and the member pointer, so the callable is only valid while the form
        // lives.
        befehl = [this, m](TObject* sender) { (this->*m)(sender); };
        // The end is no command that the end would wait for.
        if (m == &TMainForm::Ende1Click)
            return befehl;
    } else if (const TBefehlsMethode m = ZusatzBefehl(name)) {
        // Same binding as above, but for a method taken from one of the group tables.
        befehl = [this, m](TObject* sender) { (this->*m)(sender); };
    } else {
        // The maintenance handlers answer last; an empty result here falls through to the empty
        // return below.
        befehl = WartungsHandler(name);
    }
    // Every command of the table has its handler; an unknown name binds
    // nothing, so the command table's test finds it.
    if (!befehl)
        return {};
    // Each call of the returned callable runs the bound command inside BefehlAusfuehren.
    return [this, befehl](TObject* sender) { BefehlAusfuehren(befehl, sender); };
}

// Calls lauf_.BefehlBeginnt before the command and EndeNachBefehl after it, also when the command
// throws; the exception is rethrown unchanged. This keeps every begin paired with one end, so
// nested commands, such as a handler that calls another wrapped handler, still balance out.
void TMainForm::BefehlAusfuehren(const TNotifyEvent& befehl, TObject* sender)
{
    lauf_.BefehlBeginnt();
    try {
        befehl(sender);
    } catch (...) {
        EndeNachBefehl();
        throw;
    }
    EndeNachBefehl();
}

// Calls EndeZustellen only when lauf_.BefehlEndet reports true. An end that was requested while
// commands were running is therefore handed on only after the command that lauf_ considers the
// last one has finished.
void TMainForm::EndeNachBefehl()
{
    if (lauf_.BefehlEndet())
        EndeZustellen();
}

// Calls Ende1Click directly with no sender, not through the wrapper from Handler, so this request
// is not counted as a running command itself.
void TMainForm::BeendenAnfordern() { Ende1Click(nullptr); }

// kHandler binds the vocabulary name AndereBilderdatenbankoeffnen1Click to this method. That menu
// entry therefore first runs the album manager, and it opens another album only when AlbumManager
// returns true.
void TMainForm::FotoalbenManagerClick(TObject* Sender)
{
    // The album manager dialog (main_form_tools.cpp installs it).
    if (AlbumManager())
        AndereBilderdatenbankoeffnen1Click(Sender);
}

// Plays the sound whose number is in the sender's Tag; MenuesAufbauen copies each command's Ton
// into its item's Tag. A sender that is not a TComponent, including null, plays nothing.
void TMainForm::Ton(TObject* Sender)
{
    if (auto* c = dynamic_cast<TComponent*>(Sender))
        PrgWavSpielen(c->Tag, false);
}

// Scans menuItems_ in build order and compares names without regard to case, so the first matching
// item wins. It returns nullptr for unnamed items, for unknown names and for any call made before
// MenuesAufbauen has filled the list.
TMenuItem* TMainForm::MenuItem(const QString& name) const
{
    for (TMenuItem* m : menuItems_)
        if (m->Name.compare(name, Qt::CaseInsensitive) == 0)
            return m;
    return nullptr;
}

// Same case-insensitive first-match scan over popups_. Before MenuesAufbauen has run it returns
// nullptr, and SetPopupMenu calls then attach no menu at all.
TPopupMenu* TMainForm::PopupMenu(const QString& name) const
{
    for (TPopupMenu* p : popups_)
        if (p->Name.compare(name, Qt::CaseInsensitive) == 0)
            return p;
    return nullptr;
}

// Same case-insensitive first-match scan over buttons_, returning nullptr when no button has that
// name.
TQKAutoButton* TMainForm::ToolbarButton(const QString& name) const
{
    for (TQKAutoButton* b : buttons_)
        if (b->Name.compare(name, Qt::CaseInsensitive) == 0)
            return b;
    return nullptr;
}

// Builds the whole window in a fixed order. The menus come first because the toolbar and the pages
// look up their pop-up menus by name. The timers start disabled, and the form events and the drop
// filter are wired last.
void TMainForm::FensterAufbauen()
{
    SetBounds(0, 0, 800, 600);
    Position = poScreenCenter;
    KeyPreview = true;

    // Timer1 gets neither an interval nor a handler here.
    Timer1 = new TTimer(this);
    Timer1->Name = QStringLiteral("Timer1");
    Timer1->SetEnabled(false);
    Timer2 = new TTimer(this);
    Timer2->Name = QStringLiteral("Timer2");
    Timer2->SetEnabled(false);
    // Only the handler is set here; Timer2's interval is not set in this method.
    Timer2->OnTimer = [this](TObject* s) { Timer2Timer(s); };
    Timer3 = new TTimer(this);
    Timer3->Name = QStringLiteral("Timer3");
    Timer3->SetEnabled(false);
    // Ticks once per second when enabled.
    Timer3->SetInterval(1000);
    Timer3->OnTimer = [this](TObject* s) { Timer3Timer(s); };
    Timer4 = new TTimer(this);
    Timer4->Name = QStringLiteral("Timer4");
    Timer4->SetEnabled(false);
    // The handler switches the timer off before it shows the preview, so each enabling yields a
    // single preview 300 ms later rather than a repeating one.
    Timer4->SetInterval(300);
    Timer4->OnTimer = [this](TObject*) {
        Timer4->SetEnabled(false);
        ZeigeVorschauBildAusBlob();
    };
    QKWAV1 = new TQKWAV(this);
    QKWAV1->Name = QStringLiteral("QKWAV1");

    // Menus before the toolbar and the pages: PopupMenu lookups in SeitenAufbauen and its helpers
    // return nullptr if no pop-up menus exist yet. AnwendungsEreignisseAufbauen runs last, once
    // the controls exist.
    MenuesAufbauen();
    ToolbarAufbauen();
    SeitenAufbauen();
    AnwendungsEreignisseAufbauen();

    // The widths are set on panels 0 to 4, so StatusBarBilder1 must already hold at least five
    // panels when this runs.
    StatusBarBilder1->SetAlign(alBottom);
    StatusBarBilder1->SetHeight(20);
    const int breiten[] = {110, 220, 150, 160, 50};
    for (int i = 0; i < 5; ++i)
        StatusBarBilder1->Panels()->Items(i)->SetWidth(breiten[i]);
    // Both status bars share the StatusBarBilder1Click handler; the sender tells them apart.
    StatusBarBilder1->OnClick = [this](TObject* s) { StatusBarBilder1Click(s); };
    StatusBarBilder2->SetAlign(alBottom);
    StatusBarBilder2->SetHeight(20);
    StatusBarBilder2->OnClick = [this](TObject* s) { StatusBarBilder1Click(s); };

    OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { FormKeyDown(s, k, sh); };
    OnKeyUp = [this](TObject* s, Word& k, TShiftState sh) { FormKeyUp(s, k, sh); };
    // Any mouse press or release on the form stops automatic paging.
    OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { AutoBlaetternStoppen(); };
    OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { AutoBlaetternStoppen(); };
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnActivate = [this](TObject* s) { FormActivate(s); };
    OnCreate = [this](TObject* s) { FormCreate(s); };
    // The program's INI component reads and writes the form's settings through these two form
    // methods.
    QKINI_Prog->OnReadINI = [this](TObject* s) { QKINI_ProgReadINI(s); };
    QKINI_Prog->OnWriteINI = [this](TObject* s) { QKINI_ProgWriteINI(s); };

    // Files dropped on the window.
    if (QWidget* w = Handle()) {
        w->setAcceptDrops(true);
        // The filter is parented to the widget, so Qt deletes it together with the widget;
        // fensterFilter_ keeps a pointer to it.
        auto* filter = new TFensterFilter([this](QObject* o, QEvent* e) { return FensterEreignis(o, e); });
        filter->setParent(w);
        w->installEventFilter(filter);
        fensterFilter_ = filter;
    }
}

// Accepts and consumes a drag-enter only when it carries URLs; every other event passes through
// untouched, because false is returned.
bool TMainForm::FensterEreignis(QObject*, QEvent* e)
{
    if (e->type() == QEvent::DragEnter) {
        auto* d = static_cast<QDragEnterEvent*>(e);
        if (d->mimeData()->hasUrls()) {
            d->acceptProposedAction();
            return true;
        }
    } else if (e->type() == QEvent::Drop) {
        // The cast is sound because the event type was checked as QEvent::Drop.
        auto* d = static_cast<QDropEvent*>(e);
        // Only local files are kept. Dropping two local pictures and one web link gives a list of
        // two paths, and a drop with no local file still accepts the drop and calls
        // DateienFallengelassen with an empty list.
        QStringList dateien;
        for (const QUrl& url : d->mimeData()->urls())
            if (url.isLocalFile())
                dateien << url.toLocalFile();
        d->acceptProposedAction();
        // The list is captured by value and handed to DateienFallengelassen through
        // Application->Guarded.
        Application->Guarded(this, [this, dateien] { DateienFallengelassen(dateien); });
        return true;
    }
    return false;
}

// Walks BefehlsTabelle in its order, skipping toolbar rows. Each change of the Menue column starts
// a new root: the main menu or a new pop-up named after the column. Each menu's rows must
// therefore be adjacent, because a name that came back later would create a second pop-up of that
// name, and PopupMenu would keep returning the first one.
void TMainForm::MenuesAufbauen()
{
    MainMenuBilder = new TMainMenu(this);
    MainMenuBilder->Name = QString::fromLatin1(kHauptmenue);

    // The parents of the levels of the menu being built.
    std::vector<TMenuItem*> ebenen;
    // The menu whose rows are being added; a row with a different Menue value starts a new root.
    QString aktuellesMenue;
    for (const TBefehl& b : BefehlsTabelle()) {
        const QString menue = QString::fromLatin1(b.Menue);
        if (menue == QLatin1String(kToolbar))
            continue;
        if (menue != aktuellesMenue) {
            aktuellesMenue = menue;
            TMenuItem* wurzel = nullptr;
            if (menue == QLatin1String(kHauptmenue)) {
                wurzel = MainMenuBilder->Items();
            } else {
                auto* popup = new TPopupMenu(this);
                popup->Name = menue;
                popups_.push_back(popup);
                wurzel = popup->Items();
            }
            // ebenen[k] is the item that receives the rows of level k. A change of menu starts
            // over with the root alone.
            ebenen.assign(1, wurzel);
        }
        // Ebene trace: from [root], a level-0 row resizes to one entry, is added under root and
        // pushed, giving [root, A]; a level-1 row resizes to two, goes under A and gives [root, A,
        // B]; a following level-0 row cuts back to [root]. A row may therefore go at most one
        // level deeper than the row before it.
        auto* item = new TMenuItem(this);
        item->Name = QString::fromUtf8(b.Name);
        item->SetCaption(QString::fromUtf8(b.Caption));
        item->SetShortCut(b.ShortCut);
        // The Start bits decide the item's first state: hidden, disabled or checked.
        item->SetVisible(!(b.Start & kVersteckt));
        item->SetEnabled(!(b.Start & kGesperrt));
        item->SetChecked(b.Start & kGehakt);
        // Ton reads this Tag to pick the sound that belongs to the item.
        item->Tag = b.Ton;
        // Rows without a handler name, such as submenu headers, get no OnClick. An unknown name
        // gets an empty callable from Handler, which also leaves the item without an action.
        if (b.Handler)
            item->OnClick = Handler(b.Handler);
        ebenen.resize(size_t(b.Ebene) + 1);
        ebenen.back()->Add(item);
        ebenen.push_back(item);
        // Only named items are kept, so MenuItem can never find an unnamed one.
        if (!item->Name.isEmpty())
            menuItems_.push_back(item);
    }
    SetMenu(MainMenuBilder);
}

// Lists the eight pick-list combos of the grid and the record page. The hidden grid combo for
// QUELLE is not among them, while its visible counterpart DBComboBoxBildQuelle2 is. The pointers
// are set in GridAufbauen, so this must not be used before that has run.
std::vector<TdkDBComboBox*> TMainForm::PicklistenCombos() const
{
    return {DBComboboxBilderPlayListe, DBComboBoxBilderQualitaet, DBComboBoxMotivQualitaet, DBComboBoxBilderType,
            DBComboBoxMotivQualitaet2, DBComboBoxBilderQualitaet2, DBComboBoxBildQuelle2, DBComboboxBilderPlayListe2};
}

// Builds the album grid, its navigator and its cell editors, and creates the pick-list combos. The
// four combos ending in 2 are created without a parent here, and EinzelsatzAufbauen later places
// them on the record page.
void TMainForm::GridAufbauen()
{
    // Below the grid, its navigator on a panel of its own.
    PanelBilderEinzelsatzAnzeige = Neu<TPanel>(this, PanelBilderGrid, "PanelBilderEinzelsatzAnzeige");
    PanelBilderEinzelsatzAnzeige->SetAlign(alBottom);
    PanelBilderEinzelsatzAnzeige->SetHeight(25);
    PanelBilderEinzelsatzAnzeige->SetBevelOuter(bvNone);
    PanelBilderEinzelsatzAnzeige->SetCaption(QString());
    // This panel, the navigator, the grid, the page control, the notebook and the large image all
    // share PopupMenuDBGridBilder.
    PanelBilderEinzelsatzAnzeige->SetPopupMenu(PopupMenu(QStringLiteral("PopupMenuDBGridBilder")));
    DBNavigatorBilder = Neu<TDBNavigator>(this, PanelBilderEinzelsatzAnzeige, "DBNavigatorBilder");
    DBNavigatorBilder->SetBounds(0, 0, 240, 25);
    DBNavigatorBilder->SetDataSource(DataSourceBilder);
    DBNavigatorBilder->SetPopupMenu(PopupMenu(QStringLiteral("PopupMenuDBGridBilder")));
    // A navigator click plays the navigator's sound and refreshes the preview for the record it
    // moved to.
    DBNavigatorBilder->OnClick = [this](TObject*, TNavigateBtn) {
        PrgWavSpielen(DBNavigatorBilder->Tag);
        ZeigeVorschauBildAusBlob();
    };
    DBGridBilder = Neu<TdkDBGrid>(this, PanelBilderGrid, "DBGridBilder");
    DBGridBilder->SetAlign(alClient);
    DBGridBilder->SetDataSource(DataSourceBilder);
    // Field, display width, title and the fourth value "No", one column a line.
    static const char* const kSpalten[][3] = {
        {"MARKIERT", "7", "Markiert"},         {"SHORTDESC", "34", "Beschreibung"},
        {"SERIE", "7", "Serie"},               {"FILEDATE", "10", "Dateidatum"},
        {"QUELLE", "10", "Quelle"},            {"LABEL", "20", "Datenträgerbezeichnung"},
        {"PLAYLIST", "14", "Gruppe"},          {"BREITE", "6", "Breite"},
        {"HOEHE", "5", "Höhe"},                {"BYTES", "14", "Bildgröße (bytes)"},
        {"AUFNDATUM", "15", "Erzeugungsdatum"}, {"MOTIV", "15", "Motiv-Qualität"},
        {"QUALITAET", "15", "Bild-Qualität"},  {"ZUGRIFF", "8", "Im Zugriff"},
        {"TYPE", "8", "Bild-Type"},            {"OWNER", "12", "Urheber"},
        {"PFAD", "27", "Bildpfad"},            {"RESERVE1", "15", "Benutzerdefiniert1"},
        {"RESERVE2", "15", "Benutzerdefiniert2"}, {"RESERVE3", "15", "Benutzerdefiniert3"}};
    // Each line is the field, a tab, the width, a tab, the title and "\tNo"; for example the SERIE
    // entry becomes "SERIE\t7\tSerie\tNo". The grid shows the fields in the order of kSpalten.
    TStringList spalten;
    for (const auto& sp : kSpalten)
        spalten.Add(QString::fromUtf8(sp[0]) + u'\t' + QString::fromUtf8(sp[1]) + u'\t' + QString::fromUtf8(sp[2]) +
                    QStringLiteral("\tNo"));
    DBGridBilder->SetSelected(spalten);
    // Each opened album starts from this layout (order, widths, titles); the
    // saved grid settings replace it once they exist.
    TableBilder->AfterOpen = [this](TDataSet* ds) {
        dkApplyColumnsToFields(ds, &DBGridBilder->Selected());
        MarkFeldEreignisSetzen(ds);
        LogischeFelderDeutsch(ds);
    };
    // The column titles are push buttons: a click sorts by that column.
    DBGridBilder->SetTitleButtons(true);
    // In edit mode one click ticks a mark; the double click stays the full view.
    DBGridBilder->EditControlOptions.Include(ecoCheckboxSingleClick);
    DBGridBilder->SetPopupMenu(PopupMenu(QStringLiteral("PopupMenuDBGridBilder")));
    DBGridBilder->OnCalcCellColors = [this](TObject*, TField*, TGridDrawState, bool highlight, TFont* font,
                                            TBrush* brush) {
        // With the colour scheme switched off, the grid keeps its default colours.
        if (!Einstellungen().Bool("FarbSystemBenutzen"))
            return;
        // The row being drawn: the dataset's active buffer follows it.
        const bool zugriff = !TableBilder->Active() || TableBilder->FieldByName(QStringLiteral("ZUGRIFF"))->AsBoolean();
        // ZeilenFarbe gets the active record, its reachability and the default colour, and returns
        // the brush colour for the row.
        brush->Color = ZeilenFarbe(TableBilder->ActiveRecord(), zugriff, brush->Color);
        // Highlighted rows always get black text on top of the computed background.
        if (highlight)
            font->SetColor(clBlack);
    };
    DBGridBilder->OnCalcTitleAttributes = [this](TObject*, const QString& feld, TFont*, TBrush* brush, TAlignment&) {
        // The title callback also keeps the status bars in step: with no open album, the first bar
        // shows zero of zero entries and the second bar's first panel is cleared.
        if (!TableBilder->Active()) {
            StatusBarBilder1->Panels()->Items(1)->SetText(QStringLiteral("0 von 0 Einträge angezeigt"));
            StatusBarBilder2->Panels()->Items(0)->SetText(QString());
            return;
        }
        brush->Color = TitelFarbe(feld, brush->Color);
    };
    // Moving a column only sets a flag, which marks the grid layout as changed.
    DBGridBilder->OnColumnMoved = [this](TObject*, int, int) { anzeige_.GridLayoutMerker = true; };
    // The double click resolves Vollbild1Click by name on every call and runs it through the same
    // wrapped path as the menu command.
    DBGridBilder->OnDblClick = [this](TObject*) { Handler("Vollbild1Click")(nullptr); };
    DBGridBilder->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { ZeigeVorschauBildAusBlob(); };
    DBGridBilder->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { AutoBlaetternStoppen(); };
    // Only a key pressed in the grid counts on its release: the release of the
    // Enter that closed a message box arrives here too and must not open the
    // full view.
    DBGridBilder->OnKeyDown = [this](TObject*, Word& key, TShiftState) { gridTasteGedrueckt_ = key; };
    // Opens the full view only for Enter or Space pressed and released in the grid, outside edit
    // mode, with an open table. Example: an Enter that closed a message box arrives here with a
    // stored key of 0, so nothing opens. The stored key is reset on every release, and a missing
    // EditiermodusTabelle1 item also blocks the full view.
    DBGridBilder->OnKeyUp = [this](TObject*, Word& key, TShiftState) {
        ZeigeVorschauBildAusBlob();
        const bool hierGedrueckt = gridTasteGedrueckt_ == key;
        gridTasteGedrueckt_ = 0;
        const TMenuItem* edit = MenuItem(QStringLiteral("EditiermodusTabelle1"));
        if ((key == VK_RETURN || key == VK_SPACE) && hierGedrueckt && edit && !edit->Checked() &&
            TableBilder->Active())
            Handler("Vollbild1Click")(nullptr);
    };
    // Row colours depend on the active record, so a scroll repaints the whole grid.
    DBGridBilder->OnTopRowChanged = [this](TObject*) { DBGridBilder->Invalidate(); };
    // Another program changed the album: the count follows the rows read anew.
    // (From the main loop: the rows show before their count, and rows read
    // anew again meanwhile ask for one count.)
    DBGridBilder->OnRowsReadAgain = [this](TObject*) { BilderSatzAnzahlVormerken(); };

    // The cell controls of the album tables: check boxes and the pick-list
    // combos that edit their fields in the grid.
    TStringList controlType;
    // The first four entries are the check-box fields in the order MARKIERT, ZUGRIFF, ANYWHERE,
    // PRIVAT, each written as "FIELD;CheckBox;Wahr;Falsch". The five combo entries that follow
    // name the hidden grid combo that edits the field.
    for (const char* feld : {"MARKIERT", "ZUGRIFF", "ANYWHERE", "PRIVAT"})
        controlType.Add(QString::fromLatin1(feld) + QStringLiteral(";CheckBox;Wahr;Falsch"));
    const char* const kCombos[][2] = {{"PLAYLIST", "DBComboboxBilderPlayListe"},
                                      {"QUELLE", "DBComboBoxBildQuelle"},
                                      {"MOTIV", "DBComboBoxMotivQualitaet"},
                                      {"QUALITAET", "DBComboBoxBilderQualitaet"},
                                      {"TYPE", "DBComboBoxBilderType"}};
    for (const auto& c : kCombos)
        controlType.Add(QString::fromLatin1(c[0]) + QStringLiteral(";CustomEdit;") + QString::fromLatin1(c[1]));
    TableBilder->SetControlType(controlType);
    // Takes indices 0 and 1 and then 4 to the end, so TableBilder2 and TableBilder3 get MARKIERT
    // and ZUGRIFF plus all five combos, but no ANYWHERE or PRIVAT check boxes. Changing the order
    // of the entries above changes what these tables get.
    TStringList ohneZusatz;
    for (int i = 0; i < 2; ++i)
        ohneZusatz.Add(controlType[i]);
    for (int i = 4; i < controlType.Count(); ++i)
        ohneZusatz.Add(controlType[i]);
    TableBilder2->SetControlType(ohneZusatz);
    TableBilder3->SetControlType(ohneZusatz);
    // The album-manager table gets only the MARKIERT and ZUGRIFF check boxes.
    TStringList manager;
    manager.Add(controlType[0]);
    manager.Add(controlType[1]);
    TableBilderDatenbanken->SetControlType(manager);

    // Every combo made here edits its field through DataSourceBilder.
    const auto combo = [this](const char* name, TWinControl* parent, const char* feld) {
        auto* c = Neu<TdkDBComboBox>(this, parent, name);
        c->SetDataSource(DataSourceBilder);
        c->SetDataField(QString::fromLatin1(feld));
        return c;
    };
    // These five are parented to the form and hidden right after; they are the cell editors that
    // the CustomEdit entries above name.
    DBComboboxBilderPlayListe = combo("DBComboboxBilderPlayListe", this, "PLAYLIST");
    DBComboBoxBilderQualitaet = combo("DBComboBoxBilderQualitaet", this, "QUALITAET");
    DBComboBoxMotivQualitaet = combo("DBComboBoxMotivQualitaet", this, "MOTIV");
    DBComboBoxBildQuelle = combo("DBComboBoxBildQuelle", this, "QUELLE");
    DBComboBoxBilderType = combo("DBComboBoxBilderType", this, "TYPE");
    for (TdkDBComboBox* c : {DBComboboxBilderPlayListe, DBComboBoxBilderQualitaet, DBComboBoxMotivQualitaet,
                             DBComboBoxBildQuelle, DBComboBoxBilderType})
        c->SetVisible(false);
    // Created without a parent; EinzelsatzAufbauen places them with platziere, so it has to run
    // after this method.
    DBComboBoxMotivQualitaet2 = combo("DBComboBoxMotivQualitaet2", nullptr, "MOTIV");
    DBComboBoxBildQuelle2 = combo("DBComboBoxBildQuelle2", nullptr, "QUELLE");
    DBComboboxBilderPlayListe2 = combo("DBComboboxBilderPlayListe2", nullptr, "PLAYLIST");
    DBComboBoxBilderQualitaet2 = combo("DBComboBoxBilderQualitaet2", nullptr, "QUALITAET");
    for (TdkDBComboBox* c : {DBComboBoxMotivQualitaet2, DBComboBoxBildQuelle2, DBComboboxBilderPlayListe2,
                             DBComboBoxBilderQualitaet2}) {
        // Opening the list plays the combo's sound through Ton, which reads the combo's Tag.
        c->OnDropDown = [this](TObject* s) { Ton(s); };
        // PicklisteZugeklappt runs on every close of the list; the combo and the flag passed along
        // are not used.
        c->OnCloseUp = [this](TdkDBComboBox*, bool) { PicklisteZugeklappt(); };
    }
    // Needs all nine combos created above.
    CodeListenSetzen();
}

// Fills the fixed code lists: quality and motif share one list, and the type combo gets one item
// per picture type. MapList is switched on for all nine combos, so each of them shows the name and
// stores the code.
void TMainForm::CodeListenSetzen()
{
    // The coded fields store a number (the type a digit or letter); their
    // combos show the name: each item is the name, a TAB and the stored code.
    // Quality and motif share the quality names; group and source come from
    // the album's side files (PicklistenAnwenden).
    QStringList qualitaet{QStringLiteral("Nicht bewertet\t0")};
    // Seven items in all; for example i = 3 gives "3. Qualität\t3", and an unrated picture stores
    // 0.
    for (int i = 1; i <= 6; ++i)
        qualitaet << QStringLiteral("%1. Qualität\t%1").arg(i);
    QStringList typen;
    // Runs from btUnbekannt to btICO inclusive, one item per code, built from BildTypName and
    // BildTypText joined by a tab.
    for (uint8_t code = btUnbekannt; code <= btICO; ++code)
        typen << BildTypName(code) + u'\t' + BildTypText(code);
    for (TdkDBComboBox* c : {DBComboBoxBilderQualitaet, DBComboBoxMotivQualitaet, DBComboBoxBilderQualitaet2,
                             DBComboBoxMotivQualitaet2})
        c->SetItems(qualitaet);
    DBComboBoxBilderType->SetItems(typen);
    for (TdkDBComboBox* c : {DBComboboxBilderPlayListe, DBComboBoxBildQuelle, DBComboBoxBilderQualitaet,
                             DBComboBoxMotivQualitaet, DBComboBoxBilderType, DBComboBoxMotivQualitaet2,
                             DBComboBoxBildQuelle2, DBComboboxBilderPlayListe2, DBComboBoxBilderQualitaet2})
        c->MapList = true;
}

// Sets up the read-only record-view dialog, with its field list and its window position kept in
// the INI file. It then places the controls of the three data pages, whose sheets SeitenAufbauen
// creates before calling this.
void TMainForm::EinzelsatzAufbauen()
{
    RecordViewDialogBilder = new TdkRecordViewDialog(this);
    RecordViewDialogBilder->Name = QStringLiteral("RecordViewDialogBilder");
    RecordViewDialogBilder->SetDataSource(DataSourceBilder);
    RecordViewDialogBilder->Caption = QStringLiteral("Datensatzübersicht (ReadOnly)");
    RecordViewDialogBilder->Options = TdkRecordViewOptions{rvoHideNavigator,  rvoUseCustomControls, rvoShortenEditBox,
                                                           rvoConfirmCancel,  rvoCloseIsCancel,     rvoMaximizeMemoWidth};
    RecordViewDialogBilder->OKCancelOptions = TdkRecordViewOKCancelOptions{rvokShowOKCancel, rvokAutoCancelRec};
    RecordViewDialogBilder->Font.SetHeight(-13);
    RecordViewDialogBilder->LabelFont.SetHeight(-13);
    RecordViewDialogBilder->NavigatorFlat = true;
    // The fourth column is optional; "<New Line>" is a row of its own.
    static const char* const kSatzeditor[][4] = {
        {"MARKIERT", "7", "Markiert", ""},           {"SHORTDESC", "34", "Beschreibung", ""},
        {"<New Line>", "", "", ""},                  {"BREITE", "6", "Breite", ""},
        {"HOEHE", "5", "Höhe", "No"},                {"BYTES", "14", "Bildgröße (bytes)", "No"},
        {"FILEDATE", "10", "Dateidatum", "No"},      {"AUFNDATUM", "9", "Erzeugungsdatum", "No"},
        {"PLAYLIST", "20", "Slideshow-Liste", ""},   {"MOTIV", "20", "Motiv-Qualität", ""},
        {"QUALITAET", "20", "Bild-Qualität", ""},    {"ZUGRIFF", "8", "Im Zugriff", ""},
        {"LABEL", "20", "Datenträgerbezeichnung", "No"}, {"TYPE", "8", "Bild-Type", "No"},
        {"SERIE", "7", "Serie", "No"},               {"OWNER", "12", "Urheber", "No"},
        {"QUELLE", "20", "Quelle", ""},              {"PFAD", "34", "Bildpfad", ""},
        {"NOTIZ", "17", "Lange Beschreibung", ""},   {"RESERVE1", "15", "Benutzerdefiniert1", "No"},
        {"RESERVE2", "15", "Benutzerdefiniert2", "No"}, {"RESERVE3", "15", "Benutzerdefiniert3", "No"}};
    // An empty fourth column is left off. MARKIERT becomes "MARKIERT\t7\tMarkiert", while HOEHE
    // becomes "HOEHE\t5\tHöhe\tNo".
    for (const auto& z : kSatzeditor) {
        QString zeile = QString::fromUtf8(z[0]) + u'\t' + QString::fromUtf8(z[1]) + u'\t' + QString::fromUtf8(z[2]);
        if (z[3][0])
            zeile += u'\t' + QString::fromUtf8(z[3]);
        RecordViewDialogBilder->Selected.Add(zeile);
    }
    const QString sektion = QStringLiteral("Einstellungen SatzEditorBilder");
    // Without stored values the window computes its place and size (a fresh
    // window's own size would cut the rows off).
    RecordViewDialogBilder->OnAfterCreateControl = [this, sektion](TdkRecordViewForm*, TField*, TControl*) {
        TdkFormPosition& p = RecordViewDialogBilder->FormPosition;
        p.Left = QKINI_Prog->INIReadInteger(sektion, QStringLiteral("Left"), p.Left);
        p.Top = QKINI_Prog->INIReadInteger(sektion, QStringLiteral("Top"), p.Top);
        p.Width = QKINI_Prog->INIReadInteger(sektion, QStringLiteral("Width"), p.Width);
        p.Height = QKINI_Prog->INIReadInteger(sektion, QStringLiteral("Height"), p.Height);
    };
    // Stores the closing window's position and size under the same section and unchecks the
    // SatzeditorBilder menu item, if it exists.
    RecordViewDialogBilder->OnCloseDialog = [this, sektion](TdkRecordViewForm* f) {
        QKINI_Prog->INIWriteInteger(sektion, QStringLiteral("Left"), f->Left());
        QKINI_Prog->INIWriteInteger(sektion, QStringLiteral("Top"), f->Top());
        QKINI_Prog->INIWriteInteger(sektion, QStringLiteral("Width"), f->Width());
        QKINI_Prog->INIWriteInteger(sektion, QStringLiteral("Height"), f->Height());
        if (TMenuItem* item = MenuItem(QStringLiteral("SatzeditorBilder")))
            item->SetChecked(false);
    };

    // The label sits 3 pixels lower than y, so its 16-pixel-high text lines up with the 22-pixel
    // edits placed at the same y. Labels are unnamed.
    const auto label = [this](TWinControl* parent, const QString& text, int x, int y, int w) {
        auto* l = Neu<TLabel>(this, parent, "");
        l->SetCaption(text);
        l->SetTransparent(true);
        l->SetBounds(x, y + 3, w, 16);
        return l;
    };
    // Builds an edit bound to the named field through DataSourceBilder, 22 pixels high.
    const auto edit = [this](const char* name, TWinControl* parent, const char* feld, int x, int y, int w) {
        auto* e = Neu<TdkDBEdit>(this, parent, name);
        e->SetDataSource(DataSourceBilder);
        e->SetDataField(QString::fromLatin1(feld));
        e->SetBounds(x, y, w, 22);
        return e;
    };
    // Gives the parentless combos from GridAufbauen their parent and place.
    const auto platziere = [](TdkDBComboBox* c, TWinControl* parent, int x, int y, int w) {
        c->SetParent(parent);
        c->SetBounds(x, y, w, 22);
    };

    // "Bilddaten Teil1": the thumbnail, file name and folder, description, pick lists.
    TWinControl* t1 = TabSheetBilderDBFTeil1;
    label(t1, QStringLiteral("Dateiname:"), 172, 4, 84);
    // This edit and the memo below are bound to no field here; both are read-only.
    EditDateiname = Neu<TEdit>(this, t1, "EditDateiname");
    EditDateiname->SetBounds(258, 4, 250, 22);
    EditDateiname->SetReadOnly(true);
    label(t1, QStringLiteral("Verzeichnis:"), 172, 30, 84);
    MemoPfad = Neu<TMemo>(this, t1, "MemoPfad");
    MemoPfad->SetBounds(258, 30, 250, 40);
    MemoPfad->SetReadOnly(true);
    label(t1, QStringLiteral("Beschreibung:"), 172, 76, 84);
    DBEditShortDesc = edit("DBEditShortDesc", t1, "SHORTDESC", 258, 76, 250);
    DBEditShortDesc->SetPopupMenu(PopupMenu(QStringLiteral("PopupMenuShortDesc")));
    label(t1, QStringLiteral("Notiz:"), 172, 102, 84);
    DBMemoBilder = Neu<TdkDBMemo>(this, t1, "DBMemoBilder");
    DBMemoBilder->SetDataSource(DataSourceBilder);
    DBMemoBilder->SetDataField(QStringLiteral("NOTIZ"));
    DBMemoBilder->SetBounds(258, 102, 250, 58);
    DBMemoBilder->SetPopupMenu(PopupMenu(QStringLiteral("PopupMenuDBGridBilder")));
    // The marks: user mark, reachable, CD-R mark and HTML mark.
    const struct {
        const char* Name;
        const char* Feld;
        const char* Text;
        const char* Popup;
        int X, Y;
        TdkDBCheckBox** Ziel;
    } kMarken[] = {
        {"DBCheckBoxBildMarkiert", "MARKIERT", "Markiert", "PopupMenuBilderMarkieren", 522, 112, &DBCheckBoxBildMarkiert},
        {"DBCheckBoxBildImZugriff", "ZUGRIFF", "Im Zugriff", "", 648, 112, &DBCheckBoxBildImZugriff},
        {"DBCheckBoxAnywhere", "ANYWHERE", "CDR-Markierung", "PopupMenuOeffentlich", 522, 136, &DBCheckBoxAnywhere},
        {"DBCheckBoxPrivat", "PRIVAT", "HTML-Markierung", "PopupMenuBilderPrivat", 648, 136, &DBCheckBoxPrivat},
    };
    for (const auto& m : kMarken) {
        auto* box = Neu<TdkDBCheckBox>(this, t1, m.Name);
        box->SetCaption(QString::fromUtf8(m.Text));
        box->SetDataSource(DataSourceBilder);
        box->SetDataField(QString::fromLatin1(m.Feld));
        box->SetBounds(m.X, m.Y, 124, 20);
        // Only ZUGRIFF has an empty pop-up name, so its box gets no menu.
        if (m.Popup[0])
            box->SetPopupMenu(PopupMenu(QString::fromLatin1(m.Popup)));
        *m.Ziel = box;
    }
    DBCheckBoxBildImZugriff->ReadOnly = true;  // the availability test sets it
    // Each box's mouse release goes to the matching form method.
    DBCheckBoxBildMarkiert->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        DBCheckBoxBildMarkiertMouseUp(s, b, sh, x, y);
    };
    DBCheckBoxAnywhere->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        DBCheckBoxAnywhereMouseUp(s, b, sh, x, y);
    };
    DBCheckBoxPrivat->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        DBCheckBoxPrivatMouseUp(s, b, sh, x, y);
    };
    DBCheckBoxBildImZugriff->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        DBCheckBoxBildImZugriffMouseUp(s, b, sh, x, y);
    };
    // The four visible pick lists stand in one column at x 618, 26 pixels apart, each with its own
    // pop-up menu.
    label(t1, QStringLiteral("Motiv-Qualität:"), 520, 4, 96);
    platziere(DBComboBoxMotivQualitaet2, t1, 618, 4, 150);
    DBComboBoxMotivQualitaet2->SetPopupMenu(PopupMenu(QStringLiteral("PopupMenuMotivQualitaet")));
    label(t1, QStringLiteral("Bild-Qualität:"), 520, 30, 96);
    platziere(DBComboBoxBilderQualitaet2, t1, 618, 30, 150);
    DBComboBoxBilderQualitaet2->SetPopupMenu(PopupMenu(QStringLiteral("PopupMenuBildQualitaet")));
    label(t1, QStringLiteral("Quelle:"), 520, 56, 96);
    platziere(DBComboBoxBildQuelle2, t1, 618, 56, 150);
    DBComboBoxBildQuelle2->SetPopupMenu(PopupMenu(QStringLiteral("PopupMenuQuelle")));
    label(t1, QStringLiteral("Gruppe:"), 520, 82, 96);
    platziere(DBComboboxBilderPlayListe2, t1, 618, 82, 150);
    DBComboboxBilderPlayListe2->SetPopupMenu(PopupMenu(QStringLiteral("PopupMenuBilderPlayliste")));

    // "Bilddaten Teil2": the picture's data.
    TWinControl* t2 = TabSheetBilderDBFTeil2;
    // One row per data edit: the control name, field, label text, position, edit width and the
    // member that receives the edit.
    struct Zeile {
        const char* Name;
        const char* Feld;
        const char* Text;
        int X, Y, W;
        TdkDBEdit** Ziel;
    };
    const Zeile kTeil2[] = {
        {"DBEditBilderUrheber", "OWNER", "Urheber:", 8, 6, 160, &DBEditBilderUrheber},
        {"DBEditSerie", "SERIE", "Serie:", 8, 34, 160, &DBEditSerie},
        {"DBEditBilderLabel", "LABEL", "Datenträger:", 8, 62, 160, &DBEditBilderLabel},
        {"DBEditBilderLabelKennung", "LABELKENNU", "Kennung:", 8, 90, 160, &DBEditBilderLabelKennung},
        {"DBEditBytes", "BYTES", "Bytes:", 290, 6, 110, &DBEditBytes},
        {"DBEditBreite", "BREITE", "Breite:", 290, 34, 110, &DBEditBreite},
        {"DBEditHoehe", "HOEHE", "Höhe:", 290, 62, 110, &DBEditHoehe},
        {"DBEditBilderDatum", "FILEDATE", "Dateidatum:", 290, 90, 110, &DBEditBilderDatum},
        {"DBEditBilderAUFNDATUM", "AUFNDATUM", "Erzeugt:", 520, 6, 130, &DBEditBilderAUFNDATUM},
        {"DBEditBilderPfad", "PFAD", "Bildpfad:", 520, 34, 240, &DBEditBilderPfad},
    };
    // The label stands at X and the edit 98 pixels to its right; for example BYTES gets its label
    // at 290 and its edit at 388, 110 pixels wide.
    for (const Zeile& z : kTeil2) {
        label(t2, QString::fromUtf8(z.Text), z.X, z.Y, 96);
        *z.Ziel = edit(z.Name, t2, z.Feld, z.X + 98, z.Y, z.W);
    }
    DBEditBilderUrheber->SetPopupMenu(PopupMenu(QStringLiteral("PopupMenuBilderUrheber")));
    DBEditSerie->SetPopupMenu(PopupMenu(QStringLiteral("PopupMenuBilderSerie")));
    DBEditBilderLabel->SetPopupMenu(PopupMenu(QStringLiteral("PopupMenuLabelName")));
    // The creation date once more as a date edit with its calendar; its
    // pop-up writes the date into every shown entry.
    label(t2, QStringLiteral("Kalender:"), 520, 62, 96);
    DBDateEditPlusAUFNDATUM = Neu<TDBDateEditPlus>(this, t2, "DBDateEditPlusAUFNDATUM");
    DBDateEditPlusAUFNDATUM->SetBounds(520 + 98, 62, 130, 22);
    DBDateEditPlusAUFNDATUM->SetDataSource(DataSourceBilder);
    DBDateEditPlusAUFNDATUM->SetDataField(QStringLiteral("AUFNDATUM"));
    // Bound to the same AUFNDATUM field as DBEditBilderAUFNDATUM, so both show the same value.
    DBDateEditPlusAUFNDATUM->SetPopupMenu(PopupMenu(QStringLiteral("PopupMenuErzeugungsdatum")));
    // The program fills these fields; the user reads them.
    for (TdkDBEdit* e : {DBEditBytes, DBEditBreite, DBEditHoehe, DBEditBilderLabelKennung, DBEditBilderPfad,
                         DBEditBilderDatum})
        e->SetReadOnly(true);
    // Narrows the path edit from the 240 pixels of its table row to 150.
    DBEditBilderPfad->SetWidth(150);

    // "Bilddaten Teil3": the user fields.
    TWinControl* t3 = TabSheetBilderDBFTeil3;
    // Builds the three user fields in a loop. For i = 0 the label is LabelBenutzerdefiniert1 at y
    // 6, bound through DBEditBenutzerdefiniert1 to RESERVE1 with PopupMenuBenutzerdefiniert1; for
    // i = 2 the row sits at y 62.
    TLabel** labels[] = {&LabelBenutzerdefiniert1, &LabelBenutzerdefiniert2, &LabelBenutzerdefiniert3};
    TdkDBEdit** edits[] = {&DBEditBenutzerdefiniert1, &DBEditBenutzerdefiniert2, &DBEditBenutzerdefiniert3};
    for (int i = 0; i < 3; ++i) {
        *labels[i] = label(t3, QStringLiteral("Benutzerdefiniert%1").arg(i + 1), 8, 6 + i * 28, 150);
        (*labels[i])->Name = QStringLiteral("LabelBenutzerdefiniert%1").arg(i + 1);
        // The byte arrays stay alive until the edit call on the next lines has taken the name and
        // field out of them.
        const QByteArray name = QStringLiteral("DBEditBenutzerdefiniert%1").arg(i + 1).toLatin1();
        const QByteArray feld = QStringLiteral("RESERVE%1").arg(i + 1).toLatin1();
        *edits[i] = edit(name.constData(), t3, feld.constData(), 160, 6 + i * 28, 300);
        (*edits[i])->SetPopupMenu(PopupMenu(QStringLiteral("PopupMenuBenutzerdefiniert%1").arg(i + 1)));
    }
}

// Builds the hidden gauge panels, the three main pages and the record pages, then fills them. The
// gauge panels are created before the page control, so the alBottom panels take the bottom edge
// and the alClient page control fills what is left.
void TMainForm::SeitenAufbauen()
{
    BilderGaugePanel = Neu<TPanel>(this, this, "BilderGaugePanel");
    BilderGaugePanel->SetAlign(alBottom);
    BilderGaugePanel->SetHeight(22);
    BilderGaugePanel->SetVisible(false);
    QKGaugeBilder = Neu<TQKGauge>(this, BilderGaugePanel, "QKGaugeBilder");
    QKGaugeBilder->SetAlign(alClient);
    BilderGaugePanel2 = Neu<TPanel>(this, this, "BilderGaugePanel2");
    BilderGaugePanel2->SetAlign(alBottom);
    BilderGaugePanel2->SetHeight(22);
    BilderGaugePanel2->SetVisible(false);
    QKGaugeBilder2 = Neu<TQKGauge>(this, BilderGaugePanel2, "QKGaugeBilder2");
    QKGaugeBilder2->SetAlign(alClient);

    PageControlBilder = Neu<TPageControl>(this, this, "PageControlBilder");
    PageControlBilder->SetAlign(alClient);
    TabSheetBilderDatenbank = Seite(this, PageControlBilder, "TabSheetBilderDatenbank", QStringLiteral("Fotoalbum"));
    TabSheetVorschauBilder = Seite(this, PageControlBilder, "TabSheetVorschauBilder", QStringLiteral("Vorschaubilder"));
    // Page order: album, thumbnails and last scanned picture.
    TabSheetGrossBild = Seite(this, PageControlBilder, "TabSheetGrossBild", QStringLiteral("Zuletzt gescannte Bild"));
    PageControlBilder->OnChanging = [this](TObject* s, bool& allow) { PageControlBilderChanging(s, allow); };
    PageControlBilder->OnChange = [this](TObject* s) { PageControlBilderChange(s); };
    PageControlBilder->SetPopupMenu(PopupMenu(QStringLiteral("PopupMenuDBGridBilder")));

    // Page 1: the album grid above the single-record view.
    PageControlBilderdaten = Neu<TPageControl>(this, TabSheetBilderDatenbank, "PageControlBilderdaten");
    PageControlBilderdaten->SetAlign(alBottom);
    PageControlBilderdaten->SetHeight(200);
    TabSheetBilderDBFTeil1 =
        Seite(this, PageControlBilderdaten, "TabSheetBilderDBFTeil1", QStringLiteral("Bilddaten Teil1"));
    TabSheetBilderDBFTeil2 =
        Seite(this, PageControlBilderdaten, "TabSheetBilderDBFTeil2", QStringLiteral("Bilddaten Teil2"));
    TabSheetBilderDBFTeil3 =
        Seite(this, PageControlBilderdaten, "TabSheetBilderDBFTeil3", QStringLiteral("Bilddaten Teil3"));
    PageControlBilderdaten->OnChange = [this](TObject* s) { PageControlBilderdatenChange(s); };
    PanelBilderGrid = Neu<TPanel>(this, TabSheetBilderDatenbank, "PanelBilderGrid");
    PanelBilderGrid->SetAlign(alClient);
    PanelBilderGrid->SetBevelOuter(bvNone);
    PanelBilderGrid->SetCaption(QString());

    // The order matters: GridAufbauen creates the combos that EinzelsatzAufbauen places, and both
    // need the pages created just above.
    GridAufbauen();
    SuchleisteAufbauen();
    EinzelsatzAufbauen();

    // A 160-by-160 thumbnail at the left of the first record page; the labels there start at x
    // 172, to its right.
    PanelVorschaubild1 = Neu<TPanel>(this, TabSheetBilderDBFTeil1, "PanelVorschaubild1");
    PanelVorschaubild1->SetBounds(4, 4, 160, 160);
    PanelVorschaubild1->SetBevelOuter(bvLowered);
    PanelVorschaubild1->SetCaption(QString());
    ImageWindow2 = Neu<TImage>(this, PanelVorschaubild1, "ImageWindow2");
    ImageWindow2->SetAlign(alClient);
    ImageWindow2->SetCenter(true);
    ImageWindow2->SetProportional(true);
    ImageWindow2->SetPopupMenu(PopupMenu(QStringLiteral("PopupMenuVorschauBild")));

    // Page 2: the thumbnails.
    PanelVorschauBilder = Neu<TPanel>(this, TabSheetVorschauBilder, "PanelVorschauBilder");
    PanelVorschauBilder->SetAlign(alClient);
    PanelVorschauBilder->SetBevelOuter(bvNone);
    PanelVorschauBilder->SetCaption(QString());
    PanelVorschauBilder->SetPopupMenu(PopupMenu(QStringLiteral("PopupMenuVorschaubilder")));

    // Page 3: the last scanned picture.
    Notebook1 = Neu<TNotebook>(this, TabSheetGrossBild, "Notebook1");
    Notebook1->SetAlign(alClient);
    // The notebook has a single page, and the large image window fills it.
    TPage* seite = Notebook1->AddPage(QStringLiteral("Default"));
    ImageWindow1 = Neu<TImageWindow>(this, seite, "ImageWindow1");
    ImageWindow1->SetAlign(alClient);
    Notebook1->SetPageIndex(0);
    Notebook1->SetPopupMenu(PopupMenu(QStringLiteral("PopupMenuDBGridBilder")));
    ImageWindow1->SetPopupMenu(PopupMenu(QStringLiteral("PopupMenuDBGridBilder")));

    // The picture view and printing are built once all pages exist.
    BilderAnsichtAufbauen();
    DruckenAufbauen();
    // The window opens on the album page with its first data page in front.
    PageControlBilder->SetActivePage(TabSheetBilderDatenbank);
    PageControlBilderdaten->SetActivePage(TabSheetBilderDBFTeil1);
}
