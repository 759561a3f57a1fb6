/*
 * Base of the mass result tables, which are dock widgets. It builds a toolbar with report, copy,
 * delete and setup actions and tracks the canvas item the table shows. Column settings are kept as
 * one set per settings index and stored in the application settings under the table's group.
 * setupTable builds the widgets and loads stored settings, falling back to defaults. A key filter
 * on the view turns Delete, a Control-then-C sequence and context-menu requests into table calls.
 */
#include "tbasetable.h"

#include "ipeers.h"
#include "ipluginhost.h"
#include "storedsettings.h"
#include "tcanvasitem.h"
#include "temptyplugin.h"
#include "wtablesettingsdialog.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const char* const kDrawingToolsId = "{BB281D8B-A70C-4dca-844F-0BC5A7E8CA55}";
}

TBaseTable::TBaseTable(TEmptyPlugin* plugin, const QString& title, const QByteArray& group, QAction* reportAction,
                       QAction* copyAction)
    : WPluginDockWidget(plugin ? plugin->host() : nullptr)
    , m_host(plugin ? plugin->host() : nullptr)
    , m_plugin(plugin)
    , m_reportAction(reportAction)
    , m_copyAction(copyAction)
    , m_title(title)
    , m_group(group)
{
    // m_drawingTools is assigned only when the host finds the drawing-tools plug-in by its id and
    // the plug-in answers the interface cast.
    if (m_host) {
        if (QObject* peer = m_host->findPlugin(QUuid(kDrawingToolsId), 0))
            m_drawingTools = static_cast<IDrawingTools*>(peer->qt_metacast(IDrawingTools_iid));
    }
}

void TBaseTable::setupTable()
{
    setWindowTitle(m_title);
    m_toolBar = new QToolBar(this);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_reportAction)
        m_toolBar->addAction(m_reportAction);
    if (m_copyAction)
        m_toolBar->addAction(m_copyAction);
    m_toolBarSeparator = m_toolBar->addSeparator();
    m_deleteAction = new QAction(QIcon(":/images/delete.png"), tr("Delete"), m_toolBar);
    m_deleteAction->setObjectName("action_Delete");
    m_deleteAction->setShortcut(QKeySequence(tr("Del")));
    m_deleteAction->setShortcutContext(Qt::WidgetShortcut);
    m_toolBar->addAction(m_deleteAction);
    m_setupAction = new QAction(QIcon(":/images/table-setup.png"), tr("Setup..."), m_toolBar);
    m_setupAction->setObjectName("action_ShowSettings");
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_setupAction);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    layout->addWidget(m_toolBar, 0);
    if (QAbstractItemView* v = view())
        v->installEventFilter(new TCaptureWidgetEvents(this));
    connect(m_deleteAction, &QAction::triggered, this, &TBaseTable::onDelete);
    connect(m_setupAction, &QAction::triggered, this, &TBaseTable::onShowSettings);
    // When there is no stored value, or it is unusable, every set is rebuilt from the defaults.
    if (!loadSettings())
        resetSettings();
}

void TBaseTable::setItem(TCanvasItem* item)
{
    // A null item, or one the table does not accept, is ignored and the previous item is kept.
    if (item && acceptsItem(item)) {
        m_itemId = item->ownId();
        m_itemPointer = item;
    }
}

TCanvasItem* TBaseTable::item()
{
    if (!m_host)
        return nullptr;
    const TCanvasItemList items = m_host->allItems();
    // The item is looked up by id first. Failing that, the stored pointer is returned only while
    // the host still lists it, so a removed item is not handed out.
    if (TCanvasItem* found = items.findItem(m_itemId))
        return found;
    return items.contains(m_itemPointer) ? m_itemPointer : nullptr;
}

void TBaseTable::refresh()
{
    // Every action starts disabled on each refresh.
    for (QAction* a : {m_deleteAction, m_reportAction, m_copyAction, m_setupAction})
        if (a)
            a->setEnabled(false);
    const int columns = currentSettings().columns.size();
    const int defaults = defaultColumnCount();
    // Stored columns whose count differs from the defaults reset every set: 7 stored columns
    // against 9 defaults do so. An empty set, or a default count of 0, keeps what is there.
    if (columns > 0 && defaults != 0 && columns != defaults)
        resetSettings();
}

void TBaseTable::setSettings(const TTableSettings& settings)
{
    // An empty column list, or a current index outside the sets, leaves the settings unchanged.
    if (settings.columns.isEmpty())
        return;
    const int i = currentSettingsIndex();
    if (i < 0 || i >= m_settingsSets.size())
        return;
    m_settingsSets[i] = settings;
}

TTableSettings TBaseTable::currentSettings()
{
    // value() returns a default-constructed set when the index is out of range.
    return m_settingsSets.value(currentSettingsIndex());
}

QStringList TBaseTable::defaultColumnNames()
{
    QStringList names;
    for (int id : defaultColumnIds())
        names.append(columnName(id));
    return names;
}

