// Album maintenance: deleting every entry, recalling the deleted ones,
// packing the album (with the short-name repair before it), the delete
// operation with its four modes, and the short names themselves.
#include "mainwindow/bilder_wartung_teile.h"

#include "album/volltext_pflege.h"

#include "datagrid/dk_table.h"
#include "album/album_record.h"
#include "album/manager_zahlen.h"
#include "album/meldungen_sammeln.h"
#include "album/offenes_album.h"
#include "platform/core/file_utils.h"
#include "platform/core/win1252.h"
#include "platform/dbf/dbe.h"
#include "platform/ui/com_ctrls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ext_ctrls.h"
#include "platform/ui/prompt_service.h"
#include "shared/general_dates.h"
#include "shared/short_name.h"
#include "shared/status4_form.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"
#include "storage/tfts.h"

#include <vector>

namespace {

// The short name of a stored path (trimmed; the routine upper-cases).
QString KurzName(const QString& pfad) { return StringToCRC32(pfad.trimmed()); }

QString EngineString(const char* feld) { return Win1252Decode(QByteArrayView(dbe_GetString(feld))); }

}  // namespace

// ---------------------------------------------------------------------------
// Short names
// ---------------------------------------------------------------------------

bool TBilderWartung::SetzeShortName()
{
    ansicht_.GridVerbergen();
    ansicht_.EinzelsatzVerbergen();
    StopUhr(QStringLiteral("START"));
    d_.Protokoll(QStringLiteral("Info"), QStringLiteral("SetzeShortName, procedure gestartet !"));
    ansicht_.GridSeiteZeigen();
    const QString name = QStringLiteral("SetzeShortName");
    uint32_t anzahl = 0;
    bool geschrieben = true;
    {
        TSanduhr sanduhr;
        TAnzeigeRuht ruht(lauf_, name);
        Dbe()->PostIfEditing();
        const uint32_t gemerkt = Dbe()->RecNo();
        {
            // By record number: the walk never follows the order whose key
            // it rewrites.
            TAlbumBereich bereich(Tabelle());
            const auto area = static_cast<uint16_t>(Tabelle()->Handle());
            // The full-text entries follow the records, a batch at a time:
            // marked before, put once the batch is committed.
            TVolltextPflege volltext(bereich_, name);
            const uint32_t total = dbe_RecCount();
            for (uint32_t n = 1; n <= total; ++n) {
                if ((n - 1) % TVolltextPflege::kStapel == 0 && volltext.Aktiv()) {
                    if (n > 1) {
                        if (dbe_Commit() != 1) {
                            geschrieben = lauf_.FehlerMerken();
                            break;
                        }
                        volltext.Eintragen(true);
                    }
                    std::vector<uint32_t> stapel;
                    for (uint32_t m = n; m <= total && m < n + TVolltextPflege::kStapel; ++m)
                        stapel.push_back(m);
                    volltext.Vormerken(stapel);
                    dbe_Select(area);
                }
                if (dbe_Go(n) != 1) {
                    geschrieben = lauf_.FehlerMerken(TFehlerArt::Lesen, n);
                    break;
                }
                ++anzahl;
                const QByteArray kurz = EngineText(KurzName(EngineString("PFAD")));
                volltext.Geschrieben(n);
                dbe_Select(area);
                if (dbe_Replace("SHORTNAME", DBE_REPL_TEXT, kurz.constData()) != 1) {
                    geschrieben = lauf_.FehlerMerken();
                    break;
                }
            }
            const bool gesichert = dbe_Commit() == 1;
            if (!gesichert && geschrieben)
                geschrieben = lauf_.FehlerMerken();
            volltext.Eintragen(gesichert);
            dbe_Select(area);
        }
        lauf_.Zurueck(name, gemerkt);
    }
    ansicht_.GridZeigen();
    if (!geschrieben) {
        lauf_.FehlerMelden(name);
    } else {
        shortNamenFlag_ = false;
        if (u_.Optionen().CheckBoxBearbeitungszeitAnzeigen)
            d_.Protokoll(QStringLiteral("Info"), QStringLiteral("SetzeShortName, Bearbeitungszeit/Anzahl = ") +
                                                     ZeitMeldung() + QStringLiteral("/") + QString::number(anzahl));
        else
            d_.Protokoll(QStringLiteral("Info"), QStringLiteral("SetzeShortName, Fertig !"));
    }
    ansicht_.EinzelsatzWiederherstellen();
    return geschrieben;
}

