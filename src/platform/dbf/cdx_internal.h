// Layout constants and small helpers shared by the parts of the CDX code
// (cdx_file.cpp: file, headers, cache and flush; cdx_tree.cpp: seeks and
// changes of one tag's tree; cdx_build.cpp: tag builds; cdx_verify.cpp: the
// full check). Not for use outside them.
#pragma once

#include "platform/dbf/cdx_file.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace dbfcdx::internal {

inline constexpr std::uint32_t kHeaderSize = 1024;
inline constexpr int kDirectoryKeyLength = 10;
inline constexpr std::size_t kCacheLimit = 2048;  // decoded pages kept between calls
inline constexpr int kMaxDepth = 64;

// Bytes of a tag header that other programs leave alone (reserved area):
// our mark, the checksum of the sort-weight table, the dirty mark, the key type.
inline constexpr std::size_t kEngineMark = 472;
inline constexpr char kEngineMagic[4] = {'L', 'X', 'C', 'D'};
inline constexpr std::size_t kEngineCollation = 476;
inline constexpr std::size_t kEngineDirty = 480;
// The dirty mark's values: the tree is being changed (what a crash leaves
// of it is not followed), or the tag missed changes of the table while it
// was set aside (its tree is whole).
inline constexpr std::uint8_t kDirtyChanging = 1;
inline constexpr std::uint8_t kDirtyStale = 2;
inline constexpr std::size_t kEngineKeyType = 481;
// Directory header only: 1 when the record count below is recorded, and the
// table's record count the tags covered when the file was last flushed.
inline constexpr std::size_t kEngineCountKnown = 482;
inline constexpr std::size_t kEngineRecordCount = 484;
// Every header: 1 when the checksum below is recorded, and the CRC-32 of
// the bytes that define the tree (DefinitionChecksum): a flipped bit in a
// key expression, an option or the order flag would read as another tag.
inline constexpr std::size_t kEngineCheckKnown = 483;
inline constexpr std::size_t kEngineCheck = 488;
// Every header: 1 when every page of the tree carries its check (a tree this
// engine built; see CdxStampPage).
inline constexpr std::size_t kEnginePageChecks = 492;
// Directory header only: 1 when a process found a tree of the file damaged
// and could not make the file anew (another program used the table).
inline constexpr std::size_t kEngineDamageFound = 493;
// The counts and marks below lie in bytes that no xBase program's header
// layout names (456-463; another runtime reads a code page and a case flag
// at 494-499, which this engine leaves zero). kEngineForm says that the
// header was written with them: an engine that does not know them (an
// earlier version) writes whole headers, with zeros there.
inline constexpr std::size_t kEngineForm = 463;
// Counts kept with the trees. A tag header: 1 when the tree's number of
// keys (at 484, which only the directory uses otherwise) and of pages (at
// 456) are recorded. The directory header: 1 when every tag's counts are
// recorded and kept by each change, and the free list's length is at 456.
// An engine that does not keep them writes zeros there, so a tag's counts
// hold only while the directory says so too.
inline constexpr std::size_t kEngineCountsKept = 460;
inline constexpr std::size_t kEngineKeyCount = 484;
inline constexpr std::size_t kEngineTreePages = 456;
inline constexpr std::size_t kEngineFreePages = 456;
// Directory header only: 1 when pages may lie in no tree and off the free
// list (a tree rebuilt in place that could not be followed, a free list not
// trusted); the next open that has the table alone makes the file anew.
inline constexpr std::size_t kEnginePagesLost = 461;
// Every header the engine writes while it knows that another program
// writes the file too (its pages without the engine's checks, its keys
// without the counts): 1. Such a file is read without page checks and
// counts, and is not made anew for lacking them (see CdxFile::OtherWriters).
inline constexpr std::size_t kEngineOtherWriters = 462;
// Directory header only, with a clean dirty mark: the session of the page
// cache (dbf::CacheSessionOf) within which the mark vouches for the file, 8
// bytes little-endian; 0: in every session (the mark was written after its
// sync, or by another program).
inline constexpr std::size_t kEngineSession = 464;

// Directory header only: the change counter (the version at 8) as this
// engine last wrote it (4 bytes), and 1 at 452 when it is recorded. Every
// writer counts the version up with each change it makes (the other
// processes read the file again by it), and a program that does not know
// these bytes leaves them as it read them: a version other than the one
// recorded says that another program wrote the file since this engine
// last did (see CdxFile::OtherWriters). They lie in the reserved area just
// before this engine's other bytes.
inline constexpr std::size_t kEngineOwnVersion = 448;
inline constexpr std::size_t kEngineOwnVersionKnown = 452;

// Tests only: see CdxFile::SetEarlierEngineForTests.
bool EarlierEngine();

// The checksum of a header's defining bytes: key length and options, the
// sort-weight table's checksum, the key type, the order flag and the
// expression pool with its pointers. The bytes that change as the tree
// does (root, free list, version, dirty mark, record count) are left out,
// so a header torn by a power cut between its old and new form still
// checks.
inline constexpr std::size_t kDefiningBytes = 4 + 4 + 1 + 522;
inline void DefiningBytes(const std::uint8_t* header, std::uint8_t* bytes)
{
    std::copy(header + 12, header + 16, bytes);
    std::copy(header + kEngineCollation, header + kEngineCollation + 4, bytes + 4);
    bytes[8] = header[kEngineKeyType];
    std::copy(header + 502, header + 1024, bytes + 9);
}
inline std::uint32_t DefinitionChecksum(const std::uint8_t* header)
{
    std::uint8_t bytes[kDefiningBytes];
    DefiningBytes(header, bytes);
    return CdxCrc32(bytes, sizeof bytes);
}

inline std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

inline std::string TrimName(std::string_view key)
{
    std::size_t end = key.size();
    while (end > 0 && (key[end - 1] == ' ' || key[end - 1] == '\0'))
        --end;
    return std::string(key.substr(0, end));
}

inline std::uint8_t PadFor(CdxKeyType type)
{
    return (type == CdxKeyType::Numeric || type == CdxKeyType::Date) ? 0 : ' ';
}

inline bool ValidKeyType(char c)
{
    return c == 'C' || c == 'N' || c == 'D' || c == 'L';
}

// A zero-terminated text of the expression pool, read within its bounds.
inline std::string PoolText(const std::uint8_t* pool, std::size_t position, std::size_t length)
{
    if (position >= kPageSize || length == 0)
        return {};
    const std::size_t end = std::min<std::size_t>(kPageSize, position + length);
    std::size_t i = position;
    while (i < end && pool[i] != 0)
        ++i;
    return std::string(reinterpret_cast<const char*>(pool + position), i - position);
}

inline std::string KeyForName(std::string_view name, int keyLength)
{
    std::string key = Upper(name);
    key.resize(keyLength, ' ');
    return key;
}

}  // namespace dbfcdx::internal
