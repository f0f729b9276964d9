#pragma once

#include "shell/shellobjects.h"

// The program-wide objects the document pages use, or null members in a program (or test)
// without them.
inline TProgramServices DocumentServices()
{
    TShellObjects *shell = TShellObjects::instance();
    return shell ? shell->services() : TProgramServices{};
}
