#include "dialogs/bilder_kopieren.h"

#include "album/arbeitsbereich.h"
#include "album/offenes_album.h"
#include "album/programm_dienste.h"
#include "controls/directory_chooser.h"
#include "datagrid/dk_table.h"
#include "dialogs/album_dialog_host.h"
#include "dialogs/album_dialog_parts.h"
#include "dialogs/form_parts.h"
#include "platform/core/exceptions.h"
#include "platform/core/file_utils.h"
#include "platform/core/sys_utils.h"
#include "platform/core/win1252.h"
#include "platform/core/win_path.h"
#include "platform/data/dataset.h"
#include "platform/dbf/dbe.h"
#include "platform/os/volumes.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ext_ctrls.h"
#include "platform/ui/std_ctrls.h"
#include "shared/general_dates.h"
#include "shared/general_files.h"
#include "shared/picture_files.h"
#include "shared/qk_gauge.h"
#include "shared/qk_ini.h"
#include "shared/status4_form.h"
#include "shared/utility_files.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>

#include <optional>
#include <memory>
#include <utility>
#include <set>
#include <vector>

TKopierClashStatus KopierClash;

namespace {

// An entry as a message names it after "Eintrag": by its picture, which the
// user knows, and only an entry without one by its record number.
QString EintragsName(const QString& bild, uint32_t satz)
{
    return bild.isEmpty() ? QStringLiteral("(Satz %1)").arg(satz) : QStringLiteral("des Bildes ") + bild;
}

const QString kSektion = QStringLiteral("Einstellungen KopierDialog");
const QString kClashSektion = QStringLiteral("Einstellungen GleichnamigesBildDialog");
const QString kPfad = QStringLiteral("PFAD");
// What the closing step that opens the album's full-text index again does.
const QString kVolltextNachlauf =
    QStringLiteral("der Volltextindex des Fotoalbums konnte danach nicht vollständig wieder eingerichtet werden");

TLabel* Beschriftung(TComponent* owner, TWinControl* parent, const char* name, const QString& text, int x, int y, int w = 0)
{
    TLabel* l = DialogText(owner, parent, QString::fromLatin1(name), text, x, y);
    if (w > 0) {
        l->SetAutoSize(false);
        l->SetWidth(w);
    }
    return l;
}

QString Linux(const QString& win)
{
    return WinToLinux(win).value_or(QString());
}

// True for the root of the file system ("C:\" and its other spellings).
bool IstSystemWurzel(const QString& ordner)
{
    const std::optional<QString> linux = WinToLinux(IncludeTrailingBackslash(ordner));
    return linux && QDir::cleanPath(*linux) == QLatin1String("/");
}

// True when a file can be made in the folder: tried with a file of its own,
// since permission bits do not tell for a read-only file system, nor for
// the administrator.
bool OrdnerBeschreibbar(const QString& ordner)
{
    const QString linux = Linux(ordner);
    if (linux.isEmpty())
        return false;
    QTemporaryFile probe(QDir(linux).filePath(QStringLiteral(".lumadex-XXXXXX")));
    return probe.open();
}

// The new name of a clashing destination: name + "_" + the next free number
// + suffix, the number counted over the names "name_*" in the folder (rule
// A), or over those with exactly one "_" (rule B). With the folder's names
// as the run keeps them, a clash reads nothing of the folder.
QString Umbenannt(const QString& ziel, bool nurEinUnterstrich, TOrdnerNamen* namen)
{
    const QString ordner = ExtractFilePath(ziel);
    const QString datei = ExtractFileName(ziel);
    const int punkt = datei.indexOf(u'.');
    const QString name = punkt < 0 ? datei : datei.left(punkt);
    const QString suffix = punkt < 0 ? QString() : datei.mid(punkt + 1);
    const QString maske = ordner + name + QStringLiteral("_*");
    const QString nummer = namen ? QString::number(namen->NaechsteNummerUnterstrich(name, nurEinUnterstrich))
                           : nurEinUnterstrich ? NaechsteFreieNummerEinUnterstrich(maske)
                                               : NaechsteFreieNummerUnterstrich(maske);
    const auto da = [&](const QString& pfad) {
        return namen ? !namen->Vorhanden(ExtractFileName(pfad)).isEmpty() : FileExists(pfad);
    };
    QString neu = ordner + name + u'_' + nummer + (suffix.isEmpty() ? QString() : u'.' + suffix);
    // The number comes from the names that carry one; a name taken all the
    // same (another pattern) is counted past.
    for (int64_t n = nummer.toLongLong() + 1; da(neu); ++n)
        neu = ordner + name + u'_' + QString::number(n) + (suffix.isEmpty() ? QString() : u'.' + suffix);
    return neu;
}

// Writes character fields of the record the engine's selected area stands
// on in one record write: each value (Windows-1252) blank-padded to its
// field. False with the reason when a field is missing, a value does not fit
// or the engine refused the write.
bool FelderSchreiben(const std::vector<std::pair<const char*, QByteArray>>& werte, QString& grund)
{
    std::vector<char> bild(size_t(std::max(0, dbe_RecSize())) + 1, '\0');
    if (dbe_GetRecord(bild.data()) != 1) {
        grund = QString::fromUtf8(dbe_LastError());
        return false;
    }
    for (const auto& [feld, wert] : werte) {
        const int position = dbe_FieldOffset(feld);
        const int breite = dbe_FieldWidth(feld);
        if (position < 1 || wert.size() > breite) {
            grund = QStringLiteral("Das Feld %1 fasst den Wert \"%2\" nicht.")
                        .arg(QString::fromLatin1(feld), Win1252Decode(wert));
            return false;
        }
        const auto anfang = bild.begin() + (position - 1);
        std::fill_n(anfang, breite, ' ');
        std::copy(wert.begin(), wert.end(), anfang);
    }
    if (dbe_PutRecord(bild.data()) != 1) {
        grund = QString::fromUtf8(dbe_LastError());
        return false;
    }
    return true;
}

// Whether the picture already lies in the target folder, however the two
// folders are written.
bool ImZielOrdner(const QString& quelle, const QString& zielOrdner)
{
    const QString ordner = ExtractFilePath(quelle);
    return ordner.compare(zielOrdner, Qt::CaseInsensitive) == 0 || GleicheDatei(ordner, zielOrdner);
}

}  // namespace

// ---- the clash dialog --------------------------------------------------------------

