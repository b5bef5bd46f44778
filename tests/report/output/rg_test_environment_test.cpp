// The test programs' environment on a user's machine. Their printers are
// their own, whatever the machine offers: a test program never sees the
// queues of the scheduler the machine runs (CUPS_SERVER), neither through
// the printer layer nor through Qt, and its printing tests pass beside such
// a scheduler. A test program that is killed leaves neither its private
// scheduler running nor its temporary folder behind. The machine is played
// by a private cupsd with two queues, the program by a child run of this one.
#include <QCoreApplication>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "laufender_prozess.h"
#include "private_cupsd.h"
#include "report/output/rg_printer_list.h"
#include "test_environment.h"

namespace {

// A child run of this program with the tests of the filter; `environment`
// is added to this program's environment.
struct TChildRun {
    QProcess::ExitStatus Status = QProcess::NormalExit;
    int ExitCode = -1;
    QString Output;
};

TChildRun RunChild(const QString& filter, const QMap<QString, QString>& environment = {})
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
    EXPECT_TRUE(child.waitForStarted(-1));
    EXPECT_TRUE(child.waitForFinished(-1));
    return {child.exitStatus(), child.exitCode(), QString::fromLocal8Bit(child.readAll())};
}

TEST(TestEnvironment, TheMachinesSchedulerIsNeverAsked)
{
    const QString server = QString::fromLocal8Bit(qgetenv("CUPS_SERVER"));
    EXPECT_TRUE(server.startsWith(QString::fromStdString(lxtest::TestRoot().string()) + '/')) << server.toStdString();
    EXPECT_TRUE(rgCreateCupsPrinterSource()->Printers().empty());
    EXPECT_TRUE(QPrinterInfo::availablePrinterNames().isEmpty())
        << QPrinterInfo::availablePrinterNames().join(", ").toStdString();
}

TEST(TestEnvironment, ATestProgramBesideASchedulerWithQueuesSeesNoneAndPrintsOnItsOwn)
{
    lxtest::TPrivateCupsd machine({"Buero", "Foto"});
    ASSERT_EQ(machine.Start(), "");
    ASSERT_EQ(rgCreateCupsPrinterSource()->Printers().size(), 2u) << "the machine's scheduler has two queues";

    // The print dialog's tests make their printer before they install
    // their own printers: the machine's list is replaced under it.
    const TChildRun run = RunChild("TestEnvironment.TheMachinesSchedulerIsNeverAsked:"
                                   "PrintDialogTest.BothPagesShowTheirGermanTexts:"
                                   "PrintDialogTest.TheSystemSetupMarksTheSetupChanged");
    EXPECT_EQ(run.Status, QProcess::NormalExit) << run.Output.toStdString();
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains("[  PASSED  ] 3 tests.")) << run.Output.toStdString();
}

// The child starts its scheduler, says where it and its folder are and is
// killed, as by the test runner's time limit: no exit handler and no
// destructor of it runs.
TEST(TestEnvironment, AKilledTestProgramLeavesNeitherItsSchedulerNorItsFolder)
{
    if (qEnvironmentVariableIsSet("LUMADEX_KILLED_CHILD")) {
        lxtest::TPrivateCupsd cupsd;
        ASSERT_EQ(cupsd.Start(), "");
        std::printf("cupsd %lld in %s\n", static_cast<long long>(cupsd.ProcessId()), lxtest::TestRoot().c_str());
        std::fflush(stdout);
        std::raise(SIGKILL);
    }
    const TChildRun run =
        RunChild("TestEnvironment.AKilledTestProgramLeavesNeitherItsSchedulerNorItsFolder", {{"LUMADEX_KILLED_CHILD", "1"}});
    ASSERT_EQ(run.Status, QProcess::CrashExit) << run.Output.toStdString();
    static const QRegularExpression line(R"(cupsd (\d+) in (\S+))");
    const QRegularExpressionMatch m = line.match(run.Output);
    ASSERT_TRUE(m.hasMatch()) << run.Output.toStdString();
    const qint64 cupsdPid = m.captured(1).toLongLong();
    const std::filesystem::path root = m.captured(2).toStdString();
    ASSERT_GT(cupsdPid, 0);
    ASSERT_EQ(root.filename().string().rfind("lumadex-test-", 0), 0u) << root;

    // However long it takes on a loaded machine: the scheduler ends and the
    // folder goes (one that stays leaves the test to the runner's limit).
    EXPECT_TRUE(lxtest::EndeAbwarten(cupsdPid));
    while (std::filesystem::exists(root))
        QThread::msleep(10);
}

}  // namespace
