#include "platform/dbf/file_io.h"
#include "platform/dbf/lock_wait.h"

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace dbf {

namespace {

IoFaultHook& FaultHook()
{
    static auto* hook = new IoFaultHook;  // never destroyed: used by closes at exit
    return *hook;
}

IoErrnoHook& ErrnoHook()
{
    static auto* hook = new IoErrnoHook;  // never destroyed, as FaultHook
    return *hook;
}

// True (errno set) when the errno seam fails this operation.
bool ErrnoFaulted(IoOp op, const std::string& path)
{
    IoErrnoHook& hook = ErrnoHook();
    if (!hook) return false;
    const int code = hook(op, path);
    if (code == 0) return false;
    errno = code;
    return true;
}

// True (errno EIO, or the errno seam's) when a test seam fails this operation.
bool Faulted(IoOp op, const std::string& path)
{
    if (ErrnoFaulted(op, path)) return true;
    IoFaultHook& hook = FaultHook();
    if (hook && hook(op, path)) {
        errno = EIO;
        return true;
    }
    return false;
}

std::string FdPath(int fd) { return "fd:" + std::to_string(fd); }

// pread/pwrite until the whole range is done; a short transfer is retried from
// where it stopped, an interruption by a signal is retried, end of file or an
// error fails.
template <typename Byte, typename Transfer>
bool TransferAll(int fd, Byte* p, std::size_t size, std::uint64_t offset, Transfer transfer)
{
    while (size > 0) {
        ssize_t n = transfer(fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

}  // namespace

bool ReadAt(int fd, void* data, std::size_t size, std::uint64_t offset)
{
    return TransferAll(fd, static_cast<char*>(data), size, offset, ::pread);
}

void SetIoFaultHook(IoFaultHook hook) { FaultHook() = std::move(hook); }

void SetIoErrnoHook(IoErrnoHook hook) { ErrnoHook() = std::move(hook); }

bool MediumCannot(int code)
{
    return code == ENOSYS || code == EOPNOTSUPP || code == ENOTSUP || code == ENOLCK || code == EROFS;
}

namespace {
struct MediumNotes {
    std::mutex mutex;
    std::deque<std::string> notes;
};
MediumNotes& Medium()
{
    static auto* notes = new MediumNotes;  // never destroyed, as FaultHook
    return *notes;
}
}  // namespace

std::string NoteMediumRefusal(std::string message)
{
    MediumNotes& m = Medium();
    const std::lock_guard<std::mutex> lock(m.mutex);
    if (std::find(m.notes.begin(), m.notes.end(), message) == m.notes.end()) {
        m.notes.push_back(message);
        if (m.notes.size() > 64) m.notes.pop_front();
    }
    return message;
}

bool MediumRefusalOf(const std::string& reason)
{
    if (reason.empty()) return false;
    MediumNotes& m = Medium();
    const std::lock_guard<std::mutex> lock(m.mutex);
    for (const std::string& note : m.notes)
        if (reason.find(note) != std::string::npos) return true;
    return false;
}

namespace {
IoReadFaultHook& ReadFaultHook()
{
    static auto* hook = new IoReadFaultHook;  // never destroyed, as FaultHook
    return *hook;
}
}  // namespace

void SetIoReadFaultHook(IoReadFaultHook hook) { ReadFaultHook() = std::move(hook); }

bool ReadFaulted(const std::string& path)
{
    IoReadFaultHook& hook = ReadFaultHook();
    if (hook && hook(path)) {
        errno = EIO;
        return true;
    }
    return false;
}

bool WriteAt(int fd, const void* data, std::size_t size, std::uint64_t offset)
{
    if (Faulted(IoOp::Write, FdPath(fd))) return false;
    return TransferAll(fd, static_cast<const char*>(data), size, offset, ::pwrite);
}

bool SyncFile(int fd)
{
    if (Faulted(IoOp::Sync, FdPath(fd))) return false;
    return ::fdatasync(fd) == 0;
}

void StartWriteback(int fd, std::uint64_t offset, std::uint64_t length)
{
    (void)::sync_file_range(fd, off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
}

bool TruncateFile(int fd, std::uint64_t size)
{
    if (Faulted(IoOp::Truncate, FdPath(fd))) return false;
    return ::ftruncate(fd, off_t(size)) == 0;
}

bool SyncFolderOf(const std::string& path)
{
    if (Faulted(IoOp::Sync, path)) return false;
    std::size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync folders
    ::close(fd);
    return ok;
}

bool RenameFile(const std::string& from, const std::string& to)
{
    if (Faulted(IoOp::Rename, from)) return false;
    return ::rename(from.c_str(), to.c_str()) == 0 && SyncFolderOf(to);
}

bool UnlinkFile(const std::string& path)
{
    if (Faulted(IoOp::Unlink, path)) return false;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
    return SyncFolderOf(path);
}

namespace {

// One byte at `offset`, for a lock of `type`.
struct flock ByteRange(short type, std::uint64_t offset)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = 1;
    return fl;
}

// The errno seam for a lock or lock query: its path is the file's own, read
// back from the descriptor (only while a hook is set).
bool LockFaulted(int fd)
{
    if (!ErrnoHook()) return false;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    return ErrnoFaulted(IoOp::Lock, n > 0 ? std::string(target, std::size_t(n)) : FdPath(fd));
}

}  // namespace

bool LockByte(int fd, short type, std::uint64_t offset)
{
    if (LockFaulted(fd)) return false;
    struct flock fl = ByteRange(type, offset);
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool LockedByOther(int fd, short type, std::uint64_t offset)
{
    return LockedByOther(fd, type, offset, 1);
}

bool LockedByOther(int fd, short type, std::uint64_t offset, std::uint64_t length)
{
    if (LockFaulted(fd)) return true;
    struct flock fl = ByteRange(type, offset);
    fl.l_len = off_t(length);
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return true;
    return fl.l_type != F_UNLCK;
}

bool LockByteWait(int fd, short type, std::uint64_t offset, int timeoutMs)
{
    auto until = LockWaitNow() + std::chrono::milliseconds(timeoutMs);
    for (bool first = true;; first = false) {
        if (LockByte(fd, type, offset)) return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
        if (LockWaitNow() >= until) return false;
        if (first) ReleaseHeldIndexLocks();
        LockWaitPause(std::chrono::milliseconds(2));
    }
}

namespace {

LockSupportProbe& Probe()
{
    static auto* probe = new LockSupportProbe;
    return *probe;
}

// Undoes the octal escapes of /proc/self/mountinfo ("\040" for a blank).
std::string Unescaped(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        auto octal = [&](std::size_t k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool HasOption(const std::string& options, const std::string& wanted)
{
    std::size_t start = 0;
    while (start <= options.size()) {
        const std::size_t end = std::min(options.find(',', start), options.size());
        const std::string option = options.substr(start, end - start);
        if (option == wanted || option.rfind(wanted + "=", 0) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

namespace {

// The mount of /proc/self/mountinfo that holds the resolved path `file`
// (the longest mount point that contains it): its point, type and options.
void MountOf(const std::string& mountInfo, const std::string& file, std::string& bestPoint, std::string& bestType,
             std::string& bestOptions)
{
    std::istringstream mounts(mountInfo);
    std::string line;
    while (std::getline(mounts, line)) {
        // id parent major:minor root mount-point options [fields] - type source super-options
        std::istringstream in(line);
        std::string id, parent, device, root, point, options, field;
        in >> id >> parent >> device >> root >> point >> options;
        while (in >> field && field != "-") {
        }
        std::string type, source, superOptions;
        in >> type >> source >> superOptions;
        point = Unescaped(point);
        const bool contains = point == "/" || file == point || file.rfind(point + "/", 0) == 0;
        if (contains && point.size() >= bestPoint.size()) {
            bestPoint = point;
            bestType = type;
            bestOptions = options + "," + superOptions;
        }
    }
}

bool IsFuse(const std::string& type) { return type == "fuse" || type == "fuseblk" || type.rfind("fuse.", 0) == 0; }

std::string MountInfoText()
{
    std::ifstream in("/proc/self/mountinfo");
    std::ostringstream mountInfo;
    mountInfo << in.rdbuf();
    return mountInfo.str();
}

}  // namespace

bool MountInfoLocksReach(const std::string& mountInfo, const std::string& file, std::string& reason)
{
    std::string bestPoint, bestType, bestOptions;
    MountOf(mountInfo, file, bestPoint, bestType, bestOptions);
    if ((bestType == "nfs" || bestType == "nfs4") &&
        (HasOption(bestOptions, "nolock") || bestOptions.find("local_lock=all") != std::string::npos ||
         bestOptions.find("local_lock=posix") != std::string::npos)) {
        reason = "NFS-Laufwerk " + bestPoint + " ohne Sperren über das Netz";
        return false;
    }
    if ((bestType == "cifs" || bestType == "smb3") && HasOption(bestOptions, "nobrl")) {
        reason = "Netzlaufwerk " + bestPoint + " ohne Bereichssperren (nobrl)";
        return false;
    }
    if (IsFuse(bestType)) {
        reason = "FUSE-Dateisystem " + bestPoint + " (" + bestType + "), das Bereichssperren nicht sicher weitergibt";
        return false;
    }
    return true;
}

void SetLockSupportProbe(LockSupportProbe probe) { Probe() = std::move(probe); }

bool LocksReachOtherOpeners(const std::string& path, std::string& reason)
{
    const LockSupportProbe& probe = Probe();
    if (probe) return probe(path, reason);
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return true;  // the open that follows reports it
    return MountInfoLocksReach(MountInfoText(), resolved, reason);
}

bool MountInfoWritesNeedProbe(const std::string& mountInfo, const std::string& file)
{
    std::string point, type, options;
    MountOf(mountInfo, file, point, type, options);
    return IsFuse(type);
}

namespace {
WriteProbeRule& ProbeRule()
{
    static auto* rule = new WriteProbeRule;
    return *rule;
}
}  // namespace

void SetWriteProbeRule(WriteProbeRule rule) { ProbeRule() = std::move(rule); }

bool WritesNeedProbe(const std::string& path)
{
    const WriteProbeRule& rule = ProbeRule();
    if (rule) return rule(path);
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return false;
    return MountInfoWritesNeedProbe(MountInfoText(), resolved);
}

bool MediumTakesWrites(int fd, const std::string& path, std::string& reason)
{
    unsigned char version = 0;
    if (!ReadAt(fd, &version, 1, 0)) return true;  // an empty or unreadable file: the open reports it
    struct stat before {};
    const bool timed = ::fstat(fd, &before) == 0;
    if (WriteAt(fd, &version, 1, 0)) {
        // The bytes are as they were; so is the time of the last change,
        // which the memo file's clean mark compares (where this process
        // may set it; else the next open only checks the memo file anew).
        if (timed) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
            (void)::futimens(fd, times);
        }
        return true;
    }
    if (!MediumCannot(errno)) return true;
    reason = "Tabelle " + path + " liegt auf einem Datenträger, der keine Schreibzugriffe annimmt (" + ErrnoText() +
             ")";
    return false;
}

std::int64_t FileSize(int fd)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0) return -1;
    return st.st_size;
}

std::string ErrnoText() { return std::strerror(errno); }

void FileHandle::Reset(int fd)
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

}  // namespace dbf
