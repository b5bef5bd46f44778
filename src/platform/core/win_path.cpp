/*
 * Translates Windows-style paths into Linux paths and back through the process-wide drive map.
 * WinToLinux turns separators into backslashes, strips extended-length prefixes and picks a drive
 * from a letter, a UNC share or the current folder. It then folds "." and ".." by text with
 * FoldComponents and walks the components on disk with ResolveUnder, matching names
 * case-insensitively while they exist. LinuxToWin works back by text alone, taking the drive whose
 * root holds the path. The rest are string helpers that expand and split Windows names, where only
 * backslash and colon separate.
 */
#include "platform/core/win_path.h"

#include "platform/core/drive_map.h"
#include "platform/core/exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

namespace {

bool IsLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Fold "." and ".." (never above the start).
QStringList FoldComponents(const QStringList& parts)
{
    // Folding happens before any folder is read: "a\..\..\b\.\c" gives [b, c], the second ".."
    // being dropped at the start, and empty parts from doubled separators vanish.
    QStringList out;
    for (const QString& p : parts) {
        if (p.isEmpty() || p == u".")
            continue;
        if (p == u"..") {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out << p;
    }
    return out;
}

// The name in folder `dir` that equals `name` but for case; of several, the
// first in code order. Empty when there is none. The folder is read as it
// lies: a new file's path is resolved against a folder that may hold
// thousands of names (a CD-R tree being filled), and sorting them all for
// each file made the copy grow with the square of its pictures.
QString CaseInsensitiveMatch(const QString& dir, const QString& name, const TFolderReadHook& beforeRead)
{
    QString match;
    // A hook that returns non-zero makes the folder count as unreadable, so there is no match.
    if (beforeRead && beforeRead(dir) != 0)
        return match;
    DIR* d = ::opendir(QFile::encodeName(dir).constData());
    if (!d)
        return match;
    // An ASCII name can only match a name that equals it but for ASCII case:
    // the others are passed over without decoding them.
    const QByteArray wanted = QFile::encodeName(name);
    // For an ASCII name strcasecmp rejects most entries without decoding; a non-ASCII name goes to
    // the Qt comparison, which folds case beyond ASCII.
    const bool ascii = std::all_of(wanted.begin(), wanted.end(), [](char c) { return (c & 0x80) == 0; });
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        if (ascii && ::strcasecmp(e->d_name, wanted.constData()) != 0)
            continue;
        const QString n = QFile::decodeName(e->d_name);
        // Keeps the smallest matching name by QString order, so the result does not depend on
        // readdir order.
        if (n.compare(name, Qt::CaseInsensitive) == 0 && (match.isEmpty() || n < match))
            match = n;
    }
    ::closedir(d);
    return match;
}

// Appends the components to a Linux base folder: exact name first, then a
// case-insensitive match; once a component is missing the rest is appended
// as written.
QString ResolveUnder(const QString& base, const QStringList& components, const TFolderReadHook& beforeRead)
{
    QString cur = base;
    bool resolving = true;
    for (const QString& comp : components) {
        QString next = (cur.endsWith(u'/') ? cur : cur + u'/') + comp;
        // The exact name is tried first, so the folder is read only on a miss. Example: base
        // /mnt/d, components Photos, new, x.jpg, where only photos exists: this gives
        // /mnt/d/photos; new has no match, so resolving stops and the result is
        // /mnt/d/photos/new/x.jpg with no further folder reads.
        if (resolving && !QFileInfo::exists(next)) {
            const QString match = CaseInsensitiveMatch(cur, comp, beforeRead);
            if (match.isEmpty())
                resolving = false;
            else
                next = (cur.endsWith(u'/') ? cur : cur + u'/') + match;
        }
        cur = next;
    }
    return cur;
}

QString CurrentLinuxDir()
{
    return QDir::cleanPath(QDir::currentPath());
}

}  // namespace

bool IsAbsoluteWinPath(const QString& path)
{
    if (path.size() >= 3 && IsLetter(path[0]) && path[1] == u':'
        && (path[2] == u'\\' || path[2] == u'/'))
        return true;
    return path.startsWith(u"\\\\");
}

QChar DriveLetterOf(const QString& winPath)
{
    if (winPath.size() >= 2 && IsLetter(winPath[0]) && winPath[1] == u':')
        return winPath[0].toUpper();
    return QChar();
}

std::optional<QString> WinToLinux(const QString& winPath)
{
    return WinToLinux(winPath, TFolderReadHook());
}

