/*
 * Turns index pages to and from CdxNode and keeps the numbers that say whether a node still fits a
 * page. An interior page holds whole keys, each with a big-endian record number and child. A leaf
 * packs each key's record number, duplicate count (bytes shared with the key before) and trailing
 * count (pad bytes dropped) into fixed-width entries after its header, and stores the rest of each
 * key from the page's end downwards. A node keeps its leaf counts, data byte total and or-ed
 * record numbers valid while `countsFor` equals `keys.size()`; the insert, remove and split hooks
 * keep them in step or mark them unknown, and the in-place patches use them only when they are
 * valid. Pages can carry a 32-bit check in their free bytes, mixed with the page's offset and
 * owner.
 */
#include "platform/dbf/cdx_page.h"

#include "platform/dbf/cdx_bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace dbfcdx {

namespace {

// Leaf header: attributes (0-1), key count (2-3), left and right links (4-11), free bytes (12-13),
// record number mask (14-17), duplicate and trailing masks (18, 19), their bit widths (20-22) and
// entry size (23); an interior header has only the first four fields.
constexpr int kLeafHeader = 24;
constexpr int kInteriorHeader = 12;

// Bits needed to hold the value: 0 gives 0, 10 gives 4, 256 gives 9.
int BitsFor(std::uint64_t value) { return static_cast<int>(std::bit_width(value)); }

[[noreturn]] void Fail(std::uint32_t offset, const std::string& what)
{
    throw CdxError("Indexseite " + std::to_string(offset) + " ist beschädigt: " + what);
}

// The duplicate count of a leaf key whose trailing count is known.
int LeafDuplicates(std::string_view previous, std::string_view key, std::uint8_t padByte, int trailing)
{
    int duplicates = 0;
    // The shared run stops before the key's own trailing pad bytes and at the previous key's end;
    // with no previous key (empty view) it is 0. Key length 10 with 4 trailing pad bytes allows at
    // most 6 duplicates.
    const int limit = std::min(static_cast<int>(previous.size()), static_cast<int>(key.size()) - trailing);
    // memcpy reads the words without any alignment need; the byte loop after it finishes the run
    // exactly up to `limit`.
    for (std::uint64_t a, b; duplicates + 8 <= limit; duplicates += 8) {
        std::memcpy(&a, previous.data() + duplicates, 8);
        std::memcpy(&b, key.data() + duplicates, 8);
        if (a != b)
            break;
    }
    while (duplicates < limit && previous[duplicates] == key[duplicates])
        ++duplicates;
    // Never share the previous key's trailing pad bytes: its stored bytes end
    // where they begin, and readers that restore trailing bytes as zeros
    // (not as the pad byte) would read other keys than ours.
    // (Only a shared run that ends in a pad byte can reach into them.)
    if (duplicates == 0 || static_cast<std::uint8_t>(previous[duplicates - 1]) != padByte)
        return duplicates;
    // Previous "AB␣␣" and key "AB␣Z" (pad ␣) share 3 bytes, but the run reaches the previous key's
    // trailing pads, so it backs off to 2 and the key stores "␣Z" itself; with previous "A␣␣B" the
    // pads are not trailing and 3 stays.
    int end = static_cast<int>(previous.size());
    while (end > duplicates && static_cast<std::uint8_t>(previous[end - 1]) == padByte)
        --end;
    if (end == duplicates)
        while (duplicates > 0 && static_cast<std::uint8_t>(previous[duplicates - 1]) == padByte)
            --duplicates;
    return duplicates;
}

// The key at `i` is compared with another key before it now: its trailing
// count (of its own bytes) stays, its duplicate count is worked out again.
CdxLeafCount NewNeighbourAt(const CdxNode& node, const CdxPageFormat& format, std::size_t i, CdxLeafCount count)
{
    const std::size_t keyLength = static_cast<std::size_t>(format.keyLength);
    const std::string_view keys(node.keys);
    // The first key of a node shares nothing with the key before it.
    count.duplicates = static_cast<std::uint8_t>(
        i > 0 ? LeafDuplicates(keys.substr((i - 1) * keyLength, keyLength), keys.substr(i * keyLength, keyLength),
                               format.padByte, count.trailing)
              : 0);
    return count;
}

// Both counts worked out afresh from the key and its neighbour; key 0 gets an empty neighbour and
// so 0 duplicates.
CdxLeafCount CountsAt(const CdxNode& node, const CdxPageFormat& format, std::size_t i)
{
    const int keyLength = format.keyLength;
    const std::string_view keys(node.keys);
    int dup = 0, trail = 0;
    CdxLeafCounts(i > 0 ? keys.substr((i - 1) * keyLength, keyLength) : std::string_view(),
                  keys.substr(i * keyLength, keyLength), format.padByte, dup, trail);
    return {static_cast<std::uint8_t>(dup), static_cast<std::uint8_t>(trail)};
}

// Key data bytes one key takes on the page: key length 10, 2 shared and 4 trailing leave 4.
std::size_t Stored(const CdxPageFormat& format, CdxLeafCount count)
{
    return std::size_t(format.keyLength - count.duplicates - count.trailing);
}

// A number with the highest bit of the greatest record number set (and no
// higher one), which is all the entry layout needs: the record numbers
// or-ed, eight bytes at a time.
std::uint32_t RecnoBits(const CdxNode& node)
{
    const std::uint32_t* recnos = node.recnos.data();
    const std::size_t count = node.recnos.size();
    std::uint64_t a = 0, b = 0;
    std::size_t i = 0;
    // Two record numbers per 64-bit word into two accumulators; or-ing both halves together
    // afterwards makes the host's byte order irrelevant. The last loop takes the up to three
    // numbers left.
    for (; i + 4 <= count; i += 4) {
        std::uint64_t x, y;
        std::memcpy(&x, recnos + i, 8);
        std::memcpy(&y, recnos + i + 2, 8);
        a |= x;
        b |= y;
    }
    a |= b;
    // Record numbers 5 and 2 give 7, whose bit width 3 equals that of the greatest, 5.
    std::uint32_t bits = static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(a >> 32);
    for (; i < count; ++i)
        bits |= recnos[i];
    return bits;
}

// The node's counts, worked out again unless they are kept.
const CdxLeafCount* LeafCounts(const CdxNode& node, const CdxPageFormat& format)
{
    // `countsFor` equal to the key bytes marks counts, `dataBytes` and `recnoBits` as kept;
    // `kUnknownSize` or any other value forces this full pass.
    if (node.countsFor == node.keys.size())
        return node.counts.data();
    const std::size_t count = node.keys.size() / format.keyLength;
    // All three kept values are set together, so a later check of `countsFor` covers each of them.
    node.counts.resize(count);
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        node.counts[i] = CountsAt(node, format, i);
        total += Stored(format, node.counts[i]);
    }
    node.dataBytes = total;
    node.recnoBits = RecnoBits(node);
    node.countsFor = node.keys.size();
    return node.counts.data();
}

