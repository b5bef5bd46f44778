// The grid beside another program that changes the album it shows: once the
// album changed under it, the grid reads its rows again before it acts on a
// click or key, so neither ever acts on another entry than the one its row
// showed; a read that another program keeps busy leaves the rows as they
// were. The other program is a process of its own.
#include "grid_fixture.h"

#include "album_halter.h"
#include "platform/data/data_source.h"
#include "platform/dbf/dbe.h"
#include "platform/dbf/engine_lock.h"
#include "platform/dbf/file_io.h"
#include "platform/dbf/lock_wait.h"
#include "platform/ui/prompt_service.h"
#include "storage/tdbe.h"

#include <atomic>
#include <QDateTime>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// The description of the i-th entry the other program appends: "Neu 01" ...
std::string NeuText(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "Neu %02d", i);
    return text;
}

// Whether a path of the engine's I/O seam names a file of that extension
// (".DBF"): the seam names a file it writes by its descriptor ("fd:8").
bool IstDatei(const std::string& path, const char* endung)
{
    std::string datei = path;
    if (path.rfind("fd:", 0) == 0) {
        char ziel[4096];
        const ssize_t n = ::readlink(("/proc/self/fd/" + path.substr(3)).c_str(), ziel, sizeof ziel);
        datei = n > 0 ? std::string(ziel, size_t(n)) : std::string();
    }
    return QString::fromStdString(datei).endsWith(QLatin1String(endung), Qt::CaseInsensitive);
}

// The other program: forked before this one opens the album, it opens the
// album shared when told and changes one entry (deleted, a new description
// or a new owner), committed; or appends entries, committed; or appends an
// entry and stops itself inside that change, keeping the album's index
// locked until it is let go; or gives an entry a new owner and stops inside
// that change once the entry is in the table file, before the album index's
// change counter moves.
class TAnderesProgramm {
public:
    explicit TAnderesProgramm(const std::string& file)
    {
        if (::pipe(toChild_) != 0 || ::pipe(toParent_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0)
            Run(file);
    }
    ~TAnderesProgramm()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGCONT);
            Send('q', 0, "");
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {toChild_[0], toChild_[1], toParent_[0], toParent_[1]})
            ::close(fd);
    }
    bool Loeschen(uint32_t recno) { return Send('d', recno, "") && Answer() == 'k'; }
    bool Beschreiben(uint32_t recno, const char* text) { return Send('r', recno, text) && Answer() == 'k'; }
    // Appends an entry and stops inside that change (the index lock held).
    bool AnhaengenUndAnhalten()
    {
        if (!Send('a', 0, "") || Answer() != 'h')
            return false;
        int status = 0;
        return ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    }
    // Appends `count` entries "Neu 01", "Neu 02" ... (owner Anna), committed.
    bool Anhaengen(uint32_t count) { return Send('n', count, "") && Answer() == 'k'; }
    // Gives entry `recno` the owner `owner` and stops inside that change
    // once it wrote the entry into the table file, before it counts the
    // album index's change counter up (the index lock held).
    bool BesitzerGebenUndVorDemZaehlerAnhalten(uint32_t recno, const char* owner)
    {
        if (!Send('o', recno, owner, true) || Answer() != 'h')
            return false;
        int status = 0;
        return ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    }
    // Lets the stopped program go on: it finishes its change and commits.
    bool Weiter() { return ::kill(pid_, SIGCONT) == 0 && Answer() == 'k'; }

