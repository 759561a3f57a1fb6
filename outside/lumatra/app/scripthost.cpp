#include "scripthost.h"

#include "ipluginhost.h"
#include "ksfiles.h"
#include "tcanvasitem.h"
#include "tscriptobjectfactory.h"

#include <QAction>
#include <QJsonDocument>
#include <QScriptContext>
#include <QScriptValueIterator>

#include <cstdio>

// The script classes of the plug-in read page items from variants of this
// type (the meta-type is shared by name with the plug-in's copy).
Q_DECLARE_METATYPE(TCanvasItem*)

namespace lumatra {

namespace {

QScriptValue printFunction(QScriptContext* context, QScriptEngine* engine)
{
    QString line;
    for (int i = 0; i < context->argumentCount(); ++i) {
        if (i > 0)
            line += QLatin1Char(' ');
        line += context->argument(i).toString();
    }
    // Whole on standard output, however long, and one line there: what a
    // script prints holds names and stored texts (a plot's dataset, a
    // molfile's name), shown as every program shows them
    // (ks::printableText). The log keeps a bounded part, as it is.
    std::fprintf(stdout, "%s\n", ks::printableText(line.toLocal8Bit().toStdString()).c_str());
    std::fflush(stdout);
    if (auto* site = static_cast<ScriptSite*>(engine->property("scriptSite").value<void*>()))
        site->scriptPrinted(line);
    return engine->undefinedValue();
}

// Every object the host hands to scripts: no script may free one the host
// or a plug-in owns, nor reach the object's Qt children by name.
QScriptValue newHostScriptObject(QScriptEngine& engine, QObject* object)
{
    return engine.newQObject(object, QScriptEngine::QtOwnership,
                             QScriptEngine::ExcludeDeleteLater | QScriptEngine::ExcludeChildObjects);
}

}  // namespace

ScriptHostObject::ScriptHostObject(IPluginHost& host, ScriptSite& site) : m_host(host), m_site(site)
{
    setObjectName(QStringLiteral("lumatra"));
}

void ScriptHostObject::showDock(const QString& name, bool visible)
{
    m_host.showDock(name, visible);
}

bool ScriptHostObject::triggerAction(const QString& name)
{
    QAction* action = m_host.actionByName(name);
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

QString ScriptHostObject::state()
{
    return QString::fromUtf8(QJsonDocument(m_site.stateDump()).toJson(QJsonDocument::Indented));
}

ScriptHost::ScriptHost(IPluginHost& host, ScriptSite& site) : m_site(site), m_hostObject(host, site)
{
    m_engine.setProperty("scriptSite", QVariant::fromValue<void*>(&site));
    QScriptValue global = m_engine.globalObject();
    global.setProperty(QStringLiteral("print"), m_engine.newFunction(printFunction));
    global.setProperty(QStringLiteral("lumatra"), newHostScriptObject(m_engine, &m_hostObject));
}

ScriptHost::~ScriptHost()
{
    // The wrappers the engines hold may refer to items and plug-in objects:
    // collect them while those still exist.
    m_engine.collectGarbage();
    m_hostEngine.collectGarbage();
}

void ScriptHost::update()
{
    for (TScriptObjectFactory* factory : m_site.scriptFactories()) {
        for (const QString& name : factory->classNames()) {
            if (m_registered.contains(name))
                continue;
            factory->registerObjects(name, &m_engine);
            factory->registerObjects(name, &m_hostEngine);
            m_registered.insert(name);
        }
    }
    QScriptValue global = m_engine.globalObject();
    for (auto it = m_site.scriptObjects().constBegin(); it != m_site.scriptObjects().constEnd(); ++it)
        global.setProperty(it.key(), newHostScriptObject(m_engine, it.value()));
}

bool ScriptHost::run(const QString& program, const QString& fileName)
{
    update();
    const QScriptValue result = m_engine.evaluate(program, fileName);
    // What the script printed is laid out once, now that it ended.
    m_site.scriptEnded();
    if (m_engine.hasUncaughtException()) {
        const QString message = QStringLiteral("%1:%2: %3")
                                    .arg(fileName)
                                    .arg(m_engine.uncaughtExceptionLineNumber())
                                    .arg(result.toString());
        m_site.scriptFailed(message);
        m_engine.clearExceptions();
        return false;
    }
    return true;
}

QScriptValue ScriptHost::callOnMassItem(TCanvasItem* item, const QString& function)
{
    QScriptValue massItem = m_hostEngine.globalObject().property(QStringLiteral("MassItem"));
    if (!item || item->rtti() != MassSpectrumItemType || !massItem.isFunction())
        return QScriptValue();
    QScriptValue call = m_hostEngine.evaluate(QStringLiteral("(%1)").arg(function));
    const QScriptValue variant = m_hostEngine.newVariant(QVariant::fromValue<TCanvasItem*>(item));
    const QScriptValue object = massItem.call(QScriptValue(), QScriptValueList{variant});
    const QScriptValue result = call.call(QScriptValue(), QScriptValueList{object});
    if (m_hostEngine.hasUncaughtException()) {
        m_hostEngine.clearExceptions();
        return QScriptValue();
    }
    return result;
}

QJsonArray ScriptHost::plotsOf(TCanvasItem* item)
{
    const QScriptValue list = callOnMassItem(
        item, QStringLiteral("function (it) { var out = [];"
                             " for (var i = 0; it && i < it.plotsCount; ++i) { var p = it.plot(i);"
                             "  if (p) out.push({ type: p.type, description: String(p.description),"
                             "                    visible: p.visible,"
                             "                    scale: p.scale === undefined ? null"
                             "                                                 : JSON.parse(JSON.stringify(p.scale)) }); }"
                             " return JSON.stringify(out); }"));
    return list.isString() ? QJsonDocument::fromJson(list.toString().toUtf8()).array() : QJsonArray();
}

}  // namespace lumatra
