// The window as host of its plug-ins (IPluginHost), its page and its
// document steps. Menus, docks, the state dump and the properties dialog
// are in hostui.cpp.
#include "hostwindow.h"

#include "dataproclib.h"
#include "document.h"
#include "hostitems.h"
#include "hostpeers.h"
#include "importreasons.h"
#include "ksfiles.h"
#include "iplugins.h"
#include "itemrecord.h"
#include "logview.h"
#include "pageview.h"
#include "reportlayout.h"
#include "scripthost.h"
#include "systemreason.h"
#include "tdatastream.h"
#include "tpluginlog.h"
#include "plugindocks.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPluginLoader>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QSet>
#include <QUndoStack>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace lumatra {

namespace {

// `path` made absolute below the current folder, its ".." and links left
// to the file system. QFileInfo's absolute path folds "link/.." away
// lexically, which names another file when the link leads elsewhere:
// the document's next save would replace that file.
QString absoluteDocumentPath(const QString& path)
{
    return QFile::decodeName(QByteArray::fromStdString(ks::absolutePath(QFile::encodeName(path).toStdString())));
}

// Owns the TCommands of one step on the undo stack: the first redo runs
// the command and records its history; later ones restore them, in order;
// undo takes them back out, newest first. The commands of one kind that
// one drag on the view gives (a pan shifts on every move) merge into one
// step. A command that is not done after its first run found nothing to do
// (a composition the calculator refused): it is no step, the stack drops
// it, so that Undo never names what did not happen and the document stays
// as it was. Its caller may still read it (why it was refused): it goes to
// `spent`, which the window empties before the next command.
class CommandAdapter : public QUndoCommand {
public:
    CommandAdapter(TCommand* command, THistoryContext* history, int drag, QList<TCommand*>* spent)
        : QUndoCommand(QString::fromLatin1(command->name)),
          m_commands{command},
          m_history(history),
          m_drag(drag),
          m_spent(spent)
    {
    }
    ~CommandAdapter() override { release(); }

