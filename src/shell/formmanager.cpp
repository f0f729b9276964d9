/*
 * Keeps the page records in step with the tab bar and with a stacked layout in the host panel. A
 * page is found by its caption, both among the records and among the tab texts, and is shown by
 * making it the stack's current widget. Forms come from the registry's factories and leave through
 * closePageRecord and freeForm. Tab 0 is the home tab: no close path removes it, tabMoved puts it
 * back, and guardHomeTab strips its buttons. Until SetHost runs, OpenPage and OpenRecordPage
 * return null.
 */
#include "shell/formmanager.h"

#include "shell/baseinfoform.h"
#include "shell/commform.h"
#include "shell/modal.h"
#include "shell/pubfunc.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QStackedLayout>
#include <QTabBar>
#include <QVBoxLayout>

void TPageRegistry::add(const QString &formClass, TPageFactory factory)
{
    // A second add for the same class name replaces the earlier factory.
    m_factories.insert(formClass, std::move(factory));
}

bool TPageRegistry::contains(const QString &formClass) const
{
    return m_factories.contains(formClass);
}

TCommForm *TPageRegistry::create(const QString &formClass) const
{
    const auto found = m_factories.constFind(formClass);
    // Each call runs the factory anew, so every page gets its own form.
    return found == m_factories.constEnd() ? nullptr : (*found)();
}

TFormManager::TFormManager(QObject *parent) : QObject(parent) {}

TFormManager::~TFormManager()
{
    CloseEverything();
    // m_tabMenu is null once its tab bar has deleted it, and deleting null does nothing.
    delete m_tabMenu;
}

void TFormManager::SetHost(QWidget *host, QTabBar *tabBar)
{
    m_host = host;
    m_tabBar = tabBar;
    // The stacked layout becomes the host's layout; each page is one of its widgets, and only the
    // current one shows.
    m_stack = new QStackedLayout(host);
    m_stack->setContentsMargins(0, 0, 0, 0);

    tabBar->setTabsClosable(true);
    tabBar->setMovable(false);
    // closing a page returns to the one the user came from (the list that opened an editor)
    tabBar->setSelectionBehaviorOnRemove(QTabBar::SelectPreviousTab);
    tabBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tabBar, &QTabBar::currentChanged, this, &TFormManager::tabChanged);
    connect(tabBar, &QTabBar::tabCloseRequested, this, [this](int index) { closeTab(index); });
    connect(tabBar, &QTabBar::tabMoved, this, &TFormManager::tabMoved);

    delete m_tabMenu;
    m_tabMenu = new QMenu(tabBar);
    m_tabMenu->setObjectName(QStringLiteral("pmTab"));
    const struct
    {
        const char16_t *text;
        int kind;
    } entries[] = {{u"关闭全部", CloseAll},
                   {u"关闭右侧所有窗口", CloseRight},
                   {u"关闭左侧所有窗口", CloseLeft}};
    for (const auto &entry : entries) {
        const int kind = entry.kind;
        m_tabMenu->addAction(QString::fromUtf16(entry.text), this,
                             [this, kind] { ClosePages(kind); });
    }
    connect(tabBar, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_tabMenu->popup(m_tabBar->mapToGlobal(pos)); });
}

TCommForm *TFormManager::OpenPage(const QString &formClass, const QString &caption, bool *created)
{
    if (created)
        *created = false;
    // The home page is the only class allowed before login.
    if (!m_loggedIn && formClass != homeFormClass()) {
        ShowWarning(QStringLiteral("您还没有登录！"));
        return nullptr;
    }
    if (!m_stack)
        return nullptr;

    const qsizetype found = recordIndex(caption);
    // A record whose form was deleted elsewhere has a null QPointer and is not reused.
    if (found >= 0 && m_pages[found].formClass == formClass && m_pages[found].form) {
        TCommForm *form = m_pages[found].form;
        m_stack->setCurrentWidget(form);
        SelectPageTab(caption);
        return form;
    }
    // captions stay unique: a page of another class under this caption gives way
    if (found >= 0)
        closePageRecord(caption);
    return createPage(formClass, caption, {}, created);
}

TCommForm *TFormManager::OpenRecordPage(const QString &formClass, const QString &caption,
                                        const QString &recordKey, bool *created)
{
    // Without a key the page is identified by its caption alone.
    if (recordKey.isEmpty())
        return OpenPage(formClass, caption, created);
    if (created)
        *created = false;
    if (!m_loggedIn) {
        ShowWarning(QStringLiteral("您还没有登录！"));
        return nullptr;
    }
    if (!m_stack)
        return nullptr;
    // Matching is by class and key and ignores the caption, so a page whose caption was numbered
    // is still found.
    for (const TFormWndRecord &record : std::as_const(m_pages)) {
        if (record.formClass == formClass && record.recordKey == recordKey && record.form) {
            m_stack->setCurrentWidget(record.form);
            SelectPageTab(record.caption);
            return record.form;
        }
    }
    return createPage(formClass, freeCaption(caption), recordKey, created);
}

