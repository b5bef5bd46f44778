// The open album's full-text index: built with entry n for record n, kept
// in step after posts (also beside another copy of the program that builds
// it anew), rebuilt by its command under an active filter and from a
// damaged file.
#include "main_form_fixture.h"

#include "album_halter.h"
#include "volltext_helfer.h"
#include "mainwindow/bilder_filter.h"
#include "platform/data/field.h"
#include "platform/dbf/file_io.h"
#include "platform/fts/fts.h"
#include "platform/ui/menus.h"
#include "shared/qk_ini.h"
#include "volltext_gegenprobe.h"
#include "volltext_pruefung_helfer.h"
#include "pdf_werkzeuge.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string_view>
#include <tuple>

LXTEST_VOLLTEXT_HELFER_TEST()

namespace {

using lxtest::volltext::TRolle;
using lxtest::volltext::TVolltextHelfer;

std::vector<int> Treffer(TFts* fts, const char* query)
{
    std::vector<int> found;
    if (fts->SetQuery(query) <= 0)
        return found;
    for (int r = fts->NextRec(); r > 0; r = fts->NextRec())
        found.push_back(r);
    return found;
}

// The full-text filter for `wort` on a damaged index: it says the index
// cannot be searched and names the repair ("Nur Volltextsuche neu
// aufbauen"), never "not found"; that command makes the index whole, and
// `wort` then has `treffer` hits.
void SchadenGemeldetUndBehoben(TMainForm& form, const char* wort, size_t treffer)
{
    {
        lxtest::volltext::TFilterAntworten antworten;
        form.edSearch->SetText(QString::fromLatin1(wort));
        form.ButFiltClick(nullptr);
        EXPECT_TRUE(antworten.Enthaelt("\"Nur Volltextsuche neu aufbauen\"")) << "the filter did not tell the damage";
        EXPECT_FALSE(antworten.Enthaelt("Text nicht gefunden!"));
    }
    {
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrYes, "Volltextdatenbank jetzt neu aufbauen ?");
        form.NurVolltextsucheneuaufbauen1Click(nullptr);
    }
    form.Album().Volltextpruefung().Abwarten();
    EXPECT_EQ(Treffer(form.FtsBilder, wort).size(), treffer);
}

class FulltextTest : public MainFormTest {
protected:
    void Oeffnen()
    {
        AlbumAnlegen("TEST.DBF", {{"anfang"}, {"zweiter"}, {"geloeschter", true, true}, {"vierter"}, {"fuenfter"}});
        ManagerAnlegen();
        TPromptScript script;
        ASSERT_EQ(form->BilderDBFOeffnen(), 1);
        form->OeffneBilderFTS();
        ASSERT_TRUE(std::filesystem::exists(dir / "TEST.IA"));
    }
    // Makes the album of `eintraege` and opens it with its full-text index,
    // asking nothing.
    void Oeffnen(const std::vector<TTestEintrag>& eintraege)
    {
        AlbumAnlegen("TEST.DBF", eintraege);
        ManagerAnlegen();
        {
            TPromptScript still;
            ASSERT_EQ(form->BilderDBFOeffnen(), 1);
            form->OeffneBilderFTS();
        }
        ASSERT_GT(form->FtsBilder->Handle(), 0);
    }
};

TEST_F(FulltextTest, BuildKeepsEntryNumbersEqualToRecordNumbers)
{
    Oeffnen();
    EXPECT_EQ(form->FtsBilder->NumRecs(), 5);
    EXPECT_TRUE(Treffer(form->FtsBilder, "geloeschter").empty());
    EXPECT_EQ(Treffer(form->FtsBilder, "vierter"), std::vector<int>{4});
    EXPECT_EQ(Treffer(form->FtsBilder, "fuenfter"), std::vector<int>{5});
    EXPECT_EQ(form->BereichBilder().FtsPuffer().size(), static_cast<size_t>(form->DbeBilder->RecSize()) + 1);
}

