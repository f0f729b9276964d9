// Users, unit information and business parameters against the real service.
#include "common/memtable.h"
#include "grid/datagrid.h"
#include "masterdata/busiparamform.h"
#include "masterdata/unitinfoform.h"
#include "masterdata/userinfoform.h"
#include "masterfixture.h"
#include "shell/delaymsgform.h"
#include "shell/pubfunc.h"
#include "store/busiparams.h"
#include "store/dataintf.h"
#include "wireclient.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Credentials for the demonstration unit seeded in initTestCase; the tests log into it by unit id
// 100.
const QString DemoUser = QStringLiteral("admin");
const QString DemoPassword = QStringLiteral("demo-pass1");

} // namespace

// Each test opens its own login through m_fx and cleanup closes it, while the service and both
// units live for the whole run.
class TstAdminPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void usersAddEditDeleteAndSave();
    void usersKeepOneAdministrator();
    void usersOfTheDemonstrationUnit();
    void unitDialogRefusedForTheDemonstrationUnit();
    void unitDialogSavedAfterTheServiceAccepted();
    void businessParametersSavedTwiceAndUploaded();
    void stockRuleSavedAndTakenAtTheHeartbeat();
    void parametersSavedMeanwhileElsewhereAreNotOverwritten();

private:
    TUserInfoForm *openUsers();
    // Types into the grid cell of the row and field, as a person edits a cell.
    void typeCell(TUserInfoForm *page, int row, const QString &field, const QString &text);
    int rowOf(TUserInfoForm *page, const QString &user);

    TMasterFixture m_fx;
};

void TstAdminPages::initTestCase()
{
    QVERIFY(m_fx.startService());
    // The seed must exit with 0 before any test can log into the demonstration unit.
    QCOMPARE(m_fx.service().command({QStringLiteral("seed-demo"), DemoUser, DemoPassword}), 0);
}

void TstAdminPages::cleanup()
{
    m_fx.close();
}

TUserInfoForm *TstAdminPages::openUsers()
{
    // The page appears only after the entry action runs; it is settled so its rows have arrived
    // from the service before a test reads them.
    m_fx.main().entryAction(QStringLiteral("用户管理"))->trigger();
    auto *page = qobject_cast<TUserInfoForm *>(m_fx.page(QStringLiteral("用户管理")));
    if (page)
        m_fx.settle();
    return page;
}

// Searches the page's in-memory table by the username field; -1 when the user is absent, e.g.
// after a delete.
int TstAdminPages::rowOf(TUserInfoForm *page, const QString &user)
{
    TMemTable &users = page->users();
    for (int row = 0; row < users.rowCount(); ++row)
        if (users.text(row, users.fieldIndex(u"username")) == user)
            return row;
    return -1;
}

void TstAdminPages::typeCell(TUserInfoForm *page, int row, const QString &field,
                             const QString &text)
{
    auto *model = page->grid()->model();
    int column = -1;
    // The column is found through the field name kept in the header under Qt::UserRole + 2; if
    // several columns match, the last one wins.
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal, Qt::UserRole + 2).toString() == field)
            column = c;
    QVERIFY(column >= 0);
    const QModelIndex index = model->index(row, column);
    page->grid()->setCurrentIndex(index);
    page->grid()->edit(index);
    // The editor that edit() opens takes the focus, so the focus widget is taken as the cell's
    // editor.
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor);
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        box->setCurrentText(text);
        page->grid()->setCurrentIndex(model->index(row, 0)); // leaving the cell commits it
    } else {
        auto *line = qobject_cast<QLineEdit *>(editor);
        QVERIFY(line);
        // Selecting everything first makes the typed text replace the cell's old value instead of
        // adding to it.
        line->selectAll();
        TypeText(line, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the view commits the cell from its event queue
    }
    // The edit counts as committed only when the table is back in browse mode.
    QVERIFY(page->users().checkBrowseMode());
}

