// The change history on the client against the real service: a goods' price changed in its
// editor reads back with its old and new value from the list's row menu and from the
// editor's "修改记录", and the administrator's "修改日志" lists the day's changes.
#include "common/memtable.h"
#include "common/rowid.h"
#include "grid/datagrid.h"
#include "masterdata/historydialog.h"
#include "masterdata/historylogform.h"
#include "masterdata/mastereditform.h"
#include "masterdata/masterlistform.h"
#include "masterfixture.h"
#include "support/modalanswers.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The rows a history grid shows, each as "操作 字段 原值→新值 用户".
QStringList shownRows(const TMemTable &table)
{
    QStringList rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        const auto text = [&](const char16_t *field) {
            return table.text(row, table.fieldIndex(QStringView(field)));
        };
        rows << u"%1 %2 %3→%4 %5"_s.arg(text(u"actionname"), text(u"caption"), text(u"oldvalue"),
                                        text(u"newvalue"), text(u"username"));
    }
    return rows;
}

} // namespace

class TstHistoryPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void priceChangeReadsBack();

private:
    TMasterFixture m_fx;
};

void TstHistoryPages::initTestCase()
{
    QVERIFY(m_fx.startService());
}

void TstHistoryPages::cleanup()
{
    m_fx.close();
}

void TstHistoryPages::priceChangeReadsBack()
{
    QVERIFY(m_fx.open());
    TMemTable goods;
    goods.setFieldDefs({{.name = u"id"_s},
                        {.name = u"unitid"_s},
                        {.name = u"changeflag"_s, .kind = TFieldKind::Integer},
                        {.name = u"goodsno"_s},
                        {.name = u"goodsname"_s},
                        {.name = u"goodspriceout"_s, .kind = TFieldKind::Float}});
    goods.appendRecord({NewRowId(), m_fx.unitId(), 1, u"H01"_s, u"黄铜合页"_s, 12.5});
    QVERIFY(m_fx.saveRows(u"goodsinfo"_s, goods));

    m_fx.main().entryAction(u"商品资料"_s)->trigger();
    auto *list = qobject_cast<TMasterListForm *>(m_fx.page(u"商品资料"_s));
    QVERIFY(list);
    QVERIFY(m_fx.settle());
    QCOMPARE(list->listTable().rowCount(), 1);

    // the price changed in the editor, as a person types it
    const QRect cell = list->grid()->visualRect(list->grid()->model()->index(0, 1));
    QTest::mouseClick(list->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    auto *editor = qobject_cast<TMasterEditForm *>(m_fx.page(u"修改商品"_s));
    QVERIFY(editor);
    QVERIFY(m_fx.settle());
    auto *price = qobject_cast<QLineEdit *>(editor->inputOf(u"goodspriceout"_s));
    QVERIFY(price);
    price->selectAll();
    TypeText(price, u"13.8"_s);
    QTest::mouseClick(editor->btnSave(), Qt::LeftButton);
    QVERIFY(m_fx.settle());
    QTRY_VERIFY(!m_fx.page(u"修改商品"_s));
    QVERIFY(m_fx.settle());

    const QStringList expected{u"新增  → boss"_s, u"修改 售价 12.5→13.8 boss"_s};
    ModalAnswers answers;
    QStringList shown;
    const auto readDialog = [&](QDialog &dialog) {
        auto *history = qobject_cast<THistoryDialog *>(&dialog);
        QVERIFY(history);
        shown = shownRows(*history->table());
    };

    // the list's row menu
    answers.driveNext(readDialog);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, cell.center(),
                                list->grid()->viewport()->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(list->grid()->viewport(), &menuEvent);
    QTRY_VERIFY(list->rowMenu()->isVisible());
    QVERIFY(list->historyAction()->isVisible() && list->historyAction()->isEnabled());
    list->rowMenu()->hide();
    list->historyAction()->trigger();
    QTRY_COMPARE(answers.dialogsRun(), 1);
    QCOMPARE(shown, expected);

    // the editor's button shows the same, and only on a stored record
    QTest::mouseClick(list->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    editor = qobject_cast<TMasterEditForm *>(m_fx.page(u"修改商品"_s));
    QVERIFY(editor);
    QVERIFY(m_fx.settle());
    QVERIFY(editor->btnHistory()->isVisible());
    shown.clear();
    answers.driveNext(readDialog);
    QTest::mouseClick(editor->btnHistory(), Qt::LeftButton);
    QTRY_COMPARE(answers.dialogsRun(), 2);
    QCOMPARE(shown, expected);

    // the administrator's day: the record named beside its change
    m_fx.main().entryAction(u"修改日志"_s)->trigger();
    auto *log = qobject_cast<THistoryLogForm *>(m_fx.page(u"修改日志"_s));
    QVERIFY(log);
    QVERIFY(m_fx.settle());
    const TMemTable &day = *log->grid()->table();
    QCOMPARE(day.rowCount(), 2);
    QCOMPARE(day.text(1, day.fieldIndex(u"rowname")), u"H01 黄铜合页"_s);
    QCOMPARE(day.text(1, day.fieldIndex(u"tablecaption")), u"商品"_s);
    QCOMPARE(day.text(1, day.fieldIndex(u"newvalue")), u"13.8"_s);
}

QTEST_MAIN(TstHistoryPages)
#include "tst_historypages.moc"
