/*
 * Keeps a printed page's geometry in thousandths of a millimetre (pageDef_) and converts it to and
 * from the setup's units on every read and write. A geometry setter first builds a candidate in
 * newPageDef_ from the current page, lets OnValidatePageDef veto it, and only then commits it and
 * raises OnPageDefChange; plain settings raise OnChange instead. No event fires while the owner is
 * loading from a stream. Paper names are matched against the chosen printer's capability tables
 * within 1 mm, in either orientation. The stream form is described once: the geometry is written
 * as integer thousandths through defined properties, not as the float properties.
 */
#include "report/output/rg_printer_setup.h"

#include "platform/core/sys_utils.h"
#include "platform/stream/class_registry.h"
#include "platform/stream/component_reader.h"
#include "platform/stream/component_writer.h"
#include "report/output/rg_printer.h"
#include "report/output/rg_printer_list.h"
#include "report/output/rg_units.h"

#include <cmath>

namespace {

// Letter is 279401 high, not 279400: the value the default always had.
constexpr int kLetterWidth = 215900, kLetterHeight = 279401;
constexpr int kA4Width = 210000, kA4Height = 297000;
// 25.4 mm x 1000 / 4 = 6350 thousandths.
constexpr int kDefaultMargin = 6350;  // a quarter inch

// Only the stored side maps "Current" to "Default", so setting "Default" on a setup holding
// "Current" counts as no change and raises no OnChange.
bool SameBinName(const QString& stored, const QString& given)
{
    const QString s = stored == "Current" ? QStringLiteral("Default") : stored;
    return s == given;
}

}  // namespace

// The class is described before any setup can be streamed. A '.' decimal separator selects Letter,
// any other separator A4. newPageDef_ starts as a copy of the page so that validation compares
// like with like.
TrgPrinterSetup::TrgPrinterSetup(TComponent* AOwner) : owner_(AOwner)
{
    rgDescribePrinterSetupClass();
    const bool letter = FormatSettings().DecimalSeparator == u'.';
    pageDef_.mmWidth = letter ? kLetterWidth : kA4Width;
    pageDef_.mmHeight = letter ? kLetterHeight : kA4Height;
    pageDef_.mmMarginLeft = pageDef_.mmMarginRight = kDefaultMargin;
    pageDef_.mmMarginTop = pageDef_.mmMarginBottom = kDefaultMargin;
    newPageDef_.Assign(&pageDef_);
}

TrgPrinterSetup::~TrgPrinterSetup() = default;

// ---- notifications and conversions ----------------------------------------------

bool TrgPrinterSetup::OwnerReading() const
{
    // Without an owner this is never true.
    return owner_ && owner_->Loading();
}

bool TrgPrinterSetup::GetNotifyEnabled() const
{
    // While a stream is read, no OnChange, OnPageDefChange or OnValidatePageDef fires, even when
    // NotifyEnabled is set.
    return NotifyEnabled && !OwnerReading();
}

const TObject* TrgPrinterSetup::ConversionPrinter() const
{
    // Only printer pixels need a device to convert. OnGetPrinter is asked first, then the shared
    // printer, which is nullptr when no printer is installed.
    if (units_ != utPrinterPixels)
        return nullptr;  // no other unit needs a printer
    TObject* printer = nullptr;
    if (OnGetPrinter)
        OnGetPrinter(const_cast<TrgPrinterSetup*>(this), printer);
    if (!printer)
        printer = rgGetPrinter();
    return printer;
}

int TrgPrinterSetup::ToThousandths(float Value, TrgDirection Direction) const
{
    return rgToMMThousandths(units_, Direction, ConversionPrinter(), Value);
}

float TrgPrinterSetup::FromThousandths(int Value, TrgDirection Direction) const
{
    return rgFromMMThousandths(Value, units_, Direction, ConversionPrinter());
}

bool TrgPrinterSetup::ValidateNewPageDef()
{
    // Starts true, so a candidate is accepted when there is no handler or notifications are off.
    bool valid = true;
    if (GetNotifyEnabled() && OnValidatePageDef)
        OnValidatePageDef(this, &newPageDef_, valid);
    return valid;
}

void TrgPrinterSetup::PageDefChanged()
{
    if (GetNotifyEnabled() && OnPageDefChange)
        OnPageDefChange(this);
}

void TrgPrinterSetup::Changed()
{
    if (GetNotifyEnabled() && OnChange)
        OnChange(this);
}