void TstAdminPages::usersAddEditDeleteAndSave()
{
    QVERIFY(m_fx.open());
    TUserInfoForm *page = openUsers();
    QVERIFY(page);
    const int boss = rowOf(page, TMasterFixture::adminUser());
    QVERIFY(boss >= 0);
    // nobody deletes himself
    page->users().setCurrentRow(boss);
    // With the logged-in user's own row current, the delete action stays disabled.
    QVERIFY(!page->delAction()->isEnabled());
    // the password column always shows the mask
    auto *pwdColumn = qobject_cast<QStyledItemDelegate *>(page->grid()->itemDelegateForColumn(1));
    QVERIFY(pwdColumn);
    // Only the delegate masks the password: the model's own data still holds the typed text, as
    // checked further down.
    QCOMPARE(pwdColumn->displayText(QStringLiteral("secret"), QLocale()), QStringLiteral("******"));

    // a row added in this visit and deleted again is simply gone
    const int before = page->users().rowCount();
    // RzToolbarButton1 adds a row, which starts with changeflag 1. A row with flag 1 is removed
    // outright, without any question.
    page->findChild<QAction *>(QStringLiteral("RzToolbarButton1"))->trigger();
    QCOMPARE(page->users().rowCount(), before + 1);
    QCOMPARE(page->users().value(u"changeflag").toInt(), 1);
    QVERIFY(page->delAction()->isEnabled());
    page->delAction()->trigger();
    QCOMPARE(page->users().rowCount(), before);

    // a new clerk with a password, typed into the grid
    page->findChild<QAction *>(QStringLiteral("RzToolbarButton1"))->trigger();
    const int clerk = page->users().currentRow();
    typeCell(page, clerk, QStringLiteral("username"), QStringLiteral("clerk"));
    typeCell(page, clerk, QStringLiteral("userpwd"), QStringLiteral("pw-clerk"));
    typeCell(page, clerk, QStringLiteral("realname"), QStringLiteral("王小二"));
    QCOMPARE(page->grid()->model()->index(clerk, 1).data().toString(), QStringLiteral("pw-clerk"));
    QCOMPARE(page->users().text(clerk, page->users().fieldIndex(u"realname")),
             QStringLiteral("王小二"));
    // While this object lives it records the text of each message box shown.
    ModalAnswers answers;
    page->findChild<QAction *>(QStringLiteral("btnSave"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts(), QStringList{QStringLiteral("保存成功")},
                              TMasterFixture::ReplyTimeoutMs);
    // After a successful save the new row is back at changeflag 0, the same state as a row loaded
    // from the service.
    QCOMPARE(
        page->users()
            .value(rowOf(page, QStringLiteral("clerk")), page->users().fieldIndex(u"changeflag"))
            .toInt(),
        0);
    // the clerk can log in with the password typed
    QVERIFY(m_fx.open(QStringLiteral("clerk"), QStringLiteral("pw-clerk")));
    // Logging in as the clerk proved the typed password was stored; the administrator logs back in
    // to edit further.
    QVERIFY(m_fx.open());
    page = openUsers();
    QVERIFY(page);
    ModalAnswers reopened; // the boxes of this login
    const int saved = rowOf(page, QStringLiteral("clerk"));
    QVERIFY(saved >= 0);
    QCOMPARE(page->users().text(saved, page->users().fieldIndex(u"realname")),
             QStringLiteral("王小二"));
    // The new user was given no right, yet comes back with 1, the same value that the operator
    // choice stores in usersKeepOneAdministrator.
    QCOMPARE(page->users().text(saved, page->users().fieldIndex(u"userright")),
             QStringLiteral("1"));

    // editing turns a stored row into a changed one; deleting hides it and sends it as 3
    typeCell(page, saved, QStringLiteral("telephone"), QStringLiteral("13800000000"));
    // Changing a cell of a stored row moves its changeflag from 0 to 2.
    QCOMPARE(page->users().value(saved, page->users().fieldIndex(u"changeflag")).toInt(), 2);
    // the question names the user; declining keeps the row
    page->users().setCurrentRow(rowOf(page, QStringLiteral("clerk")));
    // With no answer queued, the question is declined, so the first delete only asks and the row
    // stays.
    reopened.clear();
    page->delAction()->trigger();
    QCOMPARE(reopened.texts(), QStringList{QStringLiteral("删除用户“clerk”吗？")});
    QVERIFY(rowOf(page, QStringLiteral("clerk")) >= 0);
    // With Yes queued for the next box, the second delete goes ahead and hides the row.
    reopened.answerNext(QMessageBox::Yes);
    page->delAction()->trigger();
    QCOMPARE(rowOf(page, QStringLiteral("clerk")), -1);
    reopened.clear();
    page->findChild<QAction *>(QStringLiteral("btnSave"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(reopened.texts(), QStringList{QStringLiteral("保存成功")},
                              TMasterFixture::ReplyTimeoutMs);
    // the deleted row keeps its state, so closing still asks; No closes without saving
    reopened.clear();
    page->findChild<QAction *>(QStringLiteral("RzToolbarButton4"))->trigger();
    QCOMPARE(reopened.texts(), QStringList{QStringLiteral("是否先保存您修改过的数据？")});
    // Declining the save question sends nothing, so no request is left in flight after the close.
    QCOMPARE(m_fx.shell().runner->inFlight(), 0);
    // The page leaves the manager's list asynchronously, so this check polls until it is gone.
    QTRY_VERIFY(!m_fx.page(QStringLiteral("用户管理")));

    // and the clerk is gone from the service
    page = openUsers();
    // A fresh page loads from the service, so the clerk's absence shows that the delete was stored
    // there.
    QCOMPARE(rowOf(page, QStringLiteral("clerk")), -1);
}

void TstAdminPages::usersKeepOneAdministrator()
{
    QVERIFY(m_fx.open());
    TUserInfoForm *page = openUsers();
    QVERIFY(page);
    const int boss = rowOf(page, TMasterFixture::adminUser());
    // The combo's text is stored as the number 1, and the grid shows that number as "1".
    typeCell(page, boss, QStringLiteral("userright"), QStringLiteral("操作员"));
    QCOMPARE(page->users().value(boss, page->users().fieldIndex(u"userright")).toInt(), 1);
    QCOMPARE(page->grid()->model()->index(boss, 2).data().toString(), QStringLiteral("1"));
    ModalAnswers answers;
    page->findChild<QAction *>(QStringLiteral("btnSave"))->trigger();
    QTRY_COMPARE(answers.texts(),
                 QStringList{QStringLiteral("至少需要一个用户是管理员，不能保存！")});
    // The refusal happens before anything is sent: the runner has no request in flight.
    QCOMPARE(m_fx.shell().runner->inFlight(), 0);
}

void TstAdminPages::usersOfTheDemonstrationUnit()
{
    // The demonstration unit's administrator, logged in with the unit id given explicitly.
    QVERIFY(m_fx.open(DemoUser, DemoPassword, QStringLiteral("100")));
    TUserInfoForm *page = openUsers();
    QVERIFY(page);
    // A new row is added only so that there is something to save.
    page->findChild<QAction *>(QStringLiteral("RzToolbarButton1"))->trigger();
    ModalAnswers answers;
    page->findChild<QAction *>(QStringLiteral("btnSave"))->trigger();
    QTRY_COMPARE(answers.texts(), QStringList{QStringLiteral("当前用的是测试号登录，不能保存！")});
    // closing asks nothing
    answers.clear();
    page->findChild<QAction *>(QStringLiteral("RzToolbarButton4"))->trigger();
    // Closing asks nothing here, even with the added row; the question seen for the
    // administrator's unit does not appear.
    QCOMPARE(answers.texts(), QStringList());
    QTRY_VERIFY(!m_fx.page(QStringLiteral("用户管理")));
}

void TstAdminPages::unitDialogRefusedForTheDemonstrationUnit()
{
    QVERIFY(m_fx.open(DemoUser, DemoPassword, QStringLiteral("100")));
    ModalAnswers answers;
    bool stayedOpen = false;
    // The callback runs on the next dialog while it is modal, so the trigger below returns only
    // after RzBitBtn2 has closed it.
    answers.driveNext([&](QDialog &dialog) {
        auto *form = dialog.findChild<TUnitInfoForm *>();
        // The save button is clicked only after the unit's data set has loaded from the service.
        QTRY_VERIFY_WITH_TIMEOUT(form->unitDataSet(), TMasterFixture::ReplyTimeoutMs);
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("RzBitBtn1")),
                          Qt::LeftButton);
        QTRY_COMPARE(answers.texts(),
                     QStringList{QStringLiteral("当前用的是测试号登录，不能保存！")});
        // The refusal leaves the dialog open, so visibility is recorded before the dialog is
        // closed with RzBitBtn2.
        stayedOpen = dialog.isVisible();
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("RzBitBtn2")),
                          Qt::LeftButton);
    });
    m_fx.main().entryAction(QStringLiteral("单位管理"))->trigger();
    QVERIFY(stayedOpen);
    // The login's unit name is still the seeded one, so the refused save changed nothing locally.
    QCOMPARE(m_fx.shell().curUser.LoginInfo.unitname, QStringLiteral("演示单位"));
}