private:
    struct Command {
        char op = 0;
        uint32_t recno = 0;
        char text[40] = {};
        bool vorDemZaehler = false;  // stop before the change counter moves
    };
    bool Send(char op, uint32_t recno, const char* text, bool vorDemZaehler = false)
    {
        Command c;
        c.op = op;
        c.recno = recno;
        c.vorDemZaehler = vorDemZaehler;
        std::strncpy(c.text, text, sizeof c.text - 1);
        return ::write(toChild_[1], &c, sizeof c) == sizeof c;
    }
    char Answer()
    {
        char c = '?';
        return ::read(toParent_[0], &c, 1) == 1 ? c : '?';
    }
    [[noreturn]] void Run(const std::string& file)
    {
        // Another program: it waits for locks by the real clock, as a
        // program of its own does, whatever clock this one's test set.
        dbf::SetLockWaitObserver(nullptr);
        dbf::SetLockWaitClock({});
        Command c;
        while (::read(toChild_[0], &c, sizeof c) == sizeof c && c.op != 'q') {
            bool ok = dbe_Use(file.c_str(), "ANDERES", DBE_SHARED, DBE_TYPE_FOX) != 0;
            // The first write of the index file after one of the table
            // file is the change counter's: the stop comes before it.
            bool tabelleGeschrieben = false, angehalten = false;
            if (c.vorDemZaehler)
                dbf::SetIoFaultHook([&](dbf::IoOp io, const std::string& path) {
                    if (io != dbf::IoOp::Write || angehalten)
                        return false;
                    if (IstDatei(path, ".DBF")) {
                        tabelleGeschrieben = true;
                    } else if (tabelleGeschrieben && IstDatei(path, ".CDX")) {
                        angehalten = true;
                        (void)!::write(toParent_[1], "h", 1);
                        ::raise(SIGSTOP);
                    }
                    return false;
                });
            if (ok && c.op == 'o') {
                ok = dbe_Go(c.recno) && dbe_Replace("OWNER", DBE_REPL_TEXT, c.text);
            } else if (ok && c.op == 'a') {
                // The engine lock keeps the engine's own thread from giving
                // the index lock back before the stop.
                dbf::EngineLock engine;
                ok = dbe_AppendBlank() && dbe_Replace("SHORTDESC", DBE_REPL_TEXT, "Anderes");
                (void)!::write(toParent_[1], ok ? "h" : "f", 1);
                if (ok) ::raise(SIGSTOP);
            } else if (ok && c.op == 'n') {
                for (uint32_t i = 1; ok && i <= c.recno; ++i)
                    ok = dbe_AppendBlank() && dbe_Replace("SHORTDESC", DBE_REPL_TEXT, NeuText(int(i)).c_str()) &&
                         dbe_Replace("OWNER", DBE_REPL_TEXT, "Anna");
            } else if (ok) {
                ok = dbe_Go(c.recno) &&
                     (c.op == 'd' ? dbe_Delete() != 0 : dbe_Replace("SHORTDESC", DBE_REPL_TEXT, c.text) != 0);
            }
            ok = ok && dbe_Commit();
            dbe_CloseAll();
            dbf::SetIoFaultHook(nullptr);
            // (A change that never reached the stop answers too.)
            if (c.vorDemZaehler && !angehalten)
                (void)!::write(toParent_[1], "f", 1);
            (void)!::write(toParent_[1], ok ? "k" : "f", 1);
        }
        std::_Exit(0);
    }

    int toChild_[2] = {-1, -1};
    int toParent_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// Counts the times the dataset's rows were read anew (not scrolled).
class TNeuGelesen : public TDataLink {
public:
    int mal = 0;

protected:
    void DataSetChanged() override { ++mal; }
    void DataSetScrolled(int) override {}
};

class GridFollowsTableTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        dbe_SetDeleted(1);  // as the program runs: deleted entries are not shown
    }
    void TearDown() override
    {
        anderes.reset();
        SetChangeStampClock(nullptr);
        GridTest::TearDown();
        dbe_SetDeleted(0);
    }
    // An album of `count` entries "Bild i" beside the other program, in a
    // grid (filtered by `query` when given: only the entries it passes).
    void Oeffnen(int count, const char* query = nullptr)
    {
        anderes.reset();
        form.reset();
        source.reset();
        table.reset();
        MakeAlbum(count);
        // As an album: a production index, whose lock a writer holds.
        ASSERT_TRUE(MakeTags("BILDER.DBF", {{"SHORTDESC", "SHORTDESC"}}));
        anderes = std::make_unique<TAnderesProgramm>(File("BILDER.DBF"));
        OpenGrid({"ShortDesc"});
        if (query) {
            const uint16_t vorher = dbe_Select(uint16_t(table->Handle()));
            ASSERT_EQ(dbe_Query(query), 1) << dbe_LastError();
            dbe_Select(vorher);
            table->First();
        }
    }
    std::string Aktuell() const { return table->FieldByName("ShortDesc")->AsString().toStdString(); }
    void KlickAufZeile(int dataRow) { lxui_test::SendClick(grid->Handle(), CellCenter(0, dataRow)); }
    // The rows as the grid paints them.
    std::vector<std::string> Zeilen()
    {
        std::vector<std::string> zeilen;
        for (int r = 0; r < grid->DataLink()->RecordCount(); ++r)
            zeilen.push_back(Cell(0, r).toStdString());
        return zeilen;
    }

    std::unique_ptr<TAnderesProgramm> anderes;
};

