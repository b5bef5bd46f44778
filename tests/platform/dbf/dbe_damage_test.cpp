// Damaged index pages: zeros, random bytes, a flipped bit or a file cut
// short, in a leaf, an inner node or the header of each kind of tag (wide,
// descending, FOR, unique, numeric, composed keys under the program's
// sort-weight table), in the free list and the tag directory. The pages are
// found from outside, by reading the file as its format describes it. A
// writer that opens the damaged table answers every seek and every walk of
// every order right (as a rebuild's) or with an error (never "not found"
// or "end" without one), and the next open is right: every seek and walk,
// and the changes that follow (which take pages from the free list), agree
// with a rebuild. Each in trees as this engine writes them, as an earlier
// version wrote them and as another program writes them (see TreeKind).
// LUMADEX_DAMAGE_ROUNDS sets how many files of random bytes and of a
// flipped bit each place of this engine's trees gets (3).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <tuple>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "crash_model.h"
#include "dbe_test_util.h"
#include "platform/dbf/cdx_page.h"
#include "shared_album.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kPage = 512;

using dbetest::Le16;
using dbetest::Le32;
std::uint32_t Be32(const std::string& b, std::size_t at)
{
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
}

// A place to damage: `size` bytes from `offset`.
struct Target {
    std::string what;
    std::uint32_t offset;
    std::uint32_t size;
};

// The pages of one tree, read as the format describes them: the leaves and
// the inner pages (the root among them, unless it is a leaf).
void TreePages(const std::string& cdx, std::uint32_t header, std::vector<std::uint32_t>& leaves,
               std::vector<std::uint32_t>& inner)
{
    const int keyLength = Le16(cdx, header + 12);
    std::vector<std::uint32_t> level{Le32(cdx, header)};
    while (!level.empty()) {
        std::vector<std::uint32_t> next;
        for (std::uint32_t page : level) {
            if (Le16(cdx, page) & 2) {
                leaves.push_back(page);
                continue;
            }
            inner.push_back(page);
            const int count = Le16(cdx, page + 2);
            for (int i = 0; i < count; ++i) next.push_back(Be32(cdx, page + 12 + std::size_t(i) * (keyLength + 8) + keyLength + 4));
        }
        level = std::move(next);
    }
}

// Every place worth damaging: of each tag a leaf, an inner page and the
// header; the tag directory's header and root; a page of the free list.
std::vector<Target> Targets(const std::string& cdx)
{
    std::vector<Target> targets{{"Kopf des Verzeichnisses", 0, 1024}, {"Wurzel des Verzeichnisses", Le32(cdx, 0), kPage}};
    // The tags' headers: the pages that begin with what a header of this
    // engine holds (its mark, a key length, the compact option).
    std::vector<std::uint32_t> headers;
    for (std::uint32_t at = 1024; at + 1024 <= cdx.size(); at += kPage) {
        const int keyLength = Le16(cdx, at + 12);
        const std::uint8_t options = std::uint8_t(cdx[at + 14]);
        if (std::string_view(cdx.data() + at + 472, 4) == "LXCD" && keyLength > 0 && keyLength <= 240 &&
            (options & 0x20) && !(options & 0x40))
            headers.push_back(at);
    }
    for (std::uint32_t header : headers) {
        std::vector<std::uint32_t> leaves, inner;
        TreePages(cdx, header, leaves, inner);
        const std::string tag = "Tag mit Kopf " + std::to_string(header) + " (Schlüssel " +
                                std::to_string(Le16(cdx, header + 12)) + " Bytes)";
        targets.push_back({tag + ": Kopf", header, 1024});
        targets.push_back({tag + ": Blatt", leaves[leaves.size() / 2], kPage});
        if (!inner.empty()) targets.push_back({tag + ": innere Seite", inner[inner.size() / 2], kPage});
    }
    std::uint32_t free = Le32(cdx, 4);
    std::vector<std::uint32_t> frees;
    while (free != 0xFFFFFFFFu && free + kPage <= cdx.size() && frees.size() < 1000) {
        frees.push_back(free);
        free = Le32(cdx, free);
    }
    if (!frees.empty()) targets.push_back({"freie Seite", frees[frees.size() / 2], kPage});
    return targets;
}

enum class Harm { Zeros, Random, Bit, Cut };

// Damaged files per place for random bytes and flipped bits: 3, or
// LUMADEX_DAMAGE_ROUNDS for a longer run.
int Rounds()
{
    const char* env = std::getenv("LUMADEX_DAMAGE_ROUNDS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 3;
}
const char* HarmName(Harm harm)
{
    switch (harm) {
    case Harm::Zeros: return "Nullen";
    case Harm::Random: return "Zufallsbytes";
    case Harm::Bit: return "ein gekipptes Bit";
    default: return "abgeschnitten";
    }
}

std::string Damage(std::string cdx, const Target& t, Harm harm, std::mt19937& rng)
{
    switch (harm) {
    case Harm::Zeros: std::fill(cdx.begin() + t.offset, cdx.begin() + t.offset + t.size, '\0'); break;
    case Harm::Random:
        for (std::uint32_t i = 0; i < t.size; ++i) cdx[t.offset + i] = char(rng());
        break;
    case Harm::Bit: {
        const std::uint32_t at = t.offset + rng() % t.size;
        cdx[at] = char(cdx[at] ^ (1 << (rng() % 8)));
        break;
    }
    case Harm::Cut: cdx.resize(t.offset + rng() % t.size); break;
    }
    return cdx;
}

// What a table should answer in each order: its records' keys (as the
// order shows them) and its walk.
struct Order {
    std::string tag;
    bool unique = false;
    bool descending = false;
    std::vector<std::pair<std::uint32_t, std::string>> keys;  // of the records it holds
    std::map<std::string, std::uint32_t> firstOfKey;
    std::vector<std::uint32_t> walk;
};

class DamageTest : public dbetest::EngineTest {
protected:
    void TearDown() override
    {
        dbe_SysProp(DBE_PROP_SORT_WEIGHTS, 0);
        EngineTest::TearDown();
    }

    // 400 records, some deleted, under the tags of crash_model.h; a tag
    // replaced and records deleted, so the free list holds pages.
    void MakeTable()
    {
        folder_ = Path("made");
        ASSERT_EQ(crashmodel::MakeTable(folder_, 240), "");
        file_ = crashmodel::TablePath(folder_);
        ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        std::mt19937 rng(20261213);
        static const char letters[] = "abcxyzABCXYZ019_ \x84\x94\x81\xE1\x8E\x99\x9A";
        for (int i = 1; i <= 400; ++i) {
            std::string path = "C:\\Bilder\\Ordner " + std::to_string(rng() % 30) + "\\";
            const std::size_t length = 1 + rng() % (rng() % 4 == 0 ? 150 : 15);
            for (std::size_t k = 0; k < length; ++k) path += letters[rng() % (sizeof letters - 1)];
            const std::string group = "1" + std::to_string(rng() % 40);
            const std::int32_t num = std::int32_t(rng() % 500);
            const char flag = rng() % 3 ? 'T' : 'F';
            ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
            ASSERT_EQ(dbe_Replace("PFAD", DBE_REPL_TEXT, path.c_str()), 1) << dbe_LastError();
            ASSERT_EQ(dbe_Replace("GRUPPE", DBE_REPL_TEXT, group.c_str()), 1) << dbe_LastError();
            ASSERT_EQ(dbe_Replace("NUM", DBE_REPL_LONG, &num), 1) << dbe_LastError();
            ASSERT_EQ(dbe_Replace("FLAG", DBE_REPL_LOGICAL, &flag), 1) << dbe_LastError();
        }
        for (std::uint32_t r = 7; r <= 400; r += 9) {
            ASSERT_EQ(dbe_Go(r), 1);
            ASSERT_EQ(dbe_Delete(), 1) << dbe_LastError();
        }
        ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
        const crashmodel::TagDef& replaced = crashmodel::Tags()[2];
        ASSERT_NE(dbe_IndexTag("", replaced.name, replaced.key, replaced.descending, replaced.unique, replaced.condition), 0)
            << dbe_LastError();
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
        orders_ = Answers();
        ASSERT_EQ(orders_.size(), crashmodel::Tags().size());
    }

    // The answers of the table as it opens now (sound).
    std::vector<Order> Answers()
    {
        std::vector<Order> orders;
        EXPECT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        for (const crashmodel::TagDef& t : crashmodel::Tags()) {
            Order o;
            o.tag = t.name;
            o.unique = t.unique != 0;
            o.descending = t.descending != 0;
            dbe_SetOrder(dbe_TagArea(t.name));
            for (std::uint32_t r = 1; r <= dbe_RecCount(); ++r) {
                dbe_Go(r);
                if (*t.condition && !dbe_EvalLogical(t.condition)) continue;
                o.keys.emplace_back(r, dbe_KeyData());
                o.firstOfKey.emplace(o.keys.back().second, r);
            }
            // (A walk that goes round in a circle ends with a record too many.)
            for (int ok = dbe_GoTop(); ok && !dbe_Eof() && o.walk.size() <= dbe_RecCount(); ok = dbe_Skip(1))
                o.walk.push_back(dbe_RecNo());
            orders.push_back(std::move(o));
        }
        dbe_Close();
        return orders;
    }

    // Every seek and walk of every order of the open table: right, or
    // failed with an error (counted in `reported`); "" or the first answer
    // that is wrong without an error.
    std::string Examine(const std::vector<Order>& orders, int& reported)
    {
        dbe_SetDeleted(0);
        dbe_SetExact(1);
        for (const Order& o : orders) {
            const int order = dbe_TagArea(o.tag.c_str());
            if (order == 0) {
                ++reported;  // (set aside with the file: the open said so)
                continue;
            }
            dbe_SetOrder(order);
            for (const auto& [r, key] : o.keys) {
                const std::string where = "Tag " + o.tag + ", Satz " + std::to_string(r) + ": ";
                if (!dbe_Seek(key.c_str())) {
                    if (dbe_LastErrorCode() == DBE_ERR_NONE) return where + "nicht gefunden, ohne Fehler";
                    ++reported;
                    continue;
                }
                if (o.unique) {
                    if (dbe_RecNo() != o.firstOfKey.at(key)) return where + "steht auf Satz " + std::to_string(dbe_RecNo());
                    continue;
                }
                for (int guard = 0; dbe_RecNo() != r; ++guard) {
                    if (dbe_Skip(o.descending ? -1 : 1) != 1 && dbe_LastErrorCode() != DBE_ERR_NONE) {
                        ++reported;
                        break;
                    }
                    if (dbe_Eof() || dbe_Bof() || dbe_KeyData() != key || guard > 1000)
                        return where + "nicht unter seinem Schlüssel, ohne Fehler";
                }
            }
            std::vector<std::uint32_t> walk;
            int ok = dbe_GoTop();
            for (; ok && !dbe_Eof() && walk.size() <= o.walk.size(); ok = dbe_Skip(1)) walk.push_back(dbe_RecNo());
            if (!ok && dbe_LastErrorCode() != DBE_ERR_NONE) {
                ++reported;
                continue;
            }
            if (walk != o.walk)
                return "Tag " + o.tag + ": " + std::to_string(walk.size()) + " Sätze statt " + std::to_string(o.walk.size()) +
                       ", ohne Fehler";
        }
        return "";
    }

    std::string folder_, file_;
    std::vector<Order> orders_;
};

// Where the index cannot be made anew (a reader), a damaged page is
// reported at every read: the first failed decode never leaves an empty
// page in the cache that the next read takes for the end of the order.
TEST_F(DamageTest, ADamagedLeafIsReportedAtEveryReadWhereItIsNotRebuilt)
{
    MakeTable();
    if (HasFatalFailure()) return;
    const std::string cdxPath = folder_ + "/MODEL.CDX";
    std::string cdx = lxtest::ReadFile(cdxPath);
    for (const Target& t : Targets(cdx))
        if (t.what.find("Blatt") != std::string::npos) std::fill(cdx.begin() + t.offset, cdx.begin() + t.offset + t.size, '\0');
    lxtest::WriteFile(cdxPath, cdx);
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_READONLY, DBE_TYPE_FOX), 0) << dbe_LastError();
    dbe_SetExact(1);
    for (const Order& o : orders_) {
        SCOPED_TRACE(o.tag);
        dbe_SetOrder(dbe_TagArea(o.tag.c_str()));
        for (int round = 0; round < 3; ++round) {
            // Every key of the order: each found, or the seek fails with
            // the damage; the damaged leaf fails every time it is read.
            int failed = 0;
            for (const auto& [r, key] : o.keys) {
                if (dbe_Seek(key.c_str())) continue;
                ASSERT_NE(dbe_LastErrorCode(), DBE_ERR_NONE) << "Satz " << r << " nicht gefunden, ohne Fehler";
                ++failed;
            }
            EXPECT_GT(failed, 0) << "round " << round;
            std::size_t walked = 0;
            int ok = dbe_GoTop();
            for (; ok && !dbe_Eof() && walked <= dbe_RecCount(); ok = dbe_Skip(1)) ++walked;
            EXPECT_NE(dbe_LastErrorCode(), DBE_ERR_NONE) << walked << " Sätze, ohne Fehler";
        }
    }
    dbe_Close();
}

