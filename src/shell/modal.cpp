/*
 * Runs a dialog modally through an installed hook when one is set, otherwise through its own exec
 * loop.
 */
#include "shell/modal.h"

namespace {

TModalHook &modalHook()
{
    static TModalHook hook;
    return hook;
}

} // namespace

int RunModal(QDialog &dialog)
{
    if (const TModalHook &hook = modalHook())
        return hook(dialog);
    return dialog.exec();
}

void SetModalHook(TModalHook hook)
{
    modalHook() = std::move(hook);
}
