// TBilderWartung: the frame every bulk command shares (sound, guards,
// stopwatch, log lines, closing message, Esc), the walk over entries, the
// three marks set and cleared for many entries at once, the toggle of the
// user mark and its check boxes, and the replacement of one field's value
// in every shown entry.
#include "mainwindow/bilder_wartung_teile.h"

#include "datagrid/dk_table.h"
#include "dialogs/small_forms.h"
#include "platform/core/win1252.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/dbf/dbe.h"
#include "platform/ui/com_ctrls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ext_ctrls.h"
#include "platform/ui/menus.h"
#include "shared/general_dates.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"

// ---------------------------------------------------------------------------
// Pieces of the frame
// ---------------------------------------------------------------------------

TBusyFenster::TBusyFenster(TProgrammDienste& umgebung, bool zeigen)
{
    // When `zeigen` is false no window is made and `fenster_` stays empty, so `Verbergen` does
    // nothing; the mark walks rely on this to run without a busy window.
    if (!zeigen)
        return;
    // The window is owned by `fenster_` from here on and goes away with the `TBusyFenster`. Any
    // key handler it already had is kept and still called.
    auto* meldung = new TMeldungForm(nullptr);
    fenster_.reset(meldung);
    // Esc in the busy window stops the command as Esc in the main window does.
    const auto vorher = meldung->OnKeyDown;
    // The lambda holds the services by reference, so they must outlive this window. Esc only
    // raises the abort flag; the walk reads that flag through `TWartungsAnzeige::Abbruch`.
    meldung->OnKeyDown = [&umgebung, vorher](TObject* sender, Word& key, TShiftState shift) {
        if (key == VK_ESCAPE)
            umgebung.AbbruchSetzen(true);
        if (vorher)
            vorher(sender, key, shift);
    };
    meldung->Show();
    // Pumping messages once lets the window paint before the walk starts.
    Application->ProcessMessages();
}

TBusyFenster::~TBusyFenster() = default;

void TBusyFenster::Verbergen()
{
    if (fenster_)
        fenster_->Hide();
}

// Field names and values handed to the `dbe_` calls go through this Windows-1252 encoding first.
QByteArray EngineText(const QString& text) { return Win1252EncodeOrThrow(text); }

bool LogischSchreiben(const char* feld, bool wert)
{
    // A logical field is written as the single character 'T' or 'F'. The write counts as done only
    // when `dbe_Replace` returns 1.
    const char c = wert ? 'T' : 'F';
    return dbe_Replace(feld, DBE_REPL_LOGICAL, &c) == 1;
}

TBilderWartung::TSperre::TSperre(TBilderWartung& wartung) : wartung_(wartung)
{
    // A second command is refused here and `gesperrt_` stays false. The destructor then leaves
    // `aktiv_` alone, so the running command keeps its lock.
    if (wartung_.aktiv_) {
        ShowMessage(QStringLiteral("Bitte warten Sie, bis die laufende Bearbeitung beendet ist!"));
        return;
    }
    wartung_.aktiv_ = true;
    gesperrt_ = true;
    // Only a command that got the lock starts a new record in `lauf_`, so a refused one cannot
    // reset the running command's record.
    wartung_.lauf_.Beginnen();
}

TBilderWartung::TSperre::~TSperre()
{
    if (gesperrt_)
        wartung_.aktiv_ = false;
}

TBilderWartung::TBilderWartung(TOffenesAlbum& album, TAlbumAnsicht& ansicht, TProgrammDienste& dienste,
                               TWartungsUmgebung& umgebung)
    : album_(album), bereich_(album.Bilder()), ansicht_(ansicht), d_(dienste), u_(umgebung),
      lauf_(album.Bilder(), dienste)
{
    // The Esc sound plays only with the `PRGWave` setting on. The file name is appended directly
    // to the trimmed folder setting, so that setting must end in a separator.
    lauf_.EscTon = [this] {
        if (u_.Einstellungswerte().Bool("PRGWave"))
            d_.WavSpielen(u_.Einstellungswerte().Text("PRGWavePfad").trimmed() + QStringLiteral("TUTMIRLEID.WAV"));
    };
}

TBilderWartung::~TBilderWartung() = default;

TdkTable* TBilderWartung::Tabelle() const { return bereich_.Tabelle(); }

TDbe* TBilderWartung::Dbe() const { return bereich_.Dbe(); }