// An index with a key too many (an earlier version of the engine left the
// blank key of an appended record beside its real one: 3 001 keys for
// 3 000 records) is not taken as sound: the first walk that meets the
// extra entry reports it and the index is made anew, so no walk shows a
// record twice without an error, and the next walk is right.
TEST_F(DamageTest, AKeyTooManyIsFoundByTheFirstWalkThatMeetsIt)
{
    const std::string file = Path("EXTRA.DBF");
    Create(file, {{"Name", 'C', 10, 0}});
    ASSERT_NE(dbe_Use(file.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    ASSERT_NE(dbe_IndexTag("", "NAME", "NAME", 0, 0, ".NOT. DELETED()"), 0) << dbe_LastError();
    AppendNamed(3000);
    ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
    {
        auto cdx = dbfcdx::CdxFile::Open(Path("EXTRA.CDX"), false);
        ASSERT_TRUE(cdx->FindTag("NAME")->Insert("", 1234));
        cdx->Close();
    }
    ASSERT_NE(dbe_Use(file.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    dbe_SetOrder(dbe_TagArea("NAME"));
    std::vector<std::size_t> walks;
    for (int walk = 0; walk < 2; ++walk) {
        std::size_t seen = 0;
        int ok = dbe_GoTop();
        for (; ok && !dbe_Eof() && seen <= 3001; ok = dbe_Skip(1)) ++seen;
        if (!ok && dbe_LastErrorCode() != DBE_ERR_NONE) continue;  // reported (and made anew)
        EXPECT_EQ(seen, 3000u) << "walk " << walk << " without an error";
        walks.push_back(seen);
    }
    EXPECT_FALSE(walks.empty()) << "the walk after the report";
    dbe_Close();
    dbetest::ExpectSoundIndex(Path("EXTRA.CDX"));
}


// ---------------------------------------------------------------------------
// Changes that still decode: a page that reads as a sound page but says
// something else than was written. A leaf's sibling link that skips a leaf,
// a key count lowered in a leaf or an inner page, a record number changed
// among equal keys (to one between its neighbours, or to another record of
// the same key), to one past the table or of a record the tag leaves out,
// a bit of a key's stored bytes; and a leaf put back from an earlier version
// of the file. Each is read through every path that reads the pages: seeks
// and walks of every order, counts (of a FOR tag and of a unique tag),
// queries answered from a tag, and the moves in record order that hide the
// deleted records by the tag that holds the live ones; in each open mode
// (exclusive, shared while nobody else has the table open, shared while
// another process has it open, read-only); in each kind of tree (this
// engine's, an earlier version's, another program's). Every answer is right
// or an error, and the next exclusive open is right: every answer as a
// rebuild's, after the changes the writable opens made.

// One entry of a leaf as the format describes it.
struct LeafEntry {
    std::uint32_t recno = 0;
    std::size_t entryAt = 0;  // offset of the packed entry in the file
    std::size_t dataAt = 0;   // offset of its stored key bytes
    std::size_t stored = 0;
    std::string key;
};

struct LeafPage {
    int recnoBits = 0, entryBytes = 0;
    std::vector<LeafEntry> entries;
};

LeafPage ReadLeaf(const std::string& cdx, std::uint32_t page, int keyLength, char pad)
{
    LeafPage leaf;
    leaf.recnoBits = std::uint8_t(cdx[page + 20]);
    const int dupBits = std::uint8_t(cdx[page + 21]), trailBits = std::uint8_t(cdx[page + 22]);
    leaf.entryBytes = std::uint8_t(cdx[page + 23]);
    const int count = Le16(cdx, page + 2);
    std::size_t dataEnd = page + kPage;
    std::string previous;
    for (int i = 0; i < count; ++i) {
        LeafEntry e;
        e.entryAt = page + 24 + std::size_t(i) * std::size_t(leaf.entryBytes);
        std::uint64_t packed = 0;
        for (int b = 0; b < leaf.entryBytes; ++b) packed |= std::uint64_t(std::uint8_t(cdx[e.entryAt + std::size_t(b)])) << (8 * b);
        e.recno = std::uint32_t(packed & ((std::uint64_t(1) << leaf.recnoBits) - 1));
        const int dup = int((packed >> leaf.recnoBits) & ((1u << dupBits) - 1));
        const int trail = int((packed >> (leaf.recnoBits + dupBits)) & ((1u << trailBits) - 1));
        e.stored = std::size_t(keyLength - dup - trail);
        dataEnd -= e.stored;
        e.dataAt = dataEnd;
        e.key = previous.substr(0, std::size_t(dup)) + cdx.substr(e.dataAt, e.stored) + std::string(std::size_t(trail), pad);
        previous = e.key;
        leaf.entries.push_back(std::move(e));
    }
    return leaf;
}

void PutRecno(std::string& cdx, const LeafPage& leaf, const LeafEntry& e, std::uint32_t recno)
{
    std::uint64_t packed = 0;
    for (int b = 0; b < leaf.entryBytes; ++b) packed |= std::uint64_t(std::uint8_t(cdx[e.entryAt + std::size_t(b)])) << (8 * b);
    const std::uint64_t mask = (std::uint64_t(1) << leaf.recnoBits) - 1;
    packed = (packed & ~mask) | (recno & mask);
    for (int b = 0; b < leaf.entryBytes; ++b) cdx[e.entryAt + std::size_t(b)] = char(packed >> (8 * b));
}

void PutLe16(std::string& b, std::size_t at, std::uint32_t v)
{
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}
void PutLe32(std::string& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = char(v >> (8 * i));
}

// The header offset of each tag, by name, from the tag directory (a single
// leaf in these files).
std::map<std::string, std::uint32_t> TagHeaders(const std::string& cdx)
{
    std::map<std::string, std::uint32_t> headers;
    std::vector<std::uint32_t> leaves, inner;
    TreePages(cdx, 0, leaves, inner);
    for (std::uint32_t page : leaves)
        for (const LeafEntry& e : ReadLeaf(cdx, page, Le16(cdx, 12), ' ').entries) {
            std::string name = e.key;
            while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
            headers[name] = e.recno;
        }
    return headers;
}

struct DecodableTag {
    const char* name;
    const char* key;
    const char* condition;
    int unique;
    char pad;
    bool damaged;  // its pages are damaged (NAME's tree is LIVE's with more keys)
};

const std::vector<DecodableTag>& DecodableTags()
{
    static const std::vector<DecodableTag> tags = {
        {"NAME", "NAME", "", 0, ' ', false},
        {"LIVE", "NAME", ".NOT. DELETED()", 0, ' ', true},
        {"LETTER", "LETTER", "", 0, ' ', true},
        {"LLIVE", "LETTER", ".NOT. DELETED()", 0, ' ', true},
        {"FLAG", "FLAG", "", 0, ' ', true},
        {"NUMU", "NUM", "", 1, '\0', true},
    };
    return tags;
}

// Queries answered from the tags above (the parts they leave undecided
// from the records).
const std::vector<const char*>& DecodableQueries()
{
    static const std::vector<const char*> queries = {
        "LETTER = 'B'", "LETTER = 'D' .OR. LETTER = 'E'", "FLAG", ".NOT. FLAG", "FLAG = .T. .AND. LETTER = 'C'",
        "NAME = 'Bild 1'", "NAME >= 'Bild 3' .AND. NAME < 'Bild 5'", "NUM >= 100 .AND. NUM < 250", "NUM = 7",
    };
    return queries;
}

// What one open of the table answers: per order its seeks and walk and
// count; per query its count and records; the records in record order.
struct TableAnswers {
    std::vector<Order> orders;
    std::vector<std::uint32_t> counts;  // per order, deleted records hidden
    std::vector<std::uint32_t> queryCounts;
    std::vector<std::vector<std::uint32_t>> queryRecords;
    std::uint32_t liveCount = 0;
    std::vector<std::uint32_t> live;  // record order, deleted records hidden
};

using dbetest::OtherCopy;

// The kinds of tree the damage table runs over: as this engine writes them
// (each page with its check, the counts in the headers), as an earlier
// version of the engine wrote them (its mark and key types, no page checks,
// no counts), and as another program writes them (none of the engine's
// bytes: the headers' reserved area is zero).
enum class TreeKind { Ours, EarlierBuild, OtherProgram };

const char* KindName(TreeKind kind)
{
    switch (kind) {
    case TreeKind::Ours: return "Bäume dieses Programms";
    case TreeKind::EarlierBuild: return "Bäume einer früheren Version";
    default: return "Bäume eines anderen Programms";
    }
}

// The four bytes after a page's entries (where this engine keeps its
// check) cleared, as free space of a page that carries none.
void ClearCheck(std::string& cdx, std::uint32_t page, int keyLength)
{
    const std::size_t count = Le16(cdx, page + 2);
    const std::size_t slot = (Le16(cdx, page) & 2) ? 24 + count * std::uint8_t(cdx[page + 23])
                                                   : 12 + count * std::size_t(keyLength + 8);
    if (slot + 4 <= kPage) std::fill(cdx.begin() + page + slot, cdx.begin() + page + slot + 4, '\0');
}

// The index as `kind` writes it: the engine's bytes of every header (the
// directory's and each tag's) cleared as far as that writer knows none; an
// earlier version's pages carry no checks.
std::string AsWrittenBy(std::string cdx, TreeKind kind)
{
    if (kind == TreeKind::Ours) return cdx;
    std::vector<std::uint32_t> headers{0};
    for (const auto& [name, header] : TagHeaders(cdx)) headers.push_back(header);
    if (kind == TreeKind::EarlierBuild) {
        for (const std::uint32_t h : headers) {
            std::vector<std::uint32_t> leaves, inner;
            TreePages(cdx, h, leaves, inner);
            for (const std::uint32_t page : leaves) ClearCheck(cdx, page, Le16(cdx, h + 12));
            for (const std::uint32_t page : inner) ClearCheck(cdx, page, Le16(cdx, h + 12));
        }
    }
    for (const std::uint32_t h : headers) {
        if (kind == TreeKind::OtherProgram) {
            std::fill(cdx.begin() + h + 456, cdx.begin() + h + 502, '\0');
            continue;
        }
        cdx[h + 492] = 0;  // no page checks
        std::fill(cdx.begin() + h + 456, cdx.begin() + h + 464, '\0');  // no counts, nor their form
        if (h != 0) std::fill(cdx.begin() + h + 484, cdx.begin() + h + 488, '\0');
    }
    return cdx;
}

// Each file in every tree kind (this engine's, an earlier version's,
// another program's: see AsWrittenBy). This engine's trees opened
// exclusively; trees without checks read-only (an open that has the table
// alone makes them anew, reading the table only: the damage table of
// changes that still decode tries that in every mode), read with the checks
// that need none. Another program writes no sort-weight table into its
// tags: its rows run over the table's tags made anew in machine order.
TEST_F(DamageTest, ADamagedIndexAnswersRightOrReportsAndTheNextOpenIsRight)
{
    MakeTable();
    if (HasFatalFailure()) return;
    const std::string cdxPath = folder_ + "/MODEL.CDX";
    const std::string table = lxtest::ReadFile(file_), memo = lxtest::ReadFile(folder_ + "/MODEL.FPT");
    std::string cdx = lxtest::ReadFile(cdxPath);
    struct Row {
        TreeKind kind;
        int mode;
    };
    const Row rows[] = {
        {TreeKind::Ours, DBE_EXCLUSIVE}, {TreeKind::EarlierBuild, DBE_READONLY}, {TreeKind::OtherProgram, DBE_READONLY}};
    std::mt19937 rng(7);
    bool machineOrder = false;
    for (const Row& row : rows) {
        if (row.kind == TreeKind::OtherProgram && !machineOrder) {
            machineOrder = true;
            dbe_SysProp(DBE_PROP_SORT_WEIGHTS, 0);
            lxtest::WriteFile(file_, table);
            lxtest::WriteFile(cdxPath, cdx);
            ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
            ASSERT_EQ(dbe_Reindex(), 1) << dbe_LastError();
            ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
            cdx = lxtest::ReadFile(cdxPath);
            orders_ = Answers();
        }
        // (Of each tag a header and a leaf, and an inner page where it has one:
        // in machine order some trees are a single leaf.)
        const std::vector<Target> targets = Targets(cdx);
        ASSERT_GE(targets.size(), 2u + (machineOrder ? 2u : 3u) * crashmodel::Tags().size()) << "every tag's pages found";
        const std::string base = AsWrittenBy(cdx, row.kind);
        const char* mode = row.mode == DBE_READONLY ? "nur lesen" : "exklusiv";
        int files = 0, withReports = 0, wrong = 0;
        for (const Target& target : targets) {
            // (Of trees without checks zeros and a flipped bit: random bytes
            // and a cut end as zeros do, in a page that does not decode.)
            for (Harm harm : {Harm::Zeros, Harm::Random, Harm::Bit, Harm::Cut}) {
                if (row.kind != TreeKind::Ours && (harm == Harm::Random || harm == Harm::Cut)) continue;
                const int rounds = harm == Harm::Bit || harm == Harm::Random ? (row.kind == TreeKind::Ours ? Rounds() : 1) : 1;
                for (int n = 0; n < rounds; ++n) {
                    SCOPED_TRACE(std::string(KindName(row.kind)) + ", " + mode + ": " + target.what + " bei " +
                                 std::to_string(target.offset) + ", " + HarmName(harm) + " (" + std::to_string(n) + ")");
                    ++files;
                    lxtest::WriteFile(file_, table);
                    lxtest::WriteFile(folder_ + "/MODEL.FPT", memo);
                    lxtest::WriteFile(cdxPath, Damage(base, target, harm, rng));
                    // The damaged table opens, and every answer is right or an error.
                    ASSERT_NE(dbe_Use(file_.c_str(), "", row.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
                    int reported = 0;
                    const std::string answers = Examine(orders_, reported);
                    EXPECT_EQ(answers, "");
                    withReports += reported > 0;
                    wrong += !answers.empty();
                    dbe_Close();
                    // The next open is right, with the tags the program makes
                    // anew where the file was set aside.
                    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
                    for (const crashmodel::TagDef& t : crashmodel::Tags()) {
                        if (dbe_TagArea(t.name)) continue;
                        ASSERT_NE(dbe_IndexTag("", t.name, t.key, t.descending, t.unique, t.condition), 0) << dbe_LastError();
                    }
                    dbe_Close();
                    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
                    reported = 0;
                    EXPECT_EQ(Examine(orders_, reported), "");
                    EXPECT_EQ(reported, 0) << dbe_LastError();
                    // Changes that take pages from the free list agree with a
                    // rebuild. (A file without checks was made anew by that
                    // open: its free list is a new file's.)
                    if (row.kind != TreeKind::Ours) {
                        dbe_Close();
                        continue;
                    }
                    for (int i = 0; i < 40; ++i) {
                        ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
                        const std::string path = "C:\\Neu\\" + std::to_string(rng() % 1000) + std::string(rng() % 200, 'x');
                        ASSERT_EQ(dbe_Replace("PFAD", DBE_REPL_TEXT, path.c_str()), 1) << dbe_LastError();
                    }
                    for (std::uint32_t r = 3; r <= dbe_RecCount(); r += 11) {
                        dbe_Go(r);
                        ASSERT_EQ(dbe_Delete(), 1) << dbe_LastError();
                    }
                    ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
                    // (A link no read follows, the sibling link of an inner page,
                    // may stay damaged: a change that would follow it finds it
                    // out first. So the file's full check is not asked here.)
                    const std::vector<Order> changed = Answers();
                    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
                    ASSERT_EQ(dbe_Reindex(), 1) << dbe_LastError();
                    dbe_Close();
                    const std::vector<Order> rebuilt = Answers();
                    for (std::size_t o = 0; o < changed.size(); ++o)
                        EXPECT_EQ(changed[o].walk, rebuilt[o].walk) << changed[o].tag;
                    if (HasFatalFailure()) return;
                }
            }
        }
        std::printf("%s, %s: %d beschädigte Indexdateien: bei %d wurde ein Schaden gemeldet, %d gaben falsche Antworten "
                    "ohne Fehler\n",
                    KindName(row.kind), mode, files, withReports, wrong);
    }
    std::fflush(stdout);  // (before a later test forks)
}

class DecodableDamageTest : public DamageTest {
protected:
    // 500 records of an album's kind: a name (distinct, 40 bytes), one of
    // five letters, a logical, a number (repeated), every 7th deleted.
    void MakeAlbum()
    {
        folder_ = Path("album");
        std::filesystem::create_directories(folder_);
        file_ = folder_ + "/ALBUM.DBF";
        Create(file_, {{"Name", 'C', 40, 0}, {"Letter", 'C', 1, 0}, {"Flag", 'L', 1, 0}, {"Num", 'N', 6, 0}});
        ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        for (const DecodableTag& t : DecodableTags())
            ASSERT_NE(dbe_IndexTag("", t.name, t.key, 0, t.unique, t.condition), 0) << dbe_LastError();
        std::mt19937 rng(31);
        for (int i = 1; i <= 500; ++i) {
            ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
            ASSERT_TRUE(Fill(rng, i)) << dbe_LastError();
        }
        for (std::uint32_t r = 7; r <= 500; r += 7) {
            ASSERT_EQ(dbe_Go(r), 1);
            ASSERT_EQ(dbe_Delete(), 1) << dbe_LastError();
        }
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
    }

    // Fills the current record. NUM is set only when `withNumber`: a unique
    // tag kept change by change keeps a key whose first record changed it
    // away out, where a rebuild takes the next record of the key.
    static bool Fill(std::mt19937& rng, int n, bool withNumber = true)
    {
        // (A tail of letters makes the keys long in the leaves: trees of three
        // levels at this size.)
        std::string name = "Bild " + std::to_string(rng() % 10) + " " + std::to_string(n * 7919 % 100000) + " ";
        while (name.size() < 34) name += char('a' + rng() % 26);
        const char letter[2] = {char('A' + rng() % 5), 0};
        const char flag = rng() % 3 ? 'T' : 'F';
        const std::int32_t num = std::int32_t(rng() % 800);
        return dbe_Replace("NAME", DBE_REPL_TEXT, name.c_str()) == 1 && dbe_Replace("LETTER", DBE_REPL_TEXT, letter) == 1 &&
               dbe_Replace("FLAG", DBE_REPL_LOGICAL, &flag) == 1 &&
               (!withNumber || dbe_Replace("NUM", DBE_REPL_LONG, &num) == 1);
    }

    // The answers of the table open in the selected area, and whether any
    // call failed (`failed`, with the first reason in `why`).
    static TableAnswers Read(bool& failed, std::string& why)
    {
        TableAnswers a;
        auto fail = [&]() {
            if (!failed) why = dbe_LastError();
            failed = true;
        };
        dbe_SetExact(0);
        for (const DecodableTag& t : DecodableTags()) {
            Order o;
            o.tag = t.name;
            o.unique = t.unique != 0;
            dbe_SetDeleted(0);
            dbe_SetOrder(dbe_TagArea(t.name));
            for (int ok = dbe_GoTop(); ok && !dbe_Eof() && o.walk.size() <= dbe_RecCount(); ok = dbe_Skip(1))
                o.walk.push_back(dbe_RecNo());
            if (dbe_LastErrorCode() != DBE_ERR_NONE) fail();
            dbe_SetDeleted(1);
            a.counts.push_back(dbe_QueryRecCount());
            if (dbe_LastErrorCode() != DBE_ERR_NONE) fail();
            a.orders.push_back(std::move(o));
        }
        dbe_SetOrder(0);
        dbe_SetDeleted(1);
        for (const char* q : DecodableQueries()) {
            if (dbe_Query(q) != 1) fail();
            a.queryCounts.push_back(dbe_QueryRecCount());
            if (dbe_LastErrorCode() != DBE_ERR_NONE) fail();
            std::vector<std::uint32_t> records;
            for (int ok = dbe_GoTop(); ok && !dbe_Eof() && records.size() <= dbe_RecCount(); ok = dbe_Skip(1))
                records.push_back(dbe_RecNo());
            if (dbe_LastErrorCode() != DBE_ERR_NONE) fail();
            a.queryRecords.push_back(std::move(records));
        }
        dbe_Query("");
        a.liveCount = dbe_QueryRecCount();
        if (dbe_LastErrorCode() != DBE_ERR_NONE) fail();
        for (int ok = dbe_GoTop(); ok && !dbe_Eof() && a.live.size() <= dbe_RecCount(); ok = dbe_Skip(1))
            a.live.push_back(dbe_RecNo());
        if (dbe_LastErrorCode() != DBE_ERR_NONE) fail();
        dbe_SetDeleted(0);
        return a;
    }

    // The sound answers of the table as it is now: read from a copy with
    // its tags made anew.
    TableAnswers Sound()
    {
        const std::string copy = Path("sound");
        std::filesystem::remove_all(copy);
        std::filesystem::create_directories(copy);
        std::filesystem::copy_file(file_, copy + "/ALBUM.DBF");
        TableAnswers a;
        EXPECT_NE(dbe_Use((copy + "/ALBUM.DBF").c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        for (const DecodableTag& t : DecodableTags())
            EXPECT_NE(dbe_IndexTag("", t.name, t.key, 0, t.unique, t.condition), 0) << dbe_LastError();
        bool failed = false;
        std::string why;
        a = Read(failed, why);
        EXPECT_FALSE(failed) << why;
        // The keys to seek: every record's, in each order.
        for (std::size_t o = 0; o < DecodableTags().size(); ++o) {
            const DecodableTag& t = DecodableTags()[o];
            dbe_SetOrder(dbe_TagArea(t.name));
            for (std::uint32_t r = 1; r <= dbe_RecCount(); ++r) {
                dbe_Go(r);
                if (*t.condition && !dbe_EvalLogical(t.condition)) continue;
                a.orders[o].keys.emplace_back(r, dbe_KeyData());
                a.orders[o].firstOfKey.emplace(a.orders[o].keys.back().second, r);
            }
        }
        dbe_Close();
        return a;
    }

    // The order of the reads of Compare: seeks and walks first; every order
    // walked (from either end) first and the seeks at the end; or the
    // counts and queries before any seek or walk.
    enum class Reads { SeeksFirst, WalksFirst, CountsFirst };

    // Every answer of the open table against `sound`: "" or the first one
    // that is wrong without an error; `reported` counts the failed paths.
    // Every key is sought in the order `damagedTag` and that order walked
    // both ways (`allWalks`: every order: after changes, or where the file
    // was made anew), every order counted and the queries asked, in the
    // order `reads`.
    std::string Compare(const TableAnswers& sound, int& reported, const std::string& damagedTag, bool allWalks,
                        Reads reads = Reads::SeeksFirst)
    {
        // Seeks and walks, each order on its own (a failure ends only its path).
        std::vector<Order> orders;
        for (const Order& o : sound.orders)
            if (allWalks || o.tag == damagedTag) orders.push_back(o);
        if (reads != Reads::CountsFirst) {
            const std::string wrong = SeeksAndWalks(orders, reported, reads == Reads::WalksFirst ? std::string() : damagedTag);
            if (!wrong.empty()) return wrong;
        }
        const std::string wrong = CountsAndQueries(sound, reported);
        if (!wrong.empty() || reads == Reads::SeeksFirst) return wrong;
        return SeeksAndWalks(orders, reported, damagedTag);
    }

    // The count in every order, the queries' counts and records, the count
    // and walk in record order, deleted records hidden: "" or the first
    // answer wrong without an error.
    static std::string CountsAndQueries(const TableAnswers& sound, int& reported)
    {
        dbe_SetExact(0);
        for (std::size_t o = 0; o < DecodableTags().size(); ++o) {
            dbe_SetOrder(dbe_TagArea(DecodableTags()[o].name));
            dbe_SetDeleted(1);
            const std::uint32_t n = dbe_QueryRecCount();
            if (dbe_LastErrorCode() != DBE_ERR_NONE) {
                ++reported;
            } else if (n != sound.counts[o]) {
                return std::string("Zählung in ") + DecodableTags()[o].name + ": " + std::to_string(n) + " statt " +
                       std::to_string(sound.counts[o]) + ", ohne Fehler";
            }
            dbe_SetDeleted(0);
        }
        dbe_SetOrder(0);
        dbe_SetDeleted(1);
        for (std::size_t q = 0; q < DecodableQueries().size(); ++q) {
            const std::string what = std::string("Abfrage ") + DecodableQueries()[q] + ": ";
            if (dbe_Query(DecodableQueries()[q]) != 1) {
                ++reported;
                continue;
            }
            const std::uint32_t n = dbe_QueryRecCount();
            if (dbe_LastErrorCode() != DBE_ERR_NONE) {
                ++reported;
                continue;
            }
            if (n != sound.queryCounts[q])
                return what + std::to_string(n) + " statt " + std::to_string(sound.queryCounts[q]) + " Sätze gezählt, ohne Fehler";
            std::vector<std::uint32_t> records;
            int ok = dbe_GoTop();
            for (; ok && !dbe_Eof() && records.size() <= dbe_RecCount(); ok = dbe_Skip(1)) records.push_back(dbe_RecNo());
            if (!ok && dbe_LastErrorCode() != DBE_ERR_NONE) {
                ++reported;
                continue;
            }
            if (records != sound.queryRecords[q]) return what + "andere Sätze gezeigt, ohne Fehler";
        }
        dbe_Query("");
        const std::uint32_t n = dbe_QueryRecCount();
        if (dbe_LastErrorCode() != DBE_ERR_NONE) {
            ++reported;
        } else if (n != sound.liveCount) {
            return "Satzfolge: " + std::to_string(n) + " statt " + std::to_string(sound.liveCount) + " Sätze gezählt, ohne Fehler";
        }
        std::vector<std::uint32_t> live;
        int ok = dbe_GoTop();
        for (; ok && !dbe_Eof() && live.size() <= dbe_RecCount(); ok = dbe_Skip(1)) live.push_back(dbe_RecNo());
        if (!ok && dbe_LastErrorCode() != DBE_ERR_NONE) {
            ++reported;
        } else if (live != sound.live) {
            return "Satzfolge: " + std::to_string(live.size()) + " statt " + std::to_string(sound.live.size()) +
                   " Sätze gezeigt, ohne Fehler";
        }
        dbe_SetDeleted(0);
        return "";
    }

    // Each key of the order `soughtTag` sought, with the records under it
    // (in the order's order; of a unique tag the first), and the walks of
    // every order from either end: "" or the first answer wrong without an
    // error.
    static std::string SeeksAndWalks(const std::vector<Order>& orders, int& reported, const std::string& soughtTag)
    {
        dbe_SetDeleted(0);
        dbe_SetExact(1);
        for (const Order& o : orders) {
            dbe_SetOrder(dbe_TagArea(o.tag.c_str()));
            std::map<std::string, std::vector<std::uint32_t>> byKey;
            if (o.tag == soughtTag)
                for (const auto& [r, key] : o.keys) byKey[key].push_back(r);
            for (auto& [key, records] : byKey) {
                if (o.unique) records.resize(1);
                const std::string where = "Tag " + o.tag + ", Schlüssel von Satz " + std::to_string(records.front()) + ": ";
                if (!dbe_Seek(key.c_str())) {
                    if (dbe_LastErrorCode() == DBE_ERR_NONE) return where + "nicht gefunden, ohne Fehler";
                    ++reported;
                    continue;
                }
                std::vector<std::uint32_t> found;
                int ok = 1;
                for (; ok && !dbe_Eof() && dbe_KeyData() == key && found.size() <= records.size(); ok = dbe_Skip(1))
                    found.push_back(dbe_RecNo());
                if (!ok && dbe_LastErrorCode() != DBE_ERR_NONE) {
                    ++reported;
                    continue;
                }
                if (found != records)
                    return where + std::to_string(found.size()) + " Sätze unter dem Schlüssel statt " +
                           std::to_string(records.size()) + ", ohne Fehler";
            }
            std::vector<std::uint32_t> walk;
            int ok = dbe_GoTop();
            for (; ok && !dbe_Eof() && walk.size() <= o.walk.size(); ok = dbe_Skip(1)) walk.push_back(dbe_RecNo());
            if (!ok && dbe_LastErrorCode() != DBE_ERR_NONE) {
                ++reported;
            } else if (walk != o.walk) {
                return "Tag " + o.tag + ": " + std::to_string(walk.size()) + " Sätze statt " + std::to_string(o.walk.size()) +
                       ", ohne Fehler";
            }
            walk.clear();
            ok = dbe_GoBottom();
            for (; ok && !dbe_Eof() && !dbe_Bof() && walk.size() <= o.walk.size(); ok = dbe_Skip(-1)) walk.push_back(dbe_RecNo());
            if (!ok && dbe_LastErrorCode() != DBE_ERR_NONE) {
                ++reported;
                continue;
            }
            std::reverse(walk.begin(), walk.end());
            if (walk != o.walk)
                return "Tag " + o.tag + " rückwärts: " + std::to_string(walk.size()) + " Sätze statt " +
                       std::to_string(o.walk.size()) + ", ohne Fehler";
        }
        return "";
    }

    // Changes after the damaged open's reads: appends, keys changed,
    // deletions (each may fail with the damage it meets).
    static void Change(std::mt19937& rng)
    {
        for (int i = 0; i < 12; ++i)
            if (dbe_AppendBlank() != 1 || !Fill(rng, 5000 + i)) return;
        for (std::uint32_t r = 5; r <= 500; r += 97)
            if (dbe_Go(r) != 1 || !Fill(rng, int(r), false)) return;
        for (std::uint32_t r = 11; r <= 500; r += 211)
            if (dbe_Go(r) != 1 || dbe_Delete() != 1) return;
        dbe_Commit();
    }

    // The damage table over the album's index as `kind` writes it, each
    // file in each open mode: exclusive, shared while nobody else has the
    // table open, shared beside a second process, read-only. A tree without
    // page checks is made anew by the open that has the table alone; beside
    // the second process (which only reads, so it makes nothing anew
    // either) and read-only it is read with the checks that need none.
    void Run(TreeKind kind)
    {
        MakeAlbum();
        if (HasFatalFailure()) return;
        const std::string cdxPath = folder_ + "/ALBUM.CDX";
        const std::string table = lxtest::ReadFile(file_);
        const std::string cdx = AsWrittenBy(lxtest::ReadFile(cdxPath), kind);
        const TableAnswers sound = Sound();
        std::mt19937 rng(11);
        std::map<std::string, TableAnswers> answersOf;  // by the table's bytes
        const std::vector<Damaged> damaged = DamagedFiles(cdx, rng, sound, kind == TreeKind::Ours ? Rounds() : 1);
        struct Mode {
            const char* name;
            int mode;
            int otherCopy;  // the second process's mode, -1: none
        };
        const std::vector<Mode> modes = {
            {"exklusiv", DBE_EXCLUSIVE, -1},
            {"geteilt, allein", DBE_SHARED, -1},
            {"geteilt neben einem zweiten Prozess", DBE_SHARED, kind == TreeKind::Ours ? DBE_SHARED : DBE_READONLY},
            {"nur lesen", DBE_READONLY, -1}};
        std::map<std::string, std::pair<int, int>> byKind;  // files, silent
        std::map<std::string, std::pair<int, int>> byMode;
        int files = 0, silent = 0, withReports = 0, wrongAfter = 0, inGap = 0;
        for (std::size_t f = 0; f < damaged.size(); ++f) {
            const Damaged& d = damaged[f];
            for (std::size_t mode = 0; mode < modes.size(); ++mode) {
                const Mode& m = modes[mode];
                // (Each mode reads the files of a kind of damage by turns seeks
                // and walks first, and counts and queries before any walk.)
                const Reads reads = (f + mode) % 2 ? Reads::CountsFirst : Reads::SeeksFirst;
                SCOPED_TRACE(d.what + ", " + m.name + (reads == Reads::CountsFirst ? ", Zählungen zuerst" : ""));
                ++files;
                lxtest::WriteFile(file_, table);
                lxtest::WriteFile(cdxPath, d.bytes);
                std::string answers;
                int reported = 0;
                {
                    std::unique_ptr<OtherCopy> other;
                    if (m.otherCopy >= 0) {
                        other = std::make_unique<OtherCopy>(file_, m.otherCopy);
                        ASSERT_TRUE(other->Open());
                    }
                    ASSERT_NE(dbe_Use(file_.c_str(), "", m.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
                    answers = Compare(sound, reported, d.tag, false, reads);
                    if (!KnownGap(kind, m.otherCopy >= 0 || m.mode == DBE_READONLY, d.tag, d.kind)) {
                        EXPECT_EQ(answers, "");
                    } else {
                        inGap += !answers.empty();
                    }
                    if (m.mode != DBE_READONLY) {
                        // (The same changes after every damaged open: the
                        // table they leave is read once.)
                        std::mt19937 changes(5);
                        Change(changes);
                    }
                    dbe_Close();
                    if (other) {
                        EXPECT_EQ(other->End(), 0);
                    }
                }
                ++byKind[d.kind].first;
                byKind[d.kind].second += !answers.empty();
                ++byMode[m.name].first;
                byMode[m.name].second += !answers.empty();
                silent += !answers.empty();
                withReports += reported > 0;
                // The next exclusive open: right, and once the damage it may
                // still meet was reported, right without a report. After a
                // shared open that reported the damage it is made anew at once
                // (the other copy has gone: the table is had alone).
                const std::string changed = lxtest::ReadFile(file_);
                if (!answersOf.count(changed)) answersOf.emplace(changed, changed == table ? sound : Sound());
                const TableAnswers& now = answersOf.at(changed);
                ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
                int reportedAfter = 0;
                const std::string after = Compare(now, reportedAfter, d.tag, true);
                EXPECT_EQ(after, "") << "the next exclusive open";
                wrongAfter += !after.empty();
                if (m.mode != DBE_READONLY && reported > 0) {
                    EXPECT_EQ(reportedAfter, 0) << "the open that has the table alone made the index anew";
                }
                if (reportedAfter > 0) {
                    int reportedAgain = 0;
                    EXPECT_EQ(Compare(now, reportedAgain, d.tag, true), "");
                    EXPECT_EQ(reportedAgain, 0) << dbe_LastError();
                }
                dbe_Close();
                // Made anew (or kept) with every tree's checks and counts.
                const std::string index = lxtest::ReadFile(cdxPath);
                EXPECT_EQ(index[492], 1);
                EXPECT_EQ(index[460], 1);
                if (HasFatalFailure()) return;
            }
        }
        std::printf("%s: %d Indexdateien mit Änderungen, die sich noch lesen lassen (je Öffnungsart eine): bei %d wurde ein "
                    "Schaden gemeldet, %d gaben falsche Antworten ohne Fehler (%d davon in der Lücke eines eindeutigen "
                    "Index ohne Zählung), %d beim nächsten exklusiven Öffnen\n",
                    KindName(kind), files, withReports, silent, inGap, wrongAfter);
        for (const auto& [what, n] : byKind) std::printf("  %s: %d Dateien, %d ohne Fehler falsch\n", what.c_str(), n.first, n.second);
        for (const auto& [what, n] : byMode) std::printf("  %s: %d Dateien, %d ohne Fehler falsch\n", what.c_str(), n.first, n.second);
        std::fflush(stdout);
    }

    // What no check finds: a unique tag may lack the key of a record (kept
    // change by change, the entry goes with its first record's key, and no
    // other record of the key takes its place), so where its tree records
    // no key count (another program's, an earlier version's) and cannot be
    // made anew (beside a second process, read-only), nothing tells a leaf
    // put back as an earlier version of it was (its entries and free bytes
    // agree) from a sound one. (A leaf whose key count was lowered states
    // free bytes its entries do not leave: found where the file's leaves
    // state them exactly.)
    static bool KnownGap(TreeKind kind, bool notMadeAnew, const std::string& tag, const std::string& damage)
    {
        const bool unique = std::any_of(DecodableTags().begin(), DecodableTags().end(),
                                        [&](const DecodableTag& t) { return t.name == tag && t.unique; });
        return kind != TreeKind::Ours && notMadeAnew && unique && damage == "verlorene Seite";
    }

    struct Damaged {
        std::string tag;  // whose pages are damaged
        std::string kind;
        std::string what;
        std::string bytes;
    };

    // The damaged files: each change that still decodes in each tag (of
    // the table whose sound answers are `sound`).
    // `keyBits`: files with a bit of a key's stored bytes flipped, per tag.
    std::vector<Damaged> DamagedFiles(const std::string& cdx, std::mt19937& rng, const TableAnswers& sound, int keyBits)
    {
        std::vector<Damaged> out;
        const std::map<std::string, std::uint32_t> headers = TagHeaders(cdx);
        // (NAME holds every record.)
        const std::uint32_t records = std::uint32_t(sound.orders.front().keys.size());
        for (std::size_t o = 0; o < DecodableTags().size(); ++o) {
            const DecodableTag& t = DecodableTags()[o];
            if (!t.damaged) continue;
            const std::uint32_t header = headers.at(t.name);
            const int keyLength = Le16(cdx, header + 12);
            std::vector<std::uint32_t> leaves, inner;
            TreePages(cdx, header, leaves, inner);
            // (Two leaves each side of the middle one: the links below skip one.)
            EXPECT_GE(leaves.size(), 5u) << t.name;
            if (leaves.size() < 5) continue;
            const std::string tag = std::string("Tag ") + t.name + ": ";
            auto add = [&](const std::string& kind, const std::string& what, std::string bytes) {
                out.push_back({t.name, kind, tag + what, std::move(bytes)});
            };
            const std::size_t m = leaves.size() / 2;
            // A leaf's right link that skips its sibling.
            {
                std::string b = cdx;
                PutLe32(b, leaves[m] + 8, leaves[m + 2]);
                add("Geschwisterverweis", "rechter Verweis eines Blatts überspringt ein Blatt", b);
                b = cdx;
                PutLe32(b, leaves[m] + 4, leaves[m - 2]);
                add("Geschwisterverweis", "linker Verweis eines Blatts überspringt ein Blatt", b);
            }
            // Key counts of leaves: one less in the middle and at the end, half at the start.
            for (const auto& [page, what, less] :
                 std::vector<std::tuple<std::uint32_t, std::string, int>>{{leaves[m], "mittleres Blatt", 1},
                                                                           {leaves.back(), "letztes Blatt", 1},
                                                                           {leaves.front(), "erstes Blatt", -2}}) {
                std::string b = cdx;
                const int count = Le16(cdx, page + 2);
                PutLe16(b, page + 2, std::uint32_t(less > 0 ? count - less : count / 2));
                add("Schlüsselanzahl im Blatt", what + ": " + std::to_string(Le16(b, page + 2)) + " statt " + std::to_string(count), b);
            }
            // Key counts of inner pages: the root, and one below it.
            for (std::size_t i = 0; i < inner.size() && i < 2; ++i) {
                std::string b = cdx;
                const int count = Le16(cdx, inner[i] + 2);
                if (count < 2) continue;
                PutLe16(b, inner[i] + 2, std::uint32_t(count - 1));
                add("Schlüsselanzahl der inneren Seite", i == 0 ? "Wurzel" : "innere Seite unter der Wurzel", b);
            }
            // Record numbers among equal keys.
            std::vector<LeafPage> pages;
            for (std::uint32_t page : leaves) pages.push_back(ReadLeaf(cdx, page, keyLength, t.pad));
            bool betweenDone = false, other = false;
            for (std::size_t p = 1; p + 1 < pages.size() && !(betweenDone && other); ++p) {
                const std::vector<LeafEntry>& e = pages[p].entries;
                for (std::size_t i = 1; i + 1 < e.size() && !betweenDone; ++i) {
                    if (e[i - 1].key != e[i].key || e[i + 1].key != e[i].key || e[i + 1].recno - e[i - 1].recno < 3) continue;
                    const std::uint32_t r = e[i].recno - 1 > e[i - 1].recno ? e[i].recno - 1 : e[i].recno + 1;
                    std::string b = cdx;
                    PutRecno(b, pages[p], e[i], r);
                    add("Satznummer unter gleichen Schlüsseln",
                        "Satz " + std::to_string(e[i].recno) + " wird " + std::to_string(r) + " (zwischen den Nachbarn)", b);
                    betweenDone = true;
                }
                // The last entry of a leaf: a record of its key from a later leaf.
                if (!other && e.size() > 1 && e[e.size() - 2].key == e.back().key) {
                    for (std::size_t q = p + 1; q < pages.size() && !other; ++q)
                        for (const LeafEntry& later : pages[q].entries)
                            if (later.key == e.back().key && later.recno > e.back().recno) {
                                std::string b = cdx;
                                PutRecno(b, pages[p], e.back(), later.recno);
                                add("Satznummer unter gleichen Schlüsseln",
                                    "letzter Eintrag eines Blatts: Satz " + std::to_string(e.back().recno) + " wird " +
                                        std::to_string(later.recno) + " (gleicher Schlüssel, weiter hinten)",
                                    b);
                                other = true;
                                break;
                            }
                }
            }
            // A record number the tag holds no entry for, where the order
            // stays: one past the table's end, and (a FOR tag's, a unique
            // tag's) a record the tag leaves out.
            {
                std::vector<bool> held(records + 1, false);
                for (const auto& [r, key] : sound.orders[o].keys)
                    if (!t.unique || sound.orders[o].firstOfKey.at(key) == r) held[r] = true;
                std::vector<std::uint32_t> without;
                for (std::uint32_t r = 1; r < held.size(); ++r)
                    if (!held[r]) without.push_back(r);
                const LeafPage& leaf = pages[m];
                const std::uint64_t most = (std::uint64_t(1) << leaf.recnoBits) - 1;
                auto fits = [&](std::size_t i, std::uint32_t r) {
                    const std::vector<LeafEntry>& e = leaf.entries;
                    return r <= most && !(e[i - 1].key == e[i].key && r <= e[i - 1].recno) &&
                           !(e[i + 1].key == e[i].key && r >= e[i + 1].recno);
                };
                bool pastDone = false, withoutDone = without.empty();
                for (std::size_t i = 1; i + 1 < leaf.entries.size() && !(pastDone && withoutDone); ++i) {
                    const std::uint32_t past = std::uint32_t(records + 1 + i % 3);
                    if (!pastDone && fits(i, past)) {
                        std::string b = cdx;
                        PutRecno(b, leaf, leaf.entries[i], past);
                        add("Satznummer hinter der Tabelle",
                            "Satz " + std::to_string(leaf.entries[i].recno) + " wird " + std::to_string(past), b);
                        pastDone = true;
                    }
                    for (std::size_t w = 0; w < without.size() && !withoutDone; ++w) {
                        if (!fits(i, without[(w + i) % without.size()])) continue;
                        const std::uint32_t r = without[(w + i) % without.size()];
                        std::string b = cdx;
                        PutRecno(b, leaf, leaf.entries[i], r);
                        add("Satznummer eines Satzes ohne Eintrag",
                            "Satz " + std::to_string(leaf.entries[i].recno) + " wird " + std::to_string(r), b);
                        withoutDone = true;
                    }
                }
                // (Else the last entry of the order: a record past the table
                // there keeps the order whatever its key.)
                const LeafPage& last = pages.back();
                const std::uint32_t past = records + 1;
                if (!pastDone && !last.entries.empty() && past < (std::uint64_t(1) << last.recnoBits)) {
                    std::string b = cdx;
                    PutRecno(b, last, last.entries.back(), past);
                    add("Satznummer hinter der Tabelle",
                        "letzter Eintrag: Satz " + std::to_string(last.entries.back().recno) + " wird " + std::to_string(past), b);
                    pastDone = true;
                }
                EXPECT_TRUE(pastDone) << t.name;
            }
            // A bit of a key's stored bytes, in random entries.
            for (int n = 0; n < keyBits; ++n) {
                const std::size_t p = rng() % pages.size();
                std::vector<const LeafEntry*> stored;
                for (const LeafEntry& e : pages[p].entries)
                    if (e.stored > 0) stored.push_back(&e);
                if (stored.empty()) continue;
                const LeafEntry& e = *stored[rng() % stored.size()];
                std::string b = cdx;
                const std::size_t at = e.dataAt + rng() % e.stored;
                b[at] = char(b[at] ^ (1 << (rng() % 8)));
                add("Schlüsselbyte", "Bit eines Schlüssels von Satz " + std::to_string(e.recno), b);
            }
        }
        return out;
    }
};

TEST_F(DecodableDamageTest, AChangeThatStillDecodesIsReportedOnEveryPathInEveryModeAndTheNextOpenIsRight)
{
    Run(TreeKind::Ours);
}

// The same where the pages carry no checks and the headers no counts (an
// index of an earlier version of the engine): the open that has the table
// alone makes it anew; elsewhere what a tree of this engine keeps, and the
// records, find the damage.
TEST_F(DecodableDamageTest, TreesWithoutPageChecksAreHeldToWhatTheEngineKeeps)
{
    Run(TreeKind::EarlierBuild);
}

// The same for trees of another program: none of the engine's header bytes.
TEST_F(DecodableDamageTest, TreesOfAnotherProgramAreMadeAnewOrReadWithTheChecksThatNeedNone)
{
    Run(TreeKind::OtherProgram);
}

// A leaf put back as it was before the last changes (a write the disk lost,
// with the file's other writes kept), in each tag, in each kind of tree,
// each open mode. Its page passes every check a page can have: only the
// tree's key count (recorded, or what the records call for) finds it, at
// the end of a walk over every entry. So every order is walked first: every
// walk and count right or reporting the damage, and every seek after it
// too; the next exclusive open answers right.
TEST_F(DecodableDamageTest, APagePutBackFromAnEarlierVersionIsFoundByTheKeyCount)
{
    MakeAlbum();
    if (HasFatalFailure()) return;
    const std::string cdxPath = folder_ + "/ALBUM.CDX";
    const std::string before = lxtest::ReadFile(cdxPath);
    // The changes whose pages the disk loses one of: appended records.
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    std::mt19937 rng(23);
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
        ASSERT_TRUE(Fill(rng, 7000 + i)) << dbe_LastError();
    }
    ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
    const std::string table = lxtest::ReadFile(file_), after = lxtest::ReadFile(cdxPath);
    const TableAnswers sound = Sound();
    // Per damaged tag a leaf that changed in place: the same place in its
    // tree, fewer entries before.
    std::vector<std::pair<std::string, std::string>> lost;  // (tag, file)
    for (const DecodableTag& t : DecodableTags()) {
        if (!t.damaged) continue;
        std::vector<std::uint32_t> leaves, inner;
        TreePages(after, TagHeaders(after).at(t.name), leaves, inner);
        for (const std::uint32_t page : leaves) {
            const std::string now = after.substr(page, kPage), then = before.substr(page, kPage);
            if (now == then || !(Le16(then, 0) & 2) || then.substr(4, 8) != now.substr(4, 8) ||
                Le16(then, 2) >= Le16(now, 2))
                continue;
            std::string b = after;
            b.replace(page, kPage, then);
            lost.emplace_back(t.name, b);
            break;
        }
    }
    ASSERT_GE(lost.size(), 3u) << "leaves that gained entries in place";
    const std::vector<std::pair<const char*, int>> modes = {
        {"exklusiv", DBE_EXCLUSIVE}, {"geteilt, allein", DBE_SHARED}, {"geteilt neben einem zweiten Prozess", DBE_SHARED},
        {"nur lesen", DBE_READONLY}};
    for (const TreeKind kind : {TreeKind::Ours, TreeKind::EarlierBuild, TreeKind::OtherProgram}) {
        int files = 0, silent = 0, inGap = 0;
        for (const auto& [tag, bytes] : lost) {
            for (std::size_t m = 0; m < modes.size(); ++m) {
                SCOPED_TRACE(std::string(KindName(kind)) + ", Tag " + tag + ", " + modes[m].first);
                ++files;
                lxtest::WriteFile(file_, table);
                lxtest::WriteFile(cdxPath, AsWrittenBy(bytes, kind));
                std::string answers;
                {
                    std::unique_ptr<OtherCopy> other;
                    if (m == 2) {
                        other = std::make_unique<OtherCopy>(file_, kind == TreeKind::Ours ? DBE_SHARED : DBE_READONLY);
                        ASSERT_TRUE(other->Open());
                    }
                    ASSERT_NE(dbe_Use(file_.c_str(), "", modes[m].second, DBE_TYPE_FOX), 0) << dbe_LastError();
                    int reported = 0;
                    answers = Compare(sound, reported, tag, true, Reads::WalksFirst);
                    if (!KnownGap(kind, m >= 2, tag, "verlorene Seite")) {
                        EXPECT_EQ(answers, "");
                    } else {
                        inGap += !answers.empty();
                    }
                    dbe_Close();
                    if (other) {
                        EXPECT_EQ(other->End(), 0);
                    }
                }
                silent += !answers.empty();
                // The next exclusive open: right, once the damage it meets was
                // reported.
                ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
                int reported = 0;
                EXPECT_EQ(Compare(sound, reported, tag, true, Reads::WalksFirst), "") << "the next exclusive open";
                if (reported > 0) {
                    reported = 0;
                    EXPECT_EQ(Compare(sound, reported, tag, true), "");
                    EXPECT_EQ(reported, 0) << dbe_LastError();
                }
                dbe_Close();
                if (HasFatalFailure()) return;
            }
        }
        std::printf("Verlorene Seite, %s: %d Dateien, %d gaben falsche Antworten ohne Fehler (%d davon in der Lücke eines "
                    "eindeutigen Index ohne Zählung)\n",
                    KindName(kind), files, silent, inGap);
    }
    std::fflush(stdout);
}

// One entry taken out of the middle leaf of the tree whose header is at
// `header`, the leaf encoded again as a sound page without a check (what a
// lost insert or a stale page leaves): the middle entry, so the parent's
// entry still bounds the leaf. Gives the record whose entry went.
std::uint32_t LoseEntry(std::string& cdx, std::uint32_t header)
{
    const int keyLength = Le16(cdx, header + 12);
    std::vector<std::uint32_t> leaves, inner;
    TreePages(cdx, header, leaves, inner);
    const std::uint32_t page = leaves[leaves.size() / 2];
    const dbfcdx::CdxPageFormat format{keyLength, ' ', false};
    auto* bytes = reinterpret_cast<std::uint8_t*>(cdx.data() + page);
    dbfcdx::CdxNode node = dbfcdx::CdxDecodePage(bytes, format, page);
    const std::size_t i = node.Count() / 2;
    const std::uint32_t lost = node.recnos[i];
    node.keys.erase(i * std::size_t(keyLength), std::size_t(keyLength));
    node.recnos.erase(node.recnos.begin() + std::ptrdiff_t(i));
    node.countsFor = dbfcdx::CdxNode::kUnknownSize;
    std::array<std::uint8_t, kPage> encoded{};
    EXPECT_TRUE(dbfcdx::CdxEncodePage(node, format, encoded.data()));
    std::copy(encoded.begin(), encoded.end(), bytes);
    return lost;
}

// The open modes of the tables below: where the table is had alone the
// index can be made anew, beside a second process (which only reads) and
// read-only it cannot.
struct OpenMode {
    const char* name;
    int mode;
    bool beside;
    bool alone;
};
const std::vector<OpenMode>& OpenModes()
{
    static const std::vector<OpenMode> modes = {{"exklusiv", DBE_EXCLUSIVE, false, true},
                                                {"geteilt, allein", DBE_SHARED, false, true},
                                                {"geteilt neben einem zweiten Prozess", DBE_SHARED, true, false},
                                                {"nur lesen", DBE_READONLY, false, false}};
    return modes;
}

// An entry of NAME lost in a tree without page checks (another program's,
// an earlier version's, this engine's own file once recorded as written by
// another program too), and for comparison in this engine's own checked
// tree: a scope that begins and ends at the lost key is entered, then every
// key of NAME is sought, before any walk or count, in every open mode, at
// two opens one after the other. No seek answers "not found" (nor another
// record), and no scope stands empty, without an error: the miss, and the
// place of a scope's bound, have the tree held against the records first.
// Where the table is had alone the file is made anew (then everything is
// found); elsewhere the loss is reported.
TEST_F(DecodableDamageTest, ALostEntryIsNeverAnsweredNotFoundFromATreeItHasNotProven)
{
    MakeAlbum();
    if (HasFatalFailure()) return;
    const std::string cdxPath = folder_ + "/ALBUM.CDX";
    const std::string table = lxtest::ReadFile(file_);
    std::string lostFile = lxtest::ReadFile(cdxPath);
    const std::uint32_t lost = LoseEntry(lostFile, TagHeaders(lostFile).at("NAME"));
    const TableAnswers sound = Sound();
    std::string lostKey;
    for (const auto& [r, key] : sound.orders.front().keys)
        if (r == lost) lostKey = key;
    ASSERT_FALSE(lostKey.empty());
    struct Kind {
        const char* name;
        std::string bytes;
        bool checked;  // this engine's checks find the changed page
    };
    std::string marked = lostFile;
    marked[462] = 1;  // the directory header: another program writes it too
    const std::vector<Kind> kinds = {{"Datei eines anderen Programms", AsWrittenBy(lostFile, TreeKind::OtherProgram), false},
                                     {"Datei einer früheren Version", AsWrittenBy(lostFile, TreeKind::EarlierBuild), false},
                                     {"eigene Datei, als auch von einem anderen Programm geschrieben vermerkt", marked, false},
                                     {"eigene Datei mit Prüfsummen", lostFile, true}};
    for (const Kind& kind : kinds) {
        for (const OpenMode& m : OpenModes()) {
            lxtest::WriteFile(file_, table);
            lxtest::WriteFile(cdxPath, kind.bytes);
            for (int open = 1; open <= 2; ++open) {
                SCOPED_TRACE(std::string(kind.name) + ", " + m.name + ", Öffnung " + std::to_string(open) +
                             ", verlorener Eintrag von Satz " + std::to_string(lost));
                std::unique_ptr<OtherCopy> other;
                if (m.beside) {
                    other = std::make_unique<OtherCopy>(file_, DBE_READONLY);
                    ASSERT_TRUE(other->Open());
                }
                ASSERT_NE(dbe_Use(file_.c_str(), "", m.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
                int reported = 0;
                dbe_SetOrder(dbe_TagArea("NAME"));
                ASSERT_EQ(dbe_SetScope(lostKey.c_str(), lostKey.c_str()), 1) << dbe_LastError();
                if (dbe_GoTop() && dbe_LastErrorCode() == DBE_ERR_NONE) {
                    EXPECT_FALSE(dbe_Eof()) << "the scope of the lost key empty, without an error";
                    EXPECT_EQ(dbe_RecNo(), lost);
                } else {
                    ++reported;
                }
                dbe_SetScope(nullptr, nullptr);
                EXPECT_EQ(Compare(sound, reported, "NAME", false, Reads::SeeksFirst), "");
                if (!m.alone) {
                    EXPECT_GT(reported, 0) << "the lost entry reported";
                } else if (!kind.checked || open == 2) {
                    EXPECT_EQ(reported, 0) << "made anew by the open that has the table alone: " << dbe_LastError();
                }
                dbe_Close();
                if (other) {
                    EXPECT_EQ(other->End(), 0);
                }
                if (HasFatalFailure()) return;
            }
        }
    }
}

// A page of this engine's own file whose check no longer holds, though its
// tree reads as sound (one flipped byte of the check), is damage, never
// another program's write: reported (beside a second process and read-only)
// or made anew (where the table is had alone), the file never marked as
// written by another program and its checks kept; so an entry lost after
// it is reported or made anew as well, in every open mode.
TEST_F(DecodableDamageTest, AFailedCheckWithoutASignOfAnotherWriterIsDamage)
{
    MakeAlbum();
    if (HasFatalFailure()) return;
    const std::string cdxPath = folder_ + "/ALBUM.CDX";
    const std::string table = lxtest::ReadFile(file_), made = lxtest::ReadFile(cdxPath);
    const TableAnswers sound = Sound();
    std::string flipped = made;
    {
        std::vector<std::uint32_t> leaves, inner;
        TreePages(made, TagHeaders(made).at("NAME"), leaves, inner);
        const std::uint32_t page = leaves[leaves.size() / 2];
        const std::size_t slot = 24 + std::size_t(Le16(made, page + 2)) * std::uint8_t(made[page + 23]);
        flipped[page + slot] = char(flipped[page + slot] ^ 0x10);
    }
    for (const OpenMode& m : OpenModes()) {
        SCOPED_TRACE(m.name);
        lxtest::WriteFile(file_, table);
        lxtest::WriteFile(cdxPath, flipped);
        for (const bool entryLost : {false, true}) {
            SCOPED_TRACE(entryLost ? "dann ein Eintrag verloren" : "Prüfsumme gekippt");
            std::uint32_t lost = 0;
            if (entryLost) {
                std::string cdx = lxtest::ReadFile(cdxPath);
                lost = LoseEntry(cdx, TagHeaders(cdx).at("NAME"));
                lxtest::WriteFile(cdxPath, cdx);
            }
            std::unique_ptr<OtherCopy> other;
            if (m.beside) {
                other = std::make_unique<OtherCopy>(file_, DBE_READONLY);
                ASSERT_TRUE(other->Open());
            }
            ASSERT_NE(dbe_Use(file_.c_str(), "", m.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
            EXPECT_EQ(std::string(dbe_LastError()).find("anderen Programm"), std::string::npos) << dbe_LastError();
            int reported = 0;
            EXPECT_EQ(Compare(sound, reported, "NAME", false, Reads::SeeksFirst), "") << "Satz " << lost;
            EXPECT_GT(reported, 0) << "the damage reported";
            dbe_Close();
            if (other) {
                EXPECT_EQ(other->End(), 0);
            }
            const std::string cdx = lxtest::ReadFile(cdxPath);
            EXPECT_EQ(cdx[462], 0) << "recorded as written by another program";
            EXPECT_EQ(cdx[492], 1) << "the checks of every tree kept";
            if (m.alone) {
                // Made anew: the next open of the same mode answers right
                // without a report.
                ASSERT_NE(dbe_Use(file_.c_str(), "", m.mode, DBE_TYPE_FOX), 0) << dbe_LastError();
                reported = 0;
                EXPECT_EQ(Compare(sound, reported, "NAME", false, Reads::SeeksFirst), "");
                EXPECT_EQ(reported, 0) << dbe_LastError();
                dbe_Close();
            }
            if (HasFatalFailure()) return;
        }
    }
}

// ---------------------------------------------------------------------------
// Guards that another check does not stand in for: a small file each, that
// only the guard named finds.

// The records' walk in the order of `tag` of the open table; "" or what
// went wrong (a failure, with its reason).
std::string WalkIn(const char* tag, std::vector<std::uint32_t>& walk)
{
    walk.clear();
    const int order = dbe_TagArea(tag);
    if (order == 0) return std::string("kein Tag ") + tag;
    dbe_SetOrder(order);
    int ok = dbe_GoTop();
    for (; ok && !dbe_Eof() && walk.size() <= dbe_RecCount(); ok = dbe_Skip(1)) walk.push_back(dbe_RecNo());
    return ok ? "" : std::string("Fehler: ") + dbe_LastError();
}

// The records in the order of their names.
std::vector<std::uint32_t> ByName(const std::vector<std::string>& names)
{
    std::vector<std::uint32_t> order(names.size());
    for (std::uint32_t r = 1; r <= order.size(); ++r) order[r - 1] = r;
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return names[a - 1] < names[b - 1]; });
    return order;
}

class GuardTest : public dbetest::EngineTest {
protected:
    // A table of `count` records named "N<5 digits>" in a scrambled order,
    // with a one-letter field KIND ("x") and the tags given.
    std::vector<std::string> MakeTable(int count, const std::vector<std::array<const char*, 3>>& tags)
    {
        file_ = Path("GUARD.DBF");
        cdx_ = Path("GUARD.CDX");
        Create(file_, {{"Name", 'C', 10, 0}, {"Kind", 'C', 1, 0}});
        EXPECT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back("N" + std::to_string(10000 + (i * 37) % count));
            EXPECT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
            EXPECT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, names.back().c_str()), 1) << dbe_LastError();
            EXPECT_EQ(dbe_Replace("KIND", DBE_REPL_TEXT, "x"), 1) << dbe_LastError();
        }
        for (const auto& [name, key, condition] : tags)
            EXPECT_NE(dbe_IndexTag("", name, key, 0, 0, condition), 0) << dbe_LastError();
        EXPECT_EQ(dbe_Close(), 1) << dbe_LastError();
        return names;
    }

    std::string file_, cdx_;
};

// DropPages frees the pages of a tree that can be trusted only. Tag A's
// header was written with its dirty mark and a root from a change cut short,
// by an earlier version of the engine (its pages carry no checks): the root
// leads to a free page. Tag B, cut short too (its root past the file's end:
// its header reached the disk, its pages did not), is rebuilt first and
// takes that free page for its new root. A's old tree now reads as a sound
// tree (B's), but freed, B's root would be built over by A's rebuild. The
// tags are rebuilt in place where another process has the table open (here
// one that only reads); alone, the file is made anew.
TEST_F(GuardTest, ATreeCutShortGivesNoPageFreeEvenWhereItReadsAsSound)
{
    const std::vector<std::string> names =
        MakeTable(20, {{"B", "NAME", ""}, {"A", "UPPER(NAME)", ""}, {"C", "NAME", ""}});
    {
        auto cdx = dbfcdx::CdxFile::Open(cdx_, false);
        cdx->DeleteTag("C");
        cdx->Close();
    }
    std::string bytes = lxtest::ReadFile(cdx_);
    const std::uint32_t freePage = Le32(bytes, 4);
    ASSERT_NE(freePage, 0xFFFFFFFFu) << "the deleted tag's pages are free";
    const std::map<std::string, std::uint32_t> headers = TagHeaders(bytes);
    ASSERT_LT(headers.at("B"), headers.at("A")) << "B is rebuilt first";
    bytes[headers.at("B") + 480] = 1;
    PutLe32(bytes, headers.at("B"), std::uint32_t(bytes.size() + 4 * kPage));
    bytes[headers.at("A") + 480] = 1;
    bytes[headers.at("A") + 492] = 0;
    PutLe32(bytes, headers.at("A"), freePage);
    const std::string table = lxtest::ReadFile(file_);
    for (const bool besideAReader : {false, true}) {
        SCOPED_TRACE(besideAReader ? "geteilt neben einem lesenden Prozess" : "exklusiv");
        lxtest::WriteFile(file_, table);
        lxtest::WriteFile(cdx_, bytes);
        std::unique_ptr<OtherCopy> reader;
        if (besideAReader) {
            reader = std::make_unique<OtherCopy>(file_, DBE_READONLY);
            ASSERT_TRUE(reader->Open());
        }
        ASSERT_NE(dbe_Use(file_.c_str(), "", besideAReader ? DBE_SHARED : DBE_EXCLUSIVE, DBE_TYPE_FOX), 0)
            << dbe_LastError();
        std::vector<std::uint32_t> walk;
        EXPECT_EQ(WalkIn("B", walk), "");
        EXPECT_EQ(walk, ByName(names));
        EXPECT_EQ(WalkIn("A", walk), "");
        EXPECT_EQ(walk, ByName(names));
        dbe_Close();
        if (reader) {
            EXPECT_EQ(reader->End(), 0);
        }
        dbetest::ExpectSoundIndex(cdx_);
    }
}

// A record with two entries, which only the walk over the leaves finds on
// the way to a count: a leaf put back as it was before a change (the disk
// lost its write) that took one record out of it (its key changed; the
// entry went to the last leaf) and put another in. Its page check holds,
// and the tag's key count is what the header says. Counted in the order
// before any walk, the record that came in would be missing.
TEST_F(GuardTest, ALeafPutBackThatHoldsARecordTwiceFailsTheCount)
{
    std::vector<std::string> names = MakeTable(300, {{"LIVE", "NAME", ".NOT. DELETED()"}});
    const std::string before = lxtest::ReadFile(cdx_);
    std::vector<std::uint32_t> leaves, inner;
    TreePages(before, TagHeaders(before).at("LIVE"), leaves, inner);
    ASSERT_GE(leaves.size(), 3u);
    const std::uint32_t leaf = leaves[1];
    const LeafPage entries = ReadLeaf(before, leaf, 10, ' ');
    ASSERT_GE(entries.entries.size(), 4u);
    const std::uint32_t moved = entries.entries[1].recno;
    std::string name = entries.entries[2].key;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    ASSERT_EQ(dbe_Go(moved), 1);
    names[moved - 1] = "Z" + names[moved - 1];
    ASSERT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, names[moved - 1].c_str()), 1) << dbe_LastError();
    names.push_back(name + "a");
    ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
    ASSERT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, names.back().c_str()), 1) << dbe_LastError();
    ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
    std::string bytes = lxtest::ReadFile(cdx_);
    ASSERT_EQ(bytes.substr(leaf + 4, 8), before.substr(leaf + 4, 8)) << "the leaf kept its place";
    ASSERT_NE(bytes.substr(leaf, kPage), before.substr(leaf, kPage));
    bytes.replace(leaf, kPage, before, leaf, kPage);
    lxtest::WriteFile(cdx_, bytes);
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_READONLY, DBE_TYPE_FOX), 0) << dbe_LastError();
    dbe_SetOrder(dbe_TagArea("LIVE"));
    dbe_SetDeleted(1);
    const std::uint32_t count = dbe_QueryRecCount();
    EXPECT_TRUE(count == names.size() || std::string(dbe_LastError()).find("mehr als einen Eintrag") != std::string::npos)
        << count << " Sätze gezählt, " << dbe_LastError();
    dbe_SetDeleted(0);
    dbe_Close();
}

// Equal keys in another program's tree stand in the order of their record
// numbers; two swapped within a leaf (the page decodes, the keys are in
// order) would give a seek the later record for the first of its key.
// Only the decode's check of the record numbers among equal keys finds it
// on the way of a seek. Read by the engine where the file cannot be made
// anew (read-only), each entry still makes its record's key, no record has
// two and the count is the table's: the walk that holds the entries against
// the records finds it by the same order of its neighbours.
TEST_F(GuardTest, EqualKeysOutOfRecordOrderAreFoundByTheSeekThatReadsThem)
{
    MakeTable(20, {{"KIND", "KIND", ""}});
    std::string bytes = AsWrittenBy(lxtest::ReadFile(cdx_), TreeKind::OtherProgram);
    const std::uint32_t header = TagHeaders(bytes).at("KIND");
    const std::uint32_t root = Le32(bytes, header);
    ASSERT_TRUE(Le16(bytes, root) & 2) << "one leaf";
    const LeafPage leaf = ReadLeaf(bytes, root, 1, ' ');
    ASSERT_EQ(leaf.entries.size(), 20u);
    PutRecno(bytes, leaf, leaf.entries[0], leaf.entries[1].recno);
    PutRecno(bytes, leaf, leaf.entries[1], leaf.entries[0].recno);
    lxtest::WriteFile(cdx_, bytes);
    {
        auto cdx = dbfcdx::CdxFile::Open(cdx_, true);
        dbfcdx::CdxTag* kind = cdx->FindTag("KIND");
        ASSERT_NE(kind, nullptr);
        try {
            dbfcdx::CdxCursor cursor;
            ASSERT_TRUE(kind->SeekExact("x", cursor));
            EXPECT_EQ(cursor.RecNo(), 1u) << "the first record of the key";
        } catch (const dbfcdx::CdxError& e) {
            EXPECT_NE(std::string(e.what()).find("Reihenfolge"), std::string::npos) << e.what();
        }
    }
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_READONLY, DBE_TYPE_FOX), 0) << dbe_LastError();
    dbe_SetOrder(dbe_TagArea("KIND"));
    if (dbe_Seek("x")) {
        EXPECT_EQ(dbe_RecNo(), 1u) << "the first record of the key";
    } else {
        EXPECT_NE(std::string(dbe_LastError()).find("Reihenfolge"), std::string::npos) << dbe_LastError();
    }
    dbe_Close();
}