std::optional<QString> WinToLinux(const QString& winPath, const TFolderReadHook& beforeRead)
{
    // Only a single leading slash marks a Linux path, which is still folded and resolved
    // case-insensitively from /. A relative Linux path falls through and is read as a Windows
    // path.
    if (winPath.startsWith(u'/') && !winPath.startsWith(u"//")) {
        // Already a Linux path.
        return ResolveUnder(QStringLiteral("/"), FoldComponents(winPath.split(u'/')), beforeRead);
    }
    QString p = winPath;
    p.replace(u'/', u'\\');
    // The extended-length prefix Windows uses for long paths.
    if (p.startsWith(u"\\\\?\\UNC\\", Qt::CaseInsensitive))
        p = QStringLiteral("\\\\") + p.mid(8);
    else if (p.startsWith(u"\\\\?\\"))
        p = p.mid(4);
    TDriveMap& map = TDriveMap::Instance();

    if (p.startsWith(u"\\\\")) {
        QStringList parts = p.mid(2).split(u'\\');
        // Both server and share are needed, and the share must be in the drive map; otherwise
        // there is no translation.
        if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty())
            return std::nullopt;
        auto drive = map.DriveOfShare(parts[0], parts[1]);
        if (!drive)
            return std::nullopt;
        return ResolveUnder(drive->root, FoldComponents(parts.mid(2)), beforeRead);
    }

    const QString cwd = CurrentLinuxDir();
    QChar letter = DriveLetterOf(p);
    QString rest = p;
    std::optional<TDriveInfo> drive;
    if (!letter.isNull()) {
        drive = map.Drive(letter);
        if (!drive || !drive->Ready())
            return std::nullopt;  // no such drive, or no medium in it
        rest = p.mid(2);
    } else {
        drive = map.DriveOfLinuxPath(cwd);
    }
    // A rooted path ("\x" or "D:\x") starts at the drive root. Without a letter the drive is the
    // current folder's, and a current folder outside every drive gives no translation.
    if (rest.startsWith(u'\\') || !drive) {
        if (!drive)
            return std::nullopt;
        return ResolveUnder(drive->root, FoldComponents(rest.split(u'\\')), beforeRead);
    }
    // Relative: to the current folder when it lies on that drive, else the drive root.
    auto cwdDrive = map.DriveOfLinuxPath(cwd);
    QStringList base;
    if (cwdDrive && cwdDrive->letter == drive->letter) {
        // Example: D mapped to /mnt/d, current folder /mnt/d/work: "D:pics\a.jpg" becomes
        // /mnt/d/work/pics/a.jpg. The current folder's parts are folded together with the path, so
        // ".." can leave the current folder but never climb above the drive root.
        QString relCwd = cwd.mid(drive->root == u"/" ? 0 : drive->root.size());
        base = relCwd.split(u'/', Qt::SkipEmptyParts);
    }
    return ResolveUnder(drive->root, FoldComponents(base + rest.split(u'\\')), beforeRead);
}

std::optional<QByteArray> WinToLinuxName(const QString& winPath)
{
    const std::optional<QString> linuxPath = WinToLinux(winPath);
    if (!linuxPath)
        return std::nullopt;
    return QFile::encodeName(*linuxPath);
}

QString WinToLinuxOrThrow(const QString& winPath)
{
    auto p = WinToLinux(winPath);
    if (!p) {
        // Names the missing drive: for \\srv\sh\x the first four backslash sections give \\srv\sh;
        // otherwise the letter part, such as C:.
        QString drive = winPath.startsWith(u"\\\\") ? winPath.section(u'\\', 0, 3)
                                                    : ExtractFileDrive(winPath);
        throw EPathError(QStringLiteral("Laufwerk %1 ist nicht vorhanden (Pfad \"%2\")")
                             .arg(drive, winPath));
    }
    return *p;
}

std::optional<QString> LinuxToWin(const QString& linuxPath)
{
    QString path = linuxPath;
    // A relative path is taken from the current folder and the result cleaned, so ".." is folded
    // before the drive is looked up.
    if (!path.startsWith(u'/'))
        path = CurrentLinuxDir() + u'/' + path;
    path = QDir::cleanPath(path);
    auto drive = TDriveMap::Instance().DriveOfLinuxPath(path);
    if (!drive)
        return std::nullopt;
    // Root /mnt/d and path /mnt/d/a/b give rel a/b, hence D:\a\b; the root itself gives D:\. Names
    // keep their case as given.
    QString rel = drive->root == u"/" ? path.mid(1) : path.mid(drive->root.size() + 1);
    // A "\" inside a Linux name has no Windows form.
    if (rel.contains(u'\\'))
        return std::nullopt;
    return QString(drive->letter) + QStringLiteral(":\\") + rel.replace(u'/', u'\\');
}

