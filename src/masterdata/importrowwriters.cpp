#include "masterdata/importrowwriters.h"

#include "common/memtablemodel.h"
#include "grid/datagrid.h"
#include "importing/importgridform.h"
#include "service/curuserinfo.h"
#include "shell/mainform.h"
#include "shell/pubfunc.h"
#include "shell/shellobjects.h"

#include <QHeaderView>
#include <QPointer>
#include <QTableView>

TImportTableRules ImportRulesOf(const TMasterFamily &family)
{
    TImportTableRules rules;
    rules.tableName = family.tableName;
    rules.nameField = family.nameField;
    rules.pinyinField = family.pinyinField;
    rules.numberField = family.numberField;
    rules.balanceField = family.balanceField;
    if (family.tableName == u"goodsinfo")
        rules.zeroFields << QStringLiteral("goodsnumtime");
    return rules;
}

QList<TImportColumn> GridImportColumns(const QTableView &grid)
{
    QList<TImportColumn> columns;
    const QAbstractItemModel *model = grid.model();
    const QHeaderView *header = grid.horizontalHeader();
    if (!model)
        return columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int section = header->logicalIndex(visual);
        columns << TImportColumn{
            model->headerData(section, Qt::Horizontal, TMemTableModel::FieldNameRole).toString(),
            model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString(),
            !grid.isColumnHidden(section)};
    }
    return columns;
}

namespace {

void ShowImportProgress(const QString &text, bool visible)
{
    TPubFunc *pubFunc = TPubFunc::instance();
    if (auto *main = qobject_cast<TMainForm *>(pubFunc ? pubFunc->mainWindow() : nullptr))
        main->ShowSyncStatus(text, visible);
}

} // namespace

TListImportHandler MasterListImportHandler()
{
    return [](TMasterListForm &list) {
        TShellObjects *shell = TShellObjects::instance();
        if (!shell || !shell->services().dataIntf || !shell->services().regCheck)
            return;
        const TProgramServices &services = shell->services();
        TCurUserInfo *user = services.curUser;
        TTableImportWriter writer(ImportRulesOf(list.family()), *services.dataIntf,
                                  *services.regCheck, shell->messageSink(), [user] {
                                      return user ? user->LoginInfo.unitid : QString();
                                  });
        writer.setProgress(&ShowImportProgress);
        QPointer<TMasterListForm> page(&list);
        writer.setUploaded([page](bool stored) {
            if (stored && page)
                page->Reload();
        });
        const TImportSource source{GridImportColumns(*list.grid()), list.family().tableName,
                                   list.family().importColumns, &writer};
        ShowImportDialog(source, &list, [page] {
            if (page)
                page->Reload();
        });
    };
}
