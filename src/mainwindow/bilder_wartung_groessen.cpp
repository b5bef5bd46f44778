// Album maintenance: the sizes of the shown entries measured again (with
// short names and, when wanted, the media), and the searches for entries
// of equal size and for duplicates, shown as the album's query.
#include "mainwindow/bilder_wartung_teile.h"
#include "mainwindow/fortschritts_takt.h"

#include "datagrid/dk_table.h"
#include "platform/core/file_utils.h"
#include "platform/core/win1252.h"
#include "platform/core/win_path.h"
#include "platform/data/dbi.h"
#include "platform/dbf/dbe.h"
#include "platform/ui/com_ctrls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ext_ctrls.h"
#include "shared/general_dates.h"
#include "shared/general_texts.h"
#include "shared/short_name.h"
#include "shared/utility_files.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"


#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace {

QString FeldText(const char* feld) { return Win1252Decode(QByteArrayView(dbe_GetString(feld))).trimmed(); }

// The query a search starts from: no entry passes it, the found ones get
// their bits. Each search's query carries its own number, so the query in
// force tells whether it is still the one that search made: another filter
// replaces it (the full-text filter too, whose bits stand on a plain ".F."),
// and the album opened again drops it (it begins with ".F.", see
// TBilderFilter::NachAlbumwechsel).
QString SuchAbfrage(uint32_t nummer) { return QStringLiteral(".F. .AND. %1 = %1").arg(nummer); }

}  // namespace

// Every undeleted entry of the album grouped by stored size, each group in
// record order (the order of the tag "Bytes" among equal sizes).
bool TBilderWartung::NachGroesse(TGroessenGruppen& gruppen)
{
    gruppen.clear();
    const bool ok = lauf_.NachNummer([&gruppen](uint32_t n) {
        if (dbe_Deleted())
            return;
        const int64_t bytes = int64_t(FeldText("BYTES").toDouble());
        gruppen[bytes].push_back({n, bytes, DateiNameVonPfad(FeldText("PFAD")).trimmed()});
    });
    if (!ok)
        gruppen.clear();
    return ok;
}