// ---- plain settings ---------------------------------------------------------------

void TrgPrinterSetup::SetBinName(const QString& Value)
{
    if (SameBinName(binName_, Value))
        return;
    binName_ = Value;
    Changed();
}

void TrgPrinterSetup::SetCollation(bool Value)
{
    if (collation_ == Value)
        return;
    collation_ = Value;
    Changed();
}

void TrgPrinterSetup::SetCopies(int Value)
{
    // A count below 1 is ignored and the current count is kept; for example, 0 leaves 1.
    if (Value < 1 || copies_ == Value)
        return;
    copies_ = Value;
    Changed();
}

void TrgPrinterSetup::SetDuplex(TrgDuplexType Value)
{
    if (duplex_ == Value)
        return;
    duplex_ = Value;
    Changed();
}

// ---- geometry -------------------------------------------------------------------------

float TrgPrinterSetup::MarginBottom() const { return FromThousandths(pageDef_.mmMarginBottom, rgVertical); }
// Each getter converts on every call, so changing units_ changes the values read while pageDef_
// stays the same.
float TrgPrinterSetup::MarginLeft() const { return FromThousandths(pageDef_.mmMarginLeft, rgHorizontal); }
float TrgPrinterSetup::MarginRight() const { return FromThousandths(pageDef_.mmMarginRight, rgHorizontal); }
float TrgPrinterSetup::MarginTop() const { return FromThousandths(pageDef_.mmMarginTop, rgVertical); }
float TrgPrinterSetup::PaperHeight() const { return FromThousandths(pageDef_.mmHeight, rgVertical); }
float TrgPrinterSetup::PaperWidth() const { return FromThousandths(pageDef_.mmWidth, rgHorizontal); }

void TrgPrinterSetup::SetMarginBottom(float Value) { SetMargin(&TrgPageDef::mmMarginBottom, rgVertical, Value); }
void TrgPrinterSetup::SetMarginLeft(float Value) { SetMargin(&TrgPageDef::mmMarginLeft, rgHorizontal, Value); }
void TrgPrinterSetup::SetMarginRight(float Value) { SetMargin(&TrgPageDef::mmMarginRight, rgHorizontal, Value); }
void TrgPrinterSetup::SetMarginTop(float Value) { SetMargin(&TrgPageDef::mmMarginTop, rgVertical, Value); }
void TrgPrinterSetup::SetPaperHeight(float Value) { SetPaperSize(&TrgPageDef::mmHeight, rgVertical, Value, legacyPaperHeight_); }
void TrgPrinterSetup::SetPaperWidth(float Value) { SetPaperSize(&TrgPageDef::mmWidth, rgHorizontal, Value, legacyPaperWidth_); }

void TrgPrinterSetup::SetMargin(int TrgPageDef::*Margin, TrgDirection Direction, float Value)
{
    // Negative and NaN margins are refused. The candidate is the whole current page with one
    // margin replaced, so the handler judges the complete page.
    if (Value < 0 || std::isnan(Value))
        return;
    newPageDef_.Assign(&pageDef_);
    newPageDef_.*Margin = ToThousandths(Value, Direction);
    if (!ValidateNewPageDef())
        return;
    pageDef_.*Margin = newPageDef_.*Margin;
    PageDefChanged();
}

void TrgPrinterSetup::SetPaperSize(int TrgPageDef::*Side, TrgDirection Direction, float Value, float& Legacy)
{
    if (OwnerReading()) {
        Legacy = Value;  // an older stream: UpdatePageDefSize takes it later
        return;
    }
    // A paper without extent cannot be printed on: a size of 0 is refused
    // like a negative one.
    if (!(Value > 0))
        return;
    newPageDef_.Assign(&pageDef_);
    newPageDef_.*Side = ToThousandths(Value, Direction);
    // The converted size is checked again, in case the conversion of a small positive value yields
    // 0 or less.
    if (newPageDef_.*Side <= 0 || !ValidateNewPageDef())
        return;
    pageDef_.*Side = newPageDef_.*Side;
    // The name follows the new size: an edge that now matches a table paper within 1 mm takes that
    // paper's name, and any other size gives "Custom".
    FindPaperName(paperName_, PaperHeight(), PaperWidth());
    PageDefChanged();
}

