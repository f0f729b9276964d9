// Bill states and returns on the client's pages against the real service: 退货 from a sale,
// 审核, 反审核 and 作废 from the lists and editors, the state choice of the lists, and who sees
// the state actions; driven as a person would.
#include "documents/batchinfoeditform.h"
#include "documents/billstates.h"
#include "documents/documentpages.h"
#include "documents/finadetaileditform.h"
#include "documentsfixture.h"
#include "grid/datagrid.h"
#include "shell/mainform.h"
#include "shell/pubfunc.h"
#include "store/busiparams.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

namespace {

// Finds the shell's main window through TPubFunc, asks it to open a page of the named form class
// under the given caption with the given arguments, and casts the result to Page; the result is
// null when the opened page is not a Page.
template <typename Page>
Page *openPage(const QString &formClass, const QString &caption, const QVariantList &arguments = {})
{
    auto *main = qobject_cast<TMainForm *>(TPubFunc::instance()->mainWindow());
    return qobject_cast<Page *>(main->OpenPageWith(formClass, caption, arguments));
}

template <typename Page> Page *currentPage()
{
    // Takes the page whose key is the text of the tab bar's current tab, so it finds a page only
    // while its tab text matches the key the form manager holds it under; the result is null when
    // that page is not a Page.
    TFormManager &manager = TShellObjects::instance()->formManager();
    return qobject_cast<Page *>(
        manager.page(manager.tabBar()->tabText(manager.tabBar()->currentIndex())));
}

void closePage(const QPointer<TBaseInfoForm> &page)
{
    TFormManager &manager = TShellObjects::instance()->formManager();
    // Nothing to do when the page is already destroyed, closed, or no longer held under its title,
    // so the tests may close a page that went by itself after saving.
    if (!page || page->isClosed() || !manager.page(page->windowTitle()))
        return;
    // The answer object must outlive CloseSelectedTab, because the question about unsaved work is
    // asked while the tab closes.
    ModalAnswers agree;
    auto *editor = qobject_cast<TBaseInfoEditForm *>(page.data());
    if (editor && editor->HasUnsavedWork()) // it asks before it goes; the person agrees
        agree.answerNext(QMessageBox::Yes);
    manager.SelectPageTab(page->windowTitle());
    manager.CloseSelectedTab();
}

bool idle(TBaseInfoForm *page)
{
    // False for a null page or when the page is still waiting after 20 seconds; the tests call it
    // after each open or action that goes to the service before reading any result.
    return page && QTest::qWaitFor([&] { return !page->isWaiting(); }, 20000);
}

// The goods lines of a bill editor: (goods id, quantity, price, source line) each.
QStringList goodsLines(TBatchInfoEditForm *page)
{
    TMemTable &lines = page->lines().table();
    QStringList shown;
    // Blank filler lines (no goodsid) are skipped, so only lines holding goods are listed, each as
    // "id quantity price sourceline", for example "G1 6 2.5 L1".
    for (int row = 0; row < lines.rowCount(); ++row) {
        const auto text = [&](const char16_t *field) {
            return lines.text(row, lines.fieldIndex(QStringView(field)));
        };
        if (!text(u"goodsid").isEmpty())
            shown << u"%1 %2 %3 %4"_s.arg(text(u"goodsid"), text(u"goodsnum"), text(u"goodsprice"),
                                          text(u"sourcelineid"));
    }
    return shown;
}

// Types into a cell of the editor's line grid and presses Enter.
void typeCell(TBatchInfoEditForm *page, int row, const QString &field, const QString &text)
{
    TDataGrid *grid = page->lineGrid();
    // The column is looked up by field name, so hidden or reordered grid columns do not shift the
    // cell that is edited.
    const QModelIndex cell = grid->model()->index(row, grid->columnOf(field));
    grid->setFocus();
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    // The grid's in-place editor takes the focus when editing starts; it must be a line edit
    // inside the grid's viewport, not some other widget that had the focus.
    auto *editor = qobject_cast<QLineEdit *>(grid->window()->focusWidget());
    QVERIFY(editor && editor->parentWidget() == grid->viewport());
    // Selecting all makes the typed text replace the cell's value instead of being added to it.
    editor->selectAll();
    TypeText(editor, text);
    QPointer<QLineEdit> open = editor;
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor closing or hiding shows the grid has handled Enter, whether the value was taken
    // or refused with a message.
    QVERIFY(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 2000));
}

} // namespace

