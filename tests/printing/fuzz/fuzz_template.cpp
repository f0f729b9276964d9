// The template reader with any bytes: it must not crash, and what it reads must write and
// read back to the same template.
#include "printing/reportxml.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const TReportReadResult read = ReadReportTemplate(bytes);
    if (!read.report)
        return 0;
    const TReportReadResult again = ReadReportTemplate(WriteReportTemplate(*read.report));
    if (!again.report || !(*again.report == *read.report))
        std::abort();
    return 0;
}
