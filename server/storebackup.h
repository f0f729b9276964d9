#pragma once

#include <QString>

// A copy of a SQLite store while the service writes to it: SQLite's online backup reads one
// consistent snapshot (writers go on meanwhile, WAL), into "TARGET.partial" beside the
// target; the copy becomes a self-contained file (no write-ahead log), must pass
// integrity_check, and is then flushed and renamed over the target, so that the target is
// always either the old copy or a whole new one.
class TSqliteBackup
{
public:
    struct Result
    {
        bool ok = false;
        QString message; // what was written, or why nothing was
    };

    static Result copy(const QString &storePath, const QString &target);
};
