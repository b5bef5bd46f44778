#include "platform/fts/fts.h"
#include "platform/core/child_start.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "platform/fts/fts_check.h"
#include "platform/fts/fts_text.h"

namespace {

// Marks our index files: "LXIA" in SQLite's application id, and the layout
// version in its user version.
constexpr int kApplicationId = 0x4C584941;
constexpr int kLayoutVersion = 1;

// The bytes of the index file that SQLite's unix locking uses: the pending
// byte, the reserved byte and the shared range. While a program has the
// file open in write-ahead-log mode it holds a read lock on the shared range.
constexpr off_t kSqliteLockStart = 0x40000000;
constexpr off_t kSqliteLockLength = 512;
// In the "-shm" file beside it, every connection that has the log open
// holds a read lock on this byte.
constexpr off_t kShmInUseByte = 128;
// Our own lock while a missing or unusable file is made anew (outside
// SQLite's bytes): one program at a time makes it.
constexpr off_t kMakeLockByte = kSqliteLockStart - 16;
// Every connection of a program to the index file holds a read lock on
// this byte (see "holds" below).
constexpr off_t kHoldByte = kSqliteLockStart - 32;

constexpr std::chrono::milliseconds kTellEvery{25};
constexpr std::chrono::microseconds kWaitStep{5000};
constexpr std::chrono::milliseconds kDefaultLimit{30000};

using Time = std::chrono::steady_clock::time_point;
using Ms = std::chrono::milliseconds;

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

// The wait of one engine call (see "Waits" in fts.h).
struct Wait {
    bool running = false;
    Time start{};
    Ms nextTell{0};
    Ms waited{0};
    bool told = false;
    bool gaveUp = false;
};

// ---------------------------------------------------------------- holds
//
// Every connection of this program to an index file holds a read lock on
// kHoldByte of the file for as long as it is open. A file is made anew only
// under a write lock on that byte (see MakeAnew), so never while any
// program has it open, and a program that opens the file meanwhile waits
// until it is made. SQLite's own locks cannot tell this alone: a connection
// that reads a file in rollback-journal mode (one opened for reading only)
// holds none of them between its reads.
//
// The lock is held through one descriptor per file, shared by all of this
// program's connections to it, which count as its users. It is closed only
// once the last of them ends: closing any descriptor of a file drops every
// POSIX lock this process holds on it, SQLite's included, so no second
// descriptor is opened on a file held already. (Only a file put in place
// between the look at the name and the open can give a second one; it is
// kept beside the first until the last user ends.)
struct HeldFile {
    std::vector<int> fds;  // the first holds the lock
    int users = 0;
    std::string path;
    // The file's stamp when this program took its hold, and the one this
    // program's own last write or check left (see CheckForeign).
    FtsFileStamp opened, own;
};
using FileKey = std::pair<dev_t, ino_t>;
std::map<FileKey, HeldFile> gHeld;

struct Index;
// A change of a held file by another program (see CheckForeign), and this
// program's own writes to it (AdoptOwn); `extra`, a connection to it that
// is not (or no longer) registered.
void CheckForeign(const FileKey& key, Index* extra = nullptr);
void AdoptOwn(const FileKey& key, Index* extra = nullptr);

void ReleaseHold(Index& ix);

struct Index {
    sqlite3* db = nullptr;
    std::string path;  // the index file
    bool readOnly = false;
    bool readOnlyAsked = false;  // FtsOpen was asked for reading only
    bool broken = false;
    // A build: the connection holds the file's write transaction (FtsCreate
    // to FtsClose); `buildFailed` once a write of it failed, so it is never
    // committed.
    bool building = false;
    bool buildFailed = false;
    // The file the connection has open (see FollowFile); for a broken
    // handle, the file as it was when the handle broke.
    struct stat file {};
    // Waits: none at all (a step that may be left undone), the current
    // call's, and until when changes answer busy at once.
    bool noWait = false;
    Wait wait;
    Time busyUntil{};
    bool busyRemembered = false;
    std::vector<int> hits;  // matches of the last FtsSet
    size_t nextHit = 0;
    sqlite3_stmt* putMain = nullptr;
    sqlite3_stmt* putRecent = nullptr;
    sqlite3_stmt* count = nullptr;
    sqlite3_stmt* recentCount = nullptr;
    // The statements of queries, prepared once by their text (few shapes:
    // see Matches).
    std::map<std::string, sqlite3_stmt*> queries;
    // The hold of the file this connection has open (see "holds").
    bool holding = false;
    FileKey held{};
    // The file was left by a program that did not close it (see TakeHold).
    bool leftUnclosed = false;
    // The connection's "data_version" after this program's own last write
    // or check (see CheckForeign); -1 when not known.
    int64_t dataVersion = -1;
    // The connection writes through the write-ahead log (see UseLog).
    bool logMode = false;

