// One tag's tree: seeks, moves, inserts and deletes with their splits
// and merges (the file part is in cdx_file.cpp).
#include "platform/dbf/cdx_file.h"

#include "platform/dbf/cdx_bytes.h"
#include "platform/dbf/cdx_internal.h"
#include "platform/dbf/file_io.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dbfcdx {

using namespace internal;

// ---------------------------------------------------------------------------
// CdxTag

void CdxTag::SetKeyType(CdxKeyType type)
{
    if (type == keyType_)
        return;
    if (ownKeyType_) {
        rebuildReason_ = "Der Index " + name_ + " hat einen anderen Schlüsseltyp";
        return;
    }
    for (const auto& [page, cached] : file_.cache_)
        if (cached.dirty)
            throw CdxError("Schlüsseltyp des Index " + name_ + " kann nach Änderungen nicht mehr gesetzt werden");
    file_.ClearCache();
    keyType_ = type;
    format_.padByte = PadFor(type);
    ApplyCollation(file_.collation_);
}

std::string CdxTag::RebuildReason() const
{
    if (!rebuildReason_.empty())
        return rebuildReason_;
    if (collationMismatch_)
        return "Der Index " + name_ + " wurde mit einer anderen Sortiertabelle erstellt";
    return {};
}

void CdxTag::MissedChange()
{
    if (!rebuildReason_.empty() || !collationMismatch_)
        return;
    countKnown_ = false;
    rebuildReason_ = "Der Index " + name_ + " hat Änderungen der Tabelle versäumt";
    staleOnly_ = true;
    if (file_.readOnly_ || !file_.brokenReason_.empty())
        return;
    // Not counted as dirty on disk (nor as changed): a flush leaves the mark
    // until the rebuild. The header written here is the tag's current one.
    // Shared: the version counts up, so others read the header.
    file_.WriteHeader(*this, true);
    dirtyOnDisk_ = headerChanged_ = false;
    if (file_.shared_)
        file_.directory_->headerChanged_ = true;
}

void CdxTag::ApplyCollation(const CdxCollation& collation)
{
    // A tag in machine order is used in machine order under any table: its
    // weights are known. One built with another table is set aside.
    collationMismatch_ = keyType_ == CdxKeyType::Character && collationChecksum_ != 0 &&
                         collationChecksum_ != collation.Checksum();
    if (!collationMismatch_)
        collation_ = keyType_ == CdxKeyType::Character && collationChecksum_ != 0 ? collation : CdxCollation();
}

void CdxFile::SetCollation(const CdxCollation& collation)
{
    collation_ = collation;
    for (auto& tag : tags_)
        tag->ApplyCollation(collation);
}

std::string CdxTag::FormKey(std::string_view key) const
{
    std::string stored;
    FormKeyInto(key, stored);
    return stored;
}

void CdxTag::FormKeyInto(std::string_view key, std::string& out) const
{
    out.assign(key.substr(0, std::min<std::size_t>(key.size(), format_.keyLength)));
    out.resize(format_.keyLength, static_cast<char>(format_.padByte));
    if (keyType_ == CdxKeyType::Character)
        collation_.Apply(out);
}

void CdxTag::CheckUsable() const
{
    if (file_.fd_ < 0)
        throw CdxError("Die Indexdatei ist geschlossen");
    if (!file_.brokenReason_.empty())
        throw CdxError("Die Indexdatei ist nach einem Fehler beim Ändern unbrauchbar: " + file_.brokenReason_);
    if (NeedsRebuild())
        throw CdxError(RebuildReason());
}

// (Inline: the searches call it most.)
inline int CdxTag::Compare(const CdxNode& node, std::size_t i, std::string_view probe, std::uint32_t recno) const
{
    const int c = std::memcmp(node.keys.data() + i * format_.keyLength, probe.data(), probe.size());
    if (c != 0)
        return c;
    if (probe.size() < static_cast<std::size_t>(format_.keyLength))
        return 0;
    return node.recnos[i] < recno ? -1 : (node.recnos[i] > recno ? 1 : 0);
}

void CdxTag::CheckChild(const CdxNode& node, bool root, const CdxNode* parent, std::size_t index,
                        const CdxNode* low, std::size_t lowIndex, bool leftEdge, bool rightEdge)
{
    // (A tree's root and only its root carries the root mark.)
    if (node.root != root)
        throw CdxError("Der Index " + name_ + " ist beschädigt: Wurzelkennung falsch gesetzt");
    const bool ours = ownTree_;
    if (ours && ((node.left == kNoPage) != leftEdge || (node.right == kNoPage) != rightEdge))
        throw CdxError("Der Index " + name_ + " ist beschädigt: Geschwisterverweise passen nicht zur Lage der Seite");
    if (!parent)
        return;
    if (node.Count() == 0) {
        if (ours)
            throw CdxError("Der Index " + name_ + " ist beschädigt: leere Seite unter der Wurzel");
        return;
    }
    const int keyLength = format_.keyLength;
    const std::size_t last = node.Count() - 1;
    int c = std::memcmp(node.keys.data() + last * keyLength, parent->keys.data() + index * keyLength, keyLength);
    if (c > 0 || (c == 0 && node.recnos[last] > parent->recnos[index]))
        throw CdxError("Der Index " + name_ + " ist beschädigt: innerer Schlüssel kleiner als sein Teilbaum");
    if (ours && (c != 0 || node.recnos[last] != parent->recnos[index]))
        throw CdxError("Der Index " + name_ + " ist beschädigt: innerer Schlüssel größer als sein Teilbaum");
    if (!low)
        return;
    c = std::memcmp(node.keys.data(), low->keys.data() + lowIndex * keyLength, keyLength);
    if (c < 0 || (c == 0 && node.recnos[0] <= low->recnos[lowIndex]))
        throw CdxError("Der Index " + name_ + " ist beschädigt: Teilbaum überlappt seinen Vorgänger");
}

