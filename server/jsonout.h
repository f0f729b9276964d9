#pragma once

#include "server/catalogue.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstring>

class TSqlRows;

// Writes row arrays straight into JSON text: a list page or a download part is built
// without a document tree (which copies and re-sorts every object it is given).
class TJsonRows
{
public:
    TJsonRows()
    {
        m_out.resize(64 * 1024); // a page of 100 goods rows is about 40 KB
        m_data = m_out.data();
        put('[');
    }

    void beginRow();
    // NULL values are left out, as the client's readers expect.
    void member(const QString &name, TColumnKind kind, const QVariant &value);
    // The same for the current row of `rows`; key is the member's name as key() wrote it.
    void member(const QByteArray &key, TColumnKind kind, const TSqlRows &rows, int index);
    void endRow() { put('}'); }
    int rows() const { return m_rows; }
    QByteArray finish();

    static void appendString(QByteArray &out, const QString &text);
    static void appendUtf8(QByteArray &out, const QByteArray &utf8);
    // `"name":`, written once per list instead of once per value
    static QByteArray key(const QString &name);

private:
    // Thousands of small pieces a page: written straight into the buffer, which grows by
    // doubling, instead of through QByteArray::append's general path.
    void put(char c)
    {
        if (m_used == m_out.size())
            grow(1);
        m_data[m_used++] = c;
    }
    void put(const char *text, qsizetype size)
    {
        if (m_used + size > m_out.size())
            grow(size);
        std::memcpy(m_data + m_used, text, size_t(size));
        m_used += size;
    }
    void put(const QByteArray &text) { put(text.constData(), text.size()); }
    void grow(qsizetype atLeast);
    void putUtf8(const char *text, qsizetype size);
    void startMember();
    void appendInteger(qint64 value);
    void appendDouble(double value);

    QByteArray m_out;
    char *m_data = nullptr;
    qsizetype m_used = 0;
    int m_rows = 0;
    bool m_firstMember = true;
};
