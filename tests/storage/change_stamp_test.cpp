// The change stamp of a cursor's table: the same while nothing changes the
// table, a new one after another process wrote the table, its memo or its
// index, and a new one at every call while a file time is too recent to
// tell a later write by; asked without any lock, so beside a program that
// keeps the album's index locked it answers at once.
#include "bridge_fixture.h"

#include "platform/dbf/engine_lock.h"
#include "platform/dbf/lock_wait.h"

#include <atomic>
#include <QDateTime>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ChangeStampTest : public BridgeTest {
protected:
    void TearDown() override
    {
        SetChangeStampClock(nullptr);
        dbe_CloseAll();
        BridgeTest::TearDown();
    }
    // ALBUM.DBF with memo and a production index, its files' times set an
    // hour back, and a clock for which they are long settled.
    hDBICur AltesAlbum()
    {
        MakeAlbum("ALBUM.DBF", 5);
        EXPECT_NE(dbe_Use(File("ALBUM.DBF").c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        EXPECT_NE(dbe_IndexTag("", "NAME", "NAME", 0, 0, ""), 0) << dbe_LastError();
        dbe_CloseAll();
        const timespec vorher[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        for (const char* name : {"ALBUM.DBF", "ALBUM.FPT", "ALBUM.CDX"})
            EXPECT_EQ(::utimensat(AT_FDCWD, File(name).c_str(), vorher, 0), 0) << name;
        SetChangeStampClock([] { return int64_t(QDateTime::currentMSecsSinceEpoch()) * 1'000'000 + 10'000'000'000; });
        return OpenCursor(Dir(), QStringLiteral("ALBUM.DBF"));
    }
    uint64_t Stamp(hDBICur cursor)
    {
        uint64_t stamp = 0;
        EXPECT_EQ(DbiGetChangeStamp(cursor, stamp), DBIERR_NONE);
        return stamp;
    }
    // Another process writes the album as `write` says, and ends.
    void AnderesProgramm(const std::function<bool()>& write)
    {
        const pid_t pid = ::fork();
        if (pid == 0)
            std::_Exit(dbe_Use(File("ALBUM.DBF").c_str(), "ANDERES", DBE_SHARED, DBE_TYPE_FOX) && write() &&
                               dbe_Commit()
                           ? 0
                           : 1);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
};

TEST_F(ChangeStampTest, StaysWhileNothingChangesAndMovesWithEveryWriteOfAnotherProcess)
{
    struct Fall {
        const char* was;
        std::function<bool()> write;
    };
    const Fall faelle[] = {
        {"ein Eintrag gelöscht", [] { return dbe_Go(3) && dbe_Delete(); }},
        {"eine Notiz geändert (Memodatei)", [] { return dbe_Go(2) && dbe_ReplaceBlob("NOTIZ", "Notiz", 5, 0); }},
        {"ein Eintrag angehängt", [] { return dbe_AppendBlank() != 0; }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        hDBICur cursor = AltesAlbum();
        ASSERT_NE(cursor, 0u);
        const uint64_t vorher = Stamp(cursor);
        // Reads and moves of this process change nothing.
        uint8_t record[512];
        EXPECT_EQ(DbiSetToBegin(cursor), DBIERR_NONE);
        EXPECT_EQ(DbiGetNextRecord(cursor, dbiNOLOCK, record, nullptr), DBIERR_NONE);
        EXPECT_EQ(Stamp(cursor), vorher);

        ASSERT_NO_FATAL_FAILURE(AnderesProgramm(f.write));
        EXPECT_NE(Stamp(cursor), vorher);
        DbiCloseCursor(cursor);
    }
}

// A file written in the last moments could be written again within the same
// tick of the file system's clock: every call answers a new stamp then, so
// whoever asks reads the table again rather than trust what it read.
TEST_F(ChangeStampTest, IsNewAtEveryCallWhileAFileTimeIsTooRecent)
{
    hDBICur cursor = AltesAlbum();
    ASSERT_NE(cursor, 0u);
    const uint64_t alt = Stamp(cursor);
    ASSERT_NO_FATAL_FAILURE(AnderesProgramm([] { return dbe_Go(1) && dbe_Delete(); }));
    SetChangeStampClock(nullptr);  // the real clock: the write was a moment ago
    const uint64_t a = Stamp(cursor), b = Stamp(cursor);
    EXPECT_NE(a, b);
    EXPECT_NE(a, alt);
}

// Beside a program stopped inside a change (the album's index locked), the
// stamp answers at once: it reads no lock.
TEST_F(ChangeStampTest, AnswersBesideAProgramThatKeepsTheIndexLocked)
{
    hDBICur cursor = AltesAlbum();
    ASSERT_NE(cursor, 0u);
    const uint64_t vorher = Stamp(cursor);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        dbf::EngineLock engine;
        const bool ok = dbe_Use(File("ALBUM.DBF").c_str(), "HALTER", DBE_SHARED, DBE_TYPE_FOX) && dbe_AppendBlank();
        (void)!::write(ready[1], ok ? "h" : "f", 1);
        ::raise(SIGSTOP);
        std::_Exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'h');
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    // A wait would pause on this clock (and run out at once).
    int pausen = 0;
    // (The engine's lease watcher reads the clock on a thread of its own.)
    std::atomic<dbf::LockWaitTime> jetzt{dbf::LockWaitTime{}};
    dbf::SetLockWaitClock({[&] { return jetzt.load(); }, [&](std::chrono::microseconds) {
                               jetzt.store(jetzt.load() + std::chrono::seconds(1));
                               ++pausen;
                           }});
    EXPECT_NE(Stamp(cursor), vorher);
    EXPECT_EQ(pausen, 0);
    dbf::SetLockWaitClock({});
    ::kill(pid, SIGCONT);
    ::waitpid(pid, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(ChangeStampTest, PseudoCursorsAndClosedCursorsHaveNone)
{
    uint64_t stamp = 1;
    EXPECT_EQ(DbiGetChangeStamp(kCursorAtEnd, stamp), DBIERR_INVALIDHNDL);
    EXPECT_EQ(DbiGetChangeStamp(7, stamp), DBIERR_INVALIDHNDL);
    EXPECT_EQ(stamp, 0u);
}

}  // namespace
