// The goods, customer and account lists and editors against the real service, driven as a
// user would: menu entries, tool buttons, typing, clicks on titles and page buttons.
#include "common/memtable.h"
#include "common/pinyin.h"
#include "common/rowid.h"
#include "grid/datagrid.h"
#include "grid/exportdata.h"
#include "grid/filterdialog.h"
#include "grid/gridexport.h"
#include "grid/gridsetupform.h"
#include "masterdata/mastereditform.h"
#include "masterdata/masterlistform.h"
#include "masterdata/pageopen.h"
#include "masterfixture.h"
#include "service/baseresp.h"
#include "shell/delaymsgform.h"
#include "shell/pubfunc.h"
#include "store/dataintf.h"
#include "sync/syncengine.h"
#include "wireclient.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Gives null when the input of the field is not a line edit, for example a combo box.
QLineEdit *lineInput(TMasterEditForm *editor, const QString &field)
{
    return qobject_cast<QLineEdit *>(editor->inputOf(field));
}

QStringList column(const TMemTable &table, const QString &field)
{
    QStringList values;
    for (int row = 0; row < table.rowCount(); ++row)
        values << table.text(row, table.fieldIndex(field));
    return values;
}

// Runs a function whenever the watched object gets an event of the type.
class TEventWatch : public QObject
{
public:
    // The watch installs itself as an event filter on the watched object. Qt removes the filter
    // when this object is destroyed, so the watch lasts only as long as the stack object that
    // holds it.
    TEventWatch(QObject *watched, QEvent::Type type, std::function<void()> function)
        : m_type(type), m_function(std::move(function))
    {
        watched->installEventFilter(this);
    }
    int count() const { return m_count; }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type) {
            ++m_count;
            m_function();
        }
        // Returning false passes the event on, so the watched widget still handles it, for example
        // the toast still shows.
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_function;
    int m_count = 0;
};

// Saves one row of the table on the service with the row conventions added; numbers go as
// numbers.
bool saveRow(TMasterFixture &fx, const QString &table, const QVariantMap &values)
{
    TMemTable rows;
    QList<TFieldDef> defs{{.name = QStringLiteral("unitid")},
                          {.name = QStringLiteral("changeflag"), .kind = TFieldKind::Integer}};
    QVariantList record{fx.unitId(), 1};
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const bool number =
            it.value().typeId() == QMetaType::Double || it.value().typeId() == QMetaType::Int;
        defs.append({.name = it.key(), .kind = number ? TFieldKind::Float : TFieldKind::Text});
        record.append(it.value());
    }
    rows.setFieldDefs(defs);
    rows.appendRecord(record);
    return fx.saveRows(table, rows);
}

} // namespace

class TstMasterLists : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs the slots in declaration order, and they share one service.
    // goodsFindEditAndDelete and twoComputersEditOneGoods rely on the goods stored by
    // goodsAddWithContinuousAdd.
    void initTestCase();
    void cleanup();
    void goodsAddWithContinuousAdd();
    void goodsFindEditAndDelete();
    void goodsPagesAndSorting();
    void goodsFilteredAndTheFilterKept();
    void refusedDeleteReappears();
    void goodsExportPrintAndLayout();
    void familyDifferences_data();
    void familyDifferences();
    void badInputInEditorsAndSearch();
    void editorsRefuseWhatTheyCannotStore_data();
    void editorsRefuseWhatTheyCannotStore();
    void deleteQuestionNamesTheRow_data();
    void deleteQuestionNamesTheRow();
    void saveCompletesWhileTheTableIsBeingSynchronised();
    void twoComputersEditOneGoods();
    void openingBalanceAndTheBooksBalance_data();
    void openingBalanceAndTheBooksBalance();
    void changedEditorAsksBeforeCancel();
    // Every slot declared after this one would find the service stopped.
    void serviceDownDuringSaveKeepsTheRow(); // last: it stops the service

private:
    TMasterListForm *openList(const QString &entry);
    TMasterEditForm *addFromList(TMasterListForm *list);
    void saveAndWait(TMasterEditForm *editor);

    TMasterFixture m_fx;
};

void TstMasterLists::initTestCase()
{
    QVERIFY(m_fx.startService());
}

void TstMasterLists::cleanup()
{
    m_fx.close();
}

TMasterListForm *TstMasterLists::openList(const QString &entry)
{
    m_fx.main().entryAction(entry)->trigger();
    auto *list = qobject_cast<TMasterListForm *>(m_fx.page(entry));
    // The settle only runs when the page opened, so a failed cast returns null at once for the
    // caller to check.
    if (list)
        m_fx.settle();
    return list;
}

TMasterEditForm *TstMasterLists::addFromList(TMasterListForm *list)
{
    ClickAction(list, list->action(TBaseListForm::AddNewAction));
    // The editor is looked up by the family's add caption, the page title the add action opens it
    // under.
    return qobject_cast<TMasterEditForm *>(m_fx.page(list->family().addCaption));
}

void TstMasterLists::saveAndWait(TMasterEditForm *editor)
{
    // settle waits until the save request and what follows it have finished.
    QTest::mouseClick(editor->btnSave(), Qt::LeftButton);
    QVERIFY(m_fx.settle());
}

void TstMasterLists::goodsAddWithContinuousAdd()
{
    QVERIFY(m_fx.open());
    TMasterListForm *list = openList(QStringLiteral("商品资料"));
    QVERIFY(list);
    // On a fresh service the goods list starts empty; this slot creates the goods the next slots
    // use.
    QCOMPARE(list->listTable().rowCount(), 0);
    QCOMPARE(list->input()->placeholderText(), QStringLiteral("模糊查找商品名称、条码、拼音码"));

    TMasterEditForm *editor = addFromList(list);
    QVERIFY(editor);
    QVERIFY(editor->cbContinue()->isVisible() && editor->cbContinue()->isChecked());
    // The first proposed number is 000001, and each numeric field starts at "0".
    QCOMPARE(lineInput(editor, QStringLiteral("goodsno"))->text(), QStringLiteral("000001"));
    for (const char16_t *field : {u"goodsnum", u"goodspricein", u"goodspriceout"})
        QCOMPARE(lineInput(editor, QString::fromUtf16(field))->text(), QStringLiteral("0"));
    const QString firstId = editor->editTable().text(u"id");
    // changeflag 1 marks a record that is not yet stored; an editor of a stored record has 2.
    QCOMPARE(editor->editTable().value(u"changeflag").toInt(), 1);

    // the pinyin code follows every key release in the name
    QLineEdit *name = lineInput(editor, QStringLiteral("goodsname"));
    m_fx.main().activateWindow(); // the wait dialog had the activation while the list loaded
    // QTRY because focus reaches the name input only after the main window is active again.
    QTRY_VERIFY(name->hasFocus());
    TypeText(name, QStringLiteral("青石"));
    // The code is checked after each typed word, so it must be redone from the whole text, not
    // only from the last key.
    QCOMPARE(lineInput(editor, QStringLiteral("goodspy"))->text(), PinYinCode(u"青石"));
    TypeText(name, QStringLiteral("螺丝"));
    QCOMPARE(lineInput(editor, QStringLiteral("goodspy"))->text(), PinYinCode(u"青石螺丝"));
    TypeText(qobject_cast<QWidget *>(editor->inputOf(QStringLiteral("goodsunit"))),
             QStringLiteral("盒"));
    saveAndWait(editor);
    QCOMPARE(m_fx.shell().shell->pubFunc().toast()->text(), QStringLiteral("保存成功"));

    // continuous add: a fresh record with the next number, the unit offered in the list
    QTRY_COMPARE(lineInput(editor, QStringLiteral("goodsno"))->text(), QStringLiteral("000002"));
    QVERIFY(editor->editTable().text(u"id") != firstId);
    QCOMPARE(editor->editTable().value(u"changeflag").toInt(), 1);
    QCOMPARE(name->text(), QString());
    auto *unitBox = editor->findChild<QComboBox *>(QStringLiteral("goodsunit"));
    // The unit typed for the first goods is now offered in the combo box, but it is not
    // preselected.
    QCOMPARE(unitBox->count(), 1);
    QCOMPARE(unitBox->itemText(0), QStringLiteral("盒"));
    QCOMPARE(unitBox->currentText(), QString());

    TypeText(name, QStringLiteral("铁钉"));
    // Clicking unchecks continuous add, so this save closes the editor instead of preparing a
    // third record.
    editor->cbContinue()->click();
    saveAndWait(editor);
    QTRY_VERIFY(!m_fx.page(QStringLiteral("增加商品"))); // closes after its save

    // the list, in front again, reloads with both rows from the service
    QTRY_COMPARE(column(list->listTable(), QStringLiteral("goodsno")),
                 (QStringList{QStringLiteral("000001"), QStringLiteral("000002")}));
    QVERIFY(m_fx.settle());
    // Only the first goods got a unit, so the second shows empty.
    QCOMPARE(column(list->listTable(), QStringLiteral("goodsunit")),
             (QStringList{QStringLiteral("盒"), QString()}));
    // and the local copy has them too
    QCOMPARE(m_fx.shell().dataIntf.NextNumber(QStringLiteral("goodsno")), QStringLiteral("000003"));
}

