// The window's entries from the plug-ins' UI descriptions: actions (a
// checkable one shows the plug-in's state, not the click), menus, tool
// bars with drop-downs, context menus, and the actions a plug-in registers
// under a caption's menu; the action states the plug-ins report before
// every refresh; and every entry of every menu of the window its own key
// within its menu.
//
// The window owns the actions, menus and tool bars (Qt parents); the
// context menus, which have no parent, are this object's.
#pragma once

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QMainWindow;
class QMenu;
class QObject;

namespace lumatra {

class StateRefresh;
struct UiDescription;

class PluginUi {
public:
    PluginUi(QMainWindow& window, StateRefresh& refresh);
    ~PluginUi();
    PluginUi(const PluginUi&) = delete;
    PluginUi& operator=(const PluginUi&) = delete;

    // Builds the entries of the plug-in's UI description; false with the
    // reason when the description does not read (a plug-in without one
    // has no entries).
    bool build(QObject* plugin, QString& error);
    // The plug-ins' action states onto their actions.
    void applyStates(const QList<QObject*>& plugins);
    // A registered action under its caption's menu ("Tools" without one).
    // It loses the Copy key, which the window's Copy entry hands to the
    // dock in focus (two owners make the key run neither).
    void registerAction(QAction* action, const QString& caption);
    // The action of that object name: the plug-ins', the registered ones,
    // then any of the window's; null for none (and for no name).
    QAction* action(const QString& name) const;
    // The plug-ins' actions by name.
    const QMap<QString, QAction*>& actions() const { return m_actions; }
    QMenu* contextMenu(const QString& name) const { return m_contextMenus.value(name); }
    // Every entry of every menu (menu bar, submenus, context menus, tool
    // bar drop-downs) its own key within its menu.
    void giveMenusTheirOwnKeys();

private:
    QMainWindow& m_window;
    StateRefresh& m_refresh;
    QMap<QString, QPointer<QAction>> m_registered;
    QMap<QString, QAction*> m_actions;
    QList<std::shared_ptr<UiDescription>> m_uis;
    QMap<QString, QMenu*> m_contextMenus;
};

}  // namespace lumatra