    // Closes the connection (a transaction still open is rolled back).
    void Disconnect() {
        for (sqlite3_stmt** s : {&putMain, &putRecent, &count, &recentCount}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
        for (auto& [sql, stmt] : queries)
            sqlite3_finalize(stmt);
        queries.clear();
        if (db) {
            // (The last connection's close writes the log into the file.)
            if (holding) CheckForeign(held, this);
            sqlite3_close_v2(db);
            db = nullptr;
            if (holding) AdoptOwn(held);
        }
        ReleaseHold(*this);
    }
    ~Index() { Disconnect(); }
};

void NoteClosed(const FileKey& key, const std::string& path, const FtsFileStamp* last);
bool HeldStamp(const HeldFile& held, FtsFileStamp& stamp);

void ReleaseHold(Index& ix) {
    if (!ix.holding) return;
    ix.holding = false;
    auto it = gHeld.find(ix.held);
    if (it == gHeld.end() || --it->second.users > 0) return;
    CheckForeign(ix.held);
    FtsFileStamp last;
    const bool known = HeldStamp(it->second, last);
    for (int fd : it->second.fds)
        lx::OfdClose(fd);
    const std::string path = it->second.path;
    gHeld.erase(it);
    NoteClosed(ix.held, path, known ? &last : nullptr);
}

// ---------------------------------------------------------------- checks
//
// FTS5's own check of a file's full-text structures may run on a thread of
// its own (FtsCheckBegin, FtsCheckRun), on a connection of its own. While it
// runs, a search of that file waits for it. A file it found damaged is
// remembered with its schema version (a build drops the full-text tables and
// makes them again, which counts it up): every handle of this program on it
// answers kFtsErrUnusable until then.

struct CheckTicket {
    std::string path;
    FileKey key{};
    bool started = false;  // FtsCheckRun took it
    bool stop = false;
    uint64_t foreignAtBegin = 0;  // changes by other programs seen before it began
};

struct DamageMark {
    FileKey key{};
    int64_t schema = 0;  // kAnySchema: not told (the check died first)
};
constexpr int64_t kAnySchema = -1;

std::mutex gCheckMutex;
std::condition_variable gCheckOver;
std::map<FileKey, int> gChecksRunning;
std::map<int, std::unique_ptr<CheckTicket>> gTickets;
int gNextTicket = 1;
std::vector<DamageMark> gDamaged;
// The holds of checks that are over, given back by the next call that holds
// the engine's lock (a check that ends while another call waits for it
// cannot take that lock).
std::vector<FileKey> gHoldsToRelease;
// The files a check found sound in this run, while this program holds them;
// once it holds one no more, its stamp as the last close left it.
std::set<FileKey> gSound;
std::vector<std::pair<std::string, FtsFileStamp>> gClosedSound;
// The stamps of the files reported sound at their close, by their
// identity: a file this program opens again with that stamp (by any of its
// names) is still sound.
std::map<FileKey, FtsFileStamp> gSoundStamps;
// The held files whose last check could not run, and why.
std::map<FileKey, FtsCheckFailure> gNotRun;
// How often this program found a held file changed by another program
// since it took its hold (see CheckForeign).
std::map<FileKey, uint64_t> gForeign;

void NoteSound(const FileKey& key) {
    const std::lock_guard checks(gCheckMutex);
    gSound.insert(key);
}

void ForgetSound(const FileKey& key) {
    const std::lock_guard checks(gCheckMutex);
    gSound.erase(key);
}

// The grain of the file times the engine reads (see FtsSetTimeGrain).
std::atomic<long long> gTimeGrain{0};

long long Nanoseconds(const timespec& time) {
    const long long ns = static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
    const long long grain = gTimeGrain.load();
    return grain > 0 ? ns - ns % grain : ns;
}

// The stamp of the file open as `fd` (its status `info`): its identity,
// size and times, and the fields of its SQLite header that its writers
// change (see FtsFileStamp); those stay 0 when the header cannot be read.
FtsFileStamp StampOf(int fd, const struct stat& info) {
    FtsFileStamp stamp{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
                       static_cast<long long>(info.st_size), Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
    unsigned char header[28];
    if (::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header)) {
        stamp.writeVersion = header[18];
        stamp.changeCounter = (uint32_t{header[24]} << 24) | (uint32_t{header[25]} << 16) |
                              (uint32_t{header[26]} << 8) | uint32_t{header[27]};
    }
    return stamp;
}

// This program holds the file no more (`last`: its status as its last
// close left it, null when unknown): a file still sound (no other program
// changed it since this program's last write or check, see CheckForeign)
// keeps that stamp, the close's own change of the file included (it leaves
// the file in its journal mode for a single file).
void NoteClosed(const FileKey& key, const std::string& path, const FtsFileStamp* last) {
    const std::lock_guard checks(gCheckMutex);
    gSoundStamps.erase(key);
    gNotRun.erase(key);
    gForeign.erase(key);
    if (!gSound.erase(key) || !last) return;
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == key.first && named.st_ino == key.second) {
        // (Told once, with its last stamp.)
        std::erase_if(gClosedSound, [&](const auto& closed) { return closed.first == path; });
        gClosedSound.emplace_back(path, *last);
        gSoundStamps[key] = *last;
    }
}

// The first hold of the file `key` (its stamp then `opened`) in this
// program: when this program closed it sound and nothing changed it since,
// it is sound still.
void NoteOpened(const FileKey& key, const FtsFileStamp& opened) {
    const std::lock_guard checks(gCheckMutex);
    const auto it = gSoundStamps.find(key);
    if (it != gSoundStamps.end() && FtsStampHolds(it->second, opened)) gSound.insert(key);
}

// A check of the held file `key` ran (`failure` null: it found the file
// sound or damaged), or could not run (why in `failure`).
void NoteChecked(const FileKey& key, const FtsCheckFailure* failure) {
    const std::lock_guard checks(gCheckMutex);
    if (failure)
        gNotRun[key] = *failure;
    else
        gNotRun.erase(key);
}

// The stamp of a held file, through its hold (the file this program holds,
// whatever its name names now); false when it cannot be told.
bool HeldStamp(const HeldFile& held, FtsFileStamp& stamp) {
    struct stat info {};
    if (held.fds.empty() || ::fstat(held.fds.front(), &info) != 0) return false;
    stamp = StampOf(held.fds.front(), info);
    return true;
}

// ---------------------------------------------------------------- waits

std::recursive_mutex gMutex;
FtsWaiting gWaiting;
// The observer runs (it may let events through that call the engine).
bool gObserving = false;

Time Now() { return gWaiting.now ? gWaiting.now() : std::chrono::steady_clock::now(); }

void Pause() {
    if (gWaiting.pause)
        gWaiting.pause(kWaitStep);
    else
        std::this_thread::sleep_for(kWaitStep);
}

Ms Limit() { return gWaiting.limit ? gWaiting.limit() : kDefaultLimit; }

using Observer = std::function<bool(const std::string& file, Ms waited, bool over)>;

bool TellWith(const Observer& observer, const std::string& path, Ms waited, bool over) {
    if (!observer) return true;
    gObserving = true;
    struct Done {
        ~Done() { gObserving = false; }
    } done;
    return observer(path, waited, over);
}

bool Tell(const std::string& path, Ms waited, bool over) { return TellWith(gWaiting.observer, path, waited, over); }

FtsCheckSettings gCheckSettings;  // (under gCheckMutex)

// A wait for a check of the file's structures.
bool TellCheck(const std::string& path, Ms waited, bool over) {
    Observer observer;
    {
        const std::lock_guard checks(gCheckMutex);
        observer = gCheckSettings.observer;
    }
    return TellWith(observer ? observer : gWaiting.observer, path, waited, over);
}

// One step of a wait: false when it is over (ran out, stopped, or a wait
// is not allowed now); else it has paused and the caller tries again.
bool WaitStep(Index& ix) {
    if (ix.noWait || gObserving) return false;
    const Time now = Now();
    if (ix.busyRemembered && now < ix.busyUntil) return false;
    Wait& w = ix.wait;
    if (!w.running) {
        w.running = true;
        w.start = now;
        w.nextTell = kTellEvery;
    }
    w.waited = std::chrono::duration_cast<Ms>(now - w.start);
    if (w.waited >= Limit()) {
        w.gaveUp = true;
        return false;
    }
    if (w.waited >= w.nextTell) {
        w.nextTell = w.waited + kTellEvery;
        w.told = true;
        if (!Tell(ix.path, w.waited, false)) {
            w.gaveUp = true;
            return false;
        }
    }
    Pause();
    return true;
}

// SQLite's busy handler: another connection holds the lock it needs.
int OnBusy(void* index, int) { return WaitStep(*static_cast<Index*>(index)) ? 1 : 0; }

// The wait of one engine call on a handle: the observer hears when a wait
// it was told of is over; a wait given up is remembered (see "Waits").
class WaitScope {
public:
    explicit WaitScope(Index& ix) : ix_(ix) { ix.wait = Wait{}; }
    ~WaitScope() {
        const Wait w = ix_.wait;
        ix_.wait = Wait{};
        if (w.told) Tell(ix_.path, w.waited, true);
        if (w.gaveUp) {
            ix_.busyRemembered = true;
            ix_.busyUntil = Now() + Limit();
        }
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    Index& ix_;
};

// A step that is left undone rather than waited for.
class NoWait {
public:
    explicit NoWait(Index& ix) : ix_(ix), before_(ix.noWait) { ix.noWait = true; }
    ~NoWait() { ix_.noWait = before_; }
    NoWait(const NoWait&) = delete;
    NoWait& operator=(const NoWait&) = delete;

private:
    Index& ix_;
    bool before_;
};

// A query's statement, prepared at its first use; reset by the caller's
// guard when done, so no read transaction stays open.
class CachedQuery {
public:
    CachedQuery(Index& ix, const std::string& sql) {
        sqlite3_stmt*& stmt = ix.queries[sql];
        if (!stmt) {
            rc_ = sqlite3_prepare_v3(ix.db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                                     nullptr);
            if (rc_ != SQLITE_OK) {
                sqlite3_finalize(stmt);
                ix.queries.erase(sql);
                return;
            }
        }
        stmt_ = stmt;
    }
    ~CachedQuery() {
        if (stmt_) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }
    CachedQuery(const CachedQuery&) = delete;
    CachedQuery& operator=(const CachedQuery&) = delete;
    sqlite3_stmt* get() const { return stmt_; }
    int PrepareResult() const { return rc_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

// Changes after a build go to the small table "recent" first: FTS5 pays for
// every commit on a large index with merge work, a small table keeps a
// single add cheap. An entry in "recent" hides the same entry of the main
// table "fts". When "recent" reaches this many entries they are moved into
// the main table in one transaction.
constexpr int kRecentLimit = 2000;
// A change of at least this many entries goes into the main table at once.
constexpr size_t kManyEntries = 64;

// ---------------------------------------------------------------- handles

std::map<int, std::unique_ptr<Index>> gIndexes;
int gNextHandle = 1;

Index* Find(int handle) {
    auto it = gIndexes.find(handle);
    return it == gIndexes.end() ? nullptr : it->second.get();
}

int Register(std::unique_ptr<Index> ix) {
    if (gNextHandle <= 0) gNextHandle = 1;  // after wrapping around
    while (gIndexes.count(gNextHandle))
        ++gNextHandle;
    int handle = gNextHandle++;
    gIndexes[handle] = std::move(ix);
    return handle;
}

bool IsBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

// Maps an SQLite failure to our codes. A file that turns out to be damaged
// is never trusted again through this handle.
int Fail(Index& ix, int rc) {
    switch (rc & 0xFF) {
        case SQLITE_READONLY:
            return kFtsErrReadOnly;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return kFtsErrBusy;
        case SQLITE_FULL:
        case SQLITE_NOMEM:
        case SQLITE_TOOBIG:
            return kFtsErrWrite;
        case SQLITE_IOERR:
            // A write the disk refused says nothing against the file.
            if (rc == SQLITE_IOERR_WRITE || rc == SQLITE_IOERR_FSYNC || rc == SQLITE_IOERR_DIR_FSYNC ||
                rc == SQLITE_IOERR_TRUNCATE || rc == SQLITE_IOERR_NOMEM)
                return kFtsErrWrite;
            ix.broken = true;
            return kFtsErrUnusable;
        default:  // corrupt, not a database, a read error, schema trouble
            ix.broken = true;
            return kFtsErrUnusable;
    }
}

bool Exec(sqlite3* db, const char* sql, int* rcOut = nullptr) {
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rcOut) *rcOut = rc;
    return rc == SQLITE_OK;
}

// Runs a query expected to give one integer; false on any failure.
bool QueryInt(sqlite3* db, const char* sql, int64_t& value, int* rcOut = nullptr) {
    Statement s;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s.stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s.stmt);
    if (rcOut) *rcOut = rc;
    if (rc != SQLITE_ROW) return false;
    value = sqlite3_column_int64(s.stmt, 0);
    return true;
}

bool Prepare(Index& ix) {
    auto prep = [&](const char* sql, sqlite3_stmt** stmt) {
        return sqlite3_prepare_v3(ix.db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) ==
               SQLITE_OK;
    };
    return prep("INSERT OR REPLACE INTO fts(rowid, body) VALUES(?1, ?2)", &ix.putMain) &&
           prep("INSERT OR REPLACE INTO recent(rowid, body) VALUES(?1, ?2)", &ix.putRecent) &&
           prep(
               "SELECT max((SELECT coalesce(max(rowid), 0) FROM fts),"
               " (SELECT coalesce(max(rowid), 0) FROM recent))",
               &ix.count) &&
           prep("SELECT count(*) FROM recent_content", &ix.recentCount);
}

constexpr const char* kCreateTables =
    "CREATE VIRTUAL TABLE fts USING fts5(body, tokenize = 'trigram case_sensitive 1');"
    "CREATE VIRTUAL TABLE recent USING fts5(body, tokenize = 'trigram case_sensitive 1')";

void ConfigureConnection(Index& ix) {
    sqlite3_extended_result_codes(ix.db, 1);
    sqlite3_db_config(ix.db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_busy_handler(ix.db, OnBusy, &ix);
    Exec(ix.db, "PRAGMA cell_size_check = ON");
}

// A stamp means "unchanged since this program last wrote or checked it".
// Each write of this program to a held file takes the file's stamp after it
// as its own, and what each of its connections sees of the file (SQLite's
// "data_version", which another program's transaction changes without
// touching the file itself while its log takes it) (AdoptOwn). Before each
// write, a check, a take as sound and the close, both are compared with
// them: another stamp or version means another program changed the file
// meanwhile, which is then no longer sound as far as this program knows (a
// check that began before does not vouch for it either). Under the engine's
// lock.

// The connection's data_version; -1 when it cannot be told now.
int64_t DataVersion(Index& ix) {
    if (!ix.db) return -1;
    const NoWait noWait(ix);
    int64_t version = -1;
    return QueryInt(ix.db, "PRAGMA data_version", version) ? version : -1;
}

// This program's connections to the held file `key` (and `extra`).
std::vector<Index*> Connections(const FileKey& key, Index* extra) {
    std::vector<Index*> all;
    for (const auto& [handle, ix] : gIndexes)
        if (ix->db && ix->holding && ix->held == key) all.push_back(ix.get());
    if (extra && extra->db && std::find(all.begin(), all.end(), extra) == all.end()) all.push_back(extra);
    return all;
}

void CheckForeign(const FileKey& key, Index* extra) {
    const auto it = gHeld.find(key);
    if (it == gHeld.end()) return;
    FtsFileStamp now;
    bool changed = HeldStamp(it->second, now) && !(now == it->second.own);
    if (changed) it->second.own = now;
    for (Index* ix : Connections(key, extra)) {
        const int64_t version = DataVersion(*ix);
        if (version < 0) continue;
        changed = changed || (ix->dataVersion >= 0 && version != ix->dataVersion);
        ix->dataVersion = version;
    }
    if (!changed) return;
    const std::lock_guard checks(gCheckMutex);
    ++gForeign[key];
    gSound.erase(key);
}

void AdoptOwn(const FileKey& key, Index* extra) {
    const auto it = gHeld.find(key);
    FtsFileStamp now;
    if (it != gHeld.end() && HeldStamp(it->second, now)) it->second.own = now;
    for (Index* ix : Connections(key, extra))
        ix->dataVersion = DataVersion(*ix);
}

// Runs `write` (which may change the file of `ix`) as this program's own
// write: another program's change before it is noted, its own change taken.
template <typename Write>
auto AsOwnWrite(Index& ix, Write&& write) {
    if (ix.holding) CheckForeign(ix.held, &ix);
    struct Adopt {
        Index& ix;
        ~Adopt() {
            if (ix.holding) AdoptOwn(ix.held, &ix);
        }
    } adopt{ix};
    return write();
}

// Whether the connection reads the file through a write-ahead log now (the
// file's header says so, whoever switched it).
bool InLogMode(Index& ix) {
    Statement s;
    if (sqlite3_prepare_v2(ix.db, "PRAGMA journal_mode", -1, &s.stmt, nullptr) != SQLITE_OK ||
        sqlite3_step(s.stmt) != SQLITE_ROW)
        return false;
    const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0));
    return mode && std::string_view(mode) == "wal";
}

// Write-ahead log from the first write on: each change is one cheap, atomic
// commit, and readers go on reading while another program writes. Not
// before: the switch rewrites the file's header (and the close's switch
// back again), so an open that only reads would change the file and its
// times. Where the switch cannot be made, changes go through the rollback
// journal. Whether the connection writes through the log.
bool UseLog(Index& ix) {
    if (ix.logMode) return true;
    Statement s;
    if (sqlite3_prepare_v2(ix.db, "PRAGMA journal_mode = WAL", -1, &s.stmt, nullptr) != SQLITE_OK ||
        sqlite3_step(s.stmt) != SQLITE_ROW)
        return false;
    const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0));
    ix.logMode = mode && std::string_view(mode) == "wal";
    return ix.logMode;
}

