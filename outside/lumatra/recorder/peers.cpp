/*
 * Implements the host's two peer plug-ins: the molecule peer finds the molecule behind a molecule
 * item and makes new molecule items, and the drawing peer makes HTML text items. Each peer call
 * appends one line to the host's journal through record(), naming the peer, the call, its
 * arguments and, for items, the type code. Items made here get the peer as owner plug-in and an
 * owner tag. Only createTextItem with place true puts its item on the page; items from makeItem
 * and createMoleculeItem are left to the caller.
 */
#include "peers.h"

#include "pageitems.h"
#include "recordinghost.h"

namespace lumatra {

PeerPlugin::PeerPlugin(RecordingHost& host, const QString& name, const QUuid& id)
    : m_host(host), m_name(name), m_id(id), m_version(QStringLiteral("1.0")), m_date(2009, 10, 9)
{
    // findPlugin journals the object name, so a lookup reads "-> molecule" or "-> drawing".
    setObjectName(name);
}

// ---- MoleculePeer ----------------------------------------------------------

MoleculePeer::MoleculePeer(RecordingHost& host)
    : PeerPlugin(host, QStringLiteral("molecule"), QUuid(LUMATRA_MOLECULE_PLUGIN_ID))
{
}

TMolecule* MoleculePeer::moleculeOfItem(TCanvasItem* item)
{
    TMolecule* molecule = nullptr;
    // The type check comes before the static_cast; a null item or an item of any other type
    // answers null, and that call is journaled too.
    if (item && item->rtti() == MoleculeItemType)
        molecule = static_cast<MoleculeItem*>(item)->molecule();
    m_host.record(QStringLiteral("molecule.moleculeOfItem(%1) -> %2")
                      .arg(describeItem(item), molecule ? "molecule" : "null"));
    return molecule;
}

TCanvasItem* MoleculePeer::createMoleculeItem(const TMolecule* molecule, QtCanvas* canvas)
{
    // Stays null unless a molecule item on the page holds this very TMolecule object (compared by
    // address); with several matches the last one in allItems wins. A null molecule never matches,
    // because molecule() answers the address of the item's own member.
    QUuid objectId;
    for (QtCanvasItem* c : m_host.page().allItems()) {
        auto* i = static_cast<TCanvasItem*>(c);
        if (i->rtti() == MoleculeItemType && static_cast<MoleculeItem*>(i)->molecule() == molecule)
            objectId = i->objectId();
    }
    // A null molecule yields an item showing a default-constructed TMolecule, at makeItem's
    // default rectangle (100, 100, 600, 450).
    MoleculeItem* item = makeItem(molecule ? *molecule : TMolecule(), objectId);
    // The tag is the canvas the caller passed, not necessarily the host's page.
    item->setOwnerTag(quintptr(canvas));
    m_host.record(QStringLiteral("molecule.createMoleculeItem(%1) -> 110")
                      .arg(molecule ? "molecule" : "null"));
    return item;
}

MoleculeItem* MoleculePeer::makeItem(const TMolecule& molecule, const QUuid& objectId, const QRectF& rect)
{
    // A null identifier gets a fresh one, so only items given an identifier explicitly share a
    // molecule identity.
    auto* item = new MoleculeItem(molecule, objectId.isNull() ? QUuid::createUuid() : objectId, rect);
    item->setOwnerPlugin(this);
    return item;
}

// ---- DrawingPeer -----------------------------------------------------------

DrawingPeer::DrawingPeer(RecordingHost& host)
    : PeerPlugin(host, QStringLiteral("drawing"), QUuid(LUMATRA_DRAWING_TOOLS_ID))
{
}

TCanvasItem* DrawingPeer::createTextItem(const QString& html, const QString& typeName, const QString& subtypeName,
                                         bool frame, const QPoint& point, bool place)
{
    // The point is the rectangle's top-left corner; `frame` is used only in the journal line.
    auto* item = new HtmlTextItem(html, typeName, subtypeName, QRectF(point, QSizeF(1200, 600)));
    item->setOwnerPlugin(this);
    // Unlike molecule items, the tag is always the host's page, whatever canvas the caller works
    // on.
    item->setOwnerTag(quintptr(&m_host.page()));
    m_host.record(QStringLiteral("drawing.createTextItem(\"%1\", \"%2\", %3, (%4, %5), %6) -> 107")
                      .arg(typeName, subtypeName, frame ? "true" : "false")
                      .arg(point.x())
                      .arg(point.y())
                      .arg(place ? "true" : "false"));
    // Left to the peer (a table's report): on the page, which owns it.
    if (place)
        m_host.addItem(item);
    return item;
}

}  // namespace lumatra