bool TBilderWartung::InKurzNamenOrdnung(const std::function<bool()>& fn)
{
    const uint32_t gemerkt = Dbe()->RecNo();
    bool ok = false;
    {
        TAlbumBereich bereich(Tabelle());
        const int tag = dbe_TagArea("SHORTNAME");
        const int vorher = dbe_SetOrder(tag);
        ok = ZugFehlgeschlagen(dbe_GoTop()) ? lauf_.FehlerMerken(TFehlerArt::Lesen) : fn();
        dbe_SetOrder(vorher);
    }
    Dbe()->Go(gemerkt);
    return ok;
}

bool TBilderWartung::ShortNamenVorhanden()
{
    return InKurzNamenOrdnung([this] {
        if (!dbe_Eof() && EngineString("SHORTNAME").trimmed().length() < 6)
            shortNamenFlag_ = true;
        return true;
    });
}

bool TBilderWartung::GueltigerShortNamenVorhanden()
{
    if (shortNamenFlag_)
        return true;
    return InKurzNamenOrdnung([this] {
        for (int i = 0; i < 11 && !dbe_Eof(); ++i) {
            if (KurzName(EngineString("PFAD")).trimmed() != EngineString("SHORTNAME").trimmed()) {
                shortNamenFlag_ = true;
                return true;
            }
            if (ZugFehlgeschlagen(dbe_Skip(1)))
                return lauf_.FehlerMerken(TFehlerArt::Lesen);
        }
        return true;
    });
}

bool TBilderWartung::EntferneLeerSatz()
{
    return InKurzNamenOrdnung([this] {
        if (dbe_Eof() || !EngineString("PFAD").trimmed().isEmpty())
            return true;
        return dbe_Delete() == 1 || lauf_.FehlerMerken();
    });
}

// ---------------------------------------------------------------------------
// Delete all, recall all
// ---------------------------------------------------------------------------

void TBilderWartung::VolltextSchliessen()
{
    bereich_.Fts()->Close();
    bereich_.FtsPuffer().clear();
}

void TBilderWartung::VolltextDateiEntfernen(const QString& handler, const std::function<void()>& vorMeldung)
{
    const QString ia = bereich_.Dateien().Ia();
    if (FileExists(ia) && !DeleteFile(ia)) {
        const QString text = QStringLiteral("Volltextdatei ") + ia + QStringLiteral(" konnte nicht gelöscht werden!");
        WartungsProtokoll(handler + QStringLiteral("(), ") + text);
        if (vorMeldung)
            vorMeldung();
        ShowMessage(text);
    }
}

bool TBilderWartung::AnderswoBenutzt(const QString& handler)
{
    QString belegt;
    if (TAlbumExklusiv::Frei(bereich_.Dateien(), belegt))
        return false;
    ExklusivAbgelehnt(handler, belegt);
    return true;
}

void TBilderWartung::ExklusivAbgelehnt(const QString& handler, const QString& belegt, const QString& danach)
{
    Screen->SetCursor(crDefault);
    const QString text =
        QStringLiteral("Fehler beim exclusiven Öffnen der ") + bereich_.Dateien().Dbf() + QStringLiteral(" !");
    // The reason (the busy message) follows the command's own text, then
    // what opening the album again found.
    QString meldung = belegt.isEmpty() ? text : text + QStringLiteral(" ") + belegt;
    if (!danach.isEmpty())
        meldung += QLatin1Char(' ') + danach;
    d_.Protokoll(QStringLiteral("Fehler"), handler + QStringLiteral("(), ") + meldung);
    ShowMessage(meldung);
}