std::size_t LeafDataBytes(const CdxNode& node, const CdxPageFormat& format)
{
    LeafCounts(node, format);
    return node.dataBytes;
}

}  // namespace

CdxLeafLayout CdxLeafLayoutFor(int keyLength, std::uint32_t maxRecno)
{
    CdxLeafLayout layout;
    // Example: key length 10 gives 4 count bits, record 1000 needs 10 bits, 18 in all, so 3 bytes
    // per entry with 16 record number bits; key length 240 and record 2^24 give 8 count bits, 41
    // bits, 6 bytes and 32 record bits.
    layout.countBits = BitsFor(static_cast<std::uint64_t>(keyLength));
    // A greatest record number of 0 still gets one bit; the counts get bit_width(keyLength) bits
    // each, enough for a count equal to the whole key length.
    const int needed = std::max(BitsFor(maxRecno), 1) + 2 * layout.countBits;
    // Entries never take fewer than 3 bytes.
    layout.entryBytes = std::max(3, (needed + 7) / 8);
    // At most 32 record number bits (the mask is 4 bytes); bits left over
    // stay unused.
    layout.recnoBits = std::min(32, 8 * layout.entryBytes - 2 * layout.countBits);
    return layout;
}

void CdxLeafCounts(std::string_view previous, std::string_view key, std::uint8_t padByte,
                   int& duplicates, int& trailing)
{
    // Eight bytes at a time first: keys are often long and mostly blank.
    const int length = static_cast<int>(key.size());
    // The pad byte repeated in all eight bytes of a word.
    const std::uint64_t pad8 = 0x0101010101010101ull * padByte;
    trailing = 0;
    // Trailing pads are counted from the key's end; an all-pad key gets trailing equal to its
    // length and so 0 duplicates.
    for (std::uint64_t word; trailing + 8 <= length; trailing += 8) {
        std::memcpy(&word, key.data() + length - trailing - 8, 8);
        if (word != pad8)
            break;
    }
    while (trailing < length && static_cast<std::uint8_t>(key[length - 1 - trailing]) == padByte)
        ++trailing;
    duplicates = LeafDuplicates(previous, key, padByte, trailing);
}

std::size_t CdxLeafDataBytes(const CdxNode& node, const CdxPageFormat& format)
{
    return LeafDataBytes(node, format);
}

