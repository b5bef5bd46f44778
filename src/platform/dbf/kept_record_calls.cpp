#include "platform/dbf/kept_record_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
constexpr char kJournalMagic[8] = {'L', 'X', 'J', 'O', 'U', 'R', 'N', '1'};

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::uint64_t Fnv1a(const char* data, std::size_t size)
{
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ std::uint8_t(data[i])) * 1099511628211ull;
    return h;
}

std::string FileOf(const std::string& folder, const std::string& canonical, const char* extension = ".lxs")
{
    return KeptFileOf(folder, canonical, extension);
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

// Closes `w` with the FNV-1a hash of its bytes and writes it to `file`:
// beside it first (a name of this process: two processes write two files),
// then renamed over the old file, so a reader finds the old file or the new
// one, whole; a torn write fails the hash and reads as no file. (Not
// synced: a file a power cut took reads as none or as the old one, which
// no longer fits the table's state, and costs only a read of the table.)
void WriteClosed(const std::string& file, Writer& w)
{
    w.Put(Fnv1a(w.bytes.data(), w.bytes.size()));
    const std::string fresh = file + "." + std::to_string(::getpid()) + ".neu";
    bool written = false;
    {
        FileHandle fd(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        written = fd.valid() && WriteAt(fd.get(), w.bytes.data(), w.bytes.size(), 0);
    }
    if (!written || !RenameFileUnsynced(fresh, file)) ::unlink(fresh.c_str());
}

// The bytes of `file` after `magic` and before its closing hash ("" when it
// is missing, cut short or changed).
std::string ReadClosed(const std::string& file, const char (&magic)[8])
{
    const std::string bytes = ReadWhole(file);
    if (bytes.size() < sizeof magic + sizeof(std::uint64_t) || std::memcmp(bytes.data(), magic, sizeof magic) != 0)
        return {};
    const std::size_t body = bytes.size() - sizeof(std::uint64_t);
    std::uint64_t hash = 0;
    std::memcpy(&hash, bytes.data() + body, sizeof hash);
    if (hash != Fnv1a(bytes.data(), body)) return {};
    return bytes.substr(sizeof magic, body - sizeof magic);
}

// The calls an earlier start kept for the table in state `now`.
bool LoadKept(const std::string& folder, const std::string& canonical, const TableState& now, Kept& kept)
{
    const std::string content = ReadClosed(FileOf(folder, canonical), kMagic);
    if (content.empty()) return false;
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
    WriteClosed(FileOf(folder, canonical), w);
}

}  // namespace

std::string CanonicalPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string canonical(resolved);
    std::free(resolved);
    return canonical;
}

std::string KeptFileOf(const std::string& folder, const std::string& canonical, const char* extension)
{
    static const char digits[] = "0123456789abcdef";
    std::uint64_t h = Fnv1a(canonical.data(), canonical.size());
    std::string name(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) name[std::size_t(i)] = digits[h & 15];
    return folder + "/" + name + extension;
}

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
    if (!LoadKept(folder, CanonicalPath(path), now, loaded)) return {};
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
    if (!folder.empty()) Save(folder, CanonicalPath(path), kept.front());
}

