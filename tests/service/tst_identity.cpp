/*
 * Checks how the client's identity values are derived. A machine fingerprint comes from eight
 * processor words and a volume serial. FingerprintSource writes these as 72 hex characters, and
 * SqueezeRuns and ScrambleFingerprintText are tested on their own before MachineFingerprintFrom
 * gives the 20-character result. TSafeFunc measures through a TOsServices object and keeps
 * measured words for later calls. ProgramDigest, ProgramSize and CollectIdentity cover the program
 * file and the remaining identity fields.
 */
#include "platform/fakeservices.h"
#include "service/fingerprint.h"
#include "service/identity.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestIdentity : public QObject
{
    Q_OBJECT

private slots:
    void sourceText();
    void squeeze_data();
    void squeeze();
    void scramble_data();
    void scramble();
    void fingerprintFromFixedInputs_data();
    void fingerprintFromFixedInputs();
    void wordsAreMeasuredOncePerProcess();
    void measuredFingerprintIsStable();
    void programDigestAndSize();
    void collectIdentity();
};

// Two groups of four 32-bit words; the second group differs from the first in one word.
static const TProcessorWords SampleWords = {0x000306A9, 0x00100800, 0x7FBAE3FF, 0xBFEBFBFF,
                                            0x000306A9, 0x01100800, 0x7FBAE3FF, 0xBFEBFBFF};

void TestIdentity::sourceText()
{
    // Each word and the serial become eight upper-case hex digits, in the order given, so 9 × 8 =
    // 72 characters.
    const QByteArray text = FingerprintSource(SampleWords, 0x1234ABCD);
    QCOMPARE(text.size(), 72);
    QCOMPARE(text, QByteArray("000306A9001008007FBAE3FFBFEBFBFF000306A9011008007FBAE3FFBFEBFBFF"
                              "1234ABCD"));
    // With no words and serial 0, every one of the 72 positions is '0'.
    QCOMPARE(FingerprintSource({}, 0), QByteArray(72, '0'));
}

void TestIdentity::squeeze_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("squeezed");
    // The rows cover runs of '0' and 'F' of lengths 16 and 17, the whole 72-character zero source,
    // a mixed text and the sample source.
    QTest::newRow("sixteen zeros") << QByteArray(16, '0') << QByteArray("0");
    QTest::newRow("seventeen zeros") << QByteArray(17, '0') << QByteArray("00");
    QTest::newRow("sixteen F") << QByteArray(16, 'F') << QByteArray("F");
    QTest::newRow("seventeen F") << QByteArray(17, 'F') << QByteArray("FF");
    QTest::newRow("all zero source") << QByteArray(72, '0') << QByteArray("00000");
    QTest::newRow("zeros before F, F passes after")
        << QByteArray("F00F00FFFF0") << QByteArray("F0F0F0");
    // A text with no two equal neighbours comes back unchanged.
    QTest::newRow("no pairs") << QByteArray("0A0F") << QByteArray("0A0F");
    QTest::newRow("sample") << FingerprintSource(SampleWords, 0x1234ABCD)
                            << QByteArray(
                                   "0306A9010807FBAE3FBFEBFBF0306A90110807FBAE3FBFEBFBF1234ABCD");
}

void TestIdentity::squeeze()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, squeezed);
    QCOMPARE(SqueezeRuns(text), squeezed);
}

// Worked by hand from the scramble's four steps.
void TestIdentity::scramble_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("scrambled");
    QTest::newRow("no letters: gathering changes nothing")
        << QByteArray("123456") << QByteArray("654235");
    QTest::newRow("letters gathered, then lowered") << QByteArray("A1B2C3") << QByteArray("3521BC");
    QTest::newRow("only letters") << QByteArray("ABCDEF") << QByteArray("76DBCE");
    // Two-character inputs end in a zero byte, so the expected value is built with an explicit
    // length of 2; a plain literal would stop at the NUL.
    QTest::newRow("two characters take code 0") << QByteArray("12") << QByteArray("2\0", 2);
    QTest::newRow("letter pair, j ends at 0") << QByteArray("AB") << QByteArray("B\0", 2);
    // A single character and a text of only zeros come back unchanged.
    QTest::newRow("one character") << QByteArray("7") << QByteArray("7");
    QTest::newRow("all zeros") << QByteArray("00000") << QByteArray("00000");
}

void TestIdentity::scramble()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, scrambled);
    QCOMPARE(ScrambleFingerprintText(text), scrambled);
}

// Expected values from a separate implementation of the same steps.
void TestIdentity::fingerprintFromFixedInputs_data()
{
    QTest::addColumn<TProcessorWords>("words");
    QTest::addColumn<uint>("serial");
    QTest::addColumn<QString>("fingerprint");
    QTest::newRow("two processors, serial")
        << SampleWords << 0x1234ABCDu << QStringLiteral("5A63EDFFC628E8EAFFD0");
    // With nothing measured and serial 0, the result is still a fixed 20-character value rather
    // than an empty string.
    QTest::newRow("nothing measured")
        << TProcessorWords{} << 0u << QStringLiteral("DCDDB75469B4B4875094");
    QTest::newRow("serial unreadable")
        << TProcessorWords{0x00A00F11, 0x02040800, 0xFEDA3203, 0x178BFBFF,
                           0x00A00F11, 0x03040800, 0xFEDA3203, 0x178BFBFF}
        << 0u << QStringLiteral("0D6C94787820CCDC4FB1");
    QTest::newRow("no letters at all")
        << TProcessorWords{0x11111111, 0x11111111, 0x11111111, 0x11111111,
                           0x11111111, 0x11111111, 0x11111111, 0x11111111}
        << 0x22222222u << QStringLiteral("335D20AC088E4088BCAF");
}

