/*
 * Builds the HTML export dialog and runs the export from it. Each TZahlFeld pairs an edit with a
 * vertical scroll bar that track each other. The constructor reads the ini section into a
 * THTMLExportEinstellungen and pushes it into the controls; the destructor reads the controls back
 * and writes them out. The head template lives in HTML_Top.txt in the program folder and is saved
 * whenever the memo is left after a change. The create button collects the rows the grid shows,
 * then drives THTMLExport through Beginnen, one Eintrag per record and Beenden, and finally
 * restores the record, re-enables the buttons and reports.
 */
#include "dialogs/html_export_form.h"

#include "album/arbeitsbereich.h"
#include "album/eintrags_lauf.h"
#include "datagrid/dk_table.h"
#include "platform/dbf/dbe.h"
#include "storage/tdbe.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include "platform/core/exceptions.h"
#include "platform/core/win1252.h"
#include "platform/core/win_path.h"
#include "shared/general_files.h"
#include "shared/nachrichten_dialog.h"
#include "shared/qk_ini.h"
#include "shared/utility_shell.h"

// ---- TZahlFeld --------------------------------------------------------------

TZahlFeld::~TZahlFeld()
{
    // The handlers capture this, but the controls belong to the owner and outlive the field, so
    // they are cut loose here; a change event arriving later would otherwise run on a deleted
    // object.
    Edit->OnChange = nullptr;
    AufAb->OnChange = nullptr;
}

// The edit takes width - 16 pixels and the 16-pixel bar sits just to its right, so the pair fills
// exactly `width`.
TZahlFeld::TZahlFeld(TWinControl* parent, TComponent* owner, int left, int top, int width, int min, int max, int step)
    : min_(min), max_(max)
{
    Edit = new TEdit(owner);
    Edit->SetParent(parent);
    Edit->SetBounds(left, top, width - 16, 22);
    AufAb = new TScrollBar(owner);
    AufAb->SetParent(parent);
    AufAb->SetKind(sbVertical);
    AufAb->SetBounds(left + width - 16, top, 16, 22);
    // The bar runs from the top down, the number from the bottom up.
    AufAb->SetParams(0, 0, max - min);
    AufAb->SetSmallChange(step);
    AufAb->SetLargeChange(step);
    // A bar position p shows the value max_ - p, so pressing up raises the number: in the
    // 140..10000 field, position 0 shows 10000 and position 9860 shows 140. The sync_ flag stops
    // the edit's own handler, set off by SetText, from writing back to the bar and looping.
    AufAb->OnChange = [this](TObject*) {
        if (sync_)
            return;
        sync_ = true;
        Edit->SetText(QString::number(max_ - AufAb->Position()));
        sync_ = false;
    };
    // Text that is not an integer leaves the bar where it is. A number outside the range only
    // moves the bar to the clamped end: typing 1200 in a 0..1000 field puts the bar at position 0,
    // while the edit still shows 1200.
    Edit->OnChange = [this](TObject*) {
        if (sync_)
            return;
        bool ok = false;
        const int v = Edit->Text().trimmed().toInt(&ok);
        if (!ok)
            return;
        sync_ = true;
        AufAb->SetPosition(max_ - std::clamp(v, min_, max_));
        sync_ = false;
    };
}

// The edit's number, clamped, wins over the bar. Only when the text is not an integer does the bar
// decide: "abc" with the bar at position 200 in a 0..1000 field gives 800.
int TZahlFeld::Wert() const
{
    bool ok = false;
    const int v = Edit->Text().trimmed().toInt(&ok);
    return ok ? std::clamp(v, min_, max_) : max_ - AufAb->Position();
}

void TZahlFeld::SetWert(int v) { Edit->SetText(QString::number(std::clamp(v, min_, max_))); }

void TZahlFeld::SetEnabled(bool v)
{
    Edit->SetEnabled(v);
    AufAb->SetEnabled(v);
}

// ---- The form ---------------------------------------------------------------

