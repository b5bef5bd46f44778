// The commands over the shown entries when the album fails them halfway:
// another program takes the album's index in the middle of a walk and is
// stopped there (a process of its own, album_halter.h), or a move of the
// engine fails at a chosen point (the engine's move seam). A command that
// stopped says in one message where it stopped, how many entries it changed
// and why; its closing steps (re-read, count, full-text index, cursor) run on
// every way out, and a re-read that fails keeps the grid's rows and adds no
// box of its own. Entries are collected before the first is written: a
// collection that fails writes nothing.
#include "maintenance_fixture.h"

#include "album_halter.h"
#include "zuege.h"
#include "grid_zeilen.h"
#include "datagrid/dk_db_grid.h"
#include "platform/data/field.h"
#include "platform/dbf/file_io.h"
#include "platform/ui/forms.h"

#include <sstream>

namespace {

using lxtest::TAlbumHalter;
using lxtest::THalteArt;
using lxtest::TNachZuegen;
using lxtest::TSchnelleWartezeit;
using lxtest::TZuege;

constexpr int kEintraege = 150;

// Collecting the shown entries moves the album's area once more than
// there are entries, and once back: a walk that made this many moves has
// collected them and visited its first ten entries.
constexpr int kZehnEintraegeGelaufen = kEintraege + 2 + 10;

std::string Zeile(const TAlleJa& prompts)
{
    QStringList texte(prompts.Texte.begin(), prompts.Texte.end());
    return texte.join(" | ").toStdString();
}

// A command over the shown entries and what it does to an entry.
struct TBefehl {
    const char* Was;
    const char* Verb;  // as the message says it
    std::function<void(TMainForm&)> Ausfuehren;
    std::function<bool(const TSatzStand&)> Geaendert;
    size_t Fragen = 0;  // the questions it asks before it walks
    // The field whose value the grid shows changed (none: the entry leaves
    // the grid).
    const char* Feld = nullptr;
};

// (How a test names its command.)
void PrintTo(const TBefehl& befehl, std::ostream* os) { *os << befehl.Was; }

const TBefehl kErsetzen{"LABEL ersetzen", "geändert",
                        [](TMainForm& f) { f.Wartung().AlleBilderSaetzeErsetzen("LABEL", "neu", DBE_REPL_TEXT); },
                        [](const TSatzStand& s) { return s["LABEL"] == "neu"; }, 0, "LABEL"};
const TBefehl kLoeschen{"Angezeigte Einträge löschen", "gelöscht",
                        [](TMainForm& f) { f.Wartung().BilderSatzLoeschen(3); },
                        [](const TSatzStand& s) { return s.Geloescht; }};
const TBefehl kMarkieren{"HTML-Markierungen setzen", "geändert",
                         [](TMainForm& f) { f.Handler("AlleAngezeigtenHTMLMarkierungenSetzenClick")(nullptr); },
                         [](const TSatzStand& s) { return s["PRIVAT"] == "T"; }, 0, "PRIVAT"};
// The pictures have 100 bytes, the entries say 1.
const TBefehl kMessen{"Größen neu ermitteln", "geändert",
                      [](TMainForm& f) { f.GroessedereingetragenenBilderneuermitteln1Click(nullptr); },
                      [](const TSatzStand& s) { return s["BYTES"] == "100"; }, 2, "BYTES"};
const TBefehl kUmbenennen{"Angezeigte Bilder umbenennen", "geändert",
                          [](TMainForm& f) {
                              f.Einstellungen().Setzen("DateTimeFileName", false);
                              f.AngezeigteBilderumbenennen1Click(nullptr);
                          },
                          // Renamed: a number with the suffix in capitals.
                          [](const TSatzStand& s) { return s["PFAD"].ends_with(".JPG"); }, 1, "PFAD"};

class StoppedHalfwayTest : public MaintenanceTest {
protected:
    // 150 entries, each with LABEL "alt<n>", shown in the order of the tag
    // SHORTDESC (the reverse of the record order), as the grid usually is.
    void SetUp() override
    {
        MaintenanceTest::SetUp();
        std::vector<TTestEintrag> e;
        for (int n = 1; n <= kEintraege; ++n) {
            TTestEintrag t{"eintrag" + std::to_string(1000 - n)};
            t.Label = "alt" + std::to_string(n);
            t.Pfad = Bild("bilder/b" + std::to_string(n) + ".jpg").toStdString();
            t.Bytes = 1;
            e.push_back(t);
        }
        AlbumAnlegen("TEST.DBF", e);
        Oeffnen();
        form->Einstellungen().Setzen("Sicherheitsabfragen", false);
        FensterZeigen();
        ASSERT_GT(form->DbeBilder->TagArea("SHORTDESC"), 0);
        form->TableBilder->First();
        zeilenVorher = Zeilen();
        ASSERT_NE(zeilenVorher.find("eintrag850 | eintrag851"), std::string::npos) << zeilenVorher;
    }

