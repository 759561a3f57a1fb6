/*
 * Base plugin that owns its converters and sends import and export requests to them. It registers
 * itself with the host's log, and its factory methods return null by default. importFile walks the
 * converters in order, and the first one that claims the path and imports it, or fails with a
 * negative code, ends the walk and leaves its result in m_lastImport. The export side lists and
 * picks converters by the host's current selection. dispatchEvent sends Qt event types to virtual
 * handlers.
 */
#include "tbaseplugin.h"

#include "ipluginhost.h"
#include "ksfailurenote.h"
#include "tbaseconverter.h"
#include "tcanvasitem.h"
#include "tpluginlog.h"

#include <QCursor>
#include <QEvent>
#include <QFile>

TBasePlugin::TBasePlugin() = default;

TBasePlugin::~TBasePlugin()
{
    // Converters are owned by the plugin and deleted with it.
    qDeleteAll(m_converters);
}

void TBasePlugin::registerPlugin(IPluginHost* host)
{
    setHost(host);
    // The log instance comes from the host; with no host or log, no category is registered.
    TPluginLog::setInstance(host ? host->log() : nullptr);
    if (TPluginLog::instance()) {
        const int category = TPluginLog::registerCategory(m_name);
        TPluginLog::log(category, QString("%1 %2 id:%3 has been registered").arg(m_name, m_version, m_id.toString()));
    }
    // Called once the host and log are set, so overrides can use both.
    afterRegistration();
}

void TBasePlugin::activate()
{
    m_active = true;
}

void TBasePlugin::deactivate()
{
    m_active = false;
}

TCanvasItem* TBasePlugin::createItem(int)
{
    return nullptr;
}

TItemPropertiesBag* TBasePlugin::createPropertiesBag(int)
{
    return nullptr;
}

QWidget* TBasePlugin::createPropertiesWidget(int)
{
    return nullptr;
}

TItemPropertiesBag* TBasePlugin::createMultiPropertiesBag(int, quintptr, const TCanvasItemList&)
{
    return nullptr;
}

TCanvasItem* TBasePlugin::createTemplateItem(TItemProperties*, TCanvasItem*)
{
    return nullptr;
}

int TBasePlugin::importFile(const QString& path, int value, const QString& filter, bool direct,
                            QStringList& imported)
{
    // Reset so a failed or unclaimed call does not report the previous import's result.
    m_lastImport = TImportResult();
    // The converters ask their providers whether the file is theirs: a note
    // left before is not about this file.
    ks::clearFailureNote();
    for (TBaseConverter* c : m_converters) {
        // A non-empty filter must equal one of the converter's import formats exactly.
        if (!filter.isEmpty() && !c->importFormats().contains(filter))
            continue;
        // A copy, because canImport may rewrite the path to the dataset the file belongs to.
        QString p = path;
        if (!c->canImport(p))
            continue;
        // Done already: a direct import is taken by none.
        if (imported.contains(p)) {
            if (!direct)
                return kImported;
            break;
        }
        // A non-direct import runs only when the path was rewritten, and a direct one only when it
        // was not. For example, a direct "a.dat" that canImport maps to "a.raw" is skipped.
        if (!((!direct && p != path) || (direct && p == path)))
            continue;
        const int r = c->runImport(p, value);
        // Positive codes other than kImported let the next converter try.
        if (r < 0 || r == kImported) {
            m_lastImport = c->result();
            if (r == kImported)
                imported.append(p);
            return r;
        }
    }
    // Taken by none: where a provider could not read the file telling its
    // format, that is why, not a format no converter takes.
    m_lastImport.reason = QString::fromStdWString(ks::takeProbeFailure());
    return kNoConverter;
}

QStringList TBasePlugin::importFilters()
{
    QStringList filters;
    // Every converter's import formats, in converter order.
    for (TBaseConverter* c : m_converters)
        filters += c->importFormats();
    return filters;
}

QStringList TBasePlugin::exportFilters()
{
    QStringList filters;
    // Only converters that accept the top-level selection contribute export formats.
    const TCanvasItemList items = host() ? host()->selectedItems(0) : TCanvasItemList();
    for (TBaseConverter* c : m_converters)
        if (c->acceptsItems(items))
            filters += c->exportFormats();
    return filters;
}

int TBasePlugin::exportItems(const QString& path, const QString& filter)
{
    // The export gets child items too, unlike the check in exportFilters.
    const TCanvasItemList items = host() ? host()->selectedItems(0).withChildItems() : TCanvasItemList();
    for (TBaseConverter* c : m_converters) {
        bool listed = false;
        for (const QString& f : c->exportFormats())
            listed = listed || f.contains(filter, Qt::CaseInsensitive);
        if (listed && c->acceptsItems(items))
            return c->exportFile(items, path);
    }
    return kNoConverter;
}

void TBasePlugin::beginWait()
{
    if (host())
        host()->setCursor(QCursor(Qt::WaitCursor));
}

void TBasePlugin::endWait()
{
    if (host())
        host()->restoreCursor();
}

QString TBasePlugin::readTextFile()
{
    // Gives an empty string when the description file cannot be opened; the contents are decoded
    // as local 8-bit text.
    QFile file(m_uiDescriptionPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}

QIcon TBasePlugin::iconFromResource(const QString& path)
{
    // Only "::/" paths count; mid(1) drops one colon, so "::/icons/a.png" loads the resource
    // ":/icons/a.png".
    if (!path.startsWith("::/"))
        return QIcon();
    return QIcon(path.mid(1));
}

bool TBasePlugin::dispatchEvent(QEvent* event)
{
    // A null event, like any event type not listed below, is reported as not handled.
    if (!event)
        return false;
    switch (event->type()) {
    case QEvent::Wheel:
        return wheelEvent(event);
    case QEvent::MouseButtonPress:
        return mousePressEvent(event);
    case QEvent::MouseButtonRelease:
        return mouseReleaseEvent(event);
    case QEvent::MouseMove:
        return mouseMoveEvent(event);
    case QEvent::KeyPress:
        return keyPressEvent(event);
    case QEvent::KeyRelease:
        return keyReleaseEvent(event);
    case QEvent::DragEnter:
        return dragEnterEvent(event);
    case QEvent::DragMove:
        return dragMoveEvent(event);
    case QEvent::Drop:
        return dropEvent(event);
    default:
        return false;
    }
}