// A tag's definition changed in a bit that still reads (the order flag):
// only the header's checksum tells it from the tag as it was made; read as
// it stands, the tag would walk backwards.
TEST_F(GuardTest, AHeaderWhoseOrderFlagFlippedIsNotReadAsAnotherTag)
{
    const std::vector<std::string> names = MakeTable(20, {{"NAME", "NAME", ""}});
    std::string bytes = lxtest::ReadFile(cdx_);
    const std::uint32_t header = TagHeaders(bytes).at("NAME");
    bytes[header + 502] = 1;
    lxtest::WriteFile(cdx_, bytes);
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    const std::string note = dbe_LastError();
    std::vector<std::uint32_t> walk;
    const std::string walked = WalkIn("NAME", walk);
    if (walked.empty()) {
        EXPECT_EQ(walk, ByName(names)) << "walked as the tag was made";
    } else {
        // (Set aside with the file: the open said so.)
        EXPECT_NE(note.find("Prüfsumme"), std::string::npos) << walked << "; " << note;
    }
    dbe_Close();
}

// A leaf's right link that skips a leaf, in trees without page checks (an
// index of an earlier version): the order of the keys still holds across
// the link, so only the back link of the leaf it leads to tells it, in a
// walk of the order and in a count that reads the leaves (a FOR tag's).
TEST_F(GuardTest, ARightLinkThatSkipsALeafIsFoundByTheLinkBack)
{
    const std::vector<std::string> names =
        MakeTable(1000, {{"NAME", "NAME", ""}, {"LIVE", "NAME", ".NOT. DELETED()"}});
    std::string bytes = lxtest::ReadFile(cdx_);
    bytes[492] = 0;
    for (const auto& [name, header] : TagHeaders(bytes)) {
        bytes[header + 492] = 0;
        std::vector<std::uint32_t> leaves, inner;
        TreePages(bytes, header, leaves, inner);
        ASSERT_GE(leaves.size(), 4u) << name;
        const std::size_t m = leaves.size() / 2;
        PutLe32(bytes, leaves[m] + 8, leaves[m + 2]);
    }
    const std::string damaged = bytes;
    for (const int mode : {DBE_READONLY, DBE_EXCLUSIVE}) {
        SCOPED_TRACE(mode == DBE_READONLY ? "nur lesen" : "exklusiv");
        lxtest::WriteFile(cdx_, damaged);
        ASSERT_NE(dbe_Use(file_.c_str(), "", mode, DBE_TYPE_FOX), 0) << dbe_LastError();
        std::vector<std::uint32_t> walk;
        const std::string walked = WalkIn("NAME", walk);
        EXPECT_TRUE(walked.find("Geschwisterverweise") != std::string::npos || walk == ByName(names))
            << walk.size() << " Sätze, " << walked;
        dbe_SetOrder(dbe_TagArea("LIVE"));
        dbe_SetDeleted(1);
        const std::uint32_t count = dbe_QueryRecCount();
        EXPECT_TRUE(std::string(dbe_LastError()).find("Geschwisterverweise") != std::string::npos || count == names.size())
            << count << " Sätze gezählt, " << dbe_LastError();
        dbe_SetDeleted(0);
        dbe_Close();
    }
}

