#pragma once

#include "common/memtable.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <optional>

// The lines of the bill being entered (cdsDetail): a TMemTable of goodsdetail rows with the
// rules a bill editor needs. A line's area, volume and amount follow every change of its
// factors; the bill total and its amount in capitals follow every line change and are
// written into the header table (cdsBatch), which the editor owns. Nothing here talks to
// the service; PrepareLinesForSave hands back the body of the lines' save request.
//
// Change states of a line (changeflag, see ChangeFlag): Added, Synced (stored on the
// service), Edited, Deleted. Deleted lines stay in the table (they are sent as deletions) and
// are hidden by a filter on the flag, which is switched on after the first deletion and after an
// existing bill's lines were loaded. Blank lines carry no goods (empty goodsid).
class TBillLines : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultDetailNum = 6;
    // The largest line amount a bill can carry: beyond it the amount has no capitals.
    static constexpr double MaxAmount = 999999999999.99;

    explicit TBillLines(TMemTable &header, QObject *parent = nullptr);
    ~TBillLines() override;

    TMemTable &table() { return m_lines; }
    const TMemTable &table() const { return m_lines; }

    // Bill kind (reptype): 1 purchase, 2 sale. Decides prices and the stock direction.
    void setBillKind(int kind) { m_kind = kind; }
    int billKind() const { return m_kind; }
    // The unit number new lines carry.
    void setUnitId(const QString &unitId) { m_unitId = unitId; }
    // How many lines a bill shows at least (goodsDetailNum).
    void setDetailNum(int count) { m_detailNum = count; }
    int detailNum() const { return m_detailNum; }

    // A new bill: the table emptied, filtering off, detailNum blank lines, the first current.
    void ResetLines();
    // Merges the goods row (the current row of `goods`) into the lines: one more of goods
    // already on the bill, else into the first blank line, else on a new line. Refused with
    // a warning while the header has no counterpart.
    bool AddGoods(const TMemTable &goods);
    // Area, volume and amount of the current line from its factors; the line is stored and
    // put back into edit state, then the totals follow.
    void RecalcLine();
    // Bill total (the sum of the shown lines' amounts) and its capitals into the header.
    void RecalcTotals();
    double TotalAmount() const;

    // "增加一行": one blank line at the end, stored.
    void AddLine();
    // "删除当前行": a new line disappears, a stored one is marked deleted and hidden.
    void DeleteLine();
    // Swaps the current line with the previous ("UP") or next ("DOWN") one, all values
    // moving and no change state altered; the cursor follows the line. False when there
    // is nothing to move.
    bool MoveRecord(QStringView direction);

    // An existing bill's lines as the service sent them (in recno order): the table's rows
    // replaced, lines without a state made new, blank lines added up to detailNum, the
    // first line current, filtering on. False (and an empty table) for a value that is no
    // array.
    bool LoadLines(const QJsonValue &rows);

    // A new return's lines from its source bill's (goodsdetail rows, each with the quantity
    // still "returnable"): every line with something left, at that quantity and the source's
    // price, naming its source line ("sourcelineid"); blank lines up to detailNum. How many
    // lines were taken. Those lines are not raised past what was left (a warning names the
    // goods and the quantity).
    int LoadReturnLines(const QJsonArray &source);
    // A stored return's limits from its source bill's lines (each with what is "returnable"
    // besides the returns stored, this one included): each source line may take back what it
    // has left plus what this return's lines hold of it now.
    void LimitReturns(const QJsonArray &source);
    // The most the line returning this source line may take back; none for another line.
    std::optional<double> returnableOf(const QString &sourceLineId) const;

    // Numbers the lines with goods in the order shown, gives them the stock direction of
    // `kind`, takes blank lines out of the save and returns the "savetable" body of the
    // lines to send (new, changed and deleted ones; empty fields left out). A stored line
    // whose position changed is sent as changed, so the service keeps the order shown.
    QByteArray PrepareLinesForSave(int kind);
    // How many lines the last PrepareLinesForSave selected.
    int preparedCount() const { return m_prepared; }

    // Lines that carry goods, in the order shown.
    int goodsLineCount() const;

signals:
    // A refusal the user must read ("请先选择供应商或客户!" and the like).
    void warning(const QString &text);
    // The bill total changed (after every recalculation and deletion).
    void totalsChanged(double total);

private:
    void installHooks();
    bool acceptTypedText(int field, const QString &text);
    void afterInsert();
    bool beforePost();
    void markHeaderChanged();
    int firstBlankLine() const;
    bool amountInRange() const;
    // The current line's quantity within what its source line has left to return.
    bool withinReturnable(double quantity);

    TMemTable &m_header;
    TMemTable m_lines;
    int m_kind = 1;
    int m_detailNum = DefaultDetailNum;
    int m_prepared = 0;
    QString m_unitId;
    QHash<QString, double> m_returnable; // by source line id
};
