#pragma once

#include "shell/baseinfoform.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The feedback dialog: a suggestion, an optional contact and three five-star ratings, sent
// once; the thank-you toast comes after the service accepted it.
class TAboutAdviceForm : public TBaseInfoForm
{
    Q_OBJECT

public:
    static constexpr int RowCount = 3;
    static constexpr int DefaultPoints = 4;

    explicit TAboutAdviceForm(QWidget *parent = nullptr);

    // The text shown for a row (0 useful, 1 easy, 2 good-looking) and a value 1 to 5.
    static QString RatingText(int row, int value);
    static QStringList RowCaptions();

    int points(int row) const { return m_points[row]; }
    void starClick(int row, int position);
    void btnSubmitClick();
    void AdviceReplied(const QString &busi, const QString &key, const QString &text, int code);

private:
    QPlainTextEdit *m_advice;
    QLineEdit *m_tel;
    QPushButton *m_btnSubmit;
    QList<QList<QToolButton *>> m_stars;
    QList<QLabel *> m_texts;
    int m_points[RowCount] = {DefaultPoints, DefaultPoints, DefaultPoints};
};
