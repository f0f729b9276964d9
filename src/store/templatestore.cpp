/*
 * Keeps report templates in imageinfo rows, keyed by keyname and unit id, and falls back on
 * built-in templates from the lookup function given at construction. LoadReportTemplate uses a
 * stored row for the key whatever its unit; when there is none, it loads the built-in text and
 * stores it. ReloadReportTemplate always loads the built-in text and writes it into the unit's
 * row. SaveReportTemplate writes the report's current text. Every write sets changeflag and resets
 * updatetime to 0.
 */
#include "store/templatestore.h"

#include "common/rowid.h"
#include "common/rowkinds.h"
#include "store/dataintf.h"
#include "store/storeerror.h"

#include <QDateTime>
#include <QFileInfo>
#include <QVariantMap>

namespace {

const QString Table = QStringLiteral("imageinfo");

QDateTime nowToTheSecond()
{
    // Rebuilding the time from hour, minute and second drops the milliseconds, so createdate holds
    // whole seconds.
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

} // namespace

TTemplateStore::TTemplateStore(TDataIntf &data, TBuiltinTemplateLookup builtins)
    : m_data(data), m_builtins(std::move(builtins))
{
}

QString TTemplateStore::KeyOfFileName(const QString &fileName)
{
    // The path and the last suffix are dropped: "dir/sales.fr3" gives "sales", and "a.b.fr3" gives
    // "a.b".
    return QFileInfo(fileName).completeBaseName();
}

QString TTemplateStore::FileNameOfKey(const QString &key)
{
    return key + QStringLiteral(".fr3");
}

QByteArray TTemplateStore::builtin(const QString &key) const
{
    // A store with no lookup function and a lookup that has no entry for the key both end in the
    // throw below.
    const std::optional<QByteArray> text = m_builtins ? m_builtins(key) : std::nullopt;
    if (!text)
        throw TStoreError(QStringLiteral("没有名为“%1”的内置报表模板").arg(key));
    return *text;
}

QString TTemplateStore::findRow(const QString &sql, const QVariantList &values,
                                QByteArray *text) const
{
    QSqlQuery query = m_data.Select(sql, values);
    // An empty id tells callers there is no row; the template text is filled only when the caller
    // asks for it.
    if (!query.next()) {
        CheckRowsEnded(query);
        return {};
    }
    // Column 0 is the id and column 1 the template text, in the order of each caller's select.
    if (text)
        *text = query.value(1).toByteArray();
    return query.value(0).toString();
}

void TTemplateStore::insertRow(const QString &key, const QString &unitId, const QByteArray &text)
{
    m_data.InsertRow(Table, {{QStringLiteral("id"), NewRowId()},
                             {QStringLiteral("unitid"), unitId},
                             {QStringLiteral("keyname"), key},
                             {QStringLiteral("imagename"), text},
                             {QStringLiteral("createdate"), nowToTheSecond()},
                             {QStringLiteral("changeflag"), ChangeFlag::Added},
                             {QStringLiteral("updatetime"), 0}});
}

void TTemplateStore::LoadReportTemplate(TReportTemplateTarget &report, const QString &key,
                                        const QString &unitId)
{
    QByteArray text;
    const QString id =
        findRow(QStringLiteral("select id, imagename from imageinfo where keyname=? limit 1"),
                {key}, &text);
    // The lookup above ignores unitId, so only a key no unit has stored is seeded from the
    // built-in text, under the given unit.
    if (id.isEmpty()) {
        text = builtin(key);
        report.LoadTemplate(text); // a template that does not load is not stored
        report.SetFileName(FileNameOfKey(key));
        insertRow(key, unitId, text);
        return;
    }
    report.LoadTemplate(text);
    report.SetFileName(FileNameOfKey(key));
}

void TTemplateStore::ReloadReportTemplate(TReportTemplateTarget &report, const QString &key,
                                          const QString &unitId)
{
    const QByteArray text = builtin(key);
    report.LoadTemplate(text);
    report.SetFileName(FileNameOfKey(key));
    // This lookup matches both unit and key, so another unit's row for the same key is left alone
    // and a new row is added for this unit.
    const QString id = findRow(
        QStringLiteral("select id, imagename from imageinfo where unitid=? and keyname=? limit 1"),
        {unitId, key}, nullptr);
    if (id.isEmpty()) {
        insertRow(key, unitId, text);
        return;
    }
    // The row is flagged Added, as for a new row.
    m_data.UpdateRow(Table, {{QStringLiteral("id"), id},
                             {QStringLiteral("imagename"), text},
                             {QStringLiteral("changeflag"), ChangeFlag::Added},
                             {QStringLiteral("updatetime"), 0}});
}

void TTemplateStore::SaveReportTemplate(const TReportTemplateTarget &report, const QString &key,
                                        const QString &unitId)
{
    // The text is taken from the report first; an existing row for this unit and key is
    // overwritten and flagged Edited.
    const QByteArray text = report.SaveTemplate();
    const QString id = findRow(
        QStringLiteral("select id, imagename from imageinfo where unitid=? and keyname=? limit 1"),
        {unitId, key}, nullptr);
    if (id.isEmpty()) {
        insertRow(key, unitId, text);
        return;
    }
    m_data.UpdateRow(Table, {{QStringLiteral("id"), id},
                             {QStringLiteral("imagename"), text},
                             {QStringLiteral("changeflag"), ChangeFlag::Edited},
                             {QStringLiteral("updatetime"), 0}});
}
