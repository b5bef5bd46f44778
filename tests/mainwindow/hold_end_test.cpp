// Every command that has an album to itself, met by another copy of the
// program that takes the album right after the command's work: when the
// command has given the album back and opens it again (or, where nothing is
// opened again, when it tells its end). The other copy is a process of its
// own (album_halter.h in the test support folder) that opens the album
// exclusively, started from the open album's table at the moment its open
// begins; or, for each command that opens the open album again, one that
// takes the album's index the moment this program has the album open again
// and keeps it while the window reads its views (the grid's rows). Each
// command ends with exactly one message: what it did, with the counts the
// files hold afterwards, and, when the album could not be opened or read
// again, why and what waits for the next open; no box of the engine asks to
// try again what was done, nor comes before that message.
#include "main_form_fixture.h"

#include "album_halter.h"
#include "volltext_pruefung_helfer.h"
#include "album/album_record.h"
#include "dialogs/album_manager.h"
#include "dialogs/bilder_loeschen.h"
#include "dialogs/cdr_form.h"
#include "platform/core/drive_map.h"
#include "platform/data/table.h"
#include "platform/ui/list_view.h"
#include "shared/nachrichten_dialog.h"
#include "shared/qk_ini.h"
#include "shared/short_name.h"
#include "storage/database_bridge.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using lxtest::TAlbumHalter;
using lxtest::THalteArt;

// One prompt as the user met it.
struct TGezeigt {
    TPromptKind Art;
    QString Text;
};

// Answers as the user of these commands does: yes to each question, no to
// clearing the CD-R folder and to opening a merged album, `datei` in a file
// dialog; keeps every prompt and notice. `Vorher` runs before a prompt is
// answered.
class TBenutzer : public TPromptService {
public:
    TBenutzer() : vorher_(SetPromptService(this)) {}
    ~TBenutzer() override { SetPromptService(vorher_); }
    int Show(const TPrompt& p, QString* value) override
    {
        if (Vorher)
            Vorher(p.Text);
        gezeigt.push_back({p.Kind, p.Text});
        if (p.Kind == TPromptKind::OpenFile && value) {
            *value = datei;
            return mrOk;
        }
        if (p.Kind != TPromptKind::Dialog)
            return mrOk;
        for (const char* nein : {"Vorher das gesamte CDR-Zielverzeichnis löschen", "Neues Fotoalbum jetzt öffnen"})
            if (p.Text.contains(QString::fromUtf8(nein)))
                return mrNo;
        return p.Buttons.Contains(mbYes) ? mrYes : mrOk;
    }
    TModalResult ShowModal(TCustomForm& f) override
    {
        if (auto* notiz = dynamic_cast<TMSGDLGForm*>(&f)) {
            if (Vorher)
                Vorher(notiz->Label1->Caption());
            gezeigt.push_back({TPromptKind::Modal, notiz->Label1->Caption()});
        } else if (Dialog) {
            Dialog(f);
        }
        return mrOk;
    }
    QString Alle(size_t ab = 0) const
    {
        QStringList texte;
        for (size_t i = ab; i < gezeigt.size(); ++i)
            texte << gezeigt[i].Text;
        return texte.join(" | ");
    }

    std::vector<TGezeigt> gezeigt;
    QString datei;
    std::function<void(const QString&)> Vorher;
    // Works a command's own dialog (any modal form but a notice).
    std::function<void(TCustomForm&)> Dialog;

private:
    TPromptService* vorher_;
};

class HaltEndeBasis;

struct THaltFall {
    const char* Name;
    // The album the other copy takes ("ALBUMB.DBF" is the open one).
    const char* Album;
    // Null: when the open album's table opens again after it was closed;
    // else when a prompt with this text comes.
    const char* Ausloeser;
    std::function<void(HaltEndeBasis&)> Befehl;
    // The parts of the one message, from the files as they are afterwards
    // and as the other copy took the album (HaltEndeBasis::index).
    std::function<QStringList(HaltEndeBasis&)> Meldung;
    // What the user meets before that message (the command's questions and
    // what its work tells on the way), and after it (questions that belong
    // after it), each by a part of its text.
    QStringList Vorher;
    QStringList Danach;
    // The open album could not be opened again.
    bool Geschlossen;
    // The command opens the open album again with its index made anew (its
    // table stays writable).
    bool Neuaufbau = true;
};

// A command and how the other copy meets it: it takes the album
// exclusively at the reopen, or (Index) its index after the reopen.
struct THaltParam {
    const THaltFall* Fall;
    bool Index;
};