void TestIdentity::fingerprintFromFixedInputs()
{
    QFETCH(TProcessorWords, words);
    QFETCH(uint, serial);
    QFETCH(QString, fingerprint);
    QCOMPARE(MachineFingerprintFrom(words, serial), fingerprint);
}

void TestIdentity::wordsAreMeasuredOncePerProcess()
{
    TFakeServices os;
    os.processorWords = SampleWords;
    os.volumeSerial = 0x1234ABCD;
    // TSafeFunc reads the processor words and the serial through the fake, which counts how often
    // it is asked to measure.
    TSafeFunc safeFunc(os);
    const QString first = safeFunc.MachineFingerprint();
    QCOMPARE(first, QStringLiteral("5A63EDFFC628E8EAFFD0"));
    // the process moved to other processors meanwhile: the kept words still count
    os.processorWords[1] = 0x05100800;
    QCOMPARE(safeFunc.MachineFingerprint(), first);
    // Two fingerprints cost only one measurement.
    QCOMPARE(os.measurements, 1);

    // a measurement that gave nothing is tried again next time
    TFakeServices blank;
    TSafeFunc again(blank);
    again.MachineFingerprint();
    again.MachineFingerprint();
    QCOMPARE(blank.measurements, 2);
}

void TestIdentity::measuredFingerprintIsStable()
{
    // Uses the real platform services, so the value itself is unknown. Only its form, 20
    // upper-case hex digits, and its repeatability are checked.
    const std::unique_ptr<TOsServices> os = CreateOsServices();
    TSafeFunc safeFunc(*os);
    const QString fingerprint = safeFunc.MachineFingerprint();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{20}$")).match(fingerprint).hasMatch(),
             qPrintable(fingerprint));
    QCOMPARE(safeFunc.MachineFingerprint(), fingerprint);
}

void TestIdentity::programDigestAndSize()
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.exe"));
    const QString large = dir.filePath(QStringLiteral("large.exe"));
    // An empty file, created by opening it for writing; the temporary QFile closes it at once.
    QFile(empty).open(QIODevice::WriteOnly);
    // Two times 16384 plus 100 bytes, a size that is no multiple of 16384, filled with a pattern
    // that varies along the file.
    QByteArray bytes(16384 * 2 + 100, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 256);
    QFile file(large);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    // The empty file gives the MD5 of zero bytes. The large file must match QCryptographicHash's
    // MD5 of the same bytes, in lower-case hex.
    QCOMPARE(TSafeFunc::ProgramDigest(empty), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    QCOMPARE(TSafeFunc::ProgramDigest(large),
             QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
    // A missing file or a folder yields 32 '0' characters rather than an empty string.
    QCOMPARE(TSafeFunc::ProgramDigest(dir.filePath(QStringLiteral("missing.exe"))),
             QString(32, u'0'));
    QCOMPARE(TSafeFunc::ProgramDigest(dir.path()), QString(32, u'0')); // a folder reads as nothing

    // ProgramSize gives 0 for an empty or missing file. With no argument, it gives the size of the
    // running program.
    QCOMPARE(TSafeFunc::ProgramSize(empty), 0);
    QCOMPARE(TSafeFunc::ProgramSize(large), 16384 * 2 + 100);
    QCOMPARE(TSafeFunc::ProgramSize(dir.filePath(QStringLiteral("missing.exe"))), 0);
    QCOMPARE(TSafeFunc::ProgramSize(),
             qint32(QFileInfo(QCoreApplication::applicationFilePath()).size()));
}

void TestIdentity::collectIdentity()
{
    TFakeServices os;
    os.processorWords = SampleWords;
    os.volumeSerial = 0x1234ABCD;
    TSafeFunc safeFunc(os);
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("quelmor"));
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();

    // An explicit program path and date are given; the date comes back written as yyyyMMdd.
    const TClientIdentity identity = CollectIdentity(safeFunc, program, QDate(2026, 3, 7));
    // cpuid equals the fingerprint the fixed-input test expects for the same words and serial.
    QCOMPARE(identity.cpuid, QStringLiteral("5A63EDFFC628E8EAFFD0"));
    QCOMPARE(identity.softname, QStringLiteral("BrenvikQuelmor软件"));
    // appmd5 is the lower-case MD5 of the three bytes "abc" written above, which is also why
    // filesize is 3.
    QCOMPARE(identity.appmd5, QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    QCOMPARE(identity.softver, QStringLiteral("1.0.3"));
    QCOMPARE(identity.custdate, QStringLiteral("20260307"));
    QCOMPARE(identity.filesize, 3);

    // the running program by default, dated today
    const TClientIdentity running = CollectIdentity(safeFunc);
    QCOMPARE(running.appmd5, TSafeFunc::ProgramDigest(QCoreApplication::applicationFilePath()));
    QCOMPARE(running.custdate, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
}

QTEST_GUILESS_MAIN(TestIdentity)
#include "tst_identity.moc"