    void redo() override
    {
        for (TCommand* c : m_commands) {
            c->redo();
            if (!m_first)
                c->restoreHistory(m_history);
            else if (c->isDone())
                c->recordHistory(m_history);
            else
                setObsolete(true);
        }
        m_first = false;
    }
    void undo() override
    {
        for (auto it = m_commands.crbegin(); it != m_commands.crend(); ++it) {
            (*it)->undo();
            (*it)->removeHistory(m_history);
        }
    }
    int id() const override { return m_drag > 0 ? kDragStep : -1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        auto* next = static_cast<CommandAdapter*>(const_cast<QUndoCommand*>(other));
        if (next->m_drag != m_drag || next->text() != text() || next->isObsolete())
            return false;
        // Done already: its first redo ran when it was pushed.
        m_commands += next->m_commands;
        next->m_commands.clear();
        return true;
    }
    // Deletes the commands now, newest first (the window drops its
    // commands newest first).
    void release()
    {
        while (!m_commands.isEmpty()) {
            TCommand* c = m_commands.takeLast();
            if (isObsolete() && m_spent)
                m_spent->append(c);
            else
                delete c;
        }
    }

private:
    static constexpr int kDragStep = 1;
    QList<TCommand*> m_commands;
    THistoryContext* m_history;
    int m_drag;
    QList<TCommand*>* m_spent;
    bool m_first = true;
};

// The bytes of an input file (all for a `limit` of -1, at most what a
// document holds); false with the reason for a missing, unreadable or
// non-regular file (a folder, a pipe that never ends, a device such as
// /dev/zero that reads for ever), for one larger than `limit`: its first
// bytes alone would read as a whole SD file whose later records are not
// there, and for a read that failed part way, whose bytes so far would
// read as a whole script, or as a damaged document that is not.
bool readInput(const QString& path, qint64 limit, QByteArray& bytes, QString& error)
{
    bytes.clear();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno == ENOENT ? QStringLiteral("no such file") : systemReason(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISREG(st.st_mode) ? systemReason(errno) : QStringLiteral("not a regular file");
        ::close(fd);
        return false;
    }
    const qint64 most = limit < 0 ? kMaxDocumentBytes : limit;
    const auto tooLarge = [&] {
        ::close(fd);
        error = limit < 0                ? QStringLiteral("larger than 2 GiB, more than a document holds")
                : limit % (1 << 20) == 0 ? QStringLiteral("larger than %1 MiB").arg(limit >> 20)
                                         : QStringLiteral("larger than %1 bytes").arg(limit);
        return false;
    };
    if (st.st_size > most)
        return tooLarge();
    QByteArray read;
    read.reserve(int(std::max<qint64>(st.st_size, 0)));
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = systemReason(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        if (read.size() + qint64(n) > most)  // grown since
            return tooLarge();
        read.append(chunk, int(n));
    }
    ::close(fd);
    bytes = read;
    return true;
}

// The one ownership rule of the host's commands that take items on or off
// the page: an item off the page belongs to the command that took it off,
// while the command is in the state that has it off (a delete done, a
// placement undone), and that command deletes it when it goes. In the
// other state the page, or a later command, owns the items, and the
// command never touches them again: the stack drops its commands newest
// first, so a later owner may already have deleted them.
class PageItemsCommand : public TCommand {
public:
    ~PageItemsCommand() override
    {
        if (isDone() == m_offWhenDone)
            for (TCanvasItem* i : m_items)
                if (!i->canvas())
                    delete i;
    }

protected:
    PageItemsCommand(const char* name, LumatraWindow& host, const TCanvasItemList& items, bool offWhenDone)
        : TCommand(name), m_host(host), m_items(items), m_offWhenDone(offWhenDone)
    {
    }
    void takeOff()
    {
        // Leaving the page takes them out of the selection too.
        for (TCanvasItem* i : m_items)
            i->setCanvas(nullptr);
        m_host.itemsChanged();
    }

    LumatraWindow& m_host;
    const TCanvasItemList m_items;

private:
    const bool m_offWhenDone;
};

// The host's own undoable step that puts items of its peers on the page (a
// table's report made by the drawing tools): redo places them on top,
// undo takes them off the page again; the selection stays as the user
// left it, so the docks go on showing the item reported on.
class PlaceItemsCommand : public PageItemsCommand {
public:
    PlaceItemsCommand(LumatraWindow& host, const TCanvasItemList& items)
        : PageItemsCommand("Create Item", host, items, false)
    {
    }
    void doRedo() override
    {
        m_host.addPageItems(m_items, false);
        m_host.itemsChanged();
    }
    void doUndo() override { takeOff(); }
};

// Moves page items by an offset, as one step: each item of a plug-in by
// the geometry command its own geometry bag gives (the plug-in's command,
// which knows how its item moves), the host's own items directly.
class MoveItemsCommand : public TCommand {
public:
    struct Move {
        TCanvasItem* item;
        TCommand* pluginCommand;  // null: moved by the host
    };
    MoveItemsCommand(LumatraWindow& host, const QList<Move>& moves, const QPointF& by)
        : TCommand("Move Items"), m_host(host), m_moves(moves), m_by(by)
    {
    }
    ~MoveItemsCommand() override
    {
        for (const Move& m : m_moves)
            delete m.pluginCommand;
    }
    void doRedo() override
    {
        for (const Move& m : m_moves) {
            if (m.pluginCommand)
                m.pluginCommand->redo();
            else
                m.item->moveBy(m_by.x(), m_by.y());
        }
        m_host.itemsChanged();
    }
    void doUndo() override
    {
        for (auto it = m_moves.crbegin(); it != m_moves.crend(); ++it) {
            if (it->pluginCommand)
                it->pluginCommand->undo();
            else
                it->item->moveBy(-m_by.x(), -m_by.y());
        }
        m_host.itemsChanged();
    }

private:
    LumatraWindow& m_host;
    QList<Move> m_moves;
    QPointF m_by;
};

// Takes items off the page as one step; undo puts them back at their
// place in the stacking order, selected again.
class DeleteItemsCommand : public PageItemsCommand {
public:
    DeleteItemsCommand(LumatraWindow& host, const TCanvasItemList& items)
        : PageItemsCommand("Delete Items", host, items, true)
    {
    }
    void doRedo() override { takeOff(); }
    void doUndo() override
    {
        for (TCanvasItem* i : m_items)
            i->setCanvas(m_host.canvas());
        m_host.setSelectedItems(m_items);
        m_host.itemsChanged();
    }
};

}  // namespace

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
    if (std::isfinite(item->z()))
        m_top = std::max(m_top, item->z());
    m_host.pageItemJoined(item);
}

