/*
 * Sets up the plug-in object that the host loads and answers its item, properties, template, event
 * and mouse-mode calls. The constructor fixes the identity and registers the bag commands and the
 * mouse modes in order. registerPlugin then runs the base step, the factory steps and the look-up
 * of two optional peer plug-ins. Mouse input goes first to the m_mouseModes dispatcher, whose
 * currentMode is shared with the actions. The element table is loaded lazily by
 * ensureElementTable, and tableReport takes HTML from whichever table the registered factories
 * give for an item.
 */
#include "tionvale.h"

#include "ipeers.h"
#include "ipluginhost.h"
#include "tbaseconverter.h"
#include "tcanvasmass.h"
#include "titemproperties.h"
#include "tmasselementcomposition.h"
#include "tmassspectrumpropertiesbag.h"
#include "tbasetable.h"
#include "tcmdproperties.h"
#include "tmmactions.h"
#include "tpluginfactories.h"
#include "wmasspropertieswidget.h"

#include <QMessageBox>
#include <QMouseEvent>

namespace {

// The only canvas item type this plug-in makes and treats as its own; createItem,
// createTemplateItem, supportsMouseMode and activeMassItem all compare against it.
constexpr int kMassItemType = 112;
// The only bag kind answered; any other kind gets null from createPropertiesBag,
// createPropertiesWidget and createMultiPropertiesBag.
constexpr int kMassBagKind = 5;

}  // namespace

// Resources of a static library are registered by hand, once (outside any
// namespace, as the registration function's declaration requires).
static void initResources()
{
    // A function-local static is initialised once, so building a second plug-in object does not
    // register the resources again.
    static const bool done = [] {
        Q_INIT_RESOURCE(ionvale);
        return true;
    }();
    (void)done;
}

TIonvale::TIonvale()
{
    // Registration comes first so that the resource paths set below can be read.
    initResources();
    setObjectName("mass");
    m_name = "Mass";
    m_version = "1.0";
    m_date = QDate::fromString("2009-10-09", Qt::ISODate);
    m_uiDescriptionPath = ":/ui/Ionvale.pui";
    m_id = QUuid("{5C1895EB-0054-40b1-BD42-192EF6589F83}");
    // The same id is passed to the host as the mode owner when executeAction enters the
    // composition mode.
    m_secondId = m_id;
    // Applying an edited bag (the host's property pages) gives the command
    // the commands library makes.
    registerBagCommands();
    // The mouse modes, in the order the host learns them.
    m_mouseModes.registerAction(new TMMActExpansion(&m_mouseModes));
    m_mouseModes.registerAction(new TMMActZoom(&m_mouseModes));
    m_mouseModes.registerAction(new TMMActCuts(&m_mouseModes));
    m_mouseModes.registerAction(new TMMActCrosshairs(&m_mouseModes));
    // The composition mode keeps a pointer to m_elementTable, which stays unloaded until
    // ensureElementTable succeeds.
    m_mouseModes.registerAction(new TMMActionElementComposition(&m_mouseModes, &m_elementTable));
    m_mouseModes.registerAction(new TMMActPan(&m_mouseModes));
}

TIonvale::~TIonvale()
{
    // clear only drops the pointers; the factories themselves are not deleted here.
    m_tableFactories.clear();
}

void TIonvale::registerPlugin(IPluginHost* host)
{
    // The base step runs before the factories are registered, and addTableFactory forwards a
    // factory to the host only when host() is set.
    TBasePlugin::registerPlugin(host);
    registerFactories();
    registerScriptFactories();
    if (host) {
        host->setScriptObject(objectName(), nullptr, false);
        // Both peers are optional: if a peer is not found or does not cast, its pointer stays
        // null, and molecule matching or template items then do nothing.
        if (QObject* peer = host->findPlugin(QUuid(LUMATRA_MOLECULE_PLUGIN_ID), 0))
            m_moleculePlugin = static_cast<IMoleculePlugin*>(peer->qt_metacast(IMoleculePlugin_iid));
        if (QObject* peer = host->findPlugin(QUuid(LUMATRA_DRAWING_TOOLS_ID), 0))
            m_drawingTools = static_cast<IDrawingTools*>(peer->qt_metacast(IDrawingTools_iid));
    }
}

