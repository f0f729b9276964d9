#pragma once

#include <QString>
#include <functional>

class TMemTable;

// What saving imported rows came to.
struct TImportOutcome
{
    bool saved = false; // false: no row was kept, `message` says why
    int written = 0;    // rows the service stored (rows without a name are skipped)
    QString message;    // why rows were not saved, when some or all were not
    int waiting = 0;    // rows kept on this computer that wait for the next synchronisation
};

// Called once with the outcome, at once or when the service has answered.
using TImportDone = std::function<void(const TImportOutcome &outcome)>;

// The calling list's part of an import: it writes the rows the import grid holds into its
// local table and sends them to the service. The rows carry every value as text, under the
// list's field names. A row counts as saved only when the service stored it.
class TImportRowWriter
{
public:
    virtual ~TImportRowWriter() = default;
    virtual void WriteImportRows(TMemTable &rows, TImportDone done) = 0;
};
