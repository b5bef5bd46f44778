// The repair after a change cut short leaves an index no larger than a
// rebuild's: where the repairing open has the table alone, the index file is
// made anew beside the old one; a repair beside other copies (in place, the
// torn trees' pages left alone while others may read the file) leaves its
// lost pages to the next open that has the table alone, which makes the
// file anew. A writer killed in the middle of a change, a hundred times in a
// row, so never lets the file grow beyond twice a rebuild's size. A kill
// inside the repair itself leaves files the next open repairs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "child_process.h"
#include "crash_model.h"
#include "dbe_test_util.h"
#include "platform/dbf/file_io.h"

namespace {

namespace fs = std::filesystem;
using dbetest::EngineTest;

constexpr int kRecords = 400;
constexpr int kKills = 100;
constexpr int kAppendsPerWriter = 3;

std::uintmax_t SizeOf(const std::string& path) { return fs::file_size(path); }

class RepairGrowthTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        folder_ = Path("album");
        ASSERT_EQ(crashmodel::MakeTable(folder_, 20), "");
        file_ = crashmodel::TablePath(folder_);
        cdx_ = folder_ + "/MODEL.CDX";
        ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        std::mt19937 rng(7);
        ASSERT_TRUE(crashmodel::AppendRecords(rng, kRecords)) << dbe_LastError();
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
        dbe_CloseAll();
    }
    void TearDown() override
    {
        crashmodel::ResetHooks();
        EngineTest::TearDown();
    }

    // A writer killed in the middle of its change; its status.
    int Kill(int mode, unsigned seed)
    {
        dbe_CloseAll();
        const pid_t pid = ::fork();
        if (pid == 0) crashmodel::KilledMidChange(file_, mode, seed, kAppendsPerWriter);
        return dbetest::ExitCode(pid);
    }

    // The table opens with a sound index that holds every record's key
    // (a seek of each record's key in the path tag finds it).
    void ExpectSoundTable()
    {
        ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        dbe_SetExact(1);
        const std::uint32_t count = dbe_RecCount();
        EXPECT_GE(count, std::uint32_t(kRecords));
        dbe_SetOrder(3);  // KF: PFAD FOR .NOT. DELETED()
        for (std::uint32_t r = 1; r <= count; ++r) {
            ASSERT_EQ(dbe_Go(r), 1) << dbe_LastError();
            const std::string key = dbe_KeyData();
            EXPECT_NE(dbe_Seek(key.c_str()), 0) << "Satz " << r << " " << dbe_LastError();
        }
        dbe_SetOrder(0);
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
        dbetest::ExpectSoundIndexUnder(cdx_, crashmodel::ProgramWeights().data());
    }

    // Another copy: opens the table shared (in a child process) and keeps it
    // open until `done` tells it to close it; its process id.
    pid_t OtherCopyHolding(dbetest::Pipe& ready, dbetest::Pipe& done)
    {
        dbe_CloseAll();
        const pid_t holder = ::fork();
        if (holder == 0) {
            crashmodel::SetProgramWeights();
            if (!dbe_Use(file_.c_str(), "", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
            ready.Send('r');
            done.Receive();
            std::_Exit(dbe_Close() == 1 ? 0 : 3);
        }
        return holder;
    }

    // The index's size after a rebuild of it (dbe_Reindex).
    std::uintmax_t RebuiltSize()
    {
        EXPECT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        EXPECT_EQ(dbe_Reindex(), 1) << dbe_LastError();
        EXPECT_EQ(dbe_Close(), 1) << dbe_LastError();
        return SizeOf(cdx_);
    }

    std::string folder_, file_, cdx_;
};

struct Row {
    const char* name;
    int mode;             // of the killed writers
    bool anotherCopy;     // another process holds the table open meanwhile
};

const Row kRows[] = {
    {"exclusive", DBE_EXCLUSIVE, false},
    {"shared, alone", DBE_SHARED, false},
    {"shared, beside another copy", DBE_SHARED, true},
};

TEST_F(RepairGrowthTest, AHundredKillsInARowLeaveAnIndexNoLargerThanTwiceARebuild)
{
    const std::string pristine = folder_ + ".pristine";
    fs::copy(folder_, pristine, fs::copy_options::recursive);
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(folder_);
        fs::copy(pristine, folder_, fs::copy_options::recursive);
        dbetest::Pipe ready, done;
        pid_t holder = -1;
        if (row.anotherCopy) {
            holder = OtherCopyHolding(ready, done);
            ASSERT_EQ(ready.Receive(), 'r');
        }
        for (int k = 0; k < kKills; ++k) ASSERT_EQ(Kill(row.mode, unsigned(k + 1)), 100 + SIGKILL) << "kill " << k;
        if (row.anotherCopy) {
            // Beside the other copy each repair was made in place: the
            // torn trees' pages are still in the file.
            const std::uintmax_t grown = SizeOf(cdx_);
            done.Send('c');
            ASSERT_EQ(dbetest::ExitCode(holder), 0);
            // The next open that has the table alone gives them up.
            ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
            ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
            EXPECT_LT(SizeOf(cdx_), grown);
        }
        ExpectSoundTable();
        const std::uintmax_t afterKills = SizeOf(cdx_);
        const std::uintmax_t rebuilt = RebuiltSize();
        EXPECT_LE(afterKills, 2 * rebuilt) << afterKills << " Bytes nach " << kKills << " Abbrüchen, " << rebuilt
                                           << " nach dem Neuaufbau";
    }
}