void TstMasterLists::goodsFindEditAndDelete()
{
    QVERIFY(m_fx.open());
    TMasterListForm *list = openList(QStringLiteral("商品资料"));
    QVERIFY(list);
    // The goods stored by goodsAddWithContinuousAdd must still be there.
    QVERIFY(list->listTable().rowCount() >= 2);

    // by pinyin (lower case finds the upper-case code), then by number
    QLineEdit *search = list->input();
    // "qs" matches the stored code QSLS of 青石螺丝 because case is ignored.
    TypeText(search, QStringLiteral("qs"));
    QTest::keyClick(search, Qt::Key_Return);
    QVERIFY(m_fx.settle());
    QCOMPARE(column(list->listTable(), QStringLiteral("goodsname")),
             QStringList{QStringLiteral("青石螺丝")});
    search->clear();
    TypeText(search, QStringLiteral("000002"));
    // The query action runs the same search as Return.
    ClickAction(list, list->action(TBaseListForm::QueryAction));
    QVERIFY(m_fx.settle());
    QCOMPARE(column(list->listTable(), QStringLiteral("goodsname")),
             QStringList{QStringLiteral("铁钉")});

    // edit by double-click: the record loads, a cleared input is sent as empty text
    const QRect cell = list->grid()->visualRect(list->grid()->model()->index(0, 1));
    QTest::mouseClick(list->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    auto *editor = qobject_cast<TMasterEditForm *>(m_fx.page(QStringLiteral("修改商品")));
    QVERIFY(editor);
    QVERIFY(m_fx.settle());
    QVERIFY(editor->cbContinue()->isHidden());
    QCOMPARE(lineInput(editor, QStringLiteral("goodsname"))->text(), QStringLiteral("铁钉"));
    // changeflag 2 marks an edit of a stored record.
    QCOMPARE(editor->editTable().value(u"changeflag").toInt(), 2);
    // the stock of an existing goods is its bills': it shows, but cannot be typed in
    QVERIFY(lineInput(editor, QStringLiteral("goodsnum"))->isReadOnly());
    TypeText(lineInput(editor, QStringLiteral("goodsspeci")), QStringLiteral("M6×40"));
    // The cleared pinyin goes to the service as empty text; the list below reads it back empty.
    lineInput(editor, QStringLiteral("goodspy"))->clear();
    saveAndWait(editor);
    QTRY_VERIFY(!m_fx.page(QStringLiteral("修改商品")));

    // Triggering the menu entry again brings the open list to the front and reloads it.
    m_fx.main().entryAction(QStringLiteral("商品资料"))->trigger();
    QVERIFY(m_fx.settle());
    QCOMPARE(column(list->listTable(), QStringLiteral("goodsspeci")),
             QStringList{QStringLiteral("M6×40")});
    QCOMPARE(column(list->listTable(), QStringLiteral("goodspy")), QStringList{QString()});

    // declining the question (which names the row) keeps the row; confirming deletes it on
    // the service
    ModalAnswers answers;
    // No answer is set, so the question is declined and the row must stay.
    ClickAction(list, list->action(TBaseListForm::DeleteAction));
    QVERIFY(m_fx.settle());
    QCOMPARE(answers.texts(),
             QStringList{QStringLiteral("删除商品“铁钉”（库存0，没有单据用到）吗？")});
    QCOMPARE(list->listTable().rowCount(), 1);
    answers.answerNext(QMessageBox::Yes);
    ClickAction(list, list->action(TBaseListForm::DeleteAction));
    // The row leaves the table only after the service answers, so the wait uses the reply timeout.
    QTRY_COMPARE_WITH_TIMEOUT(list->listTable().rowCount(), 0, TMasterFixture::ReplyTimeoutMs);
    QVERIFY(m_fx.settle());
    ClickAction(list, list->action(TBaseListForm::RefreshAction));
    QVERIFY(m_fx.settle());
    QCOMPARE(list->listTable().rowCount(), 0);
    // The two texts are the two questions: no error box followed the accepted delete.
    QCOMPARE(answers.texts().size(), 2); // no message: the service accepted the delete
}

void TstMasterLists::twoComputersEditOneGoods()
{
    QVERIFY(m_fx.open());
    TMasterListForm *list = openList(QStringLiteral("商品资料"));
    QVERIFY(list);
    TypeText(list->input(), QStringLiteral("000001"));
    QTest::keyClick(list->input(), Qt::Key_Return);
    QVERIFY(m_fx.settle());
    QCOMPARE(list->listTable().rowCount(), 1);
    // The id of the current row, the single row found.
    const QString id = list->listTable().text(u"id");
    const QRect cell = list->grid()->visualRect(list->grid()->model()->index(0, 1));
    QTest::mouseClick(list->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    auto *editor = qobject_cast<TMasterEditForm *>(m_fx.page(QStringLiteral("修改商品")));
    QVERIFY(editor);
    QVERIFY(m_fx.settle());

    // the second computer, logged in as the same user, saves the goods meanwhile
    TWireClient other(m_fx.service().port());
    QVERIFY(
        other.login(m_fx.unitId(), TMasterFixture::adminUser(), TMasterFixture::adminPassword()));
    // Reads the stored row by id through the second client, apart from this program's local copy.
    const auto load = [&] {
        return other
            .call(u"selecttable"_s,
                  {{u"table"_s, u"goodsinfo"_s}, {u"where"_s, QJsonObject{{u"id"_s, id}}}})
            .json[u"data"_s]
            .toArray()
            .first()
            .toObject();
    };
    QJsonObject row = load();
    // The second client sends back the updatetime it read as basetime and changes the spec. The
    // service accepts this with status 0, while the editor opened before keeps the state it
    // loaded.
    row.insert(u"basetime"_s, row.value(u"updatetime"_s));
    row.insert(u"goodsspeci"_s, u"第二台"_s);
    row.insert(u"changeflag"_s, 2);
    QCOMPARE(
        other.call(u"savetable"_s, {{u"table"_s, u"goodsinfo"_s}, {u"data"_s, QJsonArray{row}}})
            .status(),
        0);

    // this computer's save, from the editor opened before, is refused and offers a reload
    ModalAnswers answers;
    // Yes answers the offer to reload that follows the refused save.
    answers.answerNext(QMessageBox::Yes);
    lineInput(editor, QStringLiteral("goodsspeci"))->clear();
    TypeText(lineInput(editor, QStringLiteral("goodsspeci")), QStringLiteral("第一台"));
    saveAndWait(editor);
    QCOMPARE(answers.texts().size(), 1);
    QVERIFY2(answers.texts().first().startsWith(u"该记录已被您在其他电脑上于"_s) &&
                 answers.texts().first().contains(u"修改，请刷新后再改"_s),
             qPrintable(answers.texts().first()));
    QCOMPARE(load().value(u"goodsspeci"_s).toString(), u"第二台"_s);
    QVERIFY(m_fx.settle());
    // After the reload the same editor page stays open, now showing the other computer's value.
    QCOMPARE(m_fx.page(QStringLiteral("修改商品")), editor);
    QCOMPARE(lineInput(editor, QStringLiteral("goodsspeci"))->text(), u"第二台"_s);

    // reloaded, the edit is stored
    lineInput(editor, QStringLiteral("goodsspeci"))->clear();
    TypeText(lineInput(editor, QStringLiteral("goodsspeci")), QStringLiteral("第一台"));
    saveAndWait(editor);
    // The save after the reload raises no second box.
    QCOMPARE(answers.texts().size(), 1);
    QTRY_VERIFY(!m_fx.page(QStringLiteral("修改商品")));
    QCOMPARE(load().value(u"goodsspeci"_s).toString(), u"第一台"_s);
}

void TstMasterLists::changedEditorAsksBeforeCancel()
{
    QVERIFY(m_fx.open());
    TMasterListForm *list = openList(QStringLiteral("客户资料"));
    QVERIFY(list);
    TMasterEditForm *editor = addFromList(list);
    QVERIFY(editor);
    ModalAnswers answers;
    TypeText(lineInput(editor, QStringLiteral("custname")), QStringLiteral("新客户"));
    QTest::mouseClick(editor->btnCancel(), Qt::LeftButton);
    QCOMPARE(answers.texts(), QStringList{u"本页的修改还没有保存。确定要放弃吗？"_s});
    // The wait gives a wrongly closing editor time to go, so the check below would see it.
    QTest::qWait(500);
    QCOMPARE(m_fx.page(list->family().addCaption), editor);
    answers.answerNext(QMessageBox::Yes);
    QTest::mouseClick(editor->btnCancel(), Qt::LeftButton);
    QTRY_VERIFY(!m_fx.page(list->family().addCaption));
}

void TstMasterLists::goodsPagesAndSorting()
{
    QVERIFY(m_fx.open());
    // 250 goods of another installation, numbered G001..G250
    TMemTable rows;
    rows.setFieldDefs(GoodsFamily().fieldDefs());
    // 250 empty rows are appended first, then each is made current, edited and posted in turn.
    for (int n = 1; n <= 250; ++n)
        rows.appendRecord({});
    for (int row = 0; row < 250; ++row) {
        rows.setCurrentRow(row);
        rows.edit();
        rows.setValue(u"id", NewRowId());
        rows.setValue(u"unitid", m_fx.unitId());
        rows.setValue(u"changeflag", 1);
        // Numbers are padded to three digits: row 0 gives G001, row 249 gives G250.
        rows.setValue(u"goodsno", QStringLiteral("G%1").arg(row + 1, 3, 10, QLatin1Char('0')));
        rows.setValue(u"goodsname", QStringLiteral("批量商品%1").arg(row + 1));
        rows.post();
    }
    QVERIFY(m_fx.saveRows(QStringLiteral("goodsinfo"), rows));

    TMasterListForm *list = openList(QStringLiteral("商品资料"));
    QVERIFY(list);
    QVERIFY(list->pagePanel()->isVisible());
    // Records and pages come from the page object because goods from earlier slots are on the
    // service too. The texts below are built from these values.
    const int records = int(JsonInteger(list->pageObject().value(QStringLiteral("records"))));
    const int pages = int(JsonInteger(list->pageObject().value(QStringLiteral("pagenum"))));
    QVERIFY(records >= 250);
    QCOMPARE(list->pageInfo()->text(),
             QStringLiteral("%1条记录  第1页  共%2页").arg(records).arg(pages));
    auto *first = list->findChild<QPushButton *>(QStringLiteral("btnFirstPage"));
    auto *previous = list->findChild<QPushButton *>(QStringLiteral("btnPrevPage"));
    auto *next = list->findChild<QPushButton *>(QStringLiteral("btnNextPage"));
    auto *last = list->findChild<QPushButton *>(QStringLiteral("btnLastPage"));
    // On the first page first and previous are disabled and next is enabled.
    QVERIFY(!first->isEnabled() && !previous->isEnabled() && next->isEnabled());
    const QString firstOfPage1 = list->listTable().text(0, 0);

    QTest::mouseClick(next, Qt::LeftButton);
    QVERIFY(m_fx.settle());
    QCOMPARE(list->pageInfo()->text(),
             QStringLiteral("%1条记录  第2页  共%2页").arg(records).arg(pages));
    // Page 2 must start with a different row than page 1.
    QVERIFY(list->listTable().text(0, 0) != firstOfPage1);
    QVERIFY(first->isEnabled() && previous->isEnabled());

    QTest::mouseClick(last, Qt::LeftButton);
    QVERIFY(m_fx.settle());
    // The same value fills both numbers, because the last page's number equals the page count.
    QCOMPARE(list->pageInfo()->text(),
             QStringLiteral("%1条记录  第%2页  共%2页").arg(records).arg(pages));
    QVERIFY(!next->isEnabled() && !last->isEnabled());
    // next is enabled by hand to show that a click past the last page sends nothing: the runner
    // has no request in flight.
    next->setEnabled(true);
    QTest::mouseClick(next, Qt::LeftButton); // on the last page: nothing is sent
    QCOMPARE(m_fx.shell().runner->inFlight(), 0);

    // a click on the number title sorts ascending, a second descending, a third unmarks
    QHeaderView *header = list->grid()->horizontalHeader();
    const int numberColumn = 0;
    // 10 pixels into the number column's header section, 5 down from its top edge.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(numberColumn) + 10, 5));
    QVERIFY(m_fx.settle());
    // The orderby text has the same form as TBaseListForm::OrderText for ascending order.
    QCOMPARE(list->queryParam.orderby, QStringLiteral("goodsno "));
    // A new sort sends the list back to page 1.
    QCOMPARE(list->pageInfo()->text(),
             QStringLiteral("%1条记录  第1页  共%2页").arg(records).arg(pages));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(numberColumn) + 10, 5));
    QVERIFY(m_fx.settle());
    QCOMPARE(list->queryParam.orderby, QStringLiteral("goodsno DESC  "));
    // In descending order G250 comes first: "G" sorts after the digits of the 000001-style numbers
    // of the other goods.
    QCOMPARE(list->listTable().text(0, 0), QStringLiteral("G250"));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(numberColumn) + 10, 5));
    QVERIFY(m_fx.settle());
    // The third click clears orderby, so the service's default order applies.
    QCOMPARE(list->queryParam.orderby, QString());
}

