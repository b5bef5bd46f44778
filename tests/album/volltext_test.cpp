// The open album's full-text index beside other programs of the album: a
// rebuild keeps the file the others have open, and what they add during it
// lands under its record's number; a rebuild that never finishes leaves the
// old entries; an index behind its album is brought in step when the album
// is opened. The other program is this test program started again as a
// helper process (VolltextHelfer.DISABLED_Arbeiten) that works on the album
// as another copy of the program would; test and helper tell each other
// their steps through a pipe, one byte a step.
#include "offenes_album_fixture.h"

#include "album_ansicht_protokoll.h"
#include "album_halter.h"
#include "bridge_test.h"
#include "album/album_record.h"
#include "platform/dbf/dbe.h"
#include "platform/fts/fts.h"
#include "platform/ui/prompt_script.h"

#include <QTest>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kHelferAuftrag = "LXTEST_VOLLTEXT_HELFER";
// The helper reads the test's word on fd 3 and answers on fd 4.
constexpr int kHelferLiest = 3;
constexpr int kHelferSchreibt = 4;

// What the helper does (the first letter of its task).
enum class TRolle : char {
    // Builds the album's full-text index anew through a work area; once the
    // build holds 10 entries it says 'm' and waits to be killed.
    Aufbauen = 'a',
    // Another copy of the program beside the test's rebuild: opens the album
    // and its index ('r'); at 'a' it checks that it finds the old entries,
    // appends an entry "Sonnenaufgang am Meer" to the album ('s') and stores
    // its full-text entry, which waits for the rebuild ('w' at the first
    // word of its wait); then it reports what it found.
    Nebenan = 'n',
    // Starts a build of the index that it keeps uncommitted ('b') until the
    // test says 'q', then drops it.
    BauHalten = 'b',
    // Appends three entries to the album without their full-text entries
    // (the second deleted), as a copy whose entries were left for later.
    OhneVolltext = 'o',
};

// The helper's answers and report.
class THelferDraht {
public:
    void Sagen(char wort) const { (void)!::write(kHelferSchreibt, &wort, 1); }
    char Hoeren() const
    {
        char wort = 0;
        return ::read(kHelferLiest, &wort, 1) == 1 ? wort : '?';
    }
    // The report at the end: what went wrong, empty when all was right.
    void Berichten(const std::string& fehler) const
    {
        const std::string text = fehler.empty() ? std::string("ok") : fehler;
        (void)!::write(kHelferSchreibt, text.data(), text.size());
    }
};

// The album and its full-text index of the task "<letter>:<album path>".
struct TAuftrag {
    TRolle rolle;
    std::string dbf, ia;
};

std::string Ia(const std::string& dbf) { return dbf.substr(0, dbf.rfind('.')) + ".IA"; }

QString WinOrdner(const fs::path& ordner) { return *LinuxToWin(QString::fromStdString(ordner.string())) + "\\"; }

void Aufbauen(const TAuftrag& a, const THelferDraht& draht)
{
    ASSERT_EQ(InstallDatabaseBridge(), DBIERR_NONE);
    lxtest::TempDir ort;
    TDiensteProtokoll dienste(ort.path());
    TBereichTeile bilder(dienste, true);
    const fs::path dbf(a.dbf);
    bilder.bereich.DateienSetzen(
        TAlbumDateien(WinOrdner(dbf.parent_path()), QString::fromStdString(dbf.filename().string())));
    ASSERT_TRUE(bilder.bereich.Oeffnen(false));
    // The build lets events through after every entry. (The calls posted
    // end with `zeitgeber`.)
    QObject zeitgeber;
    std::function<void()> nachsehen = [&] {
        if (bilder.fts->NumRecs() < 10) {
            QTimer::singleShot(0, &zeitgeber, nachsehen);
            return;
        }
        draht.Sagen('m');
        draht.Hoeren();  // killed meanwhile
    };
    QTimer::singleShot(0, &zeitgeber, nachsehen);
    bilder.bereich.FtsAufbauen(QStringLiteral("Helfer, "));
    draht.Sagen('e');  // the build ended: the test did not kill it
}

