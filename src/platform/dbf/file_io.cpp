#include "platform/dbf/file_io.h"
#include "platform/dbf/lock_wait.h"
#include "platform/core/child_start.h"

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
#include <vector>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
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

IoChangeObserver& ChangeObserver()
{
    static auto* observer = new IoChangeObserver;  // never destroyed, as FaultHook
    return *observer;
}

// True (errno EIO, or the errno seam's) when a test seam fails this
// operation; else the change observer is told of it.
bool Faulted(IoOp op, const std::string& path, int fd = -1, std::uint64_t offset = 0, std::uint64_t size = 0)
{
    if (ErrnoFaulted(op, path)) return true;
    IoFaultHook& hook = FaultHook();
    if (hook && hook(op, path)) {
        errno = EIO;
        return true;
    }
    if (IoChangeObserver& observer = ChangeObserver()) observer(IoChange{op, fd, path, offset, size});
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

void SetIoChangeObserver(IoChangeObserver observer) { ChangeObserver() = std::move(observer); }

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

namespace {
MoveFaultHook& MoveHook()
{
    static auto* hook = new MoveFaultHook;  // never destroyed, as FaultHook
    return *hook;
}
}  // namespace

void SetMoveFaultHook(MoveFaultHook hook) { MoveHook() = std::move(hook); }

bool MoveFaulted(const std::string& tablePath)
{
    const MoveFaultHook& hook = MoveHook();
    return hook && hook(tablePath);
}

namespace {
StepObserver& Steps()
{
    static auto* observer = new StepObserver;  // never destroyed, as FaultHook
    return *observer;
}
}  // namespace

void SetStepObserver(StepObserver observer) { Steps() = std::move(observer); }

void Step(const char* step)
{
    if (const StepObserver& observer = Steps()) observer(step);
}

bool WriteAt(int fd, const void* data, std::size_t size, std::uint64_t offset)
{
    if (Faulted(IoOp::Write, FdPath(fd), fd, offset, size)) return false;
    return TransferAll(fd, static_cast<const char*>(data), size, offset, ::pwrite);
}

bool SyncFile(int fd)
{
    if (Faulted(IoOp::Sync, FdPath(fd), fd)) return false;
    return ::fdatasync(fd) == 0;
}

void StartWriteback(int fd, std::uint64_t offset, std::uint64_t length)
{
    (void)::sync_file_range(fd, off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
}

bool TruncateFile(int fd, std::uint64_t size)
{
    if (Faulted(IoOp::Truncate, FdPath(fd), fd, size)) return false;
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

bool RenameFileUnsynced(const std::string& from, const std::string& to)
{
    if (Faulted(IoOp::Rename, from)) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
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
    return lx::OfdLockCall(fd, F_OFD_SETLK, &fl) == 0;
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
    if (lx::OfdLockCall(fd, F_OFD_GETLK, &fl) != 0) return true;
    return fl.l_type != F_UNLCK;
}

bool LockHeldByOtherAt(int fd, std::uint64_t offset, std::uint64_t length, std::uint64_t& at)
{
    if (LockFaulted(fd)) return false;
    struct flock fl = ByteRange(F_WRLCK, offset);
    fl.l_len = off_t(length);
    if (lx::OfdLockCall(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return false;
    at = std::uint64_t(fl.l_start);
    return true;
}

bool SignalLock(int fd, short type, std::uint64_t offset)
{
    struct flock fl = ByteRange(type, offset);
    return lx::OfdLockCall(fd, F_OFD_SETLK, &fl) == 0;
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

// A line of /proc/self/mountinfo: where it is mounted, its type, its
// source (the device, or what the file system names as such) and its
// options (the mount's and the super block's).
struct Mount {
    std::string point, type, source, options;
};

// The mount of /proc/self/mountinfo that holds the resolved path `file`
// (the longest mount point that contains it).
Mount MountOf(const std::string& mountInfo, const std::string& file)
{
    Mount best;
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
        if (contains && point.size() >= best.point.size())
            best = {point, type, Unescaped(source), options + "," + superOptions};
    }
    return best;
}

bool IsFuse(const std::string& type) { return type == "fuse" || type == "fuseblk" || type.rfind("fuse.", 0) == 0; }

// FUSE mounters that mount nothing but an image file (or a device) of this
// machine and give their own name as the mount's source, not the image's.
bool MountsOnlyLocalImages(const std::string& type)
{
    return type == "fuse.fusefat" || type == "fuse.fuseiso";
}

// FUSE mounters whose writes reach the image at other places than asked:
// fusefat's write mode (its manual calls it experimental; a write of a
// record at its offset changed bytes of the field descriptors) damages a
// table where a plain file system would have stored it.
bool MountWritesMisplaced(const std::string& type) { return type == "fuse.fusefat"; }

std::string MountInfoText()
{
    std::ifstream in("/proc/self/mountinfo");
    std::ostringstream mountInfo;
    mountInfo << in.rdbuf();
    return mountInfo.str();
}

}  // namespace

bool LocalImageSource(const std::string& source)
{
    struct stat st {};
    return !source.empty() && source[0] == '/' && ::stat(source.c_str(), &st) == 0 &&
           (S_ISBLK(st.st_mode) || S_ISREG(st.st_mode));
}

bool MountInfoLocksReach(const std::string& mountInfo, const std::string& file, std::string& reason,
                         const LocalSourceRule& localSource)
{
    const Mount mount = MountOf(mountInfo, file);
    if ((mount.type == "nfs" || mount.type == "nfs4") &&
        (HasOption(mount.options, "nolock") || mount.options.find("local_lock=all") != std::string::npos ||
         mount.options.find("local_lock=posix") != std::string::npos)) {
        reason = "NFS-Laufwerk " + mount.point + " ohne Sperren über das Netz";
        return false;
    }
    if ((mount.type == "cifs" || mount.type == "smb3") && HasOption(mount.options, "nobrl")) {
        reason = "Netzlaufwerk " + mount.point + " ohne Bereichssperren (nobrl)";
        return false;
    }
    // A FUSE file system that keeps no locks itself gets the kernel's,
    // which reach every opener on this machine that goes through the
    // mount. Where the mount holds a disk or an image of this machine
    // (a block device, which the kernel opened for "fuseblk"; an image
    // file named as the source, or opened by a mounter of local images
    // only), nobody reaches its files another way. A network file system
    // through FUSE (sshfs and the like) is reached from other machines as
    // well, and a FUSE view of a folder (bindfs, mergerfs) from the folder
    // itself: their locks do not reach those openers.
    if (IsFuse(mount.type) && mount.type != "fuseblk" && !MountsOnlyLocalImages(mount.type) &&
        !localSource(mount.source)) {
        reason = "FUSE-Dateisystem " + mount.point + " (" + mount.type + "), das Bereichssperren nicht sicher weitergibt";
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
    return IsFuse(MountOf(mountInfo, file).type);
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

bool MountInfoWritesUnsafe(const std::string& mountInfo, const std::string& file, std::string& reason)
{
    const Mount mount = MountOf(mountInfo, file);
    if (!MountWritesMisplaced(mount.type)) return false;
    reason = "Datenträger " + mount.point + " (" + mount.type + "), dessen Schreibzugriffe nicht verlässlich sind";
    return true;
}

namespace {
UnsafeWritesRule& UnsafeRule()
{
    static auto* rule = new UnsafeWritesRule;
    return *rule;
}

// The resolved path of `path`, or of its folder when the file is not there
// yet; empty when neither resolves.
std::string ResolvedPathOrFolder(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) return resolved;
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (!::realpath(folder.c_str(), resolved)) return "";
    return std::string(resolved) + "/" + path.substr(slash == std::string::npos ? 0 : slash + 1);
}
}  // namespace

void SetUnsafeWritesRule(UnsafeWritesRule rule) { UnsafeRule() = std::move(rule); }

bool WritesUnsafe(const std::string& path, std::string& reason)
{
    const UnsafeWritesRule& rule = UnsafeRule();
    if (rule) return rule(path, reason);
    const std::string resolved = ResolvedPathOrFolder(path);
    return !resolved.empty() && MountInfoWritesUnsafe(MountInfoText(), resolved, reason);
}

namespace {

struct ProbedFile {
    dev_t device;
    ino_t inode;
    // The states the file went through by this process's probes alone,
    // oldest first; the last is the state the last probe left.
    std::vector<struct stat> states;
};

std::mutex& ProbedMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::vector<ProbedFile>& Probed()
{
    static auto* probed = new std::vector<ProbedFile>;
    return *probed;
}

bool SameState(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void NoteProbe(const struct stat& before, const struct stat& after)
{
    constexpr std::size_t kStates = 16;
    std::lock_guard<std::mutex> lock(ProbedMutex());
    std::vector<ProbedFile>& probed = Probed();
    auto file = std::find_if(probed.begin(), probed.end(), [&](const ProbedFile& p) {
        return p.device == after.st_dev && p.inode == after.st_ino;
    });
    if (file == probed.end()) file = probed.insert(probed.end(), ProbedFile{after.st_dev, after.st_ino, {}});
    // A probe over the state an earlier one left goes on from it; after any
    // other change the chain starts anew.
    if (file->states.empty() || !SameState(before, file->states.back())) file->states.assign(1, before);
    if (file->states.size() == kStates) file->states.erase(file->states.begin());
    file->states.push_back(after);
}

}  // namespace

std::vector<struct stat> StatesBeforeOwnProbes(const struct stat& now)
{
    std::lock_guard<std::mutex> lock(ProbedMutex());
    for (const ProbedFile& p : Probed())
        if (p.device == now.st_dev && p.inode == now.st_ino && !p.states.empty() && SameState(now, p.states.back()))
            return std::vector<struct stat>(p.states.begin(), p.states.end() - 1);
    return {};
}

bool MediumTakesWrites(int fd, const std::string& path, std::string& reason)
{
    unsigned char version = 0;
    if (!ReadAt(fd, &version, 1, 0)) return true;  // an empty or unreadable file: the open reports it
    // The time of the last change is left as the write sets it: put back,
    // it could hide the change of another process that wrote meanwhile
    // (from the memo file's clean mark too, which compares it). The states
    // around the write are noted for StatesBeforeOwnProbes.
    struct stat before {}, after {};
    const bool stated = ::fstat(fd, &before) == 0;
    if (WriteAt(fd, &version, 1, 0)) {
        if (stated && ::fstat(fd, &after) == 0) NoteProbe(before, after);
        return true;
    }
    if (!MediumCannot(errno)) return true;
    reason = "Tabelle " + FileText(path) + " liegt auf einem Datenträger, der keine Schreibzugriffe annimmt (" +
            ErrnoText() +
             ")";
    return false;
}

namespace {

// Why a file of mode `mode` is no table, memo or index file; errno then.
std::string NotAFile(mode_t mode)
{
    const char* what = S_ISDIR(mode)                   ? "ein Ordner"
                       : S_ISFIFO(mode)                ? "eine benannte Pipe (FIFO)"
                       : S_ISSOCK(mode)                ? "ein Socket"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "ein Gerät"
                                                        : nullptr;
    return what ? std::string("keine Datei, sondern ") + what : "keine gewöhnliche Datei";
}
int NotAFileErrno(mode_t mode) { return S_ISDIR(mode) ? EISDIR : ENXIO; }

}  // namespace

bool NoRegularFile(const std::string& path, std::string& why)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return false;
    why = NotAFile(st.st_mode);
    return true;
}

int OpenExisting(const std::string& path, int flags, std::string* why)
{
    // Nothing but a regular file is opened at all (a device's open may act),
    // and without waiting (a FIFO's open waits for the other end; a FIFO put
    // in place after the look is found by the look at the open file).
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (why) *why = NotAFile(st.st_mode);
        errno = NotAFileErrno(st.st_mode);
        return -1;
    }
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = ErrnoText();
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (why) *why = NotAFile(st.st_mode);
        errno = NotAFileErrno(st.st_mode);
        return -1;
    }
    // A regular file's reads and writes wait as usual.
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

std::int64_t FileSize(int fd)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0) return -1;
    return st.st_size;
}

namespace {

// A part of a message: kPartStart, its kind, its text, kPartEnd (bytes that
// occur in no path or message).
constexpr char kPartStart = '\x1D';
constexpr char kPartEnd = '\x1E';
constexpr char kFilePart = 'F';
constexpr char kReasonPart = 'E';

std::string Part(char kind, const std::string& text)
{
    std::string part(1, kPartStart);
    part += kind;
    part += text;
    part += kPartEnd;
    return part;
}

}  // namespace

std::string FileText(const std::string& path)
{
    for (const char* temporary : {".pk$", ".pk!", ".tm$"}) {
        const std::size_t n = std::strlen(temporary);
        if (path.size() > n && path.compare(path.size() - n, n, temporary) == 0)
            return Part(kFilePart, path.substr(0, path.size() - n));
    }
    return Part(kFilePart, path);
}

std::string ErrnoText()
{
    const int code = errno;
    std::string text = ErrnoText(code);
    errno = code;
    return text;
}

std::string ErrnoText(int code) { return Part(kReasonPart, std::to_string(code)); }

std::string FormMessage(const std::string& text, const MessageForm& form)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = text.find(kPartStart, at);
        const std::size_t end = start == std::string::npos ? start : text.find(kPartEnd, start);
        if (end == std::string::npos || end < start + 2) {
            out.append(text, at, std::string::npos);
            break;
        }
        out.append(text, at, start - at);
        const std::string part = text.substr(start + 2, end - start - 2);
        if (text[start + 1] == kReasonPart) {
            const int code = std::atoi(part.c_str());
            out += form.reason ? form.reason(code) : std::string(std::strerror(code));
        } else {
            out += form.file ? form.file(part) : part;
        }
        at = end + 1;
    }
    return out;
}

