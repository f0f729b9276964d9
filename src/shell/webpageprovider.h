#pragma once

#include <QtPlugin>

class QUrl;
class QWidget;

// What the web page library offers. The web engine is big (a browser in the process): the
// shell loads the library that links it only when the first web page opens, so a client that
// never opens one never maps it.
class TWebPageProvider
{
public:
    virtual ~TWebPageProvider() = default;
    // A new window ("内容查看") on the address, placed over the owner and closed with it.
    virtual QWidget *showWebPage(QWidget *owner, const QUrl &address) = 0;
};

#define TWebPageProvider_iid "org.brenvik.quelmor.TWebPageProvider/1.0"
Q_DECLARE_INTERFACE(TWebPageProvider, TWebPageProvider_iid)
