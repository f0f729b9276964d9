#pragma once

#include "shell/webpageprovider.h"

#include <QObject>

// The web page library's entry: the shell loads it on the first web page.
class TWebPagePlugin : public QObject, public TWebPageProvider
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TWebPageProvider_iid)
    Q_INTERFACES(TWebPageProvider)

public:
    QWidget *showWebPage(QWidget *owner, const QUrl &address) override;
};
