#pragma once

#include <QString>
#include <QVariantList>

class TCommForm;

// Opens a page through the page manager the way the main window's entries do, then hands it
// the arguments (an editor: none for a new record, the row id to edit one). Null when the
// page manager refused the page.
TCommForm *OpenPageWith(const QString &formClass, const QString &caption,
                        const QVariantList &arguments = {});
