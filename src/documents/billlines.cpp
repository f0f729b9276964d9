/*
 * Holds a bill's lines in an in-memory table bound to the header table, keeping each line's area,
 * volume and amount and the header's total in step with what is typed. Typed factor values pass
 * acceptTypedText, which checks the goods, the number, the returnable limit and the amount range
 * before RecalcLine recomputes the line and RecalcTotals writes occuramt and its capitals into the
 * header. Each line carries a changeflag: new rows become Added, edited Synced rows become Edited,
 * and removed stored rows become Deleted and are filtered out of view. PrepareLinesForSave numbers
 * the goods lines and serialises only the rows that are not Synced, while m_returnable holds, per
 * source line, how much a return may still take.
 */
#include "documents/billlines.h"

#include "common/capitals.h"
#include "common/conversions.h"
#include "common/copyfields.h"
#include "common/rowid.h"
#include "common/rowkinds.h"
#include "documents/billfields.h"
#include "documents/lineamount.h"
#include "service/tablejson.h"

#include <QDateTime>
#include <QJsonObject>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The hooks held back while rows are swapped or loaded, so that moving data between rows does not
// run afterInsert or beforePost again.
constexpr THooks ScrollInsertPost{THook::AfterScroll, THook::BeforeInsert, THook::AfterInsert,
                                  THook::BeforePost, THook::AfterPost};

// The goods fields copied from a picked goods row into a line. The goods id and the price are set
// separately by AddGoods.
const QString CopiedGoodsFields = u"goodsno,goodsname,goodsspeci,goodsbarcode,goodsunit,goodscolor,"
                                  u"goodsmodal,goodsplace,goodsmaterial,goodslevel"_s;

// The factors are passed as the table's text, so CalcLineAmount sees the line exactly as it is
// shown.
TLineFactors factorsOf(const TMemTable &lines)
{
    return {.len = lines.text(u"goodslen"),
            .width = lines.text(u"goodswidth"),
            .height = lines.text(u"goodsheight"),
            .num = lines.text(u"goodsnum"),
            .price = lines.text(u"goodsprice"),
            .weight = lines.text(u"goodsweight"),
            .discount = lines.text(u"goodsdiscount")};
}

} // namespace

// The header table is held by reference, so it must outlive this object. The filter hides lines
// marked Deleted.
TBillLines::TBillLines(TMemTable &header, QObject *parent) : QObject(parent), m_header(header)
{
    m_lines.setObjectName(u"cdsDetail"_s);
    m_lines.setFieldDefs(BillLineFields());
    m_lines.setFilter(fieldNotEqual(u"changeflag"_s, ChangeFlag::Deleted));
    installHooks();
}

TBillLines::~TBillLines() = default;

void TBillLines::installHooks()
{
    m_lines.setAfterInsert([this](TMemTable &) { afterInsert(); });
    m_lines.setBeforePost([this](TMemTable &) { return beforePost(); });
    for (const QString &name : LineInputFields()) {
        m_lines.setFieldSetTextHook(name, [this](TMemTable &, int field, const QString &text) {
            return acceptTypedText(field, text);
        });
        m_lines.setFieldChangeHook(name, [this](TMemTable &, int) { RecalcLine(); });
    }
}

// What a user types into a factor column: refused on a blank line, for text that is no
// number and for a value that would make the line's amount too large to carry.
bool TBillLines::acceptTypedText(int field, const QString &text)
{
    // A line without goods also cancels its pending edit, so the typed text is not kept.
    if (m_lines.text(u"goodsid").isEmpty()) {
        emit warning(u"请先双击列表选择商品，再输入数量或价格！"_s);
        m_lines.cancel();
        return false;
    }
    const std::optional<QVariant> typed = m_lines.fieldDef(field).parseText(text);
    if (!typed) {
        emit warning(u"[%1]不是有效的数字！"_s.arg(text.trimmed()));
        return false;
    }
    // Only the quantity is checked against the returnable limit, and only lines whose sourcelineid
    // is in m_returnable are limited.
    if (field == m_lines.fieldIndex(u"goodsnum") && !withinReturnable(typed->toDouble()))
        return false;
    // Field hooks are held back so that writing the value does not re-enter this handler or
    // RecalcLine.
    THookGuard quiet(m_lines, FieldHooks);
    const QVariant before = m_lines.value(field);
    m_lines.setValue(field, *typed);
    // The new value is written first so that CalcLineAmount sees it. If the resulting amount is
    // not finite or exceeds MaxAmount, the old value is written back and the text is refused.
    if (!amountInRange()) {
        m_lines.setValue(field, before);
        emit warning(u"金额超出范围，请检查数量、价格和折扣！"_s);
        return false;
    }
    RecalcLine();
    return true;
}

