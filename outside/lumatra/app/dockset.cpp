/*
 * Keeps the plug-in dock factories and the docks made from them, keyed by name. setVisible makes a
 * dock the first time it is shown: the first factory that lists the name and yields a widget wins,
 * and the dock is placed hidden before being shown. Refreshes go only to open docks and wait while
 * the window's refresh is held.
 */
#include "dockset.h"

#include "plugindocks.h"
#include "refreshonce.h"

#include <QDockWidget>
#include <QMainWindow>

namespace lumatra {

DockSet::DockSet(QMainWindow& window, StateRefresh& refresh) : m_window(window), m_refresh(refresh) {}

void DockSet::addFactory(TPluginDockWidgetFactory* factory)
{
    // Null and repeated factories are ignored, so make tries each one once, in the order added.
    if (factory && !m_factories.contains(factory))
        m_factories.append(factory);
}

QDockWidget* DockSet::make(const QString& name)
{
    for (TPluginDockWidgetFactory* f : m_factories) {
        if (!factoryDockNames(f).contains(name))
            continue;
        QWidget* widget = createFactoryDock(f, name);
        // A factory that lists the name but makes no widget is passed over for the next.
        if (!widget)
            continue;
        const QString title = factoryDockTitle(f, name);
        auto* dock = new QDockWidget(title.isEmpty() ? name : title, &m_window);
        dock->setObjectName(name);
        dock->setWidget(widget);
        // A string-based connection resolves the slot by name at run time, on the plug-in's
        // widget.
        QObject::connect(dock, SIGNAL(visibilityChanged(bool)), widget, SLOT(onVisibilityChanged(bool)));
        // Beside a page at its scale in a 1600-wide window: the browser on
        // the left, the result tables on the right with their first columns.
        const bool left = name.contains(QLatin1String("Browser"));
        m_window.addDockWidget(left ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea, dock);
        m_window.resizeDocks({dock}, {left ? 340 : 460}, Qt::Horizontal);
        dock->hide();
        m_docks.insert(name, dock);
        return dock;
    }
    return nullptr;
}

WPluginDockWidget* DockSet::pluginDock(const QString& name) const
{
    QDockWidget* dock = m_docks.value(name);
    return dock ? asPluginDock(dock->widget()) : nullptr;
}

bool DockSet::setVisible(const QString& name, bool show)
{
    QDockWidget* dock = m_docks.value(name);
    // Hiding a dock never made creates nothing and returns false.
    if (!dock && show)
        dock = make(name);
    if (!dock)
        return false;
    dock->setVisible(show);
    return true;
}

bool DockSet::isVisible(const QString& name) const
{
    QDockWidget* dock = m_docks.value(name);
    return dock && !dock->isHidden();
}

void DockSet::refresh(const QString& name, TCanvasItem* active)
{
    QDockWidget* dock = m_docks.value(name);
    if (!dock || dock->isHidden())
        return;
    // Held: every open dock is refreshed once when the hold ends.
    if (m_refresh.held()) {
        m_refresh.wait();
        return;
    }
    showItemInDock(dock->widget(), active);
}

void DockSet::refreshAll(TCanvasItem* active)
{
    for (auto it = m_docks.constBegin(); it != m_docks.constEnd(); ++it)
        refresh(it.key(), active);
}

void DockSet::showNoItem()
{
    // Unlike refresh, this also reaches hidden docks.
    for (QDockWidget* d : m_docks)
        showItemInDock(d->widget(), nullptr, false);
}

QString DockSet::holding(const QWidget* widget) const
{
    for (auto it = m_docks.constBegin(); it != m_docks.constEnd(); ++it)
        if (widget && it.value()->isAncestorOf(widget))
            return it.key();
    return QString();
}

void DockSet::deleteAll()
{
    for (QDockWidget* d : m_docks)
        delete d;
    m_docks.clear();
}

}  // namespace lumatra
