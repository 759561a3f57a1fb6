// LumatraWindow: the desktop host. One document of one page (a chunked
// canvas that owns its items), a view of the page at its scale, the undo
// stack that owns the plug-ins' commands, docks made by name from the
// plug-ins' factories, actions, menus, tool bars and context menus from
// their UI descriptions, the host's mouse modes, the item properties
// dialog, the molecule and drawing-tools peers, a script engine, and the
// NMR library's host object. It implements IPluginHost for every plug-in
// it loads.
//
// Failures of the steps main() runs (load, import, molecule, open, save,
// script) answer false with a message naming the file and the reason; the
// document and the window stay as they were.
//
// Ownership: the page owns its items; a host step that took items off
// the page (a delete done, a placement undone) owns them while in that
// state; the undo stack owns the commands
// (newest deleted first when the window goes, before the page); the
// history context's records are the window's; named script objects are
// the window's; dock factories and script factories stay the plug-in's.
#pragma once

#include "document.h"
#include "ipluginhost.h"
#include "lumatrahost.h"
#include "pageroom.h"
#include "qtcanvas.h"
#include "tcanvasitem.h"
#include "tcommand.h"

#include <QJsonObject>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QRegion>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>

class IDataProcLib;
class QActionGroup;
class QDockWidget;
#include <QMenu>
class QPluginLoader;
class QUndoStack;

namespace lumatra {

struct DocumentData;
class HostDrawingPeer;
class HostMoleculePeer;
class LogView;
class LumatraWindow;
class PageView;
class ScriptHost;
struct UiDescription;

class LogLines;

// What the host's log object (one per process) holds of the plug-ins'
// lines: the newest, as the Log dock keeps them (logview.h).
LogLines& hostLogBuffer();

// The document's page: owns the items on it (deletes them when it goes),
// tells the window about items leaving it and chunks to repaint.
class PageCanvas : public QtCanvas {
public:
    PageCanvas(LumatraWindow& host, int width, int height);
    ~PageCanvas() override;

    void setChangedChunk(int column, int row) override;
    void addItem(QtCanvasItem* item) override;
    void removeItem(QtCanvasItem* item) override;
    void placeNewItems(const QtCanvasItemList& items) override;
    void update() override;

    // Page items, lowest z first.
    TCanvasItemList itemsByZ() const;
    // Deletes every item on the page (the chunks emptied first).
    void deleteAllItems();
    // Forgets the highest z kept for placeNewItems (items may have changed
    // in ways no chunk tells).
    void forgetTop() { m_topKnown = false; }

private:
    LumatraWindow& m_host;
    // The highest finite z of the items on the page (0 at least), kept
    // while items only join the page: new items go above it without a
    // search of every item for each.
    double m_top = 0;
    bool m_topKnown = false;
};

// While one lives, the window's refreshes (action states and every open
// dock, a dock the plug-in names) wait, and are made once when the
// outermost goes: the steps of one command, undo or redo each ask for one,
// and a table of 10,000 peaks takes long to fill.
class RefreshOnce {
public:
    explicit RefreshOnce(LumatraWindow& window);
    ~RefreshOnce();
    RefreshOnce(const RefreshOnce&) = delete;
    RefreshOnce& operator=(const RefreshOnce&) = delete;

private:
    LumatraWindow& m_window;
};

class LumatraWindow : public QMainWindow, public IPluginHost {
    Q_OBJECT

public:
    // An A4 page at 300 per inch.
    LumatraWindow();
    ~LumatraWindow() override;

    // ---- steps -----------------------------------------------------------
    // Loads a plug-in module with QPluginLoader and registers it.
    bool loadPlugin(const QString& path, QString& error);
    // libYarbex.so when present: setupDataProcLib with the NMR host object.
    void loadNmrLibrary(const QString& path);
    // Through the plug-ins' IPluginImport, direct (a file the user chose).
    bool importFile(const QString& path, QString& error);
    bool addMolecule(const QString& path, QString& error);
    bool openDocument(const QString& path, QString& error);
    // The same from the bytes of a document (the path stays as it was).
    bool openDocumentData(const QByteArray& bytes, QString& error);
    // Over the document's own file, when another program saved or wrote
    // it since this window opened or last saved it (its identity: device,
    // inode, size, modification time): asks "changed by another program:
    // Overwrite or Cancel"; cancelled, false with an empty reason. A batch
    // run does not ask: false with "changed by another program".
    bool saveDocument(const QString& path, QString& error);
    // Runs a script file; script errors are reported (standard error and the
    // log) and the run goes on; false when any occurred.
    bool runScript(const QString& path, QString& error);
    QJsonObject stateDump();
    bool saveScreenshot(const QString& path, QString& error);

