/*
 * Writes the bytes through QSaveFile, which replaces the target only when commit() succeeds.
 */
#include "sheets/savefile.h"

#include <QSaveFile>

bool SaveFileBytes(const QString &fileName, const QByteArray &bytes, QString *error)
{
    QSaveFile file(fileName);
    const bool written =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!written && error)
        *error = file.errorString();
    return written;
}
