// Album maintenance on the main window: its handlers forward to the
// maintenance object (bilder_wartung.h); the vocabulary's maintenance
// handlers by name; what the object needs of the window.
#include "mainwindow/main_form.h"

#include "datagrid/dk_table.h"
#include "dialogs/program_options.h"
#include "mainwindow/main_options.h"
#include "platform/data/field.h"
#include "platform/dbf/dbe.h"
#include "platform/ui/com_ctrls.h"
#include "platform/ui/ext_ctrls.h"
#include "shared/app_exception.h"
#include "shared/qk_ini.h"
#include "shared/qk_wav.h"
#include "storage/tdbe.h"

#include <cstring>

// ---------------------------------------------------------------------------
// The handlers
// ---------------------------------------------------------------------------

TMainForm::TLauf TMainForm::AlleBilderSaetzeMarkieren2(const QString& Feld)
{
    // The first three of these TLauf methods are what WartungsHandler below runs inside
    // WartungsRahmen: a table entry of kind Setzen, BisEnde or Entfernen ends here with its field
    // name (MARKIERT, ANYWHERE or the private field). The result of the maintenance object comes
    // back unchanged.
    return wartung_->AlleBilderSaetzeMarkieren2(Feld);
}

TMainForm::TLauf TMainForm::BilderSaetzeBisEOFMarkieren2(const QString& Feld)
{
    return wartung_->BilderSaetzeBisEOFMarkieren2(Feld);
}

TMainForm::TLauf TMainForm::AlleBilderMarkierungenEntfernen2(const QString& Feld)
{
    return wartung_->AlleBilderMarkierungenEntfernen2(Feld);
}

// FeldTyp takes the DBE_REPL_* kinds that kWartung lists for text, logical and date fields. The
// Ersetzen entries of the table do not call this method: they reach the maintenance object through
// FeldWertUebernehmen.
TMainForm::TLauf TMainForm::AlleBilderSaetzeErsetzen(const QString& Feld, const QString& Wert, int FeldTyp)
{
    return wartung_->AlleBilderSaetzeErsetzen(Feld, Wert, FeldTyp);
}

void TMainForm::BildMarkieren1Click(TObject* Sender) { wartung_->BildMarkieren1Click(Sender); }
void TMainForm::TableBilderMARKIERTChange() { wartung_->TableBilderMARKIERTChange(); }

// Shift state and mouse position are dropped, so only the sender and the button reach the
// maintenance object.
void TMainForm::DBCheckBoxBildMarkiertMouseUp(TObject* Sender, TMouseButton Button, TShiftState, int, int)
{
    wartung_->DBCheckBoxBildMarkiertMouseUp(Sender, Button);
}

// The public and the private check box share DBCheckBoxPostMouseUp. Only the Sender handed on
// differs between them.
void TMainForm::DBCheckBoxAnywhereMouseUp(TObject* Sender, TMouseButton Button, TShiftState, int, int)
{
    wartung_->DBCheckBoxPostMouseUp(Sender, Button);
}

void TMainForm::DBCheckBoxPrivatMouseUp(TObject* Sender, TMouseButton Button, TShiftState, int, int)
{
    wartung_->DBCheckBoxPostMouseUp(Sender, Button);
}

// Every argument is ignored here, so the maintenance side reacts the same way to any button.
void TMainForm::DBCheckBoxBildImZugriffMouseUp(TObject*, TMouseButton, TShiftState, int, int)
{
    wartung_->DBCheckBoxBildImZugriffMouseUp();
}

// The data set is passed as it is. Which field and event get set is decided on the maintenance
// side.
void TMainForm::MarkFeldEreignisSetzen(TDataSet* DataSet) { wartung_->MarkFeldEreignisSetzen(DataSet); }

// Works on the fields that DataSet has at call time, so it must run after they exist. Non-boolean
// fields are skipped. In the display string, the text before the semicolon is shown for true and
// the text after it for false.
void TMainForm::LogischeFelderDeutsch(TDataSet* DataSet)
{
    // The grid's check-box cells and the editors speak of "Wahr" and
    // "Falsch", as the German framework names the logical values.
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        if (auto* f = dynamic_cast<TBooleanField*>(DataSet->Fields(i)))
            f->SetDisplayValues(QStringLiteral("Wahr;Falsch"));
}

