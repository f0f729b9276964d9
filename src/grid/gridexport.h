#pragma once

#include "grid/exportwriters.h"

#include <QString>

class TDataGrid;

// Exporting a grid to a file, as every list and query page offers it.
//
//   ExportGrid(*list.grid(), u"商品列表"_s);
//
// ExportGrid asks for the file with a save dialog (the filters of ExportFilters(), the
// file name proposed from the title in the start folder), applies the extension rule of
// ExportFileName(), asks before it replaces an existing file (declining goes back to the
// dialog) and writes the file in one piece. When
// writing fails the user sees "保存文件发生异常,请检查是否有重名文件并且该文件没有被打开!"
// in a warning box captioned "注意", and any existing file is left as it was. The dialog
// and the box run through RunModal, so tests answer them.

// The save dialog's filters in filter order: the five formats of the lists, then .xlsx.
QStringList ExportFilters();
// The format of a filter of ExportFilters() (the first for an unknown filter).
TExportFormat ExportFormatOfFilter(const QString &filter);
QString ExportExtension(TExportFormat format);
// The chosen name, with "." and the extension appended unless it already ends with them
// (compared without regard to case): report.txt → report.txt.csv, REPORT.CSV stays.
QString ExportFileName(const QString &chosen, TExportFormat format);

// Writes the grid's export in the format; false with the reason when it could not.
bool ExportGridToFile(const TDataGrid &grid, const QString &title, const QString &fileName,
                      TExportFormat format, QString *error = nullptr);

// Where the save dialog opens: the folder of the last file exported in this run, else the
// documents folder (the home folder without one).
QString ExportStartFolder();

// The whole export as the user meets it; true when a file was written, which the user is
// told in a box naming the file ("已导出到 …"). The dialog opens in startFolder, or without
// one in ExportStartFolder().
bool ExportGrid(TDataGrid &grid, const QString &title, const QString &startFolder = {});

inline constexpr char16_t ExportFailedCaption[] = u"注意";
inline constexpr char16_t ExportFailedText[] =
    u"保存文件发生异常,请检查是否有重名文件并且该文件没有被打开!";
