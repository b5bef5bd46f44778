// Recovery at length: the crash test of tests/platform/dbf/crash_model.h
// with many stops per case. Kills: the writer killed (SIGKILL) at a random
// file operation of its run, or from outside after a random time; power
// cuts: the writer's files as a power cut at a random file operation leaves
// them (all, none, a random part of the writes since each file's last sync,
// a part with a torn page, the files' lengths without what was appended).
// Each stop is followed by a writer's open and
// the full check. The counters give the stops, the tables checked, and the
// tables with a wrong answer (silent: without an error); a run with a wrong
// answer fails the benchmark once all its stops are done, and the first
// wrong answers are written to stderr.
//
// Stops per case and seed: LUMADEX_CRASH_STOPS (default 35 kills, twice as
// many power cuts). Files go to a fresh folder under $TMPDIR (default /tmp).
#include <benchmark/benchmark.h>

#include "bench_main.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "crash_model.h"

namespace {

namespace fs = std::filesystem;
using crashmodel::Case;
using crashmodel::Commits;
using crashmodel::Sharing;
using crashmodel::Stop;

// A fresh folder of this run, removed when the program ends.
struct RunFolder {
    fs::path path;
    RunFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        path = fs::path(tmp && *tmp ? tmp : "/tmp") / ("lumadex-crash-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~RunFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const fs::path& Folder()
{
    static const RunFolder folder;
    return folder.path;
}

int Stops(Stop stop)
{
    const char* env = std::getenv("LUMADEX_CRASH_STOPS");
    const int n = env ? std::atoi(env) : 0;
    return (n > 0 ? n : 35) * (stop == Stop::PowerCut ? 2 : 1);
}

struct LongCase {
    Case c;
    Stop stop;
};

const LongCase kCases[] = {
    {{"kill: wide, exclusive, random commits", Sharing::Exclusive, 240, Commits::Random, 600}, Stop::KillAtOp},
    {{"kill: wide, exclusive, one transaction", Sharing::Exclusive, 240, Commits::OneTransaction, 600}, Stop::KillAtOp},
    {{"kill: narrow, exclusive, a commit per change", Sharing::Exclusive, 20, Commits::EveryChange, 200}, Stop::KillAtOp},
    {{"kill: wide, shared, random commits", Sharing::Shared, 240, Commits::Random, 400}, Stop::KillAtOp},
    {{"kill: wide, two processes, random commits", Sharing::TwoProcesses, 240, Commits::Random, 300}, Stop::KillAtOp},
    {{"kill: narrow, two processes, one transaction", Sharing::TwoProcesses, 20, Commits::OneTransaction, 400}, Stop::KillAtOp},
    {{"kill after a time: wide, exclusive, random commits", Sharing::Exclusive, 240, Commits::Random, 600}, Stop::KillAfterTime},
    {{"kill after a time: wide, two processes, a commit per change", Sharing::TwoProcesses, 240, Commits::EveryChange, 200}, Stop::KillAfterTime},
    {{"power cut: wide, exclusive, random commits", Sharing::Exclusive, 240, Commits::Random, 600}, Stop::PowerCut},
    {{"power cut: wide, exclusive, one transaction", Sharing::Exclusive, 240, Commits::OneTransaction, 600}, Stop::PowerCut},
    {{"power cut: narrow, shared, a commit per change", Sharing::Shared, 20, Commits::EveryChange, 200}, Stop::PowerCut},
    {{"power cut: wide, shared, random commits", Sharing::Shared, 240, Commits::Random, 400}, Stop::PowerCut},
};

void BM_DbfCrashRecovery(benchmark::State& state)
{
    const LongCase& lc = kCases[state.range(0)];
    const auto seed = unsigned(state.range(1));
    const fs::path folder = Folder() / ("case" + std::to_string(state.range(0)) + "-" + std::to_string(seed));
    long stops = 0, tables = 0, wrong = 0, silent = 0, stopped = 0;
    std::string first;
    for (auto _ : state) {
        crashmodel::Run run(lc.c, seed, folder.string());
        std::string error;
        // The whole run: its file operations, and its time for the kills
        // from outside.
        const auto start = std::chrono::steady_clock::now();
        const long total = run.CountOps(error);
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        if (total <= 0) {
            state.SkipWithError((std::string(lc.c.name) + ": " + error).c_str());
            break;
        }
        std::mt19937 rng(seed);
        for (int i = 0; i < Stops(lc.stop); ++i) {
            const long at = lc.stop == Stop::KillAfterTime ? 1000 + long(rng() % std::uint64_t(std::max<long>(micros, 2000)))
                                                           : run.Pick(rng);
            ++stops;
            for (const crashmodel::Outcome& o : run.Go(lc.stop, at)) {
                ++tables;
                stopped += o.stopped;
                if (o.wrong.empty()) continue;
                ++wrong;
                silent += o.silent;
                if (wrong <= 5)
                    std::fprintf(stderr, "%s, seed %u, at %ld of %ld, %s: %s%s\n", lc.c.name, seed, at, total,
                                 o.variant.c_str(), o.wrong.c_str(), o.silent ? " (ohne Fehler)" : "");
                if (first.empty()) first = o.variant + ": " + o.wrong;
            }
        }
        crashmodel::ResetHooks();
    }
    state.SetLabel(lc.c.name);
    state.counters["stops"] = double(stops);
    state.counters["stopped"] = double(stopped);
    state.counters["tables"] = double(tables);
    state.counters["wrong"] = double(wrong);
    state.counters["silent"] = double(silent);
    fs::remove_all(folder);
    std::fprintf(stderr, "%s, seed %u: %ld stops, %ld tables, %ld wrong, %ld silent\n", lc.c.name, seed, stops, tables,
                 wrong, silent);
    if (wrong > 0) state.SkipWithError((std::string(lc.c.name) + ", seed " + std::to_string(seed) + ": " + first).c_str());
}
BENCHMARK(BM_DbfCrashRecovery)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {1, 2}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(1);

// Kills in a row at real size: a table of 10 000 records (the six tags of
// the crash model, paths of 240 characters: keys of 240 bytes) is opened,
// changed and its writer killed in the middle of a change, 100 times in a
// row (LUMADEX_CRASH_KILLS), each writer's open repairing what the one
// before left; then a writer opens it once more. The counters give the
// index's size then, after a rebuild (dbe_Reindex), and their ratio; the
// benchmark fails when the table does not open with a sound index. Range:
// 0 exclusive, 1 shared (each writer alone).
void BM_DbfKillsInARow(benchmark::State& state)
{
    const int mode = state.range(0) == 0 ? DBE_EXCLUSIVE : DBE_SHARED;
    const char* env = std::getenv("LUMADEX_CRASH_KILLS");
    const int kills = env && std::atoi(env) > 0 ? std::atoi(env) : 100;
    const fs::path folder = Folder() / ("kills-" + std::to_string(state.range(0)));
    const std::string file = crashmodel::TablePath(folder.string());
    const std::string cdx = (folder / "MODEL.CDX").string();
    double afterKills = 0, rebuilt = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        std::string made = crashmodel::MakeTable(folder.string(), 240);
        std::mt19937 rng(1);
        if (made.empty() && !dbe_Use(file.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX)) made = dbe_LastError();
        if (made.empty() && (!crashmodel::AppendRecords(rng, 10000) || dbe_Close() != 1)) made = dbe_LastError();
        dbe_CloseAll();
        if (!made.empty()) {
            state.SkipWithError(made.c_str());
            break;
        }
        state.ResumeTiming();
        for (int k = 0; k < kills; ++k) {
            const pid_t pid = ::fork();
            if (pid == 0) crashmodel::KilledMidChange(file, mode, unsigned(k + 1), 3);
            int status = 0;
            ::waitpid(pid, &status, 0);
            if (!WIFSIGNALED(status)) {
                state.SkipWithError(("Schreiber " + std::to_string(k) + " endete mit " + std::to_string(status)).c_str());
                return;
            }
        }
        state.PauseTiming();
        crashmodel::SetProgramWeights();
        if (!dbe_Use(file.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX) || dbe_Close() != 1) {
            state.SkipWithError((std::string("öffnen: ") + dbe_LastError()).c_str());
            return;
        }
        afterKills = double(fs::file_size(cdx));
        try {
            dbfcdx::CdxFile::Open(cdx, true, dbfcdx::CdxCollation::FromBytes(crashmodel::ProgramWeights().data()))->Verify();
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
        if (!dbe_Use(file.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX) || dbe_Reindex() != 1 || dbe_Close() != 1) {
            state.SkipWithError((std::string("Reindex: ") + dbe_LastError()).c_str());
            return;
        }
        rebuilt = double(fs::file_size(cdx));
        state.ResumeTiming();
    }
    dbe_CloseAll();
    fs::remove_all(folder);
    state.SetLabel(mode == DBE_EXCLUSIVE ? "exclusive" : "shared, alone");
    state.counters["kills"] = double(kills);
    state.counters["index_bytes"] = afterKills;
    state.counters["rebuilt_bytes"] = rebuilt;
    state.counters["ratio"] = rebuilt > 0 ? afterKills / rebuilt : 0;
}
BENCHMARK(BM_DbfKillsInARow)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);

}  // namespace

LUMADEX_BENCH_MAIN()
