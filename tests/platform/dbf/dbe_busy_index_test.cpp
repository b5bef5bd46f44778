// Guards what happens when another process keeps an album's index lock:
// the album is busy, never damaged. A holder stopped (SIGSTOP) for longer
// than the wait makes opens and changes fail cleanly with a German message
// naming the album, nothing is written and every file stays; once the
// holder lets go the same calls succeed and XBase::Index finds every
// committed record in every tag. A holder inside a long call whose progress
// hook waits (as a progress window's event loop does) gives the lock back
// first. The observer of the wait (the program's Esc) stops it, and a forked
// child leaves the areas and locks of its parent alone. After a wait ran
// out, a holder that stays stopped costs no second wait, and one that runs
// again (its beat moves) is waited for; a lock given back goes to a waiting
// process first, but not again and again to one stopped inside its wait.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "child_process.h"
#include "dbe_test_util.h"
#include "outside_readers.h"
#include "platform/dbf/cdx_lease.h"
#include "platform/dbf/engine_lock.h"
#include "platform/dbf/file_io.h"
#include "platform/dbf/lock_wait.h"
#include "shared_album.h"

namespace {

namespace fs = std::filesystem;

// A key or a name: the letter, then the number ("W12"). Built by appending,
// as GCC 12 warns falsely (-Wrestrict) on "W" + std::to_string(n).
std::string Named(char letter, long long n)
{
    std::string name(1, letter);
    name += std::to_string(n);
    return name;
}
using dbetest::EngineTest;
using dbetest::ExitCode;
using dbetest::Pipe;

// Lock waits measured by the test's own clock, which stands still but for
// the pauses of the waits: each moves it on by `step` (a whole second unless
// said; and sleeps the pause), so the engine's 30-second wait for the index
// lock passes in a few milliseconds.
class QuickLockWaits {
public:
    explicit QuickLockWaits(std::chrono::steady_clock::duration step = std::chrono::seconds(1))
    {
        // (The engine's lease watcher reads the clock on a thread of its own.)
        dbf::SetLockWaitClock({[this] { return now_.load(); },
                               [this, step](std::chrono::microseconds pause) {
                                   ++pauses_;
                                   Advance(step);
                                   std::this_thread::sleep_for(pause);
                               }});
    }
    ~QuickLockWaits() { dbf::SetLockWaitClock({}); }
    // The pauses of every wait so far.
    int Pauses() const { return pauses_; }
    void Advance(std::chrono::steady_clock::duration time) { now_.store(now_.load() + time); }

private:
    std::atomic<dbf::LockWaitTime> now_{dbf::LockWaitTime{}};
    int pauses_ = 0;
};

// Every file of a folder with its bytes and inode.
using FolderImage = std::map<std::string, std::pair<std::string, ino_t>>;
FolderImage ImageOf(const fs::path& folder)
{
    FolderImage image;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        struct stat st {};
        ::stat(entry.path().c_str(), &st);
        image[entry.path().filename().string()] = {bytes.str(), st.st_ino};
    }
    return image;
}

class BusyIndexTest : public EngineTest {
protected:
    void TearDown() override
    {
        dbf::SetLockWaitObserver({});
        dbf::SetLockWaitClock({});
        EngineTest::TearDown();
    }

