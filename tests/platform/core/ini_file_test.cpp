// Guards the ini files: byte layout, odd content, atomic writes, unreadable
// files and refused names.
#include "platform/core/exceptions.h"
#include "platform/core/ini_file.h"
#include "platform/core/safe_file.h"

#include "test_environment.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSet>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

QString Q(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

ino_t Inode(const fs::path& p)
{
    struct stat st{};
    ::stat(p.c_str(), &st);
    return st.st_ino;
}

size_t FileCount(const fs::path& dir)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

TEST(IniFile, WritesWindows1252WithCrLfByteForByte)
{
    lxtest::TempDir tmp;
    const fs::path file = tmp / "Lumadex.INI";
    {
        TIniFile ini(Q(file));
        ini.WriteString("Einstellungen Hauptprogramm", "DatenPfad", "C:\\Bilder\\Daten\\");
        ini.WriteInteger("Einstellungen Hauptprogramm", "Anzahl", -5);
        ini.WriteBool("Einstellungen Bilder", "Größe", true);
        ini.WriteString("Einstellungen Hauptprogramm", "Kommentar", "a;b = c ");
        ini.WriteFloat("WinPos", "Faktor", 1.25);
    }
    const std::string expected =
        "[Einstellungen Hauptprogramm]\r\n"
        "DatenPfad=C:\\Bilder\\Daten\\\r\n"
        "Anzahl=-5\r\n"
        "Kommentar=a;b = c \r\n"
        "\r\n"
        "[Einstellungen Bilder]\r\n"
        "Gr\xF6\xDF" "e=1\r\n"
        "\r\n"
        "[WinPos]\r\n"
        "Faktor=1,25\r\n";
    EXPECT_EQ(lxtest::ReadFile(file), expected);

    TIniFile ini(Q(file));
    EXPECT_EQ(ini.ReadString("einstellungen HAUPTPROGRAMM", "datenpfad", "x"), "C:\\Bilder\\Daten\\");
    EXPECT_EQ(ini.ReadString("Einstellungen Hauptprogramm", "Kommentar", "x"), "a;b = c");  // trimmed
    EXPECT_EQ(ini.ReadInteger("Einstellungen Hauptprogramm", "Anzahl", 0), -5);
    EXPECT_TRUE(ini.ReadBool("Einstellungen Bilder", "GRÖßE", false));
    EXPECT_FALSE(ini.ValueExists("Einstellungen Bilder", "GROESSE"));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("WinPos", "Faktor", 0), 1.25);
}

TEST(IniFile, ReadsGarbageSanelyAndKeepsItOnWrite)
{
    lxtest::TempDir tmp;
    const fs::path file = tmp / "alt.ini";
    const std::string original =
        "vor jedem Abschnitt=1\n"
        "[Eins]\r\n"
        "  Schluessel =  Wert mit Leerzeichen  \r\n"
        "; Kommentar=nicht lesen\r\n"
        "Zeile ohne Gleichheitszeichen\r\n"
        "=ohne Namen\r\n"
        "schluessel=zweiter, wird nicht gelesen\r\n"
        "Pfad=\"C:\\Programme\\x\"\n"
        "[eins]\r\n"
        "Nur=im zweiten\r\n"
        "[Kaputt\r\n"
        "k=v\r\n"
        "\x81\x8D=\xE4\xFF";  // no final line end, unassigned bytes
    lxtest::WriteFile(file, original);
    TIniFile ini(Q(file));
    EXPECT_EQ(ini.ReadString("Eins", "Schluessel", ""), "Wert mit Leerzeichen");
    EXPECT_EQ(ini.ReadString("EINS", "Pfad", ""), "\"C:\\Programme\\x\"");  // no unquoting
    EXPECT_FALSE(ini.ValueExists("Eins", "; Kommentar"));
    EXPECT_FALSE(ini.ValueExists("Eins", "Nur"));  // the first section of that name only
    EXPECT_FALSE(ini.ValueExists("", "vor jedem Abschnitt"));
    EXPECT_EQ(ini.ReadString("Kaputt", "k", ""), "v");
    EXPECT_EQ(ini.ReadString("Kaputt", QString::fromUtf8("\u0081\u008D"), ""), QString::fromUtf8("äÿ"));
    TStringList sections, keys;
    ini.ReadSections(sections);
    EXPECT_EQ(sections.CommaText(), "Eins,Kaputt");
    ini.ReadSection("Eins", keys);
    EXPECT_EQ(keys.CommaText(), "Schluessel,Pfad");

    // A write changes its own line only: everything else stays byte for byte,
    // and the missing last line end is added.
    ini.WriteString("Eins", "Pfad", "D:\\");
    std::string expected;
    for (char c : original) {
        if (c == '\n' && (expected.empty() || expected.back() != '\r'))
            expected += '\r';
        expected += c;
    }
    const std::string oldLine = "Pfad=\"C:\\Programme\\x\"\r\n";
    expected.replace(expected.find(oldLine), oldLine.size(), "Pfad=D:\\\r\n");
    expected += "\r\n";
    EXPECT_EQ(lxtest::ReadFile(file), expected);
}