// Begins a write transaction of the connection; every change of the file
// begins here. Its commit syncs the log only when `synced` (a crash may
// lose the last commits then, never leave half of one); through the
// rollback journal every commit is synced. False with SQLite's answer in
// `rc`.
bool BeginWrite(Index& ix, int& rc, bool synced = false) {
    const bool log = UseLog(ix);
    return Exec(ix.db, log && !synced ? "PRAGMA synchronous = NORMAL" : "PRAGMA synchronous = FULL", &rc) &&
           Exec(ix.db, "BEGIN IMMEDIATE", &rc);
}

// Steps a persistent statement that gives one integer.
int StepInt(Index& ix, sqlite3_stmt* stmt, int64_t& value) {
    sqlite3_reset(stmt);
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
    sqlite3_reset(stmt);
    return rc == SQLITE_ROW ? 0 : Fail(ix, rc);
}

// The number of entries, or a negative error code.
int Count(Index& ix) {
    if (ix.broken) return kFtsErrUnusable;
    int64_t n = 0;
    int err = StepInt(ix, ix.count, n);
    return err ? err : static_cast<int>(n);
}

// Moves the entries of "recent" into the main table, in one transaction.
// A failure (another program writing, for one) leaves them where they are;
// the next change tries again.
void Consolidate(Index& ix) {
    const NoWait noWait(ix);
    int rc = SQLITE_OK;
    if (BeginWrite(ix, rc) &&
        Exec(ix.db, "INSERT OR REPLACE INTO fts(rowid, body) SELECT rowid, body FROM recent",
             &rc) &&
        Exec(ix.db, "DELETE FROM recent", &rc) && Exec(ix.db, "COMMIT", &rc))
        return;
    if (!sqlite3_get_autocommit(ix.db)) Exec(ix.db, "ROLLBACK");
    if (!IsBusy(rc)) Fail(ix, rc);
}

enum class PutMode {
    Append,   // count + 1
    Replace,  // 1..count
    Store,    // 1..count + 1
};

