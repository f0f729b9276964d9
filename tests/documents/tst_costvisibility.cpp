// Who sees costs, against the real service on one computer: the administrator ticks 隐藏成本
// for a clerk on the users page; the clerk logs in and finds no purchase price or cost in any
// place the program shows one; the administrator logs in again on the same computer and gets
// the goods with their costs back.
#include "common/rowkinds.h"
#include "common/wirefields.h"
#include "documents/billfields.h"
#include "documents/documentpages.h"
#include "documentsfixture.h"
#include "grid/datagrid.h"
#include "grid/exportdata.h"
#include "grid/gridmodel.h"
#include "grid/gridsetupform.h"
#include "masterdata/masterlistform.h"
#include "masterdata/masterpages.h"
#include "masterdata/pickform.h"
#include "masterdata/userinfoform.h"
#include "masterdata/wndintf.h"
#include "printing/billdatasets.h"
#include "printing/reportdata.h"
#include "shell/mainform.h"
#include "sync/localcosts.h"

#include <QAction>
#include <QTableView>

namespace {

const QString Clerk = u"clerk"_s;
const QString ClerkPassword = u"pw-clerk1"_s;

bool idle(TBaseInfoForm *page)
{
    return QTest::qWaitFor([&] { return !page->isWaiting(); }, 20000);
}

} // namespace

class TestCostVisibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void usersPageSavesTheFlag();
    void clerkSeesNoCostAnywhere();
    void costSeerGetsTheGoodsWholeAgain();

private:
    TBaseInfoForm *open(const QString &formClass, const QString &caption);
    // Purchase prices and costs left in the local goods rows.
    int localCosts();

    TDocumentsFixture m_fix;
    std::unique_ptr<TMainForm> m_main;
};

void TestCostVisibility::initTestCase()
{
    QVERIFY(m_fix.start());
    TPageRegistry &registry = m_fix.shell->shell->formManager().registry();
    RegisterMasterDataPages(registry);
    RegisterDocumentPages(registry);
    m_main = std::make_unique<TMainForm>();
    m_main->resize(1100, 760);
    m_main->show();
    QVERIFY(m_fix.download(u"goodsinfo"_s));
    QCOMPARE(localCosts(), docfix::Goods.size());
}

void TestCostVisibility::cleanupTestCase()
{
    m_main.reset();
    WithholdCosts(false);
}

TBaseInfoForm *TestCostVisibility::open(const QString &formClass, const QString &caption)
{
    auto *page = qobject_cast<TBaseInfoForm *>(m_main->OpenPageWith(formClass, caption));
    return page && idle(page) && m_fix.settle() ? page : nullptr;
}

int TestCostVisibility::localCosts()
{
    QSqlQuery q = m_fix.shell->dataIntf.Select(
        u"select count(*) from goodsinfo where goodspricein is not null or goodscost is not null"_s);
    return q.next() ? q.value(0).toInt() : -1;
}

// The flag is a check box the administrator ticks; the row saves with the others.
void TestCostVisibility::usersPageSavesTheFlag()
{
    auto *page = qobject_cast<TUserInfoForm *>(open(u"TUserInfoForm"_s, u"用户管理"_s));
    QVERIFY(page);
    TDataGrid *grid = page->grid();
    QCOMPARE(grid->title(u"hidecost"_s), u"隐藏成本"_s);
    QVERIFY(grid->gridModel()->isCheckColumn(grid->columnOf(u"hidecost")));
    page->RzToolbarButton1Click();
    TMemTable &users = page->users();
    users.edit();
    users.setValue(u"username", Clerk);
    users.setValue(u"userpwd", ClerkPassword);
    users.post();
    const QModelIndex tick = grid->model()->index(users.currentRow(), grid->columnOf(u"hidecost"));
    QVERIFY(grid->model()->setData(tick, Qt::Checked, Qt::CheckStateRole));
    ModalAnswers answers;
    page->btnSaveClick();
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts(), QStringList{u"保存成功"_s}, 20000);

    const QJsonArray stored = m_fix.select(u"userinfo"_s, {{u"username"_s, Clerk}});
    QCOMPARE(stored.size(), 1);
    QCOMPARE(JsonInteger(stored.at(0)[u"hidecost"]), 1);
    const QJsonArray boss = m_fix.select(u"userinfo"_s, {{u"username"_s, docfix::User}});
    QCOMPARE(JsonInteger(boss.at(0)[u"hidecost"]), 0);
    page->close();
}

