/*
 * Loads plug-in modules with QPluginLoader, keeping each loader and its object in step in two
 * lists, and opens the NMR library with dlopen, calling its setupDataProcLib with the host object
 * held here. An object appears in plugins() only after load accepts it. deletePlugins tears the
 * objects down before the destructor deletes the loaders and releases the NMR library's reference.
 */
#include "pluginmodules.h"

#include "dataproclib.h"
#include "iplugins.h"

#include <QFile>
#include <QFileInfo>
#include <QPluginLoader>

#include <dlfcn.h>

namespace lumatra {

PluginModules::PluginModules() = default;

PluginModules::~PluginModules()
{
    // The modules stay loaded: deleting a loader does not unload.
    qDeleteAll(m_loaders);
    if (m_nmr)
        m_nmr->release();
}

QObject* PluginModules::load(const QString& path, QString& error)
{
    if (!QFileInfo::exists(path)) {
        error = QStringLiteral("no such plug-in module");
        return nullptr;
    }
    auto* loader = new QPluginLoader(path);
    QObject* object = loader->instance();
    if (!object) {
        error = loader->errorString();
        delete loader;
        return nullptr;
    }
    // An object that loads but lacks IPluginInfo is refused, and its loader is not kept.
    if (!pluginInterface<IPluginInfo>(object, IPluginInfo_iid)) {
        error = QStringLiteral("the module's object is no plug-in of this host");
        delete loader;
        return nullptr;
    }
    m_loaders.append(loader);
    m_plugins.append(object);
    return object;
}

void PluginModules::deletePlugins(const std::function<void()>& afterDeactivate)
{
    for (QObject* plugin : m_plugins) {
        if (auto* info = pluginInterface<IPluginInfo>(plugin, IPluginInfo_iid))
            info->deactivate();
        afterDeactivate();
        delete plugin;
    }
    m_plugins.clear();
}

QString PluginModules::loadNmrLibrary(const QString& path)
{
    // A missing file, or a call after a successful setup, tries nothing and returns the empty
    // line.
    if (m_nmr || !QFileInfo::exists(path))
        return QString();
    m_nmrHandle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_nmrHandle)
        return QStringLiteral("NMR library %1 not loaded: %2").arg(path, QString::fromLocal8Bit(dlerror()));
    using Setup = IDataProcLib* (*)(IDataProcHost*);
    // A missing symbol or a null result from setup leaves m_nmr null, and the returned line says
    // so.
    auto setup = reinterpret_cast<Setup>(dlsym(m_nmrHandle, "setupDataProcLib"));
    if (setup)
        m_nmr = setup(&m_nmrHost);
    return m_nmr ? QStringLiteral("NMR library %1 set up with the host object").arg(path)
                 : QStringLiteral("NMR library %1 has no usable setupDataProcLib").arg(path);
}

}  // namespace lumatra
