// TEmail over the desktop's compose hand-off: the arguments xdg-email
// receives, the result codes and events, the attachment titles, and the
// main window's e-mail command.

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

#include "dialogs/email.h"
#include "fake_tools.h"
#include "options_test_host.h"
#include "platform/ui/prompt_script.h"
#include "shared/qk_ini.h"

namespace {

// Records, in order, each event a TEmail fires and every code passed to OnMapiError, so a test can
// compare the whole sequence after one call. The handlers capture this, so a Protokoll must
// outlive any component it is attached to.
struct Protokoll {
    QStringList ereignisse;
    std::vector<int> fehler;
    // Sets all seven handlers, replacing any the component already had.
    void An(TEmail& m)
    {
        m.OnBeforeLogon = [this](TObject*) { ereignisse << "BeforeLogon"; };
        m.OnAfterLogon = [this](TObject*) { ereignisse << "AfterLogon"; };
        m.OnBeforeSendMail = [this](TObject*) { ereignisse << "BeforeSendMail"; };
        m.OnAfterSendMail = [this](TObject*) { ereignisse << "AfterSendMail"; };
        m.OnBeforeLogoff = [this](TObject*) { ereignisse << "BeforeLogoff"; };
        m.OnAfterLogoff = [this](TObject*) { ereignisse << "AfterLogoff"; };
        m.OnMapiError = [this](TObject*, int code) { fehler.push_back(code); };
    }
};

// A desktop whose mail program takes mailto: links.
void MailProgramm(TFakeWerkzeuge& w, int exitCode = 0)
{
    // The exit code of the fake xdg-email decides whether the hand-off counts as taken; xdg-mime
    // printing a desktop entry is one of the ways a mail program for mailto: is found.
    w.Anlegen("xdg-email", exitCode);
    w.Anlegen("xdg-mime", 0, "thunderbird.desktop\n");
}

}  // namespace

TEST(Email, AttachmentTitlesAreShortened)
{
    // Every expected title has at most 12 characters: "verylongname.jpeg" (17) keeps its last 12,
    // "ongname.jpeg", while "x.abcdefghijk" first gives ".abcdefghijk" and then loses the leading
    // dot, leaving 11.
    const std::pair<const char*, const char*> faelle[] = {
        {"verylongname.jpeg", "ongname.jpeg"},           // 8 characters before the dot, then the last 12
        {"kurz.jpg", "kurz.jpg"},                        // short names stay
        {"genau12z.jpg", "genau12z.jpg"},
        {"abcdefghijklmno.jpg", "hijklmno.jpg"},         // cut 8 before the dot
        {"bild.mit.langer.endung", "anger.endung"},      // dot early: the last 12 characters
        {"abcdefghijklmnopqrstuvwxyz", "opqrstuvwxyz"},  // no dot
        {"x.abcdefghijk", "abcdefghijk"},                // a leading dot goes
    };
    // The input name goes into the failure message, so a failing case names itself.
    for (const auto& [name, titel] : faelle)
        EXPECT_EQ(TEmail::ShortenAttachmentName(name), titel) << name;
}

TEST(Email, HandOffGetsRecipientsSubjectBodyAndAttachment)
{
    TFakeWerkzeuge werkzeuge;
    MailProgramm(werkzeuge);
    lxtest::TempDir dir;
    lxtest::WriteFile(dir / "Bild 1.jpg", "JPEG");
    Protokoll p;
    TEmail mail(nullptr);
    p.An(mail);
    EXPECT_TRUE(mail.MapiAvail());
    EXPECT_EQ(mail.Version(), "9.09.02");
    mail.Recipient.Add("anna@example.org");
    mail.Recipient.Add("Bernd Beispiel [bernd@example.org]");
    // This empty line does not appear among the arguments below, so blank recipients are skipped.
    mail.Recipient.Add("");
    mail.CC.Add("chef@example.org");
    mail.SetSubject("Urlaubsbild");
    mail.SetText("kurz");
    const QString lang(10000, QChar('x'));
    // SetLongText returns the length it took. Afterwards Text() reads empty while --body carries
    // all 10000 characters, so the long text replaces the short one and is not read back through
    // Text().
    EXPECT_EQ(mail.SetLongText(lang), 10000);
    EXPECT_EQ(mail.Text(), "");
    mail.Attachment.Add(WinPfad(dir / "Bild 1.jpg"));
    EXPECT_EQ(mail.SendMail(), 0);
    // The order is --utf8, copies, subject, body, attachments, then the recipients last. The
    // attachment, added in WinPfad form, arrives as the native path, and the bracketed address is
    // rewritten with angle brackets.
    EXPECT_EQ(werkzeuge.Argumente("xdg-email"),
              QStringList({"--utf8", "--cc", "chef@example.org", "--subject", "Urlaubsbild", "--body", lang, "--attach",
                           QString::fromStdString((dir / "Bild 1.jpg").string()), "anna@example.org",
                           "Bernd Beispiel <bernd@example.org>"}));
    // No Logon came first, so SendMail opens a session for this call alone and closes it again,
    // firing both pairs around the send.
    EXPECT_EQ(p.ereignisse, QStringList({"BeforeLogon", "AfterLogon", "BeforeSendMail", "AfterSendMail",
                                         "BeforeLogoff", "AfterLogoff"}));
    EXPECT_TRUE(p.fehler.empty());
    EXPECT_FALSE(mail.SessionOpen());  // opened for the call only
}

