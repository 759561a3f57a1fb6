#include "hostpeers.h"

#include "document.h"
#include "hostcommands.h"
#include "hostitems.h"
#include "ipluginhost.h"
#include "pagecanvas.h"
#include "tksmolecule.h"
#include "reportlayout.h"

#include <QCoreApplication>

namespace lumatra {

namespace {

// The element table beside the program, where the mass plug-in reads it.
QString elementTablePath()
{
    return QCoreApplication::applicationDirPath() + QLatin1String("/KSElements.ini");
}

}  // namespace

HostPeer::HostPeer(const QString& name, const QUuid& id)
    : m_name(name), m_id(id), m_version(QStringLiteral("1.0")), m_date(2009, 10, 9)
{
    setObjectName(name);
}

// ---- molecule plug-in ------------------------------------------------------

HostMoleculePeer::HostMoleculePeer(IPluginHost& host)
    : HostPeer(QStringLiteral("molecule"), QUuid(LUMATRA_MOLECULE_PLUGIN_ID)), m_host(host)
{
}

TMolecule* HostMoleculePeer::moleculeOfItem(TCanvasItem* item)
{
    if (!item || item->rtti() != MoleculeItemType)
        return nullptr;
    return static_cast<MoleculeItem*>(item)->molecule();
}

TCanvasItem* HostMoleculePeer::createMoleculeItem(const TMolecule* molecule, QtCanvas* canvas)
{
    // A copy of a molecule shown on the page shows the same object.
    QUuid objectId;
    for (TCanvasItem* i : m_host.allItems())
        if (i->rtti() == MoleculeItemType && static_cast<MoleculeItem*>(i)->molecule() == molecule)
            objectId = i->objectId();
    auto* item = new HostMoleculeItem(molecule ? *molecule : TMolecule(),
                                      objectId.isNull() ? QUuid::createUuid() : objectId,
                                      QRectF(100, 100, 600, 450));
    item->setOwnerPlugin(this);
    item->setOwnerTag(quintptr(canvas));
    item->setElementTable(&m_table);
    return item;
}

bool HostMoleculePeer::ensureTable(QString& error)
{
    if (!m_tableLoaded) {
        m_tableLoaded = m_table.initialize(elementTablePath().toStdWString());
        if (!m_tableLoaded)
            error = QStringLiteral("cannot read the element table %1: %2")
                        .arg(elementTablePath(), QString::fromStdWString(m_table.getError()));
    }
    return m_tableLoaded;
}

QList<HostMoleculeItem*> HostMoleculePeer::itemsFromMolfile(const QByteArray& text, QStringList& skipped,
                                                             QString& error)
{
    skipped.clear();
    if (!ensureTable(error))
        return {};
    const std::vector<std::string> records = TKSMolecule::splitRecords(text.toStdString());
    // A library's record that does not read (an element the table lacks,
    // a damaged block) costs that record, not the library's others.
    QList<HostMoleculeItem*> items;
    for (size_t k = 0; k < records.size(); ++k) {
        TMolecule molecule;
        QString why;
        if (!moleculeFromMolfile(QByteArray::fromStdString(records[k]), m_table, molecule, why)) {
            skipped.append(records.size() > 1 ? QStringLiteral("record %1 of %2: %3").arg(k + 1).arg(records.size()).arg(why)
                                              : why);
            continue;
        }
        HostMoleculeItem* item = emptyItem();
        *item->molecule() = molecule;
        items.append(item);
    }
    if (items.isEmpty())
        error = skipped.value(0);
    return items;
}

HostMoleculeItem* HostMoleculePeer::emptyItem()
{
    QString ignored;
    ensureTable(ignored);
    auto* item = new HostMoleculeItem(TMolecule(), QUuid::createUuid(), QRectF(100, 100, 600, 450));
    item->setOwnerPlugin(this);
    item->setElementTable(m_tableLoaded ? &m_table : nullptr);
    return item;
}

// ---- drawing tools ---------------------------------------------------------

HostDrawingPeer::HostDrawingPeer(IPluginHost& host, PageCanvas& page)
    : HostPeer(QStringLiteral("drawing"), QUuid(LUMATRA_DRAWING_TOOLS_ID)), m_host(host), m_page(page)
{
}

TCanvasItem* HostDrawingPeer::createTextItem(const QString& html, const QString& typeName,
                                             const QString& subtypeName, bool, const QPoint& point, bool place)
{
    // A report of nothing (a table without results) puts nothing on the
    // page.
    if (place && html.trimmed().isEmpty())
        return nullptr;
    // As large as the text laid out on the page, no larger than the page.
    auto* item = new HostTextItem(html, typeName, subtypeName, QRectF(point, QSizeF()));
    item->setFitted(fitReport(item->report(), QSizeF(kPageWidth, kPageHeight)));
    item->setOwnerPlugin(this);
    item->setOwnerTag(quintptr(&m_page));
    // The caller leaves the item to the peer (a table's report): it goes
    // on the page as one undoable step, where the host places new items.
    if (place)
        m_host.executeCommand(new PlaceItemsCommand(m_host, m_page, TCanvasItemList(item)));
    return item;
}

}  // namespace lumatra
