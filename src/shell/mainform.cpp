/*
 * The frameless main window: a title bar with the user and unit links, menu group links and window
 * buttons, a left column of entry buttons in three groups, a tab bar and page area handed to the
 * form manager, a status bar and a tray icon. The entries table drives the menus: buildActions
 * makes one action per entry, the left column and tool menu reuse those actions, and RunEntry
 * finds the entry, applies its guard and opens a page, a dialog or a web page. AfterLogin opens
 * the unit's local database, starts the heartbeat and the downloads; Logout and closeEvent undo
 * that. A damaged local copy is rebuilt through a queued call to RepairLocalCopy.
 */
#include "shell/mainform.h"

#include "common/delayproc.h"
#include "common/memtable.h"
#include "common/rowkinds.h"
#include "common/wirefields.h"
#include "service/baseresp.h"
#include "service/curuserinfo.h"
#include "shell/formmanager.h"
#include "shell/homeform.h"
#include "shell/linklabel.h"
#include "shell/loginform.h"
#include "shell/modal.h"
#include "shell/printdesignmenu.h"
#include "shell/pubfunc.h"
#include "shell/shellobjects.h"
#include "shell/webfunc.h"
#include "shell/webpages.h"
#include "shell/windowdragger.h"
#include "startup/appinfo.h"
#include "startup/localconfig.h"
#include "startup/restart.h"
#include "store/dataintf.h"
#include "store/statusintf.h"
#include "store/storeerror.h"
#include "sync/localcosts.h"
#include "sync/localrepair.h"
#include "sync/syncengine.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSizeGrip>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

TShellObjects &shell()
{
    Q_ASSERT(TShellObjects::instance());
    return *TShellObjects::instance();
}

// For example "logo" gives ":/shell/icons/logo.svg" from the resources.
QIcon shellIcon(const QString &name)
{
    return QIcon(QStringLiteral(":/shell/icons/%1.svg").arg(name));
}

QToolButton *pictureButton(const QString &icon, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(shellIcon(icon));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    // Clicking a title button never takes the focus from the editor being typed in.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// A unit number names a folder below the data folder: only letters, digits, '-' and '_'.
bool IsSafeFolderName(const QString &name)
{
    // One to 64 characters: "8001" passes, while "../x" or "a b" fails, so the folder stays
    // directly below the data folder.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return safe.match(name).hasMatch();
}

} // namespace

