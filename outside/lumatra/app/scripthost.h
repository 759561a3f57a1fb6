// The window's script engine. The plug-ins' script factories register the
// classes they announce ("Ionvale", "MassItem"), the named objects the
// plug-ins hand over (operation 37, "mass") are globals, `print` writes a
// line to standard output and the window's log, and the host object
// `lumatra` offers showDock(name, visible), triggerAction(name) and
// state() (the state dump as JSON text).
//
// Errors (syntax errors, thrown and uncaught exceptions) are written with
// file and line to standard error and the log; run() answers false then,
// and the engine stays usable for the next script.
//
// Scripts cannot break the host: every object handed to them is wrapped
// without deleteLater (the host object is a member here, the named objects
// are the window's), and the host's own calls on the plug-ins' classes (the
// state dump's plots) run in an engine of their own, in which no script
// runs, so that what a script did to its globals
// (`var MassItem = ...`, `String = ...`, JSON replaced) never reaches them.
//
// It reaches the window through the host interface (docks, actions) and a
// site of what only scripts ask for.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QScriptEngine>
#include <QSet>

class IPluginHost;
class TCanvasItem;
class TScriptObjectFactory;

namespace lumatra {

// What the scripts reach of the window beside the host interface.
class ScriptSite {
public:
    virtual ~ScriptSite() = default;
    // What the plug-ins handed over for scripts: the factories of their
    // classes, and the named objects.
    virtual const QList<TScriptObjectFactory*>& scriptFactories() const = 0;
    virtual const QMap<QString, QObject*>& scriptObjects() const = 0;
    // The state dump (lumatra.state()).
    virtual QJsonObject stateDump() = 0;
    // A line a script printed: the log keeps it.
    virtual void scriptPrinted(const QString& line) = 0;
    // A script's error: standard error and the log.
    virtual void scriptFailed(const QString& message) = 0;
    // A run ended: what it printed is laid out once.
    virtual void scriptEnded() = 0;
};

class ScriptHostObject : public QObject {
    Q_OBJECT

public:
    ScriptHostObject(IPluginHost& host, ScriptSite& site);

public slots:
    void showDock(const QString& name, bool visible);
    // False when the window has no action of that object name or it is
    // disabled.
    bool triggerAction(const QString& name);
    QString state();

private:
    IPluginHost& m_host;
    ScriptSite& m_site;
};

class ScriptHost {
public:
    ScriptHost(IPluginHost& host, ScriptSite& site);
    ~ScriptHost();

    // Registers what the plug-ins handed over since the last call.
    void update();
    bool run(const QString& program, const QString& fileName);
    // The plots of a mass item as its script object ("MassItem") gives
    // them (kind, description, visibility); empty for other items or
    // without the class.
    QJsonArray plotsOf(TCanvasItem* item);
    QScriptEngine& engine() { return m_engine; }

private:
    // The value of `function` (script text of a function of one argument)
    // called with the mass item's "MassItem" object, in the host's own
    // engine; invalid for other items, without the class, or when the
    // script throws.
    QScriptValue callOnMassItem(TCanvasItem* item, const QString& function);

    ScriptSite& m_site;
    // The scripts' engine.
    QScriptEngine m_engine;
    // The host's own calls.
    QScriptEngine m_hostEngine;
    ScriptHostObject m_hostObject;
    QSet<QString> m_registered;
};

}  // namespace lumatra
