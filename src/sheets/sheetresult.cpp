/*
 * Turns an error kind into a result that carries only that kind and a user message; rows and sheet
 * names stay empty. The detail is used only by FileNotFound, Corrupt and TooManyRows.
 */
#include "sheets/sheetresult.h"

TSheetReadResult SheetFailure(TSheetError error, const QString &detail)
{
    TSheetReadResult result;
    result.error = error;
    // None leaves the message empty, as for a successful read.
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
        // With no detail, the parenthesised part is left out entirely.
        result.message = detail.isEmpty()
                             ? QStringLiteral("EXCEL文件已损坏，无法读取。")
                             : QStringLiteral("EXCEL文件已损坏，无法读取（%1）。").arg(detail);
        break;
    case TSheetError::TooManyRows:
        // The detail is the row count the caller passes; the .xls reader passes maxRows − 1, which
        // is 100000 by default.
        result.message =
            QStringLiteral("EXCEL文件的数据超过%1行，请分成几个文件导入。").arg(detail);
        break;
    case TSheetError::TooLarge:
        // The megabyte figure is computed from MaxWorkbookBytes, so the message follows that
        // constant (256 here).
        result.message = QStringLiteral("文件太大（超过%1 MB），无法导入。")
                             .arg(MaxWorkbookBytes / (1024 * 1024));
        break;
    }
    return result;
}