TEST(IniFile, EditorFilesWithUtf8MarkAndLinkedFiles)
{
    lxtest::TempDir tmp;
    const fs::path file = tmp / "utf8.ini";
    lxtest::WriteFile(file, "\xEF\xBB\xBF[Größe]\nName=Jürgen\n");
    TIniFile ini(Q(file));
    EXPECT_EQ(ini.ReadString("größe", "name", ""), "Jürgen");
    ini.WriteString("Größe", "Neu", "1");
    EXPECT_EQ(lxtest::ReadFile(file), "[Gr\xF6\xDF" "e]\r\nName=J\xFCrgen\r\nNeu=1\r\n");

    // A linked ini file stays linked; its target gets the new text.
    fs::create_symlink(file, tmp / "link.ini");
    TIniFile linked(Q(tmp / "link.ini"));
    linked.WriteString("Größe", "Neu", "2");
    EXPECT_TRUE(fs::is_symlink(tmp / "link.ini"));
    EXPECT_EQ(ini.ReadString("Größe", "Neu", ""), "2");
}

TEST(IniFile, NewKeysGoToTheEndOfTheirSectionAndDeletesWork)
{
    lxtest::TempDir tmp;
    const fs::path file = tmp / "x.ini";
    lxtest::WriteFile(file, "[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n");
    TMemIniFile ini(Q(file));
    ini.WriteString("a", "neu", "3");
    ini.WriteString("C", "c", "4");
    EXPECT_EQ(lxtest::ReadFile(file), "[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n");  // not yet written
    ini.UpdateFile();
    EXPECT_EQ(lxtest::ReadFile(file), "[A]\r\na=1\r\nneu=3\r\n\r\n[B]\r\nb=2\r\n\r\n[C]\r\nc=4\r\n");
    ini.DeleteKey("A", "A");
    ini.EraseSection("b");
    ini.UpdateFile();
    EXPECT_EQ(lxtest::ReadFile(file), "[A]\r\nneu=3\r\n\r\n[C]\r\nc=4\r\n");
    EXPECT_FALSE(ini.SectionExists("B"));
    EXPECT_TRUE(ini.SectionExists("c"));
    TStringList values;
    ini.ReadSectionValues("C", values);
    EXPECT_EQ(values.Text(), "c=4\r\n");
}

