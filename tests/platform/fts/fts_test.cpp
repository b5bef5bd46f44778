// Tests of the full-text engine: folding, the query rules, entry numbering,
// the file on disk (read back with SQLite directly) and damaged files.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/child_start.h"
#include "platform/fts/fts.h"
#include "platform/fts/fts_check.h"
#include "platform/fts/fts_text.h"
#include "held_child.h"
#include "volltext_pruefung_helfer.h"
#include "seiten_pruefung.h"
#include "test_environment.h"

namespace {

namespace fs = std::filesystem;

// UTF-8 source text to Windows-1252 bytes (the letters these tests use).
std::string W(std::string_view utf8) {
    static const std::pair<char32_t, unsigned char> kSpecial[] = {
        {0x20AC, 0x80}, {0x0160, 0x8A}, {0x0152, 0x8C}, {0x017D, 0x8E},
        {0x0161, 0x9A}, {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = utf8[i];
        char32_t u;
        if (c < 0x80) {
            u = c;
            i += 1;
        } else if ((c & 0xE0) == 0xC0) {
            u = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            i += 2;
        } else {
            u = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            i += 3;
        }
        if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        bool found = false;
        for (auto [code, byte] : kSpecial) {
            if (code == u) {
                out.push_back(static_cast<char>(byte));
                found = true;
            }
        }
        EXPECT_TRUE(found) << "no Windows-1252 byte for U+" << std::hex << static_cast<int>(u);
    }
    return out;
}

// A raw record image: deletion flag, then each field blank padded to its width.
std::string Record(const std::vector<std::pair<std::string, size_t>>& fields,
                   bool deleted = false) {
    std::string image(1, deleted ? '*' : ' ');
    for (const auto& [text, width] : fields) {
        std::string f = W(text);
        f.resize(width, ' ');
        image += f;
    }
    return image;
}

std::vector<int> Hits(int handle, const std::string& query) {
    int n = FtsSet(handle, query);
    EXPECT_GE(n, 0) << query;
    std::vector<int> hits;
    for (int r = FtsNextRec(handle); r > 0; r = FtsNextRec(handle))
        hits.push_back(r);
    EXPECT_EQ(static_cast<int>(hits.size()), std::max(n, 0)) << query;
    return hits;
}

// Builds an index the way the main window does: create, add all, close, open.
int Build(const fs::path& file, const std::vector<std::string>& texts,
          const std::set<int>& deleted = {}) {
    int h = FtsCreate(file.c_str(), 20, 2, 1, 1);
    EXPECT_GT(h, 0);
    for (size_t i = 0; i < texts.size(); ++i) {
        int n = FtsAdd(h, texts[i]);
        EXPECT_EQ(n, static_cast<int>(i + 1));
        if (deleted.count(n)) {
            EXPECT_EQ(FtsDelete(h, n), n);
        }
    }
    EXPECT_EQ(FtsClose(h), 0);
    int opened = FtsOpen(file.c_str(), 20, 0);
    EXPECT_GT(opened, 0);
    return opened;
}

// ---------------------------------------------------------------- folding

TEST(FtsText, FoldsWindows1252CaseAndDropsPadding) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"MÜLLER", "müller"},
        {"Ärger ÖL Übel", "ärger öl übel"},
        {"äöüß", "äöüß"},  // ß has no capital here and stays
        {"ÀÉÎÕØÝÞ", "àéîõøýþ"},
        {"Š Œ Ž Ÿ", "š œ ž ÿ"},
        {"A×B", "a×b"},  // the multiplication sign is no letter
        {"  Sommer      Urlaub   ", "sommer urlaub"},
        {"€ 5", "€ 5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fts::FoldText(W(c.in)), W(c.out)) << c.in;

    // Zero and control bytes separate like blanks.
    EXPECT_EQ(fts::FoldText(std::string("a\0\0b\tc\r\nd", 9)), "a b c d");
}

TEST(FtsText, ConvertsToUtf8) {
    EXPECT_EQ(fts::Win1252ToUtf8(W("€Šäß")), "€Šäß");
    EXPECT_EQ(fts::Win1252ToUtf8("\x81"), "\xC2\x81");
}

// ---------------------------------------------------------------- index

// An index of "Sommerurlaub" and "Winter" opened for reading only: both are
// found, every change is refused, and the entries stay.
void SearchesAndRefusesChanges(int h) {
    EXPECT_EQ(FtsNumRecs(h), 2);
    EXPECT_EQ(Hits(h, "urlaub"), std::vector<int>{1});
    EXPECT_EQ(FtsAdd(h, "neu"), kFtsErrReadOnly);
    EXPECT_EQ(FtsReplace(h, "neu", 1), kFtsErrReadOnly);
    EXPECT_EQ(FtsDelete(h, 2), kFtsErrReadOnly);
    EXPECT_EQ(FtsNumRecs(h), 2);
    EXPECT_EQ(Hits(h, "winter"), std::vector<int>{2});
}

class FtsIndex : public ::testing::Test {
protected:
    lxtest::TempDir dir;
    fs::path file = dir / "BILDER.IA";
    std::vector<int> open;

    void TearDown() override {
        for (int h : open)
            FtsClose(h);
        // (The files of this test, closed as sound, are told no more.)
        FtsSoundFilesClosed();
    }
    int Keep(int h) {
        open.push_back(h);
        return h;
    }
};

TEST_F(FtsIndex, MissingOrUnopenedIndexAnswers18) {
    EXPECT_EQ(FtsOpen(file.c_str(), 20, 0), kFtsErrUnusable);
    EXPECT_EQ(FtsOpen(nullptr, 20, 0), kFtsErrUnusable);
    EXPECT_EQ(FtsOpen(dir.path().c_str(), 20, 0), kFtsErrUnusable);  // a folder
    EXPECT_EQ(FtsNumRecs(0), kFtsErrUnusable);
    EXPECT_EQ(FtsNumRecs(kFtsErrUnusable), kFtsErrUnusable);
    EXPECT_LT(FtsAdd(0, "x"), 0);
    EXPECT_EQ(FtsClose(12345), kFtsErrArgument);
}

// Entry numbering as the album keeps it: build with a deleted record, edit,
// append.
TEST_F(FtsIndex, EntryNumberFollowsRecordNumber) {
    std::vector<std::string> texts;
    for (int i = 1; i <= 5; ++i)
        texts.push_back(Record({{"Bild" + std::to_string(i) + "x", 20}}, i == 3));
    int h = Keep(Build(file, texts, {3}));

    struct Step {
        const char* what;
        std::function<int()> act;
        int result;
        int count;
    };
    const Step steps[] = {
        {"build of 5 with record 3 deleted keeps 5 entries", [&] { return FtsNumRecs(h); }, 5, 5},
        {"record 4 is still entry 4", [&] { return Hits(h, "bild4x").at(0); }, 4, 5},
        {"the deleted entry is not found", [&] { return FtsSet(h, "bild3x"); }, 0, 5},
        {"editing record 2 replaces entry 2",
         [&] {
             return FtsReplace(h, Record({{"Neu2", 20}}), 2);
         },
         2, 5},
        {"the old text of 2 is gone", [&] { return FtsSet(h, "bild2x"); }, 0, 5},
        {"appending adds entry 6",
         [&] {
             return FtsAdd(h, Record({{"Bild6x", 20}}));
         },
         6, 6},
        {"deleting the last entry keeps the count", [&] { return FtsDelete(h, 6); }, 6, 6},
        {"a deleted entry can get text again", [&] { return FtsReplace(h, "wieder3", 3); }, 3, 6},
        {"replace beyond the count is refused", [&] { return FtsReplace(h, "x", 7); },
         kFtsErrArgument, 6},
        {"delete of entry 0 is refused", [&] { return FtsDelete(h, 0); }, kFtsErrArgument, 6},
        {"storing entry 2 replaces it", [&] { return FtsPut(h, "gespeichert2", 2); }, 2, 6},
        {"storing entry count + 1 appends it", [&] { return FtsPut(h, "gespeichert7", 7); }, 7, 7},
        {"storing beyond count + 1 is refused", [&] { return FtsPut(h, "x", 9); }, kFtsErrArgument, 7},
        {"storing entry 0 is refused", [&] { return FtsPut(h, "x", 0); }, kFtsErrArgument, 7},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.act(), s.result) << s.what;
        EXPECT_EQ(FtsNumRecs(h), s.count) << s.what;
    }
    EXPECT_EQ(Hits(h, "neu2"), std::vector<int>{});
    EXPECT_EQ(Hits(h, "gespeichert"), (std::vector<int>{2, 7}));
    EXPECT_EQ(Hits(h, "wieder3"), std::vector<int>{3});
    EXPECT_EQ(Hits(h, "bild"), (std::vector<int>{1, 4, 5}));

    // The numbering survives closing and opening.
    FtsClose(h);
    open.clear();
    h = Keep(FtsOpen(file.c_str(), 20, 0));
    EXPECT_EQ(FtsNumRecs(h), 7);
    EXPECT_EQ(Hits(h, "bild"), (std::vector<int>{1, 4, 5}));
}

TEST_F(FtsIndex, QueryWithoutKeysAnswers13) {
    int h = Keep(FtsCreate(file.c_str(), 20, 2, 1, 1));
    EXPECT_EQ(FtsSet(h, "urlaub"), kFtsErrNoKeys);  // empty index
    EXPECT_EQ(FtsAdd(h, "       "), 1);             // a blank record has no keys either
    EXPECT_EQ(FtsAdd(h, "Urlaub"), 2);
    EXPECT_EQ(FtsSet(h, "urlaub"), 1);
    EXPECT_EQ(FtsDelete(h, 2), 2);
    EXPECT_EQ(FtsSet(h, "urlaub"), kFtsErrNoKeys);  // only deleted entries
    EXPECT_EQ(FtsNextRec(h), 0);
}

// The query rules, and FtsVerify agreeing with the index on every entry.
TEST_F(FtsIndex, QueryRulesAndVerifyAgree) {
    const std::vector<std::string> texts = {
        Record(
            {{"Sommerurlaub am Gardasee", 40}, {"MÜLLER", 20}, {"C:\\BILDER\\IMG_0001.JPG", 60}}),
        Record({{"Winterurlaub", 40}, {"Müller", 20}, {"C:\\BILDER\\IMG_0002.JPG", 60}}),
        Record({{"Geburtstag", 40}, {"Schmidt", 20}, {"D:\\FOTOS\\50% Rabatt.jpg", 60}}),
        Record({{"Öl auf Leinwand", 40}, {"ÅSA ŠÍMA", 20}, {"C:\\x\\\"zitat\".bmp", 60}}),
        Record({{"Sommer", 40}, {"Urlaub", 20}, {"C:\\am\\b.jpg", 60}}),
    };
    int h = Keep(Build(file, texts));

    struct Case {
        const char* query;
        std::vector<int> hits;
    };
    const Case cases[] = {
        {"urlaub", {1, 2, 5}},  // part of compound words
        {"URLAUB", {1, 2, 5}},
        {"sommerurlaub", {1}},
        {"müller", {1, 2}},  // umlaut, stored in upper and mixed case
        {"MÜLLER", {1, 2}},
        {"Müller", {1, 2}},
        {"mueller", {}},
        {"urlaub müller", {1, 2}},  // words are ANDed
        {"urlaub   gardasee", {1}},
        {"urlaub schmidt", {}},
        {"öl", {4}},  // two characters: scanned
        {"ÖL", {4}},
        {"am", {1, 5}},         // short word, also inside a path
        {"am sommer", {1, 5}},  // short and long mixed
        {"šíma åsa", {4}},
        {"c:\\bilder\\img_0002", {2}},  // backslash and underscore literally
        {"50%", {3}},                   // % is no wildcard
        {"%", {3}},
        {"\"zitat\"", {4}},  // quotes are searched literally
        {"urlaub*", {}},
        {"or", {}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        std::string query = W(c.query);
        EXPECT_EQ(Hits(h, query), c.hits) << c.query;
        for (size_t i = 0; i < texts.size(); ++i) {
            bool expected = std::count(c.hits.begin(), c.hits.end(), int(i + 1)) > 0;
            EXPECT_EQ(FtsVerify(h, texts[i], query, 3), expected ? 1 : 0)
                << c.query << " on entry " << i + 1;
        }
    }
    // The mode does not change the answer; an unknown handle does.
    EXPECT_EQ(FtsVerify(h, texts[0], "gardasee", 1), 1);
    EXPECT_EQ(FtsVerify(0, texts[0], "gardasee", 3), kFtsErrUnusable);
}

TEST_F(FtsIndex, NextRecRunsInOrderAndStops) {
    int h = Keep(Build(file, {"abc", "xyz", "abcd", "abc"}));
    EXPECT_EQ(FtsSet(h, "abc"), 3);
    EXPECT_EQ(FtsNextRec(h), 1);
    EXPECT_EQ(FtsNextRec(h), 3);
    EXPECT_EQ(FtsSet(h, "xyz"), 1);  // a new query starts over
    EXPECT_EQ(FtsNextRec(h), 2);
    EXPECT_EQ(FtsNextRec(h), 0);
    EXPECT_EQ(FtsNextRec(h), 0);
}

// Read the file with SQLite itself: our marks, UTF-8 text, no padding.
TEST_F(FtsIndex, FileHoldsFoldedUtf8TextPerEntry) {
    int h = Keep(Build(file, {Record({{"Sommerurlaub", 30}, {"MÜLLER", 20}}), "x"}, {2}));
    FtsClose(h);
    open.clear();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    auto text = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        std::string out = "<error>";
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
            out = "<none>";
            if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
                out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        }
        sqlite3_finalize(s);
        return out;
    };
    EXPECT_EQ(text("PRAGMA application_id"), std::to_string(0x4C584941));
    EXPECT_EQ(text("PRAGMA journal_mode"), "delete");  // one self-contained file
    EXPECT_EQ(text("SELECT body FROM fts WHERE rowid = 1"), "sommerurlaub müller");
    EXPECT_EQ(text("SELECT body FROM fts WHERE rowid = 2"), "");
    EXPECT_EQ(text("SELECT count(*) FROM fts"), "2");
    sqlite3_close(db);
    std::set<std::string> files;  // the index alone, no log or side file beside it
    for (const auto& entry : fs::directory_iterator(dir.path()))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, std::set<std::string>{"BILDER.IA"});
}

