#include "importing/tableimportwriter.h"

#include "common/copyfields.h"
#include "common/memtable.h"
#include "common/pinyin.h"
#include "common/rowid.h"
#include "common/rowkinds.h"
#include "service/baseresp.h"
#include "service/messagesink.h"
#include "service/regcheck.h"
#include "service/tablejson.h"
#include "store/dataintf.h"
#include "store/storeerror.h"

#include <QDateTime>
#include <QSet>
#include <QSqlQuery>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int ProgressEvery = 500;

std::optional<double> NumberOf(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

QString NamedList(const QStringList &items)
{
    QStringList named = items.mid(0, TTableImportWriter::NamedInMessage);
    QString text = named.join(QStringLiteral("、"));
    if (items.size() > named.size())
        text += QStringLiteral(" 等%1个").arg(items.size());
    return text;
}

} // namespace

TTableImportWriter::TTableImportWriter(TImportTableRules rules, TDataIntf &data,
                                       TRegCheck &regCheck, TMessageSink &sink,
                                       std::function<QString()> unitId)
    : m_rules(std::move(rules)), m_data(data), m_regCheck(regCheck), m_sink(sink),
      m_unitId(std::move(unitId))
{
}

void TTableImportWriter::progress(const QString &text, bool visible) const
{
    if (m_progress)
        m_progress(text, visible);
}

TImportOutcome TTableImportWriter::WriteImportRows(TMemTable &rows)
{
    TImportOutcome outcome;
    if (rows.isEmpty()) {
        outcome.saved = true;
        return outcome;
    }
    TMemTable target;
    try {
        m_data.TableColumns(m_rules.tableName); // throws for a table the database lacks
        m_data.OpenQuery(target,
                         QStringLiteral("select * from %1 where 1=2").arg(m_rules.tableName));
        outcome.message = checkRows(rows, target);
        if (!outcome.message.isEmpty())
            return outcome;
        outcome.written = writeRows(rows, target);
    } catch (const TStoreError &error) {
        progress({}, false);
        outcome.written = 0;
        outcome.message = QStringLiteral("导入的数据没有保存：%1").arg(error.message());
        return outcome;
    }
    outcome.saved = true;
    if (outcome.written > 0)
        upload(target);
    return outcome;
}

QString TTableImportWriter::checkRows(TMemTable &rows, const TMemTable &target) const
{
    const int nameField = rows.fieldIndex(m_rules.nameField);
    const int numberField = rows.fieldIndex(m_rules.numberField);

    // the number fields of the table, except the balance, which the rules read leniently
    QList<std::pair<int, QString>> numberFields; // import field, its caption
    for (int f = 0; f < rows.fieldCount(); ++f) {
        const int t = target.fieldIndex(rows.fieldDef(f).name);
        if (t >= 0 && IsNumberKind(target.fieldDef(t).kind) &&
            rows.fieldDef(f).name.compare(m_rules.balanceField, Qt::CaseInsensitive) != 0)
            numberFields.append({f, rows.fieldDef(f).caption()});
    }

    QSet<QString> existing;
    if (numberField >= 0) {
        const QString column = m_data.CheckedColumn(m_rules.tableName, m_rules.numberField);
        QSqlQuery query =
            m_data.Select((u"select %1 from %2 where "_s + NotDeletedSql() + u" and %1<>''"_s)
                              .arg(column, m_rules.tableName));
        while (query.next())
            existing.insert(query.value(0).toString());
        CheckRowsEnded(query);
    }

    QSet<QString> seen;
    QStringList taken;
    QStringList twice;
    QStringList notNumbers;
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (nameField < 0 || rows.text(row, nameField).trimmed().isEmpty())
            continue;
        const QString number = numberField >= 0 ? rows.text(row, numberField) : QString();
        if (!number.isEmpty()) {
            if (existing.contains(number))
                taken << number;
            else if (seen.contains(number))
                twice << number;
            seen.insert(number);
        }
        for (const auto &[field, caption] : std::as_const(numberFields)) {
            const QString text = rows.text(row, field);
            if (!text.trimmed().isEmpty() && !NumberOf(text))
                notNumbers << QStringLiteral("“%1”的%2“%3”")
                                  .arg(rows.text(row, nameField).trimmed(), caption, text);
        }
    }
    QStringList problems;
    if (!taken.isEmpty())
        problems << QStringLiteral("以下编号已经存在：%1").arg(NamedList(taken));
    if (!twice.isEmpty())
        problems << QStringLiteral("以下编号在导入的数据中重复：%1").arg(NamedList(twice));
    if (!notNumbers.isEmpty())
        problems << QStringLiteral("以下数值不是数字：%1").arg(NamedList(notNumbers));
    if (problems.isEmpty())
        return {};
    return problems.join(u'\n') + QStringLiteral("\n请修改后再保存，数据没有导入。");
}

int TTableImportWriter::writeRows(TMemTable &rows, TMemTable &target)
{
    const int nameField = rows.fieldIndex(m_rules.nameField);
    const int total = rows.rowCount();
    const QDateTime now = QDateTime::currentDateTime();
    const QString unitId = m_unitId ? m_unitId() : QString();
    const int balance =
        m_rules.balanceField.isEmpty() ? -1 : target.fieldIndex(m_rules.balanceField);

    TControlsGuard quiet(target);
    int written = 0;
    for (int row = 0; row < total; ++row) {
        const QString name = rows.text(row, nameField).trimmed();
        if (name.isEmpty())
            continue;
        rows.setCurrentRow(row);
        target.append();
        CopyFields(target, rows);
        target.setValue(u"id", NewRowId());
        target.setValue(m_rules.pinyinField, PinYinCode(rows.text(row, nameField)));
        if (balance >= 0)
            target.setValue(balance, NumberOf(target.text(balance)).value_or(0.0));
        target.setValue(u"createdate", now);
        target.setValue(u"changeflag", ChangeFlag::Added);
        target.setValue(u"updatetime", 0);
        for (const QString &field : std::as_const(m_rules.zeroFields))
            target.setValue(field, 0);
        if (target.fieldIndex(u"unitid") >= 0)
            target.setValue(u"unitid", unitId);
        if (!target.post())
            throw TStoreError(target.errorString());
        if (++written % ProgressEvery == 0)
            progress(QStringLiteral("正在导入数据 %1/%2 ...").arg(written).arg(total), true);
    }
    TStoreTransaction transaction(m_data);
    m_data.InsertAllRows(m_rules.tableName, target);
    transaction.commit();
    return written;
}

void TTableImportWriter::upload(TMemTable &target)
{
    progress(QStringLiteral("正在上传导入的%1条数据...").arg(target.rowCount()), true);
    TMessageSink *sink = &m_sink;
    TProgress progress = m_progress;
    TUploaded uploaded = m_uploaded;
    m_regCheck.savetable(
        m_rules.tableName, TTableJSon::RowsToTableText(target, m_rules.tableName, true),
        TReplyHandler([sink, progress, uploaded](const QString &, const QString &,
                                                 const QString &text, int code) {
            TBaseResp resp;
            const bool stored = AcceptReply(resp, code, text, *sink) && resp.status >= 0;
            if (progress)
                progress({}, false);
            if (uploaded)
                uploaded(stored);
        }));
}
