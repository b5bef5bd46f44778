// TAppException: the error log entries (read back as bytes) and the
// exception shown afterwards.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/exceptions.h"
#include "platform/core/sys_utils.h"
#include "platform/core/win_path.h"
#include "platform/ui/ext_ctrls.h"
#include "platform/ui/prompt_script.h"
#include "platform/ui/test_input.h"
#include "shared/app_exception.h"
#include "test_environment.h"

namespace {

struct AppExceptionFixture : ::testing::Test {
    // The clock is fixed before each test so that every entry's stamp equals the stamp line in the
    // expected texts; the destructor hands the clock back with std::nullopt so later tests see
    // real time.
    AppExceptionFixture() { SetClockForTests(EncodeDate(2026, 12, 9) + EncodeTime(14, 3, 5, 0)); }
    ~AppExceptionFixture() override { SetClockForTests(std::nullopt); }
    // Turns a name inside the temporary folder into the Windows form that SetErrorLog takes, so
    // the log lands in `dir` and ReadFile can read it back.
    QString WinName(const std::string& name) { return LinuxToWinOrSelf(QString::fromStdString((dir / name).string())); }
    lxtest::TempDir dir;
};

}  // namespace

TEST_F(AppExceptionFixture, FirstExceptionCreatesTheLogWithOneEntryAndShowsIt)
{
    TAppException log(nullptr);
    log.SetErrorLog(WinName("LumadexLog.txt"));
    log.SetUserName("anna");
    TPromptScript script;
    // The message shown ends with a full stop that the logged text lacks.
    script.Answer(TPromptKind::Exception, mrOk, "Datei fehlt.");
    log.HandleException(nullptr, Exception("Datei fehlt"));
    // An entry is an optional "User:" line, the stamp, the message and an empty line, each ended
    // by CR LF.
    EXPECT_EQ(lxtest::ReadFile(dir / "LumadexLog.txt"), "User: anna\r\n09.12.2026 14:03:05\r\nDatei fehlt\r\n\r\n");
}

TEST_F(AppExceptionFixture, EntriesAppendOlderFirstAndWithoutUserHaveThreeLines)
{
    TAppException log(nullptr);
    log.SetErrorLog(WinName("LumadexLog.txt"));
    TPromptScript script;
    script.Answer(TPromptKind::Exception, mrOk).Answer(TPromptKind::Exception, mrOk);
    // A plain std::runtime_error is logged by its text just as the program's own Exception is.
    log.HandleException(nullptr, std::runtime_error("erster"));
    // Moving the clock on gives the second entry its own stamp, which shows that it is appended
    // after the first.
    SetClockForTests(EncodeDate(2026, 12, 9) + EncodeTime(14, 4, 0, 0));
    log.HandleException(nullptr, Exception("Zugriff verweigert: Müller"));
    EXPECT_EQ(lxtest::ReadFile(dir / "LumadexLog.txt"),
              "09.12.2026 14:03:05\r\nerster\r\n\r\n"
              "09.12.2026 14:04:00\r\nZugriff verweigert: M\xFCller\r\n\r\n");  // Windows-1252
}

TEST_F(AppExceptionFixture, CharactersOutsideTheCodePageStayReadable)
{
    TAppException log(nullptr);
    log.SetErrorLog(WinName("LumadexLog.txt"));
    TPromptScript script;
    script.Answer(TPromptKind::Exception, mrOk);
    log.HandleException(nullptr, Exception(QString::fromUtf8("Bild 中.jpg fehlt")));
    // A character that Windows-1252 cannot hold is written as its code point, e.g. <U+4E2D>, not
    // dropped or replaced by a question mark.
    EXPECT_EQ(lxtest::ReadFile(dir / "LumadexLog.txt"), "09.12.2026 14:03:05\r\nBild <U+4E2D>.jpg fehlt\r\n\r\n");
}

TEST_F(AppExceptionFixture, UnwritableOrEmptyLogIsPassedOverAndTheExceptionStillShows)
{
    TPromptScript script;
    script.Answer(TPromptKind::Exception, mrOk, "kaputt").Answer(TPromptKind::Exception, mrOk, "leer");
    TAppException log(nullptr);
    log.SetErrorLog(WinName("fehlt/LumadexLog.txt"));  // folder missing: neither append nor create
    log.HandleException(nullptr, Exception("kaputt"));
    // An empty name means no log at all.
    log.SetErrorLog("");
    log.HandleException(nullptr, Exception("leer"));
    EXPECT_FALSE(std::filesystem::exists(dir / "fehlt"));
    // Both messages were still shown although neither could be logged.
    EXPECT_EQ(script.Records().size(), 2u);
}

