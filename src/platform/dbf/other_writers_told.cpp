#include "platform/dbf/other_writers_told.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>

#include "platform/dbf/engine_settings.h"
#include "platform/dbf/file_io.h"
#include "platform/dbf/kept_record_calls.h"

namespace dbf {

namespace {

// What tells the file apart from one made anew in its place, as text.
bool IdentityOf(const std::string& path, std::string& identity)
{
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_BTIME, &st) != 0 || !(st.stx_mask & STATX_INO))
        return false;
    const bool born = st.stx_mask & STATX_BTIME;
    identity = std::to_string(makedev(st.stx_dev_major, st.stx_dev_minor)) + ":" + std::to_string(st.stx_ino) + ":" +
               std::to_string(born ? st.stx_btime.tv_sec : 0) + ":" + std::to_string(born ? st.stx_btime.tv_nsec : 0);
    return true;
}

// The files told in this process: their identity by canonical path.
std::map<std::string, std::string>& ToldHere()
{
    static std::map<std::string, std::string> told;
    return told;
}

// The kept file's form: a mark, the canonical path and the identity told.
std::string KeptText(const std::string& canonical, const std::string& identity)
{
    return "LXWRITERS1\n" + canonical + "\n" + identity + "\n";
}

std::string ReadKept(const std::string& file)
{
    FileHandle fd(OpenExisting(file, O_RDONLY));
    if (!fd.valid()) return {};
    const std::int64_t size = FileSize(fd.get());
    if (size <= 0 || size > 65536) return {};
    std::string text(std::size_t(size), '\0');
    return ReadAt(fd.get(), text.data(), text.size(), 0) ? text : std::string();
}

// Written beside, then renamed over the old file. A file that cannot be
// written is no fault: the next start tells the note again.
void WriteKept(const std::string& file, const std::string& text)
{
    const std::string fresh = file + ".neu";
    bool written = false;
    {
        FileHandle fd(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        written = fd.valid() && WriteAt(fd.get(), text.data(), text.size(), 0);
    }
    if (!written || !RenameFile(fresh, file)) ::unlink(fresh.c_str());
}

}  // namespace

bool TellOtherWritersNow(const std::string& path, bool marked)
{
    const std::string canonical = CanonicalPath(path);
    const std::string& folder = Settings().keptFolder;
    const std::string kept = folder.empty() ? std::string() : KeptFileOf(folder, canonical, ".lxw");
    if (!marked) {
        ToldHere().erase(canonical);
        // (None there is the usual case.)
        if (!kept.empty()) ::unlink(kept.c_str());
        return false;
    }
    std::string identity;
    if (!IdentityOf(path, identity)) return true;
    const auto here = ToldHere().find(canonical);
    if (here != ToldHere().end() && here->second == identity) return false;
    ToldHere()[canonical] = identity;
    if (kept.empty()) return true;
    const std::string text = KeptText(canonical, identity);
    if (ReadKept(kept) == text) return false;
    WriteKept(kept, text);
    return true;
}

void ForgetOtherWritersToldInThisProcess() { ToldHere().clear(); }

}  // namespace dbf
