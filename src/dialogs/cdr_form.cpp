#include "dialogs/cdr_form.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QSet>

#include <functional>
#include <optional>
#include <utility>

#include <cerrno>

#include <sys/stat.h>

#include "album/arbeitsbereich.h"
#include "album/offenes_album.h"
#include "album/programm_dienste.h"
#include "album/eintrags_lauf.h"

#include "controls/directory_chooser.h"
#include "controls/spin_edit.h"
#include "controls/wizard.h"
#include "controls/wizard_containers.h"
#include "datagrid/dk_table.h"
#include "dialogs/album_manager.h"
#include "dialogs/cdr_programm.h"
#include "dialogs/form_parts.h"
#include "dialogs/program_settings.h"
#include "platform/core/exceptions.h"
#include "platform/core/file_utils.h"
#include "platform/core/win1252.h"
#include "platform/core/win_path.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/ui/dialogs.h"
#include "shared/picture_files.h"
#include "shared/general_files.h"
#include "shared/qk_ini.h"
#include "shared/routine_support.h"
#include "shared/status4_form.h"
#include "platform/dbf/dbe.h"
#include "shared/utility_files.h"
#include "storage/album_dateien.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"
#include "storage/tfts.h"

namespace {

// The copy's walks let events through; Esc stops them.
class TCdrAnzeige : public TLaufAnzeige {
public:
    // `zeigen` shows where the walk stands and lets events through; without
    // it only events go through.
    explicit TCdrAnzeige(std::function<void(int gesamt, int aktuell)> zeigen = {}) : zeigen_(std::move(zeigen)) {}
    void Fortschritt(int gesamt, int aktuell) override
    {
        if (zeigen_)
            zeigen_(gesamt, aktuell);
        else
            Application->ProcessMessages();
    }
    void Verbergen() override {}
    bool Abbruch() override { return EscAbbruch != 0; }
    void AbbruchVerbraucht() override { EscAbbruch = 0; }

private:
    std::function<void(int, int)> zeigen_;
};

const QString kSektion = QStringLiteral("CDR-Zusammenstellen");

// Holds a form's run flag for the scope, on every way out.
class TLaufFlagge {
public:
    explicit TLaufFlagge(bool& flagge) : flagge_(flagge) { flagge_ = true; }
    ~TLaufFlagge() { flagge_ = false; }
    TLaufFlagge(const TLaufFlagge&) = delete;
    TLaufFlagge& operator=(const TLaufFlagge&) = delete;

private:
    bool& flagge_;
};

QString Basisname(const QString& datei)
{
    const QString name = ExtractFileName(datei);
    const qsizetype punkt = name.lastIndexOf(u'.');
    return punkt > 0 ? name.left(punkt) : name;
}

// The real names of the plain files of a folder (Windows form) that match
// a mask, without regard to case, sorted.
QStringList Treffer(const QString& ordner, const QString& maske)
{
    const auto linux = WinToLinux(ordner);
    if (!linux)
        return {};
    QDir dir(*linux);
    dir.setNameFilters({maske});
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    return dir.entryList();
}

// The pictures of an album, each folder resolved once: a name there as
// written is taken as it is; one that is not is resolved as a whole
// (another letter case). Resolving every picture's path component by
// component cost more than its copy.
class TBildOrte {
public:
    // The size of an entry's picture, -1 when it is not there (or is no
    // plain file), and in `linux` its Linux path.
    int64_t Groesse(const QString& pfad, QString* linux = nullptr)
    {
        if (pfad.isEmpty())
            return -1;
        const qsizetype trenner = pfad.lastIndexOf(u'\\');
        if (trenner > 0) {
            const QString ordner = pfad.left(trenner);
            auto gefunden = ordner_.find(ordner);
            if (gefunden == ordner_.end())
                gefunden = ordner_.insert(ordner, WinToLinux(ordner));
            if (*gefunden) {
                const QString datei = **gefunden + u'/' + pfad.mid(trenner + 1);
                if (const int64_t groesse = GroesseVon(datei, linux); groesse != kFehlt)
                    return groesse;
            }
        }
        const std::optional<QString> datei = WinToLinux(pfad);
        if (!datei)
            return -1;
        const int64_t groesse = GroesseVon(*datei, linux);
        return groesse == kFehlt ? -1 : groesse;
    }

private:
    static constexpr int64_t kFehlt = -2;
    static int64_t GroesseVon(const QString& datei, QString* linux)
    {
        struct stat st;
        if (::stat(QFile::encodeName(datei).constData(), &st) != 0)
            return errno == ENOENT ? kFehlt : -1;
        if (linux)
            *linux = datei;
        return S_ISREG(st.st_mode) ? int64_t(st.st_size) : -1;
    }
    QHash<QString, std::optional<QString>> ordner_;
};

int64_t Groesse(const QString& ordner, const QString& maske)
{
    int64_t summe = 0;
    for (const QString& f : Treffer(ordner, maske))
        summe += std::max<int64_t>(0, FileSizeOf(ordner + f));
    return summe;
}

}  // namespace