void TrgPrinterSetup::SetOrientation(TPrinterOrientation Value)
{
    if (orientation_ == Value)
        return;
    newPageDef_.Assign(&pageDef_);
    // The validator sees the page with width and height swapped. Only if it accepts are
    // orientation_ and pageDef_ changed together.
    std::swap(newPageDef_.mmWidth, newPageDef_.mmHeight);
    if (!ValidateNewPageDef())
        return;
    orientation_ = Value;
    std::swap(pageDef_.mmWidth, pageDef_.mmHeight);
    PageDefChanged();
}

QString TrgPrinterSetup::PaperName()
{
    // "Custom" is matched again on each read, so after Assign or a change of printer the name
    // follows the size. Any other name is returned exactly as it was stored.
    if (paperName_ == "Custom")
        FindPaperName(paperName_, PaperHeight(), PaperWidth());
    return paperName_;
}

void TrgPrinterSetup::SetPaperName(const QString& Value)
{
    // While loading, or with notifications off, only the name is stored and the size read from the
    // stream stays. "Custom" never changes the size.
    if (!GetNotifyEnabled() || Value == "Custom") {
        paperName_ = Value;
        return;
    }
    // Set before GetPaperSize, so that the lookup returns the envelope turned (width taken from
    // the table's height).
    if (Value.contains("Envelope"))
        orientation_ = poLandscape;
    // Starting from the current size means that no printer or an unknown name leaves the candidate
    // equal to the current page.
    float width = PaperWidth();
    float height = PaperHeight();
    GetPaperSize(Value, width, height);
    newPageDef_.Assign(&pageDef_);
    newPageDef_.mmWidth = ToThousandths(width, rgHorizontal);
    newPageDef_.mmHeight = ToThousandths(height, rgVertical);
    if (!ValidateNewPageDef())
        return;
    paperName_ = Value;
    pageDef_.mmWidth = newPageDef_.mmWidth;
    pageDef_.mmHeight = newPageDef_.mmHeight;
    PageDefChanged();
}

// ---- printer ------------------------------------------------------------------------

void TrgPrinterSetup::SetPrinterName(const QString& Value)
{
    // "Current" is an alias of "Default". A name that the list cannot resolve leaves the setup
    // unchanged.
    const QString name = Value == "Current" ? QStringLiteral("Default") : Value;
    if (!rgGetPrinterList()->GetPrinterInfo(name))
        return;  // not an installed printer: nothing changes
    printerName_ = name;
    if (!GetNotifyEnabled())
        return;
    // The current size is matched against the new printer's table, and that paper is applied
    // through SetPaperName, which takes its exact size from the table.
    QString paper = paperName_;
    FindPaperName(paper, PaperHeight(), PaperWidth());
    SetPaperName(paper);
    Changed();
}

QString TrgPrinterSetup::GetActualPrinterName() const
{
    // Resolves to the list name of the system's default printer, which may be empty.
    if (printerName_ == "Default")
        return rgGetPrinterList()->GetDefaultPrinterName();
    return printerName_;
}

TrgPrinterInfo* TrgPrinterSetup::PrinterInfo() const
{
    return rgGetPrinterList()->GetPrinterInfo(printerName_);
}

QStringList TrgPrinterSetup::PrinterNames() const
{
    return rgGetPrinterNames();
}

void TrgPrinterSetup::GetPaperSize(const QString& Name, float& Width, float& Height) const
{
    TrgPrinterInfo* info = PrinterInfo();
    // Width and Height are left as given when there is no printer, the name is "Custom", or the
    // name is not in the table.
    if (!info || Name == "Custom")
        return;
    const TrgPrinterCapabilities* caps = info->GetCapabilities();
    const qsizetype at = caps->PaperNames.indexOf(Name);
    if (at < 0)
        return;
    // The tables hold tenths of a millimetre; x 100 gives thousandths. For example, A4's 2100
    // becomes 210000. value(at) gives 0 for a ragged table.
    const float width = rgFromMMThousandths(caps->PaperWidths.value(at).toInt() * 100, units_, rgHorizontal, ConversionPrinter());
    const float height = rgFromMMThousandths(caps->PaperHeights.value(at).toInt() * 100, units_, rgVertical, ConversionPrinter());
    // The table lists papers portrait; in landscape the two sides are swapped.
    if (orientation_ == poPortrait) {
        Width = width;
        Height = height;
    } else {
        Width = height;
        Height = width;
    }
}