// Qt Test runs the slots in the order they are declared, and the slots share the data seeded once
// in initTestCase: later slots read what earlier ones saved, such as the return of S1 saved by the
// first return test.
class TestBillStatePages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void returnOpensWhatIsLeftOfASale();
    void aReturnedSaleHasNothingLeft();
    // Expects the return of three screws saved by returnOpensWhatIsLeftOfASale to already be in
    // the service.
    void aStoredReturnIsHeldToItsSource();
    void approvingLocksTheBillUntilTakenBack();
    void voidingStrikesTheRowAndBringsTheStockBack();
    void financeEntriesHaveStatesToo();
    void stateActionsShowToThoseWhoMayUseThem_data();
    void stateActionsShowToThoseWhoMayUseThem();
    void aQuoteInTheNameBoxStaysAValue();

private:
    TBatchListForm *saleList();
    int serviceState(const QString &table, const QString &id);

    // Starts the service and holds the client shell, its data interface and current user, which
    // the tests read and change.
    TDocumentsFixture m_fix;
    // Declared after the fixture, so the main window is destroyed before it; cleanupTestCase drops
    // it even earlier.
    std::unique_ptr<TMainForm> m_main;
};

void TestBillStatePages::initTestCase()
{
    QVERIFY(m_fix.start());
    RegisterDocumentPages(m_fix.shell->shell->formManager().registry());
    m_main = std::make_unique<TMainForm>();
    m_main->resize(1100, 760);
    m_main->show();
    // Each return entry of the main window must be enabled before any page is driven.
    for (const QString &label :
         {u"采购退货"_s, u"销售退货"_s, u"采购退货查询"_s, u"销售退货明细"_s})
        QVERIFY2(m_main->entryAction(label)->isEnabled(), qPrintable(label));

    // Every seeded bill is dated today at midnight.
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd 00:00:00"_s);
    // Builds a goodsbatch row for customer C1; the source id stays empty unless the bill is a
    // return of another bill.
    const auto bill = [&](const QString &id, int kind, double amount, const QString &source = {}) {
        return m_fix.row(id, {{u"reptype"_s, kind},
                              {u"busidate"_s, today},
                              {u"custid"_s, u"C1"_s},
                              {u"custname"_s, u"华丰五金"_s},
                              {u"occuramt"_s, amount},
                              {u"sourceid"_s, source},
                              {u"username"_s, u"admin"_s}});
    };
    // Builds a goodsdetail row whose amount is quantity times price, for example 10 × 2.5 = 25; G1
    // is named 螺丝钉 and any other goods 扳手, the names the refusal messages quote; dir is 1 for
    // stock in and -1 for stock out.
    const auto line = [&](const QString &id, const QString &batch, const QString &goods, double num,
                          double price, int dir, const QString &source = {}) {
        return m_fix.row(id, {{u"batchid"_s, batch},
                              {u"goodsid"_s, goods},
                              {u"goodsname"_s, goods == u"G1"_s ? u"螺丝钉"_s : u"扳手"_s},
                              {u"goodsnum"_s, num},
                              {u"goodsprice"_s, price},
                              {u"goodsamt"_s, num * price},
                              {u"goodsnumdir"_s, dir},
                              {u"sourcelineid"_s, source},
                              {u"recno"_s, 1}});
    };
    // stock to sell from
    QVERIFY(m_fix.save(u"goodsdetail"_s, {line(u"PL1"_s, u"P1"_s, u"G1"_s, 100, 1.5, 1),
                                          line(u"PL2"_s, u"P1"_s, u"G2"_s, 100, 20, 1)}));
    // 2150 is the sum of the purchase lines: 100 × 1.5 + 100 × 20 = 150 + 2000.
    QVERIFY(m_fix.save(u"goodsbatch"_s, {bill(u"P1"_s, PurchaseBill, 2150)}));
    // S1: sold 10 screws and 2 spanners, 4 screws already brought back (R1); S2 and S3 plain
    // sales; S4 wholly brought back (R4)
    QVERIFY(m_fix.save(u"goodsdetail"_s, {line(u"L1"_s, u"S1"_s, u"G1"_s, 10, 2.5, -1),
                                          line(u"L2"_s, u"S1"_s, u"G2"_s, 2, 35, -1),
                                          line(u"L3"_s, u"S2"_s, u"G1"_s, 1, 2.5, -1),
                                          line(u"L4"_s, u"S3"_s, u"G2"_s, 3, 35, -1),
                                          line(u"L5"_s, u"S4"_s, u"G1"_s, 2, 2.5, -1)}));
    // Each total matches its lines: S1 is 10 × 2.5 + 2 × 35 = 95, S3 is 3 × 35 = 105, S4 is 2 ×
    // 2.5 = 5.
    QVERIFY(
        m_fix.save(u"goodsbatch"_s, {bill(u"S1"_s, SaleBill, 95), bill(u"S2"_s, SaleBill, 2.5),
                                     bill(u"S3"_s, SaleBill, 105), bill(u"S4"_s, SaleBill, 5)}));
    // Return lines bring stock back in (dir 1) and name the sale line they return through
    // sourcelineid: RL1 returns 4 of L1's 10, RL4 all 2 of L5.
    QVERIFY(m_fix.save(u"goodsdetail"_s, {line(u"RL1"_s, u"R1"_s, u"G1"_s, 4, 2.5, 1, u"L1"_s),
                                          line(u"RL4"_s, u"R4"_s, u"G1"_s, 2, 2.5, 1, u"L5"_s)}));
    // Return bills name their sale through sourceid; R1 is 4 × 2.5 = 10.
    QVERIFY(m_fix.save(u"goodsbatch"_s, {bill(u"R1"_s, SaleReturn, 10, u"S1"_s),
                                         bill(u"R4"_s, SaleReturn, 5, u"S4"_s)}));
    // E1 is a finance entry with no goods lines, used by financeEntriesHaveStatesToo.
    const QJsonArray entries{m_fix.row(u"E1"_s, {{u"paytype"_s, ExpenseEntry},
                                                 {u"busidate"_s, today},
                                                 {u"finaid"_s, u"F1"_s},
                                                 {u"finaname"_s, u"现金"_s},
                                                 {u"finaitem"_s, u"房租"_s},
                                                 {u"occuramt"_s, 800}})};
    QVERIFY(m_fix.save(u"finadetail"_s, entries));
    QVERIFY(m_fix.download(u"goodsinfo"_s));
}

