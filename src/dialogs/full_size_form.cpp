/*
 * Full-screen viewer for album entries. TFullSizeForm shows the picture of the main window's
 * current album row on a black, borderless, screen-sized form, and TTextVollbildForm is an
 * optional stay-on-top strip that shows that row's short description. Navigation commands move the
 * shared dataset first and then call Laden, which finds the file, loads it, test-decodes it and
 * applies the entry's stored orientation and display mode. Each entry keeps its own view state in
 * the album: the display mode at FLAGS position 2, the orientation at position 4 and a zoom factor
 * in ZOOMFACTOR. Before the row changes, ZoomFaktorSpeichern has to run so that the zoom lands on
 * the row being left; the menu's check marks and the window geometry go to the INI file when the
 * form closes.
 */
#include "dialogs/full_size_form.h"

#include "dialogs/bild_finden.h"
#include "imaging/image_window.h"
#include "platform/core/file_utils.h"
#include "platform/core/win_path.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ext_ctrls.h"
#include "platform/ui/menus.h"
#include "platform/ui/std_ctrls.h"
#include "shared/nachrichten_dialog.h"
#include "shared/qk_ini.h"
#include "storage/flags_field.h"
#include "storage/tdbe.h"

#include <algorithm>
#include <functional>
#include <cmath>

namespace {

// Per-entry flag string. Position 2 holds the display mode code '0'..'4' (see ModusCode) and
// position 4 holds the orientation in quarter turns, '0'..'3'.
const QString kFlags = QStringLiteral("FLAGS");
// INI section for the viewer's menu check marks; the next one holds the description window's
// geometry.
const QString kSektion = QStringLiteral("Einstellungen BilderFullSize");
const QString kTextSektion = QStringLiteral("Einstellungen TextVollbildanzeige");
// Cursor shown on the whole screen while the viewer is open, and on the image window while the
// picture is dragged.
constexpr TCursor kGrabHand = 2001;

// The timed notices of the viewer: yellow form, blue text, centred.
void Zeitmeldung(const QString& text, int sekunden)
{
    NachrichtenDialog(QStringLiteral("Info"), text, sekunden, 120, clYellow, clBlue, true);
}

// Rounds half away from zero, so 2.5 becomes 3 and -2.5 becomes -3; used for the panel sizes in
// pixels.
int Runden(double v) { return int(std::lround(v)); }

}  // namespace

// ---- short description -------------------------------------------------------

bool TTextVollbildForm::Abbruch = false;

// Sets up a borderless stay-on-top window whose label can be dragged to move it. Its height,
// width, top and left come from the INI file, falling back to 50 pixels high, the full screen
// width and the current position; closing the window stores those four values again.
TTextVollbildForm::TTextVollbildForm(TComponent* AOwner, TVollbildHauptfenster& hauptfenster)
    : TForm(AOwner), haupt_(hauptfenster)
{
    Name = QStringLiteral("TextVollbildForm");
    SetCaption(QStringLiteral("Kurzbeschreibung"));
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    KeyPreview = true;
    SetColor(haupt_.TextVollbildFarbe());
    Label1 = new TLabel(this);
    Label1->Name = QStringLiteral("Label1");
    Label1->SetParent(this);
    Label1->SetLeft(4);
    Label1->SetTop(4);
    Label1->SetAutoSize(true);
    Label1->SetCursor(crDrag);
    // Only a left-button press starts a drag; the press point is kept in label coordinates.
    Label1->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int x, int y) {
        ziehen_ = b == mbLeft;
        druckPunkt_ = Point(x, y);
    };
    // The form moves by the cursor's offset from the press point. Example: pressed at x=10 and
    // moved to x=30 shifts the form 20 pixels right. The label moves with the form, so the press
    // point stays under the cursor.
    Label1->OnMouseMove = [this](TObject*, TShiftState s, int x, int y) {
        if (ziehen_ && s.Contains(ssLeft))
            SetBounds(Left() + x - druckPunkt_.X, Top() + y - druckPunkt_.Y, Width(), Height());
    };
    Label1->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { ziehen_ = false; };
    OnKeyUp = [this](TObject* s, Word& k, TShiftState sh) { FormKeyUp(s, k, sh); };

    QKINI1 = new TQKINI(this);
    QKINI1->Name = QStringLiteral("QKINI1");
    QKINI1->SetINIFileName(haupt_.IniDatei());
    SetHeight(QKINI1->INIReadInteger(kTextSektion, QStringLiteral("Hoehe"), 50));
    SetWidth(QKINI1->INIReadInteger(kTextSektion, QStringLiteral("Breite"), Screen->Width()));
    SetTop(QKINI1->INIReadInteger(kTextSektion, QStringLiteral("Top"), Top()));
    SetLeft(QKINI1->INIReadInteger(kTextSektion, QStringLiteral("Left"), Left()));
    QKINI1->INILoadFont(QStringLiteral("Fonts"), QStringLiteral("TextVollbild"), Label1->Font());
    OnClose = [this](TObject*, TCloseAction&) {
        QKINI1->INIWriteInteger(kTextSektion, QStringLiteral("Hoehe"), Height());
        QKINI1->INIWriteInteger(kTextSektion, QStringLiteral("Breite"), Width());
        QKINI1->INIWriteInteger(kTextSektion, QStringLiteral("Top"), Top());
        QKINI1->INIWriteInteger(kTextSektion, QStringLiteral("Left"), Left());
    };
    Loaded();
    DoCreate();
}

TTextVollbildForm::~TTextVollbildForm() = default;

// The label sits at (4,4), so the client area is the label plus a 4-pixel margin on every side,
// with a minimum of 40x20. Example: a label of 100x15 gives a client area of 108x23.
void TTextVollbildForm::TextAnzeigen(const QString& text)
{
    Label1->SetCaption(text);
    SetClientWidth(std::max(Label1->Width() + 8, 40));
    SetClientHeight(std::max(Label1->Height() + 8, 20));
}

// Escape sets the static Abbruch flag, which is shared by every instance. The listed keys are the
// viewer's own commands; while this window has the focus they do nothing except show a hint to
// click the picture again.
void TTextVollbildForm::FormKeyUp(TObject*, Word& Key, TShiftState)
{
    if (Key == VK_ESCAPE)
        Abbruch = true;
    switch (Key) {
    case VK_RETURN: case VK_SPACE: case VK_PRIOR: case VK_NEXT: case VK_DOWN: case VK_UP:
    case VK_END: case VK_HOME: case VK_SUBTRACT: case VK_ADD: case VK_ESCAPE:
        ShowMessage(QStringLiteral(
            "Klicken Sie für die Steuerung der Vollbildanzeige bitte zunächst wieder das Bild an...."));
        break;
    default:
        break;
    }
}

// ---- the viewer ----------------------------------------------------------------

