#include "dialogs/ascii_export.h"

#include "dialogs/ausgabe_datei.h"
#include "dialogs/zip_packen.h"
#include "platform/core/exceptions.h"
#include "platform/core/win1252.h"
#include "platform/data/dataset.h"
#include "platform/dbf/dbe.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"
#include "shared/general_files.h"
#include "shared/general_texts.h"
#include "shared/picture_files.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"

#include <QHash>
#include <QSet>

#include <algorithm>

QStringList AlbumFeldNamen(TDbe* dbe)
{
    QStringList namen;
    for (int i = 1; i <= dbe->FieldCount(); ++i)
        namen << dbe->FieldName(i);
    return namen;
}

QString MemoDateiName(const QString& pfad, const QString& labelKennung)
{
    return PfadAlsDateiName(pfad.trimmed().toUpper()) + labelKennung.trimmed() + QStringLiteral(".MEM");
}

bool IstMemoDateiName(const QString& name)
{
    if (name.size() <= 4 || !name.endsWith(QStringLiteral(".MEM"), Qt::CaseInsensitive))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c == u'/' || c == u'\\' || c == u':')
            return false;
    return true;
}

std::optional<QString> TBilderAsciiExport::ZeilenWert(const QString& wert)
{
    for (const QChar c : wert)
        if (c.unicode() < 0x20 && c != u'\t')
            return std::nullopt;
    if (!wert.contains(u';') && !wert.startsWith(u'"'))
        return wert;
    QString zitiert = wert;
    zitiert.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + zitiert + u'"';
}

QString GeloeschtMarke() { return QStringLiteral("*GEL\u00D6SCHT*"); }

namespace {

// The album's area (that of the dataset of `dbe`, else the one selected)
// selected for the scope's life with its deleted records visible; at the
// end it stands on the record it stood on, its deleted records are hidden
// again as before, and the area selected before is selected again.
class TExportBereich {
public:
    explicit TExportBereich(TDbe* dbe)
    {
        const TDataSet* ds = dbe->DataSet();
        bereich_ = ds && ds->Active() ? static_cast<uint16_t>(ds->Handle()) : dbe_WorkArea(nullptr);
        vorher_ = dbe_Select(bereich_);
        satz_ = dbe_RecNo();
        verborgen_ = dbe_SetAreaDeleted(0) == 1;
    }
    ~TExportBereich()
    {
        dbe_Select(bereich_);
        dbe_Go(satz_);
        if (verborgen_)
            dbe_SetAreaDeleted(1);
        dbe_Select(vorher_);
    }
    TExportBereich(const TExportBereich&) = delete;
    TExportBereich& operator=(const TExportBereich&) = delete;

    // Selects the album's area again (after events let through).
    void Waehlen() const { dbe_Select(bereich_); }

private:
    uint16_t bereich_ = 0;
    uint16_t vorher_ = 0;
    uint32_t satz_ = 0;
    bool verborgen_ = false;
};

// The memo file name the export gives the record the area stands on.
QString EigenerMemoName()
{
    return MemoDateiName(Win1252Decode(dbe_GetTrimString("PFAD")), Win1252Decode(dbe_GetTrimString("LABELKENNU")));
}

// The records the album presents in natural order, its filter in force and
// its deleted records visible; false when a move failed (dbe_LastError).
// `eintragsNamen` (when given): the memo file names of the entries among
// them (the records not deleted), upper-cased.
bool Praesentierte(std::vector<uint32_t>& saetze, QSet<QString>* eintragsNamen)
{
    saetze.clear();
    bool ok = !ZugFehlgeschlagen(dbe_GoTop());
    while (ok && !dbe_Eof()) {
        saetze.push_back(dbe_RecNo());
        if (eintragsNamen && dbe_Deleted() == 0)
            eintragsNamen->insert(EigenerMemoName().toUpper());
        ok = !ZugFehlgeschlagen(dbe_Skip(1));
    }
    return ok;
}

// The memo files of one export: each record with a note gets a file of its
// own. The first entry of a name keeps the name (other programs and earlier
// exports know it); a later record of that name, and a deleted record whose
// name an entry has, gets the name with "-2", "-3", ... before ".MEM", the
// first that no file of the export and no entry's own name has, and its
// line names it.
class TMemoNamen {
public:
    explicit TMemoNamen(QSet<QString> eintragsNamen) : eintraege_(std::move(eintragsNamen)) {}

