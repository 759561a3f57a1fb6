#include "pageitems.h"

#include "ipluginhost.h"

#include <QFontMetricsF>
#include <QHash>
#include <QVector>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace lumatra {

// ---- BoxItem ---------------------------------------------------------------

BoxItem::BoxItem(int type, const QString& typeText, const QRectF& rect, IProgress* progress)
    : TCanvasItem(type, typeText, progress), m_madeSize(rect.size())
{
    setPosition(rect.x(), rect.y(), 0);
    setHostData(extraBytes(), text(), QRectF(QPointF(0, 0), rect.size()));
}

BoxItem::~BoxItem()
{
    hide();
}

QRectF BoxItem::box() const
{
    return rect().normalized().translated(x(), y());
}

QPolygonF BoxItem::areaPoints() const
{
    const double d = penHalfWidth();
    const QRectF r = box().adjusted(-d, -d, d, d);
    return itemMatrix().map(QPolygonF({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}));
}

QPolygonF BoxItem::geometry() const
{
    const QRectF r = box();
    return QPolygonF({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(), r.topLeft()});
}

void BoxItem::setGeometry(const QPolygonF& polygon)
{
    if (polygon.size() < 3)
        return;
    const QPointF a = polygon[0], b = polygon[2];
    for (double v : {a.x(), a.y(), b.x(), b.y()})
        if (!std::isfinite(v))
            return;
    move(std::min(a.x(), b.x()), std::min(a.y(), b.y()));
    setBoxRect(QRectF(0, 0, std::fabs(b.x() - a.x()), std::fabs(b.y() - a.y())));
}

void BoxItem::setBoxRect(const QRectF& rect)
{
    // The chunks it leaves repaint too.
    changeChunks();
    invalidate();
    setHostData(extraBytes(), text(), rect);
    update();
}

void BoxItem::read(TDataStream& s)
{
    TCanvasItem::read(s);
    const QRectF r = rect();
    bool finite = true;
    for (double v : {r.x(), r.y(), r.width(), r.height()})
        finite = finite && std::isfinite(v);
    if (!finite || r.isNull())
        setBoxRect(QRectF(QPointF(0, 0), sizeWithoutRecord()));
}

void BoxItem::drawShape(QPainter& painter)
{
    painter.save();
    // Through the pixmap cache the rotation is applied to the pixmap.
    if (!usesPixmapCache(painter))
        painter.setWorldTransform(itemMatrix(), true);
    paintBox(painter, box());
    painter.restore();
}

void BoxItem::paintBox(QPainter& painter, const QRectF& rect)
{
    painter.drawRect(rect);
}

// ---- MoleculeItem ----------------------------------------------------------

MoleculeItem::MoleculeItem(const TMolecule& molecule, const QUuid& objectId, const QRectF& rect)
    : BoxItem(MoleculeItemType, QStringLiteral("Molecule"), rect), m_molecule(molecule), m_objectId(objectId)
{
}

MoleculeItem::~MoleculeItem()
{
    hide();
}

