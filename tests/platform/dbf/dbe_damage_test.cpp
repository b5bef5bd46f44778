// Damaged index pages: zeros, random bytes, a flipped bit or a file cut
// short, in a leaf, an inner node or the header of each kind of tag (wide,
// descending, FOR, unique, numeric, composed keys under the program's
// sort-weight table), in the free list and the tag directory. The pages are
// found from outside, by reading the file as its format describes it. A
// writer that opens the damaged table answers every seek and every walk of
// every order right (as a rebuild's) or with an error (never "not found"
// or "end" without one), and the next open is right: every seek and walk,
// and the changes that follow (which take pages from the free list), agree
// with a rebuild. LUMADEX_DAMAGE_ROUNDS sets how many files of random
// bytes and of a flipped bit each place gets (3).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "crash_model.h"
#include "dbe_test_util.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kPage = 512;

std::uint32_t Le32(const std::string& b, std::size_t at)
{
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint32_t Be32(const std::string& b, std::size_t at)
{
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
}
std::uint16_t Le16(const std::string& b, std::size_t at)
{
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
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

TEST_F(DamageTest, ADamagedIndexAnswersRightOrReportsAndTheNextOpenIsRight)
{
    MakeTable();
    if (HasFatalFailure()) return;
    const std::string cdxPath = folder_ + "/MODEL.CDX";
    const std::string table = lxtest::ReadFile(file_), memo = lxtest::ReadFile(folder_ + "/MODEL.FPT"),
                      cdx = lxtest::ReadFile(cdxPath);
    const std::vector<Target> targets = Targets(cdx);
    ASSERT_GE(targets.size(), 2u + 3u * crashmodel::Tags().size()) << "every tag's pages found";
    int files = 0, withReports = 0, wrong = 0;
    std::mt19937 rng(7);
    for (const Target& target : targets) {
        for (Harm harm : {Harm::Zeros, Harm::Random, Harm::Bit, Harm::Cut}) {
            for (int n = 0; n < (harm == Harm::Bit || harm == Harm::Random ? Rounds() : 1); ++n) {
                SCOPED_TRACE(target.what + " bei " + std::to_string(target.offset) + ", " + HarmName(harm) + " (" +
                             std::to_string(n) + ")");
                ++files;
                lxtest::WriteFile(file_, table);
                lxtest::WriteFile(folder_ + "/MODEL.FPT", memo);
                lxtest::WriteFile(cdxPath, Damage(cdx, target, harm, rng));
                // The damaged table opens, and every answer is right or an error.
                ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
                int reported = 0;
                const std::string answers = Examine(orders_, reported);
                EXPECT_EQ(answers, "");
                withReports += reported > 0;
                wrong += !answers.empty();
                ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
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
                // rebuild.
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
    std::printf("%d beschädigte Indexdateien: bei %d wurde ein Schaden gemeldet, %d gaben falsche Antworten ohne Fehler\n",
                files, withReports, wrong);
    std::fflush(stdout);  // (before a later test forks)
}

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

}  // namespace