void TestBillStatePages::cleanupTestCase()
{
    m_main.reset();
}

TBatchListForm *TestBillStatePages::saleList()
{
    auto *list = openPage<TBatchListForm>(u"TBatchListForm"_s, u"商品销售"_s, {SaleBill});
    // Null when the list does not become idle in time, so callers check the pointer before using
    // it.
    return idle(list) ? list : nullptr;
}

int TestBillStatePages::serviceState(const QString &table, const QString &id)
{
    const QJsonArray rows = m_fix.select(table, {{u"id"_s, id}});
    // -1 when the service has no such row or its billstate is not a number.
    return rows.isEmpty() ? -1 : rows.at(0)[u"billstate"].toInt(-1);
}

void TestBillStatePages::returnOpensWhatIsLeftOfASale()
{
    TBatchListForm *list = saleList();
    QVERIFY(list);
    QVERIFY(list->returnAction()->isVisible());
    // Making S1 the current row is what tells the return action which sale to return.
    QVERIFY(list->rows().locate(u"id", u"S1"_s));
    list->returnAction()->trigger();
    auto *page = currentPage<TBatchInfoEditForm>();
    QVERIFY(idle(page));
    QCOMPARE(page->windowTitle(), u"增加销售退货"_s);
    QCOMPARE(page->titleLabel()->text(), u"销售退货单"_s);
    QCOMPARE(page->header().text(u"sourceid"), u"S1"_s);
    QCOMPARE(page->customerBox()->text(), u"华丰五金"_s);
    // what was sold less what came back, at the sale's prices, each naming its sale line
    QCOMPARE(goodsLines(page), (QStringList{u"G1 6 2.5 L1"_s, u"G2 2 35 L2"_s}));
    // a return is not returned again
    QVERIFY(!page->findChild<QToolButton *>(u"btnReturnAction"_s)->isVisible());
    // 85 is what is left of S1 at its prices: 6 × 2.5 + 2 × 35 = 15 + 70.
    QCOMPARE(page->header().value(u"occuramt").toDouble(), 85.0);
    QVERIFY(page->window()->grab().save(docfix::ScreenshotPath(u"sale_return.png"_s)));

    // more than is left is refused, naming the goods and what is left; less is taken
    ModalAnswers answers;
    // 7 is more than the 6 screws left, so the refusal names the goods and the most that can be
    // returned, and the line keeps 6.
    typeCell(page, 0, u"goodsnum"_s, u"7"_s);
    QTRY_COMPARE(answers.texts().size(), 1);
    QVERIFY2(answers.texts().first().contains(u"[螺丝钉]最多可退6"_s),
             qPrintable(answers.texts().first()));
    QCOMPARE(goodsLines(page).first(), u"G1 6 2.5 L1"_s);
    typeCell(page, 0, u"goodsnum"_s, u"3"_s);
    QCOMPARE(answers.texts().size(), 1);
    // With 3 screws the total becomes 3 × 2.5 + 2 × 35 = 7.5 + 70 = 77.5.
    QCOMPARE(page->header().value(u"occuramt").toDouble(), 77.5);

    // Stock is read before the save so that the 3 returned screws can be checked as an increase of
    // exactly 3.
    const double screws = m_fix.serviceStock(u"G1"_s);
    QPointer<TBatchInfoEditForm> saved = page;
    QTest::mouseClick(page->btnSave(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !saved || !saved->isSaving(); }, 20000));
    QVERIFY(m_fix.settle());
    // a return made from its source is one bill: its page goes once it is saved
    QTRY_VERIFY(!saved);
    const QJsonArray returns =
        m_fix.select(u"goodsbatch"_s, {{u"wherestr"_s, u"reptype=4 and sourceid='S1'"_s}});
    // R1 and the return just saved.
    QCOMPARE(returns.size(), 2);
    QCOMPARE(m_fix.serviceStock(u"G1"_s), screws + 3); // a sale return comes back into stock

    // the next 退货 of the sale starts at what is left now
    list->rows().locate(u"id", u"S1"_s);
    list->returnAction()->trigger();
    auto *again = currentPage<TBatchInfoEditForm>();
    QVERIFY(idle(again));
    // The sale's 10 screws less R1's 4 and the 3 just returned leave 3; no spanners are returned,
    // so G2 stays with its 2 still left.
    QCOMPARE(goodsLines(again), QStringList{u"G1 3 2.5 L1"_s});
    closePage(again);
    closePage(list);
}

