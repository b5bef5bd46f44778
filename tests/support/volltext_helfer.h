#pragma once
// Another copy of the program at work on an album's full-text index: the
// test program itself, started again as a process of its own that runs only
// the test VolltextHelfer.DISABLED_Arbeiten (disabled, so a normal run skips
// it). A test program that uses it defines that test with
// LXTEST_VOLLTEXT_HELFER_TEST. Test and helper tell each other their steps
// through a pipe, one byte a step.

#include "album_ansicht_protokoll.h"
#include "album_halter.h"
#include "offenes_album_fixture.h"
#include "volltext_pruefung_helfer.h"

#include "platform/dbf/dbe.h"
#include "platform/fts/fts.h"
#include "storage/database_bridge.h"
#include "test_environment.h"

#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace lxtest::volltext {

namespace fs = std::filesystem;

inline constexpr const char* kHelferAuftrag = "LXTEST_VOLLTEXT_HELFER";
// The helper reads the test's word on fd 3 and answers on fd 4.
inline constexpr int kHelferLiest = 3;
inline constexpr int kHelferSchreibt = 4;

// What the helper does (the first letter of its task).
enum class TRolle : char {
    // Builds the album's full-text index anew through a work area; once the
    // build holds 10 entries it says 'm' and waits to be killed, or to be
    // told to go on: then it ends the build and says 'e'.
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
    // Another copy of the program that saves an entry while the test holds
    // the index for a build: opens the album and its index through a work
    // area, gives record 5 the description kBearbeitet and stores its
    // full-text entry, whose wait runs out at once; says 'b' when the entry
    // was left for later (busy), 'x' when not, then ends.
    Bearbeiten = 'e',
    // Opens the album's full-text index and keeps it open ('h') until the
    // test says 'q'.
    Offen = 'h',
    // Opens the album's full-text index and adds an entry "Nachtrag" to it
    // ('w', or 'x' when that failed), then keeps it open until the test
    // says 'q': a copy that wrote the index.
    Geschrieben = 'w',
    // A run of the program on the album TEST.DBF, with the album's folder as
    // its program folder (its ini file kept there between runs): opens the
    // album and its full-text index as the program does, waits for a check
    // of the index, closes all; says how many checks it ran ('0' + n).
    Programmlauf = 'p',
    // Another copy of the program writing a batch by the full-text rule:
    // marks record 2 as its own and gives it the description kImStapel
    // (taking it back first when it was deleted) ('g'); at 'p' puts the
    // record's entry and drops its mark ('d'); at 'q' ends.
    Stapel = 's',
};

// The description Bearbeiten gives record 5.
inline constexpr const char* kBearbeitet = "Motiv05x bearbeitet";
// The description Stapel gives record 2.
inline constexpr const char* kImStapel = "Sonne und Quarzsand";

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

inline std::string Ia(const std::string& dbf) { return dbf.substr(0, dbf.rfind('.')) + ".IA"; }

inline QString WinOrdner(const fs::path& ordner) { return *LinuxToWin(QString::fromStdString(ordner.string())) + "\\"; }

