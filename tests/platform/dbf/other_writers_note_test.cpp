// The note of an open that an album's index is written by another program
// too: given where it is true, once for the file and its mark, not at every
// open.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "dbe_test_util.h"
#include "platform/dbf/other_writers_told.h"

namespace {

namespace fs = std::filesystem;

class OtherWritersNoteTest : public dbetest::EngineTest {
protected:
    void SetUp() override
    {
        dbetest::EngineTest::SetUp();
        fs::create_directories(Path("kept"));
        dbe_SetKeptFolder(Path("kept"));
        table_ = Path("ALBUM.DBF");
        cdx_ = Path("ALBUM.CDX");
        Create(table_, {{"Name", 'C', 12, 0}});
        ASSERT_NE(dbe_Use(table_.c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        AppendNamed(20);
        ASSERT_NE(dbe_IndexTag("", "NAME", "NAME", 0, 0, ""), 0) << dbe_LastError();
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
    }
    void TearDown() override
    {
        dbetest::EngineTest::TearDown();
        dbe_SetKeptFolder({});
        dbf::ForgetOtherWritersToldInThisProcess();
    }

    // The file as another program left it (the directory header's mark,
    // byte 462, and its change counter, at 8, past the version this engine
    // recorded of its own last write, at 448), or as this engine wrote it
    // last (no mark, the counter at that version).
    void Mark(bool marked)
    {
        std::string cdx = lxtest::ReadFile(cdx_);
        cdx[462] = marked ? 1 : 0;
        const std::uint32_t version = dbetest::Le32(cdx, 448) + (marked ? 1 : 0);
        for (int i = 0; i < 4; ++i) cdx[std::size_t(8 + i)] = char(version >> (8 * i));
        lxtest::WriteFile(cdx_, cdx);
    }

    // Whether an open of the album in `mode` gives the note.
    bool OpenGivesTheNote(int mode)
    {
        const bool opened = dbe_Use(table_.c_str(), "", mode, DBE_TYPE_FOX) != 0;
        EXPECT_TRUE(opened) << dbe_LastError();
        const bool note =
            std::string(dbe_LastError()).find("wird auch von einem anderen Programm geschrieben") != std::string::npos;
        if (opened) {
            EXPECT_EQ(dbe_Close(), 1) << dbe_LastError();
        }
        return note;
    }

    std::string table_, cdx_;
};

// Opens of a marked file in shared and read-only use (which leave it as it
// is), the program started anew between them, the mark cleared and set
// again, the file made anew in its place and marked: the note at the first
// open that finds the file marked, and only there.
TEST_F(OtherWritersNoteTest, TheNoteIsGivenAtTheFirstOpenOfAMarkedFileOnly)
{
    struct Step {
        const char* what;
        std::function<void()> before;
        int mode;
        bool note;
    };
    const auto nothing = [] {};
    const Step steps[] = {
        {"the first open of the marked file", [&] { Mark(true); }, DBE_READONLY, true},
        {"a second open", nothing, DBE_READONLY, false},
        {"a shared open", nothing, DBE_SHARED, false},
        {"an open after a new start of the program", [] { dbf::ForgetOtherWritersToldInThisProcess(); },
         DBE_READONLY, false},
        {"an open of the file with its mark cleared", [&] { Mark(false); }, DBE_SHARED, false},
        {"the first open after it was marked again", [&] { Mark(true); }, DBE_SHARED, true},
        {"an open after that", nothing, DBE_READONLY, false},
        {"the first open of the file made anew in its place, marked",
         [&] {
             const std::string bytes = lxtest::ReadFile(cdx_);
             lxtest::WriteFile(cdx_ + ".neu", bytes);
             fs::rename(cdx_ + ".neu", cdx_);
         },
         DBE_READONLY, true},
        {"an open after a new start of the program", [] { dbf::ForgetOtherWritersToldInThisProcess(); },
         DBE_SHARED, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        EXPECT_EQ(OpenGivesTheNote(step.mode), step.note);
    }
}

}  // namespace
