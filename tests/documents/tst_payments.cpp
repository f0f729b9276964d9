// The 收款 and 付款 pages against the real service, driven as a person would: a partner picked,
// an amount typed, the partner's open bills settled oldest first or as typed per bill.
#include "common/rowkinds.h"
#include "documents/documentpages.h"
#include "documents/paymenteditform.h"
#include "documents/settlementpanel.h"
#include "documentsfixture.h"
#include "grid/datagrid.h"
#include "masterdata/wndintf.h"
#include "service/regcheck.h"
#include "shell/mainform.h"
#include "shell/pubfunc.h"
#include "shell/shellobjects.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>

namespace {

// A payment page as the main window opens it, with what a person's hands do on it.
struct TPaymentPage
{
    // Becomes null once the page object is destroyed, and the destructor and save() check for
    // that, because a saved page may close itself.
    QPointer<TPaymentEditForm> page;
    // Kept so that the destructor can select this page's tab under the same caption it was opened
    // with.
    QString caption;

    // The caption comes from PageCaption, given whether more than one argument was passed and the
    // first argument as an int, so {IncomeEntry} opens a new entry of that kind. The page is
    // opened through the main window and cast to the payment form, so page is null if something
    // else opened.
    explicit TPaymentPage(const QVariantList &arguments)
        : caption(TPaymentEditForm::PageCaption(arguments.size() > 1, arguments.value(0).toInt()))
    {
        auto *main = qobject_cast<TMainForm *>(TPubFunc::instance()->mainWindow());
        page = qobject_cast<TPaymentEditForm *>(
            main->OpenPageWith(u"TPaymentEditForm"_s, caption, arguments));
    }
    // Closes the page only if it is still open, so each test leaves the tab bar as it found it,
    // even when a failed check ended the test early.
    ~TPaymentPage()
    {
        if (!page || page->isClosed())
            return;
        // A Yes is queued for the next message box only when there is unsaved work, for the
        // question that closing such a page is expected to raise.
        ModalAnswers agree;
        if (page->HasUnsavedWork())
            agree.answerNext(QMessageBox::Yes);
        TFormManager &manager = TShellObjects::instance()->formManager();
        // The form manager closes whichever tab is selected, so this page's tab must be selected
        // first or another page would be closed.
        manager.SelectPageTab(caption);
        manager.CloseSelectedTab();
    }
    // The settlement panel's table of the partner's open bills, one row per bill, in the order the
    // page lists them.
    TMemTable &bills() { return page->settlement()->bills(); }

    // Clicks the partner box to open the customer picker, types the search text, waits up to five
    // seconds for a match and double-clicks the first row. A failed QVERIFY here ends only this
    // helper.
    void pickPartner(const QString &typed)
    {
        QTest::mouseClick(page->partnerBox(), Qt::LeftButton);
        TPickForm *pick = TWndIntf::instance().custSelect();
        QVERIFY(pick && pick->isVisible());
        // Cleared so that only the typed text is searched for.
        pick->input()->clear();
        TypeText(pick->input(), typed);
        QVERIFY(QTest::qWaitFor([&] { return pick->grid()->model()->rowCount() > 0; }, 5000));
        const QModelIndex first = pick->grid()->model()->index(0, 0);
        pick->grid()->setCurrentIndex(first);
        QTest::mouseDClick(pick->grid()->viewport(), Qt::LeftButton, {},
                           pick->grid()->visualRect(first).center());
    }
    // Selecting all before typing makes the text replace the amount, so typing 70 over 120 gives
    // 70, not 12070.
    void typeAmount(const QString &text)
    {
        page->amountBox()->setFocus();
        page->amountBox()->selectAll();
        TypeText(page->amountBox(), text);
    }
    // Types what the payment settles of the bill in the row and presses Enter.
    void typeSettled(int row, const QString &text)
    {
        // Opens the amount cell's editor and checks that the focused widget is a line edit inside
        // the grid's viewport, which rules out another field on the page. It then replaces the
        // text and waits up to two seconds for the editor to be gone or hidden, which is when the
        // value has been committed.
        TDataGrid *grid = page->settlement()->grid();
        const QModelIndex cell = grid->model()->index(row, grid->columnOf(u"amount"_s));
        grid->setFocus();
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        auto *editor = qobject_cast<QLineEdit *>(grid->window()->focusWidget());
        QVERIFY(editor && editor->parentWidget() == grid->viewport());
        editor->selectAll();
        TypeText(editor, text);
        // A QPointer, because committing may delete the editor, and the wait must not touch a
        // dangling pointer.
        QPointer<QLineEdit> open = editor;
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 2000));
    }
    // The amount of each bill row as the table's text, in table order, so the tests compare
    // against text such as "40".
    QStringList settled()
    {
        QStringList amounts;
        for (int row = 0; row < bills().rowCount(); ++row)
            amounts << bills().text(row, bills().fieldIndex(u"amount"));
        return amounts;
    }
    // Clicks save and waits up to twenty seconds until the page is gone or no longer waiting on
    // the service. True means only that the wait ended, not that the save succeeded, so callers
    // check the page or the message boxes afterwards.
    bool save()
    {
        QTest::mouseClick(page->btnSave(), Qt::LeftButton);
        return QTest::qWaitFor([&] { return !page || !page->isWaiting(); }, 20000);
    }
};

} // namespace

