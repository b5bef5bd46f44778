// Whole-table operations: creating, packing (memo file compacted too),
// zapping, copying the visible records and appending from another table.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "dbe_test_util.h"
#include "io_seam_datei.h"
#include "platform/dbf/file_io.h"

namespace dbetest {
namespace {

// Fixture for whole-table tests: MakeFive builds a memo table to work on, and Names reads back
// what the selected area shows in its current order.
class TablesTest : public EngineTest {
protected:
    // Five records R1..R5, each with a memo "memo <n>" of growing size.
    std::string MakeFive(const std::string& name = "FIVE.DBF")
    {
        // The table is opened exclusively and stays open and selected, so callers go on working in
        // this area.
        std::string file = MakeSample(name);
        EXPECT_NE(dbe_Use(file.c_str(), nullptr, DBE_EXCLUSIVE, 2), 0);
        for (int i = 1; i <= 5; ++i) {
            AppendNamed(1, i);
            // Each memo is "memo " plus one digit (6 bytes) and 100·i dots: R1 has 106 bytes and
            // R5 has 506. The later GetBlobLength checks rely on these sizes.
            std::string memo = "memo " + std::to_string(i) + std::string(size_t(100 * i), '.');
            EXPECT_EQ(dbe_Replace("NOTIZ", DBE_REPL_MEMO, memo.c_str()), 1);
        }
        return file;
    }
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        // The walk runs from top to end with the area's current filters, so hidden deleted records
        // and query misses are left out of the list.
        for (dbe_GoTop(); !dbe_Eof(); dbe_Skip(1)) names.push_back(Name());
        return names;
    }
};

TEST_F(TablesTest, CreateCheckedDefinitions)
{
    // The last argument announces three fields. A refused definition does not use up one of the
    // three, which is why "More" is rejected further down.
    uint16_t area = dbe_CreateNew(Path("NEW").c_str(), "XXXXXXXXXX", 2, 3);
    ASSERT_NE(area, 0);
    // Five bad definitions are refused: a name starting with a digit, a zero width, a C width of
    // 255, more decimals than the N width allows, and an unknown type.
    EXPECT_EQ(dbe_CreateField("1bad", 'C', 5, 0), 0);
    EXPECT_EQ(dbe_CreateField("Name", 'C', 0, 0), 0);
    EXPECT_EQ(dbe_CreateField("Name", 'C', 255, 0), 0);
    EXPECT_EQ(dbe_CreateField("Amount", 'N', 4, 3), 0);
    EXPECT_EQ(dbe_CreateField("Other", 'X', 4, 0), 0);
    EXPECT_EQ(dbe_CreateField("Name", 'C', 30, 0), 1);
    // The name differs from "Name" only in case, so field names are compared without regard to
    // case.
    EXPECT_EQ(dbe_CreateField("NAME", 'C', 30, 0), 0) << "duplicate";
    EXPECT_EQ(dbe_CreateField("Amount", 'N', 4, 2), 1);
    // The width asked for a date field is ignored; the stored width stays 8, as the DAY check
    // below shows.
    EXPECT_EQ(dbe_CreateField("Day", 'D', 99, 0), 1) << "date width is fixed";
    EXPECT_EQ(dbe_CreateField("More", 'L', 1, 0), 0) << "more than announced";
    ASSERT_EQ(dbe_CreateExec(), 1) << dbe_LastError();
    EXPECT_EQ(dbe_WorkArea(""), area);
    EXPECT_STREQ(dbe_Alias(), "NEW");
    EXPECT_EQ(dbe_FieldWidth("DAY"), 8);
    EXPECT_TRUE(std::filesystem::exists(Path("NEW.DBF")));
    // No memo field was defined, so no memo file is made.
    EXPECT_FALSE(std::filesystem::exists(Path("NEW.FPT")));
    dbe_Close();
    EXPECT_EQ(dbe_SysProp(DBE_PROP_AREA_IN_USE, area), 0);
    // Creating over an open table is refused and leaves it intact.
    ASSERT_NE(dbe_Use(Path("NEW.DBF").c_str(), nullptr, DBE_SHARED, 2), 0);
    // The target path is the table that is still open in shared mode.
    dbe_CreateNew(Path("NEW.DBF").c_str(), "XXXXXXXXXX", 2, 1);
    dbe_CreateField("A", 'C', 1, 0);
    EXPECT_EQ(dbe_CreateExec(), 0);
    EXPECT_NE(std::string(dbe_LastError()), "");
    dbe_Select(dbe_WorkArea("NEW"));
    // The refused creation left the open table with its three original fields.
    EXPECT_EQ(dbe_FieldCount(), 3);
}

// A creation that a full or write-protected medium stops (the first write of
// the table's or the memo file's header refused through the seam) fails
// with the system's reason and takes back every file it brought into being;
// a memo file that was there before it is left.
TEST_F(TablesTest, ACreationThatFailsLeavesNoFileBehind)
{
    struct Case {
        const char* name;
        const char* refusedFile;  // the first write to it fails
        int error;
        bool memoThereBefore;
    };
    const Case cases[] = {
        {"the table's header on a full medium", "NEU.DBF", ENOSPC, false},
        {"the memo file's header on a full medium", "NEU.FPT", ENOSPC, false},
        {"the table's header on a write-protected medium", "NEU.DBF", EROFS, false},
        {"the table's header beside an earlier memo file", "NEU.DBF", ENOSPC, true},
    };
    // Clears the hook in its destructor, so a failed ASSERT that leaves the test early does not
    // leave later tests with failing writes.
    struct HookOff {
        ~HookOff() { dbf::SetIoErrnoHook({}); }
    } hookOff;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Path("NEU.DBF"));
        std::filesystem::remove(Path("NEU.FPT"));
        if (c.memoThereBefore) {
            lxtest::WriteFile(dir_ / "NEU.FPT", "earlier");
        }
        // The leading "/" makes the suffix match the whole file name, not just the end of a longer
        // name.
        const std::string refused = std::string("/") + c.refusedFile;
        // The lambda captures by value, so the flag is shared through a pointer. It lets only the
        // first matching write fail and lets the test see afterwards that this write happened.
        auto failed = std::make_shared<bool>(false);
        dbf::SetIoErrnoHook([=](dbf::IoOp op, const std::string& path) {
            const std::string file = lxtest::DateiDerSeam(path);
            // Every other operation, and every write to another file, returns 0 and goes ahead.
            if (*failed || op != dbf::IoOp::Write || !file.ends_with(refused)) return 0;
            *failed = true;
            return c.error;
        });
        ASSERT_NE(dbe_CreateNew(Path("NEU.DBF").c_str(), "XXXXXXXXXX", 2, 2), 0) << dbe_LastError();
        ASSERT_EQ(dbe_CreateField("Name", 'C', 20, 0), 1) << dbe_LastError();
        ASSERT_EQ(dbe_CreateField("Notiz", 'M', 10, 0), 1) << dbe_LastError();
        EXPECT_EQ(dbe_CreateExec(), 0);
        // The hook is cleared before the checks, so the next case starts with writes working.
        dbf::SetIoErrnoHook({});
        EXPECT_TRUE(*failed) << "the refused write was never made";
        EXPECT_NE(std::string(dbe_LastError()).find(std::strerror(c.error)), std::string::npos) << dbe_LastError();
        EXPECT_FALSE(std::filesystem::exists(Path("NEU.DBF")));
        EXPECT_EQ(std::filesystem::exists(Path("NEU.FPT")), c.memoThereBefore);
    }
}

