#pragma once

#include <QWidget>

class QWebEngineView;

// A window showing one web page of the service ("内容查看", 870 × 500). With an owner it is
// a window of its own placed over the owner, closed with it, and it does not keep the
// program running once the owner has closed.
class TWebLookForm : public QWidget
{
    Q_OBJECT

public:
    explicit TWebLookForm(QWidget *owner = nullptr);

    QWebEngineView *webBrowser() const { return m_webBrowser; }

    // Opens a new window on the address; each call opens a further window.
    static TWebLookForm *ShowWebPage(QWidget *owner, const QString &address);
    // Navigates the browser when the address is not blank.
    static void Navigate(QWebEngineView *browser, const QString &address);

private:
    void placeOverOwner();

    QWebEngineView *m_webBrowser;
};
