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
    // What a client enciphers must read back the same. The cipher drops trailing bytes of
    // code 0x20 or below (its zero fill among them), so compare with the text as it arrives.
    QByteArray sent = input;
    while (!sent.isEmpty() && quint8(sent.back()) <= 0x20)
        sent.chop(1);
    if (const auto plain = TRoutingText::parse(sent)) {
        const auto again = TRoutingText::fromHex(cipher, cipher.encipherToHex(sent));
        if (!again || again->busi != plain->busi || again->unitid != plain->unitid)
            std::abort();
    }
    return 0;
}