    // The file of a record whose own name is `eigener`.
    QString Vergeben(const QString& eigener, bool geloescht)
    {
        const QString gross = eigener.toUpper();
        QString name = eigener;
        if (vergeben_.contains(gross) || (geloescht && eintraege_.contains(gross))) {
            int& k = naechste_[gross];
            k = std::max(k, 2);
            const QString vorne = eigener.chopped(4);
            do
                name = vorne + u'-' + QString::number(k++) + QStringLiteral(".MEM");
            while (vergeben_.contains(name.toUpper()) || eintraege_.contains(name.toUpper()));
        }
        vergeben_.insert(name.toUpper());
        return name;
    }

private:
    QSet<QString> eintraege_;
    QSet<QString> vergeben_;
    QHash<QString, int> naechste_;
};

}  // namespace

bool TBilderAsciiExport::SchreibeText()
{
    if (Felder.isEmpty())
        Felder = AlbumFeldNamen(dbe_);
    dbe_->SetOrder(0);
    geschrieben_.clear();
    // The engine name and type of each field, asked once.
    std::vector<QByteArray> namen;
    std::vector<bool> memo;
    for (const QString& f : Felder) {
        namen.push_back(Win1252EncodeOrThrow(f));
        memo.push_back(dbe_->FieldType(f) == u"M");
    }
    const QString textDatei = ordner_ + QStringLiteral("Bilder.TXT");
    TAusgabeDatei text(textDatei);
    geschrieben_ << textDatei;
    const auto abgebrochen = [&](uint32_t satz, const QString& was) {
        const QString grund = QString::fromUtf8(dbe_LastError());
        text.Schliessen();
        MessageDlg(QStringLiteral("Satz Nr. ") + QString::number(satz) + was +
                       QStringLiteral(", Datenexport abgebrochen ! ") + grund,
                   mtError, {mbOK});
        return false;
    };
    // The records are read on the album's area itself, the deleted ones
    // visible for the export's duration (the album's grid hides them); the
    // dataset stays on its entry.
    TExportBereich bereich(dbe_);
    const bool mitNotiz = std::find(memo.begin(), memo.end(), true) != memo.end();
    std::vector<uint32_t> saetze;
    QSet<QString> eintragsNamen;
    if (!Praesentierte(saetze, mitNotiz ? &eintragsNamen : nullptr)) {
        const QString grund = QString::fromUtf8(dbe_LastError());
        text.Schliessen();
        MessageDlg(QStringLiteral("Die Sätze des Fotoalbums konnten nicht gelesen werden, Datenexport abgebrochen ! ") +
                       grund,
                   mtError, {mbOK});
        return false;
    }
    const QByteArray marke = Win1252EncodeOrThrow(GeloeschtMarke()) + ';';
    // The note of the record the area stands on into its memo file; false
    // when it cannot be read.
    const auto notizSchreiben = [&](const QString& memDatei) {
        const long laenge = dbe_GetBlobLength("NOTIZ");
        if (laenge <= 0)
            return laenge == 0;
        char* notiz = dbe_GetMemo("NOTIZ", 0);
        if (!notiz)
            return false;
        const QByteArray bytes(notiz, laenge);
        dbe_MemDealloc(notiz);
        TAusgabeDatei mem(memDatei);
        mem.Schreibe(bytes);
        mem.Schliessen();
        if (!geschrieben_.contains(memDatei, Qt::CaseInsensitive))
            geschrieben_ << memDatei;
        return true;
    };
    // Each record's note gets a file of its own (TMemoNamen); a line names
    // its file in its memo fields where that is not the record's own name.
    // A deleted record's note is written after the lines.
    TMemoNamen memoNamen(std::move(eintragsNamen));
    std::vector<std::pair<uint32_t, QString>> geloeschteNotizen;
    for (size_t n = 0; n < saetze.size(); ++n) {
        const uint32_t satz = saetze[n];
        if (Abbruch && Abbruch()) {
            text.Schliessen();
            MessageDlg(QStringLiteral("Datenexport mit ESC abgebrochen !"), mtInformation, {mbOK});
            return false;
        }
        if (Fortschritt)
            Fortschritt(int(n + 1));
        bereich.Waehlen();
        if (dbe_Go(satz) != 1)
            return abgebrochen(satz, QStringLiteral(" konnte nicht gelesen werden"));
        const bool geloescht = dbe_Deleted() != 0;
        // The memo fields' text in the line: empty, or the name of the
        // record's memo file where it is not the record's own.
        QByteArray memoText;
        if (mitNotiz) {
            const long laenge = dbe_GetBlobLength("NOTIZ");
            if (laenge < 0)
                return abgebrochen(satz, QStringLiteral(": die Notiz konnte nicht gelesen werden"));
            if (laenge > 0) {
                const QString eigener = EigenerMemoName();
                const QString name = memoNamen.Vergeben(eigener, geloescht);
                if (name != eigener) {
                    const std::optional<QString> wert = ZeilenWert(name);
                    if (!wert || !IstMemoDateiName(name)) {
                        text.Schliessen();
                        MessageDlg(QStringLiteral("Satz Nr. ") + QString::number(satz) + QStringLiteral(" (") +
                                       Win1252Decode(dbe_GetTrimString("PFAD")) +
                                       QStringLiteral("): der Name seiner Notizdatei ") + name +
                                       QStringLiteral(" enthält Steuerzeichen oder Trennzeichen eines Pfades und "
                                                      "kann nicht in der Zeile stehen, Datenexport abgebrochen !"),
                                   mtError, {mbOK});
                        return false;
                    }
                    memoText = Win1252EncodeOrThrow(*wert);
                }
                if (geloescht)
                    geloeschteNotizen.emplace_back(satz, ordner_ + name);
                else if (!notizSchreiben(ordner_ + name))
                    return abgebrochen(satz, QStringLiteral(": die Notiz konnte nicht gelesen werden"));
            }
        }
        for (size_t i = 0; i < namen.size(); ++i) {
            if (memo[i]) {
                text.Schreibe(memoText + ';');
            } else {
                const std::optional<QString> wert = ZeilenWert(Win1252Decode(dbe_GetTrimString(namen[i].constData())));
                if (!wert) {
                    text.Schliessen();
                    MessageDlg(QStringLiteral("Satz Nr. ") + QString::number(satz) + QStringLiteral(" (") +
                                   Win1252Decode(dbe_GetTrimString("PFAD")) + QStringLiteral("), Feld ") +
                                   Felder.at(int(i)) +
                                   QStringLiteral(": der Wert enthält einen Zeilenumbruch oder Steuerzeichen und kann "
                                                  "nicht exportiert werden, Datenexport abgebrochen !"),
                               mtError, {mbOK});
                    return false;
                }
                text.Schreibe(Win1252EncodeOrThrow(*wert) + ';');
            }
        }
        // A deleted record's line says so in a field of its own.
        if (geloescht)
            text.Schreibe(marke);
        text.Schreibe("\r\n");
    }
    text.Schliessen();
    for (const auto& [satz, memDatei] : geloeschteNotizen) {
        bereich.Waehlen();
        if (dbe_Go(satz) != 1 || !notizSchreiben(memDatei))
            return abgebrochen(satz, QStringLiteral(": die Notiz konnte nicht gelesen werden"));
    }
    return true;
}

bool TBilderAsciiExport::Ausfuehren()
{
    archiv_.clear();
    if (!SchreibeText())
        return false;
    MessageDlg(QStringLiteral("Datenexport abgeschlossen !"), mtWarning, {mbOK});
    const QString archiv = ordner_ + QStringLiteral("BilderASCII") +
                           NaechsteFreieNummer(ordner_ + QStringLiteral("BilderASCII*.ZIP")) + QStringLiteral(".ZIP");
    // Only what this run wrote goes into the archive and is deleted.
    if (!PackDateien(geschrieben_, archiv)) {
        ShowMessage(QStringLiteral("Fehler beim Packen von ") + geschrieben_.join(QStringLiteral(", ")) +
                    QStringLiteral(" !"));
        return false;
    }
    for (const QString& datei : geschrieben_) {
        if (const TDateiErgebnis weg = BildLoeschen(datei); !weg) {
            ShowMessage(QStringLiteral("Beim Löschen von ") + datei + QStringLiteral(" ist irgendwas schief gegangen!"));
            return false;
        }
    }
    archiv_ = archiv;
    ShowMessage(QStringLiteral("Alle Dateien zu ") + archiv + QStringLiteral(" gepackt (verschoben)!"));
    return true;
}
