#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

// Pinyin codes of names: the initial of the Mandarin reading of each Chinese character, every
// other character kept as it is. Goods, customers and accounts carry this code beside their
// name (goodspy, custpy, finapy) and lists are searched by it.
//
// A character is looked up by its double-byte code in code page 936 (GBK). The GB2312 first
// level is ordered by reading, so it maps by code ranges; every other Han character goes
// through a table generated from Unihan readings (tools/gen_pinyin_rare_table.py).
// All operations are reentrant and never fail: unknown characters simply stay as they are.
class TPinYin
{
public:
    TPinYin();

    // The program-wide instance.
    static const TPinYin &instance();

    // False when Qt offers no GBK converter; Initials then returns texts unchanged.
    bool isAvailable() const { return m_available; }

    // The pinyin code of a text: an upper-case letter for each Chinese character with a known
    // reading; every other character (letters and digits in their own case, punctuation,
    // full-width symbols, characters GBK cannot express) appended unchanged.
    QString Initials(QStringView text) const;

    // The letter of one character given as its one or two bytes in code page 936, or a space
    // when none is known (always a space for a one-byte character).
    static QChar FirstLetter(QByteArrayView character);

    // The letter of a double-byte character outside the GB2312 first level, or a space.
    static QChar LookupRare(QByteArrayView character);

private:
    bool m_available;
};

// The pinyin code of a name: TPinYin::Initials of the program-wide instance without the
// name's line breaks and tabs, and without blanks at its ends.
QString PinYinCode(QStringView text);
