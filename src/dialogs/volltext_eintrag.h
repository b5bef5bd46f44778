#pragma once
// The full-text entry of one album record, written as a saved record's is
// (entry n is record n), for the commands that write records on the engine
// past the dataset: a picture moved whose entry follows it, an entry copied
// into the target album. Nothing is shown on the way: a command that writes
// many entries counts those whose full-text entry did not go in and says so
// once, in its message.

#include <QByteArray>
#include <QString>

#include <cstdint>

class TArbeitsbereich;
class TProgrammDienste;

// What became of a record's full-text entry.
enum class TVolltextStand {
    // Written; or the album has no usable index (nothing to keep in step:
    // the rebuild command makes it from the records).
    Geschrieben,
    // Not written now (another program kept the index, a write error), but
    // marked beside the index: whichever program writes the index next,
    // ends a build of it or opens it puts it from its record.
    Vorgemerkt,
    // Neither written nor marked: a later write of the index may still
    // bring it (the entries before an appended one are filled in), else
    // only a rebuild of the index does.
    Fehlt,
};

// Writes the full-text entry of record `satz` into the index of the area's
// album: from `bild` when given (the image just stored), else from the
// record as the table holds it, read by number. What could not be written
// is marked for later where it can be; a failure is logged under `stelle`
// with the reason and whether the entry was marked for later.
TVolltextStand VolltextEintragen(TArbeitsbereich& bereich, uint32_t satz, TProgrammDienste& dienste,
                                 const QString& stelle, const QByteArray* bild = nullptr);

// The full-text entries of one command that did not go in, for its message.
class TVolltextBilanz {
public:
    void Zaehlen(TVolltextStand stand, const QString& album);
    bool Leer() const { return vorgemerkt_ == 0 && fehlt_ == 0; }
    // What the command's message says of them (empty when all went in).
    QString Satz() const;

private:
    int vorgemerkt_ = 0;
    int fehlt_ = 0;
    QString album_;
};