// The mail program the hand-off starts stays running: it writes where the
// program writes and reads nothing, so no pipe of the program's reaches it.
TEST(Email, TheMailProgramLivesOnWithTheProgramsOwnOutputs)
{
    TFakeWerkzeuge werkzeuge;
    MailProgramm(werkzeuge);
    lxtest::TempDir dir;
    const auto protokoll = dir / "protokoll", weiter = dir / "weiter", programm = dir / "mailprogramm";
    lxtest::WriteFile(programm, NachlaeuferSkript(protokoll, weiter));
    // owner_all makes the script executable, so the fake xdg-email can start it.
    std::filesystem::permissions(programm, std::filesystem::perms::owner_all);
    // Through descriptor 3: the hand-off's own input, not the empty one the
    // shell gives a job in the background.
    lxtest::WriteFile(werkzeuge.Ordner() / "xdg-email",
                      "#!/bin/sh\nexec 3<&0\n'" + programm.string() + "' <&3 3<&- &\nexit 0\n");
    TEmail mail(nullptr);
    mail.Recipient.Add("anna@example.org");
    EXPECT_EQ(mail.SendMail(), 0);
    // The descriptor file shows that the program started. Only then does the test create "weiter",
    // which lets the program go on to its write.
    ASSERT_TRUE(DateiAbwarten(protokoll.string() + ".fds"));
    lxtest::WriteFile(weiter, "");
    ASSERT_TRUE(DateiAbwarten(protokoll)) << "the mail program died at its first write";
    EXPECT_EQ(lxtest::ReadFile(protokoll), "lebt 0 0\n");
    // Resolves where one of this test process's descriptors points. readlink does not terminate
    // the buffer, so its length n builds the string, and a failure gives an empty string.
    const auto ziel = [](int fd) {
        char puffer[4096];
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), puffer, sizeof puffer);
        return n > 0 ? QString::fromLocal8Bit(puffer, n) : QString();
    };
    const QStringList ziele = QString::fromStdString(lxtest::ReadFile(protokoll.string() + ".fds")).split('\n');
    ASSERT_GE(ziele.size(), 3);
    // The started program reads from /dev/null, and its output and error point where the test
    // process's do.
    EXPECT_EQ(ziele[0].toStdString(), "/dev/null");
    EXPECT_EQ(ziele[1].toStdString(), ziel(1).toStdString());
    EXPECT_EQ(ziele[2].toStdString(), ziel(2).toStdString());
}

