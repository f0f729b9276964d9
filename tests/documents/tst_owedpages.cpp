// The pages of money owed against the real service: a partner's statement, the debts list
// and the account query's balances, opened and driven as a person would.
#include "common/rowkinds.h"
#include "documents/documentpages.h"
#include "documents/owedpages.h"
#include "documentsfixture.h"
#include "grid/datagrid.h"
#include "printing/statementdatasets.h"
#include "shell/mainform.h"
#include "shell/pubfunc.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>

namespace {

bool idle(TBaseInfoForm *page)
{
    return QTest::qWaitFor([&] { return !page->isWaiting(); }, 20000);
}

template <typename Page> Page *openPage(const QString &formClass, const QString &caption)
{
    auto *main = qobject_cast<TMainForm *>(TPubFunc::instance()->mainWindow());
    auto *page = qobject_cast<Page *>(main->OpenPageWith(formClass, caption));
    return page && idle(page) ? page : nullptr;
}

QString daysAgo(int days)
{
    return QDate::currentDate().addDays(-days).toString(u"yyyy-MM-dd 00:00:00"_s);
}

QStringList column(const TMemTable &rows, const QString &field)
{
    QStringList values;
    for (int row = 0; row < rows.rowCount(); ++row)
        values << rows.text(row, rows.fieldIndex(field));
    return values;
}

QList<double> figures(const TMemTable &rows, const QString &field)
{
    QList<double> values;
    for (int row = 0; row < rows.rowCount(); ++row)
        values << rows.value(row, rows.fieldIndex(field)).toDouble();
    return values;
}

} // namespace

class TestOwedPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void statementAgreesWithTheDebtsList();
    void payablesReadPositive();
    void accountQueryShowsBalances();
    void statementPrintsThroughItsTemplate();
    void refusalsLeaveThePageUsable();
    void voidedReturnIsReversedOnItsDay();

private:
    // The customer pick-list's row of the partner, as the pick-list hands it over.
    bool pickPartner(TStatementForm *page, const QString &custId);

    TDocumentsFixture m_fix;
    std::unique_ptr<TMainForm> m_main;
};

// 华丰五金 (C1) buys on credit 40 days ago (100.00, 0.00 paid), returns 20.00 ten days ago and
// pays 30.00 into 现金 five days ago; the shop buys from 李记批发 (C2) 200.00 three days ago
// paying 50.00 at the counter and pays 40.00 more from 银行存款 yesterday. 备用金 opens at 500.
void TestOwedPages::initTestCase()
{
    QVERIFY(m_fix.start());
    RegisterDocumentPages(m_fix.shell->shell->formManager().registry());
    m_main = std::make_unique<TMainForm>();
    m_main->resize(1100, 760);
    m_main->show();
    for (const QString &label : {u"对账单"_s, u"欠款"_s, u"账户查询"_s})
        QVERIFY2(m_main->entryAction(label)->isEnabled(), qPrintable(label));

    const auto bill = [this](const QString &id, int kind, const QString &cust, double total,
                             double paid, int age) {
        return m_fix.row(id, {{u"reptype"_s, kind},
                              {u"busidate"_s, daysAgo(age)},
                              {u"custid"_s, cust},
                              {u"occuramt"_s, total},
                              {u"payamt"_s, paid},
                              {u"batchdesc"_s, u"赊账"_s}});
    };
    const auto payment = [this](const QString &id, int kind, const QString &cust,
                                const QString &account, double amount, int age) {
        return m_fix.row(id, {{u"paytype"_s, kind},
                              {u"custid"_s, cust},
                              {u"finaid"_s, account},
                              {u"finaname"_s, account == u"F1"_s ? u"现金"_s : u"银行存款"_s},
                              {u"finaitem"_s, kind == IncomeEntry ? u"货款"_s : u"付货款"_s},
                              {u"occuramt"_s, amount},
                              {u"busidate"_s, daysAgo(age)}});
    };
    QVERIFY(m_fix.save(u"goodsbatch"_s, {bill(u"B1"_s, SaleBill, u"C1"_s, 100, 0, 40),
                                         bill(u"B2"_s, SaleReturn, u"C1"_s, 20, 0, 10),
                                         bill(u"B3"_s, PurchaseBill, u"C2"_s, 200, 50, 3)}));
    QVERIFY(m_fix.save(u"finadetail"_s, {payment(u"P1"_s, IncomeEntry, u"C1"_s, u"F1"_s, 30, 5),
                                         payment(u"P2"_s, ExpenseEntry, u"C2"_s, u"F2"_s, 40, 1)}));
    QVERIFY(m_fix.save(u"finainfo"_s, {m_fix.row(u"F3"_s, {{u"finano"_s, u"000003"_s},
                                                           {u"finaname"_s, u"备用金"_s},
                                                           {u"openbal"_s, 500}})}));
    // the balances the service keeps reach the local copy, as after a login
    QVERIFY(m_fix.download(u"custinfo"_s));
}

