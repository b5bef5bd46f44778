// A tag's entries read without the records: dbe_TagEntries hands over each
// entry's key and record number, and a query with few hits shown in a tag's
// order takes its order from the same walk over the tag's entries.

#include "dbe_test_util.h"

#include "platform/dbf/engine_settings.h"
#include "platform/dbf/file_io.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using dbetest::EngineTest;

struct TEntry {
    std::uint32_t recno = 0;
    std::string text;  // character keys
    double number = 0;
    bool operator==(const TEntry&) const = default;
};

std::vector<TEntry> Entries(int order)
{
    std::vector<TEntry> out;
    const int ok = dbe_TagEntries(
        order,
        [](void* context, const DbeTagEntry* e) {
            auto* list = static_cast<std::vector<TEntry>*>(context);
            list->push_back({e->recno, e->text ? std::string(e->text, std::size_t(e->length)) : std::string(),
                             e->number});
            return 1;
        },
        &out);
    EXPECT_EQ(ok, 1) << dbe_LastError();
    return out;
}

// The program's kind of sort-weight table: every byte its own weight, a few
// moved behind others (no two bytes share one).
std::array<unsigned char, 256> Umlautgewichte()
{
    std::array<unsigned char, 256> w{};
    int position = 0;
    for (int c = 0; c < 256; ++c) {
        if (c == 0xE4)
            continue;
        w[std::size_t(c)] = static_cast<unsigned char>(position++);
        if (c == 'a')
            w[0xE4] = static_cast<unsigned char>(position++);
    }
    return w;
}

// The Julian day number of a "yyyymmdd" date.
long JulianDay(const std::string& d)
{
    const long y = std::stol(d.substr(0, 4)), m = std::stol(d.substr(4, 2)), day = std::stol(d.substr(6, 2));
    const long a = (14 - m) / 12, y2 = y + 4800 - a, m2 = m + 12 * a - 3;
    return day + (153 * m2 + 2) / 5 + 365 * y2 + y2 / 4 - y2 / 100 + y2 / 400 - 32045;
}

class TagEntriesTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        file_ = Path("ENTRIES.DBF");
        Create(file_, {{"NAME", 'C', 12, 0}, {"BYTES", 'N', 10, 0}, {"DAY", 'D', 8, 0}, {"FLAG", 'L', 1, 0}});
    }
    void TearDown() override
    {
        dbf::SetIoReadFaultHook(nullptr);
        dbf::Settings().sparseOrderLimit = dbf::EngineSettings().sparseOrderLimit;
        EngineTest::TearDown();
    }

    // `count` records of names with equal ones among them (and umlauts,
    // blanks), sizes, dates and flags; every `deleted`-th deleted.
    void Fill(int count, int deleted)
    {
        ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        std::mt19937 rng(7);
        const char* names[] = {"", "anna", "\xE4rger", "berta", "Anna", "zeta", "a b", "\xE4", "b"};
        for (int i = 1; i <= count; ++i) {
            ASSERT_EQ(dbe_AppendBlank(), 1) << dbe_LastError();
            const std::string name = names[rng() % std::size(names)];
            const double bytes = double(rng() % 50) * 1000 + (i % 3 == 0 ? 0 : i);
            const std::string day = "2024" + std::string(rng() % 2 ? "01" : "12") + std::to_string(10 + rng() % 18);
            const char flag = rng() % 2 ? 'T' : 'F';
            ASSERT_EQ(dbe_Replace("NAME", DBE_REPL_TEXT, name.c_str()), 1);
            ASSERT_EQ(dbe_Replace("BYTES", DBE_REPL_DOUBLE, &bytes), 1);
            ASSERT_EQ(dbe_Replace("DAY", DBE_REPL_DTOS, day.c_str()), 1);
            ASSERT_EQ(dbe_Replace("FLAG", DBE_REPL_LOGICAL, &flag), 1);
            if (deleted > 0 && i % deleted == 0) {
                ASSERT_EQ(dbe_Delete(), 1);
            }
        }
        ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
    }

    std::string file_;
};

