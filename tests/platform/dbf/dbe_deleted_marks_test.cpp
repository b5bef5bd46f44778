// With deleted records hidden, a query answered from a tag and its count
// need the deletion marks of the hits: the engine keeps the marks it saw, so
// the same query again reads no record (counted through the I/O seam),
// and a delete or recall, by this process or another one, still shows in
// the count. The album's tag on the label either holds every record or
// (FOR .NOT. DELETED()) only the live ones.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dbe_test_util.h"
#include "platform/dbf/file_io.h"

namespace {

using dbetest::EngineTest;

class DeletedMarksTest : public EngineTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        file_ = Path("ALBUM.DBF");
        Create(file_, {{"Label", 'C', 20, 0}, {"Notiz", 'M', 10, 0}});
        ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        // Records 7, 37, .. 277 are the ten hits.
        for (int r = 1; r <= 300; ++r) {
            ASSERT_EQ(dbe_AppendBlank(), 1);
            const std::string label = r % 30 == 7 ? "Selten" : "Label " + std::to_string(r % 100);
            ASSERT_EQ(dbe_Replace("LABEL", DBE_REPL_TEXT, label.c_str()), 1);
        }
        ASSERT_NE(dbe_IndexTag("", "LABEL", "LABEL", 0, 0, GetParam()), 0) << dbe_LastError();
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
        // Counts the reads of the table's records.
        reads_ = std::make_shared<int>(0);
        dbf::SetIoReadFaultHook([reads = reads_, file = file_](const std::string& path) {
            if (path == file) ++*reads;
            return false;
        });
    }
    void TearDown() override
    {
        dbf::SetIoReadFaultHook(nullptr);
        dbe_SetDeleted(0);
        EngineTest::TearDown();
    }

    // "Ohne Filter", then the query and its count; the records it read.
    int CountAfterReset(std::uint32_t expected)
    {
        *reads_ = 0;
        EXPECT_EQ(dbe_Query(""), 1);
        EXPECT_EQ(dbe_Query("LABEL = \"Selten\""), 1) << dbe_LastError();
        EXPECT_EQ(dbe_QueryRecCount(), expected) << dbe_LastError();
        return *reads_;
    }

    // Runs `change` in another process that opens the table shared.
    static void InAnotherProcess(const std::string& file, const std::function<bool()>& change)
    {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dbe_CloseAll();
            if (!dbe_Use(file.c_str(), "OTHER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
            if (!change() || !dbe_Commit()) std::_Exit(3);
            dbe_CloseAll();
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    static bool SetDeleted(std::uint32_t recno, bool deleted)
    {
        return dbe_Go(recno) && (deleted ? dbe_Delete() : dbe_Recall());
    }

    // What a query reads of a deleted hit: the tag FOR .NOT. DELETED()
    // holds no entry for it, so the query must read it to know whether it
    // passes.
    static int ReadsOfADeletedHit() { return *GetParam() ? 1 : 0; }

    std::string file_;
    std::shared_ptr<int> reads_;
};

TEST_P(DeletedMarksTest, AQueryAgainReadsNoRecordAndFollowsDeletesOfThisProcess)
{
    for (const int mode : {DBE_EXCLUSIVE, DBE_SHARED}) {
        SCOPED_TRACE(mode == DBE_EXCLUSIVE ? "exclusive" : "shared");
        ASSERT_NE(dbe_Use(file_.c_str(), "", mode, DBE_TYPE_FOX), 0) << dbe_LastError();
        dbe_SetDeleted(1);
        CountAfterReset(10);  // (may read the hits once)
        EXPECT_EQ(CountAfterReset(10), 0);
        EXPECT_EQ(CountAfterReset(10), 0);
        ASSERT_TRUE(SetDeleted(37, true)) << dbe_LastError();
        EXPECT_EQ(CountAfterReset(9), ReadsOfADeletedHit());
        EXPECT_EQ(CountAfterReset(9), ReadsOfADeletedHit());
        ASSERT_TRUE(SetDeleted(37, false)) << dbe_LastError();
        ASSERT_TRUE(SetDeleted(277, true)) << dbe_LastError();
        EXPECT_EQ(CountAfterReset(9), ReadsOfADeletedHit());
        ASSERT_TRUE(SetDeleted(277, false)) << dbe_LastError();
        EXPECT_EQ(CountAfterReset(10), 0);
        dbe_CloseAll();
    }
}

TEST_P(DeletedMarksTest, ADeleteOrRecallOfAnotherProcessShowsInTheCount)
{
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    dbe_SetDeleted(1);
    CountAfterReset(10);
    EXPECT_EQ(CountAfterReset(10), 0);
    InAnotherProcess(file_, [] { return SetDeleted(37, true); });
    CountAfterReset(9);
    EXPECT_EQ(CountAfterReset(9), ReadsOfADeletedHit());
    InAnotherProcess(file_, [] { return SetDeleted(37, false) && SetDeleted(67, true) && SetDeleted(97, true); });
    CountAfterReset(8);
    InAnotherProcess(file_, [] { return SetDeleted(67, false); });
    CountAfterReset(9);
    // The records themselves agree.
    EXPECT_EQ(dbe_Go(37), 1);
    EXPECT_EQ(dbe_Deleted(), 0);
    EXPECT_EQ(dbe_Go(97), 1);
    EXPECT_EQ(dbe_Deleted(), 1);
}

INSTANTIATE_TEST_SUITE_P(LabelTags, DeletedMarksTest, ::testing::Values("", ".not. deleted()"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return *info.param ? std::string("LiveRecords") : std::string("EveryRecord");
                         });

}  // namespace

// An album's character tags are built under the program's sort-weight table.
// A process that has not set it yet (the album's first count comes while its
// table opens) finds them set aside; its counts still answer right.
class CountUnderOtherWeightsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        for (int i = 0; i < 256; ++i) weights_[i] = std::uint8_t(i >= 'a' && i <= 'z' ? i - 32 : i);
        file_ = Path("ALBUM.DBF");
        Create(file_, {{"Label", 'C', 20, 0}, {"Bytes", 'N', 10, 0}});
        dbe_SysProp(DBE_PROP_SORT_WEIGHTS, reinterpret_cast<intptr_t>(weights_.data()));
        ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        for (int r = 1; r <= 3000; ++r) {
            ASSERT_EQ(dbe_AppendBlank(), 1);
            const std::string label = "Label " + std::to_string(r % 97);
            ASSERT_EQ(dbe_Replace("LABEL", DBE_REPL_TEXT, label.c_str()), 1);
            const std::int32_t bytes = r * 7 % 1000;
            ASSERT_EQ(dbe_Replace("BYTES", DBE_REPL_LONG, &bytes), 1);
            if (r % 10 == 3) {
                ASSERT_EQ(dbe_Delete(), 1);
            }
        }
        // As the album: the character tag first, each FOR .NOT. DELETED().
        ASSERT_NE(dbe_IndexTag("", "LABEL", "LABEL", 0, 0, ".not. deleted()"), 0) << dbe_LastError();
        ASSERT_NE(dbe_IndexTag("", "BYTES", "BYTES", 0, 0, ".not. deleted()"), 0) << dbe_LastError();
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
        dbe_SysProp(DBE_PROP_SORT_WEIGHTS, 0);
        ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    }
    void TearDown() override
    {
        dbf::SetIoReadFaultHook(nullptr);
        EngineTest::TearDown();
    }

    std::array<std::uint8_t, 256> weights_{};
    std::string file_;
    static constexpr std::uint32_t kLive = 2700;
};