    // ---- for the view, the script host and tests --------------------------
    PageCanvas& page() { return *m_page; }
    PageView* view() const { return m_view; }
    TCanvasItemList pageItems() const;
    QObject* massPlugin() const { return m_mass; }
    QUndoStack* undoStack() const { return m_undo; }
    QAction* action(const QString& name) const;
    QDockWidget* dock(const QString& name) const { return m_docks.value(name); }
    QMenu* lastContextMenu() const { return m_contextMenu; }
    const QString& documentPath() const { return m_documentPath; }
    // The host's mouse modes by identifier (null: no mode).
    void chooseMouseMode(const QUuid& mode);
    // The item properties dialog for the item (bag kind 5 of its plug-in
    // with the plug-in's page); a changed bag goes through its command.
    void showItemProperties(TCanvasItem* item);
    // The first selected item, else null.
    TCanvasItem* activeItem() const;
    // Menus and action states, then every open dock; while a RefreshOnce
    // lives, made once when the outermost goes.
    void refreshState();
    // A message in the Log dock (logview.h: bounded, laid out later).
    void appendLog(const QString& line);
    // Paints the page (items, then the plug-ins' drawing) into the painter
    // set to page units.
    void paintPage(QPainter& painter, const QRectF& pageRect);
    double viewScale() const { return m_scale; }
    QPoint viewOrigin() const { return m_origin; }
    // The page item under a page point (topmost), or null.
    TCanvasItem* itemAt(const QPointF& pagePoint) const;
    // Moves the items (with their children) by a page offset as one undo
    // step, "Move Items": a plug-in's item through the command its
    // geometry bag gives, the host's own items directly. The offset is cut
    // so that the items stay on the page.
    void moveItems(const TCanvasItemList& items, const QPointF& by);
    // What a step on chosen items (the selection) acts on: the chosen
    // items and their children, as far as they are on the page, each once,
    // lowest z first. Drags, moves, Delete and Copy all go by it.
    TCanvasItemList itemsActedOn(const TCanvasItemList& chosen) const;
    // Deletes the selected items (with their children) as one undo step,
    // "Delete Items" (Edit, Delete and the Delete key on the page); undo
    // puts them back where they were, selected.
    void deleteSelectedItems();
    // Where the view marks a selected item: its rectangle on the page, in
    // view pixels (the marks are drawn around it, outside).
    QRectF itemOnView(const TCanvasItem* item) const;
    void routeViewEvent(QEvent* event);
    // A drag on the view, from a press of the left button to its release:
    // the commands of one kind it gives are one undo step.
    void beginViewDrag() { m_drag = ++m_drags; }
    void endViewDrag() { m_drag = 0; }
    // The pointer left the view: the plug-ins are told it moved off every
    // page, so that a mode's hover marks (a crosshair and its values) go.
    void pointerLeftView();
    // The context menu of a view position (the plug-ins' name, else none).
    void showContextMenu(const QPoint& viewPosition);
    void forgetItem(const QtCanvasItem* item);
    // Puts items that are on no canvas yet on the page as one undoable
    // "Create Item" step; the step owns them while undone.
    void placeItems(const TCanvasItemList& items);
    // The room on the page around every item but `except`, made anew.
    PageRoom pageRoom(const TCanvasItemList& except) const;
    // The room placing keeps from one placement to the next, holding every
    // shown page item; null where the next placement makes it anew (the
    // page changed otherwise than by placing since).
    const PageRoom* keptRoom() const { return m_room ? &*m_room : nullptr; }
    // A place for a rectangle of the size covering no item but `except`:
    // in sight where there is room, else the page's first free place;
    // false (and the place covering least) where there is none.
    bool findRoom(const QSizeF& size, const TCanvasItemList& except, QPointF& at);
    // The same in a room already made.
    bool findRoomIn(const PageRoom& room, const QSizeF& size, QPointF& at);
    // New items, together, where they cover no other item: left where they
    // are when they cover none there, else at findRoom's place, else
    // together with their reports shrunk (shrinkTogether); where no free
    // place holds them together, each in turn as placeAlone places it. The
    // view then shows them.
    void placeClear(const TCanvasItemList& items);
    // New items that no free place holds together at their size, with
    // reports among them: the reports shrunk (each from its corner) by the
    // largest factor that lets them go together where they cover nothing,
    // no report below its legible scale. False, changing nothing, where
    // none does; else the group's rectangle and its new place.
    bool shrinkTogether(const TCanvasItemList& items, QRectF& group, QPointF& at);
    // One new item where it covers nothing taken in `room` (the items but
    // the new ones not placed yet): left where it is when it covers none, else at findRoom's
    // place. A report that no free place holds at its size goes to the
    // free area that shows it largest, laid out for it, though never below
    // its legible scale; where none does, it goes at that scale where it
    // covers least, on top. Another item goes where it covers least, on
    // top. Gives the rectangle the item then covers.
    QRectF placeAlone(TCanvasItem* item, const PageRoom& room);
    // Scrolls the view to show the page rectangle (its corner first where
    // it is larger than the view).
    void showOnView(const QRectF& pageRect);
    // Changes not saved: the undo stack is not at its clean state (saving
    // and opening set it).
    bool hasUnsavedChanges() const;
    // A batch run: changes are dropped without a question.
    void setBatch(bool batch) { m_batch = batch; }
    // Before a changed document is set aside (Open, Quit, closing the
    // window): asks to save, discard or cancel. True to go on (saved or
    // discarded, or nothing to ask); false when cancelled or not saved.
    bool settleUnsavedChanges();
    // Asks whether to overwrite `path`, which another program changed;
    // false in a batch run.
    bool overwriteChangedFile(const QString& path);
    // Puts items on the page (placed on top of it), optionally selected.
    void addPageItems(const TCanvasItemList& items, bool select);
    void chunkChanged(int column, int row);
    void afterCanvasUpdate();
    // The page's notices for the kept room: an item joined the page, one of
    // its items changed (a chunk under it changed).
    void pageItemJoined(const QtCanvasItem* item);
    void pageItemChanged();