// The label is the key: buildActions files actions by it and RunEntry takes the first entry with a
// matching label. Several labels share a form class and differ by their arguments, e.g. 商品采购 and
// 商品销售 both open TBatchListForm with PurchaseBill or SaleBill. For WebPage entries the form class
// field holds the service path.
const QList<TShellEntry> &TMainForm::entries()
{
    using E = TShellEntry;
    // A function-local static, built once on first call and shared by every later call.
    static const QList<TShellEntry> table{
        {QStringLiteral("商品资料"),
         QStringLiteral("商品资料"),
         QStringLiteral("TGoodsListForm"),
         E::Page,
         {},
         QStringLiteral("goods"),
         E::Anyone,
         QStringLiteral("GoodsListAction")},
        {QStringLiteral("客户资料"),
         QStringLiteral("客户资料"),
         QStringLiteral("TCustListForm"),
         E::Page,
         {},
         QStringLiteral("customer"),
         E::Anyone,
         QStringLiteral("CustListAction")},
        {QStringLiteral("财务账户"),
         QStringLiteral("财务账户"),
         QStringLiteral("TFinaListForm"),
         E::Page,
         {},
         QStringLiteral("account"),
         E::Anyone,
         QStringLiteral("FinaListAction")},
        {QStringLiteral("系统参数"),
         QStringLiteral("系统参数"),
         QStringLiteral("TBusiParamForm"),
         E::Dialog,
         {},
         QStringLiteral("settings"),
         E::Anyone,
         QStringLiteral("BusiParamAction")},
        {QStringLiteral("商品采购"),
         QStringLiteral("商品采购"),
         QStringLiteral("TBatchListForm"),
         E::Page,
         {PurchaseBill},
         QStringLiteral("purchase"),
         E::SeesCost,
         QStringLiteral("PurchaseListAction")},
        {QStringLiteral("商品销售"),
         QStringLiteral("商品销售"),
         QStringLiteral("TBatchListForm"),
         E::Page,
         {SaleBill},
         QStringLiteral("sale"),
         E::Anyone,
         QStringLiteral("SaleListAction")},
        {QStringLiteral("采购退货"),
         QStringLiteral("采购退货"),
         QStringLiteral("TBatchListForm"),
         E::Page,
         {PurchaseReturn},
         QStringLiteral("purchase"),
         E::SeesCost,
         QStringLiteral("PurchaseReturnListAction")},
        {QStringLiteral("销售退货"),
         QStringLiteral("销售退货"),
         QStringLiteral("TBatchListForm"),
         E::Page,
         {SaleReturn},
         QStringLiteral("sale"),
         E::Anyone,
         QStringLiteral("SaleReturnListAction")},
        {QStringLiteral("财务收入"),
         QStringLiteral("财务收入"),
         QStringLiteral("TFinaDetailForm"),
         E::Page,
         {IncomeEntry},
         QStringLiteral("income"),
         E::Anyone,
         QStringLiteral("IncomeListAction")},
        {QStringLiteral("财务支出"),
         QStringLiteral("财务支出"),
         QStringLiteral("TFinaDetailForm"),
         E::Page,
         {ExpenseEntry},
         QStringLiteral("expense"),
         E::Anyone,
         QStringLiteral("ExpenseListAction")},
        // payments: finance entries that name a partner
        {QStringLiteral("收款"),
         QStringLiteral("收款"),
         QStringLiteral("TPaymentListForm"),
         E::Page,
         {IncomeEntry},
         QStringLiteral("income"),
         E::Anyone,
         QStringLiteral("ReceiptListAction")},
        {QStringLiteral("付款"),
         QStringLiteral("付款"),
         QStringLiteral("TPaymentListForm"),
         E::Page,
         {ExpenseEntry},
         QStringLiteral("expense"),
         E::Anyone,
         QStringLiteral("PaymentListAction")},
        {QStringLiteral("采购查询"),
         QStringLiteral("采购查询"),
         QStringLiteral("TQueryBatchForm"),
         E::Page,
         {PurchaseBill},
         QStringLiteral("query"),
         E::SeesCost,
         QStringLiteral("PurchaseQueryAction")},
        {QStringLiteral("销售查询"),
         QStringLiteral("销售查询"),
         QStringLiteral("TQueryBatchForm"),
         E::Page,
         {SaleBill},
         QStringLiteral("query"),
         E::Anyone,
         QStringLiteral("SaleQueryAction")},
        {QStringLiteral("采购退货查询"),
         QStringLiteral("采购退货查询"),
         QStringLiteral("TQueryBatchForm"),
         E::Page,
         {PurchaseReturn},
         QStringLiteral("query"),
         E::SeesCost,
         QStringLiteral("PurchaseReturnQueryAction")},
        {QStringLiteral("销售退货查询"),
         QStringLiteral("销售退货查询"),
         QStringLiteral("TQueryBatchForm"),
         E::Page,
         {SaleReturn},
         QStringLiteral("query"),
         E::Anyone,
         QStringLiteral("SaleReturnQueryAction")},
        {QStringLiteral("采购明细"),
         QStringLiteral("采购明细"),
         QStringLiteral("TQueryDetailForm"),
         E::Page,
         {PurchaseBill},
         QStringLiteral("detail"),
         E::SeesCost,
         QStringLiteral("PurchaseDetailAction")},
        {QStringLiteral("销售明细"),
         QStringLiteral("销售明细"),
         QStringLiteral("TQueryDetailForm"),
         E::Page,
         {SaleBill},
         QStringLiteral("detail"),
         E::Anyone,
         QStringLiteral("SaleDetailAction")},
        {QStringLiteral("采购退货明细"),
         QStringLiteral("采购退货明细"),
         QStringLiteral("TQueryDetailForm"),
         E::Page,
         {PurchaseReturn},
         QStringLiteral("detail"),
         E::SeesCost,
         QStringLiteral("PurchaseReturnDetailAction")},
        {QStringLiteral("销售退货明细"),
         QStringLiteral("销售退货明细"),
         QStringLiteral("TQueryDetailForm"),
         E::Page,
         {SaleReturn},
         QStringLiteral("detail"),
         E::Anyone,
         QStringLiteral("SaleReturnDetailAction")},
        {QStringLiteral("库存变动"),
         QStringLiteral("库存变动"),
         QStringLiteral("TGoodsNumChangeForm"),
         E::Page,
         {},
         QStringLiteral("stock"),
         E::Anyone,
         QStringLiteral("GoodsNumChangeAction")},
        {QStringLiteral("账户查询"),
         QStringLiteral("账户查询"),
         QStringLiteral("TQueryFinaDetailForm"),
         E::Page,
         {},
         QStringLiteral("account"),
         E::Anyone,
         QStringLiteral("FinaQueryAction")},
        // money owed
        {QStringLiteral("对账单"),
         QStringLiteral("对账单"),
         QStringLiteral("TStatementForm"),
         E::Page,
         {},
         QStringLiteral("detail"),
         E::Anyone,
         QStringLiteral("StatementAction")},
        {QStringLiteral("欠款"),
         QStringLiteral("欠款"),
         QStringLiteral("TDebtsForm"),
         E::Page,
         {},
         QStringLiteral("customer"),
         E::Anyone,
         QStringLiteral("DebtsAction")},
        // cost and margin
        {QStringLiteral("毛利"),
         QStringLiteral("毛利"),
         QStringLiteral("TMarginForm"),
         E::Page,
         {},
         QStringLiteral("income"),
         E::SeesCost,
         QStringLiteral("MarginAction")},
        {QStringLiteral("单位管理"),
         QStringLiteral("单位信息"),
         QStringLiteral("TUnitInfoForm"),
         E::Dialog,
         {},
         QStringLiteral("unit"),
         E::LoggedInAdmin,
         QStringLiteral("UnitInfoAction")},
        {QStringLiteral("用户管理"),
         QStringLiteral("用户管理"),
         QStringLiteral("TUserInfoForm"),
         E::Page,
         {},
         QStringLiteral("user"),
         E::AdminOnly,
         QStringLiteral("UserInfoAction")},
        {QStringLiteral("修改日志"),
         QStringLiteral("修改日志"),
         QStringLiteral("THistoryLogForm"),
         E::Page,
         {},
         QStringLiteral("settings"),
         E::AdminOnly,
         QStringLiteral("HistoryLogAction")},
        {QStringLiteral("反馈"),
         QStringLiteral("建议反馈"),
         QStringLiteral("TAboutAdviceForm"),
         E::Dialog,
         {},
         QStringLiteral("feedback"),
         E::Anyone,
         QStringLiteral("AdviceAction")},
        {QStringLiteral("帮助"),
         QStringLiteral("内容查看"),
         QStringLiteral("/goods/doc/help.php"),
         E::WebPage,
         {},
         QStringLiteral("help"),
         E::Anyone,
         QStringLiteral("HelpAction")},
        {QStringLiteral("手机版"),
         QStringLiteral("内容查看"),
         QStringLiteral("/goods/doc/mobile.php"),
         E::WebPage,
         {},
         QStringLiteral("mobile"),
         E::Anyone,
         QStringLiteral("MobileAction")},
    };
    return table;
}

QStringList TMainForm::menuGroups()
{
    return {QStringLiteral("基础资料"), QStringLiteral("业务管理"), QStringLiteral("查询统计")};
}