void CdxLeafKeyInserted(const CdxNode& node, const CdxPageFormat& format, std::size_t i)
{
    const std::size_t keyLength = static_cast<std::size_t>(format.keyLength);
    // The new key must already be in `keys` and `recnos` while the kept counts still describe one
    // key less; any other state drops the kept counts so the next LeafCounts works them out in
    // full.
    if (node.countsFor == CdxNode::kUnknownSize || node.countsFor + keyLength != node.keys.size() ||
        node.recnos.size() * keyLength != node.keys.size()) {
        node.countsFor = CdxNode::kUnknownSize;
        return;
    }
    // A new record number can only widen the or-ed value, so or-ing it in keeps its bit width
    // right.
    node.recnoBits |= node.recnos[i];
    const CdxLeafCount own = CountsAt(node, format, i);
    node.counts.insert(node.counts.begin() + static_cast<std::ptrdiff_t>(i), own);
    node.dataBytes += Stored(format, own);
    // The key after the new one now follows it, so its duplicate count can change while its
    // trailing count stays.
    if ((i + 1) * keyLength < node.keys.size()) {
        // The next key is compared with the new one now.
        node.dataBytes -= Stored(format, node.counts[i + 1]);
        node.counts[i + 1] = NewNeighbourAt(node, format, i + 1, node.counts[i + 1]);
        node.dataBytes += Stored(format, node.counts[i + 1]);
    }
    node.countsFor = node.keys.size();
}

void CdxLeafKeyRemoved(const CdxNode& node, const CdxPageFormat& format, std::size_t i)
{
    const std::size_t keyLength = static_cast<std::size_t>(format.keyLength);
    // The key must already be gone from `keys` and `recnos` while the kept counts still include
    // it.
    if (node.countsFor == CdxNode::kUnknownSize || node.countsFor != node.keys.size() + keyLength ||
        node.recnos.size() * keyLength != node.keys.size()) {
        node.countsFor = CdxNode::kUnknownSize;
        return;
    }
    // An or cannot take one record number back out, so the value is rebuilt from all of them.
    node.recnoBits = RecnoBits(node);
    node.dataBytes -= Stored(format, node.counts[i]);
    node.counts.erase(node.counts.begin() + static_cast<std::ptrdiff_t>(i));
    // A key now sits at `i` (the one after the removed key) and follows key `i - 1` instead.
    if (i * keyLength < node.keys.size()) {
        // The key after the removed one is compared with the one before it.
        node.dataBytes -= Stored(format, node.counts[i]);
        node.counts[i] = NewNeighbourAt(node, format, i, node.counts[i]);
        node.dataBytes += Stored(format, node.counts[i]);
    }
    node.countsFor = node.keys.size();
}

std::size_t CdxNodeBytes(const CdxNode& node, const CdxPageFormat& format)
{
    // Interior entries are the whole key plus two four-byte numbers each.
    if (!node.leaf)
        return kInteriorHeader + node.Count() * (format.keyLength + 8);
    const std::size_t data = LeafDataBytes(node, format);
    const CdxLeafLayout layout = CdxLeafLayoutFor(format.keyLength, node.recnoBits);
    // Example: 30 keys of 3-byte entries with 120 data bytes take 24 + 90 + 120 = 234 bytes.
    return kLeafHeader + node.Count() * layout.entryBytes + data;
}

bool CdxNodeFits(const CdxNode& node, const CdxPageFormat& format)
{
    // Interior nodes are held to CdxInteriorFill keys; leaves to kPageRoom bytes.
    if (!node.leaf)
        return node.Count() <= static_cast<std::size_t>(CdxInteriorFill(format.keyLength));
    const std::size_t data = LeafDataBytes(node, format);
    const CdxLeafLayout layout = CdxLeafLayoutFor(format.keyLength, node.recnoBits);
    return kLeafHeader + node.Count() * layout.entryBytes + data <= kPageRoom;
}

// Bytes a leaf would take if it held only keys `first` to `end - 1`, with the entry width that
// range's greatest record number needs; an empty range takes the header alone.
std::size_t CdxLeafRangeBytes(const CdxNode& node, const CdxPageFormat& format, std::size_t first, std::size_t end)
{
    const CdxLeafCount* counts = LeafCounts(node, format);
    std::uint32_t maxRecno = 0;
    std::size_t data = 0;
    for (std::size_t k = first; k < end; ++k) {
        maxRecno = std::max(maxRecno, node.recnos[k]);
        data += Stored(format, counts[k]);
    }
    // Kept duplicate counts shrink the first key's data, so its shared bytes are added back.
    if (first < end)
        data += counts[first].duplicates;  // the first key of a leaf shares nothing
    return kLeafHeader + (end - first) * CdxLeafLayoutFor(format.keyLength, maxRecno).entryBytes + data;
}

void CdxLeafSplitCounts(const CdxNode& left, const CdxNode& right, const CdxPageFormat& format, std::size_t at)
{
    // `left` must still hold the counts of both halves together, with its keys and record numbers
    // already cut at `at` and `right` holding the rest; otherwise both nodes drop their kept
    // counts.
    if (left.countsFor != left.keys.size() + right.keys.size() || left.counts.size() < at ||
        left.recnos.size() != at || left.recnos.size() * format.keyLength != left.keys.size() ||
        right.recnos.size() * format.keyLength != right.keys.size()) {
        left.countsFor = right.countsFor = CdxNode::kUnknownSize;
        return;
    }
    right.counts.assign(left.counts.begin() + static_cast<std::ptrdiff_t>(at), left.counts.end());
    // The right node's first key now starts a leaf and stores all its non-trailing bytes.
    if (!right.counts.empty())
        right.counts[0].duplicates = 0;
    left.counts.resize(at);
    for (const CdxNode* node : {&left, &right}) {
        std::size_t data = 0;
        for (const CdxLeafCount& count : node->counts)
            data += Stored(format, count);
        node->dataBytes = data;
        node->recnoBits = RecnoBits(*node);
        node->countsFor = node->keys.size();
    }
}