void TstMasterLists::goodsFilteredAndTheFilterKept()
{
    QVERIFY(m_fx.open());
    TMemTable rows;
    rows.setFieldDefs(GoodsFamily().fieldDefs());
    // The prices are 10, 20 and 30. 售价 > 15 keeps 钳子 and 锤头, 品名 包含 "锤" keeps 锤子 and 锤头, so only
    // "过滤锤头 50%" passes both rows of the filter.
    const QStringList names{u"过滤锤子"_s, u"过滤钳子"_s, u"过滤锤头 50%"_s};
    for (qsizetype i = 0; i < names.size(); ++i) {
        rows.appendRecord({});
        rows.edit();
        rows.setValue(u"id", NewRowId());
        rows.setValue(u"unitid", m_fx.unitId());
        rows.setValue(u"changeflag", 1);
        rows.setValue(u"goodsno", u"FL%1"_s.arg(i));
        rows.setValue(u"goodsname", names[i]);
        rows.setValue(u"goodspriceout", 10.0 * double(i + 1));
        rows.post();
    }
    QVERIFY(m_fx.saveRows(QStringLiteral("goodsinfo"), rows));
    TMasterListForm *list = openList(QStringLiteral("商品资料"));
    QVERIFY(list);
    QAction *filtrate = list->action(TBaseListForm::FiltrateAction);
    QVERIFY(filtrate->isVisible() && filtrate->isEnabled());
    const auto listedNames = [&] {
        QStringList found;
        TMemTable &shown = list->listTable();
        for (int row = 0; row < shown.rowCount(); ++row)
            found.append(shown.text(row, shown.fieldIndex(u"goodsname")));
        return found;
    };
    // The dialog's inputs are found by object names ending in the filter row's index; the value is
    // cleared before typing.
    const auto chooseRow = [](TFilterDialog &dialog, int row, const QString &column,
                              const QString &op, const QString &value) {
        dialog.findChild<QComboBox *>(u"cbColumn_%1"_s.arg(row))->setCurrentText(column);
        dialog.findChild<QComboBox *>(u"cbOp_%1"_s.arg(row))->setCurrentText(op);
        auto *edit = dialog.findChild<QLineEdit *>(u"edValue_%1"_s.arg(row));
        edit->clear();
        TypeText(edit, value);
    };
    ModalAnswers answers;
    // a price that is no number is named in the dialog, which stays open; then 售价 > 15 且
    // 品名 包含 "锤"
    answers.driveNext([&](QDialog &dialog) {
        auto &filter = static_cast<TFilterDialog &>(dialog);
        // The operator is the full-width "＞" as the dialog lists it; "十五" is not a number the
        // filter accepts.
        chooseRow(filter, 0, u"售价"_s, u"＞"_s, u"十五"_s);
        QTest::mouseClick(filter.findChild<QPushButton *>(u"btnOk"_s), Qt::LeftButton);
        // The invalid value keeps the dialog open and names the value in its problem label.
        QVERIFY(filter.isVisible());
        QCOMPARE(filter.problem()->text(), u"[十五]不是有效的数字！"_s);
        chooseRow(filter, 0, u"售价"_s, u"＞"_s, u"15"_s);
        QTest::mouseClick(filter.findChild<QPushButton *>(u"btnAddRow"_s), Qt::LeftButton);
        chooseRow(filter, 1, u"品名"_s, u"包含"_s, u"锤"_s);
        QTest::mouseClick(filter.findChild<QPushButton *>(u"btnOk"_s), Qt::LeftButton);
    });
    ClickAction(list, filtrate);
    QVERIFY(m_fx.settle());
    QCOMPARE(listedNames(), QStringList{names[2]});
    QVERIFY(list->filterText()->isVisible());
    QCOMPARE(list->filterText()->text(), u"过滤：售价 ＞ “15” 且 品名 包含 “锤”"_s);

    // kept for this page and user: the list opened again shows it filtered
    m_fx.shell().shell->formManager().CloseCurrentPage();
    list = openList(QStringLiteral("商品资料"));
    QVERIFY(list);
    QCOMPARE(listedNames(), QStringList{names[2]});
    QCOMPARE(list->filter().rows.size(), 2);

    // 清除过滤 shows every goods again, and the next opening too
    QTest::mouseClick(list->findChild<QPushButton *>(u"btnClearFilter"_s), Qt::LeftButton);
    QVERIFY(m_fx.settle());
    QVERIFY(!list->filterText()->isVisible());
    // contains, not equality, because goods from the earlier slots are listed too.
    for (const QString &name : names)
        QVERIFY(listedNames().contains(name));
    m_fx.shell().shell->formManager().CloseCurrentPage();
    list = openList(QStringLiteral("商品资料"));
    QVERIFY(list && list->filter().isEmpty());
}