TCDRForm::TCDRForm(TComponent* AOwner, TOffenesAlbum& album, TProgrammDienste& dienste, TAlbumManagerUmgebung& umgebung)
    : TForm(AOwner), album_(album), dienste_(dienste), u_(umgebung)
{
    Name = QStringLiteral("CDRForm");
    SetCaption(QStringLiteral("Seite 1 von 2"));
    Position = poScreenCenter;
    SetBounds(0, 0, 540, 440);

    Assistent1 = new TAssistent(this);
    Assistent1->Name = QStringLiteral("Assistent1");
    Assistent1->SetParent(this);
    Assistent1->SetCaptionWizard(QStringLiteral("Seite %d von %d"));
    Assistent1->SetCaptionDialog(QStringLiteral("CDR - zusammenstellen"));
    Assistent1->SetPageNames({QStringLiteral("CDR"), QStringLiteral("Was kopieren"), QStringLiteral("Wohin kopieren")});
    Assistent1->BtnHelp()->SetText(QStringLiteral("&Hilfe"));
    Assistent1->BtnFinish()->SetText(QStringLiteral("&Start"));
    Assistent1->BtnCancel()->SetText(QStringLiteral("&Abbrechen"));
    Assistent1->BtnNext()->SetText(QStringLiteral("&Weiter"));
    Assistent1->BtnBack()->SetText(QStringLiteral("&Zurück"));
    Assistent1->BtnDialogOK()->SetText(QStringLiteral("&OK"));
    for (TButtonData* d : {Assistent1->BtnHelp(), Assistent1->BtnFinish(), Assistent1->BtnCancel(),
                           Assistent1->BtnNext(), Assistent1->BtnBack(), Assistent1->BtnDialogOK()}) {
        d->SetEnabled(true);
        d->SetShow(true);
    }
    // A handler of the wizard's controls that acts only while no run goes
    // on (LaufSperrt): a key or click that reaches the wizard while the copy
    // lets events through is dropped.
    const auto ruhend = [this](auto handler) {
        return [this, handler](auto&&... args) {
            if (!LaufSperrt())
                handler(std::forward<decltype(args)>(args)...);
        };
    };
    Assistent1->SetNumPages(2);
    Assistent1->SetStartPage(1);
    Assistent1->OnCanPageChange = [this](TAssistent*, int von, int& nach) { return Assistent1CanPageChange(von, nach); };
    Assistent1->OnHelpClick = [this](TAssistent*, int) { u_.Hilfe(QStringLiteral("Hlp_CDR_erstellen")); };

    const auto box = [this](const char* name, const QString& caption) {
        auto* b = new TAGroupBox(this);
        b->Name = QString::fromLatin1(name);
        b->SetParent(Assistent1);
        b->SetCaption(caption);
        b->SetBounds(0, 0, 520, 330);
        return b;
    };
    AGroupBox1 = box("AGroupBox1", QStringLiteral("Was kopieren"));
    AGroupBox2 = box("AGroupBox2", QStringLiteral("Wohin kopieren"));
    const auto setzen = [](TAposList* liste, std::initializer_list<TApos> werte) {
        liste->Clear();
        for (const TApos& a : werte)
            liste->Add(a);
    };
    setzen(AGroupBox1->ShowContainer(), {{0, 0, 0}, {8, 8, 1}, {0, 0, 0}});
    setzen(AGroupBox2->ShowContainer(), {{0, 0, 0}, {0, 0, 0}, {8, 8, 1}});

    const auto haken = [this](TWinControl* parent, const char* name, const QString& caption, int y) {
        auto* c = new TCheckBox(this);
        c->Name = QString::fromLatin1(name);
        c->SetParent(parent);
        c->SetBounds(16, y, 480, 20);
        c->SetCaption(caption);
        return c;
    };
    CheckBoxBenutzerMarkierteSaetze = haken(AGroupBox1, "CheckBoxBenutzerMarkierteSaetze",
                                            QStringLiteral("Benutzer-Markierte Einträge und die zugehörigen Bilder"), 28);
    CheckBoxCDRMarkierteSaetze = haken(AGroupBox1, "CheckBoxCDRMarkierteSaetze",
                                       QStringLiteral("CDR-Markierte Einträge und die zugehörigen Bilder"), 54);
    CheckBoxInternetMarkierteSaetze = haken(AGroupBox1, "CheckBoxInternetMarkierteSaetze",
                                            QStringLiteral("Internet-Markierte Einträge und die zugehörigen Bilder"), 80);
    CheckBoxAlleSaetze =
        haken(AGroupBox1, "CheckBoxAlleSaetze", QStringLiteral("Alle Einträge und die zugehörigen Bilder"), 106);
    CheckBoxNurMarkierteDatenbanken = haken(AGroupBox1, "CheckBoxNurMarkierteDatenbanken",
                                            QStringLiteral("Nur markierte Fotoalben (Datenbanken)"), 144);
    CheckBoxMitLumadex = haken(AGroupBox1, "CheckBoxMitLumadex", QStringLiteral("QV-Lumadex "), 182);
    CheckBoxAutorun = haken(AGroupBox1, "CheckBoxAutorun", QStringLiteral("Autorun.inf (CD-Autostart) "), 208);
    CheckBox1 = haken(AGroupBox1, "CheckBox1", QStringLiteral("Alle Bilder in ein Verzeichnis kopieren"), 246);
    CheckBox1->SetEnabled(false);
    // A mark box and "all entries" exclude each other.
    for (TCheckBox* c : {CheckBoxBenutzerMarkierteSaetze, CheckBoxCDRMarkierteSaetze, CheckBoxInternetMarkierteSaetze})
        c->OnMouseUp = ruhend([this, c](TObject*, TMouseButton, TShiftState, int, int) {
            if (c->Checked())
                CheckBoxAlleSaetze->SetChecked(false);
        });
    CheckBoxAlleSaetze->OnMouseUp = ruhend([this](TObject*, TMouseButton, TShiftState, int, int) {
        if (CheckBoxAlleSaetze->Checked())
            for (TCheckBox* c :
                 {CheckBoxBenutzerMarkierteSaetze, CheckBoxCDRMarkierteSaetze, CheckBoxInternetMarkierteSaetze})
                c->SetChecked(false);
    });

    auto* gruppe = new TGroupBox(this);
    gruppe->SetParent(AGroupBox2);
    gruppe->SetBounds(12, 24, 490, 64);
    gruppe->SetCaption(QStringLiteral("Zielverzeichnis für CDR-Produktion"));
    EditCDRDir = DialogControl<TEdit>(this, gruppe, "EditCDRDir", 10, 26, 360, 22);
    // The folder is checked (and made after the user's yes) when the edit is
    // left for another field. Left for a button, the button's own action
    // checks it where it needs it ("Start", "Durchsuchen"): a question shown
    // while the button's press is under way takes the press, and the user
    // would have to press the button a second time.
    EditCDRDir->OnExit = ruhend([this](TObject*) {
        if (!dynamic_cast<TButton*>(ActiveControl()))
            EditCDRDirExit();
    });
    SpeedButton16 = DialogControl<TBitBtn>(this, gruppe, "SpeedButton16", 378, 24, 100, 26);
    SpeedButton16->SetCaption(QStringLiteral("Durchsuchen"));
    SpeedButton16->OnClick = ruhend([this](TObject*) { SpeedButton16Click(); });
    DialogControl<TLabel>(this, AGroupBox2, "LabelZielGroesse", 16, 104, 250, 18)
        ->SetCaption(QStringLiteral("Größe des Zieldatenträgers (MB)"));
    EditZielGroesse = DialogControl<TEdit>(this, AGroupBox2, "EditZielGroesse", 280, 100, 80, 22);
    EditZielGroesse->SetText(QStringLiteral("650"));
    EditZielGroesse->OnChange = [this](TObject*) { EditZielGroesseChange(); };
    DialogControl<TLabel>(this, AGroupBox2, "LabelCDRGroesse", 16, 136, 250, 18)
        ->SetCaption(QStringLiteral("Maximal nutzbar (MB)"));
    SpinEditCDRGroesse = DialogControl<TswSpinEdit>(this, AGroupBox2, "SpinEditCDRGroesse", 280, 132, 80, 22);
    SpinEditCDRGroesse->MinValue = 1;
    SpinEditCDRGroesse->MaxValue = 1000000;
    SpinEditCDRGroesse->SetValue(650);
    BitBtnKalkulieren = DialogControl<TBitBtn>(this, AGroupBox2, "BitBtnKalkulieren", 16, 176, 200, 28);
    BitBtnKalkulieren->SetCaption(QStringLiteral("Platzbedarf kalkulieren"));
    BitBtnKalkulieren->OnClick = ruhend([this](TObject*) { BitBtnKalkulierenClick(); });
    PanelSumme = DialogControl<TPanel>(this, AGroupBox2, "PanelSumme", 16, 216, 486, 28);
    PanelSumme->SetCaption(QString());

    PanelMeldung = new TPanel(this);
    PanelMeldung->Name = QStringLiteral("PanelMeldung");
    PanelMeldung->SetParent(this);
    PanelMeldung->SetCaption(QStringLiteral("Bearbeitung läuft, bitte warten Sie  ..."));
    PanelMeldung->SetVisible(false);
    LabelStand = new TLabel(this);
    LabelStand->Name = QStringLiteral("LabelStand");
    LabelStand->SetParent(PanelMeldung);
    LabelStand->SetAutoSize(false);
    LabelStand->SetHeight(140);
    LabelStand->SetAlign(alBottom);
    LabelStand->SetAlignment(taCenter);
    LabelStand->SetWordWrap(true);
    LabelStand->SetCaption(QString());

    QKINICDR = new TQKINI(this);
    QKINICDR->Name = QStringLiteral("QKINICDR");
    QKINICDR->SetCaption(kSektion);
    IniLesen();

    OnShow = [this](TObject*) { FormShow(); };
    OnClose = [this](TObject*, TCloseAction&) { FormClose(); };
    Loaded();
    Assistent1->SetPage(1);
}

TCDRForm::~TCDRForm() { BeginDestroy(); }

void TCDRForm::IniLesen()
{
    QKINICDR->SetINIFileName(dienste_.Ini().INIFileName());
    const auto lesen = [this](TCheckBox* c, const char* key) {
        c->SetChecked(QKINICDR->INIReadBool(kSektion, QString::fromLatin1(key), c->Checked()));
    };
    lesen(CheckBoxBenutzerMarkierteSaetze, "BenutzerMarkierteSaetze");
    lesen(CheckBoxCDRMarkierteSaetze, "CDRMarkierteSaetze");
    lesen(CheckBoxInternetMarkierteSaetze, "InternetMarkierteSaetze");
    lesen(CheckBoxAlleSaetze, "AlleSaetze");
    lesen(CheckBoxNurMarkierteDatenbanken, "NurMarkierteFotoalben");
    lesen(CheckBoxMitLumadex, "MitLumadex");
    lesen(CheckBoxAutorun, "MitAutorun");
    if (CheckBoxAlleSaetze->Checked())
        for (TCheckBox* c : {CheckBoxBenutzerMarkierteSaetze, CheckBoxCDRMarkierteSaetze, CheckBoxInternetMarkierteSaetze})
            c->SetChecked(false);
}

