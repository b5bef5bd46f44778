// The real program binary, started offscreen in fresh folders: the first
// start makes and opens the standard album and shows its window, SIGTERM
// ends it through the "Ende" command with the settings written, and a
// second copy ends with its message while the first runs on.

#include "platform/core/win_path.h"
#include "platform/dbf/dbe.h"
#include "platform/os/single_instance.h"
#include "shared/qk_ini.h"
#include "album_halter.h"
#include "laufender_prozess.h"
#include "test_environment.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>

LXTEST_ALBUM_HALTER_TEST()

namespace {

namespace fs = std::filesystem;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "win");
        fs::permissions(run.path(), fs::perms::owner_all);
    }
    void TearDown() override
    {
        for (QProcess* p : {&erste, &zweite})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
    }

    QProcessEnvironment Umgebung(const std::string& log) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LUMADEX_HOME", QString::fromStdString((dir / "home").string()));
        env.insert("LUMADEX_WINDIR", QString::fromStdString((dir / "win").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(run.str()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LUMADEX_PROMPT_LOG", QString::fromStdString((dir / log).string()));
        env.insert("LANG", "C");
        return env;
    }
    void Starten(QProcess& p, const std::string& log)
    {
        p.setProcessEnvironment(Umgebung(log));
        p.start(QStringLiteral(LUMADEX_BINARY), {});
        ASSERT_TRUE(p.waitForStarted());
    }
    // Waits until the running copy answers that its main window shows.
    bool WarteAufFenster(QProcess& p)
    {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(run.str()));
        TSingleInstance instanz(QStringLiteral("QV-Lumadex v1.50"));
        // The process is polled until it answers or ends; a start takes a
        // few seconds, the bound only keeps a hanging program from holding
        // the test run for ever.
        for (int i = 0; i < 1200 && p.state() == QProcess::Running; ++i) {
            if (instanz.AndereKopieAktivieren(1000) == QLatin1String("SHOWN"))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    QString Ini(const QString& sektion, const QString& schluessel) const
    {
        TQKINI ini(nullptr);
        ini.SetINIFileName(*LinuxToWin(QString::fromStdString((dir / "win" / "Lumadex.INI").string())));
        return ini.INIReadString(sektion, schluessel, "<fehlt>");
    }

    lxtest::TempDir dir;
    lxtest::TempDir run{lxtest::SocketFolder()};  // the copies' runtime folder
    QProcess erste;
    QProcess zweite;
};

// The tests end the program with SIGTERM; a program that has ended already
// gets none, and neither does anyone else. A child in a process group of
// its own stands in for the test program.
TEST(ProgramSignal, OnlyAProgramThatStillRunsIsSignalled)
{
    const pid_t kind = ::fork();
    if (kind == 0) {
        ::setpgid(0, 0);
        QProcess laeuft, geendet;
        laeuft.start("sleep", {"60"});
        geendet.start("true", {});
        const bool gestartet = laeuft.waitForStarted() && geendet.waitForFinished();
        const bool beendet = lxtest::SignalWennLaeuft(laeuft, SIGTERM) && laeuft.waitForFinished() &&
                             laeuft.exitStatus() == QProcess::CrashExit;
        const bool nichts = !lxtest::SignalWennLaeuft(geendet, SIGTERM);
        ::_exit(gestartet && beendet && nichts ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

TEST_F(ProgramTest, FirstStartShowsTheWindowWithTheStandardAlbumAndEndsWithTheSettingsWritten)
{
    Starten(erste, "prompts1.log");
    ASSERT_TRUE(WarteAufFenster(erste)) << erste.readAllStandardError().toStdString();
    const fs::path db = dir / "home" / "Data" / "Database";
    EXPECT_TRUE(fs::exists(db / "BILDER.DBF"));
    EXPECT_TRUE(fs::exists(db / "BILDER.CDX"));
    EXPECT_TRUE(fs::exists(db / "LXMan.DBF"));
    // The program folder holds what the program ships.
    EXPECT_TRUE(fs::exists(dir / "home" / "Logo.jpg"));
    EXPECT_TRUE(fs::exists(dir / "home" / "Lumadex.HIS"));

    lxtest::SignalWennLaeuft(erste, SIGTERM);
    ASSERT_TRUE(erste.waitForFinished(120000));
    EXPECT_EQ(erste.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(erste.exitCode(), 0);
    ASSERT_TRUE(fs::exists(dir / "win" / "Lumadex.INI"));
    EXPECT_EQ(Ini("Einstellungen Hauptprogramm", "ErstStart"), "0");
    EXPECT_EQ(Ini("Einstellungen Hauptprogramm", "ProgAufrufe"), "1");
    EXPECT_EQ(Ini("Einstellungen Hauptprogramm", "Revision"), "1.50.230 (31.05.2006)");
    EXPECT_EQ(Ini("Einstellungen Bilder", "BilderDBF").toUpper(), "BILDER.DBF");
    EXPECT_NE(Ini("Einstellungen Hauptprogramm", "GesamtNutzungsZeit"), "<fehlt>");
    const std::string log = lxtest::ReadFile(dir / "prompts1.log");
    EXPECT_NE(log.find("Programm-Link jetzt auf dem Desktop erstellen ?"), std::string::npos) << log;
    EXPECT_EQ(log.find("Es ist kein Fotoalbum"), std::string::npos) << log;
    // An end the system asks for waits for no box: the closing notice goes
    // to the error output.
    EXPECT_EQ(log.find("Sie haben QV-Lumadex "), std::string::npos) << log;
    const std::string fehlerausgabe = erste.readAllStandardError().toStdString();
    EXPECT_NE(fehlerausgabe.find("Sie haben QV-Lumadex "), std::string::npos) << fehlerausgabe;
}

// The settings folder cannot be written when the session ends the program
// (another copy's, a medium that became read-only): the end asks nobody
// and waits for no box; the failure goes to the error log and the error
// output with a German reason, and the settings file stays whole. The
// program runs in a mount namespace of its own, in which its Windows
// folder is made read-only once its window shows (root could write
// through mere permission bits).
TEST_F(ProgramTest, SigtermWithAnUnwritableSettingsFolderEndsWithoutABox)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a read-only mount of the settings folder needs root";
    for (const char* programm : {"unshare", "nsenter"})
        if (QStandardPaths::findExecutable(programm).isEmpty())
            GTEST_SKIP() << programm << " is not installed";
    const QString win = QString::fromStdString((dir / "win").string());
    erste.setProcessEnvironment(Umgebung("prompts1.log"));
    erste.start("unshare", {"-m", "--propagation", "private", "sh", "-c",
                            "mount --bind \"$0\" \"$0\" || exit 99; exec \"$@\"", win, LUMADEX_BINARY});
    ASSERT_TRUE(erste.waitForStarted());
    if (!WarteAufFenster(erste)) {
        erste.waitForFinished(10000);
        if (erste.exitCode() == 99 || erste.exitCode() == 1)
            GTEST_SKIP() << "no mount namespace here: " << erste.readAllStandardError().toStdString();
        FAIL() << erste.readAllStandardError().toStdString();
    }
    const QString pid = QString::number(erste.processId());
    if (QProcess::execute("nsenter", {"-t", pid, "-m", "mount", "-o", "remount,ro,bind", win, win}) != 0)
        GTEST_SKIP() << "the settings folder cannot be made read-only here";
    const std::string iniVorher = lxtest::ReadFile(dir / "win" / "Lumadex.INI");
    const std::string promptsVorher = lxtest::ReadFile(dir / "prompts1.log");

    lxtest::SignalWennLaeuft(erste, SIGTERM);
    ASSERT_TRUE(erste.waitForFinished(120000));
    EXPECT_EQ(erste.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(erste.exitCode(), 0);
    const std::string fehlerausgabe = erste.readAllStandardError().toStdString();
    // Nothing was asked after the signal.
    const std::string prompts = lxtest::ReadFile(dir / "prompts1.log");
    EXPECT_EQ(prompts.substr(std::min(promptsVorher.size(), prompts.size())), "");
    // The failure, with its reason in German, is in the error output and
    // the error log; the settings' own write says so, as the grid layout's
    // does.
    EXPECT_NE(fehlerausgabe.find("Lumadex.INI\" kann nicht erstellt werden: Datenträger schreibgeschützt"),
              std::string::npos)
        << fehlerausgabe;
    EXPECT_NE(fehlerausgabe.find("QV-Lumadex beim Beenden (Message): QV-Lumadex v1.50: Fehler beim Schreiben der "
                                 "Einstellungen: Datei \"" +
                                 (dir / "win" / "Lumadex.INI").string() +
                                 "\" kann nicht erstellt werden: Datenträger schreibgeschützt\n"),
              std::string::npos)
        << fehlerausgabe;
    // (The log is Windows-1252, which holds "ä" as Latin-1 does.)
    const std::string fehlerprotokoll =
        QString::fromLatin1(QByteArray::fromStdString(lxtest::ReadFile(dir / "home" / "LumadexLog.txt")))
            .toStdString();
    EXPECT_NE(fehlerprotokoll.find("Lumadex.INI\" kann nicht erstellt werden: Datenträger schreibgeschützt"),
              std::string::npos)
        << fehlerprotokoll;
    EXPECT_NE(fehlerprotokoll.find("Beim Beenden: Fehler beim Schreiben der Einstellungen: Datei \"" +
                                   (dir / "win" / "Lumadex.INI").string() + "\" kann nicht erstellt werden"),
              std::string::npos)
        << fehlerprotokoll;
    for (const std::string& text : {fehlerausgabe, fehlerprotokoll, prompts})
        EXPECT_EQ(text.find("Read-only file system"), std::string::npos) << text;
    EXPECT_EQ(lxtest::ReadFile(dir / "win" / "Lumadex.INI"), iniVorher);
    for (const auto& e : fs::directory_iterator(dir / "win"))
        EXPECT_EQ(e.path().filename().string().find(".lxtmp"), std::string::npos) << e.path();
}

// A run that was killed left its temporary folder; the next start clears
// it, and keeps the folder of a run that still goes on.
TEST_F(ProgramTest, TheStartClearsTheTemporaryFoldersOfKilledRunsOnly)
{
    const pid_t tot = ::fork();
    if (tot == 0)
        ::_exit(0);
    ::waitpid(tot, nullptr, 0);
    const fs::path tmp = dir / "tmp";
    const fs::path alt = tmp / ("lumadex-" + std::to_string(tot) + "-k3j9x0qa");
    const fs::path laeuft = tmp / ("lumadex-" + std::to_string(::getpid()) + "-k3j9x0qa");
    lxtest::WriteFile(alt / "arcq1w2e3.tmp", "Seiten");
    lxtest::WriteFile(laeuft / "arcq1w2e3.tmp", "Seiten");
    QProcessEnvironment env = Umgebung("prompts1.log");
    env.insert("TMPDIR", QString::fromStdString(tmp.string()));
    erste.setProcessEnvironment(env);
    erste.start(QStringLiteral(LUMADEX_BINARY), {});
    ASSERT_TRUE(erste.waitForStarted());
    ASSERT_TRUE(WarteAufFenster(erste)) << erste.readAllStandardError().toStdString();
    EXPECT_FALSE(fs::exists(alt));
    EXPECT_TRUE(fs::exists(laeuft / "arcq1w2e3.tmp"));
    // The run keeps its temporaries in a folder of its own, which goes
    // when the run ends.
    const std::string eigener = "lumadex-" + std::to_string(erste.processId()) + "-";
    const auto eigenerDa = [&] {
        for (const auto& e : fs::directory_iterator(tmp))
            if (e.path().filename().string().starts_with(eigener))
                return true;
        return false;
    };
    EXPECT_TRUE(eigenerDa());
    lxtest::SignalWennLaeuft(erste, SIGTERM);
    ASSERT_TRUE(erste.waitForFinished(120000));
    EXPECT_EQ(erste.exitCode(), 0);
    EXPECT_FALSE(eigenerDa());
    EXPECT_TRUE(fs::exists(laeuft));
}

// Another program keeps the album's index lock and is stopped (Ctrl+Z, a
// debugger): SIGTERM still ends the program with its settings written, and
// the other program's album is left to it. (The engine waits 30 seconds
// for a held lock; the end waits for none, so the bound below, kept only
// against a hanging program, is far from reached.)
TEST_F(ProgramTest, SigtermEndsTheProgramWhileAStoppedProgramHoldsTheAlbum)
{
    Starten(erste, "prompts1.log");
    ASSERT_TRUE(WarteAufFenster(erste)) << erste.readAllStandardError().toStdString();
    const fs::path album = dir / "home" / "Data" / "Database" / "BILDER.DBF";
    lxtest::TAlbumHalter halter(album.string(), lxtest::THalteArt::Indexsperre);
    ASSERT_TRUE(halter.Haelt());
    ASSERT_TRUE(halter.Anhalten());

    lxtest::SignalWennLaeuft(erste, SIGTERM);
    ASSERT_TRUE(erste.waitForFinished(120000));
    EXPECT_EQ(erste.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(erste.exitCode(), 0);
    EXPECT_EQ(Ini("Einstellungen Hauptprogramm", "ErstStart"), "0");
    EXPECT_EQ(Ini("Einstellungen Hauptprogramm", "ProgAufrufe"), "1");
    EXPECT_NE(Ini("Einstellungen Hauptprogramm", "LastRecNo"), "<fehlt>");
    EXPECT_NE(Ini("Einstellungen Hauptprogramm", "GesamtNutzungsZeit"), "<fehlt>");
    // The closing notice is not shown (an end the system asks for waits for
    // no box); it goes to the error output.
    const std::string fehlerausgabe = erste.readAllStandardError().toStdString();
    EXPECT_NE(fehlerausgabe.find("Sie haben QV-Lumadex "), std::string::npos) << fehlerausgabe;

    // The other program goes on and keeps its entry.
    EXPECT_EQ(halter.Loslassen(), 0);
    ASSERT_NE(dbe_Use(album.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    EXPECT_EQ(dbe_RecCount(), 1u);
    dbe_Close();
}

TEST_F(ProgramTest, SecondCopyEndsWithItsMessageAndTheFirstRunsOn)
{
    Starten(erste, "prompts1.log");
    ASSERT_TRUE(WarteAufFenster(erste)) << erste.readAllStandardError().toStdString();
    Starten(zweite, "prompts2.log");
    ASSERT_TRUE(zweite.waitForFinished(120000));
    EXPECT_EQ(zweite.exitCode(), 0);
    const std::string log = lxtest::ReadFile(dir / "prompts2.log");
    EXPECT_NE(log.find("Meldungsfenster\tProgramm ist schon gestartet!"), std::string::npos) << log;
    EXPECT_EQ(erste.state(), QProcess::Running);

    lxtest::SignalWennLaeuft(erste, SIGTERM);
    ASSERT_TRUE(erste.waitForFinished(120000));
    EXPECT_EQ(erste.exitCode(), 0);
    // The second copy wrote nothing: the start count is the first copy's.
    EXPECT_EQ(Ini("Einstellungen Hauptprogramm", "ProgAufrufe"), "1");
}

// The forms the window does not show are made after its first paint: the
// window shows its album, its current entry and the grid's rows at that
// first paint already, and the same once the work after it is done; the
// count of the shown entries comes right after the paint.
TEST_F(ProgramTest, TheFirstPaintShowsTheAlbumTheCurrentEntryAndTheGridRowsAsTheSettledWindowDoes)
{
    // Runs the program until its window has been painted and the work after
    // the paint is done; gives its two reports of what the window shows.
    const auto Lauf = [&](const std::string& log) {
        QProcessEnvironment env = Umgebung(log);
        env.insert("LUMADEX_STARTZEITEN", "ende");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(LUMADEX_BINARY), {});
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0);
        const QString fehler = QString::fromUtf8(p.readAllStandardError());
        const auto zeile = [&](const char* art) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("^%1 (.*)$").arg(QLatin1String(art)), QRegularExpression::MultilineOption)
                    .match(fehler);
            return m.hasMatch() ? m.captured(1) : QStringLiteral("<fehlt: ") + fehler + u'>';
        };
        return std::pair{zeile("lumadex-fenster"), zeile("lumadex-fenster-danach")};
    };
    // The first start makes the standard album; 40 entries go in. (The
    // last current entry of the settings is gone to a second after the
    // start, by the start's timer; the first paint shows the album's first.)
    Lauf("prompts1.log");
    const fs::path album = dir / "home" / "Data" / "Database" / "BILDER.DBF";
    ASSERT_TRUE(fs::exists(album));
    ASSERT_NE(dbe_Use(album.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0);
    for (int i = 1; i <= 40; ++i) {
        dbe_AppendBlank();
        dbe_Replace("SHORTDESC", DBE_REPL_TEXT, ("Eintrag " + std::to_string(i)).c_str());
    }
    dbe_Commit();
    dbe_Close();

    const auto [gemalt, danach] = Lauf("prompts2.log");
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("album=\"([^\"]*)\" satz=(\\d+) zeilen=(\\d+) aktuell=\"([^\"]*)\" "
                                          "anzahl=\"([^\"]*)\""))
            .match(gemalt);
    ASSERT_TRUE(m.hasMatch()) << gemalt.toStdString();
    EXPECT_TRUE(m.captured(1).endsWith(QStringLiteral("\\Data\\Database\\BILDER.DBF"), Qt::CaseInsensitive))
        << gemalt.toStdString();
    EXPECT_EQ(m.captured(2), "1");
    EXPECT_EQ(m.captured(4), "Eintrag 1");
    // The grid holds rows around the entry (as many as it shows, fewer than
    // the album's 40).
    EXPECT_GT(m.captured(3).toInt(), 5) << gemalt.toStdString();
    EXPECT_LT(m.captured(3).toInt(), 40) << gemalt.toStdString();
    // The count follows the paint (on a large album on a slow medium it
    // may read the whole table): the paint shows that it is being made,
    // the window after it the count; all else it shows at the paint already.
    EXPECT_EQ(m.captured(5), "Einträge werden gezählt ...");
    const QString gezaehlt = QString(gemalt).replace(QStringLiteral("anzahl=\"Einträge werden gezählt ...\""),
                                                     QStringLiteral("anzahl=\"40 von 40 Einträge angezeigt\""));
    EXPECT_EQ(danach, gezaehlt);
}

// The program ended right after its start, again and again: a check of
// the album's full-text file that still runs then is stopped before the
// file closes, so the file is left closed (no log beside it, which the next
// start would take for a crash's) and nothing is shown; exit code 0. A
// program in the check's place holds the file open for a while before it
// runs the real check (as the check of a large file does). The rows: ended
// at once after the first paint, as the start figures end it, the file
// touched before each start so that the start checks it; ended by the
// system (SIGTERM, as "Ende") once the check holds the file; and a file left
// as a crash leaves it, which the start checks before its first input: the
// work the window does a second after its start waits until that check is
// over instead of calling the album while the check's wait holds it.
TEST_F(ProgramTest, EndedRightAfterItsStartAgainAndAgainWithoutABoxAndTheFullTextFileLeftClosed)
{
    if (QStandardPaths::findExecutable("python3").isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    fs::copy_file(LUMADEX_BINARY, bin / "lumadex");
    const std::string pruefer = (fs::path(LUMADEX_BINARY).parent_path() / "lumadex-fts-check").string();
    ASSERT_TRUE(fs::exists(pruefer));
    const fs::path gehalten = dir / "gehalten";
    lxtest::WriteFile(bin / "lumadex-fts-check",
                      "#!/usr/bin/env python3\n"
                      "import os, sqlite3, sys, time\n"
                      "dateien = [a for a in sys.argv[1:] if os.path.isfile(a)]\n"
                      "if dateien:\n"
                      "    c = sqlite3.connect(dateien[0])\n"
                      "    c.execute('select count(*) from sqlite_master').fetchall()\n"
                      "    open('" + gehalten.string() + "', 'w').close()\n"
                      "    time.sleep(2)\n"
                      "    c.close()\n"
                      "os.execv('" + pruefer + "', ['" + pruefer + "'] + sys.argv[1:])\n");
    fs::permissions(bin / "lumadex-fts-check", fs::perms::owner_all);

    const fs::path ia = dir / "home" / "Data" / "Database" / "BILDER.IA";
    const fs::path log = dir / "prompts.log";
    enum class TEnde { NachDemErstenPaint, SigtermBeiDerPruefung };
    // One start and its end.
    const auto Lauf = [&](const std::string& was, TEnde ende) {
        fs::remove(log);
        fs::remove(gehalten);
        QProcessEnvironment env = Umgebung("prompts.log");
        if (ende == TEnde::NachDemErstenPaint)
            env.insert("LUMADEX_STARTZEITEN", "ende");
        env.insert("LUMADEX_RESOURCES", LUMADEX_RESOURCES_DIR);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString::fromStdString((bin / "lumadex").string()), {});
        ASSERT_TRUE(p.waitForStarted()) << was;
        if (ende == TEnde::SigtermBeiDerPruefung) {
            // (The bound only keeps a hanging program from holding the run.)
            for (int i = 0; i < 1200 && !fs::exists(gehalten) && p.state() == QProcess::Running; ++i)
                QThread::msleep(100);
            ASSERT_TRUE(fs::exists(gehalten)) << was << p.readAllStandardError().toStdString();
            lxtest::SignalWennLaeuft(p, SIGTERM);
        }
        ASSERT_TRUE(p.waitForFinished(120000)) << was;
        const std::string fehler = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << was;
        EXPECT_EQ(p.exitCode(), 0) << was << fehler;
        if (ende == TEnde::NachDemErstenPaint) {
            EXPECT_NE(fehler.find("lumadex-start "), std::string::npos) << was << fehler;
        }
    };
    // The first start makes the standard album and asks its first-start
    // questions; the tips at the start and the closing notice of the usage
    // time are switched off, so a later start shows nothing at all.
    Lauf("erster Start", TEnde::NachDemErstenPaint);
    ASSERT_TRUE(fs::exists(ia));
    {
        TQKINI ini(nullptr);
        ini.SetINIFileName(*LinuxToWin(QString::fromStdString((dir / "win" / "Lumadex.INI").string())));
        ini.INIWriteBool("Einstellungen Hauptprogramm", "MeldungNutzungsdauer", false);
        ini.INIWriteBool("TipsDialog", "DialogZeigen", false);
    }

    struct TZeile {
        const char* Name;
        TEnde Ende;
        bool WieNachAbsturz;
        int Starts;
    };
    for (const TZeile& zeile : {TZeile{"nach dem ersten Paint", TEnde::NachDemErstenPaint, false, 3},
                                TZeile{"SIGTERM", TEnde::SigtermBeiDerPruefung, false, 2},
                                TZeile{"nach einem Absturz", TEnde::NachDemErstenPaint, true, 2}}) {
        for (int i = 1; i <= zeile.Starts; ++i) {
            const std::string was = std::string(zeile.Name) + ", Start " + std::to_string(i);
            if (!zeile.WieNachAbsturz) {
                // Written since its last check (its time of change moves as
                // another program's write moves it): the start checks it in
                // the background.
                fs::last_write_time(ia, fs::file_time_type::clock::now());
            } else {
                // A program that dies with the file open (in its log mode, as
                // this program writes it) leaves the log beside it.
                ASSERT_EQ(QProcess::execute("python3", {"-c", "import os, sqlite3, sys\n"
                                                              "c = sqlite3.connect(sys.argv[1])\n"
                                                              "c.execute('pragma journal_mode = wal').fetchall()\n"
                                                              "c.execute('select count(*) from sqlite_master').fetchall()\n"
                                                              "os._exit(0)\n",
                                                        QString::fromStdString(ia.string())}),
                          0);
                ASSERT_TRUE(fs::exists(ia.string() + "-wal")) << was;
            }
            Lauf(was, zeile.Ende);
            EXPECT_FALSE(fs::exists(log) && !lxtest::ReadFile(log).empty()) << was << ": " << lxtest::ReadFile(log);
            for (const char* neben : {"-wal", "-shm"})
                EXPECT_FALSE(fs::exists(ia.string() + neben)) << was << ": " << neben;
        }
    }
}

TEST_F(ProgramTest, WithoutADisplayTheProgramAndItsStartScriptSayHowToRunOffscreen)
{
    // The program itself and scripts/run (which stops before installing or
    // building anything) end with a plain exit code and both languages.
    const QString skript = QStringLiteral(LUMADEX_RESOURCES_DIR) + QStringLiteral("/../scripts/run");
    for (const QString& programm : {QStringLiteral(LUMADEX_BINARY), skript}) {
        QProcessEnvironment env = Umgebung("ohne-anzeige.log");
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(programm, {});
        ASSERT_TRUE(p.waitForStarted()) << programm.toStdString();
        ASSERT_TRUE(p.waitForFinished(-1));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << programm.toStdString();
        EXPECT_EQ(p.exitCode(), 2) << programm.toStdString();
        const QString fehler = QString::fromUtf8(p.readAllStandardError());
        for (const char* teil : {"braucht eine grafische Oberfläche", "needs a desktop",
                                 "QT_QPA_PLATFORM=offscreen scripts/run"})
            EXPECT_TRUE(fehler.contains(QString::fromUtf8(teil))) << programm.toStdString() << ": " << fehler.toStdString();
    }
}

}  // namespace