std::uint32_t CdxTag::Sibling(std::uint32_t page, const CdxNode& node, bool right)
{
    const std::uint32_t next = right ? node.right : node.left;
    if (next == kNoPage)
        return next;
    const CdxNode& other = file_.Node(*this, next);
    if ((right ? other.left : other.right) != page || other.leaf != node.leaf)
        throw CdxError("Der Index " + name_ + " ist beschädigt: Geschwisterverweise passen nicht (Seite " +
                       std::to_string(page) + ")");
    return next;
}

CdxTag::Position CdxTag::LowerBound(std::string_view probe, std::uint32_t recno, std::vector<PathStep>* path)
{
    std::uint32_t page = root_;
    const CdxNode* parent = nullptr;
    std::size_t parentIndex = 0;
    // The entry before the subtree the descent is in, from the nearest
    // page above that has one (none at the tree's left edge).
    const CdxNode* lowNode = nullptr;
    std::size_t lowIndex = 0;
    bool leftEdge = true, rightEdge = true;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth)
            throw CdxError("Der Index " + name_ + " ist beschädigt: Seitenverweise bilden eine Schleife");
        const CdxNode& node = file_.Node(*this, page);
        CheckChild(node, depth == 0, parent, parentIndex, lowNode, lowIndex, leftEdge, rightEdge);
        std::size_t lo = 0, hi = node.Count();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (Compare(node, mid, probe, recno) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (node.leaf) {
            if (path)
                path->push_back({page, lo});
            return {page, lo};
        }
        const std::size_t index = std::min(lo, node.Count() - 1);
        if (path)
            path->push_back({page, index});
        page = node.children[index];
        parent = &node;
        parentIndex = index;
        leftEdge = leftEdge && index == 0;
        rightEdge = rightEdge && index + 1 == node.Count();
        if (index > 0) {
            lowNode = &node;
            lowIndex = index - 1;
        }
    }
}

const CdxNode* CdxTag::FingerLeaf(std::string_view probe, std::uint32_t recno)
{
    if (finger_.empty() || finger_.front().page != root_)
        return nullptr;
    const std::size_t last = finger_.size() - 1;
    for (std::size_t level = 0; level < last; ++level) {
        const CdxNode& node = file_.Node(*this, finger_[level].page);
        const std::size_t index = finger_[level].index;
        if (node.leaf || index >= node.children.size() || node.children[index] != finger_[level + 1].page)
            return nullptr;
    }
    const CdxNode& leaf = file_.Node(*this, finger_[last].page);
    if (!leaf.leaf || leaf.Count() == 0 || Compare(leaf, 0, probe, recno) >= 0)
        return nullptr;
    if (leaf.right != kNoPage && Compare(leaf, leaf.Count() - 1, probe, recno) < 0)
        return nullptr;
    return &leaf;
}

CdxTag::Position CdxTag::Descend(std::string_view probe, std::uint32_t recno, std::vector<PathStep>& path)
{
    if (const CdxNode* leaf = FingerLeaf(probe, recno)) {
        // The first entry is below the probe: the search starts after it.
        // Ascending probes mostly land at or just after the place of the one
        // before (kept in the finger): looked at first.
        std::size_t lo = 1, hi = leaf->Count();
        const std::size_t before = finger_.back().index;
        if (before > lo && before <= hi) {
            if (Compare(*leaf, before - 1, probe, recno) < 0)
                lo = before;
            else
                hi = before - 1;
        }
        for (int step = 0; step < 2 && lo < hi; ++step) {
            if (Compare(*leaf, lo, probe, recno) >= 0)
                hi = lo;
            else
                ++lo;
        }
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (Compare(*leaf, mid, probe, recno) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        finger_.back().index = lo;
        path.assign(finger_.begin(), finger_.end());
        return {path.back().page, lo};
    }
    path.clear();
    const Position position = LowerBound(probe, recno, &path);
    finger_.assign(path.begin(), path.end());
    return position;
}

CdxTag::Position CdxTag::Seek(std::string_view probe, std::uint32_t recno)
{
    const Position found = LowerBound(probe, recno, nullptr);
    const Position position = Normalize(found);
    // Past the end of the leaf the descent reached, the first entry of the
    // next one is not below the probe in any sound tree (an entry above a
    // subtree is not below its keys); one below it lies in a subtree that a
    // damaged inner page (its key count dropped) hid from the descent.
    if (position.page != found.page && position.page != kNoPage &&
        Compare(file_.Node(*this, position.page), position.index, probe, recno) < 0)
        throw CdxError("Der Index " + name_ + " ist beschädigt: Schlüssel nicht in Reihenfolge");
    return position;
}

CdxTag::Position CdxTag::Normalize(Position position)
{
    const std::uint64_t maxHops = file_.fileEnd_ / kPageSize + 1;
    for (std::uint64_t hops = 0; position.page != kNoPage; ++hops) {
        if (hops > maxHops)
            throw CdxError("Der Index " + name_ + " ist beschädigt: Geschwisterverweise bilden eine Schleife");
        const CdxNode& node = file_.Node(*this, position.page);
        if (!node.leaf)
            throw CdxError("Der Index " + name_ + " ist beschädigt: Blattverweis zeigt auf inneren Knoten");
        if (position.index < node.Count())
            return position;
        position = {Sibling(position.page, node, true), 0};
    }
    return position;
}

bool CdxTag::Place(Position position, CdxCursor& cursor)
{
    cursor.tag_ = this;
    cursor.stamp_ = stamp_;
    cursor.walk_ = 0;
    if (position.page == kNoPage) {
        cursor.valid_ = false;
        cursor.page_ = kNoPage;
        return false;
    }
    const CdxNode& node = file_.Node(*this, position.page);
    cursor.valid_ = true;
    cursor.page_ = position.page;
    cursor.index_ = position.index;
    cursor.key_.assign(node.Key(position.index, format_.keyLength));
    cursor.recno_ = node.recnos[position.index];
    return true;
}

bool CdxTag::Resync(CdxCursor& cursor, bool& onEntry)
{
    if (cursor.tag_ == this && cursor.stamp_ == stamp_ && cursor.page_ != kNoPage) {
        onEntry = true;
        return true;
    }
    Position position = Seek(cursor.key_, cursor.recno_);
    onEntry = false;
    cursor.page_ = position.page;
    cursor.index_ = position.index;
    cursor.tag_ = this;
    cursor.stamp_ = stamp_;
    if (position.page == kNoPage)
        return false;
    const CdxNode& node = file_.Node(*this, position.page);
    onEntry = node.recnos[position.index] == cursor.recno_ &&
              node.Key(position.index, format_.keyLength) == cursor.key_;
    return true;
}

bool CdxTag::StepForward(Position& position, const CdxCursor& from)
{
    const CdxNode* node = &file_.Node(*this, position.page);
    if (position.index + 1 < node->Count()) {
        ++position.index;
    } else {
        position = Normalize({Sibling(position.page, *node, true), 0});
        if (position.page == kNoPage)
            return false;
        node = &file_.Node(*this, position.page);
    }
    if (Compare(*node, position.index, from.key_, from.recno_) <= 0)
        throw CdxError("Der Index " + name_ + " ist beschädigt: Schlüssel nicht in Reihenfolge");
    return true;
}

bool CdxTag::StepBack(Position& position, const CdxCursor& from)
{
    if (position.page != kNoPage && position.index > 0) {
        --position.index;
    } else {
        std::uint32_t page = kNoPage;
        if (position.page == kNoPage) {
            page = LeftmostLeaf(true);
        } else {
            page = Sibling(position.page, file_.Node(*this, position.page), false);
        }
        const std::uint64_t maxHops = file_.fileEnd_ / kPageSize + 1;
        for (std::uint64_t hops = 0;; ++hops) {
            if (page == kNoPage)
                return false;
            if (hops > maxHops)
                throw CdxError("Der Index " + name_ + " ist beschädigt: Geschwisterverweise bilden eine Schleife");
            const CdxNode& node = file_.Node(*this, page);
            if (!node.leaf)
                throw CdxError("Der Index " + name_ + " ist beschädigt: Blattverweis zeigt auf inneren Knoten");
            if (node.Count() > 0) {
                position = {page, node.Count() - 1};
                break;
            }
            page = Sibling(page, node, false);
        }
    }
    const CdxNode& node = file_.Node(*this, position.page);
    if (from.valid_ && Compare(node, position.index, from.key_, from.recno_) >= 0)
        throw CdxError("Der Index " + name_ + " ist beschädigt: Schlüssel nicht in Reihenfolge");
    return true;
}

std::uint32_t CdxTag::LeftmostLeaf(bool rightmost)
{
    std::uint32_t page = root_;
    const CdxNode* parent = nullptr;
    std::size_t parentIndex = 0;
    bool leftEdge = true, rightEdge = true;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth)
            throw CdxError("Der Index " + name_ + " ist beschädigt: Seitenverweise bilden eine Schleife");
        const CdxNode& node = file_.Node(*this, page);
        CheckChild(node, depth == 0, parent, parentIndex, nullptr, 0, leftEdge, rightEdge);
        if (node.leaf)
            return page;
        parent = &node;
        parentIndex = rightmost ? node.Count() - 1 : 0;
        page = node.children[parentIndex];
        leftEdge = leftEdge && parentIndex == 0;
        rightEdge = rightEdge && parentIndex + 1 == node.Count();
    }
}

