/*
 * Connects the generic table import to the master-data families. ImportRulesOf turns a family into
 * the writer's rules, and GridImportColumns with FamilyImportColumns turns a list's grid into
 * import columns. MasterListImportHandler returns the callback a list page runs to import. That
 * callback builds a TTableImportWriter on the shell's data interface and registration service and
 * sends its progress to the main window's sync status. It then opens the import dialog with that
 * writer, and the list reloads when the dialog closes and again when an upload reports the rows
 * stored.
 */
#include "masterdata/importrowwriters.h"

#include "grid/datagrid.h"
#include "importing/importgridform.h"
#include "service/curuserinfo.h"
#include "shell/mainform.h"
#include "shell/pubfunc.h"
#include "shell/shellobjects.h"

#include <QPointer>

TImportTableRules ImportRulesOf(const TMasterFamily &family)
{
    TImportTableRules rules;
    rules.tableName = family.tableName;
    rules.nameField = family.nameField;
    rules.pinyinField = family.pinyinField;
    rules.numberField = family.numberField;
    // the service keeps the balance itself: an imported balance is the opening balance,
    // counted from the day of the import
    rules.balanceField = family.openingField;
    // Goods have no opening date, so they get no today field; customers and accounts get
    // "opendate" set to the day of the import.
    if (!family.openingDateField.isEmpty())
        rules.todayFields << family.openingDateField;
    // Only the goods table gets "goodsnumtime" zeroed on import.
    if (family.tableName == u"goodsinfo")
        rules.zeroFields << QStringLiteral("goodsnumtime");
    return rules;
}

QList<TImportColumn> FamilyImportColumns(const TMasterFamily &family, const TDataGrid &grid)
{
    QList<TImportColumn> columns;
    for (TImportColumn column : GridImportColumns(grid)) {
        // Goods have no opening field, so their columns pass unchanged. For customers, the grid's
        // "openbal" and "opendate" columns are dropped and the "custbal" column is renamed
        // "openbal", so a value in the balance column lands in the opening balance; the loop works
        // on a copy, so the grid itself is untouched.
        if (!family.openingField.isEmpty()) {
            if (column.fieldName == family.openingField ||
                column.fieldName == family.openingDateField)
                continue; // the balance column brings it
            if (column.fieldName == family.balanceField)
                column.fieldName = family.openingField;
        }
        columns << column;
    }
    return columns;
}

QList<TImportColumn> GridImportColumns(const TDataGrid &grid)
{
    QList<TImportColumn> columns;
    // Hidden grid fields are included as well, marked by isFieldVisible, in the order
    // grid.fields() returns them.
    for (const QString &field : grid.fields())
        columns << TImportColumn{field, grid.title(field), grid.isFieldVisible(field)};
    return columns;
}

namespace {

void ShowImportProgress(const QString &text, bool visible)
{
    TPubFunc *pubFunc = TPubFunc::instance();
    // With no TPubFunc instance, or a main window that is not a TMainForm, the progress text is
    // dropped without notice.
    if (auto *main = qobject_cast<TMainForm *>(pubFunc ? pubFunc->mainWindow() : nullptr))
        main->ShowSyncStatus(text, visible);
}

} // namespace

TListImportHandler MasterListImportHandler()
{
    return [](TMasterListForm &list) {
        TShellObjects *shell = TShellObjects::instance();
        // If the shell or either service is missing, the import returns before any writer or
        // dialog is made.
        if (!shell || !shell->services().dataIntf || !shell->services().regCheck)
            return;
        const TProgramServices &services = shell->services();
        TCurUserInfo *user = services.curUser;
        TTableImportWriter writer(ImportRulesOf(list.family()), *services.dataIntf,
                                  *services.regCheck, shell->messageSink(),
                                  [user] { return user ? user->LoginInfo.unitid : QString(); });
        writer.setProgress(&ShowImportProgress);
        // Both callbacks may run after the list page is gone, so they hold a QPointer and reload
        // only while the page still exists.
        QPointer<TMasterListForm> page(&list);
        writer.setUploaded([page](bool stored) {
            if (stored && page)
                page->Reload();
        });
        const TImportSource source{FamilyImportColumns(list.family(), *list.grid()),
                                   list.family().tableName, list.family().importColumns, &writer};
        ShowImportDialog(source, &list, [page] {
            if (page)
                page->Reload();
        });
    };
}
