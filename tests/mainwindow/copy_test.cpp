// Copying the shown entries into another album: records, long
// descriptions and thumbnails in the target's own memo file, its tags and
// its full-text index.
#include "main_form_fixture.h"
#include "album_dateien_lesen.h"

#include "platform/core/run_temp_folder.h"
#include "platform/core/win_path.h"
#include "platform/dbf/file_io.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace {

using lxtest::Memo;

// Long description for entry n. It carries three bytes above 127, so the copied memo must keep
// non-ASCII text byte for byte.
std::string Notiz(int n) { return "Lange Beschreibung " + std::to_string(n) + " \xe4\xf6\xfc mit Umlauten"; }

// Thumbnail bytes for entry n: "BM", then 300 + 37·n bytes of (i·7 + n) % 256. Length and content
// differ for each entry, so a thumbnail landing on the wrong record shows up. For n = 1 that is
// 339 bytes, and a zero byte falls at i = 73.
std::string Vorschau(int n)
{
    std::string bytes = "BM";
    for (int i = 0; i < 300 + n * 37; ++i)
        bytes += static_cast<char>((i * 7 + n) % 256);  // zero bytes included
    return bytes;
}

// Opens a source album with marked, unmarked and deleted entries. Builds target paths in a "ziel"
// subfolder of the test folder.
class CopyTest : public MainFormTest {
protected:
    // Entries 1 to 21 are marked and entry 5 is deleted, so the MARKIERT query shows 20 entries.
    // Entries 22 to 25 get the short description "unmarkiert" plus their number, so the full-text
    // index can tell whether unshown entries were copied.
    void QuelleOeffnen()
    {
        std::vector<TTestEintrag> eintraege;
        for (int n = 1; n <= 25; ++n) {
            TTestEintrag e{"Eintrag" + std::to_string(n)};
            e.Markiert = n <= 21;
            e.Geloescht = n == 5;  // not shown, not copied
            e.Notiz = Notiz(n);
            e.Vorschau = Vorschau(n);
            if (n > 21)
                e.ShortDesc = "unmarkiert" + std::to_string(n);
            eintraege.push_back(e);
        }
        AlbumAnlegen("TEST.DBF", eintraege);
        ManagerAnlegen();
        TPromptScript script;
        // Opens the album with its full-text index, as the window does, before narrowing the view
        // to the marked entries.
        ASSERT_EQ(form->BilderDBFOeffnen(), 1);
        form->OeffneBilderFTS();
        form->DbeBilder->Query("MARKIERT");
        ASSERT_EQ(form->DbeBilder->QueryRecCount(), 20u);
    }
    // Target path in Windows form, under the test folder's "ziel" subfolder, which the copy itself
    // must create.
    QString Ziel(const char* name) { return Win(dir.path()) + "\\ziel\\" + name; }
};

