/*
 * Shared behaviour of the working forms built on TBaseInfoForm. BeginWait and EndWait pair the
 * shared wait dialog with disabling the form and with a delayed safety call that ends the wait
 * after m_waitReleaseSeconds. m_waitCall holds that call's id and is zero whenever no wait is
 * running. LoadTable and LoadPage start a wait and send a request whose reply comes to
 * TableLoaded, which ends the wait through CheckResponse, fills pageDataSet and calls the virtual
 * hooks. The first show arranges the tab order, every show applies the configured font size and
 * background, and an accepted close marks the form closed so that later replies are dropped.
 */
#include "shell/baseinfoform.h"

#include "common/cleaninput.h"
#include "common/delayproc.h"
#include "service/baseresp.h"
#include "service/tablejson.h"
#include "shell/formmanager.h"
#include "shell/pubfunc.h"
#include "shell/shellobjects.h"
#include "shell/waitdlgform.h"
#include "startup/localconfig.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <functional>

namespace {

// A child that takes part in the tab order: it takes the focus by tab, or holds one that does.
bool takesTabFocus(const QWidget *widget)
{
    // Separate windows owned by the form are left out of its tab order.
    if (widget->isWindow())
        return false;
    if (widget->focusPolicy() & Qt::TabFocus)
        return true;
    // findChildren searches all descendants, so a container counts when any input nested anywhere
    // inside it takes tab focus.
    const auto children = widget->findChildren<QWidget *>();
    return std::any_of(children.begin(), children.end(),
                       [](const QWidget *child) { return child->focusPolicy() & Qt::TabFocus; });
}

// Keeps a line edit wide enough for its whole cue text in whatever font it is given.
class TCueTextFitter : public QObject
{
public:
    // Because it is parented to the edit, the fitter is deleted with it; the first fit happens at
    // once.
    TCueTextFitter(QLineEdit *edit, int minimumWidth) : QObject(edit), m_minimumWidth(minimumWidth)
    {
        edit->installEventFilter(this);
        fit(edit);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            fit(static_cast<QLineEdit *>(watched));
        // Returning false lets the edit handle the event as usual; the refit only reads the new
        // metrics.
        return false;
    }

private:
    void fit(QLineEdit *edit) const
    {
        // the text, the edit's own margins (2 pixels a side in Qt's line edit), its frame,
        // and a pixel for rounding; the cue is shown only while the edit is empty, so no room
        // for typed text is needed beyond it
        const QFontMetrics metrics = edit->fontMetrics();
        const QMargins margins = edit->textMargins();
        const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
        // For example, a cue 100 pixels wide with zero text margins and a 1-pixel frame needs 100
        // + 4 + 2 + 1 = 107 pixels, unless minimumWidth is larger.
        const int needed = metrics.horizontalAdvance(edit->placeholderText()) + margins.left() +
                           margins.right() + 2 * 2 + 2 * frame + 1;
        edit->setFixedWidth(std::max(m_minimumWidth, needed));
    }

    int m_minimumWidth;
};

} // namespace

TBaseInfoForm::TBaseInfoForm(QWidget *parent) : TCommForm(parent) {}

TBaseInfoForm::~TBaseInfoForm()
{
    // A form destroyed in the middle of a wait still cancels its safety call and hides the wait
    // dialog.
    if (m_waitCall != 0)
        EndWait();
}

void TBaseInfoForm::BeginWait(const QString &text)
{
    TShellObjects *shell = TShellObjects::instance();
    if (!shell)
        return;
    // the wait stands over this page and goes away while another tab is shown
    shell->waitDlg().ShowWait(text, this, [this] { CancelWait(); });
    setEnabled(false);
    // Any earlier safety call is cancelled before a new one is scheduled, so calling BeginWait
    // twice leaves one pending release, timed from the second call.
    shell->delayProcs().cancel(m_waitCall);
    m_waitCall = shell->delayProcs().scheduleMethod(
        QString(), false, 1, this, TDelayTarget([this](const QString &) { EndWait(); }),
        m_waitReleaseSeconds);
}

