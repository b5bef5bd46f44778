// Locks beside the starts of child processes: a child begins with copies of
// every descriptor of the program and holds them until it closes them or
// runs its own program, and a lock on an open file description lasts while
// any copy lives. A table the engine closed is unlocked for other programs
// as soon as the close returns, however children start meanwhile on other
// threads.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "dbe_test_util.h"
#include "held_child.h"
#include "platform/dbf/file_io.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

using dbetest::EngineTest;

constexpr std::uint64_t kByte = 7;

// A descriptor of `path` opened for reading and writing.
int Opened(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); }

// Runs `step` on this thread while a child started as `kind` holds copies
// of the program's descriptors; the child is let go as soon as this thread
// waits (as for the turn of child starts) or `step` has returned.
// `beforeStep` runs first, while the child holds its copies.
void WhileAChildStarts(lxtest::HeldChild& child, lxtest::ChildStartKind kind, const std::function<void()>& beforeStep,
                       const std::function<void()>& step)
{
    bool ran = false;
    std::thread starting = child.Start(kind, ran);
    if (child.Hold()) {
        std::atomic<bool> done{false};
        std::thread going = child.LetGoOnceWaiting(::gettid(), done);
        beforeStep();
        step();
        done = true;
        going.join();
    }
    starting.join();
    EXPECT_TRUE(ran) << "the child did not start";
}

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

// The engine's lock calls wait while a child starts: a lock that another
// description held and that was given back by a close outside the engine
// (a library closing its own descriptor of the file) lives on in the
// child's copy until the child has closed its copies. Each call, made right
// after that close, must find the byte free, as it is once the child has
// started; made at once, it found the lock still held. (The child is
// started as the full-text check's processes are, by posix_spawn closing
// its copies before it returns. A child started by fork gives its copies
// back as it runs its program, and the system may still be releasing their
// locks when the start has ended: that start cannot show this.)
TEST(EngineLockCalls, FindALockGivenBackFreeWhileAChildStarts)
{
    lxtest::TempDir dir;
    const std::string file = (dir / "ALBUM.DBF").string();
    struct Call {
        const char* name;
        std::function<bool(int fd)> findsFree;
    };
    const Call calls[] = {
        {"LockByte", [](int fd) { return dbf::LockByte(fd, F_WRLCK, kByte); }},
        {"LockedByOther", [](int fd) { return !dbf::LockedByOther(fd, F_WRLCK, kByte); }},
        {"LockedByOther over a range", [](int fd) { return !dbf::LockedByOther(fd, F_WRLCK, 0, 100); }},
        {"LockHeldByOtherAt",
         [](int fd) {
             std::uint64_t at = 0;
             return !dbf::LockHeldByOtherAt(fd, 0, 100, at);
         }},
        {"SignalLock", [](int fd) { return dbf::SignalLock(fd, F_WRLCK, kByte); }},
    };
    lxtest::HeldChild child(dir.path());
    const lxtest::ChildStartKind kind = lxtest::ChildStartKind::SpawnWithCloseFrom;
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        const int holder = Opened(file), asking = Opened(file);
        ASSERT_GE(holder, 0);
        ASSERT_GE(asking, 0);
        ASSERT_TRUE(dbf::LockByte(holder, F_WRLCK, kByte));
        bool free = false;
        WhileAChildStarts(
            child, kind, [&] { ::close(holder); }, [&] { free = call.findsFree(asking); });
        EXPECT_TRUE(free) << "the lock given back was found held";
        ::close(asking);
        ASSERT_FALSE(lxtest::LockedForOthers(file)) << "a lock of this case outlived it";
    }
}

// The engine's handle gives its file back under the turn of child starts:
// a lock of its description is free for other programs as soon as the
// handle is closed, by each way the engine closes one, though a child
// started meanwhile held copies of the program's descriptors.
TEST(EngineLockCalls, AHandleClosedWhileAChildStartsLeavesNoLock)
{
    lxtest::TempDir dir;
    const std::string file = (dir / "ALBUM.DBF").string();
    struct Close {
        const char* name;
        std::function<void(std::unique_ptr<dbf::FileHandle>& handle)> close;
    };
    const Close closes[] = {
        {"reset", [](std::unique_ptr<dbf::FileHandle>& h) { h->Reset(); }},
        {"destroyed", [](std::unique_ptr<dbf::FileHandle>& h) { h.reset(); }},
        {"replaced", [&](std::unique_ptr<dbf::FileHandle>& h) { *h = dbf::FileHandle(Opened(file + ".andere")); }},
    };
    lxtest::HeldChild child(dir.path());
    for (const lxtest::ChildStartKind kind :
         {lxtest::ChildStartKind::SpawnWithCloseFrom, lxtest::ChildStartKind::ForkAndExec})
    for (const Close& close : closes) {
        SCOPED_TRACE(std::string(lxtest::ChildStartName(kind)) + ", " + close.name);
        auto handle = std::make_unique<dbf::FileHandle>(Opened(file));
        ASSERT_TRUE(handle->valid());
        ASSERT_TRUE(dbf::LockByte(handle->get(), F_WRLCK, kByte));
        bool locked = true;
        WhileAChildStarts(
            child, kind, [] {}, [&] {
                close.close(handle);
                locked = lxtest::LockedForOthers(file);
            });
        EXPECT_FALSE(locked) << "the closed handle's lock was still held";
    }
}

}  // namespace