void PrintTo(const THaltParam& p, std::ostream* os) { *os << p.Fall->Name << (p.Index ? " (Index)" : ""); }

// The window over the two albums and the manager, and what the rows of
// the command table use.
class HaltEndeBasis : public MainFormTest {
protected:
    // Runs the row's command as the program runs a command: a user action
    // of its own, whose waits its message tells as its own.
    void BefehlAusfuehren(const THaltFall& fall)
    {
        form->Dienste().Lauf().BefehlBeginnt();
        fall.Befehl(*this);
        form->Dienste().Lauf().BefehlEndet();
    }
    void SetUp() override
    {
        lxtest::WriteDriveTable({{"C", "/", "HD", "SYSTEM", "1A2B3C4D", 1ull << 34}});
        TDriveMap::Instance().Refresh();
        MainFormTest::SetUp();
        form->QKINI_Prog->INIWriteBool("Einstellungen Hauptprogramm", "ErstStart", false);
        form->ProgrammOptionen()->SetText("BackupDir", Win(dir.path() / "backup") + "\\");
        fs::create_directories(dir.path() / "prog");
        form->Dienste().Lauf().ProgrammPfadSetzen(Win(dir.path() / "prog") + "\\");
        ManagerAnlegen();
        // ALBUMA: two entries; ALBUMB, the open album: three, one of them
        // deleted (the pack removes it).
        Album("ALBUMA.DBF", "Urlaub", {{"a1.jpg"}, {"a2.jpg"}});
        Album("ALBUMB.DBF", "Familie", {{"b1.jpg"}, {"b2.jpg"}, {"b3.jpg", true}});
        TPromptScript still;
        ASSERT_EQ(form->Bilder2DBFOeffnen(), 1);
        form->OeffneBilderFTS();
        // The window as the user has it: shown, the album's grid in view.
        FensterZeigen();
        ASSERT_GT(form->FtsBilder->Handle(), 0);
        ASSERT_TRUE(fs::exists(dir.path() / "ALBUMB.IA"));
    }
    void TearDown() override
    {
        form->TableBilder->BeforeOpen = nullptr;
        form->TableBilder->AfterClose = nullptr;
        halter.reset();
        std::error_code fehler;
        fs::permissions(dir.path() / "ALBUMB.DBF", fs::perms::owner_write, fs::perm_options::add, fehler);
        MainFormTest::TearDown();
    }

    struct TBild {
        const char* Name;
        bool Geloescht = false;
    };
    // An album whose entries name pictures drawn in the folder "bilder",
    // opened (and so registered with its description).
    void Album(const QString& name, const QString& beschreibung, const std::vector<TBild>& bilder)
    {
        fs::create_directories(dir.path() / "bilder");
        std::vector<TTestEintrag> eintraege;
        for (const TBild& b : bilder) {
            QImage img(32, 24, QImage::Format_RGB32);
            img.fill(Qt::darkGreen);
            ASSERT_TRUE(img.save(QString::fromStdString((dir.path() / "bilder" / b.Name).string()), "JPG"));
            TTestEintrag e{std::string("Bild ") + b.Name};
            e.Pfad = Win(dir.path() / "bilder" / b.Name).toStdString();
            // Short names as the program writes them: the pack has none to
            // mend, and shows the grid only after its hold.
            e.KurzName = StringToCRC32(QString::fromStdString(e.Pfad)).toStdString();
            e.Geloescht = b.Geloescht;
            eintraege.push_back(e);
        }
        AlbumAnlegen(name, eintraege);
        form->BereichBilder().NameSetzen(name);
        TPromptScript script;
        script.AnswerValue(beschreibung, "kurze Beschreibung");
        ASSERT_EQ(form->BilderDBFOeffnen(), 1);
    }

public:
    using MainFormTest::dir;
    using MainFormTest::form;
    using MainFormTest::Run;
    using MainFormTest::Win;

