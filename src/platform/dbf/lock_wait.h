// How the engine waits for a lock that another process holds. Every such
// wait (the index lock, the append lock, record locks) tries again in short
// steps until a limit; the clock that measures it and the pause between the
// tries can be replaced (tests pass many seconds at once), and an observer
// (the program: a busy cursor, the event loop, Esc) is told every few steps
// of the index lock's wait and may stop it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace dbf {

using LockWaitTime = std::chrono::steady_clock::time_point;

struct LockWaitClock {
    std::function<LockWaitTime()> now;                    // empty: the steady clock
    std::function<void(std::chrono::microseconds)> pause;  // empty: sleeps
};
void SetLockWaitClock(LockWaitClock clock);
LockWaitTime LockWaitNow();
void LockWaitPause(std::chrono::microseconds step);

// Told on the waiting thread about a wait for the index lock of `file`:
// every 25 ms of it (`over` false; the answer false stops the wait, the user
// gave up), and once when a wait it was told of ends, however it ends
// (`over` true; the answer does not count). It runs with the engine busy:
// calls that would change tables are refused meanwhile.
struct LockWaitState {
    std::string file;
    std::chrono::milliseconds waited{0};
    bool over = false;
    // The wait is for this program's check of a full-text file's
    // structures (the file named), not for another program.
    bool check = false;
    // The wait is for this program's read of a table (`file` its index
    // file) that holds the index's trees against its records, `percent`
    // of it done.
    bool records = false;
    int percent = 0;
};
using LockWaitObserver = std::function<bool(const LockWaitState& state)>;
void SetLockWaitObserver(LockWaitObserver observer);
// False when the observer stopped the wait.
bool TellLockWait(const LockWaitState& state);

// How long an access waits for the index lock before it gives up and the
// table counts as busy (30 s unless set). For as long again after such a
// wait ran out (or was stopped), the file remembers busy (see CdxFile,
// shared use): while the holder makes no progress (it is stopped: its beat
// stands), its accesses answer busy at once, so one command waits once,
// however often it reads the file; a holder that runs again is waited for
// as by any wait, until it hands the lock over (however long its own
// access lasts), the limit passes or the observer stops the wait.
void SetIndexLockWait(std::chrono::milliseconds limit);
std::chrono::milliseconds IndexLockWait();

// The program's user actions (a command from a menu, a button): each that
// begins is counted. When a call is refused at once because a wait for the
// same index file ran out (or was stopped) a short while ago within the
// action still running, the message words it as that action's own wait
// ("blieb ... gesperrt", "wurde abgebrochen"): the user waited in this very
// action. A wait of an earlier action gives the wording of a refusal after
// it ("weiterhin gesperrt"), which claims no wait of this action and no
// stop. A process that declares no actions always gets the latter.
void BeginUserAction();
std::uint64_t CurrentUserAction();

// How a call came to find an index file busy; the message says which.
enum class IndexBusyCause {
    WaitRanOut,      // this call waited for the lock the whole limit
    WaitStopped,     // the user stopped this call's wait
    StillAfterWait,  // a wait ran out a short while ago and the file is still locked
    StillAfterStop,  // the user stopped a wait a short while ago and the file is still locked
                     // (told as still locked: neither this call's wait nor its stop)
    OthersReading,   // a change within a read: other processes read the file now (nothing waited)
    CheckStopped,    // the user stopped this program's read that holds the index against the table's records
};

// The German message for a table whose index lock another process kept,
// worded by `cause`. Noted as busy (see NoteBusy).
std::string BusyMessage(const std::string& tablePath, const std::string& indexPath, IndexBusyCause cause);

// Busy is told apart from every other failure by its kind, never by the
// words of a reason (a path may hold any words): each busy message the
// engine makes is noted here as it is made, and a call that fails with a
// reason holding a noted message reports its kind (dbe_LastErrorCode).
enum class BusyKind {
    None,
    OtherProgram,  // another process holds the table, its index or a record
    OpenHere,      // open in this process, so it cannot be had exclusively
};
// Notes `message` as busy of `kind` and gives it back.
std::string NoteBusy(std::string message, BusyKind kind = BusyKind::OtherProgram);
// The kind of busy a failure's reason reports (None: not busy).
BusyKind BusyKindOf(const std::string& reason);

}  // namespace dbf
