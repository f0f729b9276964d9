#pragma once

#include "masterdata/baselistform.h"
#include "masterdata/masterfamily.h"

#include <functional>

class QLineEdit;
class QMenu;
class TMemTable;
class TMasterListForm;

// Runs the import of a master data list (the import page with the list's grid, table and
// import columns); given by the program at start, absent until an import facility exists.
using TListImportHandler = std::function<void(TMasterListForm &list)>;

// The list page of a master data family (goods, customers, accounts): a paged list with
// search, add, edit, delete, print, export and import, all driven by the family's values.
class TMasterListForm : public TBaseListForm
{
    Q_OBJECT

public:
    explicit TMasterListForm(const TMasterFamily &family, QWidget *parent = nullptr);
    ~TMasterListForm() override;

    const TMasterFamily &family() const { return m_family; }
    QLineEdit *input() const { return m_input; }
    QMenu *gridMenu() const { return m_gridMenu; }
    // The list's rows (the grid shows its visible fields).
    TMemTable &listTable() const { return *m_table; }

    // The import facility; enables "导入(&I)" when set.
    void setImportHandler(TListImportHandler handler);

    void AddNewActionExecute();
    void EditActionExecute();
    void DeleteActionExecute();
    void PrintActionExecute();
    void ExportActionExecute();
    void ImportActionExecute();
    void QueryActionExecute();
    void RefreshActionExecute() override;

protected:
    void DesignColumns() override;
    // Names the row, its stock (goods) and how many records use it.
    QString DeleteQuestion(const TUsageCount &uses) const override;
    TUsageQuery DeleteUsageQuery() const override;

private:
    void buildToolBar();

    const TMasterFamily &m_family;
    TMemTable *m_table = nullptr;
    QLineEdit *m_input = nullptr;
    QMenu *m_gridMenu = nullptr;
    TListImportHandler m_importHandler;
};

class TGoodsListForm : public TMasterListForm
{
    Q_OBJECT
public:
    explicit TGoodsListForm(QWidget *parent = nullptr) : TMasterListForm(GoodsFamily(), parent) {}
};

class TCustListForm : public TMasterListForm
{
    Q_OBJECT
public:
    explicit TCustListForm(QWidget *parent = nullptr) : TMasterListForm(CustFamily(), parent) {}
};

class TFinaListForm : public TMasterListForm
{
    Q_OBJECT
public:
    explicit TFinaListForm(QWidget *parent = nullptr) : TMasterListForm(FinaFamily(), parent) {}
};