bool TBillLines::withinReturnable(double quantity)
{
    const std::optional<double> limit = returnableOf(m_lines.text(u"sourcelineid"));
    // With no known limit, any quantity passes. With a limit of 3, typing 3 passes but 3.5 warns
    // and is refused.
    if (!limit || quantity <= *limit)
        return true;
    emit warning(u"[%1]最多可退%2，不能超过原单据未退的数量！"_s.arg(m_lines.text(u"goodsname"),
                                                                     FloatToText(*limit)));
    return false;
}

void TBillLines::LimitReturns(const QJsonArray &source)
{
    // The limit per source line is the service's "returnable" figure plus what this stored bill's
    // lines already hold for that line. For example, 2 returnable with 3 already on this bill
    // gives a limit of 5.
    const int sourceField = m_lines.fieldIndex(u"sourcelineid");
    const int number = m_lines.fieldIndex(u"goodsnum");
    QHash<QString, double> held;
    for (int row = 0; row < m_lines.rowCount(); ++row)
        held[m_lines.text(row, sourceField)] += m_lines.value(row, number).toDouble();
    m_returnable.clear();
    for (const QJsonValue &value : source) {
        const QString id = value[u"id"].toString();
        if (!id.isEmpty())
            m_returnable.insert(id, value[u"returnable"].toDouble() + held.value(id));
    }
}

std::optional<double> TBillLines::returnableOf(const QString &sourceLineId) const
{
    const auto found = m_returnable.constFind(sourceLineId);
    // An empty source id, or one not found in m_returnable, means the line has no limit.
    if (sourceLineId.isEmpty() || found == m_returnable.cend())
        return std::nullopt;
    return *found;
}

int TBillLines::LoadReturnLines(const QJsonArray &source)
{
    // what a return line takes over from the line it takes back
    static const QStringList taken{
        u"goodsid"_s,     u"goodsno"_s,       u"goodsname"_s,  u"goodsspeci"_s, u"goodsbarcode"_s,
        u"goodsunit"_s,   u"goodscolor"_s,    u"goodsmodal"_s, u"goodsplace"_s, u"goodsmaterial"_s,
        u"goodslevel"_s,  u"goodsnote"_s,     u"goodslen"_s,   u"goodswidth"_s, u"goodsheight"_s,
        u"goodsweight"_s, u"goodsdiscount"_s, u"goodsprice"_s};
    // Rebuilds the lines from scratch and records each taken line's remaining quantity as its
    // limit.
    THookGuard quiet(m_lines, FieldHooks);
    m_lines.clear();
    m_lines.setFiltered(false);
    m_returnable.clear();
    int count = 0;
    for (const QJsonValue &value : source) {
        const QJsonObject line = value.toObject();
        const double left = line.value(u"returnable").toDouble();
        const QString sourceLine = line.value(u"id").toString();
        // A line is skipped when its "returnable" is zero, negative, missing (read as 0) or not a
        // number, or when it has no id.
        if (!(left > 0) || sourceLine.isEmpty())
            continue;
        m_lines.checkBrowseMode();
        m_lines.append();
        for (const QString &field : taken)
            if (const QJsonValue member = line.value(field);
                !member.isNull() && !member.isUndefined())
                m_lines.setValue(field, member.toVariant());
        // Each return line starts with the whole quantity still returnable.
        m_lines.setValue(u"goodsnum", left);
        m_lines.setValue(u"sourcelineid", sourceLine);
        m_lines.post();
        m_returnable.insert(sourceLine, left);
        // The line's amount is computed here from the copied price and factors together with the
        // quantity.
        RecalcLine();
        ++count;
    }
    m_lines.checkBrowseMode();
    // The table is padded with blank lines up to m_detailNum, and the loop stops if an append
    // fails.
    while (m_lines.rowCount() < m_detailNum && m_lines.append())
        m_lines.post();
    m_lines.first();
    RecalcTotals();
    // The count covers only the lines taken from the source, not the padding.
    return count;
}

