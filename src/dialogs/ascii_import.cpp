#include "dialogs/ascii_import.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "album/arbeitsbereich.h"
#include "album/programm_dienste.h"
#include "datagrid/dk_table.h"
#include "dialogs/ascii_export.h"
#include "platform/core/exceptions.h"
#include "platform/core/win1252.h"
#include "platform/core/win_path.h"
#include "platform/data/dataset.h"
#include "platform/dbf/dbe.h"
#include "platform/ui/dialogs.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"
#include "storage/tfts.h"

#include <algorithm>
#include <map>

namespace {

// Faults named in one message at most; the rest are counted.
constexpr int kGezeigteFehler = 10;

const QString kUnveraendert = QStringLiteral("Das Fotoalbum wurde nicht verändert.");

// The code page fault of the file, "" when it reads as Windows-1252; line
// gets the 1-based line of the first byte at fault.
QString CodePageFehler(const QByteArray& inhalt, int& zeile)
{
    zeile = 1;
    auto zeileVon = [&](qsizetype pos) { return int(inhalt.left(pos).count('\n')) + 1; };
    if (inhalt.startsWith("\xFF\xFE") || inhalt.startsWith("\xFE\xFF"))
        return QStringLiteral("UTF-16");
    if (inhalt.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("UTF-8");
    const qsizetype nul = inhalt.indexOf('\0');
    if (nul >= 0) {
        zeile = zeileVon(nul);
        return QStringLiteral("UTF-16 oder Binärdaten");
    }
    qsizetype ersterHoher = -1;
    for (qsizetype i = 0; i < inhalt.size(); ++i)
        if (uchar(inhalt.at(i)) >= 0x80) {
            ersterHoher = i;
            break;
        }
    if (ersterHoher < 0)
        return {};
    // Text with umlauts that is valid UTF-8 throughout was written in UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString probe = utf8(inhalt);
    if (!utf8.hasError()) {
        zeile = zeileVon(ersterHoher);
        return QStringLiteral("UTF-8");
    }
    for (qsizetype i = ersterHoher; i < inhalt.size(); ++i) {
        const uchar c = uchar(inhalt.at(i));
        if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) {
            zeile = zeileVon(i);
            return QStringLiteral("unbekannt");
        }
    }
    return {};
}

bool IstZahl(const QByteArray& text, int breite)
{
    QByteArray t = text.trimmed();
    if (t.isEmpty())
        return true;
    t.replace(',', '.');
    bool ok = false;
    t.toDouble(&ok);
    if (!ok)
        return false;
    for (char c : t)
        if (!(c == '.' || c == '-' || c == '+' || (c >= '0' && c <= '9')))
            return false;
    const qsizetype punkt = t.indexOf('.');
    return (punkt < 0 ? t.size() : punkt) <= breite;
}

// The date text as "yyyymmdd" ("" for an empty date); null when it is none.
std::optional<QByteArray> DatumText(const QByteArray& text)
{
    const QByteArray t = text.trimmed();
    if (t.isEmpty())
        return QByteArray();
    QDate d = QDate::fromString(QString::fromLatin1(t), QStringLiteral("yyyyMMdd"));
    if (!d.isValid())
        d = QDate::fromString(QString::fromLatin1(t), QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        return std::nullopt;
    return d.toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

}  // namespace

bool TBilderAsciiImport::ZeileTeilen(const QByteArray& zeile, std::vector<QByteArray>& teile)
{
    teile.clear();
    if (!zeile.endsWith(';'))
        return false;
    for (char c : zeile)
        if (uchar(c) < 0x20 && c != '\t')
            return false;
    qsizetype start = 0;
    while (start < zeile.size()) {
        // A value in double quotes (the export's form of a value holding
        // ";"): doubled quotes stand for one, the closing quote is followed
        // by the separator.
        if (zeile.at(start) == '"') {
            QByteArray wert;
            qsizetype i = start + 1;
            bool geschlossen = false;
            while (i < zeile.size()) {
                if (zeile.at(i) == '"') {
                    if (i + 1 < zeile.size() && zeile.at(i + 1) == '"') {
                        wert += '"';
                        i += 2;
                        continue;
                    }
                    geschlossen = i + 1 < zeile.size() && zeile.at(i + 1) == ';';
                    break;
                }
                wert += zeile.at(i++);
            }
            if (geschlossen) {
                teile.push_back(wert);
                start = i + 2;
                continue;
            }
        }
        const qsizetype ende = zeile.indexOf(';', start);
        teile.push_back(zeile.mid(start, ende - start));
        start = ende + 1;
    }
    return true;
}

QString TBilderAsciiImport::WertFehler(const TFeld& f, const QByteArray& wert) const
{
    switch (f.Typ) {
    case 'C':
        if (wert.size() > f.Breite)
            return QStringLiteral("Text länger als %1 Zeichen").arg(f.Breite);
        return {};
    case 'N':
    case 'F':
        return IstZahl(wert, f.Breite) ? QString() : QStringLiteral("keine Zahl, die in %1 Stellen passt").arg(f.Breite);
    case 'D':
        return DatumText(wert) ? QString() : QStringLiteral("kein Datum");
    case 'L': {
        const QByteArray t = wert.trimmed().toUpper();
        if (t.isEmpty() || t == "T" || t == "F" || t == "Y" || t == "N" || t == "?" || t == ".T." || t == ".F.")
            return {};
        return QStringLiteral("kein Wahrheitswert (T oder F)");
    }
    default:
        return {};
    }
}

bool TBilderAsciiImport::Pruefen(const QByteArray& inhalt, std::vector<std::vector<QByteArray>>& zeilen)
{
    zeilenNr_.clear();
    geloeschteZeilen_ = 0;
    int zeile = 0;
    const QString codePage = CodePageFehler(inhalt, zeile);
    if (!codePage.isEmpty()) {
        fehler_ << QStringLiteral("Zeile %1: die Datei ist nicht im Zeichensatz Windows-1252 geschrieben (%2).")
                       .arg(zeile)
                       .arg(codePage);
        return false;
    }
    const QByteArray marke = Win1252EncodeOrThrow(GeloeschtMarke());
    QList<QByteArray> roh = inhalt.split('\n');
    if (!roh.isEmpty() && roh.last().isEmpty())
        roh.removeLast();  // the line end of the last line
    for (int n = 0; n < roh.size(); ++n) {
        if (Fortschritt)
            Fortschritt(n + 1);
        if (Abbruch && Abbruch())
            return false;
        QByteArray z = roh.at(n);
        if (z.endsWith('\r'))
            z.chop(1);
        std::vector<QByteArray> teile;
        if (!ZeileTeilen(z, teile)) {
            fehler_ << QStringLiteral("Zeile %1: keine Datenzeile (jedes Feld endet mit \";\").").arg(n + 1);
            continue;
        }
        // The export's line of a deleted record: its fields and the mark.
        // It is no entry's line; its values are not looked at.
        if (teile.size() == felder_.size() + 1 && teile.back() == marke) {
            ++geloeschteZeilen_;
            continue;
        }
        if (int(teile.size()) != int(felder_.size())) {
            fehler_ << QStringLiteral("Zeile %1: %2 Felder statt %3.").arg(n + 1).arg(teile.size()).arg(felder_.size());
            continue;
        }
        for (size_t i = 0; i < felder_.size(); ++i) {
            const QString grund = WertFehler(felder_[i], teile[i]);
            if (!grund.isEmpty())
                fehler_ << QStringLiteral("Zeile %1, Feld %2: \"%3\" ist %4.")
                               .arg(n + 1)
                               .arg(felder_[i].Name, Win1252Decode(teile[i]), grund);
        }
        zeilen.push_back(std::move(teile));
        zeilenNr_.push_back(n + 1);
    }
    return fehler_.isEmpty();
}

QString TBilderAsciiImport::Uebergangen(bool vorher) const
{
    if (geloeschteZeilen_ == 0)
        return QString();
    if (geloeschteZeilen_ == 1)
        return vorher ? QStringLiteral("1 Zeile eines gelöschten Eintrags wird übergangen")
                      : QStringLiteral("1 Zeile eines gelöschten Eintrags wurde übergangen.");
    return (vorher ? QStringLiteral("%1 Zeilen gelöschter Einträge werden übergangen")
                   : QStringLiteral("%1 Zeilen gelöschter Einträge wurden übergangen."))
        .arg(geloeschteZeilen_);
}

QString TBilderAsciiImport::Abgeschlossen(const QString& text) const
{
    const QString uebergangen = Uebergangen(false);
    return uebergangen.isEmpty() ? text : text + QLatin1Char(' ') + uebergangen;
}

namespace {

// The dialog's caption counter and its Esc show the walk.
class TImportAnzeige : public TLaufAnzeige {
public:
    TImportAnzeige(const std::function<void(int)>& fortschritt, const std::function<bool()>& abbruch)
        : fortschritt_(fortschritt), abbruch_(abbruch)
    {
    }
    void Fortschritt(int, int aktuell) override
    {
        if (fortschritt_)
            fortschritt_(aktuell);
    }
    void Verbergen() override {}
    // The dialog's test lets events through and uses up its flag.
    bool Abbruch() override { return abbruch_ && abbruch_(); }
    void AbbruchVerbraucht() override {}

private:
    const std::function<void(int)>& fortschritt_;
    const std::function<bool()>& abbruch_;
};

}  // namespace

TBilderAsciiImport::TBilderAsciiImport(TArbeitsbereich& album, TProgrammDienste& dienste,
                                       const QString& importOrdner)
    : album_(album), dienste_(dienste), dbe_(album.Dbe()), ordner_(importOrdner), lauf_(album, dienste)
{
}

bool TBilderAsciiImport::NurLesenAbgelehnt()
{
    return lauf_.NurLesenAbgelehnt(QStringLiteral("es kann nichts importiert werden"));
}

int TBilderAsciiImport::Ausfuehren(const QString& datei)
{
    const QString name = QStringLiteral("BitBtnImportStartClick");
    fehler_.clear();
    if (NurLesenAbgelehnt())
        return 0;
    if (Felder.isEmpty())
        Felder = AlbumFeldNamen(dbe_);
    dbe_->SetOrder(0);
    TDataSet* ds = dbe_->DataSet();
    if (ds)
        ds->CheckBrowseMode();

    felder_.clear();
    {
        TAlbumBereich bereich(album_.Tabelle());
        for (const QString& feld : Felder) {
            const QByteArray n = Win1252EncodeOrThrow(feld);
            const char typ = dbe_FieldType(n.constData());
            if (typ == 0 || typ == ' ')
                throw Exception(QStringLiteral("Das Feld ") + feld + QStringLiteral(" gibt es im Fotoalbum nicht!"));
            felder_.push_back({feld, n, typ, dbe_FieldWidth(n.constData()), dbe_FieldDecimals(n.constData())});
        }
    }

    const QString linux = WinToLinux(datei).value_or(datei);
    QFile f(linux);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Fehler beim Lesen von ") + datei + QStringLiteral(": ") + f.errorString());
    const QByteArray inhalt = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Fehler beim Lesen von ") + ordner_ + QStringLiteral("Bilder.TXT"));
    f.close();

    std::vector<std::vector<QByteArray>> zeilen;
    if (!Pruefen(inhalt, zeilen)) {
        if (fehler_.isEmpty()) {
            MessageDlg(QStringLiteral("Datenimport mit ESC abgebrochen !"), mtInformation, {mbOK});
            return 0;
        }
        QStringList gezeigt = fehler_.mid(0, kGezeigteFehler);
        if (fehler_.size() > kGezeigteFehler)
            gezeigt << QStringLiteral("... und %1 weitere Fehler.").arg(fehler_.size() - kGezeigteFehler);
        MessageDlg(QStringLiteral("Die Importdatei ") + datei + QStringLiteral(" kann nicht übernommen werden:\n") +
                       gezeigt.join(u'\n') + u'\n' + kUnveraendert,
                   mtError, {mbOK});
        return 0;
    }
    if (zeilen.empty()) {
        MessageDlg(Abgeschlossen(QStringLiteral("DatenImport abgeschlossen !")), mtWarning, {mbOK});
        return 0;
    }
    if (ds && !ds->CanModify()) {
        MessageDlg(QStringLiteral("Das Fotoalbum ist schreibgeschützt geöffnet, es kann nichts importiert werden!\n") +
                       kUnveraendert,
                   mtError, {mbOK});
        return 0;
    }

    // Where the lines land: the shown entries from the current one on (in
    // record order now), all known before the first is written; the lines
    // past them are appended. The lines of deleted records are passed over:
    // the export writes no other line for the entries the album does not
    // show.
    lauf_.Beginnen(QStringLiteral("importiert"));
    const uint32_t start = dbe_->RecNo();
    const bool aufSatz = start >= 1 && start <= dbe_->RecCount();
    std::vector<uint32_t> saetze;
    if (aufSatz && !lauf_.AbSatz(start, saetze)) {
        lauf_.FehlerMelden(name);
        return 0;
    }
    if (saetze.size() > zeilen.size())
        saetze.resize(zeilen.size());
    const uint32_t anfuegen = uint32_t(zeilen.size() - saetze.size());
    // The record a line is meant for: line i the i-th entry collected, a
    // line past them the record it is appended as (its memo file is named
    // after it).
    const uint32_t satzAnzahl = dbe_->RecCount();
    const auto satzDerZeile = [&](size_t zeile) {
        return zeile < saetze.size() ? saetze[zeile] : satzAnzahl + uint32_t(zeile - saetze.size()) + 1;
    };
    if (!saetze.empty()) {
        QString frage = QStringLiteral("Die Importdatei hat %1 Zeilen: %2 Einträge ab Satz Nr. %3 werden "
                                       "überschrieben, %4 werden angefügt")
                            .arg(zeilen.size() + geloeschteZeilen_)
                            .arg(saetze.size())
                            .arg(saetze.front())
                            .arg(anfuegen);
        if (geloeschteZeilen_ > 0)
            frage += QStringLiteral(", ") + Uebergangen(true);
        if (MessageDlg(frage + QStringLiteral(". Fortfahren?"), mtConfirmation, {mbYes, mbNo}) != mrYes)
            return 0;
    }

    const QString textOrdner = QFileInfo(linux).absolutePath() + u'/';
    TImportAnzeige anzeige(Fortschritt, Abbruch);
    const TEintragsLauf::TEsc esc{name + QStringLiteral("(), ESC gedrückt, Datenimport abgebrochen!"),
                                  QStringLiteral("Datenimport mit ESC abgebrochen !"), false};
    // Each line goes to the entry it was meant for when the user said yes.
    // The walk leaves an entry another program deleted meanwhile alone: its
    // line is appended after the others, so no line is lost.
    std::vector<bool> uebernommen(zeilen.size(), false);
    std::vector<size_t> angehaengt;  // the lines to append, in line order
    size_t naechste = 0;             // the next of them
    std::vector<std::pair<size_t, uint32_t>> nachgeholt;  // a deleted entry's line and its new record
    const auto schreiben = [&](size_t zeile, bool neu) {
        const TLaufSchritt r = ZeileSchreiben(zeilen[zeile], zeilenNr_[zeile], satzDerZeile(zeile), textOrdner, neu);
        if (r == TLaufSchritt::Geaendert || r == TLaufSchritt::Unveraendert)
            uebernommen[zeile] = true;
        return r;
    };
    std::map<uint32_t, size_t> zeileVon;
    for (size_t i = 0; i < saetze.size(); ++i)
        zeileVon[saetze[i]] = i;
    TLaufEnde ende = TLaufEnde::Fertig;
    {
        TEintragsLauf::TAnzeigeRuht ruht(lauf_, name);
        ende = lauf_.Abarbeiten(anzeige, saetze, esc, [&] { return schreiben(zeileVon.at(dbe_RecNo()), false); });
        if (ende == TLaufEnde::Fertig) {
            for (size_t i = 0; i < zeilen.size(); ++i)
                if (!uebernommen[i])
                    angehaengt.push_back(i);
        }
        if (!angehaengt.empty()) {
            ende = lauf_.Anfuegen(
                anzeige, uint32_t(angehaengt.size()), esc,
                [&] {
                    const size_t zeile = angehaengt[naechste++];
                    const TLaufSchritt r = schreiben(zeile, true);
                    if (r == TLaufSchritt::Geaendert && zeile < saetze.size())
                        nachgeholt.emplace_back(zeile, dbe_RecNo());
                    return r;
                },
                true);
        }
        // (The walks kept the full-text entries of the records they wrote.)
        if (aufSatz)
            lauf_.Zurueck(name, start);
        else
            lauf_.Nachlauf(name, [this] { dbe_->GoTop(); });
        if (ds)
            lauf_.Nachlauf(name, [ds] { ds->Refresh(); });
        ruht.Ende();
    }
    // The message counts every line, also those it did not reach.
    const auto anzahl = uint32_t(std::count(uebernommen.begin(), uebernommen.end(), true));
    lauf_.Zaehlen(uint32_t(zeilen.size()), anzahl, anzahl);
    if (lauf_.Melden(name, ende, NichtUebernommen(uebernommen, saetze)))
        return int(anzahl);
    // The lines of entries another program deleted meanwhile went elsewhere.
    QStringList woanders;
    for (const auto& [zeile, satz] : nachgeholt)
        woanders << QStringLiteral("Satz %1 wurde inzwischen von einem anderen Programm gelöscht, Zeile %2 wurde "
                                   "deshalb als neuer Eintrag (Satz %3) angefügt.")
                        .arg(saetze[zeile])
                        .arg(zeilenNr_[zeile])
                        .arg(satz);
    const auto mitWoanders = [&](const QString& text) {
        return woanders.isEmpty() ? text : text + QLatin1Char(' ') + woanders.join(QLatin1Char(' '));
    };
    if (!lauf_.NachlaufMelden(mitWoanders(
            Abgeschlossen(QStringLiteral("Es wurden alle %1 Zeilen der Importdatei übernommen.").arg(zeilen.size())))))
        MessageDlg(mitWoanders(Abgeschlossen(QStringLiteral("DatenImport abgeschlossen !"))), mtWarning, {mbOK});
    return int(anzahl);
}

QString TBilderAsciiImport::NichtUebernommen(const std::vector<bool>& uebernommen,
                                             const std::vector<uint32_t>& saetze) const
{
    // The lines from the stop on, and before it each line whose entry another
    // program deleted meanwhile (it was to be appended at the end).
    size_t ab = uebernommen.size();
    while (ab > 0 && !uebernommen[ab - 1])
        --ab;
    QStringList teile;
    if (ab < uebernommen.size())
        teile << QStringLiteral("Die Importdatei wurde ab Zeile %1 nicht übernommen.").arg(zeilenNr_[ab]);
    for (size_t i = 0; i < ab; ++i)
        if (!uebernommen[i])
            teile << QStringLiteral("Zeile %1 wurde nicht übernommen, ihr Eintrag (Satz %2) wurde inzwischen von "
                                    "einem anderen Programm gelöscht.")
                         .arg(zeilenNr_[i])
                         .arg(i < saetze.size() ? saetze[i] : 0);
    return teile.join(QLatin1Char(' '));
}

TLaufSchritt TBilderAsciiImport::ZeileSchreiben(const std::vector<QByteArray>& teile, int zeile, uint32_t zeilenSatz,
                                                const QString& textOrdner, bool angefuegt)
{
    const uint32_t satz = dbe_RecNo();
    bool teilweise = false;
    // A write the engine refused stops the import at this line; the fields
    // written before it stay (an appended entry leaves the album again).
    const auto fehlschlag = [&](const QString& feld, const QString& ursache = QString()) {
        QString grund = QStringLiteral("Zeile %1, Feld %2: %3")
                            .arg(zeile)
                            .arg(feld, ursache.isEmpty() ? QString::fromUtf8(dbe_LastError()) : ursache);
        if (teilweise && !angefuegt)
            grund += QStringLiteral(" Der Eintrag (Satz %1) ist nur bis vor dieses Feld überschrieben.").arg(satz);
        lauf_.FehlerMerken(TEintragsLauf::TFehlerArt::Schreiben, satz, grund);
        return TLaufSchritt::Fehler;
    };
    QByteArray pfad, kennung;
    // The entry holds the line already when each field gives the text the
    // export writes of it (as the line of an export of this entry has it).
    bool gleich = !angefuegt;
    for (size_t i = 0; i < felder_.size(); ++i) {
        const TFeld& feld = felder_[i];
        if (feld.Typ == 'M')
            continue;
        if (feld.Name.compare(QStringLiteral("PFAD"), Qt::CaseInsensitive) == 0)
            pfad = teile[i];
        if (feld.Name.compare(QStringLiteral("LABELKENNU"), Qt::CaseInsensitive) == 0)
            kennung = teile[i];
        if (gleich)
            gleich = teile[i] == QByteArrayView(dbe_GetTrimString(feld.EngineName.constData()));
    }
    // The note: the export's memo file of this path and medium, else
    // record number + ".MEM"; without either the note stays.
    std::optional<QByteArray> notiz;
    const bool hatNotiz = std::any_of(felder_.begin(), felder_.end(), [](const TFeld& f) {
        return f.Typ == 'M' && f.Name.compare(QStringLiteral("NOTIZ"), Qt::CaseInsensitive) == 0;
    });
    if (hatNotiz) {
        QStringList kandidaten;
        if (!pfad.isEmpty())
            kandidaten << MemoDateiName(Win1252Decode(pfad), Win1252Decode(kennung));
        kandidaten << QString::number(zeilenSatz) + QStringLiteral(".MEM");
        for (const QString& memoName : kandidaten) {
            QFile mem(textOrdner + memoName);
            if (!mem.open(QIODevice::ReadOnly))
                continue;
            notiz = mem.readAll();
            if (mem.error() != QFileDevice::NoError)
                return fehlschlag(QStringLiteral("NOTIZ"),
                                  QStringLiteral("Die Datei ") + memoName + QStringLiteral(" kann nicht gelesen werden: ") +
                                      mem.errorString());
            break;
        }
    }
    // The note the entry has: rewritten only when it differs (a note
    // written again would take new room in the memo file).
    const auto notizGleich = [&] {
        const long laenge = dbe_GetBlobLength("NOTIZ");
        if (laenge < 0 || laenge != notiz->size())
            return false;
        if (laenge == 0)
            return true;
        char* alt = dbe_GetMemo("NOTIZ", 0);
        const bool ja = alt && QByteArrayView(alt, laenge) == *notiz;
        dbe_MemDealloc(alt);
        return ja;
    };
    const bool notizSchreiben = notiz && (angefuegt || !notizGleich());
    // An entry that holds the line already is left as it is: a round trip
    // of an unchanged album writes nothing.
    if (gleich && !notizSchreiben)
        return TLaufSchritt::Unveraendert;
    for (size_t i = 0; i < felder_.size(); ++i) {
        const TFeld& feld = felder_[i];
        if (feld.Typ == 'M')
            continue;
        bool ok;
        if (feld.Typ == 'D') {
            const QByteArray d = *DatumText(teile[i]);
            ok = dbe_Replace(feld.EngineName.constData(), DBE_REPL_DTOS, d.isEmpty() ? " " : d.constData()) == 1;
        } else {
            QByteArray wert = teile[i];
            if (feld.Typ == 'L')
                wert = wert.trimmed().toUpper().startsWith(".T.") ? "T" : wert.trimmed();
            if (feld.Typ == 'N' || feld.Typ == 'F')
                wert = wert.trimmed();
            ok = dbe_Replace(feld.EngineName.constData(), DBE_REPL_TEXT, wert.constData()) == 1;
        }
        if (!ok)
            return fehlschlag(feld.Name);
        teilweise = true;
    }
    if (notizSchreiben && dbe_ReplaceBlob("NOTIZ", notiz->constData(), uint32_t(notiz->size()), 0) != 1)
        return fehlschlag(QStringLiteral("NOTIZ"));
    return TLaufSchritt::Geaendert;
}

