/*
 * Implements the base page item: its drawing through a per-item pixmap cache keyed by exact device
 * size and pixel ratio, one process-wide least-recently-drawn list (PixmapUses) that bounds the
 * bytes of every item's cached pixmaps, and the defaults of the shared virtual operations. draw()
 * fills the cache and reports each new pixmap to PixmapUses, which may drop other items' pixmaps.
 * update() and the destructor empty the item's cache through dropCachedPixmaps, which takes its
 * entries out of the list first, so the list keeps no entry of an emptied cache or a destroyed
 * item.
 */
#include "tcanvasitem.h"

#include "iplugins.h"
#include "tdatastream.h"
#include "tstreambytes.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPaintDevice>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <utility>

namespace {

// The pixmap cache is used for device sizes up to these; larger ones (a
// page zoomed far in) are drawn directly.
constexpr double kMaxCachedSide = 8192;
// 1 << 24 pixels is 4096 x 4096; at 32 bits a pixel one such pixmap takes 64 MiB.
constexpr double kMaxCachedPixels = double(1 << 24);

// A NaN or infinite coordinate would make the rounded device size meaningless, so usesPixmapCache
// refuses such rectangles.
bool finiteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// The least the pixmaps of all items may hold, whatever the screens.
constexpr qint64 kMinPixmapCacheBytes = qint64(64) << 20;

// Sums device pixels over all screens, times 4 bytes and 2. One 1920 x 1080 screen at ratio 2
// gives 3840 x 2160 = 8,294,400 pixels, times 8 = 66,355,200 bytes, below 64 MiB (67,108,864), so
// the minimum applies. Without a QGuiApplication, screens() is not asked and the minimum is
// answered.
qint64 screensPixmapBytes()
{
    qint64 pixels = 0;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QSizeF size = QSizeF(screen->geometry().size()) * screen->devicePixelRatio();
            pixels += qint64(size.width()) * qint64(size.height());
        }
    return std::max(kMinPixmapCacheBytes, pixels * 4 * 2);
}

}  // namespace

// Every cached pixmap in the order of its last drawing, least recent
// first, with its bytes; what draw() reads through the cache moves to the
// end, and what the limit cannot hold goes from the front.
class TCanvasItem::PixmapUses {
public:
    // Never destroyed: items that outlive static destruction still leave.
    static PixmapUses& instance()
    {
        static PixmapUses* uses = new PixmapUses;
        return *uses;
    }

    // splice moves the entry to the end without invalidating the list iterators kept in m_index; a
    // key that was never added is ignored.
    void touch(TCanvasItem* item, const SizeKey& key)
    {
        const auto found = m_index.find({item, key});
        if (found != m_index.end())
            m_order.splice(m_order.end(), m_order, found->second);
    }

    // A pixmap drawn anew: counted, then older ones dropped until the
    // pixmaps fit the limit (this one stays whatever its size).
    void add(TCanvasItem* item, const SizeKey& key, qint64 bytes)
    {
        // Forgetting first means drawing the same key again replaces its count instead of adding
        // it twice.
        forget(item, key);
        m_order.push_back(Use{item, key, bytes});
        m_index[{item, key}] = std::prev(m_order.end());
        m_bytes += bytes;
        // Recomputed on every add while no limit is set, so screens added or removed are taken
        // into account.
        const qint64 limit = m_limit > 0 ? m_limit : screensPixmapBytes();
        // The size check keeps the newest pixmap even when it alone exceeds the limit; each
        // dropped one is also removed from its own item's cache, which is what frees it there.
        while (m_bytes > limit && m_order.size() > 1) {
            const Use oldest = m_order.front();
            forget(oldest.item, oldest.key);
            oldest.item->m_cache.remove(oldest.key);
        }
    }

    // Subtracts the entry's bytes and erases it from both the list and the index; keys not counted
    // do nothing.
    void forget(TCanvasItem* item, const SizeKey& key)
    {
        const auto found = m_index.find({item, key});
        if (found == m_index.end())
            return;
        m_bytes -= found->second->bytes;
        m_order.erase(found->second);
        m_index.erase(found);
    }

