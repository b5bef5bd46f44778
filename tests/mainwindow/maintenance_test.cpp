// The bulk maintenance commands over albums made through the engine: the
// marks, the field replacement, delete all, recall all, pack with the
// short-name repair, and the command frame around them.
#include "maintenance_fixture.h"

#include "dialogs/tips_dialog.h"
#include "platform/data/field.h"
#include "platform/ui/menus.h"
#include "shared/short_name.h"

#include <QTest>
#include <QTimer>

namespace {

// Builds entries numbered from 1: every fourth is named "vier<n>" and the rest "eintrag<n>", each
// gets the path C:\Bilder\bild<n>.jpg, and every third starts marked. Eintraege(12), for example,
// gives vier4, vier8 and vier12 and marks entries 3, 6, 9 and 12.
std::vector<TTestEintrag> Eintraege(int anzahl)
{
    std::vector<TTestEintrag> e;
    for (int n = 1; n <= anzahl; ++n) {
        // The name decides what the filter "'vier' $ SHORTDESC" keeps later on: only entries with
        // n % 4 == 0, so 3 of 12 and 5 of 20.
        TTestEintrag t{(n % 4 == 0 ? "vier" : "eintrag") + std::to_string(n)};
        t.Pfad = "C:\\Bilder\\bild" + std::to_string(n) + ".jpg";
        // Entries 3, 6, 9… start marked, so tests can tell an entry that was marked before a
        // command from one the command marked.
        t.Markiert = n % 3 == 0;
        e.push_back(t);
    }
    return e;
}

// Calls the handler registered under that name with a null sender, as a menu click would.
void Klick(TMainForm& f, const char* handler) { f.Handler(handler)(nullptr); }

}  // namespace

TEST_F(MaintenanceTest, MaintenanceCommandsAreBoundToTheirHandlers)
{
    // The names must match the registered handler names exactly; each missing name is streamed
    // into its failure message.
    for (const char* h : {"AlleAngezeigtenBilderMarkieren2Click", "AlleHTMLMarkierungenEntfernenClick",
                          "BileSerieErsetzen1Click", "BilderDBFpacken1Click", "AlleBilderSaetzeZurueckholen1Click",
                          "WelcheBildersindverfuegbarClick", "BilderDieNichtMehrVorhandenSindAustragen1Click"})
        EXPECT_TRUE(form->HandlerVorhanden(h)) << h;
}

TEST_F(MaintenanceTest, CommandsWithoutAnOpenAlbumOnlySayIt)
{
    // No album is open here: one OK message is queued for each of the three commands, and
    // Pending() == 0 shows each command used up exactly one.
    TPromptScript script;
    for (int i = 0; i < 3; ++i)
        script.Modal(NachrichtOk());
    Klick(*form, "AlleAngezeigtenBilderMarkieren2Click");
    Klick(*form, "BilderDBFpacken1Click");
    Klick(*form, "WelcheBildersindverfuegbarClick");
    EXPECT_EQ(script.Pending(), 0u);
}

TEST_F(MaintenanceTest, MarkAllShownMarksExactlyTheFilteredEntries)
{
    AlbumAnlegen("TEST.DBF", Eintraege(12));
    Oeffnen();
    // Of 12 entries the filter keeps 4, 8 and 12, hence 3.
    form->DbeBilder->Query("'vier' $ SHORTDESC");
    ASSERT_EQ(form->DbeBilder->QueryRecCount(), 3u);
    // All messages are on and the time display is off, so the only closing message expected is
    // "Fertig !".
    form->ProgrammOptionen()->CheckBoxAlleMeldungen = true;
    form->ProgrammOptionen()->CheckBoxBearbeitungszeitAnzeigen = false;
    QString text;
    {
        TPromptScript script;
        script.Modal(NachrichtOk(&text));
        // This handler writes ANYWHERE, so only entries 4, 8 and 12 end with "T" and every other
        // entry gets "F".
        Klick(*form, "AlleAngezeigtenCDRMarkierungenSetzenClick");
    }
    EXPECT_EQ(text.toStdString(), "Fertig !");
    const auto s = Lesen();
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(s[i]["ANYWHERE"], (i + 1) % 4 == 0 ? "T" : "F") << i + 1;
    // The user's filter must be in place again after the walk, and the maintenance state must not
    // stay active.
    EXPECT_EQ(form->DbeBilder->DBFilter(), "'vier' $ SHORTDESC");
    EXPECT_FALSE(form->Wartung().Aktiv());
}

