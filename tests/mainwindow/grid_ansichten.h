#pragma once
// The views of the album grid that the commands over the shown entries are
// tested in: a tag's order, the natural order, a filter, query bits set by
// hand in either order, the "2" tags of the available pictures, a scope.
// Over an album whose entry n is deleted when n % 5 == 0 and whose picture
// cannot be reached when n % 3 == 0, the short descriptions ("b<100 - n>")
// running against the record order.

#include "mainwindow/main_form.h"

#include "datagrid/dk_table.h"
#include "storage/tdbe.h"

#include <cstdint>
#include <ostream>

namespace lxtest {

inline bool AnsichtGeloescht(int n) { return n % 5 == 0; }

inline void AnsichtQueryBits(TMainForm& f)
{
    f.DbeBilder->Query(".F.");
    for (uint32_t n : {2u, 5u, 7u, 10u, 11u})
        f.DbeBilder->SetQueryBit(n, true);
    f.TableBilder->Refresh();
}

struct TAnsicht {
    const char* Name;
    void (*Setzen)(TMainForm&);
};

inline const TAnsicht kAnsichten[] = {
    {"TagOrder", [](TMainForm& f) { f.DBGridBilderTitleButtonClick(nullptr, "SHORTDESC"); }},
    {"NaturalOrder", [](TMainForm& f) { f.Unsortiert2Click(nullptr); }},
    {"Filter",
     [](TMainForm& f) {
         f.DBGridBilderTitleButtonClick(nullptr, "SHORTDESC");
         f.DbeBilder->Query("'b8' $ SHORTDESC");
         f.TableBilder->Refresh();
     }},
    {"QueryBitsNaturalOrder",
     [](TMainForm& f) {
         f.Unsortiert2Click(nullptr);
         AnsichtQueryBits(f);
     }},
    {"QueryBitsTagOrder",
     [](TMainForm& f) {
         f.DBGridBilderTitleButtonClick(nullptr, "SHORTDESC");
         AnsichtQueryBits(f);
     }},
    {"AvailableOnly", [](TMainForm& f) { f.NurverfuegbareBilderanzeigen1Click(nullptr); }},
    {"Scope",
     [](TMainForm& f) {
         f.DBGridBilderTitleButtonClick(nullptr, "SHORTDESC");
         f.DbeBilder->SetScope("b75", "b85");
         f.TableBilder->Refresh();
     }},
};

inline void PrintTo(const TAnsicht& a, std::ostream* os) { *os << a.Name; }

}  // namespace lxtest
