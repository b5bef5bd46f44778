// The album manager and its CD-R preparation over the real open album,
// without a main window: the work areas over real tables in a temporary
// folder, the window's side recorded. One table of cases, each from two
// registered albums ALBUMA.DBF (two entries) and ALBUMB.DBF (one entry, the
// open one): what the user does in the manager and answers, and what holds
// on disk and in the open album afterwards.
#include "offenes_album_fixture.h"

#include "album_ansicht_protokoll.h"
#include "album_dateien_lesen.h"
#include "album_halter.h"
#include "zuege.h"
#include "bridge_test.h"
#include "gemappte_bytes.h"
#include "dialogs/album_manager.h"
#include "dialogs/cdr_form.h"
#include "controls/wizard.h"
#include "dialogs/program_settings.h"
#include "platform/core/drive_map.h"
#include "platform/dbf/dbe.h"
#include "platform/dbf/file_io.h"

#include <sys/stat.h>
#include "platform/ui/forms.h"
#include "platform/ui/list_view.h"
#include "platform/ui/prompt_script.h"
#include "shared/nachrichten_dialog.h"
#include "shared/status4_form.h"
#include "shared/utility_files.h"
#include "storage/album_dateien.h"
#include "storage/dbf_routines.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QImage>
#include <QMetaObject>
#include <QTest>
#include <QTimer>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using lxtest::TAlbumHalter;
using lxtest::THalteArt;

// What the manager asks of the window itself, recorded.
class TManagerFenster : public TAlbumManagerUmgebung {
public:
    TProgrammEinstellungen& Optionen() override { return optionen; }
    void AnsichtZeigen(bool zeigen) override { Aufrufe << (zeigen ? "Ansicht an" : "Ansicht aus"); }
    void VorschauNeuLaden() override { Aufrufe << "VorschauNeuLaden"; }
    bool GridSettingsSichern() override { return true; }
    bool GridSettingsLesen() override { return true; }
    void Hilfe(const QString& thema) override { Aufrufe << "Hilfe " + thema; }
    bool CDRStart() const override { return false; }
    QString PackeKopierteDBF() override
    {
        Aufrufe << "PackeKopierteDBF";
        return QString();
    }

    TProgrammEinstellungen optionen;
    QStringList Aufrufe;
};

class AlbumManagerTest;

struct TFall {
    const char* Name;
    // What the user does in the manager, with the answers scripted.
    std::function<void(AlbumManagerTest&, TBilderDBFManagerForm&, TPromptScript&)> Tun;
    std::function<void(AlbumManagerTest&, TBilderDBFManagerForm&, const TPromptScript&)> Pruefen;
};

void PrintTo(const TFall& fall, std::ostream* os) { *os << fall.Name; }

class AlbumManagerBasis : public BridgeTestBase {
public:
    void SetUp() override
    {
        BridgeTestBase::SetUp();
        lxtest::WriteDriveTable({{"C", "/", "HD", "SYSTEM", "1A2B3C4D", 1ull << 34}});
        TDriveMap::Instance().Refresh();
        werkstatt = std::make_unique<TAlbumWerkstatt>(dir.path(), ansicht);
        // Past the first start, so an album opened is entered in the manager.
        werkstatt->dienste.Ini().INIWriteBool("Einstellungen Hauptprogramm", "ErstStart", false);
        fenster.optionen.SetBool("AlleMeldungen", false);
        // The manager table's delete asks about the album's files and packs
        // the table afterwards, as the window wires it.
        TdkTable& manager = werkstatt->manager.tabelle;
        manager.BeforeDelete = [this](TDataSet* zeile) { Album().VorManagerZeileLoeschen(zeile); };
        manager.AfterDelete = [this](TDataSet*) { Album().NachManagerZeileLoeschen(); };
        {
            TPromptScript still;
            Album().ManagerErzeugen(werkstatt->umgebung.managerOrdner, "LXMan.DBF");
            ASSERT_EQ(Album().ManagerOeffnen(), 1);
        }
        AlbumAnlegen("ALBUMA.DBF", "Urlaub", {"eins", "zwei"});
        AlbumAnlegen("ALBUMB.DBF", "Familie", {"drei"});
        ASSERT_TRUE(Album().IstGeoeffnet(Win(), "ALBUMB.DBF"));
        ASSERT_EQ(Album().ManagerAlben(false).size(), 2);
    }
    void TearDown() override
    {
        werkstatt.reset();
        dbe_CloseAll();
        BridgeTestBase::TearDown();
    }

    TOffenesAlbum& Album() { return werkstatt->album; }
    TDiensteProtokoll& Dienste() { return werkstatt->dienste; }
    QString Win() const { return werkstatt->dienste.programmPfad; }
    fs::path Datei(const char* name) const { return dir.path() / name; }

    // An album with those entries, opened (and so registered in the manager
    // with that description).
    void AlbumAnlegen(const char* name, const char* beschreibung, std::initializer_list<const char*> texte)
    {
        TPromptScript script;
        script.AnswerValue(beschreibung, "kurze Beschreibung");
        Album().Erzeugen(Win(), name);
        lxtest::EintraegeAnhaengen(Datei(name), texte);
        ASSERT_EQ(Album().Oeffnen(TAlbumDateien(Win(), name)), 1);
        ASSERT_EQ(Album().ZweiteAnsichtOeffnen(), 1);
        Album().VolltextOeffnen();
    }
    // The manager's row of that album, selected in its list.
    void Waehlen(TBilderDBFManagerForm& m, const char* name)
    {
        const QStringList alben = Album().ManagerAlben(false);
        for (int i = 0; i < alben.size(); ++i)
            if (alben[i].endsWith(QLatin1String(name))) {
                m.ListView1->SetSelected(i);
                m.ListView1Click();
                return;
            }
        ADD_FAILURE() << name << " is not in the manager";
    }
    // Another program takes that album ("ALBUMA.DBF") as `art` says; its
    // files as they are before are kept in `vorher`.
    void Halten(const char* name, THalteArt art)
    {
        vorher = Dateien(std::string(name, std::strlen(name) - 3));
        halter = std::make_unique<TAlbumHalter>(Datei(name), art);
        ASSERT_TRUE(halter->Haelt());
    }
    // The merge asked of the user up to its target: yes, that target, and
    // yes to making it when it is missing.
    void MergeBis(TPromptScript& s, const char* ziel)
    {
        s.Answer(TPromptKind::Dialog, mrYes, "fügt alle markierten Fotoalben an ein anderes")
            .AnswerValue(Win() + ziel)
            .Answer(TPromptKind::Dialog, mrYes, QString(ziel) + " nicht gefunden, jetzt erstellen ?");
    }
    // Both albums marked and merged into ALBUMA.DBF, named `ziel`: the
    // merge refuses it.
    void MergeInAlbumA(TBilderDBFManagerForm& m, TPromptScript& s, const QString& ziel)
    {
        Markieren(m, "ALBUMA.DBF");
        Markieren(m, "ALBUMB.DBF");
        s.Answer(TPromptKind::Dialog, mrYes, "fügt alle markierten Fotoalben an ein anderes")
            .AnswerValue(ziel)
            .Answer(TPromptKind::Message, mrOk, "ALBUMA.DBF hat NICHT funktioniert!");
        vorher = Dateien("ALBUMA.");
        m.BitBtnMergeClick();
    }
    // Nothing more was asked or shown, ALBUMA is as it was, the open album
    // is open.
    void MergeAbgelehnt(const TPromptScript& s)
    {
        EXPECT_EQ(s.Pending(), 0u);
        EXPECT_EQ(s.Records().size(), 3u);
        EXPECT_EQ(Dateien("ALBUMA."), vorher);
        EXPECT_EQ(Eintraege(Datei("ALBUMA.DBF")), 2u);
        OffenAuf("ALBUMB.DBF");
    }
    // The backup of that album alone while another program takes it as
    // `art` says: yes to the question, then the busy message.
    void BackupBelegt(TBilderDBFManagerForm& m, TPromptScript& s, const char* name, THalteArt art)
    {
        fenster.optionen.SetText("BackupDir", Win() + "Sicherung\\");
        Markieren(m, name);
        s.Answer(TPromptKind::Dialog, mrYes, "packt (zippt) alle markierten Fotoalben")
            .Answer(TPromptKind::Message, mrOk, QString(name) + " wird gerade von einem anderen Programm benutzt");
        Halten(name, art);
        m.BitBtnBackupClick();
    }
    // Nothing more was shown, no archive was made, the album ("ALBUMA.")
    // has its files as before and the open album is open.
    void OhneBackup(const TPromptScript& s, const std::string& album)
    {
        EXPECT_EQ(s.Pending(), 0u);
        EXPECT_EQ(s.Records().size(), 2u);
        EXPECT_FALSE(fs::exists(Datei("Sicherung") / "BILDERBACKUP1.ZIP"));
        EXPECT_EQ(Dateien(album), vorher);
        OffenAuf("ALBUMB.DBF");
    }
    void Markieren(TBilderDBFManagerForm& m, const char* name)
    {
        Waehlen(m, name);
        TdkTable& t = werkstatt->manager.tabelle;
        t.Edit();
        t.FieldByName("MARKIERT")->SetAsBoolean(true);
        t.Post();
    }
    uint32_t ManagerZeilen() { return werkstatt->manager.dbe->RecCount(); }
    // The open album with its second view and its full-text index on it.
    void OffenAuf(const char* name)
    {
        EXPECT_TRUE(Album().IstGeoeffnet(Win(), name)) << werkstatt->bilder.tabelle.TableName().toStdString();
        EXPECT_TRUE(werkstatt->bilder2.tabelle.Active());
        EXPECT_EQ(werkstatt->bilder2.tabelle.TableName(), name);
        EXPECT_TRUE(werkstatt->bilder.fts->Handle() != 0);
    }
    // The files of an album ("ALBUMA.") with a hash of their bytes, once no
    // check of a full-text index runs (its process keeps the index's
    // write-ahead files while it reads).
    std::map<std::string, size_t> Dateien(const std::string& album)
    {
        Album().Volltextpruefung().Abwarten();
        std::map<std::string, size_t> dateien;
        for (const auto& eintrag : fs::directory_iterator(dir.path()))
            if (eintrag.path().filename().string().rfind(album, 0) == 0)
                dateien[eintrag.path().filename().string()] =
                    std::hash<std::string>{}(lxtest::DateiInhalt(eintrag.path()));
        return dateien;
    }
    // The entries of a table, read through an engine area of its own.
    uint32_t Eintraege(const fs::path& dbf)
    {
        const uint16_t vorher = dbe_WorkArea(nullptr);
        if (dbe_Use(dbf.c_str(), "LESEN", DBE_SHARED, DBE_TYPE_FOX) == 0)
            return 0;
        const uint32_t n = dbe_RecCount();
        dbe_Close();
        dbe_Select(vorher);
        return n;
    }

