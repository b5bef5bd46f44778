// Album maintenance against the picture files: which pictures can be
// reached now (ZUGRIFF), the size check of the current entry, and the
// removal of entries whose pictures are gone from media that are present.
#include "mainwindow/bilder_wartung_teile.h"

#include "datagrid/dk_table.h"
#include "platform/core/file_utils.h"
#include "platform/core/win1252.h"
#include "platform/core/win_path.h"
#include "platform/dbf/dbe.h"
#include "platform/ui/com_ctrls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ext_ctrls.h"
#include "shared/general_dates.h"
#include "shared/general_files.h"
#include "shared/picture_files.h"
#include "shared/utility_files.h"
#include "storage/tdbe.h"

#include <QFile>
#include <QHash>

#include <sys/stat.h>

#include <optional>

namespace {

// Reads the named field of the current record, decodes its bytes as Windows-1252 and trims the
// padding, so the stored text compares with plain strings.
QString FeldText(const char* feld) { return Win1252Decode(QByteArrayView(dbe_GetString(feld))).trimmed(); }

}  // namespace

// Tells whether the path names a file that can be reached now and, if asked, fills in its size.
// The folder part is converted with WinToLinux only once per folder and kept in ordner_, so the
// pictures of one folder share one conversion. For "D:\Fotos\a.jpg" the separator sits at index 8,
// so the folder "D:\Fotos" is converted and "a.jpg" is appended with '/'.
bool TDateiPruefer::Da(const QString& pfad, int64_t* groesse)
{
    const int trenner = pfad.lastIndexOf(QLatin1Char('\\'));
    // A path with no backslash, or one only at index 0, skips the cache and goes straight to the
    // fallback below.
    if (trenner > 0) {
        const QString ordner = pfad.left(trenner);
        auto it = ordner_.find(ordner);
        // A folder whose conversion gives no result is stored as well, so it is not converted
        // again and its files use the fallback.
        if (it == ordner_.end())
            it = ordner_.insert(ordner, WinToLinux(ordner));
        struct stat st;
        // Only a regular file counts: a folder or other entry at that name fails the S_ISREG test
        // and falls through to the fallback.
        if (*it && ::stat(QFile::encodeName(**it + QLatin1Char('/') + pfad.mid(trenner + 1)).constData(), &st) == 0 &&
            S_ISREG(st.st_mode)) {
            if (groesse)
                *groesse = int64_t(st.st_size);
            return true;
        }
    }
    // The fallback is used when there is no usable folder, the converted name could not be
    // stat'ed, or it is not a regular file.
    if (!FileExists(pfad))
        return false;
    if (groesse)
        *groesse = qktFileSize(pfad);
    return true;
}

// ---------------------------------------------------------------------------
// Availability
// ---------------------------------------------------------------------------

void TBilderWartung::WelcheBildersindverfuegbarClick(TObject* Sender)
{
    Ton(Sender);
    // The run needs an open album that may be written, because it stores its answer in ZUGRIFF.
    if (!album_.Offen() ||
        lauf_.NurLesenAbgelehnt(QStringLiteral("die Verfügbarkeit der Bilder kann nicht eingetragen werden")))
        return;
    TSperre sperre(*this);
    // If the guard cannot be taken, nothing is started.
    if (!sperre)
        return;
    const QString name = QStringLiteral("WelcheBildersindverfuegbarClick");
    ansicht_.GridLayoutSichern();
    // The title is kept so it can be put back after the progress counts have overwritten it.
    const QString caption = u_.FensterTitel();
    StopUhr(QStringLiteral("START"));
    ansicht_.GridSeiteZeigen();
    d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Funktion gestartet !"));
    lauf_.VerbSetzen(QStringLiteral("geändert"));
    TLauf lauf = TLauf::Fertig;
    {
        TBusyFenster busy(d_, u_.Optionen().CheckBoxBerabeitungsMeldung);
        TSanduhr sanduhr;
        TAnzeigeRuht ruht(lauf_, name);
        // A pending edit is posted first, so the walk and the stored record number both work on
        // the saved record.
        Dbe()->PostIfEditing();
        const uint32_t gemerkt = Dbe()->RecNo();
        // Every record, deleted ones too (a recall shows them as they are).
        // One pass that tests each file and writes its answer at once: after
        // Esc the entries not reached keep their old value, none is left
        // marked unreachable without a test. Only a changed value is written.
        uint32_t gefunden = 0, nichtGefunden = 0;
        TDateiPruefer pruefer;
        lauf =
            SaetzeAbarbeiten(busy, lauf_.Alle(), name + QStringLiteral("(), ESC gedrückt, Funktion abgebrochen!"),
                             QStringLiteral("ESC gedrückt, Funktion abgebrochen!"), true, [&] {
                                 const bool da = pruefer.Da(FeldText("PFAD"));
                                 (da ? gefunden : nichtGefunden) += 1;
                                 // The title shows the counts every 100 tested records. With 250
                                 // records it changes after the 100th and the 200th, not after the
                                 // last.
                                 if ((gefunden + nichtGefunden) % 100 == 0)
                                     u_.FensterTitelSetzen(QStringLiteral("Nicht gefunden ") +
                                                           QString::number(nichtGefunden) +
                                                           QStringLiteral("/ gefunden ") + QString::number(gefunden));
                                 // If the stored flag already matches the test, nothing is written
                                 // and the record counts as unchanged.
                                 if ((dbe_GetLogical("ZUGRIFF") != 0) == da)
                                     return TSchritt::Unveraendert;
                                 // A failed write makes this record's step an error instead of a
                                 // change.
                                 return LogischSchreiben("ZUGRIFF", da) ? TSchritt::Geaendert : TSchritt::Fehler;
                             },
                             false);
        u_.FensterTitelSetzen(caption);
        busy.Verbergen();
        // Goes back to the record that was current before the pass. The steps after it redraw the
        // grid and the record count.
        lauf_.Zurueck(name, gemerkt);
        ruht.Ende();
        lauf_.Nachlauf(name, [this] { ansicht_.GridLayoutZuruecklesen(); });
        lauf_.Nachlauf(name, [this] { Tabelle()->Refresh(); });
        lauf_.Nachlauf(name, [this] { ansicht_.SatzAnzahlZeigen(); });
    }
    // If Melden handles the outcome, for instance an abort or an error, no closing notice follows.
    if (lauf_.Melden(name, lauf))
        return;
    // A closing notice comes only when the time should be shown or a closing step failed. Without
    // timing it just says "Fertig !".
    if (u_.Optionen().CheckBoxBearbeitungszeitAnzeigen || lauf_.NachlaufFehlgeschlagen()) {
        if (u_.Optionen().CheckBoxBearbeitungszeitAnzeigen)
            d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Bearbeitungszeit = ") + ZeitMeldung());
        AbschlussHinweis(QStringLiteral("Abschlußmeldung"),
                         u_.Optionen().CheckBoxBearbeitungszeitAnzeigen
                             ? QStringLiteral("Bearbeitungszeit = ") + ZeitMeldung()
                             : QStringLiteral("Fertig !"),
                         100);
    }
    d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Fertig !"));
}

