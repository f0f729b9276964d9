// libFuzzer target: the routing text reader, plain and enciphered.
#include "common/cipher.h"
#include "server/routing.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto r = TRoutingText::parse(input)) {
        if (r->busi.isEmpty() || (r->encryflag != 0 && r->encryflag != 3))
            std::abort();
    }
    static const TRequestCipher cipher;
    (void)TRoutingText::fromHex(cipher, input);
    // What a client enciphers must read back the same.
    if (const auto plain = TRoutingText::parse(input)) {
        const auto again = TRoutingText::fromHex(cipher, cipher.encipherToHex(input));
        if (!again || again->busi != plain->busi || again->unitid != plain->unitid)
            std::abort();
    }
    return 0;
}
