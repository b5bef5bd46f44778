// The engine's failures as the program shows them: every message names the
// file as the user knows it (the Windows form over the drive map, the
// user's file and never a temporary of the engine) and gives the system's
// reason in German, whichever way the failure reaches a message.
#include "dbe_fixture.h"
#include "io_seam_datei.h"

#include "platform/core/exceptions.h"
#include "platform/dbf/file_io.h"
#include "storage/tdbe.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// The seam fails the first operation `op` on a file whose name ends with
// `ending` with `error`.
void FailFirst(dbf::IoOp op, const std::string& ending, int error)
{
    auto done = std::make_shared<bool>(false);
    dbf::SetIoErrnoHook([=](dbf::IoOp was, const std::string& path) {
        const std::string file = lxtest::DateiDerSeam(path);
        if (*done || was != op || file.size() < ending.size() ||
            file.compare(file.size() - ending.size(), ending.size(), ending) != 0)
            return 0;
        *done = true;
        return error;
    });
}

class EngineMessagesTest : public DbeTest {
protected:
    void TearDown() override
    {
        dbf::SetIoErrnoHook(nullptr);
        dbe_CloseAll();
        DbeTest::TearDown();
    }

    // TEST.DBF of 6 entries, each with a note in its memo field; entries 2
    // and 4 deleted.
    void AlbumWithNotes()
    {
        MakeAlbum("TEST.DBF", 6);
        ASSERT_NE(dbe_Use(File("TEST.DBF").c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX), 0) << dbe_LastError();
        for (uint32_t r = 1; r <= 6; ++r) {
            ASSERT_EQ(dbe_Go(r), 1) << dbe_LastError();
            const std::string notiz = "Notiz " + std::to_string(r);
            ASSERT_EQ(dbe_Replace("NOTIZ", DBE_REPL_MEMO, notiz.c_str()), 1) << dbe_LastError();
            if (r == 2 || r == 4) {
                ASSERT_EQ(dbe_Delete(), 1) << dbe_LastError();
            }
        }
        ASSERT_EQ(dbe_Commit(), 1) << dbe_LastError();
        ASSERT_EQ(dbe_Close(), 1) << dbe_LastError();
    }
};

// What the program shows of a save (a post) that fails.
QString PostMessage(TTable& t, const std::function<void()>& edit)
{
    try {
        edit();
        t.Post();
    } catch (const Exception& e) {
        t.Cancel();
        return e.Message;
    }
    return QStringLiteral("(gespeichert)");
}

// Each way a failure of the engine reaches a message, over a full disk, a
// read-only medium, a missing permission and a failing disk (through the
// I/O seam): the message names the file in Windows form, the user's file
// (a pack's new memo file is named as the memo file it replaces), and
// gives the reason in German, never the C library's text or a Linux path.
TEST_F(EngineMessagesTest, FailuresNameTheUsersFileInWindowsFormWithTheReasonInGerman)
{
    struct Row {
        const char* name;
        dbf::IoOp op;
        const char* ending;  // of the file the operation fails on
        int error;
        bool exclusive;
        std::function<QString(TLinkedTable& t)> shown;  // the failure, as the program shows it
        const char* file;                               // the file the message names
        const char* said;                               // what it says of it
    };
    const auto pack = [](TLinkedTable& t) { return t.dbe.Pack() ? QStringLiteral("(gepackt)") : t.dbe.PackFailure(); };
    const Row rows[] = {
        {"the pack's memo file on a full disk", dbf::IoOp::Write, ".FPT.pk$", ENOSPC, true, pack, "TEST.FPT",
         " lässt sich nicht schreiben: kein Platz mehr auf dem Datenträger"},
        {"an entry's note on a full disk", dbf::IoOp::Write, ".FPT", ENOSPC, false,
         [](TLinkedTable& t) {
             MoveTo(t.table, 3);
             return PostMessage(t.table, [&] {
                 t.table.Edit();
                 t.table.FieldByName("NOTIZ")->SetAsString(QStringLiteral("Eine neue, längere Notiz"));
             });
         },
         "TEST.FPT", " lässt sich nicht schreiben: kein Platz mehr auf dem Datenträger"},
        {"an appended entry on a read-only medium", dbf::IoOp::Write, ".DBF", EROFS, false,
         [](TLinkedTable& t) {
             return PostMessage(t.table, [&] {
                 t.table.Append();
                 t.table.FieldByName("NAME")->SetAsString(QStringLiteral("Neu"));
             });
         },
         "TEST.DBF", ": Satz lässt sich nicht anfügen: Datenträger schreibgeschützt"},
        {"the pack's last step without permission", dbf::IoOp::Rename, ".DBF.pk$", EACCES, true, pack, "TEST.DBF",
         " ist unterbrochen (keine Berechtigung)"},
        {"a commit on a failing disk", dbf::IoOp::Sync, ".DBF", EIO, false,
         [](TLinkedTable& t) {
             MoveTo(t.table, 5);
             t.table.Edit();
             t.table.FieldByName("NAME")->SetAsString(QStringLiteral("Anders"));
             t.table.Post();
             dbe_Select(uint16_t(t.table.Handle()));
             return dbe_Commit() == 1 ? QStringLiteral("(gesichert)") : QString::fromUtf8(dbe_LastError());
         },
         "TEST.DBF", " lässt sich nicht auf die Platte schreiben: Ein-/Ausgabefehler"},
    };
    const QString linuxFolder = QString::fromStdString(dir.str());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AlbumWithNotes();
        QString shown;
        {
            TLinkedTable t;
            t.table.SetExclusive(row.exclusive);
            Open(t.table, "TEST.DBF");
            FailFirst(row.op, row.ending, row.error);
            shown = row.shown(t);
            dbf::SetIoErrnoHook(nullptr);
        }
        dbe_CloseAll();
        EXPECT_TRUE(shown.contains(WinDir() + row.file + row.said)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(linuxFolder)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral(".pk$"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QString::fromUtf8(std::strerror(row.error)))) << shown.toStdString();
        std::remove(File("TEST.DBF").c_str());
        std::remove(File("TEST.FPT").c_str());
        std::remove(File("TEST.CDX").c_str());
    }
}

}  // namespace