void TestBillStatePages::aReturnedSaleHasNothingLeft()
{
    TBatchListForm *list = saleList();
    // S4's 2 screws all came back in R4.
    QVERIFY(list && list->rows().locate(u"id", u"S4"_s));
    ModalAnswers answers;
    list->returnAction()->trigger();
    QTRY_VERIFY2(answers.texts() == QStringList{u"该单据已全部退货"_s},
                 qPrintable(answers.texts().join(u" | "_s)));
    // the page that would have held the return goes
    QTRY_VERIFY(!TShellObjects::instance()->formManager().page(u"增加销售退货"_s));
    closePage(list);
}

// Opened again, a return may take back what its sale has left plus what it holds itself.
void TestBillStatePages::aStoredReturnIsHeldToItsSource()
{
    auto *list = openPage<TBatchListForm>(u"TBatchListForm"_s, u"销售退货"_s, {SaleReturn});
    QVERIFY(idle(list));
    QVERIFY(!list->returnAction()->isVisible()); // a return is not returned
    QVERIFY(list->rows().locate(u"id", u"R1"_s));
    list->EditCurrent();
    auto *page = currentPage<TBatchInfoEditForm>();
    QVERIFY(idle(page));
    QCOMPARE(goodsLines(page), QStringList{u"G1 4 2.5 L1"_s});
    // the sale's 10 screws: 4 in this return, 3 in the one made above, 3 left
    QTRY_COMPARE(page->lines().returnableOf(u"L1"_s).value_or(-1), 7.0);
    ModalAnswers answers;
    typeCell(page, 0, u"goodsnum"_s, u"8"_s);
    QTRY_COMPARE(answers.texts().size(), 1);
    QVERIFY(answers.texts().first().contains(u"[螺丝钉]最多可退7"_s));
    typeCell(page, 0, u"goodsnum"_s, u"7"_s);
    QCOMPARE(goodsLines(page), QStringList{u"G1 7 2.5 L1"_s});
    closePage(page);
    closePage(list);
}

