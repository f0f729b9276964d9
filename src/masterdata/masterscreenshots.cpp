/*
 * Takes the master data screenshots in one fixed sequence through the main window. It opens the
 * four list entries, then the goods and customer editors filled with sample text, the two
 * pick-lists, and last the unit and parameter forms, saving a picture of each into the folder.
 * Pages are found again through the form manager by entry or caption name. The run stops with
 * false at the first failed picture or missing page.
 */
#include "masterdata/masterscreenshots.h"

#include "masterdata/busiparamform.h"
#include "masterdata/mastereditform.h"
#include "masterdata/masterlistform.h"
#include "masterdata/unitinfoform.h"
#include "masterdata/wndintf.h"
#include "platform/pictures.h"
#include "shell/formmanager.h"
#include "shell/mainform.h"
#include "shell/shellobjects.h"

#include <QDir>
#include <QLineEdit>

namespace {

// Runs the entry as the main window's menu would and looks the page up under the same name. When
// the page is a TBaseInfoForm, it waits, with a limit of 10000, until the page stops waiting;
// otherwise it returns null.
TBaseInfoForm *openEntry(TMainForm &main, const QString &entry)
{
    main.RunEntry(entry);
    auto *page =
        qobject_cast<TBaseInfoForm *>(TShellObjects::instance()->formManager().page(entry));
    if (page)
        WaitUntil([page] { return !page->isWaiting(); }, 10000);
    return page;
}

} // namespace

bool SaveMasterDataScreenshots(TMainForm &main, const QDir &folder)
{
    const QList<std::pair<QString, QString>> lists{
        {QStringLiteral("商品资料"), QStringLiteral("goods-list.png")},
        {QStringLiteral("客户资料"), QStringLiteral("customer-list.png")},
        {QStringLiteral("财务账户"), QStringLiteral("account-list.png")},
        {QStringLiteral("用户管理"), QStringLiteral("users.png")}};
    for (const auto &[entry, file] : lists)
        if (!SaveWidgetPicture(openEntry(main, entry), folder, file))
            return false;

    auto *goods = qobject_cast<TMasterListForm *>(
        TShellObjects::instance()->formManager().page(QStringLiteral("商品资料")));
    if (!goods)
        return false;
    // Opens the family's add page, which is then found by its caption; if it cannot be found the
    // run ends with false.
    goods->AddNewActionExecute();
    auto *editor = qobject_cast<TMasterEditForm *>(
        TShellObjects::instance()->formManager().page(QStringLiteral("增加商品")));
    if (!editor)
        return false;
    if (auto *name = qobject_cast<QLineEdit *>(editor->inputOf(QStringLiteral("goodsname")))) {
        name->setText(QStringLiteral("青石螺丝"));
        // setText is not a keystroke, so the editor's key-up handling is called by hand.
        editor->nameKeyUp();
    }
    if (!SaveWidgetPicture(editor, folder, QStringLiteral("goods-edit.png")))
        return false;
    // a customer with the opening balance it came with; the balance is the books'
    auto *customers = qobject_cast<TMasterListForm *>(
        TShellObjects::instance()->formManager().page(QStringLiteral("客户资料")));
    if (!customers)
        return false;
    customers->AddNewActionExecute();
    auto *customer = qobject_cast<TMasterEditForm *>(
        TShellObjects::instance()->formManager().page(QStringLiteral("增加客户")));
    if (!customer)
        return false;
    for (const auto &[field, text] :
         {std::pair{QStringLiteral("custname"), QStringLiteral("永兴建材")},
          std::pair{QStringLiteral("openbal"), QStringLiteral("1200")}})
        if (auto *input = qobject_cast<QLineEdit *>(customer->inputOf(field)))
            input->setText(text);
    if (!SaveWidgetPicture(customer, folder, QStringLiteral("customer-edit.png")))
        return false;

    TWndIntf &picks = TWndIntf::instance();
    // Each pick-list is shown at the page area's corner with no receiver or callback and pictured
    // as part of the whole main window. It is then hidden, so the next picture shows only the
    // other list.
    picks.ShowGoodsPick(main.pageParent(), QPoint(0, 0), nullptr, {});
    if (!SaveWidgetPicture(&main, folder, QStringLiteral("goods-pick.png")))
        return false;
    picks.goodsSelect()->hide();
    picks.ShowCustomerPick(main.pageParent(), QPoint(0, 0), nullptr, {});
    if (!SaveWidgetPicture(&main, folder, QStringLiteral("customer-pick.png")))
        return false;
    picks.custSelect()->hide();

    // The unit and parameter forms are local, free-standing windows, destroyed when the function
    // returns.
    TUnitInfoForm unit;
    unit.setWindowTitle(QStringLiteral("单位信息"));
    unit.show();
    // The picture waits until the form's data set exists.
    WaitUntil([&unit] { return unit.unitDataSet() != nullptr; }, 10000);
    if (!SaveWidgetPicture(&unit, folder, QStringLiteral("unit-info.png")))
        return false;
    TBusiParamForm params;
    params.setWindowTitle(QStringLiteral("系统参数"));
    params.show();
    return SaveWidgetPicture(&params, folder, QStringLiteral("business-parameters.png"));
}