TMenuItem* TFullSizeForm::Eintrag(TMenuItem* parent, const char* name, const QString& caption,
                                  void (TFullSizeForm::*handler)(TObject*), TShortCut kurz)
{
    // Every item is owned by the form. A zero shortcut leaves the item without one, and a null
    // handler gives an item with no click action, used as a submenu parent such as Navigation.
    auto* m = new TMenuItem(this);
    m->Name = QString::fromLatin1(name);
    m->SetCaption(caption);
    if (kurz)
        m->SetShortCut(kurz);
    if (handler)
        m->OnClick = [this, handler](TObject* s) { (this->*handler)(s); };
    parent->Add(m);
    return m;
}

// Works directly on the album dataset and record object that the main window hands out, so moving
// through entries here moves that dataset's current row.
TFullSizeForm::TFullSizeForm(TComponent* AOwner, TVollbildHauptfenster& hauptfenster)
    : TForm(AOwner), haupt_(hauptfenster), ds_(hauptfenster.AlbumTabelle()), dbe_(hauptfenster.AlbumDbe())
{
    Name = QStringLiteral("FullSizeForm");
    SetCaption(QStringLiteral("Fullsize"));
    SetBorderStyle(bsNone);
    SetColor(clBlack);
    KeyPreview = true;
    const QString hinweis =
        QStringLiteral("Rechte Maustaste für Funktionsübersicht, Doppelklick um Anzeige zu schliessen....");

    // Black frame around the picture; AnzeigePanelAnpassen resizes and centres it to the picture's
    // stored size.
    PanelPicParent = new TPanel(this);
    PanelPicParent->Name = QStringLiteral("PanelPicParent");
    PanelPicParent->SetParent(this);
    PanelPicParent->SetBevelOuter(bvNone);
    PanelPicParent->SetColor(clBlack);
    PanelPicParent->SetCaption(QString());
    PanelPicParent->SetHint(hinweis);
    PanelPicParent->SetAlign(alClient);

    ImageWindow1 = new TImageWindow(this);
    ImageWindow1->Name = QStringLiteral("ImageWindow1");
    ImageWindow1->SetParent(PanelPicParent);
    ImageWindow1->SetAlign(alClient);
    ImageWindow1->SetShowToolbar(false);
    ImageWindow1->SetShowHorzScroll(false);
    ImageWindow1->SetShowVertScroll(false);
    ImageWindow1->SetShowGauge(false);
    ImageWindow1->SetZoomIncrement(10);
    ImageWindow1->SetBackGroundColor(clBlack);
    ImageWindow1->SetFitStyle(fsBest);
    ImageWindow1->SetHint(hinweis);
    // A picture that cannot be read leaves the window empty; the viewer
    // passes over it instead of stopping at a library dialog.
    ImageWindow1->OnLLError = [this](TPicObjBase*, bool& standard, TPicObjError*) {
        standard = false;
        ladeFehler_ = true;
    };
    ImageWindow1->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { ImageWindow1MouseMove(s, sh, x, y); };

    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->Name = QStringLiteral("PopupMenu1");
    TMenuItem* m = PopupMenu1->Items();
    // Only Ctrl+C, F3, F12 and Ctrl+M are real menu shortcuts; the keys named in the other
    // captions are handled in FormKeyUp.
    Schliessen1 = Eintrag(m, "Schliessen1", QStringLiteral("Schließen (ALT-F4)"), &TFullSizeForm::Schliessen1Click);
    BildinZwischenablage1 = Eintrag(m, "BildinZwischenablage1", QStringLiteral("Bild in Zwischenablage"),
                                    &TFullSizeForm::BildinZwischenablage1Click, ShortCut('C', {ssCtrl}));
    Kurzbeschreibung1 = Eintrag(m, "Kurzbeschreibung1", QStringLiteral("Kurzbeschreibung"),
                                &TFullSizeForm::Kurzbeschreibung1Click, ShortCut(VK_F3, {}));
    Optionen1 = Eintrag(m, "Optionen1", QStringLiteral("Optionen"), &TFullSizeForm::Optionen1Click);
    Toolbaranaus1 = Eintrag(m, "Toolbaranaus1", QStringLiteral("Toolbar an/aus"), &TFullSizeForm::Toolbaranaus1Click);
    Scrollbarssichtbar1 = Eintrag(m, "Scrollbarssichtbar1", QStringLiteral("Scrollbars sichtbar"),
                                  &TFullSizeForm::Scrollbarssichtbar1Click);
    Center1 = Eintrag(m, "Center1", QStringLiteral("In Mitte zentrieren"), &TFullSizeForm::Center1Click);
    Ausschnittselektierbarmachen1 =
        Eintrag(m, "Ausschnittselektierbarmachen1", QStringLiteral("Ausschnitt selektierbar machen"),
                &TFullSizeForm::Ausschnittselektierbarmachen1Click);
    TMenuItem* nav = Eintrag(m, "Navigation1", QStringLiteral("Navigation"), nullptr);
    Naechstes1 = Eintrag(nav, "Naechstes1", QStringLiteral("Nächstes (Pfeil unten)"), &TFullSizeForm::Naechstes1Click);
    N10Bildervor1 = Eintrag(nav, "N10Bildervor1", QStringLiteral("10 Bilder vor (Bild runter)"), &TFullSizeForm::Next10);
    LetztesBild1 = Eintrag(nav, "LetztesBild1", QStringLiteral("Letztes Bild (Ende)"), &TFullSizeForm::LetztesBild1Click);
    Letztes1 = Eintrag(nav, "Letztes1", QStringLiteral("Vorheriges  (Pfeil oben)"), &TFullSizeForm::Letztes1Click);
    N10BilderZurueck1 =
        Eintrag(nav, "N10BilderZurueck1", QStringLiteral("10 Bilder Zurück (Bild rauf)"), &TFullSizeForm::Prior10);
    ErstesBild1 = Eintrag(nav, "ErstesBild1", QStringLiteral("Erstes Bild (Pos1)"), &TFullSizeForm::ErstesBild1Click);
    TMenuItem* anz = Eintrag(m, "Bildanzeige1", QStringLiteral("Anzeige"), nullptr);
    OriginalGroesse1 = Eintrag(anz, "OriginalGroesse1", QStringLiteral("Originalgröße anzeigen"),
                               &TFullSizeForm::OriginalGroesse1Click);
    GanzesBildanzeigen1 = Eintrag(anz, "GanzesBildanzeigen1", QStringLiteral("Ganzes Bild anzeigen"),
                                  &TFullSizeForm::GanzesBildanzeigen1Click);
    AnBreiteanpassen1 = Eintrag(anz, "AnBreiteanpassen1", QStringLiteral("An Breite anpassen"),
                                &TFullSizeForm::AnBreiteanpassen1Click);
    AnHoeheAnpassen1 = Eintrag(anz, "AnHoeheAnpassen1", QStringLiteral("An Höhe Anpassen"),
                               &TFullSizeForm::AnHoeheAnpassen1Click);
    ImFensteranpassen1 = Eintrag(anz, "ImFensteranpassen1", QStringLiteral("Im Fenster anpassen"),
                                 &TFullSizeForm::ImFensteranpassen1Click);
    TMenuItem* dreh = Eintrag(m, "Bilddrehung1", QStringLiteral("Drehung"), nullptr);
    N0OriginalAusrichtung1 = Eintrag(dreh, "N0OriginalAusrichtung1", QStringLiteral("0° (Original-Ausrichtung)"),
                                     &TFullSizeForm::N0OriginalAusrichtung1Click);
    N90drehen1 = Eintrag(dreh, "N90drehen1", QStringLiteral("90° drehen"), &TFullSizeForm::N90drehen1Click);
    N180drehen1 = Eintrag(dreh, "N180drehen1", QStringLiteral("180° drehen"), &TFullSizeForm::N180drehen1Click);
    N270drehen1 = Eintrag(dreh, "N270drehen1", QStringLiteral("270° drehen"), &TFullSizeForm::N270drehen1Click);
    Zoom1 = Eintrag(m, "Zoom1", QStringLiteral("Zoom +10% (Num+)"), &TFullSizeForm::Zoom1Click);
    Zoom2 = Eintrag(m, "Zoom2", QStringLiteral("Zoom -10% (Num-)"), &TFullSizeForm::Zoom2Click);
    SlideShowstart1 = Eintrag(m, "SlideShowstart1", QStringLiteral("SlideShow start"),
                              &TFullSizeForm::SlideShowstart1Click, ShortCut(VK_F12, {}));
    Drucken1 = Eintrag(m, "Drucken1", QStringLiteral("Drucken"), &TFullSizeForm::Drucken1Click);
    Bildexternbearbeiten_3 = Eintrag(m, "Bildexternbearbeiten_3", QStringLiteral("Bild extern bearbeiten"), nullptr);
    // Three entries for external editors. Their captions come from the options in FormShow, and a
    // click passes 1, 2 or 3 together with the current file to the main window.
    TMenuItem** editoren[] = {&Bildexternbearbeiten_31, &Bildexternbearbeiten_32, &Bildexternbearbeiten_33};
    for (int i = 0; i < 3; ++i) {
        auto* e = new TMenuItem(this);
        e->Name = QStringLiteral("Bildexternbearbeiten_3%1").arg(i + 1);
        e->OnClick = [this, i](TObject*) { haupt_.BildExternBearbeiten(i + 1, AktuellesBild); };
        Bildexternbearbeiten_3->Add(e);
        *editoren[i] = e;
    }
    Benutzermarkierung1 = Eintrag(m, "Benutzermarkierung1", QStringLiteral("Benutzermarkierung"),
                                  &TFullSizeForm::Benutzermarkierung1Click, ShortCut('M', {ssCtrl}));

    // Holds only the slide-show toggle; SlideShowstart1Click puts it on the image window while a
    // show runs.
    PopupMenu2 = new TPopupMenu(this);
    PopupMenu2->Name = QStringLiteral("PopupMenu2");
    SlideShowstart2 = Eintrag(PopupMenu2->Items(), "SlideShowstart2", QStringLiteral("SlideShow start"),
                              &TFullSizeForm::SlideShowstart1Click);
    SetPopupMenu(PopupMenu1);
    PanelPicParent->SetPopupMenu(PopupMenu1);
    ImageWindow1->SetPopupMenu(PopupMenu1);

    // Slide-show timer. Its interval comes from SetSlideShowIntervall, and each tick advances one
    // picture.
    Timer1 = new TTimer(this);
    Timer1->Name = QStringLiteral("Timer1");
    Timer1->SetEnabled(false);
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
    // While enabled, it switches KeyPreview back on every 500 ms; Kurzbeschreibung1Click turns the
    // preview off for the length of its input dialog.
    Timer2 = new TTimer(this);
    Timer2->Name = QStringLiteral("Timer2");
    Timer2->SetInterval(500);
    Timer2->OnTimer = [this](TObject*) { KeyPreview = true; };

    // A double click anywhere on the viewer closes it.
    auto schliessen = [this](TObject* s) { Schliessen1Click(s); };
    OnDblClick = schliessen;
    PanelPicParent->OnDblClick = schliessen;
    ImageWindow1->OnDblClick = schliessen;
    OnKeyUp = [this](TObject* s, Word& k, TShiftState sh) { FormKeyUp(s, k, sh); };
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

    QKINI1 = new TQKINI(this);
    QKINI1->Name = QStringLiteral("QKINI1");
    QKINI1->SetINIFileName(haupt_.IniDatei());
    // The INI file is read before the check marks are restored; centring defaults to on and every
    // display mode defaults to off.
    QKINI1->ReadINI();
    OriginalGroesse1->SetChecked(QKINI1->INIReadBool(kSektion, QStringLiteral("OriginalGroesseAnzeigen"), false));
    GanzesBildanzeigen1->SetChecked(QKINI1->INIReadBool(kSektion, QStringLiteral("GanzesBildanzeigen"), false));
    AnBreiteanpassen1->SetChecked(QKINI1->INIReadBool(kSektion, QStringLiteral("AnBreiteanpassen"), false));
    AnHoeheAnpassen1->SetChecked(QKINI1->INIReadBool(kSektion, QStringLiteral("AnHoeheAnpassen"), false));
    ImFensteranpassen1->SetChecked(QKINI1->INIReadBool(kSektion, QStringLiteral("ImFensteranpassen"), false));
    Center1->SetChecked(QKINI1->INIReadBool(kSektion, QStringLiteral("BildZentrieren"), true));
    Ausschnittselektierbarmachen1->SetChecked(
        QKINI1->INIReadBool(kSektion, QStringLiteral("Ausschnittselektierbarmachen"), false));
    ImageWindow1->SelectionEnabled = Ausschnittselektierbarmachen1->Checked();

    // The main window's hints stay off while the viewer exists; FormClose puts back the state
    // saved here.
    hinweiseVorher_ = haupt_.HinweiseAn();
    haupt_.HinweiseSetzen(false);
    SetBounds(0, 0, Screen->Width(), Screen->Height());
    Loaded();
    DoCreate();
}