// Stores the text as entry recNo (see PutMode). Answers recNo or a negative
// error code. A build writes into its open transaction; every other change
// is a transaction of its own, which waits while another program writes.
int Put(Index& ix, std::string_view text, int recNo, PutMode mode) {
    if (ix.broken) return kFtsErrUnusable;
    if (ix.readOnly) return kFtsErrReadOnly;
    if (ix.building) {
        // SQLite rolls the whole transaction back on some failures (disk
        // full, I/O): the build is lost then, and nothing more may be
        // written outside it.
        if (ix.buildFailed || sqlite3_get_autocommit(ix.db)) {
            ix.buildFailed = true;
            return kFtsErrWrite;
        }
    } else {
        int rc = SQLITE_OK;
        if (!BeginWrite(ix, rc)) return Fail(ix, rc);
    }
    int result = Count(ix);
    if (result >= 0) {
        const int last = mode == PutMode::Replace ? result : result + 1;
        if (mode == PutMode::Append) recNo = result + 1;
        if (recNo < 1 || recNo > last) {
            result = kFtsErrArgument;
        } else {
            std::string body = fts::Win1252ToUtf8(fts::FoldText(text));
            sqlite3_stmt* put = ix.building ? ix.putMain : ix.putRecent;
            sqlite3_bind_int(put, 1, recNo);
            sqlite3_bind_text(put, 2, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
            int rc = sqlite3_step(put);
            sqlite3_reset(put);
            sqlite3_clear_bindings(put);
            result = rc == SQLITE_DONE ? recNo : Fail(ix, rc);
        }
    }
    if (ix.building) {
        if (result < 0 && result != kFtsErrArgument) ix.buildFailed = true;
        return result;
    }
    int rc = SQLITE_OK;
    if (result < 0 || !Exec(ix.db, "COMMIT", &rc)) {
        if (!sqlite3_get_autocommit(ix.db)) Exec(ix.db, "ROLLBACK");
        return result < 0 ? result : Fail(ix, rc);
    }
    int64_t recent = 0;
    if (StepInt(ix, ix.recentCount, recent) == 0 && recent >= kRecentLimit) Consolidate(ix);
    return result;
}

int RecentEntries(Index& ix, std::vector<int>& out);

// Stores the entries in one transaction, each as PutMode::Store, in their
// order; its commit is on the disk when it returns (the log synced). 0, or a
// negative error code: then none is stored. A build writes them into its
// open transaction.
int PutMany(Index& ix, const std::vector<FtsEntry>& entries) {
    if (ix.broken) return kFtsErrUnusable;
    if (ix.readOnly) return kFtsErrReadOnly;
    if (ix.building) {
        for (const FtsEntry& e : entries)
            if (const int r = Put(ix, e.text, e.recNo, PutMode::Store); r < 0) return r;
        return 0;
    }
    if (entries.empty()) return 0;
    int rc = SQLITE_OK;
    if (!BeginWrite(ix, rc, true)) return Fail(ix, rc);
    int count = Count(ix);
    int result = count < 0 ? count : 0;
    // Many entries in one change go into the main table at once: through
    // the small table each would be written twice (there, and again when it
    // is moved into the main table). An entry of the small table hides the
    // main table's: it goes.
    const bool haupttabelle = entries.size() >= kManyEntries;
    std::vector<int> hidden;
    if (result >= 0 && haupttabelle) result = RecentEntries(ix, hidden);
    for (const FtsEntry& e : entries) {
        if (result < 0) break;
        if (e.recNo < 1 || e.recNo > count + 1) {
            result = kFtsErrArgument;
            break;
        }
        if (haupttabelle && std::binary_search(hidden.begin(), hidden.end(), e.recNo)) {
            CachedQuery drop(ix, "DELETE FROM recent WHERE rowid = ?1");
            if (!drop.get()) {
                result = Fail(ix, drop.PrepareResult());
                break;
            }
            sqlite3_bind_int(drop.get(), 1, e.recNo);
            if ((rc = sqlite3_step(drop.get())) != SQLITE_DONE) {
                result = Fail(ix, rc);
                break;
            }
        }
        std::string body = fts::Win1252ToUtf8(fts::FoldText(e.text));
        sqlite3_stmt* put = haupttabelle ? ix.putMain : ix.putRecent;
        sqlite3_bind_int(put, 1, e.recNo);
        sqlite3_bind_text(put, 2, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
        rc = sqlite3_step(put);
        sqlite3_reset(put);
        sqlite3_clear_bindings(put);
        if (rc != SQLITE_DONE) result = Fail(ix, rc);
        count = std::max(count, e.recNo);
    }
    if (result < 0 || !Exec(ix.db, "COMMIT", &rc)) {
        if (!sqlite3_get_autocommit(ix.db)) Exec(ix.db, "ROLLBACK");
        return result < 0 ? result : Fail(ix, rc);
    }
    int64_t recent = 0;
    if (StepInt(ix, ix.recentCount, recent) == 0 && recent >= kRecentLimit) Consolidate(ix);
    return 0;
}

// Entry numbers of one table whose text holds every word, ascending.
int Matches(Index& ix, const char* table, const std::vector<std::string>& words,
            std::vector<int>& out) {
    // Words of three characters or more go through the trigram index as
    // quoted strings (substring match); shorter ones are tested on the text.
    std::string match, sql = std::string("SELECT rowid FROM ") + table + " WHERE 1";
    std::vector<std::string> shortWords;
    for (const std::string& w : words) {
        std::string utf8 = fts::Win1252ToUtf8(w);
        if (w.size() >= 3) {
            std::string quoted = "\"";
            for (char c : utf8) {
                quoted.push_back(c);
                if (c == '"') quoted.push_back('"');
            }
            quoted.push_back('"');
            match += (match.empty() ? "" : " AND ") + quoted;
        } else {
            shortWords.push_back(std::move(utf8));
            sql += " AND instr(body, ?) > 0";
        }
    }
    if (!match.empty()) sql = sql + " AND " + table + " MATCH ?";
    sql += " ORDER BY rowid";

    CachedQuery s(ix, sql);
    if (!s.get()) return Fail(ix, s.PrepareResult());
    int param = 1;
    for (const std::string& w : shortWords)
        sqlite3_bind_text(s.get(), param++, w.data(), static_cast<int>(w.size()), SQLITE_STATIC);
    if (!match.empty())
        sqlite3_bind_text(s.get(), param, match.data(), static_cast<int>(match.size()),
                          SQLITE_STATIC);
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        out.push_back(static_cast<int>(sqlite3_column_int64(s.get(), 0)));
    return rc == SQLITE_DONE ? 0 : Fail(ix, rc);
}

// Entry numbers held by "recent" (they hide the main table's entries), ascending.
int RecentEntries(Index& ix, std::vector<int>& out) {
    CachedQuery s(ix, "SELECT id FROM recent_content ORDER BY id");
    if (!s.get()) return Fail(ix, s.PrepareResult());
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        out.push_back(static_cast<int>(sqlite3_column_int64(s.get(), 0)));
    return rc == SQLITE_DONE ? 0 : Fail(ix, rc);
}

// Whether a query finds a row: 1 yes, 0 no, else a negative error code.
int AnyRow(Index& ix, const char* sql) {
    CachedQuery s(ix, sql);
    if (!s.get()) return Fail(ix, s.PrepareResult());
    const int rc = sqlite3_step(s.get());
    return rc == SQLITE_ROW ? 1 : rc == SQLITE_DONE ? 0 : Fail(ix, rc);
}

// Runs a statement without rows through the prepared statements of queries
// (no parse per call).
bool StepCached(Index& ix, const char* sql) {
    CachedQuery s(ix, sql);
    return s.get() && sqlite3_step(s.get()) == SQLITE_DONE;
}

// One read transaction for the statements of a query (each would take and
// give back the file's read lock of its own); none when a transaction runs.
class ReadTransaction {
public:
    explicit ReadTransaction(Index& ix) : ix_(ix) {
        began_ = sqlite3_get_autocommit(ix.db) && StepCached(ix, "BEGIN");
    }
    ~ReadTransaction() {
        if (began_ && !StepCached(ix_, "COMMIT")) Exec(ix_.db, "ROLLBACK");
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    Index& ix_;
    bool began_ = false;
};


bool SyncFolderOf(const std::string& path) {
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    FtsNoteSync(folder);
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync folders
    ::close(fd);
    return ok;
}

enum class Check { Sound, Unusable, Busy, Stopped };

// A query that failed: busy when another program kept the file locked past
// the wait, else the file is no sound index.
Check Verdict(int rc) { return IsBusy(rc) ? Check::Busy : Check::Unusable; }

// Checks that an opened file is a sound index of ours.
Check Validate(Index& ix) {
    int64_t value = 0;
    int rc = SQLITE_OK;
    if (!QueryInt(ix.db, "PRAGMA application_id", value, &rc)) return Verdict(rc);
    if (value != kApplicationId) return Check::Unusable;
    if (!QueryInt(ix.db, "PRAGMA user_version", value, &rc)) return Verdict(rc);
    if (value != kLayoutVersion) return Check::Unusable;
    if (!QueryInt(ix.db,
                  "SELECT count(*) FROM sqlite_master WHERE type = 'table'"
                  " AND name IN ('fts', 'recent') AND sql LIKE '%fts5%trigram%'",
                  value, &rc))
        return Verdict(rc);
    if (value != 2) return Check::Unusable;

    if (!ix.readOnly && InLogMode(ix) && UseLog(ix)) {
        // Found with a log (left by a program that died, or another program
        // writes it now): what the log holds goes into the file, only when
        // no other program is at work on it.
        const NoWait noWait(ix);
        Exec(ix.db, "PRAGMA wal_checkpoint(TRUNCATE)");
    }

    // A truncated file: the pages the header promises must all be there.
    // (Pages still in a write-ahead log that could not be checkpointed are
    // not in the main file yet, so the test is skipped then.)
    struct stat walInfo {};
    bool walPending = ::stat((ix.path + "-wal").c_str(), &walInfo) == 0 && walInfo.st_size > 0;
    int64_t pages = 0, pageSize = 0;
    if (!QueryInt(ix.db, "PRAGMA page_count", pages, &rc) ||
        !QueryInt(ix.db, "PRAGMA page_size", pageSize, &rc))
        return Verdict(rc);
    struct stat info {};
    if (::stat(ix.path.c_str(), &info) != 0) return Check::Unusable;
    if (!walPending && pages * pageSize > static_cast<int64_t>(info.st_size)) return Check::Unusable;

    // Touch the contents and the index structures once.
    for (const char* sql :
         {"SELECT coalesce(max(rowid), 0) FROM fts", "SELECT count(*) FROM recent_content"})
        if (!QueryInt(ix.db, sql, value, &rc)) return Verdict(rc);
    for (const char* sql : {"SELECT rowid FROM fts WHERE fts MATCH '\"lx-probe\"' LIMIT 1",
                            "SELECT rowid FROM recent WHERE recent MATCH '\"lx-probe\"' LIMIT 1"}) {
        QueryInt(ix.db, sql, value, &rc);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Verdict(rc);
    }
    return Check::Sound;
}

// Whether the pages of the file hold together: every table's tree and the
// list of free pages, which a build writes into. (The open looks at far
// less; a file can open and still be damaged there.)
Check Intact(Index& ix) {
    Statement s;
    int rc = sqlite3_prepare_v2(ix.db, "PRAGMA quick_check(1)", -1, &s.stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s.stmt);
    if (rc != SQLITE_ROW) return Verdict(rc);
    const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0));
    return answer && std::string_view(answer) == "ok" ? Check::Sound : Check::Unusable;
}

// ---------------------------------------------------------------- the check process
//
// FTS5's own check of the full-text structures runs in a process of its own,
// the program "lumadex-fts-check" (fts_check.h): SQLite may crash inside
// that check on some damaged files, and then only that process dies.
//
// Only the answers of a process that gave this build's handshake count.
// What it says tells how far it is: while it reads the file (its bytes
// grow) no limit applies, however slow the medium; the check on its copy
// has a limit (a minute and a second for every MB). So:
//   - damaged: it says so, it dies of a fault of its own (a crash inside
//     the check), or its check runs past the limit (unless its read of the
//     file was slow: see SlowRead);
//   - could not run (FtsCheckFailure): the program is missing, cannot be
//     started or run, gives no handshake of this build, ends other than
//     with an answer (killed from outside, also by a fault signal it
//     tells, out of memory, no room for its copy), answers sound without
//     having said that its check ran, stops talking, or its read of the
//     file stands still.

// The check program: as set, else beside the running program's binary; a
// binary of this build tree (its tests and benches) uses the one the build
// put there. A program elsewhere without one beside it names the missing
// one beside it.
std::string CheckProgramPath() {
    {
        const std::lock_guard checks(gCheckMutex);
        if (!gCheckSettings.program.empty()) return gCheckSettings.program;
    }
    static const std::string found = [] {
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return std::string(kFtsCheckProgramName);
        const std::string binary(self, static_cast<size_t>(n));
        const std::string beside = binary.substr(0, binary.find_last_of('/') + 1) + kFtsCheckProgramName;
#if defined(LUMADEX_FTS_CHECK_BUILT) && defined(LUMADEX_BUILD_TREE)
        const std::string tree = std::string(LUMADEX_BUILD_TREE) + "/";
        if (::access(beside.c_str(), F_OK) != 0 && binary.compare(0, tree.size(), tree) == 0)
            return std::string(LUMADEX_FTS_CHECK_BUILT);
#endif
        return beside;
    }();
    return found;
}

// How long the check of a copy of `bytes` may run: as set, else a minute
// and a second for every MB.
Ms CheckLimit(long long bytes) {
    {
        const std::lock_guard checks(gCheckMutex);
        if (gCheckSettings.limit) return gCheckSettings.limit(bytes);
    }
    return Ms(60000 + bytes / 1000);
}

// How long a check process may stay silent, or read nothing more.
Ms CheckQuiet() {
    const std::lock_guard checks(gCheckMutex);
    return gCheckSettings.quiet > Ms(0) ? gCheckSettings.quiet : Ms(60000);
}

long long FileBytes(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

enum class CheckOutcome {
    Sound,
    Damaged,     // found so, a crash of the check, or its check past its limit
    Busy,        // the file could not be read now
    CannotOpen,  // the file cannot be opened
    Stopped,     // the wait for it was stopped
    NotRun,      // the check could not run (FtsCheckFailure)
};

using Why = FtsCheckFailure::Why;

// What a check process said on its standard output (see fts_check.h).
struct CheckTalk {
    std::string pending;  // a line not ended yet
    bool handshake = false;
    bool foreign = false;  // it said something else first
    int64_t schema = kAnySchema;
    bool checking = false;
    int killedBy = 0;  // the fault signal sent to it from outside
    long long bytes = -1;
    Time handshakeAt{}, lastHeard{}, lastGrowth{}, checkStart{};
    bool over = false;  // its output ended
};

// Reads what the process said since (without waiting).
void Hear(int fd, CheckTalk& talk, Time now) {
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) talk.over = true;
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        talk.pending.append(buffer, static_cast<size_t>(n));
        size_t end;
        while ((end = talk.pending.find('\n')) != std::string::npos) {
            const std::string line = talk.pending.substr(0, end);
            talk.pending.erase(0, end + 1);
            if (!talk.handshake) {
                if (line == fts::CheckHandshake()) {
                    talk.handshake = true;
                    talk.handshakeAt = talk.lastHeard = talk.lastGrowth = now;
                } else {
                    talk.foreign = true;
                }
                continue;
            }
            talk.lastHeard = now;
            char* rest = nullptr;
            if (line.rfind("S ", 0) == 0) {
                const long long schema = std::strtoll(line.c_str() + 2, &rest, 10);
                if (rest != line.c_str() + 2 && *rest == '\0') talk.schema = schema;
            } else if (line.rfind("R ", 0) == 0) {
                const long long bytes = std::strtoll(line.c_str() + 2, &rest, 10);
                if (bytes > talk.bytes) {
                    talk.bytes = bytes;
                    talk.lastGrowth = now;
                }
            } else if (line == "C" && !talk.checking) {
                talk.checking = true;
                talk.checkStart = now;
            } else if (line.rfind("K ", 0) == 0) {
                const long signal = std::strtol(line.c_str() + 2, &rest, 10);
                if (rest != line.c_str() + 2 && *rest == '\0') talk.killedBy = static_cast<int>(signal);
            }
        }
        // (A program of ours says short lines.)
        if (talk.pending.size() > 4096) {
            talk.foreign = !talk.handshake || talk.foreign;
            talk.pending.clear();
        }
    }
}

// The medium gave the check's read of the file less than a MB a second
// (the rate its limit allows the check of the copy), for a second or more:
// a check past its limit there says nothing of the file.
bool SlowRead(const CheckTalk& talk) {
    const auto read = std::chrono::duration_cast<Ms>(talk.checkStart - talk.handshakeAt);
    return read >= std::chrono::seconds(1) && std::max(talk.bytes, 0LL) < read.count() * 1000;
}