// Many single changes after a build (they are kept in a small side table
// and moved into the main index now and then): numbering and hits stay right.
TEST_F(FtsIndex, ManySingleChangesKeepNumbersAndHits) {
    std::vector<std::string> texts;
    for (int i = 1; i <= 100; ++i)
        texts.push_back("alt" + std::to_string(i) + "x");
    int h = Keep(Build(file, texts));
    EXPECT_EQ(FtsReplace(h, "ersetzt", 50), 50);
    for (int i = 1; i <= 2100; ++i) {
        ASSERT_EQ(FtsAdd(h, "zusatz" + std::to_string(i) + "x"), 100 + i);
    }
    EXPECT_EQ(FtsDelete(h, 70), 70);
    EXPECT_EQ(FtsReplace(h, "ersetzt", 60), 60);
    EXPECT_EQ(FtsReplace(h, "wieder", 2150), 2150);

    auto check = [&] {
        EXPECT_EQ(FtsNumRecs(h), 2200);
        EXPECT_EQ(FtsSet(h, "zusatz"), 2099);
        EXPECT_EQ(Hits(h, "ersetzt"), (std::vector<int>{50, 60}));
        EXPECT_EQ(Hits(h, "alt50x"), std::vector<int>{});
        EXPECT_EQ(Hits(h, "alt70x"), std::vector<int>{});
        EXPECT_EQ(Hits(h, "alt71x"), std::vector<int>{71});
        EXPECT_EQ(Hits(h, "zusatz2050x"), std::vector<int>{});
        EXPECT_EQ(Hits(h, "zusatz1x"), std::vector<int>{101});
        EXPECT_EQ(Hits(h, "wieder"), std::vector<int>{2150});
    };
    check();
    FtsClose(h);
    open.clear();
    h = Keep(FtsOpen(file.c_str(), 20, 0));
    check();

    // From outside: the changes did not all stay in the side table.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM recent", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_LT(sqlite3_column_int(s, 0), 2000);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// ---------------------------------------------------------------- album-sized

class FtsAlbum : public FtsIndex {
protected:
    static constexpr int kRecords = 10000;
    static const char* Desc(int i) {
        static const char* kDesc[] = {"Sommerurlaub am Gardasee", "Geburtstag von Oma Müller",
                                      "Weihnachten bei Bärbel", "Hochzeit in Köln",
                                      "Wanderung über die Alpen"};
        return kDesc[i % 5];
    }
    static const char* Owner(int i) {
        static const char* kOwner[] = {"MÜLLER", "Schmidt",  "Meier", "Schulz",
                                       "Becker", "Hoffmann", "Wagner"};
        return kOwner[i % 7];
    }
    // Record i (0-based) is album record i + 1.
    static std::string AlbumRecord(int i) {
        char path[64], date[16];
        std::snprintf(path, sizeof path, "C:\\BILDER\\%04d\\IMG_%05d.JPG", 2000 + i % 25, i);
        std::snprintf(date, sizeof date, "2023%02d%02d", 1 + i % 12, 1 + i % 28);
        return Record({{Desc(i), 80},
                       {path, 120},
                       {"HD-1", 11},
                       {"1234567", 11},
                       {date, 8},
                       {Owner(i), 20},
                       {"JPG", 3},
                       {"     12345", 10}});
    }
    static std::vector<int> Where(const std::function<bool(int)>& pred) {
        std::vector<int> out;
        for (int i = 0; i < kRecords; ++i)
            if (pred(i)) out.push_back(i + 1);
        return out;
    }
    void SetUp() override {
        std::vector<std::string> texts;
        for (int i = 0; i < kRecords; ++i)
            texts.push_back(AlbumRecord(i));
        h = Keep(Build(file, texts));
    }
    int h = 0;
};

TEST_F(FtsAlbum, SearchesTenThousandRecords) {
    EXPECT_EQ(FtsNumRecs(h), kRecords);
    auto mueller = Where([](int i) { return i % 7 == 0 || i % 5 == 1; });
    struct Case {
        const char* query;
        std::vector<int> hits;
    };
    const Case cases[] = {
        {"gardasee", Where([](int i) { return i % 5 == 0; })},
        {"urlaub", Where([](int i) { return i % 5 == 0; })},
        {"GARDASEE schmidt", Where([](int i) { return i % 5 == 0 && i % 7 == 1; })},
        {"müller", mueller},
        {"MÜLLER", mueller},
        {"Müller", mueller},
        {"köln meier", Where([](int i) { return i % 5 == 3 && i % 7 == 2; })},
        {"BÄRBEL", Where([](int i) { return i % 5 == 2; })},
        {"img_04711", {4712}},
        {"\\2003\\ hoffmann", Where([](int i) { return i % 25 == 3 && i % 7 == 5; })},
        {"zugspitze", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hits(h, W(c.query)), c.hits) << c.query;
}

TEST_F(FtsAlbum, ReplaceAndDeleteKeepNumbers) {
    EXPECT_EQ(FtsReplace(h, Record({{"Zugspitze im Nebel", 80}}), 5000), 5000);
    EXPECT_EQ(FtsDelete(h, 7000), 7000);
    EXPECT_EQ(FtsNumRecs(h), kRecords);
    EXPECT_EQ(Hits(h, "zugspitze"), std::vector<int>{5000});
    EXPECT_EQ(Hits(h, "img_04999"), std::vector<int>{});      // old text of 5000
    EXPECT_EQ(Hits(h, "img_06999"), std::vector<int>{});      // deleted 7000
    EXPECT_EQ(Hits(h, "img_07000"), std::vector<int>{7001});  // neighbour unchanged
    EXPECT_EQ(FtsAdd(h, AlbumRecord(kRecords)), kRecords + 1);
    EXPECT_EQ(Hits(h, W("img_10000")), std::vector<int>{kRecords + 1});
}

// ---------------------------------------------------------------- damage

TEST_F(FtsIndex, BuildCutShortLeavesNoHalfIndex) {
    int old = Build(file, {"alt"});
    FtsClose(old);

    int builder = FtsCreate(file.c_str(), 20, 2, 1, 1);
    ASSERT_GT(builder, 0);
    EXPECT_EQ(FtsAdd(builder, "neu"), 1);
    EXPECT_EQ(FtsAdd(builder, "neu"), 2);
    // Until the build is closed the old index is what the file holds.
    int reader = Keep(FtsOpen(file.c_str(), 20, 0));
    EXPECT_EQ(FtsNumRecs(reader), 1);
    EXPECT_EQ(FtsSet(reader, "neu"), 0);
    EXPECT_EQ(FtsClose(builder), 0);

    int fresh = Keep(FtsOpen(file.c_str(), 20, 0));
    EXPECT_EQ(FtsNumRecs(fresh), 2);
    EXPECT_EQ(FtsSet(fresh, "neu"), 2);
    EXPECT_EQ(FtsNumRecs(reader), 2) << "the reader sees the build once it is committed";

    // A build that is dropped leaves the entries before it.
    builder = FtsCreate(file.c_str(), 20, 2, 1, 1);
    ASSERT_GT(builder, 0);
    EXPECT_EQ(FtsAdd(builder, "verworfen"), 1);
    EXPECT_EQ(FtsDiscard(builder), 0);
    EXPECT_EQ(FtsNumRecs(builder), kFtsErrUnusable);  // the handle is gone
    EXPECT_EQ(FtsNumRecs(fresh), 2);
    EXPECT_EQ(FtsSet(fresh, "verworfen"), 0);
    EXPECT_EQ(FtsSet(reader, "neu"), 2);
}

// A process that dies with the index open leaves every finished change.
TEST_F(FtsIndex, ChangesSurviveAProcessThatDies) {
    FtsClose(Build(file, {"erster"}));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int h = FtsOpen(file.c_str(), 20, 0);
        bool ok = h > 0 && FtsReplace(h, "geaendert", 1) == 1;
        for (int i = 0; i < 50; ++i)
            ok = ok && FtsAdd(h, "kind" + std::to_string(i)) == i + 2;
        _exit(ok ? 0 : 1);  // no close, no clean-up
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    int h = Keep(FtsOpen(file.c_str(), 20, 0));
    ASSERT_GT(h, 0);
    EXPECT_EQ(FtsNumRecs(h), 51);
    EXPECT_EQ(FtsSet(h, "kind"), 50);
    EXPECT_EQ(Hits(h, "geaendert"), std::vector<int>{1});
}

// An index on a medium that cannot be written (a CD) is searched, never changed.
TEST_F(FtsIndex, ReadOnlyIndexSearchesAndRefusesChanges) {
    FtsClose(Build(file, {"Sommerurlaub", "Winter"}));
    // Read-only for this process: the mode bits, and for root the immutable flag.
    struct Unlock {
        fs::path file;
        int fd = -1;
        ~Unlock() {
            if (fd >= 0) {
                int flags = 0;
                ioctl(fd, FS_IOC_GETFLAGS, &flags);
                flags &= ~FS_IMMUTABLE_FL;
                ioctl(fd, FS_IOC_SETFLAGS, &flags);
                close(fd);
            }
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        }
    } unlock{file};
    fs::permissions(file, fs::perms::owner_read);
    if (geteuid() == 0) {
        unlock.fd = ::open(file.c_str(), O_RDONLY);
        int flags = 0;
        if (unlock.fd < 0 || ioctl(unlock.fd, FS_IOC_GETFLAGS, &flags) != 0 ||
            (flags |= FS_IMMUTABLE_FL, ioctl(unlock.fd, FS_IOC_SETFLAGS, &flags)) != 0)
            GTEST_SKIP() << "cannot make a file read-only for root here";
    }

    int h = Keep(FtsOpen(file.c_str(), 20, 0));
    ASSERT_GT(h, 0);
    SearchesAndRefusesChanges(h);
}

// A writable file opened for reading only (the album in "Nur lesen" mode):
// searches answer, changes are refused, and the file and its folder are
// byte for byte as before, also while a writer keeps the index open.
TEST_F(FtsIndex, AReadOnlyOpenLeavesTheFileAsItWas) {
    FtsClose(Build(file, {"Sommerurlaub", "Winter"}));
    auto folder = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.insert(entry.path().filename().string());
        return names;
    };
    const std::string bytes = lxtest::ReadFile(file);
    const std::set<std::string> files = folder();

    const int h = FtsOpen(file.c_str(), 20, kFtsOpenReadOnly);
    ASSERT_GT(h, 0);
    SearchesAndRefusesChanges(h);
    EXPECT_EQ(lxtest::ReadFile(file), bytes) << "changed while open";
    EXPECT_EQ(FtsClose(h), 0);
    EXPECT_EQ(lxtest::ReadFile(file), bytes) << "changed by the close";
    EXPECT_EQ(folder(), files);

    // Another user writes meanwhile: the reader sees its committed entries.
    const int writer = Keep(FtsOpen(file.c_str(), 20, 0));
    ASSERT_GT(writer, 0);
    ASSERT_EQ(FtsAdd(writer, "Herbstlaub"), 3);
    const int reader = Keep(FtsOpen(file.c_str(), 20, kFtsOpenReadOnly));
    ASSERT_GT(reader, 0);
    EXPECT_EQ(FtsNumRecs(reader), 3);
    EXPECT_EQ(Hits(reader, "laub"), (std::vector<int>{1, 3}));
}

// An index with the read-only attribute is only read, also by a process
// that could write it (its owner, root): the file stays as it was.
TEST_F(FtsIndex, IndexWithTheReadOnlyAttributeIsOnlyRead) {
    FtsClose(Build(file, {"Sommerurlaub", "Winter"}));
    const std::string before = lxtest::ReadFile(file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    int h = FtsOpen(file.c_str(), 20, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(Hits(h, "urlaub"), std::vector<int>{1});
    EXPECT_EQ(FtsAdd(h, "neu"), kFtsErrReadOnly);
    EXPECT_EQ(FtsClose(h), 0);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(lxtest::ReadFile(file), before);
    for (const char* suffix : {"-wal", "-shm"})
        EXPECT_FALSE(fs::exists(file.string() + suffix)) << suffix;
}

// The rebuild after a crash: the album deletes the .IA, but the dead
// process's write-ahead log still lies beside it. The new index must not
// pick up the old log.
TEST_F(FtsIndex, RebuildIgnoresTheLogOfADeadProcess) {
    FtsClose(Build(file, {"alt1", "alt2"}));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int h = FtsOpen(file.c_str(), 20, 0);
        bool ok = h > 0;
        for (int i = 0; i < 300; ++i)
            ok = ok && FtsAdd(h, "tot" + std::to_string(i)) > 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(file.string() + "-wal"));

    fs::remove(file);
    FtsClose(Build(file, {"neu1", "neu2", "neu3"}));
    int h = Keep(FtsOpen(file.c_str(), 20, 0));
    ASSERT_GT(h, 0);
    EXPECT_EQ(FtsNumRecs(h), 3);
    EXPECT_EQ(FtsSet(h, "neu"), 3);
    EXPECT_EQ(FtsSet(h, "tot"), 0);
    EXPECT_EQ(FtsSet(h, "alt"), 0);
}

TEST_F(FtsIndex, DamagedFilesAnswer18) {
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; ++i)
        texts.push_back("Eintrag " + std::to_string(i) + " Sommerurlaub");
    FtsClose(Build(file, texts));
    const std::string good = lxtest::ReadFile(file);
    ASSERT_GT(good.size(), 8192u);

    std::string foreign;  // a sound SQLite file that is not an index of ours
    {
        fs::path other = dir / "other.db";
        sqlite3* db = nullptr;
        sqlite3_open(other.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE fts(body); INSERT INTO fts VALUES('x')", nullptr, nullptr,
                     nullptr);
        sqlite3_close(db);
        foreign = lxtest::ReadFile(other);
    }
    std::string garbledTail = good;
    for (size_t i = 4096; i < garbledTail.size(); ++i)
        garbledTail[i] = static_cast<char>(0xA5);

    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"text file", "Dies ist kein Volltextindex.\n"},
        {"garbage", std::string(4096, '\x5A')},
        {"foreign SQLite file", foreign},
        {"truncated to half", good.substr(0, good.size() / 2)},
        {"truncated inside a page", good.substr(0, good.size() - 100)},
        {"header only", good.substr(0, 100)},
        {"pages after the first garbled", garbledTail},
    };
    for (const Case& c : cases) {
        lxtest::WriteFile(file, c.bytes);
        int h = FtsOpen(file.c_str(), 20, 0);
        EXPECT_EQ(h, kFtsErrUnusable) << c.what;
        EXPECT_EQ(FtsNumRecs(h), kFtsErrUnusable) << c.what;
        if (h > 0) FtsClose(h);
    }
}