// Stops the timer so no tick reaches a half-destroyed form. The text window may already have been
// deleted and nulled by FormClose.
TFullSizeForm::~TFullSizeForm()
{
    Timer1->SetEnabled(false);
    delete TextVollbildForm;
}

// The interval is kept between 1 and 60 seconds. Example: 0 gives 1000 ms and 90 gives 60000 ms.
void TFullSizeForm::SetSlideShowIntervall(int sekunden)
{
    Timer1->SetInterval(std::clamp(sekunden, 1, 60) * 1000);
}

// ---- show and close ----------------------------------------------------------

void TFullSizeForm::FormShow(TObject*)
{
    SetBounds(0, 0, Screen->Width(), Screen->Height());
    Screen->SetCursor(kGrabHand);
    const TVollbildOptionen opt = haupt_.VollbildOptionen();
    SetSlideShowIntervall(opt.SlideShowSekunden);
    LeseAusrichtungsFlag();
    // An entry with a stored mode other than '0' gets that mode. For an entry stored as original
    // size ('0'), the first mode checked from the INI settings is applied instead.
    if (FlagLesen(dbe_, kFlags, 2) != QLatin1Char('0')) {
        LeseAnzeigeModusFlag();
    } else {
        TMenuItem* modi[] = {OriginalGroesse1, GanzesBildanzeigen1, AnBreiteanpassen1, AnHoeheAnpassen1,
                             ImFensteranpassen1};
        for (TMenuItem* item : modi)
            if (item->Checked()) {
                // The mode handlers toggle their own item, so the item is unchecked first to make
                // the click switch it on.
                item->SetChecked(false);
                item->Click();
                break;
            }
    }
    TMenuItem* editoren[] = {Bildexternbearbeiten_31, Bildexternbearbeiten_32, Bildexternbearbeiten_33};
    for (int i = 0; i < 3; ++i)
        editoren[i]->SetCaption(opt.EditorNamen[i]);
    // Created only when the option asks for it and none exists yet. It has no owner, so this form
    // deletes it itself.
    if (opt.TextVollbildAnzeige && !TextVollbildForm) {
        TextVollbildForm = new TTextVollbildForm(nullptr, haupt_);
        TextVollbildForm->Show();
    }
    TextAktualisieren();
    MarkierungZeigen();
}

