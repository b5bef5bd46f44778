#pragma once
// Signals for a process a test started. QProcess::processId() is 0 once the
// process has ended, and kill(0, signal) signals the caller's whole process
// group: the test program, ctest and the tests that run beside it. A signal
// therefore goes only to a process that is still there (one that ended but
// was not yet reaped keeps its pid, so nothing else can have taken it).
// A server a test starts ends with the test program (EndetMitDemTest).

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace lxtest {

// Sends `signal` to the started process when it still runs; false when it
// had ended (or never started).
inline bool SignalWennLaeuft(const QProcess& p, int signal)
{
    const qint64 pid = p.processId();
    return pid > 0 && ::kill(pid_t(pid), signal) == 0;
}

// Makes the process `p` starts end with this test program: the kernel sends
// it SIGTERM when the program ends in any way (a crash, a kill, the test
// runner's time limit), so no server a test started outlives its test. Call
// before start, from the thread that lives as long as the process (the
// signal comes when the thread that started it ends).
inline void EndetMitDemTest(QProcess& p)
{
    const pid_t programm = ::getpid();
    p.setChildProcessModifier([programm] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != programm)  // the program ended before the line above
            ::_exit(127);
    });
}

// Waits until process `pid`, which need not be a child of this one, has
// ended: /proc has no live entry for it. However long that takes on a
// loaded machine; one that never ends leaves the test to the test runner's
// time limit.
inline bool EndeAbwarten(qint64 pid)
{
    for (;;) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray s = stat.readAll();
        const qsizetype zu = s.lastIndexOf(')');
        if (zu < 0 || zu + 2 >= s.size() || s[zu + 2] == 'Z' || s[zu + 2] == 'X')
            return true;
        QThread::msleep(10);
    }
}

}  // namespace lxtest
