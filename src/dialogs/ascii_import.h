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
// Which line goes to which entry is settled before the first is written,
// never by the grid's current row:
// - When the field list names the picture, a line goes to a shown entry (a
//   row of the grid) of its picture. The picture is named by PFAD, with
//   LABELKENNU (the medium) where the list has it; a list without PFAD
//   names it by the path's file name DATEI and its short name SHORTNAME
//   (with LABELKENNU), as many of them as it has. Each is compared trimmed,
//   the path and the names in upper case by the program's rules. Among the
//   records of one picture (two live entries of one picture are ordinary,
//   a merge of two albums makes them; without LABELKENNU the records of one
//   path on every medium are one picture) a line goes to the entry whose
//   values it holds (each field's text as the export writes it), so
//   neither the grid's order nor its current row, a filter at the export,
//   lines removed or sorted by hand move a line into another entry. A line
//   that holds the values of a deleted record of its picture is that
//   record's line in an export without marks (or the line of an entry
//   another program deleted since the export): it is passed over like a
//   marked line. A line that holds no record's values (a changed line)
//   goes to the one record of its picture that no line holds. Where more
//   than one is left, each changed line goes only to the entry the file
//   proves for it (see below). A line whose picture has no record in the
//   album is appended.
// - A list that names no picture (no PFAD, DATEI or SHORTNAME) has all the
//   album's records as one picture: a line goes to the entry whose values
//   it holds, a changed line only to the entry the file proves for it, and
//   no line is appended (it would be an entry without a picture). A line
//   that holds the values of an entry another line has stands in another
//   entry's place and stops the import.
// The file proves a changed line's entry by its place or by its memo file:
// where the lines whose records are known (by their values or their
// picture) stand in the records' order, as the export writes them, a
// changed line belongs between the records of the known lines before and
// after it; a line that names the memo file of a later entry of one name
// ("-2", see ascii_export.h) is not the first entry of that name with a
// note; without a picture, a line's LABELKENNU names its entry's medium; and
// an entry proven for one line is no other's. No changed line of one
// picture goes to an entry in the order of the lines alone: two lines of
// neighbouring entries sorted the other way round would go to each other's
// entries. A changed line of a picture that holds a value of another of its
// entries that its own lacks may be that entry's line (swapped and changed)
// and is not taken either. Anything else stops the import before it
// writes, naming the first line at fault: a line of a record the grid does
// not show (one a filter or query hides, or a deleted one with other
// values: appended, it would stand beside that record as a second entry of
// the picture), a changed line whose picture's entries all have their
// lines, and changed lines whose entries the file does not prove, named
// with the entries they may be meant for and why.
// The question before entries are overwritten counts them and names the
// first line's entry by its description.
//
// A record's note comes from the memo file beside the text file. The
// export names it after the record's own path and medium, whatever fields
// its list holds, and where that name is taken (a later entry of one
// picture and medium) names the file in the line's memo fields (see
// ascii_export.h). So the import reads the file the line's NOTIZ field
// names, else looks for the name of the entry a line goes to (for a line
// appended: of the line's path and medium; a list without LABELKENNU takes
// the one file of the line's path on any medium that no line names), then
// for record number + ".MEM". A NOTIZ field that holds anything else than
// such a name (a folder, another ending) stops the import before it reads.
// Without a file the note stays as it is; an entry with a note (or a line
// that names its file) whose file is missing keeps its note, and the
// closing message names the file. An earlier export wrote the notes of
// several entries of one name into one file, the later's over the
// earlier's: a memo file that several lines name, or that another record
// with a note shares whose line does not name a file of its own (a deleted
// record's only in a file without marks: the export that marks them gives
// a deleted record the entries' name never), may be that record's and goes
// to no line. Those entries keep their notes, and the closing message says
// so (where the file holds another note than the entry has).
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
    // The step of the walk: line `i` (of the lines to import) written into
    // the entry the album's area stands on, its note from the memo files
    // planned for it (NotizenPlanen). `angefuegt`: the entry is a new one.
    TLaufSchritt ZeileSchreiben(const std::vector<QByteArray>& teile, size_t i, bool angefuegt);
    // What the import knows of a record before it writes: deleted, shown,
    // its picture (the list's fields that name it, as the album compares
    // them), the texts of the list's fields as the export writes them, and
    // (when the list has NOTIZ) whether it has a note and the name of the
    // memo file the export gives it.
    struct TSatzBild {
        uint32_t Satz = 0;
        bool Geloescht = false;
        bool Gezeigt = false;
        bool MitNotiz = false;
        QString Bild;
        QByteArray Werte;
        QString MemoName;
    };
    // Where each line goes: its entry (0: appended), passed over as a
    // deleted record's line, or why the import cannot match file and album.
    struct TZuordnung {
        std::vector<uint32_t> Ziel;
        std::vector<bool> Uebergehen;
        QString Halt;
    };
    // By picture and values (see above); false when a collecting move
    // failed (kept in the walk frame) or the import stops (Halt).
    bool Zuordnen(const std::vector<std::vector<QByteArray>>& zeilen, TZuordnung& z);
    // The record the album's area stands on (`mitWerten`: its field texts
    // too).
    void SatzLesen(TSatzBild& satz, bool mitWerten) const;
    // Every record by its number into saetze_, as SatzLesen reads it
    // without the values; false when one could not be read (kept in the
    // walk frame).
    bool SaetzeLesen();
    // A line's picture as SatzLesen gives a record's.
    QString ZeilenBild(const std::vector<QByteArray>& teile) const;
    // The list's fields that name the picture, as "PFAD und LABELKENNU".
    QString BildFelder() const;
    // A line's field texts joined as SatzLesen joins a record's.
    QByteArray ZeilenWerte(const std::vector<QByteArray>& teile) const;
    // A record's description in quotes, for the question and messages.
    QString Beschreibung(uint32_t satz);
    // Whether record `satz` has the note that file `datei` holds.
    bool HatNotiz(uint32_t satz, const QString& datei);
    // The memo files each line's note is read from (in `textOrdner`; the
    // record number's name is that of `zeilenSatz`, the record the line is
    // meant for), none where the file may be another record's (several
    // lines name it, or another record with a note shares it; `mitMarken`:
    // the file marks deleted records). `meldung`: the closing message's
    // sentences about those files, or empty. False when a record could not
    // be read (kept in the walk frame).
    bool NotizenPlanen(const std::vector<std::vector<QByteArray>>& zeilen, const TZuordnung& z,
                       const std::vector<uint32_t>& zeilenSatz, const QString& textOrdner, bool mitMarken,
                       QString& meldung);
    // The closing message's sentence about the memo files of entries with a
    // note that were not found (of the lines taken), or empty.
    QString FehlendeNotizen(const std::vector<bool>& uebernommen, const TZuordnung& z);
    // Which lines a stopped import did not take: those it did not come to,
    // and the line of each entry another program deleted meanwhile.
    QString NichtUebernommen(const std::vector<bool>& uebernommen, const TZuordnung& z,
                             const std::vector<bool>& inzwischenGeloescht) const;
    // The lines of deleted records passed over, for the question (`vorher`)
    // or the closing message; empty when there are none.
    QString Uebergangen(bool vorher) const;
    // A closing message `text` with the lines passed over.
    QString Abgeschlossen(const QString& text) const;

    // A field of the list that names the picture: its column, and whether it
    // is compared as a path or file name (upper case by the program's rules).
    struct TBildFeld {
        size_t Spalte;
        bool Pfadtext;
    };
    // The memo files of a line to import: the names to look for, in order,
    // and the name of the entry's file when the entry has a note (missing,
    // it is named in the closing message).
    struct TNotizDatei {
        QStringList Namen;
        QString Erwartet;
    };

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
    int feldNotiz_ = -1;                 // NOTIZ's column
    bool mitNotiz_ = false;              // the list has NOTIZ
    std::vector<TBildFeld> bildFelder_;  // the fields that name the picture; empty: none, values alone
    std::vector<TSatzBild> saetze_;      // every record, by number (when read)
    std::vector<TNotizDatei> notizDateien_;  // per line to import
    QString textOrdner_;                 // the text file's folder (Linux form, with "/")
};
