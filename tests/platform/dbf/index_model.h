// Runs the engine against a model of its records: random appends (a blank
// record, then its fields written, as the program fills an entry), path
// replaces, number and flag changes, deletes, recalls and seeks, in one
// transaction or with a commit every few changes, on a table open exclusive
// or shared, with a narrow or a wide path field (keys up to 160 bytes, where
// an inner index node holds only two entries) and rising or random paths.
// After reopening, every tag is compared with the model: its keys and record
// numbers as the index file holds them, the engine's walk in each order, and
// the engine's own check of the trees.
//
// Shared by the engine's tests (a short table of cases) and its benchmarks
// (long runs); no test framework here: a run gives "" or its first difference.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/dbf/cdx_file.h"
#include "platform/dbf/dbe.h"

namespace indexmodel {

enum class Paths {
    Rising,  // runs of rising names, each run in a folder of its own, new or old
    Random,  // random letters of any length, many sharing a long beginning
};

struct Case {
    const char* name;
    bool shared;
    int width;          // of the path field: 20 (narrow) or 239 (wide)
    Paths paths;
    int commitEvery;    // changes between commits; 0: one transaction
    int changes;
    int appendPercent;  // share of the changes that append a record
};

class Run {
public:
    Run(const Case& c, unsigned seed, std::string folder) : c_(c), rng_(seed), folder_(std::move(folder)) {}

    // Makes the table, runs the changes, reopens and compares: "" when every
    // tag agrees with the model, else what differs first.
    std::string Go()
    {
        dbe_CloseAll();
        dbe_SetDeleted(0);
        dbe_SysProp(DBE_PROP_SORT_WEIGHTS, 0);
        dbe_Select(1);
        const std::string file = folder_ + "/MODEL.DBF";
        if (!Create(file)) return Failed("anlegen");
        const int mode = c_.shared ? DBE_SHARED : DBE_EXCLUSIVE;
        if (!dbe_Use(file.c_str(), "", mode, DBE_TYPE_FOX)) return Failed("öffnen");
        for (const Tag& t : Tags())
            if (!dbe_IndexTag("", t.name, t.key, 0, 0, t.condition)) return Failed(std::string("Tag ") + t.name);
        for (int step = 1; step <= c_.changes; ++step) {
            std::string error = Step();
            if (!error.empty()) return "Schritt " + std::to_string(step) + ": " + error;
            if (c_.commitEvery && step % c_.commitEvery == 0 && dbe_Commit() != 1)
                return Failed("Commit nach Schritt " + std::to_string(step));
        }
        if (dbe_Commit() != 1) return Failed("Commit");
        if (dbe_Close() != 1) return Failed("schließen");
        std::string difference = CompareIndexFile(folder_ + "/MODEL.CDX");
        if (!difference.empty()) return difference;
        if (!dbe_Use(file.c_str(), "", mode, DBE_TYPE_FOX)) return Failed("wieder öffnen");
        difference = CompareWalks();
        dbe_Close();
        return difference;
    }

    std::size_t Records() const { return recs_.size(); }

private:
    struct Rec {
        std::string path;  // as the field holds it, without trailing blanks
        int num = 0;
        bool flag = false;
        bool deleted = false;
    };
    struct Tag {
        const char* name;
        const char* key;
        const char* condition;
    };
    static std::vector<Tag> Tags()
    {
        return {{"PFAD", "UPPER(LEFT(PFAD,160))", ".NOT. DELETED()"}, {"ROH", "PFAD", ""}, {"NUM", "NUM", "FLAG"}};
    }

    static std::string Failed(const std::string& what) { return what + ": " + dbe_LastError(); }

    bool Create(const std::string& file)
    {
        std::remove(file.c_str());
        std::remove((folder_ + "/MODEL.CDX").c_str());
        if (!dbe_CreateNew(file.c_str(), "XXXXXXXXXX", 2, 3)) return false;
        if (dbe_CreateField("PFAD", 'C', c_.width, 0) != 1 || dbe_CreateField("NUM", 'N', 8, 0) != 1 ||
            dbe_CreateField("FLAG", 'L', 1, 0) != 1 || dbe_CreateExec() != 1)
            return false;
        return dbe_Close() == 1;
    }

    std::uint32_t Pick(std::uint32_t n) { return std::uint32_t(rng_() % n); }

    // The text the field keeps of `path` (cut to its width, no trailing blanks).
    std::string Kept(std::string path) const
    {
        if (path.size() > std::size_t(c_.width)) path.resize(std::size_t(c_.width));
        while (!path.empty() && path.back() == ' ') path.pop_back();
        return path;
    }

