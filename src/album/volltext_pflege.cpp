// TVolltextPflege: marks before the records are written, the entries put
// after, the marks dropped after the put (see volltext_pflege.h).
#include "album/volltext_pflege.h"

#include "album/arbeitsbereich.h"
#include "album/eintrags_lauf.h"
#include "album/programm_dienste.h"
#include "datagrid/dk_table.h"
#include "platform/core/file_utils.h"
#include "platform/dbf/dbe.h"
#include "platform/dbf/file_io.h"
#include "storage/tdbe.h"
#include "storage/tfts.h"

#include <QStringList>

#include <algorithm>

// Only entries that were not written are counted, so a Geschrieben stand changes nothing; the
// album named in the sentence is the last one counted.
void TVolltextBilanz::Zaehlen(TVolltextStand stand, const QString& album)
{
    if (stand == TVolltextStand::Geschrieben)
        return;
    album_ = album;
    ++(stand == TVolltextStand::Vorgemerkt ? vorgemerkt_ : fehlt_);
}

// Merges the tally of another save. An empty one leaves even the album name as it was, so a save
// that had nothing to report cannot blank the name.
void TVolltextBilanz::Dazu(const TVolltextBilanz& andere)
{
    if (andere.Leer())
        return;
    album_ = andere.album_;
    vorgemerkt_ += andere.vorgemerkt_;
    fehlt_ += andere.fehlt_;
}

// The worst state wins. Two marked entries and one missing entry give Fehlt; two marked entries
// alone give Vorgemerkt.
TVolltextStand TVolltextBilanz::Stand() const
{
    return fehlt_ > 0 ? TVolltextStand::Fehlt : vorgemerkt_ > 0 ? TVolltextStand::Vorgemerkt : TVolltextStand::Geschrieben;
}

