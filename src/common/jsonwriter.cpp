/*
 * Builds JSON text into one byte buffer, with a stack of open containers checking the order of
 * calls. Every value goes through beginValue(), which writes the comma inside arrays, uses up the
 * key an object member needs, or allows a single top-level value. key() writes its own comma and
 * marks a key as pending; close() refuses while a key still waits for its value. Once m_error is
 * set, every writing call returns without writing. Keys, values and the static quoted() share one
 * string-escaping routine.
 */
#include "common/jsonwriter.h"

#include "common/conversions.h"

#include <cmath>

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

void appendUnicodeEscape(QByteArray &out, char16_t unit)
{
    out.append("\\u");
    out.append(HexDigits[(unit >> 12) & 0xF]);
    out.append(HexDigits[(unit >> 8) & 0xF]);
    out.append(HexDigits[(unit >> 4) & 0xF]);
    out.append(HexDigits[unit & 0xF]);
}

// A character below 0x80, escaped as JSON requires or as these bodies always did.
void appendAscii(QByteArray &out, char16_t c, TJsonWriter::Charset charset)
{
    switch (c) {
    case u'"':
        out.append("\\\"");
        return;
    case u'\\':
        out.append("\\\\");
        return;
    case u'/':
        out.append("\\/");
        return;
    case u'\b':
        out.append("\\b");
        return;
    case u'\t':
        out.append("\\t");
        return;
    case u'\n':
        out.append("\\n");
        return;
    case u'\f':
        out.append("\\f");
        return;
    case u'\r':
        out.append("\\r");
        return;
    default:
        break;
    }
    if (c < 0x20 || (c == 0x7F && charset == TJsonWriter::Charset::Ascii))
        appendUnicodeEscape(out, c);
    else
        out.append(char(c));
}

// Encodes a code point of 0x80 or more as two to four UTF-8 bytes; ASCII never reaches here. All
// branches share the final continuation byte; for example, U+00E9 gives 0xC3 0xA9.
void appendUtf8(QByteArray &out, char32_t cp)
{
    if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
    }
    out.append(char(0x80 | (cp & 0x3F)));
}

} // namespace

TJsonWriter::TJsonWriter(Charset charset) : m_charset(charset) {}

void TJsonWriter::appendQuoted(QByteArray &out, QStringView value, Charset charset)
{
    out.append('"');
    const qsizetype size = value.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = value[i].unicode();
        if (c < 0x80) {
            appendAscii(out, c, charset);
            continue;
        }
        char32_t cp = c;
        // A high surrogate followed by a low one is joined into one code point, and both units are
        // consumed. A lone surrogate of either kind becomes U+FFFD.
        if (QChar::isHighSurrogate(c) && i + 1 < size && value[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, value[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            cp = QChar::ReplacementCharacter;
        }
        if (charset == Charset::Utf8) {
            appendUtf8(out, cp);
        } else if (QChar::requiresSurrogates(cp)) {
            appendUnicodeEscape(out, QChar::highSurrogate(cp));
            appendUnicodeEscape(out, QChar::lowSurrogate(cp));
        } else {
            appendUnicodeEscape(out, char16_t(cp));
        }
    }
    out.append('"');
}

QByteArray TJsonWriter::quoted(QStringView value, Charset charset)
{
    QByteArray out;
    // One byte per unit plus the two quotes; this is the exact size only when nothing needs
    // escaping.
    out.reserve(value.size() + 2);
    appendQuoted(out, value, charset);
    return out;
}

// Checks that a value may stand here and writes the separator before it.
bool TJsonWriter::beginValue()
{
    if (m_error)
        return false;
    if (m_open.empty()) {
        if (m_rootWritten) {
            m_error = true;
            return false;
        }
        m_rootWritten = true;
        return true;
    }
    // Inside an object, a value may stand only right after key(), which has already written the
    // comma. Inside an array, a comma goes before every item but the first.
    Container &top = m_open.back();
    if (top.isObject) {
        if (!top.keyPending) {
            m_error = true;
            return false;
        }
        top.keyPending = false;
        return true;
    }
    if (top.hasItems)
        m_text.append(',');
    top.hasItems = true;
    return true;
}

TJsonWriter &TJsonWriter::beginObject()
{
    if (beginValue()) {
        m_text.append('{');
        // New object frame: no items yet and no key pending.
        m_open.push_back({true, false, false});
    }
    return *this;
}

TJsonWriter &TJsonWriter::beginArray()
{
    if (beginValue()) {
        m_text.append('[');
        m_open.push_back({false, false, false});
    }
    return *this;
}

TJsonWriter &TJsonWriter::close(bool object, char bracket)
{
    if (m_error)
        return *this;
    // Fails on an empty stack, on the wrong kind of bracket, or on an object whose last key has no
    // value yet (such as {"a": followed by endObject()).
    if (m_open.empty() || m_open.back().isObject != object || m_open.back().keyPending) {
        m_error = true;
        return *this;
    }
    m_open.pop_back();
    m_text.append(bracket);
    return *this;
}

TJsonWriter &TJsonWriter::endObject()
{
    return close(true, '}');
}

TJsonWriter &TJsonWriter::endArray()
{
    return close(false, ']');
}

TJsonWriter &TJsonWriter::key(QStringView name)
{
    if (m_error)
        return *this;
    // Refused outside an object, and while the previous key still waits for its value, so two keys
    // in a row set the error.
    if (m_open.empty() || !m_open.back().isObject || m_open.back().keyPending) {
        m_error = true;
        return *this;
    }
    Container &top = m_open.back();
    if (top.hasItems)
        m_text.append(',');
    top.hasItems = true;
    top.keyPending = true;
    appendQuoted(m_text, name, m_charset);
    m_text.append(':');
    return *this;
}

TJsonWriter &TJsonWriter::string(QStringView value)
{
    if (beginValue())
        appendQuoted(m_text, value, m_charset);
    return *this;
}

TJsonWriter &TJsonWriter::integer(qint64 value)
{
    if (beginValue())
        m_text.append(QByteArray::number(value));
    return *this;
}

TJsonWriter &TJsonWriter::number(double value)
{
    if (beginValue())
        m_text.append(std::isfinite(value) ? FloatToText(value).toLatin1() : QByteArray("null"));
    return *this;
}

TJsonWriter &TJsonWriter::boolean(bool value)
{
    if (beginValue())
        m_text.append(value ? "true" : "false");
    return *this;
}

TJsonWriter &TJsonWriter::null()
{
    if (beginValue())
        m_text.append("null");
    return *this;
}

TJsonWriter &TJsonWriter::raw(QByteArrayView json)
{
    // Trimmed before writing, so blanks around the inserted text never reach the output; text made
    // only of blanks counts as empty and becomes null.
    const QByteArrayView trimmed = json.trimmed();
    if (beginValue())
        m_text.append(trimmed.isEmpty() ? QByteArrayView("null") : trimmed);
    return *this;
}
