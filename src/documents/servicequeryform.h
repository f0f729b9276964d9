#pragma once

#include "documents/documentlistform.h"
#include "shell/shellobjects.h"

#include <QJsonArray>

class TBaseResp;
class TRegCheck;
class TReplyHandler;

// Base of the query pages whose rows come from one operation of the service rather than a
// selection (the pages of money owed, 毛利). The service answers in one piece, in its own order,
// its figures whole: no page bar, no filter, no sort by title. The page asks when its dates or
// choices change and when 查询 is pressed; a refusal or a service out of reach is shown, the
// rows are emptied and the page stays usable. Only the newest request's reply is shown.
class TServiceQueryForm : public TDocumentListForm
{
    Q_OBJECT

public:
    TServiceQueryForm(Style style, const TDocumentQuery &query, const QList<TListColumn> &columns,
                      TProgramServices services, QWidget *parent = nullptr);

    void Query() override;
    // The figures are asked for when the person asks, not when a table changed elsewhere.
    void RefreshIfChanged() override {}

protected:
    const TProgramServices &services() const { return m_services; }
    // Sends the page's request with the handler; false when the page cannot ask yet.
    virtual bool sendQuery(TRegCheck &operations, TReplyHandler handler) = 0;
    // The reply was accepted: its rows (JSON objects, the fields by name) and whatever else
    // the page shows of it.
    virtual QJsonArray rowsOfReply(const TBaseResp &reply) = 0;
    // The rows went (a failed query): the figures beside them go too.
    virtual void clearFigures() {}

private:
    void replied(quint64 serial, const QString &text, int code);
    void fillRows(const QJsonArray &rows);

    TProgramServices m_services;
    quint64 m_serial = 0; // the newest request: an older reply is dropped
};
