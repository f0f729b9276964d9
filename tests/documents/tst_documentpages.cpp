// The finance entry editor, the two document lists and the four query pages against the real
// service, opened from the main window and driven as a person would.
#include "documents/batchinfoeditform.h"
#include "documents/billfields.h"
#include "documents/documentpages.h"
#include "documents/finadetaileditform.h"
#include "documentsfixture.h"
#include "grid/datagrid.h"
#include "shell/delaymsgform.h"
#include "shell/mainform.h"
#include "shell/pubfunc.h"
#include "store/statusintf.h"
#include "sync/syncengine.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

namespace {

// Gets the main window through the TPubFunc singleton and has it open a page of formClass under
// caption, with arguments passed through. The qobject_cast gives null when the opened widget is
// not a Page, so callers check the result with QVERIFY or idle before using it.
template <typename Page>
Page *openPage(const QString &formClass, const QString &caption, const QVariantList &arguments = {})
{
    auto *main = qobject_cast<TMainForm *>(TPubFunc::instance()->mainWindow());
    return qobject_cast<Page *>(main->OpenPageWith(formClass, caption, arguments));
}

// Does nothing when no page has this caption, so a test can close pages that are already gone.
// CloseSelectedTab acts on whatever tab is current, so the named tab is selected first; without
// that step another page could be closed.
void closePage(const QString &caption)
{
    TFormManager &manager = TShellObjects::instance()->formManager();
    if (!manager.page(caption))
        return;
    manager.SelectPageTab(caption);
    manager.CloseSelectedTab();
}

// Polls the page's waiting flag and processes events between polls, for up to 20 seconds. Returns
// false on timeout, so each call sits inside QVERIFY and a hung load fails the test rather than
// blocking it.
bool idle(TBaseInfoForm *page)
{
    return QTest::qWaitFor([&] { return !page->isWaiting(); }, 20000);
}

// Reads one field's text from every row, in the table's row order. An empty table gives an empty
// list, so loops over the result then check nothing.
QStringList column(TMemTable &rows, const QString &field)
{
    QStringList values;
    for (int row = 0; row < rows.rowCount(); ++row)
        values << rows.text(row, rows.fieldIndex(field));
    return values;
}

// The column is wide enough for every value it shows, in the page's font.
bool fitsColumn(TDocumentListForm *page, const QString &field)
{
    // The size hint is asked through the QAbstractItemView base; being virtual, the call still
    // runs the grid's own implementation and measures the cell text in the grid's font.
    const int column = page->grid()->columnOf(field);
    const int needed = static_cast<QAbstractItemView *>(page->grid())->sizeHintForColumn(column);
    if (needed <= page->grid()->columnWidth(column))
        return true;
    // Prints the needed and the actual width, so a failing check shows both numbers.
    qWarning("%s needs %d, has %d", qPrintable(field), needed, page->grid()->columnWidth(column));
    return false;
}

// Text of the shared toast, which the editors set after a save.
QString toastText()
{
    return TPubFunc::instance()->toast()->text();
}

// Today's date shifted by offset days, with a midnight time: day(0) is today at 00:00:00 and
// day(-10) is ten days back. The bills and entries store their business date in this form.
QString day(int offset)
{
    return QDate::currentDate().addDays(offset).toString(u"yyyy-MM-dd 00:00:00"_s);
}

} // namespace

// QtTest runs these slots in declaration order, and later slots read data left by earlier ones.
// queryPagesWithNameFilters counts the finance entries saved by the first two slots.
// stockMovementsNameTheirBills expects the three movements of the goods G3 that
// deletingASaleBringsTheStockBack creates.
class TestDocumentPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void newFinanceEntries();
    void existingFinanceEntry();
    void billListByDateRange();
    void eachBillOpensInItsOwnPage();
    void deletingABill();
    void financeListShowsTheKind();
    void queryPagesWithNameFilters();
    void accountQueryShowsTheNet();
    void deletingASaleBringsTheStockBack();
    void stockMovementsNameTheirBills();

private:
    // Set up by initTestCase through start(). It gives access to the shell, the local data
    // interface and the service (save, select, settle, stock).
    TDocumentsFixture m_fix;
    // Reset in cleanupTestCase, so the window and its pages are destroyed at the end of the test
    // case, while the fixture still exists.
    std::unique_ptr<TMainForm> m_main;
};