void PageCanvas::removeItem(QtCanvasItem* item)
{
    QtCanvas::removeItem(item);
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
    : m_page(std::make_unique<PageCanvas>(*this, kPageWidth, kPageHeight))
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
    for (QObject* plugin : m_plugins) {
        if (auto* info = pluginInterface<IPluginInfo>(plugin, IPluginInfo_iid))
            info->deactivate();
        qDeleteAll(m_scriptObjects);
        m_scriptObjects.clear();
        delete plugin;
    }
    m_plugins.clear();
    // The modules stay loaded: objects of theirs (meta-types, the log's
    // categories) may be reached until the process ends.
    qDeleteAll(m_loaders);
    delete m_molecule;
    delete m_drawing;
    if (m_nmr)
        m_nmr->release();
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
    if (m_documentPath.isEmpty())
        return saveFileDialog();
    QString error;
    if (saveDocument(m_documentPath, error))
        return true;
    if (!error.isEmpty())  // empty: the user kept another program's save
        QMessageBox::warning(this, QStringLiteral("Save"), QStringLiteral("%1: %2").arg(m_documentPath, error));
    return false;
}

// ---- steps -----------------------------------------------------------------

bool LumatraWindow::loadPlugin(const QString& path, QString& error)
{
    if (!QFileInfo::exists(path)) {
        error = QStringLiteral("no such plug-in module");
        return false;
    }
    auto* loader = new QPluginLoader(path);
    QObject* object = loader->instance();
    if (!object) {
        error = loader->errorString();
        delete loader;
        return false;
    }
    auto* info = pluginInterface<IPluginInfo>(object, IPluginInfo_iid);
    if (!info) {
        error = QStringLiteral("the module's object is no plug-in of this host");
        delete loader;
        return false;
    }
    m_loaders.append(loader);
    m_plugins.append(object);
    m_pluginsById.insert(info->id(), object);
    if (!m_mass)
        m_mass = object;
    info->registerPlugin(this);
    info->activate();
    buildPluginUi(object);
    m_script->update();
    refreshState();
    return true;
}

void LumatraWindow::loadNmrLibrary(const QString& path)
{
    if (m_nmr || !QFileInfo::exists(path))
        return;
    m_nmrHandle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_nmrHandle) {
        appendLog(QStringLiteral("NMR library %1 not loaded: %2").arg(path, QString::fromLocal8Bit(dlerror())));
        return;
    }
    using Setup = IDataProcLib* (*)(IDataProcHost*);
    auto setup = reinterpret_cast<Setup>(dlsym(m_nmrHandle, "setupDataProcLib"));
    if (setup)
        m_nmr = setup(&m_nmrHost);
    appendLog(m_nmr ? QStringLiteral("NMR library %1 set up with the host object").arg(path)
                    : QStringLiteral("NMR library %1 has no usable setupDataProcLib").arg(path));
}