    qint64 bytes() const { return m_bytes; }
    qint64 limit() const { return m_limit > 0 ? m_limit : screensPixmapBytes(); }
    void setLimit(qint64 bytes) { m_limit = bytes; }

private:
    struct Use {
        TCanvasItem* item;
        SizeKey key;
        qint64 bytes;
    };
    // Orders by item address with std::less, which is a total order for pointers, then by SizeKey.
    struct Before {
        bool operator()(const std::pair<TCanvasItem*, SizeKey>& a, const std::pair<TCanvasItem*, SizeKey>& b) const
        {
            if (a.first != b.first)
                return std::less<TCanvasItem*>()(a.first, b.first);
            return a.second < b.second;
        }
    };
    std::list<Use> m_order;
    // Maps (item, key) to its list position so touch and forget need no scan of the list.
    std::map<std::pair<TCanvasItem*, SizeKey>, std::list<Use>::iterator, Before> m_index;
    qint64 m_bytes = 0;
    // 0 or below means the screens' limit.
    qint64 m_limit = 0;
};

qint64 TCanvasItem::pixmapCacheBytes()
{
    return PixmapUses::instance().bytes();
}

qint64 TCanvasItem::pixmapCacheLimit()
{
    return PixmapUses::instance().limit();
}

void TCanvasItem::setPixmapCacheLimit(qint64 bytes)
{
    PixmapUses::instance().setLimit(bytes);
}

// Each key is forgotten while m_cache still lists it; clearing first would leave stale entries and
// bytes in PixmapUses.
void TCanvasItem::dropCachedPixmaps()
{
    PixmapUses& uses = PixmapUses::instance();
    for (auto it = m_cache.keyBegin(); it != m_cache.keyEnd(); ++it)
        uses.forget(this, *it);
    m_cache.clear();
}

QString itemTypeName(int type)
{
    switch (type) {
    case ArrowItemType: return QStringLiteral("Arrow");
    case EllipseItemType: return QStringLiteral("Ellipse");
    case RectangleItemType: return QStringLiteral("Rectangle");
    case PolygonItemType: return QStringLiteral("Polygon");
    case ImageItemType: return QStringLiteral("Image");
    case TextItemType: return QStringLiteral("Text");
    case LayoutTemplateItemType: return QStringLiteral("Layout Template");
    case NmrSpectrumItemType: return QStringLiteral("NMR Spectrum");
    case MoleculeItemType: return QStringLiteral("Molecule");
    case OleObjectItemType: return QStringLiteral("OLE Object");
    case MassSpectrumItemType: return QStringLiteral("Mass Spectrum");
    case GraphItemType: return QStringLiteral("Graph");
    default: return QStringLiteral("Unknown Item");
    }
}

// A new item starts with its initial QUuid equal to its own, freshly created.
TCanvasItem::TCanvasItem(int type, const QString& typeText, IProgress* progress)
    : QtCanvasPolygonalItem(type),
      m_properties(this),
      m_progress(progress),
      m_type(typeText),
      m_ownId(QUuid::createUuid()),
      m_initialId(m_ownId)
{
    show();
}

TCanvasItem::~TCanvasItem()
{
    // Subclasses hide themselves while their area is still known; one that
    // did not is taken out of every chunk of its canvas.
    if (isVisible()) {
        if (canvas())
            canvas()->purgeItem(this);
        setFlag(Visible, false);
    }
    // Runs before the item is gone so PixmapUses holds no pointer to it.
    dropCachedPixmaps();
    m_properties.releaseItem();
}

// Printers and transforms that are not finite are drawn directly. A 300 x 200 item at zoom 1 on
// ratio 2 is 600 x 400 device pixels and cached; at zoom 40 it is 12000 wide, above 8192, and
// drawn directly.
bool TCanvasItem::usesPixmapCache(const QPainter& painter) const
{
    if (!m_cacheWanted || !m_cacheAllowed)
        return false;
    const QPaintDevice* device = painter.device();
    if (!device || device->devType() == QInternal::Printer)
        return false;
    const QRectF r = painter.worldTransform().mapRect(geometry().boundingRect());
    if (!finiteRect(r))
        return false;
    const double ratio = device->devicePixelRatioF();
    // Rounded the same way as in draw(), so the size checked here is the size of the pixmap made
    // there.
    const double w = std::round(r.width() * ratio), h = std::round(r.height() * ratio);
    return w >= 1 && h >= 1 && w <= kMaxCachedSide && h <= kMaxCachedSide && w * h <= kMaxCachedPixels;
}