void TMainForm::AufSichtbarenEintrag() { wartung_->AufSichtbarenEintrag(); }
void TMainForm::FeldWerteersetzen1Click(TObject* Sender) { wartung_->FeldWerteersetzen1Click(Sender); }
void TMainForm::Kurzbeschreibungeingeben1Click(TObject* Sender) { wartung_->Kurzbeschreibungeingeben1Click(Sender); }
void TMainForm::AlleBilderSaetzeLoeschen1Click(TObject* Sender) { wartung_->AlleBilderSaetzeLoeschen1Click(Sender); }

void TMainForm::AlleBilderSaetzeZurueckholen1Click(TObject* Sender)
{
    wartung_->AlleBilderSaetzeZurueckholen1Click(Sender);
}

void TMainForm::BilderDBFpacken1Click(TObject* Sender) { wartung_->BilderDBFpacken1Click(Sender); }
// Modus is passed through unchanged, so its meaning is that of the maintenance object.
void TMainForm::BilderSatzLoeschen(int Modus) { wartung_->BilderSatzLoeschen(Modus); }
void TMainForm::WelcheBildersindverfuegbarClick(TObject* Sender) { wartung_->WelcheBildersindverfuegbarClick(Sender); }

void TMainForm::DateigroesseVomAktellenSatzCheckenClick(TObject* Sender)
{
    wartung_->DateigroesseVomAktellenSatzCheckenClick(Sender);
}

// These four report the maintenance object's boolean result unchanged.
bool TMainForm::SetzeShortName() { return wartung_->SetzeShortName(); }
bool TMainForm::ShortNamenVorhanden() { return wartung_->ShortNamenVorhanden(); }
bool TMainForm::GueltigerShortNamenVorhanden() { return wartung_->GueltigerShortNamenVorhanden(); }
bool TMainForm::EntferneLeerSatz() { return wartung_->EntferneLeerSatz(); }

void TMainForm::BilderDieNichtMehrVorhandenSindAustragen1Click(TObject* Sender)
{
    wartung_->BilderDieNichtMehrVorhandenSindAustragen1Click(Sender);
}

void TMainForm::Bilderzaehlen1Click(TObject* Sender) { wartung_->Bilderzaehlen1Click(Sender); }

void TMainForm::GroessedereingetragenenBilderneuermitteln1Click(TObject* Sender)
{
    wartung_->GroessedereingetragenenBilderneuermitteln1Click(Sender);
}

void TMainForm::BildermitgleicherGroesseermitteln1Click(TObject* Sender)
{
    wartung_->BildermitgleicherGroesseermitteln1Click(Sender);
}

void TMainForm::DoppelteBilder1Click(TObject* Sender) { wartung_->DoppelteBilder1Click(Sender); }

// Calls the static member of TBilderWartung, so wartung_ is not dereferenced. Unlike its
// neighbours, it does not need the maintenance object to exist.
bool TMainForm::DateinameHatDatumsformat(const QString& Name) { return TBilderWartung::DateinameHatDatumsformat(Name); }

void TMainForm::Bildumbenennen1Click(TObject* Sender) { wartung_->Bildumbenennen1Click(Sender); }

void TMainForm::AngezeigteBilderumbenennen1Click(TObject* Sender)
{
    wartung_->AngezeigteBilderumbenennen1Click(Sender);
}

QString TMainForm::GetFileName(const QString& Label, const QString& VolumeId, const QString& Path)
{
    return wartung_->GetFileName(Label, VolumeId, Path);
}

void TMainForm::VerschobeneBilderSuchen() { wartung_->VerschobeneBilderSuchen(); }

// Unlike the other menu handlers, this one keeps its work on the window. It first plays the
// sender's sound through Ton, then runs the search through VerschobeneBilderSuchen, which in turn
// forwards.
void TMainForm::VerschobeneBildersuchenundPfadneusetzen1Click(TObject* Sender)
{
    Ton(Sender);
    VerschobeneBilderSuchen();
}