// The page classes are registered before the main window is built. The loop then requires each of
// the eight entries to be enabled, and names the first one that is not.
void TestDocumentPages::initTestCase()
{
    QVERIFY(m_fix.start());
    RegisterDocumentPages(m_fix.shell->shell->formManager().registry());
    m_main = std::make_unique<TMainForm>();
    m_main->resize(1100, 760);
    m_main->show();
    // the entries of these pages are offered now
    for (const QString &label : {u"商品采购"_s, u"商品销售"_s, u"财务收入"_s, u"财务支出"_s,
                                 u"采购查询"_s, u"销售明细"_s, u"库存变动"_s, u"账户查询"_s})
        QVERIFY2(m_main->entryAction(label)->isEnabled(), qPrintable(label));

    // bills: purchases today, yesterday and ten days ago, a sale today, with lines
    const auto bill = [this](const QString &id, int kind, const QString &date, const QString &cust,
                             double amount) {
        // The customer id comes from the name: 华丰五金 maps to C1 and every other name to C2.
        return m_fix.row(id, {{u"reptype"_s, kind},
                              {u"busidate"_s, date},
                              {u"custid"_s, cust == u"华丰五金"_s ? u"C1"_s : u"C2"_s},
                              {u"custname"_s, cust},
                              {u"occuramt"_s, amount},
                              {u"username"_s, u"admin"_s}});
    };
    // The line amount is derived as num times price: L1 is 10 × 1.5 = 15 and L4 is 3 × 2.5 = 7.5.
    // These equal the amounts of bills B1 and B4. The direction is 1 on purchase lines and -1 on
    // the sale line.
    const auto line = [this](const QString &id, const QString &batch, const QString &goods,
                             const QString &name, double num, double price, int dir) {
        return m_fix.row(id, {{u"batchid"_s, batch},
                              {u"goodsid"_s, goods},
                              {u"goodsname"_s, name},
                              {u"goodsnum"_s, num},
                              {u"goodsprice"_s, price},
                              {u"goodsamt"_s, num * price},
                              {u"goodsnumdir"_s, dir},
                              {u"recno"_s, 1}});
    };
    // The lines are saved before the bills that they refer to by batchid. B3 is left with no
    // lines.
    QVERIFY(
        m_fix.save(u"goodsdetail"_s, {line(u"L1"_s, u"B1"_s, u"G1"_s, u"螺丝钉"_s, 10, 1.5, 1),
                                      line(u"L2"_s, u"B2"_s, u"G2"_s, u"扳手"_s, 2, 20, 1),
                                      line(u"L4"_s, u"B4"_s, u"G1"_s, u"螺丝钉"_s, 3, 2.5, -1)}));
    // B1 (15) and B2 (40) fall inside the bill list's default three-day window, and B3 (99, ten
    // days back) falls outside it. This is how the list tests get two rows and a total of 55.
    QVERIFY(m_fix.save(u"goodsbatch"_s, {bill(u"B1"_s, PurchaseBill, day(0), u"李记批发"_s, 15),
                                         bill(u"B2"_s, PurchaseBill, day(-1), u"华丰五金"_s, 40),
                                         bill(u"B3"_s, PurchaseBill, day(-10), u"李记批发"_s, 99),
                                         bill(u"B4"_s, SaleBill, day(0), u"华丰五金"_s, 7.5)}));
}

void TestDocumentPages::cleanupTestCase()
{
    m_main.reset();
}

// Runs two editors. The income editor is kept open to check its defaults and how it refuses input.
// The expense editor saves once with "continue" unchecked, so the page closes by itself.
void TestDocumentPages::newFinanceEntries()
{
    // Answers the modal message boxes and records their texts, so the refusals can be compared
    // without a person clicking.
    ModalAnswers answers;
    auto *income =
        openPage<TFinaDetailEditForm>(u"TFinaDetailEditForm"_s, u"增加财务收入"_s, {IncomeEntry});
    QVERIFY(income);
    QCOMPARE(income->dateBox()->date(), QDate::currentDate());
    // A new entry starts at amount "0", which the first save attempt below relies on to trigger
    // the missing-amount message.
    QCOMPARE(income->amountBox()->text(), u"0"_s);
    QCOMPARE(income->accountBox()->currentText(), u"现金"_s);
    QCOMPARE(income->accountBox()->count(), 2);
    QCOMPARE(income->itemBox()->count(), 1);
    QCOMPARE(income->itemBox()->itemText(0), u"销售收入"_s);
    // an amount of 0 is refused
    QTest::mouseClick(income->btnSave(), Qt::LeftButton);
    // The wait ends only when exactly one box with this text has appeared, so an extra message
    // also fails the test.
    QVERIFY(
        QTest::qWaitFor([&] { return answers.texts() == QStringList{u"请输入金额！"_s}; }, 3000));
    // text that is no number is refused with its own message
    income->amountBox()->clear();
    TypeText(income->amountBox(), u"12元"_s);
    QTest::mouseClick(income->btnSave(), Qt::LeftButton);
    // A second box must appear for this save, and the check reads its text from the end of the
    // recorded list.
    QVERIFY(QTest::qWaitFor([&] { return answers.boxes().size() == 2; }, 3000));
    QCOMPARE(answers.texts().last(), u"[12元]不是有效的数字！"_s);
    // digits typed in full width by a Chinese input method are a number
    income->amountBox()->clear();
    // Full-width digits and a full-width point must parse as 120.5, which the service row is
    // checked against below.
    TypeText(income->amountBox(), u"１２０．５"_s);
    income->itemBox()->setCurrentIndex(0);
    QTest::mouseClick(income->btnSave(), Qt::LeftButton);
    // With "continue" still checked, a successful save keeps the page open and resets the amount
    // to "0". That reset, together with the page no longer waiting, marks the save as finished.
    QVERIFY(QTest::qWaitFor(
        [&] { return !income->isWaiting() && income->amountBox()->text() == u"0"_s; }, 10000));
    QCOMPARE(toastText(), u"保存成功"_s);
    // paytype=1 selects income rows on the service. Exactly one is expected, because this slot
    // runs first and no income entry was seeded earlier.
    const QJsonArray incomes = m_fix.select(u"finadetail"_s, {{u"wherestr"_s, u"paytype=1"_s}});
    QCOMPARE(incomes.size(), 1);
    QCOMPARE(incomes[0][u"occuramt"].toDouble(), 120.5);
    closePage(u"增加财务收入"_s);

    // an expense into the second account with an item typed by hand
    auto *expense =
        openPage<TFinaDetailEditForm>(u"TFinaDetailEditForm"_s, u"增加财务支出"_s, {ExpenseEntry});
    // The expense editor offers two items, not the single item of the income editor, so the item
    // list depends on the entry kind.
    QCOMPARE(expense->itemBox()->count(), 2); // "房租", "水电"
    expense->accountBox()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which is only sent for user interaction. It is
    // emitted here so the editor reacts as it would to a click in the list.
    emit expense->accountBox()->activated(1);
    expense->itemBox()->setEditText(u"办公用品"_s);
    expense->amountBox()->clear();
    TypeText(expense->amountBox(), u"35"_s);
    // Unchecked, so a successful save closes the page. The wait below then uses the page's
    // disappearance as the sign that the save finished.
    expense->cbContinue()->setChecked(false);
    QTest::mouseClick(expense->btnSave(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor(
        [&] { return !m_fix.shell->shell->formManager().page(u"增加财务支出"_s); }, 10000));

    // The expense row carries the second account's name and id, the item typed by hand, the amount
    // 35 and the logged-in user.
    const QJsonArray saved = m_fix.select(u"finadetail"_s, {{u"wherestr"_s, u"paytype=2"_s}});
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved[0][u"finaname"].toString(), u"银行存款"_s);
    QCOMPARE(saved[0][u"finaid"].toString(), u"F2"_s);
    QCOMPARE(saved[0][u"finaitem"].toString(), u"办公用品"_s);
    QCOMPARE(saved[0][u"occuramt"].toDouble(), 35.0);
    QCOMPARE(saved[0][u"username"].toString(), u"admin"_s);
}

