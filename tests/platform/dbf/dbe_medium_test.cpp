// Tables on a medium that cannot lock or write at all (a disc image mounted
// through FUSE, a file system without locks): such a table is no busy
// table. It opens for reading only, as often as asked, and an exclusive
// open fails with the medium's reason, never as busy.
#include "dbe_test_util.h"

#include "platform/dbf/file_io.h"

#include "child_process.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using dbetest::EngineTest;

std::string Bytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct timespec ModTime(const std::string& file)
{
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_mtim;
}

// Leaves the seams as it found them.
struct Seams {
    ~Seams()
    {
        dbf::SetIoErrnoHook({});
        dbf::SetWriteProbeRule({});
        dbf::SetLockSupportProbe({});
    }
};

class MediumTest : public EngineTest {
protected:
    // A small album-like table with an index tag and a memo, three records.
    std::string MakeTable()
    {
        const std::string file = MakeSample("BILDER.DBF");
        EXPECT_NE(dbe_Use(file.c_str(), "MACHEN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        EXPECT_EQ(dbe_IndexTag("", "NAME", "NAME", 0, 0, ""), 1) << dbe_LastError();
        AppendNamed(3);
        EXPECT_EQ(dbe_Close(), 1) << dbe_LastError();
        return file;
    }

    // The table reads in its order while the medium refuses.
    static void ExpectReadable()
    {
        dbe_SetOrder(dbe_TagArea("NAME"));
        ASSERT_EQ(dbe_GoBottom(), 1) << dbe_LastError();
        EXPECT_EQ(Name(), "R3");
        ASSERT_EQ(dbe_Seek("R2"), 1) << dbe_LastError();
        EXPECT_EQ(Name(), "R2");
        EXPECT_EQ(dbe_QueryRecCount(), 3u) << dbe_LastError();
    }
};

// A lock that the medium cannot take (of every errno that says so) opens the
// table for reading only, with a note and no busy failure; further opens
// here succeed; only an exclusive one fails, with the medium's code.
TEST_F(MediumTest, LocksTheMediumCannotTakeOpenForReadingOnly)
{
    const std::string file = MakeTable();
    const std::string before = Bytes(file);
    for (const int code : {ENOSYS, EOPNOTSUPP, ENOLCK, EROFS}) {
        SCOPED_TRACE(std::strerror(code));
        Seams seams;
        dbf::SetIoErrnoHook([code](dbf::IoOp op, const std::string&) { return op == dbf::IoOp::Lock ? code : 0; });
        const uint16_t area = dbe_Use(file.c_str(), "ERSTER", DBE_SHARED, DBE_TYPE_FOX);
        ASSERT_NE(area, 0) << dbe_LastError();
        EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_NONE);
        EXPECT_NE(std::string(dbe_LastError()).find("keine Sperren kennt"), std::string::npos) << dbe_LastError();
        EXPECT_NE(std::string(dbe_LastError()).find("nur zum Lesen"), std::string::npos) << dbe_LastError();
        ExpectReadable();
        EXPECT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, "NEU"), 0);
        EXPECT_NE(dbe_LastErrorCode(), DBE_ERR_BUSY) << dbe_LastError();
        EXPECT_NE(dbe_LastErrorCode(), DBE_ERR_OPEN_HERE) << dbe_LastError();

