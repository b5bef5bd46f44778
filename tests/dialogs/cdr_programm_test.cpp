// The program on a CD-R tree: which libraries stay on the system, what goes
// into the tree's program folder, and a start of the program from the tree
// through its start script with the tree's own libraries and Qt plugins.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "dialogs/cdr_programm.h"
#include "platform/fts/fts.h"
#include "platform/fts/fts_check.h"
#include "fake_tools.h"
#include "laufender_prozess.h"
#include "platform/os/shell.h"
#include "test_environment.h"

#include <unistd.h>

#include <csignal>
#include <optional>

namespace {

QString Q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

QString Ausgabe(const QString& programm, const QStringList& argumente, const QProcessEnvironment& env = {})
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(programm, argumente);
    p.waitForFinished(60000);
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

#ifdef LUMADEX_PROGRAMM
// Copies the running program's files into the tree's program folder as the
// CD-R form does; `ziele` gets their paths below that folder.
void ProgrammInsBaum(const QString& ordner, QStringList& ziele)
{
    QString fehler;
    const QList<TProgrammDatei> dateien = ProgrammDateienFuerDatentraeger(
        QStringLiteral(LUMADEX_PROGRAMM), QLibraryInfo::path(QLibraryInfo::PluginsPath),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath), fehler);
    EXPECT_TRUE(fehler.isEmpty()) << fehler.toStdString();
    for (const TProgrammDatei& d : dateien) {
        ziele << d.Ziel;
        const QString ziel = ordner + QLatin1Char('/') + d.Ziel;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(ziel).path()));
        ASSERT_TRUE(QFile::copy(d.Quelle, ziel)) << d.Quelle.toStdString();
    }
}

// The files a process has open, by their real paths.
QStringList OffeneDateien(qint64 pid)
{
    QStringList dateien;
    const QDir fd(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& n : fd.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        dateien << QFileInfo(fd.filePath(n)).symLinkTarget();
    return dateien;
}

// Waits until the process has `datei` open or has ended.
bool WartenBisOffen(QProcess& p, const QString& datei)
{
    for (int i = 0; i < 600 && p.state() == QProcess::Running; ++i) {
        if (OffeneDateien(p.processId()).contains(datei))
            return true;
        QThread::msleep(100);
    }
    return false;
}
#endif

// The environment a process runs with.
QStringList Umgebung(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\0'), Qt::SkipEmptyParts);
}

// The value of `name` in an environment as Umgebung gives it; nullopt when
// it is not set.
std::optional<QString> Wert(const QStringList& umgebung, const QString& name)
{
    for (const QString& z : umgebung)
        if (z.startsWith(name + QLatin1Char('=')))
            return z.mid(name.size() + 1);
    return std::nullopt;
}

// The same as text ("<nicht gesetzt>" when it is not set).
std::string WertText(const QStringList& umgebung, const QString& name)
{
    return Wert(umgebung, name).value_or(QStringLiteral("<nicht gesetzt>")).toStdString();
}


// Waits until `datei` exists, at most 30 s.
bool DateiAbwarten(const QString& datei)
{
    for (int i = 0; i < 3000 && !QFileInfo::exists(datei); ++i)
        QThread::msleep(10);
    return QFileInfo::exists(datei);
}

// A medium's program folder with a stand-in for the program: a script
// that notes in its program folder's "lauf.txt" its version and the
// libraries and platform plugins on the paths it was started with.
struct TFalschesMedium {
    QString Version;
    QStringList Bibliotheken;
    // Further files below the program folder: templates, and what a run of
    // the program in place wrote there before the tree was burned.
    QList<std::pair<QString, QString>> Dateien;
};

// `programm`: the stand-in's text instead of the one that notes its start
// and ends.
void MediumAnlegen(const QString& ordner, const TFalschesMedium& m, const QString& programm = {})
{
    const auto schreiben = [&](const QString& name, const QString& text) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(ordner + "/" + name).path()));
        QFile f(ordner + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    };
    schreiben("lumadex", !programm.isEmpty()
                             ? programm
                             : "#!/bin/sh\n{\n    echo \"Programm " + m.Version +
                                   "\"\n"
                                   "    for f in \"${LD_LIBRARY_PATH%%:*}\"/*; do echo \"lib ${f##*/} $(cat \"$f\")\"; done\n"
                                   "    for f in \"$QT_PLUGIN_PATH\"/platforms/*; do echo \"plugin ${f##*/} $(cat \"$f\")\"; done\n"
                                   "} >\"$LUMADEX_HOME/lauf.txt\"\n");
    for (const QString& lib : m.Bibliotheken)
        schreiben("lib/" + lib, m.Version);
    schreiben("plugins/platforms/libqxcb.so", m.Version);
    for (const auto& [name, text] : m.Dateien)
        schreiben(name, text);
    QStringList geschrieben;
    ASSERT_TRUE(CdrStartDateienSchreiben(ordner, geschrieben));
    // As a FAT stick shows it: no execute bits, so the script copies.
    ASSERT_TRUE(QFile::setPermissions(ordner + "/lumadex", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
}

// Stand-ins for the commands that change files (cp, mv, rm, mkdir, chmod),
// put before the real ones on the script's PATH: each counts its call and
// at the chosen one kills the script with SIGKILL instead of running.
class TAbbrechendeBefehle {
public:
    TAbbrechendeBefehle()
    {
        for (const char* befehl : {"cp", "mv", "rm", "mkdir", "chmod"}) {
            const QString echt = QStandardPaths::findExecutable(befehl);
            lxtest::WriteFile(dir_ / befehl, "#!/bin/sh\n"
                                             "n=$(($(cat \"$ZAEHLER\" 2>/dev/null || echo 0) + 1))\n"
                                             "echo \"$n\" >\"$ZAEHLER\"\n"
                                             "if [ \"$n\" = \"$ABBRUCH_BEI\" ]; then\n"
                                             "    : >\"$ZAEHLER.abgebrochen\"\n"
                                             "    kill -9 \"$SKRIPT_PID\"\n"
                                             "    exit 1\n"
                                             "fi\n"
                                             "exec '" + echt.toStdString() + "' \"$@\"\n");
            std::filesystem::permissions(dir_ / befehl, std::filesystem::perms::owner_all);
        }
    }
    // Runs the script with XDG_DATA_HOME = daten, killed at the abbruchBei-th
    // changing command (0: never); false when it was killed.
    bool Lauf(const QString& skript, const QString& daten, int abbruchBei, int& exitCode)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* weg : {"LD_LIBRARY_PATH", "LUMADEX_HOME", "LUMADEX_WINDIR", "QT_PLUGIN_PATH"})
            env.remove(weg);
        env.insert("XDG_DATA_HOME", daten);
        env.insert("PATH", Q(dir_.path()) + ":" + env.value("PATH"));
        const QString zaehler = Q(dir_ / "zaehler");
        QFile::remove(zaehler);
        QFile::remove(zaehler + ".abgebrochen");
        env.insert("ZAEHLER", zaehler);
        env.insert("ABBRUCH_BEI", QString::number(abbruchBei));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("sh", {"-c", "SKRIPT_PID=$$; export SKRIPT_PID; exec sh \"$0\"", skript});
        EXPECT_TRUE(p.waitForFinished(60000));
        exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return !QFileInfo::exists(zaehler + ".abgebrochen");
    }

