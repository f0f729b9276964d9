#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class TDataIntf;

// What a rebuild of the local copy did, for the one message that tells the person.
struct TRepairReport
{
    QString reason;     // how the damage showed
    QString movedTo;    // where the damaged file went; empty when it could not be moved
    QString keptFile;   // the waiting rows, readable (JSON); empty when there were none
    int keptRows = 0;   // rows waiting for upload that were read and put back
    QStringList unread; // tables whose waiting rows could not all be read
    QString failure;    // why the new copy could not be made; empty on success
    QStringList tables; // the tables rows were put back into, to be sent again

    bool rebuilt() const { return failure.isEmpty(); }
    // The message for the person: what happened, where the files are, what happens next.
    QString message() const;
};

// The unit's local database is a copy of the service's rows plus the rows waiting for
// upload. When it is found damaged, Rebuild keeps the waiting rows it can still read (in a
// JSON file beside the database and, after the rebuild, back in the new copy), moves the
// damaged file aside with the date in its name, and makes an empty copy with the schema:
// the caller then sends the kept rows and downloads everything again (the new file has no
// download cursors).
class TLocalCopyRepair
{
public:
    explicit TLocalCopyRepair(TDataIntf &data);

    // The tables whose rows carry a change flag, in the order they are put back.
    static QStringList WaitingTables();

    // Rebuilds the copy at path (the open database's path when empty).
    TRepairReport Rebuild(const QString &path, const QString &reason,
                          const QDateTime &now = QDateTime::currentDateTime());

private:
    TDataIntf &m_data;
};
