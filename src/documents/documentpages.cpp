/*
 * Defines the concrete document pages on top of TDocumentListForm: the bill list, the finance
 * entry and payment lists, three query pages, a stock quantity change page, and the function that
 * registers them with the page registry. Each constructor passes TDocumentListForm a page style, a
 * query and a column table. The list pages also set their editor and add the state actions. On the
 * bill and finance entry lists, voiding a row runs the same follow-up as deleting it: stock and
 * balances are fetched or marked again through the document services. The finance query page adds
 * a grid of account balances, requested after each query's rows have loaded.
 */
#include "documents/documentpages.h"

#include "common/rowkinds.h"
#include "documents/batchinfoeditform.h"
#include "documents/finadetaileditform.h"
#include "documents/marginpages.h"
#include "documents/owedpages.h"
#include "documents/pageservices.h"
#include "documents/paymenteditform.h"
#include "grid/datagrid.h"
#include "masterdata/pageopen.h"
#include "service/baseresp.h"
#include "service/tablejson.h"
#include "shell/formmanager.h"
#include "store/billstore.h"
#include "store/statusintf.h"
#include "sync/syncengine.h"

#include <QAction>
#include <QDateEdit>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using F = TListColumn;
// Short aliases for the field kinds used in the column tables below.
constexpr auto Text = TFieldKind::Text;
constexpr auto Number = TFieldKind::Float;
constexpr auto Money = TFieldKind::Currency; // two decimals
// bill numbers as the service issues them: prefix, date, sequence
const QString BillNoSample = u"CG00000000-00000"_s;
// creation times as the service writes them
const QString TimeSample = u"0000-00-00 00:00:00"_s;

// Caption function for the paytype columns: IncomeEntry gives 收入, and any other code gives 支出.
QString PayKindName(int kind)
{
    return kind == IncomeEntry ? u"收入"_s : u"支出"_s;
}

// "未审核", "已审核", "已作废"
const TListColumn StateColumn{u"billstate"_s, u"状态"_s, 60,          Text,         F::NoFooter,
                              true,           false,     u"已作废"_s, BillStateName};

} // namespace

// A ListPage with no name box. The bill number column carries the total caption and the amount
// column the sum.
TBatchListForm::TBatchListForm(QWidget *parent)
    : TDocumentListForm(
          ListPage, BatchListQuery(),
          {{u"batchno"_s, u"单号"_s, 118, Text, F::FooterTotalText, false, false, BillNoSample},
           {u"busidate"_s, u"日期"_s, 103, Text, F::NoFooter, false, true},
           StateColumn,
           {u"custname"_s, u"客户名称"_s, 126},
           {u"occuramt"_s, u"金额"_s, 106, Money, F::FooterSum},
           {u"batchdesc"_s, u"描述"_s, 87},
           {u"note"_s, u"备注"_s, 134, TFieldKind::Memo},
           {u"username"_s, u"操作员"_s, 98},
           {u"createdate"_s, u"开单时间"_s, 200, Text, F::NoFooter, false, false, TimeSample}},
          {}, parent)
{
    // New and existing bills open in TBatchInfoEditForm, captioned by its PageCaption function.
    setEditor(u"TBatchInfoEditForm"_s, TBatchInfoEditForm::PageCaption);
    addStateActions();
    m_returnAction = new QAction(u"退货"_s, this);
    m_returnAction->setObjectName(u"ReturnAction"_s);
    m_returnAction->setToolTip(u"退货"_s);
    m_returnAction->setVisible(false); // a list of returns has none
    // The return action is placed before the print action. It stays hidden until AfterPageOpened
    // knows the page's kind.
    toolBar()->insertAction(action(PrintAction), m_returnAction);
    connect(m_returnAction, &QAction::triggered, this, &TBatchListForm::ReturnCurrent);
}

void TBatchListForm::AfterPageOpened(const QVariantList &arguments)
{
    TDocumentListForm::AfterPageOpened(arguments);
    // The kind only arrives with the page's arguments, so visibility is decided here. A kind for
    // which ReturnKindOf gives 0 has no return.
    m_returnAction->setVisible(ReturnKindOf(kind()) != 0);
    // Run again so the newly shown action gets its enabled state for the current row.
    updateRowActions();
}

// Extends the base enabling with the return action: enabled only while rows exist and the current
// row is not voided. The null check covers a call made before the constructor has created the
// action.
void TBatchListForm::updateRowActions()
{
    TDocumentListForm::updateRowActions();
    if (m_returnAction)
        m_returnAction->setEnabled(!rows().isEmpty() &&
                                   rowState(rows().currentRow()) != BillVoided);
}

