#pragma once
// The environment every test program runs in. PinTestEnvironment() is called
// by the test mains before anything else: it pins the locale to C, makes a
// fresh temporary root for the run and points the program folder, the
// Windows folder, the drive table, TMPDIR and XDG_RUNTIME_DIR into it, so no
// test touches the user's real files or the machine's real mounts and none
// leaves files behind. CUPS_SERVER names a scheduler that is not there, so
// no test sees the machine's printers.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lxtest {

// Sets the environment. The temporary root is removed when the program
// ends, also when it crashes or is killed; roots that older runs left
// behind are removed when the next test program starts (LUMADEX_KEEP_TEST_ROOT
// keeps them all).
void PinTestEnvironment();

// Sets or (without a value) clears a variable of the environment while no
// child process starts: a check of a full-text file the program started in
// the background hands the environment to its process as it starts, and a
// change meanwhile moves it away under that start.
void SetEnvironmentVariable(const char* name, const std::optional<std::string>& value);

// The temporary root of this test run.
std::filesystem::path TestRoot();

// A folder for Unix sockets, whose path leaves room for a name of 40 bytes:
// the test root, or, when its path is too long (a TMPDIR deep in a home), a
// folder in /tmp named like a root and removed with it.
std::filesystem::path SocketFolder();

// A fresh, empty folder below the test root (or below `base`, such as
// SocketFolder()), removed when the object goes.
class TempDir {
public:
    TempDir();
    explicit TempDir(const std::filesystem::path& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets an environment variable while the object lives; afterwards it is as
// it was, and unset when it was unset (an empty TMPDIR, say, is no folder
// and makes std::filesystem::temp_directory_path fail).
class EnvironmentVariable {
public:
    EnvironmentVariable(std::string name, const std::string& value);
    ~EnvironmentVariable();
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// One drive of the fake drive table (environment variable
// LUMADEX_DRIVE_TABLE). The table is a text file, one drive a line, fields
// separated by TAB: letter ("D"), root folder, type ("HD", "DISK", "CDROM",
// "NETDRIVE", "RAMDISK"), label, serial (unsigned 32-bit, hex "1234ABCD"),
// free bytes. Empty lines and lines starting with '#' are ignored.
struct FakeDrive {
    std::string letter{};
    std::string root{};
    std::string type = "HD";
    std::string label{};
    std::string serialHex = "00000000";
    unsigned long long freeBytes = 1ull << 30;
};

// Replaces the fake drive table. The default table of a run holds only
// C: on "/".
void WriteDriveTable(const std::vector<FakeDrive>& drives);

// The prefix followed by the number: Numbered("K", 7) is "K7". The text is
// appended to the prefix, never the prefix inserted before a temporary
// ("K" + std::to_string(7)), which GCC 12's inliner takes for an
// overlapping copy and warns about.
inline std::string Numbered(std::string_view prefix, long long n)
{
    std::string text(prefix);
    text += std::to_string(n);
    return text;
}

// Writes a file (bytes as given) and makes its folders.
void WriteFile(const std::filesystem::path& file, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& file);

// Takes every free file descriptor while it lives, so opening a file fails
// with "too many open files".
class NoFreeDescriptors {
public:
    NoFreeDescriptors();
    ~NoFreeDescriptors() { Release(); }
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;
    void Release();

private:
    std::vector<int> taken_;
};

}  // namespace lxtest
