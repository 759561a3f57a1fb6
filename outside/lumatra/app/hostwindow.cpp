// The window: its construction and the order things go in when it goes,
// the steps main() runs, the selection and the page's notices, the host
// interface the plug-ins call, the host's own menus and file dialogs, the
// routing of the view's input (mouse modes, drags of items on the page,
// the context menu), Copy and the state dump. The rules live in the units
// hostwindow.h lists.
#include "hostwindow.h"

#include "dockset.h"
#include "hostcommands.h"
#include "hostpeers.h"
#include "iplugins.h"
#include "itemproperties.h"
#include "logview.h"
#include "menukeys.h"
#include "plugindocks.h"
#include "pluginui.h"
#include "sayline.h"
#include "tdatastream.h"
#include "tpluginlog.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDialog>
#include <QDockWidget>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>

namespace lumatra {

LogLines& hostLogBuffer()
{
    static LogLines lines;
    return lines;
}

namespace {

// The host's mouse modes: object name, text, identifier (null: none).
struct HostMode {
    const char* name;
    const char* text;
    const char* id;
};
const HostMode kModes[] = {
    {"modeNone", "&Select", nullptr},
    {"modeRectZoom", "&Zoom Rectangle", "{5042ea2a-4b57-4940-a51e-48f7e2bcfd4e}"},
    {"modeClickZoom", "Zoom &Out by Click", "{c2a41a4e-75e6-44c9-bb72-9b5f7476c895}"},
    {"modeExpansion", "&Expansion", "{f14ded40-6e09-11dd-ad8b-0800200c9a66}"},
    {"modePan", "&Pan", "{a6d2472c-87fa-40c3-b3e0-e329783e4034}"},
    {"modeCut", "&Cut Range", "{fbbacb4f-dc3d-4462-a962-ac6c0a8cf3a0}"},
    {"modeRestoreCut", "&Restore Range", "{05d90524-b709-4d0d-aa3d-dce18343d53a}"},
    {"modeSpectrumSelection", "Spectrum Se&lection", "{3d4a0a12-3f9c-49da-8638-cda5e15e7140}"},
    {"modeElementComposition", "Elemental Co&mposition", "{543e9223-4ebf-412c-89b3-fe9bf1299465}"},
};

// Calls the operation on every plug-in that offers its interface.
template <class Interface, class Answer>
void onEveryPlugin(const QList<QObject*>& plugins, const char* iid, Answer (Interface::*operation)())
{
    for (QObject* p : plugins)
        if (auto* i = pluginInterface<Interface>(p, iid))
            (i->*operation)();
}

// Rows of the first item view of a dock widget (a table's rows, a tree's
// top-level entries), -1 without one.
int rowsOf(QWidget* widget)
{
    if (!widget)
        return -1;
    const auto views = widget->findChildren<QAbstractItemView*>();
    for (QAbstractItemView* v : views)
        if (v->model())
            return v->model()->rowCount();
    return -1;
}

}  // namespace

LumatraWindow::LumatraWindow()
    : m_page(std::make_unique<PageCanvas>(static_cast<PageWatcher&>(*this), kPageWidth, kPageHeight)),
      m_placement(*m_page, [this] { return viewRect(); })
{
    setObjectName(QStringLiteral("LumatraWindow"));
    setWindowTitle(QStringLiteral("Lumatra"));
    m_view = new PageView(*m_page, static_cast<PageViewSite&>(*this));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("pageScroll"));
    scroll->setWidget(m_view);
    setCentralWidget(scroll);

    m_undo = new QUndoStack(this);
    // Undo and redo change items as their commands do.
    connect(m_undo, &QUndoStack::indexChanged, this, [this] {
        dropRoom();
        refreshState();
    });

    m_molecule = new HostMoleculePeer(*this);
    m_drawing = new HostDrawingPeer(*this, *m_page);
    m_pluginsById.insert(m_molecule->id(), m_molecule);
    m_pluginsById.insert(m_drawing->id(), m_drawing);
    // The units reach the window through the sites it implements for them.
    m_import = std::make_unique<HostImport>(*this, static_cast<ImportSite&>(*this));
    m_document = std::make_unique<DocumentFile>(*this, static_cast<DocumentSite&>(*this));
    m_docks = std::make_unique<DockSet>(*this, m_refresh);
    m_ui = std::make_unique<PluginUi>(*this, m_refresh);

    m_logView = new LogView(this);
    auto* logDock = new QDockWidget(QStringLiteral("Log"), this);
    logDock->setObjectName(QStringLiteral("hostLog"));
    logDock->setWidget(m_logView);
    addDockWidget(Qt::BottomDockWidgetArea, logDock);
    logDock->hide();

    buildHostMenus();
    m_script = std::make_unique<ScriptHost>(*this, static_cast<ScriptSite&>(*this));
    // 1600 x 1000 where the screen has room for it, at any scale factor;
    // else the screen's available area. The offscreen platform's 800 x 600
    // is nominal, no screen anyone sees: batch runs and their screenshots
    // keep the whole layout.
    resize(1600, 1000);
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        keepOnScreen(this);
    qApp->installEventFilter(this);
}

