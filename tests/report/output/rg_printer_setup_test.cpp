// Printer setup: regional default paper, printer and paper names resolved
// against the printer list, sizes matched back to paper names, refused and
// bad values leaving the setup as it was, copying and comparing.
#include "report/output/rg_printer_setup.h"

#include <gtest/gtest.h>

#include "fake_printer_source.h"
#include "platform/core/sys_utils.h"
#include "report/output/rg_printer.h"
#include "platform/stream/class_registry.h"
#include "platform/stream/component_reader.h"
#include "platform/stream/component_writer.h"
#include "platform/stream/stream_text.h"

using rgtest::InstallFakePrinters;
using rgtest::OfficeLaser;

namespace {

// Pins the program's decimal separator for the test and restores it.
class DecimalSeparator {
public:
    // The old separator is saved before the new one is set and written back on destruction, so
    // every test leaves the global setting as it found it.
    explicit DecimalSeparator(QChar c) : old_(FormatSettings().DecimalSeparator) { FormatSettings().DecimalSeparator = c; }
    ~DecimalSeparator() { FormatSettings().DecimalSeparator = old_; }

private:
    QChar old_;
};

class PrinterSetupTest : public ::testing::Test {
protected:
    void SetUp() override { InstallFakePrinters({OfficeLaser("Laser"), OfficeLaser("Second")}); }
    void TearDown() override { InstallFakePrinters({}); }

    // A setup in millimetres, so sizes read as plain numbers.
    static std::unique_ptr<TrgPrinterSetup> MillimetreSetup()
    {
        auto setup = std::make_unique<TrgPrinterSetup>(nullptr);
        setup->SetUnits(utMillimeters);
        return setup;
    }