    TAlbumManagerUmgebung& U() { return *dynamic_cast<TAlbumManagerUmgebung*>(form->AlbumManager()); }
    QString Dbf(const char* name) const { return Win(dir.path()) + "\\" + name; }
    // The manager over the window, its row of that album marked.
    std::unique_ptr<TBilderDBFManagerForm> Manager(std::initializer_list<int> markiert)
    {
        for (int zeile : markiert) {
            form->DbeBilderDatenbanken->SetOrder(0);
            form->DbeBilderDatenbanken->Go(uint32_t(zeile));
            form->TableBilderDatenbanken->Edit();
            form->TableBilderDatenbanken->FieldByName("MARKIERT")->SetAsBoolean(true);
            form->TableBilderDatenbanken->Post();
        }
        auto m = std::make_unique<TBilderDBFManagerForm>(nullptr, form->Album(), form->Dienste(), U());
        m->FormShow();
        return m;
    }
    // The records of an album table (deleted ones too, or not), read
    // through an engine area of its own.
    uint32_t Saetze(const fs::path& dbf, bool auchGeloeschte = true)
    {
        const uint16_t vorher = dbe_WorkArea(nullptr);
        if (dbe_Use(dbf.c_str(), "LESEN", DBE_SHARED, DBE_TYPE_FOX) == 0) {
            ADD_FAILURE() << dbf << ": " << dbe_LastError();
            return 0;
        }
        uint32_t n = 0;
        for (uint32_t r = 1; r <= dbe_RecCount(); ++r)
            if (dbe_Go(r) == 1 && (auchGeloeschte || !dbe_Deleted()))
                ++n;
        dbe_Close();
        dbe_Select(vorher);
        return n;
    }
    uint32_t Saetze(const char* name, bool auchGeloeschte = true) { return Saetze(dir.path() / name, auchGeloeschte); }
    // The pictures in the CD-R folder's picture tree.
    int KopierteBilder() const
    {
        int n = 0;
        const fs::path pics = dir.path() / "cdr" / "Data" / "Pics";
        if (fs::exists(pics))
            for (const auto& e : fs::recursive_directory_iterator(pics))
                n += e.is_regular_file() ? 1 : 0;
        return n;
    }
    // The other copy's busy message, as a reason (without "try again").
    QString Belegt(const char* name) const
    {
        return "Das Album " + Dbf(name) + " wird gerade von einem anderen Programm benutzt.";
    }
    // The engine's reason for the index the other copy keeps locked.
    static QString IndexBelegt(const char* name)
    {
        const QString tabelle = QString(name);
        return "Das Album " + tabelle + " wird gerade von einem anderen Programm benutzt: die Indexdatei " +
               QString(tabelle).replace(".DBF", ".CDX") + " blieb 30 Sekunden lang gesperrt.";
    }
    // What a command's message says after its own words of the album opened
    // again: it could not be opened, or (its index taken after the open) it
    // is open but its full-text index is not.
    QString WiederOeffnen(const char* name) const
    {
        if (!index)
            return " Das Fotoalbum " + Dbf(name) + " konnte danach nicht wieder geöffnet werden: " + Belegt(name);
        return " " + IndexBelegt(name) + " Sein Volltextindex konnte jetzt nicht geöffnet werden.";
    }

    std::unique_ptr<TAlbumHalter> halter;
    TBenutzer* benutzer = nullptr;
    uint32_t vorherB = 0;  // ALBUMB's entries (not deleted) before the command
    // The other copy takes the album's index after the reopen (else the
    // album at the reopen), and the blank entry it appends for that (the
    // entry stays).
    bool index = false;
    uint32_t fremd = 0;
};

class HaltEndeTest : public HaltEndeBasis, public ::testing::WithParamInterface<THaltParam> {};

