/*
 * For each table named, downloads the service's copy again and marks the local table changed,
 * skipping whichever service is absent.
 */
#include "documents/pageservices.h"

#include "store/statusintf.h"
#include "sync/syncengine.h"

void FollowBalances(const QStringList &tables)
{
    const TProgramServices services = DocumentServices();
    for (const QString &table : tables) {
        if (services.syncEngine)
            services.syncEngine->DownloadTable(table);
        if (services.statusIntf)
            services.statusIntf->MarkChanged(table);
    }
}
