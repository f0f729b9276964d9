// The .xls reader on arbitrary bytes taken as a compound file: the compound file's chains,
// the BIFF records and every length and index inside them.
#include "sheets/xlsreader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    TSheetReadOptions options;
    options.maxRows = 2000;
    const TSheetReadResult result = ReadXlsWorkbook(bytes, options);
    if (result.ok() && result.rows.size() > options.maxRows)
        __builtin_trap();
    return 0;
}