// Indexes 0 to 2 match menuGroups; other values give an empty list. Each label must match an entry
// label, because buildLeftMenu looks the actions up by it. Some entries are in no group and are
// reached through the title links or the tool menu.
QStringList TMainForm::menuGroupEntries(int group)
{
    switch (group) {
    case 0:
        return {QStringLiteral("商品资料"), QStringLiteral("客户资料"), QStringLiteral("财务账户"),
                QStringLiteral("系统参数")};
    case 1:
        return {QStringLiteral("商品采购"), QStringLiteral("商品销售"), QStringLiteral("采购退货"),
                QStringLiteral("销售退货"), QStringLiteral("财务收入"), QStringLiteral("财务支出"),
                QStringLiteral("收款"),     QStringLiteral("付款")};
    case 2:
        return {QStringLiteral("采购查询"),     QStringLiteral("销售查询"),
                QStringLiteral("采购退货查询"), QStringLiteral("销售退货查询"),
                QStringLiteral("采购明细"),     QStringLiteral("销售明细"),
                QStringLiteral("采购退货明细"), QStringLiteral("销售退货明细"),
                QStringLiteral("库存变动"),     QStringLiteral("账户查询"),
                QStringLiteral("对账单"),       QStringLiteral("欠款"),
                QStringLiteral("毛利")};
    default:
        return {};
    }
}

TMainForm::TMainForm(QWidget *parent) : TBaseInfoForm(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    // No system frame: the title panel draws its own buttons and the dragger moves the window.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(ApplicationTitle());
    setWindowIcon(shellIcon(QStringLiteral("logo")));
    setMinimumSize(760, 480);
    resize(900, 600);
    shell().pubFunc().setMainWindow(this);
    // Created first because buildTitlePanel and buildLeftMenu register their widgets with it.
    m_dragger = new TWindowDragger(this);

    // Before the layouts: the tool menu and the left column reuse these actions, looked up by
    // label.
    buildActions();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    m_panelTitle = new QWidget(this);
    buildTitlePanel(m_panelTitle);
    layout->addWidget(m_panelTitle);

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(buildLeftMenu());
    auto *pages = new QVBoxLayout;
    pages->setSpacing(0);
    m_tabControl = new QTabBar(this);
    m_tabControl->setObjectName(QStringLiteral("tabControl"));
    m_tabControl->setDocumentMode(true);
    m_tabControl->setExpanding(false);
    m_pageParent = new QWidget(this);
    m_pageParent->setObjectName(QStringLiteral("pageParent"));
    pages->addWidget(m_tabControl);
    pages->addWidget(m_pageParent, 1);
    body->addLayout(pages, 1);
    layout->addLayout(body, 1);
    layout->addWidget(buildStatusBar());
    // After buildTitlePanel, because the tray's context menu is the tool menu made there.
    buildTray();

    TFormManager &manager = shell().formManager();
    // The host is set before the home factory is registered and the home page opened.
    manager.SetHost(m_pageParent, m_tabControl);
    const QPointer<TMainForm> self(this);
    // Once the main window is gone, the factory returns null instead of building a home page on a
    // freed window.
    manager.registry().add(TFormManager::homeFormClass(), [self]() -> TCommForm * {
        return self ? new THomeForm(*self) : nullptr;
    });
    connect(&manager, &TFormManager::unitChanged, this, [this] { unitRenamed(); });
    connect(&manager, &TFormManager::loggedIn, this, &TMainForm::AfterLogin);
    // The home page opens at start, before any login.
    manager.OpenPage(TFormManager::homeFormClass(), QStringLiteral("首页"));
    selectMenuGroup(0);
    // Nothing names a user or unit until AfterLogin fills these.
    m_lbUserName->clear();
    m_lbUnitName->clear();

    if (TLocalConfig *config = shell().services().config) {
        config->setCaptionSource([this] { return windowTitle(); });
        connect(config, &TLocalConfig::appearanceChanged, this,
                [this] { ApplyConfiguredAppearance(); });
    }
    // a damaged local copy found in the middle of any action is rebuilt once that action ended
    TStoreError::SetDamageHandler([self](const QString &reason) {
        // The pending flag makes many damage reports during one action queue a single repair.
        if (self && !self->m_repairPending) {
            self->m_repairPending = true;
            // Queued, so the rebuild runs after the current action has returned to the event loop.
            QMetaObject::invokeMethod(
                self,
                [self, reason] {
                    // a rebuild made meanwhile (the login's) has dealt with it
                    if (self && self->m_repairPending)
                        self->RepairLocalCopy(QString(), reason);
                },
                Qt::QueuedConnection);
        }
    });
    // one update check a while after the start, not competing with the first synchronisation
    auto *updateCheck = new QTimer(this);
    updateCheck->setObjectName(QStringLiteral("updateCheck"));
    updateCheck->setSingleShot(true);
    connect(updateCheck, &QTimer::timeout, this, &TMainForm::checkUpdate);
    // The setting is in seconds and rounded to milliseconds, e.g. 30.5 becomes 30500.
    updateCheck->start(std::chrono::milliseconds(qRound(UpdateCheckSeconds * 1000)));
    // only a program put in place restarts; a failed update keeps the running one
    connect(&shell().webFunc(), &TWebFunc::updateFinished, this, [this](bool replaced) {
        if (replaced)
            updateDone();
    });
    // The default handler shows the address in the web pages window and warns when it cannot;
    // setWebPageHandler may replace it.
    m_webPageHandler = [this](const QUrl &url) {
        TWebPages &webPages = shell().webPages();
        if (!webPages.show(this, url))
            ShowWarning(webPages.errorString());
    };
    if (TSyncEngine *sync = shell().services().syncEngine) {
        // The engine may report after the window is gone, so the guarded pointer is checked before
        // each call.
        sync->OnSyncStatus = [self](const QString &text, bool visible) {
            if (self)
                self->ShowSyncStatus(text, visible);
        };
    }
    // Last, after the home registration and the web handler, so the enabled states reflect both.
    refreshEntries();
}

