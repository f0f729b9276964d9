// The bill editor against the real service, driven as a person would: counterpart and goods
// picked or scanned, quantities and prices typed into the grid, saved with the button.
#include "documents/batchinfoeditform.h"
#include "documents/billfields.h"
#include "documents/documentpages.h"
#include "documentsfixture.h"
#include "grid/datagrid.h"
#include "masterdata/wndintf.h"
#include "shell/delaymsgform.h"
#include "shell/mainform.h"
#include "shell/pubfunc.h"
#include "shell/shellobjects.h"
#include "shell/waitdlgform.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <csignal>

namespace {

// A bill editor page as the main window opens it (the page manager owns it and frees it
// when its tab closes), with the helpers a person's hands need.
struct TEditor
{
    QPointer<TBatchInfoEditForm> page;
    QString caption;

    explicit TEditor(const QVariantList &arguments)
        : caption(TBatchInfoEditForm::PageCaption(arguments.size() > 1, arguments.value(0).toInt()))
    {
        TMainForm *main = qobject_cast<TMainForm *>(TPubFunc::instance()->mainWindow());
        page = qobject_cast<TBatchInfoEditForm *>(
            main->OpenPageWith(u"TBatchInfoEditForm"_s, caption, arguments));
    }
    ~TEditor() { close(); }
    void close()
    {
        if (!page || page->isClosed())
            return;
        // a filled bill asks before it goes; here the person agrees
        ModalAnswers agree;
        if (page->HasUnsavedWork())
            agree.answerNext(QMessageBox::Yes);
        TFormManager &manager = TShellObjects::instance()->formManager();
        manager.SelectPageTab(caption);
        manager.CloseSelectedTab();
    }
    bool closed()
    {
        return QTest::qWaitFor([&] { return !page || page->isClosed(); }, 3000);
    }
    TMemTable &lines() { return page->lines().table(); }
    bool loaded()
    {
        return QTest::qWaitFor([&] { return !page->isWaiting(); }, 20000);
    }

    void pickCustomer(const QString &typed)
    {
        QTest::mouseClick(page->customerBox(), Qt::LeftButton);
        TPickForm *pick = TWndIntf::instance().custSelect();
        QVERIFY(pick && pick->isVisible());
        pick->input()->clear();
        TypeText(pick->input(), typed);
        pickFirstRow(pick);
        QVERIFY(!pick->isVisible()); // the customer list closes after a pick
    }
    void pickGoods(const QString &typed)
    {
        QTest::mouseClick(page->findChild<QPushButton *>(u"btnGoodsPick"_s), Qt::LeftButton);
        TPickForm *pick = TWndIntf::instance().goodsSelect();
        QVERIFY(pick && pick->isVisible());
        pick->input()->clear();
        TypeText(pick->input(), typed);
        pickFirstRow(pick);
        QVERIFY(pick->isVisible()); // the goods list stays open for the next pick
        pick->hide();
    }
    static void pickFirstRow(TPickForm *pick)
    {
        QVERIFY(QTest::qWaitFor([&] { return pick->grid()->model()->rowCount() > 0; }, 5000));
        const QModelIndex first = pick->grid()->model()->index(0, 0);
        pick->grid()->setCurrentIndex(first);
        QTest::mouseDClick(pick->grid()->viewport(), Qt::LeftButton, {},
                           pick->grid()->visualRect(first).center());
    }
    void scan(const QString &code)
    {
        page->goodsInput()->setFocus();
        TypeText(page->goodsInput(), code);
        QTest::keyClick(page->goodsInput(), Qt::Key_Return);
    }
    // Types into a cell of the line grid and presses Enter.
    void typeCell(int row, const QString &field, const QString &text)
    {
        TDataGrid *grid = page->lineGrid();
        if (!grid->isFieldVisible(field)) // shown as the column setup would show it
            grid->setFieldVisible(field, true);
        const QModelIndex cell = grid->model()->index(row, grid->columnOf(field));
        grid->setFocus();
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        auto *editor = qobject_cast<QLineEdit *>(grid->window()->focusWidget());
        QVERIFY(editor && editor->parentWidget() == grid->viewport());
        editor->selectAll();
        TypeText(editor, text);
        QPointer<QLineEdit> open = editor;
        QTest::keyClick(editor, Qt::Key_Return);
        // the delegate commits and closes the editor from the event loop
        QVERIFY(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 2000));
    }
    QString cell(int row, const QString &field)
    {
        return lines().text(row, lines().fieldIndex(field));
    }
    bool save()
    {
        QTest::mouseClick(page->btnSave(), Qt::LeftButton);
        return QTest::qWaitFor([&] { return !page || !page->isSaving(); }, 20000);
    }
};

QString toastText()
{
    TPubFunc *pub = TPubFunc::instance();
    return pub && pub->toast() ? pub->toast()->text() : QString();
}

} // namespace

class TestBatchInfoEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void newBillPages();
    void purchaseOfThreeGoodsRaisesStock();
    void saleLowersStockAndWarnsOfShortage();
    void negativeStockForbiddenByTheUnit();
    void continuousAddAndClose();
    void columnLayoutPerKind();
    void templateSavedInTheDesignerIsUploaded();
    void printSavesAndShowsTheIssuedNumber();
    void existingBillMovesStockByDifferences();
    void badInputIsRefused();
    void refusedLinesKeepTheBillEditable();
    void serviceLostBetweenLinesAndHeader();
    void cancelAsksBeforeDroppingAFilledBill();
    void cancelledSaveKeepsTheBillToSaveAgain();
    void fiveHundredLines();
    void paidFollowsTheTotalUntilTyped();
    void creditSaleLeavesTheCustomerOwing();