void TMainForm::Vorschaubilderneuerzeugen1Click(TObject* Sender) { wartung_->Vorschaubilderneuerzeugen1Click(Sender); }
void TMainForm::VorschaubildNeuerzeugen1Click(TObject* Sender) { wartung_->VorschaubildNeuerzeugen1Click(Sender); }

// ---------------------------------------------------------------------------
// What the maintenance object needs of the window, and the program's services
// ---------------------------------------------------------------------------

void TMainForm::FehlerKontextText(const QString& text) { AppException1->SetUserName(text); }
// TonSpielen and WavSpielen are the two sound paths offered to the maintenance object. The first
// plays a numbered program sound; the second plays a given file with the NODEFAULT flag.
void TMainForm::TonSpielen(long nummer) { PrgWavSpielen(nummer); }
void TMainForm::WavSpielen(const QString& datei) { QKWAV1->PlayWAV(datei, TwFlags{NODEFAULT}); }
// Dereferences optionen_, so it may only be called once the options state has been set.
const TProgrammOptionenStand& TMainForm::Optionen() const { return *optionen_; }
// Hands out the window's settings by reference, so changes made through it reach the window's own
// settings.
TEinstellungen& TMainForm::Einstellungswerte() { return Einstellungen(); }
QString TMainForm::FensterTitel() const { return Caption(); }
void TMainForm::FensterTitelSetzen(const QString& text) { SetCaption(text); }
TMenuItem* TMainForm::Menuepunkt(const QString& name) { return MenuItem(name); }

// Does nothing when no options dialog exists; otherwise reiter chooses the page that is shown.
void TMainForm::OptionenZeigen(int reiter)
{
    if (optionenDialog_)
        optionenDialog_->Dialog().Zeigen(reiter);
}

// Returns nullptr in the same case in which OptionenZeigen does nothing, so callers must check for
// null.
TForm* TMainForm::OptionenFenster() { return optionenDialog_ ? &optionenDialog_->Dialog() : nullptr; }
QString TMainForm::KopierName(const QString& datei) { return UmkopierName(datei); }
bool TMainForm::HatZielFormat(const QString& datei, int kantenlaenge) { return IstBildZielFormat(datei, kantenlaenge); }
// Built from ZielBildBreite and ZielBildHoehe at the time of the call, so later changes of those
// members are seen.
QSize TMainForm::ZielBildGroesse() const { return QSize(ZielBildBreite, ZielBildHoehe); }

// ---------------------------------------------------------------------------
// The handlers of the vocabulary
// ---------------------------------------------------------------------------

