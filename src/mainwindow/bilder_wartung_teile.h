#pragma once
// What the files of TBilderWartung share: the busy window, texts for the engine
// and the logical field write.

#include "album/album_ansicht.h"
#include "album/arbeitsbereich.h"
#include "mainwindow/bilder_wartung.h"
#include "mainwindow/main_options.h"
#include "mainwindow/main_settings.h"
#include "album/offenes_album.h"
#include "album/programm_dienste.h"

#include "platform/ui/forms.h"
#include "shared/routine_support.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class TDataSet;

// The busy window "Meldung" while a command runs, when the options want it.
class TBusyFenster {
public:
    TBusyFenster(TProgrammDienste& dienste, bool zeigen);
    ~TBusyFenster();
    void Verbergen();

private:
    std::unique_ptr<TForm> fenster_;
};

// Windows-1252 bytes of a text for the engine (EEncodingError when the code
// page cannot hold it).
QByteArray EngineText(const QString& text);

// Writes a logical field of the selected area's current record.
bool LogischSchreiben(const char* feld, bool wert);

// File tests of a walk over many entries: each folder is resolved over the
// drive map once, then a file is one stat, which also gives its size; what
// is not found that way gets the full test (names that differ in case, media
// that came or went).
class TDateiPruefer {
public:
    // Whether the picture file `pfad` is there; its size in `groesse`.
    bool Da(const QString& pfad, int64_t* groesse = nullptr);

private:
    QHash<QString, std::optional<QString>> ordner_;
};
