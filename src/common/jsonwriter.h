#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <vector>

// Writes compact JSON text (no spaces) for request bodies, members in the order given.
//
//     TJsonWriter body;
//     body.beginObject();
//     body.key(u"unitid").string(unitId);
//     body.key(u"filesize").integer(fileSize);
//     body.key(u"data").beginArray();
//     body.beginObject().key(u"id").string(rowId).endObject();
//     body.endArray();
//     body.key(u"where").raw(whereText);   // JSON text written elsewhere, inserted as it is
//     body.endObject();
//     const QByteArray utf8 = body.text();
//
// Strings: the double quote, the backslash and the slash get a backslash in front;
// backspace, tab, line feed, form feed and carriage return become \b \t \n \f \r, the other
// characters below 0x20 \u00XX (upper-case hex). Every other character is written as its
// UTF-8 bytes; with the Ascii charset (the sign-up body) every character from 0x7F on is
// written as \uXXXX instead, a character beyond U+FFFF as a surrogate pair, so the text is
// plain printable ASCII. A lone surrogate in the input is written as U+FFFD, so the text is
// always valid UTF-8. Keys follow the same rules.
//
// Numbers: integer() writes the plain decimal; number() writes at most 15 significant
// digits (FloatToText: 0.1 + 0.2 gives 0.3, 12.0 gives 12). JSON has no NaN or infinity:
// number() writes null for them.
//
// Misuse (a value in an object without a key, a key inside an array, closing what is not
// open, a second top-level value) sets hasError(); that call and every later one are ignored.
// Nothing throws; isComplete() tells whether the text is one whole JSON value.
class TJsonWriter
{
public:
    enum class Charset
    {
        Utf8,
        Ascii
    };

    explicit TJsonWriter(Charset charset = Charset::Utf8);

    TJsonWriter &beginObject();
    TJsonWriter &endObject();
    TJsonWriter &beginArray();
    TJsonWriter &endArray();

    // The name of the next member of the open object.
    TJsonWriter &key(QStringView name);

    TJsonWriter &string(QStringView value);
    TJsonWriter &integer(qint64 value);
    TJsonWriter &number(double value);
    TJsonWriter &boolean(bool value);
    TJsonWriter &null();
    // A complete JSON value written elsewhere (a where object, a page object, a row array),
    // inserted unchanged apart from blanks around it; empty text is written as null.
    TJsonWriter &raw(QByteArrayView json);

    const QByteArray &text() const { return m_text; }
    bool hasError() const { return m_error; }
    bool isComplete() const { return !m_error && m_open.empty() && m_rootWritten; }

    // One JSON string literal, quotes included, by the rules above.
    static QByteArray quoted(QStringView value, Charset charset = Charset::Utf8);

private:
    struct Container
    {
        bool isObject = false;
        bool hasItems = false;
        bool keyPending = false;
    };

    bool beginValue();
    TJsonWriter &close(bool object, char bracket);
    static void appendQuoted(QByteArray &out, QStringView value, Charset charset);

    QByteArray m_text;
    std::vector<Container> m_open;
    Charset m_charset;
    bool m_rootWritten = false;
    bool m_error = false;
};
