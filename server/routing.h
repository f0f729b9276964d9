#pragma once

#include "common/cipher.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The deciphered query key "m": busi=…&ran=…&unitid=…&encryflag=…&ver=…
struct TRoutingText
{
    QString busi;
    QString unitid;
    int encryflag = 0;
    QString ver;

    // Every key must be present once, ran a number, encryflag 3 exactly for "login" and
    // "regunit" and 0 otherwise. std::nullopt when the text is not of this form.
    static std::optional<TRoutingText> parse(const QByteArray &plain);
    // Deciphers the hex text first; std::nullopt for bad hex or a bad routing text.
    static std::optional<TRoutingText> fromHex(const TRequestCipher &cipher, const QByteArray &hex);

    static bool enciphered(const QString &busi);
};
