// The album grid of the program as it starts, beside another program
// stopped in the middle of a change to the album (its index locked): a key
// whose move cannot read the album shows the busy message once, however
// many of the window's handlers of that key meet the busy album, and the
// grid keeps the rows it showed. The next key press is told again. A
// command over the shown entries keeps the grid's rows too, also while its
// busy message is shown. The other program is a process of its own
// (album_halter.h in the test support folder).
#include "start_fixture.h"

#include "album_halter.h"
#include "grid_zeilen.h"
#include "datagrid/dk_db_grid.h"
#include "platform/ui/com_ctrls.h"
#include "platform/ui/test_input.h"
#include "storage/tdbe.h"

namespace {

using lxtest::TAlbumHalter;
using lxtest::THalteArt;
using lxtest::TSchnelleWartezeit;

// Tells `beimZeigen` about every prompt while it is shown, then answers
// as the fixture's recorder does.
class TBeimZeigen : public TPromptService {
public:
    explicit TBeimZeigen(std::function<void(const QString&)> beimZeigen) : beimZeigen_(std::move(beimZeigen))
    {
        vorher_ = SetPromptService(this);
    }
    ~TBeimZeigen() override { SetPromptService(vorher_); }
    int Show(const TPrompt& p, QString* value) override
    {
        beimZeigen_(p.Text);
        return vorher_->Show(p, value);
    }
    TModalResult ShowModal(TCustomForm& form) override { return vorher_->ShowModal(form); }

private:
    std::function<void(const QString&)> beimZeigen_;
    TPromptService* vorher_ = nullptr;
};

class GridBusyTest : public StartTest {
protected:
    // The rows the grid paints (first data column), one line.
    std::string Zeilen() { return lxtest::GridZeilen(form->DBGridBilder); }
    // Fills the album with 27 entries "Bild i" (every fifth marked) and
    // gives its path.
    std::string SiebenundzwanzigEintraege()
    {
        const std::string album = (Datenbank() / "BILDER.DBF").string();
        EXPECT_NE(dbe_Use(album.c_str(), "FUELLEN", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
        for (int i = 1; i <= 27; ++i) {
            EXPECT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
            const std::string text = "Bild " + std::to_string(i);
            dbe_Replace("SHORTDESC", DBE_REPL_TEXT, text.c_str());
            const char markiert = i % 5 == 0 ? 'T' : 'F';
            dbe_Replace("MARKIERT", DBE_REPL_LOGICAL, &markiert);
        }
        EXPECT_EQ(dbe_Commit(), 1) << dbe_LastError();
        dbe_Close();
        return album;
    }
    int Belegt() const
    {
        int n = 0;
        for (const QString& t : prompts.Texte)
            n += t.contains("BILDER.DBF") && t.contains("anderen Programm") ? 1 : 0;
        return n;
    }
};

TEST_F(GridBusyTest, AKeyBesideAStoppedProgramIsToldOnceAndTheGridKeepsItsRows)
{
    StartenUndZeigen();
    ASSERT_TRUE(form->TableBilder->Active());
    // 27 entries, of which the filter shows those with a "1".
    const std::string album = SiebenundzwanzigEintraege();
    form->SetBounds(0, 0, 1200, 800);
    form->PageControlBilder->SetActivePage(form->TabSheetBilderDatenbank);
    ASSERT_TRUE(form->DbeBilder->Query("'1' $ SHORTDESC"));
    form->TableBilder->First();
    const std::string vorher = Zeilen();
    ASSERT_NE(vorher.find("Bild 10 | Bild 11"), std::string::npos) << vorher;

    TAlbumHalter halter(album, THalteArt::Indexsperre);
    ASSERT_TRUE(halter.Haelt());
    ASSERT_TRUE(halter.Anhalten());
    TSchnelleWartezeit schnell;
    prompts.Texte.clear();
    QWidget* grid = form->DBGridBilder->Handle();
    lxui_test::SendKey(grid, Qt::Key_End, {}, Qt::ControlModifier);
    EXPECT_EQ(Belegt(), 1) << prompts.Texte.join(" | ").toStdString();
    EXPECT_EQ(Zeilen(), vorher);
    // The next key press is another action: it is told again.
    lxui_test::SendKey(grid, Qt::Key_Home, {}, Qt::ControlModifier);
    EXPECT_EQ(Belegt(), 2) << prompts.Texte.join(" | ").toStdString();
    EXPECT_EQ(Zeilen(), vorher);

    EXPECT_EQ(halter.Loslassen(), 0);
    prompts.Texte.clear();
    lxui_test::SendKey(grid, Qt::Key_End, {}, Qt::ControlModifier);
    EXPECT_EQ(Belegt(), 0) << prompts.Texte.join(" | ").toStdString();
    Beenden();
}

// A command over the shown entries beside a stopped program: the gauge it
// shows makes the grid shorter and taller again, and the taller grid would
// read entries for its new rows, which the busy album refuses. While the
// busy message is shown the grid has the five rows it showed and no empty
// rows below them, and it shows them afterwards.
TEST_F(GridBusyTest, ACommandOverTheShownEntriesBesideAStoppedProgramKeepsTheGridRows)
{
    StartenUndZeigen();
    ASSERT_TRUE(form->TableBilder->Active());
    // 27 entries, every fifth marked.
    const std::string album = SiebenundzwanzigEintraege();
    // Shown as the user sees it, so the gauge takes its room from the grid.
    form->SetBounds(0, 0, 1200, 800);
    form->Show();
    // Showing the window arms the start-up's deferred part again; it ran
    // already and must not fall into the commands on a slow machine.
    form->Timer3->SetEnabled(false);
    QCoreApplication::processEvents();
    form->PageControlBilder->SetActivePage(form->TabSheetBilderDatenbank);
    form->Handler("BilderFilterAufMarkierte1Click")(nullptr);
    ASSERT_EQ(form->DbeBilder->QueryRecCount(), 5u);
    TdkDBGrid* grid = form->DBGridBilder;
    const int gezeigt = grid->TitleOffset() + 5;
    ASSERT_EQ(grid->RowCount(), gezeigt);
    const std::string vorher = Zeilen();
    prompts.Antworten[QStringLiteral("Vorschaubilder des Fotoalbums neu erzeugt")] = mrYes;

    for (const char* befehl : {"AlleAngezeigtenHTMLMarkierungenSetzenClick", "BildMarkiertErsetzen1Click",
                               "Vorschaubilderneuerzeugen1Click"}) {
        SCOPED_TRACE(befehl);
        // Each command is a user action of its own (a message is told once
        // per action).
        lxui_test::SendKey(form->Handle(), Qt::Key_Shift, {}, Qt::ShiftModifier);
        TAlbumHalter halter(album, THalteArt::Indexsperre);
        ASSERT_TRUE(halter.Haelt());
        ASSERT_TRUE(halter.Anhalten());
        prompts.Texte.clear();
        std::vector<std::pair<int, std::string>> beiMeldung;  // grid rows, entries painted
        {
            TSchnelleWartezeit schnell;
            TBeimZeigen beobachter([&](const QString& text) {
                if (text.contains("BILDER.DBF") && text.contains("anderen Programm"))
                    beiMeldung.emplace_back(grid->RowCount(), Zeilen());
            });
            Application->Guarded(nullptr, [&] { form->Handler(befehl)(nullptr); });
        }
        EXPECT_EQ(halter.Loslassen(), 0);
        ASSERT_EQ(beiMeldung.size(), 1u) << prompts.Texte.join(" | ").toStdString();
        EXPECT_EQ(beiMeldung[0].first, gezeigt);
        EXPECT_EQ(beiMeldung[0].second, vorher);
        EXPECT_EQ(grid->RowCount(), gezeigt);
        EXPECT_EQ(Zeilen(), vorher);
    }
    Beenden();
}

}  // namespace