    // Every test of this fixture runs with a comma separator, which gives the A4 default traced in
    // the next test.
    DecimalSeparator comma_{u','};
};

TEST_F(PrinterSetupTest, TheDefaultPaperFollowsTheDecimalSeparator)
{
    struct Case {
        QChar separator;
        int width, height;
    };
    // A comma gives a default paper of 210 x 297 mm, and a dot gives 215.9 x 279.401 mm. Both use
    // margins of 6350, a quarter inch.
    for (const Case& c : {Case{u',', 210000, 297000}, Case{u'.', 215900, 279401}}) {
        DecimalSeparator pinned(c.separator);
        TrgPrinterSetup setup(nullptr);
        EXPECT_EQ(setup.PageDef().mmWidth, c.width);
        EXPECT_EQ(setup.PageDef().mmHeight, c.height);
        for (int margin : {setup.PageDef().mmMarginLeft, setup.PageDef().mmMarginRight, setup.PageDef().mmMarginTop,
                           setup.PageDef().mmMarginBottom})
            EXPECT_EQ(margin, 6350);
    }
}

TEST_F(PrinterSetupTest, StartsWithItsDefaults)
{
    TrgPrinterSetup setup(nullptr);
    EXPECT_EQ(setup.PrinterName(), "Default");
    EXPECT_EQ(setup.BinName(), "Default");
    EXPECT_EQ(setup.StoredPaperName(), "Custom");
    EXPECT_EQ(setup.Copies(), 1);
    EXPECT_FALSE(setup.Collation());
    EXPECT_EQ(setup.Duplex(), dpNone);
    EXPECT_EQ(setup.Orientation(), poPortrait);
    EXPECT_EQ(setup.Units(), utInches);
    ASSERT_NE(setup.PrinterInfo(), nullptr);
    EXPECT_EQ(setup.PrinterInfo()->Name, "Laser");
    // The name list starts with "Default" and then holds the installed printers in order. The
    // PrinterInfo behind "Default" resolves to Laser.
    EXPECT_EQ(setup.PrinterNames(), QStringList({"Default", "Laser", "Second"}));
}

TEST_F(PrinterSetupTest, PrinterNamesCurrentAndUnknown)
{
    TrgPrinterSetup setup(nullptr);
    int changes = 0;
    setup.OnChange = [&](TObject*) { ++changes; };
    setup.SetPrinterName("Second");
    EXPECT_EQ(setup.PrinterName(), "Second");
    EXPECT_EQ(setup.PrinterInfo()->Name, "Second");
    EXPECT_EQ(changes, 1);
    // "Current" is stored as "Default", and GetActualPrinterName resolves it to Laser.
    setup.SetPrinterName("Current");
    EXPECT_EQ(setup.PrinterName(), "Default");
    EXPECT_EQ(setup.GetActualPrinterName(), "Laser");
    setup.SetPrinterName("Vanished");
    EXPECT_EQ(setup.PrinterName(), "Default");
    // An unknown name also falls back to "Default". Since the name is already "Default", that
    // fires no event: one change for "Second" and one for "Current" make 2.
    EXPECT_EQ(changes, 2);
}

TEST_F(PrinterSetupTest, APaperNameBringsItsSizeAndAnEnvelopeTurnsLandscape)
{
    auto setup = MillimetreSetup();
    setup->SetPaperName("A5");
    EXPECT_EQ(setup->PageDef().mmWidth, 148000);
    EXPECT_EQ(setup->PageDef().mmHeight, 210000);
    EXPECT_EQ(setup->Orientation(), poPortrait);

    // An envelope puts its longer side across and switches the orientation to landscape.
    setup->SetPaperName("Envelope DL");
    EXPECT_EQ(setup->Orientation(), poLandscape);
    EXPECT_EQ(setup->PageDef().mmWidth, 220000);  // the longer side
    EXPECT_EQ(setup->PageDef().mmHeight, 110000);
    EXPECT_EQ(setup->PaperName(), "Envelope DL");
}

TEST_F(PrinterSetupTest, ACustomSizeWithinAMillimetreReportsThePapersName)
{
    struct Case {
        int width, height;
        const char* name;
    };
    // A size within a millimetre of a paper matches it: 210.9 x 296.1 is 0.9 mm off each way, and
    // a turned A4 still counts. 212 mm is 2 mm off, so it stays Custom.
    const Case cases[] = {
        {210000, 297000, "A4"}, {210900, 296100, "A4"}, {297000, 210000, "A4"},
        {215900, 279400, "Letter"}, {212000, 297000, "Custom"}, {100000, 150000, "Custom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto setup = MillimetreSetup();
        // Slot 5 is the paper width and slot 4 the height, as the defined-value test below shows.
        setup->SetDefinedValue(5, c.width);
        setup->SetDefinedValue(4, c.height);
        // The stored name stays Custom, and PaperName finds the paper by size when asked.
        EXPECT_EQ(setup->StoredPaperName(), "Custom");
        EXPECT_EQ(setup->PaperName(), c.name);
    }
}

TEST_F(PrinterSetupTest, AChangedSizeIsMatchedToAPaper)
{
    auto setup = MillimetreSetup();
    setup->SetPaperWidth(148);
    setup->SetPaperHeight(210);
    // Once both sizes are set, 148 x 210 mm is matched and stored as A5. A height of 250 then
    // matches nothing and reverts to Custom.
    EXPECT_EQ(setup->StoredPaperName(), "A5");
    setup->SetPaperHeight(250);
    EXPECT_EQ(setup->StoredPaperName(), "Custom");
}

TEST_F(PrinterSetupTest, BadValuesLeaveTheSetupAsItWas)
{
    auto setup = MillimetreSetup();
    const TrgPageDef before = setup->PageDef();
    // Negative margins and non-positive paper sizes are ignored, as are copy counts under 1. A
    // margin of exactly 0 is accepted.
    setup->SetMarginLeft(-1);
    setup->SetMarginTop(-0.5f);
    setup->SetPaperWidth(-210);
    setup->SetPaperHeight(0);
    setup->SetPaperWidth(0);
    EXPECT_TRUE(setup->PageDef() == before);
    setup->SetCopies(0);
    setup->SetCopies(-3);
    EXPECT_EQ(setup->Copies(), 1);
    setup->SetCopies(4);
    EXPECT_EQ(setup->Copies(), 4);
    setup->SetMarginLeft(0);
    EXPECT_EQ(setup->PageDef().mmMarginLeft, 0);
}

TEST_F(PrinterSetupTest, ARefusedPageChangeIsNotApplied)
{
    auto setup = MillimetreSetup();
    int changes = 0;
    setup->OnPageDefChange = [&](TObject*) { ++changes; };
    // The validator sees the proposed definition and refuses any left margin over 20 mm. The 30 mm
    // change is dropped without an event, while 15 mm is applied and fires once.
    setup->OnValidatePageDef = [](TObject*, TrgPageDef* def, bool& valid) { valid = def->mmMarginLeft <= 20000; };
    setup->SetMarginLeft(30);
    EXPECT_EQ(setup->PageDef().mmMarginLeft, 6350);
    EXPECT_EQ(changes, 0);
    setup->SetMarginLeft(15);
    EXPECT_EQ(setup->PageDef().mmMarginLeft, 15000);
    EXPECT_EQ(changes, 1);

    // Once the validator refuses everything, an orientation or paper-name change is not applied
    // either. The page stays upright A4 and no further event fires.
    setup->OnValidatePageDef = [](TObject*, TrgPageDef*, bool& valid) { valid = false; };
    setup->SetOrientation(poLandscape);
    EXPECT_EQ(setup->Orientation(), poPortrait);
    setup->SetPaperName("A5");
    EXPECT_EQ(setup->PageDef().mmWidth, 210000);
    EXPECT_EQ(changes, 1);
}

TEST_F(PrinterSetupTest, OrientationExchangesWidthAndHeight)
{
    auto setup = MillimetreSetup();
    // Landscape swaps width and height. PaperWidth reports the new width in the setup's
    // millimetres.
    setup->SetOrientation(poLandscape);
    EXPECT_EQ(setup->PageDef().mmWidth, 297000);
    EXPECT_EQ(setup->PageDef().mmHeight, 210000);
    EXPECT_FLOAT_EQ(setup->PaperWidth(), 297);
}

TEST_F(PrinterSetupTest, BinNameCurrentCountsAsDefault)
{
    TrgPrinterSetup setup(nullptr);
    int changes = 0;
    setup.OnChange = [&](TObject*) { ++changes; };
    // "Current" is stored as given. Setting "Default" afterwards counts as no change, but "Manual"
    // does count.
    setup.SetBinName("Current");
    EXPECT_EQ(setup.BinName(), "Current");
    EXPECT_EQ(changes, 1);
    setup.SetBinName("Default");  // "Current" counts as "Default": no change
    EXPECT_EQ(setup.BinName(), "Current");
    EXPECT_EQ(changes, 1);
    setup.SetBinName("Manual");
    EXPECT_EQ(changes, 2);
}

TEST_F(PrinterSetupTest, DefaultAndTheDefaultPrintersNameAreEqual)
{
    // An unnamed default and the default printer's own name compare equal. A different printer
    // does not.
    TrgPrinterSetup a(nullptr), b(nullptr);
    b.SetPrinterName("Laser");
    EXPECT_TRUE(a.IsEqual(b));
    b.SetPrinterName("Second");
    EXPECT_FALSE(a.IsEqual(b));
}

TEST_F(PrinterSetupTest, EveryComparedValueMakesADifference)
{
    // Each entry changes exactly one compared value. Slot 1 is the left margin and slot 5 the
    // width.
    const std::function<void(TrgPrinterSetup&)> changes[] = {
        [](TrgPrinterSetup& s) { s.SetBinName("Manual"); },
        [](TrgPrinterSetup& s) { s.SetCollation(true); },
        [](TrgPrinterSetup& s) { s.SetCopies(2); },
        [](TrgPrinterSetup& s) { s.DocumentName = "Liste"; },
        [](TrgPrinterSetup& s) { s.SetDuplex(dpVertical); },
        [](TrgPrinterSetup& s) { s.SetOrientation(poLandscape); },
        [](TrgPrinterSetup& s) { s.SetDefinedValue(1, 1000); },
        [](TrgPrinterSetup& s) { s.SetDefinedValue(5, 100000); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        TrgPrinterSetup a(nullptr), b(nullptr);
        changes[i](b);
        EXPECT_FALSE(a.IsEqual(b));
        // Assign brings back every value compared by IsEqual.
        a.Assign(&b);
        EXPECT_TRUE(a.IsEqual(b));
    }
}

TEST_F(PrinterSetupTest, AssignCopiesEverythingButThePaperNameAndFiresNothing)
{
    auto source = MillimetreSetup();
    source->SetPrinterName("Second");
    source->SetPaperName("A5");
    source->SetCopies(3);
    source->SetCollation(true);
    source->SetDuplex(dpHorizontal);
    source->SetBinName("Manual");
    source->DocumentName = "Bilderliste";
    TrgPrinterSetup target(nullptr);
    int events = 0;
    target.OnChange = [&](TObject*) { ++events; };
    target.OnPageDefChange = [&](TObject*) { ++events; };
    // Assign fires neither event. The stored paper name is not carried over, but the size is, so
    // PaperName finds A5 again. The printer entry is looked up by name.
    target.Assign(source.get());
    EXPECT_EQ(events, 0);
    EXPECT_EQ(target.PrinterName(), "Second");
    EXPECT_EQ(target.PrinterInfo()->Name, "Second");
    EXPECT_EQ(target.StoredPaperName(), "Custom");
    EXPECT_EQ(target.PaperName(), "A5");  // found again by its size
    EXPECT_EQ(target.Copies(), 3);
    EXPECT_TRUE(target.Collation());
    EXPECT_EQ(target.Duplex(), dpHorizontal);
    EXPECT_EQ(target.BinName(), "Manual");
    EXPECT_EQ(target.DocumentName, "Bilderliste");
    EXPECT_EQ(target.Units(), utMillimeters);
    EXPECT_TRUE(target.PageDef() == source->PageDef());

    TPersistent other;
    // Assign from anything other than a printer setup throws EConvertError.
    EXPECT_THROW(target.Assign(&other), EConvertError);
}

TEST_F(PrinterSetupTest, WhileTheOwnerLoadsSizesAreKeptForLaterAndNothingFires)
{
    TComponent owner(nullptr);
    TrgPrinterSetup setup(&owner);
    setup.SetUnits(utMillimeters);
    int events = 0;
    setup.OnPageDefChange = [&](TObject*) { ++events; };
    // While the owner loads, a paper name is stored without its size, and width and height are
    // held back. The page stays A4 until UpdatePageDefSize.
    owner.SetLoading(true);
    setup.SetPaperWidth(100);
    setup.SetPaperHeight(150);
    setup.SetPaperName("A5");
    EXPECT_EQ(setup.StoredPaperName(), "A5");  // taken as stored
    EXPECT_EQ(setup.PageDef().mmWidth, 210000);
    owner.SetLoading(false);
    setup.UpdatePageDefSize();
    // Once loading ends, the held sizes of 100 x 150 mm win over the stored A5 name, and the
    // update fires no page event.
    EXPECT_EQ(setup.PageDef().mmWidth, 100000);
    EXPECT_EQ(setup.PageDef().mmHeight, 150000);
    EXPECT_EQ(events, 0);
}

TEST_F(PrinterSetupTest, WithoutPrintersNamesAndSizesAreKept)
{
    InstallFakePrinters({});
    auto setup = MillimetreSetup();
    // With no printers the name list is empty, without even "Default". A paper name is kept and
    // reported while the size stays A4, and a printer name cannot be set.
    EXPECT_EQ(setup->PrinterInfo(), nullptr);
    EXPECT_TRUE(setup->PrinterNames().isEmpty());
    setup->SetPaperName("A5");
    EXPECT_EQ(setup->PageDef().mmWidth, 210000);
    EXPECT_EQ(setup->PaperName(), "A5");
    setup->SetPrinterName("Laser");
    EXPECT_EQ(setup->PrinterName(), "Default");
}

// A photo printer: a 10 x 15 cm card and A6, nothing else.
rgtest::TFakePrinter PhotoPrinter(const QString& name)
{
    rgtest::TFakePrinter p;
    p.Entry = {name, {}, name, {}};
    p.Capabilities.PaperNames = {"Card 10x15", "A6"};
    p.Capabilities.Papers = {100, 70};
    // Sizes are in tenths of a millimetre: 1016 x 1524 becomes 101600 x 152400, and A6 is 105 x
    // 148 mm.
    p.Capabilities.PaperWidths = {1016, 1050};
    p.Capabilities.PaperHeights = {1524, 1480};
    return p;
}

// The printer list is replaced (a new printer source) while setups live:
// each goes on with the new list's entry of its printer's name, "Default"
// with the new default printer, and one whose printer the new list lacks
// keeps its names and sizes as without printers. (A setup that kept the
// entry of the old list read it after the list had freed it.)
TEST_F(PrinterSetupTest, SetupsGoOnWithTheListThatReplacedTheirPrinters)
{
    auto onSecond = MillimetreSetup();
    onSecond->SetPrinterName("Second");
    auto onDefault = MillimetreSetup();
    auto onLaser = MillimetreSetup();
    onLaser->SetPrinterName("Laser");
    ASSERT_EQ(onDefault->PrinterInfo()->Name, "Laser");
    // Before the list is replaced, Second's entry still lists A5, at index 3.
    ASSERT_EQ(onSecond->PrinterInfo()->GetCapabilities()->PaperNames.indexOf("A5"), 3);

    // "Second" is a photo printer now, and the default; "Laser" has gone.
    InstallFakePrinters({PhotoPrinter("Second")});

    // The card's size comes from the new list's entry for "Second".
    onSecond->SetPaperName("Card 10x15");
    EXPECT_EQ(onSecond->PageDef().mmWidth, 101600);
    EXPECT_EQ(onSecond->PageDef().mmHeight, 152400);
    onSecond->SetPaperName("A5");  // a paper of the old printer only: the size stays
    EXPECT_EQ(onSecond->PageDef().mmWidth, 101600);
    EXPECT_EQ(onSecond->PageDef().mmHeight, 152400);

    EXPECT_EQ(onDefault->GetActualPrinterName(), "Second");
    EXPECT_EQ(onDefault->PrinterInfo()->Name, "Second");
    // 105 x 148 mm matches A6 in the new default printer's papers.
    onDefault->SetDefinedValue(5, 105000);
    onDefault->SetDefinedValue(4, 148000);
    EXPECT_EQ(onDefault->PaperName(), "A6");

    // A printer missing from the new list leaves PrinterInfo null but keeps the name "Laser".
    // Setting an unknown name, by contrast, resets it to "Default".
    EXPECT_EQ(onLaser->PrinterInfo(), nullptr);
    EXPECT_EQ(onLaser->PrinterName(), "Laser");
    // As with no printers, A5 is stored as the name while the size stays A4.
    onLaser->SetPaperName("A5");
    EXPECT_EQ(onLaser->StoredPaperName(), "A5");
    EXPECT_EQ(onLaser->PageDef().mmWidth, 210000);
    EXPECT_EQ(onLaser->PageDef().mmHeight, 297000);

    // A copy looks its printer up in the list of now.
    TrgPrinterSetup copy(nullptr);
    copy.Assign(onSecond.get());
    EXPECT_EQ(copy.PrinterInfo()->Name, "Second");
    EXPECT_EQ(copy.PrinterInfo()->GetCapabilities()->PaperNames.first(), "Card 10x15");
}

// A device of 300 pixels per inch both ways.
class TDevice300 : public TObject, public TrgDeviceResolution {
public:
    int DevicePixelsPerInch(TrgDirection) const override { return 300; }
};

TEST_F(PrinterSetupTest, PrinterPixelsAreThoseOfTheSetupsPrinterOrTheSharedOne)
{
    TrgPrinterSetup setup(nullptr);
    setup.SetUnits(utPrinterPixels);
    // Without OnGetPrinter, printer pixels use the shared printer from rgGetPrinter. 210 mm comes
    // to 210 / 25.4 * kResolution.
    const float shared = setup.PaperWidth();  // the shared printer's resolution
    EXPECT_EQ(shared, rgFromMMThousandths(210000, utPrinterPixels, rgHorizontal, rgGetPrinter()));
    EXPECT_NEAR(shared, 210 / 25.4 * TrgPrinter::kResolution, 1);

    TDevice300 device;
    // OnGetPrinter supplies the device that converts, so at 300 per inch 210 mm is about 2480.3
    // pixels. Setting a 300-pixel margin gives one inch, which is 25400.
    setup.OnGetPrinter = [&](TObject*, TObject*& printer) { printer = &device; };
    EXPECT_NEAR(setup.PaperWidth(), 210 / 25.4 * 300, 1);
    setup.SetMarginLeft(300);  // one inch
    EXPECT_NEAR(setup.PageDef().mmMarginLeft, 25400, 1);
}

TEST_F(PrinterSetupTest, TheSixDefinedValuesAreThePageDefinition)
{
    TrgPrinterSetup setup(nullptr);
    // The names are in alphabetical order, and a name's index is its slot: 0 bottom, 1 left, 2
    // right, 3 top, 4 height, 5 width.
    EXPECT_EQ(QStringList(TrgPrinterSetup::DefinedPropertyNames.begin(), TrgPrinterSetup::DefinedPropertyNames.end()),
              QStringList({"mmMarginBottom", "mmMarginLeft", "mmMarginRight", "mmMarginTop", "mmPaperHeight",
                           "mmPaperWidth"}));
    // Writing 1000 * (i + 1) gives each slot its own value, so a mix-up between slots would show.
    for (int i = 0; i < 6; ++i)
        setup.SetDefinedValue(i, 1000 * (i + 1));
    const TrgPageDef& def = setup.PageDef();
    EXPECT_EQ(def.mmMarginBottom, 1000);
    EXPECT_EQ(def.mmMarginLeft, 2000);
    EXPECT_EQ(def.mmMarginRight, 3000);
    EXPECT_EQ(def.mmMarginTop, 4000);
    EXPECT_EQ(def.mmHeight, 5000);
    EXPECT_EQ(def.mmWidth, 6000);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(setup.DefinedValue(i), 1000 * (i + 1));
}

}  // namespace

// ---- stream form ----

namespace {

// A component that owns a setup, as a report does.
class TSetupHolder : public TComponent {
public:
    // The setup is owned by the holder, so the holder's loading state applies to it.
    explicit TSetupHolder(TComponent* owner) : TComponent(owner), Setup(this) {}
    TrgPrinterSetup Setup;
};

void DescribeHolder()
{
    // The static initialiser registers the class once, however many tests call this. PrinterSetup
    // is described as a nested object, so its values stream as PrinterSetup.Name.
    static const TClassInfo* info = [] {
        const TClassInfo* i = DescribeClass<TSetupHolder, TComponent>("TSetupHolder")
                                  .Object("PrinterSetup", [](TSetupHolder& h) { return &h.Setup; })
                                  .Info();
        RegisterClass(i);
        return i;
    }();
    (void)info;
}

QString AsText(TSetupHolder& holder)
{
    // The component is written in binary form and turned into the readable text form, which the
    // tests compare.
    return QString::fromLatin1(ObjectBinaryToText(ComponentToBytes(&holder)));
}

std::unique_ptr<TSetupHolder> FromText(const QString& text)
{
    TComponent* read = ComponentFromBytes(ObjectTextToBinary(text.toLatin1()));
    // dynamic_cast yields null if the text describes another class, and the tests assert against
    // that.
    return std::unique_ptr<TSetupHolder>(dynamic_cast<TSetupHolder*>(read));
}

class PrinterSetupStreamTest : public PrinterSetupTest {
protected:
    void SetUp() override
    {
        PrinterSetupTest::SetUp();
        // The holder class is registered before any test writes or reads a holder.
        DescribeHolder();
    }
};

TEST_F(PrinterSetupStreamTest, WritesThePublishedValuesThenAllSixMillimetreValues)
{
    TSetupHolder holder(nullptr);
    holder.Name = "Report";
    holder.Setup.SetCopies(2);
    holder.Setup.SetOrientation(poLandscape);
    holder.Setup.DocumentName = "Liste";
    // Published values come first, in alphabetical order, with Collation, Duplex and Units at
    // their defaults left out. All six millimetre values follow. Landscape A4 is written as height
    // 210000 and width 297000.
    EXPECT_EQ(AsText(holder).toStdString(),
              "object Report: TSetupHolder\r\n"
              "  PrinterSetup.BinName = 'Default'\r\n"
              "  PrinterSetup.Copies = 2\r\n"
              "  PrinterSetup.DocumentName = 'Liste'\r\n"
              "  PrinterSetup.Orientation = poLandscape\r\n"
              "  PrinterSetup.PaperName = 'A4'\r\n"
              "  PrinterSetup.PrinterName = 'Default'\r\n"
              "  PrinterSetup.mmMarginBottom = 6350\r\n"
              "  PrinterSetup.mmMarginLeft = 6350\r\n"
              "  PrinterSetup.mmMarginRight = 6350\r\n"
              "  PrinterSetup.mmMarginTop = 6350\r\n"
              "  PrinterSetup.mmPaperHeight = 210000\r\n"
              "  PrinterSetup.mmPaperWidth = 297000\r\n"
              "end\r\n");
}

TEST_F(PrinterSetupStreamTest, ASetupReadBackEqualsTheOneWritten)
{
    TSetupHolder holder(nullptr);
    holder.Name = "Report";
    holder.Setup.SetUnits(utMillimeters);
    holder.Setup.SetPrinterName("Second");
    holder.Setup.SetPaperName("A5");
    holder.Setup.SetMarginLeft(12.5f);
    holder.Setup.SetCollation(true);
    holder.Setup.SetCopies(3);
    holder.Setup.SetDuplex(dpVertical);
    holder.Setup.SetBinName("Manual");
    // The round trip keeps the stored paper name and the 12.5 mm margin, 12500. Writing the copy
    // gives the same text again.
    const auto read = FromText(AsText(holder));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->Setup.IsEqual(holder.Setup));
    EXPECT_EQ(read->Setup.StoredPaperName(), "A5");
    EXPECT_EQ(read->Setup.PageDef().mmMarginLeft, 12500);
    EXPECT_EQ(AsText(*read), AsText(holder));
}

TEST_F(PrinterSetupStreamTest, MillimetreValuesOfAnyNumberFormAndLegacySizesAreRead)
{
    // Millimetre values are read whether written as integers or as "105000.0". The legacy
    // PaperWidth and PaperHeight are in inches.
    const auto read = FromText("object Report: TSetupHolder\r\n"
                               "  PrinterSetup.PaperName = 'Custom'\r\n"
                               "  PrinterSetup.PaperWidth = 4.25\r\n"
                               "  PrinterSetup.PaperHeight = 5.5\r\n"
                               "  PrinterSetup.mmMarginBottom = 7\r\n"
                               "  PrinterSetup.mmMarginLeft = 1000\r\n"
                               "  PrinterSetup.mmMarginRight = 100000\r\n"
                               "  PrinterSetup.mmMarginTop = 105000.0\r\n"
                               "end\r\n");
    ASSERT_NE(read, nullptr);
    const TrgPageDef& def = read->Setup.PageDef();
    EXPECT_EQ(def.mmMarginBottom, 7);
    EXPECT_EQ(def.mmMarginLeft, 1000);
    EXPECT_EQ(def.mmMarginRight, 100000);
    EXPECT_EQ(def.mmMarginTop, 105000);
    EXPECT_EQ(def.mmWidth, 210000);  // legacy sizes wait for UpdatePageDefSize
    EXPECT_FLOAT_EQ(read->Setup.LegacyPaperWidth(), 4.25f);
    // 4.25 inches becomes 4.25 * 25400 = 107950 thousandths once the held legacy sizes are
    // applied.
    read->Setup.UpdatePageDefSize();
    EXPECT_EQ(def.mmWidth, rgToMMThousandths(utInches, rgHorizontal, nullptr, 4.25f));
    EXPECT_EQ(def.mmHeight, rgToMMThousandths(utInches, rgVertical, nullptr, 5.5f));
}

TEST_F(PrinterSetupStreamTest, AnUnknownPrinterNameInAStreamKeepsDefault)
{
    // An unknown printer name read from a stream falls back to "Default", just as SetPrinterName
    // does.
    const auto read = FromText("object Report: TSetupHolder\r\n"
                               "  PrinterSetup.PrinterName = 'Gone since 1998'\r\n"
                               "end\r\n");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Setup.PrinterName(), "Default");
}

}  // namespace
