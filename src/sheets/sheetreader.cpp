#include "sheets/sheetreader.h"

#include "sheets/csvreader.h"
#include "sheets/xlsreader.h"
#include "sheets/xlsxreader.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <cmath>

namespace {

bool IsCompoundDocument(const QByteArray &head)
{
    static const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    return head.startsWith(QByteArray::fromRawData(signature, 8));
}

bool IsZipPackage(const QByteArray &head)
{
    return head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06");
}

} // namespace

TSheetReadResult SheetFailure(TSheetError error, const QString &detail)
{
    TSheetReadResult result;
    result.error = error;
    switch (error) {
    case TSheetError::None:
        break;
    case TSheetError::FileNotFound:
        result.message = QStringLiteral("无法打开文件：%1").arg(detail);
        break;
    case TSheetError::NotAWorkbook:
        result.message =
            QStringLiteral("文件不是EXCEL工作簿（.xls、.xlsx）或逗号分隔的文本（.csv）。");
        break;
    case TSheetError::Encrypted:
        result.message = QStringLiteral("EXCEL文件设有打开密码，请在EXCEL中取消密码后再导入。");
        break;
    case TSheetError::Corrupt:
        result.message = detail.isEmpty()
                             ? QStringLiteral("EXCEL文件已损坏，无法读取。")
                             : QStringLiteral("EXCEL文件已损坏，无法读取（%1）。").arg(detail);
        break;
    case TSheetError::TooManyRows:
        result.message =
            QStringLiteral("EXCEL文件的数据超过%1行，请分成几个文件导入。").arg(detail);
        break;
    case TSheetError::TooLarge:
        result.message = QStringLiteral("文件太大（超过%1 MB），无法导入。")
                             .arg(MaxWorkbookBytes / (1024 * 1024));
        break;
    }
    return result;
}

TSheetReadResult ReadWorkbook(const QString &path, const TSheetReadOptions &options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return SheetFailure(TSheetError::FileNotFound, QFileInfo(path).fileName());
    if (file.size() > MaxWorkbookBytes)
        return SheetFailure(TSheetError::TooLarge);
    const QByteArray head = file.peek(8);

    const QByteArray bytes = file.readAll();
    if (IsCompoundDocument(head))
        return ReadXlsWorkbook(bytes, options);
    if (IsZipPackage(head))
        return ReadXlsxWorkbook(bytes, options);
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"csv" || suffix == u"txt")
        return ReadCsvWorkbook(bytes, options);
    return SheetFailure(TSheetError::NotAWorkbook);
}

QString SheetNumberText(double value)
{
    if (!std::isfinite(value))
        return {};
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

QString SheetDateText(double serial, bool date1904)
{
    // Day numbers beyond the year 9999 or before the epoch are no dates.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return {};
    qint64 seconds = std::llround(serial * 86400.0);
    qint64 days = seconds / 86400;
    seconds %= 86400;
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(days);
    } else {
        // The 1900 system counts a 29 February 1900 that never was: day 60.
        date = days >= 61 ? QDate(1899, 12, 30).addDays(days) : QDate(1899, 12, 31).addDays(days);
    }
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    if (days == 0 && seconds != 0)
        return time.toString(u"HH:mm:ss");
    if (seconds == 0)
        return date.toString(u"yyyy-MM-dd");
    return date.toString(u"yyyy-MM-dd") + u' ' + time.toString(u"HH:mm:ss");
}

// A number format shows a date or time when, outside quoted text, escapes and bracketed
// colours or conditions, it uses the letters of days, months, years, hours or seconds
// ("General" has none of them).
bool IsDateFormatCode(QStringView code)
{
    bool inQuote = false;
    bool inBracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (inQuote) {
            inQuote = c != u'"';
        } else if (inBracket) {
            inBracket = c != u']';
        } else if (c == u'"') {
            inQuote = true;
        } else if (c == u'[') {
            inBracket = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is literal (or padding)
        } else if (c == u';') {
            break; // the format of positive numbers decides
        } else {
            switch (c.toLower().unicode()) {
            case u'd':
            case u'm':
            case u'y':
            case u'h':
            case u's':
                return true;
            default:
                break;
            }
        }
    }
    return false;
}

bool IsBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

void TrimSheetRows(QList<QStringList> &rows)
{
    for (QStringList &row : rows) {
        while (!row.isEmpty() && row.constLast().isEmpty())
            row.removeLast();
    }
    while (!rows.isEmpty() && rows.constLast().isEmpty())
        rows.removeLast();
}

QString SheetCellName(int column, qint64 row)
{
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}
