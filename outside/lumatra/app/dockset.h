// The window's docks made from the plug-ins' dock factories: made by name
// the first time one is shown (the browser on the left, the result tables
// on the right, at widths that leave the page its room), pointed at the
// active item while open, at none before the items they may show go.
//
// The window owns the docks (Qt parents); the factories stay the
// plug-ins'. A dock's refresh asked while the window's refresh is held
// (refreshonce.h) waits for the window's, which refreshes every open dock.
#pragma once

#include <QList>
#include <QMap>
#include <QString>

class QDockWidget;
class QMainWindow;
class QWidget;
class TCanvasItem;
class TPluginDockWidgetFactory;
class WPluginDockWidget;

namespace lumatra {

class StateRefresh;

class DockSet {
public:
    DockSet(QMainWindow& window, StateRefresh& refresh);

    void addFactory(TPluginDockWidgetFactory* factory);
    const QList<TPluginDockWidgetFactory*>& factories() const { return m_factories; }

    // The docks made so far, by name.
    const QMap<QString, QDockWidget*>& docks() const { return m_docks; }
    QDockWidget* dock(const QString& name) const { return m_docks.value(name); }
    // The plug-in's dock widget of a dock made, or null.
    WPluginDockWidget* pluginDock(const QString& name) const;
    // Shows or hides the dock, made from its factory the first time it is
    // shown; false for a name no factory describes (nothing shown).
    bool setVisible(const QString& name, bool show);
    bool isVisible(const QString& name) const;
    // Points the open dock at the item (null: none) and refreshes it.
    void refresh(const QString& name, TCanvasItem* active);
    void refreshAll(TCanvasItem* active);
    // Points every dock at no item, as when a document closes.
    void showNoItem();
    // The name of the dock holding the widget, empty for none.
    QString holding(const QWidget* widget) const;
    // Deletes the docks (before the items they may show, and the plug-ins).
    void deleteAll();

private:
    QDockWidget* make(const QString& name);

    QMainWindow& m_window;
    StateRefresh& m_refresh;
    QList<TPluginDockWidgetFactory*> m_factories;
    QMap<QString, QDockWidget*> m_docks;
};

}  // namespace lumatra
