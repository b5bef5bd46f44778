// The full check of a CDX file: levels, sibling links, interior keys
// against their subtrees, pages used twice.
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
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace dbfcdx {

using namespace internal;

// Walks the tag's tree breadth-first from its root, keeping one level's pages in left-to-right
// order and gathering the next level from the interior entries' children. Each page is claimed in
// `seen`, one byte per page, which the caller shares across trees. Leaf entries are counted and,
// when `sum` is given, added to it. At the end, the key and page totals are held against the
// header when its counts are known.
void CdxFile::VerifyTag(CdxTag& tag, std::vector<std::uint8_t>& seen, CdxEntrySum* sum)
{
    const int keyLength = tag.format_.keyLength;
    // A tag whose header_ is 0 is named in messages as the tag directory.
    const std::string what = tag.header_ == 0 ? std::string("Das Tag-Verzeichnis") : "Der Index " + tag.name_;
    std::vector<std::uint32_t> level{tag.root_};
    std::size_t count = 0;
    std::uint32_t pages = 0;
    // The depth check ends the walk with an error once it reaches level kMaxDepth + 1.
    for (int depth = 0; !level.empty(); ++depth) {
        if (depth > kMaxDepth)
            throw CdxError(what + " ist zu tief verschachtelt");
        std::vector<std::uint32_t> next;
        std::string lastKey;
        std::uint32_t lastRecno = 0;
        bool haveLast = false;
        bool leafLevel = false;
        for (std::size_t i = 0; i < level.size(); ++i) {
            const std::uint32_t page = level[i];
            const CdxNode& node = Node(tag, page);
            // `seen` is indexed by page offset divided by kPageSize, so the page at offset 3 *
            // kPageSize uses slot 3. at() throws for a page past the vector's end.
            std::uint8_t& mark = seen.at(page / kPageSize);
            if (mark)
                throw CdxError(what + " ist beschädigt: Seite " + std::to_string(page) + " wird mehrfach verwendet");
            mark = 1;
            if (i == 0)
                leafLevel = node.leaf;
            if (node.leaf != leafLevel)
                throw CdxError(what + " ist beschädigt: Blätter auf verschiedenen Ebenen");
            if (node.root != (depth == 0))
                throw CdxError(what + " ist beschädigt: Wurzelkennung falsch gesetzt");
            // Each page's left and right links must name its neighbours in this level's list, and
            // kNoPage at either end. The list comes from the parents' child entries, so the
            // sibling chain has to match the tree.
            if (node.left != (i > 0 ? level[i - 1] : kNoPage) || node.right != (i + 1 < level.size() ? level[i + 1] : kNoPage))
                throw CdxError(what + " ist beschädigt: Geschwisterverweise passen nicht (Seite " + std::to_string(page) + ")");
            // Only the root may be empty, which is how an empty tag looks.
            if (node.Count() == 0 && depth > 0)
                throw CdxError(what + " ist beschädigt: leere Seite " + std::to_string(page));
            for (std::size_t k = 0; k < node.Count(); ++k) {
                const std::string_view key = node.Key(k, keyLength);
                // lastKey and lastRecno carry over from page to page, so order is checked across
                // the whole level. Entries with equal keys must have strictly rising record
                // numbers.
                if (haveLast) {
                    const int c = key.compare(lastKey);
                    if (c < 0 || (c == 0 && node.recnos[k] <= lastRecno))
                        throw CdxError(what + " ist beschädigt: Schlüssel nicht in Reihenfolge");
                }
                // The child's last entry, as key then record number, must not exceed this entry.
                // In a tree with ownTree_ set, the two must be equal.
                if (!node.leaf) {
                    // The entry bounds its child from above, the entry before
                    // it from below.
                    const CdxNode& child = Node(tag, node.children[k]);
                    if (child.Count() > 0) {
                        const std::string_view childLast = child.Key(child.Count() - 1, keyLength);
                        int c = childLast.compare(key);
                        if (c > 0 || (c == 0 && child.recnos.back() > node.recnos[k]))
                            throw CdxError(what + " ist beschädigt: innerer Schlüssel kleiner als sein Teilbaum");
                        // (This engine keeps the entry equal to the child's last one.)
                        if (tag.ownTree_ && (c != 0 || child.recnos.back() != node.recnos[k]))
                            throw CdxError(what + " ist beschädigt: innerer Schlüssel größer als sein Teilbaum");
                        // lastKey still holds the previous entry here, because it is only updated
                        // below. The child's first entry must lie after it. Without a previous
                        // entry the comparison result goes unused.
                        c = child.Key(0, keyLength).compare(lastKey);
                        if (haveLast && (c < 0 || (c == 0 && child.recnos.front() <= lastRecno)))
                            throw CdxError(what + " ist beschädigt: Teilbaum überlappt seinen Vorgänger");
                    }
                    next.push_back(node.children[k]);
                }
                lastKey.assign(key);
                lastRecno = node.recnos[k];
                haveLast = true;
            }
            // Only leaf entries count toward the key total and the sum.
            if (node.leaf) {
                count += node.Count();
                if (sum)
                    for (std::size_t k = 0; k < node.Count(); ++k)
                        sum->Add(node.Key(k, keyLength), node.recnos[k]);
            }
        }
        if (leafLevel && !next.empty())
            throw CdxError(what + " ist beschädigt");
        // pages adds up the pages of every level, to compare with the header's page count.
        pages += static_cast<std::uint32_t>(level.size());
        level = std::move(next);
    }
    if (tag.countKnown_ && tag.count_ != count)
        throw CdxError(what + ": Schlüsselanzahl stimmt nicht");
    // (The directory's header records no page count.)
    if (tag.countKnown_ && &tag != directory_.get() && tag.pages_ != pages)
        throw CdxError(what + ": Seitenanzahl stimmt nicht");
}

// Proves a tag once, since proven_ short-circuits later calls. It uses a fresh `seen`, so only
// pages used twice within this one tree are caught. The table then checks the summed leaf entries
// against its records.
void CdxFile::ProveTree(CdxTag& tag)
{
    if (tag.Proven())
        return;
    if (!table_)
        throw CdxError("Der Index " + tag.name_ + " lässt sich ohne seine Tabelle nicht prüfen");
    std::vector<std::uint8_t> seen(fileEnd_ / kPageSize, 0);
    CdxEntrySum sum;
    sum.perEntry = tag.Unique();
    VerifyTag(tag, seen, &sum);
    table_->HoldAgainstRecords(tag, sum);
    tag.proven_ = true;
}

// Checks in this order: the directory, then each tag's two header pages, then every tag tree, then
// the free list. Finally, when counts are known, it checks that no page is left unaccounted for. A
// header page reused by a tree fails as a double use.
void CdxFile::Verify()
{
    if (fd_ < 0)
        throw CdxError("Die Indexdatei ist geschlossen");
    std::vector<std::uint8_t> seen(fileEnd_ / kPageSize, 0);
    // The first two page slots belong to the file's own header.
    seen[0] = seen[1] = 1;
    VerifyTag(*directory_, seen);
    for (auto& tag : tags_) {
        if (tag->NeedsRebuild())
            throw CdxError(tag->RebuildReason());
        seen.at(tag->header_ / kPageSize) = 1;
        seen.at(tag->header_ / kPageSize + 1) = 1;
    }
    for (auto& tag : tags_)
        VerifyTag(*tag, seen);
    // The free list's length, and every page in a tree, a header or the
    // free list (but where the file records pages lost).
    std::uint32_t free = 0;
    const std::uint32_t pages = static_cast<std::uint32_t>(fileEnd_ / kPageSize);
    // The loop stops after pages + 1 steps even if the links never end. A loop back onto a page
    // already seen fails sooner, through the `seen` check.
    for (std::uint32_t page = freeHead_; page != kNoPage && free <= pages; ++free) {
        if (page % kPageSize != 0 || page >= fileEnd_ || seen.at(page / kPageSize))
            throw CdxError("Die Freiliste der Indexdatei führt auf eine belegte oder ungültige Seite");
        seen.at(page / kPageSize) = 1;
        // A page listed in pendingFree_ takes its next link from that map rather than from the
        // file. Otherwise the link is the page's first 4 bytes, read little-endian, where 0 ends
        // the list.
        const auto pending = pendingFree_.find(page);
        if (pending != pendingFree_.end()) {
            page = pending->second;
        } else {
            std::uint8_t link[4];
            ReadAt(page, link, sizeof link);
            page = Le32(link);
            if (page == 0)
                page = kNoPage;
        }
    }
    if (freePagesKnown_ && free != freePages_)
        throw CdxError("Die Freiliste der Indexdatei hat " + std::to_string(free) + " Seiten, ihr Kopf nennt " +
                       std::to_string(freePages_));
    // Unless the file records lost pages, every page slot must be marked by a tree, a header or
    // the free list.
    if (!pagesLost_ && CountsKnown() && std::count(seen.begin(), seen.end(), 1) != pages)
        throw CdxError("Die Indexdatei hat Seiten, die zu keinem Index und nicht zur Freiliste gehören");
    TrimCache();
}

}  // namespace dbfcdx
