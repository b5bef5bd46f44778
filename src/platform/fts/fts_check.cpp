// The check of an index file's full-text structures in a process of its own
// (see fts_check.h).
#include "platform/fts/fts_check.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#ifndef LUMADEX_FTS_CHECK_VERSION
#error "LUMADEX_FTS_CHECK_VERSION must name this build's version"
#endif

namespace fts {

const char* CheckHandshake() { return "lumadex-fts-check " LUMADEX_FTS_CHECK_VERSION; }

namespace {

// Pages copied per step of the copy (then the bytes read so far are known).
constexpr int kPagesPerStep = 256;
// The page cache of a temporary copy, in KiB.
constexpr int kTemporaryCacheKiB = 4096;

int ExitFor(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
            return kCheckSound;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return kCheckBusy;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return kCheckCannotOpen;
        case SQLITE_NOMEM:
            return kCheckNoMemory;
        default:  // corrupt, not a database, a read error, tables missing
            return kCheckDamaged;
    }
}

// A failure while the copy is made: the copy's own (no memory, no room
// for it, or the file busy) or the file's.
int CopyExitFor(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_FULL:
            return kCheckNoRoom;
        case SQLITE_IOERR:
            // Writing the temporary copy failed; a read error is the file's.
            return rc == SQLITE_IOERR_READ || rc == SQLITE_IOERR_SHORT_READ ? kCheckDamaged : kCheckNoRoom;
        default:
            return ExitFor(rc);
    }
}

bool Exec(sqlite3* db, const char* sql, int& rc) {
    rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK;
}

bool QueryInt(sqlite3* db, const char* sql, sqlite3_int64& value, int& rc) {
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        value = sqlite3_column_int64(s, 0);
        rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
    return rc == SQLITE_OK;
}

// Says how far the check is: its lines, and every kCheckTellEvery the
// state it is in, from a thread of its own (also while a read of a slow
// medium or the check itself takes long).
class Teller {
public:
    explicit Teller(int fd) : fd_(fd) {}
    ~Teller() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    Teller(const Teller&) = delete;
    Teller& operator=(const Teller&) = delete;

    bool Say(const std::string& line) {
        const std::lock_guard lock(sayMutex_);
        const std::string text = line + "\n";
        return fd_ < 0 || ::write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    void Reading(int64_t bytes) {
        bytes_ = bytes;
        phase_ = 1;
        Start();
    }
    void Checking() {
        phase_ = 2;
        Say("C");
    }
    void Read(int64_t bytes) { bytes_ = bytes; }

private:
    void Start() {
        if (fd_ < 0 || thread_.joinable()) return;
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            while (!wake_.wait_for(lock, kCheckTellEvery, [this] { return done_; })) {
                // (A line that does not fit the pipe now is left out: the
                // next one says the same.)
                if (phase_ == 2)
                    Say("C");
                else
                    Say("R " + std::to_string(bytes_.load()));
            }
        });
    }

    int fd_;
    std::atomic<int> phase_{0};
    std::atomic<int64_t> bytes_{0};
    std::mutex sayMutex_, mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// The file's pages as one read transaction sees them (the log's pages
// included), copied into `copy` (in memory, or into a temporary file when
// the file is larger than `inMemoryBytes`); its schema version told first.
// A CheckExit.
int Copy(const char* path, sqlite3*& copy, int64_t inMemoryBytes, Teller& teller) {
    sqlite3* db = nullptr;
    // (Opened for reading only by SQLite itself when the file cannot be
    // written; this connection never writes.)
    int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr);
    struct Closer {
        sqlite3*& db;
        ~Closer() { sqlite3_close_v2(db); }
    } closer{db};
    if (rc != SQLITE_OK) return ExitFor(rc);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 2000);
    sqlite3_int64 schema = 0, pageSize = 0, pages = 0;
    if (!Exec(db, "BEGIN", rc) || !QueryInt(db, "PRAGMA schema_version", schema, rc) ||
        !QueryInt(db, "PRAGMA page_size", pageSize, rc) || !QueryInt(db, "PRAGMA page_count", pages, rc))
        return ExitFor(rc);
    if (!teller.Say("S " + std::to_string(schema))) return kCheckBusy;

    const bool inMemory = pages * pageSize <= inMemoryBytes;
    rc = sqlite3_open(inMemory ? ":memory:" : "", &copy);
    if (rc != SQLITE_OK) return (rc & 0xFF) == SQLITE_NOMEM ? kCheckNoMemory : kCheckNoRoom;
    sqlite3_extended_result_codes(copy, 1);
    const std::string size = "PRAGMA page_size = " + std::to_string(pageSize);
    if (!Exec(copy, size.c_str(), rc) || !Exec(copy, "PRAGMA journal_mode = OFF", rc)) return CopyExitFor(rc);
    if (!inMemory) {
        const std::string cache = "PRAGMA cache_size = -" + std::to_string(kTemporaryCacheKiB);
        if (!Exec(copy, cache.c_str(), rc)) return CopyExitFor(rc);
    }
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db, "main");
    if (!backup) return CopyExitFor(sqlite3_extended_errcode(copy));
    teller.Reading(0);
    teller.Say("R 0");
    // (Within this connection's read transaction: the copy is of one
    // state of the file, however long it takes.)
    while ((rc = sqlite3_backup_step(backup, kPagesPerStep)) == SQLITE_OK)
        teller.Read(static_cast<int64_t>(sqlite3_backup_pagecount(backup) - sqlite3_backup_remaining(backup)) *
                    pageSize);
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) return CopyExitFor(finished != SQLITE_OK ? finished : rc);
    teller.Read(pages * pageSize);
    teller.Say("R " + std::to_string(pages * pageSize));
    Exec(db, "COMMIT", rc);
    return kCheckSound;
}

