#include "hostitems.h"

#include "ksvalence.h"

#include "document.h"
#include "reportlayout.h"
#include "reporttable.h"

#include "tdatastream.h"
#include "tkselements.h"
#include "tksmolecule.h"

#include <QPainter>
#include <QTextDocument>

#include <algorithm>

namespace lumatra {

bool moleculeFromMolfile(const QByteArray& text, const TKSElementTable& table, TMolecule& molecule,
                         QString& error)
{
    TKSMolecule read;
    if (!read.readMolfile(text.toStdString(), table)) {
        error = QString::fromStdWString(read.getError());
        return false;
    }
    TMolecule result;
    for (const TKSMolecule::Atom& a : read.getAtoms()) {
        TAtom atom;
        atom.x = a.x;
        atom.y = a.y;
        atom.z = a.z;
        atom.setElement(QString::fromStdWString(a.symbol));
        atom.charge = a.charge;
        atom.isotope = a.massNumber;
        // The page draws a radical's unpaired electrons (1 singlet, 2
        // doublet, 3 triplet, as the molfile numbers them).
        if (a.radical != 0)
            atom.properties.insert("Radical", a.radical);
        // The molfile's valence field (15: none), else the element's own
        // (unknown for the d- and f-block elements, which have none: the
        // table's 2 stands for their double bond equivalents only); the
        // hydrogens are the reader's count (below), which knows what the
        // molfile means by them.
        atom.valence = a.valence == 15 ? 0
                       : a.valence != 0
                           ? a.valence
                           : static_cast<int32_t>(
                                 ks::chem::standardValence(table.getAtomicNumber(a.element), table.getValence(a.element)));
        atom.properties.insert("Number", result.atoms.size() + 1);
        result.addAtom(atom);
    }
    for (const TKSMolecule::Bond& b : read.getBonds()) {
        TBond bond;
        bond.first = b.first;
        bond.second = b.second;
        bond.type = b.type;
        bond.stereo = b.stereo;
        result.addBond(bond);
    }
    // The molecule's own count (ksvalence.h, rules 2 to 4) sees no
    // valence field and no radical: it would change a valence field that
    // counts the charge by the charge again, and leave a radical's
    // hydrogens. The reader's count is the molfile's (rule 1 too).
    for (size_t i = 0; i < read.getAtoms().size(); ++i)
        result.atoms[int(i)].implicitHydrogens = read.getAtoms()[i].implicitHydrogens;
    // The matcher is handed the text as read (TMolecule::molfile with the cache).
    result.cachedMolfile = QString::fromLatin1(text);
    molecule = result;
    return true;
}

// ---- HostMoleculeItem ------------------------------------------------------

HostMoleculeItem::HostMoleculeItem(const TMolecule& molecule, const QUuid& objectId, const QRectF& rect)
    : MoleculeItem(molecule, objectId, rect), m_objectId(objectId)
{
}

HostMoleculeItem::~HostMoleculeItem()
{
    hide();
}

void HostMoleculeItem::writePluginData(TDataStream& s) const
{
    s.beginBlock();
    s << const_cast<HostMoleculeItem*>(this)->molecule()->molfile(true) << m_objectId;
    s.endBlock();
}

void HostMoleculeItem::readPluginData(TDataStream& s)
{
    const qint32 length = s.readBlockSize();
    if (!s.ok() || length < 0 || length > s.remaining()) {
        s.fail();
        return;
    }
    QByteArray bytes(length, Qt::Uninitialized);
    s.readRawData(bytes.data(), length);
    TDataStream block(&bytes, QIODevice::ReadOnly);
    QString text;
    QUuid id;
    if (!block.readString(text))
        return;
    block >> id;
    if (!block.ok())
        return;
    TMolecule molecule;
    m_unread.clear();
    if (!m_table)
        m_unread = QStringLiteral("no element table");
    else if (!moleculeFromMolfile(text.toLatin1(), *m_table, molecule, m_unread))
        molecule = TMolecule();
    // A molfile this host does not read (a table without one of its
    // elements, a text damaged since) stays as stored: the item shows no
    // atoms but writes the text back, where an empty molecule would replace
    // it at the next save.
    if (!m_unread.isEmpty())
        molecule.cachedMolfile = text;
    *this->molecule() = molecule;
    m_objectId = id;
}

// ---- HostTextItem ----------------------------------------------------------

HostTextItem::HostTextItem(const QString& html, const QString& typeName, const QString& subtypeName,
                           const QRectF& rect)
    : BoxItem(TextItemType, typeName, rect), m_html(html), m_made(html)
{
    setSubtype(subtypeName);
    // Repainted from a pixmap of its drawing, as the mass item is: a report
    // of thousands of rows takes long to draw.
    setCacheWanted(true);
}

HostTextItem::~HostTextItem()
{
    hide();
}

QSizeF HostTextItem::sizeWithoutRecord() const
{
    m_sizedWithoutRecord = true;
    return fitReport(report(), QSizeF(kPageWidth, kPageHeight)).size;
}

void HostTextItem::read(TDataStream& s)
{
    m_sizedWithoutRecord = false;
    BoxItem::read(s);
    // Its HTML regrouped as the size taken is.
    if (m_sizedWithoutRecord)
        setFitted(fitReport(report(), QSizeF(kPageWidth, kPageHeight)));
    m_sizedWithoutRecord = false;
}

const ReportLayout& HostTextItem::report() const
{
    if (!m_report)
        m_report = std::make_unique<ReportLayout>(m_made);
    return *m_report;
}

void HostTextItem::setFitted(const FittedReport& fitted)
{
    if (fitted.html != m_html) {
        m_html = fitted.html;
        m_perRow = fitted.perRow;
        m_layout.reset();
    }
    setBoxRect(QRectF(rect().topLeft(), fitted.size));
    // The pixmap kept shows the text as it was.
    update();
}

QSizeF HostTextItem::laidOutSize() const
{
    // The HTML as made or read is the report's; laid out again, it is the
    // report with other blocks side by side.
    if (report().table() || m_html == m_made)
        return report().natural(m_html == m_made ? 0 : m_perRow);
    return layout().size();
}

QTextDocument& HostTextItem::layout() const
{
    if (!m_layout) {
        m_layout = std::make_unique<QTextDocument>();
        layOutOnPage(*m_layout, m_html);
    }
    return *m_layout;
}

void HostTextItem::paintText(QPainter& painter, const QRectF& exposed) const
{
    if (const ReportTable* table = report().table())
        table->paint(painter, m_html == m_made ? 0 : m_perRow, exposed);
    else
        layout().drawContents(&painter, exposed);
}

void HostTextItem::writePluginData(TDataStream& s) const
{
    s.beginBlock();
    s << m_html;
    s.endBlock();
}

void HostTextItem::readPluginData(TDataStream& s)
{
    const qint32 length = s.readBlockSize();
    if (!s.ok() || length < 0 || length > s.remaining()) {
        s.fail();
        return;
    }
    QByteArray bytes(length, Qt::Uninitialized);
    s.readRawData(bytes.data(), length);
    TDataStream block(&bytes, QIODevice::ReadOnly);
    QString html;
    if (block.readString(html)) {
        m_html = m_made = html;
        m_perRow = 0;
        m_layout.reset();
        m_report.reset();
        update();
    }
}

void HostTextItem::paintBox(QPainter& painter, const QRectF& rect)
{
    painter.fillRect(rect, kPageColor);
    // The text as laid out, scaled as a whole into the rectangle (the same
    // scale both ways, from its corner).
    const QSizeF natural = laidOutSize();
    if (natural.isEmpty() || rect.isEmpty())
        return;
    const double scale = std::min(rect.width() / natural.width(), rect.height() / natural.height());
    painter.translate(rect.topLeft());
    painter.scale(scale, scale);
    // Only what the painter shows: a strip of the view repainted draws the
    // rows in it.
    QRectF exposed(QPointF(0, 0), natural);
    if (painter.hasClipping())
        exposed &= painter.clipBoundingRect();
    if (!exposed.isEmpty())
        paintText(painter, exposed);
}

}  // namespace lumatra
