// Albums on real FUSE mounts of this machine: an NTFS disk through ntfs-3g
// (a loop device, "fuseblk"), an NTFS image file through ntfs-3g, an ISO
// image through fuseiso and a FAT image through fusefat. Each test makes
// its image and mounts it under its temporary folder; where the machine
// cannot (no root, no /dev/fuse, a mounter missing, the mount refused) the
// test is skipped with the reason. The rule for mounts that must never be
// written is tested here as well, over a mount table's text and through
// the engine's seam.
#include "dbe_test_util.h"

#include "child_process.h"
#include "platform/dbf/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

enum class Medium { NtfsDisk, NtfsImage, IsoImage, FatImage };

struct MediumCase {
    const char* name;
    Medium medium;
    const char* type;  // the mount's type
};

// A new image of `medium` mounted through FUSE at `point`; unmounted (and
// its loop device given back) when the object goes. `tree`: what an ISO or
// FAT image holds (put into a FAT image by mtools, not through the mount).
// `bytes`, when given, is the image to mount, in place of a new one.
class FuseMount {
public:
    FuseMount(Medium medium, const fs::path& dir, const fs::path& tree = {}, const std::string* bytes = nullptr)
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
        case Medium::FatImage:
            make = "mkfs.vfat " + image;
            if (!tree.empty()) make += " && mcopy -s -i " + image + " " + tree.string() + "/* ::/";
            break;
        }
        const std::string tool = make.substr(0, make.find(' '));
        const char* mounter = medium == Medium::IsoImage   ? "fuseiso"
                              : medium == Medium::FatImage ? "fusefat"
                                                           : "ntfs-3g";
        std::vector<std::string> needed{tool, mounter};
        if (medium == Medium::FatImage) needed.push_back("mcopy");
        for (const std::string& program : needed)
            if (!Quiet("command -v " + program)) {
                missing_ = program + " is not installed";
                return;
            }
        if (bytes) {
            lxtest::WriteFile(image_, *bytes);
        } else {
            if (medium != Medium::IsoImage) {
                std::ofstream(image_).close();
                fs::resize_file(image_, 16 << 20);
            }
            if (!Quiet(make)) {
                missing_ = "'" + make + "' failed";
                return;
            }
        }
        imageBytes_ = lxtest::ReadFile(image_);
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
        case Medium::FatImage:
            // fusefat mounts for writing only when told that its write
            // mode is experimental. It runs in the foreground as a child of
            // this process, so the unmount can wait until it has written
            // its last bytes to the image.
            RunMounter({"fusefat", "-f", "-o", "rw+", image, point});
            return;
        }
        if (!Quiet(mount)) {
            missing_ = "'" + mount + "' failed";
            return;
        }
        mounted_ = true;
    }
    ~FuseMount() { Unmount(); }
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    // Why the medium is not mounted ("" when it is).
    const std::string& missing() const { return missing_; }
    const fs::path& point() const { return point_; }
    // The image's bytes as they were made, before the mount.
    const std::string& imageBytes() const { return imageBytes_; }
    const fs::path& image() const { return image_; }

    // Unmounts the medium (once the mounter has let go of it).
    void Unmount()
    {
        if (mounted_) {
            // The mounter may still be busy for a moment after the last close.
            for (int i = 0; i < 50 && !Quiet("umount " + point_.string()); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!MountTypeAt(point_).empty()) Quiet("umount -l " + point_.string());
            mounted_ = false;
        }
        if (mounter_ > 0) dbetest::ExitCode(mounter_);
        mounter_ = -1;
        if (!loop_.empty()) Quiet("losetup -d " + loop_);
        loop_.clear();
    }

