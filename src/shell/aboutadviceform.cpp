/*
 * Feedback dialog with a text box for the suggestion, an optional contact line, and three rows of
 * five star buttons, each row with a label for the chosen rating. Clicking a star calls starClick,
 * which repaints the row, stores the value in m_points and updates the label. The constructor
 * calls starClick once per row with DefaultPoints, so each row starts at four stars.
 * btnSubmitClick sends the text, the contact, the three points and the logged-in unit and user
 * name with "advicesave". AdviceReplied then shows a thank-you toast or, on a refused reply,
 * enables the submit button again.
 */
#include "shell/aboutadviceform.h"

#include "service/baseresp.h"
#include "service/curuserinfo.h"
#include "service/regcheck.h"
#include "shell/pubfunc.h"
#include "shell/shellobjects.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

QStringList TAboutAdviceForm::RowCaptions()
{
    return {QStringLiteral("是否好用？"), QStringLiteral("是否易用？"),
            QStringLiteral("是否美观？")};
}

QString TAboutAdviceForm::RatingText(int row, int value)
{
    // One list of five texts per row, in the row order of RowCaptions; a value v uses index v - 1,
    // so row 1 with value 4 takes texts[1][3].
    static const QStringList texts[RowCount] = {
        {QStringLiteral("不好用"), QStringLiteral("不太好用"), QStringLiteral("一般般"),
         QStringLiteral("还不错"), QStringLiteral("非常好用")},
        {QStringLiteral("不易使用"), QStringLiteral("不太容易操作"), QStringLiteral("一般般"),
         QStringLiteral("比较好操作的"), QStringLiteral("非常容易使用")},
        {QStringLiteral("很不好看"), QStringLiteral("不怎么好看"), QStringLiteral("一般般"),
         QStringLiteral("比较美观"), QStringLiteral("非常漂亮")}};
    // Rows outside 0 to RowCount - 1 or values outside 1 to 5 give an empty text instead of
    // reading past the lists.
    if (row < 0 || row >= RowCount || value < 1 || value > 5)
        return QString();
    return texts[row][value - 1];
}

TAboutAdviceForm::TAboutAdviceForm(QWidget *parent)
    : TBaseInfoForm(parent), m_advice(new QPlainTextEdit(this)), m_tel(new QLineEdit(this)),
      m_btnSubmit(new QPushButton(QStringLiteral("提交"), this))
{
    setObjectName(QStringLiteral("AboutAdviceForm"));
    m_advice->setObjectName(QStringLiteral("advice"));
    m_advice->setPlaceholderText(QStringLiteral("请写下您的建议"));
    m_tel->setObjectName(QStringLiteral("tel"));
    m_tel->setPlaceholderText(QStringLiteral("电话或QQ（可不填）"));
    m_btnSubmit->setObjectName(QStringLiteral("btnSubmit"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(
        new QLabel(QStringLiteral("欢迎提出您的意见和建议，我们会认真对待每一条反馈。"), this));
    layout->addWidget(m_advice, 1);
    auto *contact = new QHBoxLayout;
    contact->addWidget(new QLabel(QStringLiteral("联系方式"), this));
    contact->addWidget(m_tel, 1);
    layout->addLayout(contact);

    auto *ratings = new QGridLayout;
    const QStringList captions = RowCaptions();
    // Each row's caption sits in grid column 0, its stars in columns 1 to 5 and its rating text in
    // column 6.
    for (int row = 0; row < RowCount; ++row) {
        ratings->addWidget(new QLabel(captions[row], this), row, 0);
        QList<QToolButton *> stars;
        for (int position = 1; position <= 5; ++position) {
            auto *star = new QToolButton(this);
            star->setObjectName(QStringLiteral("star%1_%2").arg(row + 1).arg(position));
            star->setAutoRaise(true);
            star->setIconSize(QSize(22, 22));
            star->setFocusPolicy(Qt::NoFocus);
            // The lambda captures the row and star position by value, so each button reports its
            // own pair.
            connect(star, &QToolButton::clicked, this,
                    [this, row, position] { starClick(row, position); });
            ratings->addWidget(star, row, position);
            stars << star;
        }
        m_stars << stars;
        auto *text = new QLabel(this);
        text->setObjectName(QStringLiteral("lbPoint%1").arg(row + 1));
        text->setMinimumWidth(110);
        ratings->addWidget(text, row, 6);
        m_texts << text;
        // This call needs the row's stars and text label already appended, since starClick indexes
        // m_stars[row] and m_texts[row].
        starClick(row, DefaultPoints);
    }
    layout->addLayout(ratings);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(m_btnSubmit);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_btnSubmit, &QPushButton::clicked, this, &TAboutAdviceForm::btnSubmitClick);
    // Closing reports result 0 through setModalResult and sends nothing.
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(0); });
    resize(480, 400);
}

void TAboutAdviceForm::starClick(int row, int position)
{
    static const QIcon filled(QStringLiteral(":/shell/icons/star.svg"));
    static const QIcon empty(QStringLiteral(":/shell/icons/star-empty.svg"));
    for (int index = 0; index < m_stars[row].size(); ++index) {
        QToolButton *star = m_stars[row][index];
        // Stars before position are filled: position 3 fills indices 0, 1 and 2 and leaves 3 and 4
        // empty. The "filled" property mirrors the same choice.
        star->setIcon(index < position ? filled : empty);
        star->setProperty("filled", index < position);
    }
    m_points[row] = position;
    m_texts[row]->setText(RatingText(row, position));
}

void TAboutAdviceForm::btnSubmitClick()
{
    // Text made only of whitespace counts as empty; the text that is sent is the untrimmed one.
    if (m_advice->toPlainText().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("请输入建议后提交"));
        return;
    }
    TShellObjects *shell = TShellObjects::instance();
    // Without the shell or its request service the click does nothing and shows no message.
    if (!shell || !shell->services().regCheck)
        return;
    TAdviceInfo info;
    // Without a current user, the unit id and user name stay at TAdviceInfo's defaults.
    if (const TCurUserInfo *user = shell->services().curUser) {
        info.unitid = user->LoginInfo.unitid;
        info.username = user->LoginInfo.username;
    }
    info.advice = m_advice->toPlainText();
    info.tel = m_tel->text();
    info.pointgood = QString::number(m_points[0]);
    info.pointeasy = QString::number(m_points[1]);
    info.pointbeauty = QString::number(m_points[2]);
    // one dialog sends once; a refused or lost send may be tried again
    m_btnSubmit->setEnabled(false);
    shell->services().regCheck->runner().request(
        QStringLiteral("advicesave"), TRegCheck::AdviceBody(info), {},
        TReplyHandler::of(this, &TAboutAdviceForm::AdviceReplied));
}

void TAboutAdviceForm::AdviceReplied(const QString &, const QString &, const QString &text,
                                     int code)
{
    TBaseResp resp;
    // A reply that reaches a closed dialog is dropped before CheckResponse, so no message is shown
    // for it.
    if (isClosed())
        return;
    // CheckResponse shows the failure message itself; the button comes back so the suggestion can
    // be sent again.
    if (!CheckResponse(resp, text, code)) {
        m_btnSubmit->setEnabled(true);
        return;
    }
    ShowToast(QStringLiteral("已提交, 谢谢!"));
}