// Random damage anywhere in the file: never a crash, never a wrong kind of
// answer; once damage is seen the handle stays at -18.
TEST_F(FtsIndex, RandomDamageNeverCrashes) {
    std::vector<std::string> texts;
    for (int i = 0; i < 500; ++i)
        texts.push_back("Bild " + std::to_string(i) + " Gardasee Urlaub");
    FtsClose(Build(file, texts));
    const std::string good = lxtest::ReadFile(file);

    std::mt19937 rng(4711);
    for (int round = 0; round < 60; ++round) {
        std::string bytes = good;
        size_t start = rng() % bytes.size();
        size_t len = 1 + rng() % 512;
        for (size_t i = start; i < std::min(bytes.size(), start + len); ++i)
            bytes[i] = static_cast<char>(rng());
        lxtest::WriteFile(file, bytes);
        fs::remove(file.string() + "-wal");
        fs::remove(file.string() + "-shm");

        int h = FtsOpen(file.c_str(), 20, 0);
        if (h < 0) {
            EXPECT_EQ(h, kFtsErrUnusable);
            continue;
        }
        int count = FtsNumRecs(h);
        EXPECT_TRUE(count == kFtsErrUnusable || (count >= 0 && count <= 1000)) << count;
        int n = FtsSet(h, "urlaub");
        EXPECT_TRUE(n == kFtsErrUnusable || n == kFtsErrNoKeys || n >= 0) << n;
        for (int r = FtsNextRec(h), guard = 0; r > 0 && guard < 2000; r = FtsNextRec(h), ++guard)
            EXPECT_LE(r, 1000);
        int added = FtsAdd(h, "neu");
        if (n == kFtsErrUnusable) {
            EXPECT_EQ(added, kFtsErrUnusable);
        }
        if (added == kFtsErrUnusable) {
            EXPECT_EQ(FtsNumRecs(h), kFtsErrUnusable);
        }
        FtsClose(h);
    }
}

// ---------------------------------------------------------------- damaged files a build meets
//
// A file can open (its header, schema and a search are sound) and still be
// damaged where the open does not look: pages of the tables, the list of
// free pages. A build writes into those; it checks them first and makes the
// file anew, in place, when no other program has it open.

// The number of a page of the index file holding that part ("fts_data",
// "fts_content", ...) of that kind ("leaf", "internal"), the middle one of
// them (away from the first and last, which an open reads); 0 when none.
int PageOf(const fs::path& file, const char* part, const char* kind) {
    sqlite3* db = nullptr;
    int page = 0;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = ?2 ORDER BY pageno"
                               " LIMIT 1 OFFSET (SELECT count(*) / 2 FROM dbstat WHERE name = ?1 AND pagetype = ?2)",
                               -1, &s, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(s, 1, part, -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 2, kind, -1, SQLITE_STATIC);
            if (sqlite3_step(s) == SQLITE_ROW) page = sqlite3_column_int(s, 0);
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return page;
}

uint32_t BigEndian(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

void PutBigEndian(std::string& bytes, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(v >> (8 * (3 - i)));
}

class FtsDamage : public FtsIndex {
protected:
    // An index of 500 entries, built over a larger one, so it has free
    // pages; closed, as a single file.
    void SetUp() override {
        std::vector<std::string> texts;
        for (int i = 0; i < 1500; ++i)
            texts.push_back("Eintrag " + std::to_string(i) + " Sommerurlaub " + std::string(200, char('a' + i % 26)));
        FtsClose(Build(file, texts));
        texts.resize(500);
        FtsClose(Build(file, texts));
        good = lxtest::ReadFile(file);
        ASSERT_FALSE(fs::exists(file.string() + "-wal"));
        pageSize = BigEndian(good, 16) >> 16;
        if (pageSize == 1) pageSize = 65536;
        ASSERT_GE(pageSize, 512u);
        ASSERT_EQ(good.size() % pageSize, 0u);
        ASSERT_NE(BigEndian(good, 32), 0u) << "no free pages";
    }
    // The bytes with page `page` (counted from 1) filled with `fill`.
    std::string WithPage(uint32_t page, char fill) const {
        std::string bytes = good;
        EXPECT_GT(page, 1u);
        if (page > 1 && page * pageSize <= bytes.size())
            std::fill_n(bytes.begin() + (page - 1) * pageSize, pageSize, fill);
        return bytes;
    }
    // A build of three entries goes in, in the same file; afterwards the
    // index holds just them.
    void RebuildWorks(const std::string& what) {
        SCOPED_TRACE(what);
        const ino_t inode = Inode(file);
        const int b = FtsCreate(file.c_str(), 20, 2, 1, 1);
        ASSERT_GT(b, 0);
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(FtsAdd(b, "neu " + std::to_string(i)), i);
        ASSERT_EQ(FtsClose(b), 0);
        EXPECT_EQ(Inode(file), inode);
        const int h = FtsOpen(file.c_str(), 20, 0);
        ASSERT_GT(h, 0);
        EXPECT_EQ(FtsNumRecs(h), 3);
        EXPECT_EQ(Hits(h, "neu"), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(FtsSet(h, "sommerurlaub"), 0);
        FtsClose(h);
        EXPECT_EQ(lxtest::SeitenPruefung(file), "ok") << "the build went into damaged pages";
    }
    static ino_t Inode(const fs::path& f) {
        struct stat info {};
        return ::stat(f.c_str(), &info) == 0 ? info.st_ino : 0;
    }

    std::string good;
    uint32_t pageSize = 0;
};

TEST_F(FtsDamage, ADamagedFileIsBuiltAnewWhetherItOpensOrNot) {
    const uint32_t pages = static_cast<uint32_t>(good.size() / pageSize);
    const uint32_t trunk = BigEndian(good, 32);
    std::string freeListPastTheEnd = good;
    PutBigEndian(freeListPastTheEnd, 32, pages + 1000);
    std::string lastPagesZeroed = good;
    std::fill(lastPagesZeroed.end() - 8 * pageSize, lastPagesZeroed.end(), '\0');
    // The first free page of the list named as a page of the entries' data
    // instead, or as the second free page: a build would be given a page
    // twice (SQLite does not see it while it writes).
    std::string freePageInUse = good, freePageTwice = good;
    {
        const size_t at = size_t(trunk - 1) * pageSize;
        EXPECT_GE(BigEndian(good, at + 4), 2u) << "fewer than two free pages on the first trunk page";
        PutBigEndian(freePageInUse, at + 8, static_cast<uint32_t>(PageOf(file, "fts_data", "leaf")));
        PutBigEndian(freePageTwice, at + 8, BigEndian(good, at + 12));
    }
    std::string garbageHeader = good;
    std::fill_n(garbageHeader.begin(), 100, '\x5A');
    std::string structureGarbled;
    {
        lxtest::WriteFile(file, good);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "UPDATE fts_data SET block = x'0011223344556677' WHERE id = 10", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        structureGarbled = lxtest::ReadFile(file);
    }
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"a leaf page of the entries' data zeroed", WithPage(PageOf(file, "fts_data", "leaf"), '\0')},
        {"an inner page of the texts zeroed", WithPage(PageOf(file, "fts_content", "internal"), '\0')},
        {"a leaf page of the texts zeroed", WithPage(PageOf(file, "fts_content", "leaf"), '\0')},
        {"a leaf page of the entries' sizes garbled", WithPage(PageOf(file, "fts_docsize", "leaf"), '\xA5')},
        {"an inner page of the entries' data garbled", WithPage(PageOf(file, "fts_data", "internal"), '\xA5')},
        {"a trunk page of the free pages garbled", WithPage(trunk, '\xA5')},
        {"the list of free pages pointing past the end", freeListPastTheEnd},
        {"a page of the entries' data in the list of free pages", freePageInUse},
        {"a free page twice in the list of free pages", freePageTwice},
        {"the last pages zeroed", lastPagesZeroed},
        {"a garbage header", garbageHeader},
        {"truncated to a third", good.substr(0, good.size() / 3)},
        {"the structure record of the entries garbled", structureGarbled},
    };
    int opening = 0;
    for (const Case& c : cases) {
        lxtest::WriteFile(file, c.bytes);
        const int h = FtsOpen(file.c_str(), 20, 0);
        if (h > 0) {
            ++opening;
            FtsClose(h);
        }
        RebuildWorks(c.what);
    }
    EXPECT_GE(opening, 4) << "too few of the damaged files open: the table no longer tests the build's check";
}

// Damage anywhere: every file is built anew (the random damage of
// RandomDamageNeverCrashes, with a build after it).
TEST_F(FtsDamage, RandomDamageIsAlwaysBuiltAnew) {
    std::mt19937 rng(815);
    for (int round = 0; round < 50; ++round) {
        std::string bytes = good;
        const size_t start = pageSize + rng() % (bytes.size() - pageSize);
        const size_t len = 1 + rng() % 512;
        for (size_t i = start; i < std::min(bytes.size(), start + len); ++i)
            bytes[i] = static_cast<char>(rng());
        lxtest::WriteFile(file, bytes);
        RebuildWorks("round " + std::to_string(round) + ", bytes " + std::to_string(start) + "+" +
                     std::to_string(len));
        if (HasFatalFailure()) return;
    }
}

// ---------------------------------------------------------------- damaged full-text structures
//
// Damage inside the full-text structures with every page sound (quick_check
// passes): searches miss entries without an error. Only FTS5's own check
// finds it; it reads the whole index, so it runs at the first open after a
// program left the file unclosed (killed, a power cut), when damage is to
// be feared.

// Runs `sql` on the file with SQLite directly (as damage from outside).
void RunSql(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
    sqlite3_free(error);
    sqlite3_close(db);
}

// Another program that began to write the index (its switch to the
// write-ahead log, as the engine's first write makes it) dies without
// closing it: its log stays beside the file. (One that only read leaves
// nothing beside it, and the file as it was.)
void LeaveUnclosed(const fs::path& file) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        sqlite3* db = nullptr;
        const bool wrote = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                           sqlite3_exec(db, "PRAGMA journal_mode = WAL; SELECT count(*) FROM sqlite_master", nullptr,
                                        nullptr, nullptr) == SQLITE_OK;
        _exit(wrote ? 0 : 1);  // no close
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(file.string() + "-wal"));
}

TEST_F(FtsIndex, DamagedStructuresAreFoundAtTheFirstOpenAfterAnUncleanClose) {
    // 2 000 entries built, the first 40 changed since (they are in the
    // small table of recent changes).
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; ++i)
        texts.push_back("eintrag " + std::to_string(i) + " sommerurlaub wort" + std::to_string(i % 10) + " bild" +
                        std::to_string(i));
    {
        const int h = Build(file, texts);
        for (int n = 1; n <= 40; ++n) {
            texts[size_t(n - 1)] = "eintrag nachher wort" + std::to_string((n - 1) % 10);
            EXPECT_EQ(FtsReplace(h, texts[size_t(n - 1)], n), n);
        }
        EXPECT_EQ(FtsClose(h), 0);
    }
    const std::string good = lxtest::ReadFile(file);
    const std::vector<std::string> queries = {"wort1", "sommerurlaub", "nachher", "bild1", "eintrag"};
    // What each query finds in a sound index.
    const auto truth = [&](const std::string& query) {
        std::vector<int> hits;
        for (size_t i = 0; i < texts.size(); ++i)
            if (texts[i].find(query) != std::string::npos) hits.push_back(int(i + 1));
        return hits;
    };
    // The leaf of the main table that holds the word "wort1".
    const std::string leaf =
        "(SELECT (segid << 37) + (pgno >> 1) FROM fts_idx WHERE term <= CAST('rt1' AS BLOB)"
        " ORDER BY segid DESC, term DESC LIMIT 1)";
    struct Case {
        const char* what;
        std::string sql;  // empty: the sound file
    };
    const Case cases[] = {
        {"sound", ""},
        {"a leaf zeroed behind its header",
         "UPDATE fts_data SET block = substr(block, 1, 8) || zeroblob(length(block) - 8) WHERE id = " + leaf},
        {"a leaf's position lists overwritten",
         "UPDATE fts_data SET block = substr(block, 1, 200) || x'" + std::string(200, '0') +
             "' || substr(block, 301) WHERE id = " + leaf},
        {"the index of the leaves pointing one leaf further", "UPDATE fts_idx SET pgno = pgno + 2"},
        {"rows of the index of the leaves removed", "DELETE FROM fts_idx WHERE (pgno >> 1) % 4 = 0"},
        {"the recent changes' index of leaves pointing one leaf further", "UPDATE recent_idx SET pgno = pgno + 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lxtest::WriteFile(file, good);
        if (!c.sql.empty()) RunSql(file, c.sql);
        ASSERT_EQ(lxtest::SeitenPruefung(file), "ok") << "the pages must stay sound";
        const std::string damaged = lxtest::ReadFile(file);

        // Closed cleanly, the file opens, and searches answer without an
        // error: right when sound, else with hits missing.
        {
            const int h = FtsOpen(file.c_str(), 20, 0);
            ASSERT_GT(h, 0);
            bool right = true;
            for (const std::string& q : queries) {
                const int n = FtsSet(h, q);
                ASSERT_GE(n, 0) << q << ": the damage is found by a search, not only by the check";
                std::vector<int> hits;
                for (int r = FtsNextRec(h); r > 0; r = FtsNextRec(h))
                    hits.push_back(r);
                right = right && hits == truth(q);
            }
            EXPECT_EQ(right, c.sql.empty()) << "the table no longer holds damage that searches miss";
            FtsClose(h);
        }

        // Left unclosed by a program that died: the first open checks the
        // structures, also for reading only, and leaves the file as it is.
        LeaveUnclosed(file);
        const std::string left = lxtest::ReadFile(file);
        for (const int mode : {kFtsOpenReadOnly, 0}) {
            SCOPED_TRACE(mode == kFtsOpenReadOnly ? "for reading only" : "for changes");
            const int h = FtsOpen(file.c_str(), 20, mode);
            if (c.sql.empty()) {
                ASSERT_GT(h, 0);
                for (const std::string& q : queries)
                    EXPECT_EQ(Hits(h, q), truth(q)) << q;
                FtsClose(h);
                LeaveUnclosed(file);
            } else {
                EXPECT_EQ(h, kFtsErrUnusable);
                EXPECT_TRUE(lxtest::ReadFile(file) == left) << "the open changed the file";
                if (h > 0) FtsClose(h);
            }
        }
        // The build makes it whole again.
        fs::remove(file.string() + "-wal");
        fs::remove(file.string() + "-shm");
        lxtest::WriteFile(file, damaged);
        const int b = FtsCreate(file.c_str(), 20, 2, 1, 1);
        ASSERT_GT(b, 0);
        for (const std::string& text : texts)
            ASSERT_GT(FtsAdd(b, text), 0);
        ASSERT_EQ(FtsClose(b), 0);
        const int h = FtsOpen(file.c_str(), 20, 0);
        ASSERT_GT(h, 0);
        for (const std::string& q : queries)
            EXPECT_EQ(Hits(h, q), truth(q)) << q;
        FtsClose(h);
    }
}