bool CdxTag::SeekExact(std::string_view key, CdxCursor& cursor)
{
    CheckUsable();
    file_.TrimCache();
    const std::string probe = FormKey(key);
    if (!Place(Seek(probe, 0), cursor))
        return false;
    return cursor.key_ == probe;
}

bool CdxTag::SeekSoft(std::string_view key, CdxCursor& cursor)
{
    CheckUsable();
    file_.TrimCache();
    std::string probe = FormKey(key).substr(0, std::min<std::size_t>(key.size(), format_.keyLength));
    return Place(Seek(probe, 0), cursor);
}

bool CdxTag::SeekPrefix(std::string_view key, CdxCursor& cursor)
{
    CheckUsable();
    file_.TrimCache();
    std::string probe = FormKey(key).substr(0, std::min<std::size_t>(key.size(), format_.keyLength));
    if (!Place(Seek(probe, 0), cursor))
        return false;
    return cursor.key_.compare(0, probe.size(), probe) == 0;
}

bool CdxTag::SeekEntry(std::string_view key, std::uint32_t recno, CdxCursor& cursor)
{
    CheckUsable();
    file_.TrimCache();
    const std::string probe = FormKey(key);
    if (!Place(Seek(probe, recno), cursor))
        return false;
    return cursor.key_ == probe && cursor.recno_ == recno;
}

bool CdxTag::First(CdxCursor& cursor)
{
    CheckUsable();
    file_.TrimCache();
    const bool found = Place(Normalize({LeftmostLeaf(false), 0}), cursor);
    WalkStep(cursor, 1, 0, found);
    return found;
}

bool CdxTag::Last(CdxCursor& cursor)
{
    CheckUsable();
    file_.TrimCache();
    CdxCursor none;
    Position position{kNoPage, 0};
    const bool found = StepBack(position, none) ? Place(position, cursor) : Place({kNoPage, 0}, cursor);
    WalkStep(cursor, 2, 0, found);
    return found;
}

bool CdxTag::Next(CdxCursor& cursor)
{
    CheckUsable();
    if (!cursor.valid_)
        return false;
    file_.TrimCache();
    const std::uint8_t walk = WalkOf(cursor, 1);
    const std::size_t walked = cursor.walked_;
    bool onEntry = false;
    bool moved = false;
    if (Resync(cursor, onEntry)) {
        Position position{cursor.page_, cursor.index_};
        moved = !onEntry || StepForward(position, cursor) ? Place(position, cursor) : Place({kNoPage, 0}, cursor);
    } else {
        Place({kNoPage, 0}, cursor);
    }
    WalkStep(cursor, walk, walked, moved);
    return moved;
}

void CdxTag::WalkStep(CdxCursor& cursor, std::uint8_t walk, std::size_t walked, bool moved)
{
    if (walk == 0)
        return;
    if (moved) {
        cursor.walk_ = walk;
        cursor.walked_ = walked + 1;
        return;
    }
    CheckKeyCount(walked);
}

