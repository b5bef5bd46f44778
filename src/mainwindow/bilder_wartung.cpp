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

TAlbumBereich::TAlbumBereich(TDataSet* table) : vorher_(dbe_Select(static_cast<uint16_t>(table->Handle()))) {}

TAlbumBereich::~TAlbumBereich() { dbe_Select(vorher_); }

TBusyFenster::TBusyFenster(TProgrammDienste& umgebung, bool zeigen)
{
    if (!zeigen)
        return;
    auto* meldung = new TMeldungForm(nullptr);
    fenster_.reset(meldung);
    // Esc in the busy window stops the command as Esc in the main window does.
    const auto vorher = meldung->OnKeyDown;
    meldung->OnKeyDown = [&umgebung, vorher](TObject* sender, Word& key, TShiftState shift) {
        if (key == VK_ESCAPE)
            umgebung.AbbruchSetzen(true);
        if (vorher)
            vorher(sender, key, shift);
    };
    meldung->Show();
    Application->ProcessMessages();
}

TBusyFenster::~TBusyFenster() = default;

void TBusyFenster::Verbergen()
{
    if (fenster_)
        fenster_->Hide();
}

QByteArray EngineText(const QString& text) { return Win1252EncodeOrThrow(text); }

bool LogischSchreiben(const char* feld, bool wert)
{
    const char c = wert ? 'T' : 'F';
    return dbe_Replace(feld, DBE_REPL_LOGICAL, &c) == 1;
}

TBilderWartung::TSperre::TSperre(TBilderWartung& wartung) : wartung_(wartung)
{
    if (wartung_.aktiv_) {
        ShowMessage(QStringLiteral("Bitte warten Sie, bis die laufende Bearbeitung beendet ist!"));
        return;
    }
    wartung_.aktiv_ = true;
    gesperrt_ = true;
    wartung_.LaufBeginnt();
}

TBilderWartung::TSperre::~TSperre()
{
    if (gesperrt_)
        wartung_.aktiv_ = false;
}

TBilderWartung::TAnzeigeRuht::TAnzeigeRuht(TBilderWartung& wartung, const QString& name)
    : wartung_(wartung), name_(name)
{
    wartung_.Tabelle()->DisableControls();
}

TBilderWartung::TAnzeigeRuht::~TAnzeigeRuht() { Ende(); }

void TBilderWartung::TAnzeigeRuht::Ende()
{
    if (!ruht_)
        return;
    ruht_ = false;
    wartung_.Nachlauf(name_, [this] { wartung_.Tabelle()->EnableControls(); });
}

TBilderWartung::TBilderWartung(TOffenesAlbum& album, TAlbumAnsicht& ansicht, TProgrammDienste& dienste,
                               TWartungsUmgebung& umgebung)
    : album_(album), bereich_(album.Bilder()), ansicht_(ansicht), d_(dienste), u_(umgebung)
{}

TBilderWartung::~TBilderWartung() = default;

TdkTable* TBilderWartung::Tabelle() const { return bereich_.Tabelle(); }

TDbe* TBilderWartung::Dbe() const { return bereich_.Dbe(); }

void TBilderWartung::Ton(TObject* Sender)
{
    if (auto* c = dynamic_cast<TComponent*>(Sender))
        d_.TonSpielen(c->Tag);
}

QString TBilderWartung::ZeitMeldung() { return StopUhr(QStringLiteral("STOP")); }

void TBilderWartung::WartungsProtokoll(const QString& text) { d_.Protokoll(QStringLiteral("Info"), text); }

bool TBilderWartung::SaetzeSammeln(const std::function<int()>& anfang, std::vector<uint32_t>& saetze)
{
    saetze.clear();
    const uint32_t vorher = dbe_RecNo();
    // A move that fails leaves the area where it stood: the walk stops
    // there, it would only meet the same entry again.
    bool ok = !ZugFehlgeschlagen(anfang());
    while (ok && !dbe_Eof()) {
        saetze.push_back(dbe_RecNo());
        ok = !ZugFehlgeschlagen(dbe_Skip(1));
    }
    if (!ok) {
        WartungsFehlerMerken(TFehlerArt::Sammeln);
        saetze.clear();
    }
    dbe_Go(vorher);
    return ok;
}