private:
    double localBalance(const QString &custId);
    QString savedBill(int kind, const QString &custName);
    TDocumentsFixture m_fix;
    std::unique_ptr<TMainForm> m_main;
};

void TestBatchInfoEdit::initTestCase()
{
    QVERIFY(m_fix.start());
    RegisterDocumentPages(m_fix.shell->shell->formManager().registry());
    m_main = std::make_unique<TMainForm>();
    m_main->resize(1100, 760);
    m_main->show();
}

void TestBatchInfoEdit::cleanupTestCase()
{
    m_main.reset();
}

void TestBatchInfoEdit::cleanup()
{
    m_fix.settle();
    m_fix.shell->answers.clear();
}

void TestBatchInfoEdit::newBillPages()
{
    TEditor purchase({PurchaseBill});
    QCOMPARE(purchase.page->titleLabel()->text(), u"商品采购单"_s);
    QCOMPARE(purchase.page->dateBox()->date(), QDate::currentDate());
    QVERIFY(!purchase.page->batchNoBox()->isVisible());
    QVERIFY(purchase.page->customerBox()->text().isEmpty());
    QVERIFY(!purchase.page->customerInfo()->isVisible());
    QCOMPARE(purchase.lines().rowCount(), m_fix.shell->config.goodsDetailNum);
    QVERIFY(purchase.page->cbContinue()->isVisible() && purchase.page->cbContinue()->isChecked());
    QCOMPARE(purchase.page->goodsInput()->placeholderText(), u"编号，条码或拼音码"_s);
    // the customer list opens right below the box
    QLineEdit *box = purchase.page->customerBox();
    const QPoint below = box->mapTo(m_main.get(), QPoint(0, box->height()));
    QTest::mouseClick(box, Qt::LeftButton);
    TPickForm *pick = TWndIntf::instance().custSelect();
    QVERIFY(pick && pick->isVisible());
    QCOMPARE(pick->parentWidget(), m_main.get());
    QCOMPARE(pick->pos(), below);
    pick->hide();

    TEditor sale({SaleBill});
    QCOMPARE(sale.page->titleLabel()->text(), u"商品销售单"_s);
    // the counterpart line: address and contact, no telephone
    sale.pickCustomer(u"HFWJ"_s);
    QCOMPARE(sale.page->customerBox()->text(), u"华丰五金"_s);
    QVERIFY(sale.page->customerInfo()->isVisible());
    QCOMPARE(sale.page->customerInfo()->text(), u"地址:温州市鹿城区 联系人:王经理 "_s);
    sale.pickCustomer(u"LJPF"_s);
    QVERIFY(!sale.page->customerInfo()->isVisible());
    // the number box keeps its value in the configuration for the next bill
    sale.page->detailNumBox()->setValue(8);
    QCOMPARE(m_fix.shell->config.goodsDetailNum, 8);
    // opening the same new bill again brings back the page as it was
    TEditor same({SaleBill});
    QCOMPARE(same.page, sale.page);
    QCOMPARE(same.page->customerBox()->text(), u"李记批发"_s);
    sale.close();
    TEditor next({SaleBill});
    QCOMPARE(next.lines().rowCount(), 8);
    next.page->detailNumBox()->setValue(6);
}

QString TestBatchInfoEdit::savedBill(int kind, const QString &custName)
{
    const QJsonArray bills =
        m_fix.select(u"goodsbatch"_s,
                     {{u"wherestr"_s, u"reptype=%1 and custname = '%2'"_s.arg(kind).arg(custName)},
                      {u"orderby"_s, u"createdate desc"_s}});
    return bills.isEmpty() ? QString() : bills.first()[u"id"].toString();
}