// ---------------------------------------------------------------- other programs
//
// The other program is a child process. It is forked before this process
// opens the index (a connection must not be carried across a fork) and is
// told each step through a pipe, one byte a step.

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fd), 0); }
    ~Pipe() {
        for (int f : fd) ::close(f);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void Send(char c) const { (void)!::write(fd[1], &c, 1); }
    char Receive() const {
        char c = 0;
        return ::read(fd[0], &c, 1) == 1 ? c : '?';
    }
};

// The child's exit code; a child ended by a signal gives 100 + the signal.
int ExitCode(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

ino_t Inode(const fs::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The engine's waits as a test sets them, for the test's scope.
class Waiting {
public:
    explicit Waiting(FtsWaiting waiting) { FtsSetWaiting(std::move(waiting)); }
    ~Waiting() { FtsSetWaiting({}); }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
};

// A session that writes nothing leaves the index file as it was, its times
// included (an album reached by two paths keeps the stamp the other path
// took, see FtsStampHolds), and leaves nothing beside it; a session that
// writes changes the file, and its stamp says so.
TEST_F(FtsIndex, ASessionThatWritesNothingLeavesTheFileAndItsTimesAsTheyWere) {
    FtsClose(Build(file, {"Sommerurlaub", "Winter"}));
    const std::string built = lxtest::ReadFile(file);
    const auto search = [](int h) {
        EXPECT_EQ(Hits(h, "urlaub"), std::vector<int>{1});
        EXPECT_EQ(FtsNumRecs(h), 2);
    };
    const auto session = [&](int mode, const std::function<void(int)>& body) {
        const int h = FtsOpen(file.c_str(), 20, mode);
        ASSERT_GT(h, 0);
        body(h);
        EXPECT_EQ(FtsClose(h), 0);
    };
    struct Session {
        const char* what;
        std::function<void()> run;
        bool writes;
    };
    const Session sessions[] = {
        {"open and close", [&] { session(0, [](int) {}); }, false},
        {"open, searches and close", [&] { session(0, search); }, false},
        {"open for reading only, searches and close", [&] { session(kFtsOpenReadOnly, search); }, false},
        {"two programs at once that search", [&] {
             // (Forked before this process opens the file.)
             Pipe toChild, toParent;
             const pid_t pid = fork();
             ASSERT_GE(pid, 0);
             if (pid == 0) {
                 const int h = FtsOpen(file.c_str(), 20, 0);
                 bool ok = h > 0 && FtsSet(h, "winter") == 1;
                 toParent.Send(ok ? 'o' : 'x');
                 if (toChild.Receive() != 'c') _exit(2);
                 ok = ok && FtsSet(h, "urlaub") == 1 && FtsClose(h) == 0;
                 _exit(ok ? 0 : 1);
             }
             ASSERT_EQ(toParent.Receive(), 'o');
             session(0, [&](int h) {
                 search(h);
                 toChild.Send('c');
                 EXPECT_EQ(ExitCode(pid), 0);
                 search(h);
             });
         }, false},
        {"a session that adds an entry", [&] { session(0, [](int h) { EXPECT_EQ(FtsAdd(h, "Herbst"), 3); }); },
         true},
    };
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.what);
        lxtest::WriteFile(file, built);
        // Its time of change set back: a write of the session moves it,
        // however coarse the clock.
        const timespec back[2] = {{1577836800, 0}, {1577836800, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), back, 0), 0);
        struct stat before {}, after {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        FtsFileStamp stampBefore, stampAfter;
        ASSERT_EQ(FtsStampOf(file.c_str(), stampBefore), 0);

        s.run();

        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        ASSERT_EQ(FtsStampOf(file.c_str(), stampAfter), 0);
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(fs::exists(file.string() + suffix)) << suffix;
        EXPECT_EQ(stampAfter.writeVersion, kRollbackVersion);
        if (s.writes) {
            EXPECT_TRUE(lxtest::ReadFile(file) != built) << "the bytes are as they were";
            EXPECT_NE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
            EXPECT_FALSE(FtsStampHolds(stampBefore, stampAfter));
            continue;
        }
        EXPECT_TRUE(lxtest::ReadFile(file) == built) << "the bytes changed";
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
        EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
        EXPECT_TRUE(FtsStampHolds(stampBefore, stampAfter));
    }
}

// A build in another process while this one, which had the index open
// before, searches and adds: its handle stays valid, it searches the old
// rows until the build commits, its add waits for the build and lands
// under its record's number, and the file is the same file throughout.
TEST_F(FtsIndex, ARebuildBesideAnotherProgramKeepsItsHandleAndItsAddsNumbers) {
    FtsClose(Build(file, {"alt eins", "alt zwei", "alt drei"}));
    const ino_t inode = Inode(file);
    Pipe toChild, toParent;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (toChild.Receive() != 'g') _exit(2);
        const int b = FtsCreate(file.c_str(), 20, 2, 1, 1);
        const bool ok = b > 0 && FtsAdd(b, "neu eins") == 1 && FtsAdd(b, "neu zwei") == 2 &&
                        FtsAdd(b, "neu drei") == 3;
        toParent.Send(ok ? 'b' : 'x');
        if (toChild.Receive() != 'c') _exit(3);
        _exit(ok && FtsClose(b) == 0 ? 0 : 1);
    }
    const int h = Keep(FtsOpen(file.c_str(), 20, 0));
    ASSERT_GT(h, 0);
    ASSERT_EQ(Hits(h, "alt"), (std::vector<int>{1, 2, 3}));
    // The first word of the wait lets the build commit: no time window.
    int told = 0, over = 0;
    const Waiting waiting({{}, {}, [] { return std::chrono::milliseconds(600000); },
                           [&](const std::string& f, std::chrono::milliseconds, bool end) {
                               EXPECT_EQ(f, file.string());
                               if (end)
                                   ++over;
                               else if (told++ == 0)
                                   toChild.Send('c');
                               return true;
                           }});
    toChild.Send('g');
    ASSERT_EQ(toParent.Receive(), 'b');

    EXPECT_EQ(FtsNumRecs(h), 3) << "while the build runs, the old rows";
    EXPECT_EQ(Hits(h, "alt"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(FtsSet(h, "neu"), 0);
    EXPECT_EQ(FtsPut(h, "dazu vier", 4), 4);
    EXPECT_GE(told, 1) << "the add did not wait for the build";
    if (told == 0) toChild.Send('c');
    EXPECT_EQ(over, 1);
    EXPECT_EQ(ExitCode(pid), 0);

    EXPECT_EQ(FtsNumRecs(h), 4);
    EXPECT_EQ(Hits(h, "neu"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Hits(h, "dazu"), std::vector<int>{4});
    EXPECT_EQ(FtsSet(h, "alt"), 0);
    EXPECT_EQ(FtsAdd(h, "fuenf"), 5);
    EXPECT_EQ(Inode(file), inode) << "the index file was replaced";
    const int fresh = Keep(FtsOpen(file.c_str(), 20, 0));
    EXPECT_EQ(FtsNumRecs(fresh), 5);
    EXPECT_EQ(Hits(fresh, "vier"), std::vector<int>{4});
}

// A change while another program holds the file for its build: the wait
// runs out (a clock that moves on a second with every pause, so the limit
// is reached at once) or the observer stops it (Esc); either way nothing is
// written and the handle stays usable. After a wait ran out, the handle does
// not wait again for a while; once the other program is done, its change
// goes in. A call from the observer (an event it let through) is refused.
TEST_F(FtsIndex, AChangeBesideABuildWaitsUntilTheLimitOrUntilStopped) {
    FtsClose(Build(file, {"alt eins", "alt zwei", "alt drei"}));
    Pipe toChild, toParent;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (toChild.Receive() != 'g') _exit(2);
        const int b = FtsCreate(file.c_str(), 20, 2, 1, 1);
        toParent.Send(b > 0 && FtsAdd(b, "neu") == 1 ? 'b' : 'x');
        if (toChild.Receive() != 'd') _exit(3);
        _exit(FtsDiscard(b) == 0 ? 0 : 1);
    }
    const int h = Keep(FtsOpen(file.c_str(), 20, 0));
    const int h2 = Keep(FtsOpen(file.c_str(), 20, 0));
    ASSERT_GT(h, 0);
    ASSERT_GT(h2, 0);

    std::chrono::steady_clock::time_point now{};
    int pauses = 0, told = 0, over = 0, fromObserver = 0;
    bool stop = false;
    const Waiting waiting({[&] { return now; },
                           [&](std::chrono::microseconds) {
                               now += std::chrono::seconds(1);
                               ++pauses;
                           },
                           [] { return std::chrono::milliseconds(30000); },
                           [&](const std::string&, std::chrono::milliseconds, bool end) {
                               if (end) {
                                   ++over;
                                   return true;
                               }
                               ++told;
                               fromObserver = FtsNumRecs(h);
                               return !stop;
                           }});
    toChild.Send('g');
    ASSERT_EQ(toParent.Receive(), 'b');

    EXPECT_EQ(FtsPut(h, "dazu", 4), kFtsErrBusy) << "the wait ran out";
    EXPECT_EQ(pauses, 30);
    EXPECT_GE(told, 1);
    EXPECT_EQ(over, 1);
    EXPECT_EQ(fromObserver, kFtsErrBusy);
    EXPECT_EQ(FtsNumRecs(h), 3);

    pauses = told = over = 0;
    EXPECT_EQ(FtsAdd(h, "dazu"), kFtsErrBusy) << "right after a wait ran out";
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(told, 0);

    stop = true;
    EXPECT_EQ(FtsReplace(h2, "ersetzt", 1), kFtsErrBusy) << "the wait was stopped";
    EXPECT_EQ(told, 1);
    EXPECT_EQ(over, 1);
    EXPECT_EQ(FtsNumRecs(h2), 3);
    EXPECT_EQ(Hits(h2, "alt"), (std::vector<int>{1, 2, 3}));

    toChild.Send('d');
    EXPECT_EQ(ExitCode(pid), 0);
    pauses = 0;
    EXPECT_EQ(FtsPut(h, "dazu", 4), 4);
    EXPECT_EQ(FtsReplace(h2, "ersetzt", 1), 1);
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(Hits(h, "alt"), (std::vector<int>{2, 3}));
    EXPECT_EQ(Hits(h, "dazu"), std::vector<int>{4});
    EXPECT_EQ(FtsSet(h, "neu"), 0);
}

// A build that never commits leaves the old rows however it ends: its
// process killed, ended without closing, or the build dropped. The
// handles of the others stay usable and the next build goes in.
TEST_F(FtsIndex, ABuildThatNeverCommitsLeavesTheOldRows) {
    struct Case {
        const char* what;
        char ending;  // 'k': SIGKILL, 'e': ends without closing, 'd': FtsDiscard
        int exitCode;
    };
    const Case cases[] = {{"killed", 'k', 100 + SIGKILL}, {"ended", 'e', 0}, {"dropped", 'd', 0}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path index = dir / lxtest::Numbered("K", ++n);
        FtsClose(Build(index, {"alt eins", "alt zwei", "alt drei"}));
        Pipe toChild, toParent;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (toChild.Receive() != 'g') _exit(2);
            const int b = FtsCreate(index.c_str(), 20, 2, 1, 1);
            bool ok = b > 0;
            for (int i = 1; ok && i <= 300; ++i)
                ok = FtsAdd(b, lxtest::Numbered("neu", i)) == i;
            toParent.Send(ok ? 'b' : 'x');
            const char word = toChild.Receive();  // none when killed
            if (word == 'd') ok = FtsDiscard(b) == 0;
            _exit(ok ? 0 : 1);
        }
        const int h = Keep(FtsOpen(index.c_str(), 20, 0));
        ASSERT_GT(h, 0);
        toChild.Send('g');
        ASSERT_EQ(toParent.Receive(), 'b');
        if (c.ending == 'k')
            ::kill(pid, SIGKILL);
        else
            toChild.Send(c.ending);
        EXPECT_EQ(ExitCode(pid), c.exitCode);

        const int fresh = Keep(FtsOpen(index.c_str(), 20, 0));
        for (int handle : {h, fresh}) {
            EXPECT_EQ(FtsNumRecs(handle), 3);
            EXPECT_EQ(Hits(handle, "alt"), (std::vector<int>{1, 2, 3}));
            EXPECT_EQ(FtsSet(handle, "neu"), 0);
        }
        EXPECT_EQ(FtsPut(h, "vier", 4), 4);
        const int b = FtsCreate(index.c_str(), 20, 2, 1, 1);
        ASSERT_GT(b, 0);
        EXPECT_EQ(FtsAdd(b, "wieder eins"), 1);
        EXPECT_EQ(FtsAdd(b, "wieder zwei"), 2);
        EXPECT_EQ(FtsClose(b), 0);
        EXPECT_EQ(FtsNumRecs(h), 2);
        EXPECT_EQ(Hits(fresh, "wieder"), (std::vector<int>{1, 2}));
    }
}

// A file that is no usable index is made anew in place (the same file),
// without the log a dead process left beside it.
TEST_F(FtsIndex, AnUnusableFileIsMadeAnewInPlace) {
    std::vector<std::string> texts;
    for (int i = 0; i < 500; ++i)
        texts.push_back("Eintrag " + std::to_string(i) + " Sommerurlaub");
    FtsClose(Build(file, texts));
    const std::string good = lxtest::ReadFile(file);
    struct Case {
        const char* what;
        std::string bytes;
        bool deadLog;  // a dead process's log beside it
    };
    const Case cases[] = {
        {"empty file", "", false},
        {"text file", "Dies ist kein Volltextindex.\n", false},
        {"truncated to half", good.substr(0, good.size() / 2), false},
        {"garbage with a dead process's log", std::string(8192, '\x5A'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        FtsClose(Build(file, {"tot vorher"}));
        if (c.deadLog) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                const int h = FtsOpen(file.c_str(), 20, 0);
                bool ok = h > 0;
                for (int i = 0; i < 100; ++i)
                    ok = ok && FtsAdd(h, "tot" + std::to_string(i)) > 0;
                _exit(ok ? 0 : 1);
            }
            ASSERT_EQ(ExitCode(pid), 0);
            ASSERT_TRUE(fs::exists(file.string() + "-wal"));
        }
        lxtest::WriteFile(file, c.bytes);
        const ino_t inode = Inode(file);
        ASSERT_EQ(FtsOpen(file.c_str(), 20, 0), kFtsErrUnusable);

        const int b = FtsCreate(file.c_str(), 20, 2, 1, 1);
        ASSERT_GT(b, 0);
        EXPECT_EQ(FtsAdd(b, "neu eins"), 1);
        EXPECT_EQ(FtsClose(b), 0);
        EXPECT_EQ(Inode(file), inode);
        const int h = FtsOpen(file.c_str(), 20, 0);
        ASSERT_GT(h, 0);
        EXPECT_EQ(FtsNumRecs(h), 1);
        EXPECT_EQ(Hits(h, "neu"), std::vector<int>{1});
        EXPECT_EQ(FtsSet(h, "tot"), 0);
        FtsClose(h);
    }
}

