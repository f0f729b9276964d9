#pragma once

#include <QString>
#include <QVariantList>

class TCommForm;

// Opens a page through the page manager the way the main window's entries do and hands a page
// just made the arguments (an editor: none for a new record); a page already open is only
// re-activated. Null when the page manager refused the page.
TCommForm *OpenPageWith(const QString &formClass, const QString &caption,
                        const QVariantList &arguments = {});
// The same for the editor of one stored record (recordKey: its row id): each record has a page
// of its own, and opening a record again brings its page to the front unchanged.
TCommForm *OpenRecordPageWith(const QString &formClass, const QString &caption,
                              const QString &recordKey, const QVariantList &arguments);
