// The real program in a real window (a private Xvfb display, no window
// manager), ended by its user in its first seconds: by "Ende" (Alt+E, the
// menu bar's command), by the window's close (the desktop's close request)
// and by SIGTERM, each 0.3 s and 1.5 s after the window's first paint, again
// and again. Every start ends with exit code 0: a dialog of the start that
// came up after the end was asked for would stand unanswered on the display
// and keep the program open. The tips of the start are switched on, as they
// are after an installation. And once the tips of the start are up: a click
// or key meant for the window still reaches it.

#include "platform/core/win_path.h"
#include "shared/qk_ini.h"
#include "laufender_prozess.h"
#include "test_environment.h"

#include <QProcess>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>

// Xlib last: its macros (None, Bool, KeyPress, ...) clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;

enum class TEnde { Ende, Schliessen, Sigterm };

// What the user does while the tips of the start are up.
enum class TBeiDenTips { EndeKlicken, AltETippen, Schliessen, Sigterm, FotoalbenKlicken };

class EarlyEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "win");
        fs::permissions(run.path(), fs::perms::owner_all);
        // -displayfd 1: the server writes its display number to our pipe.
        lxtest::EndetMitDemTest(xvfb);
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                              QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                              QStringLiteral("-screen"), QStringLiteral("0"),
                                              QStringLiteral("1280x1024x24")});
        ASSERT_TRUE(xvfb.waitForStarted()) << "Xvfb (package xvfb) is missing";
        while (!xvfb.canReadLine() && xvfb.waitForReadyRead()) {}
        const QByteArray nummer = xvfb.readLine().trimmed();
        ASSERT_FALSE(nummer.isEmpty());
        display = QStringLiteral(":%1").arg(QString::fromLatin1(nummer)).toStdString();
        x = XOpenDisplay(display.c_str());
        ASSERT_NE(x, nullptr);
        // The windows the program maps come as events (see FensterAbwarten).
        XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
        // A window gone before it was asked about (the splash) has no title;
        // Xlib's default handler would end the test program.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    void TearDown() override
    {
        if (x)
            XCloseDisplay(x);
        xvfb.kill();
        xvfb.waitForFinished();
    }

    QProcessEnvironment Umgebung(bool offscreen) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LUMADEX_HOME", QString::fromStdString((dir / "home").string()));
        env.insert("LUMADEX_WINDIR", QString::fromStdString((dir / "win").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(run.str()));
        env.insert("LANG", "C");
        // The report of the first paint (see start_zeiten.h); "ende" ends
        // the first start right after it.
        env.insert("LUMADEX_STARTZEITEN", offscreen ? "ende" : "1");
        env.insert("QT_QPA_PLATFORM", offscreen ? "offscreen" : "xcb");
        env.insert("DISPLAY", QString::fromStdString(display));
        return env;
    }

    // Starts the program on the display and reads its error output up to
    // the start report's line `marke` (written once the first paint has
    // ended); what it read, without the line when the program never wrote it.
    QByteArray StartenBisZumBericht(QProcess& p, const char* marke) const
    {
        p.setProcessEnvironment(Umgebung(false));
        p.setReadChannel(QProcess::StandardError);
        p.start(QStringLiteral(LUMADEX_BINARY), {});
        QByteArray fehler;
        if (!p.waitForStarted())
            return fehler;
        while (!fehler.contains(marke) && p.waitForReadyRead(-1))
            fehler += p.readAllStandardError();
        return fehler;
    }

    // The program's shown top-level window (its process's, mapped, with a
    // title), once it is there.
    std::optional<Window> Hauptfenster(qint64 pid)
    {
        const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
        Window root = 0, eltern = 0, *kinder = nullptr;
        unsigned int anzahl = 0;
        std::optional<Window> gefunden;
        if (!XQueryTree(x, DefaultRootWindow(x), &root, &eltern, &kinder, &anzahl))
            return gefunden;
        for (unsigned int i = 0; i < anzahl && !gefunden; ++i) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(x, kinder[i], &a) || a.map_state != IsViewable || a.override_redirect)
                continue;
            Atom typ = 0;
            int format = 0;
            unsigned long n = 0, rest = 0;
            unsigned char* daten = nullptr;
            if (XGetWindowProperty(x, kinder[i], pidAtom, 0, 1, False, XA_CARDINAL, &typ, &format, &n, &rest,
                                   &daten) == Success &&
                daten) {
                if (n == 1 && qint64(*reinterpret_cast<unsigned long*>(daten)) == pid)
                    gefunden = kinder[i];
                XFree(daten);
            }
        }
        if (kinder)
            XFree(kinder);
        return gefunden;
    }

    // A window's title ("" when it has none).
    std::string Titel(Window fenster)
    {
        Atom typ = 0;
        int format = 0;
        unsigned long n = 0, rest = 0;
        unsigned char* daten = nullptr;
        std::string titel;
        if (XGetWindowProperty(x, fenster, XInternAtom(x, "_NET_WM_NAME", False), 0, 256, False, AnyPropertyType,
                               &typ, &format, &n, &rest, &daten) == Success &&
            daten) {
            titel.assign(reinterpret_cast<const char*>(daten), n);
            XFree(daten);
        }
        return titel;
    }

    // Takes the windows mapped since the last call, in their order, until
    // one titled `titel` is mapped (its id) or the process has ended
    // (nullopt); `bisMs` only keeps a window that never comes from holding
    // the run for ever. Every title seen is added to `gezeigt`.
    std::optional<Window> FensterAbwarten(const std::string& titel, QProcess& p, std::vector<std::string>& gezeigt,
                                          int bisMs = 60000)
    {
        QElapsedTimer uhr;
        uhr.start();
        for (;;) {
            while (XPending(x)) {
                XEvent e{};
                XNextEvent(x, &e);
                if (e.type != MapNotify || e.xmap.override_redirect)
                    continue;
                gezeigt.push_back(Titel(e.xmap.window));
                if (gezeigt.back() == titel)
                    return e.xmap.window;
            }
            if (p.state() == QProcess::NotRunning || p.waitForFinished(0) || uhr.elapsed() > bisMs)
                return std::nullopt;
            pollfd warten{ConnectionNumber(x), POLLIN, 0};
            poll(&warten, 1, 50);
        }
    }

    // A click of the left mouse button at (x, y) of `fenster`, as the X
    // server gives it to the program.
    void Klicken(Window fenster, int px, int py)
    {
        for (const int typ : {ButtonPress, ButtonRelease}) {
            XEvent e{};
            e.xbutton.type = typ;
            e.xbutton.display = x;
            e.xbutton.window = fenster;
            e.xbutton.root = DefaultRootWindow(x);
            e.xbutton.time = CurrentTime;
            e.xbutton.x = px;
            e.xbutton.y = py;
            e.xbutton.same_screen = True;
            e.xbutton.button = Button1;
            e.xbutton.state = typ == ButtonRelease ? Button1Mask : 0;
            XSendEvent(x, fenster, True, typ == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
        }
        XFlush(x);
    }

    // Alt+E to the window that has the keyboard focus.
    void AltE(Window fenster)
    {
        for (const int typ : {KeyPress, KeyRelease}) {
            XEvent e{};
            e.xkey.type = typ;
            e.xkey.display = x;
            e.xkey.window = fenster;
            e.xkey.root = DefaultRootWindow(x);
            e.xkey.subwindow = 0;
            e.xkey.time = CurrentTime;
            e.xkey.same_screen = True;
            e.xkey.state = Mod1Mask;
            e.xkey.keycode = XKeysymToKeycode(x, XK_e);
            XSendEvent(x, fenster, True, typ == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
        }
        XFlush(x);
    }

    // What the user does: Alt+E into the focused window, or the close
    // request the desktop sends when its close button is clicked.
    void Tun(TEnde ende, Window fenster, const QProcess& p)
    {
        if (ende == TEnde::Sigterm) {
            lxtest::SignalWennLaeuft(p, SIGTERM);
            return;
        }
        if (ende == TEnde::Schliessen) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = fenster;
            e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(x, fenster, False, NoEventMask, &e);
        } else {
            // Without a window manager the focus is given as one gives it.
            XSetInputFocus(x, fenster, RevertToParent, CurrentTime);
            AltE(fenster);
        }
        XFlush(x);
    }

    // The first start (offscreen, its questions answered unattended) makes
    // the standard album; the start's tips stay on, the closing notice of
    // the usage time is switched off (it closes itself, but only seconds
    // later).
    void ErsterStart()
    {
        QProcess erster;
        erster.setProcessEnvironment(Umgebung(true));
        erster.start(QStringLiteral(LUMADEX_BINARY), {});
        ASSERT_TRUE(erster.waitForFinished(120000));
        ASSERT_EQ(erster.exitCode(), 0) << erster.readAllStandardError().toStdString();
        TQKINI ini(nullptr);
        ini.SetINIFileName(*LinuxToWin(QString::fromStdString((dir / "win" / "Lumadex.INI").string())));
        ini.INIWriteBool("Einstellungen Hauptprogramm", "MeldungNutzungsdauer", false);
        ASSERT_TRUE(ini.INIReadBool("TipsDialog", "DialogZeigen", true));
    }

    lxtest::TempDir dir;
    lxtest::TempDir run{lxtest::SocketFolder()};
    QProcess xvfb;
    std::string display;
    Display* x = nullptr;
};

