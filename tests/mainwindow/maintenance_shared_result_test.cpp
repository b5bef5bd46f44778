// The result of the searches for pictures of equal size, which the album
// shows as a query of the entries found, stays as it was found while
// another program saves: an entry outside the result deleted there leaves
// the shown entries as they are; an entry of the result deleted there drops
// out (deleted entries are hidden). The surplus of the duplicates search
// belongs to the query it made, and the status line's byte sum adds the rows
// shown.
#include "maintenance_fixture.h"

#include "platform/dbf/lock_wait.h"
#include "platform/ui/menus.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

void Klick(TMainForm& f, const char* handler) { f.Handler(handler)(nullptr); }

}  // namespace

class MaintenanceSharedResultTest : public MaintenanceTest {
protected:
    // Another program opens the album shared, deletes entry `n` and commits.
    void AnderswoLoeschen(uint32_t n)
    {
        const std::string file = File("TEST.DBF");
        // (No start of a check's process under way on its thread: the fork
        // would copy its turn as held, and the child would wait for ever.)
        form->Album().Volltextpruefung().Abwarten();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Another program: none of this one's ways of waiting (the
            // window's busy cursor, its Esc).
            dbf::SetLockWaitObserver(nullptr);
            dbf::SetLockWaitClock({});
            const bool ok = dbe_Use(file.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX) && dbe_Go(n) &&
                            dbe_Delete() && dbe_Commit();
            if (!ok) std::fprintf(stderr, "the other program: %s\n", dbe_LastError());
            std::_Exit(ok ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program could not delete";
    }

    // Entries 1 to 3 one picture in three folders, 4 and 5 another one in
    // two; "Doppelte Bilder ermitteln" in surplus mode shows 2, 3 and 5.
    void UeberschussGezeigt()
    {
        auto e = std::vector<TTestEintrag>(5, TTestEintrag{"bild"});
        const char* pfade[] = {"C:\\x\\bild.jpg", "C:\\y\\bild.jpg", "C:\\z\\bild.jpg",
                               "C:\\x\\andere.jpg", "C:\\y\\andere.jpg"};
        for (size_t i = 0; i < e.size(); ++i) {
            e[i].Pfad = pfade[i];
            e[i].Bytes = i < 3 ? 500 : 200;
        }
        AlbumAnlegen("TEST.DBF", e);
        Oeffnen();
        form->Einstellungen().Setzen("Sicherheitsabfragen", false);
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrYes, "gleichen Dateinamen")
            .Answer(TPromptKind::Dialog, mrYes, "überschüssigen")
            .Modal(NachrichtOk());
        Klick(*form, "DoppelteBilder1Click");
    }

    // The entries the album shows, by record number, and its count of them.
    std::vector<uint32_t> Gezeigt()
    {
        std::vector<uint32_t> nummern;
        TDbe& dbe = *form->DbeBilder;
        // (A failed move raises EDatabaseError.)
        for (dbe.GoTop(); !dbe.Eof() && nummern.size() < 10; dbe.Skip(1))
            nummern.push_back(dbe.RecNo());
        std::sort(nummern.begin(), nummern.end());
        EXPECT_EQ(dbe.QueryRecCount(), nummern.size());
        return nummern;
    }

    // Entries 1 to 3 the same picture in three folders, 4 another one; the
    // command `befehl` (its questions answered by `antworten`) finds 1 to 3.
    void Pruefen(const char* befehl, const std::function<void(TPromptScript&)>& antworten)
    {
        auto e = std::vector<TTestEintrag>(4, TTestEintrag{"bild"});
        const char* pfade[] = {"C:\\x\\bild.jpg", "C:\\y\\bild.jpg", "C:\\z\\bild.jpg", "C:\\z\\andere.jpg"};
        for (size_t i = 0; i < e.size(); ++i) {
            e[i].Pfad = pfade[i];
            e[i].Bytes = i < 3 ? 500 : 200;
        }
        AlbumAnlegen("TEST.DBF", e);
        Oeffnen();
        {
            TPromptScript script;
            antworten(script);
            Klick(*form, befehl);
        }
        ASSERT_EQ(Gezeigt(), (std::vector<uint32_t>{1, 2, 3}));

        AnderswoLoeschen(4);
        EXPECT_EQ(Gezeigt(), (std::vector<uint32_t>{1, 2, 3})) << "after an entry outside the result was deleted";
        AnderswoLoeschen(2);
        EXPECT_EQ(Gezeigt(), (std::vector<uint32_t>{1, 3})) << "after an entry of the result was deleted";
    }
};

