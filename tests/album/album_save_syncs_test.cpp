// What one save of an entry puts on the disk, counted through the engine's
// I/O seam and the full-text engine's sync observer: the table once, its
// index once (its dirty mark synced only at the first change after the
// open), the marks beside the full-text index once (their folder only when
// the marks file is made) and the full-text index's log once.
#include "offenes_album_fixture.h"

#include "album_ansicht_protokoll.h"
#include "bridge_test.h"
#include "io_seam_datei.h"
#include "album/album_record.h"
#include "platform/dbf/dbe.h"
#include "platform/dbf/file_io.h"
#include "platform/fts/fts.h"
#include "platform/ui/prompt_script.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// The kind of file a sync was of: "TEST.DBF", "TEST.CDX", "TEST.FPT", the
// full-text index "TEST.IA" and its log "TEST.IA-wal", the marks
// "TEST.IA-pending", or "Ordner".
std::string SyncKind(const std::string& path)
{
    if (path.empty() || path.back() == '/' || fs::is_directory(path))
        return "Ordner";
    return fs::path(path).filename().string();
}

using Syncs = std::map<std::string, int>;

class AlbumSaveSyncsTest : public BridgeTestBase {
protected:
    void SetUp() override
    {
        BridgeTestBase::SetUp();
        werkstatt = std::make_unique<TAlbumWerkstatt>(dir.path(), ansicht);
    }
    void TearDown() override
    {
        dbf::SetIoFaultHook(nullptr);
        FtsSetSyncObserver(nullptr);
        dbf::SetCacheSessionRule(nullptr);
        werkstatt.reset();
        dbe_CloseAll();
        BridgeTestBase::TearDown();
    }

    TArbeitsbereich& Bilder() { return werkstatt->bilder.bereich; }

    // TEST.DBF with 5 entries and the album's 43 tags, opened shared as the
    // program opens it, with its full-text index; a save goes through the
    // table's BeforePost and AfterPost as in the main window.
    void OpenAlbum()
    {
        TPromptScript still;
        Bilder().Erzeugen(Bilder().Dateien(), kAlbumFelder);
        ASSERT_NE(dbe_Use((dir.path() / "TEST.DBF").c_str(), "FUELLEN", DBE_SHARED, DBE_TYPE_FOX), 0)
            << dbe_LastError();
        for (int n = 1; n <= 5; ++n) {
            ASSERT_EQ(dbe_AppendBlank(), 1);
            ASSERT_EQ(dbe_Replace("SHORTDESC", DBE_REPL_TEXT, ("Motiv " + std::to_string(n)).c_str()), 1);
        }
        ASSERT_EQ(dbe_Commit(), 1);
        dbe_Close();
        ASSERT_TRUE(Bilder().IndexNeuAufbauen(kAlbumTags));
        Bilder().Tabelle()->Close();
        ASSERT_TRUE(Bilder().Oeffnen(false));
        ASSERT_TRUE(Bilder().FtsOeffnen(QStringLiteral("Test, ")));
        TdkTable* t = Bilder().Tabelle();
        t->BeforePost = [this](TDataSet*) { werkstatt->album.VolltextVormerken(); };
        t->AfterPost = [this](TDataSet*) { werkstatt->album.VolltextEintragen(); };
    }

    // The syncs of one save of entry n with a new description (a key of a
    // tag changes).
    Syncs Save(int n)
    {
        auto syncs = std::make_shared<Syncs>();
        dbf::SetIoFaultHook([syncs](dbf::IoOp op, const std::string& path) {
            if (op == dbf::IoOp::Sync)
                ++(*syncs)[SyncKind(lxtest::DateiDerSeam(path))];
            return false;
        });
        FtsSetSyncObserver([syncs](const std::string& path) { ++(*syncs)[SyncKind(path)]; });
        TdkTable* t = Bilder().Tabelle();
        Bilder().Dbe()->Go(uint32_t(n));
        t->Edit();
        t->FieldByName("SHORTDESC")->SetAsString(QStringLiteral("Motiv%1neu").arg(n));
        t->Post();
        dbf::SetIoFaultHook(nullptr);
        FtsSetSyncObserver(nullptr);
        return *syncs;
    }

    TAlbumAnsichtProtokoll ansicht;
    std::unique_ptr<TAlbumWerkstatt> werkstatt;
};

// The first save after the open syncs the index's dirty mark and makes the
// marks file; every later one syncs each of the four files once, no folder.
TEST_F(AlbumSaveSyncsTest, ASaveSyncsTheTableItsIndexTheMarksAndTheFullTextLogOnceEach)
{
    // (A session of the page cache this machine can tell, whatever the
    // test's file system: see dbf::CacheSessionOf.)
    dbf::SetCacheSessionRule([](int) { return std::uint64_t(7); });
    FtsSetSyncObserver([](const std::string&) {});  // the full-text index opened under the observer
    ASSERT_NO_FATAL_FAILURE(OpenAlbum());
    FtsSetSyncObserver(nullptr);
    ASSERT_FALSE(fs::exists(dir.path() / "TEST.IA-pending"));
    // (The first save also syncs what the open may have left unsynced: the
    // memo file, the log's start.)
    Syncs first = Save(1);
    EXPECT_EQ(first["TEST.CDX"], 2);
    EXPECT_EQ(first["Ordner"], 1);
    EXPECT_EQ(first["TEST.IA-pending"], 1);
    const Syncs once{{"TEST.CDX", 1}, {"TEST.DBF", 1}, {"TEST.IA-pending", 1}, {"TEST.IA-wal", 1}};
    for (int n = 2; n <= 4; ++n)
        EXPECT_EQ(Save(n), once) << "save " << n;
    // Each saved text is in the full-text index, and no mark is left.
    FtsPendingMarks marks;
    ASSERT_EQ(FtsPending((dir.path() / "TEST.IA").c_str(), marks), 0);
    EXPECT_TRUE(marks.recNos.empty());
    for (int n = 1; n <= 4; ++n) {
        TFts& fts = *werkstatt->bilder.fts;
        ASSERT_EQ(fts.SetQuery(QByteArray("motiv") + QByteArray::number(n) + "neu"), 1) << n;
        EXPECT_EQ(fts.NextRec(), n);
    }
}

}  // namespace
