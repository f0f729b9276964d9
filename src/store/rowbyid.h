#pragma once

#include <QString>

class TDataIntf;
class TMemTable;

// Opens the row of a local table with the id into the in-memory table (no row when there is
// none); the table name is checked against the database's own tables.
void OpenRowById(const TDataIntf &data, TMemTable &rows, const QString &table, const QString &id);
