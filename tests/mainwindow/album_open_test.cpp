// Opening albums: the integrity check, read-only albums, missing albums,
// the index build and its repair, the second view and the target album.
#include "main_form_fixture.h"

#include "platform/core/drive_map.h"
#include "platform/dbf/file_io.h"
#include "platform/dbf/lock_wait.h"
#include "platform/ui/com_ctrls.h"

#include <sys/stat.h>

namespace {

// Stands in for the album manager dialog: each of the three overrides only counts its calls, so a
// test can check how often the form turned to the manager instead of showing a real dialog.
class FakeManager : public TAlbumManagerDialog {
public:
    int gezeigt = 0;
    int eingetragen = 0;
    int leer = 0;
    void Zeigen() override { ++gezeigt; }
    void GeoeffneteDBFinDBFVerwaltungEintragen(int) override { ++eingetragen; }
    void ManagerLeer() override { ++leer; }
};

// Asks for tag numbers from 1 upward and stops at the first empty name, so an index without tags
// gives an empty list; names are upper-cased so the comparison ignores case but keeps the tag
// order.
QStringList TagNamen(TDbe* dbe)
{
    QStringList namen;
    for (int n = 1; !dbe->TagName(n).isEmpty(); ++n)
        namen << dbe->TagName(n).toUpper();
    return namen;
}

// Builds the expected tag list in the order of kAlbumTags, upper-cased like TagNamen, so an index
// with the right tags in another order still fails the comparison.
QStringList AlbumTagNamen()
{
    QStringList namen;
    for (const TAlbumTag& t : kAlbumTags)
        namen << QString::fromLatin1(t.Name).toUpper();
    return namen;
}

// Two tables that are not albums: one keeps 29 fields but gives Pfad a width of 200, the other has
// only 12 fields. Each must be refused with the message, stay closed and get no index file.
TEST_F(MainFormTest, TablesThatAreNoAlbumAreRefused)
{
    ManagerAnlegen();
    struct Fall {
        const char* name;
        int pfadBreite;
        int felder;
    };
    for (const Fall& f : {Fall{"BREIT.DBF", 200, 29}, Fall{"KURZ.DBF", 239, 12}}) {
        const uint16_t area = dbe_CreateNew(File(f.name).c_str(), "XXXXXXXXXX", DBE_TYPE_FOX, f.felder);
        ASSERT_NE(area, 0);
        int n = 0;
        // n counts the fields written; when it reaches f.felder the loop stops, so the 12-field
        // case writes only the first 12 entries of kAlbumFelder.
        for (const TAlbumFeld& feld : kAlbumFelder) {
            if (n++ == f.felder)
                break;
            // Only the field named Pfad takes the case's width; every other field keeps its width
            // and decimals from kAlbumFelder.
            const bool pfad = QString::fromLatin1(feld.Name) == "Pfad";
            dbe_CreateField(feld.Name, feld.Typ, pfad ? f.pfadBreite : feld.Breite, feld.Dezimal);
        }
        ASSERT_EQ(dbe_CreateExec(), 1) << dbe_LastError();
        dbe_Close();
        form->BereichBilder().NameSetzen(f.name);
        TPromptScript script;
        script.Answer(TPromptKind::Message, mrOk, "Ungültiges Fotoalbum (Bilderdatenbank)!");
        EXPECT_EQ(form->BilderDBFOeffnen(), 0) << f.name;
        EXPECT_FALSE(form->TableBilder->Active());
        // The index name is the table name minus its last four characters plus ".CDX", e.g.
        // "BREIT.DBF" gives "BREIT.CDX"; its absence shows the refusal came before any index was
        // built.
        EXPECT_FALSE(std::filesystem::exists(dir / (std::string(f.name, 0, std::string(f.name).size() - 4) + ".CDX")));
    }
}

// The album is made without an index, so the open must build every album tag and then restore the
// sort order stored before the open.
TEST_F(MainFormTest, MissingIndexIsBuiltAndTheSavedOrderComesBack)
{
    AlbumAnlegen("TEST.DBF", {{"b"}, {"a"}, {"c"}});
    ManagerAnlegen();
    form->BereichBilder().SortierungSetzen(6);  // ShortDesc
    {
        TPromptScript script;
        ASSERT_EQ(form->BilderDBFOeffnen(), 1);
    }
    // Compares the full tag list in order, so a missing, extra or reordered tag fails.
    EXPECT_EQ(TagNamen(form->DbeBilder), AlbumTagNamen());
    EXPECT_EQ(form->DbeBilder->IndexOrd(), 6);
    EXPECT_EQ(form->BereichBilder().Sortierung(), 6);
    EXPECT_EQ(form->StatusBarBilder2->Panels()->Items(0)->Text(), form->BereichBilder().Ordner() + "TEST.DBF");
    // (The count of the shown entries follows the open.)
    AnzahlAbwarten();
    // All three records pass, so shown and total counts are equal.
    EXPECT_EQ(form->StatusBarBilder1->Panels()->Items(1)->Text(), "3 von 3 Einträge angezeigt");
    EXPECT_EQ(form->BereichBilder().Dateien().CdxName(), "TEST.CDX");
    EXPECT_EQ(form->BereichBilder().Dateien().IaName(), "TEST.IA");
    // The open also sets the engine environment: exact matching on, soft seek off, a lock timeout
    // of 5.
    EXPECT_FALSE(form->DbeEnv1->SoftSeek());
    EXPECT_TRUE(form->DbeEnv1->Exact());
    EXPECT_EQ(form->DbeEnv1->LockTimeout(), 5);
    // The second view opens on the same album.
    EXPECT_EQ(form->Bilder2DBFOeffnen(), 1);
    // The second view reads the same three records the main view wrote.
    EXPECT_EQ(form->DbeBilder2->RecCount(), 3u);
}

TEST_F(MainFormTest, AWaitForABusyAlbumShowsInTheStatusAndItsTextComesBack)
{
    AlbumAnlegen("TEST.DBF", {{"a"}, {"b"}});
    ManagerAnlegen();
    {
        TPromptScript script;
        ASSERT_EQ(form->BilderDBFOeffnen(), 1);
    }
    TStatusPanel* panel = form->StatusBarBilder1->Panels()->Items(0);
    // A known panel text, so the test can see that the wait message replaces it and that it comes
    // back afterwards.
    panel->SetText(QStringLiteral("SatzNr. 1"));
    const std::string index = (form->BereichBilder().Ordner() + "TEST.CDX").toStdString();
    // A wait on the album's index reported with false puts a text naming the album and the Esc key
    // into the first status panel.
    EXPECT_TRUE(dbf::TellLockWait({index, std::chrono::milliseconds(500), false}));
    EXPECT_TRUE(panel->Text().contains(QStringLiteral("TEST.DBF"))) << panel->Text().toStdString();
    EXPECT_TRUE(panel->Text().contains(QStringLiteral("Esc"))) << panel->Text().toStdString();
    // Reporting the same index with true ends the wait and brings back the panel text from before.
    dbf::TellLockWait({index, std::chrono::milliseconds(900), true});
    EXPECT_EQ(panel->Text(), QStringLiteral("SatzNr. 1"));
}

TEST_F(MainFormTest, IncompleteOrUnreadableIndexIsRebuiltWithTheAlbumTags)
{
    AlbumAnlegen("TEST.DBF", {{"eins"}, {"zwei"}});
    ManagerAnlegen();
    // An index with the 18 tags of a copy target.
    form->BereichBilder3().DateienSetzen(TAlbumDateien(form->BereichBilder().Ordner(), "TEST.DBF"));
    {
        TPromptScript script;
        // Opening the third view on the album's own files builds an index with only the target tag
        // set, which the main open must treat as incomplete.
        form->Bilder3DBFOeffnen();
    }
    ASSERT_TRUE(form->TableBilder3->Active());
    EXPECT_EQ(TagNamen(form->DbeBilder3).size(), kZielAlbumTagAnzahl);
    // Closed first, so the main open finds the index with the reduced tag set.
    form->TableBilder3->Close();
    {
        TPromptScript script;
        ASSERT_EQ(form->BilderDBFOeffnen(), 1);
    }
    EXPECT_EQ(TagNamen(form->DbeBilder), AlbumTagNamen());
    // The tag list the form keeps for the album matches the rebuilt index, not the smaller one
    // found on disk.
    EXPECT_EQ(form->BereichBilder().Tags().Count(), kAlbumTagAnzahl);

    // An index file that is no index at all.
    form->TableBilder->Close();
    // 1500 bytes of 'x' replace the index; the open must still succeed by rebuilding it, and the
    // records are untouched.
    lxtest::WriteFile(dir / "TEST.CDX", std::string(1500, 'x'));
    {
        TPromptScript script;
        ASSERT_EQ(form->BilderDBFOeffnen(), 1);
    }
    EXPECT_EQ(TagNamen(form->DbeBilder), AlbumTagNamen());
    EXPECT_EQ(form->DbeBilder->RecCount(), 2u);
}

TEST_F(MainFormTest, AlbumInAWriteProtectedFolderOpensReadOnly)
{
    AlbumAnlegen("TEST.DBF", {{"eins"}});
    ManagerAnlegen();
    {
        TPromptScript script;
        ASSERT_EQ(form->BilderDBFOeffnen(), 1);
    }
    // Closed so the next open runs the full check again, now in a folder without write rights.
    form->TableBilder->Close();
    // 0555 removes every write bit from the album folder while keeping it readable and listable.
    ASSERT_EQ(::chmod(dir.str().c_str(), 0555), 0);
    QString notiz;
    {
        TPromptScript script;
        // The modal note is answered with Ok and its text kept for the check below.
        script.Modal(NachrichtOk(&notiz));
        EXPECT_EQ(form->BilderDBFOeffnen(), 1);
        ASSERT_FALSE(script.Records().empty());
        EXPECT_EQ(script.Records()[0].Caption, "Hinweismeldung");
    }
    ::chmod(dir.str().c_str(), 0755);
    EXPECT_EQ(notiz, "Das Fotoalbum " + form->BereichBilder().Ordner() +
                         "TEST.DBF ist schreibgeschützt und wird im \"Nur lesen Modus\" geöffnet !");
    EXPECT_TRUE(form->BereichBilder().NurLesen());
    EXPECT_TRUE(form->TableBilder->Active());
    EXPECT_TRUE(form->TableBilder->ReadOnly());
}

// The standard album is missing; Yes creates it, and No to taking over the group definition means
// no GPR file is written, although two memo groups are set.
TEST_F(MainFormTest, MissingStandardAlbumIsCreatedOnRequest)
{
    ManagerAnlegen();
    form->BereichBilder().NameSetzen("BILDER.DBF");
    form->ProgrammOptionen()->MemoGruppenListe.Add("Familie");
    form->ProgrammOptionen()->MemoGruppenListe.Add("Urlaub");
    TPromptScript script;
    // Answers are matched by a fragment of the prompt text, so the full question is checked
    // separately below.
    script.Answer(TPromptKind::Dialog, mrYes, ") nicht gefunden, jetzt erstellen ?")
        .Answer(TPromptKind::Dialog, mrNo, "Gruppendefinition von letzten Fotoalbum übernehmen?");
    ASSERT_EQ(form->BilderDBFOeffnen(), 1);
    EXPECT_TRUE(form->TableBilder->Active());
    EXPECT_TRUE(std::filesystem::exists(dir / "BILDER.DBF"));
    EXPECT_TRUE(std::filesystem::exists(dir / "BILDER.CDX"));
    EXPECT_FALSE(std::filesystem::exists(dir / "BILDER.GPR"));
    EXPECT_EQ(script.Records()[0].Text,
              "Fotoalbum (" + form->BereichBilder().Ordner() + "BILDER.DBF) nicht gefunden, jetzt erstellen ?");
}

// A new album where the engine must not write (a FAT image mounted through
// fusefat): the album is not made, and neither are its pick lists: nothing
// is asked about them and nothing is written there.
TEST_F(MainFormTest, ANewAlbumThatCannotBeMadeGetsNoPickLists)
{
    ManagerAnlegen();
    form->BereichBilder().NameSetzen("BILDER.DBF");
    form->ProgrammOptionen()->MemoGruppenListe.Add("Familie");
    form->ProgrammOptionen()->MemoGruppenListe.Add("Urlaub");
    const std::string ordner = std::filesystem::canonical(dir.path()).string();
    // Marks as unsafe every path inside the test folder except those under a "/db/" folder;
    // rfind(prefix, 0) == 0 is a prefix test, so the manager table stays writable while the album
    // cannot be made.
    dbf::SetUnsafeWritesRule([ordner](const std::string& pfad, std::string& grund) {
        if (pfad.rfind(ordner + "/", 0) != 0 || pfad.find("/db/") != std::string::npos)
            return false;
        grund = "Datenträger nimmt keine verlässlichen Schreibzugriffe an";
        return true;
    });
    // Clears the rule when the test ends, also when an ASSERT returns early.
    struct Zurueck {
        ~Zurueck() { dbf::SetUnsafeWritesRule({}); }
    } zurueck;
    // Yes to the question whether to make the album; every message noted.
    class TJa : public TPromptService {
    public:
        // Installs itself as the prompt service and keeps the one before, which the destructor
        // puts back.
        TJa() { vorher_ = SetPromptService(this); }
        ~TJa() override { SetPromptService(vorher_); }
        // Notes every text and answers Yes to any dialog, so the group question would be answered
        // Yes as well, had it been asked.
        int Show(const TPrompt& p, QString*) override
        {
            texte << p.Text;
            return p.Kind == TPromptKind::Dialog ? mrYes : mrOk;
        }
        TModalResult ShowModal(TCustomForm&) override { return mrOk; }
        QStringList texte;

    private:
        TPromptService* vorher_ = nullptr;
    } ja;
    // The result of the open is not checked; the test looks only at the prompts and the files left
    // behind.
    Application->Guarded(nullptr, [&] { form->BilderDBFOeffnen(); });
    ASSERT_FALSE(ja.texte.filter("jetzt erstellen ?").isEmpty()) << ja.texte.join(" | ").toStdString();
    // Since the album was not made, the question about the groups must not come up at all.
    EXPECT_TRUE(ja.texte.filter("Gruppendefinition").isEmpty()) << ja.texte.join(" | ").toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir / "BILDER.DBF"));
    EXPECT_FALSE(std::filesystem::exists(dir / "BILDER.GPR"));
}