    // Every record as another program reads the file from the disk (its
    // deletion mark and the fields Lesen() reads), by record number.
    std::vector<TSatzStand> DraussenGelesen()
    {
        static const char* kSkript = R"(import struct, sys
data = open(sys.argv[1], 'rb').read()
count, header, size = struct.unpack('<IHH', data[4:12])
fields, pos, off = [], 32, 1
while data[pos] != 0x0D:
    name = data[pos:pos + 11].split(b'\0')[0].decode('latin-1')
    fields.append((name, off, data[pos + 16]))
    off += data[pos + 16]
    pos += 32
for n in range(count):
    rec = data[header + n * size: header + (n + 1) * size]
    out = ['*' if rec[0:1] == b'*' else ' ']
    for name, o, l in fields:
        out.append(name + '=' + rec[o:o + l].decode('cp1252').strip())
    print('\t'.join(out))
)";
        std::vector<TSatzStand> saetze;
        std::istringstream zeilen(RunScript("/usr/bin/python3", "lesen.py", kSkript, File("TEST.DBF")));
        for (std::string zeile; std::getline(zeilen, zeile);) {
            TSatzStand satz;
            satz.Geloescht = zeile[0] == '*';
            std::istringstream felder(zeile.substr(2));
            for (std::string feld; std::getline(felder, feld, '\t');) {
                const size_t gleich = feld.find('=');
                std::string name = feld.substr(0, gleich);
                for (char& c : name)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
                std::string wert = feld.substr(gleich + 1);
                if (name == "MARKIERT" || name == "ANYWHERE" || name == "PRIVAT" || name == "ZUGRIFF")
                    wert = std::string(1, wert == "T" ? 'T' : 'F');
                satz.Felder[name] = wert;
            }
            saetze.push_back(satz);
        }
        return saetze;
    }

    // The rows the grid paints (first data column), one line.
    std::string Zeilen() { return lxtest::GridZeilen(form->DBGridBilder); }

    // Runs the command as a menu click runs it: what it raises goes to the
    // program's exception handling (a box the prompts record).
    void Befehl(const TBefehl& befehl)
    {
        Application->Guarded(nullptr, [&] { befehl.Ausfuehren(*form); });
    }

    // After a command that stopped: it is over (cursor, guard, controls),
    // and the entries it changed are exactly the first `geaendert` in the
    // grid's order, the walk's order (record 150 first). Gives that count.
    int GeaenderteAmAnfang(const TBefehl& befehl)
    {
        EXPECT_EQ(Screen->Cursor(), crDefault);
        EXPECT_FALSE(form->Wartung().Aktiv());
        EXPECT_FALSE(form->TableBilder->ControlsDisabled());
        const auto s = Lesen();
        EXPECT_GE(s.size(), size_t(kEintraege));
        const auto inGridOrdnung = [&](int zeile) { return s[size_t(kEintraege - 1 - zeile)]; };
        int geaendert = 0;
        while (geaendert < kEintraege && befehl.Geaendert(inGridOrdnung(geaendert)))
            ++geaendert;
        for (int zeile = geaendert; zeile < kEintraege; ++zeile)
            EXPECT_FALSE(befehl.Geaendert(inGridOrdnung(zeile)))
                << "entry " << kEintraege - zeile << " changed after the stop";
        return geaendert;
    }

    // The record the walk stopped at after `geaendert` entries.
    static int SatzNach(int geaendert) { return kEintraege - geaendert; }