bool TBillLines::amountInRange() const
{
    const double amount = CalcLineAmount(factorsOf(m_lines)).amount;
    return std::isfinite(amount) && std::abs(amount) <= MaxAmount;
}

void TBillLines::afterInsert()
{
    // Ties the new line to the header's current id, so the header id must already be set when
    // lines are added.
    m_lines.setValue(u"batchid", m_header.value(u"id"));
}

bool TBillLines::beforePost()
{
    // A new row gets its identity, its bookkeeping values and the stock direction of m_kind. It
    // returns before markHeaderChanged, so inserting a row does not mark the header.
    if (m_lines.state() == TTableState::Insert) {
        m_lines.setValue(u"id", NewRowId());
        m_lines.setValue(u"createdate", QDateTime::currentDateTime());
        m_lines.setValue(u"changeflag", ChangeFlag::Added);
        m_lines.setValue(u"updatetime", 0);
        m_lines.setValue(u"goodsnumdir", BillStockDirection(m_kind));
        m_lines.setValue(u"unitid", m_unitId);
        return true;
    }
    const QVariant state = m_lines.value(u"changeflag");
    // Only Synced becomes Edited. Added and Deleted rows keep their flags so the save still sends
    // them as such.
    if (!state.isNull() && state.toInt() == ChangeFlag::Synced)
        m_lines.setValue(u"changeflag", ChangeFlag::Edited);
    m_lines.setValue(u"updatetime", 0);
    markHeaderChanged();
    return true;
}

void TBillLines::markHeaderChanged()
{
    // An empty header, or one still Added, is left as it is.
    if (m_header.isEmpty() || m_header.value(u"changeflag").toInt() == ChangeFlag::Added)
        return;
    if (m_header.edit())
        m_header.setValue(u"changeflag", ChangeFlag::Edited);
}

void TBillLines::ResetLines()
{
    THookGuard quiet(m_lines, FieldHooks);
    m_returnable.clear();
    m_lines.clear();
    m_lines.setFiltered(false);
    for (int i = 0; i < m_detailNum; ++i) {
        m_lines.append();
        m_lines.post();
    }
    m_lines.first();
}

// Prefers a row whose goodsid is an empty non-null value, otherwise takes the first null one, and
// returns -1 when every line has goods. For the rows [goods, null, ""] it returns 2.
int TBillLines::firstBlankLine() const
{
    const int goodsid = m_lines.fieldIndex(u"goodsid");
    int nullLine = -1;
    for (int row = 0; row < m_lines.rowCount(); ++row) {
        const QVariant id = m_lines.value(row, goodsid);
        if (!id.isNull() && id.toString().isEmpty())
            return row;
        if (id.isNull() && nullLine < 0)
            nullLine = row;
    }
    return nullLine;
}