class TestPayments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void autoSettlementOverTwoBills();
    void picksAndTheServicesRefusal();
    void supplierPaymentSettlesWhatTheShopOwes();
    void paymentListsOpenThePaymentPage();

private:
    // A sale of the partner on credit, stored on the service; its id.
    QString creditSale(const QString &id, const QString &custId, const QString &day, double total);
    // The partner's open bills on the service (id → open) and its unsettled credit.
    std::pair<QMap<QString, double>, double> openBills(const QString &custId);
    // The balance in the local custinfo table. It returns -12345 when the partner has no row
    // there, a value that no test expects.
    double localBalance(const QString &custId);

    // cleanup() calls settle() on this fixture after each test.
    TDocumentsFixture m_fix;
    // Created in initTestCase and reset in cleanupTestCase, so it is destroyed before the fixture
    // member.
    std::unique_ptr<TMainForm> m_main;
};

// Registers the document pages so that OpenPageWith can find TPaymentEditForm by its class name.
// The window is shown because the tests click and type into it.
void TestPayments::initTestCase()
{
    QVERIFY(m_fix.start());
    RegisterDocumentPages(m_fix.shell->shell->formManager().registry());
    m_main = std::make_unique<TMainForm>();
    m_main->resize(1100, 760);
    m_main->show();
}

void TestPayments::cleanupTestCase()
{
    m_main.reset();
}

// Runs after each test and clears the shell's recorded answers, so one test's message boxes do not
// carry over into the next.
void TestPayments::cleanup()
{
    m_fix.settle();
    m_fix.shell->answers.clear();
}

// Saves a sale with payamt 0, which leaves its whole total open. It returns the id on success and
// an empty string on failure, and tests check for that before going on.
QString TestPayments::creditSale(const QString &id, const QString &custId, const QString &day,
                                 double total)
{
    const bool saved = m_fix.save(u"goodsbatch"_s, {m_fix.row(id, {{u"reptype"_s, SaleBill},
                                                                   {u"custid"_s, custId},
                                                                   {u"busidate"_s, day},
                                                                   {u"occuramt"_s, total},
                                                                   {u"payamt"_s, 0}})});
    return saved ? id : QString();
}

