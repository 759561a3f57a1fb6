// LumatraWindow: the desktop host. It implements IPluginHost for every
// plug-in it loads, runs the steps main() runs, and wires the units that
// hold the rules; each unit reaches it through the host interface and a
// narrow site interface of its own, never through this class:
// pagecanvas.h (the page and its items), pageview.h (the view of it),
// hostcommands.h (the undo steps), hostimport.h (import), hostdocument.h
// (open and save), pageroom.h (where items go on the page), dockset.h (the
// docks), pluginui.h (the plug-ins' actions and menus), itemproperties.h
// (the properties dialog), scripthost.h (the script engine),
// pluginmodules.h (loading the plug-ins and the NMR library),
// refreshonce.h (one refresh per step). What stays here: the selection,
// the host's own menus and file dialogs, the routing of the view's input
// (mouse modes, drags of items, the context menu), Copy and the state
// dump.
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

#include "hostdocument.h"
#include "hostimport.h"
#include "ipluginhost.h"
#include "pagecanvas.h"
#include "pageroom.h"
#include "pageview.h"
#include "pluginmodules.h"
#include "refreshonce.h"
#include "scripthost.h"
#include "tcanvasitem.h"
#include "tcommand.h"

#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QMap>
#include <QPointer>
#include <QUuid>

#include <memory>

class QActionGroup;
class QDockWidget;

class QUndoStack;

