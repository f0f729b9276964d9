#pragma once

#include "common/memtable.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QWidget>

class QLabel;
class QPushButton;
class TDataGrid;

// Which of a partner's open bills a payment settles: the bills (oldest first, as
// "getopenbills" gives them: number, date, total, paid, settled, open) with an amount per bill
// that the person types, or that "自动核销" fills oldest first from the payment's amount. What
// the amounts leave of the payment shows as credit (预收 / 预付).
class TSettlementPanel : public QWidget
{
    Q_OBJECT

public:
    // What the payment's save says of its settlements.
    enum Mode
    {
        Keep,  // nothing: a stored payment keeps its settlements while they fit
        Auto,  // "auto": the service settles oldest first
        Picks, // the amounts typed per bill
    };

    explicit TSettlementPanel(QWidget *parent = nullptr);

    // What the left-over part of a payment is called: "预收" or "预付".
    void setCreditCaption(const QString &caption);
    // The payment's amount; in Auto the bills' amounts follow it.
    void setAmount(double amount);
    // The partner's open bills as the service gave them; in Auto they are filled at once.
    void showBills(const QJsonArray &bills);
    void clearBills();

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    // "自动核销": the amount spread over the bills oldest first.
    void autoSettle();
    // The member "settle" of the save: "auto", the picks ({batchid, amount} of each bill
    // given more than 0), or undefined to send none.
    QJsonValue settleMember() const;
    // Why the amounts cannot be saved (below 0, more than the payment together); empty when
    // they can.
    QString refusal(const QString &paymentName) const;
    double picked() const;
    void setLocked(bool locked);

    TMemTable &bills() { return m_bills; }
    TDataGrid *grid() const { return m_grid; }
    QPushButton *autoButton() const { return m_auto; }
    QLabel *creditLabel() const { return m_credit; }

private:
    void billChanged(int row, int field);
    void showCredit();
    void fill(const QList<double> &amounts);

    TMemTable m_bills;
    TDataGrid *m_grid = nullptr;
    QPushButton *m_auto = nullptr;
    QLabel *m_credit = nullptr;
    QString m_creditCaption;
    double m_amount = 0;
    Mode m_mode = Auto;
    bool m_filling = false;
};

// The amount spread over open amounts in their order, each taking what is open on it until
// the amount runs out (cents).
QList<double> SpreadOldestFirst(double amount, const QList<double> &open);
