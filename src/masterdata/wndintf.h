#pragma once

#include "masterdata/pickform.h"

#include <QPointer>

// The entry through which editors open the customer and goods pick-lists. Each list has one
// shared instance, made on first use as a child of the main window; opening it from another
// editor takes it over with that editor's call-back.
class TWndIntf
{
public:
    static TWndIntf &instance();

    // Opens the list at the point (in the calling page) plus the list's offset, or closes it
    // when it is open. The call-back is dropped when the receiver has gone.
    void ShowCustomerPick(QWidget *caller, const QPoint &point, QObject *receiver,
                          TPickCallback callback);
    void ShowGoodsPick(QWidget *caller, const QPoint &point, QObject *receiver,
                       TPickCallback callback);

    // The shared instances, null before first use (and after their main window has gone).
    TCustSelectForm *custSelect() const { return m_custSelect; }
    TGoodsSelectForm *goodsSelect() const { return m_goodsSelect; }

private:
    TWndIntf() = default;
    static QWidget *host(QWidget *caller);

    QPointer<TCustSelectForm> m_custSelect;
    QPointer<TGoodsSelectForm> m_goodsSelect;
};