namespace {

// Says how WartungsHandler turns a table entry into a handler. There are three marking runs over a
// field, a field replacement, or a direct call of a window method.
enum class TArt { Setzen, BisEnde, Entfernen, Ersetzen, Methode };

// Feld is filled only for the first four kinds and Typ only for Ersetzen; Methode is set only for
// TArt::Methode. Every other entry carries nullptr there.
struct TWartungsEintrag {
    const char* Name;
    TArt Art;
    const char* Feld;
    int Typ;  // field type of a replacement
    void (TMainForm::*Methode)(TObject*);  // TArt::Methode
};

// Looked up by exact name, and the first match wins. For example, "BildPrivatErsetzen1Click"
// yields an Ersetzen handler for PRIVAT with DBE_REPL_LOGICAL, while "Bilderzaehlen1Click" calls
// TMainForm::Bilderzaehlen1Click directly.
const TWartungsEintrag kWartung[] = {
    {"AlleAngezeigtenBilderMarkieren2Click", TArt::Setzen, "MARKIERT", 0, nullptr},
    {"SaetzebisDatenbankendemarkieren1Click", TArt::BisEnde, "MARKIERT", 0, nullptr},
    {"BilderMarkierungenEntfernen2Click", TArt::Entfernen, "MARKIERT", 0, nullptr},
    {"AlleAngezeigtenCDRMarkierungenSetzenClick", TArt::Setzen, "ANYWHERE", 0, nullptr},
    {"CDRMarkierungbisDatenbankendeSetzenClick", TArt::BisEnde, "ANYWHERE", 0, nullptr},
    {"AlleCDRMarkierungenEntfernenClick", TArt::Entfernen, "ANYWHERE", 0, nullptr},
    {"AlleAngezeigtenHTMLMarkierungenSetzenClick", TArt::Setzen, "PRIVAT", 0, nullptr},
    {"HTMLMarkierungbisDatenbankendeSetzenClick", TArt::BisEnde, "PRIVAT", 0, nullptr},
    {"AlleHTMLMarkierungenEntfernenClick", TArt::Entfernen, "Privat", 0, nullptr},
    {"MotivQualitaetErsetzen1Click", TArt::Ersetzen, "MOTIV", DBE_REPL_TEXT, nullptr},
    {"BildQualitaetErsetzen1Click", TArt::Ersetzen, "QUALITAET", DBE_REPL_TEXT, nullptr},
    {"BildQuelleErsetzen1Click", TArt::Ersetzen, "QUELLE", DBE_REPL_TEXT, nullptr},
    {"BildPlaylisteErsetzen1Click", TArt::Ersetzen, "PLAYLIST", DBE_REPL_TEXT, nullptr},
    {"BildPrivatErsetzen1Click", TArt::Ersetzen, "PRIVAT", DBE_REPL_LOGICAL, nullptr},
    {"BildOeffentlichErsetzen1Click", TArt::Ersetzen, "ANYWHERE", DBE_REPL_LOGICAL, nullptr},
    {"BildMarkiertErsetzen1Click", TArt::Ersetzen, "MARKIERT", DBE_REPL_LOGICAL, nullptr},
    {"BileSerieErsetzen1Click", TArt::Ersetzen, "SERIE", DBE_REPL_TEXT, nullptr},
    {"BildUrheberErsetzen1Click", TArt::Ersetzen, "OWNER", DBE_REPL_TEXT, nullptr},
    {"KurzeBeschreibungErsetzen1Click", TArt::Ersetzen, "SHORTDESC", DBE_REPL_TEXT, nullptr},
    {"MenuItemBenutzerdefiniert1ErsetzenClick", TArt::Ersetzen, "RESERVE1", DBE_REPL_TEXT, nullptr},
    {"MenuItemBenutzerdefiniert2Click", TArt::Ersetzen, "RESERVE2", DBE_REPL_TEXT, nullptr},
    {"MenuItemBenutzerdefiniert3Click", TArt::Ersetzen, "RESERVE3", DBE_REPL_TEXT, nullptr},
    {"MenuItemErzeugungsdatumClick", TArt::Ersetzen, "AUFNDATUM", DBE_REPL_DATE, nullptr},
    {"AlleLabelnamenErsetzen1Click", TArt::Ersetzen, "LABEL", DBE_REPL_TEXT, nullptr},
    {"BildMarkieren1Click", TArt::Methode, nullptr, 0, &TMainForm::BildMarkieren1Click},
    {"FeldWerteersetzen1Click", TArt::Methode, nullptr, 0, &TMainForm::FeldWerteersetzen1Click},
    {"Kurzbeschreibungeingeben1Click", TArt::Methode, nullptr, 0, &TMainForm::Kurzbeschreibungeingeben1Click},
    {"AlleBilderSaetzeLoeschen1Click", TArt::Methode, nullptr, 0, &TMainForm::AlleBilderSaetzeLoeschen1Click},
    {"AlleBilderSaetzeZurueckholen1Click", TArt::Methode, nullptr, 0, &TMainForm::AlleBilderSaetzeZurueckholen1Click},
    {"BilderDBFpacken1Click", TArt::Methode, nullptr, 0, &TMainForm::BilderDBFpacken1Click},
    {"WelcheBildersindverfuegbarClick", TArt::Methode, nullptr, 0, &TMainForm::WelcheBildersindverfuegbarClick},
    {"DateigroesseVomAktellenSatzCheckenClick", TArt::Methode, nullptr, 0,
     &TMainForm::DateigroesseVomAktellenSatzCheckenClick},
    {"BilderDieNichtMehrVorhandenSindAustragen1Click", TArt::Methode, nullptr, 0,
     &TMainForm::BilderDieNichtMehrVorhandenSindAustragen1Click},
    {"Bilderzaehlen1Click", TArt::Methode, nullptr, 0, &TMainForm::Bilderzaehlen1Click},
    {"GroessedereingetragenenBilderneuermitteln1Click", TArt::Methode, nullptr, 0,
     &TMainForm::GroessedereingetragenenBilderneuermitteln1Click},
    {"BildermitgleicherGroesseermitteln1Click", TArt::Methode, nullptr, 0,
     &TMainForm::BildermitgleicherGroesseermitteln1Click},
    {"DoppelteBilder1Click", TArt::Methode, nullptr, 0, &TMainForm::DoppelteBilder1Click},
    {"Bildumbenennen1Click", TArt::Methode, nullptr, 0, &TMainForm::Bildumbenennen1Click},
    {"AngezeigteBilderumbenennen1Click", TArt::Methode, nullptr, 0, &TMainForm::AngezeigteBilderumbenennen1Click},
    {"VerschobeneBildersuchenundPfadneusetzen1Click", TArt::Methode, nullptr, 0,
     &TMainForm::VerschobeneBildersuchenundPfadneusetzen1Click},
    {"Vorschaubilderneuerzeugen1Click", TArt::Methode, nullptr, 0, &TMainForm::Vorschaubilderneuerzeugen1Click},
    {"VorschaubildNeuerzeugen1Click", TArt::Methode, nullptr, 0, &TMainForm::VorschaubildNeuerzeugen1Click},
};

// Linear, case-sensitive search with strcmp, so name must not be null. The pointer returned points
// into the static table and stays valid for the program's run.
const TWartungsEintrag* WartungSuchen(const char* name)
{
    for (const TWartungsEintrag& e : kWartung)
        if (std::strcmp(e.Name, name) == 0)
            return &e;
    return nullptr;
}

}  // namespace