namespace {

// Rings are looked for up to this many atoms: the rings a drawing shows
// are small, and the search stays local in a large molecule.
constexpr int kLargestRing = 8;

// The atoms of the smallest ring through the bond from a to b (a path from
// a to b not using that bond), empty when there is none of at most
// kLargestRing atoms.
QList<int> smallestRing(const QList<QList<int>>& neighbours, int a, int b)
{
    QHash<int, int> from{{a, -1}};
    QList<int> layer{a};
    for (int depth = 1; depth < kLargestRing && !layer.isEmpty(); ++depth) {
        QList<int> next;
        for (int atom : layer) {
            for (int n : neighbours.at(atom)) {
                if ((atom == a && n == b) || from.contains(n))
                    continue;
                from.insert(n, atom);
                if (n == b) {
                    QList<int> ring;
                    for (int at = b; at != -1; at = from.value(at))
                        ring << at;
                    return ring;
                }
                next << n;
            }
        }
        layer = next;
    }
    return {};
}

QString chargeText(int charge)
{
    if (charge == 0)
        return {};
    const QString sign = charge > 0 ? QStringLiteral("+") : QString(QChar(0x2212));
    // Any 32-bit charge a molecule may hold, its lowest included.
    const qint64 size = std::abs(qint64(charge));
    return size == 1 ? sign : QString::number(size) + sign;
}

// A single bond's stereo field: a wedge (towards the viewer) and a hashed
// wedge (away), each narrow at the bond's first atom, the stereocentre.
constexpr int kWedge = 1;
constexpr int kHash = 6;

// A wedge from p (its tip) to q, its wide end a sixth of the middle bond
// across: filled, or as strokes across the bond growing towards q.
void drawStereoBond(QPainter& painter, const QPointF& p, const QPointF& q, bool wedge, double bond)
{
    const QLineF line(p, q);
    const QPointF unit = (q - p) / line.length();
    const QPointF half = QPointF(-unit.y(), unit.x()) * (bond / 12);
    if (wedge) {
        painter.save();
        painter.setBrush(painter.pen().color());
        painter.drawPolygon(QPolygonF({p, q + half, q - half}));
        painter.restore();
        return;
    }
    // Strokes about a fifteenth of the middle bond apart, at least three.
    const int strokes = std::max(3, int(std::lround(line.length() / std::max(bond / 15, 1e-9))));
    for (int k = 1; k <= strokes; ++k) {
        const double f = double(k) / strokes;
        const QPointF at = p + (q - p) * f;
        painter.drawLine(QLineF(at + half * f, at - half * f));
    }
}

// Where an atom's hydrogens stand beside its symbol: right (NH2), left
// (HO, H3B), above or below.
enum class HydrogenSide { Right, Left, Above, Below };

// As chemists write them: away from the atom's bonds. The bonds' mean
// direction (page y downwards) decides: more than 70 degrees from the
// horizontal puts the hydrogens above or below, except on an atom of one
// bond, whose hydrogens follow it on the line (CH3-OH drawn upright reads
// OH). An atom without bonds writes them first for the chalcogens and
// halogens (H2O, HCl), after it for the others (NH3, CH4).
HydrogenSide hydrogenSide(const QPointF& towardsBonds, int bonds, int atomicNumber)
{
    if (bonds == 0) {
        static const int first[] = {8, 9, 16, 17, 34, 35, 52, 53, 84, 85};
        return std::find(std::begin(first), std::end(first), atomicNumber) != std::end(first) ? HydrogenSide::Left
                                                                                               : HydrogenSide::Right;
    }
    // Bonds that balance left and right (a thousandth of a page unit is
    // rounding) count as upright.
    static const double steep = std::tan(70 * M_PI / 180);
    const bool upright =
        std::fabs(towardsBonds.x()) < 1e-3 || std::fabs(towardsBonds.y()) > steep * std::fabs(towardsBonds.x());
    if (upright && bonds > 1)
        return towardsBonds.y() > 0 ? HydrogenSide::Above : HydrogenSide::Below;
    if (upright)
        return HydrogenSide::Right;
    return towardsBonds.x() > 0 ? HydrogenSide::Left : HydrogenSide::Right;
}

// Labels half as tall as the middle bond is long, as a drawing of the
// structure has them, never below the legible size nor, in a box larger
// than any paper, above a page's height. Mass numbers, charges and
// hydrogen numbers at three fifths of that.
struct LabelFonts {
    LabelFonts(const QFont& base, double bond, QPaintDevice* device)
        : font(sized(base, std::ceil(std::min(std::max(kLegibleUnits, bond / 2), kLargestLabel)))),
          small(sized(base, std::ceil(std::max(kLegibleUnits, font.pixelSize() * 0.6)))),
          metrics(font, device),
          smallMetrics(small, device)
    {
    }
    static QFont sized(QFont font, double pixels)
    {
        font.setPixelSize(int(pixels));
        return font;
    }
    static constexpr double kLargestLabel = 11 * 300;
    QFont font, small;
    QFontMetricsF metrics, smallMetrics;
};

// An atom's label: its symbol centred on the atom, its hydrogens and their
// number, its mass number and charge, each in a box of its own.
struct AtomLabel {
    bool shown = false;
    QString symbol, number, mass, charge;
    int hydrogens = 0;
    int radical = 0;
    QRectF symbolBox, hBox, numberBox, massBox, chargeBox;

