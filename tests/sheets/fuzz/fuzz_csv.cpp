// The .csv reader on arbitrary bytes: encoding detection, separators, quoting.
#include "sheets/csvreader.h"

#include <cstddef>
#include <cstdint>

// maxRows of 2000 bounds the work for each input; a successful result holding more rows than that
// breaks the limit, so the fuzzer traps to record the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    TSheetReadOptions options;
    options.maxRows = 2000;
    const TSheetReadResult result = ReadCsvWorkbook(bytes, options);
    if (result.ok() && result.rows.size() > options.maxRows)
        __builtin_trap();
    return 0;
}
