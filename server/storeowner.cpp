/*
 * Tells whether root, by effective user id, is about to use a SQLite store whose folder another
 * user owns, and if so names that owner.
 */
#include "server/storeowner.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

QString RootOnOthersStore(const QString &storeUrl, uid_t effectiveUser)
{
    if (effectiveUser != 0 || !storeUrl.startsWith(u"sqlite:"_s))
        return {};
    // Dropping the 7-character "sqlite:" prefix leaves the file path; the check looks at the
    // folder that holds it.
    const QFileInfo folder(QFileInfo(storeUrl.mid(7)).absolutePath());
    if (!folder.exists() || folder.ownerId() == 0)
        return {};
    // When no user name resolves, the numeric owner id is shown.
    const QString owner =
        folder.owner().isEmpty() ? QString::number(folder.ownerId()) : folder.owner();
    return u"the store's folder %1 belongs to %2: run this as that user, e.g. "
           "sudo -u %2 quelmor-service ..."_s.arg(folder.absoluteFilePath(), owner);
}