void TFullSizeForm::FormClose(TObject*, TCloseAction&)
{
    // Stopping the timer first keeps a tick from changing the row while the view state is saved.
    Timer1->SetEnabled(false);
    haupt_.HinweiseSetzen(hinweiseVorher_);
    haupt_.PrgWavSpielen(20);
    // An entry whose picture could not be shown keeps its mode.
    if (gezeigt_)
        FlagSchreiben(2, ModusCode());
    ZoomFaktorSpeichern();
    QKINI1->INIWriteBool(kSektion, QStringLiteral("OriginalGroesseAnzeigen"), OriginalGroesse1->Checked());
    QKINI1->INIWriteBool(kSektion, QStringLiteral("GanzesBildanzeigen"), GanzesBildanzeigen1->Checked());
    QKINI1->INIWriteBool(kSektion, QStringLiteral("AnBreiteanpassen"), AnBreiteanpassen1->Checked());
    QKINI1->INIWriteBool(kSektion, QStringLiteral("AnHoeheAnpassen"), AnHoeheAnpassen1->Checked());
    QKINI1->INIWriteBool(kSektion, QStringLiteral("ImFensteranpassen"), ImFensteranpassen1->Checked());
    QKINI1->INIWriteBool(kSektion, QStringLiteral("BildZentrieren"), Center1->Checked());
    QKINI1->INIWriteBool(kSektion, QStringLiteral("Ausschnittselektierbarmachen"),
                         Ausschnittselektierbarmachen1->Checked());
    QKINI1->WriteINI();
    haupt_.VollbildGeschlossen();
    SlideShowLaeuft = false;
    if (TextVollbildForm) {
        TextVollbildForm->Close();
        delete TextVollbildForm;
        TextVollbildForm = nullptr;
    }
    Screen->SetCursor(crDefault);
}

// ---- loading -------------------------------------------------------------------

QString TFullSizeForm::BildPfadErmitteln(bool& gefunden)
{
    // The file is located from the entry's PFAD field, the album folder and the album's read-only
    // state, and another drive is tried only when the options ask for it.
    const TVollbildOptionen opt = haupt_.VollbildOptionen();
    const TBildFund fund = BildDateiFinden(dbe_->GetString(QStringLiteral("PFAD")), haupt_.AlbumOrdner(),
                                           haupt_.AlbumSchreibgeschuetzt(), opt.AnderesLaufwerkTesten);
    gefunden = fund.Vorhanden;
    return fund.Pfad;
}

TFullSizeForm::TLadeErgebnis TFullSizeForm::Laden()
{
    // Cleared first, so a failed load never lets the mode flag or the zoom be written for this
    // entry.
    gezeigt_ = false;
    bool gefunden = false;
    const QString pfad = BildPfadErmitteln(gefunden);
    if (!gefunden) {
        // Nothing is shown for a picture that is not there.
        AktuellesBild.clear();
        ImageWindow1->ImageInWindow()->MakeBlank();
        PanelPicParent->SetVisible(false);
        return leNichtGefunden;
    }
    if (!haupt_.IstInternesBildFormat(pfad)) {
        Zeitmeldung(QStringLiteral("Externes Bildformat, übergehe dieses Bild..."), 2);
        // A picture in an external format leaves the window and AktuellesBild on the previous
        // picture; only a notice is shown.
        return leExtern;
    }
    // The slide-show timer is held during loading so a tick cannot start another load; it is
    // restored to its previous state afterwards.
    const bool lief = Timer1->Enabled();
    Timer1->SetEnabled(false);
    ladeFehler_ = false;
    try {
        ImageWindow1->LoadFromFile(pfad, 0, 0);
    } catch (const std::exception&) {
        ladeFehler_ = true;
    }
    Timer1->SetEnabled(lief);
    // AktuellesBild names the file even when the checks below find it broken.
    AktuellesBild = pfad;
    // The panel stays hidden while the mode and orientation are applied, and becomes visible again
    // only for a picture that is actually shown.
    PanelPicParent->SetVisible(false);
    TImageInWindow* bild = ImageWindow1->ImageInWindow();
    // A header that reads well does not make a picture: unless the window
    // decoded it while loading, decode it at the fitted size now, so a
    // broken file is found before it is shown.
    if (!ladeFehler_ && bild->HasImage() && bild->DecodedPixels().isNull()) {
        // Fitted size with the aspect ratio kept. Example: a 4000x3000 picture in a 1920x1080
        // client area decodes at 1440x1080. The max(1, ...) guards keep both sizes from being
        // zero.
        const QSize passend = QSize(std::max(1, bild->GetImageWidth()), std::max(1, bild->GetImageHeight()))
                                  .scaled(std::max(1, ClientWidth()), std::max(1, ClientHeight()), Qt::KeepAspectRatio);
        bild->EnsureDisplayPixels(passend.width(), passend.height());
    }
    if (ladeFehler_ || !bild->HasImage() || bild->DecodedPixels().isNull()) {
        bild->MakeBlank();
        return leDefekt;
    }
    gezeigt_ = true;
    // Orientation is applied before the mode, so the mode's fitting works on the turned picture.
    LeseAusrichtungsFlag();
    LeseAnzeigeModusFlag();
    TextAktualisieren();
    if (!PanelPicParent->Visible())
        PanelPicParent->SetVisible(true);
    return leGezeigt;
}