    TAlbumAnsichtProtokoll ansicht;
    TManagerFenster fenster;
    std::unique_ptr<TAlbumWerkstatt> werkstatt;
    std::map<std::string, size_t> vorher;
    std::unique_ptr<TAlbumHalter> halter;
};

class AlbumManagerTest : public AlbumManagerBasis, public ::testing::WithParamInterface<TFall> {};

const TFall kFaelle[] = {
    {"OpensAnotherAlbumChosenInTheList",
     [](AlbumManagerTest& t, TBilderDBFManagerForm& m, TPromptScript&) {
         t.Waehlen(m, "ALBUMA.DBF");
         m.AusgewaehlteBilderdatenbankOeffnen1Click();
     },
     [](AlbumManagerTest& t, TBilderDBFManagerForm&, const TPromptScript&) {
         t.OffenAuf("ALBUMA.DBF");
         EXPECT_EQ(t.werkstatt->bilder.bereich.Dateien().Dbf(), t.Win() + "ALBUMA.DBF");
         // The views were away during the open and are back.
         EXPECT_EQ(t.fenster.Aufrufe.first(), "Ansicht aus");
         EXPECT_TRUE(t.fenster.Aufrufe.contains("Ansicht an"));
         EXPECT_EQ(t.ManagerZeilen(), 2u);
     }},
    {"DeletesTheOpenAlbumAfterYes",
     [](AlbumManagerTest& t, TBilderDBFManagerForm& m, TPromptScript& s) {
         s.Answer(TPromptKind::Dialog, mrYes, "(ALBUMB.DBF) auch löschen ?")
             .Answer(TPromptKind::Dialog, mrYes, "jetzt schließen und dann löschen?");
         t.Waehlen(m, "ALBUMB.DBF");
         m.AlbumLoeschen1Click();
     },
     [](AlbumManagerTest& t, TBilderDBFManagerForm& m, const TPromptScript&) {
         EXPECT_FALSE(t.Album().IstOffen());
         EXPECT_FALSE(t.werkstatt->bilder2.tabelle.Active());
         EXPECT_FALSE(t.werkstatt->bilder.fts->Handle() != 0);
         for (const char* datei : {"ALBUMB.DBF", "ALBUMB.FPT", "ALBUMB.CDX", "ALBUMB.IA"})
             EXPECT_FALSE(fs::exists(t.Datei(datei))) << datei;
         EXPECT_TRUE(fs::exists(t.Datei("ALBUMA.DBF")));
         // The row is gone from the table, not only marked.
         EXPECT_EQ(t.ManagerZeilen(), 1u);
         ASSERT_EQ(m.ListView1->ItemCount(), 1);
         EXPECT_EQ(m.ListView1->ItemCaption(0), "Urlaub\r\n(ALBUMA.DBF)");
     }},
    {"KeepsTheOpenAlbumAfterNo",
     [](AlbumManagerTest& t, TBilderDBFManagerForm& m, TPromptScript& s) {
         s.Answer(TPromptKind::Dialog, mrYes, "(ALBUMB.DBF) auch löschen ?")
             .Answer(TPromptKind::Dialog, mrNo, "jetzt schließen und dann löschen?")
             .Answer(TPromptKind::Message, mrOk, "Vorgang abgebrochen!");
         t.Waehlen(m, "ALBUMB.DBF");
         t.vorher = t.Dateien("ALBUMB.");
         m.AlbumLoeschen1Click();
     },
     [](AlbumManagerTest& t, TBilderDBFManagerForm& m, const TPromptScript&) {
         t.OffenAuf("ALBUMB.DBF");
         EXPECT_EQ(t.Dateien("ALBUMB."), t.vorher);
         EXPECT_EQ(t.ManagerZeilen(), 2u);
         EXPECT_EQ(m.ListView1->ItemCount(), 2);
     }},
    {"MergeAppendsTheMarkedAlbumsAndLeavesTheOpenOneOpen",
     [](AlbumManagerTest& t, TBilderDBFManagerForm& m, TPromptScript& s) {
         t.Markieren(m, "ALBUMA.DBF");
         t.Markieren(m, "ALBUMB.DBF");
         t.MergeBis(s, "ZIEL.DBF");
         s.Answer(TPromptKind::Dialog, mrNo, "Neues Fotoalbum jetzt öffnen");
         m.BitBtnMergeClick();
     },
     [](AlbumManagerTest& t, TBilderDBFManagerForm&, const TPromptScript&) {
         EXPECT_EQ(t.Eintraege(t.Datei("ZIEL.DBF")), 3u);
         t.OffenAuf("ALBUMB.DBF");
         EXPECT_EQ(t.Eintraege(t.Datei("ALBUMA.DBF")), 2u);
     }},
    {"CdrReckoningWalksEachAlbumInTheTargetViewAndClosesIt",
     [](AlbumManagerTest& t, TBilderDBFManagerForm& m, TPromptScript&) {
         TCDRForm cdr(nullptr, t.Album(), t.Dienste(), t.fenster);
         cdr.CheckBoxNurMarkierteDatenbanken->SetChecked(false);
         cdr.BilderDatenKalkulieren();
         EXPECT_EQ(cdr.Eintraege, 3);
         (void)m;
     },
     [](AlbumManagerTest& t, TBilderDBFManagerForm&, const TPromptScript&) {
         EXPECT_FALSE(t.werkstatt->ziel.tabelle.Active());
         EXPECT_FALSE(t.werkstatt->ziel.fts->Handle() != 0);
         // The open album was closed for the walk and is open again.
         EXPECT_TRUE(t.Dienste().Gerufen(" wird jetzt geschlossen!"));
         t.OffenAuf("ALBUMB.DBF");
     }},
    {"LeavesAnAlbumAnotherProgramHoldsUntouched",
     [](AlbumManagerTest& t, TBilderDBFManagerForm& m, TPromptScript& s) {
         s.Answer(TPromptKind::Message, mrOk, "wird gerade von einem anderen Programm benutzt");
         t.Halten("ALBUMA.DBF", THalteArt::Exklusiv);
         t.Waehlen(m, "ALBUMA.DBF");
         m.AusgewaehlteBilderdatenbankOeffnen1Click();
         EXPECT_EQ(t.halter->Loslassen(), 0);
     },
     [](AlbumManagerTest& t, TBilderDBFManagerForm&, const TPromptScript& s) {
         EXPECT_EQ(t.Dateien("ALBUMA."), t.vorher);
         EXPECT_EQ(s.Shown("anderen Programm"), 1);
         // The album open before stays the open one, and the one to open
         // next is still that one.
         t.OffenAuf("ALBUMB.DBF");
         EXPECT_EQ(t.werkstatt->bilder.bereich.Name(), "ALBUMB.DBF");
         EXPECT_EQ(s.Shown("wurde geöffnet"), 0);
     }},
    {"KeepsAnAlbumAnotherProgramUsesWithItsRowAndItsLaterSave",
     [](AlbumManagerTest& t, TBilderDBFManagerForm& m, TPromptScript& s) {
         s.Answer(TPromptKind::Dialog, mrYes, "(ALBUMA.DBF) auch löschen ?")
             .Answer(TPromptKind::Message, mrOk, "wird gerade von einem anderen Programm benutzt");
         t.Halten("ALBUMA.DBF", THalteArt::Speichern);
         t.Waehlen(m, "ALBUMA.DBF");
         m.AlbumLoeschen1Click();
     },
     [](AlbumManagerTest& t, TBilderDBFManagerForm& m, const TPromptScript& s) {
         EXPECT_EQ(s.Pending(), 0u);
         EXPECT_EQ(t.Dateien("ALBUMA."), t.vorher);
         EXPECT_EQ(t.ManagerZeilen(), 2u);
         EXPECT_EQ(m.ListView1->ItemCount(), 2);
         t.OffenAuf("ALBUMB.DBF");
         // What the other program saves afterwards is in the album's file.
         EXPECT_EQ(t.halter->Loslassen(), 0);
         EXPECT_EQ(t.Eintraege(t.Datei("ALBUMA.DBF")), 3u);
         EXPECT_NE(lxtest::DateiInhalt(t.Datei("ALBUMA.DBF")).find(lxtest::kHalterEintragNachher), std::string::npos);
     }},
    {"KeepsTheOpenAlbumAnotherProgramUsesAndOpensItAgain",
     [](AlbumManagerTest& t, TBilderDBFManagerForm& m, TPromptScript& s) {
         // The busy album is refused before the user is asked to close it.
         s.Answer(TPromptKind::Dialog, mrYes, "(ALBUMB.DBF) auch löschen ?")
             .Answer(TPromptKind::Message, mrOk, "wird gerade von einem anderen Programm benutzt");
         t.Halten("ALBUMB.DBF", THalteArt::Geteilt);
         t.Waehlen(m, "ALBUMB.DBF");
         m.AlbumLoeschen1Click();
         EXPECT_EQ(t.halter->Loslassen(), 0);
     },
     [](AlbumManagerTest& t, TBilderDBFManagerForm&, const TPromptScript& s) {
         EXPECT_EQ(s.Pending(), 0u);
         EXPECT_TRUE(fs::exists(t.Datei("ALBUMB.DBF")));
         EXPECT_EQ(t.ManagerZeilen(), 2u);
         t.OffenAuf("ALBUMB.DBF");
     }},
    {"MergedEntriesAreFoundByTheTargetsFullTextSearch",
     [](AlbumManagerTest& t, TBilderDBFManagerForm& m, TPromptScript& s) {
         // Into the open album, whose full-text index is there already.
         t.Markieren(m, "ALBUMA.DBF");
         // The open album is listed already: the merge ends with what went
         // in, and does not offer to open it for a row it has.
         s.Answer(TPromptKind::Dialog, mrYes, "fügt alle markierten Fotoalben an ein anderes")
             .AnswerValue(t.Win() + "ALBUMB.DBF")
             .Answer(TPromptKind::Message, mrOk, "Es wurden 2 Einträge an " + t.Win() + "ALBUMB.DBF angehängt.");
         m.BitBtnMergeClick();
     },
     [](AlbumManagerTest& t, TBilderDBFManagerForm& m, const TPromptScript& s) {
         EXPECT_EQ(s.Pending(), 0u);
         EXPECT_EQ(t.Eintraege(t.Datei("ALBUMB.DBF")), 3u);
         t.OffenAuf("ALBUMB.DBF");
         // The list shows the manager's current row selected, the one a
         // description typed now goes to.
         EXPECT_EQ(m.ListView1->Selected() + 1, int(t.werkstatt->manager.dbe->RecNo()));
         // Entry n is record n: the album's own entry, then the two merged.
         TFts* fts = t.werkstatt->bilder.fts.get();
         EXPECT_EQ(fts->NumRecs(), 3);
         ASSERT_EQ(fts->SetQuery("zwei"), 1);
         EXPECT_EQ(fts->NextRec(), 3);
         for (const char* wort : {"drei", "eins", "zwei"})
             EXPECT_EQ(lxtest::VolltextTreffer(t.Datei("ALBUMB.IA"), wort), 1) << wort;
     }},
    {"MergeIntoAnAlbumWhoseFullTextIndexLagsBuildsItAnew",
     [](AlbumManagerTest& t, TBilderDBFManagerForm& m, TPromptScript& s) {
         // An entry came into ALBUMA without its full-text entry.
         lxtest::EintraegeAnhaengen(t.Datei("ALBUMA.DBF"), {"vier"});
         ASSERT_EQ(lxtest::VolltextEintraege(t.Datei("ALBUMA.IA")), 2);
         t.Markieren(m, "ALBUMB.DBF");
         s.Answer(TPromptKind::Dialog, mrYes, "fügt alle markierten Fotoalben an ein anderes")
             .AnswerValue(t.Win() + "ALBUMA.DBF")
             .Answer(TPromptKind::Message, mrOk, "Es wurde 1 Eintrag an " + t.Win() + "ALBUMA.DBF angehängt.");
         m.BitBtnMergeClick();
     },
     [](AlbumManagerTest& t, TBilderDBFManagerForm&, const TPromptScript& s) {
         EXPECT_EQ(s.Pending(), 0u);
         EXPECT_EQ(t.Eintraege(t.Datei("ALBUMA.DBF")), 4u);
         EXPECT_EQ(lxtest::VolltextEintraege(t.Datei("ALBUMA.IA")), 4);
         for (const char* wort : {"eins", "zwei", "vier", "drei"})
             EXPECT_EQ(lxtest::VolltextTreffer(t.Datei("ALBUMA.IA"), wort), 1) << wort;
         t.OffenAuf("ALBUMB.DBF");
     }},
    {"MergesOnlyTheMarkedAlbums",
     [](AlbumManagerTest& t, TBilderDBFManagerForm& m, TPromptScript& s) {
         t.Markieren(m, "ALBUMA.DBF");
         t.MergeBis(s, "ZIEL.DBF");
         s.Answer(TPromptKind::Dialog, mrNo, "Neues Fotoalbum jetzt öffnen");
         m.BitBtnMergeClick();
     },
     [](AlbumManagerTest& t, TBilderDBFManagerForm&, const TPromptScript& s) {
         EXPECT_EQ(s.Pending(), 0u);
         EXPECT_EQ(t.Eintraege(t.Datei("ZIEL.DBF")), 2u);
     }},
    {"MergeRefusesATargetThatIsOneOfTheMarkedAlbums",
     [](AlbumManagerTest& t, TBilderDBFManagerForm& m, TPromptScript& s) {
         t.MergeInAlbumA(m, s, t.Win() + "albuma.dbf");
     },
     [](AlbumManagerTest& t, TBilderDBFManagerForm&, const TPromptScript& s) { t.MergeAbgelehnt(s); }},
    {"MergeRefusesAMarkedAlbumNamedThroughALinkedFolder",
     [](AlbumManagerTest& t, TBilderDBFManagerForm& m, TPromptScript& s) {
         // The album folder once more, as a link in itself.
         fs::create_directory_symlink(".", t.Datei("Verweis"));
         t.MergeInAlbumA(m, s, t.Win() + "Verweis\\ALBUMA.DBF");
     },
     [](AlbumManagerTest& t, TBilderDBFManagerForm&, const TPromptScript& s) { t.MergeAbgelehnt(s); }},
    {"BackupLeavesAnAlbumAnotherProgramWritesToUntouched",
     [](AlbumManagerTest& t, TBilderDBFManagerForm& m, TPromptScript& s) {
         t.BackupBelegt(m, s, "ALBUMA.DBF", THalteArt::Speichern);
     },
     [](AlbumManagerTest& t, TBilderDBFManagerForm&, const TPromptScript& s) {
         t.OhneBackup(s, "ALBUMA.");
         // The other program saves its entry into the album it kept.
         EXPECT_EQ(t.halter->Loslassen(), 0);
         EXPECT_EQ(t.Eintraege(t.Datei("ALBUMA.DBF")), 3u);
     }},
    // Refused without the notice that the open album is closed for it.
    {"BackupOfTheOpenAlbumAnotherProgramUsesKeepsItOpen",
     [](AlbumManagerTest& t, TBilderDBFManagerForm& m, TPromptScript& s) {
         t.BackupBelegt(m, s, "ALBUMB.DBF", THalteArt::Geteilt);
     },
     [](AlbumManagerTest& t, TBilderDBFManagerForm&, const TPromptScript& s) {
         t.OhneBackup(s, "ALBUMB.");
         EXPECT_EQ(t.halter->Loslassen(), 0);
     }},
};

