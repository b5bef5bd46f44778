#include "album/manager_zahlen.h"

#include "platform/core/file_utils.h"
#include "platform/dbf/dbe.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"

#include <QElapsedTimer>
#include <QTimer>

#include <optional>

namespace {

// A count that failed answers 0 with the engine's reason.
bool Gezaehlt(uint32_t anzahl) { return anzahl > 0 || *dbe_LastError() == '\0'; }

// The live and the marked entries of the selected area, counted from the
// album's tag "Markiert": it holds exactly the entries not deleted (its
// condition), keyed on the mark. The area is left in natural order.
bool AusDemIndex(uint32_t& eintraege, uint32_t& markierte)
{
    const int tag = dbe_TagArea("Markiert");
    if (tag <= 0 || QByteArray(dbe_IndexKey(tag)).trimmed().toUpper() != "MARKIERT")
        return false;
    // Deleted records hidden: the marked ones are the scope of the key "T",
    // a walk of that part of the tag; the live records it is checked
    // against are the tag's entries. The count of all live records in
    // natural order then takes the same entries. No record is read.
    dbe_SetOrder(tag);
    bool ok = dbe_IndexOrd() == tag && *dbe_LastError() == '\0' && dbe_SetScope("T", "T") == 1;
    if (ok) {
        markierte = dbe_QueryRecCount();
        ok = Gezaehlt(markierte);
    }
    dbe_SetScope(nullptr, nullptr);
    dbe_SetOrder(0);
    if (ok) {
        eintraege = dbe_QueryRecCount();
        ok = Gezaehlt(eintraege);
    }
    return ok;
}

// The same from the records, in natural order.
bool AusDenSaetzen(uint32_t& eintraege, uint32_t& markierte, QString& grund)
{
    dbe_SetOrder(0);
    dbe_SetAreaDeleted(0);
    eintraege = markierte = 0;
    const uint32_t saetze = dbe_RecCount();
    for (uint32_t r = 1; r <= saetze; ++r) {
        if (dbe_Go(r) != 1) {
            grund = QString::fromUtf8(dbe_LastError());
            return false;
        }
        if (dbe_Deleted())
            continue;
        ++eintraege;
        if (dbe_GetLogical("MARKIERT"))
            ++markierte;
    }
    return true;
}

}  // namespace

bool IndexZahlen(uint16_t bereich, uint32_t& eintraege, uint32_t& markierte, QString& grund)
{
    const uint16_t vorher = dbe_Select(bereich);
    const int order = dbe_IndexOrd();
    const QByteArray scopeVon = dbe_GetScope(0), scopeBis = dbe_GetScope(1);
    const int geloeschte = dbe_SetAreaDeleted(1);
    const uint32_t satz = dbe_RecNo();
    const bool ok = AusDemIndex(eintraege, markierte) || AusDenSaetzen(eintraege, markierte, grund);
    dbe_SetAreaDeleted(geloeschte < 0 ? 0 : geloeschte);
    dbe_SetOrder(order);
    if (!scopeVon.isEmpty() || !scopeBis.isEmpty())
        dbe_SetScope(scopeVon.constData(), scopeBis.constData());
    if (satz >= 1 && satz <= dbe_RecCount())
        dbe_Go(satz);
    dbe_Select(vorher);
    return ok;
}

void TEintragsZahlen::Zaehlen(TDbe& dbe)
{
    if (dbe.Deleted())
        return;
    if (dbe.GetTrimString(QStringLiteral("SHORTDESC")).trimmed().isEmpty())
        ++ohneDesc;
    else
        ++mitDesc;
    picBytes += dbe.GetDouble(QStringLiteral("BYTES"));
}

namespace {

// How long the parts wait while a command runs, and after an album could
// not be opened or read; how many such tries an album gets.
constexpr int kWartenMs = 250;
constexpr int kFehlversuche = 120;

}  // namespace