    QRectF bounds() const
    {
        QRectF r = symbolBox;
        for (const QRectF& b : {hBox, numberBox, massBox, chargeBox})
            if (b.width() > 0)
                r = r.united(b);
        return r;
    }
};

// Every atom but a carbon with bonds and no charge, isotope or radical is
// labelled.
AtomLabel atomLabel(const TMolecule& molecule, int i, const QVector<QPointF>& at, const QVector<bool>& placed,
                    const QList<QList<int>>& neighbours, const LabelFonts& fonts)
{
    AtomLabel l;
    const TAtom& a = molecule.atoms.at(i);
    l.symbol = a.symbol();
    l.radical = a.properties.value("Radical").toInt();
    if (l.symbol.isEmpty() || !placed[i])
        return l;
    if (l.symbol == QLatin1String("C") && a.charge == 0 && a.isotope == 0 && l.radical == 0 &&
        !neighbours.at(i).isEmpty())
        return l;
    l.shown = true;
    const QFontMetricsF& metrics = fonts.metrics;
    const QFontMetricsF& smallMetrics = fonts.smallMetrics;
    const QPointF p = at[i];
    const QSizeF size(metrics.horizontalAdvance(l.symbol), metrics.height());
    const QRectF label(p - QPointF(size.width() / 2, size.height() / 2), size);
    l.symbolBox = label;
    l.mass = a.isotope > 0 ? QString::number(a.isotope) : QString();
    const double massWidth = smallMetrics.horizontalAdvance(l.mass);
    // The hydrogens the molecule counts on a heteroatom or a lone carbon
    // (CH4), as structure drawings write them (a labelled carbon of a
    // chain, 13C or C+, leaves its hydrogens to the skeleton): "H" in the
    // symbol's font, their number below its baseline in the small one.
    const bool carbonOfChain = l.symbol == QLatin1String("C") && !neighbours.at(i).isEmpty();
    l.hydrogens = carbonOfChain ? 0 : std::max(molecule.implicitHydrogenCount(i), 0);
    l.number = l.hydrogens > 1 ? QString::number(l.hydrogens) : QString();
    const double hWidth = metrics.horizontalAdvance(QStringLiteral("H"));
    const double numberWidth = smallMetrics.horizontalAdvance(l.number);
    QPointF towardsBonds;
    for (int n : neighbours.at(i))
        if (placed[n])
            towardsBonds += at[n] - p;
    const HydrogenSide side =
        hydrogenSide(towardsBonds, neighbours.at(i).size(), a.element ? a.element->atomicNumber : 0);
    if (l.hydrogens > 0) {
        switch (side) {
        case HydrogenSide::Right:
            l.hBox = QRectF(QPointF(label.right(), label.top()), QSizeF(hWidth, size.height()));
            break;
        case HydrogenSide::Left:
            // Written first: H, its number, the mass number, the symbol.
            l.hBox = QRectF(QPointF(label.left() - massWidth - numberWidth - hWidth, label.top()),
                            QSizeF(hWidth, size.height()));
            break;
        case HydrogenSide::Above:
            l.hBox = QRectF(QPointF(p.x() - hWidth / 2, label.top() - size.height()), QSizeF(hWidth, size.height()));
            break;
        case HydrogenSide::Below:
            l.hBox = QRectF(QPointF(p.x() - hWidth / 2, label.bottom()), QSizeF(hWidth, size.height()));
            break;
        }
    }
    // The number's box: its middle a little below the symbol's baseline.
    l.numberBox = QRectF(QPointF(l.hBox.right(), l.hBox.top() + metrics.ascent() - smallMetrics.height() * 0.4),
                         QSizeF(numberWidth, smallMetrics.height()));
    // Superscripts stand half a small line above the symbol's middle: the
    // mass number at the symbol's upper left, the charge at the upper right
    // of the symbol and the hydrogens after it.
    const double raise = smallMetrics.height() * 0.5;
    l.charge = chargeText(a.charge);
    l.massBox = QRectF(QPointF(label.left() - massWidth, label.top() - raise + smallMetrics.height() * 0.25),
                       QSizeF(massWidth, smallMetrics.height()));
    const double chargeLeft = l.hydrogens > 0 && side == HydrogenSide::Right ? l.numberBox.right() : label.right();
    l.chargeBox = QRectF(QPointF(chargeLeft, l.massBox.top()),
                         QSizeF(smallMetrics.horizontalAdvance(l.charge), smallMetrics.height()));
    return l;
}

}  // namespace

