/*
 * Implements the recording host's IPluginHost calls over its RecordingCanvas page. Each interface
 * call first appends a journal line through record(), then answers from state the host keeps:
 * selection, plug-in map, view transform, cursor stack, dock flags, actions and script objects.
 * The undo stack is m_commands with m_done counting the done commands at its front;
 * executeCommand, undo and redo move that mark and keep the history context in step. Test-side
 * methods change the same state without journaling. The log object and its text buffer are
 * function-local statics, so every host in a process shares them.
 */
#include "recordinghost.h"

#include <QSet>

#include "iplugins.h"
#include "tpluginlog.h"

#include <QAction>

#include <cmath>

namespace lumatra {

namespace {

QString uuidText(const QUuid& id)
{
    // QUuid::toString gives the braced form, which is what journal lines show.
    return id.toString();
}

QString boolText(bool yes)
{
    return yes ? QStringLiteral("true") : QStringLiteral("false");
}

QString quoted(const QString& text)
{
    return '"' + text + '"';
}

}  // namespace

QString describeItem(const TCanvasItem* item)
{
    // The type code comes from rtti(); a null item reads "null".
    return item ? QString::number(item->rtti()) : QStringLiteral("null");
}

QString describeItems(const TCanvasItemList& items)
{
    QStringList parts;
    for (const TCanvasItem* i : items)
        parts << describeItem(i);
    // An empty list reads "[]".
    return '[' + parts.join(QStringLiteral(", ")) + ']';
}

RecordingHost::RecordingHost(int pageWidth, int pageHeight, int chunkSize)
    : m_page(std::make_unique<RecordingCanvas>(*this, pageWidth, pageHeight, chunkSize)),
      m_molecule(new MoleculePeer(*this)),
      m_drawing(new DrawingPeer(*this))
{
    // Peers are only added to the identifier map; registerPlugin is not called on them.
    addPlugin(m_molecule);
    addPlugin(m_drawing);
}

RecordingHost::~RecordingHost()
{
    // Commands first (removed items they hold are deleted, items they
    // refer to are still on the page), newest first; then the records the
    // history holds (each once); then the items (they may refer to the
    // peers and plug-ins) and what the host was handed.
    while (!m_commands.isEmpty())
        delete m_commands.takeLast();
    // The list is copied and the context's records and byItem are cleared before anything is
    // deleted, so m_history holds no freed pointers when it is destroyed after this body.
    const QList<THistoryRecord*> records = m_history.records;
    m_history.records.clear();
    m_history.byItem.clear();
    for (THistoryRecord* r : QSet<THistoryRecord*>(records.begin(), records.end()))
        delete r;
    m_page.reset();
    delete m_molecule;
    delete m_drawing;
    // Only script objects and host actions are deleted; actions from registerAction sit behind
    // QPointer and stay with their owner.
    qDeleteAll(m_scriptObjects);
    qDeleteAll(m_hostActions);
}

// ---- IPluginHost -----------------------------------------------------------

void RecordingHost::repaintItem(TCanvasItem* item, int flags)
{
    record(QStringLiteral("repaintItem(%1, %2)").arg(describeItem(item)).arg(flags));
    // Repaints the item's chunks; its pixmap cache stays (the item did not
    // change, something is painted over it).
    if (item)
        item->changeChunks();
}

// Worked example at the defaults (scale 0.25, origin (20, 20)): page point (400, 400) from 3 to 0
// gives 400 * 0.25 + 20 = (120, 120), and from 0 to 2 that becomes (100, 100). Any other space
// number passes the point through unchanged.
QPoint RecordingHost::mapPoint(const QPoint& point, int from, int to)
{
    // Through the widget space: 0 widget, 2 contents, 3 page.
    QPointF p(point);
    if (from == 2)
        p += m_origin;
    else if (from == 3)
        p = p * m_scale + m_origin;
    if (to == 2)
        p -= m_origin;
    else if (to == 3)
        p = (p - m_origin) / m_scale;
    // toPoint rounds to the nearest integer, so a round trip through space 3 can shift a point by
    // up to 1 / scale page units.
    const QPoint mapped = p.toPoint();
    record(QStringLiteral("mapPoint((%1, %2), %3, %4) -> (%5, %6)")
               .arg(point.x())
               .arg(point.y())
               .arg(from)
               .arg(to)
               .arg(mapped.x())
               .arg(mapped.y()));
    return mapped;
}

QRectF RecordingHost::viewRect()
{
    record(QStringLiteral("viewRect()"));
    // The visible page rectangle: at the defaults its top-left is -(20, 20) / 0.25 = (-80, -80)
    // and its size 800 x 600 / 0.25 = 3200 x 2400.
    return QRectF(-m_origin / m_scale, QSizeF(m_viewSize) / m_scale);
}

THostView RecordingHost::currentView()
{
    record(QStringLiteral("currentView()"));
    THostView view;
    view.owner = quintptr(m_page.get());
    // The same page-to-widget mapping as mapPoint from 3 to 0: scale, then shift by the origin.
    view.worldMatrix = QTransform(m_scale, 0, 0, m_scale, m_origin.x(), m_origin.y());
    return view;
}

QWidget* RecordingHost::dialogParent()
{
    record(QStringLiteral("dialogParent()"));
    // QPointer makes this null once the dialog parent widget is destroyed.
    return m_dialogParent.data();
}

QObject* RecordingHost::findPlugin(const QUuid& id, int flags)
{
    // An unknown identifier and a plug-in object that has been deleted both answer null; flags
    // appear only in the journal.
    QObject* plugin = m_plugins.value(id).data();
    record(QStringLiteral("findPlugin(%1, %2) -> %3")
               .arg(uuidText(id))
               .arg(flags)
               .arg(plugin ? plugin->objectName() : QStringLiteral("null")));
    return plugin;
}

TPluginLog* RecordingHost::log()
{
    record(QStringLiteral("log()"));
    // Every host and every call return the same object.
    return processLog();
}

void RecordingHost::executeCommand(TCommand* command)
{
    record(QStringLiteral("executeCommand(%1)").arg(command ? QStringLiteral("command") : QStringLiteral("null")));
    if (!command)
        return;
    // A new command discards the redo tail: with 3 commands and m_done 1, the two newest are
    // deleted before the new one is appended, leaving 2 commands, both done.
    while (m_commands.size() > m_done)
        delete m_commands.takeLast();
    m_commands.append(command);
    // redo runs before recordHistory, so the history sees the command's effect already applied.
    command->redo();
    command->recordHistory(&m_history);
    m_done = m_commands.size();
}

bool RecordingHost::undo()
{
    if (m_done == 0)
        return false;
    // Pre-decrement: with m_done 2 the command at index 1 is undone and becomes the first undone
    // one.
    TCommand* command = m_commands.at(--m_done);
    record(QStringLiteral("undo(%1)").arg(QString::fromLatin1(command->name)));
    command->undo();
    command->removeHistory(&m_history);
    return true;
}

bool RecordingHost::redo()
{
    if (m_done == m_commands.size())
        return false;
    // Post-increment: the command at the old m_done is redone, and the mark moves past it.
    TCommand* command = m_commands.at(m_done++);
    record(QStringLiteral("redo(%1)").arg(QString::fromLatin1(command->name)));
    command->redo();
    command->restoreHistory(&m_history);
    return true;
}

TCanvasItemList RecordingHost::selectedItems(int flags)
{
    record(QStringLiteral("selectedItems(%1) -> %2").arg(flags).arg(describeItems(m_selection)));
    // Answers a copy of the selection; flags appear only in the journal.
    return m_selection;
}

TCanvasItemList RecordingHost::allItems()
{
    TCanvasItemList items;
    for (QtCanvasItem* i : m_page->allItems())
        items.append(static_cast<TCanvasItem*>(i));
    record(QStringLiteral("allItems() -> %1").arg(describeItems(items)));
    return items;
}

bool RecordingHost::isPageItem(const TCanvasItem* item)
{
    // Compared, never followed: an item not on the page may be freed.
    const bool on = m_page->allItems().contains(const_cast<TCanvasItem*>(item));
    // An item that is not on the page is journaled as "item", not by its type.
    record(QStringLiteral("isPageItem(%1) -> %2").arg(on ? describeItem(item) : QStringLiteral("item"), boolText(on)));
    return on;
}

QtCanvas* RecordingHost::canvas()
{
    record(QStringLiteral("canvas()"));
    return m_page.get();
}

void RecordingHost::addScriptFactories(TScriptObjectFactory* first, TScriptObjectFactory* second,
                                       TScriptObjectFactory* third)
{
    record(QStringLiteral("addScriptFactories(3)"));
    m_scriptFactories << first << second << third;
}

void RecordingHost::setScriptObject(const QString& name, QObject* object, bool add)
{
    record(QStringLiteral("setScriptObject(%1, %2, %3)")
               .arg(quoted(name), object ? QStringLiteral("object") : QStringLiteral("null"), boolText(add)));
    // The host owns the named objects: a replaced or withdrawn one goes.
    QObject* old = m_scriptObjects.take(name);
    // Setting the same object again under its name keeps it alive; with add false or a null object
    // the name ends up with no entry.
    if (old != object)
        delete old;
    if (add && object)
        m_scriptObjects.insert(name, object);
}

void RecordingHost::setCursor(const QCursor& cursor)
{
    record(QStringLiteral("setCursor(%1)").arg(int(cursor.shape())));
    // The cursors form a stack: restoreCursor pops the newest one, an empty stack is left alone,
    // and currentCursor then answers a default QCursor.
    m_cursors.append(cursor);
}

void RecordingHost::restoreCursor()
{
    record(QStringLiteral("restoreCursor()"));
    if (!m_cursors.isEmpty())
        m_cursors.removeLast();
}

void RecordingHost::setMouseMode(const QUuid& mode, const QUuid& owner, int flags)
{
    record(QStringLiteral("setMouseMode(%1, %2, %3)").arg(uuidText(mode), uuidText(owner)).arg(flags));
    // Only the mode is kept; the owner and flags are journaled only.
    m_mouseMode = mode;
}

QUuid RecordingHost::currentMouseMode()
{
    record(QStringLiteral("currentMouseMode() -> %1").arg(uuidText(m_mouseMode)));
    return m_mouseMode;
}

void RecordingHost::showDock(const QString& name, bool show)
{
    record(QStringLiteral("showDock(%1, %2)").arg(quoted(name), boolText(show)));
    m_dockVisible.insert(name, show);
}

bool RecordingHost::isDockVisible(const QString& name)
{
    // A dock never named in showDock counts as hidden.
    const bool visible = m_dockVisible.value(name, false);
    record(QStringLiteral("isDockVisible(%1) -> %2").arg(quoted(name), boolText(visible)));
    return visible;
}

WPluginDockWidget* RecordingHost::dockByName(const QString& name)
{
    WPluginDockWidget* dock = m_docks.value(name, nullptr);
    record(QStringLiteral("dockByName(%1) -> %2").arg(quoted(name), dock ? QStringLiteral("dock") : QStringLiteral("null")));
    return dock;
}

void RecordingHost::refreshDock(const QString& name)
{
    // Journals only; no dock state changes.
    record(QStringLiteral("refreshDock(%1)").arg(quoted(name)));
}

void RecordingHost::addFactory(TPluginDockWidgetFactory* factory)
{
    record(QStringLiteral("addFactory(%1)").arg(factory ? QStringLiteral("factory") : QStringLiteral("null")));
    if (factory)
        m_factories.append(factory);
}

void RecordingHost::registerAction(QAction* action, const QString& caption)
{
    record(QStringLiteral("registerAction(%1, %2)")
               .arg(quoted(action ? action->objectName() : QString()), quoted(caption)));
    if (action)
        m_actions.insert(action->objectName(), action);
}

QAction* RecordingHost::actionByName(const QString& name)
{
    // A host action takes precedence over a registered action of the same name; a registered
    // action that has been destroyed reads as null through its QPointer.
    QAction* action = m_hostActions.value(name, nullptr);
    if (!action)
        action = m_actions.value(name).data();
    record(QStringLiteral("actionByName(%1) -> %2").arg(quoted(name), action ? QStringLiteral("action") : QStringLiteral("null")));
    return action;
}

void RecordingHost::takeItems(const TCanvasItemList& items, int kind, int flags)
{
    record(QStringLiteral("takeItems(%1, %2, %3)").arg(describeItems(items)).arg(kind).arg(flags));
    // Items already on the page are left alone, and others are moved onto it, which then owns
    // them; kind and flags are journaled only.
    for (TCanvasItem* i : items)
        if (i && i->canvas() != m_page.get())
            i->setCanvas(m_page.get());
}

void RecordingHost::setSelectedItems(const TCanvasItemList& items)
{
    record(QStringLiteral("setSelectedItems(%1)").arg(describeItems(items)));
    // Only items missing from the new list are deselected, so items that stay selected are never
    // toggled off and on.
    for (TCanvasItem* i : m_selection)
        if (i && !items.contains(i))
            i->setSelected(false);
    m_selection.clear();
    for (TCanvasItem* i : items)
        if (i && !m_selection.contains(i)) {
            m_selection.append(i);
            i->setSelected(true);
        }
}

void RecordingHost::itemsChanged()
{
    record(QStringLiteral("itemsChanged()"));
    ++m_itemsChanged;
}

TItemPropertiesBag* RecordingHost::createPropertiesBag(int type, const QUuid& pluginId)
{
    // The plug-in is found by identifier; a missing one, or one without IPluginCanvasItem, gives a
    // null bag.
    auto* maker = pluginInterface<IPluginCanvasItem>(m_plugins.value(pluginId).data(), IPluginCanvasItem_iid);
    TItemPropertiesBag* bag = maker ? maker->createPropertiesBag(type) : nullptr;
    record(QStringLiteral("createPropertiesBag(%1, %2) -> %3")
               .arg(type)
               .arg(uuidText(pluginId), bag ? QStringLiteral("bag") : QStringLiteral("null")));
    return bag;
}

// ---- Test side -------------------------------------------------------------

QStringList RecordingHost::calls(const QString& operation) const
{
    QStringList lines;
    // Matching on the name plus '(' keeps "redo" from matching a longer name that starts with it,
    // such as "redoAll".
    const QString prefix = operation + '(';
    for (const QString& line : m_journal)
        if (line.startsWith(prefix))
            lines << line;
    return lines;
}

void RecordingHost::addItem(TCanvasItem* item)
{
    // Not journaled; setCanvas hands the item to the page.
    if (item)
        item->setCanvas(m_page.get());
}

void RecordingHost::forgetItem(const QtCanvasItem* item)
{
    // Compared by address: the item may be half destroyed.
    const void* gone = item;
    // Walks backwards so removeAt does not skip the entry after a removed one; comparing plain
    // addresses avoids calling anything on the item.
    for (int i = m_selection.size() - 1; i >= 0; --i)
        if (static_cast<const void*>(m_selection.at(i)) == gone)
            m_selection.removeAt(i);
}

void RecordingHost::addPlugin(QObject* plugin)
{
    // Objects without IPluginInfo are ignored; a second plug-in with the same identifier replaces
    // the first.
    const auto* info = pluginInterface<IPluginInfo>(plugin, IPluginInfo_iid);
    if (info)
        m_plugins.insert(info->id(), plugin);
}

void RecordingHost::loadPlugin(QObject* plugin)
{
    addPlugin(plugin);
    // The plug-in is in the map before registerPlugin runs, so findPlugin can already find it
    // during registration.
    if (auto* info = pluginInterface<IPluginInfo>(plugin, IPluginInfo_iid))
        info->registerPlugin(this);
}

void RecordingHost::removePlugin(QObject* plugin)
{
    // Removes every identifier that maps to the object; erase answers the next position.
    for (auto it = m_plugins.begin(); it != m_plugins.end();)
        it = it.value() == plugin ? m_plugins.erase(it) : std::next(it);
}

void RecordingHost::removeMoleculePeer()
{
    removePlugin(m_molecule);
    delete m_molecule;
    // Nulled so that the destructor's delete of this peer does nothing.
    m_molecule = nullptr;
}

void RecordingHost::removeDrawingPeer()
{
    removePlugin(m_drawing);
    delete m_drawing;
    m_drawing = nullptr;
}

void RecordingHost::setView(double scale, const QPointF& origin, const QSize& viewSize)
{
    // A scale that is zero, negative or not finite keeps the previous one, so mapPoint and
    // viewRect never divide by it; the origin and size are always taken.
    if (std::isfinite(scale) && scale > 0)
        m_scale = scale;
    m_origin = origin;
    m_viewSize = viewSize;
}

QAction* RecordingHost::addHostAction(const QString& name)
{
    // A reference into the map: the first use of a name inserts a null entry and fills it, so
    // later calls answer the same action.
    QAction*& action = m_hostActions[name];
    if (!action) {
        action = new QAction(name, nullptr);
        action->setObjectName(name);
    }
    return action;
}

namespace {

QString& logBuffer()
{
    // Shared by all hosts in the process; clearLog empties it for the next test.
    static QString text;
    return text;
}

}  // namespace

TPluginLog* RecordingHost::processLog()
{
    // Never deleted: the plug-in keeps the first log object for the life
    // of the process.
    static TPluginLog* log = new TPluginLog(&logBuffer());
    return log;
}

QString RecordingHost::logText()
{
    return logBuffer();
}

void RecordingHost::clearLog()
{
    logBuffer().clear();
}

}  // namespace lumatra
