// The .xlsx reader on arbitrary bytes taken as a zip package: whatever it reads, it must
// end with rows or an error, never a crash, a hang or unbounded memory.
#include "sheets/xlsxreader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    TSheetReadOptions options;
    options.maxRows = 2000;
    const TSheetReadResult result = ReadXlsxWorkbook(bytes, options);
    if (result.ok() && result.rows.size() > options.maxRows)
        __builtin_trap();
    return 0;
}