private:
    // Starts `command` (a mounter in the foreground) and waits until its
    // mount is there or it has ended.
    void RunMounter(const std::vector<std::string>& command)
    {
        mounter_ = ::fork();
        if (mounter_ < 0) {
            missing_ = "fork failed";
            return;
        }
        if (mounter_ == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            for (int fd : {0, 1, 2}) ::dup2(null, fd);
            std::vector<char*> argv;
            for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            std::_Exit(127);
        }
        while (MountTypeAt(point_).empty()) {
            int status = 0;
            if (::waitpid(mounter_, &status, WNOHANG) == mounter_) {
                mounter_ = -1;
                missing_ = "'" + command[0] + "' ended without mounting the image";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        mounted_ = true;
    }

    fs::path point_, image_;
    std::string loop_, missing_, imageBytes_;
    pid_t mounter_ = -1;
    bool mounted_ = false;
};

// Opens the album `file` on a mount that must not be written in two areas:
// the first open says why it reads only (`grund`), and both find an entry
// through a tag and count the entries.
void InZweiBereichenNurLesen(const std::string& file, const char* grund)
{
    for (const char* alias : {"ERSTER", "ZWEITER"}) {
        ASSERT_NE(dbe_Use(file.c_str(), alias, DBE_SHARED, DBE_TYPE_FOX), 0) << alias << ": " << dbe_LastError();
        if (alias == std::string("ERSTER")) {
            EXPECT_NE(std::string(dbe_LastError()).find(grund), std::string::npos) << dbe_LastError();
            EXPECT_NE(std::string(dbe_LastError()).find("nur zum Lesen"), std::string::npos) << dbe_LastError();
        }
        dbe_SetOrder(dbe_TagArea("NAME"));
        ASSERT_EQ(dbe_Seek("R2"), 1) << dbe_LastError();
        EXPECT_EQ(dbe_QueryRecCount(), 3u) << dbe_LastError();
    }
}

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
    ASSERT_NO_FATAL_FAILURE(InZweiBereichenNurLesen(file, "keine Schreibzugriffe annimmt"));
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

// How many bytes of `after` differ from `before` (a size difference counts
// as that many bytes).
std::size_t DifferentBytes(const std::string& before, const std::string& after)
{
    std::size_t count = before.size() > after.size() ? before.size() - after.size() : after.size() - before.size();
    for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i) count += before[i] != after[i];
    return count;
}

// The descriptors of this process that hold a file of `folder` open for
// writing (its path and open flags, as /proc/self/fdinfo tells them).
std::vector<std::string> WritableDescriptorsIn(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(entry.path(), ec);
        if (ec || target.parent_path() != folder) continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        std::string key, flags;
        while (info >> key >> flags && key != "flags:") {
        }
        if ((std::stoi(flags, nullptr, 8) & O_ACCMODE) != O_RDONLY) found.push_back(target.string() + " " + flags);
    }
    return found;
}

// The rule over the mount table: fusefat's mounts are never written (its
// write mode puts bytes in wrong places); every other mount, FUSE or not,
// may be written as far as this rule goes.
TEST(UnsafeWritesRule, FusefatMountsAreNeverWritten)
{
    const std::string root = "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n";
    struct Case {
        std::string mount;  // the line of /mnt/bild
        bool unsafe;
    };
    const Case cases[] = {
        {"40 22 0:40 / /mnt/bild rw,nosuid,nodev,relatime - fuse.fusefat fusefat rw,user_id=0,group_id=0", true},
        // Mounted "-o ro" the kernel refuses the writes itself; still never written.
        {"40 22 0:40 / /mnt/bild ro,nosuid,nodev,relatime - fuse.fusefat fusefat ro,user_id=0,group_id=0", true},
        {"40 22 0:40 / /mnt/bild rw,nosuid,nodev - fuse.fuseiso fuseiso rw,user_id=0,group_id=0", false},
        {"40 22 8:17 / /mnt/bild rw,relatime - fuseblk /dev/sdb1 rw,user_id=0,allow_other", false},
        {"40 22 0:41 / /mnt/bild rw,relatime - fuse /tmp/ntfs.img rw,user_id=0,allow_other", false},
        {"40 22 0:50 / /mnt/bild rw,nosuid - fuse.sshfs anna@srv:/bilder rw,user_id=0", false},
        {"40 22 8:33 / /mnt/bild rw,relatime - vfat /dev/sdc1 rw,fmask=0022", false},
    };
    for (const Case& c : cases) {
        const std::string mounts = root + c.mount + "\n";
        std::string reason;
        EXPECT_EQ(dbf::MountInfoWritesUnsafe(mounts, "/mnt/bild/ALBUM/BILDER.DBF", reason), c.unsafe) << c.mount;
        if (c.unsafe) {
            EXPECT_EQ(reason, "Datenträger /mnt/bild (fuse.fusefat), dessen Schreibzugriffe nicht verlässlich sind");
        }
        // Beside the mount, on the root file system: written as ever.
        EXPECT_FALSE(dbf::MountInfoWritesUnsafe(mounts, "/mnt/bildarchiv/BILDER.DBF", reason)) << c.mount;
    }
    // A mount below the fusefat mount decides for its own files.
    const std::string nested = root +
                               "40 22 0:40 / /mnt/bild rw - fuse.fusefat fusefat rw,user_id=0\n"
                               "41 40 8:33 / /mnt/bild/stick rw - vfat /dev/sdc1 rw\n";
    std::string reason;
    EXPECT_TRUE(dbf::MountInfoWritesUnsafe(nested, "/mnt/bild/BILDER.DBF", reason));
    EXPECT_FALSE(dbf::MountInfoWritesUnsafe(nested, "/mnt/bild/stick/BILDER.DBF", reason));
}

