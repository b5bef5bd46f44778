#pragma once
// Signals for a process a test started. QProcess::processId() is 0 once the
// process has ended, and kill(0, signal) signals the caller's whole process
// group: the test program, ctest and the tests that run beside it. A signal
// therefore goes only to a process that is still there (one that ended but
// was not yet reaped keeps its pid, so nothing else can have taken it).

#include <QProcess>

#include <csignal>

namespace lxtest {

// Sends `signal` to the started process when it still runs; false when it
// had ended (or never started).
inline bool SignalWennLaeuft(const QProcess& p, int signal)
{
    const qint64 pid = p.processId();
    return pid > 0 && ::kill(pid_t(pid), signal) == 0;
}

}  // namespace lxtest