// The free list of a file closed cleanly leads to a leaf of a tree (a link
// changed in the directory's header). The page's form (a free page holds
// its link and zeros only) ends the list there; taken, the page would be
// built over by the next split, and tag B's leaf gone.
TEST_F(GuardTest, AFreeListThatLeadsIntoATreeEndsThere)
{
    const std::vector<std::string> names =
        MakeTable(200, {{"A", "NAME", ""}, {"B", "UPPER(NAME)", "KIND = 'x'"}});
    std::string bytes = lxtest::ReadFile(cdx_);
    std::vector<std::uint32_t> leaves, inner;
    TreePages(bytes, TagHeaders(bytes).at("B"), leaves, inner);
    ASSERT_GE(leaves.size(), 2u);
    PutLe32(bytes, 4, leaves[leaves.size() / 2]);
    lxtest::WriteFile(cdx_, bytes);

    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    // Records B leaves out, at the end of A's order: A's last leaf splits.
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
        ASSERT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, ("Z" + std::to_string(100 + i)).c_str()), 1) << dbe_LastError();
        ASSERT_EQ(dbe_Replace("KIND", DBE_REPL_TEXT, "y"), 1) << dbe_LastError();
    }
    ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
    std::vector<std::uint32_t> walk;
    EXPECT_EQ(WalkIn("B", walk), "");
    EXPECT_EQ(walk, ByName(names));
    dbe_Close();
    dbetest::ExpectSoundIndex(cdx_);
}