namespace {

void PutStatus(Writer& w, const struct stat& st, std::uint32_t records)
{
    w.Put(std::uint64_t(st.st_dev));
    w.Put(std::uint64_t(st.st_ino));
    w.Put(std::int64_t(st.st_size));
    for (const timespec& t : {st.st_mtim, st.st_ctim}) {
        w.Put(std::int64_t(t.tv_sec));
        w.Put(std::int64_t(t.tv_nsec));
    }
    w.Put(records);
}

bool GetStatus(Reader& r, struct stat& st, std::uint32_t& records)
{
    std::uint64_t dev = 0, ino = 0;
    std::int64_t size = 0, times[4] = {};
    if (!r.Get(dev) || !r.Get(ino) || !r.Get(size) || !r.Get(times) || !r.Get(records)) return false;
    st.st_dev = dev_t(dev);
    st.st_ino = ino_t(ino);
    st.st_size = off_t(size);
    st.st_mtim = {time_t(times[0]), long(times[1])};
    st.st_ctim = {time_t(times[2]), long(times[3])};
    return true;
}

// The journal's form: the mark, the canonical path, the number of entries
// and each entry (counters before and after, the too-many flag, the runs,
// the table's status and record count), closed by an FNV-1a hash.
bool LoadJournal(const std::string& file, const std::string& canonical, std::vector<CommittedChange>& entries)
{
    const std::string content = ReadClosed(file, kJournalMagic);
    if (content.empty()) return false;
    Reader r(content);
    std::string path;
    std::uint32_t count = 0;
    if (!r.GetText(path) || path != canonical || !r.Get(count) || count > kJournalEntries) return false;
    entries.resize(count);
    for (CommittedChange& e : entries) {
        std::uint8_t tooMany = 0;
        std::uint32_t runs = 0;
        if (!r.Get(e.counterBefore) || !r.Get(e.counterAfter) || !r.Get(tooMany) || tooMany > 1 || !r.Get(runs) ||
            runs > kJournalRuns)
            return false;
        e.tooMany = tooMany == 1;
        e.runs.resize(runs);
        for (auto& [first, last] : e.runs)
            if (!r.Get(first) || !r.Get(last) || first == 0 || last < first) return false;
        if (!GetStatus(r, e.status, e.records)) return false;
    }
    return r.AtEnd();
}

}  // namespace

void JournalCommit(const std::string& path, const CommittedChange& change)
{
    const std::string& folder = Settings().keptFolder;
    if (folder.empty()) return;
    const std::string canonical = CanonicalPath(path), file = FileOf(folder, canonical, ".lxj");
    std::vector<CommittedChange> entries;
    // (A journal that cannot be read starts anew: its commits read as a gap.)
    if (!LoadJournal(file, canonical, entries)) entries.clear();
    entries.push_back(change);
    if (entries.size() > kJournalEntries) entries.erase(entries.begin(), entries.end() - kJournalEntries);
    Writer w;
    w.bytes.assign(kJournalMagic, sizeof kJournalMagic);
    w.PutText(canonical);
    w.Put(std::uint32_t(entries.size()));
    for (const CommittedChange& e : entries) {
        const bool tooMany = e.tooMany || e.runs.size() > kJournalRuns;
        w.Put(e.counterBefore);
        w.Put(e.counterAfter);
        w.Put(std::uint8_t(tooMany ? 1 : 0));
        w.Put(std::uint32_t(tooMany ? 0 : e.runs.size()));
        if (!tooMany)
            for (const auto& [first, last] : e.runs) {
                w.Put(first);
                w.Put(last);
            }
        PutStatus(w, e.status, e.records);
    }
    WriteClosed(file, w);
}

bool JournalChanges(const std::string& path, std::uint32_t from, std::uint32_t to, const struct stat& now,
                    std::uint32_t records, std::vector<std::uint32_t>& changed)
{
    changed.clear();
    const std::string& folder = Settings().keptFolder;
    // (Times on whole seconds cannot tell a later write within the second
    // from the commit's.)
    if (folder.empty() || (now.st_mtim.tv_nsec == 0 && now.st_ctim.tv_nsec == 0)) return false;
    const std::string canonical = CanonicalPath(path);
    std::vector<CommittedChange> entries;
    if (!LoadJournal(FileOf(folder, canonical, ".lxj"), canonical, entries) || entries.empty()) return false;
    const CommittedChange& last = entries.back();
    if (last.counterAfter != to || last.records != records || last.status.st_dev != now.st_dev ||
        last.status.st_ino != now.st_ino || last.status.st_size != now.st_size ||
        !SameTime(last.status.st_mtim, now.st_mtim) || !SameTime(last.status.st_ctim, now.st_ctim))
        return false;
    // (From the last commit back to `from`: none where the read was of the
    // state the last commit left.)
    std::uint32_t reached = to;
    for (auto e = entries.rbegin(); reached != from; ++e) {
        if (e == entries.rend() || e->counterAfter != reached || e->tooMany) {
            changed.clear();
            return false;
        }
        for (const auto& [first, last] : e->runs)
            for (std::uint32_t r = first; r <= last && r <= records; ++r) changed.push_back(r);
        reached = e->counterBefore;
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    return true;
}

void ForgetKeptCallsOfThisProcess() { KeptHere().clear(); }

}  // namespace dbf
