#pragma once
// A file written so that no failure and no planted link destroys one: the
// new bytes go into a temporary file beside the target, made with
// O_CREAT|O_EXCL|O_NOFOLLOW under a name nobody can guess, synced to disk,
// and only then put in the target's place (renamed over it, or linked under
// its name when that must still be free); the folder is synced after. A
// target that is a symbolic link is refused: what it points to is never
// written through it. A write that fails at any step leaves the target as
// it was and no temporary behind.
//
// An existing target is replaced only when the user may write it: a file
// made read-only (no owner write bit) or not writable by this process is
// refused (EACCES), as a plain write into it would fail, though the rename
// needs only a writable folder. A target with further hard links is refused
// (EMLINK): replacing it would leave its other names with the old bytes,
// and writing into it in place is not safe against a crash. A replacement
// keeps the file's mode, and its owner and group where this user may set
// them.
//
// Temporaries are named ".<name>.lxtmp<pid>-<random>"; one that a killed
// process left is removed by the next write into its folder (once per
// folder and process) when it belongs to us, no process of its pid runs on
// this machine and it has been untouched for a day (the folder may be
// shared over the network, where the pid may be another machine's live
// write).
//
// Every step asks a seam first (the caller's and a process-wide one for
// tests), so tests can fail the N-th write, sync or rename, and see when a
// folder is synced. Paths are Linux paths.

#include "platform/core/error_text.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <vector>

enum class TSafeFileStep { Create, Write, Sync, Rename, SyncFolder };

// Asked before a step with the temporary's path (SyncFolder: with the
// folder's): 0 lets it go on, an errno value makes it fail with that error.
using TSafeFileHook = std::function<int(TSafeFileStep step, const QString& linuxPath)>;

// The process-wide seam, asked before every step of every safe write after
// the writer's own; empty (the default): nothing fails.
void SafeFileHookSet(TSafeFileHook hook);

class TSafeFile {
public:
    explicit TSafeFile(const QString& linuxTarget, TSafeFileHook hook = {});
    ~TSafeFile();  // a temporary not put in place is removed
    TSafeFile(const TSafeFile&) = delete;
    TSafeFile& operator=(const TSafeFile&) = delete;

    // Makes the temporary beside the target. It gets the permissions of
    // the file it replaces, else those the umask leaves of 0666. False
    // (errno set) when the target is a symbolic link (ELOOP), no file
    // (EISDIR), read-only (EACCES: no write bit) or hard-linked (EMLINK),
    // or when its write access is refused (errno as the system gives it:
    // EACCES, EROFS, ...), or the temporary cannot be made. A target that
    // goes away between the looks (another program's rename over it) is
    // looked at again, and counts as absent while it stays away.
    bool Open();
    int Handle() const { return fd_; }
    const QString& TempPath() const { return temp_; }

    // Appends bytes, in pieces of 64 KiB, each asked of the seams.
    bool Write(const char* data, std::size_t size);

    // Who makes the file durable. InCommit: Commit syncs the file before
    // it takes its name and then its folder (a failure of the folder's sync
    // is not reported: the file is in place, and not every file system
    // syncs folders). ByCaller: Commit syncs neither; the file takes its
    // name with its bytes perhaps still in the cache, and the caller, which
    // puts many files into one folder, makes them durable together
    // (TSyncBatch, made before the first of them is written) before
    // anything that points at them is written. Until then a crash of the
    // machine may leave such a file short or empty under its name; a crash
    // of the program alone loses nothing.
    enum class TCommitSync { InCommit, ByCaller };

    // Puts the temporary in place, synced first as `sync` says: over an
    // existing target when replace is set (checked again as in Open), else
    // only when the name is still free (EEXIST otherwise). On failure the
    // temporary is gone. A rename over the target is one step on most file
    // systems; ntfs-3g makes it several (the old file is unlinked before the
    // new one is linked under the name), so others may find the name
    // missing while the temporary still stands.
    bool Commit(bool replace, TCommitSync sync = TCommitSync::InCommit);

    // Removes the temporary (also done by the destructor).
    void Discard();

    // errno of the step that failed, 0 when none did.
    int Error() const { return error_; }

private:
    bool Ask(TSafeFileStep step, const QString& path);
    bool Failed(int error);

    QString target_;
    QString temp_;
    TSafeFileHook hook_;
    int fd_ = -1;
    int error_ = 0;
};

// Renames a file only when the new name is free: the kernel decides
// (renameat2 with RENAME_NOREPLACE, else a hard link), so no file that
// appears meanwhile is replaced; on a file system with neither (FAT) the
// name is tested right before. False and errno (EEXIST for a taken name).
bool RenameNoReplace(const QString& fromLinux, const QString& toLinux);

// Whether a safe write of the target is under way in a process of this
// machine: its temporary stands beside the target and its process runs.
// Until that write has put its file in place, a target that is missing may
// only be between two names (see TSafeFile::Commit).
bool SafeWriteUnderway(const QString& linuxTarget);

// Eight random characters (0-9, a-z) for file names nobody can guess.
QString RandomNamePart();

// Syncs the folder that holds a file (errors ignored: not every file
// system syncs folders).
void SyncFolderOf(const QString& linuxFile);

// Files put in place without their own sync (TSafeFile::TCommitSync::
// ByCaller), made durable together. One sync of their file system
// (syncfs) writes them all, their folder's names with them, with one flush
// of the medium's cache, where a sync per file flushes it once per file
// (10 000 small pictures: a quarter of a minute against a tenth of a
// second). Network and FUSE file systems pass a syncfs by (their server or
// daemon is not asked to write anything out): there each file is synced
// after the last was written, then the folder. A syncfs also writes what
// other programs left in the cache of that file system.
//
// The batch is made before the first of its files is written: the folder
// is opened then, so that a write error of the medium that the kernel
// meets from then on, also while writing back a file on its own, is told
// by Sync (the kernel keeps such errors per file system and per file).
// Paths are Linux paths.
class TSyncBatch {
public:
    // Auto: one sync of the file system where that reaches the medium, else
    // each file. EachFile: each file, then the folder.
    enum class TWay { Auto, EachFile };
    explicit TSyncBatch(const QString& linuxFolder, TSafeFileHook hook = {}, TWay way = TWay::Auto);
    ~TSyncBatch();
    TSyncBatch(const TSyncBatch&) = delete;
    TSyncBatch& operator=(const TSyncBatch&) = delete;

    // A file put in place in the folder since the batch was made.
    void Add(const QString& linuxFile);
    int Count() const { return int(files_.size()); }
    // Whether Sync syncs the file system once (else each file).
    bool WholeFileSystem() const { return wholeFileSystem_; }

    // Asks the seams (SyncFolder, with the folder's path; where each file
    // is synced also Sync, with the file's), then syncs the files and their
    // folder. False with errno when a seam, the folder's
    // open or a sync failed: then no file of the batch counts as durable.
    // The batch is empty afterwards, also after a failure.
    bool Sync();

private:
    QString folder_;
    TSafeFileHook hook_;
    int fd_ = -1;
    int openError_ = 0;
    bool wholeFileSystem_ = false;
    std::vector<QString> files_;
};

// Syncs a folder, so that the names put into it are on disk, after asking
// the seams (the given one, then the process-wide one) with SyncFolder.
// False with errno when a seam or the sync fails; a file system that
// cannot sync folders (EINVAL) counts as synced.
bool SyncFolder(const QString& linuxFolder, const TSafeFileHook& hook = {});

