#pragma once

#include "shell/baseinfoform.h"

class QDateEdit;
class QLabel;
class QPushButton;
class TDataGrid;

// "修改日志": the administrator's page of a day's changes of the whole unit, as the service's
// history keeps them (who changed which record's column from what to what, when, from which
// computer). It shows today when it opens; "查询" reads the day chosen.
class THistoryLogForm : public TBaseInfoForm
{
    Q_OBJECT

public:
    explicit THistoryLogForm(QWidget *parent = nullptr);

    void AfterPageOpened(const QVariantList &arguments) override;
    // Reads the day's changes from the service.
    void QueryDay();

    QDateEdit *dayEdit() const { return m_day; }
    TDataGrid *grid() const { return m_grid; }
    QLabel *countLabel() const { return m_count; }

private:
    void dayLoaded(const QString &text, int code);

    QDateEdit *m_day = nullptr;
    QPushButton *m_query = nullptr;
    QLabel *m_count = nullptr;
    TDataGrid *m_grid = nullptr;
    TMemTable *m_rows = nullptr;
};
