#include "album/manager_zahlen.h"

#include "platform/core/file_utils.h"
#include "platform/ui/forms.h"
#include "shared/status4_form.h"
#include "platform/core/win1252.h"
#include "platform/dbf/dbe.h"
#include "storage/dbf_routines.h"
#include "storage/tdbe.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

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

namespace {

// Selects an area and sets its deleted-records view for a count; gives
// back, on every way out, the selection, order, scope, view and record the
// area had.
class TBereichGesichert {
public:
    TBereichGesichert(uint16_t bereich, int geloeschteZeigen)
        : bereich_(bereich), vorher_(dbe_Select(bereich)), order_(dbe_IndexOrd()), scopeVon_(dbe_GetScope(0)),
          scopeBis_(dbe_GetScope(1)), geloeschte_(dbe_SetAreaDeleted(geloeschteZeigen)), satz_(dbe_RecNo())
    {
    }
    ~TBereichGesichert()
    {
        // (The events a count lets through may have selected another area.)
        dbe_Select(bereich_);
        dbe_SetAreaDeleted(geloeschte_ < 0 ? 0 : geloeschte_);
        dbe_SetOrder(order_);
        if (!scopeVon_.isEmpty() || !scopeBis_.isEmpty())
            dbe_SetScope(scopeVon_.constData(), scopeBis_.constData());
        if (satz_ >= 1 && satz_ <= dbe_RecCount())
            dbe_Go(satz_);
        dbe_Select(vorher_);
    }
    TBereichGesichert(const TBereichGesichert&) = delete;
    TBereichGesichert& operator=(const TBereichGesichert&) = delete;

private:
    uint16_t bereich_, vorher_;
    int order_;
    QByteArray scopeVon_, scopeBis_;
    int geloeschte_;
    uint32_t satz_;
};

// IndexZahlen's work; without `saetzeLesen` the index alone answers (false
// when it cannot).
bool Zaehlen(uint16_t bereich, uint32_t& eintraege, uint32_t& markierte, QString& grund, bool saetzeLesen)
{
    const TBereichGesichert gesichert(bereich, 1);
    bool ok = AusDemIndex(eintraege, markierte);
    if (!ok && saetzeLesen)
        ok = AusDenSaetzen(eintraege, markierte, grund);
    else if (!ok)
        grund = QString::fromUtf8(dbe_LastError());
    return ok;
}

}  // namespace

bool IndexZahlen(uint16_t bereich, uint32_t& eintraege, uint32_t& markierte, QString& grund)
{
    return Zaehlen(bereich, eintraege, markierte, grund, true);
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

bool TEintragsZahlen::OhneBeschreibung(const char* bytes, int laenge)
{
    // Plain ASCII decides at once; another byte (a control or a byte above
    // 127, which may be a no-break space) has the text decoded as the field
    // reads: up to its first zero byte, trimmed as Zaehlen trims it.
    for (int i = 0; i < laenge; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == ' ')
            continue;
        if (b == 0)
            return true;
        if (b > ' ' && b < 0x7F)
            return false;
        const QByteArrayView text(bytes, laenge);
        const qsizetype ende = text.indexOf('\0');
        return Win1252Decode(ende < 0 ? text : text.first(ende)).trimmed().isEmpty();
    }
    return true;
}

namespace {

// A key or FOR expression as the index names it, compared without case
// and blanks.
QByteArray Ausdruck(const char* text)
{
    QByteArray a = QByteArray(text).toUpper();
    a.replace(' ', QByteArray());
    return a;
}

// The order of the area's first tag keyed on one of `schluessel` with the
// FOR condition .NOT. DELETED(); 0 when it has none.
int TagMitSchluessel(std::initializer_list<const char*> schluessel)
{
    for (int n = 1; *dbe_TagName(n) != '\0'; ++n) {
        const QByteArray bedingung = Ausdruck(dbe_IndexFor(n));
        if (bedingung != ".NOT.DELETED()" && bedingung != "!DELETED()" && bedingung != "NOTDELETED()")
            continue;
        const QByteArray schluesselHier = Ausdruck(dbe_IndexKey(n));
        for (const char* s : schluessel)
            if (schluesselHier == s)
                return n;
    }
    return 0;
}

struct TBeschreibungen {
    uint32_t eintraege = 0;
    uint32_t leer = 0;
};

int BeschreibungZaehlen(void* kontext, const DbeTagEntry* eintrag)
{
    auto* z = static_cast<TBeschreibungen*>(kontext);
    ++z->eintraege;
    if (eintrag->text && TEintragsZahlen::OhneBeschreibung(eintrag->text, eintrag->length))
        ++z->leer;
    return 1;
}

int GroesseMerken(void* kontext, const DbeTagEntry* eintrag)
{
    static_cast<std::vector<std::pair<uint32_t, double>>*>(kontext)->emplace_back(eintrag->recno, eintrag->number);
    return 1;
}

}  // namespace