void TestBillStatePages::approvingLocksTheBillUntilTakenBack()
{
    TBatchListForm *list = saleList();
    QVERIFY(list && list->rows().locate(u"id", u"S2"_s));
    QAction *approve = list->action(TBaseListForm::CheckAction);
    QVERIFY(approve->isVisible() && approve->isEnabled());
    // 反审核 is disabled because S2 is still only entered.
    QVERIFY(!list->stateActions()->action(BillEntered)->isEnabled()); // nothing to take back
    approve->trigger();
    QVERIFY(idle(list));
    QCOMPARE(serviceState(u"goodsbatch"_s, u"S2"_s), int(BillApproved));
    // the row shows it without a reload and is locked
    QVERIFY(list->rows().locate(u"id", u"S2"_s));
    QCOMPARE(list->rows().text(u"billstate"), u"已审核"_s);
    QVERIFY(!list->action(TBaseListForm::EditAction)->isEnabled());
    QVERIFY(!list->action(TBaseListForm::DeleteAction)->isEnabled());
    QVERIFY(!approve->isEnabled());
    // Approval locks editing and deleting but leaves returning open.
    QVERIFY(list->returnAction()->isEnabled()); // an approved sale may still be returned

    // its editor opens to be read, with its state beside the number
    list->EditCurrent();
    auto *page = currentPage<TBatchInfoEditForm>();
    QVERIFY(idle(page));
    QVERIFY(page->isLocked());
    QCOMPARE(page->stateLabel()->text(), u"已审核"_s);
    QVERIFY(!page->btnSave()->isEnabled());
    // Locked fields: the counterpart box and the goods input are disabled, while printing stays
    // available.
    QVERIFY(!page->customerBox()->isEnabled() && !page->goodsInput()->isEnabled());
    QVERIFY(page->btnPrint()->isEnabled());
    QVERIFY(page->window()->grab().save(docfix::ScreenshotPath(u"approved_bill.png"_s)));

    // 反审核 in the editor opens it again; the list follows when shown again
    page->stateActions()->action(BillEntered)->trigger();
    QVERIFY(idle(page));
    QVERIFY(!page->isLocked());
    QCOMPARE(page->stateLabel()->text(), u"未审核"_s);
    QVERIFY(page->btnSave()->isEnabled());
    QCOMPARE(serviceState(u"goodsbatch"_s, u"S2"_s), int(BillEntered));
    // a save after it starts from the stamp the change left, so it is not refused as stale
    auto *description = page->findChild<QLineEdit *>(u"edtBatchDesc"_s);
    // A header field is changed so that the save has something to send.
    description->setFocus();
    TypeText(description, u"审核后改"_s);
    ModalAnswers answers;
    const QPointer<TBatchInfoEditForm> editor = page;
    QTest::mouseClick(page->btnSave(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !editor || !editor->isSaving(); }, 20000));
    QVERIFY(m_fix.settle());
    // No message at all means the save was not refused as stale after the state change.
    QVERIFY2(answers.texts().isEmpty(), qPrintable(answers.texts().join(u" | "_s)));
    QCOMPARE(m_fix.select(u"goodsbatch"_s, {{u"id"_s, u"S2"_s}}).at(0)[u"batchdesc"].toString(),
             u"审核后改"_s);
    QTRY_VERIFY(!editor); // a stored bill's page goes once it is saved
    // Going back to the list's tab shows its refreshed rows; the billstate and the edit action
    // follow the service again.
    TShellObjects::instance()->formManager().SelectPageTab(u"商品销售"_s);
    QVERIFY(idle(list));
    QVERIFY(list->rows().locate(u"id", u"S2"_s));
    QCOMPARE(list->rows().text(u"billstate"), u"未审核"_s);
    QVERIFY(list->action(TBaseListForm::EditAction)->isEnabled());
    closePage(list);
}

