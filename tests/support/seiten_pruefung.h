#pragma once
// What SQLite's check of the pages says of a full-text index file, read
// with SQLite directly: "ok" when every page is sound, else its findings.

#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace lxtest {

inline std::string SeitenPruefung(const std::filesystem::path& datei)
{
    sqlite3* db = nullptr;
    std::string antwort = "nicht lesbar";
    if (sqlite3_open_v2(datei.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            antwort = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return antwort;
}

}  // namespace lxtest