void TBilderWartung::GroessedereingetragenenBilderneuermitteln1Click(TObject* Sender)
{
    Ton(Sender);
    if (!album_.Offen() || lauf_.NurLesenAbgelehnt(QStringLiteral("die Bildergrößen können nicht eingetragen werden")))
        return;
    if (MessageDlg(QStringLiteral("Es werden alle in dem Fotoalbum eingetragenen Bildergrößen neu ermittelt und "
                                  "eingetragen, fortfahren?"),
                   mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
        return;
    const bool medien = MessageDlg(QStringLiteral("Sollen auch die Datenträgerkennungen in dem Fotoalbum neu ermittelt "
                                                  "und eingetragen werden?"),
                                   mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) == mrYes;
    TSperre sperre(*this);
    if (!sperre)
        return;
    const QString name = QStringLiteral("GroessedereingetragenenBilderneuermitteln1Click");
    StopUhr(QStringLiteral("START"));
    ansicht_.GridLayoutSichern();
    ansicht_.GridSeiteZeigen();
    d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Funktion gestartet !"));
    uint32_t gefunden = 0, nichtGefunden = 0, geaendert = 0;
    lauf_.VerbSetzen(QStringLiteral("geändert"));
    // One stat per picture: the folder listing of a size query would read
    // the whole folder for every picture in it.
    TDateiPruefer pruefer;
    const TLauf lauf = AngezeigteAbarbeiten(name, name + QStringLiteral("(), ESC gedrückt, abgebrochen!"), [&] {
        const QString pfad = FeldText("PFAD");
        int64_t groesse = 0;
        if (pfad.isEmpty() || !pruefer.Da(pfad, &groesse)) {
            ++nichtGefunden;
            return TSchritt::Unveraendert;
        }
        ++gefunden;
        // Only a value that differs is written.
        bool geschrieben = false;
        const auto schreiben = [&](const char* feld, const QString& wert) {
            if (FeldText(feld) == wert)
                return true;
            if (dbe_Replace(feld, DBE_REPL_TEXT, EngineText(wert).constData()) != 1)
                return false;
            geschrieben = true;
            lauf_.SchrittHatGeaendert();
            return true;
        };
        bool ok = schreiben("SHORTNAME", StringToCRC32(pfad));
        if (ok && groesse != int64_t(FeldText("BYTES").toDouble())) {
            ++geaendert;
            const double bytes = double(groesse);
            ok = dbe_Replace("BYTES", DBE_REPL_DOUBLE, &bytes) == 1;
            geschrieben = geschrieben || ok;
            if (ok)
                lauf_.SchrittHatGeaendert();
        }
        if (ok && medien) {
            const QString lw = pfad.left(1);
            ok = schreiben("LABEL", qktGetVolumeLabel(lw).trimmed()) &&
                 schreiben("LABELKENNU", qktGetVolumeId(lw).trimmed());
        }
        if (!ok)
            return TSchritt::Fehler;
        return geschrieben ? TSchritt::Geaendert : TSchritt::Unveraendert;
    });
    lauf_.Nachlauf(name, [this] { ansicht_.GridLayoutZuruecklesen(); });
    if (lauf_.Melden(name, lauf))
        return;
    const bool zeit = u_.Optionen().CheckBoxBearbeitungszeitAnzeigen;
    if (nichtGefunden != 0 || geaendert != 0) {
        QString text = QString::number(nichtGefunden) +
                       QStringLiteral(" eingetragene Bilder nicht gefunden (nicht im Zugriff), bei ") +
                       QString::number(geaendert) +
                       QStringLiteral(" Einträgen hatten sich die Bildergrößen (in Bytes) geändert und wurden neu ins "
                                      "Fotoalbum eingetragen!");
        if (zeit)
            text += QStringLiteral(" Bearbeitungszeit = ") + ZeitMeldung();
        d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), ") + text);
        AbschlussHinweis(QStringLiteral("Ablußmeldung"), text, 200);
        return;
    }
    QString text = QStringLiteral("Es sind keine Unstimmigkeiten in den Bildergrößen aufgetreten!");
    if (zeit)
        text += QStringLiteral(" Bearbeitungszeit = ") + ZeitMeldung();
    d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), ") + text);
    if (zeit || u_.Optionen().CheckBoxAlleMeldungen || lauf_.NachlaufFehlgeschlagen())
        AbschlussHinweis(QStringLiteral("Ablußmeldung"), text, 100);
}

bool TBilderWartung::UeberschussGilt()
{
    // The groups belong to the query their search made: the same album,
    // still showing the entries the search found (any other filter, a reset,
    // another album, a pack or a reopen replaced that query).
    if (ueberschussGruppen_.empty())
        return false;
    if (Tabelle()->Active() && bereich_.Dateien().Dbf().compare(ueberschussAlbum_, Qt::CaseInsensitive) == 0 &&
        Dbe()->DBFilter().trimmed() == ueberschussAbfrage_)
        return true;
    ueberschussGruppen_.clear();
    return false;
}

int TBilderWartung::UeberschussPruefen(std::vector<uint32_t>& saetze)
{
    if (!UeberschussGilt())
        return 0;
    std::set<uint32_t> ueberschuss;
    for (const auto& gruppe : ueberschussGruppen_)
        for (size_t i = 1; i < gruppe.size(); ++i)
            ueberschuss.insert(gruppe[i].Satz);
    std::set<uint32_t> loeschen(saetze.begin(), saetze.end());
    if (loeschen.empty() || !std::includes(ueberschuss.begin(), ueberschuss.end(), loeschen.begin(), loeschen.end()))
        return 0;
    TAlbumBereich bereich(Tabelle());
    const uint32_t vorher = dbe_RecNo();
    int behalten = 0;
    bool ok = true;
    for (const auto& gruppe : ueberschussGruppen_) {
        uint32_t ersterGezeigter = 0;
        bool bildBleibt = false;
        for (const TGroessenSatz& e : gruppe) {
            if (loeschen.count(e.Satz)) {
                if (ersterGezeigter == 0)
                    ersterGezeigter = e.Satz;
                continue;
            }
            if (dbe_Go(e.Satz) != 1) {
                ok = lauf_.FehlerMerken(TFehlerArt::Sammeln, e.Satz);
                break;
            }
            // Still the same picture: undeleted, same size and name.
            if (!dbe_Deleted() && int64_t(FeldText("BYTES").toDouble()) == e.Bytes &&
                DateiNameVonPfad(FeldText("PFAD")).trimmed() == e.Name) {
                bildBleibt = true;
                break;
            }
        }
        if (!ok)
            break;
        if (!bildBleibt && ersterGezeigter != 0) {
            loeschen.erase(ersterGezeigter);
            ++behalten;
        }
    }
    dbe_Go(vorher);
    if (!ok)
        return -1;
    saetze.assign(loeschen.begin(), loeschen.end());
    return behalten;
}