void TstAdminPages::unitDialogSavedAfterTheServiceAccepted()
{
    QVERIFY(m_fx.open());
    ModalAnswers answers;
    answers.driveNext([&](QDialog &dialog) {
        auto *form = dialog.findChild<TUnitInfoForm *>();
        // The name field is filled asynchronously, so the test waits for the name given in
        // startService before editing it.
        QTRY_COMPARE_WITH_TIMEOUT(form->input(QStringLiteral("unitname"))->text(),
                                  QStringLiteral("青石五金商店"), TMasterFixture::ReplyTimeoutMs);
        QLineEdit *name = form->input(QStringLiteral("unitname"));
        name->selectAll();
        // A name made only of spaces is refused with the same prompt as an empty name.
        TypeText(name, QStringLiteral("   "));
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("RzBitBtn1")),
                          Qt::LeftButton);
        QTRY_COMPARE(answers.texts(), QStringList{QStringLiteral("请输入单位名称")});
        name->selectAll();
        TypeText(name, QStringLiteral("青石五金总店"));
        TypeText(form->input(QStringLiteral("tel")), QStringLiteral("0571-1234"));
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("RzBitBtn1")),
                          Qt::LeftButton);
        // ends with OK only once the service accepted
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), TMasterFixture::ReplyTimeoutMs);
    });
    m_fx.main().entryAction(QStringLiteral("单位管理"))->trigger();
    // The login's unit name, the unit label and the welcome line all take the new name once the
    // dialog closes; the label shows it as "id|name".
    QCOMPARE(m_fx.shell().curUser.LoginInfo.unitname, QStringLiteral("青石五金总店"));
    QCOMPARE(m_fx.main().findChild<QLabel *>(QStringLiteral("lbUnitName"))->text(),
             QStringLiteral("单位：%1|青石五金总店").arg(m_fx.unitId()));
    // the welcome line of the status bar follows the new name too
    QCOMPARE(m_fx.main().findChild<QLabel *>(QStringLiteral("welmsg"))->text(),
             QStringLiteral("欢迎使用，青石五金总店！"));
    QCOMPARE(m_fx.shell().shell->pubFunc().toast()->text(), QStringLiteral("保存数据"));
    // another login reads the new name from the service
    QVERIFY(m_fx.open());
    QCOMPARE(m_fx.shell().curUser.LoginInfo.unitname, QStringLiteral("青石五金总店"));
}