TCommForm *TFormManager::createPage(const QString &formClass, const QString &caption,
                                    const QString &recordKey, bool *created)
{
    TCommForm *form = m_registry.create(formClass);
    if (!form) {
        qWarning("No page class %s", qPrintable(formClass));
        return nullptr;
    }
    form->setWindowTitle(caption);
    // The record goes in before SelectPageTab, which finds the page by this caption.
    m_pages.append({formClass, form, caption, recordKey});
    m_stack->addWidget(form);
    m_stack->setCurrentWidget(form);
    SelectPageTab(caption);
    if (created)
        *created = true;
    return form;
}

QString TFormManager::freeCaption(const QString &caption) const
{
    const auto taken = [this](const QString &text) {
        return recordIndex(text) >= 0 || (m_tabBar && tabIndex(text) >= 0);
    };
    QString free = caption;
    // Each candidate is built from the original caption. With "A" and "A (2)" both taken, the loop
    // tries "A (2)" and then "A (3)", and returns the latter.
    for (int number = 2; taken(free); ++number)
        free = QStringLiteral("%1 (%2)").arg(caption).arg(number);
    return free;
}

void TFormManager::SelectPageTab(const QString &caption)
{
    if (!m_tabBar)
        return;
    const int existing = tabIndex(caption);
    if (existing >= 0) {
        m_tabBar->setCurrentIndex(existing);
    } else {
        // A new tab goes right after the current one, so the page sits next to the page it was
        // opened from.
        const int index = m_tabBar->insertTab(m_tabBar->currentIndex() + 1, caption);
        // With closable tabs, each new tab gets a close button; this strips any button from tab 0
        // after every insert.
        guardHomeTab();
        m_tabBar->setCurrentIndex(index);
    }
    showPage(caption);
    if (existing >= 0) {
        // a page already in front gets no show event to refresh by
        if (auto *page = qobject_cast<TBaseInfoForm *>(this->page(caption)))
            page->RefreshIfChanged();
    }
}

void TFormManager::CloseCurrentPage()
{
    if (m_tabBar)
        closePageRecord(m_tabBar->tabText(m_tabBar->currentIndex()));
}

void TFormManager::ClosePages(int kind)
{
    if (!m_tabBar)
        return;
    const int selected = m_tabBar->currentIndex();
    int from = m_tabBar->count() - 1;
    int to = 1;
    if (kind == CloseRight)
        to = selected + 1;
    else if (kind == CloseLeft)
        from = selected - 1;
    else if (kind != CloseAll)
        return;
    // Walks from the right end down, so removing a tab never shifts an index still to visit, and
    // stops at 1 to keep the home tab. With five tabs and tab 2 selected, CloseRight removes 4 and
    // 3, CloseLeft removes only 1, and CloseAll removes 4 to 1. A page that refuses CanDropPage
    // keeps its tab.
    for (int index = from; index >= qMax(to, 1); --index) {
        const QString caption = m_tabBar->tabText(index);
        if (TCommForm *form = page(caption); form && !form->CanDropPage())
            continue;
        m_tabBar->removeTab(index);
        closePageRecord(caption);
    }
}

bool TFormManager::CanCloseEverything()
{
    for (const TFormWndRecord &record : std::as_const(m_pages)) {
        if (!record.form)
            continue;
        // The page's tab is selected first, so the person sees which page asks.
        if (m_tabBar && tabIndex(record.caption) >= 0)
            m_tabBar->setCurrentIndex(tabIndex(record.caption));
        // The first refusal ends the loop; later pages are not asked.
        if (!record.form->CanDropPage())
            return false;
    }
    return true;
}

void TFormManager::MarkPageUnsaved(const TCommForm *form, bool unsaved)
{
    const auto record = std::find_if(m_pages.cbegin(), m_pages.cend(),
                                     [form](const TFormWndRecord &r) { return r.form == form; });
    if (!m_tabBar || record == m_pages.cend())
        return;
    const int index = tabIndex(record->caption);
    if (index < 0)
        return;
    QWidget *old = m_tabBar->tabButton(index, QTabBar::LeftSide);
    // Nothing changes when the tab already shows the wanted state.
    if (unsaved == (old != nullptr))
        return;
    QLabel *mark = nullptr;
    if (unsaved) {
        // a mark beside the caption, so that the caption still names the page
        mark = new QLabel(QStringLiteral("未保存"), m_tabBar);
        mark->setObjectName(QStringLiteral("lbUnsaved"));
        mark->setStyleSheet(QStringLiteral("color: #C00000;"));
    }
    m_tabBar->setTabButton(index, QTabBar::LeftSide, mark);
    // setTabButton only detaches the old mark, so it is deleted here.
    delete old;
}