// Checks the enabling conditions again, plus a non-empty id, before opening a return of the
// current bill for the page's kind.
void TBatchListForm::ReturnCurrent()
{
    const QString id = currentId();
    if (!id.isEmpty() && ReturnKindOf(kind()) != 0 && rowState(rows().currentRow()) != BillVoided)
        TBatchInfoEditForm::OpenReturnOf(kind(), id);
}

// Only a void is handled. It moves stock and balances back as a delete does, so it runs the delete
// follow-up; other state changes do nothing here.
void TBatchListForm::AfterStateChanged(const QString &id, int state)
{
    if (state == BillVoided)
        AfterRowDeleted(id);
}

// Besides the query, downloads imageinfo when a sync engine exists; without one, only the query
// runs.
void TBatchListForm::QueryActionExecute()
{
    Query();
    const TProgramServices services = DocumentServices();
    if (services.syncEngine)
        services.syncEngine->DownloadTable(u"imageinfo"_s);
}

// After the base refresh, downloads the goods, stock and image tables. It then uploads imageinfo
// with the condition 1=1, which matches every row.
void TBatchListForm::RefreshActionExecute()
{
    TDocumentListForm::RefreshActionExecute();
    const TProgramServices services = DocumentServices();
    if (!services.syncEngine)
        return;
    for (const QString &table : {u"goodsinfo"_s, u"goodsnum"_s, u"imageinfo"_s})
        services.syncEngine->DownloadTable(table);
    services.syncEngine->UploadTable(u"imageinfo"_s, u"1=1"_s);
}

// The current bill number labels the editor's tab caption and, through questionLabel, the delete
// and void questions. It is empty on an empty page.
QString TBatchListForm::recordLabel() const
{
    return rows().isEmpty() ? QString() : rows().text(u"batchno");
}

// Marks the bill's lines deleted in the local data store only while that store is open; otherwise
// nothing is marked.
void TBatchListForm::BeforeDeleteRow(const QString &id)
{
    const TProgramServices services = DocumentServices();
    if (services.dataIntf && services.dataIntf->IsOpen())
        MarkBillLinesDeleted(*services.dataIntf, id);
}

void TBatchListForm::AfterRowDeleted(const QString &)
{
    // the stock and what the partner owes went back
    const TProgramServices services = DocumentServices();
    // Stock quantities are fetched again, while goods info is only marked changed for the status
    // interface.
    if (services.syncEngine)
        services.syncEngine->DownloadTable(u"goodsnum"_s);
    if (services.statusIntf)
        services.statusIntf->MarkChanged(u"goodsinfo"_s);
    FollowBalances({u"custinfo"_s});
}

// The plain finance entry list: its own query, no name box and the finance entry editor.
TFinaDetailForm::TFinaDetailForm(QWidget *parent)
    : TFinaDetailForm(FinaDetailListQuery(), {}, u"TFinaDetailEditForm"_s, parent)
{
}

TFinaDetailForm::TFinaDetailForm(const TDocumentQuery &query, const QString &nameLabel,
                                 const QString &editorClass, QWidget *parent)
    : TDocumentListForm(
          ListPage, query,
          {{u"finaname"_s, u"账户"_s, 118, Text, F::FooterTotalText},
           {u"busidate"_s, u"日期"_s, 103, Text, F::NoFooter, false, true},
           StateColumn,
           {u"custname"_s, u"往来单位"_s, 126},
           {u"finaitem"_s, u"科目"_s, 126},
           {u"occuramt"_s, u"金额"_s, 106, Money, F::FooterSum},
           {u"paytype"_s, u"收支类型"_s, 87, Text, F::NoFooter, true, false, {}, PayKindName},
           {u"note"_s, u"备注"_s, 134, TFieldKind::Memo},
           {u"username"_s, u"操作员"_s, 98},
           {u"createdate"_s, u"开单时间"_s, 200, Text, F::NoFooter, false, false, TimeSample}},
          nameLabel, parent)
{
    // Only the class name TPaymentEditForm gets the payment caption function; any other class uses
    // the finance entry editor's caption.
    if (editorClass == u"TPaymentEditForm"_s)
        setEditor(editorClass, TPaymentEditForm::PageCaption);
    else
        setEditor(editorClass, TFinaDetailEditForm::PageCaption);
    addStateActions();
}

void TFinaDetailForm::EditCurrent()
{
    // a payment among the account's entries opens with its partner and settlements
    const QString id = currentId();
    // A row without a partner name is a plain entry and opens through the base editor. An empty
    // page takes the same path.
    if (id.isEmpty() || rows().text(u"custname").isEmpty()) {
        TDocumentListForm::EditCurrent();
        return;
    }
    // Opens the payment editor by class name with the page's kind and the row id as arguments,
    // whatever editor the constructor set.
    OpenRecordPageWith(u"TPaymentEditForm"_s, TPaymentEditForm::PageCaption(true, kind()), id,
                       {kind(), id});
}