TEST_F(MaintenanceTest, MarkToTheEndFromTheThirdLastMarksTheLastThree)
{
    AlbumAnlegen("TEST.DBF", Eintraege(8));
    Oeffnen();
    // Order 0 is natural order, so Go(6) sets record 6 as current; the walk to the end sets PRIVAT
    // on 6, 7 and 8 (i >= 5 zero-based) and returns the cursor to 6.
    form->DbeBilder->SetOrder(0);
    form->DbeBilder->Go(6);
    Klick(*form, "HTMLMarkierungbisDatenbankendeSetzenClick");
    const auto s = Lesen();
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(s[i]["PRIVAT"], i >= 5 ? "T" : "F") << i + 1;
    EXPECT_EQ(form->DbeBilder->RecNo(), 6u);
}

TEST_F(MaintenanceTest, ClearMarksReachesEveryMarkAndGivesTheWholeFilterBack)
{
    AlbumAnlegen("TEST.DBF", Eintraege(12));
    Oeffnen();
    const QString filter = "'eintrag' $ SHORTDESC .and. .not. 'nichts davon' $ SHORTDESC .and. BYTES > 0";
    // Guards the precondition that the filter stays longer than 45 characters, so the test checks
    // that a long filter comes back whole.
    ASSERT_GT(filter.length(), 45);
    form->DbeBilder->Query(filter);
    // Entries 4, 8 and 12 fail the filter, and 12 starts marked, yet every mark ends up "F": the
    // command reaches records outside the shown set.
    Klick(*form, "BilderMarkierungenEntfernen2Click");
    for (const auto& s : Lesen())
        EXPECT_EQ(s["MARKIERT"], "F") << s["PFAD"];
    EXPECT_EQ(form->DbeBilder->DBFilter(), filter);

    // With ".not. deleted()" as the filter, the command leaves no filter at all afterwards.
    form->DbeBilder->Query(".not. deleted()");
    Klick(*form, "BilderMarkierungenEntfernen2Click");
    EXPECT_EQ(form->DbeBilder->DBFilter(), "");
}

TEST_F(MaintenanceTest, EscStopsTheLoopAndTheNextCommandRunsAgain)
{
    AlbumAnlegen("TEST.DBF", Eintraege(10));
    Oeffnen();
    form->ProgrammOptionen()->CheckBoxBearbeitungszeitAnzeigen = true;
    // Installs an I/O hook, cleared by SetIoFaultHook({}) further down, that raises the abort flag
    // during the walk as an Esc would.
    BeiSchreiben(4, [this] { form->Dienste().Lauf().AbbruchSetzen(true); });
    {
        // One message: the Esc and what the walk did before it (no closing
        // notice of a command that ran through besides).
        TPromptScript script;
        // Only this message is scripted: after the Esc, its report replaces the closing notice.
        script.Answer(TPromptKind::Message, mrOk, "ESC gedrückt, abgebrochen! Bis dahin wurde");
        Klick(*form, "AlleAngezeigtenBilderMarkieren2Click");
    }
    // The command must reset the abort flag when it leaves, or the next command would stop at
    // once.
    EXPECT_FALSE(form->Dienste().Lauf().AbbruchGedrueckt());
    const auto s = Lesen();
    int markiert = 0;
    for (const auto& e : s)
        markiert += e["MARKIERT"] == "T";
    // The first entries are marked, the rest keep their old marks.
    EXPECT_EQ(s[0]["MARKIERT"], "T");
    // Entry 9 started marked (9 % 3 == 0), so it is "T" whether or not the walk reached it; entry
    // 10 started unmarked and lies past the stop.
    EXPECT_EQ(s[8]["MARKIERT"], "T");  // marked before
    EXPECT_EQ(s[9]["MARKIERT"], "F");
    EXPECT_LT(markiert, 10);
    // Without the hook nothing raises the abort flag, so the second run marks all ten.
    dbf::SetIoFaultHook({});
    {
        TPromptScript script;
        script.Modal(NachrichtOk());
        Klick(*form, "AlleAngezeigtenBilderMarkieren2Click");
    }
    for (const auto& e : Lesen())
        EXPECT_EQ(e["MARKIERT"], "T");
}

