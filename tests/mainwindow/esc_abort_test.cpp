// Esc and the abort flag of the main window, with real key events: an Esc
// pressed while no command ran (it closed a menu, or went to the window)
// stops no command started after it; an Esc that stopped the wait for an
// album another program holds is used up by that wait, and the status line
// shows the wait's notice whole.
#include "maintenance_fixture.h"

#include "album_halter.h"
#include "pdf_werkzeuge.h"
#include "platform/dbf/lock_wait.h"
#include "platform/ui/menus.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <ostream>

namespace {

using lxtest::TAlbumHalter;
using lxtest::THalteArt;

// The engine's lock waits by a clock that stands still: a wait goes on until
// the user stops it, however long the machine takes. Should nothing stop
// it, the clock jumps past the wait's limit after many pauses, so a broken
// stop fails the test instead of hanging it.
class TStehendeUhr {
public:
    TStehendeUhr()
    {
        dbf::SetLockWaitClock({[this] { return jetzt_; }, [this](std::chrono::microseconds) {
                                   if (++pausen_ % kNotbremse == 0)
                                       jetzt_ += std::chrono::hours(1);
                               }});
    }
    ~TStehendeUhr() { dbf::SetLockWaitClock({}); }
    TStehendeUhr(const TStehendeUhr&) = delete;
    TStehendeUhr& operator=(const TStehendeUhr&) = delete;

    // True once a wait ran out by the jump, not by a stop.
    bool Notgebremst() const { return pausen_ >= kNotbremse; }

private:
    static constexpr int kNotbremse = 200000;
    dbf::LockWaitTime jetzt_{};
    int pausen_ = 0;
};

class EscAbortTest : public MaintenanceTest {
protected:
    void SetUp() override
    {
        MaintenanceTest::SetUp();
        std::vector<TTestEintrag> eintraege;
        for (const char* name : {"eins", "zwei", "drei", "vier", "fuenf"})
            eintraege.push_back({name});
        AlbumAnlegen("TEST.DBF", eintraege);
        Oeffnen();
        FensterZeigen();
        Application->ProcessMessages();
    }

    // The widget of the main window that gets the keys.
    QWidget* Fenster() const
    {
        QWidget* fokus = QApplication::focusWidget();
        return fokus && fokus->window() == form->Handle()->window() ? fokus : form->Handle();
    }

    // Runs a command from the main menu, as a click on its item does.
    void Menue(const char* eintrag)
    {
        TMenuItem* item = form->MenuItem(QString::fromLatin1(eintrag));
        ASSERT_NE(item, nullptr) << eintrag;
        item->Action()->trigger();
        Application->ProcessMessages();
    }

