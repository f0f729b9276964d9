// The customer and goods pick-lists over the local database, typed into as a user would.
#include "common/memtable.h"
#include "common/rowid.h"
#include "masterdata/masterfamily.h"
#include "masterdata/wndintf.h"
#include "masterfixture.h"
#include "store/dataintf.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

// Runs as one QtTest object whose slots execute in declaration order against a single fixture, so
// database rows persist from slot to slot: the earlier slots see only the two customers inserted
// in initTestCase, and the third customer added by customerPickByKeysWithAFreshSearch comes last
// so it cannot disturb their counts.
class TstPickForms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void goodsPickNarrowsAndStaysOpen();
    void customerPickHidesAfterPick();
    void quoteTypedIsHarmless();
    void losingTheFocusHides();
    void customerPickByKeysWithAFreshSearch();

private:
    QStringList shownColumn(TPickForm *pick, const QString &field);
    void pickRow(TPickForm *pick, int row);

    // Shared by every slot; startService and then open must both succeed in initTestCase before
    // any pick form is shown.
    TMasterFixture m_fx;
    // The page parent passed as the caller to each Show*Pick call; the goods test maps its point
    // into the main window to work out where the form should land.
    QWidget *m_caller = nullptr;
};

void TstPickForms::initTestCase()
{
    QVERIFY(m_fx.startService());
    QVERIFY(m_fx.open());
    // rows straight in the local tables, as a synchronisation leaves them
    TDataIntf &data = m_fx.shell().dataIntf;
    // Each tuple is number, name, pinyin code and changeflag; the row with flag 3 is the one the
    // goods test expects to stay hidden, and Q100 lets a typed q match by number as well as by
    // pinyin code.
    const QList<std::tuple<QString, QString, QString, int>> goods{
        {QStringLiteral("000001"), QStringLiteral("青石螺丝"), QStringLiteral("QSLS"), 0},
        {QStringLiteral("000002"), QStringLiteral("铁钉"), QStringLiteral("TD"), 0},
        {QStringLiteral("000003"), QStringLiteral("青铜锁"), QStringLiteral("QTS"), 3},
        {QStringLiteral("Q100"), QStringLiteral("扳手"), QStringLiteral("BS"), 0}};
    for (const auto &[no, name, py, flag] : goods)
        data.InsertRow(QStringLiteral("goodsinfo"), {{QStringLiteral("id"), NewRowId()},
                                                     {QStringLiteral("goodsno"), no},
                                                     {QStringLiteral("goodsname"), name},
                                                     {QStringLiteral("goodspy"), py},
                                                     {QStringLiteral("goodsnum"), 5.5},
                                                     {QStringLiteral("changeflag"), flag}});
    const QList<std::tuple<QString, QString, QString>> customers{
        {QStringLiteral("000001"), QStringLiteral("长江商行"), QStringLiteral("CJSH")},
        {QStringLiteral("000002"), QStringLiteral("黄河公司"), QStringLiteral("HHGS")}};
    for (const auto &[no, name, py] : customers)
        data.InsertRow(QStringLiteral("custinfo"), {{QStringLiteral("id"), NewRowId()},
                                                    {QStringLiteral("custno"), no},
                                                    {QStringLiteral("custname"), name},
                                                    {QStringLiteral("custpy"), py}});
    // Taken only after open succeeds, since the main window and its page parent come from the
    // fixture.
    m_caller = m_fx.main().pageParent();
}

void TstPickForms::cleanupTestCase()
{
    m_fx.close();
}

// Reads the given field of every row the form's model currently holds, in display order, so a
// comparison also checks order and that filtered-out rows are gone.
QStringList TstPickForms::shownColumn(TPickForm *pick, const QString &field)
{
    QStringList values;
    for (int row = 0; row < pick->rows()->rowCount(); ++row)
        values << pick->rows()->value(row, field).toString();
    return values;
}

