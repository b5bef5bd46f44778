/*
 * Implements TrgPrinter by keeping a TrgPrinterSetup and the driver settings (TrgDeviceMode) in
 * step both ways: UpdateDevMode writes the setup into the settings, and GetPrinterSetup reads them
 * back. The settings are built from the printer's capabilities on the first DevMode call and
 * dropped when another printer is chosen. A job must run BeginDoc, then StartPage/EndPage per page
 * while drawing on Canvas, then EndDoc or Abort. EndDoc either moves the finished PDF to
 * OutputFileName or submits it to the spooler. A lazily created shared printer is also kept here.
 */
#include "report/output/rg_printer.h"

#include "report/output/rg_paper_bins.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPdfWriter>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/core/run_temp_folder.h"
#include "platform/core/sys_utils.h"
#include "report/output/rg_printer_list.h"
#include "report/output/rg_printer_setup_dialog.h"

namespace {

// Maps a driver duplex value to the spooler's sides keyword; any other value gives an empty
// string, so the job's Sides stays empty.
QString DuplexSides(int duplex)
{
    switch (duplex) {
    case 1: return "one-sided";
    case 2: return "two-sided-long-edge";
    case 3: return "two-sided-short-edge";
    default: return {};
    }
}

}  // namespace

// The setup reports this printer as its printer, and both of its change events rewrite the driver
// settings from it.
TrgPrinter::TrgPrinter() : setup_(std::make_unique<TrgPrinterSetup>(nullptr)), spooler_(rgCreateCupsSpooler())
{
    setup_->OnGetPrinter = [this](TObject*, TObject*& printer) { printer = this; };
    setup_->OnPageDefChange = [this](TObject*) { UpdateDevMode(); };
    setup_->OnChange = [this](TObject*) { UpdateDevMode(); };
}

// Discards a job still open at destruction; Abort does nothing outside a job.
TrgPrinter::~TrgPrinter()
{
    Abort();
}

// ---- printer and driver settings -------------------------------------------------

TrgPrinterInfo* TrgPrinter::GetPrinterInfo() const
{
    return rgGetPrinterList()->GetPrinterInfo(printerName_);
}

TrgPrinterCapabilities* TrgPrinter::GetCapabilities() const
{
    TrgPrinterInfo* info = GetPrinterInfo();
    return info ? info->GetCapabilities() : nullptr;
}

QString TrgPrinter::GetActualPrinterName() const
{
    // "Default" resolves through the printer list, which may give an empty name when no default
    // printer exists.
    if (printerName_ == "Default")
        return rgGetPrinterList()->GetDefaultPrinterName();
    return printerName_;
}

void TrgPrinter::SetPrinterName(const QString& Name)
{
    if (printing_)
        return;
    // Settings are dropped only when the new name resolves to a different list entry, so switching
    // between two names of the same entry keeps them.
    if (rgGetPrinterList()->GetPrinterInfo(Name) != GetPrinterInfo())
        devMode_.reset();  // the new printer's defaults are read on next use
    printerName_ = Name;
}

bool TrgPrinter::GetColorPrinter() const
{
    return rgPrintsColour(GetPrinterInfo());
}

QColor TrgPrinter::FontColor(const QColor& Color) const
{
    // Drops the alpha byte before comparing, so a translucent pure black or white keeps its colour
    // too.
    const QRgb rgb = Color.rgb() & 0xFFFFFF;
    if (GetColorPrinter() || rgb == 0 || rgb == 0xFFFFFF)
        return Color;
    return Qt::black;
}

bool TrgPrinter::HasContext() const
{
    const TrgPrinterInfo* info = GetPrinterInfo();
    return info && info->Valid;
}

int TrgPrinter::DevicePixelsPerInch(TrgDirection) const
{
    // Without a usable printer the device resolution is 0, whereas GetPixelsPerInch falls back to
    // the screen's.
    return HasContext() ? kResolution : 0;
}