// With no printer, Name stays unchanged. The first paper in table order that lies within 10 tenths
// (1 mm) on both sides, in either orientation, wins. For example, 210.5 x 297 mm gives 2105
// against A4's 2100, a difference of 5, so it matches A4. No match gives "Custom".
void TrgPrinterSetup::FindPaperName(QString& Name, float Height, float Width) const
{
    TrgPrinterInfo* info = PrinterInfo();
    if (!info)
        return;
    const int width = rgToTenthsOfMM(units_, rgHorizontal, ConversionPrinter(), Width);
    const int height = rgToTenthsOfMM(units_, rgVertical, ConversionPrinter(), Height);
    const TrgPrinterCapabilities* caps = info->GetCapabilities();
    for (qsizetype i = 0; i < caps->Papers.size(); ++i) {
        const int paperWidth = caps->PaperWidths.value(i).toInt();
        const int paperHeight = caps->PaperHeights.value(i).toInt();
        const bool portrait = std::abs(paperHeight - height) <= 10 && std::abs(paperWidth - width) <= 10;
        const bool landscape = std::abs(paperHeight - width) <= 10 && std::abs(paperWidth - height) <= 10;
        if (portrait || landscape) {
            const QString name = caps->PaperNames.value(i);
            Name = name.isEmpty() ? QStringLiteral("Custom") : name;
            return;
        }
    }
    Name = "Custom";
}

// ---- copying and comparing ----------------------------------------------------------

void TrgPrinterSetup::Assign(const TPersistent* Source)
{
    // Any source that is not a setup, nullptr included, throws EConvertError naming its type or
    // "nil".
    const auto* other = dynamic_cast<const TrgPrinterSetup*>(Source);
    if (!other) {
        throw EConvertError(QString("%1 kann nicht an TrgPrinterSetup zugewiesen werden")
                                .arg(Source ? typeid(*Source).name() : "nil"));
    }
    collation_ = other->collation_;
    copies_ = other->copies_;
    DocumentName = other->DocumentName;
    duplex_ = other->duplex_;
    orientation_ = other->orientation_;
    pageDef_.Assign(&other->pageDef_);
    printerName_ = other->printerName_;
    // Reset so that PaperName matches the copied size against the copied printer's table. Events,
    // owner and legacy sizes are not copied, and no notification fires.
    paperName_ = "Custom";
    binName_ = other->binName_;
    units_ = other->units_;
}

bool TrgPrinterSetup::IsEqual(const TrgPrinterSetup& Other) const
{
    // Printer names are compared after resolving "Default", so "Default" equals the default
    // printer's own name. The geometry is compared in thousandths, so the same page in different
    // units counts as equal; the paper name and units are not compared.
    return GetActualPrinterName() == Other.GetActualPrinterName() && binName_ == Other.binName_
           && collation_ == Other.collation_ && copies_ == Other.copies_ && DocumentName == Other.DocumentName
           && duplex_ == Other.duplex_ && orientation_ == Other.orientation_ && pageDef_ == Other.pageDef_;
}

void TrgPrinterSetup::UpdatePageDefSize()
{
    // The legacy values are converted with the units in effect when this runs. A value of 0 means
    // none was read.
    if (legacyPaperHeight_ > 0)
        pageDef_.mmHeight = ToThousandths(legacyPaperHeight_, rgVertical);
    if (legacyPaperWidth_ > 0)
        pageDef_.mmWidth = ToThousandths(legacyPaperWidth_, rgHorizontal);
}

// ---- defined properties ---------------------------------------------------------------

int TrgPrinterSetup::DefinedValue(int Index) const
{
    // Index i of the defined-property loop: 0 to 5 are the bottom, left, right and top margins,
    // then height and width. Any other index reads 0, and SetDefinedValue writes nothing for it.
    switch (Index) {
    case 0: return pageDef_.mmMarginBottom;
    case 1: return pageDef_.mmMarginLeft;
    case 2: return pageDef_.mmMarginRight;
    case 3: return pageDef_.mmMarginTop;
    case 4: return pageDef_.mmHeight;
    case 5: return pageDef_.mmWidth;
    default: return 0;
    }
}