TMainForm::~TMainForm()
{
    // Unhooks what points back into this window: the damage handler, the heartbeat and the caption
    // source; the last two only while the shell objects still exist.
    TStoreError::SetDamageHandler({});
    if (TShellObjects *objects = TShellObjects::instance()) {
        objects->delayProcs().cancel(m_heartCall);
        if (TLocalConfig *config = objects->services().config)
            config->setCaptionSource({});
    }
}

void TMainForm::buildActions()
{
    // Every trigger goes through RunEntry, so the guard applies whichever button or menu fired the
    // action.
    for (const TShellEntry &entry : entries()) {
        auto *action = new QAction(shellIcon(entry.icon), entry.label, this);
        action->setObjectName(entry.actionName);
        const QString label = entry.label;
        connect(action, &QAction::triggered, this, [this, label] { RunEntry(label); });
        m_actions.insert(entry.label, action);
    }
}

void TMainForm::buildTitlePanel(QWidget *panel)
{
    panel->setObjectName(QStringLiteral("panelTitle"));
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor(0xE8, 0xF2, 0xEC));
    panel->setPalette(palette);
    // The title panel is a drag area for the frameless window.
    m_dragger->watch(panel);

    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 4, 4, 4);
    auto *logo = new QLabel(panel);
    logo->setPixmap(shellIcon(QStringLiteral("logo")).pixmap(28, 28));
    auto *title = new QLabel(ApplicationTitle(), panel);
    title->setObjectName(QStringLiteral("lbTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSize(titleFont.pointSize() + 2);
    titleFont.setBold(true);
    title->setFont(titleFont);
    // Logo and title let presses through to the panel, so the bar can be dragged from them.
    for (QLabel *label : {logo, title}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    row->addWidget(logo);
    row->addWidget(title);
    row->addSpacing(10);

    m_lbUserName = new TLinkLabel(QString(), panel);
    m_lbUserName->setObjectName(QStringLiteral("lbUserName"));
    m_lbUnitName = new TLinkLabel(QString(), panel);
    m_lbUnitName->setObjectName(QStringLiteral("lbUnitName"));
    connect(m_lbUserName, &TLinkLabel::clicked, this,
            [this] { RunEntry(QStringLiteral("用户管理")); });
    connect(m_lbUnitName, &TLinkLabel::clicked, this,
            [this] { RunEntry(QStringLiteral("单位管理")); });
    // user above unit, so that the title bar keeps room for the menu labels; both take the
    // free width of the bar, and a name longer than that ends in "…" with the whole name in
    // the tool tip
    auto *who = new QVBoxLayout;
    who->setSpacing(0);
    for (TLinkLabel *label : {m_lbUserName, m_lbUnitName}) {
        label->setElided(true);
        who->addWidget(label);
    }
    row->addLayout(who, 1);

    const QStringList groupIcons{QStringLiteral("goods"), QStringLiteral("purchase"),
                                 QStringLiteral("query")};
    // Three groups, matching menuGroups and the pages of the left column; the index also names
    // btnMenu1 to btnMenu3 and lbMenu1 to lbMenu3.
    for (int group = 0; group < 3; ++group) {
        auto *button =
            pictureButton(groupIcons[group], QStringLiteral("btnMenu%1").arg(group + 1), panel);
        auto *label = new TLinkLabel(menuGroups()[group], panel);
        label->setObjectName(QStringLiteral("lbMenu%1").arg(group + 1));
        connect(button, &QToolButton::clicked, this, [this, group] { selectMenuGroup(group); });
        connect(label, &TLinkLabel::clicked, this, [this, group] { selectMenuGroup(group); });
        // the picture button lights its label up as if the mouse were on the label
        button->installEventFilter(this);
        // eventFilter reads this property to find the label to light up.
        button->setProperty("menuLabel", QVariant::fromValue<QObject *>(label));
        m_menuButtons << button;
        m_menuLabels << label;
        row->addWidget(button);
        row->addWidget(label);
        row->addSpacing(6);
    }

    m_toolMenu = new QMenu(this);
    m_toolMenu->setObjectName(QStringLiteral("pmTool"));
    m_toolMenu->addAction(m_actions.value(QStringLiteral("系统参数")));
    m_toolMenu->addAction(m_actions.value(QStringLiteral("修改日志")));
    m_toolMenu->addAction(m_actions.value(QStringLiteral("帮助")));
    // A separate action because its text differs from the entry label; it still runs through
    // RunEntry and its guard.
    QAction *advice = m_toolMenu->addAction(QStringLiteral("建议反馈"));
    advice->setObjectName(QStringLiteral("ToolAdviceAction"));
    connect(advice, &QAction::triggered, this, [this] { RunEntry(QStringLiteral("反馈")); });
    m_toolMenu->addMenu(CreatePrintDesignMenu(this));
    QAction *logout = m_toolMenu->addAction(QStringLiteral("注销"));
    logout->setObjectName(QStringLiteral("LogoutAction"));
    // Does nothing when nobody is logged in.
    connect(logout, &QAction::triggered, this, [this] {
        if (shell().formManager().IsLoggedIn())
            Logout();
    });
    QAction *quit = m_toolMenu->addAction(QStringLiteral("退出"));
    quit->setObjectName(QStringLiteral("ExitAction"));
    connect(quit, &QAction::triggered, this, &QWidget::close);

    auto *tool = pictureButton(QStringLiteral("tool"), QStringLiteral("btnTool"), panel);
    tool->setMenu(m_toolMenu);
    // The menu opens on press, with no separate arrow part.
    tool->setPopupMode(QToolButton::InstantPopup);
    auto *minimize = pictureButton(QStringLiteral("minimize"), QStringLiteral("btnMin"), panel);
    auto *maximize = pictureButton(QStringLiteral("maximize"), QStringLiteral("btnMax"), panel);
    auto *close = pictureButton(QStringLiteral("close"), QStringLiteral("btnClose"), panel);
    connect(minimize, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(maximize, &QToolButton::clicked, this, &TMainForm::toggleMaximized);
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    for (QToolButton *button : {tool, minimize, maximize, close})
        row->addWidget(button);
}

QWidget *TMainForm::buildLeftMenu()
{
    m_pageMenu = new QStackedWidget(this);
    m_pageMenu->setObjectName(QStringLiteral("pageMenu"));
    // wide enough for four characters of the page font under each picture; every pixel more
    // is taken from the pages, whose tool bars need the room at the window's normal size
    m_pageMenu->setFixedWidth(100);
    m_pageMenu->setAutoFillBackground(true);
    QPalette palette = m_pageMenu->palette();
    palette.setColor(QPalette::Window, QColor(0xF2, 0xF7, 0xF4));
    m_pageMenu->setPalette(palette);
    // Each group page reuses the entry actions as default actions, so enabled state, visibility
    // and tooltip follow refreshEntries.
    for (int group = 0; group < 3; ++group) {
        auto *page = new QWidget(m_pageMenu);
        page->setObjectName(QStringLiteral("menuGroup%1").arg(group + 1));
        m_dragger->watch(page);
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(6, 10, 6, 6);
        column->setSpacing(6);
        for (const QString &label : menuGroupEntries(group)) {
            auto *button = new QToolButton(page);
            button->setDefaultAction(m_actions.value(label));
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            button->setIconSize(QSize(36, 36));
            button->setAutoRaise(true);
            // The buttons take the whole width of the fixed column.
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            column->addWidget(button);
        }
        column->addStretch(1);
        m_pageMenu->addWidget(page);
    }
    return m_pageMenu;
}

QWidget *TMainForm::buildStatusBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("statusBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 2, 0, 0);
    row->setSpacing(12);
    auto *version = new QLabel(QStringLiteral("产品版本：V%1").arg(ProgramVersion()), bar);
    version->setObjectName(QStringLiteral("lbVersion"));
    auto *service = new TLinkLabel(QStringLiteral("客服：建议反馈"), bar);
    service->setObjectName(QStringLiteral("lbService"));
    connect(service, &TLinkLabel::clicked, this, [this] { RunEntry(QStringLiteral("反馈")); });
    m_welmsg = new QLabel(QStringLiteral("欢迎"), bar);
    m_welmsg->setObjectName(QStringLiteral("welmsg"));
    m_lbUpdateStatus = new QLabel(bar);
    m_lbUpdateStatus->setObjectName(QStringLiteral("lbUpdateStatus"));
    // Hidden until ShowSyncStatus makes it visible.
    m_lbUpdateStatus->hide();
    m_lbServiceStatus = new QLabel(bar);
    m_lbServiceStatus->setObjectName(QStringLiteral("lbServiceStatus"));
    // Hidden until a status line sink or the heartbeat writes to it.
    m_lbServiceStatus->hide();
    for (QLabel *pane : std::initializer_list<QLabel *>{version, service, m_welmsg})
        pane->setFrameShape(QFrame::StyledPanel);
    row->addWidget(version);
    row->addWidget(service);
    // The welcome pane takes the free width; the two status panes show only when they have
    // something to say.
    row->addWidget(m_welmsg, 1);
    row->addWidget(m_lbServiceStatus);
    row->addWidget(m_lbUpdateStatus);
    row->addWidget(new QSizeGrip(bar), 0, Qt::AlignBottom | Qt::AlignRight);
    return bar;
}

void TMainForm::buildTray()
{
    m_tray = new QSystemTrayIcon(shellIcon(QStringLiteral("logo")), this);
    m_tray->setToolTip(ApplicationTitle());
    m_tray->setContextMenu(m_toolMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a plain click restores the window; the context menu is the tool menu.
                if (reason == QSystemTrayIcon::Trigger) {
                    showNormal();
                    activateWindow();
                }
            });
    // Shown only where the desktop has a tray.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_tray->show();
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        // Widgets without the property give null and are left alone; every event is still passed
        // on.
        if (auto *label =
                qobject_cast<TLinkLabel *>(watched->property("menuLabel").value<QObject *>()))
            label->setHovered(event->type() == QEvent::Enter);
    }
    return TBaseInfoForm::eventFilter(watched, event);
}

void TMainForm::watchForDragging(QWidget *widget)
{
    m_dragger->watch(widget);
}

QAction *TMainForm::entryAction(const QString &label) const
{
    return m_actions.value(label);
}

void TMainForm::refreshEntries()
{
    const TPageRegistry &registry = shell().formManager().registry();
    for (const TShellEntry &entry : entries()) {
        QAction *action = m_actions.value(entry.label);
        // A page or dialog is enabled when its form class is registered, a web page when a handler
        // exists. Only SeesCost entries can be hidden, and only from users who may not see costs;
        // a disabled entry's tooltip says why.
        const bool available = entry.kind == TShellEntry::WebPage
                                   ? bool(m_webPageHandler)
                                   : registry.contains(entry.formClass);
        action->setEnabled(available);
        action->setToolTip(available ? entry.label : notAvailableTip());
        action->setVisible(entry.guard != TShellEntry::SeesCost || userSeesCost());
    }
}

bool TMainForm::userSeesCost() const
{
    const TCurUserInfo *user = shell().services().curUser;
    // With no current user costs count as visible.
    return !user || user->SeesCost();
}

void TMainForm::setWebPageHandler(std::function<void(const QUrl &)> handler)
{
    m_webPageHandler = std::move(handler);
    refreshEntries();
}

QUrl TMainForm::serviceDocUrl(const QString &path) const
{
    const TLocalConfig *config = shell().services().config;
    QUrl url;
    // Scheme and host come from the configuration, with built-in defaults when there is none; the
    // program version is added as the ver query item, e.g. path /goods/doc/help.php gets "?ver="
    // and the version.
    url.setScheme(config ? config->scheme : QStringLiteral("http"));
    const QString host = config ? config->host : QStringLiteral("127.0.0.1:8610");
    url.setAuthority(host);
    url.setPath(path);
    url.setQuery(QStringLiteral("ver=%1").arg(ProgramVersion()));
    return url;
}

// Checks in order: LoggedInAdmin needs a login; SeesCost is decided by userSeesCost alone; every
// other non-Anyone guard refuses a right value above RightAdmin. With no current user that last
// check passes.
bool TMainForm::guardPasses(const TShellEntry &entry)
{
    if (entry.guard == TShellEntry::LoggedInAdmin && !shell().formManager().IsLoggedIn()) {
        ShowWarning(QStringLiteral("您还没有登录！"));
        return false;
    }
    if (entry.guard == TShellEntry::SeesCost) {
        if (userSeesCost())
            return true;
        ShowWarning(QStringLiteral("您的账号不能查看进价和成本！"));
        return false;
    }
    if (entry.guard != TShellEntry::Anyone) {
        const TCurUserInfo *user = shell().services().curUser;
        if (user && user->LoginInfo.userright > RightAdmin) {
            ShowWarning(QStringLiteral("您不是管理员，没有权限操作！"));
            return false;
        }
    }
    return true;
}

void TMainForm::RunEntry(const QString &label)
{
    const auto &table = entries();
    const auto found = std::find_if(table.begin(), table.end(), [&label](const TShellEntry &entry) {
        return entry.label == label;
    });
    // Unknown labels and refused guards end here without opening anything.
    if (found == table.end() || !guardPasses(*found))
        return;
    switch (found->kind) {
    case TShellEntry::Page:
        OpenPageWith(found->formClass, found->caption, found->arguments);
        break;
    case TShellEntry::Dialog:
        // Only the unit info dialog, and only when it reports success, announces a changed unit,
        // which reaches unitRenamed through the form manager.
        if (shell().formManager().RunDialog(found->formClass, found->caption) &&
            found->formClass == QStringLiteral("TUnitInfoForm"))
            shell().formManager().NotifyUnitChanged(found->caption);
        break;
    case TShellEntry::WebPage:
        if (m_webPageHandler)
            m_webPageHandler(serviceDocUrl(found->formClass));
        break;
    }
}

TCommForm *TMainForm::OpenPageWith(const QString &formClass, const QString &caption,
                                   const QVariantList &arguments)
{
    bool created = false;
    // The flag tells a newly made page from one that was already open.
    TCommForm *form = shell().formManager().OpenPage(formClass, caption, &created);
    // a page already open is only re-activated: it keeps what the user did on it
    if (auto *page = qobject_cast<TBaseInfoForm *>(form); page && created)
        page->AfterPageOpened(arguments);
    return form;
}

void TMainForm::selectMenuGroup(int group)
{
    // An index outside the column's pages is ignored.
    if (group < 0 || group >= m_pageMenu->count())
        return;
    m_pageMenu->setCurrentIndex(group);
    // The chosen group's label turns purple and the others black; hovering still paints purple
    // over that.
    for (int index = 0; index < m_menuLabels.size(); ++index)
        m_menuLabels[index]->setNormalColor(index == group ? QColor(TLinkLabel::Purple)
                                                           : QColor(Qt::black));
}

int TMainForm::selectedMenuGroup() const
{
    return m_pageMenu->currentIndex();
}

void TMainForm::toggleMaximized()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void TMainForm::rewriteUnitLabel()
{
    if (const TCurUserInfo *user = shell().services().curUser) {
        // For unit 8001 named 小店 this shows "单位：8001|小店". The name is kept so unitRenamed can find
        // it later in the welcome line.
        m_lbUnitName->setText(
            QStringLiteral("单位：%1|%2").arg(user->LoginInfo.unitid, user->LoginInfo.unitname));
        m_unitNameShown = user->LoginInfo.unitname;
    }
}

void TMainForm::unitRenamed()
{
    // the service's welcome line names the unit as the login found it
    const TCurUserInfo *user = shell().services().curUser;
    // Replaces the old name in the welcome text, e.g. "欢迎 A店" becomes "欢迎 B店" when the unit is
    // renamed from A店 to B店. It must run before rewriteUnitLabel, which overwrites the remembered
    // name.
    if (user && !m_unitNameShown.isEmpty() && m_unitNameShown != user->LoginInfo.unitname)
        m_welmsg->setText(m_welmsg->text().replace(m_unitNameShown, user->LoginInfo.unitname));
    rewriteUnitLabel();
}

void TMainForm::ShowLoginWindow()
{
    shell().formManager().ShowLoginState();
    // At most one login form exists as a child.
    if (findChild<TLoginForm *>())
        return;
    auto *login = new TLoginForm(this);
    login->show();
}

void TMainForm::Logout()
{
    TDelayProcManager &delayProcs = shell().delayProcs();
    // The heartbeat stops first, so no heart request goes out with the login being cleared below.
    delayProcs.cancel(m_heartCall);
    m_heartCall = 0;
    const TProgramServices &services = shell().services();
    ShowLoginWindow();
    if (TCurUserInfo *user = services.curUser)
        user->LoginInfo = TLoginInfo();
    if (services.regCheck)
        services.regCheck->runner().setVisitId(QString());
    // The unit's local database closes; the next AfterLogin opens the one for the new unit.
    if (services.dataIntf)
        services.dataIntf->CloseDatabase();
    m_lbUserName->clear();
    m_lbUnitName->clear();
    m_welmsg->setText(QStringLiteral("欢迎"));
    m_lbServiceStatus->hide();
    ShowSyncStatus(QString(), false);
}

void TMainForm::offerRelogin(const QString &text)
{
    // The flag keeps a second box from opening while one is waiting in its modal loop; nothing is
    // offered when nobody is logged in.
    if (m_reloginOffered || !shell().formManager().IsLoggedIn())
        return;
    m_reloginOffered = true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("警告"), text,
                    QMessageBox::Yes | QMessageBox::No, this);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("重新登录"));
    box.button(QMessageBox::No)->setText(QStringLiteral("取消"));
    box.setDefaultButton(QMessageBox::Yes);
    const bool again = RunModal(box) == QMessageBox::Yes;
    m_reloginOffered = false;
    if (again)
        Logout();
}

