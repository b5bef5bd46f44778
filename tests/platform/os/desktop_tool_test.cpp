// Desktop tools run in the desktop's environment, without the paths the
// CD-R start script set for the program alone, and a tool that may run on
// after its start holds the program copy's folder while it runs.
#include "platform/core/win_path.h"
#include "platform/os/desktop_tool.h"
#include "platform/os/shell.h"

#include "laufender_prozess.h"
#include "test_environment.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

QString Q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// Sets and clears environment variables of this process until it goes.
class TUmgebung {
public:
    ~TUmgebung()
    {
        for (const auto& [name, wert] : alt_)
            if (wert)
                setenv(name.c_str(), wert->c_str(), 1);
            else
                unsetenv(name.c_str());
    }
    void Setzen(const std::string& name, const std::string& wert)
    {
        Merken(name);
        setenv(name.c_str(), wert.c_str(), 1);
    }
    void Loeschen(const std::string& name)
    {
        Merken(name);
        unsetenv(name.c_str());
    }

private:
    void Merken(const std::string& name)
    {
        if (alt_.count(name))
            return;
        const char* wert = std::getenv(name.c_str());
        alt_[name] = wert ? std::optional<std::string>(wert) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> alt_;
};

// Waits until `datei` exists, however long that takes on a loaded machine.
bool Abwarten(const std::filesystem::path& datei)
{
    while (!std::filesystem::exists(datei))
        QThread::msleep(10);
    return true;
}


// Whether a removal of the program copy's folder would get its lock now
// (the start script's test: flock -xn).
bool OrdnerFrei(const std::filesystem::path& halteDatei)
{
    return QProcess::execute(QStringLiteral("flock"), {QStringLiteral("-xn"), Q(halteDatei), QStringLiteral("true")}) == 0;
}

}  // namespace

// The paths the start script set for the program go; what it found is put
// back (an empty value: the variable was not set). Without the script's
// notes, the paths are the desktop's and stay.
TEST(DesktopTool, TheProgramsOwnPathsAreTakenOut)
{
    struct Fall {
        const char* name;
        std::map<QString, QString> eigene;        // the program's environment
        std::map<QString, QString> erwartet;      // the tool's, of the variables below
    };
    const QStringList namen{"LD_LIBRARY_PATH", "QT_PLUGIN_PATH", "LUMADEX_VORHER_LD_LIBRARY_PATH",
                            "LUMADEX_VORHER_QT_PLUGIN_PATH", "LUMADEX_PROGRAMM_SPERRE", "LUMADEX_HOME"};
    const Fall faelle[] = {
        {"nothing was set before",
         {{"LD_LIBRARY_PATH", "/kopie/lib"},
          {"QT_PLUGIN_PATH", "/kopie/plugins"},
          {"LUMADEX_VORHER_LD_LIBRARY_PATH", ""},
          {"LUMADEX_VORHER_QT_PLUGIN_PATH", ""},
          {"LUMADEX_PROGRAMM_SPERRE", "/kopie/.in-benutzung"},
          {"LUMADEX_HOME", "/daten"}},
         {{"LUMADEX_HOME", "/daten"}}},
        {"the desktop's paths, empty entries and all",
         {{"LD_LIBRARY_PATH", "/kopie/lib:/usr/local/lib::/opt/lib"},
          {"QT_PLUGIN_PATH", "/kopie/plugins"},
          {"LUMADEX_VORHER_LD_LIBRARY_PATH", "/usr/local/lib::/opt/lib"},
          {"LUMADEX_VORHER_QT_PLUGIN_PATH", "/usr/lib/kde/plugins:/opt/plugins"}},
         {{"LD_LIBRARY_PATH", "/usr/local/lib::/opt/lib"}, {"QT_PLUGIN_PATH", "/usr/lib/kde/plugins:/opt/plugins"}}},
        {"run in place, one path set before",
         {{"LD_LIBRARY_PATH", "/stick/Programm/lib"},
          {"QT_PLUGIN_PATH", "/stick/Programm/plugins"},
          {"LUMADEX_VORHER_LD_LIBRARY_PATH", ""},
          {"LUMADEX_VORHER_QT_PLUGIN_PATH", "/opt/plugins"}},
         {{"QT_PLUGIN_PATH", "/opt/plugins"}}},
        {"not started by the script",
         {{"LD_LIBRARY_PATH", "/home/anna/lib"}, {"QT_PLUGIN_PATH", "/home/anna/plugins"}},
         {{"LD_LIBRARY_PATH", "/home/anna/lib"}, {"QT_PLUGIN_PATH", "/home/anna/plugins"}}},
    };
    for (const Fall& f : faelle) {
        QProcessEnvironment eigene;
        eigene.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        for (const auto& [name, wert] : f.eigene)
            eigene.insert(name, wert);
        const QProcessEnvironment werkzeug = DesktopToolEnvironment(eigene);
        for (const QString& name : namen) {
            const auto soll = f.erwartet.find(name);
            EXPECT_EQ(werkzeug.contains(name), soll != f.erwartet.end()) << f.name << ": " << name.toStdString();
            if (soll != f.erwartet.end()) {
                EXPECT_EQ(werkzeug.value(name), soll->second) << f.name << ": " << name.toStdString();
            }
        }
        EXPECT_EQ(werkzeug.value(QStringLiteral("PATH")), QStringLiteral("/usr/bin:/bin")) << f.name;
    }
}

