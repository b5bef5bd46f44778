#pragma once
// Lock calls on open file descriptions and the starts of child processes
// take turns.
//
// A child process begins with a copy of every descriptor of this program
// and holds it until it runs its own program, which closes them (all are
// opened close-at-exec); on a busy machine that can be many milliseconds
// after the start, while this program's other threads go on. A lock on an
// open file description (F_OFD_SETLK) stays held while any copy of its
// descriptor lives: a file this program closed meanwhile would stay locked,
// and a lock asked for meanwhile would be refused as if another program
// held the album. Header only, without Qt, for the engine as for the
// program.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace lx {

inline std::shared_mutex& ChildStartMutex()
{
    static auto* turns = new std::shared_mutex;  // never destroyed: closes at exit take it
    return *turns;
}

// fcntl with F_OFD_SETLK or F_OFD_GETLK, never while a child starts.
inline int OfdLockCall(int fd, int command, struct flock* range)
{
    const std::shared_lock call(ChildStartMutex());
    return ::fcntl(fd, command, range);
}

// close(2) of a descriptor whose open file description may hold such locks,
// never while a child starts: closed before the start, the child gets no
// copy; closed while a child holds one, the locks would stay held until the
// child closes its copies, and another program would find the file still
// locked after this one gave it back.
inline int OfdClose(int fd)
{
    const std::shared_lock call(ChildStartMutex());
    return ::close(fd);
}

// Puts the open file description of `from` in place of the one `to` refers
// to, which that closes: under the same turn, and closed at exec as every
// descriptor of the program (dup2 would clear that, and every program a
// child runs would hold the file, and its locks, until it ends).
inline int OfdReplace(int from, int to)
{
    const std::shared_lock call(ChildStartMutex());
    return ::dup3(from, to, O_CLOEXEC);
}

// A mutex that lock calls may be made under and that the program's fork
// handlers take (the engine's): a start by fork takes it before its turn,
// in the order the lock calls take them.
inline std::atomic<std::recursive_mutex*>& LockCallsMutex()
{
    static std::atomic<std::recursive_mutex*> mutex{nullptr};
    return mutex;
}

// Held from before the start of a child process until it has closed its
// copies of the program's files (posix_spawn with a closefrom action
// returns so), or at least runs its own program (a QProcess once
// waitForStarted has: the system closes them as that program starts).
// `byFork`: the start runs the fork handlers (fork, QProcess), not
// posix_spawn.
class TChildStart {
public:
    explicit TChildStart(bool byFork = true)
    {
        if (std::recursive_mutex* first = LockCallsMutex().load(); byFork && first)
            first_ = std::unique_lock(*first);
        turn_ = std::unique_lock(ChildStartMutex());
    }

private:
    std::unique_lock<std::recursive_mutex> first_;
    std::unique_lock<std::shared_mutex> turn_;
};

}  // namespace lx