bool CdxEncodePage(const CdxNode& node, const CdxPageFormat& format, std::uint8_t* page)
{
    const int keyLength = format.keyLength;
    // Cleared first, so an interior page has zero bytes after its entries.
    std::memset(page, 0, kPageSize);
    // Attribute bit 1 marks the root, bit 2 a leaf; header numbers are little-endian.
    PutLe16(page, (node.root ? 1 : 0) | (node.leaf ? 2 : 0));
    PutLe16(page + 2, static_cast<std::uint32_t>(node.Count()));
    PutLe32(page + 4, node.left);
    PutLe32(page + 8, node.right);
    if (!node.leaf) {
        // false when the keys do not fit, with the page already cleared.
        if (node.Count() > static_cast<std::size_t>(CdxInteriorCapacity(keyLength)))
            return false;
        for (std::size_t i = 0; i < node.Count(); ++i) {
            std::uint8_t* entry = page + kInteriorHeader + i * (keyLength + 8);
            std::memcpy(entry, node.keys.data() + i * keyLength, keyLength);
            // Interior record numbers and children are big-endian, unlike the header.
            PutBe32(entry + keyLength, node.recnos[i]);
            PutBe32(entry + keyLength + 4, node.children[i]);
        }
        return true;
    }
    // Leaves use the node's kept counts, worked out first when stale.
    return CdxEncodeLeaf(node, format, LeafCounts(node, format), page);
}

bool CdxEncodeLeaf(const CdxNode& node, const CdxPageFormat& format, const CdxLeafCount* counts,
                   std::uint8_t* page)
{
    const int keyLength = format.keyLength;
    std::size_t data = 0;
    // The data total comes from the `counts` passed in, not from the node's kept total.
    for (std::size_t i = 0; i < node.Count(); ++i)
        data += keyLength - counts[i].duplicates - counts[i].trailing;
    const CdxLeafLayout layout = CdxLeafLayoutFor(keyLength, RecnoBits(node));
    const std::size_t entries = node.Count() * layout.entryBytes;
    // false before the page is touched; otherwise every byte of the page is written below, so it
    // need not be cleared first.
    if (kLeafHeader + entries + data > kPageSize)
        return false;
    PutLe16(page, (node.root ? 1 : 0) | 2);
    PutLe16(page + 2, static_cast<std::uint32_t>(node.Count()));
    PutLe32(page + 4, node.left);
    PutLe32(page + 8, node.right);
    // Free bytes: what is left between the entries and the key data, which decoding compares with
    // the keys it reads.
    PutLe16(page + 12, static_cast<std::uint32_t>(kPageSize - kLeafHeader - entries - data));
    PutLe32(page + 14, static_cast<std::uint32_t>((std::uint64_t{1} << layout.recnoBits) - 1));
    page[18] = static_cast<std::uint8_t>((1u << layout.countBits) - 1);
    page[19] = page[18];
    page[20] = static_cast<std::uint8_t>(layout.recnoBits);
    page[21] = static_cast<std::uint8_t>(layout.countBits);
    page[22] = static_cast<std::uint8_t>(layout.countBits);
    page[23] = static_cast<std::uint8_t>(layout.entryBytes);
    // The entries are packed eight bytes at a time into a buffer with room
    // to spare (each store reaches past its entry; the next one overwrites
    // that), the key data goes from the page's end downwards, and only the
    // free space between them is cleared.
    std::uint8_t packedEntries[kPageSize + 8];
    std::size_t end = kPageSize;
    // Each entry holds the record number in its low bits, the duplicate count above it and the
    // trailing count above that: record 1000, 2 shared and 4 trailing with 16 record bits and 4
    // count bits give 1000 | 2 << 16 | 4 << 20.
    const int dupShift = layout.recnoBits, trailShift = layout.recnoBits + layout.countBits;
    for (std::size_t i = 0; i < node.Count(); ++i) {
        const int dup = counts[i].duplicates, trail = counts[i].trailing;
        const std::uint64_t packed = std::uint64_t{node.recnos[i]} | std::uint64_t(dup) << dupShift |
                                     std::uint64_t(trail) << trailShift;
        std::uint8_t* entry = packedEntries + i * layout.entryBytes;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(entry, &packed, 8);
        } else {
            // Least significant byte first, the same bytes the little-endian memcpy stores.
            for (int b = 0; b < 8; ++b)
                entry[b] = static_cast<std::uint8_t>(packed >> (8 * b));
        }
        const std::size_t stored = keyLength - dup - trail;
        // The first key's data ends at the page's end; each later key's data lies just below the
        // one before.
        end -= stored;
        std::memcpy(page + end, node.keys.data() + i * keyLength + dup, stored);
    }
    std::memcpy(page + kLeafHeader, packedEntries, entries);
    std::memset(page + kLeafHeader + entries, 0, end - kLeafHeader - entries);
    return true;
}