TEST(IniFile, MissingFileReadsEmptyAndIsCreatedOnFirstWrite)
{
    lxtest::TempDir tmp;
    const fs::path file = tmp / "neu.ini";
    TIniFile ini(Q(file));
    EXPECT_EQ(ini.ReadString("S", "k", "vorgabe"), "vorgabe");
    EXPECT_EQ(ini.ReadInteger("S", "k", 7), 7);
    EXPECT_FALSE(ini.SectionExists("S"));
    EXPECT_FALSE(fs::exists(file));
    ini.EraseSection("S");
    ini.DeleteKey("S", "k");
    EXPECT_FALSE(fs::exists(file));  // nothing to write
    ini.WriteString("S", "k", "v");
    EXPECT_EQ(lxtest::ReadFile(file), "[S]\r\nk=v\r\n");
    // Numbers that are not numbers give the default.
    ini.WriteString("S", "n", "zwölf");
    ini.WriteString("S", "h", "$10");
    EXPECT_EQ(ini.ReadInteger("S", "n", 3), 3);
    EXPECT_EQ(ini.ReadInteger("S", "h", 3), 16);
    EXPECT_TRUE(ini.ReadBool("S", "n", true));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "n", 2.5), 2.5);
}

TEST(IniFile, BareNamesLiveInTheWindowsFolder)
{
    TIniFile ini("TestBare.INI");
    ini.WriteString("S", "k", "v");
    const fs::path file = fs::path(qgetenv("LUMADEX_WINDIR").toStdString()) / "TestBare.INI";
    EXPECT_EQ(lxtest::ReadFile(file), "[S]\r\nk=v\r\n");
    fs::remove(file);
}