bool TBilderWartung::AngezeigteSaetze(std::vector<uint32_t>& saetze)
{
    TAlbumBereich bereich(Tabelle());
    const int vorher = dbe_SetOrder(0);
    const bool ok = SaetzeSammeln([] { return dbe_GoTop(); }, saetze);
    dbe_SetOrder(vorher);
    return ok;
}

bool TBilderWartung::SaetzeAb(uint32_t satz, std::vector<uint32_t>& saetze)
{
    TAlbumBereich bereich(Tabelle());
    return SaetzeSammeln([satz] { return dbe_Go(satz); }, saetze);
}

bool TBilderWartung::SaetzeNachNummer(const std::function<void(uint32_t satz)>& besuchen)
{
    TAlbumBereich bereich(Tabelle());
    const uint32_t vorher = dbe_RecNo();
    const uint32_t total = dbe_RecCount();
    bool ok = true;
    for (uint32_t n = 1; n <= total && ok; ++n) {
        if (dbe_Go(n) == 1)
            besuchen(n);
        else
            ok = WartungsFehlerMerken(TFehlerArt::Sammeln, n);
    }
    dbe_Go(vorher);
    return ok;
}

bool TBilderWartung::SaetzeMitFeld(const char* feld, std::vector<uint32_t>& saetze)
{
    saetze.clear();
    TAlbumBereich bereich(Tabelle());
    const bool ohneGeloeschte = dbe_SysProp(DBE_PROP_GET_DELETED, 0) == 1;
    const bool ok = SaetzeNachNummer([&](uint32_t n) {
        if (!(ohneGeloeschte && dbe_Deleted()) && (!feld || dbe_GetLogical(feld)))
            saetze.push_back(n);
    });
    if (!ok)
        saetze.clear();
    return ok;
}

std::vector<uint32_t> TBilderWartung::AlleSaetze()
{
    TAlbumBereich bereich(Tabelle());
    std::vector<uint32_t> saetze(dbe_RecCount());
    for (size_t i = 0; i < saetze.size(); ++i)
        saetze[i] = uint32_t(i + 1);
    return saetze;
}

TBilderWartung::TLauf TBilderWartung::SaetzeAbarbeiten(TBusyFenster& busy, const std::vector<uint32_t>& saetze,
                                                       const QString& escLog, const QString& escText, bool ton,
                                                       const std::function<TSchritt()>& schritt)
{
    TAlbumBereich bereich(Tabelle());
    const int vorher = dbe_SetOrder(0);
    const int total = int(saetze.size());
    TLauf lauf = TLauf::Fertig;
    fehlerSatz_ = 0;  // a step may keep its failure itself
    erledigt_ = 0;
    gesamt_ = uint32_t(total);
    int letztesProzent = -1;
    for (int i = 0; i < total; ++i) {
        if (d_.AbbruchGedrueckt()) {
            busy.Verbergen();
            esc_ = {true, escLog, escText, ton};
            lauf = TLauf::Abbruch;
            break;
        }
        // The gauge moves (and lets messages through) at each new percent,
        // messages go through every 32 entries in between.
        const int prozent = int(int64_t(i + 1) * 100 / total);
        if (prozent != letztesProzent && i + 1 != total) {
            letztesProzent = prozent;
            ansicht_.Fortschritt(total, i + 1);
        } else if ((i & 31) == 0) {
            Application->ProcessMessages();
        }
        if (dbe_Go(saetze[size_t(i)]) != 1) {
            WartungsFehlerMerken(TFehlerArt::Lesen, saetze[size_t(i)]);
            lauf = TLauf::Fehler;
            break;
        }
        const TSchritt r = schritt();
        if (r == TSchritt::Fehler) {
            if (fehlerSatz_ == 0)
                WartungsFehlerMerken();
            lauf = TLauf::Fehler;
            break;
        }
        if (r == TSchritt::Ende)
            break;
        ++erledigt_;
    }
    // What was written before a stop is committed too; a commit that fails
    // after a failure is not told over the failure that stopped the walk.
    if (dbe_Commit() != 1 && lauf != TLauf::Fehler) {
        WartungsFehlerMerken();
        lauf = TLauf::Fehler;
    }
    dbe_SetOrder(vorher);
    ansicht_.FortschrittVerbergen();
    return lauf;
}