// Esc in the middle of "… ersetzen": its closing steps still run. The album
// shows the order and the scope it showed before (the walk went by record
// number in natural order), and the full-text index is made anew, so the
// entries written before the Esc are found by their new value.
TEST_F(MaintenanceTest, AfterEscTheReplacementGivesOrderAndScopeBackAndTheFullTextFollows)
{
    AlbumAnlegen("TEST.DBF", Eintraege(10));
    Oeffnen();
    // Sorted by the short description, from "eintrag1" to "eintrag6": 1, 10,
    // 2, 3, 5 and 6.
    const int order = form->DbeBilder->TagArea("SHORTDESC");
    ASSERT_GT(order, 0);
    // In string order the scope holds eintrag1, eintrag10, eintrag2, eintrag3, eintrag5 and
    // eintrag6. Entries 4 and 8 are named "vier", and 7 and 9 sort after eintrag6.
    ASSERT_TRUE(form->DbeBilder->SetScope("eintrag1", "eintrag6"));
    form->TableBilder->Refresh();
    form->TableBilder->First();
    ASSERT_EQ(form->DbeBilder->QueryRecCount(), 6u);
    BeiSchreiben(4, [this] { form->Dienste().Lauf().AbbruchSetzen(true); });
    {
        TPromptScript script;
        script.Answer(TPromptKind::Message, mrOk, "ESC gedrückt, Funktion abgebrochen! Bis dahin wurde");
        // Called directly rather than through a handler: field SERIE, value "Urlaub", text
        // replacement.
        form->Wartung().AlleBilderSaetzeErsetzen("SERIE", "Urlaub", DBE_REPL_TEXT);
        EXPECT_EQ(script.Pending(), 0u);
    }
    dbf::SetIoFaultHook({});
    std::vector<int> geschrieben;
    const auto s = Lesen();
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i]["SERIE"] == "Urlaub")
            geschrieben.push_back(int(i + 1));
    ASSERT_FALSE(geschrieben.empty());
    // At least one shown entry was written, but not all six, so the stop fell inside the walk.
    ASSERT_LT(geschrieben.size(), 6u) << "the Esc stopped nothing";

    EXPECT_EQ(form->DbeBilder->IndexOrd(), order);
    EXPECT_EQ(form->DbeBilder->GetScope(0).trimmed(), "eintrag1");
    EXPECT_EQ(form->DbeBilder->GetScope(1).trimmed(), "eintrag6");
    EXPECT_EQ(form->DbeBilder->QueryRecCount(), 6u);
    std::vector<uint32_t> zeilen;
    // GoTop and Skip follow the tag inside the scope, so the record numbers come out in key order.
    for (form->DbeBilder->GoTop(); !form->DbeBilder->Eof(); form->DbeBilder->Skip(1))
        zeilen.push_back(form->DbeBilder->RecNo());
    EXPECT_EQ(zeilen, (std::vector<uint32_t>{1, 10, 2, 3, 5, 6}));

    // The search must return exactly the written records, which holds only if the full-text index
    // was rebuilt after the stop.
    EXPECT_EQ(Treffer("Urlaub"), geschrieben);
}