void TestOwedPages::cleanupTestCase()
{
    m_main.reset();
}

bool TestOwedPages::pickPartner(TStatementForm *page, const QString &custId)
{
    TMemTable partners;
    m_fix.shell->dataIntf.OpenCustPick(partners, QString());
    if (!partners.locate(u"id", custId))
        return false;
    page->OnPartnerPicked(partners);
    return idle(page);
}

// The statement's running balance ends where the debts list says the partner stands, to the
// cent, and the list's double-click opens that very statement.
void TestOwedPages::statementAgreesWithTheDebtsList()
{
    auto *statement = openPage<TStatementForm>(u"TStatementForm"_s, u"对账单"_s);
    QVERIFY(statement);
    QVERIFY(statement->rows().isEmpty()); // nothing asked before a partner is chosen
    statement->fromDate()->setDate(QDate::currentDate().addDays(-60));
    QVERIFY(pickPartner(statement, u"C1"_s));
    QCOMPARE(statement->partnerBox()->text(), u"华丰五金"_s);
    QCOMPARE(statement->sideBox()->currentText(), u"应收"_s);
    const TMemTable &rows = statement->rows();
    QCOMPARE(column(rows, u"kindname"_s), (QStringList{u"销售"_s, u"销售退货"_s, u"收款"_s}));
    QCOMPARE(column(rows, u"note"_s), (QStringList{u"赊账"_s, u"赊账"_s, u"货款"_s}));
    QCOMPARE(figures(rows, u"amount"_s), (QList<double>{100, -20, -30}));
    QCOMPARE(figures(rows, u"balance"_s), (QList<double>{100, 80, 50}));
    QCOMPARE(column(rows, u"busidate"_s).first(), daysAgo(40).left(10));
    QCOMPARE(statement->totalLabel()->text(), u"期初应收：0.00元　期末应收：50.00元"_s);
    QCOMPARE(statement->grid()->footerDisplay(statement->grid()->columnOf(u"amount")), u"50.00"_s);
    // a range that starts after the sale opens at what was owed then
    statement->fromDate()->setDate(QDate::currentDate().addDays(-7));
    statement->Query();
    QVERIFY(idle(statement));
    QCOMPARE(statement->opening(), 80.0);
    QCOMPARE(figures(rows, u"balance"_s), QList<double>{50});

    auto *debts = openPage<TDebtsForm>(u"TDebtsForm"_s, u"欠款"_s);
    QVERIFY(debts);
    QCOMPARE(debts->toDate()->date(), QDate::currentDate());
    QVERIFY(!debts->fromDate()->isVisible());
    QCOMPARE(column(debts->rows(), u"custname"_s), QStringList{u"华丰五金"_s});
    // owed on the sale of 40 days ago: the return and the payment settled nothing newer
    for (const auto &[field, value] : std::initializer_list<std::pair<QString, double>>{
             {u"balance"_s, 50}, {u"age0_30"_s, 0}, {u"age31_60"_s, 50}, {u"age90"_s, 0}})
        QCOMPARE(debts->rows().value(0, debts->rows().fieldIndex(field)).toDouble(), value);
    TDataGrid *grid = debts->grid();
    QCOMPARE(grid->footerDisplay(grid->columnOf(u"balance")), u"50.00"_s);
    QCOMPARE(grid->footerDisplay(grid->columnOf(u"age31_60")), u"50.00"_s);
    QCOMPARE(debts->totals().value(u"balance").toDouble(), 50.0);
    QCOMPARE(debts->totalLabel()->text(), u"应收合计：50.00元　1家"_s);

    // as of a day before the return and the payment
    debts->toDate()->setDate(QDate::currentDate().addDays(-20));
    debts->Query();
    QVERIFY(idle(debts));
    QCOMPARE(figures(debts->rows(), u"balance"_s), QList<double>{100});

    // the double-click: that partner's statement up to the list's day, closing at its balance
    debts->toDate()->setDate(QDate::currentDate());
    debts->Query();
    QVERIFY(idle(debts));
    const QModelIndex first = grid->model()->index(0, grid->columnOf(u"custname"));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(first).center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(first).center());
    QVERIFY(idle(statement));
    QCOMPARE(m_fix.shell->shell->formManager().page(u"对账单"_s), statement);
    QCOMPARE(statement->partnerId(), u"C1"_s);
    QCOMPARE(statement->toDate()->date(), QDate::currentDate());
    QCOMPARE(statement->closing(), debts->totals().value(u"balance").toDouble());
    QCOMPARE(rows.rowCount(), 3); // the 90 days hold the sale
    QVERIFY(statement->window()->grab().save(docfix::ScreenshotPath(u"statement.png"_s)));
}

