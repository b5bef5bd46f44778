// The picture scan dialog: its controls, its settings, the rules of the
// format boxes and the runs over one folder, several drives or a list of
// dropped files. The entry of one file is scan_pics_entry.cpp.
#include "dialogs/scan_pics.h"

#include "album/arbeitsbereich.h"
#include "album/offenes_album.h"
#include "album/programm_dienste.h"
#include "controls/spin_edit.h"
#include "datagrid/dk_table.h"
#include "dialogs/form_parts.h"
#include "dialogs/program_settings.h"
#include "dialogs/scan_host.h"
#include "dialogs/search_missed_files_form.h"
#include "imaging/image_window.h"
#include "platform/core/win_path.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ext_ctrls.h"
#include "platform/ui/menus.h"
#include "platform/ui/std_ctrls.h"
#include "platform/core/win1252.h"
#include "platform/picture/picture_formats.h"
#include "shared/general_texts.h"
#include "shared/nachrichten_dialog.h"
#include "shared/qk_find.h"
#include "shared/qk_ini.h"
#include "shared/status4_form.h"
#include "shared/utility_files.h"
#include "storage/tdbe.h"


namespace {

// Ini section for this dialog's own settings: the check boxes, the manual-entry choice, the two
// combo indexes, the size and pixel limits and the own suffix, all read in QKINI_ScanReadINI and
// written in QKINI_ScanWriteINI.
const QString kSektion = QStringLiteral("Einstellungen BilderScan");
// Ini section holding the last search folder ("Suchverzeichnis") and the start path of a drop run
// ("DestPfad"); both are read and written here through QKINI_Scan.
const QString kBilder = QStringLiteral("Einstellungen Bilder");

// The ten import sequences: the field each part of the file name goes to
// (0 Urheber, 1 Beschreibung, 2 Serie); -1 ends.
constexpr int kSequenzen[8][3] = {
    {0, 1, 2}, {1, 0, 2}, {2, 1, 0}, {2, 0, 1}, {0, 2, 1}, {1, 2, 0}, {1, 0, -1}, {0, 1, -1},
};

// Texts of the import-sequence combo, in the same order as the rows of kSequenzen, so the combo's
// ItemIndex is the sequence number TitelAusDateiname takes; items 8 and 9 have no table row and
// are handled there as one-field cases.
const char* const kSequenzTexte[10] = {
    "1. Urheber, 2. Beschreibung, 3. Serie", "1. Beschreibung, 2. Urheber, 3. Serie",
    "1. Serie, 2. Beschreibung, 3. Urheber", "1. Serie, 2. Urheber, 3. Beschreibung",
    "1. Urheber, 2. Serie, 3. Beschreibung", "1. Beschreibung, 2. Serie, 3. Urheber",
    "1. Beschreibung, 2. Urheber",           "1. Urheber, 2. Beschreibung",
    "1. Urheber",                            "1. Beschreibung",
};

// Creates a check box owned by owner, so it is freed with it, placed on parent at a fixed height
// of 20 and a default width of 60.
TCheckBox* Box(TComponent* owner, TWinControl* parent, const QString& name, const QString& caption, int x, int y,
               int w = 60)
{
    auto* b = new TCheckBox(owner);
    b->Name = name;
    b->SetParent(parent);
    b->SetCaption(caption);
    b->SetBounds(x, y, w, 20);
    return b;
}

// A control of type T under its caption label at x, y.
template <typename T>
T* MitText(TComponent* owner, TWinControl* parent, const QString& name, const QString& caption, int x, int y, int w)
{
    // The label gets the control's name with the prefix "Label_" and sits at y; the control itself
    // goes 16 pixels below it.
    DialogText(owner, parent, QStringLiteral("Label_") + name, caption, x, y);
    auto* c = new T(owner);
    c->Name = name;
    c->SetParent(parent);
    c->SetBounds(x, y + 16, w, 22);
    return c;
}

TEdit* Feld(TComponent* owner, TWinControl* parent, const QString& name, const QString& caption, int x, int y, int w)
{
    return MitText<TEdit>(owner, parent, name, caption, x, y, w);
}

TComboBox* Auswahl(TComponent* owner, TWinControl* parent, const QString& name, const QString& caption, int x, int y,
                   int w)
{
    return MitText<TComboBox>(owner, parent, name, caption, x, y, w);
}

// Spin edits are always 110 wide and start their range at 0; for the file-size boxes a 0 turns
// that limit off in QKFind1FindFile.
TswSpinEdit* Spin(TComponent* owner, TWinControl* parent, const QString& name, const QString& caption, int x, int y,
                  int maximum)
{
    auto* s = MitText<TswSpinEdit>(owner, parent, name, caption, x, y, 110);
    s->MinValue = 0;
    s->MaxValue = maximum;
    return s;
}

// A lowered panel used as a read-only counter; it shows "0" until ZaehlerSetzen or a run writes to
// it.
TPanel* Anzeige(TComponent* owner, TWinControl* parent, const QString& name, int x, int y, int w)
{
    auto* p = new TPanel(owner);
    p->Name = name;
    p->SetParent(parent);
    p->SetBevelOuter(bvLowered);
    p->SetBounds(x, y, w, 24);
    p->SetCaption(QStringLiteral("0"));
    return p;
}

}  // namespace

// Returns the 1-based position of the suffix in kTypen, or 0 when it is not listed. The suffix is
// upper-cased first, so "bild.Png" gives 4, "bild.jpeg" gives 1 through the JPEG case, and
// "bild.tiff" gives 0 because TIFF is not in the list.
uint8_t ScanFileTypeErmitteln(const QString& fileName)
{
    // The returned code is the position here plus one, so reordering or inserting entries changes
    // the number every caller gets for a type.
    static const char* const kTypen[] = {"JPG", "BMP", "TIF", "PNG", "GIF", "PCX",
                                         "PCD", "CMS", "SCM", "WMF", "ICO"};
    QString suffix = GrossMitUmlauten(DateiSuffix(fileName));
    // JPEG pictures under their other suffixes are JPEG pictures too.
    if (suffix == QLatin1String("JPE") || suffix == QLatin1String("JPEG"))
        return 1;
    // The bound 11 is the entry count of kTypen and must follow it.
    for (uint8_t i = 0; i < 11; ++i)
        if (suffix == QLatin1String(kTypen[i]))
            return uint8_t(i + 1);
    return 0;
}

// Fits a w by h picture into a 150 by 150 box and keeps its aspect ratio: the longer side becomes
// 150 and the other is scaled and rounded, never below 1. Examples: 300 by 600 gives 75 by 150;
// 1000 by 400 gives 150 by 60; 1 by 1000 gives 1 by 150.
void VorschauGroesse(int w, int h, int& nw, int& nh)
{
    const auto runden = [](double v) { return std::max(1, int(std::nearbyint(v))); };
    // Square and portrait pictures take this branch; when h is 0 (and so w is 0 too, or negative),
    // the division is skipped and the result is 150 by 150.
    if (w <= h) {
        nh = 150;
        nw = h > 0 ? runden(double(w) * 150.0 / double(h)) : 150;
    } else {
        nw = 150;
        nh = runden(double(h) * 150.0 / double(w));
    }
}

// Each chosen type adds a part that starts with ";", so the result starts with ";" and is empty
// only when nothing is chosen, which btnScanStartClick checks. With JPG and PNG chosen the mask is
// ";*.JPG;*.JPE;*.JPEG;*.PNG"; choosing GIF and GIF2 adds "*.GIF" twice.
QString ScanSuchmaske(const TScanTypen& t)
{
    QString m;
    if (t.JPG)
        m += QStringLiteral(";*.JPG;*.JPE;*.JPEG");
    if (t.BMP)
        m += QStringLiteral(";*.BMP");
    if (t.TIF)
        m += QStringLiteral(";*.TIF");
    if (t.PNG)
        m += QStringLiteral(";*.PNG");
    if (t.GIF)
        m += QStringLiteral(";*.GIF");
    if (t.PCX)
        m += QStringLiteral(";*.PCX");
    if (t.GIF2)
        m += QStringLiteral(";*.GIF");
    if (t.TIF2)
        m += QStringLiteral(";*.TIF");
    if (t.PCD)
        m += QStringLiteral(";*.PCD");
    if (t.CMS)
        m += QStringLiteral(";*.CMS");
    if (t.SCM)
        m += QStringLiteral(";*.SCM");
    if (t.WMF)
        m += QStringLiteral(";*.WMF");
    if (t.ICO)
        m += QStringLiteral(";*.ICO");
    // The own suffix is appended as given; btnScanStartClick trims it before building the mask.
    if (!t.EigeneSuffix.isEmpty())
        m += QStringLiteral(";*.") + t.EigeneSuffix;
    return m;
}

