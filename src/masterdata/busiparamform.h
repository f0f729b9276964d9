#pragma once

#include "shell/baseinfoform.h"

class QCheckBox;
class QPlainTextEdit;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The business parameters dialog: the finance income and expense items, one per line, the
// stock rule "禁止负库存" and the bill rules "操作员可审核" and "保存后自动审核", kept in the local
// table "syscfg" and uploaded at each save (the other installations of the unit take them at their
// next synchronisation).
class TBusiParamForm : public TBaseInfoForm
{
    Q_OBJECT

public:
    explicit TBusiParamForm(QWidget *parent = nullptr);
    ~TBusiParamForm() override;

    // Writes the text into the local row of the key and code.
    void SaveParam(const QString &key, const QString &code, const QString &text);
    void RzBitBtn4Click();        // save the income items
    void RzBitBtn5Click();        // save the expense items
    void btnSaveStockRuleClick(); // save the rules of the page "业务参数"
    // Closing: uploads what a failed upload left waiting.
    void FormClose();

    bool paramsChanged() const { return m_paramsChanged; }
    QTreeWidget *tree() const { return m_tree; }
    QStackedWidget *page() const { return m_page; }
    QPlainTextEdit *finaitemget() const { return m_finaitemget; }
    QPlainTextEdit *finaitempay() const { return m_finaitempay; }
    QCheckBox *forbidNegativeStock() const { return m_forbidNegativeStock; }
    QCheckBox *operatorApprove() const { return m_operatorApprove; }
    QCheckBox *autoApprove() const { return m_autoApprove; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct TParamText
    {
        QString key, code, text;
    };
    // Writes the rows, then uploads them with one request.
    void saveParams(const QList<TParamText> &params);
    QWidget *makePage(const QString &caption, QPlainTextEdit *&memo, const QString &memoName,
                      const QString &buttonName);
    QWidget *makeStockRulePage();
    void treeChange(QTreeWidgetItem *current);
    void loadParams();

    QTreeWidget *m_tree = nullptr;
    QStackedWidget *m_page = nullptr;
    QPlainTextEdit *m_finaitemget = nullptr;
    QPlainTextEdit *m_finaitempay = nullptr;
    QCheckBox *m_forbidNegativeStock = nullptr;
    QCheckBox *m_operatorApprove = nullptr;
    QCheckBox *m_autoApprove = nullptr;
    bool m_paramsChanged = false;
    bool m_uploaded = false;
};