// Downloaded after each login and after a repair, and marked changed after a rebuild.
QStringList TMainForm::syncTables()
{
    return {QStringLiteral("goodsinfo"), QStringLiteral("goodsnum"), QStringLiteral("custinfo"),
            QStringLiteral("finainfo"),  QStringLiteral("syscfg"),   QStringLiteral("imageinfo")};
}

void TMainForm::AfterLogin()
{
    const TProgramServices &services = shell().services();
    // what the user may see of costs: the entries, and every grid made from now on
    WithholdCosts(!userSeesCost());
    refreshEntries();
    if (const TCurUserInfo *user = services.curUser) {
        rewriteUnitLabel();
        m_lbUserName->setText(QStringLiteral("用户：") + user->LoginInfo.username);
        m_welmsg->setText(user->LoginInfo.welmsg);
    }
    if (services.config && services.dataIntf && services.curUser) {
        const QString unitId = services.curUser->LoginInfo.unitid;
        // An unsafe unit number stops here: no database is opened and neither heartbeat nor
        // downloads start.
        if (!IsSafeFolderName(unitId)) {
            ShowWarning(QStringLiteral("单位号“%1”不能作为数据文件夹的名称。").arg(unitId));
            return;
        }
        const QString folder = services.config->DataDir + unitId + QLatin1Char('/');
        const QString file = folder + QStringLiteral("goods.db");
        try {
            if (!QDir().mkpath(folder))
                throw TStoreError(
                    QStringLiteral("无法创建数据文件夹[%1]，它所在的文件夹可能是只读的")
                        .arg(QDir::toNativeSeparators(folder)));
            services.dataIntf->OpenDatabase(file);
            services.dataIntf->RunSchemaScript();
        } catch (const TStoreError &error) {
            // a damaged copy is rebuilt: the downloads below fill it again
            if (!error.isDamage() || !rebuildLocalCopy(file, error.message())) {
                ShowWarning(error.message());
                return;
            }
        }
        try {
            // before the downloads: a copy cleared for another user is downloaded whole again
            FitLocalCostsToUser(*services.dataIntf, services.curUser->SeesCost());
        } catch (const TStoreError &error) {
            ShowWarning(error.message());
        }
    }
    // The heartbeat count starts over with each login.
    m_elapsedSeconds = 0;
    TDelayProcManager &delayProcs = shell().delayProcs();
    // Any earlier heartbeat is cancelled so a second login does not run two.
    delayProcs.cancel(m_heartCall);
    m_heartCall = delayProcs.scheduleMethod(QString(), true, HeartbeatCount, this,
                                            &TMainForm::heartbeat, m_heartInterval);
    if (TSyncEngine *sync = services.syncEngine) {
        for (const QString &table : syncTables()) {
            sync->UploadWaiting(table); // rows left waiting by an earlier session
            sync->DownloadTable(table);
        }
    }
}

