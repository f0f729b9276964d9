// Every page of the left menu at the main window's normal size (900×600, default font): all
// of a list's tool bar is on screen, nothing behind the tool bar's overflow button; and the
// editors those lists open keep their buttons and boxes at their full height.
#include "documents/documentpages.h"
#include "masterdata/baselistform.h"
#include "masterdata/masterpages.h"
#include "shell/mainform.h"
#include "shellfixture.h"
#include "support/testpictures.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// The list pages of the left menu and the title bar.
const QStringList listEntries{
    QStringLiteral("商品资料"), QStringLiteral("客户资料"), QStringLiteral("财务账户"),
    QStringLiteral("商品采购"), QStringLiteral("商品销售"), QStringLiteral("财务收入"),
    QStringLiteral("财务支出"), QStringLiteral("采购查询"), QStringLiteral("销售查询"),
    QStringLiteral("采购明细"), QStringLiteral("销售明细"), QStringLiteral("库存变动"),
    QStringLiteral("账户查询"), QStringLiteral("对账单"),   QStringLiteral("欠款"),
    QStringLiteral("毛利"),     QStringLiteral("用户管理")};

// What of the tool bar a person cannot reach without the overflow button.
QStringList hiddenEntries(QToolBar *bar)
{
    QStringList hidden;
    for (QAction *action : bar->actions()) {
        if (!action->isVisible() || action->isSeparator())
            continue;
        QWidget *shown = bar->widgetForAction(action);
        const QRect inBar = shown ? QRect(shown->mapTo(bar, QPoint(0, 0)), shown->size()) : QRect();
        if (!shown || !shown->isVisible() || !bar->rect().contains(inBar))
            hidden << (action->text().isEmpty() ? shown->objectName() : action->text());
    }
    return hidden;
}

} // namespace

class TstPageFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void listToolBarsShowEveryEntry_data();
    void listToolBarsShowEveryEntry();
    void editorsKeepTheirInputsWhole_data();
    void editorsKeepTheirInputsWhole();

private:
    std::unique_ptr<TShellFixture> m_fixture;
    std::unique_ptr<TMainForm> m_main;
    TTestPictures m_pictures;
};

void TstPageFit::initTestCase()
{
    m_fixture = std::make_unique<TShellFixture>();
    RegisterMasterDataPages(m_fixture->shell->formManager().registry());
    RegisterDocumentPages(m_fixture->shell->formManager().registry());
    m_main = std::make_unique<TMainForm>();
    m_main->resize(900, 600);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    TLoginInfo &login = m_fixture->curUser.LoginInfo;
    login.unitid = QStringLiteral("100");
    login.unitname = QStringLiteral("青石五金店总店");
    login.username = QStringLiteral("boss");
    login.userright = 0;
    m_fixture->shell->formManager().LoginSucceeded();
}

void TstPageFit::cleanupTestCase()
{
    m_main.reset();
    m_fixture.reset();
}

void TstPageFit::listToolBarsShowEveryEntry_data()
{
    QTest::addColumn<QString>("entry");
    for (const QString &entry : listEntries)
        QTest::newRow(qPrintable(entry)) << entry;
}

void TstPageFit::listToolBarsShowEveryEntry()
{
    QFETCH(QString, entry);
    m_main->RunEntry(entry);
    QWidget *page = m_fixture->shell->formManager().page(entry);
    QVERIFY(page);
    QTest::qWait(50); // the layout of the page just shown
    QCOMPARE(m_main->size(), QSize(900, 600));
    const QList<QToolBar *> bars = page->findChildren<QToolBar *>();
    QVERIFY(!bars.isEmpty());
    for (QToolBar *bar : bars) {
        const QStringList hidden = hiddenEntries(bar);
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QStringLiteral(", "))));
        auto *overflow = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY(!overflow || !overflow->isVisible());
        // a search box in the bar still shows its whole cue text
        for (QLineEdit *box : bar->findChildren<QLineEdit *>()) {
            if (box->placeholderText().isEmpty())
                continue;
            const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
            QVERIFY2(box->fontMetrics().horizontalAdvance(box->placeholderText()) + 2 * frame +
                             2 * 2 <=
                         box->width(),
                     qPrintable(box->placeholderText()));
        }
    }
    QVERIFY(m_pictures.save(m_main.get(),
                            QStringLiteral("fit-%1.png").arg(listEntries.indexOf(entry))));
}

void TstPageFit::editorsKeepTheirInputsWhole_data()
{
    QTest::addColumn<QString>("entry");
    for (const QString &entry : {QStringLiteral("商品采购"), QStringLiteral("商品销售"),
                                 QStringLiteral("财务收入"), QStringLiteral("商品资料")})
        QTest::newRow(qPrintable(entry)) << entry;
}

// A page too low for its inputs scrolls instead of squeezing them (the bill editor's column
// of line buttons was cut at this size).
void TstPageFit::editorsKeepTheirInputsWhole()
{
    QFETCH(QString, entry);
    m_main->RunEntry(entry);
    auto *list = qobject_cast<TBaseListForm *>(m_fixture->shell->formManager().page(entry));
    QVERIFY(list);
    list->action(TBaseListForm::AddNewAction)->trigger();
    TCommForm *editor = m_fixture->shell->formManager().openPages().last().form;
    QVERIFY(editor && editor != list);
    QTest::qWait(50);
    QStringList squeezed;
    for (QWidget *input : editor->findChildren<QWidget *>()) {
        if (!input->isVisible() ||
            (!qobject_cast<QAbstractButton *>(input) && !qobject_cast<QAbstractSpinBox *>(input)))
            continue;
        if (input->height() < input->minimumSizeHint().height())
            squeezed << input->objectName() + u'/' +
                            QLatin1String(input->metaObject()->className());
    }
    QVERIFY2(squeezed.isEmpty(), qPrintable(squeezed.join(QStringLiteral(", "))));
}

QTEST_MAIN(TstPageFit)
#include "tst_pagefit.moc"