void LumatraWindow::keepOnScreen(QWidget* window)
{
    QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame, once shown; before, a title bar's height and a border.
    QSize frame = window->frameGeometry().size() - window->geometry().size();
    if (!window->isVisible() || frame.isEmpty())
        frame = frame.expandedTo(QSize(2 * 4, window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * 4));
    const QSize room = (area.size() - frame).expandedTo(QSize(100, 100));
    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize().boundedTo(room));
    if (size != window->size())
        window->resize(size);
    // Its frame within the area: moved no further than needed.
    if (window->isVisible()) {
        const QRect outer = window->frameGeometry();
        QPoint at = outer.topLeft();
        at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - outer.width())));
        at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - outer.height())));
        if (at != outer.topLeft())
            window->move(at);
    }
}

bool LumatraWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isWindow()) {
            keepOnScreen(dialog);
            // Its layout may size it once more as it shows.
            QTimer::singleShot(0, dialog, [dialog] { keepOnScreen(dialog); });
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

LumatraWindow::~LumatraWindow()
{
    // Script wrappers, then the docks (plug-in widgets showing items), then
    // the commands newest first (removed items they hold are deleted while
    // the items they refer to still exist), the history records (each
    // once), the page items, the named objects, and last the plug-ins.
    m_script.reset();
    m_docks->deleteAll();
    dropCommands();
    m_selection.clear();
    m_page.reset();
    qDeleteAll(m_scriptObjects);
    m_scriptObjects.clear();
    m_ui.reset();
    m_modules.deletePlugins([this] {
        qDeleteAll(m_scriptObjects);
        m_scriptObjects.clear();
    });
    delete m_molecule;
    delete m_drawing;
}

void LumatraWindow::closeEvent(QCloseEvent* event)
{
    if (settleUnsavedChanges())
        event->accept();
    else
        event->ignore();
}

bool LumatraWindow::hasUnsavedChanges() const
{
    return !m_undo->isClean();
}

bool LumatraWindow::settleUnsavedChanges()
{
    if (m_batch || !hasUnsavedChanges())
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Lumatra"), QStringLiteral("The document has unsaved changes."),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("unsavedChangesBox"));
    box.setInformativeText(QStringLiteral("Do you want to save them?"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer == QMessageBox::Discard)
        return true;
    if (answer != QMessageBox::Save)
        return false;
    const QString path = documentPath();
    if (path.isEmpty())
        return saveFileDialog();
    QString error;
    if (saveDocument(path, error))
        return true;
    if (!error.isEmpty())  // empty: the user kept another program's save
        QMessageBox::warning(this, QStringLiteral("Save"), QStringLiteral("%1: %2").arg(path, error));
    return false;
}

// ---- steps -----------------------------------------------------------------

bool LumatraWindow::loadPlugin(const QString& path, QString& error)
{
    QObject* object = m_modules.load(path, error);
    if (!object)
        return false;
    auto* info = pluginInterface<IPluginInfo>(object, IPluginInfo_iid);
    m_pluginsById.insert(info->id(), object);
    info->registerPlugin(this);
    info->activate();
    QString unread;
    if (!m_ui->build(object, unread))
        appendLog(QStringLiteral("%1: the UI description does not read: %2").arg(object->objectName(), unread));
    m_script->update();
    refreshState();
    return true;
}

void LumatraWindow::loadNmrLibrary(const QString& path)
{
    const QString said = m_modules.loadNmrLibrary(path);
    if (!said.isEmpty())
        appendLog(said);
}

bool LumatraWindow::importFile(const QString& path, QString& error)
{
    return m_import->importFile(path, error);
}

bool LumatraWindow::addMolecule(const QString& path, QString& error)
{
    return m_import->addMolecules(path, error);
}

bool LumatraWindow::openDocument(const QString& path, QString& error)
{
    return m_document->open(path, error);
}

bool LumatraWindow::openDocumentData(const QByteArray& bytes, QString& error)
{
    return m_document->openData(bytes, error);
}

bool LumatraWindow::saveDocument(const QString& path, QString& error)
{
    return m_document->save(path, error);
}

const QString& LumatraWindow::documentPath() const
{
    return m_document->path();
}

bool LumatraWindow::overwriteChangedFile(const QString& path)
{
    if (m_batch)
        return false;  // nobody to ask
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Save"),
                    QStringLiteral("%1: changed by another program").arg(path), QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("changedFileBox"));
    box.setInformativeText(
        QStringLiteral("It changed since this window opened or last saved it. Overwrite it with this window's "
                       "document, or Cancel and keep it?"));
    QPushButton* overwrite = box.addButton(QStringLiteral("Overwrite"), QMessageBox::AcceptRole);
    overwrite->setObjectName(QStringLiteral("overwriteButton"));
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == overwrite;
}

bool LumatraWindow::runScript(const QString& path, QString& error)
{
    QByteArray program;
    if (!readInputFile(path, -1, program, error))
        return false;
    const bool ok = m_script->run(QString::fromUtf8(program), path);
    refreshState();
    if (!ok)
        error = QStringLiteral("the script reported errors");
    return ok;
}

bool LumatraWindow::saveScreenshot(const QString& path, QString& error)
{
    refreshState();
    const QImage image = grab().toImage();
    if (image.isNull()) {
        error = QStringLiteral("the window could not be grabbed");
        return false;
    }
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    return writeFileAtomically(path, png, error);
}

// ---- page ------------------------------------------------------------------

void LumatraWindow::placeClear(const TCanvasItemList& items)
{
    if (const std::optional<QRectF> placed = m_placement.placeClear(items))
        m_view->showOnView(*placed);
}

void LumatraWindow::dropRoom()
{
    if (m_page)  // null while the page goes
        m_page->forgetTop();
    m_placement.dropRoom();
}

void LumatraWindow::pageItemJoined(const QtCanvasItem* item)
{
    m_placement.itemJoined(item);
}

void LumatraWindow::pageItemChanged()
{
    m_placement.itemChanged();
}

void LumatraWindow::pageChunkChanged(int column, int row)
{
    if (m_view)
        m_view->updateChunk(column, row);
}

void LumatraWindow::pageUpdated()
{
    if (m_view)
        m_view->update();
}

void LumatraWindow::pageItemLeft(const QtCanvasItem* item)
{
    m_placement.itemLeft(item);
    const void* gone = item;
    for (int i = m_selection.size() - 1; i >= 0; --i)
        if (static_cast<const void*>(m_selection.at(i)) == gone) {
            // Its marks go with it.
            if (m_view)
                m_view->update();
            m_selection.removeAt(i);
        }
    for (int i = m_moving.size() - 1; i >= 0; --i)
        if (static_cast<const void*>(m_moving.at(i)) == gone)
            m_moving.removeAt(i);
}

void LumatraWindow::showPageTop()
{
    m_view->showPageTop();
}

void LumatraWindow::deletePageItems(const TCanvasItemList& items, const TCanvasItemList& select)
{
    // Docks may show one of them: pointed at none first, as when a document
    // closes; the refresh points them at the active item again.
    m_docks->showNoItem();
    // An item leaves the page and the selection as it goes.
    for (TCanvasItem* i : items)
        delete i;
    setSelectedItems(select);
    itemsChanged();
}

void LumatraWindow::dropSpentCommands()
{
    while (!m_spent.isEmpty())
        delete m_spent.takeLast();
}

void LumatraWindow::dropCommands()
{
    dropSpentCommands();
    // Newest first: a command holding removed items deletes them while the
    // items it refers to still exist. Then the history's records, each once.
    for (int i = m_undo->count() - 1; i >= 0; --i)
        static_cast<CommandAdapter*>(const_cast<QUndoCommand*>(m_undo->command(i)))->release();
    m_undo->clear();
    const QList<THistoryRecord*> records = m_history.records;
    m_history.records.clear();
    m_history.byItem.clear();
    for (THistoryRecord* r : QSet<THistoryRecord*>(records.begin(), records.end()))
        delete r;
}

void LumatraWindow::clearDocument()
{
    m_docks->showNoItem();
    dropItemDrag();
    dropCommands();
    m_selection.clear();
    m_page->deleteAllItems();
    dropRoom();
    m_document->forget();
}

TCanvasItem* LumatraWindow::activeItem() const
{
    return m_selection.isEmpty() ? nullptr : m_selection.first();
}

void LumatraWindow::moveItems(const TCanvasItemList& items, const QPointF& by)
{
    const TCanvasItemList moving = m_page->actedOn(items);
    const QPointF offset = m_placement.onPageOffset(moving, by);
    if (moving.isEmpty() || offset.isNull())
        return;
    // A plug-in's item moves by its plug-in's command (not the peers').
    executeCommand(MoveItemsCommand::make(*this, moving, offset, [this](TCanvasItem* i) {
        QObject* owner = m_pluginsById.value(i->pluginId()).data();
        return owner && plugins().contains(owner);
    }));
}

void LumatraWindow::paintPage(QPainter& painter, const QRectF& pageRect)
{
    for (TCanvasItem* item : m_page->itemsByZ())
        if (item->isVisible() && item->boundingRect().intersects(pageRect.toAlignedRect()))
            item->draw(painter);
    for (QObject* plugin : m_modules.plugins())
        if (auto* draw = pluginInterface<IPluginDraw>(plugin, IPluginDraw_iid))
            draw->draw(&painter);
    m_page->clearChanges();
}

void LumatraWindow::appendLog(const QString& line)
{
    if (m_logView)
        m_logView->appendLine(line);
}

void LumatraWindow::sayAndLog(const QString& line)
{
    sayLine(line);
    appendLog(line);
}

void LumatraWindow::scriptEnded()
{
    if (m_logView)
        m_logView->flush();
}

void LumatraWindow::documentSaved()
{
    m_undo->setClean();
}

// ---- IPluginHost -----------------------------------------------------------

void LumatraWindow::repaintItem(TCanvasItem* item, int)
{
    if (item)
        item->changeChunks();
}

QPoint LumatraWindow::mapPoint(const QPoint& point, int from, int to)
{
    const QPointF origin(m_view->origin());
    const double scale = m_view->scale();
    QPointF p(point);
    if (from == 2)
        p += origin;
    else if (from == 3)
        p = p * scale + origin;
    if (to == 2)
        p -= origin;
    else if (to == 3)
        p = (p - origin) / scale;
    return p.toPoint();
}

QRectF LumatraWindow::viewRect()
{
    // The page while the view is not made yet.
    return m_view ? m_view->shownRect() : QRectF(0, 0, m_page->width(), m_page->height());
}

THostView LumatraWindow::currentView()
{
    THostView view;
    view.owner = quintptr(m_page.get());
    view.worldMatrix = QTransform(m_view->scale(), 0, 0, m_view->scale(), m_view->origin().x(), m_view->origin().y());
    return view;
}

QWidget* LumatraWindow::dialogParent()
{
    return this;
}

QObject* LumatraWindow::findPlugin(const QUuid& id, int)
{
    return m_pluginsById.value(id).data();
}

TPluginLog* LumatraWindow::log()
{
    // One per process: the plug-in keeps the first log object it is given.
    static TPluginLog* log = new TPluginLog(&hostLogBuffer());
    return log;
}

void LumatraWindow::executeCommand(TCommand* command)
{
    if (!command)
        return;
    // push runs the command (the adapter's first redo). Items it brings
    // go where they cover no other item. The command, the stack's index and
    // the placing ask for a refresh: made once.
    RefreshOnce once(m_refresh);
    dropItemDrag();
    dropSpentCommands();
    // A command may change items in ways no chunk tells (off the page).
    dropRoom();
    const QList<QtCanvasItem*> on = m_page->allItems();
    const QSet<QtCanvasItem*> before(on.begin(), on.end());
    m_undo->push(new CommandAdapter(command, &m_history, m_view->drag(), &m_spent));
    TCanvasItemList added;
    for (TCanvasItem* i : m_page->items())
        if (!before.contains(i))
            added.append(i);
    placeClear(added);
    refreshState();
}

QStringList LumatraWindow::undoHistory() const
{
    QStringList names;
    for (int i = 0; i < m_undo->index(); ++i)
        names << m_undo->command(i)->text();
    return names;
}

TCanvasItemList LumatraWindow::selectedItems(int)
{
    return m_selection;
}

TCanvasItemList LumatraWindow::allItems()
{
    return m_page->items();
}

bool LumatraWindow::isPageItem(const TCanvasItem* item)
{
    return m_page->holds(item);
}

QtCanvas* LumatraWindow::canvas()
{
    return m_page.get();
}

void LumatraWindow::addScriptFactories(TScriptObjectFactory* first, TScriptObjectFactory* second,
                                       TScriptObjectFactory* third)
{
    for (TScriptObjectFactory* f : {first, second, third})
        if (f && !m_scriptFactories.contains(f))
            m_scriptFactories.append(f);
}

void LumatraWindow::setScriptObject(const QString& name, QObject* object, bool add)
{
    QObject* old = m_scriptObjects.take(name);
    if (old != object)
        delete old;
    if (add && object)
        m_scriptObjects.insert(name, object);
    if (m_script) {
        if (add && object)
            m_script->update();
        else
            m_script->engine().globalObject().setProperty(name, QScriptValue());
    }
}

void LumatraWindow::setCursor(const QCursor& cursor)
{
    m_cursors.append(cursor);
    if (m_view)
        m_view->setCursor(cursor);
}

void LumatraWindow::restoreCursor()
{
    if (!m_cursors.isEmpty())
        m_cursors.removeLast();
    if (m_view) {
        if (m_cursors.isEmpty())
            m_view->unsetCursor();
        else
            m_view->setCursor(m_cursors.last());
    }
}

void LumatraWindow::setMouseMode(const QUuid& mode, const QUuid&, int)
{
    chooseMouseMode(mode);
}

QUuid LumatraWindow::currentMouseMode()
{
    return m_mouseMode;
}

void LumatraWindow::takeItems(const TCanvasItemList& items, int, int)
{
    m_import->taken(items);
    const TCanvasItemList put = m_page->putOnTop(items);
    if (!put.isEmpty())
        setSelectedItems(put);
    placeClear(items);
    itemsChanged();
}

void LumatraWindow::setSelectedItems(const TCanvasItemList& items)
{
    // The view marks the selection: the marks of the items it had and has.
    if (m_view && (!m_selection.isEmpty() || !items.isEmpty()))
        m_view->update();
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

void LumatraWindow::itemsChanged()
{
    if (m_view)
        m_view->update();
    refreshState();
}

TItemPropertiesBag* LumatraWindow::createPropertiesBag(int type, const QUuid& pluginId)
{
    auto* maker = pluginInterface<IPluginCanvasItem>(m_pluginsById.value(pluginId).data(), IPluginCanvasItem_iid);
    return maker ? maker->createPropertiesBag(type) : nullptr;
}

// ---- host menus ------------------------------------------------------------

void LumatraWindow::buildHostMenus()
{
    auto add = [this](QMenu* menu, const QString& name, const QString& text, auto slot) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        menu->addAction(a);
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("menuFile"));
    add(file, QStringLiteral("fileOpen"), QStringLiteral("&Open..."), [this] { openFileDialog(); });
    add(file, QStringLiteral("fileSave"), QStringLiteral("&Save As..."), [this] { saveFileDialog(); });
    add(file, QStringLiteral("fileImport"), QStringLiteral("&Import..."), [this] { importFileDialog(); });
    file->addSeparator();
    add(file, QStringLiteral("fileQuit"), QStringLiteral("&Quit"), [this] { close(); });

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("menuEdit"));
    QAction* undo = m_undo->createUndoAction(this, QStringLiteral("&Undo"));
    undo->setObjectName(QStringLiteral("editUndo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = m_undo->createRedoAction(this, QStringLiteral("&Redo"));
    redo->setObjectName(QStringLiteral("editRedo"));
    redo->setShortcut(QKeySequence::Redo);
    // Undo and redo refresh once: the step's commands and the stack's index
    // each ask for it.
    disconnect(undo, SIGNAL(triggered()), m_undo, SLOT(undo()));
    disconnect(redo, SIGNAL(triggered()), m_undo, SLOT(redo()));
    connect(undo, &QAction::triggered, this, [this] {
        RefreshOnce once(m_refresh);
        dropItemDrag();
        m_undo->undo();
    });
    connect(redo, &QAction::triggered, this, [this] {
        RefreshOnce once(m_refresh);
        dropItemDrag();
        m_undo->redo();
    });
    edit->addAction(undo);
    edit->addAction(redo);
    edit->addSeparator();
    // The one Copy key of the window, for the dock or the page in focus.
    add(edit, QStringLiteral("editCopy"), QStringLiteral("&Copy"), [this] { copyFocused(); })
        ->setShortcut(QKeySequence::Copy);
    // Delete: the selected page items (with their children) as one undo
    // step, "Delete Items"; undo puts them back where they were, selected.
    // The key belongs to the page, so that a dock's field keeps its own
    // Delete key.
    QAction* remove = add(edit, QStringLiteral("editDelete"), QStringLiteral("&Delete"), [this] {
        RefreshOnce once(m_refresh);
        const TCanvasItemList items = m_page->actedOn(m_selection);
        if (!items.isEmpty())
            executeCommand(new DeleteItemsCommand(*this, *m_page, items));
    });
    remove->setShortcut(QKeySequence::Delete);
    remove->setShortcutContext(Qt::WidgetShortcut);
    m_view->addAction(remove);
    add(edit, QStringLiteral("editProperties"), QStringLiteral("&Properties..."),
        [this] { showItemProperties(activeItem()); });

    // The host's zoom, intensity and cut entries reach the plug-in's item
    // through its three small interfaces.
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("menuView"));
    auto forPlugins = [this](const char* iid, auto operation) {
        return [this, iid, operation] {
            RefreshOnce once(m_refresh);
            onEveryPlugin(m_modules.plugins(), iid, operation);
            refreshState();
        };
    };
    add(view, QStringLiteral("viewManualZoom"), QStringLiteral("&Manual Zoom..."),
        forPlugins(IPluginItemZoom_iid, &IPluginItemZoom::manualZoom));
    add(view, QStringLiteral("viewFullZoomOut"), QStringLiteral("&Full Zoom Out"),
        forPlugins(IPluginItemZoom_iid, &IPluginItemZoom::fullZoomOut));
    view->addSeparator();
    add(view, QStringLiteral("viewFitToHeight"), QStringLiteral("Fit to &Height"),
        forPlugins(IPluginItemIntensity_iid, &IPluginItemIntensity::fitToHeight));
    add(view, QStringLiteral("viewIncreaseIntensity"), QStringLiteral("&Increase Intensity"),
        forPlugins(IPluginItemIntensity_iid, &IPluginItemIntensity::increaseIntensity));
    add(view, QStringLiteral("viewDecreaseIntensity"), QStringLiteral("&Decrease Intensity"),
        forPlugins(IPluginItemIntensity_iid, &IPluginItemIntensity::decreaseIntensity));
    view->addSeparator();
    add(view, QStringLiteral("viewRestoreAllCuts"), QStringLiteral("&Restore All Cuts"),
        forPlugins(IPluginItemCuts_iid, &IPluginItemCuts::restoreAllCuts));
    view->addSeparator();
    QMenu* docks = view->addMenu(QStringLiteral("Doc&ks"));
    docks->setObjectName(QStringLiteral("menuDocks"));
    connect(docks, &QMenu::aboutToShow, this, [this, docks] { fillDocksMenu(docks); });

    QMenu* modes = menuBar()->addMenu(QStringLiteral("&Mode"));
    modes->setObjectName(QStringLiteral("menuMode"));
    m_modeGroup = new QActionGroup(this);
    for (const HostMode& m : kModes) {
        auto* a = new QAction(QString::fromLatin1(m.text), m_modeGroup);
        a->setObjectName(QString::fromLatin1(m.name));
        a->setCheckable(true);
        a->setData(m.id ? QUuid(m.id) : QUuid());
        connect(a, &QAction::triggered, this, [this, a] { chooseMouseMode(a->data().toUuid()); });
        modes->addAction(a);
    }
    m_modeGroup->actions().first()->setChecked(true);
    fillDocksMenu(docks);
    m_ui->giveMenusTheirOwnKeys();
}

void LumatraWindow::fillDocksMenu(QMenu* docks)
{
    docks->clear();
    for (TPluginDockWidgetFactory* f : m_docks->factories())
        for (const QString& name : factoryDockNames(f)) {
            const QString title = factoryDockTitle(f, name);
            QAction* a = docks->addAction(title.isEmpty() ? name : title);
            a->setCheckable(true);
            a->setChecked(isDockVisible(name));
            connect(a, &QAction::toggled, this, [this, name](bool on) { showDock(name, on); });
        }
    giveEntriesTheirOwnKeys(docks->actions());
}

void LumatraWindow::refreshNow()
{
    m_ui->applyStates(m_modules.plugins());
    for (QAction* a : m_modeGroup->actions())
        if (a->data().toUuid() == m_mouseMode)
            a->setChecked(true);
    m_docks->refreshAll(activeItem());
    // The plug-ins' new log lines join the script output and the host's
    // messages (replacing the text with the log would drop those).
    if (m_logView)
        m_logView->appendNewLogLines(hostLogBuffer());
}

// ---- docks and actions -----------------------------------------------------

QDockWidget* LumatraWindow::dock(const QString& name) const
{
    return m_docks->dock(name);
}

void LumatraWindow::showDock(const QString& name, bool show)
{
    // Shown, it is refreshed with the others, once.
    if (m_docks->setVisible(name, show))
        refreshState();
}

bool LumatraWindow::isDockVisible(const QString& name)
{
    return m_docks->isVisible(name);
}

WPluginDockWidget* LumatraWindow::dockByName(const QString& name)
{
    return m_docks->pluginDock(name);
}

void LumatraWindow::refreshDock(const QString& name)
{
    m_docks->refresh(name, activeItem());
}

void LumatraWindow::addFactory(TPluginDockWidgetFactory* factory)
{
    m_docks->addFactory(factory);
}

QAction* LumatraWindow::action(const QString& name) const
{
    return m_ui->action(name);
}

void LumatraWindow::registerAction(QAction* action, const QString& caption)
{
    m_ui->registerAction(action, caption);
}

QAction* LumatraWindow::actionByName(const QString& name)
{
    return action(name);
}

// ---- mouse modes, events, context menu -------------------------------------

void LumatraWindow::chooseMouseMode(const QUuid& mode)
{
    if (m_mouseMode != mode) {
        for (QObject* p : m_modules.plugins())
            if (auto* e = pluginInterface<IPluginEvent>(p, IPluginEvent_iid))
                e->mouseModeLeft();
    }
    m_mouseMode = mode;
    for (QObject* p : m_modules.plugins())
        if (auto* e = pluginInterface<IPluginEvent>(p, IPluginEvent_iid))
            e->setMouseMode(mode, 0, 0);
    if (m_view && m_cursors.isEmpty())
        m_view->unsetCursor();
    // Chosen from a menu or by a key, with the pointer elsewhere: no hover
    // mark where the pointer last was.
    if (m_view && !m_view->underMouse())
        pointerLeftView();
    refreshState();
}

void LumatraWindow::pointerLeftView()
{
    // Not in a drag: the plug-ins keep their drag state until the release.
    if (m_view->drag() || QApplication::mouseButtons() != Qt::NoButton)
        return;
    // A move far off the page, where no plot is: the marks go with it.
    const QPoint nowhere(-100000, -100000);
    QMouseEvent away(QEvent::MouseMove, nowhere, m_view ? m_view->mapToGlobal(nowhere) : nowhere, Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    for (QObject* p : m_modules.plugins())
        if (auto* e = pluginInterface<IPluginEvent>(p, IPluginEvent_iid))
            e->handleEvent(&away);
    if (m_view)
        m_view->update();
}

void LumatraWindow::viewEvent(QEvent* event)
{
    // A press may make another plot current and select its item: the docks
    // follow once.
    RefreshOnce once(m_refresh);
    bool handled = false;
    for (QObject* p : m_modules.plugins()) {
        auto* e = pluginInterface<IPluginEvent>(p, IPluginEvent_iid);
        if (e && e->handleEvent(event)) {
            handled = true;
            break;
        }
    }
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse) {
        // A wheel turn or key no plug-in took goes on to the scroll area
        // around the view, which scrolls the page.
        if (!handled && (event->type() == QEvent::Wheel || event->type() == QEvent::KeyPress ||
                         event->type() == QEvent::KeyRelease))
            event->ignore();
        return;
    }
    const QPointF pagePoint = m_view->onPage(mouse->pos());
    // The cursor of the plug-in serving the current mode over the item.
    if (m_cursors.isEmpty() && m_view) {
        TCanvasItem* under = m_page->itemAt(pagePoint);
        int id = 0;
        for (QObject* p : m_modules.plugins()) {
            auto* e = pluginInterface<IPluginEvent>(p, IPluginEvent_iid);
            TPluginCursor cursor;
            if (e && e->supportsMouseMode(0, under, cursor)) {
                id = cursor.id;
                break;
            }
        }
        if (id)
            m_view->setCursor(cursorShapeForId(id));
        else
            m_view->unsetCursor();
    }
    // A drag of the selected items (Select mode): they follow the pointer
    // once it has moved the platform's drag distance, and are moved for
    // good, as one step, at the release.
    if (!m_moving.isEmpty()) {
        if (event->type() == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
            if (!m_moveStarted &&
                (mouse->pos() - m_movePress).manhattanLength() >= QApplication::startDragDistance())
                m_moveStarted = true;
            if (m_moveStarted) {
                // Cut where the items were at the press: the offset so far
                // is taken back first, so the items follow the pointer up
                // to the page's edge and stay there.
                const QPointF wanted = QPointF(mouse->pos() - m_movePress) / m_view->scale();
                const QPointF to = m_moved + m_placement.onPageOffset(m_moving, wanted - m_moved);
                const QPointF step = to - m_moved;
                for (TCanvasItem* i : m_moving)
                    i->moveBy(step.x(), step.y());
                m_moved = to;
                if (m_view)
                    m_view->update();
            }
            return;
        }
        if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            finishItemDrag();
            return;
        }
    }
    if (handled)
        return;
    if (event->type() == QEvent::MouseButtonPress && m_mouseMode.isNull()) {
        TCanvasItem* under = m_page->itemAt(pagePoint);
        // A press on a selected item keeps the selection, to drag it whole.
        if ((mouse->button() == Qt::LeftButton && !(under && m_selection.contains(under))) ||
            (under && !m_selection.contains(under))) {
            setSelectedItems(under ? TCanvasItemList(under) : TCanvasItemList());
            refreshState();
        }
        if (mouse->button() == Qt::LeftButton && under) {
            m_moving = m_page->actedOn(m_selection);
            m_movePress = mouse->pos();
            m_moved = QPointF();
            m_moveStarted = false;
        }
        if (mouse->button() == Qt::RightButton)
            showContextMenu(mouse->pos());
    } else if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) {
        showContextMenu(mouse->pos());
    } else if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
        if (TCanvasItem* under = m_page->itemAt(pagePoint))
            showItemProperties(under);
    }
}

