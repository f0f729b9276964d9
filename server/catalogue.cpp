/*
 * Looks a table up by exact name, nullptr when none matches.
 */
#include "server/catalogue.h"

const TTableDef *TCatalogue::table(const QString &name)
{
    for (const TTableDef &t : tables())
        if (t.name == name)
            return &t;
    return nullptr;
}