bool TMainForm::rebuildLocalCopy(const QString &path, const QString &reason)
{
    TDataIntf *store = shell().services().dataIntf;
    // The flag blocks a nested rebuild while one runs; without a store nothing is done.
    if (!store || m_repairing)
        return false;
    m_repairing = true;
    const TRepairReport report = TLocalCopyRepair(*store).Rebuild(path, reason);
    m_repairing = false;
    // Clearing the pending flag makes an already queued repair skip, since this rebuild dealt with
    // the damage.
    m_repairPending = false;
    qWarning("%s", qUtf8Printable(report.message()));
    // The report is logged and shown whether or not the rebuild succeeded; only a rebuilt copy
    // returns true.
    ShowWarning(report.message());
    if (!report.rebuilt())
        return false;
    try {
        // the new copy is marked as the old one was, for the user it is rebuilt for
        FitLocalCostsToUser(*store, userSeesCost());
    } catch (const TStoreError &error) {
        ShowWarning(error.message());
    }
    if (TSyncEngine *sync = shell().services().syncEngine) {
        for (const QString &table : report.tables)
            sync->UploadTable(table);
    }
    if (TStatusIntf *status = shell().services().statusIntf) {
        for (const QString &table : syncTables())
            status->MarkChanged(table);
    }
    return true;
}