namespace {

// What the patches need of a leaf page as it stands.
struct LeafPage {
    // The encoded page the patches change in place.
    std::uint8_t* page;
    CdxLeafLayout layout;
    // Key count as the page states it, which is one more or one less than the node's.
    std::size_t count;
    // Where the page's key data begins: header, entries and stated free bytes.
    std::size_t dataStart;

    // Entries are read byte by byte, least significant first, as many bytes as the layout gives.
    std::uint64_t Entry(std::size_t i) const
    {
        std::uint64_t packed = 0;
        const std::uint8_t* entry = page + kLeafHeader + i * layout.entryBytes;
        for (int b = 0; b < layout.entryBytes; ++b)
            packed |= std::uint64_t{entry[b]} << (8 * b);
        return packed;
    }
    // Key data bytes of entry i as encoded.
    std::size_t Stored(std::size_t i, int keyLength) const
    {
        // Both counts are taken with the duplicate width, which OpenLeafPage matches to the
        // layout.
        const std::uint64_t packed = Entry(i);
        const std::uint64_t mask = (std::uint64_t{1} << layout.countBits) - 1;
        const auto dup = static_cast<int>((packed >> layout.recnoBits) & mask);
        const auto trail = static_cast<int>((packed >> (layout.recnoBits + layout.countBits)) & mask);
        return std::size_t(keyLength - dup - trail);
    }
    void PutEntry(std::size_t i, std::uint32_t recno, CdxLeafCount count)
    {
        // Only `entryBytes` bytes are written, so the next entry stays intact.
        const std::uint64_t packed = std::uint64_t{recno} | std::uint64_t(count.duplicates) << layout.recnoBits |
                                     std::uint64_t(count.trailing) << (layout.recnoBits + layout.countBits);
        std::uint8_t* entry = page + kLeafHeader + i * layout.entryBytes;
        for (int b = 0; b < layout.entryBytes; ++b)
            entry[b] = static_cast<std::uint8_t>(packed >> (8 * b));
    }
};

// The page as a leaf in the layout the node needs now; false when it is
// not one or its layout differs.
bool OpenLeafPage(const CdxNode& node, const CdxPageFormat& format, std::uint8_t* page, LeafPage& leaf)
{
    // Needs the node's kept counts valid and one for each key, and a page whose attributes mark a
    // leaf.
    if (!node.leaf || node.countsFor != node.keys.size() || node.counts.size() != node.Count() ||
        (Le16(page) & 2) == 0)
        return false;
    leaf.page = page;
    // The layout comes from the node's record numbers now: when a new record number needs more
    // bits or a removal lets fewer do, the widths differ and the caller has to encode the whole
    // page.
    leaf.layout = CdxLeafLayoutFor(format.keyLength, RecnoBits(node));
    if (page[20] != leaf.layout.recnoBits || page[21] != leaf.layout.countBits ||
        page[23] != leaf.layout.entryBytes)
        return false;
    leaf.count = Le16(page + 2);
    leaf.dataStart = kLeafHeader + leaf.count * leaf.layout.entryBytes + Le16(page + 12);
    // A free byte count reaching past the page refuses the patch.
    return leaf.dataStart <= kPageSize;
}

// Common end of both patches: the key data from key `i` on is laid out
// anew. `oldTailStart`..`oldTailEnd` holds the data of the keys behind the
// ones rewritten (unchanged bytes), `rewritten` the keys from `i` whose
// data is written from the node.
bool FinishLeafPatch(const CdxNode& node, const CdxPageFormat& format, LeafPage& leaf, std::size_t i,
                     std::size_t keyEnd, std::size_t rewritten, std::size_t oldTailStart, std::size_t oldTailEnd)
{
    const int keyLength = format.keyLength;
    std::size_t written = 0;
    // Data bytes of the rewritten keys, from the node's counts.
    for (std::size_t k = i; k < i + rewritten; ++k)
        written += Stored(format, node.counts[k]);
    const std::size_t tail = oldTailEnd - oldTailStart;
    const std::size_t entriesEnd = kLeafHeader + node.Count() * leaf.layout.entryBytes;
    // Keys before `i` keep their place above `keyEnd`, the rewritten keys go below it and the
    // moved tail below those; all of it must stay above the entries' new end.
    if (keyEnd < entriesEnd + tail + written)
        return false;  // the leaf no longer fits (it is split next)
    const std::size_t newEnd = keyEnd - written;
    const std::size_t newStart = newEnd - tail;
    // The tail moves before the rewritten keys are written: after an insert their bytes reach
    // lower than before and would cover the old tail. memmove allows the overlap of old and new
    // tail.
    std::memmove(leaf.page + newStart, leaf.page + oldTailStart, tail);
    std::size_t end = keyEnd;
    for (std::size_t k = i; k < i + rewritten; ++k) {
        const std::size_t stored = Stored(format, node.counts[k]);
        end -= stored;
        std::memcpy(leaf.page + end, node.keys.data() + k * keyLength + node.counts[k].duplicates, stored);
    }
    // The gap between entries and key data is cleared and its size stored anew as the free byte
    // count.
    std::memset(leaf.page + entriesEnd, 0, newStart - entriesEnd);
    PutLe16(leaf.page + 2, static_cast<std::uint32_t>(node.Count()));
    PutLe16(leaf.page + 12, static_cast<std::uint32_t>(newStart - entriesEnd));
    return true;
}

// Where the key data of key `i` ends (the keys before it are unchanged).
std::size_t KeyDataEnd(const CdxNode& node, const CdxPageFormat& format, std::size_t i)
{
    // Keys before `i` keep their counts, so their data ends where it ended before: with 4 and 6
    // stored bytes, key 2's data ends at kPageSize - 10.
    std::size_t end = kPageSize;
    for (std::size_t k = 0; k < i; ++k)
        end -= Stored(format, node.counts[k]);
    return end;
}

}  // namespace

