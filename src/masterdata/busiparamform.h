#pragma once

#include "shell/baseinfoform.h"

#include <QHash>
#include <QJsonObject>

class QCheckBox;
class QPlainTextEdit;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The business parameters dialog: the finance income and expense items, one per line, the
// stock rule "禁止负库存" and the bill rules "操作员可审核" and "保存后自动审核". A save goes to
// the service with the stamps the page loaded (a save another computer made since is refused, and
// the page offers to reload), then the local table "syscfg" takes it by download; the other
// installations of the unit take it at their next synchronisation.
class TBusiParamForm : public TBaseInfoForm
{
    Q_OBJECT

public:
    explicit TBusiParamForm(QWidget *parent = nullptr);
    ~TBusiParamForm() override;

    // Sends the text of the key and code to the service.
    void SaveParam(const QString &key, const QString &code, const QString &text);
    void RzBitBtn4Click();        // save the income items
    void RzBitBtn5Click();        // save the expense items
    void btnSaveStockRuleClick(); // save the rules of the page "业务参数"
    // Closing: uploads what an earlier release left waiting in the local table.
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
    // Sends the rows with one request.
    void saveParams(const QList<TParamText> &params);
    QJsonObject paramRow(const TParamText &param, const QString &unitId,
                         const QString &storedId) const;
    void paramsSaved(const QString &busi, const QString &key, const QString &text, int code);
    // Brings the stored rows into the local table, then the stamps, or the texts too, to the page.
    void downloadParams(bool reloadTexts);
    QWidget *makePage(const QString &caption, QPlainTextEdit *&memo, const QString &memoName,
                      const QString &buttonName);
    QWidget *makeStockRulePage();
    void treeChange(QTreeWidgetItem *current);
    void loadParams();
    void loadStamps();

    QTreeWidget *m_tree = nullptr;
    QStackedWidget *m_page = nullptr;
    QPlainTextEdit *m_finaitemget = nullptr;
    QPlainTextEdit *m_finaitempay = nullptr;
    QCheckBox *m_forbidNegativeStock = nullptr;
    QCheckBox *m_operatorApprove = nullptr;
    QCheckBox *m_autoApprove = nullptr;
    QHash<QString, qint64> m_loadedStamps; // by "key/code": the stamp each edit starts from
    bool m_paramsChanged = false;
    bool m_uploaded = false;
};