bool IndexEintragsZahlen(uint16_t bereich, uint32_t eintraege, TEintragsZahlen& zahlen, QString& grund)
{
    const uint16_t vorher = dbe_Select(bereich);
    const auto fertig = [&](bool ok) {
        dbe_Select(vorher);
        return ok;
    };
    const int beschreibung = TagMitSchluessel({"LOWER(SHORTDESC)", "UPPER(SHORTDESC)", "SHORTDESC"});
    const int bytes = TagMitSchluessel({"BYTES"});
    if (beschreibung == 0 || bytes == 0) {
        grund = QStringLiteral("das Fotoalbum hat keinen Index auf SHORTDESC und BYTES für alle Einträge");
        return fertig(false);
    }
    TBeschreibungen b;
    std::vector<std::pair<uint32_t, double>> groessen;
    groessen.reserve(eintraege);
    if (dbe_TagEntries(beschreibung, &BeschreibungZaehlen, &b) != 1 ||
        dbe_TagEntries(bytes, &GroesseMerken, &groessen) != 1) {
        grund = QString::fromUtf8(dbe_LastError());
        return fertig(false);
    }
    // Each tag holds only entries not deleted (its condition); as many of
    // them as there are, it holds each of them.
    if (b.eintraege != eintraege || groessen.size() != eintraege) {
        grund = QStringLiteral("die Indizes auf SHORTDESC und BYTES halten %1 und %2 von %3 Einträgen")
                    .arg(b.eintraege)
                    .arg(groessen.size())
                    .arg(eintraege);
        return fertig(false);
    }
    std::sort(groessen.begin(), groessen.end());
    zahlen = {};
    zahlen.ohneDesc = int(b.leer);
    zahlen.mitDesc = int(b.eintraege - b.leer);
    for (const auto& [satz, wert] : groessen) {
        (void)satz;
        zahlen.picBytes += wert;
    }
    return fertig(true);
}

TZahlenHerkunft ZeilenZahlenLesen(uint16_t bereich, TZeilenZahlen& z, QString& grund,
                                  const TZaehlFortschritt& fortschritt)
{
    z = {};
    QString warum;
    if (Zaehlen(bereich, z.eintraege, z.markierte, warum, false) &&
        IndexEintragsZahlen(bereich, z.eintraege, z.zahlen, warum))
        return TZahlenHerkunft::Index;
    z = {};
    // Every record by number, deleted ones too (they count nowhere).
    const TBereichGesichert gesichert(bereich, 0);
    dbe_SetOrder(0);
    const uint32_t saetze = dbe_RecCount();
    TZahlenHerkunft herkunft = TZahlenHerkunft::Saetze;
    {
        TDbe dbe(nullptr);
        constexpr uint32_t kJe = 64;
        for (uint32_t r = 1; r <= saetze; ++r) {
            if (fortschritt && (r == 1 || r % kJe == 0)) {
                if (!fortschritt(r - 1, saetze)) {
                    herkunft = TZahlenHerkunft::Abgebrochen;
                    break;
                }
                // (The events may have selected another area.)
                dbe_Select(bereich);
            }
            if (dbe_Go(r) != 1) {
                grund = QString::fromUtf8(dbe_LastError());
                herkunft = TZahlenHerkunft::Fehler;
                break;
            }
            if (dbe_Deleted())
                continue;
            ++z.eintraege;
            if (dbe_GetLogical("MARKIERT"))
                ++z.markierte;
            z.zahlen.Zaehlen(dbe);
        }
        if (herkunft == TZahlenHerkunft::Saetze && fortschritt)
            fortschritt(saetze, saetze);
    }
    if (herkunft != TZahlenHerkunft::Saetze)
        z = {};
    return herkunft;
}

