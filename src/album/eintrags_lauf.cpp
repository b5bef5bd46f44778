// TEintragsLauf: collecting the entries of a command, the walk over them by
// record number, the closing steps and the one account of what was done.
#include "album/eintrags_lauf.h"

#include <algorithm>

#include "album/arbeitsbereich.h"
#include "album/programm_dienste.h"
#include "album/volltext_pflege.h"
#include "platform/core/exceptions.h"
#include "platform/data/dataset.h"
#include "platform/dbf/dbe.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"
#include "datagrid/dk_table.h"

TAlbumBereich::TAlbumBereich(TDataSet* table) : vorher_(dbe_Select(static_cast<uint16_t>(table->Handle()))) {}

TAlbumBereich::~TAlbumBereich() { dbe_Select(vorher_); }

TEintragsLauf::TEintragsLauf(TArbeitsbereich& bereich, TProgrammDienste& dienste) : bereich_(bereich), d_(dienste)
{
}

TEintragsLauf::TAnzeigeRuht::TAnzeigeRuht(TEintragsLauf& lauf, const QString& name) : lauf_(lauf), name_(name)
{
    lauf_.bereich_.Tabelle()->DisableControls();
}

TEintragsLauf::TAnzeigeRuht::~TAnzeigeRuht() { Ende(); }

void TEintragsLauf::TAnzeigeRuht::Ende()
{
    if (!ruht_)
        return;
    ruht_ = false;
    lauf_.Nachlauf(name_, [this] { lauf_.bereich_.Tabelle()->EnableControls(); });
}

void TEintragsLauf::Beginnen(const QString& verb)
{
    verb_ = verb;
    besucht_ = 0;
    geaendert_ = 0;
    gesamt_ = 0;
    fehlerGemerkt_ = false;
    fehlerSatz_ = 0;
    fehlerText_.clear();
    fehlerCode_ = 0;
    NachlaufVergessen();
    esc_ = {};
    escOffen_ = false;
}

bool TEintragsLauf::NurLesenAbgelehnt(const QString& wasNicht) { return bereich_.NurLesenAblehnen(wasNicht); }

// ---------------------------------------------------------------------------
// Collecting
// ---------------------------------------------------------------------------

bool TEintragsLauf::Sammeln(const std::function<int()>& anfang, std::vector<uint32_t>& saetze)
{
    saetze.clear();
    TAlbumBereich bereich(bereich_.Tabelle());
    const uint32_t vorher = dbe_RecNo();
    // The moves walk the area as the grid does. A move that fails leaves the
    // area where it stood: the walk stops there, it would only meet the same
    // entry again. A deleted entry is no row even where the engine's deleted
    // setting lets a move stop on it.
    bool ok = !ZugFehlgeschlagen(anfang());
    while (ok && !dbe_Eof()) {
        if (!dbe_Deleted())
            saetze.push_back(dbe_RecNo());
        ok = !ZugFehlgeschlagen(dbe_Skip(1));
    }
    if (!ok) {
        FehlerMerken(TFehlerArt::Sammeln);
        saetze.clear();
    }
    if (ZugFehlgeschlagen(dbe_Go(vorher)) && ok) {
        // The entries are known; the area stays where the walk left it and
        // the command's closing steps put it back.
        d_.Protokoll(QStringLiteral("Fehler"), QStringLiteral("Eintrag ") + QString::number(vorher) +
                                                   QStringLiteral(" konnte nicht wieder eingestellt werden: ") +
                                                   QString::fromUtf8(dbe_LastError()));
    }
    return ok;
}

bool TEintragsLauf::Angezeigte(std::vector<uint32_t>& saetze)
{
    return Sammeln([] { return dbe_GoTop(); }, saetze);
}

bool TEintragsLauf::AbSatz(uint32_t satz, std::vector<uint32_t>& saetze)
{
    return Sammeln([satz] { return dbe_Go(satz); }, saetze);
}

bool TEintragsLauf::NachNummer(const std::function<void(uint32_t satz)>& besuchen)
{
    TAlbumBereich bereich(bereich_.Tabelle());
    const uint32_t vorher = dbe_RecNo();
    const uint32_t total = dbe_RecCount();
    bool ok = true;
    for (uint32_t n = 1; n <= total && ok; ++n) {
        if (dbe_Go(n) == 1)
            besuchen(n);
        else
            ok = FehlerMerken(TFehlerArt::Sammeln, n);
    }
    dbe_Go(vorher);
    return ok;
}