bool CdxTag::KnownKeyCount(std::size_t& count)
{
    if (countKnown_) {
        count = count_;
        return true;
    }
    // (The directory's listing is read whole each time it is followed.)
    return this != file_.directory_.get() && file_.table_ && file_.table_->ExpectedKeyCount(*this, count);
}

void CdxTag::CheckKeyCount(std::size_t seen)
{
    std::size_t known = 0;
    if (this == file_.directory_.get() || !KnownKeyCount(known) || known == seen)
        return;
    throw CdxError("Der Index " + name_ + " ist beschädigt: " + std::to_string(seen) + " Einträge gelesen, " +
                   std::to_string(known) + " erwartet");
}

void CdxTag::ScanFrom(CdxCursor& cursor, ScanVisitor visit)
{
    while (cursor.valid_) {
        CheckUsable();
        file_.TrimCache();
        const std::uint8_t walk = WalkOf(cursor, 1);
        const std::size_t walked = cursor.walked_;
        // The cursor's entry, or the first after it when the tag changed.
        bool onEntry = false;
        if (!Resync(cursor, onEntry)) {
            Place({kNoPage, 0}, cursor);
            return;
        }
        const Position start = Normalize({cursor.page_, cursor.index_});
        if (start.page == kNoPage) {
            Place(start, cursor);
            return;
        }
        const CdxNode& node = file_.Node(*this, start.page);
        const std::size_t count = node.Count();
        const int length = format_.keyLength;
        for (std::size_t i = start.index; i < count; ++i) {
            // Each key above the one before, as Next checks it.
            if (i > start.index && Compare(node, i, node.Key(i - 1, length), node.recnos[i - 1]) <= 0)
                throw CdxError("Der Index " + name_ + " ist beschädigt: Schlüssel nicht in Reihenfolge");
            if (!visit.call(visit.self, node.Key(i, length), node.recnos[i])) {
                Place({start.page, i}, cursor);
                cursor.walk_ = walk;
                cursor.walked_ = walked + (i - start.index);
                return;
            }
        }
        // On to the next leaf, from the leaf's last entry.
        Place({start.page, count - 1}, cursor);
        cursor.walk_ = walk;
        cursor.walked_ = walked + (count - 1 - start.index);
        Next(cursor);
    }
}

bool CdxTag::Prev(CdxCursor& cursor)
{
    CheckUsable();
    if (!cursor.valid_)
        return false;
    file_.TrimCache();
    bool onEntry = false;
    const std::uint8_t walk = WalkOf(cursor, 2);
    const std::size_t walked = cursor.walked_;
    Resync(cursor, onEntry);
    Position position{cursor.page_, cursor.index_};
    const bool moved = StepBack(position, cursor) ? Place(position, cursor) : Place({kNoPage, 0}, cursor);
    WalkStep(cursor, walk, walked, moved);
    return moved;
}

bool CdxTag::Contains(std::string_view key, std::uint32_t recno)
{
    CdxCursor cursor;
    return SeekEntry(key, recno, cursor);
}

std::size_t CdxTag::Count()
{
    CheckUsable();
    file_.TrimCache();
    std::size_t count = 0;
    std::uint32_t page = LeftmostLeaf(false);
    const std::uint64_t maxHops = file_.fileEnd_ / kPageSize + 1;
    for (std::uint64_t hops = 0; page != kNoPage; ++hops) {
        if (hops > maxHops)
            throw CdxError("Der Index " + name_ + " ist beschädigt: Geschwisterverweise bilden eine Schleife");
        const CdxNode& node = file_.Node(*this, page);
        if (!node.leaf)
            throw CdxError("Der Index " + name_ + " ist beschädigt: Blattverweis zeigt auf inneren Knoten");
        count += node.Count();
        page = Sibling(page, node, true);
    }
    CheckKeyCount(count);
    return count;
}

CdxTag::Shape CdxTag::TreeShape()
{
    CheckUsable();
    file_.TrimCache();
    Shape shape;
    std::uint32_t page = root_;
    for (;;) {
        if (++shape.depth > kMaxDepth)
            throw CdxError("Der Index " + name_ + " ist beschädigt: Seitenverweise bilden eine Schleife");
        const CdxNode& node = file_.Node(*this, page);
        if (node.leaf)
            break;
        page = node.children.front();
    }
    const std::uint64_t maxHops = file_.fileEnd_ / kPageSize + 1;
    for (; page != kNoPage; page = Sibling(page, file_.Node(*this, page), true))
        if (++shape.leaves > maxHops)
            throw CdxError("Der Index " + name_ + " ist beschädigt: Geschwisterverweise bilden eine Schleife");
    return shape;
}

void CdxTag::ForEachRecord(const std::function<void(std::uint32_t)>& visit)
{
    WalkLeaves(false, [&](std::string_view, std::uint32_t recno) { visit(recno); });
}

void CdxTag::ForEachEntry(const std::function<void(std::string_view, std::uint32_t)>& visit)
{
    WalkLeaves(true, visit);
}