namespace {

// A check box at left 10, 250 pixels wide, placed by its top; the owner frees it.
TCheckBox* Haken(TComponent* owner, TWinControl* parent, const char* name, const QString& caption, int top)
{
    auto* c = new TCheckBox(owner);
    c->Name = name;
    c->SetParent(parent);
    c->SetBounds(10, top, 250, 20);
    c->SetCaption(caption);
    return c;
}

// The label is moved 3 pixels down so its text sits level with a 22-pixel control given the same
// top.
TLabel* Beschriftung(TComponent* owner, TWinControl* parent, const QString& caption, int left, int top)
{
    auto* l = new TLabel(owner);
    l->SetParent(parent);
    l->SetBounds(left, top + 3, 150, 16);
    l->SetCaption(caption);
    return l;
}

TBitBtn* Knopf(TComponent* owner, TWinControl* parent, const char* name, const QString& caption, int left, int top,
               int width)
{
    auto* b = new TBitBtn(owner);
    b->Name = name;
    b->SetParent(parent);
    b->SetBounds(left, top, width, 28);
    b->SetCaption(caption);
    return b;
}

// Gives an empty list when the file cannot be opened. CR LF becomes LF before splitting, and the
// empty piece after a final line break is dropped, so "a\r\nb\r\n" gives ["a", "b"] rather than
// three lines.
QStringList ZeilenLesen(const QString& linux)
{
    QFile f(linux);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = DecodeTextFile(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList zeilen = text.split(u'\n');
    if (!zeilen.isEmpty() && zeilen.last().isEmpty())
        zeilen.removeLast();
    return zeilen;
}

// Every line is encoded before the file is opened, so a line that Windows-1252 cannot hold returns
// false and leaves the file untouched. Each line, the last included, ends in CR LF. The result is
// true only when the open, the full write and the flush all succeed.
bool ZeilenSchreiben(const QString& linux, const QStringList& zeilen)
{
    QByteArray bytes;
    for (const QString& z : zeilen) {
        const auto b = Win1252Encode(z);
        if (!b)
            return false;
        bytes += *b + "\r\n";
    }
    QFile f(linux);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

}  // namespace

// The controls are all created before the settings are loaded at the end, because SetEinstellungen
// and the head template write into them.
TPicHTMLForm::TPicHTMLForm(TComponent* AOwner, const THTMLExportKontext& kontext) : TForm(AOwner), k_(kontext)
{
    Name = "PicHTMLForm";
    SetCaption("Bilderexport nach HTML");
    SetBorderStyle(bsDialog);
    Position = poScreenCenter;
    KeyPreview = true;
    SetBounds(0, 0, 726, 500);
    HelpContext = Hlp_HTMLxExport;

    Notebook = new TPageControl(this);
    Notebook->SetParent(this);
    Notebook->SetBounds(8, 8, 330, 370);
    TabUebersicht = new TTabSheet(this);
    TabUebersicht->SetPageControl(Notebook);
    TabUebersicht->SetCaption("Übersicht");
    TabGrossbild = new TTabSheet(this);
    TabGrossbild->SetPageControl(Notebook);
    TabGrossbild->SetCaption("Grossbildanzeige");

    TWinControl* p = TabUebersicht;
    chkSize = Haken(this, p, "chkSize", "Vorsch.-Bilder 1:1 anzeigen", 10);
    Beschriftung(this, p, "Bildbreite", 10, 36);
    // Width and height run 0..1000 in steps of 10 here, although the settings keep them as text.
    txtWidth = new TZahlFeld(p, this, 160, 36, 80, 0, 1000, 10);
    Beschriftung(this, p, "Bildhöhe", 10, 62);
    txtHeight = new TZahlFeld(p, this, 160, 62, 80, 0, 1000, 10);
    CheckBox_Kurzbeschreibung_in_Alt =
        Haken(this, p, "CheckBox_Kurzbeschreibung_in_Alt", "Kurzbeschreibung in Alt-Feld", 92);
    CheckBox_Kurzbeschreibung_in_Uebersicht = Haken(this, p, "CheckBox_Kurzbeschreibung_in_Uebersicht",
                                                    "Kurzbeschreibung in d. Übersichtanz.", 116);
    CheckBox_Langbeschreibung_in_Uebersicht = Haken(this, p, "CheckBox_Langbeschreibung_in_Uebersicht",
                                                    "Langbeschreibung in d. Übersichtanz.", 140);
    Beschriftung(this, p, "Tabellenrahmen", 10, 168);
    SpinEditTabRahmen = new TZahlFeld(p, this, 160, 168, 80, 0, 50, 1);
    Beschriftung(this, p, "Anzahl Bilder pro Seite", 10, 194);
    txtPicAnz = new TZahlFeld(p, this, 160, 194, 80, 0, 100, 1);
    CheckBox_NeuesFenster = Haken(this, p, "CheckBox_NeuesFenster", "Target-Flag benutzen", 224);
    Beschriftung(this, p, "Target-Flag", 10, 250);
    Edit_Target = new TEdit(this);
    Edit_Target->SetParent(p);
    Edit_Target->SetBounds(160, 250, 120, 22);
    Edit_Target->SetText("_blank");

    p = TabGrossbild;
    CheckBox_Grossbilder_HTML = Haken(this, p, "CheckBox_Grossbilder_HTML", "Großbilder in HTML anzeigen", 10);
    CheckBox_Scal_MainPics = Haken(this, p, "CheckBox_Scal_MainPics", "Hauptbilder skalieren", 34);
    Beschriftung(this, p, "Bildbreite", 10, 60);
    // The main picture limit runs 140..10000 and the JPEG quality 10..100, so Wert never hands the
    // exporter a quality of 0.
    SpinEdit_Main_Pic_Width = new TZahlFeld(p, this, 160, 60, 80, 140, 10000, 10);
    Beschriftung(this, p, "Qualität (%)", 10, 86);
    SpinEdit_Jpg_Quali = new TZahlFeld(p, this, 160, 86, 80, 10, 100, 1);
    CheckBox_Kurzbeschreibung_in_Grossanzeige = Haken(this, p, "CheckBox_Kurzbeschreibung_in_Grossanzeige",
                                                      "Kurzbeschreibung in Grossanzeige", 116);
    CheckBox_Langbeschreibung_in_Grossanzeige = Haken(this, p, "CheckBox_Langbeschreibung_in_Grossanzeige",
                                                      "Langbeschreibung in Grossanzeige", 140);
    Beschriftung(this, p, "Überschrift Grossbildanzeige", 10, 166);
    Edit_Grossanzeigeueberschrift = new TEdit(this);
    Edit_Grossanzeigeueberschrift->SetParent(p);
    Edit_Grossanzeigeueberschrift->SetBounds(10, 188, 300, 22);
    Beschriftung(this, p, "Grafikrahmen", 10, 218);
    SpinEditGrafikRahmen = new TZahlFeld(p, this, 160, 218, 80, 0, 50, 1);
    Beschriftung(this, p, "Überschriftenrahmen", 10, 244);
    SpinEdit_UeberschriftenRahmen = new TZahlFeld(p, this, 160, 244, 80, 0, 50, 1);
    CheckBox_OriginalAuchExportieren =
        Haken(this, p, "CheckBox_OriginalAuchExportieren", "Original auch exportieren ", 274);

    LabelKopf = Beschriftung(this, this, "HTML-Kopfzeilen der Übersichtsseiten", 348, 8);
    LabelKopf->SetWidth(300);
    memTop = new TMemo(this);
    memTop->Name = "memTop";
    memTop->SetParent(this);
    memTop->SetBounds(348, 30, 362, 348);
    memTop->SetWordWrap(false);
    memTop->SetScrollBars(ssBoth);
    // The shipped template is shown first; the user's HTML_Top.txt replaces it further down when
    // that file exists.
    memTop->Lines()->Assign(HTMLKopfVorlage());
    // Modified is raised on every edit so that memTopExit knows the head file must be written.
    memTop->OnChange = [this](TObject*) { memTop->Modified = true; };
    memTop->OnExit = [this](TObject*) { memTopExit(); };

    BitBtnCreate = Knopf(this, this, "BitBtnCreate", "Erstelle HTML-Seite(n)", 8, 390, 165);
    btnView = Knopf(this, this, "btnView", "Zeige erste HTML-Seite", 181, 390, 157);
    BitBtn_HTML_Vorlagen = Knopf(this, this, "BitBtn_HTML_Vorlagen", "HTML-Vorlagen (Kopfzeilen)", 348, 390, 180);
    BitBtnDefaultHTMLCode = Knopf(this, this, "BitBtnDefaultHTMLCode", "Default HTML-Code", 536, 390, 174);
    BitBtnHelp = Knopf(this, this, "BitBtnHelp", "&Hilfe", 8, 426, 165);
    BitBtnClose = Knopf(this, this, "BitBtnClose", "Dialog &schließen", 545, 426, 165);
    BitBtnClose->ModalResult = mrOk;

    PopupMenu_Vorlagen = new TPopupMenu(this);
    Vorlageladen1 = new TMenuItem(this);
    Vorlageladen1->SetCaption("Vorlage laden");
    Vorlagespeichern1 = new TMenuItem(this);
    Vorlagespeichern1->SetCaption("Vorlage speichern");
    PopupMenu_Vorlagen->Items()->Add(Vorlageladen1);
    PopupMenu_Vorlagen->Items()->Add(Vorlagespeichern1);
    Vorlageladen1->OnClick = [this](TObject*) { Vorlageladen1Click(); };
    Vorlagespeichern1->OnClick = [this](TObject*) { Vorlagespeichern1Click(); };
    // Both file dialogs get the same filter, extension and start folder. The save dialog is passed
    // as a TOpenDialog* so one loop serves both, and the members are assigned inside the list.
    for (TOpenDialog* d : {static_cast<TOpenDialog*>(OpenDialog1 = new TOpenDialog(this)),
                           static_cast<TOpenDialog*>(SaveDialog1 = new TSaveDialog(this))}) {
        d->Filter = QStringLiteral("Template|*.tpl|Alles|*.*");
        d->DefaultExt = QStringLiteral("tpl");
        d->InitialDir = k_.ProgrammOrdner;
        d->Options = {ofHideReadOnly, ofNoChangeDir};
    }

    BitBtnCreate->OnClick = [this](TObject*) { BitBtnCreateClick(); };
    btnView->OnClick = [this](TObject*) { btnViewClick(); };
    // The template menu opens at the mouse cursor when the button is released.
    BitBtn_HTML_Vorlagen->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) {
        const QPoint pos = QCursor::pos();
        PopupMenu_Vorlagen->Popup(pos.x(), pos.y());
    };
    BitBtnDefaultHTMLCode->OnClick = [this](TObject*) { BitBtnDefaultHTMLCodeClick(); };
    BitBtnHelp->OnClick = [this](TObject*) { BitBtnHelpClick(); };
    chkSize->OnClick = [this](TObject*) { chkSizeClick(); };
    CheckBox_NeuesFenster->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) {
        CheckBox_NeuesFensterMouseUp();
    };
    // Esc only sets the flag; the walk reads it between entries through THTMLAnzeige.
    OnKeyUp = [this](TObject*, Word& Key, TShiftState) {
        if (Key == VK_ESCAPE)
            Abbruch = true;
    };
    OnClose = [this](TObject*, TCloseAction&) { Abbruch = false; };