        EXPECT_NE(dbe_Use(file.c_str(), "ZWEITER", DBE_READONLY, DBE_TYPE_FOX), 0) << dbe_LastError();
        ExpectReadable();
        EXPECT_NE(dbe_Use(file.c_str(), "DRITTER", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
        ExpectReadable();
        EXPECT_EQ(dbe_Use(file.c_str(), "ALLEIN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0);
        EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_MEDIUM) << dbe_LastError();
        EXPECT_EQ(dbe_MediumWritable(file.c_str()), 0);
        EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_MEDIUM) << dbe_LastError();
        EXPECT_EQ(dbe_ExclusiveFree(file.c_str()), 0);
        EXPECT_NE(dbe_LastErrorCode(), DBE_ERR_BUSY) << dbe_LastError();
        dbe_CloseAll();
        // Nothing here: an exclusive open of a closed table fails the same.
        EXPECT_EQ(dbe_Use(file.c_str(), "ALLEIN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0);
        EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_MEDIUM) << dbe_LastError();
    }
    EXPECT_EQ(Bytes(file), before);
    // The medium takes locks again: the table is as writable as before.
    EXPECT_EQ(dbe_MediumWritable(file.c_str()), 1) << dbe_LastError();
    ASSERT_NE(dbe_Use(file.c_str(), "WIEDER", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    ASSERT_EQ(dbe_Go(1), 1) << dbe_LastError();
    EXPECT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, "NEU"), 1) << dbe_LastError();
}

// A file system that takes the open for writing and refuses the writes
// (ENOSYS, as a FUSE mount of an ISO image does) is found at the open by
// writing a byte again with its own value: the table opens for reading
// only, twice and more in this process (no "open here" though the mount's
// locks do not reach other processes), and its bytes stay as they were.
TEST_F(MediumTest, WritesRefusedByTheMountOpenForReadingOnly)
{
    const std::string file = MakeTable();
    const std::string before = Bytes(file);
    for (const int code : {ENOSYS, EOPNOTSUPP, EROFS}) {
        SCOPED_TRACE(std::strerror(code));
        Seams seams;
        std::vector<std::string> probed;
        dbf::SetWriteProbeRule([&](const std::string& path) {
            probed.push_back(path);
            return true;
        });
        dbf::SetLockSupportProbe([](const std::string&, std::string& reason) {
            reason = "FUSE-Dateisystem /media/cd (fuse.fuseiso), das Bereichssperren nicht sicher weitergibt";
            return false;
        });
        dbf::SetIoErrnoHook([code](dbf::IoOp op, const std::string&) { return op == dbf::IoOp::Write ? code : 0; });
        for (const char* alias : {"ERSTER", "ZWEITER", "DRITTER"}) {
            ASSERT_NE(dbe_Use(file.c_str(), alias, DBE_SHARED, DBE_TYPE_FOX), 0) << alias << ": " << dbe_LastError();
            ExpectReadable();
        }
        EXPECT_FALSE(probed.empty());
        EXPECT_NE(dbe_Use(file.c_str(), "LESER", DBE_READONLY, DBE_TYPE_FOX), 0) << dbe_LastError();
        ASSERT_EQ(dbe_Go(2), 1) << dbe_LastError();
        EXPECT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, "NEU"), 0);
        EXPECT_NE(dbe_LastErrorCode(), DBE_ERR_BUSY) << dbe_LastError();
        EXPECT_EQ(dbe_MediumWritable(file.c_str()), 0);
        EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_MEDIUM) << dbe_LastError();
        EXPECT_NE(std::string(dbe_LastError()).find("keine Schreibzugriffe annimmt"), std::string::npos)
            << dbe_LastError();
        EXPECT_EQ(dbe_Use(file.c_str(), "ALLEIN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0);
        EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_MEDIUM) << dbe_LastError();
        dbe_CloseAll();
    }
    EXPECT_EQ(Bytes(file), before);
}

// Each way to the write probe (the question about the medium, a shared
// open, a read-only table that becomes writable) writes byte 0 again with
// its own value: the bytes are compared after every single probe, so a
// probe that changed them could not be undone by the next one. The table
// stays writable.
TEST_F(MediumTest, EachWriteProbeLeavesTheBytes)
{
    const std::string file = MakeTable();
    const std::string before = Bytes(file);
    Seams seams;
    int probes = 0;
    dbf::SetWriteProbeRule([&](const std::string&) { return ++probes, true; });
    struct Step {
        const char* what;
        std::function<bool()> run;
    };
    const Step steps[] = {
        {"dbe_MediumWritable", [&] { return dbe_MediumWritable(file.c_str()) == 1; }},
        {"read-only open (no probe), then a shared one",
         [&] {
             return dbe_Use(file.c_str(), "LESER", DBE_READONLY, DBE_TYPE_FOX) != 0 &&
                    dbe_Use(file.c_str(), "ERSTER", DBE_SHARED, DBE_TYPE_FOX) != 0;
         }},
        {"a shared open of the closed table",
         [&] {
             dbe_CloseAll();
             return dbe_Use(file.c_str(), "ZWEITER", DBE_SHARED, DBE_TYPE_FOX) != 0;
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int probesBefore = probes;
        const std::string bytesBefore = Bytes(file);
        ASSERT_TRUE(step.run()) << dbe_LastError();
        EXPECT_EQ(std::string(dbe_LastError()).find("nur zum Lesen"), std::string::npos) << dbe_LastError();
        EXPECT_EQ(probes, probesBefore + 1);
        EXPECT_EQ(Bytes(file), bytesBefore);
    }
    EXPECT_EQ(Bytes(file), before);
    ExpectReadable();
    ASSERT_EQ(dbe_Go(1), 1) << dbe_LastError();
    EXPECT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, "NEU"), 1) << dbe_LastError();
}