void TstMasterLists::refusedDeleteReappears()
{
    QVERIFY(m_fx.open());
    // a reader of the unit, who may look but not change
    TMemTable reader;
    // A user row saved directly on the service. The refusal messages below show the service treats
    // it as a reader.
    reader.setFieldDefs({{.name = QStringLiteral("id"), .size = 36},
                         {.name = QStringLiteral("unitid")},
                         {.name = QStringLiteral("changeflag"), .kind = TFieldKind::Integer},
                         {.name = QStringLiteral("username")},
                         {.name = QStringLiteral("userpwd")},
                         {.name = QStringLiteral("userright"), .kind = TFieldKind::Integer}});
    reader.appendRecord(
        {NewRowId(), m_fx.unitId(), 1, QStringLiteral("reader"), QStringLiteral("pw-read"), 2});
    QVERIFY(m_fx.saveRows(QStringLiteral("userinfo"), reader));
    // The fixture logs in again, now as that user.
    QVERIFY(m_fx.open(QStringLiteral("reader"), QStringLiteral("pw-read")));

    TMasterListForm *list = openList(QStringLiteral("商品资料"));
    QVERIFY(list);
    const int before = list->listTable().rowCount();
    QVERIFY(before > 0);
    const QString firstNo = list->listTable().text(0, 0);
    ModalAnswers answers;
    answers.answerNext(QMessageBox::Yes);
    // the row goes once the question (which waits for the service's count of what uses it)
    // is answered, and may be back before a poll would see it gone: the table tells
    int rowsAfterDelete = -1;
    // The connection is bound to scope, so it ends when this test returns.
    QObject scope; // the watch ends with this test
    // The row is taken out of the table before the service answers and comes back after the
    // refusal. The count is read at the moment of removal because a later poll could miss it.
    connect(&list->listTable(), &TMemTable::rowRemoved, &scope,
            [&] { rowsAfterDelete = list->listTable().rowCount(); });
    ClickAction(list, list->action(TBaseListForm::DeleteAction));
    QTRY_COMPARE_WITH_TIMEOUT(rowsAfterDelete, before - 1, TMasterFixture::ReplyTimeoutMs);
    // Two texts: the delete question, then the service's refusal.
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts().size(), 2, TMasterFixture::ReplyTimeoutMs);
    QCOMPARE(answers.texts().at(1), QStringLiteral("您是阅读员，没有权限修改数据！"));
    QVERIFY(m_fx.settle());
    // After the refusal the row is back at its old place.
    QCOMPARE(list->listTable().rowCount(), before);
    QCOMPARE(list->listTable().text(0, 0), firstNo);

    // a refused save shows the service's message alone, never its raw reply
    TMasterEditForm *editor = addFromList(list);
    QVERIFY(editor);
    TypeText(lineInput(editor, QStringLiteral("goodsname")), QStringLiteral("读者的商品"));
    // The delete's texts are cleared so only the save's refusal is compared.
    answers.clear();
    QTest::mouseClick(editor->btnSave(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!answers.texts().isEmpty(), TMasterFixture::ReplyTimeoutMs);
    QVERIFY(m_fx.settle());
    QCOMPARE(answers.texts(), QStringList{QStringLiteral("您是阅读员，没有权限修改数据！")});
}