TEST_P(AlbumManagerTest, Case)
{
    const TFall& fall = GetParam();
    TBilderDBFManagerForm m(nullptr, Album(), Dienste(), fenster);
    m.FormShow();
    ASSERT_EQ(m.ListView1->ItemCount(), 2);
    TPromptScript script;
    fall.Tun(*this, m, script);
    fall.Pruefen(*this, m, script);
}

INSTANTIATE_TEST_SUITE_P(OhneFenster, AlbumManagerTest, ::testing::ValuesIn(kFaelle),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

namespace {

// The figures of the manager's current row, as the manager table holds them.
std::map<std::string, double> Kennzahlen(TdkTable& manager)
{
    std::map<std::string, double> zahlen;
    for (const char* feld : {"SAETZE", "MARKIERTE", "MITDESC", "OHNEDESC", "BYTESDBF", "BYTESCDX"})
        zahlen[feld] = manager.FieldByName(feld)->AsFloat();
    return zahlen;
}

// Another program has the open album (ALBUMB) open, keeps its index lock and
// is stopped (Ctrl+Z, a debugger). Opening the manager waits for it once (by
// the counting clock: one wait's 30 seconds, not one per read of the tag
// list), shows one busy message and both rows, the busy album's marked and
// its figures kept; once the other program let go, the next opening reads
// them and the mark is gone.
TEST_F(AlbumManagerTest, ABusyOpenAlbumCostsTheManagerOneWaitAndIsMarked)
{
    TdkTable& manager = werkstatt->manager.tabelle;
    Halten("ALBUMB.DBF", THalteArt::Indexsperre);
    ASSERT_TRUE(halter->Anhalten());
    {
        lxtest::TSchnelleWartezeit schnell;
        TPromptScript script;
        script.Answer(TPromptKind::Message, mrOk, "Das Album ALBUMB.DBF wird gerade von einem anderen Programm benutzt");
        TBilderDBFManagerForm m(nullptr, Album(), Dienste(), fenster);
        const auto vorher = Kennzahlen(manager);
        m.FormShow();
        // Each pause of the counting clock is a second: one wait of 30.
        EXPECT_GT(schnell.Pausen(), 0);
        EXPECT_LE(schnell.Pausen(), 31) << "waited once per read of the tag list";
        EXPECT_EQ(script.Records().size(), 1u);
        ASSERT_EQ(m.ListView1->ItemCount(), 2);
        EXPECT_EQ(m.ListView1->ItemCaption(0), "Urlaub\r\n(ALBUMA.DBF)");
        EXPECT_EQ(m.ListView1->ItemCaption(1), "Familie\r\n(ALBUMB.DBF, belegt)");
        EXPECT_TRUE(manager.FieldByName("PFAD")->AsString().endsWith("ALBUMB.DBF"));
        EXPECT_EQ(Kennzahlen(manager), vorher) << "figures read from an album in the middle of a change";
    }
    EXPECT_EQ(halter->Loslassen(), 0);
    TPromptScript still;
    TBilderDBFManagerForm m(nullptr, Album(), Dienste(), fenster);
    m.FormShow();
    EXPECT_EQ(still.Records().size(), 0u);
    ASSERT_EQ(m.ListView1->ItemCount(), 2);
    EXPECT_EQ(m.ListView1->ItemCaption(1), "Familie\r\n(ALBUMB.DBF)");
    // The other program's entry is counted now.
    EXPECT_EQ(manager.FieldByName("SAETZE")->AsFloat(), 2.0);
}

// The same while all albums are read again: one wait and one busy message
// for the busy album, which the closing message counts among those not
// read (it used to say all were read), its row marked and its figures kept.
TEST_F(AlbumManagerTest, ReadingAllAlbumsAgainCountsABusyOneAsNotRead)
{
    TdkTable& manager = werkstatt->manager.tabelle;
    TBilderDBFManagerForm m(nullptr, Album(), Dienste(), fenster);
    m.FormShow();
    Waehlen(m, "ALBUMB.DBF");
    const auto vorher = Kennzahlen(manager);
    Halten("ALBUMB.DBF", THalteArt::Indexsperre);
    ASSERT_TRUE(halter->Anhalten());
    lxtest::TSchnelleWartezeit schnell;
    TPromptScript script;
    QString abschluss;
    script.Answer(TPromptKind::Message, mrOk, "Das Album ALBUMB.DBF wird gerade von einem anderen Programm benutzt")
        .Modal([&](TCustomForm& f) {
            if (auto* d = dynamic_cast<TMSGDLGForm*>(&f))
                abschluss = d->Label1->Caption();
            f.ModalResult = mrOk;
        });
    m.BitBtnDatenFileAttributeClick();
    EXPECT_LE(schnell.Pausen(), 31) << "waited more than once";
    EXPECT_EQ(abschluss, "Die Daten von 1 Fotoalben konnten NICHT neu ermittelt und eingelesen werden!");
    ASSERT_EQ(m.ListView1->ItemCount(), 2);
    EXPECT_EQ(m.ListView1->ItemCaption(0), "Urlaub\r\n(ALBUMA.DBF)");
    EXPECT_EQ(m.ListView1->ItemCaption(1), "Familie\r\n(ALBUMB.DBF, belegt)");
    Waehlen(m, "ALBUMB.DBF");
    EXPECT_EQ(Kennzahlen(manager), vorher);
    EXPECT_EQ(halter->Loslassen(), 0);
}

// Runs a check at every event the application delivers while it lives.
class TJedesEreignis : public QObject {
public:
    explicit TJedesEreignis(std::function<void()> wenn) : wenn_(std::move(wenn))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TJedesEreignis() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent*) override
    {
        wenn_();
        return false;
    }

private:
    std::function<void()> wenn_;
};

// An album of `eintraege` entries written through the engine: every 9th
// deleted, every 7th marked, every 5th without a description, sizes 1000 +
// its number. Its figures as the manager's row holds them.
std::map<std::string, double> AlbumFuellen(const fs::path& dbf, int eintraege)
{
    std::map<std::string, double> zahlen = {{"SAETZE", 0}, {"MARKIERTE", 0}, {"MITDESC", 0}, {"OHNEDESC", 0},
                                            {"PICBYTES", 0}};
    const uint16_t vorher = dbe_WorkArea(nullptr);
    EXPECT_NE(dbe_Use(dbf.c_str(), "FUELLEN", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    for (uint32_t n = 1; n <= dbe_RecCount(); ++n) {
        dbe_Go(n);
        if (dbe_Deleted())
            continue;
        zahlen["SAETZE"] += 1;
        zahlen["MARKIERTE"] += dbe_GetLogical("MARKIERT") ? 1 : 0;
        zahlen[QByteArray(dbe_GetTrimString("SHORTDESC")).trimmed().isEmpty() ? "OHNEDESC" : "MITDESC"] += 1;
        zahlen["PICBYTES"] += std::atof(dbe_GetTrimString("BYTES"));
    }
    for (int i = 1; i <= eintraege; ++i) {
        const std::string text = i % 5 == 0 ? std::string() : "Bild " + std::to_string(i);
        const double bytes = 1000.0 + i;
        const char ja = 'T';
        EXPECT_EQ(dbe_AppendBlank(), 1);
        dbe_Replace("SHORTDESC", DBE_REPL_TEXT, text.c_str());
        dbe_Replace("BYTES", DBE_REPL_DOUBLE, &bytes);
        if (i % 7 == 0)
            dbe_Replace("MARKIERT", DBE_REPL_LOGICAL, &ja);
        if (i % 9 == 0) {
            dbe_Delete();
            continue;
        }
        zahlen["SAETZE"] += 1;
        zahlen["MARKIERTE"] += i % 7 == 0 ? 1 : 0;
        zahlen[i % 5 == 0 ? "OHNEDESC" : "MITDESC"] += 1;
        zahlen["PICBYTES"] += bytes;
    }
    dbe_Commit();
    dbe_Close();
    dbe_Select(vorher);
    return zahlen;
}

// The row's figures of the entries.
std::map<std::string, double> Eintragszahlen(TdkTable& manager)
{
    std::map<std::string, double> zahlen;
    for (const char* feld : {"SAETZE", "MARKIERTE", "MITDESC", "OHNEDESC", "PICBYTES"})
        zahlen[feld] = manager.FieldByName(feld)->AsFloat();
    return zahlen;
}

void EintragszahlenSetzen(TdkTable& manager, double wert)
{
    manager.Edit();
    for (const char* feld : {"SAETZE", "MARKIERTE", "MITDESC", "OHNEDESC", "PICBYTES"}) {
        TField* f = manager.FieldByName(feld);
        const bool schreibgeschuetzt = f->ReadOnly();
        f->SetReadOnly(false);
        f->SetAsFloat(wert);
        f->SetReadOnly(schreibgeschuetzt);
    }
    manager.Post();
}

// The manager's show refreshes the open album's row from the album's index:
// it reads a handful of the table's records, never the whole table (beside
// a large album on a slow medium the button waited for every record), and
// the row holds the album's figures.
TEST_F(AlbumManagerTest, TheShowRefreshesTheOpenAlbumsRowFromItsIndexWithoutReadingTheTable)
{
    TdkTable& manager = werkstatt->manager.tabelle;
    {
        TPromptScript still;
        Album().Erzeugen(Win(), "GROSS.DBF");
    }
    const auto zahlen = AlbumFuellen(Datei("GROSS.DBF"), 3000);
    {
        TPromptScript script;
        script.AnswerValue("Grosses Album", "Beschreibung");
        ASSERT_EQ(Album().Oeffnen(TAlbumDateien(Win(), "GROSS.DBF")), 1);
    }
    // The figures the open gathers after it; then the row's are made wrong.
    QDeadlineTimer schutz(std::chrono::minutes(2));
    while (Album().ManagerZahlenLaufen() && !schutz.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_FALSE(Album().ManagerZahlenLaufen());
    ASSERT_EQ(DatensatzSuchen(werkstatt->manager.dbe.get(), "PFAD", Win() + "GROSS.DBF"), 1);
    EintragszahlenSetzen(manager, 1);
    // The stored label is only the disk's serial (a disk without a volume
    // name): the name the entries give the medium is looked for, and none
    // of them has one.
    lxtest::WriteDriveTable({{"C", "/", "HD", "", "1A2B3C4D", 1ull << 34}});
    TDriveMap::Instance().Refresh();
    const QString kennung = qktGetVolumeSerialOrLabel("C:\\");
    manager.Edit();
    manager.FieldByName("LABEL")->SetReadOnly(false);
    manager.FieldByName("LABEL")->SetAsString(kennung);
    manager.Post();

    const fs::path tabelle = fs::canonical(Datei("GROSS.DBF"));
    int leseaufrufe = 0;
    std::uint64_t gemappt = 0;
    dbf::SetIoReadFaultHook([&](const std::string& pfad) {
        if (fs::path(pfad).filename() == tabelle.filename()) {
            ++leseaufrufe;
            gemappt = std::max(gemappt, lxtest::GemappteBytes(tabelle));
        }
        return false;
    });
    const auto zeigen = [&] {
        leseaufrufe = 0;
        gemappt = 0;
        TPromptScript still;
        TBilderDBFManagerForm m(nullptr, Album(), Dienste(), fenster);
        m.FormShow();
        gemappt = std::max(gemappt, lxtest::GemappteBytes(tabelle));
        EXPECT_EQ(still.Records().size(), 0u);
        EXPECT_TRUE(manager.FieldByName("PFAD")->AsString().endsWith("GROSS.DBF"));
    };
    zeigen();
    EXPECT_LT(leseaufrufe, 50);
    EXPECT_LT(gemappt, fs::file_size(tabelle) / 10) << "of a table of " << fs::file_size(tabelle) << " bytes";
    EXPECT_EQ(Eintragszahlen(manager), zahlen);
    EXPECT_EQ(manager.FieldByName("LABEL")->AsString().trimmed(), kennung);
    // Shown again with the album as it was: nothing of it is read.
    zeigen();
    EXPECT_EQ(leseaufrufe, 0);
    EXPECT_EQ(Eintragszahlen(manager), zahlen);
    // Opened again from a medium whose writes are probed at each open (a
    // FUSE mount): the probe's write changes the table's times, not its
    // entries, and the show still reads nothing of it; so too after a show
    // that read the row anew after such an open (its stamp dropped), and
    // across several such opens.
    const auto mitProbeOeffnen = [&] {
        const auto vorDemOeffnen = fs::last_write_time(tabelle);
        dbf::SetWriteProbeRule([](const std::string&) { return true; });
        const std::shared_ptr<void> regelZurueck(nullptr, [](void*) { dbf::SetWriteProbeRule({}); });
        TPromptScript still;
        ASSERT_EQ(Album().Oeffnen(TAlbumDateien(Win(), "GROSS.DBF")), 1);
        EXPECT_EQ(still.Records().size(), 0u);
        ASSERT_NE(fs::last_write_time(tabelle), vorDemOeffnen) << "the open did not probe the medium";
    };
    for (const bool stempelVerworfen : {false, true, false}) {
        mitProbeOeffnen();
        if (stempelVerworfen) {
            Dienste().Ini().INIWriteString("Fotoalbenzeilen", QString::fromStdString(Datei("GROSS.DBF").string()), QString());
            zeigen();
            EXPECT_GT(leseaufrufe, 0) << "the row was not read anew";
            mitProbeOeffnen();
        }
        zeigen();
        EXPECT_EQ(leseaufrufe, 0) << (stempelVerworfen ? "after a show that read the row" : "");
        EXPECT_EQ(Eintragszahlen(manager), zahlen);
        // The stamp kept is the table's as it stands now, where the probes
        // of the next session start from.
        struct stat st {};
        ASSERT_EQ(::stat(tabelle.c_str(), &st), 0);
        EXPECT_EQ(Dienste().Ini().INIReadString("Fotoalbenzeilen", QString::fromStdString(Datei("GROSS.DBF").string()),
                                                QString()),
                  QStringLiteral("%1:%2.%3:%4.%5")
                      .arg(qint64(st.st_size))
                      .arg(qint64(st.st_mtim.tv_sec))
                      .arg(qint64(st.st_mtim.tv_nsec))
                      .arg(qint64(st.st_ctim.tv_sec))
                      .arg(qint64(st.st_ctim.tv_nsec)));
    }
    dbf::SetIoReadFaultHook(nullptr);
    // An entry more: the next show reads the row's figures anew.
    const auto dazu = AlbumFuellen(Datei("GROSS.DBF"), 1);
    zeigen();
    EXPECT_EQ(Eintragszahlen(manager), dazu);
}

// An album whose index cannot give the figures (its index file is gone)
// has its records read when all albums are read again: a progress window
// shows from its first record to its last and the row gets the figures.
// Esc in that window stops the count: the row keeps the figures it had,
// the closing message counts the album as not read, and the albums after it
// are not read.
TEST_F(AlbumManagerTest, AnAlbumWithoutItsIndexIsCountedWithAProgressThatMovesAndEscStopsIt)
{
    TdkTable& manager = werkstatt->manager.tabelle;
    const auto zahlen = AlbumFuellen(Datei("ALBUMA.DBF"), 1500);
    fs::remove(Datei("ALBUMA.CDX"));
    TBilderDBFManagerForm m(nullptr, Album(), Dienste(), fenster);
    m.FormShow();
    // What the progress window said, as it changed; with `esc` the window
    // gets Esc as soon as it shows.
    QStringList stand;
    bool esc = false;
    TJedesEreignis blick([&] {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* status = dynamic_cast<TStatus4Frm*>(Screen->Forms(i)); status && status->Visible()) {
                const QString text = status->Label1->Caption();
                if (stand.isEmpty() || stand.last() != text) {
                    stand << text;
                    if (esc && stand.size() == 1)
                        for (const QEvent::Type art : {QEvent::KeyPress, QEvent::KeyRelease})
                            QCoreApplication::postEvent(status->Handle(),
                                                        new QKeyEvent(art, Qt::Key_Escape, Qt::NoModifier));
                }
            }
    });
    const auto nochmalLesen = [&](const QString& erwartet) {
        stand.clear();
        TPromptScript script;
        QString abschluss;
        script.Modal([&](TCustomForm& f) {
            if (auto* d = dynamic_cast<TMSGDLGForm*>(&f))
                abschluss = d->Label1->Caption();
            f.ModalResult = mrOk;
        });
        m.BitBtnDatenFileAttributeClick();
        EXPECT_EQ(abschluss, erwartet);
    };

    nochmalLesen("Die Daten aller Fotoalben wurden neu ermittelt und eingelesen !");
    Waehlen(m, "ALBUMA.DBF");
    EXPECT_EQ(Eintragszahlen(manager), zahlen);
    ASSERT_GE(stand.size(), 2) << stand.join(" | ").toStdString();
    const QString gesamt = QString::number(1502);
    EXPECT_EQ(stand.first(), "Die Einträge von ALBUMA.DBF werden gezählt: 0 von " + gesamt + " (Esc bricht ab)");
    EXPECT_EQ(stand.last(),
              "Die Einträge von ALBUMA.DBF werden gezählt: " + gesamt + " von " + gesamt + " (Esc bricht ab)");

    for (const char* album : {"ALBUMA.DBF", "ALBUMB.DBF"}) {
        Waehlen(m, album);
        EintragszahlenSetzen(manager, 1);
    }
    esc = true;
    nochmalLesen("Die Daten von 1 Fotoalben konnten NICHT neu ermittelt und eingelesen werden!");
    EXPECT_EQ(stand.size(), 1) << stand.join(" | ").toStdString();
    for (const char* album : {"ALBUMA.DBF", "ALBUMB.DBF"}) {
        Waehlen(m, album);
        EXPECT_EQ(Eintragszahlen(manager), (std::map<std::string, double>{{"SAETZE", 1}, {"MARKIERTE", 1},
                                                                           {"MITDESC", 1}, {"OHNEDESC", 1},
                                                                           {"PICBYTES", 1}}))
            << album;
    }
}


}  // namespace

namespace {

// The descriptions of a table's records that are not deleted, read by record
// number through an engine area of its own.
QStringList Beschreibungen(const fs::path& dbf)
{
    QStringList texte;
    const uint16_t vorher = dbe_WorkArea(nullptr);
    if (dbe_Use(dbf.c_str(), "LESEN", DBE_SHARED, DBE_TYPE_FOX) == 0)
        return {"nicht lesbar"};
    dbe_SetOrder(0);
    for (uint32_t n = 1; n <= dbe_RecCount(); ++n)
        if (dbe_Go(n) == 1 && !dbe_Deleted())
            texte << QString::fromLatin1(dbe_GetTrimString("SHORTDESC"));
    dbe_Close();
    dbe_Select(vorher);
    return texte;
}


enum class TStoerung { Zug, Halter };
enum class TStelle { Erste, Mitte, Letzte };

struct TMergeFall {
    TStoerung Stoerung;
    TStelle Stelle;
};

std::string MergeFallName(const ::testing::TestParamInfo<TMergeFall>& info)
{
    const char* stelle[] = {"Erste", "Mitte", "Letzte"};
    return std::string(info.param.Stoerung == TStoerung::Zug ? "Zugfehler" : "AngehaltenesProgramm") +
           stelle[int(info.param.Stelle)];
}

// The merge of both albums into a new album while a source fails it at its
// first, a middle or its last entry: a move of the engine on the source
// fails there (the move seam), or another program takes the source's index
// there and is stopped (a process of its own). The source ALBUMA holds
// "eins", a deleted entry, "vier", "fuenf", "sechs"; ALBUMB "drei".
class MergeStoerungTest : public AlbumManagerBasis {
protected:
    // The source ALBUMA as the engine's move seam names it.
    std::string Quelle() const { return Datei("ALBUMA.DBF").string(); }
    // The manager shown with both albums marked, and a merge of them into
    // PROBE.DBF that runs through: the moves it made on ALBUMA, counted.
    // Its last moves on a source are the walk's, one for each entry.
    int ZuegeEinesGanzenLaufs(TBilderDBFManagerForm& m)
    {
        m.FormShow();
        Markieren(m, "ALBUMA.DBF");
        Markieren(m, "ALBUMB.DBF");
        const std::string quelle = Quelle();
        TPromptScript s;
        MergeBis(s, "PROBE.DBF");
        s.Answer(TPromptKind::Dialog, mrNo, "Neues Fotoalbum jetzt öffnen");
        lxtest::TZugFehler zaehler(quelle, 0);
        m.BitBtnMergeClick();
        EXPECT_EQ(s.Pending(), 0u);
        return zaehler.Zuege();
    }
};
class MergeStoerungFall : public MergeStoerungTest, public ::testing::WithParamInterface<TMergeFall> {};

// The entries of ALBUMA the merge takes, in order.
const QStringList kQuellTexte{"eins", "vier", "fuenf", "sechs"};

TEST_P(MergeStoerungFall, OneMessageSaysWhatWentInAndTheTargetIsFinishedForIt)
{
    const TMergeFall fall = GetParam();
    lxtest::EintraegeAnhaengen(Datei("ALBUMA.DBF"), {"vier", "fuenf", "sechs"});
    {
        const uint16_t vorher = dbe_WorkArea(nullptr);
        ASSERT_NE(dbe_Use(Datei("ALBUMA.DBF").c_str(), "LOESCHEN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0);
        ASSERT_EQ(dbe_Go(2), 1);
        ASSERT_EQ(dbe_Delete(), 1);
        ASSERT_EQ(dbe_Commit(), 1);
        dbe_Close();
        dbe_Select(vorher);
    }
    TBilderDBFManagerForm m(nullptr, Album(), Dienste(), fenster);
    const std::string quelle = Quelle();
    const int zuege = ZuegeEinesGanzenLaufs(m);
    ASSERT_EQ(Beschreibungen(Datei("PROBE.DBF")), kQuellTexte + QStringList{"drei"});
    const int eintrag = fall.Stelle == TStelle::Erste ? 1 : fall.Stelle == TStelle::Mitte ? 3 : 4;
    const int zug = zuege - int(kQuellTexte.size()) + eintrag;
    const uint32_t satz = std::array<uint32_t, 4>{1, 3, 4, 5}[size_t(eintrag - 1)];

    TPromptScript s;
    MergeBis(s, "ZIEL.DBF");
    if (fall.Stoerung == TStoerung::Zug) {
        s.Answer(TPromptKind::Message, mrOk, "Fehler beim Lesen aus dem Fotoalbum");
        lxtest::TZugFehler fehler(quelle, zug);
        m.BitBtnMergeClick();
        ASSERT_EQ(fehler.Fehler(), 1) << "the walk's move was not reached";
    } else {
        halter = std::make_unique<TAlbumHalter>(quelle, THalteArt::Spaeter);
        ASSERT_TRUE(halter->Haelt());
        lxtest::TSchnelleWartezeit schnell;
        s.Answer(TPromptKind::Dialog, mrNo, "Neues Fotoalbum jetzt öffnen");
        lxtest::TNachZuegen imLauf(quelle, zug, [this] {
            ASSERT_TRUE(halter->Sperren());
            ASSERT_TRUE(halter->Anhalten());
        });
        m.BitBtnMergeClick();
        EXPECT_TRUE(imLauf.Erreicht() || fall.Stelle == TStelle::Letzte) << "the walk let no events through";
    }
    QStringList meldungen;
    for (const TPromptRecord& r : s.Records())
        if (r.Kind == TPromptKind::Message)
            meldungen << r.Text;
    EXPECT_EQ(s.Pending(), 0u);

    const QStringList ziel = Beschreibungen(Datei("ZIEL.DBF"));
    if (fall.Stoerung == TStoerung::Zug) {
        // The entries before the failing one went in, nothing after it.
        EXPECT_EQ(ziel, kQuellTexte.mid(0, eintrag - 1));
        ASSERT_EQ(meldungen.size(), 1) << meldungen.join(" | ").toStdString();
        const QString text = meldungen.front();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Fehler beim Lesen aus dem Fotoalbum (Satz %1), die Bearbeitung "
                                                   "wurde abgebrochen!")
                                        .arg(satz)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(eintrag == 1 ? QStringLiteral("Es wurde kein Eintrag angehängt.")
                                               : QStringLiteral("Bis dahin wurden %1 von 5 Einträgen angehängt.")
                                                     .arg(eintrag - 1)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Zum Teil angehängt: ALBUMA.DBF (%1 von 4).").arg(eintrag - 1)))
            << text.toStdString();
        EXPECT_TRUE(text.contains("Nicht angehängt: ALBUMB.DBF.")) << text.toStdString();
        EXPECT_TRUE(text.contains("lässt sich nicht lesen")) << text.toStdString();
    } else {
        // The stopped program keeps the source's index: the walk reads the
        // entries by record number and needs none of it. Every whole entry
        // went in, not the record the other program is still appending.
        EXPECT_EQ(meldungen.size(), 0) << meldungen.join(" | ").toStdString();
        EXPECT_EQ(ziel, kQuellTexte + QStringList{"drei"});
        EXPECT_EQ(halter->Loslassen(), 0);
    }
    // The target is finished for what went in: one full-text entry per
    // record, each found, and its index.
    EXPECT_EQ(lxtest::VolltextEintraege(Datei("ZIEL.IA")), int(Eintraege(Datei("ZIEL.DBF"))));
    for (const QString& wort : ziel)
        EXPECT_EQ(lxtest::VolltextTreffer(Datei("ZIEL.IA"), wort.toLatin1().constData()), 1) << wort.toStdString();
    EXPECT_TRUE(fs::exists(Datei("ZIEL.CDX")));
    // Its closing steps ran: the open album with its views, the cursor, the
    // sources closed, the list.
    OffenAuf("ALBUMB.DBF");
    EXPECT_FALSE(werkstatt->pruefung.tabelle.Active());
    EXPECT_FALSE(werkstatt->manager.tabelle.ControlsDisabled());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(m.ListView1->ItemCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Stellen, MergeStoerungFall,
                         ::testing::Values(TMergeFall{TStoerung::Zug, TStelle::Erste},
                                           TMergeFall{TStoerung::Zug, TStelle::Mitte},
                                           TMergeFall{TStoerung::Zug, TStelle::Letzte},
                                           TMergeFall{TStoerung::Halter, TStelle::Erste},
                                           TMergeFall{TStoerung::Halter, TStelle::Mitte},
                                           TMergeFall{TStoerung::Halter, TStelle::Letzte}),
                         MergeFallName);

// Another program deletes an entry of ALBUMA (eins, zwei, vier, fuenf,
// sechs) while the merge walks it, and Esc stops the merge after the walk
// passed that entry: the entry deleted meanwhile does not go in, and the
// message counts it among the entries handled, not among those appended.
TEST_F(MergeStoerungTest, TheCountLeavesOutAnEntryAnotherProgramDeletedMeanwhile)
{
    lxtest::EintraegeAnhaengen(Datei("ALBUMA.DBF"), {"vier", "fuenf", "sechs"});
    TBilderDBFManagerForm m(nullptr, Album(), Dienste(), fenster);
    const std::string quelle = Quelle();
    const int zuege = ZuegeEinesGanzenLaufs(m);
    ASSERT_EQ(Eintraege(Datei("PROBE.DBF")), 6u);
    const int erster = zuege - 5 + 1;

    TPromptScript s;
    MergeBis(s, "ZIEL.DBF");
    s.Answer(TPromptKind::Message, mrOk, "ESC gedrückt, Funktion abgebrochen!");
    // A call made at a move runs before the walk's next entry: the other
    // program deletes entry 4 before entry 2, Esc comes before entry 4 and
    // is seen before entry 5.
    int zug = 0;
    dbf::SetMoveFaultHook([&](const std::string& pfad) {
        if (pfad != quelle)
            return false;
        ++zug;
        if (zug == erster)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [&] {
                    halter = std::make_unique<TAlbumHalter>(quelle, THalteArt::Loeschen, 4);
                    ASSERT_TRUE(halter->Haelt());
                },
                Qt::QueuedConnection);
        if (zug == erster + 2)
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] { EscAbbruch = 1; }, Qt::QueuedConnection);
        return false;
    });
    m.BitBtnMergeClick();
    dbf::SetMoveFaultHook({});
    EscAbbruch = 0;
    ASSERT_TRUE(halter);
    EXPECT_EQ(halter->Loslassen(), 0);
    EXPECT_EQ(s.Pending(), 0u);
    ASSERT_FALSE(s.Records().empty());
    const QString text = s.Records().back().Text;
    EXPECT_EQ(text.toStdString(), "ESC gedrückt, Funktion abgebrochen! Bis dahin wurden 4 von 6 Einträgen bearbeitet, "
                                  "3 davon angehängt. Zum Teil angehängt: ALBUMA.DBF (3 von 5). Nicht angehängt: "
                                  "ALBUMB.DBF.");
    EXPECT_EQ(Beschreibungen(Datei("ZIEL.DBF")), (QStringList{"eins", "zwei", "vier"}));
    EXPECT_EQ(Eintraege(Datei("ZIEL.DBF")), 3u);
    EXPECT_EQ(lxtest::VolltextEintraege(Datei("ZIEL.IA")), 3);
    OffenAuf("ALBUMB.DBF");
}

// The merge of three marked albums while another program (a process of its
// own) keeps one of them busy: it has appended a blank record and keeps the
// album's index lock until it has filled it. The merge stops before the
// first entry goes in, with one message that names the busy album and says
// that nothing was merged; it asks nothing about a result. Doing what the
// message asks, the same merge later takes every entry once.
struct TBelegtFall {
    const char* Name;
    const char* Belegt;   // the busy source
    bool ZielDa;          // the target exists with an entry of its own
};

void PrintTo(const TBelegtFall& fall, std::ostream* os) { *os << fall.Name; }

class MergeBelegtFall : public MergeStoerungTest, public ::testing::WithParamInterface<TBelegtFall> {};

TEST_P(MergeBelegtFall, NothingGoesInAndTheSameMergeLaterTakesEachEntryOnce)
{
    const TBelegtFall fall = GetParam();
    AlbumAnlegen("ALBUMC.DBF", "Garten", {"fuenf", "sechs"});
    ASSERT_EQ(Album().Oeffnen(TAlbumDateien(Win(), "ALBUMB.DBF")), 1);
    ASSERT_EQ(Album().ZweiteAnsichtOeffnen(), 1);
    Album().VolltextOeffnen();
    if (fall.ZielDa) {
        Album().Erzeugen(Win(), "ZIEL.DBF");
        lxtest::EintraegeAnhaengen(Datei("ZIEL.DBF"), {"ziel"});
    }
    const auto zielSaetze = [&] { return fs::exists(Datei("ZIEL.DBF")) ? Eintraege(Datei("ZIEL.DBF")) : 0u; };
    const uint32_t vorherZiel = zielSaetze();
    TBilderDBFManagerForm m(nullptr, Album(), Dienste(), fenster);
    m.FormShow();
    for (const char* a : {"ALBUMA.DBF", "ALBUMB.DBF", "ALBUMC.DBF"})
        Markieren(m, a);
    const auto bis = [&](TPromptScript& s) {
        s.Answer(TPromptKind::Dialog, mrYes, "fügt alle markierten Fotoalben an ein anderes")
            .AnswerValue(Win() + "ZIEL.DBF");
        if (!fs::exists(Datei("ZIEL.DBF")))
            s.Answer(TPromptKind::Dialog, mrYes, "ZIEL.DBF nicht gefunden, jetzt erstellen ?");
    };
    {
        TPromptScript s;
        bis(s);
        s.Answer(TPromptKind::Message, mrOk, "wird gerade von einem anderen Programm benutzt");
        Halten(fall.Belegt, THalteArt::Indexsperre);
        lxtest::TSchnelleWartezeit schnell;
        m.BitBtnMergeClick();
        EXPECT_EQ(s.Pending(), 0u);
        ASSERT_GE(s.Records().size(), 1u);
        const QString text = s.Records().back().Text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Die markierten Fotoalben wurden nicht zusammengeführt. Das Album ")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString(fall.Belegt) + " wird gerade von einem anderen Programm benutzt"))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("Es wurde nichts geändert; bitte später noch einmal versuchen.")))
            << text.toStdString();
        EXPECT_EQ(s.Shown("Neues Fotoalbum jetzt öffnen"), 0);
        // Nothing went in, and a missing target was not made.
        EXPECT_EQ(zielSaetze(), vorherZiel);
        EXPECT_EQ(fs::exists(Datei("ZIEL.DBF")), fall.ZielDa);
        EXPECT_FALSE(werkstatt->pruefung.tabelle.Active());
        EXPECT_EQ(Screen->Cursor(), crDefault);
        OffenAuf("ALBUMB.DBF");
    }
    ASSERT_EQ(halter->Loslassen(), 0);
    uint32_t quellen = 0;
    for (const char* a : {"ALBUMA.DBF", "ALBUMB.DBF", "ALBUMC.DBF"})
        quellen += Eintraege(Datei(a));
    TPromptScript s;
    bis(s);
    s.Answer(TPromptKind::Dialog, mrNo, "Neues Fotoalbum jetzt öffnen");
    m.BitBtnMergeClick();
    EXPECT_EQ(s.Pending(), 0u);
    EXPECT_EQ(zielSaetze(), vorherZiel + quellen);
    OffenAuf("ALBUMB.DBF");
}

INSTANTIATE_TEST_SUITE_P(Quellen, MergeBelegtFall,
                         ::testing::Values(TBelegtFall{"ErsteQuelleNeuesZiel", "ALBUMA.DBF", false},
                                           TBelegtFall{"LetzteQuelleVorhandenesZiel", "ALBUMC.DBF", true}),
                         [](const ::testing::TestParamInfo<TBelegtFall>& info) { return info.param.Name; });

// A new target is never made over a file of its name: a memo file left
// without its table stops the merge before anything is made or written, and
// the file stays as it was.
TEST_F(MergeStoerungTest, ANewTargetIsNeverMadeOverAFileOfItsName)
{
    {
        std::ofstream rest(Datei("ZIEL.FPT"), std::ios::binary);
        rest << "Fremde Notizen";
    }
    TBilderDBFManagerForm m(nullptr, Album(), Dienste(), fenster);
    m.FormShow();
    Markieren(m, "ALBUMA.DBF");
    TPromptScript s;
    MergeBis(s, "ZIEL.DBF");
    s.Answer(TPromptKind::Message, mrOk, "ZIEL.FPT ist schon vorhanden, das Fotoalbum wird nicht angelegt!");
    m.BitBtnMergeClick();
    EXPECT_EQ(s.Pending(), 0u);
    EXPECT_EQ(s.Records().size(), 4u);
    EXPECT_FALSE(fs::exists(Datei("ZIEL.DBF")));
    EXPECT_EQ(lxtest::DateiInhalt(Datei("ZIEL.FPT")), "Fremde Notizen");
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string().rfind(".lumadex", 0), 0u) << e.path();
    OffenAuf("ALBUMB.DBF");
}

}  // namespace

namespace {

// A prompt script through which the user also acts while a question is on
// the screen.
class TSkriptMitHand : public TPromptScript {
public:
    std::function<void(const TPrompt&)> Waehrend;
    int Show(const TPrompt& prompt, QString* value) override
    {
        if (Waehrend)
            Waehrend(prompt);
        return TPromptScript::Show(prompt, value);
    }
};

// The CD-R wizard driven as a user drives it: with the mouse and the keys.
class CdrAssistentTest : public AlbumManagerBasis {
protected:
    // The wizard shown and active, on its first page, nothing ticked.
    void Zeigen(TCDRForm& cdr)
    {
        for (TCheckBox* c : {cdr.CheckBoxBenutzerMarkierteSaetze, cdr.CheckBoxCDRMarkierteSaetze,
                             cdr.CheckBoxInternetMarkierteSaetze, cdr.CheckBoxAlleSaetze,
                             cdr.CheckBoxNurMarkierteDatenbanken, cdr.CheckBoxMitLumadex, cdr.CheckBoxAutorun})
            c->SetChecked(false);
        cdr.Show();
        cdr.Handle()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(cdr.Handle()));
        ASSERT_EQ(cdr.Assistent1->Page(), 1);
    }
    // "Weiter" to the second page, the target folder typed into its edit.
    void ZielTippen(TCDRForm& cdr, const QString& ordner)
    {
        QTest::mouseClick(cdr.Assistent1->NextButton()->Handle(), Qt::LeftButton);
        ASSERT_EQ(cdr.Assistent1->Page(), 2);
        QWidget* edit = cdr.EditCDRDir->Handle();
        QTest::mouseClick(edit, Qt::LeftButton);
        ASSERT_TRUE(edit->hasFocus());
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, ordner);
        ASSERT_EQ(cdr.EditCDRDir->Text(), ordner);
    }
    // The user presses the mouse on the button and lets go: while a question
    // is on the screen when one came up before the press was done, else
    // right after it.
    static void Druecken(TSkriptMitHand& script, QWidget* knopf)
    {
        bool gedrueckt = true;
        script.Waehrend = [&](const TPrompt&) {
            if (gedrueckt) {
                gedrueckt = false;
                QTest::mouseRelease(knopf, Qt::LeftButton);
            }
        };
        QTest::mousePress(knopf, Qt::LeftButton);
        if (gedrueckt) {
            gedrueckt = false;
            QTest::mouseRelease(knopf, Qt::LeftButton);
        }
        script.Waehrend = nullptr;
    }
};