void TIonvale::afterRegistration()
{
    // The import converters are built only after registration and share this plug-in's data
    // server.
    createImportConverters(this, &m_dataServer, m_converters);
}

void TIonvale::deactivate()
{
    TBasePlugin::deactivate();
    // Mirrors registerPlugin by passing null for the script object under the plug-in's name.
    if (host())
        host()->setScriptObject(objectName(), nullptr, false);
}

TCanvasItem* TIonvale::createItem(int type)
{
    if (type != kMassItemType)
        return nullptr;
    return new TCanvasMass(QUuid(), 0, &m_dataServer, this);
}

TItemPropertiesBag* TIonvale::createPropertiesBag(int kind)
{
    return kind == kMassBagKind ? new TMassSpectrumPropertiesBag(nullptr) : nullptr;
}

QWidget* TIonvale::createPropertiesWidget(int kind)
{
    // Without parent: the host owns the page.
    return kind == kMassBagKind ? new WMassPropertiesWidget(nullptr) : nullptr;
}

TItemPropertiesBag* TIonvale::createMultiPropertiesBag(int kind, quintptr, const TCanvasItemList& items)
{
    if (kind != kMassBagKind)
        return nullptr;
    // The first item serves as the bag's reference; an empty list still gets a bag, with a null
    // reference.
    return new TMultiMassSpectrumPropertiesBag(items.isEmpty() ? nullptr : items.first(), items);
}

TCanvasItem* TIonvale::createTemplateItem(TItemProperties* placeholder, TCanvasItem* item)
{
    if (!item || !placeholder || item->rtti() != kMassItemType)
        return nullptr;
    QString text;
    // Only "Mass Table" placeholders produce text; any other type name leaves text empty, so null
    // is returned.
    if (placeholder->typeName() == "Mass Table")
        text = tableReport(placeholder->subtypeName(), item);
    if (text.isEmpty() || !m_drawingTools)
        return nullptr;
    return m_drawingTools->createTextItem(text, placeholder->typeName(), placeholder->subtypeName(), true,
                                          QPoint(0, 0), false);
}

bool TIonvale::dispatchEvent(QEvent* event)
{
    // The dispatcher handles the event first; the base class sees only the events it declines.
    if (m_mouseModes.handleEvent(event))
        return true;
    return TBasePlugin::dispatchEvent(event);
}

bool TIonvale::supportsMouseMode(int, TCanvasItem* item, TPluginCursor& cursor)
{
    // A foreign item counts as none, so the mode is then offered only if the selection holds an
    // active mass item.
    if (item && item->rtti() != kMassItemType)
        item = nullptr;
    if (!item && !activeMassItem())
        return false;
    if (!m_mouseModes.hasMode(m_mouseModes.currentMode))
        return false;
    // A cursor id of zero means the mode has no cursor for the current axes and drag state, so the
    // mode is refused.
    const int id = mousemode::cursorId(m_mouseModes.currentMode, m_mouseModes.axes, m_mouseModes.dragging);
    if (id == 0)
        return false;
    cursor.kind = 0;
    cursor.id = id;
    return true;
}