    std::string NewPath()
    {
        if (Pick(40) == 0) return "";  // an entry whose path is still blank
        if (c_.paths == Paths::Rising) {
            // A run goes on in its folder; now and then a new run begins, in
            // a folder before, between or after the others.
            if (runLeft_ == 0) {
                runLeft_ = 50 + Pick(900);
                runFolder_ = Pick(c_.width > 100 ? 400 : 40);
                runNumber_ = Pick(3) == 0 ? 0 : Pick(100000);
            }
            --runLeft_;
            char name[32];
            std::snprintf(name, sizeof name, "Viel_%06u.jpg", runNumber_++);
            return Folder(runFolder_) + name;
        }
        static const char letters[] = "abcABC019_\\.";
        std::string path = Pick(2) ? Folder(Pick(3)) : std::string();
        const std::size_t length = 1 + Pick(Pick(4) == 0 ? 239 : 12);
        for (std::size_t i = 0; i < length; ++i) path += letters[Pick(sizeof letters - 1)];
        return path;
    }
    // A folder path of the table's kind: long on a wide field, so that keys
    // differ only near their end.
    std::string Folder(std::uint32_t n) const
    {
        char number[16];
        std::snprintf(number, sizeof number, "%03u", n);
        if (c_.width <= 20) return std::string("C:\\") + number + "\\";
        return std::string("C:\\Users\\Anna\\Bilder\\Urlaub in den Bergen mit der ganzen Familie\\Ordner ") +
               number + "\\Tag fuer Tag und Bild fuer Bild\\";
    }

    std::string Write(std::uint32_t recno, const Rec& r, bool path, bool numbers)
    {
        if (dbe_RecNo() != recno && dbe_Go(recno) != 1) return Failed("Go " + std::to_string(recno));
        if (path && dbe_Replace("PFAD", DBE_REPL_TEXT, r.path.c_str()) != 1) return Failed("PFAD ersetzen");
        if (numbers) {
            const std::int32_t num = r.num;
            const char flag = r.flag ? 'T' : 'F';
            if (dbe_Replace("NUM", DBE_REPL_LONG, &num) != 1) return Failed("NUM ersetzen");
            if (dbe_Replace("FLAG", DBE_REPL_LOGICAL, &flag) != 1) return Failed("FLAG ersetzen");
        }
        return "";
    }

    std::string Step()
    {
        const std::uint32_t what = Pick(100);
        if (recs_.empty() || what < std::uint32_t(c_.appendPercent)) {
            if (dbe_AppendBlank() != 1) return Failed("AppendBlank");
            recs_.push_back({});
            Rec r{Kept(NewPath()), int(Pick(500)), Pick(3) != 0, false};
            const auto recno = std::uint32_t(recs_.size());
            if (dbe_RecNo() != recno) return "Anfügen steht auf Satz " + std::to_string(dbe_RecNo());
            recs_.back() = r;
            return Write(recno, r, true, true);
        }
        // The changes of older records fall on any record, and on the
        // records just appended more often.
        const auto count = std::uint32_t(recs_.size());
        const std::uint32_t recno = Pick(2) ? 1 + Pick(count) : count - Pick(std::min<std::uint32_t>(count, 20));
        Rec& r = recs_[recno - 1];
        const std::uint32_t kind = Pick(100);
        if (kind < 40) {
            r.path = Kept(NewPath());
            return Write(recno, r, true, false);
        }
        if (kind < 60) {
            r.num = int(Pick(500));
            r.flag = Pick(3) != 0;
            return Write(recno, r, false, true);
        }
        if (dbe_Go(recno) != 1) return Failed("Go " + std::to_string(recno));
        if (kind < 80) {
            if (dbe_Delete() != 1) return Failed("Delete");
            r.deleted = true;
            return "";
        }
        if (kind < 92) {
            if (dbe_Recall() != 1) return Failed("Recall");
            r.deleted = false;
            return "";
        }
        // A seek in the path order between the writes (the keys that wait
        // go in first): it finds a record of the key. The writes that
        // follow stay in that order or go back to the natural one.
        if (r.path.empty()) return "";
        dbe_SetOrder(1);
        const std::string key = Upper(r.path.substr(0, 160));
        const int found = dbe_Seek(key.c_str());
        if (Pick(2)) dbe_SetOrder(0);
        if (r.deleted) return "";
        if (!found) return "Seek \"" + key + "\" fand nichts: " + dbe_LastError();
        return "";
    }

