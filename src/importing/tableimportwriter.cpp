/*
 * Checks imported rows, stores them in a local master data table and uploads them part by part
 * with "savetable". WriteImportRows runs the steps in order: checkRows can refuse the whole
 * import, writeRows fills an in-memory copy of the table and inserts it in one transaction, and
 * upload splits those rows into parts. The parts are then sent one at a time through sendPart and
 * partReplied, and finish reports the outcome. The upload's state lives in a shared TUpload that
 * the reply handlers keep alive, so the static steps after upload never touch the writer.
 */
#include "importing/tableimportwriter.h"

#include "common/conversions.h"
#include "common/copyfields.h"
#include "common/memtable.h"
#include "common/pinyin.h"
#include "common/rowid.h"
#include "common/rowkinds.h"
#include "common/wirelimits.h"
#include "service/baseresp.h"
#include "service/messagesink.h"
#include "service/regcheck.h"
#include "service/tablejson.h"
#include "store/dataintf.h"
#include "store/storeerror.h"

#include <QDateTime>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Progress is reported when the count of written rows reaches a multiple of this value, e.g. after
// 500, 1000 and 1500 rows.
constexpr int ProgressEvery = 500;

// Trims the text and then parses it, so " 3.5 " gives 3.5, while "" and "12a" give nullopt.
std::optional<double> NumberOf(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Names at most NamedInMessage items and then adds the count of all of them, e.g. 13 items give
// the first 10 followed by a note counting 13.
QString NamedList(const QStringList &items)
{
    QStringList named = items.mid(0, TTableImportWriter::NamedInMessage);
    QString text = named.join(QStringLiteral("、"));
    if (items.size() > named.size())
        text += QStringLiteral(" 等%1个").arg(items.size());
    return text;
}

// An empty string is not digits, and only the ASCII digits 0 to 9 count.
bool IsDigits(const QString &text)
{
    return !text.isEmpty() &&
           std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// "0042" gives "42", and "000" gives an empty view.
QStringView WithoutLeadingZeros(const QString &digits)
{
    qsizetype i = 0;
    while (i < digits.size() && digits[i] == u'0')
        ++i;
    return QStringView(digits).sliced(i);
}

// Compares two codes made of digits by the number they write.
bool DigitsBelow(const QString &a, const QString &b)
{
    const QStringView x = WithoutLeadingZeros(a);
    const QStringView y = WithoutLeadingZeros(b);
    // A longer number without its leading zeros is larger, and equal lengths compare character by
    // character. For example, "0099" against "100" compares 2 digits with 3, so it is below, while
    // "000" against "0" gives two empty views and is not below.
    return x.size() != y.size() ? x.size() < y.size() : x < y;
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

// An empty import counts as saved with nothing written, and done is called at once without
// touching the store.
void TTableImportWriter::WriteImportRows(TMemTable &rows, TImportDone done)
{
    TImportOutcome outcome;
    if (rows.isEmpty()) {
        outcome.saved = true;
        done(outcome);
        return;
    }
    TMemTable target;
    try {
        m_data.TableColumns(m_rules.tableName); // throws for a table the database lacks
        // The condition matches no row, so target gets the table's columns and stays empty, ready
        // for writeRows to append to.
        m_data.OpenQuery(target,
                         QStringLiteral("select * from %1 where 1=2").arg(m_rules.tableName));
        // A non-empty message is a refusal, and then nothing is written.
        outcome.message = checkRows(rows, target);
        if (outcome.message.isEmpty())
            outcome.written = writeRows(rows, target);
    } catch (const TStoreError &error) {
        // This hides any progress that writeRows showed before the error.
        progress({}, false);
        outcome.written = 0;
        outcome.message = QStringLiteral("导入的数据没有保存：%1").arg(error.message());
    }
    // A refusal, an error, or an import whose rows all had blank names ends here; it counts as
    // saved only when there is no message.
    if (!outcome.message.isEmpty() || outcome.written == 0) {
        outcome.saved = outcome.message.isEmpty();
        done(outcome);
        return;
    }
    // Upload starts only after the rows have been inserted locally, so a failed upload still
    // leaves them waiting in the table.
    upload(target, std::move(done));
}

// Returns an empty string when every row passes. Rows with a blank name are skipped here, just as
// writeRows skips them.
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
    // Only codes that are non-empty on rows that are not deleted can clash with the imported
    // codes.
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
        // A code found in the database is listed under taken on every row that has it, and under
        // twice only when it is not in the database. For example, an existing code "7" on two rows
        // is named twice as taken.
        if (!number.trimmed().isEmpty()) {
            if (existing.contains(number))
                taken << number;
            else if (seen.contains(number))
                twice << number;
            seen.insert(number);
        }
        // Each non-empty value of a number field must parse as a number, and the message names the
        // row by its trimmed name and the field by its caption.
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

// Fills target in memory and inserts it into the table only after the loop, so a failed post
// throws before the database is written. Returns the number of rows written.
int TTableImportWriter::writeRows(TMemTable &rows, TMemTable &target)
{
    const int nameField = rows.fieldIndex(m_rules.nameField);
    const int total = rows.rowCount();
    const QDateTime now = QDateTime::currentDateTime();
    // The unit id is fetched once and used for all rows.
    const QString unitId = m_unitId ? m_unitId() : QString();
    const int balance =
        m_rules.balanceField.isEmpty() ? -1 : target.fieldIndex(m_rules.balanceField);

    const int numberField = rows.fieldIndex(m_rules.numberField);
    QString freeCode; // the next code for a row without one, found when first needed

    TControlsGuard quiet(target);
    int written = 0;
    for (int row = 0; row < total; ++row) {
        const QString name = rows.text(row, nameField).trimmed();
        if (name.isEmpty())
            continue;
        rows.setCurrentRow(row);
        target.append();
        // The copied values are then overridden by a new id, the trimmed name and its pinyin code.
        CopyFields(target, rows);
        target.setValue(u"id", NewRowId());
        target.setValue(m_rules.nameField, name);
        target.setValue(m_rules.pinyinField, PinYinCode(name));
        // When the import has no code column, every row gets a generated code. Otherwise only rows
        // with a blank code get one, and freeCode advances after each use so no two rows share it.
        if (!m_rules.numberField.isEmpty() &&
            (numberField < 0 || rows.text(row, numberField).trimmed().isEmpty())) {
            // as a new record in the editor gets it: the list finds and opens rows by code
            if (freeCode.isEmpty())
                freeCode = firstFreeCode(rows);
            target.setValue(m_rules.numberField, freeCode);
            freeCode = IncrementDigits(freeCode);
        }
        if (balance >= 0)
            target.setValue(balance, NumberOf(target.text(balance)).value_or(0.0));
        target.setValue(u"createdate", now);
        target.setValue(u"changeflag", ChangeFlag::Added);
        // The Added flag with updatetime 0 marks the row as waiting for upload, and partReplied's
        // statements only touch rows that still hold exactly these values.
        target.setValue(u"updatetime", 0);
        for (const QString &field : std::as_const(m_rules.zeroFields))
            target.setValue(field, 0);
        for (const QString &field : std::as_const(m_rules.todayFields))
            target.setValue(field, now.date());
        if (target.fieldIndex(u"unitid") >= 0)
            target.setValue(u"unitid", unitId);
        if (!target.post())
            throw TStoreError(target.errorString());
        if (++written % ProgressEvery == 0)
            progress(QStringLiteral("正在导入数据 %1/%2 ...").arg(written).arg(total), true);
    }
    // All written rows go into the table in one transaction.
    TStoreTransaction transaction(m_data);
    m_data.InsertAllRows(m_rules.tableName, target);
    transaction.commit();
    return written;
}

// Starts from the store's next number for the field, then moves past every all-digit code in the
// import that is not below it. For example, with a next number of "0100", the code "0150" moves
// next to its increment, while a later "120" is below that and is ignored, so the result lies
// above the largest imported digit code.
QString TTableImportWriter::firstFreeCode(TMemTable &rows) const
{
    // after the greatest code of digits here and in the import
    QString next = m_data.NextNumber(m_rules.numberField);
    const int numberField = rows.fieldIndex(m_rules.numberField);
    for (int row = 0; numberField >= 0 && row < rows.rowCount(); ++row) {
        const QString code = rows.text(row, numberField);
        if (IsDigits(code) && !DigitsBelow(code, next))
            next = IncrementDigits(code);
    }
    return next;
}

// One upload of imported rows: its parts, sent one after the other; it outlives the writer.
struct TTableImportWriter::TUpload
{
    QString table;
    TDataIntf *data = nullptr;
    TRegCheck *regCheck = nullptr;
    TMessageSink *sink = nullptr;
    // The callbacks are copied here so the upload can report progress and its end after the writer
    // is gone.
    TProgress progress;
    TUploaded uploaded;
    TImportDone done;
    QList<QByteArray> texts; // the "savetable" body of each part
    QList<QStringList> ids;  // the row ids of each part
    int total = 0;
    int next = 0;   // the part to send
    int stored = 0; // rows the service stored so far

    void showProgress(const QString &text, bool visible) const
    {
        if (progress)
            progress(text, visible);
    }
    // Runs a statement ("%1": the table, "%2": the id marks) on the ids of the parts from
    // `first` to `last`, with `leading` bound before the ids, in one transaction.
    void onRowsOf(int first, int last, const QString &statement, const QVariantList &leading) const
    {
        TStoreTransaction transaction(*data);
        for (int part = first; part <= last; ++part) {
            // Ids are bound in statements of at most IdsPerStatement, e.g. a part with 1200 ids
            // runs three statements of 500, 500 and 200.
            for (qsizetype start = 0; start < ids[part].size(); start += IdsPerStatement) {
                const QStringList some = ids[part].mid(start, IdsPerStatement);
                // The leading values come before the ids because the statement's own placeholders
                // come before its "in" list.
                QVariantList values = leading;
                for (const QString &id : some)
                    values << id;
                // "%2" becomes one "?" per id, e.g. "?,?,?" for three ids.
                data->ExecSql(statement.arg(table, QStringList(some.size(), u"?"_s).join(u',')),
                              values);
            }
        }
        transaction.commit();
    }
    static constexpr int IdsPerStatement = 500;
};

// Splits target's rows into consecutive parts of at most WireLimits::MaxRowsPerSave, where only
// the last part may be shorter. Each part's body and its ids are kept at the same index, which
// later tells partReplied which rows to mark or delete.
void TTableImportWriter::upload(TMemTable &target, TImportDone done)
{
    auto state = std::make_shared<TUpload>();
    state->table = m_rules.tableName;
    state->data = &m_data;
    state->regCheck = &m_regCheck;
    state->sink = &m_sink;
    state->progress = m_progress;
    state->uploaded = m_uploaded;
    state->done = std::move(done);
    state->total = target.rowCount();
    const int idField = target.fieldIndex(u"id");
    for (int first = 0; first < target.rowCount(); first += WireLimits::MaxRowsPerSave) {
        TMemTable part;
        part.setFieldDefs(target.fieldDefs());
        QStringList ids;
        const int end = std::min(target.rowCount(), first + WireLimits::MaxRowsPerSave);
        for (int row = first; row < end; ++row) {
            part.appendRecord(target.rowValues(row));
            ids << target.text(row, idField);
        }
        state->texts << TTableJSon::RowsToTableText(part, m_rules.tableName, true);
        state->ids << ids;
    }
    state->showProgress(QStringLiteral("正在上传导入的%1条数据...").arg(state->total), true);
    // Sending starts with part 0, and each stored reply sends the next part.
    sendPart(state);
}

void TTableImportWriter::sendPart(const std::shared_ptr<TUpload> &upload)
{
    // The first part keeps the message with the total that upload has just shown, and later parts
    // show how many rows are stored so far.
    if (upload->next > 0)
        upload->showProgress(
            QStringLiteral("正在上传导入的数据 %1/%2 ...").arg(upload->stored).arg(upload->total),
            true);
    upload->regCheck->savetable(
        upload->table, upload->texts[upload->next],
        TReplyHandler([upload](const QString &, const QString &, const QString &text, int code) {
            partReplied(upload, text, code);
        }));
}

void TTableImportWriter::partReplied(const std::shared_ptr<TUpload> &upload, const QString &text,
                                     int code)
{
    TBaseResp resp;
    // The HTTP code is reported to the sink before the reply is judged.
    CheckHttpCode(code, *upload->sink);
    if (code != 200 || !resp.parse(text, *upload->sink)) {
        // not known to be stored: the rows wait, and the next synchronisation sends them
        finish(upload, {});
        return;
    }
    try {
        if (resp.status < 0) {
            // refused: nothing of this part was stored, and the parts after it are not sent
            upload->onRowsOf(upload->next, int(upload->ids.size()) - 1,
                             u"delete from %1 where changeflag=? and updatetime=0 and id in (%2)"_s,
                             {int(ChangeFlag::Added)});
            finish(upload, resp.msg.isEmpty() ? QStringLiteral("服务器没有保存。") : resp.msg);
            return;
        }
        // Only this part's rows that are still Added and not yet uploaded take the Synced flag and
        // the service's updatetime.
        upload->onRowsOf(upload->next, upload->next,
                         u"update %1 set changeflag=?, updatetime=? "
                         u"where changeflag=? and updatetime=0 and id in (%2)"_s,
                         {int(ChangeFlag::Synced), resp.updatetime, int(ChangeFlag::Added)});
        // Stored counts the part's ids, e.g. three full parts stored means three times
        // MaxRowsPerSave rows.
        upload->stored += int(upload->ids[upload->next].size());
    } catch (const TStoreError &error) {
        // A local store error ends the upload, and the parts stored so far still count as written.
        upload->sink->showWarning(error.message());
        finish(upload, {});
        return;
    }
    if (++upload->next < upload->texts.size()) {
        sendPart(upload);
        return;
    }
    finish(upload, {});
}

// Without a refusal, rows not yet stored count as waiting, e.g. 1200 rows with 500 stored leave
// 700 waiting. With a refusal nothing waits, and the message counts the removed rest. The import
// counts as saved when something was stored or is waiting, so a refused first part is unsaved.
void TTableImportWriter::finish(const std::shared_ptr<TUpload> &upload, const QString &refusal)
{
    TImportOutcome outcome;
    outcome.written = upload->stored;
    if (refusal.isEmpty()) {
        outcome.waiting = upload->total - upload->stored;
    } else {
        outcome.message = QStringLiteral("服务器没有保存其余%1条数据：%2")
                              .arg(upload->total - upload->stored)
                              .arg(refusal);
    }
    outcome.saved = outcome.written > 0 || outcome.waiting > 0;
    upload->showProgress({}, false);
    if (upload->uploaded)
        upload->uploaded(upload->stored > 0);
    if (upload->done)
        upload->done(outcome);
}