// Every place that shows a purchase price or a cost, checked for the clerk: each must be
// empty or hidden, and stay so when the clerk asks to show it.
void TestCostVisibility::clerkSeesNoCostAnywhere()
{
    QVERIFY(m_fix.login(Clerk, ClerkPassword));
    QVERIFY(m_fix.settle());
    QVERIFY(!m_fix.shell->curUser.SeesCost());
    QVERIFY(LocalCostsCleared(m_fix.shell->dataIntf));

    auto *goodsList = qobject_cast<TMasterListForm *>(open(u"TGoodsListForm"_s, u"商品资料"_s));
    QVERIFY(goodsList);
    TDataGrid *goodsGrid = goodsList->grid();
    goodsGrid->setFieldVisible(u"goodspricein"_s, true); // as 显示(&V) would
    TGridSetupForm *setup = ShowGridSetup(goodsList, *goodsGrid);
    goodsList->AddNewActionExecute();
    auto *editor = qobject_cast<TBaseInfoForm *>(
        m_fix.shell->shell->formManager().page(goodsList->family().addCaption));
    QVERIFY(editor);
    TWndIntf::instance().ShowGoodsPick(goodsList, QPoint(10, 10), goodsList, {});
    QTableView *pick = TWndIntf::instance().goodsSelect()->findChild<QTableView *>();
    QVERIFY(pick);

    // a bill's lines with a stamped cost, as the bill editor's grid and its print take them
    TMemTable lines;
    lines.setFieldDefs(BillLineFields());
    lines.append();
    lines.setValue(u"goodscost", 4.0);
    lines.setValue(u"goodsprice", 10.0);
    lines.post();
    TDataGrid lineGrid;
    lineGrid.setTable(&lines);
    QList<TGridColumn> lineColumns = BillLineColumns();
    lineColumns.append({u"goodscost"_s, u"成本价"_s, 60, true, true});
    lineGrid.setColumns(lineColumns);
    TMemTable header;
    const TReportDataset printedLines = BillDatasets(header, lines).at(1);

    const QStringList exported = GridExportData(*goodsGrid, u"商品列表"_s).titles;
    const QList<std::pair<QString, bool>> shown{
        {u"goods list 进价 column"_s, goodsGrid->isFieldVisible(u"goodspricein"_s)},
        {u"goods list 成本价 column"_s, goodsGrid->isFieldVisible(u"goodscost"_s)},
        {u"exported 进价"_s, exported.contains(u"进价"_s)},
        {u"column setup offers 进价"_s, setup->columns().locate(u"FieldName", u"goodspricein"_s)},
        {u"goods editor 进价 field"_s, editor->findChild<QWidget *>(u"goodspricein"_s) != nullptr},
        {u"pick-list 进价 column"_s, !pick->isColumnHidden(4)},
        {u"bill line 成本价 column"_s, lineGrid.isFieldVisible(u"goodscost"_s)},
        {u"print field 商品.goodscost"_s, printedLines.fieldFor(u"goodscost"_s) >= 0},
        {u"print field 商品.goodspricein"_s, printedLines.fieldFor(u"goodspricein"_s) >= 0},
        {u"local goods costs"_s, localCosts() > 0},
        {u"menu 商品采购"_s, m_main->entryAction(u"商品采购"_s)->isVisible()},
        {u"menu 采购退货"_s, m_main->entryAction(u"采购退货"_s)->isVisible()},
        {u"menu 采购查询"_s, m_main->entryAction(u"采购查询"_s)->isVisible()},
        {u"menu 采购明细"_s, m_main->entryAction(u"采购明细"_s)->isVisible()},
        {u"menu 毛利"_s, m_main->entryAction(u"毛利"_s)->isVisible()},
        {u"home board 毛利"_s, !m_main->findChild<QWidget *>(u"lb_MarginAction"_s)->isHidden()},
    };
    for (const auto &[place, showsCost] : shown)
        QVERIFY2(!showsCost, qPrintable(place));
    // what the clerk may see is still there
    QVERIFY(goodsGrid->isFieldVisible(u"goodspriceout"_s));
    QVERIFY(printedLines.fieldFor(u"goodsprice"_s) >= 0);
    QVERIFY(m_main->entryAction(u"商品销售"_s)->isVisible());
    QVERIFY(setup->columns().locate(u"FieldName", u"goodspriceout"_s));

    // an entry reached anyway (a shortcut, a link) says why and opens nothing
    ModalAnswers answers;
    m_main->RunEntry(u"毛利"_s);
    QTRY_COMPARE(answers.texts(), QStringList{u"您的账号不能查看进价和成本！"_s});
    QVERIFY(!m_fix.shell->shell->formManager().page(u"毛利"_s));
    TWndIntf::instance().goodsSelect()->hide();
}

// The administrator logs in on the clerk's computer: the goods come down whole, with their
// purchase prices and costs, and every place shows them again.
void TestCostVisibility::costSeerGetsTheGoodsWholeAgain()
{
    QVERIFY(LocalCostsCleared(m_fix.shell->dataIntf));
    // the clerk logs out: his pages close, the list's layout saved as he left it
    TFormManager &pages = m_fix.shell->shell->formManager();
    pages.ShowLoginState();
    QTRY_VERIFY(!pages.page(u"商品资料"_s));
    QVERIFY(m_fix.login(docfix::User, docfix::Password));
    QVERIFY(m_fix.settle());
    QVERIFY(!LocalCostsCleared(m_fix.shell->dataIntf));
    QCOMPARE(localCosts(), docfix::Goods.size());
    QSqlQuery price = m_fix.shell->dataIntf.Select(
        u"select goodspricein from goodsinfo where id=?"_s, {docfix::Goods.first().id});
    QVERIFY(price.next());
    QCOMPARE(price.value(0).toDouble(), docfix::Goods.first().pricein);

    // the clerk's session closed the list with the column hidden by right: the layout it left
    // does not hide it from the administrator
    auto *goodsList = qobject_cast<TMasterListForm *>(open(u"TGoodsListForm"_s, u"商品资料"_s));
    QVERIFY(goodsList);
    QVERIFY(goodsList->grid()->isFieldVisible(u"goodspricein"_s));
    QVERIFY(m_main->entryAction(u"毛利"_s)->isVisible());
    QVERIFY(!m_main->findChild<QWidget *>(u"lb_MarginAction"_s)->isHidden());
}

QTEST_MAIN(TestCostVisibility)
#include "tst_costvisibility.moc"