namespace {

CacheSessionRule& SessionRule()
{
    static auto* rule = new CacheSessionRule;  // never destroyed, as FaultHook
    return *rule;
}

std::string FirstLineOf(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::uint64_t Fnv(const std::string& text)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The real rule: the boot, and the sequence number of the disk that holds
// the file (of the partition's disk for a partition), or a file system in
// memory, which ends with the boot.
std::uint64_t RealCacheSession(int fd)
{
    static const std::string boot = FirstLineOf("/proc/sys/kernel/random/boot_id");
    struct stat st {};
    struct statfs fs {};
    if (boot.empty() || ::fstat(fd, &st) != 0 || ::fstatfs(fd, &fs) != 0) return 0;
    std::string disk;
    if (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC) {
        disk = "memory " + std::to_string(st.st_dev);
    } else if (major(st.st_dev) != 0) {
        const std::string dev = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                                std::to_string(minor(st.st_dev));
        std::string seq = FirstLineOf(dev + "/diskseq");
        if (seq.empty()) {
            char* real = ::realpath(dev.c_str(), nullptr);
            if (real) {
                const std::string partition(real);
                std::free(real);
                seq = FirstLineOf(partition.substr(0, partition.find_last_of('/')) + "/diskseq");
            }
        }
        if (seq.empty()) return 0;
        disk = "disk " + seq + " " + std::to_string(st.st_dev);
    } else {
        return 0;
    }
    const std::uint64_t session = Fnv(boot + " " + disk);
    return session != 0 ? session : 1;
}

}  // namespace

void SetCacheSessionRule(CacheSessionRule rule) { SessionRule() = std::move(rule); }

std::uint64_t CacheSessionOf(int fd)
{
    const CacheSessionRule& rule = SessionRule();
    return rule ? rule(fd) : RealCacheSession(fd);
}

namespace {

FileStatusRule& StatusRule()
{
    static auto* rule = new FileStatusRule;  // never destroyed, as FaultHook
    return *rule;
}

ScanPieceObserver& PieceObserver()
{
    static auto* observer = new ScanPieceObserver;
    return *observer;
}

std::int64_t Nanoseconds(const timespec& t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

void SetFileStatusRule(FileStatusRule rule) { StatusRule() = std::move(rule); }

bool FileStatus(int fd, struct stat& st)
{
    const FileStatusRule& rule = StatusRule();
    return rule ? rule(fd, st) : ::fstat(fd, &st) == 0;
}

bool TimesTellLaterWrites(const struct stat& st, const timespec& now)
{
    // (The kernel stamps a write from a clock that lags the real-time clock
    // by up to one tick, 10 ms at the coarsest: the room past the step.)
    constexpr std::int64_t kCoarseStep = 2000000000, kRoom = 20000000;
    const bool wholeSeconds = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
    const std::int64_t last = std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
    return Nanoseconds(now) >= last + (wholeSeconds ? kCoarseStep : 0) + kRoom;
}

void SetScanPieceObserver(ScanPieceObserver observer) { PieceObserver() = std::move(observer); }

void NoteScanPiece(const std::string& path, std::uint64_t offset, std::uint64_t length)
{
    const ScanPieceObserver& observer = PieceObserver();
    if (observer) observer(path, offset, length);
}

void FileHandle::Reset(int fd)
{
    // (Its description may hold locks: closed under the turn of child
    // starts, see child_start.h.)
    if (fd_ >= 0) lx::OfdClose(fd_);
    fd_ = fd;
}

}  // namespace dbf
