/*
 * Reads sample workbooks through ReadWorkbook and checks the sheet names and the first sheet's
 * rows as text for .xlsx, .xls, .csv and tab-separated UTF-16 files. It also checks that a
 * names-only read gives the same names with no rows, that unreadable files come back as a typed
 * error with a message, and that a row limit refuses a sheet instead of shortening it.
 * SheetNumberText and SheetDateText are tested directly with chosen values. Sample files are found
 * under the directory that QUELMOR_TEST_WORKBOOKS names.
 */
#include "sheets/csvreader.h"
#include "sheets/sheetcells.h"
#include "sheets/sheetreader.h"
#include "sheets/xlsxreader.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// QUELMOR_TEST_WORKBOOKS must be a string literal, since it is joined to "/" by literal
// concatenation when the code is compiled.
QString Workbook(const QString &name)
{
    return QStringLiteral(QUELMOR_TEST_WORKBOOKS "/") + name;
}

using Rows = QList<QStringList>;

// Expected first sheet of both goods samples: numbers come back as short text (24, 2.5), codes
// keep their leading zeros, a quote and a line break stay in the cell, and the last row has only
// seven cells because an empty trailing cell is not padded.
const Rows GoodsRows{
    {u"编号"_s, u"品名"_s, u"规格"_s, u"库存"_s, u"进价"_s, u"售价"_s, u"单位"_s, u"条码"_s},
    {u"000001"_s, u"可口可乐"_s, u"330ml"_s, u"24"_s, u"1.85"_s, u"2.5"_s, u"罐"_s,
     u"6901234567890"_s},
    {u"000002"_s, u"雪碧 \"柠檬\""_s, u"500ml"_s, u"0"_s, u"2.1"_s, u"3"_s, u"瓶"_s,
     u"6902222000011"_s},
    {u"000003"_s, u"康师傅红烧牛肉面\n五连包"_s, u"5×100g"_s, u"10.5"_s, u"12.34567"_s, u"15.8"_s,
     u"袋"_s},
};

// Expected rows of every .csv sample whatever its encoding: a comma, doubled quotes and a line
// break must stay inside the cell.
const Rows CsvRows{
    {u"编号"_s, u"品名"_s, u"进价"_s},
    {u"000001"_s, u"可乐, 大瓶"_s, u"2.5"_s},
    {u"000002"_s, u"他说\"好\"\n第二行"_s, u"3"_s},
};

} // namespace

class TestSheetReaders : public QObject
{
    Q_OBJECT

private slots:
    void readsFirstSheet_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("sheetNames");
        QTest::addColumn<Rows>("rows");