bool TFullSizeForm::BildLaden()
{
    // False for a closed or empty dataset, otherwise true only when the current entry's picture
    // was shown.
    if (!ds_ || !ds_->Active() || ds_->IsEmpty())
        return false;
    return Laden() == leGezeigt;
}

// ---- navigation ------------------------------------------------------------------

void TFullSizeForm::Schritt(bool vor)
{
    // Wraps around: stepping past the last row sets Eof and jumps to the first row, and stepping
    // before the first jumps to the last. Each wrap counts as one step.
    if (vor) {
        ds_->Next();
        if (ds_->Eof())
            ds_->First();
    } else {
        ds_->Prior();
        if (ds_->Bof())
            ds_->Last();
    }
}

void TFullSizeForm::Naechstes1Click(TObject*)
{
    // When the program is ending, the slide show stops and nothing moves.
    if (haupt_.ProgrammEndet()) {
        Timer1->SetEnabled(false);
        return;
    }
    if (!ds_->Active() || ds_->IsEmpty())
        return;
    // Saved before moving, so the zoom goes to the row being left.
    ZoomFaktorSpeichern();
    // Forward, passing over entries that cannot be shown, until one is
    // shown or the end is reached.
    for (;;) {
        ds_->Next();
        if (ds_->Eof())
            break;
        // The panel is fitted to the new row's stored size before its picture loads.
        AnzeigePanelAnpassen();
        // Entries whose ZUGRIFF is false are passed over without loading. Entries that are missing
        // or defective make the loop go on; an external format stops it after its notice.
        if (!dbe_->GetLogical(QStringLiteral("ZUGRIFF")))
            continue;
        const TLadeErgebnis r = Laden();
        if (r == leGezeigt || r == leExtern)
            return;
    }
    // Without a slide show, the viewer wraps to the first entry after a message and shows whatever
    // that entry yields.
    if (!SlideShowLaeuft) {
        ShowMessage(QStringLiteral("Letztes Bild erreicht, fahre mit dem ersten Bild fort!"));
        ds_->First();
        Laden();
        return;
    }
    // SlideShowstart1Click toggles the show, so this call stops it and the one at the end starts
    // it again. The restart restarts the timer, which gives the first picture a full interval.
    SlideShowstart1Click(this);
    ds_->First();
    if (Laden() == leExtern) {
        Zeitmeldung(QStringLiteral("Externes Bildformat, gehe zum nächsten Bild..."), 2);
        ds_->Next();
        Laden();
    }
    Zeitmeldung(QStringLiteral("Slideshow am Ende angekommen, fange jetzt wieder mit dem ersten Bild an..."), 6);
    SlideShowstart1Click(this);
}

// Backwards by one entry, wrapping to the last after a message. Unlike forward, it does not skip
// entries that are inaccessible or cannot be shown.
void TFullSizeForm::Letztes1Click(TObject*)
{
    if (!ds_->Active() || ds_->IsEmpty())
        return;
    ZoomFaktorSpeichern();
    ds_->Prior();
    if (ds_->Bof()) {
        ShowMessage(QStringLiteral("Erstes Bild erreicht, fahre mit dem letzen Bild fort!"));
        ds_->Last();
    } else {
        AnzeigePanelAnpassen();
    }
    Laden();
}

// Shared by the jump commands: the zoom of the row being left is saved, then the move runs, then
// the new row loads.
void TFullSizeForm::Springen(const std::function<void()>& bewegung)
{
    if (!ds_->Active() || ds_->IsEmpty())
        return;
    ZoomFaktorSpeichern();
    bewegung();
    Laden();
}

void TFullSizeForm::ErstesBild1Click(TObject*) { Springen([this] { ds_->First(); }); }

void TFullSizeForm::LetztesBild1Click(TObject*) { Springen([this] { ds_->Last(); }); }

// Ten single steps with wrap-around: exactly ten entries on.
void TFullSizeForm::Next10(TObject*)
{
    Springen([this] {
        for (int i = 0; i < 10; ++i)
            Schritt(true);
    });
}

// Mirrors Next10 backwards. Example: in an album of 5 rows, ten steps back return to the starting
// row.
void TFullSizeForm::Prior10(TObject*)
{
    Springen([this] {
        for (int i = 0; i < 10; ++i)
            Schritt(false);
    });
}

// ---- display modes --------------------------------------------------------------

void TFullSizeForm::FlagSchreiben(int position, QChar wert)
{
    // Nothing is written when the flag already holds the value. A write that fails goes through
    // NebenbeiSchreiben and does not interrupt viewing.
    if (!ds_->Active() || ds_->IsEmpty() || FlagLesen(dbe_, kFlags, position) == wert)
        return;
    NebenbeiSchreiben([&] { FlagSetzen(dbe_, kFlags, position, haupt_.AlbumSchreibgeschuetzt(), wert); });
}

// Code of the first checked mode; with none checked it is '1', the whole picture.
QChar TFullSizeForm::ModusCode() const
{
    if (OriginalGroesse1->Checked())
        return u'0';
    if (GanzesBildanzeigen1->Checked())
        return u'1';
    if (AnBreiteanpassen1->Checked())
        return u'2';
    if (AnHoeheAnpassen1->Checked())
        return u'3';
    if (ImFensteranpassen1->Checked())
        return u'4';
    return u'1';
}

void TFullSizeForm::AnzeigeModus(TMenuItem* item, int fit, QChar code)
{
    // The new state is taken before every mode is cleared, so clicking the active mode leaves no
    // mode checked. The fit style is applied and the code is written either way, which is why
    // callers uncheck an item before clicking it to force it on.
    const bool an = !item->Checked();
    for (TMenuItem* i : {OriginalGroesse1, GanzesBildanzeigen1, AnBreiteanpassen1, AnHoeheAnpassen1, ImFensteranpassen1})
        i->SetChecked(false);
    item->SetChecked(an);
    if (fit == fsNone)
        ImageWindow1->ShowOriginalSize();
    else
        ImageWindow1->SetFitStyle(TFitStyle(fit));
    FlagSchreiben(2, code);
}

void TFullSizeForm::OriginalGroesse1Click(TObject*)
{
    // The zoom is saved after switching to original size; while LeseAnzeigeModusFlag runs,
    // modusLesen_ blocks that save.
    AnzeigeModus(OriginalGroesse1, fsNone, u'0');
    PanelPicParent->SetAlign(alClient);
    ZoomFaktorSpeichern();
    AnzeigePanelAnpassen();
    PanelPicParent->SetVisible(true);
}

void TFullSizeForm::GanzesBildanzeigen1Click(TObject*)
{
    AnzeigeModus(GanzesBildanzeigen1, fsBest, u'1');
    AnzeigePanelAnpassen();
}

void TFullSizeForm::AnBreiteanpassen1Click(TObject*)
{
    AnzeigeModus(AnBreiteanpassen1, fsWidth, u'2');
    PanelPicParent->SetAlign(alClient);
    PanelPicParent->SetVisible(true);
}