void LumatraWindow::dropItemDrag()
{
    const TCanvasItemList items = m_moving;
    const QPointF moved = m_moved;
    m_moving.clear();
    m_moved = QPointF();
    m_moveStarted = false;
    for (TCanvasItem* i : items)
        i->moveBy(-moved.x(), -moved.y());
    if (m_view && !moved.isNull())
        m_view->update();
}

void LumatraWindow::finishItemDrag()
{
    // The items leaving the page left the drag (pageItemLeft): the rest go
    // back where the drag found them, then are moved as one step.
    const TCanvasItemList items = m_moving;
    const QPointF moved = m_moved;
    dropItemDrag();
    if (!moved.isNull())
        moveItems(items, moved);
}

void LumatraWindow::showContextMenu(const QPoint& viewPosition)
{
    QString name;
    for (QObject* p : m_modules.plugins()) {
        auto* actions = pluginInterface<IPluginActions>(p, IPluginActions_iid);
        if (actions)
            name = actions->contextMenu(viewPosition);
        if (!name.isEmpty())
            break;
    }
    refreshState();
    QMenu* menu = m_ui->contextMenu(name);
    if (!menu)
        return;
    m_contextMenu = menu;
    // popup, not exec: a batch run never waits in a menu.
    menu->popup(m_view ? m_view->mapToGlobal(viewPosition) : viewPosition);
}