void TFinaDetailForm::AfterRowDeleted(const QString &)
{
    // the account's balance went back, and a payment's partner's
    FollowBalances({u"finainfo"_s, u"custinfo"_s});
}

// As on the bill list, only a void runs the delete follow-up, here the account and partner
// balances.
void TFinaDetailForm::AfterStateChanged(const QString &id, int state)
{
    if (state == BillVoided)
        AfterRowDeleted(id);
}

// Names the row by account, date and amount. For example, account A on date D for 120.00 gives "A
// D 120.00"; an empty page gives an empty label.
QString TFinaDetailForm::questionLabel() const
{
    if (rows().isEmpty())
        return {};
    return u"%1 %2 %3"_s.arg(rows().text(u"finaname"), rows().text(u"busidate"),
                             rows().text(u"occuramt"));
}

// The finance entry list over the payment query, with a 往来单位 name box and the payment editor.
TPaymentListForm::TPaymentListForm(QWidget *parent)
    : TFinaDetailForm(PaymentListQuery(), u"往来单位"_s, u"TPaymentEditForm"_s, parent)
{
}

// A query page by customer. It sets no editor and no state actions, so its rows cannot be changed
// from here.
TQueryBatchForm::TQueryBatchForm(QWidget *parent)
    : TDocumentListForm(
          QueryPage, QueryBatchQuery(),
          {{u"batchno"_s, u"单号"_s, 132, Text, F::NoFooter, false, false, BillNoSample},
           {u"busidate"_s, u"日期"_s, 90, Text, F::NoFooter, false, true},
           StateColumn,
           {u"custname"_s, u"客户名称"_s, 155},
           {u"occuramt"_s, u"金额"_s, 91, Money, F::FooterSum},
           {u"batchdesc"_s, u"描述"_s, 98},
           {u"username"_s, u"操作员"_s, 67}},
          u"客户"_s, parent)
{
}

// Like the bill query page, but one row per goods line. Its sum is on the line amount, not the
// bill amount.
TQueryDetailForm::TQueryDetailForm(QWidget *parent)
    : TDocumentListForm(
          QueryPage, QueryDetailQuery(),
          {{u"batchno"_s, u"单号"_s, 168, Text, F::NoFooter, false, false, BillNoSample},
           {u"busidate"_s, u"日期"_s, 90, Text, F::NoFooter, false, true},
           StateColumn,
           {u"custname"_s, u"客户名称"_s, 119},
           {u"goodsname"_s, u"商品"_s, 95},
           {u"goodsspeci"_s, u"规格"_s, 93},
           {u"goodsunit"_s, u"单位"_s, 71},
           {u"goodsnum"_s, u"数量"_s, 74, Number},
           {u"goodsprice"_s, u"价格"_s, 76, Money},
           {u"goodsamt"_s, u"金额"_s, 79, Money, F::FooterSum},
           {u"username"_s, u"操作员"_s, 67},
           {u"batchdesc"_s, u"描述"_s, 98}},
          u"客户"_s, parent)
{
}

// A query page of finance entries, plus a read-only balances grid. The services are kept to ask
// for the balances.
TQueryFinaDetailForm::TQueryFinaDetailForm(TProgramServices services, QWidget *parent)
    : TDocumentListForm(
          QueryPage, QueryFinaDetailQuery(),
          {{u"createdate"_s, u"日期"_s, 166, Text, F::NoFooter, false, false, TimeSample},
           {u"finaname"_s, u"账户"_s, 125},
           StateColumn,
           {u"finaitem"_s, u"科目"_s, 120},
           {u"paytype"_s, u"收支"_s, 75, Text, F::NoFooter, true, false, {}, PayKindName},
           {u"occuramt"_s, u"金额"_s, 79, Money, F::FooterSum}},
          u"账户"_s, parent),
      m_services(services)
{
    m_balances.setObjectName(u"cdsBalances"_s);
    // finaid is kept hidden; the name and the four money figures are shown.
    m_balances.setFieldDefs({{.name = u"finaid"_s, .kind = Text, .visible = false},
                             {.name = u"finaname"_s, .kind = Text, .label = u"账户"_s},
                             {.name = u"opening"_s, .kind = Money, .label = u"期初余额"_s},
                             {.name = u"income"_s, .kind = Money, .label = u"收入"_s},
                             {.name = u"expense"_s, .kind = Money, .label = u"支出"_s},
                             {.name = u"closing"_s, .kind = Money, .label = u"期末余额"_s}});
    m_balanceGrid = new TDataGrid(this);
    m_balanceGrid->setObjectName(u"gridBalances"_s);
    m_balanceGrid->setTable(&m_balances);
    m_balanceGrid->setReadOnly(true);
    m_balanceGrid->setFooterText(u"finaname"_s, u"合计"_s);
    // The four figures get footer sums and money formatting; the account name column carries the
    // 合计 caption.
    const QStringList figures{u"opening"_s, u"income"_s, u"expense"_s, u"closing"_s};
    for (const QString &figure : figures)
        m_balanceGrid->setFooterSum(figure);
    m_balanceGrid->setMoneyFields(figures);
    m_balanceGrid->setColumnWidth(m_balanceGrid->columnOf(u"finaname"), 125);
    // a few accounts: the entries keep the room
    m_balanceGrid->setMaximumHeight(m_balanceGrid->verticalHeader()->defaultSectionSize() * 6);
    // The caption and the balances grid go below the entries in the page's content layout.
    contentLayout()->addWidget(new QLabel(u"账户余额"_s, this));
    contentLayout()->addWidget(m_balanceGrid);
}

