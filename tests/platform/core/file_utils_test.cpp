// Guards the Windows-style file helpers: wildcards, folder walks, file
// operations on Windows paths and streams.
#include "platform/core/exceptions.h"
#include "platform/core/file_utils.h"
#include "platform/core/streams.h"
#include "platform/core/win_path.h"

#include "test_environment.h"

#include <gtest/gtest.h>

namespace {

// Converts a filesystem path to a QString through its narrow string, for the helpers that take
// QString paths.
QString Q(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

// Collects the names FindFirst and FindNext yield for the mask and attributes, in the order they
// return them; the walk stops at the first nonzero result, and FindClose runs even when FindFirst
// found nothing.
QStringList FindAll(const QString& mask, int attr)
{
    QStringList names;
    TSearchRec sr;
    for (int rc = FindFirst(mask, attr, sr); rc == 0; rc = FindNext(sr))
        names << sr.Name;
    FindClose(sr);
    return names;
}

}  // namespace

TEST(FileUtils, WildcardsMatchAsOnWindows)
{
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"IMG01.JPG", "*.jpg", true},  {"img01.jpeg", "*.JPG", false}, {"IMG01.JPG", "IMG??.JPG", true},
        {"IMG1.JPG", "IMG??.JPG", false}, {"README", "*.*", true},    {"a.b.c", "*.c", true},
        {"abc", "a*c", true},          {"ac", "a*c", true},            {"abd", "a*c", false},
        {"README", "README.", true},   {"x", "?", true},               {"", "*", true},
    };
    // The message names both the name and the mask, so a failing row can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(MatchesWildcard(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.match)
            << c.name << " " << c.mask;
}

TEST(FileUtils, FindFirstWalksAFolder)
{
    lxtest::TempDir tmp;
    lxtest::WriteFile(tmp / "b.JPG", "12345");
    lxtest::WriteFile(tmp / "a.jpg", "1");
    lxtest::WriteFile(tmp / ".versteckt.jpg", "1");
    lxtest::WriteFile(tmp / "c.txt", "1");
    std::filesystem::create_directories(tmp / "Unter.jpg");
    // The folder in Windows form with a trailing backslash, so masks can be appended directly.
    const QString dir = IncludeTrailingBackslash(LinuxToWin(Q(tmp.path())).value());
    // With attributes 0 only plain, visible files match, whatever the mask's case: the dot-file
    // and the folder Unter.jpg are left out.
    EXPECT_EQ(FindAll(dir + "*.JPG", 0), QStringList({"a.jpg", "b.JPG"}));
    // faAnyFile adds the hidden dot-file and the folder; the expected order is by bytes, so "."
    // and "U" come before "a".
    EXPECT_EQ(FindAll(dir + "*.jpg", faAnyFile), QStringList({".versteckt.jpg", "Unter.jpg", "a.jpg", "b.JPG"}));
    EXPECT_EQ(FindAll(dir + "*.*", faDirectory), QStringList({"Unter.jpg", "a.jpg", "b.JPG", "c.txt"}));
    EXPECT_TRUE(FindAll(dir + "*.gif", faAnyFile).isEmpty());
    TSearchRec sr;
    // A single name is found in another case, and its size is the five bytes written.
    EXPECT_EQ(FindFirst(dir + "B.jpg", 0, sr), 0);
    EXPECT_EQ(sr.Size, 5);
    EXPECT_EQ(sr.Attr & faDirectory, 0);
    EXPECT_NE(sr.Attr & faArchive, 0);
    // A missing folder and a path on drive Q: both give a nonzero result.
    EXPECT_NE(FindFirst(dir + "fehlt\\*.*", faAnyFile, sr), 0);
    EXPECT_NE(FindFirst("Q:\\*.*", faAnyFile, sr), 0);
    // A name as written, in another case, hidden, a folder, missing.
    EXPECT_EQ(FindAll(dir + "b.JPG", 0), QStringList({"b.JPG"}));
    EXPECT_EQ(FindAll(dir + "A.JPG", 0), QStringList({"a.jpg"}));
    EXPECT_TRUE(FindAll(dir + ".versteckt.jpg", 0).isEmpty());
    EXPECT_EQ(FindAll(dir + ".versteckt.jpg", faHidden), QStringList({".versteckt.jpg"}));
    EXPECT_TRUE(FindAll(dir + "Unter.jpg", 0).isEmpty());
    EXPECT_EQ(FindAll(dir + "unter.JPG", faDirectory), QStringList({"Unter.jpg"}));
    EXPECT_TRUE(FindAll(dir + "d.jpg", faAnyFile).isEmpty());
}

