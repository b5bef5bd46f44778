#include "platform/core/safe_file.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

std::mutex g_mutex;

TSafeFileHook& ProcessHook()
{
    static TSafeFileHook hook;
    return hook;
}

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

QString FolderOf(const QString& linuxFile)
{
    const qsizetype slash = linuxFile.lastIndexOf(u'/');
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : linuxFile.left(slash);
}

// A temporary of ours: ".<name>.lxtmp<pid>-<random>", or ".<name>.lxtmp<pid>"
// as earlier versions named it.
const QRegularExpression& TempNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.lxtmp(\\d{1,10})(-[0-9a-z]{8})?$"));
    return pattern;
}

bool ProcessGone(long pid)
{
    return pid > 0 && pid != long(::getpid()) && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// A temporary untouched this long is no live write's: a write keeps its
// temporary's time fresh and puts it in place right after its last byte.
constexpr time_t kLeftoverAge = 24 * 60 * 60;

bool LongUntouched(const struct stat& st)
{
    return ::time(nullptr) - st.st_mtim.tv_sec > kLeftoverAge;
}

// Removes the temporaries that processes of this user left in the folder;
// once per folder and process. The pid in the name tells only of this
// machine: in a folder shared over the network the same pid may be another
// machine's live write, so a temporary also has to be long untouched.
void ClearLeftovers(const QString& folder)
{
    {
        static std::set<QString> cleared;
        const std::lock_guard lock(g_mutex);
        if (!cleared.insert(folder).second)
            return;
    }
    const int dfd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return;
    DIR* dir = ::fdopendir(dfd);
    if (!dir) {
        ::close(dfd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        const QRegularExpressionMatch m = TempNamePattern().match(name);
        if (!m.hasMatch() || !ProcessGone(m.captured(1).toLong()))
            continue;
        // Only plain files of our own: never a link, never another user's.
        struct stat st;
        if (::fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && LongUntouched(st))
            ::unlinkat(dfd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Why an existing target must not be replaced, 0 when it may be. A file
// the user made read-only (no write bit for its owner, the program's
// read-only attribute) or that this process may not write is refused: a
// rename needs only a writable folder and would replace it anyway. A file
// with further hard links is refused too: a rename would leave the other
// names with the old bytes, and writing into the file itself could leave
// every name with half a file after a crash. -1: the name was gone when
// its write access was asked.
int TargetRefusal(const struct stat& st, const QByteArray& path)
{
    if (!(st.st_mode & S_IWUSR))
        return EACCES;
    if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0)
        return errno == ENOENT ? -1 : errno;  // EACCES, EROFS, EIO, ... as it is
    if (st.st_nlink > 1)
        return EMLINK;
    return 0;
}

// Looks at a target that goes away between two looks before it counts as
// absent: another program's write renames its file over the target, and a
// file system that renames in steps (ntfs-3g links the old file to a name
// of its own and unlinks it before it links the new one under the name)
// leaves the name missing, or the old file with a second link, meanwhile.
constexpr int kTargetLooks = 100;

// The state of an existing target: 0 when there is none or it may be
// replaced, else the refusal (ELOOP for a link, EISDIR for no plain file).
int CheckTarget(const QString& target, struct stat& st, bool& exists)
{
    const QByteArray path = Native(target);
    for (int look = 0; look < kTargetLooks; ++look) {
        exists = ::lstat(path.constData(), &st) == 0;
        if (!exists)
            return 0;
        if (S_ISLNK(st.st_mode))
            return ELOOP;
        if (!S_ISREG(st.st_mode))
            return EISDIR;
        const int refusal = TargetRefusal(st, path);
        if (refusal == EMLINK && look + 1 < kTargetLooks)
            continue;  // may be such a second link for a moment
        if (refusal >= 0)
            return refusal;
    }
    exists = false;  // it keeps going away: no file of its own stands there
    return 0;
}

}  // namespace

QString RandomNamePart()
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString part;
    for (int i = 0; i < 8; ++i)
        part += QLatin1Char(digits[QRandomGenerator::system()->bounded(36)]);
    return part;
}

bool SafeWriteUnderway(const QString& linuxTarget)
{
    const QString folder = FolderOf(linuxTarget);
    const QString prefix = u'.' + linuxTarget.mid(linuxTarget.lastIndexOf(u'/') + 1).left(64) + QStringLiteral(".lxtmp");
    DIR* dir = ::opendir(Native(folder).constData());
    if (!dir)
        return false;
    bool underway = false;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.startsWith(prefix))
            continue;
        const QRegularExpressionMatch m = TempNamePattern().match(name);
        const long pid = m.hasMatch() ? m.captured(1).toLong() : 0;
        if (pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM)) {
            underway = true;
            break;
        }
    }
    ::closedir(dir);
    return underway;
}