void TCDRForm::IniSchreiben()
{
    QKINICDR->SetINIFileName(dienste_.Ini().INIFileName());
    const auto schreiben = [this](TCheckBox* c, const char* key) {
        QKINICDR->INIWriteBool(kSektion, QString::fromLatin1(key), c->Checked());
    };
    schreiben(CheckBoxBenutzerMarkierteSaetze, "BenutzerMarkierteSaetze");
    schreiben(CheckBoxCDRMarkierteSaetze, "CDRMarkierteSaetze");
    schreiben(CheckBoxInternetMarkierteSaetze, "InternetMarkierteSaetze");
    schreiben(CheckBoxAlleSaetze, "AlleSaetze");
    schreiben(CheckBoxNurMarkierteDatenbanken, "NurMarkierteFotoalben");
    schreiben(CheckBoxMitLumadex, "MitLumadex");
    schreiben(CheckBoxAutorun, "MitAutorun");
}

void TCDRForm::FormShow()
{
    EditCDRDir->SetText(u_.Optionen().Text(QStringLiteral("CDRDir")));
    Status();
}

void TCDRForm::FormClose()
{
    u_.Optionen().SetText(QStringLiteral("CDRDir"), EditCDRDir->Text());
    try {
        IniSchreiben();
    } catch (const std::exception&) {
        // The choices are a convenience; their loss must not stop the close.
    }
}

void TCDRForm::EditZielGroesseChange()
{
    const QString t = EditZielGroesse->Text().trimmed();
    bool ok = true;
    if (!t.isEmpty())
        t.toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("Nur Zahlen als Eingabe erlaubt!"));
}

// A folder typed in Linux form ("/srv/cdr/") is taken in its Windows form.
QString TCDRForm::Wurzel() const { return OrdnerNormalisiert(LinuxToWinOrSelf(EditCDRDir->Text().trimmed())); }

bool TCDRForm::EditCDRDirExit()
{
    QString ordner = Wurzel();
    EditCDRDir->SetText(ordner);
    if (ordner.trimmed().size() == 3 || ordner == QStringLiteral("\\")) {
        ShowMessage(QStringLiteral("Zielverzeichnis darf nicht Root (Wurzelverzeichnis) sein !"));
        if (EditCDRDir->CanFocus())
            EditCDRDir->SetFocus();
        return false;
    }
    if (ordner.trimmed().size() < 2) {
        EditCDRDir->SetText(QString());
        return false;
    }
    if (!VerzeichnisPruefen(ordner, true, true) || !DirectoryExists(ordner)) {
        ShowMessage(QStringLiteral("Pfad ungültig!"));
        if (EditCDRDir->CanFocus())
            EditCDRDir->SetFocus();
        return false;
    }
    return true;
}

void TCDRForm::SpeedButton16Click()
{
    const QString ordner = Wurzel();
    EditCDRDir->SetText(ordner);
    TDirDlgForm dlg(nullptr);
    if (!ordner.isEmpty() && VerzeichnisPruefen(ordner, true, true))
        dlg.DirectoryListBox1->SetDirectory(ordner);
    if (dlg.ShowModal() == mrOk)
        EditCDRDir->SetText(OrdnerNormalisiert(dlg.DirectoryListBox1->Directory()));
}

void TCDRForm::Status(bool sofort)
{
    const int64_t mb = GesamtBytes / 1024 / 1024;
    const QString summe = QString::number(mb) + QStringLiteral(" MB Daten würden MAXIMAL kopiert/gebrannt");
    if (PanelSumme->Caption() != summe)
        PanelSumme->SetCaption(summe);
    // The window follows at most ten times a second (called for each entry,
    // thousands of times): PanelSumme lies on the wizard's page, which the
    // run hides, so the run shows where it stands under its own message;
    // and events go through.
    if (sofort || !standUhr_.isValid() || standUhr_.hasExpired(100)) {
        standUhr_.start();
        if (PanelMeldung->Visible())
            LabelStand->SetCaption(stand_.isEmpty() ? summe : stand_ + QStringLiteral("\n") + summe);
        Application->ProcessMessages();
    }
    if (SpinEditCDRGroesse->Value() < mb && !WarnungGezeigt) {
        WarnungGezeigt = true;
        ShowMessage(QStringLiteral("Ausgewählte Datenmenge passt nicht mehr auf den Zieldatenträger, Vorgang wird aber "
                                   "dennoch vorgeführt, damit Sie den tatsächlichen Platzbedarf ersehen können !"));
    }
}

bool TCDRForm::EintragGewaehlt() const
{
    const bool benutzer = CheckBoxBenutzerMarkierteSaetze->Checked();
    const bool cdr = CheckBoxCDRMarkierteSaetze->Checked();
    const bool internet = CheckBoxInternetMarkierteSaetze->Checked();
    if (!benutzer && !cdr && !internet)
        return true;
    return (benutzer && dbe_GetLogical("MARKIERT")) || (cdr && dbe_GetLogical("ANYWHERE")) ||
           (internet && dbe_GetLogical("PRIVAT"));
}