    // Creation: the settings from the main ini file, the user's head template.
    QKINI_HTMLExport = new TQKINI(this);
    // When the context names no ini file, PicHTML.INI is used.
    QKINI_HTMLExport->SetINIFileName(k_.IniDatei.isEmpty() ? QStringLiteral("PicHTML.INI") : k_.IniDatei);
    THTMLExportEinstellungen e;
    e.Lesen(*QKINI_HTMLExport);
    SetEinstellungen(e);
    // When the path cannot be converted or the file is missing, the shipped template stays in the
    // memo.
    const auto kopf = WinToLinux(KopfDatei());
    if (kopf && QFileInfo::exists(*kopf)) {
        memTop->Lines()->Clear();
        memTop->Lines()->Assign(ZeilenLesen(*kopf));
    }
    // Loading the file counts as no edit, so leaving the memo untouched does not rewrite it.
    memTop->Modified = false;
    Notebook->SetActivePage(TabUebersicht);
    Loaded();
}

TPicHTMLForm::~TPicHTMLForm()
{
    try {
        // Runs while every control still exists; only a std::exception is caught, so the close
        // goes on after a failed write.
        Einstellungen().Schreiben(*QKINI_HTMLExport);
    } catch (const std::exception&) {
        // A settings file that cannot be written must not stop the close.
    }
    // The number fields go while their controls still stand.
    for (TZahlFeld* f : {txtWidth, txtHeight, SpinEditTabRahmen, txtPicAnz, SpinEdit_Main_Pic_Width,
                         SpinEdit_Jpg_Quali, SpinEditGrafikRahmen, SpinEdit_UeberschriftenRahmen})
        delete f;
}