void TestBatchInfoEdit::purchaseOfThreeGoodsRaisesStock()
{
    const double before[3] = {m_fix.serviceStock(u"G1"_s), m_fix.serviceStock(u"G2"_s),
                              m_fix.serviceStock(u"G3"_s)};
    TEditor bill({PurchaseBill});
    bill.page->cbContinue()->setChecked(false);
    bill.pickCustomer(u"LJPF"_s);
    bill.scan(u"000001"_s);  // by number
    bill.scan(u"bs"_s);      // by pinyin code, in lower case
    bill.pickGoods(u"JD"_s); // from the pick-list, twice
    bill.pickGoods(u"JD"_s);
    QCOMPARE(bill.cell(0, u"goodsname"_s), u"螺丝钉"_s);
    QCOMPARE(bill.cell(1, u"goodsname"_s), u"扳手"_s);
    QCOMPARE(bill.cell(2, u"goodsname"_s), u"胶带"_s);
    QCOMPARE(bill.cell(2, u"goodsnum"_s), u"2"_s);
    QCOMPARE(bill.cell(1, u"goodsprice"_s), u"20"_s); // the purchase price

    bill.typeCell(0, u"goodsnum"_s, u"10"_s);
    bill.typeCell(0, u"goodsprice"_s, u"1.25"_s);
    bill.typeCell(1, u"goodsdiscount"_s, u"0.9"_s);
    bill.typeCell(2, u"goodslen"_s, u"2"_s);
    bill.typeCell(2, u"goodswidth"_s, u"1.5"_s);
    QCOMPARE(bill.cell(0, u"goodsamt"_s), u"12.5"_s);
    QCOMPARE(bill.cell(1, u"goodsamt"_s), u"18"_s);
    QCOMPARE(bill.cell(2, u"goodsamt"_s), u"18"_s); // 2 × 3 × area 3
    QCOMPARE(bill.page->totalBox()->text(), u"48.5"_s);
    QCOMPARE(bill.page->capitalsBox()->text(), u"肆拾捌元伍角"_s);
    // money as the grid shows it: two decimals in the cells and the footer
    TDataGrid *grid = bill.page->lineGrid();
    const auto shown = [&](int row, const QString &field) {
        return grid->model()->index(row, grid->columnOf(field)).data().toString();
    };
    QCOMPARE(shown(0, u"goodsamt"_s), u"12.50"_s);
    QCOMPARE(shown(0, u"goodsprice"_s), u"1.25"_s);
    QCOMPARE(shown(1, u"goodsprice"_s), u"20.00"_s);
    QCOMPARE(grid->footerDisplay(grid->columnOf(u"goodsamt")), u"48.50"_s);
    QTest::qWait(400); // the line hint's price question
    QVERIFY(bill.page->window()->grab().save(docfix::ScreenshotPath(u"bill_editor.png"_s)));

    QVERIFY(bill.save());
    QVERIFY(bill.closed());
    // the issued number shows with the success, also where the form is too small to show it
    QVERIFY2(toastText().startsWith(u"保存成功：CG"_s), qPrintable(toastText()));
    QVERIFY(m_fix.settle());

    // on the service: a number issued, the lines in order, the stock raised
    const QString id = savedBill(PurchaseBill, u"李记批发"_s);
    QVERIFY(!id.isEmpty());
    const QJsonArray header = m_fix.select(u"goodsbatch"_s, {{u"id"_s, id}});
    QVERIFY(header[0][u"batchno"].toString().startsWith(u"CG"_s));
    QCOMPARE(header[0][u"occuramt"].toDouble(), 48.5);
    QCOMPARE(header[0][u"occuramttext"].toString(), u"肆拾捌元伍角"_s);
    QCOMPARE(m_fix.serviceStock(u"G1"_s), before[0] + 10);
    QCOMPARE(m_fix.serviceStock(u"G2"_s), before[1] + 1);
    QCOMPARE(m_fix.serviceStock(u"G3"_s), before[2] + 2);
    // and in the local copy, downloaded after the save
    QCOMPARE(m_fix.localStock(u"G1"_s), before[0] + 10);

    // reopened: the same lines in the same order, filled up to the shown count
    TEditor again({PurchaseBill, id});
    QVERIFY(again.loaded());
    QVERIFY(QTest::qWaitFor([&] { return again.lines().rowCount() == 6; }, 10000));
    QCOMPARE(again.page->batchNoBox()->text(), header[0][u"batchno"].toString());
    QVERIFY(again.page->batchNoBox()->isVisible());
    QVERIFY(!again.page->cbContinue()->isVisible());
    QStringList names;
    for (int row = 0; row < 3; ++row)
        names << again.cell(row, u"goodsname"_s);
    QCOMPARE(names, (QStringList{u"螺丝钉"_s, u"扳手"_s, u"胶带"_s}));
    QCOMPARE(again.cell(1, u"goodsdiscount"_s), u"0.9"_s);
    QCOMPARE(again.cell(2, u"goodsarea"_s), u"3"_s);
    QVERIFY(again.cell(3, u"goodsid"_s).isEmpty());
}

void TestBatchInfoEdit::saleLowersStockAndWarnsOfShortage()
{
    QVERIFY(m_fix.download(u"goodsnum"_s));
    const double g2 = m_fix.serviceStock(u"G2"_s);
    QCOMPARE(m_fix.localStock(u"G2"_s), g2);
    TEditor bill({SaleBill});
    bill.page->cbContinue()->setChecked(false);
    bill.pickCustomer(u"HFWJ"_s);
    bill.scan(u"6901234567891"_s);                    // by bar code
    QCOMPARE(bill.cell(0, u"goodsprice"_s), u"35"_s); // the sale price
    QVERIFY(bill.page->shortGoods().isEmpty());
    bill.typeCell(0, u"goodsnum"_s, QString::number(g2 + 2));
    // more than on hand: tinted and named; the save asks first, naming the goods and by how
    // much, and declined it sends nothing
    QCOMPARE(bill.page->shortGoods(), QSet<QString>{u"G2"_s});
    QVERIFY(bill.page->lineInfoLabel()->text().contains(u"库存不足：扳手"_s));
    ModalAnswers answers;
    QVERIFY(bill.save());
    QCOMPARE(answers.texts(), QStringList{u"保存后以下商品库存将小于0：扳手 差2\n仍要保存吗？"_s});
    QCOMPARE(m_fix.shell->runner->inFlight(), 0);
    QVERIFY(!bill.page->isClosed());
    QVERIFY(bill.page->btnSave()->isEnabled());
    // confirmed, it goes through
    answers.answerNext(QMessageBox::Yes);
    QVERIFY(bill.save());
    QVERIFY(bill.closed());
    QVERIFY(m_fix.settle());
    QCOMPARE(m_fix.serviceStock(u"G2"_s), -2.0);
    const QString id = savedBill(SaleBill, u"华丰五金"_s);
    QVERIFY(m_fix.select(u"goodsbatch"_s, {{u"id"_s, id}})[0][u"batchno"].toString().startsWith(
        u"XS"_s));
}