// Used by the queued damage handler with an empty path; after a rebuild it downloads all sync
// tables, which AfterLogin does itself after its own rebuild.
void TMainForm::RepairLocalCopy(const QString &path, const QString &reason)
{
    if (!rebuildLocalCopy(path, reason))
        return;
    if (TSyncEngine *sync = shell().services().syncEngine) {
        for (const QString &table : syncTables())
            sync->DownloadTable(table);
    }
}

bool TMainForm::heartbeatRunning() const
{
    TShellObjects *objects = TShellObjects::instance();
    return objects && objects->delayProcs().isPending(m_heartCall);
}

void TMainForm::heartbeat(const QString &)
{
    // Each call adds HeartbeatSeconds; the first call that takes the sum past HeartbeatEndSeconds
    // stops the heartbeat and closes the window through closeEvent.
    m_elapsedSeconds += int(HeartbeatSeconds);
    if (m_elapsedSeconds > HeartbeatEndSeconds) {
        shell().delayProcs().cancel(m_heartCall);
        m_heartCall = 0;
        close();
        return;
    }
    ++m_heartsSent;
    const TProgramServices &services = shell().services();
    if (services.regCheck && services.curUser) {
        // The heart info is prepared before each send.
        services.curUser->PrepareHeart();
        services.regCheck->heart(services.curUser->HeartInfo,
                                 TReplyHandler::of(this, &TMainForm::heartReplied));
    }
}