void TestDocumentPages::existingFinanceEntry()
{
    // E2 names an account id, GONE, that is not among the accounts offered in the account box. The
    // second half of this slot uses that to test an entry whose account no longer exists.
    QVERIFY(m_fix.save(u"finadetail"_s, {m_fix.row(u"E1"_s, {{u"paytype"_s, 1},
                                                             {u"finaid"_s, u"F2"_s},
                                                             {u"finaname"_s, u"银行存款"_s},
                                                             {u"occuramt"_s, 8},
                                                             {u"busidate"_s, day(0)}}),
                                         m_fix.row(u"E2"_s, {{u"paytype"_s, 1},
                                                             {u"finaid"_s, u"GONE"_s},
                                                             {u"finaname"_s, u"旧账户"_s},
                                                             {u"occuramt"_s, 9},
                                                             {u"busidate"_s, day(0)}})}));
    // The second argument is the id of the entry to load, which puts the page in edit mode.
    auto *entry = openPage<TFinaDetailEditForm>(u"TFinaDetailEditForm"_s, u"修改财务收入"_s,
                                                {IncomeEntry, u"E1"_s});
    QVERIFY(idle(entry));
    // The amount is waited for separately from idle(), so a value that lands after the waiting
    // flag clears is still caught.
    QVERIFY(QTest::qWaitFor([&] { return entry->amountBox()->text() == u"8"_s; }, 5000));
    QCOMPARE(entry->accountBox()->currentText(), u"银行存款"_s);
    // The "continue" box is hidden when an existing entry is edited.
    QVERIFY(!entry->cbContinue()->isVisible());
    closePage(u"修改财务收入"_s);

    // the account of this one is gone: none chosen, and saving asks for one
    ModalAnswers answers;
    // The same caption is reused after closePage, so a new page is opened for E2.
    entry = openPage<TFinaDetailEditForm>(u"TFinaDetailEditForm"_s, u"修改财务收入"_s,
                                          {IncomeEntry, u"E2"_s});
    QVERIFY(idle(entry));
    QVERIFY(QTest::qWaitFor([&] { return entry->amountBox()->text() == u"9"_s; }, 5000));
    // An account id that is not in the list leaves no account chosen (index -1), rather than
    // falling back to the first account.
    QCOMPARE(entry->accountBox()->currentIndex(), -1);
    QTest::mouseClick(entry->btnSave(), Qt::LeftButton);
    QVERIFY(
        QTest::qWaitFor([&] { return answers.texts() == QStringList{u"请选择账户！"_s}; }, 3000));
    closePage(u"修改财务收入"_s);
}

