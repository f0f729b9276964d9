/*
 * Opens pages through the shell's form manager. Only a page the manager has just created receives
 * its opening arguments; both entry points share prepared for that step.
 */
#include "masterdata/pageopen.h"

#include "shell/baseinfoform.h"
#include "shell/formmanager.h"
#include "shell/shellobjects.h"

namespace {

// A page re-activated keeps its state (what the user typed, the chosen dates): only a page
// just made is handed the arguments.
TCommForm *prepared(TCommForm *form, bool created, const QVariantList &arguments)
{
    // A page that is not a TBaseInfoForm, or one that was only re-activated, is returned
    // untouched.
    if (auto *page = qobject_cast<TBaseInfoForm *>(form); page && created)
        page->AfterPageOpened(arguments);
    return form;
}

} // namespace

TCommForm *OpenPageWith(const QString &formClass, const QString &caption,
                        const QVariantList &arguments)
{
    TShellObjects *shell = TShellObjects::instance();
    // Without a shell instance nothing opens and the result is null.
    if (!shell)
        return nullptr;
    bool created = false;
    TCommForm *form = shell->formManager().OpenPage(formClass, caption, &created);
    return prepared(form, created, arguments);
}

TCommForm *OpenRecordPageWith(const QString &formClass, const QString &caption,
                              const QString &recordKey, const QVariantList &arguments)
{
    TShellObjects *shell = TShellObjects::instance();
    if (!shell)
        return nullptr;
    bool created = false;
    TCommForm *form = shell->formManager().OpenRecordPage(formClass, caption, recordKey, &created);
    return prepared(form, created, arguments);
}