void TestBatchInfoEdit::negativeStockForbiddenByTheUnit()
{
    // "禁止负库存" set by another installation of the unit: the service has it, this one not yet
    const auto setRule = [this](const QString &text) {
        return m_fix.save(u"syscfg"_s,
                          {m_fix.row(u"S-STOCKRULE"_s, {{u"cfgkey"_s, u"stockrule"_s},
                                                        {u"cfgcode"_s, u"forbidnegative"_s},
                                                        {u"cfgtext"_s, text}})});
    };
    QVERIFY(setRule(u"1"_s));
    QVERIFY(m_fix.download(u"goodsnum"_s));
    const double g3 = m_fix.serviceStock(u"G3"_s);
    const QString refusal = u"已设置禁止负库存，库存不足：胶带 差1.5"_s;
    TEditor bill({SaleBill});
    bill.page->cbContinue()->setChecked(false);
    bill.pickCustomer(u"HFWJ"_s);
    bill.scan(u"000003"_s);
    bill.typeCell(0, u"goodsnum"_s, QString::number(g3 + 1.5));
    {
        // asked here and confirmed: the service refuses with the same names, stores nothing
        ModalAnswers answers;
        answers.answerNext(QMessageBox::Yes);
        QVERIFY(bill.save());
        QVERIFY(m_fix.settle());
        QTRY_VERIFY(answers.texts().size() >= 2);
        QVERIFY2(answers.texts().size() >= 2 && answers.texts().last() == refusal,
                 qPrintable(answers.texts().join(u" | "_s)));
        QVERIFY(!bill.page->isClosed());
        QVERIFY(bill.page->btnSave()->isEnabled());
        QCOMPARE(m_fix.serviceStock(u"G3"_s), g3);
    }
    {
        // with the settings downloaded the editor refuses by itself, without a question
        QVERIFY(m_fix.download(u"syscfg"_s));
        ModalAnswers answers;
        QVERIFY(bill.save());
        QTRY_COMPARE(answers.texts(), QStringList{refusal});
        QCOMPARE(m_fix.shell->runner->inFlight(), 0);
    }
    // the rule taken back, for the tests after this one
    QVERIFY(setRule(u"0"_s));
    QVERIFY(m_fix.download(u"syscfg"_s));
    bill.close();
}

void TestBatchInfoEdit::continuousAddAndClose()
{
    TEditor bill({PurchaseBill});
    const QString firstId = bill.page->header().text(u"id");
    bill.pickCustomer(u"LJPF"_s);
    bill.scan(u"000003"_s);
    QVERIFY(bill.save());
    // a fresh bill of the same kind on the same page, which names the number just issued
    QVERIFY(!bill.page->isClosed());
    const QString issued =
        m_fix.select(u"goodsbatch"_s, {{u"id"_s, firstId}}).at(0)[u"batchno"].toString();
    QVERIFY(issued.startsWith(u"CG"_s));
    QCOMPARE(bill.page->savedInfoLabel()->text(), u"已保存单据 %1"_s.arg(issued));
    QVERIFY(bill.page->savedInfoLabel()->isVisible());
    QCOMPARE(bill.page->titleLabel()->text(), u"商品采购单"_s);
    QVERIFY(bill.page->header().text(u"id") != firstId);
    QVERIFY(bill.page->customerBox()->text().isEmpty());
    QVERIFY(bill.cell(0, u"goodsid"_s).isEmpty());
    QVERIFY(bill.page->btnSave()->isEnabled());
    // with the box cleared the page closes after the reply
    bill.page->cbContinue()->setChecked(false);
    bill.pickCustomer(u"LJPF"_s);
    bill.scan(u"000003"_s);
    QVERIFY(bill.save());
    QVERIFY(bill.closed());
}

void TestBatchInfoEdit::columnLayoutPerKind()
{
    {
        TEditor sale({SaleBill});
        sale.page->lineGrid()->setFieldWidth(u"goodsname"_s, 160);
        sale.page->lineGrid()->setFieldVisible(u"goodsbarcode"_s, true);
    } // closed: the layout goes to grid.ini under the sale bills' section
    TEditor sale({SaleBill});
    QCOMPARE(sale.page->lineGrid()->fieldWidth(u"goodsname"_s), 160);
    QVERIFY(sale.page->lineGrid()->isFieldVisible(u"goodsbarcode"_s));
    TEditor purchase({PurchaseBill});
    QCOMPARE(purchase.page->lineGrid()->fieldWidth(u"goodsname"_s), 87);
    QVERIFY(!purchase.page->lineGrid()->isFieldVisible(u"goodsbarcode"_s));
}

void TestBatchInfoEdit::templateSavedInTheDesignerIsUploaded()
{
    const auto localFlag = [this] {
        QSqlQuery q =
            m_fix.shell->dataIntf.Select(u"select changeflag from imageinfo where keyname='sj2'"_s);
        return q.next() ? q.value(0).toInt() : -1;
    };
    // the unit number the login leaves in the configuration (the main window read cfg.ini)
    m_fix.shell->config.unitid = m_fix.unit;
    TEditor bill({SaleBill});
    // "打印设计" opens its menu below itself, not over itself
    auto *button = bill.page->findChild<QPushButton *>(u"btnPrintDesign"_s);
    QTest::mouseClick(button, Qt::LeftButton);
    QMenu *menu = bill.page->templateMenu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(menu->geometry().top() >= button->mapToGlobal(QPoint(0, button->height())).y() ||
            menu->geometry().bottom() <= button->mapToGlobal(QPoint(0, 0)).y());
    menu->hide();

    // saved in the designer: stored here and sent to the service at once (the upload marks the
    // row stored when the service has accepted it)
    ModalAnswers answers;
    answers.driveNext([](QDialog &designer) {
        auto *save = designer.findChild<QAction *>(u"actSave"_s);
        QVERIFY(save);
        save->trigger();
        designer.reject();
    });
    menu->findChild<QAction *>(u"actDesignReport"_s)->trigger();
    QCOMPARE(answers.dialogsRun(), 1);
    QVERIFY(m_fix.settle());
    QCOMPARE(localFlag(), 0); // the service accepted it
    bill.close();
}

