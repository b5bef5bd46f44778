// Albums on real FUSE mounts of this machine: an NTFS disk through ntfs-3g
// (a loop device, "fuseblk"), an NTFS image file through ntfs-3g, and an ISO
// image through fuseiso. Each test makes
// its image and mounts it under its temporary folder; where the machine
// cannot (no root, no /dev/fuse, a mounter missing, the mount refused) the
// test is skipped with the reason.
#include "dbe_test_util.h"

#include "child_process.h"
#include "platform/dbf/file_io.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using dbetest::EngineTest;

// Runs a shell command line without its output; true when it exits 0.
bool Quiet(const std::string& command)
{
    return std::system(("(" + command + ") >/dev/null 2>&1 </dev/null").c_str()) == 0;
}

// The first line a command prints.
std::string FirstLineOf(const std::string& command)
{
    std::string line;
    if (FILE* out = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        if (std::fgets(buffer, sizeof buffer, out)) line = buffer;
        ::pclose(out);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
}

// The type of the mount at `point`, as /proc/self/mountinfo says.
std::string MountTypeAt(const fs::path& point)
{
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, field, type;
        fields >> id >> parent >> device >> root >> mountPoint;
        while (fields >> field && field != "-") {
        }
        fields >> type;
        if (mountPoint == point.string()) return type;
    }
    return "";
}

enum class Medium { NtfsDisk, NtfsImage, IsoImage };

struct MediumCase {
    const char* name;
    Medium medium;
    const char* type;  // the mount's type
};

// A new image of `medium` mounted through FUSE at `point`; unmounted (and
// its loop device given back) when the object goes. `tree`: what an ISO
// image holds.
class FuseMount {
public:
    FuseMount(Medium medium, const fs::path& dir, const fs::path& tree = {})
        : point_(dir / "mnt"), image_(dir / "medium.img")
    {
        if (::geteuid() != 0) {
            missing_ = "mounting needs root";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            missing_ = "/dev/fuse is not there";
            return;
        }
        fs::create_directories(point_);
        const std::string image = image_.string(), point = point_.string();
        std::string make, mount;
        switch (medium) {
        case Medium::NtfsDisk:
        case Medium::NtfsImage:
            make = "mkntfs -F -q -f " + image;
            break;
        case Medium::IsoImage:
            make = "genisoimage -quiet -r -o " + image + " " + tree.string();
            break;
        }
        const std::string tool = make.substr(0, make.find(' '));
        const char* mounter = medium == Medium::IsoImage ? "fuseiso" : "ntfs-3g";
        for (const std::string& needed : {tool, std::string(mounter)})
            if (!Quiet("command -v " + needed)) {
                missing_ = needed + " is not installed";
                return;
            }
        if (medium != Medium::IsoImage) {
            std::ofstream(image_).close();
            fs::resize_file(image_, 16 << 20);
        }
        if (!Quiet(make)) {
            missing_ = "'" + make + "' failed";
            return;
        }
        switch (medium) {
        case Medium::NtfsDisk:
            loop_ = FirstLineOf("losetup -f --show " + image);
            if (loop_.rfind("/dev/loop", 0) != 0) {
                missing_ = "no loop device for the image (losetup -f --show)";
                loop_.clear();
                return;
            }
            mount = "ntfs-3g " + loop_ + " " + point;
            break;
        case Medium::NtfsImage:
            mount = "ntfs-3g " + image + " " + point;
            break;
        case Medium::IsoImage:
            mount = "fuseiso " + image + " " + point;
            break;
        }
        if (!Quiet(mount)) {
            missing_ = "'" + mount + "' failed";
            return;
        }
        mounted_ = true;
    }
    ~FuseMount()
    {
        if (mounted_) {
            // The mounter may still be busy for a moment after the last close.
            for (int i = 0; i < 50 && !Quiet("umount " + point_.string()); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!MountTypeAt(point_).empty()) Quiet("umount -l " + point_.string());
        }
        if (!loop_.empty()) Quiet("losetup -d " + loop_);
    }
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    // Why the medium is not mounted ("" when it is).
    const std::string& missing() const { return missing_; }
    const fs::path& point() const { return point_; }

private:
    fs::path point_, image_;
    std::string loop_, missing_;
    bool mounted_ = false;
};

class FuseMountTest : public EngineTest, public ::testing::WithParamInterface<MediumCase> {
protected:
    // A table with an index tag and a memo, three records (NAME "R1".."R3").
    void MakeTable(const std::string& file)
    {
        Create(file, {{"Name", 'C', 20, 0}, {"Notiz", 'M', 10, 0}});
        ASSERT_NE(dbe_Use(file.c_str(), "MACHEN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        ASSERT_EQ(dbe_IndexTag("", "NAME", "NAME", 0, 0, ""), 1) << dbe_LastError();
        AppendNamed(3);
        ASSERT_EQ(dbe_Replace("NOTIZ", DBE_REPL_MEMO, "Notiz zu R3"), 1) << dbe_LastError();
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
    }
};

// An album on a writable FUSE disk or image of this machine: its locks are
// the kernel's, which every process here meets, so the table opens shared
// (no exclusive hold, no read-only), twice in this process, and a second
// process opens it beside it and meets this one's record lock.
using WritableFuseMountTest = FuseMountTest;

TEST_P(WritableFuseMountTest, AnAlbumOpensSharedInTwoAreasAndBesideAnotherProcess)
{
    const MediumCase& c = GetParam();
    FuseMount mount(c.medium, dir_.path());
    if (!mount.missing().empty()) GTEST_SKIP() << "the machine cannot mount " << c.name << ": " << mount.missing();
    ASSERT_EQ(MountTypeAt(mount.point()), c.type);
    const std::string file = (mount.point() / "BILDER.DBF").string();
    MakeTable(file);
    std::string reason;
    EXPECT_TRUE(dbf::LocksReachOtherOpeners(file, reason)) << reason;
    EXPECT_TRUE(dbf::WritesNeedProbe(file));

    const uint16_t first = dbe_Use(file.c_str(), "ERSTER", DBE_SHARED, DBE_TYPE_FOX);
    ASSERT_NE(first, 0) << dbe_LastError();
    EXPECT_STREQ(dbe_LastError(), "");
    const uint16_t second = dbe_Use(file.c_str(), "ZWEITER", DBE_SHARED, DBE_TYPE_FOX);
    ASSERT_NE(second, 0) << dbe_LastError();
    EXPECT_STREQ(dbe_LastError(), "");
    dbe_Select(first);
    ASSERT_EQ(dbe_Rlock(2), 1) << dbe_LastError();
    ASSERT_EQ(dbe_Go(2), 1) << dbe_LastError();
    ASSERT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, "ZWEI"), 1) << dbe_LastError();
    ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();

