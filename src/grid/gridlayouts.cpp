/*
 * Reads and writes each column's position, width and visibility as comma-separated integers, one
 * ini key per column. Both restore and save reload the file before use. restore starts from the
 * grid's current column states and replaces only the parts whose text parses and lies in range.
 * save erases the section, rebuilds it from the grid and marks the sorted column in the third
 * number.
 */
#include "grid/gridlayouts.h"

#include "grid/datagrid.h"
#include "startup/inifile.h"

#include <QStringList>
#include <algorithm>
#include <optional>

namespace {

enum SortMarker
{
    NoMarker = 0,
    Ascending = 1,
    Descending = 2,
};

QString gridName(const TDataGrid &grid)
{
    // A grid without an object name still gets a key prefix.
    return grid.objectName().isEmpty() ? QStringLiteral("grid") : grid.objectName();
}

QString columnKey(const TDataGrid &grid, const QString &field)
{
    return QStringLiteral("%1.%2").arg(gridName(grid), field);
}

// The integer at that index, or nothing when the part is absent or is no decimal integer after
// trimming: " 3" gives 3, while "x" or a missing fourth part gives nothing.
std::optional<int> number(const QStringList &parts, int index)
{
    if (index >= parts.size())
        return std::nullopt;
    bool ok = false;
    const int value = parts[index].trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

void TGridLayouts::restore(TDataGrid &grid, const QString &section) const
{
    TIniFile ini(m_fileName);
    ini.reload();
    QList<TGridColumnState> states = grid.columnStates();
    for (TGridColumnState &state : states) {
        // A column with no key in the section keeps its current state.
        const auto text = ini.value(section, columnKey(grid, state.field));
        if (!text)
            continue;
        const QStringList parts = text->split(u',');
        if (const auto position = number(parts, 0))
            state.position = *position;
        // Only widths from 1 to MaxWidth are taken, so 0, -5 or 5000 leave the width as it is.
        if (const auto width = number(parts, 1); width && *width > 0 && *width <= MaxWidth)
            state.width = *width;
        // The fourth number is the visibility; the third, the sort marker, is skipped here.
        if (const auto visible = number(parts, 3); visible && (*visible == 0 || *visible == 1))
            state.visible = *visible == 1;
    }
    const bool anyShown = std::any_of(states.cbegin(), states.cend(),
                                      [](const TGridColumnState &s) { return s.visible; });
    // When the stored values would hide every column, all visibilities come from the grid as it
    // is, while positions and widths still apply. This relies on columnStates() giving the same
    // columns in the same order both times.
    if (!anyShown) {
        const QList<TGridColumnState> current = grid.columnStates();
        for (qsizetype i = 0; i < states.size(); ++i)
            states[i].visible = current[i].visible;
    }
    grid.applyColumnStates(states);
}

bool TGridLayouts::save(const TDataGrid &grid, const QString &section, QString *error) const
{
    TIniFile ini(m_fileName);
    ini.reload();
    // Erasing first drops the keys of columns the grid no longer has.
    ini.eraseSection(section);
    const QString sorted = grid.sortField();
    for (const TGridColumnState &state : grid.columnStates()) {
        int marker = NoMarker;
        if (!sorted.isEmpty() && state.field.compare(sorted, Qt::CaseInsensitive) == 0)
            marker = grid.sortOrder() == Qt::AscendingOrder ? Ascending : Descending;
        // A column at position 2, 80 wide, sorted descending and shown is written as
        // "2,80,2,1,0,0,0,0,0".
        ini.writeString(section, columnKey(grid, state.field),
                        QStringLiteral("%1,%2,%3,%4,0,0,0,0,0")
                            .arg(state.position)
                            .arg(state.width)
                            .arg(marker)
                            .arg(state.visible ? 1 : 0));
    }
    return ini.save(error);
}