TEST_F(MaintenanceTest, ReplacementWritesTheShownEntriesAndTheFullTextFollows)
{
    AlbumAnlegen("TEST.DBF", Eintraege(20));
    Oeffnen();
    form->DbeBilder->Query("'vier' $ SHORTDESC");
    // Of 20 entries the filter keeps 4, 8, 12, 16 and 20.
    ASSERT_EQ(form->DbeBilder->QueryRecCount(), 5u);
    form->TableBilder->First();
    // The current entry is record 4, the first shown one. Its new SERIE value is what the
    // replacement copies to every shown entry.
    form->TableBilder->Edit();
    form->TableBilder->FieldByName("SERIE")->SetAsString("Urlaub");
    form->TableBilder->Post();
    Klick(*form, "BileSerieErsetzen1Click");
    const auto s = Lesen();
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(s[i]["SERIE"], (i + 1) % 4 == 0 ? "Urlaub" : "") << i + 1;
    EXPECT_EQ(Treffer("Urlaub"), (std::vector<int>{4, 8, 12, 16, 20}));
    EXPECT_EQ(form->DbeBilder->QueryRecCount(), 5u);

    // A logical field copies the current entry's state: a cleared CD-R mark
    // clears it in every shown entry.
    form->DbeBilder->Query(QString());
    // Record 1 gets "F" and the rest "T", written to the file directly; Refresh lets the table see
    // the change.
    for (uint32_t n = 1; n <= 20; ++n)
        Setzen(n, "ANYWHERE", n == 1 ? "F" : "T");
    form->TableBilder->Refresh();
    form->DbeBilder->SetOrder(0);
    // Makes record 1, whose ANYWHERE is "F", the current entry.
    form->DbeBilder->Go(1);
    Klick(*form, "BildOeffentlichErsetzen1Click");
    for (const auto& e : Lesen())
        EXPECT_EQ(e["ANYWHERE"], "F");
}

TEST_F(MaintenanceTest, AnEmptyValueAsksFirst)
{
    AlbumAnlegen("TEST.DBF", Eintraege(3));
    Oeffnen();
    for (uint32_t n = 1; n <= 3; ++n)
        Setzen(n, "SERIE", "alt");
    form->TableBilder->Refresh();
    form->DbeBilder->SetOrder(0);
    form->DbeBilder->Go(1);
    // The current entry's SERIE is now empty while records 2 and 3 still hold "alt", so the
    // replacement would blank them.
    Setzen(1, "SERIE", "");
    form->TableBilder->Refresh();
    {
        TPromptScript script;
        // An empty value brings a confirmation first; answering No leaves record 3 as "alt".
        script.Answer(TPromptKind::Dialog, mrNo, "Keine Eingabe vorhanden");
        Klick(*form, "BileSerieErsetzen1Click");
    }
    EXPECT_EQ(Lesen()[2]["SERIE"], "alt");
    {
        TPromptScript script;
        // Answering Yes copies the empty value into all three.
        script.Answer(TPromptKind::Dialog, mrYes, "Keine Eingabe vorhanden");
        Klick(*form, "BileSerieErsetzen1Click");
    }
    for (const auto& e : Lesen())
        EXPECT_EQ(e["SERIE"], "");
}

TEST_F(MaintenanceTest, DeleteAllOnAnEmptyAlbumAsksNothing)
{
    AlbumAnlegen("TEST.DBF", {});
    Oeffnen();
    TPromptScript script;
    // Only the "no entries" message is scripted, and the test checks that it was used.
    script.Answer(TPromptKind::Message, mrOk, "Es sind keine Einträge zum Löschen in dem Fotoalbum vorhanden!");
    Klick(*form, "AlleBilderSaetzeLoeschen1Click");
    EXPECT_EQ(script.Pending(), 0u);
}