// In natural order with deleted records hidden, the count comes from a tag
// that holds the live records (the number tag, the character tag being set
// aside): no record of the table is read, so an album on a slow medium opens
// without reading its whole table.
TEST_F(CountUnderOtherWeightsTest, TheNaturalOrderCountReadsNoRecord)
{
    int reads = 0;
    dbf::SetIoReadFaultHook([&](const std::string& path) {
        if (path == file_) ++reads;
        return false;
    });
    dbe_SetAreaDeleted(1);
    EXPECT_EQ(dbe_QueryRecCount(), kLive) << dbe_LastError();
    EXPECT_EQ(reads, 0);
}

// In the set-aside tag's order a count answers right or fails with the
// reason: never 0 for an album of live records.
TEST_F(CountUnderOtherWeightsTest, ACountInASetAsideTagsOrderAnswersOrSaysWhy)
{
    for (const int hidden : {0, 1}) {
        SCOPED_TRACE(hidden ? "deleted hidden" : "deleted shown");
        dbe_SetAreaDeleted(hidden);
        dbe_SetOrder(1);
        const std::uint32_t count = dbe_QueryRecCount();
        if (count == 0) {
            EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_FAILED);
            EXPECT_NE(std::string(dbe_LastError()).find("Sortiertabelle"), std::string::npos) << dbe_LastError();
        } else {
            EXPECT_EQ(count, kLive);
        }
        dbe_SetOrder(0);
    }
}