TEintragsZahlenNachtrag::TEintragsZahlenNachtrag(TFertig fertig, TBeschaeftigt beschaeftigt, TProtokoll protokoll)
    : fertig_(std::move(fertig)), beschaeftigt_(std::move(beschaeftigt)), protokoll_(std::move(protokoll)),
      timer_(std::make_unique<QTimer>())
{
    timer_->setSingleShot(true);
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { Teil(); });
}

TEintragsZahlenNachtrag::~TEintragsZahlenNachtrag() = default;

void TEintragsZahlenNachtrag::Beginnen(const TAlbumDateien& album)
{
    for (const TLauf& l : alben_)
        if (l.album.Dbf().compare(album.Dbf(), Qt::CaseInsensitive) == 0)
            return;
    alben_.push_back(TLauf{album, {}, 1, 0, 0});
    if (!timer_->isActive())
        Planen(0);
}

void TEintragsZahlenNachtrag::Planen(int ms) { timer_->start(ms); }

void TEintragsZahlenNachtrag::Aufgeben(const QString& grund)
{
    if (protokoll_)
        protokoll_(QStringLiteral("Die Beschreibungen und Bildgrößen von ") + alben_.front().album.Dbf() +
                   QStringLiteral(" wurden nicht gezählt: ") + grund);
    alben_.pop_front();
}

void TEintragsZahlenNachtrag::Teil()
{
    if (alben_.empty())
        return;
    // A command may let events through: it keeps the engine to itself.
    if (beschaeftigt_ && beschaeftigt_()) {
        Planen(kWartenMs);
        return;
    }
    TLauf& lauf = alben_.front();
    const std::optional<QByteArray> datei = EnginePath(lauf.album.Dbf());
    if (!datei || !FileExists(lauf.album.Dbf())) {
        Aufgeben(QStringLiteral("das Fotoalbum gibt es nicht mehr"));
        if (!alben_.empty())
            Planen(0);
        return;
    }
    QByteArray alias = "LXZAHLEN";
    for (int n = 1; dbe_WorkArea(alias.constData()) != 0; ++n)
        alias = "LXZAHLEN" + QByteArray::number(n);
    const uint16_t vorher = dbe_WorkArea(nullptr);
    QString grund;
    bool gelesen = false;
    if (dbe_Use(datei->constData(), alias.constData(), DBE_READONLY, DBE_TYPE_FOX) != 0) {
        // Every record by number, deleted ones too (they count nowhere).
        dbe_SetOrder(0);
        dbe_SetAreaDeleted(0);
        const uint32_t saetze = dbe_RecCount();
        // Fewer records than the last part saw: the album was packed, its
        // entries have other numbers now.
        if (saetze < lauf.saetze) {
            lauf.zahlen = {};
            lauf.naechster = 1;
        }
        lauf.saetze = saetze;
        TDbe dbe(nullptr);
        QElapsedTimer uhr;
        uhr.start();
        gelesen = true;
        while (lauf.naechster <= saetze && uhr.elapsed() < kTeil.count()) {
            if (dbe_Go(lauf.naechster) != 1) {
                grund = QString::fromUtf8(dbe_LastError());
                gelesen = false;
                break;
            }
            lauf.zahlen.Zaehlen(dbe);
            ++lauf.naechster;
        }
        dbe_Close();
    } else {
        grund = QString::fromUtf8(dbe_LastError());
    }
    dbe_Select(vorher);
    if (!gelesen) {
        if (++lauf.fehlversuche >= kFehlversuche)
            Aufgeben(grund);
        if (!alben_.empty())
            Planen(kWartenMs);
        return;
    }
    if (lauf.naechster > lauf.saetze) {
        if (!fertig_(lauf.album, lauf.zahlen)) {
            if (++lauf.fehlversuche >= kFehlversuche)
                Aufgeben(QStringLiteral("die Zeile im Fotoalben-Manager konnte nicht geschrieben werden"));
            if (!alben_.empty())
                Planen(kWartenMs);
            return;
        }
        alben_.pop_front();
    } else {
        lauf.fehlversuche = 0;
    }
    if (!alben_.empty())
        Planen(0);
}
