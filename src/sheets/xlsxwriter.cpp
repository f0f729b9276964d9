/*
 * Builds .xlsx bytes from a list of sheets by letting libxlsxwriter write a workbook file into a
 * temporary folder and then reading that file back. WriteXlsxFile hands those bytes to
 * SaveFileBytes. XlsxWorkbookBytes first checks the sheets against the row and column limits, then
 * calls writeSheet once per sheet in order, and writeSheet calls writeCell for each non-null cell.
 * The first refusal stops the loop, the workbook is closed in every case, and the first error met
 * is the one reported through error.
 */
#include "sheets/xlsxwriter.h"

#include "sheets/savefile.h"
#include "sheets/sheetname.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <xlsxwriter.h>

namespace {

// Cell text longer than this many characters is cut before writing; the row and column counts are
// the limits passed to SheetsDoNotFit.
constexpr int MaxTextLength = 32767;
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

QString libraryError(lxw_error code)
{
    return QString::fromUtf8(lxw_strerror(code));
}

// Writes one cell; false with the library's error text when it refused.
bool writeCell(lxw_worksheet *sheet, int row, int column, const QVariant &value, lxw_format *format,
               QString *error)
{
    lxw_error code = LXW_NO_ERROR;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        // Infinite and NaN numbers cannot be number cells; they fall through to the default case
        // and are written as their text form.
        if (const double number = value.toDouble(); std::isfinite(number)) {
            code = worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(column), number, format);
            break;
        }
        [[fallthrough]];
    default: {
        // The cut counts QString characters, before the conversion to UTF-8.
        const QByteArray text = value.toString().left(MaxTextLength).toUtf8();
        code = worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), text.constData(),
                                      format);
        break;
    }
    case QMetaType::Bool:
        code = worksheet_write_boolean(sheet, lxw_row_t(row), lxw_col_t(column),
                                       value.toBool() ? 1 : 0, format);
        break;
    }
    if (code != LXW_NO_ERROR && error)
        *error = libraryError(code);
    return code == LXW_NO_ERROR;
}

bool writeSheet(lxw_workbook *book, const TSheetData &data, int number, lxw_format *bold,
                QString *error)
{
    // The sheet's position, counting from 1, goes to ValidSheetName with its name; a null sheet
    // from the library is reported with the name as given.
    const QByteArray name = ValidSheetName(data.name, number).toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(book, name.constData());
    if (!sheet) {
        if (error)
            *error = QStringLiteral("the sheet name \"%1\" is refused").arg(data.name);
        return false;
    }
    // A width of zero or less leaves that column at the library's default width.
    for (int column = 0; column < data.columnWidths.size(); ++column)
        if (data.columnWidths[column] > 0)
            worksheet_set_column(sheet, lxw_col_t(column), lxw_col_t(column),
                                 data.columnWidths[column], nullptr);
    for (int r = 0; r < data.rows.size(); ++r) {
        // The first headerRows rows get the shared bold format, and the rest get no format.
        lxw_format *format = r < data.headerRows ? bold : nullptr;
        const QVariantList &row = data.rows[r];
        for (int c = 0; c < row.size(); ++c)
            if (!row[c].isNull() && !writeCell(sheet, r, c, row[c], format, error))
                return false;
    }
    return true;
}

} // namespace

std::optional<QByteArray> XlsxWorkbookBytes(const QList<TSheetData> &sheets, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (const QString why = SheetsDoNotFit(sheets, MaxRows, MaxColumns, QStringLiteral(".xlsx"));
        !why.isEmpty())
        return fail(why);

    // The library writes its zip file itself; let it write into a private folder and take
    // the bytes from there, so that the target is replaced in one piece like every export.
    QTemporaryDir folder;
    if (!folder.isValid())
        return fail(folder.errorString());
    const QByteArray path =
        QDir::toNativeSeparators(folder.filePath(QStringLiteral("book.xlsx"))).toLocal8Bit();
    lxw_workbook *book = workbook_new(path.constData());
    if (!book)
        return fail(QStringLiteral("the workbook could not be started"));
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    QString sheetError;
    bool written = true;
    // The loop stops at the first sheet that fails, keeping that sheet's error in sheetError.
    for (int i = 0; i < sheets.size() && written; ++i)
        written = writeSheet(book, sheets[i], i + 1, bold, &sheetError);
    // Closing comes before the error checks so the workbook is freed on failure too; a sheet error
    // outranks a close error.
    const lxw_error closed = workbook_close(book); // frees the workbook in every case
    if (!written)
        return fail(sheetError);
    if (closed != LXW_NO_ERROR)
        return fail(libraryError(closed));
    // The file is read while folder is still alive; the folder and its file go away when folder is
    // destroyed on return.
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    return file.readAll();
}

bool WriteXlsxFile(const QString &fileName, const QList<TSheetData> &sheets, QString *error)
{
    const std::optional<QByteArray> bytes = XlsxWorkbookBytes(sheets, error);
    // Nothing is saved when the bytes could not be built; error then holds that reason.
    return bytes && SaveFileBytes(fileName, *bytes, error);
}
