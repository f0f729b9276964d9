// The service's configuration file: its options go before the command line's, so that the
// command line wins; every mistake names the file and the line.
#include "server/options.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Each case writes a file into the temporary directory and hands its path to TCommandLine::parse
// by --config, so the file's options and the command line's are read in one parse.
class TstConfigFile : public QObject
{
    Q_OBJECT

private slots:
    void optionsFromTheFile_data();
    void optionsFromTheFile();
    void mistakesNameTheLine_data();
    void mistakesNameTheLine();
    void namedFileMustExist();

private:
    QString writeConfig(const QByteArray &text);
    QTemporaryDir m_dir;
};

// Every call writes the same file name and truncates it, so no row sees another row's options. A
// failed or short write ends the whole run through qFatal.
QString TstConfigFile::writeConfig(const QByteArray &text)
{
    const QString path = m_dir.filePath(u"quelmor-service.conf"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        qFatal("cannot write the configuration file");
    return path;
}

void TstConfigFile::optionsFromTheFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("commandLine");
    QTest::addColumn<QString>("listen");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<QString>("cipherKey");
    QTest::addColumn<QString>("command");

    QTest::newRow("file alone") << QByteArray("listen = 0.0.0.0:9000\npage-size=40\n")
                                << QStringList{} << u"0.0.0.0:9000"_s << 40 << u"kqt40217"_s
                                << QString();
    // --page-size 7 comes after --config and overrides the file's 40, while listen still comes
    // from the file.
    QTest::newRow("command line wins") << QByteArray("listen = 0.0.0.0:9000\npage-size = 40\n")
                                       << QStringList{u"--page-size"_s, u"7"_s} << u"0.0.0.0:9000"_s
                                       << 7 << u"kqt40217"_s << QString();
    // Lines starting with # or ;, blank lines and CRLF endings are skipped. The double quotes are
    // stripped and the blanks inside them kept.
    QTest::newRow("comments, blanks, quotes, CRLF")
        << QByteArray("# a comment\r\n\r\n  ; another\r\ncipher-key = \" k e y \"\r\n")
        << QStringList{} << u"127.0.0.1:8610"_s << 100 << u" k e y "_s << QString();
    // Only the first = splits the name from the value, and a # after it is part of the value.
    QTest::newRow("a value with '=' and '#'")
        << QByteArray("cipher-key = a=b#c\n") << QStringList{} << u"127.0.0.1:8610"_s << 100
        << u"a=b#c"_s << QString();
    // A bare word after the options is taken as the operator command and leaves the file's options
    // in force.
    QTest::newRow("operator command after the options")
        << QByteArray("page-size = 40\n") << QStringList{u"check"_s} << u"127.0.0.1:8610"_s << 40
        << u"kqt40217"_s << u"check"_s;
}

void TstConfigFile::optionsFromTheFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, commandLine);
    const QString path = writeConfig(file);
    const TCommandLine line =
        TCommandLine::parse(QStringList{u"quelmor-service"_s, u"--config"_s, path} + commandLine);
    QVERIFY2(line.error.isEmpty(), qPrintable(line.error));
    const TServiceOptions &o = line.options;
    QTEST(o.listenHost + u':' + QString::number(o.listenPort), "listen");
    QTEST(o.pageSize, "pageSize");
    QTEST(o.cipherKey, "cipherKey");
    QTEST(line.command, "command");
}

void TstConfigFile::mistakesNameTheLine_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown option")
        << QByteArray("listen = 1.2.3.4:5\n\ncolour = red\n") << u":3: Unknown option 'colour'"_s;
    QTest::newRow("no '='") << QByteArray("# fine\nlisten 1.2.3.4:5\n")
                            << u":2: expected \"name = value\""_s;
    // For help only the line prefix is checked, not the wording.
    QTest::newRow("an option that takes no value") << QByteArray("help = yes\n") << u":1: "_s;
    QTest::newRow("a file naming another")
        << QByteArray("config = /etc/passwd\n") << u":1: \"config\" names no other file"_s;
    // Range errors carry no line number, so they are only looked for inside the message. The
    // values 0, -1 and a non-number share one text.
    QTest::newRow("a value out of range")
        << QByteArray("page-size = 0\n")
        << u"page size, part size, page cache or threads out of range"_s;
    QTest::newRow("a page cache below none")
        << QByteArray("page-cache-mb = -1\n")
        << u"page size, part size, page cache or threads out of range"_s;
    QTest::newRow("a page cache that is no number")
        << QByteArray("page-cache-mb = lots\n")
        << u"page size, part size, page cache or threads out of range"_s;
}

void TstConfigFile::mistakesNameTheLine()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    const QString path = writeConfig(file);
    const TCommandLine line =
        TCommandLine::parse({u"quelmor-service"_s, u"--config"_s, path, u"check"_s});
    QVERIFY2(line.error.contains(error), qPrintable(line.error));
    // Only errors expected to name a line must begin with the file's path and a colon, giving
    // path:line: message.
    if (error.startsWith(u':'))
        QVERIFY2(line.error.startsWith(path + u':'), qPrintable(line.error));
}

// A --config file that does not exist gives an error that begins with its path and a colon.
void TstConfigFile::namedFileMustExist()
{
    const QString missing = m_dir.filePath(u"nowhere.conf"_s);
    const TCommandLine line = TCommandLine::parse({u"quelmor-service"_s, u"--config"_s, missing});
    QVERIFY2(line.error.startsWith(missing + u':'), qPrintable(line.error));
}

QTEST_GUILESS_MAIN(TstConfigFile)
#include "tst_configfile.moc"