private:
    lxtest::TempDir dir_;
};

// The files named `name` anywhere below `ordner`.
int Anzahl(const QString& ordner, const QString& name)
{
    int n = 0;
    QDirIterator it(ordner, {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

std::string Inhalt(const QString& datei)
{
    QFile f(datei);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<fehlt>";
}

// Whether /proc/self/mountinfo has a mount at `punkt`.
bool Eingehaengt(const QString& punkt)
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& zeile : f.readAll().split('\n')) {
        const QList<QByteArray> felder = zeile.split(' ');
        if (felder.size() > 4 && QString::fromLocal8Bit(felder[4]) == punkt)
            return true;
    }
    return false;
}

// A FAT image file mounted through fusefat for writing at `punkt` while the
// object lives. The mounter runs in the foreground as a child of this
// process, so the unmount waits until it wrote its last bytes to the image.
class TFusefatMount {
public:
    TFusefatMount(const QString& abbild, const QString& punkt) : punkt_(punkt)
    {
        QDir().mkpath(punkt);
        mounter_.setProgram(QStringLiteral("fusefat"));
        mounter_.setArguments({"-f", "-o", "rw+", abbild, punkt});
        mounter_.setStandardOutputFile(QProcess::nullDevice());
        mounter_.setStandardErrorFile(QProcess::nullDevice());
        mounter_.start();
        while (mounter_.state() != QProcess::NotRunning && !Eingehaengt(punkt))
            mounter_.waitForFinished(10);
    }
    ~TFusefatMount() { Aushaengen(); }
    TFusefatMount(const TFusefatMount&) = delete;
    TFusefatMount& operator=(const TFusefatMount&) = delete;

    bool Da() const { return Eingehaengt(punkt_); }
    void Aushaengen()
    {
        // The mounter may be busy for a moment after the last close.
        for (int i = 0; i < 50 && Eingehaengt(punkt_) && QProcess::execute("umount", {punkt_}) != 0; ++i)
            QThread::msleep(100);
        if (Eingehaengt(punkt_))
            QProcess::execute("umount", {"-l", punkt_});
        mounter_.waitForFinished(60000);
    }

private:
    QString punkt_;
    QProcess mounter_;
};

}  // namespace

TEST(CdrProgramm, DesktopLibrariesStayOnTheSystem)
{
    const std::pair<const char*, bool> faelle[] = {
        {"libc.so.6", true},           {"/lib64/ld-linux-x86-64.so.2", true}, {"libstdc++.so.6", true},
        {"libX11.so.6", true},         {"libxcb.so.1", true},                 {"libGL.so.1", true},
        {"libfontconfig.so.1", true},  {"libglib-2.0.so.0", true},            {"libcups.so.2", true},
        {"libQt6Core.so.6", false},    {"libQt6XcbQpa.so.6", false},          {"libicuuc.so.72", false},
        {"libxcb-icccm.so.4", false},  {"libGraphicsMagick-Q16.so.3", false}, {"libzip.so.4", false},
        {"libsqlite3.so.0", false},    {"libpcre2-16.so.0", false},           {"libsane.so.1", false},
    };
    for (const auto& [name, desktop] : faelle)
        EXPECT_EQ(AufDebianDesktop(name), desktop) << name;
}

