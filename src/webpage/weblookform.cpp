/*
 * Builds the page window: the constructor fills the whole window with one browser view and centres
 * it on the owner's top window. ShowWebPage creates and shows a window, then navigates its view.
 */
#include "webpage/weblookform.h"

#include <QVBoxLayout>
#include <QWebEngineView>

TWebLookForm::TWebLookForm(QWidget *owner)
    : QWidget(owner, Qt::Window), m_webBrowser(new QWebEngineView(this))
{
    setObjectName(QStringLiteral("WebLookForm"));
    setWindowTitle(QStringLiteral("内容查看"));
    // Each window frees itself when closed, so the windows ShowWebPage creates need no other
    // owner.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(870, 500);
    m_webBrowser->setObjectName(QStringLiteral("webBrowser"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webBrowser);
    placeOverOwner();
}

void TWebLookForm::placeOverOwner()
{
    // Centres on the owner's top-level window rather than on the owner widget itself; without an
    // owner the window system's own placement stays.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr) {
        QRect frame(QPoint(), size());
        frame.moveCenter(owner->frameGeometry().center());
        move(frame.topLeft());
    }
}

TWebLookForm *TWebLookForm::ShowWebPage(QWidget *owner, const QString &address)
{
    auto *window = new TWebLookForm(owner);
    window->show();
    Navigate(window->webBrowser(), address);
    return window;
}

void TWebLookForm::Navigate(QWebEngineView *browser, const QString &address)
{
    // A blank or whitespace-only address leaves the view as it is; fromUserInput also accepts text
    // typed without a scheme.
    if (browser && !address.trimmed().isEmpty())
        browser->setUrl(QUrl::fromUserInput(address.trimmed()));
}