void TBilderWartung::Ton(TObject* Sender)
{
    // The sender's `Tag` selects the sound; a sender that is not a component plays nothing.
    if (auto* c = dynamic_cast<TComponent*>(Sender))
        d_.TonSpielen(c->Tag);
}

// Reads the stopwatch that `WartungsRahmen` started with "START".
QString TBilderWartung::ZeitMeldung() { return StopUhr(QStringLiteral("STOP")); }

void TBilderWartung::WartungsProtokoll(const QString& text) { d_.Protokoll(QStringLiteral("Info"), text); }

namespace {

// The main window's gauge and busy window around a walk; Esc is the main
// window's abort flag.
class TWartungsAnzeige : public TLaufAnzeige {
public:
    TWartungsAnzeige(TAlbumAnsicht& ansicht, TProgrammDienste& dienste, TBusyFenster& busy)
        : ansicht_(ansicht), d_(dienste), busy_(busy)
    {
    }
    void Fortschritt(int gesamt, int aktuell) override
    {
        // On the last step the gauge is not moved again; only pending messages are handled, so the
        // window stays responsive until `Verbergen` hides the gauge.
        if (aktuell != gesamt)
            ansicht_.Fortschritt(gesamt, aktuell);
        else
            Application->ProcessMessages();
    }
    void Verbergen() override
    {
        busy_.Verbergen();
        ansicht_.FortschrittVerbergen();
    }
    bool Abbruch() override { return d_.AbbruchGedrueckt(); }
    // The abort flag is cleared once the walk has acted on it; otherwise the next command would
    // stop at its first entry.
    void AbbruchVerbraucht() override
    {
        busy_.Verbergen();
        d_.AbbruchSetzen(false);
    }

private:
    TAlbumAnsicht& ansicht_;
    TProgrammDienste& d_;
    TBusyFenster& busy_;
};

}  // namespace

TBilderWartung::TLauf TBilderWartung::SaetzeAbarbeiten(TBusyFenster& busy, const std::vector<uint32_t>& saetze,
                                                       const QString& escLog, const QString& escText, bool ton,
                                                       const std::function<TSchritt()>& schritt,
                                                       bool geloeschteAuslassen,
                                                       const std::function<bool()>& vorDemFestschreiben)
{
    // A new gauge adapter is made for each walk and lives only for this call, because it refers to
    // this walk's `busy`.
    TWartungsAnzeige anzeige(ansicht_, d_, busy);
    return lauf_.Abarbeiten(anzeige, saetze, {escLog, escText, ton}, schritt, {geloeschteAuslassen, false},
                            vorDemFestschreiben);
}

TBilderWartung::TLauf TBilderWartung::AngezeigteAbarbeiten(const QString& name, const QString& escLog,
                                                           const std::function<TSchritt()>& schritt,
                                                           const std::function<bool()>& vorDemFestschreiben)
{
    // A pending edit is posted first so the walk sees it and the record can be moved.
    Dbe()->PostIfEditing();
    // Every shown entry is known before the first is changed: a command that
    // cannot reach them all changes none, and the view stays as it is.
    std::vector<uint32_t> saetze;
    if (!lauf_.Angezeigte(saetze))
        return TLauf::Fehler;
    // The busy window appears only when the options ask for it.
    TBusyFenster busy(d_, u_.Optionen().CheckBoxBerabeitungsMeldung);
    TAnzeigeRuht ruht(lauf_, name);
    // The current record is remembered so `Zurueck` can return to it after the walk.
    const uint32_t gemerkt = Dbe()->RecNo();
    const TLauf lauf =
        SaetzeAbarbeiten(busy, saetze, escLog, QStringLiteral("ESC gedrückt, abgebrochen!"), false, schritt, true,
                         vorDemFestschreiben);
    // Return first, then refresh. Both are closing steps, so a failure is recorded by `lauf_`
    // rather than thrown away, and the walk's outcome is still returned.
    lauf_.Zurueck(name, gemerkt);
    lauf_.Nachlauf(name, [&] { Tabelle()->Refresh(); });
    ruht.Ende();
    return lauf;
}