// Checks the current record only, by comparing the file's size now with the stored BYTES value. A
// missing file gets its own message and no comparison.
void TBilderWartung::DateigroesseVomAktellenSatzCheckenClick(TObject* Sender)
{
    Ton(Sender);
    if (!album_.Offen())
        return;
    const QString pfad = Tabelle()->FieldByName(QStringLiteral("PFAD"))->AsString().trimmed();
    if (!FileExists(pfad)) {
        ShowMessage(QStringLiteral("Registrierte Datei NICHT gefunden!"));
        return;
    }
    const int64_t datei = qktFileSize(pfad);
    // BYTES is read as a floating value and cut to a whole number, so a stored 2048.0 compares
    // equal to a file of 2048 bytes.
    const int64_t gespeichert = int64_t(Tabelle()->FieldByName(QStringLiteral("BYTES"))->AsFloat());
    // The numbers appear as (file/stored). A file of 2048 bytes stored as 2000 shows "(2048/2000)"
    // with the "differs" message.
    const QString zahlen = QStringLiteral(" (") + QString::number(datei) + QStringLiteral("/") +
                           QString::number(gespeichert) + QStringLiteral(")");
    ShowMessage(datei != gespeichert
                    ? QStringLiteral("Dateigröße unterscheidet sich durch registrierte Größe!") + zahlen
                    : QStringLiteral("Dateigröße unterscheidet sich NICHT durch registrierte Größe!") + zahlen);
}

// ---------------------------------------------------------------------------
// Removing missing pictures
// ---------------------------------------------------------------------------