void MoleculeItem::paintBox(QPainter& painter, const QRectF& rect)
{
    // On the page's white, framed: what lies below does not show through.
    // Atoms scaled into the rectangle (y upwards) and drawn as chemists
    // draw them: a double bond as two lines, in a ring the second inside
    // the ring, a triple bond as three, an aromatic bond with a dashed
    // line inside its ring; symbols other than carbon (and a carbon with
    // a charge, an isotope, a radical or no bond) at their atoms on white
    // of their own with the atom's hydrogens away from its bonds (OH, HO,
    // NH2, H3B), the mass number at the upper left, the charge at the
    // upper right, a radical's unpaired electrons as dots above; wedged
    // and hashed stereo bonds as wedges from their stereocentre.
    double left = 0, right = 0, bottom = 0, top = 0;
    bool any = false;
    for (const TAtom& a : m_molecule.atoms) {
        if (!std::isfinite(a.x) || !std::isfinite(a.y))
            continue;
        left = any ? std::min(left, a.x) : a.x;
        right = any ? std::max(right, a.x) : a.x;
        bottom = any ? std::min(bottom, a.y) : a.y;
        top = any ? std::max(top, a.y) : a.y;
        any = true;
    }
    painter.setBrush(Qt::white);
    painter.drawRect(rect);
    if (!any)
        return;
    const int count = m_molecule.atoms.size();
    // Room of half a bond around the atoms for the labels, half a bond tall
    // with their mass numbers and charges beside them.
    QList<double> unitLengths;
    for (const TBond& b : m_molecule.bonds) {
        if (b.first < 0 || b.second < 0 || b.first >= count || b.second >= count)
            continue;
        const TAtom& p = m_molecule.atoms.at(b.first);
        const TAtom& q = m_molecule.atoms.at(b.second);
        const double length = std::hypot(p.x - q.x, p.y - q.y);
        if (std::isfinite(length) && length > 0)
            unitLengths << length;
    }
    std::sort(unitLengths.begin(), unitLengths.end());
    const double margin = unitLengths.isEmpty() ? 0 : unitLengths.at(unitLengths.size() / 2);
    const QPointF middle((left + right) / 2, (bottom + top) / 2);
    const double scale = 0.8 * std::min(rect.width() / std::max(right - left + margin, 1.0),
                                        rect.height() / std::max(top - bottom + margin, 1.0));
    auto drawn = [&](const TBond& b) {
        return b.first >= 0 && b.second >= 0 && b.first < count && b.second < count && b.first != b.second;
    };
    QList<QList<int>> neighbours;
    for (int i = 0; i < count; ++i)
        neighbours << QList<int>();
    for (const TBond& b : m_molecule.bonds) {
        if (!drawn(b))
            continue;
        neighbours[b.first] << b.second;
        neighbours[b.second] << b.first;
    }
    QVector<QPointF> at(count);
    QVector<bool> placed(count);
    double bond = 0;
    // The atoms at a scale about the rectangle's centre, and the middle
    // bond's length there.
    auto arrange = [&](double s) {
        for (int i = 0; i < count; ++i) {
            const TAtom& a = m_molecule.atoms.at(i);
            at[i] = QPointF(rect.center().x() + (a.x - middle.x()) * s, rect.center().y() - (a.y - middle.y()) * s);
            placed[i] = std::isfinite(at[i].x()) && std::isfinite(at[i].y());
        }
        QList<double> lengths;
        for (const TBond& b : m_molecule.bonds) {
            // A bond to an atom without finite coordinates has no length.
            const double length = drawn(b) ? QLineF(at[b.first], at[b.second]).length() : qQNaN();
            if (std::isfinite(length))
                lengths << length;
        }
        std::sort(lengths.begin(), lengths.end());
        bond = lengths.isEmpty() ? 0 : lengths.at(lengths.size() / 2);
    };
    arrange(scale);
    const QFont base = painter.font();
    LabelFonts fonts(base, bond, painter.device());
    // Labels with their hydrogens may reach past the room left for them:
    // the drawing shrinks about the centre so that they fit.
    QRectF extent;
    for (int i = 0; i < count; ++i)
        if (placed[i])
            extent = extent.united(QRectF(at[i], QSizeF(1e-9, 1e-9)));
    for (int i = 0; i < count; ++i) {
        const AtomLabel label = atomLabel(m_molecule, i, at, placed, neighbours, fonts);
        if (label.shown)
            extent = extent.united(label.bounds());
    }
    const QRectF room = rect.adjusted(rect.width() / 50, rect.height() / 50, -rect.width() / 50, -rect.height() / 50);
    double fit = 1;
    const QPointF c = rect.center();
    for (const auto& [reach, free] : {std::pair(c.x() - extent.left(), c.x() - room.left()),
                                      std::pair(extent.right() - c.x(), room.right() - c.x()),
                                      std::pair(c.y() - extent.top(), c.y() - room.top()),
                                      std::pair(extent.bottom() - c.y(), room.bottom() - c.y())})
        if (reach > free && reach > 0)
            fit = std::min(fit, free / reach);
    if (fit < 1 && fit > 0) {
        arrange(scale * fit);
        fonts = LabelFonts(base, bond, painter.device());
    }

    const QPen pen = painter.pen();
    QPen dashed = pen;
    dashed.setStyle(Qt::DashLine);
    // Lines of a multiple bond lie a sixth of a bond apart; the inner line
    // of a ring's bond is shortened by an eighth at each end.
    const double gap = bond / 6;
    for (const TBond& b : m_molecule.bonds) {
        if (!drawn(b) || !placed[b.first] || !placed[b.second])
            continue;
        const QPointF p = at[b.first], q = at[b.second];
        const QLineF line(p, q);
        const double length = line.length();
        if (length > 0 && b.type == 1 && (b.stereo == kWedge || b.stereo == kHash)) {
            drawStereoBond(painter, p, q, b.stereo == kWedge, bond);
            continue;
        }
        if (!(length > 0) || (b.type != 2 && b.type != 3 && b.type != 4)) {
            painter.drawLine(line);
            continue;
        }
        const QPointF unit = (q - p) / length;
        QPointF normal(-unit.y(), unit.x());
        if (b.type == 3) {
            painter.drawLine(line);
            painter.drawLine(line.translated(normal * gap));
            painter.drawLine(line.translated(-normal * gap));
            continue;
        }
        // The side of the second line: towards the ring's centre, else
        // towards the side with more neighbours; a bond with an end of no
        // other neighbour (C=O) is drawn as two lines about its axis.
        const QList<int> ring = smallestRing(neighbours, b.first, b.second);
        double side = 0;
        bool centred = false;
        if (!ring.isEmpty()) {
            QPointF centre;
            int n = 0;
            for (int atom : ring)
                if (placed[atom]) {
                    centre += at[atom];
                    ++n;
                }
            if (n)
                side = QPointF::dotProduct(centre / n - (p + q) / 2, normal);
        } else {
            for (int end : {b.first, b.second})
                for (int n : neighbours.at(end))
                    if (n != b.first && n != b.second && placed[n]) {
                        const QPointF d = at[n] - at[end];
                        side += QPointF::dotProduct(d, normal) > 0 ? 1 : -1;
                    }
            centred = b.type == 2 && (neighbours.at(b.first).size() == 1 || neighbours.at(b.second).size() == 1 || side == 0);
        }
        if (side < 0)
            normal = -normal;
        if (centred) {
            painter.drawLine(line.translated(normal * gap / 2));
            painter.drawLine(line.translated(-normal * gap / 2));
            continue;
        }
        painter.drawLine(line);
        const double cut = ring.isEmpty() ? 0 : length / 8;
        const QLineF inner(p + unit * cut + normal * gap, q - unit * cut + normal * gap);
        if (b.type == 4) {
            painter.setPen(dashed);
            painter.drawLine(inner);
            painter.setPen(pen);
        } else {
            painter.drawLine(inner);
        }
    }

    const QFontMetricsF& metrics = fonts.metrics;
    for (int i = 0; i < count; ++i) {
        const AtomLabel l = atomLabel(m_molecule, i, at, placed, neighbours, fonts);
        if (!l.shown)
            continue;
        const QPointF p = at[i];
        const QRectF& label = l.symbolBox;
        const int radical = l.radical;
        const double labelSize = fonts.font.pixelSize();
        painter.fillRect(label, Qt::white);
        if (l.hydrogens > 0)
            painter.fillRect(l.hBox, Qt::white);
        if (!l.number.isEmpty())
            painter.fillRect(l.numberBox, Qt::white);
        if (!l.mass.isEmpty())
            painter.fillRect(l.massBox, Qt::white);
        if (!l.charge.isEmpty())
            painter.fillRect(l.chargeBox, Qt::white);
        painter.setFont(fonts.font);
        painter.drawText(label, Qt::AlignCenter, l.symbol);
        if (l.hydrogens > 0)
            painter.drawText(l.hBox, Qt::AlignCenter, QStringLiteral("H"));
        painter.setFont(fonts.small);
        if (!l.number.isEmpty())
            painter.drawText(l.numberBox, Qt::AlignLeft | Qt::AlignVCenter, l.number);
        if (!l.mass.isEmpty())
            painter.drawText(l.massBox, Qt::AlignRight | Qt::AlignVCenter, l.mass);
        if (!l.charge.isEmpty())
            painter.drawText(l.chargeBox, Qt::AlignLeft | Qt::AlignVCenter, l.charge);
        if (radical > 0) {
            // A doublet has one unpaired electron, a singlet or triplet two.
            const int dots = radical == 2 ? 1 : 2;
            const double capTop = label.top() + metrics.ascent() - metrics.capHeight();
            const double r = std::max(labelSize / 14, 1.0);
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(pen.color());
            for (int d = 0; d < dots; ++d) {
                const double x = p.x() + (dots == 1 ? 0 : (d ? 2.5 : -2.5) * r);
                painter.drawEllipse(QPointF(x, capTop - 2.5 * r), r, r);
            }
            painter.restore();
        }
    }
}