// The target folder typed on the second page does not exist; the user
// presses "Start" and answers the question to make it with yes: the copy
// starts at once (its first question comes), no second press of "Start".
TEST_F(CdrAssistentTest, AFolderMadeAtTheQuestionStartsTheCopyAtOnce)
{
    TCDRForm cdr(nullptr, Album(), Dienste(), fenster);
    Zeigen(cdr);
    const QString ziel = Win() + "neu\\cdr\\";
    ZielTippen(cdr, ziel);
    TSkriptMitHand script;
    script.Answer(TPromptKind::Dialog, mrYes, "Soll das Kopieren der ausgewählten Daten jetzt gestartet werden ?")
        .Answer(TPromptKind::Dialog, mrYes, "Verzeichnis \"" + ziel + "\" existiert nicht...  Erzeugen ?")
        .Answer(TPromptKind::Dialog, mrNo, "Vorher das gesamte CDR-Zielverzeichnis löschen ?")
        .Answer(TPromptKind::Dialog, mrOk, "es würde jetzt nur das Programm auf CDR kopiert !")
        .Answer(TPromptKind::Dialog, mrOk, "Um die Bilder-CDR zu erzeugen, brennen Sie bitte das Verzeichnis " + ziel)
        .Answer(TPromptKind::Dialog, mrYes, "Soll der CDR-Dialog jetzt geschlossen werden ?");
    Druecken(script, cdr.Assistent1->NextButton()->Handle());
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_EQ(cdr.ModalResult, mrOk);
    for (const char* ordner : {"neu/cdr/Programm", "neu/cdr/Data/Pics", "neu/cdr/Data/Database"})
        EXPECT_TRUE(fs::is_directory(Datei(ordner))) << ordner;
}