// The shop's debt to a supplier reads as a positive 应付 everywhere.
void TestOwedPages::payablesReadPositive()
{
    auto *debts = openPage<TDebtsForm>(u"TDebtsForm"_s, u"欠款"_s);
    QVERIFY(debts);
    debts->sideBox()->setCurrentIndex(1);
    emit debts->sideBox()->activated(1);
    QVERIFY(idle(debts));
    QCOMPARE(debts->grid()->title(u"balance"_s), u"应付余额"_s);
    QCOMPARE(column(debts->rows(), u"custname"_s), QStringList{u"李记批发"_s});
    QCOMPARE(figures(debts->rows(), u"balance"_s), QList<double>{110});
    QCOMPARE(figures(debts->rows(), u"age0_30"_s), QList<double>{110});
    QCOMPARE(debts->totalLabel()->text(), u"应付合计：110.00元　1家"_s);
    QVERIFY(debts->window()->grab().save(docfix::ScreenshotPath(u"debts_payable.png"_s)));

    // a partner the shop owes opens on the 应付 side by itself
    auto *statement = openPage<TStatementForm>(u"TStatementForm"_s, u"对账单"_s);
    QVERIFY(pickPartner(statement, u"C2"_s));
    QCOMPARE(statement->sideBox()->currentText(), u"应付"_s);
    QCOMPARE(statement->grid()->title(u"balance"_s), u"应付余额"_s);
    QCOMPARE(figures(statement->rows(), u"amount"_s), (QList<double>{150, -40}));
    QCOMPARE(statement->closing(), 110.0);
    QCOMPARE(statement->totalLabel()->text(), u"期初应付：0.00元　期末应付：110.00元"_s);
}

// Each account's opening and closing balance beside the entries of the range.
void TestOwedPages::accountQueryShowsBalances()
{
    auto *accounts = openPage<TQueryFinaDetailForm>(u"TQueryFinaDetailForm"_s, u"账户查询"_s);
    QVERIFY(accounts);
    const auto balancesOf = [&](const QString &name) {
        TMemTable &rows = accounts->balances();
        QList<double> values;
        if (rows.locate(u"finaname", name))
            for (const QString &field : {u"opening"_s, u"income"_s, u"expense"_s, u"closing"_s})
                values << rows.value(field).toDouble();
        return values;
    };
    struct TCase
    {
        int from, to; // days ago
        QString account;
        QList<double> expected; // opening, income, expense, closing
    };
    const QList<TCase> cases{
        {7, 0, u"现金"_s, {0, 30, 0, 30}},     {3, 0, u"现金"_s, {30, 0, 0, 30}},
        {7, 6, u"现金"_s, {0, 0, 0, 0}},       {7, 0, u"银行存款"_s, {0, 0, 40, -40}},
        {7, 0, u"备用金"_s, {500, 0, 0, 500}},
    };
    for (const TCase &c : cases) {
        accounts->fromDate()->setDate(QDate::currentDate().addDays(-c.from));
        accounts->toDate()->setDate(QDate::currentDate().addDays(-c.to));
        accounts->Query();
        QVERIFY(idle(accounts));
        QCOMPARE(accounts->balances().rowCount(), 3);
        QCOMPARE(balancesOf(c.account), c.expected);
    }
    QCOMPARE(accounts->balanceGrid()->footerDisplay(accounts->balanceGrid()->columnOf(u"closing")),
             u"490.00"_s);
    // the entries of the range are listed as before
    QVERIFY(accounts->rows().rowCount() >= 2);
    // the account named in the name box alone
    accounts->nameBox()->setText(u"现金"_s);
    accounts->Query();
    QVERIFY(idle(accounts));
    QCOMPARE(column(accounts->balances(), u"finaname"_s), QStringList{u"现金"_s});
    QVERIFY(accounts->window()->grab().save(docfix::ScreenshotPath(u"account_balances.png"_s)));
}

