// The modules the window loads: plug-in modules through QPluginLoader, and
// the NMR data-processing library, handed the host object of lumatrahost
// through its setupDataProcLib.
//
// Ownership: the plug-in objects are the host's (deletePlugins deletes
// them); the modules stay loaded until the process ends, since objects of
// theirs (meta-types, the log's categories) may be reached until then.
// The NMR library's reference is released when the modules go.
#pragma once

#include "lumatrahost.h"

#include <QList>
#include <QString>

#include <functional>

class IDataProcLib;
class QObject;
class QPluginLoader;

namespace lumatra {

class PluginModules {
public:
    PluginModules();
    ~PluginModules();
    PluginModules(const PluginModules&) = delete;
    PluginModules& operator=(const PluginModules&) = delete;

    // The plug-in object of the module at `path`, kept with the others
    // (not yet registered); null with the reason when the file is missing,
    // the module does not load or its object is no plug-in of this host.
    QObject* load(const QString& path, QString& error);
    // The plug-in objects loaded, in their order.
    const QList<QObject*>& plugins() const { return m_plugins; }
    // Deactivates and deletes each plug-in in turn, `afterDeactivate`
    // called between the two (the host's named script objects may refer to
    // the plug-in).
    void deletePlugins(const std::function<void()>& afterDeactivate);

    // The NMR library at `path`, when present and not loaded yet: its
    // setupDataProcLib with the host object. The line for the log (empty
    // when nothing was tried).
    QString loadNmrLibrary(const QString& path);
    bool nmrLibraryLoaded() const { return m_nmr != nullptr; }

private:
    QList<QPluginLoader*> m_loaders;
    QList<QObject*> m_plugins;
    void* m_nmrHandle = nullptr;
    IDataProcLib* m_nmr = nullptr;
    Host m_nmrHost;
};

}  // namespace lumatra
