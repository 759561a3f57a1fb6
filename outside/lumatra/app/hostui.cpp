// The window's user interface: its own menus (file, edit, view entries
// calling the plug-ins' zoom, intensity and cut interfaces, the mouse
// modes), the actions, tool bars, menus and context menus of the plug-ins'
// UI descriptions with their states, the docks made from the plug-ins'
// factories, the item properties dialog and the state dump.
#include "hostwindow.h"

#include "dialogfit.h"
#include "document.h"
#include "hostdocument.h"
#include "hostimport.h"
#include "iplugins.h"
#include "logview.h"
#include "menukeys.h"
#include "pageview.h"
#include "scripthost.h"
#include "titemproperties.h"
#include "plugindocks.h"
#include "tupdateitem.h"
#include "uidescription.h"
#include "wpropertieswidget.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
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
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include "tdatastream.h"

namespace lumatra {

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

QString dropMnemonic(QString text)
{
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove('&').replace('\x01', '&');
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
        RefreshOnce once(*this);
        dropItemDrag();
        m_undo->undo();
    });
    connect(redo, &QAction::triggered, this, [this] {
        RefreshOnce once(*this);
        dropItemDrag();
        m_undo->redo();
    });
    edit->addAction(undo);
    edit->addAction(redo);
    edit->addSeparator();
    // The one Copy key of the window, for the dock or the page in focus.
    add(edit, QStringLiteral("editCopy"), QStringLiteral("&Copy"), [this] { copyFocused(); })
        ->setShortcut(QKeySequence::Copy);
    // Delete: the selected page items. The key belongs to the page, so that
    // a dock's field keeps its own Delete key.
    QAction* remove = add(edit, QStringLiteral("editDelete"), QStringLiteral("&Delete"), [this] {
        RefreshOnce once(*this);
        deleteSelectedItems();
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
    auto forPlugins = [this](auto call) {
        RefreshOnce once(*this);
        for (QObject* p : plugins())
            call(p);
        refreshState();
    };
    add(view, QStringLiteral("viewManualZoom"), QStringLiteral("&Manual Zoom..."), [this, forPlugins] {
        forPlugins([](QObject* p) {
            if (auto* z = pluginInterface<IPluginItemZoom>(p, IPluginItemZoom_iid))
                z->manualZoom();
        });
    });
    add(view, QStringLiteral("viewFullZoomOut"), QStringLiteral("&Full Zoom Out"), [this, forPlugins] {
        forPlugins([](QObject* p) {
            if (auto* z = pluginInterface<IPluginItemZoom>(p, IPluginItemZoom_iid))
                z->fullZoomOut();
        });
    });
    view->addSeparator();
    add(view, QStringLiteral("viewFitToHeight"), QStringLiteral("Fit to &Height"), [this, forPlugins] {
        forPlugins([](QObject* p) {
            if (auto* i = pluginInterface<IPluginItemIntensity>(p, IPluginItemIntensity_iid))
                i->fitToHeight();
        });
    });
    add(view, QStringLiteral("viewIncreaseIntensity"), QStringLiteral("&Increase Intensity"), [this, forPlugins] {
        forPlugins([](QObject* p) {
            if (auto* i = pluginInterface<IPluginItemIntensity>(p, IPluginItemIntensity_iid))
                i->increaseIntensity();
        });
    });
    add(view, QStringLiteral("viewDecreaseIntensity"), QStringLiteral("&Decrease Intensity"), [this, forPlugins] {
        forPlugins([](QObject* p) {
            if (auto* i = pluginInterface<IPluginItemIntensity>(p, IPluginItemIntensity_iid))
                i->decreaseIntensity();
        });
    });
    view->addSeparator();
    add(view, QStringLiteral("viewRestoreAllCuts"), QStringLiteral("&Restore All Cuts"), [this, forPlugins] {
        forPlugins([](QObject* p) {
            if (auto* c = pluginInterface<IPluginItemCuts>(p, IPluginItemCuts_iid))
                c->restoreAllCuts();
        });
    });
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
    giveMenusTheirOwnKeys();
}

void LumatraWindow::fillDocksMenu(QMenu* docks)
{
    docks->clear();
    for (TPluginDockWidgetFactory* f : m_factories)
        for (const QString& name : factoryDockNames(f)) {
            const QString title = factoryDockTitle(f, name);
            QAction* a = docks->addAction(title.isEmpty() ? name : title);
            a->setCheckable(true);
            a->setChecked(isDockVisible(name));
            connect(a, &QAction::toggled, this, [this, name](bool on) { showDock(name, on); });
        }
    giveEntriesTheirOwnKeys(docks->actions());
}

void LumatraWindow::giveMenusTheirOwnKeys()
{
    giveEntriesTheirOwnKeys(menuBar()->actions());
    for (QAction* a : menuBar()->actions())
        giveMenuTreeTheirOwnKeys(a->menu());
    for (QMenu* menu : m_contextMenus)
        giveMenuTreeTheirOwnKeys(menu);
    for (QToolButton* button : findChildren<QToolButton*>())
        if (qobject_cast<QToolBar*>(button->parentWidget()))
            giveMenuTreeTheirOwnKeys(button->menu());
}

QAction* LumatraWindow::action(const QString& name) const
{
    // No name is no action's (findChildren would take it for any name).
    if (name.isEmpty())
        return nullptr;
    if (QAction* a = m_actions.value(name))
        return a;
    if (QAction* a = m_registered.value(name).data())
        return a;
    const auto all = findChildren<QAction*>(name);
    return all.isEmpty() ? nullptr : all.first();
}

// ---- the plug-ins' UI descriptions -----------------------------------------

void LumatraWindow::buildPluginUi(QObject* plugin)
{
    auto* actions = pluginInterface<IPluginActions>(plugin, IPluginActions_iid);
    if (!actions)
        return;
    auto ui = std::make_shared<UiDescription>();
    QString error;
    if (!parseUiDescription(actions->uiDescription(), *ui, error)) {
        appendLog(QStringLiteral("%1: the UI description does not read: %2").arg(plugin->objectName(), error));
        return;
    }
    m_uis.append(ui);
    actions->prepareActions();
    auto dropped = [actions](const QString& invalidator) {
        return !invalidator.isEmpty() && actions->isInvalidated(invalidator);
    };
    for (const UiActionDef& def : ui->actions) {
        if (dropped(def.invalidator) || m_actions.contains(def.name))
            continue;
        auto* a = new QAction(uiCaption(def.text), this);
        a->setObjectName(def.name);
        a->setToolTip(def.toolTip.isEmpty() ? dropMnemonic(uiCaption(def.text)) : def.toolTip);
        a->setCheckable(def.checkable);
        if (!def.icon.isEmpty())
            a->setIcon(actions->icon(def.icon));
        const QString name = def.name;
        connect(a, &QAction::triggered, this, [this, actions, name] {
            // A checkable entry shows the plug-in's state, not the click.
            RefreshOnce once(*this);
            actions->executeAction(name);
            refreshState();
        });
        m_actions.insert(def.name, a);
    }
    // Entries into a menu; a drop-down becomes a submenu there.
    std::function<void(QMenu*, const QList<UiEntry>&)> fill = [&](QMenu* menu, const QList<UiEntry>& entries) {
        for (const UiEntry& e : entries) {
            if (dropped(e.invalidator))
                continue;
            if (e.kind == UiEntry::Separator) {
                menu->addSeparator();
            } else if (e.kind == UiEntry::Action) {
                if (QAction* a = m_actions.value(e.name))
                    menu->addAction(a);
            } else {
                QMenu* sub = menu->addMenu(uiCaption(e.kind == UiEntry::Dropdown ? e.text : e.name));
                sub->setObjectName(e.name);
                fill(sub, e.children);
            }
        }
    };
    for (const UiContainer& c : ui->menus) {
        if (dropped(c.invalidator))
            continue;
        QMenu* menu = menuBar()->addMenu(uiCaption(c.name));
        menu->setObjectName(c.name);
        fill(menu, c.entries);
    }
    for (const UiContainer& c : ui->toolBars) {
        if (dropped(c.invalidator))
            continue;
        QToolBar* bar = addToolBar(c.name);
        bar->setObjectName(c.name);
        bar->show();
        for (const UiEntry& e : c.entries) {
            if (dropped(e.invalidator))
                continue;
            if (e.kind == UiEntry::Separator) {
                bar->addSeparator();
            } else if (e.kind == UiEntry::Action) {
                if (QAction* a = m_actions.value(e.name))
                    bar->addAction(a);
            } else {
                auto* button = new QToolButton(bar);
                button->setObjectName(e.name);
                button->setToolTip(dropMnemonic(uiCaption(e.text)));
                auto* menu = new QMenu(uiCaption(e.text), button);
                fill(menu, e.children);
                button->setMenu(menu);
                button->setPopupMode(QToolButton::MenuButtonPopup);
                if (QAction* d = m_actions.value(e.defaultAction))
                    button->setDefaultAction(d);
                bar->addWidget(button);
            }
        }
    }
    for (const UiContainer& c : ui->contextMenus) {
        if (dropped(c.invalidator) || m_contextMenus.contains(c.name))
            continue;
        auto* menu = new QMenu(uiCaption(c.title));
        menu->setObjectName(c.name);
        fill(menu, c.entries);
        m_contextMenus.insert(c.name, menu);
    }
    giveMenusTheirOwnKeys();
}

void LumatraWindow::applyActionStates()
{
    for (QObject* plugin : plugins()) {
        auto* actions = pluginInterface<IPluginActions>(plugin, IPluginActions_iid);
        if (!actions)
            continue;
        QList<TUpdateItem*> states;
        actions->updateActions(states);
        for (TUpdateItem* s : states) {
            if (!s)
                continue;
            if (QAction* a = m_actions.value(s->name)) {
                a->setEnabled(s->enabled);
                if (s->kind() == 1 && a->isCheckable())
                    a->setChecked(static_cast<TUpdateAction*>(s)->checked);
            }
        }
        qDeleteAll(states);
    }
}

RefreshOnce::RefreshOnce(LumatraWindow& window) : m_window(window)
{
    ++m_window.m_refreshHeld;
}

RefreshOnce::~RefreshOnce()
{
    if (--m_window.m_refreshHeld == 0 && m_window.m_refreshWaiting) {
        m_window.m_refreshWaiting = false;
        m_window.refreshState();
    }
}

void LumatraWindow::refreshState()
{
    if (m_refreshHeld > 0) {
        m_refreshWaiting = true;
        return;
    }
    if (m_refreshing)
        return;
    m_refreshing = true;
    applyActionStates();
    for (QAction* a : m_modeGroup->actions())
        if (a->data().toUuid() == m_mouseMode)
            a->setChecked(true);
    refreshDocks();
    // The plug-ins' new log lines join the script output and the host's
    // messages (replacing the text with the log would drop those).
    if (m_logView)
        m_logView->appendNewLogLines(hostLogBuffer());
    m_refreshing = false;
}

// ---- docks -----------------------------------------------------------------

QDockWidget* LumatraWindow::makeDock(const QString& name)
{
    for (TPluginDockWidgetFactory* f : m_factories) {
        if (!factoryDockNames(f).contains(name))
            continue;
        QWidget* widget = createFactoryDock(f, name);
        if (!widget)
            continue;
        const QString title = factoryDockTitle(f, name);
        auto* dock = new QDockWidget(title.isEmpty() ? name : title, this);
        dock->setObjectName(name);
        dock->setWidget(widget);
        connect(dock, SIGNAL(visibilityChanged(bool)), widget, SLOT(onVisibilityChanged(bool)));
        addDockWidget(name.contains(QLatin1String("Browser")) ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea,
                      dock);
        // Beside a page at its scale in a 1600-wide window: the browser on
        // the left, the result tables on the right with their first columns.
        const bool left = name.contains(QLatin1String("Browser"));
        resizeDocks({dock}, {left ? 340 : 460}, Qt::Horizontal);
        dock->hide();
        m_docks.insert(name, dock);
        return dock;
    }
    return nullptr;
}

void LumatraWindow::showDock(const QString& name, bool show)
{
    QDockWidget* dock = m_docks.value(name);
    if (!dock && show)
        dock = makeDock(name);
    if (!dock)
        return;
    // Shown, it is refreshed with the others, once.
    dock->setVisible(show);
    refreshState();
}

bool LumatraWindow::isDockVisible(const QString& name)
{
    QDockWidget* dock = m_docks.value(name);
    return dock && !dock->isHidden();
}

WPluginDockWidget* LumatraWindow::dockByName(const QString& name)
{
    QDockWidget* dock = m_docks.value(name);
    return dock ? asPluginDock(dock->widget()) : nullptr;
}

void LumatraWindow::refreshDock(const QString& name)
{
    QDockWidget* dock = m_docks.value(name);
    if (!dock || dock->isHidden())
        return;
    // Held: every open dock is refreshed once when the hold ends.
    if (m_refreshHeld > 0) {
        m_refreshWaiting = true;
        return;
    }
    showItemInDock(dock->widget(), activeItem());
}

void LumatraWindow::refreshDocks()
{
    for (auto it = m_docks.constBegin(); it != m_docks.constEnd(); ++it)
        refreshDock(it.key());
}

void LumatraWindow::addFactory(TPluginDockWidgetFactory* factory)
{
    if (factory && !m_factories.contains(factory))
        m_factories.append(factory);
}

void LumatraWindow::registerAction(QAction* action, const QString& caption)
{
    if (!action)
        return;
    m_registered.insert(action->objectName(), action);
    // The window's Copy entry has the Copy key and hands it to the dock in
    // focus; a registered action keeping it too would make the key
    // ambiguous (Qt then runs none of them).
    if (action->shortcut() == QKeySequence(QKeySequence::Copy))
        action->setShortcut(QKeySequence());
    const QString title = caption.isEmpty() ? QStringLiteral("Tools") : caption;
    QMenu* menu = menuBar()->findChild<QMenu*>(QStringLiteral("caption:") + title);
    if (!menu) {
        menu = menuBar()->addMenu(title);
        menu->setObjectName(QStringLiteral("caption:") + title);
    }
    menu->addAction(action);
    giveMenusTheirOwnKeys();
}

QAction* LumatraWindow::actionByName(const QString& name)
{
    return action(name);
}

// ---- mouse modes, events, context menu -------------------------------------

void LumatraWindow::chooseMouseMode(const QUuid& mode)
{
    if (m_mouseMode != mode) {
        for (QObject* p : plugins())
            if (auto* e = pluginInterface<IPluginEvent>(p, IPluginEvent_iid))
                e->mouseModeLeft();
    }
    m_mouseMode = mode;
    for (QObject* p : plugins())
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
    if (m_drag || QApplication::mouseButtons() != Qt::NoButton)
        return;
    // A move far off the page, where no plot is: the marks go with it.
    const QPoint nowhere(-100000, -100000);
    QMouseEvent away(QEvent::MouseMove, nowhere, m_view ? m_view->mapToGlobal(nowhere) : nowhere, Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    for (QObject* p : plugins())
        if (auto* e = pluginInterface<IPluginEvent>(p, IPluginEvent_iid))
            e->handleEvent(&away);
    if (m_view)
        m_view->update();
}

void LumatraWindow::routeViewEvent(QEvent* event)
{
    // A press may make another plot current and select its item: the docks
    // follow once.
    RefreshOnce once(*this);
    bool handled = false;
    for (QObject* p : plugins()) {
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
    const QPointF pagePoint = (QPointF(mouse->pos()) - QPointF(m_origin)) / m_scale;
    // The cursor of the plug-in serving the current mode over the item.
    if (m_cursors.isEmpty() && m_view) {
        TCanvasItem* under = itemAt(pagePoint);
        int id = 0;
        for (QObject* p : plugins()) {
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
                const QPointF wanted = QPointF(mouse->pos() - m_movePress) / m_scale;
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
        TCanvasItem* under = itemAt(pagePoint);
        // A press on a selected item keeps the selection, to drag it whole.
        if ((mouse->button() == Qt::LeftButton && !(under && m_selection.contains(under))) ||
            (under && !m_selection.contains(under))) {
            setSelectedItems(under ? TCanvasItemList(under) : TCanvasItemList());
            refreshState();
        }
        if (mouse->button() == Qt::LeftButton && under) {
            m_moving = itemsActedOn(m_selection);
            m_movePress = mouse->pos();
            m_moved = QPointF();
            m_moveStarted = false;
        }
        if (mouse->button() == Qt::RightButton)
            showContextMenu(mouse->pos());
    } else if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) {
        showContextMenu(mouse->pos());
    } else if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
        if (TCanvasItem* under = itemAt(pagePoint))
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
    // The items leaving the page left the drag (forgetItem): the rest go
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
    for (QObject* p : plugins()) {
        auto* actions = pluginInterface<IPluginActions>(p, IPluginActions_iid);
        if (actions)
            name = actions->contextMenu(viewPosition);
        if (!name.isEmpty())
            break;
    }
    refreshState();
    QMenu* menu = m_contextMenus.value(name);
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
    TItemPropertiesBag* bag = item->properties() ? item->properties()->bagOfType(5) : nullptr;
    QWidget* widget = maker && bag ? maker->createPropertiesWidget(5) : nullptr;
    if (!widget) {
        QMessageBox::information(this, QStringLiteral("Properties"),
                                 QStringLiteral("This item has no properties page."));
        return;
    }
    // The page of bag kind 5 is a WPropertiesWidget (the page contract).
    auto* page = static_cast<WPropertiesWidget*>(widget);
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("itemPropertiesDialog"));
    dialog.setWindowTitle(QStringLiteral("Item Properties"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* tabs = new QTabWidget(&dialog);
    bag->readFromItem(false);
    page->setItems(bag);
    // The page scrolls in its tab: a field showing something large (the
    // family of a 200-point title font in that font) never widens the
    // dialog past the screen.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("itemPropertiesScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Tab goes through the page's fields, the scroll area following.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(page);
    tabs->addTab(scroll, page->pageTitle());
    layout->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName(QStringLiteral("itemPropertiesButtons"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Enter means OK: the page's own buttons (font, colours, title format)
    // take it only by Space or a click.
    for (QPushButton* b : page->findChildren<QPushButton*>())
        b->setAutoDefault(false);
    lumatra::fitScrollingDialog(&dialog, scroll, page);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The item may have gone while the dialog was open.
    if (!pageItems().contains(item))
        return;
    page->propertiesBag(bag);
    if (bag->isChanged())
        executeCommand(bag->apply(item));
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
    for (auto it = m_docks.constBegin(); it != m_docks.constEnd(); ++it) {
        if (!focus || !it.value()->isAncestorOf(focus))
            continue;
        // The dock's table copies through its own action.
        QAction* copy = action(it.key() + QStringLiteral("::action_CopyToClipboard"));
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
    const TCanvasItemList items = itemsActedOn(m_selection);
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
    for (QObject* p : plugins()) {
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
    for (auto it = m_docks.constBegin(); it != m_docks.constEnd(); ++it) {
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
    for (auto it = m_actions.constBegin(); it != m_actions.constEnd(); ++it) {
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
