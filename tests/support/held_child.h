// Child processes that hold their copies of the test program's descriptors
// until the test lets them go, started as the program starts its own (under
// the turn of child starts, see platform/core/child_start.h), and another
// program's look at a file's locks. For tests of locks given back while a
// child starts: a lock on an open file description lasts while any copy of
// its descriptor lives.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/core/child_start.h"

extern char** environ;

namespace lxtest {

// How the program starts a child: posix_spawn with every descriptor above the
// standard ones closed in the child (as the full-text check's processes), or
// fork and exec, the turn held until the child runs its program (as a
// process object of the framework starts tools).
enum class ChildStartKind { SpawnWithCloseFrom, ForkAndExec };

inline const char* ChildStartName(ChildStartKind kind)
{
    return kind == ChildStartKind::SpawnWithCloseFrom ? "posix_spawn with closefrom" : "fork and exec";
}

// A child of /bin/true that, before it gives up its copies of the program's
// descriptors, opens the FIFO `held` for writing (so the open in Hold
// returns once the child holds them) and then the FIFO `go` for reading
// (opened for writing in LetGo, it goes on). One child at a time:
//     std::thread starting = child.Start(kind, started);
//     if (child.Hold()) {
//         std::atomic<bool> done{false};
//         std::thread going = child.LetGoOnceWaiting(::gettid(), done);
//         ...; done = true; going.join();
//     }
//     starting.join();
class HeldChild {
public:
    explicit HeldChild(const std::filesystem::path& folder)
        : held_((folder / "child-held").string()), go_((folder / "child-go").string())
    {
        ::mkfifo(held_.c_str(), 0600);
        ::mkfifo(go_.c_str(), 0600);
    }
    ~HeldChild()
    {
        if (holding_ >= 0) ::close(holding_);
    }
    HeldChild(const HeldChild&) = delete;
    HeldChild& operator=(const HeldChild&) = delete;

    // Starts the child on a thread of its own, which ends with the child;
    // `ran`: whether it ran /bin/true. A child that did not start lets Hold
    // return all the same (false then).
    std::thread Start(ChildStartKind kind, bool& ran)
    {
        failed_ = false;
        return std::thread([this, kind, &ran] {
            ran = kind == ChildStartKind::SpawnWithCloseFrom ? Spawn() : ForkAndExec();
            if (!ran && !holds_) {
                failed_ = true;
                ::close(::open(held_.c_str(), O_WRONLY | O_CLOEXEC));
            }
        });
    }
    // Waits until the started child holds its copies; false when it did not
    // start.
    bool Hold()
    {
        if (holding_ >= 0) ::close(holding_);
        holding_ = ::open(held_.c_str(), O_RDONLY | O_CLOEXEC);
        holds_ = !failed_;
        return holding_ >= 0 && holds_;
    }
    // Lets the held child go on from a thread of its own (join it after the
    // child's end) as soon as the thread `caller` (a thread id) sleeps, as
    // in a wait for the turn of child starts, or `done` is set: until then
    // the child holds its copies, whatever the caller does.
    std::thread LetGoOnceWaiting(pid_t caller, const std::atomic<bool>& done)
    {
        holds_ = false;
        return std::thread([go = go_, caller, &done] {
            const std::string stat = "/proc/self/task/" + std::to_string(caller) + "/stat";
            while (!done && !Sleeping(stat)) {
            }
            ::close(::open(go.c_str(), O_WRONLY | O_CLOEXEC));
        });
    }

private:
    bool Spawn() const
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 100, held_.c_str(), O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 101, go_.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        char program[] = "/bin/true";
        char* argv[] = {program, nullptr};
        pid_t pid = 0;
        int spawned = 0;
        {
            const lx::TChildStart turn(false);
            spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, environ);
        }
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 && Ended(pid);
    }

    bool ForkAndExec() const
    {
        int told[2];
        if (::pipe2(told, O_CLOEXEC) != 0) return false;
        pid_t pid = 0;
        {
            const lx::TChildStart turn(true);
            pid = ::fork();
            if (pid == 0) {
                if (::open(held_.c_str(), O_WRONLY | O_CLOEXEC) < 0 || ::open(go_.c_str(), O_RDONLY | O_CLOEXEC) < 0)
                    ::_exit(126);
                char program[] = "/bin/true";
                char* argv[] = {program, nullptr};
                ::execve(program, argv, environ);
                ::_exit(127);
            }
            ::close(told[1]);
            // (The pipe's end in the child closes at its exec.)
            char byte = 0;
            while (pid > 0 && ::read(told[0], &byte, 1) < 0 && errno == EINTR) {
            }
        }
        ::close(told[0]);
        return pid > 0 && Ended(pid);
    }

    // Whether the thread whose stat file is `stat` sleeps (state S).
    static bool Sleeping(const std::string& stat)
    {
        char text[512];
        const int fd = ::open(stat.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return true;
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (n <= 0) return true;
        text[n] = 0;
        const char* name = std::strrchr(text, ')');  // (the name may hold blanks)
        return !name || name[1] == 0 || name[2] == 'S';
    }

    static bool Ended(pid_t pid)
    {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string held_, go_;
    int holding_ = -1;
    std::atomic<bool> failed_{false}, holds_{false};
};

// Whether any open file description or process holds a lock anywhere in
// `path`, as another program asks: from a description of its own, without
// any turn.
inline bool LockedForOthers(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;  // to the last offset
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &whole) == 0 && whole.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

}  // namespace lxtest