inline void Aufbauen(const TAuftrag& a, const THelferDraht& draht)
{
    ASSERT_EQ(InstallDatabaseBridge(), DBIERR_NONE);
    TempDir ort;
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

inline void Nebenan(const TAuftrag& a, const THelferDraht& draht)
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

inline void BauHalten(const TAuftrag& a, const THelferDraht& draht)
{
    const int b = FtsCreate(a.ia.c_str(), 20, 2, 1, 1);
    ASSERT_GT(b, 0);
    ASSERT_EQ(FtsAdd(b, "fremder Eintrag"), 1);
    draht.Sagen('b');
    draht.Hoeren();
    EXPECT_EQ(FtsDiscard(b), 0);
}

inline void OhneVolltext(const TAuftrag& a, const THelferDraht&)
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

inline void Bearbeiten(const TAuftrag& a, const THelferDraht& draht)
{
    ASSERT_EQ(InstallDatabaseBridge(), DBIERR_NONE);
    TempDir ort;
    TDiensteProtokoll dienste(ort.path());
    TBereichTeile bilder(dienste, true);
    const fs::path dbf(a.dbf);
    bilder.bereich.DateienSetzen(
        TAlbumDateien(WinOrdner(dbf.parent_path()), QString::fromStdString(dbf.filename().string())));
    ASSERT_TRUE(bilder.bereich.Oeffnen(false));
    bilder.bereich.FtsOeffnen(QStringLiteral("Helfer, "));
    ASSERT_GT(bilder.fts->Handle(), 0);
    const uint16_t vorher = dbe_Select(uint16_t(bilder.tabelle.Handle()));
    ASSERT_EQ(dbe_Go(5), 1);
    ASSERT_EQ(dbe_Replace("SHORTDESC", DBE_REPL_TEXT, kBearbeitet), 1);
    ASSERT_EQ(dbe_Commit(), 1);
    dbe_Select(vorher);
    bilder.dbe->Go(5);
    const TSchnelleWartezeit schnell;
    const int antwort = bilder.bereich.FtsSchreiben(bilder.bereich.FtsSatzBild());
    draht.Sagen(antwort == kFtsErrBusy ? 'b' : 'x');
}

inline void Offen(const TAuftrag& a, const THelferDraht& draht)
{
    const int h = FtsOpen(a.ia.c_str(), 20, 0);
    draht.Sagen(h > 0 ? 'h' : 'x');
    draht.Hoeren();
    FtsClose(h);
}

inline void Geschrieben(const TAuftrag& a, const THelferDraht& draht)
{
    const int h = FtsOpen(a.ia.c_str(), 20, 0);
    draht.Sagen(h > 0 && FtsAdd(h, "Nachtrag") > 0 ? 'w' : 'x');
    draht.Hoeren();
    FtsClose(h);
}

inline void Programmlauf(const TAuftrag& a, const THelferDraht& draht)
{
    ASSERT_EQ(InstallDatabaseBridge(), DBIERR_NONE);
    std::atomic<int> pruefungen = 0;
    const TPruefEinstellungen zaehlen({}, [&](long long) {
        ++pruefungen;
        return std::chrono::milliseconds(600000);
    });
    TAlbumAnsichtProtokoll ansicht;
    TAlbumWerkstatt werkstatt(fs::path(a.dbf).parent_path(), ansicht);
    ASSERT_TRUE(werkstatt.bilder.bereich.Oeffnen(false));
    werkstatt.album.VolltextOeffnen();
    werkstatt.album.Volltextpruefung().Abwarten();
    werkstatt.album.AllesSchliessen();
    draht.Sagen(char('0' + pruefungen));
}

inline void Stapel(const TAuftrag& a, const THelferDraht& draht)
{
    FtsPendingMarks gemacht;
    ASSERT_EQ(FtsMarkPending(a.ia.c_str(), std::vector<int>{2}, true, &gemacht), 0);
    ASSERT_NE(dbe_Use(a.dbf.c_str(), "STAPEL", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    ASSERT_EQ(dbe_Go(2), 1);
    if (dbe_Deleted()) {
        ASSERT_EQ(dbe_Recall(), 1) << dbe_LastError();
    }
    ASSERT_EQ(dbe_Replace("SHORTDESC", DBE_REPL_TEXT, kImStapel), 1) << dbe_LastError();
    ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
    draht.Sagen('g');
    if (draht.Hoeren() == 'p') {
        std::vector<char> puffer(size_t(dbe_RecSize()) + 1, '\0');
        dbe_GetRecord(puffer.data());
        const int h = FtsOpen(a.ia.c_str(), 20, 0);
        ASSERT_GT(h, 0);
        ASSERT_EQ(FtsPut(h, std::string_view(puffer.data(), puffer.size() - 1), 2), 2);
        ASSERT_EQ(FtsClose(h), 0);
        ASSERT_EQ(FtsDropPending(a.ia.c_str(), gemacht), 0);
        draht.Sagen('d');
        draht.Hoeren();
    }
    dbe_CloseAll();
}

// The helper's side; runs in the started process only.
inline void HelferArbeiten()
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
    case TRolle::Bearbeiten:
        Bearbeiten(a, draht);
        break;
    case TRolle::Offen:
        Offen(a, draht);
        break;
    case TRolle::Geschrieben:
        Geschrieben(a, draht);
        break;
    case TRolle::Programmlauf:
        Programmlauf(a, draht);
        break;
    case TRolle::Stapel:
        Stapel(a, draht);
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

}  // namespace lxtest::volltext

#define LXTEST_VOLLTEXT_HELFER_TEST() \
    TEST(VolltextHelfer, DISABLED_Arbeiten) { lxtest::volltext::HelferArbeiten(); }