// Damage found while another copy has the table open: nothing can be made
// anew, and the message says what happens instead (every read that meets it
// reports it; the next open that has the album alone makes the index anew).
// That open is a shared one here, with nobody else using the table: the
// file was made anew at once, its answers are right without a report.
using SharedDamageTest = GuardTest;
TEST_F(SharedDamageTest, DamageFoundWhileAnotherCopyHasTheAlbumOpenIsMadeAnewByTheNextOpenThatHasItAlone)
{
    const std::vector<std::string> names = MakeTable(400, {{"NAME", "NAME", ""}});
    std::string bytes = lxtest::ReadFile(cdx_);
    std::vector<std::uint32_t> leaves, inner;
    TreePages(bytes, TagHeaders(bytes).at("NAME"), leaves, inner);
    ASSERT_GE(leaves.size(), 3u);
    PutLe16(bytes, leaves[1] + 2, Le16(bytes, leaves[1] + 2) - 1u);  // a key count that dropped
    lxtest::WriteFile(cdx_, bytes);
    {
        OtherCopy other(file_);
        ASSERT_TRUE(other.Open());
        ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
        for (int round = 0; round < 2; ++round) {
            std::vector<std::uint32_t> walk;
            const std::string walked = WalkIn("NAME", walk);
            EXPECT_NE(walked.find("der Index wird neu aufgebaut, sobald ein Programm das Album allein öffnet"),
                      std::string::npos)
                << "round " << round << ": " << walk.size() << " Sätze, " << walked;
        }
        dbe_Close();
        EXPECT_EQ(other.End(), 0);
    }
    EXPECT_NE(lxtest::ReadFile(cdx_)[493], 0) << "the damage is recorded in the file";
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    std::vector<std::uint32_t> walk;
    EXPECT_EQ(WalkIn("NAME", walk), "");
    EXPECT_EQ(walk, ByName(names));
    dbe_Close();
    dbetest::ExpectSoundIndex(cdx_);
    EXPECT_EQ(lxtest::ReadFile(cdx_)[493], 0);
}

