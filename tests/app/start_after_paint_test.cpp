// The program's start leaves opening the album's full-text index until its
// window has been painted; the user's first input, should it come sooner,
// waits for it. A full-text search and an edit typed right after the start
// find the index open, and a damaged index gives the same answers as a
// start that opens it at once.

#include "start_fixture.h"

#include "album_halter.h"

#include "app/lumadex_main.h"
#include "app/start_zeiten.h"
#include "platform/data/field.h"
#include "platform/ui/com_ctrls.h"
#include "platform/dbf/dbe.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"
#include "storage/tfts.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace {

class StartAfterPaintTest : public StartTest {
protected:
    void SetUp() override
    {
        // "Ende" of an earlier test ended the application's run.
        Application->ClearTerminated();
        StartTest::SetUp();
    }

    // A first start makes the standard album; three entries go in through
    // the window, so the full-text index holds them.
    void AlbumMitEintraegen()
    {
        Starten();
        ASSERT_TRUE(form->TableBilder->Active());
        for (const char* text : {"Strand am Meer", "Berg im Schnee", "Hafen bei Nacht"}) {
            form->TableBilder->Append();
            form->TableBilder->FieldByName("SHORTDESC")->SetAsString(text);
            form->TableBilder->Post();
        }
        Beenden();
        form.reset();
        dbe_CloseAll();
        Application->ClearTerminated();
    }

    // Starts as the program does (the index left for after the paint, the
    // work after the paint hooked to the window), or with the index opened
    // by the start-up itself.
    void StartenWieDasProgramm(bool spaeter)
    {
        form = std::make_unique<TMainForm>(nullptr);
        if (spaeter) {
            form->VolltextNachDemZeigen();
            form->ZaehlungNachDemZeigen();
        }
        form->DoCreate();
        TNachErstemPaint nachPaint;
        nachPaint.Danach = [this] { form->VolltextNachholen(); };
        NachErstemPaint(form->Handle(), nachPaint);
    }

    // The quick-search bar's full-text filter as the user types it.
    void Suchen(const QString& wort)
    {
        form->edSearch->SetText(QString());
        QTest::keyClicks(form->edSearch->Handle(), wort);
        form->ButFiltClick(nullptr);
    }
    std::string Filter() { return form->StatusBarBilder1->Panels()->Items(4)->Text().toStdString(); }

    // Another program adds `eintraege` entries to the album; its index is
    // then as that program leaves it: its tags built in machine order, its
    // headers without this engine's bytes (456-501), so its trees carry no
    // page checks and a count must hold them against every record.
    void EintraegeEinesAnderenProgramms(int eintraege)
    {
        const std::string dbf = (Datenbank() / "BILDER.DBF").string();
        dbe_SysProp(DBE_PROP_SORT_WEIGHTS, 0);
        bool neu = dbe_Use(dbf.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX) != 0;
        for (int i = 1; neu && i <= eintraege; ++i)
            neu = dbe_AppendBlank() != 0 &&
                  dbe_Replace("SHORTDESC", DBE_REPL_TEXT, ("Eintrag " + std::to_string(i)).c_str()) != 0;
        neu = neu && dbe_Commit() != 0 && dbe_Reindex() != 0;
        dbe_Close();
        SortiertabelleSetzen();
        ASSERT_TRUE(neu) << dbe_LastError();
        const std::filesystem::path cdx = Datenbank() / "BILDER.CDX";
        std::string b = lxtest::ReadFile(cdx);
        const auto le = [&](std::size_t at, int bytes) {
            std::uint64_t v = 0;
            for (int k = 0; k < bytes; ++k)
                v |= std::uint64_t(std::uint8_t(b.at(at + std::size_t(k)))) << (8 * k);
            return v;
        };
        // The tag directory: one leaf here, its entries' record numbers the
        // tags' header offsets.
        const std::size_t wurzel = le(0, 4);
        const int anzahl = int(le(wurzel + 2, 2)), bytes = int(le(wurzel + 23, 1)), bits = int(le(wurzel + 20, 1));
        std::vector<std::size_t> koepfe{0};
        for (int i = 0; i < anzahl; ++i)
            koepfe.push_back(le(wurzel + 24 + std::size_t(i * bytes), bytes) & ((std::uint64_t(1) << bits) - 1));
        for (const std::size_t kopf : koepfe)
            std::fill(b.begin() + std::ptrdiff_t(kopf + 456), b.begin() + std::ptrdiff_t(kopf + 502), '\0');
        lxtest::WriteFile(cdx, b);
    }
    // The album with 403 entries (more than the few whose deletion marks a
    // count looks at itself) and another program's index, which another
    // program reads all along: no open here has the table alone, so none
    // can make the index anew.
    void AlbumEinesAnderenProgrammsBeimLeser()
    {
        AlbumMitEintraegen();
        EintraegeEinesAnderenProgramms(400);
        if (HasFatalFailure())
            return;
        leser.emplace((Datenbank() / "BILDER.DBF").string(), lxtest::THalteArt::NurLesen);
        ASSERT_TRUE(leser->Haelt());
    }
    std::optional<lxtest::TAlbumHalter> leser;