    // The message of a walk that stopped at entry `satz` after `geaendert`
    // entries.
    static void SagtWoUndWieviel(const QString& text, int satz, int geaendert, const char* verb)
    {
        EXPECT_TRUE(text.contains(QStringLiteral("(Satz %1), die Bearbeitung wurde abgebrochen!").arg(satz)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Bis dahin wurden %1 von %2 Einträgen %3.")
                                      .arg(geaendert)
                                      .arg(kEintraege)
                                      .arg(QString::fromUtf8(verb))))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("nichts geändert"))) << text.toStdString();
    }

    std::string zeilenVorher;
};

// Another program takes the album's index while the command walks the
// shown entries and is stopped there. The walk stops at the next entry;
// the re-read after it meets the busy album too. One message says where
// the command stopped, how many entries it changed and that the album is
// busy, never that nothing changed; the grid keeps its rows, the cursor is
// the arrow again, and the replacement's full-text index holds what was
// changed.
class BusyHalfwayTest : public StoppedHalfwayTest, public ::testing::WithParamInterface<TBefehl> {};

TEST_P(BusyHalfwayTest, BesideAProgramStoppedHalfwayTheCommandSaysWhatItDid)
{
    const TBefehl& befehl = GetParam();
    TAlbumHalter halter(File("TEST.DBF"), THalteArt::Spaeter);
    ASSERT_TRUE(halter.Haelt());
    TAlleJa prompts;
    {
        TSchnelleWartezeit schnell;
        TNachZuegen imLauf(File("TEST.DBF"), kZehnEintraegeGelaufen, [&] {
            ASSERT_TRUE(halter.Sperren());
            ASSERT_TRUE(halter.Anhalten());
        });
        Befehl(befehl);
        ASSERT_TRUE(imLauf.Erreicht()) << "the walk let no events through: " << Zeile(prompts);
    }
    EXPECT_EQ(Zeilen(), zeilenVorher) << "the grid lost its rows";
    ASSERT_EQ(prompts.Texte.size(), 1u) << Zeile(prompts);
    const QString text = prompts.Texte.front();
    EXPECT_TRUE(text.contains("Fehler beim Schreiben in das Fotoalbum")) << text.toStdString();
    EXPECT_TRUE(text.contains("TEST.DBF") && text.contains("von einem anderen Programm")) << text.toStdString();
    // The reason is this command's own wait, not the instant refusal of the
    // re-read after it.
    EXPECT_TRUE(text.contains("blieb 30 Sekunden lang gesperrt")) << text.toStdString();
    EXPECT_FALSE(text.contains("weiterhin")) << text.toStdString();
    EXPECT_TRUE(text.contains("Anzeige konnte danach nicht neu gelesen werden")) << text.toStdString();

    EXPECT_EQ(halter.Loslassen(), 0);
    const int geaendert = GeaenderteAmAnfang(befehl);
    EXPECT_GT(geaendert, 1);
    EXPECT_LT(geaendert, kEintraege);
    SagtWoUndWieviel(text, SatzNach(geaendert), geaendert, befehl.Verb);
    if (std::string(befehl.Was) == kErsetzen.Was) {
        EXPECT_EQ(Treffer("neu").size(), size_t(geaendert)) << "the full-text index was not rebuilt";
    }
}

std::string BefehlsName(const ::testing::TestParamInfo<TBefehl>& info)
{
    const std::string was = info.param.Was;
    return was == kErsetzen.Was    ? "Ersetzen"
           : was == kLoeschen.Was  ? "Loeschen"
           : was == kMessen.Was    ? "Messen"
           : was == kUmbenennen.Was ? "Umbenennen"
                                    : "Markieren";
}

INSTANTIATE_TEST_SUITE_P(Befehle, BusyHalfwayTest, ::testing::Values(kErsetzen, kLoeschen), BefehlsName);

// Another program stopped with the album's index before the command: the
// command waits for it once, and its later calls are refused at once. Its
// message tells the command's own wait ("blieb 30 Sekunden lang gesperrt");
// the next command, refused at once after that wait, says that the album
// is still locked.
TEST_F(StoppedHalfwayTest, TheMessageOfACommandThatWaitedTellsItsOwnWait)
{
    TAlbumHalter halter(File("TEST.DBF"), THalteArt::Indexsperre);
    ASSERT_TRUE(halter.Haelt());
    ASSERT_TRUE(halter.Anhalten());
    TSchnelleWartezeit schnell;
    for (const char* wortlaut : {"blieb 30 Sekunden lang gesperrt", "ist weiterhin gesperrt"}) {
        SCOPED_TRACE(wortlaut);
        TAlleJa prompts;
        Befehl(kMarkieren);
        ASSERT_EQ(prompts.Texte.size(), 1u) << Zeile(prompts);
        EXPECT_TRUE(prompts.Enthaelt(wortlaut)) << Zeile(prompts);
    }
    EXPECT_EQ(halter.Loslassen(), 0);
}