namespace {

int ErsteJeSchluessel(void* kontext, const DbeTagEntry* eintrag)
{
    auto* k = static_cast<std::pair<QByteArray, std::vector<uint32_t>>*>(kontext);
    const QByteArray schluessel = QByteArray(eintrag->text ? eintrag->text : "", eintrag->length).trimmed();
    if (schluessel.isEmpty() || schluessel == k->first)
        return 1;
    k->first = schluessel;
    k->second.push_back(eintrag->recno);
    return 1;
}

}  // namespace

QString MedienNameAusIndex(uint16_t bereich, const QByteArray& kennung, bool& beantwortet)
{
    beantwortet = false;
    const uint16_t vorher = dbe_Select(bereich);
    const int tag = TagMitSchluessel({"LOWER(LABEL)", "UPPER(LABEL)", "LABEL"});
    // The first record of each label text (equal keys stand together).
    std::pair<QByteArray, std::vector<uint32_t>> erste;
    if (tag == 0 || dbe_TagEntries(tag, &ErsteJeSchluessel, &erste) != 1) {
        dbe_Select(vorher);
        return QString();
    }
    beantwortet = true;
    const uint32_t satz = dbe_RecNo();
    const int order = dbe_SetOrder(0);
    QString name;
    TDbe dbe(nullptr);
    for (const uint32_t r : erste.second) {
        if (dbe_Go(r) != 1) {
            beantwortet = false;
            break;
        }
        if (QByteArray(dbe_GetTrimString("LABELKENNU")) == kennung) {
            name = dbe.GetTrimString(QStringLiteral("LABEL"));
            break;
        }
    }
    dbe_SetOrder(order);
    if (satz >= 1 && satz <= dbe_RecCount())
        dbe_Go(satz);
    dbe_Select(vorher);
    return name;
}

struct TZaehlAnzeige::TInnen {
    QString album;
    std::unique_ptr<TStatus4Frm> fenster;
    QElapsedTimer uhr;
};

TZaehlAnzeige::TZaehlAnzeige(const QString& album) : innen_(std::make_unique<TInnen>()) { innen_->album = album; }

TZaehlAnzeige::~TZaehlAnzeige()
{
    if (innen_->fenster)
        Screen->SetCursor(crDefault);
}

bool TZaehlAnzeige::Gezeigt() const { return innen_->fenster != nullptr; }

bool TZaehlAnzeige::operator()(uint32_t gelesen, uint32_t von)
{
    TInnen& i = *innen_;
    const bool neu = !i.fenster;
    if (neu)
        i.fenster = std::make_unique<TStatus4Frm>(Application);
    // Shown at the start, at the end and about ten times a second between;
    // Esc is looked for at every call.
    if (neu || gelesen >= von || i.uhr.hasExpired(100)) {
        i.uhr.start();
        i.fenster->Label1->SetCaption(QStringLiteral("Die Einträge von %1 werden gezählt: %2 von %3 (Esc bricht ab)")
                                          .arg(i.album)
                                          .arg(gelesen)
                                          .arg(von));
        i.fenster->QKGauge1->SetProgress(von == 0 ? 100 : int(uint64_t(gelesen) * 100 / von));
    }
    if (neu) {
        StatusSchritte = 1;
        i.fenster->Show();
        Screen->SetCursor(crHourGlass);
    }
    return !Application->EscapePressed();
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
    alben_.push_back(TLauf{album, {}, 1, 0, 0, false});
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
    if (const uint16_t bereichNr = dbe_Use(datei->constData(), alias.constData(), DBE_READONLY, DBE_TYPE_FOX);
        bereichNr != 0) {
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
        // The first part asks the album's index, which reads no record.
        if (lauf.naechster == 1 && !lauf.indexGefragt) {
            lauf.indexGefragt = true;
            uint32_t eintraege = 0, markierte = 0;
            TEintragsZahlen ausIndex;
            QString warum;
            if (Zaehlen(bereichNr, eintraege, markierte, warum, false) &&
                IndexEintragsZahlen(bereichNr, eintraege, ausIndex, warum)) {
                lauf.zahlen = ausIndex;
                lauf.naechster = saetze + 1;
            }
            dbe_SetOrder(0);
            dbe_SetAreaDeleted(0);
        }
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