    // What the engine kept of its reads of whole tables (the Windows
    // folder's "Indexpruefung"): empty until a count held a tree against
    // the records.
    bool TabelleGelesen() const
    {
        const std::filesystem::path gemerkt = windir / "Indexpruefung";
        return std::filesystem::exists(gemerkt) && !std::filesystem::is_empty(gemerkt);
    }
};

}  // namespace

TEST_F(StartAfterPaintTest, TheFirstInputFindsTheFullTextIndexOpenAndAnEditGoesIntoIt)
{
    AlbumMitEintraegen();
    StartenWieDasProgramm(true);
    // Nothing opened it yet: the start-up left it.
    EXPECT_TRUE(form->VolltextWartet());
    EXPECT_LT(form->FtsBilder->NumRecs(), 0);

    // The user types before the paint: the index is opened first.
    Suchen("schnee");
    EXPECT_FALSE(form->VolltextWartet());
    EXPECT_EQ(form->edSearch->Text(), "schnee");
    EXPECT_EQ(Filter(), "Volltextfilter gesetzt ");
    EXPECT_EQ(form->DbeBilder->GetTrimString("SHORTDESC"), "Berg im Schnee");
    form->MenuItem("BilderOhneFilter1")->Click();

    // An entry changed right after the start is found by its new word.
    form->TableBilder->First();
    form->TableBilder->Edit();
    form->TableBilder->FieldByName("SHORTDESC")->SetAsString("Vulkan am Abend");
    form->TableBilder->Post();
    Suchen("vulkan");
    EXPECT_EQ(Filter(), "Volltextfilter gesetzt ");
    EXPECT_EQ(form->DbeBilder->GetTrimString("SHORTDESC"), "Vulkan am Abend");
    EXPECT_FALSE(prompts.Gezeigt("Volltextsuche :"));
}

TEST_F(StartAfterPaintTest, ThePaintOpensTheIndexAndAMissingIndexIsStillBuiltBeforeTheWindowShows)
{
    AlbumMitEintraegen();
    StartenWieDasProgramm(true);
    ASSERT_TRUE(form->VolltextWartet());
    form->Show();
    // However long the paint takes to come on a loaded machine.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->VolltextWartet(); }, std::numeric_limits<int>::max()));
    EXPECT_EQ(form->FtsBilder->NumRecs(), 3);
    Beenden();
    form.reset();
    dbe_CloseAll();
    Application->ClearTerminated();

    // Without its index the start-up builds it as before, with its progress.
    std::filesystem::remove(Datenbank() / "BILDER.IA");
    StartenWieDasProgramm(true);
    EXPECT_FALSE(form->VolltextWartet());
    EXPECT_EQ(form->FtsBilder->NumRecs(), 3);
    EXPECT_TRUE(std::filesystem::exists(Datenbank() / "BILDER.IA"));
}

TEST_F(StartAfterPaintTest, ADamagedIndexAnswersAsWhenTheStartUpOpensItAtOnce)
{
    AlbumMitEintraegen();
    lxtest::WriteFile(Datenbank() / "BILDER.IA", std::string(4096, 'x'));
    struct Ergebnis {
        int Eintraege;
        std::string Filter;
        QStringList Texte;
    };
    std::vector<Ergebnis> ergebnisse;
    for (const bool spaeter : {false, true}) {
        StartenWieDasProgramm(spaeter);
        EXPECT_EQ(form->VolltextWartet(), spaeter);
        prompts.Texte.clear();
        Suchen("schnee");
        EXPECT_FALSE(form->VolltextWartet());
        ergebnisse.push_back({form->FtsBilder->NumRecs(), Filter(), prompts.Texte});
        Beenden();
        form.reset();
        dbe_CloseAll();
        Application->ClearTerminated();
    }
    EXPECT_LT(ergebnisse[0].Eintraege, 0);  // unusable
    EXPECT_EQ(ergebnisse[1].Eintraege, ergebnisse[0].Eintraege);
    EXPECT_EQ(ergebnisse[1].Filter, ergebnisse[0].Filter);
    EXPECT_EQ(ergebnisse[1].Texte, ergebnisse[0].Texte);
    EXPECT_FALSE(ergebnisse[0].Texte.isEmpty());
}