// Collecting the shown entries fails at a chosen move (the first, one in
// the middle, the last): nothing is written, and one message says that the
// entries could not be read and nothing was changed.
TEST_F(StoppedHalfwayTest, ACollectionThatFailsAtAnyEntryWritesNothing)
{
    const auto vorher = Lesen();
    for (const int zug : {1, kEintraege / 2, kEintraege + 1}) {
        for (const TBefehl& befehl : {kErsetzen, kLoeschen, kMarkieren}) {
            SCOPED_TRACE(std::string(befehl.Was) + ", move " + std::to_string(zug));
            TAlleJa prompts;
            {
                TZuege fehler(File("TEST.DBF"));
                fehler.Zaehlen(zug);
                Befehl(befehl);
                EXPECT_EQ(fehler.Fehler(), 1) << "the chosen move was not reached";
            }
            ASSERT_EQ(prompts.Texte.size(), 1u) << Zeile(prompts);
            EXPECT_TRUE(prompts.Enthaelt("konnten nicht gelesen werden, es wurde nichts geändert!")) << Zeile(prompts);
            EXPECT_TRUE(prompts.Enthaelt("lässt sich nicht lesen")) << Zeile(prompts);
            EXPECT_TRUE(Lesen() == vorher) << "an entry was changed";
            EXPECT_EQ(Screen->Cursor(), crDefault);
            EXPECT_FALSE(form->TableBilder->ControlsDisabled());
        }
    }
}

// A mark walk counts the entries it changed, not those whose mark stood
// already: stopped after ten entries of which five were marked before, it
// says that five of them were changed.
TEST_F(StoppedHalfwayTest, AStoppedMarkWalkCountsOnlyTheEntriesItChanged)
{
    // The first ten rows are records 150 down to 141.
    for (uint32_t n = 150; n > 140; n -= 2)
        Setzen(n, "PRIVAT", "T");
    form->TableBilder->Refresh();
    TAlleJa prompts;
    {
        TZuege fehler(File("TEST.DBF"));
        fehler.Zaehlen(kZehnEintraegeGelaufen + 1);
        Befehl(kMarkieren);
        EXPECT_EQ(fehler.Fehler(), 1);
    }
    ASSERT_EQ(prompts.Texte.size(), 1u) << Zeile(prompts);
    EXPECT_TRUE(prompts.Enthaelt("(Satz 140), die Bearbeitung wurde abgebrochen! Bis dahin wurden 10 von 150 "
                                 "Einträgen bearbeitet, 5 davon geändert."))
        << Zeile(prompts);
    const auto s = Lesen();
    for (uint32_t n = 141; n <= 150; ++n)
        EXPECT_EQ(s[n - 1]["PRIVAT"], "T") << n;
    EXPECT_EQ(s[139]["PRIVAT"], "F");
}

// The duplicates search read every entry, and then the album fails the
// moves that make the found entries its query: the search ends with one
// message that says why, and its closing steps ran (cursor, controls, the
// command's guard).
TEST_F(StoppedHalfwayTest, ADuplicatesSearchWhoseQueryCannotBeSetEndsWithOneMessage)
{
    TAlleJa prompts;
    {
        TZuege fehler(File("TEST.DBF"), false);
        // Reading the entries by number: one move each, and one back.
        fehler.Zaehlen(kEintraege + 2);
        Application->Guarded(nullptr, [&] { form->Handler("DoppelteBilder1Click")(nullptr); });
        EXPECT_GE(fehler.Fehler(), 1) << "the moves after the search were not reached";
    }
    // The two questions, then one message.
    ASSERT_EQ(prompts.Texte.size(), 3u) << Zeile(prompts);
    EXPECT_TRUE(prompts.Texte[2].contains("Die gefundenen Einträge konnten nicht angezeigt werden")) << Zeile(prompts);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_FALSE(form->Wartung().Aktiv());
    EXPECT_FALSE(form->TableBilder->ControlsDisabled());
}

