#include "masterdata/pageopen.h"

#include "shell/baseinfoform.h"
#include "shell/formmanager.h"
#include "shell/shellobjects.h"

TCommForm *OpenPageWith(const QString &formClass, const QString &caption,
                        const QVariantList &arguments)
{
    TShellObjects *shell = TShellObjects::instance();
    if (!shell)
        return nullptr;
    TCommForm *form = shell->formManager().OpenPage(formClass, caption);
    if (auto *page = qobject_cast<TBaseInfoForm *>(form))
        page->AfterPageOpened(arguments);
    return form;
}