bool LumatraWindow::importFile(const QString& path, QString& error)
{
    const QFileInfo file(path);
    // Permissions, not the format, keep such a file from every converter.
    error = permissionReason(path);
    if (!error.isEmpty())
        return false;
    if (!file.exists()) {
        error = QStringLiteral("no such file or folder");
        return false;
    }
    // What the import puts on the page is gathered (takeItems), so that a
    // failed import can take it back and leave the document as it was.
    const TCanvasItemList selected = m_selection;
    TCanvasItemList taken;
    m_importTaken = &taken;
    int result = 50;
    clearProbeFailure();
    for (QObject* plugin : m_plugins) {
        auto* import = pluginInterface<IPluginImport>(plugin, IPluginImport_iid);
        if (!import)
            continue;
        QStringList imported;
        // Direct: a file the user chose, taken as it is.
        result = import->importFile(file.absoluteFilePath(), 0, QString(), true, imported);
        if (result != 50)
            break;
    }
    m_importTaken = nullptr;
    refreshState();
    if (result == 50) {
        const QString unread = probeFailureReason();
        error = deniedEntryReason(path);
        if (error.isEmpty())
            error = unread;
        if (error.isEmpty())
            error = noConverterReason();
        return false;
    }
    if (result < 0) {
        error = QStringLiteral("the import failed (code %1)").arg(result);
        return false;
    }
    // A provider may accept a dataset and then fail to read it: the mass
    // plug-in still makes its item, one without data. The user asked for
    // the data, so the step fails with the provider's reason, and the item
    // leaves the page again (its dataset entry with it, so that a later
    // import of the mended file opens it afresh). The same for a dataset
    // without a mass spectrum (a raw file of detector traces): the mass
    // plug-in shows mass data only, and its item would show nothing.
    TCanvasItemList unread, withoutSpectra;
    for (TCanvasItem* item : taken) {
        const ScriptHost::DatasetHeld held = m_script->datasetHeld(item);
        if (held == ScriptHost::DatasetNotRead)
            unread.append(item);
        else if (held == ScriptHost::NoMassSpectra)
            withoutSpectra.append(item);
    }
    if (!unread.isEmpty() || !withoutSpectra.isEmpty()) {
        error = !unread.isEmpty() ? unreadableDatasetReason(file.absoluteFilePath())
                                  : QStringLiteral("the dataset holds no mass spectra");
        deletePageItems(unread + withoutSpectra, selected);
        return false;
    }
    return true;
}

bool LumatraWindow::addMolecule(const QString& path, QString& error)
{
    // Molfiles are small; anything past a megabyte is no molfile.
    QByteArray text;
    if (!readInput(path, 1 << 20, text, error))
        return false;
    // An SD file makes an item per record that reads; the others are
    // named on standard error and in the log, as a script's errors are.
    QStringList skipped;
    const QList<HostMoleculeItem*> items = m_molecule->itemsFromMolfile(text, skipped, error);
    if (items.isEmpty()) {
        error = QStringLiteral("not a molfile this host reads: %1").arg(error);
        return false;
    }
    for (const QString& record : skipped) {
        const QString line = QStringLiteral("%1: skipped %2").arg(path, record);
        std::fprintf(stderr, "lumatra: %s\n", ks::printableText(line.toLocal8Bit().toStdString()).c_str());
        appendLog(line);
    }
    for (HostMoleculeItem* item : items) {
        // Placed before it is shown: shown first, it would enter the chunks
        // where it was made, and leave them again by searching every item
        // stacked there (all of them, on a page that holds no more).
        item->hide();
        m_page->placeNewItems(QtCanvasItemList() << item);
        item->setCanvas(m_page.get());
        placeClear(TCanvasItemList(item));
        item->show();
        keepPlaced(TCanvasItemList(item));
    }
    itemsChanged();
    return true;
}