void TFormManager::CloseEverything()
{
    // m_pages is emptied before any form is freed, so lookups made while the forms close find no
    // records.
    const QList<TFormWndRecord> pages = std::exchange(m_pages, {});
    for (const TFormWndRecord &record : pages)
        freeForm(record.form);
}

bool TFormManager::RunDialog(const QString &formClass, const QString &caption)
{
    TCommForm *form = m_registry.create(formClass);
    if (!form) {
        qWarning("No dialog class %s", qPrintable(formClass));
        return false;
    }
    QDialog dialog(m_host ? m_host->window() : nullptr,
                   Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog.setObjectName(QStringLiteral("dialog_") + formClass);
    dialog.setWindowTitle(caption);
    dialog.setSizeGripEnabled(true);
    form->setWindowTitle(caption);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the dialog the form's parent, so hostDialog finds it and setModalResult can
    // end it; the dialog deletes the form when it goes.
    layout->addWidget(form);
    return RunModal(dialog) == QDialog::Accepted;
}

void TFormManager::CloseSelectedTab()
{
    if (m_tabBar && m_tabBar->currentIndex() > 0)
        closeTab(m_tabBar->currentIndex());
}

void TFormManager::ShowLoginState()
{
    m_loggedIn = false;
    // The flag is cleared before closing, which leaves the home tab and any page that refuses to
    // go.
    ClosePages(CloseAll);
}

void TFormManager::LoginSucceeded()
{
    m_loggedIn = true;
    emit loggedIn();
}

TCommForm *TFormManager::page(const QString &caption) const
{
    const qsizetype index = recordIndex(caption);
    return index >= 0 ? m_pages[index].form.data() : nullptr;
}

int TFormManager::tabIndex(const QString &caption) const
{
    for (int index = 0; index < m_tabBar->count(); ++index) {
        if (m_tabBar->tabText(index) == caption)
            return index;
    }
    return -1;
}

qsizetype TFormManager::recordIndex(const QString &caption) const
{
    for (qsizetype index = 0; index < m_pages.size(); ++index) {
        if (m_pages[index].caption == caption)
            return index;
    }
    return -1;
}

void TFormManager::showPage(const QString &caption)
{
    if (TCommForm *form = page(caption)) {
        m_stack->setCurrentWidget(form);
        form->show();
        form->raise();
    }
}

void TFormManager::closeTab(int index)
{
    // Index 0 is the home tab and never closes here; an out-of-range index is ignored.
    if (index <= 0 || index >= m_tabBar->count())
        return;
    const QString caption = m_tabBar->tabText(index);
    if (TCommForm *form = page(caption); form && !form->CanDropPage())
        return;
    // The record goes before the tab, so the currentChanged raised by removeTab shows the next
    // page and not the closed one.
    closePageRecord(caption);
    m_tabBar->removeTab(index);
}

void TFormManager::closePageRecord(const QString &caption)
{
    const qsizetype index = recordIndex(caption);
    if (index < 0)
        return; // a tab without a page goes without closing anything
    TCommForm *form = m_pages.takeAt(index).form;
    freeForm(form);
}

void TFormManager::freeForm(TCommForm *form)
{
    if (!form)
        return;
    if (m_stack)
        m_stack->removeWidget(form);
    // close lets the form run its close handling. deleteLater waits for the event loop, so a page
    // closing from inside one of its own handlers is not deleted under it.
    form->close();
    form->hide();
    form->deleteLater();
}

void TFormManager::tabChanged(int index)
{
    // -1 means the last tab is gone, so every page record is freed too.
    if (index < 0) {
        CloseEverything();
        return;
    }
    // only pages after the first may be dragged
    m_tabBar->setMovable(index > 0);
    showPage(m_tabBar->tabText(index));
}

void TFormManager::tabMoved(int from, int to)
{
    // Only moves into or out of position 0 are undone; m_movingBack stops the moveTab below from
    // being undone in turn.
    if (m_movingBack || (from != 0 && to != 0))
        return;
    // the home tab stays first
    m_movingBack = true;
    m_tabBar->moveTab(to, from);
    m_movingBack = false;
}

void TFormManager::guardHomeTab()
{
    for (auto side : {QTabBar::LeftSide, QTabBar::RightSide}) {
        if (QWidget *button = m_tabBar->tabButton(0, side)) {
            m_tabBar->setTabButton(0, side, nullptr);
            button->deleteLater();
        }
    }
}
