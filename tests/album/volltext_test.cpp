// The open album's full-text index beside other programs of the album: a
// rebuild keeps the file the others have open, and what they add during it
// lands under its record's number; a rebuild that never finishes leaves the
// old entries; an index behind its album is brought in step when the album
// is opened. The other program is this test program started again as a
// helper process (volltext_helfer.h) that works on the album as another copy
// of the program would.
#include "offenes_album_fixture.h"

#include "album_ansicht_protokoll.h"
#include "album_halter.h"
#include "seiten_pruefung.h"
#include "volltext_helfer.h"
#include "volltext_pruefung_helfer.h"
#include "album/volltext_pruefung.h"
#include "platform/core/win_path.h"
#include "bridge_test.h"
#include "album/album_record.h"
#include "platform/dbf/dbe.h"
#include "platform/fts/fts.h"
#include "platform/ui/prompt_script.h"
#include "shared/qk_ini.h"
#include "storage/tfts.h"

#include <QDate>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

LXTEST_VOLLTEXT_HELFER_TEST()

namespace {

namespace fs = std::filesystem;
using lxtest::volltext::TRolle;
using lxtest::volltext::TVolltextHelfer;

ino_t Inode(const fs::path& datei)
{
    struct stat info {};
    return ::stat(datei.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The description of record n: unique as a search word ("motiv07x").
std::string Motiv(int n, const char* stand)
{
    char text[32];
    std::snprintf(text, sizeof text, "Motiv%02dx %s", n, stand);
    return text;
}

// The search word of record n ("motiv07x").
std::string Suchwort(int n)
{
    char wort[32];
    std::snprintf(wort, sizeof wort, "motiv%02dx", n);
    return wort;
}

class VolltextTest : public BridgeTestBase {
protected:
    void SetUp() override
    {
        BridgeTestBase::SetUp();
        werkstatt = std::make_unique<TAlbumWerkstatt>(dir.path(), ansicht);
    }
    void TearDown() override
    {
        werkstatt.reset();
        dbe_CloseAll();
        BridgeTestBase::TearDown();
    }

    TArbeitsbereich& Bilder() { return werkstatt->bilder.bereich; }
    TFts& Fts() { return *werkstatt->bilder.fts; }
    fs::path Datei(const char* name) const { return dir.path() / name; }

    // TEST.DBF with `anzahl` entries "MotivNNx alt", opened in the work
    // area with its full-text index built.
    void AlbumMitIndex(int anzahl)
    {
        TPromptScript still;
        Bilder().Erzeugen(Bilder().Dateien(), kAlbumFelder);
        Beschreiben(anzahl, "alt", true);
        ASSERT_TRUE(Bilder().Oeffnen(false));
        ASSERT_TRUE(Bilder().FtsOeffnen(QStringLiteral("Test, ")));
        ASSERT_EQ(Fts().NumRecs(), anzahl);
    }
    // Writes the descriptions "MotivNNx <stand>" of records 1..anzahl through
    // an engine area of its own (appending them when `neu`), past the
    // full-text index, as another program's change it has not indexed.
    void Beschreiben(int anzahl, const char* stand, bool neu = false)
    {
        const uint16_t vorher = dbe_WorkArea(nullptr);
        ASSERT_NE(dbe_Use(Datei("TEST.DBF").c_str(), "BESCHREIBEN", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
        for (int n = 1; n <= anzahl; ++n) {
            if (neu) {
                ASSERT_EQ(dbe_AppendBlank(), 1);
            } else {
                ASSERT_EQ(dbe_Go(uint32_t(n)), 1);
            }
            ASSERT_EQ(dbe_Replace("SHORTDESC", DBE_REPL_TEXT, Motiv(n, stand).c_str()), 1);
        }
        ASSERT_EQ(dbe_Commit(), 1);
        dbe_Close();
        dbe_Select(vorher);
    }
    // Record n gets the description "MotivNNx <stand>" from another engine
    // area and is saved as the open album saves an entry: its full-text
    // entry is put after the save (as the table's AfterPost does), with no
    // question asked. Beside another copy that holds the index, the wait for
    // it runs out at once (the wait's clock moves a second a pause).
    void Speichern(int n, const char* stand)
    {
        Aendern(n, stand);
        Bilder().Dbe()->Go(uint32_t(n));
        lxtest::TSchnelleWartezeit schnell;
        TPromptScript still;
        werkstatt->album.VolltextEintragen();
    }
    // Record n gets the description "MotivNNx <stand>" (deleted with
    // `loeschen`) from another engine area, past the full-text index.
    void Aendern(int n, const char* stand, bool loeschen = false)
    {
        const uint16_t vorher = dbe_WorkArea(nullptr);
        ASSERT_NE(dbe_Use(Datei("TEST.DBF").c_str(), "AENDERN", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
        ASSERT_EQ(dbe_Go(uint32_t(n)), 1);
        ASSERT_EQ(dbe_Replace("SHORTDESC", DBE_REPL_TEXT, Motiv(n, stand).c_str()), 1);
        if (loeschen) {
            ASSERT_EQ(dbe_Delete(), 1);
        }
        ASSERT_EQ(dbe_Commit(), 1);
        dbe_Close();
        dbe_Select(vorher);
    }
    bool Vorgemerkt() const { return !Marken().empty(); }
    // The records marked beside the index.
    std::vector<int> Marken() const
    {
        FtsPendingMarks marken;
        EXPECT_EQ(FtsPending(Datei("TEST.IA").c_str(), marken), 0);
        return marken.recNos;
    }
    // Record 5 gets the description "Motiv05x geaendert" while another copy
    // holds the index for a build: its entry is left for later (marked), the
    // index keeps its old text. That copy then drops its build.
    void FuenfBesideABuildGeaendert()
    {
        TVolltextHelfer bau(TRolle::BauHalten, Datei("TEST.DBF"));
        ASSERT_EQ(bau.Hoeren(), 'b');
        Speichern(5, "geaendert");
        bau.Sagen('q');
        EXPECT_EQ(bau.Ende(), 0);
        ASSERT_EQ(Marken(), std::vector<int>{5});
        ASSERT_TRUE(Treffer("geaendert").empty());
    }
    // The album and its index closed and opened again, as at the next start.
    void WiederOeffnen()
    {
        Bilder().Tabelle()->Close();
        Fts().Close();
        ASSERT_TRUE(Bilder().Oeffnen(false));
        lxtest::TSchnelleWartezeit schnell;
        TPromptScript still;
        EXPECT_FALSE(Bilder().FtsOeffnen(QStringLiteral("Test, ")));
    }
    std::vector<int> Treffer(const std::string& wort)
    {
        std::vector<int> t;
        if (Fts().SetQuery(QByteArray::fromStdString(wort)) > 0)
            for (int r = Fts().NextRec(); r > 0; r = Fts().NextRec())
                t.push_back(r);
        return t;
    }
    // Every record 1..anzahl is found by its description (and only it).
    void JederSatzGefunden(int anzahl, const char* stand)
    {
        for (int n = 1; n <= anzahl; ++n)
            EXPECT_EQ(Treffer(Suchwort(n)), std::vector<int>{n}) << Suchwort(n);
        EXPECT_EQ(Fts().SetQuery(QByteArray(stand)), anzahl) << stand;
    }

    TAlbumAnsichtProtokoll ansicht;
    std::unique_ptr<TAlbumWerkstatt> werkstatt;
};

// The rebuild while another copy of the program adds a picture: the other
// copy's handle stays valid, it finds the old entries while the rebuild
// runs, its entry waits for the rebuild and lands under its record's number;
// afterwards every record is found by its text, and the file is the same.
TEST_F(VolltextTest, ARebuildBesideAnotherCopyThatAddsKeepsItsHandleAndItsNumbers)
{
    AlbumMitIndex(30);
    const ino_t inode = Inode(Datei("TEST.IA"));
    Beschreiben(30, "neu");
    TVolltextHelfer nebenan(TRolle::Nebenan, Datei("TEST.DBF"));
    ASSERT_EQ(nebenan.Hoeren(), 'r');

    std::string worte;
    QObject zeitgeber;  // the calls posted end with it
    const int vorDemBau = Fts().Handle();
    std::function<void()> mitten = [&] {
        if (Fts().Handle() == vorDemBau || Fts().NumRecs() < 10) {
            QTimer::singleShot(0, &zeitgeber, mitten);
            return;
        }
        nebenan.Sagen('a');
        worte += nebenan.Hoeren();
        worte += nebenan.Hoeren();
    };
    QTimer::singleShot(0, &zeitgeber, mitten);
    {
        TPromptScript still;
        Bilder().FtsAufbauen(QStringLiteral("Test, "));
    }
    if (worte.empty())
        nebenan.Sagen('a');  // (the rebuild let no events through)
    EXPECT_EQ(worte, "sw") << "s: the picture came in during the rebuild, w: its entry waited";
    EXPECT_EQ(nebenan.Bericht(), "ok");
    EXPECT_EQ(nebenan.Ende(), 0);

    EXPECT_EQ(Inode(Datei("TEST.IA")), inode) << "the full-text file was replaced";
    EXPECT_EQ(Fts().NumRecs(), 31);
    JederSatzGefunden(30, "neu");
    EXPECT_EQ(Treffer("sonnenaufgang"), std::vector<int>{31});
    EXPECT_EQ(Fts().SetQuery("alt"), 0);
}

// A rebuild killed halfway (its process, SIGKILL) leaves the old entries:
// this program's handle, open throughout, finds them, the next open leaves
// them (the counts agree), and the next rebuild goes in.
TEST_F(VolltextTest, ARebuildKilledHalfwayLeavesTheOldEntries)
{
    AlbumMitIndex(30);
    Beschreiben(30, "neu");
    {
        TVolltextHelfer aufbau(TRolle::Aufbauen, Datei("TEST.DBF"));
        ASSERT_EQ(aufbau.Hoeren(), 'm');
        aufbau.Toeten();
        EXPECT_EQ(aufbau.Ende(), 100 + SIGKILL);
    }
    EXPECT_EQ(Fts().NumRecs(), 30);
    JederSatzGefunden(30, "alt");
    EXPECT_EQ(Fts().SetQuery("neu"), 0);

    EXPECT_FALSE(Bilder().FtsOeffnen(QStringLiteral("Test, ")));
    JederSatzGefunden(30, "alt");
    Bilder().FtsAufbauen(QStringLiteral("Test, "));
    JederSatzGefunden(30, "neu");
    EXPECT_TRUE(werkstatt->dienste.Aufrufe.isEmpty()) << werkstatt->dienste.Aufrufe.join("\n").toStdString();
}

// An index behind its album (another copy appended entries without their
// full-text entries, one of them deleted) is brought in step when the album
// is opened: each record gets its entry under its number, the deleted one
// an entry that is not found. An index with more entries than the album has
// records is built anew.
TEST_F(VolltextTest, AnIndexBehindItsAlbumIsBroughtInStepAtOpen)
{
    AlbumMitIndex(5);
    Bilder().Tabelle()->Close();
    Fts().Close();
    {
        TVolltextHelfer ohne(TRolle::OhneVolltext, Datei("TEST.DBF"));
        EXPECT_EQ(ohne.Ende(), 0);
    }
    ASSERT_TRUE(Bilder().Oeffnen(false));
    {
        TPromptScript still;
        EXPECT_FALSE(Bilder().FtsOeffnen(QStringLiteral("Test, "))) << "caught up, not built anew";
    }
    EXPECT_EQ(Fts().NumRecs(), 8);
    JederSatzGefunden(5, "alt");
    EXPECT_EQ(Treffer("nachzuegler"), (std::vector<int>{6, 8}));
    EXPECT_EQ(Treffer("drei"), std::vector<int>{8});

    // Fewer records than entries: the album was made anew beside its old
    // index.
    Bilder().Tabelle()->Close();
    Fts().Close();
    for (const char* datei : {"TEST.DBF", "TEST.FPT", "TEST.CDX"})
        fs::remove(Datei(datei));
    {
        TPromptScript still;
        Bilder().Erzeugen(Bilder().Dateien(), kAlbumFelder);
    }
    Beschreiben(5, "frisch", true);
    ASSERT_TRUE(Bilder().Oeffnen(false));
    {
        TPromptScript still;
        EXPECT_TRUE(Bilder().FtsOeffnen(QStringLiteral("Test, ")));
    }
    EXPECT_EQ(Fts().NumRecs(), 5);
    JederSatzGefunden(5, "frisch");
    EXPECT_EQ(Fts().SetQuery("nachzuegler"), 0);
    EXPECT_TRUE(werkstatt->dienste.Aufrufe.isEmpty()) << werkstatt->dienste.Aufrufe.join("\n").toStdString();
}

// The entry of a record whose predecessors have none yet (the scan's next
// picture after entries left for later): those are brought in first, so
// each entry has its record's number.
TEST_F(VolltextTest, AnEntryBeyondTheIndexBringsTheEntriesBeforeItFirst)
{
    AlbumMitIndex(5);
    {
        TVolltextHelfer ohne(TRolle::OhneVolltext, Datei("TEST.DBF"));
        EXPECT_EQ(ohne.Ende(), 0);
    }
    const uint16_t vorher = dbe_WorkArea(nullptr);
    ASSERT_NE(dbe_Use(Datei("TEST.DBF").c_str(), "NEU", DBE_SHARED, DBE_TYPE_FOX), 0);
    ASSERT_EQ(dbe_AppendBlank(), 1);
    ASSERT_EQ(dbe_Replace("SHORTDESC", DBE_REPL_TEXT, "Leuchtturm"), 1);
    ASSERT_EQ(dbe_Commit(), 1);
    ASSERT_EQ(dbe_RecNo(), 9u);
    std::vector<char> puffer(size_t(dbe_RecSize()) + 1, '\0');
    dbe_GetRecord(puffer.data());
    dbe_Close();
    dbe_Select(vorher);

    EXPECT_EQ(Bilder().FtsSchreiben(QByteArray(puffer.data(), int(puffer.size()) - 1), 9), 9);
    EXPECT_EQ(Fts().NumRecs(), 9);
    EXPECT_EQ(Treffer("nachzuegler"), (std::vector<int>{6, 8}));
    EXPECT_EQ(Treffer("leuchtturm"), std::vector<int>{9});
    // Record 2 saved again: its entry is replaced, nothing added.
    Bilder().Dbe()->SetOrder(0);
    Bilder().Dbe()->Go(2);
    EXPECT_EQ(Bilder().FtsSchreiben(Bilder().FtsSatzBild()), 0);
    EXPECT_EQ(Fts().NumRecs(), 9);
    EXPECT_EQ(Treffer("motiv02x"), std::vector<int>{2});
}

// A rebuild that cannot be done says so with its reason and leaves the old
// entries, open: another copy holds the index for its own build past the
// wait (the wait's clock runs out at once), or Esc stops it.
TEST_F(VolltextTest, ARebuildThatCannotBeDoneSaysWhyAndLeavesTheOldEntries)
{
    AlbumMitIndex(30);
    Beschreiben(30, "neu");
    const auto versuchen = [&](const std::function<void()>& aufbauen) {
        try {
            aufbauen();
        } catch (const EVolltextAufbau& e) {
            return e.Message;
        }
        return QString();
    };
    const QString kopf = QStringLiteral("Der Volltextindex ") + Bilder().Dateien().Ia() +
                         QStringLiteral(" konnte nicht neu aufgebaut werden: ");
    {
        TVolltextHelfer bau(TRolle::BauHalten, Datei("TEST.DBF"));
        ASSERT_EQ(bau.Hoeren(), 'b');
        lxtest::TSchnelleWartezeit schnell;
        TPromptScript still;
        const QString meldung = versuchen([&] { werkstatt->album.VolltextNeuAufbauen(); });
        EXPECT_EQ(meldung, kopf + TFts::Grund(kFtsErrBusy));
        EXPECT_GT(schnell.Pausen(), 0);
        bau.Sagen('q');
        EXPECT_EQ(bau.Ende(), 0);
    }
    EXPECT_FALSE(werkstatt->umgebung.Aufrufe.contains("VolltextNeu"));
    EXPECT_EQ(Fts().NumRecs(), 30);
    JederSatzGefunden(30, "alt");

    QWidget fenster;
    QObject zeitgeber;  // the calls posted end with it
    const int vorDemBau = Fts().Handle();
    std::function<void()> esc = [&] {
        if (Fts().Handle() == vorDemBau || Fts().NumRecs() < 10) {
            QTimer::singleShot(0, &zeitgeber, esc);
            return;
        }
        QTest::keyClick(&fenster, Qt::Key_Escape);
    };
    QTimer::singleShot(0, &zeitgeber, esc);
    {
        TPromptScript still;
        EXPECT_EQ(versuchen([&] { Bilder().FtsAufbauen(QStringLiteral("Test, ")); }),
                  kopf + QStringLiteral("ESC gedrückt"));
    }
    EXPECT_EQ(Fts().NumRecs(), 30);
    JederSatzGefunden(30, "alt");

    // Nothing in the way: the rebuild goes in.
    werkstatt->album.VolltextNeuAufbauen();
    EXPECT_TRUE(werkstatt->umgebung.Aufrufe.contains("VolltextNeu"));
    JederSatzGefunden(30, "neu");
}

// An entry saved while another copy builds the index anew, whose wait ran
// out: the other copy's build read the record before the change, so its
// entry is put from the record when that build ends, by that copy. This
// copy's handle then finds it by its new text, not its old one.
TEST_F(VolltextTest, AnEntryLeftBesideAnotherCopysBuildIsPutWhenThatBuildEnds)
{
    AlbumMitIndex(30);
    TVolltextHelfer aufbau(TRolle::Aufbauen, Datei("TEST.DBF"));
    ASSERT_EQ(aufbau.Hoeren(), 'm') << "the other copy's build holds the index, entry 5 read";
    Speichern(5, "geaendert");
    EXPECT_TRUE(werkstatt->dienste.Gerufen("der Volltexteintrag von Satz 5 wird später nachgetragen"));
    EXPECT_TRUE(Vorgemerkt());
    EXPECT_TRUE(Treffer("geaendert").empty());

    aufbau.Sagen('w');
    EXPECT_EQ(aufbau.Hoeren(), 'e');
    EXPECT_EQ(aufbau.Ende(), 0);
    EXPECT_EQ(Treffer("geaendert"), std::vector<int>{5});
    EXPECT_EQ(Treffer(Suchwort(5)), std::vector<int>{5});
    EXPECT_EQ(Fts().SetQuery("alt"), 29);
    EXPECT_EQ(Fts().NumRecs(), 30);
    EXPECT_FALSE(Vorgemerkt());
}

// The same left beside a build that is dropped (the old entries stay): the
// next entry saved puts the one left before it.
TEST_F(VolltextTest, AnEntryLeftBesideAnotherCopysBuildIsPutByTheNextWrite)
{
    AlbumMitIndex(30);
    {
        TVolltextHelfer bau(TRolle::BauHalten, Datei("TEST.DBF"));
        ASSERT_EQ(bau.Hoeren(), 'b');
        Speichern(5, "geaendert");
        bau.Sagen('q');
        EXPECT_EQ(bau.Ende(), 0);
    }
    EXPECT_TRUE(Vorgemerkt());
    EXPECT_TRUE(Treffer("geaendert").empty());

    Speichern(7, "geaendert");
    EXPECT_EQ(Treffer("geaendert"), (std::vector<int>{5, 7}));
    EXPECT_EQ(Fts().SetQuery("alt"), 28);
    EXPECT_EQ(Fts().NumRecs(), 30);
    EXPECT_FALSE(Vorgemerkt());
}

// Another copy saved an entry while this one held the index for a build,
// and ended. When the album is opened next (here by this copy), the entry
// is put: the count of entries alone would never tell it.
TEST_F(VolltextTest, AnEntryAnotherCopyLeftIsPutWhenTheAlbumIsOpenedNext)
{
    AlbumMitIndex(30);
    const std::string ia = Datei("TEST.IA").string();
    const int bau = FtsCreate(ia.c_str(), 20, 2, 1, 1);
    ASSERT_GT(bau, 0);
    {
        TVolltextHelfer bearbeiten(TRolle::Bearbeiten, Datei("TEST.DBF"));
        EXPECT_EQ(bearbeiten.Hoeren(), 'b') << "the other copy's entry was not left for later";
        EXPECT_EQ(bearbeiten.Ende(), 0);
    }
    EXPECT_EQ(FtsDiscard(bau), 0);
    EXPECT_TRUE(Vorgemerkt());
    Bilder().Tabelle()->Close();
    Fts().Close();

    ASSERT_TRUE(Bilder().Oeffnen(false));
    {
        TPromptScript still;
        EXPECT_FALSE(Bilder().FtsOeffnen(QStringLiteral("Test, ")));
    }
    EXPECT_EQ(Treffer("bearbeitet"), std::vector<int>{5});
    EXPECT_EQ(Fts().SetQuery("alt"), 29);
    EXPECT_EQ(Fts().NumRecs(), 30);
    EXPECT_FALSE(Vorgemerkt());
}

// The rebuild of an index damaged where its open does not look (the list
// of free pages in its header points past its end): made anew when no
// other copy has the file open; else it says the file is damaged and held,
// and the other copy keeps it as it is.
TEST_F(VolltextTest, TheRebuildMakesADamagedIndexAnewUnlessAnotherCopyHasItOpen)
{
    AlbumMitIndex(30);
    Beschreiben(30, "neu");
    Fts().Close();
    {
        std::string bytes = lxtest::DateiInhalt(Datei("TEST.IA"));
        ASSERT_GT(bytes.size(), 40u);
        const uint32_t seiten = uint32_t(bytes.size() / 4096) + 1000;
        for (int i = 0; i < 4; ++i) {
            bytes[size_t(32 + i)] = char(seiten >> (8 * (3 - i)));
            bytes[size_t(36 + i)] = char(i == 3 ? 1 : 0);
        }
        lxtest::WriteFile(Datei("TEST.IA"), bytes);
    }
    {
        TPromptScript still;
        EXPECT_FALSE(Bilder().FtsOeffnen(QStringLiteral("Test, ")));
    }
    ASSERT_GT(Fts().Handle(), 0) << "the damaged index no longer opens: the test does not reach the build's check";
    const ino_t inode = Inode(Datei("TEST.IA"));
    {
        TVolltextHelfer offen(TRolle::Offen, Datei("TEST.DBF"));
        ASSERT_EQ(offen.Hoeren(), 'h');
        const auto groesse = fs::file_size(Datei("TEST.IA"));
        TPromptScript still;
        try {
            werkstatt->album.VolltextNeuAufbauen();
            ADD_FAILURE() << "built beside the other copy";
        } catch (const EVolltextAufbau& e) {
            EXPECT_EQ(e.Message.toStdString(), (QStringLiteral("Der Volltextindex ") + Bilder().Dateien().Ia() +
                                                 QStringLiteral(" konnte nicht neu aufgebaut werden: ") +
                                                 TFts::Grund(kFtsErrInUse))
                                                    .toStdString());
        }
        EXPECT_TRUE(TFts::Grund(kFtsErrInUse).contains("beschädigt"));
        EXPECT_TRUE(TFts::Grund(kFtsErrInUse).contains("anderen Programm"));
        EXPECT_EQ(fs::file_size(Datei("TEST.IA")), groesse);
        offen.Sagen('q');
        EXPECT_EQ(offen.Ende(), 0);
    }
    {
        TPromptScript still;
        werkstatt->album.VolltextNeuAufbauen();
    }
    EXPECT_EQ(Inode(Datei("TEST.IA")), inode);
    EXPECT_EQ(Fts().NumRecs(), 30);
    JederSatzGefunden(30, "neu");
    EXPECT_EQ(Fts().SetQuery("alt"), 0);
}

// The marks' drain at the album's open while another copy holds the index
// for its build past the wait: the marked entry cannot be put, so its mark
// stays; when the album is opened after that build is gone, the entry is
// put from its record and the mark goes.
TEST_F(VolltextTest, ADrainThatMeetsABusyIndexKeepsItsMarks)
{
    AlbumMitIndex(30);
    FuenfBesideABuildGeaendert();
    {
        TVolltextHelfer bau(TRolle::BauHalten, Datei("TEST.DBF"));
        ASSERT_EQ(bau.Hoeren(), 'b');
        werkstatt->dienste.Aufrufe.clear();
        WiederOeffnen();
        EXPECT_TRUE(werkstatt->dienste.Gerufen("vorgemerkte Volltexteinträge werden später nachgetragen: " +
                                               TFts::Grund(kFtsErrBusy)))
            << werkstatt->dienste.Aufrufe.join("\n").toStdString();
        EXPECT_EQ(Marken(), std::vector<int>{5}) << "the mark went with its entry not put";
        bau.Sagen('q');
        EXPECT_EQ(bau.Ende(), 0);
    }
    EXPECT_TRUE(Treffer("geaendert").empty());
    WiederOeffnen();
    EXPECT_EQ(Treffer("geaendert"), std::vector<int>{5});
    EXPECT_EQ(Fts().SetQuery("alt"), 29);
    EXPECT_FALSE(Vorgemerkt());
}

// A marked record deleted before the drain: its entry is put as a deleted
// record's, which is found by no word, neither its old text nor its new.
TEST_F(VolltextTest, TheMarkOfARecordDeletedBeforeTheDrainLeavesAnEntryThatIsNotFound)
{
    AlbumMitIndex(30);
    FuenfBesideABuildGeaendert();
    Aendern(5, "geaendert", true);
    WiederOeffnen();
    EXPECT_FALSE(Vorgemerkt());
    EXPECT_EQ(Fts().NumRecs(), 30);
    EXPECT_TRUE(Treffer("geaendert").empty());
    EXPECT_TRUE(Treffer(Suchwort(5)).empty());
    EXPECT_EQ(Fts().SetQuery("alt"), 29);
    EXPECT_EQ(Treffer(Suchwort(6)), std::vector<int>{6});
}

// An index damaged where its open does not look (a free page named twice
// in the list of free pages), so that only the check before a build finds
// it:
// the rebuild makes the file anew in place. Another copy saves an entry
// while the build holds the new file, after the build read it, and leaves
// its entry for later; the drain at the build's end puts it from its
// record.
TEST_F(VolltextTest, AnEntryLeftBesideTheRebuildOfADamagedIndexIsPutWhenItEnds)
{
    AlbumMitIndex(30);
    // Built over a build of longer texts: the file has free pages.
    const auto pfade = [&](bool lang) {
        const uint16_t vorher = dbe_WorkArea(nullptr);
        ASSERT_NE(dbe_Use(Datei("TEST.DBF").c_str(), "PFADE", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
        for (uint32_t n = 1; n <= 30; ++n) {
            std::string pfad;
            for (uint32_t teil = 0; lang && pfad.size() < 220; ++teil)
                pfad += "\\ordner" + std::to_string(n * 7919 + teil * 104729);
            ASSERT_EQ(dbe_Go(n), 1);
            ASSERT_EQ(dbe_Replace("PFAD", DBE_REPL_TEXT, pfad.c_str()), 1);
        }
        ASSERT_EQ(dbe_Commit(), 1);
        dbe_Close();
        dbe_Select(vorher);
    };
    pfade(true);
    Bilder().FtsAufbauen(QStringLiteral("Test, "));
    pfade(false);
    Bilder().FtsAufbauen(QStringLiteral("Test, "));
    Beschreiben(30, "neu");
    Fts().Close();
    {
        // The first page the list of free pages names is the second one
        // too: a build would be given that page twice (SQLite does not see
        // it while it writes).
        std::string bytes = lxtest::DateiInhalt(Datei("TEST.IA"));
        const auto zahl = [&](size_t bei) {
            uint32_t v = 0;
            for (size_t i = 0; i < 4; ++i)
                v = (v << 8) | static_cast<unsigned char>(bytes[bei + i]);
            return v;
        };
        const uint32_t seite = zahl(16) >> 16;
        const uint32_t stamm = zahl(32);
        ASSERT_GT(stamm, 0u) << "no free pages";
        const size_t bei = size_t(stamm - 1) * seite;
        ASSERT_GE(zahl(bei + 4), 2u) << "fewer than two free pages on the first trunk page";
        const uint32_t zweite = zahl(bei + 12);
        for (size_t i = 0; i < 4; ++i)
            bytes[bei + 8 + i] = char(zweite >> (8 * (3 - i)));
        lxtest::WriteFile(Datei("TEST.IA"), bytes);
        ASSERT_NE(lxtest::SeitenPruefung(Datei("TEST.IA")), "ok");
    }
    const ino_t inode = Inode(Datei("TEST.IA"));
    {
        TPromptScript still;
        EXPECT_FALSE(Bilder().FtsOeffnen(QStringLiteral("Test, ")));
    }
    ASSERT_GT(Fts().Handle(), 0) << "the damaged index no longer opens: the test does not reach the build's check";

    // Once the build has read record 5, another copy saves it and, as the
    // build holds the index, leaves its entry for later.
    QObject zeitgeber;  // the calls posted end with it
    bool gespeichert = false;
    std::function<void()> speichern = [&] {
        if (Fts().NumRecs() < 10) {
            QTimer::singleShot(0, &zeitgeber, speichern);
            return;
        }
        Aendern(5, "bearbeitet");
        ASSERT_EQ(TFts::MarkPending(Bilder().Dateien().Ia(), 5), 0);
        gespeichert = true;
    };
    QTimer::singleShot(0, &zeitgeber, speichern);
    {
        TPromptScript still;
        werkstatt->album.VolltextNeuAufbauen();
    }
    ASSERT_TRUE(gespeichert);
    EXPECT_EQ(lxtest::SeitenPruefung(Datei("TEST.IA")), "ok") << "the build went into damaged pages";
    EXPECT_EQ(Inode(Datei("TEST.IA")), inode);
    EXPECT_FALSE(Vorgemerkt());
    EXPECT_EQ(Fts().NumRecs(), 30);
    EXPECT_EQ(Treffer("bearbeitet"), std::vector<int>{5});
    EXPECT_EQ(Fts().SetQuery("neu"), 29);
    EXPECT_EQ(Fts().SetQuery("alt"), 0);
}

// An index whose full-text structures are damaged while its pages are
// sound answers searches with entries missing and no error. Left open by
// another copy that wrote it and was killed, it is checked at the album's
// next open:
// found unusable, the search says so and names the rebuild command, and
// the rebuild makes it whole.
TEST_F(VolltextTest, DamagedStructuresLeftByAKilledCopyAreFoundAtTheNextOpen)
{
    AlbumMitIndex(30);
    Bilder().Tabelle()->Close();
    Fts().Close();
    {
        // The leaf of the entries' data that holds the word "alt" zeroed
        // behind its header.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Datei("TEST.IA").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db,
                               "UPDATE fts_data SET block = substr(block, 1, 8) || zeroblob(length(block) - 8)"
                               " WHERE id = (SELECT (segid << 37) + (pgno >> 1) FROM fts_idx"
                               " WHERE term <= CAST('alt' AS BLOB) ORDER BY segid DESC, term DESC LIMIT 1)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        ASSERT_EQ(lxtest::SeitenPruefung(Datei("TEST.IA")), "ok");
    }
    ASSERT_TRUE(Bilder().Oeffnen(false));
    {
        TPromptScript still;
        EXPECT_FALSE(Bilder().FtsOeffnen(QStringLiteral("Test, ")));
    }
    ASSERT_GT(Fts().Handle(), 0);
    const int gefunden = Fts().SetQuery("alt");
    ASSERT_GE(gefunden, 0) << "a search finds the damage: the test does not reach the check";
    ASSERT_NE(gefunden, 30) << "the damage no longer hides entries";
    Bilder().Tabelle()->Close();
    Fts().Close();
    {
        TVolltextHelfer offen(TRolle::Geschrieben, Datei("TEST.DBF"));
        ASSERT_EQ(offen.Hoeren(), 'w');
        offen.Toeten();
        EXPECT_EQ(offen.Ende(), 100 + SIGKILL);
    }

    ASSERT_TRUE(Bilder().Oeffnen(false));
    {
        TPromptScript still;
        EXPECT_FALSE(Bilder().FtsOeffnen(QStringLiteral("Test, ")));
    }
    EXPECT_EQ(Fts().NumRecs(), kFtsErrUnusable);
    const int antwort = Fts().SetQuery("alt");
    EXPECT_EQ(antwort, kFtsErrUnusable);
    EXPECT_TRUE(TFts::Meldung(antwort).contains("\"Nur Volltextsuche neu aufbauen\""));
    {
        TPromptScript still;
        werkstatt->album.VolltextNeuAufbauen();
    }
    JederSatzGefunden(30, "alt");
}

// A marks file that is no regular file of its own (a FIFO, whose open would
// wait for a writer for ever; a link or a second name of another file,
// through which the marks would go elsewhere) is
// left alone: the album opens, its marks are not read, and the user is told
// which file it is and what to do. An entry left for later cannot be marked
// then, and the log says why.
TEST_F(VolltextTest, AMarksFileThatIsNoRegularFileIsToldAndLeftAlone)
{
    AlbumMitIndex(30);
    const fs::path marken = Datei("TEST.IA-pending");
    const fs::path woanders = Datei("woanders.txt");
    lxtest::WriteFile(woanders, "fremd\n");
    struct Fall {
        const char* was;
        std::function<void()> machen;
        const char* art;
    };
    const Fall faelle[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(marken.c_str(), 0644), 0); }, "eine benannte Pipe (FIFO)"},
        {"link", [&] { fs::create_symlink(woanders, marken); }, "eine symbolische Verknüpfung"},
        {"hard link", [&] { fs::create_hard_link(woanders, marken); }, "ein weiterer Name (harter Link)"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        f.machen();
        werkstatt->dienste.Aufrufe.clear();
        werkstatt->dienste.Hinweise.clear();
        WiederOeffnen();
        ASSERT_EQ(werkstatt->dienste.Hinweise.size(), 1) << werkstatt->dienste.Aufrufe.join("\n").toStdString();
        const QString hinweis = werkstatt->dienste.Hinweise.front();
        EXPECT_TRUE(hinweis.contains(Bilder().Dateien().Ia() + "-pending")) << hinweis.toStdString();
        EXPECT_TRUE(hinweis.contains(QString::fromUtf8(f.art))) << hinweis.toStdString();
        EXPECT_TRUE(hinweis.contains("\"Nur Volltextsuche neu aufbauen\"")) << hinweis.toStdString();

        // Beside another copy's build the entry is left for later, but its
        // mark cannot be written.
        {
            TVolltextHelfer bau(TRolle::BauHalten, Datei("TEST.DBF"));
            ASSERT_EQ(bau.Hoeren(), 'b');
            Speichern(5, "geaendert");
            bau.Sagen('q');
            EXPECT_EQ(bau.Ende(), 0);
        }
        EXPECT_TRUE(werkstatt->dienste.Gerufen("Der Volltexteintrag von Satz 5 konnte nicht für später vorgemerkt "
                                               "werden"))
            << werkstatt->dienste.Aufrufe.join("\n").toStdString();
        EXPECT_EQ(lxtest::DateiInhalt(woanders), "fremd\n");
        fs::remove(marken);
        ASSERT_TRUE(fs::exists(woanders));
    }
    EXPECT_EQ(Fts().NumRecs(), 30);
}

// Records written past the dataset (as a move writes a picture's new
// path): each one's entry is put from the record by its number while the
// view stays on its own record; a deleted record's entry is found by no
// word; beside another copy's build the entry is left for later and put by
// the next write.
TEST_F(VolltextTest, ARecordWrittenPastTheDatasetGetsItsEntryByNumber)
{
    AlbumMitIndex(30);
    Bilder().Dbe()->SetOrder(0);
    Bilder().Dbe()->Go(2);
    Aendern(5, "verschoben");
    EXPECT_EQ(Bilder().FtsSatzSchreiben(5), 0);
    EXPECT_EQ(Bilder().Dbe()->RecNo(), 2u);
    EXPECT_EQ(Treffer("verschoben"), std::vector<int>{5});
    EXPECT_EQ(Fts().SetQuery("alt"), 29);

    Aendern(6, "verschoben", true);
    EXPECT_EQ(Bilder().FtsSatzSchreiben(6), 0);
    EXPECT_EQ(Treffer("verschoben"), std::vector<int>{5});
    EXPECT_TRUE(Treffer(Suchwort(6)).empty());

    {
        TVolltextHelfer bau(TRolle::BauHalten, Datei("TEST.DBF"));
        ASSERT_EQ(bau.Hoeren(), 'b');
        Aendern(7, "verschoben");
        lxtest::TSchnelleWartezeit schnell;
        EXPECT_EQ(Bilder().FtsSatzSchreiben(7), kFtsErrBusy);
        bau.Sagen('q');
        EXPECT_EQ(bau.Ende(), 0);
    }
    EXPECT_EQ(Marken(), std::vector<int>{7});
    Aendern(8, "verschoben");
    EXPECT_EQ(Bilder().FtsSatzSchreiben(8), 0);
    EXPECT_EQ(Treffer("verschoben"), (std::vector<int>{5, 7, 8}));
    EXPECT_FALSE(Vorgemerkt());
    EXPECT_EQ(Fts().NumRecs(), 30);
    EXPECT_EQ(Bilder().Dbe()->RecNo(), 2u);
}


// ---------------------------------------------------------------------------
// The checks of the index's structures: only after another program changed
// the index, one after another, and again later when one could not run.
// ---------------------------------------------------------------------------

// Runs of the program one after another (each a process of its own that
// opens the album and its index, and closes them): only the first checks
// the index, for each close keeps the stamp it leaves; after another
// program changed the index (also with its size and time of change as
// they were), the next run checks it again, and then no run after it.
TEST_F(VolltextTest, OnlyTheFirstRunAfterAChangeFromOutsideChecksTheIndex)
{
    AlbumMitIndex(30);
    Bilder().Tabelle()->Close();
    Fts().Close();
    const auto pruefungen = [&] {
        TVolltextHelfer programm(TRolle::Programmlauf, Datei("TEST.DBF"));
        const char wort = programm.Hoeren();
        EXPECT_EQ(programm.Ende(), 0);
        return wort - '0';
    };
    EXPECT_EQ(pruefungen(), 1) << "the first run knows no stamp of the index";
    for (int lauf = 2; lauf <= 4; ++lauf)
        EXPECT_EQ(pruefungen(), 0) << "run " << lauf << " checked an index only the program changed";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Datei("TEST.IA").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "INSERT OR REPLACE INTO recent(rowid, body) VALUES(5, 'motiv05x alt von aussen')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    EXPECT_EQ(pruefungen(), 1) << "the run after another program's change did not check the index";
    EXPECT_EQ(pruefungen(), 0);
    // Written from outside with its size and time of change as they were:
    // only its time of status change tells.
    lxtest::WriteAsBefore(Datei("TEST.IA"), 4096, 71);
    EXPECT_EQ(pruefungen(), 1) << "a change only the time of status change tells was not checked";
    EXPECT_EQ(pruefungen(), 0);
}

class VolltextPruefungTest : public VolltextTest {
protected:
    // "EINS.IA" and "ZWEI.IA", 2 000 entries each, open in `eins` and `zwei`;
    // "ZWEI.IA" is damaged inside its full-text structures, so that a
    // search for "wort1" misses its entries without an error.
    void ZweiIndexe()
    {
        for (const char* name : {"EINS.IA", "ZWEI.IA"}) {
            const int b = FtsCreate(Datei(name).c_str(), 20, 2, 1, 1);
            ASSERT_GT(b, 0);
            for (int i = 0; i < 2000; ++i)
                ASSERT_GT(FtsAdd(b, "eintrag " + std::to_string(i) + " wort" + std::to_string(i % 10)), 0);
            ASSERT_EQ(FtsClose(b), 0);
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Datei("ZWEI.IA").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "UPDATE fts_idx SET pgno = pgno + 2", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        ASSERT_GT(eins.OpenIndex(Win("EINS.IA"), 20, 0), 0);
        ASSERT_GT(zwei.OpenIndex(Win("ZWEI.IA"), 20, 0), 0);
        const int gefunden = zwei.SetQuery("wort1");
        ASSERT_GE(gefunden, 0) << "a search finds the damage: the test does not reach the check";
        ASSERT_NE(gefunden, 200) << "the damage no longer hides entries";
    }
    QString Win(const char* name) const { return *LinuxToWin(QString::fromStdString(Datei(name).string())); }

    const std::string pruefer = FtsCheckProgram();
    TFts eins{nullptr}, zwei{nullptr};
};

// A check started while another runs waits for its turn and then runs: the
// damage of the second file is found, though the first file's check still
// ran when it was started (it waits at a gate the test opens).
TEST_F(VolltextPruefungTest, ACheckStartedWhileAnotherRunsRunsAfterIt)
{
    ZweiIndexe();
    const fs::path tor = Datei("tor");
    const lxtest::TPruefEinstellungen einstellungen(
        lxtest::PruefSkript(dir.path(), "pruefer",
                            "case \"$2\" in *EINS.IA) while [ ! -e '" + tor.string() +
                                "' ]; do sleep 0.01; done;; esac\nexec '" + pruefer + "' \"$@\"\n")
            .string(),
        {});
    TVolltextPruefung pruefung(werkstatt->dienste.Ini());
    pruefung.Starten(eins, Win("EINS.IA"), {});
    pruefung.Starten(zwei, Win("ZWEI.IA"), {});
    lxtest::WriteFile(tor, "");
    pruefung.Abwarten();
    EXPECT_EQ(zwei.SetQuery("wort1"), kFtsErrUnusable);
    EXPECT_EQ(eins.SetQuery("wort1"), 200);
}

// A check that could not read the file (the check program answers so once)
// is tried again a little later, and then finds the damage.
TEST_F(VolltextPruefungTest, ACheckThatCouldNotReadTheFileIsTriedAgain)
{
    ZweiIndexe();
    const fs::path einmal = Datei("einmal");
    const lxtest::TPruefEinstellungen einstellungen(
        lxtest::PruefSkript(dir.path(), "pruefer",
                            "if [ ! -e '" + einmal.string() + "' ]; then : > '" + einmal.string() + "'\n" +
                                lxtest::Handschlag() + "exit 2\nfi\nexec '" + pruefer + "' \"$@\"\n")
            .string(),
        {});
    TVolltextPruefung pruefung(werkstatt->dienste.Ini());
    pruefung.Starten(zwei, Win("ZWEI.IA"), {});
    pruefung.Abwarten();
    EXPECT_TRUE(fs::exists(einmal)) << "the check program did not run";
    EXPECT_EQ(zwei.SetQuery("wort1"), kFtsErrUnusable);
}


// A check that can never read the file (the program answers so each time)
// is tried again a few times, then given up, and told once: the index
// could not be checked, and why.
TEST_F(VolltextPruefungTest, ACheckThatCannotReadTheFileIsTriedAFewTimesThenTold)
{
    ZweiIndexe();
    const fs::path zaehler = Datei("laeufe");
    const lxtest::TPruefEinstellungen einstellungen(
        lxtest::PruefSkript(dir.path(), "besetzt", "echo x >> '" + zaehler.string() + "'\n" + lxtest::Handschlag() + "exit 2\n")
            .string(),
        {});
    TVolltextPruefung pruefung(werkstatt->dienste.Ini());
    pruefung.NochmalNach(std::chrono::milliseconds(1));
    pruefung.Starten(zwei, Win("ZWEI.IA"), {});
    pruefung.Abwarten();
    EXPECT_FALSE(pruefung.Laeuft());
    EXPECT_EQ(lxtest::ReadFile(zaehler).size(), 2u * TVolltextPruefung::kVersuche);
    const QString hinweis = pruefung.Hinweis(Win("ZWEI.IA"));
    EXPECT_TRUE(hinweis.contains(QStringLiteral("konnte nicht auf Schäden geprüft werden"))) << hinweis.toStdString();
    EXPECT_TRUE(hinweis.contains(QStringLiteral("bei jedem Versuch"))) << hinweis.toStdString();
    EXPECT_TRUE(pruefung.Hinweis(Win("ZWEI.IA")).isEmpty()) << "told twice";
    EXPECT_TRUE(pruefung.Hinweis(Win("EINS.IA")).isEmpty()) << "told of a file that was not checked";
}

// An album reached by a second path is checked once, not again at each
// switch between its paths: its folder through a link, another name of the
// same file (as a drive letter and a share give it), its folder renamed.
// The ini file keeps one stamp for it, under its last name.
TEST_F(VolltextTest, AnIndexReachedByAnotherPathIsNotCheckedAgain)
{
    const fs::path zaehler = Datei("laeufe");
    const lxtest::TPruefEinstellungen einstellungen(
        lxtest::PruefSkript(dir.path(), "zaehlend",
                            "echo x >> '" + zaehler.string() + "'\nexec '" + FtsCheckProgram() + "' \"$@\"\n")
            .string(),
        {});
    const auto win = [](const fs::path& datei) { return *LinuxToWin(QString::fromStdString(datei.string())); };
    struct Case {
        const char* was;
        std::function<fs::path(const fs::path& echt)> zweiterPfad;
        // Made before the first open (a new name changes the file's status).
        bool vorher = false;
    };
    const Case faelle[] = {
        {"its folder through a link",
         [&](const fs::path& echt) {
             fs::create_directory_symlink(echt.parent_path(), Datei("verweis"));
             return Datei("verweis") / echt.filename();
         }},
        {"another name of the same file",
         [&](const fs::path& echt) {
             fs::create_directories(Datei("freigabe"));
             fs::create_hard_link(echt, Datei("freigabe") / echt.filename());
             return Datei("freigabe") / echt.filename();
         },
         true},
        {"its folder renamed",
         [&](const fs::path& echt) {
             fs::rename(echt.parent_path(), Datei("umbenannt"));
             return Datei("umbenannt") / echt.filename();
         }},
    };
    int k = 0;
    for (const Case& c : faelle) {
        SCOPED_TRACE(c.was);
        const fs::path echt = dir.path() / ("album" + std::to_string(k++)) / "BILDER.IA";
        fs::create_directories(echt.parent_path());
        const int b = FtsCreate(echt.c_str(), 20, 2, 1, 1);
        ASSERT_GT(b, 0);
        for (int i = 0; i < 50; ++i)
            ASSERT_GT(FtsAdd(b, "eintrag " + std::to_string(i)), 0);
        ASSERT_EQ(FtsClose(b), 0);
        FtsSoundFilesClosed();
        fs::remove(zaehler);
        werkstatt->dienste.Ini().KillSection(TVolltextPruefung::kAbschnitt);
        TVolltextPruefung pruefung(werkstatt->dienste.Ini());
        const auto oeffnen = [&](const fs::path& datei) {
            const QString ia = win(datei);
            const FtsFileStamp vorher = TVolltextPruefung::Stempel(ia);
            TFts fts(nullptr);
            ASSERT_GT(fts.OpenIndex(ia, 20, 0), 0);
            pruefung.Starten(fts, ia, vorher);
            pruefung.Abwarten();
            EXPECT_EQ(fts.SetQuery("eintrag"), 50);
            fts.Close();
            pruefung.Nachtragen();
        };
        fs::path zweiter = c.vorher ? c.zweiterPfad(echt) : fs::path();
        oeffnen(echt);
        if (!c.vorher)
            zweiter = c.zweiterPfad(echt);
        for (int mal = 0; mal < 2; ++mal) {
            oeffnen(zweiter);
            if (fs::exists(echt))
                oeffnen(echt);
        }
        EXPECT_EQ(lxtest::ReadFile(zaehler).size(), 2u) << "checked at each switch of its paths";
        TStringList gemerkt;
        werkstatt->dienste.Ini().INIReadSection(TVolltextPruefung::kAbschnitt, &gemerkt);
        EXPECT_EQ(gemerkt.Count(), 1);
    }
}

// A stamp the ini file keeps holds only while its file is provably
// unchanged since: a transaction of another SQLite program counts the
// header's change counter up, also where it leaves the file's size and
// its times as they were (a FAT medium keeps them in 2-s steps: the engine
// here reads them in such steps); a file left in WAL mode, or a stamp kept
// by an earlier version without the header's fields, proves nothing. Each
// case runs with the times as Linux keeps them and in 2-s steps.
TEST_F(VolltextTest, AKeptStampHoldsOnlyWhileTheFileIsProvablyUnchanged)
{
    const fs::path ia = Datei("STEMPEL.IA");
    const QString win = *LinuxToWin(QString::fromStdString(ia.string()));
    const int b = FtsCreate(ia.c_str(), 20, 2, 1, 1);
    ASSERT_GT(b, 0);
    for (int i = 1; i <= 200; ++i)
        ASSERT_GT(FtsAdd(b, Motiv(i, "alt")), 0);
    ASSERT_EQ(FtsClose(b), 0);
    FtsSoundFilesClosed();
    const std::string gut = lxtest::ReadFile(ia);
    const auto sql = [&](const char* befehle) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(ia.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, befehle, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    struct Fall {
        const char* was;
        std::function<void()> aendern;
        bool haelt;
        bool gleicheGroesse = true;  // the change leaves the size as it was
        // The stamp as an earlier version kept it.
        bool frueher = false;
    };
    const Fall faelle[] = {
        {"unchanged", [] {}, true},
        {"a transaction of another program",
         [&] { sql("UPDATE fts SET body = 'motiv07x neu' WHERE rowid = 7"); }, false},
        {"a transaction of another program that leaves it in WAL mode",
         [&] { sql("PRAGMA journal_mode = WAL; UPDATE fts SET body = 'motiv07x neu' WHERE rowid = 7"); }, false},
        {"unchanged, its stamp kept by an earlier version", [] {}, false, true, true},
    };
    TQKINI& ini = werkstatt->dienste.Ini();
    struct TKorn {
        ~TKorn() { FtsSetTimeGrain(std::chrono::nanoseconds(0)); }
    } kornZurueck;
    for (const auto korn : {std::chrono::nanoseconds(0), std::chrono::nanoseconds(std::chrono::seconds(2))}) {
        FtsSetTimeGrain(korn);
        for (const Fall& f : faelle) {
            SCOPED_TRACE(std::string(f.was) + (korn.count() ? ", times in 2-s steps" : ""));
            // Where the change crossed a 2-s step, its times tell it anyway:
            // such a try says nothing of the counter, and is made again.
            for (int versuch = 0;; ++versuch) {
                ASSERT_LT(versuch, 20) << "every try crossed a 2-s step";
                lxtest::WriteFile(ia, gut);
                ini.KillSection(TVolltextPruefung::kAbschnitt);
                TVolltextPruefung pruefung(ini);
                const FtsFileStamp vorher = TVolltextPruefung::Stempel(win);
                ASSERT_EQ(vorher.writeVersion, kRollbackVersion) << "the engine left the file in WAL mode";
                pruefung.Merken(win, vorher);
                if (f.frueher) {
                    TStringList gemerkt;
                    ini.INIReadSection(TVolltextPruefung::kAbschnitt, &gemerkt);
                    ASSERT_EQ(gemerkt.Count(), 1);
                    const QString wert = ini.INIReadString(TVolltextPruefung::kAbschnitt, gemerkt.Strings(0), "");
                    ASSERT_EQ(wert.count(QLatin1Char(':')), 7) << wert.toStdString();
                    ini.INIWriteString(TVolltextPruefung::kAbschnitt, gemerkt.Strings(0),
                                       wert.section(QLatin1Char(':'), 0, 5));
                }
                f.aendern();
                const FtsFileStamp jetzt = TVolltextPruefung::Stempel(win);
                if (f.gleicheGroesse) {
                    ASSERT_EQ(jetzt.size, vorher.size) << "the change does not leave the size as it was";
                }
                if (korn.count() && (jetzt.changed != vorher.changed || jetzt.statusChanged != vorher.statusChanged))
                    continue;
                EXPECT_EQ(pruefung.Gemerkt(win, jetzt), f.haelt);
                break;
            }
        }
    }
}

// A stamp kept under another folder holds for a file of the same name and
// content (its folder mounted a second time, a share and a drive mapping:
// the file's device and inode differ there), and only for it; also after a
// session through this path that only searched (by another program, which
// keeps no stamp of its own), not after one that wrote.
TEST_F(VolltextTest, AStampKeptThroughAnotherMountOfItsFolderHolds)
{
    const fs::path ia = Datei("BILDER.IA");
    const QString win = *LinuxToWin(QString::fromStdString(ia.string()));
    const int b = FtsCreate(ia.c_str(), 20, 2, 1, 1);
    ASSERT_GT(b, 0);
    ASSERT_GT(FtsAdd(b, Motiv(1, "alt")), 0);
    ASSERT_EQ(FtsClose(b), 0);
    FtsSoundFilesClosed();
    const std::string gebaut = lxtest::ReadFile(ia);
    const auto sitzung = [&](const std::function<void(int)>& arbeit) {
        const int h = FtsOpen(ia.c_str(), 20, 0);
        ASSERT_GT(h, 0);
        arbeit(h);
        EXPECT_EQ(FtsClose(h), 0);
        FtsSoundFilesClosed();
    };
    const auto anderswo = [](FtsFileStamp& s) {
        s.device += 7;
        s.inode += 1000;
    };
    struct Fall {
        const char* was;
        const char* schluessel;  // where the stamp was kept
        std::function<void(FtsFileStamp&)> anders;
        bool haelt;
        std::function<void()> danach = [] {};  // through this path, after the stamp was kept
    };
    const Fall faelle[] = {
        {"its name on another mount", "/mnt/freigabe/Alben/bilder.ia", anderswo, true},
        {"another name on another mount", "/mnt/freigabe/Alben/URLAUB.IA", anderswo, false},
        {"its name on another mount, changed since", "/mnt/freigabe/Alben/BILDER.IA",
         [&](FtsFileStamp& s) { anderswo(s); ++s.changeCounter; }, false},
        {"its name on another mount, then a session here that only searched", "/mnt/freigabe/Alben/BILDER.IA",
         anderswo, true, [&] { sitzung([](int h) { EXPECT_EQ(FtsSet(h, "motiv"), 1); }); }},
        {"its name on another mount, then a session here that wrote", "/mnt/freigabe/Alben/BILDER.IA", anderswo,
         false, [&] { sitzung([](int h) { EXPECT_EQ(FtsAdd(h, Motiv(2, "neu")), 2); }); }},
    };
    TQKINI& ini = werkstatt->dienste.Ini();
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        lxtest::WriteFile(ia, gebaut);
        ini.KillSection(TVolltextPruefung::kAbschnitt);
        FtsFileStamp gemerkt = TVolltextPruefung::Stempel(win);
        f.anders(gemerkt);
        ini.INIWriteString(TVolltextPruefung::kAbschnitt, QString::fromLatin1(f.schluessel),
                           TVolltextPruefung::Eintrag(gemerkt, QDate::currentDate().toJulianDay()));
        f.danach();
        TVolltextPruefung pruefung(ini);
        EXPECT_EQ(pruefung.Gemerkt(win, TVolltextPruefung::Stempel(win)), f.haelt);
    }
}

// The stamps the ini file keeps of files that are gone or changed are
// dropped at the first keeping of a run: a file there but changed since,
// a file gone from a folder that is there, a file whose folder is gone too
// once its stamp was last kept more than kNichtMehrNach days ago (also one
// an earlier version kept, without its day); the stamp of a file as it is
// stays, and so does a recent one whose folder is gone (a medium not
// inserted).
TEST_F(VolltextTest, StampsOfFilesGoneOrChangedAreDropped)
{
    TQKINI& ini = werkstatt->dienste.Ini();
    const auto wert = &TVolltextPruefung::Eintrag;
    const qint64 heute = QDate::currentDate().toJulianDay();
    const auto stempel = [](const fs::path& datei) {
        FtsFileStamp s;
        EXPECT_EQ(FtsStampOf(datei.c_str(), s), 0);
        return s;
    };
    const auto q = [](const fs::path& p) { return QString::fromStdString(p.string()); };
    {
        // (A file whose header is unreadable could not be proven unchanged.)
        const int gleich = FtsCreate(Datei("GLEICH.IA").c_str(), 20, 2, 1, 1);
        ASSERT_GT(gleich, 0);
        ASSERT_GT(FtsAdd(gleich, "gleich"), 0);
        ASSERT_EQ(FtsClose(gleich), 0);
        FtsSoundFilesClosed();
    }
    lxtest::WriteFile(Datei("GEAENDERT.IA"), "vorher");
    const FtsFileStamp vorher = stempel(Datei("GEAENDERT.IA"));
    lxtest::WriteAsBefore(Datei("GEAENDERT.IA"), 0, 3);
    ini.INIWriteString(TVolltextPruefung::kAbschnitt, q(Datei("GLEICH.IA")), wert(stempel(Datei("GLEICH.IA")), heute));
    ini.INIWriteString(TVolltextPruefung::kAbschnitt, q(Datei("GEAENDERT.IA")), wert(vorher, heute));
    ini.INIWriteString(TVolltextPruefung::kAbschnitt, q(Datei("WEG.IA")), wert(vorher, heute));
    ini.INIWriteString(TVolltextPruefung::kAbschnitt, q(Datei("cd") / "NEU.IA"), wert(vorher, heute - 10));
    ini.INIWriteString(TVolltextPruefung::kAbschnitt, q(Datei("cd") / "ALT.IA"),
                       wert(vorher, heute - TVolltextPruefung::kNichtMehrNach - 1));
    ini.INIWriteString(TVolltextPruefung::kAbschnitt, q(Datei("cd") / "FRUEHER.IA"), QStringLiteral("6:1:2"));
    // A sound file closed: its stamp is kept, the others looked at.
    const fs::path ia = Datei("BILDER.IA");
    const int b = FtsCreate(ia.c_str(), 20, 2, 1, 1);
    ASSERT_GT(b, 0);
    ASSERT_GT(FtsAdd(b, "eintrag"), 0);
    ASSERT_EQ(FtsClose(b), 0);
    TVolltextPruefung pruefung(ini);
    pruefung.Nachtragen();
    TStringList gemerkt;
    ini.INIReadSection(TVolltextPruefung::kAbschnitt, &gemerkt);
    QStringList namen;
    for (int i = 0; i < gemerkt.Count(); ++i)
        namen << QFileInfo(gemerkt.Strings(i)).fileName();
    namen.sort();
    EXPECT_EQ(namen.join(QLatin1Char(' ')).toStdString(), "BILDER.IA GLEICH.IA NEU.IA");
}

}  // namespace
