// Closes and replacements of descriptors that hold locks take turns with the
// starts of child processes: a lock given back is free for other programs as
// soon as the call returns, though a child started on another thread holds
// copies of the program's descriptors, and a replaced descriptor stays
// closed at exec.
#include "platform/core/child_start.h"

#include "held_child.h"
#include "test_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A descriptor of `path` with a write lock on its first byte.
int LockedDescriptor(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock byte {};
    byte.l_type = F_WRLCK;
    byte.l_whence = SEEK_SET;
    byte.l_len = 1;
    EXPECT_EQ(lx::OfdLockCall(fd, F_OFD_SETLK, &byte), 0);
    return fd;
}

TEST(ChildStart, ALockGivenBackByCloseOrReplacementIsFreeWhileAChildStarts)
{
    lxtest::TempDir dir;
    const std::string locked = (dir / "gesperrt").string(), other = (dir / "andere").string();
    struct GiveBack {
        const char* name;
        std::function<void(int fd)> giveBack;
    };
    const GiveBack ways[] = {
        {"closed", [](int fd) { EXPECT_EQ(lx::OfdClose(fd), 0); }},
        {"replaced",
         [&](int fd) {
             const int fresh = ::open(other.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
             EXPECT_EQ(lx::OfdReplace(fresh, fd), fd);
             EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "the replacement would live on in every program a child runs";
             ::close(fresh);
             ::close(fd);
         }},
    };
    lxtest::HeldChild child(dir.path());
    for (const lxtest::ChildStartKind kind :
         {lxtest::ChildStartKind::SpawnWithCloseFrom, lxtest::ChildStartKind::ForkAndExec})
    for (const GiveBack& way : ways) {
        SCOPED_TRACE(std::string(lxtest::ChildStartName(kind)) + ", " + way.name);
        const int fd = LockedDescriptor(locked);
        ASSERT_TRUE(lxtest::LockedForOthers(locked));
        bool ran = false;
        std::thread starting = child.Start(kind, ran);
        ASSERT_TRUE(child.Hold());
        std::atomic<bool> given{false};
        std::thread going = child.LetGoOnceWaiting(::gettid(), given);
        way.giveBack(fd);
        EXPECT_FALSE(lxtest::LockedForOthers(locked));
        given = true;
        going.join();
        starting.join();
        EXPECT_TRUE(ran);
    }
}

}  // namespace