// ProgrammOrdner is joined without a separator, so it must end in one itself.
QString TPicHTMLForm::KopfDatei() const { return k_.ProgrammOrdner + QStringLiteral("HTML_Top.txt"); }

// Width and Height are taken as the raw edit text rather than through Wert, so they reach the
// settings exactly as typed; every other number comes clamped through Wert.
THTMLExportEinstellungen TPicHTMLForm::Einstellungen() const
{
    THTMLExportEinstellungen e;
    e.OrgSize = chkSize->Checked();
    e.Width = txtWidth->Edit->Text();
    e.Height = txtHeight->Edit->Text();
    e.KurzbeschreibungInAlt = CheckBox_Kurzbeschreibung_in_Alt->Checked();
    e.KurzbeschreibungInUebersicht = CheckBox_Kurzbeschreibung_in_Uebersicht->Checked();
    e.LangbeschreibungInUebersicht = CheckBox_Langbeschreibung_in_Uebersicht->Checked();
    e.TabellenRahmen = SpinEditTabRahmen->Wert();
    e.PicAnz = txtPicAnz->Wert();
    e.BildImNeuenFenster = CheckBox_NeuesFenster->Checked();
    e.Target = Edit_Target->Text();
    e.BildInHTMLFormat = CheckBox_Grossbilder_HTML->Checked();
    e.HauptbilderSkalieren = CheckBox_Scal_MainPics->Checked();
    e.HauptbilderBreite = SpinEdit_Main_Pic_Width->Wert();
    e.JPGQualitaet = SpinEdit_Jpg_Quali->Wert();
    e.KurzbeschreibungInGrossanzeige = CheckBox_Kurzbeschreibung_in_Grossanzeige->Checked();
    e.LangbeschreibungInGrossanzeige = CheckBox_Langbeschreibung_in_Grossanzeige->Checked();
    e.Grossanzeigeueberschrift = Edit_Grossanzeigeueberschrift->Text();
    e.GrafikRahmen = SpinEditGrafikRahmen->Wert();
    e.UeberschriftenRahmen = SpinEdit_UeberschriftenRahmen->Wert();
    e.OriginalAuchExportieren = CheckBox_OriginalAuchExportieren->Checked();
    return e;
}

