#pragma once

#include <QString>

// Cleans text typed into a search box before it becomes part of a condition: strips
// blanks and control characters at both ends, then removes every apostrophe, backslash,
// space, semicolon and percent sign, wherever it stands.
QString CleanInput(const QString &text);
