// The commands over the shown entries beside another program that is
// stopped in the middle of a change to the album (it holds the album's
// index lock): a command that cannot collect every shown entry changes
// nothing and says once that the album is busy; run again once the other
// program went on, it changes exactly the shown entries. The closing
// re-read of a command that meets the busy album leaves the program
// running. The other program is a process of its own (album_halter.h).
#include "maintenance_fixture.h"

#include "album_halter.h"

#include "platform/ui/forms.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using lxtest::TAlbumHalter;
using lxtest::THalteArt;
using lxtest::TSchnelleWartezeit;

// The texts shown, one line.
std::string Zeile(const TAlleJa& prompts)
{
    QStringList texte(prompts.Texte.begin(), prompts.Texte.end());
    return texte.join(" | ").toStdString();
}

// Lets the holder go on after `sekunden` unless the test ended the wait
// before: a command that would walk the busy album for ever then ends, and
// the test fails on what it did instead of hanging.
class TNotbremse {
public:
    TNotbremse(TAlbumHalter& halter, int sekunden)
        : thread_([this, &halter, sekunden] {
              std::unique_lock lock(m_);
              if (!cv_.wait_for(lock, std::chrono::seconds(sekunden), [this] { return ende_; })) {
                  gezogen_ = true;
                  halter.Loslassen();
              }
          })
    {
    }
    ~TNotbremse() { Ende(); }
    // Ends the wait; true when the holder had to be let go meanwhile.
    bool Ende()
    {
        {
            std::lock_guard lock(m_);
            ende_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return gezogen_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool ende_ = false;
    bool gezogen_ = false;
    std::thread thread_;
};

class ShownEntriesBusyTest : public MaintenanceTest {
protected:
    // 30 entries; `markiert` are marked, those in `nichtDa` are not
    // reachable; each has LABEL "alt<n>".
    void AlbumMit(const std::vector<int>& markiert, const std::vector<int>& nichtDa)
    {
        std::vector<TTestEintrag> e;
        for (int n = 1; n <= 30; ++n) {
            TTestEintrag t{"eintrag" + std::to_string(n)};
            t.Label = "alt" + std::to_string(n);
            t.Markiert = std::find(markiert.begin(), markiert.end(), n) != markiert.end();
            t.Zugriff = std::find(nichtDa.begin(), nichtDa.end(), n) == nichtDa.end();
            e.push_back(t);
        }
        AlbumAnlegen("TEST.DBF", e);
        Oeffnen();
    }

    // The engine's area of the album stands on record `n`.
    void BereichAuf(uint32_t n)
    {
        const uint16_t vorher = dbe_Select(uint16_t(form->TableBilder->Handle()));
        dbe_Go(n);
        dbe_Select(vorher);
    }

    // Runs a command as a menu click runs it: what it raises goes to the
    // program's exception handling.
    void Befehl(const std::function<void()>& befehl) { Application->Guarded(nullptr, befehl); }

    // Runs `befehl` beside another program stopped inside a change of the
    // album (it holds the album's index): the command ends without waiting
    // for that program to go on, shows one message, that the album is busy,
    // changes no entry and leaves the grid's controls enabled. The other
    // program goes on and ends afterwards (it appended one blank entry).
    void NebenAngehaltenemProgramm(const std::function<void()>& befehl)
    {
        const auto vorher = Lesen();
        TAlbumHalter halter(File("TEST.DBF"), THalteArt::Indexsperre);
        ASSERT_TRUE(halter.Haelt());
        ASSERT_TRUE(halter.Anhalten());
        {
            TSchnelleWartezeit schnell;
            TAlleJa prompts;
            TNotbremse bremse(halter, 20);
            Befehl(befehl);
            EXPECT_FALSE(bremse.Ende()) << "the command walked the busy album until the other program went on";
            ASSERT_EQ(prompts.Texte.size(), 1u) << Zeile(prompts);
            EXPECT_TRUE(prompts.Enthaelt("TEST.DBF") && prompts.Enthaelt("von einem anderen Programm"))
                << Zeile(prompts);
        }
        EXPECT_FALSE(form->Wartung().Aktiv());
        EXPECT_FALSE(form->TableBilder->ControlsDisabled());
        EXPECT_EQ(halter.Loslassen(), 0);
        auto nachher = Lesen();
        ASSERT_EQ(nachher.size(), vorher.size() + 1);
        nachher.pop_back();
        EXPECT_TRUE(nachher == vorher) << "an entry was changed";
    }

    // Runs `befehl` with the album free: no message.
    void OhneMeldung(const std::function<void()>& befehl)
    {
        TAlleJa prompts;
        Befehl(befehl);
        EXPECT_TRUE(prompts.Texte.empty()) << Zeile(prompts);
    }
};

// Filter "Markiert" (entries 5, 20 and 25), the engine's area on entry 10,
// another program stopped inside a change: the replacement of LABEL in
// every shown entry changes nothing and says once that the album is busy;
// once the other program went on, the same command changes exactly 5, 20
// and 25.
TEST_F(ShownEntriesBusyTest, AReplacementThatCannotCollectTheShownEntriesChangesNothing)
{
    AlbumMit({5, 20, 25}, {});
    form->Handler("BilderFilterAufMarkierte1Click")(nullptr);
    ASSERT_EQ(form->DbeBilder->QueryRecCount(), 3u);
    BereichAuf(10);
    const auto ersetzen = [this] { form->Wartung().AlleBilderSaetzeErsetzen("LABEL", "neu", DBE_REPL_TEXT); };
    ASSERT_NO_FATAL_FAILURE(NebenAngehaltenemProgramm(ersetzen));

    OhneMeldung(ersetzen);
    const auto s = Lesen();
    for (size_t i = 0; i < s.size(); ++i) {
        const int n = int(i) + 1;
        const bool gezeigt = n == 5 || n == 20 || n == 25;
        EXPECT_EQ(s[i]["LABEL"], gezeigt ? "neu" : (n <= 30 ? "alt" + std::to_string(n) : "")) << n;
    }
}

// Filter "Nicht im Zugriff", another program stopped inside a change: the
// user marks for every shown entry cannot be set; the program goes on
// (the command's closing re-read meets the busy album too), says once that
// the album is busy, and its view of the album works again once the other
// program went on.
TEST_F(ShownEntriesBusyTest, MarkingTheShownEntriesBesideAStoppedProgramKeepsTheProgramRunning)
{
    AlbumMit({}, {3, 7, 12});
    form->Handler("BilderFilterNichtimZugriff1Click")(nullptr);
    ASSERT_EQ(form->DbeBilder->QueryRecCount(), 3u);
    const auto markieren = [this] { form->Handler("AlleAngezeigtenBilderMarkieren2Click")(nullptr); };
    ASSERT_NO_FATAL_FAILURE(NebenAngehaltenemProgramm(markieren));

    // The view reads the album again: the three and the other program's new
    // blank entry (not reachable either); the command now marks those four.
    form->TableBilder->Refresh();
    EXPECT_EQ(form->DbeBilder->QueryRecCount(), 4u);
    OhneMeldung(markieren);
    const auto s = Lesen();
    for (size_t i = 0; i < s.size(); ++i) {
        const int n = int(i) + 1;
        EXPECT_EQ(s[i]["MARKIERT"], n == 3 || n == 7 || n == 12 || n == 31 ? "T" : "F") << n;
    }
}

// A filter set beside another program stopped inside a change: the query
// cannot be evaluated, and the view's refresh at the end of the command
// (the controls enabled again) meets the busy album as well. The program
// goes on, says once that the album is busy, and the album is shown again
// once the other program went on.
TEST_F(ShownEntriesBusyTest, AFilterBesideAStoppedProgramEndsWithOneMessage)
{
    AlbumMit({}, {3, 7, 12});
    const auto filtern = [this] { form->Handler("BilderFilterNichtimZugriff1Click")(nullptr); };
    ASSERT_NO_FATAL_FAILURE(NebenAngehaltenemProgramm(filtern));
    OhneMeldung(filtern);
    EXPECT_EQ(form->DbeBilder->QueryRecCount(), 4u);
}

}  // namespace
