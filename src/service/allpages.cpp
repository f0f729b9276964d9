/*
 * Reads every page of a selection by chaining requests. start sends selecttable, and each reply
 * goes to pageArrived, which either appends that page's rows and asks selectpage for the next one,
 * or ends through finish. The run number tags each chain, so replies belonging to an abandoned run
 * are dropped. m_done being set is what marks a run as live.
 */
#include "service/allpages.h"

#include "service/regcheck.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

TAllPagesReader::TAllPagesReader(TRegCheck &operations, QObject *parent)
    : QObject(parent), m_operations(operations)
{
}

void TAllPagesReader::start(const QString &table, const QByteArray &where, TDone done)
{
    m_done = std::move(done);
    m_rows = {};
    // Each start takes a new number, so replies captured with an older one fail the check in
    // pageArrived.
    const quint64 run = ++m_run;
    m_operations.selecttable(
        table, where,
        TReplyHandler(this, [this, run](const QString &, const QString &, const QString &text,
                                        int code) { pageArrived(run, text, code); }));
}

void TAllPagesReader::pageArrived(quint64 run, const QString &text, int code)
{
    // Drops replies of a superseded run, and any reply arriving after finish has cleared m_done.
    if (run != m_run || !m_done)
        return;
    const QJsonObject reply = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonValue data = reply.value(u"data");
    // Any failed or refused page ends the whole read with no rows, but still passes on this
    // reply's text and code so the caller can run its own reply check.
    if (code != 200 || reply.value(u"status").toInt(-1) < 0 || !data.isArray()) {
        finish(std::nullopt, text, code);
        return;
    }
    for (const QJsonValue &row : data.toArray())
        m_rows.append(row);
    const QJsonObject page = reply.value(u"page").toObject();
    // A reply with pageindex 2 and pagenum 3 gives next 3 and ends the read; without a page object
    // next is 1 against pagenum 0, which also ends it.
    const int next = page.value(u"pageindex").toInt() + 1;
    // An empty page ends the read whatever pagenum says.
    if (data.toArray().isEmpty() || next >= page.value(u"pagenum").toInt()) {
        finish(m_rows, text, code);
        return;
    }
    m_operations.selectpage(
        PageText(page, next),
        TReplyHandler(this, [this, run](const QString &, const QString &, const QString &pageText,
                                        int pageCode) { pageArrived(run, pageText, pageCode); }));
}

void TAllPagesReader::finish(const std::optional<QJsonArray> &rows, const QString &text, int code)
{
    // m_done is emptied before the call, so isRunning is false inside done and done may call start
    // again without its new callback being overwritten afterwards.
    const TDone done = std::exchange(m_done, {});
    m_rows = {};
    done(rows, text, code);
}
