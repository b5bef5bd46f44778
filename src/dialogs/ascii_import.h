#pragma once
// The ASCII import of an album, the counterpart of the ASCII export: a
// text file in the export's semicolon layout (one line per record, for each
// field of the import list its text followed by ";", CR LF, Windows-1252)
// is read in step with the album's records in natural order, from the
// current record on: line 1 writes the current record, line 2 the next, and
// lines past the last record are appended as new records. A value in
// double quotes, its inner quotes doubled, is read as its text (the
// export writes a value holding ";" that way). A record's note
// comes from the memo file beside the text file, named as the export names
// it (path and medium) or record number + ".MEM"; without one the note
// stays as it is.
//
// The whole file is read and checked before the album is touched: a line
// with garbage (control characters, no field separator), the wrong number
// of fields, a value that does not fit its field, or text in another code
// page than Windows-1252 (UTF-8, UTF-16) ends the import with a message
// naming the lines, and the album stays unchanged. Esc while the file is
// read stops it the same way.
//
// A line of the export's form for a deleted record (its fields and the
// mark "*GELÖSCHT*", see ascii_export.h) is no entry's line: it is passed
// over, and the question and the closing message count it as such. A file
// without such lines (an older export, a file of another program) gives
// line i to the i-th shown entry.
//
// The lines are then written in the album's walk frame
// (album/eintrags_lauf.h): the entries to overwrite are the album's shown
// entries from the current one on (never a deleted one), collected before
// the first is written, the i-th line to import (the lines of deleted
// records not counted) for the i-th of them; the rest are appended.
// An entry that holds its line already (each field's text as the export
// writes it, the note as its memo file has it) is left unwritten, so a
// round trip of an unchanged album changes no byte of it.
// The line of an entry another program deletes before its turn is appended
// after them, and the closing message names it. Esc or a failure stops the
// import with one message: how many entries were imported, at which entry
// and line it stopped and why. What was written is committed, the album's
// full-text entries follow the entries written, and the album is back on
// its entry and shown again, on every way out.

#include "album/eintrags_lauf.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TArbeitsbereich;
class TDbe;
class TProgrammDienste;

class TBilderAsciiImport {
public:
    // album: the open album's work area (its grid's table); importOrdner:
    // the folder named in the read-error message.
    TBilderAsciiImport(TArbeitsbereich& album, TProgrammDienste& dienste, const QString& importOrdner);

    // The fields read, in column order (all fields by default).
    QStringList Felder;
    std::function<void(int satz)> Fortschritt;
    std::function<bool()> Abbruch;

    // On an album open read-only: the message that nothing can be imported,
    // and true. Asked before a file is chosen; Ausfuehren asks it too.
    bool NurLesenAbgelehnt();

    // Imports the file (Windows-form or Linux path): checks it, asks before
    // existing records are overwritten, writes, and reports. Gives the
    // number of entries written; 0 when nothing was changed.
    int Ausfuehren(const QString& datei);

    // The faults found by the last check, one text per line at fault.
    const QStringList& Fehler() const { return fehler_; }

    // One line split into its field texts; false when it is no data line of
    // the semicolon layout.
    static bool ZeileTeilen(const QByteArray& zeile, std::vector<QByteArray>& teile);

private:
    struct TFeld {
        QString Name;
        QByteArray EngineName;
        char Typ;
        int Breite;
        int Dezimal;
    };
    bool Pruefen(const QByteArray& inhalt, std::vector<std::vector<QByteArray>>& zeilen);
    QString WertFehler(const TFeld& f, const QByteArray& wert) const;
    // The step of the walk: line `zeile` (1-based) written into the entry
    // the album's area stands on, its note from the memo files beside the
    // text file (folder `textOrdner`; the record number's file is that of
    // `zeilenSatz`, the record the line was meant for). `angefuegt`: the
    // entry is a new one.
    TLaufSchritt ZeileSchreiben(const std::vector<QByteArray>& teile, int zeile, uint32_t zeilenSatz,
                                const QString& textOrdner, bool angefuegt);
    // Which lines a stopped import did not take: those from the stop on, and
    // before it the line of each entry (of `saetze`, line i the i-th) another
    // program deleted meanwhile.
    QString NichtUebernommen(const std::vector<bool>& uebernommen, const std::vector<uint32_t>& saetze) const;
    // The lines of deleted records passed over, for the question (`vorher`)
    // or the closing message; empty when there are none.
    QString Uebergangen(bool vorher) const;
    // A closing message `text` with the lines passed over.
    QString Abgeschlossen(const QString& text) const;

    TArbeitsbereich& album_;
    TProgrammDienste& dienste_;
    TDbe* dbe_;
    QString ordner_;
    TEintragsLauf lauf_;
    std::vector<TFeld> felder_;
    QStringList fehler_;
    std::vector<int> zeilenNr_;          // the file's line number of each line to import
    int geloeschteZeilen_ = 0;           // the lines of deleted records passed over
};