bool TBillLines::AddGoods(const TMemTable &goods)
{
    // A counterpart must be chosen before goods can be added.
    if (m_header.text(u"custid").isEmpty()) {
        emit warning(u"请先选择供应商或客户!"_s);
        return false;
    }
    if (goods.isEmpty())
        return false;
    THookGuard quiet(m_lines, FieldHooks);
    m_lines.checkBrowseMode();
    const QString goodsId = goods.text(u"id");
    const int goodsid = m_lines.fieldIndex(u"goodsid");
    int row = -1;
    // Goods already on the bill raise that line's quantity by one instead of adding a second line.
    // A quantity of 2 becomes 3, checked first against the returnable limit.
    for (int r = 0; r < m_lines.rowCount() && row < 0; ++r)
        if (m_lines.text(r, goodsid) == goodsId)
            row = r;
    if (row >= 0) {
        m_lines.setCurrentRow(row);
        const double more = m_lines.value(u"goodsnum").toDouble() + 1;
        if (!withinReturnable(more))
            return false;
        m_lines.edit();
        m_lines.setValue(u"goodsnum", more);
    } else {
        row = firstBlankLine();
        if (row >= 0) {
            m_lines.setCurrentRow(row);
            m_lines.edit();
        } else {
            m_lines.append();
        }
        CopyListedFields(m_lines, goods, CopiedGoodsFields);
        m_lines.setValue(u"goodsid", goodsId);
        // The price comes from goodspricein when the kind's trade kind is PurchaseBill, and from
        // goodspriceout otherwise.
        const QStringView priceField =
            BillTradeKind(m_kind) == PurchaseBill ? u"goodspricein" : u"goodspriceout";
        m_lines.setValue(u"goodsprice", goods.value(priceField).toDouble());
        m_lines.setValue(u"goodsnum", 1);
    }
    RecalcLine();
    return true;
}

void TBillLines::RecalcLine()
{
    if (m_lines.isEmpty())
        return;
    THookGuard quiet(m_lines, FieldHooks);
    // Recomputes area, volume and amount from the factors and posts the row. If the post succeeds,
    // the row is reopened for edit so the current line stays in edit mode.
    if (!m_lines.isEditing())
        m_lines.edit();
    const TLineAmount line = CalcLineAmount(factorsOf(m_lines));
    m_lines.setValue(u"goodsarea", line.area);
    m_lines.setValue(u"goodsvolume", line.volume);
    m_lines.setValue(u"goodsamt", line.amount);
    if (m_lines.post())
        m_lines.edit();
    RecalcTotals();
}

double TBillLines::TotalAmount() const
{
    // Sums over the rows in the current view, with blank amounts adding 0. Amounts of 10, 2.5 and
    // blank give 12.5.
    const int amount = m_lines.fieldIndex(u"goodsamt");
    double total = 0;
    for (int row = 0; row < m_lines.rowCount(); ++row)
        total += m_lines.value(row, amount).toDouble();
    return total;
}

void TBillLines::RecalcTotals()
{
    const double total = TotalAmount();
    // The header is updated only when it holds a row and can enter edit mode, but totalsChanged is
    // emitted either way.
    if (!m_header.isEmpty() && m_header.edit()) {
        m_header.setValue(u"occuramt", total);
        m_header.setValue(u"occuramttext", AmountToCapitals(total));
        if (m_header.value(u"changeflag").toInt() == ChangeFlag::Synced)
            m_header.setValue(u"changeflag", ChangeFlag::Edited);
    }
    emit totalsChanged(total);
}

void TBillLines::AddLine()
{
    THookGuard quiet(m_lines, FieldHooks);
    if (m_lines.append())
        m_lines.post();
}

void TBillLines::DeleteLine()
{
    if (m_lines.isEmpty())
        return;
    THookGuard quiet(m_lines, FieldHooks);
    // A line never stored (Added) is removed outright. A stored line is marked Deleted and hidden
    // by turning the filter on, so the save still sends it.
    if (m_lines.value(u"changeflag").toInt() == ChangeFlag::Added) {
        m_lines.deleteRow();
    } else {
        m_lines.edit();
        m_lines.setValue(u"changeflag", ChangeFlag::Deleted);
        m_lines.post();
        m_lines.setFiltered(true);
    }
    RecalcTotals();
}

