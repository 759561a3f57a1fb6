/*
 * Gives scripts a handle on a plug-in. Each wrapper keeps the plug-in pointer and looks up the
 * plug-in's TIonvaleScriptServices child anew on every call, so nothing about the services is
 * cached between calls. Slots that take arguments start with slotServices, which checks the
 * services and the argument count. Only then does a slot check argument types, turn a script
 * object into a mass item, and work on that item's dataset, composition calculator or molecule
 * matcher. The conversion functions and the script constructor map between wrappers and plug-ins,
 * and every wrapper they create is owned by the script engine.
 */
#include "tionvalewrapper.h"

#include <QScriptContext>
#include <QScriptEngine>

#include <string>
#include <vector>

#include "ipeers.h"
#include "ipluginhost.h"
#include "scripthelpers.h"
#include "tbaseplot.h"
#include "tcanvasmass.h"
#include "temptyplugin.h"
#include "tionvaleobjectfactory.h"
#include "tmassdataobj.h"
#include "tmassdataserver.h"
#include "tmasselementcomposition.h"
#include "tmassitemwrapper.h"
#include "tmassmoleculematch.h"
#include "tmolecule.h"
#include "tpluginlog.h"

namespace {

// A wrapper yields its plug-in, and an object inheriting TIonvale is taken as the plug-in itself;
// null and any other object give null.
TEmptyPlugin* pluginOfObject(QObject* object)
{
    if (const auto* wrapper = qobject_cast<TIonvaleWrapper*>(object))
        return wrapper->plugin();
    if (object && object->inherits("TIonvale"))
        return qobject_cast<TEmptyPlugin*>(object);
    return nullptr;
}

}  // namespace