    // ---- IPluginHost -----------------------------------------------------
    void repaintItem(TCanvasItem* item, int flags) override;
    QPoint mapPoint(const QPoint& point, int from, int to) override;
    QRectF viewRect() override;
    THostView currentView() override;
    QWidget* dialogParent() override;
    QObject* findPlugin(const QUuid& id, int flags) override;
    TPluginLog* log() override;
    void executeCommand(TCommand* command) override;
    TCanvasItemList selectedItems(int flags) override;
    TCanvasItemList allItems() override;
    QtCanvas* canvas() override;
    void addScriptFactories(TScriptObjectFactory* first, TScriptObjectFactory* second,
                            TScriptObjectFactory* third) override;
    void setScriptObject(const QString& name, QObject* object, bool add) override;
    void setCursor(const QCursor& cursor) override;
    void restoreCursor() override;
    void setMouseMode(const QUuid& mode, const QUuid& owner, int flags) override;
    QUuid currentMouseMode() override;
    void showDock(const QString& name, bool show) override;
    bool isDockVisible(const QString& name) override;
    WPluginDockWidget* dockByName(const QString& name) override;
    void refreshDock(const QString& name) override;
    void addFactory(TPluginDockWidgetFactory* factory) override;
    void registerAction(QAction* action, const QString& caption) override;
    QAction* actionByName(const QString& name) override;
    void takeItems(const TCanvasItemList& items, int kind, int flags) override;
    void setSelectedItems(const TCanvasItemList& items) override;
    void itemsChanged() override;
    TItemPropertiesBag* createPropertiesBag(int type, const QUuid& pluginId) override;

    const QList<TScriptObjectFactory*>& scriptFactories() const { return m_scriptFactories; }
    const QMap<QString, QObject*>& scriptObjects() const { return m_scriptObjects; }
    QStringList undoHistory() const;
    bool nmrLibraryLoaded() const { return m_nmr != nullptr; }