// An unusable file that another program still has open is not made anew
// under it (kFtsErrInUse, not a byte changed); once that program closed
// it, the build goes in.
TEST_F(FtsIndex, AnUnusableFileAnotherProgramHasOpenIsLeftAlone) {
    FtsClose(Build(file, {"alt eins", "alt zwei"}));
    Pipe toChild, toParent;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (toChild.Receive() != 'g') _exit(2);
        const int h = FtsOpen(file.c_str(), 20, 0);
        toParent.Send(h > 0 ? 'o' : 'x');
        if (toChild.Receive() != 'q') _exit(3);
        FtsClose(h);
        _exit(0);
    }
    toChild.Send('g');
    ASSERT_EQ(toParent.Receive(), 'o');
    // The application id in the file's header spoilt from outside.
    {
        const int fd = ::open(file.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "\0\0\0\0", 4, 68), 4);
        ::close(fd);
    }
    const std::string bytes = lxtest::ReadFile(file);
    EXPECT_EQ(FtsOpen(file.c_str(), 20, 0), kFtsErrUnusable);
    EXPECT_EQ(FtsCreate(file.c_str(), 20, 2, 1, 1), kFtsErrInUse);
    EXPECT_EQ(lxtest::ReadFile(file), bytes);

    toChild.Send('q');
    EXPECT_EQ(ExitCode(pid), 0);
    const int b = FtsCreate(file.c_str(), 20, 2, 1, 1);
    ASSERT_GT(b, 0);
    EXPECT_EQ(FtsAdd(b, "neu"), 1);
    EXPECT_EQ(FtsClose(b), 0);
    const int h = Keep(FtsOpen(file.c_str(), 20, 0));
    EXPECT_EQ(FtsNumRecs(h), 1);
    EXPECT_EQ(Hits(h, "neu"), std::vector<int>{1});
}

// A file put in place of the index from outside (copied over, removed) is
// followed by a handle that has it open: it searches and writes the file
// at the index's name, never the old one nobody finds again. A handle whose
// file was removed answers -18 until the index is there again.
TEST_F(FtsIndex, AFileReplacedOrRemovedFromOutsideIsFollowed) {
    FtsClose(Build(file, {"alt eins", "alt zwei"}));
    const fs::path other = dir / "ANDERS.IA";
    FtsClose(Build(other, {"neu eins", "neu zwei", "neu drei"}));
    const int h = Keep(FtsOpen(file.c_str(), 20, 0));
    ASSERT_EQ(FtsSet(h, "alt"), 2);
    fs::rename(other, file);

    EXPECT_EQ(FtsSet(h, "alt"), 0);
    EXPECT_EQ(Hits(h, "neu"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(FtsAdd(h, "dazu"), 4);
    const int frisch = Keep(FtsOpen(file.c_str(), 20, 0));
    EXPECT_EQ(Hits(frisch, "dazu"), std::vector<int>{4});
    FtsClose(frisch);
    open.pop_back();

    fs::remove(file);
    EXPECT_EQ(FtsSet(h, "neu"), kFtsErrUnusable);
    EXPECT_EQ(FtsAdd(h, "weg"), kFtsErrUnusable);
    const int b = FtsCreate(file.c_str(), 20, 2, 1, 1);
    ASSERT_GT(b, 0);
    EXPECT_EQ(FtsAdd(b, "wieder da"), 1);
    EXPECT_EQ(FtsClose(b), 0);
    EXPECT_EQ(Hits(h, "wieder"), std::vector<int>{1});
}

// A damaged file that another program has open, also one that only reads
// it, is not made anew under it: the build says the file is damaged and in
// use, and that program keeps finding its entries. Once it closed the file,
// the build goes in.
TEST_F(FtsDamage, ADamagedFileAnotherProgramHasOpenIsLeftAlone) {
    std::string damaged = good;
    PutBigEndian(damaged, 32, static_cast<uint32_t>(good.size() / pageSize) + 1000);
    for (const int mode : {kFtsOpenReadOnly, 0}) {
        SCOPED_TRACE(mode == kFtsOpenReadOnly ? "it reads only" : "it may change it");
        lxtest::WriteFile(file, damaged);
        Pipe toChild, toParent;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int h = FtsOpen(file.c_str(), 20, mode);
            toParent.Send(h > 0 && FtsSet(h, "sommerurlaub") == 500 ? 'o' : 'x');
            if (toChild.Receive() != 'c') _exit(3);
            toParent.Send(FtsSet(h, "sommerurlaub") == 500 ? 'o' : 'x');
            if (toChild.Receive() != 'q') _exit(4);
            FtsClose(h);
            _exit(0);
        }
        ASSERT_EQ(toParent.Receive(), 'o');
        const auto size = fs::file_size(file);
        EXPECT_EQ(FtsCreate(file.c_str(), 20, 2, 1, 1), kFtsErrInUse);
        EXPECT_EQ(fs::file_size(file), size);
        toChild.Send('c');
        EXPECT_EQ(toParent.Receive(), 'o') << "the other program lost its entries";
        toChild.Send('q');
        EXPECT_EQ(ExitCode(pid), 0);
        RebuildWorks("after the other program closed it");
    }
}

// The descriptors this process has open.
size_t OpenDescriptors() {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

// A handle kept open while others open and close the same file 1 000
// times: the process holds the file through one descriptor whatever the
// number of its handles, and still holds it for the handle kept (another
// program cannot make the damaged file anew under it); once the last handle
// closed, the descriptor is gone and the build goes in.
TEST_F(FtsDamage, HandlesOfOneFileShareOneDescriptorForTheirHold) {
    std::string damaged = good;
    PutBigEndian(damaged, 32, static_cast<uint32_t>(good.size() / pageSize) + 1000);
    lxtest::WriteFile(file, damaged);
    Pipe toChild, toParent;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (toChild.Receive() != 'c') _exit(2);
        toParent.Send(FtsCreate(file.c_str(), 20, 2, 1, 1) == kFtsErrInUse ? 'u' : 'x');
        _exit(0);
    }
    const size_t before = OpenDescriptors();
    const int kept = FtsOpen(file.c_str(), 20, 0);
    ASSERT_GT(kept, 0);
    // (SQLite keeps the descriptor of a closed connection for the next one
    // while another connection holds its locks: the count after the first
    // cycles holds that.)
    size_t settled = 0;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        const int h = FtsOpen(file.c_str(), 20, 0);
        ASSERT_GT(h, 0) << cycle;
        ASSERT_EQ(FtsSet(h, "sommerurlaub"), 500) << cycle;
        ASSERT_EQ(FtsClose(h), 0) << cycle;
        if (cycle == 9) settled = OpenDescriptors();
    }
    EXPECT_EQ(OpenDescriptors(), settled);
    toChild.Send('c');
    EXPECT_EQ(toParent.Receive(), 'u') << "the file was no longer held for the handle kept";
    EXPECT_EQ(ExitCode(pid), 0);
    EXPECT_EQ(FtsSet(kept, "sommerurlaub"), 500);
    EXPECT_EQ(FtsClose(kept), 0);
    EXPECT_EQ(OpenDescriptors(), before);
    RebuildWorks("after the last handle closed");
}

// ---------------------------------------------------------------- entries left for later

std::vector<int> PendingNow(const fs::path& file) {
    FtsPendingMarks marks;
    EXPECT_EQ(FtsPending(file.c_str(), marks), 0);
    return marks.recNos;
}

// Marks stay beside the index until the ones read are dropped; a mark made
// after the read stays, and a drop that comes again (or after the file was
// made anew) takes nothing.
TEST_F(FtsIndex, MarksOfEntriesLeftForLaterStayUntilTheOnesReadAreDropped) {
    const fs::path marksFile = file.string() + "-pending";
    FtsPendingMarks none;
    EXPECT_EQ(FtsPending(file.c_str(), none), 0);
    EXPECT_TRUE(none.recNos.empty());
    EXPECT_EQ(FtsDropPending(file.c_str(), none), 0);
    EXPECT_FALSE(fs::exists(marksFile));
    EXPECT_EQ(FtsMarkPending(file.c_str(), 0), kFtsErrArgument);

    for (int recNo : {5, 3, 5})
        EXPECT_EQ(FtsMarkPending(file.c_str(), recNo), 0);
    FtsPendingMarks read;
    ASSERT_EQ(FtsPending(file.c_str(), read), 0);
    EXPECT_EQ(read.recNos, (std::vector<int>{3, 5}));
    for (int recNo : {3, 7})
        EXPECT_EQ(FtsMarkPending(file.c_str(), recNo), 0);
    EXPECT_EQ(FtsDropPending(file.c_str(), read), 0);
    EXPECT_EQ(PendingNow(file), (std::vector<int>{3, 7}));
    EXPECT_EQ(FtsDropPending(file.c_str(), read), 0);
    EXPECT_EQ(PendingNow(file), (std::vector<int>{3, 7}));

    FtsPendingMarks later;
    ASSERT_EQ(FtsPending(file.c_str(), later), 0);
    EXPECT_EQ(FtsDropPending(file.c_str(), later), 0);
    EXPECT_TRUE(PendingNow(file).empty());
    // The file made anew (its first line new) with the same bytes after the
    // mark: the old read takes none.
    EXPECT_EQ(FtsMarkPending(file.c_str(), 9), 0);
    ASSERT_EQ(FtsPending(file.c_str(), read), 0);
    EXPECT_EQ(FtsDropPending(file.c_str(), read), 0);
    EXPECT_EQ(FtsMarkPending(file.c_str(), 9), 0);
    EXPECT_EQ(FtsDropPending(file.c_str(), read), 0);
    EXPECT_EQ(PendingNow(file), std::vector<int>{9});

    // A line cut short (its writer died) takes no later mark with it.
    lxtest::WriteFile(marksFile, "#1\n12");
    EXPECT_EQ(FtsMarkPending(file.c_str(), 4), 0);
    EXPECT_EQ(PendingNow(file), (std::vector<int>{4, 12}));
}

// Another program marks while this one reads and drops the marks over and
// over: every mark is read once it was made, none is lost.
TEST_F(FtsIndex, NoMarkIsLostWhileAnotherProgramMarksBesideTheDrops) {
    constexpr int kMarks = 600;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        bool ok = true;
        for (int recNo = 1; recNo <= kMarks; ++recNo)
            ok = FtsMarkPending(file.c_str(), recNo) == 0 && ok;
        _exit(ok ? 0 : 1);
    }
    std::set<int> put;
    int status = 0;
    bool ended = false;
    for (int rounds = 0;; ++rounds) {
        ended = ended || ::waitpid(pid, &status, WNOHANG) == pid;
        FtsPendingMarks marks;
        ASSERT_EQ(FtsPending(file.c_str(), marks), 0);
        put.insert(marks.recNos.begin(), marks.recNos.end());
        // (The entries are put meanwhile; the other program goes on marking.)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        ASSERT_EQ(FtsDropPending(file.c_str(), marks), 0);
        if (ended && marks.recNos.empty()) break;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(put.size(), size_t(kMarks));
    EXPECT_EQ(*put.begin(), 1);
    EXPECT_EQ(*put.rbegin(), kMarks);
    EXPECT_TRUE(PendingNow(file).empty());
}

// A mark that cannot be written says so, and leaves no part of its line:
// the file may not grow (its size limit, which holds for every user, root
// too), and, where the folder can be made read-only for this user, a
// folder that cannot be written.
TEST_F(FtsIndex, AMarkThatCannotBeWrittenSaysSo) {
    const fs::path marksFile = file.string() + "-pending";
    // Marks in a process whose files may grow to `limit` bytes at most.
    const auto markWithLimit = [&](rlim_t limit, int recNo) {
        const pid_t pid = fork();
        if (pid == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit size {};
            ::getrlimit(RLIMIT_FSIZE, &size);
            size.rlim_cur = limit;
            if (::setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(90);
            const int answer = FtsMarkPending(file.c_str(), recNo);
            _exit(answer == 0 ? 0 : answer == kFtsErrWrite ? 1 : 2);
        }
        return ExitCode(pid);
    };
    // No file yet, and none may grow.
    EXPECT_EQ(markWithLimit(0, 5), 1);
    EXPECT_TRUE(PendingNow(file).empty());
    EXPECT_EQ(FtsMarkPending(file.c_str(), 5), 0);
    EXPECT_EQ(PendingNow(file), std::vector<int>{5});
    // The next mark's line would be cut after three of its digits.
    const std::string before = lxtest::ReadFile(marksFile);
    EXPECT_EQ(markWithLimit(before.size() + 3, 12345), 1);
    EXPECT_EQ(lxtest::ReadFile(marksFile), before);
    EXPECT_EQ(FtsMarkPending(file.c_str(), 7), 0);
    EXPECT_EQ(PendingNow(file), (std::vector<int>{5, 7}));

    fs::remove(marksFile);
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(dir.path().c_str(), W_OK) != 0) {
        EXPECT_EQ(FtsMarkPending(file.c_str(), 1), kFtsErrReadOnly);
    }
    fs::permissions(dir.path(), fs::perms::owner_all);
}

