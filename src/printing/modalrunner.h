#pragma once

#include <QMessageBox>
#include <functional>

class QDialog;

// How the report windows run their modal dialogs and message boxes. The program hands in
// its own runner (the shell's RunModal, which tests answer in place of a person); without
// one, dialogs run their own event loop.
using TModalRunner = std::function<int(QDialog &dialog)>;

int RunReportModal(const TModalRunner &runner, QDialog &dialog);

// A message box with the program's captions ("提示", "警告", "询问") run through the runner.
QMessageBox::StandardButton RunReportBox(const TModalRunner &runner, QWidget *parent,
                                         QMessageBox::Icon icon, const QString &caption,
                                         const QString &text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