TEST(FileUtils, FileOperationsOnWindowsPaths)
{
    lxtest::TempDir tmp;
    const QString dir = IncludeTrailingBackslash(LinuxToWin(Q(tmp.path())).value());
    EXPECT_TRUE(ForceDirectories(dir + "A\\B\\C"));
    EXPECT_TRUE(DirectoryExists(dir + "a\\b\\c"));
    WriteFileAtomic(dir + "A\\x.txt", "hallo");
    EXPECT_EQ(FileSizeOf(dir + "a\\X.TXT"), 5);
    EXPECT_TRUE(CopyFile(dir + "A\\x.txt", dir + "A\\y.txt", true));
    // With the last argument true an existing target is not overwritten, so the second copy onto
    // y.txt fails.
    EXPECT_FALSE(CopyFile(dir + "A\\x.txt", dir + "A\\y.txt", true));
    EXPECT_FALSE(RenameFile(dir + "A\\x.txt", dir + "A\\y.txt"));  // no overwrite
    EXPECT_TRUE(RenameFile(dir + "A\\x.txt", dir + "A\\z.txt"));
    EXPECT_EQ(lxtest::ReadFile(tmp / "A/z.txt"), "hallo");
    EXPECT_EQ(FileSetAttr(dir + "A\\z.txt", faReadOnly), 0);
    EXPECT_NE(FileGetAttr(dir + "A\\z.txt") & faReadOnly, 0);
    EXPECT_EQ(FileSetAttr(dir + "A\\z.txt", 0), 0);
    EXPECT_EQ(FileGetAttr(dir + "A\\z.txt") & faReadOnly, 0);
    const TDateTime when = EncodeDate(2001, 5, 31) + EncodeTime(12, 0, 0, 0);
    EXPECT_TRUE(FileSetDateTime(dir + "A\\z.txt", when));
    // File times are compared within one second, which is 1/86400 of a day.
    EXPECT_NEAR(FileDateTime(dir + "A\\z.txt"), when, 1.0 / 86400);
    EXPECT_EQ(FileDateTime(dir + "fehlt"), -1);
    // The date FileAge gives converts back to the whole second that was set.
    EXPECT_EQ(FileDateToDateTime(FileAge(dir + "A\\z.txt")), when);
    EXPECT_EQ(FileAge(dir + "fehlt"), -1);
    EXPECT_THROW(FileDateToDateTime(0), EConvertError);
    EXPECT_TRUE(DeleteFile(dir + "A\\Z.TXT"));
    EXPECT_FALSE(DeleteFile(dir + "A\\Z.TXT"));
    // DeleteFile refuses a folder, and RemoveDir refuses one that still holds y.txt and z.txt.
    EXPECT_FALSE(DeleteFile(dir + "A"));
    EXPECT_FALSE(RemoveDir(dir + "A"));  // not empty
    EXPECT_GT(DiskFreeBytes(dir), 0);
    EXPECT_THROW(WriteFileAtomic("Q:\\x.txt", "x"), EFCreateError);
}