    // Sizes and moves a window (the main window, a dialog) so that it,
    // with its frame, lies within the available area of its screen.
    static void keepOnScreen(QWidget* window);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Every dialog of the program (the host's, the plug-ins', message
    // boxes) kept on its screen as it shows.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHostMenus();
    // The View menu's Docks submenu: one checkable entry per described dock.
    void fillDocksMenu(QMenu* docks);
    // Every entry of every menu (menu bar, submenus, context menus, tool
    // bar drop-downs) its own key within its menu.
    void giveMenusTheirOwnKeys();
    void buildPluginUi(QObject* plugin);
    void applyActionStates();
    void refreshDocks();
    QDockWidget* makeDock(const QString& name);
    // Deletes page items (none of them in a command) and selects `select`.
    void deletePageItems(const TCanvasItemList& items, const TCanvasItemList& select);
    void clearDocument();
    void dropCommands();
    // The commands that changed nothing, kept for their callers until the
    // next command comes.
    void dropSpentCommands();
    // The room placing `except` goes by: the kept one where it holds every
    // shown page item but those, else one made anew (then kept).
    const PageRoom& placingRoom(const TCanvasItemList& except);
    // Takes the shown page items among `items`, placed, into the kept room.
    void keepPlaced(const TCanvasItemList& items);
    void dropRoom();
    TCanvasItem* makeItem(int type, const QUuid& pluginId);
    // The bytes of a document of the items (in the given order) on this
    // page; false with the reason when an item's record or the whole is
    // larger than a document holds.
    bool documentBytesOf(const TCanvasItemList& items, QByteArray& bytes, QString& error) const;
    QString importFilterText() const;
    void openFileDialog();
    // False when cancelled or not saved.
    bool saveFileDialog();
    void importFileDialog();
    // Copy (Edit menu, the one Copy key): the focused dock's copy action,
    // else, with the page focused, the selected items.
    void copyFocused();
    void copySelectedItems();

    std::unique_ptr<PageCanvas> m_page;
    PageView* m_view = nullptr;
    double m_scale = 0.3;
    QPoint m_origin{20, 20};
    QRegion m_dirty;

    QList<QPluginLoader*> m_loaders;
    QObject* m_mass = nullptr;
    QList<QObject*> m_plugins;
    QMap<QUuid, QPointer<QObject>> m_pluginsById;
    HostMoleculePeer* m_molecule = nullptr;
    HostDrawingPeer* m_drawing = nullptr;

    QUndoStack* m_undo = nullptr;
    QList<TCommand*> m_spent;
    THistoryContext m_history;
    TCanvasItemList m_selection;
    // While an import runs: where takeItems gathers the items it takes.
    TCanvasItemList* m_importTaken = nullptr;

    QList<TPluginDockWidgetFactory*> m_factories;
    QMap<QString, QDockWidget*> m_docks;
    QList<TScriptObjectFactory*> m_scriptFactories;
    QMap<QString, QObject*> m_scriptObjects;
    QMap<QString, QPointer<QAction>> m_registered;
    QMap<QString, QAction*> m_actions;
    QList<std::shared_ptr<UiDescription>> m_uis;
    QMap<QString, QMenu*> m_contextMenus;
    QPointer<QMenu> m_contextMenu;
    QList<QCursor> m_cursors;
    QUuid m_mouseMode;
    QActionGroup* m_modeGroup = nullptr;
    LogView* m_logView = nullptr;
    QString m_documentPath;
    // The document file as this window last read or wrote it.
    FileIdentity m_documentIdentity;
    bool m_refreshing = false;
    // RefreshOnce: how many live, and whether a refresh waits for them.
    int m_refreshHeld = 0;
    bool m_refreshWaiting = false;
    friend class RefreshOnce;
    bool m_batch = false;
    // The current drag on the view (a number per press of the left button;
    // 0 while no button is down): its commands of one kind merge.
    int m_drag = 0;
    int m_drags = 0;
    // The selected items a left press in Select mode took hold of, where
    // the press was and how far they have been dragged (page units);
    // moved for good, as one step, when the button is released.
    TCanvasItemList m_moving;
    QPoint m_movePress;
    QPointF m_moved;
    bool m_moveStarted = false;
    // The page offset that keeps the items' rectangle on the page.
    QPointF onPageOffset(const TCanvasItemList& items, const QPointF& by) const;
    // Ends a drag of items: back where they were, then moved as one step.
    void finishItemDrag();
    // Ends a drag of items without a step, the items back where the press
    // found them: a step that comes first (a delete, undo, redo, another
    // document) may take them off the page, and their move would be
    // recorded nowhere.
    void dropItemDrag();

    std::unique_ptr<ScriptHost> m_script;

    // Placing items one after another (molecule files, reports) keeps one
    // room instead of making it from every item for each: the page items
    // whose rectangles it took, and the items that joined the page since
    // (to be placed, or hidden). Any other change on the page drops it.
    // While m_placing, the changes are the placed items' own.
    std::optional<PageRoom> m_room;
    QSet<const QtCanvasItem*> m_roomHolds;
    QSet<const QtCanvasItem*> m_roomPending;
    int m_placing = 0;

    void* m_nmrHandle = nullptr;
    IDataProcLib* m_nmr = nullptr;
    Host m_nmrHost;
};

}  // namespace lumatra
