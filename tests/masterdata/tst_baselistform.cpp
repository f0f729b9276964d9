// The page bar and the order text of the paged list base, without a service.
#include "masterdata/masterlistform.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

class TstBaseListForm : public QObject
{
    Q_OBJECT

private slots:
    void pageBar_data();
    void pageBar();
    void orderText();
    void actionsAndCaptions();
};

// Each row gives the page object's records, zero-based pageindex and pagenum, then what the bar
// must show. The enabled text holds one character per button in first, previous, next, last order.
// For example "1100" on the last of three pages means only first and previous can be clicked.
void TstBaseListForm::pageBar_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("pageindex");
    QTest::addColumn<int>("pagenum");
    QTest::addColumn<bool>("barShown");
    QTest::addColumn<QString>("info");    // empty: hidden
    QTest::addColumn<QString>("enabled"); // first, previous, next, last as 0/1
    // With a single page the panel is hidden while the label inside it keeps its own shown state,
    // so its text is still compared.
    QTest::newRow("one page") << 25 << 0 << 1 << false << QStringLiteral("25条记录  第1页  共1页")
                              << QStringLiteral("0000");
    // With no records pagenum is 0, and the label itself is hidden as well as the panel.
    QTest::newRow("no records") << 0 << 0 << 0 << false << QString() << QStringLiteral("0000");
    QTest::newRow("first of three")
        << 25 << 0 << 3 << true << QStringLiteral("25条记录  第1页  共3页")
        << QStringLiteral("0011");
    QTest::newRow("middle") << 250 << 1 << 3 << true << QStringLiteral("250条记录  第2页  共3页")
                            << QStringLiteral("1111");
    QTest::newRow("last") << 250 << 2 << 3 << true << QStringLiteral("250条记录  第3页  共3页")
                          << QStringLiteral("1100");
}

void TstBaseListForm::pageBar()
{
    QFETCH(int, records);
    QFETCH(int, pageindex);
    QFETCH(int, pagenum);
    QFETCH(bool, barShown);
    QFETCH(QString, info);
    QFETCH(QString, enabled);
    TGoodsListForm list;
    // The form is shown first because isVisible on the panel depends on every parent being shown;
    // on a form that was never shown it would always be false.
    list.show();
    list.ApplyPageInfo({{QStringLiteral("records"), records},
                        {QStringLiteral("pageindex"), pageindex},
                        {QStringLiteral("pagenum"), pagenum},
                        {QStringLiteral("pagesize"), 100}});
    QCOMPARE(list.pagePanel()->isVisible(), barShown);
    // isHidden reads only the label's own flag, not its parents', so this holds even when the
    // panel around it is hidden for a single page.
    QCOMPARE(!list.pageInfo()->isHidden(), !info.isEmpty());
    if (!info.isEmpty())
        QCOMPARE(list.pageInfo()->text(), info);
    QString state;
    // The button states are joined into one string in the same order as the data column, so a
    // single comparison covers all four buttons.
    for (const char *name : {"btnFirstPage", "btnPrevPage", "btnNextPage", "btnLastPage"})
        state += list.findChild<QPushButton *>(QLatin1String(name))->isEnabled() ? u'1' : u'0';
    QCOMPARE(state, enabled);
    // every other member of the page object goes back unchanged
    QCOMPARE(list.pageObject().value(QStringLiteral("pagesize")).toInt(), 100);
}

// Ascending order text is the field and one space, descending adds "DESC" and two spaces. An empty
// field gives empty text whatever the direction. The list's sort clicks put these exact strings
// into queryParam.orderby.
void TstBaseListForm::orderText()
{
    QCOMPARE(TBaseListForm::OrderText(QStringLiteral("goodsno"), false),
             QStringLiteral("goodsno "));
    QCOMPARE(TBaseListForm::OrderText(QStringLiteral("goodsno"), true),
             QStringLiteral("goodsno DESC  "));
    QCOMPARE(TBaseListForm::OrderText(QString(), true), QString());
}

// Captions are compared with their "&" mnemonics, so a changed shortcut letter fails here as well.
void TstBaseListForm::actionsAndCaptions()
{
    TCustListForm list;
    const QList<std::pair<TBaseListForm::ActionId, QString>> expected{
        {TBaseListForm::AddNewAction, QStringLiteral("增加(&N)")},
        {TBaseListForm::PrintPreviewAction, QStringLiteral("打印预览")},
        {TBaseListForm::ExportAction, QStringLiteral("导出(&O)")},
        {TBaseListForm::RefreshAction, QStringLiteral("同步(&R)")},
        {TBaseListForm::CustomizeViewAction, QStringLiteral("显示(&V)")},
        {TBaseListForm::CheckAction, QStringLiteral("审核")}};
    for (const auto &[id, caption] : expected)
        QCOMPARE(list.action(id)->text(), caption);
    QCOMPARE(list.action(TBaseListForm::CustomizeViewAction)->toolTip(),
             QStringLiteral("设置显示列"));
    QCOMPARE(list.findChild<QPushButton *>(QStringLiteral("btnNextPage"))->text(),
             QStringLiteral(" 下一页"));
    // The customer list sets its table name and its default order by the customer number before
    // any query is run.
    QCOMPARE(list.tableName, QStringLiteral("custinfo"));
    QCOMPARE(list.queryParam.orderby, QStringLiteral("custno"));
}

QTEST_MAIN(TstBaseListForm)
#include "tst_baselistform.moc"
