// The index files of this process that hold their lock across accesses
// (see CdxFile, shared use), and the background thread that gives such a
// lock back while the program does not call into the engine: when another
// process waits for it, or when it has not been used for a short while.
// It also takes back the waiting marks that files which remember busy keep
// standing, once their time is over, and moves the beats of the files whose
// index lock this process has (which show other processes that it runs).
// Everything here runs under the engine lock (engine_lock.h) but the moves
// of the beats, which have a lock of their own.
#pragma once

#include "platform/dbf/cdx_page.h"
#include "platform/dbf/lock_wait.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace dbfcdx {

class CdxFile;

// The beat of an index lock's holder (see LeaseRegistry::BeatStarts): one
// byte locked within this range of the index file (far beyond any page,
// after the index lock and the waiting marks), moved on to the next every
// few milliseconds while the holder runs.
constexpr std::uint64_t kIndexBeat = (std::uint64_t(1) << 40) + 16;
constexpr std::uint64_t kBeatSpan = std::uint64_t(1) << 24;
constexpr auto kBeatEvery = std::chrono::milliseconds(10);

// How long a held lock stays held while another process waits, when the
// holder keeps using it: a turn long enough to batch a run of changes. A
// process that only wants to read waits a short turn; one that wants to
// change the file gets it after a longer one: each hand-over between two
// writers costs both (the pages one changed, the other reads again), and
// the shorter the turns, the more of them.
constexpr auto kMinTurn = std::chrono::milliseconds(10);
constexpr auto kWriterTurn = std::chrono::milliseconds(50);

// Raised when another process keeps an index file's lock for the whole wait,
// the user stopped the wait, or the file still remembers such a wait (see
// CdxFile, shared use): the file is sound, only busy, and nothing was
// changed. Callers report the table as busy; a CdxBusy never makes a file
// count as damaged.
class CdxBusy : public CdxError {
public:
    CdxBusy(const std::string& path, dbf::IndexBusyCause cause)
        : CdxError(cause == dbf::IndexBusyCause::WaitStopped ? "Das Warten auf die Indexdatei " + path + " wurde abgebrochen"
                   : cause == dbf::IndexBusyCause::CheckStopped
                       ? "Die Prüfung der Indexdatei " + path + " an den Sätzen wurde abgebrochen"
                       : "Die Indexdatei " + path + " ist von einem anderen Programm gesperrt"),
          path_(path), cause_(cause)
    {
    }
    const std::string& Path() const { return path_; }
    dbf::IndexBusyCause Cause() const { return cause_; }
    // The user stopped this wait or the one remembered.
    bool Stopped() const { return Stopped(cause_); }

private:
    static bool Stopped(dbf::IndexBusyCause cause)
    {
        return cause == dbf::IndexBusyCause::WaitStopped || cause == dbf::IndexBusyCause::StillAfterStop ||
               cause == dbf::IndexBusyCause::CheckStopped;
    }
    std::string path_;
    dbf::IndexBusyCause cause_;
};

struct LeaseRegistry {
    static void Held(CdxFile& file);
    static void Released(CdxFile& file);
    // A file whose waiting mark stands while it remembers busy: the
    // background thread takes the mark back when its time is over and no
    // access came meanwhile, so a holder is not asked to hand over for
    // longer than this process wants the file.
    static void Marked(CdxFile& file);
    static void Unmarked(CdxFile& file);
    // Index accesses running in this process (nested ones counted once per
    // file): a held lock is handed over only when none runs.
    static int ActiveAccesses();
    static void AccessBegins();
    static void AccessEnds();
    // A held file's access ended at `now` (seen by the background thread
    // without the engine lock).
    static void NoteUse(std::chrono::steady_clock::time_point now);
    // Gives back every held lock no access uses.
    static void ReleaseIdle();
    // In a child process after fork: the parent keeps its locks and writes
    // what they kept; the child forgets them and has no watch thread.
    static void ForgetAfterFork();
    // The file's index lock was taken (BeatStarts) or given back (BeatEnds;
    // no-op when it does not beat): while this process has it, the file's
    // beat shows other processes that this one runs. The watch thread moves
    // it on every kBeatEvery without the engine lock, so it moves also while
    // one access lasts long (a commit whose syncs are slow); a stopped
    // process's beat stands. (Which process holds a lock cannot be asked:
    // open-file-description locks name no owner.)
    static void BeatStarts(CdxFile& file);
    static void BeatEnds(CdxFile& file);

private:
    static void Watch();
    // Starts the background thread when it does not run.
    static void StartWatch();
    // Takes back the standing waiting marks whose time is over (on the
    // wait's clock).
    static void DropExpiredMarks();
    // Moves every beat on to its next byte.
    static void MoveBeats();
    // Gives back the held locks no access uses and `wanted` picks.
    template <typename Wanted>
    static void ReleaseUnused(Wanted&& wanted);
};

}  // namespace dbfcdx