void TestBillStatePages::voidingStrikesTheRowAndBringsTheStockBack()
{
    const double spanners = m_fix.serviceStock(u"G2"_s);
    TBatchListForm *list = saleList();
    QVERIFY(list && list->rows().locate(u"id", u"S3"_s));
    const QString number = list->rows().text(u"batchno");
    const double total = list->totalAmount();
    ModalAnswers answers;
    // Voiding asks for confirmation, so Yes is queued before the action fires.
    answers.answerNext(QMessageBox::Yes);
    list->stateActions()->action(BillVoided)->trigger();
    // The question quotes the bill number read from the row before voiding.
    QCOMPARE(answers.texts(), QStringList{u"确定要作废单据[%1]吗？作废后不能恢复"_s.arg(number)});
    QVERIFY(idle(list));
    QVERIFY(m_fix.settle());
    QCOMPARE(serviceState(u"goodsbatch"_s, u"S3"_s), int(BillVoided));
    // S3 had sold 3 spanners, so voiding brings both the service's and the client's stock up by 3.
    QCOMPARE(m_fix.serviceStock(u"G2"_s), spanners + 3);
    QCOMPARE(m_fix.localStock(u"G2"_s), spanners + 3);
    // kept in the list, struck out of its totals, nothing more to do with it
    QVERIFY(list->rows().locate(u"id", u"S3"_s));
    QCOMPARE(list->rowState(list->rows().currentRow()), int(BillVoided));
    QCOMPARE(list->rows().text(u"billstate"), u"已作废"_s);
    // The voided row stays listed but its 105 leaves the list total and the grid footer sum.
    QCOMPARE(list->totalAmount(), total - 105);
    QCOMPARE(list->grid()->footerSum(u"occuramt"_s), total - 105);
    for (QAction *locked :
         {list->action(TBaseListForm::EditAction), list->action(TBaseListForm::DeleteAction),
          list->returnAction(), list->stateActions()->action(BillApproved),
          list->stateActions()->action(BillVoided)})
        QVERIFY2(!locked->isEnabled(), qPrintable(locked->text()));
    QVERIFY(list->window()->grab().save(docfix::ScreenshotPath(u"voided_bill_list.png"_s)));

    // the state choice sends its condition and lists only that state
    list->dateMenu()->actions().last()->trigger(); // "全部"
    QComboBox *states = list->stateBox();
    // The state choice holds four entries.
    QCOMPARE(states->count(), 4);
    states->setCurrentIndex(states->findText(u"已作废"_s));
    // setCurrentIndex does not emit activated, which is only emitted for user choices, so the
    // signal is emitted by hand to run the list's query.
    emit states->activated(states->currentIndex());
    QVERIFY(idle(list));
    // The chosen state is added at the end of the list's where condition.
    QVERIFY(list->whereText().endsWith(u"billstate = 2"_s));
    QCOMPARE(list->rows().rowCount(), 1);
    QCOMPARE(list->rows().text(u"id"), u"S3"_s);
    states->setCurrentIndex(states->findText(u"未审核"_s));
    emit states->activated(states->currentIndex());
    QVERIFY(idle(list));
    // At least S1 and S4 are still entered; S2 was taken back to entered, S3 is voided.
    QVERIFY(list->rows().rowCount() >= 2);
    for (int row = 0; row < list->rows().rowCount(); ++row)
        QCOMPARE(list->rowState(row), int(BillEntered));

    // the sale query lists it struck through as well
    auto *query = openPage<TQueryBatchForm>(u"TQueryBatchForm"_s, u"销售查询"_s, {SaleBill});
    QVERIFY(idle(query));
    QVERIFY(query->rows().locate(u"id", u"S3"_s));
    QCOMPARE(query->rowState(query->rows().currentRow()), int(BillVoided));
    closePage(query);
    closePage(list);
}