TEST(IniFile, WritesReplaceTheFileAtomically)
{
    lxtest::TempDir tmp;
    const fs::path file = tmp / "a.ini";
    TIniFile ini(Q(file));
    ini.WriteString("S", "k", "1");
    const ino_t before = Inode(file);
    ini.WriteString("S", "k", "2");
    EXPECT_NE(Inode(file), before);  // a new file renamed over the old one
    EXPECT_EQ(FileCount(tmp.path()), 1u);  // no temporary file left behind

    // A folder we may not write to: the write fails clearly, the file stays.
    if (geteuid() != 0) {
        fs::permissions(tmp.path(), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(ini.WriteString("S", "k", "3"), EIniFileException);
        fs::permissions(tmp.path(), fs::perms::owner_all);
        EXPECT_EQ(lxtest::ReadFile(file), "[S]\r\nk=2\r\n");
        EXPECT_EQ(ini.ReadString("S", "k", ""), "2");
    }
    // A folder that does not exist.
    TIniFile nowhere(Q(tmp / "fehlt" / "b.ini"));
    EXPECT_THROW(nowhere.WriteString("S", "k", "v"), EIniFileException);
    TIniFile noDrive("Q:\\x.ini");
    EXPECT_EQ(noDrive.ReadString("S", "k", "d"), "d");
    EXPECT_THROW(noDrive.WriteString("S", "k", "v"), EIniFileException);
}

TEST(IniFile, AnUpdateWritesManyValuesOnce)
{
    lxtest::TempDir tmp;
    const fs::path file = tmp / "viele.ini";
    TIniFile ini(Q(file));
    ini.WriteString("S", "a", "0");
    ini.BeginUpdate();
    ini.BeginUpdate();
    for (int i = 0; i < 3; ++i)
        ini.WriteInteger("S", QStringLiteral("k%1").arg(i), i);
    EXPECT_EQ(ini.ReadInteger("S", "k2", -1), 2);  // visible in memory at once
    ini.EndUpdate();
    EXPECT_EQ(lxtest::ReadFile(file), "[S]\r\na=0\r\n");  // still open
    ini.EndUpdate();
    EXPECT_EQ(lxtest::ReadFile(file), "[S]\r\na=0\r\nk0=0\r\nk1=1\r\nk2=2\r\n");
    // An update left open is written when the object goes.
    {
        TIniFile other(Q(file));
        other.BeginUpdate();
        other.WriteString("S", "a", "1");
    }
    EXPECT_EQ(ini.ReadString("S", "a", ""), "1");
}

TEST(IniFile, TextThatWouldCorruptTheFileIsRefused)
{
    lxtest::TempDir tmp;
    const fs::path file = tmp / "a.ini";
    TIniFile ini(Q(file));
    ini.WriteString("S", "k", "gut");
    const std::string before = lxtest::ReadFile(file);
    EXPECT_THROW(ini.WriteString("S", "k", QString::fromUtf8("Kraków Łódź")), EEncodingError);
    EXPECT_THROW(ini.WriteString("S", "k", "zwei\r\nZeilen"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S", "a=b", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S", "", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("A]B", "k", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S", QString::fromUtf8("Ł"), "v"), EEncodingError);
    EXPECT_EQ(lxtest::ReadFile(file), before);
    EXPECT_EQ(ini.ReadString("S", "k", ""), "gut");
}

TEST(IniFile, TwoObjectsOnOneFileSeeEachOther)
{
    lxtest::TempDir tmp;
    const QString file = Q(tmp / "geteilt.ini");
    TIniFile a(file), b(file);
    a.WriteString("S", "x", "1");
    EXPECT_EQ(b.ReadString("S", "x", ""), "1");
    b.WriteString("S", "y", "2");
    a.WriteString("S", "z", "3");
    EXPECT_EQ(lxtest::ReadFile(tmp / "geteilt.ini"), "[S]\r\nx=1\r\ny=2\r\nz=3\r\n");
    // TMemIniFile keeps its own picture until it reloads.
    TMemIniFile mem(file);
    a.WriteString("S", "x", "9");
    EXPECT_EQ(mem.ReadString("S", "x", ""), "1");
    mem.Reload();
    EXPECT_EQ(mem.ReadString("S", "x", ""), "9");
}

namespace {

using lxtest::NoFreeDescriptors;

const char* kFiveLines = "[Main]\r\nTop=1\r\nLeft=2\r\n[Pfade]\r\nDaten=C:\\Daten\\\r\n";

}  // namespace

// An existing file that cannot be read is never replaced by what was
// written since: the write is refused while the file stays unreadable, and a
// file that can be read again is read before the write.
TEST(IniFile, AnUnreadableFileIsNeverReplaced)
{
    lxtest::TempDir tmp;
    const fs::path file = tmp / "Lumadex.INI";
    lxtest::WriteFile(file, kFiveLines);
    {
        NoFreeDescriptors none;
        TMemIniFile ini(Q(file));
        EXPECT_EQ(ini.ReadString("Main", "Top", "leer"), "leer");
        EXPECT_THROW(ini.WriteInteger("Main", "Left", 10), EIniFileException);
        none.Release();
        ini.UpdateFile();  // nothing was changed
    }
    EXPECT_EQ(lxtest::ReadFile(file), kFiveLines);

    std::unique_ptr<TIniFile> ini;
    {
        NoFreeDescriptors none;
        ini = std::make_unique<TIniFile>(Q(file));
    }
    ini->WriteInteger("Main", "Left", 10);
    EXPECT_EQ(lxtest::ReadFile(file), "[Main]\r\nTop=1\r\nLeft=10\r\n[Pfade]\r\nDaten=C:\\Daten\\\r\n");
}

// Section and key names with surrounding blanks or line breaks are refused,
// as the header says, not trimmed and written.
TEST(IniFile, NamesWithSurroundingBlanksAreRefused)
{
    lxtest::TempDir tmp;
    const fs::path file = tmp / "a.ini";
    TIniFile ini(Q(file));
    ini.WriteString("S", "k", "gut");
    const std::string before = lxtest::ReadFile(file);
    for (const char* name : {" S", "S ", "S\n", "\tS"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(ini.WriteString(name, "k", "v"), EIniFileException);
        EXPECT_THROW(ini.WriteString("S", QString(name).replace(u'S', u'k'), "v"), EIniFileException);
    }
    EXPECT_EQ(lxtest::ReadFile(file), before);
}

namespace {

// The racy-stamp clock for one test: far ahead of every file time (no stamp
// is racy) or at the start of time (every stamp is).
class IniClock {
public:
    explicit IniClock(int64_t (*now)()) { SetIniFileClockForTests(now); }
    ~IniClock() { SetIniFileClockForTests(nullptr); }
    static int64_t Later() { return int64_t(4'000'000'000) * 1'000'000'000; }
    static int64_t Earlier() { return 0; }
};

}  // namespace

// Whether a kept object must read its file again: when the file's stamp
// changed, when it cannot be read, and when the last look fell into the
// clock tick of the file's last change (a change in that tick could keep
// every figure of the stamp).
TEST(IniFile, ChangedOnDiskFollowsTheStampAndDistrustsTheCurrentTick)
{
    lxtest::TempDir tmp;
    const fs::path file = tmp / "s.ini";
    lxtest::WriteFile(file, "[S]\r\nK=1\r\n");
    {
        IniClock later(&IniClock::Later);
        TMemIniFile ini(Q(file));
        EXPECT_FALSE(ini.ChangedOnDisk());
        lxtest::WriteFile(file, "[S]\r\nK=22\r\n");  // another program
        EXPECT_TRUE(ini.ChangedOnDisk());
        ini.Reload();
        EXPECT_FALSE(ini.ChangedOnDisk());
        ini.WriteString("S", "K", "3");
        ini.UpdateFile();  // its own write: the stamp is taken again
        EXPECT_FALSE(ini.ChangedOnDisk());
        fs::remove(file);
        EXPECT_TRUE(ini.ChangedOnDisk());

        // Unreadable: always read again (and never taken for empty for good).
        lxtest::WriteFile(file, "[S]\r\nK=4\r\n");
        std::unique_ptr<TMemIniFile> blind;
        {
            NoFreeDescriptors none;
            blind = std::make_unique<TMemIniFile>(Q(file));
        }
        EXPECT_TRUE(blind->ChangedOnDisk());

        // A TIniFile answers from memory while the file stays as it was.
        TIniFile kept(Q(file));
        NoFreeDescriptors none;
        EXPECT_EQ(kept.ReadString("S", "K", ""), "4");
    }
    IniClock earlier(&IniClock::Earlier);
    TMemIniFile ini(Q(file));
    EXPECT_TRUE(ini.ChangedOnDisk());
}

namespace {

// The settings file as one program copy writes it: its own keys, all of
// them, under [Main] (which goes to the end, after what else the file holds).
QByteArray Einstellungen(const QString& file, char kopie, int runde)
{
    TMemIniFile ini(file);
    ini.EraseSection("Main");
    for (int k = 0; k < 200; ++k)
        ini.WriteString("Main", QStringLiteral("Wert%1").arg(k), QStringLiteral("%1-%2").arg(QChar(kopie)).arg(runde));
    ini.UpdateFile();
    return ini.Serialize();
}

}  // namespace

// A settings file that cannot be replaced stays whole, no temporary is left
// beside it, and the message says why in German (never the C library's
// English text): the file made read-only, and each step of the write
// failing as a medium fails it. The new file is written under a name of
// this process beside the old one and renamed over it.
TEST(IniFile, ASettingsFileThatCannotBeReplacedStaysWholeAndTheReasonIsGerman)
{
    lxtest::TempDir tmp;
    const fs::path file = tmp / "Lumadex.INI";
    struct Fall {
        const char* name;
        TSafeFileStep schritt;  // the step that fails (with `fehler`), or none for the read-only file
        int fehler;
        const char* grund;
    };
    const Fall faelle[] = {
        {"read-only file", TSafeFileStep::Create, 0, "keine Berechtigung"},
        {"read-only medium", TSafeFileStep::Create, EROFS, "Datenträger schreibgeschützt"},
        {"folder of another user", TSafeFileStep::Create, EACCES, "keine Berechtigung"},
        {"medium full", TSafeFileStep::Write, ENOSPC, "kein Platz mehr auf dem Datenträger"},
        {"medium pulled", TSafeFileStep::Sync, EIO, "Ein-/Ausgabefehler"},
        {"name taken away", TSafeFileStep::Rename, EPERM, "keine Berechtigung"},
        {"no text of its own", TSafeFileStep::Rename, EPROTO, "Systemfehler"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        lxtest::WriteFile(file, kFiveLines);
        fs::permissions(file, f.fehler == 0 ? fs::perms::owner_read : fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace);
        QStringList temporaere;
        SafeFileHookSet([&](TSafeFileStep schritt, const QString& pfad) {
            if (schritt == TSafeFileStep::Create)
                temporaere << pfad;
            return f.fehler != 0 && schritt == f.schritt ? f.fehler : 0;
        });
        TMemIniFile ini(Q(file));
        ini.WriteInteger("Main", "Left", 10);
        QString meldung;
        try {
            ini.UpdateFile();
        } catch (const EIniFileException& e) {
            meldung = e.Message;
        }
        SafeFileHookSet({});
        EXPECT_TRUE(meldung.contains(Q(file))) << meldung.toStdString();
        EXPECT_TRUE(meldung.contains(QString::fromUtf8(f.grund))) << meldung.toStdString();
        EXPECT_FALSE(meldung.contains(QString::fromLocal8Bit(std::strerror(f.fehler ? f.fehler : EACCES))))
            << meldung.toStdString();
        EXPECT_EQ(lxtest::ReadFile(file), kFiveLines);
        EXPECT_EQ(FileCount(tmp.path()), 1u);
        // Where it got that far, the new file had a name of this process
        // in the same folder.
        for (const QString& t : temporaere)
            EXPECT_TRUE(t.startsWith(Q(tmp / ".Lumadex.INI.lxtmp") + QString::number(::getpid()) + "-"))
                << t.toStdString();
        EXPECT_EQ(temporaere.isEmpty(), f.fehler == 0);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    }
}

namespace {

// An NTFS stick as the desktop mounts one: a new image under `dir` mounted
// through ntfs-3g, unmounted when the object goes.
class NtfsStick {
public:
    explicit NtfsStick(const fs::path& dir) : image_(dir / "stick.img"), point_(dir / "stick")
    {
        if (::geteuid() != 0) {
            missing_ = "mounting needs root";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            missing_ = "/dev/fuse is not there";
            return;
        }
        for (const char* program : {"mkntfs", "ntfs-3g"})
            if (!Run(std::string("command -v ") + program)) {
                missing_ = std::string(program) + " is not installed";
                return;
            }
        fs::create_directories(point_);
        std::ofstream(image_).close();
        fs::resize_file(image_, 16 << 20);
        if (!Run("mkntfs -F -q -f " + image_.string()) || !Run("ntfs-3g " + image_.string() + " " + point_.string())) {
            missing_ = "the image cannot be made or mounted";
            return;
        }
        mounted_ = true;
    }
    ~NtfsStick()
    {
        // ntfs-3g may hold the volume a moment after the last close.
        for (int i = 0; mounted_ && i < 50 && !Run("umount " + point_.string()); ++i)
            ::usleep(100000);
        if (mounted_)
            Run("umount -l " + point_.string());
    }
    NtfsStick(const NtfsStick&) = delete;
    NtfsStick& operator=(const NtfsStick&) = delete;

    const std::string& missing() const { return missing_; }
    const fs::path& point() const { return point_; }

private:
    static bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

    fs::path image_, point_;
    std::string missing_;
    bool mounted_ = false;
};

// Two program copies share one settings file in `folder` and end at once,
// round after round: each reads the file, writes its own keys under a name
// of its own and renames that over the file. Every write of both succeeds;
// the file is at every moment one copy's whole file, never a mix, and keeps
// what neither copy wrote (a copy that read it as missing would drop that);
// at the end it is the file of the copy that wrote last. `look` reads the
// file as a reader meanwhile sees it.
void TwoCopiesEndTogether(const fs::path& folder, const std::function<QByteArray(const fs::path&)>& look)
{
    const fs::path file = folder / "Lumadex.INI";
    constexpr int kRunden = 100;
    // Every whole file either copy writes, made beforehand elsewhere.
    QSet<QByteArray> ganze{QByteArray(kFiveLines)};
    QByteArray letzte[2];
    {
        lxtest::TempDir probe;
        for (const char kopie : {'A', 'B'})
            for (int r = 0; r < kRunden; ++r) {
                lxtest::WriteFile(probe / "Lumadex.INI", kFiveLines);
                letzte[kopie - 'A'] = Einstellungen(Q(probe / "Lumadex.INI"), kopie, r);
                ganze << letzte[kopie - 'A'];
            }
    }
    const size_t vorher = FileCount(folder);
    lxtest::WriteFile(file, kFiveLines);
    // Each copy's rounds; the failures' messages, one a line.
    const auto runden = [&](char kopie, const std::function<void()>& nachJederRunde) {
        std::string fehler;
        for (int r = 0; r < kRunden; ++r) {
            try {
                Einstellungen(Q(file), kopie, r);
            } catch (const Exception& e) {
                fehler += e.Message.toStdString() + "\n";
            }
            nachJederRunde();
        }
        return fehler;
    };
    int rohr[2];
    ASSERT_EQ(::pipe(rohr), 0);
    const pid_t andere = ::fork();
    ASSERT_GE(andere, 0);
    if (andere == 0) {
        ::close(rohr[0]);
        const std::string fehler = runden('B', [] {});
        const bool gesendet = ::write(rohr[1], fehler.data(), fehler.size()) == ssize_t(fehler.size());
        ::_exit(gesendet ? 0 : 1);
    }
    ::close(rohr[1]);
    int gemischt = 0;
    const std::string fehlerA = runden('A', [&] {
        for (int blick = 0; blick < 3; ++blick)
            gemischt += !ganze.contains(look(file));
    });
    std::string fehlerB;
    char puffer[4096];
    for (ssize_t n; (n = ::read(rohr[0], puffer, sizeof puffer)) > 0;)
        fehlerB.append(puffer, size_t(n));
    ::close(rohr[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(andere, &status, 0), andere);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other copy ended by signal";
    EXPECT_EQ(fehlerA, "");
    EXPECT_EQ(fehlerB, "");
    EXPECT_EQ(gemischt, 0);
    const QByteArray zuletzt = QByteArray::fromStdString(lxtest::ReadFile(file));
    EXPECT_TRUE(zuletzt == letzte[0] || zuletzt == letzte[1]) << zuletzt.left(200).toStdString();
    EXPECT_EQ(FileCount(folder), vorher + 1);  // no temporary left
}

QByteArray ReadBytes(const fs::path& file)
{
    return QByteArray::fromStdString(lxtest::ReadFile(file));
}

}  // namespace

// On a folder of this machine's disk the rename over the file is one step:
// a reader of the bytes never finds the file missing or a mix.
TEST(IniFile, TwoProcessesReplacingOneSettingsFileLeaveItWholeAtEveryMoment)
{
    lxtest::TempDir tmp;
    TwoCopiesEndTogether(tmp.path(), ReadBytes);
}

// On an NTFS stick through ntfs-3g the rename is several steps (the old
// file is unlinked before the new one takes the name), so for a moment the
// name is missing: a copy must neither take that for a refusal ("keine
// Berechtigung") nor read the file as empty. A reader through the ini
// layer sees a whole file at every moment.
TEST(IniFile, TwoProcessesReplacingOneSettingsFileOnAnNtfsStick)
{
    lxtest::TempDir tmp;
    NtfsStick stick(tmp.path());
    if (!stick.missing().empty())
        GTEST_SKIP() << "no NTFS stick here: " << stick.missing();
    TwoCopiesEndTogether(stick.point(), [](const fs::path& file) { return TMemIniFile(Q(file)).Serialize(); });
}