const THaltFall kFaelle[] = {
    {"Packen", "ALBUMB.DBF", nullptr,
     [](HaltEndeBasis& t) { t.form->Handler("BilderDBFpacken1Click")(nullptr); },
     [](HaltEndeBasis& t) {
         const QString album = "Das Fotoalbum " + t.Dbf("ALBUMB.DBF") +
                               QString(" wurde gepackt (%1 Einträge)").arg(t.Saetze("ALBUMB.DBF") - t.fremd);
         if (!t.index)
             return QStringList{album + ", konnte danach aber nicht wieder geöffnet werden: ", t.Belegt("ALBUMB.DBF"),
                                " Der Volltextindex wird beim nächsten Öffnen des Fotoalbums neu aufgebaut."};
         // The grid, hidden during the pack, could not read its rows.
         return QStringList{album + " und wieder geöffnet. ", HaltEndeBasis::IndexBelegt("ALBUMB.DBF"),
                            " Sein Volltextindex konnte jetzt nicht aufgebaut werden, er wird beim nächsten Öffnen des "
                            "Fotoalbums neu aufgebaut.",
                            " Die Anzeige konnte danach nicht neu gelesen werden."};
     },
     {"Fotoalbum wirklich packen?"},
     {}, true},
    {"AlleEintraegeLoeschen", "ALBUMB.DBF", nullptr,
     [](HaltEndeBasis& t) { t.form->Handler("AlleBilderSaetzeLoeschen1Click")(nullptr); },
     [](HaltEndeBasis& t) {
         EXPECT_EQ(t.Saetze("ALBUMB.DBF"), t.fremd);
         const QString album = "Das Fotoalbum " + t.Dbf("ALBUMB.DBF") +
                               QString(" wurde geleert (%1 Einträge gelöscht)")
                                   .arg(t.vorherB - (t.Saetze("ALBUMB.DBF", false) - t.fremd));
         if (!t.index)
             return QStringList{album + ", konnte danach aber nicht wieder geöffnet werden: ", t.Belegt("ALBUMB.DBF"),
                                " Der Volltextindex wird beim nächsten Öffnen des Fotoalbums neu aufgebaut."};
         return QStringList{album + " und wieder geöffnet. ", HaltEndeBasis::IndexBelegt("ALBUMB.DBF"),
                            " Sein Volltextindex konnte jetzt nicht aufgebaut werden, er wird beim nächsten Öffnen des "
                            "Fotoalbums neu aufgebaut."};
     },
     {"Wollen Sie wirklich alle Einträge"},
     {}, true},
    {"ZusammenfuehrenInsOffeneAlbum", "ALBUMB.DBF", nullptr,
     [](HaltEndeBasis& t) {
         auto m = t.Manager({1});
         t.benutzer->datei = t.Dbf("ALBUMB.DBF");
         m->BitBtnMergeClick();
     },
     [](HaltEndeBasis& t) {
         const uint32_t neu = t.Saetze("ALBUMB.DBF") - 3 - t.fremd;
         EXPECT_EQ(neu, t.Saetze("ALBUMA.DBF"));
         return QStringList{QString("Es wurden %1 Einträge an %2 angehängt.").arg(neu).arg(t.Dbf("ALBUMB.DBF")),
                            t.WiederOeffnen("ALBUMB.DBF")};
     },
     {"fügt alle markierten Fotoalben an ein anderes", ""},
     {}, true},
    {"ZusammenfuehrenInEinNeuesAlbum", "ZIEL.DBF", "Neues Fotoalbum jetzt öffnen",
     [](HaltEndeBasis& t) {
         auto m = t.Manager({1});
         t.benutzer->datei = t.Dbf("ZIEL.DBF");
         m->BitBtnMergeClick();
     },
     [](HaltEndeBasis& t) {
         EXPECT_EQ(t.Saetze("ZIEL.DBF"), t.Saetze("ALBUMA.DBF"));
         return QStringList{QString("Es wurden %1 Einträge an %2 angehängt.").arg(t.Saetze("ZIEL.DBF")).arg(t.Dbf("ZIEL.DBF")),
                            " Neues Fotoalbum jetzt öffnen um es in den Fotoalben-Manager eintragen zu können?"};
     },
     {"fügt alle markierten Fotoalben an ein anderes", "", "ZIEL.DBF nicht gefunden, jetzt erstellen ?"},
     {}, false, false},
    {"Sichern", "ALBUMB.DBF", "Alle Dateien zu ",
     [](HaltEndeBasis& t) {
         auto m = t.Manager({2});
         m->BitBtnBackupClick();
     },
     [](HaltEndeBasis& t) {
         const fs::path archiv = t.dir.path() / "backup" / "BILDERBACKUP1.ZIP";
         const std::string liste = HaltEndeBasis::Run("unzip -l " + archiv.string());
         EXPECT_NE(liste.find("ALBUMB.DBF"), std::string::npos) << liste;
         return QStringList{"Alle Dateien zu " + HaltEndeBasis::Win(archiv) + " gepackt !"};
     },
     {"packt (zippt) alle markierten Fotoalben", "Zu packendes Fotoalbum ist geöffnet und wird jetzt geschlossen"},
     {}, true, false},
    {"LoeschenImManager", "ALBUMB.DBF", nullptr,
     [](HaltEndeBasis& t) {
         // The album's table is write-protected: its files stay, and the
         // album is opened again.
         fs::permissions(t.dir.path() / "ALBUMB.DBF", fs::perms::owner_write | fs::perms::group_write |
                                                          fs::perms::others_write,
                         fs::perm_options::remove);
         auto m = t.Manager({});
         m->ListView1->SetSelected(1);
         m->ListView1Click();
         m->AlbumLoeschen1Click();
     },
     [](HaltEndeBasis& t) {
         EXPECT_EQ(t.Saetze("ALBUMB.DBF"), 3u + t.fremd);
         QStringList teile{"Beim löschen von " + t.Dbf("ALBUMB.*") + " ist irgendwas schief gegangen!"};
         // Open again, it is told how.
         if (t.index)
             teile << " Das Fotoalbum " + t.Dbf("ALBUMB.DBF") +
                          " ist schreibgeschützt und wird im \"Nur lesen Modus\" geöffnet !";
         return teile << t.WiederOeffnen("ALBUMB.DBF");
     },
     {"(ALBUMB.DBF) auch löschen ?", "jetzt schließen und dann löschen?"},
     {}, true, false},
    {"CdrKopie", "ALBUMB.DBF", nullptr,
     [](HaltEndeBasis& t) {
         TCDRForm cdr(nullptr, t.form->Album(), t.form->Dienste(), t.U());
         cdr.FormShow();
         fs::create_directories(t.dir.path() / "cdr");
         cdr.EditCDRDir->SetText(HaltEndeBasis::Win(t.dir.path() / "cdr") + "\\");
         cdr.CheckBoxAlleSaetze->SetChecked(true);
         cdr.CheckBoxNurMarkierteDatenbanken->SetChecked(false);
         cdr.CheckBoxMitLumadex->SetChecked(false);
         int nach = -1;
         cdr.Assistent1CanPageChange(2, nach);
     },
     [](HaltEndeBasis& t) {
         const fs::path medium = t.dir.path() / "cdr" / "Data" / "Database";
         EXPECT_EQ(t.Saetze(medium / "ALBUMA" / "ALBUMA.DBF"), t.Saetze("ALBUMA.DBF", false));
         EXPECT_EQ(t.Saetze(medium / "ALBUMB" / "ALBUMB.DBF"), t.Saetze("ALBUMB.DBF", false) - t.fremd);
         return QStringList{QString("Die CD-R-Zusammenstellung in %1\\ ist vollständig, %2 Bilder wurden kopiert.")
                                .arg(HaltEndeBasis::Win(t.dir.path() / "cdr"))
                                .arg(t.KopierteBilder()),
                            t.WiederOeffnen("ALBUMB.DBF")};
     },
     {"Soll das Kopieren der ausgewählten Daten jetzt gestartet werden ?", "Vorher das gesamte CDR-Zielverzeichnis löschen ?", "2 Schlüssel für Volltextsuche in ALBUMA.IA eingeführt.", "2 Schlüssel für Volltextsuche in ALBUMB.IA eingeführt."},
     {"als Root (Wurzelverzeichnis) !", "Soll der CDR-Dialog jetzt geschlossen werden ?"}, true},
};