// ---- HtmlTextItem ----------------------------------------------------------

HtmlTextItem::HtmlTextItem(const QString& html, const QString& typeName, const QString& subtypeName,
                           const QRectF& rect)
    : BoxItem(TextItemType, typeName, rect), m_html(html)
{
    setSubtype(subtypeName);
}

HtmlTextItem::~HtmlTextItem()
{
    hide();
}

void HtmlTextItem::paintBox(QPainter& painter, const QRectF& rect)
{
    QTextDocument document;
    document.setHtml(m_html);
    document.setTextWidth(rect.width());
    painter.translate(rect.topLeft());
    document.drawContents(&painter, QRectF(QPointF(0, 0), rect.size()));
}

// ---- LayoutTemplateItem ----------------------------------------------------

LayoutTemplateItem::LayoutTemplateItem(const QString& typeName, const QString& subtypeName, const QRectF& rect)
    : BoxItem(LayoutTemplateItemType, QStringLiteral("Layout Template"), rect), m_template(this)
{
    setSubtype(subtypeName);
    properties()->setTypeTexts(typeName, subtypeName);
    m_template.setTypeTexts(typeName, subtypeName);
}

void* LayoutTemplateItem::queryObject(qint32 code)
{
    return code == TemplatePropertiesQuery ? static_cast<void*>(&m_template) : BoxItem::queryObject(code);
}

LayoutTemplateItem::~LayoutTemplateItem()
{
    hide();
    m_template.releaseItem();
}

void LayoutTemplateItem::paintBox(QPainter& painter, const QRectF& rect)
{
    painter.setPen(QPen(Qt::gray, 0, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    painter.drawText(rect, Qt::AlignCenter, properties()->typeName() + '\n' + properties()->subtypeName());
}

}  // namespace lumatra
