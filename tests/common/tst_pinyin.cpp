#include "common/pinyin.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

using namespace Qt::StringLiterals;

class TestPinYin : public QObject
{
    Q_OBJECT

private slots:
    void codePage936IsAvailable();
    void codes_data();
    void codes();
    void firstLevelRangeEdges();
    void everySecondLevelCharacterHasALetter();
    void tableEntriesAreHanCharactersOfTheirCode();
    void byteLookupsRefuseMalformedCharacters_data();
    void byteLookupsRefuseMalformedCharacters();
    void keepsEveryCharacterItHasNoLetterFor();
    void nameCodesLeaveOutLineBreaks();
};

static QByteArray gbkBytes(unsigned code)
{
    const char bytes[] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    return QByteArray(bytes, 2);
}

// Without the converter every Chinese character would silently stay in the code.
void TestPinYin::codePage936IsAvailable()
{
    QVERIFY2(TPinYin::instance().isAvailable(),
             "Qt has no GBK (code page 936) converter; it needs ICU");
}

void TestPinYin::codes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("first level") << u"中华人民共和国"_s << u"ZHRMGHG"_s;
    QTest::newRow("Latin letters and digits keep their case") << u"啊ab12"_s << u"Aab12"_s;
    QTest::newRow("mixed name") << u"联想 ThinkPad X1（黑色）"_s << u"LX ThinkPad X1（HS）"_s;
    QTest::newRow("no Chinese at all")
        << u"Cable 2m, USB-C/A #5 €"_s << u"Cable 2m, USB-C/A #5 €"_s;
    QTest::newRow("full-width comma 0xA3AC") << u"甲，乙"_s << u"J，Y"_s;
    QTest::newRow("full-width letters and digits") << u"Ａｂ１２"_s << u"Ａｂ１２"_s;
    // GB2312 second level (lead bytes 0xD8 to 0xF7)
    QTest::newRow("亍 0xD8A1, first of the second level") << u"亍"_s << u"C"_s;
    QTest::newRow("second level") << u"丌兀埝嗬浒琛戾稹羧冁莞饽鳌"_s << u"JWNHHCLZSCGBA"_s;
    QTest::newRow("齄 0xF7FE, last of the second level") << u"齄"_s << u"Z"_s;
    // GBK beyond GB2312
    QTest::newRow("GBK/3 丂丄歓燖") << u"丂丄歓燖"_s << u"KSHX"_s;
    QTest::newRow("GBK/4 狜谞") << u"狜谞"_s << u"KX"_s;
    // extension cells in first-level rows are not ordered by reading: 盄 0xB140 sits
    // numerically in the B range, 繞 0xC040 in the K range
    QTest::newRow("extension cells in first-level rows") << u"盄睜繞"_s << u"ZZR"_s;
    QTest::newRow("compatibility ideographs 郎 0xFD9C 兀 0xFE40") << u"\uF92C\uFA0C"_s << u"LW"_s;
    QTest::newRow("traditional forms") << u"電腦鍵盤"_s << u"DNJP"_s;
}

void TestPinYin::codes()
{
    QFETCH(QString, name);
    QFETCH(QString, code);
    QCOMPARE(PinYinCode(name), code);
}

// The last and first character of every pair of neighbouring ranges, 啊 to 座.
void TestPinYin::firstLevelRangeEdges()
{
    const QString edges =
        u"啊澳芭怖擦错搭堕蛾贰发咐噶过哈祸击骏喀阔垃络妈穆拿诺哦沤啪瀑期群然弱撒所塌唾挖误昔迅压孕匝座"_s;
    QCOMPARE(PinYinCode(edges), u"AABBCCDDEEFFGGHHJJKKLLMMNNOOPPQQRRSSTTWWXXYYZZ"_s);
}

void TestPinYin::everySecondLevelCharacterHasALetter()
{
    QStringList missing;
    for (unsigned lead = 0xD8; lead <= 0xF7; ++lead) {
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            const QChar letter = TPinYin::FirstLetter(gbkBytes(lead << 8 | trail));
            if (letter < u'A' || letter > u'Z')
                missing << QString::number(lead << 8 | trail, 16);
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
}

// The table is keyed by the codes of Python's GBK codec; the converter used at run time
// must give the same Han character for each of them, and back.
void TestPinYin::tableEntriesAreHanCharactersOfTheirCode()
{
    int entries = 0;
    QStringList mismatches;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const QByteArray bytes = gbkBytes(lead << 8 | trail);
            if (TPinYin::LookupRare(bytes) == u' ')
                continue;
            ++entries;
            QStringDecoder decoder("GBK");
            const QString character = decoder(bytes);
            QStringEncoder encoder("GBK");
            const QByteArray back = encoder(character);
            if (decoder.hasError() || character.size() != 1 ||
                character[0].script() != QChar::Script_Han || back != bytes)
                mismatches << QString::fromLatin1(bytes.toHex());
        }
    }
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(u' ')));
    QVERIFY2(entries > 17000, qPrintable(QString::number(entries)));
}