TEST_F(MainFormTest, MissingAlbumLeadsToTheManagerDialog)
{
    // Creates the manager table in the db folder; the two blank records below make it hold two
    // albums.
    form->ErzeugeBilderDatenbankenVerwaltung(form->ProgrammOptionen()->EditDatenbankenVerzeichnis, "LXMan.DBF");
    {
        const uint16_t area = dbe_Use((dir / "db" / "LXMan.DBF").c_str(), "", DBE_EXCLUSIVE, DBE_TYPE_FOX);
        ASSERT_NE(area, 0);
        dbe_AppendBlank();
        dbe_AppendBlank();
        dbe_Commit();
        dbe_Close();
    }
    FakeManager manager;
    // The fake replaces the manager dialog, so gezeigt counts each time the form turns to it.
    form->SetAlbumManager(&manager);
    form->BereichBilder().NameSetzen("WEG.DBF");
    {
        // Two albums known: the manager dialog instead of the question; no
        // album was chosen there.
        TPromptScript script;
        script.Modal(NachrichtOk());
        // The open reports 1 although no album is open, because the manager dialog took over.
        EXPECT_EQ(form->BilderDBFOeffnen(), 1);
    }
    EXPECT_EQ(manager.gezeigt, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "WEG.DBF"));

    // The standard album answered No: the manager dialog again.
    form->BereichBilder().NameSetzen("BILDER.DBF");
    {
        TPromptScript script;
        // The standard album missing and No to creating it also leads to the manager, so gezeigt
        // becomes 2.
        script.Answer(TPromptKind::Dialog, mrNo, "nicht gefunden, jetzt erstellen ?").Modal(NachrichtOk());
        EXPECT_EQ(form->BilderDBFOeffnen(), 1);
    }
    EXPECT_EQ(manager.gezeigt, 2);
    EXPECT_FALSE(std::filesystem::exists(dir / "BILDER.DBF"));
    EXPECT_FALSE(form->TableBilder->Active());
    {
        // The guard of album commands.
        TPromptScript script;
        QString text;
        script.Modal(NachrichtOk(&text));
        // With no album open the guard returns 0, shows the note and leaves the count panel at 0
        // of 0.
        EXPECT_EQ(form->BilderDBFOffen(), 0);
        EXPECT_EQ(text, "Es ist kein Fotoalbum geöffnet !");
        EXPECT_EQ(form->StatusBarBilder1->Panels()->Items(1)->Text(), "0 von 0 Einträge angezeigt");
    }
}

