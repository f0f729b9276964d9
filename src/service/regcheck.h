#pragma once

#include "service/curuserinfo.h"
#include "service/requestrunner.h"

#include <QByteArray>
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>

class TMemTable;
class TMessageSink;

// What the feedback dialog sends; the three points are ratings "1" to "5".
struct TAdviceInfo
{
    QString unitid;
    QString username;
    QString advice;
    QString tel;
    QString pointgood;
    QString pointeasy;
    QString pointbeauty;
};

// The selection a page sends as the "where" object.
struct TSelectTableParam
{
    QString id;
    QString orderby;
    QString findstr;
    QString wherestr;
    QByteArray filter; // a person's filter rows as a JSON array (TListFilter), or empty

    // {"id":..,"findstr":..,"orderby":..,"wherestr":..,"filter":[..]} with only the non-empty
    // members; an empty selection gives {}.
    QByteArray whereText() const;
};

// The paging state a reply's "page" member carries, sent back by "selectpage" with only
// "pageindex" (from 0) changed; every other member goes back as it came.
QByteArray PageText(const QJsonObject &page, int pageIndex);

// The service operations: one method per operation, each building its body and handing it
// to the request runner with its key; all return at once.
class TRegCheck
{
public:
    // unitId gives the configured unit number (cfg.ini "unitid") when a body is built.
    TRegCheck(TRequestRunner &runner, std::function<QString()> unitId);

    // A successful login also gives the runner its session id (X-Visit-Id).
    void login(const TLoginInfo &info, TReplyHandler handler);
    void regunit(const TLoginInfo &info, TReplyHandler handler);
    void heart(const THeartInfo &info, TReplyHandler handler);
    void checkupdate(const QString &version, TReplyHandler handler);
    void download(const QString &table, const QString &unitId, TReplyHandler handler,
                  const QString &updatetime, const QString &id);
    // dataMember is the text "data":[...] (a row object without its braces).
    void upload(const QString &table, const QByteArray &dataMember, TReplyHandler handler);
    void getunitInfo(const QString &key, const QString &unitId, TReplyHandler handler);
    void setunitInfo(const QString &table, const QByteArray &rowArray, TReplyHandler handler);
    void selecttable(const QString &table, const QByteArray &where, TReplyHandler handler);
    void selectpage(const QByteArray &page, TReplyHandler handler);
    void savetable(const QString &table, const QByteArray &tableText, TReplyHandler handler);
    // Saves every row of the table with empty values left out; the reply only goes through
    // the acceptance check (its messages reach the sink). Used by the master data lists.
    void saveDatasetRows(const QString &table, TMemTable &rows, TMessageSink &sink);
    void deletetable(const QString &table, const QByteArray &where, TReplyHandler handler);
    // Moves a bill ("goodsbatch") or a finance entry ("finadetail") to a state (TBillState),
    // from the stamp the row was loaded at; the reply carries the stored row.
    void setbillstate(const QString &table, const QString &id, int state, qint64 baseTime,
                      TReplyHandler handler);
    // A bill's live lines, each with the quantity still returnable ("returnable"), and its
    // header under "bill".
    void getreturnable(const QString &batchId, TReplyHandler handler);
    // Money owed ("yyyy-MM-dd" days): a partner's statement over a range, the partners who owe
    // (side "receivable") or are owed ("payable") on a day, with their ages, and every
    // account's balances over a range.
    void getstatement(const QString &custId, const QDate &from, const QDate &to,
                      TReplyHandler handler);
    void getdebts(const QDate &asOf, const QString &side, TReplyHandler handler);
    void getaccountbalances(const QDate &from, const QDate &to, TReplyHandler handler);
    // A list's chart: its source ("goodsbatch", "[querydetail]", "finadetail"), bill kind (0
    // for finance entries), range, condition beyond kind and range, 过滤 rows (as the list
    // sends them; empty: none) and grouping ("day", "month", "goods", "customer"), summed by
    // the service.
    void getchart(const QString &source, int kind, const QDate &from, const QDate &to,
                  const QString &condition, const QJsonArray &filter, const QString &grouping,
                  TReplyHandler handler);
    // The margin (毛利) of the sales dated within the range, one row per group of "by" ("bill",
    // "goods", "customer", "day" or "month") and the range's "totals"; wherestr a condition
    // on the bill (a) and its lines (b), as the line query takes it.
    void getmargin(const QDate &from, const QDate &to, const QString &by, const QString &wherestr,
                   TReplyHandler handler);
    // A partner's bills with something open, oldest first, with "credit" (what its payments
    // have not settled) and "balance" beside them.
    void getopenbills(const QString &custId, TReplyHandler handler);
    // The change history ("gethistory") of one record (a bill with its lines), or of every
    // record of the unit changed on the days from..to (the administrator's).
    void gethistory(const QString &table, const QString &id, TReplyHandler handler);
    void getdayhistory(const QDate &from, const QDate &to, TReplyHandler handler);
    void advicesave(const TAdviceInfo &info);

    TRequestRunner &runner() { return m_runner; }

    // --- bodies ---
    static QByteArray LoginBody(const TLoginInfo &info);
    static QByteArray RegunitBody(const TLoginInfo &info);
    static QByteArray HeartBody(const THeartInfo &info);
    static QByteArray CheckupdateBody(const QString &version);
    static QByteArray DownloadBody(const QString &table, const QString &unitId,
                                   const QString &updatetime, const QString &id);
    static QByteArray UploadBody(const QString &table, const QByteArray &dataMember);
    static QByteArray UnitIdBody(const QString &unitId);
    static QByteArray SetunitInfoBody(const QString &table, const QByteArray &rowArray);
    static QByteArray TableWhereBody(const QString &unitId, const QString &table,
                                     const QByteArray &where);
    static QByteArray SelectpageBody(const QString &unitId, const QByteArray &page);
    static QByteArray DeleteWhere(const QString &id);
    static QByteArray SetBillStateBody(const QString &table, const QString &id, int state,
                                       qint64 baseTime);
    static QByteArray ReturnableBody(const QString &batchId);
    static QByteArray ChartBody(const QString &source, int kind, const QDate &from, const QDate &to,
                                const QString &condition, const QJsonArray &filter,
                                const QString &grouping);
    // {"data":{..}} of text members in the order given; QDate values in the form "yyyy-MM-dd".
    static QByteArray DataBody(std::initializer_list<std::pair<const char16_t *, QString>> members);
    static QString DayText(const QDate &day);
    static QByteArray OpenBillsBody(const QString &custId);
    static QByteArray AdviceBody(const TAdviceInfo &info);
    // The session id a login reply gives (first user row's "visitid"); empty for a refusal.
    static QString VisitIdOfLogin(const QString &text);

private:
    QString configUnitId() const { return m_unitId ? m_unitId() : QString(); }

    TRequestRunner &m_runner;
    std::function<QString()> m_unitId;
};