// Why a program could not be started (posix_spawn's answer `err`).
FtsCheckFailure StartFailure(const std::string& program, int err) {
    FtsCheckFailure failure;
    failure.program = program;
    failure.detail = err;
    if (err == ENOENT && ::access(program.c_str(), F_OK) != 0)
        failure.why = Why::Missing;
    else if (err == EACCES || err == ENOEXEC || err == EPERM || err == EISDIR)
        failure.why = Why::NotExecutable;
    else if (err == ENOMEM || err == EAGAIN)
        failure.why = Why::NoMemory;
    else
        failure.why = Why::StartFailed;
    return failure;
}

// A signal the process raised through a fault of its own (a crash inside
// the check), not one sent to it from outside.
bool FaultSignal(int signal) {
    switch (signal) {
        case SIGSEGV:
        case SIGBUS:
        case SIGILL:
        case SIGFPE:
        case SIGABRT:
        case SIGSYS:
        case SIGTRAP:
            return true;
        default:
            return false;
    }
}

// Starts `argv[0]` with its output into a pipe (`out`, read without
// waiting). 0, or posix_spawn's error.
int Spawn(char* const argv[], pid_t& pid, int& out) {
    int ends[2] = {-1, -1};
    // (Read without waiting once the process has ended: a process forked
    // elsewhere meanwhile may hold the other end.)
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return errno;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing else of this program's: a descriptor it opened without
    // closing it at exec would keep its locks while the check runs.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Signals as a new program has them, whatever this thread blocks.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    int spawned = 0;
    {
        const lx::TChildStart turn(false);  // (posix_spawn runs no fork handlers)
        spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv, environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        return spawned;
    }
    out = ends[0];
    return 0;
}

// Runs the check of the file `path` in a process of its own and waits for
// its end; `goOn` is asked as it waits (about every 25 ms) and stops the
// check with false. `schema`: the schema version of the file as the check
// read it (kAnySchema when not told); `failure`: why it could not run.
CheckOutcome RunCheckProcess(const std::string& path, const std::function<bool(Ms waited)>& goOn,
                             int64_t& schema, FtsCheckFailure& failure) {
    schema = kAnySchema;
    failure = {};
    std::string program = CheckProgramPath();
    std::string parent = std::to_string(::getpid());
    std::string file = path;
    char* argv[] = {program.data(), parent.data(), file.data(), nullptr};
    pid_t pid = 0;
    int out = -1;
    if (const int err = Spawn(argv, pid, out)) {
        failure = StartFailure(program, err);
        return CheckOutcome::NotRun;
    }
    failure.program = program;
    // Woken when the process ends (a descriptor of the process) or says
    // something, else in short steps.
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const Time start = std::chrono::steady_clock::now();
    const Ms limit = CheckLimit(FileBytes(path)), quiet = CheckQuiet();
    CheckTalk talk;
    int status = 0;
    bool ended = false, gone = false;
    std::optional<CheckOutcome> cut;  // why it was ended here
    for (;;) {
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid) {
            ended = true;
            break;
        }
        if (reaped < 0 && errno != EINTR) {
            gone = true;  // reaped elsewhere: its answer is lost
            break;
        }
        const Time now = std::chrono::steady_clock::now();
        Hear(out, talk, now);
        const Ms waited = std::chrono::duration_cast<Ms>(now - start);
        if (talk.foreign || (!talk.handshake && waited >= quiet)) {
            failure.why = Why::NotOurs;
            failure.detail = -1;
            cut = CheckOutcome::NotRun;
        } else if (talk.handshake && now - talk.lastHeard >= quiet) {
            failure.why = Why::Silent;
            cut = CheckOutcome::NotRun;
        } else if (talk.handshake && !talk.checking && now - talk.lastGrowth >= quiet) {
            failure.why = Why::Unreadable;
            cut = CheckOutcome::NotRun;
        } else if (talk.checking && now - talk.checkStart >= limit) {
            // Its check does not end: damage, unless the medium was slow.
            if (SlowRead(talk)) {
                failure.why = Why::Slow;
                cut = CheckOutcome::NotRun;
            } else {
                cut = CheckOutcome::Damaged;
            }
        } else if (!goOn(waited)) {
            cut = CheckOutcome::Stopped;
        }
        if (cut) break;
        pollfd wake[2] = {{process, POLLIN, 0}, {talk.over ? -1 : out, POLLIN, 0}};
        if (process >= 0 || !talk.over)
            ::poll(wake, 2, process >= 0 ? static_cast<int>(kTellEvery.count()) : 5);
        else
            ::poll(nullptr, 0, 5);
    }
    if (!ended && !gone) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (process >= 0) ::close(process);
    Hear(out, talk, std::chrono::steady_clock::now());
    ::close(out);
    schema = talk.schema;
    if (cut) return *cut;
    if (gone) return CheckOutcome::Busy;
    if (!talk.handshake || talk.foreign) {
        // Another program of that name, or another version of this one:
        // its answer says nothing.
        failure.why = WIFSIGNALED(status) ? Why::Killed : Why::NotOurs;
        failure.detail = WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
        return CheckOutcome::NotRun;
    }
    if (WIFSIGNALED(status)) {
        if (FaultSignal(WTERMSIG(status))) return CheckOutcome::Damaged;  // a crash inside the check
        failure.why = Why::Killed;
        failure.detail = WTERMSIG(status);
        return CheckOutcome::NotRun;
    }
    switch (WEXITSTATUS(status)) {
        case fts::kCheckSound:
            // Sound only from a check that ran: it said so before its end.
            if (talk.checking) return CheckOutcome::Sound;
            failure.why = Why::NotOurs;
            failure.detail = fts::kCheckSound;
            return CheckOutcome::NotRun;
        case fts::kCheckDamaged:
            return CheckOutcome::Damaged;
        case fts::kCheckBusy:
            return CheckOutcome::Busy;
        case fts::kCheckCannotOpen:
            return CheckOutcome::CannotOpen;
        case fts::kCheckNoMemory:
            failure.why = Why::NoMemory;
            return CheckOutcome::NotRun;
        case fts::kCheckNoRoom:
            failure.why = Why::NoRoom;
            return CheckOutcome::NotRun;
        case fts::kCheckKilled:
            if (talk.killedBy > 0) {
                failure.why = Why::Killed;
                failure.detail = talk.killedBy;
                return CheckOutcome::NotRun;
            }
            failure.why = Why::NotOurs;
            failure.detail = fts::kCheckKilled;
            return CheckOutcome::NotRun;
        default:  // it did not take this build's arguments
            failure.why = Why::NotOurs;
            failure.detail = WEXITSTATUS(status);
            return CheckOutcome::NotRun;
    }
}

// Whether the full-text structures of both tables hold together and agree
// with the texts: FTS5's own check, in a process of its own. Damage there
// leaves the pages sound (quick_check passes) and lets searches miss
// entries without an error, so only this check finds it; it reads the whole
// index (under a second for 100 000 entries, bench/README.md), so it runs
// at the open only where damage is to be feared: at the first open after
// the file was left unclosed (see TakeHold). The wait for it is told as
// other waits are, and may be stopped (Check::Stopped). A file the check
// cannot open is taken as it is; one it could not check (FtsCheckFailure)
// opens too, but is never sound (see FtsCheckNotRun); one found sound
// counts so until this program closes it (see FtsSoundFilesClosed).
Check StructuresIntact(Index& ix) {
    Ms nextTell = kTellEvery, last{0};
    bool told = false;
    int64_t schema = 0;
    FtsCheckFailure failure;
    const CheckOutcome outcome = RunCheckProcess(
        ix.path,
        [&](Ms waited) {
            last = waited;
            if (waited < nextTell || ix.noWait || gObserving) return true;
            nextTell = waited + kTellEvery;
            told = true;
            return TellCheck(ix.path, waited, false);
        },
        schema, failure);
    if (told) TellCheck(ix.path, last, true);
    switch (outcome) {
        case CheckOutcome::Sound:
            NoteChecked(ix.held, nullptr);
            NoteSound(ix.held);
            return Check::Sound;
        case CheckOutcome::Damaged:
            NoteChecked(ix.held, nullptr);
            // The file stays as the dead program left it (this connection's
            // close puts no log into it), so the next open of any program
            // checks it again.
            sqlite3_db_config(ix.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            return Check::Unusable;
        case CheckOutcome::Busy:
            return Check::Busy;
        case CheckOutcome::Stopped:
            return Check::Stopped;
        case CheckOutcome::NotRun:
            NoteChecked(ix.held, &failure);
            break;
        case CheckOutcome::CannotOpen:
            break;
    }
    return Check::Sound;
}

void Settle(Index& ix);

// Whether this program found the file of `ix` damaged (FtsCheckRun) and it
// was not built anew since.
bool KnownDamaged(Index& ix) {
    if (!ix.db) return false;
    const FileKey key{ix.file.st_dev, ix.file.st_ino};
    std::vector<int64_t> schemas;
    {
        const std::lock_guard lock(gCheckMutex);
        for (const DamageMark& d : gDamaged)
            if (d.key == key) schemas.push_back(d.schema);
    }
    if (schemas.empty()) return false;
    if (std::find(schemas.begin(), schemas.end(), kAnySchema) != schemas.end()) return true;
    int64_t schema = 0;
    const NoWait noWait(ix);
    if (!QueryInt(ix.db, "PRAGMA schema_version", schema)) return false;
    return std::find(schemas.begin(), schemas.end(), schema) != schemas.end();
}

// A handle on a file found damaged answers kFtsErrUnusable (and closes its
// connection, see Settle); else 0.
int RefuseDamaged(Index& ix) {
    if (ix.broken || !KnownDamaged(ix)) return 0;
    ix.broken = true;
    Settle(ix);
    return kFtsErrUnusable;
}

bool CheckRunning(const FileKey& key) {
    const auto it = gChecksRunning.find(key);
    return it != gChecksRunning.end() && it->second > 0;
}

// Waits while a check of that file runs.
void WaitForChecks(const FileKey& key) {
    std::unique_lock lock(gCheckMutex);
    gCheckOver.wait(lock, [&] { return !CheckRunning(key); });
}

// A search's wait while a check of the file of `ix` runs: told as other
// waits are (every 25 ms, and once at its end), for as long as the check
// runs (it has a limit of its own). False when the observer stopped it.
bool AwaitChecks(Index& ix, const FileKey& key) {
    std::unique_lock lock(gCheckMutex);
    const auto start = std::chrono::steady_clock::now();
    Ms waited{0};
    bool told = false, goOn = true;
    while (goOn && CheckRunning(key)) {
        if (gCheckOver.wait_for(lock, kTellEvery, [&] { return !CheckRunning(key); })) break;
        waited = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start);
        lock.unlock();
        told = true;
        goOn = TellCheck(ix.path, waited, false);
        lock.lock();
    }
    lock.unlock();
    if (told) TellCheck(ix.path, waited, true);
    return goOn;
}

