/*
 * Derives the login fingerprint in four steps, run in order by MachineFingerprintFrom. First the
 * words and serial are written as fixed-width hex text. Then runs of 0 and F are shortened, the
 * text is permuted with some letters turned into digits in place, and the MD5 of the result is cut
 * to 20 digits. TOneBased lets the scramble address positions from 1 with a readable position 0,
 * and GatherLettersAtBack moves letters to the end before the last loop.
 */
#include "service/fingerprint.h"

#include <QCryptographicHash>

QByteArray FingerprintSource(const TProcessorWords &words, std::uint32_t volumeSerial)
{
    QByteArray text;
    const auto append = [&text](std::uint32_t word) {
        // Each value takes exactly eight digits: 0x1A gives "0000001A".
        text += QByteArray::number(word, 16).toUpper().rightJustified(8, '0');
    };
    for (const std::uint32_t word : words)
        append(word);
    append(volumeSerial);
    return text;
}

QByteArray SqueezeRuns(const QByteArray &text)
{
    QByteArray result = text;
    // Each pass halves a run: eight zeros become 4, 2, then 1, and four passes bring a run of up
    // to sixteen zeros down to one.
    for (int pass = 0; pass < 4; ++pass)
        result.replace("00", "0");
    for (int pass = 0; pass < 4; ++pass)
        result.replace("FF", "F");
    return result;
}

namespace {

// The text seen with positions 1 to n; position 0 reads as code 0.
class TOneBased
{
public:
    explicit TOneBased(QByteArray text) : m_text(std::move(text)) {}
    qsizetype size() const { return m_text.size(); }
    // Reading position 0 gives code 0 so loops may look one place before the start; writes through
    // operator[] must stay within 1..n.
    char at(qsizetype k) const { return k == 0 ? '\0' : m_text.at(k - 1); }
    char &operator[](qsizetype k) { return m_text[k - 1]; }
    const QByteArray &text() const { return m_text; }

private:
    QByteArray m_text;
};

bool IsLetter(char c)
{
    // Every code from 'A' upward counts as a letter, and digits and code 0 do not, which on hex
    // text means A to F.
    return static_cast<unsigned char>(c) >= 'A';
}

// Gathers the digits at the front and the letters at the back; gives the final j.
qsizetype GatherLettersAtBack(TOneBased &p)
{
    const qsizetype n = p.size();
    qsizetype i = 1;
    qsizetype j = n;
    do {
        // On "A1B2": i finds A at 1 and j finds 2 at 4, and the swap gives "21BA"; then i finds B
        // at 3, j stops on 1 at 2, and the loop ends with j = 2.
        while (i <= n && !IsLetter(p.at(i)))
            ++i;
        if (i > n)
            break;                // no letter from i on
        while (IsLetter(p.at(j))) // position 0 is no letter, so j stops there at the latest
            --j;
        if (j > i)
            std::swap(p[i], p[j]);
    } while (j > i);
    return j;
}

} // namespace

QByteArray ScrambleFingerprintText(const QByteArray &text)
{
    const TOneBased t(text);
    TOneBased p(text);
    const qsizetype n = t.size();

    // Reads come from the unchanged t, and each k rewrites three positions that the next k partly
    // overwrites; k + 2 stays within n because k is at most n/3.
    for (qsizetype k = 1; k <= n / 3; ++k) {
        p[k] = t.at(k + 2);
        p[k + 1] = t.at(k);
        p[k + 2] = t.at(k + 1);
    }
    const qsizetype m = n / 2;
    for (qsizetype k = 1; k <= m; ++k) {
        p[2 * k - 1] = t.at(k);
        // For n = 6, m = 3, positions 1 to 6 take t's characters at 1, 3, 2, 4, 3, 5.
        p[2 * k] = t.at(m + k - 1);
    }
    // Texts of zero or one character have nothing to gather, and j = 0 then turns off the shift at
    // j below.
    const qsizetype j = n > 1 ? GatherLettersAtBack(p) : 0;
    for (qsizetype k = 1; k <= m; ++k) {
        // At k = 1 the read of position 0 puts code 0 into position 2, which the next k overwrites
        // whenever m is 2 or more.
        p[k] = t.at(n - k + 1);
        p[k + 1] = t.at(k - 1);
        if (k >= 2 && IsLetter(p.at(k - 1)))
            p[k - 1] = static_cast<char>(p.at(k - 1) - 15); // A..F → 2..7
        // Position j is checked at every k; once shifted it holds a digit and is shifted again
        // only if a later k writes a letter over it.
        if (j >= 1 && IsLetter(p.at(j)))
            p[j] = static_cast<char>(p.at(j) - 14); // A..F → 3..8
    }
    return p.text();
}

QString MachineFingerprintFrom(const TProcessorWords &words, std::uint32_t volumeSerial)
{
    const QByteArray scrambled =
        ScrambleFingerprintText(SqueezeRuns(FingerprintSource(words, volumeSerial)));
    const QByteArray digest = QCryptographicHash::hash(scrambled, QCryptographicHash::Md5).toHex();
    // Keeps 20 of the 32 hex digits and upper-cases them, since toHex writes lower case.
    return QString::fromLatin1(digest.left(20)).toUpper();
}