QStringList TMainForm::sharedSettingTables()
{
    return {QStringLiteral("syscfg"), QStringLiteral("imageinfo")};
}

void TMainForm::PullSharedSettings()
{
    const TProgramServices &services = shell().services();
    TSyncEngine *sync = services.syncEngine;
    // Needs a sync engine, a current user and an open database; otherwise nothing is fetched.
    if (!sync || !services.curUser || !services.dataIntf || !services.dataIntf->IsOpen())
        return;
    // a download asks only for rows stored after the last one this installation has
    for (const QString &table : sharedSettingTables())
        sync->DownloadTable(table);
    // The reply's first row holds the unit name; a non-empty name differing from the current one
    // renames the unit in LoginInfo and in the title bar.
    sync->FetchUnitInfo(TUnitInfoHandler(this, [this](std::unique_ptr<TMemTable> unit) {
        TCurUserInfo *user = shell().services().curUser;
        if (!user || !unit || unit->isEmpty() || unit->fieldIndex(u"unitname") < 0)
            return;
        unit->first();
        const QString name = unit->text(u"unitname");
        if (name.isEmpty() || name == user->LoginInfo.unitname)
            return;
        user->LoginInfo.unitname = name;
        rewriteUnitLabel();
    }));
}

namespace {
// Checks the person did not start (heartbeat, update check) report to the status line: a box
// would take the focus from whatever is being typed, and one every three minutes while the
// service is out of reach would only pile up.
class TStatusLineSink : public TMessageSink
{
public:
    TStatusLineSink(QLabel *line, QString what) : m_line(line), m_what(std::move(what)) {}
    void showWarning(const QString &text) override
    {
        // Empty texts are ignored; the guarded pointer skips a label that was deleted.
        if (m_line && !text.isEmpty()) {
            m_line->setText(QStringLiteral("%1：%2").arg(m_what, text));
            m_line->show();
        }
    }

private:
    QPointer<QLabel> m_line;
    QString m_what;
};
} // namespace

void TMainForm::heartReplied(const QString &, const QString &, const QString &text, int code)
{
    TBaseResp resp;
    TStatusLineSink statusLine(m_lbServiceStatus, QStringLiteral("与服务器的联系中断"));
    // A failed reply goes to the status line, not a box.
    if (!AcceptReply(resp, code, text, statusLine))
        return;
    // the service answers: what another installation saved comes along
    PullSharedSettings();
    // Only a reply with data clears the service status and may carry a command.
    if (!resp.hasData())
        return;
    m_lbServiceStatus->clear();
    m_lbServiceStatus->hide();
    THeartFunc command;
    ReadHeartReply(resp.data.toObject(), command);
    RunHeartCommand(command);
}

void TMainForm::RunHeartCommand(const THeartFunc &command)
{
    // Commands run only when enabled is "1"; the keys tip, msg, close and url are known, any other
    // key is ignored, and url needs a web page handler.
    if (command.enable != QStringLiteral("1"))
        return;
    if (command.key == QStringLiteral("tip"))
        m_welmsg->setText(command.value);
    else if (command.key == QStringLiteral("msg"))
        ShowToastFor(command.value, 8);
    else if (command.key == QStringLiteral("close"))
        close();
    else if (command.key == QStringLiteral("url") && m_webPageHandler)
        m_webPageHandler(QUrl(command.value));
}

void TMainForm::checkUpdate()
{
    if (TRegCheck *operations = shell().services().regCheck)
        operations->checkupdate(
            ProgramVersion(), TReplyHandler(this, [this](const QString &, const QString &,
                                                         const QString &text, int code) {
                // A failed check writes to the status line, prefixed with 检查更新失败.
                TStatusLineSink statusLine(m_lbServiceStatus, QStringLiteral("检查更新失败"));
                shell().webFunc().CheckUpdateReplied(text, code, statusLine);
            }));
}

void TMainForm::updateDone()
{
    ShowToastFor(QStringLiteral("升级成功，软件将自动重启。"), 5);
    // The restart waits RestartSeconds so the toast can be read first.
    QTimer::singleShot(std::chrono::milliseconds(qRound(RestartSeconds * 1000)), this,
                       [] { RestartProgram(); });
}

void TMainForm::ShowSyncStatus(const QString &text, bool visible)
{
    m_lbUpdateStatus->setText(text);
    m_lbUpdateStatus->setVisible(visible);
}

void TMainForm::showEvent(QShowEvent *event)
{
    // Geometry is restored only on the first show, from a freshly loaded configuration.
    if (!m_geometryRestored) {
        m_geometryRestored = true;
        if (TLocalConfig *config = shell().services().config) {
            config->Load();
            setGeometry(config->screenLeft, config->screenTop, config->screenWidth,
                        config->screenHeight);
        }
    }
    TBaseInfoForm::showEvent(event);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    TShellObjects *objects = TShellObjects::instance();
    // a page with unsaved work (a changed editor, a bill whose save did not complete) asks
    if (objects && !objects->formManager().CanCloseEverything()) {
        event->ignore();
        return;
    }
    if (objects) {
        objects->delayProcs().cancel(m_heartCall);
        m_heartCall = 0;
        if (TLocalConfig *config = objects->services().config) {
            // A maximized or minimized window stores its normal frame, so the next start opens at
            // the normal size.
            const QRect frame = isMaximized() || isMinimized() ? normalGeometry() : geometry();
            config->screenLeft = frame.left();
            config->screenTop = frame.top();
            config->screenWidth = frame.width();
            config->screenHeight = frame.height();
            config->SaveShow();
        }
        if (TDataIntf *database = objects->services().dataIntf)
            database->CloseDatabase();
        // The database closes before the forms are closed.
        objects->formManager().CloseEverything();
    }
    // The tray icon is hidden so it does not stay after the window closes.
    if (m_tray)
        m_tray->hide();
    TBaseInfoForm::closeEvent(event);
}
