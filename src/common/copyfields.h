#pragma once

#include <QString>

class TMemTable;

// Copies the values of the source's current row into the target's current row, column by
// column by name (without regard to case); a null stays null. Only when both tables have
// a current row and the target is being inserted or edited; otherwise nothing is copied
// and the result is false. The target's change and set-text hooks of the copied columns
// do not run. False also when the target refused a value (the others are copied).
bool CopyFields(TMemTable &target, const TMemTable &source);

// As CopyFields, for the target columns named in the comma-separated list only.
bool CopyListedFields(TMemTable &target, const TMemTable &source, const QString &names);