// Lets a caller test a name before asking WartungsHandler, which returns an empty handler for
// unknown names.
bool TMainForm::WartungsHandlerVorhanden(const char* name) { return WartungSuchen(name) != nullptr; }

// Builds the handler for a name from kWartung. Unknown names give an empty TNotifyEvent.
TNotifyEvent TMainForm::WartungsHandler(const char* name)
{
    const TWartungsEintrag* e = WartungSuchen(name);
    if (!e)
        return {};
    // Name and field are converted once here and captured by value in the returned closures.
    // Methode entries have no field, hence the fallback to an empty string.
    const QString handler = QString::fromLatin1(e->Name);
    const QString feld = QString::fromLatin1(e->Feld ? e->Feld : "");
    switch (e->Art) {
    case TArt::Methode: {
        const auto m = e->Methode;
        // The closure holds this and the member pointer, so the returned handler may only be
        // called while the window lives.
        return [this, m](TObject* sender) { (this->*m)(sender); };
    }
    // Setzen and BisEnde pass false as the third argument to WartungsRahmen, and Entfernen passes
    // true. The work itself goes in as a lambda that returns the TLauf of the forwarded method.
    case TArt::Setzen:
        return [this, handler, feld](TObject* s) {
            // The inner lambda captures feld and this by reference from the outer closure. It is
            // valid while the outer closure is still running.
            wartung_->WartungsRahmen(s, handler, false, [&] { return AlleBilderSaetzeMarkieren2(feld); });
        };
    case TArt::BisEnde:
        return [this, handler, feld](TObject* s) {
            wartung_->WartungsRahmen(s, handler, false, [&] { return BilderSaetzeBisEOFMarkieren2(feld); });
        };
    case TArt::Entfernen:
        return [this, handler, feld](TObject* s) {
            wartung_->WartungsRahmen(s, handler, true, [&] { return AlleBilderMarkierungenEntfernen2(feld); });
        };
    // Replacements skip WartungsRahmen. FeldWertUebernehmen gets the sender, the field name and
    // the DBE_REPL_* type of the entry.
    case TArt::Ersetzen: {
        const int typ = e->Typ;
        return [this, feld, typ](TObject* s) { wartung_->FeldWertUebernehmen(s, feld, typ); };
    }
    }
    // Reached only when Art holds a value outside the five cases, and then yields an empty
    // handler.
    return {};
}