// A newer medium replaces the copy's program as a whole: a library the
// newer program no longer has is off the library path, and what the user's
// runs wrote into the copy stays. A start killed at any step of the copy
// leaves a copy that the next start completes.
TEST(CdrProgramm, ANewerMediumReplacesTheCopysProgramAndKeepsTheUsersFiles)
{
    lxtest::TempDir dir;
    const QString alt = Q(dir / "cdr1" / "Programm"), neu = Q(dir / "cdr2" / "Programm");
    ASSERT_NO_FATAL_FAILURE(MediumAnlegen(alt, {"1", {"libQt6Core.so.6", "libalt.so.1"}, {{"Vorlage.RTM", "1"}}}));
    ASSERT_NO_FATAL_FAILURE(MediumAnlegen(
        neu, {"2",
              {"libQt6Core.so.6"},
              {{"Vorlage.RTM", "2"},
               {"LumadexLog.txt", "Medium"},
               {"LXLog.DBF", "Medium"},
               {"Windows/Lumadex.INI", "Medium"},
               {"Data/Database/LXMan.DBF", "Medium"}}}));
    TAbbrechendeBefehle befehle;
    int exitCode = 0;

    // The copy of the older medium, made where an earlier version of the
    // script had left its copy in the program folder itself; then the
    // user's runs wrote their files into it.
    const auto vorher = dir / "vorher";
    const QString kopieVorher = Q(vorher / "QV-Lumadex-CD");
    for (const char* datei : {"lumadex", "lib/libQt6Core.so.6", "lib/libalt.so.1", ".cd-stand"})
        lxtest::WriteFile(vorher / "QV-Lumadex-CD" / datei, "0");
    ASSERT_TRUE(befehle.Lauf(alt + "/lumadex.sh", Q(vorher), 0, exitCode));
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(Inhalt(kopieVorher + "/lauf.txt"), "Programm 1\nlib libQt6Core.so.6 1\nlib libalt.so.1 1\nplugin libqxcb.so 1\n");
    EXPECT_EQ(Anzahl(kopieVorher, "libalt.so.1"), 1);
    const QStringList eigene{"LumadexLog.txt", "LXLog.DBF", "Windows/Lumadex.INI", "Data/Database/LXMan.DBF"};
    for (const QString& datei : eigene)
        lxtest::WriteFile(vorher / "QV-Lumadex-CD" / datei.toStdString(), "eigen");

    // The newer medium's start, killed at each step in turn, then started
    // again; the last round runs through.
    bool ganz = false;
    int abgebrochen = 0;
    for (int abbruch = 1; !ganz; ++abbruch) {
        SCOPED_TRACE(abbruch);
        ASSERT_LT(abbruch, 100);
        lxtest::TempDir daten;
        std::filesystem::copy(vorher, daten.path(), std::filesystem::copy_options::recursive);
        const QString kopie = Q(daten / "QV-Lumadex-CD");
        ganz = befehle.Lauf(neu + "/lumadex.sh", Q(daten.path()), abbruch, exitCode);
        if (!ganz) {
            ++abgebrochen;
            ASSERT_TRUE(befehle.Lauf(neu + "/lumadex.sh", Q(daten.path()), 0, exitCode));
        }
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(Inhalt(kopie + "/lauf.txt"), "Programm 2\nlib libQt6Core.so.6 2\nplugin libqxcb.so 2\n");
        EXPECT_EQ(Inhalt(kopie + "/Vorlage.RTM"), "2");
        for (const QString& datei : eigene)
            EXPECT_EQ(Inhalt(kopie + "/" + datei), "eigen") << datei.toStdString();
        // One program in the copy, the newer one: the older one is gone.
        EXPECT_EQ(Anzahl(kopie, "libQt6Core.so.6"), 1);
        EXPECT_EQ(Anzahl(kopie, "libalt.so.1"), 0);
        EXPECT_EQ(Anzahl(kopie, "lumadex"), 1);
    }
    EXPECT_GT(abgebrochen, 0);
}