// An album whose first (last) thousands of entries were deleted, shown in
// natural order with deleted records hidden: its first (last) row is found
// through the tag that holds the live records, not by reading every deleted
// record before it (on a slow medium that was the time to read the table).
TEST_F(EngineTest, ARunOfDeletedRecordsIsPassedOverWithoutReadingIt)
{
    const std::string file = Path("ALBUM.DBF");
    Create(file, {{"Label", 'C', 20, 0}, {"Bytes", 'N', 10, 0}});
    ASSERT_NE(dbe_Use(file.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    const int records = 6000;
    for (int r = 1; r <= records; ++r) {
        ASSERT_EQ(dbe_AppendBlank(), 1);
        const std::int32_t bytes = r;
        ASSERT_EQ(dbe_Replace("BYTES", DBE_REPL_LONG, &bytes), 1);
        // Deleted: 1 .. 2500 and 3501 .. 6000; live: 2501 .. 3500.
        if (r <= 2500 || r > 3500) {
            ASSERT_EQ(dbe_Delete(), 1);
        }
    }
    ASSERT_NE(dbe_IndexTag("", "BYTES", "BYTES", 0, 0, ".not. deleted()"), 0) << dbe_LastError();
    ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();

    ASSERT_NE(dbe_Use(file.c_str(), "", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    dbe_SetAreaDeleted(1);
    int reads = 0;
    dbf::SetIoReadFaultHook([&](const std::string& path) {
        if (path == file) ++reads;
        return false;
    });
    struct Move {
        const char* what;
        std::function<int()> move;
        std::uint32_t recno;
    };
    const Move moves[] = {
        {"top", [] { return dbe_GoTop(); }, 2501},
        {"bottom", [] { return dbe_GoBottom(); }, 3500},
        {"past the last", [] { return dbe_Skip(1); }, std::uint32_t(records + 1)},
        {"back from the end", [] { return dbe_Skip(-1); }, 3500},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        reads = 0;
        ASSERT_EQ(m.move(), 1) << dbe_LastError();
        EXPECT_EQ(dbe_RecNo(), m.recno);
        // (A short run of deleted records is read before the tag is asked.)
        EXPECT_LT(reads, 200) << "records read";
    }
    dbf::SetIoReadFaultHook(nullptr);
}

// Records appended in a run whose keys still wait for the tags (no commit
// yet) are records all the same: a move that passes over a long run of
// deleted records by a tag's live records, and a count answered by that
// tag, take them in; after the commit too. Exclusive and shared.
class WaitingKeysTest : public EngineTest, public ::testing::WithParamInterface<int> {};

TEST_P(WaitingKeysTest, AppendedRecordsWhoseKeysWaitAreMovedToAndCounted)
{
    const std::string file = Path("ALBUM.DBF");
    Create(file, {{"Label", 'C', 20, 0}, {"Bytes", 'N', 10, 0}});
    ASSERT_NE(dbe_Use(file.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    const int records = 1000;
    const int deleted = 100;  // the last ones: a run longer than a move reads one by one
    for (int r = 1; r <= records; ++r) {
        ASSERT_EQ(dbe_AppendBlank(), 1);
        const std::int32_t bytes = r;
        ASSERT_EQ(dbe_Replace("BYTES", DBE_REPL_LONG, &bytes), 1);
        if (r > records - deleted) {
            ASSERT_EQ(dbe_Delete(), 1);
        }
    }
    ASSERT_NE(dbe_IndexTag("", "BYTES", "BYTES", 0, 0, ".NOT. DELETED()"), 0) << dbe_LastError();
    ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
    ASSERT_NE(dbe_Use(file.c_str(), "", GetParam(), DBE_TYPE_FOX), 0) << dbe_LastError();
    dbe_SetOrder(0);
    dbe_SetAreaDeleted(1);
    const std::uint32_t live = records - deleted;
    const std::uint32_t appended = 3;
    for (std::uint32_t i = 1; i <= appended; ++i) {
        ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
        const std::int32_t bytes = std::int32_t(records + i);
        ASSERT_EQ(dbe_Replace("BYTES", DBE_REPL_LONG, &bytes), 1) << dbe_LastError();
    }

    auto walk = [](bool forward) {
        std::uint32_t seen = 0;
        if ((forward ? dbe_GoTop() : dbe_GoBottom()) != 1) return seen;
        while (!(forward ? dbe_Eof() : dbe_Bof())) {
            ++seen;
            if (dbe_Skip(forward ? 1 : -1) != 1) break;
        }
        return seen;
    };
    for (const bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "after the commit" : "before the commit");
        if (committed) {
            ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
        }
        EXPECT_EQ(walk(true), live + appended) << dbe_LastError();
        EXPECT_EQ(walk(false), live + appended) << dbe_LastError();
        ASSERT_EQ(dbe_GoBottom(), 1);
        EXPECT_EQ(dbe_RecNo(), std::uint32_t(records) + appended);
        EXPECT_EQ(dbe_QueryRecCount(), live + appended) << dbe_LastError();
    }
}

INSTANTIATE_TEST_SUITE_P(OpenModes, WaitingKeysTest, ::testing::Values(DBE_EXCLUSIVE, DBE_SHARED),
                         [](const auto& info) { return std::string(info.param == DBE_SHARED ? "Shared" : "Exclusive"); });