bool TEintragsLauf::MitFeld(const char* feld, std::vector<uint32_t>& saetze)
{
    saetze.clear();
    const bool ok = NachNummer([&](uint32_t n) {
        if (!dbe_Deleted() && (!feld || dbe_GetLogical(feld)))
            saetze.push_back(n);
    });
    if (!ok)
        saetze.clear();
    return ok;
}

std::vector<uint32_t> TEintragsLauf::Alle() const
{
    TAlbumBereich bereich(bereich_.Tabelle());
    std::vector<uint32_t> saetze(dbe_RecCount());
    for (size_t i = 0; i < saetze.size(); ++i)
        saetze[i] = uint32_t(i + 1);
    return saetze;
}

// ---------------------------------------------------------------------------
// Walking
// ---------------------------------------------------------------------------

bool TEintragsLauf::EscVerlangt(TLaufAnzeige& anzeige, const TEsc& esc)
{
    if (!anzeige.Abbruch())
        return false;
    // The Esc is used up here: a wait in the closing steps must not end at
    // once for it.
    anzeige.AbbruchVerbraucht();
    esc_ = esc;
    escOffen_ = true;
    return true;
}

void TEintragsLauf::FortschrittZeigen(TLaufAnzeige& anzeige, int gesamt, int aktuell, int& letztesProzent)
{
    // The gauge moves (and events go through) at each new percent and every
    // 32 entries in between.
    const int prozent = int(int64_t(aktuell) * 100 / gesamt);
    if (prozent == letztesProzent && (aktuell - 1) % 32 != 0)
        return;
    letztesProzent = prozent;
    anzeige.Fortschritt(gesamt, aktuell);
    // The events may have selected another area.
    dbe_Select(static_cast<uint16_t>(bereich_.Tabelle()->Handle()));
}

bool TEintragsLauf::SchrittZaehlen(TLaufSchritt r)
{
    // A step that failed after it changed its entry counts that entry.
    if (r == TLaufSchritt::Fehler && !schrittGeaendert_)
        return false;
    ++besucht_;
    if (r == TLaufSchritt::Geaendert || r == TLaufSchritt::Fehler)
        ++geaendert_;
    return r != TLaufSchritt::Fehler;
}

