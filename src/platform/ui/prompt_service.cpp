/*
 * Runs the prompts of the program through Qt's own dialogs: message boxes, Windows-style MB_
 * boxes, text input, file, folder, colour, font and printer choices, and modal forms.
 * PromptService hands out an installed service or, without one, this built-in
 * TDialogPromptService. Message and box prompts go through MakeMessageBox and RunBox, which store
 * each button's result on the button and read it back from the clicked one. Windows paths from the
 * program become Linux paths for the dialogs (DialogStart) and chosen paths go back to Windows
 * form (ProgramPath). Each Show runs under a TEndClosesDialog, so an end of the program asked for
 * meanwhile closes the open dialog; on the offscreen platform a prompt throws instead of waiting
 * for an answer.
 */
#include "platform/ui/prompt_service.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QRegularExpression>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/core/event_wait.h"
#include "platform/core/win_path.h"
#include "platform/ui/closing_keys.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"
#include "platform/ui/message_box.h"

namespace {

// Set by SetPromptService; while null, PromptService falls back to the static dialog service.
TPromptService* g_service = nullptr;

// The result a message box's button stands for.
const char* const kErgebnis = "lumadexErgebnis";

// The function-local static is built on the first call and lives until the program ends.
TDialogPromptService& DialogService()
{
    static TDialogPromptService service;
    return service;
}

// "Bilder|*.jpg;*.bmp|Alle Dateien|*.*" -> "Bilder (*.jpg *.bmp);;Alle Dateien (*.*)"
QString QtFilter(const QString& filter)
{
    // Parts come in pairs of description and pattern; a trailing description without a pattern is
    // dropped, and an empty filter gives an empty string.
    QStringList parts = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    return out.join(";;");
}

QMessageBox::Icon IconOf(TMsgDlgType t)
{
    switch (t) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

QMessageBox::Icon IconOfFlags(int flags)
{
    // The low byte's upper four bits hold the MB_ icon choice; no icon bit or an unknown one gives
    // a box without an icon.
    switch (flags & 0xF0) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// When no button was clicked, escapeResult stands as the answer.
int RunBox(const QString& caption, const QString& text, QMessageBox::Icon icon,
           const std::vector<std::pair<QString, int>>& buttons, int defaultIndex, int escapeResult)
{
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(caption, text, icon, buttons, defaultIndex, escapeResult);
    box->exec();
    for (QAbstractButton* b : box->buttons())
        if (box->clickedButton() == b)
            return b->property(kErgebnis).toInt();
    return escapeResult;
}

}  // namespace

// An empty path or one already absolute in Linux form passes unchanged; a Windows path that cannot
// be converted gives an empty string.
QString DialogStart(const QString& winPath)
{
    if (winPath.isEmpty() || winPath.startsWith(u'/'))
        return winPath;
    const std::optional<QString> linux = WinToLinux(winPath);
    return linux ? *linux : QString();
}

// AnyFile lets the user name a file that does not exist yet in an Open dialog. A folder as start
// opens there; "/home/u/a.txt" opens /home/u with a.txt selected.
std::unique_ptr<QFileDialog> MakeOpenAnyFileDialog(const QString& caption, const QString& start, const QString& filter)
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, caption, QString(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    const QFileInfo info(start);
    if (info.isDir()) {
        dialog->setDirectory(start);
    } else {
        dialog->setDirectory(info.absolutePath());
        dialog->selectFile(info.fileName());
    }
    return dialog;
}

// Example: "/home/u/E:\daten\a.txt" splits at "/" into parts; the part "E:\daten\a.txt" is a
// drive, so it comes back as typed. "/home/u/sub\x.txt" gives the Windows form of "/home/u" plus
// "\sub\x.txt". With no such part the whole path is converted.
QString ProgramPath(const QString& linuxPath)
{
    if (linuxPath.isEmpty())
        return linuxPath;
    // The first part of the path that holds a backslash, or is a drive
    // ("E:"), begins what the user typed in Windows form.
    const QStringList teile = linuxPath.split(u'/');
    // A drive letter and colon, then the end or a backslash.
    static const QRegularExpression laufwerk(QStringLiteral("^[A-Za-z]:($|\\\\)"));
    for (qsizetype i = 0; i < teile.size(); ++i) {
        if (!teile[i].contains(u'\\') && !laufwerk.match(teile[i]).hasMatch())
            continue;
        const QString getippt = teile.mid(i).join(u'\\');
        // A typed drive path or a UNC path (two leading backslashes) needs no folder before it.
        if (laufwerk.match(getippt).hasMatch() || getippt.startsWith(QStringLiteral("\\\\")))
            return getippt;
        const QString ordner = LinuxToWinOrSelf(teile.mid(0, i).join(u'/'));
        // A single leading backslash is the root of the folder's drive: the first two characters
        // of its Windows form.
        if (getippt.startsWith(u'\\'))
            return ordner.left(2) + getippt;
        return ordner.endsWith(u'\\') ? ordner + getippt : ordner + u'\\' + getippt;
    }
    return LinuxToWinOrSelf(linuxPath);
}

// Example: a caption 200 pixels wide in a title font 20 pixels high gives 200 + 8 × 20 = 360.
int InputTitleWidth(const QString& caption)
{
    // The window manager draws the title in a font of its own, often
    // larger than the program's and bold: measured a quarter larger.
    QFont titel = QApplication::font("QMdiSubWindowTitleBar");
    titel.setBold(true);
    // Qt reports a point size of -1 for a font set in pixels, so the pixel size is scaled instead:
    // 10 pt becomes 12.5 pt, 16 px becomes 20 px.
    if (titel.pointSizeF() > 0)
        titel.setPointSizeF(titel.pointSizeF() * 1.25);
    else
        titel.setPixelSize(titel.pixelSize() * 5 / 4);
    const QFontMetrics fm(titel);
    // Beside it the window icon and up to four frame buttons (menu,
    // minimise, maximise, close), each about a title line high with its
    // spacing, and a margin on either side of the title.
    return fm.horizontalAdvance(caption) + 8 * fm.height();
}

// Each button carries its result as a property, so RunBox reads the answer from the clicked button
// whatever Qt does with roles. A defaultIndex that matches no button leaves no default; when
// several buttons carry escapeResult, the last one becomes the escape button.
std::unique_ptr<QMessageBox> MakeMessageBox(const QString& caption, const QString& text, QMessageBox::Icon icon,
                                            const std::vector<std::pair<QString, int>>& buttons, int defaultIndex,
                                            int escapeResult)
{
    auto box = std::make_unique<QMessageBox>(icon, caption, text);
    for (size_t i = 0; i < buttons.size(); ++i) {
        QPushButton* b = box->addButton(buttons[i].first, QMessageBox::ActionRole);
        b->setProperty(kErgebnis, buttons[i].second);
        if (int(i) == defaultIndex)
            box->setDefaultButton(b);
        if (buttons[i].second == escapeResult)
            box->setEscapeButton(b);
    }
    // The box sizes itself from its layout when shown: a row as wide as the
    // title needs (less the layout's margins) keeps it from getting smaller.
    if (auto* raster = qobject_cast<QGridLayout*>(box->layout())) {
        const QMargins r = raster->contentsMargins();
        // The spacer takes a new bottom row across all columns; std::max keeps its width from
        // going below zero for short captions.
        raster->addItem(new QSpacerItem(std::max(0, InputTitleWidth(caption) - r.left() - r.right()), 0,
                                        QSizePolicy::Fixed, QSizePolicy::Minimum),
                        raster->rowCount(), 0, 1, raster->columnCount());
    }
    return box;
}

std::unique_ptr<QInputDialog> MakeInputDialog(const QString& caption, const QString& prompt, const QString& value)
{
    auto dialog = std::make_unique<QInputDialog>();
    dialog->setWindowTitle(caption);
    dialog->setLabelText(prompt);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setTextEchoMode(QLineEdit::Normal);
    dialog->setTextValue(value);
    // The dialog's layout sets the window's minimum size from its widgets,
    // so the room goes to the text field, less the layout's side margins.
    if (auto* edit = dialog->findChild<QLineEdit*>()) {
        const QStyle* stil = dialog->style();
        const int raender = stil->pixelMetric(QStyle::PM_LayoutLeftMargin) + stil->pixelMetric(QStyle::PM_LayoutRightMargin);
        // Both side margins come off, so the window comes out about as wide as InputTitleWidth.
        edit->setMinimumWidth(std::max(0, InputTitleWidth(caption) - raender));
    }
    return dialog;
}

// The names are indexed by the enum value and must stay in the order of TPromptKind's values.
QString PromptKindName(TPromptKind kind)
{
    static const char* names[] = {"Message", "Dialog", "Box", "Input", "Exception", "OpenFile",
                                  "SaveFile", "Folder", "Color", "Font", "PrinterSetup", "Modal"};
    return names[int(kind)];
}

TPromptService* PromptService() { return g_service ? g_service : &DialogService(); }

// Returns the service installed before, so a caller can put it back; nullptr brings back the
// built-in dialogs.
TPromptService* SetPromptService(TPromptService* service)
{
    TPromptService* before = g_service;
    g_service = service;
    return before;
}

// Types without a caption of their own get the application's title.
QString MsgDlgCaption(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return "Warnung";
    case mtError: return "Fehler";
    case mtInformation: return "Information";
    case mtConfirmation: return QString::fromUtf8("Bestätigen");
    default: return Application->Title();
    }
}

// Indexed by the TMsgDlgBtn value; "&" marks the key letter, and Cancel ("Abbrechen") and Abort
// ("&Abbrechen") differ only in it.
QString MsgDlgButtonCaption(TMsgDlgBtn button)
{
    static const char* captions[] = {"&Ja", "&Nein", "OK", "Abbrechen", "&Abbrechen", "&Wiederholen",
                                     "&Ignorieren", "&Alle", "N&ein für alle", "J&a für alle", "&Hilfe"};
    return QString::fromUtf8(captions[button]);
}

// mbHelp gives mrNone here; Show gives Help its own result instead.
TModalResult MsgDlgButtonResult(TMsgDlgBtn button)
{
    static const TModalResult results[] = {mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry,
                                           mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone};
    return results[button];
}

// The low four bits choose the button set; an unknown set shows OK alone.
std::vector<std::pair<QString, int>> MessageBoxButtons(int flags)
{
    switch (flags & 0x0F) {
    case MB_OKCANCEL: return {{"OK", IDOK}, {"Abbrechen", IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{"&Abbrechen", IDABORT}, {"&Wiederholen", IDRETRY}, {"&Ignorieren", IDIGNORE}};
    case MB_YESNOCANCEL: return {{"&Ja", IDYES}, {"&Nein", IDNO}, {"Abbrechen", IDCANCEL}};
    case MB_YESNO: return {{"&Ja", IDYES}, {"&Nein", IDNO}};
    case MB_RETRYCANCEL: return {{"&Wiederholen", IDRETRY}, {"Abbrechen", IDCANCEL}};
    default: return {{"OK", IDOK}};
    }
}

namespace {

// While one of Qt's dialogs runs its own loop (a wait, so an end asked for
// meanwhile does not run under it): the end closes it as its Cancel (or its
// only button) would, so the code that asked goes on and control comes back
// to the main loop.
class TEndClosesDialog {
public:
    // Every 50 ms the timer closes the active modal widget while an end is asked for. wait_ is
    // built before timer_ and outlives it, so the wait covers the whole time the timer runs.
    TEndClosesDialog()
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (Application->EndRequested())
                if (QWidget* dialog = QApplication::activeModalWidget())
                    dialog->close();
        });
        timer_.start();
    }

private:
    const TEventWait wait_;
    QTimer timer_;
};

}  // namespace