// Only a regular file is taken for the marks. A FIFO of that name (its
// open would wait for a writer for ever), a symbolic link (the marks would
// go into the file it points to, and a drop would remove the link), one
// that points nowhere, a folder: each answers kFtsErrNotAFile at once, and
// it stays as it was, and so does what a link points to.
TEST_F(FtsIndex, AMarksFileThatIsNoRegularFileIsLeftAlone) {
    const fs::path marksFile = file.string() + "-pending";
    const fs::path outside = dir / "woanders" / "brief.txt";
    fs::create_directories(outside.parent_path());
    lxtest::WriteFile(outside, "#1\n4\n");
    // Marks read before the name changed: their drop meets the name too.
    ASSERT_EQ(FtsMarkPending(file.c_str(), 4), 0);
    FtsPendingMarks read;
    ASSERT_EQ(FtsPending(file.c_str(), read), 0);
    ASSERT_EQ(read.recNos, std::vector<int>{4});
    fs::remove(marksFile);

    struct Case {
        const char* what;
        std::function<void()> make;
        fs::file_type type;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(marksFile.c_str(), 0644), 0); }, fs::file_type::fifo},
        {"a symbolic link to a file", [&] { fs::create_symlink(outside, marksFile); }, fs::file_type::symlink},
        {"a symbolic link to nothing", [&] { fs::create_symlink(dir / "nirgends", marksFile); },
         fs::file_type::symlink},
        {"a folder", [&] { fs::create_directory(marksFile); }, fs::file_type::directory},
        {"a hard link to another file", [&] { fs::create_hard_link(outside, marksFile); }, fs::file_type::regular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_EQ(FtsMarkPending(file.c_str(), 9), kFtsErrNotAFile);
        FtsPendingMarks marks;
        EXPECT_EQ(FtsPending(file.c_str(), marks), kFtsErrNotAFile);
        EXPECT_TRUE(marks.recNos.empty());
        EXPECT_EQ(FtsDropPending(file.c_str(), read), kFtsErrNotAFile);
        EXPECT_EQ(fs::symlink_status(marksFile).type(), c.type);
        EXPECT_EQ(lxtest::ReadFile(outside), "#1\n4\n");
        EXPECT_FALSE(fs::exists(dir / "nirgends"));
        fs::remove(marksFile);
    }

    // The file a drop puts in place is its own: a link left under its
    // name is not written through.
    for (int recNo : {3, 5})
        ASSERT_EQ(FtsMarkPending(file.c_str(), recNo), 0);
    ASSERT_EQ(FtsPending(file.c_str(), read), 0);
    ASSERT_EQ(FtsMarkPending(file.c_str(), 7), 0);
    fs::create_symlink(outside, marksFile.string() + ".new");
    EXPECT_EQ(FtsDropPending(file.c_str(), read), 0);
    EXPECT_EQ(lxtest::ReadFile(outside), "#1\n4\n");
    EXPECT_EQ(fs::symlink_status(marksFile).type(), fs::file_type::regular);
    EXPECT_EQ(PendingNow(file), std::vector<int>{7});
}

// Marks made before their records are written belong to their program
// while it runs: another program reads them (its searches check those
// records) but neither puts nor drops them; once that program has ended
// (killed), any program may. The drop of the ones made takes exactly those.
TEST_F(FtsIndex, OwnedMarksAreLeftToTheirProgramWhileItRuns) {
    Pipe toChild, fromChild;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        FtsPendingMarks made;
        const int answer = FtsMarkPending(file.c_str(), std::vector<int>{4, 6}, true, &made);
        fromChild.Send(answer == 0 && made.ids.size() == 2 ? 'm' : 'x');
        toChild.Receive();  // killed meanwhile
        _exit(0);
    }
    ASSERT_EQ(fromChild.Receive(), 'm');
    FtsPendingMarks mine;
    ASSERT_EQ(FtsMarkPending(file.c_str(), std::vector<int>{2, 6}, true, &mine), 0);
    ASSERT_EQ(FtsMarkPending(file.c_str(), 9), 0);
    {
        FtsPendingMarks read;
        ASSERT_EQ(FtsPending(file.c_str(), read), 0);
        EXPECT_EQ(read.recNos, (std::vector<int>{2, 4, 6, 9}));
        EXPECT_EQ(read.free, std::vector<int>{9}) << "marks of a program at work were taken as free";
        ASSERT_EQ(FtsDropPending(file.c_str(), read), 0);
        EXPECT_EQ(PendingNow(file), (std::vector<int>{2, 4, 6}));
    }
    ::kill(pid, SIGKILL);
    EXPECT_EQ(ExitCode(pid), 100 + SIGKILL);
    {
        FtsPendingMarks read;
        ASSERT_EQ(FtsPending(file.c_str(), read), 0);
        EXPECT_EQ(read.free, (std::vector<int>{4, 6})) << "the marks of a killed program are not free";
        ASSERT_EQ(FtsDropPending(file.c_str(), read), 0);
    }
    // This program's own marks stay until it drops the ones it made.
    EXPECT_EQ(PendingNow(file), (std::vector<int>{2, 6}));
    ASSERT_EQ(FtsDropPending(file.c_str(), mine), 0);
    EXPECT_TRUE(PendingNow(file).empty());
    // The file stays, for the next mark to write into without a sync of
    // its folder.
    EXPECT_TRUE(fs::exists(file.string() + "-pending"));
}

// Many entries stored in one change: all of them, or none when one cannot
// be stored; each under its own number, appended where it follows the last.
TEST_F(FtsIndex, ManyEntriesAreStoredInOneChange) {
    const int h = Keep(Build(file, {"eins", "zwei", "drei"}));
    EXPECT_EQ(FtsPutMany(h, {{2, "zwei neu"}, {4, "vier"}, {5, "fuenf"}}), 0);
    EXPECT_EQ(FtsNumRecs(h), 5);
    EXPECT_EQ(Hits(h, "neu"), std::vector<int>{2});
    EXPECT_EQ(Hits(h, "vier"), std::vector<int>{4});
    EXPECT_EQ(FtsPutMany(h, {{1, "eins neu"}, {7, "sieben"}}), kFtsErrArgument);
    EXPECT_EQ(Hits(h, "neu"), std::vector<int>{2});
    EXPECT_EQ(FtsNumRecs(h), 5);
    EXPECT_EQ(FtsPutMany(h, {}), 0);
}

// Damage inside the full-text structures of a file that was closed cleanly
// (every page sound, searches answer with hits missing): the check that
// runs on a thread of its own after the open finds it, and from then on
// every search of the file answers -18, through the handles open and
// through new ones, until a build made the index whole again.
TEST_F(FtsIndex, TheCheckOnAThreadFindsDamageBeforeASearchAnswersShort) {
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; ++i)
        texts.push_back("eintrag " + std::to_string(i) + " sommerurlaub wort" + std::to_string(i % 10));
    FtsClose(Build(file, texts));
    EXPECT_EQ(FtsSoundFilesClosed().size(), 1u) << "the file built here";
    const std::string good = lxtest::ReadFile(file);
    const std::string leaf =
        "(SELECT (segid << 37) + (pgno >> 1) FROM fts_idx WHERE term <= CAST('rt1' AS BLOB)"
        " ORDER BY segid DESC, term DESC LIMIT 1)";
    struct Case {
        const char* what;
        std::string sql;
    };
    const Case cases[] = {
        {"sound", ""},
        {"a leaf zeroed behind its header",
         "UPDATE fts_data SET block = substr(block, 1, 8) || zeroblob(length(block) - 8) WHERE id = " + leaf},
        {"the index of the leaves pointing one leaf further", "UPDATE fts_idx SET pgno = pgno + 2"},
        {"rows of the index of the leaves removed", "DELETE FROM fts_idx WHERE (pgno >> 1) % 4 = 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lxtest::WriteFile(file, good);
        if (!c.sql.empty()) RunSql(file, c.sql);
        ASSERT_EQ(lxtest::SeitenPruefung(file), "ok");
        const int h = FtsOpen(file.c_str(), 20, 0);
        ASSERT_GT(h, 0) << "a file closed cleanly opens without the check";
        const int ticket = FtsCheckBegin(file.c_str());
        ASSERT_GT(ticket, 0);
        int answer = 1;
        std::thread check([&] { answer = FtsCheckRun(ticket); });
        check.join();
        if (c.sql.empty()) {
            EXPECT_EQ(answer, 0);
            EXPECT_EQ(Hits(h, "wort1").size(), 200u);
            // Closed, the sound file is told with its stamp as the close left it.
            EXPECT_TRUE(FtsSoundFilesClosed().empty());
            FtsClose(h);
            FtsFileStamp now;
            ASSERT_EQ(FtsStampOf(file.c_str(), now), 0);
            const auto closed = FtsSoundFilesClosed();
            ASSERT_EQ(closed.size(), 1u);
            EXPECT_EQ(closed.front().first, file.string());
            EXPECT_EQ(closed.front().second, now);
            EXPECT_TRUE(FtsSoundFilesClosed().empty());
            continue;
        }
        EXPECT_EQ(answer, kFtsErrUnusable);
        EXPECT_EQ(FtsSet(h, "wort1"), kFtsErrUnusable) << "a search answers after the check found damage";
        EXPECT_EQ(FtsOpen(file.c_str(), 20, 0), kFtsErrUnusable);
        FtsClose(h);
        // The build makes it whole; then it is searched again.
        const int b = FtsCreate(file.c_str(), 20, 2, 1, 1);
        ASSERT_GT(b, 0);
        for (const std::string& text : texts)
            ASSERT_GT(FtsAdd(b, text), 0);
        ASSERT_EQ(FtsClose(b), 0);
        const int again = FtsOpen(file.c_str(), 20, 0);
        ASSERT_GT(again, 0);
        EXPECT_EQ(Hits(again, "wort1").size(), 200u);
        FtsClose(again);
    }
    // Only a file this program has open is checked.
    EXPECT_EQ(FtsCheckBegin(file.c_str()), kFtsErrArgument);
}


// ---------------------------------------------------------------- the check in a process of its own
//
// FTS5's check runs in the program "lumadex-fts-check": SQLite may crash
// inside it on some damaged files, and then only that process dies.

// The settings of checks as a test sets them, for the test's scope.
class CheckSettings {
public:
    explicit CheckSettings(FtsCheckSettings settings) { FtsSetCheckSettings(std::move(settings)); }
    ~CheckSettings() { FtsSetCheckSettings({}); }
    CheckSettings(const CheckSettings&) = delete;
    CheckSettings& operator=(const CheckSettings&) = delete;
};

// The texts of an index of 300 entries, each with "eintrag" and "urlaub".
std::vector<std::string> ThreeHundred() {
    std::vector<std::string> texts;
    for (int i = 1; i <= 300; ++i)
        texts.push_back("eintrag " + std::to_string(i * 7919 % 300) + " urlaub c:\\bilder\\img_" + std::to_string(i) +
                        ".jpg stick " + std::to_string(1000 + i) + " serie" + std::to_string(i % 7));
    return texts;
}

// Damaged files of the kind on which SQLite crashes inside FTS5's check
// (the seeded generator of volltext_pruefung_helfer.h): this program's check finds
// each damaged, searches answer -18, so does the first open after an
// unclean close, and this process lives. Each file gets a name of its own
// (damage found is remembered per file).
TEST_F(FtsIndex, FilesOnWhichTheCheckCrashesSqliteAreFoundDamagedAndThisProgramLives) {
    FtsClose(Build(file, ThreeHundred()));
    FtsSoundFilesClosed();
    lxtest::TAbsturzSchaden schaden(file, 2711);
    ASSERT_TRUE(schaden.Brauchbar());
    int crashing = 0;
    for (int k = 0; k < 40; ++k) {
        std::string what;
        const std::string bytes = schaden.Naechste(&what);
        SCOPED_TRACE(what);
        // (Built by appends: GCC 12 warns falsely on "d" + std::string&&.)
        const fs::path damaged = dir / std::string("d").append(std::to_string(k)).append(".IA");
        lxtest::WriteFile(damaged, bytes);
        const bool crashes = lxtest::PruefungStuerztAb(damaged);
        crashing += crashes ? 1 : 0;
        const int h = FtsOpen(damaged.c_str(), 20, 0);
        if (h < 0) {
            EXPECT_EQ(h, kFtsErrUnusable);
            continue;
        }
        const int ticket = FtsCheckBegin(damaged.c_str());
        ASSERT_GT(ticket, 0);
        const int answer = FtsCheckRun(ticket);
        if (crashes) {
            EXPECT_EQ(answer, kFtsErrUnusable);
            EXPECT_EQ(FtsSet(h, "urlaub"), kFtsErrUnusable);
            EXPECT_EQ(FtsOpen(damaged.c_str(), 20, 0), kFtsErrUnusable);
        } else {
            EXPECT_TRUE(answer == 0 || answer == kFtsErrUnusable) << answer;
        }
        FtsClose(h);
        if (!crashes) continue;
        // Left unclosed by a program that died: the first open checks it,
        // for reading only or for changes, and leaves it unclosed.
        for (const int mode : {kFtsOpenReadOnly, 0}) {
            const fs::path unclosed = dir / std::string("u").append(std::to_string(k)).append("_").append(std::to_string(mode)).append(".IA");
            lxtest::WriteFile(unclosed, bytes);
            LeaveUnclosed(unclosed);
            EXPECT_EQ(FtsOpen(unclosed.c_str(), 20, mode), kFtsErrUnusable);
            EXPECT_EQ(FtsOpen(unclosed.c_str(), 20, mode), kFtsErrUnusable);
            EXPECT_TRUE(fs::exists(unclosed.string() + "-wal")) << "the open that found damage left it closed";
        }
    }
    EXPECT_GE(crashing, 3) << "the generator no longer makes files on which the check crashes SQLite";
}

// The check reads: another program that holds the index's write lock (a
// change under way) does not keep it from checking, sound or damaged, and
// its change goes in after.
TEST_F(FtsIndex, TheCheckRunsBesideAnotherProgramsChange) {
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; ++i)
        texts.push_back("eintrag " + std::to_string(i) + " sommerurlaub wort" + std::to_string(i % 10));
    FtsClose(Build(file, texts));
    const std::string good = lxtest::ReadFile(file);
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        const fs::path index = dir / (damaged ? "damaged.IA" : "sound.IA");
        lxtest::WriteFile(index, good);
        if (damaged) RunSql(index, "UPDATE fts_idx SET pgno = pgno + 2");
        Pipe go, back;
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The other program: a change begun, held until told (or until
            // this process is gone).
            ::close(go.fd[1]);
            if (go.Receive() != 'g') _exit(3);
            sqlite3* db = nullptr;
            if (sqlite3_open(index.c_str(), &db) != SQLITE_OK) _exit(4);
            const bool begun = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
                               sqlite3_exec(db, "INSERT INTO recent(rowid, body) VALUES(2001, 'anderes programm')",
                                            nullptr, nullptr, nullptr) == SQLITE_OK;
            back.Send(begun ? 'w' : 'x');
            if (go.Receive() != 'c') _exit(5);
            _exit(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 6);
        }
        const int h = FtsOpen(index.c_str(), 20, 0);
        ASSERT_GT(h, 0);
        go.Send('g');
        ASSERT_EQ(back.Receive(), 'w');
        const int ticket = FtsCheckBegin(index.c_str());
        ASSERT_GT(ticket, 0);
        EXPECT_EQ(FtsCheckRun(ticket), damaged ? kFtsErrUnusable : 0);
        go.Send('c');
        EXPECT_EQ(ExitCode(pid), 0);
        if (!damaged) {
            EXPECT_EQ(Hits(h, "anderes"), std::vector<int>{2001});
        }
        FtsClose(h);
    }
}