void TCDRForm::BitBtnKalkulierenClick()
{
    if (MessageDlg(QStringLiteral("Die Ermittlung der Datengrösse kann je nach ausgewählten Umfang länger dauern, jetzt "
                                  "fortfahren ?"),
                   mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
        return;
    // The reckoning lets events through too: no run starts inside it.
    const TLaufFlagge flagge(laeuft_);
    GesamtBytes = 0;
    Eintraege = 0;
    if (CheckBoxMitLumadex->Checked()) {
        GesamtBytes += ProgrammDateienGroesse();
        const QString prog = dienste_.ProgrammPfad();
        for (const char* m : {"SETUP.*", "*.RTM", "*.TXT", "*.his", "*.ico", "LOGO.jpg", "AUTORUN.inf", "SETUP.*",
                              "lumadex.ico", "liesmich.txt"})
            GesamtBytes += Groesse(prog, QString::fromLatin1(m));
    }
    BilderDatenKalkulieren();
    PanelSumme->SetVisible(true);
    ShowMessage(PanelSumme->Caption());
}

bool TCDRForm::BildergroessenAddieren(const QString& album)
{
    TDbe* dbe = album_.ZielWechseln(TAlbumDateien::AusPfad(album));
    if (!dbe)
        return false;
    dbe->SetOrder(0);
    TBildOrte orte;
    // By record number on the album's area (its view stays where it is).
    const uint32_t saetze = dbe->RecCount();
    for (uint32_t r = 1; r <= saetze; ++r) {
        QString pfad;
        {
            TAlbumBereich bereich(dbe->DataSet());
            if (dbe_Go(r) != 1 || dbe_Deleted() || !EintragGewaehlt())
                continue;
            pfad = Win1252Decode(QByteArray(dbe_GetTrimString("PFAD")));
        }
        LetzteGroesse = orte.Groesse(pfad);
        if (LetzteGroesse >= 1)
            GesamtBytes += LetzteGroesse;
        ++Eintraege;
        stand_ = QStringLiteral("Platzbedarf wird ermittelt: %1, %2 Einträge").arg(ExtractFileName(album)).arg(Eintraege);
        Status();
    }
    // Where the walk ended, whatever the pace of LabelStand.
    Status(true);
    album_.ZielSchliessen();
    return true;
}

void TCDRForm::BilderDatenKalkulieren(bool wiederOeffnen)
{
    Screen->SetCursor(crHourGlass);
    const QStringList alben =
        album_.ManagerAlben(CheckBoxNurMarkierteDatenbanken->Checked());
    for (const QString& album : alben) {
        const QString ordner = ExtractFilePath(album);
        const QString name = ExtractFileName(album);
        dienste_.Protokoll(QStringLiteral("Info"), QStringLiteral("BilderDatenKalkulieren, markiertes Album =") + album);
        if (album_.IstGeoeffnet(ordner, name)) {
            dienste_.Protokoll(QStringLiteral("Info"), QStringLiteral(" wird jetzt geschlossen!"));
            album_.AllesSchliessen();
            albumGeschlossen_ = true;
        }
        GesamtBytes += Groesse(ordner, Basisname(name) + QStringLiteral(".*"));
        Status();
        dienste_.Protokoll(QStringLiteral("Info"), QStringLiteral("BilderDatenKalkulieren, starte jetzt BildergroessenAddieren"));
        BildergroessenAddieren(album);
        dienste_.Protokoll(QStringLiteral("Info"), QStringLiteral("BilderDatenKalkulieren =") + QString::number(GesamtBytes));
    }
    if (albumGeschlossen_ && wiederOeffnen)
        AlbumWiederOeffnenOderMelden();
    Screen->SetCursor(crDefault);
    Status();
}

void TCDRForm::AlbumWiederOeffnenOderMelden()
{
    const TWiederOeffnung wieder = AlbumWiederOeffnen();
    if (!wieder.Still())
        ShowMessage(wieder.Satz());
}

TWiederOeffnung TCDRForm::AlbumWiederOeffnen()
{
    albumGeschlossen_ = false;
    return album_.WiederOeffnen();
}

bool TCDRForm::Kopieren(const QString& quelle, const QString& ziel)
{
    return KopieMerken(BildKopieren(quelle, ziel, true), quelle, ziel);
}

bool TCDRForm::BildInBaumKopieren(const QString& quelle, const QString& quelleLinux, const QString& ziel,
                                  const QString& zielLinux)
{
    // The copy component copies a picture and checks nothing after: the copy
    // is written whole and its length checked against the source's; the
    // album's pictures are synced together after the last of them, before
    // the medium's album names them.
    TKopierWeise weise;
    weise.Ersetzen = true;
    weise.Nachlesen = false;
    weise.Gemeinsam = bildSync_;
    return KopieMerken(BildKopieren(quelleLinux.isEmpty() ? quelle : quelleLinux, zielLinux.isEmpty() ? ziel : zielLinux,
                                    weise),
                       quelle, ziel);
}

bool TCDRForm::KopieMerken(const TDateiErgebnis& kopie, const QString& quelle, const QString& ziel)
{
    if (!kopie) {
        dienste_.Protokoll(QStringLiteral("Fehler"), kopie.Grund);
        // A full or write-protected target: said once per run.
        if (!KopierFehler)
            ShowMessage(QStringLiteral("Datei ") + quelle + QStringLiteral(" konnte nicht nach ") + ziel +
                        QStringLiteral(" kopiert werden, ist der Zieldatenträger voll oder schreibgeschützt ?"));
        KopierFehler = true;
        return false;
    }
    InhaltMerken(ziel.mid(Wurzel().size()));
    return true;
}

void TCDRForm::InhaltMerken(const QString& relativ)
{
    if (!inhaltGefaltet_.contains(relativ.toCaseFolded())) {
        inhaltGefaltet_.insert(relativ.toCaseFolded());
        inhalt_ << relativ;
    }
}

bool TCDRForm::ErzeugeZielStruktur()
{
    const QString wurzel = Wurzel();
    const struct {
        QString ordner;
        const char* fehler;
    } stufen[] = {
        {wurzel, "ZielPfad für CDR-Produktion ist ungültig bzw. konnte nicht erzeugt werden!"},
        {wurzel + QString::fromLatin1(kCdrProgrammOrdner),
         "ZielPfad für das Programmverzeichnis der CDR-Produktion konnte nicht erzeugt werden !"},
        {wurzel + QStringLiteral("Data\\"), "ZielPfad für das Datenverzeichnis der CDR-Produktion konnte nicht erzeugt "
                                            "werden !"},
        {wurzel + QString::fromLatin1(kCdrBilderOrdner),
         "ZielPfad für das Bilderverzeichnis der CDR-Produktion konnte nicht erzeugt werden !"},
        {wurzel + QString::fromLatin1(kCdrDatenbankOrdner),
         "ZielPfad für das Datenbankverzeichnis der CDR-Produktion konnte nicht erzeugt werden !"},
    };
    for (const auto& s : stufen)
        if (!ForceDirectories(s.ordner)) {
            ShowMessage(QString::fromUtf8(s.fehler));
            return false;
        }
    return true;
}

void TCDRForm::KopiereProgramm()
{
    const QString wurzel = Wurzel();
    const QString db = wurzel + QString::fromLatin1(kCdrDatenbankOrdner);
    // The manager table, with only the marked rows when only marked albums
    // go on the medium; its paths become the albums' file names.
    TDbe* man = album_.Manager().Dbe();
    bool kopiert = false;
    if (album_.Manager().Tabelle()->Active()) {
        const uint32_t satz = man->RecNo();
        const int order = man->SetOrder(0);
        if (CheckBoxNurMarkierteDatenbanken->Checked())
            man->Query(QStringLiteral("MARKIERT"));
        man->GoTop();
        // An index left by an earlier run would not fit the new copy.
        for (const QString& f : Treffer(db, QStringLiteral("LXman.*")))
            DeleteFile(db + f);
        kopiert = man->CopyFile(db + QString::fromLatin1(kCdrManagerName));
        man->Query(QString());
        man->SetOrder(order);
        if (satz >= 1 && satz <= man->RecCount())
            man->Go(satz);
    }
    if (kopiert) {
        TTable kopie;
        TDataSource quelle(&kopie);
        TDbe dbe(nullptr);
        dbe.SetDataSource(&quelle);
        if (DatenbankOeffnen(&kopie, ttDXFOX, &dbe, db, QString::fromLatin1(kCdrManagerName), QString(), true, false) == 1) {
            for (uint32_t r = 1; r <= dbe.RecCount(); ++r) {
                dbe.Go(r);
                const QString pfad = dbe.GetTrimString(QStringLiteral("PFAD"));
                kopie.Edit();
                kopie.FieldByName(QStringLiteral("PFAD"))->SetAsString(ExtractFileName(pfad));
                kopie.Post();
            }
            // The copy gets the manager's tags here: on a burned disc the
            // program could not build them.
            for (int n = 1; !man->TagName(n).isEmpty(); ++n)
                dbe.IndexTag(QString(), man->TagName(n), man->IndexKey(n), 0, 0, QString());
            kopie.Close();
            for (const QString& f : Treffer(db, QStringLiteral("LXman.*")))
                InhaltMerken(QString::fromLatin1(kCdrDatenbankOrdner) + f);
        }
    } else {
        ShowMessage(QStringLiteral("Datenbank für den Fotoalben-Manager konnte nicht erzeugt werden!"));
    }
    // The program, then its side files: setup table, report templates,
    // texts, icons and logo.
    KopiereProgrammDateien();
    const QString prog = dienste_.ProgrammPfad();
    for (const char* m : {"SETUP.*", "*.RTM", "*.TXT", "*.his", "*.ico", "LOGO.jpg"})
        for (const QString& f : Treffer(prog, QString::fromLatin1(m)))
            Kopieren(prog + f, wurzel + QString::fromLatin1(kCdrProgrammOrdner) + f);
    if (CheckBoxAutorun->Checked())
        for (const QString& f : Treffer(prog, QStringLiteral("AUTORUN.inf"))) {
            Kopieren(prog + f, wurzel + f);
            Kopieren(prog + f, wurzel + QString::fromLatin1(kCdrProgrammOrdner) + f);
        }
    for (const char* m : {"SETUP.*", "lumadex.ico"})
        for (const QString& f : Treffer(prog, QString::fromLatin1(m)))
            Kopieren(prog + f, wurzel + f);
    const QStringList liesmich = Treffer(prog, QStringLiteral("liesmich.txt"));
    if (liesmich.isEmpty())
        ShowMessage(QStringLiteral("liesmich.txt nicht gefunden !"));
    for (const QString& f : liesmich)
        Kopieren(prog + f, wurzel + f);
    if (SetupEintraegeAnpassen(QStringLiteral("todo"), QStringLiteral("REVISIONSINFO"), QStringLiteral("todo_"),
                               QStringLiteral("1.50.230")) != 1)
        ShowMessage(QStringLiteral("Konnte einen Wert in der SETUP.DBF nicht aktualisieren/anlegen !"));
}

namespace {

QString LaufendesProgramm()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// The running program's files do not change while it runs: asked once.
QList<TProgrammDatei> ProgrammDateien(QString& fehler)
{
    static QString fehlerDesLaufs;
    static const QList<TProgrammDatei> dateien = ProgrammDateienFuerDatentraeger(
        LaufendesProgramm(), QLibraryInfo::path(QLibraryInfo::PluginsPath),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath), fehlerDesLaufs);
    fehler = fehlerDesLaufs;
    return dateien;
}

}  // namespace

int64_t TCDRForm::ProgrammDateienGroesse() const
{
    QString fehler;
    int64_t summe = 0;
    for (const TProgrammDatei& d : ProgrammDateien(fehler))
        summe += QFileInfo(d.Quelle).size();
    return summe;
}

void TCDRForm::KopiereProgrammDateien()
{
    const QString ordner = Wurzel() + QString::fromLatin1(kCdrProgrammOrdner);
    QString fehler;
    const QList<TProgrammDatei> dateien = ProgrammDateien(fehler);
    if (!fehler.isEmpty()) {
        dienste_.Protokoll(QStringLiteral("Fehler"), fehler);
        ShowMessage(fehler + QStringLiteral(" Das Programm auf dem Datenträger startet evtl. nicht!"));
    }
    for (const TProgrammDatei& d : dateien) {
        NachrichtenDurchlassen();
        const QString ziel = ordner + QString(d.Ziel).replace(QLatin1Char('/'), QLatin1Char('\\'));
        ForceDirectories(ExtractFilePath(ziel));
        Kopieren(d.Quelle, ziel);
    }
    QStringList geschrieben;
    const auto linux = WinToLinux(ordner);
    const bool ok = linux && CdrStartDateienSchreiben(*linux, geschrieben);
    for (const QString& name : geschrieben)
        InhaltMerken(QString::fromLatin1(kCdrProgrammOrdner) + name);
    if (!ok) {
        if (!KopierFehler)
            ShowMessage(QStringLiteral("Das Startskript konnte nicht nach ") + ordner +
                        QStringLiteral(" geschrieben werden, ist der Zieldatenträger voll oder schreibgeschützt ?"));
        KopierFehler = true;
    }
}

int TCDRForm::SetupEintraegeAnpassen(const QString& suchFeld, const QString& suchWert, const QString& wertFeld,
                                     const QString& wert)
{
    TTable table;
    TDataSource quelle(&table);
    TDbe dbe(nullptr);
    dbe.SetDataSource(&quelle);
    const QString wurzel = Wurzel();
    QString datei = QStringLiteral("setup.DBF");
    const QStringList da = Treffer(wurzel, QStringLiteral("setup.DBF"));
    if (!da.isEmpty())
        datei = da.first();
    if (DatenbankOeffnen(&table, ttDXFOX, &dbe, wurzel, datei, QString(), true, false) != 1)
        return 0;
    bool gefunden = false;
    for (uint32_t r = 1; r <= dbe.RecCount() && !gefunden; ++r) {
        dbe.Go(r);
        gefunden = !dbe.Deleted() &&
                   dbe.GetTrimString(suchFeld).compare(suchWert.trimmed(), Qt::CaseInsensitive) == 0;
    }
    if (!gefunden) {
        // A new row carries the search value too, so the next run finds it.
        table.Append();
        table.FieldByName(suchFeld)->SetAsString(suchWert);
        table.Post();
    }
    table.Edit();
    table.FieldByName(wertFeld)->SetAsString(wert);
    table.Post();
    table.Close();
    return 1;
}

TLaufEnde TCDRForm::BilderKopieren(const QString& album, const QString& bilderOrdner, QHash<uint32_t, QString>& kopien)
{
    TDbe* dbe = album_.ZielWechseln(TAlbumDateien::AusPfad(album));
    if (!dbe)
        return TLaufEnde::Fertig;  // the user was told; the next album goes on
    const QString name = QStringLiteral("BilderKopieren");
    TEintragsLauf& lauf = *lauf_;
    lauf.Beginnen(QStringLiteral("kopiert"));
    Namensgleiche = 0;
    QSet<QString> vergeben;  // upper-cased names written into this album's folder
    // The pictures folder is read once, and its batch made, before the
    // first picture is written (see TSyncBatch).
    TOrdnerNamen ordnerNamen(bilderOrdner);
    TBildOrte orte;
    TBildKopienSync& bildSync = ordnerNamen.Sync();
    bildSync_ = &bildSync;
    const struct TOhneSync {
        TBildKopienSync*& zeiger;
        ~TOhneSync() { zeiger = nullptr; }
    } ohneSync{bildSync_};
    const QString auswahl = CheckBoxBenutzerMarkierteSaetze->Checked() ? QStringLiteral("Nur Benutzermarkierte")
                            : CheckBoxCDRMarkierteSaetze->Checked()    ? QStringLiteral("Nur CDRmarkierte")
                            : CheckBoxInternetMarkierteSaetze->Checked() ? QStringLiteral("Nur Internetmarkierte")
                                                                         : QStringLiteral("Alle");
    // The album's entries by record number, deleted ones left out.
    std::vector<uint32_t> saetze;
    TLaufEnde ende = TLaufEnde::Fertig;
    if (!lauf.MitFeld(nullptr, saetze)) {
        ende = TLaufEnde::Fehler;
    } else {
        TCdrAnzeige anzeige;
        // Where the walk stands, after each entry (Status shows it).
        const auto stand = [&] {
            stand_ = QStringLiteral("Bilder kopieren: %1, Eintrag %2 von %3, %4 Bilder kopiert")
                         .arg(ExtractFileName(album))
                         .arg(lauf.Besucht() + 1)
                         .arg(saetze.size())
                         .arg(KopierteBilder);
        };
        ende = lauf.Abarbeiten(
            anzeige, saetze, {name + QStringLiteral("(), ESC gedrückt, Funktion abgebrochen!")},
            [&] {
                const uint32_t r = dbe_RecNo();
                if (!EintragGewaehlt())
                    return TLaufSchritt::Unveraendert;
                ++Eintraege;
                const QString pfad = Win1252Decode(QByteArray(dbe_GetTrimString("PFAD")));
                QString quelle;
                LetzteGroesse = orte.Groesse(pfad, &quelle);
                TLaufSchritt schritt = TLaufSchritt::Unveraendert;
                if (LetzteGroesse >= 1) {
                    // Only the cleaned last part of the stored path names the copy.
                    QString bildName = BereinigterDateiname(pfad);
                    if (bildName.isEmpty()) {
                        Ueberspringen(pfad);
                        stand();
                        Status();
                        return schritt;
                    }
                    if (vergeben.contains(bildName.toUpper())) {
                        // Another picture of this album has this name already: the
                        // later one gets the next free number, nothing is overwritten.
                        ++Namensgleiche;
                        dienste_.Protokoll(QStringLiteral("Info"), QStringLiteral("TCDRForm.BilderKopieren(), \"") +
                                                                       auswahl + QStringLiteral("\" - Datei schon vorhanden ") +
                                                                       bildName);
                        const QString basis = Basisname(bildName);
                        const QString endung = ExtractFileExt(bildName);
                        for (int n = 1;; ++n) {
                            const QString neu = basis + QLatin1Char('_') + QString::number(n) + endung;
                            if (!vergeben.contains(neu.toUpper())) {
                                bildName = neu;
                                break;
                            }
                        }
                    }
                    // The name stays taken also when its copy fails, so the next
                    // picture of the name does not meet the same obstacle.
                    vergeben.insert(bildName.toUpper());
                    const QString ziel = ZielImOrdner(bilderOrdner, bildName);
                    const QString zielLinux = ziel.isEmpty() ? QString() : ordnerNamen.Belegen(ExtractFileName(ziel));
                    if (ziel.isEmpty() || !BildInBaumKopieren(pfad, quelle, ziel, zielLinux)) {
                        Ueberspringen(pfad);
                    } else {
                        kopien.insert(r, bildName);
                        ++KopierteBilder;
                        schritt = TLaufSchritt::Geaendert;
                    }
                }
                stand();
                Status();
                return schritt;
            },
            // (The step reads the entry on the album's area; the album's
            // records are only read.)
            {true, false, false});
        // Where the walk ended, whatever the pace of LabelStand.
        if (lauf.Besucht() > 0)
            Status(true);
        // The pictures are on disk, bytes and names, before the medium's
        // album, which points at them, is written (also after a stop: the
        // album then holds the entries of the pictures copied before it).
        // A failed sync fails every copy of the album: none of them is
        // known to be whole, so the medium's album names none.
        if (!kopien.isEmpty()) {
            if (const TDateiErgebnis sync = bildSync.Syncen(); !sync) {
                dienste_.Protokoll(QStringLiteral("Fehler"), sync.Grund);
                KopierteBilder -= int(kopien.size());
                kopien.clear();
                lauf.Zaehlen(lauf.Gesamt(), lauf.Besucht(), 0);
                // A failure that stopped the walk is told first.
                if (ende != TLaufEnde::Fehler) {
                    lauf.FehlerMerken(TEintragsLauf::TFehlerArt::Datei, 0, sync.Grund);
                    ende = TLaufEnde::Fehler;
                }
            }
        }
    }
    lauf.Nachlauf(name, [this] { album_.ZielSchliessen(); },
                  QStringLiteral("das Fotoalbum ") + album + QStringLiteral(" konnte nicht geschlossen werden"));
    if (ende == TLaufEnde::Fertig && Namensgleiche > 0)
        ShowMessage(QStringLiteral("ACHTUNG, es wurden gleichnamige (nicht unbedingt doppelte!) Bilder festgestellt, "
                                   "CDR-Zusammenstellung wurde trotzdem abgeschlossen!\r\nDie späteren Bilder gleichen "
                                   "Namens wurden mit angehängter Nummer (z.B. _1) kopiert, die Einträge zeigen auf "
                                   "diese Kopien."));
    return ende;
}

void TCDRForm::Ueberspringen(const QString& pfad)
{
    UebersprungeneBilder << pfad;
    dienste_.Protokoll(QStringLiteral("Info"), QStringLiteral("TCDRForm, nicht kopiert: ") + pfad);
}

TLaufEnde TCDRForm::AlbumKopieren(const QString& album, const QString& datenbankOrdner,
                                  const QHash<uint32_t, QString>& kopien, const QString& bilderOrdner)
{
    const QString ordner = ExtractFilePath(album);
    const QString name = ExtractFileName(album);
    QString zielName = name;
    for (const QString& f : Treffer(ordner, Basisname(name) + QStringLiteral(".*"))) {
        // The full-text index stays behind: its texts hold the album's
        // entries as they are here, and the copy's entries get new paths and
        // numbers; the copy's own index is built anew after the thinning.
        if (ExtractFileExt(f).compare(QStringLiteral(".IA"), Qt::CaseInsensitive) == 0)
            continue;
        // A file set copied only in part is not thinned: it would be a
        // broken album.
        if (!Kopieren(ordner + f, datenbankOrdner + f)) {
            duennLauf_->FehlerMerken(TEintragsLauf::TFehlerArt::Datei, 0,
                                QStringLiteral("Die Datei ") + ordner + f + QStringLiteral(" konnte nicht nach ") +
                                    datenbankOrdner + QStringLiteral(" kopiert werden."));
            return TLaufEnde::Fehler;
        }
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            zielName = f;
    }
    return SaetzeAusZielDBFLoeschenOderPfadErneuern(datenbankOrdner, zielName, bilderOrdner, kopien);
}

TLaufEnde TCDRForm::SaetzeAusZielDBFLoeschenOderPfadErneuern(const QString& datenbankOrdner, const QString& datei,
                                                            const QString& bilderOrdner,
                                                            const QHash<uint32_t, QString>& kopien)
{
    TDbe* dbe = album_.ZielWechseln(TAlbumDateien(IncludeTrailingBackslash(datenbankOrdner), datei));
    if (!dbe)
        return TLaufEnde::Fertig;  // the user was told
    TDataSet* t = dbe->DataSet();
    const QString name = QStringLiteral("SaetzeAusZielDBFLoeschenOderPfadErneuern");
    TEintragsLauf& lauf = *duennLauf_;
    lauf.Beginnen(QStringLiteral("bearbeitet"));
    // The tree's root up to (without) its final "\" goes off the front:
    // the entries point into the medium from its root.
    const QString wurzel = Wurzel();
    const QString vorne = wurzel.left(wurzel.size() - 1).toUpper();
    // Every record of the copy, by record number; deleted ones stay so.
    const std::vector<uint32_t> saetze = lauf.Alle();
    TCdrAnzeige anzeige([this, &datei](int gesamt, int aktuell) {
        stand_ = QStringLiteral("Fotoalbum %1 auf dem Datenträger: Eintrag %2 von %3").arg(datei).arg(aktuell).arg(gesamt);
        Status();
    });
    // Each record written on the copy's area (the pack below closes its
    // view and opens it anew).
    const TLaufEnde ende = lauf.Abarbeiten(
        anzeige, saetze, {name + QStringLiteral("(), ESC gedrückt, Funktion abgebrochen!")},
        [&] {
            const uint32_t r = dbe_RecNo();
            if (!EintragGewaehlt() || !kopien.contains(r))
                return dbe_Delete() == 1 ? TLaufSchritt::Geaendert : TLaufSchritt::Fehler;
            QString neu = (bilderOrdner + kopien.value(r)).toUpper();
            if (neu.startsWith(vorne))
                neu = neu.mid(vorne.size());
            const std::optional<QByteArray> bytes = Win1252Encode(neu);
            if (!bytes) {
                lauf.FehlerMerken(TEintragsLauf::TFehlerArt::Schreiben, r,
                                  QStringLiteral("Der Pfad %1 lässt sich im Fotoalbum nicht speichern.").arg(neu));
                return TLaufSchritt::Fehler;
            }
            return dbe_Replace("PFAD", DBE_REPL_TEXT, bytes->constData()) == 1 ? TLaufSchritt::Geaendert
                                                                                : TLaufSchritt::Fehler;
        },
        {true, false});
    // Where the walk ended, whatever the pace of LabelStand.
    stand_ = QStringLiteral("Fotoalbum %1 auf dem Datenträger: Eintrag %2 von %3")
                 .arg(datei)
                 .arg(lauf.Besucht())
                 .arg(saetze.size());
    Status(true);
    if (ende != TLaufEnde::Fertig) {
        // The entries the walk did not reach still point at the pictures'
        // old places: they leave the medium's album, which then holds the
        // entries of the pictures copied and rewritten before the stop.
        lauf.Nachlauf(
            name,
            [&] {
                TAlbumBereich bereich(t);
                for (size_t i = lauf.Besucht(); i < saetze.size(); ++i)
                    if (dbe_Go(saetze[i]) != 1 || (!dbe_Deleted() && dbe_Delete() != 1))
                        throw Exception(QString::fromUtf8(dbe_LastError()));
                if (dbe_Commit() != 1)
                    throw Exception(QString::fromUtf8(dbe_LastError()));
            },
            QStringLiteral("die nicht erreichten Einträge konnten nicht aus dem Fotoalbum ") + datenbankOrdner + datei +
                QStringLiteral(" entfernt werden"));
    }
    // The pack is a step of the run: what it has to tell goes into the
    // run's closing message, no notice of its own comes in the middle.
    lauf.Nachlauf(name,
                  [this, &datei] {
                      const QString notiz = u_.PackeKopierteDBF();
                      if (!notiz.isEmpty())
                          schrittNotizen_ << AlsSatz(
                              QStringLiteral("Packen von %1 auf dem Datenträger: %2").arg(datei, notiz));
                  },
                  QStringLiteral("das Fotoalbum ") + datenbankOrdner + datei +
                      QStringLiteral(" konnte nicht gepackt werden"));
    // The copy's full-text index is built anew from its entries as they are
    // now (paths into the medium, numbers after the pack), in the copy's own
    // file, also when every entry stayed. Another program that has an
    // earlier run's index open keeps it and sees the new entries.
    lauf.Nachlauf(
        name,
        [this, &name] {
            TArbeitsbereich& ziel = album_.Ziel();
            // A pack that could not open the copy again leaves it closed.
            if (!ziel.Tabelle()->Active())
                throw Exception(QStringLiteral("das Fotoalbum ist nicht geöffnet"));
            if (!ziel.FtsOeffnen(name + QStringLiteral("(), "), true))
                throw Exception(QStringLiteral("das Fotoalbum ist schreibgeschützt"));
            const int schluessel = ziel.Fts()->NumRecs();
            ziel.Fts()->Close();
            InhaltMerken(ziel.Dateien().Ia().mid(Wurzel().size()));
            if (schluessel > 1)
                ShowMessage(QString::number(schluessel) + QStringLiteral(" Schlüssel für Volltextsuche in ") +
                            ziel.Dateien().IaName() + QStringLiteral(" eingeführt."));
        },
        QStringLiteral("der Volltextindex des Fotoalbums ") + datenbankOrdner + datei +
            QStringLiteral(" konnte nicht neu aufgebaut werden"));
    lauf.Nachlauf(name, [this] { album_.ZielSchliessen(); },
                  QStringLiteral("das Fotoalbum ") + datenbankOrdner + datei +
                      QStringLiteral(" konnte nicht geschlossen werden"));
    return ende;
}

bool TCDRForm::BilderdatenKopieren()
{
    Screen->SetCursor(crHourGlass);
    const QString wurzel = Wurzel();
    const QString name = QStringLiteral("BilderdatenKopieren");
    const QStringList alben = album_.ManagerAlben(CheckBoxNurMarkierteDatenbanken->Checked());
    // One frame for the walks over the albums' pictures, one for the
    // thinning of their copies, both in the target work area.
    TEintragsLauf bilderLauf(album_.Ziel(), dienste_);
    TEintragsLauf duennLauf(album_.Ziel(), dienste_);
    lauf_ = &bilderLauf;
    duennLauf_ = &duennLauf;
    TEintragsLauf* bericht = &bilderLauf;  // the walk whose stop is told
    TLaufEnde ende = TLaufEnde::Fertig;
    QStringList fertig;  // albums on the medium with all their chosen entries
    QStringList unfertig;  // what the closing steps of such an album met
    QString gestoppt;    // what the medium holds of the album the copy stopped in
    QStringList ausgelassen;
    for (int i = 0; i < alben.size(); ++i) {
        const QString& album = alben[i];
        const QString ordner = ExtractFilePath(album);
        const QString dateiName = ExtractFileName(album);
        if (ende != TLaufEnde::Fertig) {
            ausgelassen << dateiName;
            continue;
        }
        if (album_.IstGeoeffnet(ordner, dateiName)) {
            album_.AllesSchliessen();
            albumGeschlossen_ = true;
        }
        const QString basis = Basisname(dateiName);
        const QString bilder = wurzel + QString::fromLatin1(kCdrBilderOrdner) + basis + QStringLiteral("\\");
        const QString datenbank = wurzel + QString::fromLatin1(kCdrDatenbankOrdner) + basis + QStringLiteral("\\");
        if (!ForceDirectories(bilder)) {
            ShowMessage(QStringLiteral("ZielPfad (") + bilder +
                        QStringLiteral(") für das Bilderverzeichnis der CDR-Produktion konnte nicht erzeugt werden !"));
            break;
        }
        if (!ForceDirectories(datenbank)) {
            ShowMessage(QStringLiteral("ZielPfad ") + datenbank +
                        QStringLiteral(" für das Datenbankverzeichnis der CDR-Produktion konnte nicht erzeugt werden !"));
            break;
        }
        if (!FileExists(album))
            continue;
        QHash<uint32_t, QString> kopien;
        const TLaufEnde bilderEnde = BilderKopieren(album, bilder, kopien);
        // Also after a stop the album goes on the medium: with the entries
        // whose pictures were copied before it.
        const TLaufEnde duennEnde = AlbumKopieren(album, datenbank, kopien, bilder);
        if (bilderEnde != TLaufEnde::Fertig) {
            ende = bilderEnde;
            bericht = &bilderLauf;
            gestoppt = QStringLiteral("Das Fotoalbum %1 auf dem Datenträger enthält nur die Einträge der %2 bis dahin "
                                      "kopierten Bilder.")
                           .arg(dateiName)
                           .arg(kopien.size());
            if (duennEnde != TLaufEnde::Fertig || duennLauf.NachlaufFehlgeschlagen())
                gestoppt += QStringLiteral(" Es konnte danach nicht fertiggestellt werden, prüfen Sie es!");
        } else if (duennEnde != TLaufEnde::Fertig) {
            ende = duennEnde;
            bericht = &duennLauf;
            gestoppt = QStringLiteral("Das Fotoalbum %1 auf dem Datenträger enthält nur die bis dahin bearbeiteten "
                                      "Einträge.")
                           .arg(dateiName);
        } else {
            fertig << dateiName;
            // Its pack or its full-text index failed: the medium's album is
            // not ready as it is.
            if (duennLauf.NachlaufFehlgeschlagen())
                unfertig << QStringLiteral("Das Fotoalbum %1 auf dem Datenträger ist nicht fertig, prüfen Sie es! ")
                                    .arg(dateiName) +
                                duennLauf.NachlaufSatz();
        }
    }
    // The closing steps: the open album back, the status, the cursor.
    if (albumGeschlossen_) {
        const TWiederOeffnung wieder = AlbumWiederOeffnen();
        if (!wieder.Still())
            bericht->NachlaufSatzMerken(name, wieder.Satz());
    }
    // Under the closing messages the run's line says that it is over, not
    // where a walk stood when LabelStand was last written.
    stand_ = QStringLiteral("Kopieren beendet, %1 Bilder kopiert").arg(KopierteBilder);
    bericht->Nachlauf(name, [this] { Status(true); });
    Screen->SetCursor(crDefault);
    lauf_ = nullptr;
    duennLauf_ = nullptr;
    const QString kopiert = QStringLiteral("%1 Bilder wurden nach %2 kopiert.").arg(KopierteBilder).arg(wurzel);
    if (ende == TLaufEnde::Fertig && unfertig.isEmpty()) {
        // The medium is complete also when a closing step failed (the album
        // not opened again): the message says both. Else the steps' notices
        // go into the closing message of the caller.
        if (bilderLauf.NachlaufFehlgeschlagen()) {
            QStringList text{QStringLiteral("Die CD-R-Zusammenstellung in %1 ist vollständig, %2 Bilder wurden "
                                            "kopiert.")
                                 .arg(wurzel)
                                 .arg(KopierteBilder)};
            if (const QString notizen = SchrittNotizenNehmen(); !notizen.isEmpty())
                text << notizen;
            bilderLauf.NachlaufMelden(text.join(QLatin1Char(' ')));
        }
        return true;
    }
    if (ende == TLaufEnde::Fertig) {
        // Every entry went on the medium, but an album there is not ready:
        // one message, and the medium is not offered for burning.
        QStringList text{kopiert, unfertig.join(QLatin1Char(' '))};
        if (bilderLauf.NachlaufFehlgeschlagen())
            text << bilderLauf.NachlaufSatz();
        bilderLauf.NachlaufVergessen();
        if (const QString notizen = SchrittNotizenNehmen(); !notizen.isEmpty())
            text << notizen;
        ShowMessage(text.join(QLatin1Char(' ')));
        return false;
    }
    QStringList zusatz{kopiert};
    if (!fertig.isEmpty())
        zusatz << QStringLiteral("Ganz auf dem Datenträger: ") + fertig.join(QStringLiteral(", ")) + QLatin1Char('.');
    zusatz << unfertig;
    zusatz << gestoppt;
    if (!ausgelassen.isEmpty())
        zusatz << QStringLiteral("Nicht kopiert: ") + ausgelassen.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (!UebersprungeneBilder.isEmpty())
        zusatz << QString::number(UebersprungeneBilder.size()) +
                      QStringLiteral(" Bilder konnten nicht kopiert werden, ihre Einträge fehlen auf der CDR: ") +
                      UebersprungeneBilder.join(QStringLiteral(", "));
    if (const QString notizen = SchrittNotizenNehmen(); !notizen.isEmpty())
        zusatz << notizen;
    bericht->Melden(name, ende, zusatz.join(QLatin1Char(' ')));
    return false;
}

QString TCDRForm::SchrittNotizenNehmen()
{
    const QString text = schrittNotizen_.join(QLatin1Char(' '));
    schrittNotizen_.clear();
    return text;
}

bool TCDRForm::AltenInhaltLoeschen()
{
    const QString wurzel = Wurzel();
    const auto liste = WinToLinux(wurzel + QString::fromLatin1(kCDRInhalt));
    if (!liste || !QFile::exists(*liste))
        return true;  // nothing of an earlier run here
    QFile f(*liste);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bool ok = true;
    QStringList ordner;
    const QList<QByteArray> zeilen = f.readAll().split('\n');
    f.close();
    // Where the deletion stands shows about ten times a second, events go
    // through, and Esc stops it (the run then ends as after a failure).
    QElapsedTimer uhr;
    uhr.start();
    const auto stand = [&](qsizetype n) {
        LabelStand->SetCaption(QStringLiteral("Das CDR-Zielverzeichnis %1 wird geleert: %2 von %3 Dateien")
                                   .arg(wurzel)
                                   .arg(n)
                                   .arg(zeilen.size()));
        return !Application->EscapePressed();
    };
    stand(0);
    for (qsizetype n = 0; n < zeilen.size(); ++n) {
        if (uhr.hasExpired(100)) {
            uhr.start();
            if (!stand(n))
                return false;
        }
        const QString relativ = Win1252Decode(zeilen[n].trimmed());
        // Only names below the root: no drive, no way up.
        if (relativ.isEmpty() || relativ.contains(QStringLiteral("..")) || relativ.contains(u':') ||
            relativ.startsWith(u'\\'))
            continue;
        const QString datei = wurzel + relativ;
        if (FileExists(datei) && !DeleteFile(datei))
            ok = false;
        for (QString o = ExtractFilePath(relativ); !o.isEmpty(); o = ExtractFilePath(o.left(o.size() - 1)))
            if (!ordner.contains(o))
                ordner << o;
    }
    stand(zeilen.size());
    if (ok)
        QFile::remove(*liste);
    // The folders the run made, deepest first, when they are empty now.
    std::sort(ordner.begin(), ordner.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& o : ordner + QStringList{QString::fromLatin1(kCdrBilderOrdner), QString::fromLatin1(kCdrDatenbankOrdner),
                                                 QStringLiteral("Data\\"), QString::fromLatin1(kCdrProgrammOrdner)})
        RemoveDir(wurzel + o);
    return ok;
}

void TCDRForm::InhaltSchreiben()
{
    const auto liste = WinToLinux(Wurzel() + QString::fromLatin1(kCDRInhalt));
    if (!liste)
        return;
    // Earlier runs that were not cleared stay listed.
    QStringList alle;
    QSet<QString> gefaltet;
    const auto dazu = [&](const QString& s) {
        if (!gefaltet.contains(s.toCaseFolded())) {
            gefaltet.insert(s.toCaseFolded());
            alle << s;
        }
    };
    QFile alt(*liste);
    if (alt.open(QIODevice::ReadOnly)) {
        for (const QByteArray& zeile : alt.readAll().split('\n'))
            if (!zeile.trimmed().isEmpty())
                dazu(Win1252Decode(zeile.trimmed()));
        alt.close();
    }
    for (const QString& s : inhalt_)
        dazu(s);
    QFile f(*liste);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(Win1252EncodeOrThrow(alle.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

bool TCDRForm::Assistent1CanPageChange(int FromPage, int& ToPage)
{
    (void)FromPage;
    // Every button and key of the wizard asks for a page change here: while
    // a run goes on, none is made, and no run starts inside it.
    if (LaufSperrt())
        return false;
    if (ToPage != -1)
        return true;
    const TLaufFlagge flagge(laeuft_);
    schrittNotizen_.clear();
    GesamtBytes = 0;
    LetzteGroesse = 0;
    Eintraege = 0;
    WarnungGezeigt = false;
    KopierFehler = false;
    KopierteBilder = 0;
    UebersprungeneBilder.clear();
    inhalt_.clear();
    inhaltGefaltet_.clear();
    const auto schliessenFragen = [] {
        return MessageDlg(QStringLiteral("Soll der CDR-Dialog jetzt geschlossen werden ?"), mtConfirmation,
                          TMsgDlgButtons{mbYes, mbNo}) == mrYes;
    };
    if (MessageDlg(QStringLiteral("Soll das Kopieren der ausgewählten Daten jetzt gestartet werden ?"), mtConfirmation,
                   TMsgDlgButtons{mbYes, mbNo}) != mrYes)
        return schliessenFragen();
    if (!EditCDRDirExit())
        return false;
    const QString wurzel = Wurzel();
    const bool loeschen = DirectoryExists(wurzel) &&
                          MessageDlg(QStringLiteral("Vorher das gesamte CDR-Zielverzeichnis löschen ?"), mtConfirmation,
                                     TMsgDlgButtons{mbYes, mbNo}) == mrYes;
    // The checks of the albums' full-text files end before the albums are
    // closed and copied: their processes read the files the copy takes.
    for (const QString& album : album_.ManagerAlben(CheckBoxNurMarkierteDatenbanken->Checked())) {
        QString abgebrochen;
        if (!album_.PruefungenBeenden(TAlbumDateien::AusPfad(album), abgebrochen)) {
            ShowMessage(abgebrochen);
            return false;
        }
    }
    // From here on the run's message and where it stands show in the
    // wizard's place (also while the earlier run's tree is deleted).
    Assistent1->SetVisible(false);
    PanelMeldung->SetBounds(0, 0, ClientWidth(), ClientHeight());
    PanelMeldung->SetVisible(true);
    stand_.clear();
    LabelStand->SetCaption(QString());
    const auto fertig = [this] {
        stand_.clear();
        PanelMeldung->SetVisible(false);
        Assistent1->SetVisible(true);
        PanelSumme->SetVisible(true);
    };
    Application->ProcessMessages();
    if (loeschen && !AltenInhaltLoeschen()) {
        ShowMessage(QStringLiteral("Konnte nicht alle Dateien im CDR-Zielverzeichnis löschen!"));
        fertig();
        return true;
    }
    if (!ErzeugeZielStruktur()) {
        fertig();
        return false;
    }
    if (CheckBoxMitLumadex->Checked()) {
        KopiereProgramm();
        GesamtBytes += Groesse(wurzel + QString::fromLatin1(kCdrProgrammOrdner), QStringLiteral("*")) +
                       Groesse(wurzel, QStringLiteral("*"));
        // The program's libraries and plugins below its folder.
        for (const char* unter : {"lib", "plugins"})
            if (const auto linux = WinToLinux(wurzel + QString::fromLatin1(kCdrProgrammOrdner) + QString::fromLatin1(unter))) {
                QDirIterator it(*linux, QDir::Files, QDirIterator::Subdirectories);
                while (it.hasNext())
                    GesamtBytes += QFileInfo(it.next()).size();
            }
    }
    // Any of the selection boxes takes albums along; a mark box alone
    // means the marked entries of every album.
    const bool daten = CheckBoxNurMarkierteDatenbanken->Checked() || CheckBoxAlleSaetze->Checked() ||
                       CheckBoxBenutzerMarkierteSaetze->Checked() || CheckBoxCDRMarkierteSaetze->Checked() ||
                       CheckBoxInternetMarkierteSaetze->Checked();
    bool kopiert = true;
    if (daten)
        BilderDatenKalkulieren(false);
    if (Eintraege == 0)
        MessageDlg(QStringLiteral("Es wurden keine Einträge oder Fotoalben markiert, es würde jetzt nur das Programm auf "
                                  "CDR kopiert !"),
                   mtWarning, TMsgDlgButtons{mbOK});
    if (daten) {
        const int64_t mb = GesamtBytes / 1024 / 1024;
        if (SpinEditCDRGroesse->Value() >= mb || WarnungGezeigt)
            kopiert = BilderdatenKopieren();
        else
            MessageDlg(QStringLiteral("Die ausgewählte Datenmenge passt nicht NICHT auf den Zieldatenträger, demarkieren "
                                      "Sie einige Fotoalben und/oder einige Bilder !"),
                       mtError, TMsgDlgButtons{mbOK});
    }
    // A run that copied no album opens the album its sizes closed again.
    if (albumGeschlossen_)
        AlbumWiederOeffnenOderMelden();
    InhaltSchreiben();
    if (!kopiert) {
        // The stop was told with what the medium holds; it is not ready to
        // be burned.
        fertig();
        return schliessenFragen();
    }
    if (!UebersprungeneBilder.isEmpty())
        ShowMessage(QString::number(UebersprungeneBilder.size()) +
                    QStringLiteral(" Bilder konnten nicht kopiert werden, ihre Einträge fehlen auf der CDR: ") +
                    UebersprungeneBilder.join(QStringLiteral(", ")));
    // The run's closing message: what its steps had to tell, then where the
    // medium's tree is.
    const QString notizen = SchrittNotizenNehmen();
    MessageDlg((notizen.isEmpty() ? QString() : notizen + QLatin1Char(' ')) +
                   QStringLiteral("Um die Bilder-CDR zu erzeugen, brennen Sie bitte das Verzeichnis ") + wurzel +
                   QStringLiteral(" als Root (Wurzelverzeichnis) !"),
               mtInformation, TMsgDlgButtons{mbOK});
    fertig();
    return schliessenFragen();
}
