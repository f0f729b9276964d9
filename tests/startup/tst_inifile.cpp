/*
 * Checks TIniFile's parsing and editing of INI text. Most tests build an instance with an empty
 * path through FromBytes, which loads the bytes with setBytes and never touches the disk. Reads go
 * through value and the typed readers, and writes are compared byte for byte with what toBytes
 * returns. The last test uses real paths in the temporary folder, where reload reads the file and
 * save writes it and clears the dirty flag. Section and key names match without regard to case
 * throughout.
 */
#include "startup/inifile.h"

#include <QTemporaryDir>
#include <QTest>

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void readingNumbersAndFlags_data();
    void readingNumbersAndFlags();
    void writingKeepsEverythingElse();
    void writingPlacesNewKeys();
    void valueWithLineBreakStaysOneKey();
    void erasingSectionRemovesEveryCopy();
    void missingAndUnwritableFiles();

private:
    QTemporaryDir m_dir;
};

static QString S(const char *text)
{
    // Decodes the literal as UTF-8, so non-ASCII names and values survive.
    return QString::fromUtf8(text);
}

static TIniFile FromBytes(const QByteArray &bytes)
{
    // An empty path gives an instance that only parses the bytes handed to setBytes.
    TIniFile ini(QString{});
    ini.setBytes(bytes);
    return ini;
}

void TestIniFile::reading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // "<none>" for no value
    // Values are trimmed and only the first = splits a line, so title reads as A = B.
    const QByteArray plain = "[Show]\nbkcolor=豆沙绿\ntitle = A = B \n";
    QTest::newRow("UTF-8 value") << plain << S("Show") << S("bkcolor") << QStringLiteral("豆沙绿");
    QTest::newRow("spaces trimmed, later = kept") << plain << S("Show") << S("title") << S("A = B");
    QTest::newRow("names without case")
        << plain << S("SHOW") << S("BKCOLOR") << QStringLiteral("豆沙绿");
    QTest::newRow("missing key") << plain << S("Show") << S("bkpic") << S("<none>");
    QTest::newRow("missing section") << plain << S("Recent") << S("bkcolor") << S("<none>");
    // Within one section the first copy of a key wins. A header that appears again continues its
    // section, so keys under the later copy are found too.
    QTest::newRow("first duplicate wins")
        << QByteArray("[A]\nk=1\nk=2\n") << S("A") << S("k") << S("1");
    QTest::newRow("duplicate section read on")
        << QByteArray("[A]\nx=0\n[B]\nk=9\n[A]\nk=2\n") << S("A") << S("k") << S("2");
    // A key under [B] is not seen from [A], even though [A] has no keys.
    QTest::newRow("key of another section")
        << QByteArray("[A]\n[B]\nk=1\n") << S("A") << S("k") << S("<none>");
    // A UTF-8 byte order mark and CR line endings are removed before parsing.
    QTest::newRow("CRLF and BOM") << QByteArray("\xEF\xBB\xBF[A]\r\nk=v\r\n") << S("A") << S("k")
                                  << S("v");
    // An empty value is present and distinct from a missing key, which gives no value.
    QTest::newRow("empty value") << QByteArray("[A]\nk=\n") << S("A") << S("k") << S("");
    QTest::newRow("comment is no key")
        << QByteArray("[A]\n;k=1\n") << S("A") << S("k") << S("<none>");
    // A last line without a newline is still parsed. Here j has no = and the unfinished [B has no
    // ], so neither one disturbs k.
    QTest::newRow("truncated last line") << QByteArray("[A]\nk=1\nj") << S("A") << S("k") << S("1");
    QTest::newRow("truncated header") << QByteArray("[A]\nk=1\n[B") << S("A") << S("k") << S("1");
    // The explicit length 12 keeps the NUL bytes in the array, and reading k from A must then give
    // no value.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe[A]\x00\n\x01=\x02\n", 12) << S("A")
                            << S("k") << S("<none>");
    QTest::newRow("empty file") << QByteArray() << S("A") << S("k") << S("<none>");
}

void TestIniFile::reading()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const auto value = FromBytes(file).value(section, key);
    // value returns an empty optional for an absent key, and value_or turns that into the marker
    // text.
    QCOMPARE(value.value_or(QStringLiteral("<none>")), expected);
}

void TestIniFile::readingNumbersAndFlags_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("integer"); // read with fallback 7
    QTest::addColumn<bool>("flag");   // read with fallback true
    // readInteger accepts only a whole 32-bit signed integer, optionally with a sign and
    // surrounding spaces. Anything else, including 12px, 1.5 and 2^32, falls back to 7.
    QTest::newRow("5") << QByteArray("5") << 5 << true;
    QTest::newRow("-3") << QByteArray("-3") << -3 << true;
    // Among these rows readBool gives false only for 0. The other rows give true, which is also
    // the fallback, so they do not tell a nonzero number from text.
    QTest::newRow("0") << QByteArray("0") << 0 << false;
    QTest::newRow("+2 padded") << QByteArray("  +2 ") << 2 << true;
    QTest::newRow("text") << QByteArray("abc") << 7 << true;
    QTest::newRow("number and text") << QByteArray("12px") << 7 << true;
    QTest::newRow("decimal") << QByteArray("1.5") << 7 << true;
    QTest::newRow("too big for 32 bits") << QByteArray("4294967296") << 7 << true;
    QTest::newRow("empty") << QByteArray("") << 7 << true;
}