void TestDocumentPages::billListByDateRange()
{
    // The purchase list opens with a window from two days back to today, and loads at once.
    auto *list = openPage<TBatchListForm>(u"TBatchListForm"_s, u"商品采购"_s, {PurchaseBill});
    QVERIFY(list);
    QVERIFY(idle(list));
    QCOMPARE(list->fromDate()->date(), QDate::currentDate().addDays(-2));
    QCOMPARE(list->toDate()->date(), QDate::currentDate());
    // purchases of the last three days, in number order
    QCOMPARE(list->rows().rowCount(), 2);
    // The bill numbers must already be in ascending order: the list is compared with a sorted copy
    // of itself.
    QStringList numbers = column(list->rows(), u"batchno"_s);
    QCOMPARE(numbers, [&] {
        QStringList s = numbers;
        s.sort();
        return s;
    }());
    const QStringList names = column(list->rows(), u"custname"_s);
    QCOMPARE(QSet<QString>(names.begin(), names.end()),
             (QSet<QString>{u"李记批发"_s, u"华丰五金"_s}));
    QCOMPARE(list->totalLabel()->text(), u"合计金额：55.00元"_s);
    // the footer of the grid: the sum under the amounts and "合计" under the numbers
    QCOMPARE(list->grid()->footerSum(u"occuramt"_s), 55.0);
    // The sum appears under the amounts and the label 合计 under the bill numbers.
    QCOMPARE(list->grid()->footerDisplay(list->grid()->columnOf(u"batchno")), u"合计"_s);
    // The business date is stored as date plus time by day(), but the list shows ten characters:
    // the date alone.
    QCOMPARE(column(list->rows(), u"busidate"_s).first().size(), 10);

    // "全部" only sets the dates; "查询(&Q)" loads everything
    const QList<QAction *> entries = list->dateMenu()->actions();
    // The menu has ten entries and two separators, at positions 3 and 7. queryPagesWithNameFilters
    // relies on this layout when it triggers the entry at index 9.
    QCOMPARE(entries.size(), 12); // ten entries, two separators
    QVERIFY(entries[3]->isSeparator() && entries[7]->isSeparator());
    // The last entry, 全部, widens the range only. The row count stays at 2 until the query action
    // reloads.
    entries.last()->trigger();
    QCOMPARE(list->fromDate()->date(), QDate(2000, 1, 1));
    QCOMPARE(list->toDate()->date(), QDate(2050, 12, 30));
    QCOMPARE(list->rows().rowCount(), 2);
    list->action(TBaseListForm::QueryAction)->trigger();
    QVERIFY(idle(list));
    // At least B1, B2 and B3 are expected. The count is a lower bound because purchases saved by
    // other slots can also fall inside the wide range.
    QVERIFY(QTest::qWaitFor([&] { return list->rows().rowCount() >= 3; }, 5000));
    QVERIFY(column(list->rows(), u"batchno"_s).size() >= 3);
    QCOMPARE(list->totalLabel()->text(),
             u"合计金额：%1元"_s.arg(QString::number(list->totalAmount(), 'f', 2)));
    // A picture of the loaded list is written to the screenshot folder; a failed write fails the
    // test.
    QVERIFY(list->window()->grab().save(docfix::ScreenshotPath(u"bill_list.png"_s)));
    // a whole bill number fits its column in the font the page shows
    QVERIFY(fitsColumn(list, u"batchno"_s));

    // the sale list shows sales only
    auto *sales = openPage<TBatchListForm>(u"TBatchListForm"_s, u"商品销售"_s, {SaleBill});
    // The sale list loads only bills of the sale kind, so the single sale B4 to 华丰五金 is the only
    // row.
    QVERIFY(idle(sales));
    QCOMPARE(column(sales->rows(), u"custname"_s), QStringList{u"华丰五金"_s});
    closePage(u"商品销售"_s);
    closePage(u"商品采购"_s);
}

// Two stored bills opened from the list are two pages; opening the first again brings back its
// page as the user left it.
void TestDocumentPages::eachBillOpensInItsOwnPage()
{
    // The list is set to 全部 and queried, so B3, dated ten days back, can be located for editing.
    TFormManager &manager = TShellObjects::instance()->formManager();
    auto *list = openPage<TBatchListForm>(u"TBatchListForm"_s, u"商品采购"_s, {PurchaseBill});
    QVERIFY(idle(list));
    list->dateMenu()->actions().last()->trigger(); // "全部"
    list->action(TBaseListForm::QueryAction)->trigger();
    QVERIFY(idle(list));
    // Brings the list tab forward, moves its current row to the bill id and triggers edit. The
    // page returned is whichever tab is current afterwards, once it has finished loading. Gives
    // null when the id is not in the list or no editor became current.
    const auto open = [&](const QString &id) -> TBatchInfoEditForm * {
        manager.SelectPageTab(u"商品采购"_s);
        if (!list->rows().locate(u"id", id))
            return nullptr;
        list->action(TBaseListForm::EditAction)->trigger();
        auto *page = qobject_cast<TBatchInfoEditForm *>(
            manager.page(manager.tabBar()->tabText(manager.tabBar()->currentIndex())));
        return page && idle(page) ? page : nullptr;
    };
    TBatchInfoEditForm *first = open(u"B1"_s);
    QVERIFY(first);
    // The bill number comes from the loaded header and is also part of the page caption, which is
    // how the pages are told apart and closed.
    const QString firstNumber = first->header().text(u"batchno");
    QVERIFY(!firstNumber.isEmpty());
    QCOMPARE(first->windowTitle(), u"修改采购 "_s + firstNumber);
    // Text is typed into the description without saving. Reopening B1 later must not reload the
    // page and lose this text.
    auto *description = first->findChild<QLineEdit *>(u"edtBatchDesc"_s);
    description->setFocus();
    TypeText(description, u"尚未保存"_s);

    // A different bill must open a second page instead of reusing the first.
    TBatchInfoEditForm *second = open(u"B3"_s);
    QVERIFY(second && second != first);
    QCOMPARE(second->header().text(u"id"), u"B3"_s);
    QCOMPARE(second->customerBox()->text(), u"李记批发"_s);

    // Reopening B1 returns the same page object, with its unsaved text kept. Only that page is
    // visible, because its tab is the current one.
    QCOMPARE(open(u"B1"_s), first);
    QCOMPARE(first->header().text(u"id"), u"B1"_s);
    QCOMPARE(description->text(), u"尚未保存"_s);
    QVERIFY(first->isVisible() && !second->isVisible());

    // The editors are closed by their own captions, which contain the bill numbers.
    closePage(first->windowTitle());
    closePage(second->windowTitle());
    closePage(u"商品采购"_s);
}