TEST_F(MaintenanceTest, DeleteAllEmptiesAlbumAndFullTextButKeepsThePictures)
{
    auto e = Eintraege(6);
    // Entry 1 points at a real picture file, and TEST.GPR is a file beside the album; deleting all
    // entries must leave both on disk.
    e[0].Pfad = Bild("bilder/a.jpg").toStdString();
    AlbumAnlegen("TEST.DBF", e);
    lxtest::WriteFile(dir / "TEST.GPR", "Gruppe\r\n");
    Oeffnen();
    form->ProgrammOptionen()->CheckBoxAlleMeldungen = true;
    QString text;
    {
        TPromptScript script;
        // Confirms the deletion, then catches the text of the closing OK message.
        script.Answer(TPromptKind::Dialog, mrYes, "ohne Rückholmöglichkeit").Modal(NachrichtOk(&text));
        Klick(*form, "AlleBilderSaetzeLoeschen1Click");
    }
    EXPECT_EQ(text.toStdString(), "Es wurden alle Einträge gelöscht !");
    EXPECT_TRUE(Lesen().empty());
    // The table stays open on the empty album, and the full-text index holds no records.
    EXPECT_TRUE(form->TableBilder->Active());
    EXPECT_EQ(form->FtsBilder->NumRecs(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "bilder/a.jpg"));
    EXPECT_TRUE(std::filesystem::exists(dir / "TEST.GPR"));
}

TEST_F(MaintenanceTest, RecallAllReachesEveryDeletedEntryAndLeavesNoFilter)
{
    auto e = Eintraege(8);
    // Entries 2, 5 and 7 are deleted. The filter below shows only 4 and 8, neither of them
    // deleted, yet all three must be recalled.
    e[1].Geloescht = e[4].Geloescht = e[6].Geloescht = true;
    AlbumAnlegen("TEST.DBF", e);
    Oeffnen();
    form->DbeBilder->Query("'vier' $ SHORTDESC");
    {
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrYes, "wieder sichtbar machen");
        Klick(*form, "AlleBilderSaetzeZurueckholen1Click");
    }
    for (const auto& s : Lesen())
        EXPECT_FALSE(s.Geloescht) << s["PFAD"];
    EXPECT_EQ(form->DbeBilder->DBFilter(), "");
    EXPECT_EQ(form->DbeBilder->QueryRecCount(), 8u);
}

// The end of the session (SIGTERM) arrives while a command lets messages
// through: the command stops as Esc stops it, finishes with its tables
// open, and the program ends after it has returned.
TEST_F(MaintenanceTest, AnEndAskedForDuringACommandFollowsTheCommand)
{
    auto e = Eintraege(8);
    e[1].Geloescht = e[4].Geloescht = true;
    AlbumAnlegen("TEST.DBF", e);
    Oeffnen();
    // A zero-delay timer posts the end request; it runs the first time the command lets events
    // through.
    QTimer::singleShot(0, form->Handle(), [this] { form->BeendenAnfordern(); });
    {
        TPromptScript script;
        // The recall is confirmed, then the end request stops it and the Esc report is answered.
        script.Answer(TPromptKind::Dialog, mrYes, "wieder sichtbar machen")
            .Answer(TPromptKind::Message, mrOk, "ESC gedrückt, Funktion abgebrochen!");
        EXPECT_NO_THROW(Klick(*form, "AlleBilderSaetzeZurueckholen1Click"));
        EXPECT_EQ(script.Pending(), 0u);
        // The end is held back while the command runs, and the abort flag is reset on the way out.
        EXPECT_FALSE(form->Dienste().Lauf().ProgrammEndet());
        EXPECT_FALSE(form->Dienste().Lauf().AbbruchGedrueckt());
    }
    // The deleted entries are as they were: the recall stopped at once.
    const auto s = Lesen();
    EXPECT_TRUE(s[1].Geloescht);
    EXPECT_TRUE(s[4].Geloescht);
    QString ende;
    {
        TPromptScript script;
        // The deferred end runs at the next ProcessMessages, and its closing notice is captured
        // here.
        script.Modal(NachrichtOk(&ende));
        Application->ProcessMessages();
    }
    EXPECT_TRUE(ende.startsWith("Sie haben QV-Lumadex ")) << ende.toStdString();
    EXPECT_TRUE(form->Dienste().Lauf().ProgrammEndet());
    EXPECT_FALSE(form->TableBilder->Active());
    // Resets the terminated state that the end left on the application.
    Application->ClearTerminated();
}