void TstMasterLists::goodsExportPrintAndLayout()
{
    QVERIFY(m_fx.open());
    TMasterListForm *list = openList(QStringLiteral("商品资料"));
    QVERIFY(list);
    QVERIFY(list->listTable().rowCount() > 0);
    const QString firstNo = list->listTable().text(0, 0);

    // every format of the save dialog, proposed under the list's title in the documents
    // folder (never the program's own), then where the last export went
    QTemporaryDir out;
    // The first proposal is in the default export folder; each later one must be the folder of the
    // export before it.
    QString startFolder = ExportStartFolder();
    const QStringList filters = ExportFilters();
    // The loop below must cover six formats.
    QCOMPARE(filters.size(), 6);
    for (const QString &filter : filters) {
        ModalAnswers answers;
        QString proposed;
        answers.driveNext([&](QDialog &dialog) {
            auto &files = static_cast<QFileDialog &>(dialog);
            // The proposal is read before the name is changed. Then the filter picks the format,
            // and the name is given without extension.
            proposed = files.selectedFiles().value(0);
            files.selectNameFilter(filter);
            files.selectFile(out.filePath(QStringLiteral("goods")));
            dialog.accept();
        });
        ClickAction(list, list->action(TBaseListForm::ExportAction));
        QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("商品列表"));
        QCOMPARE(QDir(QFileInfo(proposed).absolutePath()), QDir(startFolder));
        // The proposed folder must not be under the program's own root folder.
        QVERIFY(!QFileInfo(proposed).absolutePath().startsWith(m_fx.shell().config.RootDir));
        const QString file =
            out.filePath(QStringLiteral("goods.") + ExportExtension(ExportFormatOfFilter(filter)));
        QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));
        QCOMPARE(answers.boxes().size(), 1); // "已导出到 …", naming the file
        QVERIFY(answers.boxes().constFirst().text.endsWith(QDir::toNativeSeparators(file)));
        // The next pass expects its proposal in the folder this export went to.
        startFolder = out.path();
    }
    QFile csv(out.filePath(QStringLiteral("goods.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // Lines are split on CRLF: the title row contains 品名 and the first data row starts with the
    // first number.
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"));
    QVERIFY(lines.value(0).contains(QStringLiteral("品名")));
    QVERIFY(lines.value(1).startsWith(firstNo));

    // the print preview under the list's title
    ModalAnswers answers;
    QString caption;
    answers.driveNext([&](QDialog &dialog) {
        caption = dialog.windowTitle();
        QVERIFY(qobject_cast<QPrintPreviewDialog *>(&dialog));
        // The preview is rejected after its title is read, so nothing is printed.
        dialog.reject();
    });
    ClickAction(list, list->action(TBaseListForm::PrintAction));
    QCOMPARE(caption, QStringLiteral("商品列表"));

    // the column layout goes to grid.ini when the page closes and comes back with it
    TDataGrid *grid = list->grid();
    const int designedWidth = grid->fieldWidth(QStringLiteral("goodsname"));
    // The designed width of the name column is that of 20 characters.
    QCOMPARE(designedWidth, grid->widthForChars(20));
    grid->setFieldWidth(QStringLiteral("goodsname"), 333);
    grid->moveField(QStringLiteral("goodsspeci"), 0);
    // "显示(&V)" opens the column setup of the list's grid; clearing "显示" of 条码 hides it
    ClickAction(list, list->action(TBaseListForm::CustomizeViewAction));
    // The setup form is a child of the list, found after the action opened it.
    auto *setup = list->findChild<TGridSetupForm *>();
    QVERIFY(setup && setup->isVisible());
    QCOMPARE(setup->windowTitle(), QStringLiteral("列自定义"));
    TDataGrid &columns = *setup->table();
    int barcodeRow = -1;
    for (int row = 0; row < setup->columns().rowCount(); ++row)
        if (setup->columns().text(row, setup->columns().fieldIndex(u"FieldName")) ==
            QStringLiteral("goodsbarcode"))
            barcodeRow = row;
    QVERIFY(barcodeRow >= 0);
    columns.setFocus();
    // The current cell is the IsVisible cell of the barcode row; Space toggles it.
    columns.setCurrentIndex(columns.model()->index(barcodeRow, columns.columnOf(u"IsVisible")));
    QTest::keyClick(&columns, Qt::Key_Space);
    // The change applies to the list's grid at once, before the page is closed.
    QVERIFY(!grid->isFieldVisible(QStringLiteral("goodsbarcode")));
    m_fx.shell().shell->formManager().CloseCurrentPage();
    // The layout goes to the grid file when the page closes.
    QVERIFY(QFile(m_fx.shell().config.GridFile).size() > 0);
    list = openList(QStringLiteral("商品资料"));
    QVERIFY(list);
    QCOMPARE(list->grid()->fieldWidth(QStringLiteral("goodsname")), 333);
    QCOMPARE(list->grid()->fieldPosition(QStringLiteral("goodsspeci")), 0);
    QVERIFY(!list->grid()->isFieldVisible(QStringLiteral("goodsbarcode")));
    // sort markers are not restored
    QCOMPARE(list->grid()->sortField(), QString());

    // a section edited by hand with garbage leaves the designed layout
    m_fx.shell().shell->formManager().CloseCurrentPage();
    {
        QFile ini(m_fx.shell().config.GridFile);
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A bad width, a negative value, a position far out of range and an unreadable line are
        // written. The reopened list must fall back to the designed layout: the designed name
        // width, the number in column 0 and visible.
        ini.write("[TGoodsListForm]\nDBGridEh1.goodsname=x,-5,,,\nDBGridEh1.goodsno=99999999999,"
                  "0,0,7\n\x01\x02garbage\n");
    }
    list = openList(QStringLiteral("商品资料"));
    QVERIFY(list);
    QCOMPARE(list->grid()->fieldWidth(QStringLiteral("goodsname")), designedWidth);
    QCOMPARE(list->grid()->fieldPosition(QStringLiteral("goodsno")), 0);
    QVERIFY(list->grid()->isFieldVisible(QStringLiteral("goodsno")));
}

void TstMasterLists::openingBalanceAndTheBooksBalance_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("nameField");
    QTest::addColumn<QString>("balanceField");
    QTest::addColumn<QString>("openingLabel");
    // mover holds the fields of a row of moverTable. Saving it moves the row's balance up by 30.
    QTest::addColumn<QString>("moverTable"); // a row that moves the balance by 30
    QTest::addColumn<QJsonObject>("mover");
    QTest::newRow("customer") << u"客户资料"_s << u"custname"_s << u"custbal"_s << u"期初欠款"_s
                              << u"goodsbatch"_s
                              << QJsonObject{{u"reptype"_s, 2}, // a sale on credit
                                             {u"custid"_s, u"{row}"_s},
                                             {u"busidate"_s, u"2026-02-01"_s},
                                             {u"occuramt"_s, 30},
                                             {u"payamt"_s, 0}};
    QTest::newRow("account") << u"财务账户"_s << u"finaname"_s << u"finabal"_s << u"期初余额"_s
                             << u"finadetail"_s
                             << QJsonObject{{u"paytype"_s, 1}, // an income
                                            {u"finaid"_s, u"{row}"_s},
                                            {u"busidate"_s, u"2026-02-01"_s},
                                            {u"occuramt"_s, 30}};
}

// The opening balance and its day are typed; the balance is the books' (shown, not typed), and
// its moving while an editor of the row is open is no conflict with the editor's save.
void TstMasterLists::openingBalanceAndTheBooksBalance()
{
    QFETCH(QString, entry);
    QFETCH(QString, nameField);
    QFETCH(QString, balanceField);
    QFETCH(QString, openingLabel);
    QFETCH(QString, moverTable);
    QFETCH(QJsonObject, mover);
    QVERIFY(m_fx.open());
    TMasterListForm *list = openList(entry);
    QVERIFY(list);
    const QString table = list->family().tableName;
    TMasterEditForm *editor = addFromList(list);
    QVERIFY(editor);
    // The balance comes from the books: shown but read-only.
    QVERIFY(lineInput(editor, balanceField)->isReadOnly());
    auto *day = qobject_cast<QDateEdit *>(editor->inputOf(u"opendate"_s));
    QVERIFY(day);
    // The opening date defaults to today.
    QCOMPARE(day->date(), QDate::currentDate());
    bool labelled = false;
    for (QLabel *label : editor->findChildren<QLabel *>())
        labelled = labelled || label->text() == openingLabel;
    QVERIFY(labelled);
    editor->cbContinue()->setChecked(false);
    TypeText(lineInput(editor, nameField), u"期初测试"_s);
    TypeText(lineInput(editor, u"openbal"_s), u"120.5"_s);
    day->setDate(QDate(2026, 1, 10));
    const QString id = editor->editTable().text(u"id");
    saveAndWait(editor);
    QTRY_VERIFY(!m_fx.page(list->family().addCaption));

    TWireClient other(m_fx.service().port());
    QVERIFY(
        other.login(m_fx.unitId(), TMasterFixture::adminUser(), TMasterFixture::adminPassword()));
    const auto stored = [&] {
        return other
            .call(u"selecttable"_s, {{u"table"_s, table}, {u"where"_s, QJsonObject{{u"id"_s, id}}}})
            .json[u"data"_s]
            .toArray()
            .first()
            .toObject();
    };
    QCOMPARE(stored().value(u"openbal"_s).toDouble(), 120.5);
    QVERIFY(stored().value(u"opendate"_s).toString().startsWith(u"2026-01-10"_s));
    // With no bills yet the balance equals the opening balance, shown with two decimals: 120.5
    // gives "120.50".
    QCOMPARE(stored().value(balanceField).toString(), u"120.50"_s);
    const auto localBalance = [&] {
        QSqlQuery q = m_fx.shell().dataIntf.Select(
            u"select %1 from %2 where id=?"_s.arg(balanceField, table), {id});
        return q.next() ? q.value(0).toString() : QString();
    };
    // The local copy holds the same balance after the save.
    QCOMPARE(localBalance(), u"120.50"_s);

    // opened again; the books move the balance meanwhile, and the editor's save still goes
    auto *again = qobject_cast<TMasterEditForm *>(
        OpenRecordPageWith(list->family().editClass, list->family().editCaption, id, {id}));
    QVERIFY(again);
    QVERIFY(m_fx.settle());
    QCOMPARE(lineInput(again, u"openbal"_s)->text(), u"120.5"_s);
    QCOMPARE(lineInput(again, balanceField)->text(), u"120.50"_s);
    QJsonObject row{
        {u"id"_s, u"MOVER-"_s + table}, {u"unitid"_s, m_fx.unitId()}, {u"changeflag"_s, 1}};
    for (auto it = mover.begin(); it != mover.end(); ++it)
        row.insert(it.key(), it.value() == u"{row}"_s ? QJsonValue(id) : it.value());
    QCOMPARE(other.call(u"savetable"_s, {{u"table"_s, moverTable}, {u"data"_s, QJsonArray{row}}})
                 .status(),
             0);
    // The mover adds 30: 120.50 + 30 = 150.50 while the editor is open.
    QCOMPARE(stored().value(balanceField).toString(), u"150.50"_s);

    ModalAnswers answers;
    lineInput(again, u"openbal"_s)->selectAll();
    TypeText(lineInput(again, u"openbal"_s), u"100"_s);
    saveAndWait(again);
    // No box: the moved balance is no conflict with the editor's save.
    QCOMPARE(answers.texts(), QStringList());
    QTRY_VERIFY(!m_fx.page(list->family().editCaption));
    QCOMPARE(stored().value(u"openbal"_s).toDouble(), 100.0);
    // The new opening balance of 100 plus the mover's 30 gives 130.00: the balance follows the
    // books, not the value the editor loaded.
    QCOMPARE(stored().value(balanceField).toString(), u"130.00"_s);
    // QTRY because the local copy gets the new balance only after its download.
    QTRY_COMPARE(localBalance(), u"130.00"_s);
}

void TstMasterLists::familyDifferences_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("cue");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QStringList>("refreshed");
    QTest::newRow("goods") << QStringLiteral("商品资料")
                           << QStringLiteral("模糊查找商品名称、条码、拼音码")
                           << QStringLiteral("请输入商品名称！") << QStringLiteral("goodsname")
                           << QStringLiteral("goodstype")
                           << QStringList{QStringLiteral("goodsinfo"), QStringLiteral("goodsnum")};
    QTest::newRow("customers") << QStringLiteral("客户资料")
                               << QStringLiteral("模糊查找客户号、名称、拼音码")
                               << QStringLiteral("请输入客户名称！") << QStringLiteral("custname")
                               << QStringLiteral("custtype")
                               << QStringList{QStringLiteral("custinfo")};
    QTest::newRow("accounts") << QStringLiteral("财务账户")
                              << QStringLiteral("模糊查找账户号、名称、拼音码")
                              << QStringLiteral("请输入财务账户名称！")
                              << QStringLiteral("finaname") << QStringLiteral("finatype")
                              << QStringList{QStringLiteral("finainfo")};
}