void TstAdminPages::businessParametersSavedTwiceAndUploaded()
{
    QVERIFY(m_fx.open());
    // the installation of the moment: the last step opens another one
    const auto rows = [this] {
        TDataIntf &data = m_fx.shell().dataIntf;
        if (!data.IsOpen())
            return QList<std::pair<int, QString>>();
        QSqlQuery query = data.Select(QStringLiteral(
            "select changeflag, cfgtext from syscfg where cfgkey='finaitem' and cfgcode='get'"));
        QList<std::pair<int, QString>> found;
        while (query.next())
            found.append({query.value(0).toInt(), query.value(1).toString()});
        return found;
    };
    ModalAnswers answers;
    answers.driveNext([&](QDialog &dialog) {
        auto *form = dialog.findChild<TBusiParamForm *>();
        // The dialog opens on its first page, the one that holds the finaitemget memo.
        QCOMPARE(form->page()->currentIndex(), 0);
        TypeText(form->finaitemget(), QStringLiteral("销售收入"));
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("RzBitBtn4")),
                          Qt::LeftButton);
        // sent at once, with the dialog still open; the local copy takes it from the service
        QVERIFY(m_fx.settle());
        QCOMPARE(m_fx.shell().shell->pubFunc().toast()->text(), QStringLiteral("保存成功!"));
        // A single row with changeflag 0: the save went to the service, and the local row matches
        // it.
        QCOMPARE(rows(), (QList<std::pair<int, QString>>{{0, QStringLiteral("销售收入")}}));
        // Return adds a line break after the first item, so the next typing builds a second line.
        QTest::keyClick(form->finaitemget(), Qt::Key_Return);
        TypeText(form->finaitemget(), QStringLiteral("利息"));
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("RzBitBtn4")),
                          Qt::LeftButton);
        QVERIFY(m_fx.settle());
        // The memo's line break is stored as \r\n; it shows again as \n when the memo is reloaded
        // below.
        QCOMPARE(rows(), (QList<std::pair<int, QString>>{{0, QStringLiteral("销售收入\r\n利息")}}));
        dialog.reject();
    });
    m_fx.main().entryAction(QStringLiteral("系统参数"))->trigger();
    QVERIFY(m_fx.settle());
    // Rejecting the dialog after both saves keeps one row with the two-line text.
    QCOMPARE(rows(), (QList<std::pair<int, QString>>{{0, QStringLiteral("销售收入\r\n利息")}}));

    // reopened: the memos show what was saved; closing without saving sends nothing
    answers.driveNext([&](QDialog &dialog) {
        auto *form = dialog.findChild<TBusiParamForm *>();
        QCOMPARE(form->finaitemget()->toPlainText(), QStringLiteral("销售收入\n利息"));
        dialog.reject();
    });
    m_fx.main().entryAction(QStringLiteral("系统参数"))->trigger();
    // A dialog closed without a save leaves no request outstanding.
    QCOMPARE(m_fx.shell().runner->inFlight(), 0);

    // another installation of the unit receives them
    QVERIFY(m_fx.open());
    // The new login's local copy gets the row from the service after startup, so the check polls
    // until it is present.
    QTRY_COMPARE(rows().size(), 1);
}