// Adds "*.TIFF" after every "*.TIF" of the mask, in any case, for the file finder and the counter.
// Example: ";*.TIF;*.PNG" becomes ";*.TIF;*.TIFF;*.PNG". The empty first part from the leading ";"
// survives the split and join unchanged.
QString ScanFinderMaske(const QString& suchmaske)
{
    QStringList teile = suchmaske.split(QLatin1Char(';'));
    // Walking backwards means an insertion at i + 1 only moves parts that were already visited, so
    // no part is skipped or seen twice.
    for (qsizetype i = teile.size() - 1; i >= 0; --i)
        if (teile[i].compare(QLatin1String("*.TIF"), Qt::CaseInsensitive) == 0)
            teile.insert(i + 1, QStringLiteral("*.TIFF"));
    return teile.join(QLatin1Char(';'));
}

// Fills the three title fields from a file's base name, but only fields that are still empty, so
// text already present is never overwritten. Example with sequence 0 and ",": "Meier,Strand,Urlaub
// 2" gives Urheber "Meier", Beschreibung "Strand" and Serie "Urlaub 2".
void TitelAusDateiname(const QString& basisName, int sequenz, QChar trenner, QString& urheber, QString& beschreibung,
                       QString& serie)
{
    QString* felder[3] = {&urheber, &beschreibung, &serie};
    // Sequences 8 and 9 need no separator: the whole base name goes to Urheber (8) or Beschreibung
    // (9).
    if (sequenz == 8 || sequenz == 9) {
        QString& ziel = *felder[sequenz == 8 ? 0 : 1];
        if (ziel.isEmpty())
            ziel = basisName;
        return;
    }
    // A name without the separator, or an unknown sequence, leaves all three fields as they are.
    if (sequenz < 0 || sequenz > 7 || !basisName.contains(trenner))
        return;
    // Example with sequence 6 (Beschreibung, Urheber): "Strand,Meier,alt" gives Beschreibung
    // "Strand" and Urheber "Meier,alt", because the last field takes the rest joined by the
    // separator.
    const QStringList teile = basisName.split(trenner);
    for (int n = 0; n < 3; ++n) {
        const int feld = kSequenzen[sequenz][n];
        if (feld < 0)
            break;
        // Parts 1 and 2 end at their separator; the last one a sequence
        // takes runs to the end of the name.
        const bool letzter = n == 2 || kSequenzen[sequenz][n + 1] < 0;
        QString teil;
        // With fewer parts than fields the surplus field gets an empty text: "A,B" under sequence
        // 0 leaves Serie empty.
        if (n < teile.size())
            teil = letzter ? QStringList(teile.mid(n)).join(trenner) : teile[n];
        // Only empty fields are filled, so a field keeps a value set before the call.
        if (felder[feld]->isEmpty())
            *felder[feld] = teil;
    }
}

// ---------------------------------------------------------------------------
// The form
// ---------------------------------------------------------------------------

TfrmScanPics::TfrmScanPics(TComponent* AOwner, TOffenesAlbum& album, TProgrammDienste& dienste,
                           TScanHauptfenster& haupt)
    : TForm(AOwner), album_(album), dienste_(dienste), haupt_(haupt)
{
    // Controls are built before any handler is assigned, and handlers are assigned before Loaded
    // and DoCreate, so whatever those raise finds every control and event in place.
    Bauen();
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnShow = [this](TObject* s) { FormShow(s); };
    OnCloseQuery = [this](TObject* s, bool& c) { FormCloseQuery(s, c); };
    OnKeyUp = [this](TObject* s, Word& k, TShiftState sh) { FormKeyUp(s, k, sh); };
    // FormCreate reads the ini through QKINI_Scan, so QKINI_Scan and its OnReadINI handler must
    // already exist, as Bauen provides.
    Loaded();
    DoCreate();
}

TfrmScanPics::~TfrmScanPics()
{
    // The controls still exist here, so QKINI_ScanWriteINI can still read their states.
    BeginDestroy();
    // FormDestroy: the settings go back to the ini file; an ini file that
    // cannot be written is told, never raised out of the destructor.
    Application->Guarded(this, [this] { QKINI_Scan->WriteINI(); });
    // Closes a log that a run left open; it does nothing when none is open.
    LogSchliessen();
}