TEST_F(MaintenanceSharedResultTest, EqualSizesStayWhileAnotherProgramSaves)
{
    Pruefen("BildermitgleicherGroesseermitteln1Click",
            [](TPromptScript& script) { script.Answer(TPromptKind::Dialog, mrYes, "auf gleicher Größe"); });
}

TEST_F(MaintenanceSharedResultTest, DuplicatesStayWhileAnotherProgramSaves)
{
    Pruefen("DoppelteBilder1Click", [](TPromptScript& script) {
        script.Answer(TPromptKind::Dialog, mrYes, "gleichen Dateinamen")
            .Answer(TPromptKind::Dialog, mrNo, "überschüssigen")
            .Modal(NachrichtOk());
    });
}


// "Doppelte Bilder ermitteln", only the surplus: each picture keeps its first
// entry and the others show. When another program deletes a kept entry
// meanwhile, deleting the shown entries still leaves every picture one
// entry: the group whose kept entry is gone keeps its first shown one, and
// the message says so.
TEST_F(MaintenanceSharedResultTest, DeletingTheSurplusKeepsAnEntryOfEachPictureWhenAnotherProgramDeletedTheKeptOne)
{
    UeberschussGezeigt();
    ASSERT_EQ(Gezeigt(), (std::vector<uint32_t>{2, 3, 5}));
    // The status says that a filter is in force, and the reset ends it.
    EXPECT_EQ(form->StatusBarBilder1->Panels()->Items(4)->Text(), "Filter=Doppelte Bilder");
    EXPECT_TRUE(form->ButNoneFilter->Enabled());

    AnderswoLoeschen(1);
    TAlleJa prompts;
    form->Wartung().BilderSatzLoeschen(3);
    ASSERT_EQ(prompts.Texte.size(), 1u);
    EXPECT_TRUE(prompts.Enthaelt("1 der angezeigten Einträge wurden nicht gelöscht")) << prompts.Texte[0].toStdString();
    const auto s = Lesen();
    ASSERT_EQ(s.size(), 5u);
    const std::vector<bool> geloescht{true, false, true, false, true};
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(s[i].Geloescht, geloescht[i]) << "entry " << i + 1;
}

// The surplus of a duplicates search belongs to the query it made: in
// another album opened afterwards, deleting the shown entries deletes them
// all, whatever record numbers the search's groups had there.
TEST_F(MaintenanceSharedResultTest, TheSurplusOfASearchDoesNotFollowIntoAnotherAlbum)
{
    UeberschussGezeigt();
    ASSERT_EQ(Gezeigt(), (std::vector<uint32_t>{2, 3, 5}));

    // Another album, five other pictures; the same record numbers shown.
    std::vector<TTestEintrag> andere;
    for (int n = 1; n <= 5; ++n) {
        TTestEintrag t{"anders" + std::to_string(n)};
        t.Pfad = "C:\\w\\anders" + std::to_string(n) + ".jpg";
        andere.push_back(t);
    }
    AlbumAnlegen("ANDERES.DBF", andere);
    form->Album().AllesSchliessen();
    form->BereichBilder().NameSetzen("ANDERES.DBF");
    {
        TPromptScript script;
        ASSERT_EQ(form->BilderDBFOeffnen(), 1);
    }
    form->DbeBilder->Query(".F.");
    for (uint32_t n : {2u, 3u, 5u})
        form->DbeBilder->SetQueryBit(n, true);
    form->TableBilder->Refresh();
    ASSERT_EQ(Gezeigt(), (std::vector<uint32_t>{2, 3, 5}));

    TAlleJa prompts;
    form->Wartung().BilderSatzLoeschen(3);
    EXPECT_FALSE(prompts.Enthaelt("nicht gelöscht")) << (prompts.Texte.empty() ? "" : prompts.Texte[0].toStdString());
    const auto s = Lesen(File("ANDERES.DBF"));
    ASSERT_EQ(s.size(), 5u);
    const std::vector<bool> geloescht{false, true, true, false, true};
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(s[i].Geloescht, geloescht[i]) << "entry " << i + 1;
}