TEST_P(HaltEndeTest, OneMessageSaysWhatTheCommandDidAndWhyTheAlbumIsNotOpen)
{
    const THaltFall& fall = *GetParam().Fall;
    index = GetParam().Index;
    vorherB = Saetze("ALBUMB.DBF", false);
    lxtest::TSchnelleWartezeit schnell;
    TBenutzer benutzer;
    this->benutzer = &benutzer;
    size_t ab = 0;  // the first prompt after the other copy took the album
    const auto nehmen = [&] {
        if (halter)
            return;
        // Its index: the other copy appends an entry and keeps the lock,
        // after this program gave back the index locks it keeps between
        // calls (the other copy waits for them in real time); then it is
        // stopped in the middle of that change, as a debugger stops it.
        if (index)
            dbf::ReleaseHeldIndexLocks();
        halter = std::make_unique<TAlbumHalter>(File(fall.Album), index ? THalteArt::Indexsperre : THalteArt::Exklusiv);
        fremd = index ? 1 : 0;
        ab = benutzer.gezeigt.size();
        EXPECT_TRUE(halter->Haelt());
        if (index) {
            EXPECT_TRUE(halter->Anhalten());
        }
    };
    bool geschlossen = false;
    if (!fall.Ausloeser) {
        // The other copy takes the album when this program opens its table
        // again for the open album after the command closed it; its index
        // once that table is open.
        form->TableBilder->AfterClose = [&](TDataSet*) { geschlossen = true; };
        auto& wann = index ? form->TableBilder->AfterOpen : form->TableBilder->BeforeOpen;
        wann = [&](TDataSet* ds) {
            if (geschlossen && !static_cast<TTable*>(ds)->Exclusive())
                nehmen();
        };
    } else {
        ASSERT_FALSE(index);
        benutzer.Vorher = [&](const QString& text) {
            if (text.contains(QString::fromUtf8(fall.Ausloeser)))
                nehmen();
        };
    }
    BefehlAusfuehren(fall);
    form->TableBilder->BeforeOpen = nullptr;
    form->TableBilder->AfterOpen = nullptr;
    form->TableBilder->AfterClose = nullptr;
    benutzer.Vorher = nullptr;
    ASSERT_TRUE(halter) << "the command did not open the album again: " << benutzer.Alle().toStdString();
    EXPECT_EQ(halter->Loslassen(), 0);

    // No box asks to try again what was done.
    EXPECT_FALSE(benutzer.Alle().contains("nichts geändert")) << benutzer.Alle().toStdString();
    // What the user met: the command's own prompts, the one message (the
    // first prompt after the other copy took the album), the questions that
    // belong after it; nothing else.
    const std::vector<TGezeigt>& gezeigt = benutzer.gezeigt;
    ASSERT_EQ(gezeigt.size(), size_t(fall.Vorher.size() + 1 + fall.Danach.size())) << benutzer.Alle().toStdString();
    EXPECT_EQ(ab, size_t(fall.Vorher.size())) << benutzer.Alle(ab).toStdString();
    for (int i = 0; i < fall.Vorher.size(); ++i)
        EXPECT_TRUE(gezeigt[size_t(i)].Text.contains(fall.Vorher[i])) << gezeigt[size_t(i)].Text.toStdString();
    for (int i = 0; i < fall.Danach.size(); ++i) {
        const QString& text = gezeigt[size_t(fall.Vorher.size() + 1 + i)].Text;
        EXPECT_TRUE(text.contains(fall.Danach[i])) << text.toStdString();
    }
    const TGezeigt& schluss = gezeigt[size_t(fall.Vorher.size())];
    EXPECT_TRUE(schluss.Art == TPromptKind::Message || schluss.Art == TPromptKind::Dialog) << schluss.Text.toStdString();
    const QString meldung = schluss.Text;
    // It says exactly what the row's parts say.
    EXPECT_EQ(meldung.toStdString(), fall.Meldung(*this).join("").toStdString());
    // Taken only after the open, the index leaves the album open.
    EXPECT_EQ(form->TableBilder->Active(), index || !fall.Geschlossen);
}

