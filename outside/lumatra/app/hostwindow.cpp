// The window as host of its plug-ins (IPluginHost), its page, its
// selection and moves, and the steps main() runs, wired to the units that
// hold their rules. Menus, docks, the state dump and the properties dialog
// are in hostui.cpp.
#include "hostwindow.h"

#include "hostcommands.h"
#include "hostdocument.h"
#include "hostimport.h"
#include "hostitems.h"
#include "hostpeers.h"
#include "iplugins.h"
#include "ksfiles.h"
#include "logview.h"
#include "pageview.h"
#include "scripthost.h"
#include "tdatastream.h"
#include "tpluginlog.h"
#include "plugindocks.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QApplication>
#include <QDockWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QSet>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumatra {

LogLines& hostLogBuffer()
{
    static LogLines lines;
    return lines;
}

// ---- PageCanvas ------------------------------------------------------------

PageCanvas::PageCanvas(LumatraWindow& host, int width, int height)
    : QtCanvas(width, height, kPageChunkSize), m_host(host)
{
}

PageCanvas::~PageCanvas()
{
    deleteAllItems();
}

void PageCanvas::deleteAllItems()
{
    clearChunkItems();
    while (!allItems().isEmpty())
        delete allItems().first();
}

void PageCanvas::setChangedChunk(int column, int row)
{
    QtCanvas::setChangedChunk(column, row);
    m_topKnown = false;
    m_host.pageItemChanged();
    if (validChunk(column, row))
        m_host.chunkChanged(column, row);
}

void PageCanvas::addItem(QtCanvasItem* item)
{
    QtCanvas::addItem(item);
    m_onPage.insert(item);
    if (std::isfinite(item->z()))
        m_top = std::max(m_top, item->z());
    m_host.pageItemJoined(item);
}

void PageCanvas::removeItem(QtCanvasItem* item)
{
    QtCanvas::removeItem(item);
    m_onPage.remove(item);
    m_topKnown = false;
    m_host.forgetItem(item);
}

void PageCanvas::placeNewItems(const QtCanvasItemList& items)
{
    if (!m_topKnown) {
        m_top = 0;
        for (const QtCanvasItem* i : allItems())
            if (std::isfinite(i->z()))
                m_top = std::max(m_top, i->z());
        m_topKnown = true;
    }
    double top = m_top;
    for (QtCanvasItem* i : items) {
        if (!i)
            continue;
        i->setZ(++top);
        i->setOwnerTag(quintptr(this));
        // Only items on the page count (the others count when they join).
        if (i->canvas() == this)
            m_top = std::max(m_top, i->z());
    }
}

void PageCanvas::update()
{
    m_host.afterCanvasUpdate();
}

TCanvasItemList PageCanvas::itemsByZ() const
{
    TCanvasItemList items;
    for (QtCanvasItem* i : allItems())
        items.append(static_cast<TCanvasItem*>(i));
    return items.sortByZ(1);
}

// ---- LumatraWindow ---------------------------------------------------------