QPoint TrgPrinter::GetPixelsPerInch() const
{
    const int ppi = HasContext() ? kResolution : rgScreenPixelsPerInch();
    return {ppi, ppi};
}

int TrgPrinter::PictureResolution(const QString& PrinterName)
{
    TrgPrinterInfo* info = rgGetPrinterList()->GetPrinterInfo(PrinterName);
    const TrgPrinterCapabilities* caps = info ? info->GetCapabilities() : nullptr;
    // For example, a reported 1200 gives 300, a reported 200 gives 200, and 0 or a missing printer
    // gives 300.
    return caps && caps->Resolution > 0 ? std::min(caps->Resolution, kPhotoResolution) : kPhotoResolution;
}

const TrgDeviceMode* TrgPrinter::DevMode()
{
    // Driver settings belong to a printer of the list: there are none while
    // the list has no entry of this name (a list read anew without it), so
    // whoever gets settings also gets the printer's paper and bin tables.
    TrgPrinterCapabilities* caps = GetCapabilities();
    if (!caps)
        return nullptr;
    if (!devMode_) {
        // The printer's defaults: one copy, one-sided, the automatic bin,
        // portrait on the paper of the program's region when it has it.
        auto mode = std::make_unique<TrgDeviceMode>();
        mode->Fields = TrgDeviceMode::dmOrientationField | TrgDeviceMode::dmPaperSizeField | TrgDeviceMode::dmCopiesField
                       | TrgDeviceMode::dmDuplexField | TrgDeviceMode::dmDefaultSourceField;
        // Picks paper code 1 when the decimal separator is '.', otherwise 9. When the printer
        // lists neither, the first listed code is used, which is 0 for an empty list.
        const int regional = FormatSettings().DecimalSeparator == u'.' ? 1 : 9;
        mode->PaperSize = caps->Papers.contains(QString::number(regional)) ? regional : caps->Papers.value(0).toInt();
        mode->DefaultSource = rgDefaultBinCode;
        devMode_ = std::move(mode);
    }
    return devMode_.get();
}

void TrgPrinter::SetDevMode(const TrgDeviceMode& Mode)
{
    if (printing_)
        resetPending_ = true;
    devMode_ = std::make_unique<TrgDeviceMode>(Mode);
    ++devModeChanges_;
}

int TrgPrinter::GetPaperCode()
{
    TrgPrinterCapabilities* caps = GetCapabilities();
    // If the setup's paper name is unknown to this printer, a name matching the stored name and
    // the current size is looked up and written back into the setup before retrying. If that also
    // fails, the paper becomes a size of its own.
    qsizetype at = caps->PaperNames.indexOf(setup_->PaperName());
    if (at < 0) {
        QString name = setup_->StoredPaperName();
        setup_->FindPaperName(name, setup_->PaperHeight(), setup_->PaperWidth());
        setup_->SetPaperName(name);
        at = caps->PaperNames.indexOf(name);
    }
    return at >= 0 ? caps->Papers.value(at).toInt() : rgUserPaperCode;
}

