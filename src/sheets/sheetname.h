#pragma once

#include <QString>

// A sheet name every spreadsheet program accepts: at most 31 characters, none of
// []:*?/\ (each becomes "_"), not empty (then "Sheet<number>").
QString ValidSheetName(const QString &name, int number);