void CdxTag::WalkLeaves(bool keys, const std::function<void(std::string_view, std::uint32_t)>& visit)
{
    CheckUsable();
    file_.TrimCache();
    // Leaves that are not cached are read ahead in runs of pages (a build
    // writes them one after the other). Of a tree that carries checks only
    // their record numbers are decoded (unless the keys are asked for),
    // once each leaf matched its check (its counts, keys, record numbers
    // and links are as this engine wrote them). A leaf of a tree without
    // checks is decoded whole (the order of its keys is checked), and its
    // first entry must lie above the last one before it. Cached leaves are
    // taken as they are (they may hold changes not yet written; each was
    // checked when it was read). Every leaf links back to the one the walk
    // came from (the first one to none), so a right link changed to another
    // leaf of the level is found.
    constexpr std::size_t kReadAhead = 128 * kPageSize;
    std::vector<std::uint8_t> ahead;
    std::uint64_t aheadStart = 0;
    std::vector<std::uint32_t> records;
    const int keyLength = format_.keyLength;
    std::string lastKey;
    std::uint32_t lastRecno = 0;
    std::uint32_t previous = kNoPage;
    std::uint32_t page = LeftmostLeaf(false);
    auto linked = [&](std::uint32_t left) {
        if (left != previous)
            throw CdxError("Der Index " + name_ + " ist beschädigt: Geschwisterverweise passen nicht (Seite " +
                           std::to_string(page) + ")");
    };
    auto ordered = [&](const CdxNode& node) {
        if (node.Count() == 0)
            return;
        if (!lastKey.empty()) {
            const int c = std::memcmp(node.keys.data(), lastKey.data(), keyLength);
            if (c < 0 || (c == 0 && node.recnos[0] <= lastRecno))
                throw CdxError("Der Index " + name_ + " ist beschädigt: Schlüssel nicht in Reihenfolge");
        }
        lastKey.assign(node.Key(node.Count() - 1, keyLength));
        lastRecno = node.recnos.back();
    };
    auto visitNode = [&](const CdxNode& node) {
        for (std::size_t i = 0; i < node.Count(); ++i)
            visit(node.Key(i, keyLength), node.recnos[i]);
    };
    std::size_t seen = 0;
    const std::uint64_t maxHops = file_.fileEnd_ / kPageSize + 1;
    for (std::uint64_t hops = 0; page != kNoPage; ++hops) {
        if (hops > maxHops)
            throw CdxError("Der Index " + name_ + " ist beschädigt: Geschwisterverweise bilden eine Schleife");
        const CdxFile::CachedNode* cached = file_.Cached(page);
        if (cached && !cached->stale) {
            const CdxNode& node = file_.Node(*this, page);
            if (!node.leaf)
                throw CdxError("Der Index " + name_ + " ist beschädigt: Blattverweis zeigt auf inneren Knoten");
            linked(node.left);
            if (!pageChecks_)
                ordered(node);
            visitNode(node);
            seen += node.Count();
            previous = page;
            page = node.right;
            continue;
        }
        if (page % kPageSize != 0 || page < kHeaderSize || page + std::uint64_t{kPageSize} > file_.fileEnd_)
            throw CdxError("Der Index " + name_ + " ist beschädigt: Seitenverweis " + std::to_string(page) +
                           " außerhalb der Datei");
        if (page < aheadStart || page + std::uint64_t{kPageSize} > aheadStart + ahead.size()) {
            aheadStart = page;
            ahead.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kReadAhead, file_.fileEnd_ - page)));
            file_.ReadAt(page, ahead.data(), ahead.size());
        }
        const std::uint8_t* bytes = ahead.data() + (page - aheadStart);
        std::uint32_t right = kNoPage;
        // (A page that does not match its check may be another program's:
        // the file is then read as such, this page too.)
        if (pageChecks_)
            file_.CheckPage(*this, page, bytes);
        if (pageChecks_ && !keys) {
            std::uint32_t left = kNoPage;
            CdxLeafRecords(bytes, page, records, left, right);
            linked(left);
            for (const std::uint32_t recno : records)
                visit(std::string_view(), recno);
            seen += records.size();
        } else {
            const CdxNode node = file_.Decode(*this, page, bytes);
            if (!node.leaf)
                throw CdxError("Der Index " + name_ + " ist beschädigt: Blattverweis zeigt auf inneren Knoten");
            linked(node.left);
            if (!pageChecks_)
                ordered(node);
            visitNode(node);
            seen += node.Count();
            right = node.right;
        }
        previous = page;
        page = right;
    }
    CheckKeyCount(seen);
}

void CdxTag::MarkChanged()
{
    file_.CheckWritable();
    ++file_.changes_;
    file_.MarkDirty(*this);
    ++stamp_;
    // The key count changes: the header is written with it (shared use
    // writes no tag header for its dirty mark, see CdxFile::MarkDirty).
    headerChanged_ = headerChanged_ || countKnown_;
}

// The last key of the node at path[level] changed: carry it up while it is
// the last key of its parent too.
void CdxTag::FixParentKeys(const std::vector<PathStep>& path, std::size_t level)
{
    const int keyLength = format_.keyLength;
    for (std::size_t l = level; l > 0; --l) {
        const CdxNode& child = file_.Node(*this, path[l].page);
        if (child.Count() == 0)
            return;
        CdxNode& parent = file_.Node(*this, path[l - 1].page);
        const std::size_t index = path[l - 1].index;
        const std::size_t last = child.Count() - 1;
        std::memcpy(parent.keys.data() + index * keyLength, child.keys.data() + last * keyLength, keyLength);
        parent.recnos[index] = child.recnos[last];
        file_.TouchNode(path[l - 1].page);
        if (index + 1 != parent.Count())
            return;
    }
}

bool CdxTag::ShiftToSibling(const std::vector<PathStep>& path, std::size_t level)
{
    const int keyLength = format_.keyLength;
    const std::uint32_t page = path[level].page;
    const std::uint32_t parentPage = path[level - 1].page;
    const std::size_t index = path[level - 1].index;
    const CdxNode& parent = file_.Node(*this, parentPage);
    // The entry moves with its child page; the key of each node in its
    // parent is the node's last key.
    auto setParentKey = [&](std::size_t at, const CdxNode& child) {
        CdxNode& p = file_.Node(*this, parentPage);
        std::memcpy(p.keys.data() + at * keyLength, child.keys.data() + (child.Count() - 1) * keyLength,
                    keyLength);
        p.recnos[at] = child.recnos.back();
        file_.TouchNode(parentPage);
    };
    auto withEntry = [&](const CdxNode& sibling, const CdxNode& from, std::size_t i, bool atEnd) {
        CdxNode grown;
        grown.leaf = false;
        const std::string_view key = from.Key(i, keyLength);
        grown.keys.reserve(sibling.keys.size() + key.size());
        if (atEnd) grown.keys.append(sibling.keys).append(key);
        else grown.keys.append(key).append(sibling.keys);
        grown.recnos = sibling.recnos;
        grown.children = sibling.children;
        grown.recnos.insert(atEnd ? grown.recnos.end() : grown.recnos.begin(), from.recnos[i]);
        grown.children.insert(atEnd ? grown.children.end() : grown.children.begin(), from.children[i]);
        return grown;
    };
    if (index > 0) {
        const std::uint32_t leftPage = parent.children[index - 1];
        CdxNode grown = withEntry(file_.Node(*this, leftPage), file_.Node(*this, page), 0, true);
        if (CdxNodeFits(grown, format_)) {
            CdxNode& left = file_.Node(*this, leftPage);
            left.keys = std::move(grown.keys);
            left.recnos = std::move(grown.recnos);
            left.children = std::move(grown.children);
            file_.TouchNode(leftPage);
            CdxNode& node = file_.Node(*this, page);
            node.keys.erase(0, keyLength);
            node.recnos.erase(node.recnos.begin());
            node.children.erase(node.children.begin());
            file_.TouchNode(page);
            setParentKey(index - 1, left);
            return true;
        }
    }
    if (index + 1 < parent.Count()) {
        const std::uint32_t rightPage = parent.children[index + 1];
        const CdxNode& node = file_.Node(*this, page);
        CdxNode grown = withEntry(file_.Node(*this, rightPage), node, node.Count() - 1, false);
        if (CdxNodeFits(grown, format_)) {
            CdxNode& right = file_.Node(*this, rightPage);
            right.keys = std::move(grown.keys);
            right.recnos = std::move(grown.recnos);
            right.children = std::move(grown.children);
            file_.TouchNode(rightPage);
            CdxNode& shrunk = file_.Node(*this, page);
            shrunk.keys.resize((shrunk.Count() - 1) * keyLength);
            shrunk.recnos.pop_back();
            shrunk.children.pop_back();
            file_.TouchNode(page);
            setParentKey(index, shrunk);
            return true;
        }
    }
    return false;
}

