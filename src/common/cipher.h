#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <cstdint>
#include <optional>

// The wire cipher of the service protocol: DES (FIPS 46-3) in electronic-codebook mode,
// zero fill to whole 8-byte blocks, cipher text written as upper-case hexadecimal.
// It only scrambles the routing text and the two bodies that carry a password; the
// service speaks it, so it stays as it is. The key is a setting (Service/cipherkey).
class TRequestCipher
{
public:
    static constexpr const char *DefaultKey = "kqt40217";

    // The key's first 8 bytes are the DES key; a shorter key is filled with zero bytes.
    explicit TRequestCipher(QByteArrayView key = DefaultKey);

    // Empty for an empty input; 16 hex digits per started 8-byte block otherwise.
    QByteArray encipherToHex(QByteArrayView plain) const;

    // Reads pairs of hex digits (either case; a final unpaired digit is ignored) and
    // strips every trailing byte of code 0x20 or below from the plain text.
    // std::nullopt when a pair is not two hex digits.
    std::optional<QByteArray> decipherFromHex(QByteArrayView hex) const;

private:
    std::array<std::uint8_t, 8> m_key{};
};

// Upper-case hexadecimal, two digits per byte, no separators.
QByteArray HexEncode(QByteArrayView bytes);

// Strict reading of pairs of hex digits; a final unpaired digit is ignored.
// std::nullopt when any pair is not two hex digits.
std::optional<QByteArray> HexDecode(QByteArrayView hex);
