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

}  // namespace

void MoleculeItem::paintBox(QPainter& painter, const QRectF& rect)
{
    // On the page's white, framed: what lies below does not show through.
    // Atoms scaled into the rectangle (y upwards) and drawn as chemists
    // draw them: a double bond as two lines, in a ring the second inside
    // the ring, a triple bond as three, an aromatic bond with a dashed
    // line inside its ring; symbols other than carbon (and a carbon with
    // a charge, an isotope, a radical or no bond) at their atoms on white
    // of their own, the mass number at the upper left, the charge at the
    // upper right, a radical's unpaired electrons as dots above.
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
    QVector<QPointF> at(count);
    QVector<bool> placed(count);
    for (int i = 0; i < count; ++i) {
        const TAtom& a = m_molecule.atoms.at(i);
        at[i] = QPointF(rect.center().x() + (a.x - middle.x()) * scale, rect.center().y() - (a.y - middle.y()) * scale);
        placed[i] = std::isfinite(at[i].x()) && std::isfinite(at[i].y());
    }
    auto drawn = [&](const TBond& b) {
        return b.first >= 0 && b.second >= 0 && b.first < count && b.second < count && b.first != b.second;
    };
    QList<QList<int>> neighbours;
    for (int i = 0; i < count; ++i)
        neighbours << QList<int>();
    QList<double> lengths;
    for (const TBond& b : m_molecule.bonds) {
        if (!drawn(b))
            continue;
        neighbours[b.first] << b.second;
        neighbours[b.second] << b.first;
        // A bond to an atom without finite coordinates has no length.
        const double length = QLineF(at[b.first], at[b.second]).length();
        if (std::isfinite(length))
            lengths << length;
    }
    std::sort(lengths.begin(), lengths.end());
    const double bond = lengths.isEmpty() ? 0 : lengths.at(lengths.size() / 2);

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

    // Labels half as tall as the middle bond is long, as a drawing of the
    // structure has them, never below the legible size nor, in a box larger
    // than any paper, above a page's height. Mass numbers and charges at
    // three fifths of that.
    constexpr double kLargestLabel = 11 * 300;
    QFont font = painter.font();
    const double labelSize = std::ceil(std::min(std::max(kLegibleUnits, bond / 2), kLargestLabel));
    font.setPixelSize(int(labelSize));
    QFont small = font;
    small.setPixelSize(int(std::ceil(std::max(kLegibleUnits, labelSize * 0.6))));
    const QFontMetricsF metrics(font, painter.device());
    const QFontMetricsF smallMetrics(small, painter.device());
    for (int i = 0; i < count; ++i) {
        const TAtom& a = m_molecule.atoms.at(i);
        const QString symbol = a.symbol();
        const int radical = a.properties.value("Radical").toInt();
        if (symbol.isEmpty() || !placed[i])
            continue;
        if (symbol == QLatin1String("C") && a.charge == 0 && a.isotope == 0 && radical == 0 &&
            !neighbours.at(i).isEmpty())
            continue;
        const QPointF p = at[i];
        const QSizeF size(metrics.horizontalAdvance(symbol), metrics.height());
        const QRectF label(p - QPointF(size.width() / 2, size.height() / 2), size);
        // Superscripts stand half a small line above the symbol's middle.
        const double raise = smallMetrics.height() * 0.5;
        const QString mass = a.isotope > 0 ? QString::number(a.isotope) : QString();
        const QString charge = chargeText(a.charge);
        const QRectF massBox(QPointF(label.left() - smallMetrics.horizontalAdvance(mass), label.top() - raise + smallMetrics.height() * 0.25),
                             QSizeF(smallMetrics.horizontalAdvance(mass), smallMetrics.height()));
        const QRectF chargeBox(QPointF(label.right(), massBox.top()),
                               QSizeF(smallMetrics.horizontalAdvance(charge), smallMetrics.height()));
        painter.fillRect(label, Qt::white);
        if (!mass.isEmpty())
            painter.fillRect(massBox, Qt::white);
        if (!charge.isEmpty())
            painter.fillRect(chargeBox, Qt::white);
        painter.setFont(font);
        painter.drawText(label, Qt::AlignCenter, symbol);
        painter.setFont(small);
        if (!mass.isEmpty())
            painter.drawText(massBox, Qt::AlignRight | Qt::AlignVCenter, mass);
        if (!charge.isEmpty())
            painter.drawText(chargeBox, Qt::AlignLeft | Qt::AlignVCenter, charge);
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