TEST_F(TablesTest, PackRemovesDeletedRecordsAndCompactsMemos)
{
    std::string file = MakeFive();
    // Size of the memo file before any memo is rewritten or any record removed.
    const auto memoSize = std::filesystem::file_size(Path("FIVE.FPT"));
    // Rewritten memos leave dead blocks behind until the pack.
    dbe_Go(1);
    // Replaces R1's 106-byte memo with a shorter one. The old blocks become dead space that the
    // size check after the pack expects to be reclaimed.
    ASSERT_EQ(dbe_Replace("NOTIZ", DBE_REPL_MEMO, "short 1"), 1);
    for (uint32_t r : {2u, 4u}) {
        dbe_Go(r);
        ASSERT_EQ(dbe_Delete(), 1);
    }
    // The gauge hook gets back the context pointer it was given, so every (done, total) report
    // lands in this vector.
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    dbe_SetGaugeHook(
        [](void* ctx, uint32_t done, uint32_t total) {
            static_cast<std::vector<std::pair<uint32_t, uint32_t>>*>(ctx)->push_back({done, total});
        },
        &progress);
    ASSERT_EQ(dbe_Pack(), 1) << dbe_LastError();
    dbe_SetGaugeHook(nullptr, nullptr);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(100u, 100u));
    // Five records minus the deleted records 2 and 4 leaves 3.
    EXPECT_EQ(dbe_RecCount(), 3u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"R1", "R3", "R5"}));
    dbe_Go(1);
    EXPECT_STREQ(dbe_GetString("NOTIZ"), "short 1");
    dbe_Go(3);
    // Record 3 is now R5, whose memo was 6 + 500 bytes.
    EXPECT_EQ(dbe_GetBlobLength("NOTIZ"), 6 + 500);
    EXPECT_LT(std::filesystem::file_size(Path("FIVE.FPT")), memoSize);
    // The pack leaves no temporary ".pk$" file behind.
    EXPECT_FALSE(std::filesystem::exists(file + ".pk$"));
    // The packed files open again and take new records.
    dbe_CloseAll();
    ASSERT_NE(dbe_Use(file.c_str(), nullptr, DBE_SHARED, 2), 0);
    AppendNamed(1, 6);
    ASSERT_EQ(dbe_Replace("NOTIZ", DBE_REPL_MEMO, "after pack"), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"R1", "R3", "R5", "R6"}));
    dbe_GoBottom();
    EXPECT_STREQ(dbe_GetString("NOTIZ"), "after pack");
    dbe_Go(2);
    // After the pack and the append, record 2 is R3 with its 306-byte memo.
    EXPECT_EQ(dbe_GetBlobLength("NOTIZ"), 6 + 300);
}

