/*
 * Builds the print design menu. Without a data interface it returns a disabled, empty menu.
 * Otherwise it creates a template store and a bill printing object, both owned by the menu. It
 * then adds one template submenu for each of the four bill kinds and one for the statement. The
 * unit id is fetched from the current user each time it is asked for, so a login made after the
 * menu is built is seen.
 */
#include "shell/printdesignmenu.h"

#include "common/rowkinds.h"
#include "printing/billprinting.h"
#include "service/curuserinfo.h"
#include "shell/shellobjects.h"
#include "store/templatestore.h"
#include "sync/syncengine.h"

#include <QMenu>

namespace {

// The template store of the menu's lifetime.
class TMenuTemplates : public QObject
{
public:
    // The store lives exactly as long as this object, and the menu owns this object.
    TMenuTemplates(TDataIntf &data, QObject *parent)
        : QObject(parent), store(data, BuiltinReportTemplate)
    {
    }
    TTemplateStore store;
};

} // namespace

QMenu *CreatePrintDesignMenu(QWidget *owner)
{
    auto *menu = new QMenu(QStringLiteral("打印设计"), owner);
    menu->setObjectName(QStringLiteral("pmPrintDesign"));
    TShellObjects *objects = TShellObjects::instance();
    TDataIntf *data = objects ? objects->services().dataIntf : nullptr;
    if (!data) {
        menu->setEnabled(false);
        return menu;
    }
    const TCurUserInfo *user = objects->services().curUser;
    auto *templates = new TMenuTemplates(*data, menu);
    // The lambda captures the user pointer and yields an empty unit id when there is no current
    // user.
    auto *printing = new TBillPrinting(
        templates->store, [user] { return user ? user->LoginInfo.unitid : QString(); },
        SystemFileAsker(), owner);
    // Reparenting to the menu ensures the printing object is freed together with the menu and its
    // submenus.
    printing->setParent(menu);
    // a stored template goes to the service at once, for the unit's other installations
    QObject::connect(printing, &TBillPrinting::templateSaved, menu, [] {
        // The shell is looked up when the signal fires, and nothing is uploaded if it or its sync
        // engine is absent.
        TShellObjects *shell = TShellObjects::instance();
        if (shell && shell->services().syncEngine)
            shell->services().syncEngine->UploadTable(QStringLiteral("imageinfo"));
    });
    for (const int kind : {PurchaseBill, SaleBill, PurchaseReturn, SaleReturn}) {
        QMenu *entries = printing->CreateTemplateMenu(kind, menu);
        entries->setTitle(BillKindName(kind) + QStringLiteral("单"));
        entries->setObjectName(QStringLiteral("pmPrintDesign%1").arg(kind));
        menu->addMenu(entries);
    }
    QMenu *statement = printing->CreateTemplateMenu(StatementPrintedForm(), menu);
    statement->setTitle(QStringLiteral("对账单"));
    statement->setObjectName(QStringLiteral("pmPrintDesignStatement"));
    menu->addMenu(statement);
    return menu;
}