// The surplus of a duplicates search belongs to the query it made. A pack
// renumbers the entries: the search's result goes, and the album shows every
// entry. A full-text filter afterwards also shows its hits as bits set on an
// empty query; deleting the shown entries then deletes the full-text hit, and
// no group of the old search keeps it back.
TEST_F(MaintenanceSharedResultTest, TheSurplusOfASearchIsGoneAfterAPackAndAFullTextFilter)
{
    // 1 and 2 deleted, 3 and 4 one picture in two folders, 5 and 6 two others.
    std::vector<TTestEintrag> e(6);
    const char* pfade[] = {"C:\\w\\weg1.jpg", "C:\\w\\weg2.jpg", "C:\\x\\bild.jpg",
                           "C:\\y\\bild.jpg", "C:\\x\\pferd.jpg", "C:\\x\\katze.jpg"};
    const char* texte[] = {"weg", "weg", "bild", "bild", "pferd", "katze"};
    for (size_t i = 0; i < e.size(); ++i) {
        e[i].ShortDesc = texte[i];
        e[i].Pfad = pfade[i];
        e[i].Bytes = double(100 * (i + 1));
        e[i].Geloescht = i < 2;
    }
    e[3].Bytes = e[2].Bytes;
    AlbumAnlegen("TEST.DBF", e);
    Oeffnen();
    form->Einstellungen().Setzen("Sicherheitsabfragen", false);
    {
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrYes, "gleichen Dateinamen")
            .Answer(TPromptKind::Dialog, mrYes, "überschüssigen")
            .Modal(NachrichtOk());
        Klick(*form, "DoppelteBilder1Click");
    }
    ASSERT_EQ(Gezeigt(), (std::vector<uint32_t>{4}));

    {
        TAlleJa prompts;
        form->BilderDBFpacken1Click(nullptr);
    }
    // Now 1 and 2 the picture, 3 the horse, 4 the cat; the search's result
    // went with the old numbers, the album shows every entry.
    ASSERT_EQ(Lesen().size(), 4u);
    EXPECT_EQ(Gezeigt(), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(form->StatusBarBilder1->Panels()->Items(4)->Text(), "Kein Filter gesetzt");
    {
        TAlleJa prompts;
        form->edSearch->SetText("katze");
        form->ButFiltClick(nullptr);
    }
    ASSERT_EQ(Gezeigt(), (std::vector<uint32_t>{4}));

    TAlleJa prompts;
    form->Wartung().BilderSatzLoeschen(3);
    EXPECT_FALSE(prompts.Enthaelt("nicht gelöscht")) << (prompts.Texte.empty() ? "" : prompts.Texte[0].toStdString());
    const auto s = Lesen();
    ASSERT_EQ(s.size(), 4u);
    const std::vector<bool> geloescht{false, false, false, true};
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(s[i].Geloescht, geloescht[i]) << "entry " << i + 1;
}

// The same with no pack between: after the search, another program deletes
// the entry the search kept of a picture, and the user filters by full text
// to the other entry of it. That filter is no surplus of the search:
// deleting the shown entries deletes it.
TEST_F(MaintenanceSharedResultTest, AFullTextFilterAfterTheSearchDeletesWhatItShows)
{
    UeberschussGezeigt();
    ASSERT_EQ(Gezeigt(), (std::vector<uint32_t>{2, 3, 5}));
    AnderswoLoeschen(4);
    {
        TAlleJa prompts;
        form->edSearch->SetText("andere");
        form->ButFiltClick(nullptr);
    }
    ASSERT_EQ(Gezeigt(), (std::vector<uint32_t>{5}));

    TAlleJa prompts;
    form->Wartung().BilderSatzLoeschen(3);
    EXPECT_FALSE(prompts.Enthaelt("nicht gelöscht")) << (prompts.Texte.empty() ? "" : prompts.Texte[0].toStdString());
    const auto s = Lesen();
    ASSERT_EQ(s.size(), 5u);
    const std::vector<bool> geloescht{false, false, false, true, true};
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(s[i].Geloescht, geloescht[i]) << "entry " << i + 1;
}