void TrgPrinter::UpdateDevMode()
{
    const bool wasEnabled = setup_->NotifyEnabled;
    // Silences the setup while this method changes it (GetPaperCode may rename its paper);
    // otherwise its OnChange would call UpdateDevMode again.
    setup_->NotifyEnabled = false;
    SetPrinterName(setup_->PrinterName());
    DocumentName = setup_->DocumentName;
    const TrgDeviceMode* current = DevMode();
    if (current) {
        TrgDeviceMode mode = *current;
        // The bin field is left out here and added only when a named bin is found below; with
        // "Current" the driver keeps its own bin.
        mode.Fields = TrgDeviceMode::dmOrientationField | TrgDeviceMode::dmPaperSizeField | TrgDeviceMode::dmCopiesField
                      | TrgDeviceMode::dmDuplexField;
        mode.Copies = setup_->Collation() ? 1 : setup_->Copies();  // collated copies are made by re-running the job
        // The setup's enums count from 0, while the driver values count from 1.
        mode.Duplex = int(setup_->Duplex()) + 1;
        mode.Orientation = int(setup_->Orientation()) + 1;
        mode.PaperSize = GetPaperCode();
        if (mode.PaperSize >= rgUserPaperCode) {
            mode.Fields |= TrgDeviceMode::dmPaperLengthField | TrgDeviceMode::dmPaperWidthField;
            // The driver holds custom paper upright, so a landscape setup's width and height are
            // swapped. For example, a landscape 297 x 210 setup is sent as width 210, length 297.
            const bool landscape = setup_->Orientation() == poLandscape;
            const float width = landscape ? setup_->PaperHeight() : setup_->PaperWidth();
            const float height = landscape ? setup_->PaperWidth() : setup_->PaperHeight();
            mode.PaperWidth = rgToTenthsOfMM(setup_->Units(), rgHorizontal, this, width);
            mode.PaperLength = rgToTenthsOfMM(setup_->Units(), rgVertical, this, height);
        }
        if (setup_->BinName() != "Current") {
            const TrgPrinterCapabilities* caps = GetCapabilities();
            const qsizetype at = rgFindBin(*caps, setup_->BinName());
            if (at >= 0) {
                mode.DefaultSource = caps->Bins.value(at).toInt();
                mode.Fields |= TrgDeviceMode::dmDefaultSourceField;
            }
        }
        // During a job this marks the layout for reapplication, so the change takes effect from
        // the next StartPage.
        SetDevMode(mode);
    }
    setup_->NotifyEnabled = wasEnabled;
}

void TrgPrinter::SetPrinterSetup(const TrgPrinterSetup& Setup)
{
    // Even a setup equal to the current one is applied when it names a different actual printer
    // than the one whose settings are held.
    const bool otherPrinter = devMode_ && GetActualPrinterName() != Setup.GetActualPrinterName();
    if (!otherPrinter && setup_->IsEqual(Setup))
        return;
    // The printer is not switched mid-job; the rest of the setup is still taken.
    if (!printing_)
        setup_->SetPrinterName(Setup.PrinterName());
    const bool wasEnabled = setup_->NotifyEnabled;
    setup_->NotifyEnabled = false;
    setup_->Assign(&Setup);
    UpdateDevMode();
    setup_->NotifyEnabled = wasEnabled;
}

