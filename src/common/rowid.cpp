/*
 * Makes a new row key from a random GUID, empty when none came.
 */
#include "common/rowid.h"

#include <QUuid>

QString NewRowId()
{
    const QUuid guid = QUuid::createUuid();
    if (guid.isNull())
        return {};
    return guid.toString(QUuid::Id128).toUpper();
}