TCanvasItem* LumatraWindow::makeItem(int type, const QUuid& pluginId)
{
    if (pluginId == m_molecule->id())
        return type == MoleculeItemType ? m_molecule->emptyItem() : nullptr;
    if (pluginId == m_drawing->id()) {
        if (type != TextItemType)
            return nullptr;
        auto* item = new HostTextItem(QString(), QString(), QString(), QRectF(0, 0, 1200, 600));
        item->setOwnerPlugin(m_drawing);
        return item;
    }
    auto* maker = pluginInterface<IPluginCanvasItem>(m_pluginsById.value(pluginId).data(), IPluginCanvasItem_iid);
    return maker ? maker->createItem(type) : nullptr;
}

bool LumatraWindow::openDocument(const QString& path, QString& error)
{
    // Taken before the bytes are read: a save that comes in between reads
    // as a change later, never the other way round.
    const FileIdentity identity = fileIdentity(path);
    QByteArray bytes;
    if (!readInput(path, -1, bytes, error) || !openDocumentData(bytes, error))
        return false;
    m_documentPath = absoluteDocumentPath(path);
    m_documentIdentity = identity;
    return true;
}

bool LumatraWindow::openDocumentData(const QByteArray& bytes, QString& error)
{
    DocumentData data;
    if (!parseDocument(bytes, data, error))
        return false;
    TCanvasItemList made;
    int skipped = 0;
    QStringList unread;
    for (int n = 0; n < data.items.size(); ++n) {
        const DocumentItem& entry = data.items.at(n);
        TCanvasItem* item = makeItem(entry.type, entry.pluginId);
        if (!item) {
            ++skipped;
            continue;
        }
        QByteArray record = entry.record;
        TDataStream s(&record, QIODevice::ReadOnly);
        item->read(s);
        if (!s.ok()) {
            delete item;
            qDeleteAll(made);
            error = QStringLiteral("damaged document: the record of item %1 (type %2) does not read")
                        .arg(n + 1)
                        .arg(entry.type);
            return false;
        }
        made.append(item);
        if (auto* molecule = dynamic_cast<HostMoleculeItem*>(item); molecule && !molecule->unreadMolfile().isEmpty())
            unread.append(QStringLiteral("the molfile of item %1 does not read (%2): it shows no atoms and keeps "
                                         "the text")
                              .arg(n + 1)
                              .arg(molecule->unreadMolfile()));
    }
    clearDocument();
    addPageItems(made, false);
    if (skipped)
        appendLog(QStringLiteral("%1 items of kinds no loaded plug-in makes were skipped").arg(skipped));
    for (const QString& line : unread)
        appendLog(line);
    itemsChanged();
    // Shown from its top, as at a fresh start, not where the previous
    // document was scrolled to.
    if (auto* scroll = qobject_cast<QScrollArea*>(centralWidget())) {
        scroll->horizontalScrollBar()->setValue(0);
        scroll->verticalScrollBar()->setValue(0);
    }
    return true;
}

bool LumatraWindow::documentBytesOf(const TCanvasItemList& items, QByteArray& bytes, QString& error) const
{
    DocumentData data;
    data.pageWidth = m_page->width();
    data.pageHeight = m_page->height();
    for (TCanvasItem* item : items) {
        DocumentItem entry;
        entry.type = item->rtti();
        entry.pluginId = item->pluginId();
        TDataStream s(&entry.record, QIODevice::WriteOnly);
        writeItemRecord(s, *item);
        if (!s.ok()) {
            error = QStringLiteral("the record of item %1 (type %2) is too large for a document")
                        .arg(data.items.size() + 1)
                        .arg(entry.type);
            return false;
        }
        data.items.append(entry);
    }
    return serializeDocument(data, bytes, error);
}

