#pragma once

#include <QString>

class TMemTable;

// What saving imported rows came to.
struct TImportOutcome
{
    bool saved = false; // false: nothing was written, `message` says why
    int written = 0;    // rows written to the local table (rows without a name are skipped)
    QString message;
};

// The calling list's part of an import: it writes the rows the import grid holds into its
// local table and sends them to the service. The rows carry every value as text, under the
// list's field names. A writer either writes every row it takes or none.
class TImportRowWriter
{
public:
    virtual ~TImportRowWriter() = default;
    virtual TImportOutcome WriteImportRows(TMemTable &rows) = 0;
};
