/*
 * A tip-of-the-day dialog with ten fixed tip texts. TipText maps ids 1 to 10 to their texts.
 * NaechsterTip picks a random id from ErsteId to ErsteId + Anzahl - 1 each time the dialog is
 * shown and on "&mehr Tips". ShowTips runs the dialog modally and stores the check box afterwards.
 * ShowStartTips opens it only when the ini allows, as a window that does not take focus and that
 * saves the box and frees itself when closed.
 */
#include "dialogs/tips_dialog.h"

#include "dialogs/form_parts.h"
#include "platform/ui/buttons.h"
#include "platform/ui/ext_ctrls.h"
#include "platform/ui/std_ctrls.h"
#include "shared/qk_ini.h"

#include <QWidget>

#include <random>

namespace {

// Seeded once per run.
std::mt19937& Zufall()
{
    // A function-local static, so the generator is seeded from random_device on the first call and
    // then shared by every dialog.
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

}  // namespace

QString TipText(int id)
{
    static const char* const kTips[] = {
        "Daß man mit der Bilderverwaltung Listen mit Vorschaubilder ausdrucken kann...?",
        "Daß man QV-Lumadex via Internet-Update immer auf dem laufenden halten kann...?",
        "Daß die Bilderverwaltung in QV-Lumadex die Vorschaubilder in der Datenbank  speichern kann...?",
        "Daß man eine Bilder-Slideshow starten kann..?",
        "Daß QV-Lumadex fast unendlich viele Bilderdatenbanken verwalten kann..?",
        "Daß in QV-Lumadex leistungsfähige Such- und Filterfunktionen zum Einsatz kommen....?",
        "Daß Sie mit QV-Lumadex Artikelkataloge auf CDR unter IHREM Logo weitergeben können...?",
        "Daß wir uns über Ihre Meinung zu  diesem Programm sehr freuen ....?",
        "Daß  QV-Lumadex über eine Volltext-Filterung verfügt....?",
        "Daß QV-Lumadex aus der Praxis kommt und für Praktiker entwickelt wurde....?",
    };
    // Any id outside 1 to 10 yields an empty string, which leaves the label blank.
    return id >= 1 && id <= 10 ? QString::fromUtf8(kTips[id - 1]) : QString();
}

TTipsDialog::TTipsDialog(TComponent* AOwner) : TForm(AOwner)
{
    Name = QStringLiteral("TipsDialog");
    SetCaption(QStringLiteral("Tips und Tricks"));
    SetBorderStyle(bsDialog);
    SetClientWidth(420);
    SetClientHeight(230);
    Position = poScreenCenter;

    Panel1 = new TPanel(this);
    Panel1->SetParent(this);
    Panel1->SetBounds(8, 8, 300, 176);
    Panel1->SetBevelOuter(bvLowered);
    Panel1->SetColor(clWhite);
    Panel1->SetCaption(QString());

    Ueberschrift = new TLabel(this);
    Ueberschrift->SetParent(Panel1);
    Ueberschrift->SetParentFont(false);
    Ueberschrift->Font()->SetSize(12);
    Ueberschrift->Font()->SetStyle({fsBold});
    Ueberschrift->SetCaption(QStringLiteral("Wußten Sie schon?"));
    Ueberschrift->SetBounds(14, 12, 270, 24);
    Ueberschrift->SetTransparent(true);

    TipLabel = new TLabel(this);
    TipLabel->Name = QStringLiteral("TipLabel");
    TipLabel->SetParent(Panel1);
    TipLabel->SetAutoSize(false);
    TipLabel->SetWordWrap(true);
    TipLabel->SetBounds(14, 48, 272, 116);
    TipLabel->SetTransparent(true);

    // The three buttons form one column at x 318, with tops 34 px apart.
    auto knopf = [this](const QString& name, TBitBtnKind art, const QString& text, int y) {
        return DialogKnopf(this, this, name, art, text, Bounds(318, y, 94, 28));
    };
    OKBtn = knopf(QStringLiteral("OKBtn"), bkOK, QString(), 8);
    HelpBtn = knopf(QStringLiteral("HelpBtn"), bkHelp, QStringLiteral("&Hilfe"), 42);
    BitBtn1 = knopf(QStringLiteral("BitBtn1"), bkCustom, QStringLiteral("&mehr Tips"), 76);
    HelpBtn->OnClick = [this](TObject*) { Application->HelpContext(HilfeKontext); };
    BitBtn1->OnClick = [this](TObject*) { NaechsterTip(); };

    TipsZeigenCheckBox = new TCheckBox(this);
    TipsZeigenCheckBox->Name = QStringLiteral("TipsZeigenCheckBox");
    TipsZeigenCheckBox->SetParent(this);
    TipsZeigenCheckBox->SetCaption(QStringLiteral("&Weitere Tips beim nächsten Start zeigen?"));
    TipsZeigenCheckBox->SetBounds(8, 196, 400, 22);

    // Each showing picks a fresh tip, not only the "mehr Tips" button.
    OnShow = [this](TObject*) { NaechsterTip(); };
    Loaded();
    DoCreate();
}

void TTipsDialog::NaechsterTip()
{
    // Anzahl 0 is treated as 1, so the distribution's range 0..n-1 is never empty. For example,
    // ErsteId 3 and Anzahl 4 give ids 3 to 6.
    const int n = std::max<int>(Anzahl, 1);
    const int id = ErsteId + int(std::uniform_int_distribution<int>(0, n - 1)(Zufall()));
    TipLabel->SetCaption(TipText(id));
}

namespace {

const QString kTipsSektion = QStringLiteral("TipsDialog");
const QString kTipsSchluessel = QStringLiteral("DialogZeigen");

bool TipsZeigen(const QString& iniDatei)
{
    // A temporary without an owner, used only for this one read and gone on return.
    TQKINI ini(nullptr);
    ini.SetINIFileName(iniDatei);
    // The default is true, so with no entry in the ini the tips are shown.
    return ini.INIReadBool(kTipsSektion, kTipsSchluessel, true);
}

void TipsZeigenSpeichern(const QString& iniDatei, bool zeigen)
{
    TQKINI ini(nullptr);
    ini.SetINIFileName(iniDatei);
    ini.INIWriteBool(kTipsSektion, kTipsSchluessel, zeigen);
}

}  // namespace

void ShowTips(uint16_t ersteId, uint16_t anzahl, const QString& iniDatei, int hilfeKontext)
{
    // The dialog lives on the stack and is destroyed when the function returns.
    TTipsDialog dialog(nullptr);
    dialog.HilfeKontext = hilfeKontext;
    dialog.ErsteId = ersteId;
    dialog.Anzahl = anzahl;
    dialog.TipsZeigenCheckBox->SetChecked(TipsZeigen(iniDatei));
    dialog.ShowModal();
    // The box is saved after ShowModal returns, whichever way the dialog was closed.
    TipsZeigenSpeichern(iniDatei, dialog.TipsZeigenCheckBox->Checked());
}

TTipsDialog* ShowStartTips(TComponent* owner, uint16_t ersteId, uint16_t anzahl, const QString& iniDatei,
                           int hilfeKontext)
{
    if (!TipsZeigen(iniDatei))
        return nullptr;
    auto* dialog = new TTipsDialog(owner);
    dialog->HilfeKontext = hilfeKontext;
    dialog->ErsteId = ersteId;
    dialog->Anzahl = anzahl;
    dialog->TipsZeigenCheckBox->SetChecked(true);
    // Not modal: OK closes the window itself.
    dialog->OKBtn->OnClick = [dialog](TObject*) { dialog->Close(); };
    // iniDatei is captured by value because the referenced string need not outlive this call.
    dialog->OnClose = [dialog, iniDatei](TObject*, TCloseAction& Action) {
        // caFree makes the window free itself after closing, so the returned pointer is valid only
        // until then.
        Action = caFree;
        TipsZeigenSpeichern(iniDatei, dialog->TipsZeigenCheckBox->Checked());
    };
    // The attribute stops Qt from activating the window when it first appears.
    dialog->Handle()->setAttribute(Qt::WA_ShowWithoutActivating);
    // Shown, not brought to the front: that would activate it.
    dialog->SetVisible(true);
    return dialog;
}
