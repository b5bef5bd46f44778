#include "test_environment.h"

#include "platform/core/child_start.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lxtest {
namespace {

fs::path g_root;
fs::path g_socketFolder;  // when the root's path is too long for sockets
std::atomic<int> g_counter{0};
pid_t g_rootOwner = 0;

// Where a socket folder goes when the root's path leaves no room for a
// socket name (a TMPDIR deep in a home): a Unix socket's path has at most
// 107 bytes.
const fs::path kShortTemp = "/tmp";

// Only the process that made the root removes it: a forked child that exits
// normally must not take the parent's files with it.
void RemoveRoot()
{
    if (!g_root.empty() && g_rootOwner == ::getpid() && !std::getenv("LUMADEX_KEEP_TEST_ROOT")) {
        std::error_code ec;
        fs::remove_all(g_root, ec);
        if (!g_socketFolder.empty())
            fs::remove_all(g_socketFolder, ec);
    }
}

// The roots are named "lumadex-test-<pid>-XXXXXX" after the test program
// that made them.
const std::regex& RootPattern()
{
    static const std::regex pattern("lumadex-test-([0-9]{1,10})-[A-Za-z0-9]{6}");
    return pattern;
}

// Removes the roots (and socket folders) that test programs of this user
// left behind in `folder` when they crashed or were killed before their end
// removed them: those whose program is gone, or, with `of`, those of that
// program (which has ended). Roots of running programs stay.
void RemoveLeftoverRoots(const fs::path& folder, pid_t of = 0)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::smatch m;
        const std::string name = it->path().filename().string();
        if (!std::regex_match(name, m, RootPattern()))
            continue;
        const long pid = std::stol(m[1].str());
        if (of ? pid != long(of)
               : pid <= 0 || pid == long(::getpid()) || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        struct stat st;
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        std::error_code removeError;
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, removeError);
        fs::remove_all(it->path(), removeError);
    }
}

// A process of its own that removes the root once this program has ended in
// any way: a crash or a kill runs no exit handler. It waits for the end of a
// pipe that only this program (and its forks) hold open, and is no child of
// the program (forked twice) and in a session of its own, so neither the
// program's children nor the test runner's kill of the group touch it.
void StartRootWatchdog(const fs::path& root)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    const pid_t program = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::fork() == 0) {
            ::close(pipeFds[1]);
            ::setsid();
            const int null = ::open("/dev/null", O_RDWR);
            for (int fd : {0, 1, 2})
                ::dup2(null, fd);
            char byte;
            while (::read(pipeFds[0], &byte, 1) < 0 && errno == EINTR) {
            }
            if (!std::getenv("LUMADEX_KEEP_TEST_ROOT")) {
                // The servers the program started end with it and may still
                // write into the root while they shut down (a scheduler its
                // state files): the removal is tried again until the root
                // is gone, for a minute at the most.
                for (int attempt = 0; attempt < 600; ++attempt) {
                    std::error_code ec;
                    fs::remove_all(root, ec);
                    if (!fs::exists(fs::symlink_status(root, ec)))
                        break;
                    ::usleep(100000);
                }
                // and the program's socket folder (see SocketFolder)
                RemoveLeftoverRoots(kShortTemp, program);
            }
        }
        ::_exit(0);
    }
    ::close(pipeFds[0]);
    if (child > 0) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // pipeFds[1] stays open until the program ends; exec closes it in
    // programs the tests start.
}

}  // namespace

void SetEnvironmentVariable(const char* name, const std::optional<std::string>& value)
{
    const std::shared_lock noChildStarts(lx::ChildStartMutex());
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

void PinTestEnvironment()
{
    if (!g_root.empty())
        return;
    // A TMPDIR that is no folder (empty, or gone) falls back to /tmp, as Qt does.
    std::error_code tempError;
    fs::path temp = fs::temp_directory_path(tempError);
    if (tempError)
        temp = "/tmp";
    if (!std::getenv("LUMADEX_KEEP_TEST_ROOT")) {
        RemoveLeftoverRoots(temp);
        if (temp != kShortTemp)
            RemoveLeftoverRoots(kShortTemp);
    }
    std::string pattern = (temp / ("lumadex-test-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create the temporary test root");
    g_root = pattern;
    g_rootOwner = ::getpid();
    std::atexit(RemoveRoot);
    StartRootWatchdog(g_root);

    fs::create_directories(g_root / "home");
    fs::create_directories(g_root / "windir");
    // The program's single-instance socket lies in the runtime folder.
    const fs::path run = SocketFolder() / "run";
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);

    setenv("LANG", "C", 1);
    setenv("LC_ALL", "C", 1);
    setenv("TZ", "UTC", 1);
    setenv("LUMADEX_HOME", (g_root / "home").c_str(), 1);
    setenv("LUMADEX_WINDIR", (g_root / "windir").c_str(), 1);
    setenv("LUMADEX_DRIVE_TABLE", (g_root / "drives.tab").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    // The temporary files of the tests and of the programs they start lie
    // in the root, so they go with it also when a program is killed.
    fs::create_directories(g_root / "tmp");
    setenv("TMPDIR", (g_root / "tmp").c_str(), 1);
    setenv("HOME", (g_root / "home").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The printers of the tests are their own (a fake source, a private
    // cupsd): the machine's scheduler and its queues are never asked. A
    // socket that does not exist gives a scheduler without queues.
    setenv("CUPS_SERVER", (g_root / "no-cups.sock").c_str(), 1);
    WriteDriveTable({FakeDrive{"C", "/", "HD", "SYSTEM", "1A2B3C4D", 1ull << 34}});
}

fs::path TestRoot()
{
    return g_root;
}

fs::path SocketFolder()
{
    // Room below it for a name of 40 bytes.
    if (g_root.string().size() + 40 < 108)
        return g_root;
    if (g_socketFolder.empty()) {
        std::string pattern = (kShortTemp / ("lumadex-test-" + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a folder for sockets in " + kShortTemp.string());
        g_socketFolder = pattern;
    }
    return g_socketFolder;
}

TempDir::TempDir() : TempDir(g_root) {}

TempDir::TempDir(const fs::path& base)
{
    path_ = base / (Numbered("t", getpid()) + "-" + std::to_string(++g_counter));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

EnvironmentVariable::EnvironmentVariable(std::string name, const std::string& value) : name_(std::move(name))
{
    if (const char* old = std::getenv(name_.c_str()))
        old_ = old;
    setenv(name_.c_str(), value.c_str(), 1);
}

EnvironmentVariable::~EnvironmentVariable()
{
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

void WriteDriveTable(const std::vector<FakeDrive>& drives)
{
    std::ostringstream out;
    out << "# letter\troot\ttype\tlabel\tserial\tfree\n";
    for (const auto& d : drives)
        out << d.letter << '\t' << d.root << '\t' << d.type << '\t' << d.label << '\t'
            << d.serialHex << '\t' << d.freeBytes << '\n';
    WriteFile(g_root / "drives.tab", out.str());
}

void WriteFile(const fs::path& file, const std::string& bytes)
{
    if (file.has_parent_path())
        fs::create_directories(file.parent_path());
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f)
        throw std::runtime_error("cannot write " + file.string());
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream f(file, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

NoFreeDescriptors::NoFreeDescriptors()
{
    for (int fd; (fd = ::dup(0)) >= 0;)
        taken_.push_back(fd);
}

void NoFreeDescriptors::Release()
{
    for (int fd : taken_)
        ::close(fd);
    taken_.clear();
}

}  // namespace lxtest
