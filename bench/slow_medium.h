#pragma once
// A folder mounted as a slow medium (slow_medium_fs) for one measurement:
// mounted when made, unmounted when it goes. The helper process dies with
// the benchmark (it is ended when its parent ends, however that ends, and
// then unmounts; fusermount3 unmounts it should it be killed), so no mount
// outlives the run.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

class TLangsamesMedium {
public:
    // Mounts `ordner` at `einhaengepunkt`, read at `bytesJeSekunde` (0: no
    // limit); `nurLesen`: read-only, as a CD. Aborts the run when the mount
    // does not come up.
    TLangsamesMedium(const std::string& helfer, const std::filesystem::path& ordner,
                     const std::filesystem::path& einhaengepunkt, double bytesJeSekunde, bool nurLesen = false)
        : punkt_(einhaengepunkt)
    {
        const pid_t eltern = ::getpid();
        const std::string rate = std::to_string(static_cast<long long>(bytesJeSekunde));
        pid_ = ::fork();
        if (pid_ < 0) {
            std::perror("fork");
            std::abort();
        }
        if (pid_ == 0) {
            // Ended with its parent (a crash of the benchmark included).
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != eltern)
                ::_exit(1);
            ::execl(helfer.c_str(), helfer.c_str(), ordner.c_str(), einhaengepunkt.c_str(), rate.c_str(),
                    nurLesen ? "ro" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
            std::perror(helfer.c_str());
            ::_exit(127);
        }
        // Mounted when the counter in the mount's root answers.
        const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Eingehaengt()) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                std::fprintf(stderr, "slow_medium_fs endete, bevor %s eingehängt war\n", punkt_.c_str());
                std::abort();
            }
            if (std::chrono::steady_clock::now() > bis) {
                std::fprintf(stderr, "%s wurde nicht eingehängt\n", punkt_.c_str());
                Aushaengen();
                std::abort();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    TLangsamesMedium(const TLangsamesMedium&) = delete;
    TLangsamesMedium& operator=(const TLangsamesMedium&) = delete;
    ~TLangsamesMedium() { Aushaengen(); }

    // The bytes and read requests the medium served since it was mounted.
    std::uint64_t GeleseneBytes() const { return Zaehler().first; }
    std::uint64_t Leseanfragen() const { return Zaehler().second; }
    // The same per file: lines "<bytes> <requests> <path in the medium>".
    std::string JeDatei() const
    {
        std::ifstream in(punkt_ / ".gelesen");
        std::string zeile, text;
        std::getline(in, zeile);  // the sums
        while (std::getline(in, zeile))
            text += zeile + "\n";
        return text;
    }

private:
    bool Eingehaengt() const
    {
        struct stat st {};
        return ::stat((punkt_ / ".gelesen").c_str(), &st) == 0;
    }
    std::pair<std::uint64_t, std::uint64_t> Zaehler() const
    {
        std::ifstream in(punkt_ / ".gelesen");
        unsigned long long bytes = 0, anfragen = 0;
        if (!(in >> bytes >> anfragen)) {
            std::fprintf(stderr, "Zähler von %s nicht lesbar\n", punkt_.c_str());
            std::abort();
        }
        return {bytes, anfragen};
    }
    void Aushaengen()
    {
        if (pid_ > 0) {
            // SIGTERM unmounts; a read it is slowing finishes first.
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        // Should the helper have left its mount behind (or a dead one).
        struct stat st {};
        if (::stat((punkt_ / ".gelesen").c_str(), &st) == 0 || errno == ENOTCONN) {
            const std::string befehl = "fusermount3 -u -z '" + punkt_.string() + "'";
            if (std::system(befehl.c_str()) != 0)
                std::fprintf(stderr, "%s ließ sich nicht aushängen\n", punkt_.c_str());
        }
    }

    std::filesystem::path punkt_;
    pid_t pid_ = -1;
};
