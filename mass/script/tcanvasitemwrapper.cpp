#include "tcanvasitemwrapper.h"

#include <QPolygonF>
#include <QScriptContext>
#include <QScriptEngine>

#include <cmath>

#include "ipluginhost.h"
#include "massutils.h"
#include "scripthelpers.h"
#include "temptyplugin.h"

bool isLivePageItem(const TCanvasItem* item)
{
    if (!item)
        return false;
    IPluginHost* host = TEmptyPlugin::instanceHost();
    // Items the host builds live in its own copy of the shared classes: only
    // the host knows its items, so a wrapper cannot keep a registry of them.
    // Asked of one item, not of the list of all: every script call on an
    // item asks, and a state dump of a page of n items would cost n * n.
    return host && host->isPageItem(item);
}

namespace {

// Whole pixels, halves rounded up as the page rounds them; NaN reads 0.
// Kept in doubles: an item read from a document may lie anywhere.
double wholePixels(double value)
{
    return std::isnan(value) ? 0 : std::floor(value + 0.5);
}

// The item's own rectangle on the page, in whole pixels. The page's
// bounding rectangle of an item also holds the pen margin (and the
// rotation) for repainting: sizes measured on it would not read back, and
// a resize through it would move the item by the margin each time.
QRectF itemBounds(const TCanvasItem* item)
{
    const QRectF r = item->geometry().boundingRect();
    return QRectF(wholePixels(r.x()), wholePixels(r.y()), wholePixels(r.width()), wholePixels(r.height()));
}

// Whether every edge of a rectangle in pixels (a negative width puts the
// right edge left of the left one) lies where the page's integer
// coordinates hold it. NaN lies nowhere.
bool fitsOnPage(const QRectF& r)
{
    for (double edge : {r.left(), r.right(), r.top(), r.bottom()})
        if (!(std::fabs(edge) <= kPageCoordinateLimit))
            return false;
    return true;
}

}  // namespace

TCanvasItemWrapper::TCanvasItemWrapper(TCanvasItem* item, QObject* parent)
    : TPureWrapperTemplate<TCanvasItem>(item, parent)
{
    // item() hands the pointer to scripts as a variant of this type.
    static const int pageItemType = qRegisterMetaType<TCanvasItem*>("TCanvasItem*");
    Q_UNUSED(pageItemType);
}

TCanvasItem* TCanvasItemWrapper::object() const
{
    TCanvasItem* item = heldObject();
    return isLivePageItem(item) ? item : nullptr;
}

TCanvasItem* TCanvasItemWrapper::wrappedObject() const
{
    return object();
}

bool TCanvasItemWrapper::isValid() const
{
    return object() != nullptr;
}

QString TCanvasItemWrapper::name() const
{
    const TCanvasItem* item = object();
    return item ? itemTypeName(item->rtti()) : QString();
}

QString TCanvasItemWrapper::uuid() const
{
    const TCanvasItem* item = object();
    return item ? item->ownId().toString() : QString();
}

QString TCanvasItemWrapper::type() const
{
    const TCanvasItem* item = object();
    return item ? item->type() : QString();
}

QString TCanvasItemWrapper::subtype() const
{
    const TCanvasItem* item = object();
    return item ? item->subtype() : QString();
}

double TCanvasItemWrapper::left() const
{
    const TCanvasItem* item = object();
    return item ? pixelsToMm(item->x()) : 0;
}

void TCanvasItemWrapper::setLeft(double mm)
{
    if (TCanvasItem* item = object()) {
        const double pixels = mmToPixels(mm);
        if (movesOnPage(item, pixels - item->x(), 0))
            item->move(pixels, item->y());
        else
            refuseScriptNumber(context(), QStringLiteral("left"), mm);
    }
}

double TCanvasItemWrapper::top() const
{
    const TCanvasItem* item = object();
    return item ? pixelsToMm(item->y()) : 0;
}

void TCanvasItemWrapper::setTop(double mm)
{
    if (TCanvasItem* item = object()) {
        const double pixels = mmToPixels(mm);
        if (movesOnPage(item, 0, pixels - item->y()))
            item->move(item->x(), pixels);
        else
            refuseScriptNumber(context(), QStringLiteral("top"), mm);
    }
}

double TCanvasItemWrapper::right() const
{
    return object() ? left() + width() : 0;
}