    // How many entries carry the HTML mark, of how many.
    std::pair<int, int> HtmlMarkiert()
    {
        int n = 0;
        const auto saetze = Lesen();
        for (const TSatzStand& s : saetze)
            n += s["PRIVAT"] == "T";
        return {n, int(saetze.size())};
    }
};

// How an Esc reaches the window while no command runs.
struct TEscFall {
    const char* Name;
    void (*Druecken)(EscAbortTest& test, QWidget* fenster, TMainForm& form);
};

void PrintTo(const TEscFall& fall, std::ostream* os) { *os << fall.Name; }

class EscBeforeACommand : public EscAbortTest, public ::testing::WithParamInterface<TEscFall> {};

// An Esc pressed while no command ran was its window's or its menu's: the
// bulk command started after it (from the menu) marks every shown entry.
TEST_P(EscBeforeACommand, StopsNoCommandStartedAfterIt)
{
    ASSERT_EQ(HtmlMarkiert(), std::pair(0, 5));
    GetParam().Druecken(*this, Fenster(), *form);
    TAlleJa antworten;
    Menue("AlleAngezeigtenHTMLMarkierungenSetzen");
    EXPECT_FALSE(antworten.Enthaelt("ESC gedrückt"));
    EXPECT_EQ(HtmlMarkiert(), std::pair(5, 5));
    EXPECT_FALSE(form->Dienste().Lauf().AbbruchGedrueckt());
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, EscBeforeACommand,
    ::testing::Values(TEscFall{"InTheWindow",
                               [](EscAbortTest&, QWidget* fenster, TMainForm& form) {
                                   QTest::keyClick(fenster, Qt::Key_Escape);
                                   EXPECT_TRUE(form.Dienste().Lauf().AbbruchGedrueckt())
                                       << "the window did not see the Esc";
                               }},
                      // The press closes the open menu; the key is let go
                      // over the window.
                      TEscFall{"ClosingAMenu",
                               [](EscAbortTest&, QWidget* fenster, TMainForm& form) {
                                   QMenu* menu = form.MenuItem("Bearbeiten2")->Action()->menu();
                                   ASSERT_NE(menu, nullptr);
                                   menu->popup(form.Handle()->mapToGlobal(QPoint(20, 20)));
                                   ASSERT_TRUE(menu->isVisible());
                                   QTest::keyPress(menu, Qt::Key_Escape);
                                   EXPECT_FALSE(menu->isVisible()) << "Esc did not close the menu";
                                   QTest::keyRelease(fenster, Qt::Key_Escape);
                               }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Another program, stopped, keeps the album's index lock. A filter command
// waits for it, the status line says so in full, and Esc stops the wait:
// the command reports the album busy. The Esc is used up by the wait: its
// release, which comes once the wait is over, leaves no abort behind for
// the next step or command, and once the other program has let go the
// bulk command runs to its end.
TEST_F(EscAbortTest, AnEscThatStoppedAWaitIsUsedUp)
{
    form->SetBounds(0, 0, 1200, 800);
    TStatusPanel* panel = form->StatusBarBilder1->Panels()->Items(0);
    const QString eigenerText = panel->Text();
    const int eigeneBreite = panel->Width();

    TAlbumHalter halter(File("TEST.DBF"), THalteArt::Indexsperre);
    ASSERT_TRUE(halter.Haelt());
    ASSERT_TRUE(halter.Anhalten());
    QString hinweis;
    int hinweisBreite = 0;
    bool gedrueckt = false;
    {
        TStehendeUhr uhr;
        // Once the notice shows, the user looks at it and presses Esc.
        QTimer blick;
        blick.setInterval(0);
        QObject::connect(&blick, &QTimer::timeout, [&] {
            if (gedrueckt || !panel->Text().startsWith("Warte auf das Album"))
                return;
            gedrueckt = true;
            hinweis = panel->Text();
            hinweisBreite = panel->Width();
            QWidget* leiste = form->StatusBarBilder1->Handle();
            EXPECT_TRUE(leiste->grab().save(BildschirmfotoOrdner() + "/warte_auf_album_statuszeile.png"));
            EXPECT_TRUE(form->Handle()->grab().save(BildschirmfotoOrdner() + "/warte_auf_album.png"));
            QTest::keyPress(Fenster(), Qt::Key_Escape);
        });
        blick.start();
        TAlleJa antworten;
        Menue("BilderFilterAufHTMLMarkierte");
        blick.stop();
        EXPECT_FALSE(uhr.Notgebremst()) << "Esc did not stop the wait";
        EXPECT_TRUE(antworten.Enthaelt("Das Warten auf das Album TEST.DBF wurde abgebrochen"));
        EXPECT_FALSE(antworten.Enthaelt("ESC gedrückt"));
    }
    ASSERT_TRUE(gedrueckt) << "the command did not wait for the album";
    EXPECT_FALSE(form->Dienste().Lauf().AbbruchGedrueckt());
    // The key is let go now, after the wait.
    QTest::keyRelease(Fenster(), Qt::Key_Escape);
    EXPECT_FALSE(form->Dienste().Lauf().AbbruchGedrueckt()) << "the release of the wait's Esc set the abort flag";

    // The notice named the album and Esc, and its panel was wide enough for
    // all of it; the panel's own text and width came back.
    EXPECT_EQ(hinweis, "Warte auf das Album TEST.DBF, das ein anderes Programm gerade benutzt (Esc bricht ab) ...");
    const QFontMetricsF schrift(form->StatusBarBilder1->Font()->ToQFont());
    // The text stands 2 pixels inside a cell that ends 2 pixels before the
    // next panel.
    EXPECT_GE(hinweisBreite, int(std::ceil(schrift.horizontalAdvance(hinweis))) + 6);
    EXPECT_EQ(panel->Text(), eigenerText);
    EXPECT_EQ(panel->Width(), eigeneBreite);

    EXPECT_EQ(halter.Loslassen(), 0);
    TAlleJa antworten;
    Menue("BilderOhneFilter1");
    Menue("AlleAngezeigtenHTMLMarkierungenSetzen");
    EXPECT_FALSE(antworten.Enthaelt("ESC gedrückt"));
    // Every entry, also the one the other program added.
    EXPECT_EQ(HtmlMarkiert(), std::pair(6, 6));
}

}  // namespace
