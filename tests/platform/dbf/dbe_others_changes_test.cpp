// What a shared reader's view follows of another process's committed
// changes: a query of hand-set bits keeps its bits; a change to a field no
// tag reads is seen like any other; a query kept sorted tests each of its
// records again (another program may have deleted one without touching
// the index); a table without a production index counts what its walk
// shows; and a walk in record order answers beside a process stopped while
// it holds the index lock, seeing what that process committed before it
// stopped.
#include <fcntl.h>

#include "shared_album.h"

namespace {

namespace fs = std::filesystem;
using OthersChangesTest = dbetest::SharedAlbumTest;

// The result of a search made of hand-set bits (dbe_Query(".F.") and a bit
// per entry found, as the searches for pictures of equal size do) stays as
// it was when another process deletes an unrelated record or changes one of
// the entries, in record and in tag order; with deleted records hidden, an
// entry another process deletes drops out.
TEST_F(OthersChangesTest, AQueryOfHandSetBitsKeepsThemWhenAnotherProcessCommits)
{
    for (const int order : {0, 1}) {
        SCOPED_TRACE("order " + std::to_string(order));
        const std::string file = MakeAlbum();
        dbe_SetDeleted(1);
        ASSERT_NE(dbe_Use(file.c_str(), "LESER", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
        dbe_SetOrder(order);
        ASSERT_EQ(dbe_Query(".F."), 1) << dbe_LastError();
        for (const uint32_t r : {3u, 7u, 12u}) ASSERT_EQ(dbe_SetQueryBit(r, 1), 1) << dbe_LastError();
        ExpectView({"B06", "B14", "B24"}, order);

        {
            SCOPED_TRACE("an unrelated record deleted elsewhere");
            Elsewhere(file, [] { return dbe_Go(15) && dbe_Delete(); });
            ExpectView({"B06", "B14", "B24"}, order);
        }
        {
            SCOPED_TRACE("an entry changed elsewhere");
            Elsewhere(file, [] { return dbe_Go(3) && dbe_Replace("NAME", DBE_REPL_TEXT, "B99") && SetNr(3, 99); });
            ExpectView({"B99", "B14", "B24"}, order);
        }
        {
            SCOPED_TRACE("an entry deleted elsewhere");
            Elsewhere(file, [] { return dbe_Go(7) && dbe_Delete(); });
            ExpectView({"B99", "B24"}, order);
        }
        {
            SCOPED_TRACE("the deleted entry shown again");
            dbe_SetDeleted(0);
            ExpectView({"B99", "B14", "B24"}, order);
        }
        EXPECT_EQ(std::string(dbe_DBFilter()), ".F.");
        dbe_CloseAll();
        dbe_SetDeleted(0);
    }
}

// A query evaluated from its expression and then changed by hand keeps its
// bits from then on: neither another process's change nor this process's
// own write evaluates it again; the expression stays its text.
TEST_F(OthersChangesTest, AnEvaluatedQueryChangedByHandKeepsItsBits)
{
    const std::string file = MakeAlbum();
    ASSERT_NE(dbe_Use(file.c_str(), "LESER", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    ASSERT_EQ(dbe_Query("NR >= 36"), 1) << dbe_LastError();  // B36, B38, B40
    ASSERT_EQ(dbe_SetQueryBit(1, 1), 1);                    // B02 by hand
    ASSERT_EQ(dbe_SetQueryBit(19, 0), 1);                   // B38 out by hand
    ExpectView({"B02", "B36", "B40"}, 0);

    // Elsewhere: B40 no longer passes, B04 would.
    Elsewhere(file, [] { return SetNr(20, 10) && SetNr(2, 50); });
    ExpectView({"B02", "B36", "B40"}, 0);
    // Here: B36 no longer passes.
    ASSERT_TRUE(SetNr(18, 1)) << dbe_LastError();
    ExpectView({"B02", "B36", "B40"}, 0);
    EXPECT_EQ(std::string(dbe_DBFilter()), "NR >= 36");

    // A query set anew is evaluated again, and follows others once more.
    ASSERT_EQ(dbe_Query("NR >= 36"), 1) << dbe_LastError();
    ExpectView({"B04", "B38"}, 0);
    Elsewhere(file, [] { return SetNr(20, 40); });
    ExpectView({"B04", "B38", "B40"}, 0);
}

// A query that lets few records through, in tag order, keeps its records
// sorted by their keys (no walk of the tag). Another program, one whose
// tags do not read the deletion mark, then marks one of them deleted in the
// table file alone: the index's change counter stays, so the kept order is
// used as it was, and with deleted records hidden each record it gives is
// read and tested again. The walks pass over the deleted one.
TEST_F(OthersChangesTest, AKeptSortedQueryTestsEachRecordAgain)
{
    const std::string file = MakeAlbum();
    dbe_SetDeleted(1);
    ASSERT_NE(dbe_Use(file.c_str(), "LESER", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    dbe_SetOrder(1);
    ASSERT_EQ(dbe_Query("NR >= 34"), 1) << dbe_LastError();
    const std::vector<std::string> all = {"B34", "B36", "B38", "B40"};
    EXPECT_EQ(Walk(), all);
    EXPECT_EQ(WalkBack(), all);

    // The deletion mark of record 18 (B36), as such a program writes it.
    {
        std::uint8_t header[12] = {};
        const int fd = ::open(file.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pread(fd, header, sizeof header, 0), ssize_t(sizeof header));
        const off_t headerLength = header[8] | header[9] << 8, recordLength = header[10] | header[11] << 8;
        EXPECT_EQ(::pwrite(fd, "*", 1, headerLength + 17 * recordLength), 1);
        ::close(fd);
    }
    const std::vector<std::string> left = {"B34", "B38", "B40"};
    EXPECT_EQ(Walk(), left);
    EXPECT_EQ(WalkBack(), left) << "walked from the bottom";
    ASSERT_EQ(dbe_Go(16), 1);  // B32, before the first of the query
    EXPECT_EQ(dbe_Skip(1), 1) << dbe_LastError();
    EXPECT_EQ(dbe_Skip(1), 1) << dbe_LastError();
    EXPECT_EQ(Visited(), "B38") << "the skip from B34 stood on the deleted record";
    dbe_CloseAll();
    dbe_SetDeleted(0);
}

// Another process changes a field that no tag reads (NR): a query over it
// follows, in record and tag order, without being set again.
TEST_F(OthersChangesTest, AChangeToAFieldNoTagReadsIsSeen)
{
    for (const int order : {0, 1}) {
        SCOPED_TRACE("order " + std::to_string(order));
        const std::string file = MakeAlbum();
        ASSERT_NE(dbe_Use(file.c_str(), "LESER", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
        dbe_SetOrder(order);
        ASSERT_EQ(dbe_Query("NR >= 36"), 1) << dbe_LastError();
        ExpectView({"B36", "B38", "B40"}, order);
        Elsewhere(file, [] { return SetNr(1, 50); });
        ExpectView({"B02", "B36", "B38", "B40"}, order);
        Elsewhere(file, [] { return SetNr(19, 0); });
        ExpectView({"B02", "B36", "B40"}, order);
        dbe_CloseAll();
    }
}

// A table without a production index opened shared: after another process
// deleted, recalled or appended records, the count is what a walk shows,
// with and without a query. (A query's bits are those dbe_Query made, kept
// in step with this process's writes: a record another process appends or
// changes does not join them until the query is set again.)
TEST_F(OthersChangesTest, WithoutAnIndexTheCountIsWhatAWalkShows)
{
    struct Case {
        const char* what;
        const char* query;
    };
    const Case cases[] = {{"no query", ""}, {"a query", "NR >= 34"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = MakeAlbum(false);
        ASSERT_FALSE(fs::exists(Path("ALBUM.CDX")));
        dbe_SetDeleted(1);
        ASSERT_NE(dbe_Use(file.c_str(), "LESER", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
        ASSERT_EQ(dbe_Query(c.query), 1) << dbe_LastError();
        auto expectAgreement = [](std::size_t expected) {
            const std::vector<std::string> walked = Walk();
            EXPECT_EQ(walked.size(), expected);
            EXPECT_EQ(WalkBack(), walked);
            EXPECT_EQ(Count(), walked.size());
        };
        const bool all = !*c.query;
        expectAgreement(all ? 20 : 4);
        Elsewhere(file, [] { return dbe_Go(18) && dbe_Delete() && dbe_Go(20) && dbe_Delete(); });
        expectAgreement(all ? 18 : 2);
        Elsewhere(file, [] { return dbe_Go(20) && dbe_Recall(); });
        expectAgreement(all ? 19 : 3);
        Elsewhere(file, [] { return Append("B50", 50); });
        expectAgreement(all ? 20 : 3);
        ASSERT_EQ(dbe_Query(c.query), 1) << dbe_LastError();
        expectAgreement(all ? 20 : 4);
        dbe_CloseAll();
        dbe_SetDeleted(0);
    }
}

// Another process deletes a record and changes a field no tag reads, then
// stops (SIGSTOP) keeping the index's write lock. A reader's walk, count and
// moves in record order under a query answer at once, from the table, with
// both changes seen, and never wait for the index lock; its reads in tag
// order still need the lock and fail busy. Once the holder goes on, the tag
// order shows the same records.
TEST_F(OthersChangesTest, AWalkInRecordOrderAnswersBesideACopyStoppedWithTheIndexLock)
{
    const std::string file = MakeAlbum();
    dbe_SetDeleted(1);
    ASSERT_NE(dbe_Use(file.c_str(), "LESER", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    ASSERT_EQ(dbe_Query("NR >= 34"), 1) << dbe_LastError();
    ExpectView({"B34", "B36", "B38", "B40"}, 0);

    dbetest::StoppedChild holder(
        [&] {
            // B36 deleted, B02 passes the query now.
            return dbe_Use(file.c_str(), "HALTER", DBE_SHARED, DBE_TYPE_FOX) && dbe_Go(18) && dbe_Delete() &&
                   SetNr(1, 99);
        },
        [] {
            const bool committed = dbe_Commit() == 1;
            dbe_CloseAll();
            return committed;
        });
    ASSERT_TRUE(holder.Stopped()) << "the holder could not open or change the table";

    // Any wait for the index lock is counted and stopped at its first step.
    int waits = 0;
    dbf::SetLockWaitObserver([&](const dbf::LockWaitState& state) {
        if (state.over) return true;
        ++waits;
        return false;
    });
    const std::vector<std::string> seen = {"B02", "B34", "B38", "B40"};
    ExpectView(seen, 0);
    ASSERT_EQ(dbe_Go(1), 1);
    EXPECT_EQ(dbe_Skip(1), 1) << dbe_LastError();
    EXPECT_EQ(std::string(dbe_GetTrimString("NAME")), "B34");
    EXPECT_EQ(waits, 0) << "a read in record order waited for the index lock";

    dbe_SetOrder(1);
    EXPECT_EQ(dbe_GoTop(), 0);
    EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_BUSY) << dbe_LastError();
    EXPECT_EQ(std::string(dbe_GetTrimString("NAME")), "B34") << "the area stays where it stood";

    dbf::SetLockWaitObserver(nullptr);
    EXPECT_EQ(holder.Continue(), 0) << "3: the holder's commit failed";
    ExpectView(seen, 1);
    dbe_SetOrder(0);
    ExpectView(seen, 0);
}

}  // namespace
