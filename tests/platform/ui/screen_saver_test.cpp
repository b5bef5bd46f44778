// The screen-saver layer: the program's own input watch counts from the last
// key or mouse event a window of the program got; clocks and inhibitors
// combine; the D-Bus inhibitor talks to a small ScreenSaver service on a
// private session bus that the test starts (never the desktop's).
#include "platform/ui/screen_saver.h"
#include "platform/ui/test_input.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include "laufender_prozess.h"

namespace {

TEST(ScreenSaver, TheOwnInputWatchCountsFromTheLastKeyOrMouseEvent)
{
    // The clock reads jetzt through the reference capture, so the test moves time by assigning to
    // it.
    int64_t jetzt = 1000;
    TInputIdleClock uhr([&jetzt] { return jetzt; });
    QWidget fenster;
    fenster.resize(200, 100);
    fenster.show();
    // No input has come yet, so the watch counts from 1000: 61000 - 1000 gives 60000.
    jetzt = 61000;
    EXPECT_EQ(uhr.IdleMs(), 60000);

    // What the window gets besides input does not count.
    fenster.resize(210, 110);
    fenster.repaint();
    // Delivers the pending resize and paint events, so the check below proves they did not reset
    // the watch.
    QCoreApplication::processEvents();
    EXPECT_EQ(uhr.IdleMs(), 60000);

    // Each case names an input kind and the call that sends it to the window.
    struct Fall {
        const char* Was;
        std::function<void()> Eingabe;
    };
    const Fall faelle[] = {
        {"key", [&] { lxui_test::SendKey(&fenster, Qt::Key_A, "a"); }},
        {"mouse press", [&] { lxui_test::SendMouse(&fenster, QEvent::MouseButtonPress, {5, 5}); }},
        {"mouse move", [&] { lxui_test::SendMouse(&fenster, QEvent::MouseMove, {7, 9}); }},
    };
    // Each round first advances 120000 ms to show the watch keeps running from the last reset,
    // then sends input to reset it; the first round goes 60000 to 180000 to 0, and later rounds go
    // 0 to 120000 to 0.
    for (const Fall& f : faelle) {
        const int64_t vorher = uhr.IdleMs();
        jetzt += 120000;
        EXPECT_EQ(uhr.IdleMs(), vorher + 120000) << f.Was;
        f.Eingabe();
        EXPECT_EQ(uhr.IdleMs(), 0) << f.Was;
    }
}

// Always answers its fixed value; -1 plays a clock that cannot tell.
class TUhr : public TIdleClock {
public:
    explicit TUhr(int64_t ms) : ms_(ms) {}
    int64_t IdleMs() override { return ms_; }

private:
    int64_t ms_;
};

// Holds only if built with geht true; UnInhibit always drops the hold.
class TSperre : public TScreenSaverInhibitor {
public:
    explicit TSperre(bool geht) : geht_(geht) {}
    // The assignment yields the new held_, so a refusing inhibitor reports false and holds
    // nothing.
    bool Inhibit(const QString&) override { return held_ = geht_; }
    void UnInhibit() override { held_ = false; }
    bool Inhibited() const override { return held_; }

private:
    bool geht_;
    bool held_ = false;
};

TEST(ScreenSaver, TheFirstClockThatCanTellAnswersAndOneHoldingInhibitorHolds)
{
    TIdleClockChain keine;
    // With no clock in the chain there is no answer, so -1.
    EXPECT_EQ(keine.IdleMs(), -1);
    TIdleClockChain kette;
    kette.Add(std::make_shared<TUhr>(-1));
    kette.Add(std::make_shared<TUhr>(5000));
    kette.Add(std::make_shared<TUhr>(9000));
    // The -1 clock is passed over, and 5000 answers before 9000 is asked.
    EXPECT_EQ(kette.IdleMs(), 5000);

    TInhibitorSet satz;
    auto nein = std::make_shared<TSperre>(false), ja = std::make_shared<TSperre>(true);
    satz.Add(nein);
    // The only member refuses, so the set holds nothing.
    EXPECT_FALSE(satz.Inhibit("x"));
    satz.Add(ja);
    EXPECT_TRUE(satz.Inhibit("x"));
    EXPECT_TRUE(satz.Inhibited());
    EXPECT_TRUE(ja->Inhibited());
    // UnInhibit must reach the members, since ja itself reports it is free again.
    satz.UnInhibit();
    EXPECT_FALSE(satz.Inhibited());
    EXPECT_FALSE(ja->Inhibited());
}

// A desktop's ScreenSaver service: gives cookies from 7 on and notes the
// calls; it runs in its own thread, as a desktop runs in its own process.
class TFakeScreenSaver : public QDBusVirtualObject {
public:
    // Copies the list under the lock, as the service thread may be appending at the same time.
    QStringList Calls() const
    {
        QMutexLocker lock(&mutex_);
        return calls_;
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Messages for other interfaces are left unclaimed.
        if (message.interface() != QLatin1String("org.freedesktop.ScreenSaver"))
            return false;
        const QVariantList args = message.arguments();
        QVariantList reply;
        {
            QMutexLocker lock(&mutex_);
            // Inhibit(application, reason) is logged with the cookie it gets; the post-increment
            // hands out 7 first, then 8.
            if (message.member() == QLatin1String("Inhibit") && args.size() == 2) {
                calls_ << QStringLiteral("Inhibit %1 %2 -> %3").arg(args[0].toString(), args[1].toString()).arg(next_);
                reply << QVariant::fromValue(next_++);
            } else if (message.member() == QLatin1String("UnInhibit") && args.size() == 1) {
                calls_ << QStringLiteral("UnInhibit %1").arg(args[0].toUInt());
            } else if (message.member() == QLatin1String("GetSessionIdleTime")) {
                // The saver reports this as 42000 ms, so it reads the value as seconds.
                reply << QVariant::fromValue(uint(42));
            } else {
                return false;
            }
        }
        // The reply is sent after the lock is released.
        connection.send(message.createReply(reply));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

private:
    // Mutable so the const Calls can lock it.
    mutable QMutex mutex_;
    QStringList calls_;
    uint next_ = 7;
};

class PrivateBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lxtest::EndetMitDemTest(daemon_);
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                       QStringLiteral("--print-address")});
        ASSERT_TRUE(daemon_.waitForStarted()) << "dbus-daemon (package dbus-daemon) is missing";
        // Reads until a whole line, the bus address, is there, or waiting fails.
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead()) {}
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        ASSERT_FALSE(address_.isEmpty());
    }
    void TearDown() override
    {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
        // The thread is stopped before service_ is deleted, as the object lives in that thread.
        if (thread_.isRunning()) {
            thread_.quit();
            thread_.wait();
        }
        delete service_;
        daemon_.kill();
        daemon_.waitForFinished();
    }
    // The name is recorded so TearDown can close the connection before the daemon is killed.
    QDBusConnection Connect(const QString& name)
    {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }
    // The fake service on the bus, in its own thread.
    void ServiceStarten()
    {
        service_ = new TFakeScreenSaver;
        // The object is moved before the thread starts, so it can answer while the test's own
        // thread is busy with a call to it.
        service_->moveToThread(&thread_);
        thread_.start();
        QDBusConnection bus = Connect(QStringLiteral("service"));
        // The object is registered before the name is claimed, so a caller who finds the name also
        // finds the object.
        ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), service_));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }

    QProcess daemon_;
    QString address_;
    QStringList names_;
    QThread thread_;
    TFakeScreenSaver* service_ = nullptr;
};

