#pragma once

// RunModal and SetModalHook live with the platform's dialogs, below every widget library.
#include "platform/modal.h"
