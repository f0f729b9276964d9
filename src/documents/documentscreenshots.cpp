#include "documents/documentscreenshots.h"

#include "charts/chartwindow.h"
#include "documents/batchinfoeditform.h"
#include "documents/billfields.h"
#include "documents/documentlistform.h"
#include "documents/finadetaileditform.h"
#include "documents/owedpages.h"
#include "documents/pageservices.h"
#include "documents/paymenteditform.h"
#include "platform/pictures.h"
#include "printing/printingscreenshots.h"
#include "service/tablejson.h"
#include "shell/formmanager.h"
#include "shell/mainform.h"
#include "store/dataintf.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

constexpr int PageTimeoutMs = 10000;

template <class Page> Page *openedPage(const QString &caption)
{
    auto *page = qobject_cast<Page *>(TShellObjects::instance()->formManager().page(caption));
    if (page)
        WaitUntil([page] { return !page->isWaiting(); }, PageTimeoutMs);
    return page;
}

TDocumentListForm *openList(TMainForm &main, const QString &entry)
{
    main.RunEntry(entry);
    return openedPage<TDocumentListForm>(entry);
}

// The rows of a pick-list of the local database, once the login's download brought some.
void pickRows(TMemTable &rows, void (TDataIntf::*open)(TMemTable &, const QString &) const)
{
    TDataIntf *data = DocumentServices().dataIntf;
    if (data && data->IsOpen())
        WaitUntil(
            [&] {
                (data->*open)(rows, QString());
                return !rows.isEmpty();
            },
            PageTimeoutMs);
}

// A new bill of the kind from its list, as a person enters one: the counterpart from the
// customer pick-list (the row-th), then two goods scanned by their numbers.
TBatchInfoEditForm *enterBill(TMainForm &main, int kind, int row)
{
    TDocumentListForm *list = openList(main, kind == PurchaseBill ? u"商品采购"_s : u"商品销售"_s);
    if (!list)
        return nullptr;
    list->AddNew();
    auto *bill = openedPage<TBatchInfoEditForm>(TBatchInfoEditForm::PageCaption(false, kind));
    if (!bill)
        return nullptr;
    TMemTable customers, goods;
    pickRows(customers, &TDataIntf::OpenCustPick);
    pickRows(goods, &TDataIntf::OpenGoodsPick);
    if (customers.isEmpty() || goods.rowCount() < 2)
        return nullptr;
    customers.setCurrentRow(row % customers.rowCount());
    bill->OnCustomerPicked(customers);
    const int number = goods.fieldIndex(u"goodsno");
    for (int line = 0; line < 2; ++line) {
        bill->goodsInput()->setText(goods.text((row + line) % goods.rowCount(), number));
        bill->ScanGoods();
    }
    return bill;
}

// A return being made from the sale on screen, as "退货" makes one from a stored sale: its
// lines at everything the sale took out (the sale is never stored).
bool SaveReturnPicture(TMainForm &main, TBatchInfoEditForm &sale, const QDir &folder)
{
    TDocumentListForm *returns = openList(main, u"销售退货"_s);
    if (!returns)
        return false;
    returns->AddNew();
    auto *bill = openedPage<TBatchInfoEditForm>(TBatchInfoEditForm::PageCaption(false, SaleReturn));
    if (!bill)
        return false;
    const QJsonObject header = QJsonDocument::fromJson(TTableJSon::RowsToArray(sale.header(), true))
                                   .array()
                                   .first()
                                   .toObject();
    QJsonArray lines;
    for (const QJsonValue &value :
         QJsonDocument::fromJson(TTableJSon::RowsToArray(sale.lines().table(), true)).array()) {
        QJsonObject line = value.toObject();
        line.insert(u"returnable"_s, line.value(u"goodsnum"_s).toDouble());
        lines.append(line);
    }
    return bill->FillReturnOf(sale.header().text(u"id"), header, lines) &&
           SaveWidgetPicture(bill, folder, u"sale-return-edit.png"_s);
}

// The sale on screen as an approved bill shows: its state beside the number, nothing to change.
bool SaveApprovedPicture(TBatchInfoEditForm &sale, const QDir &folder)
{
    TMemTable &header = sale.header();
    if (header.isEmpty() || !header.edit())
        return false;
    {
        THookGuard quiet(header, THook::BeforePost);
        header.setValue(u"billstate", BillApproved);
        header.post();
    }
    sale.ShowBillState();
    return SaveWidgetPicture(&sale, folder, u"approved-bill.png"_s);
}

