/*
 * Builds the home page from the main window's actions: a slogan heading and, below it, a
 * six-column grid. Each entry named by boardEntries becomes a picture button and a link label, and
 * both trigger that entry's action. Each cell follows its action's enabled, visible and tool-tip
 * state for as long as the form lives.
 */
#include "shell/homeform.h"

#include "shell/linklabel.h"
#include "shell/mainform.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

QStringList THomeForm::boardEntries()
{
    // The order sets each entry's cell: 23 entries in six columns fill three rows and five cells
    // of a fourth.
    return {QStringLiteral("客户资料"), QStringLiteral("商品资料"), QStringLiteral("商品采购"),
            QStringLiteral("商品销售"), QStringLiteral("采购查询"), QStringLiteral("销售查询"),
            QStringLiteral("采购明细"), QStringLiteral("销售明细"), QStringLiteral("库存变动"),
            QStringLiteral("财务账户"), QStringLiteral("财务收入"), QStringLiteral("财务支出"),
            QStringLiteral("收款"),     QStringLiteral("付款"),     QStringLiteral("账户查询"),
            QStringLiteral("对账单"),   QStringLiteral("欠款"),     QStringLiteral("毛利"),
            QStringLiteral("单位管理"), QStringLiteral("用户管理"), QStringLiteral("反馈"),
            QStringLiteral("帮助"),     QStringLiteral("手机版")};
}

THomeForm::THomeForm(TMainForm &mainForm, QWidget *parent) : TBaseInfoForm(parent)
{
    setObjectName(QStringLiteral("HomeForm"));
    mainForm.watchForDragging(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    auto *heading = new QLabel(QStringLiteral("电脑，手机实时同步，世界触手可及！"), this);
    heading->setObjectName(QStringLiteral("lbSlogan"));
    QFont headingFont = heading->font();
    headingFont.setPointSize(headingFont.pointSize() + 5);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    // Clicks on the slogan pass through to the form underneath.
    heading->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(heading);
    layout->addSpacing(16);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(18);
    const QStringList labels = boardEntries();
    constexpr int Columns = 6;
    for (int index = 0; index < labels.size(); ++index) {
        // The action's object name is used below to name the widgets, so every board label must
        // resolve to an action.
        QAction *action = mainForm.entryAction(labels[index]);
        auto *cell = new QVBoxLayout;
        cell->setSpacing(4);
        auto *picture = new QToolButton(this);
        picture->setObjectName(QStringLiteral("pic_") + action->objectName());
        picture->setIcon(action->icon());
        picture->setIconSize(QSize(48, 48));
        picture->setAutoRaise(true);
        auto *label = new TLinkLabel(labels[index], this);
        label->setObjectName(QStringLiteral("lb_") + action->objectName());
        label->setAlignment(Qt::AlignCenter);
        connect(picture, &QToolButton::clicked, action, &QAction::trigger);
        connect(label, &TLinkLabel::clicked, action, &QAction::trigger);
        // Copies the action's state onto both widgets; it runs once now for the initial state and
        // again on each change.
        const auto follow = [picture, label, action] {
            for (QWidget *widget : std::initializer_list<QWidget *>{picture, label}) {
                widget->setEnabled(action->isEnabled());
                // an entry hidden from the user (costs) leaves the board too
                widget->setHidden(!action->isVisible());
                widget->setToolTip(action->toolTip());
            }
        };
        follow();
        // With this form as context, the connection ends when the form is destroyed.
        connect(action, &QAction::changed, this, follow);
        cell->addWidget(picture, 0, Qt::AlignHCenter);
        cell->addWidget(label, 0, Qt::AlignHCenter);
        // Row and column come from the position: index 13 lands in row 2, column 1.
        grid->addLayout(cell, index / Columns, index % Columns);
    }
    layout->addLayout(grid);
    layout->addStretch(1);
}