TLaufEnde TEintragsLauf::Abarbeiten(TLaufAnzeige& anzeige, const std::vector<uint32_t>& saetze, const TEsc& esc,
                                    const std::function<TLaufSchritt()>& schritt, TWeise weise,
                                    const std::function<bool()>& vorDemFestschreiben)
{
    TAlbumBereich bereich(bereich_.Tabelle());
    // The scope belongs to the order in force: it goes with the natural
    // order of the walk and is set again with the order afterwards.
    const QByteArray scopeVon = dbe_GetScope(0), scopeBis = dbe_GetScope(1);
    const int vorher = dbe_SetOrder(0);
    const int total = int(saetze.size());
    TLaufEnde ende = TLaufEnde::Fertig;
    fehlerGemerkt_ = false;  // a step may keep its failure itself
    besucht_ = 0;
    geaendert_ = 0;
    gesamt_ = uint32_t(total);
    int letztesProzent = -1;
    TVolltextPflege volltext(bereich_, QStringLiteral("Abarbeiten"));
    const bool pflegen = weise.Volltext && volltext.Aktiv();
    size_t stapelEnde = 0;
    for (int i = 0; i < total; ++i) {
        if (EscVerlangt(anzeige, esc)) {
            ende = TLaufEnde::Abbruch;
            break;
        }
        FortschrittZeigen(anzeige, total, i + 1, letztesProzent);
        if ((pflegen || vorDemFestschreiben) && size_t(i) >= stapelEnde) {
            // The batch before is committed and its entries put; the next
            // batch's records are marked before the first of them is
            // written.
            if (i > 0) {
                if (!Festschreiben(vorDemFestschreiben, saetze[size_t(i) - 1], false)) {
                    ende = TLaufEnde::Fehler;
                    break;
                }
                if (pflegen)
                    volltext.Eintragen(true);
                dbe_Select(static_cast<uint16_t>(bereich_.Tabelle()->Handle()));
            }
            stapelEnde = std::min(saetze.size(), size_t(i) + TVolltextPflege::kStapel);
            if (pflegen)
                volltext.Vormerken(std::vector<uint32_t>(saetze.begin() + i, saetze.begin() + long(stapelEnde)));
            dbe_Select(static_cast<uint16_t>(bereich_.Tabelle()->Handle()));
        }
        const uint32_t satz = saetze[size_t(i)];
        if (dbe_Go(satz) != 1) {
            FehlerMerken(TFehlerArt::Lesen, satz);
            ende = TLaufEnde::Fehler;
            break;
        }
        // Another program deleted the entry since it was collected.
        if (weise.GeloeschteAuslassen && dbe_Deleted()) {
            ++besucht_;
            continue;
        }
        // A dataset that cannot follow, and a step that raises, stop the
        // walk as a failure at this entry: the commit and the order below
        // are never skipped.
        if (weise.DatensatzFolgt) {
            try {
                if (!bereich_.Dbe()->Go(satz) || bereich_.Dbe()->RecNo() != satz)
                    FehlerMerken(TFehlerArt::Lesen, satz);
            } catch (...) {
                FehlerMerken(TFehlerArt::Lesen, satz, AktuellerGrund());
            }
            dbe_Select(static_cast<uint16_t>(bereich_.Tabelle()->Handle()));
            // The dataset reads its rows around the entry: the area comes
            // back onto it.
            if (!fehlerGemerkt_ && dbe_RecNo() != satz && dbe_Go(satz) != 1)
                FehlerMerken(TFehlerArt::Lesen, satz);
            if (fehlerGemerkt_) {
                ende = TLaufEnde::Fehler;
                break;
            }
        }
        schrittGeaendert_ = false;
        TLaufSchritt r = TLaufSchritt::Fehler;
        try {
            r = schritt();
        } catch (...) {
            FehlerMerken(TFehlerArt::Schreiben, satz, AktuellerGrund());
        }
        dbe_Select(static_cast<uint16_t>(bereich_.Tabelle()->Handle()));
        // A step that did not leave its entry as it was (also one that
        // failed or stopped on the way) may have written it.
        if (pflegen && (r != TLaufSchritt::Unveraendert || schrittGeaendert_))
            volltext.Geschrieben(satz);
        if (r == TLaufSchritt::Ende)
            break;
        if (!SchrittZaehlen(r)) {
            if (!fehlerGemerkt_)
                FehlerMerken(TFehlerArt::Schreiben, satz);
            ende = TLaufEnde::Fehler;
            break;
        }
    }
    // What was written before a stop is committed too; a commit that fails
    // after a failure is not told over the failure that stopped the walk.
    const bool gesichert = Festschreiben(vorDemFestschreiben, 0, ende == TLaufEnde::Fehler);
    if (!gesichert)
        ende = TLaufEnde::Fehler;
    volltext.Eintragen(gesichert);
    VolltextZaehlen(volltext.Bilanz());
    dbe_Select(static_cast<uint16_t>(bereich_.Tabelle()->Handle()));
    dbe_SetOrder(vorher);
    if ((!scopeVon.isEmpty() || !scopeBis.isEmpty()) && dbe_SetScope(scopeVon.constData(), scopeBis.constData()) != 1) {
        // The view shows every entry of its order now; the message says so.
        Nachlauf(QStringLiteral("Abarbeiten"),
                 [] { throw Exception(QString::fromUtf8(dbe_LastError())); },
                 QStringLiteral("der Bereich der Anzeige konnte nicht wieder eingestellt werden"));
    }
    anzeige.Verbergen();
    return ende;
}

bool TEintragsLauf::Festschreiben(const std::function<bool()>& vorDemFestschreiben, uint32_t satz, bool nachFehler)
{
    // The failure the walk stopped for stays the one told.
    const bool gemerkt = fehlerGemerkt_;
    const TFehlerArt art = fehlerArt_;
    const QString text = fehlerText_;
    const int code = fehlerCode_;
    const uint32_t fehlerSatz = fehlerSatz_;
    bool ok = true;
    if (vorDemFestschreiben) {
        try {
            ok = vorDemFestschreiben();
        } catch (...) {
            ok = FehlerMerken(TFehlerArt::Schreiben, satz, AktuellerGrund());
        }
        dbe_Select(static_cast<uint16_t>(bereich_.Tabelle()->Handle()));
        if (!ok && !fehlerGemerkt_)
            FehlerMerken(TFehlerArt::Schreiben, satz);
    }
    if (dbe_Commit() != 1) {
        if (ok)
            FehlerMerken(TFehlerArt::Schreiben, satz);
        ok = false;
    }
    if (nachFehler) {
        fehlerGemerkt_ = gemerkt;
        fehlerArt_ = art;
        fehlerText_ = text;
        fehlerCode_ = code;
        fehlerSatz_ = fehlerSatz;
    }
    return ok;
}