// On an album whose index another program wrote, the count of the shown
// entries must read the whole table (on a CD, many seconds): at the
// program's start no count runs before the window's first paint; the
// paint shows that the count is being made, and the count follows it.
TEST_F(StartAfterPaintTest, AnAlbumOfAnotherProgramIsCountedOnlyAfterTheFirstPaint)
{
    ASSERT_NO_FATAL_FAILURE(AlbumEinesAnderenProgrammsBeimLeser());
    ASSERT_FALSE(TabelleGelesen());
    StartenWieDasProgramm(true);
    ASSERT_TRUE(form->TableBilder->Active());
    // What the start-up posted runs too, as before the program shows its window.
    QCoreApplication::processEvents();
    EXPECT_FALSE(TabelleGelesen()) << "the whole table was read before the window was shown";
    EXPECT_TRUE(form->SatzAnzahlVorgemerkt());
    form->Show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->SatzAnzahlVorgemerkt(); }, std::numeric_limits<int>::max()));
    EXPECT_EQ(form->StatusBarBilder1->Panels()->Items(1)->Text(), "403 von 403 Einträge angezeigt");
    EXPECT_TRUE(TabelleGelesen()) << "the count did not hold the index against the records";
}

// Work the user did not ask for (the filter dialogs' preparation in idle
// time) runs under TNurWasSofortGeht: where it would have to read the whole
// table for another program's index, the read stops at its first step and
// the work is left; the same count given by the user reads it and answers.
TEST_F(StartAfterPaintTest, WorkNobodyAskedForLeavesTheReadOfAWholeTableToTheCommand)
{
    ASSERT_NO_FATAL_FAILURE(AlbumEinesAnderenProgrammsBeimLeser());
    const std::string dbf = (Datenbank() / "BILDER.DBF").string();
    ASSERT_NE(dbe_Use(dbf.c_str(), "", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    dbe_SetAreaDeleted(1);
    const int tag = dbe_TagArea("SHORTDESC");
    ASSERT_GT(tag, 0);
    dbe_SetOrder(tag);
    {
        // A clock that moves a second at each look: the read tells its
        // progress at its first step, however small and fast the table.
        std::atomic<int> sekunden = 0;
        dbf::SetLockWaitClock({[&] { return dbf::LockWaitTime{} + std::chrono::seconds(++sekunden); }, {}});
        TNurWasSofortGeht nurSofort;
        EXPECT_EQ(dbe_QueryRecCount(), 0u);
        EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_BUSY) << dbe_LastError();
        EXPECT_TRUE(nurSofort.Gestoppt());
        dbf::SetLockWaitClock({});
    }
    EXPECT_FALSE(TabelleGelesen());
    EXPECT_EQ(dbe_QueryRecCount(), 403u) << dbe_LastError();
    EXPECT_TRUE(TabelleGelesen());
    dbe_Close();
}

// The count after the paint tells its read of the whole table, and Esc
// stops it: the panel says so, and no box comes (the user asked for the
// stop; nothing failed).
TEST_F(StartAfterPaintTest, EscStopsTheCountAfterThePaintWithoutABox)
{
    ASSERT_NO_FATAL_FAILURE(AlbumEinesAnderenProgrammsBeimLeser());
    StartenWieDasProgramm(true);
    ASSERT_TRUE(form->TableBilder->Active());
    // The read tells its progress at its first step (a clock that moves a
    // second at each look), and the user presses Esc as it is told.
    std::atomic<int> sekunden = 0;
    dbf::SetLockWaitClock({[&] { return dbf::LockWaitTime{} + std::chrono::seconds(++sekunden); }, {}});
    QStringList hinweise;
    SetAlbumWaitNotice([&](const QString& text) {
        hinweise << text;
        if (!text.isEmpty())
            QCoreApplication::postEvent(form->Handle(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    form->Show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->SatzAnzahlVorgemerkt(); }, std::numeric_limits<int>::max()));
    dbf::SetLockWaitClock({});
    SetAlbumWaitNotice(nullptr);
    ASSERT_FALSE(hinweise.isEmpty());
    EXPECT_TRUE(hinweise.front().startsWith("Prüfe den Index des Albums BILDER.DBF an seinen Einträgen: "))
        << hinweise.front().toStdString();
    EXPECT_EQ(form->StatusBarBilder1->Panels()->Items(1)->Text(), "? Einträge angezeigt (Zählen abgebrochen)");
    EXPECT_FALSE(prompts.Gezeigt("abgebrochen")) << prompts.Texte.join(" | ").toStdString();
    EXPECT_FALSE(TabelleGelesen());
}
