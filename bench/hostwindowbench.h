// The host window of the window benchmarks (1600 x 1000, shown offscreen,
// the mass plug-in loaded) and the empty page they open before an import.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <memory>

#include "document.h"
#include "hostwindow.h"

namespace ksbench {

// Before the application is made: offscreen, and named as the host names
// itself (its settings live under that name).
inline void prepareHostApplication()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication::setOrganizationName("Kestrom");
    QApplication::setApplicationName("Lumatra");
}

// Makes the window into `window`; false when the plug-in does not load.
inline bool openHostWindow(std::unique_ptr<lumatra::LumatraWindow>& window)
{
    window = std::make_unique<lumatra::LumatraWindow>();
    window->resize(1600, 1000);
    window->show();
    QString error;
    return window->loadPlugin(QString(KS_LIB_DIR) + "/Ionvale.so", error);
}

// A document of one empty A4 page.
inline const QByteArray& emptyDocument()
{
    static const QByteArray bytes = [] {
        lumatra::DocumentData d;
        d.pageWidth = 2480;
        d.pageHeight = 3508;
        return lumatra::serializeDocument(d);
    }();
    return bytes;
}

}  // namespace ksbench