    // The album in a folder of its own (only its files there).
    std::string MakeAlbum()
    {
        fs::create_directories(Path("album"));
        const std::string file = Path("album/ALBUM.DBF");
        Create(file, {{"Name", 'C', 20, 0}, {"Nr", 'N', 8, 0}, {"Notiz", 'M', 10, 0}});
        EXPECT_NE(dbe_Use(file.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        EXPECT_NE(dbe_IndexTag("", "NAME", "NAME", 0, 0, ""), 0) << dbe_LastError();
        EXPECT_NE(dbe_IndexTag("", "NR", "NR", 0, 0, ""), 0) << dbe_LastError();
        EXPECT_NE(dbe_IndexTag("", "LIVE", "UPPER(NAME)", 0, 0, ".NOT. DELETED()"), 0) << dbe_LastError();
        EXPECT_EQ(dbe_Close(), 1) << dbe_LastError();
        return file;
    }

    // The same for the next case of a table: every area closed, the
    // folder made anew.
    std::string FreshAlbum()
    {
        dbe_CloseAll();
        fs::remove_all(Path("album"));
        return MakeAlbum();
    }

    // The file a write of the fault seam goes to (writes name their
    // descriptor, "fd:N").
    static std::string FaultPath(const std::string& what)
    {
        return what.rfind("fd:", 0) == 0 ? fs::read_symlink("/proc/self/fd/" + what.substr(3)).string() : what;
    }

    static bool AppendNamed(const std::string& name, int32_t nr)
    {
        return dbe_AppendBlank() && dbe_Replace("NAME", DBE_REPL_TEXT, name.c_str()) &&
               dbe_Replace("NR", DBE_REPL_LONG, &nr) &&
               dbe_Replace("NOTIZ", DBE_REPL_MEMO, ("Notiz zu " + name).c_str());
    }

    // Checks from outside: the table holds exactly `names`, and every tag
    // holds every record (the FOR tag every live one) in key order.
    void ExpectAlbumHolds(const std::string& file, const std::set<std::string>& names)
    {
        const std::string cdx = Path("album/ALBUM.CDX");
        dbetest::ExpectSoundIndex(cdx);
        std::string failures;
        const auto tables = outside::ReadTables({file}, failures);
        const auto tags = outside::ReadTags({cdx}, {"NAME:C", "NR:N", "LIVE:C"}, failures);
        ASSERT_EQ(failures, "");
        const outside::Table& table = tables.at(file);
        std::set<std::string> stored;
        for (const outside::Record& r : table) {
            std::string name;
            for (std::size_t i = 0; i + 1 < r.fields[0].size(); i += 2)
                name += char(std::stoi(r.fields[0].substr(i, 2), nullptr, 16));
            stored.insert(name);
        }
        EXPECT_EQ(stored, names);
        EXPECT_EQ(table.size(), names.size());
        const outside::Tags& index = tags.at(cdx);
        EXPECT_EQ(index.at("NAME"), outside::ExpectedTextTag(table, 0, 20));
        EXPECT_EQ(index.at("NR"), outside::ExpectedNumberTag(table, 1));
        EXPECT_EQ(index.at("LIVE"), outside::ExpectedLiveTextTag(table, 0, 20));
        for (const auto& entry : fs::directory_iterator(Path("album")))
            EXPECT_NE(entry.path().extension(), ".bad") << entry.path();
    }

    // Forks `holder(file, toParent, toHolder)` and waits until it has
    // stopped itself (after its 'h'): its pid, or -1.
    template <typename Holder>
    static pid_t StartStopped(Holder holder, const std::string& file, const Pipe& toParent, const Pipe& toHolder)
    {
        const pid_t pid = ::fork();
        if (pid == 0) holder(file, toParent, toHolder);
        int status = 0;
        if (pid < 0 || toParent.Receive() != 'h' || ::waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status))
            return -1;
        return pid;
    }

    // The children a test started: each one the test did not reap is
    // killed and reaped as the test leaves (a failed assertion leaves no
    // stopped process behind).
    class Children {
    public:
        Children() = default;
        Children(const Children&) = delete;
        Children& operator=(const Children&) = delete;
        ~Children()
        {
            for (const pid_t pid : pids_) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
        pid_t Add(pid_t pid)
        {
            if (pid > 0) pids_.push_back(pid);
            return pid;
        }
        // Its exit code (see ExitCode); it is reaped.
        int Reap(pid_t pid)
        {
            pids_.erase(std::remove(pids_.begin(), pids_.end(), pid), pids_.end());
            return ExitCode(pid);
        }

    private:
        std::vector<pid_t> pids_;
    };

    // Observes the waits for the index lock: counts those that ended, and
    // stops each (as the user's Esc) at its third step when `stop`.
    struct WaitWatch {
        int waits = 0;
        int steps = 0;
    };
    static void WatchWaits(WaitWatch& watch, bool stop)
    {
        dbf::SetLockWaitObserver([&watch, stop](const dbf::LockWaitState& state) {
            if (state.over) {
                ++watch.waits;
                return true;
            }
            return !(stop && ++watch.steps == 3);
        });
    }

    // The holder (a child process): opens the album, appends (its index
    // lock is then held, the keys in memory), says so and stops itself.
    // Continued, it waits for the word, commits and ends: 0 when its calls
    // succeeded and its records are found through the tag.
    [[noreturn]] static void StoppedHolder(const std::string& file, const Pipe& toParent, const Pipe& toHolder)
    {
        if (!dbe_Use(file.c_str(), "HALTER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
        if (!AppendNamed("HALTER1", 1) || !AppendNamed("HALTER2", 2)) std::_Exit(3);
        toParent.Send('h');
        ::raise(SIGSTOP);
        if (toHolder.Receive() != 'g') std::_Exit(4);
        dbe_SetOrder(1);
        if (!dbe_Commit() || !dbe_Seek("HALTER2") || dbe_RecNo() != 2) std::_Exit(5);
        dbe_CloseAll();
        std::_Exit(0);
    }
};

// A holder stopped for longer than the wait: an open in another process,
// and an append, a record write and a commit of an area opened before, all
// fail with the busy message and write nothing; no file is moved or
// changed. Once the holder goes on and lets go, the same calls succeed and
// every committed record is in every tag.
TEST_F(BusyIndexTest, AStoppedHolderMakesTheAlbumBusyAndNothingIsWritten)
{
    const std::string file = MakeAlbum();
    // This process has the album open before the holder takes the lock.
    const uint16_t mine = dbe_Use(file.c_str(), "MEINS", DBE_SHARED, DBE_TYPE_FOX);
    ASSERT_NE(mine, 0) << dbe_LastError();
    Pipe toParent, toHolder;
    const pid_t holder = StartStopped(StoppedHolder, file, toParent, toHolder);
    ASSERT_GT(holder, 0) << "the holder did not stop itself";
    const FolderImage before = ImageOf(Path("album"));

    auto expectBusy = [](const std::string& what) {
        const std::string error = dbe_LastError();
        EXPECT_NE(error.find("ALBUM.DBF"), std::string::npos) << what << ": " << error;
        EXPECT_NE(error.find("von einem anderen Programm"), std::string::npos) << what << ": " << error;
    };
    {
        QuickLockWaits quick;
        // An open in a process of its own (a child: it has no areas).
        const pid_t opener = ::fork();
        ASSERT_GE(opener, 0);
        if (opener == 0) {
            QuickLockWaits childQuick;
            const bool opened = dbe_Use(file.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX) != 0;
            const std::string error = dbe_LastError();
            const bool busy = error.find("Das Album ALBUM.DBF wird gerade von einem anderen Programm") != std::string::npos;
            std::_Exit(opened ? 2 : busy ? 0 : 3);
        }
        EXPECT_EQ(ExitCode(opener), 0) << "2: opened without its index, 3: not the busy message";

        struct Case {
            const char* what;
            std::function<int()> call;
        };
        const Case cases[] = {
            {"append", [] { return dbe_AppendBlank(); }},
            {"write", [] {
                 // Record 1 is the holder's; its write needs the index lock.
                 const int32_t nr = 99;
                 return dbe_Go(1) ? dbe_Replace("NR", DBE_REPL_LONG, &nr) : -1;
             }},
        };
        for (const Case& c : cases) {
            dbe_Select(mine);
            EXPECT_EQ(c.call(), 0) << c.what;
            expectBusy(c.what);
        }
        dbe_Select(mine);
        EXPECT_EQ(dbe_Commit(), 1) << "nothing of this area waits: " << dbe_LastError();
        EXPECT_EQ(ImageOf(Path("album")), before) << "a file was changed, moved or made";
    }

    ASSERT_EQ(::kill(holder, SIGCONT), 0);
    toHolder.Send('g');
    dbe_Select(mine);
    ASSERT_TRUE(AppendNamed("EIGEN", 3)) << dbe_LastError();
    ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
    EXPECT_EQ(ExitCode(holder), 0) << "2 open, 3 append, 4 word, 5 commit or seek";
    dbe_SetOrder(1);
    for (const char* name : {"HALTER1", "HALTER2", "EIGEN"}) EXPECT_NE(dbe_Seek(name), 0) << name;
    dbe_CloseAll();
    ExpectAlbumHolds(file, {"HALTER1", "HALTER2", "EIGEN"});
}

// The observer of the wait is told of each step and of its end; when it
// says stop (the user pressed Esc), the open fails at once with a message
// that says so, and the table is not opened without its index.
TEST_F(BusyIndexTest, TheObserverStopsTheWaitAndIsToldItsEnd)
{
    const std::string file = MakeAlbum();
    Pipe toParent, toHolder;
    const pid_t holder = StartStopped(StoppedHolder, file, toParent, toHolder);
    ASSERT_GT(holder, 0) << "the holder did not stop itself";

    std::vector<dbf::LockWaitState> told;
    dbf::SetLockWaitObserver([&](const dbf::LockWaitState& state) {
        told.push_back(state);
        return told.size() < 3;
    });
    EXPECT_EQ(dbe_Use(file.c_str(), "WARTEND", DBE_SHARED, DBE_TYPE_FOX), 0);
    const std::string error = dbe_LastError();
    EXPECT_NE(error.find("Das Warten auf das Album ALBUM.DBF wurde abgebrochen"), std::string::npos) << error;
    ASSERT_EQ(told.size(), 4u);
    for (std::size_t i = 0; i < told.size(); ++i) {
        EXPECT_EQ(told[i].file, Path("album/ALBUM.CDX"));
        EXPECT_EQ(told[i].over, i == 3);
        if (i > 0 && i < 3) {
            EXPECT_GE(told[i].waited, told[i - 1].waited);
        }
    }
    dbf::SetLockWaitObserver({});

    ASSERT_EQ(::kill(holder, SIGCONT), 0);
    toHolder.Send('g');
    EXPECT_EQ(ExitCode(holder), 0);
    ASSERT_NE(dbe_Use(file.c_str(), "WARTEND", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    dbe_CloseAll();
    ExpectAlbumHolds(file, {"HALTER1", "HALTER2"});
}

// A holder inside a long call (a copy of the album) whose progress hook
// waits, as a progress window's event loop or a question to the user does:
// the index lock it held across calls goes back before the hook runs, so
// another process opens, appends and commits meanwhile (with waits that
// would give up at once), and both processes' records end up in every tag.
TEST_F(BusyIndexTest, AHolderInsideAProgressWindowLetsOthersAppend)
{
    const std::string file = MakeAlbum();
    ASSERT_NE(dbe_Use(file.c_str(), "HALTER", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    dbe_SetOrder(1);
    ASSERT_TRUE(AppendNamed("VORHER1", 1)) << dbe_LastError();
    ASSERT_TRUE(AppendNamed("VORHER2", 2)) << dbe_LastError();

    Pipe toOther;
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        if (toOther.Receive() != 'g') std::_Exit(2);
        QuickLockWaits quick;
        if (!dbe_Use(file.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(3);
        if (!AppendNamed("ANDERER", 3) || !dbe_Commit()) std::_Exit(4);
        dbe_CloseAll();
        std::_Exit(0);
    }
    struct Window {
        const Pipe& toOther;
        pid_t other;
        int otherExit = -1;
    } window{toOther, other};
    dbe_SetGaugeHook(
        [](void* context, uint32_t, uint32_t) {
            auto& w = *static_cast<Window*>(context);
            if (w.otherExit >= 0) return;
            w.toOther.Send('g');
            w.otherExit = ExitCode(w.other);  // the window's loop runs until the other is done
        },
        &window);
    EXPECT_EQ(dbe_CopyFile(Path("KOPIE.DBF").c_str()), 1) << dbe_LastError();
    dbe_SetGaugeHook(nullptr, nullptr);
    EXPECT_EQ(window.otherExit, 0) << "2 word, 3 open, 4 append or commit";

    ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
    for (const char* name : {"VORHER1", "VORHER2", "ANDERER"}) EXPECT_NE(dbe_Seek(name), 0) << name;
    dbe_CloseAll();
    ExpectAlbumHolds(file, {"VORHER1", "VORHER2", "ANDERER"});
}

// A forked child finds no area of its parent's: closing "all" there closes
// nothing of them, so the parent keeps its record lock (another process
// still cannot take it) and its area works on.
TEST_F(BusyIndexTest, AForkedChildLeavesTheParentsAreasAndLocksAlone)
{
    const std::string file = MakeAlbum();
    ASSERT_NE(dbe_Use(file.c_str(), "MEINS", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    ASSERT_TRUE(AppendNamed("EINS", 1)) << dbe_LastError();
    ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
    ASSERT_EQ(dbe_Rlock(1), 1) << dbe_LastError();
    ASSERT_TRUE(AppendNamed("ZWEI", 2)) << dbe_LastError();  // keys held in memory

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool sawArea = dbe_Alias()[0] != '\0' || dbe_WorkArea("MEINS") != 0;
        dbe_CloseAll();
        dbe_Select(1);
        dbe_Close();
        std::_Exit(sawArea ? 2 : 0);
    }
    EXPECT_EQ(ExitCode(child), 0) << "the child saw the parent's area";

    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        dbe_SetLockTimeout(0);
        if (!dbe_Use(file.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
        if (!dbe_Go(1)) std::_Exit(3);
        std::_Exit(dbe_Rlock(1) ? 4 : 0);
    }
    EXPECT_EQ(ExitCode(other), 0) << "2 open, 3 go, 4: the parent's record lock was gone";

    dbe_Select(dbe_WorkArea("MEINS"));
    ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
    dbe_SetOrder(1);
    EXPECT_NE(dbe_Seek("ZWEI"), 0);
    dbe_CloseAll();
    ExpectAlbumHolds(file, {"EINS", "ZWEI"});
}

// The thread that gives held index locks back while the program does not
// call in meets an exception that is no index error (here from a write):
// the process goes on, its next call reports the failure, the file that
// failed is rebuilt, and the thread still hands the lock to a process that
// waits for it later.
TEST_F(BusyIndexTest, TheWatchThreadSurvivesAnException)
{
    const std::string file = MakeAlbum();
    ASSERT_NE(dbe_Use(file.c_str(), "MEINS", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    ASSERT_TRUE(AppendNamed("EINS", 1)) << dbe_LastError();
    const std::thread::id main = std::this_thread::get_id();
    std::atomic<bool> thrown{false};
    dbf::SetIoFaultHook([&](dbf::IoOp, const std::string&) -> bool {
        if (std::this_thread::get_id() == main || thrown.exchange(true)) return false;
        throw std::runtime_error("Fehler im Test");
    });
    // Idle now: the watch thread gives the lock back (and meets the throw).
    for (int i = 0; i < 100000 && !thrown; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    dbf::SetIoFaultHook(nullptr);
    ASSERT_TRUE(thrown.load());

    // The failure reaches the writer at its next call (nothing is written
    // then); the file is made anew and the call after succeeds.
    EXPECT_FALSE(AppendNamed("ZWEI", 2));
    EXPECT_NE(std::string(dbe_LastError()).find("Fehler im Test"), std::string::npos) << dbe_LastError();
    ASSERT_TRUE(AppendNamed("ZWEI", 2)) << dbe_LastError();
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        if (!dbe_Use(file.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
        std::_Exit(AppendNamed("DREI", 3) && dbe_Commit() ? 0 : 3);
    }
    // Only the watch thread can give the lock to the other process now.
    EXPECT_EQ(ExitCode(other), 0) << "2 open, 3 append or commit";
    dbe_Select(dbe_WorkArea("MEINS"));
    dbe_Commit();
    dbe_CloseAll();
    ExpectAlbumHolds(file, {"EINS", "ZWEI", "DREI"});
}

// A writer killed (SIGKILL) right after its appends returned, while it
// keeps the index lock and its keys in memory: every record it saved, with
// its memo, is in the table file. A read-only opener sees the records the
// header counts (the index behind them waits); an exclusive open rebuilds
// the index, which then finds every record.
TEST_F(BusyIndexTest, AWriterKilledRightAfterItsAppendsLosesNoRecord)
{
    const std::string file = MakeAlbum();
    Pipe toParent;
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        if (!dbe_Use(file.c_str(), "SCHREIBER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
        if (!AppendNamed("EINS", 1) || !AppendNamed("ZWEI", 2)) std::_Exit(3);
        // Keeps browsing: the index lock stays held, as while the program
        // keeps using the album (the engine lock keeps the background
        // thread from giving it back meanwhile).
        const dbf::EngineLock browsing;
        toParent.Send('a');
        for (;;) ::pause();
    }
    ASSERT_EQ(toParent.Receive(), 'a');
    ASSERT_EQ(::kill(writer, SIGKILL), 0);
    EXPECT_EQ(ExitCode(writer), 100 + SIGKILL);

    // A reader copes with a record count ahead of the index.
    ASSERT_NE(dbe_Use(file.c_str(), "LESER", DBE_READONLY, DBE_TYPE_FOX), 0) << dbe_LastError();
    EXPECT_EQ(dbe_RecCount(), 2u);
    std::set<std::string> seen;
    for (dbe_GoTop(); !dbe_Eof(); dbe_Skip(1)) {
        seen.insert(dbe_GetTrimString("NAME"));
        char* memo = dbe_GetMemo("NOTIZ", 0);
        EXPECT_EQ(std::string(memo ? memo : ""), "Notiz zu " + std::string(dbe_GetTrimString("NAME")));
        dbe_MemDealloc(memo);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"EINS", "ZWEI"}));
    dbe_CloseAll();

    ASSERT_NE(dbe_Use(file.c_str(), "EIGEN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    dbe_SetOrder(1);
    for (const char* name : {"EINS", "ZWEI"}) EXPECT_NE(dbe_Seek(name), 0) << name;
    dbe_CloseAll();
    ExpectAlbumHolds(file, {"EINS", "ZWEI"});
}

// A reader stopped (SIGSTOP) right after a read keeps no other process
// from opening and reading the album, at once (the lock waits here give up
// at the first pause). A writer waits for the stopped reader and reports
// the album busy, writing nothing; its next change is refused at once, not
// after a second wait (the reader's beat stands). Once the reader goes on,
// writes succeed.
TEST_F(BusyIndexTest, AStoppedReaderKeepsNoOtherReaderOut)
{
    const std::string file = MakeAlbum();
    ASSERT_NE(dbe_Use(file.c_str(), "VORHER", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    ASSERT_TRUE(AppendNamed("EINS", 1) && AppendNamed("ZWEI", 2)) << dbe_LastError();
    dbe_CloseAll();

    Pipe toParent, toReader;
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        if (!dbe_Use(file.c_str(), "LESER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
        dbe_SetOrder(1);
        if (!dbe_Seek("ZWEI")) std::_Exit(3);
        toParent.Send('r');
        ::raise(SIGSTOP);
        if (toReader.Receive() != 'g') std::_Exit(4);
        if (!dbe_Seek("EINS")) std::_Exit(5);
        dbe_CloseAll();
        std::_Exit(0);
    }
    ASSERT_EQ(toParent.Receive(), 'r');
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, WUNTRACED), reader);
    ASSERT_TRUE(WIFSTOPPED(status));
    const FolderImage before = ImageOf(Path("album"));
    {
        QuickLockWaits quick;
        // Another process opens and reads without waiting.
        const pid_t other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            bool waited = false;
            dbf::SetLockWaitObserver([&](const dbf::LockWaitState& state) {
                waited = waited || !state.over;
                return true;
            });
            if (!dbe_Use(file.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
            dbe_SetOrder(1);
            if (!dbe_Seek("EINS") || dbe_RecNo() != 1 || !dbe_Seek("ZWEI") || dbe_RecNo() != 2) std::_Exit(3);
            dbe_CloseAll();
            std::_Exit(waited ? 4 : 0);
        }
        EXPECT_EQ(ExitCode(other), 0) << "2 open, 3 seek, 4: waited for the stopped reader";

        // A writer reports busy, writes nothing.
        ASSERT_NE(dbe_Use(file.c_str(), "SCHREIBER", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
        EXPECT_EQ(dbe_AppendBlank(), 0);
        const std::string error = dbe_LastError();
        EXPECT_NE(error.find("Das Album ALBUM.DBF wird gerade von einem anderen Programm benutzt"), std::string::npos)
            << error;
        const int pauses = quick.Pauses();
        EXPECT_EQ(dbe_AppendBlank(), 0);
        EXPECT_NE(std::string(dbe_LastError()).find("ist weiterhin gesperrt"), std::string::npos) << dbe_LastError();
        EXPECT_EQ(quick.Pauses(), pauses) << "the writer waited again beside the stopped reader";
        EXPECT_EQ(dbe_RecCount(), 2u);
        EXPECT_EQ(ImageOf(Path("album")), before) << "a file was changed, moved or made";
    }
    ASSERT_EQ(::kill(reader, SIGCONT), 0);
    toReader.Send('g');
    EXPECT_EQ(ExitCode(reader), 0) << "2 open, 3 seek, 4 word, 5 seek after";
    ASSERT_TRUE(AppendNamed("DREI", 3)) << dbe_LastError();
    ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
    dbe_CloseAll();
    ExpectAlbumHolds(file, {"EINS", "ZWEI", "DREI"});
}

// A write that fails while the held index lock goes back between calls
// (the background thread's release): the keys of the records on disk were
// put in first, the index stays marked for rebuild, the table's append
// lock goes back, and the writer's next call reports the failure. Another
// process then finds every record through the tag and appends.
TEST_F(BusyIndexTest, AWriteFailingAsTheHeldLockGoesBackLeavesTheIndexForRebuild)
{
    struct Case {
        const char* what;
        const char* failing;  // files whose writes fail ("" every file)
    };
    const Case cases[] = {{"index writes fail", ".CDX"}, {"every write fails", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = FreshAlbum();
        ASSERT_NE(dbe_Use(file.c_str(), "MEINS", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
        {
            // The test thread keeps the engine lock: the background thread
            // cannot give the lock back before the fault is set.
            const dbf::EngineLock engine;
            ASSERT_TRUE(AppendNamed("EINS", 1) && AppendNamed("ZWEI", 2)) << dbe_LastError();
            int failed = 0;
            const std::string failing = c.failing;
            dbf::SetIoFaultHook([&](dbf::IoOp op, const std::string& what) {
                const std::string path = FaultPath(what);
                const bool fail = op == dbf::IoOp::Write && (failing.empty() || path.ends_with(failing));
                failed += fail;
                return fail;
            });
            dbf::ReleaseHeldIndexLocks();
            dbf::SetIoFaultHook(nullptr);
            EXPECT_GT(failed, 0);
        }
        const pid_t other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            QuickLockWaits quick;
            if (!dbe_Use(file.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
            dbe_SetOrder(1);
            if (!dbe_Seek("EINS") || !dbe_Seek("ZWEI")) std::_Exit(3);
            if (!AppendNamed("DREI", 3) || !dbe_Commit()) std::_Exit(4);
            dbe_CloseAll();
            std::_Exit(0);
        }
        EXPECT_EQ(ExitCode(other), 0) << "2 open, 3 a record not found through the tag, 4 append";

        dbe_Select(dbe_WorkArea("MEINS"));
        EXPECT_EQ(dbe_AppendBlank(), 0) << "the failure was not reported";
        const std::string error = dbe_LastError();
        EXPECT_NE(error.find("ALBUM.CDX"), std::string::npos) << error;
        ASSERT_TRUE(AppendNamed("VIER", 4)) << dbe_LastError();
        ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
        dbe_SetOrder(1);
        for (const char* name : {"EINS", "ZWEI", "DREI", "VIER"}) EXPECT_NE(dbe_Seek(name), 0) << name;
        dbe_CloseAll();
        ExpectAlbumHolds(file, {"EINS", "ZWEI", "DREI", "VIER"});
    }
}

// The same failure met by a call that only reads: whatever the writer's
// next call is, it fails with the reason naming the index file (a move
// never answers the end of the table or "not found" in its stead); the
// call after it finds every record through the tag again.
TEST_F(BusyIndexTest, AFailureAsTheHeldLockGoesBackIsReportedByTheNextRead)
{
    struct Case {
        const char* what;
        std::function<int()> call;
    };
    const Case cases[] = {
        {"seek", [] { return dbe_Seek("ZWEI"); }},
        {"top of the tag", [] { return dbe_GoTop(); }},
        {"skip in the tag", [] { return dbe_Skip(1); }},
        {"go to a record", [] { return dbe_Go(2); }},
        {"query", [] { return dbe_Query("NR = 2"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = FreshAlbum();
        ASSERT_NE(dbe_Use(file.c_str(), "MEINS", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
        dbe_SetOrder(1);
        {
            const dbf::EngineLock engine;
            ASSERT_TRUE(AppendNamed("EINS", 1) && AppendNamed("ZWEI", 2)) << dbe_LastError();
            ASSERT_EQ(dbe_Go(1), 1) << dbe_LastError();
            dbf::SetIoFaultHook([&](dbf::IoOp op, const std::string& what) {
                return op == dbf::IoOp::Write && FaultPath(what).ends_with(".CDX");
            });
            dbf::ReleaseHeldIndexLocks();
            dbf::SetIoFaultHook(nullptr);
        }
        EXPECT_EQ(c.call(), 0) << "the failure was not reported";
        const std::string error = dbe_LastError();
        EXPECT_NE(error.find("ALBUM.CDX"), std::string::npos) << error;
        // Reported once; the index is whole again.
        dbe_Query(nullptr);
        EXPECT_EQ(dbe_Seek("ZWEI"), 1) << dbe_LastError();
        EXPECT_EQ(dbe_RecNo(), 2u);
        EXPECT_EQ(dbe_Seek("EINS"), 1) << dbe_LastError();
        ASSERT_TRUE(AppendNamed("DREI", 3)) << dbe_LastError();
        ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
        dbe_CloseAll();
        ExpectAlbumHolds(file, {"EINS", "ZWEI", "DREI"});
    }
}

// A process that keeps appending records with memos holds the memo file's
// lock across its calls (with the table's append lock and the index lock):
// another process that stores a memo in an older record meanwhile gets its
// turn at once, never waits out the memo lock's limit and reports busy.
TEST_F(BusyIndexTest, AMemoStoredWhileAnotherProcessKeepsAppendingGetsItsTurn)
{
    const std::string file = MakeAlbum();
    ASSERT_NE(dbe_Use(file.c_str(), "MEINS", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    ASSERT_TRUE(AppendNamed("EIGEN", 1)) << dbe_LastError();
    ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
    Pipe toParent, toWriter;
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        if (!dbe_Use(file.c_str(), "SCHREIBER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
        if (!AppendNamed("W0", 100)) std::_Exit(3);
        toParent.Send('a');
        // Appends until the parent is done (a run far longer than the
        // memo lock's wait of five seconds when it is never handed over;
        // two minutes at most, should the parent be gone).
        const auto begun = std::chrono::steady_clock::now();
        for (int i = 1;; ++i) {
            if (std::chrono::steady_clock::now() - begun > std::chrono::minutes(2)) std::_Exit(5);
            if (!AppendNamed(Named('W', i), 100 + i)) std::_Exit(3);
            struct pollfd p = {toWriter.fd[0], POLLIN, 0};
            if (::poll(&p, 1, 0) == 1) break;
        }
        if (!dbe_Commit()) std::_Exit(4);
        dbe_CloseAll();
        std::_Exit(0);
    }
    ASSERT_EQ(toParent.Receive(), 'a');
    struct Stop {
        const Pipe& pipe;
        ~Stop() { pipe.Send('x'); }
    } stop{toWriter};
    // The writer appends all along: it stops only when told, after these.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(dbe_Go(1), 1) << dbe_LastError();
        const std::string memo = "Notiz " + std::to_string(i);
        ASSERT_EQ(dbe_Replace("NOTIZ", DBE_REPL_MEMO, memo.c_str()), 1) << i << ": " << dbe_LastError();
    }
    toWriter.Send('x');
    EXPECT_EQ(ExitCode(writer), 0) << "2 open, 3 append, 4 commit, 5 still not told to stop after two minutes";
    ASSERT_EQ(dbe_Go(1), 1) << dbe_LastError();
    char* memo = dbe_GetMemo("NOTIZ", 0);
    EXPECT_EQ(std::string(memo ? memo : ""), "Notiz 19");
    dbe_MemDealloc(memo);
    // Every record's memo is its own.
    for (uint32_t r = 2; r <= dbe_RecCount(); ++r) {
        ASSERT_EQ(dbe_Go(r), 1) << dbe_LastError();
        char* m = dbe_GetMemo("NOTIZ", 0);
        EXPECT_EQ(std::string(m ? m : ""), "Notiz zu " + std::string(dbe_GetTrimString("NAME"))) << r;
        dbe_MemDealloc(m);
    }
    dbe_CloseAll();
}

// Which mounts keep byte-range locks to this machine, read from lines of
// /proc/self/mountinfo: the mount that holds the file decides.
TEST(LockSupport, MountsWhoseLocksStayOnThisMachine)
{
    const std::string root = "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n";
    struct Case {
        const char* mount;  // a line for /mnt/share
        const char* file;
        bool reach;
        const char* reason;  // part of the reason
    };
    const Case cases[] = {
        {"40 22 0:50 / /mnt/share rw - nfs4 srv:/bilder rw,vers=4.2,local_lock=none", "/mnt/share/A.DBF", true, ""},
        {"40 22 0:50 / /mnt/share rw - nfs srv:/bilder rw,vers=3,nolock,local_lock=all", "/mnt/share/A.DBF", false, "NFS-Laufwerk /mnt/share"},
        {"40 22 0:50 / /mnt/share rw - nfs4 srv:/bilder rw,local_lock=posix", "/mnt/share/x/A.DBF", false, "NFS"},
        {"40 22 0:50 / /mnt/share rw - cifs //srv/bilder rw,nobrl,vers=3.0", "/mnt/share/A.DBF", false, "nobrl"},
        {"40 22 0:50 / /mnt/share rw - cifs //srv/bilder rw,vers=3.0", "/mnt/share/A.DBF", true, ""},
        {"40 22 0:50 / /mnt/share rw,nosuid shared:5 - fuse.sshfs anna@srv:/b rw", "/mnt/share/A.DBF", false, "FUSE-Dateisystem /mnt/share"},
        // Another mount whose name only begins like the file's folder.
        {"40 22 0:50 / /mnt/sha rw - fuse.sshfs anna@srv:/b rw", "/mnt/share/A.DBF", true, ""},
        // A blank in the mount point is written as \040.
        {"40 22 0:50 / /mnt/meine\\040bilder rw - cifs //srv/b rw,nobrl", "/mnt/meine bilder/A.DBF", false, "/mnt/meine bilder"},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(dbf::MountInfoLocksReach(root + c.mount + "\n", c.file, reason), c.reach) << c.mount;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.mount << ": " << reason;
    }
}

// On a file system whose locks other openers may not see, a shared open
// keeps the table to itself and says why: another process cannot open it.
TEST_F(BusyIndexTest, ASharedOpenWithoutReliableLocksIsExclusive)
{
    const std::string file = MakeAlbum();
    std::vector<std::string> asked;
    dbf::SetLockSupportProbe([&](const std::string& path, std::string& reason) {
        asked.push_back(path);
        reason = "NFS-Laufwerk /mnt/test ohne Sperren über das Netz";
        return false;
    });
    const uint16_t area = dbe_Use(file.c_str(), "MEINS", DBE_SHARED, DBE_TYPE_FOX);
    dbf::SetLockSupportProbe({});
    ASSERT_NE(area, 0) << dbe_LastError();
    EXPECT_EQ(asked, std::vector<std::string>{file});
    EXPECT_NE(std::string(dbe_LastError()).find("ohne Sperren über das Netz und wird deshalb exklusiv geöffnet"),
              std::string::npos)
        << dbe_LastError();
    ASSERT_TRUE(AppendNamed("EINS", 1)) << dbe_LastError();
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) std::_Exit(dbe_Use(file.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX) ? 2 : 0);
    EXPECT_EQ(ExitCode(other), 0) << "another process opened the table";
    dbe_CloseAll();
    ExpectAlbumHolds(file, {"EINS"});
}

}  // namespace

// A holder stopped with the index lock: every call about orders of an area
// opened before reads the tag list again, but only the first waits; its
// wait running out (or the user stopping it) makes the file busy for the
// calls after it, which answer at once from the tags known, with the busy
// code, never a false "no such tag" (and say that the file is still
// locked). Once the holder lets go, the first call takes the lock and the
// file is no longer busy.
TEST_F(BusyIndexTest, AStoppedHolderCostsTheCallsAboutOrdersOneWait)
{
    struct Case {
        const char* what;
        bool stop;  // the user stops the wait (Esc) at its third step
        const char* waitMessage;  // of the call that waited
        const char* stillMessage;
    };
    const Case cases[] = {
        {"the wait runs out", false, "die Indexdatei ALBUM.CDX blieb 30 Sekunden lang gesperrt",
         "die Indexdatei ALBUM.CDX ist weiterhin gesperrt; eben wurde schon 30 Sekunden lang darauf gewartet"},
        {"the user stops the wait", true, "Das Warten auf das Album ALBUM.DBF wurde abgebrochen",
         "Das Album ALBUM.DBF wird gerade von einem anderen Programm benutzt: die Indexdatei ALBUM.CDX ist "
         "weiterhin gesperrt."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = FreshAlbum();
        const uint16_t mine = dbe_Use(file.c_str(), "MEINS", DBE_SHARED, DBE_TYPE_FOX);
        ASSERT_NE(mine, 0) << dbe_LastError();
        ASSERT_EQ(dbe_SysProp(DBE_PROP_ORDER_COUNT, 0), 3);
        Pipe toParent, toHolder;
        const pid_t holder = StartStopped(StoppedHolder, file, toParent, toHolder);
        ASSERT_GT(holder, 0) << "the holder did not stop itself";

        WaitWatch watch;
        WatchWaits(watch, c.stop);
        {
            QuickLockWaits quick;
            bool waited = false;
            auto expectBusy = [&](const std::string& what) {
                EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_BUSY) << what;
                const char* message = waited ? c.stillMessage : c.waitMessage;
                waited = true;
                EXPECT_NE(std::string(dbe_LastError()).find(message), std::string::npos)
                    << what << ": " << dbe_LastError();
            };
            for (int round = 0; round < 20; ++round) {
                SCOPED_TRACE(round);
                dbe_Select(mine);
                EXPECT_EQ(std::string(dbe_TagName(1)), "NAME");
                expectBusy("tag name");
                EXPECT_EQ(std::string(dbe_TagName(3)), "LIVE");
                EXPECT_EQ(std::string(dbe_IndexKey(2)), "NR");
                EXPECT_EQ(dbe_TagArea("nr"), 2);
                expectBusy("tag area");
                EXPECT_EQ(std::string(dbe_TagName(4)), "");
                expectBusy("past the last known tag");
                EXPECT_EQ(dbe_SysProp(DBE_PROP_ORDER_COUNT, 0), 3);
                expectBusy("order count");
                EXPECT_EQ(dbe_SysProp(DBE_PROP_MULTI_TAG, 0), 1);
                EXPECT_EQ(dbe_SysProp(DBE_PROP_ORDERS_BUSY, 0), 1);
                expectBusy("busy asked");
            }
        }
        EXPECT_EQ(watch.waits, 1) << "one wait for all the calls";

        ASSERT_EQ(::kill(holder, SIGCONT), 0);
        toHolder.Send('g');
        EXPECT_EQ(ExitCode(holder), 0) << "2 open, 3 append, 4 word, 5 commit or seek";
        dbe_Select(mine);
        EXPECT_EQ(dbe_SysProp(DBE_PROP_ORDERS_BUSY, 0), 0) << dbe_LastError();
        EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_NONE);
        dbe_SetOrder(1);
        EXPECT_EQ(dbe_Seek("HALTER2"), 1) << dbe_LastError();
        EXPECT_EQ(watch.waits, 1);
        dbf::SetLockWaitObserver({});
        dbe_CloseAll();
        ExpectAlbumHolds(file, {"HALTER1", "HALTER2"});
    }
}

// A read of the index's change counter fails (EIO, as a network share or a
// stick may fail one read) at the first access after another process
// appended a record: the call fails with the plain failure code, never
// answering from the pages cached before; the next call finds the other
// process's record, and a record appended after it leaves both findable by
// a fresh opener and in every tag.
TEST_F(BusyIndexTest, AFailedReadOfTheChangeCounterTrustsNothingCached)
{
    struct Case {
        const char* what;
        std::function<int()> call;
    };
    const Case cases[] = {
        {"seek", [] { return dbe_Seek("ZWEI"); }},
        {"top of the tag", [] { return dbe_GoTop(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = FreshAlbum();
        const std::string cdx = Path("album/ALBUM.CDX");
        ASSERT_NE(dbe_Use(file.c_str(), "MEINS", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
        dbe_SetOrder(1);
        ASSERT_TRUE(AppendNamed("EINS", 1)) << dbe_LastError();
        ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
        ASSERT_EQ(dbe_Seek("EINS"), 1) << dbe_LastError();

        // Another process appends a record with a name that sorts first
        // (its key changes the tag's first leaf this process has cached).
        const pid_t other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            if (!dbe_Use(file.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
            if (!AppendNamed("ZWEI", 2) || !AppendNamed("AAA", 0) || !dbe_Commit()) std::_Exit(3);
            dbe_CloseAll();
            std::_Exit(0);
        }
        ASSERT_EQ(ExitCode(other), 0) << "2 open, 3 append";

        int reads = 0;
        dbf::SetIoReadFaultHook([&](const std::string& path) { return path == cdx && ++reads == 1; });
        const int answer = c.call();
        const int code = dbe_LastErrorCode();
        const std::string error = dbe_LastError();
        dbf::SetIoReadFaultHook(nullptr);
        EXPECT_EQ(answer, 0) << "answered from what was cached";
        EXPECT_EQ(code, DBE_ERR_FAILED) << error;
        EXPECT_NE(error.find("ALBUM.CDX"), std::string::npos) << error;

        EXPECT_EQ(dbe_Seek("ZWEI"), 1) << dbe_LastError();
        EXPECT_EQ(dbe_RecNo(), 2u);
        EXPECT_EQ(dbe_GoTop(), 1) << dbe_LastError();
        EXPECT_EQ(dbe_RecNo(), 3u) << "AAA first";
        ASSERT_TRUE(AppendNamed("DREI", 3)) << dbe_LastError();
        ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();

        const pid_t fresh = ::fork();
        ASSERT_GE(fresh, 0);
        if (fresh == 0) {
            if (!dbe_Use(file.c_str(), "FRISCH", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
            dbe_SetOrder(1);
            for (const char* name : {"AAA", "EINS", "ZWEI", "DREI"})
                if (dbe_Seek(name) != 1) std::_Exit(3);
            int walked = 0;
            for (int ok = dbe_GoTop(); ok && !dbe_Eof(); ok = dbe_Skip(1)) ++walked;
            std::_Exit(walked == 4 ? 0 : 4);
        }
        EXPECT_EQ(ExitCode(fresh), 0) << "2 open, 3 a record not found by seek, 4 not walked";
        dbe_CloseAll();
        ExpectAlbumHolds(file, {"AAA", "EINS", "ZWEI", "DREI"});
    }
}

namespace {

// Lock waits on a clock that runs as the real one, moved on by `step` (a
// whole second unless said) at each pause while `quick` is set: a wait then
// runs out in a few milliseconds, and once `quick` is cleared, time passes
// as it does (a remembered busy lasts its 30 seconds, a holder's turn its
// milliseconds). Advance passes time at once. (The lease watcher reads the
// clock too, on its own thread.)
class SwitchableLockWaits {
public:
    explicit SwitchableLockWaits(std::chrono::steady_clock::duration step = std::chrono::seconds(1))
    {
        dbf::SetLockWaitClock({[this] { return std::chrono::steady_clock::now() + ahead_.load(); },
                               [this, step](std::chrono::microseconds pause) {
                                   ++pauses_;
                                   if (quick) Advance(step);
                                   std::this_thread::sleep_for(pause);
                               }});
    }
    ~SwitchableLockWaits() { dbf::SetLockWaitClock({}); }
    bool quick = true;
    // The pauses of every wait so far: the same before and after a call
    // that did not wait.
    int Pauses() const { return pauses_; }
    void Advance(std::chrono::steady_clock::duration time) { ahead_.store(ahead_.load() + time); }

private:
    std::atomic<std::chrono::steady_clock::duration> ahead_{};
    int pauses_ = 0;
};

// Reads from `pipe` until `word` came `times` times (other words are passed
// over): false when the pipe failed, or when nothing came for a minute (the
// other process is gone or stuck: the test fails rather than hangs).
// The names of the selected area's records read through its current tag:
// this process's "EIGEN", the holder's "HALTER0" and "HALTER1" and its
// appends "W0", "W1", ... in order, at least `appends` of them. Gives the
// names expected.
std::set<std::string> ExpectHolderAppendsThroughTheTag(int appends)
{
    std::set<std::string> names;
    int appended = 0;
    for (int ok = dbe_GoTop(); ok && !dbe_Eof(); ok = dbe_Skip(1)) {
        const std::string name = dbe_GetTrimString("NAME");
        names.insert(name);
        appended += name.rfind("W", 0) == 0;
    }
    EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_NONE) << dbe_LastError();
    EXPECT_GE(appended, appends);
    std::set<std::string> expected{"EIGEN", "HALTER0", "HALTER1"};
    for (int i = 0; i < appended; ++i) expected.insert(Named('W', i));
    EXPECT_EQ(names, expected);
    return expected;
}

bool ReceiveWord(const Pipe& pipe, char word, int times = 1)
{
    for (int seen = 0; seen < times;) {
        struct pollfd p = {pipe.fd[0], POLLIN, 0};
        if (::poll(&p, 1, 60000) != 1) return false;
        const char c = pipe.Receive();
        if (c == '?') return false;
        seen += c == word;
    }
    return true;
}

// Passes over what waits in `pipe` now.
void Drain(const Pipe& pipe)
{
    struct pollfd p = {pipe.fd[0], POLLIN, 0};
    while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) pipe.Receive();
}

// The holder (a child process): opens the album, appends, says so and is
// stopped (SIGSTOP) inside the table write of its next append, with the
// index lock held and the change begun. Continued, it ends that append and
// goes on appending, one record every 20 ms (never committing), saying 'a'
// after each, until the word 'x' (or two minutes, should the test be gone);
// then it commits and ends: 0 when every call succeeded. Its appends are
// named W0, W1, ...
[[noreturn]] void HolderGoingOnAfterAStop(const std::string& file, const Pipe& toParent, const Pipe& toHolder)
{
    auto append = [](const std::string& name, int32_t nr) {
        return dbe_AppendBlank() && dbe_Replace("NAME", DBE_REPL_TEXT, name.c_str()) &&
               dbe_Replace("NR", DBE_REPL_LONG, &nr);
    };
    if (!dbe_Use(file.c_str(), "HALTER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
    if (!append("HALTER0", 1000)) std::_Exit(3);
    bool armed = true;
    dbf::SetIoFaultHook([&](dbf::IoOp op, const std::string& what) {
        if (armed && op == dbf::IoOp::Write && dbetest::KindOfIoPath(what) == ".DBF") {
            armed = false;
            toParent.Send('h');
            ::raise(SIGSTOP);
        }
        return false;
    });
    if (!append("HALTER1", 1001)) std::_Exit(3);
    dbf::SetIoFaultHook(nullptr);
    const auto begun = std::chrono::steady_clock::now();
    for (int i = 0; std::chrono::steady_clock::now() - begun < std::chrono::minutes(2); ++i) {
        if (!append(Named('W', i), 2000 + i)) std::_Exit(4);
        toParent.Send('a');
        struct pollfd p = {toHolder.fd[0], POLLIN, 0};
        if (::poll(&p, 1, 20) == 1) break;
    }
    if (!dbe_Commit()) std::_Exit(5);
    dbe_CloseAll();
    std::_Exit(0);
}

// What the test tells a holder with slow syncs through memory both share
// (mapped before the fork): that it waits for the index lock now, so the
// holder's sync may end.
struct SlowSyncs {
    std::atomic<bool> hurry{false};
};

// The holder (a child process) on a slow medium: opens the album, saves a
// record, says so ('h') and is stopped (SIGSTOP) inside the table write of
// its next append, with the index lock held. Continued, it ends that
// append and goes on saving (an append and a commit each), saying 's'
// after each save, until the word 'x' (or two minutes). From then on each
// sync of its index file (made with the index lock held) lasts as a slow
// stick's would: while the test does not hurry it, it says 'i' and takes
// up to a minute, far longer than any turn. At the end it commits and
// ends: 0 when every call succeeded. Its saves are named W0, W1, ...
[[noreturn]] void HolderWithSlowSyncs(const std::string& file, const Pipe& toParent, const Pipe& toHolder,
                                      SlowSyncs& slow)
{
    auto append = [](const std::string& name, int32_t nr) {
        return dbe_AppendBlank() && dbe_Replace("NAME", DBE_REPL_TEXT, name.c_str()) &&
               dbe_Replace("NR", DBE_REPL_LONG, &nr);
    };
    if (!dbe_Use(file.c_str(), "HALTER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
    if (!append("HALTER0", 1000) || !dbe_Commit()) std::_Exit(3);
    bool stopped = false;
    dbf::SetIoFaultHook([&](dbf::IoOp op, const std::string& what) {
        if (!stopped && op == dbf::IoOp::Write && dbetest::KindOfIoPath(what) == ".DBF") {
            stopped = true;
            toParent.Send('h');
            ::raise(SIGSTOP);
        } else if (stopped && op == dbf::IoOp::Sync && dbetest::KindOfIoPath(what) == ".CDX" && !slow.hurry) {
            toParent.Send('i');
            const auto begun = std::chrono::steady_clock::now();
            while (!slow.hurry && std::chrono::steady_clock::now() - begun < std::chrono::minutes(1))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    });
    if (!append("HALTER1", 1001)) std::_Exit(3);
    const auto begun = std::chrono::steady_clock::now();
    for (int i = 0; std::chrono::steady_clock::now() - begun < std::chrono::minutes(2); ++i) {
        if (!append(Named('W', i), 2000 + i) || !dbe_Commit()) std::_Exit(4);
        toParent.Send('s');
        struct pollfd p = {toHolder.fd[0], POLLIN, 0};
        if (::poll(&p, 1, 0) == 1) break;
    }
    slow.hurry = true;
    if (!dbe_Commit()) std::_Exit(5);
    dbe_CloseAll();
    std::_Exit(0);
}

// The holder (a child process) on a slow medium: opens the album and saves
// a record (HALTER0); in its next save it says so ('h') and is stopped
// (SIGSTOP) inside the first sync of its index file, with the index lock
// held and its change begun. Continued, it goes on saving (an append and a
// commit each, named W0, W1, ...), saying 's' after each, until the word
// 'x' (or two minutes). Every sync from the stop on is slow: it lasts until
// the test waits for the index lock (`hurry`), the one it was stopped in up
// to a minute, each later one half a second at most (a save then takes
// about 2 s). At the end it commits and ends: 0 when every call succeeded.
[[noreturn]] void HolderStoppedInsideASlowSave(const std::string& file, const Pipe& toParent, const Pipe& toHolder,
                                               SlowSyncs& slow)
{
    auto save = [](const std::string& name, int32_t nr) {
        return dbe_AppendBlank() && dbe_Replace("NAME", DBE_REPL_TEXT, name.c_str()) &&
               dbe_Replace("NR", DBE_REPL_LONG, &nr) && dbe_Commit();
    };
    if (!dbe_Use(file.c_str(), "HALTER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
    if (!save("HALTER0", 1000)) std::_Exit(3);
    bool stopped = false;
    dbf::SetIoFaultHook([&](dbf::IoOp op, const std::string& what) {
        if (op != dbf::IoOp::Sync) return false;
        auto slowUntil = [&](std::chrono::steady_clock::duration most) {
            const auto begun = std::chrono::steady_clock::now();
            while (!slow.hurry && std::chrono::steady_clock::now() - begun < most)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        if (stopped) {
            slowUntil(std::chrono::milliseconds(500));
        } else if (dbetest::KindOfIoPath(what) == ".CDX") {
            stopped = true;
            toParent.Send('h');
            ::raise(SIGSTOP);
            slowUntil(std::chrono::minutes(1));
        }
        return false;
    });
    const auto begun = std::chrono::steady_clock::now();
    for (int i = 0; std::chrono::steady_clock::now() - begun < std::chrono::minutes(2); ++i) {
        if (!save(Named('W', i), 2000 + i)) std::_Exit(4);
        toParent.Send('s');
        struct pollfd p = {toHolder.fd[0], POLLIN, 0};
        if (::poll(&p, 1, 0) == 1) break;
    }
    slow.hurry = true;
    if (!dbe_Commit()) std::_Exit(5);
    dbe_CloseAll();
    std::_Exit(0);
}

}  // namespace

// A wait for the index lock ran out (or the user stopped it) beside a
// holder stopped inside a write. While the holder stays stopped, the calls
// after it answer busy at once (no pause, the observer not told again),
// saying that the file is still locked, not that this call waited or was
// stopped. Once the holder goes on into a run of appends 20 ms
// apart without commit, saves after every few of its appends wait their
// turn and succeed; both processes' records end up in every tag.
TEST_F(BusyIndexTest, AfterAWaitEndedSavesWaitTheirTurnBesideAHolderThatGoesOn)
{
    struct Case {
        const char* what;
        bool stop;  // the user stops the wait (Esc) at its third step
        const char* waitMessage;
        const char* stillMessage;
    };
    const Case cases[] = {
        {"the wait runs out", false,
         "Das Album ALBUM.DBF wird gerade von einem anderen Programm benutzt: die Indexdatei ALBUM.CDX blieb 30 "
         "Sekunden lang gesperrt.",
         "Das Album ALBUM.DBF wird gerade von einem anderen Programm benutzt: die Indexdatei ALBUM.CDX ist "
         "weiterhin gesperrt; eben wurde schon 30 Sekunden lang darauf gewartet."},
        {"the user stops the wait", true,
         "Das Warten auf das Album ALBUM.DBF wurde abgebrochen: die Indexdatei ALBUM.CDX ist von einem anderen "
         "Programm gesperrt.",
         "Das Album ALBUM.DBF wird gerade von einem anderen Programm benutzt: die Indexdatei ALBUM.CDX ist "
         "weiterhin gesperrt. Es wurde nichts geändert; bitte später noch einmal versuchen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = FreshAlbum();
        const uint16_t mine = dbe_Use(file.c_str(), "MEINS", DBE_SHARED, DBE_TYPE_FOX);
        ASSERT_NE(mine, 0) << dbe_LastError();
        ASSERT_TRUE(AppendNamed("EIGEN", 1)) << dbe_LastError();
        ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();

        Pipe toParent, toHolder;
        const pid_t holder = StartStopped(HolderGoingOnAfterAStop, file, toParent, toHolder);
        ASSERT_GT(holder, 0) << "the holder did not stop itself";
        struct Stop {
            pid_t holder;
            const Pipe& toHolder;
            ~Stop()
            {
                ::kill(holder, SIGCONT);
                toHolder.Send('x');
            }
        } stopAtEnd{holder, toHolder};

        WaitWatch watch;
        WatchWaits(watch, c.stop);
        SwitchableLockWaits clock;
        int32_t saved = 0;
        auto save = [&](int32_t nr) {
            dbe_Select(mine);
            saved = nr;
            return dbe_Go(1) == 1 && dbe_Replace("NR", DBE_REPL_LONG, &nr) == 1 && dbe_Commit() == 1;
        };
        auto expectBusy = [](const std::string& what, const char* message) {
            EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_BUSY) << what;
            EXPECT_NE(std::string(dbe_LastError()).find(message), std::string::npos) << what << ": " << dbe_LastError();
        };
        ASSERT_FALSE(save(10));
        expectBusy("the save that waited", c.waitMessage);
        EXPECT_EQ(watch.waits, 1);

        // The holder makes no progress: the rest of the command is busy at once.
        const int pauses = clock.Pauses();
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            EXPECT_FALSE(save(11 + round));
            expectBusy("a save", c.stillMessage);
            dbe_SetOrder(1);
            EXPECT_EQ(dbe_Seek("EIGEN"), 0);
            expectBusy("a seek", c.stillMessage);
        }
        EXPECT_EQ(clock.Pauses(), pauses) << "a call waited beside the stopped holder";
        EXPECT_EQ(watch.waits, 1);

        // The holder goes on; time passes as it does.
        clock.quick = false;
        ASSERT_EQ(::kill(holder, SIGCONT), 0);
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(ReceiveWord(toParent, 'a', 5)) << "the holder ended";
            EXPECT_TRUE(save(100 + i)) << "save " << i << ": " << dbe_LastError();
        }
        toHolder.Send('x');
        EXPECT_EQ(ExitCode(holder), 0) << "2 open, 3 append before, 4 append after the stop, 5 commit";
        dbf::SetLockWaitObserver({});

        // Every record, found through the tag; the holder's appends in order.
        dbe_Select(mine);
        const std::set<std::string> expected = ExpectHolderAppendsThroughTheTag(30);
        ASSERT_EQ(dbe_Go(1), 1);
        EXPECT_EQ(std::stol(dbe_GetString("NR")), saved);
        dbe_CloseAll();
        ExpectAlbumHolds(file, expected);
    }
}

// The program's user actions: a wait ran out, or the user stopped it (Esc),
// in one action, and the file is still locked. A later call of the same
// action is refused at once with that action's own wait ("blieb ...
// gesperrt", "wurde abgebrochen"); a call of the next action, which neither
// waited nor was stopped, is told only that the album is still locked. (The
// program is a process of its own: one that declares actions stays one.)
TEST_F(BusyIndexTest, TheNextActionIsToldTheAlbumIsStillLockedNotAWaitOfItsOwn)
{
    struct Case {
        const char* what;
        bool stop;  // the user stops the wait (Esc) at its third step
        const char* ownWait;
        const char* nextAction;
    };
    const Case cases[] = {
        {"the wait runs out", false,
         "Das Album ALBUM.DBF wird gerade von einem anderen Programm benutzt: die Indexdatei ALBUM.CDX blieb 30 "
         "Sekunden lang gesperrt. Es wurde nichts geändert; bitte später noch einmal versuchen.",
         "Das Album ALBUM.DBF wird gerade von einem anderen Programm benutzt: die Indexdatei ALBUM.CDX ist "
         "weiterhin gesperrt; eben wurde schon 30 Sekunden lang darauf gewartet. Es wurde nichts geändert; bitte "
         "später noch einmal versuchen."},
        {"the user stops the wait", true,
         "Das Warten auf das Album ALBUM.DBF wurde abgebrochen: die Indexdatei ALBUM.CDX ist von einem anderen "
         "Programm gesperrt. Es wurde nichts geändert.",
         "Das Album ALBUM.DBF wird gerade von einem anderen Programm benutzt: die Indexdatei ALBUM.CDX ist "
         "weiterhin gesperrt. Es wurde nichts geändert; bitte später noch einmal versuchen."},
    };
    const char* const calls[] = {"the save that waited", "a save of the same action", "a save of the next action",
                                 "a seek of the next action"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = FreshAlbum();
        Children children;
        // The program: opens the album, and on the word makes its calls in
        // two actions; it sends back each call's answer and message, then
        // the number of waits its observer saw end.
        Pipe fromProgram, toProgram;
        const pid_t program = children.Add(::fork());
        ASSERT_GE(program, 0);
        if (program == 0) {
            const uint16_t area = dbe_Use(file.c_str(), "PROGRAMM", DBE_SHARED, DBE_TYPE_FOX);
            fromProgram.Send(area ? 'o' : 'x');
            if (!area || toProgram.Receive() != 'g') std::_Exit(2);
            WaitWatch watch;
            WatchWaits(watch, c.stop);
            QuickLockWaits quick;
            auto tell = [&](const std::string& text) {
                for (const char ch : text) fromProgram.Send(ch);
                fromProgram.Send('\0');
            };
            auto told = [&](int answer) {
                tell(std::to_string(answer) + " " + std::to_string(dbe_LastErrorCode()) + " " + dbe_LastError());
            };
            // (Record 1 is the holder's; its write needs the index lock.)
            const int32_t nr = 10;
            auto save = [&] { return dbe_Go(1) == 1 && dbe_Replace("NR", DBE_REPL_LONG, &nr) == 1 && dbe_Commit() == 1; };
            dbf::BeginUserAction();
            told(save());
            told(save());
            dbf::BeginUserAction();
            told(save());
            dbe_SetOrder(1);
            told(dbe_Seek("HALTER1"));
            tell(std::to_string(watch.waits));
            dbe_CloseAll();
            std::_Exit(0);
        }
        ASSERT_EQ(fromProgram.Receive(), 'o') << "the program could not open the album";
        Pipe toParent, toHolder;
        const pid_t holder = children.Add(StartStopped(StoppedHolder, file, toParent, toHolder));
        ASSERT_GT(holder, 0) << "the holder did not stop itself";
        toProgram.Send('g');
        auto heard = [&] {
            std::string text;
            for (char ch; ::read(fromProgram.fd[0], &ch, 1) == 1 && ch != '\0';) text += ch;
            return text;
        };
        const std::string busy = " " + std::to_string(DBE_ERR_BUSY) + " ";
        for (std::size_t i = 0; i < std::size(calls); ++i)
            EXPECT_EQ(heard(), "0" + busy + (i < 2 ? c.ownWait : c.nextAction)) << calls[i];
        EXPECT_EQ(heard(), "1") << "waits: a call after the first waited again";
        EXPECT_EQ(children.Reap(program), 0);

        ASSERT_EQ(::kill(holder, SIGCONT), 0);
        toHolder.Send('g');
        EXPECT_EQ(children.Reap(holder), 0) << "2 open, 3 append, 4 word, 5 commit or seek";
        ExpectAlbumHolds(file, {"HALTER1", "HALTER2"});
    }
}

// A wait for the index lock ran out beside a holder stopped (SIGSTOP) inside
// a save, and while it stays stopped the next save here is refused at once:
// no second wait. Then it is continued into saves on a slow medium, its
// syncs slow (the first one until this process waits for the lock): before
// it has written anything more, its beat shows that it runs again, so each
// save here waits its turn, as any wait does, and succeeds, while the
// holder keeps saving; both processes' records end up in every tag.
TEST_F(BusyIndexTest, BesideACopyThatRunsAgainEverySaveWaitsItsTurn)
{
    const std::string file = FreshAlbum();
    const uint16_t mine = dbe_Use(file.c_str(), "MEINS", DBE_SHARED, DBE_TYPE_FOX);
    ASSERT_NE(mine, 0) << dbe_LastError();
    void* shared = ::mmap(nullptr, sizeof(SlowSyncs), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    SlowSyncs& slow = *new (shared) SlowSyncs;
    struct Unmap {
        void* shared;
        ~Unmap() { ::munmap(shared, sizeof(SlowSyncs)); }
    } unmap{shared};
    Children children;
    Pipe toParent, toHolder;
    const pid_t holder = children.Add(StartStopped(
        [&slow](const std::string& f, const Pipe& up, const Pipe& down) { HolderStoppedInsideASlowSave(f, up, down, slow); },
        file, toParent, toHolder));
    ASSERT_GT(holder, 0) << "the holder did not stop itself";

    // The observer: counts the waits that ended; each step tells the
    // holder that this process waits.
    int waits = 0;
    dbf::SetLockWaitObserver([&](const dbf::LockWaitState& state) {
        if (state.over)
            ++waits;
        else
            slow.hurry = true;
        return true;
    });
    SwitchableLockWaits clock;
    auto save = [&](int32_t nr) {
        dbe_Select(mine);
        return dbe_Go(1) == 1 && dbe_Replace("NR", DBE_REPL_LONG, &nr) == 1 && dbe_Commit() == 1;
    };
    auto expectBusy = [](const std::string& what, const char* message) {
        EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_BUSY) << what;
        EXPECT_NE(std::string(dbe_LastError()).find(message), std::string::npos) << what << ": " << dbe_LastError();
    };
    ASSERT_FALSE(save(10));
    expectBusy("the save that waited", "die Indexdatei ALBUM.CDX blieb 30 Sekunden lang gesperrt.");
    const int pauses = clock.Pauses();
    EXPECT_FALSE(save(11));
    expectBusy("a save beside the stopped holder", "ist weiterhin gesperrt; eben wurde schon 30 Sekunden");
    EXPECT_EQ(clock.Pauses(), pauses) << "a save waited again beside the stopped holder";
    EXPECT_EQ(waits, 1);

    // The holder's beat, as another opener sees it.
    const dbf::FileHandle look(::open(Path("album/ALBUM.CDX").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(look.valid());
    auto beat = [&] {
        std::uint64_t at = 0;
        return dbf::LockHeldByOtherAt(look.get(), dbfcdx::kIndexBeat, dbfcdx::kBeatSpan, at) ? at : 0;
    };
    const std::uint64_t stoppedBeat = beat();
    EXPECT_NE(stoppedBeat, 0u) << "the holder shows no beat";

    // Continued, time passing as it does: once its beat moved (it runs),
    // every save here waits its turn.
    clock.quick = false;
    slow.hurry = false;
    ASSERT_EQ(::kill(holder, SIGCONT), 0);
    const auto continued = std::chrono::steady_clock::now();
    while (beat() == stoppedBeat && std::chrono::steady_clock::now() - continued < std::chrono::minutes(1))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(beat(), stoppedBeat) << "the continued holder's beat stood";
    int32_t saved = 0;
    for (int32_t nr = 100; nr < 108; ++nr) {
        SCOPED_TRACE("save " + std::to_string(nr));
        if (save(nr))
            saved = nr;
        else
            ADD_FAILURE() << dbe_LastError();
        slow.hurry = false;  // the holder's next syncs are slow again
    }
    EXPECT_GT(waits, 1) << "no save waited for the holder";
    slow.hurry = true;
    toHolder.Send('x');
    EXPECT_EQ(children.Reap(holder), 0) << "2 open, 3 save before the stop, 4 save after it, 5 commit";
    dbf::SetLockWaitObserver({});

    // The holder's saves, each told by an 's'; the last save here stands.
    std::set<std::string> expected{"HALTER0"};
    for (struct pollfd p = {toParent.fd[0], POLLIN, 0}; ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);)
        if (toParent.Receive() == 's') expected.insert(Named('W', expected.size() - 1));
    EXPECT_GT(expected.size(), 1u) << "the holder saved nothing after it was continued";
    dbe_Select(mine);
    ASSERT_EQ(dbe_Go(1), 1);
    EXPECT_EQ(saved, 107);
    EXPECT_EQ(std::stol(dbe_GetString("NR")), saved);
    dbe_CloseAll();
    ExpectAlbumHolds(file, expected);
}

// A wait for the index lock ran out beside a holder stopped inside a
// write; while it stays stopped, saves answer busy at once. Then it goes
// on saving on a slow medium: each sync of its index file lasts far longer
// than a turn (until this process waits for the lock). Once it made
// progress, a save here that meets it inside such a sync waits for its
// hand-over as any wait does (the observer is told, and its Esc stops the
// wait) and succeeds, and so do the saves after it, while the holder keeps
// saving; both processes' records end up in every tag.
TEST_F(BusyIndexTest, AfterAWaitRanOutSavesWaitForAHolderWhoseSyncsAreSlow)
{
    const std::string file = FreshAlbum();
    const uint16_t mine = dbe_Use(file.c_str(), "MEINS", DBE_SHARED, DBE_TYPE_FOX);
    ASSERT_NE(mine, 0) << dbe_LastError();
    ASSERT_TRUE(AppendNamed("EIGEN", 1)) << dbe_LastError();
    ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();

    void* shared = ::mmap(nullptr, sizeof(SlowSyncs), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    SlowSyncs& slow = *new (shared) SlowSyncs;
    Pipe toParent, toHolder;
    const pid_t holder = StartStopped(
        [&slow](const std::string& f, const Pipe& up, const Pipe& down) { HolderWithSlowSyncs(f, up, down, slow); },
        file, toParent, toHolder);
    ASSERT_GT(holder, 0) << "the holder did not stop itself";
    struct End {
        pid_t holder;
        const Pipe& toHolder;
        SlowSyncs& slow;
        ~End()
        {
            slow.hurry = true;
            ::kill(holder, SIGCONT);
            toHolder.Send('x');
            ::waitpid(holder, nullptr, 0);  // (when the test did not wait for it)
            ::munmap(&slow, sizeof(SlowSyncs));
        }
    } end{holder, toHolder, slow};

    // The observer: counts the waits that ended; each step hurries the
    // holder's sync, unless it stops the wait at once (the user's Esc).
    int waits = 0;
    bool escape = false;
    dbf::SetLockWaitObserver([&](const dbf::LockWaitState& state) {
        if (state.over) {
            ++waits;
            return true;
        }
        if (escape) return false;
        slow.hurry = true;
        return true;
    });
    SwitchableLockWaits clock;
    int32_t saved = 0;
    auto save = [&](int32_t nr) {
        dbe_Select(mine);
        if (dbe_Go(1) == 1 && dbe_Replace("NR", DBE_REPL_LONG, &nr) == 1 && dbe_Commit() == 1) {
            saved = nr;
            return true;
        }
        return false;
    };
    auto expectBusy = [](const std::string& what, const char* message) {
        EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_BUSY) << what;
        EXPECT_NE(std::string(dbe_LastError()).find(message), std::string::npos) << what << ": " << dbe_LastError();
    };
    ASSERT_FALSE(save(10));
    expectBusy("the save that waited", "die Indexdatei ALBUM.CDX blieb 30 Sekunden lang gesperrt.");
    EXPECT_EQ(waits, 1);
    // Stopped, the holder makes no progress: busy at once.
    const int pauses = clock.Pauses();
    EXPECT_FALSE(save(11));
    expectBusy("a save beside the stopped holder", "ist weiterhin gesperrt; eben wurde schon 30 Sekunden");
    EXPECT_EQ(clock.Pauses(), pauses) << "a save waited beside the stopped holder";
    EXPECT_EQ(waits, 1);

    // The holder goes on; time passes as it does. Each round lets it save
    // twice (it makes progress) and waits until it is inside a slow sync.
    clock.quick = false;
    ASSERT_EQ(::kill(holder, SIGCONT), 0);
    auto holderInASlowSync = [&] {
        slow.hurry = true;
        Drain(toParent);
        if (!ReceiveWord(toParent, 's', 2)) return false;
        slow.hurry = false;
        return ReceiveWord(toParent, 'i');
    };
    // Esc stops such a wait too; it was told to the observer.
    ASSERT_TRUE(holderInASlowSync()) << "the holder ended";
    escape = true;
    EXPECT_FALSE(save(12));
    escape = false;
    expectBusy("the save whose wait was stopped",
               "Das Warten auf das Album ALBUM.DBF wurde abgebrochen: die Indexdatei ALBUM.CDX ist von einem "
               "anderen Programm gesperrt.");
    EXPECT_EQ(waits, 2);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("save " + std::to_string(i));
        ASSERT_TRUE(holderInASlowSync()) << "the holder ended";
        EXPECT_TRUE(save(100 + i)) << dbe_LastError();
    }
    EXPECT_GE(waits, 5) << "a save did not wait for the holder";
    slow.hurry = true;
    toHolder.Send('x');
    EXPECT_EQ(ExitCode(holder), 0) << "2 open, 3 save before the stop, 4 save after it, 5 commit";
    dbf::SetLockWaitObserver({});

    // Every record, found through the tag; the last save here stands.
    dbe_Select(mine);
    const std::set<std::string> expected = ExpectHolderAppendsThroughTheTag(8);
    ASSERT_EQ(dbe_Go(1), 1);
    EXPECT_EQ(saved, 102);
    EXPECT_EQ(std::stol(dbe_GetString("NR")), saved);
    dbe_CloseAll();
    ExpectAlbumHolds(file, expected);
}

// Another program saves again and again, each commit slow (its syncs take
// a while, as on a slow stick), with hardly a pause between its saves; this
// process waits as a program with a window does (each step of its wait lets
// events through, which takes a few milliseconds). A lock the other program
// gives back at the end of a save goes to this waiting process first: each
// save here gets its turn within the wait, while the other keeps saving.
TEST_F(BusyIndexTest, BesideAProgramThatSavesAgainAndAgainEachSaveGetsItsTurn)
{
    const std::string file = FreshAlbum();
    const uint16_t mine = dbe_Use(file.c_str(), "MEINS", DBE_SHARED, DBE_TYPE_FOX);
    ASSERT_NE(mine, 0) << dbe_LastError();
    ASSERT_TRUE(AppendNamed("EIGEN", 1)) << dbe_LastError();
    ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();

    Pipe toParent, toSaver;
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        // Another program: its own way of waiting, and slow syncs.
        dbf::SetLockWaitObserver(nullptr);
        dbf::SetLockWaitClock({});
        dbf::SetIoFaultHook([](dbf::IoOp op, const std::string&) {
            if (op == dbf::IoOp::Sync) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return false;
        });
        if (!dbe_Use(file.c_str(), "SPEICHERT", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
        struct pollfd stop = {toSaver.fd[0], POLLIN, 0};
        for (int i = 0; ::poll(&stop, 1, 0) == 0; ++i) {
            if (!AppendNamed(Named('S', i), i) || !dbe_Commit()) std::_Exit(3);
            if (i == 2) toParent.Send('s');  // saving for a while now
        }
        std::_Exit(dbe_Close() ? 0 : 4);
    }
    struct End {
        pid_t saver;
        const Pipe& toSaver;
        ~End()
        {
            toSaver.Send('x');
            ::waitpid(saver, nullptr, 0);  // (when the test did not wait for it)
        }
    } end{saver, toSaver};
    ASSERT_TRUE(ReceiveWord(toParent, 's')) << "the other program could not save";

    // A wait of this process: each step it tells lets "events" through for
    // a while (painting a window takes some milliseconds). A save that
    // never gets its turn fails once the wait ran out.
    int steps = 0;
    dbf::SetLockWaitObserver([&](const dbf::LockWaitState& state) {
        if (!state.over) {
            ++steps;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    });
    dbf::SetIndexLockWait(std::chrono::seconds(20));
    struct Restore {
        ~Restore()
        {
            dbf::SetLockWaitObserver({});
            dbf::SetIndexLockWait(std::chrono::seconds(30));
        }
    } restore;
    for (int32_t nr = 10; nr < 13; ++nr) {
        SCOPED_TRACE("save " + std::to_string(nr));
        dbe_Select(mine);
        ASSERT_EQ(dbe_Go(1), 1) << dbe_LastError();
        EXPECT_EQ(dbe_Replace("NR", DBE_REPL_LONG, &nr), 1) << dbe_LastError();
        EXPECT_EQ(dbe_Commit(), 1) << dbe_LastError();
    }
    EXPECT_GT(steps, 0) << "no save here had to wait: the other program did not hold the lock meanwhile";
    toSaver.Send('x');
    EXPECT_EQ(ExitCode(saver), 0) << "2 open, 3 a save of the other program failed, 4 close";
    dbe_Select(mine);
    ASSERT_EQ(dbe_Go(1), 1);
    EXPECT_EQ(std::stol(dbe_GetString("NR")), 12);
    dbe_CloseAll();
}

// Another copy is stopped (SIGSTOP) inside its wait for the index lock, to
// read or to change the file, its waiting mark left set; the holder it
// waited for ended. This process saves again and again: the lock it gives
// back goes first to a waiting process, but that one never takes it. After
// one offer left untaken, the saves offer none for a while (the mark is
// stale): they do not pause after every release; once that while is over
// (on the wait's clock), the lock is offered again. Continued, the copy
// gets the lock and ends its call.
TEST_F(BusyIndexTest, BesideACopyStoppedInsideItsWaitSavesOfferTheLockOnlyNowAndThen)
{
    struct Case {
        const char* what;
        bool change;  // the copy waits to change the file (else to read it)
    };
    const Case cases[] = {{"a copy waiting to read", false}, {"a copy waiting to change", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = FreshAlbum();
        const uint16_t mine = dbe_Use(file.c_str(), "MEINS", DBE_SHARED, DBE_TYPE_FOX);
        ASSERT_NE(mine, 0) << dbe_LastError();
        // The copy: opens the album now, and on the word waits for the lock
        // (its first step stops it) to seek or to append.
        Pipe fromCopy, toCopy;
        Children children;
        const pid_t copy = children.Add(::fork());
        ASSERT_GE(copy, 0);
        if (copy == 0) {
            dbetest::ForgetWaitsOfTheTest();
            if (!dbe_Use(file.c_str(), "KOPIE", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
            fromCopy.Send('o');
            if (toCopy.Receive() != 'w') std::_Exit(3);
            dbf::SetLockWaitObserver([stopped = false](const dbf::LockWaitState& state) mutable {
                if (!state.over && !stopped) {
                    stopped = true;
                    ::raise(SIGSTOP);
                }
                return true;
            });
            dbe_SetOrder(1);
            const bool done = c.change ? AppendNamed("KOPIE", 5) && dbe_Commit() : dbe_Seek("HALTER1") == 1;
            dbe_CloseAll();
            std::_Exit(done ? 0 : 4);
        }
        ASSERT_EQ(fromCopy.Receive(), 'o') << "the copy could not open the album";
        Pipe toParent, toHolder;
        const pid_t holder = children.Add(StartStopped(StoppedHolder, file, toParent, toHolder));
        ASSERT_GT(holder, 0) << "the holder did not stop itself";
        toCopy.Send('w');
        int status = 0;
        ASSERT_EQ(::waitpid(copy, &status, WUNTRACED), copy);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the copy did not wait";
        ASSERT_EQ(::kill(holder, SIGCONT), 0);
        toHolder.Send('g');
        ASSERT_EQ(children.Reap(holder), 0) << "2 open, 3 append, 4 word, 5 commit or seek";

        QuickLockWaits clock(std::chrono::milliseconds(1));
        auto save = [&](int32_t nr) {
            dbe_Select(mine);
            return dbe_Go(1) == 1 && dbe_Replace("NR", DBE_REPL_LONG, &nr) == 1 && dbe_Commit() == 1;
        };
        for (int32_t nr = 0; nr < 3; ++nr) ASSERT_TRUE(save(nr)) << dbe_LastError();
        const int offered = clock.Pauses();
        EXPECT_GT(offered, 0) << "the lock was never offered to the waiting copy";
        for (int32_t nr = 3; nr < 40; ++nr) ASSERT_TRUE(save(nr)) << dbe_LastError();
        EXPECT_EQ(clock.Pauses(), offered) << "the saves kept offering the lock to the stopped copy";
        clock.Advance(std::chrono::minutes(1));
        for (int32_t nr = 40; nr < 43; ++nr) ASSERT_TRUE(save(nr)) << dbe_LastError();
        EXPECT_GT(clock.Pauses(), offered) << "the lock was not offered again a while later";

        ASSERT_EQ(::kill(copy, SIGCONT), 0);
        EXPECT_EQ(children.Reap(copy), 0) << "2 open, 3 word, 4 its seek or append";
        dbe_Select(mine);
        ASSERT_EQ(dbe_Go(1), 1);
        EXPECT_EQ(std::stol(dbe_GetString("NR")), 42);
        dbe_CloseAll();
        ExpectAlbumHolds(file, c.change ? std::set<std::string>{"HALTER1", "HALTER2", "KOPIE"}
                                        : std::set<std::string>{"HALTER1", "HALTER2"});
    }
}

namespace {

// What two processes tell each other through memory both share (mapped
// before the fork) about a wait for an index lock.
struct TurnWatch {
    std::atomic<bool> holding{false};  // the saver holds the lock, inside a save
    std::atomic<bool> waiting{false};  // the waiter waits for it
    std::atomic<bool> taken{false};    // the waiter has it
    std::atomic<int> offers{0};        // pauses of the saver's waits (its offers among them)
    std::atomic<int> saves{0};         // the saver's saves done
    std::atomic<bool> ended{false};    // the saver is done and closed the file
};

}  // namespace

// A process that saves again and again (one access that changes the index
// file, then the lock given back, as a commit ends its hold) while another
// waits for the lock: the lock it gave back a moment ago goes to the
// waiting process first, and its own next save waits until that one has
// it. Told apart without timing: the waiter tries only when the saver
// pauses in a wait (the waiter's pauses last until the saver pauses; the
// saver's wait clock stands still until the waiter had the lock, so its
// offer lasts until it is taken), so a saver that takes its lock straight
// back saves to its end first.
TEST_F(BusyIndexTest, ALockGivenBackAMomentAgoGoesToTheWaitingProcessFirst)
{
    const std::string path = Path("TURN.CDX");
    {
        auto cdx = dbfcdx::CdxFile::Create(path);
        dbfcdx::CdxTagSpec spec;
        spec.name = "K";
        spec.keyExpression = "K";
        spec.keyLength = 8;
        cdx->AddTag(spec, dbfcdx::CdxKeySet(8));
        cdx->Close();
    }
    void* shared = ::mmap(nullptr, sizeof(TurnWatch), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    TurnWatch& turn = *new (shared) TurnWatch;
    struct Unmap {
        void* shared;
        ~Unmap() { ::munmap(shared, sizeof(TurnWatch)); }
    } unmap{shared};
    // Waits (a minute at most, should the other process be gone) until `done`.
    auto awaitUntil = [](auto done) {
        const auto begun = std::chrono::steady_clock::now();
        while (!done() && std::chrono::steady_clock::now() - begun < std::chrono::minutes(1))
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        return done();
    };
    constexpr int kSaves = 20;
    // (Opened before the saver begins: its open waits for nobody.)
    auto cdx = dbfcdx::CdxFile::Open(path, false, dbfcdx::CdxCollation(), true);

    Children children;
    const pid_t saver = children.Add(::fork());
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        dbf::SetLockWaitObserver(nullptr);
        const dbf::LockWaitTime still = dbf::LockWaitNow();
        std::atomic<std::chrono::steady_clock::duration> passed{};
        dbf::SetLockWaitClock({[&] { return still + passed.load(); }, [&](std::chrono::microseconds step) {
                                   ++turn.offers;
                                   if (turn.taken) passed.store(passed.load() + std::chrono::milliseconds(1));
                                   std::this_thread::sleep_for(step);
                               }});
        // (The parent's file object stays untouched here.)
        auto own = dbfcdx::CdxFile::Open(path, false, dbfcdx::CdxCollation(), true);
        for (int i = 0; i < kSaves; ++i) {
            const bool inserted = own->Access([&] {
                if (i == 0) {
                    // The waiter comes while this process holds the lock.
                    turn.holding = true;
                    if (!awaitUntil([&] { return turn.waiting.load(); })) std::_Exit(2);
                }
                return own->FindTag("K")->Insert(Named('S', 100 + i), std::uint32_t(i + 1));
            });
            if (!inserted) std::_Exit(3);
            own->ReleaseLease();
            ++turn.saves;
        }
        own.reset();
        turn.ended = true;
        std::_Exit(0);
    }
    // This process's waits pause until the saver pauses in one of its own
    // (after this process began to wait).
    ASSERT_TRUE(awaitUntil([&] { return turn.holding.load(); })) << "the saver did not begin";
    int offersSeen = turn.offers;
    dbf::SetLockWaitClock({{}, [&](std::chrono::microseconds) {
                               turn.waiting = true;
                               awaitUntil([&] { return turn.offers.load() > offersSeen || turn.ended.load(); });
                               offersSeen = turn.offers;
                           }});
    int savesBefore = -1;
    EXPECT_TRUE(cdx->Access([&] {
        turn.taken = true;
        savesBefore = turn.saves;
        return cdx->FindTag("K")->Insert("W", 1000);
    }));
    cdx->ReleaseLease();
    EXPECT_TRUE(turn.waiting) << "this process did not wait for the lock";
    EXPECT_EQ(savesBefore, 1) << "the saver did not let the waiter go first at its next save";
    EXPECT_EQ(children.Reap(saver), 0) << "2 nobody waited, 3 a save failed";
    EXPECT_EQ(turn.saves, kSaves);
    EXPECT_EQ(cdx->ReadAccess([&] { return cdx->FindTag("K")->Count(); }), std::size_t(kSaves + 1));
}

// An access to a shared index file whose refresh (the change counter, or
// the headers after another process changed the file) fails with an I/O
// error: the access fails, and the index lock goes back with it, no lease
// kept, nor any page read before the other process's change. Another
// process then gets the write lock at once (its waits give up at the first
// try): it opens the album, appends and commits; and the next access reads
// the file anew and finds that process's keys.
TEST_F(BusyIndexTest, AFailedRefreshGivesTheIndexLockBack)
{
    struct Case {
        const char* what;
        bool write;       // the access may change the file
        int failingRead;  // which read of the index file fails
    };
    const Case cases[] = {{"reading, the change counter", false, 1},
                          {"reading, the directory header", false, 2},
                          {"changing, the change counter", true, 1},
                          {"changing, the directory header", true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = FreshAlbum();
        const std::string path = Path("album/ALBUM.CDX");
        auto cdx = dbfcdx::CdxFile::Open(path, false, dbfcdx::CdxCollation(), true);
        auto keysOfName = [&] {
            return c.write ? cdx->Access([&] { return cdx->FindTag("NAME")->Count(); })
                           : cdx->ReadAccess([&] { return cdx->FindTag("NAME")->Count(); });
        };
        EXPECT_EQ(keysOfName(), 0u);
        EXPECT_TRUE(cdx->Held()) << "a sound access keeps its lock";

        // Another process changes the file (this one gives it the lock).
        const pid_t other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            if (!dbe_Use(file.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
            std::_Exit(AppendNamed("EINS", 1) && dbe_Commit() ? 0 : 3);
        }
        ASSERT_EQ(ExitCode(other), 0) << "2 open, 3 append";

        int reads = 0;
        dbf::SetIoReadFaultHook([&](const std::string& p) { return p == path && ++reads == c.failingRead; });
        EXPECT_THROW(keysOfName(), dbfcdx::CdxRefreshFailed);
        dbf::SetIoReadFaultHook(nullptr);
        EXPECT_EQ(reads, c.failingRead);
        EXPECT_FALSE(cdx->Held());
        EXPECT_EQ(cdx->CachedPages(), 0u) << "pages read before the other process's change are kept";

        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            dbf::SetIndexLockWait(std::chrono::milliseconds(0));
            if (!dbe_Use(file.c_str(), "SCHREIBER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
            std::_Exit(AppendNamed("ZWEI", 2) && dbe_Commit() ? 0 : 3);
        }
        EXPECT_EQ(ExitCode(writer), 0) << "the index lock was still held: 2 at the open, 3 at the append";

        EXPECT_EQ(keysOfName(), 2u);
        cdx.reset();
        ExpectAlbumHolds(file, {"EINS", "ZWEI"});
    }
}

// The waiting mark a file keeps standing while it remembers busy (it asks
// a holder that goes on to hand over) is not left behind: it goes with the
// first access that gets the lock, with the file's close, and, when no
// access comes, once the remembered wait's time is over on the wait's
// clock (which the test moves on). Looked at from another process.
TEST_F(BusyIndexTest, TheStandingWaitingMarkGoesWithTheRememberedBusy)
{
    constexpr off_t kWaitingMark = (off_t(1) << 40) + 1;
    // Whether another process finds the waiting mark set.
    auto markStands = [&] {
        const pid_t looker = ::fork();
        if (looker == 0) {
            const int fd = ::open(Path("album/ALBUM.CDX").c_str(), O_RDWR);
            std::_Exit(fd >= 0 && dbf::LockedByOther(fd, F_WRLCK, kWaitingMark) ? 1 : 0);
        }
        return ExitCode(looker) == 1;
    };
    enum class End { LockGotten, Closed, TimeOver };
    struct Case {
        const char* what;
        End end;
    };
    const Case cases[] = {{"the lock is gotten", End::LockGotten},
                          {"the file is closed", End::Closed},
                          {"no access comes", End::TimeOver}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = FreshAlbum();
        const uint16_t mine = dbe_Use(file.c_str(), "MEINS", DBE_SHARED, DBE_TYPE_FOX);
        ASSERT_NE(mine, 0) << dbe_LastError();
        Pipe toParent, toHolder;
        const pid_t holder = StartStopped(StoppedHolder, file, toParent, toHolder);
        ASSERT_GT(holder, 0) << "the holder did not stop itself";
        {
            // A wait of an hour, passed by the wait's clock a minute a step:
            // real time never gets there, the mark goes when that clock says.
            constexpr auto kWait = std::chrono::hours(1);
            dbf::SetIndexLockWait(kWait);
            struct Restore {
                ~Restore() { dbf::SetIndexLockWait(std::chrono::seconds(30)); }
            } restore;
            SwitchableLockWaits clock(std::chrono::minutes(1));
            dbe_Select(mine);
            dbe_SetOrder(1);
            EXPECT_EQ(dbe_Seek("HALTER1"), 0);
            EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_BUSY) << dbe_LastError();
            EXPECT_NE(std::string(dbe_LastError()).find("ALBUM.CDX"), std::string::npos) << dbe_LastError();
            EXPECT_TRUE(markStands()) << "no mark asks the holder to hand over";
            switch (c.end) {
            case End::LockGotten:
                ASSERT_EQ(::kill(holder, SIGCONT), 0);
                toHolder.Send('g');
                EXPECT_EQ(ExitCode(holder), 0);
                dbe_Select(mine);
                dbe_SetOrder(1);
                EXPECT_EQ(dbe_Seek("HALTER1"), 1) << dbe_LastError();
                break;
            case End::Closed:
                dbe_CloseAll();
                break;
            case End::TimeOver:
                clock.Advance(kWait);
                // The lease watcher takes the mark back at its next look
                // (a tenth of a second apart).
                for (int look = 0; look < 600 && markStands(); ++look)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                break;
            }
            EXPECT_FALSE(markStands());
        }
        if (c.end != End::LockGotten) {
            ASSERT_EQ(::kill(holder, SIGCONT), 0);
            toHolder.Send('g');
            EXPECT_EQ(ExitCode(holder), 0);
        }
        dbe_CloseAll();
        ExpectAlbumHolds(file, {"HALTER1", "HALTER2"});
    }
}

// A change within an access that only reads needs the write lock at once
// (waiting for it while holding the read lock could wait in a circle):
// while another process reads the file, the change is refused as busy, and
// the message says that the other program reads it, not that this call
// waited for the lock.
TEST_F(BusyIndexTest, AChangeWithinAReadBesideAnotherReaderSaysSoWithoutAWait)
{
    const std::string file = FreshAlbum();
    const std::string path = Path("album/ALBUM.CDX");
    Pipe toParent, toReader;
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        auto cdx = dbfcdx::CdxFile::Open(path, true, dbfcdx::CdxCollation(), true);
        cdx->ReadAccess([&] {
            toParent.Send('r');
            return toReader.Receive();
        });
        std::_Exit(0);
    }
    ASSERT_EQ(toParent.Receive(), 'r');

    auto cdx = dbfcdx::CdxFile::Open(path, false, dbfcdx::CdxCollation(), true);
    std::optional<dbf::IndexBusyCause> cause;
    try {
        cdx->ReadAccess([&] { return cdx->Access([&] { return cdx->FindTag("NAME")->Count(); }); });
    } catch (const dbfcdx::CdxBusy& busy) {
        cause = busy.Cause();
    }
    toReader.Send('x');
    EXPECT_EQ(ExitCode(reader), 0);
    ASSERT_TRUE(cause.has_value()) << "the change went ahead beside another reader";
    EXPECT_EQ(*cause, dbf::IndexBusyCause::OthersReading);
    EXPECT_EQ(dbf::BusyMessage(file, path, *cause),
              "Das Album ALBUM.DBF wird gerade von einem anderen Programm gelesen: die Indexdatei ALBUM.CDX lässt "
              "sich deshalb jetzt nicht ändern. Es wurde nichts geändert; bitte später noch einmal versuchen.");
}

// A read that meets the stopped holder (a query the tags would answer, a
// walk in tag order) fails there or answers from the records; either way
// it is told by that call alone. Once the holder went on and ended, the
// next changes, their commit and the close succeed: a busy met by an
// earlier read is never told again by a later call that went well.
TEST_F(BusyIndexTest, ABusyReadIsNotToldAgainByALaterCommitOrClose)
{
    struct Case {
        const char* what;
        int order;  // 0: record order
        const char* query;
    };
    const Case cases[] = {{"a query the tag answers, record order", 0, "NAME = 'EINS'"},
                          {"a query the tag answers, tag order", 1, "NAME = 'EINS'"},
                          {"a query of a field no tag reads, tag order", 1, "NOTIZ = 'x'"},
                          {"no query, tag order", 1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = FreshAlbum();
        ASSERT_NE(dbe_Use(file.c_str(), "MEINS", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
        Pipe toParent, toHolder;
        const pid_t holder = StartStopped(StoppedHolder, file, toParent, toHolder);
        ASSERT_GT(holder, 0) << "the holder did not stop itself";
        {
            QuickLockWaits quick;
            dbe_SetOrder(c.order);
            if (*c.query) dbe_Query(c.query);
            dbe_GoTop();
            dbe_QueryRecCount();
        }
        ::kill(holder, SIGCONT);
        toHolder.Send('g');
        ASSERT_EQ(ExitCode(holder), 0);

        dbe_Query("");
        ASSERT_EQ(dbe_Go(1), 1) << dbe_LastError();
        const int32_t nr = 7;
        EXPECT_EQ(dbe_Replace("NR", DBE_REPL_LONG, &nr), 1) << dbe_LastError();
        EXPECT_TRUE(AppendNamed("EINS", 3)) << dbe_LastError();
        EXPECT_EQ(dbe_Commit(), 1) << dbe_LastError();
        EXPECT_EQ(dbe_Close(), 1) << dbe_LastError();
        ExpectAlbumHolds(file, {"EINS", "HALTER1", "HALTER2"});
    }
}