bool TBillLines::MoveRecord(QStringView direction)
{
    // The direction is matched without regard to case. Anything other than up or down, or a move
    // past either end, returns false.
    const bool up = direction.compare(u"UP", Qt::CaseInsensitive) == 0;
    const bool down = direction.compare(u"DOWN", Qt::CaseInsensitive) == 0;
    const int from = m_lines.currentRow();
    if ((!up && !down) || m_lines.isEmpty() || (up && from == 0) ||
        (down && from == m_lines.rowCount() - 1))
        return false;
    // a pending edit is stored with its identity first; the swap itself changes no state
    if (!m_lines.checkBrowseMode())
        return false;
    const int to = up ? from - 1 : from + 1;
    TControlsGuard still(m_lines);
    THookGuard quiet(m_lines, ScrollInsertPost | FieldHooks);
    // The two rows swap all their values, ids included, so each id stays with its content.
    // PrepareLinesForSave later renumbers recno and marks the affected lines Edited.
    const QVariantList moving = m_lines.rowValues(from);
    const QVariantList neighbour = m_lines.rowValues(to);
    const auto write = [this](int row, const QVariantList &values) {
        m_lines.setCurrentRow(row);
        m_lines.edit();
        m_lines.setValues(values);
        m_lines.post();
    };
    write(to, moving);
    write(from, neighbour);
    m_lines.setCurrentRow(to);
    return true;
}

bool TBillLines::LoadLines(const QJsonValue &rows)
{
    THookGuard quiet(m_lines, FieldHooks);
    m_returnable.clear();
    m_lines.setFiltered(false);
    // On a parse failure, the table is left empty and false is returned.
    if (!TTableJSon::ArrayToRows(rows, m_lines)) {
        m_lines.clear();
        return false;
    }
    {
        THookGuard data(m_lines, ScrollInsertPost);
        const int state = m_lines.fieldIndex(u"changeflag");
        for (int row = 0; row < m_lines.rowCount(); ++row) {
            // Rows read without a changeflag are marked Added, so they are sent as new on the next
            // save.
            if (!m_lines.value(row, state).isNull())
                continue;
            m_lines.setCurrentRow(row);
            m_lines.edit();
            m_lines.setValue(state, ChangeFlag::Added);
            m_lines.post();
        }
        m_lines.last();
    }
    while (m_lines.rowCount() < m_detailNum && m_lines.append())
        m_lines.post();
    m_lines.first();
    m_lines.setFiltered(true);
    return true;
}

QByteArray TBillLines::PrepareLinesForSave(int kind)
{
    m_lines.checkBrowseMode();
    const bool wasFiltered = m_lines.isFilterOn();
    QByteArray body;
    {
        TControlsGuard still(m_lines);
        THookGuard quiet(m_lines, THooks(THook::BeforePost) | FieldHooks);
        int position = 1;
        for (int row = 0; row < m_lines.rowCount(); ++row) {
            m_lines.setCurrentRow(row);
            m_lines.edit();
            // Blank lines are marked Synced so the save filter below leaves them out.
            if (m_lines.text(u"goodsid").isEmpty()) {
                m_lines.setValue(u"changeflag", ChangeFlag::Synced);
            } else {
                const QVariant state = m_lines.value(u"changeflag");
                if (!state.isNull() && state.toInt() == ChangeFlag::Synced &&
                    m_lines.value(u"recno").toInt() != position) {
                    m_lines.setValue(u"changeflag", ChangeFlag::Edited);
                    m_lines.setValue(u"updatetime", 0);
                }
                m_lines.setValue(u"recno", position++);
                m_lines.setValue(u"goodsnumdir", BillStockDirection(kind));
            }
            m_lines.post();
        }
        // Only rows that are not Synced (Added, Edited and Deleted) are counted into m_prepared
        // and serialised. Afterwards the filter goes back to hiding Deleted rows, with the filter
        // state as it was.
        m_lines.setFilter(fieldNotEqual(u"changeflag"_s, ChangeFlag::Synced));
        m_lines.setFiltered(true);
        m_prepared = m_lines.rowCount();
        body = TTableJSon::RowsToTableText(m_lines, u"goodsdetail"_s, true);
        m_lines.setFilter(fieldNotEqual(u"changeflag"_s, ChangeFlag::Deleted));
        m_lines.setFiltered(wasFiltered);
    }
    m_lines.first();
    return body;
}

int TBillLines::goodsLineCount() const
{
    // Counts the rows in the current view that have goods.
    const int goodsid = m_lines.fieldIndex(u"goodsid");
    int count = 0;
    for (int row = 0; row < m_lines.rowCount(); ++row)
        count += m_lines.text(row, goodsid).isEmpty() ? 0 : 1;
    return count;
}
