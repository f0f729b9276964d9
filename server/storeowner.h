#pragma once

#include <QString>
#include <sys/types.h>

// Root working on a SQLite store whose folder belongs to another user (the packaged service's
// /var/lib/quelmor-service) would leave files there that this user cannot write: a new store,
// its write-ahead log, a backup. Returns why root should run as that user instead, or an
// empty text when nothing stands in the way (not root, not SQLite, or root's own folder).
QString RootOnOthersStore(const QString &storeUrl, uid_t effectiveUser);