// Takes a direct child of that type whatever its object name, since an empty name matches any;
// grandchildren are not searched, and a null plug-in gives null.
TIonvaleScriptServices* scriptServicesOf(TEmptyPlugin* plugin)
{
    return plugin ? plugin->findChild<TIonvaleScriptServices*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TIonvaleWrapper::TIonvaleWrapper(TEmptyPlugin* plugin, QObject* parent) : QObject(parent), m_plugin(plugin) {}

TIonvaleScriptServices* TIonvaleWrapper::services() const
{
    return scriptServicesOf(m_plugin.data());
}

// Returns the services only inside a script call whose argument count equals `arguments`;
// otherwise it throws and stores the thrown value in `failure` for the slot to return. Outside a
// script call it returns null without throwing and leaves `failure` invalid. Example:
// changeDatasetFileName called with three arguments throws the count error before any type is
// checked.
TIonvaleScriptServices* TIonvaleWrapper::slotServices(QScriptValue& failure, int arguments) const
{
    QScriptContext* ctx = context();
    if (!ctx)
        return nullptr;
    TIonvaleScriptServices* s = services();
    if (!s)
        failure = throwScriptError(ctx, ScriptInvalidObject);
    else if (ctx->argumentCount() != arguments)
        failure = throwScriptError(ctx, ScriptArgumentCount);
    else
        return s;
    return nullptr;
}

QScriptValue TIonvaleWrapper::toString()
{
    return QScriptValue(QStringLiteral("Ionvale"));
}

// Without an engine the result is an invalid value; missing services, no active item or an active
// item that is not a mass spectrum all read as undefined.
QScriptValue TIonvaleWrapper::activeItem()
{
    QScriptEngine* e = engine();
    if (!e)
        return QScriptValue();
    TIonvaleScriptServices* s = services();
    TCanvasItem* item = s ? s->activeMassItem() : nullptr;
    if (!item || item->rtti() != MassSpectrumItemType)
        return e->undefinedValue();
    return newScriptObject(e, new TMassItemWrapper(static_cast<TCanvasMass*>(item)), QScriptEngine::ScriptOwnership);
}

QScriptValue TIonvaleWrapper::changeDatasetFileName()
{
    QScriptContext* ctx = context();
    QScriptValue failure;
    TIonvaleScriptServices* s = slotServices(failure, 2);
    if (!s)
        return failure;
    if (!ctx->argument(0).isString() || !ctx->argument(1).isQObject())
        return throwScriptError(ctx, ScriptIncorrectArguments);
    TCanvasMass* item = massItemOf(ctx->argument(1));
    if (!item)
        return throwScriptError(ctx, ScriptInvalidObject);
    // A dataset id without an open entry changes nothing.
    s->dataServer()->changeDatasetFile(item->datasetKey(), ctx->argument(0).toString());
    return QScriptValue(true);
}

QScriptValue TIonvaleWrapper::elementalComposition()
{
    QScriptContext* ctx = context();
    QScriptValue failure;
    if (!slotServices(failure, 3))
        return failure;
    // The numbers first: their valueOf may delete the plot or the item, or
    // reopen the item's dataset. Item, plot and spectrum are looked up
    // after, as they are then.
    const QScriptValue indexNumber(ctx->argument(1).toNumber());
    const double mz = ctx->argument(2).toNumber();
    // Fetched again rather than kept from slotServices, since the number conversions above may
    // have run script code.
    TIonvaleScriptServices* s = services();
    if (!s)
        return throwScriptError(ctx, ScriptInvalidObject);
    if (!ctx->argument(0).isQObject())
        return throwScriptError(ctx, ScriptIncorrectArguments);
    TCanvasMass* item = massItemOf(ctx->argument(0));
    if (!item)
        return throwScriptError(ctx, ScriptInvalidObject, QStringLiteral("Invalid MassItem object"));
    // A negative result from scriptIndex and a null plot both end in the out-of-range error.
    const int index = scriptIndex(indexNumber, item->plotCount());
    const TBasePlot* plot = index >= 0 ? item->plotAtIndex(index) : nullptr;
    if (!plot)
        return throwScriptError(ctx, ScriptInvalidValue, QStringLiteral("The plot index is out of range"));
    const TMassSpecDataObj* spectrum = TMassSpecDataObj::cast(item->dataObject(plot->id()));
    if (!spectrum)
        return throwScriptError(ctx, ScriptInvalidObject, QStringLiteral("The plot is not a mass spectrum"));
    // NaN fails the range test.
    if (!(mz >= spectrum->getMinimumX() && mz <= spectrum->getMaximumX()))
        return throwScriptError(ctx, ScriptInvalidValue, QStringLiteral("The m/z value is out of range"));
    if (!s->ensureElementTable())
        return throwScriptError(ctx, ScriptUnknownError);
    // Computed apart, so that a refusal (constraints that cannot be
    // searched, a search past its bounds) keeps the candidates shown
    // before; the reason goes to the host's log (the plug-in's category,
    // "Mass") and the script gets false.
    TMassElementComposition& state = item->elementComposition();
    // A separate calculator carrying the item's constraints, table and spectrum; the item's own
    // calculator is replaced, by move, only once compute succeeds.
    TKSCompositionCalculator calculator;
    calculator.setConstraints(state.calculator().getConstraints());
    calculator.setElementTable(s->elementTable());
    calculator.setSpectrum(spectrum->spectrum());
    if (!calculator.compute(mz)) {
        if (TPluginLog* log = TPluginLog::instance())
            log->write(TPluginLog::registerCategory(QStringLiteral("Mass")), TPluginLog::Warning,
                       compositionFailureText(calculator, s->elementTable(), mz));
        return QScriptValue(false);
    }
    state.calculator() = std::move(calculator);
    // The results are tied to the plot they were computed from through its id.
    state.setSpectrumId(plot->id());
    return QScriptValue(true);
}

QScriptValue TIonvaleWrapper::moleculeMatch()
{
    QScriptContext* ctx = context();
    QScriptValue failure;
    TIonvaleScriptServices* s = slotServices(failure, 1);
    if (!s)
        return failure;
    if (!ctx->argument(0).isQObject())
        return throwScriptError(ctx, ScriptIncorrectArguments);
    TCanvasMass* item = massItemOf(ctx->argument(0));
    if (!item)
        return throwScriptError(ctx, ScriptInvalidObject, QStringLiteral("Invalid MassItem object"));
    if (!s->ensureElementTable())
        return throwScriptError(ctx, ScriptUnknownError);
    // No host gives an empty list, which returns false just as a page without molecules does.
    IPluginHost* host = m_plugin->host();
    const TCanvasItemList molecules =
        host ? host->allItems().itemsOfType(MoleculeItemType).distinctObjectItems() : TCanvasItemList();
    if (molecules.isEmpty())
        return QScriptValue(false);
    // Only the molecule peer can give an item's molecule: without it there
    // is nothing to match, and the matcher stays as it was.
    IMoleculePlugin* peer = s->moleculePlugin();
    if (!peer)
        return QScriptValue(false);
    // Kept in step: an entry goes into both vectors or neither, so molfiles[i] and ids[i] describe
    // the same molecule.
    std::vector<std::wstring> molfiles;
    std::vector<std::wstring> ids;
    for (TCanvasItem* molecule : molecules) {
        // An item whose molecule the peer cannot give is passed by.
        const TMolecule* record = peer->moleculeOfItem(molecule);
        if (!record)
            continue;
        molfiles.push_back(record->molfile(true).toStdWString());
        ids.push_back(molecule->objectId().toString().toStdWString());
    }
    if (molfiles.empty())
        return QScriptValue(false);
    TKSMoleculeMatcher2& matcher = item->moleculeMatch().matcher();
    // Adducts the matcher would pass by: refused, the results as they were.
    const QString refusal = moleculeMatchRefusalText(matcher, s->elementTable());
    if (!refusal.isEmpty())
        return throwScriptError(ctx, ScriptInvalidValue, refusal);
    // Set only after the refusal check, so a refused call leaves the matcher untouched; the
    // spectra are set before matching runs.
    matcher.setElementTable(s->elementTable());
    item->setMatcherSpectra();
    matcher.matchMolecules(molfiles, ids);
    return QScriptValue(true);
}

// Every conversion builds a new wrapper, even for a null plug-in, whose argument-taking slots then
// throw the invalid-object error.
QScriptValue ionvaleToScriptValue(QScriptEngine* engine, TEmptyPlugin* const& plugin)
{
    return newScriptObject(engine, new TIonvaleWrapper(plugin), QScriptEngine::ScriptOwnership);
}

// Anything that is neither a wrapper nor a TIonvale plug-in converts to null.
void ionvaleFromScriptValue(const QScriptValue& value, TEmptyPlugin*& plugin)
{
    plugin = pluginOfObject(value.toQObject());
}

// Answers only calls whose callee type name is the Ionvale class name, and returns undefined
// otherwise. Exactly one argument is required; undefined passes through as undefined rather than
// an error, and a variant holding a QObject pointer is tried after the direct object.
QScriptValue ionvaleConstructor(QScriptContext* context, QScriptEngine* engine)
{
    if (scriptCalleeTypeName(context) != scriptClassName(IonvaleClass))
        return engine->undefinedValue();
    if (context->argumentCount() != 1)
        return context->throwError(scriptErrorText(ScriptArgumentCount));
    const QScriptValue argument = context->argument(0);
    if (argument.isUndefined())
        return engine->undefinedValue();
    TEmptyPlugin* plugin = pluginOfObject(argument.toQObject());
    if (!plugin && argument.isVariant())
        plugin = pluginOfObject(qvariant_cast<QObject*>(argument.toVariant()));
    if (!plugin)
        return context->throwError(scriptErrorText(ScriptIncorrectArguments));
    return newScriptObject(engine, new TIonvaleWrapper(plugin), QScriptEngine::ScriptOwnership);
}