// A run holds the program it runs from: a newer medium started while a run
// from an older one goes on leaves that run's program in place, and only a
// start after that run ended removes it. The older run's stand-in waits
// until it is told to go on and then loads its "plugin", as the program
// loads image formats and print support long after its start.
TEST(CdrProgramm, ANewerMediumLeavesTheProgramOfARunningCopyUntilItEnds)
{
    lxtest::TempDir dir;
    const QString alt = Q(dir / "cdr1" / "Programm"), neu = Q(dir / "cdr2" / "Programm");
    const QString laeuft = Q(dir / "laeuft"), weiter = Q(dir / "weiter"), ende = Q(dir / "ende");
    const QString wartend = "#!/bin/sh\n"
                            "echo \"$QT_PLUGIN_PATH\" >'" + laeuft + "'\n"
                            "i=0\n"
                            "while [ ! -e '" + weiter + "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i + 1)); done\n"
                            "cat \"$QT_PLUGIN_PATH/platforms/libqxcb.so\" >'" + ende + "' 2>&1\n";
    ASSERT_NO_FATAL_FAILURE(MediumAnlegen(alt, {"1", {"libQt6Core.so.6"}, {}}, wartend));
    ASSERT_NO_FATAL_FAILURE(MediumAnlegen(neu, {"2", {"libQt6Core.so.6"}, {}}));
    const QString kopie = Q(dir / "daten" / "QV-Lumadex-CD");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* weg : {"LD_LIBRARY_PATH", "LUMADEX_HOME", "LUMADEX_WINDIR", "QT_PLUGIN_PATH"})
        env.remove(weg);
    env.insert("XDG_DATA_HOME", Q(dir / "daten"));
    const auto starten = [&](QProcess& p, const QString& medium) {
        p.setProcessEnvironment(env);
        p.start("sh", {medium + "/lumadex.sh"});
        ASSERT_TRUE(p.waitForStarted(30000));
    };
    const auto durchlaufen = [&](const QString& medium) {
        QProcess p;
        ASSERT_NO_FATAL_FAILURE(starten(p, medium));
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    const auto programme = [&] {
        return QDir(kopie).entryList({".programm-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    };

    // The older medium's run starts and goes on running.
    QProcess erster;
    ASSERT_NO_FATAL_FAILURE(starten(erster, alt));
    for (int i = 0; i < 600 && !QFileInfo::exists(laeuft) && erster.state() == QProcess::Running; ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(laeuft)) << erster.readAllStandardError().toStdString();
    const QString ersterOrdner = QFileInfo(QString::fromStdString(Inhalt(laeuft)).trimmed()).path();
    EXPECT_EQ(QFileInfo(ersterOrdner).path(), kopie);
    // Also a stopped run keeps its program.
    ASSERT_TRUE(lxtest::SignalWennLaeuft(erster, SIGSTOP));

    // The newer medium's start copies its program beside it and runs.
    ASSERT_NO_FATAL_FAILURE(durchlaufen(neu));
    EXPECT_EQ(Inhalt(kopie + "/lauf.txt"), "Programm 2\nlib libQt6Core.so.6 2\nplugin libqxcb.so 2\n");
    EXPECT_EQ(programme().size(), 2) << programme().join(' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(ersterOrdner + "/plugins/platforms/libqxcb.so"));
    // A start of the same medium again finds its copy and still leaves the run's.
    ASSERT_NO_FATAL_FAILURE(durchlaufen(neu));
    EXPECT_EQ(programme().size(), 2) << programme().join(' ').toStdString();

    // The older run goes on and finds its program whole.
    ASSERT_TRUE(lxtest::SignalWennLaeuft(erster, SIGCONT));
    QFile(weiter).open(QIODevice::WriteOnly);
    ASSERT_TRUE(erster.waitForFinished(60000));
    EXPECT_EQ(erster.exitCode(), 0);
    EXPECT_EQ(Inhalt(ende), "1");

    // Once it ended, the next start removes its program.
    ASSERT_NO_FATAL_FAILURE(durchlaufen(neu));
    EXPECT_FALSE(QFileInfo::exists(ersterOrdner));
    EXPECT_EQ(programme().size(), 1) << programme().join(' ').toStdString();
    EXPECT_EQ(Inhalt(kopie + "/lauf.txt"), "Programm 2\nlib libQt6Core.so.6 2\nplugin libqxcb.so 2\n");
}

// A viewer the program of a copy starts through the desktop's launcher
// (the "History" command: gio launch, which closes every descriptor of its
// own but the standard ones before it starts the viewer) runs with the
// paths the desktop gave, not the copy's libraries and plugins, and holds
// the copy's program after the program ended: a newer medium's start
// leaves that program in place until the viewer ends. This test process
// plays the program's part between the start script and the launcher: it
// starts the viewer with the environment the script gave the program.
TEST(CdrProgramm, AViewerTheProgramStartsRunsWithoutTheCopysPathsAndHoldsItsProgram)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        GTEST_SKIP() << "gio is not installed (scripts/setup installs it)";
    lxtest::TempDir dir;
    const QString alt = Q(dir / "cdr1" / "Programm"), neu = Q(dir / "cdr2" / "Programm");
    const QString laeuft = Q(dir / "laeuft"), weiter = Q(dir / "weiter");
    // The program of the older medium: it runs until told to end.
    const QString wartend = "#!/bin/sh\n"
                            ": >'" + laeuft + "'\n"
                            "i=0\n"
                            "while [ ! -e '" + weiter + "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i + 1)); done\n";
    // (Its libraries have names no program here loads.)
    ASSERT_NO_FATAL_FAILURE(MediumAnlegen(alt, {"1", {"libnurimbaum.so.1"}, {}}, wartend));
    ASSERT_NO_FATAL_FAILURE(MediumAnlegen(neu, {"2", {"libnurimbaum.so.1"}, {}}));
    const QString daten = Q(dir / "daten"), kopie = daten + "/QV-Lumadex-CD";
    // The desktop's own paths, which the script finds.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* weg : {"LUMADEX_HOME", "LUMADEX_WINDIR", "LUMADEX_VORHER_LD_LIBRARY_PATH",
                            "LUMADEX_VORHER_QT_PLUGIN_PATH", "LUMADEX_PROGRAMM_SPERRE"})
        env.remove(weg);
    env.insert("LD_LIBRARY_PATH", "/vorher/lib");
    env.insert("QT_PLUGIN_PATH", "/vorher/plugins");
    env.insert("XDG_DATA_HOME", daten);
    const auto durchlaufen = [&](const QString& medium) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("sh", {medium + "/lumadex.sh"});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    const auto programme = [&] {
        return QDir(kopie).entryList({".programm-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    };

    QProcess programm;
    programm.setProcessEnvironment(env);
    programm.start("sh", {alt + "/lumadex.sh"});
    ASSERT_TRUE(programm.waitForStarted(30000));
    ASSERT_TRUE(DateiAbwarten(laeuft)) << programm.readAllStandardError().toStdString();
    const QStringList programmUmgebung = Umgebung(programm.processId());
    ASSERT_EQ(programme().size(), 1);
    const QString programmOrdner = kopie + "/" + programme().first();
    EXPECT_EQ(WertText(programmUmgebung, "LD_LIBRARY_PATH"), (programmOrdner + "/lib:/vorher/lib").toStdString());
    EXPECT_EQ(WertText(programmUmgebung, "LUMADEX_PROGRAMM_SPERRE"),
              (programmOrdner + "/.in-benutzung").toStdString());

    // The desktop: xdg-mime names the viewer for text, its entry lies in the
    // user's applications folder, the real gio launches it.
    const QString betrachter = Q(dir / "betrachter"), notiz = Q(dir / "betrachter.umgebung");
    const QString betrachterWeiter = Q(dir / "betrachter.weiter");
    lxtest::WriteFile(dir / "betrachter", ("#!/bin/sh\n"
                                           "echo $$ >'" + notiz + ".pid'\n"
                                           "env >'" + notiz + ".neu' && mv '" + notiz + ".neu' '" + notiz + "'\n"
                                           "i=0\n"
                                           "while [ ! -e '" + betrachterWeiter + "' ] && [ $i -lt 1200 ]; do\n"
                                           "    sleep 0.05; i=$((i + 1))\n"
                                           "done\n").toStdString());
    std::filesystem::permissions(dir / "betrachter", std::filesystem::perms::owner_all);
    lxtest::WriteFile(dir / "daten" / "applications" / "betrachter.desktop",
                      "[Desktop Entry]\nType=Application\nName=Text\nExec=" + betrachter.toStdString() + " %f\n");
    lxtest::WriteFile(dir / "Lumadex.his", "Version 1.50\r\n");
    {
        TFakeWerkzeuge w;
        w.Anlegen("xdg-mime", 0, "betrachter.desktop\n");
        std::filesystem::create_symlink(gio.toStdString(), w.Ordner() / "gio");
        w.Setzen("PATH", w.Ordner().str() + ":" + env.value("PATH").toStdString());
        w.Setzen("XDG_DATA_HOME", daten.toStdString());
        w.Setzen("XDG_DATA_DIRS", (dir / "leer").string());
        w.Setzen("DISPLAY", "");  // without a display the launcher starts no
        unsetenv("DISPLAY");      // session bus of its own
        // The program's environment, as the script gave it.
        for (const char* name : {"LD_LIBRARY_PATH", "QT_PLUGIN_PATH", "LUMADEX_VORHER_LD_LIBRARY_PATH",
                                 "LUMADEX_VORHER_QT_PLUGIN_PATH", "LUMADEX_PROGRAMM_SPERRE"}) {
            const std::optional<QString> wert = Wert(programmUmgebung, name);
            ASSERT_TRUE(wert) << name;
            w.Setzen(name, wert->toStdString());
        }
        ASSERT_EQ(OpenAsText(Q(dir / "Lumadex.his")).Outcome, TextViewerOutcome::Started);
    }
    ASSERT_TRUE(DateiAbwarten(notiz)) << "the viewer did not start";
    const qint64 betrachterPid = QString::fromStdString(Inhalt(notiz + ".pid")).trimmed().toLongLong();
    const QStringList betrachterUmgebung = QString::fromStdString(Inhalt(notiz)).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(WertText(betrachterUmgebung, "LD_LIBRARY_PATH"), "/vorher/lib");
    EXPECT_EQ(WertText(betrachterUmgebung, "QT_PLUGIN_PATH"), "/vorher/plugins");
    for (const char* name : {"LUMADEX_VORHER_LD_LIBRARY_PATH", "LUMADEX_VORHER_QT_PLUGIN_PATH",
                             "LUMADEX_PROGRAMM_SPERRE"})
        EXPECT_EQ(WertText(betrachterUmgebung, name), "<nicht gesetzt>") << name;

    // The program ends; the viewer goes on. A newer medium's start copies
    // its own program and leaves the one the viewer holds.
    QFile(weiter).open(QIODevice::WriteOnly);
    ASSERT_TRUE(programm.waitForFinished(60000));
    ASSERT_NO_FATAL_FAILURE(durchlaufen(neu));
    EXPECT_EQ(Inhalt(kopie + "/lauf.txt"), "Programm 2\nlib libnurimbaum.so.1 2\nplugin libqxcb.so 2\n");
    EXPECT_TRUE(QFileInfo::exists(programmOrdner + "/lumadex")) << programme().join(' ').toStdString();
    EXPECT_EQ(programme().size(), 2) << programme().join(' ').toStdString();

    // Once the viewer ended, the next start removes that program.
    QFile(betrachterWeiter).open(QIODevice::WriteOnly);
    ASSERT_TRUE(lxtest::EndeAbwarten(betrachterPid));
    ASSERT_NO_FATAL_FAILURE(durchlaufen(neu));
    EXPECT_FALSE(QFileInfo::exists(programmOrdner));
    EXPECT_EQ(programme().size(), 1) << programme().join(' ').toStdString();
}

// A tree on a FAT image mounted through fusefat (whose write mode puts
// bytes at wrong places) is never written: its files show execute bits
// and the mount takes writes, yet the script starts the program from a copy
// and leaves no probe there. The image's bytes are what the mount alone
// leaves (fusefat marks the volume as in use in its FAT on every mount).
TEST(CdrProgramm, ATreeOnAFusefatMountStartsFromACopyAndIsNeverWritten)
{
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "the machine cannot mount through FUSE (needs root and /dev/fuse)";
    for (const char* programm : {"fusefat", "mkfs.vfat", "mcopy", "findmnt"})
        if (QStandardPaths::findExecutable(programm).isEmpty() &&
            QStandardPaths::findExecutable(programm, {"/sbin", "/usr/sbin"}).isEmpty())
            GTEST_SKIP() << programm << " is not installed (scripts/setup installs it)";
    lxtest::TempDir dir;
    const QString baum = Q(dir / "baum");
    ASSERT_NO_FATAL_FAILURE(MediumAnlegen(baum + "/Programm", {"1", {"libnurimbaum.so.1"}, {}}));
    lxtest::WriteFile(dir / "baum" / "Data" / "Database" / "BILDER.DBF", "Album");
    const QString abbild = Q(dir / "fat.img");
    std::filesystem::resize_file((lxtest::WriteFile(dir / "fat.img", ""), dir / "fat.img"), 16 << 20);
    ASSERT_EQ(QProcess::execute("sh", {"-c", "PATH=$PATH:/sbin:/usr/sbin; mkfs.vfat \"$0\" >/dev/null && "
                                             "mcopy -s -i \"$0\" \"$1\"/* ::/", abbild, baum}), 0);
    const std::string vorher = lxtest::ReadFile(dir / "fat.img");
    std::string nurEingehaengt;
    {
        const auto leer = dir / "leer.img";
        lxtest::WriteFile(leer, vorher);
        TFusefatMount mount(Q(leer), Q(dir / "leer"));
        if (!mount.Da())
            GTEST_SKIP() << "fusefat cannot mount here";
        mount.Aushaengen();
        nurEingehaengt = lxtest::ReadFile(leer);
    }

    const QString punkt = Q(dir / "mnt");
    TFusefatMount mount(abbild, punkt);
    ASSERT_TRUE(mount.Da());
    ASSERT_TRUE(QFileInfo(punkt + "/Programm/lumadex").isExecutable());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* weg : {"LD_LIBRARY_PATH", "LUMADEX_HOME", "LUMADEX_WINDIR", "QT_PLUGIN_PATH"})
        env.remove(weg);
    env.insert("XDG_DATA_HOME", Q(dir / "daten"));
    QProcess start;
    start.setProcessEnvironment(env);
    start.start("sh", {punkt + "/Programm/lumadex.sh"});
    ASSERT_TRUE(start.waitForFinished(60000));
    EXPECT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();
    const QString kopie = Q(dir / "daten" / "QV-Lumadex-CD");
    EXPECT_EQ(Inhalt(kopie + "/lauf.txt"), "Programm 1\nlib libnurimbaum.so.1 1\nplugin libqxcb.so 1\n");
    EXPECT_FALSE(QFileInfo::exists(punkt + "/Programm/lauf.txt"));
    mount.Aushaengen();
    const std::string nachher = lxtest::ReadFile(dir / "fat.img");
    std::size_t anders = 0;
    for (std::size_t i = 0; i < std::min(nachher.size(), nurEingehaengt.size()); ++i)
        anders += nachher[i] != nurEingehaengt[i];
    EXPECT_TRUE(nachher == nurEingehaengt) << anders << " bytes of the image differ from what the mount alone leaves";
}

#ifdef LUMADEX_PROGRAMM
// The program's folder, as the build makes it, holds the check program of
// its full-text files, and that program answers this build's handshake.
TEST(CdrProgramm, TheProgramsFolderHoldsTheCheckProgramOfItsBuild)
{
    const QString pruefer = QFileInfo(QStringLiteral(LUMADEX_PROGRAMM)).absolutePath() + "/lumadex-fts-check";
    EXPECT_EQ(Ausgabe(pruefer, {}).section(QLatin1Char('\n'), 0, 0), QString::fromLatin1(fts::CheckHandshake()));
}
#endif

// A check program that does not answer as this build's (another program of
// that name) does not go onto the medium; the preparation says why.
TEST(CdrProgramm, ACheckProgramOfAnotherBuildDoesNotGoOntoTheMedium)
{
    FtsCheckSettings vorher = FtsGetCheckSettings(), fremd = vorher;
    fremd.program = "/bin/true";
    FtsSetCheckSettings(fremd);
    QString fehler;
    const QList<TProgrammDatei> dateien = ProgrammDateienFuerDatentraeger(
        QStringLiteral("/bin/true"), QString(), QString(), fehler);
    FtsSetCheckSettings(vorher);
    for (const TProgrammDatei& d : dateien)
        EXPECT_NE(d.Ziel, QStringLiteral("lumadex-fts-check"));
    EXPECT_TRUE(fehler.contains(QStringLiteral("kein Prüfprogramm dieser Programmversion"))) << fehler.toStdString();
    // (Named as the drive map shows it.)
    EXPECT_TRUE(fehler.contains(QStringLiteral("true ist kein"))) << fehler.toStdString();
}

#ifdef LUMADEX_PROGRAMM
TEST(CdrProgramm, TheTreeStartsTheProgramWithItsOwnLibraries)
{
    lxtest::TempDir dir;
    const QString ordner = Q(dir / "cdr" / "Programm");
    // The tree as the CD-R form makes it before the program goes in.
    for (const char* unter : {"Programm", "Data/Database", "Data/Pics"})
        ASSERT_TRUE(QDir().mkpath(Q(dir / "cdr" / unter)));
    QStringList ziele;
    ASSERT_NO_FATAL_FAILURE(ProgrammInsBaum(ordner, ziele));
    for (const char* muss : {"lumadex", "lumadex-fts-check", "lib/libsqlite3.so.0", "lib/libQt6Core.so.6", "lib/libQt6Widgets.so.6", "lib/libQt6XcbQpa.so.6",
                             "lib/libicuuc.so.72", "plugins/platforms/libqxcb.so",
                             "plugins/platforms/libqoffscreen.so", "plugins/imageformats/libqjpeg.so",
                             "translations/qtbase_de.qm"})
        EXPECT_TRUE(ziele.contains(QString::fromLatin1(muss))) << muss;
    for (const char* nicht : {"lib/libc.so.6", "lib/libX11.so.6", "lib/libstdc++.so.6", "lib/libxcb.so.1"})
        EXPECT_FALSE(ziele.contains(QString::fromLatin1(nicht))) << nicht;
    // A link to the albums that an earlier version left in the tree goes.
    ASSERT_TRUE(QFile::link("../Data", ordner + "/Data"));
    QStringList geschrieben;
    ASSERT_TRUE(CdrStartDateienSchreiben(ordner, geschrieben));
    EXPECT_EQ(geschrieben, QStringList({"lumadex.sh", "qt.conf"}));
    EXPECT_TRUE(QFileInfo(ordner + "/lumadex.sh").isExecutable());
    EXPECT_TRUE(QFileInfo(ordner + "/lumadex").isExecutable());
    EXPECT_TRUE(QFileInfo(ordner + "/lumadex-fts-check").isExecutable());
    // The tree holds no link: the script finds the albums by their place.
    EXPECT_FALSE(QFileInfo(ordner + "/Data").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(ordner + "/Data"));
    geschrieben.clear();
    EXPECT_TRUE(CdrStartDateienSchreiben(ordner, geschrieben));
    EXPECT_EQ(Ausgabe("sh", {"-n", ordner + "/lumadex.sh"}), "");  // the script is sound shell

    // The loader takes the tree's libraries with the script's library path.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_LIBRARY_PATH", ordner + "/lib");
    const QString ldd = Ausgabe("ldd", {ordner + "/lumadex"}, env);
    EXPECT_TRUE(ldd.contains("libQt6Core.so.6 => " + ordner + "/lib/libQt6Core.so.6")) << ldd.toStdString();
    EXPECT_FALSE(ldd.contains("not found")) << ldd.toStdString();
    // So does the program that checks a full-text index, which the
    // program starts beside itself with its own environment.
    const QString lddPruefer = Ausgabe("ldd", {ordner + "/lumadex-fts-check"}, env);
    EXPECT_TRUE(lddPruefer.contains("libsqlite3.so.0 => " + ordner + "/lib/libsqlite3.so.0")) << lddPruefer.toStdString();
    EXPECT_FALSE(lddPruefer.contains("not found")) << lddPruefer.toStdString();
    // It answers as this build's check program does.
    EXPECT_EQ(Ausgabe(ordner + "/lumadex-fts-check", {}, env).section(QLatin1Char('\n'), 0, 0),
              QString::fromLatin1(fts::CheckHandshake()));

    // A start through the script: the program runs from the tree, with the
    // tree's program folder as its own and the tree's Qt.
    env = QProcessEnvironment::systemEnvironment();
    env.remove("LD_LIBRARY_PATH");
    env.remove("LUMADEX_HOME");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LUMADEX_WINDIR", Q(dir / "windir"));
    env.insert("LUMADEX_PROMPT_LOG", Q(dir / "prompts.log"));
    QProcess start;
    start.setProcessEnvironment(env);
    start.start(ordner + "/lumadex.sh", {});
    ASSERT_TRUE(start.waitForStarted(30000));
    // Up when it made its album manager table in its own data folder (the
    // tree has no albums yet).
    const QString manager = ordner + "/Data/Database/LXMan.DBF";
    for (int i = 0; i < 600 && !QFileInfo::exists(manager) && start.state() == QProcess::Running; ++i)
        QThread::msleep(100);
    EXPECT_TRUE(QFileInfo::exists(manager)) << Ausgabe("cat", {Q(dir / "prompts.log")}).toStdString()
                                            << start.readAllStandardError().toStdString();
    ASSERT_EQ(start.state(), QProcess::Running) << start.readAllStandardError().toStdString();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(start.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QString karte = QString::fromLocal8Bit(maps.readAll());
    EXPECT_TRUE(karte.contains(ordner + "/lib/libQt6Core.so.6"));
    EXPECT_TRUE(karte.contains(ordner + "/plugins/platforms/libqoffscreen.so"));
    EXPECT_FALSE(karte.contains(QLibraryInfo::path(QLibraryInfo::PluginsPath)));
    EXPECT_TRUE(Umgebung(start.processId()).contains("LUMADEX_CDR_DATEN=" + Q(dir / "cdr" / "Data")));
    lxtest::SignalWennLaeuft(start, SIGTERM);
    EXPECT_TRUE(start.waitForFinished(60000));
    // Qt's German texts come from the tree.
    EXPECT_FALSE(QString::fromLocal8Bit(start.readAllStandardError()).contains("Qt-Übersetzungen"));
}
#endif

#ifdef LUMADEX_PROGRAMM
// A burned disc is read-only: its start script copies the program folder to
// the user's disk once, runs the copy there and leaves the albums on the
// disc, where the program opens them.
TEST(CdrProgramm, TheBurnedDiscStartsACopyOnDiskThatFindsTheDiscsData)
{
    lxtest::TempDir dir;
    const QString cdr = Q(dir / "cdr");
    const QString ordner = cdr + "/Programm";
    for (const char* unter : {"Programm", "Data/Database", "Data/Pics"})
        ASSERT_TRUE(QDir().mkpath(cdr + "/" + unter));
    QStringList ziele, geschrieben;
    ASSERT_NO_FATAL_FAILURE(ProgrammInsBaum(ordner, ziele));
    ASSERT_TRUE(CdrStartDateienSchreiben(ordner, geschrieben));

    // The disc is the tree mounted read-only, in a mount namespace of the
    // started process only (root could write through mere permission bits).
    const QString mount = QStringLiteral(
        "mount --bind \"$1\" \"$1\" && mount -o remount,ro,bind \"$1\" \"$1\" || exit 99; shift; exec \"$@\"");
    const auto disc = [&](const QStringList& befehl) {
        return QStringList{"-rm", "sh", "-c", mount, "sh", cdr} + befehl;
    };
    if (QProcess::execute("unshare", disc({"sh", "-c", "! touch \"$0/.probe\" 2>/dev/null", cdr})) != 0)
        GTEST_SKIP() << "no read-only mount possible here (unshare -rm)";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("LD_LIBRARY_PATH");
    env.remove("LUMADEX_HOME");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_DATA_HOME", Q(dir / "home" / "share"));
    const QString kopie = Q(dir / "home" / "share" / "QV-Lumadex-CD");
    // The tree holds no albums here: the copy starts with its own (the
    // albums of a real tree are the CD-R form's test).
    const QString album = kopie + "/Data/Database/BILDER.DBF";
    const auto starte = [&](QProcess& p, const QString& lauf) {
        env.insert("LUMADEX_WINDIR", Q(dir / lauf.toStdString()));
        env.insert("LUMADEX_PROMPT_LOG", Q(dir / (lauf + ".log").toStdString()));
        p.setProcessEnvironment(env);
        p.start("unshare", disc({ordner + "/lumadex.sh"}));
        ASSERT_TRUE(p.waitForStarted(30000));
    };
    const auto beende = [](QProcess& p) {
        lxtest::SignalWennLaeuft(p, SIGTERM);
        EXPECT_TRUE(p.waitForFinished(60000));
    };
    const auto prompts = [&](const QString& lauf) {
        QFile f(Q(dir / (lauf + ".log").toStdString()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // The folder the running program was started from.
    const auto programmOrdner = [](const QProcess& p) {
        return QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(p.processId())).symLinkTarget()).path();
    };

    // First start from the disc on another machine: copy, start, album.
    QString fehlerausgabe, programm;
    {
        QProcess p;
        ASSERT_NO_FATAL_FAILURE(starte(p, "disc1"));
        EXPECT_TRUE(WartenBisOffen(p, album)) << prompts("disc1").toStdString();
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        // The program runs from its own folder in the copy, and holds it
        // on the descriptor the start script locked it with.
        programm = programmOrdner(p);
        EXPECT_EQ(QFileInfo(programm).path().toStdString(), kopie.toStdString());
        EXPECT_TRUE(OffeneDateien(p.processId()).contains(programm + "/.in-benutzung"))
            << OffeneDateien(p.processId()).join(' ').toStdString();
        // The disc's albums are named to the program by their place.
        EXPECT_TRUE(Umgebung(p.processId()).contains("LUMADEX_CDR_DATEN=" + cdr + "/Data"));
        EXPECT_FALSE(prompts("disc1").contains("readOnly")) << prompts("disc1").toStdString();
        EXPECT_FALSE(prompts("disc1").contains("fehlgeschlagen")) << prompts("disc1").toStdString();
        EXPECT_FALSE(prompts("disc1").contains("Fehler")) << prompts("disc1").toStdString();
        beende(p);
        fehlerausgabe = QString::fromLocal8Bit(p.readAllStandardError());
    }
    EXPECT_TRUE(fehlerausgabe.contains("QV-Lumadex wird nach " + kopie + " kopiert")) << fehlerausgabe.toStdString();
    for (const QString& z : ziele + QStringList{"lumadex.sh", "qt.conf"})
        EXPECT_TRUE(QFileInfo(programm + "/" + z).isWritable()) << z.toStdString();
    EXPECT_TRUE(QFileInfo(programm + "/lumadex-fts-check").isExecutable());
    EXPECT_TRUE(QDir(ordner).entryList({".schreibtest*"}, QDir::Files | QDir::Hidden).isEmpty());
    // What the user's run writes into the copy stays.
    QFile eigene(kopie + "/Eigene.txt");
    ASSERT_TRUE(eigene.open(QIODevice::WriteOnly));
    eigene.close();

    // The next start takes the copy as it is; a changed program on the disc
    // is copied again, the user's files stay.
    for (const bool geaendert : {false, true}) {
        if (geaendert) {
            QFile conf(ordner + "/qt.conf");
            ASSERT_TRUE(conf.open(QIODevice::Append));
            conf.write("\n");
        }
        QProcess p;
        ASSERT_NO_FATAL_FAILURE(starte(p, geaendert ? "disc3" : "disc2"));
        EXPECT_TRUE(WartenBisOffen(p, album)) << geaendert;
        programm = programmOrdner(p);
        beende(p);
        const QString aus = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(aus.contains(" kopiert ..."), geaendert) << aus.toStdString();
        EXPECT_TRUE(QFileInfo::exists(kopie + "/Eigene.txt"));
        EXPECT_EQ(QFileInfo(programm + "/qt.conf").size(), QFileInfo(ordner + "/qt.conf").size());
    }
}
#endif
