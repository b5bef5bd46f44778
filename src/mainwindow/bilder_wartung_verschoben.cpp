// Album maintenance: a stored picture path resolved against the media that
// are present, and the search for moved pictures below folders the user
// chooses, which writes the new path (as found on disk), its short name and
// the medium into the entries.
#include "mainwindow/bilder_wartung_teile.h"

#include "album/volltext_pflege.h"

#include "datagrid/dk_table.h"
#include "dialogs/search_missed_files_form.h"
#include "platform/core/file_utils.h"
#include "platform/core/win1252.h"
#include "platform/core/win_path.h"
#include "platform/dbf/dbe.h"
#include "platform/ui/com_ctrls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ext_ctrls.h"
#include "shared/general_dates.h"
#include "shared/general_texts.h"
#include "shared/nachrichten_dialog.h"
#include "shared/picture_files.h"
#include "shared/qk_find.h"
#include "shared/qk_ini.h"
#include "shared/short_name.h"
#include "shared/status4_form.h"
#include "shared/utility_files.h"
#include "storage/tdbe.h"

#include <QDateTime>
#include <QSet>

#include <vector>

namespace {

QString FeldText(const char* feld) { return Win1252Decode(QByteArrayView(dbe_GetString(feld))).trimmed(); }

// One entry to look for: its record, its stored path, and what the file
// it names was like (size 0 and an invalid date: not known).
struct TSuchEintrag {
    uint32_t Satz;
    QString Pfad;
    // Stored file size in bytes; 0 turns off the size comparison in PasstZumEintrag, so an entry
    // whose size is known to have changed is listed with 0 and any size matches.
    int64_t Bytes = 0;
    QDate Datum;
};

// The stored file date (FoxPro keeps "YYYYMMDD"); invalid when empty.
QDate GespeichertesDatum() { return QDate::fromString(FeldText("FILEDATE"), QStringLiteral("yyyyMMdd")); }

// Whether a file found by name is the entry's picture: the same size, and
// the same date where the entry knows one.
bool PasstZumEintrag(const QString& datei, const TSuchEintrag& eintrag)
{
    // A candidate must first be reported as present (state Da); any other state rejects it before
    // size or date are looked at.
    const TDateiInfo info = BildDateiPruefen(datei);
    if (info.Zustand != TDateiZustand::Da)
        return false;
    // The size only counts when the entry knows one: Bytes 0 accepts a candidate of any size,
    // Bytes 2048 accepts only a file of 2048 bytes.
    if (eintrag.Bytes > 0 && info.Groesse != eintrag.Bytes)
        return false;
    // Geaendert is read as seconds since the epoch and turned into a local calendar day, so only
    // the day has to match the stored FILEDATE, not the time; an invalid stored date accepts any
    // file date.
    return !eintrag.Datum.isValid() || QDateTime::fromSecsSinceEpoch(info.Geaendert).date() == eintrag.Datum;
}

}  // namespace

