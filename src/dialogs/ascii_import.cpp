#include "dialogs/ascii_import.h"

#include <QDate>
#include <QDir>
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
#include "shared/general_texts.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"
#include "storage/tfts.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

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
    case 'M':
        // Empty, or the name of the line's memo file (see ascii_export.h).
        return wert.trimmed().isEmpty() || IstMemoDateiName(Win1252Decode(wert.trimmed()))
                   ? QString()
                   : QStringLiteral("kein Name einer Notizdatei (endet mit \".MEM\", ohne Ordner)");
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
    feldPfad_ = feldKennung_ = -1;
    {
        TAlbumBereich bereich(album_.Tabelle());
        for (const QString& feld : Felder) {
            const QByteArray n = Win1252EncodeOrThrow(feld);
            const char typ = dbe_FieldType(n.constData());
            if (typ == 0 || typ == ' ')
                throw Exception(QStringLiteral("Das Feld ") + feld + QStringLiteral(" gibt es im Fotoalbum nicht!"));
            felder_.push_back({feld, n, typ, dbe_FieldWidth(n.constData()), dbe_FieldDecimals(n.constData())});
            if (feld.compare(QStringLiteral("PFAD"), Qt::CaseInsensitive) == 0)
                feldPfad_ = int(felder_.size() - 1);
            if (feld.compare(QStringLiteral("LABELKENNU"), Qt::CaseInsensitive) == 0)
                feldKennung_ = int(felder_.size() - 1);
        }
    }
    // The fields that name a line's picture: the path with the medium, or
    // where the list has no path, the path's file name and short name with
    // the medium.
    bildFelder_.clear();
    mitNotiz_ = false;
    const auto spalte = [&](const char* name) {
        for (size_t f = 0; f < felder_.size(); ++f)
            if (felder_[f].Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return int(f);
        return -1;
    };
    if (feldPfad_ >= 0) {
        bildFelder_.push_back({size_t(feldPfad_), true});
    } else {
        for (const char* name : {"DATEI", "SHORTNAME"})
            if (const int f = spalte(name); f >= 0)
                bildFelder_.push_back({size_t(f), true});
    }
    if (!bildFelder_.empty() && feldKennung_ >= 0)
        bildFelder_.push_back({size_t(feldKennung_), false});
    feldNotiz_ = -1;
    for (size_t f = 0; f < felder_.size(); ++f)
        if (felder_[f].Typ == 'M' && felder_[f].Name.compare(QStringLiteral("NOTIZ"), Qt::CaseInsensitive) == 0)
            feldNotiz_ = int(f);
    mitNotiz_ = feldNotiz_ >= 0;
    saetze_.clear();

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

    lauf_.Beginnen(QStringLiteral("importiert"));
    const uint32_t start = dbe_->RecNo();
    const bool aufSatz = start >= 1 && start <= dbe_->RecCount();
    const uint32_t satzAnzahl = dbe_->RecCount();
    const QString textOrdner = QFileInfo(linux).absolutePath() + u'/';
    textOrdner_ = textOrdner;

    // Which line goes to which entry, all known before the first is written
    // (see ascii_import.h): by its picture and its values, never by the
    // grid's current row.
    TZuordnung z;
    z.Ziel.assign(zeilen.size(), 0);
    z.Uebergehen.assign(zeilen.size(), false);
    const bool nachBild = !bildFelder_.empty();
    if (!Zuordnen(zeilen, z)) {
        if (z.Halt.isEmpty())
            lauf_.FehlerMelden(name);
        else
            MessageDlg(z.Halt + u'\n' + kUnveraendert, mtError, {mbOK});
        return 0;
    }
    const int markierteZeilen = geloeschteZeilen_;
    size_t ueberschreiben = 0, anfuegen = 0, ersteZeile = zeilen.size();
    // The record each line is meant for: its entry, or the record it is
    // appended as (a line's "<record>.MEM" is named after it).
    std::vector<uint32_t> zeilenSatz(zeilen.size(), 0);
    for (size_t i = 0; i < zeilen.size(); ++i) {
        if (z.Uebergehen[i]) {
            ++geloeschteZeilen_;
        } else if (z.Ziel[i] != 0) {
            zeilenSatz[i] = z.Ziel[i];
            ersteZeile = std::min(ersteZeile, i);
            ++ueberschreiben;
        } else {
            zeilenSatz[i] = satzAnzahl + uint32_t(++anfuegen);
        }
    }
    const size_t zuImportieren = ueberschreiben + anfuegen;
    if (zuImportieren == 0) {
        MessageDlg(Abgeschlossen(QStringLiteral("DatenImport abgeschlossen !")), mtWarning, {mbOK});
        return 0;
    }
    QString notizen;
    if (!NotizenPlanen(zeilen, z, zeilenSatz, textOrdner, markierteZeilen > 0, notizen)) {
        lauf_.FehlerMelden(name);
        return 0;
    }

    if (ueberschreiben > 0) {
        const size_t alleZeilen = zeilen.size() + size_t(markierteZeilen);
        const uint32_t erster = z.Ziel[ersteZeile];
        QString frage = QStringLiteral("Die Importdatei hat %1 Zeilen: %2 Einträge werden überschrieben, %3 werden "
                                       "angefügt")
                            .arg(alleZeilen)
                            .arg(ueberschreiben)
                            .arg(anfuegen);
        if (geloeschteZeilen_ > 0)
            frage += QStringLiteral(", ") + Uebergangen(true);
        frage += nachBild ? QStringLiteral(". Jede Zeile geht an den angezeigten Eintrag ihres Bildes (%1), ")
                                .arg(BildFelder())
                          : QStringLiteral(". Die Zeilen nennen ihr Bild nicht (PFAD, DATEI oder SHORTNAME): jede "
                                           "geht an den angezeigten Eintrag, dessen Werte sie hat, eine geänderte an "
                                           "den Eintrag, dessen Platz die Zeilen um sie belegen, ");
        frage += QStringLiteral("Zeile %1 an Satz Nr. %2 %3")
                     .arg(zeilenNr_[ersteZeile])
                     .arg(erster)
                     .arg(Beschreibung(erster));
        if (MessageDlg(frage + QStringLiteral(". Fortfahren?"), mtConfirmation, {mbYes, mbNo}) != mrYes)
            return 0;
    }

    TImportAnzeige anzeige(Fortschritt, Abbruch);
    const TEintragsLauf::TEsc esc{name + QStringLiteral("(), ESC gedrückt, Datenimport abgebrochen!"),
                                  QStringLiteral("Datenimport mit ESC abgebrochen !"), false};
    // Each line goes to the entry it was given when the user said yes, the
    // entries in the order of their lines. The walk leaves an entry another
    // program deleted meanwhile alone: its line is appended after the
    // others, so no line is lost.
    std::vector<uint32_t> saetze;
    std::map<uint32_t, size_t> zeileVon;
    for (size_t i = 0; i < zeilen.size(); ++i)
        if (z.Ziel[i] != 0) {
            saetze.push_back(z.Ziel[i]);
            zeileVon[z.Ziel[i]] = i;
        }
    std::vector<bool> uebernommen(zeilen.size(), false);
    std::vector<bool> gelaufen(zeilen.size(), false);  // the walk came to the line's entry
    std::vector<size_t> angehaengt;                    // the lines to append, in line order
    size_t naechste = 0;                               // the next of them
    std::vector<std::pair<size_t, uint32_t>> nachgeholt;  // a deleted entry's line and its new record
    const auto schreiben = [&](size_t zeile, bool neu) {
        const TLaufSchritt r = ZeileSchreiben(zeilen[zeile], zeile, neu);
        if (r == TLaufSchritt::Geaendert || r == TLaufSchritt::Unveraendert)
            uebernommen[zeile] = true;
        return r;
    };
    TLaufEnde ende = TLaufEnde::Fertig;
    bool walkFertig = false;
    {
        TEintragsLauf::TAnzeigeRuht ruht(lauf_, name);
        ende = lauf_.Abarbeiten(anzeige, saetze, esc, [&] {
            const size_t zeile = zeileVon.at(dbe_RecNo());
            gelaufen[zeile] = true;
            return schreiben(zeile, false);
        });
        walkFertig = ende == TLaufEnde::Fertig;
        if (walkFertig) {
            for (size_t i = 0; i < zeilen.size(); ++i)
                if (!uebernommen[i] && !z.Uebergehen[i])
                    angehaengt.push_back(i);
        }
        if (!angehaengt.empty()) {
            ende = lauf_.Anfuegen(
                anzeige, uint32_t(angehaengt.size()), esc,
                [&] {
                    const size_t zeile = angehaengt[naechste++];
                    const TLaufSchritt r = schreiben(zeile, true);
                    if (r == TLaufSchritt::Geaendert && z.Ziel[zeile] != 0)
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
    // The entries another program deleted meanwhile: passed over by the
    // walk, which came to an entry after them (or ran through).
    std::vector<bool> inzwischenGeloescht(zeilen.size(), false);
    {
        size_t letzte = zeilen.size();
        for (size_t i = 0; i < zeilen.size(); ++i)
            if (gelaufen[i])
                letzte = i;
        for (size_t i = 0; i < zeilen.size(); ++i)
            inzwischenGeloescht[i] =
                z.Ziel[i] != 0 && !gelaufen[i] && (walkFertig || (letzte < zeilen.size() && i < letzte));
    }
    // The message counts every line, also those it did not reach.
    const auto anzahl = uint32_t(std::count(uebernommen.begin(), uebernommen.end(), true));
    lauf_.Zaehlen(uint32_t(zuImportieren), anzahl, anzahl);
    const QString fehlend = FehlendeNotizen(uebernommen, z);
    if (!fehlend.isEmpty())
        notizen = notizen.isEmpty() ? fehlend : notizen + QLatin1Char(' ') + fehlend;
    const auto mitNotizen = [&](const QString& text) {
        return notizen.isEmpty() ? text : text.isEmpty() ? notizen : text + QLatin1Char(' ') + notizen;
    };
    if (lauf_.Melden(name, ende, mitNotizen(NichtUebernommen(uebernommen, z, inzwischenGeloescht))))
        return int(anzahl);
    // The lines of entries another program deleted meanwhile went elsewhere.
    QStringList woanders;
    for (const auto& [zeile, satz] : nachgeholt)
        woanders << QStringLiteral("Satz %1 wurde inzwischen von einem anderen Programm gelöscht, Zeile %2 wurde "
                                   "deshalb als neuer Eintrag (Satz %3) angefügt.")
                        .arg(z.Ziel[zeile])
                        .arg(zeilenNr_[zeile])
                        .arg(satz);
    const auto mitWoanders = [&](const QString& text) {
        return mitNotizen(woanders.isEmpty() ? text : text + QLatin1Char(' ') + woanders.join(QLatin1Char(' ')));
    };
    if (!lauf_.NachlaufMelden(mitWoanders(
            Abgeschlossen(QStringLiteral("Es wurden alle %1 Zeilen der Importdatei übernommen.").arg(zuImportieren)))))
        MessageDlg(mitWoanders(Abgeschlossen(QStringLiteral("DatenImport abgeschlossen !"))), mtWarning, {mbOK});
    return int(anzahl);
}

namespace {

// One field naming a picture as the album compares it: trimmed, a path or
// file name upper-cased by the program's rules.
QString BildTeil(QByteArrayView wert, bool pfadtext)
{
    const QString t = Win1252Decode(wert).trimmed();
    return pfadtext ? GrossMitUmlauten(t) : t;
}

// The texts of a line's (or a record's) fields joined, memo fields empty.
constexpr char kWerteTrenner = '\x1F';

// Texts as "a, b und c".
QString Aufzaehlen(QStringList teile)
{
    if (teile.size() < 2)
        return teile.join(QString());
    const QString letzte = teile.takeLast();
    return teile.join(QStringLiteral(", ")) + QStringLiteral(" und ") + letzte;
}

// Whether the note of the record the album's area stands on is `notiz`.
bool NotizIst(const QByteArray& notiz)
{
    const long laenge = dbe_GetBlobLength("NOTIZ");
    if (laenge < 0 || laenge != notiz.size())
        return false;
    if (laenge == 0)
        return true;
    char* alt = dbe_GetMemo("NOTIZ", 0);
    const bool ja = alt && QByteArrayView(alt, laenge) == notiz;
    dbe_MemDealloc(alt);
    return ja;
}

// Line numbers as "3, 5-9 und 12" (at most ten ranges, then "und weitere").
QString ZeilenListe(const std::vector<int>& nummern)
{
    QStringList teile;
    for (size_t i = 0; i < nummern.size();) {
        size_t j = i;
        while (j + 1 < nummern.size() && nummern[j + 1] == nummern[j] + 1)
            ++j;
        if (teile.size() == 10) {
            teile << QStringLiteral("weitere");
            break;
        }
        teile << (j == i ? QString::number(nummern[i])
                         : QStringLiteral("%1-%2").arg(nummern[i]).arg(nummern[j]));
        i = j + 1;
    }
    return Aufzaehlen(teile);
}

// "Die Notizdatei A " + einzahl, "Die Notizdateien A und B " + mehrzahl,
// "Die Notizdateien A und 2 weitere " + mehrzahl.
QString DateienNennen(const QStringList& dateien, const QString& einzahl, const QString& mehrzahl)
{
    return dateien.size() == 1   ? QStringLiteral("Die Notizdatei %1 ").arg(dateien.front()) + einzahl
           : dateien.size() == 2 ? QStringLiteral("Die Notizdateien %1 und %2 ").arg(dateien.at(0), dateien.at(1)) +
                                       mehrzahl
                                 : QStringLiteral("Die Notizdateien %1 und %2 weitere ")
                                           .arg(dateien.front())
                                           .arg(dateien.size() - 1) +
                                       mehrzahl;
}

}  // namespace

QByteArray TBilderAsciiImport::ZeilenWerte(const std::vector<QByteArray>& teile) const
{
    QByteArray werte;
    for (size_t i = 0; i < felder_.size(); ++i) {
        if (i > 0)
            werte += kWerteTrenner;
        if (felder_[i].Typ != 'M')
            werte += teile[i];
    }
    return werte;
}

void TBilderAsciiImport::SatzLesen(TSatzBild& satz, bool mitWerten) const
{
    satz.Geloescht = dbe_Deleted() != 0;
    if (mitWerten) {
        QByteArray werte;
        for (size_t i = 0; i < felder_.size(); ++i) {
            if (i > 0)
                werte += kWerteTrenner;
            if (felder_[i].Typ != 'M')
                werte += dbe_GetTrimString(felder_[i].EngineName.constData());
        }
        satz.Werte = werte;
    }
    // (An engine text holds until the engine's next call.)
    QString bild;
    for (const TBildFeld& f : bildFelder_) {
        if (&f != &bildFelder_.front())
            bild += QChar(0x1F);
        bild += BildTeil(QByteArray(dbe_GetTrimString(felder_[f.Spalte].EngineName.constData())), f.Pfadtext);
    }
    satz.Bild = bild;
    if (mitNotiz_) {
        satz.MitNotiz = dbe_GetBlobLength("NOTIZ") > 0;
        const QString pfad = Win1252Decode(QByteArray(dbe_GetTrimString("PFAD")));
        satz.MemoName = MemoDateiName(pfad, Win1252Decode(QByteArray(dbe_GetTrimString("LABELKENNU"))));
    }
}

bool TBilderAsciiImport::SaetzeLesen()
{
    saetze_.clear();
    saetze_.reserve(dbe_->RecCount());
    if (lauf_.NachNummer([&](uint32_t n) {
            TSatzBild s;
            s.Satz = n;
            SatzLesen(s, false);
            saetze_.push_back(std::move(s));
        }))
        return true;
    saetze_.clear();
    return false;
}

QString TBilderAsciiImport::ZeilenBild(const std::vector<QByteArray>& teile) const
{
    QString bild;
    for (const TBildFeld& f : bildFelder_) {
        if (&f != &bildFelder_.front())
            bild += QChar(0x1F);
        bild += BildTeil(teile[f.Spalte], f.Pfadtext);
    }
    return bild;
}

QString TBilderAsciiImport::BildFelder() const
{
    QStringList namen;
    for (const TBildFeld& f : bildFelder_)
        namen << felder_[f.Spalte].Name.toUpper();
    return Aufzaehlen(namen);
}

QString TBilderAsciiImport::Beschreibung(uint32_t satz)
{
    TAlbumBereich bereich(album_.Tabelle());
    const uint32_t vorher = dbe_RecNo();
    QString kurz;
    if (dbe_Go(satz) == 1)
        kurz = Win1252Decode(dbe_GetTrimString("SHORTDESC"));
    dbe_Go(vorher);
    return u'"' + kurz + u'"';
}

bool TBilderAsciiImport::Zuordnen(const std::vector<std::vector<QByteArray>>& zeilen, TZuordnung& z)
{
    // Every record of the album by its number (deleted ones and those the
    // view leaves out too), and which of them the grid shows.
    std::vector<uint32_t> gezeigt;
    if (!lauf_.Angezeigte(gezeigt))
        return false;
    if (!SaetzeLesen())
        return false;
    for (uint32_t n : gezeigt)
        if (n >= 1 && n <= saetze_.size() && saetze_[n - 1].Satz == n)
            saetze_[n - 1].Gezeigt = !saetze_[n - 1].Geloescht;
    // A list that names no picture: every record and every line have the
    // same (empty) picture, so the lines are told apart by their values
    // alone and a line is never appended.
    const bool ohneBild = bildFelder_.empty();
    // Per picture: its records in record order and its lines in file order.
    struct TBild {
        std::vector<TSatzBild*> Saetze;
        std::vector<size_t> Zeilen;
        bool MitGeloeschten = false;
    };
    QHash<QString, TBild> bilder;
    for (TSatzBild& s : saetze_) {
        TBild& b = bilder[s.Bild];
        b.Saetze.push_back(&s);
        b.MitGeloeschten = b.MitGeloeschten || s.Geloescht;
    }
    std::vector<size_t> ohneEintrag;  // lines without a picture in an album without records
    for (size_t i = 0; i < zeilen.size(); ++i) {
        const auto it = bilder.find(ZeilenBild(zeilen[i]));
        if (it != bilder.end())
            it->Zeilen.push_back(i);
        else if (ohneBild)
            ohneEintrag.push_back(i);
        // (The line of a picture the album has no record of is appended.)
    }
    // Where a picture has more than one record or line, or a deleted
    // record, its lines are told apart by the values of its records; the
    // one line of a picture's one shown entry is that entry's whatever it
    // holds. Without a picture no line is any entry's by its picture.
    const auto nachWerten = [ohneBild](const TBild& b) {
        return !b.Zeilen.empty() && (ohneBild || b.MitGeloeschten || b.Saetze.size() > 1 || b.Zeilen.size() > 1);
    };
    {
        TAlbumBereich bereich(album_.Tabelle());
        const uint32_t vorher = dbe_RecNo();
        bool ok = true;
        for (TBild& b : bilder) {
            if (!nachWerten(b))
                continue;
            for (TSatzBild* s : b.Saetze) {
                if (ok && dbe_Go(s->Satz) != 1)
                    ok = lauf_.FehlerMerken(TEintragsLauf::TFehlerArt::Sammeln, s->Satz);
                if (ok)
                    SatzLesen(*s, true);
            }
        }
        dbe_Go(vorher);
        if (!ok)
            return false;
    }

    // The memo file a line names: the export names the file of a later
    // entry of one name (path and medium) in its line, as the entry's own
    // name with "-2", "-3", ... before ".MEM". Such a line is the line of an
    // entry of that name with a note, and not of the first entry of that
    // name with a note, which keeps the name itself.
    std::vector<QString> spaeterVon(zeilen.size());
    QHash<QString, uint32_t> ersterMitNotiz;
    if (mitNotiz_) {
        static const QRegularExpression spaeter(QStringLiteral("^(.+)-[0-9]+\\.MEM$"),
                                                QRegularExpression::CaseInsensitiveOption);
        for (size_t i = 0; i < zeilen.size(); ++i) {
            const QRegularExpressionMatch m = spaeter.match(Win1252Decode(zeilen[i][size_t(feldNotiz_)].trimmed()));
            if (m.hasMatch())
                spaeterVon[i] = (m.captured(1) + QStringLiteral(".MEM")).toUpper();
        }
        for (const TSatzBild& s : saetze_)
            if (s.MitNotiz && !s.Geloescht && !ersterMitNotiz.contains(s.MemoName.toUpper()))
                ersterMitNotiz.insert(s.MemoName.toUpper(), s.Satz);
    }
    const auto memoPasst = [&](size_t zeile, const TSatzBild& s) {
        const QString& name = spaeterVon[zeile];
        return name.isEmpty() ||
               (s.MitNotiz && s.MemoName.toUpper() == name && ersterMitNotiz.value(name) != s.Satz);
    };

    // The first line (in file order) that cannot be matched stops the
    // import; its message names it.
    size_t haltBei = zeilen.size();
    const auto halten = [&](size_t zeile, const QString& text) {
        if (zeile < haltBei) {
            haltBei = zeile;
            z.Halt = text + QStringLiteral(" Es wurde nichts importiert.");
        }
    };
    const auto bildNennen = [&](size_t zeile) {
        QStringList teile;
        for (const TBildFeld& f : bildFelder_)
            teile << QStringLiteral("%1 \"%2\"")
                         .arg(felder_[f.Spalte].Name.toUpper(), Win1252Decode(zeilen[zeile][f.Spalte]).trimmed());
        return u'(' + teile.join(QStringLiteral(", ")) + u')';
    };
    const QString ohneBildFelder = QStringLiteral("nennt ihr Bild nicht (PFAD, DATEI oder SHORTNAME)");
    // A line of a list without the picture that no entry without a line
    // can take: appended, it would be an entry without a picture.
    const auto ohneBildAnfuegen = [&](size_t zeile, const QString& warum) {
        halten(zeile, QStringLiteral("Zeile %1 der Importdatei gleicht keinem Eintrag, der noch ohne Zeile ist, und ")
                              .arg(zeilenNr_[zeile]) +
                          ohneBildFelder + QStringLiteral(": ") + warum +
                          QStringLiteral(" Sie würde als Eintrag ohne Bild angefügt."));
    };
    // A line that names a record the grid does not show, or a deleted one
    // with other values: appended, it would stand beside that record as a
    // second entry of its picture (without a picture: written, it would
    // change a record the user does not see).
    const auto nichtGezeigt = [&](size_t zeile, const TSatzBild& s) {
        const QString warum = s.Geloescht ? QStringLiteral("der gelöscht ist und andere Werte hat")
                                          : QStringLiteral("der nicht angezeigt wird (Filter oder Abfrage)");
        if (ohneBild)
            halten(zeile, QStringLiteral("Zeile %1 der Importdatei gehört zum Eintrag Satz Nr. %2 %3, %4.")
                              .arg(zeilenNr_[zeile])
                              .arg(s.Satz)
                              .arg(Beschreibung(s.Satz), warum));
        else
            halten(zeile, QStringLiteral("Zeile %1 der Importdatei nennt den Eintrag Satz Nr. %2 %3 %4, %5; sie würde "
                                         "als neuer Eintrag angefügt.")
                              .arg(zeilenNr_[zeile])
                              .arg(s.Satz)
                              .arg(Beschreibung(s.Satz), bildNennen(zeile), warum));
    };
    const auto zeilenNennen = [&](const std::vector<size_t>& welche) {
        std::vector<int> nummern;
        for (size_t i : welche)
            nummern.push_back(zeilenNr_[i]);
        if (ohneBild)
            return (welche.size() == 1 ? QStringLiteral("Zeile %1 der Importdatei gleicht keinem Eintrag und ")
                                       : QStringLiteral("Die Zeilen %1 der Importdatei gleichen keinem Eintrag und "))
                       .arg(ZeilenListe(nummern)) +
                   (welche.size() == 1 ? ohneBildFelder
                                       : QStringLiteral("nennen ihr Bild nicht (PFAD, DATEI oder SHORTNAME)"));
        return (welche.size() == 1 ? QStringLiteral("Zeile %1 der Importdatei gleicht")
                                   : QStringLiteral("Die Zeilen %1 der Importdatei gleichen"))
                   .arg(ZeilenListe(nummern)) +
               QStringLiteral(" keinem Eintrag ihres Bildes ") + bildNennen(welche.front()) +
               QStringLiteral(", der noch ohne Zeile ist");
    };
    const auto satzNennen = [&](const TSatzBild& s) {
        return QStringLiteral("Satz Nr. %1 %2").arg(s.Satz).arg(Beschreibung(s.Satz));
    };
    // A list of records named: ten at most, then how many more.
    const auto kappen = [](QStringList& liste) {
        if (liste.size() > 10) {
            const qsizetype mehr = liste.size() - 10;
            liste.resize(10);
            liste << QStringLiteral("%1 weitere").arg(mehr);
        }
    };
    // The changed lines that cannot be given to one entry each: the entries
    // they may be meant for (`frei`) and why it cannot be said which goes
    // where (`warum`, a sentence or empty).
    const auto unklar = [&](const std::vector<size_t>& uebrig, const std::vector<const TSatzBild*>& frei,
                            const QString& warum, bool undWeitere = false) {
        QStringList ohneZeile;
        for (const TSatzBild* s : frei)
            ohneZeile << satzNennen(*s) + (s->Gezeigt ? QString() : QStringLiteral(" (nicht angezeigt)"));
        if (undWeitere) {
            if (ohneZeile.size() > 10)
                ohneZeile.resize(10);
            ohneZeile << QStringLiteral("weitere");
        } else {
            kappen(ohneZeile);
        }
        const QString dort = ohneBild ? (frei.size() == 1 ? QStringLiteral(". In Frage kommt nur der Eintrag ")
                                                           : QStringLiteral(". In Frage kommen die Einträge "))
                                      : (frei.size() == 1 ? QStringLiteral(". Ohne Zeile ist dort nur der Eintrag ")
                                                          : QStringLiteral(". Ohne Zeile sind dort die Einträge "));
        halten(uebrig.front(), zeilenNennen(uebrig) + dort + Aufzaehlen(ohneZeile) +
                                   (ohneBild ? QStringLiteral(": an welchen sie geht, lässt sich nicht sagen.")
                                             : QStringLiteral(": welche Zeile an welchen Eintrag geht, lässt sich "
                                                              "nicht sagen.")) +
                                   (warum.isEmpty() ? QString() : u' ' + warum));
    };
    if (!ohneEintrag.empty())
        ohneBildAnfuegen(ohneEintrag.front(), QStringLiteral("das Fotoalbum hat keinen Eintrag."));

    // A line holding the values of several records of its picture is the
    // shown entry's, then that of a record the grid does not show, then a
    // deleted one's.
    const auto rang = [](const TSatzBild& s) { return s.Gezeigt ? 0 : s.Geloescht ? 2 : 1; };
    // The record each line holds the values of (deleted ones too), or whose
    // line it is by its picture: the lines whose place in the file is known.
    std::vector<uint32_t> satzDerZeile(zeilen.size(), 0);
    // The changed lines of a picture that more than one record of it may
    // take; each goes where the file proves its entry (see below).
    struct TOffen {
        const TBild* Bild;
        std::vector<size_t> Uebrig;
        std::vector<const TSatzBild*> Frei;
    };
    std::vector<TOffen> offen;
    for (TBild& b : bilder) {
        if (b.Zeilen.empty())
            continue;
        const bool werte = nachWerten(b);
        const size_t keine = zeilen.size();
        std::vector<QByteArray> zeilenWerte(b.Zeilen.size());
        if (werte)
            for (size_t n = 0; n < b.Zeilen.size(); ++n)
                zeilenWerte[n] = ZeilenWerte(zeilen[b.Zeilen[n]]);
        // The picture's records by their values (without a picture all
        // records are one picture), of each value by rank in record order,
        // with the first of each rank that may still have no line.
        struct TGleiche {
            std::vector<size_t> NachRang[3];
            size_t Weiter[3] = {0, 0, 0};
        };
        QHash<QByteArray, TGleiche> nachWert;
        if (werte)
            for (size_t j = 0; j < b.Saetze.size(); ++j)
                nachWert[b.Saetze[j]->Werte].NachRang[rang(*b.Saetze[j])].push_back(j);
        // The line each record's values are given to, and the lines left:
        // those that hold no record's values (changed lines) and those that
        // hold the values of a record another line has.
        std::vector<size_t> zeileDes(b.Saetze.size(), keine);
        std::vector<size_t> uebrig;
        bool doppelt = false;
        for (size_t n = 0; n < b.Zeilen.size(); ++n) {
            const size_t i = b.Zeilen[n];
            // The first record without a line whose values the line holds
            // (and whose memo file name it does not deny).
            size_t k = b.Saetze.size();
            bool gleicht = false;
            if (werte) {
                const auto it = nachWert.find(zeilenWerte[n]);
                gleicht = it != nachWert.end();
                for (int r = 0; gleicht && r < 3 && k == b.Saetze.size(); ++r) {
                    const std::vector<size_t>& liste = it->NachRang[r];
                    if (spaeterVon[i].isEmpty()) {
                        size_t& w = it->Weiter[r];
                        while (w < liste.size() && zeileDes[liste[w]] != keine)
                            ++w;
                        if (w < liste.size())
                            k = liste[w];
                    } else {
                        for (size_t j : liste)
                            if (zeileDes[j] == keine && memoPasst(i, *b.Saetze[j])) {
                                k = j;
                                break;
                            }
                    }
                }
            }
            if (k == b.Saetze.size()) {
                uebrig.push_back(i);
                doppelt = doppelt || gleicht;
                continue;
            }
            zeileDes[k] = i;
            const TSatzBild& s = *b.Saetze[k];
            if (werte)
                satzDerZeile[i] = s.Satz;
            if (s.Gezeigt)
                z.Ziel[i] = s.Satz;
            else if (s.Geloescht)
                z.Uebergehen[i] = true;  // a deleted record's line, as an export without marks writes it
            else
                nichtGezeigt(i, s);
        }
        if (uebrig.empty())
            continue;
        // A record whose values a line holds is that line's, also where
        // another record with the same values has it: a changed line goes
        // only to a record of its picture no line holds (a deleted record
        // is no changed line's).
        std::vector<size_t> gehalten = zeileDes;
        if (werte) {
            QSet<QByteArray> gesehen;
            for (size_t n = 0; n < b.Zeilen.size(); ++n) {
                if (gesehen.contains(zeilenWerte[n]))
                    continue;
                gesehen.insert(zeilenWerte[n]);
                const auto it = nachWert.constFind(zeilenWerte[n]);
                if (it == nachWert.constEnd())
                    continue;
                for (const std::vector<size_t>& liste : it->NachRang)
                    for (size_t k : liste)
                        if (gehalten[k] == keine)
                            gehalten[k] = b.Zeilen[n];
            }
        }
        std::vector<const TSatzBild*> frei;
        const TSatzBild* geloescht = nullptr;
        for (size_t k = 0; k < b.Saetze.size(); ++k) {
            if (gehalten[k] != keine)
                continue;
            if (!b.Saetze[k]->Geloescht)
                frei.push_back(b.Saetze[k]);
            else if (!geloescht)
                geloescht = b.Saetze[k];
        }
        if (ohneBild) {
            // Without a picture a line that holds the values of an entry
            // another line has stands in another entry's place: it goes
            // nowhere.
            // (A line whose memo file name denies the entries of its values
            // is a changed line like any other.)
            for (size_t u = 0; u < uebrig.size() && doppelt; ++u) {
                const auto it = nachWert.constFind(ZeilenWerte(zeilen[uebrig[u]]));
                if (it == nachWert.constEnd())
                    continue;
                size_t k = b.Saetze.size();
                for (const std::vector<size_t>& liste : it->NachRang)
                    for (size_t j : liste)
                        if (zeileDes[j] != keine && (k == b.Saetze.size() || j < k))
                            k = j;
                if (k == b.Saetze.size())
                    continue;
                halten(uebrig[u], QStringLiteral("Zeile %1 der Importdatei gleicht dem Eintrag %2, der seine Zeile schon "
                                                 "hat (Zeile %3), und ")
                                          .arg(zeilenNr_[uebrig[u]])
                                          .arg(satzNennen(*b.Saetze[k]))
                                          .arg(zeilenNr_[zeileDes[k]]) +
                                      ohneBildFelder +
                                      QStringLiteral(": an welchen Eintrag sie geht, lässt sich nicht sagen."));
                break;
            }
            if (frei.empty())
                ohneBildAnfuegen(uebrig.front(), QStringLiteral("jeder Eintrag hat seine Zeile."));
            else
                offen.push_back({&b, uebrig, frei});
            continue;
        }
        if (uebrig.size() == 1 && !doppelt && frei.size() == 1) {
            if (frei.front()->Gezeigt) {
                z.Ziel[uebrig.front()] = frei.front()->Satz;
                satzDerZeile[uebrig.front()] = frei.front()->Satz;
            } else {
                nichtGezeigt(uebrig.front(), *frei.front());
            }
            continue;
        }
        if (frei.empty() && geloescht && !doppelt) {
            nichtGezeigt(uebrig.front(), *geloescht);
            continue;
        }
        if (frei.empty()) {
            QStringList mitZeile;
            for (size_t k = 0; k < b.Saetze.size(); ++k)
                if (b.Saetze[k]->Gezeigt)
                    mitZeile << satzNennen(*b.Saetze[k]) + QStringLiteral(": Zeile %1").arg(zeilenNr_[gehalten[k]]);
            kappen(mitZeile);
            halten(uebrig.front(),
                   zeilenNennen(uebrig) + QStringLiteral(": jeder Eintrag des Bildes hat seine Zeile (") +
                       mitZeile.join(QStringLiteral(", ")) +
                       (uebrig.size() == 1 ? QStringLiteral("). Sie würde als weiterer Eintrag des Bildes angefügt.")
                                           : QStringLiteral("). Sie würden als weitere Einträge des Bildes "
                                                            "angefügt.")));
            continue;
        }
        if (doppelt) {
            unklar(uebrig, frei, QString());
            continue;
        }
        offen.push_back({&b, uebrig, frei});
    }
    if (offen.empty())
        return z.Halt.isEmpty();

    // Several changed lines of a picture (without a picture: any changed
    // line) go to entries only where the file proves each one's entry:
    // - its place: where the lines whose records are known stand in the
    //   records' order (as the export writes them; a file sorted by hand
    //   does not), a changed line stands between the records of the known
    //   lines before and after it, so only an entry between those records
    //   can be its entry;
    // - the memo file it names (see memoPasst);
    // - without a picture, its medium where the list has LABELKENNU;
    // and an entry that another line is proven to have is not its entry.
    // A line left with more than one entry or none stops the import.
    const size_t keine = zeilen.size();
    std::vector<size_t> bekanntDavor(zeilen.size(), keine), bekanntDanach(zeilen.size(), keine);
    size_t unordnungBei = keine, unordnungVor = keine;
    {
        size_t vorige = keine;
        for (size_t i = 0; i < zeilen.size(); ++i) {
            bekanntDavor[i] = vorige;
            if (satzDerZeile[i] == 0)
                continue;
            if (vorige != keine && satzDerZeile[vorige] >= satzDerZeile[i] && unordnungBei == keine) {
                unordnungBei = i;
                unordnungVor = vorige;
            }
            vorige = i;
        }
        size_t naechste = keine;
        for (size_t i = zeilen.size(); i-- > 0;) {
            bekanntDanach[i] = naechste;
            if (satzDerZeile[i] != 0)
                naechste = i;
        }
    }
    const bool geordnet = unordnungBei == keine;
    const auto kennungPasst = [&](size_t zeile, const TSatzBild& s) {
        if (!ohneBild || feldKennung_ < 0)
            return true;
        return zeilen[zeile][size_t(feldKennung_)].trimmed() ==
               s.Werte.split(kWerteTrenner).at(feldKennung_).trimmed();
    };
    // Why a line's entry is not proven: where it stands, or that the file
    // is not in the records' order.
    const auto platz = [&](size_t zeile, bool keiner) {
        if (!geordnet)
            return QStringLiteral("Die Importdatei steht nicht in der Reihenfolge der Einträge: Zeile %1 (Satz Nr. %2) "
                                  "steht nach Zeile %3 (Satz Nr. %4).")
                .arg(zeilenNr_[unordnungBei])
                .arg(satzDerZeile[unordnungBei])
                .arg(zeilenNr_[unordnungVor])
                .arg(satzDerZeile[unordnungVor]);
        const size_t a = bekanntDavor[zeile], b = bekanntDanach[zeile];
        const auto bekannt = [&](size_t i) {
            return QStringLiteral("Zeile %1 (Satz Nr. %2)").arg(zeilenNr_[i]).arg(satzDerZeile[i]);
        };
        const QString ort = a != keine && b != keine ? QStringLiteral("zwischen ") + bekannt(a) +
                                                           QStringLiteral(" und ") + bekannt(b)
                            : a != keine ? QStringLiteral("nach ") + bekannt(a)
                            : b != keine ? QStringLiteral("vor ") + bekannt(b)
                                         : QStringLiteral("ohne Zeile eines bekannten Eintrags vor oder nach ihr");
        return QStringLiteral("Zeile %1 steht %2, ").arg(zeilenNr_[zeile]).arg(ort) +
               (!keiner  ? QStringLiteral("wo mehr als einer dieser Einträge steht.")
                : ohneBild ? QStringLiteral("wo kein Eintrag ohne Zeile steht.")
                           : QStringLiteral("wo keiner dieser Einträge steht."));
    };
    // Entries a line may be meant for: named at most, beyond that only
    // counted as "more".
    constexpr size_t kKandidaten = 16;
    for (const TOffen& o : offen) {
        const std::vector<size_t>& uebrig = o.Uebrig;
        std::vector<std::vector<const TSatzBild*>> kandidaten(uebrig.size());
        std::vector<bool> viele(uebrig.size(), false);
        for (size_t u = 0; u < uebrig.size(); ++u) {
            const size_t i = uebrig[u];
            auto von = o.Frei.begin(), bis = o.Frei.end();
            if (geordnet) {
                const uint32_t a = bekanntDavor[i] == keine ? 0 : satzDerZeile[bekanntDavor[i]];
                const uint32_t b = bekanntDanach[i] == keine ? UINT32_MAX : satzDerZeile[bekanntDanach[i]];
                von = std::upper_bound(o.Frei.begin(), o.Frei.end(), a,
                                       [](uint32_t n, const TSatzBild* s) { return n < s->Satz; });
                bis = std::lower_bound(von, o.Frei.end(), b,
                                       [](const TSatzBild* s, uint32_t n) { return s->Satz < n; });
            }
            for (auto it = von; it != bis && !viele[u]; ++it) {
                if (!memoPasst(i, **it) || !kennungPasst(i, **it))
                    continue;
                if (kandidaten[u].size() == kKandidaten)
                    viele[u] = true;
                else
                    kandidaten[u].push_back(*it);
            }
        }
        // An entry one line is proven to have is no other line's.
        QHash<const TSatzBild*, std::vector<size_t>> zeilenMit;
        std::vector<size_t> bewiesen;
        for (size_t u = 0; u < uebrig.size(); ++u) {
            if (viele[u])
                continue;
            for (const TSatzBild* s : kandidaten[u])
                zeilenMit[s].push_back(u);
            if (kandidaten[u].size() == 1)
                bewiesen.push_back(u);
        }
        while (!bewiesen.empty()) {
            const size_t u = bewiesen.back();
            bewiesen.pop_back();
            if (kandidaten[u].size() != 1)
                continue;
            const TSatzBild* s = kandidaten[u].front();
            for (size_t v : zeilenMit.value(s)) {
                if (v == u)
                    continue;
                std::vector<const TSatzBild*>& k = kandidaten[v];
                const auto weg = std::remove(k.begin(), k.end(), s);
                if (weg == k.end())
                    continue;
                k.erase(weg, k.end());
                if (k.size() == 1)
                    bewiesen.push_back(v);
            }
        }
        size_t offenBei = uebrig.size();
        for (size_t u = 0; u < uebrig.size() && offenBei == uebrig.size(); ++u)
            if (viele[u] || kandidaten[u].size() != 1)
                offenBei = u;
        if (offenBei != uebrig.size()) {
            const bool keiner = !viele[offenBei] && kandidaten[offenBei].empty();
            if (ohneBild && keiner)
                ohneBildAnfuegen(uebrig[offenBei], platz(uebrig[offenBei], true));
            else
                unklar(ohneBild ? std::vector<size_t>{uebrig[offenBei]} : uebrig,
                       ohneBild ? kandidaten[offenBei] : o.Frei, platz(uebrig[offenBei], keiner),
                       ohneBild && viele[offenBei]);
            continue;
        }
        // A changed line that holds a value of another of its picture's
        // entries that its own entry lacks may be that entry's line (lines
        // swapped and changed): which goes where cannot be said. (Without a
        // picture, values shared by many entries say nothing.)
        QString widerspruch;
        if (!ohneBild) {
            const auto bildFeld = [&](size_t f) {
                return std::any_of(bildFelder_.begin(), bildFelder_.end(),
                                   [f](const TBildFeld& b) { return b.Spalte == f; });
            };
            for (size_t u = 0; u < uebrig.size() && widerspruch.isEmpty(); ++u) {
                const std::vector<QByteArray>& teile = zeilen[uebrig[u]];
                const TSatzBild& eigener = *kandidaten[u].front();
                const QList<QByteArray> eigene = eigener.Werte.split(kWerteTrenner);
                for (size_t f = 0; f < felder_.size() && widerspruch.isEmpty(); ++f) {
                    if (felder_[f].Typ == 'M' || bildFeld(f) || teile[f] == eigene.at(qsizetype(f)))
                        continue;
                    for (const TSatzBild* m : o.Bild->Saetze)
                        if (m != &eigener && teile[f] == m->Werte.split(kWerteTrenner).at(qsizetype(f))) {
                            widerspruch = QStringLiteral("Zeile %1 ginge an Satz Nr. %2, sie hat aber im Feld %3 den "
                                                         "Wert \"%4\" von Satz Nr. %5.")
                                              .arg(zeilenNr_[uebrig[u]])
                                              .arg(eigener.Satz)
                                              .arg(felder_[f].Name.toUpper(), Win1252Decode(teile[f]))
                                              .arg(m->Satz);
                            break;
                        }
                }
            }
        }
        if (!widerspruch.isEmpty()) {
            unklar(uebrig, o.Frei, widerspruch);
            continue;
        }
        for (size_t u = 0; u < uebrig.size(); ++u) {
            const TSatzBild& s = *kandidaten[u].front();
            if (s.Gezeigt)
                z.Ziel[uebrig[u]] = s.Satz;
            else
                nichtGezeigt(uebrig[u], s);
        }
    }
    return z.Halt.isEmpty();
}

bool TBilderAsciiImport::HatNotiz(uint32_t satz, const QString& datei)
{
    QFile f(datei);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray notiz = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    TAlbumBereich bereich(album_.Tabelle());
    const uint32_t vorher = dbe_RecNo();
    const bool ja = dbe_Go(satz) == 1 && NotizIst(notiz);
    dbe_Go(vorher);
    return ja;
}

bool TBilderAsciiImport::NotizenPlanen(const std::vector<std::vector<QByteArray>>& zeilen, const TZuordnung& z,
                                       const std::vector<uint32_t>& zeilenSatz, const QString& textOrdner,
                                       bool mitMarken, QString& meldung)
{
    meldung.clear();
    notizDateien_.assign(zeilen.size(), TNotizDatei());
    if (!mitNotiz_)
        return true;
    // Every record's memo file name and whether it has a note (read once:
    // an import by picture has read them already).
    if (saetze_.empty() && dbe_->RecCount() > 0 && !SaetzeLesen())
        return false;
    const auto satzBild = [&](uint32_t n) -> const TSatzBild* {
        if (n >= 1 && n <= saetze_.size() && saetze_[n - 1].Satz == n)
            return &saetze_[n - 1];
        const auto it = std::find_if(saetze_.begin(), saetze_.end(), [n](const TSatzBild& s) { return s.Satz == n; });
        return it == saetze_.end() ? nullptr : &*it;
    };
    // The records with a note by the name of their memo file (a deleted
    // record's only in a file without marks: the export that marks them
    // writes a deleted record's note only where no entry has that name).
    QHash<QString, std::vector<uint32_t>> mitNotiz;
    for (const TSatzBild& s : saetze_)
        if (s.MitNotiz && !(s.Geloescht && mitMarken))
            mitNotiz[s.MemoName.toUpper()].push_back(s.Satz);
    // The memo file a line names in its NOTIZ field (the export names it
    // there where it is not the record's own name: a later entry of a
    // name). The records of those lines have their files: a file of their
    // own name is not theirs.
    std::vector<QString> genannt(zeilen.size());
    QSet<QString> genannteDateien;
    QSet<uint32_t> mitEigenerDatei;
    for (size_t i = 0; i < zeilen.size(); ++i) {
        genannt[i] = Win1252Decode(zeilen[i][size_t(feldNotiz_)].trimmed());
        if (genannt[i].isEmpty())
            continue;
        genannteDateien.insert(genannt[i].toUpper());
        if (!z.Uebergehen[i] && z.Ziel[i] != 0)
            mitEigenerDatei.insert(z.Ziel[i]);
    }
    // The memo files of the folder, for a line without the medium (those
    // that lines name are theirs).
    std::optional<QStringList> memoDateien;
    // The name the export gave each line's memo file: the one the line
    // names, else that of the line's entry; for a line appended, that of its
    // path and medium, or without the medium in the list the one file of its
    // path on any medium.
    std::vector<QString> namen(zeilen.size());
    QHash<QString, int> wieOft;
    std::vector<int> mehrdeutig;
    for (size_t i = 0; i < zeilen.size(); ++i) {
        if (z.Uebergehen[i])
            continue;
        if (!genannt[i].isEmpty()) {
            namen[i] = genannt[i];
        } else if (z.Ziel[i] != 0) {
            if (const TSatzBild* s = satzBild(z.Ziel[i]))
                namen[i] = s->MemoName;
        } else if (feldPfad_ >= 0 && !zeilen[i][size_t(feldPfad_)].trimmed().isEmpty()) {
            const QString pfad = Win1252Decode(zeilen[i][size_t(feldPfad_)]);
            if (feldKennung_ >= 0) {
                namen[i] = MemoDateiName(pfad, Win1252Decode(zeilen[i][size_t(feldKennung_)]));
            } else {
                // The path's part of the name ends in "_", a longer path
                // would add another: a medium's part has none.
                const QString vorne = MemoDateiName(pfad, QString()).chopped(4);
                if (!memoDateien)
                    memoDateien = QDir(textOrdner).entryList({QStringLiteral("*.MEM")}, QDir::Files, QDir::Name);
                QStringList passend;
                for (const QString& d : *memoDateien)
                    if (d.startsWith(vorne, Qt::CaseInsensitive) && !d.mid(vorne.size()).chopped(4).contains(u'_') &&
                        !genannteDateien.contains(d.toUpper()))
                        passend << d;
                if (passend.size() == 1)
                    namen[i] = passend.front();
                else if (passend.size() > 1)
                    mehrdeutig.push_back(zeilenNr_[i]);
            }
        }
        if (!namen[i].isEmpty())
            ++wieOft[namen[i].toUpper()];
    }
    // A file that several lines name belongs to none of them alone; a file
    // of its own name that another record with a note shares may have been
    // written from that record (an earlier export wrote the notes of one
    // name into one file, the later record's over the earlier one's), unless
    // that record's line names a file of its own. Their lines' entries keep
    // their notes; the second kind is told only where the file holds
    // another note than the entry has.
    QStringList geteilt, fremd;
    int geteilteEintraege = 0;
    std::vector<uint32_t> fremdeSaetze;
    for (size_t i = 0; i < zeilen.size(); ++i) {
        if (z.Uebergehen[i])
            continue;
        const QString ersatz = QString::number(zeilenSatz[i]) + QStringLiteral(".MEM");
        if (namen[i].isEmpty()) {
            notizDateien_[i].Namen << ersatz;
            continue;
        }
        const bool da = QFileInfo::exists(textOrdner + namen[i]);
        const bool mehrere = wieOft.value(namen[i].toUpper()) > 1;
        const std::vector<uint32_t>& andere = mitNotiz.value(namen[i].toUpper());
        const bool anderer = z.Ziel[i] != 0 && genannt[i].isEmpty() &&
                             std::any_of(andere.begin(), andere.end(), [&](uint32_t n) {
                                 return n != z.Ziel[i] && !mitEigenerDatei.contains(n);
                             });
        if (da && (mehrere || anderer)) {
            if (mehrere) {
                ++geteilteEintraege;
                if (!geteilt.contains(namen[i], Qt::CaseInsensitive))
                    geteilt << namen[i];
            } else if (!HatNotiz(z.Ziel[i], textOrdner + namen[i])) {
                fremdeSaetze.push_back(z.Ziel[i]);
                fremd << namen[i];
            }
            continue;
        }
        notizDateien_[i].Namen << namen[i] << ersatz;
        // The export wrote a file for every entry with a note, and the one
        // a line names.
        const TSatzBild* s = z.Ziel[i] != 0 ? satzBild(z.Ziel[i]) : nullptr;
        if (s && (s->MitNotiz || !genannt[i].isEmpty()) && !da && !QFileInfo::exists(textOrdner + ersatz))
            notizDateien_[i].Erwartet = namen[i];
    }
    QStringList saetze;
    if (!geteilt.isEmpty())
        saetze << DateienNennen(geteilt, QStringLiteral("gehört"), QStringLiteral("gehören")) +
                      QStringLiteral(" zu mehreren Zeilen und keinem Eintrag allein: die Notizen dieser %1 Einträge "
                                     "wurden nicht geändert.")
                          .arg(geteilteEintraege);
    if (fremd.size() == 1)
        saetze << DateienNennen(fremd, QStringLiteral("kann"), QStringLiteral("können")) +
                      QStringLiteral(" auch von einem anderen Eintrag ihres Bildes stammen: die Notiz von Satz Nr. %1 %2 "
                                     "wurde nicht geändert.")
                          .arg(fremdeSaetze.front())
                          .arg(Beschreibung(fremdeSaetze.front()));
    else if (!fremd.isEmpty())
        saetze << DateienNennen(fremd, QStringLiteral("kann"), QStringLiteral("können")) +
                      QStringLiteral(" auch von anderen Einträgen ihrer Bilder stammen: die Notizen dieser %1 Einträge "
                                     "wurden nicht geändert.")
                          .arg(fremd.size());
    if (mehrdeutig.size() == 1)
        saetze << QStringLiteral("Zu Zeile %1 der Importdatei passen mehrere Notizdateien (die Zeile nennt kein Medium, "
                                 "LABELKENNU): ihr neuer Eintrag bekam keine Notiz.")
                      .arg(mehrdeutig.front());
    else if (!mehrdeutig.empty())
        saetze << QStringLiteral("Zu den Zeilen %1 der Importdatei passen jeweils mehrere Notizdateien (die Zeilen "
                                 "nennen kein Medium, LABELKENNU): ihre neuen Einträge bekamen keine Notiz.")
                      .arg(ZeilenListe(mehrdeutig));
    meldung = saetze.join(QLatin1Char(' '));
    return true;
}

QString TBilderAsciiImport::FehlendeNotizen(const std::vector<bool>& uebernommen, const TZuordnung& z)
{
    QStringList dateien;
    std::vector<uint32_t> saetze;
    for (size_t i = 0; i < notizDateien_.size() && i < uebernommen.size(); ++i)
        if (uebernommen[i] && !notizDateien_[i].Erwartet.isEmpty()) {
            if (!dateien.contains(notizDateien_[i].Erwartet, Qt::CaseInsensitive))
                dateien << notizDateien_[i].Erwartet;
            saetze.push_back(z.Ziel[i]);
        }
    if (dateien.isEmpty())
        return QString();
    const QString gefunden = DateienNennen(dateien, QStringLiteral("wurde"), QStringLiteral("wurden")) +
                             QStringLiteral(" nicht gefunden: ");
    if (saetze.size() == 1)
        return gefunden + QStringLiteral("die Notiz von Satz Nr. %1 %2 wurde nicht geändert.")
                              .arg(saetze.front())
                              .arg(Beschreibung(saetze.front()));
    return gefunden + QStringLiteral("die Notizen dieser %1 Einträge wurden nicht geändert.").arg(saetze.size());
}

QString TBilderAsciiImport::NichtUebernommen(const std::vector<bool>& uebernommen, const TZuordnung& z,
                                             const std::vector<bool>& inzwischenGeloescht) const
{
    // The lines the import did not come to: from one line on all of them,
    // or (when lines to append stood among those of entries) which; and
    // each line whose entry another program deleted meanwhile.
    std::vector<int> nichtErreicht;
    size_t ab = uebernommen.size();
    for (size_t i = 0; i < uebernommen.size(); ++i) {
        if (uebernommen[i] || z.Uebergehen[i] || inzwischenGeloescht[i])
            continue;
        nichtErreicht.push_back(zeilenNr_[i]);
        ab = std::min(ab, i);
    }
    bool abDa = true;
    for (size_t i = ab; i < uebernommen.size() && abDa; ++i)
        abDa = !uebernommen[i] || z.Uebergehen[i];
    QStringList teile;
    if (!nichtErreicht.empty() && abDa)
        teile << QStringLiteral("Die Importdatei wurde ab Zeile %1 nicht übernommen.").arg(zeilenNr_[ab]);
    else if (nichtErreicht.size() == 1)
        teile << QStringLiteral("Zeile %1 der Importdatei wurde nicht übernommen.").arg(nichtErreicht.front());
    else if (!nichtErreicht.empty())
        teile << QStringLiteral("Die Zeilen %1 der Importdatei wurden nicht übernommen.").arg(ZeilenListe(nichtErreicht));
    for (size_t i = 0; i < uebernommen.size(); ++i)
        if (inzwischenGeloescht[i] && !uebernommen[i])
            teile << QStringLiteral("Zeile %1 wurde nicht übernommen, ihr Eintrag (Satz %2) wurde inzwischen von "
                                    "einem anderen Programm gelöscht.")
                         .arg(zeilenNr_[i])
                         .arg(z.Ziel[i]);
    return teile.join(QLatin1Char(' '));
}

TLaufSchritt TBilderAsciiImport::ZeileSchreiben(const std::vector<QByteArray>& teile, size_t i, bool angefuegt)
{
    const int zeile = zeilenNr_[i];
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
    // The entry holds the line already when each field gives the text the
    // export writes of it (as the line of an export of this entry has it).
    bool gleich = !angefuegt;
    for (size_t f = 0; f < felder_.size() && gleich; ++f)
        if (felder_[f].Typ != 'M')
            gleich = teile[f] == QByteArrayView(dbe_GetTrimString(felder_[f].EngineName.constData()));
    // The note: the first of the line's memo files that is there; without
    // one the note stays.
    std::optional<QByteArray> notiz;
    if (i < notizDateien_.size()) {
        for (const QString& memoName : notizDateien_[i].Namen) {
            QFile mem(textOrdner_ + memoName);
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
    const bool notizSchreiben = notiz && (angefuegt || !NotizIst(*notiz));
    // An entry that holds the line already is left as it is: a round trip
    // of an unchanged album writes nothing.
    if (gleich && !notizSchreiben)
        return TLaufSchritt::Unveraendert;
    for (size_t f = 0; f < felder_.size(); ++f) {
        const TFeld& feld = felder_[f];
        if (feld.Typ == 'M')
            continue;
        bool ok;
        if (feld.Typ == 'D') {
            const QByteArray d = *DatumText(teile[f]);
            ok = dbe_Replace(feld.EngineName.constData(), DBE_REPL_DTOS, d.isEmpty() ? " " : d.constData()) == 1;
        } else {
            QByteArray wert = teile[f];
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