// The start's tips timer fires while a command lets events through: the
// tips wait until the command has returned.
TEST_F(MaintenanceTest, TheTipsOfTheStartWaitForARunningCommand)
{
    auto e = Eintraege(4);
    e[1].Geloescht = true;
    AlbumAnlegen("TEST.DBF", e);
    Oeffnen();
    bool anWaehrendBefehl = false;
    // Runs inside the command's event processing: the tips timer gets a 1 ms interval, and after
    // 30 ms it must still be enabled, showing it has not done its work yet.
    QTimer::singleShot(0, form->Handle(), [&] {
        form->Timer2->SetInterval(1);
        form->Timer2->SetEnabled(true);
        QTest::qWait(30);
        anWaehrendBefehl = form->Timer2->Enabled();
    });
    {
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrYes, "wieder sichtbar machen");
        Klick(*form, "AlleBilderSaetzeZurueckholen1Click");
    }
    EXPECT_TRUE(anWaehrendBefehl) << "the tips timer went off during the command";
    EXPECT_TRUE(form->Timer2->Enabled());
    // After the command the timer's next turn shows the tips beside the
    // window (no modal dialog) and ends.
    TPromptScript script;
    // Waits without a time limit until the timer turns itself off after showing the tips.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->Timer2->Enabled(); }, std::numeric_limits<int>::max()));
    const auto* tips = dynamic_cast<TTipsDialog*>(form->FindComponent("TipsDialog"));
    ASSERT_NE(tips, nullptr);
    EXPECT_TRUE(tips->Visible());
}

TEST_F(MaintenanceTest, PackKeepsExactlyTheUndeletedEntriesWithTagsAndFullText)
{
    auto e = Eintraege(9);
    // Deletes entries 1, 4, 5 and 9, leaving 2, 3, 6, 7 and 8. The kept list below names them,
    // with vier8 ending as record 5.
    for (int i : {0, 3, 4, 8})
        e[size_t(i)].Geloescht = true;
    for (size_t i = 0; i < e.size(); ++i) {
        // Each note holds a non-ASCII byte and each thumbnail an embedded NUL, so the pack must
        // copy memos byte for byte.
        e[i].Notiz = "Notiz " + std::to_string(i + 1) + " \xe4";
        e[i].Vorschau = std::string("BM\0\1", 4) + std::to_string(i + 1);
    }
    AlbumAnlegen("TEST.DBF", e);
    for (uint32_t n = 1; n <= 9; ++n)
        Setzen(n, "SHORTNAME", StringToCRC32(QString::fromStdString(e[n - 1].Pfad)).toStdString());
    // The dbfread dump lists each record's fields sorted by name and skips deleted records, so the
    // dumps before and after the pack must be identical.
    const char* dump = R"PY(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1], load=False, encoding='cp1252', ignore_missing_memofile=False):
    print(repr(sorted((k, v) for k, v in r.items())))
)PY";
    const std::string vorher = RunScript("/usr/bin/python3", "dump.py", dump, File("TEST.DBF"));
    Oeffnen();
    {
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrYes, "Fotoalbum wirklich packen?");
        Klick(*form, "BilderDBFpacken1Click");
    }
    const auto s = Lesen();
    ASSERT_EQ(s.size(), 5u);
    const std::vector<std::string> kept{"eintrag2", "eintrag3", "eintrag6", "eintrag7", "vier8"};
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(s[i]["SHORTDESC"], kept[i]);
    // An outside reader sees the kept records whole, memos included, in the
    // same order as dbfread saw the undeleted ones before.
    const std::string nachher = RunScript("/usr/bin/python3", "dump.py", dump, File("TEST.DBF"));
    EXPECT_EQ(nachher, vorher);
    EXPECT_NE(nachher.find("Notiz 8"), std::string::npos);
    // Every tag of the album is there again, and the full text finds only
    // kept entries by their new numbers.
    form->BilderIndexDaten();
    // Reloads the index data so the tag count reflects the packed file.
    EXPECT_EQ(form->BereichBilder().Tags().Count(), int(kAlbumTagAnzahl));
    // The full text finds vier8 under its new record number 5 and finds nothing for eintrag1,
    // which was deleted.
    EXPECT_EQ(Treffer("vier8"), std::vector<int>{5});
    EXPECT_TRUE(Treffer("eintrag1").empty());
    EXPECT_EQ(form->FtsBilder->NumRecs(), 5);
}