    static std::string Upper(std::string s)
    {
        for (char& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return s;
    }

    // The tag's entries as the model says: (stored key, record), in order.
    std::vector<std::pair<std::string, std::uint32_t>> Expected(dbfcdx::CdxTag& tag, const std::string& name) const
    {
        std::vector<std::pair<std::string, std::uint32_t>> entries;
        for (std::uint32_t n = 1; n <= recs_.size(); ++n) {
            const Rec& r = recs_[n - 1];
            if (name == "PFAD" && !r.deleted) entries.push_back({tag.FormKey(Upper(r.path.substr(0, 160))), n});
            if (name == "ROH") entries.push_back({tag.FormKey(r.path), n});
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    std::string CompareIndexFile(const std::string& path) const
    {
        try {
            auto cdx = dbfcdx::CdxFile::Open(path, true);
            cdx->Verify();
            for (std::size_t i = 0; i < cdx->TagCount(); ++i) {
                dbfcdx::CdxTag& tag = cdx->Tag(i);
                if (tag.NeedsRebuild()) return "Tag " + tag.Name() + " wartet auf den Neuaufbau";
                if (tag.Name() == "NUM") continue;  // compared by the engine's walk
                const auto expected = Expected(tag, tag.Name());
                std::vector<std::pair<std::string, std::uint32_t>> found;
                dbfcdx::CdxCursor cursor;
                if (tag.First(cursor))
                    tag.Scan(cursor, [&](std::string_view key, std::uint32_t recno) {
                        found.push_back({std::string(key), recno});
                        return found.size() <= expected.size();
                    });
                if (found != expected) return "Tag " + tag.Name() + ": " + FirstDifference(found, expected);
                // A tree whose inner nodes hold two entries is still as
                // shallow as a binary tree, give or take half.
                const dbfcdx::CdxTag::Shape shape = tag.TreeShape();
                int binary = 0;
                while ((std::size_t(1) << binary) < shape.leaves) ++binary;
                if (shape.depth > 2 + binary * 3 / 2)
                    return "Tag " + tag.Name() + ": " + std::to_string(shape.depth) + " Ebenen über " +
                           std::to_string(shape.leaves) + " Blättern";
            }
        } catch (const std::exception& e) {
            return std::string("Indexdatei: ") + e.what();
        }
        return "";
    }

    static std::string FirstDifference(const std::vector<std::pair<std::string, std::uint32_t>>& found,
                                       const std::vector<std::pair<std::string, std::uint32_t>>& expected)
    {
        std::size_t i = 0;
        while (i < found.size() && i < expected.size() && found[i] == expected[i]) ++i;
        auto show = [](const std::vector<std::pair<std::string, std::uint32_t>>& v, std::size_t at) {
            if (at >= v.size()) return std::string("(Ende)");
            std::string key = v[at].first;
            while (!key.empty() && key.back() == ' ') key.pop_back();
            return "Satz " + std::to_string(v[at].second) + " \"" + key + "\"";
        };
        return std::to_string(found.size()) + " Einträge statt " + std::to_string(expected.size()) +
               ", an Stelle " + std::to_string(i) + " " + show(found, i) + " statt " + show(expected, i);
    }

    // The records the engine shows in `order` (1 PFAD, 2 ROH, 3 NUM).
    std::vector<std::uint32_t> ExpectedWalk(int order, bool hideDeleted) const
    {
        std::vector<std::pair<std::pair<std::string, int>, std::uint32_t>> keyed;
        for (std::uint32_t n = 1; n <= recs_.size(); ++n) {
            const Rec& r = recs_[n - 1];
            if (hideDeleted && r.deleted) continue;
            if (order == 1 && !r.deleted) keyed.push_back({{Upper(r.path.substr(0, 160)), 0}, n});
            if (order == 2) keyed.push_back({{r.path, 0}, n});
            if (order == 3 && r.flag) keyed.push_back({{"", r.num}, n});
        }
        // Blank-padded keys: a shorter path sorts as if padded with blanks.
        auto padded = [](const std::string& s) { return s + std::string(240 - s.size(), ' '); };
        std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
            const std::string ka = padded(a.first.first), kb = padded(b.first.first);
            if (ka != kb) return ka < kb;
            if (a.first.second != b.first.second) return a.first.second < b.first.second;
            return a.second < b.second;
        });
        std::vector<std::uint32_t> out;
        for (const auto& k : keyed) out.push_back(k.second);
        return out;
    }

    std::string CompareWalks() const
    {
        for (int hide = 0; hide < 2; ++hide) {
            dbe_SetDeleted(hide);
            for (int order = 1; order <= 3; ++order) {
                dbe_SetOrder(order);  // (gives the order before)
                const std::vector<std::uint32_t> expected = ExpectedWalk(order, hide != 0);
                std::vector<std::uint32_t> seen;
                for (int ok = dbe_GoTop(); ok && !dbe_Eof() && seen.size() <= expected.size(); ok = dbe_Skip(1))
                    seen.push_back(dbe_RecNo());
                const std::string where = "Ordnung " + std::to_string(order) +
                                          (hide ? ", gelöschte verborgen" : ", gelöschte gezeigt");
                if (seen != expected)
                    return where + ": " + std::to_string(seen.size()) + " Sätze statt " +
                           std::to_string(expected.size()) + " " + dbe_LastError();
                if (dbe_QueryRecCount() != expected.size())
                    return where + ": gezählt " + std::to_string(dbe_QueryRecCount()) + " statt " +
                           std::to_string(expected.size());
            }
        }
        dbe_SetDeleted(0);
        dbe_SetOrder(0);
        return "";
    }

    Case c_;
    std::mt19937 rng_;
    std::string folder_;
    std::vector<Rec> recs_;
    std::uint32_t runLeft_ = 0, runFolder_ = 0, runNumber_ = 0;
};

}  // namespace indexmodel