// Answers a null QPixmap when no entry matches; the ratio must match exactly.
QPixmap TCanvasItem::cachedPixmap(const QSize& size, qreal devicePixelRatio) const
{
    return m_cache.value(SizeKey{size.width(), size.height(), devicePixelRatio});
}

void TCanvasItem::draw(QPainter& painter)
{
    if (!usesPixmapCache(painter)) {
        QtCanvasPolygonalItem::draw(painter);
        return;
    }
    const QRectF r = geometry().boundingRect();
    const QTransform m = painter.worldTransform();
    const QRectF dr = m.mapRect(r);
    // Made at the device's pixel ratio: a logical-size pixmap stretched
    // onto a screen at scale 2 is blurred.
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QSize size(int(std::round(dr.width() * ratio)), int(std::round(dr.height() * ratio)));
    const SizeKey key{size.width(), size.height(), ratio};
    QPixmap pixmap = m_cache.value(key);
    // Cache miss: the item is drawn into a transparent pixmap with the painter's transform,
    // shifted so the mapped bounding rectangle starts at the pixmap's origin.
    if (pixmap.isNull()) {
        pixmap = QPixmap(size);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        const QPainter::RenderHints copied =
            QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform;
        // Only these three hints are taken from the target painter.
        p.setRenderHints(painter.renderHints() & copied);
        p.translate(-dr.x(), -dr.y());
        p.setWorldTransform(m, true);
        QtCanvasPolygonalItem::draw(p);
        p.end();
        m_cache.insert(key, pixmap);
        // Bytes from the device size and depth: 600 x 400 at depth 32 counts 960,000 bytes.
        PixmapUses::instance().add(this, key, qint64(size.width()) * size.height() * pixmap.depth() / 8);
    } else {
        PixmapUses::instance().touch(this, key);
    }
    // The rotation about the item's centre applies in page coordinates,
    // while the pixmap is placed in device coordinates.
    painter.save();
    // The combined transform is m inverted, then the rotation, then m, applied to a device
    // rectangle: the pixmap goes back to page coordinates, is rotated about the centre there and
    // mapped to the device again.
    painter.setWorldTransform(itemMatrix(), true);
    painter.setWorldTransform(m.inverted(), true);
    // The target is the bounding rectangle rounded to whole page units by toRect() and then mapped
    // to the device.
    painter.drawPixmap(m.mapRect(QRectF(r.toRect())), pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

// The parent is found by a linear scan of the canvas; only the first item with that QUuid is
// notified. Every update discards all cached sizes of the item.
void TCanvasItem::update()
{
    if (!m_parentId.isNull() && canvas()) {
        for (QtCanvasItem* c : canvas()->allItems()) {
            auto* other = static_cast<TCanvasItem*>(c);
            if (other->ownId() == m_parentId) {
                other->childChanged(m_ownId);
                break;
            }
        }
    }
    changeChunks();
    dropCachedPixmaps();
}

QUuid TCanvasItem::pluginId() const
{
    // The QPointer answers null once the plug-in object is destroyed; qt_metacast answers null
    // when it does not implement IPluginInfo.
    QObject* owner = m_ownerPlugin.data();
    if (!owner)
        return QUuid();
    const auto* info = static_cast<IPluginInfo*>(owner->qt_metacast(IPluginInfo_iid));
    return info ? info->secondId() : QUuid();
}

QPolygonF TCanvasItem::handlePoints(bool widen) const
{
    QRectF r = geometry().boundingRect();
    if (widen) {
        const QPen p = pen();
        // Integer half width: pen width 3 gives 2, width 0 gives 1, Qt::NoPen gives 0.
        const int d = p == QPen(Qt::NoPen) ? 0 : std::max(1, (p.width() + 1) / 2);
        r.adjust(-d, -d, d, d);
    }
    const QPointF c = r.center();
    const double left = r.x(), top = r.y(), right = r.x() + r.width(), bottom = r.y() + r.height();
    // Right middle, bottom right, bottom middle, bottom left, left middle, top left, top middle,
    // top right: clockwise with y pointing down.
    return QPolygonF({QPointF(right, c.y()), QPointF(right, bottom), QPointF(c.x(), bottom), QPointF(left, bottom),
                      QPointF(left, c.y()), QPointF(left, top), QPointF(c.x(), top), QPointF(right, top)});
}

QString TCanvasItem::itemText(qint32) const
{
    return QString();
}

QString TCanvasItem::type() const
{
    return m_type;
}

QString TCanvasItem::subtype() const
{
    return m_subtype;
}

void TCanvasItem::setAngle(double degrees, bool repaint)
{
    if (!std::isfinite(degrees))
        return;
    if (repaint)
        invalidate();
    // -90 becomes 270 and 720 becomes 0.
    double a = std::fmod(degrees, 360.0);
    if (a < 0)
        a += 360.0;
    if (a >= 360.0 || a == 0)  // a tiny negative angle rounds up to 360; -0 becomes 0
        a = 0;
    m_angle = a;
    if (repaint)
        update();
}

QPointF TCanvasItem::center() const
{
    return geometry().boundingRect().center();
}

bool TCanvasItem::hasNaturalSize() const
{
    return false;
}

bool TCanvasItem::isNaturalSize() const
{
    return false;
}

void TCanvasItem::setNaturalSize(bool) {}

void TCanvasItem::drawCurrent(QPainter& painter)
{
    draw(painter);
}

bool TCanvasItem::queryFlag(qint32) const
{
    return false;
}

void TCanvasItem::childChanged(const QUuid&) {}

TItemProperties* TCanvasItem::properties()
{
    m_properties.notifyBags();
    return &m_properties;
}

bool TCanvasItem::hasType() const
{
    return !m_type.isEmpty();
}

void* TCanvasItem::queryObject(qint32)
{
    return nullptr;
}

QUuid TCanvasItem::objectId() const
{
    return QUuid();
}

void TCanvasItem::notify(qint32) {}

void TCanvasItem::writePluginData(TDataStream& s) const
{
    s.beginBlock();
    s.endBlock();
}

void TCanvasItem::readPluginData(TDataStream& s)
{
    // Skipping the whole block keeps the stream on the next record part whatever a plug-in wrote
    // there.
    s.skipBlock();
}

QPixmap TCanvasItem::pixmap() const
{
    static const QPixmap empty;
    return empty;
}

void TCanvasItem::readPixmap(TDataStream& s)
{
    // The base item keeps no pixmap: the PNG is checked and passed over,
    // not decoded (a 4096 x 4096 16-bit image would take 128 MB).
    skipImage(s);
}

void TCanvasItem::beginProgress()
{
    if (m_progress)
        m_progress->beginWait();
}

void TCanvasItem::endProgress()
{
    if (m_progress)
        m_progress->endWait();
}

int TCanvasItem::itemType() const
{
    return rtti();
}

TCanvasItemList TCanvasItem::itemList() const
{
    return TCanvasItemList();
}

// With flags 0101 and word 0010, add gives 0111, replace gives 0010.
void TCanvasItem::setItemFlags(quint32 word, bool add)
{
    m_itemFlags = add ? (m_itemFlags | word) : word;
}

// Rotation about the centre: at 90 degrees about (10, 10) the point (20, 10) goes to (10, 20).
QTransform TCanvasItem::itemMatrix() const
{
    const QPointF c = center();
    return QTransform().translate(c.x(), c.y()).rotate(m_angle).translate(-c.x(), -c.y());
}

double TCanvasItem::penHalfWidth() const
{
    const QPen p = pen();
    if (p == QPen(Qt::NoPen))
        return 0.0;
    // Unlike handlePoints this keeps the fraction: width 4 gives 2.5, width 0 gives 1.
    return std::max(1.0, (p.widthF() + 1) * 0.5);
}

// Each child QUuid, in QMap key order, is matched against every canvas item; an id matching
// several items adds each, one on no item adds nothing.
TCanvasItemList TCanvasItem::childItems(const TCanvasItem* item)
{
    TCanvasItemList children;
    if (!item || !item->canvas())
        return children;
    // Every item on a page is a TCanvasItem.
    const QtCanvasItemList& onCanvas = item->canvas()->allItems();
    for (auto it = item->m_children.keyBegin(); it != item->m_children.keyEnd(); ++it)
        for (QtCanvasItem* c : onCanvas) {
            auto* candidate = static_cast<TCanvasItem*>(c);
            if (candidate->ownId() == *it)
                children.append(candidate);
        }
    return children;
}

void TCanvasItem::setHostData(const QByteArray& extra, const QString& text, const QRectF& rect)
{
    m_extra = extra;
    m_text = text;
    m_rect = rect;
}
