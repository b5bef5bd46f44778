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

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/fts/fts.h"
#include "platform/fts/fts_check.h"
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

// Another program writes `laenge` bytes into the file at `ab`, each as it
// was (the file's content stays the same; its stamp changes). With
// `zeitZurueck` it then sets the file's time of change back to what it was:
// only the time of status change tells the write (same size, same time of
// change). The write waits until the file system's clock has moved on
// from the file's last change (it stamps files in steps of a few ms).
inline void WriteAsBefore(const std::filesystem::path& datei, size_t ab, size_t laenge, bool zeitZurueck = true)
{
    struct stat vorher {};
    ASSERT_EQ(::stat(datei.c_str(), &vorher), 0);
    const std::filesystem::path uhr = datei.string() + ".uhr";
    for (struct stat jetzt {};;) {
        WriteFile(uhr, "");
        ASSERT_EQ(::stat(uhr.c_str(), &jetzt), 0);
        if (jetzt.st_ctim.tv_sec != vorher.st_ctim.tv_sec || jetzt.st_ctim.tv_nsec != vorher.st_ctim.tv_nsec)
            break;
        std::this_thread::yield();
    }
    std::filesystem::remove(uhr);
    const std::string inhalt = ReadFile(datei).substr(ab, laenge);
    const int fd = ::open(datei.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, inhalt.data(), inhalt.size(), off_t(ab)), ssize_t(inhalt.size()));
    ::close(fd);
    if (zeitZurueck) {
        const timespec zeiten[2] = {{0, UTIME_OMIT}, vorher.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, datei.c_str(), zeiten, 0), 0);
    }
    struct stat nachher {};
    ASSERT_EQ(::stat(datei.c_str(), &nachher), 0);
    ASSERT_EQ(nachher.st_size, vorher.st_size);
    ASSERT_FALSE(nachher.st_ctim.tv_sec == vorher.st_ctim.tv_sec && nachher.st_ctim.tv_nsec == vorher.st_ctim.tv_nsec);
    if (zeitZurueck) {
        ASSERT_EQ(nachher.st_mtim.tv_sec, vorher.st_mtim.tv_sec);
        ASSERT_EQ(nachher.st_mtim.tv_nsec, vorher.st_mtim.tv_nsec);
    }
}

// The shell command that gives the check program's handshake (a stand-in
// that answers as this build's program).
inline std::string Handschlag() { return std::string("echo '") + fts::CheckHandshake() + "'\n"; }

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
