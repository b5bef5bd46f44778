#include "platform/os/desktop_tool.h"

#include "platform/core/child_start.h"

#include <QFileInfo>

#include <sys/file.h>
#include <unistd.h>

namespace {

// The variables the start script sets for the program alone, each with the
// one that keeps the value it found.
const char* const kProgrammPfade[][2] = {
    {"LD_LIBRARY_PATH", "LUMADEX_VORHER_LD_LIBRARY_PATH"},
    {"QT_PLUGIN_PATH", "LUMADEX_VORHER_QT_PLUGIN_PATH"},
};
const char kHalteDatei[] = "LUMADEX_PROGRAMM_SPERRE";

// Runs in the started tool before its program: its standard output (the
// hold file, opened anew for it) gets a shared lock of its own, which
// lasts as long as any process keeps that output. Never waits: only a
// removal of the folder takes the lock exclusively, and none can while the
// program's own lock is held.
void HaltenImKind() { (void)::flock(STDOUT_FILENO, LOCK_SH | LOCK_NB); }

}  // namespace

QProcessEnvironment DesktopToolEnvironment(const QProcessEnvironment& own)
{
    QProcessEnvironment env = own;
    for (const auto& [pfad, vorher] : kProgrammPfade) {
        const QString name = QString::fromLatin1(vorher);
        if (!env.contains(name))
            continue;  // not started by the script: the paths are the desktop's
        const QString wert = env.value(name);
        env.remove(name);
        if (wert.isEmpty())
            env.remove(QString::fromLatin1(pfad));
        else
            env.insert(QString::fromLatin1(pfad), wert);
    }
    env.remove(QString::fromLatin1(kHalteDatei));
    return env;
}

QProcessEnvironment DesktopToolEnvironment() { return DesktopToolEnvironment(QProcessEnvironment::systemEnvironment()); }

QString ProgramHoldFile(const QProcessEnvironment& own)
{
    const QString datei = own.value(QString::fromLatin1(kHalteDatei));
    const QFileInfo info(datei);
    return !datei.isEmpty() && info.isAbsolute() && info.isFile() ? datei : QString();
}

void PrepareDesktopTool(QProcess& p, ToolLifetime lifetime)
{
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    p.setProcessEnvironment(DesktopToolEnvironment(own));
    const QString halten = ProgramHoldFile(own);
    if (lifetime != ToolLifetime::MayOutliveStart || halten.isEmpty())
        return;
    // Its error output stays where it was asked to go; a forwarded
    // standard output gives way to the holder.
    if (p.processChannelMode() == QProcess::ForwardedChannels)
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else if (p.processChannelMode() == QProcess::ForwardedOutputChannel)
        p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardOutputFile(halten, QIODevice::Append);
    p.setChildProcessModifier(HaltenImKind);
}

bool StartDesktopToolDetached(const QString& program, const QStringList& arguments, const QString& folder,
                              qint64* pid)
{
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    QProcess p;
    p.setProcessEnvironment(DesktopToolEnvironment(own));
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    const QString halten = ProgramHoldFile(own);
    if (halten.isEmpty()) {
        p.setProgram(program);
        p.setArguments(arguments);
    } else {
        // A detached start runs no code of ours in the child: a shell takes
        // the lock on the output it got and then becomes the tool.
        p.setStandardOutputFile(halten, QIODevice::Append);
        p.setProgram(QStringLiteral("/bin/sh"));
        p.setArguments(QStringList{QStringLiteral("-c"), QStringLiteral("flock -sn 1 2>/dev/null; exec \"$@\""),
                                   QStringLiteral("sh"), program} +
                       arguments);
    }
    const lx::TChildStart turn;
    return p.startDetached(pid);
}

bool StartTool(QProcess& p, int timeoutMs)
{
    const lx::TChildStart turn;
    p.start();
    return p.waitForStarted(timeoutMs);
}
