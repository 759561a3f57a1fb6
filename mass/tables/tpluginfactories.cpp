/*
 * Builds the dock factories the plug-in gives the host. The base factory keeps the host, a caption
 * and a map of dock descriptions keyed by name. The table factory adds Report and Copy actions
 * that the factory owns. Both action slots go through runOnTable. It takes the host's dock with
 * the factory's dock name when there is one, otherwise a hidden table from temporaryTable, and
 * calls the slot of the same name on it. The static tableFor and factoryForReportName let outside
 * callers find a table by report name, with the same choice between the host's dock and a
 * temporary table.
 */
#include "tpluginfactories.h"

#include "ipluginhost.h"
#include "tcanvasitem.h"
#include "wplugindockwidget.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>

TPluginDockWidgetFactory::TPluginDockWidgetFactory(QObject* parent, IPluginHost* host, const QString& caption)
    : QObject(parent)
    , m_host(host)
    , m_caption(caption)
{
}

// The name and title bytes are read as Latin-1. A second registration under the same name replaces
// the first description, because QMap::insert overwrites an existing key.
void TPluginDockWidgetFactory::registerDock(const char* name, const char* title, int firstFlags, int secondFlags,
                                            const QString& group, int kind, const QString& extra)
{
    TDockDescription d;
    d.title = QString::fromLatin1(title);
    d.firstFlags = firstFlags;
    d.secondFlags = secondFlags;
    d.extra = extra;
    d.group = group;
    d.kind = kind;
    m_docks.insert(QString::fromLatin1(name), d);
}

TBaseTableFactory::TBaseTableFactory(QObject* parent, IPluginHost* host, const QString& caption,
                                     const QString& dockName)
    : TPluginDockWidgetFactory(parent, host, caption)
    , m_dockName(dockName)
{
    // The actions are children of the factory and live as long as it does. Without a host they are
    // still made and connected, but not registered.
    m_reportAction = new QAction(QIcon(":/images/table.png"), tr("Report"), this);
    m_reportAction->setObjectName(dockName + "::action_Report");
    if (host)
        host->registerAction(m_reportAction, caption);
    connect(m_reportAction, &QAction::triggered, this, &TBaseTableFactory::onReport);

    m_copyAction = new QAction(QIcon(":/images/report-copy.png"), tr("Copy"), this);
    m_copyAction->setObjectName(dockName + "::action_CopyToClipboard");
    m_copyAction->setShortcut(QKeySequence(tr("Ctrl+C")));
    // Qt::WidgetShortcut makes Ctrl+C fire only while a widget carrying the action has focus, so
    // other focused widgets keep the key.
    m_copyAction->setShortcutContext(Qt::WidgetShortcut);
    if (host)
        host->registerAction(m_copyAction, caption);
    connect(m_copyAction, &QAction::triggered, this, &TBaseTableFactory::onCopyToClipboard);
}

TCanvasItem* TBaseTableFactory::activeItem()
{
    // Null without a host.
    return host() ? host()->selectedItems(0).activeItem() : nullptr;
}

void TBaseTableFactory::updateActions()
{
    // While the host has this table's dock, the early return leaves both actions as the dock last
    // set them.
    if (host() && host()->dockByName(m_dockName))
        return;
    const bool enabled = activeItem() != nullptr;
    m_reportAction->setEnabled(enabled);
    m_copyAction->setEnabled(enabled);
}

WPluginDockWidget* TBaseTableFactory::temporaryTable()
{
    // Null when createDockWidget makes nothing for this name. The table is hidden before it is
    // filled, and without an active item it is returned unfilled.
    WPluginDockWidget* d = createDockWidget(m_dockName);
    if (!d)
        return nullptr;
    d->setVisible(false);
    if (TCanvasItem* item = activeItem()) {
        d->setItem(item);
        d->refresh();
    }
    return d;
}

TBaseTableFactory* TBaseTableFactory::factoryForReportName(const QList<TBaseTableFactory*>& factories,
                                                           const QString& name, TCanvasItem* item)
{
    for (TBaseTableFactory* f : factories)
        if (f && f->reportName(item) == name)
            return f;
    return nullptr;
}

WPluginDockWidget* TBaseTableFactory::tableFor(const QList<TBaseTableFactory*>& factories, const QString& name,
                                               TCanvasItem* item, bool& temporary)
{
    // Reset first, so every null return also reports false.
    temporary = false;
    TBaseTableFactory* f = factoryForReportName(factories, name, item);
    if (!f)
        return nullptr;
    // A factory without a host always falls through to a temporary table.
    if (f->host())
        if (WPluginDockWidget* dock = f->host()->dockByName(f->dockName()))
            return dock;
    temporary = true;
    return f->temporaryTable();
}

void TBaseTableFactory::runOnTable(const char* slot)
{
    // Without a host, d starts null and a temporary table is made.
    WPluginDockWidget* d = host() ? host()->dockByName(m_dockName) : nullptr;
    const bool temporary = d == nullptr;
    if (temporary) {
        d = temporaryTable();
    } else if (!host()->isDockVisible(m_dockName)) {
        // The host keeps only shown docks current: a hidden one still
        // lists what it listed when it was hidden. Filled for this call,
        // as a temporary table is.
        if (TCanvasItem* item = activeItem())
            d->setItem(item);
        d->refresh();
    }
    // Reached with null only when temporaryTable could not make the dock; then no slot runs.
    if (!d)
        return;
    // The slot is looked up by name through Qt's meta-object system when this line runs.
    // DirectConnection runs it now, before a temporary table is deleted below. If the dock has no
    // slot of that name, nothing runs.
    QMetaObject::invokeMethod(d, slot, Qt::DirectConnection);
    if (temporary)
        delete d;
}

void TBaseTableFactory::onReport()
{
    runOnTable("onReport");
}

void TBaseTableFactory::onCopyToClipboard()
{
    runOnTable("onCopyToClipboard");
}
