#pragma once

#include <QWidget>

class QWebEngineView;

// A window showing one web page of the service ("内容查看", 870 × 500).
class TWebLookForm : public QWidget
{
    Q_OBJECT

public:
    explicit TWebLookForm(QWidget *parent = nullptr);

    QWebEngineView *webBrowser() const { return m_webBrowser; }

    // Opens a new window on the address; each call opens a further window.
    static TWebLookForm *ShowWebPage(const QString &address);
    // Navigates the browser when the address is not blank.
    static void Navigate(QWebEngineView *browser, const QString &address);

private:
    QWebEngineView *m_webBrowser;
};
