/*
 * Checks the request cipher against known DES answers and against the hex text it sends and reads.
 * Enciphering gives upper-case hex, sixteen characters per eight-byte block, with a short last
 * block filled out. Deciphering accepts lower case, ignores a trailing odd digit, strips trailing
 * bytes up to 0x20 and refuses any pair that is not hex. A cipher built without a key uses the
 * setting's default one.
 */
#include "common/cipher.h"

#include <QTest>

class TestCipher : public QObject
{
    Q_OBJECT

private slots:
    void knownAnswers_data();
    void knownAnswers();
    void wireForms_data();
    void wireForms();
    void decipherReadsLowerCaseAndOddLength();
    void decipherRefusesNonHexPair_data();
    void decipherRefusesNonHexPair();
    void defaultKeyRoundTrip();
};

// Published DES vectors (FIPS 81 example, NIST SP 800-17 tables, the classic worked example).
void TestCipher::knownAnswers_data()
{
    QTest::addColumn<QByteArray>("keyHex");
    QTest::addColumn<QByteArray>("plainHex");
    QTest::addColumn<QByteArray>("cipherHex");
    QTest::newRow("worked example")
        << QByteArray("133457799BBCDFF1") << QByteArray("0123456789ABCDEF")
        << QByteArray("85E813540F0AB405");
    QTest::newRow("FIPS 81 'Now is t'")
        << QByteArray("0123456789ABCDEF") << QByteArray("4E6F772069732074")
        << QByteArray("3FA40E8A984D4815");
    QTest::newRow("SP800-17 plaintext bit 1")
        << QByteArray("0101010101010101") << QByteArray("8000000000000000")
        << QByteArray("95F8A5E5DD31D900");
    QTest::newRow("SP800-17 plaintext bit 64")
        << QByteArray("0101010101010101") << QByteArray("0000000000000001")
        << QByteArray("166B40B44ABA4BD6");
    QTest::newRow("SP800-17 key 10316E02")
        << QByteArray("10316E028C8F3B4A") << QByteArray("0000000000000000")
        << QByteArray("82DCBAFBDEAB6602");
    // the parity bits play no part: key 00.. equals key 01..
    QTest::newRow("parity bits ignored")
        << QByteArray("0000000000000000") << QByteArray("8000000000000000")
        << QByteArray("95F8A5E5DD31D900");
}

void TestCipher::knownAnswers()
{
    QFETCH(QByteArray, keyHex);
    QFETCH(QByteArray, plainHex);
    QFETCH(QByteArray, cipherHex);
    // HexDecode returns an optional; these vectors are valid hex, so it is dereferenced without a
    // check.
    const TRequestCipher cipher(*HexDecode(keyHex));
    const QByteArray plain = *HexDecode(plainHex);
    QCOMPARE(cipher.encipherToHex(plain), cipherHex);
    // decipher strips trailing bytes <= 0x20, so compare against the stripped plain text
    QByteArray stripped = plain;
    // The byte is compared as unsigned so that high UTF-8 bytes, which are negative as char, are
    // not taken for spaces.
    while (!stripped.isEmpty() && quint8(stripped.back()) <= 0x20)
        stripped.chop(1);
    QCOMPARE(cipher.decipherFromHex(cipherHex), std::optional<QByteArray>(stripped));
}

void TestCipher::wireForms_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<int>("hexLength");
    QTest::addColumn<QByteArray>("readBack");
    // Empty input gives no block at all, not a block of padding.
    QTest::newRow("empty") << QByteArray() << 0 << QByteArray();
    // A plain text that fills whole blocks gets no extra block, so 8 bytes give 16 hex characters
    // and 9 give 32.
    QTest::newRow("8 bytes, no extra block")
        << QByteArray("abcdefgh") << 16 << QByteArray("abcdefgh");
    QTest::newRow("9 bytes, two blocks")
        << QByteArray("abcdefghi") << 32 << QByteArray("abcdefghi");
    QTest::newRow("abc") << QByteArray("abc") << 16 << QByteArray("abc");
    QTest::newRow("trailing spaces stripped") << QByteArray("abc  ") << 16 << QByteArray("abc");
    // The nine bytes with the CR LF take two blocks; the line break is made of bytes below 0x20,
    // so it is gone when read back.
    QTest::newRow("trailing line break stripped")
        << QByteArray("{\"a\":1}\r\n") << 32 << QByteArray("{\"a\":1}");
    // The two characters are six UTF-8 bytes, one block, and all their bytes are above 0x20, so
    // nothing is stripped.
    QTest::newRow("utf-8 kept") << QByteArray("单位") << 16 << QByteArray("单位");
}

void TestCipher::wireForms()
{
    QFETCH(QByteArray, plain);
    QFETCH(int, hexLength);
    QFETCH(QByteArray, readBack);
    const TRequestCipher cipher;
    const QByteArray hex = cipher.encipherToHex(plain);
    QCOMPARE(hex.size(), hexLength);
    QCOMPARE(hex, hex.toUpper());
    QCOMPARE(cipher.decipherFromHex(hex), std::optional<QByteArray>(readBack));
}

void TestCipher::decipherReadsLowerCaseAndOddLength()
{
    const TRequestCipher cipher;
    const QByteArray hex = cipher.encipherToHex("abc");
    QCOMPARE(cipher.decipherFromHex(hex.toLower()), std::optional<QByteArray>("abc"));
    // An odd final hex digit is dropped rather than refused.
    QCOMPARE(cipher.decipherFromHex(hex + "F"), std::optional<QByteArray>("abc"));
    // a partial block is completed with zero bytes before decrypting: no crash, some text
    QVERIFY(cipher.decipherFromHex(hex.left(6)).has_value());
}

void TestCipher::decipherRefusesNonHexPair_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("0G first") << QByteArray("0G1234567890ABCD");
    // One bad pair anywhere refuses the whole text, not just the blocks after it.
    QTest::newRow("G0 later") << QByteArray("0123456789ABCDG0");
    QTest::newRow("space") << QByteArray("01 2");
    // A sign is not a hex digit, so "-1" is refused rather than read as a number.
    QTest::newRow("sign") << QByteArray("-1");
}

void TestCipher::decipherRefusesNonHexPair()
{
    QFETCH(QByteArray, hex);
    QCOMPARE(TRequestCipher().decipherFromHex(hex), std::nullopt);
    QCOMPARE(HexDecode(hex), std::nullopt);
}

void TestCipher::defaultKeyRoundTrip()
{
    // The default key is the setting's default; a different key gives different text.
    const QByteArray plain = "op=login&ran=1234&unitid=100&encryflag=3&ver=1.0.3";
    const QByteArray withDefault = TRequestCipher().encipherToHex(plain);
    // Naming the default key explicitly gives the same cipher text as the keyless constructor.
    QCOMPARE(TRequestCipher("kqt40217").encipherToHex(plain), withDefault);
    QVERIFY(TRequestCipher("other123").encipherToHex(plain) != withDefault);
    // This plain text has no trailing bytes up to 0x20, so it comes back whole.
    QCOMPARE(TRequestCipher().decipherFromHex(withDefault), std::optional<QByteArray>(plain));
}

QTEST_GUILESS_MAIN(TestCipher)
#include "tst_cipher.moc"