void TBaseInfoForm::EndWait()
{
    TShellObjects *shell = TShellObjects::instance();
    if (shell)
        shell->delayProcs().cancel(m_waitCall);
    // The id is zeroed even when no shell exists, so isWaiting turns false in every case.
    m_waitCall = 0;
    setEnabled(true);
    if (shell)
        shell->waitDlg().HideWait(this);
}

void TBaseInfoForm::CancelWait()
{
    // Only a running wait is cancelled; a second press, or one after the reply has ended the wait,
    // does not call WaitCancelled again.
    if (m_waitCall == 0)
        return;
    EndWait();
    WaitCancelled();
}

void TBaseInfoForm::ClosePageLater()
{
    TShellObjects *shell = TShellObjects::instance();
    if (!shell)
        return;
    // The timer's context is the form manager, not this form, so it fires even if this form is
    // gone by then; it closes whatever tab is selected at that moment, and 0.3 seconds becomes 300
    // milliseconds.
    QTimer::singleShot(std::chrono::milliseconds(qRound(ClosePageSeconds * 1000)),
                       &shell->formManager(), &TFormManager::CloseSelectedTab);
}

void TBaseInfoForm::CloseLater(int seconds)
{
    // The timer's context is this form, so the call is dropped if the form is destroyed first.
    QTimer::singleShot(std::chrono::seconds(seconds), this, &TBaseInfoForm::closeForm);
}

QString TBaseInfoForm::CleanInput(const QString &text)
{
    return ::CleanInput(text);
}

void TBaseInfoForm::AddCueText(QLineEdit *edit, const QString &text)
{
    edit->setPlaceholderText(text);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
    edit->setPalette(palette);
}

void TBaseInfoForm::FitWidthToCueText(QLineEdit *edit, int minimumWidth)
{
    // The fitter is owned by the edit, so the pointer does not need to be kept.
    new TCueTextFitter(edit, minimumWidth);
}

void TBaseInfoForm::ArrangeTabOrder()
{
    struct Entry
    {
        QWidget *widget;
        QPoint position;
        bool windowed;
    };
    QList<Entry> entries;
    // the inputs a page scrolls are ordered with the page's own, by their place on the page
    const std::function<void(QWidget *)> collect = [&](QWidget *container) {
        for (QWidget *child : container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            auto *scroll = qobject_cast<QScrollArea *>(child);
            if (scroll && scroll->widget())
                collect(scroll->widget());
            else
                entries.append({child, child->mapTo(this, QPoint(0, 0)), takesTabFocus(child)});
        }
    };
    collect(this);

    // Each focus-taking entry is compared with every later one and swapped when the later one
    // should come first: in the same row and further left, or in a different row and higher. For
    // example, entries at (10, 100) and (5, 104) are 4 pixels apart, so they share a row and the
    // one at x 5 moves ahead.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!entries[i].windowed)
            continue;
        for (qsizetype j = i + 1; j < entries.size(); ++j) {
            if (!entries[j].windowed)
                continue;
            const QPoint a = entries[i].position;
            const QPoint b = entries[j].position;
            const bool sameRow = qAbs(a.y() - b.y()) < SameRowPixels;
            if ((sameRow && b.x() < a.x()) || (!sameRow && b.y() < a.y()))
                entries.swapItemsAt(i, j);
        }
    }

    // Only entries that take tab focus are chained, each after the one before it; the others are
    // skipped.
    QWidget *previous = nullptr;
    for (const Entry &entry : std::as_const(entries)) {
        if (!entry.windowed)
            continue;
        if (previous)
            setTabOrder(previous, entry.widget);
        previous = entry.widget;
    }
}

