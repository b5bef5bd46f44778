// The engine's file I/O seam: every write, sync, truncation, rename and
// unlink of the table, memo and index files goes through these helpers (as
// LevelDB's Env does), so a test can fail the N-th one and check that each
// command is either done or not done at all. Reads retry on EINTR and short
// transfers; file descriptor RAII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sys/stat.h>
#include <ctime>
#include <string>
#include <vector>

namespace dbf {

enum class IoOp { Write, Sync, Truncate, Rename, Unlink, Lock };

// Asked before every changing file operation; true makes it fail with EIO
// without touching the file. Empty (the default): nothing fails.
using IoFaultHook = std::function<bool(IoOp op, const std::string& path)>;
void SetIoFaultHook(IoFaultHook hook);
// The same for reads of the index files and of the table's records (asked
// before each read with the file's path: of a record, also one taken from
// the table's mapping; of a scan of the table, once; true makes it fail with
// EIO). Kept apart from the hook above, whose callers count changing
// operations only.
using IoReadFaultHook = std::function<bool(const std::string& path)>;
void SetIoReadFaultHook(IoReadFaultHook hook);
// Whether the read seam fails a read of `path` now (errno set to EIO).
bool ReadFaulted(const std::string& path);
// Told of every changing file operation that the hooks above let pass,
// just before it is made: a test that plays a power cut keeps, per file,
// what was on disk at its last sync and drops any part of what was written
// since (as LevelDB's fault-injection Env does). `fd` is the descriptor
// (-1 for an operation by path: a folder's sync, a rename, an unlink); a
// write gives its range (`offset`, `size`), a truncation its new size in
// `offset`. Empty (the default): nobody is told.
struct IoChange {
    IoOp op;
    int fd;
    std::string path;
    std::uint64_t offset;
    std::uint64_t size;
};
using IoChangeObserver = std::function<void(const IoChange& change)>;
void SetIoChangeObserver(IoChangeObserver observer);
// The same one level up, for tests that fail the n-th move however many
// reads it takes: asked before each move of a work area (to its first or
// last record, to a record number, a skip) with the table's path; true makes
// the move fail as an unreadable record does, the area left where it
// stood. Empty (the default): nothing fails.
using MoveFaultHook = std::function<bool(const std::string& tablePath)>;
void SetMoveFaultHook(MoveFaultHook hook);
bool MoveFaulted(const std::string& tablePath);
// Named steps of the program's own rules over several files (the full-text
// rule: a record written, its entries about to be put, put and their marks
// not yet dropped; a search between its reads of the index and of the
// marks): told when a step is reached, so a test can stop a copy of the
// program there, or let another copy work there. Empty (the default):
// nobody is told.
using StepObserver = std::function<void(const std::string& step)>;
void SetStepObserver(StepObserver observer);
void Step(const char* step);
// Asked before every changing file operation and before every byte-range
// lock or lock query (IoOp::Lock, path "fd:N"); a non-zero answer makes the
// operation fail with that errno without touching the file, as a medium
// that cannot do it would (ENOSYS, EOPNOTSUPP, ENOLCK, EROFS). Kept apart
// from the counting hook above: it is asked first, and a lock is never an
// operation of that hook. Empty (the default): nothing fails.
using IoErrnoHook = std::function<int(IoOp op, const std::string& path)>;
void SetIoErrnoHook(IoErrnoHook hook);
// Whether `code` (an errno) says that the medium cannot do the operation at
// all, for anybody: no locks (ENOSYS, EOPNOTSUPP, ENOLCK) or no writes
// (ENOSYS, EOPNOTSUPP, EROFS). Such a failure is no "busy": no other holder
// refuses it, and waiting does not help.
bool MediumCannot(int code);
// Marks `message` (a failure that MediumCannot classified) and gives it
// back, so the engine reports it as DBE_ERR_MEDIUM (see MediumRefusalOf).
std::string NoteMediumRefusal(std::string message);
bool MediumRefusalOf(const std::string& reason);
// Whether the mount that holds `path` may accept a file opened for writing
// and refuse the writes only when they happen: FUSE file systems (an ISO
// image mounted by an archive mounter says "rw", and every write fails with
// ENOSYS). The kernel's own file systems refuse at the open (EROFS). Tests
// replace the rule; empty: the real one, which reads /proc/self/mountinfo.
using WriteProbeRule = std::function<bool(const std::string& path)>;
void SetWriteProbeRule(WriteProbeRule rule);
bool WritesNeedProbe(const std::string& path);
// The real rule over the text of /proc/self/mountinfo, for the mount that
// holds the resolved path `file`.
bool MountInfoWritesNeedProbe(const std::string& mountInfo, const std::string& file);
// The write probe of this process leaves the file's times as its write set
// them (see MediumTakesWrites). A stamp that only tells whether a file's
// contents changed since it was last read (not a guard against damage) may
// pass over those writes: where `now` (a stat of the file) is the state
// this process's last probe of the file left, the states the file went
// through by its probes alone before it (oldest first); else none.
std::vector<struct stat> StatesBeforeOwnProbes(const struct stat& now);
// Whether the mount that holds `path` (an existing file, or one to be made
// in an existing folder) must never be written, though it takes writes: a
// FUSE mounter whose write mode puts bytes in wrong places (fusefat, whose
// own manual calls its write mode experimental, writes parts of a record
// over other parts of the file). Its tables open for reading only and
// nothing of the engine writes there, not even the write probe below;
// `reason` then names the mount ("Datenträger /mnt/x (fuse.fusefat), dessen
// Schreibzugriffe nicht verlässlich sind"). Tests replace the rule; empty:
// the real one, which reads /proc/self/mountinfo.
using UnsafeWritesRule = std::function<bool(const std::string& path, std::string& reason)>;
void SetUnsafeWritesRule(UnsafeWritesRule rule);
bool WritesUnsafe(const std::string& path, std::string& reason);
// The real rule over the text of /proc/self/mountinfo, for the mount that
// holds the resolved path `file`.
bool MountInfoWritesUnsafe(const std::string& mountInfo, const std::string& file, std::string& reason);
// Whether the medium accepts a write to the open table file `fd`: byte 0
// (the version byte, never changed while the table lives) is written again
// with the value it holds, so the file's bytes stay as they are; its time
// of last change moves, as with any write (put back, it could hide another
// process's write in between). True when the write went through or failed
// for another reason (then the writes that follow report it); false, with
// the reason, when MediumCannot.
bool MediumTakesWrites(int fd, const std::string& path, std::string& reason);
// The session of the page cache that holds the unsynced writes of the file
// `fd`: a number that stays the same while this machine runs and the disk
// that holds the file stays attached (the kernel's boot and the disk's
// sequence number, which the kernel counts up at every attachment), and
// differs after a restart or a new attachment of the disk. Within one
// session every process reads what every other wrote, synced or not; a
// new session may find any part of the unsynced writes lost (a power cut,
// a disk pulled out). 0 when it cannot be told (a network or FUSE mount, a
// file system the kernel numbers no disk for). Tests replace the rule (a
// rule that answers otherwise plays a restart); empty: the real one.
using CacheSessionRule = std::function<std::uint64_t(int fd)>;
void SetCacheSessionRule(CacheSessionRule rule);
std::uint64_t CacheSessionOf(int fd);
// The status of the open file `fd` as its medium keeps it (fstat): every
// judgement "unchanged since" that looks at a file's size and times asks
// here. Tests replace the rule (a medium that keeps its times in steps of
// 2 s, as FAT does); empty: fstat. False (errno set) when it cannot be read.
using FileStatusRule = std::function<bool(int fd, struct stat& st)>;
void SetFileStatusRule(FileStatusRule rule);
bool FileStatus(int fd, struct stat& st);
// Whether the times of `st` (a status of a file taken just after the
// system's real-time clock read `now`) tell every later write of the file apart from
// the state it had then: its last change (of contents and of status) lies at
// least one step of the medium's clock before `now`, so a write from `now`
// on gives the file other times. Where they do not, equal times prove
// nothing: a write within the same step leaves them as they were. The step
// is taken as 2 s where both times fall on whole seconds (FAT keeps its
// times in steps of 2 s, optical discs and some network mounts in steps of
// 1 s), else as the kernel's clock tick, with room to spare.
bool TimesTellLaterWrites(const struct stat& st, const timespec& now);
// Told before each piece of a table that a scan of the table reads (the
// table's path, the piece's offset and length in bytes), so a test sees
// what a long read had read when it first told its progress. Empty (the
// default): nobody is told.
using ScanPieceObserver = std::function<void(const std::string& path, std::uint64_t offset, std::uint64_t length)>;
void SetScanPieceObserver(ScanPieceObserver observer);
void NoteScanPiece(const std::string& path, std::uint64_t offset, std::uint64_t length);
// Opens an existing file of the engine (a table, memo or index file, a file
// a value is read from) with `flags` and O_CLOEXEC, without ever waiting: only
// a regular file opens. A folder, FIFO, device or socket of that name fails
// at once (errno EISDIR or ENXIO), where an open would wait for a writer or
// a device; `why`, when given, gets the reason ("keine Datei, sondern …" or
// the errno's text).
int OpenExisting(const std::string& path, int flags, std::string* why = nullptr);
// Whether `path` names something other than a regular file (a folder, FIFO,
// device or socket; following links), with the reason as OpenExisting gives
// it. A missing file is not one.
bool NoRegularFile(const std::string& path, std::string& why);

// Reads exactly `size` bytes at `offset`; false on error or end of file.
bool ReadAt(int fd, void* data, std::size_t size, std::uint64_t offset);
// Writes exactly `size` bytes at `offset`; false on error.
bool WriteAt(int fd, const void* data, std::size_t size, std::uint64_t offset);
// fdatasync of the file; false on error.
bool SyncFile(int fd);
// Starts writing `length` bytes from `offset` to the disk without waiting
// (a later SyncFile then has less left to wait for). Only a hint: nothing
// relies on it, so it is no operation of the test seam and its failure is
// ignored.
void StartWriteback(int fd, std::uint64_t offset, std::uint64_t length);
// ftruncate; false on error.
bool TruncateFile(int fd, std::uint64_t size);
// rename(2), then fsync of the folder so the new name is on disk.
bool RenameFile(const std::string& from, const std::string& to);
// rename(2) alone: for files whose loss costs only work done again (the
// engine's kept files), where the folder's sync would cost each call more.
bool RenameFileUnsynced(const std::string& from, const std::string& to);
// unlink(2) of an existing file (a missing one counts as removed), then
// fsync of the folder.
bool UnlinkFile(const std::string& path);
// fsync of the folder holding `path`.
bool SyncFolderOf(const std::string& path);
// Byte-range locks on open file descriptions (F_OFD_SETLK) of one byte at
// `offset`: type F_RDLCK, F_WRLCK or F_UNLCK. One try; false when another
// holder refuses it (or on error).
bool LockByte(int fd, short type, std::uint64_t offset);
// The same, tried again every few milliseconds while another holder refuses
// it, until `timeoutMs` have passed (0: one try). Before it waits, the index
// locks this process holds across calls are given back (whoever holds this
// lock may be waiting for one of them).
bool LockByteWait(int fd, short type, std::uint64_t offset, int timeoutMs);
// Whether another open file description holds a lock on the byte at
// `offset` that a lock of `type` would conflict with (true when that
// cannot be asked: the careful answer).
bool LockedByOther(int fd, short type, std::uint64_t offset);
// The same for the `length` bytes from `offset`.
bool LockedByOther(int fd, short type, std::uint64_t offset, std::uint64_t length);
// Where another open file description holds a lock within the `length`
// bytes from `offset` (the first the system names): false when none does,
// or when that cannot be asked.
bool LockHeldByOtherAt(int fd, std::uint64_t offset, std::uint64_t length, std::uint64_t& at);
// A lock of one byte that only signals something to other processes (the
// beat of an index lock's holder, see LeaseRegistry::BeatStarts): set or
// cleared at once, from a thread of its own, so outside the seam, whose
// hooks run on the thread that calls the engine. Nothing waits for it, and
// a medium that takes no locks has no shared use, hence no such signal.
bool SignalLock(int fd, short type, std::uint64_t offset);
// Whether byte-range locks on the file system that holds `path` reach every
// process that may open the file: false (with the reason) for network mounts
// that keep their locks on this machine (NFS mounted "nolock" or with
// "local_lock", CIFS/SMB mounted "nobrl") and for FUSE file systems that
// other machines or other paths reach too (sshfs, a FUSE view of a folder).
// A FUSE mount of a disk or an image of this machine ("fuseblk" such as
// ntfs-3g on a USB disk, an image file named as the mount's source, a
// mounter of local images only) keeps its locks in this machine's kernel,
// where every opener meets them. Tests replace the probe; empty: the real
// one, which reads /proc/self/mountinfo.
using LockSupportProbe = std::function<bool(const std::string& path, std::string& reason)>;
void SetLockSupportProbe(LockSupportProbe probe);
bool LocksReachOtherOpeners(const std::string& path, std::string& reason);
// Whether a mount's source (its device or image, as /proc/self/mountinfo
// names it) is a block device or a regular file of this machine.
using LocalSourceRule = std::function<bool(const std::string& source)>;
bool LocalImageSource(const std::string& source);
// The real probe's rule over the text of /proc/self/mountinfo, for the
// mount that holds the resolved path `file`; `localSource` tells a FUSE
// mount's source of this machine.
bool MountInfoLocksReach(const std::string& mountInfo, const std::string& file, std::string& reason,
                         const LocalSourceRule& localSource = LocalImageSource);
// Gives back the index locks this process holds across calls (see
// CdxFile::ReleaseLease) and no access uses.
void ReleaseHeldIndexLocks();
// Size of the open file, or -1.
std::int64_t FileSize(int fd);
// The parts of the engine's messages that the program shows in its own
// form: a file the message names, and the reason the system gave (an errno
// value). The engine writes them marked into its texts; FormMessage gives a
// text with each part in a form (dbe_LastError: the one the program set
// with dbe_SetMessageForm). A temporary file of the engine (".pk$", ".pk!",
// ".tm$" beside its file) is named as the file it stands for: the user's.
std::string FileText(const std::string& path);
// The reason errno gives (errno stays as it is).
std::string ErrnoText();
std::string ErrnoText(int code);
struct MessageForm {
    // The file at a path (empty: the path itself).
    std::function<std::string(const std::string& path)> file;
    // The reason an errno value gives (empty: the C library's text).
    std::function<std::string(int code)> reason;
};
std::string FormMessage(const std::string& text, const MessageForm& form);

class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() { Reset(); }
    FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept
    {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int Release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

}  // namespace dbf
