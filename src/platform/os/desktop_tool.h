#pragma once
// Tools of the desktop that the program starts (text viewer, picture
// viewers and editors, the opener, the mail hand-off, the wallpaper and
// sound tools) run in the desktop's environment, not in the program's.
//
// Started from a CD-R tree, the program runs with the tree's libraries and
// Qt plugins on LD_LIBRARY_PATH and QT_PLUGIN_PATH; the start script keeps
// the values it found in LUMADEX_VORHER_LD_LIBRARY_PATH and
// LUMADEX_VORHER_QT_PLUGIN_PATH (empty for one that was not set), and a tool
// gets those back: the desktop's viewer must not load the tree's Qt.
//
// Run from a copy of the tree's program folder, the program holds that
// folder with a shared lock on its file ".in-benutzung" (named in
// LUMADEX_PROGRAMM_SPERRE), so a newer medium's start does not remove it.
// A tool that may leave a program running after it ended (a launcher hands
// off to the viewer, an editor runs on) holds the folder too: its standard
// output is that file, with its own shared lock, and what the tool leaves
// running inherits it. (A launcher closes every other descriptor before it
// starts the viewer; standard output it keeps.) Its output then goes to
// that file.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Whether a tool ends with its start or may leave a program running.
enum class ToolLifetime { EndsWithTool, MayOutliveStart };

// The environment of a desktop tool: `own` (the program's) with the paths
// the start script set for the program alone put back as they were.
QProcessEnvironment DesktopToolEnvironment(const QProcessEnvironment& own);
QProcessEnvironment DesktopToolEnvironment();
// The file that holds the program copy's folder, from `own`; empty when the
// program does not run from such a copy (or the file is not there).
QString ProgramHoldFile(const QProcessEnvironment& own);
// Sets up `p` (not started yet) for a desktop tool: its environment, and
// for a tool that may outlive its start its standard output as the holder
// of the program copy's folder (see above). Call before start(); a standard
// output set afterwards takes the holder's place.
void PrepareDesktopTool(QProcess& p, ToolLifetime lifetime);
// Starts `p` (program and arguments set) and waits up to `timeoutMs` until
// it runs its program; no lock call of this program runs meanwhile (see
// platform/core/child_start.h). False when it did not start.
bool StartTool(QProcess& p, int timeoutMs);
// Starts a desktop tool that runs on by itself (QProcess::startDetached),
// set up as PrepareDesktopTool does for a tool that may outlive its start.
// `folder` empty: the program's current folder. False when it cannot start.
bool StartDesktopToolDetached(const QString& program, const QStringList& arguments, const QString& folder = {},
                              qint64* pid = nullptr);
