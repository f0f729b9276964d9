/*
 * Measures and cuts texts by their GBK byte count. A pure-ASCII text counts one byte per character
 * without encoding; any other text goes through a GBK encoder. When that codec is not available,
 * each UTF-16 unit counts as two bytes. cutToGbkBytes first tries cheap bounds that let the whole
 * text through, and only then walks it one character at a time.
 */
#include "common/gbktext.h"

#include <QByteArray>
#include <QStringEncoder>

// ---------------------------------------------------------------------------------------
// Code page 936
// ---------------------------------------------------------------------------------------

namespace {

bool isAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

QStringEncoder gbkEncoder()
{
    // Stateless, so each encode() call stands alone; cutToGbkBytes encodes one character per call
    // with the same encoder.
    return QStringEncoder("GBK", QStringEncoder::Flag::Stateless);
}

} // namespace

qsizetype gbkByteLength(QStringView text)
{
    if (isAscii(text))
        return text.size();
    QStringEncoder encoder = gbkEncoder();
    if (!encoder.isValid())
        return text.size() * 2; // no codec: count every character as two bytes
    const QByteArray bytes = encoder.encode(text);
    return bytes.size();
}

QString cutToGbkBytes(const QString &text, qsizetype maxBytes)
{
    if (maxBytes < 0)
        return text;
    if (text.size() * 2 <= maxBytes) // no UTF-16 unit takes more than two bytes
        return text;
    if (isAscii(text))
        return text.left(maxBytes);
    if (gbkByteLength(text) <= maxBytes)
        return text;
    QStringEncoder encoder = gbkEncoder();
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // A high surrogate followed by another unit is taken as a two-unit step, so a character
        // beyond U+FFFF is never split; a high surrogate at the very end is counted alone.
        const qsizetype step = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        qsizetype charBytes = 1;
        if (step == 2 || text[i].unicode() >= 0x80) {
            charBytes = encoder.isValid()
                            ? QByteArray(encoder.encode(QStringView(text).mid(i, step))).size()
                            : 2;
        }
        if (bytes + charBytes > maxBytes)
            break;
        bytes += charBytes;
        i += step;
    }
    // i counts the whole units kept. For example, maxBytes 3 on a text of two two-byte characters
    // keeps one of them: the first takes 2 bytes, and the second would make 4.
    return text.left(i);
}
