// The scan beside another copy of the program that holds the album's
// full-text index for a rebuild: each picture's entry waits for it and,
// when the wait runs out, is left for later without asking anything; the
// pictures are in the album, and their entries come in under their record
// numbers when the album is opened next. The other copy is the helper
// process of volltext_helfer.h.

#include "dialogs/scan_pics.h"

#include "album_ansicht_protokoll.h"
#include "album_fixture.h"
#include "album_halter.h"
#include "offenes_album_fixture.h"
#include "volltext_helfer.h"
#include "controls/spin_edit.h"
#include "dialogs/program_settings.h"
#include "dialogs/scan_host.h"
#include "platform/fts/fts.h"
#include "platform/picture/picture_formats.h"
#include "platform/picture/picture_io.h"
#include "platform/ui/buttons.h"
#include "platform/ui/prompt_script.h"
#include "platform/ui/std_ctrls.h"
#include "shared/status4_form.h"
#include "storage/tfts.h"

#include <QFile>

LXTEST_VOLLTEXT_HELFER_TEST()

namespace {

using lxtest::volltext::TRolle;
using lxtest::volltext::TVolltextHelfer;

// The main window's own parts as the scan sees them; nothing recorded.
class TScanHaupt : public TScanHauptfenster {
public:
    TProgrammEinstellungen einstellungen;
    TProgrammEinstellungen& Einstellungen() override { return einstellungen; }
    QStringList PickListe(int) const override { return {"unbekannt\t0"}; }
    void TabelleSperren(bool) override {}
    void TabelleAktualisieren() override {}
    void BilderSatzAnzahlZeigen() override {}
    void VorschaubilderNeuLaden() override {}
    void Hilfe(const QString&) override {}
    void VollbildAnzeigen(const QString&) override {}
};

class ScanVolltextTest : public AlbumTest {
protected:
    void SetUp() override
    {
        AlbumTest::SetUp();
        lxtest::WriteDriveTable({lxtest::FakeDrive{"C", "/", "HD", "SYSTEM", "1A2B3C4D", 1ull << 34}});
        werkstatt = std::make_unique<TAlbumWerkstatt>(dir / "programm", ansicht);
        werkstatt->bilder.bereich.DateienSetzen(TAlbumDateien(WinDir(), "BILDER.DBF"));
        haupt.einstellungen.SetProgrammPfad(werkstatt->dienste.programmPfad);
        MakeAlbum("BILDER.DBF", {});
        TArbeitsbereich& bilder = werkstatt->bilder.bereich;
        ASSERT_TRUE(bilder.Oeffnen(false));
        werkstatt->bilder.dbe->IndexTag(QString(), "Shortname", "Shortname", 0, 0, QString());
        ASSERT_TRUE(werkstatt->bilder2.bereich.Oeffnen(bilder.Dateien(), false));
        ASSERT_TRUE(bilder.FtsOeffnen(QStringLiteral("Test, ")));
        EscAbbruch = 0;
    }
    void TearDown() override
    {
        werkstatt.reset();
        AlbumTest::TearDown();
    }

    // A picture of the test folder, drawn.
    void Bild(const QString& rel)
    {
        const QString linux = QString::fromStdString(dir.str()) + "/" + rel;
        QDir().mkpath(QFileInfo(linux).path());
        QImage img(200, 150, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        TPicError err;
        ASSERT_TRUE(PicWrite(TPicImage::FromQImage(img), linux, PictureFormatFromExtension(linux), 0, err))
            << err.Text.toStdString();
    }
    std::vector<int> Treffer(const char* wort)
    {
        std::vector<int> t;
        TFts& fts = *werkstatt->bilder.fts;
        if (fts.SetQuery(QByteArray(wort)) > 0)
            for (int r = fts.NextRec(); r > 0; r = fts.NextRec())
                t.push_back(r);
        return t;
    }

    TAlbumAnsichtProtokoll ansicht;
    std::unique_ptr<TAlbumWerkstatt> werkstatt;
    TScanHaupt haupt;
};

TEST_F(ScanVolltextTest, AScanBesideAnotherCopysRebuildAsksNothingAndItsEntriesComeInLater)
{
    for (const char* name : {"neu/Leuchtturm.png", "neu/Hafenkran.png", "neu/Kutter.png"})
        Bild(name);
    TVolltextHelfer bau(TRolle::BauHalten, dir / "BILDER.DBF");
    ASSERT_EQ(bau.Hoeren(), 'b');
    {
        // The other copy keeps the index past every wait (which runs out at
        // once by the test's clock): no question comes but the run's report.
        lxtest::TSchnelleWartezeit schnell;
        TfrmScanPics d(Application, werkstatt->album, werkstatt->dienste, haupt);
        d.SpinEditMinDateiGroesse->SetValue(0);
        d.chkFindPNG->SetChecked(true);
        TPromptScript script;
        script.AnswerValue(WinDir("neu"));
        script.Answer(mrOk, "abgeschlossen");
        d.btnScanStart->Click();
        EXPECT_EQ(d.Neue(), 3);

        EXPECT_EQ(script.Pending(), 0u);
        EXPECT_GT(schnell.Pausen(), 0) << "no entry waited for the other copy";
    }
    EXPECT_EQ(werkstatt->bilder.fts->NumRecs(), 0) << "an entry went in beside the other copy's build";
    bau.Sagen('q');
    EXPECT_EQ(bau.Ende(), 0);

    TPromptScript still;
    werkstatt->album.VolltextOeffnen();
    EXPECT_EQ(werkstatt->bilder.fts->NumRecs(), 3);
    EXPECT_EQ(Treffer("leuchtturm").size(), 1u);
    const uint16_t vorher = dbe_Select(uint16_t(werkstatt->bilder.tabelle.Handle()));
    for (const char* wort : {"leuchtturm", "hafenkran", "kutter"}) {
        const std::vector<int> t = Treffer(wort);
        ASSERT_EQ(t.size(), 1u) << wort;
        ASSERT_EQ(dbe_Go(uint32_t(t[0])), 1);
        EXPECT_TRUE(QString::fromLatin1(dbe_GetTrimString("PFAD")).contains(wort, Qt::CaseInsensitive)) << wort;
    }
    dbe_Select(vorher);
}

}  // namespace