// The two searches: the found entries become the album's query, which
// starts empty so that only they show.
void TBilderWartung::SucheAlsAbfrage(const QString& name, const TGroessenGruppen& gruppen, bool doppelte,
                                     bool ueberschuss, uint32_t& anzahl, bool& abgebrochen)
{
    std::vector<uint32_t> treffer;
    ueberschussGruppen_.clear();
    const QString caption = u_.FensterTitel().left(100);
    int position = 0;
    const int total = int(gruppen.size());
    // The title and the gauge move at each new percent, and events go
    // through with them and in between (large groups), so Esc stops the
    // search between its groups.
    TFortschrittsTakt takt(total);
    for (const auto& [bytes, saetze] : gruppen) {
        (void)bytes;
        ++position;
        switch (takt.Schritt(position)) {
        case TFortschrittsTakt::TSchritt::Fortschritt:
            u_.FensterTitelSetzen(QString::number(position) + QStringLiteral("/") + QString::number(total));
            ansicht_.Fortschritt(total, position);  // lets events through
            break;
        case TFortschrittsTakt::TSchritt::Ereignisse: Application->ProcessMessages(); break;
        case TFortschrittsTakt::TSchritt::Nichts: break;
        }
        if (d_.AbbruchGedrueckt()) {
            d_.AbbruchSetzen(false);
            u_.FensterTitelSetzen(caption);
            WartungsProtokoll(name + QStringLiteral("(), Funktion mit ESC abgebrochen!"));
            abgebrochen = true;
            break;
        }
        if (saetze.size() < 2)
            continue;
        if (!doppelte) {
            for (const TGroessenSatz& s : saetze)
                treffer.push_back(s.Satz);
            continue;
        }
        // Equal size and the same file name (case counts); in surplus mode
        // the first of each name stays unmarked.
        std::map<QString, std::vector<TGroessenSatz>> namen;
        for (const TGroessenSatz& s : saetze)
            namen[s.Name].push_back(s);
        for (const auto& [n, gleiche] : namen) {
            (void)n;
            if (gleiche.size() < 2)
                continue;
            for (size_t i = ueberschuss ? 1 : 0; i < gleiche.size(); ++i)
                treffer.push_back(gleiche[i].Satz);
            if (ueberschuss)
                ueberschussGruppen_.push_back(gleiche);
        }
    }
    anzahl = uint32_t(treffer.size());
    u_.FensterTitelSetzen(caption);
    ueberschussAlbum_ = bereich_.Dateien().Dbf();
    ueberschussAbfrage_ = SuchAbfrage(++suchNummer_);
    if (!Dbe()->Query(ueberschussAbfrage_))
        throw EDatabaseError(QString::fromUtf8(dbe_LastError()));
    for (const uint32_t n : treffer)
        if (!Dbe()->SetQueryBit(n, true))
            throw EDatabaseError(QString::fromUtf8(dbe_LastError()));
}

