// What opening an album reads of its table. An album on a slow medium (a CD,
// a network share) must open by its index: the count shown while the table
// opens comes before the program hands its sort-weight table to the engine,
// when the album's character tags cannot be read yet, and it must still not
// look at every record's deletion mark.
#include "offenes_album_fixture.h"

#include "album_ansicht_protokoll.h"
#include "bridge_test.h"
#include "platform/dbf/dbe.h"
#include "platform/dbf/file_io.h"
#include "platform/ui/prompt_script.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Bytes of `file` this process has in its memory maps now (the engine maps
// a table to scan it, and a scan brings in every page), from
// /proc/self/smaps.
std::uint64_t GemappteBytes(const fs::path& file)
{
    std::ifstream smaps("/proc/self/smaps");
    std::uint64_t bytes = 0;
    bool ihre = false;
    for (std::string zeile; std::getline(smaps, zeile);) {
        // A mapping's first line: "start-end perms offset dev inode path".
        std::istringstream felder(zeile);
        std::string bereich, rechte, versatz, geraet, inode, pfad;
        felder >> bereich >> rechte >> versatz >> geraet >> inode;
        if (bereich.find('-') != std::string::npos && !inode.empty() &&
            std::all_of(inode.begin(), inode.end(), ::isdigit)) {
            std::getline(felder >> std::ws, pfad);
            ihre = pfad == file.string();
        } else if (ihre && zeile.rfind("Rss:", 0) == 0) {
            bytes += std::stoull(zeile.substr(4)) * 1024;
        }
    }
    return bytes;
}

class AlbumOpenReadsTest : public BridgeTestBase {
public:
    void SetUp() override
    {
        BridgeTestBase::SetUp();
        lxtest::WriteDriveTable({{"C", "/", "HD", "SYSTEM", "1A2B3C4D", 1ull << 34}});
        werkstatt = std::make_unique<TAlbumWerkstatt>(dir.path(), ansicht);
        // As in the main window: the grid shows no deleted entry, and when
        // the current entry changes (the album's open among such changes)
        // the status bar shows the count of the shown entries and of all.
        werkstatt->bilder.tabelle.GeloeschteVerbergen = true;
        werkstatt->bilder.quelle->OnDataChange = [this](TDataSource*, TField*) {
            TDbe* dbe = werkstatt->bilder.dbe.get();
            if (!Tabelle().Active() || long(dbe->RecNo()) == gezeigterSatz)
                return;
            gezeigterSatz = long(dbe->RecNo());
            gezeigt = QString::number(dbe->QueryRecCount()) + QStringLiteral(" von ") +
                      QString::number(werkstatt->bilder.bereich.Eintraege());
        };
        TPromptScript still;
        werkstatt->album.ManagerErzeugen(werkstatt->umgebung.managerOrdner, kManagerTabelle);
    }
    void TearDown() override
    {
        dbf::SetIoReadFaultHook(nullptr);
        werkstatt.reset();
        dbe_CloseAll();
        BridgeTestBase::TearDown();
    }

    TOffenesAlbum& Album() { return werkstatt->album; }
    TdkTable& Tabelle() { return werkstatt->bilder.tabelle; }
    fs::path Tabellendatei() const { return fs::canonical(dir.path() / "TEST.DBF"); }

    // TEST.DBF with `eintraege` entries, every `jedesGeloeschte`-th deleted,
    // opened once by the program (its 43 tags built under the program's
    // sort-weight table, the order that of the description) and closed.
    void AlbumAnlegen(int eintraege, int jedesGeloeschte)
    {
        TPromptScript still;
        Album().Erzeugen(werkstatt->bilder.bereich.Ordner(), werkstatt->bilder.bereich.Name());
        const uint16_t vorher = dbe_WorkArea(nullptr);
        ASSERT_NE(dbe_Use((dir.path() / "TEST.DBF").c_str(), "FUELLEN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0)
            << dbe_LastError();
        for (int i = 1; i <= eintraege; ++i) {
            ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
            const std::string text = "Bild " + std::to_string(i * 7919 % eintraege);
            const std::string pfad = "C:\\Bilder\\Urlaub\\img_" + std::to_string(i) + ".jpg";
            const double bytes = 1000.0 + i;
            ASSERT_EQ(dbe_Replace("SHORTDESC", DBE_REPL_TEXT, text.c_str()), 1) << dbe_LastError();
            ASSERT_EQ(dbe_Replace("PFAD", DBE_REPL_TEXT, pfad.c_str()), 1) << dbe_LastError();
            ASSERT_EQ(dbe_Replace("BYTES", DBE_REPL_DOUBLE, &bytes), 1) << dbe_LastError();
            ASSERT_EQ(dbe_Replace("AUFNDATUM", DBE_REPL_DTOS, "20240131"), 1) << dbe_LastError();
            if (i % jedesGeloeschte == 0) {
                ASSERT_EQ(dbe_Delete(), 1) << dbe_LastError();
            }
        }
        ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
        dbe_Close();
        dbe_Select(vorher);
        werkstatt->bilder.bereich.SortierungSetzen(6);
        ASSERT_EQ(Album().Oeffnen(), 1);
        ASSERT_TRUE(fs::exists(dir.path() / "TEST.CDX"));
        Album().AllesSchliessen();
    }

    TAlbumAnsichtProtokoll ansicht;
    std::unique_ptr<TAlbumWerkstatt> werkstatt;
    // The counts shown last, and the entry they were shown for.
    QString gezeigt;
    long gezeigterSatz = -1;
};

// The album opens as the program opens it at start: the engine has no
// sort-weight table yet. The open reads the records of the rows it shows,
// never the whole table: neither one record after another nor in one scan
// (the engine maps the table and brings in all of it).
TEST_F(AlbumOpenReadsTest, TheOpenOfAProgramJustStartedReadsNoWholeTable)
{
    constexpr int kEintraege = 4000;
    AlbumAnlegen(kEintraege, 9);
    const fs::path tabelle = Tabellendatei();
    const std::uint64_t groesse = fs::file_size(tabelle);

    int leseaufrufe = 0;
    std::uint64_t gemappt = 0;
    dbf::SetIoReadFaultHook([&](const std::string& pfad) {
        if (fs::path(pfad).filename() == tabelle.filename()) {
            ++leseaufrufe;
            // A scan asks once, before it maps: what it mapped shows at the
            // next read and at the end.
            gemappt = std::max(gemappt, GemappteBytes(tabelle));
        }
        return false;
    });
    dbe_SysProp(DBE_PROP_SORT_WEIGHTS, 0);
    gezeigterSatz = -1;
    gezeigt.clear();
    TPromptScript still;
    ASSERT_EQ(Album().Oeffnen(), 1);
    gemappt = std::max(gemappt, GemappteBytes(tabelle));
    dbf::SetIoReadFaultHook(nullptr);

    // The album opened in its order, and the counts shown are the live
    // entries'.
    const int lebend = kEintraege - kEintraege / 9;
    EXPECT_EQ(werkstatt->bilder.dbe->IndexOrd(), 6);
    EXPECT_EQ(gezeigt, QString::number(lebend) + QStringLiteral(" von ") + QString::number(lebend));
    // A handful of records for the rows shown, not the table's thousands.
    EXPECT_LT(leseaufrufe, 50);
    EXPECT_LT(gemappt, groesse / 10) << "of a table of " << groesse << " bytes";
}

}  // namespace
