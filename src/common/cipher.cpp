/*
 * Implements the request cipher with nettle's DES: the input is zero-filled to whole 8-byte
 * blocks, enciphered block by block and turned into upper-case hex. Deciphering decodes the hex,
 * zero-fills, deciphers and trims the fill. The key schedule is built from the stored 8-byte key
 * on every call, so an object holds nothing but the key.
 */
#include "common/cipher.h"

#include <nettle/des.h>

namespace {

constexpr qsizetype BlockSize = DES_BLOCK_SIZE;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Pads to the next multiple of 8: 13 bytes have 5 left over and get 3 zero bytes, which makes 16;
// 16 bytes stay as they are.
QByteArray zeroFilled(QByteArrayView bytes)
{
    QByteArray block(bytes.data(), bytes.size());
    const qsizetype rest = block.size() % BlockSize;
    if (rest != 0)
        block.append(BlockSize - rest, '\0');
    return block;
}

des_ctx scheduleFor(const std::array<std::uint8_t, 8> &key)
{
    des_ctx ctx;
    // The return value only reports a weak key; the schedule is set either way and
    // the peer uses the same key, so a weak key still works.
    (void)des_set_key(&ctx, key.data());
    return ctx;
}

} // namespace

TRequestCipher::TRequestCipher(QByteArrayView key)
{
    // At most 8 bytes are copied; a longer key's extra bytes are ignored, and a shorter key leaves
    // the zero-initialised rest of m_key.
    for (qsizetype i = 0; i < qsizetype(m_key.size()) && i < key.size(); ++i)
        m_key[std::size_t(i)] = std::uint8_t(key[i]);
}

QByteArray TRequestCipher::encipherToHex(QByteArrayView plain) const
{
    if (plain.isEmpty())
        return {};
    QByteArray data = zeroFilled(plain);
    const des_ctx ctx = scheduleFor(m_key);
    auto *bytes = reinterpret_cast<std::uint8_t *>(data.data());
    // des_encrypt needs a length that is a whole number of blocks, which zeroFilled ensures; it
    // enciphers in place.
    des_encrypt(&ctx, std::size_t(data.size()), bytes, bytes);
    return HexEncode(data);
}

std::optional<QByteArray> TRequestCipher::decipherFromHex(QByteArrayView hex) const
{
    std::optional<QByteArray> bytes = HexDecode(hex);
    if (!bytes)
        return std::nullopt;
    // Hex for a byte count that is not a multiple of 8 is filled out so that nettle still gets
    // whole blocks.
    QByteArray data = zeroFilled(*bytes);
    if (!data.isEmpty()) {
        const des_ctx ctx = scheduleFor(m_key);
        auto *raw = reinterpret_cast<std::uint8_t *>(data.data());
        des_decrypt(&ctx, std::size_t(data.size()), raw, raw);
    }
    qsizetype end = data.size();
    // Strips the zero fill, together with any trailing spaces or control characters of the plain
    // text itself.
    while (end > 0 && std::uint8_t(data[end - 1]) <= 0x20)
        --end;
    data.truncate(end);
    return data;
}

QByteArray HexEncode(QByteArrayView bytes)
{
    return QByteArray(bytes.data(), bytes.size()).toHex().toUpper();
}

std::optional<QByteArray> HexDecode(QByteArrayView hex)
{
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    // The condition skips a final unpaired digit: "ABC" gives the single byte 0xAB.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int high = hexValue(hex[i]);
        const int low = hexValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
    }
    return bytes;
}