// The target folder typed does not exist and the user goes on elsewhere on
// the page: to another field, the folder is asked for at once (made after
// yes; after no the edit takes the focus back); to "Durchsuchen", the
// button asks and goes on to the folder chooser in the same press.
TEST_F(CdrAssistentTest, LeavingTheTargetFolderAsksForItWhereTheUserGoes)
{
    struct Fall {
        const char* Name;
        bool Durchsuchen;  // else the size field
        int Antwort;
    };
    for (const Fall& fall : {Fall{"Feld ja", false, mrYes}, Fall{"Feld nein", false, mrNo},
                             Fall{"Durchsuchen", true, mrYes}}) {
        SCOPED_TRACE(fall.Name);
        TCDRForm cdr(nullptr, Album(), Dienste(), fenster);
        Zeigen(cdr);
        const QString ziel = Win() + "woanders\\" + QString::fromLatin1(fall.Name).replace(' ', '_') + "\\";
        ZielTippen(cdr, ziel);
        TSkriptMitHand script;
        script.Answer(TPromptKind::Dialog, fall.Antwort, "Verzeichnis \"" + ziel + "\" existiert nicht...  Erzeugen ?");
        if (fall.Antwort == mrNo)
            script.Answer(TPromptKind::Message, mrOk, "Pfad ungültig!");
        if (fall.Durchsuchen)
            script.Modal([](TCustomForm& f) { f.ModalResult = mrCancel; });
        Druecken(script, fall.Durchsuchen ? cdr.SpeedButton16->Handle() : cdr.EditZielGroesse->Handle());
        EXPECT_EQ(script.Pending(), 0u);
        const std::string ordner = "woanders/" + QString::fromLatin1(fall.Name).replace(' ', '_').toStdString();
        EXPECT_EQ(fs::is_directory(Datei(ordner.c_str())), fall.Antwort == mrYes);
        if (!fall.Durchsuchen) {
            EXPECT_EQ(cdr.EditCDRDir->Handle()->hasFocus(), fall.Antwort == mrNo);
        }
        EXPECT_EQ(cdr.Assistent1->Page(), 2);
    }
}

}  // namespace