// The closing chkSizeClick makes the enabled state of width and height match OrgSize, whether or
// not SetChecked fires OnClick.
void TPicHTMLForm::SetEinstellungen(const THTMLExportEinstellungen& e)
{
    chkSize->SetChecked(e.OrgSize);
    txtWidth->Edit->SetText(e.Width);
    txtHeight->Edit->SetText(e.Height);
    CheckBox_Kurzbeschreibung_in_Alt->SetChecked(e.KurzbeschreibungInAlt);
    CheckBox_Kurzbeschreibung_in_Uebersicht->SetChecked(e.KurzbeschreibungInUebersicht);
    CheckBox_Langbeschreibung_in_Uebersicht->SetChecked(e.LangbeschreibungInUebersicht);
    SpinEditTabRahmen->SetWert(e.TabellenRahmen);
    txtPicAnz->SetWert(e.PicAnz);
    CheckBox_NeuesFenster->SetChecked(e.BildImNeuenFenster);
    Edit_Target->SetText(e.Target);
    CheckBox_Grossbilder_HTML->SetChecked(e.BildInHTMLFormat);
    CheckBox_Scal_MainPics->SetChecked(e.HauptbilderSkalieren);
    SpinEdit_Main_Pic_Width->SetWert(e.HauptbilderBreite);
    SpinEdit_Jpg_Quali->SetWert(e.JPGQualitaet);
    CheckBox_Kurzbeschreibung_in_Grossanzeige->SetChecked(e.KurzbeschreibungInGrossanzeige);
    CheckBox_Langbeschreibung_in_Grossanzeige->SetChecked(e.LangbeschreibungInGrossanzeige);
    Edit_Grossanzeigeueberschrift->SetText(e.Grossanzeigeueberschrift);
    SpinEditGrafikRahmen->SetWert(e.GrafikRahmen);
    SpinEdit_UeberschriftenRahmen->SetWert(e.UeberschriftenRahmen);
    CheckBox_OriginalAuchExportieren->SetChecked(e.OriginalAuchExportieren);
    chkSizeClick();
}