// Builds every control, menu, finder and ini component in code, then wires the rules between the
// boxes. The form is 760 by 550; the record panel lies below that at y 550 and is only shown when
// PanelVollstaendigeTitelUmschalten grows the client area to 800.
void TfrmScanPics::Bauen()
{
    Name = QStringLiteral("frmScanPics");
    SetCaption(QStringLiteral("Bilder der Datenbank hinzufügen"));
    SetBorderStyle(bsDialog);
    Position = poScreenCenter;
    KeyPreview = true;
    SetClientWidth(760);
    SetClientHeight(550);

    // Picture types.
    grpTypen = new TGroupBox(this);
    grpTypen->Name = QStringLiteral("grpTypen");
    grpTypen->SetParent(this);
    grpTypen->SetCaption(QStringLiteral("Bildtypen"));
    grpTypen->SetBounds(8, 8, 368, 150);
    chkFindJPG = Box(this, grpTypen, "chkFindJPG", "JPG", 12, 22);
    chkFindBMP = Box(this, grpTypen, "chkFindBMP", "BMP", 72, 22);
    chkFindTIF = Box(this, grpTypen, "chkFindTIF", "TIF", 132, 22);
    chkFindPNG = Box(this, grpTypen, "chkFindPNG", "PNG", 192, 22);
    chkFindPCX = Box(this, grpTypen, "chkFindPCX", "PCX", 252, 22);
    chkFindGIF = Box(this, grpTypen, "chkFindGIF", "GIF", 12, 44);
    EditEigeneSuffix = Feld(this, grpTypen, "EditEigeneSuffix", "Spezielle Datei-Suffix", 180, 40, 60);
    PanelExterneFormate = new TPanel(this);
    PanelExterneFormate->Name = QStringLiteral("PanelExterneFormate");
    PanelExterneFormate->SetParent(grpTypen);
    PanelExterneFormate->SetCaption(QString());
    PanelExterneFormate->SetBounds(8, 82, 344, 60);
    DialogText(this, PanelExterneFormate, "LabelExtern", "Extern unterstützte Formate", 4, 2);
    chkFindGIF2 = Box(this, PanelExterneFormate, "chkFindGIF2", "GIF", 4, 20, 48);
    chkFindTIF2 = Box(this, PanelExterneFormate, "chkFindTIF2", "TIF", 52, 20, 48);
    chkFindPCD = Box(this, PanelExterneFormate, "chkFindPCD", "PCD", 100, 20, 48);
    chkFindCMS = Box(this, PanelExterneFormate, "chkFindCMS", "CMS", 148, 20, 48);
    chkFindSCM = Box(this, PanelExterneFormate, "chkFindSCM", "SCM", 196, 20, 48);
    chkFindWMF = Box(this, PanelExterneFormate, "chkFindWMF", "WMF", 244, 20, 48);
    chkFindICO = Box(this, PanelExterneFormate, "chkFindICO", "ICO", 292, 20, 48);

    // Options.
    CheckBoxDoublettencheck = Box(this, this, "CheckBoxDoublettencheck", "Doublettencheck", 16, 166, 160);
    CheckBoxInclSuDirs = Box(this, this, "CheckBoxInclSuDirs", "inkl. Unterverzeichnisse", 16, 188, 200);
    CheckBoxFileCount = Box(this, this, "CheckBoxFileCount", "Infrage kommende Dateien vorher zählen", 16, 210, 300);
    ChkAllDrives = Box(this, this, "ChkAllDrives", "Mehrere Laufwerke durchsuchen", 16, 232, 300);
    chkVorschaubildErzeugen = Box(this, this, "chkVorschaubildErzeugen", "Vorschaubild erzeugen", 16, 254, 200);
    CheckBoxVorschaubilderAusVerzeichnis =
        Box(this, this, "CheckBoxVorschaubilderAusVerzeichnis",
            "Vorschaubilder aus Vorschaubilder- Verzeichnis übernehmen", 16, 276, 362);
    CheckBoxVorschaubilderNachUebernahmeLoeschen = Box(this, this, "CheckBoxVorschaubilderNachUebernahmeLoeschen",
                                                       "Vorschaubild nach Übernahme löschen", 16, 298, 300);
    chkAusFilenamenUebernehmen =
        Box(this, this, "chkAusFilenamenUebernehmen", "Info's aus Dateinamen übernehm.", 16, 326, 250);
    ComboBoxTrennZeichen = Auswahl(this, this, "ComboBoxTrennZeichen", "Trennzeichen", 16, 350, 140);
    // Item 0 is the comma and item 1 the hyphen; ComboBoxTrennZeichenChange maps index 1 to "-"
    // and every other index to ",".
    ComboBoxTrennZeichen->Items()->Add(QStringLiteral("Komma (,)"));
    ComboBoxTrennZeichen->Items()->Add(QStringLiteral("Bindestrich (-)"));
    ComboBoxImportSeq = Auswahl(this, this, "ComboBoxImportSeq", "Importsequenz", 164, 350, 230);
    // Added in table order, so ItemIndex 0 to 9 is the sequence number passed on to
    // TitelAusDateiname.
    for (const char* t : kSequenzTexte)
        ComboBoxImportSeq->Items()->Add(QString::fromUtf8(t));
    chkNurVollstaendigeTitel =
        Box(this, this, "chkNurVollstaendigeTitel", "Daten direkt erfassen (Satzweise)", 16, 398, 300);

    // Size window.
    SpinEditMinDateiGroesse = Spin(this, this, "SpinEditMinDateiGroesse", "Min. Dateigröße (KB)", 384, 12, 9999999);
    SpinEditMaxDateiGroesse = Spin(this, this, "SpinEditMaxDateiGroesse", "Max. Dateigröße (KB)", 504, 12, 9999999);
    SpinEditMinPixelBreite = Spin(this, this, "SpinEditMinPixelBreite", "Min. Pixelbreite", 384, 56, 99999);
    SpinEditMinPixelHoehe = Spin(this, this, "SpinEditMinPixelHoehe", "Min. Pixelhöhe", 504, 56, 99999);
    SpinEditMaxPixelBreite = Spin(this, this, "SpinEditMaxPixelBreite", "Max. Pixelbreite", 384, 100, 99999);
    SpinEditMaxPixelHoehe = Spin(this, this, "SpinEditMaxPixelHoehe", "Max. Pixelhöhe", 504, 100, 99999);

    // Manual entry.
    grpManuelleEingabe = new TGroupBox(this);
    grpManuelleEingabe->Name = QStringLiteral("grpManuelleEingabe");
    grpManuelleEingabe->SetParent(this);
    grpManuelleEingabe->SetCaption(QStringLiteral("Manuelle Dateneingabe"));
    grpManuelleEingabe->SetBounds(384, 150, 240, 96);
    const auto radio = [this](const char* name, const char* caption, int y) {
        auto* r = new TRadioButton(this);
        r->Name = QString::fromLatin1(name);
        r->SetParent(grpManuelleEingabe);
        r->SetCaption(QString::fromUtf8(caption));
        r->SetBounds(12, y, 200, 20);
        return r;
    };
    radMDImmer = radio("radMDImmer", "Immer", 20);
    radMDFehlendeInformationen = radio("radMDFehlendeInformationen", "Bei fehlenden Infos", 44);
    radMDNie = radio("radMDNie", "Nicht mehr fragen", 68);

    // Status.
    DialogText(this, this, "LabelNeue", "Neue Bilder", 384, 258);
    panNeue = Anzeige(this, this, "panNeue", 384, 276, 110);
    DialogText(this, this, "LabelAlte", "Alte Bilder", 504, 258);
    PanelAlte = Anzeige(this, this, "PanelAlte", 504, 276, 110);
    panFind = Anzeige(this, this, "panFind", 384, 310, 368);
    panFind->SetCaption(QString());
    LabelFoundFilename = DialogText(this, this, "LabelFoundFilename", QString(), 384, 340);
    LabelFoundFilename->SetVisible(false);

    btnScanStart = DialogKnopf(this, this, "btnScanStart", bkCustom, "Einlesen &starten", {384, 440, 560, 470});
    btnScanBreak = DialogKnopf(this, this, "btnScanBreak", bkCancel, "Abbrechen", {568, 440, 744, 470});
    // With mrNone a click leaves the dialog open; the button only records "ABBRUCH" in Antwort.
    btnScanBreak->ModalResult = mrNone;
    btnScanBreak->SetEnabled(false);
    btnClose = DialogKnopf(this, this, "btnClose", bkClose, "Schließen", {384, 480, 560, 510});
    btnScanHelp = DialogKnopf(this, this, "btnScanHelp", bkHelp, "Hilfe", {568, 480, 744, 510});
    btnScanStart->OnClick = [this](TObject* s) { btnScanStartClick(s); };
    btnScanBreak->OnClick = [this](TObject* s) { btnScanBreakClick(s); };
    btnScanHelp->OnClick = [this](TObject* s) { btnScanHelpClick(s); };

    // The record panel.
    PanelVollstaendigeTitel = new TPanel(this);
    PanelVollstaendigeTitel->Name = QStringLiteral("PanelVollstaendigeTitel");
    PanelVollstaendigeTitel->SetParent(this);
    PanelVollstaendigeTitel->SetCaption(QString());
    // Placed below the 550-pixel client area, so it stays out of view until the height is raised
    // to 800.
    PanelVollstaendigeTitel->SetBounds(0, 550, 760, 250);
    grpAktTitel = new TGroupBox(this);
    grpAktTitel->Name = QStringLiteral("grpAktTitel");
    grpAktTitel->SetParent(PanelVollstaendigeTitel);
    grpAktTitel->SetCaption(QStringLiteral("Aktueller Satz"));
    grpAktTitel->SetBounds(8, 0, 560, 244);
    TWinControl* g = grpAktTitel;
    txtShortDesc = Feld(this, g, "txtShortDesc", "&Kurzbeschreibung (max. 100 Zeichen)", 8, 16, 300);
    txtShortDesc->SetMaxLength(100);
    txtOwner = Feld(this, g, "txtOwner", "&Urheber", 316, 16, 120);
    txtSerie = Feld(this, g, "txtSerie", "&Serie", 444, 16, 108);
    chkNotClearShortDesc = Box(this, g, "chkNotClearShortDesc", "behalten", 8, 56, 90);
    chkNotClearOwner = Box(this, g, "chkNotClearOwner", "behalten", 316, 56, 90);
    chkNotClearSerie = Box(this, g, "chkNotClearSerie", "behalten", 444, 56, 90);
    cboQuelle = Auswahl(this, g, "cboQuelle", "Quelle des Bildes", 8, 78, 132);
    cboPlayListe = Auswahl(this, g, "cboPlayListe", "PlayListe", 146, 78, 132);
    cboQualitaet = Auswahl(this, g, "cboQualitaet", "Qualität des Bildes", 284, 78, 132);
    cboMotiv = Auswahl(this, g, "cboMotiv", "Qualität des Motives", 422, 78, 130);
    txtAufnameDatum = Feld(this, g, "txtAufnameDatum", "DateiDatum", 8, 120, 132);
    txtAufnameDatum->SetReadOnly(true);
    txtLabelKennung = Feld(this, g, "txtLabelKennung", "Datenträgerkennung", 146, 120, 132);
    txtLabelKennung->SetReadOnly(true);
    txtVolumeLabel = Feld(this, g, "txtVolumeLabel", "Datenträgerbezeich.", 284, 120, 132);
    cboDatenTyp = Auswahl(this, g, "cboDatenTyp", "Datentyp", 422, 120, 130);
    txtPfad = Feld(this, g, "txtPfad", "Pfad", 8, 162, 544);
    txtPfad->SetReadOnly(true);
    btnScanSichern = DialogKnopf(this, g, "btnScanSichern", bkCustom, "Sichern", {8, 206, 140, 234});
    // As the default button, Enter presses "Sichern" while the record panel is in use.
    btnScanSichern->SetDefault(true);
    btnScanIgnore = DialogKnopf(this, g, "btnScanIgnore", bkCustom, "Satz &Ignorieren", {148, 206, 280, 234});
    btnScanSichern->OnClick = [this](TObject* s) { btnScanSichernClick(s); };
    btnScanIgnore->OnClick = [this](TObject* s) { btnScanIgnoreClick(s); };

    ImageWindow2 = new TImageWindow(this);
    ImageWindow2->Name = QStringLiteral("ImageWindow2");
    ImageWindow2->SetParent(PanelVollstaendigeTitel);
    ImageWindow2->SetBounds(576, 8, 176, 176);
    ImageWindow2->SetFitStyle(fsBest);
    ImageWindow2->OnClick = [this](TObject* s) { ImageWindow2Click(s); };
    ImageWindow2->OnLLError = [this](TPicObjBase*, bool& callStd, TPicObjError* fehler) {
        // The window's own error handling is switched off; the error is shown in a message box
        // that uses the display time and info colour from the program settings instead.
        callStd = false;
        NachrichtenDialog(QStringLiteral("Fehlermeldung"),
                          QStringLiteral("Fehler: (") + (fehler ? fehler->GetLLErrorText() : QString()) + QStringLiteral(")"),
                          haupt_.Einstellungen().Zahl(QStringLiteral("RequesterAnzeigeZeit")), 100,
                          haupt_.Einstellungen().Farbe(QStringLiteral("Infofarbe")), clBlack, true);
    };
    PopupMenuVorschauBild = new TPopupMenu(this);
    PopupMenuVorschauBild->Name = QStringLiteral("PopupMenuVorschauBild");
    const char* const drehTexte[4] = {"0° (Originalausrichtung)", "90° rechts", "180° rechts", "270° rechts"};
    for (int i = 0; i < 4; ++i) {
        auto* item = new TMenuItem(this);
        item->Name = QStringLiteral("MenuDrehung%1").arg(i * 90);
        item->SetCaption(QString::fromUtf8(drehTexte[i]));
        item->RadioItem = true;
        // i is captured by value, so each item rotates the preview by its own 0, 90, 180 or 270
        // degrees.
        item->OnClick = [this, i](TObject*) { VorschauDrehen(i * 90); };
        PopupMenuVorschauBild->Items()->Add(item);
        MenuDrehung[i] = item;
    }
    // The original orientation is the checked radio item until another rotation is chosen.
    MenuDrehung[0]->SetChecked(true);
    ImageWindow2->SetPopupMenu(PopupMenuVorschauBild);

    // The finder drives a folder run: OnExecute at its start, OnFindFile for each matching entry,
    // OnChange with the running count, OnNotFindFile for entries outside the mask and OnFinished
    // at the end.
    QKFind1 = new TQKFind(this);
    QKFind1->Name = QStringLiteral("QKFind1");
    QKFind1->OnExecute = [this](TObject* s) { QKFind1Execute(s); };
    QKFind1->OnFindFile = [this](TObject* s, const TSearchRec& r, const QString& p, const QString&) {
        QKFind1FindFile(s, r, p);
    };
    QKFind1->OnChange = [this](TObject* s, const QString&, int, int n) { QKFind1Change(s, n); };
    // A picture whose suffix the chosen types do not take (".tiff", ".jfif")
    // is reported, so the user learns why it was not added.
    QKFind1->OnNotFindFile = [this](TObject*, const TSearchRec& r, const QString& p, const QString&) {
        // Directories and files that PictureFormatFromExtension does not know are not logged; only
        // real picture files outside the mask are counted as skipped.
        if (!(r.Attr & faDirectory) && PictureFormatFromExtension(r.Name) != 0)
            Ueberspringen(QStringLiteral("Dateityp nicht gewählt"), p + r.Name);
    };
    QKFind1->OnFinished = [this](TObject* s) { QKFind1Finished(s); };

    QKINI_Scan = new TQKINI(this);
    QKINI_Scan->Name = QStringLiteral("QKINI_Scan");
    QKINI_Scan->SetCaption(QStringLiteral("Scan"));
    QKINI_Scan->OnReadINI = [this](TObject* s) { QKINI_ScanReadINI(s); };
    QKINI_Scan->OnWriteINI = [this](TObject* s) { QKINI_ScanWriteINI(s); };

    // Rules of the boxes.
    ComboBoxTrennZeichen->OnChange = [this](TObject* s) { ComboBoxTrennZeichenChange(s); };
    ComboBoxImportSeq->OnChange = [this](TObject* s) { ComboBoxImportSeqChange(s); };
    // The rules run on mouse-up, so they apply to clicks on the boxes and run whether the click
    // checked or unchecked the box.
    const auto mausHoch = [](TCheckBox* b, std::function<void()> f) {
        b->OnMouseUp = [f](TObject*, TMouseButton, TShiftState, int, int) { f(); };
    };
    mausHoch(chkAusFilenamenUebernehmen, [this] { chkAusFilenamenUebernehmenMouseUp(); });
    // An internal type, or creating a preview, clears every external format and both boxes for
    // thumbnails from the thumbnail folder.
    for (TCheckBox* b : {chkFindJPG, chkFindPNG, chkFindBMP, chkFindPCX, chkVorschaubildErzeugen})
        mausHoch(b, [this] { chkFindJPGMouseUp(); });
    // GIF and TIF clear only PCD, CMS, SCM, WMF and ICO, so they may stay chosen together with the
    // external GIF2 and TIF2.
    for (TCheckBox* b : {chkFindGIF, chkFindTIF})
        mausHoch(b, [this] { chkFindGIFMouseUp(); });
    // Any external format, or either thumbnail-folder box, clears all six internal types and the
    // own suffix.
    for (TCheckBox* b : {chkFindGIF2, chkFindTIF2, chkFindPCD, chkFindCMS, chkFindSCM, chkFindWMF, chkFindICO,
                         CheckBoxVorschaubilderAusVerzeichnis, CheckBoxVorschaubilderNachUebernahmeLoeschen})
        mausHoch(b, [this] { chkFindGIF2MouseUp(); });
    mausHoch(chkNurVollstaendigeTitel, [this] { chkNurVollstaendigeTitelMouseUp(); });
    radMDNie->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { radMDNieMouseUp(); };
    EditEigeneSuffix->OnExit = [this](TObject* s) { EditEigeneSuffixExit(s); };
    // Leaving a pixel box with a value above 0 turns on picture measuring; see SpinEditPixelExit.
    for (TswSpinEdit* s : {SpinEditMinPixelBreite, SpinEditMinPixelHoehe, SpinEditMaxPixelBreite, SpinEditMaxPixelHoehe})
        s->OnExit = [this](TObject* o) { SpinEditPixelExit(o); };
    for (TCheckBox* b : {chkFindJPG, chkFindBMP, chkFindTIF, chkFindPNG, chkFindPCX, chkFindGIF, chkFindGIF2,
                         chkFindTIF2, chkFindPCD, chkFindCMS, chkFindSCM, chkFindWMF, chkFindICO})
        b->Tag = 12;
}