// Each command as the other copy takes the album at the reopen; each that
// opens the open album again (no row trigger of its own) also as the other
// copy takes its index after the reopen.
std::vector<THaltParam> Arten()
{
    std::vector<THaltParam> arten;
    for (const THaltFall& fall : kFaelle) {
        arten.push_back({&fall, false});
        if (!fall.Ausloeser)
            arten.push_back({&fall, true});
    }
    return arten;
}

INSTANTIATE_TEST_SUITE_P(AndereKopie, HaltEndeTest, ::testing::ValuesIn(Arten()), [](const auto& info) {
    return std::string(info.param.Fall->Name) + (info.param.Index ? "_Index" : "");
});

// Each command that holds an album alone, while the check of the open
// album's full-text file runs (a stand-in for the check program that says
// it began and then reads on and on): a command on the open album ends
// that check before it closes the album, and the status line says what it
// waits for meanwhile; a command on another album leaves the check alone.
// With Esc pressed during that wait the command does nothing, says so, and
// the check goes on.
class PruefungVorDemHaltenTest : public HaltEndeBasis {
protected:
    // The process of the stand-in, started for the open album's full-text
    // file; 0 when it did not start.
    pid_t PruefungStarten()
    {
        // (The check the album's open began has ended: the stand-in is the
        // check that runs.)
        form->Album().Volltextpruefung().Abwarten();
        const fs::path pidDatei = dir.path() / "pruefung.pid";
        pruefProgramm_.emplace(lxtest::PruefSkript(dir.path(), "langsam",
                                                   lxtest::Handschlag() + "echo $$ > '" + pidDatei.string() +
                                                       ".neu'\nmv '" + pidDatei.string() + ".neu' '" +
                                                       pidDatei.string() + "'\nexec sleep 600\n")
                                   .string(),
                               nullptr);
        form->Album().Volltextpruefung().Starten(*form->FtsBilder, form->BereichBilder().Dateien().Ia(),
                                                 FtsFileStamp{});
        // Waits until the stand-in runs (it names itself in that file); a
        // check that never starts fails here, not by a hang.
        const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!fs::exists(pidDatei) && std::chrono::steady_clock::now() < bis)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return fs::exists(pidDatei) ? pid_t(std::stoi(lxtest::ReadFile(pidDatei))) : 0;
    }
    static bool Lebt(pid_t pid) { return ::kill(pid, 0) == 0; }

    std::optional<lxtest::TPruefEinstellungen> pruefProgramm_;
};

struct TPruefungParam {
    const THaltFall* Fall;
    bool Esc;
};

void PrintTo(const TPruefungParam& p, std::ostream* os) { *os << p.Fall->Name << (p.Esc ? " (Esc)" : ""); }

class PruefungVorDemHalten : public PruefungVorDemHaltenTest,
                             public ::testing::WithParamInterface<TPruefungParam> {};