// Sends a click and then a double-click to the centre of the row's column-1 cell; in the tests
// below each call yields exactly one pick.
void TstPickForms::pickRow(TPickForm *pick, int row)
{
    const QRect cell = pick->grid()->visualRect(pick->rows()->index(row, 1));
    QTest::mouseClick(pick->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(pick->grid()->viewport(), Qt::LeftButton, {}, cell.center());
}

void TstPickForms::goodsPickNarrowsAndStaysOpen()
{
    QStringList picked;
    TWndIntf &entry = TWndIntf::instance();
    // The callback gets the picked row as a TMemTable and records its name; goodsSelect then
    // returns the form that was shown.
    entry.ShowGoodsPick(m_caller, QPoint(10, 10), this,
                        [&picked](const TMemTable &row) { picked << row.text(u"goodsname"); });
    TGoodsSelectForm *pick = entry.goodsSelect();
    QVERIFY(pick && pick->isVisible());
    // The form is a child of the main window, not of the caller, which is why its position is
    // worked out in main-window coordinates.
    QCOMPARE(pick->parentWidget(), &m_fx.main());
    // a little right of and below the caller's point (the offset beyond a page's corner), kept
    // inside the window
    const QPoint wanted = m_caller->mapTo(&m_fx.main(), QPoint(10, 10)) + QPoint(300, 31);
    QCOMPARE(pick->pos(), QPoint(qMin(wanted.x(), m_fx.main().width() - pick->width()),
                                 qMin(wanted.y(), m_fx.main().height() - pick->height())));
    // the deleted row is never offered
    QCOMPARE(
        shownColumn(pick, QStringLiteral("goodsno")),
        (QStringList{QStringLiteral("000001"), QStringLiteral("000002"), QStringLiteral("Q100")}));
    // by the beginning of the number, the name or the pinyin code (lower case too)
    TypeText(pick->input(), QStringLiteral("q"));
    // q matches 青石螺丝 through QSLS and 扳手 through Q100; 青铜锁 would match through QTS but is the
    // flag-3 row, so only two names remain.
    QCOMPARE(shownColumn(pick, QStringLiteral("goodsname")),
             (QStringList{QStringLiteral("青石螺丝"), QStringLiteral("扳手")}));
    pick->input()->clear();
    TypeText(pick->input(), QStringLiteral("00000"));
    // 000001 and 000002 begin with 00000; 000003 would too but is hidden.
    QCOMPARE(shownColumn(pick, QStringLiteral("goodsno")).size(), 2);
    // setText instead of typed keys still narrows the list, so the filter follows text changes and
    // not only key presses.
    pick->input()->setText(QStringLiteral("铁"));
    QCOMPARE(shownColumn(pick, QStringLiteral("goodsno")), QStringList{QStringLiteral("000002")});

    // three picks, and the list stays open
    pick->input()->clear();
    // With the box cleared the full three-row list is back, so rows 0, 1, 0 are 000001, 000002 and
    // 000001 again.
    for (int row : {0, 1, 0})
        pickRow(pick, row);
    QCOMPARE(picked, (QStringList{QStringLiteral("青石螺丝"), QStringLiteral("铁钉"),
                                  QStringLiteral("青石螺丝")}));
    QVERIFY(pick->isVisible());
    // the same gesture closes it
    entry.ShowGoodsPick(m_caller, QPoint(10, 10), this, {});
    QVERIFY(!pick->isVisible());
}

void TstPickForms::customerPickHidesAfterPick()
{
    // Sentinel values that show whether the callback ran and with what table.
    QString picked = QStringLiteral("none");
    int rows = -1;
    TWndIntf &entry = TWndIntf::instance();
    entry.ShowCustomerPick(m_caller, QPoint(0, 0), this, [&](const TMemTable &row) {
        picked = row.text(u"custno");
        rows = row.rowCount();
    });
    TCustSelectForm *pick = entry.custSelect();
    QVERIFY(pick->isVisible());
    // a number is no match unless it also begins the name or the pinyin code
    TypeText(pick->input(), QStringLiteral("000001"));
    QCOMPARE(pick->rows()->rowCount(), 0);
    pick->input()->clear();
    // Lower-case hh matches the pinyin code HHGS.
    TypeText(pick->input(), QStringLiteral("hh"));
    QCOMPARE(shownColumn(pick, QStringLiteral("custname")),
             QStringList{QStringLiteral("黄河公司")});
    pickRow(pick, 0);
    QCOMPARE(picked, QStringLiteral("000002"));
    // The table handed to the callback holds just the picked row, and unlike the goods form the
    // customer form hides after one pick.
    QCOMPARE(rows, 1);
    QVERIFY(!pick->isVisible());

    // a double-click on an empty list still answers, with no row
    entry.ShowCustomerPick(m_caller, QPoint(0, 0), this,
                           [&](const TMemTable &row) { rows = row.rowCount(); });
    // zzz matches no customer, so the double-click at (20, 20) lands on an empty viewport.
    TypeText(pick->input(), QStringLiteral("zzz"));
    QTest::mouseDClick(pick->grid()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    // rows was 1 from the earlier pick, so 0 here shows the callback ran again, with an empty
    // table.
    QCOMPARE(rows, 0);
}

void TstPickForms::quoteTypedIsHarmless()
{
    TWndIntf &entry = TWndIntf::instance();
    entry.ShowGoodsPick(m_caller, QPoint(0, 0), this, {});
    TGoodsSelectForm *pick = entry.goodsSelect();
    // answers is checked after the loop and must report no texts for any of these inputs.
    ModalAnswers answers;
    // Quote, percent, underscore, an SQL-like fragment and a backslash; each must match no goods,
    // so % and _ are not taken as wildcards, which would have matched every row.
    for (const QString &typed : {QStringLiteral("'"), QStringLiteral("%"), QStringLiteral("_"),
                                 QStringLiteral("' or 1=1 --"), QStringLiteral("\\")}) {
        pick->input()->clear();
        TypeText(pick->input(), typed);
        QCOMPARE(pick->rows()->rowCount(), 0);
        // every key reached the box, also once the list had nothing left to show
        QCOMPARE(pick->input()->text(), typed);
    }
    QCOMPARE(answers.texts(), QStringList());
    // and the person can take it back: Backspace over an empty list
    for (qsizetype typed = pick->input()->text().size(); typed > 0; --typed)
        QTest::keyClick(pick->input(), Qt::Key_Backspace);
    QCOMPARE(pick->input()->text(), QString());
    // An empty box shows the unfiltered list again.
    QVERIFY(pick->rows()->rowCount() > 0);
    // Toggles the form closed; left open, the next slot's ShowGoodsPick would hide it instead of
    // showing it.
    entry.ShowGoodsPick(m_caller, QPoint(0, 0), this, {});
}

void TstPickForms::losingTheFocusHides()
{
    TWndIntf &entry = TWndIntf::instance();
    entry.ShowGoodsPick(m_caller, QPoint(0, 0), this, {});
    TGoodsSelectForm *pick = entry.goodsSelect();
    QVERIFY(pick->isVisible());
    // Focus reaches the search box through the event loop, hence QTRY_VERIFY.
    QTRY_VERIFY(pick->input()->hasFocus());
    // A new editor on the page takes the focus away; the form must hide once that focus change is
    // processed.
    auto *elsewhere = new QLineEdit(m_fx.main().pageParent());
    elsewhere->show();
    elsewhere->setFocus();
    QTRY_VERIFY(!pick->isVisible());
    // Deleted so no stray widget is left on the page for later slots.
    delete elsewhere;
    // the close button hides it too
    entry.ShowGoodsPick(m_caller, QPoint(0, 0), this, {});
    // Found by object name; this click hides the form at once, with no waiting.
    QTest::mouseClick(pick->findChild<QToolButton *>(QStringLiteral("btnClose")), Qt::LeftButton);
    QVERIFY(!pick->isVisible());
}

void TstPickForms::customerPickByKeysWithAFreshSearch()
{
    const QString address = QStringLiteral("浙江省温州市鹿城区五马街道解放北路一百二十三号");
    const QString phones = QStringLiteral("0577-88889999 13800138000");
    // Long name, two telephones and a long address give the column-width check something wide to
    // measure.
    m_fx.shell().dataIntf.InsertRow(
        QStringLiteral("custinfo"),
        {{QStringLiteral("id"), NewRowId()},
         {QStringLiteral("custno"), QStringLiteral("000003")},
         {QStringLiteral("custname"), QStringLiteral("浙江中兴五金机电有限公司")},
         {QStringLiteral("custpy"), QStringLiteral("ZJZXWJJDYXGS")},
         {QStringLiteral("custtel"), phones},
         {QStringLiteral("custaddr"), address}});
    QString picked;
    TWndIntf &entry = TWndIntf::instance();
    // Each call shows the customer form with a callback that stores the picked number, and returns
    // the form.
    const auto open = [&] {
        entry.ShowCustomerPick(m_caller, QPoint(0, 0), this,
                               [&](const TMemTable &row) { picked = row.text(u"custno"); });
        return entry.custSelect();
    };
    TCustSelectForm *pick = open();
    QTRY_VERIFY(pick->input()->hasFocus());
    // yg matches nothing; after Escape and an explicit hide the box still holds yg, which the
    // reopen below must clear.
    TypeText(pick->input(), QStringLiteral("yg"));
    QCOMPARE(pick->rows()->rowCount(), 0);
    QTest::keyClick(pick->input(), Qt::Key_Escape);
    pick->hide();

    // opened again: an empty search box over every customer; typing narrows from there
    pick = open();
    QCOMPARE(pick->input()->text(), QString());
    // Two customers from initTestCase plus the one inserted above.
    QCOMPARE(pick->rows()->rowCount(), 3);
    // Lower-case zjzx matches only the new customer's pinyin code.
    TypeText(pick->input(), QStringLiteral("zjzx"));
    QCOMPARE(shownColumn(pick, QStringLiteral("custno")), QStringList{QStringLiteral("000003")});
    // name, telephones and address show whole, and the list stays inside the window
    const QFontMetrics metrics = pick->grid()->fontMetrics();
    // Columns 1 to 3 are expected to hold name, telephones and address; each must be at least as
    // wide as its text's advance in the grid's font.
    for (const auto &[column, text] : {std::pair{1, QStringLiteral("浙江中兴五金机电有限公司")},
                                       std::pair{2, phones}, std::pair{3, address}})
        QVERIFY2(pick->grid()->columnWidth(column) >= metrics.horizontalAdvance(text),
                 qPrintable(text));
    QVERIFY(pick->geometry().right() <= m_fx.main().width());
    // Enter in the search box picks the current row
    QTest::keyClick(pick->input(), Qt::Key_Return);
    // With one row shown, the current row is 000003.
    QCOMPARE(picked, QStringLiteral("000003"));
    QVERIFY(!pick->isVisible());

    // the arrow keys move the current row; Enter in the grid picks as well
    pick = open();
    // After reopening the current row is 0, so one Down moves it to 1 even though the key goes to
    // the search box.
    QTest::keyClick(pick->input(), Qt::Key_Down);
    QCOMPARE(pick->grid()->currentIndex().row(), 1);
    QTest::keyClick(pick->input(), Qt::Key_Return);
    QCOMPARE(picked, pick->rows()->value(1, QStringLiteral("custno")).toString());
    // Reopened with a fresh callback; the grid gets focus directly and row 2 is made current
    // before the keypad Enter.
    pick = open();
    pick->grid()->setFocus();
    pick->grid()->setCurrentIndex(pick->rows()->index(2, 0));
    QTest::keyClick(pick->grid(), Qt::Key_Enter);
    QCOMPARE(picked, pick->rows()->value(2, QStringLiteral("custno")).toString());
}

QTEST_MAIN(TstPickForms)
#include "tst_pickforms.moc"