void TstAdminPages::stockRuleSavedAndTakenAtTheHeartbeat()
{
    QVERIFY(m_fx.open());
    // "禁止负库存" on the page "业务参数", saved and sent at once
    ModalAnswers answers;
    answers.driveNext([&](QDialog &dialog) {
        auto *form = dialog.findChild<TBusiParamForm *>();
        const QList<QTreeWidgetItem *> items =
            form->tree()->findItems(QStringLiteral("业务参数"), Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        form->tree()->setCurrentItem(items.first());
        QCOMPARE(form->page()->currentWidget()->windowTitle(), QStringLiteral("业务参数"));
        QVERIFY(!form->forbidNegativeStock()->isChecked());
        form->forbidNegativeStock()->click();
        // the bill rules of the same page go with the same save
        QVERIFY(!form->operatorApprove()->isChecked() && !form->autoApprove()->isChecked());
        form->operatorApprove()->click();
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("btnSaveStockRule")),
                          Qt::LeftButton);
        // A single button saves both the stock rule and the bill rules. After settling, the local
        // store answers the BusiParams queries with the new values.
        QVERIFY(m_fx.settle());
        QVERIFY(BusiParams::ForbidsNegativeStock(m_fx.shell().dataIntf));
        QVERIFY(BusiParams::OperatorsMayApprove(m_fx.shell().dataIntf));
        QVERIFY(!BusiParams::ApprovesOnSave(m_fx.shell().dataIntf));
        dialog.reject();
    });
    m_fx.main().entryAction(QStringLiteral("系统参数"))->trigger();
    // One dialog ran, so the checks inside the callback did execute.
    QCOMPARE(answers.dialogsRun(), 1);
    QSqlQuery sent = m_fx.shell().dataIntf.Select(
        QStringLiteral("select changeflag from syscfg where cfgkey in ('stockrule', 'billrule')"));
    int rules = 0;
    for (; sent.next(); ++rules)
        QCOMPARE(sent.value(0).toInt(), 0);
    // Three rows in total under the two keys, each at changeflag 0.
    QCOMPARE(rules, 3);

    // another installation, logged in before the change, takes it at its next heartbeat, and
    // the unit's name with it
    QVERIFY(m_fx.open());
    QVERIFY(m_fx.settle());
    TDataIntf &data = m_fx.shell().dataIntf;
    // Emptying synccursor as well as the stockrule row makes this installation look as if it had
    // never received the rule.
    data.ExecSql(QStringLiteral("delete from syscfg where cfgkey='stockrule'"));
    data.ExecSql(QStringLiteral("delete from synccursor"));
    QVERIFY(!BusiParams::ForbidsNegativeStock(data));
    const QString name = m_fx.shell().curUser.LoginInfo.unitname;
    // A wrong local name shows whether the pull also brings back the unit's name from the service.
    m_fx.shell().curUser.LoginInfo.unitname = QStringLiteral("旧名称");
    m_fx.main().PullSharedSettings();
    QVERIFY(m_fx.settle());
    QVERIFY(BusiParams::ForbidsNegativeStock(data));
    QCOMPARE(m_fx.shell().curUser.LoginInfo.unitname, name);
}

