#pragma once

#include <QApplication>
#include <QString>

// The program's application object: the last guard around every event handler. An
// exception that no handler caught is logged and shown as a warning, and the program goes
// on with the next event instead of ending (and losing the bill being typed). A damaged
// local copy is not shown here: its rebuild tells the person in one message.
class TShellApplication : public QApplication
{
    Q_OBJECT

public:
    TShellApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The message shown for an exception that reached the guard.
    static QString GuardMessage(const std::exception *error);
    // How many exceptions the guard caught in this run.
    int caughtCount() const { return m_caught; }

private:
    void report(const QString &message, bool show);

    int m_caught = 0;
};