void TestBatchInfoEdit::printSavesAndShowsTheIssuedNumber()
{
    ModalAnswers answers;
    QString shownNumber;
    answers.driveNext([&](QDialog &preview) {
        shownNumber = TShellObjects::instance()
                          ->formManager()
                          .page(u"增加采购"_s)
                          ->findChild<QLineEdit *>(u"edtBatchNo"_s)
                          ->text();
        preview.reject();
    });
    TEditor bill({PurchaseBill});
    bill.pickCustomer(u"LJPF"_s);
    bill.scan(u"000002"_s);
    QTest::mouseClick(bill.page->btnPrint(), Qt::LeftButton);
    QVERIFY(!bill.page->btnPrint()->isEnabled()); // both buttons wait for the reply
    QVERIFY(!bill.page->btnSave()->isEnabled());
    m_fix.shell->statusIntf.MarkRefreshed(u"goodsbatch"_s);
    QVERIFY(QTest::qWaitFor([&] { return answers.dialogsRun() == 1; }, 20000));
    QVERIFY2(shownNumber.startsWith(u"CG"_s), qPrintable(shownNumber));
    // printing saved the bill: said so, and the bill lists reload when next shown
    QCOMPARE(toastText(), u"保存成功：%1"_s.arg(shownNumber));
    QVERIFY(m_fix.shell->statusIntf.IsChanged(u"goodsbatch"_s));
    // then the next bill, as after a save
    QVERIFY(QTest::qWaitFor([&] { return bill.cell(0, u"goodsid"_s).isEmpty(); }, 5000));
    QVERIFY(bill.page->btnPrint()->isEnabled());
}

void TestBatchInfoEdit::existingBillMovesStockByDifferences()
{
    // a stored purchase of 4 × G1, 5 × G2, 6 × G3
    TEditor bill({PurchaseBill});
    bill.page->cbContinue()->setChecked(false);
    bill.pickCustomer(u"HFWJ"_s);
    for (const QString &code : {u"000001"_s, u"000002"_s, u"000003"_s})
        bill.scan(code);
    bill.typeCell(0, u"goodsnum"_s, u"4"_s);
    bill.typeCell(1, u"goodsnum"_s, u"5"_s);
    bill.typeCell(2, u"goodsnum"_s, u"6"_s);
    QVERIFY(bill.save());
    QVERIFY(bill.closed());
    QVERIFY(m_fix.settle());
    const QString id = savedBill(PurchaseBill, u"华丰五金"_s);
    const double g1 = m_fix.serviceStock(u"G1"_s), g2 = m_fix.serviceStock(u"G2"_s),
                 g3 = m_fix.serviceStock(u"G3"_s);

    // edited: G1 deleted, G3 moved up, G2 changed to 7
    TEditor edit({PurchaseBill, id});
    QVERIFY(edit.loaded());
    QVERIFY(QTest::qWaitFor([&] { return edit.cell(0, u"goodsid"_s) == u"G1"_s; }, 10000));
    edit.lines().setCurrentRow(0);
    QTest::mouseClick(edit.page->findChild<QPushButton *>(u"btnDelLine"_s), Qt::LeftButton);
    edit.lines().setCurrentRow(1);
    QTest::mouseClick(edit.page->findChild<QPushButton *>(u"btnMoveUp"_s), Qt::LeftButton);
    QCOMPARE(edit.lines().currentRow(), 0);
    edit.typeCell(1, u"goodsnum"_s, u"7"_s);
    QCOMPARE(edit.page->totalBox()->text(), u"158"_s); // 6 × 3 + 7 × 20
    QVERIFY(edit.save());
    QVERIFY(edit.closed());
    QVERIFY(m_fix.settle());
    QCOMPARE(m_fix.serviceStock(u"G1"_s), g1 - 4);
    QCOMPARE(m_fix.serviceStock(u"G2"_s), g2 + 2);
    QCOMPARE(m_fix.serviceStock(u"G3"_s), g3);

    TEditor again({PurchaseBill, id});
    QVERIFY(again.loaded());
    QVERIFY(QTest::qWaitFor([&] { return again.cell(0, u"goodsid"_s) == u"G3"_s; }, 10000));
    QCOMPARE(again.cell(1, u"goodsid"_s), u"G2"_s);
    QCOMPARE(again.cell(1, u"goodsnum"_s), u"7"_s);
    QCOMPARE(again.page->lines().goodsLineCount(), 2);

    // printed unchanged: the preview, and the bill stays open, not saved again
    ModalAnswers answers;
    answers.driveNext([](QDialog &preview) { preview.reject(); });
    m_fix.shell->statusIntf.MarkRefreshed(u"goodsbatch"_s);
    QTest::mouseClick(again.page->btnPrint(), Qt::LeftButton);
    QCOMPARE(answers.dialogsRun(), 1);
    QCOMPARE(m_fix.shell->runner->inFlight(), 0);
    QVERIFY(!m_fix.shell->statusIntf.IsChanged(u"goodsbatch"_s));
    QTest::qWait(50);
    QVERIFY(!again.page->isClosed());
    QVERIFY(again.page->btnSave()->isEnabled());
}