void TstMasterLists::familyDifferences()
{
    QFETCH(QString, entry);
    QFETCH(QString, cue);
    QFETCH(QString, missing);
    QFETCH(QString, name);
    QFETCH(QString, combo);
    QFETCH(QStringList, refreshed);
    QVERIFY(m_fx.open());
    TMasterListForm *list = openList(entry);
    QVERIFY(list);
    const TMasterFamily &family = list->family();
    QCOMPARE(list->input()->placeholderText(), cue);
    // the search box shows its whole cue text, also in a larger configured font
    for (int size : {0, 14}) {
        // Size 0 keeps the default font; 14 applies a larger one through ApplyAppearance.
        if (size)
            list->ApplyAppearance(size, QString());
        QLineEdit *input = list->input();
        // the line edit draws its text inside its frame and 2 pixels a side
        const int frame = input->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, input);
        // The cue's width plus 2 pixels a side plus the frame on both sides must fit in the
        // contents width. On failure the message gives the input's width.
        QVERIFY2(input->fontMetrics().horizontalAdvance(cue) + 2 * 2 + 2 * frame <=
                     input->contentsRect().width(),
                 qPrintable(QString::number(input->width())));
    }
    // No import handler is registered in this test program, so import stays disabled.
    QVERIFY(!list->action(TBaseListForm::ImportAction)->isEnabled());
    for (auto hidden : {TBaseListForm::ShowChartAction, TBaseListForm::CheckAction})
        QVERIFY(!list->action(hidden)->isVisible());
    QVERIFY(list->action(TBaseListForm::FiltrateAction)->isVisible());
    QCOMPARE(list->grid()->model()->headerData(0, Qt::Horizontal).toString(),
             QStringLiteral("编号"));

    TMasterEditForm *editor = addFromList(list);
    QVERIFY(editor);
    QVERIFY(qobject_cast<QComboBox *>(editor->inputOf(combo)));
    const QString number = lineInput(editor, family.numberField)->text();
    // The proposed number has six digits, like the 000001 of the goods.
    QCOMPARE(number.size(), 6);

    // an empty name is refused with the family's message; an empty number names the number
    ModalAnswers answers;
    QTest::mouseClick(editor->btnSave(), Qt::LeftButton);
    // The name is checked first: with name and number both set, only the name's message shows.
    QTRY_COMPARE(answers.texts(), QStringList{missing});
    TypeText(lineInput(editor, name), QStringLiteral("长江"));
    lineInput(editor, family.numberField)->clear();
    QTest::mouseClick(editor->btnSave(), Qt::LeftButton);
    QTRY_COMPARE(answers.texts().size(), 2);
    QCOMPARE(answers.texts().at(1), QStringLiteral("请输入编号！"));
    // Both refusals come before anything is sent: the runner has no request in flight.
    QCOMPARE(m_fx.shell().runner->inFlight(), 0);

    TypeText(lineInput(editor, family.numberField), number);
    // Typing 长江 into the name filled the pinyin code CJ.
    QCOMPARE(lineInput(editor, family.pinyinField)->text(), QStringLiteral("CJ"));
    editor->cbContinue()->setChecked(false);
    saveAndWait(editor);
    QTRY_VERIFY(!m_fx.page(family.addCaption));

    m_fx.main().entryAction(entry)->trigger();
    QVERIFY(m_fx.settle());
    QVERIFY(column(list->listTable(), name).contains(QStringLiteral("长江")));

    // the refresh reloads and synchronises the family's tables, and only those
    ClickAction(list, list->action(TBaseListForm::RefreshAction));
    // Checked right after the click, before settle: only the family's own tables are waiting for
    // synchronisation.
    for (const QString &table : {QStringLiteral("goodsinfo"), QStringLiteral("goodsnum"),
                                 QStringLiteral("custinfo"), QStringLiteral("finainfo")})
        QVERIFY2(m_fx.shell().sync->IsPending(table) == refreshed.contains(table),
                 qPrintable(table));
    QVERIFY(m_fx.settle());
}

