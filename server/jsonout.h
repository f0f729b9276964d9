#pragma once

#include "server/catalogue.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

class TSqlRows;

// Writes row arrays straight into JSON text: a list page or a download part is built
// without a document tree (which copies and re-sorts every object it is given).
class TJsonRows
{
public:
    TJsonRows()
    {
        m_out.reserve(64 * 1024); // a page of 100 goods rows is about 40 KB
        m_out.append('[');
    }

    void beginRow();
    // NULL values are left out, as the client's readers expect.
    void member(const QString &name, TColumnKind kind, const QVariant &value);
    // The same for the current row of `rows`; key is the member's name as key() wrote it.
    void member(const QByteArray &key, TColumnKind kind, const TSqlRows &rows, int index);
    void endRow() { m_out.append('}'); }
    int rows() const { return m_rows; }
    QByteArray finish();

    static void appendString(QByteArray &out, const QString &text);
    static void appendUtf8(QByteArray &out, const QByteArray &utf8);
    // `"name":`, written once per list instead of once per value
    static QByteArray key(const QString &name);

private:
    void startMember();
    void appendInteger(qint64 value);
    void appendDouble(double value);

    QByteArray m_out;
    int m_rows = 0;
    bool m_firstMember = true;
};