TLaufEnde TEintragsLauf::Anfuegen(TLaufAnzeige& anzeige, uint32_t anzahl, const TEsc& esc,
                                  const std::function<TLaufSchritt()>& schritt, bool dazu)
{
    TAlbumBereich bereich(bereich_.Tabelle());
    const auto album = static_cast<uint16_t>(bereich_.Tabelle()->Handle());
    TLaufEnde ende = TLaufEnde::Fertig;
    fehlerGemerkt_ = false;
    if (!dazu) {
        besucht_ = 0;
        geaendert_ = 0;
        gesamt_ = 0;
    }
    gesamt_ += anzahl;
    const int total = int(gesamt_);
    int letztesProzent = -1;
    TVolltextPflege volltext(bereich_, QStringLiteral("Anfuegen"));
    for (uint32_t i = 0; i < anzahl; ++i) {
        if (EscVerlangt(anzeige, esc)) {
            ende = TLaufEnde::Abbruch;
            break;
        }
        FortschrittZeigen(anzeige, total, int(besucht_) + 1, letztesProzent);
        if (volltext.Aktiv() && i > 0 && i % TVolltextPflege::kStapel == 0) {
            // The batch before is committed and its entries put.
            if (dbe_Commit() != 1) {
                FehlerMerken(TFehlerArt::Schreiben, dbe_RecCount());
                ende = TLaufEnde::Fehler;
                break;
            }
            volltext.Eintragen(true);
            dbe_Select(album);
        }
        // The record numbers the batch's appends will take are marked
        // before the first of them.
        volltext.VorDemAnhaengen(std::min<uint32_t>(anzahl - i, uint32_t(TVolltextPflege::kStapel - i % TVolltextPflege::kStapel)));
        dbe_Select(album);
        if (dbe_AppendBlank() != 1) {
            FehlerMerken(TFehlerArt::Schreiben, dbe_RecCount() + 1);
            ende = TLaufEnde::Fehler;
            break;
        }
        const uint32_t satz = dbe_RecNo();
        schrittGeaendert_ = false;
        // (Marked here should another program have appended meanwhile.)
        volltext.Geschrieben(satz);
        dbe_Select(album);
        // A step that raises fails its entry, as in Abarbeiten: the new
        // entry is taken out again and the commit below is never skipped.
        TLaufSchritt r = TLaufSchritt::Fehler;
        try {
            r = schritt();
        } catch (...) {
            FehlerMerken(TFehlerArt::Schreiben, satz, AktuellerGrund());
        }
        dbe_Select(album);
        if (r == TLaufSchritt::Fehler && !fehlerGemerkt_)
            FehlerMerken(TFehlerArt::Schreiben, satz);
        if (r == TLaufSchritt::Fehler || r == TLaufSchritt::Ende) {
            // The entry the step did not finish leaves the album's entries.
            const bool entfernt = dbe_Go(satz) == 1 && (dbe_Deleted() || dbe_Delete() == 1);
            if (!entfernt) {
                const QString rest = QStringLiteral("Der angefügte Eintrag (Satz %1) konnte nicht wieder entfernt "
                                                    "werden: %2")
                                         .arg(satz)
                                         .arg(QString::fromUtf8(dbe_LastError()));
                d_.Protokoll(QStringLiteral("Fehler"), rest);
                if (r == TLaufSchritt::Fehler)
                    fehlerText_ = fehlerText_.isEmpty() ? rest : fehlerText_ + QLatin1Char(' ') + rest;
            }
            ende = r == TLaufSchritt::Fehler ? TLaufEnde::Fehler : ende;
            break;
        }
        SchrittZaehlen(r);
    }
    const bool gesichert = dbe_Commit() == 1;
    if (!gesichert && ende != TLaufEnde::Fehler) {
        FehlerMerken();
        ende = TLaufEnde::Fehler;
    }
    volltext.Eintragen(gesichert);
    VolltextZaehlen(volltext.Bilanz());
    dbe_Select(album);
    anzeige.Verbergen();
    return ende;
}

void TEintragsLauf::VolltextZaehlen(const TVolltextBilanz& bilanz)
{
    if (bilanz.Leer())
        return;
    const QString satz = bilanz.Satz();
    if (std::none_of(nachlauf_.begin(), nachlauf_.end(), [&](const TNachlaufFehler& f) { return f.Was == satz; }))
        nachlauf_.push_back({satz, QString()});
}

