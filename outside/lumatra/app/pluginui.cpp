/*
 * Turns each plug-in's parsed UI description into window actions, menus, tool bars with drop-down
 * buttons and context menus, which are looked up later by object name. Each action's trigger runs
 * the plug-in's command under a RefreshOnce, so the single refresh comes after the command.
 * applyStates copies the states the plug-ins report onto those actions. build and registerAction
 * both end by giving every menu entry its own key, so entries added later are covered too.
 */
#include "pluginui.h"

#include "iplugins.h"
#include "menukeys.h"
#include "refreshonce.h"
#include "tupdateitem.h"
#include "uidescription.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <functional>

namespace lumatra {

namespace {

// Strips mnemonic ampersands for a tool tip while keeping a doubled one as a literal ampersand:
// "&Peaks && Fits" becomes "Peaks & Fits".
QString dropMnemonic(QString text)
{
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove('&').replace('\x01', '&');
}

}  // namespace

PluginUi::PluginUi(QMainWindow& window, StateRefresh& refresh) : m_window(window), m_refresh(refresh) {}

PluginUi::~PluginUi()
{
    qDeleteAll(m_contextMenus);
}

void PluginUi::giveMenusTheirOwnKeys()
{
    giveEntriesTheirOwnKeys(m_window.menuBar()->actions());
    for (QAction* a : m_window.menuBar()->actions())
        giveMenuTreeTheirOwnKeys(a->menu());
    for (QMenu* menu : m_contextMenus)
        giveMenuTreeTheirOwnKeys(menu);
    // Only tool buttons whose parent is a tool bar have their menus keyed; other tool buttons of
    // the window are left alone.
    for (QToolButton* button : m_window.findChildren<QToolButton*>())
        if (qobject_cast<QToolBar*>(button->parentWidget()))
            giveMenuTreeTheirOwnKeys(button->menu());
}

QAction* PluginUi::action(const QString& name) const
{
    // No name is no action's (findChildren would take it for any name).
    if (name.isEmpty())
        return nullptr;
    // Plug-in actions win over registered ones of the same name, and both win over any other
    // window action. A registered action already deleted reads as null through its QPointer and
    // falls through.
    if (QAction* a = m_actions.value(name))
        return a;
    if (QAction* a = m_registered.value(name).data())
        return a;
    const auto all = m_window.findChildren<QAction*>(name);
    return all.isEmpty() ? nullptr : all.first();
}

bool PluginUi::build(QObject* plugin, QString& error)
{
    auto* actions = pluginInterface<IPluginActions>(plugin, IPluginActions_iid);
    // A plug-in without the actions interface is no error; it simply adds no entries.
    if (!actions)
        return true;
    auto ui = std::make_shared<UiDescription>();
    if (!parseUiDescription(actions->uiDescription(), *ui, error))
        return false;
    // The description is kept only after it parses, for as long as this object lives.
    m_uis.append(ui);
    actions->prepareActions();
    // An entry with no invalidator is never dropped; otherwise the plug-in decides.
    auto dropped = [actions](const QString& invalidator) {
        return !invalidator.isEmpty() && actions->isInvalidated(invalidator);
    };
    for (const UiActionDef& def : ui->actions) {
        // When a name is already taken, by this or an earlier plug-in, the first action stays, and
        // later entries naming it reach that one.
        if (dropped(def.invalidator) || m_actions.contains(def.name))
            continue;
        auto* a = new QAction(uiCaption(def.text), &m_window);
        a->setObjectName(def.name);
        a->setToolTip(def.toolTip.isEmpty() ? dropMnemonic(uiCaption(def.text)) : def.toolTip);
        a->setCheckable(def.checkable);
        if (!def.icon.isEmpty())
            a->setIcon(actions->icon(def.icon));
        const QString name = def.name;
        QObject::connect(a, &QAction::triggered, &m_window, [this, actions, name] {
            // A checkable entry shows the plug-in's state, not the click.
            RefreshOnce once(m_refresh);
            actions->executeAction(name);
            // Held by `once`, this only marks the refresh as waiting; it runs when `once` is
            // destroyed at the lambda's end.
            m_refresh.request();
        });
        m_actions.insert(def.name, a);
    }
    // Entries into a menu or a tool bar: separators, actions, and for the
    // rest (a submenu, a drop-down) the container's own kind of group.
    auto place = [&](auto* into, const QList<UiEntry>& entries, const auto& group) {
        for (const UiEntry& e : entries) {
            if (dropped(e.invalidator))
                continue;
            if (e.kind == UiEntry::Separator) {
                into->addSeparator();
            } else if (e.kind == UiEntry::Action) {
                // An action entry whose name has no action (dropped or never defined) is skipped
                // silently.
                if (QAction* a = m_actions.value(e.name))
                    into->addAction(a);
            } else {
                group(e);
            }
        }
    };
    // In a menu a drop-down becomes a submenu.
    std::function<void(QMenu*, const QList<UiEntry>&)> fill = [&](QMenu* menu, const QList<UiEntry>& entries) {
        place(menu, entries, [&](const UiEntry& e) {
            // A drop-down's menu takes its text as caption; any other group takes its name.
            QMenu* sub = menu->addMenu(uiCaption(e.kind == UiEntry::Dropdown ? e.text : e.name));
            sub->setObjectName(e.name);
            fill(sub, e.children);
        });
    };
    for (const UiContainer& c : ui->menus) {
        if (dropped(c.invalidator))
            continue;
        QMenu* menu = m_window.menuBar()->addMenu(uiCaption(c.name));
        menu->setObjectName(c.name);
        fill(menu, c.entries);
    }
    // In a tool bar a drop-down is a button with its menu.
    for (const UiContainer& c : ui->toolBars) {
        if (dropped(c.invalidator))
            continue;
        QToolBar* bar = m_window.addToolBar(c.name);
        bar->setObjectName(c.name);
        bar->show();
        place(bar, c.entries, [&](const UiEntry& e) {
            auto* button = new QToolButton(bar);
            button->setObjectName(e.name);
            button->setToolTip(dropMnemonic(uiCaption(e.text)));
            auto* menu = new QMenu(uiCaption(e.text), button);
            fill(menu, e.children);
            button->setMenu(menu);
            button->setPopupMode(QToolButton::MenuButtonPopup);
            // The button's main part runs the default action when the entry names one; its arrow
            // opens the menu.
            if (QAction* d = m_actions.value(e.defaultAction))
                button->setDefaultAction(d);
            bar->addWidget(button);
        });
    }
    for (const UiContainer& c : ui->contextMenus) {
        // Context menus are keyed by name and the first one is kept. They have no parent, so the
        // destructor deletes them.
        if (dropped(c.invalidator) || m_contextMenus.contains(c.name))
            continue;
        auto* menu = new QMenu(uiCaption(c.title));
        menu->setObjectName(c.name);
        fill(menu, c.entries);
        m_contextMenus.insert(c.name, menu);
    }
    giveMenusTheirOwnKeys();
    return true;
}

void PluginUi::applyStates(const QList<QObject*>& plugins)
{
    for (QObject* plugin : plugins) {
        auto* actions = pluginInterface<IPluginActions>(plugin, IPluginActions_iid);
        if (!actions)
            continue;
        QList<TUpdateItem*> states;
        actions->updateActions(states);
        for (TUpdateItem* s : states) {
            if (!s)
                continue;
            // States for names without an action are ignored.
            if (QAction* a = m_actions.value(s->name)) {
                a->setEnabled(s->enabled);
                // Kind 1 is taken as a TUpdateAction carrying a checked flag, and only checkable
                // actions take that flag.
                if (s->kind() == 1 && a->isCheckable())
                    a->setChecked(static_cast<TUpdateAction*>(s)->checked);
            }
        }
        // The items are deleted here once applied.
        qDeleteAll(states);
    }
}

void PluginUi::registerAction(QAction* action, const QString& caption)
{
    if (!action)
        return;
    // Keyed by object name, so a later action of the same name replaces the earlier one in
    // lookups.
    m_registered.insert(action->objectName(), action);
    // The window's Copy entry has the Copy key and hands it to the dock in
    // focus; a registered action keeping it too would make the key
    // ambiguous (Qt then runs none of them).
    if (action->shortcut() == QKeySequence(QKeySequence::Copy))
        action->setShortcut(QKeySequence());
    const QString title = caption.isEmpty() ? QStringLiteral("Tools") : caption;
    // Caption menus are found by a prefixed object name, so a plug-in menu with the same title is
    // not reused.
    QMenu* menu = m_window.menuBar()->findChild<QMenu*>(QStringLiteral("caption:") + title);
    if (!menu) {
        menu = m_window.menuBar()->addMenu(title);
        menu->setObjectName(QStringLiteral("caption:") + title);
    }
    menu->addAction(action);
    giveMenusTheirOwnKeys();
}

}  // namespace lumatra