void TestIniFile::readingNumbersAndFlags()
{
    QFETCH(QByteArray, value);
    QFETCH(int, integer);
    QFETCH(bool, flag);
    const TIniFile ini = FromBytes("[A]\nk=" + value + "\n");
    QCOMPARE(ini.readInteger(QStringLiteral("A"), QStringLiteral("k"), 7), integer);
    QCOMPARE(ini.readBool(QStringLiteral("A"), QStringLiteral("k"), true), flag);
    // A missing key gives the fallback in both readers.
    QCOMPARE(ini.readInteger(QStringLiteral("A"), QStringLiteral("missing"), 7), 7);
    QCOMPARE(ini.readBool(QStringLiteral("A"), QStringLiteral("missing"), false), false);
}

void TestIniFile::writingKeepsEverythingElse()
{
    // Comments, unknown keys, blank lines, garbage lines and CRLF endings must all survive a write
    // unchanged.
    const QByteArray before = "; written by hand\r\n"
                              "[Show]\r\n"
                              "  BkColor = 123 \r\n"
                              "future=keep me\r\n"
                              "\r\n"
                              "[Later]\r\n"
                              "x=1\r\n"
                              "garbage line\r\n";
    TIniFile ini = FromBytes(before);
    ini.writeString(QStringLiteral("Show"), QStringLiteral("bkcolor"), QStringLiteral("豆沙绿"));
    QVERIFY(ini.isDirty());
    QByteArray expected = before;
    // Only the matched line changes. It is rewritten as Key=value, keeps the key's spelling from
    // the file, loses its padding and keeps its CRLF.
    expected.replace("  BkColor = 123 ", "BkColor=豆沙绿");
    QCOMPARE(ini.toBytes(), expected);
}

void TestIniFile::writingPlacesNewKeys()
{
    TIniFile ini = FromBytes("[System]\nLocalPath=.\n\n[Show]\nscreenLeft=1\n");
    // A new key in an existing section goes after that section's last key, before the blank line.
    // A new section is added at the end after one blank line, and booleans are written as 0 and 1.
    ini.writeInteger(QStringLiteral("System"), QStringLiteral("LastUseDBType"), 1);
    ini.writeBool(QStringLiteral("Recent"), QStringLiteral("isRemberPwd"), false);
    ini.writeBool(QStringLiteral("Recent"), QStringLiteral("other"), true);
    QCOMPARE(ini.toBytes(), QByteArray("[System]\nLocalPath=.\nLastUseDBType=1\n\n"
                                       "[Show]\nscreenLeft=1\n\n"
                                       "[Recent]\nisRemberPwd=0\nother=1\n"));
    TIniFile empty = FromBytes(QByteArray());
    empty.writeInteger(QStringLiteral("Show"), QStringLiteral("screenLeft"), 147);
    // In an empty file the new section starts at the top, with no blank line before it.
    QCOMPARE(empty.toBytes(), QByteArray("[Show]\nscreenLeft=147\n"));
}

void TestIniFile::erasingSectionRemovesEveryCopy()
{
    TIniFile ini = FromBytes("top=1\n[Page]\na=1\n\n[Other]\nb=2\n[page]\nc=3\n");
    // Matching ignores case, so [Page] and [page] are both removed, each with its keys, along with
    // the blank line after the first copy. Keys before any section stay.
    ini.eraseSection(QStringLiteral("PAGE"));
    QVERIFY(ini.isDirty());
    QCOMPARE(ini.toBytes(), QByteArray("top=1\n[Other]\nb=2\n"));
    ini.writeInteger(QStringLiteral("Page"), QStringLiteral("a"), 4);
    // Writing to the erased section adds it again at the end, after a blank line.
    QCOMPARE(ini.toBytes(), QByteArray("top=1\n[Other]\nb=2\n\n[Page]\na=4\n"));
}

void TestIniFile::valueWithLineBreakStaysOneKey()
{
    TIniFile ini = FromBytes("[Recent]\nusername=a\n");
    // CR and LF are each replaced by a space, giving the two spaces after x, so the value stays on
    // one line and cannot start a [System] section.
    ini.writeString(QStringLiteral("Recent"), QStringLiteral("username"),
                    QStringLiteral("x\r\n[System]\nSqlPwd=1"));
    QCOMPARE(ini.toBytes(), QByteArray("[Recent]\nusername=x  [System] SqlPwd=1\n"));
    QVERIFY(!ini.value(QStringLiteral("System"), QStringLiteral("SqlPwd")));
}

void TestIniFile::missingAndUnwritableFiles()
{
    const QString path = m_dir.filePath(QStringLiteral("cfg.ini"));
    TIniFile ini(path);
    // A path with no file behind it reloads as empty.
    ini.reload();
    QCOMPARE(ini.toBytes(), QByteArray());
    ini.writeString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("值"));
    // save creates the file, and a second instance reading the same path sees the value.
    QVERIFY(ini.save());
    QVERIFY(!ini.isDirty());
    TIniFile again(path);
    again.reload();
    QCOMPARE(again.readString(QStringLiteral("A"), QStringLiteral("k"), {}), QStringLiteral("值"));

    // a folder where the file should be: reads as empty, a write fails and stays in memory
    const QString folder = m_dir.filePath(QStringLiteral("folder.ini"));
    QVERIFY(QDir().mkdir(folder));
    TIniFile blocked(folder);
    blocked.reload();
    blocked.writeString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v"));
    QString error;
    // On failure save fills the optional error text, and the instance stays dirty.
    QVERIFY(!blocked.save(&error));
    QVERIFY(!error.isEmpty());
    QVERIFY(blocked.isDirty());
    QCOMPARE(blocked.readString(QStringLiteral("A"), QStringLiteral("k"), {}), QStringLiteral("v"));
}

// QTEST_GUILESS_MAIN creates only a QCoreApplication, which is enough because these tests use no
// widgets.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