void TIonvale::setMouseMode(const QUuid& mode, int, int)
{
    const QUuid previous = m_mouseModes.currentMode;
    if (mode.isNull()) {
        m_mouseModes.reset();
        // On leaving spectrum selection the active item is repainted so its selection drawing is
        // redrawn.
        if (previous == mousemode::kSpectrumSelection && host()) {
            if (TCanvasItem* item = activeMassItem())
                host()->repaintItem(item, 0);
        }
    } else if (m_mouseModes.hasMode(mode)) {
        m_mouseModes.active = true;
        // Pan starts with axes 0 and every other known mode with 1; cycleMouseModeAxes changes
        // this later.
        m_mouseModes.axes = mode == mousemode::kPan ? 0 : 1;
    }
    // The mode is stored even when the dispatcher does not know it, in which case
    // supportsMouseMode refuses it afterwards.
    m_mouseModes.currentMode = mode;
    // The host may enter the composition mode itself (its mode menu, a
    // script): the mode gets its element table now, or the box tells the
    // user what is missing before the first click finds nothing.
    if (mode == mousemode::kElementComposition)
        ensureElementTable();
}

int TIonvale::cycleMouseModeAxes()
{
    const QUuid& mode = m_mouseModes.currentMode;
    // Only the two zoom modes and pan cycle their axes; every other mode answers 0.
    if (mode == mousemode::kRectZoom || mode == mousemode::kClickZoom || mode == mousemode::kPan)
        return m_mouseModes.cycleAxes();
    return 0;
}

bool TIonvale::mousePressEvent(QEvent* event)
{
    // Without a mouse mode a left press over a plot makes it current; the
    // host handles the press as well.
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Acts only when no mouse mode is set; every path returns false, so the host still handles the
    // press.
    if (mouse->button() != Qt::LeftButton || !m_mouseModes.currentMode.isNull() || !host())
        return false;
    auto* item = static_cast<TCanvasSpectrum*>(activeMassItem());
    if (!item)
        return false;
    // The press is mapped to canvas coordinates before being tested against the item's bounds and
    // plot areas.
    const QPoint point = m_mouseModes.toCanvas(mouse->pos());
    if (item->boundingRect().contains(point) && item->plotAreaAt(QPointF(point)) == 3) {
        item->setCurrentPlotAt(point);
        host()->repaintItem(item, 0);
        // The peaks table dock is refreshed after the current plot changes.
        host()->refreshDock("MassPeaksTable");
    }
    return false;
}

TCanvasItem* TIonvale::activeMassItem()
{
    return host() ? host()->selectedItems(0).activeOfType(kMassItemType) : nullptr;
}

bool TIonvale::ensureElementTable()
{
    // Only success is cached; after a failure the next call loads again and can show the box
    // again.
    if (m_elementTableLoaded)
        return true;
    const QString path = elementTableFilePath();
    m_elementTableLoaded = m_elementTable.initialize(path.toStdWString());
    if (!m_elementTableLoaded)
        QMessageBox::critical(host() ? host()->dialogParent() : nullptr, tr("Error"),
                              tr("Error initializing elements table from %1").arg(path), QMessageBox::Ok);
    return m_elementTableLoaded;
}

void TIonvale::addTableFactory(TBaseTableFactory* factory)
{
    // A factory added while there is no host is kept only in the local list.
    if (host())
        host()->addFactory(factory);
    m_tableFactories.append(factory);
}

QString TIonvale::tableReport(const QString& tableName, TCanvasItem* item)
{
    if (!item)
        return QString();
    bool temporary = false;
    // tableFor may build a table just for this call and set temporary; such a table is deleted
    // below once its HTML has been read.
    WPluginDockWidget* table = TBaseTableFactory::tableFor(m_tableFactories, tableName, item, temporary);
    // A table that is not a TBaseTable yields null, which leaves the report empty.
    auto* base = qobject_cast<TBaseTable*>(table);
    QString html;
    if (base) {
        base->setItem(item);
        base->refresh();
        html = base->reportHtml();
    }
    if (temporary)
        delete table;
    return html;
}

QString TIonvale::scriptClassName(int index)
{
    switch (index) {
    case 0:
        return "Ionvale";
    case 1:
        return "MassItem";
    default:
        // Any index other than 0 or 1 gets this placeholder name.
        return "???";
    }
}

// The entry points moc makes for the plug-in object go with it.
#include "moc_tionvale.cpp"