// Through the engine's seam (so on every machine): an album on a mount
// that must never be written opens for reading only in every way it is
// asked for; no descriptor of it is ever opened for writing, no write
// reaches it, a pack cut short is left as it is, and no table is made
// there.
class UnsafeWritesTest : public FuseMountTest {
protected:
    void SetUp() override
    {
        FuseMountTest::SetUp();
        album_ = dir_.path() / "album";
        fs::create_directories(album_);
        file_ = (album_ / "BILDER.DBF").string();
        MakeTable(file_);
        dbf::SetUnsafeWritesRule([this](const std::string& path, std::string& reason) {
            if (fs::path(path).parent_path() != album_) return false;
            reason = "Datenträger " + album_.string() + " (fuse.fusefat), dessen Schreibzugriffe nicht verlässlich sind";
            return true;
        });
        dbf::SetIoFaultHook([this](dbf::IoOp op, const std::string& path) {
            if (fs::path(dbetest::FileOfIoPath(path)).parent_path() == album_)
                changes_.push_back(std::to_string(int(op)) + " " + dbetest::FileOfIoPath(path));
            return false;
        });
    }
    void TearDown() override
    {
        dbe_CloseAll();
        dbf::SetUnsafeWritesRule({});
        dbf::SetIoFaultHook({});
        FuseMountTest::TearDown();
    }

    fs::path album_;
    std::string file_;
    std::vector<std::string> changes_;  // changing operations on the album's files
};

TEST_F(UnsafeWritesTest, AnAlbumThereOpensForReadingOnlyAndIsNeverWritten)
{
    const std::string before = lxtest::ReadFile(file_);
    // A pack cut short left its files beside the table: they stay.
    lxtest::WriteFile(file_ + ".pk$", before);

    EXPECT_EQ(dbe_MediumWritable(file_.c_str()), 0);
    EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_MEDIUM) << dbe_LastError();
    EXPECT_NE(std::string(dbe_LastError()).find("dessen Schreibzugriffe nicht verlässlich sind"), std::string::npos)
        << dbe_LastError();

    // Asked for reading first, then shared: the second stays read-only.
    const uint16_t lesend = dbe_Use(file_.c_str(), "LESEND", DBE_READONLY, DBE_TYPE_FOX);
    ASSERT_NE(lesend, 0) << dbe_LastError();
    const uint16_t geteilt = dbe_Use(file_.c_str(), "GETEILT", DBE_SHARED, DBE_TYPE_FOX);
    ASSERT_NE(geteilt, 0) << dbe_LastError();
    dbe_CloseAll();
    // Asked shared first: the open says why it reads only.
    ASSERT_NE(dbe_Use(file_.c_str(), "ERSTER", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    EXPECT_NE(std::string(dbe_LastError()).find("Tabelle " + file_ + " liegt auf dem Datenträger " + album_.string() +
                                                " (fuse.fusefat), dessen Schreibzugriffe nicht verlässlich sind"),
              std::string::npos)
        << dbe_LastError();
    EXPECT_NE(std::string(dbe_LastError()).find("nur zum Lesen"), std::string::npos) << dbe_LastError();
    dbe_SetOrder(dbe_TagArea("NAME"));
    ASSERT_EQ(dbe_Seek("R3"), 1) << dbe_LastError();
    char* memo = dbe_GetMemo("NOTIZ", 0);
    EXPECT_EQ(std::string(memo ? memo : ""), "Notiz zu R3");
    dbe_MemDealloc(memo);
    // A change is refused, not as busy; so is a command's exclusive open.
    EXPECT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, "NEU"), 0);
    EXPECT_NE(dbe_LastErrorCode(), DBE_ERR_BUSY) << dbe_LastError();
    EXPECT_EQ(dbe_AppendBlank(), 0);
    EXPECT_EQ(dbe_Use(file_.c_str(), "ALLEIN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0);
    EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_MEDIUM) << dbe_LastError();
    EXPECT_EQ(WritableDescriptorsIn(album_), std::vector<std::string>{});
    dbe_CloseAll();
    // Asked exclusively first: refused for the medium, nothing opened.
    EXPECT_EQ(dbe_Use(file_.c_str(), "ALLEIN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0);
    EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_MEDIUM) << dbe_LastError();

    // No new table is made there.
    const std::string neu = (album_ / "NEU.DBF").string();
    ASSERT_NE(dbe_CreateNew(neu.c_str(), "NEU", DBE_TYPE_FOX, 1), 0) << dbe_LastError();
    ASSERT_EQ(dbe_CreateField("Name", 'C', 10, 0), 1) << dbe_LastError();
    EXPECT_EQ(dbe_CreateExec(), 0);
    EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_MEDIUM) << dbe_LastError();
    EXPECT_FALSE(fs::exists(neu));

    dbe_CloseAll();
    EXPECT_EQ(changes_, std::vector<std::string>{});
    EXPECT_EQ(lxtest::ReadFile(file_), before);
    EXPECT_TRUE(fs::exists(file_ + ".pk$"));
}

