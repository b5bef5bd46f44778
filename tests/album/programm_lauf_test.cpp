// The run's state on its own: the end asked for while commands run, the
// abort flag as commands begin, and the hand-over of dropped files to the
// add dialog.
#include "album/programm_lauf.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A sequence of steps: "+" a command begins, "-" it ends, "E" the end is
// asked for. `faellig` holds, per "-", whether the end is due then.
struct TBefehlsFall {
    const char* name;
    std::string schritte;
    std::vector<bool> faellig;
};

class ProgrammLaufBefehle : public ::testing::TestWithParam<TBefehlsFall> {};

TEST_P(ProgrammLaufBefehle, EndIsDueOnceTheOutermostCommandHasReturned)
{
    const TBefehlsFall& fall = GetParam();
    TProgrammLauf lauf;
    std::vector<bool> faellig;
    for (char s : fall.schritte) {
        if (s == '+') {
            lauf.BefehlBeginnt();
        } else if (s == '-') {
            faellig.push_back(lauf.BefehlEndet());
        } else {
            lauf.EndeAnfordern();
            // The running command is stopped as Esc stops it.
            EXPECT_TRUE(lauf.AbbruchGedrueckt());
        }
    }
    EXPECT_EQ(faellig, fall.faellig);
    EXPECT_FALSE(lauf.BefehlLaeuft());
    EXPECT_EQ(lauf.LaufendeBefehle(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, ProgrammLaufBefehle,
    ::testing::Values(TBefehlsFall{"NoEndAsked", "+-+-", {false, false}},
                      TBefehlsFall{"EndInOneCommand", "+E-", {true}},
                      TBefehlsFall{"EndInNestedCommand", "++E--", {false, true}},
                      // Answered once: the next command does not end the program again.
                      TBefehlsFall{"DueOnlyOnce", "+E-+-", {true, false}},
                      // An end asked for between commands waits for the next one.
                      TBefehlsFall{"EndBetweenCommands", "+-E+-", {false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// A sequence of steps: "+" a command begins, "-" it ends, "A" Esc sets the
// abort flag, "E" the end is asked for, "B" the end begins. `abbruch` holds,
// per "+", whether the command begins with the abort flag set.
struct TAbbruchFall {
    const char* name;
    std::string schritte;
    std::vector<bool> abbruch;
};

void PrintTo(const TAbbruchFall& fall, std::ostream* os) { *os << fall.name; }

class ProgrammLaufAbbruch : public ::testing::TestWithParam<TAbbruchFall> {};

TEST_P(ProgrammLaufAbbruch, ACommandBeginsWithTheAbortFlagOfItsOwnRun)
{
    const TAbbruchFall& fall = GetParam();
    TProgrammLauf lauf;
    std::vector<bool> abbruch;
    for (char s : fall.schritte) {
        switch (s) {
        case '+':
            lauf.BefehlBeginnt();
            abbruch.push_back(lauf.AbbruchGedrueckt());
            break;
        case '-':
            lauf.BefehlEndet();
            break;
        case 'A':
            lauf.AbbruchSetzen(true);
            break;
        case 'E':
            lauf.EndeAnfordern();
            break;
        default:
            lauf.EndeBeginnt();
            break;
        }
    }
    EXPECT_EQ(abbruch, fall.abbruch);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, ProgrammLaufAbbruch,
    ::testing::Values(
        // An Esc that closed a menu or a dialog while no command ran.
        TAbbruchFall{"EscBeforeTheCommand", "A+", {false}},
        // A command that ended before it saw the Esc leaves it to no one.
        TAbbruchFall{"EscLeftByTheCommandBefore", "+A-+", {false, false}},
        // A command started from inside a running one (its stop item)
        // sees the Esc of the running command.
        TAbbruchFall{"EscOfTheRunningCommand", "+A+--", {false, true}},
        // The end asked for stops every command, also the next one.
        TAbbruchFall{"EndAskedBetweenCommands", "+-E+-", {false, true}},
        TAbbruchFall{"EndAskedDuringACommand", "+E+--+", {false, true, true}},
        TAbbruchFall{"EndBegun", "EB+", {true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgrammLauf, DroppedFilesAreOfferedOnlyWhileTheAddDialogRuns)
{
    TProgrammLauf lauf;
    lauf.DropListeSetzen({QStringLiteral("C:\\a.jpg"), QStringLiteral("C:\\b.png")});
    bool waehrend = false;
    lauf.DropUebergeben([&] { waehrend = lauf.DropUebergabeLaeuft(); });
    EXPECT_TRUE(waehrend);
    EXPECT_FALSE(lauf.DropUebergabeLaeuft());
    ASSERT_EQ(lauf.DropListe().Count(), 2);
    EXPECT_EQ(lauf.DropListe()[1], QStringLiteral("C:\\b.png"));

    // A dialog that fails leaves no hand-over behind for the next add dialog.
    EXPECT_THROW(lauf.DropUebergeben([] { throw std::runtime_error("Dialog"); }), std::runtime_error);
    EXPECT_FALSE(lauf.DropUebergabeLaeuft());

    // A new start forgets the drop.
    lauf.NeuerStart();
    EXPECT_EQ(lauf.DropListe().Count(), 0);
}

// An end asked for stays asked for until the end begins (waits for a busy
// album stop on it meanwhile), also after a command's end has answered it;
// a new start forgets it.
TEST(ProgrammLauf, AnEndAskedForHoldsUntilTheEndBegins)
{
    TProgrammLauf lauf;
    EXPECT_FALSE(lauf.EndeAngefordert());
    lauf.BefehlBeginnt();
    lauf.EndeAnfordern();
    EXPECT_TRUE(lauf.BefehlEndet());
    EXPECT_TRUE(lauf.EndeAngefordert());
    EXPECT_FALSE(lauf.ProgrammEndet());
    lauf.EndeBeginnt();
    EXPECT_FALSE(lauf.EndeAngefordert());
    EXPECT_TRUE(lauf.ProgrammEndet());

    lauf.EndeAnfordern();
    lauf.NeuerStart();
    EXPECT_FALSE(lauf.EndeAngefordert());
    EXPECT_FALSE(lauf.ProgrammEndet());
}

}  // namespace
