#include "common/pinyin.h"

#include <QStringEncoder>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

namespace {

constexpr auto CodePage936 = "GBK";
constexpr QChar NoLetter = u' ';

// Start of each letter's range in the GB2312 first level; each range runs to the next start.
struct TFirstLevelRange
{
    unsigned first;
    char letter;
};

constexpr std::array<TFirstLevelRange, 23> FirstLevelRanges{{
    {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'},
    {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'},
    {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'},
    {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'},
}};
constexpr unsigned FirstLevelLast = 0xD7F9;

// One row per lead byte 0x81..0xFE, one cell per trail byte 0x40..0xFE; a space where no
// initial is known (first-level cells included, the ranges answer for those).
constexpr unsigned RareLeadFirst = 0x81, RareLeadLast = 0xFE;
constexpr unsigned RareTrailFirst = 0x40, RareTrailLast = 0xFE;
constexpr char RareInitials[RareLeadLast - RareLeadFirst + 1][RareTrailLast - RareTrailFirst + 2] =
    {
#include "common/pinyin_rare_table.inc"
};

// Only real GB2312 cells (trail 0xA1 to 0xFE) count as first level: the GBK extension
// characters in rows 0xB0 to 0xD7 (trail below 0xA1) are not ordered by reading.
QChar firstLevelLetter(unsigned lead, unsigned trail)
{
    const unsigned code = lead << 8 | trail;
    if (trail < 0xA1 || trail > 0xFE || code < FirstLevelRanges.front().first ||
        code > FirstLevelLast)
        return NoLetter;
    const auto next =
        std::upper_bound(FirstLevelRanges.begin(), FirstLevelRanges.end(), code,
                         [](unsigned c, const TFirstLevelRange &range) { return c < range.first; });
    return QLatin1Char(std::prev(next)->letter);
}

} // namespace

TPinYin::TPinYin() : m_available(QStringEncoder(CodePage936).isValid())
{
    if (!m_available)
        qCritical("Code page 936 (GBK) converter is missing from this Qt build: pinyin codes keep "
                  "names unchanged");
}

const TPinYin &TPinYin::instance()
{
    static const TPinYin pinYin;
    return pinYin;
}

QString TPinYin::Initials(QStringView text) const
{
    QString code;
    code.reserve(text.size());
    std::optional<QStringEncoder> encoder; // opened at the first non-ASCII character only
    std::array<char, 16> bytes{};
    for (const QChar character : text) {
        QChar letter = NoLetter;
        // GBK has no characters beyond the basic plane, so surrogates are never encoded
        // (a lone one would stay pending in the encoder and swallow the next character)
        if (m_available && character.unicode() >= 0x80 && !character.isSurrogate()) {
            if (!encoder)
                encoder.emplace(CodePage936);
            if (encoder->requiredSpace(1) <= qsizetype(bytes.size())) {
                const char *end = encoder->appendToBuffer(bytes.data(), QStringView(&character, 1));
                // one-byte results (the euro sign, the '?' put in for an unencodable character)
                // keep the original
                if (!encoder->hasError() && end - bytes.data() == 2)
                    letter = FirstLetter(QByteArrayView(bytes.data(), 2));
                else if (encoder->hasError())
                    encoder.reset(); // resetState() would keep the error mark of an ICU converter
            }
        }
        code += letter != NoLetter ? letter : character;
    }
    return code;
}

QChar TPinYin::FirstLetter(QByteArrayView character)
{
    if (character.size() != 2)
        return NoLetter;
    const unsigned lead = static_cast<unsigned char>(character[0]);
    const unsigned trail = static_cast<unsigned char>(character[1]);
    const QChar letter = firstLevelLetter(lead, trail);
    return letter != NoLetter ? letter : LookupRare(character);
}

QChar TPinYin::LookupRare(QByteArrayView character)
{
    if (character.size() != 2)
        return NoLetter;
    const unsigned lead = static_cast<unsigned char>(character[0]);
    const unsigned trail = static_cast<unsigned char>(character[1]);
    if (lead < RareLeadFirst || lead > RareLeadLast || trail < RareTrailFirst ||
        trail > RareTrailLast)
        return NoLetter;
    const char letter = RareInitials[lead - RareLeadFirst][trail - RareTrailFirst];
    return letter == ' ' ? NoLetter : QLatin1Char(letter);
}

QString PinYinCode(QStringView text)
{
    // a code is typed to find its row: the line breaks and tabs of a name ("红星\n牧场") and
    // blanks at its ends would keep "HXMC" from finding it
    QString code = TPinYin::instance().Initials(text);
    code.removeIf([](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
    return code.trimmed();
}