void TstMasterLists::badInputInEditorsAndSearch()
{
    QVERIFY(m_fx.open());
    TMasterListForm *list = openList(QStringLiteral("客户资料"));
    QVERIFY(list);
    // quotes, percent signs and inner spaces are cleaned before they are sent
    TypeText(list->input(), QStringLiteral(" a'b\\c d;e%f "));
    QTest::keyClick(list->input(), Qt::Key_Return);
    QCOMPARE(list->input()->text(), QStringLiteral("abcdef"));
    QCOMPARE(list->queryParam.findstr, QStringLiteral("abcdef"));
    QVERIFY(m_fx.settle());
    // No customer matches "abcdef".
    QCOMPARE(list->listTable().rowCount(), 0);

    // a name of the column's whole 100 GBK bytes is stored as typed
    list->input()->clear();
    // An empty search lists every customer again before the add.
    QTest::keyClick(list->input(), Qt::Key_Return);
    QVERIFY(m_fx.settle());
    TMasterEditForm *editor = addFromList(list);
    QVERIFY(editor);
    // 50 characters of 长, each 2 bytes in GBK, fill the column's 100 bytes exactly. setText puts
    // them in at once.
    lineInput(editor, QStringLiteral("custname"))->setText(QString(50, QChar(u'长')));
    // The phone field gets a quote, a percent sign, a semicolon and two dashes, which must come
    // back unchanged.
    TypeText(lineInput(editor, QStringLiteral("custtel")), QStringLiteral("'%;--"));
    QCOMPARE(editor->editTable().text(u"custname"), QString(50, QChar(u'长')));
    editor->cbContinue()->setChecked(false);
    saveAndWait(editor);
    QTRY_VERIFY(!m_fx.page(QStringLiteral("增加客户")));
    m_fx.main().entryAction(QStringLiteral("客户资料"))->trigger();
    QVERIFY(m_fx.settle());
    // The saved customer is found by its name, and its phone is read in the same row.
    const int saved = int(
        column(list->listTable(), QStringLiteral("custname")).indexOf(QString(50, QChar(u'长'))));
    QVERIFY(saved >= 0);
    QCOMPARE(column(list->listTable(), QStringLiteral("custtel")).at(saved),
             QStringLiteral("'%;--"));
}

void TstMasterLists::editorsRefuseWhatTheyCannotStore_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");
    const QString goods = QStringLiteral("商品资料");
    // Byte counts in the limit messages: 30 × 钻 is 60 bytes against a limit of 50, 151 × a is 151
    // against 150, and 51 × 账 is 102 against 100.
    QTest::newRow("price in") << goods << QStringLiteral("goodspricein") << QStringLiteral("abc")
                              << QStringLiteral("[abc]不是有效的数字！");
    QTest::newRow("price out") << goods << QStringLiteral("goodspriceout") << QStringLiteral("1x2")
                               << QStringLiteral("[1x2]不是有效的数字！");
    QTest::newRow("goods name") << goods << QStringLiteral("goodsname") << QString(30, QChar(u'钻'))
                                << QStringLiteral("品名最多50个字节（25个汉字），现在是60个字节！");
    QTest::newRow("negative stock") << goods << QStringLiteral("goodsnum") << QStringLiteral("-2")
                                    << QStringLiteral("期初库存不能小于0！");
    QTest::newRow("customer address")
        << QStringLiteral("客户资料") << QStringLiteral("custaddr") << QString(151, QChar(u'a'))
        << QStringLiteral("地址最多150个字节（75个汉字），现在是151个字节！");
    QTest::newRow("account name") << QStringLiteral("财务账户") << QStringLiteral("finaname")
                                  << QString(51, QChar(u'账'))
                                  << QStringLiteral(
                                         "名称最多100个字节（50个汉字），现在是102个字节！");
}

void TstMasterLists::editorsRefuseWhatTheyCannotStore()
{
    QFETCH(QString, entry);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    QVERIFY(m_fx.open());
    TMasterListForm *list = openList(entry);
    QVERIFY(list);
    TMasterEditForm *editor = addFromList(list);
    QVERIFY(editor);
    const TMasterFamily &family = list->family();
    // Unless the name is the field tested, a valid name is typed so the missing-name check does
    // not refuse first.
    if (field != family.nameField)
        TypeText(lineInput(editor, family.nameField), QStringLiteral("电钻"));
    QLineEdit *input = lineInput(editor, field);
    // The text is selected, so typing replaces a default such as "0" instead of adding to it.
    input->selectAll();
    TypeText(input, typed);

    // the save is refused with what is wrong; nothing is sent, and the input keeps the text
    ModalAnswers answers;
    QTest::mouseClick(editor->btnSave(), Qt::LeftButton);
    QTRY_COMPARE(answers.texts(), QStringList{refusal});
    QCOMPARE(m_fx.shell().runner->inFlight(), 0);
    QVERIFY(m_fx.page(family.addCaption));
    QCOMPARE(input->text(), typed);
    // After the refusal the focus goes back to the input with the bad text.
    QVERIFY(input->hasFocus());
}

void TstMasterLists::deleteQuestionNamesTheRow_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QVariantMap>("row");
    QTest::addColumn<QString>("question");
    // Part of a new row id makes the goods name differ from every goods stored before.
    const QString drill = QStringLiteral("电钻-") + NewRowId().left(8);
    QTest::newRow("goods") << QStringLiteral("商品资料") << QStringLiteral("goodsinfo")
                           << QVariantMap{{QStringLiteral("goodsno"), QStringLiteral("D01")},
                                          {QStringLiteral("goodsname"), drill},
                                          {QStringLiteral("goodsnum"), 1.5}}
                           << QStringLiteral("删除商品“%1”（库存1.5，3张单据用到）吗？").arg(drill);
    QTest::newRow("customer") << QStringLiteral("客户资料") << QStringLiteral("custinfo")
                              << QVariantMap{{QStringLiteral("custno"), QStringLiteral("C01")},
                                             {QStringLiteral("custname"),
                                              QStringLiteral("长江五金")}}
                              << QStringLiteral("删除客户“长江五金”（3张单据用到）吗？");
    QTest::newRow("account") << QStringLiteral("财务账户") << QStringLiteral("finainfo")
                             << QVariantMap{{QStringLiteral("finano"), QStringLiteral("F01")},
                                            {QStringLiteral("finaname"), QStringLiteral("备用金")}}
                             << QStringLiteral("删除账户“备用金”（3笔收支用到）吗？");
}