// The node at path[level] overflows: split it into two siblings and enter the
// new one in the parent (splitting upwards as needed).
void CdxTag::SplitNode(std::vector<PathStep>& path, std::size_t level, std::size_t inserted)
{
    const int keyLength = format_.keyLength;
    const std::uint32_t page = path[level].page;
    // An inner node holds few entries where keys are long (two of over 122
    // bytes): every split leaves a node of one child. A sibling with room
    // takes an entry instead, so such nodes fill up again and the tree
    // grows no deeper than it must.
    if (level > 0 && !file_.Node(*this, page).leaf && ShiftToSibling(path, level))
        return;
    // (The sibling whose link changes below links back, before anything
    // changes.)
    Sibling(page, file_.Node(*this, page), true);
    const std::uint32_t newPage = file_.AllocPage();
    file_.TreeGrew(*this);
    CdxNode& node = file_.Node(*this, page);
    CdxNode right;
    right.leaf = node.leaf;
    // A leaf splits in the middle. An inner node keeps the entry just
    // inserted as its last one, as far as the page allows: keys that rise
    // (appends, one folder after another) then fill the inner nodes they
    // leave behind. Split in the middle, a node with room for two entries
    // (keys over 122 bytes) kept one child at every split of rising keys,
    // and the tree grew a level for every few leaves.
    std::size_t split = node.leaf ? node.Count() / 2 : std::min(inserted + 1, node.Count() - 1);
    auto take = [&](std::size_t at) {
        CdxNode r;
        r.leaf = node.leaf;
        r.keys.assign(node.keys, at * keyLength, std::string::npos);
        r.recnos.assign(node.recnos.begin() + at, node.recnos.end());
        if (!node.leaf)
            r.children.assign(node.children.begin() + at, node.children.end());
        return r;
    };
    auto leftFits = [&](std::size_t at) {
        CdxNode l;
        l.leaf = node.leaf;
        l.keys.assign(node.keys, 0, at * keyLength);
        l.recnos.assign(node.recnos.begin(), node.recnos.begin() + at);
        if (!node.leaf)
            l.children.assign(node.children.begin(), node.children.begin() + at);
        return CdxNodeFits(l, format_);
    };
    if (node.leaf && node.countsFor == node.keys.size()) {
        // The same choice from the leaf's kept counts, without trial nodes.
        while (split > 1 && CdxLeafRangeBytes(node, format_, 0, split) > kPageRoom)
            --split;
        while (split + 1 < node.Count() && CdxLeafRangeBytes(node, format_, split, node.Count()) > kPageRoom)
            ++split;
        right = take(split);
    } else {
        while (split > 1 && !leftFits(split))
            --split;
        right = take(split);
        while (split + 1 < node.Count() && !CdxNodeFits(right, format_))
            right = take(++split);
    }
    node.keys.resize(split * keyLength);
    node.recnos.resize(split);
    if (node.leaf)
        CdxLeafSplitCounts(node, right, format_, split);
    if (!node.leaf)
        node.children.resize(split);

    right.left = page;
    right.right = node.right;
    if (node.right != kNoPage) {
        file_.Node(*this, node.right).left = newPage;
        file_.TouchNode(node.right);
    }
    node.right = newPage;
    file_.TouchNode(page);
    const bool wasRoot = node.root;
    CdxNode* left = &node;

    if (wasRoot) {
        left->root = false;
        CdxNode top;
        top.leaf = false;
        top.root = true;
        for (const CdxNode* child : {left, &right}) {
            top.keys.append(child->Key(child->Count() - 1, keyLength));
            top.recnos.push_back(child->recnos.back());
        }
        top.children = {page, newPage};
        file_.PutNode(*this, newPage, std::move(right));
        const std::uint32_t topPage = file_.AllocPage();
        file_.TreeGrew(*this);
        file_.PutNode(*this, topPage, std::move(top));
        root_ = topPage;
        headerChanged_ = true;
        return;
    }
    const std::string rightLastKey(right.Key(right.Count() - 1, keyLength));
    const std::uint32_t rightLastRecno = right.recnos.back();
    const std::string leftLastKey(left->Key(left->Count() - 1, keyLength));
    const std::uint32_t leftLastRecno = left->recnos.back();
    file_.PutNode(*this, newPage, std::move(right));

    CdxNode& parent = file_.Node(*this, path[level - 1].page);
    const std::size_t index = path[level - 1].index;
    std::memcpy(parent.keys.data() + index * keyLength, leftLastKey.data(), keyLength);
    parent.recnos[index] = leftLastRecno;
    parent.keys.insert((index + 1) * keyLength, rightLastKey);
    parent.recnos.insert(parent.recnos.begin() + index + 1, rightLastRecno);
    parent.children.insert(parent.children.begin() + index + 1, newPage);
    file_.TouchNode(path[level - 1].page);
    if (!CdxNodeFits(parent, format_))
        SplitNode(path, level - 1, index + 1);
}