TBilderWartung::TLauf TBilderWartung::AngezeigteAbarbeiten(const QString& name, const QString& escLog,
                                                           const std::function<TSchritt()>& schritt)
{
    Dbe()->PostIfEditing();
    // Every shown entry is known before the first is changed: a command that
    // cannot reach them all changes none, and the view stays as it is.
    std::vector<uint32_t> saetze;
    if (!AngezeigteSaetze(saetze))
        return TLauf::Fehler;
    TBusyFenster busy(d_, u_.Optionen().CheckBoxBerabeitungsMeldung);
    TAnzeigeRuht ruht(*this, name);
    const uint32_t gemerkt = Dbe()->RecNo();
    // By record number: what a step writes never moves an entry within the
    // walk.
    const TLauf lauf =
        SaetzeAbarbeiten(busy, saetze, escLog, QStringLiteral("ESC gedrückt, abgebrochen!"), false, schritt);
    busy.Verbergen();
    Nachlauf(name, [&] { Dbe()->Go(gemerkt); });
    Nachlauf(name, [&] { Tabelle()->Refresh(); });
    ruht.Ende();
    return lauf;
}

void TBilderWartung::WartungsEsc(const QString& logText, const QString& meldung, bool ton)
{
    if (ton && u_.Einstellungswerte().Bool("PRGWave"))
        d_.WavSpielen(u_.Einstellungswerte().Text("PRGWavePfad").trimmed() + QStringLiteral("TUTMIRLEID.WAV"));
    if (!logText.isEmpty())
        d_.Protokoll(QStringLiteral("Info"), logText);
    Screen->SetCursor(crDefault);
    d_.AbbruchSetzen(false);
    ShowMessage(meldung);
    ansicht_.FortschrittVerbergen();
}

void TBilderWartung::LaufBeginnt(const QString& verb)
{
    erledigt_ = 0;
    gesamt_ = 0;
    erledigtVerb_ = verb;
    nachlaufFehler_.clear();
    esc_ = {};
}

QString TBilderWartung::ErledigtSatz() const
{
    if (gesamt_ == 0)
        return QString();
    if (erledigt_ == 0)
        return QStringLiteral("Es wurde nichts geändert.");
    return QStringLiteral("Bis dahin %1 %2 von %3 Einträgen %4.")
        .arg(erledigt_ == 1 ? QStringLiteral("wurde") : QStringLiteral("wurden"))
        .arg(erledigt_)
        .arg(gesamt_)
        .arg(erledigtVerb_);
}

void TBilderWartung::Nachlauf(const QString& name, const std::function<void()>& schritt) noexcept
{
    QString grund;
    try {
        schritt();
        return;
    } catch (const Exception& e) {
        grund = e.Message;
    } catch (const std::exception& e) {
        grund = QString::fromUtf8(e.what());
    } catch (...) {
        grund = QStringLiteral("Unbekannter Fehler");
    }
    if (nachlaufFehler_.isEmpty())
        nachlaufFehler_ = grund;
    try {
        d_.Protokoll(QStringLiteral("Fehler"),
                     name + QStringLiteral("(), die Anzeige konnte danach nicht neu gelesen werden: ") + grund);
    } catch (...) {
        // The log is out of reach too: the message of the command tells it.
    }
}