// A damaged file (its full-text structures, every page sound: searches
// answer short without an error) as the check meets it.
std::string DamagedInside(const fs::path& file) {
    const fs::path copy = file.string() + ".kaputt";
    lxtest::WriteFile(copy, lxtest::ReadFile(file));
    RunSql(copy, "UPDATE fts_idx SET pgno = pgno + 2");
    std::string bytes = lxtest::ReadFile(copy);
    fs::remove(copy);
    return bytes;
}

// This build's check program tells a fault signal sent to it from outside
// and ends with kCheckKilled, for each such signal: the file is no more
// damaged for it. (Its output is a full pipe: the program waits in the
// write of its handshake, its handlers set, for as long as the test needs.)
TEST_F(FtsIndex, TheCheckProgramTellsAFaultSignalSentFromOutside) {
    const std::string program = FtsCheckProgram(), parent = std::to_string(::getpid());
    const fs::path file = dir / "f.IA";
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP}) {
        SCOPED_TRACE(strsignal(signal));
        int out[2] = {-1, -1};
        ASSERT_EQ(::pipe2(out, O_CLOEXEC | O_NONBLOCK), 0);
        ASSERT_GT(::fcntl(out[1], F_SETPIPE_SZ, 4096), 0);
        const std::string fill(4096, 'x');
        size_t filled = 0;
        for (ssize_t n; (n = ::write(out[1], fill.data(), fill.size())) > 0;)
            filled += static_cast<size_t>(n);
        ASSERT_EQ(::fcntl(out[1], F_SETFL, 0), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::execl(program.c_str(), program.c_str(), parent.c_str(), file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        ::close(out[1]);
        // Waits until it stands in that write.
        const fs::path wchan = "/proc/" + std::to_string(pid) + "/wchan";
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto writing = [&] { return lxtest::ReadFile(wchan).find("pipe_write") != std::string::npos; };
        while (!writing() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        EXPECT_TRUE(writing()) << lxtest::ReadFile(wchan);
        ASSERT_EQ(::kill(pid, signal), 0);
        std::string said;
        char buffer[4096];
        ASSERT_EQ(::fcntl(out[0], F_SETFL, 0), 0);
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, static_cast<size_t>(n));
        ::close(out[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), fts::kCheckKilled);
        // (Its handshake goes out too, when the signal came after it.)
        std::string after = said.substr(filled);
        if (const std::string handshake = std::string(fts::CheckHandshake()) + "\n"; after.rfind(handshake, 0) == 0)
            after.erase(0, handshake.size());
        EXPECT_EQ(after, "K " + std::to_string(signal) + "\n");
    }
}

// Only an answer of this build's check program counts. A program that is
// missing, cannot run, gives no handshake of this build (one that exits 0
// or 4 without it, or with another version's), answers sound without
// having said that its check ran, is killed from outside, has
// no memory, stops talking, or whose read of the file stands still: the
// check could not run (never sound, searches answer as the file is, no
// stamp at the close), and why is told. A check that says the file is
// damaged, crashes inside the check after its handshake, or whose check of
// its copy runs past its limit: damaged, unless its read of the file was
// slower than a MB a second (the check could not run). A read slower than
// the limit is no damage. (Stand-ins for the check program, each on a damaged file.)
TEST_F(FtsIndex, OnlyAnAnswerOfThisBuildsCheckProgramCounts) {
    FtsClose(Build(file, ThreeHundred()));
    FtsSoundFilesClosed();
    const std::string good = lxtest::ReadFile(file), damaged = DamagedInside(file);
    const std::string handshake = lxtest::Handschlag();
    const fs::path noRun = dir / "nicht_ausfuehrbar";
    lxtest::WriteFile(noRun, "#!/bin/sh\n" + handshake + "exit 0\n");
    fs::permissions(noRun, fs::perms::owner_read | fs::perms::owner_write);
    using Why = FtsCheckFailure::Why;
    struct Case {
        const char* what;
        fs::path program;
        bool sound;  // the file checked: sound, else damaged
        int answer;
        Why why;
        bool quick = false;  // a short time for a silent process (else 5 s)
    };
    const Case cases[] = {
        {"missing", dir / "fehlt", false, kFtsErrNotChecked, Why::Missing},
        {"not executable", noRun, false, kFtsErrNotChecked, Why::NotExecutable},
        {"exits 0 without the handshake", "/bin/true", false, kFtsErrNotChecked, Why::NotOurs},
        {"exits 0 after its handshake without a check",
         lxtest::PruefSkript(dir.path(), "ohne", handshake + "echo 'S 1'\necho 'R 4096'\nexit 0\n"), false,
         kFtsErrNotChecked, Why::NotOurs},
        {"exits 4 without the handshake", lxtest::PruefSkript(dir.path(), "vier", "exit 4\n"), false,
         kFtsErrNotChecked, Why::NotOurs},
        {"another version's handshake, then 0",
         lxtest::PruefSkript(dir.path(), "andere", "echo 'lumadex-fts-check 0.99/1'\nexit 0\n"), false,
         kFtsErrNotChecked, Why::NotOurs},
        {"killed from outside before its handshake", lxtest::PruefSkript(dir.path(), "getoetet", "kill -KILL $$\n"),
         false, kFtsErrNotChecked, Why::Killed},
        {"killed from outside while it checks",
         lxtest::PruefSkript(dir.path(), "getoetet2", handshake + "echo C\nkill -TERM $$\n"), false,
         kFtsErrNotChecked, Why::Killed},
        {"no memory", lxtest::PruefSkript(dir.path(), "speicher", handshake + "exit 5\n"), false, kFtsErrNotChecked,
         Why::NoMemory},
        {"told of a fault signal sent from outside",
         lxtest::PruefSkript(dir.path(), "signal", handshake + "echo C\necho 'K 11'\nexit 7\n"), false,
         kFtsErrNotChecked, Why::Killed},
        {"exits 7 without telling a signal", lxtest::PruefSkript(dir.path(), "sieben", handshake + "echo C\nexit 7\n"),
         false, kFtsErrNotChecked, Why::NotOurs},
        {"silent after its handshake", lxtest::PruefSkript(dir.path(), "still", handshake + "kill -STOP $$\n"), false,
         kFtsErrNotChecked, Why::Silent, true},
        {"its read stands still",
         lxtest::PruefSkript(dir.path(), "steht", handshake + "while :; do echo 'R 4096'; sleep 0.05; done\n"), false,
         kFtsErrNotChecked, Why::Unreadable, true},
        {"this build's program", FtsCheckProgram(), false, kFtsErrUnusable, Why::None},
        {"its check past its limit",
         lxtest::PruefSkript(dir.path(), "haengt", handshake + "while :; do echo C; sleep 0.05; done\n"), false,
         kFtsErrUnusable, Why::None},
        {"a crash inside the check", lxtest::PruefSkript(dir.path(), "absturz", handshake + "echo C\nkill -SEGV $$\n"),
         false, kFtsErrUnusable, Why::None},
        {"its check past its limit after a read slower than a MB a second",
         lxtest::PruefSkript(dir.path(), "langsam_haengt",
                             handshake + "i=1\nwhile [ $i -le 12 ]; do echo \"R $((i * 4096))\"; i=$((i + 1)); "
                                         "sleep 0.1; done\nwhile :; do echo C; sleep 0.05; done\n"),
         false, kFtsErrNotChecked, Why::Slow},
        {"a read slower than the limit, then its answer",
         lxtest::PruefSkript(dir.path(), "langsam",
                             handshake + "i=1\nwhile [ $i -le 12 ]; do echo \"R $((i * 4096))\"; i=$((i + 1)); "
                                         "sleep 0.1; done\necho C\nexit 0\n"),
         true, 0, Why::None},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtsCheckSettings settings;
        settings.program = c.program.string();
        // (This build's program has the limit it has in use.)
        if (c.program != FtsCheckProgram()) settings.limit = [](long long) { return std::chrono::milliseconds(300); };
        settings.quiet = std::chrono::milliseconds(c.quick ? 500 : 5000);
        const CheckSettings scope(std::move(settings));
        const fs::path index = dir / ("f" + std::to_string(k++) + ".IA");
        lxtest::WriteFile(index, c.sound ? good : damaged);
        const int h = FtsOpen(index.c_str(), 20, 0);
        ASSERT_GT(h, 0);
        const int ticket = FtsCheckBegin(index.c_str());
        ASSERT_GT(ticket, 0);
        FtsCheckFailure failure;
        EXPECT_EQ(FtsCheckRun(ticket, &failure), c.answer);
        EXPECT_EQ(failure.why, c.why);
        FtsCheckFailure told;
        EXPECT_EQ(FtsCheckNotRun(index.c_str(), told), c.answer == kFtsErrNotChecked);
        EXPECT_EQ(told.why, c.why);
        if (c.answer == kFtsErrNotChecked) {
            EXPECT_EQ(failure.program, c.program.string());
            EXPECT_EQ(FtsTakeAsSound(index.c_str(), FtsFileStamp{}), kFtsErrNotChecked);
            // Searched as it is: short, the damage unseen.
            const int found = FtsSet(h, "urlaub");
            EXPECT_GE(found, 0);
            EXPECT_LT(found, 300);
        } else if (c.answer == kFtsErrUnusable) {
            EXPECT_EQ(FtsSet(h, "urlaub"), kFtsErrUnusable);
        } else {
            EXPECT_EQ(FtsSet(h, "urlaub"), 300);
        }
        FtsClose(h);
        const auto closed = FtsSoundFilesClosed();
        EXPECT_EQ(closed.size(), c.answer == 0 ? 1u : 0u) << "a stamp kept for a file not found sound";
    }

    // The check at the first open after an unclean close, its program
    // missing: the file opens, is never sound, and says why.
    const CheckSettings missing({(dir / "fehlt").string(), {}, {}, {}});
    const fs::path unclosed = dir / "offen.IA";
    lxtest::WriteFile(unclosed, damaged);
    LeaveUnclosed(unclosed);
    const int h = FtsOpen(unclosed.c_str(), 20, 0);
    ASSERT_GT(h, 0);
    FtsCheckFailure told;
    EXPECT_TRUE(FtsCheckNotRun(unclosed.c_str(), told));
    EXPECT_EQ(told.why, Why::Missing);
    FtsClose(h);
    EXPECT_TRUE(FtsSoundFilesClosed().empty());
    FtsCheckFailure probe;
    EXPECT_EQ(FtsCheckProgramAnswers(&probe), kFtsErrNotChecked);
    EXPECT_EQ(probe.why, Why::Missing);
}

// The check program of this build answers its handshake; the program says
// how far it is: the handshake first, the schema, the bytes it read
// growing to the file's, then its check.
TEST_F(FtsIndex, TheCheckProgramSaysHowFarItIs) {
    FtsClose(Build(file, ThreeHundred()));
    EXPECT_EQ(FtsCheckProgramAnswers(), 0);
    Pipe out;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out.fd[1], STDOUT_FILENO);
        const std::string program = FtsCheckProgram(), parent = std::to_string(::getppid());
        ::execl(program.c_str(), program.c_str(), parent.c_str(), file.c_str(), nullptr);
        _exit(99);
    }
    ::close(out.fd[1]);
    out.fd[1] = -1;
    std::string said;
    for (char c; (c = out.Receive()) != '?';)
        said.push_back(c);
    EXPECT_EQ(ExitCode(pid), 0);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(said.substr(at, end - at));
    ASSERT_GE(lines.size(), 5u) << said;
    EXPECT_EQ(lines[0], fts::CheckHandshake());
    EXPECT_EQ(lines[1].rfind("S ", 0), 0u);
    EXPECT_EQ(lines[2], "R 0");
    // The bytes grow to the file's; then only its check is told.
    const auto check = std::find(lines.begin(), lines.end(), "C");
    ASSERT_NE(check, lines.end()) << said;
    EXPECT_EQ(*(check - 1), "R " + std::to_string(fs::file_size(file)));
    long long before = -1;
    for (auto line = lines.begin() + 2; line != check; ++line) {
        ASSERT_EQ(line->rfind("R ", 0), 0u) << *line;
        EXPECT_GE(std::atoll(line->c_str() + 2), before);
        before = std::atoll(line->c_str() + 2);
    }
    EXPECT_TRUE(std::all_of(check, lines.end(), [](const std::string& line) { return line == "C"; })) << said;
}

// A large file is checked on a copy in a temporary file, not in memory:
// the check through a copy in memory takes about the file's size of
// memory, the check through a temporary copy far less, and answers the
// same, sound or damaged. (SQLite's own count of its memory.)
TEST_F(FtsIndex, ALargeFileIsCheckedWithoutACopyInMemory) {
    std::vector<std::string> texts;
    for (int i = 0; i < 40000; ++i)
        texts.push_back("eintrag " + std::to_string(i * 7919 % 40000) + " urlaub c:\\bilder\\serie" +
                        std::to_string(i % 97) + "\\img_" + std::to_string(i) + ".jpg beschreibung " +
                        std::to_string(i * 31));
    FtsClose(Build(file, texts));
    const long long size = static_cast<long long>(fs::file_size(file));
    ASSERT_GT(size, 8LL << 20) << "the file is too small to show it";
    const fs::path damaged = dir / "kaputt.IA";
    lxtest::WriteFile(damaged, DamagedInside(file));
    // The check's answer, and the most memory SQLite held meanwhile (KiB).
    const auto checked = [&](const fs::path& index, int64_t inMemoryBytes, long long& peakKiB) {
        sqlite3_memory_highwater(1);
        const int answer = fts::CheckStructures(index.c_str(), -1, inMemoryBytes);
        peakKiB = sqlite3_memory_highwater(0) / 1024;
        return answer;
    };
    long long whole = 0, temporary = 0, temporaryDamaged = 0;
    EXPECT_EQ(checked(file, int64_t{1} << 40, whole), fts::kCheckSound);
    EXPECT_EQ(checked(file, 1 << 20, temporary), fts::kCheckSound);
    EXPECT_EQ(checked(damaged, 1 << 20, temporaryDamaged), fts::kCheckDamaged);
    EXPECT_GE(whole, size / 1024 * 9 / 10) << "the copy in memory is not seen";
    RecordProperty("KiB", std::to_string(size / 1024) + " file, " + std::to_string(whole) + " in memory, " + std::to_string(temporary) + " temporary");
    EXPECT_LT(temporary, size / 1024 / 2) << "of " << size / 1024 << " KiB";
    EXPECT_LT(temporaryDamaged, size / 1024 / 2) << "of " << size / 1024 << " KiB";
}