TEST(Email, NamedRecipientsKeepTheirNameInTheHandOff)
{
    const std::pair<const char*, const char*> faelle[] = {
        {"anna@example.org", "anna@example.org"},
        {"Anna Beispiel [anna@example.org]", "Anna Beispiel <anna@example.org>"},
        {"  Anna   Beispiel  [ anna@example.org ] ", "Anna Beispiel <anna@example.org>"},
        {"[anna@example.org]", "anna@example.org"},                             // no name
        {"Beispiel, Anna [anna@example.org]", "\"Beispiel, Anna\" <anna@example.org>"},  // a comma is quoted
        {"Dr. \"Anna\" B. [anna@example.org]", "\"Dr. \\\"Anna\\\" B.\" <anna@example.org>"},
        {"Anna [anna@example.org] privat", "Anna privat <anna@example.org>"},  // text after the brackets
        {"Jürgen Groß [jg@example.org]", "Jürgen Groß <jg@example.org>"},
    };
    // Each case uses a fresh component with the same line as recipient and copy, so one comparison
    // checks both conversions. HandOffArguments builds the list without running anything.
    for (const auto& [zeile, erwartet] : faelle) {
        TEmail mail(nullptr);
        mail.Recipient.Add(QString::fromUtf8(zeile));
        mail.CC.Add(QString::fromUtf8(zeile));
        EXPECT_EQ(mail.HandOffArguments(),
                  QStringList({"--utf8", "--cc", QString::fromUtf8(erwartet), QString::fromUtf8(erwartet)}))
            << zeile;
    }
}

TEST(Email, ErrorsGiveTheirCodes)
{
    lxtest::TempDir dir;
    {
        // The fake tool folder is empty here, so no hand-off program can be found.
        TFakeWerkzeuge werkzeuge;  // no xdg-email on the PATH
        Protokoll p;  // outlives the component, whose destructor still fires events
        TEmail mail(nullptr);
        p.An(mail);
        EXPECT_FALSE(mail.MapiAvail());
        // CheckMapiAvailable reports the same state by throwing, not through a return code.
        EXPECT_THROW(mail.CheckMapiAvailable(), EMapiUnavailable);
        EXPECT_EQ(mail.SendMail(), MAPI_E_LOGIN_FAILURE);
        EXPECT_EQ(p.fehler, std::vector<int>{3});
    }
    {
        TFakeWerkzeuge werkzeuge;
        MailProgramm(werkzeuge);
        Protokoll p;  // outlives the component, whose destructor still fires events
        TEmail mail(nullptr);
        p.An(mail);
        // The session is opened by the caller here. The send below fails before the hand-off and
        // leaves that session open.
        ASSERT_EQ(mail.Logon(), 0);
        mail.Attachment.Add(WinPfad(dir / "fehlt.jpg"));
        EXPECT_EQ(mail.SendMail(), MAPI_E_ATTACHMENT_NOT_FOUND);
        EXPECT_FALSE(werkzeuge.Aufgerufen("xdg-email"));  // nothing handed over
        EXPECT_TRUE(mail.SessionOpen());                  // the caller's session stays
        EXPECT_EQ(p.fehler, std::vector<int>{11});
    }
    {
        TFakeWerkzeuge werkzeuge;
        // xdg-email exits with 3, so the hand-off runs but counts as refused.
        MailProgramm(werkzeuge, 3);  // the mail program does not take it
        Protokoll p;  // outlives the component, whose destructor still fires events
        TEmail mail(nullptr);
        p.An(mail);
        EXPECT_EQ(mail.SendMail(), MAPI_E_FAILURE);
        EXPECT_EQ(p.fehler, std::vector<int>{2});
        EXPECT_FALSE(p.ereignisse.contains("AfterSendMail"));
    }
}

