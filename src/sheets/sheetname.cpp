/*
 * Truncates to 31 characters first, then replaces forbidden characters; a name that is empty or
 * only whitespace falls back to Sheet plus the number.
 */
#include "sheets/sheetname.h"

QString ValidSheetName(const QString &name, int number)
{
    QString result = name.left(31);
    for (QChar &character : result)
        if (QStringView(u"[]:*?/\\").contains(character))
            character = u'_';
    if (result.trimmed().isEmpty())
        result = QStringLiteral("Sheet%1").arg(number);
    return result;
}