namespace lumatra {

class DockSet;
class HostDrawingPeer;
class HostMoleculePeer;
class LogLines;
class LogView;
class PluginUi;

// What the host's log object (one per process) holds of the plug-ins'
// lines: the newest, as the Log dock keeps them (logview.h).
LogLines& hostLogBuffer();

class LumatraWindow : public QMainWindow,
                      public IPluginHost,
                      private PageWatcher,
                      private PageViewSite,
                      private ImportSite,
                      private DocumentSite,
                      private ScriptSite {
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
    QJsonObject stateDump() override;
    bool saveScreenshot(const QString& path, QString& error);
    // A batch run: changes are dropped without a question, and a save over
    // another program's is refused.
    void setBatch(bool batch) { m_batch = batch; }
    // Changes not saved: the undo stack is not at its clean state (saving
    // and opening set it).
    bool hasUnsavedChanges() const;

    // ---- what the menus act on, as the tests reach it ----------------------
    PageCanvas& page() override { return *m_page; }
    PagePlacement& placement() override { return m_placement; }
    PageView* view() const { return m_view; }
    QUndoStack* undoStack() const { return m_undo; }
    // The names of the undo steps done, oldest first.
    QStringList undoHistory() const;
    // The action of that object name (PluginUi::action).
    QAction* action(const QString& name) const;
    QDockWidget* dock(const QString& name) const;
    QMenu* lastContextMenu() const { return m_contextMenu; }
    const QString& documentPath() const;
    // The first selected item, else null.
    TCanvasItem* activeItem() const;
    // The item properties dialog for the item (itemproperties.h); a
    // changed bag goes through its command.
    void showItemProperties(TCanvasItem* item);
    // Moves the items (with their children) by a page offset as one undo
    // step, "Move Items" (MoveItemsCommand). The offset is cut so that the
    // items stay on the page.
    void moveItems(const TCanvasItemList& items, const QPointF& by);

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

protected:
    void closeEvent(QCloseEvent* event) override;
    // Every dialog of the program (the host's, the plug-ins', message
    // boxes) kept on its screen as it shows.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ---- PageWatcher: the page's notices ----------------------------------
    void pageItemJoined(const QtCanvasItem* item) override;
    void pageItemLeft(const QtCanvasItem* item) override;
    void pageItemChanged() override;
    void pageChunkChanged(int column, int row) override;
    void pageUpdated() override;

    // ---- PageViewSite ----------------------------------------------------
    // Paints the page (items, then the plug-ins' drawing).
    void paintPage(QPainter& painter, const QRectF& pageRect) override;
    TCanvasItemList markedItems() const override { return m_selection; }
    // Offered to the plug-ins first; then the host's Select mode: a press
    // selects the item under it, a drag moves the selection, a right press
    // shows the context menu, a double click the properties.
    void viewEvent(QEvent* event) override;
    // The plug-ins are told the pointer moved off every page, so that a
    // mode's hover marks (a crosshair and its values) go.
    void pointerLeftView() override;

    // ---- ImportSite and DocumentSite -------------------------------------
    const QList<QObject*>& plugins() const override { return m_modules.plugins(); }
    HostMoleculePeer& moleculePeer() override { return *m_molecule; }
    HostDrawingPeer& drawingPeer() override { return *m_drawing; }
    void placeClear(const TCanvasItemList& items) override;
    void deletePageItems(const TCanvasItemList& items, const TCanvasItemList& select) override;
    // On standard error ("lumatra: " and the line) and in the Log dock.
    void sayAndLog(const QString& line) override;
    // Menus and action states, then every open dock; while a RefreshOnce
    // lives, made once when the outermost goes.
    void refreshState() override { m_refresh.request(); }
    // The docks shown no item, the undo steps and their history dropped,
    // the page emptied, no file.
    void clearDocument() override;
    void showPageTop() override;
    void appendLog(const QString& line) override;
    // Asks whether to overwrite `path`, which another program changed;
    // false in a batch run.
    bool overwriteChangedFile(const QString& path) override;
    bool isBatch() const override { return m_batch; }
    void documentSaved() override;

    // ---- ScriptSite ------------------------------------------------------
    const QList<TScriptObjectFactory*>& scriptFactories() const override { return m_scriptFactories; }
    const QMap<QString, QObject*>& scriptObjects() const override { return m_scriptObjects; }
    void scriptPrinted(const QString& line) override { appendLog(line); }
    void scriptFailed(const QString& message) override { sayAndLog(message); }
    void scriptEnded() override;

    // ---- the rest --------------------------------------------------------
    void buildHostMenus();
    // The View menu's Docks submenu: one checkable entry per described dock.
    void fillDocksMenu(QMenu* docks);
    // The refresh StateRefresh makes: action states, the mode's entry,
    // every open dock, the plug-ins' new log lines.
    void refreshNow();
    // The host's mouse modes by identifier (null: no mode).
    void chooseMouseMode(const QUuid& mode);
    // The context menu of a view position (the plug-ins' name, else none).
    void showContextMenu(const QPoint& viewPosition);
    // Before a changed document is set aside (Open, Quit, closing the
    // window): asks to save, discard or cancel. True to go on (saved or
    // discarded, or nothing to ask); false when cancelled or not saved.
    bool settleUnsavedChanges();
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
    // Ends a drag of items: back where they were, then moved as one step.
    void finishItemDrag();
    // Ends a drag of items without a step, the items back where the press
    // found them: a step that comes first (a delete, undo, redo, another
    // document) may take them off the page, and their move would be
    // recorded nowhere.
    void dropItemDrag();
    // Sizes and moves a window (the main window, a dialog) so that it,
    // with its frame, lies within the available area of its screen.
    static void keepOnScreen(QWidget* window);

    StateRefresh m_refresh{[this] { refreshNow(); }};
    std::unique_ptr<PageCanvas> m_page;
    PagePlacement m_placement;
    PageView* m_view = nullptr;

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

    std::unique_ptr<DockSet> m_docks;
    std::unique_ptr<PluginUi> m_ui;
    QList<TScriptObjectFactory*> m_scriptFactories;
    QMap<QString, QObject*> m_scriptObjects;
    QPointer<QMenu> m_contextMenu;
    QList<QCursor> m_cursors;
    QUuid m_mouseMode;
    QActionGroup* m_modeGroup = nullptr;
    LogView* m_logView = nullptr;
    bool m_batch = false;
    // The selected items a left press in Select mode took hold of, where
    // the press was and how far they have been dragged (page units);
    // moved for good, as one step, when the button is released.
    TCanvasItemList m_moving;
    QPoint m_movePress;
    QPointF m_moved;
    bool m_moveStarted = false;

    std::unique_ptr<ScriptHost> m_script;
};

}  // namespace lumatra