void TFullSizeForm::AnHoeheAnpassen1Click(TObject*)
{
    AnzeigeModus(AnHoeheAnpassen1, fsHeight, u'3');
    // With a fit to height, the panel is unanchored and set to the full client area before it is
    // centred.
    PanelPicParent->SetAlign(alNone);
    PanelPicParent->SetBounds(0, 0, ClientWidth(), ClientHeight());
    AnzeigePanelAnpassen();
}

void TFullSizeForm::ImFensteranpassen1Click(TObject*)
{
    AnzeigeModus(ImFensteranpassen1, fsWindow, u'4');
    PanelPicParent->SetAlign(alClient);
    PanelPicParent->SetVisible(true);
}

void TFullSizeForm::LeseAnzeigeModusFlag()
{
    // The mode commands store the zoom shown; while the entry's own mode is
    // read that would overwrite the stored zoom before it is applied.
    modusLesen_ = true;
    // Its destructor clears modusLesen_ on every way out of the method, including an exception.
    struct Ende {
        bool& f;
        ~Ende() { f = false; }
    } ende{modusLesen_};
    const QChar c = FlagLesen(dbe_, kFlags, 2);
    TMenuItem* modi[] = {OriginalGroesse1, GanzesBildanzeigen1, AnBreiteanpassen1, AnHoeheAnpassen1, ImFensteranpassen1};
    // Codes '0' to '4' index the menu items in ModusCode order; '0' also restores the entry's
    // stored zoom.
    if (c >= u'0' && c <= u'4') {
        TMenuItem* item = modi[c.unicode() - u'0'];
        item->SetChecked(false);
        item->Click();
        if (c == u'0')
            ZoomFaktorLesen();
        return;
    }
    TImageInWindow* bild = ImageWindow1->ImageInWindow();
    // With no valid code, the choice depends on size: a picture smaller than the screen in both
    // directions opens at original size, otherwise as a whole picture. Example: 800x600 on a
    // 1920x1080 screen opens at original size.
    TMenuItem* item = bild->GetImageWidth() < Screen->Width() && bild->GetImageHeight() < Screen->Height()
                          ? OriginalGroesse1 : GanzesBildanzeigen1;
    item->SetChecked(false);
    item->Click();
}

void TFullSizeForm::ZoomFaktorLesen()
{
    // A zoom is stored only in original-size mode, and a value of zero or less means none was
    // stored.
    if (!OriginalGroesse1->Checked())
        return;
    const double z = ds_->FieldByName(QStringLiteral("ZOOMFACTOR"))->AsFloat();
    if (z > 0)
        ImageWindow1->SetZoomFactor(z);
}

void TFullSizeForm::ZoomFaktorSpeichern()
{
    // The zoom is written only for a writable album, with centring and original size on, outside
    // mode reading and for an entry that was shown.
    if (haupt_.AlbumSchreibgeschuetzt() || !Center1->Checked() || !OriginalGroesse1->Checked() || modusLesen_
        || !gezeigt_)
        return;
    if (!ds_->Active() || ds_->IsEmpty() || ds_->State() != dsBrowse)
        return;
    TField* feld = ds_->FieldByName(QStringLiteral("ZOOMFACTOR"));
    const double z = ImageWindow1->ZoomFactor();
    // A tolerance skips writing a value that has not changed.
    if (std::abs(feld->AsFloat() - z) < 1e-9)
        return;
    // Edit and Post can clear the Eof and Bof markers. Stepping again sets them back, so a caller
    // testing them after the save still sees the end it reached.
    const bool amEnde = ds_->Eof(), amAnfang = ds_->Bof();
    NebenbeiSchreiben([&] {
        ds_->Edit();
        feld->SetAsFloat(z);
        ds_->Post();
    });
    if (amEnde && !ds_->Eof())
        ds_->Next();
    if (amAnfang && !ds_->Bof())
        ds_->Prior();
}

// Only std::exception is caught. A half-done edit is cancelled so the dataset is not left in edit
// mode, and the main window is told that the write failed.
void TFullSizeForm::NebenbeiSchreiben(const std::function<void()>& schreiben)
{
    try {
        schreiben();
    } catch (const std::exception&) {
        // The zoom factor and the display mode are the view's memory of
        // the entry, not what the user asked for: the picture is shown
        // without them.
        if (ds_->State() == dsEdit || ds_->State() == dsInsert)
            ds_->Cancel();
        haupt_.NebenbeiNichtGeschrieben();
    }
}

void TFullSizeForm::Zoomen(double schritt)
{
    for (TMenuItem* i : {OriginalGroesse1, GanzesBildanzeigen1, AnBreiteanpassen1, AnHoeheAnpassen1, ImFensteranpassen1})
        i->SetChecked(false);
    // Zooming always switches to original-size mode and stores that mode for the entry.
    OriginalGroesse1->SetChecked(true);
    FlagSchreiben(2, u'0');
    // Under a fit, the zoom starts from the scale actually shown (ZoomX), so zooming continues
    // from the current view. Example: a fit at 0.45 plus a step of 0.1 gives 0.55.
    const double z = ImageWindow1->FitStyle() == fsNone ? ImageWindow1->ZoomFactor()
                                                        : double(ImageWindow1->ImageInWindow()->ZoomX);
    ImageWindow1->SetFitStyle(fsNone);
    // The zoom never goes below 0.1. Example: 0.15 minus 0.1 gives 0.1, not 0.05.
    ImageWindow1->SetZoomFactor(std::max(0.1, z + schritt));
    ZoomFaktorSpeichern();
    AnzeigePanelAnpassen();
    TextAktualisieren();
}

// ---- orientation ----------------------------------------------------------------

void TFullSizeForm::LeseAusrichtungsFlag()
{
    const QChar c = FlagLesen(dbe_, kFlags, 4);
    // Codes '1' to '3' are 90, 180 and 270 degrees; any other code means 0. The turn is applied
    // only when a picture is loaded, but Ausrichtung is set either way.
    if (c >= u'1' && c <= u'3') {
        Ausrichtung = c.unicode() - u'0';
        if (ImageWindow1->ImageInWindow()->HasImage())
            (Ausrichtung == 1 ? ImageWindow1->Rotate90() : Ausrichtung == 2 ? ImageWindow1->Rotate180()
                                                                            : ImageWindow1->Rotate270());
        AnzeigePanelAnpassen();
    } else {
        Ausrichtung = 0;
    }
}

