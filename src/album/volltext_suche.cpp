// TVolltextSuche: the candidates of a full-text search, the index's hits and
// the records marked for later, and their check (see volltext_suche.h).
#include "album/volltext_suche.h"

#include "album/arbeitsbereich.h"
#include "album/eintrags_lauf.h"
#include "datagrid/dk_table.h"
#include "platform/core/win1252.h"
#include "platform/dbf/dbe.h"
#include "platform/dbf/file_io.h"
#include "platform/fts/fts.h"
#include "shared/general_texts.h"
#include "storage/tdbe.h"
#include "storage/tfts.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

constexpr int kAbfrageLaenge = 255;

std::vector<int> Vereinigung(const std::vector<int>& a, const std::vector<int>& b)
{
    std::vector<int> beide;
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(beide));
    return beide;
}

}  // namespace

TVolltextSuche::TVolltextSuche(TArbeitsbereich& bereich) : bereich_(bereich) {}

QByteArray TVolltextSuche::Abfrage(const QString& text)
{
    QByteArray bytes;
    for (QChar c : text.left(kAbfrageLaenge)) {
        // Characters the album cannot hold cannot occur in it: they become
        // blanks, which separate words as the index does.
        const std::optional<unsigned char> b = Win1252EncodeChar(c.unicode());
        bytes += b ? char(*b) : ' ';
    }
    return bytes;
}

void TVolltextSuche::Vergessen()
{
    text_.clear();
    abfrage_.clear();
    indexTreffer_ = 0;
    handle_ = 0;
    kandidaten_.clear();
    vorgemerkt_.clear();
    naechster_ = 0;
}

int TVolltextSuche::Setzen(const QString& text, bool nurBeschreibung)
{
    Vergessen();
    TFts* fts = bereich_.Fts();
    const QByteArray abfrage = Abfrage(text);
    std::vector<int> vorher, nachher;
    bool markenGelesen = bereich_.FtsVorgemerkte(vorher);
    const int antwort = fts->SetQuery(abfrage);
    dbf::Step(kSchrittAbgefragt);
    if (antwort < 0 && antwort != kFtsErrNoKeys)
        return antwort;
    std::vector<int> treffer;
    if (antwort > 0)
        for (int r = fts->NextRec(); r > 0; r = fts->NextRec())
            treffer.push_back(r);
    markenGelesen = markenGelesen && bereich_.FtsVorgemerkte(nachher);
    if (markenGelesen) {
        // A mark past the table's count belongs to an album packed or made
        // anew since.
        vorgemerkt_ = Vereinigung(vorher, nachher);
        const auto saetze = static_cast<int>(bereich_.Dbe()->RecCount());
        std::erase_if(vorgemerkt_, [saetze](int r) { return r < 1 || r > saetze; });
    }
    // An index without keys has nothing to find unless a marked record is
    // an entry that may hold the text. (The view's record stays where it
    // is.)
    if (antwort == kFtsErrNoKeys) {
        const TAlbumBereich bereich(bereich_.Tabelle());
        const uint32_t gemerkt = dbe_RecNo();
        const bool eintrag =
            std::any_of(vorgemerkt_.begin(), vorgemerkt_.end(), [this](int r) { return IstEintrag(r); });
        dbe_Go(gemerkt);
        if (!eintrag) {
            vorgemerkt_.clear();
            return antwort;
        }
    }
    text_ = text;
    abfrage_ = abfrage;
    nurBeschreibung_ = nurBeschreibung;
    alleLesen_ = nurBeschreibung || !markenGelesen;
    indexTreffer_ = static_cast<int>(treffer.size());
    handle_ = fts->Handle();
    kandidaten_ = Vereinigung(treffer, vorgemerkt_);
    return static_cast<int>(kandidaten_.size());
}

int TVolltextSuche::Naechster()
{
    if (bereich_.Fts()->Handle() != handle_ || naechster_ >= kandidaten_.size())
        return 0;
    return kandidaten_[naechster_++];
}

bool TVolltextSuche::Passt(int satz)
{
    if (!alleLesen_ && !std::binary_search(vorgemerkt_.begin(), vorgemerkt_.end(), satz))
        return true;
    QString kurz;
    if (!Lesen(uint32_t(satz), nurBeschreibung_ ? &kurz : nullptr))
        return false;
    const std::vector<char>& puffer = bereich_.FtsPuffer();
    if (bereich_.Fts()->Verify(QByteArray(puffer.data(), int(puffer.size()) - 1), abfrage_, 2) != 1)
        return false;
    return !nurBeschreibung_ || KleinMitUmlauten(kurz).contains(KleinMitUmlauten(text_));
}

bool TVolltextSuche::IstEintrag(int satz) { return satz > 0 && Lesen(uint32_t(satz), nullptr); }

bool TVolltextSuche::Lesen(uint32_t satz, QString* kurz)
{
    const TAlbumBereich bereich(bereich_.Tabelle());
    if (dbe_Go(satz) != 1 || dbe_Deleted())
        return false;
    std::vector<char>& puffer = bereich_.FtsPuffer();
    puffer.assign(size_t(std::max(dbe_RecSize(), 0)) + 1, 0);
    dbe_GetRecord(puffer.data());
    if (kurz)
        *kurz = Win1252Decode(QByteArrayView(dbe_GetString("SHORTDESC")));
    return true;
}
