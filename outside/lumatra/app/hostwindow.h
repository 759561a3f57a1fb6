// LumatraWindow: the desktop host. One document of one page (a chunked
// canvas that owns its items), a view of the page at its scale, the undo
// stack that owns the plug-ins' commands, docks made by name from the
// plug-ins' factories, actions, menus, tool bars and context menus from
// their UI descriptions, the host's mouse modes, the item properties
// dialog, the molecule and drawing-tools peers and a script engine. It
// implements IPluginHost for every plug-in it loads, and wires its menus
// and the steps main() runs to the units that hold their rules:
// pluginmodules.h (loading the plug-ins and the NMR library),
// hostimport.h (import), hostdocument.h (open and save), pageroom.h
// (where items go on the page), hostcommands.h (the undo steps).
//
// Failures of the steps main() runs (load, import, molecule, open, save,
// script) answer false with a message naming the file and the reason; the
// document and the window stay as they were.
//
// Ownership: the page owns its items; the undo stack owns the commands
// (newest deleted first when the window goes, before the page), and the
// host's own commands own the items they took off the page while in that
// state (hostcommands.h); the history context's records are the window's;
// named script objects are the window's; dock factories and script
// factories stay the plug-in's.
#pragma once

#include "document.h"
#include "ipluginhost.h"
#include "pageroom.h"
#include "pluginmodules.h"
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

class QActionGroup;
class QDockWidget;
#include <QMenu>
class QUndoStack;

namespace lumatra {

class DocumentFile;
class HostDrawingPeer;
class HostImport;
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
    // Whether the item is on the page, at once however many are: the
    // address is compared, never followed (it may be freed).
    bool holds(const QtCanvasItem* item) const { return m_onPage.contains(item); }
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
    // The items on the page (allItems), for holds().
    QSet<const QtCanvasItem*> m_onPage;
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
    // Loads a plug-in module (PluginModules), registers and activates it,
    // and builds its user interface.
    bool loadPlugin(const QString& path, QString& error);
    // libYarbex.so when present: setupDataProcLib with the NMR host object
    // (said in the log).
    void loadNmrLibrary(const QString& path);
    // File > Import and --import (HostImport::importFile).
    bool importFile(const QString& path, QString& error);
    // --molecule (HostImport::addMolecules).
    bool addMolecule(const QString& path, QString& error);
    // Open and save (DocumentFile).
    bool openDocument(const QString& path, QString& error);
    bool openDocumentData(const QByteArray& bytes, QString& error);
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
    // Where items go on the page.
    PagePlacement& placement() { return m_placement; }
    // The plug-in objects loaded, in their order.
    const QList<QObject*>& plugins() const { return m_modules.plugins(); }
    HostMoleculePeer& moleculePeer() { return *m_molecule; }
    HostDrawingPeer& drawingPeer() { return *m_drawing; }
    QUndoStack* undoStack() const { return m_undo; }
    QAction* action(const QString& name) const;
    QDockWidget* dock(const QString& name) const { return m_docks.value(name); }
    QMenu* lastContextMenu() const { return m_contextMenu; }
    const QString& documentPath() const;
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
    // What the user must read whether the window shows or a batch runs:
    // on standard error ("lumatra: " and the line) and in the Log dock.
    void sayAndLog(const QString& line);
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
    // New items, together, where they cover no other item
    // (PagePlacement::placeClear); the view then shows them.
    void placeClear(const TCanvasItemList& items);
    // Scrolls the view to show the page rectangle (its corner first where
    // it is larger than the view).
    void showOnView(const QRectF& pageRect);
    // Scrolls the view to the page's top, as at a fresh start.
    void showPageTop();
    // Changes not saved: the undo stack is not at its clean state (saving
    // and opening set it).
    bool hasUnsavedChanges() const;
    // A batch run: changes are dropped without a question.
    void setBatch(bool batch) { m_batch = batch; }
    bool isBatch() const { return m_batch; }
    // Before a changed document is set aside (Open, Quit, closing the
    // window): asks to save, discard or cancel. True to go on (saved or
    // discarded, or nothing to ask); false when cancelled or not saved.
    bool settleUnsavedChanges();
    // Asks whether to overwrite `path`, which another program changed;
    // false in a batch run.
    bool overwriteChangedFile(const QString& path);
    // Puts items on the page (placed on top of it), optionally selected.
    void addPageItems(const TCanvasItemList& items, bool select);
    // Deletes page items (none of them in a command) and selects `select`.
    void deletePageItems(const TCanvasItemList& items, const TCanvasItemList& select);
    // A new, empty document: the docks shown no item, the undo steps and
    // their history dropped, the page emptied, no file.
    void clearDocument();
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
    bool isPageItem(const TCanvasItem* item) override;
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
    void dropCommands();
    // The commands that changed nothing, kept for their callers until the
    // next command comes.
    void dropSpentCommands();
    // Commands and undo may change items in ways no chunk tells: the
    // page's highest z and the kept room are found anew.
    void dropRoom();
    void openFileDialog();
    // False when cancelled or not saved.
    bool saveFileDialog();
    void importFileDialog();
    // Copy (Edit menu, the one Copy key): the focused dock's copy action,
    // else, with the page focused, the selected items.
    void copyFocused();
    void copySelectedItems();

    std::unique_ptr<PageCanvas> m_page;
    PagePlacement m_placement;
    PageView* m_view = nullptr;
    double m_scale = 0.3;
    QPoint m_origin{20, 20};
    QRegion m_dirty;

    PluginModules m_modules;
    // The plug-ins and the two peers by identifier (findPlugin).
    QMap<QUuid, QPointer<QObject>> m_pluginsById;
    HostMoleculePeer* m_molecule = nullptr;
    HostDrawingPeer* m_drawing = nullptr;
    std::unique_ptr<HostImport> m_import;
    std::unique_ptr<DocumentFile> m_document;

    QUndoStack* m_undo = nullptr;
    QList<TCommand*> m_spent;
    THistoryContext m_history;
    TCanvasItemList m_selection;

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
    // Ends a drag of items: back where they were, then moved as one step.
    void finishItemDrag();
    // Ends a drag of items without a step, the items back where the press
    // found them: a step that comes first (a delete, undo, redo, another
    // document) may take them off the page, and their move would be
    // recorded nowhere.
    void dropItemDrag();

    std::unique_ptr<ScriptHost> m_script;
};

}  // namespace lumatra
