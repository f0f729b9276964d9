/*
 * Validates the deciphered routing text that names the operation and the unit. fromHex deciphers
 * the hex query value with the request cipher and hands the plain bytes to parse. parse accepts
 * only the exact key=value form, with each of the five keys present once.
 */
#include "server/routing.h"

#include <QStringList>

using namespace Qt::StringLiterals;

bool TRoutingText::enciphered(const QString &busi)
{
    return busi == u"login"_s || busi == u"regunit"_s;
}

std::optional<TRoutingText> TRoutingText::parse(const QByteArray &plain)
{
    // The size is capped before any decoding or splitting is done.
    if (plain.size() > 512)
        return std::nullopt;
    const QString text = QString::fromUtf8(plain);
    TRoutingText r;
    // seen gets one bit per key: busi 1, ran 2, unitid 4, encryflag 8, ver 16. A repeated key
    // finds its bit already set, and all five keys together make 31.
    int seen = 0;
    bool ranOk = false;
    const QStringList pairs = text.split(u'&');
    for (const QString &pair : pairs) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq < 0)
            return std::nullopt;
        const QString key = pair.left(eq);
        const QString value = pair.mid(eq + 1);
        int bit = 0;
        if (key == u"busi"_s) {
            r.busi = value;
            bit = 1;
        } else if (key == u"ran"_s) {
            // ran is only checked to be an unsigned number; its value is not kept.
            value.toUInt(&ranOk);
            bit = 2;
        } else if (key == u"unitid"_s) {
            r.unitid = value;
            bit = 4;
        } else if (key == u"encryflag"_s) {
            bool ok = false;
            r.encryflag = value.toInt(&ok);
            if (!ok)
                return std::nullopt;
            bit = 8;
        } else if (key == u"ver"_s) {
            r.ver = value;
            bit = 16;
        } else {
            return std::nullopt;
        }
        if (seen & bit)
            return std::nullopt;
        seen |= bit;
    }
    if (seen != 31 || !ranOk || r.busi.isEmpty() || r.unitid.size() > 36 || r.ver.size() > 20)
        return std::nullopt;
    // For example, busi=login with encryflag=0 is refused, and so is busi=heart with encryflag=3.
    if (r.encryflag != (enciphered(r.busi) ? 3 : 0))
        return std::nullopt;
    return r;
}

std::optional<TRoutingText> TRoutingText::fromHex(const TRequestCipher &cipher,
                                                  const QByteArray &hex)
{
    // Empty text and text over 1024 characters are refused before the cipher is called.
    if (hex.isEmpty() || hex.size() > 1024)
        return std::nullopt;
    const std::optional<QByteArray> plain = cipher.decipherFromHex(hex);
    if (!plain)
        return std::nullopt;
    return parse(*plain);
}