TEST_F(AppExceptionFixture, InstalledItCatchesWhatEscapesEventHandlers)
{
    TForm form(nullptr);
    auto* box = new TPaintBox(&form);
    box->SetParent(&form);
    box->OnClick = [](TObject*) { throw EInOutError("Laufwerk D: nicht bereit"); };
    form.Show();
    {
        TAppException log(nullptr);
        log.SetErrorLog(WinName("LumadexLog.txt"));
        log.SetUserName("anna");
        // Install puts the handler on Application->OnException, so the exception thrown in OnClick
        // during the click reaches it through the event loop.
        log.Install();
        TPromptScript script;
        script.Answer(TPromptKind::Exception, mrOk, "Laufwerk D: nicht bereit.");
        lxui_test::SendClick(box->Handle(), QPoint(3, 3));
        // The silent exception ends an operation without log or message.
        box->OnClick = [](TObject*) { throw EAbort("abgebrochen"); };
        lxui_test::SendClick(box->Handle(), QPoint(3, 3));
    }
    EXPECT_FALSE(Application->OnException);  // taken off with the component
    EXPECT_EQ(lxtest::ReadFile(dir / "LumadexLog.txt"),
              "User: anna\r\n09.12.2026 14:03:05\r\nLaufwerk D: nicht bereit\r\n\r\n");
    form.Hide();
}

TEST(AppException, DefaultLogLiesInTheProgramFolder)
{
    QString name = DefaultErrorLogName();
    EXPECT_TRUE(name.endsWith("\\LumadexLog.txt"));
    // The default is a Windows name; mapped back, it must lie under LUMADEX_HOME.
    auto linux = WinToLinux(name);
    ASSERT_TRUE(linux.has_value());
    EXPECT_TRUE(linux->startsWith(qEnvironmentVariable("LUMADEX_HOME")));
}

namespace {

// The messages shown, in order; while one is open, `beimZeigen` runs (what
// the message box's own loop lets run: a repaint, a timer, a key release).
class TMeldungen : public TPromptService {
public:
    // Replaces the prompt service for its lifetime and restores the previous one when destroyed,
    // so instances must end in reverse order.
    TMeldungen() { previous_ = SetPromptService(this); }
    ~TMeldungen() override { SetPromptService(previous_); }
    int Show(const TPrompt& prompt, QString*) override
    {
        texte << prompt.Text;
        // std::exchange clears the callback before it runs, so it runs for one message only, even
        // if it makes another message show.
        if (auto beim = std::exchange(beimZeigen, nullptr))
            beim();
        return mrOk;
    }
    TModalResult ShowModal(TCustomForm&) override { return mrCancel; }
    QStringList texte;
    std::function<void()> beimZeigen;

private:
    TPromptService* previous_ = nullptr;
};

}  // namespace

// One message per user action: the same failure met again by other handlers
// of one key press (the count panel, a view reading the album again), also
// while its message is still open, shows and is logged once; the next key
// press that meets it shows it again, and another failure shows at once.
TEST_F(AppExceptionFixture, TheSameFailureShowsOncePerUserAction)
{
    const QString belegt = QStringLiteral("Das Album BILDER.DBF wird gerade von einem anderen Programm benutzt");
    TForm form(nullptr);
    auto* box = new TPaintBox(&form);
    box->SetParent(&form);
    form.Show();
    TAppException log(nullptr);
    log.SetErrorLog(WinName("LumadexLog.txt"));
    log.Install();
    TMeldungen meldungen;

    // Each key press starts a new user action.
    const auto taste = [&] { lxui_test::SendKey(form.Handle(), Qt::Key_Down); };
    taste();
    // While the first message is open, the same failure arrives again from inside Show.
    meldungen.beimZeigen = [&] { log.HandleException(nullptr, Exception(belegt)); };
    log.HandleException(nullptr, Exception(belegt));
    log.HandleException(nullptr, Exception(belegt));
    // The calls at 260 and 261 and the one made during the message give one message in all.
    EXPECT_EQ(meldungen.texte.size(), 1);

    // A different failure is not held back by the one already shown.
    log.HandleException(nullptr, Exception("Datei fehlt"));
    EXPECT_EQ(meldungen.texte.size(), 2);
    taste();
    log.HandleException(nullptr, Exception(belegt));
    log.HandleException(nullptr, Exception(belegt));
    // A click, like a key press, starts a new action, so the next belegt shows once more.
    lxui_test::SendClick(box->Handle(), QPoint(3, 3));
    log.HandleException(nullptr, Exception(belegt));
    EXPECT_EQ(meldungen.texte.join(" | ").toStdString(),
              QStringList({belegt + ".", "Datei fehlt.", belegt + ".", belegt + "."}).join(" | ").toStdString());
    const std::string eintraege = lxtest::ReadFile(dir / "LumadexLog.txt");
    size_t n = 0;
    // Advancing `at` past each hit counts every occurrence once; the 3 expected are the three
    // shown belegt messages, so entries match messages one for one.
    for (size_t at = 0; (at = eintraege.find("BILDER.DBF", at)) != std::string::npos; ++at)
        ++n;
    EXPECT_EQ(n, 3u);
    form.Hide();
}