TEST_F(TablesTest, PackAndZapNeedTheTableToThemselves)
{
    std::string file = MakeFive();
    dbe_CloseAll();
    ASSERT_NE(dbe_Use(file.c_str(), "A", DBE_SHARED, 2), 0);
    uint16_t b = dbe_Use(file.c_str(), "B", DBE_SHARED, 2);
    ASSERT_NE(b, 0);
    // B was opened last and is selected, so this puts B on record 5.
    dbe_Go(5);
    // Shared in this process only: packing is allowed and the other area
    // stands on a valid record afterwards.
    dbe_Select(dbe_WorkArea("A"));
    dbe_Go(1);
    ASSERT_EQ(dbe_Delete(), 1);
    // Packing through A removes R1, so B's record 5 no longer exists.
    ASSERT_EQ(dbe_Pack(), 1) << dbe_LastError();
    dbe_Select(b);
    EXPECT_EQ(dbe_RecCount(), 4u);
    // B has moved to a valid record: R2, now record 1.
    EXPECT_EQ(Name(), "R2");
    dbe_Go(4);
    EXPECT_EQ(Name(), "R5");
    // The zap through B is seen through A as well.
    ASSERT_EQ(dbe_Zap(), 1);
    dbe_Select(dbe_WorkArea("A"));
    EXPECT_EQ(dbe_RecCount(), 0u);
    dbe_GoTop();
    EXPECT_TRUE(dbe_Eof());
    // The zap also cuts the memo file back to 512 bytes.
    EXPECT_EQ(std::filesystem::file_size(Path("FIVE.FPT")), 512u);
    AppendNamed(1);
    EXPECT_EQ(dbe_RecCount(), 1u);
}

TEST_F(TablesTest, CopyFileWritesTheVisibleRecordsWithMemos)
{
    std::string file = MakeFive();
    dbe_Go(2);
    dbe_Delete();
    // Deleted records are now hidden, so R2 is not copied.
    dbe_SetDeleted(1);
    dbe_Go(4);
    std::string copy = Path("COPY.DBF");
    ASSERT_EQ(dbe_CopyFile(copy.c_str()), 1) << dbe_LastError();
    EXPECT_EQ(dbe_RecNo(), 4u) << "the source stays where it was";
    uint16_t c = dbe_Use(copy.c_str(), nullptr, DBE_SHARED, 2);
    ASSERT_NE(c, 0);
    // Five records minus the hidden R2 gives 4.
    EXPECT_EQ(dbe_RecCount(), 4u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"R1", "R3", "R4", "R5"}));
    dbe_GoBottom();
    EXPECT_EQ(dbe_GetBlobLength("NOTIZ"), 6 + 500);
    // The query narrows what is copied.
    dbe_Select(dbe_WorkArea("FIVE"));
    // Marks only record 3 in the query, so the copy holds R3 alone.
    dbe_SetQueryBit(3, 1);
    ASSERT_EQ(dbe_CopyFile(Path("ONE.DBF").c_str()), 1);
    ASSERT_NE(dbe_Use(Path("ONE.DBF").c_str(), nullptr, DBE_SHARED, 2), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"R3"}));
    // Copying onto the open source is refused.
    dbe_Select(dbe_WorkArea("FIVE"));
    EXPECT_EQ(dbe_CopyFile(file.c_str()), 0);
}

TEST_F(TablesTest, MemoFileIsFoundWhateverTheCaseOfItsExtension)
{
    std::string file = MakeFive();
    dbe_CloseAll();
    // Only the extension's case changes. Opening must still find the memo file and report no
    // error.
    std::filesystem::rename(Path("FIVE.FPT"), Path("FIVE.Fpt"));
    ASSERT_NE(dbe_Use(file.c_str(), nullptr, DBE_SHARED, 2), 0);
    EXPECT_STREQ(dbe_LastError(), "");
    dbe_Go(2);
    // Record 2's memo is 6 + 200 bytes.
    EXPECT_EQ(dbe_GetBlobLength("NOTIZ"), 6 + 200);
}