QString TBilderWartung::NachlaufSatz(bool mitGrund) const
{
    if (nachlaufFehler_.isEmpty())
        return QString();
    const QString satz = QStringLiteral("Die Anzeige konnte danach nicht neu gelesen werden und zeigt noch den Stand "
                                        "davor");
    return mitGrund ? satz + QStringLiteral(": ") + GrundOhneNichtsGeaendert(nachlaufFehler_) : satz + QLatin1Char('.');
}

bool TBilderWartung::LaufMelden(const QString& name, TLauf lauf, const QString& zusatz)
{
    switch (lauf) {
    case TLauf::Fertig:
        return false;
    case TLauf::Abbruch: {
        QStringList teile{esc_.Text};
        for (const QString& teil : {erledigt_ > 0 ? ErledigtSatz() : QString(), zusatz, NachlaufSatz()})
            if (!teil.isEmpty())
                teile << teil;
        WartungsEsc(esc_.Log, teile.join(QLatin1Char(' ')), esc_.Ton);
        esc_ = {};
        return true;
    }
    case TLauf::Fehler:
        WartungsFehlerMelden(name, zusatz);
        return true;
    }
    return true;
}

bool TBilderWartung::WartungsFehlerMerken(TFehlerArt art, uint32_t satz)
{
    fehlerArt_ = art;
    fehlerText_ = QString::fromUtf8(dbe_LastError());
    fehlerCode_ = dbe_LastErrorCode();
    fehlerSatz_ = satz != 0 ? satz : dbe_RecNo();
    return false;
}

void TBilderWartung::WartungsFehlerMelden(const QString& name, const QString& zusatz)
{
    // A walk that stopped says what it did before, then why it stopped.
    const auto abgebrochen = [&](const QString& kopf) {
        QStringList teile{kopf + QStringLiteral(" (Satz ") + QString::number(fehlerSatz_) +
                          QStringLiteral("), die Bearbeitung wurde abgebrochen!")};
        for (const QString& teil :
             {ErledigtSatz(), zusatz, GrundOhneNichtsGeaendert(fehlerText_), NachlaufSatz(false)})
            if (!teil.isEmpty())
                teile << teil;
        return teile.join(QLatin1Char(' '));
    };
    QString text;
    switch (fehlerArt_) {
    case TFehlerArt::Schreiben:
        text = abgebrochen(QStringLiteral("Fehler beim Schreiben in das Fotoalbum"));
        break;
    case TFehlerArt::Lesen:
        text = abgebrochen(QStringLiteral("Fehler beim Lesen aus dem Fotoalbum"));
        break;
    case TFehlerArt::Sammeln:
        text = DatenbankBelegt(fehlerCode_)
                   ? BelegtMeldung(bereich_.Dateien().Dbf(), fehlerText_, fehlerCode_)
                   : QStringLiteral("Die Einträge des Fotoalbums konnten nicht gelesen werden, es wurde nichts "
                                    "geändert! ") +
                         fehlerText_;
        break;
    }
    Screen->SetCursor(crDefault);
    ansicht_.FortschrittVerbergen();
    d_.FehlerKontextSetzen();
    d_.Protokoll(QStringLiteral("Fehler"), name + QStringLiteral("(), ") + text);
    ShowMessage(text);
}

void TBilderWartung::WartungsAbschluss(const QString& name)
{
    const bool zeit = u_.Optionen().CheckBoxBearbeitungszeitAnzeigen;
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
    if (zeit || u_.Optionen().CheckBoxAlleMeldungen || !nachlaufFehler_.isEmpty())
        AbschlussHinweis(QStringLiteral("Abschlußmeldung"), text, 100);
}

