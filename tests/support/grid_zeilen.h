#pragma once
// What the album grid paints, read the way a user reads it.

#include "datagrid/dk_db_grid.h"

#include <QStringList>
#include <QWidget>

#include <string>

namespace lxtest {

// The rows the grid paints (its first data column), one line.
inline std::string GridZeilen(TdkDBGrid* grid)
{
    grid->Handle()->grab();
    QStringList zeilen;
    const int spalte = grid->IndicatorOffset() + 1;
    for (int r = 0; r < grid->DataLink()->RecordCount(); ++r)
        zeilen << grid->PaintedText(spalte, r + grid->TitleOffset());
    return zeilen.join(" | ").toStdString();
}

}  // namespace lxtest
