#pragma once
// Helpers for tests of the check of a full-text file's structures:
//
// - Damaged full-text files (.IA) of a kind on which SQLite crashes inside
//   FTS5's own check while searches of the file still answer: a run of
//   bytes set to 0xFF near the end of a page of the full-text data, where
//   the page's first cells lie (about one file in six of these crashes
//   SQLite). The files are made from a sound index by a seeded generator,
//   so a test meets the same files every run; they are as small as the
//   sound file.
// - The check's program and limit as a test sets them for its scope, and
//   small shell scripts that stand in for the program.

#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/fts/fts.h"
#include "test_environment.h"

namespace lxtest {

// The pages (counted from 1) of the index file that hold the leaves of the
// full-text data, and the file's page size.
inline std::vector<uint32_t> VolltextDatenSeiten(const std::filesystem::path& datei, uint32_t& seitenGroesse)
{
    std::vector<uint32_t> seiten;
    seitenGroesse = 0;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(datei.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT pageno, pgsize FROM dbstat WHERE name = 'fts_data' AND pagetype = 'leaf'"
                               " ORDER BY pageno",
                               -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW) {
                seiten.push_back(uint32_t(sqlite3_column_int(s, 0)));
                seitenGroesse = uint32_t(sqlite3_column_int(s, 1));
            }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return seiten;
}

class TAbsturzSchaden {
public:
    // From the sound index file `gesund` (closed, a single file).
    TAbsturzSchaden(const std::filesystem::path& gesund, unsigned saat)
        : gesund_(ReadFile(gesund)), seiten_(VolltextDatenSeiten(gesund, seitenGroesse_)), zufall_(saat)
    {
    }
    bool Brauchbar() const { return !seiten_.empty() && seitenGroesse_ > 256; }

    // The next damaged copy of the sound file's bytes; `was` says where.
    std::string Naechste(std::string* was = nullptr)
    {
        std::string bytes = gesund_;
        const uint32_t seite = seiten_[zufall_() % seiten_.size()];
        const size_t ab = size_t(seite) * seitenGroesse_ - 1 - zufall_() % 230;
        const size_t laenge = 1 + zufall_() % 80;
        for (size_t i = ab; i < std::min(bytes.size(), ab + laenge); ++i)
            bytes[i] = char(0xFF);
        if (was)
            *was = std::to_string(laenge) + " bytes 0xFF at offset " + std::to_string(ab) + " (page " +
                   std::to_string(seite) + ")";
        return bytes;
    }

private:
    std::string gesund_;
    uint32_t seitenGroesse_ = 0;
    std::vector<uint32_t> seiten_;
    std::mt19937 zufall_;
};

// Whether FTS5's own check of the file crashes SQLite: run as a statement
// in a child process of the test (forked, leaving no core file), so the
// test lives either way.
inline bool PruefungStuerztAb(const std::filesystem::path& datei)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit keinAbbild{0, 0};
        ::setrlimit(RLIMIT_CORE, &keinAbbild);
        // (Dies quietly, also in a test built with a sanitizer.)
        ::signal(SIGSEGV, SIG_DFL);
        ::signal(SIGBUS, SIG_DFL);
        sqlite3* db = nullptr;
        if (sqlite3_open(datei.c_str(), &db) != SQLITE_OK)
            ::_exit(2);
        const int rc = sqlite3_exec(db, "INSERT INTO fts(fts) VALUES('integrity-check')", nullptr, nullptr, nullptr);
        ::_exit(rc == SQLITE_OK ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return false;
    return WIFSIGNALED(status);
}

// The check's program and limit as a test sets them, for its scope (the
// observer of its waits stays as it is). An empty program: the real one.
class TPruefEinstellungen {
public:
    TPruefEinstellungen(std::string programm, std::function<std::chrono::milliseconds(long long)> grenze)
        : vorher_(FtsGetCheckSettings())
    {
        FtsCheckSettings neu = vorher_;
        neu.program = std::move(programm);
        neu.limit = std::move(grenze);
        FtsSetCheckSettings(std::move(neu));
    }
    ~TPruefEinstellungen() { FtsSetCheckSettings(vorher_); }
    TPruefEinstellungen(const TPruefEinstellungen&) = delete;
    TPruefEinstellungen& operator=(const TPruefEinstellungen&) = delete;

private:
    FtsCheckSettings vorher_;
};

// A shell script `name` in `ordner` that stands in for the check program
// (its arguments: the starting process's id, the file), made executable.
inline std::filesystem::path PruefSkript(const std::filesystem::path& ordner, const char* name,
                                         const std::string& rumpf)
{
    const std::filesystem::path pfad = ordner / name;
    WriteFile(pfad, "#!/bin/sh\n" + rumpf);
    std::filesystem::permissions(pfad, std::filesystem::perms::owner_all);
    return pfad;
}

}  // namespace lxtest
