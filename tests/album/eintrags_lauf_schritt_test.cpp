// The walk frame when a step raises: the walk stops as a failure at that
// entry, what the steps before wrote is committed, the area's order is back
// and the gauge is gone, and the one message says where it stopped, how many
// entries were done and why. Walked with the album's dataset following it
// or not.
#include "offenes_album_fixture.h"

#include "album_ansicht_protokoll.h"
#include "album_dateien_lesen.h"
#include "bridge_test.h"

#include "album/album_record.h"
#include "album/eintrags_lauf.h"
#include "platform/core/exceptions.h"
#include "platform/dbf/dbe.h"
#include "platform/ui/prompt_script.h"

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A walk without a window: the gauge's calls counted, no Esc.
class TStilleAnzeige : public TLaufAnzeige {
public:
    void Fortschritt(int, int) override {}
    void Verbergen() override { ++Verborgen; }
    bool Abbruch() override { return false; }
    void AbbruchVerbraucht() override {}
    int Verborgen = 0;
};

class EintragsLaufSchrittTest : public BridgeTestBase, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        BridgeTestBase::SetUp();
        werkstatt = std::make_unique<TAlbumWerkstatt>(dir.path(), ansicht);
        TPromptScript still;
        werkstatt->album.ManagerErzeugen(werkstatt->umgebung.managerOrdner, kManagerTabelle);
        werkstatt->album.Erzeugen(Bilder().Ordner(), Bilder().Name());
        lxtest::EintraegeAnhaengen(dir.path() / "TEST.DBF", {"c", "a", "b"});
        ASSERT_EQ(werkstatt->album.Oeffnen(), 1);
    }
    void TearDown() override
    {
        werkstatt.reset();
        dbe_CloseAll();
        BridgeTestBase::TearDown();
    }

    TArbeitsbereich& Bilder() { return werkstatt->bilder.bereich; }

    // SHORTDESC of each record, read by record number in an area of its own
    // ("*" before a deleted one).
    std::vector<std::string> Texte() const
    {
        std::vector<std::string> texte;
        const uint16_t vorher = dbe_WorkArea(nullptr);
        EXPECT_NE(dbe_Use((dir.path() / "TEST.DBF").c_str(), "LESEN", DBE_SHARED, DBE_TYPE_FOX), 0);
        for (uint32_t n = 1; n <= dbe_RecCount(); ++n) {
            dbe_Go(n);
            texte.emplace_back(std::string(dbe_Deleted() ? "*" : "") + dbe_GetTrimString("SHORTDESC"));
        }
        dbe_Close();
        dbe_Select(vorher);
        return texte;
    }

    TAlbumAnsichtProtokoll ansicht;
    std::unique_ptr<TAlbumWerkstatt> werkstatt;
};

TEST_P(EintragsLaufSchrittTest, AStepThatRaisesStopsTheWalkAtItsEntryAndTheAccountSaysSo)
{
    // The album shown in the order of its descriptions: a, b, c.
    TDbe* dbe = Bilder().Dbe();
    dbe->SetOrder(dbe->TagArea(QStringLiteral("SHORTDESC")));
    Bilder().Tabelle()->Refresh();
    const int ordnung = dbe->IndexOrd();
    ASSERT_GT(ordnung, 0);

    TEintragsLauf lauf(Bilder(), werkstatt->dienste);
    lauf.Beginnen(QStringLiteral("geändert"));
    std::vector<uint32_t> saetze;
    ASSERT_TRUE(lauf.Angezeigte(saetze));
    ASSERT_EQ(saetze, (std::vector<uint32_t>{2, 3, 1}));
    TStilleAnzeige anzeige;
    int schritte = 0;
    const TLaufEnde ende = lauf.Abarbeiten(
        anzeige, saetze, {},
        [&] {
            if (++schritte == 2)
                throw Exception(QStringLiteral("Der Datenträger ist voll."));
            return dbe_Replace("SHORTDESC", DBE_REPL_TEXT, "neu") == 1 ? TLaufSchritt::Geaendert
                                                                         : TLaufSchritt::Fehler;
        },
        {true, GetParam()});

    EXPECT_EQ(ende, TLaufEnde::Fehler);
    EXPECT_EQ(lauf.Besucht(), 1u);
    EXPECT_EQ(lauf.Geaendert(), 1u);
    EXPECT_EQ(anzeige.Verborgen, 1);
    EXPECT_EQ(dbe->IndexOrd(), ordnung) << "the order was not put back";
    // The first entry's change is in the file; the one that raised and the
    // one after it are as they were.
    EXPECT_EQ(Texte(), (std::vector<std::string>{"c", "neu", "b"}));

    TPromptScript script;
    script.Answer(TPromptKind::Message, mrOk,
                  QStringLiteral("Fehler beim Schreiben in das Fotoalbum (Satz 3), die Bearbeitung wurde abgebrochen! "
                                 "Bis dahin wurde 1 von 3 Einträgen geändert. Der Datenträger ist voll."));
    EXPECT_TRUE(lauf.Melden(QStringLiteral("Test"), ende));
}

// Appending: a step that raises on the second new entry stops the walk
// there as a failure. The first new entry is committed, the one that raised
// leaves the album's entries again (marked deleted), no step runs after it,
// and the one message says where and why.
TEST_F(EintragsLaufSchrittTest, AnAppendStepThatRaisesStopsTheWalkAndItsEntryLeavesAgain)
{
    TEintragsLauf lauf(Bilder(), werkstatt->dienste);
    lauf.Beginnen(QStringLiteral("angefügt"));
    TStilleAnzeige anzeige;
    int schritte = 0;
    TLaufEnde ende = TLaufEnde::Fertig;
    EXPECT_NO_THROW(ende = lauf.Anfuegen(anzeige, 3, {}, [&] {
        if (++schritte == 2)
            throw Exception(QStringLiteral("Der Datenträger ist voll."));
        return dbe_Replace("SHORTDESC", DBE_REPL_TEXT, "neu") == 1 ? TLaufSchritt::Geaendert : TLaufSchritt::Fehler;
    }));
    EXPECT_EQ(ende, TLaufEnde::Fehler);
    EXPECT_EQ(schritte, 2);
    EXPECT_EQ(lauf.Besucht(), 1u);
    EXPECT_EQ(anzeige.Verborgen, 1);
    EXPECT_EQ(Texte(), (std::vector<std::string>{"c", "a", "b", "neu", "*"}));

    TPromptScript script;
    script.Answer(TPromptKind::Message, mrOk,
                  QStringLiteral("Fehler beim Schreiben in das Fotoalbum (Satz 5), die Bearbeitung wurde abgebrochen! "
                                 "Bis dahin wurde 1 von 3 Einträgen angefügt. Der Datenträger ist voll."));
    EXPECT_TRUE(lauf.Melden(QStringLiteral("Test"), ende));
}

INSTANTIATE_TEST_SUITE_P(Datensatz, EintragsLaufSchrittTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "DatensatzFolgt" : "NurBereich"; });

}  // namespace
