/*
 * Opens the file, refuses it when it is too large, then picks a reader from the first eight bytes,
 * and uses the file suffix only for text files. Each reader gets the whole file content in memory.
 */
#include "sheets/sheetreader.h"

#include "sheets/csvreader.h"
#include "sheets/xlsreader.h"
#include "sheets/xlsxreader.h"

#include <QFile>
#include <QFileInfo>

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

TSheetReadResult ReadWorkbook(const QString &path, const TSheetReadOptions &options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return SheetFailure(TSheetError::FileNotFound, QFileInfo(path).fileName());
    // The size is checked before readAll so that an oversized file is never loaded into memory.
    if (file.size() > MaxWorkbookBytes)
        return SheetFailure(TSheetError::TooLarge);
    // peek does not move the read position, so readAll below still returns the file from its first
    // byte.
    const QByteArray head = file.peek(8);

    const QByteArray bytes = file.readAll();
    if (IsCompoundDocument(head))
        return ReadXlsWorkbook(bytes, options);
    if (IsZipPackage(head))
        return ReadXlsxWorkbook(bytes, options);
    // The suffix is lowercased so that "CSV" or "Txt" match as well.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"csv" || suffix == u"txt")
        return ReadCsvWorkbook(bytes, options);
    return SheetFailure(TSheetError::NotAWorkbook);
}