// A negative time takes the context's MeldungsZeit; the message is drawn in the context's info
// colour on black.
void TPicHTMLForm::Meldung(const QString& caption, const QString& text, int hoehe, int sekunden)
{
    NachrichtenDialog(caption, text, sekunden < 0 ? k_.MeldungsZeit : sekunden, hoehe, k_.Infofarbe, clBlack, true);
}

// Thumbnails shown 1:1 need no size, so width and height are disabled while the box is checked.
void TPicHTMLForm::chkSizeClick()
{
    const bool an = !chkSize->Checked();
    txtWidth->SetEnabled(an);
    txtHeight->SetEnabled(an);
}

void TPicHTMLForm::CheckBox_NeuesFensterMouseUp()
{
    // The hint appears only when both options are on, and stays for 15 seconds.
    if (CheckBox_Grossbilder_HTML->Checked() && CheckBox_NeuesFenster->Checked())
        Meldung(QStringLiteral("Hinweis"),
                QStringLiteral("Die Option \"Großbilder in HTML anzeigen\" macht zusammen mit \"Target-Flag benutzen\" "
                               "keinen grossen Sinn !"),
                160, 15);
}

// The file is written only after a change; the flag is cleared first, so the next exit without
// edits writes nothing.
void TPicHTMLForm::memTopExit()
{
    if (!memTop->Modified)
        return;
    memTop->Modified = false;
    if (const auto datei = WinToLinux(KopfDatei()))
        ZeilenSchreiben(*datei, memTop->Lines()->ToStringList());
}

void TPicHTMLForm::BitBtnDefaultHTMLCodeClick()
{
    memTop->Lines()->Clear();
    memTop->Lines()->Assign(HTMLKopfStandard());
}

void TPicHTMLForm::BitBtnHelpClick()
{
    if (k_.Klang)
        k_.Klang(50);
    Application->HelpContext(Hlp_HTMLxExport);
}

// When the path cannot be converted, the dialog's name is used as it stands. A file that cannot be
// read gives an empty list and so leaves the memo empty.
void TPicHTMLForm::Vorlageladen1Click()
{
    if (!OpenDialog1->Execute())
        return;
    const auto datei = WinToLinux(OpenDialog1->FileName);
    memTop->Lines()->Clear();
    memTop->Lines()->Assign(ZeilenLesen(datei.value_or(OpenDialog1->FileName)));
}

void TPicHTMLForm::Vorlagespeichern1Click()
{
    if (!SaveDialog1->Execute())
        return;
    const auto datei = WinToLinux(SaveDialog1->FileName);
    // False also comes from a line holding a character outside Windows-1252, so that case gets
    // this error message too.
    if (!ZeilenSchreiben(datei.value_or(SaveDialog1->FileName), memTop->Lines()->ToStringList()))
        MessageDlg(QStringLiteral("Die Vorlage ") + SaveDialog1->FileName +
                       QStringLiteral(" konnte nicht gespeichert werden!"),
                   mtError, {mbOK});
}

void TPicHTMLForm::btnViewClick()
{
    // The first overview page is always galvora.htm in the export folder, opened with whatever
    // program the system associates with it.
    qktOpenWithAssociated(k_.ExportOrdner + QStringLiteral("galvora.htm"));
}

namespace {

// The dialog's caption shows the entry in hand; Esc in the dialog stops.
class THTMLAnzeige : public TLaufAnzeige {
public:
    // It holds the form's Abbruch by reference. Fortschritt pumps events so that an Esc key-up can
    // reach the form during the run, and AbbruchVerbraucht clears the flag once the walk has acted
    // on it.
    explicit THTMLAnzeige(bool& abbruch) : abbruch_(abbruch) {}
    void Fortschritt(int, int) override { Application->ProcessMessages(); }
    void Verbergen() override {}
    bool Abbruch() override { return abbruch_; }
    void AbbruchVerbraucht() override { abbruch_ = false; }

private:
    bool& abbruch_;
};

}  // namespace