TrgPrinterSetup* TrgPrinter::GetPrinterSetup()
{
    const TrgDeviceMode* current = DevMode();
    if (!current)
        return setup_.get();
    const TrgDeviceMode mode = *current;
    const bool wasEnabled = setup_->NotifyEnabled;
    setup_->NotifyEnabled = false;
    if (printerName_ != setup_->PrinterName())
        setup_->SetPrinterName(printerName_);
    // With collation the driver's Copies is forced to 1 by UpdateDevMode, so reading it back would
    // overwrite the setup's real count.
    if ((mode.Fields & TrgDeviceMode::dmCopiesField) && !setup_->Collation())
        setup_->SetCopies(mode.Copies);
    if (mode.Fields & TrgDeviceMode::dmDuplexField)
        setup_->SetDuplex(TrgDuplexType(qBound(0, mode.Duplex - 1, 2)));
    if (mode.Fields & TrgDeviceMode::dmOrientationField)
        setup_->SetOrientation(TPrinterOrientation(qBound(0, mode.Orientation - 1, 1)));
    const TrgPrinterCapabilities* caps = GetCapabilities();
    if (mode.Fields & TrgDeviceMode::dmPaperSizeField) {
        const qsizetype at = caps->Papers.indexOf(QString::number(mode.PaperSize));
        // value(-1) gives an empty name, which is why both the index and the name are checked.
        const QString name = caps->PaperNames.value(at);
        if (at >= 0 && !name.isEmpty()) {
            setup_->SetPaperName(name);
            float width = setup_->PaperWidth(), height = setup_->PaperHeight();
            setup_->GetPaperSize(name, width, height);
            setup_->SetPaperWidth(width);
            setup_->SetPaperHeight(height);
        }
    }
    // A size of its own overrides whatever the paper table gave above.
    if (mode.PaperSize >= rgUserPaperCode && mode.PaperWidth > 0 && mode.PaperLength > 0) {
        // The driver holds the sheet upright; a landscape setup holds it turned.
        const bool landscape = setup_->Orientation() == poLandscape;
        const int width = landscape ? mode.PaperLength : mode.PaperWidth;
        const int height = landscape ? mode.PaperWidth : mode.PaperLength;
        setup_->SetPaperWidth(rgFromTenthsOfMM(width, setup_->Units(), rgHorizontal, this));
        setup_->SetPaperHeight(rgFromTenthsOfMM(height, setup_->Units(), rgVertical, this));
    }
    if (mode.Fields & TrgDeviceMode::dmDefaultSourceField) {
        const qsizetype at = caps->Bins.indexOf(QString::number(mode.DefaultSource));
        // A template's own name for that bin ("Oberer Schacht") stays.
        if (at >= 0 && !caps->BinNames.value(at).isEmpty() && rgFindBin(*caps, setup_->BinName()) != at)
            setup_->SetBinName(caps->BinNames.value(at));
    }
    setup_->NotifyEnabled = wasEnabled;
    return setup_.get();
}

// Tries, in order, the custom size in the settings, the printer's paper table, the standard size
// for the code, and finally the setup's own page size.
QSize TrgPrinter::PaperSizeTenths()
{
    const TrgDeviceMode* mode = DevMode();
    if (mode && mode->PaperSize >= rgUserPaperCode && mode->PaperWidth > 0 && mode->PaperLength > 0)
        return {mode->PaperWidth, mode->PaperLength};
    if (mode) {
        const TrgPrinterCapabilities* caps = GetCapabilities();
        // An unknown code gives index -1, whose width and height read as 0 and fall through to the
        // standard table.
        const qsizetype at = caps->Papers.indexOf(QString::number(mode->PaperSize));
        const int width = caps->PaperWidths.value(at).toInt();
        const int height = caps->PaperHeights.value(at).toInt();
        if (at >= 0 && width > 0 && height > 0)
            return {width, height};
        const TrgPaperSize standard = rgGetStandardPaperSize(mode->PaperSize);
        if (standard.Width > 0)
            return {standard.Width, standard.Height};
    }
    // No paper the driver knows: the setup's own size, portrait.
    const TrgPageDef& def = setup_->PageDef();
    // Divides by 100 and rounds, then puts the shorter side first so the result is portrait. For
    // example, a 29700 x 21000 page def gives {210, 297}.
    const int a = int(std::lround(def.mmWidth / 100.0)), b = int(std::lround(def.mmHeight / 100.0));
    return {std::min(a, b), std::max(a, b)};
}

bool TrgPrinter::ShowSetupDialog()
{
    TrgPrinterSetupDialog dialog;
    dialog.Printer = this;
    dialog.RunDialog = SetupDialogRunner;
    const bool accepted = dialog.Execute();
    // OnSetupChange fires only on OK; a cancelled dialog returns false silently.
    if (accepted && OnSetupChange)
        OnSetupChange(this);
    return accepted;
}

// ---- the job ------------------------------------------------------------------------

