#pragma once

#include <QString>

// A new row key: the 32 upper-case hexadecimal digits of a fresh GUID, without the braces
// and dashes of its usual text form. Empty when no GUID could be created.
QString NewRowId();
