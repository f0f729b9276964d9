#pragma once

#include <QByteArray>
#include <QString>

// Writes the bytes to the file in one piece: either the whole new file replaces the old one,
// or nothing changes. On failure (no such folder, no write permission, a file another
// program holds, a full disk) error says why in the system's words.
bool SaveFileBytes(const QString &fileName, const QByteArray &bytes, QString *error = nullptr);
