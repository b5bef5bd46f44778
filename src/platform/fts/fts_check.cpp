// The check of an index file's full-text structures in a process of its own
// (see fts_check.h).
#include "platform/fts/fts_check.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace fts {

namespace {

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
        default:  // corrupt, not a database, a read error, tables missing
            return kCheckDamaged;
    }
}

bool Exec(sqlite3* db, const char* sql, int& rc) {
    rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK;
}

// The file's pages as one read transaction sees them (the log's pages
// included), and its schema version; null on failure, `rc` then says why.
unsigned char* ReadImage(const char* path, sqlite3_int64& size, sqlite3_int64& schema, int& rc) {
    sqlite3* db = nullptr;
    // (Opened for reading only by SQLite itself when the file cannot be
    // written; this connection never writes.)
    rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr);
    unsigned char* image = nullptr;
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* version = nullptr;
        if (Exec(db, "BEGIN", rc) &&
            (rc = sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &version, nullptr)) == SQLITE_OK &&
            (rc = sqlite3_step(version)) == SQLITE_ROW) {
            rc = SQLITE_OK;
            schema = sqlite3_column_int64(version, 0);
            image = sqlite3_serialize(db, "main", &size, 0);
            if (!image) rc = sqlite3_errcode(db) == SQLITE_OK ? SQLITE_NOMEM : sqlite3_errcode(db);
        }
        sqlite3_finalize(version);
    }
    sqlite3_close_v2(db);
    return image;
}

}  // namespace

int CheckStructures(const char* path, int schemaFd) {
    sqlite3_int64 size = 0, schema = 0;
    int rc = SQLITE_OK;
    unsigned char* image = ReadImage(path, size, schema, rc);
    if (!image) return ExitFor(rc == SQLITE_OK ? SQLITE_ERROR : rc);
    if (schemaFd >= 0) {
        const std::string text = std::to_string(schema) + "\n";
        if (::write(schemaFd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            sqlite3_free(image);
            return kCheckBusy;
        }
    }
    // The copy in memory has no log beside it: taken as a file of the
    // rollback journal (the header's version bytes).
    if (size >= 20 && image[18] == 2 && image[19] == 2) image[18] = image[19] = 1;
    sqlite3* mem = nullptr;
    if (sqlite3_open(":memory:", &mem) != SQLITE_OK) {
        sqlite3_free(image);
        sqlite3_close(mem);
        return kCheckBusy;  // out of memory: another time
    }
    rc = sqlite3_deserialize(mem, "main", image, size, size,
                             SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(mem, 1);
        Exec(mem, "PRAGMA cell_size_check = ON", rc);
        // The check is a command written as an insert; its transaction is
        // rolled back (it writes nothing).
        if (Exec(mem, "BEGIN", rc) && Exec(mem, "INSERT INTO fts(fts) VALUES('integrity-check')", rc))
            Exec(mem, "INSERT INTO recent(recent) VALUES('integrity-check')", rc);
        if (!sqlite3_get_autocommit(mem)) sqlite3_exec(mem, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close(mem);
    // A failure on the copy in memory is the file's.
    return rc == SQLITE_OK ? kCheckSound : kCheckDamaged;
}

int CheckProgramMain(int argc, char** argv) {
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
    // Damage that asks for ever more memory meets a limit: the file in
    // memory four times over, and a gigabyte.
    struct stat info {};
    if (::stat(argv[2], &info) == 0) {
        const rlim_t limit = (rlim_t{1} << 30) + 4 * static_cast<rlim_t>(info.st_size);
        const rlimit memory{limit, limit};
        ::setrlimit(RLIMIT_AS, &memory);
    }
    return CheckStructures(argv[2], STDOUT_FILENO);
}

}  // namespace fts
