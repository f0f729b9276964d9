/*
 * Keeps a list of outstanding waits, one per page plus at most one with no page, and shows one of
 * them in a single frameless tool window. present picks the most recent wait whose page is visible
 * (a wait with no page always qualifies). It places the dialog over that page or over the screen.
 * It also arms a single-shot timer so the cancel button appears once that wait is m_cancelDelay
 * old. ShowWait and HideWait edit the list and then call present. Event filters installed on the
 * waiting pages call present again after show, hide, move and resize, so the dialog follows tab
 * switches and moving windows.
 */
#include "shell/waitdlgform.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

TWaitDlgForm::TWaitDlgForm(QWidget *parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_label(new QLabel(QStringLiteral("正在操作，请稍候..."), this)),
      m_cancel(new QPushButton(QStringLiteral("取消"), this))
{
    setObjectName(QStringLiteral("WaitDlgForm"));
    // Showing does not take focus from the page underneath. Focus is taken only when the cancel
    // button first appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setAutoFillBackground(true);
    m_label->setObjectName(QStringLiteral("lbWait"));
    m_label->setAlignment(Qt::AlignCenter);
    m_cancel->setObjectName(QStringLiteral("btnCancelWait"));
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, &TWaitDlgForm::cancelShown);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_cancel);
    setMinimumSize(280, 64);
    m_cancelTimer.setSingleShot(true);
    // When the delay runs out, present runs again and reveals the button.
    connect(&m_cancelTimer, &QTimer::timeout, this, &TWaitDlgForm::present);
}

void TWaitDlgForm::ShowWait(const QString &text, QWidget *page, std::function<void()> onCancel)
{
    qsizetype index = -1;
    // hasPage keeps a page-less wait apart from a wait whose page was destroyed; both hold a null
    // pointer.
    for (qsizetype i = 0; i < m_waits.size(); ++i)
        if (m_waits[i].hasPage == (page != nullptr) && m_waits[i].page == page)
            index = i;
    if (index < 0) {
        TWait wait;
        wait.page = page;
        wait.hasPage = page != nullptr;
        // The clock starts only for a new wait, so calling ShowWait again for the same page does
        // not postpone the cancel button.
        wait.since.start();
        m_waits.append(wait);
        index = m_waits.size() - 1;
        if (page)
            page->installEventFilter(this);
    }
    m_waits[index].text = text;
    m_waits[index].onCancel = std::move(onCancel);
    // the latest wait comes first when several pages in view wait
    m_waits.move(index, m_waits.size() - 1);
    present();
}

void TWaitDlgForm::HideWait(QWidget *page)
{
    // Walks backwards so that removeAt does not skip the element after a removed one. A non-null
    // page never matches the page-less wait.
    for (qsizetype i = m_waits.size() - 1; i >= 0; --i) {
        const TWait &wait = m_waits[i];
        if (!page || wait.page == page) {
            if (wait.page)
                wait.page->removeEventFilter(this);
            m_waits.removeAt(i);
        }
    }
    present();
}

QString TWaitDlgForm::text() const
{
    return m_label->text();
}

QWidget *TWaitDlgForm::shownPage() const
{
    const qsizetype index = shownWait();
    return index >= 0 && isVisible() ? m_waits[index].page.data() : nullptr;
}

qsizetype TWaitDlgForm::shownWait() const
{
    for (qsizetype i = m_waits.size() - 1; i >= 0; --i) {
        const TWait &wait = m_waits[i];
        // A page hidden in another tab is not visible, so an older wait, or none, is chosen.
        if (!wait.hasPage || (wait.page && wait.page->isVisible()))
            return i;
    }
    return -1;
}

void TWaitDlgForm::present()
{
    // pages that went without ending their wait leave nothing behind
    m_waits.removeIf([](const TWait &wait) { return wait.hasPage && !wait.page; });
    const qsizetype index = shownWait();
    if (index < 0) {
        m_cancelTimer.stop();
        hide();
        return;
    }
    const TWait &wait = m_waits[index];
    m_label->setText(wait.text);
    const qint64 waited = wait.since.elapsed();
    // Example with a 3000 ms delay: after 1200 ms the button stays hidden and the timer is set for
    // 1800 ms; its timeout calls present, and the button shows.
    const bool offerCancel = wait.onCancel && waited >= m_cancelDelay;
    // True only on the hidden-to-shown change, so focus is taken once and not on every present.
    const bool cancelAppears = offerCancel && m_cancel->isHidden();
    m_cancel->setVisible(offerCancel);
    if (wait.onCancel && !offerCancel)
        m_cancelTimer.start(int(m_cancelDelay - waited));
    adjustSize();
    QRect area;
    if (!wait.page)
        area = screen() ? screen()->availableGeometry() : QRect();
    else if (wait.page->isWindow())
        area = wait.page->frameGeometry();
    else
        area = QRect(wait.page->mapToGlobal(QPoint(0, 0)), wait.page->size());
    // An invalid area, such as no screen, leaves the dialog where it was.
    if (area.isValid())
        move(area.center() - rect().center());
    show();
    raise();
    if (cancelAppears) {
        // the person may now answer with Escape: the dialog takes the keys
        activateWindow();
        m_cancel->setFocus();
    }
}

void TWaitDlgForm::cancelShown()
{
    const qsizetype index = shownWait();
    if (index < 0 || !m_waits[index].onCancel)
        return;
    // Copied first: the callback normally calls HideWait, which destroys the stored function while
    // it would still be running.
    const std::function<void()> onCancel = m_waits[index].onCancel;
    onCancel(); // the page ends its wait, which removes it here
}

bool TWaitDlgForm::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        // Queued so that present sees the page's visibility and geometry after the event has been
        // handled. The event still reaches the page.
        QTimer::singleShot(0, this, &TWaitDlgForm::present);
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void TWaitDlgForm::keyPressEvent(QKeyEvent *event)
{
    // Escape cancels only once the button is offered; before that, the key goes on as usual.
    if (event->key() == Qt::Key_Escape && m_cancel->isVisible()) {
        cancelShown();
        return;
    }
    QFrame::keyPressEvent(event);
}