LumatraWindow::LumatraWindow()
    : m_page(std::make_unique<PageCanvas>(*this, kPageWidth, kPageHeight)),
      m_placement(*m_page, [this] { return viewRect(); })
{
    setObjectName(QStringLiteral("LumatraWindow"));
    setWindowTitle(QStringLiteral("Lumatra"));
    m_view = new PageView(*this);
    m_view->setMinimumSize(int(m_page->width() * m_scale) + 2 * m_origin.x(),
                           int(m_page->height() * m_scale) + 2 * m_origin.y());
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
    m_drawing = new HostDrawingPeer(*this);
    m_pluginsById.insert(m_molecule->id(), m_molecule);
    m_pluginsById.insert(m_drawing->id(), m_drawing);
    m_import = std::make_unique<HostImport>(*this);
    m_document = std::make_unique<DocumentFile>(*this);

    m_logView = new LogView(this);
    auto* logDock = new QDockWidget(QStringLiteral("Log"), this);
    logDock->setObjectName(QStringLiteral("hostLog"));
    logDock->setWidget(m_logView);
    addDockWidget(Qt::BottomDockWidgetArea, logDock);
    logDock->hide();

    buildHostMenus();
    m_script = std::make_unique<ScriptHost>(*this);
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
    for (QDockWidget* d : m_docks)
        delete d;
    m_docks.clear();
    dropCommands();
    m_selection.clear();
    m_page.reset();
    qDeleteAll(m_scriptObjects);
    m_scriptObjects.clear();
    qDeleteAll(m_contextMenus);
    m_contextMenus.clear();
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
    buildPluginUi(object);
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

TCanvasItemList LumatraWindow::pageItems() const
{
    TCanvasItemList items;
    for (QtCanvasItem* i : m_page->allItems())
        items.append(static_cast<TCanvasItem*>(i));
    return items;
}

void LumatraWindow::placeItems(const TCanvasItemList& items)
{
    if (!items.isEmpty())
        executeCommand(new PlaceItemsCommand(*this, items));
}

void LumatraWindow::placeClear(const TCanvasItemList& items)
{
    if (const std::optional<QRectF> placed = m_placement.placeClear(items))
        showOnView(*placed);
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

void LumatraWindow::showOnView(const QRectF& pageRect)
{
    auto* scroll = qobject_cast<QScrollArea*>(centralWidget());
    if (!scroll || !m_view)
        return;
    const QRect onView =
        QRectF(pageRect.topLeft() * m_scale + QPointF(m_origin), pageRect.size() * m_scale).toAlignedRect();
    const int margin = m_origin.x();
    scroll->ensureVisible(onView.right(), onView.bottom(), margin, margin);
    scroll->ensureVisible(onView.left(), onView.top(), margin, margin);
}

void LumatraWindow::showPageTop()
{
    if (auto* scroll = qobject_cast<QScrollArea*>(centralWidget())) {
        scroll->horizontalScrollBar()->setValue(0);
        scroll->verticalScrollBar()->setValue(0);
    }
}

void LumatraWindow::addPageItems(const TCanvasItemList& items, bool select)
{
    TCanvasItemList added;
    for (TCanvasItem* i : items) {
        if (!i)
            continue;
        if (i->canvas() != m_page.get()) {
            m_page->placeNewItems(QtCanvasItemList() << i);
            i->setCanvas(m_page.get());
        }
        i->show();
        added.append(i);
    }
    if (select && !added.isEmpty())
        setSelectedItems(added);
}

void LumatraWindow::deletePageItems(const TCanvasItemList& items, const TCanvasItemList& select)
{
    // Docks may show one of them: pointed at none first, as when a document
    // closes; the refresh points them at the active item again.
    for (QDockWidget* d : m_docks)
        showItemInDock(d->widget(), nullptr, false);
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
    for (QDockWidget* d : m_docks)
        showItemInDock(d->widget(), nullptr, false);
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

TCanvasItem* LumatraWindow::itemAt(const QPointF& pagePoint) const
{
    const TCanvasItemList items = m_page->itemsByZ();
    for (int i = items.size() - 1; i >= 0; --i)
        if (items.at(i)->isVisible() && items.at(i)->areaPoints().containsPoint(pagePoint, Qt::OddEvenFill))
            return items.at(i);
    return nullptr;
}

QRectF LumatraWindow::itemOnView(const TCanvasItem* item) const
{
    const QRectF r = PagePlacement::extentOf(item);
    return QRectF(r.topLeft() * m_scale + QPointF(m_origin), r.size() * m_scale);
}

TCanvasItemList LumatraWindow::itemsActedOn(const TCanvasItemList& chosen) const
{
    TCanvasItemList items;
    QSet<TCanvasItem*> seen;
    for (TCanvasItem* i : chosen.topLevelItems().withChildItems())
        if (i && i->canvas() == m_page.get() && !seen.contains(i)) {
            seen.insert(i);
            items.append(i);
        }
    return items.sortByZ(1);
}

void LumatraWindow::moveItems(const TCanvasItemList& items, const QPointF& by)
{
    const TCanvasItemList moving = itemsActedOn(items);
    const QPointF offset = m_placement.onPageOffset(moving, by);
    if (moving.isEmpty() || offset.isNull())
        return;
    // A plug-in's item moves by its plug-in's command (not the peers').
    executeCommand(MoveItemsCommand::make(*this, moving, offset, [this](TCanvasItem* i) {
        QObject* owner = m_pluginsById.value(i->pluginId()).data();
        return owner && plugins().contains(owner);
    }));
}

void LumatraWindow::deleteSelectedItems()
{
    const TCanvasItemList items = itemsActedOn(m_selection);
    if (!items.isEmpty())
        executeCommand(new DeleteItemsCommand(*this, items));
}

void LumatraWindow::paintPage(QPainter& painter, const QRectF& pageRect)
{
    for (TCanvasItem* item : m_page->itemsByZ())
        if (item->isVisible() && item->boundingRect().intersects(pageRect.toAlignedRect()))
            item->draw(painter);
    for (QObject* plugin : plugins())
        if (auto* draw = pluginInterface<IPluginDraw>(plugin, IPluginDraw_iid))
            draw->draw(&painter);
    m_page->clearChanges();
}

void LumatraWindow::chunkChanged(int column, int row)
{
    const int k = m_page->chunkSize();
    const QRectF chunk(column * k, row * k, k, k);
    const QRect onView = QRectF(chunk.x() * m_scale + m_origin.x(), chunk.y() * m_scale + m_origin.y(),
                                chunk.width() * m_scale, chunk.height() * m_scale)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1);
    if (m_view)
        m_view->update(onView);
}

void LumatraWindow::afterCanvasUpdate()
{
    if (m_view)
        m_view->update();
}

void LumatraWindow::forgetItem(const QtCanvasItem* item)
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

void LumatraWindow::appendLog(const QString& line)
{
    if (m_logView)
        m_logView->appendLine(line);
}

void LumatraWindow::sayAndLog(const QString& line)
{
    std::fprintf(stderr, "lumatra: %s\n", ks::printableText(line.toLocal8Bit().toStdString()).c_str());
    appendLog(line);
}

// ---- IPluginHost -----------------------------------------------------------

void LumatraWindow::repaintItem(TCanvasItem* item, int)
{
    if (item)
        item->changeChunks();
}

QPoint LumatraWindow::mapPoint(const QPoint& point, int from, int to)
{
    QPointF p(point);
    if (from == 2)
        p += m_origin;
    else if (from == 3)
        p = p * m_scale + QPointF(m_origin);
    if (to == 2)
        p -= m_origin;
    else if (to == 3)
        p = (p - QPointF(m_origin)) / m_scale;
    return p.toPoint();
}

QRectF LumatraWindow::viewRect()
{
    // What the user sees of the page: the view widget as far as the scroll
    // area's viewport shows it (so it follows the scroll position), in page
    // units, without the grey margin around the page. New items the
    // plug-ins place from its corner land in sight and on the page.
    const QRectF page(0, 0, m_page->width(), m_page->height());
    if (!m_view)
        return page;
    QRect shown = m_view->rect();
    if (QWidget* port = m_view->parentWidget())
        shown &= QRect(m_view->mapFrom(port, QPoint(0, 0)), port->size());
    const QRectF onPage = QRectF(QPointF(shown.topLeft() - m_origin) / m_scale, QSizeF(shown.size()) / m_scale) & page;
    // Nothing of the page in sight (a view not laid out yet): the page.
    return onPage.isEmpty() ? page : onPage;
}

THostView LumatraWindow::currentView()
{
    THostView view;
    view.owner = quintptr(m_page.get());
    view.worldMatrix = QTransform(m_scale, 0, 0, m_scale, m_origin.x(), m_origin.y());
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
    RefreshOnce once(*this);
    dropItemDrag();
    dropSpentCommands();
    // A command may change items in ways no chunk tells (off the page).
    dropRoom();
    const QList<QtCanvasItem*> on = m_page->allItems();
    const QSet<QtCanvasItem*> before(on.begin(), on.end());
    m_undo->push(new CommandAdapter(command, &m_history, m_drag, &m_spent));
    TCanvasItemList added;
    for (TCanvasItem* i : pageItems())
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
    return pageItems();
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
    addPageItems(items, true);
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

}  // namespace lumatra
