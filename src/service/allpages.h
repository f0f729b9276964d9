#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class TRegCheck;

// Reads every row of a selection, however many pages the service cuts it into: "selecttable"
// for the first page, then "selectpage" for each further one, the rows collected in order.
// A bill's lines are read this way, so that a long bill is never cut short.
class TAllPagesReader : public QObject
{
    Q_OBJECT

public:
    // rows: every row, or nothing when a reply was refused or failed; text and code are
    // those of the last reply, for the page's usual reply check and message.
    using TDone =
        std::function<void(const std::optional<QJsonArray> &rows, const QString &text, int code)>;

    TAllPagesReader(TRegCheck &operations, QObject *parent = nullptr);

    // Starts reading; a read still running is abandoned (its replies are dropped).
    void start(const QString &table, const QByteArray &where, TDone done);
    bool isRunning() const { return bool(m_done); }

private:
    void pageArrived(quint64 run, const QString &text, int code);
    void finish(const std::optional<QJsonArray> &rows, const QString &text, int code);

    TRegCheck &m_operations;
    TDone m_done;
    QJsonArray m_rows;
    quint64 m_run = 0;
};
