#pragma once
// Pieces the copy/move and the delete dialog share: the current entry's
// thumbnail from its memo, the picture file of an entry, the timed closing
// message.

#include "album/eintrags_lauf.h"
#include "platform/ui/framework_types.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class TArbeitsbereich;
class TCheckBox;
class TDbe;
class TImage;

// The bytes of the current entry's memo in the field (empty for none);
// false when the memo cannot be read.
bool MemoBytes(TDbe* dbe, const QString& feld, QByteArray& bytes);

// Decodes the current entry's VORSCHAU memo into the image, in memory. An
// empty memo leaves the picture shown before; a memo that cannot be read
// says "Fehler beim Schreiben des Vorschaubildes aus Fotoalbum".
void VorschauAusBlobZeigen(TDbe* dbe, TImage* bild);

// Loads a picture file (Windows form) into the image, decoded at most at
// the image's size; an unreadable file leaves the image empty.
void BildInFenster(TImage* bild, const QString& datei);

// The timed message of the dialogs (black text on `farbe`, centred), shown
// for `sekunden`.
void AbschlussMeldung(int sekunden, TColor farbe, const QString& caption, const QString& text, int hoehe);

// Where the album's cursor goes after a run over `saetze` (the grid's rows
// in its order) that removed the entries in `entfernt`: `vorher` when it is
// still there, else the next row the run left from where `vorher` stood,
// else the last one before it; 0 when the run left none.
uint32_t CursorNachLauf(const std::vector<uint32_t>& saetze, uint32_t vorher, const std::set<uint32_t>& entfernt);

// The question a dialog's walk asks before entry `satz` while `jedes` is
// ticked: Yes goes on (no answer), No leaves the entry as it is, Cancel
// ends the walk, All goes on and unticks `jedes`. After the question the
// entry is read again on the album's area: one another program deleted
// meanwhile is left alone, one that cannot be read fails the walk there
// (kept in `lauf`).
std::optional<TLaufSchritt> VorEintragFragen(const QString& frage, TCheckBox* jedes, TEintragsLauf& lauf,
                                             TArbeitsbereich& album, uint32_t satz);

// Whether the album's view is filtered: its area has a query (an expression
// or bits set by hand) or a scope.
bool FilterGesetzt(TArbeitsbereich& album);

// The closing step of a run over the shown entries that has the main window
// lift its filter and show all entries (`ohneFilter`). After an earlier
// closing step could not read the album, the album is not asked again (its
// grid keeps its rows): the step then tells that the filter stayed, when the
// view had one before the run (`filterVorher`), and else says nothing, as
// there was none to lift.
void FilterAufhebenNachlauf(TEintragsLauf& lauf, const QString& name, bool filterVorher,
                            const std::function<void()>& ohneFilter);
