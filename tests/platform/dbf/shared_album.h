// What the tests of shared use share: a small album (names B02 .. B40, a
// number beside each), changes made by another process, walks and counts
// of the selected area, and a second process that stops (SIGSTOP) in the
// middle of its work.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "dbe_test_util.h"
#include "platform/dbf/file_io.h"
#include "platform/dbf/lock_wait.h"

namespace dbetest {

// In a second process: it waits for locks as a program of its own does,
// not as the test set this one's waits (an observer that stops them, a
// short limit).
inline void ForgetWaitsOfTheTest()
{
    dbf::SetLockWaitObserver(nullptr);
    dbf::SetLockWaitClock({});
    dbf::SetIndexLockWait(std::chrono::seconds(30));
}

// A second process that does `before` (exit code 2 when it fails), then
// stops itself with SIGSTOP, holding whatever `before` left it holding;
// once Continue() lets it go on it does `after` (3 when that fails) and
// ends (0).
class StoppedChild {
public:
    StoppedChild(const std::function<bool()>& before, const std::function<bool()>& after)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            ForgetWaitsOfTheTest();
            if (!before()) std::_Exit(2);
            toParent_.Send('h');
            ::raise(SIGSTOP);
            if (toChild_.Receive() != 'g' || !after()) std::_Exit(3);
            std::_Exit(0);
        }
        int status = 0;
        stopped_ = pid_ > 0 && toParent_.Receive() == 'h' && ::waitpid(pid_, &status, WUNTRACED) == pid_ &&
                   WIFSTOPPED(status);
    }
    StoppedChild(const StoppedChild&) = delete;
    StoppedChild& operator=(const StoppedChild&) = delete;
    ~StoppedChild()
    {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Whether it did `before` and stopped.
    bool Stopped() const { return stopped_; }
    // Lets it go on; its exit code (see above).
    int Continue()
    {
        if (::kill(pid_, SIGCONT) != 0) return -1;
        toChild_.Send('g');
        ended_ = true;
        return ExitCode(pid_);
    }

private:
    Pipe toParent_, toChild_;
    pid_t pid_ = -1;
    bool stopped_ = false;
    bool ended_ = false;
};

// Another process holds the table open (shared, or read-only: it then
// makes nothing anew itself) while it lives: an index that lacks what the
// engine keeps cannot be made anew meanwhile.
class OtherCopy {
public:
    explicit OtherCopy(const std::string& file, int mode = DBE_SHARED)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            ForgetWaitsOfTheTest();
            if (!dbe_Use(file.c_str(), "ANDERER", mode, DBE_TYPE_FOX)) std::_Exit(2);
            toParent_.Send('h');
            toChild_.Receive();
            dbe_CloseAll();
            std::_Exit(0);
        }
        open_ = pid_ > 0 && toParent_.Receive() == 'h';
    }
    OtherCopy(const OtherCopy&) = delete;
    OtherCopy& operator=(const OtherCopy&) = delete;
    ~OtherCopy() { End(); }
    bool Open() const { return open_; }
    int End()
    {
        if (pid_ <= 0) return -1;
        toChild_.Send('g');
        const int code = ExitCode(pid_);
        pid_ = -1;
        return code;
    }

private:
    Pipe toParent_, toChild_;
    pid_t pid_ = -1;
    bool open_ = false;
};

class SharedAlbumTest : public EngineTest {
protected:
    void TearDown() override
    {
        dbf::SetLockWaitObserver(nullptr);
        dbf::SetIndexLockWait(std::chrono::seconds(30));
        dbf::SetIoReadFaultHook(nullptr);
        EngineTest::TearDown();
    }

    // ALBUM.DBF made anew: record n holds the name B<2n> and NR 2n (n = 1
    // .. 20), with a tag on NAME (NR is read by no tag) when `tagged`.
    std::string MakeAlbum(bool tagged = true)
    {
        const std::string file = Path("ALBUM.DBF");
        std::filesystem::remove(file);
        std::filesystem::remove(Path("ALBUM.CDX"));
        Create(file, {{"Name", 'C', 20, 0}, {"Nr", 'N', 8, 0}});
        EXPECT_NE(dbe_Use(file.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        if (tagged) {
            EXPECT_NE(dbe_IndexTag("", "NAME", "NAME", 0, 0, ""), 0) << dbe_LastError();
        }
        for (int i = 1; i <= 20; ++i) EXPECT_TRUE(Append(Named(2 * i), 2 * i)) << dbe_LastError();
        EXPECT_EQ(dbe_Close(), 1) << dbe_LastError();
        return file;
    }
    static std::string Named(int n) { return (n < 10 ? "B0" : "B") + std::to_string(n); }
    static bool Append(const std::string& name, int32_t nr)
    {
        return dbe_AppendBlank() && dbe_Replace("NAME", DBE_REPL_TEXT, name.c_str()) &&
               dbe_Replace("NR", DBE_REPL_LONG, &nr);
    }
    static bool SetNr(uint32_t recno, int32_t nr) { return dbe_Go(recno) && dbe_Replace("NR", DBE_REPL_LONG, &nr); }

    // Another process opens the album shared, makes `change`, commits and
    // closes.
    static void Elsewhere(const std::string& file, const std::function<bool()>& change)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ForgetWaitsOfTheTest();
            if (!dbe_Use(file.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
            if (!change() || !dbe_Commit()) std::_Exit(3);
            dbe_CloseAll();
            std::_Exit(0);
        }
        ASSERT_EQ(ExitCode(child), 0) << "2 open, 3 change or commit";
    }

    // The name of the record the walk stands on, which is never a deleted
    // one while deleted records are hidden.
    static std::string Visited()
    {
        std::string name = dbe_GetTrimString("NAME");
        if (dbe_SysProp(DBE_PROP_GET_DELETED, 0)) {
            EXPECT_EQ(dbe_Deleted(), 0) << name;
        }
        return name;
    }
    // The names of a walk from the top; the walk must end without an error.
    static std::vector<std::string> Walk()
    {
        std::vector<std::string> names;
        EXPECT_EQ(dbe_GoTop(), 1) << dbe_LastError();
        while (!dbe_Eof()) {
            names.push_back(Visited());
            if (dbe_Skip(1) != 1) {
                ADD_FAILURE() << "skip failed: " << dbe_LastError();
                break;
            }
        }
        return names;
    }
    // The same walked from the bottom (given in the order of the walk from
    // the top); the walk must end without an error.
    static std::vector<std::string> WalkBack()
    {
        std::vector<std::string> names;
        for (int ok = dbe_GoBottom(); ok && !dbe_Eof() && !dbe_Bof(); ok = dbe_Skip(-1))
            names.push_back(Visited());
        EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_NONE) << dbe_LastError();
        std::reverse(names.begin(), names.end());
        return names;
    }
    // The count, which must not fail.
    static uint32_t Count()
    {
        const uint32_t n = dbe_QueryRecCount();
        EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_NONE) << dbe_LastError();
        return n;
    }
    // Both walks and the count show exactly `expected` (sorted by name for
    // `order` 1, the NAME tag).
    static void ExpectView(std::vector<std::string> expected, int order)
    {
        if (order != 0) std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Walk(), expected);
        EXPECT_EQ(WalkBack(), expected) << "walked from the bottom";
        EXPECT_EQ(Count(), expected.size());
    }
};

}  // namespace dbetest