void TestPinYin::byteLookupsRefuseMalformedCharacters_data()
{
    QTest::addColumn<QByteArray>("character");
    QTest::addColumn<QChar>("firstLetter");
    QTest::addColumn<QChar>("rare");
    QTest::newRow("empty") << QByteArray() << QChar(u' ') << QChar(u' ');
    QTest::newRow("one byte") << QByteArray("a") << QChar(u' ') << QChar(u' ');
    QTest::newRow("lone lead byte of 啊") << QByteArray("\xB0") << QChar(u' ') << QChar(u' ');
    QTest::newRow("three bytes") << QByteArray("\xB0\xA1\xB0") << QChar(u' ') << QChar(u' ');
    QTest::newRow("trail 0x7F") << QByteArray("\x81\x7F") << QChar(u' ') << QChar(u' ');
    QTest::newRow("trail 0xFF in a first-level row")
        << QByteArray("\xB0\xFF") << QChar(u' ') << QChar(u' ');
    QTest::newRow("lead 0x80") << QByteArray("\x80\xA1") << QChar(u' ') << QChar(u' ');
    QTest::newRow("lead 0xFF") << QByteArray("\xFF\xA1") << QChar(u' ') << QChar(u' ');
    QTest::newRow("unassigned 0xD7FA after the first level")
        << QByteArray("\xD7\xFA") << QChar(u' ') << QChar(u' ');
    QTest::newRow("user-defined area 0xAAA1")
        << QByteArray("\xAA\xA1") << QChar(u' ') << QChar(u' ');
    QTest::newRow("啊 is first level, not rare")
        << QByteArray("\xB0\xA1") << QChar(u'A') << QChar(u' ');
    QTest::newRow("亍") << QByteArray("\xD8\xA1") << QChar(u'C') << QChar(u'C');
}

void TestPinYin::byteLookupsRefuseMalformedCharacters()
{
    QFETCH(QByteArray, character);
    QFETCH(QChar, firstLetter);
    QFETCH(QChar, rare);
    QCOMPARE(TPinYin::FirstLetter(character), firstLetter);
    QCOMPARE(TPinYin::LookupRare(character), rare);
}

// Symbols, other scripts, characters beyond the basic plane and broken UTF-16 come back as
// they went in, one for one, also between Chinese characters.
void TestPinYin::keepsEveryCharacterItHasNoLetterFor()
{
    const QString kept[] = {
        u"\u3001\u3002\u00B7\u2014\u00A7"_s, // double-byte punctuation and symbols of GBK
        u"\uAC00\u0416\u00E9\u0301"_s,       // Hangul, Cyrillic, é and a combining accent
        u"\U0001F600\U00020000"_s,           // an emoji and a CJK extension B character
        u"\uE000\uE815"_s,                   // private use, also where GBK keeps its user area
        u"\u3473\u3007"_s,      // an extension A character and 〇, which have no table entry
        u"\u3000\t\n"_s,        // ideographic space and control characters
        QString(QChar(0xD800)), // a lone high surrogate
        QString(QChar(0xDC00)) + u"x"_s, // a lone low surrogate
        QString(QChar(0)),
    };
    const TPinYin &pinyin = TPinYin::instance();
    for (const QString &text : kept) {
        QCOMPARE(pinyin.Initials(text), text);
        QCOMPARE(pinyin.Initials(u"中"_s + text + u"文"_s), u"Z"_s + text + u"W"_s);
    }
}

// A name's code is typed to find it: line breaks and tabs of the name are left out, and so
// are blanks at its ends; blanks inside stay, as the name has them.
void TestPinYin::nameCodesLeaveOutLineBreaks()
{
    QCOMPARE(PinYinCode(u"红星\n牧场"_s), u"HXMC"_s);
    QCOMPARE(PinYinCode(u" 雪碧 \"柠檬\"\r\n大瓶\t"_s), u"XB \"NM\"DP"_s);
    QCOMPARE(PinYinCode(u"可口\u2028可乐\u3000"_s), u"KKKL"_s);
}

QTEST_APPLESS_MAIN(TestPinYin)
#include "tst_pinyin.moc"