TEST_F(EarlyEndTest, EndedInTheFirstSecondsByEndeCloseOrSigtermEveryStartEndsWithoutADialog)
{
    ASSERT_NO_FATAL_FAILURE(ErsterStart());

    struct TZeile {
        const char* Name;
        TEnde Ende;
    };
    for (const TZeile& zeile : {TZeile{"Ende", TEnde::Ende}, TZeile{"Schließen", TEnde::Schliessen},
                                TZeile{"SIGTERM", TEnde::Sigterm}}) {
        for (const int nachMs : {300, 1500}) {
            for (int i = 1; i <= 3; ++i) {
                const std::string was =
                    std::string(zeile.Name) + " nach " + std::to_string(nachMs) + " ms, Start " + std::to_string(i);
                QProcess p;
                QByteArray fehler = StartenBisZumBericht(p, "lumadex-start ");
                ASSERT_TRUE(fehler.contains("lumadex-start ")) << was << ": " << fehler.toStdString();
                std::optional<Window> fenster = Hauptfenster(p.processId());
                ASSERT_TRUE(fenster) << was;
                // The user acts that long after seeing the window.
                QThread::msleep(nachMs);
                Tun(zeile.Ende, *fenster, p);
                // (The bound only keeps a program that stays open from
                // holding the run for ever.)
                const bool geendet = p.waitForFinished(60000);
                fehler += p.readAllStandardError();
                EXPECT_TRUE(geendet) << was << " - the program stayed open: " << fehler.toStdString();
                if (!geendet) {
                    p.kill();
                    p.waitForFinished();
                    continue;
                }
                EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << was;
                EXPECT_EQ(p.exitCode(), 0) << was << ": " << fehler.toStdString();
            }
        }
    }
}