// A real FAT image mounted through fusefat (which writes a record's bytes
// at other places too): the album on it opens for reading only, here and in
// another process, without any write; the image's bytes are unchanged
// after the unmount.
TEST_F(FuseMountTest, AnAlbumOnAFatImageThroughFusefatIsNeverWritten)
{
    const fs::path tree = dir_.path() / "baum";
    fs::create_directories(tree);
    MakeTable((tree / "BILDER.DBF").string());
    FuseMount mount(Medium::FatImage, dir_.path(), tree);
    if (!mount.missing().empty()) GTEST_SKIP() << "the machine cannot mount a FAT image: " << mount.missing();
    ASSERT_EQ(MountTypeAt(mount.point()), "fuse.fusefat");
    const std::string file = (mount.point() / "BILDER.DBF").string();
    ASSERT_EQ(lxtest::ReadFile(file), lxtest::ReadFile(tree / "BILDER.DBF"));
    std::string reason;
    EXPECT_TRUE(dbf::WritesUnsafe(file, reason));
    EXPECT_NE(reason.find("(fuse.fusefat)"), std::string::npos) << reason;

    EXPECT_EQ(dbe_MediumWritable(file.c_str()), 0);
    EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_MEDIUM) << dbe_LastError();
    ASSERT_NO_FATAL_FAILURE(InZweiBereichenNurLesen(file, "dessen Schreibzugriffe nicht verlässlich sind"));
    // The write that damaged such an album: a field of record 1.
    ASSERT_EQ(dbe_Go(1), 1) << dbe_LastError();
    EXPECT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, "ZOOM"), 0);
    EXPECT_NE(dbe_LastErrorCode(), DBE_ERR_BUSY) << dbe_LastError();
    EXPECT_EQ(dbe_Use(file.c_str(), "ALLEIN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0);
    EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_MEDIUM) << dbe_LastError();
    EXPECT_EQ(WritableDescriptorsIn(mount.point()), std::vector<std::string>{});
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        if (!dbe_Use(file.c_str(), "ANDERER", DBE_SHARED, DBE_TYPE_FOX)) std::_Exit(2);
        dbe_SetOrder(dbe_TagArea("NAME"));
        if (dbe_Seek("R3") != 1) std::_Exit(3);
        if (dbe_Replace("NAME", DBE_REPL_TEXT, "ZOOM") != 0) std::_Exit(4);
        std::_Exit(0);
    }
    EXPECT_EQ(dbetest::ExitCode(other), 0) << "2 open, 3 read, 4 a write went through";
    const std::string neu = (mount.point() / "NEU.DBF").string();
    ASSERT_NE(dbe_CreateNew(neu.c_str(), "NEU", DBE_TYPE_FOX, 1), 0) << dbe_LastError();
    ASSERT_EQ(dbe_CreateField("Name", 'C', 10, 0), 1) << dbe_LastError();
    EXPECT_EQ(dbe_CreateExec(), 0);
    EXPECT_EQ(dbe_LastErrorCode(), DBE_ERR_MEDIUM) << dbe_LastError();
    dbe_CloseAll();
    EXPECT_EQ(lxtest::ReadFile(file), lxtest::ReadFile(tree / "BILDER.DBF"));

    mount.Unmount();
    const std::string after = lxtest::ReadFile(mount.image());
    // fusefat itself marks the volume as in use in the FAT on every mount
    // and leaves the mark: the same image mounted and unmounted with nobody
    // touching its files shows what the mount alone changes.
    FuseMount untouched(Medium::FatImage, dir_.path() / "unberuehrt", {}, &mount.imageBytes());
    ASSERT_EQ(untouched.missing(), "");
    untouched.Unmount();
    const std::string mountAlone = lxtest::ReadFile(untouched.image());
    EXPECT_TRUE(after == mountAlone) << DifferentBytes(mountAlone, after)
                                     << " bytes of the image differ from what the mount alone leaves";
    EXPECT_LE(DifferentBytes(mount.imageBytes(), mountAlone), 4u) << "the mount alone changed more than its mark";
}

}  // namespace
