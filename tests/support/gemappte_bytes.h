#pragma once
// Bytes of a file this process has in its memory maps now (the engine maps
// a table to scan it, and a scan brings in every page), from
// /proc/self/smaps: with the read calls, what a command read of a table.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace lxtest {

inline std::uint64_t GemappteBytes(const std::filesystem::path& file)
{
    std::ifstream smaps("/proc/self/smaps");
    std::uint64_t bytes = 0;
    bool ihre = false;
    for (std::string zeile; std::getline(smaps, zeile);) {
        // A mapping's first line: "start-end perms offset dev inode path".
        std::istringstream felder(zeile);
        std::string bereich, rechte, versatz, geraet, inode, pfad;
        felder >> bereich >> rechte >> versatz >> geraet >> inode;
        if (bereich.find('-') != std::string::npos && !inode.empty() &&
            std::all_of(inode.begin(), inode.end(), ::isdigit)) {
            std::getline(felder >> std::ws, pfad);
            ihre = pfad == file.string();
        } else if (ihre && zeile.rfind("Rss:", 0) == 0) {
            bytes += std::stoull(zeile.substr(4)) * 1024;
        }
    }
    return bytes;
}

}  // namespace lxtest