namespace {

using lxtest::VolltextSaetze;

// The CD-R wizard set to copy the marked albums alone: their entries, no
// program, no autostart.
void NurMarkierteAlbenWaehlen(TCDRForm& cdr)
{
    for (TCheckBox* c : {cdr.CheckBoxBenutzerMarkierteSaetze, cdr.CheckBoxCDRMarkierteSaetze,
                         cdr.CheckBoxInternetMarkierteSaetze, cdr.CheckBoxAlleSaetze, cdr.CheckBoxMitLumadex,
                         cdr.CheckBoxAutorun})
        c->SetChecked(false);
    cdr.CheckBoxNurMarkierteDatenbanken->SetChecked(true);
}

// The CD-R copy of an album FOTOS.DBF whose two entries name pictures in the
// folder "altordner", its full-text index made from them: the medium's copy
// of the album.

class CdrVolltextTest : public AlbumManagerBasis {
protected:
    void SetUp() override
    {
        AlbumManagerBasis::SetUp();
        fs::create_directories(Datei("altordner"));
        {
            TPromptScript script;
            Album().Erzeugen(Win(), "FOTOS.DBF");
        }
        const uint16_t vorher = dbe_WorkArea(nullptr);
        ASSERT_NE(dbe_Use(Datei("FOTOS.DBF").c_str(), "FUELLEN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        for (const char* name : {"Hafen", "Strand"}) {
            QImage bild(16, 12, QImage::Format_RGB32);
            bild.fill(Qt::blue);
            const QString datei = QString::fromStdString((Datei("altordner") / name).string()) + ".jpg";
            ASSERT_TRUE(bild.save(datei));
            ASSERT_EQ(dbe_AppendBlank(), 1);
            dbe_Replace("SHORTDESC", DBE_REPL_TEXT, name);
            dbe_Replace("PFAD", DBE_REPL_TEXT, LinuxToWin(datei)->toLatin1().constData());
        }
        ASSERT_EQ(dbe_Commit(), 1);
        dbe_Close();
        dbe_Select(vorher);
        TPromptScript script;
        script.AnswerValue("Fotos", "kurze Beschreibung");
        ASSERT_EQ(Album().Oeffnen(TAlbumDateien(Win(), "FOTOS.DBF")), 1);
        ASSERT_EQ(Album().ZweiteAnsichtOeffnen(), 1);
        Album().VolltextOeffnen();
        ASSERT_EQ(VolltextSaetze(Datei("FOTOS.IA"), "altordner"), (std::vector<int>{1, 2}));
    }
    // The CD-R copy of FOTOS.DBF alone into the folder "cdr", started as
    // the wizard's "Start" starts it; `mitte`: what the run tells between its
    // start and its end; `bereit`: the medium is offered for burning. The
    // messages shown are kept.
    void Kopieren(const std::function<void(TPromptScript&)>& mitte, bool bereit)
    {
        TBilderDBFManagerForm m(nullptr, Album(), Dienste(), fenster);
        m.FormShow();
        Markieren(m, "FOTOS.DBF");
        TCDRForm cdr(nullptr, Album(), Dienste(), fenster);
        NurMarkierteAlbenWaehlen(cdr);
        fs::create_directories(Datei("cdr"));
        cdr.EditCDRDir->SetText(Win() + "cdr\\");
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrYes, "Soll das Kopieren der ausgewählten Daten jetzt gestartet werden ?")
            .Answer(TPromptKind::Dialog, mrNo, "Vorher das gesamte CDR-Zielverzeichnis löschen ?");
        mitte(script);
        if (bereit)
            script.Answer(TPromptKind::Dialog, mrOk, "als Root (Wurzelverzeichnis) !");
        script.Answer(TPromptKind::Dialog, mrYes, "Soll der CDR-Dialog jetzt geschlossen werden ?");
        int nach = -1;
        EXPECT_TRUE(cdr.Assistent1CanPageChange(2, nach));
        EXPECT_EQ(script.Pending(), 0u);
        for (const TPromptRecord& r : script.Records())
            if (r.Kind == TPromptKind::Message)
                meldungen << r.Text;
    }
    QStringList meldungen;
    fs::path KopieIa() const { return dir.path() / "cdr" / "Data" / "Database" / "FOTOS" / "FOTOS.IA"; }
};

// Every entry stays on the medium: the copy's full-text index finds its
// entries by their paths on the medium, no longer by their old folder; the
// album's own index is as it was.
TEST_F(CdrVolltextTest, TheCopysFullTextIndexHoldsItsEntriesAsTheCopyHasThem)
{
    Kopieren(
        [](TPromptScript& s) {
            s.Answer(TPromptKind::Message, mrOk, "2 Schlüssel für Volltextsuche in FOTOS.IA eingeführt.");
        },
        true);
    EXPECT_EQ(lxtest::VolltextEintraege(KopieIa()), 2);
    EXPECT_EQ(VolltextSaetze(KopieIa(), "pics"), (std::vector<int>{1, 2}));
    EXPECT_EQ(VolltextSaetze(KopieIa(), "strand"), std::vector<int>{2});
    EXPECT_EQ(VolltextSaetze(KopieIa(), "altordner"), std::vector<int>{});
    EXPECT_EQ(VolltextSaetze(Datei("FOTOS.IA"), "altordner"), (std::vector<int>{1, 2}));
    EXPECT_TRUE(fenster.Aufrufe.contains("PackeKopierteDBF"));
    // The index the run made is listed with what it wrote, so a later run
    // that clears the tree takes it away.
    EXPECT_NE(lxtest::DateiInhalt(dir.path() / "cdr" / kCDRInhalt).find("FOTOS.IA"), std::string::npos);
}

// The copy's index cannot be made (a folder stands where its file goes): the
// run says which album on the medium is not ready and why, once, and does
// not offer the medium for burning.
TEST_F(CdrVolltextTest, ACopyWhoseIndexCannotBeMadeIsNamedAsNotReady)
{
    fs::create_directories(KopieIa());
    Kopieren(
        [](TPromptScript& s) {
            s.Answer(TPromptKind::Message, mrOk, "Das Fotoalbum FOTOS.DBF auf dem Datenträger ist nicht fertig");
        },
        false);
    ASSERT_EQ(meldungen.size(), 1);
    const QString text = meldungen.front();
    EXPECT_TRUE(text.startsWith("2 Bilder wurden nach ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Der Volltextindex " + Win() + "cdr\\Data\\Database\\FOTOS\\FOTOS.IA konnte nicht neu "
                              "aufgebaut werden"))
        << text.toStdString();
}

}  // namespace