    dbetest::Pipe done;
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        if (!dbe_Use(file.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
        if (dbe_Rlock(2) != 0) std::_Exit(3);
        if (dbe_LastErrorCode() != DBE_ERR_BUSY) std::_Exit(4);
        dbe_SetOrder(dbe_TagArea("NAME"));
        if (dbe_Seek("ZWEI") != 1 || dbe_RecNo() != 2) std::_Exit(5);
        if (dbe_Rlock(3) == 0) std::_Exit(6);
        if (dbe_Go(3) != 1 || dbe_Replace("NAME", DBE_REPL_TEXT, "DREI") != 1 || dbe_Commit() != 1) std::_Exit(7);
        std::_Exit(0);
    }
    EXPECT_EQ(dbetest::ExitCode(other), 0)
        << "2 open, 3 got the record lock this process holds, 4 not as busy, 5 seek, 6 lock, 7 write";

    // The other area here reads both changes.
    dbe_Select(second);
    dbe_SetOrder(dbe_TagArea("NAME"));
    ASSERT_EQ(dbe_Seek("ZWEI"), 1) << dbe_LastError();
    EXPECT_EQ(dbe_RecNo(), 2u);
    ASSERT_EQ(dbe_Seek("DREI"), 1) << dbe_LastError();
    EXPECT_EQ(dbe_RecNo(), 3u);
    char* memo = dbe_GetMemo("NOTIZ", 0);
    EXPECT_EQ(std::string(memo ? memo : ""), "Notiz zu R3");
    dbe_MemDealloc(memo);
    // A command's exclusive open is refused while the areas use it.
    EXPECT_EQ(dbe_Use(file.c_str(), "ALLEIN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0);
    EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_OPEN_HERE) << dbe_LastError();
    dbe_CloseAll();
}

INSTANTIATE_TEST_SUITE_P(Media, WritableFuseMountTest,
                         ::testing::Values(MediumCase{"NtfsDisk", Medium::NtfsDisk, "fuseblk"},
                                           MediumCase{"NtfsImage", Medium::NtfsImage, "fuse"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An album on an ISO image mounted through FUSE opens for reading only
// (the mounter takes the open for writing and refuses each write), in
// several areas and beside another process; an exclusive open says why it
// cannot be, and the image's bytes are never written.
TEST_F(FuseMountTest, AnAlbumOnAnIsoImageOpensForReadingOnly)
{
    const fs::path tree = dir_.path() / "baum";
    fs::create_directories(tree);
    MakeTable((tree / "BILDER.DBF").string());
    FuseMount mount(Medium::IsoImage, dir_.path(), tree);
    if (!mount.missing().empty()) GTEST_SKIP() << "the machine cannot mount an ISO image: " << mount.missing();
    ASSERT_EQ(MountTypeAt(mount.point()), "fuse.fuseiso");
    const std::string file = (mount.point() / "BILDER.DBF").string();
    for (const char* alias : {"ERSTER", "ZWEITER"}) {
        ASSERT_NE(dbe_Use(file.c_str(), alias, DBE_SHARED, DBE_TYPE_FOX), 0) << alias << ": " << dbe_LastError();
        if (alias == std::string("ERSTER")) {
            EXPECT_NE(std::string(dbe_LastError()).find("keine Schreibzugriffe annimmt"), std::string::npos)
                << dbe_LastError();
            EXPECT_NE(std::string(dbe_LastError()).find("nur zum Lesen"), std::string::npos) << dbe_LastError();
        }
        dbe_SetOrder(dbe_TagArea("NAME"));
        ASSERT_EQ(dbe_Seek("R2"), 1) << dbe_LastError();
        EXPECT_EQ(dbe_QueryRecCount(), 3u) << dbe_LastError();
    }
    ASSERT_EQ(dbe_Go(1), 1) << dbe_LastError();
    EXPECT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, "NEU"), 0);
    EXPECT_NE(dbe_LastErrorCode(), DBE_ERR_BUSY) << dbe_LastError();
    EXPECT_EQ(dbe_Use(file.c_str(), "ALLEIN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0);
    EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_MEDIUM) << dbe_LastError();
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        if (!dbe_Use(file.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
        dbe_SetOrder(dbe_TagArea("NAME"));
        std::_Exit(dbe_Seek("R3") == 1 ? 0 : 3);
    }
    EXPECT_EQ(dbetest::ExitCode(other), 0) << "2 open, 3 read";
    dbe_CloseAll();
    EXPECT_EQ(lxtest::ReadFile(file), lxtest::ReadFile(tree / "BILDER.DBF"));
}

}  // namespace