TEST(Email, CommandAsksStoresAndHandsOver)
{
    // BildPerEmailVersenden asks four questions in order, stores the answers in the INI file and
    // then shows a closing message.
    TFakeWerkzeuge werkzeuge;
    MailProgramm(werkzeuge);
    lxtest::TempDir dir;
    lxtest::WriteFile(dir / "a.jpg", "JPEG");
    TQKINI ini(nullptr);
    ini.SetINIFileName(WinPfad(dir / "Lumadex.INI"));
    {
        TPromptScript script;
        script.AnswerValue("Grüße", "Einen Betreff für diese eMail eingeben")
            .AnswerValue("Hallo", "Kurztext für diese eMail eingeben")
            .AnswerValue("Anna", "Den Namen des Empfängers eingeben")
            .AnswerValue("anna@example.org", "Die eMail-Adresse des Empfängers eingeben")
            .Answer(TPromptKind::Message, mrOk, "versenden Sie sie dort");
        BildPerEmailVersenden(WinPfad(dir / "a.jpg"), ini);
        // The caption is the key, the text at first the default.
        const auto& r = script.Records();
        // Five prompts were shown: the four inputs and the closing message.
        ASSERT_EQ(r.size(), 5u);
        const char* const schluessel[] = {"Subject", "Body", "RecipientName", "RecipientEMail"};
        const char* const vorgaben[] = {"eMail von QV-Lumadex", "Als Anhang ein Bild aus QV-Lumadex gesendet",
                                        "Empfängername", "empfaenger@example.org"};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(r[i].Caption, QString::fromLatin1(schluessel[i]));
            EXPECT_EQ(r[i].Value, QString::fromUtf8(vorgaben[i]));
        }
    }
    const QStringList args = werkzeuge.Argumente("xdg-email");
    // The subject follows --utf8 directly, so no --cc goes out when there is no copy recipient.
    EXPECT_EQ(args.mid(1, 2), QStringList({"--subject", "Grüße"}));
    // The body "Hallo" and two empty lines, with line feeds.
    EXPECT_EQ(args.mid(args.indexOf("--body") + 1, 4), QStringList({"Hallo", "", "", "--attach"}));
    // The last argument is the bare address. The name "Anna" that was entered does not go into the
    // hand-off.
    EXPECT_EQ(args.back(), "anna@example.org");
    // The answers are stored under the section Online_eMail_directly, keyed by the prompt captions
    // checked above.
    EXPECT_EQ(ini.INIReadString("Online_eMail_directly", "RecipientEMail", ""), "anna@example.org");
    EXPECT_EQ(ini.INIReadString("Online_eMail_directly", "Subject", ""), "Grüße");
    {
        // Cancelling a box ends the command; a failed hand-off says so.
        TPromptScript script;
        // Only one answer is scripted, a cancelled input, so the command must stop at the first
        // question.
        script.Answer(TPromptKind::Input, mrCancel);
        BildPerEmailVersenden(WinPfad(dir / "a.jpg"), ini);
    }
    // Installs xdg-email again on the same fake tools, this time exiting with 4.
    MailProgramm(werkzeuge, 4);
    {
        TPromptScript script;
        // Four confirmed inputs take their defaults, and the message that follows reports the
        // failed hand-off.
        script.Answer(TPromptKind::Input, mrOk).Answer(TPromptKind::Input, mrOk).Answer(TPromptKind::Input, mrOk)
            .Answer(TPromptKind::Input, mrOk).Answer(TPromptKind::Message, mrOk, "Email nicht versendet");
        BildPerEmailVersenden(WinPfad(dir / "a.jpg"), ini);
    }
    {
        TPromptScript script;
        // A missing picture is reported before anything is asked, and the message names the path
        // in WinPfad form.
        script.Answer(TPromptKind::Message, mrOk, "nicht gefunden!");
        BildPerEmailVersenden(WinPfad(dir / "b.jpg"), ini);
        EXPECT_EQ(script.Records().at(0).Text, "Datei " + WinPfad(dir / "b.jpg") + " nicht gefunden!");
    }
}

TEST(Email, WhatTheHandOffCannotDoIsRefusedWithItsReason)
{
    TFakeWerkzeuge werkzeuge;
    MailProgramm(werkzeuge);
    lxtest::TempDir dir;
    lxtest::WriteFile(dir / "a.jpg", "JPEG");
    // Each case changes one setting on an otherwise sendable mail and names the code and a piece
    // of the message it should cause.
    struct Fall {
        const char* Name;
        std::function<void(TEmail&)> Setzen;
        int Code;
        const char* Meldung;
    };
    const Fall faelle[] = {
        {"read receipt", [](TEmail& m) { m.Acknowledge = true; }, MAPI_E_NOT_SUPPORTED, "Lesebestätigung"},
        {"name only", [](TEmail& m) { m.Recipient.Add("Anna Beispiel"); }, MAPI_E_UNKNOWN_RECIPIENT,
         "Namen aus einem Adressbuch"},
        {"name in cc", [](TEmail& m) { m.CC.Add("Chef"); }, MAPI_E_UNKNOWN_RECIPIENT, "\"Chef\""},
    };
    for (const Fall& f : faelle) {
        Protokoll p;
        TEmail mail(nullptr);
        p.An(mail);
        // A valid recipient and an existing attachment each time, so only the case's own setter
        // can cause the refusal.
        mail.Recipient.Add("anna@example.org");
        mail.Attachment.Add(WinPfad(dir / "a.jpg"));
        f.Setzen(mail);
        TPromptScript script;
        script.Answer(TPromptKind::Message, mrOk, QString::fromUtf8(f.Meldung));
        EXPECT_EQ(mail.SendMail(), f.Code) << f.Name;
        EXPECT_EQ(p.fehler, std::vector<int>{f.Code}) << f.Name;
        // The refusal comes before the hand-off, so xdg-email never runs.
        EXPECT_FALSE(werkzeuge.Aufgerufen("xdg-email")) << f.Name;
    }
    Protokoll p;
    TEmail mail(nullptr);
    p.An(mail);
    TPromptScript script;
    script.Answer(TPromptKind::Message, mrOk, "Nachrichtenspeicher");
    // SaveMail is refused with the unsupported code, shows a message and fires the error event.
    EXPECT_EQ(mail.SaveMail(), MAPI_E_NOT_SUPPORTED);
    EXPECT_EQ(p.fehler, std::vector<int>{MAPI_E_NOT_SUPPORTED});
}