namespace {

// The tree of an earlier run is deleted when the user says so: while its
// files go (3 000 of them here), the run's message stands in the wizard's
// place with how many of them are gone, the window's events go on, and Esc
// stops the deletion: the run ends then as after a failed deletion, with
// the wizard back.
TEST_F(CdrVolltextTest, AnEarlierTreeIsClearedWithItsProgressInTheWizardsPlaceAndEscStopsIt)
{
    Kopieren([](TPromptScript& s) { s.Answer(TPromptKind::Message, mrOk, "Schlüssel für Volltextsuche"); }, true);
    const fs::path liste = dir.path() / "cdr" / kCDRInhalt;
    constexpr int kAlte = 3000;
    for (const bool esc : {true, false}) {
        SCOPED_TRACE(esc ? "Esc" : "ohne Esc");
        {
            std::ofstream zusatz(liste, std::ios::app | std::ios::binary);
            fs::create_directories(dir.path() / "cdr" / "Data" / "Pics" / "ALT");
            for (int i = 0; i < kAlte; ++i) {
                const std::string name = "alt" + std::to_string(i) + ".jpg";
                lxtest::WriteFile(dir.path() / "cdr" / "Data" / "Pics" / "ALT" / name, "x");
                zusatz << "Data\\Pics\\ALT\\" << name << "\r\n";
            }
        }
        TBilderDBFManagerForm m(nullptr, Album(), Dienste(), fenster);
        m.FormShow();
        TCDRForm cdr(nullptr, Album(), Dienste(), fenster);
        NurMarkierteAlbenWaehlen(cdr);
        // Shown, so what changes in it is painted (an event of its own).
        cdr.Show();
        cdr.EditCDRDir->SetText(Win() + "cdr\\");
        // What the window showed while the files went, as it changed.
        QStringList stand;
        bool wizardZuSehen = false;
        TJedesEreignis blick([&] {
            const QString text = cdr.LabelStand->Caption();
            if (!text.contains("wird geleert") || (!stand.isEmpty() && stand.last() == text))
                return;
            stand << text;
            wizardZuSehen = wizardZuSehen || cdr.Assistent1->Visible() || !cdr.PanelMeldung->Visible();
            if (esc && stand.size() == 1)
                for (const QEvent::Type art : {QEvent::KeyPress, QEvent::KeyRelease})
                    QCoreApplication::postEvent(cdr.Handle(), new QKeyEvent(art, Qt::Key_Escape, Qt::NoModifier));
        });
        // (A timer's ticks are events that go through wherever the run lets
        // events through.)
        QTimer takt;
        takt.start(1);
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrYes, "Soll das Kopieren der ausgewählten Daten jetzt gestartet werden ?")
            .Answer(TPromptKind::Dialog, mrYes, "Vorher das gesamte CDR-Zielverzeichnis löschen ?");
        if (esc) {
            script.Answer(TPromptKind::Message, mrOk, "Konnte nicht alle Dateien im CDR-Zielverzeichnis löschen!");
        } else {
            script.Answer(TPromptKind::Message, mrOk, "Schlüssel für Volltextsuche")
                .Answer(TPromptKind::Dialog, mrOk, "als Root (Wurzelverzeichnis) !")
                .Answer(TPromptKind::Dialog, mrYes, "Soll der CDR-Dialog jetzt geschlossen werden ?");
        }
        int nach = -1;
        EXPECT_TRUE(cdr.Assistent1CanPageChange(2, nach));
        EXPECT_EQ(script.Pending(), 0u);
        EXPECT_TRUE(cdr.Assistent1->Visible());
        EXPECT_FALSE(cdr.PanelMeldung->Visible());
        ASSERT_FALSE(stand.isEmpty());
        // "... wird geleert: n von m Dateien": from none of them to all.
        static const QRegularExpression zahlen(QStringLiteral(": (\\d+) von (\\d+) Dateien$"));
        const auto n = [&](const QString& text, int teil) { return zahlen.match(text).captured(teil).toInt(); };
        EXPECT_EQ(n(stand.first(), 1), 0) << stand.first().toStdString();
        EXPECT_GT(n(stand.first(), 2), kAlte) << stand.first().toStdString();
        EXPECT_FALSE(wizardZuSehen) << "the wizard stood while the files went";
        const fs::path alt = dir.path() / "cdr" / "Data" / "Pics" / "ALT";
        const bool alleWeg = !fs::exists(alt / "alt0.jpg") && !fs::exists(alt / "alt2999.jpg");
        if (esc) {
            EXPECT_LT(n(stand.last(), 1), n(stand.last(), 2)) << stand.join(" | ").toStdString();
            EXPECT_FALSE(alleWeg);
        } else {
            ASSERT_GE(stand.size(), 2) << stand.join(" | ").toStdString();
            EXPECT_EQ(n(stand.last(), 1), n(stand.last(), 2)) << stand.last().toStdString();
            EXPECT_TRUE(alleWeg);
        }
    }
}

}  // namespace
