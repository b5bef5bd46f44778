/*
 * A dialog for choosing the drives, and the folder on each, from which missing image files are
 * searched. The constructor builds one row per drive: a check box, an edit holding the start path
 * and a "..." button that opens a folder picker. The rows are kept in three parallel arrays
 * indexed by letter minus 'C'. The ini file fills the rows when the form is created and gets them
 * back when it is destroyed, under one section with keys "Pfad_<letter>" and "Laufwerk_<letter>".
 * OK turns every ticked row into an entry of StartPfade; the global preselection flag ticks one
 * drive at the next show.
 */
#include "dialogs/search_missed_files_form.h"

#include "platform/core/file_utils.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/std_ctrls.h"
#include "shared/qk_ini.h"

// Set by outside code before showing the form. FormShow ticks the drive named by
// LaufwerkVorauswahlBuchstabe and then clears the flag, so a preselection applies to one showing
// only.
bool LaufwerkVorauswahl = false;
QChar LaufwerkVorauswahlBuchstabe = QLatin1Char('C');

namespace {

const QString kSektion = QStringLiteral("Einstellungen MedienAuswahl");
// The placeholder shown for "search the whole drive". PfadEintragen and BitBtn1Click treat any
// text starting with '<' as the drive root, not as a path.
const QString kWurzel = QStringLiteral("<root>");

// Maps a row index to its drive letter: 0 gives 'C' and 11 gives 'N'. CheckBox and EditPfad apply
// the inverse mapping.
QChar Buchstabe(int i) { return QChar(u'C' + i); }

}  // namespace

TSearchMissedFilesForm::TSearchMissedFilesForm(TComponent* AOwner, const QString& iniDatei) : TForm(AOwner)
{
    Name = QStringLiteral("SearchMissedFilesForm");
    SetCaption(QStringLiteral("Bilderdateien suchen"));
    SetBorderStyle(bsDialog);
    Position = poScreenCenter;
    SetClientWidth(560);
    SetClientHeight(420);

    GroupBox1 = new TGroupBox(this);
    GroupBox1->Name = QStringLiteral("GroupBox1");
    GroupBox1->SetParent(this);
    GroupBox1->SetCaption(QStringLiteral("Laufwerke markieren, in denen die Bilderdateien gesucht werden sollen"));
    GroupBox1->SetBounds(8, 8, 544, 360);
    Label1 = new TLabel(this);
    Label1->Name = QStringLiteral("Label1");
    Label1->SetParent(GroupBox1);
    Label1->SetCaption(QStringLiteral("Pfad ab dem gesucht werden soll"));
    Label1->SetBounds(56, 22, 200, 16);
    Label2 = new TLabel(this);
    Label2->Name = QStringLiteral("Label2");
    Label2->SetParent(GroupBox1);
    Label2->SetCaption(QStringLiteral("Pfad ab dem gesucht werden soll"));
    Label2->SetBounds(328, 22, 200, 16);

    // Two columns of twelve drives.
    for (int i = 0; i < kLaufwerke; ++i) {
        const QChar l = Buchstabe(i);
        // Rows 0 to 11 go in the left column and the rest in the right one. For example, i = 13
        // ('P') lands at x 284, y 42 + 1*26 = 68.
        const int x = i < 12 ? 12 : 284;
        const int y = 42 + (i % 12) * 26;
        auto* box = new TCheckBox(this);
        // Every control name ends in its drive letter. PfadEintragen takes the last character of
        // the clicked button's name to find its edit, so the letter must stay the final character.
        box->Name = QStringLiteral("CheckBox") + l;
        box->SetParent(GroupBox1);
        box->SetCaption(QString(l));
        box->SetBounds(x, y + 2, 40, 20);
        auto* edit = new TEdit(this);
        edit->Name = QStringLiteral("EditPfad") + l;
        edit->SetParent(GroupBox1);
        edit->SetText(kWurzel);
        edit->SetBounds(x + 44, y, 186, 22);
        auto* button = new TSpeedButton(this);
        button->Name = QStringLiteral("SpeedButton") + l;
        button->SetParent(GroupBox1);
        button->SetCaption(QStringLiteral("..."));
        button->SetHint(QStringLiteral("Öffnet einen Verzeichnisauswahldialog..."));
        button->SetShowHint(true);
        button->SetBounds(x + 232, y, 22, 22);
        // All buttons share one handler, which tells them apart only through Sender's name.
        button->OnClick = [this](TObject* s) { SpeedButtonCClick(s); };
        CheckBoxen[size_t(i)] = box;
        EditPfade[size_t(i)] = edit;
        SpeedButtons[size_t(i)] = button;
    }

    const auto knopf = [this](const char* name, const QString& caption, TBitBtnKind kind, int x) {
        auto* b = new TBitBtn(this);
        b->Name = QString::fromLatin1(name);
        b->SetParent(this);
        b->SetKind(kind);
        b->SetCaption(caption);
        b->SetBounds(x, 380, 120, 30);
        return b;
    };
    BitBtnAlleReseten = knopf("BitBtnAlleReseten", QStringLiteral("Reset"), bkCustom, 8);
    BitBtnAlleAnkreuzen = knopf("BitBtnAlleAnkreuzen", QStringLiteral("Alle ankreuzen"), bkCustom, 136);
    BitBtn1 = knopf("BitBtn1", QStringLiteral("OK"), bkOK, 304);
    BitBtn2 = knopf("BitBtn2", QStringLiteral("Abbrechen"), bkCancel, 432);
    BitBtnAlleReseten->OnClick = [this](TObject* s) { BitBtnAlleResetenClick(s); };
    BitBtnAlleAnkreuzen->OnClick = [this](TObject* s) { BitBtnAlleAnkreuzenClick(s); };
    BitBtn1->OnClick = [this](TObject* s) { BitBtn1Click(s); };

    QKINI1 = new TQKINI(this);
    QKINI1->Name = QStringLiteral("QKINI1");
    QKINI1->SetINIFileName(iniDatei);
    QKINI1->OnReadINI = [this](TObject* s) { QKINI1ReadINI(s); };
    QKINI1->OnWriteINI = [this](TObject* s) { QKINI1WriteINI(s); };

    OnShow = [this](TObject* s) { FormShow(s); };
    OnCreate = [this](TObject* s) { FormCreate(s); };
    // OnCreate and QKINI1 are set up above, so FormCreate, which reads every row from the ini,
    // finds all controls already built.
    Loaded();
    DoCreate();
}

