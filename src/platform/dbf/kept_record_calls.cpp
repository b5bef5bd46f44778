#include "platform/dbf/kept_record_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <list>

#include "platform/dbf/engine_settings.h"
#include "platform/dbf/file_io.h"

namespace dbf {

namespace {

struct Kept {
    std::string path;
    TableState state;
    std::vector<std::shared_ptr<const RecordsCall>> calls;
};

// The tables of this process, the last kept first.
std::list<Kept>& KeptHere()
{
    static std::list<Kept> kept;
    return kept;
}

constexpr std::size_t kTablesKeptHere = 8;
constexpr char kMagic[8] = {'L', 'X', 'S', 'A', 'E', 'T', 'Z', '1'};

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::uint64_t Fnv1a(const char* data, std::size_t size)
{
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ std::uint8_t(data[i])) * 1099511628211ull;
    return h;
}

// The table's path with links resolved: a table reached by two names keeps
// one file.
std::string Canonical(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string canonical(resolved);
    std::free(resolved);
    return canonical;
}

std::string FileOf(const std::string& folder, const std::string& canonical)
{
    static const char digits[] = "0123456789abcdef";
    std::uint64_t h = Fnv1a(canonical.data(), canonical.size());
    std::string name(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) name[std::size_t(i)] = digits[h & 15];
    return folder + "/" + name + ".lxs";
}

// The file's form: the mark, the canonical path, the table's state, the
// calls, and an FNV-1a hash of everything before it (a file cut short or
// changed is not taken). Numbers in this machine's byte order: the file
// stays on the machine that wrote it.
class Writer {
public:
    template <typename T>
    void Put(const T& value)
    {
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void PutText(const std::string& text)
    {
        Put(std::uint32_t(text.size()));
        bytes += text;
    }
    std::string bytes;
};

class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    template <typename T>
    bool Get(T& value)
    {
        if (bytes_.size() - at_ < sizeof value) return false;
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    bool GetText(std::string& text)
    {
        std::uint32_t size = 0;
        if (!Get(size) || bytes_.size() - at_ < size) return false;
        text.assign(bytes_, at_, size);
        at_ += size;
        return true;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

void PutState(Writer& w, const TableState& s)
{
    w.Put(std::int64_t(s.status.st_size));
    for (const timespec& t : {s.status.st_mtim, s.status.st_ctim}) {
        w.Put(std::int64_t(t.tv_sec));
        w.Put(std::int64_t(t.tv_nsec));
    }
    w.Put(s.records);
    w.Put(std::uint32_t(s.counters.size()));
    for (const std::uint32_t c : s.counters) w.Put(c);
}

bool GetState(Reader& r, TableState& s)
{
    std::int64_t size = 0;
    std::int64_t times[4] = {};
    std::uint32_t counters = 0;
    if (!r.Get(size) || !r.Get(times) || !r.Get(s.records) || !r.Get(counters) || counters > 1024) return false;
    s.status.st_size = off_t(size);
    s.status.st_mtim = {time_t(times[0]), long(times[1])};
    s.status.st_ctim = {time_t(times[2]), long(times[3])};
    s.counters.resize(counters);
    for (std::uint32_t& c : s.counters)
        if (!r.Get(c)) return false;
    return true;
}

std::string ReadWhole(const std::string& path)
{
    FileHandle fd(OpenExisting(path, O_RDONLY));
    if (!fd.valid()) return {};
    const std::int64_t size = FileSize(fd.get());
    if (size <= 0 || size > (std::int64_t(1) << 31)) return {};
    std::string bytes(std::size_t(size), '\0');
    return ReadAt(fd.get(), bytes.data(), bytes.size(), 0) ? bytes : std::string();
}

// The calls an earlier start kept for the table in state `now`.
bool LoadKept(const std::string& folder, const std::string& canonical, const TableState& now, Kept& kept)
{
    const std::string bytes = ReadWhole(FileOf(folder, canonical));
    if (bytes.size() < sizeof kMagic + sizeof(std::uint64_t) || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return false;
    const std::size_t body = bytes.size() - sizeof(std::uint64_t);
    std::uint64_t hash = 0;
    std::memcpy(&hash, bytes.data() + body, sizeof hash);
    if (hash != Fnv1a(bytes.data(), body)) return false;
    const std::string content = bytes.substr(sizeof kMagic, body - sizeof kMagic);
    Reader r(content);
    std::string path;
    TableState state;
    std::uint32_t calls = 0;
    if (!r.GetText(path) || path != canonical || !GetState(r, state) || !SameState(state, now, false) || !r.Get(calls))
        return false;
    kept.calls.clear();
    for (std::uint32_t i = 0; i < calls; ++i) {
        auto call = std::make_shared<RecordsCall>();
        std::uint64_t count = 0;
        std::uint32_t keys = 0;
        if (!r.GetText(call->definition) || !r.Get(count) || !r.Get(call->sum) || !r.Get(keys) || keys > now.records)
            return false;
        call->count = std::size_t(count);
        call->keyOf.resize(keys);
        for (std::uint64_t& k : call->keyOf)
            if (!r.Get(k)) return false;
        kept.calls.push_back(std::move(call));
    }
    if (!r.AtEnd()) return false;
    kept.state = now;
    return true;
}

void Save(const std::string& folder, const std::string& canonical, const Kept& kept)
{
    Writer w;
    w.bytes.assign(kMagic, sizeof kMagic);
    w.PutText(canonical);
    PutState(w, kept.state);
    w.Put(std::uint32_t(kept.calls.size()));
    for (const auto& call : kept.calls) {
        w.PutText(call->definition);
        w.Put(std::uint64_t(call->count));
        w.Put(call->sum);
        w.Put(std::uint32_t(call->keyOf.size()));
        w.bytes.append(reinterpret_cast<const char*>(call->keyOf.data()), call->keyOf.size() * sizeof(std::uint64_t));
    }
    w.Put(Fnv1a(w.bytes.data(), w.bytes.size()));
    // Written beside, then renamed over the old file: a reader finds the
    // old file or the new one, whole.
    const std::string file = FileOf(folder, canonical), fresh = file + ".neu";
    bool written = false;
    {
        FileHandle fd(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        written = fd.valid() && WriteAt(fd.get(), w.bytes.data(), w.bytes.size(), 0);
    }
    if (!written || !RenameFile(fresh, file)) ::unlink(fresh.c_str());
}

}  // namespace

bool SameState(const TableState& then, const TableState& now, bool sameFile)
{
    const struct stat &a = then.status, &b = now.status;
    return (!sameFile || (a.st_dev == b.st_dev && a.st_ino == b.st_ino)) && a.st_size == b.st_size &&
           SameTime(a.st_mtim, b.st_mtim) && SameTime(a.st_ctim, b.st_ctim) && then.records == now.records &&
           then.counters == now.counters;
}

std::vector<std::shared_ptr<const RecordsCall>> KeptCalls(const std::string& path, const TableState& now)
{
    auto& kept = KeptHere();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->state.status.st_dev != now.status.st_dev || it->state.status.st_ino != now.status.st_ino) continue;
        if (!SameState(it->state, now, true)) {
            kept.erase(it);
            break;
        }
        return it->calls;
    }
    const std::string& folder = Settings().keptFolder;
    if (folder.empty()) return {};
    Kept loaded;
    loaded.path = path;
    if (!LoadKept(folder, Canonical(path), now, loaded)) return {};
    kept.push_front(std::move(loaded));
    if (kept.size() > kTablesKeptHere) kept.pop_back();
    return kept.front().calls;
}

void KeepCalls(const std::string& path, const TableState& state,
               const std::vector<std::shared_ptr<const RecordsCall>>& calls)
{
    auto& kept = KeptHere();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->state.status.st_dev == state.status.st_dev && it->state.status.st_ino == state.status.st_ino) {
            kept.erase(it);
            break;
        }
    }
    kept.push_front({path, state, calls});
    if (kept.size() > kTablesKeptHere) kept.pop_back();
    const std::string& folder = Settings().keptFolder;
    if (!folder.empty()) Save(folder, Canonical(path), kept.front());
}

void ForgetKeptCallsOfThisProcess() { KeptHere().clear(); }

}  // namespace dbf
