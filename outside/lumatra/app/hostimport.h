// What File > Import, --import and --molecule bring onto the page.
//
// A molfile or SD file (a file named ".mol" or ".sdf") becomes molecule
// items of the molecule peer, one per record, each placed where it covers
// no other item. Any other file is offered to the plug-ins' converters
// (IPluginImport::importFile, direct: a file the user chose, taken as it
// is); its answer and what it found beside it (TImportResult,
// iplugins.h, the one carrier of that) decide the step:
// - no converter took the file: the reason in the user's terms
//   (importreasons.h: an entry the user may not read, else the file a
//   provider could not read to tell its format as the plug-in told it,
//   else no provider server or providers, else "no converter takes this
//   file");
// - a converter failed: its code;
// - a converter took the file and could not read what it holds, or found
//   nothing in it the items show: the step fails with the converter's
//   reason, and the items it made leave the page again (and with them
//   their use of the plug-in's dataset entry, so that a later import of
//   the mended file opens it afresh).
// A failed step leaves the page, the selection and the docks as they were.
//
// It works through the host interface (the selection, the notice that
// items changed) and a site of the rest it needs of the window.
#pragma once

#include "iplugins.h"
#include "tcanvasitem.h"

#include <QString>

class IPluginHost;
class QWidget;

namespace lumatra {

class HostMoleculePeer;
class PageCanvas;
class PagePlacement;

// What the import needs of the window beside the host interface.
class ImportSite {
public:
    virtual ~ImportSite() = default;
    // The plug-ins in their order: their filters and converters.
    virtual const QList<QObject*>& plugins() const = 0;
    // The molecule peer, whose items molfiles become.
    virtual HostMoleculePeer& moleculePeer() = 0;
    // The page, and where new items go on it.
    virtual PageCanvas& page() = 0;
    virtual PagePlacement& placement() = 0;
    // New items, together, where they cover no other item
    // (PagePlacement::placeClear); the view then shows them.
    virtual void placeClear(const TCanvasItemList& items) = 0;
    // Deletes page items a failed step made, and selects `select` again;
    // the docks show none of them meanwhile.
    virtual void deletePageItems(const TCanvasItemList& items, const TCanvasItemList& select) = 0;
    // What the user must read whether the window shows or a batch runs.
    virtual void sayAndLog(const QString& line) = 0;
    // Menus, action states and docks, after the plug-ins worked.
    virtual void refreshState() = 0;
};

class HostImport {
public:
    HostImport(IPluginHost& host, ImportSite& site);

    // File > Import and --import: false with the reason, the page as it was.
    bool importFile(const QString& path, QString& error);
    // --molecule, and File > Import of a molecule file: an item per record
    // (a file larger than 1 MiB is no molfile). False with the reason.
    bool addMolecules(const QString& path, QString& error);
    // Whether File > Import reads `path` as molecules: a file named ".mol"
    // or ".sdf" (any letter case).
    static bool isMoleculeFile(const QString& path);

    // The Import dialog's filters: the plug-ins', the molecule files', then
    // all files.
    QString filterText() const;
    // The path chosen in the Import dialog (parent `parent`), empty when
    // cancelled: a file as any file is chosen, and a folder that a provider
    // takes as a dataset (an ion-trap .d folder, a .raw folder) chosen by
    // its name or selected with Open, where the plain dialog would go into
    // it. A file inside such a folder that is no dataset of its own (the
    // .dat files a .raw folder holds, which its filter lists) stands for
    // the folder.
    QString choose(QWidget* parent) const;

    // While an import runs: the items the plug-ins hand the host
    // (IPluginHost::takeItems), gathered for the step to take back.
    void taken(const TCanvasItemList& items);

private:
    // Through the plug-ins in their order, until one's converter took the
    // file: what that plug-in answered, or kNoConverter; `told`, what the
    // last plug-in asked found beside its answer (TImportResult).
    int throughPlugins(const QString& path, TImportResult& told);

    IPluginHost& m_host;
    ImportSite& m_site;
    TCanvasItemList* m_taken = nullptr;
};

}  // namespace lumatra
