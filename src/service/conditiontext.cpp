/*
 * Formats values for the service's condition texts: dates in a fixed pattern independent of
 * locale, texts quoted with embedded quotes doubled, and the JSON selection of a bill's lines.
 */
#include "service/conditiontext.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

QString ConditionDate(const QDate &date)
{
    return date.toString(u"yyyy-MM-dd");
}

QString ConditionText(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', u"''"_s);
    return u'\'' + quoted + u'\'';
}

QByteArray BillLinesWhere(const QString &batchId)
{
    // QJsonObject keeps its keys sorted, so batchid precedes orderby in the text whatever order
    // they are listed in.
    return QJsonDocument(QJsonObject{{u"batchid"_s, batchId}, {u"orderby"_s, u"recno"_s}})
        .toJson(QJsonDocument::Compact);
}