void TBilderWartung::BilderDieNichtMehrVorhandenSindAustragen1Click(TObject* Sender)
{
    Ton(Sender);
    if (!album_.Offen() || lauf_.NurLesenAbgelehnt(QStringLiteral("seine Einträge können nicht gelöscht werden")))
        return;
    // Any answer other than Yes leaves the album untouched.
    if (MessageDlg(QStringLiteral("Achtung, Sie sollten ggfs. vorher die Funktion \"Verschobene Bilder suchen und Pfad "
                                  "neu setzen\" ausführen und ggfs. das Fotoalbum vorher packen, fortfahren?"),
                   mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
        return;
    TSperre sperre(*this);
    if (!sperre)
        return;
    const QString name = QStringLiteral("BilderDieNichtMehrVorhandenSindAustragen1Click");
    ansicht_.GridLayoutSichern();
    StopUhr(QStringLiteral("START"));
    d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Funktion gestartet !"));
    uint32_t behalten = 0, ohneKennung = 0;
    QString medienFehler;
    lauf_.VerbSetzen(QStringLiteral("gelöscht"));
    TLauf lauf = TLauf::Fertig;
    {
        TBusyFenster busy(d_, u_.Optionen().CheckBoxBerabeitungsMeldung);
        TSanduhr sanduhr;
        TAnzeigeRuht ruht(lauf_, name);
        Dbe()->PostIfEditing();
        const uint32_t gemerkt = Dbe()->RecNo();
        // Every entry is visited: the filter in force goes and stays gone.
        Dbe()->Query(QString());
        TDateiPruefer pruefer;
        // Lets pending events through once before the long pass starts.
        Application->ProcessMessages();
        lauf =
            SaetzeAbarbeiten(busy, lauf_.Alle(), name + QStringLiteral("(), ESC gedrückt, Funktion abgebrochen!"),
                             QStringLiteral("ESC gedrückt, Funktion abgebrochen!"), true, [&] {
                                 const QString pfad = FeldText("PFAD");
                                 // Entries with no path, or whose file is still found, are never
                                 // deleted.
                                 if (pfad.isEmpty() || pruefer.Da(pfad))
                                     return TSchritt::Unveraendert;
                                 // Pictures on CD-ROMs and removable drives are kept.
                                 const QString typ = LaufwerksTyp(pfad.left(1) + QStringLiteral(":\\"));
                                 if (typ == QLatin1String("CDROM") || typ == QLatin1String("DISK"))
                                     return TSchritt::Unveraendert;
                                 // Only the entry's own medium can tell that its picture is gone.
                                 const QString kennung = FeldText("LABELKENNU");
                                 const TMediumStand medium = MediumPruefen(pfad, kennung);
                                 // An entry without a medium ID cannot be matched to a medium, so
                                 // it is kept and counted on its own.
                                 if (medium == TMediumStand::OhneKennung) {
                                     ++ohneKennung;
                                     return TSchritt::Unveraendert;
                                 }
                                 // A medium that does not match, or a file check that does not
                                 // report the file as missing, keeps the entry and counts it as
                                 // kept.
                                 if (medium != TMediumStand::Passt ||
                                     BildDateiPruefen(pfad).Zustand != TDateiZustand::Fehlt) {
                                     ++behalten;
                                     return TSchritt::Unveraendert;
                                 }
                                 // Asked once more right before the entry goes: a medium
                                 // pulled now ends the run.
                                 if (MediumPruefen(pfad, kennung) != TMediumStand::Passt) {
                                     ++behalten;
                                     // The message names the medium by its label and ID. This
                                     // entry counts as kept, and TSchritt::Ende stops the pass
                                     // without an error.
                                     medienFehler = MediumFehltText(pfad, FeldText("LABEL"), kennung);
                                     return TSchritt::Ende;
                                 }
                                 // The delete must report exactly one record removed, or the step
                                 // is an error.
                                 if (dbe_Delete() != 1)
                                     return TSchritt::Fehler;
                                 Application->ProcessMessages();
                                 return TSchritt::Geaendert;
                             });
        busy.Verbergen();
        lauf_.Zurueck(name, gemerkt);
        lauf_.Nachlauf(name, [this] { Tabelle()->Refresh(); });
        ruht.Ende();
        lauf_.Nachlauf(name, [this] { ansicht_.GridLayoutZuruecklesen(); });
        lauf_.Nachlauf(name, [this] { ansicht_.SatzAnzahlZeigen(); });
    }
    // No filter is in force any more.
    ansicht_.FilterZeigen(QStringLiteral("Kein Filter gesetzt"));
    if (lauf_.Melden(name, lauf))
        return;
    // Each deletion was a Geaendert step, so the run's change count is the number of deleted
    // entries.
    const uint32_t geloescht = lauf_.Geaendert();
    // A medium that was pulled out gets its own message first. The summary still follows and shows
    // what was done before the stop.
    if (!medienFehler.isEmpty()) {
        d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), abgebrochen: ") + medienFehler);
        ShowMessage(QStringLiteral("Funktion abgebrochen! ") + medienFehler);
    }
    // With 3 deleted, 2 kept and 1 without an ID the notice reads "3 Einträge gelöscht, 2 Einträge
    // behalten (Datenträger nicht im Zugriff), 1 Einträge ohne Datenträgerkennung behalten".
    QString text = QString::number(geloescht) + QStringLiteral(" Einträge gelöscht");
    if (behalten > 0)
        text += QStringLiteral(", ") + QString::number(behalten) +
                QStringLiteral(" Einträge behalten (Datenträger nicht im Zugriff)");
    if (ohneKennung > 0)
        text += QStringLiteral(", ") + QString::number(ohneKennung) +
                QStringLiteral(" Einträge ohne Datenträgerkennung behalten");
    if (u_.Optionen().CheckBoxBearbeitungszeitAnzeigen) {
        d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Bearbeitungszeit = ") + ZeitMeldung());
        text += QStringLiteral(", Bearbeitungszeit = ") + ZeitMeldung();
    }
    // Unlike the availability run, this summary is always shown, even when no time is asked for.
    AbschlussHinweis(QStringLiteral("Abschlußmeldung"), text, 100);
    d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Fertig !"));
}
