// A FIFO, a device or a folder named like a table, its memo or index file,
// or like a file whose contents go into a memo: every call answers at once
// (an open of a FIFO would wait for its other end, a read for data that
// never comes) and says what the name is.
#include "dbe_test_util.h"

#include "platform/dbf/file_io.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using dbetest::EngineTest;

// What a call answered in the child that made it.
struct Answer {
    bool inTime = false;  // within the time allowed
    int result = 0;
    int code = 0;
    std::string error;
};

// Makes `call` in a forked child and gives its answer, or one not in time
// when the child has not answered after `seconds` (it is killed then): a
// call that hangs fails the test instead of stopping the run. (A call that
// hangs waits forever; the bound is far beyond what a loaded machine needs
// for one that answers at once.)
Answer AnswerOf(const std::function<int()>& call, int seconds = 60)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const int result = call();
        const std::string text =
            std::to_string(result) + "|" + std::to_string(dbe_LastErrorCode()) + "|" + dbe_LastError();
        (void)!::write(pipeFds[1], text.data(), text.size());
        std::_Exit(0);
    }
    ::close(pipeFds[1]);
    Answer answer;
    std::string text;
    pollfd p{pipeFds[0], POLLIN, 0};
    while (::poll(&p, 1, seconds * 1000) > 0) {
        char buffer[512];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) {
            answer.inTime = true;
            break;
        }
        text.append(buffer, std::size_t(n));
    }
    ::close(pipeFds[0]);
    if (!answer.inTime) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::size_t bar = text.find('|'), bar2 = text.find('|', bar + 1);
    if (!answer.inTime || bar2 == std::string::npos) return answer;
    answer.result = std::stoi(text.substr(0, bar));
    answer.code = std::stoi(text.substr(bar + 1, bar2 - bar - 1));
    answer.error = text.substr(bar2 + 1);
    return answer;
}

class NotAFileTest : public EngineTest {
protected:
    void TearDown() override
    {
        dbf::SetWriteProbeRule({});
        EngineTest::TearDown();
    }
    // A table with a memo field and an index tag, two records (the memo
    // in the second), closed.
    std::string MakeTable()
    {
        const std::string file = MakeSample("BILDER.DBF");
        EXPECT_NE(dbe_Use(file.c_str(), "MACHEN", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        EXPECT_EQ(dbe_IndexTag("", "NAME", "NAME", 0, 0, ""), 1) << dbe_LastError();
        AppendNamed(2);
        EXPECT_EQ(dbe_Replace("NOTIZ", DBE_REPL_MEMO, "Notiz"), 1) << dbe_LastError();
        EXPECT_EQ(dbe_Close(), 1) << dbe_LastError();
        return file;
    }
    // Puts a FIFO in place of `file`.
    static void FifoFor(const std::string& file)
    {
        fs::remove(file);
        ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0) << file;
    }
};

// The table's own name: every call about it fails at once (the medium
// question leaves it to the open), naming what the file is.
TEST_F(NotAFileTest, ATableNamedFifoOrFolderFailsAtOnce)
{
    struct Case {
        const char* what;
        std::function<int(const char*)> call;
        int result;  // what the call answers
    };
    const Case cases[] = {
        {"dbe_ExclusiveFree", [](const char* f) { return dbe_ExclusiveFree(f); }, 0},
        {"dbe_Use read-only", [](const char* f) { return int(dbe_Use(f, "T", DBE_READONLY, DBE_TYPE_FOX)); }, 0},
        {"dbe_Use shared", [](const char* f) { return int(dbe_Use(f, "T", DBE_SHARED, DBE_TYPE_FOX)); }, 0},
        {"dbe_Use exclusive", [](const char* f) { return int(dbe_Use(f, "T", DBE_EXCLUSIVE, DBE_TYPE_FOX)); }, 0},
        // (The probe rule makes it try a write, as on a FUSE mount.)
        {"dbe_MediumWritable",
         [](const char* f) {
             dbf::SetWriteProbeRule([](const std::string&) { return true; });
             return dbe_MediumWritable(f);
         },
         1},
    };
    const std::string fifo = Path("PIPE.DBF");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string folder = Path("ORDNER.DBF");
    fs::create_directory(folder);
    for (const auto& [file, kind] : {std::pair{fifo, "eine benannte Pipe (FIFO)"}, std::pair{folder, "ein Ordner"}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " of " + file);
            const Answer answer = AnswerOf([&] { return c.call(file.c_str()); });
            EXPECT_TRUE(answer.inTime) << "the call hangs";
            if (!answer.inTime) continue;
            EXPECT_EQ(answer.result, c.result) << answer.error;
            if (c.result == 0) {
                EXPECT_EQ(answer.code, DBE_ERR_FAILED) << answer.error;
                EXPECT_NE(answer.error.find(std::string("keine Datei, sondern ") + kind), std::string::npos)
                    << answer.error;
            }
        }
    }
}