// Tries to find the path on whichever drive now carries the recorded volume: while the path is
// missing, each drive letter from z down to a whose volume id equals VolumeId gets the path with
// its first character replaced, e.g. "D:\Bilder\a.jpg" becomes "E:\Bilder\a.jpg" when the volume
// is now on E:. The first such path that exists is returned.
QString TBilderWartung::GetFileName(const QString& Label, const QString& VolumeId, const QString& Path)
{
    QString label = Label.trimmed();
    // The label is only used in the prompt asking for the medium, so an empty one is shown as
    // "Unknown".
    if (label.isEmpty())
        label = QStringLiteral("Unknown");
    const QString id = VolumeId.trimmed();
    const QString pfad = Path.trimmed();
    while (!FileExists(pfad)) {
        bool vorhanden = false;
        for (char c = 'z'; c >= 'a'; --c) {
            const QString lw(QChar::fromLatin1(c));
            // An empty volume id matches no drive, so such a path can only be resolved by the file
            // reappearing at its stored place or by the user cancelling.
            if (id.isEmpty() || qktGetVolumeId(lw).trimmed() != id)
                continue;
            vorhanden = true;
            const QString kandidat = lw + pfad.mid(1);
            if (FileExists(kandidat)) {
                Screen->SetCursor(crDefault);
                return kandidat;
            }
        }
        Screen->SetCursor(crDefault);
        // The volume is mounted but the file is not on it: asking for the medium again would not
        // help, so the unchanged path is returned.
        if (vorhanden)
            return pfad;
        // No drive carries the volume: the user is asked to insert it; OK repeats the whole check,
        // any other answer returns the unchanged path.
        if (Application->MessageBox(QStringLiteral("Bitte legen sie Datenträger \"") + label + QStringLiteral("\" ein"),
                                    QStringLiteral("Information"), MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
            return pfad;
    }
    return pfad;
}

// Finds pictures of the shown entries that are missing, changed in size or on another medium,
// searches the folders the user picks for a file of the same name that matches, and writes path,
// short name and, if the medium differs, label and volume id into the entry.
void TBilderWartung::VerschobeneBilderSuchen()
{
    // Nothing is done without an open album or when the run is refused for read-only access.
    if (!album_.Offen() ||
        lauf_.NurLesenAbgelehnt(QStringLiteral("die Pfade verschobener Bilder können nicht neu gesetzt werden")))
        return;
    // The confirmation is skipped while the first start is running; otherwise any answer but Yes
    // ends the run before anything is hidden or locked.
    if (!d_.ErstStartLaeuft() &&
        MessageDlg(QStringLiteral("Es werden alle angezeigten Bilder die in dem Fotoalbum registriert sind, auf "
                                  "vorhandensein geprüft, fortfahren?"),
                   mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) != mrYes)
        return;
    // Without the lock the method returns before touching the view, so nothing needs restoring.
    TSperre sperre(*this);
    if (!sperre)
        return;
    // This name tags log lines and is passed to every lauf_ call so those calls can be matched to
    // this run.
    const QString name = QStringLiteral("VerschobeneBildersuchenundPfadneusetzen1Click");
    StopUhr(QStringLiteral("START"));
    // Grid and single-entry view are hidden and the grid layout saved; the wiederherstellen lambda
    // below reverses this and is called on every early exit after this point.
    ansicht_.GridVerbergen();
    ansicht_.EinzelsatzVerbergen();
    ansicht_.GridLayoutSichern();
    ansicht_.GridSeiteZeigen();
    d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Funktion gestartet!"));
    const auto wiederherstellen = [this] {
        Screen->SetCursor(crDefault);
        ansicht_.FortschrittVerbergen();
        ansicht_.GridZeigen();
        ansicht_.EinzelsatzWiederherstellen();
        ansicht_.GridLayoutZuruecklesen();
    };
    // A pending edit is posted before the current record number is read, so the record restored at
    // the end is the saved one.
    Dbe()->PostIfEditing();
    // Every exit from here on passes this number to lauf_.Zurueck so the user is left on the
    // record they were on.
    const uint32_t gemerkt = Dbe()->RecNo();
    // The shown entries are known before any is looked at; an album that
    // cannot be read whole is not searched, and its view stays as it is.
    std::vector<uint32_t> saetze;
    if (!lauf_.Angezeigte(saetze)) {
        wiederherstellen();
        lauf_.FehlerMelden(name);
        return;
    }

    // Check: the shown entries whose file is missing, changed in size (when
    // the user wants them) or on another medium than recorded.
    std::vector<TSuchEintrag> liste;
    bool gelesen = true;
    {
        // The display rests for this whole block; early returns inside call ruht.Ende before
        // restoring the view.
        TAnzeigeRuht ruht(lauf_, name);
        std::unique_ptr<TStatus4Frm> status(new TStatus4Frm(Application));
        status->Label1->SetCaption(QStringLiteral("Bearbeitung läuft, bitte warten...."));
        status->Show();
        // 0 means ask for each entry; an answer above 100 is kept here and used for every later
        // size mismatch without asking again.
        int antwortFuerAlle = 0;
        // One stat per picture, as the size command does.
        TDateiPruefer pruefer;
        const int total = int(saetze.size());
        for (int i = 0; i < total; ++i) {
            // ESC is checked once per entry; the flag is cleared so the next run does not start
            // aborted.
            if (d_.AbbruchGedrueckt()) {
                d_.AbbruchSetzen(false);
                d_.Protokoll(QStringLiteral("Info"),
                             QStringLiteral("VerschobeneBilderSuchen, Funktion mit ESC abgebrochen!"));
                status.reset();
                lauf_.Zurueck(name, gemerkt);
                ruht.Ende();
                wiederherstellen();
                ShowMessage(QStringLiteral("ESC gedrückt, abgebrochen!"));
                return;
            }
            ansicht_.Fortschritt(total, i + 1);
            QString pfad, kennung;
            int64_t bytes = 0;
            QDate datum;
            {
                // The record is read inside this block and its fields copied out, so the file
                // checks further down run after the block has ended.
                TAlbumBereich bereich(Tabelle());
                // A failed positioning ends the scan; gelesen takes what FehlerMerken returns, and
                // a false value sends the run to the read-error exit after the block.
                if (dbe_Go(saetze[size_t(i)]) != 1) {
                    gelesen = lauf_.FehlerMerken(TFehlerArt::Lesen, saetze[size_t(i)]);
                    break;
                }
                // Another program deleted it meanwhile: no entry to mend.
                if (dbe_Deleted())
                    continue;
                pfad = FeldText("PFAD");
                kennung = FeldText("LABELKENNU");
                // BYTES is read as text and converted through double; an empty or non-numeric
                // field gives 0, which turns the size check off for this entry.
                bytes = int64_t(FeldText("BYTES").toDouble());
                datum = GespeichertesDatum();
            }
            if (pfad.isEmpty())
                continue;
            int64_t groesse = 0;
            // A missing file is listed with its stored size and date so candidates must match
            // them.
            if (!pruefer.Da(pfad, &groesse)) {
                liste.push_back({saetze[size_t(i)], pfad, bytes, datum});
                continue;
            }
            // A present file whose size differs from a known stored size asks the user; the answer
            // decides whether it is listed with no size or date to match.
            if (bytes != 0 && groesse != bytes) {
                int antwort = antwortFuerAlle;
                if (antwort == 0) {
                    antwort = AntwortDialog(QStringLiteral("Abfrage"),
                                            QStringLiteral("SatzNr=") + QString::number(saetze[size_t(i)]) +
                                                QStringLiteral(" Bilddatei zwar gefunden, Größe hat sich jedoch "
                                                               "verändert, trotzdem in Suchliste übernehmen?"),
                                            160, clWhite, clBlack, true);
                    if (antwort > 100)
                        antwortFuerAlle = antwort;
                }
                // Answers above 100 carry 100 on top of the plain answer, e.g. 106 is handled as 6
                // and also remembered for later entries.
                const int a = antwort > 100 ? antwort - 100 : antwort;
                // 3 ends the whole run with the record and view restored and nothing written.
                if (a == 3) {
                    status.reset();
                    lauf_.Zurueck(name, gemerkt);
                    ruht.Ende();
                    wiederherstellen();
                    return;
                }
                if (a == 6) {
                    // Its file changed: a candidate may have any size.
                    liste.push_back({saetze[size_t(i)], pfad, 0, QDate()});
                    continue;
                }
            }
            // Reached for a present file of unchanged size and after any other answer to the size
            // question: the entry is also listed when the volume id of the path's drive differs
            // from the stored one.
            if (qktGetVolumeId(pfad.left(1)).trimmed() != kennung)
                liste.push_back({saetze[size_t(i)], pfad, bytes, datum});
        }
    }
    // A read failure during the scan writes nothing: the record and view are restored and the
    // error reported.
    if (!gelesen) {
        lauf_.Zurueck(name, gemerkt);
        wiederherstellen();
        lauf_.FehlerMelden(name);
        return;
    }

    uint32_t gefunden = 0, nichtGefunden = 0, mehrdeutig = 0;
    bool geschrieben = true;
    // Created outside the search so the final messages can use its balance even when no entry was
    // listed.
    TVolltextPflege volltext(bereich_, name);
    if (!liste.empty()) {
        TSearchMissedFilesForm dialog(nullptr, d_.Ini().INIFileName());
        // Cancelling the folder dialog ends the run before anything is marked or written.
        if (dialog.ShowModal() != mrOk) {
            d_.AbbruchSetzen(false);
            d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Funktion mit ESC abgebrochen!"));
            lauf_.Zurueck(name, gemerkt);
            wiederherstellen();
            ShowMessage(QStringLiteral("Abgebrochen!"));
            return;
        }
        std::unique_ptr<TStatus4Frm> status(new TStatus4Frm(Application));
        status->Label1->SetCaption(QStringLiteral("Bearbeitung läuft, bitte warten...."));
        status->Show();
        TAnzeigeRuht ruht(lauf_, name);
        // Every file of the name below the folder is a candidate. The search
        // has a finder of its own: the window's finder keeps its handler
        // whatever happens here.
        std::vector<QString> kandidaten;
        TQKFind suche(nullptr);
        // The handler only appends the full path of each hit; the list is cleared before every
        // search.
        suche.OnFindFile = [&kandidaten](TObject*, const TSearchRec& rec, const QString& path, const QString&) {
            kandidaten.push_back(IncludeTrailingBackslash(path) + rec.Name);
        };
        // Each entry is looked for under every folder until it is found; one
        // that no folder holds counts once.
        std::vector<bool> erledigt(liste.size(), false);
        uint32_t untersucht = 0;
        // Every entry that may get a new path is marked before the first is
        // written; the entries written are put after the search.
        std::vector<uint32_t> kandidatenSaetze;
        for (const TSuchEintrag& e : liste)
            kandidatenSaetze.push_back(e.Satz);
        // All listed records are marked before the first write, so a failure part-way still leaves
        // the marks in place for the entries actually changed.
        volltext.Vormerken(kandidatenSaetze);
        // Both loops stop once a write or read has failed, so nothing more is changed after the
        // first error.
        for (int f = 0; f < dialog.StartPfade.Count() && geschrieben; ++f) {
            // Each chosen start path is reduced by PfadVonDatei to the folder the search starts
            // from.
            const QString wurzel = PfadVonDatei(dialog.StartPfade[f], false);
            for (size_t j = 0; j < liste.size() && geschrieben; ++j) {
                if (erledigt[j])
                    continue;
                status->Label1->SetCaption(QStringLiteral("Bearbeitung läuft, bitte warten....( ") +
                                           QString::number(gefunden) + QStringLiteral(" / ") +
                                           QString::number(liste.size()) + QStringLiteral(" )"));
                ++untersucht;
                // The bar's total is entries times folders, e.g. 10 entries and 3 folders give 30;
                // entries settled in an earlier folder are not counted again, so the bar can end
                // short of full.
                ansicht_.Fortschritt(int(liste.size() * size_t(dialog.StartPfade.Count())), int(untersucht));
                const QString datei = DateiNameVonPfad(liste[j].Pfad);
                // An entry without a file name is never searched and ends up counted as not found.
                if (datei.isEmpty())
                    continue;
                kandidaten.clear();
                suche.SetStartPath(wurzel);
                suche.SetFilePattern(datei);
                suche.Subdirs = true;
                suche.Execute();
                std::vector<QString> passend;
                for (const QString& k : kandidaten) {
                    if (!PasstZumEintrag(k, liste[j]))
                        continue;
                    // A path the album cannot hold is no new place of the
                    // picture; the entry keeps its old path.
                    if (!Win1252Encode(k)) {
                        d_.Protokoll(QStringLiteral("Info"),
                                     QStringLiteral("VBP1Click(), Pfad nicht speicherbar, übersprungen: ") + k);
                        continue;
                    }
                    passend.push_back(k);
                }
                if (passend.empty())
                    continue;
                // Ambiguous entries are settled too: later folders do not search them again and
                // they are not counted as not found.
                erledigt[j] = true;
                // Several files could be the picture: none is taken.
                if (passend.size() > 1) {
                    ++mehrdeutig;
                    QString namen;
                    for (const QString& k : passend)
                        namen += QStringLiteral(" ") + k;
                    // The log keeps 99 characters: the old path first.
                    d_.Protokoll(QStringLiteral("Info"), QStringLiteral("VBP1Click(), ") + liste[j].Pfad +
                                                             QStringLiteral(" übersprungen, mehrere passende Bilder:") +
                                                             namen);
                    continue;
                }
                // The path as it is on disk, with the real case of its name.
                QString neu = passend.front();
                // The found path goes to the Linux form and back so the name carries the case it
                // has on disk; if either step gives nothing, the path as found is kept.
                if (const auto linux = WinToLinux(neu))
                    if (const auto echt = LinuxToWin(*linux))
                        neu = *echt;
                TAlbumBereich bereich(Tabelle());
                if (dbe_Go(liste[j].Satz) != 1) {
                    geschrieben = lauf_.FehlerMerken(TFehlerArt::Lesen, liste[j].Satz);
                    break;
                }
                // A deleted entry is never changed.
                if (dbe_Deleted())
                    continue;
                const QString id = qktGetVolumeId(neu.left(1)).trimmed();
                // Recorded before the replaces, so an entry whose write fails part-way is still
                // counted as written for the full-text update.
                volltext.Geschrieben(liste[j].Satz);
                // SHORTNAME is only written when PFAD was; it gets the StringToCRC32 value of the
                // new path, so it follows the path it was computed from.
                bool ok = dbe_Replace("PFAD", DBE_REPL_TEXT, EngineText(neu).constData()) == 1 &&
                          dbe_Replace("SHORTNAME", DBE_REPL_TEXT, EngineText(StringToCRC32(neu)).constData()) == 1;
                // LABEL and LABELKENNU change only when the new drive's volume id differs from the
                // stored one, so a move within one medium keeps its label.
                if (ok && id != FeldText("LABELKENNU")) {
                    ok = dbe_Replace("LABEL", DBE_REPL_TEXT,
                                     EngineText(qktGetVolumeLabel(neu.left(1)).trimmed()).constData()) == 1 &&
                         dbe_Replace("LABELKENNU", DBE_REPL_TEXT, EngineText(id).constData()) == 1;
                }
                // A failed replace records the error and stops both loops; what was written before
                // is still committed below.
                if (!ok) {
                    geschrieben = lauf_.FehlerMerken();
                    break;
                }
                ++gefunden;
            }
        }
        // Entries no folder matched are counted once each and logged with their old path.
        for (size_t j = 0; j < liste.size(); ++j)
            if (!erledigt[j]) {
                ++nichtGefunden;
                d_.Protokoll(QStringLiteral("Info"), QStringLiteral("VBP1Click(), ") + liste[j].Pfad +
                                                         QStringLiteral(" nicht wiedergefunden(2)!"));
            }
        {
            // What was written before a failure is committed too, and the
            // full-text entries follow it.
            bool gesichert = false;
            {
                TAlbumBereich bereich(Tabelle());
                gesichert = dbe_Commit() == 1;
                // A commit failure is recorded only when nothing failed before.
                if (!gesichert && geschrieben)
                    geschrieben = lauf_.FehlerMerken();
            }
            // The full-text entries are put with the commit's result, so they can follow whether
            // the written paths were saved.
            volltext.Eintragen(gesichert);
        }
    }
    ansicht_.FortschrittVerbergen();
    // Reached with or without a search: the remembered record is restored, and the table is
    // refreshed as the run's follow-up.
    lauf_.Zurueck(name, gemerkt);
    lauf_.Nachlauf(name, [this] { Tabelle()->Refresh(); });
    // After a failure the view is restored and the error reported together with how many entries
    // got a new path before it, e.g. "3 Einträge bekamen …".
    if (!geschrieben) {
        wiederherstellen();
        lauf_.FehlerMelden(name, (gefunden == 1 ? QStringLiteral("1 Eintrag bekam den neuen Pfad seines Bildes.")
                                                  : QStringLiteral("%1 Einträge bekamen den neuen Pfad ihres Bildes.")
                                                        .arg(gefunden)) +
                                     (volltext.Bilanz().Leer() ? QString()
                                                               : QStringLiteral(" ") + volltext.Bilanz().Satz()));
        return;
    }
    // The closing messages stay two units longer than the configured display time.
    const int zeit = d_.AnzeigeZeit() + 2;
    if (gefunden > 0) {
        d_.Protokoll(QStringLiteral("Info"),
                     name + QStringLiteral("(), ") + QString::number(gefunden) +
                         QStringLiteral(" Einträge mit neuer Pfadangabe oder anderen neuen Werten "
                                        "gespeichert!"));
        NachrichtenDialog(QStringLiteral("Abschlußmeldung"),
                          QString::number(gefunden) +
                              QStringLiteral(" Einträge mit neuer Pfadangabe (Bild-Speicherort) gespeichert!") +
                              (volltext.Bilanz().Leer() ? QString() : QStringLiteral(" ") + volltext.Bilanz().Satz()),
                          zeit, 150, clInfoBk, clBlack, true);
    }
    if (nichtGefunden > 0) {
        d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), ") + QString::number(nichtGefunden) +
                                                 QStringLiteral(" Eintrag/Einträge nicht mehr unter alter Pfadangabe "
                                                                "(Bild-Speicherort) wiedergefunden!"));
        NachrichtenDialog(QStringLiteral("Abschlußmeldung"),
                          QString::number(nichtGefunden) +
                              QStringLiteral(" Satz/Sätze nicht mehr unter alte Pfadangabe (Bild-Speicherort) "
                                             "wiedergefunden!"),
                          zeit, 100, clInfoBk, clBlack, true);
    }
    if (mehrdeutig > 0)
        NachrichtenDialog(QStringLiteral("Abschlußmeldung"),
                          QString::number(mehrdeutig) +
                              QStringLiteral(" Einträge übersprungen, es wurden jeweils mehrere passende Bilder "
                                             "gefunden (siehe Protokoll)!"),
                          zeit, 100, clInfoBk, clBlack, true);
    // Only when the search changed, missed and skipped nothing is the user told that no change was
    // needed.
    if (gefunden == 0 && nichtGefunden == 0 && mehrdeutig == 0) {
        d_.Protokoll(QStringLiteral("Info"),
                     name + QStringLiteral("(), Es waren keine Änderungen an der Datenbank nötig!"));
        NachrichtenDialog(QStringLiteral("Abschlußmeldung"),
                          QStringLiteral("Es waren keine Änderungen an dem Fotoalbum nötig!"), zeit, 100, clInfoBk,
                          clBlack, true);
    }
    ansicht_.GridZeigen();
    ansicht_.EinzelsatzWiederherstellen();
    // Either the run's time since StopUhr("START") is shown, or the plain completion note, which
    // needs the all-messages option.
    if (u_.Optionen().CheckBoxBearbeitungszeitAnzeigen) {
        d_.Protokoll(QStringLiteral("Info"), name + QStringLiteral("(), Bearbeitungszeit = ") + ZeitMeldung());
        d_.Hinweis(QStringLiteral("Abschlußmeldung"), QStringLiteral("Bearbeitungszeit = ") + ZeitMeldung(), 100);
    } else {
        d_.Protokoll(QStringLiteral("Info"),
                     name + QStringLiteral("(), Fertig mit dem Suchen und Ersetzen der Bilderpfade !"));
        if (u_.Optionen().CheckBoxAlleMeldungen)
            d_.Hinweis(QStringLiteral("Abschlußmeldung"),
                       QStringLiteral("Fertig mit dem Suchen und Ersetzen der Bilderpfade !"), 100);
    }
    // The layout saved before the run is read back last, after grid and single-entry view are
    // shown again.
    ansicht_.GridLayoutZuruecklesen();
}
