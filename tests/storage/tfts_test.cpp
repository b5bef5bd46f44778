// TFts as the main window uses it: building the album's index, keeping it in
// step with posts and appends, searching, and the answers for a missing or
// damaged index.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>

#include "platform/dbf/lock_wait.h"
#include "platform/fts/fts.h"
#include "storage/tfts.h"
#include "test_environment.h"

namespace {

// A record image of an album with one 20-character field, blank padded,
// with the terminating zero of the main window's record buffer.
QByteArray RecordImage(const QByteArray& text, bool deleted = false) {
    QByteArray image = (deleted ? "*" : " ") + text.leftJustified(20, ' ');
    image.append('\0');
    return image;
}

QString WinPath(const std::filesystem::path& p) {
    return "C:" + QString::fromStdString(p.string()).replace('/', '\\');
}

class TFtsTest : public ::testing::Test {
protected:
    lxtest::TempDir dir;
    QString file = WinPath(dir / "BILDER.IA");
    TFts fts{nullptr};

    // The build of the main window: create (20, 2, 1, 1), add every record
    // in natural order, delete the entries of deleted records, close, open
    // (20, 0).
    void BuildAlbum(const std::vector<std::pair<QByteArray, bool>>& records) {
        ASSERT_GT(fts.CreateIndex(file, 20, 2, 1, 1), 0);
        for (const auto& [text, deleted] : records) {
            int n = fts.Add(RecordImage(text, deleted));
            ASSERT_GT(n, 0);
            if (deleted) {
                ASSERT_EQ(fts.Delete(n), n);
            }
        }
        ASSERT_EQ(fts.Close(), 0);
        ASSERT_GT(fts.OpenIndex(file, 20, 0), 0);
    }

    // The post handler: replace when the counts agree, else add.
    int Post(const QByteArray& image, int recNo, int albumCount) {
        return fts.NumRecs() == albumCount ? fts.Replace(image, recNo) : fts.Add(image);
    }