// Another program writes the table while the write probe runs (between the
// open's look at the file and the probe's write): its change shows in the
// file's time of last change afterwards, so the memo file's clean mark,
// written for the table as it was, is not trusted. Here the other program
// pointed record 2 at the memo file's next free block; a memo stored now
// must not take that block.
TEST_F(MediumTest, TheWriteProbeNeverHidesAnotherWritersChange)
{
    const std::string file = MakeTable();
    const std::string memo = Path("BILDER.FPT");
    // A memo stored once: the close leaves the clean mark.
    ASSERT_NE(dbe_Use(file.c_str(), "MACHEN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    ASSERT_EQ(dbe_Go(1), 1) << dbe_LastError();
    ASSERT_EQ(dbe_Replace("NOTIZ", DBE_REPL_MEMO, "alt"), 1) << dbe_LastError();
    ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
    const std::string memoBytes = Bytes(memo);
    ASSERT_GE(memoBytes.size(), 476u);
    ASSERT_EQ(memoBytes.substr(472, 4), "LXMF") << "no clean mark";
    const auto be32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | std::uint8_t(memoBytes[at + i]);
        return v;
    };
    const std::uint32_t nextFree = be32(0);
    // Where record 2's memo reference lies in the table file.
    const std::string table = Bytes(file);
    const auto le16 = [&](std::size_t at) { return std::uint16_t(std::uint8_t(table[at]) | std::uint8_t(table[at + 1]) << 8); };
    std::size_t fieldOffset = 0, fieldWidth = 0;
    for (std::size_t d = 32; d + 32 <= table.size() && table[d] != '\r'; d += 32)
        if (table.compare(d, 5, "NOTIZ") == 0) {
            fieldOffset = std::uint8_t(table[d + 12]) | std::uint8_t(table[d + 13]) << 8;
            fieldWidth = std::uint8_t(table[d + 16]);
        }
    ASSERT_EQ(fieldWidth, 10u);
    const off_t recordTwo = off_t(le16(8)) + off_t(le16(10)) + off_t(fieldOffset);
    std::string reference = std::to_string(nextFree);
    reference.insert(0, fieldWidth - reference.size(), ' ');
    // The file's clock moves on before the other program writes: a file
    // written beside the table now gets a later time of last change.
    const struct timespec marked = ModTime(file);
    for (;;) {
        lxtest::WriteFile(Path("UHR.TXT"), "x");
        const struct timespec ticked = ModTime(Path("UHR.TXT"));
        if (ticked.tv_sec > marked.tv_sec || (ticked.tv_sec == marked.tv_sec && ticked.tv_nsec > marked.tv_nsec))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    dbetest::Pipe toWriter, fromWriter;
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        if (toWriter.Receive() != 'w') std::_Exit(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        const bool written = fd >= 0 && ::pwrite(fd, reference.data(), reference.size(), recordTwo) ==
                                            ssize_t(reference.size());
        fromWriter.Send(written ? 'y' : 'n');
        std::_Exit(written ? 0 : 3);
    }
    Seams seams;
    dbf::SetWriteProbeRule([](const std::string&) { return true; });
    bool handedOver = false;
    dbf::SetIoFaultHook([&](dbf::IoOp op, const std::string&) {
        // The open's first write is the probe's.
        if (op == dbf::IoOp::Write && !handedOver) {
            handedOver = true;
            toWriter.Send('w');
            EXPECT_EQ(fromWriter.Receive(), 'y');
        }
        return false;
    });
    const uint16_t area = dbe_Use(file.c_str(), "ERSTER", DBE_SHARED, DBE_TYPE_FOX);
    dbf::SetIoFaultHook({});
    ASSERT_NE(area, 0) << dbe_LastError();
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(dbetest::ExitCode(writer), 0);
    const struct timespec now = ModTime(file);
    EXPECT_FALSE(now.tv_sec == marked.tv_sec && now.tv_nsec == marked.tv_nsec)
        << "the other program's write does not show in the time of last change";

    ASSERT_EQ(dbe_Go(1), 1) << dbe_LastError();
    ASSERT_EQ(dbe_Replace("NOTIZ", DBE_REPL_MEMO, "neu"), 1) << dbe_LastError();
    ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
    char* first = dbe_GetMemo("NOTIZ", 0);
    EXPECT_EQ(std::string(first ? first : ""), "neu");
    dbe_MemDealloc(first);
    ASSERT_EQ(dbe_Go(2), 1) << dbe_LastError();
    char* second = dbe_GetMemo("NOTIZ", 0);
    EXPECT_NE(std::string(second ? second : ""), "neu") << "record 2 got the memo stored for record 1";
    dbe_MemDealloc(second);
}

// A table held exclusively only because its medium's locks do not reach
// other processes (no command asked for it) serves this process's other
// shared and read-only areas, one file object for all; it is kept from
// other processes, and a command's exclusive open is refused while the
// areas use it. A table a command holds exclusively serves nobody else.
TEST_F(MediumTest, ATableHeldForItsMediumServesTheOtherAreasHere)
{
    const std::string file = MakeTable();
    Seams seams;
    dbf::SetLockSupportProbe([](const std::string&, std::string& reason) {
        reason = "FUSE-Dateisystem /mnt/netz (fuse.sshfs), das Bereichssperren nicht sicher weitergibt";
        return false;
    });
    ASSERT_NE(dbe_Use(file.c_str(), "ERSTER", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    EXPECT_NE(std::string(dbe_LastError()).find("und wird deshalb exklusiv geöffnet"), std::string::npos)
        << dbe_LastError();
    const uint16_t second = dbe_Use(file.c_str(), "ZWEITER", DBE_SHARED, DBE_TYPE_FOX);
    ASSERT_NE(second, 0) << dbe_LastError();
    const uint16_t reader = dbe_Use(file.c_str(), "LESER", DBE_READONLY, DBE_TYPE_FOX);
    ASSERT_NE(reader, 0) << dbe_LastError();
    EXPECT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, "NEU"), 0) << "the read-only area wrote";

    // What one area writes, the others read at once.
    dbe_Select(dbe_WorkArea("ERSTER"));
    ASSERT_EQ(dbe_Go(2), 1) << dbe_LastError();
    ASSERT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, "ZWEI"), 1) << dbe_LastError();
    ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
    dbe_Select(second);
    ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
    ASSERT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, "VIER"), 1) << dbe_LastError();
    ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
    dbe_Select(reader);
    dbe_SetOrder(dbe_TagArea("NAME"));
    EXPECT_EQ(dbe_QueryRecCount(), 4u) << dbe_LastError();
    ASSERT_EQ(dbe_Seek("ZWEI"), 1) << dbe_LastError();
    EXPECT_EQ(dbe_RecNo(), 2u);
    ASSERT_EQ(dbe_Seek("VIER"), 1) << dbe_LastError();
    EXPECT_EQ(dbe_RecNo(), 4u);

    EXPECT_EQ(dbe_Use(file.c_str(), "ALLEIN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0);
    EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_OPEN_HERE) << dbe_LastError();
    // Another process does not get it.
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        const bool opened = dbe_Use(file.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX) != 0;
        std::_Exit(opened ? 2 : dbe_LastErrorCode() == DBE_ERR_BUSY ? 0 : 3);
    }
    EXPECT_EQ(dbetest::ExitCode(other), 0) << "2: another process opened the table; 3: not as busy";

    // Held by a command, the table serves no other area here.
    dbe_CloseAll();
    ASSERT_NE(dbe_Use(file.c_str(), "ALLEIN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    for (const int mode : {DBE_SHARED, DBE_READONLY}) {
        EXPECT_EQ(dbe_Use(file.c_str(), "ZWEITER", mode, DBE_TYPE_FOX), 0) << mode;
        EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_OPEN_HERE) << dbe_LastError();
    }
}

