/*
 * Passes the shell's address on as text to a new page window.
 */
#include "webpage/webpageplugin.h"

#include "webpage/weblookform.h"

#include <QUrl>

QWidget *TWebPagePlugin::showWebPage(QWidget *owner, const QUrl &address)
{
    return TWebLookForm::ShowWebPage(owner, address.toString());
}