QString LinuxToWinOrSelf(const QString& linuxPath)
{
    // When no drive covers the path the Linux path itself comes back, so callers can receive
    // either form.
    return LinuxToWin(linuxPath).value_or(linuxPath);
}

QString GetCurrentDir()
{
    return LinuxToWinOrSelf(CurrentLinuxDir());
}

bool SetCurrentDir(const QString& winPath)
{
    auto p = WinToLinux(winPath);
    // False both when the name cannot be translated and when changing folder fails.
    return p && QDir::setCurrent(*p);
}

QString ExpandFileName(const QString& winPath)
{
    // Works on text only: nothing is read from disk and names keep their case; only the current
    // folder comes from the system.
    QString p = winPath;
    p.replace(u'/', u'\\');
    QString prefix;
    QString rest;
    if (p.startsWith(u"\\\\")) {
        QStringList parts = p.mid(2).split(u'\\');
        prefix = QStringLiteral("\\\\") + parts.value(0) + u'\\' + parts.value(1);
        rest = parts.mid(2).join(u'\\');
    } else if (!DriveLetterOf(p).isNull()) {
        prefix = QString(DriveLetterOf(p)) + u':';
        rest = p.mid(2);
        if (!rest.startsWith(u'\\')) {
            const QString cur = GetCurrentDir();
            // A drive-relative name such as D:x is joined to the current folder only when that
            // lies on the same drive; otherwise it starts at the drive root.
            if (DriveLetterOf(cur) == DriveLetterOf(p))
                rest = cur.mid(2) + u'\\' + rest;
        }
    } else {
        const QString cur = GetCurrentDir();
        prefix = ExtractFileDrive(cur);
        rest = p.startsWith(u'\\') ? p : cur.mid(prefix.size()) + u'\\' + p;
    }
    const QStringList parts = FoldComponents(rest.split(u'\\'));
    QString out = prefix + u'\\' + parts.join(u'\\');
    if (p.endsWith(u'\\') && !out.endsWith(u'\\'))
        out += u'\\';
    return out;
}

QString IncludeTrailingBackslash(const QString& s)
{
    return s.endsWith(u'\\') ? s : s + u'\\';
}

QString ExcludeTrailingBackslash(const QString& s)
{
    return s.endsWith(u'\\') ? s.left(s.size() - 1) : s;
}

namespace {

qsizetype LastDelimiter(const QString& s, const QString& delims)
{
    // Index of the last character of s found in delims, -1 when there is none.
    for (qsizetype i = s.size() - 1; i >= 0; --i)
        if (delims.contains(s[i]))
            return i;
    return -1;
}

}  // namespace

QString ExtractFilePath(const QString& s)
{
    return s.left(LastDelimiter(s, QStringLiteral("\\:")) + 1);
}

QString ExtractFileDir(const QString& s)
{
    qsizetype i = LastDelimiter(s, QStringLiteral("\\:"));
    // Drops the final backslash except a root's: C:\a\b.txt gives C:\a, C:\b.txt gives C:\.
    if (i > 0 && s[i] == u'\\' && s[i - 1] != u'\\' && s[i - 1] != u':')
        --i;
    return s.left(i + 1);
}

QString ExtractFileName(const QString& s)
{
    return s.mid(LastDelimiter(s, QStringLiteral("\\:")) + 1);
}

QString ExtractFileExt(const QString& s)
{
    qsizetype i = LastDelimiter(s, QStringLiteral(".\\:"));
    // A dot counts only after the last separator: x.tar.gz gives .gz, C:\a.b\c gives nothing.
    return i >= 0 && s[i] == u'.' ? s.mid(i) : QString();
}

QString ExtractFileDrive(const QString& s)
{
    if (!DriveLetterOf(s).isNull())
        return s.left(2);
    if (s.startsWith(u"\\\\")) {
        qsizetype server = s.indexOf(u'\\', 2);
        if (server < 0)
            return QString();
        qsizetype share = s.indexOf(u'\\', server + 1);
        // \\server\share\x gives \\server\share; \\server\share alone comes back whole, and
        // \\server without a share gives nothing.
        return share < 0 ? s : s.left(share);
    }
    return QString();
}

QString ChangeFileExt(const QString& s, const QString& ext)
{
    qsizetype i = LastDelimiter(s, QStringLiteral(".\\:"));
    // The new extension carries its own dot and is appended when there is none: a.txt with .bak
    // gives a.bak, and dir.x\file gives dir.x\file.bak.
    if (i < 0 || s[i] != u'.')
        i = s.size();
    return s.left(i) + ext;
}
