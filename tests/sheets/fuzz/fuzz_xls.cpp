// The .xls reader (FreeXL) on arbitrary bytes written to a file, as the import reads a
// workbook copy from disk.
#include "sheets/xlsreader.h"

#include <QTemporaryFile>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryFile file;
    if (!file.isOpen() && !file.open())
        return 0;
    file.resize(0);
    file.seek(0);
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.flush();
    TSheetReadOptions options;
    options.maxRows = 2000;
    const TSheetReadResult result = ReadXlsWorkbook(file.fileName(), options);
    if (result.ok() && result.rows.size() > options.maxRows)
        __builtin_trap();
    return 0;
}
