/*
 * Registers the master data pages: the three lists through addList, so each receives the import
 * hook, and the editors and remaining pages through the registry's plain add.
 */
#include "masterdata/masterpages.h"

#include "masterdata/busiparamform.h"
#include "masterdata/historylogform.h"
#include "masterdata/mastereditform.h"
#include "masterdata/unitinfoform.h"
#include "masterdata/userinfoform.h"
#include "shell/formmanager.h"

namespace {

// Registers under the class's meta-object name. hooks is copied into the factory, so every list
// made later receives importList; an empty hook leaves that list's import disabled.
template <class TList> void addList(TPageRegistry &registry, const TMasterDataHooks &hooks)
{
    registry.add(QString::fromLatin1(TList::staticMetaObject.className()),
                 [hooks]() -> TCommForm * {
                     auto *list = new TList;
                     if (hooks.importList)
                         list->setImportHandler(hooks.importList);
                     return list;
                 });
}

} // namespace

void RegisterMasterDataPages(TPageRegistry &registry, const TMasterDataHooks &hooks)
{
    addList<TGoodsListForm>(registry, hooks);
    addList<TCustListForm>(registry, hooks);
    addList<TFinaListForm>(registry, hooks);
    registry.add<TGoodsInfoEditForm>();
    registry.add<TCustInfoEditForm>();
    registry.add<TFinaInfoEditForm>();
    registry.add<TUserInfoForm>();
    registry.add<TUnitInfoForm>();
    registry.add<TBusiParamForm>();
    registry.add<THistoryLogForm>();
}