void TFullSizeForm::Drehen(int viertel)
{
    if (!ImageWindow1->ImageInWindow()->HasImage())
        return;
    // With physical rotation, the picture is turned by the requested quarters relative to the
    // current view, the thumbnail is turned in a writable album, and neither Ausrichtung nor the
    // flag changes.
    if (haupt_.VollbildOptionen().VorschaubilderPhysikalischDrehen) {
        // Each command turns picture and thumbnail once more; the thumbnail
        // itself carries the orientation.
        (viertel == 1 ? ImageWindow1->Rotate90() : viertel == 2 ? ImageWindow1->Rotate180() : ImageWindow1->Rotate270());
        if (!haupt_.AlbumSchreibgeschuetzt())
            haupt_.VorschaubildDrehen(viertel * 90);
    } else {
        // The stored code names the orientation from the file's own, so the
        // picture is turned from the orientation it shows now to that one.
        const int delta = (viertel - Ausrichtung + 4) % 4;
        if (delta == 1)
            ImageWindow1->Rotate90();
        else if (delta == 2)
            ImageWindow1->Rotate180();
        else if (delta == 3)
            ImageWindow1->Rotate270();
        Ausrichtung = viertel;
        FlagSchreiben(4, QChar(u'0' + viertel));
    }
    AnzeigePanelAnpassen();
}

void TFullSizeForm::N0OriginalAusrichtung1Click(TObject*)
{
    bool gefunden = false;
    const QString pfad = BildPfadErmitteln(gefunden);
    // The original orientation comes back by reloading the file. Physical rotation first rebuilds
    // the thumbnail in a writable album, while flag mode resets the stored code to '0'.
    if (gefunden && haupt_.IstInternesBildFormat(pfad)) {
        AnzeigePanelAnpassen();
        if (haupt_.VollbildOptionen().VorschaubilderPhysikalischDrehen) {
            if (!haupt_.AlbumSchreibgeschuetzt())
                haupt_.VorschaubildNeuErzeugen(pfad);
            ImageWindow1->LoadFromFile(pfad, 0, 0);
        } else {
            FlagSchreiben(4, u'0');
            ImageWindow1->LoadFromFile(pfad, 0, 0);
        }
        Ausrichtung = 0;
    }
    // Always ends in original-size mode, forced on by unchecking first.
    OriginalGroesse1->SetChecked(false);
    OriginalGroesse1Click(this);
}

// ---- layout -----------------------------------------------------------------------

void TFullSizeForm::AnzeigePanelAnpassen()
{
    // Without centring, the panel keeps its place and is only made visible.
    if (!Center1->Checked()) {
        PanelPicParent->SetVisible(true);
        return;
    }
    if (!ds_->Active() || ds_->IsEmpty())
        return;
    const int w = dbe_->GetInteger(QStringLiteral("BREITE"));
    const int h = dbe_->GetInteger(QStringLiteral("HOEHE"));
    // Stored sizes outside 2..9999 leave the panel as it is.
    if (w < 2 || w > 9999 || h < 2 || h > 9999)
        return;
    PanelPicParent->SetVisible(false);
    PanelPicParent->SetAlign(alNone);
    PanelPicParent->SetBounds(0, 0, Width(), Height());
    TImageInWindow* bild = ImageWindow1->ImageInWindow();
    const int bw = std::max(1, bild->GetImageWidth()), bh = std::max(1, bild->GetImageHeight());
    // Scale that fits the loaded picture into the form. Example: a 1920x1080 form and a 4000x3000
    // picture give min(36, 48) * 0.01 = 0.36.
    const double fit = std::min(double(Height()) * 100 / bh, double(Width()) * 100 / bw) * 0.01;
    double z = fit;
    if (OriginalGroesse1->Checked()) {
        // In original-size mode, the entry's stored zoom is used; without one the scale is 1.0, or
        // the fit when whole-picture is also checked.
        z = ds_->FieldByName(QStringLiteral("ZOOMFACTOR"))->AsFloat();
        if (z <= 0)
            z = GanzesBildanzeigen1->Checked() ? fit : 1.0;
    }
    const int sw = Screen->Width(), sh = Screen->Height();
    // A quarter turn swaps the stored width and height. Example: 1000x800 at zoom 0.5 on a
    // 1920x1080 screen gives a 400x500 panel at (760, 290).
    if (Ausrichtung == 1 || Ausrichtung == 3) {
        if (w * z > sw) {
            PanelPicParent->SetAlign(alClient);
        } else {
            const int pw = Runden(h * z), ph = Runden(w * z);
            PanelPicParent->SetBounds((sw - pw) / 2, (sh - ph) / 2, pw, ph);
        }
    } else if (w * z > sw || h * z > sh) {
        PanelPicParent->SetAlign(alClient);
    } else {
        TRect r = PanelPicParent->BoundsRect();
        // With fit to width, the horizontal extent stays at the full width set above; with fit to
        // height, the vertical extent stays likewise. Only the other direction is centred.
        if (!AnBreiteanpassen1->Checked()) {
            const int pw = Runden(w * z);
            r.Left = (sw - pw) / 2;
            r.Right = r.Left + pw;
        }
        if (!AnHoeheAnpassen1->Checked()) {
            const int ph = Runden(h * z);
            r.Top = (sh - ph) / 2;
            r.Bottom = r.Top + ph;
        }
        PanelPicParent->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    }
    PanelPicParent->SetVisible(true);
}

// ---- commands ------------------------------------------------------------------------

void TFullSizeForm::Schliessen1Click(TObject*)
{
    // Saving and cleanup happen in FormClose, which Close reaches through OnClose.
    ModalResult = mrCancel;
    Close();
}

void TFullSizeForm::BildinZwischenablage1Click(TObject*) { ImageWindow1->CopyToClipboard(); }

void TFullSizeForm::Kurzbeschreibung1Click(TObject*)
{
    // Key preview stays off while the dialog is open, so the key release that closes it does not
    // reach the viewer's commands; with no digits typed, Enter would close the viewer. Timer2
    // turns the preview back on afterwards.
    KeyPreview = false;
    Timer2->SetEnabled(false);
    QString text = dbe_->GetTrimString(QStringLiteral("SHORTDESC"));
    // The text is stored only when the dialog is confirmed, the album is writable and there is a
    // current row, and it is posted at once.
    if (InputQuery(QStringLiteral("Eingabedialogfenster"), QStringLiteral("Geben Sie eine Kurzbeschreibung ein"), text)
        && !haupt_.AlbumSchreibgeschuetzt() && ds_->Active() && !ds_->IsEmpty()) {
        if (ds_->State() != dsEdit)
            ds_->Edit();
        ds_->FieldByName(QStringLiteral("shortdesc"))->SetAsString(text);
        ds_->Post();
        TextAktualisieren();
    }
    Timer2->SetEnabled(true);
}

void TFullSizeForm::Optionen1Click(TObject*)
{
    haupt_.OptionenZeigen();
    // Hints are switched off again after the options dialog, so they stay off while the viewer is
    // open.
    haupt_.HinweiseSetzen(false);
}

void TFullSizeForm::Toolbaranaus1Click(TObject*) { ImageWindow1->SetShowToolbar(!ImageWindow1->ShowToolbar()); }

