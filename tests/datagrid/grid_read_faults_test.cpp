// The grid's and the dataset's reads that fill the rows anew (a refresh, a
// move to a bookmark, to the first or last entry, a page up or down, the
// rows above a new entry the grid appends at the album's end) when
// one move of the album's work area fails part way: the failure is told
// once with the engine's reason, the grid keeps the rows it showed and its
// current row, and once the album reads again the next refresh shows the
// true rows and the same read gives what it gives without a fault.
#include "grid_fixture.h"

#include "platform/core/exceptions.h"
#include "platform/dbf/file_io.h"

#include <QDateTime>

#include <string>
#include <vector>

namespace {

// What the user sees: the rows' texts, the current row and its entry.
struct TAnsicht {
    std::vector<std::string> zeilen;
    int zeile = -1;
    std::string aktuell;
    bool operator==(const TAnsicht&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TAnsicht& a)
{
    os << "Zeile " << a.zeile << " (" << a.aktuell << ") von [";
    for (const std::string& z : a.zeilen)
        os << z << "; ";
    return os << "]";
}

// Where the grid stands before the read.
enum class TStart {
    Mitte,              // the current entry in the middle of the album
    LetzteZeile,        // the first page, on its last row
    ErsteZeileAmEnde,   // the last page, on its first row
    LetzteZeileAmEnde,  // the last page, on its last row (the album's last entry)
};

// The read, as the program makes it.
enum class TLesen {
    Refresh,       // the dataset's refresh (what a command calls, what the grid calls when the album changed)
    Lesezeichen,   // back to a bookmark (a locate): read again around it
    Anfang,        // Ctrl+Home in the grid
    Ende,          // Ctrl+End in the grid
    SeiteVor,      // Page Down in the grid, from its last row
    SeiteZurueck,  // Page Up in the grid, from its first row
    Anhaengen,     // Down in the grid on the album's last entry: a new entry, below the last rows read anew
};

class GridReadFaultsTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        // The album's files count as settled: a key reads the rows again
        // only when the album changed (see WithoutAChangeNothingIsReadAgain),
        // so each read makes the same moves.
        SetChangeStampClock([] { return int64_t(QDateTime::currentMSecsSinceEpoch() + 60'000) * 1'000'000; });
        dbe_SetDeleted(1);  // as the program runs: deleted entries are not shown
        MakeAlbum(40);
        ASSERT_TRUE(MakeTags("BILDER.DBF", {{"SHORTDESC", "LOWER(SHORTDESC)"}}));
    }
    void TearDown() override
    {
        dbf::SetMoveFaultHook(nullptr);
        SetChangeStampClock(nullptr);
        GridTest::TearDown();
        dbe_SetDeleted(0);
    }

    // A fresh grid over the album in the program's usual order, standing at `start`.
    void Vorbereiten(TStart start)
    {
        form.reset();
        source.reset();
        table.reset();
        OpenGrid({"ShortDesc"});
        table->SetIndexName(QStringLiteral("SHORTDESC"));
        table->First();
        ASSERT_EQ(grid->DataLink()->RecordCount(), kSeite) << "the cases are made for a page of ten rows";
        switch (start) {
        case TStart::Mitte: table->MoveBy(15); break;
        case TStart::LetzteZeile: table->MoveBy(kSeite - 1); break;
        case TStart::ErsteZeileAmEnde:
            table->Last();
            table->MoveBy(-(kSeite - 1));
            break;
        case TStart::LetzteZeileAmEnde: table->Last(); break;
        }
    }

    // Runs the read: the dataset's own calls raise to the caller, the
    // grid's keys go to the program's exception handler (a message).
    void Lesen(TLesen lesen)
    {
        switch (lesen) {
        case TLesen::Refresh: table->Refresh(); break;
        case TLesen::Lesezeichen: table->GotoBookmark(table->GetBookmark()); break;
        case TLesen::Anfang: Key(Qt::Key_Home, Qt::ControlModifier); break;
        case TLesen::Ende: Key(Qt::Key_End, Qt::ControlModifier); break;
        case TLesen::SeiteVor: Key(Qt::Key_PageDown); break;
        case TLesen::SeiteZurueck: Key(Qt::Key_PageUp); break;
        case TLesen::Anhaengen: Key(Qt::Key_Down); break;
        }
    }
    // Whether the read is the dataset's own call, which raises to its caller.
    static bool DatenmengeWirft(TLesen lesen) { return lesen == TLesen::Refresh || lesen == TLesen::Lesezeichen; }

    TAnsicht Ansicht()
    {
        TAnsicht a;
        for (int r = 0; r < grid->DataLink()->RecordCount(); ++r)
            a.zeilen.push_back(Cell(0, r).toStdString());
        a.zeile = grid->Row() - grid->TitleOffset();
        a.aktuell = table->FieldByName("ShortDesc")->AsString().toStdString();
        return a;
    }

    // Counts the moves of the album's work area from now on in `zuege`;
    // the `scheitern`-th fails (0: none does).
    void ZuegeZaehlen(int& zuege, int scheitern = 0)
    {
        const std::string album = File("BILDER.DBF");
        dbf::SetMoveFaultHook([&zuege, scheitern, album](const std::string& path) {
            return path == album && ++zuege == scheitern;
        });
    }

    static constexpr int kSeite = 10;
};

TEST_F(GridReadFaultsTest, AReadThatFailsPartWayKeepsTheRowsAndTellsTheFailureOnce)
{
    struct Fall {
        const char* name;
        TLesen lesen;
        TStart start;
    };
    const Fall faelle[] = {
        {"Refresh", TLesen::Refresh, TStart::Mitte},
        {"Lesezeichen", TLesen::Lesezeichen, TStart::Mitte},
        {"Anfang", TLesen::Anfang, TStart::Mitte},
        {"Ende", TLesen::Ende, TStart::Mitte},
        {"Seite vor", TLesen::SeiteVor, TStart::LetzteZeile},
        {"Seite zurück", TLesen::SeiteZurueck, TStart::ErsteZeileAmEnde},
        {"Anhängen", TLesen::Anhaengen, TStart::LetzteZeileAmEnde},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // The read without a fault: its moves and what it shows.
        ASSERT_NO_FATAL_FAILURE(Vorbereiten(f.start));
        const TAnsicht vorher = Ansicht();
        int zuege = 0;
        ZuegeZaehlen(zuege);
        Lesen(f.lesen);
        dbf::SetMoveFaultHook(nullptr);
        const TAnsicht gelesen = Ansicht();
        ASSERT_GE(zuege, 3);

        // The first, a middle and the last of its moves fails.
        for (const int scheitern : {1, (zuege + 1) / 2, zuege}) {
            SCOPED_TRACE("fehlschlagender Zug " + std::to_string(scheitern) + " von " + std::to_string(zuege));
            ASSERT_NO_FATAL_FAILURE(Vorbereiten(f.start));
            ASSERT_EQ(Ansicht(), vorher);
            QStringList gemeldet;
            {
                TPromptScript script;
                if (!DatenmengeWirft(f.lesen))
                    script.Answer(TPromptKind::Exception, mrOk);
                int gezaehlt = 0;
                ZuegeZaehlen(gezaehlt, scheitern);
                try {
                    Lesen(f.lesen);
                } catch (const EDatabaseError& e) {
                    gemeldet << e.Message;
                }
                dbf::SetMoveFaultHook(nullptr);
                for (const TPromptRecord& r : script.Records())
                    gemeldet << r.Text;
            }
            EXPECT_EQ(gemeldet.size(), 1) << gemeldet.join(" | ").toStdString();
            EXPECT_TRUE(gemeldet.value(0).contains("BILDER.DBF") && gemeldet.value(0).contains("lässt sich nicht lesen"))
                << gemeldet.value(0).toStdString();
            EXPECT_EQ(Ansicht(), vorher);
            EXPECT_EQ(table->State(), dsBrowse);

            // The album reads again: a refresh shows the true rows, the
            // read gives what it gives without a fault.
            table->Refresh();
            EXPECT_EQ(Ansicht(), vorher);
            Lesen(f.lesen);
            EXPECT_EQ(Ansicht(), gelesen);
        }
    }
}

}  // namespace
