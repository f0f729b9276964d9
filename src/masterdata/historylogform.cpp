/*
 * Builds the change-log page: a date picker, a query button and a count label sit above a
 * read-only grid, and the grid shows one day's changes read from the registration service. Opening
 * the page and clicking the button both run QueryDay. QueryDay asks for the chosen day as both the
 * start and the end of the range. The reply comes back through dayLoaded, which refills the grid's
 * table and reports how many rows arrived.
 */
#include "masterdata/historylogform.h"

#include "common/memtable.h"
#include "grid/datagrid.h"
#include "masterdata/historydialog.h"
#include "service/baseresp.h"
#include "service/regcheck.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

THistoryLogForm::THistoryLogForm(QWidget *parent) : TBaseInfoForm(parent)
{
    setObjectName(u"THistoryLogForm"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(u"日期"_s, this));
    m_day = new QDateEdit(QDate::currentDate(), this);
    m_day->setObjectName(u"dtDay"_s);
    m_day->setCalendarPopup(true);
    m_day->setDisplayFormat(u"yyyy-MM-dd"_s);
    bar->addWidget(m_day);
    m_query = new QPushButton(u"查询"_s, this);
    m_query->setObjectName(u"btnQuery"_s);
    connect(m_query, &QPushButton::clicked, this, &THistoryLogForm::QueryDay);
    bar->addWidget(m_query);
    m_count = new QLabel(this);
    m_count->setObjectName(u"lbCount"_s);
    bar->addWidget(m_count, 1);
    layout->addLayout(bar);

    // The grid shows m_rows, and dayLoaded refills that same table, so a new query needs no
    // rebinding of the grid.
    m_rows = RowHistory::NewHistoryTable(this);
    m_grid = new TDataGrid(this);
    m_grid->setObjectName(u"historyGrid"_s);
    m_grid->setReadOnly(true);
    m_grid->setTable(m_rows);
    RowHistory::DesignColumns(*m_grid, true);
    layout->addWidget(m_grid, 1);
}

void THistoryLogForm::AfterPageOpened(const QVariantList &arguments)
{
    Q_UNUSED(arguments);
    QueryDay();
}

void THistoryLogForm::QueryDay()
{
    // Without the service object no wait is begun and nothing is asked, so the grid keeps the rows
    // it already shows.
    TRegCheck *operations = regCheck();
    if (!operations)
        return;
    BeginWait(u"正在读取修改日志……"_s);
    const QDate day = m_day->date();
    // The same day is passed as start and end, so exactly one day is read; the handler is tied to
    // this form and passes on only the reply's text and code.
    operations->getdayhistory(
        day, day,
        TReplyHandler(this, [this](const QString &, const QString &, const QString &text,
                                   int code) { dayLoaded(text, code); }));
}

void THistoryLogForm::dayLoaded(const QString &text, int code)
{
    TBaseResp resp;
    if (!CheckResponse(resp, text, code))
        return;
    // A true "more" in the reply's root marks a cut-short list and picks the first label text; for
    // example, 200 rows with "more" set show that text with 200, otherwise the plain count.
    const QJsonArray rows = resp.data.toArray();
    RowHistory::FillRows(*m_rows, rows);
    m_count->setText(resp.root.value(u"more"_s).toBool()
                         ? u"共显示 %1 条（只显示最早的这些）"_s.arg(rows.size())
                         : u"共 %1 条"_s.arg(rows.size()));
}