// The table is a file, its memo or index file is not: the table opens
// (without the index, the memo reads failing with the reason); a file named
// as the source of a memo value is refused. Nothing waits.
TEST_F(NotAFileTest, AMemoIndexOrValueFileNamedFifoFailsAtOnce)
{
    const std::string file = MakeTable();
    const std::string memo = Path("BILDER.FPT"), index = Path("BILDER.CDX"), value = Path("WERT.TXT");
    ASSERT_EQ(::mkfifo(value.c_str(), 0644), 0);
    struct Case {
        const char* what;
        std::string fifo;  // the file replaced by a FIFO ("": none)
        int mode;
        std::function<int()> then;  // a call after the open
        const char* says;           // part of dbe_LastError after the open
    };
    const auto memoRead = [] {
        dbe_Go(2);
        char* text = dbe_GetMemo("NOTIZ", 0);
        const bool read = text != nullptr;
        dbe_MemDealloc(text);
        return int(read);
    };
    const auto tagOrder = [] {
        dbe_SetOrder(dbe_TagArea("NAME"));
        return dbe_IndexOrd();
    };
    const Case cases[] = {
        {"memo FIFO, read-only", memo, DBE_READONLY, memoRead, "Memodatei"},
        {"memo FIFO, shared", memo, DBE_SHARED, memoRead, "Memodatei"},
        {"index FIFO, read-only", index, DBE_READONLY, tagOrder, "Indexdatei"},
        {"memo value from a FIFO", "", DBE_SHARED,
         [&] {
             dbe_Go(1);
             return dbe_Replace("NOTIZ", DBE_REPL_FILETEXT, value.c_str());
         },
         ""},
    };
    const std::string memoBytes = lxtest::ReadFile(memo), indexBytes = lxtest::ReadFile(index);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.fifo.empty()) FifoFor(c.fifo);
        const Answer opened = AnswerOf([&] { return int(dbe_Use(file.c_str(), "T", c.mode, DBE_TYPE_FOX)); });
        EXPECT_TRUE(opened.inTime) << "the open hangs";
        EXPECT_NE(opened.result, 0) << opened.error;
        EXPECT_NE(opened.error.find(c.says), std::string::npos) << opened.error;
        if (*c.says) {
            EXPECT_NE(opened.error.find("keine Datei, sondern eine benannte Pipe"), std::string::npos) << opened.error;
        }
        const Answer then = AnswerOf([&] {
            if (!dbe_Use(file.c_str(), "T", c.mode, DBE_TYPE_FOX)) return -1;
            return c.then();
        });
        EXPECT_TRUE(then.inTime) << "the call after the open hangs";
        EXPECT_EQ(then.result, 0) << then.error;
        if (!*c.says) {
            EXPECT_NE(then.error.find("keine Datei, sondern eine benannte Pipe"), std::string::npos) << then.error;
        }
        if (!c.fifo.empty()) {
            fs::remove(c.fifo);
            lxtest::WriteFile(c.fifo, c.fifo == memo ? memoBytes : indexBytes);
        }
    }
}

}  // namespace
