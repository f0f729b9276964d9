/*
 * Runs a service query page. Query has the subclass send its operation, and replied fills the grid
 * from the subclass's rows or empties it. A serial number ties each reply to the latest request,
 * so an older answer arriving late is dropped.
 */
#include "documents/servicequeryform.h"

#include "grid/datagrid.h"
#include "service/baseresp.h"
#include "service/regcheck.h"
#include "service/tablejson.h"
#include "shell/pubfunc.h"

#include <QAction>
#include <QDateEdit>

using namespace Qt::StringLiterals;

TServiceQueryForm::TServiceQueryForm(Style style, const TDocumentQuery &query,
                                     const QList<TListColumn> &columns, TProgramServices services,
                                     QWidget *parent)
    : TDocumentListForm(style, query, columns, {}, parent), m_services(services)
{
    // One answer is shown whole, with no paging, no filter and no sorting by title click.
    pagePanel()->hide();
    action(FiltrateAction)->setVisible(false);
    action(FiltrateAction)->setEnabled(false);
    grid()->setSortOnTitleClick(false);
}

void TServiceQueryForm::Query()
{
    if (!m_services.regCheck)
        return;
    // A from date after the to date is pulled back to it.
    fromDate()->setDate(std::min(fromDate()->date(), toDate()->date()));
    // The serial advances only once the subclass has sent, so after a refusal the earlier
    // request's reply still matches.
    const quint64 serial = m_serial + 1;
    TReplyHandler handler(this,
                          [this, serial](const QString &, const QString &, const QString &text,
                                         int code) { replied(serial, text, code); });
    if (!sendQuery(*m_services.regCheck, std::move(handler)))
        return; // a request in flight keeps its answer
    m_serial = serial;
    BeginWait(u"正在查询....."_s);
}

void TServiceQueryForm::replied(quint64 serial, const QString &text, int code)
{
    // A closed page or a reply to an older request is ignored.
    if (isClosed() || serial != m_serial)
        return;
    TBaseResp reply;
    // the transport's or the service's message is shown; no figures are better than stale ones
    if (!CheckResponse(reply, text, code) || (!reply.data.isObject() && !reply.data.isArray())) {
        clearFigures();
        fillRows({});
        return;
    }
    fillRows(rowsOfReply(reply));
}

void TServiceQueryForm::fillRows(const QJsonArray &rows)
{
    TTableJSon::ArrayToRows(rows, this->rows());
    AfterDataLoaded();
}