std::pair<QMap<QString, double>, double> TestPayments::openBills(const QString &custId)
{
    // The fixture turns the asynchronous getopenbills call into a reply text and a code; only the
    // text is used here.
    const auto [text, code] = m_fix.exchange(
        [&](TReplyHandler h) { m_fix.shell->regCheck->getopenbills(custId, std::move(h)); });
    const QJsonObject reply = QJsonDocument::fromJson(text.toUtf8()).object();
    QMap<QString, double> open;
    // Each entry in data maps batchid to its open amount. A missing field gives an empty id or
    // 0.0.
    for (const QJsonValue bill : reply.value(u"data").toArray())
        open.insert(bill[u"batchid"].toString(), bill[u"open"].toDouble());
    return {open, reply.value(u"credit").toDouble()};
}

double TestPayments::localBalance(const QString &custId)
{
    QSqlQuery q =
        m_fix.shell->dataIntf.Select(u"select custbal from custinfo where id=?"_s, {custId});
    return q.next() ? q.value(0).toDouble() : -12345;
}

// 自动核销: the amount goes to the oldest bill first and follows the amount as typed; what is
// left over is the customer's credit. The partner is required.
void TestPayments::autoSettlementOverTwoBills()
{
    // Two credit sales for C1, 40 on one day and 60 on the next. After the download, the local
    // balance is their sum, 100.
    const QString older = creditSale(u"B-A1"_s, u"C1"_s, u"2026-03-01"_s, 40);
    const QString newer = creditSale(u"B-A2"_s, u"C1"_s, u"2026-03-02"_s, 60);
    QVERIFY(!older.isEmpty() && !newer.isEmpty());
    QVERIFY(m_fix.download(u"custinfo"_s));
    QCOMPARE(localBalance(u"C1"_s), 100.0);

    // Collects the message boxes raised while it lives; texts() is compared with what the page
    // said.
    ModalAnswers answers;
    TPaymentPage payment({IncomeEntry});
    QVERIFY(payment.page);
    // With this unchecked, the tests expect a successfully saved page to close.
    payment.page->cbContinue()->setChecked(false);
    payment.typeAmount(u"120"_s);
    QVERIFY(payment.save());
    QTRY_COMPARE(answers.texts(), QStringList{u"请选择客户！"_s});

    payment.pickPartner(u"HFWJ"_s);
    QCOMPARE(payment.page->partnerBox()->text(), u"华丰五金"_s);
    // The bills arrive after the pick, hence QTRY. The older bill comes first.
    QTRY_COMPARE(payment.bills().rowCount(), 2);
    QCOMPARE(payment.bills().text(0, payment.bills().fieldIndex(u"batchid")), older);
    // 120 against 40 and then 60 settles both bills in full and leaves 120 − 100 = 20 as credit.
    QCOMPARE(payment.settled(), (QStringList{u"40"_s, u"60"_s}));
    QCOMPARE(payment.page->settlement()->creditLabel()->text(), u"预收 20.00"_s);
    // Typing 70 spreads the amount again at once: 40 to the older bill, 70 − 40 = 30 to the newer
    // one, and no credit.
    payment.typeAmount(u"70"_s);
    QCOMPARE(payment.settled(), (QStringList{u"40"_s, u"30"_s}));
    QCOMPARE(payment.page->settlement()->creditLabel()->text(), u"预收 0.00"_s);
    payment.typeAmount(u"120"_s);
    QVERIFY(payment.page->window()->grab().save(docfix::ScreenshotPath(u"payment_editor.png"_s)));
    QVERIFY(payment.save());
    QTRY_VERIFY(!payment.page || payment.page->isClosed());
    // The service then shows no open bills for C1 and a credit of 20, and the local balance goes
    // from 100 to 100 − 120 = −20.
    QVERIFY(m_fix.settle());

    const auto [open, credit] = openBills(u"C1"_s);
    QVERIFY(open.isEmpty());
    QCOMPARE(credit, 20.0);
    QCOMPARE(localBalance(u"C1"_s), -20.0);
}