QString TfrmScanPics::LogDatei() const { return dienste_.ProgrammPfad() + QStringLiteral("AddPics.log"); }

// Resets the run fields and sets default combo indexes and separator before ReadINI, which may
// replace them; then fills the four pick-list combos and disables the record panel until a run
// starts.
void TfrmScanPics::FormCreate(TObject* Sender)
{
    (void)Sender;
    Suchmaske.clear();
    Gesamt = 0;
    ZaehlOffset = 0;
    CloseAllowed = true;
    LetzteLabelKennung.clear();
    // These defaults apply only when the ini holds no index; QKINI_ScanReadINI clamps what it
    // reads and then updates Trenner and Sequenz itself.
    ComboBoxTrennZeichen->SetItemIndex(0);
    ComboBoxImportSeq->SetItemIndex(0);
    Trenner = QLatin1Char(',');
    QKINI_Scan->SetINIFileName(dienste_.Ini().IniPath());
    // The ini path must be set first; ReadINI then runs QKINI_ScanReadINI.
    QKINI_Scan->ReadINI();
    TComboBox* combos[4] = {cboQuelle, cboQualitaet, cboMotiv, cboPlayListe};
    for (int i = 0; i < 4; ++i) {
        combos[i]->Items()->Clear();
        for (const QString& eintrag : haupt_.PickListe(i))
            combos[i]->Items()->Add(eintrag.section(QLatin1Char('\t'), 0, 0));
        combos[i]->SetItemIndex(combos[i]->Items()->Count() > 0 ? 0 : -1);
    }
    // Record entry is only enabled while a run is on; SatzPanelFreigeben(false) also disables
    // "Sichern".
    SatzPanelFreigeben(false);
}

// Colours the fields by role: limit and suffix boxes in button face, required title fields in
// Pflichtfarbe, optional combos in Kannfarbe and read-only fields in KannNichtfarbe. It then loads
// the logo as a preview, shows or hides the external formats and settles the format boxes and the
// record panel.
void TfrmScanPics::FormShow(TObject* Sender)
{
    (void)Sender;
    const TProgrammEinstellungen& e = haupt_.Einstellungen();
    for (TEdit* ed : {EditEigeneSuffix, static_cast<TEdit*>(SpinEditMinDateiGroesse),
                      static_cast<TEdit*>(SpinEditMaxDateiGroesse), static_cast<TEdit*>(SpinEditMinPixelBreite),
                      static_cast<TEdit*>(SpinEditMinPixelHoehe), static_cast<TEdit*>(SpinEditMaxPixelBreite),
                      static_cast<TEdit*>(SpinEditMaxPixelHoehe)})
        ed->SetColor(clBtnFace);
    for (TEdit* ed : {txtShortDesc, txtOwner, txtSerie, txtVolumeLabel})
        ed->SetColor(e.Farbe(QStringLiteral("Pflichtfarbe")));
    for (TComboBox* c : {cboQuelle, cboQualitaet, cboMotiv, cboPlayListe})
        c->SetColor(e.Farbe(QStringLiteral("Kannfarbe")));
    for (TEdit* ed : {txtPfad, txtAufnameDatum, txtLabelKennung})
        ed->SetColor(e.Farbe(QStringLiteral("KannNichtfarbe")));
    cboDatenTyp->SetColor(e.Farbe(QStringLiteral("KannNichtfarbe")));
    const QString logo = dienste_.ProgrammPfad() + QStringLiteral("Logo.jpg");
    // Without Logo.jpg in the program folder the preview simply starts empty.
    if (FileExists(logo))
        ImageWindow2->LoadFromFile(logo, 0, 0);
    // Hiding the panel does not change the check state of the boxes on it.
    PanelExterneFormate->SetVisible(e.Bool(QStringLiteral("SupportExternalPicFormats")));
    // Settles a mix loaded from the ini: once any internal type or an own suffix is set, the
    // external boxes are cleared.
    ExterneOderInterneFormate();
    PanelVollstaendigeTitelUmschalten();
}

void TfrmScanPics::FormCloseQuery(TObject* Sender, bool& CanClose)
{
    (void)Sender;
    // CloseAllowed is false from the start of a run until its end or an exception, so the dialog
    // cannot be closed in the middle of a run.
    CanClose = CloseAllowed;
}