void TBilderWartung::WartungsAbschluss(const QString& name)
{
    const bool zeit = u_.Optionen().CheckBoxBearbeitungszeitAnzeigen;
    // Example: with the time shown, handler "X" logs "X(), Bearbeitungszeit = …"; otherwise it
    // logs "X(), Fertig !".
    const QString text = zeit ? QStringLiteral("Bearbeitungszeit = ") + ZeitMeldung() : QStringLiteral("Fertig !");
    if (!zeit) {
        d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Fertig !"));
    } else {
        // Two of the handlers write their name with a doubled bracket.
        const bool doppelt = name == QLatin1String("AlleAngezeigtenCDRMarkierungenSetzenClick") ||
                             name == QLatin1String("AlleAngezeigtenHTMLMarkierungenSetzenClick");
        d_.Protokoll(QStringLiteral("Info"),
                     name + (doppelt ? QStringLiteral("((") : QStringLiteral("(")) + QStringLiteral("), ") + text);
    }
    // A message box appears only when the time is shown, when the all-messages option is on, or
    // when a closing step failed and the user must hear of it.
    if (zeit || u_.Optionen().CheckBoxAlleMeldungen || lauf_.NachlaufFehlgeschlagen())
        AbschlussHinweis(QStringLiteral("Abschlußmeldung"), text, 100);
}

void TBilderWartung::AbschlussHinweis(const QString& titel, const QString& text, int breite)
{
    // Every entry was done, but the view still shows the album as it was:
    // the user is told so, in the one message of the command (once).
    if (lauf_.NachlaufMelden(text))
        return;
    if (titel.isEmpty()) {
        ShowMessage(text);
    } else {
        d_.Hinweis(titel, text, breite);
    }
}

void TBilderWartung::WartungsRahmen(TObject* Sender, const QString& name, bool entfernen,
                                    const std::function<TLauf()>& worker)
{
    Ton(Sender);
    ansicht_.GridSeiteZeigen();
    // Without an open album the command ends after the sound and the grid page, before the lock is
    // taken, so `Aktiv()` never changes.
    if (!album_.Offen())
        return;
    TSperre sperre(*this);
    if (!sperre)
        return;
    // The clear commands log their start before the stopwatch runs; the others log their line
    // here, before the worker.
    if (entfernen)
        d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Funktion gestartet !"));
    StopUhr(QStringLiteral("START"));
    if (!entfernen)
        d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Fertig !"));
    const TLauf lauf = worker();
    // A walk that stopped has told why (and what it did).
    if (lauf != TLauf::Fertig)
        return;
    // Only the clear commands re-read the table and mark the thumbnails stale, because their walk
    // can change which entries are shown.
    if (entfernen) {
        lauf_.Nachlauf(name, [this] { Tabelle()->Refresh(); });
        ansicht_.VorschaubilderVeraltet();
    }
    WartungsAbschluss(name);
}

// ---------------------------------------------------------------------------
// Marks
// ---------------------------------------------------------------------------

