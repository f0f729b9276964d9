#pragma once

#include "service/regcheck.h"
#include "shell/commform.h"

#include <QColor>
#include <QJsonObject>
#include <QVariantList>

class QLineEdit;
class TBaseResp;
class TMemTable;

// Base of every page, dialog and popup the user works in: the wait protection with its
// 20-second safety release, delayed closing, the tab order of its inputs, the appearance
// from the local configuration, cue texts and the cleaning of search text.
class TBaseInfoForm : public TCommForm
{
    Q_OBJECT

public:
    static constexpr double WaitReleaseSeconds = 20;
    static constexpr double ClosePageSeconds = 0.3;
    static constexpr int SameRowPixels = 6;
    static constexpr QRgb DefaultBackground = 0xC7EDCC; // in blue-green-red order

    explicit TBaseInfoForm(QWidget *parent = nullptr);
    ~TBaseInfoForm() override;

    // Called after a load reply has filled the page's rows.
    virtual void AfterDataLoaded() {}
    // Called with the page object of a load reply.
    virtual void ApplyPageInfo(const QJsonObject &page) { Q_UNUSED(page); }
    // Called after each opening through the main window with what the entry carries
    // (a bill type, a row id): a list loads, an editor starts a record or loads one.
    virtual void AfterPageOpened(const QVariantList &arguments) { Q_UNUSED(arguments); }
    // A page re-activated reloads if its table changed meanwhile (paged lists do).
    virtual void RefreshIfChanged() {}

    // Shows the shared wait dialog with the text, disables the page and arms the safety release.
    void BeginWait(const QString &text);
    // Cancels the safety release, enables the page and hides the wait dialog.
    void EndWait();
    bool isWaiting() const { return m_waitCall != 0; }
    // The person pressed 取消 (or Escape) on the wait dialog: the wait ends and the page is
    // told (WaitCancelled); a reply that comes later is the page's to judge.
    void CancelWait();
    quint64 waitCall() const { return m_waitCall; }
    // The safety release's delay; 20 seconds unless a test shortens it.
    void setWaitReleaseSeconds(double seconds) { m_waitReleaseSeconds = seconds; }

    // Closes the tab selected 0.3 seconds from now (the page the user works in).
    void ClosePageLater();
    // Closes this form after the number of seconds.
    void CloseLater(int seconds);

    static QString CleanInput(const QString &text);
    // A grey hint inside the empty edit; never part of its text.
    static void AddCueText(QLineEdit *edit, const QString &text);
    // Gives the edit a fixed width of at least minimumWidth that shows its whole cue text,
    // kept when its font changes (the configured font size).
    static void FitWidthToCueText(QLineEdit *edit, int minimumWidth);
    // Tab order of the direct children by position: rows (tops less than 6 pixels apart)
    // from the top, each row from the left.
    void ArrangeTabOrder();

    // Applies a font size (only 6 to 29) and a background colour text (hexadecimal,
    // blue-green-red; anything else gives 0xC7EDCC).
    void ApplyAppearance(int fontSize, const QString &bkcolor);
    static bool IsAppliedFontSize(int fontSize) { return fontSize > 5 && fontSize < 30; }
    static QColor BackgroundColor(const QString &bkcolor);

    // The common reply check: ends the wait, shows the transport's or the service's message
    // and tells whether the reply is usable.
    bool CheckResponse(TBaseResp &resp, const QString &text, int code);
    // Loads the page's rows with "selecttable" (where: a serialised selection) or
    // "selectpage" (a serialised page object); the reply goes to TableLoaded.
    void LoadTable(const QByteArray &where);
    void LoadPage(const QByteArray &page);
    // The reply handler of both loads. A reply for a page that has closed is dropped.
    void TableLoaded(const QString &busi, const QString &key, const QString &text, int code);

    bool isClosed() const { return m_closed; }

    TMemTable *pageDataSet = nullptr; // not owned; set by the page
    TSelectTableParam queryParam;
    bool syncAfterChange = false;
    QString tableName;

protected:
    // After CancelWait: a page whose request may still be stored says so.
    virtual void WaitCancelled() {}
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The configured appearance ("Show": fontsize, bkcolor); runs at every show.
    void ApplyConfiguredAppearance();
    // The request operations, or null in a program without them.
    static TRegCheck *regCheck();

private:
    quint64 m_waitCall = 0;
    double m_waitReleaseSeconds = WaitReleaseSeconds;
    bool m_tabOrderArranged = false;
    bool m_closed = false;
};