void TrgPrinterSetup::SetDefinedValue(int Index, int Value)
{
    // Writes straight into pageDef_, with no validation, paper matching or event.
    switch (Index) {
    case 0: pageDef_.mmMarginBottom = Value; break;
    case 1: pageDef_.mmMarginLeft = Value; break;
    case 2: pageDef_.mmMarginRight = Value; break;
    case 3: pageDef_.mmMarginTop = Value; break;
    case 4: pageDef_.mmHeight = Value; break;
    case 5: pageDef_.mmWidth = Value; break;
    default: break;
    }
}

// ---- stream form ------------------------------------------------------------------------

void rgDescribePrinterSetupClass()
{
    // Runs once per process; the constructor calls it, so the first setup registers the class.
    static bool described = false;
    if (described)
        return;
    described = true;
    const TEnumInfo* duplex = RegisterEnum("TrgDuplexType", QStringList(TrgDuplexTypeIdentifiers.begin(), TrgDuplexTypeIdentifiers.end()));
    const TEnumInfo* orientation = RegisterEnum(
        "TPrinterOrientation", QStringList(TPrinterOrientationIdentifiers.begin(), TPrinterOrientationIdentifiers.end()));
    using S = TrgPrinterSetup;
    // The float geometry properties are never written, though a stream that holds them is still
    // read through their setters. The page is stored as the integer defined properties below.
    const auto never = [](const S&) { return false; };
    DescribeClass<S, TPersistent>("TrgPrinterSetup")
        .String("BinName", [](const S& s) { return s.BinName(); }, [](S& s, QString v) { s.SetBinName(v); })
        .Default(QString())
        .Boolean("Collation", [](const S& s) { return s.Collation(); }, [](S& s, bool v) { s.SetCollation(v); })
        .Default(false)
        .Integer("Copies", [](const S& s) { return s.Copies(); }, [](S& s, int v) { s.SetCopies(v); })
        .Default(1)
        .String("DocumentName", &S::DocumentName)
        .Default(QString())
        .Enum("Duplex", duplex, [](const S& s) { return s.Duplex(); }, [](S& s, TrgDuplexType v) { s.SetDuplex(v); })
        .Default(dpNone)
        .Single("MarginBottom", [](const S& s) { return s.MarginBottom(); }, [](S& s, float v) { s.SetMarginBottom(v); })
        .Stored(never)
        .Single("MarginLeft", [](const S& s) { return s.MarginLeft(); }, [](S& s, float v) { s.SetMarginLeft(v); })
        .Stored(never)
        .Single("MarginRight", [](const S& s) { return s.MarginRight(); }, [](S& s, float v) { s.SetMarginRight(v); })
        .Stored(never)
        .Single("MarginTop", [](const S& s) { return s.MarginTop(); }, [](S& s, float v) { s.SetMarginTop(v); })
        .Stored(never)
        .Enum("Orientation", orientation, [](const S& s) { return s.Orientation(); },
              [](S& s, TPrinterOrientation v) { s.SetOrientation(v); })
        .Default(poPortrait)
        .Single("PaperHeight", [](const S& s) { return s.PaperHeight(); }, [](S& s, float v) { s.SetPaperHeight(v); })
        .Stored(never)
        // Reading the name matches a "Custom" size to a paper, as the property does.
        .String("PaperName", [](const S& s) { return const_cast<S&>(s).PaperName(); },
                [](S& s, QString v) { s.SetPaperName(v); })
        .Default(QString())
        .Single("PaperWidth", [](const S& s) { return s.PaperWidth(); }, [](S& s, float v) { s.SetPaperWidth(v); })
        .Stored(never)
        .String("PrinterName", [](const S& s) { return s.PrinterName(); }, [](S& s, QString v) { s.SetPrinterName(v); })
        .Default(QString())
        .DefineProperties([](S& s, TFiler& filer) {
            // Each defined property reads an integer, checks it with rgCheckedLength under its own
            // name, and stores it through SetDefinedValue. Writing takes the thousandths through
            // DefinedValue.
            for (int i = 0; i < int(S::DefinedPropertyNames.size()); ++i) {
                filer.DefineProperty(
                    S::DefinedPropertyNames[size_t(i)],
                    [&s, i](TReader& reader) {
                        const int value = rgReadIntegerValue([&reader](void* buffer, int count) { reader.Read(buffer, count); });
                        s.SetDefinedValue(i, rgCheckedLength(value, QString::fromLatin1(S::DefinedPropertyNames[size_t(i)])));
                    },
                    [&s, i](TWriter& writer) { writer.WriteInteger(s.DefinedValue(i)); }, true);
            }
        });
}