void TFullSizeForm::Scrollbarssichtbar1Click(TObject*)
{
    Scrollbarssichtbar1->SetChecked(!Scrollbarssichtbar1->Checked());
    ImageWindow1->SetShowHorzScroll(Scrollbarssichtbar1->Checked());
    ImageWindow1->SetShowVertScroll(Scrollbarssichtbar1->Checked());
}

void TFullSizeForm::Center1Click(TObject*)
{
    Center1->SetChecked(!Center1->Checked());
    AnzeigePanelAnpassen();
}

void TFullSizeForm::Ausschnittselektierbarmachen1Click(TObject*)
{
    Ausschnittselektierbarmachen1->SetChecked(!Ausschnittselektierbarmachen1->Checked());
    ImageWindow1->SelectionEnabled = Ausschnittselektierbarmachen1->Checked();
}

void TFullSizeForm::SlideShowstart1Click(TObject*)
{
    // Toggles the show. While it runs, the image window's right-click menu offers only the stop
    // item, and that item's caption follows the state.
    if (Timer1->Enabled()) {
        Timer1->SetEnabled(false);
        SlideShowstart2->SetCaption(QStringLiteral("SlideShow start"));
        SlideShowLaeuft = false;
        ImageWindow1->SetPopupMenu(PopupMenu1);
    } else {
        ImageWindow1->SetPopupMenu(PopupMenu2);
        Timer1->SetEnabled(true);
        SlideShowstart2->SetCaption(QStringLiteral("SlideShow stop"));
        SlideShowLaeuft = true;
    }
}

void TFullSizeForm::Drucken1Click(TObject*) { haupt_.EinzelbildDrucken(AktuellesBild); }

void TFullSizeForm::Benutzermarkierung1Click(TObject*)
{
    // In a read-only or empty album, the mark cannot be changed.
    if (haupt_.AlbumSchreibgeschuetzt() || !ds_->Active() || ds_->IsEmpty())
        return;
    if (ds_->State() != dsEdit)
        ds_->Edit();
    TField* feld = ds_->FieldByName(QStringLiteral("MARKIERT"));
    feld->SetAsBoolean(!feld->AsBoolean());
    // Posted at once, so the mark is kept also when the viewer closes on
    // this entry.
    ds_->Post();
    MarkierungZeigen();
}

// Each slide-show tick is a forward step, with the same skipping as the menu command.
void TFullSizeForm::Timer1Timer(TObject*) { Naechstes1Click(this); }

void TFullSizeForm::TextAktualisieren()
{
    if (TextVollbildForm && ds_->Active() && !ds_->IsEmpty())
        TextVollbildForm->TextAnzeigen(dbe_->GetTrimString(QStringLiteral("SHORTDESC")));
}

void TFullSizeForm::MarkierungZeigen()
{
    if (ds_->Active() && !ds_->IsEmpty())
        Benutzermarkierung1->SetChecked(ds_->FieldByName(QStringLiteral("MARKIERT"))->AsBoolean());
}

// ---- keys and mouse ----------------------------------------------------------------------

void TFullSizeForm::FormKeyUp(TObject*, Word& Key, TShiftState)
{
    // The divide and multiply keys switch to original size and to the whole picture. They are
    // handled before the KeyPreview check, so they work even while the preview is off.
    if (Key == VK_DIVIDE) {
        OriginalGroesse1->SetChecked(false);
        OriginalGroesse1Click(this);
    } else if (Key == VK_MULTIPLY) {
        GanzesBildanzeigen1->SetChecked(false);
        GanzesBildanzeigen1Click(this);
    }
    if (!KeyPreview) {
        MarkierungZeigen();
        return;
    }
    switch (Key) {
    case VK_ESCAPE:
        Schliessen1Click(this);
        break;
    case VK_RETURN:
        // Enter with no digits typed closes the viewer.
        if (Ziffern.isEmpty()) {
            Schliessen1Click(this);
            break;
        }
        {
            // Typed digits name a picture of the destination folder:
            // five digits with leading zeros and ".JPG".
            const QString datei = IncludeTrailingBackslash(haupt_.VollbildOptionen().ZielOrdner)
                                  + Ziffern.rightJustified(5, QLatin1Char('0')) + QStringLiteral(".JPG");
            if (FileExists(datei) && haupt_.IstInternesBildFormat(datei)) {
                ImageWindow1->LoadFromFile(datei, 0, 0);
                AktuellesBild = datei;
            }
            // Cleared even when no such file exists.
            Ziffern.clear();
        }
        break;
    case VK_DOWN: Naechstes1Click(this); break;
    case VK_UP: Letztes1Click(this); break;
    case VK_NEXT: Next10(this); break;
    case VK_PRIOR: Prior10(this); break;
    case VK_END: LetztesBild1Click(this); break;
    case VK_HOME: ErstesBild1Click(this); break;
    case VK_SUBTRACT: Zoom2Click(this); break;
    case VK_ADD: Zoom1Click(this); break;
    case VK_SPACE:
        if (SlideShowLaeuft) {
            SlideShowstart1Click(this);
            Zeitmeldung(QStringLiteral("Slideshow durch Leertaste abgebrochen...."), 3);
        } else {
            SlideShowstart1Click(this);
            Zeitmeldung(QStringLiteral("Slideshow durch Leertaste gestartet...."), 3);
        }
        break;
    default:
        // At most nine digits are kept; both the main-keyboard digits and the numeric keypad
        // digits count.
        if (Key >= '0' && Key <= '9' && Ziffern.size() < 9)
            Ziffern += QChar(Key);
        else if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD9 && Ziffern.size() < 9)
            Ziffern += QChar(u'0' + (Key - VK_NUMPAD0));
        break;
    }
    MarkierungZeigen();
}

void TFullSizeForm::ImageWindow1MouseMove(TObject*, TShiftState Shift, int X, int Y)
{
    const bool nurLinks = Shift.Contains(ssLeft) && !Shift.Contains(ssRight) && !Shift.Contains(ssMiddle);
    // Dragging with the left button alone pans the picture, unless area selection is on.
    if (nurLinks && !ImageWindow1->SelectionEnabled) {
        ImageWindow1->SetCursor(kGrabHand);
        // The offset is measured from where the drag started, which is not updated while dragging,
        // so the scroll per move grows with the distance. Example: 130 px left of the start
        // scrolls right by 10 each move. Integer division makes offsets below 13 px (horizontal)
        // or 10 px (vertical) scroll nothing.
        const int dx = (letzteMaus_.X - X) / 13, dy = (letzteMaus_.Y - Y) / 10;
        TScrollBar* h = ImageWindow1->HorzScrollBar();
        TScrollBar* v = ImageWindow1->VertScrollBar();
        if (h && dx)
            h->SetPosition(h->Position() + dx);
        if (v && dy)
            v->SetPosition(v->Position() + dy);
    } else {
        // Any other move records the position that the next drag measures from.
        letzteMaus_ = Point(X, Y);
        ImageWindow1->SetCursor(crDefault);
    }
}