TEST_F(CopyTest, ShownEntriesReachTheTargetWithTheirMemosAndFullTextEntries)
{
    QuelleOeffnen();
    {
        // Answers in order: the target path, Yes to creating the missing album, No to entering it
        // in the album manager.
        TPromptScript script;
        script.AnswerValue(Ziel("ZIEL.DBF"));
        script.Answer(TPromptKind::Dialog, mrYes, "ZIEL.DBF nicht gefunden, jetzt erstellen ?")
            .Answer(TPromptKind::Dialog, mrNo, "Ziel-Fotoalbum in den Fotoalben-Manager eintragen ?");
        form->KopiereSaetzeInNeuesFotoalbum();
    }
    // The open album is as it was, its index open again.
    EXPECT_EQ(form->DbeBilder->QueryRecCount(), 20u);
    // The source's full-text index still counts all 25 entries, the unshown ones included.
    EXPECT_EQ(form->FtsBilder->NumRecs(), 25);
    form->TableBilder3->Close();

    const std::string ziel = (dir / "ziel" / "ZIEL.DBF").string();
    const uint16_t area = dbe_Use(ziel.c_str(), "ZIELPRUEF", DBE_SHARED, DBE_TYPE_FOX);
    ASSERT_NE(area, 0) << dbe_LastError();
    ASSERT_EQ(dbe_RecCount(), 20u);
    int tags = 0;
    // Tags are counted up to the first position whose name is empty.
    while (*dbe_TagName(tags + 1))
        ++tags;
    EXPECT_EQ(tags, kZielAlbumTagAnzahl);
    dbe_SetOrder(0);
    for (uint32_t r = 1; r <= 20; ++r) {
        dbe_Go(r);
        // SHORTDESC reads "Eintrag" plus a number. substr(7) drops the seven letters and keeps the
        // number, so the memos can be checked against Notiz(n) and Vorschau(n).
        const int n = std::stoi(std::string(dbe_GetTrimString("SHORTDESC")).substr(7));
        EXPECT_NE(n, 5);
        EXPECT_EQ(dbe_Deleted(), 0);
        EXPECT_EQ(Memo("NOTIZ"), Notiz(n)) << n;
        EXPECT_EQ(Memo("VORSCHAU"), Vorschau(n)) << n;
    }
    dbe_Close();

    TFts fts(nullptr);
    ASSERT_GT(fts.OpenIndex(Win(dir.path() / "ziel" / "ZIEL.IA"), 20, 0), 0);
    EXPECT_EQ(fts.NumRecs(), 20);
    // All 20 copies match "Eintrag". None of the unmarked entries 22 to 25 reached the target, and
    // "Eintrag21", the last marked one, matches exactly once.
    EXPECT_EQ(fts.SetQuery("Eintrag"), 20);
    EXPECT_EQ(fts.SetQuery("unmarkiert"), 0);
    EXPECT_EQ(fts.SetQuery("Eintrag21"), 1);
}

TEST_F(CopyTest, CopyIntoAnAlbumWithDeletedEntriesKeepsThumbnailsAndEntryNumbersRight)
{
    QuelleOeffnen();
    // The existing target holds a deleted entry before the copies: packing
    // moves every copied record one place up.
    std::filesystem::create_directories(dir / "ziel");
    // Creates the target album before the copy. One kept entry and one deleted entry are written
    // into it.
    form->ErzeugeBilderDatenbank(Win(dir.path()) + "\\ziel\\", "ALT.DBF");
    TTestEintrag alt{"altgeloescht"};
    alt.Geloescht = true;
    EintraegeSchreiben((dir / "ziel" / "ALT.DBF").string(), {{"altbleibt"}, alt});
    {
        TPromptScript script;
        // This time the target exists: no create question. The full-text message reports two keys,
        // and the album goes into the manager with the short description "Kopie".
        script.AnswerValue(Ziel("ALT.DBF"))
            .Answer(TPromptKind::Message, mrOk, "2 Schlüssel für Volltextsuche in ALT.IA eingeführt.")
            .Answer(TPromptKind::Dialog, mrYes, "Ziel-Fotoalbum in den Fotoalben-Manager eintragen ?")
            .AnswerValue("Kopie", "Geben Sie eine kurze Beschreibung ein");
        form->KopiereSaetzeInNeuesFotoalbum();
    }
    ASSERT_TRUE(form->TableBilderDatenbanken->Active());
    EXPECT_EQ(form->DbeBilderDatenbanken->RecCount(), 1u);
    form->DbeBilderDatenbanken->GoTop();
    EXPECT_EQ(form->DbeBilderDatenbanken->GetTrimString("PFAD"), Ziel("ALT.DBF"));
    // One kept entry plus 20 copies gives 21 records, and the manager records that count.
    EXPECT_EQ(form->DbeBilderDatenbanken->GetInteger("SAETZE"), 21);
    form->TableBilder3->Close();

    const uint16_t area = dbe_Use((dir / "ziel" / "ALT.DBF").c_str(), "ZIELPRUEF", DBE_SHARED, DBE_TYPE_FOX);
    ASSERT_NE(area, 0) << dbe_LastError();
    ASSERT_EQ(dbe_RecCount(), 21u);
    dbe_SetOrder(0);
    // Record 1 is the old kept entry. Each copy from record 2 on must still carry its own
    // thumbnail after packing moved it up.
    for (uint32_t r = 2; r <= 21; ++r) {
        dbe_Go(r);
        const int n = std::stoi(std::string(dbe_GetTrimString("SHORTDESC")).substr(7));
        EXPECT_EQ(Memo("VORSCHAU"), Vorschau(n)) << r;
    }
    dbe_Close();
    TFts fts(nullptr);
    ASSERT_GT(fts.OpenIndex(Win(dir.path() / "ziel" / "ALT.IA"), 20, 0), 0);
    EXPECT_EQ(fts.NumRecs(), 21);
    // The full-text hit gives a record number. Reopening the album and going there must land on
    // Eintrag12, so the index holds record numbers from after the pack.
    ASSERT_EQ(fts.SetQuery("Eintrag12 "), 1);
    const int eintrag = fts.NextRec();
    const uint16_t again = dbe_Use((dir / "ziel" / "ALT.DBF").c_str(), "ZIELPRUEF", DBE_SHARED, DBE_TYPE_FOX);
    ASSERT_NE(again, 0);
    dbe_Go(static_cast<uint32_t>(eintrag));
    EXPECT_STREQ(dbe_GetTrimString("SHORTDESC"), "Eintrag12");
    dbe_Close();
}

