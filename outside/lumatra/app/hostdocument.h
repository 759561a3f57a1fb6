// The window's document file: opening it (from a file or from bytes: its
// items made by the plug-ins and peers that made them, the document before
// dropped only once the whole new one reads), saving it (never over
// another program's save without asking), and the bytes of a document of
// any items (the save, the clipboard's copy). The format is document.h's.
//
// It works through the host interface (the plug-ins that make items, the
// notice that items changed) and a site of the rest it needs of the
// window.
#pragma once

#include "document.h"
#include "tcanvasitem.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

class IPluginHost;

namespace lumatra {

class HostDrawingPeer;
class HostMoleculePeer;
class PageCanvas;

// What the document file needs of the window beside the host interface.
class DocumentSite {
public:
    virtual ~DocumentSite() = default;
    // The peers whose items a document holds beside the plug-ins'.
    virtual HostMoleculePeer& moleculePeer() = 0;
    virtual HostDrawingPeer& drawingPeer() = 0;
    // The page the document's items are on.
    virtual PageCanvas& page() = 0;
    // A new, empty document (DocumentFile::forget among the rest).
    virtual void clearDocument() = 0;
    // Scrolls the view to the page's top, as at a fresh start.
    virtual void showPageTop() = 0;
    // A message in the Log dock.
    virtual void appendLog(const QString& line) = 0;
    // Whether to overwrite `path`, which another program changed: the
    // user's answer; false in a batch run, where nobody answers.
    virtual bool overwriteChangedFile(const QString& path) = 0;
    // A batch run: nobody answers questions.
    virtual bool isBatch() const = 0;
    // The document was saved: the undo stack's clean state.
    virtual void documentSaved() = 0;
};

class DocumentFile {
public:
    DocumentFile(IPluginHost& host, DocumentSite& site);

    // The document at `path` in place of the window's: false with the
    // reason, the window's document as it was. The identity of the file is
    // taken before its bytes are read: a save that comes in between reads
    // as a change later, never the other way round.
    bool open(const QString& path, QString& error);
    // The same from the bytes of a document, which is then of no file.
    // Items of kinds no loaded plug-in makes are skipped (said in the log),
    // as is the molfile of a molecule item that does not read (the item
    // keeps its text); any other damage fails the whole document.
    bool openData(const QByteArray& bytes, QString& error);
    // Over the document's own file, when another program saved or wrote it
    // since this window opened or last saved it (its identity: device,
    // inode, size, modification time): asks whether to overwrite it
    // (DocumentSite::overwriteChangedFile); not, false with an empty
    // reason, or in a batch run "changed by another program". A saved
    // document is the undo stack's clean state.
    bool save(const QString& path, QString& error);
    // The bytes of a document of the items (in the given order) on the
    // window's page; false with the reason when an item's record or the
    // whole is larger than a document holds.
    bool bytesOf(const TCanvasItemList& items, QByteArray& bytes, QString& error) const;

    // The document's file, absolute; empty for a document never saved.
    const QString& path() const { return m_path; }
    // A new, empty document: no file.
    void forget();

private:
    // A new item of the type of the plug-in or peer, or null where none
    // loaded makes it.
    TCanvasItem* makeItem(int type, const QUuid& pluginId);

    IPluginHost& m_host;
    DocumentSite& m_site;
    QString m_path;
    // The file as this window last read or wrote it.
    FileIdentity m_identity;
};

}  // namespace lumatra
