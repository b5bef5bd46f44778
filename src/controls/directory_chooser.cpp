/*
 * Builds a folder-picking dialog from three cooperating controls: a drive combo box, a list box
 * showing the path from the drive root down to the current folder followed by its subfolders, and
 * an edit holding the chosen folder. The list box keeps a vector of full Windows paths parallel to
 * its rows, so a double click or a call from code can turn a row back into a folder. Choosing a
 * drive moves the list to that drive's root. The list's OnChange copies the folder into the edit
 * and selects its drive through SetDrive. OK closes the dialog only once the edited folder has
 * passed its checks and exists.
 */
#include "controls/directory_chooser.h"

#include "platform/core/drive_map.h"
#include "platform/core/file_utils.h"
#include "platform/core/win_path.h"
#include "platform/ui/dialogs.h"
#include "shared/general_files.h"

#include <QDir>

QString OrdnerNormalisiert(const QString& ordner)
{
    QString s = ordner.trimmed();
    if (s.isEmpty())
        return s;
    while (s.endsWith(QLatin1Char('\\')))
        s.chop(1);
    return s + QLatin1Char('\\');
}

// ---------------------------------------------------------------------------

TDirectoryListBox::TDirectoryListBox(TComponent* AOwner) : TListBox(AOwner) {}

QString TDirectoryListBox::EntryPath(int index) const
{
    // An index out of range, including -1 when nothing is selected, yields an empty string, which
    // DblClick treats as no move.
    return index >= 0 && index < int(pfade_.size()) ? pfade_[size_t(index)] : QString();
}