void SafeFileHookSet(TSafeFileHook hook)
{
    const std::lock_guard lock(g_mutex);
    ProcessHook() = std::move(hook);
}

TSafeFile::TSafeFile(const QString& linuxTarget, TSafeFileHook hook) : target_(linuxTarget), hook_(std::move(hook)) {}

TSafeFile::~TSafeFile()
{
    Discard();
}

namespace {

// The seams' answer for a step: the caller's first, then the process-wide
// one; 0 lets it go on.
int AskSeams(const TSafeFileHook& hook, TSafeFileStep step, const QString& path)
{
    int e = hook ? hook(step, path) : 0;
    if (e == 0) {
        TSafeFileHook process;
        {
            const std::lock_guard lock(g_mutex);
            process = ProcessHook();
        }
        e = process ? process(step, path) : 0;
    }
    return e;
}

// fsync of a folder: 0, or errno. A file system that cannot sync folders
// answers EINVAL, which counts as synced.
int FsyncFolder(const QString& linuxFolder)
{
    const int fd = ::open(Native(linuxFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int e = 0;
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            e = errno == EINVAL ? 0 : errno;
            break;
        }
    }
    ::close(fd);
    return e;
}

}  // namespace

bool TSafeFile::Ask(TSafeFileStep step, const QString& path)
{
    const int e = AskSeams(hook_, step, path);
    return e == 0 || Failed(e);
}

bool TSafeFile::Failed(int error)
{
    error_ = error;
    Discard();
    errno = error;
    return false;
}

bool TSafeFile::Open()
{
    Discard();
    error_ = 0;
    const QString folder = FolderOf(target_);
    struct stat st;
    bool exists = false;
    if (const int refusal = CheckTarget(target_, st, exists))
        return Failed(refusal);
    const mode_t mode = exists ? mode_t(st.st_mode & 07777) : 0666;  // a new file: less the umask
    ClearLeftovers(folder);
    // The name's start tells whose temporary it is; it is kept short enough
    // for the whole name to fit a file name.
    const QString name = target_.mid(target_.lastIndexOf(u'/') + 1).left(64);
    const QString stem = folder + u'/' + u'.' + name + QStringLiteral(".lxtmp") + QString::number(::getpid()) + u'-';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = stem + RandomNamePart();
        if (!Ask(TSafeFileStep::Create, candidate))
            return false;
        do
            fd_ = ::open(Native(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ >= 0) {
            temp_ = candidate;
            break;
        }
        if (errno != EEXIST)
            return Failed(errno);
    }
    if (fd_ < 0)
        return Failed(EEXIST);
    if (exists) {
        // The replacement keeps the file's owner where this user may give
        // it (the group for a member of it, both for the superuser), then
        // its mode, which a change of owner may have cut.
        if (::fchown(fd_, st.st_uid, st.st_gid) != 0 && ::fchown(fd_, uid_t(-1), st.st_gid) != 0) {
            // Owned by this user then, as any new file of it.
        }
        ::fchmod(fd_, mode);
    }
    return true;
}

bool TSafeFile::Write(const char* data, std::size_t size)
{
    if (fd_ < 0)
        return Failed(error_ ? error_ : EBADF);
    do {
        if (!Ask(TSafeFileStep::Write, temp_))
            return false;
        std::size_t piece = std::min<std::size_t>(size, 1 << 16);
        while (piece > 0) {
            const ssize_t n = ::write(fd_, data, piece);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return Failed(n < 0 ? errno : ENOSPC);
            data += n;
            piece -= std::size_t(n);
            size -= std::size_t(n);
        }
    } while (size > 0);
    return true;
}

