#pragma once

#include "masterdata/masterlistform.h"

class TPageRegistry;

// What the program hands the master data pages at start.
struct TMasterDataHooks
{
    TListImportHandler importList; // the lists' import; none keeps "导入(&I)" disabled
};

// Adds the master data pages to the page registry, so that the main window offers their
// menu and home entries.
void RegisterMasterDataPages(TPageRegistry &registry, const TMasterDataHooks &hooks = {});
