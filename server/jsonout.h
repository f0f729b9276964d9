#pragma once

#include "server/catalogue.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

// Writes row arrays straight into JSON text: a list page or a download part is built
// without a document tree (which copies and re-sorts every object it is given).
class TJsonRows
{
public:
    TJsonRows()
    {
        m_out.reserve(16 * 1024);
        m_out.append('[');
    }

    void beginRow();
    // NULL values are left out, as the client's readers expect.
    void member(const QString &name, TColumnKind kind, const QVariant &value);
    void endRow() { m_out.append('}'); }
    int rows() const { return m_rows; }
    QByteArray finish();

    static void appendString(QByteArray &out, const QString &text);

private:
    QByteArray m_out;
    int m_rows = 0;
    bool m_firstMember = true;
};