// ---- item properties -------------------------------------------------------

void LumatraWindow::showItemProperties(TCanvasItem* item)
{
    if (!item)
        return;
    auto* maker = pluginInterface<IPluginCanvasItem>(m_pluginsById.value(item->pluginId()).data(),
                                                     IPluginCanvasItem_iid);
    if (TCommand* command = editItemProperties(this, maker, item, [this, item] { return m_page->holds(item); }))
        executeCommand(command);
}

// ---- file dialogs ----------------------------------------------------------

void LumatraWindow::importFileDialog()
{
    const QString path = m_import->choose(this);
    QString error;
    if (!path.isEmpty() && !importFile(path, error))
        QMessageBox::warning(this, QStringLiteral("Import"), QStringLiteral("%1: %2").arg(path, error));
}

void LumatraWindow::openFileDialog()
{
    if (!settleUnsavedChanges())
        return;
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QString(),
                                                      QStringLiteral("Lumatra documents (*.lmd);;All files (*)"));
    QString error;
    if (!path.isEmpty() && !openDocument(path, error))
        QMessageBox::warning(this, QStringLiteral("Open"), QStringLiteral("%1: %2").arg(path, error));
}

bool LumatraWindow::saveFileDialog()
{
    // A name typed without an extension gets the document's, so that the
    // Open dialog's filter lists what was saved.
    QFileDialog dialog(this, QStringLiteral("Save As"), documentPath(), QStringLiteral("Lumatra documents (*.lmd)"));
    dialog.setObjectName(QStringLiteral("saveAsDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("lmd"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString path = dialog.selectedFiles().first();
    QString error;
    if (path.isEmpty())
        return false;
    if (saveDocument(path, error))
        return true;
    if (!error.isEmpty())  // empty: the user kept another program's save
        QMessageBox::warning(this, QStringLiteral("Save"), QStringLiteral("%1: %2").arg(path, error));
    return false;
}

// ---- copy --------------------------------------------------------------------

void LumatraWindow::copyFocused()
{
    QWidget* focus = QApplication::focusWidget();
    const QString dock = m_docks->holding(focus);
    if (!dock.isEmpty()) {
        // The dock's table copies through its own action.
        QAction* copy = action(dock + QStringLiteral("::action_CopyToClipboard"));
        if (copy && copy->isEnabled())
            copy->trigger();
        return;
    }
    if (m_view && focus && (focus == m_view || focus->isAncestorOf(m_view)))
        copySelectedItems();
}

void LumatraWindow::copySelectedItems()
{
    // The selected items as a document of their own (the item records the
    // documents keep), and their picture at the page's resolution, as far
    // as they are on the page.
    const TCanvasItemList items = m_page->actedOn(m_selection);
    QRect covered;
    for (TCanvasItem* item : items)
        covered |= item->boundingRect();
    if (items.isEmpty())
        return;
    QByteArray bytes;
    QString error;
    if (!m_document->bytesOf(items, bytes, error)) {
        appendLog(QStringLiteral("Copy: nothing copied: %1").arg(error));
        return;
    }
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kItemsMimeType), bytes);
    covered &= m_page->rect().adjusted(-1, -1, 1, 1);
    if (!covered.isEmpty()) {
        QImage image(covered.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.translate(-covered.topLeft());
        for (TCanvasItem* item : items)
            item->draw(painter);
        painter.end();
        mime->setImageData(image);
    }
    QApplication::clipboard()->setMimeData(mime);
}

// ---- state dump ------------------------------------------------------------

QJsonObject LumatraWindow::stateDump()
{
    refreshState();
    QJsonObject state;
    state.insert(QStringLiteral("document"), documentPath());
    state.insert(QStringLiteral("window"), QJsonArray{width(), height()});

    QJsonArray loaded;
    for (QObject* p : m_modules.plugins()) {
        QJsonObject o;
        if (auto* info = pluginInterface<IPluginInfo>(p, IPluginInfo_iid)) {
            o.insert(QStringLiteral("name"), info->name());
            o.insert(QStringLiteral("id"), info->id().toString());
        }
        loaded.append(o);
    }
    state.insert(QStringLiteral("plugins"), loaded);
    QJsonObject nmr;
    nmr.insert(QStringLiteral("loaded"), m_modules.nmrLibraryLoaded());
    nmr.insert(QStringLiteral("hostObject"), m_modules.nmrLibraryLoaded() ? QStringLiteral("lumatrahost") : QString());
    state.insert(QStringLiteral("nmrLibrary"), nmr);

    QJsonArray visible, tables;
    QJsonObject rows;
    for (auto it = m_docks->docks().constBegin(); it != m_docks->docks().constEnd(); ++it) {
        if (!it.value()->isHidden())
            visible.append(it.key());
        rows.insert(it.key(), rowsOf(it.value()->widget()));
    }
    state.insert(QStringLiteral("visibleDocks"), visible);
    state.insert(QStringLiteral("tableRows"), rows);

    QJsonArray history, redo;
    for (const QString& n : undoHistory())
        history.append(n);
    for (int i = m_undo->index(); i < m_undo->count(); ++i)
        redo.append(m_undo->command(i)->text());
    state.insert(QStringLiteral("undoHistory"), history);
    state.insert(QStringLiteral("redoHistory"), redo);

    QJsonObject actions;
    for (auto it = m_ui->actions().constBegin(); it != m_ui->actions().constEnd(); ++it) {
        QJsonObject a;
        a.insert(QStringLiteral("enabled"), it.value()->isEnabled());
        a.insert(QStringLiteral("checked"), it.value()->isChecked());
        actions.insert(it.key(), a);
    }
    state.insert(QStringLiteral("actions"), actions);
    state.insert(QStringLiteral("mouseMode"), m_mouseMode.isNull() ? QString() : m_mouseMode.toString());

    QJsonArray items;
    for (TCanvasItem* item : m_page->itemsByZ()) {
        QJsonObject o;
        o.insert(QStringLiteral("type"), item->rtti());
        o.insert(QStringLiteral("typeName"), item->type());
        o.insert(QStringLiteral("subtype"), item->subtype());
        o.insert(QStringLiteral("plugin"), item->pluginId().toString());
        o.insert(QStringLiteral("selected"), m_selection.contains(item));
        const QRectF r = item->geometry().boundingRect();
        o.insert(QStringLiteral("rect"), QJsonArray{r.x(), r.y(), r.width(), r.height()});
        QByteArray data;
        {
            TDataStream s(&data, QIODevice::WriteOnly);
            item->writePluginData(s);
        }
        o.insert(QStringLiteral("pluginDataBytes"), data.size());
        o.insert(QStringLiteral("pluginDataSha1"),
                 QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex()));
        const QJsonArray plots = m_script->plotsOf(item);
        if (!plots.isEmpty())
            o.insert(QStringLiteral("plots"), plots);
        items.append(o);
    }
    state.insert(QStringLiteral("items"), items);
    return state;
}

}  // namespace lumatra
