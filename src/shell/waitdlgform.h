#pragma once

#include <QFrame>

class QLabel;

// The shared wait dialog: a small modeless window with one text line, shown while a request
// to the service is outstanding.
class TWaitDlgForm : public QFrame
{
    Q_OBJECT

public:
    explicit TWaitDlgForm(QWidget *parent = nullptr);

    // Sets the text and shows the dialog centred on the window (the screen when null).
    void ShowWait(const QString &text, QWidget *centreOn = nullptr);
    void HideWait();

    QString text() const;

private:
    QLabel *m_label;
};