// Amounts typed per bill are sent as they are; a refusal of the service (more than is open on a
// bill) is shown as the service words it, and the page keeps what was typed.
void TestPayments::picksAndTheServicesRefusal()
{
    // C2 owes 50 and 30, and the payment is 100.
    const QString first = creditSale(u"B-P1"_s, u"C2"_s, u"2026-04-01"_s, 50);
    const QString second = creditSale(u"B-P2"_s, u"C2"_s, u"2026-04-02"_s, 30);
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    ModalAnswers answers;
    TPaymentPage payment({IncomeEntry});
    payment.page->cbContinue()->setChecked(false);
    payment.pickPartner(u"LJPF"_s);
    QTRY_COMPARE(payment.bills().rowCount(), 2);
    payment.typeAmount(u"100"_s);
    // Typing into a bill's cell puts the panel in Picks mode. Here 60 + 30 = 90 leaves a credit of
    // 100 − 90 = 10, although 60 is more than the 50 open on the first bill, so the page sends it
    // and the service refuses.
    payment.typeSettled(0, u"60"_s);
    payment.typeSettled(1, u"30"_s);
    QCOMPARE(payment.page->settlement()->mode(), TSettlementPanel::Picks);
    QCOMPARE(payment.page->settlement()->creditLabel()->text(), u"预收 10.00"_s);
    QVERIFY(payment.save());
    QTRY_COMPARE(answers.texts().size(), 1);
    QVERIFY2(answers.texts().first().contains(u"未结金额只有 50.00"_s),
             qPrintable(answers.texts().first()));
    // After the refusal nothing has changed: the page is open, it keeps 100 and the typed 60 and
    // 30, and both bills are still open on the service.
    QVERIFY(!payment.page->isClosed());
    QCOMPARE(payment.page->amountBox()->text(), u"100"_s);
    QCOMPARE(payment.settled(), (QStringList{u"60"_s, u"30"_s}));
    QCOMPARE(openBills(u"C2"_s).first.size(), 2);

    // more than the payment together is refused before anything is sent
    answers.clear();
    // 80 + 30 = 110 is more than the payment of 100. The page refuses this itself, and its message
    // names both totals.
    payment.typeSettled(0, u"80"_s);
    QVERIFY(payment.save());
    QTRY_COMPARE(answers.texts(), QStringList{u"本次核销合计110.00大于收款金额100.00！"_s});

    // 10 + 30 = 40 fits within 100: the first bill keeps 50 − 10 = 40 open, the second is settled,
    // and the credit is 100 − 40 = 60.
    payment.typeSettled(0, u"10"_s);
    QVERIFY(payment.save());
    QTRY_VERIFY(!payment.page || payment.page->isClosed());
    QVERIFY(m_fix.settle());
    const auto [open, credit] = openBills(u"C2"_s);
    QCOMPARE(open, (QMap<QString, double>{{first, 40.0}}));
    QCOMPARE(credit, 60.0);
}

// A 付款 offers only the bills it pays (purchases, sale returns), not the partner's sales.
void TestPayments::supplierPaymentSettlesWhatTheShopOwes()
{
    // A purchase of 80 from C2 is what the shop owes. Slots run in declaration order, so C2's sale
    // B-P1, still open from the previous test, must not be offered here.
    QVERIFY(m_fix.save(u"goodsbatch"_s, {m_fix.row(u"B-IN"_s, {{u"reptype"_s, PurchaseBill},
                                                               {u"custid"_s, u"C2"_s},
                                                               {u"busidate"_s, u"2026-04-03"_s},
                                                               {u"occuramt"_s, 80},
                                                               {u"payamt"_s, 0}})}));
    TPaymentPage payment({ExpenseEntry});
    payment.page->cbContinue()->setChecked(false);
    QCOMPARE(payment.page->accountBox()->currentText(), u"现金"_s);
    payment.pickPartner(u"LJPF"_s);
    QTRY_COMPARE(payment.bills().rowCount(), 1);
    QCOMPARE(payment.bills().text(0, payment.bills().fieldIndex(u"batchid")), u"B-IN"_s);
    // 100 against 80 settles the purchase and leaves 20 as 预付 credit.
    payment.typeAmount(u"100"_s);
    QCOMPARE(payment.settled(), QStringList{u"80"_s});
    QCOMPARE(payment.page->settlement()->creditLabel()->text(), u"预付 20.00"_s);
    QVERIFY(payment.save());
    QTRY_VERIFY(!payment.page || payment.page->isClosed());
    QVERIFY(m_fix.settle());
    QVERIFY(!openBills(u"C2"_s).first.contains(u"B-IN"_s));
}

