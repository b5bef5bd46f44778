// Full-text engine figures on an album-sized index: the bulk build of
// 100 000 records, the start of a rebuild (the check of the file's pages),
// the open after an unclean close (the check of the full-text structures),
// one add with its commit, and searches for rare and common words (see
// bench/README.md).

#include <benchmark/benchmark.h>

#include "bench_main.h"
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <sqlite3.h>

#include "platform/fts/fts.h"

namespace {

constexpr int kRecords = 100000;

// A record image like an album's: deletion flag and blank-padded fields
// (Windows-1252; "\xDC" is Ü, "\xE4" is ä).
std::string AlbumRecord(int i) {
    static const char* kDesc[] = {"Sommerurlaub am Gardasee", "Geburtstag von Oma M\xFCller",
                                  "Weihnachten bei B\xE4rbel", "Hochzeit in K\xF6ln",
                                  "Wanderung \xFC" "ber die Alpen"};
    static const char* kOwner[] = {"M\xDCLLER", "Schmidt", "Meier", "Schulz",
                                   "Becker", "Hoffmann", "Wagner"};
    char buf[400];
    std::snprintf(buf, sizeof buf,
                  " %-80s%-120s%-11s%-11s2023%02d%02d%-20s%-3s%10d",
                  kDesc[i % 5], ("C:\\BILDER\\" + std::to_string(2000 + i % 25) + "\\IMG_" +
                                 std::to_string(100000 + i).substr(1) + ".JPG").c_str(),
                  "HD-1", "1234567", 1 + i % 12, 1 + i % 28, kOwner[i % 7], "JPG", 10000 + i);
    return buf;
}

std::string Folder() {
    static std::string folder = [] {
        char tmpl[] = "/tmp/lx_fts_bench_XXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    return folder;
}

// The 100 000-record index, built once for the searches and adds.
const std::string& Album() {
    static std::string file = [] {
        std::string f = Folder() + "/BILDER.IA";
        int h = FtsCreate(f.c_str(), 20, 2, 1, 1);
        for (int i = 0; i < kRecords; ++i) FtsAdd(h, AlbumRecord(i));
        FtsClose(h);
        return f;
    }();
    return file;
}

void BM_BulkBuild100k(benchmark::State& state) {
    std::string file = Folder() + "/BUILD.IA";
    for (auto _ : state) {
        int h = FtsCreate(file.c_str(), 20, 2, 1, 1);
        for (int i = 0; i < kRecords; ++i) FtsAdd(h, AlbumRecord(i));
        if (FtsClose(h) != 0) state.SkipWithError("build failed");
    }
    state.counters["file_MB"] = std::filesystem::file_size(file) / 1e6;
    std::filesystem::remove(file);
}
BENCHMARK(BM_BulkBuild100k)->Unit(benchmark::kMillisecond)->Iterations(1);

// The rebuild: the same 100 000 records over an existing index of 100 000,
// rewritten inside one transaction of the file, while another handle has
// it open as another program would.
void BM_Rebuild100kInPlace(benchmark::State& state) {
    std::string file = Folder() + "/REBUILD.IA";
    int h = FtsCreate(file.c_str(), 20, 2, 1, 1);
    for (int i = 0; i < kRecords; ++i) FtsAdd(h, AlbumRecord(i));
    FtsClose(h);
    const int other = FtsOpen(file.c_str(), 20, 0);
    for (auto _ : state) {
        h = FtsCreate(file.c_str(), 20, 2, 1, 1);
        for (int i = 0; i < kRecords; ++i) FtsAdd(h, AlbumRecord(i));
        if (FtsClose(h) != 0) state.SkipWithError("rebuild failed");
    }
    if (FtsNumRecs(other) != kRecords) state.SkipWithError("the other handle lost the index");
    FtsClose(other);
    state.counters["file_MB"] = std::filesystem::file_size(file) / 1e6;
    std::filesystem::remove(file);
}
BENCHMARK(BM_Rebuild100kInPlace)->Unit(benchmark::kMillisecond)->Iterations(1);

// The start of a rebuild over the index of 100 000: the pages of the file
// checked before the build writes into them, the old tables dropped and made
// again; then dropped (the index stays as it was).
void BM_BuildStart100k(benchmark::State& state) {
    const std::string& file = Album();
    for (auto _ : state) {
        const int h = FtsCreate(file.c_str(), 20, 2, 1, 1);
        if (h <= 0 || FtsDiscard(h) != 0) state.SkipWithError("the build did not start");
    }
}
BENCHMARK(BM_BuildStart100k)->Unit(benchmark::kMillisecond);

// Reference: SQLite's own check of the same file's pages on a connection of
// its own, nothing else.
void BM_PageCheckSqlite100k(benchmark::State& state) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(Album().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        state.SkipWithError("open failed");
    for (auto _ : state) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &s, nullptr);
        if (sqlite3_step(s) != SQLITE_ROW) state.SkipWithError("check failed");
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
}
BENCHMARK(BM_PageCheckSqlite100k)->Unit(benchmark::kMillisecond);

// Another program opens the index and dies without closing it (its log and
// shared-memory file stay beside it).
bool LeaveUnclosed(const std::string& file) {
    const pid_t pid = fork();
    if (pid == 0) _exit(FtsOpen(file.c_str(), 20, 0) > 0 ? 0 : 1);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The open of the index of 100 000: the first after another program left it
// unclosed (its full-text structures checked), and one after a clean close.
void OpenIndex(benchmark::State& state, bool unclosed) {
    const std::string& file = Album();
    for (auto _ : state) {
        state.PauseTiming();
        if (unclosed && !LeaveUnclosed(file)) state.SkipWithError("the other program did not open it");
        state.ResumeTiming();
        const int h = FtsOpen(file.c_str(), 20, 0);
        state.PauseTiming();
        if (h <= 0 || FtsClose(h) != 0) state.SkipWithError("open failed");
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(OpenIndex, after_unclean_close, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenIndex, after_clean_close, false)->Unit(benchmark::kMillisecond);

// Reference: FTS5's own check of the same index's structures on a
// connection of its own, nothing else.
void BM_StructureCheckSqlite100k(benchmark::State& state) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(Album().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        state.SkipWithError("open failed");
    for (auto _ : state) {
        if (sqlite3_exec(db, "INSERT INTO fts(fts) VALUES('integrity-check')", nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            state.SkipWithError("check failed");
    }
    sqlite3_close(db);
}
BENCHMARK(BM_StructureCheckSqlite100k)->Unit(benchmark::kMillisecond);

void BM_AddWithCommit(benchmark::State& state) {
    int h = FtsOpen(Album().c_str(), 20, 0);
    int i = kRecords;
    for (auto _ : state)
        if (FtsAdd(h, AlbumRecord(i++)) <= 0) state.SkipWithError("add failed");
    FtsClose(h);
}
BENCHMARK(BM_AddWithCommit)->Unit(benchmark::kMicrosecond);

void BM_ReplaceWithCommit(benchmark::State& state) {
    int h = FtsOpen(Album().c_str(), 20, 0);
    int i = 0;
    for (auto _ : state) {
        int n = 1 + (i * 7919) % kRecords;
        if (FtsReplace(h, AlbumRecord(i++), n) != n) state.SkipWithError("replace failed");
    }
    FtsClose(h);
}
BENCHMARK(BM_ReplaceWithCommit)->Unit(benchmark::kMicrosecond);

// One search: FtsSet and every FtsNextRec, as the full-text filter runs it.
void Search(benchmark::State& state, const char* query) {
    int h = FtsOpen(Album().c_str(), 20, 0);
    int hits = 0;
    for (auto _ : state) {
        hits = FtsSet(h, query);
        while (FtsNextRec(h) > 0) {
        }
    }
    state.counters["hits"] = hits;
    FtsClose(h);
}
BENCHMARK_CAPTURE(Search, rare_word, "img_04711")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, rare_two_words, "img_0471 hoffmann")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, absent_word, "zugspitze")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, common_compound_part, "urlaub")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, common_umlaut, "M\xDCLLER")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, short_word_scan, "am")->Unit(benchmark::kMicrosecond);

}  // namespace

LUMADEX_BENCH_MAIN()