// Ends the checks of the file `key` that have not begun to run (their
// tickets answer kFtsErrArgument), and stops those that run (they answer
// kFtsErrStopped); under gCheckMutex.
void StopChecksLocked(const FileKey* key) {
    for (auto it = gTickets.begin(); it != gTickets.end();) {
        CheckTicket& t = *it->second;
        if (key && t.key != *key) {
            ++it;
            continue;
        }
        t.stop = true;
        if (t.started) {
            ++it;
            continue;
        }
        if (--gChecksRunning[t.key] == 0) gChecksRunning.erase(t.key);
        gHoldsToRelease.push_back(t.key);
        it = gTickets.erase(it);
    }
    gCheckOver.notify_all();
}

// Damage found in a file is forgotten once no handle of this program has
// it open any more (another file may get its identity once it is removed);
// the next open's check finds it again.
void ForgetDamageUnlessOpen(const FileKey& key) {
    for (const auto& [handle, other] : gIndexes)
        if (FileKey{other->file.st_dev, other->file.st_ino} == key) return;
    const std::lock_guard checks(gCheckMutex);
    if (!CheckRunning(key)) std::erase_if(gDamaged, [&](const DamageMark& d) { return d.key == key; });
}

// Gives back the holds of the checks that are over (and forgets the damage
// they found in a file closed meanwhile); under the engine's lock. Every
// call that takes that lock does it first: a check that ends while another
// call holds the lock (a search that waits for a check) does not wait for
// it.
void ReleaseCheckHolds() {
    std::vector<FileKey> keys;
    {
        const std::lock_guard lock(gCheckMutex);
        keys.swap(gHoldsToRelease);
    }
    for (const FileKey& key : keys) {
        Index holder;  // gives back the hold the check took
        holder.holding = true;
        holder.held = key;
        ReleaseHold(holder);
        ForgetDamageUnlessOpen(key);
    }
}

// The end of a check: its hold given back now when the engine's lock is
// free, else by the next call that takes it.
void ReleaseCheckHoldsIfFree() {
    const std::unique_lock lock(gMutex, std::try_to_lock);
    if (lock.owns_lock()) ReleaseCheckHolds();
}

// Stops the checks of the file at `path` and waits until they are over,
// their holds given back; under the engine's lock (a build makes the file
// anew, or writes all of it).
void EndChecksOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return;
    const FileKey key{info.st_dev, info.st_ino};
    {
        const std::lock_guard lock(gCheckMutex);
        StopChecksLocked(&key);
    }
    WaitForChecks(key);
    ReleaseCheckHolds();
}

// A build of that file was committed: the damage found before is gone.
void ForgetDamage(const FileKey& key) {
    const std::lock_guard lock(gCheckMutex);
    std::erase_if(gDamaged, [&](const DamageMark& d) { return d.key == key; });
}