// "收款" lists only payments; the income list shows them among the other entries, and both
// open a payment in the payment page with its partner.
void TestPayments::paymentListsOpenThePaymentPage()
{
    // An income entry with no partner. The income list shows it with an empty custname; the 收款
    // list leaves it out.
    QVERIFY(m_fix.save(u"finadetail"_s, {m_fix.row(u"E-PLAIN"_s, {{u"paytype"_s, IncomeEntry},
                                                                  {u"finaid"_s, u"F1"_s},
                                                                  {u"finaname"_s, u"现金"_s},
                                                                  {u"busidate"_s, u"2026-04-05"_s},
                                                                  {u"occuramt"_s, 9}})}));
    // Triggers the menu entry and finds the list page the form manager holds under that caption.
    // It waits for the first query, then widens the range from the start of 2026 to today and
    // queries again so that the saved entries fall inside it. It returns null if no list page
    // opened.
    const auto openList = [&](const QString &entry) {
        m_main->entryAction(entry)->trigger();
        auto *list =
            qobject_cast<TDocumentListForm *>(TShellObjects::instance()->formManager().page(entry));
        if (list) {
            m_fix.settle(); // the first query, of the last days
            QTest::qWaitFor([&] { return !list->isWaiting(); }, 10000);
            list->fromDate()->setDate(QDate(2026, 1, 1));
            list->toDate()->setDate(QDate::currentDate());
            list->Query();
            m_fix.settle();
            QTest::qWaitFor([&] { return !list->isWaiting(); }, 10000);
        }
        return list;
    };
    // Sorted partner names of the listed rows, so the comparison does not depend on list order.
    const auto names = [](TDocumentListForm *list) {
        QStringList found;
        for (int row = 0; row < list->rows().rowCount(); ++row)
            found << list->rows().text(row, list->rows().fieldIndex(u"custname"));
        found.sort();
        return found;
    };
    TDocumentListForm *payments = openList(u"收款"_s);
    QVERIFY(payments);
    // Earlier tests saved one 收款 for each partner; the 付款 is not listed here.
    QCOMPARE(names(payments), (QStringList{u"华丰五金"_s, u"李记批发"_s}));
    TDocumentListForm *income = openList(u"财务收入"_s);
    QVERIFY(income);
    // The same two names plus E-PLAIN, whose empty name sorts first.
    QCOMPARE(names(income), (QStringList{QString(), u"华丰五金"_s, u"李记批发"_s}));

    // Searches upward from the last row for the 华丰五金 payment, the 120 saved by the first test.
    int row = income->rows().rowCount() - 1;
    while (row >= 0 &&
           income->rows().text(row, income->rows().fieldIndex(u"custname")) != u"华丰五金"_s)
        --row;
    QVERIFY(row >= 0);
    income->rows().setCurrentRow(row);
    // Editing a payment opens the payment page under the 修改收款 caption, with the stored partner and
    // amount.
    income->EditCurrent();
    auto *page = qobject_cast<TPaymentEditForm *>(
        TShellObjects::instance()->formManager().page(u"修改收款"_s));
    QVERIFY(page);
    QVERIFY(m_fix.settle());
    QCOMPARE(page->partnerBox()->text(), u"华丰五金"_s);
    QCOMPARE(page->amountBox()->text(), u"120"_s);
    // a stored payment keeps its settlements unless settled again
    QCOMPARE(page->settlement()->mode(), TSettlementPanel::Keep);
    QVERIFY(page->settlement()->settleMember().isUndefined());
}

QTEST_MAIN(TestPayments)
#include "tst_payments.moc"