// A record write refused later (the medium gave no sign at the open)
// fails with the medium's code, not as busy and not as any failure.
TEST_F(MediumTest, AWriteRefusedLaterSaysTheMediumCannot)
{
    const std::string file = MakeTable();
    Seams seams;
    ASSERT_NE(dbe_Use(file.c_str(), "ERSTER", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    ASSERT_EQ(dbe_Go(2), 1) << dbe_LastError();
    dbf::SetIoErrnoHook([](dbf::IoOp op, const std::string&) { return op == dbf::IoOp::Write ? ENOSYS : 0; });
    // (A field no tag reads: the record is the first thing written.)
    int ok = dbe_Replace("COUNT", DBE_REPL_TEXT, "1.5");
    if (ok) ok = dbe_Commit();
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_MEDIUM) << dbe_LastError();
    EXPECT_NE(std::string(dbe_LastError()).find(std::strerror(ENOSYS)), std::string::npos) << dbe_LastError();
}

// The real rule reads the mount table: FUSE mounts (an archive mounter's,
// ntfs-3g's) are probed, the kernel's own file systems are not.
TEST(MediumRule, FuseMountsAreProbed)
{
    const std::string mounts =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 0:40 / /media/cd rw,nosuid,nodev shared:20 - fuse.fuseiso fuseiso rw,user_id=0,group_id=0\n"
        "41 22 8:17 / /media/win rw,relatime shared:21 - fuseblk /dev/sdb1 rw,user_id=0\n"
        "42 22 0:41 / /media/stick rw,relatime shared:22 - vfat /dev/sdc1 rw\n";
    EXPECT_TRUE(dbf::MountInfoWritesNeedProbe(mounts, "/media/cd/ALBUM/BILDER.DBF"));
    EXPECT_TRUE(dbf::MountInfoWritesNeedProbe(mounts, "/media/win/BILDER.DBF"));
    EXPECT_FALSE(dbf::MountInfoWritesNeedProbe(mounts, "/media/stick/BILDER.DBF"));
    EXPECT_FALSE(dbf::MountInfoWritesNeedProbe(mounts, "/home/anna/BILDER.DBF"));
    EXPECT_FALSE(dbf::MountInfoWritesNeedProbe(mounts, "/media/cdrom/BILDER.DBF"));
}

}  // namespace