// A fault signal sent from outside (by another process, not raised by a
// fault of this one) is told and ends the program with kCheckKilled: the
// file is no more damaged for it. One of its own kills it as ever (the
// handler was reset on entry), which the engine takes as a crash inside
// the check. Only async-signal-safe calls here.
void OnFaultSignal(int signal, siginfo_t* info, void*) {
    if (info && info->si_code <= 0 && info->si_pid != ::getpid()) {
        char line[16] = {'K', ' '};
        size_t n = 2;
        char digits[8];
        size_t d = 0;
        for (int rest = signal; rest > 0 && d < sizeof digits; rest /= 10) digits[d++] = char('0' + rest % 10);
        while (d > 0) line[n++] = digits[--d];
        line[n++] = '\n';
        [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line, n);
        ::_exit(kCheckKilled);
    }
    ::raise(signal);
}

void TellFaultSignalsFromOutside() {
    struct sigaction action {};
    action.sa_sigaction = OnFaultSignal;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP})
        ::sigaction(signal, &action, nullptr);
}

}  // namespace

int CheckStructures(const char* path, int tellFd, int64_t inMemoryBytes) {
    Teller teller(tellFd);
    sqlite3* copy = nullptr;
    struct Closer {
        sqlite3*& db;
        ~Closer() { sqlite3_close(db); }
    } closer{copy};
    if (const int copied = Copy(path, copy, inMemoryBytes, teller); copied != kCheckSound) return copied;
    teller.Checking();
    int rc = SQLITE_OK;
    Exec(copy, "PRAGMA cell_size_check = ON", rc);
    // The check is a command written as an insert; its transaction is
    // rolled back (it writes nothing).
    if (Exec(copy, "BEGIN", rc) && Exec(copy, "INSERT INTO fts(fts) VALUES('integrity-check')", rc))
        Exec(copy, "INSERT INTO recent(recent) VALUES('integrity-check')", rc);
    if (!sqlite3_get_autocommit(copy)) sqlite3_exec(copy, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return kCheckSound;
    // The temporary copy failed to be read or written: not the file's.
    if ((rc & 0xFF) == SQLITE_FULL || (rc & 0xFF) == SQLITE_IOERR) return kCheckNoRoom;
    // Any other failure on the copy is the file's (damage that asks for
    // ever more memory among them).
    return kCheckDamaged;
}

int CheckProgramMain(int argc, char** argv) {
    TellFaultSignalsFromOutside();
    // The handshake first, whatever is asked: the engine takes no other
    // answer from a program that did not give it.
    const std::string handshake = std::string(CheckHandshake()) + "\n";
    if (::write(STDOUT_FILENO, handshake.data(), handshake.size()) != static_cast<ssize_t>(handshake.size()))
        return kCheckBusy;
    if (argc != 3) return kCheckUsage;
    // Ends with the process that started it (also one that dies first).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    char* end = nullptr;
    const long parent = std::strtol(argv[1], &end, 10);
    if (!end || *end != '\0' || ::getppid() != static_cast<pid_t>(parent)) return kCheckBusy;
    // A crash leaves no core file.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0);
    // Damage that asks for ever more memory meets a limit: the copy in
    // memory four times over, and a gigabyte.
    struct stat info {};
    if (::stat(argv[2], &info) == 0) {
        const rlim_t copy = static_cast<rlim_t>(std::min<int64_t>(info.st_size, kCheckInMemoryBytes));
        const rlim_t limit = (rlim_t{1} << 30) + 4 * copy;
        const rlimit memory{limit, limit};
        ::setrlimit(RLIMIT_AS, &memory);
    }
    return CheckStructures(argv[2], STDOUT_FILENO);
}

}  // namespace fts
