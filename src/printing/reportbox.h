#pragma once

#include <QMessageBox>

// A message box with the program's captions ("提示", "警告", "询问"), run through RunModal
// (platform/modal.h) like every dialog of the report windows, so that tests can answer it.
QMessageBox::StandardButton
RunReportBox(QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text,
             QMessageBox::StandardButtons buttons = QMessageBox::Ok,
             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