void TstAdminPages::parametersSavedMeanwhileElsewhereAreNotOverwritten()
{
    QVERIFY(m_fx.open());
    // A second, independent client on the same service, logged in as the same administrator, plays
    // the other computer.
    TWireClient other(m_fx.service().port());
    QVERIFY(
        other.login(m_fx.unitId(), TMasterFixture::adminUser(), TMasterFixture::adminPassword()));
    const auto storedItems = [&] {
        const QJsonArray found =
            other
                .call(u"selecttable"_s, {{u"table"_s, u"syscfg"_s},
                                         {u"where"_s, QJsonObject{{u"cfgkey"_s, u"finaitem"_s},
                                                                  {u"cfgcode"_s, u"pay"_s}}}})
                .json[u"data"_s]
                .toArray();
        // The last row for finaitem/pay, or an empty object when the service has none.
        return found.isEmpty() ? QJsonObject() : found.last().toObject();
    };
    const auto saveItems = [&](TBusiParamForm *form, const QString &text) {
        form->finaitempay()->setPlainText(text);
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("RzBitBtn5")),
                          Qt::LeftButton);
        QVERIFY(m_fx.settle());
    };
    ModalAnswers answers;
    // the other computer makes the row while this page, which found none, is open: this
    // page's save would add a second row and is refused instead
    answers.driveNext([&](QDialog &dialog) {
        auto *form = dialog.findChild<TBusiParamForm *>();
        // A new row made with its own id while the page, which loaded before it existed, still
        // shows none.
        const QJsonObject made{{u"id"_s, WireRows::newId()},
                               {u"unitid"_s, m_fx.unitId()},
                               {u"cfgkey"_s, u"finaitem"_s},
                               {u"cfgcode"_s, u"pay"_s},
                               {u"cfgtext"_s, u"房租"_s}};
        QCOMPARE(
            other.call(u"savetable"_s, {{u"table"_s, u"syscfg"_s}, {u"data"_s, QJsonArray{made}}})
                .status(),
            0);
        // Yes is queued before the save so that the refusal's offer to reload is accepted.
        answers.answerNext(QMessageBox::Yes);
        saveItems(form, QStringLiteral("工资"));
        // Only one box appears, the refusal; the reload that Yes started raises no further box.
        QCOMPARE(answers.texts().size(), 1);
        QVERIFY2(answers.texts().first().contains(u"修改，请刷新后再改"_s),
                 qPrintable(answers.texts().first()));
        // The reload replaces the memo text with the other client's stored value.
        QCOMPARE(form->finaitempay()->toPlainText(), QStringLiteral("房租"));
        dialog.reject();
    });
    m_fx.main().entryAction(QStringLiteral("系统参数"))->trigger();
    QCOMPARE(storedItems().value(u"cfgtext"_s).toString(), u"房租"_s);
    answers.clear();

    answers.driveNext([&](QDialog &dialog) {
        auto *form = dialog.findChild<TBusiParamForm *>();
        // the other computer saves the items while this page is open
        QJsonObject row = storedItems();
        // The other client sends the row's current updatetime as basetime, and the service accepts
        // its save with status 0. The page still holds the older version.
        row.insert(u"basetime"_s, row.value(u"updatetime"_s));
        row.insert(u"cfgtext"_s, u"房租\r\n水电"_s);
        QCOMPARE(
            other.call(u"savetable"_s, {{u"table"_s, u"syscfg"_s}, {u"data"_s, QJsonArray{row}}})
                .status(),
            0);
        // this page's save is refused, names the other save and offers to reload
        answers.answerNext(QMessageBox::Yes);
        saveItems(form, QStringLiteral("房租\n工资"));
        QCOMPARE(answers.texts().size(), 1);
        QVERIFY2(answers.texts().first().contains(u"修改，请刷新后再改"_s),
                 qPrintable(answers.texts().first()));
        QCOMPARE(storedItems().value(u"cfgtext"_s).toString(), u"房租\r\n水电"_s);
        // The memo shows the other client's text, with \r\n turned into \n, so the page now holds
        // the newest version.
        QCOMPARE(form->finaitempay()->toPlainText(), QStringLiteral("房租\n水电"));
        // reloaded, the edit is stored over what the page now shows
        saveItems(form, QStringLiteral("房租\n水电\n工资"));
        QCOMPARE(answers.texts().size(), 1);
        QCOMPARE(storedItems().value(u"cfgtext"_s).toString(), u"房租\r\n水电\r\n工资"_s);
        dialog.reject();
    });
    m_fx.main().entryAction(QStringLiteral("系统参数"))->trigger();
    // One dialog ran, so the callback's checks did execute.
    QCOMPARE(answers.dialogsRun(), 1);
}

QTEST_MAIN(TstAdminPages)
#include "tst_adminpages.moc"