TSearchMissedFilesForm::~TSearchMissedFilesForm()
{
    BeginDestroy();
    // An ini file that cannot be written is told, never raised out of the
    // destructor.
    Application->Guarded(this, [this] { QKINI1->WriteINI(); });
}

TCheckBox* TSearchMissedFilesForm::CheckBox(QChar letter) const
{
    // toUpper lets 'e' and 'E' match the same row. Letters below 'C' give a negative index, for
    // example 'a' gives -2, and letters past the last drive give nullptr.
    const int i = letter.toUpper().unicode() - u'C';
    return i >= 0 && i < kLaufwerke ? CheckBoxen[size_t(i)] : nullptr;
}

TEdit* TSearchMissedFilesForm::EditPfad(QChar letter) const
{
    const int i = letter.toUpper().unicode() - u'C';
    return i >= 0 && i < kLaufwerke ? EditPfade[size_t(i)] : nullptr;
}

void TSearchMissedFilesForm::FormCreate(TObject* Sender)
{
    (void)Sender;
    // StartPfade is emptied so that a result exists only after OK has been pressed.
    QKINI1->ReadINI();
    StartPfade.Clear();
}

void TSearchMissedFilesForm::FormShow(TObject* Sender)
{
    (void)Sender;
    if (LaufwerkVorauswahl) {
        if (TCheckBox* box = CheckBox(LaufwerkVorauswahlBuchstabe))
            box->SetChecked(true);
        LaufwerkVorauswahl = false;
    }
}

void TSearchMissedFilesForm::QKINI1ReadINI(TObject* Sender)
{
    (void)Sender;
    for (int i = 0; i < kLaufwerke; ++i) {
        const QString l(Buchstabe(i));
        EditPfade[size_t(i)]->SetText(QKINI1->INIReadString(kSektion, QStringLiteral("Pfad_") + l, kWurzel));
        CheckBoxen[size_t(i)]->SetChecked(QKINI1->INIReadBool(kSektion, QStringLiteral("Laufwerk_") + l, false));
        // Messages are processed after each row so that the window stays responsive while the ini
        // is read.
        Application->ProcessMessages();
    }
}