// Each tag's entries as the records make them: the key of every record the
// tag's condition takes in, in the tag's order (equal keys by record
// number), whatever the sort weights, a descending tag in stored order.
TEST_F(TagEntriesTest, EveryEntryWithItsKeyInStoredOrder)
{
    const std::array<unsigned char, 256> weights = Umlautgewichte();
    dbe_SysProp(DBE_PROP_SORT_WEIGHTS, reinterpret_cast<intptr_t>(weights.data()));
    Fill(300, 7);
    if (HasFatalFailure())
        return;
    struct TTag {
        const char* name;
        const char* key;
        int descending;
        const char* condition;
    };
    const TTag tags[] = {
        {"NAME", "NAME", 0, ""},           {"LNAME", "LOWER(NAME)", 1, ".NOT. DELETED()"},
        {"BYTES", "BYTES", 0, ".NOT. DELETED()"}, {"DAY", "DAY", 0, "FLAG"},
        {"FLAG", "FLAG", 0, ""},
    };
    for (const TTag& t : tags)
        ASSERT_NE(dbe_IndexTag("", t.name, t.key, t.descending, 0, t.condition), 0) << dbe_LastError();
    for (const TTag& t : tags) {
        const int order = dbe_TagArea(t.name);
        ASSERT_GT(order, 0);
        EXPECT_EQ(std::string(dbe_IndexFor(order)), t.condition) << t.name;
        // The model: every record the condition takes, its key from the
        // record, sorted by the stored key (the weights) and record number.
        std::vector<std::tuple<std::string, TEntry>> model;
        dbe_SetOrder(0);
        for (std::uint32_t r = 1; r <= dbe_RecCount(); ++r) {
            ASSERT_EQ(dbe_Go(r), 1);
            if (*t.condition && !dbe_EvalLogical(t.condition))
                continue;
            TEntry e;
            e.recno = r;
            std::string sortKey;
            if (dbe_EvalTest(t.key) == 1) {
                e.text = dbe_EvalString(t.key);
                e.text.resize(12, ' ');
                for (char c : e.text)
                    sortKey += char(weights[static_cast<unsigned char>(c)]);
            } else if (std::string(t.name) == "FLAG") {
                e.number = dbe_GetLogical("FLAG") ? 1 : 0;
                sortKey = e.number ? "T" : "F";
            } else {
                e.number = std::string(t.name) == "DAY" ? double(JulianDay(dbe_GetString("DAY")))
                                                         : std::stod(dbe_GetTrimString("BYTES"));
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%020.3f", e.number);
                sortKey = buffer;
            }
            char number[16];
            std::snprintf(number, sizeof number, "%010u", r);
            model.emplace_back(sortKey + number, e);
        }
        std::sort(model.begin(), model.end(), [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
        std::vector<TEntry> expected;
        for (const auto& m : model)
            expected.push_back(std::get<1>(m));
        EXPECT_EQ(Entries(order), expected) << t.name;
    }
}

// The visit may stop the walk; a table of weights with two bytes of one
// weight cannot give its keys back as text; no such order fails.
TEST_F(TagEntriesTest, AStopAndWhatCannotBeGiven)
{
    Fill(50, 0);
    if (HasFatalFailure())
        return;
    ASSERT_NE(dbe_IndexTag("", "BYTES", "BYTES", 0, 0, ""), 0) << dbe_LastError();
    int seen = 0;
    EXPECT_EQ(dbe_TagEntries(
                  dbe_TagArea("BYTES"), [](void* c, const DbeTagEntry*) { return ++*static_cast<int*>(c) < 5 ? 1 : 0; },
                  &seen),
              1);
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(dbe_TagEntries(99, [](void*, const DbeTagEntry*) { return 1; }, nullptr), 0);
    EXPECT_NE(std::string(dbe_LastError()), "");

    std::array<unsigned char, 256> folded{};
    for (int c = 0; c < 256; ++c)
        folded[std::size_t(c)] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    dbe_SysProp(DBE_PROP_SORT_WEIGHTS, reinterpret_cast<intptr_t>(folded.data()));
    ASSERT_NE(dbe_IndexTag("", "NAME", "NAME", 0, 0, ""), 0) << dbe_LastError();
    EXPECT_EQ(dbe_TagEntries(dbe_TagArea("NAME"), [](void*, const DbeTagEntry*) { return 1; }, nullptr), 0);
    EXPECT_NE(std::string(dbe_LastError()).find("Text"), std::string::npos) << dbe_LastError();
}

// A query with a few thousand hits shown in a tag's order: its walk equals
// the tag's own walk (equal keys by record number, deleted records hidden,
// a descending tag), and neither its order nor its count reads a record;
// the moves read the records they stand on.
TEST_F(TagEntriesTest, FewHitsInATagsOrderAreOrderedByItsEntries)
{
    constexpr int kRecords = 9000;
    Fill(kRecords, 11);
    if (HasFatalFailure())
        return;
    ASSERT_NE(dbe_IndexTag("", "NAME", "NAME", 0, 0, ".NOT. DELETED()"), 0) << dbe_LastError();
    ASSERT_NE(dbe_IndexTag("", "DNAME", "NAME", 1, 0, ""), 0) << dbe_LastError();
    ASSERT_NE(dbe_IndexTag("", "BYTES", "BYTES", 0, 0, ".NOT. DELETED()"), 0) << dbe_LastError();
    ASSERT_EQ(dbe_Close(), 1);
    ASSERT_NE(dbe_Use(file_.c_str(), "", DBE_SHARED, DBE_TYPE_FOX), 0) << dbe_LastError();
    dbe_SetAreaDeleted(1);
    const std::string datei = file_;
    int reads = 0;
    for (const char* tag : {"NAME", "DNAME", "BYTES"}) {
        // The walk of the tag without the shortcut, the query's hits kept.
        auto walk = [&](bool sorted, bool countReads) {
            dbf::Settings().sparseOrderLimit = sorted ? dbf::EngineSettings().sparseOrderLimit : 0;
            dbe_SetOrder(0);
            EXPECT_EQ(dbe_Query("MOD(BYTES, 3) = 1 .OR. NAME = \"anna\""), 1) << dbe_LastError();
            dbe_SetOrder(dbe_TagArea(tag));
            reads = 0;
            if (countReads)
                dbf::SetIoReadFaultHook([&](const std::string& path) {
                    reads += path == datei ? 1 : 0;
                    return false;
                });
            const std::uint32_t count = dbe_QueryRecCount();
            EXPECT_EQ(dbe_GoTop(), 1) << dbe_LastError();
            dbf::SetIoReadFaultHook(nullptr);
            std::vector<std::uint32_t> seen;
            for (; !dbe_Eof(); dbe_Skip(1))
                seen.push_back(dbe_RecNo());
            EXPECT_EQ(seen.size(), count) << tag;
            return seen;
        };
        const std::vector<std::uint32_t> walked = walk(false, false);
        ASSERT_GT(walked.size(), 2000u) << tag;
        ASSERT_LT(walked.size(), std::size_t(dbf::EngineSettings().sparseOrderLimit)) << tag;
        const std::vector<std::uint32_t> sorted = walk(true, true);
        EXPECT_EQ(sorted, walked) << tag;
        // The count and the first record: a few reads, not one per hit.
        EXPECT_LT(reads, 20) << tag;
        // Backwards too.
        std::vector<std::uint32_t> back;
        for (dbe_GoBottom(); !dbe_Bof(); dbe_Skip(-1)) {
            back.insert(back.begin(), dbe_RecNo());
            if (back.size() > walked.size())
                break;
        }
        EXPECT_EQ(back, walked) << tag;
        // From a record that is no hit, the next (previous) hit is the one
        // after (before) it in the tag's walk.
        dbe_Query("");
        std::vector<std::uint32_t> alle;
        for (dbe_GoTop(); !dbe_Eof(); dbe_Skip(1))
            alle.push_back(dbe_RecNo());
        EXPECT_EQ(dbe_Query("MOD(BYTES, 3) = 1 .OR. NAME = \"anna\""), 1) << dbe_LastError();
        int geprueft = 0;
        for (std::size_t i = 1; i + 1 < alle.size() && geprueft < 40; i += 97) {
            const std::uint32_t r = alle[i];
            if (std::find(walked.begin(), walked.end(), r) != walked.end())
                continue;
            ++geprueft;
            std::uint32_t danach = 0, davor = 0;
            for (std::size_t k = i + 1; k < alle.size() && danach == 0; ++k)
                if (std::find(walked.begin(), walked.end(), alle[k]) != walked.end())
                    danach = alle[k];
            for (std::size_t k = i; k-- > 0 && davor == 0;)
                if (std::find(walked.begin(), walked.end(), alle[k]) != walked.end())
                    davor = alle[k];
            ASSERT_EQ(dbe_Go(r), 1);
            dbe_Skip(1);
            EXPECT_EQ(dbe_Eof() ? 0u : dbe_RecNo(), danach) << tag << " after " << r;
            if (davor != 0) {
                ASSERT_EQ(dbe_Go(r), 1);
                dbe_Skip(-1);
                EXPECT_EQ(dbe_RecNo(), davor) << tag << " before " << r;
            }
        }
        EXPECT_GT(geprueft, 20) << tag;
    }
}

}  // namespace