// The frame both searches share: the guard, the stopwatch, the log, the
// search as the album's query, the closing messages (the time taken; the
// duplicates search also tells how many it found) and the album shown from
// its first found entry.
void TBilderWartung::GroessenSuche(const QString& name, bool doppelte, bool ueberschuss)
{
    TSperre sperre(*this);
    if (!sperre)
        return;
    StopUhr(QStringLiteral("START"));
    ansicht_.GridLayoutSichern();
    d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Funktion gestartet!"));
    uint32_t anzahl = 0;
    bool abgebrochen = false;
    QString abfrageFehler;
    {
        TBusyFenster busy(d_, u_.Optionen().CheckBoxBerabeitungsMeldung);
        Dbe()->PostIfEditing();
        // An album that cannot be read whole keeps its query and its view.
        TGroessenGruppen gruppen;
        if (!NachGroesse(gruppen)) {
            busy.Verbergen();
            ansicht_.GridLayoutZuruecklesen();
            lauf_.FehlerMelden(name);
            return;
        }
        TAnzeigeRuht ruht(lauf_, name);
        try {
            SucheAlsAbfrage(name, gruppen, doppelte, ueberschuss, anzahl, abgebrochen);
        } catch (...) {
            abfrageFehler = TEintragsLauf::AktuellerGrund();
            ueberschussGruppen_.clear();
        }
    }
    ansicht_.FortschrittVerbergen();
    lauf_.Nachlauf(name, [this] { ansicht_.SatzAnzahlZeigen(); });
    ansicht_.VorschaubilderVeraltet();
    lauf_.Nachlauf(name, [this] { Dbe()->GoTop(); });
    lauf_.Nachlauf(name, [this] { Tabelle()->Refresh(); });
    lauf_.Nachlauf(name, [this] { ansicht_.GridLayoutZuruecklesen(); });
    if (!abfrageFehler.isEmpty()) {
        // The found entries could not be shown: one message with why (and
        // what the closing steps met), no closing notice.
        const QString text = QStringLiteral("Die gefundenen Einträge konnten nicht angezeigt werden: ") +
                             GrundOhneNichtsGeaendert(abfrageFehler);
        d_.FehlerKontextSetzen();
        d_.Protokoll(QStringLiteral("Fehler"), name + QStringLiteral("(), ") + text);
        if (!lauf_.NachlaufMelden(text))
            ShowMessage(text);
        return;
    }
    // The album shows the entries found: a filter is in force, which the
    // reset ends.
    ansicht_.FilterZeigen(doppelte ? QStringLiteral("Filter=Doppelte Bilder") : QStringLiteral("Filter=Gleiche Größe"));
    ansicht_.SuchKnopfAktivieren(TAlbumAnsicht::TSuchKnopf::FilterReset, true);
    const bool zeit = !abgebrochen && u_.Optionen().CheckBoxBearbeitungszeitAnzeigen;
    if (zeit)
        d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Bearbeitungszeit = ") + ZeitMeldung());
    if (doppelte)
        AbschlussHinweis(QStringLiteral("Abschlußmeldung"),
                         anzahl == 0 ? QStringLiteral("Keine doppelten Bilder gefunden!")
                                     : QString::number(anzahl) + QStringLiteral(" doppelte Bilder gefunden!"),
                         100);
    else if (zeit || lauf_.NachlaufFehlgeschlagen())
        AbschlussHinweis(QStringLiteral("Abschlußmeldung"),
                         zeit ? QStringLiteral("Bearbeitungszeit = ") + ZeitMeldung() : QStringLiteral("Fertig !"), 100);
}

void TBilderWartung::BildermitgleicherGroesseermitteln1Click(TObject* Sender)
{
    Ton(Sender);
    if (!album_.Offen())
        return;
    if (MessageDlg(QStringLiteral("Es werden ALLE in dem Fotoalbum eingetragenen Bilder auf gleicher Größe mit anderen "
                                  "Bildern verglichen (quasi als Doublettencheck bei Namensungleichheit), fortfahren?"),
                   mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
        return;
    GroessenSuche(QStringLiteral("BildermitgleicherGroesseermitteln1Click"), false, false);
}

void TBilderWartung::DoppelteBilder1Click(TObject* Sender)
{
    Ton(Sender);
    if (!album_.Offen())
        return;
    if (MessageDlg(QStringLiteral("Es werden ALLE in dem Fotoalbum eingetragenen Bilder auf gleiche Größe UND gleichen "
                                  "Dateinamen verglichen, fortfahren?"),
                   mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
        return;
    const bool ueberschuss =
        MessageDlg(QStringLiteral("Sollen nur die überschüssigen Bilder gefiltert werden (z. B. für "
                                  "das anschliessende Löschen)?"),
                   mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) == mrYes;
    GroessenSuche(QStringLiteral("DoppelteBilder1Click"), true, ueberschuss);
}
