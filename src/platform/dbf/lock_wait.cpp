/*
 * Keeps the engine's process-wide wait state: the replaceable clock and pause, the observer, the
 * index lock limit, a counter of user actions and a list of busy messages made recently. Setters
 * change the settings under the engine lock, while waiting code reads them through W().
 * LockWaitNow and LockWaitPause fall back to the steady clock and a real sleep when nothing
 * replaces them. BusyMessage words a German refusal and notes it, so that BusyKindOf can later
 * tell a failure reason holding that message apart from other failures.
 */
#include "platform/dbf/lock_wait.h"

#include "platform/dbf/dbe_internal.h"
#include "platform/dbf/engine_lock.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace dbf {

namespace {

struct WaitSettings {
    LockWaitClock clock;
    LockWaitObserver observer;
    std::chrono::milliseconds indexLimit{30000};
};

WaitSettings& W()
{
    static auto* settings = new WaitSettings;  // never destroyed: closes at exit may wait
    return *settings;
}

std::string FileName(const std::string& path)
{
    // Only the part after the last '/' is kept, so "/data/a.cdx" gives "a.cdx"; a path without a
    // slash is returned whole.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string MakeBusyMessage(const std::string& tablePath, const std::string& indexPath, IndexBusyCause cause)
{
    const std::string table = FileName(tablePath), index = FileName(indexPath);
    // The seconds come from the current limit, not from how long this call waited, and are cut
    // down to whole seconds: 30500 ms shows as "30".
    const auto seconds = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(IndexLockWait()).count());
    switch (cause) {
    case IndexBusyCause::WaitStopped:
        return "Das Warten auf das Album " + table + " wurde abgebrochen: die Indexdatei " + index +
               " ist von einem anderen Programm gesperrt. Es wurde nichts geändert.";
    case IndexBusyCause::StillAfterStop:
        // (This call neither waited nor was stopped: an earlier one was.)
        return "Das Album " + table + " wird gerade von einem anderen Programm benutzt: die Indexdatei " + index +
               " ist weiterhin gesperrt. Es wurde nichts geändert; bitte später noch einmal versuchen.";
    case IndexBusyCause::StillAfterWait:
        return "Das Album " + table + " wird gerade von einem anderen Programm benutzt: die Indexdatei " + index +
               " ist weiterhin gesperrt; eben wurde schon " + seconds +
               " Sekunden lang darauf gewartet. Es wurde nichts geändert; bitte später noch einmal versuchen.";
    case IndexBusyCause::OthersReading:
        return "Das Album " + table + " wird gerade von einem anderen Programm gelesen: die Indexdatei " + index +
               " lässt sich deshalb jetzt nicht ändern. Es wurde nichts geändert; bitte später noch einmal versuchen.";
    case IndexBusyCause::CheckStopped:
        return "Die Prüfung der Indexdatei " + index + " an den Sätzen des Albums " + table +
               " wurde abgebrochen. Es wurde nichts geändert.";
    case IndexBusyCause::WaitRanOut:
        break;
    }
    // WaitRanOut breaks out of the switch to reach this wording, and so does any value outside the
    // listed causes.
    return "Das Album " + table + " wird gerade von einem anderen Programm benutzt: die Indexdatei " + index +
           " blieb " + seconds + " Sekunden lang gesperrt. Es wurde nichts geändert; bitte später noch einmal versuchen.";
}

}  // namespace

namespace {
std::atomic<std::uint64_t>& UserAction()
{
    // Starts at 0 and is only ever incremented; being atomic, any thread may read it while another
    // begins an action.
    static std::atomic<std::uint64_t> action{0};
    return action;
}
}  // namespace

void BeginUserAction() { ++UserAction(); }

std::uint64_t CurrentUserAction() { return UserAction().load(); }

void SetLockWaitClock(LockWaitClock clock)
{
    const EngineLock lock;
    W().clock = std::move(clock);
}

LockWaitTime LockWaitNow()
{
    const auto& now = W().clock.now;
    return now ? now() : std::chrono::steady_clock::now();
}

void LockWaitPause(std::chrono::microseconds step)
{
    const auto& pause = W().clock.pause;
    if (pause)
        pause(step);
    else
        std::this_thread::sleep_for(step);
}

void SetLockWaitObserver(LockWaitObserver observer)
{
    const EngineLock lock;
    W().observer = std::move(observer);
}

bool TellLockWait(const LockWaitState& state)
{
    const LockWaitObserver& observer = W().observer;
    // With no observer set, nobody can stop the wait, so it goes on.
    if (!observer)
        return true;
    // The observer lets events through: a call that comes back into the
    // engine meanwhile must not change tables in the middle of this access.
    ++engine::E().busy;
    // The destructor undoes the busy count on every way out of the observer call, a thrown
    // exception included.
    struct Done {
        ~Done() { --engine::E().busy; }
    } done;
    return observer(state);
}

void SetIndexLockWait(std::chrono::milliseconds limit)
{
    const EngineLock lock;
    W().indexLimit = limit;
}

std::chrono::milliseconds IndexLockWait() { return W().indexLimit; }

namespace {

struct BusyNotes {
    std::mutex mutex;
    // The messages made last, newest at the back.
    std::deque<std::pair<std::string, BusyKind>> notes;
};

BusyNotes& Notes()
{
    static auto* notes = new BusyNotes;  // never destroyed, as W()
    return *notes;
}

}  // namespace

std::string NoteBusy(std::string message, BusyKind kind)
{
    BusyNotes& b = Notes();
    const std::lock_guard<std::mutex> lock(b.mutex);
    // A message already noted is moved to the back instead of being stored twice, so the kept
    // messages stay distinct and the one repeated last is found first.
    for (auto it = b.notes.begin(); it != b.notes.end(); ++it)
        if (it->first == message) {
            b.notes.erase(it);
            break;
        }
    b.notes.emplace_back(message, kind);
    // Past 32 entries the oldest is dropped, and a reason that holds only a dropped message then
    // reports None.
    if (b.notes.size() > 32) b.notes.pop_front();
    return message;
}

BusyKind BusyKindOf(const std::string& reason)
{
    // An empty reason answers None at once, without taking the mutex.
    if (reason.empty()) return BusyKind::None;
    BusyNotes& b = Notes();
    const std::lock_guard<std::mutex> lock(b.mutex);
    // The search runs newest first, so when a reason holds two noted messages, the kind of the one
    // noted last wins.
    for (auto it = b.notes.rbegin(); it != b.notes.rend(); ++it)
        if (reason.find(it->first) != std::string::npos) return it->second;
    return BusyKind::None;
}

std::string BusyMessage(const std::string& tablePath, const std::string& indexPath, IndexBusyCause cause)
{
    // The message is noted with the default kind, OtherProgram.
    return NoteBusy(MakeBusyMessage(tablePath, indexPath, cause));
}


}  // namespace dbf