TEST_F(MainFormTest, TargetAlbumIsCreatedWithItsEighteenTags)
{
    // The target folder is given with a trailing backslash, as the form's folder strings are.
    form->BereichBilder3().DateienSetzen(TAlbumDateien(form->BereichBilder().Ordner() + "ziel\\", "ZIEL.DBF"));
    {
        TPromptScript script;
        script.Answer(TPromptKind::Dialog, mrYes, "ZIEL.DBF nicht gefunden, jetzt erstellen ?");
        form->Bilder3DBFOeffnen();
    }
    ASSERT_TRUE(form->TableBilder3->Active());
    QStringList erwartet;
    for (const TAlbumTag& t : kZielAlbumTags)
        erwartet << QString::fromLatin1(t.Name).toUpper();
    EXPECT_EQ(TagNamen(form->DbeBilder3), erwartet);
    // The newly created target passes the target check with result 0.
    EXPECT_EQ(form->BilderDBFChecken2(form->BereichBilder3().Ordner(), "ZIEL.DBF"), 0);

    // An empty folder with a name of a single space leads to the fatal message and an EAbort
    // instead of an open.
    form->BereichBilder3().DateienSetzen(TAlbumDateien(QString(), " "));
    TPromptScript script;
    script.Answer(TPromptKind::Message, mrOk, "Fataler Fehler, der übergebene Dateiname und Pfad sind beide leer");
    EXPECT_THROW(form->Bilder3DBFOeffnen(), EAbort);
}

}  // namespace