// Gives one sentence for each non-zero count, joined by a space, and is empty when both counts are
// zero. For example, vorgemerkt_ 1 reads "1 Eintrag" and fehlt_ 3 reads "3 Einträgen".
QString TVolltextBilanz::Satz() const
{
    const auto eintraege = [](int n) {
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
    return saetze.join(QLatin1Char(' '));
}

// Whether the area's full-text index is kept up is decided once, here. A pflege made while it is
// not does nothing in any of its methods.
TVolltextPflege::TVolltextPflege(TArbeitsbereich& bereich, const QString& stelle, bool protokollieren)
    : bereich_(bereich), stelle_(stelle), protokollieren_(protokollieren), ia_(bereich.Dateien().Ia()), aktiv_(bereich.FtsGepflegt())
{
}

// Entries written but not yet put are handled when the object goes. Eintragen is noexcept, so the
// destructor cannot throw.
TVolltextPflege::~TVolltextPflege() { Eintragen(); }

// Every line is prefixed with stelle_, so the log shows which save wrote it.
void TVolltextPflege::Protokoll(const QString& art, const QString& text) const noexcept
{
    try {
        bereich_.Dienste().Protokoll(art, stelle_ + QStringLiteral(", ") + text);
    } catch (...) {
        // The log is out of reach: the command's message counts the entry.
    }
}

// Only non-zero records not yet marked by this object are marked. For example, with markiert_ {4},
// the input {0,4,7} marks only 7. On failure nothing is added to markiert_, the lowest record of
// the batch is logged, and the result is false.
bool TVolltextPflege::Vormerken(const std::vector<uint32_t>& saetze)
{
    if (!aktiv_)
        return true;
    std::vector<uint32_t> neu;
    for (const uint32_t satz : saetze)
        if (satz > 0 && !markiert_.count(satz))
            neu.push_back(satz);
    if (neu.empty())
        return true;
    FtsPendingMarks gemacht;
    // The ids of the marks made are collected in gemacht_, so that DropPending later removes
    // exactly this object's marks.
    if (const int fehler = TFts::MarkPending(ia_, neu, true, &gemacht)) {
        const uint32_t erster = *std::min_element(neu.begin(), neu.end());
        Protokoll(QStringLiteral("Fehler"),
                  (neu.size() == 1 ? QStringLiteral("Der Volltexteintrag von Satz %1 konnte nicht für später "
                                                    "vorgemerkt werden")
                                         .arg(erster)
                                   : QStringLiteral("Die Volltexteinträge von %1 Einträgen ab Satz %2 konnten nicht "
                                                    "für später vorgemerkt werden")
                                         .arg(neu.size())
                                         .arg(erster)) +
                      QStringLiteral(", die Volltextdatenbank muss neu aufgebaut werden: ") +
                      TFts::VormerkGrund(ia_, fehler));
        return false;
    }
    markiert_.insert(neu.begin(), neu.end());
    gemacht_.ids.insert(gemacht_.ids.end(), gemacht.ids.begin(), gemacht.ids.end());
    return true;
}

bool TVolltextPflege::Vormerken(uint32_t satz) { return Vormerken(std::vector<uint32_t>{satz}); }

// Marks the records an append is about to create, numbered from RecCount()+1. For example, with 10
// records and anzahl 0, the clamp to 1 marks record 11; a large anzahl marks at most kStapel. If
// the next number is already marked, the batch was marked before.
bool TVolltextPflege::VorDemAnhaengen(uint32_t anzahl)
{
    if (!aktiv_)
        return true;
    const uint32_t naechster = bereich_.Dbe()->RecCount() + 1;
    if (markiert_.count(naechster))
        return true;
    const uint32_t n = std::clamp<uint32_t>(anzahl, 1, uint32_t(kStapel));
    std::vector<uint32_t> saetze(n);
    for (uint32_t i = 0; i < n; ++i)
        saetze[i] = naechster + i;
    return Vormerken(saetze);
}

// Marks the record again in case no mark preceded the write, and queues it for Eintragen. A record
// number of 0 is ignored.
void TVolltextPflege::Geschrieben(uint32_t satz)
{
    if (!aktiv_ || satz == 0)
        return;
    dbf::Step(kSchrittGeschrieben);
    Vormerken(satz);
    geschrieben_.push_back(satz);
}

// Puts the queued entries once kStapel have gathered, so a long run writes in bounded batches.
void TVolltextPflege::Zwischendurch()
{
    if (geschrieben_.size() >= kStapel)
        Eintragen();
}

// Returns 0 when the entries were put, else the negative engine code. Records are sorted and
// de-duplicated first, so a record saved twice is put once. With gesichert the caller has already
// committed the records.
int TVolltextPflege::Eintragen(bool gesichert) noexcept
{
    if (!aktiv_ || (geschrieben_.empty() && gemacht_.ids.empty()))
        return 0;
    std::vector<uint32_t> saetze = std::move(geschrieben_);
    geschrieben_.clear();
    std::sort(saetze.begin(), saetze.end());
    saetze.erase(std::unique(saetze.begin(), saetze.end()), saetze.end());
    int antwort = 0;
    QString grund;
    bool gesichertOk = true;
    try {
        if (!saetze.empty()) {
            // The records are on the disk before their marks go.
            if (!gesichert) {
                TAlbumBereich bereich(bereich_.Tabelle());
                if (dbe_Commit() != 1) {
                    gesichertOk = false;
                    Protokoll(QStringLiteral("Fehler"),
                              QStringLiteral("die geschriebenen Einträge konnten nicht gesichert werden: ") +
                                  QString::fromUtf8(dbe_LastError()));
                }
            }
            // A negative answer means that no entry may be taken as written.
            antwort = bereich_.FtsEintraegeSchreiben(saetze, grund);
        }
    } catch (...) {
        // Any exception counts as a write error, which keeps the method noexcept.
        antwort = kFtsErrWrite;
    }
    const QString dbf = bereich_.Dateien().Dbf();
    if (antwort >= 0) {
        antwort = 0;
        // Records that may not be on the disk keep marks any program may
        // put (the entries are right now; a cut-off machine may lose the
        // records).
        if (!gesichertOk && TFts::MarkPending(ia_, saetze, false, nullptr) != 0) {
            // This object's own marks are forgotten here but not dropped, so they stay on the
            // index.
            gemacht_ = {};
            markiert_.clear();
            return antwort;
        }
    } else {
        // Left for any program to put: marks of written records, then this
        // program's own go. Marks that cannot be written keep the own ones,
        // which are put once this program has ended.
        const bool vorgemerkt = TFts::MarkPending(ia_, saetze, false, nullptr) == 0;
        // The index is not open (or unusable): nothing is kept in step now,
        // as for a saved record; its next open puts them.
        const bool still = antwort == kFtsErrUnusable;
        for (const uint32_t satz : saetze) {
            // A record counts as kept for later if either the shared mark just written or this
            // object's own mark exists.
            const bool markiert = vorgemerkt || markiert_.count(satz);
            if (!still && protokollieren_) {
                // kFtsSatzNichtLesbar means the record could not be read back. The reason from
                // FtsEintraegeSchreiben is appended when there is one.
                const QString warum = antwort == TArbeitsbereich::kFtsSatzNichtLesbar
                                          ? QStringLiteral("der Satz ließ sich nicht wieder lesen") +
                                                (grund.isEmpty() ? QString() : QStringLiteral(": ") + grund)
                                          : TFts::Grund(antwort);
                Protokoll(markiert ? QStringLiteral("Info") : QStringLiteral("Fehler"),
                          QStringLiteral("Fehler beim Hinzufügen eines neuen Schlüssels für Volltextsuche : ") +
                              QString::number(antwort) + QStringLiteral(" (Satz %1 von %2, ").arg(satz).arg(dbf) +
                              warum +
                              (markiert ? QStringLiteral("); der Eintrag wird später nachgetragen")
                                        : QStringLiteral("); der Eintrag konnte auch nicht für später vorgemerkt "
                                                         "werden")));
            }
            if (!still)
                bilanz_.Zaehlen(markiert ? TVolltextStand::Vorgemerkt : TVolltextStand::Fehlt, dbf);
        }
        if (!vorgemerkt) {
            // The own marks stay: they are this program's until it ends.
            gemacht_ = {};
            markiert_.clear();
            return antwort;
        }
    }
    // This point is reached only when the entries were put or shared marks stand for them. The own
    // marks can then go; if dropping them fails, that is only logged.
    dbf::Step(kSchrittEingetragen);
    if (const int fehler = TFts::DropPending(ia_, gemacht_))
        Protokoll(QStringLiteral("Info"), QStringLiteral("die Vormerkungen der Volltexteinträge bleiben stehen: ") +
                                              TFts::VormerkGrund(ia_, fehler));
    gemacht_ = {};
    markiert_.clear();
    return antwort;
}