// Whether another open file holds a lock on these bytes that a write lock
// would conflict with (another program, or one of this program's SQLite
// connections); true also when it cannot be told.
bool Locked(int fd, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    if (lx::OfdLockCall(fd, F_OFD_GETLK, &lock) != 0) return true;
    return lock.l_type != F_UNLCK;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Takes the connection's hold of its file (see "holds"), waiting while
// another program makes the file anew. 0, kFtsErrBusy when that wait ran
// out, or kFtsErrUnusable when the file cannot be read.
//
// The first hold of a file that no other program holds either also tells
// whether the file was closed cleanly: the last connection to close a file
// takes the log and the shared-memory file beside it away (SQLite does on
// its last close, and FtsClose puts the file back into rollback mode), and
// a rollback journal lives only inside a change. One of them still there
// while nobody has the file open was left by a program that died (killed,
// a power cut): `leftUnclosed`.
int TakeHold(Index& ix) {
    struct stat named {};
    if (::stat(ix.path.c_str(), &named) != 0) return kFtsErrUnusable;
    FileKey key{named.st_dev, named.st_ino};
    if (auto it = gHeld.find(key); it != gHeld.end()) {
        ++it->second.users;
        ix.held = key;
        ix.holding = true;
        return 0;
    }
    const int fd = ::open(ix.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kFtsErrUnusable;
    // (Never closed before the hold ends: see "holds".)
    struct stat info {};
    if (::fstat(fd, &info) == 0) key = {info.st_dev, info.st_ino};
    HeldFile& held = gHeld[key];
    held.fds.push_back(fd);
    held.path = ix.path;
    ++held.users;
    ix.held = key;
    ix.holding = true;
    if (held.users > 1) return 0;  // (put in place meanwhile, and held already)
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kHoldByte;
    lock.l_len = 1;
    while (lx::OfdLockCall(fd, F_OFD_SETLK, &lock) != 0) {
        // A file system without such locks: SQLite's are all there is.
        if (errno != EAGAIN && errno != EACCES) return 0;
        if (!WaitStep(ix)) return kFtsErrBusy;
    }
    // (This descriptor's own lock is no conflict for it.)
    if (!Locked(fd, kHoldByte, 1))
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            ix.leftUnclosed = ix.leftUnclosed || Exists(ix.path + suffix);
    struct stat now {};
    if (::fstat(fd, &now) == 0) held.opened = held.own = StampOf(fd, now);
    {
        const std::lock_guard checks(gCheckMutex);
        gForeign.erase(key);
        gNotRun.erase(key);
    }
    if (!ix.leftUnclosed && held.opened.inode != 0) NoteOpened(key, held.opened);
    return 0;
}

// Opens the index file `path` on a new connection; null when it is missing
// or no sound index of ours (`err` kFtsErrUnusable), or when another program
// kept it locked past the wait (`err` kFtsErrBusy).
std::unique_ptr<Index> OpenIndexFile(const std::string& path, bool readOnlyAsked, int& err) {
    err = kFtsErrUnusable;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    auto ix = std::make_unique<Index>();
    ix->path = path;
    ix->readOnlyAsked = readOnlyAsked;
    ix->file = info;
    // Opened for reading only when the caller asks (a read-only album) or
    // the file has the read-only attribute, whoever runs the program (the
    // owner could write it anyway); one this process cannot write is opened
    // read-only by SQLite itself.
    const bool readOnly = readOnlyAsked || !(info.st_mode & S_IWUSR);
    const int mode = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    Check check = Check::Unusable;
    {
        const WaitScope wait(*ix);
        if (const int held = TakeHold(*ix)) {
            err = held;
            return nullptr;
        }
        if (sqlite3_open_v2(path.c_str(), &ix->db, mode, nullptr) != SQLITE_OK) return nullptr;
        ConfigureConnection(*ix);
        ix->readOnly = sqlite3_db_readonly(ix->db, "main") == 1;
        // (It may write: its journal mode, a checkpoint.)
        check = AsOwnWrite(*ix, [&] { return Validate(*ix); });
        if (check == Check::Sound && ix->leftUnclosed) check = StructuresIntact(*ix);
    }
    // (A stopped wait for the check answers as any stopped wait.)
    if (check == Check::Busy || check == Check::Stopped) err = kFtsErrBusy;
    if (check != Check::Sound || !Prepare(*ix)) return nullptr;
    err = 0;
    return ix;
}

int OpenError() {
    return errno == EACCES || errno == EPERM || errno == EROFS ? kFtsErrReadOnly : kFtsErrWrite;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The file at `path` as it is now; all zero when it is not there.
struct stat FileNow(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) info = {};
    return info;
}

// Makes the missing or unusable index file `path` anew, in place: an empty
// index of ours, committed (see "File and safety" in fts.h). `found` is the
// file as the caller found it unusable (FileNow): when another program has
// made it anew meanwhile, that file is taken as it is. 0, or a negative
// error code; kFtsErrInUse leaves the file as it is.
int MakeAnew(const std::string& path, const struct stat& found) {
    // A file this program still has open through a handle is in use by it
    // (and a descriptor of our own on it, closed below, would drop the
    // locks SQLite holds there for that handle).
    struct stat info {};
    const bool there = ::stat(path.c_str(), &info) == 0;
    for (const auto& [handle, other] : gIndexes)
        if (other->db && (other->path == path || (there && other->file.st_dev == info.st_dev &&
                                                  other->file.st_ino == info.st_ino)))
            return kFtsErrInUse;

    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return OpenError();
    struct Closer {
        int fd;
        ~Closer() { lx::OfdClose(fd); }
    } closer{fd};

    // One program at a time makes it; another one waits and then finds it made.
    {
        Index waiter;
        waiter.path = path;
        const WaitScope wait(waiter);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kMakeLockByte;
        lock.l_len = 1;
        while (lx::OfdLockCall(fd, F_OFD_SETLK, &lock) != 0) {
            if (errno != EAGAIN && errno != EACCES) return kFtsErrWrite;
            if (!WaitStep(waiter)) return kFtsErrBusy;
        }
    }
    if (!SameFile(FileNow(path), found)) {
        // Changed since it was found unusable: made anew by another program
        // when it is sound now, pages and all.
        int err = 0;
        std::unique_ptr<Index> made = OpenIndexFile(path, false, err);
        if (err == kFtsErrBusy) return err;
        if (made) {
            const Check check = [&] {
                const WaitScope wait(*made);
                return Intact(*made);
            }();
            if (check == Check::Busy) return kFtsErrBusy;
            if (check == Check::Sound) return 0;
        }
    }

    // No program may have the file open: every one holds a read lock on
    // the hold byte (see "holds"), kept out by this write lock until the
    // file is made. SQLite's own locks are looked at as well: a program that
    // has the log beside it open (its own file removed under it) keeps the
    // lock of the shared-memory file.
    {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kHoldByte;
        lock.l_len = 1;
        if (lx::OfdLockCall(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES))
            return kFtsErrInUse;
    }
    if (Locked(fd, kSqliteLockStart, kSqliteLockLength)) return kFtsErrInUse;
    const std::string shm = path + "-shm";
    const int shmFd = ::open(shm.c_str(), O_RDWR | O_CLOEXEC);
    if (shmFd >= 0) {
        const bool used = Locked(shmFd, kShmInUseByte, 1);
        ::close(shmFd);
        if (used) return kFtsErrInUse;
    } else if (errno != ENOENT) {
        return kFtsErrInUse;  // cannot tell
    }

    // The logs are nobody's: they would be replayed onto the new file.
    if (::ftruncate(fd, 0) != 0) return kFtsErrWrite;
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        if (::unlink((path + suffix).c_str()) != 0 && errno != ENOENT) return kFtsErrWrite;

    Index made;  // (no hold of its own: this descriptor holds the file)
    made.path = path;
    if (sqlite3_open_v2(path.c_str(), &made.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return kFtsErrWrite;
    ConfigureConnection(made);
    int rc = SQLITE_OK;
    {
        const WaitScope wait(made);
        const bool ok =
            BeginWrite(made, rc, true) &&
            Exec(made.db, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str(), &rc) &&
            Exec(made.db, ("PRAGMA user_version = " + std::to_string(kLayoutVersion)).c_str(), &rc) &&
            Exec(made.db, kCreateTables, &rc) && Exec(made.db, "COMMIT", &rc);
        if (!ok) {
            if (!sqlite3_get_autocommit(made.db)) Exec(made.db, "ROLLBACK");
            return IsBusy(rc) ? kFtsErrBusy : kFtsErrWrite;
        }
    }
    made.Disconnect();  // the last connection: the log goes into the file
    FtsNoteSync(path);
    return ::fsync(fd) == 0 && SyncFolderOf(path) ? 0 : kFtsErrWrite;
}


// After a call: a handle that broke closes its connection, so it keeps no
// lock on a file that is to be made anew, and remembers the file as it is
// now; it tries again once the file has changed (see FollowFile).
void Settle(Index& ix) {
    if (!ix.broken || !ix.db) return;
    // Damage met: the file is no more taken as sound.
    if (ix.holding) ForgetSound(ix.held);
    struct stat info {};
    if (::stat(ix.path.c_str(), &info) != 0) info = {};
    ix.file = info;
    ix.Disconnect();
}

// The file at the index's name may have been put there from outside in
// place of the one this connection reads (copied over, removed), or made
// anew after this handle found it unusable. Before each use the file at the
// path is compared with the one the handle knows, and a different one is
// opened instead. 0, or the error the call answers.
int FollowFile(int handle, Index*& ix) {
    if (ix->building) return ix->broken ? kFtsErrUnusable : 0;
    struct stat info {};
    const bool there = ::stat(ix->path.c_str(), &info) == 0;
    if (!ix->broken) {
        if (there && info.st_dev == ix->file.st_dev && info.st_ino == ix->file.st_ino) return RefuseDamaged(*ix);
    } else if (!there || SameFile(info, ix->file)) {
        return kFtsErrUnusable;
    }
    int err = 0;
    std::unique_ptr<Index> neu = OpenIndexFile(ix->path, ix->readOnlyAsked, err);
    if (!neu) {
        if (err == kFtsErrBusy && !ix->broken) return kFtsErrBusy;
        ix->broken = true;
        Settle(*ix);
        if (!there) ix->file = {};
        return kFtsErrUnusable;
    }
    neu->busyRemembered = ix->busyRemembered;
    neu->busyUntil = ix->busyUntil;
    gIndexes[handle] = std::move(neu);
    ix = gIndexes[handle].get();
    return RefuseDamaged(*ix);
}

// One engine call on a handle: serialised, refused while the observer lets
// events through, on the file at the index's name, with its wait. `writes`:
// it may change the file (this program's own write, see CheckForeign).
template <typename Body>
int OnHandle(int handle, bool writes, Body&& body) {
    const std::lock_guard lock(gMutex);
    if (gObserving) return kFtsErrBusy;
    ReleaseCheckHolds();
    Index* ix = Find(handle);
    if (!ix) return kFtsErrUnusable;
    if (const int err = FollowFile(handle, ix)) return err;
    int result = 0;
    {
        const WaitScope wait(*ix);
        result = writes ? AsOwnWrite(*ix, [&] { return body(*ix); }) : body(*ix);
    }
    Settle(*ix);
    return result;
}

// Starts a build on the file's connection: in one write transaction of the
// file (held until the build is committed or dropped) its pages are checked,
// since the build writes into them, and the old rows go: the old tables are
// dropped (far cheaper than deleting their rows) and made again. 0, or a
// negative error code; kFtsErrUnusable when the file is damaged.
int BeginBuild(Index& ix) {
    const WaitScope wait(ix);
    int rc = SQLITE_OK;
    if (!Exec(ix.db, "PRAGMA cache_size = -65536", &rc) || !BeginWrite(ix, rc))
        return Fail(ix, rc);
    int err = 0;
    switch (Intact(ix)) {
        case Check::Sound:
            if (!(Exec(ix.db, "DROP TABLE fts", &rc) && Exec(ix.db, "DROP TABLE recent", &rc) &&
                  Exec(ix.db, kCreateTables, &rc)))
                err = Fail(ix, rc);
            break;
        case Check::Busy:
        case Check::Stopped:
            err = kFtsErrBusy;
            break;
        case Check::Unusable:
            ix.broken = true;
            err = kFtsErrUnusable;
            break;
    }
    if (err && !sqlite3_get_autocommit(ix.db)) Exec(ix.db, "ROLLBACK");
    return err;
}

// Ends a handle; a build is committed (`commit`) or dropped.
int CloseHandle(int handle, bool commit) {
    const std::lock_guard lock(gMutex);
    if (gObserving) return kFtsErrBusy;
    ReleaseCheckHolds();
    auto it = gIndexes.find(handle);
    if (it == gIndexes.end()) return kFtsErrArgument;
    std::unique_ptr<Index> ix = std::move(it->second);
    gIndexes.erase(it);
    ForgetDamageUnlessOpen({ix->file.st_dev, ix->file.st_ino});

    int result = 0;
    if (ix->building && ix->db) {
        const WaitScope wait(*ix);
        int rc = SQLITE_OK;
        const bool open = !sqlite3_get_autocommit(ix->db);
        if (!(commit && open && !ix->broken && !ix->buildFailed &&
              AsOwnWrite(*ix, [&] { return Exec(ix->db, "COMMIT", &rc); }))) {
            if (!sqlite3_get_autocommit(ix->db)) Exec(ix->db, "ROLLBACK");
            // Damage met on the way is named as such, not as a write error.
            if (commit) result = ix->broken ? kFtsErrUnusable : rc != SQLITE_OK ? Fail(*ix, rc) : kFtsErrWrite;
        } else {
            ForgetDamage({ix->file.st_dev, ix->file.st_ino});
            // Built by this program: sound as it stands.
            NoteChecked(ix->held, nullptr);
            NoteSound(ix->held);
        }
    } else if (ix->building && commit) {
        result = kFtsErrUnusable;  // the build met damage and was rolled back
    }
    if (ix->db && !ix->readOnly && !ix->broken && InLogMode(*ix)) {
        // Leave a single, self-contained file behind (also readable from a
        // read-only medium); left undone while another handle has it open.
        // (A file that is in rollback mode is left as it is.)
        const NoWait noWait(*ix);
        AsOwnWrite(*ix, [&] { return Exec(ix->db, "PRAGMA journal_mode = DELETE"); });
    }
    return result;
}

}  // namespace

int FtsOpen(const char* fileName, int, int b) {
    const std::lock_guard lock(gMutex);
    if (gObserving) return kFtsErrBusy;
    ReleaseCheckHolds();
    if (!fileName || !*fileName) return kFtsErrUnusable;
    int err = 0;
    std::unique_ptr<Index> ix = OpenIndexFile(fileName, b == kFtsOpenReadOnly, err);
    if (ix && KnownDamaged(*ix)) return kFtsErrUnusable;
    return ix ? Register(std::move(ix)) : err;
}

int FtsCreate(const char* fileName, int, int, int, int) {
    const std::lock_guard lock(gMutex);
    if (gObserving) return kFtsErrBusy;
    if (!fileName || !*fileName) return kFtsErrArgument;
    const std::string path = fileName;
    // A check of the file that runs now is moot: the build writes it all.
    EndChecksOf(path);
    for (bool madeAnew = false;;) {
        int err = 0;
        std::unique_ptr<Index> ix = OpenIndexFile(path, false, err);
        if (ix && ix->readOnly) return kFtsErrReadOnly;
        if (ix) {
            err = AsOwnWrite(*ix, [&] { return BeginBuild(*ix); });
            if (!err) {
                ix->building = true;
                return Register(std::move(ix));
            }
        }
        // Missing, or damaged (also where the open does not look): made
        // anew, once, unless another program has it open.
        if (err != kFtsErrUnusable || madeAnew) return err;
        ix.reset();
        if (const int made = MakeAnew(path, FileNow(path))) return made;
        madeAnew = true;
    }
}

int FtsAdd(int handle, std::string_view text) {
    return OnHandle(handle, true, [&](Index& ix) { return Put(ix, text, 0, PutMode::Append); });
}

int FtsReplace(int handle, std::string_view text, int recNo) {
    return OnHandle(handle, true, [&](Index& ix) { return Put(ix, text, recNo, PutMode::Replace); });
}

int FtsPut(int handle, std::string_view text, int recNo) {
    return OnHandle(handle, true, [&](Index& ix) { return Put(ix, text, recNo, PutMode::Store); });
}

int FtsPutMany(int handle, const std::vector<FtsEntry>& entries) {
    return OnHandle(handle, true, [&](Index& ix) { return PutMany(ix, entries); });
}

int FtsDelete(int handle, int recNo) {
    return OnHandle(handle, true, [&](Index& ix) { return Put(ix, {}, recNo, PutMode::Replace); });
}

int FtsSet(int handle, std::string_view query) {
    return OnHandle(handle, false, [&](Index& ix) {
        ix.hits.clear();
        ix.nextHit = 0;
        // A check of the file's structures that runs now decides first: a
        // damaged file answers no search. The wait for it may be stopped:
        // the search does not run then.
        if (!AwaitChecks(ix, {ix.file.st_dev, ix.file.st_ino})) return kFtsErrStopped;
        if (const int damaged = RefuseDamaged(ix)) return damaged;
        const ReadTransaction transaction(ix);
        std::vector<std::string> words = fts::QueryWords(query);
        if (!words.empty()) {
            std::vector<int> main, recent, hidden;
            // An empty side table (after a build) holds nothing to find.
            int err = RecentEntries(ix, hidden);
            if (!err) err = Matches(ix, "fts", words, main);
            if (!err && !hidden.empty()) err = Matches(ix, "recent", words, recent);
            if (err) return err;
            std::vector<int> visible;
            std::set_difference(main.begin(), main.end(), hidden.begin(), hidden.end(),
                                std::back_inserter(visible));
            std::merge(visible.begin(), visible.end(), recent.begin(), recent.end(),
                       std::back_inserter(ix.hits));
            // A hit is a key: the index has keys.
            if (!ix.hits.empty()) return static_cast<int>(ix.hits.size());
        }
        // Keys are texts that are not empty and not hidden by a newer entry.
        int any = AnyRow(ix, "SELECT 1 FROM recent WHERE body <> '' LIMIT 1");
        if (any == 0)
            any = AnyRow(ix,
                         "SELECT 1 FROM fts WHERE body <> ''"
                         " AND rowid NOT IN (SELECT id FROM recent_content) LIMIT 1");
        if (any < 0) return any;
        if (any == 0) return kFtsErrNoKeys;
        return 0;
    });
}

int FtsNextRec(int handle) {
    const std::lock_guard lock(gMutex);
    if (gObserving) return kFtsErrBusy;
    Index* ix = Find(handle);
    if (!ix || ix->broken) return kFtsErrUnusable;
    return ix->nextHit < ix->hits.size() ? ix->hits[ix->nextHit++] : 0;
}

int FtsNumRecs(int handle) { return OnHandle(handle, false, [](Index& ix) { return Count(ix); }); }

int FtsVerify(int handle, std::string_view text, std::string_view query, int) {
    const std::lock_guard lock(gMutex);
    if (gObserving) return kFtsErrBusy;
    if (!Find(handle)) return kFtsErrUnusable;
    std::vector<std::string> words = fts::QueryWords(query);
    if (words.empty()) return 0;
    return fts::MatchesAll(fts::FoldText(text), words) ? 1 : 0;
}

int FtsClose(int handle) { return CloseHandle(handle, true); }

int FtsDiscard(int handle) { return CloseHandle(handle, false); }

void FtsSetWaiting(FtsWaiting waiting) {
    const std::lock_guard lock(gMutex);
    gWaiting = std::move(waiting);
}

int FtsCheckBegin(const char* fileName, bool waitForEngine) {
    std::unique_lock lock(gMutex, std::defer_lock);
    if (waitForEngine)
        lock.lock();
    else if (!lock.try_lock())
        return kFtsErrBusy;
    if (gObserving) return kFtsErrBusy;
    ReleaseCheckHolds();
    if (!fileName || !*fileName) return kFtsErrArgument;
    struct stat info {};
    if (::stat(fileName, &info) != 0) return kFtsErrUnusable;
    const FileKey key{info.st_dev, info.st_ino};
    // Only a file this program holds (a handle has it open): the check
    // holds it too while it runs.
    const auto held = gHeld.find(key);
    if (held == gHeld.end()) return kFtsErrArgument;
    ++held->second.users;
    // A change by another program before now is the check's to find.
    CheckForeign(key);
    const std::lock_guard checks(gCheckMutex);
    ++gChecksRunning[key];
    if (gNextTicket <= 0) gNextTicket = 1;
    const int ticket = gNextTicket++;
    auto t = std::make_unique<CheckTicket>();
    t->path = fileName;
    t->key = key;
    t->foreignAtBegin = gForeign[key];
    gTickets[ticket] = std::move(t);
    return ticket;
}

int FtsCheckRun(int ticket, FtsCheckFailure* failure) {
    if (failure) *failure = {};
    CheckTicket* t = nullptr;
    {
        const std::lock_guard checks(gCheckMutex);
        const auto it = gTickets.find(ticket);
        if (it == gTickets.end() || it->second->started) return kFtsErrArgument;
        t = it->second.get();
        t->started = true;
    }
    int64_t schema = 0;
    FtsCheckFailure notRun;
    const CheckOutcome outcome = RunCheckProcess(
        t->path,
        [t](Ms) {
            const std::lock_guard checks(gCheckMutex);
            return !t->stop;
        },
        schema, notRun);
    int result = kFtsErrBusy;
    switch (outcome) {
        case CheckOutcome::Sound:
            result = 0;
            break;
        case CheckOutcome::Damaged:
            result = kFtsErrUnusable;
            break;
        case CheckOutcome::CannotOpen:
            result = kFtsErrReadOnly;
            break;
        case CheckOutcome::Stopped:
            result = kFtsErrStopped;
            break;
        case CheckOutcome::NotRun:
            result = kFtsErrNotChecked;
            if (failure) *failure = notRun;
            break;
        case CheckOutcome::Busy:
            break;
    }
    // A file put in place meanwhile was not the one checked. (Changes
    // through SQLite meanwhile are none of the check's: it read one
    // transaction's view.)
    const struct stat now = FileNow(t->path);
    const FileKey key = t->key;
    if (FileKey{now.st_dev, now.st_ino} != key && (result == 0 || result == kFtsErrUnusable)) result = kFtsErrBusy;
    {
        const std::lock_guard checks(gCheckMutex);
        if (result == kFtsErrUnusable) {
            gDamaged.push_back({key, schema});
            gSound.erase(key);
            gNotRun.erase(key);
        } else if (result == 0) {
            // Sound, unless another program changed the file since the
            // check began (it may have read the file before that change).
            if (gForeign[key] == t->foreignAtBegin) gSound.insert(key);
            gNotRun.erase(key);
        } else if (result == kFtsErrNotChecked) {
            gNotRun[key] = notRun;
        }
        if (--gChecksRunning[key] == 0) gChecksRunning.erase(key);
        gTickets.erase(ticket);
        gHoldsToRelease.push_back(key);
    }
    gCheckOver.notify_all();
    ReleaseCheckHoldsIfFree();
    return result;
}

void FtsStopChecks() {
    {
        const std::lock_guard checks(gCheckMutex);
        StopChecksLocked(nullptr);
    }
    ReleaseCheckHoldsIfFree();
}

void FtsStopChecksOf(const char* fileName) {
    struct stat info {};
    if (!fileName || ::stat(fileName, &info) != 0) return;
    const FileKey key{info.st_dev, info.st_ino};
    {
        const std::lock_guard checks(gCheckMutex);
        StopChecksLocked(&key);
    }
    ReleaseCheckHoldsIfFree();
}

bool FtsChecksRunning(const char* fileName) {
    struct stat info {};
    if (!fileName || ::stat(fileName, &info) != 0) return false;
    const std::lock_guard checks(gCheckMutex);
    return CheckRunning(FileKey{info.st_dev, info.st_ino});
}

int FtsTakeAsSound(const char* fileName, const FtsFileStamp& before) {
    const std::lock_guard lock(gMutex);
    if (gObserving) return kFtsErrBusy;
    if (!fileName || !*fileName) return kFtsErrArgument;
    struct stat info {};
    if (::stat(fileName, &info) != 0) return kFtsErrUnusable;
    const FileKey key{info.st_dev, info.st_ino};
    const auto held = gHeld.find(key);
    if (held == gHeld.end()) return kFtsErrArgument;
    CheckForeign(key);
    const std::lock_guard checks(gCheckMutex);
    for (const DamageMark& d : gDamaged)
        if (d.key == key) return kFtsErrUnusable;
    if (gNotRun.count(key)) return kFtsErrNotChecked;
    // Not the file as the caller knew it before its open, or changed by
    // another program since.
    if (!(held->second.opened == before) || gForeign[key] != 0) return kFtsErrArgument;
    gSound.insert(key);
    return 0;
}

bool FtsCheckNotRun(const char* fileName, FtsCheckFailure& failure) {
    failure = {};
    struct stat info {};
    if (!fileName || ::stat(fileName, &info) != 0) return false;
    const std::lock_guard checks(gCheckMutex);
    const auto it = gNotRun.find(FileKey{info.st_dev, info.st_ino});
    if (it == gNotRun.end()) return false;
    failure = it->second;
    return true;
}

int FtsCheckProgramAnswers(FtsCheckFailure* failure) {
    if (failure) *failure = {};
    std::string program = CheckProgramPath();
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    int out = -1;
    FtsCheckFailure why;
    why.program = program;
    if (const int err = Spawn(argv, pid, out)) {
        why = StartFailure(program, err);
    } else {
        // Asked for nothing, it gives its handshake and ends (usage).
        const Time start = std::chrono::steady_clock::now();
        const Ms quiet = CheckQuiet();
        CheckTalk talk;
        int status = 0;
        bool ended = false;
        for (;;) {
            const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
            ended = reaped == pid;
            if (ended || (reaped < 0 && errno != EINTR)) break;
            Hear(out, talk, std::chrono::steady_clock::now());
            if (talk.handshake || talk.foreign || std::chrono::steady_clock::now() - start >= quiet) break;
            pollfd wake{talk.over ? -1 : out, POLLIN, 0};
            ::poll(&wake, 1, 5);
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        Hear(out, talk, std::chrono::steady_clock::now());
        ::close(out);
        if (talk.handshake && !talk.foreign) return 0;
        why.why = ended && WIFSIGNALED(status) ? Why::Killed : Why::NotOurs;
        why.detail = !ended ? -1 : WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
    }
    if (failure) *failure = why;
    return kFtsErrNotChecked;
}

std::string FtsCheckProgram() { return CheckProgramPath(); }

void FtsSetCheckSettings(FtsCheckSettings settings) {
    const std::lock_guard checks(gCheckMutex);
    gCheckSettings = std::move(settings);
}

FtsCheckSettings FtsGetCheckSettings() {
    const std::lock_guard checks(gCheckMutex);
    return gCheckSettings;
}

int FtsStampOf(const char* fileName, FtsFileStamp& stamp) {
    stamp = {};
    struct stat info {};
    if (!fileName || ::stat(fileName, &info) != 0) return kFtsErrUnusable;
    // A file this program holds is read through its hold: closing another
    // descriptor of it would drop the locks SQLite keeps on it.
    {
        const std::lock_guard lock(gMutex);
        const auto held = gHeld.find(FileKey{info.st_dev, info.st_ino});
        if (held != gHeld.end()) return HeldStamp(held->second, stamp) ? 0 : kFtsErrUnusable;
    }
    const int fd = ::open(fileName, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kFtsErrUnusable;
    const bool known = ::fstat(fd, &info) == 0;
    if (known) stamp = StampOf(fd, info);
    ::close(fd);
    return known ? 0 : kFtsErrUnusable;
}

bool FtsStampHolds(const FtsFileStamp& kept, const FtsFileStamp& now) {
    return kept == now && kept.writeVersion == kRollbackVersion;
}

void FtsSetTimeGrain(std::chrono::nanoseconds grain) { gTimeGrain = grain.count(); }

std::vector<std::pair<std::string, FtsFileStamp>> FtsSoundFilesClosed() {
    const std::lock_guard checks(gCheckMutex);
    return std::exchange(gClosedSound, {});
}