void TstMasterLists::deleteQuestionNamesTheRow()
{
    QFETCH(QString, entry);
    QFETCH(QString, table);
    QFETCH(QVariantMap, row);
    QFETCH(QString, question);
    QVERIFY(m_fx.open());
    const QString id = NewRowId();
    row.insert(QStringLiteral("id"), id);
    QVERIFY(saveRow(m_fx, table, row));
    // three bills (the first with two lines of the goods) or three finance entries use it
    for (int n = 0; n < 3; ++n) {
        const QString bill = NewRowId();
        if (table == QStringLiteral("finainfo")) {
            QVERIFY(saveRow(m_fx, QStringLiteral("finadetail"),
                            {{QStringLiteral("id"), bill},
                             {QStringLiteral("paytype"), 1},
                             {QStringLiteral("finaid"), id},
                             {QStringLiteral("occuramt"), 10.0}}));
            continue;
        }
        QVERIFY(saveRow(
            m_fx, QStringLiteral("goodsbatch"),
            {{QStringLiteral("id"), bill},
             {QStringLiteral("reptype"), 1},
             {QStringLiteral("custid"), table == QStringLiteral("custinfo") ? id : QString()}}));
        if (table != QStringLiteral("goodsinfo"))
            continue;
        for (int line = 0; line < (n == 0 ? 2 : 1); ++line)
            QVERIFY(saveRow(m_fx, QStringLiteral("goodsdetail"),
                            {{QStringLiteral("id"), NewRowId()},
                             {QStringLiteral("batchid"), bill},
                             {QStringLiteral("goodsid"), id},
                             {QStringLiteral("goodsnumdir"), 1},
                             {QStringLiteral("goodsnum"), 0.0}}));
    }

    TMasterListForm *list = openList(entry);
    QVERIFY(list);
    // The row is found by id and made current, so the delete question is about it.
    const int rowIndex = int(column(list->listTable(), QStringLiteral("id")).indexOf(id));
    QVERIFY(rowIndex >= 0);
    list->listTable().setCurrentRow(rowIndex);
    const int before = list->listTable().rowCount();
    ModalAnswers answers;
    ClickAction(list, list->action(TBaseListForm::DeleteAction));
    QVERIFY(m_fx.settle());
    // No answer is set, so the question is declined and the row count stays the same.
    QCOMPARE(answers.texts(), QStringList{question});
    QCOMPARE(list->listTable().rowCount(), before);
}

void TstMasterLists::serviceDownDuringSaveKeepsTheRow()
{
    QVERIFY(m_fx.open());
    TMasterListForm *list = openList(QStringLiteral("财务账户"));
    QVERIFY(list);
    const QStringList rows = column(list->listTable(), QStringLiteral("finano"));
    QVERIFY(!rows.isEmpty());
    // The service stays stopped for the rest of the program, which is why this slot is declared
    // last.
    m_fx.service().stop();
    {
        // refresh and delete while the service cannot be reached: the list stays as it was
        ModalAnswers answers;
        ClickAction(list, list->action(TBaseListForm::RefreshAction));
        QTRY_VERIFY_WITH_TIMEOUT(answers.texts().contains(QStringLiteral("无法连接服务器！")),
                                 TMasterFixture::ReplyTimeoutMs);
        QVERIFY(m_fx.settle());
        // The refresh that failed leaves the list's rows as they were.
        QCOMPARE(column(list->listTable(), QStringLiteral("finano")), rows);
        answers.clear();
        answers.answerNext(QMessageBox::Yes);
        ClickAction(list, list->action(TBaseListForm::DeleteAction));
        QTRY_VERIFY_WITH_TIMEOUT(answers.texts().contains(QStringLiteral("无法连接服务器！")),
                                 TMasterFixture::ReplyTimeoutMs);
        QVERIFY(m_fx.settle());
        // Only the count is compared: the delete that failed leaves as many rows as before.
        QCOMPARE(column(list->listTable(), QStringLiteral("finano")).size(), rows.size());
    }
    TMasterEditForm *editor = addFromList(list);
    QVERIFY(editor);
    TypeText(lineInput(editor, QStringLiteral("finaname")), QStringLiteral("现金"));
    ModalAnswers answers;
    QTest::mouseClick(editor->btnSave(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(answers.texts().contains(QStringLiteral("无法连接服务器！")),
                             TMasterFixture::ReplyTimeoutMs);
    // The pause gives a second box time to appear before the texts are compared.
    QTest::qWait(200);
    // one box that says what happened, no empty one on top
    QCOMPARE(answers.texts(), QStringList{QStringLiteral("无法连接服务器！")});
    QVERIFY(m_fx.page(QStringLiteral("增加账户")));
    QVERIFY(editor->isEnabled());
    // The editor keeps the unsaved record: still enabled, still flagged new, with the typed name.
    QCOMPARE(editor->editTable().value(u"changeflag").toInt(), 1);
    QCOMPARE(editor->editTable().text(u"finaname"), QStringLiteral("现金"));
}

void TstMasterLists::saveCompletesWhileTheTableIsBeingSynchronised()
{
    // A download of the table that is under way when the save is answered (the list's
    // "同步(&R)", the synchronisation after login) cannot bring the editor's completion: the
    // editor gets a download of its own once that one has ended. That one brings no rows,
    // because the first already brought the saved row; the save completes all the same.
    QVERIFY(m_fx.open());
    TMasterListForm *list = openList(QStringLiteral("财务账户"));
    QVERIFY(list);
    TMasterEditForm *editor = addFromList(list);
    QVERIFY(editor);
    const QString id = editor->editTable().text(u"id");
    TypeText(lineInput(editor, QStringLiteral("finaname")), QStringLiteral("银行存款"));
    editor->cbContinue()->setChecked(false);
    // the "保存成功" toast shows when the save was accepted, right before the editor asks
    // for its download: another download of the table starts at that moment
    m_fx.shell().shell->pubFunc().toast()->hide(); // a toast of the login may still show
    // On the toast's Show a download of finainfo is started, the moment just before the editor
    // asks for its own.
    TEventWatch toastShown(m_fx.shell().shell->pubFunc().toast(), QEvent::Show, [this] {
        m_fx.shell().sync->DownloadTable(QStringLiteral("finainfo"));
    });
    QTest::mouseClick(editor->btnSave(), Qt::LeftButton);
    QVERIFY(m_fx.settle());
    // One Show means the download was started exactly once.
    QCOMPARE(toastShown.count(), 1);
    QTRY_VERIFY(!m_fx.page(QStringLiteral("增加账户")));
    QSqlQuery local = m_fx.shell().dataIntf.Select(
        QStringLiteral("select finaname from finainfo where id=?"), {id});
    QVERIFY(local.next());
    // The saved row is in the local copy even though the editor's own download brought no rows.
    QCOMPARE(local.value(0).toString(), QStringLiteral("银行存款"));
}

QTEST_MAIN(TstMasterLists)
#include "tst_masterlists.moc"