// Deletes B2 from the purchase list. It checks the confirmation text, the bill's removal from the
// list and from the service, the stock of G2 on the service, and the local copy of the bill's
// line.
void TestDocumentPages::deletingABill()
{
    // the bill's lines in the local copy, as an installation may hold them
    m_fix.shell->dataIntf.InsertRow(
        u"goodsdetail"_s, {{u"id"_s, u"L2"_s}, {u"batchid"_s, u"B2"_s}, {u"updatetime"_s, 5}});
    // The service stock of G2 is read before the delete. B2's line bought 2 of G2 with direction
    // 1, so removing the bill must lower the stock by 2.
    const double g2 = m_fix.serviceStock(u"G2"_s);
    auto *list = openPage<TBatchListForm>(u"TBatchListForm"_s, u"商品采购"_s, {PurchaseBill});
    QVERIFY(idle(list));
    // Moves the current row to B2; the delete action below then acts on this current row.
    QVERIFY(list->rows().locate(u"id", u"B2"_s));
    const QString number = list->rows().text(u"batchno");
    QVERIFY(!number.isEmpty());
    ModalAnswers answers;
    // The next question is answered Yes, so the delete goes ahead without a click.
    answers.answerNext(QMessageBox::Yes);
    list->action(TBaseListForm::DeleteAction)->trigger();
    // the question names the bill it deletes
    QCOMPARE(answers.texts(), QStringList{u"您确实要删除单据[%1]吗？"_s.arg(number)});
    // settle() waits until the fixture's pending work is done, before the results are read.
    QVERIFY(m_fix.settle());
    QVERIFY(!list->rows().locate(u"id", u"B2"_s));
    // The local line L2 was inserted with updatetime 5. After the delete it must still be there,
    // with changeflag 3 and updatetime 0.
    QSqlQuery local = m_fix.shell->dataIntf.Select(
        u"select changeflag, updatetime from goodsdetail where id='L2'"_s);
    QVERIFY(local.next());
    QCOMPARE(local.value(0).toInt(), 3);
    QCOMPARE(local.value(1).toInt(), 0);
    // on the service the bill and its lines are gone and the stock moved back
    QVERIFY(m_fix.select(u"goodsbatch"_s, {{u"id"_s, u"B2"_s}}).isEmpty());
    QCOMPARE(m_fix.serviceStock(u"G2"_s), g2 - 2);
    closePage(u"商品采购"_s);
}