TEST_F(FulltextTest, PostsReplaceOrAddTheirEntry)
{
    Oeffnen();
    form->DbeBilder->SetOrder(0);
    form->TableBilder->First();
    form->TableBilder->Next();
    ASSERT_EQ(form->DbeBilder->RecNo(), 2u);
    form->TableBilder->Edit();
    form->TableBilder->FieldByName("SHORTDESC")->SetAsString("geaendert");
    form->TableBilder->Post();
    EXPECT_EQ(form->FtsBilder->NumRecs(), 5);
    EXPECT_EQ(Treffer(form->FtsBilder, "geaendert"), std::vector<int>{2});
    EXPECT_TRUE(Treffer(form->FtsBilder, "zweiter").empty());

    form->TableBilder->Append();
    form->TableBilder->FieldByName("SHORTDESC")->SetAsString("angehaengt");
    form->TableBilder->Post();
    EXPECT_EQ(form->FtsBilder->NumRecs(), 6);
    EXPECT_EQ(Treffer(form->FtsBilder, "angehaengt"), std::vector<int>{6});
}

TEST_F(FulltextTest, RebuildCommandIndexesAllRecordsAndKeepsTheFilter)
{
    Oeffnen();
    std::filesystem::remove(dir / "TEST.IA");  // gone behind the program's back
    form->DbeBilder->Query("'vier' $ SHORTDESC");
    ASSERT_EQ(form->DbeBilder->QueryRecCount(), 1u);
    {
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrYes, "Volltextdatenbank jetzt neu aufbauen ?");
        form->NurVolltextsucheneuaufbauen1Click(nullptr);
    }
    EXPECT_EQ(form->FtsBilder->NumRecs(), 5);
    EXPECT_EQ(Treffer(form->FtsBilder, "anfang"), std::vector<int>{1});
    EXPECT_EQ(form->DbeBilder->DBFilter(), "'vier' $ SHORTDESC");
    EXPECT_EQ(form->DbeBilder->QueryRecCount(), 1u);
    {
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrNo, "Volltextdatenbank jetzt neu aufbauen ?");
        form->NurVolltextsucheneuaufbauen1Click(nullptr);
    }
    EXPECT_EQ(form->FtsBilder->NumRecs(), 5);
}

TEST_F(MainFormTest, PostsWithoutAFullTextIndexReportNothing)
{
    AlbumAnlegen("TEST.DBF", {{"eins"}});
    ManagerAnlegen();
    TPromptScript script;  // no prompt may come
    ASSERT_EQ(form->BilderDBFOeffnen(), 1);
    form->TableBilder->Edit();
    form->TableBilder->FieldByName("SHORTDESC")->SetAsString("ohne Index");
    form->TableBilder->Post();
    EXPECT_FALSE(std::filesystem::exists(dir / "TEST.IA"));
}

// A post while another copy of the program holds the index for its build
// past the wait: the entry is saved, no box comes, and the entry is put
// when the album's index is opened next.
TEST_F(FulltextTest, APostBesideAnotherCopysRebuildAsksNothingAndItsEntryComesInLater)
{
    Oeffnen();
    TVolltextHelfer bau(TRolle::BauHalten, dir.path() / "TEST.DBF");
    ASSERT_EQ(bau.Hoeren(), 'b');
    form->DbeBilder->SetOrder(0);
    form->TableBilder->First();
    form->TableBilder->Next();
    ASSERT_EQ(form->DbeBilder->RecNo(), 2u);
    {
        lxtest::TSchnelleWartezeit schnell;
        TPromptScript script;  // no box may come
        form->TableBilder->Edit();
        form->TableBilder->FieldByName("SHORTDESC")->SetAsString("geaendert");
        form->TableBilder->Post();
        EXPECT_GT(schnell.Pausen(), 0) << "the entry did not wait for the other copy";
    }
    EXPECT_TRUE(Treffer(form->FtsBilder, "geaendert").empty());
    bau.Sagen('q');
    EXPECT_EQ(bau.Ende(), 0);

    form->OeffneBilderFTS();
    EXPECT_EQ(Treffer(form->FtsBilder, "geaendert"), std::vector<int>{2});
    EXPECT_TRUE(Treffer(form->FtsBilder, "zweiter").empty());
    EXPECT_EQ(form->FtsBilder->NumRecs(), 5);
}

