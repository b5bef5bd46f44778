// Locks beside the starts of child processes: a child begins with copies of
// every descriptor of the program and holds them until it closes them or
// runs its own program, and a lock on an open file description lasts while
// any copy lives. A table the engine closed is unlocked for other programs
// as soon as the close returns, however children start meanwhile on other
// threads.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "dbe_test_util.h"
#include "held_child.h"

namespace {

using dbetest::EngineTest;

class ChildStartTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        file_ = Path("ALBUM.DBF");
        cdx_ = Path("ALBUM.CDX");
        Create(file_, {{"Name", 'C', 20, 0}});
        ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        ASSERT_NE(dbe_IndexTag("", "NAME", "NAME", 0, 0, ""), 0) << dbe_LastError();
        AppendNamed(20);
        ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
    }

    std::string file_, cdx_;
};

// The engine's own opens, moves and closes of a table and its index, each
// close while a child started on another thread holds copies of the
// program's descriptors (let go just before the close), followed by another
// program's look at the files' locks: a lock given back is never found
// held. (Without the turn at the closes, an exclusive table's close
// returned while the child still held its lock in every cycle.)
TEST_F(ChildStartTest, AClosedTableIsUnlockedWhileAChildStarts)
{
    struct Use {
        const char* name;
        std::function<bool()> openAndMove;  // in area 1
    };
    const std::string file = file_;
    const Use uses[] = {
        {"exclusive",
         [&] { return dbe_Use(file.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX) != 0 && dbe_GoTop() == 1 && dbe_Skip(5) == 1; }},
        {"shared, with its index",
         [&] {
             return dbe_Use(file.c_str(), "", DBE_SHARED, DBE_TYPE_FOX) != 0 && dbe_SetOrder(1) >= 0 &&
                    dbe_Seek("R10") != 0 && dbe_Skip(1) == 1;
         }},
        {"read-only, then writable for a second area",
         [&] {
             if (dbe_Use(file.c_str(), "", DBE_READONLY, DBE_TYPE_FOX) == 0 || dbe_GoTop() != 1) return false;
             dbe_Select(2);
             const bool second = dbe_Use(file.c_str(), "ZWEI", DBE_SHARED, DBE_TYPE_FOX) != 0 && dbe_GoBottom() == 1;
             dbe_Select(1);
             return second;
         }},
    };
    lxtest::HeldChild child(dir_.path());
    constexpr int kCycles = 20;
    for (const lxtest::ChildStartKind kind :
         {lxtest::ChildStartKind::SpawnWithCloseFrom, lxtest::ChildStartKind::ForkAndExec})
    for (const Use& use : uses) {
        SCOPED_TRACE(std::string(lxtest::ChildStartName(kind)) + ", " + use.name);
        int locked = 0, failed = 0, failedStarts = 0;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            if (!use.openAndMove()) ++failed;
            bool ran = false;
            std::thread starting = child.Start(kind, ran);
            if (child.Hold()) {
                std::atomic<bool> closed{false};
                std::thread going = child.LetGoOnceWaiting(::gettid(), closed);
                dbe_CloseAll();
                if (lxtest::LockedForOthers(file_) || lxtest::LockedForOthers(cdx_)) ++locked;
                closed = true;
                going.join();
            }
            starting.join();
            dbe_CloseAll();
            if (!ran) ++failedStarts;
        }
        EXPECT_EQ(failed, 0) << dbe_LastError();
        EXPECT_EQ(failedStarts, 0);
        EXPECT_EQ(locked, 0) << "of " << kCycles << " closes";
    }
}

}  // namespace