void TEintragsLauf::Zaehlen(uint32_t gesamt, uint32_t besucht, uint32_t geaendert)
{
    gesamt_ = gesamt;
    besucht_ = besucht;
    geaendert_ = geaendert;
}

// ---------------------------------------------------------------------------
// Failures
// ---------------------------------------------------------------------------

bool TEintragsLauf::FehlerMerken(TFehlerArt art, uint32_t satz)
{
    fehlerGemerkt_ = true;
    fehlerArt_ = art;
    fehlerText_ = QString::fromUtf8(dbe_LastError());
    fehlerCode_ = dbe_LastErrorCode();
    fehlerSatz_ = satz != 0 ? satz : dbe_RecNo();
    return false;
}

bool TEintragsLauf::FehlerMerken(TFehlerArt art, uint32_t satz, const QString& grund)
{
    fehlerGemerkt_ = true;
    fehlerArt_ = art;
    fehlerText_ = grund;
    fehlerCode_ = 0;
    fehlerSatz_ = satz;
    return false;
}

// ---------------------------------------------------------------------------
// Closing steps
// ---------------------------------------------------------------------------

QString TEintragsLauf::AktuellerGrund() noexcept
{
    try {
        try {
            throw;
        } catch (const Exception& e) {
            return e.Message;
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("Unbekannter Fehler");
        }
    } catch (...) {
        return QString();
    }
}

void TEintragsLauf::Nachlauf(const QString& name, const std::function<void()>& schritt, const QString& was) noexcept
{
    TNachlaufFehler fehler;
    try {
        schritt();
        return;
    } catch (const EVolltextAufbau& e) {
        // Its text says what failed and why.
        fehler.Was = e.Message;
    } catch (const ENachlauf& e) {
        fehler.Was = e.Message;
    } catch (...) {
        fehler.Was = was.isEmpty() ? QStringLiteral("die Anzeige konnte danach nicht neu gelesen werden") : was;
        fehler.Grund = AktuellerGrund();
    }
    NachlaufFehlerMerken(name, fehler);
}

void TEintragsLauf::NachlaufSatzMerken(const QString& name, const QString& satz) noexcept
{
    TNachlaufFehler fehler;
    try {
        fehler.Was = satz;
    } catch (...) {
        return;
    }
    NachlaufFehlerMerken(name, fehler);
}

void TEintragsLauf::NachlaufFehlerMerken(const QString& name, const TNachlaufFehler& fehler) noexcept
{
    try {
        d_.Protokoll(QStringLiteral("Fehler"), name + QStringLiteral("(), ") + fehler.Was +
                                                   (fehler.Grund.isEmpty() ? QString() : QStringLiteral(": ") + fehler.Grund));
        const bool bekannt = std::any_of(nachlauf_.begin(), nachlauf_.end(),
                                         [&](const TNachlaufFehler& f) { return f.Was == fehler.Was; });
        if (!bekannt)
            nachlauf_.push_back(fehler);
    } catch (...) {
        // The log is out of reach too: the message of the command tells it.
    }
}

void TEintragsLauf::Zurueck(const QString& name, uint32_t satz) noexcept
{
    Nachlauf(
        name,
        [&] {
            {
                TAlbumBereich bereich(bereich_.Tabelle());
                if (ZugFehlgeschlagen(dbe_Go(satz)))
                    throw Exception(QString::fromUtf8(dbe_LastError()));
            }
            // The dataset follows the area (the grid's current row).
            bereich_.Dbe()->Go(satz);
        },
        QStringLiteral("der vorher gewählte Eintrag (Satz %1) konnte nicht wieder eingestellt werden").arg(satz));
}

QString TEintragsLauf::NachlaufSatz(bool mitGrund) const
{
    QStringList saetze;
    QStringList gruende;
    for (const TNachlaufFehler& f : nachlauf_) {
        QString satz = f.Was;
        // The view still shows what it showed before the command.
        if (satz.startsWith(QLatin1String("die Anzeige")))
            satz += QStringLiteral(" und zeigt noch den Stand davor");
        satz[0] = satz[0].toUpper();
        // A reason is told once, with the first step that met it.
        if (mitGrund && !f.Grund.isEmpty() && !gruende.contains(f.Grund)) {
            satz += QStringLiteral(": ") + GrundOhneNichtsGeaendert(f.Grund);
            gruende << f.Grund;
        }
        if (!satz.endsWith(QLatin1Char('.')) && !satz.endsWith(QLatin1Char('!')))
            satz += QLatin1Char('.');
        saetze << satz;
    }
    return saetze.join(QLatin1Char(' '));
}

