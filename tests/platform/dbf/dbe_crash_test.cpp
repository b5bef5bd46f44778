// Recovery after a writer was killed at a random point (also inside a
// commit) or a power cut dropped the writes since the last sync: a writer
// that opens the table next finds every record's key in every tag before
// any walk, every walk equals a rebuild's, and no committed record or memo
// is lost (crash_model.h). A short table of seeded cases; bench_dbf runs
// the long ones. LUMADEX_CRASH_SEED runs a seed of choice, LUMADEX_CRASH_AT
// one stop of choice (a file operation, as a failure names it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "crash_model.h"
#include "dbe_test_util.h"

namespace {

using crashmodel::Case;
using crashmodel::Commits;
using crashmodel::Sharing;
using crashmodel::Stop;

struct Row {
    Case c;
    Stop stop;
    unsigned seed;
    int stops;  // stopped runs, each at a random file operation of the whole run
    // and at every file operation of its largest commit (the most pages
    // written at once)
    bool everyOpOfLargestCommit;
};

class CrashTest : public dbetest::EngineTest, public ::testing::WithParamInterface<Row> {
protected:
    void TearDown() override
    {
        crashmodel::ResetHooks();
        EngineTest::TearDown();
    }
};

TEST_P(CrashTest, AWriterOpensEveryTagRightAfterTheStop)
{
    const Row& row = GetParam();
    unsigned seed = row.seed;
    if (const char* env = std::getenv("LUMADEX_CRASH_SEED")) seed = unsigned(std::strtoul(env, nullptr, 10));
    crashmodel::Run run(row.c, seed, Path("run"));
    std::string error;
    const long total = run.CountOps(error);
    ASSERT_EQ(error, "") << "seed " << seed;
    ASSERT_GT(total, 0);
    std::vector<long> stops;
    std::mt19937 rng(seed);
    for (int i = 0; i < row.stops; ++i) stops.push_back(run.Pick(rng));
    if (row.everyOpOfLargestCommit) {
        std::pair<long, long> largest{0, 0};
        for (const auto& commit : run.Commits())
            if (commit.second - commit.first > largest.second - largest.first) largest = commit;
        for (long at = largest.first + 1; at <= largest.second; ++at) stops.push_back(at);
    }
    if (const char* env = std::getenv("LUMADEX_CRASH_AT")) stops = {std::atol(env)};
    for (long at : stops)
        for (const crashmodel::Outcome& o : run.Go(row.stop, at))
            EXPECT_EQ(o.wrong, "") << "seed " << seed << ", file operation " << at << " of " << total << ", "
                                   << o.variant;
}

// Each case stops its writer at random points of the whole run; a power
// cut checks five tables (all, none, a part of the unsynced writes, a part
// with a torn page, the files' lengths without what was appended).
INSTANTIATE_TEST_SUITE_P(
    Cases, CrashTest,
    ::testing::Values(
        Row{{"WideExclusiveRandomCommits", Sharing::Exclusive, 240, Commits::Random, 160}, Stop::KillAtOp, 1, 6, true},
        Row{{"WideExclusiveOneTransaction", Sharing::Exclusive, 240, Commits::OneTransaction, 160}, Stop::KillAtOp, 2, 4, true},
        Row{{"NarrowExclusiveCommitPerChange", Sharing::Exclusive, 20, Commits::EveryChange, 60}, Stop::KillAtOp, 3, 4, false},
        Row{{"WideSharedRandomCommits", Sharing::Shared, 240, Commits::Random, 120}, Stop::KillAtOp, 4, 4, false},
        Row{{"WideTwoProcesses", Sharing::TwoProcesses, 240, Commits::Random, 100}, Stop::KillAtOp, 5, 4, false},
        Row{{"NarrowTwoProcessesOneTransaction", Sharing::TwoProcesses, 20, Commits::OneTransaction, 150}, Stop::KillAtOp, 6, 3, false},
        Row{{"WideExclusivePowerCut", Sharing::Exclusive, 240, Commits::Random, 160}, Stop::PowerCut, 7, 4, true},
        Row{{"NarrowSharedPowerCut", Sharing::Shared, 20, Commits::EveryChange, 60}, Stop::PowerCut, 8, 3, false},
        Row{{"WideSharedPowerCutOneTransaction", Sharing::Shared, 240, Commits::OneTransaction, 120}, Stop::PowerCut, 9, 3, false}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.c.name); });

}  // namespace