// Two versions of the engine on one album: an older one, that knows no page
// checks and no counts, keeps the album open beside this one and writes in
// shared use. It writes the directory header (without the byte that says
// every tree carries its checks, and without the counts) and the pages it
// changes (without their checks), but not the headers of the tags whose
// root stays: those still say "checked", with the key count of before. This
// engine then takes no tree for damaged (no false report, no read refused),
// while the older one keeps the album open, and answers right; the next
// open that has the table alone answers right too and does not make the
// file anew (the older engine would write it again without checks): the
// file records that another writer writes it, and claims no checks or
// counts.
TEST_F(GuardTest, AnOlderEngineWritingBesideThisOneLeavesNoFalseDamage)
{
    std::vector<std::string> names = MakeTable(300, {{"NAME", "NAME", ""}, {"LIVE", "NAME", ".NOT. DELETED()"}});
    // (A build fills its leaves: room is made in the first two, by names
    // that move to the last.)
    std::vector<std::uint32_t> nameLeaves, nameInner;
    const std::string built = lxtest::ReadFile(cdx_);
    TreePages(built, TagHeaders(built).at("NAME"), nameLeaves, nameInner);
    ASSERT_GE(nameLeaves.size(), 3u);
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    std::vector<std::string> roomAfter;
    for (std::size_t i = 0; i < 8; ++i) {
        const LeafPage leaf = ReadLeaf(built, nameLeaves[i % 2], 10, ' ');
        const std::uint32_t r = leaf.entries.at(20 + 5 * i).recno;
        ASSERT_EQ(dbe_Go(r), 1);
        names[r - 1] = "Z" + names[r - 1];
        ASSERT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, names[r - 1].c_str()), 1) << dbe_LastError();
        std::string after = leaf.entries.at(3 + 5 * i).key;
        while (!after.empty() && after.back() == ' ') after.pop_back();
        roomAfter.push_back(after + "a");
    }
    ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
    const std::string before = lxtest::ReadFile(cdx_);
    // The older engine's change: records among the others, in the leaves
    // with room (the leaves change in place, the trees above them stay).
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    for (std::size_t i = 0; i < 5; ++i) {
        names.push_back(roomAfter[i]);
        ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
        ASSERT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, names.back().c_str()), 1) << dbe_LastError();
        ASSERT_EQ(dbe_Replace("KIND", DBE_REPL_TEXT, "x"), 1) << dbe_LastError();
    }
    ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
    std::string older = lxtest::ReadFile(cdx_);
    // The pages it changed carry no check: the four bytes after the entries
    // are free space to it.
    std::map<std::uint32_t, int> keyLengthOf;  // tree page -> key length
    std::vector<std::uint32_t> headers{0};
    for (const auto& [name, header] : TagHeaders(older)) headers.push_back(header);
    for (const std::uint32_t header : headers) {
        std::vector<std::uint32_t> leaves, inner;
        TreePages(older, header, leaves, inner);
        for (const std::uint32_t page : leaves) keyLengthOf[page] = Le16(older, header + 12);
        for (const std::uint32_t page : inner) keyLengthOf[page] = Le16(older, header + 12);
    }
    int unchecked = 0;
    for (const auto& [page, keyLength] : keyLengthOf) {
        if (page + kPage <= before.size() && before.compare(page, kPage, older, page, kPage) == 0) continue;
        EXPECT_TRUE(Le16(older, page) & 2) << "only leaves changed (page " << page << ")";
        const int count = Le16(older, page + 2);
        const std::size_t slot = page + ((Le16(older, page) & 2) ? 24 + std::size_t(count) * std::uint8_t(older[page + 23])
                                                                 : 12 + std::size_t(count) * std::size_t(keyLength + 8));
        PutLe32(older, slot, 0);
        ++unchecked;
    }
    ASSERT_GT(unchecked, 0);
    // The directory header as it writes it; a tag header it left as it was.
    older[492] = 0;
    std::fill(older.begin() + 456, older.begin() + 464, '\0');
    int stale = 0;
    for (const auto& [name, header] : TagHeaders(older)) {
        if (Le32(before, header) != Le32(older, header)) continue;
        older.replace(header, 1024, before, header, 1024);
        ++stale;
    }
    ASSERT_EQ(stale, 2) << "the tag headers still say checked, with the count of before";
    lxtest::WriteFile(cdx_, older);

    // This engine beside the older one (which keeps the album open), again
    // and again: every order walked, every name found, the live records
    // counted; no error.
    auto answersRight = [&](const std::string& when) {
        SCOPED_TRACE(when);
        for (const char* tag : {"NAME", "LIVE"}) {
            std::vector<std::uint32_t> walk;
            EXPECT_EQ(WalkIn(tag, walk), "") << tag;
            EXPECT_EQ(walk, ByName(names)) << tag;
            dbe_SetOrder(dbe_TagArea(tag));
            dbe_SetDeleted(1);
            EXPECT_EQ(dbe_QueryRecCount(), names.size()) << tag << ": " << dbe_LastError();
            dbe_SetDeleted(0);
            dbe_SetExact(1);
            for (std::size_t r = 1; r <= names.size(); ++r) {
                EXPECT_NE(dbe_Seek(names[r - 1].c_str()), 0) << tag << " " << names[r - 1] << ": " << dbe_LastError();
                EXPECT_EQ(dbe_RecNo(), r);
            }
        }
        EXPECT_EQ(dbe_Query("NAME >= 'N1'"), 1) << dbe_LastError();
        EXPECT_EQ(dbe_QueryRecCount(), names.size()) << dbe_LastError();
        dbe_Query("");
    };
    {
        OtherCopy olderEngine(file_, DBE_READONLY);
        ASSERT_TRUE(olderEngine.Open());
        for (int round = 0; round < 3; ++round) {
            ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
            answersRight("beside the older engine, round " + std::to_string(round));
            dbe_Close();
        }
        EXPECT_EQ(olderEngine.End(), 0);
    }
    EXPECT_TRUE(lxtest::ReadFile(cdx_) == older) << "not made anew while the older engine had the album open";
    // Alone: answering right, not made anew, and said so.
    struct stat beforeAlone {};
    ASSERT_EQ(::stat(cdx_.c_str(), &beforeAlone), 0);
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
    answersRight("alone");
    dbe_Close();
    struct stat afterAlone {};
    ASSERT_EQ(::stat(cdx_.c_str(), &afterAlone), 0);
    EXPECT_EQ(afterAlone.st_ino, beforeAlone.st_ino) << "made anew";
    const std::string kept = lxtest::ReadFile(cdx_);
    EXPECT_EQ(kept[462], 1) << "another writer recorded";
    EXPECT_EQ(kept[492], 0);
    EXPECT_EQ(kept[460], 0);
    dbetest::ExpectSoundIndex(cdx_);
}
}  // namespace