void TrgPrinter::BeginDoc()
{
    // A second BeginDoc during a job is ignored rather than restarting it.
    if (printing_)
        return;
    if (!HasContext()) {
        if (printerName_ == "Default" && rgGetPrinterList()->GetDefaultPrinterName().isEmpty())
            throw EPrintError("Es ist kein Standarddrucker eingerichtet.");
        throw EPrintError(QString("Der Drucker \"%1\" ist nicht verfügbar.").arg(printerName_));
    }
    // Builds the driver settings now, so PaperSizeTenths and MakeSpoolJob have them during the
    // job.
    DevMode();

    // The job file lies next to the chosen output file, so it can be moved
    // there in one step; otherwise in the run's own folder, which the next
    // start clears should this run be killed.
    const QString folder = OutputFileName.isEmpty() ? RunTempFolder() : QFileInfo(OutputFileName).absolutePath();
    TRunTempFile file(QStringLiteral("rgjob.pdf"), folder);
    if (!file.IsValid())
        throw EPrintError(QString("Die Druckdatei in \"%1\" kann nicht angelegt werden: %2")
                              .arg(folder, QString::fromLocal8Bit(std::strerror(file.Error()))));
    // From here on jobFile_ holds the path, and EndDoc or Abort remove the file.
    jobFile_ = file.Release();

    writer_ = std::make_unique<QPdfWriter>(jobFile_);
    writer_->setResolution(kResolution);
    writer_->setTitle(DocumentName);
    writer_->setCreator("QV-Lumadex");
    // Resetting resetPending_ is safe because the first StartPage applies the layout anyway.
    printing_ = true;
    pageOpen_ = false;
    pageCount_ = 0;
    resetPending_ = false;
}