TEST(Email, AMailProgramMustBeThereToTakeTheMessage)
{
    struct Fall {
        const char* Name;
        bool XdgEmail;
        const char* Handler;  // what xdg-mime names for mailto: ("" none)
        const char* Mailer;   // $MAILER
        bool Hook;
        bool Verfuegbar;
    };
    // xdg-email alone is not enough. A mail program must also be found through a mailto: handler
    // from xdg-mime, through MAILER, or through xdg-email-hook.sh. A handler without xdg-email
    // also fails.
    const Fall faelle[] = {
        {"no hand-off", false, "thunderbird.desktop\n", "", false, false},
        {"hand-off without a mail program", true, "", "", false, false},
        {"mail program for mailto:", true, "thunderbird.desktop\n", "", false, true},
        {"mailer named in MAILER", true, "", "mutt", false, true},
        {"hand-off hook", true, "", "", true, true},
    };
    for (const Fall& f : faelle) {
        TFakeWerkzeuge werkzeuge;
        if (f.XdgEmail)
            werkzeuge.Anlegen("xdg-email");
        werkzeuge.Anlegen("xdg-mime", 0, f.Handler);
        if (f.Hook)
            werkzeuge.Anlegen("xdg-email-hook.sh");
        // An empty Mailer stands for leaving MAILER unset.
        if (*f.Mailer)
            werkzeuge.Setzen("MAILER", f.Mailer);
        // The free function MapiAvailable and Logon must agree, and a failed Logon fires exactly
        // one error event.
        EXPECT_EQ(MapiAvailable(), f.Verfuegbar) << f.Name;
        Protokoll p;
        TEmail mail(nullptr);
        p.An(mail);
        EXPECT_EQ(mail.Logon(), f.Verfuegbar ? SUCCESS_SUCCESS : MAPI_E_LOGIN_FAILURE) << f.Name;
        EXPECT_EQ(p.fehler, f.Verfuegbar ? std::vector<int>{} : std::vector<int>{MAPI_E_LOGIN_FAILURE}) << f.Name;
    }
}

TEST(Email, CommandWithoutAMailProgramSaysSoBeforeItAsksAnything)
{
    TFakeWerkzeuge werkzeuge;
    werkzeuge.Anlegen("xdg-email");
    // xdg-mime prints nothing here, so there is no mailto: handler.
    werkzeuge.Anlegen("xdg-mime");  // no program for mailto:
    lxtest::TempDir dir;
    lxtest::WriteFile(dir / "a.jpg", "JPEG");
    TQKINI ini(nullptr);
    ini.SetINIFileName(WinPfad(dir / "Lumadex.INI"));
    TPromptScript script;
    script.Answer(TPromptKind::Message, mrOk,
                  "MAPI Verbindung fehlgeschlagen Sie müssen ein eMail-Programm (z.B. MS-Outlook oder Netscape) "
                  "installiert haben!");
    BildPerEmailVersenden(WinPfad(dir / "a.jpg"), ini);
    // The failed check came first, so no input prompt was shown.
    EXPECT_EQ(script.Records().size(), 1u);  // no question asked
    EXPECT_FALSE(werkzeuge.Aufgerufen("xdg-email"));
    // The default "<fehlt>" coming back shows that nothing was written to the INI file.
    EXPECT_EQ(ini.INIReadString("Online_eMail_directly", "Subject", "<fehlt>"), "<fehlt>");
}
