#pragma once
// The ASCII import of an album, the counterpart of the ASCII export: a
// text file in the export's semicolon layout (one line per record, for each
// field of the import list its text followed by ";", CR LF, Windows-1252)
// is read into the album's entries (see below), and lines of pictures the
// album has no entry for are appended as new records. A value in
// double quotes, its inner quotes doubled, is read as its text (the
// export writes a value holding ";" that way).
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
// over, and the question and the closing message count it as such.
//
// Which line goes to which entry is settled before the first is written:
// - When the field list holds PFAD and LABELKENNU, a line goes to a shown
//   entry (a row of the grid) of its picture: its path (trimmed, compared
//   in upper case by the program's rules) and its medium. Among the
//   records of one picture (two live entries of one picture are ordinary,
//   a merge of two albums makes them) a line goes to the entry whose
//   values it holds (each field's text as the export writes it), so
//   neither the grid's order nor its current row, a filter at the export,
//   lines removed or sorted by hand move a line into another entry. A line
//   that holds the values of a deleted record of its picture is that
//   record's line in an export without marks (or the line of an entry
//   another program deleted since the export): it is passed over like a
//   marked line. A line that holds no record's values (a changed line)
//   goes to the one record of its picture that no line holds, and only
//   when exactly one is left. A line whose picture has no record in the
//   album is appended. Anything else stops the import before it writes,
//   naming the first line at fault: a line of a record the grid does not
//   show (one a filter or query hides, or a deleted one with other values:
//   appended, it would stand beside that record as a second entry of the
//   picture), a changed line whose picture's entries all have their lines,
//   and changed lines with more than one record of their picture left,
//   named with those records.
// - A file without them cannot be matched to entries: its lines go in turn
//   to the shown entries from the current one on (the rest are appended),
//   only after a question that says so and names the first of them. When
//   the list holds a field that names a picture (PFAD, LABELKENNU, the
//   path's short name SHORTNAME or file name DATEI), each line must name the
//   entry it goes to; the first that names another stops the import before
//   it writes, naming the line and the entry.
// The question before entries are overwritten counts them and names the
// first line's entry by its description.
//
// A record's note comes from the memo file beside the text file, named as
// the export names it (path and medium) or record number + ".MEM"; without
// one the note stays as it is. The export names the file after the picture
// alone, and of several entries of one picture the later one's note
// overwrites the earlier's: a memo file that several lines name, or whose
// picture has another record with a note than the line's entry, may be
// that record's and goes to no line (a deleted record's only in a file
// without marks: the export that marks them writes a deleted record's note
// only where no entry of its picture has a line). Those entries keep their
// notes, and the closing message says so (where the file holds another
// note than the entry has).
//
// The lines are then written in the album's walk frame
// (album/eintrags_lauf.h), the entries by record number in the order of
// their lines, then the lines to append.
// An entry that holds its line already (each field's text as the export
// writes it, the note as its memo file has it) is left unwritten, so a
// round trip of an unchanged album changes no byte of it.
// The line of an entry another program deletes after the question is
// appended after the others, and the closing message names it. Esc or a
// failure stops the import with one message: how many entries were
// imported, at which entry and line it stopped and why. What was written is
// committed, the album's full-text entries follow the entries written, and
// the album is back on its entry and shown again, on every way out.

#include "album/eintrags_lauf.h"

#include <QSet>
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
    // What the import knows of a record before it writes: deleted, shown,
    // its picture (path and medium as the album compares them), the texts
    // of the list's fields as the export writes them and whether it has a
    // note.
    struct TSatzBild {
        uint32_t Satz = 0;
        bool Geloescht = false;
        bool Gezeigt = false;
        bool MitNotiz = false;
        QString Bild;
        QByteArray Werte;
    };
    // Where each line goes: its entry (0: appended), passed over as a
    // deleted record's line, or why the import cannot match file and album;
    // and which lines' pictures have another record with a note.
    struct TZuordnung {
        std::vector<uint32_t> Ziel;
        std::vector<bool> Uebergehen;
        std::vector<bool> AndereNotiz;
        QString Halt;
    };
    // By picture (PFAD and LABELKENNU in the list); false when a collecting
    // move failed (kept in the walk frame) or the import stops (Halt).
    bool NachBildZuordnen(const std::vector<std::vector<QByteArray>>& zeilen, TZuordnung& z);
    // In turn from record `start` on (0: none, all appended); false as above.
    bool DerReiheNachZuordnen(const std::vector<std::vector<QByteArray>>& zeilen, uint32_t start, TZuordnung& z);
    // The record the album's area stands on (`mitWerten`: its field texts
    // and whether it has a note too).
    void SatzLesen(TSatzBild& satz, bool mitWerten) const;
    // A line's field texts joined as SatzLesen joins a record's.
    QByteArray ZeilenWerte(const std::vector<QByteArray>& teile) const;
    // A record's description in quotes, for the question and messages.
    QString Beschreibung(uint32_t satz);
    // Whether record `satz` has the note that file `datei` holds.
    bool HatNotiz(uint32_t satz, const QString& datei);
    // Marks the lines whose memo file (in `textOrdner`, as the export names
    // it) may be another record's: other lines name it too, or the line's
    // picture has another record with a note. The closing message's
    // sentences about them, or empty.
    QString GeteilteNotizen(const std::vector<std::vector<QByteArray>>& zeilen, const TZuordnung& z,
                            const QString& textOrdner);
    // Which lines a stopped import did not take: those it did not come to,
    // and the line of each entry another program deleted meanwhile.
    QString NichtUebernommen(const std::vector<bool>& uebernommen, const TZuordnung& z,
                             const std::vector<bool>& inzwischenGeloescht) const;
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
    int feldPfad_ = -1;                  // PFAD's column, -1 when not in the list
    int feldKennung_ = -1;               // LABELKENNU's column
    QSet<int> notizUnklar_;              // the file lines whose memo file may be another record's
};
