/*
 * Implements MassItem: every member resolves the wrapped item through massItem, which yields null
 * once the host drops it or when it is not a mass spectrum item. Properties go through
 * propertyItem and slots through slotItem, both throwing code 5 without an item. Slots then check
 * their arguments in a fixed order and act on the item directly: plots by index or id,
 * chromatograms from the dataset's collections or traces, spectra through selectSpectrum, and one
 * molecule-match selection command. The free functions convert between TCanvasMass pointers and
 * MassItem objects and back the script constructor.
 */
#include "tmassitemwrapper.h"

#include <QScriptContext>
#include <QScriptEngine>

#include <limits>

#include "massutils.h"
#include "scripthelpers.h"
#include "t1dmassplot.h"
#include "tbaseplot.h"
#include "tcanvasmass.h"
#include "tcmdanalysis.h"
#include "tcmdselect.h"
#include "tionvaleobjectfactory.h"
#include "tmassdataobj.h"
#include "tmasselemcompwrapper.h"
#include "tmassinfowrapper.h"
#include "tmassmolmatchwrapper.h"
#include "tmassplotwrapper.h"

namespace {

// An index parameter compared as a number, so that 4294967296 is not
// injection 0 as its 32-bit value would be: cut toward 0 like the engine's
// integer conversion, -1 below 0 (and for NaN), and a number past the
// integer range the largest index, which names nothing.
int indexNumber(const QScriptValue& number)
{
    // Example: -0.7 passes the test below and casts to 0; -1 and NaN fail it and give -1; 3e9
    // gives the integer maximum.
    const double value = number.toNumber();
    if (!(value > -1.0))
        return -1;
    if (value >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

}  // namespace

// Each analysis child is given as a factory that builds it for the same item with this wrapper as
// its QObject parent.
TMassItemWrapper::TMassItemWrapper(TCanvasMass* item, QObject* parent)
    : TCanvasItemWrapper(item, parent),
      m_molMatch([this, item] { return new TMassMolMatchWrapper(item, this); }),
      m_elementalComp([this, item] { return new TMassElemCompWrapper(item, this); })
{
}

TCanvasMass* TMassItemWrapper::massItem() const
{
    TCanvasItem* item = object();
    // A live page item of another type gives null as well, so a MassItem over, say, a text item
    // behaves as an invalid object.
    return item && item->rtti() == MassSpectrumItemType ? static_cast<TCanvasMass*>(item) : nullptr;
}

int TMassItemWrapper::plotsCount() const
{
    const TCanvasMass* item = massItem();
    return item ? item->plotCount() : 0;
}

QString TMassItemWrapper::datasetFileName() const
{
    const TCanvasMass* item = massItem();
    return item ? item->datasetName() : QString();
}

QScriptValue TMassItemWrapper::info() const
{
    const TCanvasMass* item = massItem();
    // The item is checked before the engine, so a deleted item throws even where no tree could be
    // made; each read builds a fresh tree the engine deletes when collected, and a null dataset
    // gives an invalid root.
    if (!item)
        return throwScriptError(context(), ScriptInvalidObject);
    if (!engine())
        return QScriptValue();
    return newScriptObject(engine(), new TMassItemInfoWrapper(item->dataset()), QScriptEngine::ScriptOwnership);
}

TCanvasMass* TMassItemWrapper::propertyItem() const
{
    TCanvasMass* item = massItem();
    // Throws but still returns null: the getters and setters fall back to their defaults while the
    // script sees the pending error.
    if (!item)
        throwScriptError(context(), ScriptInvalidObject);
    return item;
}

int TMassItemWrapper::selectionMode() const
{
    const TCanvasMass* item = propertyItem();
    return item ? item->selectionMode() : 0;
}

void TMassItemWrapper::setSelectionMode(int mode)
{
    // The item is looked up again through massItem after the value is read, so an item deleted in
    // between is not written; a number beyond the int range is refused by scriptIntFits.
    if (propertyItem())
        changeAfterReading(context(), [this] { return massItem(); },
                           [&] { return scriptIntFits(context(), QStringLiteral("selectionMode")); },
                           [&](TCanvasMass& item) { item.setSelectionMode(mode); });
}

bool TMassItemWrapper::appendSelected() const
{
    const TCanvasMass* item = propertyItem();
    return item && (item->behaviourFlags() & 1);
}

void TMassItemWrapper::setAppendSelected(bool on)
{
    // Only bit 0 changes: flags 6 become 7 when set, and 7 become 6 when cleared.
    if (TCanvasMass* item = propertyItem())
        item->setBehaviourFlags(on ? (item->behaviourFlags() | 1) : (item->behaviourFlags() & ~1));
}

QScriptValue TMassItemWrapper::molMatch() const
{
    if (!propertyItem() || !engine())
        return QScriptValue();
    return wrapChildObject(engine(), m_molMatch.get(), thisObject());
}

QScriptValue TMassItemWrapper::elementalComp() const
{
    if (!propertyItem() || !engine())
        return QScriptValue();
    return wrapChildObject(engine(), m_elementalComp.get(), thisObject());
}

TCanvasMass* TMassItemWrapper::slotItem(QScriptValue& failure, int arguments)
{
    // Called outside a script: nothing to answer.
    if (!context())
        return nullptr;
    TCanvasMass* item = massItem();
    // The item is checked before the argument count, so a dead item reports code 5 whatever the
    // arguments.
    if (!item)
        failure = throwScriptError(context(), ScriptInvalidObject);
    else if (arguments >= 0 && context()->argumentCount() != arguments)
        failure = throwScriptError(context(), ScriptArgumentCount);
    else
        return item;
    return nullptr;
}

QScriptValue TMassItemWrapper::plot()
{
    QScriptContext* ctx = context();
    QScriptValue failure;
    TCanvasMass* item = slotItem(failure);
    if (!item)
        return failure;
    const TBasePlot* plot = nullptr;
    if (ctx->argumentCount() == 0) {
        plot = item->currentPlot();
    } else if (ctx->argumentCount() == 1) {
        const QScriptValue argument = ctx->argument(0);
        if (!argument.isNumber())
            return throwScriptError(ctx, ScriptIncorrectArguments);
        const int index = scriptIndex(argument, item->plotCount());
        if (index >= 0)
            plot = item->plotAtIndex(index);
    } else {
        return throwScriptError(ctx, ScriptArgumentCount);
    }
    if (!plot)
        return engine()->undefinedValue();
    // Only one-dimensional plots are handed over; another makes an invalid object.
    const QUuid id = plot->type() == 1 ? plot->id() : QUuid();
    return newScriptObject(engine(), new TMassPlotWrapper(item, id), QScriptEngine::ScriptOwnership);
}

QScriptValue TMassItemWrapper::plotAction(PlotAction action)
{
    QScriptContext* ctx = context();
    QScriptValue failure;
    TCanvasMass* item = slotItem(failure, 1);
    if (!item)
        return failure;
    const QScriptValue argument = ctx->argument(0);
    QUuid id;
    if (argument.isNumber()) {
        const int index = scriptIndex(argument, item->plotCount());
        // An index outside the list answers false without throwing; an index inside it that yields
        // no plot is a fatal error.
        if (index < 0)
            return QScriptValue(false);
        const TBasePlot* plot = item->plotAtIndex(index);
        if (!plot)
            return throwScriptError(ctx, ScriptFatalError, QStringLiteral("Invalid plot object"));
        id = plot->id();
    } else if (argument.isString()) {
        // Need not be one of the item's plots.
        id = QUuid(argument.toString());
        // A text that does not parse as a UUID gives the null id and code 2; a parsed id is used
        // as it stands.
        if (id.isNull())
            return throwScriptError(ctx, ScriptIncorrectArguments, QStringLiteral("Invalid plot is string"));
    } else {
        return throwScriptError(ctx, ScriptIncorrectArguments);
    }
    if (action == ShowPlot) {
        // Showing answers true even for an id the item does not hold.
        item->setPlotVisible(id, true);
        return QScriptValue(true);
    }
    // Checked against the visible count, not the named plot's state: with two visible plots a
    // first hide succeeds and a second returns false, even when it names the plot already hidden.
    if (item->visiblePlotCount() <= 1)
        return QScriptValue(false);
    if (action == HidePlot)
        item->setPlotVisible(id, false);
    else
        item->removePlotObject(id);
    return QScriptValue(true);
}

QScriptValue TMassItemWrapper::showPlot()
{
    return plotAction(ShowPlot);
}

QScriptValue TMassItemWrapper::hidePlot()
{
    return plotAction(HidePlot);
}

QScriptValue TMassItemWrapper::deletePlot()
{
    return plotAction(DeletePlot);
}

QScriptValue TMassItemWrapper::newChromatogram()
{
    QScriptContext* ctx = context();
    QScriptValue failure;
    TCanvasMass* item = slotItem(failure, 1);
    if (!item)
        return failure;
    const QScriptValue params = ctx->argument(0);
    // Any argument that is not an object, undefined included, is code 2.
    if (!params.isValid() || params.isUndefined() || !params.isObject())
        return throwScriptError(ctx, ScriptIncorrectArguments);
    // Every member first: a getter may delete the item or reopen its
    // dataset, which frees the collections. What they give is used only
    // when of the type asked, whose conversion runs no script code.
    const QScriptValue injectionValue = params.property(QStringLiteral("injectionIndex"));
    const QScriptValue functionValue = params.property(QStringLiteral("functionIndex"));
    const QScriptValue traceValue = params.property(QStringLiteral("traceIndex"));
    const QScriptValue typeValue = params.property(QStringLiteral("type"));
    const QScriptValue fromValue = params.property(QStringLiteral("fromMZ"));
    const QScriptValue toValue = params.property(QStringLiteral("toMZ"));
    item = massItem();
    if (!item)
        return throwScriptError(ctx, ScriptInvalidObject);
    const int injection = injectionValue.isNumber() ? indexNumber(injectionValue) : -1;
    // The injection index is required: a missing, non-number or negative value is a
    // ScriptInvalidValue error naming it.
    if (injection < 0)
        return throwScriptError(ctx, ScriptInvalidValue, QStringLiteral("Injection Index"));
    const int function = functionValue.isNumber() ? indexNumber(functionValue) : -1;
    const int trace = traceValue.isNumber() ? indexNumber(traceValue) : -1;
    // A usable function index wins when both are given; the trace index is used only without one.
    if (function < 0 && trace < 0)
        return throwScriptError(ctx, ScriptInvalidValue, QStringLiteral("Function/Trace Index"));

    TKSChromatogram chromatogram;
    double fromMZ = 0;
    double toMZ = 0;
    // subtype follows the branch taken: 1 for TIC, the fallback for a missing or unknown type, 2
    // for BPC, 4 for mass and 6 for a trace.
    int subtype = 1;
    if (function >= 0) {
        const TKSMSCollection* collection = item->msCollection(injection, function);
        if (!collection)
            return throwScriptError(ctx, ScriptInvalidValue, QStringLiteral("Function doesn't exist"));
        // Compared lower-cased, so "BPC" and "Mass" are accepted; a type that is not text falls
        // through to TIC.
        const QString type = typeValue.isString() ? typeValue.toString().toLower() : QString();
        if (type == QLatin1String("bpc")) {
            subtype = 2;
            collection->getBPChromatogram(chromatogram);
        } else if (type == QLatin1String("mass")) {
            if (!fromValue.isNumber())
                return throwScriptError(ctx, ScriptInvalidValue, QStringLiteral("Invalid fromMZ value"));
            subtype = 4;
            // With only fromMZ the single-mass overload runs and both stored bounds equal it:
            // fromMZ 300 gives 300 to 300.
            fromMZ = toMZ = fromValue.toNumber();
            if (toValue.isNumber()) {
                toMZ = toValue.toNumber();
                collection->getMassChromatogram(fromMZ, toMZ, chromatogram);
            } else {
                collection->getMassChromatogram(fromMZ, chromatogram);
            }
        } else {
            collection->getTICChromatogram(chromatogram);
        }
    } else {
        TKSTrace* traceObject = datasetTrace(item->dataset(), injection, trace);
        if (!traceObject)
            return throwScriptError(ctx, ScriptInvalidValue, QStringLiteral("Trace doesn't exist"));
        subtype = 6;
        traceObject->getChromatogram(chromatogram);
        // Freed once getChromatogram has filled the local chromatogram.
        delete traceObject;
    }
    if (chromatogram.getCount() == 0)
        return throwScriptError(ctx, ScriptFatalError, QStringLiteral("Invalid chromatogram"));
    auto* object = new TChromatogramDataObj(QUuid::createUuid(), chromatogram, fromMZ, toMZ, subtype);
    // Peaks are detected before the object is handed to the item, so the new plot carries them
    // from the start.
    object->detectPeaks();
    item->addPlotObject(object);
    return QScriptValue(true);
}

QScriptValue TMassItemWrapper::selectSpectra()
{
    QScriptContext* ctx = context();
    QScriptValue failure;
    TCanvasMass* item = slotItem(failure);
    if (!item)
        return failure;
    const int count = ctx->argumentCount();
    // Fewer than two arguments is code 1; more than four is only reported after the third
    // argument's type has been checked.
    if (count < 2)
        return throwScriptError(ctx, ScriptArgumentCount);
    const auto* plotObject = qobject_cast<TMassPlotWrapper*>(ctx->argument(0).toQObject());
    if (!plotObject)
        return throwScriptError(ctx, ScriptInvalidValue, QStringLiteral("Invalid plot object"));
    const TChromatogramDataObj* chromatogram = TChromatogramDataObj::cast(plotObject->dataObject());
    if (!chromatogram)
        return throwScriptError(ctx, ScriptInvalidValue, QStringLiteral("Invalid chromatogram plot object"));
    // By (item, id): the plot object resolves its plot in its own item.
    if (plotObject->item() != item || item->plot(plotObject->ref().id(), false) != plotObject->plot())
        return throwScriptError(ctx, ScriptInvalidValue, QStringLiteral("Plot object doesn't belong to item"));
    const QScriptValue startValue = ctx->argument(1);
    if (!startValue.isNumber())
        return throwScriptError(ctx, ScriptInvalidValue, QStringLiteral("Invalid RT start value"));
    const double start = startValue.toNumber();
    double end = start;
    bool subtract = false;
    // The third argument is either the subtract flag for a single retention time or the range end:
    // (p, 1.5, true) subtracts at 1.5, (p, 1.5, 2.0) selects 1.5 to 2.0.
    if (count >= 3) {
        const QScriptValue third = ctx->argument(2);
        if (third.isBool())
            subtract = third.toBool();
        else if (third.isNumber())
            end = third.toNumber();
        else
            return throwScriptError(ctx, ScriptInvalidValue);
    }
    if (count > 4)
        return throwScriptError(ctx, ScriptArgumentCount);
    if (count == 4) {
        // Four arguments need a real range, so a boolean third argument, which leaves end equal to
        // start, is refused here: (p, 1.5, true, false) throws.
        if (start == end)
            return throwScriptError(ctx, ScriptInvalidValue, QStringLiteral("Invalid RT range"));
        const QScriptValue fourth = ctx->argument(3);
        if (!fourth.isBool())
            return throwScriptError(ctx, ScriptInvalidValue, QStringLiteral("Invalid subtraction flag value"));
        subtract = fourth.toBool();
    }

    // The selection the mouse modes make: a start after the end is
    // swapped as a drag from right to left is; a new plot gets its own id.
    TMassDataObj* replaced = nullptr;
    const bool selected = selectSpectrum(item, chromatogram, start, end, subtract, QUuid::createUuid(), &replaced);
    // selectSpectrum hands back through replaced any data object it put out of place; it is
    // deleted here, and deleting null does nothing.
    delete replaced;
    return QScriptValue(selected);
}

QScriptValue TMassItemWrapper::selectMolMatchResult()
{
    QScriptContext* ctx = context();
    QScriptValue failure;
    TCanvasMass* item = slotItem(failure, 1);
    if (!item)
        return failure;
    const QScriptValue argument = ctx->argument(0);
    if (!argument.isNumber())
        return throwScriptError(ctx, ScriptIncorrectArguments);
    // The index is checked against the matcher's result count, then against the match's own
    // validity test; either failing answers false without throwing.
    const int count = static_cast<int>(item->moleculeMatch().matcher().getResults().size());
    const int index = scriptIndex(argument, count);
    if (index < 0 || !item->moleculeMatch().isValidResultIndex(index))
        return QScriptValue(false);
    // Run here and deleted: a script's change never reaches the undo stack.
    TCmdSelectMolMatchResult command(index, item);
    command.doRedo();
    return QScriptValue(true);
}

QScriptValue massItemToScriptValue(QScriptEngine* engine, TCanvasMass* const& item)
{
    // Each conversion makes a new wrapper, so two conversions of one item are distinct script
    // objects over the same item.
    return newScriptObject(engine, new TMassItemWrapper(item), QScriptEngine::ScriptOwnership);
}

void massItemFromScriptValue(const QScriptValue& value, TCanvasMass*& item)
{
    const auto* wrapper = qobject_cast<TMassItemWrapper*>(value.toQObject());
    // A value that is not a MassItem object, or one whose item is gone, gives null.
    item = wrapper ? wrapper->massItem() : nullptr;
}

TCanvasMass* massItemOf(const QScriptValue& value)
{
    TCanvasMass* item = nullptr;
    massItemFromScriptValue(value, item);
    return item;
}

QScriptValue massItemConstructor(QScriptContext* context, QScriptEngine* engine)
{
    // When the callee's type name is not MassItem's class name, undefined is returned before any
    // argument check.
    if (scriptCalleeTypeName(context) != scriptClassName(MassItemClass))
        return engine->undefinedValue();
    // Reported through context->throwError with the text of code 1 rather than through
    // throwScriptError.
    if (context->argumentCount() != 1)
        return context->throwError(scriptErrorText(ScriptArgumentCount));
    const QScriptValue argument = context->argument(0);
    TCanvasMass* item = massItemOf(argument);
    if (!item && argument.isVariant()) {
        // A page item handed over as a variant: taken when it is a live
        // mass item (a pointer the host has deleted is never read).
        TCanvasItem* page = qvariant_cast<TCanvasItem*>(argument.toVariant());
        if (isLivePageItem(page) && page->rtti() == MassSpectrumItemType)
            item = static_cast<TCanvasMass*>(page);
    }
    // An argument naming no live mass item still yields a wrapper, holding null, which behaves as
    // an invalid object.
    return newScriptObject(engine, new TMassItemWrapper(item), QScriptEngine::ScriptOwnership);
}
