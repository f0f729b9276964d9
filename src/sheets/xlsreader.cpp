#include "sheets/xlsreader.h"

#include <QFile>
#include <freexl.h>

namespace {

// Closes the FreeXL handle however reading ends (FreeXL wants a close even after a failed
// open).
class TFreeXlHandle
{
public:
    TFreeXlHandle() = default;
    ~TFreeXlHandle() { freexl_close(m_handle); }
    TFreeXlHandle(const TFreeXlHandle &) = delete;
    TFreeXlHandle &operator=(const TFreeXlHandle &) = delete;

    const void **address() { return &m_handle; }
    const void *get() const { return m_handle; }

private:
    const void *m_handle = nullptr;
};

QString CellText(const FreeXL_CellValue &cell)
{
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QString::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return SheetNumberText(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_TIME:
        return QString::fromUtf8(cell.value.text_value);
    case FREEXL_CELL_DATETIME: {
        QString text = QString::fromUtf8(cell.value.text_value);
        if (text.endsWith(u" 00:00:00"))
            text.chop(9);
        return text;
    }
    default:
        return {};
    }
}

QString FreeXlError(int code)
{
    return QStringLiteral("FreeXL %1").arg(code);
}

} // namespace

TSheetReadResult ReadXlsWorkbook(const QString &path, const TSheetReadOptions &options)
{
    if (!QFile::exists(path))
        return SheetFailure(TSheetError::FileNotFound, path);

    TFreeXlHandle handle;
    const int opened = freexl_open(QFile::encodeName(path).constData(), handle.address());
    if (opened == FREEXL_FILE_NOT_FOUND)
        return SheetFailure(TSheetError::FileNotFound, path);
    if (opened == FREEXL_INSUFFICIENT_MEMORY)
        return SheetFailure(TSheetError::TooLarge);
    if (opened != FREEXL_OK)
        return SheetFailure(TSheetError::Corrupt, FreeXlError(opened));

    unsigned int protection = 0;
    if (freexl_get_info(handle.get(), FREEXL_BIFF_PASSWORD, &protection) == FREEXL_OK &&
        protection == FREEXL_BIFF_OBFUSCATED)
        return SheetFailure(TSheetError::Encrypted);

    TSheetReadResult result;
    unsigned int sheetCount = 0;
    if (freexl_get_info(handle.get(), FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK)
        return SheetFailure(TSheetError::Corrupt);
    for (unsigned int i = 0; i < sheetCount && i <= 0xFFFF; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(handle.get(), static_cast<unsigned short>(i), &name) ==
                FREEXL_OK &&
            name)
            result.sheetNames << QString::fromUtf8(name);
        else
            result.sheetNames << QString();
    }
    if (options.namesOnly || sheetCount == 0)
        return result;

    const int selected = freexl_select_active_worksheet(handle.get(), 0);
    if (selected != FREEXL_OK)
        return SheetFailure(TSheetError::Corrupt, FreeXlError(selected));
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    const int measured = freexl_worksheet_dimensions(handle.get(), &rowCount, &columnCount);
    if (measured != FREEXL_OK)
        return SheetFailure(TSheetError::Corrupt, FreeXlError(measured));
    if (qsizetype(rowCount) > options.maxRows)
        return SheetFailure(TSheetError::TooManyRows, QString::number(options.maxRows - 1));

    result.rows.reserve(rowCount);
    for (unsigned int r = 0; r < rowCount; ++r) {
        QStringList row;
        row.reserve(columnCount);
        for (unsigned short c = 0; c < columnCount; ++c) {
            FreeXL_CellValue cell{};
            const int read = freexl_get_cell_value(handle.get(), r, c, &cell);
            if (read != FREEXL_OK)
                return SheetFailure(TSheetError::Corrupt, FreeXlError(read));
            row << CellText(cell);
        }
        result.rows << row;
    }
    TrimSheetRows(result.rows);
    return result;
}