TEST_F(TablesTest, ExclusiveAppendsReachTheFileInOrder)
{
    std::string file = MakeSample();
    ASSERT_NE(dbe_Use(file.c_str(), nullptr, DBE_EXCLUSIVE, 2), 0);
    AppendNamed(2);
    ASSERT_EQ(dbe_Replace("NOTIZ", DBE_REPL_MEMO, "memo of 2"), 1);
    EXPECT_EQ(dbe_RecCount(), 2u);
    dbe_Go(1);
    EXPECT_EQ(Name(), "R1");
    dbe_Go(2);
    EXPECT_EQ(Name(), "R2");
    // Before a commit the file holds at least every record but the last,
    // each counted in the header; after it, all of them.
    std::string bytes = lxtest::ReadFile(file);
    // Byte 4 is the low byte of the record count in the dBase header. Before the commit it must
    // show at least the first record.
    EXPECT_GE(uint8_t(bytes[4]), 1);
    ASSERT_EQ(dbe_Commit(), 1);
    bytes = lxtest::ReadFile(file);
    EXPECT_EQ(uint8_t(bytes[4]), 2);
    // 32 bytes of header, 32 per field descriptor for five fields, and one terminator byte: 193
    // bytes.
    const size_t headerLength = 32 + 5 * 32 + 1, recordLength = size_t(dbe_RecSize());
    // Two records plus the single end-of-file byte checked below.
    ASSERT_EQ(bytes.size(), headerLength + 2 * recordLength + 1);
    // The second record starts after the first one, and the +1 skips its deletion-flag byte.
    EXPECT_EQ(bytes.substr(headerLength + recordLength + 1, 2), "R2");
    EXPECT_EQ(bytes.back(), '\x1A');
    std::string fpt = lxtest::ReadFile(Path("SAMPLE.FPT"));
    // The header's byte 3 times 64 must equal the memo file's length after the commit.
    EXPECT_EQ(uint8_t(fpt[3]) * 64u, fpt.size()) << "next free block written by the commit";
}

TEST_F(TablesTest, AppendFromMatchesFieldsByName)
{
    std::string source = MakeFive();
    // R3 is deleted, so the two append modes treat it differently below.
    dbe_Go(3);
    dbe_Delete();
    double count = 12.25;
    dbe_Go(1);
    ASSERT_EQ(dbe_Replace("COUNT", DBE_REPL_DOUBLE, &count), 1);
    ASSERT_EQ(dbe_Replace("DAY", DBE_REPL_DTOS, "20200131"), 1);
    dbe_CloseAll();
    // A target with other field order, widths and a field the source lacks.
    std::string target = Path("TARGET.DBF");
    // Fields are matched by name: Extra has no source field, and Name is only 2 wide but still
    // holds "R1".
    Create(target, {{"Extra", 'C', 5, 0},
                    {"Count", 'N', 8, 1},
                    {"Name", 'C', 2, 0},
                    {"Day", 'D', 8, 0},
                    {"Notiz", 'M', 10, 0}});
    ASSERT_NE(dbe_Use(target.c_str(), nullptr, DBE_SHARED, 2), 0);
    ASSERT_EQ(dbe_AppendFrom(source.c_str(), 1, ""), 1) << dbe_LastError();
    EXPECT_EQ(dbe_RecCount(), 4u) << "mode 1 skips the deleted record";
    EXPECT_EQ(dbe_RecNo(), 4u);
    dbe_GoTop();
    EXPECT_STREQ(dbe_GetString("NAME"), "R1");
    // The value is written into N(8,1), right-aligned to the width of 8.
    EXPECT_STREQ(dbe_GetString("COUNT"), "    12.3") << "12.25 rounds half away from zero";
    EXPECT_STREQ(dbe_GetString("DAY"), "20200131");
    // Extra has no match in the source, so it stays blank at its 5-character width.
    EXPECT_STREQ(dbe_GetString("EXTRA"), "     ");
    // R1's memo is carried across with its 106 bytes.
    EXPECT_EQ(dbe_GetBlobLength("NOTIZ"), 6 + 100);
    ASSERT_EQ(dbe_AppendFrom(source.c_str(), 0, nullptr), 1);
    // Four records from the first append plus all five source records gives 9.
    EXPECT_EQ(dbe_RecCount(), 9u);
    dbe_Go(7);
    // Record 7 is the third record of the second append, which is the deleted R3.
    EXPECT_EQ(dbe_Deleted(), 1) << "mode 0 keeps the deletion mark";
    // A source that does not exist makes the append fail without adding any record.
    EXPECT_EQ(dbe_AppendFrom(Path("NONE.DBF").c_str(), 0, ""), 0);
    EXPECT_EQ(dbe_RecCount(), 9u);
}

}  // namespace
}  // namespace dbetest