// The byte sum of the status line adds the sizes of the rows the grid shows:
// without a filter a deleted entry is no row; under the equal-size search
// and under a full-text filter it is the sum of their hits.
TEST_F(MaintenanceSharedResultTest, TheByteSumAddsTheRowsTheGridShows)
{
    std::vector<TTestEintrag> e(5);
    const char* texte[] = {"hund", "weg", "bild", "bild", "katze"};
    const double bytes[] = {1000, 2000, 3000, 3000, 5000};
    for (size_t i = 0; i < e.size(); ++i) {
        e[i].ShortDesc = texte[i];
        e[i].Pfad = "C:\\x\\" + std::string(texte[i]) + std::to_string(i) + ".jpg";
        e[i].Bytes = bytes[i];
    }
    e[1].Geloescht = true;
    AlbumAnlegen("TEST.DBF", e);
    form->Einstellungen().Setzen("BilderbytesAddieren", true);
    Oeffnen();
    // As the program runs: with the album's second view open.
    ASSERT_EQ(form->Bilder2DBFOeffnen(), 1);
    form->BilderSatzAnzahlZeigen();
    const auto summe = [this] { return form->StatusBarBilder1->Panels()->Items(2)->Text().toStdString(); };
    EXPECT_EQ(summe(), "12.000");

    {
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrYes, "auf gleicher Größe");
        Klick(*form, "BildermitgleicherGroesseermitteln1Click");
    }
    ASSERT_EQ(Gezeigt(), (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(summe(), "6.000");

    {
        TAlleJa prompts;
        form->MenuItem("BilderOhneFilter1")->Click();
        EXPECT_EQ(summe(), "12.000");
        form->edSearch->SetText("katze");
        form->ButFiltClick(nullptr);
    }
    ASSERT_EQ(Gezeigt(), (std::vector<uint32_t>{5}));
    EXPECT_EQ(summe(), "5.000");
}

// The byte sum walks the album's area over the grid's rows and puts it back
// on the row the grid stands on: the grid's current entry is the same
// afterwards, and its next row is the one after it.
TEST_F(MaintenanceSharedResultTest, TheByteSumLeavesTheGridOnItsRow)
{
    std::vector<TTestEintrag> e(5);
    for (size_t i = 0; i < e.size(); ++i) {
        e[i].ShortDesc = "bild" + std::to_string(i + 1);
        e[i].Pfad = "C:\\x\\" + e[i].ShortDesc + ".jpg";
        e[i].Bytes = double(1000 * (i + 1));
    }
    AlbumAnlegen("TEST.DBF", e);
    form->Einstellungen().Setzen("BilderbytesAddieren", true);
    Oeffnen();
    form->TableBilder->First();
    form->TableBilder->Next();
    form->TableBilder->Next();
    const auto beschreibung = [this] {
        return form->TableBilder->FieldByName("SHORTDESC")->AsString().trimmed().toStdString();
    };
    ASSERT_EQ(beschreibung(), "bild3");
    const uint32_t satz = form->DbeBilder->RecNo();
    // The sum is read anew at the next count.
    form->Anzeige().LetzteSatzanzahl = -1;
    form->BilderSatzAnzahlZeigen();
    EXPECT_EQ(form->StatusBarBilder1->Panels()->Items(2)->Text().toStdString(), "15.000");
    EXPECT_EQ(form->DbeBilder->RecNo(), satz);
    EXPECT_EQ(beschreibung(), "bild3");
    form->TableBilder->Next();
    EXPECT_EQ(beschreibung(), "bild4");
    EXPECT_EQ(form->DbeBilder->RecNo(), satz + 1);
}
