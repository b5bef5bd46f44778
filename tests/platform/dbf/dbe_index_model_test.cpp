// The engine's index upkeep against a model of the records (index_model.h):
// thousands of changes in one transaction and in many, exclusive and
// shared, narrow and wide paths, rising and random. Every tag is compared
// with the model after reopening. LUMADEX_MODEL_SEED runs a seed of choice;
// bench_dbf runs the long cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dbe_test_util.h"
#include "index_model.h"

namespace {

using indexmodel::Case;
using indexmodel::Paths;

class IndexModelTest : public dbetest::EngineTest, public ::testing::WithParamInterface<Case> {};

TEST_P(IndexModelTest, EveryTagAgreesWithTheRecordsAfterReopening)
{
    unsigned seed = 20261212;
    if (const char* env = std::getenv("LUMADEX_MODEL_SEED")) seed = unsigned(std::strtoul(env, nullptr, 10));
    indexmodel::Run run(GetParam(), seed, Path(""));
    EXPECT_EQ(run.Go(), "") << "seed " << seed;
}

// Wide paths fill an inner node of the path tags with two entries; the
// appends of an album's copy (thousands of entries in one command) are the
// first case.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexModelTest,
    ::testing::Values(Case{"WideAppendsInOneTransactionExclusive", false, 239, Paths::Rising, 0, 3000, 100},
                      Case{"WideRisingInOneTransactionExclusive", false, 239, Paths::Rising, 0, 4000, 45},
                      Case{"WideRandomInOneTransactionExclusive", false, 239, Paths::Random, 0, 3000, 45},
                      Case{"WideRisingWithCommitsShared", true, 239, Paths::Rising, 300, 2500, 45},
                      Case{"WideRandomInOneTransactionShared", true, 239, Paths::Random, 0, 2000, 45},
                      Case{"NarrowRisingInOneTransactionShared", true, 20, Paths::Rising, 0, 2000, 45},
                      Case{"NarrowRandomWithCommitsExclusive", false, 20, Paths::Random, 400, 4000, 45}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