// The check's process holds no descriptor of this program's but its input
// and outputs: one opened here without closing it at exec (as other
// libraries open theirs) would keep its file, and the locks on it, while
// the check runs. (The stand-in reports damage when it has the descriptor.)
TEST_F(FtsIndex, TheCheckProcessHoldsNoDescriptorOfThisProgram) {
    FtsClose(Build(file, ThreeHundred()));
    const int plain = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(plain, 0);
    const int held = ::fcntl(plain, F_DUPFD, 100);  // (above the shell's own)
    ::close(plain);
    ASSERT_GE(held, 100);
    const std::string fd = "/proc/$$/fd/" + std::to_string(held);
    const lxtest::TPruefEinstellungen settings(
        lxtest::PruefSkript(dir.path(), "pruefer",
                            "[ -e " + fd + " ] && exit 1\nexec '" + FtsCheckProgram() + "' \"$@\"\n")
            .string(),
        {});
    const int h = FtsOpen(file.c_str(), 20, 0);
    ASSERT_GT(h, 0);
    const int ticket = FtsCheckBegin(file.c_str());
    ASSERT_GT(ticket, 0);
    EXPECT_EQ(FtsCheckRun(ticket), 0);
    EXPECT_EQ(FtsSet(h, "urlaub"), 300);
    FtsClose(h);
    ::close(held);
}

// A lock this program gives back (its descriptor closed) is free at once
// for its next lock while checks start their processes on another thread,
// though each process begins with copies of the program's descriptors.
TEST_F(FtsIndex, ALockGivenBackIsFreeAtOnceWhileChecksStart) {
    FtsClose(Build(file, ThreeHundred()));
    const std::string album = (dir.path() / "album.dbf").string();
    const int h = FtsOpen(file.c_str(), 20, 0);
    ASSERT_GT(h, 0);
    constexpr int kChecks = 60;
    std::atomic<int> started{0};
    std::atomic<bool> done{false};
    std::thread checks([&] {
        while (!done && started < kChecks) {
            const int ticket = FtsCheckBegin(file.c_str());
            if (ticket <= 0 || FtsCheckRun(ticket) != 0) break;
            ++started;
        }
        done = true;
    });
    int refused = 0, locks = 0;
    while (!done) {
        const int fd = ::open(album.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        struct flock byte {};
        byte.l_type = F_WRLCK;
        byte.l_whence = SEEK_SET;
        byte.l_len = 1;
        if (lx::OfdLockCall(fd, F_OFD_SETLK, &byte) != 0) ++refused;
        ::close(fd);
        ++locks;
    }
    checks.join();
    FtsClose(h);
    ASSERT_EQ(started, kChecks) << "the checks did not run";
    EXPECT_EQ(refused, 0) << "of " << locks << " locks";
}

// The same through the engine's own lock and close: a file opened and
// closed (its hold lock taken and given back there) while a child started on
// another thread holds copies of the program's descriptors (let go just
// before the close) is unlocked for another program, which takes no turn
// with the starts, as soon as the close returns.
TEST_F(FtsIndex, AClosedFileIsUnlockedWhileAChildStarts) {
    FtsClose(Build(file, ThreeHundred()));
    lxtest::HeldChild child(dir.path());
    constexpr int kCycles = 20;
    for (const lxtest::ChildStartKind kind :
         {lxtest::ChildStartKind::SpawnWithCloseFrom, lxtest::ChildStartKind::ForkAndExec}) {
        SCOPED_TRACE(lxtest::ChildStartName(kind));
        int locked = 0, failed = 0;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            const int h = FtsOpen(file.c_str(), 20, 0);
            bool ran = false;
            std::thread starting = child.Start(kind, ran);
            if (child.Hold()) {
                std::atomic<bool> closed{false};
                std::thread going = child.LetGoOnceWaiting(::gettid(), closed);
                if (h > 0) FtsClose(h);
                if (lxtest::LockedForOthers(file.string())) ++locked;
                closed = true;
                going.join();
            } else if (h > 0) {
                FtsClose(h);
            }
            starting.join();
            if (h <= 0 || !ran) ++failed;
        }
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(locked, 0) << "of " << kCycles << " closes";
    }
}

// A search of a file whose check runs waits for it and says so: the
// observer of checks is told every 25 ms and at the end; when it stops the
// wait (Esc) the search answers kFtsErrStopped and does not run. The open
// after an unclean close waits for its check the same way (stopped, the
// open answers busy).
TEST_F(FtsIndex, AWaitForACheckIsToldAndEscEndsIt) {
    FtsClose(Build(file, ThreeHundred()));
    int told = 0, over = 0;
    FtsCheckSettings hanging;
    hanging.program = lxtest::PruefSkript(dir.path(), "haengt", "kill -STOP $$\n").string();
    hanging.limit = [](long long) { return std::chrono::milliseconds(600000); };
    hanging.observer = [&](const std::string& name, std::chrono::milliseconds, bool end) {
        EXPECT_EQ(name, file.string());
        (end ? over : told) += 1;
        return false;  // Esc
    };
    const CheckSettings settings(std::move(hanging));
    const int h = FtsOpen(file.c_str(), 20, 0);
    ASSERT_GT(h, 0);
    const int ticket = FtsCheckBegin(file.c_str());
    ASSERT_GT(ticket, 0);
    int answer = 1;
    std::thread check([&] { answer = FtsCheckRun(ticket); });
    EXPECT_EQ(FtsSet(h, "urlaub"), kFtsErrStopped);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(over, 1);
    FtsStopChecks();
    check.join();
    EXPECT_EQ(answer, kFtsErrStopped);
    EXPECT_EQ(FtsSet(h, "urlaub"), 300) << "the search runs once the check is over";
    FtsClose(h);

    LeaveUnclosed(file);
    told = over = 0;
    EXPECT_EQ(FtsOpen(file.c_str(), 20, 0), kFtsErrBusy);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(over, 1);
}

// Checks run one after another on a thread, as the program runs them. A
// search of the second file waits for its check while the first ends (the
// search holds the engine then): the first check's end does not wait for
// the search, so the second runs and the search answers. (The first check
// waits at a gate the search's wait opens.)
TEST_F(FtsIndex, ChecksRunOnWhileASearchWaitsForTheNextOne) {
    const fs::path one = dir / "EINS.IA", two = dir / "ZWEI.IA", gate = dir / "tor";
    for (const fs::path& index : {one, two})
        FtsClose(Build(index, ThreeHundred()));
    FtsCheckSettings gated;
    gated.program = lxtest::PruefSkript(dir.path(), "pruefer",
                                        "case \"$2\" in *EINS.IA) while [ ! -e '" + gate.string() +
                                            "' ]; do sleep 0.01; done;; esac\nexec '" + FtsCheckProgram() +
                                            "' \"$@\"\n")
                        .string();
    gated.observer = [&](const std::string&, std::chrono::milliseconds waited, bool) {
        if (!fs::exists(gate)) lxtest::WriteFile(gate, "");
        // (Should the checks stand still, the search gives up, and fails.)
        return waited < std::chrono::minutes(1);
    };
    const CheckSettings settings(std::move(gated));
    const int h1 = Keep(FtsOpen(one.c_str(), 20, 0)), h2 = Keep(FtsOpen(two.c_str(), 20, 0));
    ASSERT_GT(h1, 0);
    ASSERT_GT(h2, 0);
    const int first = FtsCheckBegin(one.c_str()), second = FtsCheckBegin(two.c_str());
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    int answers[2] = {1, 1};
    std::thread checks([&] {
        answers[0] = FtsCheckRun(first);
        answers[1] = FtsCheckRun(second);
    });
    EXPECT_EQ(FtsSet(h2, "urlaub"), 300);
    checks.join();
    EXPECT_EQ(answers[0], 0);
    EXPECT_EQ(answers[1], 0);
    EXPECT_TRUE(fs::exists(gate)) << "the search did not wait";
}

// A file another program changes while this program has it open keeps no
// stamp at its close, whatever this program writes after the change: bytes
// written into it (as they were: the file stays sound, the change is seen
// by its stamp alone), the same with its time of change set back (only
// its time of status change tells), a transaction of another program
// through SQLite (its log takes it; the file's own stamp stays until a
// checkpoint). A change before a check that then finds the file sound is
// the check's: the stamp is kept.
TEST_F(FtsIndex, AFileAnotherProgramChangedWhileOpenKeepsNoStamp) {
    FtsClose(Build(file, ThreeHundred()));
    FtsSoundFilesClosed();
    const std::string good = lxtest::ReadFile(file);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool checked;  // checked after the change
        bool told;
    };
    const Case cases[] = {
        {"not changed", [] {}, false, true},
        {"71 bytes written into it", [&] { lxtest::WriteAsBefore(file, good.size() / 2, 71, false); }, false, false},
        {"71 bytes written, its time of change set back",
         [&] { lxtest::WriteAsBefore(file, good.size() / 2, 71); }, false, false},
        {"a transaction of another program",
         [&] { RunSql(file, "INSERT INTO recent(rowid, body) VALUES(302, 'von aussen')"); }, false, false},
        {"a transaction of another program, then a check",
         [&] { RunSql(file, "INSERT INTO recent(rowid, body) VALUES(302, 'von aussen')"); }, true, true},
    };
    for (const Case& c : cases) {
        for (const bool writes : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (writes ? ", then this program writes" : ""));
            lxtest::WriteFile(file, good);
            FtsFileStamp before;
            ASSERT_EQ(FtsStampOf(file.c_str(), before), 0);
            const int h = FtsOpen(file.c_str(), 20, 0);
            ASSERT_GT(h, 0);
            ASSERT_EQ(FtsTakeAsSound(file.c_str(), before), 0);
            ASSERT_EQ(FtsPut(h, "vorher", 301), 301);
            c.change();
            if (c.checked) {
                const int ticket = FtsCheckBegin(file.c_str());
                ASSERT_GT(ticket, 0);
                EXPECT_EQ(FtsCheckRun(ticket), 0);
            }
            if (writes) {
                EXPECT_EQ(FtsPut(h, "nachher", 301), 301);
            }
            EXPECT_EQ(FtsSet(h, "urlaub"), 300);
            FtsClose(h);
            const auto closed = FtsSoundFilesClosed();
            EXPECT_EQ(closed.size(), c.told ? 1u : 0u);
            if (c.told && closed.size() == 1) {
                FtsFileStamp now;
                ASSERT_EQ(FtsStampOf(file.c_str(), now), 0);
                EXPECT_EQ(closed.front().second, now);
            }
        }
    }
}

// A file this program closed is told with its stamp as the close left it
// when it was sound as far as this program knows: built here, checked, or
// taken as sound by the caller (its stamp was the one of its last sound
// check), or opened again unchanged since this program closed it so; not one
// merely opened, nor one in which a handle met damage.
TEST_F(FtsIndex, AFileClosedAsSoundIsToldWithItsStamp) {
    FtsClose(Build(file, ThreeHundred()));
    FtsSoundFilesClosed();
    const std::string good = lxtest::ReadFile(file);
    const auto stampNow = [&] {
        FtsFileStamp stamp;
        EXPECT_EQ(FtsStampOf(file.c_str(), stamp), 0);
        return stamp;
    };
    struct Case {
        const char* what;
        std::function<void()> use;
        bool told;
    };
    const Case cases[] = {
        {"built",
         [&] {
             const int b = FtsCreate(file.c_str(), 20, 2, 1, 1);
             for (const std::string& text : ThreeHundred())
                 EXPECT_GT(FtsAdd(b, text), 0);
             EXPECT_EQ(FtsClose(b), 0);
         },
         true},
        {"built, then opened again and closed", [&] { FtsClose(Build(file, ThreeHundred())); }, true},
        {"built, then changed from outside, then opened again",
         [&] {
             const int b = FtsCreate(file.c_str(), 20, 2, 1, 1);
             EXPECT_GT(FtsAdd(b, "eins"), 0);
             EXPECT_EQ(FtsClose(b), 0);
             FtsSoundFilesClosed();
             RunSql(file, "INSERT INTO recent(rowid, body) VALUES(2, 'von aussen')");
             const int h = FtsOpen(file.c_str(), 20, 0);
             EXPECT_EQ(FtsSet(h, "aussen"), 1);
             FtsClose(h);
         },
         false},
        {"built, then changed from outside with only its time of status change telling, then opened again",
         [&] {
             FtsClose(Build(file, ThreeHundred()));
             FtsSoundFilesClosed();
             lxtest::WriteAsBefore(file, fs::file_size(file) / 2, 71);
             const int h = FtsOpen(file.c_str(), 20, 0);
             EXPECT_EQ(FtsSet(h, "urlaub"), 300);
             FtsClose(h);
         },
         false},
        {"taken as sound",
         [&] {
             const FtsFileStamp before = stampNow();
             const int h = FtsOpen(file.c_str(), 20, 0);
             EXPECT_EQ(FtsTakeAsSound(file.c_str(), before), 0);
             EXPECT_EQ(FtsPut(h, "neu", 301), 301);
             FtsClose(h);
         },
         true},
        {"opened only",
         [&] {
             const int h = FtsOpen(file.c_str(), 20, 0);
             EXPECT_EQ(FtsSet(h, "urlaub"), 300);
             FtsClose(h);
         },
         false},
        {"taken as sound, then damage met",
         [&] {
             std::string bytes = good;
             uint32_t pageSize = 0;
             lxtest::VolltextDatenSeiten(file, pageSize);
             const int page = PageOf(file, "fts_content", "leaf");
             std::fill_n(bytes.begin() + (page - 1) * pageSize, pageSize, '\0');
             lxtest::WriteFile(file, bytes);
             const FtsFileStamp before = stampNow();
             const int h = FtsOpen(file.c_str(), 20, 0);
             EXPECT_GT(h, 0);
             EXPECT_EQ(FtsTakeAsSound(file.c_str(), before), 0);
             EXPECT_EQ(FtsSet(h, "rl"), kFtsErrUnusable) << "a search reads the zeroed page of texts";
             FtsClose(h);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lxtest::WriteFile(file, good);
        c.use();
        const auto closed = FtsSoundFilesClosed();
        if (!c.told) {
            EXPECT_TRUE(closed.empty());
            continue;
        }
        ASSERT_EQ(closed.size(), 1u);
        EXPECT_EQ(closed.front().first, file.string());
        EXPECT_EQ(closed.front().second, stampNow());
    }
    // Only a file open here is taken so.
    EXPECT_EQ(FtsTakeAsSound(file.c_str(), stampNow()), kFtsErrArgument);
}

}  // namespace