TEST(Streams, MemoryAndFileStreams)
{
    lxtest::TempDir tmp;
    TMemoryStream m;
    m.WriteBuffer("abcdef", 6);
    m.SetPosition(2);
    char buf[3] = {};
    m.ReadBuffer(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "cde");
    // After the read of "cde" the position is 5, so only one byte is left and a read of three
    // raises instead of returning less.
    EXPECT_THROW(m.ReadBuffer(buf, 3), EReadError);
    m.SaveToFile(Q(tmp / "m.bin"));
    {
        TFileStream f(Q(tmp / "m.bin"), fmOpenReadWrite | fmShareDenyNone);
        EXPECT_EQ(f.Size(), 6);
        // One byte back from the end, the two bytes overwrite "f" and grow the size from 6 to 7.
        f.Seek(-1, soFromEnd);
        f.WriteBuffer("XY", 2);
        EXPECT_EQ(f.Size(), 7);
    }
    EXPECT_EQ(lxtest::ReadFile(tmp / "m.bin"), "abcdeXY");
    {
        TFileStream f(Q(tmp / "n.bin"), fmCreate);
        // A count of 0 copies the whole stream from its start, though m's position is still 5.
        f.CopyFrom(m, 0);
    }
    EXPECT_EQ(lxtest::ReadFile(tmp / "n.bin"), "abcdef");
    EXPECT_THROW(TFileStream(Q(tmp / "fehlt.bin"), fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(Q(tmp / "fehlt/x.bin"), fmCreate), EFCreateError);
}

// A read the device refuses raises EReadError naming the file; it is not
// taken for the end of the file.
TEST(Streams, ReadErrorIsAnErrorNotTheEnd)
{
    lxtest::TempDir tmp;
    lxtest::WriteFile(tmp / "r.bin", std::string(100, 'r'));
    TFileStream f(Q(tmp / "r.bin"), fmOpenRead);
    // The hook refuses any read of r.bin from position 40 on, so the first read (bytes 0 to 39)
    // succeeds and the next one fails.
    SetStreamReadFault([](const QString& name, int64_t position) { return name.endsWith("r.bin") && position >= 40; });
    char buf[40];
    EXPECT_EQ(f.Read(buf, 40), 40);
    try {
        f.Read(buf, 40);
        ADD_FAILURE() << "no error raised";
    } catch (const EReadError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("r.bin")) << e.what();
    }
    TMemoryStream m;
    f.SetPosition(40);
    // Copying 60 bytes from position 40 meets the same refusal.
    EXPECT_THROW(m.CopyFrom(f, 60), EReadError);
    SetStreamReadFault(nullptr);
    f.SetPosition(40);
    EXPECT_EQ(f.Read(buf, 40), 40);
    // Without the hook, reading from 40 gives 40 bytes, then the 20 left of 100, then 0.
    EXPECT_EQ(f.Read(buf, 40), 20);
    EXPECT_EQ(f.Read(buf, 40), 0);  // the real end reads 0 bytes
}

// A copy is written beside its target under a name nobody can guess: a
// link planted at the name earlier versions used is not written through,
// and the copy keeps the source's date.
TEST(FileUtils, ACopyNeverWritesThroughAPlantedLink)
{
    lxtest::TempDir tmp;
    lxtest::WriteFile(tmp / "quelle.jpg", "bild");
    lxtest::WriteFile(tmp / "fremd.txt", "fremd");
    // A link at the name ziel.jpg.lxcopy pointing to fremd.txt; fremd.txt keeping its text shows
    // the copy was not written through that link.
    std::filesystem::create_symlink(tmp / "fremd.txt", tmp / "ziel.jpg.lxcopy");
    const QString dir = IncludeTrailingBackslash(LinuxToWin(Q(tmp.path())).value());
    const TDateTime when = EncodeDate(2003, 7, 1) + EncodeTime(8, 30, 0, 0);
    ASSERT_TRUE(FileSetDateTime(dir + "quelle.jpg", when));
    EXPECT_TRUE(CopyFile(dir + "quelle.jpg", dir + "ziel.jpg", false));
    EXPECT_EQ(lxtest::ReadFile(tmp / "ziel.jpg"), "bild");
    EXPECT_EQ(lxtest::ReadFile(tmp / "fremd.txt"), "fremd");
    // The target carries the date set on the source, within one second.
    EXPECT_NEAR(FileDateTime(dir + "ziel.jpg"), when, 1.0 / 86400);
}