// The statement of the first customer of the pick-list over this year, picked as a person
// picks one.
bool SaveStatementPicture(TMainForm &main, const QDir &folder)
{
    auto *statement = qobject_cast<TStatementForm *>(openList(main, TStatementForm::PageCaption()));
    if (!statement)
        return false;
    TMemTable customers;
    pickRows(customers, &TDataIntf::OpenCustPick);
    if (customers.isEmpty())
        return false;
    statement->fromDate()->setDate(QDate(QDate::currentDate().year(), 1, 1));
    statement->OnPartnerPicked(customers);
    WaitUntil([statement] { return !statement->isWaiting(); }, PageTimeoutMs);
    return SaveWidgetPicture(statement, folder, u"statement.png"_s);
}

// "图表" of the sale list over the last month, as the service sums the unit's sales.
bool SaveChartPicture(TMainForm &main, const QDir &folder)
{
    TDocumentListForm *sales = openList(main, u"商品销售"_s);
    if (!sales)
        return false;
    sales->fromDate()->setDate(QDate::currentDate().addDays(-29));
    sales->toDate()->setDate(QDate::currentDate());
    sales->ShowChart();
    TChartWindow *chart = sales->chartWindow();
    const bool saved = chart && WaitUntil([chart] { return !chart->isAsking(); }, PageTimeoutMs) &&
                       SaveWidgetPicture(chart, folder, u"sales-chart.png"_s);
    if (chart)
        chart->close();
    return saved;
}

// A 收款 from the first customer, with that customer's open bills (none in a unit whose bills
// were all paid at the counter); never saved.
bool SavePaymentPicture(TMainForm &main, const QDir &folder)
{
    TDocumentListForm *payments = openList(main, u"收款"_s);
    if (!payments)
        return false;
    payments->AddNew();
    auto *payment = openedPage<TPaymentEditForm>(TPaymentEditForm::PageCaption(false, IncomeEntry));
    TMemTable customers;
    pickRows(customers, &TDataIntf::OpenCustPick);
    if (!payment || customers.isEmpty())
        return false;
    payment->amountBox()->setText(u"300"_s);
    payment->OnPartnerPicked(customers);
    // the partner line is written when the service's answer came
    WaitUntil([payment] { return !payment->partnerInfo()->text().isEmpty(); }, PageTimeoutMs);
    return SaveWidgetPicture(payment, folder, u"payment-edit.png"_s);
}

} // namespace

bool SaveDocumentScreenshots(TMainForm &main, const QDir &folder)
{
    TBatchInfoEditForm *sale = enterBill(main, SaleBill, 1);
    if (!SaveWidgetPicture(sale, folder, u"sale-edit.png"_s) ||
        !SaveReturnPicture(main, *sale, folder))
        return false;
    TShellObjects::instance()->formManager().SelectPageTab(
        TBatchInfoEditForm::PageCaption(false, SaleBill));
    if (!SaveApprovedPicture(*sale, folder))
        return false;
    if (!SaveWidgetPicture(enterBill(main, PurchaseBill, 0), folder, u"purchase-edit.png"_s))
        return false;
    if (!SaveWidgetPicture(openList(main, u"商品采购"_s), folder, u"bill-list.png"_s) ||
        !SaveChartPicture(main, folder))
        return false;

    TDocumentListForm *entries = openList(main, u"财务收入"_s);
    if (!SaveWidgetPicture(entries, folder, u"fina-list.png"_s))
        return false;
    entries->AddNew();
    auto *entry =
        openedPage<TFinaDetailEditForm>(TFinaDetailEditForm::PageCaption(false, IncomeEntry));
    if (!entry)
        return false;
    entry->itemBox()->setEditText(u"货款"_s);
    entry->amountBox()->setText(u"500"_s);
    if (!SaveWidgetPicture(entry, folder, u"fina-edit.png"_s) || !SavePaymentPicture(main, folder))
        return false;

    const QList<std::pair<QString, QString>> queries{
        {u"采购查询"_s, u"query-bills.png"_s}, {u"采购明细"_s, u"query-lines.png"_s},
        {u"账户查询"_s, u"query-fina.png"_s},  {u"库存变动"_s, u"stock-changes.png"_s},
        {u"欠款"_s, u"debts.png"_s},           {u"毛利"_s, u"margin.png"_s}};
    for (const auto &[page, file] : queries)
        if (!SaveWidgetPicture(openList(main, page), folder, file))
            return false;
    return SaveStatementPicture(main, folder);
}

bool SaveBillPrintingScreenshots(TMainForm &, const QDir &folder)
{
    auto *bill =
        openedPage<TBatchInfoEditForm>(TBatchInfoEditForm::PageCaption(false, PurchaseBill));
    return bill &&
           SavePrintingScreenshots(bill->header(), bill->lines().table(), PurchaseBill, folder);
}
