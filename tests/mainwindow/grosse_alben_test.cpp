// Albums of real size: the copy of the shown entries into a new album, the
// case users met, run through the main window on an album of 10 000
// entries with thumbnails whose paths lie in four folders. Thousands of
// appends in one transaction once damaged the target's wide path tag; here
// every entry arrives whole and every tag of the new album and of the open
// one agrees with the same tag built anew from its table. The other
// commands that write many entries run at this size in
// bench/grosse_alben_bench.cpp, with the same album and checks.
#include "main_form_fixture.h"

#include "grosse_alben.h"

#include "album/album_record.h"
#include "album/offenes_album.h"
#include "platform/ui/com_ctrls.h"

namespace {

namespace ga = grosse_alben;

// Under the sanitizers (unoptimised, several times slower) a smaller album,
// still well past the 2 000 appends where the copies stopped.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kEintraege = 3000;
#else
constexpr int kEintraege = 10000;
#endif

class GrosseAlbenTest : public MainFormTest {};

TEST_F(GrosseAlbenTest, EveryShownEntryReachesANewAlbumWhoseTagsAgreeWithARebuild)
{
    const std::filesystem::path album = dir / "TEST.DBF";
    form->ErzeugeBilderDatenbank(Win(dir.path()) + "\\", "TEST.DBF");
    // The copy reads no picture file: the paths need not exist.
    ASSERT_EQ(ga::EintraegeSchreiben(album, dir / "Bilder", kEintraege), "");
    ManagerAnlegen();
    {
        TPromptScript script;
        ASSERT_EQ(form->BilderDBFOeffnen(), 1);
    }
    form->OeffneBilderFTS();
    FensterZeigen();
    form->ProgrammOptionen()->CheckBoxVorschauBilderAlsBlobSpeichern = true;
    // In the order they were added (folder after folder): the target's
    // paths rise from one entry to the next.
    form->Unsortiert2Click(nullptr);
    ASSERT_EQ(form->DbeBilder->QueryRecCount(), uint32_t(kEintraege));

    std::string fehler;
    const std::vector<ga::TEintrag> quelle = ga::EintraegeLesen(album, fehler);
    ASSERT_EQ(fehler, "");
    std::filesystem::create_directories(dir / "ziel");
    {
        TPromptScript script;
        script.AnswerValue(Win(dir / "ziel" / "KOPIE.DBF"))
            .Answer(TPromptKind::Dialog, mrYes, "KOPIE.DBF nicht gefunden, jetzt erstellen ?")
            .Answer(TPromptKind::Dialog, mrNo, "Ziel-Fotoalbum in den Fotoalben-Manager eintragen ?");
        form->KopiereSaetzeInNeuesFotoalbum();
    }
    EXPECT_TRUE(form->TableBilder->Active());
    form->Album().AllesSchliessen();

    const std::filesystem::path ziel = dir / "ziel" / "KOPIE.DBF";
    const std::vector<ga::TEintrag> kopie = ga::EintraegeLesen(ziel, fehler);
    ASSERT_EQ(fehler, "");
    EXPECT_EQ(kopie.size(), size_t(kEintraege));
    EXPECT_EQ(ga::KopieGleich(quelle, kopie), "");
    EXPECT_EQ(ga::VolltextEintraege(dir / "ziel" / "KOPIE.IA"), kEintraege);

    const ga::TTagVergleich zielTags = ga::TagsVergleichen(ziel, dir / "pruef");
    EXPECT_EQ(zielTags.Fehler, "");
    EXPECT_EQ(zielTags.Tags, size_t(kZielAlbumTagAnzahl));
    EXPECT_EQ(zielTags.Schluessel, size_t(kZielAlbumTagAnzahl) * kEintraege);
    const ga::TTagVergleich albumTags = ga::TagsVergleichen(album, dir / "pruef");
    EXPECT_EQ(albumTags.Fehler, "");
    EXPECT_EQ(albumTags.Tags, size_t(kAlbumTagAnzahl));
}

}  // namespace