// The mark of lost pages (directory header byte 461) cleared: the next
// open that has the table alone finds the file holding more pages than its
// trees, their headers and the free list, and makes it anew all the same;
// so too where an engine that knows neither the mark nor the counts wrote
// the directory header (its own form: this engine's bytes 456-463 zero),
// which makes the file one another program writes (none to compare: the
// trees' pages are counted).
TEST_F(RepairGrowthTest, AnOpenAloneReclaimsLostPagesWhoseMarkAnOlderEngineCleared)
{
    const std::string pristine = folder_ + ".pristine";
    fs::copy(folder_, pristine, fs::copy_options::recursive);
    struct Cleared {
        const char* what;
        std::size_t from, to;  // directory header bytes an older engine writes as zero
    };
    for (const Cleared& row : {Cleared{"the mark", 461, 462}, Cleared{"the mark and the counts", 456, 464}}) {
        SCOPED_TRACE(row.what);
        fs::remove_all(folder_);
        fs::copy(pristine, folder_, fs::copy_options::recursive);
        dbetest::Pipe ready, done;
        const pid_t holder = OtherCopyHolding(ready, done);
        ASSERT_EQ(ready.Receive(), 'r');
        // Repairs in place beside the other copy: each leaves the torn
        // trees' pages in the file.
        for (int k = 0; k < 10; ++k) ASSERT_EQ(Kill(DBE_SHARED, unsigned(k + 1)), 100 + SIGKILL) << "kill " << k;
        // The last change cut short repaired too (in place): what the next
        // open finds is sound, but for its lost pages.
        ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
        done.Send('c');
        ASSERT_EQ(dbetest::ExitCode(holder), 0);
        std::string cdx = lxtest::ReadFile(cdx_);
        ASSERT_EQ(cdx[461], 1) << "the repairs recorded their lost pages";
        std::fill(cdx.begin() + std::ptrdiff_t(row.from), cdx.begin() + std::ptrdiff_t(row.to), '\0');
        lxtest::WriteFile(cdx_, cdx);
        const std::uintmax_t grown = cdx.size();
        ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
        const std::uintmax_t reclaimed = SizeOf(cdx_);
        EXPECT_LT(reclaimed, grown);
        ExpectSoundTable();
        const std::uintmax_t rebuilt = RebuiltSize();
        EXPECT_LE(reclaimed, 2 * rebuilt) << reclaimed << " Bytes, " << rebuilt << " nach dem Neuaufbau, " << grown
                                          << " zuvor";
    }
}

