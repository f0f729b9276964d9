#include "importing/importtemplate.h"

#include "sheets/sheetreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <xlsxwriter.h>

namespace {

QString WriteFailure(const QString &detail)
{
    return QStringLiteral("生成EXCEL文件失败：%1").arg(detail);
}

// Writes the title row into a new .xlsx at `path`; an error text on failure.
QString WriteTitleWorkbook(const QStringList &titles, const QString &path)
{
    lxw_workbook *workbook = workbook_new(QFile::encodeName(path).constData());
    if (!workbook)
        return WriteFailure(QStringLiteral("无法创建文件"));
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, TemplateSheetName);
    lxw_error error = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    for (int column = 0; column < titles.size() && error == LXW_NO_ERROR; ++column) {
        const QByteArray title = titles[column].toUtf8();
        error = worksheet_write_string(sheet, 0, lxw_col_t(column), title.constData(), nullptr);
    }
    if (error == LXW_NO_ERROR && !titles.isEmpty())
        worksheet_set_column(sheet, 0, lxw_col_t(titles.size() - 1), 14, nullptr);
    const lxw_error closed = workbook_close(workbook); // frees the workbook in every case
    if (error == LXW_NO_ERROR)
        error = closed;
    return error == LXW_NO_ERROR ? QString() : WriteFailure(QString::fromUtf8(lxw_strerror(error)));
}

} // namespace

TTemplateOutcome SaveImportTemplate(const QStringList &titles, const QString &fileName)
{
    TTemplateOutcome outcome;
    const QFileInfo target(fileName);
    if (target.exists()) {
        TSheetReadOptions namesOnly;
        namesOnly.namesOnly = true;
        const TSheetReadResult existing = ReadWorkbook(fileName, namesOnly);
        for (const QString &name : existing.sheetNames) {
            if (name.compare(QLatin1StringView(TemplateSheetName), Qt::CaseInsensitive) == 0) {
                outcome.message = QStringLiteral("“%1”已经存在。请检查确认！").arg(name);
                return outcome;
            }
        }
    }
    if (target.suffix().compare(u"xls", Qt::CaseInsensitive) == 0) {
        outcome.message = WriteFailure(QStringLiteral("请选用.xlsx文件名"));
        return outcome;
    }

    // a name in the same folder, so that the finished file can be renamed into place
    QString partial;
    {
        QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.template-XXXXXX.xlsx"));
        if (!reserve.open()) {
            outcome.message = WriteFailure(reserve.errorString());
            return outcome;
        }
        partial = reserve.fileName();
        reserve.setAutoRemove(false);
    }
    const QString error = WriteTitleWorkbook(titles, partial);
    if (!error.isEmpty()) {
        QFile::remove(partial);
        outcome.message = error;
        return outcome;
    }
    if (std::rename(QFile::encodeName(partial).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(partial);
        outcome.message = WriteFailure(QStringLiteral("无法写入“%1”").arg(target.fileName()));
        return outcome;
    }
    outcome.saved = true;
    return outcome;
}