// The walk's move onto an entry fails (once): the entries before it are
// changed, the rest not, and one message names the entry and the count.
// When every move fails from there on, the re-read after the walk fails as
// well: the message is the same, says that the view could not be read
// again, and the grid keeps its rows.
class WalkFailsTest : public StoppedHalfwayTest, public ::testing::WithParamInterface<std::tuple<TBefehl, bool>> {};

TEST_P(WalkFailsTest, AWalkThatFailsAtAnEntrySaysWhereAndHowMany)
{
    const auto& [befehl, auchDanach] = GetParam();
    // The table's writes and syncs, in their order.
    auto schreibenSync = std::make_shared<std::vector<dbf::IoOp>>();
    dbf::SetIoFaultHook([schreibenSync](dbf::IoOp op, const std::string& pfad) {
        if ((op == dbf::IoOp::Write || op == dbf::IoOp::Sync) && SeamDatei(pfad, "TEST.DBF"))
            schreibenSync->push_back(op);
        return false;
    });
    TAlleJa prompts;
    {
        TZuege fehler(File("TEST.DBF"), !auchDanach);
        fehler.Zaehlen(kZehnEintraegeGelaufen + 1);
        Befehl(befehl);
        EXPECT_GE(fehler.Fehler(), 1);
    }
    // What was written before the stop is committed: synced to the disk
    // after the last write (before anything of this test reads the table).
    dbf::SetIoFaultHook({});
    ASSERT_FALSE(schreibenSync->empty());
    EXPECT_EQ(schreibenSync->back(), dbf::IoOp::Sync) << "a write was left without a sync";
    const std::string zeilenNachher = Zeilen();
    ASSERT_EQ(prompts.Texte.size(), 1u + befehl.Fragen) << Zeile(prompts);
    const QString text = prompts.Texte.back();
    EXPECT_TRUE(text.contains("Fehler beim Lesen aus dem Fotoalbum")) << text.toStdString();
    EXPECT_TRUE(text.contains("lässt sich nicht lesen")) << text.toStdString();
    EXPECT_EQ(text.contains("Anzeige konnte danach nicht neu gelesen werden"), auchDanach) << text.toStdString();
    const int geaendert = GeaenderteAmAnfang(befehl);
    EXPECT_GT(geaendert, 1);
    EXPECT_LT(geaendert, kEintraege);
    SagtWoUndWieviel(text, SatzNach(geaendert), geaendert, befehl.Verb);
    // A view that could not be read again keeps its rows; one read again
    // no longer shows the entries the walk deleted (the first rows), and
    // shows the changed values of the others.
    if (auchDanach || std::string(befehl.Was) != kLoeschen.Was)
        EXPECT_EQ(zeilenNachher, zeilenVorher) << "the grid lost its rows";
    else
        EXPECT_EQ(zeilenNachher.rfind("eintrag" + std::to_string(850 + geaendert) + " |", 0), 0u) << zeilenNachher;
    if (!auchDanach && befehl.Feld) {
        form->TableBilder->First();
        TField* feld = form->TableBilder->FieldByName(befehl.Feld);
        const std::string gezeigt = feld->DataType() == ftBoolean ? (feld->AsBoolean() ? "T" : "F")
                                                                  : feld->AsString().trimmed().toStdString();
        EXPECT_EQ(gezeigt, Lesen()[kEintraege - 1][befehl.Feld]) << "the grid shows the values from before";
    }
    // And the file holds it as another program reads it.
    const auto drinnen = Lesen();
    const auto draussen = DraussenGelesen();
    ASSERT_EQ(draussen.size(), drinnen.size());
    for (size_t i = 0; i < drinnen.size(); ++i) {
        EXPECT_EQ(draussen[i].Geloescht, drinnen[i].Geloescht) << "entry " << i + 1;
        for (const char* f : {"PFAD", "LABEL", "PRIVAT", "BYTES", "SHORTNAME"})
            EXPECT_EQ(draussen[i][f], drinnen[i][f]) << "entry " << i + 1 << " " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Befehle, WalkFailsTest,
                         ::testing::Combine(::testing::Values(kErsetzen, kLoeschen, kMarkieren, kMessen, kUmbenennen),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<TBefehl, bool>>& info) {
                             return BefehlsName({std::get<0>(info.param), info.index}) +
                                    (std::get<1>(info.param) ? "UndDanach" : "Einmal");
                         });

}  // namespace