// Every command that answers from the full-text index's candidates takes
// a record another copy of the program has marked and written, its entry
// not yet put, as the record is now: found by the word its text holds now
// (whether the index knows the word elsewhere or nowhere), not by the word
// its old entry holds. So also where the index holds no key at all (every
// entry deleted; the copy took record 2 back): "Keine Schlüssel für
// Volltextsuche vorhanden !" is said only while no marked record is an
// entry that may hold the word.
struct TLeser {
    const char* Name;
    bool NurBeschreibung;  // the option "SearchFTS_OnlyInShortDesc"
    lxtest::volltext::TSaetze (*Finden)(TMainForm&, const char*, lxtest::volltext::TFilterAntworten&);
    const char* OhneSchluessel;  // what it says when the index holds no key
};
struct TLeserFall {
    const char* Name;
    bool AlleGeloescht;  // every entry of the album deleted
    bool Kopie;          // another copy rewrites record 2
};
void PrintTo(const TLeser& l, std::ostream* os) { *os << l.Name; }
void PrintTo(const TLeserFall& f, std::ostream* os) { *os << f.Name; }
constexpr const char* kKeineSchluessel = "Keine Schlüssel für Volltextsuche vorhanden !";
const TLeser kLeser[] = {
    {"Filter", false, lxtest::volltext::Filter, kKeineSchluessel},
    {"FilterNurBeschreibung", true, lxtest::volltext::Filter, kKeineSchluessel},
    {"Naechster", false, lxtest::volltext::Naechste, "Text nicht gefunden!"},
    {"NaechsterNurBeschreibung", true, lxtest::volltext::Naechste, "Text nicht gefunden!"},
};
const TLeserFall kLeserFaelle[] = {
    {"Umgeschrieben", false, true},
    {"OhneSchluesselZurueckgeholt", true, true},
    {"OhneSchluessel", true, false},
};

class VolltextLeserTabelle : public FulltextTest,
                             public ::testing::WithParamInterface<std::tuple<TLeser, TLeserFall>> {};

