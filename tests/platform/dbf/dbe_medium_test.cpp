// Tables on a medium that cannot lock or write at all (a disc image mounted
// through FUSE, a file system without locks): such a table is no busy
// table. It opens for reading only, as often as asked, and an exclusive
// open fails with the medium's reason, never as busy.
#include "dbe_test_util.h"

#include "platform/dbf/file_io.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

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

// The probe on a medium that takes writes leaves bytes and time of the last
// change as they were, and the table stays writable.
TEST_F(MediumTest, TheWriteProbeChangesNothing)
{
    const std::string file = MakeTable();
    const std::string before = Bytes(file);
    const struct timespec changed = ModTime(file);
    Seams seams;
    int probes = 0;
    dbf::SetWriteProbeRule([&](const std::string&) { return ++probes, true; });
    EXPECT_EQ(dbe_MediumWritable(file.c_str()), 1) << dbe_LastError();
    ASSERT_NE(dbe_Use(file.c_str(), "ERSTER", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    EXPECT_EQ(std::string(dbe_LastError()).find("nur zum Lesen"), std::string::npos) << dbe_LastError();
    ExpectReadable();
    EXPECT_EQ(probes, 2);
    EXPECT_EQ(Bytes(file), before);
    const struct timespec after = ModTime(file);
    EXPECT_EQ(after.tv_sec, changed.tv_sec);
    EXPECT_EQ(after.tv_nsec, changed.tv_nsec);
    ASSERT_EQ(dbe_Go(1), 1) << dbe_LastError();
    EXPECT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, "NEU"), 1) << dbe_LastError();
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