        QTest::newRow("xlsx") << u"goods.xlsx"_s << QStringList{u"商品"_s, u"其他"_s} << GoodsRows;
        QTest::newRow("xls") << u"goods.xls"_s << QStringList{u"商品"_s, u"其他"_s} << GoodsRows;
        // The rows show booleans as TRUE/FALSE, dates as yyyy-MM-dd with a time when there is one,
        // and rows of different lengths because trailing empty cells are dropped.
        QTest::newRow("xlsx cells")
            << u"cells.xlsx"_s << QStringList{u"Sheet"_s}
            << Rows{{u"日期"_s, u"时间"_s, u"真假"_s, u"公式"_s, u"合并"_s, u"数字"_s},
                    {u"2013-11-01"_s, u"2024-02-29 13:45:30"_s, u"TRUE"_s, u"3"_s, u"合并的值"_s},
                    {u"1900-03-01"_s, {}, u"FALSE"_s, u"文本"_s, {}, u"-7"_s},
                    {u"2013-11-01"_s, u"41579"_s}};
        QTest::newRow("xls cells") << u"cells.xls"_s << QStringList{u"Sheet1"_s}
                                   << Rows{{u"日期"_s, u"真假"_s, u"合并"_s, u"数字"_s},
                                           {u"2013-11-01"_s, u"TRUE"_s, u"合并的值"_s},
                                           {{}, {}, u"3"_s, u"12.5"_s}};
        // Empty rows between data rows are kept as empty lists, and the spaces around " 空格 " are
        // kept too.
        QTest::newRow("xlsx by hand") << u"inline.xlsx"_s << QStringList{u"首页"_s}
                                      << Rows{{u"名称"_s, u"日期"_s, u"内联"_s},
                                              {u" 空格 "_s, u"1904-01-01"_s, u"甲乙"_s},
                                              {},
                                              {},
                                              {{}, {}, u"1000"_s}};
        QTest::newRow("csv utf-8") << u"goods-utf8.csv"_s << QStringList{u"Sheet1"_s} << CsvRows;
        QTest::newRow("csv utf-8 bom") << u"goods-bom.csv"_s << QStringList{u"Sheet1"_s} << CsvRows;
        QTest::newRow("csv gbk") << u"goods-gbk.csv"_s << QStringList{u"Sheet1"_s} << CsvRows;
        QTest::newRow("tab utf-16")
            << u"goods-tab.txt"_s << QStringList{u"Sheet1"_s}
            << Rows{{u"编号"_s, u"品名"_s, u"进价"_s}, {u"000001"_s, u"可乐"_s, u"2.5"_s}};
        QTest::newRow("xlsx empty") << u"empty.xlsx"_s << QStringList{u"Sheet"_s} << Rows{};
        QTest::newRow("xls empty") << u"empty.xls"_s << QStringList{u"Sheet1"_s} << Rows{};
    }

    void readsFirstSheet()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, sheetNames);
        QFETCH(Rows, rows);

        // A failed read puts its message into the test output.
        const TSheetReadResult result = ReadWorkbook(Workbook(file));
        QVERIFY2(result.ok(), qPrintable(result.message));
        QCOMPARE(result.sheetNames, sheetNames);
        QCOMPARE(result.rows, rows);

        // The second read with namesOnly must give the same names and no rows at all.
        TSheetReadOptions namesOnly;
        namesOnly.namesOnly = true;
        const TSheetReadResult names = ReadWorkbook(Workbook(file), namesOnly);
        QCOMPARE(names.sheetNames, sheetNames);
        QVERIFY(names.rows.isEmpty());
    }

    // Each file must give its own error kind, a message that is not empty, and no rows.
    void refusesWhatItCannotRead_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<TSheetError>("error");

        QTest::newRow("missing") << u"none.xlsx"_s << TSheetError::FileNotFound;
        QTest::newRow("text named xlsx") << u"text.xlsx"_s << TSheetError::NotAWorkbook;
        QTest::newRow("truncated xlsx") << u"truncated.xlsx"_s << TSheetError::Corrupt;
        QTest::newRow("truncated xls") << u"truncated.xls"_s << TSheetError::Corrupt;
        QTest::newRow("password") << u"encrypted.xlsx"_s << TSheetError::Encrypted;
    }

    void refusesWhatItCannotRead()
    {
        QFETCH(QString, file);
        QFETCH(TSheetError, error);

        const TSheetReadResult result = ReadWorkbook(Workbook(file));
        QCOMPARE(result.error, error);
        QVERIFY(!result.message.isEmpty());
        QVERIFY(result.rows.isEmpty());
    }

    // More rows than the caller takes is an error, never a shorter sheet.
    void refusesMoreRowsThanAllowed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << u"rows-10000.xlsx"_s;
        QTest::newRow("xls") << u"rows-5000.xls"_s;
    }

    void refusesMoreRowsThanAllowed()
    {
        QFETCH(QString, file);
        TSheetReadOptions options;
        // 1001 allows the title row plus 1000 data rows, and the message must state 1000; both
        // samples have more rows than that.
        options.maxRows = 1001;
        const TSheetReadResult refused = ReadWorkbook(Workbook(file), options);
        QCOMPARE(refused.error, TSheetError::TooManyRows);
        QVERIFY2(refused.message.contains(u"1000"), qPrintable(refused.message));
        QVERIFY(refused.rows.isEmpty());

        const TSheetReadResult whole = ReadWorkbook(Workbook(file));
        QVERIFY2(whole.ok(), qPrintable(whole.message));
        // The last row's first cell is its number padded to six digits and its fifth is that
        // number divided by 8 to 15 significant digits, e.g. 10000 gives "010000" and "1250", 5000
        // gives "005000" and "625".
        const int dataRows = file.contains(u"10000") ? 10000 : 5000;
        QCOMPARE(whole.rows.size(), dataRows + 1);
        QCOMPARE(whole.rows.last().first(), QStringLiteral("%1").arg(dataRows, 6, 10, QChar(u'0')));
        QCOMPARE(whole.rows.last().at(4), QString::number(dataRows / 8.0, 'g', 15));
    }

    // The limit counts the title row: with maxRows 2, a title and one data row pass, and a second
    // data row is refused rather than cut off.
    void csvRowLimitCountsTheTitleRow()
    {
        TSheetReadOptions options;
        options.maxRows = 2;
        QCOMPARE(ReadCsvWorkbook("a\n1\n", options).rows.size(), 2);
        QCOMPARE(ReadCsvWorkbook("a\n1\n2\n", options).error, TSheetError::TooManyRows);
    }

    void xlsxPackageWithoutWorkbookIsNoWorkbook()
    {
        // a zip file that is no spreadsheet (an .odt or a photo archive renamed)
        const QByteArray emptyZip("PK\x05\x06" + QByteArray(18, '\0'));
        // The package opens as a zip but holds no workbook, so the error is NotAWorkbook rather
        // than Corrupt.
        QCOMPARE(ReadXlsxWorkbook(emptyZip).error, TSheetError::NotAWorkbook);
    }

    // Whole numbers print with no decimal point, a 13-digit bar code stays whole, 0.1 + 0.2 is
    // rounded to 0.3, and 1e20 switches to exponent form.
    void numberTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 24.0 << u"24"_s;
        QTest::newRow("negative whole") << -7.0 << u"-7"_s;
        QTest::newRow("bar code") << 6901234567890.0 << u"6901234567890"_s;
        QTest::newRow("fraction") << 12.5 << u"12.5"_s;
        QTest::newRow("binary noise") << 0.1 + 0.2 << u"0.3"_s;
        QTest::newRow("huge") << 1e20 << u"1e+20"_s;
    }

    void numberTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(SheetNumberText(value), text);
    }

    // In the 1900 system serial 1 is 1900-01-01 and serial 60 is the nonexistent 1900-02-29, so 59
    // gives Feb 28 and 61 gives Mar 1; the fraction is the time of day (0.5 is noon), a zero whole
    // part gives only the time, the 1904 system starts at 0, and negative serials or ones past
    // year 9999 give empty text.
    void dateTexts_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("text");
        QTest::newRow("first day") << 1.0 << false << u"1900-01-01"_s;
        QTest::newRow("before the false leap day") << 59.0 << false << u"1900-02-28"_s;
        QTest::newRow("after it") << 61.0 << false << u"1900-03-01"_s;
        QTest::newRow("2013-11-01") << 41579.0 << false << u"2013-11-01"_s;
        QTest::newRow("with time") << 41579.5 << false << u"2013-11-01 12:00:00"_s;
        QTest::newRow("time only") << 0.75 << false << u"18:00:00"_s;
        QTest::newRow("1904 system") << 0.0 << true << u"1904-01-01"_s;
        QTest::newRow("negative") << -1.0 << false << QString();
        QTest::newRow("beyond 9999") << 3e6 << false << QString();
    }

    void dateTexts()
    {
        QFETCH(double, serial);
        QFETCH(bool, date1904);
        QFETCH(QString, text);
        QCOMPARE(SheetDateText(serial, date1904), text);
    }
};

QTEST_GUILESS_MAIN(TestSheetReaders)
#include "tst_sheetreaders.moc"
