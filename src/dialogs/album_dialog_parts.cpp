/*
 * Helpers shared by the copy/move and delete dialogs. They load a picture from the VORSCHAU memo
 * or from a file into an image control, read a memo's bytes, show the closing notice, choose where
 * the cursor lands after a run removed records, ask the per-entry question and test and lift the
 * album filter. Both picture paths decode through GelesenInFenster, which scales down while it
 * reads. The run helpers work on TEintragsLauf and TArbeitsbereich and select the album's area
 * through TAlbumBereich before calling the dbe functions.
 */
#include "dialogs/album_dialog_parts.h"

#include "album/arbeitsbereich.h"
#include "datagrid/dk_table.h"
#include "platform/core/exceptions.h"
#include "platform/core/win_path.h"
#include "platform/dbf/dbe.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ext_ctrls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/forms.h"
#include "platform/ui/std_ctrls.h"
#include "shared/nachrichten_dialog.h"
#include "storage/tdbe.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace {

// Decodes into the image at most at the image's size; an unreadable
// picture leaves the image empty.
void GelesenInFenster(TImage* bild, QImageReader& leser)
{
    // Only a picture larger than the control is scaled down, keeping its aspect ratio; a control
    // of zero size counts as 1 by 1.
    const QSize groesse = leser.size();
    const QSize rahmen(std::max(bild->Width(), 1), std::max(bild->Height(), 1));
    if (groesse.isValid() && (groesse.width() > rahmen.width() || groesse.height() > rahmen.height()))
        leser.setScaledSize(groesse.scaled(rahmen, Qt::KeepAspectRatio));
    const QImage img = leser.read();
    if (img.isNull()) {
        bild->Picture()->SetGraphic(nullptr);
        return;
    }
    TBitmap b;
    b.SetImage(img);
    bild->Picture()->SetGraphic(&b);
}

}  // namespace

bool MemoBytes(TDbe* dbe, const QString& feld, QByteArray& bytes)
{
    bytes.clear();
    // A zero length is an empty memo and counts as success. A negative length or a failed read
    // gives false. The engine's memo buffer is copied and then released.
    const long laenge = dbe->GetBlobLength(feld);
    if (laenge == 0)
        return true;
    char* memo = laenge > 0 ? dbe->GetMemo(feld) : nullptr;
    if (!memo)
        return false;
    bytes = QByteArray(memo, qsizetype(laenge));
    dbe->MemDealloc(memo);
    return true;
}

void VorschauAusBlobZeigen(TDbe* dbe, TImage* bild)
{
    // Nothing happens unless there is an active record, not at the end, with a non-empty VORSCHAU.
    // A failed or empty read shows a message instead of a picture.
    if (!dbe || !dbe->IsActive() || dbe->Eof() || dbe->Empty(QStringLiteral("VORSCHAU")))
        return;
    QByteArray bytes;
    if (!MemoBytes(dbe, QStringLiteral("VORSCHAU"), bytes) || bytes.isEmpty()) {
        ShowMessage(QStringLiteral("Fehler beim Schreiben des Vorschaubildes aus Fotoalbum"));
        return;
    }
    QBuffer puffer(&bytes);
    QImageReader leser(&puffer);
    GelesenInFenster(bild, leser);
}

void BildInFenster(TImage* bild, const QString& datei)
{
    // A path with no Linux form becomes an empty file name, so the read fails and the image is
    // cleared.
    QImageReader leser(WinToLinux(datei).value_or(QString()));
    GelesenInFenster(bild, leser);
}

void AbschlussMeldung(int sekunden, TColor farbe, const QString& caption, const QString& text, int hoehe)
{
    NachrichtenDialog(caption, text, sekunden, hoehe, farbe, clBlack, true);
}

uint32_t CursorNachLauf(const std::vector<uint32_t>& saetze, uint32_t vorher, const std::set<uint32_t>& entfernt)
{
    // If the former current record survived, it stays current. Otherwise the first surviving
    // record after it in the order of saetze is taken, else the nearest surviving one before it,
    // else 0. For example, with saetze 3, 5, 7, 9 and vorher 5, removing 5 and 7 gives 9, and
    // removing 5, 7 and 9 gives 3.
    if (!entfernt.contains(vorher))
        return vorher;
    const auto stand = std::find(saetze.begin(), saetze.end(), vorher);
    const auto geblieben = [&](uint32_t satz) { return !entfernt.contains(satz); };
    if (const auto danach = std::find_if(stand, saetze.end(), geblieben); danach != saetze.end())
        return *danach;
    const auto davor = std::find_if(std::make_reverse_iterator(stand), saetze.rend(), geblieben);
    return davor != saetze.rend() ? *davor : 0;
}

std::optional<TLaufSchritt> VorEintragFragen(const QString& frage, TCheckBox* jedes, TEintragsLauf& lauf,
                                             TArbeitsbereich& album, uint32_t satz)
{
    // With the box unchecked nothing is asked, and nullopt lets the run go on. Cancel ends the run
    // and No leaves the entry unchanged. All unchecks the box, so no later entry is asked.
    if (!jedes->Checked())
        return std::nullopt;
    Screen->SetCursor(crDefault);
    const TModalResult antwort = MessageDlg(frage, mtConfirmation, {mbYes, mbNo, mbCancel, mbAll});
    if (antwort == mrCancel)
        return TLaufSchritt::Ende;
    if (antwort == mrNo)
        return TLaufSchritt::Unveraendert;
    if (antwort == mrAll)
        jedes->SetChecked(false);
    // After a yes, the record is positioned in the album's area. A failed move is recorded as a
    // read error, a deleted record is left unchanged, and nullopt means the run goes on with this
    // record.
    TAlbumBereich bereich(album.Tabelle());
    if (dbe_Go(satz) != 1) {
        lauf.FehlerMerken(TEintragsLauf::TFehlerArt::Lesen, satz);
        return TLaufSchritt::Fehler;
    }
    if (dbe_Deleted())
        return TLaufSchritt::Unveraendert;
    return std::nullopt;
}

bool FilterGesetzt(TArbeitsbereich& album)
{
    // A closed album has no filter. Otherwise a non-empty filter expression or either scope bound
    // counts as a set filter.
    if (!album.Tabelle()->Active())
        return false;
    TAlbumBereich bereich(album.Tabelle());
    const char* abfrage = dbe_DBFilter();
    const char* von = dbe_GetScope(0);
    const char* bis = dbe_GetScope(1);
    return (abfrage && *abfrage) || (von && *von) || (bis && *bis);
}

void FilterAufhebenNachlauf(TEintragsLauf& lauf, const QString& name, bool filterVorher,
                            const std::function<void()>& ohneFilter)
{
    // Registers a follow-up step on the run that removes the filter through ohneFilter, unless the
    // run's follow-up has failed. In that case it raises only when a filter was set before the
    // run.
    lauf.Nachlauf(
        name,
        [&] {
            if (!lauf.NachlaufFehlgeschlagen()) {
                ohneFilter();
                return;
            }
            if (filterVorher)
                throw Exception(QStringLiteral("Das Fotoalbum ließ sich nicht lesen."));
        },
        QStringLiteral("der Filter konnte danach nicht aufgehoben werden"));
}