// The file made anew (a new file renamed over the old one) keeps a
// character tag in machine order in it, as the repair in place did: such a
// tag (every tag another program wrote) is read so under any sort-weight
// table.
TEST_F(RepairGrowthTest, TheFileMadeAnewKeepsATagInMachineOrder)
{
    dbe_SysProp(DBE_PROP_SORT_WEIGHTS, 0);
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    ASSERT_NE(dbe_IndexTag("", "KM", "PFAD", 0, 0, ""), 0) << dbe_LastError();
    ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
    ASSERT_EQ(Kill(DBE_EXCLUSIVE, 1), 100 + SIGKILL);
    struct stat before {};
    ASSERT_EQ(::stat(cdx_.c_str(), &before), 0);
    crashmodel::SetProgramWeights();
    ExpectSoundTable();
    struct stat after {};
    ASSERT_EQ(::stat(cdx_.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino) << "the index was not made anew";
    auto cdx = dbfcdx::CdxFile::Open(cdx_, true, dbfcdx::CdxCollation::FromBytes(crashmodel::ProgramWeights().data()));
    ASSERT_NE(cdx->FindTag("KM"), nullptr);
    EXPECT_EQ(cdx->FindTag("KM")->CollationChecksum(), 0u);
    EXPECT_FALSE(cdx->FindTag("KM")->NeedsRebuild());
    ASSERT_NE(cdx->FindTag("KU"), nullptr);
    EXPECT_EQ(cdx->FindTag("KU")->CollationChecksum(),
              dbfcdx::CdxCollation::FromBytes(crashmodel::ProgramWeights().data()).Checksum());
}

// A writer killed at each file operation of the repair (the open after a
// change cut short, which makes the index anew): the next open repairs
// what it left, and the table's every key is found. Kills inside repairs
// again and again leave no more behind than single ones.
TEST_F(RepairGrowthTest, KillsInsideTheRepairLeaveFilesTheNextOpenRepairs)
{
    const std::string album = folder_ + ".album";
    fs::copy(folder_, album, fs::copy_options::recursive);
    const std::string cut = folder_ + ".cut";
    auto restore = [&](const std::string& from) {
        fs::remove_all(folder_);
        fs::copy(from, folder_, fs::copy_options::recursive);
    };
    for (const int mode : {DBE_EXCLUSIVE, DBE_SHARED}) {
        SCOPED_TRACE(mode == DBE_EXCLUSIVE ? "exclusive" : "shared");
        restore(album);
        ASSERT_EQ(Kill(mode, 1), 100 + SIGKILL);
        fs::remove_all(cut);
        fs::copy(folder_, cut, fs::copy_options::recursive);
        // An open (the repair) in a child, killed at its file operation
        // `stopAt` (0: never; then its count of them is its exit code).
        auto openAndStop = [&](int stopAt) {
            dbe_CloseAll();
            const pid_t pid = ::fork();
            if (pid == 0) {
                int ops = 0;
                dbf::SetIoFaultHook([&](dbf::IoOp, const std::string&) {
                    if (++ops == stopAt) ::raise(SIGKILL);
                    return false;
                });
                crashmodel::SetProgramWeights();
                if (!dbe_Use(file_.c_str(), "", mode, DBE_TYPE_FOX)) std::_Exit(250);
                dbf::SetIoFaultHook(nullptr);
                std::_Exit(ops > 200 ? 200 : ops);
            }
            return dbetest::ExitCode(pid);
        };
        const int ops = openAndStop(0);
        ASSERT_GT(ops, 3);
        ASSERT_LT(ops, 200);
        for (int at = 1; at <= ops; ++at) {
            SCOPED_TRACE("killed at file operation " + std::to_string(at) + " of " + std::to_string(ops));
            restore(cut);
            ASSERT_EQ(openAndStop(at), 100 + SIGKILL);
            ExpectSoundTable();
            if (HasFatalFailure()) return;
        }
        // In a row: a change cut short, then its repair killed.
        restore(cut);
        std::mt19937 rng(11);
        for (int k = 0; k < 30; ++k) {
            ASSERT_EQ(Kill(mode, unsigned(k + 2)), 100 + SIGKILL) << "kill " << k;
            const int status = openAndStop(1 + int(rng() % unsigned(ops)));
            ASSERT_TRUE(status == 100 + SIGKILL || status < 200) << status;
        }
        ExpectSoundTable();
        const std::uintmax_t afterKills = SizeOf(cdx_);
        EXPECT_FALSE(fs::exists(cdx_ + ".tm$"));
        const std::uintmax_t rebuilt = RebuiltSize();
        EXPECT_LE(afterKills, 2 * rebuilt) << afterKills << " Bytes, " << rebuilt << " nach dem Neuaufbau";
    }
}

}  // namespace