void TfrmScanPics::FormKeyUp(TObject* Sender, Word& Key, TShiftState Shift)
{
    (void)Shift;
    // KeyPreview is on, so Esc and F1 reach the form whichever control has the focus. EscAbbruch
    // is read at the next found file in QKFind1FindFile and in MehrereLaufwerkeSuchen.
    if (Key == VK_ESCAPE) {
        EscAbbruch = 1;
        // While a run is on, Esc also presses "Abbrechen".
        if (laeuft_)
            btnScanBreakClick(Sender);
    } else if (Key == VK_F1) {
        haupt_.Hilfe(QStringLiteral("Hlp_BilderHinzufuegen"));
    }
}

void TfrmScanPics::btnScanHelpClick(TObject* Sender)
{
    (void)Sender;
    haupt_.Hilfe(QStringLiteral("Hlp_BilderHinzufuegen"));
    dienste_.TonSpielen(50);
}

void TfrmScanPics::btnScanBreakClick(TObject* Sender)
{
    (void)Sender;
    // DropListeVerarbeiten reads Antwort before each dropped file and stops on "ABBRUCH"; the
    // panel is then switched back according to the record-entry box.
    Antwort = QStringLiteral("ABBRUCH");
    PanelVollstaendigeTitelUmschalten();
}

void TfrmScanPics::btnScanSichernClick(TObject* Sender)
{
    (void)Sender;
    // Antwort is the field through which the record buttons report; btnScanStartClick clears it at
    // the start of each run.
    Antwort = QStringLiteral("SICHERN");
}

void TfrmScanPics::btnScanIgnoreClick(TObject* Sender)
{
    (void)Sender;
    Antwort = QStringLiteral("IGNORE");
}

void TfrmScanPics::ComboBoxTrennZeichenChange(TObject* Sender)
{
    (void)Sender;
    // No selection (-1) also gives the comma.
    Trenner = ComboBoxTrennZeichen->ItemIndex() == 1 ? QLatin1Char('-') : QLatin1Char(',');
}

void TfrmScanPics::ComboBoxImportSeqChange(TObject* Sender)
{
    (void)Sender;
    // No selection (-1) is taken as sequence 0.
    Sequenz = std::max(0, ComboBoxImportSeq->ItemIndex());
}

void TfrmScanPics::chkAusFilenamenUebernehmenMouseUp()
{
    // The separator and the sequence are only used when information is taken from file names, so
    // both combos follow this box.
    const bool an = chkAusFilenamenUebernehmen->Checked();
    ComboBoxTrennZeichen->SetEnabled(an);
    ComboBoxImportSeq->SetEnabled(an);
}

void TfrmScanPics::chkFindJPGMouseUp()
{
    // Also called from ExterneOderInterneFormate, so loading the ini and showing the form apply
    // the same rule as a click.
    for (TCheckBox* b : {chkFindGIF2, chkFindTIF2, chkFindPCD, chkFindCMS, chkFindSCM, chkFindWMF, chkFindICO,
                         CheckBoxVorschaubilderAusVerzeichnis, CheckBoxVorschaubilderNachUebernahmeLoeschen})
        b->SetChecked(false);
}

void TfrmScanPics::chkFindGIFMouseUp()
{
    // Leaves GIF2 and TIF2 alone: GIF and TIF may be searched in both ways at once.
    for (TCheckBox* b : {chkFindPCD, chkFindCMS, chkFindSCM, chkFindWMF, chkFindICO})
        b->SetChecked(false);
}

void TfrmScanPics::chkFindGIF2MouseUp()
{
    // The own suffix counts as an internal type, so it is cleared together with the internal
    // boxes.
    for (TCheckBox* b : {chkFindJPG, chkFindBMP, chkFindTIF, chkFindPNG, chkFindPCX, chkFindGIF})
        b->SetChecked(false);
    EditEigeneSuffix->Clear();
}

// An own suffix is only accepted together with at most one of the six internal types. Example: JPG
// and PNG checked with suffix "JFIF" gives n = 2, so the user is warned and the suffix is cleared;
// with no internal type checked it is kept.
void TfrmScanPics::CheckEigeneSuffix()
{
    if (EditEigeneSuffix->Text().isEmpty())
        return;
    int n = 0;
    for (TCheckBox* b : {chkFindJPG, chkFindPNG, chkFindBMP, chkFindPCX, chkFindGIF, chkFindTIF})
        n += b->Checked() ? 1 : 0;
    if (n > 1) {
        ShowMessage(QStringLiteral("Achtung, Sie können diese Option nur auf einen Bildtyp anwenden !"));
        EditEigeneSuffix->Clear();
    }
}

void TfrmScanPics::EditEigeneSuffixExit(TObject* Sender)
{
    (void)Sender;
    CheckEigeneSuffix();
    // A suffix that passed the check clears the external formats, the same way an internal type
    // does.
    if (!EditEigeneSuffix->Text().isEmpty())
        for (TCheckBox* b : {chkFindGIF2, chkFindTIF2, chkFindPCD, chkFindCMS, chkFindSCM, chkFindWMF, chkFindICO})
            b->SetChecked(false);
}

void TfrmScanPics::ExterneOderInterneFormate()
{
    // Internal means an own suffix or any of the six internal boxes; if so, chkFindJPGMouseUp
    // clears the external boxes and both thumbnail-folder boxes.
    bool intern = !EditEigeneSuffix->Text().isEmpty();
    for (TCheckBox* b : {chkFindJPG, chkFindPNG, chkFindBMP, chkFindPCX, chkFindGIF, chkFindTIF})
        intern = intern || b->Checked();
    if (intern)
        chkFindJPGMouseUp();
}

void TfrmScanPics::PanelVollstaendigeTitelUmschalten()
{
    // With record entry on, the form grows to 800 so the panel below 550 shows, and "Nicht mehr
    // fragen" is hidden; a "Nie" choice becomes "Bei fehlenden Infos".
    if (chkNurVollstaendigeTitel->Checked()) {
        SetClientHeight(800);
        PanelVollstaendigeTitel->SetVisible(true);
        radMDNie->SetVisible(false);
        if (radMDNie->Checked())
            radMDFehlendeInformationen->SetChecked(true);
    } else {
        // With record entry off, "Nie" is always forced on, even if "Immer" or "Bei fehlenden
        // Infos" was chosen before.
        SetClientHeight(550);
        PanelVollstaendigeTitel->SetVisible(false);
        radMDNie->SetVisible(true);
        radMDNie->SetChecked(true);
    }
}

void TfrmScanPics::chkNurVollstaendigeTitelMouseUp() { PanelVollstaendigeTitelUmschalten(); }

void TfrmScanPics::radMDNieMouseUp()
{
    // "Nie" and record entry exclude each other: choosing "Nie" turns record entry off and shrinks
    // the form.
    chkNurVollstaendigeTitel->SetChecked(false);
    PanelVollstaendigeTitelUmschalten();
}

// Only a value above 0 turns measuring on; setting a limit back to 0 never turns it off. The
// dynamic_cast skips any sender that is not a spin edit.
void TfrmScanPics::SpinEditPixelExit(TObject* Sender)
{
    // Pixel limits need the pictures measured.
    if (auto* s = dynamic_cast<TswSpinEdit*>(Sender); s && s->Value() > 0)
        haupt_.Einstellungen().SetBool(QStringLiteral("ScanPicHeightAndWidth"), true);
}