bool TEintragsLauf::NachlaufMelden(const QString& text)
{
    if (!NachlaufFehlgeschlagen())
        return false;
    Screen->SetCursor(crDefault);
    ShowMessage(text.isEmpty() ? NachlaufSatz() : text + QLatin1Char(' ') + NachlaufSatz());
    NachlaufVergessen();
    return true;
}

// ---------------------------------------------------------------------------
// The account
// ---------------------------------------------------------------------------

QString AlsSatz(const QString& text)
{
    const QString satz = text.trimmed();
    if (satz.isEmpty() || satz.endsWith(u'.') || satz.endsWith(u'!') || satz.endsWith(u'?'))
        return satz;
    return satz + u'.';
}

QString TEintragsLauf::ErledigtSatz() const
{
    if (gesamt_ == 0)
        return QString();
    if (besucht_ == 0)
        return QStringLiteral("Es wurde kein Eintrag %1.").arg(verb_);
    const QString wurden = besucht_ == 1 ? QStringLiteral("wurde") : QStringLiteral("wurden");
    if (geaendert_ == besucht_ || verb_ == QLatin1String("bearbeitet"))
        return QStringLiteral("Bis dahin %1 %2 von %3 Einträgen %4.").arg(wurden).arg(besucht_).arg(gesamt_).arg(verb_);
    // A step that left its entry as it was counts as done, not as changed.
    return QStringLiteral("Bis dahin %1 %2 von %3 Einträgen bearbeitet, %4 davon %5.")
        .arg(wurden)
        .arg(besucht_)
        .arg(gesamt_)
        .arg(geaendert_ == 0 ? QStringLiteral("keiner") : QString::number(geaendert_))
        .arg(verb_);
}

bool TEintragsLauf::Melden(const QString& name, TLaufEnde ende, const QString& zusatz)
{
    switch (ende) {
    case TLaufEnde::Fertig:
        return false;
    case TLaufEnde::Abbruch: {
        QStringList teile{AlsSatz(esc_.Text)};
        for (const QString& teil : {besucht_ > 0 ? ErledigtSatz() : QString(), zusatz, NachlaufSatz()})
            if (!teil.isEmpty())
                teile << AlsSatz(teil);
        if (esc_.Ton && EscTon)
            EscTon();
        if (!esc_.Log.isEmpty())
            d_.Protokoll(QStringLiteral("Info"), esc_.Log);
        Screen->SetCursor(crDefault);
        escOffen_ = false;
        NachlaufVergessen();
        ShowMessage(teile.join(QLatin1Char(' ')));
        return true;
    }
    case TLaufEnde::Fehler:
        FehlerMelden(name, zusatz);
        return true;
    }
    return true;
}

void TEintragsLauf::FehlerMelden(const QString& name, const QString& zusatz)
{
    // A walk that stopped says what it did before, then why it stopped.
    const auto abgebrochen = [&](const QString& kopf) {
        QStringList teile{kopf + QStringLiteral(" (Satz ") + QString::number(fehlerSatz_) +
                          QStringLiteral("), die Bearbeitung wurde abgebrochen!")};
        for (const QString& teil :
             {ErledigtSatz(), zusatz, GrundOhneNichtsGeaendert(fehlerText_), NachlaufSatz(false)})
            if (!teil.isEmpty())
                teile << AlsSatz(teil);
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
    case TFehlerArt::Datei:
        text = abgebrochen(QStringLiteral("Fehler beim Schreiben einer Datei"));
        break;
    case TFehlerArt::Kopieren:
        text = abgebrochen(QStringLiteral("Fehler beim Kopieren in das Ziel-Fotoalbum"));
        break;
    case TFehlerArt::Sammeln: {
        text = DatenbankBelegt(fehlerCode_)
                   ? BelegtMeldung(bereich_.Dateien().Dbf(), fehlerText_, fehlerCode_)
                   : QStringLiteral("Die Einträge des Fotoalbums konnten nicht gelesen werden, es wurde nichts "
                                    "geändert! ") +
                         fehlerText_;
        if (!zusatz.isEmpty())
            text += QLatin1Char(' ') + zusatz;
        break;
    }
    }
    Screen->SetCursor(crDefault);
    NachlaufVergessen();
    d_.FehlerKontextSetzen();
    d_.Protokoll(QStringLiteral("Fehler"), name + QStringLiteral("(), ") + text);
    ShowMessage(text);
}