void TestDocumentPages::financeListShowsTheKind()
{
    // The finance list for income, opened with the IncomeEntry argument.
    auto *income = openPage<TFinaDetailForm>(u"TFinaDetailForm"_s, u"财务收入"_s, {IncomeEntry});
    QVERIFY(idle(income));
    // paytype is stored as a number, but the list shows it as text. Each row here must read 收入.
    QVERIFY(income->rows().rowCount() >= 1);
    for (const QString &kind : column(income->rows(), u"paytype"_s))
        QCOMPARE(kind, u"收入"_s);
    // the kind is centred in its column, the amount right-aligned
    const auto aligned = [&](const QString &field) {
        // Reads the alignment of the first row's cell in the given column, as the grid's model
        // reports it.
        return Qt::Alignment(income->grid()
                                 ->model()
                                 ->index(0, income->grid()->columnOf(field))
                                 .data(Qt::TextAlignmentRole)
                                 .toInt());
    };
    QCOMPARE(aligned(u"paytype"_s), Qt::Alignment(Qt::AlignCenter));
    // Only the horizontal part is compared, so any vertical flag set with it does not matter.
    QCOMPARE(aligned(u"occuramt"_s) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(income->totalLabel()->text(),
             u"合计金额：%1元"_s.arg(QString::number(income->totalAmount(), 'f', 2)));
    // So far the only expense is the one from newFinanceEntries, so one row reading 支出 is
    // expected.
    auto *expense = openPage<TFinaDetailForm>(u"TFinaDetailForm"_s, u"财务支出"_s, {ExpenseEntry});
    QVERIFY(idle(expense));
    QCOMPARE(column(expense->rows(), u"paytype"_s), QStringList{u"支出"_s});

    // an expense saved while both lists are open: the income list, shown first, reloads, and
    // the expense list still sees the change when it is shown
    QVERIFY(m_fix.save(u"finadetail"_s, {m_fix.row(u"E3"_s, {{u"paytype"_s, 2},
                                                             {u"finaid"_s, u"F1"_s},
                                                             {u"finaname"_s, u"现金"_s},
                                                             {u"occuramt"_s, 12},
                                                             {u"busidate"_s, day(0)}})}));
    // Saving through the fixture bypasses the editor, so the change is marked here as the editor
    // would mark it. The open lists learn of the new expense through this mark.
    m_fix.shell->statusIntf.MarkChanged(u"finadetail"_s); // as the entry editor does
    TFormManager &manager = TShellObjects::instance()->formManager();
    // The income tab is shown first and must finish its reload. Showing the expense tab afterwards
    // must still pick up the same change, giving 2 rows.
    manager.SelectPageTab(u"财务收入"_s);
    QVERIFY(idle(income));
    manager.SelectPageTab(u"财务支出"_s);
    QVERIFY(idle(expense));
    QVERIFY(QTest::qWaitFor([&] { return expense->rows().rowCount() == 2; }, 5000));
    closePage(u"财务收入"_s);
    closePage(u"财务支出"_s);
}

void TestDocumentPages::queryPagesWithNameFilters()
{
    // bills of today, narrowed by the customer's name typed into the box
    auto *bills = openPage<TQueryBatchForm>(u"TQueryBatchForm"_s, u"采购查询"_s, {PurchaseBill});
    // The purchase query opens on today only, so just B1 to 李记批发 matches.
    QVERIFY(idle(bills));
    QCOMPARE(bills->fromDate()->date(), QDate::currentDate());
    QCOMPARE(column(bills->rows(), u"custname"_s), QStringList{u"李记批发"_s});
    // The ninth entry, 本月, sets the first of the month as the start date and queries at once,
    // unlike 全部 in the bill list.
    bills->dateMenu()->actions()[9]->trigger(); // "本月": queries at once
    QVERIFY(idle(bills));
    QCOMPARE(bills->fromDate()->date(),
             QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
    // Return in the name box runs the query with the typed name. Every row that comes back must
    // carry exactly that customer.
    TypeText(bills->nameBox(), u"华丰五金"_s);
    QTest::keyClick(bills->nameBox(), Qt::Key_Return);
    QVERIFY(idle(bills));
    for (const QString &name : column(bills->rows(), u"custname"_s))
        QCOMPARE(name, u"华丰五金"_s);
    // a quote in the name is a name like any other
    bills->nameBox()->setText(u"O'Neil"_s);
    // A name holding a quote must run as an ordinary filter: no rows and a total of 0.00, not an
    // error.
    QTest::keyClick(bills->nameBox(), Qt::Key_Return);
    QVERIFY(idle(bills));
    QCOMPARE(bills->rows().rowCount(), 0);
    QCOMPARE(bills->totalLabel()->text(), u"合计金额：0.00元"_s);

    // bill lines of today's sales
    auto *lines = openPage<TQueryDetailForm>(u"TQueryDetailForm"_s, u"销售明细"_s, {SaleBill});
    // Today's sale lines: only L4, 3 of 螺丝钉 at 2.5, so the total is 7.5.
    QVERIFY(idle(lines));
    QCOMPARE(column(lines->rows(), u"goodsname"_s), QStringList{u"螺丝钉"_s});
    QCOMPARE(lines->totalAmount(), 7.5);
    QVERIFY(lines->window()->grab().save(docfix::ScreenshotPath(u"line_query.png"_s)));
    // The only sale went to 华丰五金, so filtering by 李记批发 leaves no lines.
    TypeText(lines->nameBox(), u"李记批发"_s);
    QTest::keyClick(lines->nameBox(), Qt::Key_Return);
    QVERIFY(idle(lines));
    QCOMPARE(lines->rows().rowCount(), 0);

    // finance entries created today, to the end of the day, by account name
    auto *accounts = openPage<TQueryFinaDetailForm>(u"TQueryFinaDetailForm"_s, u"账户查询"_s);
    // At least three entries: the two from newFinanceEntries, plus E1, E2 and E3 saved by the
    // slots before this one.
    QVERIFY(idle(accounts));
    QVERIFY(accounts->rows().rowCount() >= 3);
    // Filtering by 银行存款 must keep only that account. The expense of 35 saved by newFinanceEntries
    // into it must be among the rows.
    TypeText(accounts->nameBox(), u"银行存款"_s);
    QTest::keyClick(accounts->nameBox(), Qt::Key_Return);
    QVERIFY(idle(accounts));
    QVERIFY(accounts->rows().rowCount() >= 1);
    for (const QString &name : column(accounts->rows(), u"finaname"_s))
        QCOMPARE(name, u"银行存款"_s);
    QVERIFY(column(accounts->rows(), u"paytype"_s).contains(u"支出"_s));
    // The creation time is shown with the time of day, and the column must be wide enough for all
    // of it.
    QVERIFY(fitsColumn(accounts, u"createdate"_s)); // the whole time of day

    // stock movements of today by goods name
    auto *moves = openPage<TGoodsNumChangeForm>(u"TGoodsNumChangeForm"_s, u"库存变动"_s);
    // At least three movements today come from the seeded lines. Filtering by 扳手 must keep only
    // that goods name.
    QVERIFY(idle(moves));
    QVERIFY(moves->rows().rowCount() >= 3);
    TypeText(moves->nameBox(), u"扳手"_s);
    QTest::keyClick(moves->nameBox(), Qt::Key_Return);
    QVERIFY(idle(moves));
    QVERIFY(moves->rows().rowCount() >= 1);
    for (const QString &name : column(moves->rows(), u"goodsname"_s))
        QCOMPARE(name, u"扳手"_s);
    QVERIFY(fitsColumn(moves, u"createdate"_s));
    // Each query page is closed by its caption, so the next slot starts with no query page left
    // open.
    for (const QString &caption : {u"采购查询"_s, u"销售明细"_s, u"账户查询"_s, u"库存变动"_s})
        closePage(caption);
}

// Income and expense of one account: the footer and the total line show the net, never the
// two added together, and money in two decimals.
void TestDocumentPages::accountQueryShowsTheNet()
{
    // F3 is a new account, so its query shows only the two entries saved below.
    QVERIFY(m_fix.save(u"finainfo"_s, {m_fix.row(u"F3"_s, {{u"finano"_s, u"000003"_s},
                                                           {u"finaname"_s, u"备用金"_s}})}));
    const auto entry = [this](const QString &id, int kind, double amount) {
        return m_fix.row(id, {{u"paytype"_s, kind},
                              {u"finaid"_s, u"F3"_s},
                              {u"finaname"_s, u"备用金"_s},
                              {u"occuramt"_s, amount},
                              {u"busidate"_s, day(0)}});
    };
    // Net = income − expense = 589 − 732.5 = −143.5. The sum of the two, 1321.5, must appear
    // nowhere.
    QVERIFY(m_fix.save(u"finadetail"_s,
                       {entry(u"E4"_s, IncomeEntry, 589), entry(u"E5"_s, ExpenseEntry, 732.5)}));
    auto *accounts = openPage<TQueryFinaDetailForm>(u"TQueryFinaDetailForm"_s, u"账户查询"_s);
    QVERIFY(idle(accounts));
    // The name box is cleared first, so text left by an earlier filter cannot join the name typed
    // here.
    accounts->nameBox()->clear();
    TypeText(accounts->nameBox(), u"备用金"_s);
    QTest::keyClick(accounts->nameBox(), Qt::Key_Return);
    QVERIFY(idle(accounts));
    // The row count is awaited, because the filtered rows may arrive after the waiting flag
    // clears.
    QVERIFY(QTest::qWaitFor([&] { return accounts->rows().rowCount() == 2; }, 5000));
    QCOMPARE(accounts->totalLabel()->text(),
             u"收入合计：589.00元　支出合计：732.50元　净额：-143.50元"_s);
    TDataGrid *grid = accounts->grid();
    // The amount footer shows the net, −143.50, in two decimals, while the line above also lists
    // each side.
    QCOMPARE(grid->footerDisplay(grid->columnOf(u"occuramt")), u"-143.50"_s);
    QVERIFY(accounts->rows().locate(u"id", u"E5"_s));
    // The expense row's own cell shows 732.50 unsigned; the sign only enters the footer and the
    // net.
    const QModelIndex amount =
        grid->model()->index(accounts->rows().currentRow(), grid->columnOf(u"occuramt"));
    QCOMPARE(amount.data().toString(), u"732.50"_s);
    QCOMPARE(accounts->rows().text(u"paytype"), u"支出"_s);
    QVERIFY(accounts->window()->grab().save(docfix::ScreenshotPath(u"account_query.png"_s)));
    closePage(u"账户查询"_s);
}

// Sell 5 of goods with 1.5 in stock, delete the sale: this installation's local stock is the
// service's again at once, and a second installation's after its next synchronisation; the
// sale list's footer and total line agree.
void TestDocumentPages::deletingASaleBringsTheStockBack()
{
    // Both bills go to 李记批发 (C2), dated today.
    const auto bill = [this](const QString &id, int kind, double amount) {
        return m_fix.row(id, {{u"reptype"_s, kind},
                              {u"busidate"_s, day(0)},
                              {u"custid"_s, u"C2"_s},
                              {u"custname"_s, u"李记批发"_s},
                              {u"occuramt"_s, amount},
                              {u"username"_s, u"admin"_s}});
    };
    // Every line is for G3. L5 buys 1.5 at 3 (amount 4.5), and L6 sells 5 at 5 (amount 25), which
    // matches the bill amounts.
    const auto line = [this](const QString &id, const QString &batch, double num, double price,
                             int dir) {
        return m_fix.row(id, {{u"batchid"_s, batch},
                              {u"goodsid"_s, u"G3"_s},
                              {u"goodsname"_s, u"胶带"_s},
                              {u"goodsnum"_s, num},
                              {u"goodsprice"_s, price},
                              {u"goodsamt"_s, num * price},
                              {u"goodsnumdir"_s, dir},
                              {u"recno"_s, 1}});
    };
    QVERIFY(m_fix.save(u"goodsdetail"_s,
                       {line(u"L5"_s, u"B5"_s, 1.5, 3, 1), line(u"L6"_s, u"B6"_s, 5, 5, -1)}));
    QVERIFY(m_fix.save(u"goodsbatch"_s,
                       {bill(u"B5"_s, PurchaseBill, 4.5), bill(u"B6"_s, SaleBill, 25)}));
    // 1.5 in and 5 out leaves the service stock at 1.5 − 5 = −3.5. The local copy reads the same
    // after the goodsnum download.
    QCOMPARE(m_fix.serviceStock(u"G3"_s), -3.5);
    QVERIFY(m_fix.download(u"goodsnum"_s));
    QCOMPARE(m_fix.localStock(u"G3"_s), -3.5);

    // a second installation of the unit, synchronised before the delete
    TDataIntf second;
    // The second installation has its own database file under the shell's root and builds its
    // schema with the schema script.
    second.OpenDatabase(m_fix.shell->root.filePath(u"second/goods.db"_s));
    QVERIFY(second.RunSchemaScript());
    // The second installation's sync engine shares the fixture's registration check and sink, and
    // reports the same unit as the fixture.
    TSyncEngine secondSync(second, *m_fix.shell->regCheck, m_fix.shell->sink,
                           [this] { return m_fix.unit; });
    // Starts a download of the named table. Returns true only when the engine has nothing pending
    // and the shell's runner has no requests in flight, within 30 seconds.
    const auto synchronise = [&](const QString &name) {
        secondSync.DownloadTable(name);
        return QTest::qWaitFor(
            [&] { return secondSync.PendingCount() == 0 && m_fix.shell->runner->inFlight() == 0; },
            30000);
    };
    const auto secondStock = [&] {
        QSqlQuery q = second.Select(u"select goodsnum from goodsinfo where id='G3'"_s);
        // Returns −12345 when G3 has no row, so a missing row fails the comparison.
        return q.next() ? q.value(0).toDouble() : -12345;
    };
    // goodsinfo is downloaded before goodsnum, and && skips the second download when the first one
    // fails. The second installation then holds −3.5 like the first.
    QVERIFY(synchronise(u"goodsinfo"_s) && synchronise(u"goodsnum"_s));
    QCOMPARE(secondStock(), -3.5);

    auto *sales = openPage<TBatchListForm>(u"TBatchListForm"_s, u"商品销售"_s, {SaleBill});
    QVERIFY(idle(sales));
    QVERIFY(sales->rows().locate(u"id", u"B6"_s));
    // The change count of goodsinfo is taken before the delete. A different count afterwards shows
    // the delete marked the goods as changed.
    const quint64 goodsChanges = m_fix.shell->statusIntf.ChangeCount(u"goodsinfo"_s);
    ModalAnswers answers;
    answers.answerNext(QMessageBox::Yes);
    sales->action(TBaseListForm::DeleteAction)->trigger();
    QVERIFY(m_fix.settle());
    // Removing the sale of 5 brings the stock back from −3.5 to 1.5. This holds on the service and
    // in this installation's local copy, with no extra download.
    QCOMPARE(m_fix.serviceStock(u"G3"_s), 1.5);
    QCOMPARE(m_fix.localStock(u"G3"_s), 1.5);
    // the goods lists reload when shown
    QVERIFY(m_fix.shell->statusIntf.ChangeCount(u"goodsinfo"_s) != goodsChanges);
    // footer and total line: the same rows, the same sum
    const QString footer = sales->grid()->footerDisplay(sales->grid()->columnOf(u"occuramt"));
    // The total label, the amount footer and totalAmount in two decimals must all give the same
    // figure after the row is gone.
    QCOMPARE(sales->totalLabel()->text(), u"合计金额：%1元"_s.arg(footer));
    QCOMPARE(footer, QString::number(sales->totalAmount(), 'f', 2));
    closePage(u"商品销售"_s);

    // The second installation shows 1.5 only after its next goodsnum download.
    QVERIFY(synchronise(u"goodsnum"_s));
    QCOMPARE(secondStock(), 1.5);
}

// Each movement names its bill's number and kind; the totals count in and out apart.
void TestDocumentPages::stockMovementsNameTheirBills()
{
    // Filters the movement query by 胶带, the name of G3, which only deletingASaleBringsTheStockBack
    // used.
    auto *moves = openPage<TGoodsNumChangeForm>(u"TGoodsNumChangeForm"_s, u"库存变动"_s);
    QVERIFY(idle(moves));
    // The box is cleared first, so no filter text from an earlier slot is carried over.
    moves->nameBox()->clear();
    TypeText(moves->nameBox(), u"胶带"_s);
    QTest::keyClick(moves->nameBox(), Qt::Key_Return);
    QVERIFY(idle(moves));
    // the purchase of 1.5, the sale of 5 and its reversal when the sale was deleted
    QVERIFY(QTest::qWaitFor([&] { return moves->rows().rowCount() == 3; }, 5000));
    // The kinds are sorted before comparing, so row order does not matter. The sale kind appears
    // twice: the sale and its reversal.
    QStringList kinds = column(moves->rows(), u"reptype"_s);
    kinds.sort();
    QCOMPARE(kinds, (QStringList{u"采购"_s, u"销售"_s, u"销售"_s}));
    // Every bill number must start with CG or XS; no movement may be left without its bill's
    // number.
    for (const QString &number : column(moves->rows(), u"batchno"_s))
        QVERIFY(number.startsWith(u"CG"_s) || number.startsWith(u"XS"_s));
    QCOMPARE(moves->grid()->title(u"batchno"_s), u"单号"_s);
    QCOMPARE(moves->grid()->title(u"reptype"_s), u"类型"_s);
    // The reversal counts as incoming: in = 1.5 + 5 = 6.5, out = 5, net = 6.5 − 5 = 1.5. This
    // matches the restored stock.
    QCOMPARE(moves->totalLabel()->text(), u"入库数量：6.5　出库数量：5　净数量：1.5"_s);
    // The quantity footer shows the net. The amount column's footer stays empty.
    QCOMPARE(moves->grid()->footerDisplay(moves->grid()->columnOf(u"goodsnum")), u"1.5"_s);
    QCOMPARE(moves->grid()->footerDisplay(moves->grid()->columnOf(u"goodsamt")), QString());
    QVERIFY(fitsColumn(moves, u"batchno"_s));
    QVERIFY(moves->window()->grab().save(docfix::ScreenshotPath(u"stock_changes.png"_s)));
    closePage(u"库存变动"_s);
}

// Creates the application object that the widgets need and runs every private slot of the test
// class in order.
QTEST_MAIN(TestDocumentPages)
#include "tst_documentpages.moc"