void TestBillStatePages::financeEntriesHaveStatesToo()
{
    auto *list = openPage<TFinaDetailForm>(u"TFinaDetailForm"_s, u"财务支出"_s, {ExpenseEntry});
    QVERIFY(idle(list));
    QVERIFY(list->rows().locate(u"id", u"E1"_s));
    // The list's check action approves the current entry E1 just as it does a goods bill.
    list->action(TBaseListForm::CheckAction)->trigger();
    QVERIFY(idle(list));
    QCOMPARE(serviceState(u"finadetail"_s, u"E1"_s), int(BillApproved));
    QVERIFY(!list->action(TBaseListForm::EditAction)->isEnabled());
    list->EditCurrent();
    auto *page = currentPage<TFinaDetailEditForm>();
    QVERIFY(idle(page));
    QVERIFY(page->isLocked());
    QCOMPARE(page->stateLabel()->text(), u"已审核"_s);
    // The amount box is locked along with the save button.
    QVERIFY(!page->btnSave()->isEnabled() && !page->amountBox()->isEnabled());
    closePage(page);
    closePage(list);
}

void TestBillStatePages::stateActionsShowToThoseWhoMayUseThem_data()
{
    QTest::addColumn<int>("right");
    QTest::addColumn<bool>("operatorsApprove");
    QTest::addColumn<bool>("shown");
    // Administrators always see the state actions; operators only when the business rule allows
    // them to approve; readers never.
    QTest::newRow("administrator") << int(RightAdmin) << false << true;
    QTest::newRow("operator") << int(RightOperator) << false << false;
    QTest::newRow("operator, allowed") << int(RightOperator) << true << true;
    QTest::newRow("reader, even allowed") << int(RightReader) << true << false;
}

void TestBillStatePages::stateActionsShowToThoseWhoMayUseThem()
{
    QFETCH(int, right);
    QFETCH(bool, operatorsApprove);
    QFETCH(bool, shown);
    TDataIntf &data = m_fix.shell->dataIntf;
    // The business rule is stored before the list opens, so the list and editor opened next see
    // it.
    BusiParams::Save(data, BusiParams::BillRuleKey, BusiParams::OperatorApproveCode,
                     operatorsApprove ? u"1"_s : u"0"_s, m_fix.unit);
    TCurUserInfo &user = m_fix.shell->curUser;
    // The user's right is changed in place for this row and set back at the end.
    const qint32 was = user.LoginInfo.userright;
    user.LoginInfo.userright = right;
    TBatchListForm *list = saleList();
    QVERIFY(list);
    for (QAction *action : list->stateActions()->actions())
        QCOMPARE(action->isVisible(), shown);
    QVERIFY(list->rows().locate(u"id", u"S1"_s));
    list->EditCurrent();
    auto *page = currentPage<TBatchInfoEditForm>();
    QVERIFY(idle(page));
    for (QAction *action : page->stateActions()->actions()) {
        // Each state action has a tool button on the editor named "btn" plus the action's object
        // name.
        auto *button = page->findChild<QToolButton *>(u"btn"_s + action->objectName());
        QVERIFY(button);
        QCOMPARE(button->isVisible(), shown);
    }
    closePage(page);
    closePage(list);
    user.LoginInfo.userright = was;
}

void TestBillStatePages::aQuoteInTheNameBoxStaysAValue()
{
    auto *query = openPage<TQueryBatchForm>(u"TQueryBatchForm"_s, u"销售退货查询"_s, {SaleReturn});
    QVERIFY(idle(query));
    // Only the returns of S1 exist at first sight: R1, the one saved earlier, and R4 of S4, so at
    // least two rows.
    QVERIFY(query->rows().rowCount() >= 2); // the returns of S1 and S4
    ModalAnswers answers;
    // A name holding quotes and an always-true condition must be matched as a plain name: no error
    // message and no rows.
    query->nameBox()->setText(u"华丰' or '1'='1"_s);
    QTest::keyClick(query->nameBox(), Qt::Key_Return);
    QVERIFY(idle(query));
    QCOMPARE(answers.texts(), QStringList());
    QCOMPARE(query->rows().rowCount(), 0);
    // The real customer name lists the returns again, showing the box still works after the odd
    // input.
    query->nameBox()->setText(u"华丰五金"_s);
    QTest::keyClick(query->nameBox(), Qt::Key_Return);
    QVERIFY(idle(query));
    QVERIFY(query->rows().rowCount() >= 2);
    closePage(query);
}

// QTEST_MAIN makes a full application object, which the widget pages need, unlike the GUI-less
// line tests.
QTEST_MAIN(TestBillStatePages)
#include "tst_billstatepages.moc"