void TestBatchInfoEdit::badInputIsRefused()
{
    ModalAnswers answers;
    TEditor bill({SaleBill});
    // goods before a counterpart
    bill.scan(u"000001"_s);
    QTRY_COMPARE(answers.texts(), QStringList{u"请先选择供应商或客户!"_s});
    QVERIFY(bill.cell(0, u"goodsid"_s).isEmpty());
    // a quantity on a blank line
    answers.clear();
    bill.pickCustomer(u"HFWJ"_s);
    bill.typeCell(0, u"goodsnum"_s, u"3"_s);
    QTRY_COMPARE(answers.texts(), QStringList{u"请先双击列表选择商品，再输入数量或价格！"_s});
    QVERIFY(bill.cell(0, u"goodsnum"_s).isEmpty());
    // a code that matches nothing: the toast names it, the box is emptied
    bill.scan(u"nothing'here"_s);
    QCOMPARE(toastText(), u"没有找到商品[nothing'here]"_s);
    QVERIFY(bill.page->goodsInput()->text().isEmpty());
    // text and huge numbers in the cells
    answers.clear();
    bill.scan(u"000001"_s);
    bill.typeCell(0, u"goodsprice"_s, u"abc"_s);
    bill.typeCell(0, u"goodsnum"_s, u"1e300"_s);
    QTRY_COMPARE(answers.texts(), (QStringList{u"[abc]不是有效的数字！"_s,
                                               u"金额超出范围，请检查数量、价格和折扣！"_s}));
    QCOMPARE(bill.cell(0, u"goodsprice"_s), u"2.5"_s);
    QCOMPARE(bill.cell(0, u"goodsnum"_s), u"1"_s);
}

void TestBatchInfoEdit::refusedLinesKeepTheBillEditable()
{
    // a reader may not write: the service refuses the lines and nothing is stored
    QVERIFY(m_fix.save(u"userinfo"_s, {m_fix.row(u"U-READER"_s, {{u"username"_s, u"reader"_s},
                                                                 {u"userpwd"_s, u"read-pass1"_s},
                                                                 {u"userright"_s, 2}})}));
    QVERIFY(m_fix.login(u"reader"_s, u"read-pass1"_s));
    const double g1 = m_fix.serviceStock(u"G1"_s);
    ModalAnswers answers;
    {
        TEditor bill({PurchaseBill});
        bill.pickCustomer(u"LJPF"_s);
        bill.scan(u"000001"_s);
        bill.typeCell(0, u"goodsnum"_s, u"3"_s);
        QVERIFY(bill.save());
        QTRY_COMPARE(answers.boxes().size(), 1);
        QVERIFY(!bill.page->isClosed());
        QVERIFY(bill.page->btnSave()->isEnabled());
        QVERIFY(bill.page->btnPrint()->isEnabled());
        QVERIFY(bill.page->isEnabled());
        QCOMPARE(bill.cell(0, u"goodsnum"_s), u"3"_s);
        QCOMPARE(m_fix.serviceStock(u"G1"_s), g1);
        QVERIFY(
            m_fix.select(u"goodsbatch"_s, {{u"id"_s, bill.page->header().text(u"id")}}).isEmpty());
    }
    QVERIFY(m_fix.login(docfix::User, docfix::Password));
}

void TestBatchInfoEdit::serviceLostBetweenLinesAndHeader()
{
    const double g3 = m_fix.serviceStock(u"G3"_s);
    ModalAnswers answers;
    TEditor bill({PurchaseBill});
    bill.page->cbContinue()->setChecked(false);
    bill.pickCustomer(u"LJPF"_s);
    bill.scan(u"000003"_s);
    bill.typeCell(0, u"goodsnum"_s, u"5"_s);
    // the service goes away the moment the lines' reply is handled, before the header leaves
    QMetaObject::Connection cut = connect(
        m_fix.shell->runner.get(), &TRequestRunner::delivered, this,
        [&](const QString &busi) {
            if (busi == u"savetable"_s)
                m_fix.service.kill();
        },
        Qt::DirectConnection);
    QVERIFY(bill.save());
    disconnect(cut);
    // one box that says the bill is not saved, not the bare "无法连接服务器！"
    QTRY_COMPARE(answers.texts().size(), 1);
    QVERIFY2(answers.texts().first().startsWith(u"无法连接服务器！"_s) &&
                 answers.texts().first().contains(u"本单据未保存"_s),
             qPrintable(answers.texts().first()));
    QVERIFY(bill.page->btnSave()->isEnabled());
    QVERIFY(!bill.page->isClosed());
    // the tab says so, and neither 取消 nor closing the tab nor the program drops it unasked
    TFormManager &manager = TShellObjects::instance()->formManager();
    const int tab = manager.tabBar()->currentIndex();
    QCOMPARE(manager.tabBar()->tabText(tab), bill.caption);
    auto *mark = qobject_cast<QLabel *>(manager.tabBar()->tabButton(tab, QTabBar::LeftSide));
    QVERIFY(mark && mark->text() == u"未保存"_s);
    answers.clear();
    QTest::mouseClick(bill.page->btnCancel(), Qt::LeftButton);
    manager.CloseSelectedTab();
    QVERIFY(!m_main->close());
    QCOMPARE(answers.texts(), QStringList(3, u"本页的保存没有完成，数据未保存。确定要放弃吗？"_s));
    QTest::qWait(int(TBaseInfoForm::ClosePageSeconds * 1000) + 200);
    QVERIFY(!bill.page->isClosed() && m_main->isVisible());

    // back again: saving once more stores the bill and moves the stock once
    QVERIFY(m_fix.service.start());
    TServiceEndpoint endpoint = m_fix.shell->runner->endpoint();
    endpoint.host = u"127.0.0.1:%1"_s.arg(m_fix.service.port());
    m_fix.shell->runner->setEndpoint(endpoint);
    QVERIFY(bill.save());
    QVERIFY(bill.closed());
    QCOMPARE(m_fix.serviceStock(u"G3"_s), g3 + 5);
    QCOMPARE(answers.texts().size(), 3); // a completed save leaves without a question
    // and once more, as after a reply that never came: the stock stays
    TEditor same({PurchaseBill, savedBill(PurchaseBill, u"李记批发"_s)});
    QVERIFY(same.loaded());
    QVERIFY(QTest::qWaitFor([&] { return same.cell(0, u"goodsid"_s) == u"G3"_s; }, 10000));
    same.page->header().edit();
    same.page->header().setValue(u"batchdesc", u"再次保存"_s);
    QVERIFY(same.save());
    QVERIFY(same.closed());
    QVERIFY(m_fix.settle());
    QCOMPARE(m_fix.serviceStock(u"G3"_s), g3 + 5);
}