// The node at path[level] became empty: unlink it and drop its entry from
// the parent (removing emptied parents too).
void CdxTag::RemoveFromParent(std::vector<PathStep>& path, std::size_t level)
{
    const std::uint32_t page = path[level].page;
    const CdxNode node = file_.Node(*this, page);
    // (Both siblings whose links change link back, before anything changes.)
    Sibling(page, node, false);
    Sibling(page, node, true);
    if (node.left != kNoPage) {
        file_.Node(*this, node.left).right = node.right;
        file_.TouchNode(node.left);
    }
    if (node.right != kNoPage) {
        file_.Node(*this, node.right).left = node.left;
        file_.TouchNode(node.right);
    }
    file_.FreePage(page);
    file_.TreeShrank(*this);

    CdxNode& parent = file_.Node(*this, path[level - 1].page);
    const std::size_t index = path[level - 1].index;
    parent.keys.erase(index * format_.keyLength, format_.keyLength);
    parent.recnos.erase(parent.recnos.begin() + index);
    parent.children.erase(parent.children.begin() + index);
    file_.TouchNode(path[level - 1].page);
    if (parent.Count() == 0) {
        if (parent.root) {
            parent.leaf = true;  // the tag is empty: the root becomes an empty leaf
            parent.left = parent.right = kNoPage;
            return;
        }
        RemoveFromParent(path, level - 1);
    } else if (index == parent.Count()) {
        FixParentKeys(path, level - 1);
    }
}

// A leaf that has become small joins a sibling under the same parent when
// both fit in three quarters of a page: the left page of the two gives its
// keys to the right one and is freed. The margin keeps a page from being
// split and merged in turn.
void CdxTag::MergeLeaves(std::vector<PathStep>& path, std::size_t level)
{
    const std::uint32_t page = path[level].page;
    const CdxNode& parent = file_.Node(*this, path[level - 1].page);
    const std::size_t index = path[level - 1].index;
    const CdxNode& leaf = file_.Node(*this, page);
    if (CdxNodeBytes(leaf, format_) > kPageSize / 2)
        return;
    auto tryJoin = [&](std::uint32_t leftPage, std::uint32_t rightPage, std::size_t leftIndex) {
        const CdxNode& left = file_.Node(*this, leftPage);
        const CdxNode& right = file_.Node(*this, rightPage);
        if (!left.leaf || !right.leaf || left.right != rightPage)
            return false;
        CdxNode merged;
        merged.keys = left.keys + right.keys;
        merged.recnos = left.recnos;
        merged.recnos.insert(merged.recnos.end(), right.recnos.begin(), right.recnos.end());
        if (CdxNodeBytes(merged, format_) > kPageSize * 3 / 4)
            return false;
        CdxNode& target = file_.Node(*this, rightPage);
        target.keys = std::move(merged.keys);
        target.countsFor = CdxNode::kUnknownSize;
        target.recnos = std::move(merged.recnos);
        file_.TouchNode(rightPage);
        std::vector<PathStep> leftPath(path.begin(), path.begin() + level + 1);
        leftPath[level] = {leftPage, 0};
        leftPath[level - 1].index = leftIndex;
        RemoveFromParent(leftPath, level);
        return true;
    };
    if (index + 1 < parent.Count() && tryJoin(page, parent.children[index + 1], index))
        return;
    if (index > 0)
        tryJoin(parent.children[index - 1], page, index - 1);
}

bool CdxTag::Insert(std::string_view key, std::uint32_t recno)
{
    FormKeyInto(key, stored_);
    return file_.Guarded([&] { return DoInsert(stored_, recno); });
}

bool CdxTag::InsertStored(std::string_view stored, std::uint32_t recno)
{
    if (stored.size() != static_cast<std::size_t>(format_.keyLength))
        throw std::invalid_argument("CdxTag::InsertStored: key of another length");
    return file_.Guarded([&] { return DoInsert(stored, recno); });
}

bool CdxTag::DoInsert(std::string_view stored, std::uint32_t recno)
{
    CheckUsable();
    file_.CheckWritable();
    if (recno == 0)
        throw CdxError("Satznummer 0 kann nicht in den Index " + name_ + " aufgenommen werden");
    file_.TrimCache();
    std::vector<PathStep>& path = path_;
    if (Unique()) {
        const Position first = Normalize(Descend(stored, 0, path));
        if (first.page != kNoPage &&
            file_.Node(*this, first.page).Key(first.index, format_.keyLength) == stored)
            return false;
    }
    const Position position = Descend(stored, recno, path);
    {
        const CdxNode& leaf = file_.Node(*this, position.page);
        if (position.index < leaf.Count() && leaf.recnos[position.index] == recno &&
            leaf.Key(position.index, format_.keyLength) == stored)
            return false;
        // At the end of a leaf of a tree without page checks: the next leaf
        // must not begin below the entry (see Seek), or the entry would go
        // out of order.
        if (!pageChecks_ && position.index == leaf.Count() && leaf.right != kNoPage) {
            const std::uint32_t right = Sibling(position.page, leaf, true);
            if (Compare(file_.Node(*this, right), 0, stored, recno) < 0)
                throw CdxError("Der Index " + name_ + " ist beschädigt: Schlüssel nicht in Reihenfolge");
        }
    }
    MarkChanged();
    CdxNode& leaf = file_.Node(*this, position.page);
    // The leaf's kept counts follow the insert: the new key's own and the
    // key after it (whose neighbour it becomes).
    CdxLeafDataBytes(leaf, format_);
    leaf.keys.insert(position.index * format_.keyLength, stored);
    leaf.recnos.insert(leaf.recnos.begin() + position.index, recno);
    CdxLeafKeyInserted(leaf, format_, position.index);
    file_.TouchLeaf(position.page, position.index, true);
    if (countKnown_)
        ++count_;
    const std::size_t level = path.size() - 1;
    if (position.index + 1 == leaf.Count())
        FixParentKeys(path, level);
    if (!CdxNodeFits(leaf, format_))
        SplitNode(path, level, position.index);
    return true;
}