TGleichnamigesBildForm::TGleichnamigesBildForm(TComponent* AOwner, const QString& iniDatei) : TForm(AOwner)
{
    Name = QStringLiteral("GleichnamigesBildForm");
    SetCaption(QStringLiteral("Gleichnamiges Bild gefunden"));
    SetBorderStyle(bsDialog);
    Position = poScreenCenter;
    SetClientWidth(560);
    SetClientHeight(330);

    LabelFrage1 = Beschriftung(this, this, "LabelFrage1", QStringLiteral("Möchten Sie diese Bilddatei"), 10, 8);
    LabelFileNameVorhanden = Beschriftung(this, this, "LabelFileNameVorhanden", QString(), 10, 28, 260);
    LabelFileDatumVorhanden = Beschriftung(this, this, "LabelFileDatumVorhanden", QString(), 10, 46, 260);
    LabelFileGroesseVorhanden = Beschriftung(this, this, "LabelFileGroesseVorhanden", QString(), 10, 64, 260);
    ImageWindowVorhanden = DialogBild(this, this, "ImageWindowVorhanden", TRect(10, 86, 260, 226));
    LabelFrage2 = Beschriftung(this, this, "LabelFrage2", QStringLiteral("durch"), 268, 140);
    LabelFileNameNeu = Beschriftung(this, this, "LabelFileNameNeu", QString(), 300, 28, 250);
    LabelFileDatumNeu = Beschriftung(this, this, "LabelFileDatumNeu", QString(), 300, 46, 250);
    LabelFileGroesseNeu = Beschriftung(this, this, "LabelFileGroesseNeu", QString(), 300, 64, 250);
    ImageWindowNeu = DialogBild(this, this, "ImageWindowNeu", TRect(300, 86, 550, 226));
    LabelFrage3 = Beschriftung(this, this, "LabelFrage3", QStringLiteral("diese Bilddatei ersetzen ?"), 300, 8);

    CheckBoxAutomatischRenamen = new TCheckBox(this);
    CheckBoxAutomatischRenamen->Name = QStringLiteral("CheckBoxAutomatischRenamen");
    CheckBoxAutomatischRenamen->SetParent(this);
    CheckBoxAutomatischRenamen->SetBounds(10, 236, 300, 20);
    CheckBoxAutomatischRenamen->SetCaption(QStringLiteral("Automatisch umbennen"));
    CheckBoxGiltFuerAlle = new TCheckBox(this);
    CheckBoxGiltFuerAlle->Name = QStringLiteral("CheckBoxGiltFuerAlle");
    CheckBoxGiltFuerAlle->SetParent(this);
    CheckBoxGiltFuerAlle->SetBounds(10, 258, 540, 20);
    CheckBoxGiltFuerAlle->SetCaption(QStringLiteral("Antwort gilt auch für alle nachfolgenden Bilderdateien"));

    BitBtn1 = DialogKnopf(this, this, QStringLiteral("BitBtn1"), bkHelp, QString(), TRect(10, 290, 110, 318));
    BitBtnJa = DialogKnopf(this, this, QStringLiteral("BitBtnJa"), bkYes, QString(), TRect(190, 290, 290, 318));
    BitBtnNein = DialogKnopf(this, this, QStringLiteral("BitBtnNein"), bkNo, QString(), TRect(300, 290, 400, 318));
    BitBtnAbbruch =
        DialogKnopf(this, this, QStringLiteral("BitBtnAbbruch"), bkAbort, QString(), TRect(410, 290, 510, 318));
    BitBtnJa->ModalResult = mrYes;
    BitBtnNein->ModalResult = mrNo;
    BitBtnAbbruch->ModalResult = mrAbort;

    QKINI1 = new TQKINI(this);
    QKINI1->Name = QStringLiteral("QKINI1");
    QKINI1->OnReadINI = [this](TObject* s) { QKINI1ReadINI(s); };
    QKINI1->OnWriteINI = [this](TObject* s) { QKINI1WriteINI(s); };
    BitBtn1->OnClick = [this](TObject* s) { BitBtn1Click(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    Loaded();
    QKINI1->SetINIFileName(iniDatei);
    QKINI1->ReadINI();
}

TGleichnamigesBildForm::~TGleichnamigesBildForm() = default;

void TGleichnamigesBildForm::Fuellen(const QString& vorhanden, const QString& neu)
{
    auto zeile = [](const QString& datei, TLabel* name, TLabel* datum, TLabel* groesse, TImage* bild) {
        const QFileInfo info(Linux(datei));
        name->SetCaption(ExtractFileName(datei));
        datum->SetCaption(info.lastModified().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        groesse->SetCaption(QString::number(info.size()) + QStringLiteral(" Bytes"));
        BildInFenster(bild, datei);
    };
    zeile(vorhanden, LabelFileNameVorhanden, LabelFileDatumVorhanden, LabelFileGroesseVorhanden, ImageWindowVorhanden);
    zeile(neu, LabelFileNameNeu, LabelFileDatumNeu, LabelFileGroesseNeu, ImageWindowNeu);
}

void TGleichnamigesBildForm::QKINI1ReadINI(TObject*)
{
    CheckBoxAutomatischRenamen->SetChecked(QKINI1->INIReadBool(kClashSektion, QStringLiteral("AutomatischRenamen"), false));
    CheckBoxGiltFuerAlle->SetChecked(QKINI1->INIReadBool(kClashSektion, QStringLiteral("GiltFuerAlle"), false));
    KopierClash.AutoRename = CheckBoxAutomatischRenamen->Checked();
    KopierClash.FuerAlle = CheckBoxGiltFuerAlle->Checked();
}

void TGleichnamigesBildForm::QKINI1WriteINI(TObject*)
{
    QKINI1->INIWriteBool(kClashSektion, QStringLiteral("AutomatischRenamen"), CheckBoxAutomatischRenamen->Checked());
    QKINI1->INIWriteBool(kClashSektion, QStringLiteral("GiltFuerAlle"), CheckBoxGiltFuerAlle->Checked());
}

void TGleichnamigesBildForm::FormClose(TObject*, TCloseAction&)
{
    QKINI1->WriteINI();
    KopierClash.AutoRename = CheckBoxAutomatischRenamen->Checked();
    KopierClash.FuerAlle = CheckBoxGiltFuerAlle->Checked();
}

void TGleichnamigesBildForm::BitBtn1Click(TObject*)
{
    if (Hilfe)
        Hilfe(QStringLiteral("Hlp_GleichNamigesBild"));
}

// ---- the copy dialog ---------------------------------------------------------------

TBilderKopierenForm::TBilderKopierenForm(TComponent* AOwner, TAlbumDialogHauptfenster& hauptfenster,
                                         TOffenesAlbum& album, TProgrammDienste& dienste)
    : TForm(AOwner), haupt_(hauptfenster), album_(album), dienste_(dienste), lauf_(album.Bilder(), dienste)
{
    Name = QStringLiteral("BilderKopierenForm");
    SetCaption(QStringLiteral("Bilder Kopieren/Verschieben"));
    SetBorderStyle(bsDialog);
    Position = poScreenCenter;
    KeyPreview = true;
    SetClientWidth(700);
    SetClientHeight(420);

    PanelMain = DialogControl<TPanel>(this, this, "PanelMain", 0, 0, 700, 420);
    PanelMain->SetCaption(QString());

    GroupBoxOptionen =
        DialogGruppe(this, PanelMain, "GroupBoxOptionen", QStringLiteral("Optionen"), TRect(8, 4, 392, 300));
    GroupBoxWelcheKopierenVerschieben = DialogGruppe(this, GroupBoxOptionen, "GroupBoxWelcheKopierenVerschieben",
                                                     QStringLiteral("Welche kopieren"), TRect(8, 20, 376, 88));
    RadioButtonNurSelektiertenSatzKopierenVerschieben =
        DialogRadio(this, GroupBoxWelcheKopierenVerschieben, "RadioButtonNurSelektiertenSatzKopierenVerschieben",
                    QStringLiteral("Nur ausgewähltes Bild/ ausgewählten Eintrag kopieren"), 18, 355);
    RadioButtonAlleSaetzeKopierenVerschieben =
        DialogRadio(this, GroupBoxWelcheKopierenVerschieben, "RadioButtonAlleSaetzeKopierenVerschieben",
                    QStringLiteral("Alle angezeigten Bilder/ Einträge kopieren"), 42, 355);
    RadioButtonNurSelektiertenSatzKopierenVerschieben->SetChecked(true);

    GroupBoxWieKopierenVerschieben = DialogGruppe(this, GroupBoxOptionen, "GroupBoxWieKopierenVerschieben",
                                                  QStringLiteral("Sicherheitsabfragen"), TRect(8, 92, 376, 160));
    RadioButtonKopieren = DialogRadio(this, GroupBoxWieKopierenVerschieben, "RadioButtonKopieren",
                                      QStringLiteral("Bilder/Einträge kopieren"), 18, 355);
    RadioButtonVerschieben = DialogRadio(this, GroupBoxWieKopierenVerschieben, "RadioButtonVerschieben",
                                         QStringLiteral("Bilder/Einträge verschieben"), 42, 355);
    RadioButtonKopieren->SetChecked(true);

    GroupBoxWasKopierenVerschieben = DialogGruppe(this, GroupBoxOptionen, "GroupBoxWasKopierenVerschieben",
                                                  QStringLiteral("Was kopieren"), TRect(8, 164, 376, 256));
    RadioButtonNurBilderKopieren = DialogRadio(this, GroupBoxWasKopierenVerschieben, "RadioButtonNurBilderKopieren",
                                               QStringLiteral("Nur Bilder kopieren"), 18, 355);
    RadioButtonNurDatensaetzeKopieren =
        DialogRadio(this, GroupBoxWasKopierenVerschieben, "RadioButtonNurDatensaetzeKopieren",
                    QStringLiteral("Nur Einträge kopieren"), 42, 355);
    RadioButtonBilderUndDatensaetzeKopieren =
        DialogRadio(this, GroupBoxWasKopierenVerschieben, "RadioButtonBilderUndDatensaetzeKopieren",
                    QStringLiteral("Bilder und Einträge kopieren"), 66, 355);
    RadioButtonNurBilderKopieren->SetChecked(true);

    CheckBoxJedesBildVorKopierenVerschiebenAnzeigen = new TCheckBox(this);
    CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->Name =
        QStringLiteral("CheckBoxJedesBildVorKopierenVerschiebenAnzeigen");
    CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->SetParent(GroupBoxOptionen);
    CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->SetBounds(18, 264, 350, 20);
    CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->SetCaption(QStringLiteral("Jedes Bild vorher anzeigen"));
    CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->SetChecked(true);
    CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->Tag = 12;

    GroupBoxZielverzeichnis = DialogGruppe(this, PanelMain, "GroupBoxZielverzeichnis",
                                           QStringLiteral("Zielverzeichnis"), TRect(400, 4, 692, 300));
    DriveComboBoxBilderKopierenZielLaufwerk = new TDriveComboBox(this);
    DriveComboBoxBilderKopierenZielLaufwerk->Name = QStringLiteral("DriveComboBoxBilderKopierenZielLaufwerk");
    DriveComboBoxBilderKopierenZielLaufwerk->SetParent(GroupBoxZielverzeichnis);
    DriveComboBoxBilderKopierenZielLaufwerk->SetBounds(10, 20, 272, 22);
    DirectoryListBoxBilderKopierenZielVerzeichnis = new TDirectoryListBox(this);
    DirectoryListBoxBilderKopierenZielVerzeichnis->Name = QStringLiteral("DirectoryListBoxBilderKopierenZielVerzeichnis");
    DirectoryListBoxBilderKopierenZielVerzeichnis->SetParent(GroupBoxZielverzeichnis);
    DirectoryListBoxBilderKopierenZielVerzeichnis->SetBounds(10, 46, 272, 120);
    DriveComboBoxBilderKopierenZielLaufwerk->DirList = DirectoryListBoxBilderKopierenZielVerzeichnis;
    EditZielDir = new TEdit(this);
    EditZielDir->Name = QStringLiteral("EditZielDir");
    EditZielDir->SetParent(GroupBoxZielverzeichnis);
    EditZielDir->SetBounds(10, 170, 272, 22);

    PanelZielDBF = new TPanel(this);
    PanelZielDBF->Name = QStringLiteral("PanelZielDBF");
    PanelZielDBF->SetParent(GroupBoxZielverzeichnis);
    PanelZielDBF->SetBounds(10, 198, 272, 94);
    PanelZielDBF->SetCaption(QString());
    LabelZielDBF = Beschriftung(this, PanelZielDBF, "LabelZielDBF", QStringLiteral("Dateiname des Ziel-Fotoalbums"), 6, 4);
    EditZielDBFName = new TEdit(this);
    EditZielDBFName->Name = QStringLiteral("EditZielDBFName");
    EditZielDBFName->SetParent(PanelZielDBF);
    EditZielDBFName->SetBounds(6, 26, 120, 22);
    EditZielDBFName->SetText(QStringLiteral("*.DBF"));
    FileListBox1 = new TListBox(this);
    FileListBox1->Name = QStringLiteral("FileListBox1");
    FileListBox1->SetParent(PanelZielDBF);
    FileListBox1->SetBounds(132, 24, 134, 66);

    BitBtnKopierenVerschieben = DialogKnopf(this, PanelMain, QStringLiteral("BitBtnKopierenVerschieben"), bkOK,
                                            QStringLiteral("Kopieren"), TRect(8, 376, 148, 408));
    BitBtnKopierenVerschieben->ModalResult = mrNone;
    BitBtnKopierenVerschieben->SetDefault(true);
    BitBtnClose =
        DialogKnopf(this, PanelMain, QStringLiteral("BitBtnClose"), bkClose, QString(), TRect(160, 376, 300, 408));
    BitBtnHelp =
        DialogKnopf(this, PanelMain, QStringLiteral("BitBtnHelp"), bkHelp, QString(), TRect(312, 376, 452, 408));
    ImageWindow3 = DialogBild(this, PanelMain, "ImageWindow3", TRect(560, 306, 692, 414));
    ImageWindow3->SetHint(QStringLiteral("Klick: Vollbildanzeige"));

    QKINI1 = new TQKINI(this);
    QKINI1->Name = QStringLiteral("QKINI1");

    auto freigeben = [this] { BitBtnKopierenVerschieben->SetEnabled(true); };
    auto mausHoch = [](std::function<void()> fn) {
        return [fn](TObject*, TMouseButton, TShiftState, int, int) { fn(); };
    };
    RadioButtonKopieren->OnMouseUp = mausHoch([this, freigeben] {
        if (RadioButtonKopieren->Checked())
            SetzeCaptions(1);
        freigeben();
    });
    RadioButtonVerschieben->OnMouseUp = mausHoch([this, freigeben] {
        if (RadioButtonVerschieben->Checked())
            SetzeCaptions(2);
        freigeben();
    });
    for (TRadioButton* r : {RadioButtonNurBilderKopieren, RadioButtonNurDatensaetzeKopieren,
                            RadioButtonBilderUndDatensaetzeKopieren})
        r->OnMouseUp = mausHoch([this] { WasGeaendert(); });
    for (TRadioButton* r : {RadioButtonNurSelektiertenSatzKopierenVerschieben, RadioButtonAlleSaetzeKopierenVerschieben})
        r->OnMouseUp = mausHoch(freigeben);
    DriveComboBoxBilderKopierenZielLaufwerk->OnChange = [freigeben](TObject*) { freigeben(); };
    FileListBox1->OnClick = [this, freigeben](TObject*) {
        if (FileListBox1->ItemIndex() >= 0)
            EditZielDBFName->SetText(FileListBox1->Items()->Strings(FileListBox1->ItemIndex()));
        freigeben();
    };
    DirectoryListBoxBilderKopierenZielVerzeichnis->OnChange = [this](TObject* s) {
        DirectoryListBoxBilderKopierenZielVerzeichnisChange(s);
    };
    EditZielDBFName->OnExit = [this](TObject* s) { EditZielDBFNameExit(s); };
    BitBtnKopierenVerschieben->OnClick = [this](TObject* s) { BitBtnKopierenVerschiebenClick(s); };
    BitBtnClose->OnClick = [this](TObject* s) { BitBtnCloseClick(s); };
    BitBtnHelp->OnClick = [this](TObject* s) { BitBtnHelpClick(s); };
    ImageWindow3->OnClick = [this](TObject* s) { ImageWindow3Click(s); };
    PanelMain->OnDblClick = [this](TObject* s) { PanelMainDblClick(s); };
    OnKeyUp = [this](TObject* s, Word& k, TShiftState sh) { FormKeyUp(s, k, sh); };
    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    QKINI1->OnReadINI = [this](TObject* s) { QKINI1ReadINI(s); };
    QKINI1->OnWriteINI = [this](TObject* s) { QKINI1WriteINI(s); };

    // The service reads the copy back: only a whole, equal copy in another
    // file counts, and a failed one leaves no partial target.
    DateiKopieren = [](const QString& quelle, const QString& ziel, const TKopierWeise& weise) {
        const TDateiErgebnis kopie = BildKopieren(quelle, ziel, weise);
        if (!kopie)
            throw Exception(kopie.Grund);
        return true;
    };
    Loaded();

    // FormCreate
    QKINI1->SetINIFileName(dienste_.Ini().INIFileName());
    QKINI1->ReadINI();
    ZeigeVorschauBildAusBlob();
}

TBilderKopierenForm::~TBilderKopierenForm() = default;

bool TBilderKopierenForm::EintraegeMit() const
{
    return RadioButtonNurDatensaetzeKopieren->Checked() || RadioButtonBilderUndDatensaetzeKopieren->Checked();
}

bool TBilderKopierenForm::BilderMit() const
{
    return RadioButtonNurBilderKopieren->Checked() || RadioButtonBilderUndDatensaetzeKopieren->Checked();
}

void TBilderKopierenForm::QKINI1ReadINI(TObject*)
{
    auto lies = [this](const char* key, bool def) { return QKINI1->INIReadBool(kSektion, QString::fromLatin1(key), def); };
    if (lies("AlleSaetzeKopierenVerschieben", false) || !lies("NurSelektiertenSatzKopierenVerschieben", true))
        RadioButtonAlleSaetzeKopierenVerschieben->SetChecked(true);
    else
        RadioButtonNurSelektiertenSatzKopierenVerschieben->SetChecked(true);
    if (lies("BilderUndDatensaetzeKopieren", false))
        RadioButtonBilderUndDatensaetzeKopieren->SetChecked(true);
    else if (lies("NurDatensaetzeKopieren", false))
        RadioButtonNurDatensaetzeKopieren->SetChecked(true);
    else
        RadioButtonNurBilderKopieren->SetChecked(true);
    CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->SetChecked(lies("JedesBildVorKopierenVerschiebenAnzeigen", true));
    QString laufwerk = QKINI1->INIReadString(kSektion, QStringLiteral("DriveComboBoxBilderKopierenZielLaufwerk"),
                                             QStringLiteral("C"))
                           .left(1)
                           .toUpper();
    if (laufwerk.isEmpty() || LaufwerksTyp(laufwerk + QStringLiteral(":\\")) == QLatin1String("UNKNOWN") ||
        !LaufwerkVorhanden(laufwerk.at(0)))
        laufwerk = QStringLiteral("C");
    DriveComboBoxBilderKopierenZielLaufwerk->SetDrive(laufwerk.at(0));
    QString ordner = QKINI1->INIReadString(kSektion, QStringLiteral("DirectoryListBoxBilderKopierenZielVerzeichnis"),
                                           QStringLiteral("\\"));
    if (ordner.startsWith(u'\\'))
        ordner = laufwerk + u':' + ordner;
    // The root of the file system is never where a copy starts (the stored
    // default "C:\" is that root): without a folder of the user's choice
    // the target is the open album's folder, where the albums live, else
    // the user's own folder.
    if (IstSystemWurzel(ordner) || !DirectoryListBoxBilderKopierenZielVerzeichnis->SetDirectory(
                                       ExcludeTrailingBackslash(ordner))) {
        QString start = album_.Bilder().Ordner();
        if (start.isEmpty() || !DirectoryExists(start))
            start = LinuxToWinOrSelf(QDir::homePath());
        DriveComboBoxBilderKopierenZielLaufwerk->SetDrive(start.at(0).toUpper());
        DirectoryListBoxBilderKopierenZielVerzeichnis->SetDirectory(ExcludeTrailingBackslash(start));
    }
    EditZielDir->SetText(DirectoryListBoxBilderKopierenZielVerzeichnis->Directory());
    ZielDateienZeigen();
    PanelZielDBF->SetVisible(!RadioButtonNurBilderKopieren->Checked());
}

void TBilderKopierenForm::QKINI1WriteINI(TObject*)
{
    auto schreib = [this](const char* key, bool v) { QKINI1->INIWriteBool(kSektion, QString::fromLatin1(key), v); };
    schreib("NurSelektiertenSatzKopierenVerschieben", RadioButtonNurSelektiertenSatzKopierenVerschieben->Checked());
    schreib("AlleSaetzeKopierenVerschieben", RadioButtonAlleSaetzeKopierenVerschieben->Checked());
    schreib("NurBilderKopieren", RadioButtonNurBilderKopieren->Checked());
    schreib("NurDatensaetzeKopieren", RadioButtonNurDatensaetzeKopieren->Checked());
    schreib("BilderUndDatensaetzeKopieren", RadioButtonBilderUndDatensaetzeKopieren->Checked());
    schreib("JedesBildVorKopierenVerschiebenAnzeigen", CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->Checked());
    const QString ordner = DirectoryListBoxBilderKopierenZielVerzeichnis->Directory();
    QKINI1->INIWriteString(kSektion, QStringLiteral("DriveComboBoxBilderKopierenZielLaufwerk"), ordner.left(1));
    QKINI1->INIWriteString(kSektion, QStringLiteral("DirectoryListBoxBilderKopierenZielVerzeichnis"),
                           ordner.size() > 2 ? ordner.mid(2) : QStringLiteral("\\"));
}

void TBilderKopierenForm::FormShow(TObject*)
{
    EditZielDir->SetText(DirectoryListBoxBilderKopierenZielVerzeichnis->Directory());
}

void TBilderKopierenForm::FormClose(TObject*, TCloseAction&)
{
    dienste_.TonSpielen(20);
    QKINI1->WriteINI();
    haupt_.VorschauBildZeigen();
    haupt_.AnsichtenZeigen(true);
}

void TBilderKopierenForm::BitBtnCloseClick(TObject*)
{
    haupt_.AnsichtenZeigen(true);
    Close();
}

void TBilderKopierenForm::BitBtnHelpClick(TObject*)
{
    dienste_.TonSpielen(50);
    haupt_.Hilfe(QStringLiteral("Hlp_BilderKopieren"));
}

void TBilderKopierenForm::SetzeCaptions(int modus)
{
    const bool k = modus != 2;
    const QString wort = k ? QStringLiteral("kopieren") : QStringLiteral("verschieben");
    GroupBoxWelcheKopierenVerschieben->SetCaption(QStringLiteral("Welche ") + wort);
    GroupBoxWasKopierenVerschieben->SetCaption(QStringLiteral("Was ") + wort);
    GroupBoxWieKopierenVerschieben->SetCaption(QStringLiteral("Wie ") + wort);
    RadioButtonNurBilderKopieren->SetCaption(QStringLiteral("Nur Bilder ") + wort);
    RadioButtonNurDatensaetzeKopieren->SetCaption(QStringLiteral("Nur Einträge ") + wort);
    RadioButtonBilderUndDatensaetzeKopieren->SetCaption(QStringLiteral("Bilder und Einträge ") + wort);
    RadioButtonNurSelektiertenSatzKopierenVerschieben->SetCaption(
        QStringLiteral("Nur ausgewähltes Bild/ ausgewählten Eintrag ") + wort);
    RadioButtonAlleSaetzeKopierenVerschieben->SetCaption(QStringLiteral("Alle angezeigten Bilder/ Einträge ") + wort);
    CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->SetCaption(QStringLiteral("Jedes Bild vorher anzeigen"));
    BitBtnKopierenVerschieben->SetCaption(k ? QStringLiteral("Kopieren") : QStringLiteral("Verschieben"));
}

void TBilderKopierenForm::WasGeaendert()
{
    const bool eintraege = EintraegeMit();
    PanelZielDBF->SetVisible(eintraege);
    if (eintraege && EditZielDBFName->CanFocus())
        EditZielDBFName->SetFocus();
    BitBtnKopierenVerschieben->SetEnabled(true);
}

void TBilderKopierenForm::ZielDateienZeigen()
{
    FileListBox1->Items()->Clear();
    const QString ordner = IncludeTrailingBackslash(DirectoryListBoxBilderKopierenZielVerzeichnis->Directory());
    TSearchRec rec;
    QStringList namen;
    for (int r = FindFirst(ordner + QStringLiteral("*.DBF"), faArchive, rec); r == 0; r = FindNext(rec))
        namen << rec.Name;
    FindClose(rec);
    namen.sort(Qt::CaseInsensitive);
    for (const QString& n : namen)
        FileListBox1->Items()->Add(n);
}

void TBilderKopierenForm::DirectoryListBoxBilderKopierenZielVerzeichnisChange(TObject*)
{
    ZielDateienZeigen();
    if (FileListBox1->Items()->Count() > 0) {
        if (FileListBox1->ItemIndex() < 0)
            FileListBox1->SetItemIndex(0);
        EditZielDBFName->SetText(FileListBox1->Items()->Strings(0));
    }
    BitBtnKopierenVerschieben->SetEnabled(true);
    EditZielDir->SetText(DirectoryListBoxBilderKopierenZielVerzeichnis->Directory());
}

void TBilderKopierenForm::EditZielDBFNameExit(TObject*)
{
    BitBtnKopierenVerschieben->SetEnabled(true);
    if (EditZielDBFName->Text().length() > 12) {
        ShowMessage(QStringLiteral("Geben Sie bitte nur 8 Zeichen lange Dateinamen (inkl. Dateiendung 12 Z.) ein!"));
        EditZielDBFName->SetText(QString());
    }
}

void TBilderKopierenForm::FormKeyUp(TObject*, Word& Key, TShiftState)
{
    if (Key == VK_ESCAPE)
        EscAbbruch = 1;
}

void TBilderKopierenForm::ImageWindow3Click(TObject*)
{
    haupt_.VollbildAnzeigen();
}

void TBilderKopierenForm::PanelMainDblClick(TObject*)
{
    TGleichnamigesBildForm form(this, dienste_.Ini().INIFileName());
    form.Hilfe = [this](const QString& t) { haupt_.Hilfe(t); };
    form.ShowModal();
}

void TBilderKopierenForm::ZeigeVorschauBildAusBlob()
{
    VorschauAusBlobZeigen(album_.Bilder().Dbe(), ImageWindow3);
}

// ---- the run -----------------------------------------------------------------------

void TBilderKopierenForm::Ueberspringen(const QString& grund)
{
    ++Uebersprungen;
    dienste_.Protokoll(QStringLiteral("Fehler"), QStringLiteral("BilderKopieren, ") + grund);
}

bool TBilderKopierenForm::Kopieren(const QString& quelle, const QString& ziel, const QString& zielPfad,
                                   const TKopierWeise& weise)
{
    bool ok = false;
    QString grund;
    try {
        ok = DateiKopieren && DateiKopieren(quelle, zielPfad, weise);
    } catch (const std::exception& e) {
        grund = QString::fromUtf8(e.what());
    }
    if (ok) {
        ++BilderKopiert;
        return true;
    }
    ++Fehler;
    dienste_.Protokoll(QStringLiteral("Fehler"), QStringLiteral("BilderKopieren, ") + quelle + QStringLiteral(" -> ") +
                                                   ziel + (grund.isEmpty() ? QString() : QStringLiteral(": ") + grund));
    fehler_ = {};
    fehler_.Text = QStringLiteral("Fehler beim Kopieren von ") + quelle + QStringLiteral(" nach ") + ziel +
                   QStringLiteral(" oder vom Anwender abgebrochen!");
    fehler_.Grund = grund;
    return false;
}

bool TBilderKopierenForm::ImAlbumSchreiben(const std::function<bool()>& schreiben, bool festschreiben)
{
    TArbeitsbereich& bilder = album_.Bilder();
    const uint32_t satz = bilder.Dbe()->RecNo();
    // A single entry keeps its full-text entry here (a walk over all
    // entries keeps those of its batches itself).
    std::optional<TVolltextPflege> volltext;
    if (festschreiben) {
        volltext.emplace(bilder, QStringLiteral("BilderKopieren"));
        volltext->Vormerken(satz);
    }
    bool ok = false;
    {
        TAlbumBereich bereich(bilder.Tabelle());
        ok = (dbe_RecNo() == satz || dbe_Go(satz) == 1) && schreiben() && (!festschreiben || dbe_Commit() == 1);
        if (!ok) {
            fehler_.Grund = QString::fromUtf8(dbe_LastError());
            fehler_.ImAlbum = true;
        }
    }
    if (volltext) {
        volltext->Geschrieben(satz);
        volltext->Eintragen(ok);
        volltext_.Dazu(volltext->Bilanz());
    }
    return ok;
}

bool TBilderKopierenForm::EintragFolgtBild(const QString& quelle, const QString& ziel, const QByteArray& zielBytes,
                                           bool festschreiben)
{
    // The fields that change go in one record write: a refused write leaves
    // the entry as it was. On the same medium only PFAD changes; onto
    // another the medium's id and name follow the picture.
    std::vector<std::pair<const char*, QByteArray>> felder{{"PFAD", zielBytes}};
    if (const TNeuesMedium medium = MediumDerKopie(quelle, ziel); medium.Anderes) {
        const std::optional<QByteArray> kennung = Win1252Encode(medium.Kennung);
        const std::optional<QByteArray> name = Win1252Encode(medium.Label);
        if (!kennung || !name) {
            fehler_.Grund = QStringLiteral("Der Datenträger des Laufwerks %1: hat einen Namen, den das Fotoalbum "
                                           "nicht speichern kann.")
                                .arg(ziel.left(1));
            return false;
        }
        felder.emplace_back("LABELKENNU", kennung->left(dbe_FieldWidth("LABELKENNU")));
        if (!name->isEmpty())
            felder.emplace_back("LABEL", name->left(dbe_FieldWidth("LABEL")));
    }
    TArbeitsbereich& bilder = album_.Bilder();
    const uint32_t satz = bilder.Dbe()->RecNo();
    // A single entry keeps its full-text entry here (a walk over all
    // entries keeps those of its batches itself): marked before its record
    // is written, put after.
    std::optional<TVolltextPflege> volltext;
    if (festschreiben) {
        volltext.emplace(bilder, QStringLiteral("BilderKopieren"));
        volltext->Vormerken(satz);
    }
    const auto eintragen = [&](bool gesichert) {
        if (!volltext)
            return;
        volltext->Geschrieben(satz);
        volltext->Eintragen(gesichert);
        volltext_.Dazu(volltext->Bilanz());
        volltext.reset();
    };
    TAlbumBereich bereich(bilder.Tabelle());
    QString grund;
    if ((dbe_RecNo() == satz || dbe_Go(satz) == 1) && FelderSchreiben(felder, grund) &&
        (!festschreiben || dbe_Commit() == 1)) {
        eintragen(true);
        return true;
    }
    eintragen(false);
    fehler_.Grund = grund.isEmpty() ? QString::fromUtf8(dbe_LastError()) : grund;
    fehler_.ImAlbum = true;
    // What the album holds now decides whether the copy may go: a record
    // that was written all the same (a failed commit, an index refused
    // after the record) or cannot be read again may name the copy.
    if (dbe_Go(satz) != 1 || Win1252Decode(QByteArray(dbe_GetTrimString("PFAD"))) != quelle)
        fehler_.Nachsatz = QStringLiteral("Die Kopie %1 bleibt erhalten, da ihr Eintrag nicht mehr sicher auf %2 "
                                          "zeigt; das Bild liegt auch weiterhin dort.")
                               .arg(ziel, quelle);
    return false;
}

bool TBilderKopierenForm::ZielDa(const QString& ziel) const
{
    if (sammeln_ && zielNamen_)
        return !zielNamen_->Vorhanden(ExtractFileName(ziel)).isEmpty();
    return BildDateiPruefen(ziel).Zustand == TDateiZustand::Da;
}

bool TBilderKopierenForm::ClashKlaeren(bool alle, const QString& quelle, QString& ziel, bool& abbruch)
{
    if (!FileExists(quelle) || !ZielDa(ziel))
        return true;
    auto nein = [this] {
        ZeigeVorschauBildAusBlob();
        BitBtnKopierenVerschieben->SetEnabled(false);
        return false;
    };
    if (alle && KopierClash.FuerAlle && KopierClash.JaGegeben) {
        if (KopierClash.AutoRename)
            ziel = Umbenannt(ziel, true, zielNamen_.get());
        return true;
    }
    if (alle && KopierClash.FuerAlle && KopierClash.NeinGegeben) {
        ++Uebersprungen;
        return nein();
    }
    TGleichnamigesBildForm form(this, dienste_.Ini().INIFileName());
    form.Hilfe = [this](const QString& t) { haupt_.Hilfe(t); };
    form.Fuellen(ziel, quelle);
    Screen->SetCursor(crDefault);
    const TModalResult antwort = form.ShowModal();
    if (antwort == mrAbort) {
        abbruch = true;
        return nein();
    }
    if (antwort == mrNo) {
        KopierClash.NeinGegeben = true;
        ++Uebersprungen;
        return nein();
    }
    if (antwort == mrYes) {
        KopierClash.JaGegeben = true;
        if (form.CheckBoxAutomatischRenamen->Checked())
            ziel = Umbenannt(ziel, !alle, zielNamen_.get());
    }
    return true;
}

TBilderKopierenForm::TErgebnis TBilderKopierenForm::Bearbeiten(uint32_t satzImLauf, const QString& zielOrdner)
{
    const bool alle = satzImLauf != 0;
    TDbe* dbe = album_.Bilder().Dbe();
    // In a run the entry is the walk's, read on the album's area (its
    // dataset follows the walk only where the run shows each entry or
    // moves entries); else the dataset's current entry.
    const auto feld = [&](const QString& name) {
        if (!alle)
            return dbe->GetTrimString(name);
        TAlbumBereich bereich(album_.Bilder().Tabelle());
        if (dbe_RecNo() != satzImLauf)
            dbe_Go(satzImLauf);
        return Win1252Decode(QByteArray(dbe_GetTrimString(name.toLatin1().constData())));
    };
    const QString quelle = feld(kPfad);
    const bool verschieben = RadioButtonVerschieben->Checked();
    const bool eintraege = EintraegeMit();
    fehler_ = {};
    // A moved entry leaves the open album once its copy is stored.
    auto quellEintragLoeschen = [&] {
        if (ImAlbumSchreiben([] { return dbe_Delete() == 1; }, !alle))
            return true;
        ++Fehler;
        fehler_.Text = QStringLiteral("Der Eintrag wurde in das Ziel-Fotoalbum kopiert, konnte aber im Fotoalbum "
                                      "nicht gelöscht werden!");
        fehler_.NurKopiert = true;
        return false;
    };
    // The entry could not be stored in the target: the message names the
    // target and says why (the album at fault, the engine's reason).
    const uint32_t satz = alle ? satzImLauf : dbe->RecNo();
    auto inZielKopieren = [&](const QString& neuerPfad) {
        QString grund;
        TVolltextStand volltext = TVolltextStand::Geschrieben;
        if (haupt_.EintragInZielKopieren(neuerPfad, grund, volltext)) {
            volltext_.Zaehlen(volltext, IncludeTrailingBackslash(zielOrdner) + EditZielDBFName->Text().trimmed());
            return true;
        }
        ++Fehler;
        fehler_ = {};
        fehler_.Text = QStringLiteral("Der Eintrag ") + EintragsName(quelle, satz) +
                       QStringLiteral(" konnte nicht in das Ziel-Fotoalbum ") +
                       IncludeTrailingBackslash(zielOrdner) + EditZielDBFName->Text().trimmed() +
                       QStringLiteral(" kopiert werden!");
        fehler_.Grund = grund;
        return false;
    };

    // A collecting run writes the entries after the batch (KopienFestschreiben).
    const auto gesammelt = [&](const QString& kopie, bool zielVorher) {
        offen_.push_back({satz, quelle, kopie, zielVorher, lauf_.Besucht(), lauf_.Geaendert()});
        return TErgebnis::Erledigt;
    };
    if (!BilderMit()) {
        if (sammeln_)
            return gesammelt(QString(), false);
        if (!inZielKopieren(QString()))
            return TErgebnis::Fehler;
        ++EintraegeKopiert;
        if (verschieben && !quellEintragLoeschen())
            return TErgebnis::Fehler;
        return TErgebnis::Erledigt;
    }

    // A picture that would land on itself is never copied (and so never
    // deleted by a move).
    if (ImZielOrdner(quelle, zielOrdner)) {
        Ueberspringen(quelle + QStringLiteral(": Quell- und Zielverzeichnis identisch"));
        return TErgebnis::Uebersprungen;
    }
    // The entry's picture is only on the entry's own medium.
    const QString kennung = feld(QStringLiteral("LABELKENNU"));
    if (MediumNichtImLaufwerk(quelle, kennung)) {
        const QString text = MediumFehltText(quelle, feld(QStringLiteral("LABEL")), kennung);
        Ueberspringen(text);
        if (!alle)
            ShowMessage(text);
        return TErgebnis::Uebersprungen;
    }
    if (verschieben && FileExists(quelle) && (FileGetAttr(quelle) & faReadOnly)) {
        Ueberspringen(quelle + QStringLiteral(" ist schreibgeschützt"));
        return TErgebnis::Uebersprungen;
    }
    QString ziel = zielOrdner + ExtractFileName(quelle);
    bool abbruch = false;
    if (!ClashKlaeren(alle, quelle, ziel, abbruch))
        return abbruch ? TErgebnis::Abbruch : TErgebnis::Uebersprungen;
    // The album stores the new path: a name Windows-1252 cannot hold is
    // skipped before anything is copied.
    const std::optional<QByteArray> zielBytes = Win1252Encode(ziel);
    if ((eintraege || verschieben) && !zielBytes) {
        Ueberspringen(ziel + QStringLiteral(": der Name enthält Zeichen, die das Fotoalbum nicht speichern kann"));
        return TErgebnis::Uebersprungen;
    }
    const bool zielVorher = ZielDa(ziel);
    TKopierWeise weise;
    weise.Ersetzen = true;
    QString zielPfad = ziel;
    if (sammeln_) {
        // Written under the name the folder's names give (a name there in
        // another letter case is that file), replacing only a file the
        // clash was settled for: one that appeared meanwhile stays and
        // fails the copy. Not read back (its length is checked) and synced
        // with its batch.
        weise.Ersetzen = zielVorher;
        weise.Nachlesen = false;
        weise.Gemeinsam = &zielNamen_->Sync();
        zielPfad = zielNamen_->Belegen(ExtractFileName(ziel));
    }
    if (!Kopieren(quelle, ziel, zielPfad.isEmpty() ? ziel : zielPfad, weise)) {
        if (sammeln_ && !zielVorher)
            zielNamen_->Freigeben(ExtractFileName(ziel));
        return TErgebnis::Fehler;
    }
    if (sammeln_)
        return gesammelt(ziel, zielVorher);
    if (zielNamen_)
        zielNamen_->Belegen(ExtractFileName(ziel));

    // The copy is whole: now its entry. A copy taken back again is no
    // picture copied; one that stays (it replaced a file of that name, or
    // could not be deleted) is one.
    auto kopieVerwerfen = [&] {
        if (zielVorher)
            return;
        if (const TDateiErgebnis weg = BildLoeschen(ziel); !weg) {
            dienste_.Protokoll(QStringLiteral("Fehler"), QStringLiteral("BilderKopieren, die Kopie ") + ziel +
                                                           QStringLiteral(" konnte nicht wieder gelöscht werden: ") +
                                                           weg.Grund);
            return;
        }
        --BilderKopiert;
    };
    if (eintraege) {
        if (!inZielKopieren(ziel)) {
            kopieVerwerfen();
            return TErgebnis::Fehler;
        }
        ++EintraegeKopiert;
    }
    if (!verschieben)
        return TErgebnis::Erledigt;
    if (eintraege) {
        if (!quellEintragLoeschen())
            return TErgebnis::Fehler;
    } else if (!EintragFolgtBild(quelle, ziel, *zielBytes, !alle)) {
        ++Fehler;
        // The copy goes only while the entry still names the source: an
        // entry that may name the copy keeps it (and the source stays too).
        if (fehler_.Nachsatz.isEmpty())
            kopieVerwerfen();
        fehler_.Text = QStringLiteral("Fehler beim Speichern des neuen Pfades ") + ziel + QStringLiteral(" !");
        return TErgebnis::Fehler;
    }
    if (const TDateiErgebnis weg = QuelleNachKopieLoeschen(quelle, ziel); !weg) {
        ++Fehler;
        dienste_.Protokoll(QStringLiteral("Fehler"), QStringLiteral("BilderKopieren, ") + quelle +
                                                       QStringLiteral(" konnte nicht gelöscht werden: ") + weg.Grund);
        ShowMessage(QStringLiteral("Beim Versuch \"") + quelle +
                    QStringLiteral("\" zu löschen ist etwas schief gegangen (Schreibschutz?) !"));
    } else {
        ++bilderVerschoben_;
    }
    return TErgebnis::Erledigt;
}

void TBilderKopierenForm::BitBtnKopierenVerschiebenClick(TObject*)
{
    // A click that comes through while a run lets messages through is not
    // a second run.
    TBusyGuard busy(laeuft_);
    if (!busy.Entered())
        return;
    BilderKopiert = EintraegeKopiert = Uebersprungen = Fehler = bilderVerschoben_ = 0;
    volltext_ = {};
    TDbe* dbe = album_.Bilder().Dbe();
    StopUhr(QStringLiteral("START"));
    const bool jedesVorher = CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->Checked();
    // A move changes the open album (its entries leave it, or follow their
    // pictures): not on an album open read-only.
    if (RadioButtonVerschieben->Checked() &&
        lauf_.NurLesenAbgelehnt(QStringLiteral("seine Einträge können nicht verschoben werden")))
        return;
    // A folder typed in Linux form ("/home/anna/Ziel") is taken in its Windows form.
    const QString zielOrdner = OrdnerNormalisiert(LinuxToWinOrSelf(EditZielDir->Text().trimmed()));
    EditZielDir->SetText(zielOrdner);
    if (zielOrdner.isEmpty() || !VerzeichnisPruefen(zielOrdner, true, true) || !DirectoryExists(zielOrdner)) {
        ShowMessage(QStringLiteral("Verzeichnis ") + zielOrdner + QStringLiteral(" konnte nicht angelegt werden..."));
        return;
    }
    // Nothing is started in a folder that takes no files (a new album
    // would fail half made).
    if (!OrdnerBeschreibbar(zielOrdner)) {
        ShowMessage(QStringLiteral("In das Verzeichnis ") + zielOrdner +
                    QStringLiteral(" kann nicht geschrieben werden (keine Schreibrechte), wählen Sie ein anderes "
                                   "Zielverzeichnis aus !"));
        return;
    }
    if (!dbe || !dbe->IsActive() || dbe->QueryRecCount() == 0)
        return;
    Screen->SetCursor(crHourGlass);
    haupt_.AnsichtenZeigen(false);
    const bool eintraege = EintraegeMit();
    if (eintraege) {
        const QString name = EditZielDBFName->Text().trimmed();
        if (name.isEmpty() || name.contains(u'*')) {
            Screen->SetCursor(crDefault);
            ShowMessage(QStringLiteral("Geben Sie einen Dateinamen für das Ziel-Fotoalbum ein!"));
            EditZielDBFName->SetText(QStringLiteral("Bild_Neu.DBF"));
            if (EditZielDBFName->CanFocus())
                EditZielDBFName->SetFocus();
            return;
        }
        if (FileExists(zielOrdner + name) && name.compare(album_.Bilder().Name(), Qt::CaseInsensitive) == 0 &&
            zielOrdner.compare(IncludeTrailingBackslash(album_.Bilder().Ordner()), Qt::CaseInsensitive) == 0) {
            Screen->SetCursor(crDefault);
            ShowMessage(QStringLiteral("Sie können nicht das bereits geöffnete Fotoalbum hierfür benutzen, wählen "
                                       "Sie ein anderes Verzeichnis!"));
            return;
        }
        if (!haupt_.ZielAlbumOeffnen(zielOrdner, name)) {
            Screen->SetCursor(crDefault);
            return;
        }
    }
    // The run closes the target album it opened, whichever way it ends: an
    // album left open in the target view could not be used alone (held,
    // indexed anew) by the next command of this program. The album's own
    // full-text index, whose place the target's took, is opened again
    // (where the run does not do it itself before its message).
    struct TZielSchliessen {
        TBilderKopierenForm* form;
        bool volltext = true;
        ~TZielSchliessen()
        {
            if (!form)
                return;
            form->lauf_.Nachlauf(QStringLiteral("BilderKopieren"), [this] { form->album_.ZielSchliessen(); },
                                 QStringLiteral("das Ziel-Fotoalbum konnte danach nicht geschlossen werden"));
            if (volltext)
                form->lauf_.Nachlauf(QStringLiteral("BilderKopieren"), [this] { form->album_.VolltextOeffnen(); },
                                     kVolltextNachlauf);
        }
    } zielSchliessen{eintraege ? this : nullptr};
    const QString quelle = dbe->GetTrimString(kPfad);
    if (ImZielOrdner(quelle, zielOrdner)) {
        Screen->SetCursor(crDefault);
        ShowMessage(QStringLiteral("Quell- und Zielverzeichnis identisch, wählen Sie ein anderes Zielverzeichnis aus !"));
        return;
    }
    const bool verschieben = RadioButtonVerschieben->Checked();
    if (verschieben && BilderMit() && FileExists(quelle) && (FileGetAttr(quelle) & faReadOnly)) {
        Screen->SetCursor(crDefault);
        ShowMessage(QStringLiteral("Datei ") + quelle + QStringLiteral(" ist schreibgeschützt, Verschieben nicht möglich!"));
        return;
    }

    if (RadioButtonNurSelektiertenSatzKopierenVerschieben->Checked()) {
        const TErgebnis ergebnis = Bearbeiten(0, zielOrdner);
        Screen->SetCursor(crDefault);
        if (ergebnis == TErgebnis::Fehler) {
            QStringList teile{AlsSatz(fehler_.Text)};
            for (const QString& teil : {fehler_.Grund.isEmpty() ? QString() : GrundOhneNichtsGeaendert(fehler_.Grund),
                                        fehler_.Nachsatz, volltext_.Leer() ? QString() : volltext_.Satz()})
                if (!teil.isEmpty())
                    teile << AlsSatz(teil);
            ShowMessage(teile.join(QLatin1Char(' ')));
        } else if (!volltext_.Leer()) {
            ShowMessage(volltext_.Satz());
        }
        lauf_.Beginnen();
        // The view shows the entry moved away, or its new path.
        if (verschieben && ergebnis != TErgebnis::Uebersprungen && ergebnis != TErgebnis::Abbruch)
            lauf_.Nachlauf(QStringLiteral("BilderKopieren"), [this] { album_.Bilder().Tabelle()->Refresh(); });
        if (eintraege) {
            zielSchliessen.volltext = false;
            lauf_.Nachlauf(QStringLiteral("BilderKopieren"), [this] { album_.VolltextOeffnen(); }, kVolltextNachlauf);
        }
        lauf_.NachlaufMelden(QString());
        if (!BilderMit()) {
            CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->SetChecked(jedesVorher);
            ModalResult = mrOk;
            return;
        }
        ZeigeVorschauBildAusBlob();
        BitBtnKopierenVerschieben->SetEnabled(false);
        return;
    }
    zielSchliessen.volltext = false;
    AlleBearbeiten(zielOrdner);
    CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->SetChecked(jedesVorher);
}

namespace {

// The walk of the copy dialog under its progress window: the gauge, events
// let through, and Esc (here or in the progress window) asked about first.
class TKopierAnzeige : public TLaufAnzeige {
public:
    explicit TKopierAnzeige(TStatus4Frm& status) : status_(status) {}
    void Fortschritt(int, int aktuell) override
    {
        status_.QKGauge1->SetProgress(aktuell);
        Application->ProcessMessages();
    }
    void Verbergen() override { status_.Hide(); }
    bool Abbruch() override
    {
        if (!EscAbbruch)
            return false;
        EscAbbruch = 0;
        return MessageDlg(QStringLiteral("ESC gedrückt, den Kopiervorgang jetzt abbrechen ?"), mtConfirmation,
                          {mbYes, mbNo}) == mrYes;
    }
    void AbbruchVerbraucht() override { EscAbbruch = 0; }

private:
    TStatus4Frm& status_;
};

}  // namespace

QString TBilderKopierenForm::Bilanz() const
{
    const bool verschieben = RadioButtonVerschieben->Checked();
    QStringList teile;
    if (BilderMit())
        teile << (verschieben ? QStringLiteral("Verschobene Bilder: %1").arg(bilderVerschoben_)
                              : QStringLiteral("Kopierte Bilder: %1").arg(BilderKopiert));
    if (EintraegeMit())
        teile << QStringLiteral("in das Ziel-Fotoalbum %1 übernommene Einträge: %2")
                     .arg(EditZielDBFName->Text().trimmed())
                     .arg(EintraegeKopiert);
    if (Uebersprungen > 0)
        teile << QStringLiteral("übersprungen: %1 (siehe Protokoll)").arg(Uebersprungen);
    QString text = teile.join(QStringLiteral("; ")) + QLatin1Char('.');
    text[0] = text[0].toUpper();
    if (!volltext_.Leer())
        text += QLatin1Char(' ') + volltext_.Satz();
    return text;
}

TLaufSchritt TBilderKopierenForm::EintragImLauf(const QString& zielOrdner, TStatus4Frm& status, int zaehler)
{
    TArbeitsbereich& bilder = album_.Bilder();
    // The walk stands on the entry in the album's area.
    const uint32_t satz = dbe_RecNo();
    const QString bild = Win1252Decode(QByteArray(dbe_GetTrimString("PFAD")));
    status.Label1->SetCaption(QStringLiteral("Kopiere ") + bild + QStringLiteral(" ..."));
    status.QKGauge1->SetProgress(zaehler);
    if (CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->Checked())
        ZeigeVorschauBildAusBlob();
    if (const auto antwort = VorEintragFragen(QStringLiteral("Angezeigten Eintrag jetzt kopieren/verschieben ?"),
                                              CheckBoxJedesBildVorKopierenVerschiebenAnzeigen, lauf_, bilder, satz))
        return *antwort;
    Screen->SetCursor(crHourGlass);
    switch (Bearbeiten(satz, zielOrdner)) {
    case TErgebnis::Erledigt:
        if (RadioButtonVerschieben->Checked() && EintraegeMit())
            stand_.Entfernt.insert(satz);
        return TLaufSchritt::Geaendert;
    case TErgebnis::Uebersprungen:
        return TLaufSchritt::Unveraendert;
    case TErgebnis::Abbruch:
        stand_.Abbruch = true;
        return TLaufSchritt::Ende;
    case TErgebnis::Fehler:
        break;
    }
    stand_.FehlerSatz = satz;
    stand_.FehlerBild = bild;
    lauf_.FehlerMerken(TEintragsLauf::TFehlerArt::Schreiben, satz, fehler_.ImAlbum ? fehler_.Grund : QString());
    return TLaufSchritt::Fehler;
}

void TBilderKopierenForm::LaufFehlerMelden(const QString& name)
{
    QString zusatz = Bilanz();
    if (fehler_.NurKopiert)
        zusatz += QStringLiteral(" Der Eintrag ") + EintragsName(stand_.FehlerBild, stand_.FehlerSatz) +
                  QStringLiteral(" wurde in das Ziel-Fotoalbum kopiert, steht aber noch im Fotoalbum.");
    if (!fehler_.Nachsatz.isEmpty())
        zusatz += QLatin1Char(' ') + AlsSatz(fehler_.Nachsatz);
    // The album refused, or a move onto an entry failed: the walk's message.
    if (stand_.FehlerSatz == 0 || fehler_.ImAlbum) {
        lauf_.Melden(name, TLaufEnde::Fehler, zusatz);
        return;
    }
    // A picture or the target refused: the message names it, then where the
    // run stopped and what it did before.
    // The engine's busy text speaks of the one call that failed ("nothing
    // was changed"), not of the run, which did change what it counts.
    // Each failure is followed by its reason.
    QStringList teile{AlsSatz(fehler_.Text)};
    for (const QString& teil :
         {GrundOhneNichtsGeaendert(fehler_.Grund),
          QStringLiteral("Die Bearbeitung wurde beim Eintrag ") + EintragsName(stand_.FehlerBild, stand_.FehlerSatz) +
              QStringLiteral(" abgebrochen."),
          lauf_.ErledigtSatz(),
          zusatz, lauf_.NachlaufSatz(false)})
        if (!teil.isEmpty())
            teile << AlsSatz(teil);
    const QString text = teile.join(QLatin1Char(' '));
    lauf_.NachlaufVergessen();
    dienste_.FehlerKontextSetzen();
    dienste_.Protokoll(QStringLiteral("Fehler"), name + QStringLiteral("(), ") + text);
    ShowMessage(text);
}

void TBilderKopierenForm::LaufFehler(const QString& text, const QString& grund, uint32_t satz, const QString& bild)
{
    ++Fehler;
    if (stand_.FehlerSatz != 0 || lauf_.HatFehler()) {
        // The run stopped for a failure before: it stays the one told, and
        // this one is said after it.
        fehler_.Nachsatz =
            (AlsSatz(fehler_.Nachsatz) + QLatin1Char(' ') + AlsSatz(text) + QLatin1Char(' ') +
             AlsSatz(GrundOhneNichtsGeaendert(grund)))
                .trimmed();
        return;
    }
    fehler_ = {};
    fehler_.Text = text;
    fehler_.Grund = grund;
    stand_.FehlerSatz = satz;
    stand_.FehlerBild = bild;
    lauf_.FehlerMerken(TEintragsLauf::TFehlerArt::Datei, satz, grund);
}

void TBilderKopierenForm::KopienVerwerfen(const std::vector<TOffeneKopie>& kopien, size_t ab)
{
    for (size_t k = ab; k < kopien.size(); ++k) {
        const TOffeneKopie& kopie = kopien[k];
        if (kopie.Ziel.isEmpty() || kopie.ZielVorher)
            continue;
        if (const TDateiErgebnis weg = BildLoeschen(kopie.Ziel); !weg) {
            dienste_.Protokoll(QStringLiteral("Fehler"), QStringLiteral("BilderKopieren, die Kopie ") + kopie.Ziel +
                                                           QStringLiteral(" konnte nicht wieder gelöscht werden: ") +
                                                           weg.Grund);
            continue;
        }
        zielNamen_->Freigeben(ExtractFileName(kopie.Ziel));
        --BilderKopiert;
    }
}

bool TBilderKopierenForm::KopienFestschreiben(const QString& zielOrdner)
{
    const std::vector<TOffeneKopie> offen = std::exchange(offen_, {});
    if (offen.empty())
        return true;
    // Where the run stands when the batch fails at its k-th entry: the
    // entries from that one on are taken back (their copies deleted), so
    // its account is the one before that entry, also when the walk had
    // stopped later for another failure.
    const auto stehenGeblieben = [&](size_t k) {
        if (stand_.FehlerSatz == offen[k].Satz || lauf_.Geaendert() > offen[k].Geaendert)
            lauf_.Zaehlen(lauf_.Gesamt(), offen[k].Besucht, offen[k].Geaendert);
    };
    if (zielNamen_) {
        // The pictures are on the disk before the target names them. A
        // failed sync fails them all: none is known to be whole.
        if (const TDateiErgebnis sync = zielNamen_->Sync().Syncen(); !sync) {
            KopienVerwerfen(offen, 0);
            LaufFehler(QStringLiteral("Die kopierten Bilder ließen sich in ") + zielOrdner +
                           QStringLiteral(" nicht sichern, ") +
                           (EintraegeMit() ? QStringLiteral("keines von ihnen wurde in das Ziel-Fotoalbum übernommen!")
                                           : QStringLiteral("keines von ihnen wurde kopiert!")),
                       sync.Grund, offen.front().Satz, offen.front().Bild);
            stehenGeblieben(0);
            return false;
        }
    }
    if (!EintraegeMit())
        return true;
    const QString zielAlbum = IncludeTrailingBackslash(zielOrdner) + EditZielDBFName->Text().trimmed();
    for (size_t k = 0; k < offen.size(); ++k) {
        // The window stays alive while the batch goes in.
        if (k % 64 == 63)
            Application->ProcessMessages();
        QString grund;
        TVolltextStand volltext = TVolltextStand::Geschrieben;
        if (haupt_.EintragInZielKopieren(offen[k].Ziel, grund, volltext, offen[k].Satz)) {
            ++EintraegeKopiert;
            continue;
        }
        // This entry and those after it are not in the target: their
        // copies, which no entry names, go again.
        KopienVerwerfen(offen, k);
        LaufFehler(QStringLiteral("Der Eintrag ") + EintragsName(offen[k].Bild, offen[k].Satz) +
                       QStringLiteral(" konnte nicht in das Ziel-Fotoalbum ") + zielAlbum +
                       QStringLiteral(" kopiert werden!"),
                   grund, offen[k].Satz, offen[k].Bild);
        stehenGeblieben(k);
        QString festGrund;
        haupt_.ZielStapelFestschreiben(festGrund);
        return false;
    }
    QString grund;
    if (!haupt_.ZielStapelFestschreiben(grund)) {
        LaufFehler(QStringLiteral("Die in das Ziel-Fotoalbum %1 kopierten Einträge konnten nicht gesichert werden!")
                       .arg(zielAlbum),
                   grund, offen.back().Satz, offen.back().Bild);
        return false;
    }
    return true;
}

void TBilderKopierenForm::AlleBearbeiten(const QString& zielOrdner)
{
    const QString name = QStringLiteral("BilderKopieren");
    TArbeitsbereich& bilder = album_.Bilder();
    TDbe* dbe = bilder.Dbe();
    const bool verschieben = RadioButtonVerschieben->Checked();
    const bool eintraege = EintraegeMit();
    BitBtnKopierenVerschieben->SetEnabled(false);
    lauf_.Beginnen(verschieben ? QStringLiteral("verschoben") : QStringLiteral("kopiert"));
    // Exactly the rows the grid shows, all known before the first is
    // copied: a move deletes entries and changes paths, which must not move
    // the walk.
    std::vector<uint32_t> saetze;
    if (!lauf_.Angezeigte(saetze)) {
        Screen->SetCursor(crDefault);
        // The target's full-text index took the place of the album's.
        lauf_.Nachlauf(name, [this] { album_.VolltextOeffnen(); }, kVolltextNachlauf);
        lauf_.FehlerMelden(name);
        return;
    }
    const bool filterVorher = FilterGesetzt(bilder);
    const uint32_t gemerkt = dbe->RecNo();
    stand_ = {};
    TLaufEnde ende = TLaufEnde::Fertig;
    // A copy collects: its pictures into the target folder, read once and
    // synced together, before each batch's entries go into the target.
    sammeln_ = !verschieben;
    offen_.clear();
    if (!sammeln_ && BilderMit()) {
        // A move writes its pictures one by one; the folder's names, read
        // once, still give a clash's new name.
        zielNamen_ = std::make_unique<TOrdnerNamen>(zielOrdner);
        if (!zielNamen_->Gelesen())
            zielNamen_.reset();
    }
    if (sammeln_ && BilderMit()) {
        zielNamen_ = std::make_unique<TOrdnerNamen>(zielOrdner);
        if (!zielNamen_->Gelesen()) {
            Screen->SetCursor(crDefault);
            lauf_.FehlerMerken(TEintragsLauf::TFehlerArt::Datei, 0, zielNamen_->Gelesen().Grund);
            zielNamen_.reset();
            sammeln_ = false;
            lauf_.Nachlauf(name, [this] { album_.VolltextOeffnen(); }, kVolltextNachlauf);
            lauf_.FehlerMelden(name);
            return;
        }
    }
    if (sammeln_ && eintraege)
        haupt_.ZielStapelBeginnen();
    const struct TSammelnEnde {
        TBilderKopierenForm& form;
        ~TSammelnEnde()
        {
            if (form.sammeln_ && form.EintraegeMit())
                form.haupt_.ZielStapelEnde(form.volltext_);
            form.sammeln_ = false;
            form.zielNamen_.reset();
            form.offen_.clear();
        }
    } sammelnEnde{*this};
    {
        TEintragsLauf::TAnzeigeRuht ruht(lauf_, name);
        auto status = std::make_unique<TStatus4Frm>(this);
        status->SetClientHeight(80);
        status->QKGauge1->SetMaxValue(std::max(int(saetze.size()), 1));
        status->Label1->SetCaption(QStringLiteral("Kopiere Bilder, bitte warten...."));
        status->Show();
        EscAbbruch = 0;
        TKopierAnzeige anzeige(*status);
        int zaehler = 0;
        const TEintragsLauf::TEsc esc{name + QStringLiteral(", ESC gedrückt, abgebrochen!")};
        // The dataset follows the walk where each entry is shown and asked
        // about, and where entries move (their writes go through it); a
        // copy writes no record of the album.
        TEintragsLauf::TWeise weise;
        weise.DatensatzFolgt = !sammeln_ || CheckBoxJedesBildVorKopierenVerschiebenAnzeigen->Checked();
        weise.Volltext = !sammeln_;
        std::function<bool()> festschreiben;
        if (sammeln_)
            festschreiben = [&] { return KopienFestschreiben(zielOrdner); };
        ende = lauf_.Abarbeiten(
            anzeige, saetze, esc, [&] { return EintragImLauf(zielOrdner, *status, ++zaehler); }, weise,
            festschreiben);
        status.reset();
        KopierClash.FuerAlle = KopierClash.AutoRename = KopierClash.JaGegeben = KopierClash.NeinGegeben = false;
        // The cursor on the entry current before, or the next one left.
        if (const uint32_t cursor = CursorNachLauf(saetze, gemerkt, stand_.Entfernt))
            lauf_.Zurueck(name, cursor);
        ruht.Ende();
        if (!stand_.Abbruch)
            FilterAufhebenNachlauf(lauf_, name, filterVorher, [this] { haupt_.BilderOhneFilter(); });
        // What was copied stays in the target, packed as after a whole run;
        // only a run that went through tells of the pack on its own (a run
        // that stopped says all in its one message).
        const bool packHinweis = ende == TLaufEnde::Fertig && !stand_.Abbruch;
        if (eintraege)
            lauf_.Nachlauf(name, [this, packHinweis] { haupt_.ZielAlbumPacken(packHinweis); },
                           QStringLiteral("das Ziel-Fotoalbum konnte danach nicht gepackt werden (packen Sie ggfs. "
                                          "zunächst das Quellfotoalbum und versuchen Sie den Vorgang erneut)"));
    }
    Screen->SetCursor(crDefault);
    // The target's full-text index took the place of the album's.
    const auto volltext = [&] { lauf_.Nachlauf(name, [this] { album_.VolltextOeffnen(); }, kVolltextNachlauf); };

    // Abort in the clash dialog ends the command at once: no question, no
    // closing message; the dialog stays open.
    if (stand_.Abbruch) {
        volltext();
        lauf_.NachlaufMelden(Bilanz());
        return;
    }
    if (ende == TLaufEnde::Fehler) {
        volltext();
        LaufFehlerMelden(name);
        ModalResult = mrOk;
        return;
    }

    if (verschieben && !RadioButtonNurBilderKopieren->Checked() &&
        MessageDlg(QStringLiteral("Sie haben Einträge \"verschieben\" ausgewählt, Fotoalbum jetzt packen um "
                                  "verschobene Einträge zu entfernen ?"),
                   mtConfirmation, {mbYes, mbNo}) == mrYes)
        haupt_.AlbumPacken();
    // The registration opens the manager table first (made after the
    // user's yes when it is missing).
    if (eintraege && MessageDlg(QStringLiteral("Ziel-Fotoalbum in den Fotoalbum-Manager eintragen ?"), mtConfirmation,
                                {mbYes, mbNo}) == mrYes)
        album_.ImManagerEintragen(zielOrdner + EditZielDBFName->Text().trimmed(), 1, 0);
    volltext();
    ModalResult = mrOk;
    if (lauf_.Melden(name, ende, Bilanz()))
        return;

    QString text = QStringLiteral("Verarbeitung abgeschlossen (") + StopUhr(QStringLiteral("STOP")) + QStringLiteral(")!");
    if (lauf_.NachlaufMelden(text + QLatin1Char(' ') + Bilanz()))
        return;
    int hoehe = 100;
    if (Fehler > 0 || Uebersprungen > 0) {
        text += QStringLiteral("\n%1 Fehler, %2 übersprungen (siehe Protokoll).").arg(Fehler).arg(Uebersprungen);
        hoehe = 120;
    }
    // Full-text entries that did not go in ask something of the user (a
    // rebuild) or tell why a search misses entries for a while: a message
    // that stays until it was read.
    if (!volltext_.Leer()) {
        ShowMessage(text + QLatin1Char('\n') + Bilanz());
        return;
    }
    AbschlussMeldung(dienste_.AnzeigeZeit(), haupt_.AlbumDialogOptionen().Infofarbe,
                     QStringLiteral("Abschlußmeldung"), text, hoehe);
}
