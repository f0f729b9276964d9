/*
 * Keeps one customer and one goods pick-list, each parented to the main window or, when there is
 * none, to the caller's top-level window. A list is made anew when it is missing or its host has
 * changed, then Toggle opens or closes it for the caller.
 */
#include "masterdata/wndintf.h"

#include "shell/pubfunc.h"

TWndIntf &TWndIntf::instance()
{
    static TWndIntf entry;
    return entry;
}

QWidget *TWndIntf::host(QWidget *caller)
{
    TPubFunc *pub = TPubFunc::instance();
    if (pub && pub->mainWindow())
        return pub->mainWindow();
    return caller ? caller->window() : nullptr;
}

void TWndIntf::ShowCustomerPick(QWidget *caller, const QPoint &point, QObject *receiver,
                                TPickCallback callback)
{
    QWidget *parent = host(caller);
    if (!m_custSelect || m_custSelect->parentWidget() != parent)
        m_custSelect = new TCustSelectForm(parent);
    m_custSelect->Toggle(caller, point, receiver, std::move(callback));
}

void TWndIntf::ShowGoodsPick(QWidget *caller, const QPoint &point, QObject *receiver,
                             TPickCallback callback)
{
    QWidget *parent = host(caller);
    if (!m_goodsSelect || m_goodsSelect->parentWidget() != parent)
        m_goodsSelect = new TGoodsSelectForm(parent);
    m_goodsSelect->Toggle(caller, point, receiver, std::move(callback));
}