    std::vector<int> Hits(const char* query) {
        std::vector<int> hits;
        if (fts.SetQuery(query) < 0) return {-1};
        for (int r = fts.NextRec(); r > 0; r = fts.NextRec())
            hits.push_back(r);
        return hits;
    }
};

TEST_F(TFtsTest, KeepsEntryNumbersEqualToRecordNumbers) {
    BuildAlbum(
        {{"Eins", false}, {"Zwei", false}, {"Drei", true}, {"Vier", false}, {"Fuenf", false}});
    struct Case {
        const char* what;
        std::function<void()> act;
        int count;
        const char* query;
        std::vector<int> hits;
    };
    const Case cases[] = {
        {"5 records, record 3 deleted: 5 entries, entry 3 deleted", [] {}, 5, "drei", {}},
        {"entry 4 still belongs to record 4", [] {}, 5, "vier", {4}},
        {"editing record 2 replaces entry 2 and adds nothing",
         [&] { EXPECT_EQ(Post(RecordImage("Zwo"), 2, 5), 2); },
         5,
         "zwo",
         {2}},
        {"the old text of record 2 is gone", [] {}, 5, "zwei", {}},
        {"appending a record adds one entry",
         [&] { EXPECT_EQ(Post(RecordImage("Sechs"), 6, 6), 6); },
         6,
         "sechs",
         {6}},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(fts.NumRecs(), c.count) << c.what;
        EXPECT_EQ(Hits(c.query), c.hits) << c.what;
    }
}

TEST_F(TFtsTest, SearchesAndVerifiesRecordBuffers) {
    BuildAlbum({{"Sommerurlaub", false}, {"M\xDCLLER", false}, {"Winter", false}});
    EXPECT_EQ(fts.SetQuery("urlaub"), 1);
    EXPECT_EQ(fts.NextRec(), 1);
    EXPECT_EQ(fts.NextRec(), 0);
    EXPECT_EQ(Hits("m\xFCller"), std::vector<int>{2});  // ü finds Ü
    EXPECT_EQ(fts.SetQuery("Zugspitze"), 0);
    // The filter checks each candidate's record buffer with mode 2.
    EXPECT_EQ(fts.Verify(RecordImage("M\xDCLLER"), QByteArray("m\xFCller"), 2), 1);
    EXPECT_EQ(fts.Verify(RecordImage("Winter").constData(), "sommer", 2), 0);
}

TEST_F(TFtsTest, AnswersForMissingEmptyAndDamagedIndexes) {
    EXPECT_EQ(fts.NumRecs(), kFtsErrUnusable);  // never opened: the caller adds nothing
    EXPECT_LT(fts.OpenIndex(file, 20, 0), 0);   // no file
    EXPECT_EQ(fts.NumRecs(), kFtsErrUnusable);
    EXPECT_LT(fts.OpenIndex("Q:\\BILDER\\BILDER.IA", 20, 0), 0);  // drive not mapped

    ASSERT_GT(fts.CreateIndex(file, 20, 2, 1, 1), 0);
    EXPECT_EQ(fts.SetQuery("urlaub"), kFtsErrNoKeys);  // "Keine Schlüssel ..."
    fts.Close();

    lxtest::WriteFile(dir / "BILDER.IA", std::string(3000, 'x'));
    EXPECT_EQ(fts.OpenIndex(file, 20, 0), kFtsErrUnusable);
    EXPECT_EQ(fts.NumRecs(), kFtsErrUnusable);
    EXPECT_LT(fts.Add(RecordImage("x")), 0);
}

TEST_F(TFtsTest, WindowsPathsMapOntoTheDriveTable) {
    ASSERT_GT(fts.CreateIndex(file.toLower(), 20, 2, 1, 1), 0);  // case-insensitive folders
    fts.Add("eintrag");
    fts.Close();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "bilder.ia") ||
                std::filesystem::exists(dir.path() / "BILDER.IA"));
    EXPECT_GT(fts.OpenIndex(file.toLower(), 20, 0), 0);
    EXPECT_EQ(fts.NumRecs(), 1);
}

TEST_F(TFtsTest, ClosesItsIndexWhenReopenedOrFreed) {
    BuildAlbum({{"Eins", false}});
    int first = fts.Handle();
    ASSERT_GT(fts.OpenIndex(file, 20, 0), 0);
    EXPECT_EQ(FtsNumRecs(first), kFtsErrUnusable);  // the earlier handle was closed
    EXPECT_EQ(fts.Close(), 0);
    EXPECT_EQ(fts.Close(), 0);  // nothing open: nothing to do

    auto owner = std::make_unique<TComponent>(nullptr);
    auto* owned = new TFts(owner.get());
    int handle = owned->OpenIndex(file, 20, 0);
    ASSERT_GT(handle, 0);
    owner.reset();  // the owner frees the component, which closes the index
    EXPECT_EQ(FtsNumRecs(handle), kFtsErrUnusable);
}

