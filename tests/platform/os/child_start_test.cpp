// A lock this program gives back (its descriptor closed) is free at once for
// its next lock while other threads start child processes, though each
// child holds copies of the program's descriptors until it runs its own
// program.
#include "platform/core/child_start.h"
#include "platform/os/desktop_tool.h"

#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

TEST(ChildStartTest, ALockGivenBackIsFreeAtOnceWhileToolsStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string datei = dir.filePath(QStringLiteral("album.dbf")).toStdString();

    constexpr int kKinder = 150;
    std::atomic<int> gestartet{0};
    std::atomic<bool> fertig{false};
    std::thread starter([&] {
        while (!fertig && gestartet < kKinder) {
            QProcess p;
            p.setProgram(QStringLiteral("/bin/true"));
            if (StartTool(p, 10000))
                ++gestartet;
            p.waitForFinished();
        }
        fertig = true;
    });

    int abgewiesen = 0, runden = 0;
    while (!fertig) {
        const int fd = ::open(datei.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        struct flock byte {};
        byte.l_type = F_WRLCK;
        byte.l_whence = SEEK_SET;
        byte.l_len = 1;
        if (lx::OfdLockCall(fd, F_OFD_SETLK, &byte) != 0)
            ++abgewiesen;
        ::close(fd);
        ++runden;
    }
    starter.join();
    ASSERT_EQ(gestartet, kKinder) << "the children did not start";
    EXPECT_EQ(abgewiesen, 0) << "of " << runden << " locks";
}

}  // namespace