void TBaseTable::resetSettings()
{
    m_settingsSets.clear();
    // At least one set exists even when settingsSetCount is 0 or less, but only the current set
    // receives the default columns.
    m_settingsSets.resize(qMax(1, settingsSetCount()));
    resetColumns();
}

void TBaseTable::resetColumns()
{
    const int i = currentSettingsIndex();
    if (i < 0 || i >= m_settingsSets.size())
        return;
    m_settingsSets[i].setColumns(defaultColumnIds(), defaultColumnNames());
    if (!m_settingsSets.at(i).columns.isEmpty())
        formatDefaultColumns();
}

void TBaseTable::applySettingsToView()
{
    const TTableSettings s = currentSettings();
    // The view font is clamped before use, so a stored size outside the table font range is not
    // applied as it stands.
    if (QAbstractItemView* v = view())
        v->setFont(clampTableFont(s.report.font));
    if (defaultColumnIds().isEmpty() || s.columns.isEmpty())
        return;
    setHeaderLabels(s.columnNames());
    for (int i = 0; i < s.columns.size(); ++i)
        setColumnHidden(i, s.columns.at(i).hidden);
}

QString TBaseTable::settingsPath()
{
    // For example, group "Mass" and key "Peaks" give the path "Mass Tables/Peaks".
    return QString("%1 Tables/%2").arg(QString::fromLatin1(m_group), QString::fromLatin1(settingsKey()));
}

bool TBaseTable::saveSettings(QString* error)
{
    // All sets are written, not just the current one.
    return storeSettingsValue(settingsPath(), writeTableSettings(m_settingsSets), error);
}

bool TBaseTable::loadSettings()
{
    const QByteArray value = QSettings().value(settingsPath(), QByteArray()).toByteArray();
    if (value.isEmpty())
        return false;
    QVector<TTableSettings> sets;
    readTableSettings(value, sets);
    // A damaged value that leaves no set where the table looks gives the
    // defaults instead.
    const int i = currentSettingsIndex();
    if (i < 0 || i >= sets.size())
        return false;
    m_settingsSets = sets;
    return true;
}

void TBaseTable::removeToolBarAction(QAction* action)
{
    if (m_toolBar)
        m_toolBar->removeAction(action);
}

void TBaseTable::onShowSettings()
{
    WTableSettingsDialog dialog(this, currentSettings());
    dialog.setWindowTitle(dialog.windowTitle().arg(m_title));
    // A cancelled dialog changes nothing. An accepted one is applied first and then saved, and a
    // failed save reports the error and leaves the stored value as it was.
    if (dialog.exec() != QDialog::Accepted)
        return;
    dialog.apply();
    QString error;
    if (!saveSettings(&error))
        QMessageBox::critical(this, tr("Error"),
                              tr("The table settings were not saved.\n\n%1\n\nThe table settings saved before are kept.")
                                  .arg(error));
}

void TBaseTable::onShowMenu()
{
    // An empty table, or one whose toolbar was never built, shows no menu.
    if (resultCount() == 0 || !m_toolBar)
        return;
    QMenu menu(this);
    menu.addActions(m_toolBar->actions());
    menu.exec(QCursor::pos());
}

// ---- key filter -----------------------------------------------------------

TCaptureWidgetEvents::TCaptureWidgetEvents(TBaseTable* table)
    : QObject(table)
    , m_table(table)
{
}

QList<int>& TCaptureWidgetEvents::keySequence()
{
    // This static list is shared by every filter instance and holds the progress of a
    // Control-then-C sequence.
    static QList<int> keys;
    return keys;
}

bool TCaptureWidgetEvents::eventFilter(QObject* object, QEvent* event)
{
    QList<int>& keys = keySequence();
    switch (event->type()) {
    // Delete acts at once and clears the sequence. A C override directly after Control copies and
    // grows the sequence to two entries, while any other key clears it. Control on an empty
    // sequence starts a new one.
    case QEvent::ShortcutOverride: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete) {
            m_table->onDelete();
            event->accept();
            keys.clear();
            break;
        }
        if (keys.size() == 1) {
            if (key == Qt::Key_C) {
                m_table->onCopyToClipboard();
                event->accept();
                keys.append(Qt::Key_C);
            } else {
                keys.clear();
            }
        }
        if (keys.isEmpty() && key == Qt::Key_Control)
            keys.append(Qt::Key_Control);
        break;
    }
    case QEvent::KeyPress:
        // The C key press that follows the copy is consumed and the sequence cleared, so the view
        // does not receive it.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_C && keys.size() == 2) {
            event->accept();
            keys.clear();
            return true;
        }
        break;
    case QEvent::ContextMenu:
        m_table->onShowMenu();
        event->accept();
        break;
    default:
        break;
    }
    // Apart from that consumed key press, each event still goes on to the default filter.
    return QObject::eventFilter(object, event);
}
