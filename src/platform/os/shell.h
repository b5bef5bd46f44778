#pragma once
// Shell and processes: documents opened with their associated program
// (xdg-open), programs started with or without waiting, desktop shortcuts
// as freedesktop .desktop files. File and program names are Windows-form
// paths (or Linux paths); arguments that are absolute Windows-form paths
// are handed to Linux programs as Linux paths.
//
// None of these blocks the user interface: while waiting, pending events are
// let through when an application object exists. Every program started
// here is a desktop tool (desktop_tool.h): it runs in the desktop's
// environment, and one that may run on holds the program copy's folder.

#include <QString>
#include <QStringList>

#include "platform/os/desktop_tool.h"

// Windows show commands (accepted, only SW_HIDE / normal matter nowhere here).
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// ShellExecute with the default action: an executable file is started with
// the parameters (in folder, when given); any other file or folder is opened
// with its associated program. Result > 32 on success, else 2 (file not
// found), 3 (path not found) or 31 (no associated program / cannot start).
int ShellExecute(const QString& file, const QString& parameters, const QString& folder, int showCmd);

// The desktop entry of the program the desktop opens a MIME type or URL
// scheme with ("org.gnome.eog.desktop" for "image/jpeg", the mail program
// for "x-scheme-handler/mailto"), empty when none is known.
QString DefaultApplication(const QString& mimeType);
// The desktop entry of the program associated with the document's type,
// empty when none is known. The file must exist.
QString FindAssociatedApplication(const QString& document);
// Opens the document with its associated program (not waiting). False when
// the document is missing or no opener can be started.
bool OpenWithAssociated(const QString& document);
// Opens a text file in the desktop's viewer for plain text (the default
// program of "text/plain", started through its desktop entry), whatever
// the file's name ends in. Not waiting for the viewer.
enum class TextViewerOutcome {
    Started,
    DocumentMissing,
    // No default program for text/plain; its entry is not installed; or the
    // launcher failed for an entry whose program is not installed or that
    // runs in a terminal, when there is none to run it in.
    NoViewer,
    LaunchFailed,  // the viewer could not be started; Reason says why when the launcher did
};
struct TextViewerResult {
    TextViewerOutcome Outcome = TextViewerOutcome::LaunchFailed;
    QString Reason;  // the launcher's own error text (in the user's language)
};
TextViewerResult OpenAsText(const QString& document);

// What a tool run to its end left: whether it started and ended within its
// time, its exit code (-1 after a crash) and what it wrote.
struct ToolResult {
    bool Started = false;
    bool Finished = false;  // false: still running at the time-out, then killed
    int ExitCode = -1;
    QByteArray Output, Errors;
};
// Runs a tool that ends by itself (a launcher, a settings or query tool)
// and waits for it, at most timeoutMs (0: no limit), letting events
// through when asked. Its input is empty and its output and error text go
// to temporary files of this run, read when it ended: never to pipes,
// since a program the tool starts and leaves running inherits them and
// would die of SIGPIPE at its first write once the tool's pipe closed.
// Every tool runs in the desktop's environment (desktop_tool.h); one that
// may outlive its start (a launcher) holds the program copy's folder
// through its output, which is then not kept (Output stays empty).
ToolResult RunTool(const QString& program, const QStringList& arguments, int timeoutMs, bool letEventsThrough,
                   ToolLifetime lifetime = ToolLifetime::EndsWithTool);

// Splits a Windows command line ("C:\Programme\x" "a b" c) into program and
// arguments, double quotes grouping, absolute Windows paths made Linux paths.
QStringList SplitCommandLine(const QString& commandLine);

// Starts a command line. -1 when it cannot start. With wait, waits without
// limit and returns the exit code (-1 after a crash); without, returns 0.
// The waits of this and of StartAndWait let events through (event_wait.h).
int RunAndWait(const QString& commandLine, bool wait);
// Starts program with the arguments of commandLine in workingFolder (empty:
// the current folder). False when it cannot start; otherwise waits until it
// ends or timeoutMs passed (0: no limit) and returns true; a program still
// running after the time-out is left running.
bool StartAndWait(const QString& program, const QString& commandLine,
                  const QString& workingFolder, int timeoutMs);

// The shortcut file for a link name in a folder: folder + name + ".desktop".
QString ShortcutFileName(const QString& folder, const QString& linkName);
// Writes a desktop shortcut (Type=Application) to target with the arguments,
// working folder = the target's folder. False when the target is missing or
// the folder cannot be made; true when the file exists afterwards.
bool CreateShortcut(const QString& target, const QString& linkName, const QString& arguments,
                    const QString& folder);