int TDialogPromptService::Show(const TPrompt& p, QString* value)
{
    // In tests a prompt nobody can answer throws with its kind, caption and text instead of
    // blocking the run.
    if (QGuiApplication::platformName() == "offscreen")
        throw std::runtime_error(("Abfrage ohne Antwort im Test (" + PromptKindName(p.Kind) + "): " + p.Caption +
                                  " / " + p.Text).toStdString());
    // Lives through the whole switch, so every dialog opened below can be closed by an end
    // request.
    const TEndClosesDialog endCloses;
    WatchClosingKeys();
    switch (p.Kind) {
    case TPromptKind::Message:
    case TPromptKind::Exception:
        RunBox(p.Caption, p.Text, p.Kind == TPromptKind::Exception ? QMessageBox::Critical : QMessageBox::NoIcon,
               {{"OK", mrOk}}, 0, mrOk);
        return mrOk;
    case TPromptKind::Dialog: {
        std::vector<std::pair<QString, int>> buttons;
        int defaultIndex = -1, escape = mrCancel;
        // Walks the button values from mbYes to mbHelp in enum order; Help is held back so it
        // always stands last.
        for (int b = mbYes; b <= mbHelp; ++b)
            if (p.Buttons.Contains(TMsgDlgBtn(b)) && b != mbHelp)
                buttons.emplace_back(MsgDlgButtonCaption(TMsgDlgBtn(b)), MsgDlgButtonResult(TMsgDlgBtn(b)));
        // Help asks for the dialog's topic; the dialog comes back for the answer.
        const int helpResult = -1;
        if (p.Buttons.Contains(mbHelp))
            buttons.emplace_back(MsgDlgButtonCaption(mbHelp), helpResult);
        // The framework's default is OK, else Yes; Esc gives Cancel, else No, else OK.
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i].second == mrOk || (buttons[i].second == mrYes && defaultIndex < 0))
                defaultIndex = int(i);
        // Yes and No give mrNo on Esc. Abort, Retry and Ignore give mrOk, which no button carries,
        // so no escape button is set and a close without a click answers mrOk.
        if (!p.Buttons.Contains(mbCancel))
            escape = p.Buttons.Contains(mbNo) ? mrNo : mrOk;
        // A click on Help shows the topic and then runs the box again from the start.
        for (;;) {
            int result = RunBox(p.Caption, p.Text, IconOf(p.DlgType), buttons, std::max(0, defaultIndex), escape);
            if (result != helpResult)
                return result;
            Application->HelpContext(p.HelpContext);
        }
    }
    case TPromptKind::Box: {
        auto buttons = MessageBoxButtons(p.Flags);
        // Bits 8 to 11 pick the default button, capped at the last one: MB_YESNO with 0x100 gives
        // index 1 (No), with 0x300 still 1.
        int defaultIndex = std::min(int(buttons.size()) - 1, (p.Flags >> 8) & 0x0F);
        int escape = IDCANCEL;
        // Sets without Cancel (Yes/No, Abort/Retry/Ignore) get no escape button; a close without a
        // click answers IDCANCEL.
        if ((p.Flags & 0x0F) == MB_OK)
            escape = IDOK;
        return RunBox(p.Caption, p.Text, IconOfFlags(p.Flags), buttons, defaultIndex, escape);
    }
    case TPromptKind::Input: {
        const std::unique_ptr<QInputDialog> dialog = MakeInputDialog(p.Caption, p.Text, p.Value);
        // value is written only on OK; on Cancel it keeps what it held.
        const bool ok = dialog->exec() == QDialog::Accepted;
        if (ok && value)
            *value = dialog->textValue();
        return ok ? mrOk : mrCancel;
    }
    case TPromptKind::OpenFile:
    case TPromptKind::SaveFile: {
        // A bare file name opens in the initial folder.
        QString dir = DialogStart(p.InitialDir);
        if (!p.Value.isEmpty()) {
            // Example: "C:\daten\a.txt" gives DialogStart("C:\daten\") + "/a.txt"; a bare "a.txt"
            // joins InitialDir's Linux form, or stands alone without one.
            const int slash = std::max(p.Value.lastIndexOf(u'\\'), p.Value.lastIndexOf(u'/'));
            dir = slash < 0 ? (dir.isEmpty() ? p.Value : dir + u'/' + p.Value)
                            : DialogStart(p.Value.left(slash + 1)) + u'/' + p.Value.mid(slash + 1);
        }
        QStringList chosen;
        if (p.Kind == TPromptKind::SaveFile)
            chosen << QFileDialog::getSaveFileName(nullptr, p.Caption, dir, QtFilter(p.Filter));
        else if (p.MultiSelect)
            chosen = QFileDialog::getOpenFileNames(nullptr, p.Caption, dir, QtFilter(p.Filter));
        else if (p.NeueDateiErlaubt) {
            const std::unique_ptr<QFileDialog> dialog = MakeOpenAnyFileDialog(p.Caption, dir, QtFilter(p.Filter));
            if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
                chosen << dialog->selectedFiles().front();
        }
        else
            chosen << QFileDialog::getOpenFileName(nullptr, p.Caption, dir, QtFilter(p.Filter));
        // Qt's single-file dialogs answer a cancel with an empty string; removing it turns a
        // cancel into an empty list.
        chosen.removeAll(QString());
        if (chosen.isEmpty())
            return mrCancel;
        // Several chosen files come back in Windows form, one per line.
        for (QString& c : chosen)
            c = ProgramPath(c);
        if (value)
            *value = chosen.join('\n');
        return mrOk;
    }
    case TPromptKind::Folder: {
        QString chosen = QFileDialog::getExistingDirectory(nullptr, p.Caption, DialogStart(p.Value));
        if (chosen.isEmpty())
            return mrCancel;
        if (value)
            *value = ProgramPath(chosen);
        return mrOk;
    }
    case TPromptKind::Color: {
        // Value holds the colour as a decimal number; text that is not a number reads as 0.
        QColor c = QColorDialog::getColor(ColorToQColor(p.Value.toInt()), nullptr, p.Caption);
        if (!c.isValid())
            return mrCancel;
        if (value)
            *value = QString::number(QColorToColor(c));
        return mrOk;
    }
    case TPromptKind::Font: {
        bool ok = false;
        QFont initial;
        // A Value that fromString cannot read leaves the default font as the start.
        initial.fromString(p.Value);
        QFont f = QFontDialog::getFont(&ok, initial, nullptr, p.Caption);
        if (ok && value)
            *value = f.toString();
        return ok ? mrOk : mrCancel;
    }
    case TPromptKind::PrinterSetup: {
        // The print dialog on a copy of the settings, without the choices of
        // one print run (pages, copies, file): printer, paper, orientation.
        QPrinter printer(QPrinter::HighResolution);
        ApplyPrinterSetupText(printer, p.Value);
        QPrintDialog dialog(&printer);
        dialog.setWindowTitle(p.Caption);
        // Empty options hide the choices of a single print run, leaving printer, paper and
        // orientation.
        dialog.setOptions(QAbstractPrintDialog::PrintDialogOptions());
        if (dialog.exec() != QDialog::Accepted)
            return mrCancel;
        if (value)
            *value = PrinterSetupText(printer);
        return mrOk;
    }
    // Modal forms go through ShowModal; Show answers such a prompt with mrCancel.
    case TPromptKind::Modal:
        break;
    }
    return mrCancel;
}

// The offscreen check throws here too, with the form's name and caption.
TModalResult TDialogPromptService::ShowModal(TCustomForm& form)
{
    if (QGuiApplication::platformName() == "offscreen")
        throw std::runtime_error(("Modales Fenster ohne Antwort im Test: " + form.Name + " / " + form.Caption()).toStdString());
    form.BeginModal();
    form.ModalLoop(-1);
    // The result is read before EndModal hides the form, and the loop waits without a time limit.
    TModalResult result = form.ModalResult;
    form.EndModal();
    return result;
}