TEST_F(MaintenanceTest, PackRecomputesShortNamesWhenTheFirstIsMissing)
{
    // These entries have no SHORTNAME values, so the pack must compute them all.
    AlbumAnlegen("TEST.DBF", Eintraege(4));
    Oeffnen();
    // Turns off the safety questions, so the pack runs without a confirmation dialog.
    form->Einstellungen().Setzen("Sicherheitsabfragen", false);
    Klick(*form, "BilderDBFpacken1Click");
    for (const auto& s : Lesen())
        EXPECT_EQ(s["SHORTNAME"], StringToCRC32(QString::fromStdString(s["PFAD"])).toStdString());
    // Once the short names are repaired, the maintenance flag must be clear.
    EXPECT_FALSE(form->Wartung().ShortNamenFlag());
}

TEST_F(MaintenanceTest, StaleShortNamesAmongTheFirstElevenAreFound)
{
    AlbumAnlegen("TEST.DBF", Eintraege(3));
    for (uint32_t n = 1; n <= 3; ++n)
        Setzen(n, "SHORTNAME", StringToCRC32("C:\\Bilder\\bild" + QString::number(n) + ".jpg").toStdString());
    Oeffnen();
    form->ShortNamenVorhanden();
    form->GueltigerShortNamenVorhanden();
    // All three short names match their paths, so the flag stays clear.
    EXPECT_FALSE(form->Wartung().ShortNamenFlag());
    // Renaming record 2's path leaves its stored CRC stale, and the next check sets the flag.
    Setzen(2, "PFAD", "C:\\Bilder\\umbenannt.jpg");
    form->GueltigerShortNamenVorhanden();
    EXPECT_TRUE(form->Wartung().ShortNamenFlag());
}

TEST_F(MaintenanceTest, DeleteModesDeleteTheMarkedOrTheCurrentEntry)
{
    AlbumAnlegen("TEST.DBF", Eintraege(9));
    Oeffnen();
    form->Einstellungen().Setzen("Sicherheitsabfragen", false);
    // Mode 2 deletes the marked entries, which are 3, 6 and 9 here.
    form->BilderSatzLoeschen(2);
    auto s = Lesen();
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(s[i].Geloescht, (i + 1) % 3 == 0) << i + 1;
    EXPECT_EQ(form->DbeBilder->DBFilter(), "");
    form->DbeBilder->SetOrder(0);
    form->DbeBilder->Go(1);
    // Mode 4 deletes the current entry, record 1, which was not marked.
    form->BilderSatzLoeschen(4);
    EXPECT_TRUE(Lesen()[0].Geloescht);
}