void TQueryFinaDetailForm::Query()
{
    // Set before the base query, so the AfterDataLoaded that follows knows to fetch balances.
    m_balancesWanted = true;
    TDocumentListForm::Query();
}

void TQueryFinaDetailForm::AfterDataLoaded()
{
    TDocumentListForm::AfterDataLoaded();
    // A load not started by Query finds the flag clear and fetches nothing. Without a regCheck
    // service, no balances are requested.
    if (!m_balancesWanted || !m_services.regCheck)
        return;
    // Cleared before the request, so later loads do not repeat it.
    m_balancesWanted = false;
    BeginWait(u"正在获取账户余额....."_s);
    // Balances cover the same date range as the entries. The reply is passed to balancesReplied.
    m_services.regCheck->getaccountbalances(
        fromDate()->date(), toDate()->date(),
        TReplyHandler(this, [this](const QString &, const QString &, const QString &text,
                                   int code) { balancesReplied(text, code); }));
}

void TQueryFinaDetailForm::balancesReplied(const QString &text, int code)
{
    // The reply can arrive after the page has closed; it is dropped then.
    if (isClosed())
        return;
    TBaseResp reply;
    QJsonArray shown;
    // On a failed reply, shown stays empty, so the grid is emptied rather than left with old
    // figures.
    if (CheckResponse(reply, text, code)) {
        // the account named in the name box alone, as the entries below
        const QString name = nameBox()->text().trimmed();
        for (const QJsonValue &account : reply.data.toArray())
            if (name.isEmpty() || account[u"finaname"].toString() == name)
                shown.append(account);
    }
    TTableJSon::ArrayToRows(shown, m_balances);
}

// A query page by goods of stock quantity changes. The type column shows each change's bill kind
// by its caption.
TGoodsNumChangeForm::TGoodsNumChangeForm(QWidget *parent)
    : TDocumentListForm(
          QueryPage, GoodsNumChangeQuery(),
          {{u"createdate"_s, u"日期"_s, 166, Text, F::NoFooter, false, false, TimeSample},
           {u"batchno"_s, u"单号"_s, 132, Text, F::NoFooter, false, false, BillNoSample},
           {u"reptype"_s, u"类型"_s, 66, Text, F::NoFooter, true, false, {}, BillKindName},
           {u"goodsname"_s, u"商品"_s, 125},
           {u"goodsspeci"_s, u"规格"_s, 120},
           {u"goodsunit"_s, u"单位"_s, 75},
           // signed: in positive, out negative; the footer shows the net quantity
           {u"goodsnum"_s, u"数量"_s, 74, Number, F::FooterSum},
           {u"goodsprice"_s, u"价格"_s, 76, Money},
           {u"goodsamt"_s, u"金额"_s, 79, Money}},
          u"商品"_s, parent)
{
}

void RegisterDocumentPages(TPageRegistry &registry)
{
    registry.add<TBatchInfoEditForm>();
    registry.add<TFinaDetailEditForm>();
    registry.add<TBatchListForm>();
    registry.add<TFinaDetailForm>();
    registry.add<TPaymentEditForm>();
    registry.add<TPaymentListForm>();
    registry.add<TQueryBatchForm>();
    registry.add<TQueryDetailForm>();
    // TQueryFinaDetailForm takes the document services in its constructor, so it is registered by
    // class name with a factory rather than add<T>().
    registry.add(QString::fromLatin1(TQueryFinaDetailForm::staticMetaObject.className()),
                 [] { return new TQueryFinaDetailForm(DocumentServices()); });
    // The owed and margin pages register through their own functions.
    RegisterOwedPages(registry);
    RegisterMarginPages(registry);
    registry.add<TGoodsNumChangeForm>();
}