bool TDirectoryListBox::SetDirectory(const QString& ordner)
{
    QString ziel = OrdnerNormalisiert(ordner);
    if (ziel.isEmpty() || !DirectoryExists(ziel))
        return false;
    // A path longer than three characters loses its trailing backslash, so "C:\Daten\" is kept as
    // "C:\Daten" while the root "C:\" keeps its own, matching what Directory() returns.
    if (ziel.size() > 3)
        ziel.chop(1);
    // QDir needs the local path to list subfolders; a folder that cannot be mapped leaves the
    // list, pfade_ and directory_ untouched.
    const std::optional<QString> linux = WinToLinux(ziel);
    if (!linux)
        return false;

    // Rows and pfade_ are rebuilt together so that row i always shows the folder pfade_[i].
    pfade_.clear();
    Items()->Clear();
    // The levels from the root down to the folder.
    const QStringList teile = ziel.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QString pfad;
    for (int i = 0; i < teile.size(); ++i) {
        // For "C:\Daten\Alt" the parts are "C:", "Daten" and "Alt". Level 0 gives "C:\". Level 1
        // appends "Daten" straight to "C:\", which already ends in a backslash, giving "C:\Daten".
        // Level 2 adds a separator, giving "C:\Daten\Alt".
        pfad = i == 0 ? teile[0] + QLatin1Char('\\') : (i == 1 ? pfad : pfad + QLatin1Char('\\')) + teile[i];
        // Each level is indented two blanks per depth; the root row shows the whole "C:\", deeper
        // rows only their own name.
        Items()->Add(QString(i * 2, QLatin1Char(' ')) + (i == 0 ? pfad : teile[i]));
        pfade_.push_back(pfad);
    }
    // The current folder is the last path row; it stays selected after the subfolders are appended
    // below it.
    const int aktuell = Items()->Count() - 1;
    // Its subfolders.
    QStringList unter = QDir(*linux).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    std::sort(unter.begin(), unter.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // At a drive root ziel already ends in a backslash, so subfolder paths get no doubled
    // separator.
    const QString basis = ziel.endsWith(QLatin1Char('\\')) ? ziel : ziel + QLatin1Char('\\');
    for (const QString& u : unter) {
        // Subfolders sit one indent level deeper than the current folder, which is at depth
        // teile.size() - 1.
        Items()->Add(QString(teile.size() * 2, QLatin1Char(' ')) + u);
        pfade_.push_back(basis + u);
    }
    SetItemIndex(aktuell);
    // OnChange fires only when the folder actually differs, so showing the same folder again
    // rebuilds the rows silently.
    const bool geaendert = directory_ != ziel;
    directory_ = ziel;
    if (geaendert && OnChange)
        OnChange(this);
    return true;
}

void TDirectoryListBox::DblClick()
{
    const QString ziel = EntryPath(ItemIndex());
    if (!ziel.isEmpty())
        SetDirectory(ziel);
    // The move happens before the inherited handler runs, so that handler already sees the new
    // rows.
    TListBox::DblClick();
}

// ---------------------------------------------------------------------------

TDriveComboBox::TDriveComboBox(TComponent* AOwner) : TComboBox(AOwner)
{
    SetStyle(csDropDownList);
    // laufwerke_, bereit_ and the items are filled in the same order, so one combo index addresses
    // all three.
    for (const TDriveInfo& d : TDriveMap::Instance().Drives()) {
        laufwerke_ << d.letter;
        bereit_ << d.Ready();
        // A drive without a medium (an empty CD drive) says so.
        Items()->Add(QString(d.letter).toLower() + QStringLiteral(": [")
                     + (d.Ready() ? d.label : QStringLiteral("nicht bereit")) + QLatin1Char(']'));
    }
}

void TDriveComboBox::Change()
{
    const int i = ItemIndex();
    // Readiness is the value recorded at construction. A refused drive restores vorher_ and
    // returns before the list moves or the inherited Change runs.
    if (i >= 0 && !bereit_[i]) {
        ShowMessage(QStringLiteral("Laufwerk ") + laufwerke_[i] + QStringLiteral(": ist nicht bereit!"));
        SetItemIndex(vorher_);
        return;
    }
    vorher_ = i;
    // The folder tree moves to the drive's root before the owner hears of
    // the change.
    if (DirList && i >= 0)
        DirList->SetDirectory(QString(laufwerke_[i]) + QStringLiteral(":\\"));
    TComboBox::Change();
}

QChar TDriveComboBox::Drive() const { return ItemIndex() >= 0 ? laufwerke_[ItemIndex()] : QChar(); }

void TDriveComboBox::SetDrive(QChar laufwerk)
{
    // The stored letters are matched against the upper-cased argument. An unknown letter gives -1,
    // which clears the selection; vorher_ follows so a later refused drive returns here.
    const int i = int(laufwerke_.indexOf(laufwerk.toUpper()));
    if (i != ItemIndex()) {
        SetItemIndex(i);
        vorher_ = i;
    }
}

// ---------------------------------------------------------------------------

TDirDlgForm::TDirDlgForm(TComponent* AOwner) : TForm(AOwner)
{
    Name = QStringLiteral("DirDlgForm");
    SetCaption(QStringLiteral("Verzeichnis auswählen"));
    SetBorderStyle(bsDialog);
    SetClientWidth(400);
    SetClientHeight(300);
    Position = poScreenCenter;

    Edit1 = new TEdit(this);
    Edit1->Name = QStringLiteral("Edit1");
    Edit1->SetParent(this);
    Edit1->SetBounds(8, 8, 288, 21);

    DirectoryListBox1 = new TDirectoryListBox(this);
    DirectoryListBox1->Name = QStringLiteral("DirectoryListBox1");
    DirectoryListBox1->SetParent(this);
    DirectoryListBox1->SetBounds(8, 36, 288, 222);

    DriveComboBox1 = new TDriveComboBox(this);
    DriveComboBox1->Name = QStringLiteral("DriveComboBox1");
    DriveComboBox1->SetParent(this);
    DriveComboBox1->SetBounds(8, 266, 288, 21);
    DriveComboBox1->DirList = DirectoryListBox1;

    BitBtn1 = new TBitBtn(this);
    BitBtn1->Name = QStringLiteral("BitBtn1");
    BitBtn1->SetParent(this);
    BitBtn1->SetKind(bkOK);
    BitBtn1->ModalResult = mrNone;  // set by the click once the folder is sound
    BitBtn1->SetDefault(true);
    BitBtn1->SetBounds(308, 8, 84, 27);

    BitBtn2 = new TBitBtn(this);
    BitBtn2->Name = QStringLiteral("BitBtn2");
    BitBtn2->SetParent(this);
    BitBtn2->SetKind(bkCancel);
    BitBtn2->SetCaption(QStringLiteral("Abbrechen"));
    BitBtn2->SetBounds(308, 42, 84, 27);

    // The handlers are assigned before Loaded and DoCreate, so OnCreate is already set when
    // creation is signalled and FormCreate fills the controls.
    DirectoryListBox1->OnChange = [this](TObject* s) { DirectoryListBox1Change(s); };
    BitBtn1->OnClick = [this](TObject* s) { BitBtn1Click(s); };
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    Loaded();
    DoCreate();
}

void TDirDlgForm::FormCreate(TObject*)
{
    // The tree starts at the process's current directory. The change handler is called directly so
    // the edit and drive box are filled even when SetDirectory raises no OnChange, as when the
    // directory cannot be shown.
    DirectoryListBox1->SetDirectory(GetCurrentDir());
    DirectoryListBox1Change(nullptr);
}

void TDirDlgForm::DirectoryListBox1Change(TObject*)
{
    Edit1->SetText(DirectoryListBox1->Directory());
    // The first character of a Windows-form folder is its drive letter, which the drive box
    // follows.
    const QString d = DirectoryListBox1->Directory();
    if (!d.isEmpty())
        DriveComboBox1->SetDrive(d.at(0));
}

void TDirDlgForm::BitBtn1Click(TObject*)
{
    // The edit is rewritten in normalised form so the user sees exactly the text the caller will
    // read.
    const QString ordner = OrdnerNormalisiert(Edit1->Text());
    Edit1->SetText(ordner);
    // A folder that neither exists nor was made keeps the dialog open, so
    // the caller never gets a folder it cannot use.
    if (ordner.size() < 3 || !VerzeichnisFuerDateiPruefen(ordner, true) || !DirectoryExists(ordner))
        return;
    // SetDirectory's OnChange puts the folder into the edit without its trailing backslash, so the
    // normalised text is written back afterwards.
    DirectoryListBox1->SetDirectory(ordner);
    Edit1->SetText(ordner);
    // ModalResult is set only after every check has passed; on a failed check it stays unset and
    // the dialog remains open.
    ModalResult = mrOk;
}

void TDirDlgForm::FormClose(TObject*, TCloseAction& Action)
{
    // However the dialog closes, the edit is left normalised. caHide hides the form instead of
    // freeing it, so the caller can still read Edit1.
    Edit1->SetText(OrdnerNormalisiert(Edit1->Text()));
    Action = caHide;
}