// Each way the program starts a tool that may run on: the tool (a stand-in
// launcher that, as a desktop launcher does, closes every descriptor but
// its standard ones, starts a viewer and ends) leaves a viewer that runs
// without the program's paths and keeps the program copy's folder from
// being removed until it ends. The program itself takes no lock of its
// own for it, and a tool whose output the program reads still gives it.
TEST(DesktopTool, AToolThatOutlivesItsStartHoldsTheProgramsFolder)
{
    lxtest::TempDir dir;
    const auto halten = dir / "kopie" / ".in-benutzung";
    lxtest::WriteFile(halten, "");
    const auto betrachter = dir / "betrachter", starter = dir / "starter";
    lxtest::WriteFile(betrachter, "#!/bin/sh\n"
                                  "echo $$ >\"$1.pid\"\n"
                                  "env >\"$1.neu\" && mv \"$1.neu\" \"$1\"\n"
                                  "i=0\n"
                                  "while [ ! -e \"$1.weiter\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i + 1)); done\n");
    lxtest::WriteFile(starter, "#!/bin/bash\n"
                               "for f in /proc/$$/fd/*; do\n"
                               "    n=${f##*/}\n"
                               "    [ \"$n\" -gt 2 ] && eval \"exec $n>&-\"\n"
                               "done\n"
                               "'" + betrachter.string() + "' \"$1\" &\n"
                               "exit 0\n");
    for (const auto& datei : {betrachter, starter})
        std::filesystem::permissions(datei, std::filesystem::perms::owner_all);
    TUmgebung umgebung;
    umgebung.Setzen("LD_LIBRARY_PATH", (dir / "kopie" / "lib").string() + ":/vorher/lib");
    umgebung.Setzen("QT_PLUGIN_PATH", (dir / "kopie" / "plugins").string());
    umgebung.Setzen("LUMADEX_VORHER_LD_LIBRARY_PATH", "/vorher/lib");
    umgebung.Setzen("LUMADEX_VORHER_QT_PLUGIN_PATH", "");
    umgebung.Setzen("LUMADEX_PROGRAMM_SPERRE", halten.string());
    ASSERT_TRUE(OrdnerFrei(halten));

    const QString s = Q(starter);
    const std::pair<const char*, std::function<bool(const QString&)>> wege[] = {
        {"ShellExecute", [&](const QString& m) { return ShellExecute(s, "\"" + m + "\"", "", SW_SHOWNORMAL) > 32; }},
        {"StartAndWait", [&](const QString& m) { return StartAndWait(s, "\"" + m + "\"", "", 0); }},
        {"RunAndWait", [&](const QString& m) { return RunAndWait("\"" + s + "\" \"" + m + "\"", true) == 0; }},
        {"RunTool",
         [&](const QString& m) {
             return RunTool(s, {m}, 10000, false, ToolLifetime::MayOutliveStart).ExitCode == 0;
         }},
    };
    for (const auto& [weg, starten] : wege) {
        SCOPED_TRACE(weg);
        const auto merker = dir / weg;
        ASSERT_TRUE(starten(Q(merker)));
        ASSERT_TRUE(Abwarten(merker)) << "the viewer did not start";
        const std::string pid = QString::fromStdString(lxtest::ReadFile(merker.string() + ".pid")).trimmed().toStdString();
        const QStringList env = QString::fromStdString(lxtest::ReadFile(merker)).split('\n');
        EXPECT_TRUE(env.contains("LD_LIBRARY_PATH=/vorher/lib")) << env.join(' ').toStdString();
        EXPECT_TRUE(env.filter(QRegularExpression("^(QT_PLUGIN_PATH|LUMADEX_VORHER_|LUMADEX_PROGRAMM_SPERRE)")).isEmpty())
            << env.join(' ').toStdString();
        // The launcher has ended; the viewer holds the folder alone.
        EXPECT_FALSE(OrdnerFrei(halten));
        lxtest::WriteFile(merker.string() + ".weiter", "");
        ASSERT_TRUE(lxtest::EndeAbwarten(std::stoll(pid)));
        EXPECT_TRUE(OrdnerFrei(halten));
    }

    // A tool whose output is read (a query) keeps it.
    const ToolResult abfrage = RunTool("sh", {"-c", "echo betrachter.desktop"}, 10000, false);
    EXPECT_EQ(abfrage.Output, "betrachter.desktop\n");
    EXPECT_TRUE(OrdnerFrei(halten));
}