void TBilderWartung::AlleBilderSaetzeLoeschen1Click(TObject* Sender)
{
    Ton(Sender);
    if (!album_.Offen() || bereich_.NurLesenAblehnen(QStringLiteral("seine Einträge können nicht gelöscht werden")))
        return;
    if (Dbe()->RecCount() == 0) {
        ShowMessage(QStringLiteral("Es sind keine Einträge zum Löschen in dem Fotoalbum vorhanden!"));
        return;
    }
    if (MessageDlg(QStringLiteral("Wollen Sie wirklich alle Einträge (nur Datensätze, nicht die Bilderdateien, aber "
                                  "ohne Rückholmöglichkeit) löschen ?"),
                   mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
        return;
    TSperre sperre(*this);
    if (!sperre)
        return;
    const QString name = QStringLiteral("AlleBilderSaetzeLoeschen1Click");
    if (AnderswoBenutzt(name))
        return;
    ansicht_.GridLayoutSichern();
    d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Funktion gestartet !"));
    TBusyFenster busy(d_, u_.Optionen().CheckBoxBerabeitungsMeldung);
    bool geleert = false;
    QString fehler;
    uint32_t eintraege = 0;
    bool gezaehlt = false;
    TWiederOeffnung wieder;
    {
        TAlbumExklusiv halt(album_, bereich_.Dateien(), Tabelle(), Dbe(), true);
        if (!halt) {
            // Nothing was deleted: the album is opened again as it was.
            wieder = halt.Beenden();
            busy.Verbergen();
            ExklusivAbgelehnt(name, halt.Belegt(), wieder.Satz());
            return;
        }
        // The full-text file goes only now that the album is held
        // exclusively: another program that has the album open also writes
        // to it.
        VolltextSchliessen();
        VolltextDateiEntfernen(name, [&] { busy.Verbergen(); });
        // The entries a search found go with the album's records.
        ueberschussGruppen_.clear();
        // The entries the album shows, counted while nobody else can change
        // them, for the message that tells they are gone.
        uint32_t markierte = 0;
        QString grund;
        gezaehlt = IndexZahlen(static_cast<uint16_t>(Tabelle()->Handle()), eintraege, markierte, grund);
        geleert = Dbe()->Zap();
        fehler = Dbe()->PackFailure();
        // The album opened again with its second view and its full-text
        // index (made anew after the delete), its views read again with the
        // events let through; what that found is told below.
        wieder = halt.Beenden();
    }
    busy.Verbergen();
    if (!geleert) {
        QString text = QStringLiteral("Fehler beim Löschen aller Einträge, das Fotoalbum ist unverändert! ") + fehler;
        if (!wieder.Still())
            text = text.trimmed() + QLatin1Char(' ') + wieder.Satz();
        Screen->SetCursor(crDefault);
        d_.Protokoll(QStringLiteral("Fehler"), name + QStringLiteral("(), ") + text);
        ShowMessage(text);
        return;
    }
    d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Es wurden alle Datensätze gelöscht !"));
    if (!wieder.Still()) {
        // Deleted, but not all open again: one message says both, and what
        // waits for the next open.
        const QString was =
            !gezaehlt      ? QStringLiteral("wurde geleert (alle Einträge gelöscht)")
            : eintraege == 1 ? QStringLiteral("wurde geleert (1 Eintrag gelöscht)")
                             : QStringLiteral("wurde geleert (%1 Einträge gelöscht)").arg(eintraege);
        const QString text = wieder.Satz(was);
        Screen->SetCursor(crDefault);
        d_.Protokoll(QStringLiteral("Fehler"), name + QStringLiteral("(), ") + text);
        ShowMessage(text);
        return;
    }
    if (u_.Optionen().CheckBoxAlleMeldungen)
        d_.Hinweis(QStringLiteral("Abschlußmeldung"), QStringLiteral("Es wurden alle Einträge gelöscht !"), 100);
}

void TBilderWartung::AlleBilderSaetzeZurueckholen1Click(TObject* Sender)
{
    if (!album_.Offen() ||
        bereich_.NurLesenAblehnen(QStringLiteral("seine gelöschten Einträge können nicht zurückgeholt werden")))
        return;
    if (MessageDlg(
            QStringLiteral("Wollen Sie wirklich alle gelöschten Einträge wieder sichtbar machen (zurückholen) ?"),
            mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
        return;
    TSperre sperre(*this);
    if (!sperre)
        return;
    ansicht_.GridLayoutSichern();
    StopUhr(QStringLiteral("START"));
    Ton(Sender);
    const QString name = QStringLiteral("AlleBilderSaetzeZurueckholen1Click");
    d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Funktion gestartet !"));
    ansicht_.GridSeiteZeigen();
    TLauf lauf = TLauf::Fertig;
    {
        TBusyFenster busy(d_, u_.Optionen().CheckBoxBerabeitungsMeldung);
        TSanduhr sanduhr;
        TAnzeigeRuht ruht(lauf_, name);
        Dbe()->PostIfEditing();
        // Every filter goes: the recall reaches every deleted entry.
        Dbe()->Query(QString());
        Dbe()->SetScope(QString(), QString());
        const int vorher = Dbe()->SetOrder(0);
        lauf_.VerbSetzen(QStringLiteral("zurückgeholt"));
        // Over the deleted entries themselves: none is left out.
        lauf = SaetzeAbarbeiten(
            busy, lauf_.Alle(), name + QStringLiteral("(), ESC gedrückt, Funktion abgebrochen!"),
            QStringLiteral("ESC gedrückt, Funktion abgebrochen!"), true,
            [] {
                Application->ProcessMessages();
                if (!dbe_Deleted())
                    return TSchritt::Unveraendert;
                return dbe_Recall() == 1 ? TSchritt::Geaendert : TSchritt::Fehler;
            },
            false);
        ansicht_.FortschrittVerbergen();
        busy.Verbergen();
        lauf_.Nachlauf(name, [&] { Dbe()->SetOrder(vorher); });
        lauf_.Nachlauf(name, [this] { Dbe()->GoTop(); });
        lauf_.Nachlauf(name, [this] { Tabelle()->Refresh(); });
        ruht.Ende();
        lauf_.Nachlauf(name, [this] { ansicht_.GridLayoutZuruecklesen(); });
        lauf_.Nachlauf(name, [this] { ansicht_.SatzAnzahlZeigen(); });
    }
    if (lauf_.Melden(name, lauf))
        return;
    WartungsAbschluss(name);
    ansicht_.VorschaubildZeigen();
}

// ---------------------------------------------------------------------------
// Pack
// ---------------------------------------------------------------------------

void TBilderWartung::BilderDBFpacken1Click(TObject* Sender)
{
    if (!album_.Offen() || bereich_.NurLesenAblehnen(QStringLiteral("es kann nicht gepackt werden")))
        return;
    if (u_.Einstellungswerte().Bool("Sicherheitsabfragen") &&
        MessageDlg(QStringLiteral(" Fotoalbum wirklich packen? Gelöschte Einträge sind unwiederruflich verloren und "
                                  "Volltextdatenbank muß neu aufgebaut werden... "),
                   mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
        return;
    TSperre sperre(*this);
    if (!sperre)
        return;
    const QString name = QStringLiteral("BilderDBFpacken1Click");
    if (AnderswoBenutzt(name))
        return;
    ansicht_.GridLayoutSichern();
    ansicht_.GridVerbergen();
    ansicht_.EinzelsatzVerbergen();
    TBusyFenster busy(d_, u_.Optionen().CheckBoxBerabeitungsMeldung);
    StopUhr(QStringLiteral("START"));
    Ton(Sender);
    d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Funktion gestartet !"));
    ansicht_.GridSeiteZeigen();

    Dbe()->PostIfEditing();
    if (!EntferneLeerSatz() || !ShortNamenVorhanden() || !GueltigerShortNamenVorhanden()) {
        // The album could not be read (or the empty entry not deleted):
        // nothing is packed.
        busy.Verbergen();
        Screen->SetCursor(crDefault);
        lauf_.FehlerMelden(name);
        ansicht_.GridLayoutZuruecklesen();
        ansicht_.GridZeigen();
        ansicht_.EinzelsatzWiederherstellen();
        return;
    }
    busy.Verbergen();
    Screen->SetCursor(crHourGlass);
    Application->ProcessMessages();
    // The compound index stays: the pack rebuilds every tag of it from the
    // records it keeps, and an index that is damaged or lacks tags is built
    // anew by the open afterwards.
    bool gepackt = false;
    bool kurzNamenOk = true;
    QStringList kurzNamenMeldung;  // what the failed write of the short names said
    uint32_t behalten = 0;
    QString fehler;
    TWiederOeffnung wieder;
    {
        TAlbumExklusiv halt(album_, bereich_.Dateien(), Tabelle(), Dbe(), true);
        if (!halt) {
            // Another program uses the album: nothing of it is changed, and
            // the album is opened again as it was, with its views.
            wieder = halt.Beenden();
            ExklusivAbgelehnt(name, halt.Belegt(), wieder.Satz());
            return;
        }
        // The full-text file goes only now that the album is held
        // exclusively: another program that has the album open also writes
        // to that file.
        VolltextSchliessen();
        VolltextDateiEntfernen(name, nullptr);
        // The pack renumbers the entries: the groups of a search no longer
        // name them.
        ueberschussGruppen_.clear();
        {
            TControlsDisabler aus(Tabelle());
            // Short names that could not be written stop the command before
            // the pack: the album stays as it was, with the failure told
            // together with what opening it again found.
            TMeldungenSammeln meldungen;
            kurzNamenOk = !shortNamenFlag_ || SetzeShortName();
            meldungen.Beenden();
            kurzNamenMeldung = meldungen.Texte();
        }
        if (kurzNamenOk) {
            TControlsDisabler aus(Tabelle());
            Application->ProcessMessages();
            album_.TagsLesen();
            StatusSchritte = static_cast<uint16_t>(bereich_.Tags().Count() + 1);
            std::unique_ptr<TStatus4Frm> status(new TStatus4Frm(Application));
            status->Label1->SetCaption(QStringLiteral("Fotoalbum wird gepackt, bitte warten...."));
            status->Show();
            status->Panel2->SetVisible(true);
            Dbe()->SetGaugeHook(
                [w = status.get()](uint32_t done, uint32_t total) { TStatus4Frm::GaugeHook(w, done, total); });
            gepackt = Dbe()->Pack();
            fehler = Dbe()->PackFailure();
            Dbe()->SetGaugeHook(nullptr);
            if (gepackt)
                behalten = Dbe()->RecCount();
        }
        ansicht_.SatzAnzahlZeigen();
        Application->ProcessMessages();
        // The album opened again, its compound index and its full-text index
        // built anew from the records that stayed, its grid layout read back
        // and its views shown. Between the hold and this open another
        // program may take the album: what the open and the views found is
        // told in the one message below.
        wieder = halt.Beenden();
    }
    Screen->SetCursor(crDefault);
    if (!kurzNamenOk) {
        QStringList teile = kurzNamenMeldung;
        if (!wieder.Still())
            teile << wieder.Satz();
        if (!teile.isEmpty())
            ShowMessage(teile.join(QLatin1Char(' ')));
        return;
    }
    if (!gepackt) {
        QString text = QStringLiteral("Fehler beim Packen, das Fotoalbum ist nicht gepackt worden! ") + fehler;
        if (!wieder.Still())
            text = text.trimmed() + QLatin1Char(' ') + wieder.Satz();
        d_.Protokoll(QStringLiteral("Fehler"), name + QStringLiteral("(), ") + text);
        ShowMessage(text);
        return;
    }
    if (!wieder.Still()) {
        // Packed, but not all open again: one message says both, and what
        // waits for the next open.
        const QString eintraege =
            behalten == 1 ? QStringLiteral("1 Eintrag") : QStringLiteral("%1 Einträge").arg(behalten);
        const QString text = wieder.Satz(QStringLiteral("wurde gepackt (") + eintraege + QLatin1Char(')'));
        Screen->SetCursor(crDefault);
        d_.Protokoll(QStringLiteral("Fehler"), name + QStringLiteral("(), ") + text);
        ShowMessage(text);
        return;
    }
    WartungsAbschluss(name);
}

// ---------------------------------------------------------------------------
// Delete with a mode
// ---------------------------------------------------------------------------

void TBilderWartung::BilderSatzLoeschen(int Modus)
{
    if (!Tabelle()->Active() || Modus < 1 || Modus > 4 ||
        lauf_.NurLesenAbgelehnt(QStringLiteral("seine Einträge können nicht gelöscht werden")))
        return;
    if (u_.Einstellungswerte().Bool("Sicherheitsabfragen") &&
        MessageDlg(QStringLiteral(" Eintrag/Einträge wirklich löschen ?"), mtConfirmation,
                   TMsgDlgButtons{mbYes, mbNo}) != mrYes)
        return;
    const QString name = QStringLiteral("BilderSatzLoeschen");
    TLauf lauf = TLauf::Fertig;
    int behalten = 0;
    {
        TSperre sperre(*this);
        if (!sperre)
            return;
        Dbe()->PostIfEditing();
        // The entries are known before the first is deleted: a command that
        // cannot reach them all deletes none. Mode 1 takes every entry,
        // mode 2 the user-marked ones, whatever filter is in force; mode 3
        // the shown ones, mode 4 the current one.
        std::vector<uint32_t> saetze;
        bool gesammelt = true;
        if (Modus == 4) {
            if (!Tabelle()->IsEmpty())
                saetze.push_back(Dbe()->RecNo());
        } else if (Modus == 3) {
            // The shown surplus of a duplicates search never takes the last
            // entry of a picture, whatever other programs deleted since.
            gesammelt = lauf_.Angezeigte(saetze) && (behalten = UeberschussPruefen(saetze)) >= 0;
        } else {
            gesammelt = lauf_.MitFeld(Modus == 2 ? "MARKIERT" : nullptr, saetze);
        }
        if (!gesammelt) {
            lauf_.FehlerMelden(name);
            return;
        }
        lauf_.VerbSetzen(QStringLiteral("gelöscht"));
        TSanduhr sanduhr;
        TAnzeigeRuht ruht(lauf_, name);
        const QString filterVorher = Dbe()->DBFilter();
        const QString caption = u_.FensterTitel().left(100);
        {
            TBusyFenster ohneFenster(d_, false);
            int zaehler = 0;
            lauf = SaetzeAbarbeiten(ohneFenster, saetze, name + QStringLiteral("(), ESC gedrückt, abgebrochen!"),
                                    QStringLiteral("ESC gedrückt, abgebrochen!"), false, [&] {
                                        if (Modus == 3)
                                            u_.FensterTitelSetzen(QStringLiteral("Lösche Satz ") +
                                                                  QString::number(++zaehler) + QStringLiteral(" von ") +
                                                                  QString::number(saetze.size()));
                                        return dbe_Delete() == 1 ? TSchritt::Geaendert : TSchritt::Fehler;
                                    });
        }
        u_.FensterTitelSetzen(caption);
        // Modes 2 and 3 end without a filter; mode 1 keeps the one in force.
        lauf_.Nachlauf(name, [&] { Dbe()->Query(Modus == 1 || Modus == 4 ? filterVorher : QString()); },
                       QStringLiteral("der Filter konnte danach nicht wieder gesetzt werden"));
        lauf_.Nachlauf(name, [this] { Dbe()->GoTop(); });
        lauf_.Nachlauf(name, [this] { Tabelle()->Refresh(); });
        ruht.Ende();
    }
    // The surplus of this search is gone with the view it belonged to.
    if (Modus == 3)
        ueberschussGruppen_.clear();
    lauf_.Nachlauf(name, [this] { ansicht_.SatzAnzahlZeigen(); });
    lauf_.Nachlauf(name, [this] { ansicht_.GridLayoutZuruecklesen(); });
    const QString behaltenText =
        behalten == 0 ? QString()
                      : QStringLiteral("%1 der angezeigten Einträge wurden nicht gelöscht: ein anderes Programm hat "
                                       "inzwischen den behaltenen Eintrag ihres Bildes gelöscht, so bleibt jedes Bild "
                                       "in einem Eintrag.")
                            .arg(behalten);
    if (lauf_.Melden(name, lauf, behaltenText))
        return;
    // The view could not be read again: another program holds the album,
    // so it could not be packed now either.
    if (lauf_.NachlaufFehlgeschlagen() || behalten > 0) {
        QStringList teile{lauf_.Geaendert() == 1 ? QStringLiteral("Es wurde 1 Eintrag gelöscht.")
                                                 : QStringLiteral("Es wurden %1 Einträge gelöscht.").arg(lauf_.Geaendert())};
        if (!behaltenText.isEmpty())
            teile << behaltenText;
        const bool nachlaufFehler = lauf_.NachlaufFehlgeschlagen();
        if (nachlaufFehler)
            lauf_.NachlaufMelden(teile.join(QLatin1Char(' ')));
        else
            ShowMessage(teile.join(QLatin1Char(' ')));
        if (nachlaufFehler)
            return;
    }
    if (u_.Einstellungswerte().Bool("Sicherheitsabfragen") &&
        MessageDlg(QStringLiteral(" Fotoalbum jetzt packen (anschließend kein undelete mehr möglich) ?"),
                   mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) == mrYes) {
        BilderDBFpacken1Click(nullptr);
        // The pack reads the album anew and shows its count.
    }
}