TEST_F(CopyTest, EscStopsTheCopyWithTheCopiedEntriesWhole)
{
    QuelleOeffnen();
    int posts = 0;
    // Counts the records posted into the target. After the fifth, the run's abort flag is set.
    form->TableBilder3->AfterPost = [&](TDataSet*) {
        if (++posts == 5)
            form->Dienste().Lauf().AbbruchSetzen(true);  // as Esc in the main window would
    };
    {
        TPromptScript script;
        script.AnswerValue(Ziel("HALB.DBF"))
            .Answer(TPromptKind::Dialog, mrYes, "HALB.DBF nicht gefunden, jetzt erstellen ?")
            .Answer(TPromptKind::Message, mrOk, "ESC gedrückt, abgebrochen! Bis dahin wurden 5 von 20 Einträgen kopiert.")
            .Answer(TPromptKind::Dialog, mrNo, "Ziel-Fotoalbum in den Fotoalben-Manager eintragen ?");
        form->KopiereSaetzeInNeuesFotoalbum();
    }
    form->TableBilder3->AfterPost = nullptr;
    form->TableBilder3->Close();
    const uint16_t area = dbe_Use((dir / "ziel" / "HALB.DBF").c_str(), "ZIELPRUEF", DBE_SHARED, DBE_TYPE_FOX);
    ASSERT_NE(area, 0) << dbe_LastError();
    // Exactly the five posted entries remain, each with its description and thumbnail at full
    // length.
    ASSERT_EQ(dbe_RecCount(), 5u);
    for (uint32_t r = 1; r <= 5; ++r) {
        dbe_Go(r);
        const int n = std::stoi(std::string(dbe_GetTrimString("SHORTDESC")).substr(7));
        EXPECT_EQ(dbe_GetBlobLength("NOTIZ"), static_cast<long>(Notiz(n).size()));
        EXPECT_EQ(dbe_GetBlobLength("VORSCHAU"), static_cast<long>(Vorschau(n).size()));
    }
    dbe_Close();
    TFts fts(nullptr);
    ASSERT_GT(fts.OpenIndex(Win(dir.path() / "ziel" / "HALB.IA"), 20, 0), 0);
    EXPECT_EQ(fts.NumRecs(), 5);
}