// A build is put in place by Close (also by the close of a new open), and
// only then: dropped, or left by a component that is freed, it leaves the
// entries before it.
TEST_F(TFtsTest, ABuildCountsOnlyOnceItIsClosed) {
    BuildAlbum({{"Eins", false}, {"Zwei", false}});
    fts.Close();
    TFts leser(nullptr);
    ASSERT_GT(leser.OpenIndex(file, 20, 0), 0);
    struct Case {
        const char* what;
        std::function<void(TFts&)> end;
        int count;  // the reader's count afterwards
    };
    const Case cases[] = {
        {"dropped", [](TFts& f) { f.Discard(); }, 2},
        {"freed", [](TFts&) {}, 2},
        {"closed", [](TFts& f) { EXPECT_EQ(f.Close(), 0); }, 3},
        {"opened again", [&](TFts& f) { EXPECT_GT(f.OpenIndex(file, 20, 0), 0); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            TFts bau(nullptr);
            ASSERT_GT(bau.CreateIndex(file, 20, 2, 1, 1), 0);
            for (const char* text : {"neu eins", "neu zwei", "neu drei"})
                EXPECT_GT(bau.Add(RecordImage(text)), 0);
            EXPECT_EQ(leser.NumRecs(), 2) << "the build counted before its end";
            c.end(bau);
        }
        EXPECT_EQ(leser.NumRecs(), c.count);
        if (c.count == 3) {
            EXPECT_EQ(leser.SetQuery("neu"), 3);
            BuildAlbum({{"Eins", false}, {"Zwei", false}});
            fts.Close();
        }
    }
}

// The component waits for another program that writes the index as the DBF
// engine waits for an album's index lock: by the engine's clock and limit,
// telling the engine's observer, which may stop the wait.
TEST_F(TFtsTest, WaitsForAnotherProgramAsTheDbfEngineDoes) {
    BuildAlbum({{"Eins", false}});
    fts.Close();
    int zumKind[2], zumTest[2];
    ASSERT_EQ(::pipe(zumKind), 0);
    ASSERT_EQ(::pipe(zumTest), 0);
    const std::string ia = (dir / "BILDER.IA").string();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Another program holds the index for its build until the test lets go.
        const int b = FtsCreate(ia.c_str(), 20, 2, 1, 1);
        char wort = b > 0 ? 'b' : 'x';
        (void)!::write(zumTest[1], &wort, 1);
        (void)!::read(zumKind[0], &wort, 1);
        _exit(FtsDiscard(b) == 0 ? 0 : 1);
    }
    char wort = 0;
    ASSERT_EQ(::read(zumTest[0], &wort, 1), 1);
    ASSERT_EQ(wort, 'b');

    std::atomic<dbf::LockWaitTime> jetzt{dbf::LockWaitTime{}};
    int pausen = 0;
    dbf::SetLockWaitClock({[&] { return jetzt.load(); }, [&](std::chrono::microseconds) {
                               jetzt.store(jetzt.load() + std::chrono::seconds(1));
                               ++pausen;
                           }});
    std::vector<std::string> gesagt;
    bool aufhoeren = false;
    dbf::SetLockWaitObserver([&](const dbf::LockWaitState& s) {
        gesagt.push_back(s.file + (s.over ? " vorbei" : " wartet"));
        return !aufhoeren;
    });
    ASSERT_GT(fts.OpenIndex(file, 20, 0), 0);
    EXPECT_EQ(fts.Add(RecordImage("Zwei")), kFtsErrBusy);
    EXPECT_EQ(pausen, int(dbf::IndexLockWait() / std::chrono::seconds(1)));
    ASSERT_FALSE(gesagt.empty());
    EXPECT_EQ(gesagt.front(), ia + " wartet");
    EXPECT_EQ(gesagt.back(), ia + " vorbei");

    // Stopped by the observer (Esc): at its first word.
    TFts zweiter(nullptr);
    ASSERT_GT(zweiter.OpenIndex(file, 20, 0), 0);
    gesagt.clear();
    aufhoeren = true;
    EXPECT_EQ(zweiter.Put(RecordImage("Zwei"), 2), kFtsErrBusy);
    EXPECT_EQ(gesagt, (std::vector<std::string>{ia + " wartet", ia + " vorbei"}));
    EXPECT_EQ(zweiter.NumRecs(), 1);
    dbf::SetLockWaitObserver(nullptr);
    dbf::SetLockWaitClock({});

    wort = 'q';
    (void)!::write(zumKind[1], &wort, 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int f : {zumKind[0], zumKind[1], zumTest[0], zumTest[1]})
        ::close(f);
    EXPECT_EQ(zweiter.Put(RecordImage("Zwei"), 2), 2);
    EXPECT_EQ(Hits("zwei"), std::vector<int>{2});
}

}  // namespace