void TCanvasItemWrapper::setRight(double mm)
{
    if (object() && !setSide(true, mm - left()))
        refuseScriptNumber(context(), QStringLiteral("right"), mm);
}

double TCanvasItemWrapper::bottom() const
{
    return object() ? top() + height() : 0;
}

void TCanvasItemWrapper::setBottom(double mm)
{
    if (object() && !setSide(false, mm - top()))
        refuseScriptNumber(context(), QStringLiteral("bottom"), mm);
}

double TCanvasItemWrapper::width() const
{
    const TCanvasItem* item = object();
    return item ? pixelsToMm(itemBounds(item).width()) : 0;
}

void TCanvasItemWrapper::setWidth(double mm)
{
    if (object() && !setSide(true, mm))
        refuseScriptNumber(context(), QStringLiteral("width"), mm);
}

double TCanvasItemWrapper::height() const
{
    const TCanvasItem* item = object();
    return item ? pixelsToMm(itemBounds(item).height()) : 0;
}

void TCanvasItemWrapper::setHeight(double mm)
{
    if (object() && !setSide(false, mm))
        refuseScriptNumber(context(), QStringLiteral("height"), mm);
}

bool TCanvasItemWrapper::setSide(bool horizontal, double mm)
{
    TCanvasItem* item = object();
    // The bounding rectangle's top-left corner stays where it is.
    QRectF rect = itemBounds(item);
    const double pixels = mmToPixels(mm);
    if (horizontal)
        rect.setWidth(pixels);
    else
        rect.setHeight(pixels);
    if (!fitsOnPage(rect))
        return false;
    item->setGeometry(QPolygonF(rect).mid(0, 4));
    return true;
}

bool TCanvasItemWrapper::movesOnPage(const TCanvasItem* item, double dx, double dy)
{
    return fitsOnPage(item->geometry().boundingRect().translated(dx, dy));
}

double TCanvasItemWrapper::angle() const
{
    const TCanvasItem* item = object();
    return item ? item->angle() : 0;
}

void TCanvasItemWrapper::setAngle(double degrees)
{
    // The item itself ignores angles that are not finite: refused here.
    changeAfterReading(context(), [this] { return object(); },
                       [&] { return scriptDoubleFits(context(), QStringLiteral("angle"), degrees); },
                       [&](TCanvasItem& item) { item.setAngle(degrees, true); });
}

void TCanvasItemWrapper::updateItem()
{
    // Without a live item there is nothing to repaint.
    if (TCanvasItem* item = object())
        item->update();
}

QScriptValue TCanvasItemWrapper::accessUnknownProperty(bool read)
{
    QScriptContext* ctx = context();
    if (!ctx)
        return QScriptValue();
    const int count = ctx->argumentCount();
    if (read ? count != 1 : count < 2)
        return throwScriptError(ctx, ScriptArgumentCount);
    return printScriptWarning(engine(), ScriptUnknownParameter, ctx->argument(0).toString());
}

QString TCanvasItemWrapper::toString() const
{
    return QStringLiteral("Page Item (name:%1, uuid:%2)").arg(name(), uuid());
}

TCanvasItem* TCanvasItemWrapper::item() const
{
    return object();
}

QScriptValue TCanvasItemWrapper::getProperty()
{
    return accessUnknownProperty(true);
}

QScriptValue TCanvasItemWrapper::setProperty()
{
    return accessUnknownProperty(false);
}

void TCanvasItemWrapper::update()
{
    updateItem();
}

void TCanvasItemWrapper::translate(double aXShift, double aYShift)
{
    TCanvasItem* item = object();
    if (!item)
        return;
    const double dx = mmToPixels(aXShift);
    const double dy = mmToPixels(aYShift);
    if (movesOnPage(item, dx, dy)) {
        item->translate(dx, dy);
        return;
    }
    if (QScriptContext* ctx = context()) {
        const QScriptValue x = ctx->argumentCount() == 2 ? ctx->argument(0) : QScriptValue(aXShift);
        const QScriptValue y = ctx->argumentCount() == 2 ? ctx->argument(1) : QScriptValue(aYShift);
        throwScriptError(ctx, ScriptInvalidValue,
                         QStringLiteral("translate(%1, %2)").arg(scriptValueText(x), scriptValueText(y)));
    }
}
