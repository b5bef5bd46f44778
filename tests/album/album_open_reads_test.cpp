// What opening an album reads of its table. An album on a slow medium (a CD,
// a network share) must open by its index: the count shown while the table
// opens comes before the program hands its sort-weight table to the engine,
// when the album's character tags cannot be read yet, and it must still not
// look at every record's deletion mark.
#include "offenes_album_fixture.h"

#include "album_ansicht_protokoll.h"
#include "bridge_test.h"
#include "gemappte_bytes.h"
#include "platform/dbf/dbe.h"
#include "platform/dbf/file_io.h"
#include "platform/ui/prompt_script.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"
#include "album/manager_zahlen.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using lxtest::GemappteBytes;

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
    // every `jedesMarkierte`-th marked and every `jedesOhneText`-th without
    // description (0: none), opened once by the program (its 43 tags built
    // under the program's sort-weight table, the order that of the
    // description) and closed.
    void AlbumAnlegen(int eintraege, int jedesGeloeschte, int jedesMarkierte = 0, int jedesOhneText = 0)
    {
        TPromptScript still;
        Album().Erzeugen(werkstatt->bilder.bereich.Ordner(), werkstatt->bilder.bereich.Name());
        const uint16_t vorher = dbe_WorkArea(nullptr);
        ASSERT_NE(dbe_Use((dir.path() / "TEST.DBF").c_str(), "FUELLEN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0)
            << dbe_LastError();
        for (int i = 1; i <= eintraege; ++i) {
            ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
            const std::string text =
                jedesOhneText > 0 && i % jedesOhneText == 0 ? std::string() : "Bild " + std::to_string(i * 7919 % eintraege);
            const std::string pfad = "C:\\Bilder\\Urlaub\\img_" + std::to_string(i) + ".jpg";
            const double bytes = 1000.0 + i;
            ASSERT_EQ(dbe_Replace("SHORTDESC", DBE_REPL_TEXT, text.c_str()), 1) << dbe_LastError();
            ASSERT_EQ(dbe_Replace("PFAD", DBE_REPL_TEXT, pfad.c_str()), 1) << dbe_LastError();
            ASSERT_EQ(dbe_Replace("BYTES", DBE_REPL_DOUBLE, &bytes), 1) << dbe_LastError();
            ASSERT_EQ(dbe_Replace("AUFNDATUM", DBE_REPL_DTOS, "20240131"), 1) << dbe_LastError();
            if (jedesMarkierte > 0 && i % jedesMarkierte == 0) {
                const char ja = 'T';
                ASSERT_EQ(dbe_Replace("MARKIERT", DBE_REPL_LOGICAL, &ja), 1) << dbe_LastError();
            }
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

    // From now on the reads of the album's table are counted: the read
    // calls, and the most of it that was mapped at once.
    void TabellenLeseZaehlen()
    {
        leseaufrufe = 0;
        gemappt = 0;
        dbf::SetIoReadFaultHook([this, name = Tabellendatei().filename()](const std::string& pfad) {
            if (fs::path(pfad).filename() == name) {
                ++leseaufrufe;
                // A scan asks once, before it maps: what it mapped shows at
                // the next read and at the end.
                gemappt = std::max(gemappt, GemappteBytes(Tabellendatei()));
            }
            return false;
        });
    }
    void TabellenLesenEnde()
    {
        gemappt = std::max(gemappt, GemappteBytes(Tabellendatei()));
        dbf::SetIoReadFaultHook(nullptr);
    }

    // The album's row in the manager table: each field's trimmed text.
    std::map<std::string, std::string> ManagerZeile()
    {
        TDbe* m = werkstatt->manager.dbe.get();
        std::map<std::string, std::string> zeile;
        if (DatensatzSuchen(m, "PFAD", werkstatt->bilder.bereich.Dateien().Dbf()) != 1)
            return zeile;
        for (const char* feld : {"SAETZE", "MARKIERTE", "MITDESC", "OHNEDESC", "PICBYTES"})
            zeile[feld] = m->GetTrimString(feld).trimmed().toStdString();
        return zeile;
    }

    // Lets the events through until the figures of the new rows are
    // gathered (the guard only keeps a broken run from hanging).
    bool ZahlenAbwarten()
    {
        QDeadlineTimer schutz(std::chrono::minutes(2));
        while (Album().ManagerZahlenLaufen() && !schutz.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return !Album().ManagerZahlenLaufen();
    }

    TAlbumAnsichtProtokoll ansicht;
    std::unique_ptr<TAlbumWerkstatt> werkstatt;
    int leseaufrufe = 0;
    std::uint64_t gemappt = 0;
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

// An album the manager has not seen yet gets its row at its first open. The
// open counts its entries and its marked ones by the index and reads no
// whole table; the row shows them at once. The entries with and without a
// description and the sum of the pictures' sizes need every entry read:
// they come after the open, while the events go on, and a row whose figures
// were not complete when the program ended gets them at the album's next
// open.
TEST_F(AlbumOpenReadsTest, AFirstOpenCountsByTheIndexAndTheRestFollowsAfterTheOpen)
{
    constexpr int kEintraege = 4000;
    AlbumAnlegen(kEintraege, 9, 7, 5);
    const std::uint64_t groesse = fs::file_size(Tabellendatei());
    werkstatt->dienste.Ini().INIWriteBool("Einstellungen Hauptprogramm", "ErstStart", false);
    int lebend = 0, markiert = 0, ohneText = 0;
    double bytes = 0;
    for (int i = 1; i <= kEintraege; ++i) {
        if (i % 9 == 0)
            continue;
        ++lebend;
        markiert += i % 7 == 0 ? 1 : 0;
        ohneText += i % 5 == 0 ? 1 : 0;
        bytes += 1000.0 + i;
    }
    const std::map<std::string, std::string> gezaehlt = {{"SAETZE", std::to_string(lebend)},
                                                        {"MARKIERTE", std::to_string(markiert)},
                                                        {"MITDESC", std::to_string(lebend - ohneText)},
                                                        {"OHNEDESC", std::to_string(ohneText)},
                                                        {"PICBYTES", std::to_string(std::llround(bytes))}};

    TabellenLeseZaehlen();
    {
        TPromptScript script;
        script.AnswerValue("Urlaubsalbum", "Geben Sie eine kurze Beschreibung ein");
        ASSERT_EQ(Album().Oeffnen(), 1);
    }
    TabellenLesenEnde();
    EXPECT_LT(leseaufrufe, 50);
    EXPECT_LT(gemappt, groesse / 10) << "of a table of " << groesse << " bytes";
    // The row is there with the counts of the index; the rest follows,
    // from the index too: no record is read for it.
    std::map<std::string, std::string> sofort = gezaehlt;
    for (const char* feld : {"MITDESC", "OHNEDESC", "PICBYTES"})
        sofort[feld] = "";
    EXPECT_EQ(ManagerZeile(), sofort);
    TabellenLeseZaehlen();
    ASSERT_TRUE(ZahlenAbwarten());
    TabellenLesenEnde();
    // (The open of the album on an area of its own reads its first record.)
    EXPECT_LT(leseaufrufe, 10);
    EXPECT_LT(gemappt, groesse / 10) << "of a table of " << groesse << " bytes";
    EXPECT_EQ(ManagerZeile(), gezaehlt);

    // The program ends before the figures of a new row are complete: the
    // next open gathers them.
    const auto neuerLauf = [this] {
        werkstatt.reset();
        dbe_CloseAll();
        werkstatt = std::make_unique<TAlbumWerkstatt>(dir.path(), ansicht);
        werkstatt->bilder.tabelle.GeloeschteVerbergen = true;
    };
    neuerLauf();
    for (const char* endung : {".DBF", ".CDX"})
        fs::remove(dir.path() / "db" / (fs::path(kManagerTabelle.toStdString()).stem().string() + endung));
    {
        TPromptScript script;
        werkstatt->album.ManagerErzeugen(werkstatt->umgebung.managerOrdner, kManagerTabelle);
        script.AnswerValue("Urlaubsalbum", "Geben Sie eine kurze Beschreibung ein");
        ASSERT_EQ(Album().Oeffnen(), 1);
    }
    ASSERT_EQ(ManagerZeile(), sofort);
    neuerLauf();
    {
        TPromptScript still;
        ASSERT_EQ(Album().Oeffnen(), 1);
    }
    EXPECT_TRUE(Album().ManagerZahlenLaufen());
    ASSERT_TRUE(ZahlenAbwarten());
    EXPECT_EQ(ManagerZeile(), gezaehlt);
}

// The figures the index gives are the figures the records give: entries
// without a description (empty, blanks, other white space, a zero byte
// after blanks), with one (text after white space, every other byte value
// alone), deleted ones (counting nowhere), sizes of every kind. An album
// without the tags leaves the records to be read.
TEST_F(AlbumOpenReadsTest, TheIndexGivesTheFiguresTheRecordsGive)
{
    {
        TPromptScript still;
        Album().Erzeugen(werkstatt->bilder.bereich.Ordner(), werkstatt->bilder.bereich.Name());
    }
    const std::string datei = (dir.path() / "TEST.DBF").string();
    const uint16_t vorher = dbe_WorkArea(nullptr);
    ASSERT_NE(dbe_Use(datei.c_str(), "FUELLEN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    const int breite = dbe_FieldWidth("SHORTDESC");
    const int versatz = dbe_FieldOffset("SHORTDESC") - 1;
    std::vector<std::string> texte = {"", " ", "\t", " \t\r\n ", "\xA0", " \xA0 ", "\x0B\x0C",
                                      std::string("  \0Bild", 7), std::string("\0", 1), "\tBild", " \xA0x",
                                      "\x85", "\x81", "\x1F", "Bild 1", "bild 1", "BILD 1", "\xC4rger"};
    for (int b = 1; b < 256; ++b)
        texte.push_back(std::string(1, char(b)));
    const double groessen[] = {0, 1, 1000, 123456789, 999999999.0, 42};
    std::vector<char> satz(size_t(dbe_RecSize()) + 1);
    for (size_t i = 0; i < 2 * texte.size(); ++i) {
        ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
        const double bytes = groessen[i % std::size(groessen)] + (i % 5 == 0 ? double(i) : 0);
        if (i % 11 != 3) {
            ASSERT_EQ(dbe_Replace("BYTES", DBE_REPL_DOUBLE, &bytes), 1) << dbe_LastError();
        }
        // The description's bytes as they are, zero bytes too.
        std::string text = texte[i % texte.size()];
        text.resize(size_t(breite), ' ');
        ASSERT_EQ(dbe_GetRecord(satz.data()), 1);
        std::copy(text.begin(), text.end(), satz.begin() + versatz);
        ASSERT_EQ(dbe_PutRecord(satz.data()), 1) << dbe_LastError();
        if (i % 13 == 0) {
            ASSERT_EQ(dbe_Delete(), 1);
        }
    }
    ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
    dbe_Close();
    dbe_Select(vorher);
    {
        TPromptScript still;
        ASSERT_EQ(Album().Oeffnen(), 1);  // builds the album's tags
    }
    Album().AllesSchliessen();

    // The records read one by one, as the walk over them counts.
    const auto ausDenSaetzen = [&] {
        TEintragsZahlen z;
        const uint16_t v = dbe_WorkArea(nullptr);
        EXPECT_NE(dbe_Use(datei.c_str(), "SAETZE", DBE_READONLY, DBE_TYPE_FOX), 0) << dbe_LastError();
        TDbe dbe(nullptr);
        for (uint32_t r = 1; r <= dbe_RecCount(); ++r) {
            EXPECT_EQ(dbe_Go(r), 1);
            z.Zaehlen(dbe);
        }
        dbe_Close();
        dbe_Select(v);
        return z;
    };
    const auto ausDemIndex = [&](TEintragsZahlen& z, QString& grund) {
        SortiertabelleSetzen();
        const uint16_t v = dbe_WorkArea(nullptr);
        const uint16_t bereich = dbe_Use(datei.c_str(), "INDEX", DBE_SHARED, DBE_TYPE_FOX);
        EXPECT_NE(bereich, 0) << dbe_LastError();
        uint32_t eintraege = 0, markierte = 0;
        EXPECT_TRUE(IndexZahlen(bereich, eintraege, markierte, grund)) << grund.toStdString();
        int leseaufrufe = 0;
        dbf::SetIoReadFaultHook([&](const std::string& pfad) {
            leseaufrufe += fs::path(pfad).filename() == "TEST.DBF" ? 1 : 0;
            return false;
        });
        const bool ok = IndexEintragsZahlen(bereich, eintraege, z, grund);
        dbf::SetIoReadFaultHook(nullptr);
        EXPECT_EQ(leseaufrufe, 0);
        dbe_Close();
        dbe_Select(v);
        return ok;
    };
    const TEintragsZahlen saetze = ausDenSaetzen();
    ASSERT_GT(saetze.ohneDesc, 10);
    ASSERT_GT(saetze.mitDesc, 200);
    TEintragsZahlen index;
    QString grund;
    ASSERT_TRUE(ausDemIndex(index, grund)) << grund.toStdString();
    EXPECT_EQ(index.ohneDesc, saetze.ohneDesc);
    EXPECT_EQ(index.mitDesc, saetze.mitDesc);
    EXPECT_EQ(index.picBytes, saetze.picBytes);

    // Without the tag on BYTES the index cannot answer.
    {
        const uint16_t v = dbe_WorkArea(nullptr);
        ASSERT_NE(dbe_Use(datei.c_str(), "OHNE", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        ASSERT_NE(dbe_IndexTag("", "Bytes", "Bytes", 0, 0, ""), 0) << dbe_LastError();
        dbe_Close();
        dbe_Select(v);
    }
    TEintragsZahlen ohne;
    EXPECT_FALSE(ausDemIndex(ohne, grund));
    EXPECT_FALSE(grund.isEmpty());
}

}  // namespace