// A memo that cannot be written into the target stops the copy with one
// message (never reported as done) that says how many entries were copied
// and where the note lies: its temporary file stays.
TEST_F(CopyTest, AFailedMemoWriteIsReportedAndKeepsTheTemporaryFile)
{
    QuelleOeffnen();
    // Points the configured temporary folder at the test folder. The test can then show the note
    // is not put there.
    form->ProgrammOptionen()->EditTempDir = Win(dir.path());
    int posts = 0;
    // The fault is installed only after the third post, so two entries are already whole when a
    // memo write fails.
    form->TableBilder3->AfterPost = [&](TDataSet*) {
        if (++posts != 3)
            return;
        // The engine names the file operation by a descriptor number after the colon. readlink on
        // /proc/self/fd resolves it to a path. Only writes into the target's FEHLER.FPT are made
        // to fail.
        dbf::SetIoFaultHook([](dbf::IoOp op, const std::string& what) {
            char target[4096] = {};
            const std::string link = "/proc/self/fd/" + what.substr(what.find(':') + 1);
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            return op == dbf::IoOp::Write && n > 4 && std::string(target, n).ends_with("FEHLER.FPT");
        });
    };
    {
        TPromptScript script;
        script.AnswerValue(Ziel("FEHLER.DBF"))
            .Answer(TPromptKind::Dialog, mrYes, "FEHLER.DBF nicht gefunden, jetzt erstellen ?")
            .Answer(TPromptKind::Message, mrOk, "Fehler beim Kopieren in das Ziel-Fotoalbum (Satz ")
            .Answer(TPromptKind::Dialog, mrNo, "Ziel-Fotoalbum in den Fotoalben-Manager eintragen ?");
        form->KopiereSaetzeInNeuesFotoalbum();
        dbf::SetIoFaultHook(nullptr);
        form->TableBilder3->AfterPost = nullptr;
        // The third prompt answered is the failure message: after the path and the create
        // question.
        const QString meldung = script.Records().at(2).Text;
        EXPECT_TRUE(meldung.contains("Bis dahin wurden 2 von 20 Einträgen kopiert.")) << meldung.toStdString();
        EXPECT_TRUE(meldung.contains("Die Notiz konnte nicht geschrieben werden")) << meldung.toStdString();
        // The note lies where the message says: a file of the run's own, not
        // the configured temporary folder.
        static const QRegularExpression liegt(QStringLiteral("sie liegt in (.+?): "));
        const QString datei = liegt.match(meldung).captured(1);
        ASSERT_FALSE(datei.isEmpty()) << meldung.toStdString();
        const QString linux = WinToLinux(datei).value_or(QString());
        EXPECT_TRUE(QFileInfo(linux).isFile()) << datei.toStdString();
        // The note lies in the run's own temporary folder.
        EXPECT_EQ(QFileInfo(linux).absolutePath(), QFileInfo(RunTempFolder()).absoluteFilePath());
    }
    // Nothing named NOTIZ.TXT was left in the configured temporary folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "NOTIZ.TXT"));
}

TEST_F(CopyTest, BadTargetNamesAndTheOpenAlbumAreRefusedBeforeAnythingIsWritten)
{
    QuelleOeffnen();
    // Each name is refused with its own message. "NEUNZEICH" has nine characters, "BÄUME" has an
    // umlaut, and the third is the open album's own file given in lower case.
    const std::vector<std::pair<QString, QString>> faelle = {
        {Ziel("NEUNZEICH.DBF"), "nicht länger als 8 Zeichen"},
        {Ziel("BÄUME.DBF"), "KEINE Umlaute"},
        {form->BereichBilder().Ordner() + "test.dbf",
         "Sie können nicht das bereits geöffnete Fotoalbum hierfür benutzen"},
    };
    for (const auto& [name, meldung] : faelle) {
        TPromptScript script;
        script.AnswerValue(name).Answer(TPromptKind::Message, mrOk, meldung);
        form->KopiereSaetzeInNeuesFotoalbum();
    }
    // None of the refused names led to the target folder being created.
    EXPECT_FALSE(std::filesystem::exists(dir / "ziel"));
    TPromptScript script;
    // Cancelling the file dialog ends the command with "Abgebrochen!".
    script.Answer(TPromptKind::OpenFile, mrCancel).Answer(TPromptKind::Message, mrOk, "Abgebrochen!");
    form->KopiereSaetzeInNeuesFotoalbum();
}

}  // namespace
