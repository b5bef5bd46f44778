// The observer of the full-text engine's syncs (see fts.h). The syncs SQLite
// makes of the index file and its log are seen through a VFS of our own
// that passes every call on to the system's VFS; it is the default VFS only
// while an observer is set, so no connection pays for it otherwise.
#include "platform/fts/fts.h"

#include <sqlite3.h>

#include <mutex>
#include <string>
#include <utility>

namespace {

// Guards gObserver only; FtsNoteSync holds it just long enough to copy the observer, so the
// observer itself runs without the lock held.
std::mutex gObserverGuard;
FtsSyncObserver gObserver;

// A file of the VFS below, followed by the file of the system's VFS.
struct ObservedFile {
    // Must stay the first member: SQLite hands back a pointer to this field, and Observed casts
    // that pointer to the whole ObservedFile.
    sqlite3_file base;
    const char* path;  // valid until the file is closed (SQLite's rule)
    // The system VFS's file lives directly after this struct in the same block SQLite allocates.
    // The block's size comes from szOsFile, which is sizeof(ObservedFile) plus the system VFS's
    // own szOsFile.
    sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

ObservedFile* Observed(sqlite3_file* file) { return reinterpret_cast<ObservedFile*>(file); }
sqlite3_file* Inner(sqlite3_file* file) { return Observed(file)->inner(); }
const sqlite3_io_methods* Methods(sqlite3_file* file) { return Inner(file)->pMethods; }

sqlite3_vfs* SystemVfs()
{
    // Looked up once, on the first call. FtsSetSyncObserver calls this before it registers ours as
    // the default. Otherwise the lookup would find our VFS, and every call would forward to
    // itself.
    static sqlite3_vfs* const vfs = sqlite3_vfs_find(nullptr);
    return vfs;
}

int Close(sqlite3_file* f) { return Methods(f)->xClose(Inner(f)); }
int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
{
    return Methods(f)->xRead(Inner(f), data, amount, offset);
}
int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    return Methods(f)->xWrite(Inner(f), data, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Methods(f)->xTruncate(Inner(f), size); }
int Sync(sqlite3_file* f, int flags)
{
    // The observer is told before the real sync runs, whatever that sync returns. A file opened
    // without a name is reported as "".
    FtsNoteSync(Observed(f)->path ? Observed(f)->path : "");
    return Methods(f)->xSync(Inner(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Methods(f)->xFileSize(Inner(f), size); }
int Lock(sqlite3_file* f, int level) { return Methods(f)->xLock(Inner(f), level); }
int Unlock(sqlite3_file* f, int level) { return Methods(f)->xUnlock(Inner(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Methods(f)->xCheckReservedLock(Inner(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Methods(f)->xFileControl(Inner(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Methods(f)->xSectorSize(Inner(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Methods(f)->xDeviceCharacteristics(Inner(f)); }
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out)
{
    return Methods(f)->xShmMap(Inner(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Methods(f)->xShmLock(Inner(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Methods(f)->xShmBarrier(Inner(f)); }
int ShmUnmap(sqlite3_file* f, int remove) { return Methods(f)->xShmUnmap(Inner(f), remove); }
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return Methods(f)->xFetch(Inner(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) { return Methods(f)->xUnfetch(Inner(f), offset, page); }

// The methods of version 1 only, for a file whose own methods have no more
// (SQLite then asks for nothing else), and all of version 3.
const sqlite3_io_methods kMethods1 = {1,          Close,      Read,        Write,     Truncate,
                                      Sync,       FileSize,   Lock,        Unlock,    CheckReservedLock,
                                      FileControl, SectorSize, DeviceCharacteristics, nullptr, nullptr,
                                      nullptr,    nullptr,    nullptr,     nullptr};
// Chosen when the system file's methods are version 3 or higher. This table adds shared memory and
// memory-mapped fetch, forwarded like the rest.
const sqlite3_io_methods kMethods3 = {3,          Close,       Read,     Write,    Truncate,
                                      Sync,       FileSize,    Lock,     Unlock,   CheckReservedLock,
                                      FileControl, SectorSize, DeviceCharacteristics, ShmMap, ShmLock,
                                      ShmBarrier, ShmUnmap,    Fetch,    Unfetch};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    ObservedFile* observed = Observed(file);
    // Cleared first, so that a failed open whose system file set no methods also leaves this file
    // without methods. SQLite then makes no calls on it, including close.
    observed->base.pMethods = nullptr;
    observed->path = name;
    sqlite3_file* inner = observed->inner();
    // The name is forwarded unchanged, and the system VFS fills the inner file that follows our
    // header.
    const int rc = SystemVfs()->xOpen(SystemVfs(), name, inner, flags, outFlags);
    if (inner->pMethods)
        observed->base.pMethods = inner->pMethods->iVersion >= 3 ? &kMethods3 : &kMethods1;
    return rc;
}

int Delete(sqlite3_vfs*, const char* name, int syncFolder)
{
    // (The system's VFS syncs the folder after the delete when asked.)
    if (syncFolder) {
        const std::string file(name);
        // The folder is kept up to and including its last '/'. For example, "/data/idx.db-journal"
        // gives "/data/". A name without '/' makes find_last_of return npos, and npos + 1 wraps to
        // 0, which gives "".
        FtsNoteSync(file.substr(0, file.find_last_of('/') + 1));
    }
    return SystemVfs()->xDelete(SystemVfs(), name, syncFolder);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return SystemVfs()->xAccess(SystemVfs(), name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return SystemVfs()->xFullPathname(SystemVfs(), name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return SystemVfs()->xDlOpen(SystemVfs(), name); }
void DlError(sqlite3_vfs*, int size, char* out) { SystemVfs()->xDlError(SystemVfs(), size, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return SystemVfs()->xDlSym(SystemVfs(), handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) { SystemVfs()->xDlClose(SystemVfs(), handle); }
int Randomness(sqlite3_vfs*, int size, char* out) { return SystemVfs()->xRandomness(SystemVfs(), size, out); }
int Sleep(sqlite3_vfs*, int micros) { return SystemVfs()->xSleep(SystemVfs(), micros); }
int CurrentTime(sqlite3_vfs*, double* out) { return SystemVfs()->xCurrentTime(SystemVfs(), out); }
int GetLastError(sqlite3_vfs*, int size, char* out) { return SystemVfs()->xGetLastError(SystemVfs(), size, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return SystemVfs()->xCurrentTimeInt64(SystemVfs(), out); }

sqlite3_vfs* ObservingVfs()
{
    static sqlite3_vfs vfs = [] {
        sqlite3_vfs v{};
        // Version 2 reaches up to xCurrentTimeInt64. The later system-call hooks stay unset, left
        // null by the zero initialisation.
        v.iVersion = 2;
        // Reserves room for our header and the system VFS's file together; inner() relies on this
        // layout.
        v.szOsFile = int(sizeof(ObservedFile)) + SystemVfs()->szOsFile;
        // Uses the system VFS's path limit, since xFullPathname forwards to it unchanged.
        v.mxPathname = SystemVfs()->mxPathname;
        v.zName = "lumadex-sync-observer";
        v.xOpen = Open;
        v.xDelete = Delete;
        v.xAccess = Access;
        v.xFullPathname = FullPathname;
        v.xDlOpen = DlOpen;
        v.xDlError = DlError;
        v.xDlSym = DlSym;
        v.xDlClose = DlClose;
        v.xRandomness = Randomness;
        v.xSleep = Sleep;
        v.xCurrentTime = CurrentTime;
        v.xGetLastError = GetLastError;
        v.xCurrentTimeInt64 = CurrentTimeInt64;
        return v;
    }();
    return &vfs;
}

}  // namespace

void FtsSetSyncObserver(FtsSyncObserver observer)
{
    const std::lock_guard lock(gObserverGuard);
    // Tested before the move, because the moved-from observer no longer tells whether one was
    // given.
    const bool observe = bool(observer);
    gObserver = std::move(observer);
    // The system's VFS is found before ours is registered as the default.
    sqlite3_vfs* const system = SystemVfs();
    // Registering with makeDflt = 1 makes that VFS the default. An empty observer puts the system
    // VFS back as the default, so connections opened from then on bypass ours.
    sqlite3_vfs_register(observe ? ObservingVfs() : system, 1);
}

void FtsNoteSync(const std::string& path)
{
    FtsSyncObserver observer;
    {
        const std::lock_guard lock(gObserverGuard);
        // Copied under the lock and called after it is released. An observer that calls
        // FtsSetSyncObserver therefore does not block on the non-recursive mutex. A concurrent
        // change takes effect only for later syncs.
        observer = gObserver;
    }
    if (observer)
        observer(path);
}