// A click on the row of an entry the other program deleted acts on no other
// entry: the rows are read again, the current entry stays.
TEST_F(GridFollowsTableTest, AClickOnTheRowOfAnEntryDeletedElsewhereActsOnNoOtherEntry)
{
    struct Fall {
        const char* query;
        uint32_t geloescht;  // record the other program deletes
        int zeile;           // the row that showed it
        std::vector<std::string> danach;  // the rows after the click
    };
    const Fall faelle[] = {
        {nullptr, 4, 3, {"Bild 1", "Bild 2", "Bild 3", "Bild 5", "Bild 6", "Bild 7", "Bild 8"}},
        // A filtered grid: the entries of Anna (the odd ones).
        {"OWNER = 'Anna'", 5, 2, {"Bild 1", "Bild 3", "Bild 7"}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.query ? f.query : "ohne Filter");
        ASSERT_NO_FATAL_FAILURE(Oeffnen(8, f.query));
        ASSERT_EQ(Cell(0, f.zeile).toStdString(), "Bild " + std::to_string(f.geloescht));
        ASSERT_TRUE(anderes->Loeschen(f.geloescht));

        KlickAufZeile(f.zeile);
        EXPECT_EQ(Zeilen(), f.danach);
        EXPECT_EQ(Aktuell(), "Bild 1");
    }
}

// A click acts on the entry its row showed, wherever that entry stands once
// the rows are read again; a description changed elsewhere shows.
TEST_F(GridFollowsTableTest, AClickActsOnTheEntryItsRowShowed)
{
    ASSERT_NO_FATAL_FAILURE(Oeffnen(8));
    ASSERT_TRUE(anderes->Loeschen(2));
    ASSERT_TRUE(anderes->Beschreiben(6, "Bild 6 neu"));

    KlickAufZeile(4);  // "Bild 5"
    EXPECT_EQ(Aktuell(), "Bild 5");
    EXPECT_EQ(grid->Row() - grid->TitleOffset(), 3);
    EXPECT_EQ(Zeilen(), std::vector<std::string>({"Bild 1", "Bild 3", "Bild 4", "Bild 5", "Bild 6 neu", "Bild 7", "Bild 8"}));
}

// A key moves from the entry the grid showed as current, over the rows as
// the table holds them now; when the current entry itself went, the key
// only shows the rows as they are.
TEST_F(GridFollowsTableTest, AKeyMovesOverTheRowsAsTheTableHoldsThemNow)
{
    ASSERT_NO_FATAL_FAILURE(Oeffnen(8));
    KlickAufZeile(2);  // "Bild 3"
    ASSERT_EQ(Aktuell(), "Bild 3");
    ASSERT_TRUE(anderes->Loeschen(4));
    Key(Qt::Key_Down);
    EXPECT_EQ(Aktuell(), "Bild 5");

    ASSERT_TRUE(anderes->Loeschen(5));
    Key(Qt::Key_Down);
    EXPECT_EQ(Aktuell(), "Bild 6");
    EXPECT_EQ(Zeilen(), std::vector<std::string>({"Bild 1", "Bild 2", "Bild 3", "Bild 6", "Bild 7", "Bild 8"}));
}