// Converts tenths of a millimetre to millimetres (2100 x 2970 gives 210 x 297 mm) and uses zero
// margins, matching the empty GetPageOffsets.
void TrgPrinter::ApplyPageLayout()
{
    const QSize paper = PaperSizeTenths();
    if (paper.width() <= 0 || paper.height() <= 0)
        throw EPrintError(QString("Der Druckauftrag \"%1\" hat kein gültiges Papierformat.").arg(DocumentName));
    const QPageSize size(QSizeF(paper.width() / 10.0, paper.height() / 10.0), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    const TrgDeviceMode* mode = DevMode();
    const auto orientation = mode && mode->Orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait;
    if (!writer_->setPageLayout(QPageLayout(size, orientation, QMarginsF(0, 0, 0, 0))))
        throw EPrintError(QString("Das Papierformat %1 x %2 mm wird nicht angenommen.")
                              .arg(paper.width() / 10.0)
                              .arg(paper.height() / 10.0));
    resetPending_ = false;
}

void TrgPrinter::StartPage()
{
    if (!printing_ || pageOpen_)
        return;
    try {
        // The layout must be set before painter_.begin, so that the first page opens with it;
        // later pages take it only after a settings change.
        if (pageCount_ == 0 || resetPending_)
            ApplyPageLayout();
        if (pageCount_ == 0) {
            if (!painter_.begin(writer_.get()))
                throw EPrintError(QString("Der Druckauftrag \"%1\" kann nicht beginnen.").arg(DocumentName));
        } else if (!writer_->newPage()) {
            throw EPrintError(QString("Im Druckauftrag \"%1\" kann keine neue Seite beginnen.").arg(DocumentName));
        }
    } catch (...) {
        // Any failure discards the whole job, so the caller never sees a half-open one.
        Abort();
        throw;
    }
    pageOpen_ = true;
    ++pageCount_;
}

void TrgPrinter::EndPage()
{
    // Only closes the flag; the page itself ends with the next newPage or with painter_.end in
    // EndDoc.
    if (printing_ && pageOpen_)
        pageOpen_ = false;
}

void TrgPrinter::CloseJob()
{
    // Leaves the job file on disk; EndDoc and Abort decide whether to delete it.
    if (painter_.isActive())
        painter_.end();
    writer_.reset();
    printing_ = false;
    pageOpen_ = false;
    pageCount_ = 0;
}

void TrgPrinter::EndDoc()
{
    if (!printing_)
        return;
    EndPage();
    const int pages = pageCount_;
    // With no page the painter never began, so there is nothing to end and it counts as painted.
    const bool painted = pages == 0 || painter_.end();
    // The path is copied first because CloseJob and the clear below would otherwise lose it.
    const QString file = jobFile_;
    CloseJob();
    jobFile_.clear();
    const bool written = QFileInfo(file).size() > 0;
    if (pages == 0 || !painted || !written) {
        QFile::remove(file);
        // An empty job is not an error: the file is removed and nothing is printed or written.
        if (pages == 0)
            return;  // nothing was printed: no job
        throw EPrintError(QString("Der Druckauftrag \"%1\" konnte nicht geschrieben werden.").arg(DocumentName));
    }
    if (!OutputFileName.isEmpty()) {
        // One step that replaces the old file: it is never lost half-way.
        std::error_code error;
        // The job file was created in OutputFileName's folder, so this is a rename within one
        // directory.
        std::filesystem::rename(file.toStdString(), OutputFileName.toStdString(), error);
        if (error) {
            QFile::remove(file);
            throw EPrintError(QString("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                                  .arg(OutputFileName, QString::fromLocal8Bit(error.message().c_str())));
        }
        return;
    }
    try {
        if (!spooler_)
            throw EPrintError(QString("Für den Druckauftrag \"%1\" gibt es keine Druckwarteschlange.").arg(DocumentName));
        // The file is removed both after a successful submit and when submitting throws.
        lastJobId_ = spooler_->Submit(MakeSpoolJob(file));
    } catch (...) {
        QFile::remove(file);
        throw;
    }
    QFile::remove(file);
}

void TrgPrinter::Abort()
{
    if (!printing_)
        return;
    CloseJob();
    // jobFile_ is still set here, unlike in EndDoc where it was copied and cleared first.
    QFile::remove(jobFile_);
    jobFile_.clear();
}

TrgSpoolJob TrgPrinter::MakeSpoolJob(const QString& FileName)
{
    TrgSpoolJob job;
    const TrgPrinterInfo* info = GetPrinterInfo();
    job.Queue = info ? info->Device : QString();
    job.FileName = FileName;
    job.Title = DocumentName;
    job.Collate = setup_->Collation();
    const TrgDeviceMode* mode = DevMode();
    if (mode && (mode->Fields & TrgDeviceMode::dmCopiesField))
        job.Copies = qMax(1, mode->Copies);
    const QSize paper = PaperSizeTenths();
    job.Media = rgMediaKeywordForSize(paper.width(), paper.height());
    if (mode && (mode->Fields & TrgDeviceMode::dmDuplexField))
        job.Sides = DuplexSides(mode->Duplex);
    // A specific bin is named only when it differs from the default bin code; otherwise the
    // spooler picks one.
    if (mode && (mode->Fields & TrgDeviceMode::dmDefaultSourceField) && mode->DefaultSource != rgDefaultBinCode) {
        const TrgPrinterCapabilities* caps = GetCapabilities();
        // An unknown bin code gives index -1 and thus an empty source name.
        job.MediaSource = caps->BinNames.value(caps->Bins.indexOf(QString::number(mode->DefaultSource)));
    }
    return job;
}

// ---- the shared printer ------------------------------------------------------------

namespace {
std::unique_ptr<TrgPrinter>& SharedPrinter()
{
    // Created on first call and lives until rgDropSharedPrinter or program exit.
    static std::unique_ptr<TrgPrinter> printer;
    return printer;
}
}  // namespace

TrgPrinter* rgGetPrinter()
{
    std::unique_ptr<TrgPrinter>& printer = SharedPrinter();
    // Stays null while the printer list has one entry or none, so callers must handle nullptr.
    if (!printer && rgGetPrinterList()->GetCount() > 1)
        printer = std::make_unique<TrgPrinter>();
    return printer.get();
}

void rgDropSharedPrinter()
{
    // Destroying the printer aborts any job it still has open.
    SharedPrinter().reset();
}