bool CdxTag::Delete(std::string_view key, std::uint32_t recno)
{
    FormKeyInto(key, stored_);
    return file_.Guarded([&] { return DoDelete(stored_, recno); });
}

bool CdxTag::DoDelete(std::string_view stored, std::uint32_t recno)
{
    CheckUsable();
    file_.CheckWritable();
    file_.TrimCache();
    std::vector<PathStep>& path = path_;
    const Position position = Descend(stored, recno, path);
    {
        const CdxNode& leaf = file_.Node(*this, position.page);
        if (position.index >= leaf.Count() || leaf.recnos[position.index] != recno ||
            leaf.Key(position.index, format_.keyLength) != stored)
            return false;
    }
    MarkChanged();
    CdxNode& leaf = file_.Node(*this, position.page);
    // As in the insert: the removed key's counts go, the next key is then
    // compared with the one before the removed key.
    CdxLeafDataBytes(leaf, format_);
    leaf.keys.erase(position.index * format_.keyLength, format_.keyLength);
    leaf.recnos.erase(leaf.recnos.begin() + position.index);
    CdxLeafKeyRemoved(leaf, format_, position.index);
    file_.TouchLeaf(position.page, position.index, false);
    if (countKnown_)
        --count_;
    const std::size_t level = path.size() - 1;
    if (leaf.Count() == 0 && level > 0) {
        RemoveFromParent(path, level);
    } else {
        if (position.index == leaf.Count())
            FixParentKeys(path, level);
        if (level > 0)
            MergeLeaves(path, level);
    }

    // A root with a single child hands the root over to it.
    for (;;) {
        CdxNode& root = file_.Node(*this, root_);
        if (root.leaf || root.Count() != 1)
            break;
        const std::uint32_t child = root.children[0];
        file_.FreePage(root_);
        file_.TreeShrank(*this);
        CdxNode& next = file_.Node(*this, child);
        next.root = true;
        next.left = next.right = kNoPage;
        file_.TouchNode(child);
        root_ = child;
        headerChanged_ = true;
    }
    return true;
}

std::string CdxTag::HeaderBytes(bool dirty) const
{
    std::string bytes(kHeaderSize, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
    PutLe32(p, root_);
    PutLe32(p + 4, this == file_.directory_.get() ? file_.freeHead_ : kNoPage);
    PutLe32(p + 8, version_);
    PutLe16(p + 12, static_cast<std::uint32_t>(format_.keyLength));
    p[14] = options_;
    p[15] = 1;
    std::memcpy(p + kEngineMark, kEngineMagic, sizeof kEngineMagic);
    PutLe32(p + kEngineCollation, collationChecksum_);
    p[kEngineDirty] = dirty ? (staleOnly_ ? kDirtyStale : kDirtyChanging) : 0;
    p[kEngineKeyType] = static_cast<std::uint8_t>(keyType_);
    if (this == file_.directory_.get() && file_.coveredKnown_) {
        p[kEngineCountKnown] = 1;
        PutLe32(p + kEngineRecordCount, file_.covered_);
    }
    // (An earlier version of the engine knows neither the counts nor the
    // marks of this form, nor the page checks: tests write as it did.)
    const bool form = !EarlierEngine();
    if (form)
        p[kEngineForm] = 1;
    if (form && file_.otherWriters_)
        p[kEngineOtherWriters] = 1;
    if (this == file_.directory_.get()) {
        p[kEnginePagesLost] = form && file_.pagesLost_ ? 1 : 0;
        if (form) {
            PutLe32(p + kEngineOwnVersion, version_);
            p[kEngineOwnVersionKnown] = 1;
        }
        if (form && file_.CountsKnown()) {
            p[kEngineCountsKept] = 1;
            PutLe32(p + kEngineFreePages, file_.freePages_);
        }
        if (!dirty) {
            const std::uint64_t session = file_.CleanMarkSession();
            PutLe32(p + kEngineSession, std::uint32_t(session));
            PutLe32(p + kEngineSession + 4, std::uint32_t(session >> 32));
        }
    } else if (form && countKnown_) {
        p[kEngineCountsKept] = 1;
        PutLe32(p + kEngineKeyCount, static_cast<std::uint32_t>(count_));
        PutLe32(p + kEngineTreePages, pages_);
    }
    PutLe16(p + 502, descending_ ? 1 : 0);
    const std::size_t keyText = keyExpression_.size() + 1;
    const std::size_t forText = forExpression_.size() + 1;
    PutLe16(p + 504, static_cast<std::uint32_t>(keyText));  // FOR expression position
    PutLe16(p + 506, static_cast<std::uint32_t>(forText));  // FOR expression length
    PutLe16(p + 508, 0);                                    // key expression position
    PutLe16(p + 510, static_cast<std::uint32_t>(keyText));  // key expression length
    std::memcpy(p + 512, keyExpression_.data(), keyExpression_.size());
    std::memcpy(p + 512 + keyText, forExpression_.data(), forExpression_.size());
    // (The directory's says so of every tree: a tag's own is trusted only then.)
    p[kEnginePageChecks] = form && (this == file_.directory_.get() ? file_.AllChecked() : pageChecks_) ? 1 : 0;
    if (this == file_.directory_.get() && file_.damageFound_)
        p[kEngineDamageFound] = 1;
    p[kEngineCheckKnown] = 1;
    // (Worked out again only when the defining bytes changed.)
    char defining[kDefiningBytes];
    DefiningBytes(p, reinterpret_cast<std::uint8_t*>(defining));
    if (defining_.size() != kDefiningBytes || defining_.compare(0, kDefiningBytes, defining, kDefiningBytes) != 0) {
        defining_.assign(defining, kDefiningBytes);
        definingCheck_ = CdxCrc32(defining, kDefiningBytes);
    }
    PutLe32(p + kEngineCheck, definingCheck_);
    return bytes;
}

}  // namespace dbfcdx
