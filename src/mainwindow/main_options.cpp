/*
 * Connects the options dialog to the main window. TMainFormOptionen answers the dialog's calls: it
 * reads and writes the settings at the INI path, applies hint timings, reports the album's folder
 * and list files, keeps the pick lists and target pictures handed over, and moves fonts between
 * the dialog and the main window's controls by category. TMainFormOptionenDialog builds the dialog
 * once with that bridge. For its whole lifetime it points the main window at the dialog's settings
 * store, and it clears that pointer when it goes.
 */
#include "mainwindow/main_options.h"

#include "datagrid/dk_table.h"
#include "dialogs/program_options.h"
#include "mainwindow/main_form.h"
#include "platform/ui/com_ctrls.h"
#include "platform/ui/std_ctrls.h"
#include "shared/qk_ini.h"

QString TMainFormOptionen::IniDatei() const { return form_.QKINI_Prog->IniPath(); }

// The order matters. The message time is taken from the settings just read, and the folders are
// created only after the paths are known.
void TMainFormOptionen::EinstellungenLesen(TProgrammEinstellungen& e)
{
    e.Lesen(IniDatei());
    form_.Dienste().Lauf().AnzeigeZeitSetzen(e.Zahl(QStringLiteral("RequesterAnzeigeZeit")));
    e.OrdnerAnlegen();
}

void TMainFormOptionen::EinstellungenSchreiben(const TProgrammEinstellungen& e) { e.Schreiben(IniDatei()); }

// Only the sound number is passed on; the flag plays no part.
void TMainFormOptionen::PrgWavSpielen(int nummer, int) { form_.PrgWavSpielen(nummer); }

void TMainFormOptionen::FeldfarbenSetzen() { form_.FeldfarbenSetzen(); }

void TMainFormOptionen::AlbumTabelleAktualisieren()
{
    if (form_.TableBilder->Active())
        form_.TableBilder->Refresh();
}

void TMainFormOptionen::HintZeitenSetzen(int pauseMs, int hidePauseMs)
{
    Application->HintPause = pauseMs;
    Application->HintHidePause = hidePauseMs;
}

// MouseHintTime is in seconds, and 0 means a 200 ms default. For example, 2 gives 2000 ms.
// HintHidePause is also in seconds, and 0 passes 0 on unchanged.
void TMainFormOptionen::OptionenAnwenden()
{
    const TProgrammEinstellungen* e = form_.ProgrammOptionen();
    Application->ShowHint = e->Bool(QStringLiteral("Maushilfe"));
    const int pause = e->Zahl(QStringLiteral("MouseHintTime"));
    HintZeitenSetzen(pause == 0 ? 200 : pause * 1000, e->Zahl(QStringLiteral("HintHidePause")) * 1000);
}

QString TMainFormOptionen::BilderDBFPfad() const
{
    return form_.BereichBilder().Ordner();
}

QString TMainFormOptionen::GruppenListeDatei() const
{
    return form_.BereichBilder().Dateien().Gpr();
}

QString TMainFormOptionen::QuellenListeDatei() const
{
    return form_.BereichBilder().Dateien().Qul();
}

bool TMainFormOptionen::AlbumNurLesen() const { return form_.BereichBilder().NurLesen(); }

// Only lists 0 and 1 exist. Any other index is ignored, which keeps writes inside the two-element
// array.
void TMainFormOptionen::PickListeSetzen(int liste, const QStringList& eintraege)
{
    if (liste == 0 || liste == 1)
        PickListe[liste] = eintraege;
}

// A null list leaves the stored target pictures as they were.
void TMainFormOptionen::ZielverzeichnisSetzen(const QString&, const TStringList* bmpDateien)
{
    if (bmpDateien)
        ZielBilder.Assign(*bmpDateien);
}

namespace {

// Whether a component takes the font of a font combo entry (1..8).
bool NimmtSchrift(int index, TComponent* c)
{
    // Entry 4 goes to labels, 5 to status bars, 7 to check boxes and 8 to radio buttons. Every
    // other index matches nothing, so getting a font returns only the starting font and setting a
    // font changes no control.
    switch (index) {
    case 4:
        return dynamic_cast<TLabel*>(c) != nullptr;
    case 5:
        return dynamic_cast<TStatusBar*>(c) != nullptr;
    case 7:
        return dynamic_cast<TCheckBox*>(c) != nullptr;
    case 8:
        return dynamic_cast<TRadioButton*>(c) != nullptr;
    default:
        // The data-aware grids, edits and combos of entries 1, 2, 3 and 6
        // are not on this main window.
        return false;
    }
}

}  // namespace

// The starting font is the status bar's for entry 5 and the form's otherwise. The first matching
// component then overrides it if it is a control. The loop stops at that first match either way.
void TMainFormOptionen::SchriftHolen(int index, TFont& schrift)
{
    schrift.Assign(index == 5 ? form_.StatusBarBilder1->Font() : form_.Font());
    for (int i = 0; i < form_.ComponentCount(); ++i)
        if (NimmtSchrift(index, form_.Components(i))) {
            if (auto* c = dynamic_cast<TControl*>(form_.Components(i)))
                schrift.Assign(c->Font());
            return;
        }
}

void TMainFormOptionen::SchriftZuweisen(int index, const TFont& schrift)
{
    // Every matching control gets the font. Pending events are processed on each pass, so the
    // window keeps repainting during a long loop.
    for (int i = 0; i < form_.ComponentCount(); ++i) {
        Application->ProcessMessages();
        if (NimmtSchrift(index, form_.Components(i)))
            if (auto* c = dynamic_cast<TControl*>(form_.Components(i)))
                c->SetFont(&schrift);
    }
}

// The full-size view and its caption window are not part of this main
// window; the view reads the stored font and colour when it opens.
void TMainFormOptionen::TextVollbildSetzen(const TFont* schrift, TColor farbe)
{
    form_.TextVollbildAnpassen(schrift, farbe);
}

// The same help context opens whatever topic is asked for.
void TMainFormOptionen::Hilfe(const QString&)
{
    // The help topics belong to the options dialog's help context.
    Application->HelpContext(320);
}

// ---------------------------------------------------------------------------

TMainFormOptionenDialog::TMainFormOptionenDialog(TMainForm& form)
    : form_(form), anbindung_(form), dialog_(std::make_unique<TProgrammOptionen>(nullptr, anbindung_))
{
    // Members are built in declaration order, so anbindung_ exists before the dialog receives it.
    // Only once the dialog exists can the main window be pointed at its store.
    form_.SetProgrammOptionen(&dialog_->Einstellungen());
}

// The pointer is cleared in the body, before dialog_ is destroyed. The main window therefore never
// holds a pointer to a store that is gone.
TMainFormOptionenDialog::~TMainFormOptionenDialog() { form_.SetProgrammOptionen(nullptr); }

void TMainFormOptionenDialog::Einstellungen1Click(TObject*) { dialog_->Zeigen(rtAllgemein); }

void TMainFormOptionenDialog::OptionenBilder1Click(TObject*)
{
    // After the dialog returns, the playlist and source lists are read again from its memos.
    dialog_->Zeigen(-1);
    dialog_->ReadPlayListFromMemo();
    dialog_->ReadQuellenFromMemo();
}

void TMainFormOptionenDialog::Optionen1Click(TObject*)
{
    // Hints are switched off after the dialog returns, whatever the Maushilfe setting says.
    dialog_->Zeigen(rtBilder);
    Application->ShowHint = false;
}
