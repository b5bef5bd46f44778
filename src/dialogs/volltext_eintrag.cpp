/*
 * Writes one record's full-text index entry and sorts the outcome into three states. The entry is
 * written, or marked by the work area for later, or lost. Any failure is logged with its reason.
 * TVolltextBilanz counts the failed outcomes over a run and turns them into a closing message for
 * the user.
 */
#include "dialogs/volltext_eintrag.h"

#include "album/arbeitsbereich.h"
#include "album/programm_dienste.h"
#include "platform/fts/fts.h"
#include "storage/tfts.h"

#include <QStringList>

#include <algorithm>

TVolltextStand VolltextEintragen(TArbeitsbereich& bereich, uint32_t satz, TProgrammDienste& dienste,
                                 const QString& stelle, const QByteArray* bild)
{
    const QString ia = bereich.Dateien().Ia();
    // With image bytes, the entry is built from them; otherwise it is built from the stored
    // record. A negative answer is an error code.
    const int antwort = bild ? bereich.FtsSchreiben(*bild, satz) : bereich.FtsSatzSchreiben(satz);
    // No usable index (-18), or none open: nothing is kept in step, as after
    // a saved record; the rebuild command makes the index from the records.
    if (antwort >= 0 || antwort == kFtsErrUnusable)
        return TVolltextStand::Geschrieben;
    // The work area marks what it could not write for later; whether the
    // mark itself went in (the disk may be full for it too) is read back.
    FtsPendingMarks marken;
    // The mark counts only if Pending succeeds (0) and lists this record. binary_search requires
    // recNos to be sorted in ascending order.
    const bool vorgemerkt = TFts::Pending(ia, marken) == 0 &&
                            std::binary_search(marken.recNos.begin(), marken.recNos.end(), int(satz));
    // A marked record is logged as "Info" because it will be filled in later; an unmarked one is
    // logged as "Fehler".
    dienste.Protokoll(vorgemerkt ? QStringLiteral("Info") : QStringLiteral("Fehler"),
                      stelle + QStringLiteral(", Fehler beim Hinzufügen eines neuen Schlüssels für Volltextsuche : ") +
                          QString::number(antwort) + QStringLiteral(" (Satz %1 von %2, ").arg(satz).arg(bereich.Dateien().Dbf()) +
                          (antwort == TArbeitsbereich::kFtsSatzNichtLesbar ? QStringLiteral("der Satz ließ sich nicht wieder lesen")
                                                                            : TFts::Grund(antwort)) +
                          (vorgemerkt ? QStringLiteral("); der Eintrag wird später nachgetragen")
                                      : QStringLiteral("); der Eintrag konnte auch nicht für später vorgemerkt werden")));
    return vorgemerkt ? TVolltextStand::Vorgemerkt : TVolltextStand::Fehlt;
}

void TVolltextBilanz::Zaehlen(TVolltextStand stand, const QString& album)
{
    // Written entries leave the counts untouched.
    if (stand == TVolltextStand::Geschrieben)
        return;
    // Holds the latest album counted, so a run over several albums names only the last one.
    album_ = album;
    ++(stand == TVolltextStand::Vorgemerkt ? vorgemerkt_ : fehlt_);
}

QString TVolltextBilanz::Satz() const
{
    const auto eintraege = [](int n) {
        // For example, 1 gives "1 Eintrag" and 3 gives "3 Einträgen".
        return n == 1 ? QStringLiteral("1 Eintrag") : QStringLiteral("%1 Einträgen").arg(n);
    };
    QStringList saetze;
    if (vorgemerkt_ > 0)
        saetze << QStringLiteral("Der Volltexteintrag von %1 des Fotoalbums %2 konnte nicht geschrieben werden; er "
                                 "wird nachgetragen, sobald der Volltextindex wieder geschrieben werden kann (siehe "
                                 "Protokoll).")
                      .arg(eintraege(vorgemerkt_), album_);
    if (fehlt_ > 0)
        saetze << QStringLiteral("Bei %1 des Fotoalbums %2 konnte der Volltexteintrag weder geschrieben noch für "
                                 "später vorgemerkt werden (siehe Protokoll); findet die Volltextsuche diese Einträge "
                                 "nicht, bauen Sie den Volltextindex dieses Fotoalbums mit \"Nur Volltextsuche neu "
                                 "aufbauen\" neu auf.")
                      .arg(eintraege(fehlt_), album_);
    // Joins up to two sentences with a space; the result is empty when nothing failed.
    return saetze.join(QLatin1Char(' '));
}
