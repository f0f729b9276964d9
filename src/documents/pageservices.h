#pragma once

#include "shell/shellobjects.h"

#include <QStringList>

// The program-wide objects the document pages use, or null members in a program (or test)
// without them.
inline TProgramServices DocumentServices()
{
    TShellObjects *shell = TShellObjects::instance();
    return shell ? shell->services() : TProgramServices{};
}

// The service moved balances kept in these local tables ("custinfo": what partners owe,
// "finainfo": what accounts hold): the local copies follow, and their lists reload when shown.
void FollowBalances(const QStringList &tables);