// The steps run in order: check the folder, optionally clear it, collect the shown records, write
// the first overview page, export each record, finish the pages, restore the record and the
// controls, and report.
void TPicHTMLForm::BitBtnCreateClick()
{
    const QString ordner = k_.ExportOrdner;
    // Without a folder the pages would land wherever the program was started.
    if (ordner.trimmed().isEmpty()) {
        MessageDlg(QStringLiteral("Stellen Sie in den Optionen zunächst einen gültigen HTML-Exportpfad ein !"),
                   mtWarning, {mbOK});
        return;
    }
    // Clearing is optional; when the user agrees but the deletion fails, the handler stops before
    // any file is written.
    if (MessageDlg(QStringLiteral("Zielverzeichnis für HTML-Export (") + ordner + QStringLiteral(") vorher löschen ?"),
                   mtConfirmation, {mbYes, mbNo}) == mrYes &&
        !DateienLoeschenAusser(ordner, QStringLiteral("*.*"), QString())) {
        MessageDlg(QStringLiteral("Es konnten nicht alle Dateien in ") + ordner +
                       QStringLiteral(" gelöscht werden, Routine abgebrochen!"),
                   mtWarning, {mbOK});
        return;
    }
    const QString name = QStringLiteral("BitBtnCreateClick");
    TEintragsLauf lauf(*k_.Bereich, *k_.Dienste);
    lauf.Beginnen(QStringLiteral("exportiert"));
    TDbe* dbe = k_.Bereich->Dbe();
    // An entry being edited is posted before its fields are read below.
    dbe->PostIfEditing();
    // The rows the grid shows, in its order, with what the pages need to
    // know ahead (names, types), all read before the first file is written.
    std::vector<uint32_t> saetze;
    std::vector<THTMLEintrag> eintraege;
    // Collects the records the grid shows, in its order, into saetze.
    bool gelesen = lauf.Angezeigte(saetze);
    if (gelesen) {
        TAlbumBereich bereich(k_.Bereich->Tabelle());
        // The record position is restored after collecting, including when a record cannot be
        // reached and collecting stops with an error.
        const uint32_t vorher = dbe_RecNo();
        for (uint32_t satz : saetze) {
            if (dbe_Go(satz) != 1) {
                gelesen = lauf.FehlerMerken(TEintragsLauf::TFehlerArt::Sammeln, satz);
                break;
            }
            // Deleted records are left out quietly and never reach the exporter, although saetze
            // still holds them for the walk.
            if (!dbe_Deleted())
                eintraege.push_back({satz, QString::fromUtf8(dbe_GetTrimString("PFAD")).trimmed(),
                                     QString::fromUtf8(dbe_GetTrimString("TYPE")).trimmed()});
        }
        dbe_Go(vorher);
    }
    if (!gelesen) {
        lauf.FehlerMelden(name);
        return;
    }
    TDbeHTMLExportQuelle quelle(dbe);
    THTMLExport x(quelle, Einstellungen(), ordner, memTop->Lines()->ToStringList());
    x.Meldung = [this](const QString& caption, const QString& text, int hoehe) { Meldung(caption, text, hoehe); };
    // The caption shows the progress, for example "3/12"; the old caption is saved on the next
    // line and restored at the end.
    x.Fortschritt = [this](int i, int n) { SetCaption(QString::number(i) + u'/' + QString::number(n)); };
    const QString caption = Caption();
    // This is the record the grid stood on, restored through lauf.Zurueck after the run.
    const uint32_t gemerkt = dbe->RecNo();
    Screen->SetCursor(crHourGlass);
    // Close, create and view stay disabled while ProcessMessages runs during the walk, so no
    // second run or close can start in between.
    for (TBitBtn* b : {BitBtnClose, BitBtnCreate, btnView})
        b->SetEnabled(false);
    // Clears an Esc pressed before the run, so it cannot stop this run at once.
    Abbruch = false;
    TLaufEnde ende = TLaufEnde::Fertig;
    QString nichtBegonnen;
    // An EInOutError here means the first overview page could not be written; its text is kept and
    // the walk is skipped.
    try {
        x.Beginnen(eintraege);
    } catch (const EInOutError& e) {
        nichtBegonnen = e.Message;
    }
    if (nichtBegonnen.isEmpty()) {
        THTMLAnzeige anzeige(Abbruch);
        // The entries by record number; the dataset follows the walk, as the
        // pages read the entry's texts and thumbnail through it.
        ende = lauf.Abarbeiten(
            anzeige, saetze, {QString(), QStringLiteral("Mit ESC abgebrochen!")},
            [&] {
                // The walk has put the dataset on this record. A true result from Eintrag counts
                // as changed and false as unchanged; a page write error is recorded against the
                // record as a file error, and the walk goes on.
                const uint32_t satz = dbe_RecNo();
                try {
                    return x.Eintrag(satz) ? TLaufSchritt::Geaendert : TLaufSchritt::Unveraendert;
                } catch (const EInOutError& e) {
                    lauf.FehlerMerken(TEintragsLauf::TFehlerArt::Datei, satz, e.Message);
                    return TLaufSchritt::Fehler;
                }
            },
            {true, true, false});
        // durchgelaufen is true only when the walk ended with Fertig; only then are entries that
        // never reached Eintrag taken as deleted by another program.
        lauf.Nachlauf(name, [&] { x.Beenden(ende == TLaufEnde::Fertig); },
                      QStringLiteral("die letzte Übersichtsseite konnte nicht geschrieben werden"));
    }
    // The record is restored first; the after-steps then reset the cursor and caption, and enable
    // the view button only when galvora.htm exists.
    lauf.Zurueck(name, gemerkt);
    lauf.Nachlauf(name, [&] {
        Screen->SetCursor(crDefault);
        const auto erste = WinToLinux(ordner + QStringLiteral("galvora.htm"));
        btnView->SetEnabled(erste && QFileInfo::exists(*erste));
        BitBtnCreate->SetEnabled(true);
        BitBtnClose->SetEnabled(true);
        SetCaption(caption);
    });
    lauf.Nachlauf(name, [&] {
        if (k_.GaugePanelVerbergen)
            k_.GaugePanelVerbergen();
    });
    // In this branch nothing was exported: any after-step failure is added to the same text and
    // then forgotten, so one error box says it all.
    if (!nichtBegonnen.isEmpty()) {
        // Not even the first overview page could be made: nothing was
        // exported.
        QString text = nichtBegonnen + QStringLiteral(" Es wurde nichts exportiert.");
        if (lauf.NachlaufFehlgeschlagen())
            text += QLatin1Char(' ') + lauf.NachlaufSatz();
        lauf.NachlaufVergessen();
        MessageDlg(text, mtError, {mbOK});
        return;
    }
    // What was skipped and what another program deleted meanwhile, said in
    // every message.
    QStringList ausgelassen;
    // Skipped and deleted entries go into zusatz, which both reports below carry, so they are
    // named whichever message is shown.
    if (x.Uebersprungen > 0)
        ausgelassen << QString::number(x.Uebersprungen) + QStringLiteral(" Einträge übersprungen: ") +
                           x.UebersprungenNamen.join(QStringLiteral(", ")) + u'.';
    if (!x.Geloescht.isEmpty())
        ausgelassen << QString::number(x.Geloescht.size()) +
                           QStringLiteral(" Einträge wurden während des Exports von einem anderen Programm gelöscht "
                                          "und nicht exportiert: ") +
                           x.Geloescht.join(QStringLiteral(", ")) + u'.';
    const QString zusatz = ausgelassen.isEmpty() ? QString() : u' ' + ausgelassen.join(u' ');
    // What was written, said with a stop too.
    const QString dateien = QStringLiteral("%1 Dateien wurden nach %2 geschrieben.").arg(x.Dateien).arg(ordner);
    // A true result from lauf.Melden ends the handler here; otherwise the after-step report, and
    // after that the final hint, get their turn.
    if (lauf.Melden(name, ende, dateien + zusatz))
        return;
    if (lauf.NachlaufMelden(QStringLiteral("Es wurden %1 Einträge exportiert.").arg(x.Exportiert) + zusatz))
        return;
    // The final hint has its headline first, then each skipped or deleted note on a line of its
    // own.
    ausgelassen.prepend(QStringLiteral("HTML-Export abgeschlossen..."));
    Meldung(QStringLiteral("Hinweis"), ausgelassen.join(u'\n'), 150);
}