TEST_P(VolltextLeserTabelle, ARecordAnotherCopyRewroteIsFoundByItsNewWordOnly)
{
    using lxtest::volltext::SaetzeMitWort;
    using lxtest::volltext::TSaetze;
    const auto& [leser, fall] = GetParam();
    std::vector<TTestEintrag> eintraege = {{"Sonne am Meer"}, {"Regen im Wald"}, {"Sonne im Schnee"}, {"Nebel"}};
    for (TTestEintrag& e : eintraege)
        e.Geloescht = fall.AlleGeloescht;
    ASSERT_NO_FATAL_FAILURE(Oeffnen(eintraege));
    form->ProgrammOptionen()->SetBool("SearchFTS_OnlyInShortDesc", leser.NurBeschreibung);
    const std::string dbf = File("TEST.DBF");
    std::optional<TVolltextHelfer> kopie;
    if (fall.Kopie) {
        kopie.emplace(TRolle::Stapel, dir.path() / "TEST.DBF");
        ASSERT_EQ(kopie->Hoeren(), 'g');
        ASSERT_EQ(SaetzeMitWort(dbf, "quarzsand"), TSaetze{2});
        ASSERT_TRUE(SaetzeMitWort(dbf, "wald").empty());
    }
    // The index still answers from record 2's old entry, or has no key.
    if (fall.AlleGeloescht) {
        ASSERT_EQ(form->FtsBilder->SetQuery("wald"), kFtsErrNoKeys);
    } else {
        ASSERT_EQ(Treffer(form->FtsBilder, "wald"), std::vector<int>{2});
    }

    for (const char* wort : {"quarzsand", "sonne", "wald"}) {
        SCOPED_TRACE(wort);
        lxtest::volltext::TFilterAntworten antworten;
        EXPECT_EQ(leser.Finden(*form, wort, antworten), SaetzeMitWort(dbf, wort));
        EXPECT_EQ(antworten.Enthaelt(kKeineSchluessel),
                  !fall.Kopie && std::string_view(leser.OhneSchluessel) == kKeineSchluessel);
        EXPECT_TRUE(fall.Kopie || antworten.Enthaelt(leser.OhneSchluessel));
    }
    if (kopie) {
        kopie->Sagen('q');
        EXPECT_EQ(kopie->Ende(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Leser, VolltextLeserTabelle,
                         ::testing::Combine(::testing::ValuesIn(kLeser), ::testing::ValuesIn(kLeserFaelle)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
                         });

// Every command that answers from the full-text index trusts an entry only
// while its record is not marked for later. Another copy of the program
// writes a batch by the full-text rule: record 2 is marked and written
// before the command runs. A word that only the record holds now, which the
// index does not know at all, is found. Then the copy puts the record's
// entry and drops its mark between the command's question to the index
// (answered from the old entry) and its second look at the marks: the
// record is checked as it is all the same, since the marks were read before
// the question too.
class VolltextLeserImStapel : public FulltextTest, public ::testing::WithParamInterface<TLeser> {};

TEST_P(VolltextLeserImStapel, ChecksTheRecordsOfABatchAnotherCopyWritesMeanwhile)
{
    using lxtest::volltext::SaetzeMitWort;
    using lxtest::volltext::Suche;
    const TLeser& leser = GetParam();
    ASSERT_NO_FATAL_FAILURE(Oeffnen({{"Sonne am Meer"}, {"Regen im Wald"}, {"Sonne im Schnee"}, {"Nebel"}}));
    form->ProgrammOptionen()->SetBool("SearchFTS_OnlyInShortDesc", leser.NurBeschreibung);
    const std::string dbf = File("TEST.DBF");
    const std::string ia = File("TEST.IA");
    TVolltextHelfer stapel(TRolle::Stapel, dir.path() / "TEST.DBF");
    ASSERT_EQ(stapel.Hoeren(), 'g');
    ASSERT_TRUE(SaetzeMitWort(dbf, "quarzsand").count(2));
    ASSERT_TRUE(SaetzeMitWort(dbf, "sonne").count(2));

    // The index knows the word nowhere; the marked record holds it.
    ASSERT_TRUE(Suche(*form, dbf, "quarzsand").empty());
    {
        lxtest::volltext::TFilterAntworten antworten;
        EXPECT_EQ(leser.Finden(*form, "quarzsand", antworten), SaetzeMitWort(dbf, "quarzsand"));
    }

    // The index answers for the other records, and from the old entry of
    // record 2; the copy puts and unmarks it before the command looks at
    // the marks again.
    ASSERT_FALSE(Suche(*form, dbf, "sonne").count(2));
    int abgefragt = 0;
    dbf::SetStepObserver([&](const std::string& schritt) {
        if (schritt != TVolltextSuche::kSchrittAbgefragt || abgefragt++ > 0)
            return;
        stapel.Sagen('p');
        EXPECT_EQ(stapel.Hoeren(), 'd');
        FtsPendingMarks marken;
        EXPECT_EQ(FtsPending(ia.c_str(), marken), 0);
        EXPECT_TRUE(marken.recNos.empty()) << "the copy's mark is still there";
    });
    lxtest::volltext::TFilterAntworten antworten;
    const lxtest::volltext::TSaetze gefunden = leser.Finden(*form, "sonne", antworten);
    dbf::SetStepObserver(nullptr);
    EXPECT_EQ(abgefragt, 1);
    EXPECT_EQ(gefunden, SaetzeMitWort(dbf, "sonne"));
    stapel.Sagen('q');
    EXPECT_EQ(stapel.Ende(), 0);
}

INSTANTIATE_TEST_SUITE_P(Leser, VolltextLeserImStapel, ::testing::ValuesIn(kLeser),
                         [](const auto& info) { return std::string(info.param.Name); });

// "Nur Volltextsuche neu aufbauen" on an index damaged where its open does
// not look (its list of free pages points past its end): the index is made
// anew and found complete, with no box but the question.
TEST_F(FulltextTest, RebuildCommandRepairsADamagedIndexThatStillOpens)
{
    Oeffnen();
    form->FtsBilder->Close();
    const std::filesystem::path ia = dir.path() / "TEST.IA";
    std::string bytes = lxtest::DateiInhalt(ia);
    ASSERT_GT(bytes.size(), 40u);
    const uint32_t weit = uint32_t(bytes.size() / 512) + 1000;
    for (int i = 0; i < 4; ++i) {
        bytes[size_t(32 + i)] = char(weit >> (8 * (3 - i)));
        bytes[size_t(36 + i)] = char(i == 3 ? 1 : 0);
    }
    lxtest::WriteFile(ia, bytes);
    form->OeffneBilderFTS();
    ASSERT_GT(form->FtsBilder->Handle(), 0) << "the damaged index no longer opens";
    {
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrYes, "Volltextdatenbank jetzt neu aufbauen ?");
        form->MenuItem("NurVolltextsucheneuaufbauen1")->Click();
    }
    EXPECT_EQ(form->FtsBilder->NumRecs(), 5);
    EXPECT_EQ(Treffer(form->FtsBilder, "anfang"), std::vector<int>{1});
    EXPECT_EQ(Treffer(form->FtsBilder, "fuenfter"), std::vector<int>{5});
    EXPECT_TRUE(Treffer(form->FtsBilder, "geloeschter").empty());
}

// An index damaged inside its full-text structures and closed cleanly opens
// (its pages are sound) and would answer searches with hits missing ("wort1"
// finding none of its 200 entries). The check that runs after the index is
// opened finds it first: the filter and a search then say the index cannot
// be searched and name the repair, and the rebuild command makes it whole.
// The check runs only when another program may have changed the file since
// its last sound check: opened again and again, and changed by this program
// alone, the index is checked once (its stamp as each close left it is kept
// in the ini file).
TEST_F(FulltextTest, DamageInsideTheFullTextStructuresIsToldBeforeASearchAnswersShort)
{
    std::vector<TTestEintrag> eintraege;
    for (int i = 0; i < 2000; ++i)
        eintraege.push_back({"eintrag " + std::to_string(i) + " wort" + std::to_string(i % 10)});
    // Each check the program starts is counted.
    std::atomic<int> pruefungen = 0;
    const lxtest::TPruefEinstellungen zaehlen({}, [&](long long) {
        ++pruefungen;
        return std::chrono::milliseconds(600000);
    });
    ASSERT_NO_FATAL_FAILURE(Oeffnen(eintraege));
    TVolltextPruefung& pruefung = form->Album().Volltextpruefung();
    pruefung.Abwarten();
    EXPECT_EQ(pruefungen, 1);
    const QString ia = form->BereichBilder().Dateien().Ia();
    // Opened again and again, with a save of this program in between: the
    // index is not checked again; each close keeps its stamp.
    for (int mal = 0; mal < 4; ++mal) {
        form->FtsBilder->Close();
        pruefung.Nachtragen();
        EXPECT_TRUE(pruefung.Gemerkt(ia, TVolltextPruefung::Stempel(ia)))
            << "the stamp is not kept after open " << mal;
        {
            TPromptScript still;
            form->OeffneBilderFTS();
        }
        pruefung.Abwarten();
        EXPECT_EQ(Treffer(form->FtsBilder, "wort1").size(), 200u);
        if (mal == 1) {
            form->TableBilder->First();
            form->TableBilder->Edit();
            form->TableBilder->FieldByName("SHORTDESC")->SetAsString("eintrag gespeichert wort0");
            form->TableBilder->Post();
            EXPECT_EQ(Treffer(form->FtsBilder, "gespeichert"), std::vector<int>{1});
        }
    }
    EXPECT_EQ(pruefungen, 1) << "an index that only this program changed is checked again";
    form->FtsBilder->Close();

    // Damage from outside while the index is closed; the file is closed
    // cleanly again.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir / "TEST.IA").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "UPDATE fts_idx SET pgno = pgno + 2", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    {
        TPromptScript still;
        form->OeffneBilderFTS();
    }
    ASSERT_GT(form->FtsBilder->Handle(), 0) << "the damaged index no longer opens: the test shows nothing";
    form->Album().Volltextpruefung().Abwarten();
    EXPECT_EQ(pruefungen, 2) << "an index another program changed is not checked";
    EXPECT_EQ(form->FtsBilder->SetQuery("wort1"), kFtsErrUnusable);
    SchadenGemeldetUndBehoben(*form, "wort1", 200);
}

// An album whose .IA is damaged so that SQLite crashes inside FTS5's check
// (a file of the seeded generator that crashes a check run as a statement):
// the check after the open finds it damaged and the program lives; the
// filter says the index cannot be searched and names "Nur Volltextsuche neu
// aufbauen", which makes it whole.
TEST_F(MainFormTest, AnIndexOnWhichTheCheckCrashesSqliteIsToldDamagedAndTheProgramLives)
{
    std::vector<TTestEintrag> eintraege;
    for (int i = 0; i < 300; ++i)
        eintraege.push_back({"urlaub " + std::to_string(i * 7919 % 300) + " serie" + std::to_string(i % 7)});
    AlbumAnlegen("TEST.DBF", eintraege);
    ManagerAnlegen();
    {
        TPromptScript still;
        ASSERT_EQ(form->BilderDBFOeffnen(), 1);
        form->OeffneBilderFTS();
    }
    form->Album().Volltextpruefung().Abwarten();
    form->FtsBilder->Close();
    const std::filesystem::path ia = dir / "TEST.IA";
    lxtest::TAbsturzSchaden schaden(ia, 2711);
    ASSERT_TRUE(schaden.Brauchbar());
    std::string absturz;
    for (int k = 0; k < 40 && absturz.empty(); ++k) {
        const std::string bytes = schaden.Naechste();
        lxtest::WriteFile(dir / "kandidat.IA", bytes);
        if (lxtest::PruefungStuerztAb(dir / "kandidat.IA"))
            absturz = bytes;
    }
    ASSERT_FALSE(absturz.empty()) << "the generator made no file on which the check crashes SQLite";
    lxtest::WriteFile(ia, absturz);
    {
        TPromptScript still;
        form->OeffneBilderFTS();
    }
    ASSERT_GT(form->FtsBilder->Handle(), 0);
    form->Album().Volltextpruefung().Abwarten();
    SchadenGemeldetUndBehoben(*form, "urlaub", 300);
}

// Runs `sql` on the album's full-text file with SQLite directly: another
// program's transaction.
void AndereProgrammTransaktion(const std::filesystem::path& ia, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(ia.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Damage of an index's full-text structures that leaves every page sound
// (searches of "wort1" answer short, without an error).
constexpr const char* kStrukturSchaden = "UPDATE fts_idx SET pgno = pgno + 2";

// 2 000 entries "eintrag <n> wort<n % 10>".
std::vector<TTestEintrag> ZweitausendEintraege()
{
    std::vector<TTestEintrag> eintraege;
    for (int i = 0; i < 2000; ++i)
        eintraege.push_back({"eintrag " + std::to_string(i) + " wort" + std::to_string(i % 10)});
    return eintraege;
}

// The check of a damaged index that could not run: its program missing,
// not executable, another program of that name that exits 0 or 4 without
// this build's handshake. It is not tried again (the program ran once),
// the open says nothing, the first search of the album says the index
// could not be checked, why, and what searches do (they answer from the
// index as it is); the next search says nothing more. No stamp is kept at
// the close, so once the check program is back the next open checks the
// index, finds the damage, and the search says so.
TEST_F(FulltextTest, AnIndexWhoseCheckCouldNotRunIsToldOnceAndNeverTakenAsSound)
{
    ManagerAnlegen();
    const std::filesystem::path zaehler = dir / "laeufe";
    const std::filesystem::path programmOrdner = dir / "programm";
    std::filesystem::create_directories(programmOrdner);
    const std::filesystem::path ohneRecht = programmOrdner / "ohne_recht";
    lxtest::WriteFile(ohneRecht, "#!/bin/sh\n" + lxtest::Handschlag() + "exit 0\n");
    std::filesystem::permissions(ohneRecht, std::filesystem::perms::owner_read);
    const auto zaehlend = [&](const char* name, const std::string& rumpf) {
        return lxtest::PruefSkript(programmOrdner, name, "echo x >> '" + zaehler.string() + "'\n" + rumpf);
    };
    struct Fall {
        const char* was;
        std::filesystem::path programm;
        const char* grund;  // what the notice says of it
        bool laeuft;        // the program runs (and is counted)
    };
    const Fall faelle[] = {
        {"missing", programmOrdner / "lumadex-fts-check", "fehlt im Programmordner", false},
        {"not executable", ohneRecht, "lässt sich nicht ausführen", false},
        {"exits 0 without the handshake", zaehlend("null", "exit 0\n"), "kein Prüfprogramm dieser Programmversion",
         true},
        {"exits 4 without the handshake", zaehlend("vier", "exit 4\n"), "kein Prüfprogramm dieser Programmversion",
         true},
    };
    int k = 0;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        const QString name = QStringLiteral("A%1.DBF").arg(k++);
        AlbumAnlegen(name, ZweitausendEintraege());
        form->BereichBilder().DateienSetzen(TAlbumDateien(Win(dir.path()) + "\\", name));
        {
            TPromptScript still;
            ASSERT_EQ(form->BilderDBFOeffnen(), 1);
            form->OeffneBilderFTS();
        }
        TVolltextPruefung& pruefung = form->Album().Volltextpruefung();
        pruefung.Abwarten();
        form->FtsBilder->Close();
        const QString ia = form->BereichBilder().Dateien().Ia();
        const std::filesystem::path iaDatei = dir / (name.left(name.size() - 4) + ".IA").toStdString();
        AndereProgrammTransaktion(iaDatei, kStrukturSchaden);
        std::filesystem::remove(zaehler);
        {
            const lxtest::TPruefEinstellungen einstellungen(f.programm.string(), {});
            {
                TPromptScript still;
                form->OeffneBilderFTS();
            }
            ASSERT_GT(form->FtsBilder->Handle(), 0);
            pruefung.Abwarten();
            EXPECT_FALSE(pruefung.Laeuft()) << "tried again";
            EXPECT_EQ(std::filesystem::exists(zaehler) ? lxtest::ReadFile(zaehler).size() : 0u, f.laeuft ? 2u : 0u);
            for (const char* wort : {"wort1", "wort2"}) {
                lxtest::volltext::TFilterAntworten antworten;
                form->edSearch->SetText(QString::fromLatin1(wort));
                form->ButFiltClick(nullptr);
                const bool gesagt = antworten.Enthaelt("konnte nicht auf Schäden geprüft werden");
                EXPECT_EQ(gesagt, wort == std::string_view("wort1")) << wort;
                if (gesagt) {
                    EXPECT_TRUE(antworten.Enthaelt(f.grund));
                    EXPECT_TRUE(antworten.Enthaelt("Die Volltextsuche antwortet trotzdem aus ihr"));
                    EXPECT_TRUE(antworten.Enthaelt(ia.toUtf8().constData()));
                }
                // Searched as it is: the damage unseen.
                const int gefunden = form->FtsBilder->SetQuery(wort);
                EXPECT_GE(gefunden, 0);
                EXPECT_LT(gefunden, 200) << "the damage is no more";
                form->BilderOhneFilter1Click(nullptr);
            }
            form->FtsBilder->Close();
            pruefung.Nachtragen();
            EXPECT_FALSE(pruefung.Gemerkt(ia, TVolltextPruefung::Stempel(ia))) << "a stamp kept";
        }
        // This build's check program again: the damage is found.
        {
            TPromptScript still;
            form->OeffneBilderFTS();
        }
        pruefung.Abwarten();
        EXPECT_EQ(form->FtsBilder->SetQuery("wort1"), kFtsErrUnusable);
        SchadenGemeldetUndBehoben(*form, "wort1", 200);
        form->TableBilder->Close();
    }
}

// An index another program changes while this program has it open (its
// bytes written raw, or a transaction of another program through SQLite),
// then closed by the window and opened again: the open checks it, finds
// the damage, and the search says so. Before the change, opened again and
// again by this program alone, it is not checked.
TEST_F(FulltextTest, AnIndexChangedFromOutsideWhileOpenIsCheckedAtTheNextOpen)
{
    std::atomic<int> pruefungen = 0;
    const lxtest::TPruefEinstellungen zaehlen({}, [&](long long) {
        ++pruefungen;
        return std::chrono::milliseconds(600000);
    });
    ASSERT_NO_FATAL_FAILURE(Oeffnen(ZweitausendEintraege()));
    TVolltextPruefung& pruefung = form->Album().Volltextpruefung();
    const std::filesystem::path ia = dir / "TEST.IA";
    for (const bool roh : {true, false}) {
        SCOPED_TRACE(roh ? "its bytes written raw" : "a transaction of another program");
        pruefung.Abwarten();
        const int vorher = pruefungen;
        for (int mal = 0; mal < 2; ++mal) {
            form->FtsBilder->Close();
            TPromptScript still;
            form->OeffneBilderFTS();
            pruefung.Abwarten();
        }
        EXPECT_EQ(pruefungen, vorher) << "checked though only this program changed it";
        // The change, while the window has the index open.
        if (roh) {
            const std::string jetzt = lxtest::ReadFile(ia);
            const std::filesystem::path kopie = dir / "kopie.IA";
            lxtest::WriteFile(kopie, jetzt);
            AndereProgrammTransaktion(kopie, kStrukturSchaden);
            const std::string kaputt = lxtest::ReadFile(kopie);
            ASSERT_EQ(kaputt.size(), jetzt.size());
            const int fd = ::open(ia.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            for (size_t i = 0; i < jetzt.size(); ++i) {
                if (kaputt[i] != jetzt[i]) {
                    ASSERT_EQ(::pwrite(fd, &kaputt[i], 1, off_t(i)), 1);
                }
            }
            ::close(fd);
        } else {
            AndereProgrammTransaktion(ia, kStrukturSchaden);
        }
        form->FtsBilder->Close();
        {
            TPromptScript still;
            form->OeffneBilderFTS();
        }
        pruefung.Abwarten();
        EXPECT_EQ(pruefungen, vorher + 1) << "not checked after the change";
        SchadenGemeldetUndBehoben(*form, "wort1", 200);
    }
}

// A filter given while the index's check runs waits for it, and says so in
// the status line as a wait for an album another program holds does
// ("Warte auf die Prüfung der Volltextdatenbank ..."); Esc ends the wait:
// the filter does not run, says why, and the album shows what it showed.
// (The check program stands in: it stops until the wait is over.)
TEST_F(FulltextTest, AFilterThatWaitsForTheChecksSaysSoAndEscEndsTheWait)
{
    Oeffnen();
    form->Album().Volltextpruefung().Abwarten();
    FensterZeigen();
    Application->ProcessMessages();
    const lxtest::TPruefEinstellungen haengt(
        lxtest::PruefSkript(dir.path(), "haengt", lxtest::Handschlag() + "kill -STOP $$\n").string(),
                                             [](long long) { return std::chrono::milliseconds(120000); });
    // Written from outside: the next open checks it.
    form->FtsBilder->Close();
    lxtest::WriteFile(dir / "TEST.IA", lxtest::ReadFile(dir / "TEST.IA"));
    {
        TPromptScript still;
        form->OeffneBilderFTS();
    }
    ASSERT_TRUE(form->Album().Volltextpruefung().Laeuft());
    TStatusPanel* panel = form->StatusBarBilder1->Panels()->Items(0);
    const QString eigenerText = panel->Text();
    QString hinweis;
    QTimer blick;
    blick.setInterval(0);
    QObject::connect(&blick, &QTimer::timeout, [&] {
        if (!hinweis.isEmpty() || !panel->Text().startsWith("Warte auf die Prüfung"))
            return;
        hinweis = panel->Text();
        EXPECT_TRUE(form->Handle()->grab().save(BildschirmfotoOrdner() + "/warte_auf_volltextpruefung.png"));
        QWidget* fokus = QApplication::focusWidget();
        QTest::keyPress(fokus ? fokus : form->Handle(), Qt::Key_Escape);
    });
    const uint32_t vorher = form->DbeBilder->QueryRecCount();
    {
        lxtest::volltext::TFilterAntworten antworten;
        blick.start();
        form->edSearch->SetText("anfang");
        form->ButFiltClick(nullptr);
        blick.stop();
        EXPECT_TRUE(antworten.Enthaelt("ESC gedrückt, die Volltextsuche wurde nicht ausgeführt: die "
                                       "Volltextdatenbank des Fotoalbums wird gerade auf Schäden geprüft"));
        EXPECT_FALSE(antworten.Enthaelt("Text nicht gefunden!"));
    }
    EXPECT_EQ(hinweis, "Warte auf die Prüfung der Volltextdatenbank des Albums TEST.DBF (Esc bricht ab) ...");
    EXPECT_EQ(panel->Text(), eigenerText);
    EXPECT_TRUE(form->DbeBilder->DBFilter().isEmpty());
    EXPECT_EQ(form->DbeBilder->QueryRecCount(), vorher);
    EXPECT_TRUE(form->Album().Volltextpruefung().Laeuft()) << "the check ended by itself: the test shows nothing";
}

}  // namespace