void TestBatchInfoEdit::cancelAsksBeforeDroppingAFilledBill()
{
    ModalAnswers answers;
    TEditor bill({SaleBill});
    // an untouched bill goes at once
    QVERIFY(!bill.page->HasUnsavedWork());
    bill.pickCustomer(u"LJPF"_s);
    bill.scan(u"000002"_s);
    bill.typeCell(0, u"goodsnum"_s, u"4"_s);
    // No keeps the lines as typed
    QTest::mouseClick(bill.page->btnCancel(), Qt::LeftButton);
    QCOMPARE(answers.texts(), QStringList{u"本页的修改还没有保存。确定要放弃吗？"_s});
    QTest::qWait(int(TBaseInfoForm::ClosePageSeconds * 1000) + 200);
    QVERIFY(!bill.page->isClosed());
    QCOMPARE(bill.cell(0, u"goodsnum"_s), u"4"_s);
    // Yes drops it
    answers.answerNext(QMessageBox::Yes);
    QTest::mouseClick(bill.page->btnCancel(), Qt::LeftButton);
    QVERIFY(bill.closed());
    QCOMPARE(answers.texts().size(), 2);
    // an untouched new bill closes without a question
    TEditor empty({SaleBill});
    QTest::mouseClick(empty.page->btnCancel(), Qt::LeftButton);
    QVERIFY(empty.closed());
    QCOMPARE(answers.texts().size(), 2);
}

void TestBatchInfoEdit::cancelledSaveKeepsTheBillToSaveAgain()
{
    ModalAnswers answers;
    TWaitDlgForm &wait = TShellObjects::instance()->waitDlg();
    wait.setCancelDelay(200);
    const double g1 = m_fix.serviceStock(u"G1"_s);
    TEditor bill({PurchaseBill});
    bill.page->cbContinue()->setChecked(false);
    bill.pickCustomer(u"LJPF"_s);
    bill.scan(u"000001"_s);
    bill.typeCell(0, u"goodsnum"_s, u"2"_s);
    // the service freezes: the person gives up waiting
    const qint64 pid = m_fix.service.process()->processId();
    ::kill(pid_t(pid), SIGSTOP);
    QTest::mouseClick(bill.page->btnSave(), Qt::LeftButton);
    QTRY_VERIFY(wait.cancelButton()->isVisible());
    QCOMPARE(wait.shownPage(), bill.page.data());
    QTest::mouseClick(wait.cancelButton(), Qt::LeftButton);
    ::kill(pid_t(pid), SIGCONT);
    QTRY_COMPARE(answers.texts().size(), 1);
    QVERIFY(answers.texts().first().contains(u"保存的结果不知道"_s));
    QVERIFY(!bill.page->isSaving() && bill.page->btnSave()->isEnabled());
    QVERIFY(bill.page->isEnabled() && !bill.page->isClosed());
    QVERIFY(bill.page->lastSaveFailed());
    // saving again stores the bill once, whatever became of the first request
    QVERIFY(bill.save());
    QVERIFY(bill.closed());
    QVERIFY(m_fix.settle());
    QCOMPARE(m_fix.serviceStock(u"G1"_s), g1 + 2);
    QCOMPARE(answers.texts().size(), 1);
    wait.setCancelDelay(TWaitDlgForm::CancelAfterMs);
}

void TestBatchInfoEdit::fiveHundredLines()
{
    // 500 goods on the service and in the local copy
    QJsonArray goods;
    for (int i = 0; i < 500; ++i)
        goods.append(m_fix.row(u"M%1"_s.arg(i, 3, 10, QChar(u'0')),
                               {{u"goodsno"_s, u"9%1"_s.arg(i, 5, 10, QChar(u'0'))},
                                {u"goodsname"_s, u"物料%1"_s.arg(i)},
                                {u"goodspricein"_s, 1.0}}));
    QVERIFY(m_fix.save(u"goodsinfo"_s, goods));
    QVERIFY(m_fix.download(u"goodsinfo"_s));
    TEditor bill({PurchaseBill});
    bill.page->cbContinue()->setChecked(false);
    bill.pickCustomer(u"LJPF"_s);
    for (int i = 0; i < 500; ++i)
        bill.scan(u"9%1"_s.arg(i, 5, 10, QChar(u'0')));
    QCOMPARE(bill.page->lines().goodsLineCount(), 500);
    QCOMPARE(bill.page->totalBox()->text(), u"500"_s);
    QVERIFY(bill.save());
    QVERIFY(bill.closed());
    // reopened with every line, in order, although the service pages its replies
    TEditor again({PurchaseBill, savedBill(PurchaseBill, u"李记批发"_s)});
    QVERIFY(again.loaded());
    QVERIFY(QTest::qWaitFor([&] { return again.page->lines().goodsLineCount() == 500; }, 20000));
    QCOMPARE(again.cell(0, u"goodsname"_s), u"物料0"_s);
    QCOMPARE(again.cell(499, u"goodsname"_s), u"物料499"_s);
}