void Nebenan(const TAuftrag& a, const THelferDraht& draht)
{
    std::string fehler;
    const auto pruefen = [&](bool ok, const std::string& was) {
        if (!ok && fehler.empty())
            fehler = was;
    };
    const auto treffer = [](int h, const char* wort) {
        std::vector<int> t;
        if (FtsSet(h, wort) > 0)
            for (int r = FtsNextRec(h); r > 0; r = FtsNextRec(h))
                t.push_back(r);
        return t;
    };
    bool gewartet = false;
    FtsSetWaiting({{}, {}, [] { return std::chrono::milliseconds(600000); },
                   [&](const std::string&, std::chrono::milliseconds, bool vorbei) {
                       if (!vorbei && !gewartet) {
                           gewartet = true;
                           draht.Sagen('w');
                       }
                       return true;
                   }});
    ASSERT_NE(dbe_Use(a.dbf.c_str(), "NEBENAN", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    const int h = FtsOpen(a.ia.c_str(), 20, 0);
    ASSERT_GT(h, 0);
    const int vorher = FtsNumRecs(h);
    draht.Sagen('r');
    ASSERT_EQ(draht.Hoeren(), 'a');

    // The rebuild runs: the old entries are found, none of the new ones.
    pruefen(FtsNumRecs(h) == vorher, "the count changed during the rebuild");
    pruefen(FtsSet(h, "alt") == vorher, "the old entries were not found during the rebuild");
    pruefen(FtsSet(h, "neu") == 0, "a new entry was found before the rebuild ended");
    // A picture comes in: its record first, then its entry.
    ASSERT_EQ(dbe_AppendBlank(), 1);
    ASSERT_EQ(dbe_Replace("SHORTDESC", DBE_REPL_TEXT, "Sonnenaufgang am Meer"), 1);
    ASSERT_EQ(dbe_Commit(), 1);
    const int satz = static_cast<int>(dbe_RecNo());
    std::vector<char> puffer(size_t(dbe_RecSize()) + 1, '\0');
    dbe_GetRecord(puffer.data());
    draht.Sagen('s');
    const int antwort = FtsPut(h, std::string_view(puffer.data(), puffer.size() - 1), satz);
    pruefen(gewartet, "the entry did not wait for the rebuild");
    pruefen(antwort == satz, "the entry was stored as " + std::to_string(antwort) + ", not " + std::to_string(satz));
    pruefen(FtsNumRecs(h) == satz, "the index does not end with the new entry");
    pruefen(FtsSet(h, "neu") == vorher, "the rebuilt entries are not found through the old handle");
    pruefen(treffer(h, "sonnenaufgang") == std::vector<int>{satz}, "the new entry is not found under its number");
    FtsClose(h);
    dbe_CloseAll();
    draht.Berichten(fehler);
}

void BauHalten(const TAuftrag& a, const THelferDraht& draht)
{
    const int b = FtsCreate(a.ia.c_str(), 20, 2, 1, 1);
    ASSERT_GT(b, 0);
    ASSERT_EQ(FtsAdd(b, "fremder Eintrag"), 1);
    draht.Sagen('b');
    draht.Hoeren();
    EXPECT_EQ(FtsDiscard(b), 0);
}

void OhneVolltext(const TAuftrag& a, const THelferDraht&)
{
    ASSERT_NE(dbe_Use(a.dbf.c_str(), "OHNE", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    for (const char* text : {"Nachzuegler eins", "Nachzuegler zwei", "Nachzuegler drei"}) {
        ASSERT_EQ(dbe_AppendBlank(), 1);
        ASSERT_EQ(dbe_Replace("SHORTDESC", DBE_REPL_TEXT, text), 1);
        if (std::string(text).find("zwei") != std::string::npos) {
            ASSERT_EQ(dbe_Delete(), 1);
        }
        ASSERT_EQ(dbe_Commit(), 1);
    }
    dbe_CloseAll();
}

// The helper's side; runs in the started process only.
TEST(VolltextHelfer, DISABLED_Arbeiten)
{
    const char* auftrag = std::getenv(kHelferAuftrag);
    if (!auftrag)
        GTEST_SKIP() << "only run as the helper of another test";
    TAuftrag a{static_cast<TRolle>(auftrag[0]), auftrag + 2, Ia(auftrag + 2)};
    const THelferDraht draht;
    switch (a.rolle) {
    case TRolle::Aufbauen:
        Aufbauen(a, draht);
        break;
    case TRolle::Nebenan:
        Nebenan(a, draht);
        break;
    case TRolle::BauHalten:
        BauHalten(a, draht);
        break;
    case TRolle::OhneVolltext:
        OhneVolltext(a, draht);
        break;
    }
}

// The test's side: starts the helper on the album (a Linux path).
class TVolltextHelfer {
public:
    TVolltextHelfer(TRolle rolle, const fs::path& dbf)
    {
        int zumHelfer[2], zumTest[2];
        if (::pipe2(zumHelfer, O_CLOEXEC) != 0 || ::pipe2(zumTest, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        std::vector<std::string> umgebung;
        for (char** e = environ; *e; ++e)
            umgebung.emplace_back(*e);
        umgebung.push_back(std::string(kHelferAuftrag) + "=" + static_cast<char>(rolle) + ":" + dbf.string());
        std::vector<char*> envp;
        for (std::string& e : umgebung)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string programm = "volltext-helfer", filter = "--gtest_filter=VolltextHelfer.DISABLED_Arbeiten",
                    auchAus = "--gtest_also_run_disabled_tests";
        char* argv[] = {programm.data(), filter.data(), auchAus.data(), nullptr};
        posix_spawn_file_actions_t aktionen;
        posix_spawn_file_actions_init(&aktionen);
        posix_spawn_file_actions_adddup2(&aktionen, zumHelfer[0], kHelferLiest);
        posix_spawn_file_actions_adddup2(&aktionen, zumTest[1], kHelferSchreibt);
        posix_spawn_file_actions_addopen(&aktionen, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&aktionen, "/");
        const int fehler = ::posix_spawn(&pid_, "/proc/self/exe", &aktionen, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&aktionen);
        ::close(zumHelfer[0]);
        ::close(zumTest[1]);
        schreiben_ = zumHelfer[1];
        lesen_ = zumTest[0];
        if (fehler != 0) {
            pid_ = -1;
            ADD_FAILURE() << "posix_spawn: " << fehler;
        }
    }
    ~TVolltextHelfer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Ende();
        }
        ::close(schreiben_);
        ::close(lesen_);
    }
    TVolltextHelfer(const TVolltextHelfer&) = delete;
    TVolltextHelfer& operator=(const TVolltextHelfer&) = delete;

    void Sagen(char wort) const { (void)!::write(schreiben_, &wort, 1); }
    // The helper's next word; '?' when it ended without one.
    char Hoeren() const
    {
        char wort = 0;
        return ::read(lesen_, &wort, 1) == 1 ? wort : '?';
    }
    // Everything it says until it ends.
    std::string Bericht() const
    {
        std::string text;
        char teil[256];
        for (ssize_t n; (n = ::read(lesen_, teil, sizeof teil)) > 0;)
            text.append(teil, size_t(n));
        return text;
    }
    void Toeten() const
    {
        if (pid_ > 0)
            ::kill(pid_, SIGKILL);
    }
    // The exit code; 100 + the signal for a helper that was ended by one.
    int Ende()
    {
        if (pid_ <= 0)
            return -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }

private:
    pid_t pid_ = -1;
    int schreiben_ = -1;
    int lesen_ = -1;
};

ino_t Inode(const fs::path& datei)
{
    struct stat info {};
    return ::stat(datei.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The description of record n: unique as a search word ("motiv07x").
std::string Motiv(int n, const char* stand)
{
    char text[32];
    std::snprintf(text, sizeof text, "Motiv%02dx %s", n, stand);
    return text;
}

class VolltextTest : public BridgeTestBase {
protected:
    void SetUp() override
    {
        BridgeTestBase::SetUp();
        werkstatt = std::make_unique<TAlbumWerkstatt>(dir.path(), ansicht);
    }
    void TearDown() override
    {
        werkstatt.reset();
        dbe_CloseAll();
        BridgeTestBase::TearDown();
    }

    TArbeitsbereich& Bilder() { return werkstatt->bilder.bereich; }
    TFts& Fts() { return *werkstatt->bilder.fts; }
    fs::path Datei(const char* name) const { return dir.path() / name; }

    // TEST.DBF with `anzahl` entries "MotivNNx alt", opened in the work
    // area with its full-text index built.
    void AlbumMitIndex(int anzahl)
    {
        TPromptScript still;
        Bilder().Erzeugen(Bilder().Dateien(), kAlbumFelder);
        Beschreiben(anzahl, "alt", true);
        ASSERT_TRUE(Bilder().Oeffnen(false));
        ASSERT_TRUE(Bilder().FtsOeffnen(QStringLiteral("Test, ")));
        ASSERT_EQ(Fts().NumRecs(), anzahl);
    }
    // Writes the descriptions "MotivNNx <stand>" of records 1..anzahl through
    // an engine area of its own (appending them when `neu`), past the
    // full-text index, as another program's change it has not indexed.
    void Beschreiben(int anzahl, const char* stand, bool neu = false)
    {
        const uint16_t vorher = dbe_WorkArea(nullptr);
        ASSERT_NE(dbe_Use(Datei("TEST.DBF").c_str(), "BESCHREIBEN", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
        for (int n = 1; n <= anzahl; ++n) {
            if (neu) {
                ASSERT_EQ(dbe_AppendBlank(), 1);
            } else {
                ASSERT_EQ(dbe_Go(uint32_t(n)), 1);
            }
            ASSERT_EQ(dbe_Replace("SHORTDESC", DBE_REPL_TEXT, Motiv(n, stand).c_str()), 1);
        }
        ASSERT_EQ(dbe_Commit(), 1);
        dbe_Close();
        dbe_Select(vorher);
    }
    std::vector<int> Treffer(const std::string& wort)
    {
        std::vector<int> t;
        if (Fts().SetQuery(QByteArray::fromStdString(wort)) > 0)
            for (int r = Fts().NextRec(); r > 0; r = Fts().NextRec())
                t.push_back(r);
        return t;
    }
    // Every record 1..anzahl is found by its description (and only it).
    void JederSatzGefunden(int anzahl, const char* stand)
    {
        for (int n = 1; n <= anzahl; ++n) {
            char wort[16];
            std::snprintf(wort, sizeof wort, "motiv%02dx", n);
            EXPECT_EQ(Treffer(wort), std::vector<int>{n}) << wort;
        }
        EXPECT_EQ(Fts().SetQuery(QByteArray(stand)), anzahl) << stand;
    }

    TAlbumAnsichtProtokoll ansicht;
    std::unique_ptr<TAlbumWerkstatt> werkstatt;
};

// The rebuild while another copy of the program adds a picture: the other
// copy's handle stays valid, it finds the old entries while the rebuild
// runs, its entry waits for the rebuild and lands under its record's number;
// afterwards every record is found by its text, and the file is the same.
TEST_F(VolltextTest, ARebuildBesideAnotherCopyThatAddsKeepsItsHandleAndItsNumbers)
{
    AlbumMitIndex(30);
    const ino_t inode = Inode(Datei("TEST.IA"));
    Beschreiben(30, "neu");
    TVolltextHelfer nebenan(TRolle::Nebenan, Datei("TEST.DBF"));
    ASSERT_EQ(nebenan.Hoeren(), 'r');

    std::string worte;
    QObject zeitgeber;  // the calls posted end with it
    const int vorDemBau = Fts().Handle();
    std::function<void()> mitten = [&] {
        if (Fts().Handle() == vorDemBau || Fts().NumRecs() < 10) {
            QTimer::singleShot(0, &zeitgeber, mitten);
            return;
        }
        nebenan.Sagen('a');
        worte += nebenan.Hoeren();
        worte += nebenan.Hoeren();
    };
    QTimer::singleShot(0, &zeitgeber, mitten);
    {
        TPromptScript still;
        Bilder().FtsAufbauen(QStringLiteral("Test, "));
    }
    if (worte.empty())
        nebenan.Sagen('a');  // (the rebuild let no events through)
    EXPECT_EQ(worte, "sw") << "s: the picture came in during the rebuild, w: its entry waited";
    EXPECT_EQ(nebenan.Bericht(), "ok");
    EXPECT_EQ(nebenan.Ende(), 0);

    EXPECT_EQ(Inode(Datei("TEST.IA")), inode) << "the full-text file was replaced";
    EXPECT_EQ(Fts().NumRecs(), 31);
    JederSatzGefunden(30, "neu");
    EXPECT_EQ(Treffer("sonnenaufgang"), std::vector<int>{31});
    EXPECT_EQ(Fts().SetQuery("alt"), 0);
}

// A rebuild killed halfway (its process, SIGKILL) leaves the old entries:
// this program's handle, open throughout, finds them, the next open leaves
// them (the counts agree), and the next rebuild goes in.
TEST_F(VolltextTest, ARebuildKilledHalfwayLeavesTheOldEntries)
{
    AlbumMitIndex(30);
    Beschreiben(30, "neu");
    {
        TVolltextHelfer aufbau(TRolle::Aufbauen, Datei("TEST.DBF"));
        ASSERT_EQ(aufbau.Hoeren(), 'm');
        aufbau.Toeten();
        EXPECT_EQ(aufbau.Ende(), 100 + SIGKILL);
    }
    EXPECT_EQ(Fts().NumRecs(), 30);
    JederSatzGefunden(30, "alt");
    EXPECT_EQ(Fts().SetQuery("neu"), 0);

    EXPECT_FALSE(Bilder().FtsOeffnen(QStringLiteral("Test, ")));
    JederSatzGefunden(30, "alt");
    Bilder().FtsAufbauen(QStringLiteral("Test, "));
    JederSatzGefunden(30, "neu");
    EXPECT_TRUE(werkstatt->dienste.Aufrufe.isEmpty()) << werkstatt->dienste.Aufrufe.join("\n").toStdString();
}

// An index behind its album (another copy appended entries without their
// full-text entries, one of them deleted) is brought in step when the album
// is opened: each record gets its entry under its number, the deleted one
// an entry that is not found. An index with more entries than the album has
// records is built anew.
TEST_F(VolltextTest, AnIndexBehindItsAlbumIsBroughtInStepAtOpen)
{
    AlbumMitIndex(5);
    Bilder().Tabelle()->Close();
    Fts().Close();
    {
        TVolltextHelfer ohne(TRolle::OhneVolltext, Datei("TEST.DBF"));
        EXPECT_EQ(ohne.Ende(), 0);
    }
    ASSERT_TRUE(Bilder().Oeffnen(false));
    {
        TPromptScript still;
        EXPECT_FALSE(Bilder().FtsOeffnen(QStringLiteral("Test, "))) << "caught up, not built anew";
    }
    EXPECT_EQ(Fts().NumRecs(), 8);
    JederSatzGefunden(5, "alt");
    EXPECT_EQ(Treffer("nachzuegler"), (std::vector<int>{6, 8}));
    EXPECT_EQ(Treffer("drei"), std::vector<int>{8});

    // Fewer records than entries: the album was made anew beside its old
    // index.
    Bilder().Tabelle()->Close();
    Fts().Close();
    for (const char* datei : {"TEST.DBF", "TEST.FPT", "TEST.CDX"})
        fs::remove(Datei(datei));
    {
        TPromptScript still;
        Bilder().Erzeugen(Bilder().Dateien(), kAlbumFelder);
    }
    Beschreiben(5, "frisch", true);
    ASSERT_TRUE(Bilder().Oeffnen(false));
    {
        TPromptScript still;
        EXPECT_TRUE(Bilder().FtsOeffnen(QStringLiteral("Test, ")));
    }
    EXPECT_EQ(Fts().NumRecs(), 5);
    JederSatzGefunden(5, "frisch");
    EXPECT_EQ(Fts().SetQuery("nachzuegler"), 0);
    EXPECT_TRUE(werkstatt->dienste.Aufrufe.isEmpty()) << werkstatt->dienste.Aufrufe.join("\n").toStdString();
}

// The entry of a record whose predecessors have none yet (the scan's next
// picture after entries left for later): those are brought in first, so
// each entry has its record's number.
TEST_F(VolltextTest, AnEntryBeyondTheIndexBringsTheEntriesBeforeItFirst)
{
    AlbumMitIndex(5);
    {
        TVolltextHelfer ohne(TRolle::OhneVolltext, Datei("TEST.DBF"));
        EXPECT_EQ(ohne.Ende(), 0);
    }
    const uint16_t vorher = dbe_WorkArea(nullptr);
    ASSERT_NE(dbe_Use(Datei("TEST.DBF").c_str(), "NEU", DBE_SHARED, DBE_TYPE_FOX), 0);
    ASSERT_EQ(dbe_AppendBlank(), 1);
    ASSERT_EQ(dbe_Replace("SHORTDESC", DBE_REPL_TEXT, "Leuchtturm"), 1);
    ASSERT_EQ(dbe_Commit(), 1);
    ASSERT_EQ(dbe_RecNo(), 9u);
    std::vector<char> puffer(size_t(dbe_RecSize()) + 1, '\0');
    dbe_GetRecord(puffer.data());
    dbe_Close();
    dbe_Select(vorher);

    EXPECT_EQ(Bilder().FtsSchreiben(QByteArray(puffer.data(), int(puffer.size()) - 1), 9), 9);
    EXPECT_EQ(Fts().NumRecs(), 9);
    EXPECT_EQ(Treffer("nachzuegler"), (std::vector<int>{6, 8}));
    EXPECT_EQ(Treffer("leuchtturm"), std::vector<int>{9});
    // Record 2 saved again: its entry is replaced, nothing added.
    Bilder().Dbe()->SetOrder(0);
    Bilder().Dbe()->Go(2);
    EXPECT_EQ(Bilder().FtsSchreiben(Bilder().FtsSatzBild()), 0);
    EXPECT_EQ(Fts().NumRecs(), 9);
    EXPECT_EQ(Treffer("motiv02x"), std::vector<int>{2});
}

// A rebuild that cannot be done says so with its reason and leaves the old
// entries, open: another copy holds the index for its own build past the
// wait (the wait's clock runs out at once), or Esc stops it.
TEST_F(VolltextTest, ARebuildThatCannotBeDoneSaysWhyAndLeavesTheOldEntries)
{
    AlbumMitIndex(30);
    Beschreiben(30, "neu");
    const auto versuchen = [&](const std::function<void()>& aufbauen) {
        try {
            aufbauen();
        } catch (const EVolltextAufbau& e) {
            return e.Message;
        }
        return QString();
    };
    const QString kopf = QStringLiteral("Der Volltextindex ") + Bilder().Dateien().Ia() +
                         QStringLiteral(" konnte nicht neu aufgebaut werden: ");
    {
        TVolltextHelfer bau(TRolle::BauHalten, Datei("TEST.DBF"));
        ASSERT_EQ(bau.Hoeren(), 'b');
        lxtest::TSchnelleWartezeit schnell;
        TPromptScript still;
        const QString meldung = versuchen([&] { werkstatt->album.VolltextNeuAufbauen(); });
        EXPECT_EQ(meldung, kopf + TFts::Grund(kFtsErrBusy));
        EXPECT_GT(schnell.Pausen(), 0);
        bau.Sagen('q');
        EXPECT_EQ(bau.Ende(), 0);
    }
    EXPECT_FALSE(werkstatt->umgebung.Aufrufe.contains("VolltextNeu"));
    EXPECT_EQ(Fts().NumRecs(), 30);
    JederSatzGefunden(30, "alt");

    QWidget fenster;
    QObject zeitgeber;  // the calls posted end with it
    const int vorDemBau = Fts().Handle();
    std::function<void()> esc = [&] {
        if (Fts().Handle() == vorDemBau || Fts().NumRecs() < 10) {
            QTimer::singleShot(0, &zeitgeber, esc);
            return;
        }
        QTest::keyClick(&fenster, Qt::Key_Escape);
    };
    QTimer::singleShot(0, &zeitgeber, esc);
    {
        TPromptScript still;
        EXPECT_EQ(versuchen([&] { Bilder().FtsAufbauen(QStringLiteral("Test, ")); }),
                  kopf + QStringLiteral("ESC gedrückt"));
    }
    EXPECT_EQ(Fts().NumRecs(), 30);
    JederSatzGefunden(30, "alt");

    // Nothing in the way: the rebuild goes in.
    werkstatt->album.VolltextNeuAufbauen();
    EXPECT_TRUE(werkstatt->umgebung.Aufrufe.contains("VolltextNeu"));
    JederSatzGefunden(30, "neu");
}

}  // namespace
