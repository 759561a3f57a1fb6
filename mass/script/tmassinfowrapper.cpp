/*
 * Builds the dataset information tree in one pass: each constructor copies its core-library
 * object's index, name and codes into members, builds sub-collections from the lists that object
 * hands out, then deletes what it was given. Collections make one entry per list item, and getItem
 * funnels through checkedEntry. Every child read goes through massInfoObject, which wraps with Qt
 * ownership and turns a child that was built and then freed into code 5.
 */
#include "tmassinfowrapper.h"

#include <QScriptContext>
#include <QScriptEngine>

#include <memory>

#include "scripthelpers.h"
#include "tksdataserver.h"

namespace {

// The same object on every read: the tree keeps it. Null where the tree
// made none; one that was made and is gone was freed by a script.
QScriptValue massInfoObject(QScriptContext* context, QScriptEngine* engine, QObject* object, bool made)
{
    if (!engine)
        return QScriptValue();
    // made tells a child never built (a root without a dataset) from one a script freed, whose
    // guarded pointer is now null; only the latter throws.
    if (!object)
        return made ? throwScriptError(context, ScriptInvalidObject) : engine->nullValue();
    return newScriptObject(engine, object, QScriptEngine::QtOwnership);
}

}  // namespace

TMassInfoItem::TMassInfoItem(QObject* parent) : QObject(parent) {}

QObject* TMassInfoBaseCollection::checkedEntry(int size, QScriptValue& answer)
{
    QScriptContext* ctx = context();
    QScriptEngine* eng = engine();
    if (!ctx || !eng) {
        answer = QScriptValue();
        return nullptr;
    }
    answer = eng->undefinedValue();
    // An empty collection answers undefined before the arguments are counted, so even getItem("x")
    // on it is undefined.
    if (size == 0)
        return nullptr;
    if (ctx->argumentCount() != 1) {
        answer = throwScriptError(ctx, ScriptArgumentCount);
        return nullptr;
    }
    const QScriptValue argument = ctx->argument(0);
    if (!argument.isNumber()) {
        answer = throwScriptError(ctx, ScriptIncorrectArguments);
        return nullptr;
    }
    const int position = scriptIndex(argument, size);
    if (position < 0)
        return nullptr;
    QObject* entry = entryAt(position);
    answer = massInfoObject(ctx, eng, entry, true);
    return entry;
}

TMassFunctionWrapper::TMassFunctionWrapper(TKSFunction* function, QObject* parent) : TMassInfoItem(parent)
{
    // Owned at once, so the function is deleted on every return, the early one included; a null
    // function still gets its object name but keeps index -1 and reads as not valid.
    std::unique_ptr<TKSFunction> owned(function);
    setObjectName(QStringLiteral("MassFunctionInfo"));
    if (!function)
        return;
    m_index = function->getIndex();
    m_name = QString::fromStdWString(function->getName());
    m_msType = function->getMSType();
    m_msmsType = function->getMSMSType();
    m_analyzerType = function->getMSAnalyzerType();
    m_order = function->getMSOrder();
    m_polarity = function->getPolarity();
    m_count = function->getCount();
}

TMassTraceWrapper::TMassTraceWrapper(TKSTrace* trace, QObject* parent) : TMassInfoItem(parent)
{
    std::unique_ptr<TKSTrace> owned(trace);
    if (!trace)
        return;
    m_index = trace->getIndex();
    m_name = QString::fromStdWString(trace->getName());
}

TMassFunctionsWrapper::TMassFunctionsWrapper(TKSFunctions* list, QObject* parent)
    : TMassInfoCollection<TMassFunctionWrapper>(list, "MassFunctionsInfo", parent)
{
    // The base constructor has already built every entry from the list, so only the list itself is
    // left to free.
    delete list;
}

TMassTracesWrapper::TMassTracesWrapper(TKSTraces* list, QObject* parent)
    : TMassInfoCollection<TMassTraceWrapper>(list, "MassTracesInfo", parent)
{
    delete list;
}

TMassInjectionWrapper::TMassInjectionWrapper(TKSInjection* injection, QObject* parent) : TMassInfoItem(parent)
{
    std::unique_ptr<TKSInjection> owned(injection);
    // Built as empty collections for a null injection too, so functions and traces never read as
    // null.
    m_functions = new TMassFunctionsWrapper(injection ? injection->getFunctions() : nullptr, this);
    m_traces = new TMassTracesWrapper(injection ? injection->getTraces() : nullptr, this);
    setObjectName(QStringLiteral("MassInjectionInfo"));
    if (!injection)
        return;
    m_index = injection->getIndex();
    m_name = QString::fromStdWString(injection->getName());
}

QScriptValue TMassInjectionWrapper::functions() const
{
    return massInfoObject(context(), engine(), m_functions, true);
}

QScriptValue TMassInjectionWrapper::traces() const
{
    return massInfoObject(context(), engine(), m_traces, true);
}

TMassInjectionsWrapper::TMassInjectionsWrapper(TKSInjections* list, QObject* parent)
    : TMassInfoCollection<TMassInjectionWrapper>(list, "MassInjectionsInfo", parent)
{
    delete list;
}

TMassItemInfoWrapper::TMassItemInfoWrapper(const TKSDataset* dataset, QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("MassItemInfo"));
    // Kept apart from m_injections so injections() can answer null for no dataset but code 5 for a
    // collection a script freed.
    m_withDataset = dataset != nullptr;
    if (dataset)
        m_injections = new TMassInjectionsWrapper(dataset->getInjections(), this);
}

bool TMassItemInfoWrapper::valid() const
{
    return m_injections && m_injections->count() >= 1;
}

QScriptValue TMassItemInfoWrapper::injections() const
{
    return massInfoObject(context(), engine(), m_injections, m_withDataset);
}