// What was paid starts at the total and follows it, a cash sale in one step, until the person
// types in it; a value outside 0 and the total is refused with the typed text kept.
void TestBatchInfoEdit::paidFollowsTheTotalUntilTyped()
{
    TEditor purchase({PurchaseBill});
    QCOMPARE(purchase.page->paidLabel()->text(), u"本次付款"_s);
    TEditor bill({SaleBill});
    QCOMPARE(bill.page->paidLabel()->text(), u"本次收款"_s);
    bill.pickCustomer(u"HFWJ"_s);
    bill.scan(u"000001"_s);
    QCOMPARE(bill.page->paidBox()->text(), u"2.5"_s);
    bill.typeCell(0, u"goodsnum"_s, u"4"_s);
    QCOMPARE(bill.page->paidBox()->text(), u"10"_s);
    QCOMPARE(bill.page->owedLabel()->text(), u"欠款 0.00"_s);

    bill.page->paidBox()->setFocus();
    bill.page->paidBox()->selectAll();
    TypeText(bill.page->paidBox(), u"3"_s);
    QCOMPARE(bill.page->owedLabel()->text(), u"欠款 7.00"_s);
    bill.typeCell(0, u"goodsnum"_s, u"6"_s); // typed once, it stays
    QCOMPARE(bill.page->paidBox()->text(), u"3"_s);
    QCOMPARE(bill.page->owedLabel()->text(), u"欠款 12.00"_s);

    const struct
    {
        QString typed, refusal;
    } refused[] = {{u"-1"_s, u"本次收款不能小于0！"_s},
                   {u"15.01"_s, u"本次收款不能大于单据金额15.00！"_s},
                   {u"三元"_s, u"本次收款[三元]不是有效的数字！"_s}};
    for (const auto &[typed, refusal] : refused) {
        ModalAnswers answers;
        bill.page->paidBox()->selectAll();
        TypeText(bill.page->paidBox(), typed);
        QVERIFY(bill.save());
        QTRY_COMPARE(answers.texts(), QStringList{refusal});
        QCOMPARE(m_fix.shell->runner->inFlight(), 0);
        QVERIFY(!bill.page->isClosed());
        QCOMPARE(bill.page->paidBox()->text(), typed);
        QCOMPARE(bill.cell(0, u"goodsnum"_s), u"6"_s);
    }
}

double TestBatchInfoEdit::localBalance(const QString &custId)
{
    QSqlQuery q =
        m_fix.shell->dataIntf.Select(u"select custbal from custinfo where id=?"_s, {custId});
    return q.next() ? q.value(0).toDouble() : -12345;
}

// A sale on credit leaves what was not paid owed by the customer, in the local copy once the
// save's download has come; reopened, the bill keeps what was paid. A bill stored without
// what was paid (an older program's) shows as paid in full.
void TestBatchInfoEdit::creditSaleLeavesTheCustomerOwing()
{
    QVERIFY(m_fix.download(u"custinfo"_s));
    const double before = localBalance(u"C1"_s);
    QString id;
    {
        TEditor bill({SaleBill});
        bill.page->cbContinue()->setChecked(false);
        bill.pickCustomer(u"HFWJ"_s);
        bill.scan(u"000003"_s);
        bill.typeCell(0, u"goodsnum"_s, u"3"_s); // 15.00
        bill.page->paidBox()->setFocus();
        bill.page->paidBox()->selectAll();
        TypeText(bill.page->paidBox(), u"5"_s);
        id = bill.page->header().text(u"id");
        QVERIFY(bill.save());
        QVERIFY(bill.closed());
    }
    QVERIFY(m_fix.settle());
    const QJsonObject stored = m_fix.select(u"goodsbatch"_s, {{u"id"_s, id}})[0].toObject();
    QCOMPARE(stored[u"occuramt"].toDouble(), 15.0);
    QCOMPARE(stored[u"payamt"].toDouble(), 5.0);
    QCOMPARE(localBalance(u"C1"_s), before + 10);

    TEditor again({SaleBill, id});
    QVERIFY(again.loaded());
    QVERIFY(QTest::qWaitFor([&] { return again.cell(0, u"goodsid"_s) == u"G3"_s; }, 10000));
    QCOMPARE(again.page->paidBox()->text(), u"5"_s);
    QCOMPARE(again.page->owedLabel()->text(), u"欠款 10.00"_s);
    again.typeCell(0, u"goodsnum"_s, u"4"_s); // on credit, what was paid stays
    QCOMPARE(again.page->paidBox()->text(), u"5"_s);
    QCOMPARE(again.page->owedLabel()->text(), u"欠款 15.00"_s);
    again.close();

    QVERIFY(m_fix.save(u"goodsbatch"_s, {m_fix.row(u"B-OLD"_s, {{u"reptype"_s, SaleBill},
                                                                {u"custid"_s, u"C2"_s},
                                                                {u"custname"_s, u"李记批发"_s},
                                                                {u"busidate"_s, u"2026-01-05"_s},
                                                                {u"occuramt"_s, 42.0}})}));
    TEditor old({SaleBill, u"B-OLD"_s});
    QVERIFY(old.loaded());
    QCOMPARE(old.page->paidBox()->text(), u"42"_s);
    QCOMPARE(old.page->owedLabel()->text(), u"欠款 0.00"_s);
    QVERIFY(!old.page->HasUnsavedWork());
}

QTEST_MAIN(TestBatchInfoEdit)
#include "tst_batchinfoedit.moc"