bool CdxPatchLeafInsert(const CdxNode& node, const CdxPageFormat& format, std::size_t i, std::uint8_t* page)
{
    LeafPage leaf{};
    // The node must hold the inserted key at `i` and the page the keys from before the insert.
    if (!OpenLeafPage(node, format, page, leaf) || leaf.count + 1 != node.Count() || i >= node.Count())
        return false;
    const int keyLength = format.keyLength;
    const std::size_t keyEnd = KeyDataEnd(node, format, i);
    // Before the insert, key i (now i + 1) ended at keyEnd; the keys behind
    // it keep their bytes.
    const std::size_t oldNext = i < leaf.count ? leaf.Stored(i, keyLength) : 0;
    if (keyEnd < leaf.dataStart + oldNext)
        return false;
    const std::size_t oldTailEnd = keyEnd - oldNext;
    // The new key plus, when one follows, the key after it.
    const std::size_t rewritten = i + 1 < node.Count() ? 2 : 1;
    const int entryBytes = leaf.layout.entryBytes;
    // The entries from i on move one place back (into the free space).
    if (kLeafHeader + node.Count() * entryBytes > leaf.dataStart)
        return false;
    // Entries from `i` on move one slot up; the next loop writes the new entry and its successor's
    // changed counts.
    std::memmove(page + kLeafHeader + (i + 1) * entryBytes, page + kLeafHeader + i * entryBytes,
                 (leaf.count - i) * entryBytes);
    for (std::size_t k = i; k < i + rewritten; ++k)
        leaf.PutEntry(k, node.recnos[k], node.counts[k]);
    // The tail runs from the page's lowest key data up to the old next key's data.
    return FinishLeafPatch(node, format, leaf, i, keyEnd, rewritten, leaf.dataStart, oldTailEnd);
}

bool CdxPatchLeafRemove(const CdxNode& node, const CdxPageFormat& format, std::size_t i, std::uint8_t* page)
{
    LeafPage leaf{};
    // The node must lack key `i` while the page still holds it; `i` equal to the node's count
    // means the last key went.
    if (!OpenLeafPage(node, format, page, leaf) || leaf.count != node.Count() + 1 || i > node.Count())
        return false;
    const int keyLength = format.keyLength;
    const std::size_t keyEnd = KeyDataEnd(node, format, i);
    // Before the removal, keys i and i + 1 ended at keyEnd; the keys behind
    // them keep their bytes.
    std::size_t oldTailEnd = keyEnd - leaf.Stored(i, keyLength);
    if (i + 1 < leaf.count)
        oldTailEnd -= leaf.Stored(i + 1, keyLength);
    // A subtraction that wrapped below zero shows as a value above `keyEnd` and is refused like
    // one below the data start.
    if (oldTailEnd < leaf.dataStart || oldTailEnd > keyEnd)
        return false;
    // No key follows when the last one was removed.
    const std::size_t rewritten = i < node.Count() ? 1 : 0;
    const int entryBytes = leaf.layout.entryBytes;
    // Entries after the removed one move one slot down over it.
    std::memmove(page + kLeafHeader + i * entryBytes, page + kLeafHeader + (i + 1) * entryBytes,
                 (leaf.count - i - 1) * entryBytes);
    if (rewritten)
        leaf.PutEntry(i, node.recnos[i], node.counts[i]);
    return FinishLeafPatch(node, format, leaf, i, keyEnd, rewritten, leaf.dataStart, oldTailEnd);
}