TEST_P(PruefungVorDemHalten, TheCommandEndsTheChecksOfItsAlbumFirstAndEscLeavesEverythingAsItWas)
{
    const THaltFall& fall = *GetParam().Fall;
    const bool esc = GetParam().Esc;
    const bool offenesAlbum = std::string(fall.Album) == "ALBUMB.DBF";
    vorherB = Saetze("ALBUMB.DBF", false);
    TBenutzer benutzer;
    this->benutzer = &benutzer;
    const pid_t pruefung = PruefungStarten();
    ASSERT_GT(pruefung, 0);
    ASSERT_TRUE(Lebt(pruefung));
    // What the status line is told while the command waits; Esc is pressed
    // at the first notice.
    QStringList hinweise;
    SetAlbumWaitNotice([&](const QString& text) {
        if (text.isEmpty())
            return;
        hinweise << text;
        if (esc && hinweise.size() == 1) {
            QCoreApplication::postEvent(form->Handle(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QCoreApplication::postEvent(form->Handle(),
                                        new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
        }
    });
    // Whether the check still ran when the command closed the open album.
    std::optional<bool> lebteBeimSchliessen;
    form->TableBilder->AfterClose = [&](TDataSet*) {
        if (!lebteBeimSchliessen)
            lebteBeimSchliessen = Lebt(pruefung);
    };
    BefehlAusfuehren(fall);
    form->TableBilder->AfterClose = nullptr;
    SetAlbumWaitNotice(nullptr);
    const QString alle = benutzer.Alle();

    if (!offenesAlbum) {
        // Another album: no wait, and the check runs on.
        EXPECT_TRUE(hinweise.isEmpty()) << hinweise.join(" | ").toStdString();
        EXPECT_TRUE(Lebt(pruefung));
        EXPECT_FALSE(alle.contains("ESC")) << alle.toStdString();
        return;
    }
    ASSERT_FALSE(hinweise.isEmpty()) << "the command did not wait for the check: " << alle.toStdString();
    EXPECT_EQ(hinweise.first(), "Warte auf die Prüfung der Volltextdatenbank des Albums ALBUMB.DBF (Esc bricht ab) ...");
    if (esc) {
        // Nothing was closed, changed or copied; the check goes on; the
        // command says why it did nothing.
        EXPECT_TRUE(Lebt(pruefung));
        EXPECT_FALSE(lebteBeimSchliessen.has_value()) << "the open album was closed";
        EXPECT_TRUE(form->TableBilder->Active());
        EXPECT_EQ(Saetze("ALBUMB.DBF"), 3u);
        EXPECT_EQ(Saetze("ALBUMB.DBF", false), vorherB);
        EXPECT_FALSE(fs::exists(dir.path() / "backup" / "BILDERBACKUP1.ZIP"));
        EXPECT_FALSE(fs::exists(dir.path() / "cdr" / "Data" / "Database" / "ALBUMB"));
        EXPECT_TRUE(alle.contains("Das Warten auf die Prüfung der Volltextdatenbank " + Win(dir.path()) +
                                  "\\ALBUMB.IA wurde mit ESC abgebrochen."))
            << alle.toStdString();
        return;
    }
    // The check had ended when the album was closed for the command, which
    // then did its work without a fault.
    EXPECT_FALSE(Lebt(pruefung));
    ASSERT_TRUE(lebteBeimSchliessen.has_value()) << alle.toStdString();
    EXPECT_FALSE(*lebteBeimSchliessen);
    for (const char* fehler : {"Fehler", "ESC", "nicht wieder geöffnet"})
        EXPECT_FALSE(alle.contains(QString::fromUtf8(fehler))) << alle.toStdString();
    for (const QString& vorher : fall.Vorher)
        EXPECT_TRUE(alle.contains(vorher)) << vorher.toStdString() << " in " << alle.toStdString();
}

std::vector<TPruefungParam> PruefungsFaelle()
{
    std::vector<TPruefungParam> faelle;
    for (const THaltFall& fall : kFaelle)
        for (const bool esc : {false, true})
            faelle.push_back({&fall, esc});
    return faelle;
}

INSTANTIATE_TEST_SUITE_P(LaufendePruefung, PruefungVorDemHalten, ::testing::ValuesIn(PruefungsFaelle()),
                         [](const auto& info) {
                             return std::string(info.param.Fall->Name) + (info.param.Esc ? "_Esc" : "");
                         });

// Commands that open the open album again without another copy in the way,
// beside those above: the delete dialog over every shown entry, and the
// album opened again over itself.
const THaltFall kWiederOeffnen[] = {
    {"LoeschDialogAlle", "ALBUMB.DBF", nullptr,
     [](HaltEndeBasis& t) {
         t.benutzer->Dialog = [](TCustomForm& f) {
             auto* d = dynamic_cast<TBilderLoeschenForm*>(&f);
             ASSERT_NE(d, nullptr) << f.Name.toStdString();
             d->RadioButtonAlleSaetzeLoeschen->SetChecked(true);
             d->CheckBoxBilderMitloeschen->SetChecked(false);
             d->CheckBoxJedesBildVorLoeschenAnzeigen->SetChecked(false);
             d->BitBtnDeleteClick(nullptr);
         };
         t.form->BilderLoeschenClick(nullptr);
     },
     nullptr, {}, {}, false},
    // Without its second view: the index is made anew only where this
    // program has the album alone.
    {"Oeffnen", "ALBUMB.DBF", nullptr,
     [](HaltEndeBasis& t) {
         t.form->Album().NebenAnsichtenSchliessen();
         EXPECT_EQ(t.form->BilderDBFOeffnen(), 1);
     },
     nullptr, {}, {}, false},
};

// The same commands over an album whose index another program laid out
// (the album's tags in reverse order), the grid showing the entries by their
// description while the saved order is another tag. At the open after the
// command the index is gone and made anew in the album's own layout, where
// the description's tag has another number: the grid shows the entries by
// their description all the same.
class SortierungBleibtTest : public HaltEndeTest {};

TEST_P(SortierungBleibtTest, TheShownOrderStaysByItsTagsNameWhenTheIndexIsMadeAnew)
{
    const THaltFall& fall = *GetParam().Fall;
    TBenutzer benutzer;
    this->benutzer = &benutzer;
    TDbe* const dbe = form->DbeBilder;
    {
        const std::vector<TAlbumTag> andere(kAlbumTags.rbegin(), kAlbumTags.rend());
        form->Album().AllesSchliessen();
        ASSERT_TRUE(form->BereichBilder().IndexNeuAufbauen(andere));
        ASSERT_EQ(form->BilderDBFOeffnen(), 1);
        ASSERT_EQ(form->Bilder2DBFOeffnen(), 1);
        form->OeffneBilderFTS();
    }
    const int vorher = dbe->TagArea("SHORTDESC");
    ASSERT_EQ(vorher, kAlbumTagAnzahl - 5);
    form->BilderIndexWechsel("SHORTNAME");
    form->DBGridBilderTitleButtonClick(nullptr, "SHORTDESC");
    ASSERT_EQ(dbe->TagName(dbe->IndexOrd()), "SHORTDESC");
    ASSERT_NE(form->BereichBilder().Sortierung(), dbe->IndexOrd());
    benutzer.gezeigt.clear();

    bool geschlossen = false;
    bool neu = false;
    form->TableBilder->AfterClose = [&](TDataSet*) { geschlossen = true; };
    form->TableBilder->BeforeOpen = [&](TDataSet* ds) {
        if (geschlossen && !neu && !static_cast<TTable*>(ds)->Exclusive()) {
            neu = true;
            fs::remove(dir.path() / "ALBUMB.CDX");
        }
    };
    BefehlAusfuehren(fall);
    form->TableBilder->BeforeOpen = nullptr;
    form->TableBilder->AfterClose = nullptr;
    benutzer.Dialog = nullptr;

    ASSERT_TRUE(neu) << "the command did not open the album again: " << benutzer.Alle().toStdString();
    ASSERT_TRUE(form->TableBilder->Active()) << benutzer.Alle().toStdString();
    EXPECT_EQ(dbe->TagArea("SHORTDESC"), 6) << benutzer.Alle().toStdString();
    EXPECT_EQ(dbe->TagName(dbe->IndexOrd()), "SHORTDESC") << benutzer.Alle().toStdString();
    EXPECT_EQ(form->StatusBarBilder1->Panels()->Items(3)->Text(), "Sortierung=SHORTDESC");
}

std::vector<THaltParam> NeuOeffnende()
{
    std::vector<THaltParam> faelle;
    for (const THaltFall& fall : kFaelle)
        if (fall.Neuaufbau)
            faelle.push_back({&fall, false});
    for (const THaltFall& fall : kWiederOeffnen)
        faelle.push_back({&fall, false});
    return faelle;
}

INSTANTIATE_TEST_SUITE_P(IndexNeu, SortierungBleibtTest, ::testing::ValuesIn(NeuOeffnende()),
                         [](const auto& info) { return std::string(info.param.Fall->Name); });

}  // namespace