TEST_F(PrivateBusTest, InhibitAndUnInhibitReachTheServiceAndItsIdleTimeIsRead)
{
    ServiceStarten();
    {
        // The scope ends the saver before Calls is checked, so its release on destruction is in
        // the log.
        TDBusScreenSaver saver(Connect(QStringLiteral("program")));
        ASSERT_TRUE(saver.Available());
        EXPECT_TRUE(saver.Inhibit(QStringLiteral("Automatische Slideshow")));
        // A second Inhibit while held makes no new call; the log shows only cookie 7.
        EXPECT_TRUE(saver.Inhibit(QStringLiteral("Automatische Slideshow")));  // held once
        EXPECT_TRUE(saver.Inhibited());
        EXPECT_EQ(saver.IdleMs(), 42000);
        saver.UnInhibit();
        EXPECT_FALSE(saver.Inhibited());
        EXPECT_TRUE(saver.Inhibit(QStringLiteral("wieder")));
    }  // the program ends while it holds the saver off
    // The last UnInhibit 8 comes from the saver's end, not from an explicit call.
    EXPECT_EQ(service_->Calls(), QStringList({"Inhibit QV-Lumadex Automatische Slideshow -> 7", "UnInhibit 7",
                                              "Inhibit QV-Lumadex wieder -> 8", "UnInhibit 8"}));
}

TEST_F(PrivateBusTest, WithoutTheServiceNothingIsHeldAndNoIdleTimeIsKnown)
{
    // No service was started on this bus, so nothing answers the saver.
    TDBusScreenSaver saver(Connect(QStringLiteral("program")));
    EXPECT_FALSE(saver.Available());
    EXPECT_FALSE(saver.Inhibit(QStringLiteral("Automatische Slideshow")));
    EXPECT_FALSE(saver.Inhibited());
    EXPECT_EQ(saver.IdleMs(), -1);
    // Releasing without a hold must go through quietly.
    saver.UnInhibit();
}

}  // namespace