bool TSafeFile::Commit(bool replace, TCommitSync sync)
{
    if (fd_ < 0)
        return Failed(error_ ? error_ : EBADF);
    if (sync == TCommitSync::InCommit) {
        if (!Ask(TSafeFileStep::Sync, temp_))
            return false;
        if (::fsync(fd_) != 0)
            return Failed(errno);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        return Failed(errno);
    if (!Ask(TSafeFileStep::Rename, temp_))
        return false;
    // The target may have changed since Open (made read-only, linked).
    if (replace) {
        struct stat st;
        bool exists = false;
        if (const int refusal = CheckTarget(target_, st, exists))
            return Failed(refusal);
    }
    const bool placed = replace ? ::rename(Native(temp_).constData(), Native(target_).constData()) == 0
                                : RenameNoReplace(temp_, target_);
    if (!placed)
        return Failed(errno);
    temp_.clear();
    // The file is in place: a folder that cannot be synced is not reported.
    if (sync == TCommitSync::InCommit && AskSeams(hook_, TSafeFileStep::SyncFolder, FolderOf(target_)) == 0)
        SyncFolderOf(target_);
    return true;
}

void TSafeFile::Discard()
{
    const int e = errno;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty())
        ::unlink(Native(temp_).constData());
    temp_.clear();
    errno = e;
}

bool RenameNoReplace(const QString& fromLinux, const QString& toLinux)
{
    const QByteArray from = Native(fromLinux), to = Native(toLinux);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // A file system without the flag: a hard link fails on a taken name.
    if (::link(from.constData(), to.constData()) == 0)
        return ::unlink(from.constData()) == 0;
    if (errno == EEXIST)
        return false;
    // Nor links (FAT cards): the name is tested, then taken.
    struct stat st;
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

void SyncFolderOf(const QString& linuxFile)
{
    FsyncFolder(FolderOf(linuxFile));
}

namespace {

// File systems whose syncfs does not reach the medium: the kernel writes
// their cached pages to the server or the daemon, which is not asked to
// write anything out (only a sync of a file asks it).
bool SyncfsReachesMedium(int fd)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x65735546UL:  // FUSE (sshfs, ntfs-3g, fusefat, ...)
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x01021997UL:  // 9p
    case 0x00C36400UL:  // Ceph
    case 0x6B414653UL:  // AFS
    case 0x73757245UL:  // Coda
        return false;
    default:
        return true;
    }
}

// fdatasync of a file by its path: 0, or errno.
int SyncFileByPath(const QString& linuxFile)
{
    const int fd = ::open(Native(linuxFile).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int e = 0;
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR) {
            e = errno;
            break;
        }
    }
    ::close(fd);
    return e;
}

}  // namespace

TSyncBatch::TSyncBatch(const QString& linuxFolder, TSafeFileHook hook, TWay way)
    : folder_(linuxFolder), hook_(std::move(hook))
{
    while (folder_.size() > 1 && folder_.endsWith(u'/'))
        folder_.chop(1);
    fd_ = ::open(Native(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        openError_ = errno;
    else
        wholeFileSystem_ = way == TWay::Auto && SyncfsReachesMedium(fd_);
}

TSyncBatch::~TSyncBatch()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void TSyncBatch::Add(const QString& linuxFile)
{
    files_.push_back(linuxFile);
}

bool TSyncBatch::Sync()
{
    const std::vector<QString> files = std::move(files_);
    files_.clear();
    int e = AskSeams(hook_, TSafeFileStep::SyncFolder, folder_);
    if (e == 0 && fd_ < 0)
        e = openError_ ? openError_ : EBADF;
    if (e == 0 && wholeFileSystem_) {
        // Since Linux 5.8 syncfs also tells the write errors met since the
        // folder was opened (before the batch's first file was written).
        while (::syncfs(fd_) != 0) {
            if (errno != EINTR) {
                e = errno;
                break;
            }
        }
    } else if (e == 0) {
        for (const QString& file : files) {
            e = AskSeams(hook_, TSafeFileStep::Sync, file);
            if (e == 0)
                e = SyncFileByPath(file);
            if (e != 0)
                break;
        }
        if (e == 0) {
            while (::fsync(fd_) != 0) {
                if (errno != EINTR) {
                    e = errno == EINVAL ? 0 : errno;  // a folder that cannot be synced
                    break;
                }
            }
        }
    }
    errno = e;
    return e == 0;
}

bool SyncFolder(const QString& linuxFolder, const TSafeFileHook& hook)
{
    int e = AskSeams(hook, TSafeFileStep::SyncFolder, linuxFolder);
    if (e == 0)
        e = FsyncFolder(linuxFolder);
    errno = e;
    return e == 0;
}
