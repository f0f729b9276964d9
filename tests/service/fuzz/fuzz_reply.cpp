// The reply path of the request runner: normalising the document, deciphering an
// enciphered reply and the completion rules, on arbitrary bytes.
#include "service/requestrunner.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const TRequestCipher cipher;
    const QByteArray document(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = TRequestRunner::normaliseReply(document);
    for (int flags : {0, 3})
        TRequestRunner::completedText(200, text, flags, cipher);
    (void)cipher.decipherFromHex(document);
    return 0;
}