// Overwrites LastPic.log with a single line on each call, so the file only ever holds the last
// text written.
void TfrmScanPics::WriteLastFile(const QString& text)
{
    QFile f(*WinToLinux(dienste_.ProgrammPfad() + QStringLiteral("LastPic.log")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(Win1252EncodeOrThrow(text) + "\r\n");
}

void TfrmScanPics::QKINI_ScanReadINI(TObject* Sender)
{
    (void)Sender;
    TQKINI* i = QKINI_Scan;
    // Each box gets its stored value, or its default when the key is missing: JPG, the duplicate
    // check and preview creation default to on, everything else to off.
    const auto b = [&](TCheckBox* box, const char* key, bool def) {
        box->SetChecked(i->INIReadBool(kSektion, QString::fromLatin1(key), def));
    };
    b(chkFindJPG, "FindJPG", true);
    b(chkFindBMP, "FindBMP", false);
    b(chkFindTIF, "FindTIF", false);
    b(chkFindPNG, "FindPNG", false);
    b(chkFindPCX, "FindPCX", false);
    b(chkFindGIF, "FindGIF", false);
    b(chkFindGIF2, "FindGIF2", false);
    b(chkFindTIF2, "FindTIF2", false);
    b(chkFindPCD, "FindPCD", false);
    b(chkFindCMS, "FindCMS", false);
    b(chkFindSCM, "FindSCM", false);
    b(chkFindWMF, "FindWMF", false);
    b(chkFindICO, "FindICO", false);
    b(CheckBoxDoublettencheck, "Doublettencheck", true);
    b(CheckBoxInclSuDirs, "InclSuDirs", false);
    b(chkAusFilenamenUebernehmen, "AusFilenamenUebernehmen", false);
    b(chkNurVollstaendigeTitel, "NurVollstaendigeTitel", false);
    b(chkVorschaubildErzeugen, "VorschaubildErzeugen", true);
    b(CheckBoxFileCount, "DateienVorherZaehlen", false);
    b(ChkAllDrives, "AllDrives", false);
    b(CheckBoxVorschaubilderAusVerzeichnis, "VorschaubilderAusVerzeichnis", false);
    b(CheckBoxVorschaubilderNachUebernahmeLoeschen, "VorschaubilderNachUebernahmeLoeschen", false);
    // One of the three is chosen; "Nicht mehr fragen" when the file names none.
    if (i->INIReadBool(kSektion, QStringLiteral("ManuelleEingabeImmer"), false))
        radMDImmer->SetChecked(true);
    else if (i->INIReadBool(kSektion, QStringLiteral("ManuelleEingabeNurFehlendeInformationen"), false))
        radMDFehlendeInformationen->SetChecked(true);
    else
        radMDNie->SetChecked(true);
    // Clamped to the combo ranges (0 to 1 and 0 to 9), so a damaged or hand-edited ini cannot
    // select an item that does not exist.
    ComboBoxTrennZeichen->SetItemIndex(std::clamp(i->INIReadInteger(kSektion, QStringLiteral("TrennZeichenIndex"), 0), 0, 1));
    ComboBoxImportSeq->SetItemIndex(std::clamp(i->INIReadInteger(kSektion, QStringLiteral("ImportSequenzIndex"), 0), 0, 9));
    const auto s = [&](TswSpinEdit* spin, const char* key, int def) {
        // Negative stored values become 0, which for the size limits means no limit.
        spin->SetValue(std::max(0, i->INIReadInteger(kSektion, QString::fromLatin1(key), def)));
    };
    s(SpinEditMinDateiGroesse, "MinDateiGroesse", 10);
    s(SpinEditMaxDateiGroesse, "MaxDateiGroesse", 10000);
    s(SpinEditMinPixelBreite, "MinPixelBreite", 100);
    s(SpinEditMinPixelHoehe, "MinPixelHoehe", 100);
    s(SpinEditMaxPixelBreite, "MaxPixelBreite", 3200);
    s(SpinEditMaxPixelHoehe, "MaxPixelHoehe", 3200);
    // Runs after the boxes are loaded, so the enabled state of the two combos matches the loaded
    // check box.
    chkAusFilenamenUebernehmenMouseUp();
    EditEigeneSuffix->SetText(i->INIReadString(kSektion, QStringLiteral("EigeneSuffix"), QString()));
    // May override the loaded manual-entry choice: with ManuelleEingabeImmer set but
    // NurVollstaendigeTitel off, "Immer" is checked first and then replaced by "Nie".
    PanelVollstaendigeTitelUmschalten();
    // Called directly so that Trenner and Sequenz follow the combo indexes just set from the ini.
    ComboBoxTrennZeichenChange(nullptr);
    ComboBoxImportSeqChange(nullptr);
}

void TfrmScanPics::QKINI_ScanWriteINI(TObject* Sender)
{
    (void)Sender;
    TQKINI* i = QKINI_Scan;
    // Writes the same keys QKINI_ScanReadINI reads, with the current control states, unclamped.
    const auto b = [&](TCheckBox* box, const char* key) { i->INIWriteBool(kSektion, QString::fromLatin1(key), box->Checked()); };
    b(chkFindJPG, "FindJPG");
    b(chkFindBMP, "FindBMP");
    b(chkFindTIF, "FindTIF");
    b(chkFindPNG, "FindPNG");
    b(chkFindPCX, "FindPCX");
    b(chkFindGIF, "FindGIF");
    b(chkFindGIF2, "FindGIF2");
    b(chkFindTIF2, "FindTIF2");
    b(chkFindPCD, "FindPCD");
    b(chkFindCMS, "FindCMS");
    b(chkFindSCM, "FindSCM");
    b(chkFindWMF, "FindWMF");
    b(chkFindICO, "FindICO");
    b(CheckBoxDoublettencheck, "Doublettencheck");
    b(CheckBoxInclSuDirs, "InclSuDirs");
    b(chkAusFilenamenUebernehmen, "AusFilenamenUebernehmen");
    b(chkNurVollstaendigeTitel, "NurVollstaendigeTitel");
    b(chkVorschaubildErzeugen, "VorschaubildErzeugen");
    b(CheckBoxFileCount, "DateienVorherZaehlen");
    b(ChkAllDrives, "AllDrives");
    b(CheckBoxVorschaubilderAusVerzeichnis, "VorschaubilderAusVerzeichnis");
    b(CheckBoxVorschaubilderNachUebernahmeLoeschen, "VorschaubilderNachUebernahmeLoeschen");
    i->INIWriteBool(kSektion, QStringLiteral("ManuelleEingabeImmer"), radMDImmer->Checked());
    i->INIWriteBool(kSektion, QStringLiteral("ManuelleEingabeNurFehlendeInformationen"), radMDFehlendeInformationen->Checked());
    // Written for completeness; QKINI_ScanReadINI does not read this key because "Nie" is its
    // fallback when neither of the other two keys is set.
    i->INIWriteBool(kSektion, QStringLiteral("ManuelleEingabeNie"), radMDNie->Checked());
    i->INIWriteInteger(kSektion, QStringLiteral("TrennZeichenIndex"), ComboBoxTrennZeichen->ItemIndex());
    i->INIWriteInteger(kSektion, QStringLiteral("ImportSequenzIndex"), ComboBoxImportSeq->ItemIndex());
    i->INIWriteInteger(kSektion, QStringLiteral("MinDateiGroesse"), SpinEditMinDateiGroesse->Value());
    i->INIWriteInteger(kSektion, QStringLiteral("MaxDateiGroesse"), SpinEditMaxDateiGroesse->Value());
    i->INIWriteInteger(kSektion, QStringLiteral("MinPixelBreite"), SpinEditMinPixelBreite->Value());
    i->INIWriteInteger(kSektion, QStringLiteral("MinPixelHoehe"), SpinEditMinPixelHoehe->Value());
    i->INIWriteInteger(kSektion, QStringLiteral("MaxPixelBreite"), SpinEditMaxPixelBreite->Value());
    i->INIWriteInteger(kSektion, QStringLiteral("MaxPixelHoehe"), SpinEditMaxPixelHoehe->Value());
    i->INIWriteString(kSektion, QStringLiteral("EigeneSuffix"), EditEigeneSuffix->Text());
}

// ---------------------------------------------------------------------------
// The scan log
// ---------------------------------------------------------------------------

void TfrmScanPics::LogOeffnen()
{
    // Any earlier log is closed first, and Truncate empties AddPics.log, so each run's log starts
    // fresh. When WinToLinux gives no path, the Windows path is used as it is.
    LogSchliessen();
    const std::optional<QString> pfad = WinToLinux(LogDatei());
    log_ = std::make_unique<QFile>(pfad ? *pfad : LogDatei());
    // On failure log_ stays empty, and Log then falls back to appending each line on its own.
    if (!log_->open(QIODevice::WriteOnly | QIODevice::Truncate))
        log_.reset();
}

// Does nothing when no log is open, so run ends, error paths and the destructor can all call it.
void TfrmScanPics::LogSchliessen()
{
    if (log_)
        log_->close();
    log_.reset();
}

void TfrmScanPics::Log(const QString& zeile)
{
    // Characters the code page cannot hold become "?" here: the log names
    // the paths that could not be stored.
    QString text;
    // Example: a path with a character outside the code page is logged with "?" in its place;
    // every other character is kept as it is.
    for (QChar c : zeile)
        text += Win1252EncodeChar(c.unicode()) ? c : QChar(u'?');
    const QByteArray bytes = Win1252EncodeOrThrow(text) + "\r\n";
    if (log_) {
        log_->write(bytes);
        // Flushed after every line, so the log is complete up to the last file even if the program
        // stops during a run.
        log_->flush();
        return;
    }
    // A write after the run's log was closed is appended to it.
    const std::optional<QString> pfad = WinToLinux(LogDatei());
    QFile f(pfad ? *pfad : LogDatei());
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(bytes);
}

// Every skipped file is both logged with its reason and counted under that reason for Bilanz.
void TfrmScanPics::Ueberspringen(const QString& grund, const QString& pfad)
{
    Log(QStringLiteral("Übersprungen (") + grund + QStringLiteral("): ") + pfad);
    Zaehlen(grund);
}

// Counts the total and the reason; reasons keep the order in which they were first seen. Example:
// reasons A, B, A give uebersprungen_ 3 and gruende_ (A, 2), (B, 1).
void TfrmScanPics::Zaehlen(const QString& grund)
{
    ++uebersprungen_;
    // A linear search; a reason is matched by exact text, so two spellings count separately.
    for (auto& [g, n] : gruende_)
        if (g == grund) {
            ++n;
            return;
        }
    gruende_.emplace_back(grund, 1);
}

// Returns 0 for a reason never counted.
int TfrmScanPics::UebersprungenWegen(const QString& grund) const
{
    for (const auto& [g, n] : gruende_)
        if (g == grund)
            return n;
    return 0;
}

// Builds the run summary that is appended to the closing message: new, known and skipped counts,
// one line per reason, and the log path when anything was skipped. It starts with two line breaks
// to separate it from the message before it.
QString TfrmScanPics::Bilanz() const
{
    QString text = QStringLiteral("\n\nNeu aufgenommen: ") + QString::number(neue_) +
                   QStringLiteral("\nSchon im Fotoalbum: ") + QString::number(alte_) +
                   QStringLiteral("\nÜbersprungen: ") + QString::number(uebersprungen_);
    for (const auto& [grund, n] : gruende_) {
        // A reason given as a sentence (the picture reader's) ends before
        // its count.
        QString ursache = grund;
        // Example: a reason "X." is shown as "X: 3" instead of "X.: 3".
        while (ursache.endsWith(QLatin1Char('.')))
            ursache.chop(1);
        text += QStringLiteral("\n    ") + ursache + QStringLiteral(": ") + QString::number(n);
    }
    // The log's path on a line of its own: a box that wraps the line would
    // break it after the drive's colon.
    if (uebersprungen_ > 0)
        text += QStringLiteral("\nDie übersprungenen Dateien stehen in:\n") + LogDatei();
    return text;
}

// ---------------------------------------------------------------------------
// Runs
// ---------------------------------------------------------------------------

void TfrmScanPics::ZaehlerSetzen()
{
    // Mirrors neue_ and alte_ into the two counter panels; the counters themselves change
    // elsewhere.
    panNeue->SetCaption(QString::number(neue_));
    PanelAlte->SetCaption(QString::number(alte_));
}

// Enables or disables every input of the record panel together with "Ignorieren".
void TfrmScanPics::SatzPanelFreigeben(bool an)
{
    for (TControl* c : {static_cast<TControl*>(txtShortDesc), static_cast<TControl*>(txtOwner),
                        static_cast<TControl*>(txtSerie), static_cast<TControl*>(txtVolumeLabel),
                        static_cast<TControl*>(cboQuelle), static_cast<TControl*>(cboPlayListe),
                        static_cast<TControl*>(cboQualitaet), static_cast<TControl*>(cboMotiv),
                        static_cast<TControl*>(chkNotClearShortDesc), static_cast<TControl*>(chkNotClearOwner),
                        static_cast<TControl*>(chkNotClearSerie), static_cast<TControl*>(btnScanIgnore)})
        c->SetEnabled(an);
    // "Sichern" is only ever disabled here; enabling leaves its state unchanged.
    if (!an)
        btnScanSichern->SetEnabled(false);
    grpAktTitel->SetEnabled(an);
}

// Starts a run: resets the counters and the answer, then either processes a dropped file list or
// builds the mask from the boxes and searches one folder or several drives. The picture table is
// locked for the whole run and unlocked again on the normal path and on an exception alike.
void TfrmScanPics::btnScanStartClick(TObject* Sender)
{
    (void)Sender;
    // Without an open album the click does nothing.
    if (!album_.IstOffen())
        return;
    // Reset for both the drop run and the folder run, so the summary covers only this run.
    neue_ = 0;
    alte_ = 0;
    uebersprungen_ = 0;
    gruende_.clear();
    ZaehlOffset = 0;
    // An Esc left over from another window must not stop this run at once.
    EscAbbruch = 0;
    Antwort.clear();
    ZaehlerSetzen();
    // Sets an empty query and an empty scope on the picture table's Dbe, if it has one, before any
    // file is added.
    if (TDbe* dbe = album_.Bilder().Dbe()) {
        dbe->Query(QString());
        dbe->SetScope(QString(), QString());
    }
    LabelFoundFilename->SetVisible(true);
    txtShortDesc->Clear();
    txtOwner->Clear();
    txtSerie->Clear();
    // A drop handover replaces the search entirely: no mask is built and the types on the form are
    // not used; DropListeVerarbeiten opens its own log and applies its own six suffixes.
    if (dienste_.Lauf().DropUebergabeLaeuft()) {
        DropListeVerarbeiten();
        return;
    }
    LogOeffnen();
    // The search types are read from the boxes at this moment; later clicks do not change a
    // running search.
    TScanTypen t;
    t.JPG = chkFindJPG->Checked();
    t.BMP = chkFindBMP->Checked();
    t.TIF = chkFindTIF->Checked();
    t.PNG = chkFindPNG->Checked();
    t.GIF = chkFindGIF->Checked();
    t.PCX = chkFindPCX->Checked();
    t.GIF2 = chkFindGIF2->Checked();
    t.TIF2 = chkFindTIF2->Checked();
    t.PCD = chkFindPCD->Checked();
    t.CMS = chkFindCMS->Checked();
    t.SCM = chkFindSCM->Checked();
    t.WMF = chkFindWMF->Checked();
    t.ICO = chkFindICO->Checked();
    t.EigeneSuffix = EditEigeneSuffix->Text().trimmed();
    Suchmaske = ScanSuchmaske(t);
    // An empty mask means no type and no own suffix is chosen.
    if (Suchmaske.isEmpty()) {
        // Nothing was locked yet: the grid stays as the caller locked it.
        ShowMessage(QStringLiteral("Geben Sie mindestens einen Dateityp an, den QV-Lumadex suchen und einlesen soll !"));
        LogSchliessen();
        haupt_.TabelleAktualisieren();
        return;
    }
    // The finder gets the mask with "*.TIFF" added; Suchmaske itself keeps the form without it and
    // is also used for the pre-count.
    QKFind1->SetFilePattern(ScanFinderMaske(Suchmaske));
    QKFind1->Subdirs = CheckBoxInclSuDirs->Checked();
    // Locked only after the mask check, so the early return above leaves the lock state unchanged.
    haupt_.TabelleSperren(true);
    // MehrereLaufwerke also tells QKFind1Change and QKFind1Finished which kind of run is on.
    try {
        MehrereLaufwerke = ChkAllDrives->Checked();
        if (MehrereLaufwerke)
            MehrereLaufwerkeSuchen();
        else
            EinOrdner();
    } catch (...) {
        // An exception leaves the dialog closable and the table unlocked before it is passed on.
        laeuft_ = false;
        CloseAllowed = true;
        LogSchliessen();
        haupt_.TabelleAktualisieren();
        haupt_.TabelleSperren(false);
        throw;
    }
    haupt_.TabelleAktualisieren();
    haupt_.TabelleSperren(false);
}

void TfrmScanPics::EinOrdner()
{
    // Starts the folder dialog at the last folder used, or at "C:\" when that folder no longer
    // exists.
    QString start = QKINI_Scan->INIReadString(kBilder, QStringLiteral("Suchverzeichnis"), QStringLiteral("C:\\"));
    if (!DirectoryExists(start))
        start = QStringLiteral("C:\\");
    QString ordner = start;
    if (!SelectDirectory(QStringLiteral("Verzeichnis auswählen"), QString(), ordner)) {
        LogSchliessen();
        return;
    }
    // Example: "D:\Bilder\" becomes "D:\Bilder", while a drive root "D:\" becomes "D:" and gets
    // its backslash back, since a bare "D:" is not the root.
    ordner = OhneBackslash(ordner);
    if (ordner.endsWith(QLatin1Char(':')))
        ordner += QLatin1Char('\\');
    // Stored before the search starts, so the next run offers this folder even if the search is
    // stopped.
    QKINI_Scan->INIWriteString(kBilder, QStringLiteral("Suchverzeichnis"), ordner);
    QKFind1->SetStartPath(ordner);
    LetzteLabelKennung.clear();
    SatzPanelFreigeben(true);
    // Gesamt is only refreshed when counting is on; QKFind1Change shows it only in that case.
    if (CheckBoxFileCount->Checked()) {
        panFind->SetCaption(QStringLiteral("zähle Bilderdateien"));
        Gesamt = qktCountFiles(ordner, ScanFinderMaske(Suchmaske), QKFind1->Subdirs, 0, 0);
    }
    // The run itself: the finder calls QKFind1Execute, then QKFind1FindFile for each file and
    // QKFind1Finished at the end.
    QKFind1->Execute();
}

void TfrmScanPics::MehrereLaufwerkeSuchen()
{
    // The drive choice dialog is given the program's ini path.
    auto auswahl = std::make_unique<TSearchMissedFilesForm>(this, dienste_.Ini().IniPath());
    // Closing the choice with anything other than OK is treated like Esc, so a cancel and an Esc
    // pressed before both end here with one message.
    if (auswahl->ShowModal() != mrOk)
        EscAbbruch = 1;
    if (EscAbbruch) {
        EscAbbruch = 0;
        ShowMessage(QStringLiteral("Vorgang abgebrochen !"));
        LogSchliessen();
        return;
    }
    // The start paths are copied before the choice dialog is freed on the next line.
    const TStringList pfade = auswahl->StartPfade;
    auswahl.reset();
    // The caption is changed to the current folder during the loop and restored after it.
    const QString caption = Caption();
    if (CheckBoxFileCount->Checked()) {
        panFind->SetCaption(QStringLiteral("zähle Bilderdateien"));
        // Gesamt is summed over every chosen path, so QKFind1Change can show one running count
        // against the grand total.
        Gesamt = 0;
        for (int i = 0; i < pfade.Count(); ++i)
            Gesamt += qktCountFiles(pfade[i], ScanFinderMaske(Suchmaske), QKFind1->Subdirs, 0, 0);
    }
    // Each Execute is treated as finished when it returns, so the folders are searched one after
    // another.
    for (int i = 0; i < pfade.Count(); ++i) {
        QString ordner = OhneBackslash(pfade[i]);
        if (ordner.endsWith(QLatin1Char(':')))
            ordner += QLatin1Char('\\');
        QKINI_Scan->INIWriteString(kBilder, QStringLiteral("Suchverzeichnis"), ordner);
        SetCaption(QStringLiteral("Durchsuche aktuell ") + ordner);
        QKFind1->SetStartPath(ordner);
        LetzteLabelKennung.clear();
        SatzPanelFreigeben(true);
        QKFind1->Execute();
        QKINI_Scan->INIWriteString(kBilder, QStringLiteral("Suchverzeichnis"), ordner);
    }
    // One summary for all drives: QKFind1Finished skips its own message and leaves the log open
    // while MehrereLaufwerke is set.
    ShowMessage(QStringLiteral("Scanvorgang auf allen angegebenen Laufwerken abgeschlossen!") + Bilanz());
    panFind->SetCaption(QStringLiteral("Einlesen abgeschlossen"));
    SetCaption(caption);
    LogSchliessen();
}

// Called by the finder when a search starts; it marks the run as on and switches the buttons to
// their running state.
void TfrmScanPics::QKFind1Execute(TObject* Sender)
{
    (void)Sender;
    laeuft_ = true;
    SatzPanelFreigeben(true);
    btnScanStart->SetEnabled(false);
    btnClose->SetEnabled(false);
    btnScanSichern->SetEnabled(false);
    btnScanBreak->SetEnabled(true);
    btnScanIgnore->SetEnabled(true);
    // From here until QKFind1Finished or an exception, FormCloseQuery refuses to close the dialog.
    CloseAllowed = false;
}

void TfrmScanPics::QKFind1FindFile(TObject* Sender, const TSearchRec& FileRec, const QString& Path)
{
    (void)Sender;
    // An Esc is consumed here and stops the search, but the file at hand still runs through the
    // checks below.
    if (EscAbbruch) {
        EscAbbruch = 0;
        QKFind1->BreakScan();
    }
    // Shows every entry the finder reports, directories included.
    LabelFoundFilename->SetCaption(Path + FileRec.Name);
    // Directories are shown but never added.
    if (FileRec.Attr & faDirectory)
        return;
    // Negative sizes count as 0. Sizes are 64-bit because the limits are in KB: the largest box
    // value, 9999999, times 1024 is about ten thousand million bytes, beyond a 32-bit int.
    const int64_t groesse = std::max<int64_t>(0, FileRec.Size);
    const int64_t minimum = SpinEditMinDateiGroesse->Value();
    const int64_t maximum = SpinEditMaxDateiGroesse->Value();
    // A limit of 0 is off. Example with 10 and 10000: a 5000-byte file is under 10240 bytes and is
    // skipped, and a 20 MB file (20971520 bytes) is over 10240000 and is skipped too.
    if ((minimum > 0 && minimum * 1024 > groesse) || (maximum > 0 && maximum * 1024 < groesse)) {
        Ueberspringen(QStringLiteral("Dateigröße außerhalb der Grenzen"), Path + FileRec.Name);
        return;
    }
    // DateiGroesse carries the size of the accepted file to AddFile.
    DateiGroesse = groesse;
    panFind->Repaint();
    // Lets Esc, "Abbrechen", the record buttons and repaints through while the search runs.
    Application->ProcessMessages();
    // The path keeps its real case; the short name is made from the
    // upper-cased text, so any case gives the same short name.
    AddFile(Path, FileRec.Name);
}

// The search numbers every file of the mask, before the size window; the
// total is counted the same way, so the count ends at the total.
void TfrmScanPics::QKFind1Change(TObject* Sender, int FileCount)
{
    (void)Sender;
    int zahl = FileCount;
    // With several drives the finder's count restarts at 1 for each folder; at that point the
    // number of pictures handled so far becomes the offset. Example: 30 new and 12 known before
    // the second drive shows its first file as 43.
    if (MehrereLaufwerke) {
        // Only new and known pictures go into the offset; skipped files do not.
        if (FileCount == 1)
            ZaehlOffset = alte_ + neue_;
        zahl = ZaehlOffset + FileCount;
    }
    // With counting on the panel shows "count/total", otherwise only the count.
    panFind->SetCaption(CheckBoxFileCount->Checked() ? QString::number(zahl) + QLatin1Char('/') + QString::number(Gesamt)
                                                     : QString::number(zahl));
    panFind->Repaint();
}

// Returns the buttons and the record panel to their idle state and updates the main window's
// record count.
void TfrmScanPics::LaufEnde()
{
    SatzPanelFreigeben(false);
    btnScanBreak->SetEnabled(false);
    btnScanIgnore->SetEnabled(false);
    btnScanStart->SetEnabled(true);
    btnClose->SetEnabled(true);
    haupt_.BilderSatzAnzahlZeigen();
}

void TfrmScanPics::QKFind1Finished(TObject* Sender)
{
    (void)Sender;
    // With several drives this runs once per folder, so the closing text, the log close and the
    // message are left to MehrereLaufwerkeSuchen.
    if (!MehrereLaufwerke)
        panFind->SetCaption(QStringLiteral("Einlesen abgeschlossen"));
    LaufEnde();
    if (!MehrereLaufwerke)
        LogSchliessen();
    // Shrinks the form again or keeps the record panel, following the record-entry box.
    PanelVollstaendigeTitelUmschalten();
    haupt_.VorschaubilderNeuLaden();
    // Only a single-folder run shows its summary here.
    if (!MehrereLaufwerke)
        ShowMessage(QStringLiteral("Scanvorgang auf angegebenen Laufwerk abgeschlossen!") + Bilanz());
    laeuft_ = false;
    CloseAllowed = true;
}

// Adds a dropped list of files instead of searching. Only six internal suffixes are taken; others
// are passed over without a log entry. The run ends after the last file or on "ABBRUCH", the drop
// list is emptied on both the normal and the exception path, and ModalResult closes the modal
// dialog.
void TfrmScanPics::DropListeVerarbeiten()
{
    LogOeffnen();
    // Already reset by btnScanStartClick; alte_ is not reset here.
    neue_ = 0;
    ZaehlerSetzen();
    laeuft_ = true;
    CloseAllowed = false;
    SatzPanelFreigeben(true);
    btnScanBreak->SetEnabled(true);
    btnScanIgnore->SetEnabled(true);
    btnScanStart->SetEnabled(false);
    btnClose->SetEnabled(false);
    btnScanSichern->SetEnabled(false);
    haupt_.TabelleSperren(true);
    // The finder is not executed in a drop run; only its start path is set from "DestPfad".
    QKFind1->SetStartPath(QKINI_Scan->INIReadString(kBilder, QStringLiteral("DestPfad"), QStringLiteral("C:\\")));
    LetzteLabelKennung.clear();
    // A copy: a drop on the window while the run lets events through
    // replaces the list.
    const TStringList liste = dienste_.Lauf().DropListe();
    try {
        // Works on the copy, so a list replaced in the middle of the run does not change which
        // files are handled.
        for (int i = 0; i < liste.Count(); ++i) {
            const QString& datei = liste[i];
            // Checked before each file, so a break takes effect at the next file rather than in
            // the middle of one.
            if (Antwort == QLatin1String("ABBRUCH"))
                break;
            const QString suffix = GrossMitUmlauten(DateiSuffix(datei));
            static const QStringList kErlaubt = {"JPG", "BMP", "PCX", "PNG", "TIF", "GIF"};
            // Compared after upper-casing, so "a.jpg" and "a.JPG" are both accepted; ".jpeg" and
            // ".tiff" files are not.
            if (!kErlaubt.contains(suffix))
                continue;
            // No size window applies here; a negative size from qktFileSize is taken as 0.
            DateiGroesse = std::max<int64_t>(0, qktFileSize(datei));
            AddFile(PfadVonDatei(datei, true), DateiNameVonPfad(datei));
        }
    } catch (...) {
        // Undoes the running state and the lock before the exception is passed on.
        laeuft_ = false;
        CloseAllowed = true;
        // Emptied on the exception path as well, as on the normal path below.
        dienste_.Lauf().DropListeLeeren();
        LogSchliessen();
        haupt_.TabelleAktualisieren();
        haupt_.TabelleSperren(false);
        throw;
    }
    panFind->SetCaption(QStringLiteral("Einlesen abgeschlossen"));
    LaufEnde();
    PanelVollstaendigeTitelUmschalten();
    haupt_.VorschaubilderNeuLaden();
    dienste_.Lauf().DropListeLeeren();
    LogSchliessen();
    haupt_.TabelleAktualisieren();
    haupt_.TabelleSperren(false);
    laeuft_ = false;
    CloseAllowed = true;
    // Closes the dialog when it is shown modally, with OK as its result.
    ModalResult = mrOk;
}
