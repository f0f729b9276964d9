#pragma once

#include <QByteArray>
#include <QString>

// What an .xls workbook claims before FreeXL reads it. FreeXL allocates for each sheet the
// whole cell range its DIMENSION record declares (without one: up to the furthest cell a
// cell record names) and a slot for every string the string table claims, so a damaged
// file could make it take gigabytes; these figures are read from the compound file first,
// and a workbook claiming more than an import could use is refused. FreeXL also trusts the
// character counts of texts (sheet names, number formats, labels) and reads past its buffer
// when one is too long, so those are checked against their record's length.
struct TXlsClaims
{
    bool readable = false;   // the compound file and its workbook stream could be walked
    quint64 declaredCells = 0; // sum over the sheets of the cells FreeXL will allocate
    quint64 declaredStrings = 0;
    quint64 streamBytes = 0;
    bool stringsFit = true; // every text a record declares lies inside that record
};

TXlsClaims ReadXlsClaims(const QByteArray &file);

// Cells beyond which a workbook is refused (about 64 MB in FreeXL): 20 000 rows of 200
// columns, far more than a list to import has. FreeXL reads every sheet at once, so the
// limit counts all of them.
inline constexpr quint64 MaxXlsDeclaredCells = 4'000'000;