// While nothing changed the table, a click or key reads nothing again: the
// grid asks the table's state, not its records.
TEST_F(GridFollowsTableTest, WithoutAChangeNothingIsReadAgain)
{
    // The album's files are older than the file system's clock can confuse.
    SetChangeStampClock([] { return int64_t(QDateTime::currentMSecsSinceEpoch() + 60'000) * 1'000'000; });
    ASSERT_NO_FATAL_FAILURE(Oeffnen(8));
    TNeuGelesen neu;
    neu.SetDataSource(source.get());
    KlickAufZeile(1);
    Key(Qt::Key_Down);
    Key(Qt::Key_Up);
    KlickAufZeile(5);
    EXPECT_EQ(neu.mal, 0);
    EXPECT_EQ(Aktuell(), "Bild 6");

    ASSERT_TRUE(anderes->Beschreiben(2, "Bild 2 neu"));
    KlickAufZeile(1);
    EXPECT_EQ(neu.mal, 1);
    EXPECT_EQ(Aktuell(), "Bild 2 neu");
}

// The other program stops inside a change after it wrote the entry into the
// table file, before it counts the album index's change counter up, and
// stays stopped long enough for the file times to settle (the stamp's clock
// runs a minute ahead). A filtered grid that follows the album meanwhile
// reads it in record order and keeps the filter's entries, which the engine
// evaluates again only once the counter moved (so the change may show in
// part or not yet). Once the other program went on, only the index file
// changed since the grid looked: the next click shows the filter's entries
// as the album holds them.
TEST_F(GridFollowsTableTest, AChangeThatOnlyTheIndexCounterTellsShowsAtTheNextClick)
{
    struct Fall {
        const char* was;
        uint32_t eintrag;
        const char* besitzer;
        std::vector<std::string> danach;
    };
    const Fall faelle[] = {
        {"ein Eintrag verlässt den Filter", 3, "Otto", {"Bild 1", "Bild 5"}},
        {"ein Eintrag kommt in den Filter", 4, "Anna", {"Bild 1", "Bild 3", "Bild 4", "Bild 5"}},
    };
    SetChangeStampClock([] { return int64_t(QDateTime::currentMSecsSinceEpoch() + 60'000) * 1'000'000; });
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        ASSERT_NO_FATAL_FAILURE(Oeffnen(5, "OWNER = 'Anna'"));
        ASSERT_EQ(Zeilen(), std::vector<std::string>({"Bild 1", "Bild 3", "Bild 5"}));
        TNeuGelesen neu;
        neu.SetDataSource(source.get());
        ASSERT_TRUE(anderes->BesitzerGebenUndVorDemZaehlerAnhalten(f.eintrag, f.besitzer));
        KlickAufZeile(0);
        ASSERT_EQ(neu.mal, 1) << "the grid did not follow the table file's change";

        ASSERT_TRUE(anderes->Weiter());
        KlickAufZeile(0);
        EXPECT_EQ(Zeilen(), f.danach);
        EXPECT_EQ(Aktuell(), "Bild 1");
    }
}

// Beside the other program stopped inside a change: in record order a key
// answers from the records, as a fresh opener would; in tag order its move
// cannot read the album's index and fails with the busy message, and the
// grid keeps the rows it showed. Once the other program went on, the key
// works in both.
TEST_F(GridFollowsTableTest, BesideAStoppedProgramTheGridKeepsItsRows)
{
    lxtest::TSchnelleWartezeit schnell;
    for (const char* tag : {"", "SHORTDESC"}) {
        SCOPED_TRACE(*tag ? "tag order" : "record order");
        ASSERT_NO_FATAL_FAILURE(Oeffnen(8, "OWNER = 'Anna'"));
        table->SetIndexName(QString::fromLatin1(tag));
        table->First();
        const std::vector<std::string> vorher = Zeilen();
        ASSERT_EQ(vorher, std::vector<std::string>({"Bild 1", "Bild 3", "Bild 5", "Bild 7"}));
        ASSERT_TRUE(anderes->AnhaengenUndAnhalten());

        for (Word taste : {VK_END, VK_HOME}) {
            SCOPED_TRACE(taste);
            // (Called as the key's handler is: what it raises goes to the
            // program's exception handler.)
            QString meldung;
            try {
                grid->KeyDown(taste, TShiftState{ssCtrl});
            } catch (const EDatabaseError& e) {
                meldung = e.Message;
            }
            if (*tag)
                EXPECT_TRUE(meldung.contains("BILDER.DBF") && meldung.contains("anderen Programm"))
                    << meldung.toStdString();
            else
                EXPECT_EQ(meldung, QString()) << "a walk in record order needs no index lock";
            EXPECT_EQ(Zeilen(), vorher);
            EXPECT_EQ(table->State(), dsBrowse);
        }

        ASSERT_TRUE(anderes->Weiter());
        Key(Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(Aktuell(), "Bild 7");
        EXPECT_EQ(Zeilen(), vorher);
    }
}


// Answers every message with OK and tells `beimZeigen` while it is shown.
class TMeldungBeobachter : public TPromptService {
public:
    explicit TMeldungBeobachter(std::function<void(const QString&)> beimZeigen) : beimZeigen_(std::move(beimZeigen))
    {
        vorher_ = SetPromptService(this);
    }
    ~TMeldungBeobachter() override { SetPromptService(vorher_); }
    int Show(const TPrompt& p, QString*) override
    {
        beimZeigen_(p.Text);
        return mrOk;
    }
    TModalResult ShowModal(TCustomForm&) override { return mrCancel; }

private:
    std::function<void(const QString&)> beimZeigen_;
    TPromptService* vorher_ = nullptr;
};

// A filtered grid made taller beside the other program stopped inside a
// change: it would read entries for its new rows, and in tag order that read
// waits for the album's index and fails busy. While the read waits, while
// its message is shown and afterwards the grid has the rows it showed and no
// empty rows below them; once the other program went on, the taller grid
// shows the same entries.
TEST_F(GridFollowsTableTest, AGridMadeTallerBesideAStoppedProgramKeepsItsRows)
{
    ASSERT_NO_FATAL_FAILURE(Oeffnen(8, "OWNER = 'Anna'"));
    table->SetIndexName(QStringLiteral("SHORTDESC"));
    table->First();
    const std::vector<std::string> vorher = Zeilen();
    ASSERT_EQ(vorher, std::vector<std::string>({"Bild 1", "Bild 3", "Bild 5", "Bild 7"}));
    const int gezeigt = grid->TitleOffset() + 4;
    ASSERT_EQ(grid->RowCount(), gezeigt);
    ASSERT_TRUE(anderes->AnhaengenUndAnhalten());

    // The grid's rows at every pause of the wait (each moves the test's
    // clock on by a second) and while the message is shown.
    std::vector<int> beimWarten;
    // (The engine's lease watcher reads the clock on a thread of its own.)
    std::atomic<dbf::LockWaitTime> jetzt{dbf::LockWaitTime{}};
    dbf::SetLockWaitClock({[&] { return jetzt.load(); }, [&](std::chrono::microseconds) {
                               jetzt.store(jetzt.load() + std::chrono::seconds(1));
                               beimWarten.push_back(grid->RowCount());
                           }});
    std::vector<QString> meldungen;
    int zeilenBeiMeldung = -1;
    std::vector<std::string> gemaltBeiMeldung;
    {
        TMeldungBeobachter beobachter([&](const QString& text) {
            meldungen.push_back(text);
            zeilenBeiMeldung = grid->RowCount();
            gemaltBeiMeldung = Zeilen();
        });
        grid->SetHeight(2 * grid->Height());
    }
    dbf::SetLockWaitClock({});

    ASSERT_EQ(meldungen.size(), 1u);
    EXPECT_TRUE(meldungen[0].contains("BILDER.DBF") && meldungen[0].contains("anderen Programm"))
        << meldungen[0].toStdString();
    ASSERT_FALSE(beimWarten.empty()) << "the read did not wait for the album";
    EXPECT_EQ(beimWarten, std::vector<int>(beimWarten.size(), gezeigt));
    EXPECT_EQ(zeilenBeiMeldung, gezeigt);
    EXPECT_EQ(gemaltBeiMeldung, vorher);
    EXPECT_EQ(grid->RowCount(), gezeigt);
    EXPECT_EQ(Zeilen(), vorher);

    ASSERT_TRUE(anderes->Weiter());
    grid->SetHeight(grid->Height() + grid->DefaultDataRowHeight());
    EXPECT_EQ(Zeilen(), vorher);
    EXPECT_EQ(grid->RowCount(), gezeigt);
}

// How the program comes to follow the album in the grid: a click into the
// grid (where its first row stands, or below its rows), a key, or the
// count the window shows beside the grid (taken after each of them too).
enum class TFolgen { Klick, KlickUnterDieZeilen, Taste, Anzahl };

// The other program's entries von ... bis, as it describes them.
std::vector<std::string> Neu(int von, int bis)
{
    std::vector<std::string> zeilen;
    for (int i = von; i <= bis; ++i)
        zeilen.push_back(NeuText(i));
    return zeilen;
}

// The other program adds entries while this one shows the album: once this
// program follows the album (a click, a key, the count beside the grid),
// the grid shows the rows the count names, also where it showed none or
// fewer than fit, and a click into it selects a row.
TEST_F(GridFollowsTableTest, AfterAnotherProgramAddedEntriesTheGridShowsTheRowsItsCountNames)
{
    struct Fall {
        const char* name;
        int eintraege;      // entries "Bild i" of the album before
        const char* query;  // the filter in force, if any
        const char* tag;    // the order
        bool amEnde;        // the grid shows the album's end
        uint32_t neu;       // entries the other program adds
        TFolgen folgen;
        uint32_t anzahl;    // the count then
        std::vector<std::string> zeilen;  // and the rows the grid shows
    };
    const std::vector<std::string> dreiUndZwei{"Bild 1", "Bild 2", "Bild 3", "Neu 01", "Neu 02"};
    std::vector<std::string> ende;
    for (int i = 18; i <= 27; ++i)
        ende.push_back("Bild " + std::to_string(i));
    const Fall faelle[] = {
        {"leeres Album, Klick", 0, nullptr, "", false, 28, TFolgen::Klick, 28, Neu(1, 10)},
        {"leeres Album nach Tag, Klick unter die Zeilen", 0, nullptr, "SHORTDESC", false, 28,
         TFolgen::KlickUnterDieZeilen, 28, Neu(1, 10)},
        {"leeres Album nach Tag, Taste", 0, nullptr, "SHORTDESC", false, 28, TFolgen::Taste, 28, Neu(1, 10)},
        {"Filter ohne Treffer, Anzahl", 8, "LEFT(SHORTDESC, 3) = 'Neu'", "SHORTDESC", false, 28, TFolgen::Anzahl, 28,
         Neu(1, 10)},
        {"drei Zeilen, Klick unter die Zeilen", 3, nullptr, "SHORTDESC", false, 2, TFolgen::KlickUnterDieZeilen, 5,
         dreiUndZwei},
        {"drei Zeilen, Anzahl", 3, nullptr, "", false, 2, TFolgen::Anzahl, 5, dreiUndZwei},
        {"gefiltert am Ende, Anzahl", 6, "OWNER = 'Anna'", "SHORTDESC", true, 2, TFolgen::Anzahl, 5,
         {"Bild 1", "Bild 3", "Bild 5", "Neu 01", "Neu 02"}},
        {"volles Gitter am Ende, Anzahl", 27, nullptr, "", true, 1, TFolgen::Anzahl, 28, ende},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ASSERT_NO_FATAL_FAILURE(Oeffnen(f.eintraege, f.query));
        table->SetIndexName(QString::fromLatin1(f.tag));
        if (f.amEnde)
            table->Last();
        else
            table->First();
        TDbe dbe(nullptr);  // as the window counts the entries it shows
        dbe.SetDataSource(source.get());
        Zeilen();
        ASSERT_TRUE(anderes->Anhaengen(f.neu));

        switch (f.folgen) {
        case TFolgen::Klick: KlickAufZeile(0); break;
        case TFolgen::KlickUnterDieZeilen:
            lxui_test::SendClick(grid->Handle(), QPoint(CellCenter(0, 0).x(), grid->ClientHeight() - 3));
            break;
        case TFolgen::Taste: Key(Qt::Key_Down); break;
        case TFolgen::Anzahl: break;
        }
        if (f.folgen != TFolgen::Anzahl) {
            EXPECT_EQ(Zeilen(), f.zeilen) << "the grid followed the album itself";
        }
        EXPECT_EQ(dbe.QueryRecCount(), f.anzahl);
        EXPECT_EQ(Zeilen(), f.zeilen);

        const int zeile = std::min<int>(2, int(f.zeilen.size()) - 1);
        KlickAufZeile(zeile);
        EXPECT_EQ(Aktuell(), f.zeilen[size_t(zeile)]);
        EXPECT_EQ(grid->Row() - grid->TitleOffset(), zeile);
    }
}

}  // namespace