// Reads only the record numbers and sibling links of a leaf, without rebuilding keys; damage
// raises CdxError through Fail.
void CdxLeafRecords(const std::uint8_t* page, std::uint32_t offset, std::vector<std::uint32_t>& records,
                    std::uint32_t& left, std::uint32_t& right)
{
    records.clear();
    const std::uint16_t attributes = Le16(page);
    // Only attribute values 2 and 3 are leaves.
    if (attributes > 3 || !(attributes & 2))
        Fail(offset, "Blattverweis zeigt auf inneren Knoten");
    const std::size_t count = Le16(page + 2);
    left = Le32(page + 4);
    right = Le32(page + 8);
    const int recnoBits = page[20], dupBits = page[21], trailBits = page[22];
    const int entryBytes = page[23];
    // The same width checks as CdxDecodePage, so no shift exceeds 64 bits and an entry holds all
    // three fields.
    if (entryBytes < 1 || entryBytes > 8 || recnoBits < 1 || recnoBits > 32 || dupBits > 16 || trailBits > 16 ||
        recnoBits + dupBits + trailBits > 8 * entryBytes)
        Fail(offset, "ungültige Bitbreiten im Blattknoten");
    if (kLeafHeader + count * entryBytes > kPageSize)
        Fail(offset, "zu viele Schlüssel im Blattknoten");
    const std::uint64_t mask = (std::uint64_t{1} << recnoBits) - 1;
    records.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t packed = 0;
        const std::uint8_t* entry = page + kLeafHeader + i * entryBytes;
        for (int b = 0; b < entryBytes; ++b)
            packed |= std::uint64_t{entry[b]} << (8 * b);
        records[i] = static_cast<std::uint32_t>(packed & mask);
        // Record number 0 never appears in a sound leaf.
        if (records[i] == 0)
            Fail(offset, "Satznummer 0");
    }
}

namespace {

// Where a page keeps its check: the four bytes after its entries, when they
// are free (0: no room for it).
std::size_t CheckSlot(const std::uint8_t* page, int keyLength)
{
    const std::uint16_t attributes = Le16(page);
    const std::size_t count = Le16(page + 2);
    if (attributes > 3)
        return 0;
    // A leaf's slot ends at its key data; an interior page's at the page end.
    std::size_t slot = 0, end = kPageSize;
    if (attributes & 2) {
        slot = kLeafHeader + count * page[23];
        end = slot + Le16(page + 12);  // where the key data begin
    } else {
        slot = kInteriorHeader + count * static_cast<std::size_t>(keyLength + 8);
    }
    // Needs room for the whole check before the key data and a free count within the page; 0
    // serves as "no slot" because a real slot always lies past a header.
    return slot + kPageCheckBytes <= end && end <= kPageSize ? slot : 0;
}

std::uint64_t LoadLe64(const std::uint8_t* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    // Words are read little-endian on every host, so a page gets the same check everywhere.
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return w;
}

// Four lanes of multiply and shift over the page's words: each step is one
// to one in the word it takes, so a change of any one word always changes
// its lane.
std::uint32_t PageHash(const std::uint8_t* page, std::size_t slot, std::uint32_t offset, std::uint32_t owner)
{
    alignas(8) std::uint8_t bytes[kPageSize];
    // The slot is cleared in a copy, so the stored check does not feed into itself and the page
    // stays unchanged.
    std::memcpy(bytes, page, kPageSize);
    std::memset(bytes + slot, 0, kPageCheckBytes);
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
    // Offset, owner and slot seed the lanes, so the same bytes at another offset or under another
    // owner give another check.
    std::uint64_t lanes[4] = {offset * k + 1, owner * k + 2, slot * k + 3, 0x6A09E667F3BCC909ull};
    // Each round takes 32 bytes, one word per lane.
    for (std::size_t i = 0; i < kPageSize; i += 32) {
        for (int l = 0; l < 4; ++l) {
            const std::uint64_t x = (lanes[l] ^ LoadLe64(bytes + i + 8 * l)) * k;
            lanes[l] = x ^ (x >> 29);
        }
    }
    // The lanes are mixed into one word and folded down to 32 bits.
    std::uint64_t h = lanes[0] ^ lanes[1] * 0xFF51AFD7ED558CCDull ^ lanes[2] * 0xC4CEB9FE1A85EC53ull ^
                      std::rotl(lanes[3], 32);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
}

}  // namespace

bool CdxStampPage(std::uint8_t* page, std::uint32_t offset, std::uint32_t owner, int keyLength)
{
    const std::size_t slot = CheckSlot(page, keyLength);
    // A page without a free slot stays unstamped.
    if (slot == 0)
        return false;
    PutLe32(page + slot, PageHash(page, slot, offset, owner));
    return true;
}

bool CdxPageCheckHolds(const std::uint8_t* page, std::uint32_t offset, std::uint32_t owner, int keyLength)
{
    const std::size_t slot = CheckSlot(page, keyLength);
    // A page with no slot never passes.
    return slot != 0 && Le32(page + slot) == PageHash(page, slot, offset, owner);
}