TBilderWartung::TLauf TBilderWartung::MarkSchleife(const QString& name, const QString& feld, TMarkWalk walk)
{
    // A read-only album ends the command as an abort, before any entry is collected.
    if (lauf_.NurLesenAbgelehnt(QStringLiteral("die Markierungen können nicht geändert werden")))
        return TLauf::Abbruch;
    Dbe()->PostIfEditing();
    // The two set walks write true and the clear walk writes false.
    const bool wert = walk != TMarkWalk::Entfernen;
    const uint32_t gemerkt = Dbe()->RecNo();
    const QByteArray feldName = EngineText(feld);
    // The entries are known before the first is written: a walk that cannot
    // reach them all writes none. The clear command visits the entries
    // whose mark is set, whatever filter is in force.
    std::vector<uint32_t> saetze;
    // Shown entries, entries from the current record on, or every entry whose field is set. For
    // the clear walk this last set is independent of the filter, so hidden marks are cleared too.
    const bool gesammelt = walk == TMarkWalk::Angezeigte ? lauf_.Angezeigte(saetze)
                           : walk == TMarkWalk::BisEnde  ? lauf_.AbSatz(gemerkt, saetze)
                                                         : lauf_.MitFeld(feldName.constData(), saetze);
    if (!gesammelt) {
        lauf_.FehlerMelden(name);
        return TLauf::Fehler;
    }
    const QString escText = walk == TMarkWalk::Entfernen ? QStringLiteral("ESC gedrückt, Funktion abgebrochen!")
                                                         : QStringLiteral("ESC gedrückt, abgebrochen!");
    // This verb is what the walk's reports say was done to the entries.
    lauf_.VerbSetzen(QStringLiteral("geändert"));
    TLauf lauf = TLauf::Fertig;
    {
        TSanduhr sanduhr;
        TAnzeigeRuht ruht(lauf_, name);
        QString filterVorher;
        if (walk == TMarkWalk::Entfernen) {
            // The filter in force comes back whole afterwards, read again
            // over the changed marks.
            filterVorher = Dbe()->DBFilter();
            // A filter that is only ".not. deleted()" (any case, any spaces around) is cleared, so
            // the later `Query` runs with an empty filter. Any other filter, such as one on
            // MARKIERT, is queried again and re-evaluated over the new marks.
            if (filterVorher.trimmed().compare(QLatin1String(".not. deleted()"), Qt::CaseInsensitive) == 0)
                filterVorher.clear();
        }
        // Mark walks show no busy window; the gauge in the main window is their only progress.
        TBusyFenster ohneFenster(d_, false);
        // By record number: writing the field never moves an entry within
        // the walk. An entry whose mark stands as wanted is left as it is.
        lauf = SaetzeAbarbeiten(ohneFenster, saetze, QString(), escText, walk != TMarkWalk::Entfernen, [&] {
            // An entry already at the wanted value counts as unchanged and is not written.
            if ((dbe_GetLogical(feldName.constData()) != 0) == wert)
                return TSchritt::Unveraendert;
            return LogischSchreiben(feldName.constData(), wert) ? TSchritt::Geaendert : TSchritt::Fehler;
        });
        // The filter is set again before the return and the refresh, so both work on the re-read
        // set.
        if (walk == TMarkWalk::Entfernen)
            lauf_.Nachlauf(name, [&] { Dbe()->Query(filterVorher); },
                           QStringLiteral("der Filter konnte danach nicht wieder gesetzt werden"));
        lauf_.Zurueck(name, gemerkt);
        lauf_.Nachlauf(name, [this] { Tabelle()->Refresh(); });
        lauf_.Nachlauf(name, [this] { ansicht_.SatzAnzahlZeigen(); });
    }
    // The walk's outcome is reported here, after all closing steps have run.
    lauf_.Melden(name, lauf);
    return lauf;
}

TBilderWartung::TLauf TBilderWartung::AlleBilderSaetzeMarkieren2(const QString& Feld)
{
    // The grid's column layout is saved before the walk and read back afterwards, whatever the
    // walk's outcome.
    ansicht_.GridLayoutSichern();
    const TLauf lauf = MarkSchleife(QStringLiteral("AlleBilderSaetzeMarkieren2"), Feld, TMarkWalk::Angezeigte);
    ansicht_.GridLayoutZuruecklesen();
    return lauf;
}

TBilderWartung::TLauf TBilderWartung::BilderSaetzeBisEOFMarkieren2(const QString& Feld)
{
    ansicht_.GridLayoutSichern();
    const TLauf lauf = MarkSchleife(QStringLiteral("BilderSaetzeBisEOFMarkieren2"), Feld, TMarkWalk::BisEnde);
    ansicht_.GridLayoutZuruecklesen();
    return lauf;
}

TBilderWartung::TLauf TBilderWartung::AlleBilderMarkierungenEntfernen2(const QString& Feld)
{
    ansicht_.GridLayoutSichern();
    const TLauf lauf = MarkSchleife(QStringLiteral("AlleBilderMarkierungenEntfernen2"), Feld, TMarkWalk::Entfernen);
    ansicht_.GridLayoutZuruecklesen();
    return lauf;
}

void TBilderWartung::BildMarkieren1Click(TObject* Sender)
{
    (void)Sender;
    if (!album_.Offen())
        return;
    // The record is put into edit state unless it is already editing or inserting; calling `Edit`
    // again there is avoided.
    if (Tabelle()->State() != dsEdit && Tabelle()->State() != dsInsert)
        Tabelle()->Edit();
    // The mark is toggled from the stored value, and the menu check follows the new value before
    // the field is written.
    const bool neu = !Tabelle()->FieldByName(QStringLiteral("MARKIERT"))->AsBoolean();
    if (TMenuItem* item = d_.Menuepunkt(QStringLiteral("BildMarkieren1")))
        item->SetChecked(neu);
    Tabelle()->FieldByName(QStringLiteral("MARKIERT"))->SetAsBoolean(neu);
    Dbe()->PostIfEditing();
    Application->ProcessMessages();
    Tabelle()->Refresh();
    // When the filter mentions MARKIERT, the toggled entry may enter or leave the view. The
    // thumbnails become stale and the count is shown again.
    if (Dbe()->DBFilter().toUpper().contains(QLatin1String("MARKIERT"))) {
        ansicht_.VorschaubilderVeraltet();
        TableBilderMARKIERTChange();
    }
}