// The tips of the start are up beside the window (the program has mapped
// them) when the user acts in the window: a click on "Ende", Alt+E typed
// into the window that has the keyboard focus (still the main window: the
// tips did not take it), the window's close or SIGTERM end the program
// with exit code 0 and no window after it; a click on "Fotoalben" opens the
// album manager.
TEST_F(EarlyEndTest, WithTheTipsOfTheStartUpAClickOrKeyInTheWindowIsNotTaken)
{
    ASSERT_NO_FATAL_FAILURE(ErsterStart());
    struct TZeile {
        const char* Name;
        TBeiDenTips Tun;
    };
    for (const TZeile& zeile :
         {TZeile{"Ende geklickt", TBeiDenTips::EndeKlicken}, TZeile{"Alt+E getippt", TBeiDenTips::AltETippen},
          TZeile{"Schließen", TBeiDenTips::Schliessen}, TZeile{"SIGTERM", TBeiDenTips::Sigterm},
          TZeile{"Fotoalben geklickt", TBeiDenTips::FotoalbenKlicken}}) {
        for (int i = 1; i <= 3; ++i) {
            const std::string was = std::string(zeile.Name) + ", Start " + std::to_string(i);
            QProcess p;
            // The first paint's report names where the buttons are.
            QByteArray fehler = StartenBisZumBericht(p, "lumadex-fenster ");
            const QRegularExpressionMatch knoepfe =
                QRegularExpression(QStringLiteral("lumadex-fenster .* ende=(\\d+),(\\d+) fotoalben=(\\d+),(\\d+)"))
                    .match(QString::fromUtf8(fehler));
            ASSERT_TRUE(knoepfe.hasMatch()) << was << ": " << fehler.toStdString();
            const std::optional<Window> fenster = Hauptfenster(p.processId());
            ASSERT_TRUE(fenster) << was;
            std::vector<std::string> gezeigt;
            const std::optional<Window> tips = FensterAbwarten("Tips und Tricks", p, gezeigt);
            ASSERT_TRUE(tips) << was << ": " << fehler.toStdString() << p.readAllStandardError().toStdString();
            gezeigt.clear();

            switch (zeile.Tun) {
            case TBeiDenTips::EndeKlicken:
                Klicken(*fenster, knoepfe.captured(1).toInt(), knoepfe.captured(2).toInt());
                break;
            case TBeiDenTips::AltETippen: {
                Window fokus = 0;
                int zurueck = 0;
                XGetInputFocus(x, &fokus, &zurueck);
                EXPECT_EQ(fokus, *fenster) << was << " - the tips took the keyboard focus";
                AltE(fokus);
                break;
            }
            case TBeiDenTips::Schliessen:
                Tun(TEnde::Schliessen, *fenster, p);
                break;
            case TBeiDenTips::Sigterm:
                Tun(TEnde::Sigterm, *fenster, p);
                break;
            case TBeiDenTips::FotoalbenKlicken:
                Klicken(*fenster, knoepfe.captured(3).toInt(), knoepfe.captured(4).toInt());
                EXPECT_TRUE(FensterAbwarten("Fotoalben-Manager", p, gezeigt)) << was << " - no album manager";
                gezeigt.clear();
                Tun(TEnde::Sigterm, *fenster, p);
                break;
            }
            // Every window mapped until the program has ended (the bound
            // only keeps a program that stays open from holding the run for
            // ever).
            while (FensterAbwarten("", p, gezeigt)) {}
            const bool geendet = p.state() == QProcess::NotRunning;
            fehler += p.readAllStandardError();
            EXPECT_TRUE(geendet) << was << " - the program stayed open: " << fehler.toStdString();
            if (!geendet) {
                p.kill();
                p.waitForFinished();
                continue;
            }
            EXPECT_TRUE(gezeigt.empty()) << was << " - a window came after the end: " << gezeigt.front();
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << was;
            EXPECT_EQ(p.exitCode(), 0) << was << ": " << fehler.toStdString();
        }
    }
}

}  // namespace