void TSearchMissedFilesForm::QKINI1WriteINI(TObject* Sender)
{
    (void)Sender;
    for (int i = 0; i < kLaufwerke; ++i) {
        const QString l(Buchstabe(i));
        // The edit text is stored exactly as shown, including the root placeholder, which is what
        // QKINI1ReadINI gets back.
        QKINI1->INIWriteString(kSektion, QStringLiteral("Pfad_") + l, EditPfade[size_t(i)]->Text());
        QKINI1->INIWriteBool(kSektion, QStringLiteral("Laufwerk_") + l, CheckBoxen[size_t(i)]->Checked());
    }
}

void TSearchMissedFilesForm::BitBtnAlleResetenClick(TObject* Sender)
{
    (void)Sender;
    for (int i = 0; i < kLaufwerke; ++i) {
        EditPfade[size_t(i)]->SetText(kWurzel);
        CheckBoxen[size_t(i)]->SetChecked(false);
        Application->ProcessMessages();
    }
}

void TSearchMissedFilesForm::BitBtnAlleAnkreuzenClick(TObject* Sender)
{
    (void)Sender;
    for (TCheckBox* box : CheckBoxen) {
        box->SetChecked(true);
        Application->ProcessMessages();
    }
}

void TSearchMissedFilesForm::SpeedButtonCClick(TObject* Sender)
{
    // If Sender is not a TComponent, the name remembered from an earlier click is used.
    if (auto* c = dynamic_cast<TComponent*>(Sender))
        gemerkterButton_ = c->Name;
    PfadEintragen();
}

void TSearchMissedFilesForm::PfadEintragen()
{
    if (gemerkterButton_.isEmpty())
        return;
    // For example, "SpeedButtonE" yields 'E'.
    const QChar l = gemerkterButton_.back();
    TEdit* edit = EditPfad(l);
    if (!edit)
        return;
    Label1->SetCaption(QStringLiteral("Zielpfad angeben !"));
    const QString wurzel = QString(l) + QStringLiteral(":\\");
    QString ordner = wurzel;
    const QString text = edit->Text();
    // Stored paths start and end with a backslash. For example, "\Bilder\" becomes "E:\Bilder",
    // with the trailing backslash dropped, for the existence check and the picker's start folder.
    const QString ohneLetztes = QString(l) + QLatin1Char(':') + text.left(text.length() - 1);
    // When the edit is empty, holds the placeholder, or names a folder that no longer exists, the
    // picker starts at the drive root.
    if (!text.isEmpty() && !text.startsWith(QLatin1Char('<')) && DirectoryExists(ohneLetztes))
        ordner = ohneLetztes;
    Screen->SetCursor(crDefault);
    // If the picker is cancelled, the edit keeps its old text.
    if (!SelectDirectory(QStringLiteral("Zielpfad angeben !"), wurzel, ordner))
        return;
    // Drops the "E:" and forces a leading and trailing backslash. For example, "E:\Bilder\Urlaub"
    // becomes "\Bilder\Urlaub\", and the root "E:\" becomes "\".
    QString pfad = ordner.mid(2);
    if (!pfad.endsWith(QLatin1Char('\\')))
        pfad += QLatin1Char('\\');
    if (!pfad.startsWith(QLatin1Char('\\')))
        pfad.prepend(QLatin1Char('\\'));
    edit->SetText(pfad);
}

void TSearchMissedFilesForm::BitBtn1Click(TObject* Sender)
{
    (void)Sender;
    StartPfade.Clear();
    for (int i = 0; i < kLaufwerke; ++i) {
        Application->ProcessMessages();
        if (!CheckBoxen[size_t(i)]->Checked())
            continue;
        const QString text = EditPfade[size_t(i)]->Text();
        const QString l(Buchstabe(i));
        // For example, drive E ticked with "\Bilder\" adds "E:\Bilder\", while an empty or
        // placeholder text adds "E:\". Unticked drives add nothing, so the list can be empty.
        if (!text.isEmpty() && !text.startsWith(QLatin1Char('<')))
            StartPfade.Add(l + QLatin1Char(':') + text);
        else
            StartPfade.Add(l + QStringLiteral(":\\"));
    }
    ModalResult = mrOk;
}
