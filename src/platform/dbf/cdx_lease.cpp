#include "platform/dbf/cdx_lease.h"

#include "platform/dbf/cdx_file.h"
#include "platform/dbf/dbe_internal.h"
#include "platform/dbf/engine_lock.h"
#include "platform/dbf/file_io.h"

#include "platform/core/child_start.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dbf {

namespace {
// Never destroyed: the background thread may still wait on it while the
// program ends. A child process after fork makes it anew in place (the
// parent's is locked for the fork, by a thread id the child does not have).
std::recursive_mutex* engineMutex = new std::recursive_mutex;
}  // namespace

std::recursive_mutex& EngineMutex() { return *engineMutex; }

void WatchForks()
{
    static const bool watched = [] {
        lx::LockCallsMutex() = engineMutex;
        ::pthread_atfork([] { EngineMutex().lock(); }, [] { EngineMutex().unlock(); },
                         [] {
                             new (engineMutex) std::recursive_mutex;
                             dbfcdx::LeaseRegistry::ForgetAfterFork();
                             engine::ForgetInheritedAreas();
                         });
        return true;
    }();
    (void)watched;
}

}  // namespace dbf

namespace dbfcdx {

namespace {

// How often the background thread looks at held locks.
constexpr auto kWatchStep = std::chrono::milliseconds(1);
// A held lock no access used for this long is given back: other processes
// see the changes without having to ask.
constexpr auto kIdleRelease = std::chrono::milliseconds(50);
// How often the background thread looks at standing waiting marks while
// no lock is held.
constexpr auto kMarkWatchStep = std::chrono::milliseconds(100);

struct State {
    std::vector<CdxFile*> held;  // under the engine lock
    std::vector<CdxFile*> marked;  // under the engine lock
    std::atomic<bool> anyMarked{false};
    int activeAccesses = 0;      // under the engine lock
    std::atomic<bool> anyHeld{false};
    // When the last access of a held file ended (steady clock, in its own
    // ticks): the watch thread leaves the engine alone while the program
    // keeps calling in, so it never makes the program wait for the lock.
    std::atomic<std::int64_t> lastUse{0};
    bool watching = false;  // the thread runs (under the engine lock)
    bool started = false;   // the thread is past its start (under sleepMutex)
    // The thread sleeps on these while nothing is held. (A child process
    // after fork makes them anew in place: the parent's may be locked.)
    std::mutex* sleepMutex = new std::mutex;
    std::condition_variable* wake = new std::condition_variable;
    // The beats: which byte of the beat range each file that has its
    // index lock holds locked now (under beatMutex, which the watch thread
    // takes without the engine lock; made anew after fork, as sleepMutex).
    struct Beat {
        const CdxFile* file;
        int fd;
        std::uint64_t at;
    };
    std::mutex* beatMutex = new std::mutex;
    std::vector<Beat> beats;
    std::atomic<bool> anyBeating{false};
    // The next beat's place in the range (under beatMutex): from a random
    // start, so processes (a child after fork too) do not follow each other.
    std::uint64_t nextBeat = 0;
    bool beatSeeded = false;
};

State& S()
{
    static auto* state = new State;  // never destroyed, as the engine lock
    return *state;
}

}  // namespace

void LeaseRegistry::StartWatch()
{
    State& s = S();
    if (s.watching)
        return;
    dbf::WatchForks();
    s.watching = true;
    std::thread(&LeaseRegistry::Watch).detach();
    // Until the new thread runs, it may hold the allocator's locks; a
    // fork right after (which waits only for the engine lock) would give
    // the child locks nobody gives back.
    std::unique_lock<std::mutex> lock(*s.sleepMutex);
    s.wake->wait(lock, [&] { return s.started; });
}

namespace {

// Puts `file` on a list the background thread looks at and wakes it.
void Enlist(std::vector<CdxFile*>& list, std::atomic<bool>& any, CdxFile& file)
{
    State& s = S();
    list.push_back(&file);
    {
        std::lock_guard<std::mutex> lock(*s.sleepMutex);
        any = true;
    }
    s.wake->notify_one();
}

}  // namespace

void LeaseRegistry::Held(CdxFile& file)
{
    StartWatch();
    Enlist(S().held, S().anyHeld, file);
}

void LeaseRegistry::Marked(CdxFile& file)
{
    StartWatch();
    Enlist(S().marked, S().anyMarked, file);
}

void LeaseRegistry::Unmarked(CdxFile& file)
{
    State& s = S();
    s.marked.erase(std::remove(s.marked.begin(), s.marked.end(), &file), s.marked.end());
    if (s.marked.empty())
        s.anyMarked = false;
}

void LeaseRegistry::DropExpiredMarks()
{
    // Measured on the wait's clock, as the remembered busy the mark goes with.
    const dbf::LockWaitTime now = dbf::LockWaitNow();
    const std::vector<CdxFile*> marked = S().marked;  // each drop changes the list
    for (CdxFile* file : marked)
        if (file->accessDepth_ == 0 && now >= file->busyMarkUntil_)
            file->ForgetBusy();
}

namespace {

// The byte the next beat locks (under beatMutex).
std::uint64_t NextBeat(State& s)
{
    if (!s.beatSeeded) {
        try {
            std::random_device random;
            s.nextBeat = (std::uint64_t(random()) << 32) ^ random();
        } catch (const std::exception&) {
            s.nextBeat = std::uint64_t(::getpid()) * 2654435761u ^
                         std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        }
        s.beatSeeded = true;
    }
    return kIndexBeat + s.nextBeat++ % kBeatSpan;
}

}  // namespace

void LeaseRegistry::BeatStarts(CdxFile& file)
{
    State& s = S();
    StartWatch();
    {
        const std::lock_guard<std::mutex> lock(*s.beatMutex);
        for (const State::Beat& beat : s.beats)
            if (beat.file == &file)
                return;
        const std::uint64_t at = NextBeat(s);
        // (Without it the process only shows no beat: a waiter then goes by
        // what the holder leaves in the file.)
        if (!dbf::SignalLock(file.fd_, F_RDLCK, at))
            return;
        s.beats.push_back({&file, file.fd_, at});
    }
    {
        std::lock_guard<std::mutex> lock(*s.sleepMutex);
        s.anyBeating = true;
    }
    s.wake->notify_one();
}

void LeaseRegistry::BeatEnds(CdxFile& file)
{
    State& s = S();
    const std::lock_guard<std::mutex> lock(*s.beatMutex);
    for (auto it = s.beats.begin(); it != s.beats.end(); ++it) {
        if (it->file != &file)
            continue;
        dbf::SignalLock(it->fd, F_UNLCK, it->at);
        s.beats.erase(it);
        break;
    }
    if (s.beats.empty())
        s.anyBeating = false;
}

void LeaseRegistry::MoveBeats()
{
    State& s = S();
    const std::lock_guard<std::mutex> lock(*s.beatMutex);
    for (State::Beat& beat : s.beats) {
        // The next byte first, then the last one given back: the beat never
        // vanishes in between.
        const std::uint64_t next = NextBeat(s);
        if (dbf::SignalLock(beat.fd, F_RDLCK, next)) {
            dbf::SignalLock(beat.fd, F_UNLCK, beat.at);
            beat.at = next;
        }
    }
}

void LeaseRegistry::Released(CdxFile& file)
{
    State& s = S();
    s.held.erase(std::remove(s.held.begin(), s.held.end(), &file), s.held.end());
    if (s.held.empty())
        s.anyHeld = false;
}

int LeaseRegistry::ActiveAccesses() { return S().activeAccesses; }
void LeaseRegistry::NoteUse(std::chrono::steady_clock::time_point now)
{
    S().lastUse.store(now.time_since_epoch().count(), std::memory_order_relaxed);
}
void LeaseRegistry::AccessBegins() { ++S().activeAccesses; }
void LeaseRegistry::AccessEnds() { --S().activeAccesses; }

void LeaseRegistry::ReleaseIdle()
{
    const dbf::EngineLock lock;
    ReleaseUnused([](CdxFile&) { return true; });
}

template <typename Wanted>
void LeaseRegistry::ReleaseUnused(Wanted&& wanted)
{
    const std::vector<CdxFile*> held = S().held;  // each release changes the list
    for (CdxFile* file : held) {
        if (file->accessDepth_ > 0 || !file->held_ || !wanted(*file))
            continue;
        try {
            file->ReleaseLease();
        } catch (const CdxError&) {
            // The file is broken now; its next use reports it.
        }
    }
}

void LeaseRegistry::Watch()
{
    State& s = S();
    {
        std::lock_guard<std::mutex> lock(*s.sleepMutex);
        s.started = true;
    }
    s.wake->notify_all();
    std::chrono::steady_clock::time_point lastBeat{};
    for (;;) {
        // Nothing that goes wrong in one round may end the thread: the
        // locks it gives back would then stay with this process.
        try {
            {
                std::unique_lock<std::mutex> lock(*s.sleepMutex);
                s.wake->wait(lock, [&] { return s.anyHeld.load() || s.anyMarked.load() || s.anyBeating.load(); });
            }
            std::this_thread::sleep_for(s.anyHeld || s.anyBeating ? kWatchStep : kMarkWatchStep);
            // The beats move on whatever the program does (the engine lock
            // plays no part: one access may last long).
            if (s.anyBeating && std::chrono::steady_clock::now() - lastBeat >= kBeatEvery) {
                MoveBeats();
                lastBeat = std::chrono::steady_clock::now();
            }
            // While the program keeps calling in, its own accesses hand a
            // held lock over (BeginAccess); the thread looks only once it
            // paused, and never waits for the engine lock (the program
            // would then wait for the thread).
            auto now = std::chrono::steady_clock::now();
            const std::chrono::steady_clock::duration sinceUse(
                now.time_since_epoch().count() - s.lastUse.load(std::memory_order_relaxed));
            if (sinceUse < kWatchStep)
                continue;
            // The engine lock is free only between the program's calls: no
            // access runs then.
            std::unique_lock<std::recursive_mutex> lock(dbf::EngineMutex(), std::try_to_lock);
            if (!lock.owns_lock())
                continue;
            now = std::chrono::steady_clock::now();
            // A lock in use goes to a waiting process after the holder's
            // turn (as the holder itself hands it over), an unused one at once.
            ReleaseUnused([&](CdxFile& file) {
                if (now - file.lastUse_ >= kIdleRelease)
                    return true;
                // (Unused for a step: any waiter's turn has come.)
                const auto turn = now - file.lastUse_ >= kWatchStep ? std::chrono::steady_clock::duration(kWriterTurn)
                                                                    : now - file.heldSince_;
                return turn >= kMinTurn && file.OfferDue() && file.WaiterPresent(turn);
            });
            DropExpiredMarks();
        } catch (...) {
            std::this_thread::sleep_for(kIdleRelease);
        }
    }
}

void LeaseRegistry::ForgetAfterFork()
{
    // The child has only the thread that forked; the parent keeps its
    // locks and writes what they kept.
    State& s = S();
    for (CdxFile* file : s.held)
        file->ForgetLeaseAfterFork();
    s.held.clear();
    s.anyHeld = false;
    // So is a standing waiting mark (the lock of the open file description
    // the parent shares): busy is the parent's to remember.
    for (CdxFile* file : s.marked)
        file->busyKnown_ = file->busyMarked_ = false;
    s.marked.clear();
    s.anyMarked = false;
    s.watching = false;
    s.started = false;
    new (s.sleepMutex) std::mutex;
    new (s.wake) std::condition_variable;
    // The beats are on the open file descriptions the parent shares: its to
    // move and to give back. The child's own start elsewhere.
    new (s.beatMutex) std::mutex;
    s.beats.clear();
    s.anyBeating = false;
    s.beatSeeded = false;
}

void CdxFile::ReleaseIdleLeases() { LeaseRegistry::ReleaseIdle(); }

}  // namespace dbfcdx

void dbf::ReleaseHeldIndexLocks() { dbfcdx::LeaseRegistry::ReleaseIdle(); }
