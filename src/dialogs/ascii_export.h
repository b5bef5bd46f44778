#pragma once
// The ASCII export of an album: every record the album presents (its
// filter in force), deleted ones included, in natural record order from the
// first, as one line of "Bilder.TXT" in the export folder (for each chosen
// field its text followed by ";", then CR LF, in Windows-1252), each
// record's note in a memo file named after the record's path and medium
// whatever fields the list holds ("C_BILDER_URLAUB.JPG_1234567890.MEM");
// then the memo files and the text file this run wrote (and no other file
// of the folder) are packed into "BilderASCII" + number + ".ZIP" through
// the zip component, under their names alone, and deleted. Messages go through the prompt service with the
// texts the users know.
//
// Every note gets a file of its own, none is written twice: two entries of
// one picture and medium (a merge of two albums makes them) have one name,
// so the first entry of a name keeps it and each later record of that name
// gets the name with "-2", "-3", ... before ".MEM"
// ("C_BILDER_URLAUB.JPG_1234567890-2.MEM"), the first that neither a file of
// the export nor an entry's own name has; a deleted record takes its own
// name only where no entry has it. Such a record's line holds the name of
// its file in its memo fields (which are otherwise empty), so the import
// finds each line's file whatever fields the list holds and however the
// lines were removed or sorted.
//
// The line of a deleted record has one field more at its end, the mark
// "*GELÖSCHT*" followed by ";": its record's values stand in the same
// columns as everywhere, and a program reading the export sees which
// records were deleted. The import passes such a line over and gives each
// other line to the entry of its picture (by the fields of the list that
// name it, see ascii_import.h): an import of the export into the unchanged album, from
// any entry and in any order of the grid, gives each line back to its own
// entry. An older export, without marks, has one field per field of its
// list in every line; it holds such a line only where a value of its last
// field ended in ";*GELÖSCHT*" and was written unquoted.
//
// A value holding the separator ";" (or starting with a double quote) is
// written in double quotes with its quotes doubled ("Sonne; Meer" gives
// "\"Sonne; Meer\";"), which the import reads back. A value with a line
// break or another control character cannot stand in a line: the export is
// refused with a message naming the record.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TDbe;

// The fields of the album in table order (1 to FieldCount).
QStringList AlbumFeldNamen(TDbe* dbe);

// The last field of a deleted record's line (see above).
QString GeloeschtMarke();

// The memo file name of a record: its trimmed, upper-cased path as a file
// name text, the trimmed medium id and ".MEM".
QString MemoDateiName(const QString& pfad, const QString& labelKennung);

// Whether a memo field's text in a line can name a memo file beside the
// text file: a name ending in ".MEM", without a folder, drive or control
// character (so an edited line cannot make the import read another file).
bool IstMemoDateiName(const QString& name);

class TBilderAsciiExport {
public:
    // exportOrdner: Windows-form folder ending in "\".
    TBilderAsciiExport(TDbe* dbe, const QString& exportOrdner) : dbe_(dbe), ordner_(exportOrdner) {}

    // The fields written, in column order (all fields by default).
    QStringList Felder;
    // Record n is being read ("Lese Satz Nr. " + n in the dialog's caption).
    std::function<void(int satz)> Fortschritt;
    // Asked once per record after letting events through; true ends the
    // run (Esc).
    std::function<bool()> Abbruch;

    // The whole command. False when it ended early (Esc, a packing or
    // deleting failure); the archive's name is then empty. A text or memo
    // file that cannot be written raises EInOutError.
    bool Ausfuehren();
    // The archive of the last run.
    QString Archiv() const { return archiv_; }

    // Writes "Bilder.TXT" and the memo files; false after Esc, a value that
    // cannot be exported or a record that cannot be read (each with its
    // message). The album is left in natural order, on the record it stood
    // on.
    bool SchreibeText();
    // The files the last SchreibeText wrote (Windows-form paths).
    const QStringList& Geschrieben() const { return geschrieben_; }

    // A field value as it stands in the line, before its ";"; nullopt when
    // it holds a line break or another control character.
    static std::optional<QString> ZeilenWert(const QString& wert);

private:
    QStringList geschrieben_;
    TDbe* dbe_;
    QString ordner_;
    QString archiv_;
};