bool LumatraWindow::saveDocument(const QString& path, QString& error)
{
    // Another program's save since this window read or wrote the file
    // would be lost without a word: two windows on one document.
    const QString absolute = absoluteDocumentPath(path);
    if (absolute == m_documentPath && m_documentIdentity.exists) {
        const FileIdentity now = fileIdentity(path);
        if (now.exists && now != m_documentIdentity && !overwriteChangedFile(path)) {
            error = m_batch ? QStringLiteral("changed by another program") : QString();
            return false;
        }
    }
    FileIdentity written;
    QByteArray bytes;
    if (!documentBytesOf(m_page->itemsByZ(), bytes, error) || !writeFileAtomically(path, bytes, error, &written))
        return false;
    m_documentPath = absolute;
    m_documentIdentity = written;
    m_undo->setClean();
    return true;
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
    if (!readInput(path, -1, program, error))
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

namespace {

// What an item covers of the page: its rectangle as turned (pens and
// outlines are within the room's margin).
QRectF extentOf(const TCanvasItem* item)
{
    return item->itemMatrix().map(item->geometry()).boundingRect();
}

// A rectangle that may lie on a page: not empty, its coordinates finite.
bool onSomePage(const QRectF& r)
{
    return !r.isEmpty() && std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

// The free area that shows the report largest, at no less than its legible
// scale; empty where none does.
QRectF largestFree(const ReportLayout& report, const PageRoom& room)
{
    QRectF best;
    double largest = 0;
    for (const QRectF& r : room.freeRects()) {
        const double scale = report.fit(r.size()).scale;
        if (scale >= report.legibleScale() * (1 - 1e-9) && scale > largest * (1 + 1e-9)) {
            largest = scale;
            best = r;
        }
    }
    return best;
}

}  // namespace

PageRoom LumatraWindow::pageRoom(const TCanvasItemList& except) const
{
    const QSet<TCanvasItem*> passed(except.begin(), except.end());
    QList<QRectF> taken;
    for (TCanvasItem* i : pageItems())
        if (i->isVisible() && !passed.contains(i))
            taken << extentOf(i);
    return PageRoom(QSizeF(m_page->width(), m_page->height()), taken);
}

const PageRoom& LumatraWindow::placingRoom(const TCanvasItemList& except)
{
    const QSizeF page(m_page->width(), m_page->height());
    bool kept = m_room && m_room->pageSize() == page;
    // It must hold none of them, and every item it does not hold must be
    // one of them.
    for (int n = 0; kept && n < except.size(); ++n)
        kept = !m_roomHolds.contains(except.at(n));
    if (kept && !m_roomPending.isEmpty()) {
        const QSet<const QtCanvasItem*> passed(except.begin(), except.end());
        for (const QtCanvasItem* i : m_roomPending)
            if (!passed.contains(i)) {
                kept = false;
                break;
            }
    }
    if (kept)
        return *m_room;
    const QSet<const QtCanvasItem*> passed(except.begin(), except.end());
    QList<QRectF> taken;
    m_roomHolds.clear();
    m_roomPending.clear();
    for (QtCanvasItem* i : m_page->allItems()) {
        if (i->isVisible() && !passed.contains(i)) {
            taken << extentOf(static_cast<TCanvasItem*>(i));
            m_roomHolds.insert(i);
        } else {
            m_roomPending.insert(i);
        }
    }
    m_room.emplace(page, taken);
    return *m_room;
}

void LumatraWindow::keepPlaced(const TCanvasItemList& items)
{
    if (!m_room)
        return;
    for (TCanvasItem* i : items) {
        if (!i || i->canvas() != m_page.get() || !i->isVisible() || m_roomHolds.contains(i))
            continue;
        // A child's change while placed was told to its parent, which may
        // have changed with it.
        if (!i->parentId().isNull()) {
            dropRoom();
            return;
        }
        m_room->take(extentOf(i));
        m_roomHolds.insert(i);
        m_roomPending.remove(i);
    }
}

void LumatraWindow::dropRoom()
{
    if (m_page)  // null while the page goes
        m_page->forgetTop();
    m_room.reset();
    m_roomHolds.clear();
    m_roomPending.clear();
}

void LumatraWindow::pageItemJoined(const QtCanvasItem* item)
{
    if (m_room)
        m_roomPending.insert(item);
}

void LumatraWindow::pageItemChanged()
{
    if (!m_placing)
        dropRoom();
}

bool LumatraWindow::findRoom(const QSizeF& size, const TCanvasItemList& except, QPointF& at)
{
    return findRoomIn(placingRoom(except), size, at);
}

bool LumatraWindow::findRoomIn(const PageRoom& room, const QSizeF& size, QPointF& at)
{
    if (room.firstFree(size, viewRect(), at) || room.firstFree(size, m_page->rect(), at))
        return true;
    at = room.leastCovered(size);
    return false;
}

void LumatraWindow::placeClear(const TCanvasItemList& items)
{
    // The items' own changes while placed leave the kept room as it is;
    // it takes them at their places when done.
    struct Placing {
        LumatraWindow& w;
        const TCanvasItemList& items;
        explicit Placing(LumatraWindow& window, const TCanvasItemList& placed) : w(window), items(placed)
        {
            ++w.m_placing;
        }
        ~Placing()
        {
            --w.m_placing;
            w.keepPlaced(items);
        }
    } placing(*this, items);
    QRectF group;
    for (TCanvasItem* i : items)
        if (i)
            group |= extentOf(i);
    // Nothing to place, or geometry that is on no page (not finite).
    if (!onSomePage(group))
        return;
    QPointF at = group.topLeft();
    if (placingRoom(items).isFree(group) || findRoom(group.size(), items, at) || shrinkTogether(items, group, at)) {
        const QPointF by = at - group.topLeft();
        for (TCanvasItem* i : items)
            if (i)
                i->moveBy(by.x(), by.y());
        showOnView(group.translated(by));
        return;
    }
    // Together they cover other items wherever they go: each on its own,
    // the ones placed taken for the next. One room for all of them, each
    // taken into it once placed: a room made anew from every item for each
    // would cost the number of items squared.
    QRectF placed;
    PageRoom room = placingRoom(items);
    QSet<TCanvasItem*> done;
    for (TCanvasItem* i : items) {
        if (!i || done.contains(i))
            continue;
        done.insert(i);
        placed |= placeAlone(i, room);
        if (i->isVisible())
            room.take(extentOf(i));
    }
    showOnView(placed);
}

bool LumatraWindow::shrinkTogether(const TCanvasItemList& items, QRectF& group, QPointF& at)
{
    if (items.size() < 2)
        return false;
    // The factor by which every report may shrink, the least legible one's.
    QList<HostTextItem*> reports;
    double least = 0;
    for (TCanvasItem* i : items)
        if (auto* report = dynamic_cast<HostTextItem*>(i)) {
            const QSizeF laidOut = report->laidOutSize();
            if (laidOut.isEmpty() || report->size().isEmpty())
                continue;
            reports << report;
            least = std::max(least, report->report().legibleScale() * laidOut.width() / report->size().width());
        }
    if (reports.isEmpty() || least >= 1)
        return false;
    // The items' rectangle with the reports shrunk by the factor (each
    // from its corner), and whether a free place holds it.
    auto shrunk = [&](double factor) {
        QRectF r;
        for (TCanvasItem* i : items) {
            if (!i)
                continue;
            const QRectF e = extentOf(i);
            r |= reports.contains(dynamic_cast<HostTextItem*>(i)) ? QRectF(e.topLeft(), e.size() * factor) : e;
        }
        return r;
    };
    auto fits = [&](double factor, QPointF& place) { return findRoom(shrunk(factor).size(), items, place); };
    QPointF place;
    if (!fits(least, place))
        return false;
    // Smaller shrinks fit wherever larger ones do: the largest that fits.
    double fitting = least, tooLarge = 1;
    for (int step = 0; step < 12; ++step) {
        const double middle = (fitting + tooLarge) / 2;
        QPointF there;
        if (fits(middle, there)) {
            fitting = middle;
            place = there;
        } else {
            tooLarge = middle;
        }
    }
    for (HostTextItem* report : reports) {
        const double scale = report->size().width() / report->laidOutSize().width() * fitting;
        report->setFitted(FittedReport{report->html(), report->size() * fitting, scale, report->perRow()});
    }
    group = shrunk(1);
    at = place;
    return true;
}

QRectF LumatraWindow::placeAlone(TCanvasItem* item, const PageRoom& room)
{
    const QRectF extent = extentOf(item);
    if (!onSomePage(extent))
        return QRectF();
    QPointF at = extent.topLeft();
    if (!room.isFree(extent) && !findRoomIn(room, extent.size(), at)) {
        auto* report = dynamic_cast<HostTextItem*>(item);
        const QRectF area = report ? largestFree(report->report(), room) : QRectF();
        if (!area.isEmpty()) {
            report->setFitted(fitReport(report->report(), area.size()));
            at = area.topLeft();
        } else {
            if (report)
                report->setFitted(smallestLegible(report->report(), QSizeF(m_page->width(), m_page->height())));
            at = room.leastCovered(extentOf(item).size());
            // Over what it covers: seen whole.
            m_page->placeNewItems(QtCanvasItemList() << item);
        }
    }
    const QRectF now = extentOf(item);
    item->moveBy(at.x() - now.x(), at.y() - now.y());
    return now.translated(at - now.topLeft());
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
    m_documentPath.clear();
    m_documentIdentity = FileIdentity();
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
    const QRectF r = extentOf(item);
    return QRectF(r.topLeft() * m_scale + QPointF(m_origin), r.size() * m_scale);
}

QPointF LumatraWindow::onPageOffset(const TCanvasItemList& items, const QPointF& by) const
{
    QRectF group;
    for (TCanvasItem* i : items)
        if (i)
            group |= extentOf(i);
    if (!onSomePage(group) || !std::isfinite(by.x()) || !std::isfinite(by.y()))
        return QPointF();
    // Each side within the page where the group fits; a group larger than
    // the page keeps its top left corner on it.
    const QRectF page(m_page->rect());
    const auto within = [](double offset, double low, double high, double first, double last) {
        if (low + offset < first)
            offset = first - low;
        if (high + offset > last)
            offset = std::max(last - high, first - low);
        return offset;
    };
    return QPointF(within(by.x(), group.left(), group.right(), page.left(), page.right()),
                   within(by.y(), group.top(), group.bottom(), page.top(), page.bottom()));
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
    const QPointF offset = onPageOffset(moving, by);
    if (moving.isEmpty() || offset.isNull())
        return;
    QList<MoveItemsCommand::Move> moves;
    for (TCanvasItem* i : moving) {
        TCommand* command = nullptr;
        // A plug-in's item (not one of the host's peers): its geometry bag,
        // made by the plug-in, gives the plug-in's command for the change.
        QObject* owner = m_pluginsById.value(i->pluginId()).data();
        TItemProperties* properties = owner && m_plugins.contains(owner) ? i->properties() : nullptr;
        TItemPropertiesBag* bag = properties ? properties->bagOfType(TItemPropertiesBag::Geometry) : nullptr;
        if (bag && bag->bagType() == TItemPropertiesBag::Geometry) {
            auto* geometry = static_cast<TItemPropGeometryBag*>(bag);
            geometry->readFromItem(false);
            const QPointF centre = geometry->centre() + offset;
            // The bag's setters take inches from its origin.
            geometry->setX((centre.x() - geometry->origin().x()) / kPageUnitsPerInch, true);
            geometry->setY((centre.y() - geometry->origin().y()) / kPageUnitsPerInch, true);
            command = geometry->apply(i);
            // A bag that gave none keeps no edit for the next page to see.
            geometry->setChanged(false);
        }
        moves.append({i, command});
    }
    executeCommand(new MoveItemsCommand(*this, moves, offset));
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
    for (QObject* plugin : m_plugins)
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
    // Its cells in the kept room would stay taken.
    if (m_roomHolds.contains(item))
        dropRoom();
    m_roomPending.remove(item);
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
    if (m_importTaken)
        m_importTaken->append(items);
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
