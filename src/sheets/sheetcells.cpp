#include "sheets/sheetcells.h"

#include <QDate>
#include <QTime>
#include <cmath>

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