void TBilderWartung::TableBilderMARKIERTChange()
{
    Dbe()->PostIfEditing();
    // Example: 12 entries passing the query out of 40 gives "12 von 40 Einträge angezeigt".
    ansicht_.SatzAnzahlTextZeigen(QString::number(Dbe()->QueryRecCount()) + QStringLiteral(" von ") +
                                  QString::number(bereich_.Eintraege()) + QStringLiteral(" Einträge angezeigt"));
}

// ---------------------------------------------------------------------------
// Field value replacement
// ---------------------------------------------------------------------------

TBilderWartung::TLauf TBilderWartung::AlleBilderSaetzeErsetzen(const QString& Feld, const QString& Wert, int FeldTyp)
{
    if (!album_.Offen() || lauf_.NurLesenAbgelehnt(QStringLiteral("seine Einträge können nicht geändert werden")))
        return TLauf::Abbruch;
    // An empty value empties the field in every shown entry, so the user must confirm it first.
    // "No" ends the command before the lock is taken.
    if (Wert.isEmpty() &&
        MessageDlg(
            QStringLiteral("Keine Eingabe vorhanden, es würden jetzt alle Felder gelöscht/geleert, fortfahren ?"),
            mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
        return TLauf::Abbruch;
    // The lock is taken after the dialogs, so declining one never holds `Aktiv()`.
    TSperre sperre(*this);
    if (!sperre)
        return TLauf::Abbruch;
    d_.Protokoll(QStringLiteral("Info"), QStringLiteral("AlleBilderSaetzeErsetzen(), Funktion aufgerufen, Feldname=") +
                                             Feld + QStringLiteral(", Wert=") + Wert + QStringLiteral(" ,FeldTyp=") +
                                             QString::number(FeldTyp));
    const QString name = QStringLiteral("AlleBilderSaetzeErsetzen");
    Dbe()->PostIfEditing();
    const QByteArray feld = EngineText(Feld);
    const QByteArray wert = EngineText(Wert);
    // Every shown entry once, all known before the first is written: a
    // command that cannot reach them all changes none.
    std::vector<uint32_t> saetze;
    if (!lauf_.Angezeigte(saetze)) {
        lauf_.FehlerMelden(name);
        return TLauf::Fehler;
    }
    lauf_.VerbSetzen(QStringLiteral("geändert"));
    TLauf lauf = TLauf::Fertig;
    {
        TBusyFenster busy(d_, u_.Optionen().CheckBoxBerabeitungsMeldung);
        TSanduhr sanduhr;
        TAnzeigeRuht ruht(lauf_, name);
        const uint32_t gemerkt = Dbe()->RecNo();
        // The walk goes by record number, so an order by the replaced field
        // cannot move entries under it.
        lauf = SaetzeAbarbeiten(
            busy, saetze, name + QStringLiteral("(), ESC gedrückt, Funktion abgebrochen!"),
            QStringLiteral("ESC gedrückt, Funktion abgebrochen!"), true, [&] {
                int ok = 1;
                // Text and date values are passed to the engine as they stand. For a logical
                // field, "TRUE" in any case writes true and anything else writes false. For any
                // other type nothing is written and `ok` stays 1.
                if (FeldTyp == DBE_REPL_TEXT || FeldTyp == DBE_REPL_DATE)
                    ok = dbe_Replace(feld.constData(), FeldTyp, wert.constData());
                else if (FeldTyp == DBE_REPL_LOGICAL)
                    ok = LogischSchreiben(feld.constData(), Wert.toUpper() == QLatin1String("TRUE"));
                return ok == 1 ? TSchritt::Geaendert : TSchritt::Fehler;
            });
        // The busy window goes before the closing steps, so their messages are not hidden behind
        // it.
        busy.Verbergen();
        // (The walk kept the full-text entries of the records it wrote.)
        lauf_.Zurueck(name, gemerkt);
        lauf_.Nachlauf(name, [this] { Tabelle()->Refresh(); });
        lauf_.Nachlauf(name, [this] { ansicht_.SatzAnzahlZeigen(); });
        ruht.Ende();
        // The grid layout is read back as a closing step after the grid's controls are released,
        // so a failure there is reported with the others.
        lauf_.Nachlauf(name, [this] { ansicht_.GridLayoutZuruecklesen(); });
    }
    // Example: with 25 shown entries the closing text is "Es wurden alle 25 angezeigten Einträge
    // geändert.".
    if (!lauf_.Melden(name, lauf))
        lauf_.NachlaufMelden(QStringLiteral("Es wurden alle %1 angezeigten Einträge geändert.").arg(saetze.size()));
    return lauf;
}

void TBilderWartung::FeldWerteersetzen1Click(TObject* Sender)
{
    Ton(Sender);
    ansicht_.GridSeiteZeigen();
    ShowMessage(QStringLiteral("Manche Felder können global mit einem anderen Wert ersetzt werden, drücken Sie dafür "
                               "über diesen Feldern die rechte Maustaste....."));
}

void TBilderWartung::Kurzbeschreibungeingeben1Click(TObject* Sender)
{
    Ton(Sender);
    if (!Tabelle()->Active())
        return;
    // The dialog opens with the current description, trimmed. Cancel leaves the field and the
    // record's state as they were.
    QString text = Tabelle()->FieldByName(QStringLiteral("SHORTDESC"))->AsString().trimmed();
    if (!InputQuery(QStringLiteral("Eingabedialogfenster"), QStringLiteral("Geben Sie eine Kurzbeschreibung ein"),
                    text))
        return;
    if (Tabelle()->State() != dsEdit && Tabelle()->State() != dsInsert)
        Tabelle()->Edit();
    Tabelle()->FieldByName(QStringLiteral("SHORTDESC"))->SetAsString(text);
    Tabelle()->Post();
}

void TBilderWartung::FeldWertUebernehmen(TObject* Sender, const QString& Feld, int FeldTyp)
{
    Ton(Sender);
    // On an inactive table only `album_.Offen()` is called and no replacement runs.
    if (!Tabelle()->Active()) {
        album_.Offen();
        return;
    }
    TField* f = Tabelle()->FieldByName(Feld);
    QString wert;
    // A logical value is passed as "TRUE" or "FALSE", the strings the logical branch of
    // `AlleBilderSaetzeErsetzen` tests for.
    if (FeldTyp == DBE_REPL_LOGICAL)
        wert = f->AsBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    else
        wert = f->AsString();
    AlleBilderSaetzeErsetzen(Feld, wert, FeldTyp);
}

// ---------------------------------------------------------------------------
// The mark check boxes of the single-record view
// ---------------------------------------------------------------------------

namespace {

// A sender that is not a component gives Tag 0.
long TagVon(TObject* Sender)
{
    const auto* c = dynamic_cast<TComponent*>(Sender);
    return c ? c->Tag : 0;
}

}  // namespace

void TBilderWartung::DBCheckBoxBildMarkiertMouseUp(TObject* Sender, TMouseButton Button)
{
    d_.TonSpielen(TagVon(Sender));
    // The click itself has changed the mark; the field's change handler
    // posted it.
    if (Button == mbLeft)
        ShowMessage(QStringLiteral("Kreuzen Sie dieses Feld bitte in der Tabelle an..."));
}

void TBilderWartung::DBCheckBoxPostMouseUp(TObject* Sender, TMouseButton Button)
{
    d_.TonSpielen(TagVon(Sender));
    // The click is posted only with the left button and an open table.
    if (Button == mbLeft && Tabelle()->Active())
        Tabelle()->Post();
}

void TBilderWartung::DBCheckBoxBildImZugriffMouseUp()
{
    // Only the availability test writes this field; the box stays as it was.
    ShowMessage(QStringLiteral("Dieses Feld kann nicht manuell verändert werden!"));
}

void TBilderWartung::AufSichtbarenEintrag()
{
    // This acts only when the table is active, an index order is in force and the current record
    // is deleted. It steps one record forward, or to the last one at the end.
    if (!Tabelle()->Active() || Dbe()->IndexOrd() == 0 || !Dbe()->Deleted())
        return;
    Dbe()->Skip(1);
    if (Dbe()->Eof())
        Dbe()->GoBottom();
    Tabelle()->Refresh();
}

void TBilderWartung::MarkFeldEreignisSetzen(TDataSet* DataSet)
{
    // When the dataset has no MARKIERT field, no handler is attached. Otherwise every change of
    // that field posts it and redraws the entry count.
    if (TField* f = DataSet->FindField(QStringLiteral("MARKIERT")))
        f->OnChange = [this](TField*) { TableBilderMARKIERTChange(); };
}