QColor TBaseInfoForm::BackgroundColor(const QString &bkcolor)
{
    // the colour is written the way the configuration has always kept it: hexadecimal with
    // blue in the high byte and red in the low byte
    bool ok = false;
    const QString digits = bkcolor.trimmed();
    // More than eight characters, a non-hex character, an empty text or a value above 0xFFFFFF all
    // give DefaultBackground; hexOnly also turns away any prefix or sign.
    const uint value = digits.size() <= 8 ? digits.toUInt(&ok, 16) : 0;
    const bool hexOnly = std::all_of(digits.begin(), digits.end(), [](QChar c) {
        return c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
    });
    const QRgb bgr =
        (ok && hexOnly && !digits.isEmpty() && value <= 0xFFFFFF) ? value : DefaultBackground;
    // The low byte is red and the high byte is blue, so "0000FF" gives red 255, green 0, blue 0.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

void TBaseInfoForm::ApplyAppearance(int fontSize, const QString &bkcolor)
{
    // Sizes outside 6 to 29 leave the form's font unchanged, while the background is still set.
    if (IsAppliedFontSize(fontSize)) {
        QFont pageFont = font();
        pageFont.setPointSize(fontSize);
        setFont(pageFont);
    }
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, BackgroundColor(bkcolor));
    setPalette(palette);
    // Without automatic filling, the Window colour would not be painted behind the form.
    setAutoFillBackground(true);
}

TRegCheck *TBaseInfoForm::regCheck()
{
    TShellObjects *shell = TShellObjects::instance();
    return shell ? shell->services().regCheck : nullptr;
}

bool TBaseInfoForm::CheckResponse(TBaseResp &resp, const QString &text, int code)
{
    // The wait ends before the reply is judged, so a failed reply also gives the form back to the
    // user.
    EndWait();
    TShellObjects *shell = TShellObjects::instance();
    // Without the shell, a local message sink takes the message.
    TShellMessageSink fallback;
    return AcceptReply(resp, code, text, shell ? shell->messageSink() : fallback);
}

void TBaseInfoForm::LoadTable(const QByteArray &where)
{
    TRegCheck *operations = regCheck();
    // Without request operations no wait starts, so the form is not left disabled.
    if (!operations)
        return;
    BeginWait(QStringLiteral("正在获取数据....."));
    operations->selecttable(tableName, where, TReplyHandler::of(this, &TBaseInfoForm::TableLoaded));
}

void TBaseInfoForm::LoadPage(const QByteArray &page)
{
    TRegCheck *operations = regCheck();
    if (!operations)
        return;
    BeginWait(QStringLiteral("正在获取数据....."));
    operations->selectpage(page, TReplyHandler::of(this, &TBaseInfoForm::TableLoaded));
}

void TBaseInfoForm::TableLoaded(const QString &busi, const QString &key, const QString &text,
                                int code)
{
    Q_UNUSED(busi);
    Q_UNUSED(key);
    // The close check comes first, so a closed form neither ends a wait nor touches pageDataSet.
    if (m_closed)
        return;
    TBaseResp resp;
    // A failed reply, or one without data, ends here after the wait has been ended, and
    // AfterDataLoaded does not run.
    if (!CheckResponse(resp, text, code) || !resp.hasData())
        return;
    if (pageDataSet)
        TTableJSon::ArrayToRows(resp.data, *pageDataSet);
    if (resp.hasPage())
        ApplyPageInfo(resp.page.toObject());
    AfterDataLoaded();
}

void TBaseInfoForm::ApplyConfiguredAppearance()
{
    TShellObjects *shell = TShellObjects::instance();
    if (shell && shell->services().config)
        ApplyAppearance(shell->services().config->fontsize, shell->services().config->bkcolor);
}

void TBaseInfoForm::showEvent(QShowEvent *event)
{
    // The tab order is arranged only on the first show; later shows keep it.
    if (!m_tabOrderArranged) {
        m_tabOrderArranged = true;
        ArrangeTabOrder();
    }
    ApplyConfiguredAppearance();
    TCommForm::showEvent(event);
}

void TBaseInfoForm::closeEvent(QCloseEvent *event)
{
    // The base class decides whether the close goes ahead; a refused close leaves the form open,
    // still waiting if it was.
    TCommForm::closeEvent(event);
    if (!event->isAccepted())
        return;
    m_closed = true;
    // the safety release goes with the page; the wait it guarded ends now
    if (m_waitCall != 0)
        EndWait();
}