// 打印 prints through the report engine on the statement's template, which the unit keeps
// and synchronises like the bill templates.
void TestOwedPages::statementPrintsThroughItsTemplate()
{
    auto *statement = openPage<TStatementForm>(u"TStatementForm"_s, u"对账单"_s);
    statement->ShowPartner(u"C1"_s, u"华丰五金"_s, QDate::currentDate().addDays(-60),
                           QDate::currentDate(), TDebtSide::Receivable);
    QVERIFY(idle(statement));
    const QString pdf = docfix::ScreenshotPath(u"statement.pdf"_s);
    statement->PrintStatement(TBillOutput::Pdf, pdf);
    QProcess text;
    text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    QVERIFY(text.waitForFinished(20000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString &expected :
         {u"对账单"_s, u"华丰五金"_s, u"期末应收余额"_s, u"50.00"_s, u"100.00"_s, u"销售退货"_s})
        QVERIFY2(printed.contains(expected), qPrintable(expected + u" not in:\n"_s + printed));

    // the built-in template was stored under its key, waiting to travel to the unit
    QSqlQuery stored = m_fix.shell->dataIntf.Select(
        u"select changeflag from imageinfo where keyname=?"_s, {StatementTemplateKey()});
    QVERIFY(stored.next());
    QCOMPARE(stored.value(0).toInt(), int(ChangeFlag::Added));
}

// A partner the service does not know and a service out of reach: a message, no figures,
// and the page asks again when the service is back.
void TestOwedPages::refusalsLeaveThePageUsable()
{
    ModalAnswers answers;
    auto *statement = openPage<TStatementForm>(u"TStatementForm"_s, u"对账单"_s);
    statement->ShowPartner(u"NOPE"_s, u"无此单位"_s, QDate::currentDate().addDays(-30),
                           QDate::currentDate(), TDebtSide::Receivable);
    QVERIFY(idle(statement));
    QTRY_COMPARE(answers.texts(), QStringList{u"往来单位不存在！"_s});
    QVERIFY(statement->rows().isEmpty());
    QVERIFY(statement->totalLabel()->text().isEmpty());
    QVERIFY(statement->isEnabled());

    auto *debts = openPage<TDebtsForm>(u"TDebtsForm"_s, u"欠款"_s);
    QVERIFY(debts);
    const TServiceEndpoint reachable = m_fix.shell->runner->endpoint();
    TServiceEndpoint nowhere = reachable;
    nowhere.host = u"127.0.0.1:9"_s;
    m_fix.shell->runner->setEndpoint(nowhere);
    answers.clear();
    debts->Query();
    QVERIFY(idle(debts));
    QTRY_COMPARE(answers.texts(), QStringList{u"无法连接服务器！"_s});
    QVERIFY(debts->rows().isEmpty());
    QVERIFY(debts->isEnabled());

    m_fix.shell->runner->setEndpoint(reachable);
    debts->Query();
    QVERIFY(idle(debts));
    QVERIFY(!debts->rows().isEmpty());
}

// Voiding the return keeps its row and adds the reversal: statement and debts list agree again.
void TestOwedPages::voidedReturnIsReversedOnItsDay()
{
    const qint64 stamp =
        JsonInteger(m_fix.select(u"goodsbatch"_s, {{u"id"_s, u"B2"_s}}).at(0)[u"updatetime"]);
    const auto [text, code] = m_fix.exchange([&](TReplyHandler h) {
        m_fix.shell->regCheck->setbillstate(u"goodsbatch"_s, u"B2"_s, BillVoided, stamp,
                                            std::move(h));
    });
    QVERIFY2(code == 200 && JsonInteger(QJsonDocument::fromJson(text.toUtf8())[u"status"]) >= 0,
             qPrintable(text));

    auto *statement = openPage<TStatementForm>(u"TStatementForm"_s, u"对账单"_s);
    statement->ShowPartner(u"C1"_s, u"华丰五金"_s, QDate::currentDate().addDays(-60),
                           QDate::currentDate(), TDebtSide::Receivable);
    QVERIFY(idle(statement));
    QCOMPARE(column(statement->rows(), u"kindname"_s),
             (QStringList{u"销售"_s, u"销售退货"_s, u"收款"_s, u"作废冲回"_s}));
    QCOMPARE(figures(statement->rows(), u"balance"_s), (QList<double>{100, 80, 50, 70}));
    auto *debts = openPage<TDebtsForm>(u"TDebtsForm"_s, u"欠款"_s);
    debts->setSide(TDebtSide::Receivable);
    debts->Query();
    QVERIFY(idle(debts));
    QCOMPARE(debts->totals().value(u"balance").toDouble(), statement->closing());
}

QTEST_MAIN(TestOwedPages)
#include "tst_owedpages.moc"