void TBilderWartung::AbschlussHinweis(const QString& titel, const QString& text, int breite)
{
    // Every entry was done, but the view still shows the album as it was:
    // the user is told so, in the one message of the command (once).
    if (!nachlaufFehler_.isEmpty()) {
        ShowMessage(text + QStringLiteral(" ") + NachlaufSatz());
        nachlaufFehler_.clear();
    } else if (titel.isEmpty()) {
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
    if (!album_.Offen())
        return;
    TSperre sperre(*this);
    if (!sperre)
        return;
    if (entfernen)
        d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Funktion gestartet !"));
    StopUhr(QStringLiteral("START"));
    if (!entfernen)
        d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Fertig !"));
    const TLauf lauf = worker();
    // A walk that stopped has told why (and what it did).
    if (lauf != TLauf::Fertig)
        return;
    if (entfernen) {
        Nachlauf(name, [this] { Tabelle()->Refresh(); });
        ansicht_.VorschaubilderVeraltet();
    }
    WartungsAbschluss(name);
}

// ---------------------------------------------------------------------------
// Marks
// ---------------------------------------------------------------------------

TBilderWartung::TLauf TBilderWartung::MarkSchleife(const QString& name, const QString& feld, TMarkWalk walk)
{
    Dbe()->PostIfEditing();
    const bool wert = walk != TMarkWalk::Entfernen;
    const uint32_t gemerkt = Dbe()->RecNo();
    const QByteArray feldName = EngineText(feld);
    // The entries are known before the first is written: a walk that cannot
    // reach them all writes none. The clear command visits the entries
    // whose mark is set, whatever filter is in force.
    std::vector<uint32_t> saetze;
    const bool gesammelt = walk == TMarkWalk::Angezeigte ? AngezeigteSaetze(saetze)
                           : walk == TMarkWalk::BisEnde  ? SaetzeAb(gemerkt, saetze)
                                                         : SaetzeMitFeld(feldName.constData(), saetze);
    if (!gesammelt) {
        WartungsFehlerMelden(name);
        return TLauf::Fehler;
    }
    const QString escText = walk == TMarkWalk::Entfernen ? QStringLiteral("ESC gedrückt, Funktion abgebrochen!")
                                                         : QStringLiteral("ESC gedrückt, abgebrochen!");
    erledigtVerb_ = QStringLiteral("geändert");
    TLauf lauf = TLauf::Fertig;
    {
        TSanduhr sanduhr;
        TAnzeigeRuht ruht(*this, name);
        QString filterVorher;
        if (walk == TMarkWalk::Entfernen) {
            // The filter in force comes back whole afterwards, read again
            // over the changed marks.
            filterVorher = Dbe()->DBFilter();
            if (filterVorher.trimmed().compare(QLatin1String(".not. deleted()"), Qt::CaseInsensitive) == 0)
                filterVorher.clear();
        }
        TBusyFenster ohneFenster(d_, false);
        // By record number: writing the field never moves an entry within
        // the walk.
        lauf = SaetzeAbarbeiten(ohneFenster, saetze, QString(), escText, walk != TMarkWalk::Entfernen, [&] {
            return LogischSchreiben(feldName.constData(), wert) ? TSchritt::Weiter : TSchritt::Fehler;
        });
        if (walk == TMarkWalk::Entfernen)
            Nachlauf(name, [&] { Dbe()->Query(filterVorher); });
        Nachlauf(name, [&] { Dbe()->Go(gemerkt); });
        Nachlauf(name, [this] { Tabelle()->Refresh(); });
        Nachlauf(name, [this] { ansicht_.SatzAnzahlZeigen(); });
    }
    LaufMelden(name, lauf);
    return lauf;
}

TBilderWartung::TLauf TBilderWartung::AlleBilderSaetzeMarkieren2(const QString& Feld)
{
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
    if (Tabelle()->State() != dsEdit && Tabelle()->State() != dsInsert)
        Tabelle()->Edit();
    const bool neu = !Tabelle()->FieldByName(QStringLiteral("MARKIERT"))->AsBoolean();
    if (TMenuItem* item = d_.Menuepunkt(QStringLiteral("BildMarkieren1")))
        item->SetChecked(neu);
    Tabelle()->FieldByName(QStringLiteral("MARKIERT"))->SetAsBoolean(neu);
    Dbe()->PostIfEditing();
    Application->ProcessMessages();
    Tabelle()->Refresh();
    if (Dbe()->DBFilter().toUpper().contains(QLatin1String("MARKIERT"))) {
        ansicht_.VorschaubilderVeraltet();
        TableBilderMARKIERTChange();
    }
}

void TBilderWartung::TableBilderMARKIERTChange()
{
    Dbe()->PostIfEditing();
    ansicht_.SatzAnzahlTextZeigen(QString::number(Dbe()->QueryRecCount()) + QStringLiteral(" von ") +
                                  QString::number(bereich_.Eintraege()) + QStringLiteral(" Einträge angezeigt"));
}

// ---------------------------------------------------------------------------
// Field value replacement
// ---------------------------------------------------------------------------

TBilderWartung::TLauf TBilderWartung::AlleBilderSaetzeErsetzen(const QString& Feld, const QString& Wert, int FeldTyp)
{
    if (!album_.Offen())
        return TLauf::Abbruch;
    if (Wert.isEmpty() &&
        MessageDlg(
            QStringLiteral("Keine Eingabe vorhanden, es würden jetzt alle Felder gelöscht/geleert, fortfahren ?"),
            mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
        return TLauf::Abbruch;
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
    if (!AngezeigteSaetze(saetze)) {
        WartungsFehlerMelden(name);
        return TLauf::Fehler;
    }
    erledigtVerb_ = QStringLiteral("geändert");
    TLauf lauf = TLauf::Fertig;
    {
        TBusyFenster busy(d_, u_.Optionen().CheckBoxBerabeitungsMeldung);
        TSanduhr sanduhr;
        TAnzeigeRuht ruht(*this, name);
        const uint32_t gemerkt = Dbe()->RecNo();
        // The walk goes by record number, so an order by the replaced field
        // cannot move entries under it.
        lauf = SaetzeAbarbeiten(
            busy, saetze, name + QStringLiteral("(), ESC gedrückt, Funktion abgebrochen!"),
            QStringLiteral("ESC gedrückt, Funktion abgebrochen!"), true, [&] {
                int ok = 1;
                if (FeldTyp == DBE_REPL_TEXT || FeldTyp == DBE_REPL_DATE)
                    ok = dbe_Replace(feld.constData(), FeldTyp, wert.constData());
                else if (FeldTyp == DBE_REPL_LOGICAL)
                    ok = LogischSchreiben(feld.constData(), Wert.toUpper() == QLatin1String("TRUE"));
                return ok == 1 ? TSchritt::Weiter : TSchritt::Fehler;
            });
        busy.Verbergen();
        // The full-text entries follow the records, also after Esc or a
        // failure; made anew first, so the view ends on the entry that was
        // current.
        Nachlauf(name, [this] { album_.VolltextNeuAufbauen(); });
        Nachlauf(name, [&] { Dbe()->Go(gemerkt); });
        Nachlauf(name, [this] { Tabelle()->Refresh(); });
        Nachlauf(name, [this] { ansicht_.SatzAnzahlZeigen(); });
        ruht.Ende();
        Nachlauf(name, [this] { ansicht_.GridLayoutZuruecklesen(); });
    }
    if (!LaufMelden(name, lauf) && !nachlaufFehler_.isEmpty())
        ShowMessage(QStringLiteral("Es wurden alle %1 angezeigten Einträge geändert. ").arg(saetze.size()) +
                    NachlaufSatz());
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
    if (!Tabelle()->Active()) {
        album_.Offen();
        return;
    }
    TField* f = Tabelle()->FieldByName(Feld);
    QString wert;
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
    if (!Tabelle()->Active() || Dbe()->IndexOrd() == 0 || !Dbe()->Deleted())
        return;
    Dbe()->Skip(1);
    if (Dbe()->Eof())
        Dbe()->GoBottom();
    Tabelle()->Refresh();
}

void TBilderWartung::MarkFeldEreignisSetzen(TDataSet* DataSet)
{
    if (TField* f = DataSet->FindField(QStringLiteral("MARKIERT")))
        f->OnChange = [this](TField*) { TableBilderMARKIERTChange(); };
}