namespace {

// Which FUSE mounts keep their locks in this machine's kernel, where every
// opener meets them: a disk or an image of this machine. Network file
// systems and views of a folder, which others reach another way, do not.
TEST(MediumRule, FuseMountsOfLocalDisksAndImagesKeepTheirLocks)
{
    const lxtest::TempDir dir;
    const std::string image = (dir / "fat.img").string();
    std::ofstream(image) << "image";
    const std::string folder = dir.str();
    const std::string root = "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n";
    struct Case {
        std::string mount;  // the line of /mnt/platte
        bool reach;
    };
    const Case cases[] = {
        // ntfs-3g or exfat-fuse on a disk: the kernel opened the device.
        {"40 22 8:17 / /mnt/platte rw,relatime - fuseblk /dev/sdb1 rw,user_id=0,allow_other", true},
        // ntfs-3g on an image file names it as the source.
        {"40 22 0:41 / /mnt/platte rw,relatime - fuse " + image + " rw,user_id=0,allow_other", true},
        {"40 22 0:41 / /mnt/platte rw,relatime - fuse.fuse2fs " + image + " rw,user_id=0", true},
        // Mounters of local images only, under their own name.
        {"40 22 0:40 / /mnt/platte rw,nosuid,nodev - fuse.fusefat fusefat rw,user_id=0,group_id=0", true},
        {"40 22 0:40 / /mnt/platte rw,nosuid,nodev - fuse.fuseiso fuseiso rw,user_id=0,group_id=0", true},
        // Reached from other machines.
        {"40 22 0:50 / /mnt/platte rw,nosuid - fuse.sshfs anna@srv:/bilder rw,user_id=0", false},
        {"40 22 0:50 / /mnt/platte rw,nosuid - fuse.rclone cloud:bilder rw,user_id=0", false},
        {"40 22 0:50 / /mnt/platte rw,nosuid - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000", false},
        {"40 22 0:50 / /mnt/platte rw,nosuid - fuse davfs rw,user_id=0", false},
        // A view of a folder, which its own path reaches too.
        {"40 22 0:50 / /mnt/platte rw,nosuid - fuse.bindfs " + folder + " rw,user_id=0", false},
        // An image named that is not there.
        {"40 22 0:41 / /mnt/platte rw,relatime - fuse " + folder + "/fehlt.img rw,user_id=0", false},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(dbf::MountInfoLocksReach(root + c.mount + "\n", "/mnt/platte/ALBUM/BILDER.DBF", reason), c.reach)
            << c.mount;
        if (!c.reach) {
            EXPECT_NE(reason.find("FUSE-Dateisystem /mnt/platte"), std::string::npos) << c.mount << ": " << reason;
        }
    }
    EXPECT_TRUE(dbf::LocalImageSource(image));
    EXPECT_FALSE(dbf::LocalImageSource(folder));
    EXPECT_FALSE(dbf::LocalImageSource("fat.img"));
    EXPECT_FALSE(dbf::LocalImageSource(""));
}

}  // namespace