CdxNode CdxDecodePage(const std::uint8_t* page, const CdxPageFormat& format, std::uint32_t offset,
                      bool* freeBytesExact)
{
    const int keyLength = format.keyLength;
    CdxNode node;
    const std::uint16_t attributes = Le16(page);
    if (attributes > 3)
        Fail(offset, "unbekannte Knotenart " + std::to_string(attributes));
    // Attributes other than 0 to 3 were refused above.
    node.root = attributes & 1;
    node.leaf = attributes & 2;
    const std::size_t count = Le16(page + 2);
    node.left = Le32(page + 4);
    node.right = Le32(page + 8);
    node.keys.resize(count * keyLength);
    node.recnos.resize(count);

    if (!node.leaf) {
        // An interior node without keys is damaged.
        if (count == 0 || count > static_cast<std::size_t>(CdxInteriorCapacity(keyLength)))
            Fail(offset, "Schlüsselanzahl " + std::to_string(count) + " im inneren Knoten");
        node.children.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = page + kInteriorHeader + i * (keyLength + 8);
            std::memcpy(node.keys.data() + i * keyLength, entry, keyLength);
            node.recnos[i] = Be32(entry + keyLength);
            node.children[i] = Be32(entry + keyLength + 4);
        }
    } else {
        const int recnoBits = page[20], dupBits = page[21], trailBits = page[22];
        const int entryBytes = page[23];
        if (entryBytes < 1 || entryBytes > 8 || recnoBits < 1 || recnoBits > 32 || dupBits > 16 ||
            trailBits > 16 || recnoBits + dupBits + trailBits > 8 * entryBytes)
            Fail(offset, "ungültige Bitbreiten im Blattknoten");
        // The masks must agree with the bit widths, as CdxEncodeLeaf writes them.
        if (Le32(page + 14) != static_cast<std::uint32_t>((std::uint64_t{1} << recnoBits) - 1) ||
            page[18] != (1u << dupBits) - 1 || page[19] != (1u << trailBits) - 1)
            Fail(offset, "Masken passen nicht zu den Bitbreiten");
        const std::size_t entriesEnd = kLeafHeader + count * entryBytes;
        if (entriesEnd > kPageSize)
            Fail(offset, "zu viele Schlüssel im Blattknoten");
        std::size_t dataStart = kPageSize;
        const std::uint8_t pad = format.padByte;
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t packed = 0;
            const std::uint8_t* entry = page + kLeafHeader + i * entryBytes;
            for (int b = 0; b < entryBytes; ++b)
                packed |= std::uint64_t{entry[b]} << (8 * b);
            const std::uint32_t recno = static_cast<std::uint32_t>(packed & ((std::uint64_t{1} << recnoBits) - 1));
            const int dup = static_cast<int>((packed >> recnoBits) & ((1u << dupBits) - 1));
            const int trail = static_cast<int>((packed >> (recnoBits + dupBits)) & ((1u << trailBits) - 1));
            if (recno == 0)
                Fail(offset, "Satznummer 0");
            // Counts may not exceed the key length, together or alone, and the first key shares
            // nothing.
            if (dup > keyLength || trail > keyLength || dup + trail > keyLength || (i == 0 && dup != 0))
                Fail(offset, "Zählwerte eines Schlüssels passen nicht zur Schlüssellänge");
            const std::size_t stored = keyLength - dup - trail;
            // Key data may not reach down into the entries.
            if (stored > dataStart - entriesEnd)
                Fail(offset, "Schlüsseldaten überlappen die Einträge");
            dataStart -= stored;
            char* key = node.keys.data() + i * keyLength;
            // Shared bytes come from the key before, which this loop has already rebuilt in
            // `node.keys`.
            if (dup)
                std::memcpy(key, key - keyLength, dup);
            std::memcpy(key + dup, page + dataStart, stored);
            // Dropped trailing bytes come back as the format's pad byte.
            std::memset(key + dup + stored, pad, trail);
            node.recnos[i] = recno;
        }
        // This engine's leaves state their free bytes exactly: a key count
        // changed by damage leaves them other than the entries and key data
        // it decodes.
        const bool stated = Le16(page + 12) == dataStart - entriesEnd;
        // Formats marked exact reject a wrong free count; others only report it through
        // `freeBytesExact` when a pointer is given.
        if (format.exact && !stated)
            Fail(offset, "freie Bytes passen nicht zu den Schlüsseln");
        if (freeBytesExact)
            *freeBytesExact = stated;
    }
    // Both node kinds: keys ascend bytewise, and equal keys need strictly ascending record
    // numbers.
    for (std::size_t i = 1; i < count; ++i) {
        const int c = std::memcmp(node.keys.data() + (i - 1) * keyLength, node.keys.data() + i * keyLength,
                                  keyLength);
        if (c > 0 || (c == 0 && node.recnos[i - 1] >= node.recnos[i]))
            Fail(offset, "Schlüssel nicht in Reihenfolge");
    }
    return node;
}

}  // namespace dbfcdx
