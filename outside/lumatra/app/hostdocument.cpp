/*
 * Opens, saves and serializes the window's document. open takes the file's identity, reads the
 * bytes and hands them to openData. openData parses the bytes, makes each item through makeItem
 * (peer items directly, the rest through the plug-in found by identifier) and reads its record.
 * Only when every record reads does it clear the old document and put the new items on the page.
 * bytesOf writes one record per item in the given order. save compares the file with the identity
 * remembered in m_identity, writes the file atomically, and remembers the new identity together
 * with m_path.
 */
#include "hostdocument.h"

#include "hostitems.h"
#include "hostpeers.h"
#include "ipluginhost.h"
#include "iplugins.h"
#include "itemrecord.h"
#include "ksfiles.h"
#include "pagecanvas.h"
#include "tdatastream.h"

#include <QFile>

namespace lumatra {

namespace {

// `path` made absolute below the current folder, its ".." and links left
// to the file system. QFileInfo's absolute path folds "link/.." away
// lexically, which names another file when the link leads elsewhere:
// the document's next save would replace that file.
QString absoluteDocumentPath(const QString& path)
{
    // Round-trips through the file system's encoding so that ks::absolutePath resolves the path
    // without folding ".." lexically.
    return QFile::decodeName(QByteArray::fromStdString(ks::absolutePath(QFile::encodeName(path).toStdString())));
}

}  // namespace

DocumentFile::DocumentFile(IPluginHost& host, DocumentSite& site) : m_host(host), m_site(site) {}

void DocumentFile::forget()
{
    m_path.clear();
    m_identity = FileIdentity();
}

TCanvasItem* DocumentFile::makeItem(int type, const QUuid& pluginId)
{
    // Peers are matched first by identifier; a peer asked for a type it does not make gives null,
    // and the entry is skipped.
    HostMoleculePeer& molecule = m_site.moleculePeer();
    HostDrawingPeer& drawing = m_site.drawingPeer();
    if (pluginId == molecule.id())
        return type == MoleculeItemType ? molecule.emptyItem() : nullptr;
    if (pluginId == drawing.id()) {
        if (type != TextItemType)
            return nullptr;
        // Starts with empty texts; openData then reads the record into it.
        auto* item = new HostTextItem(QString(), QString(), QString(), QRectF(0, 0, 1200, 600));
        item->setOwnerPlugin(&drawing);
        return item;
    }
    // With no plug-in or no item interface, the result is null and openData counts the entry as
    // skipped.
    auto* maker = pluginInterface<IPluginCanvasItem>(m_host.findPlugin(pluginId, 0), IPluginCanvasItem_iid);
    return maker ? maker->createItem(type) : nullptr;
}

bool DocumentFile::open(const QString& path, QString& error)
{
    const FileIdentity identity = fileIdentity(path);
    QByteArray bytes;
    // Both steps leave the window's document untouched on failure, because openData clears it only
    // once everything has read.
    if (!readInputFile(path, -1, bytes, error) || !openData(bytes, error))
        return false;
    // Stored in the same absolute form as save compares, so a save to the same name triggers the
    // identity check.
    m_path = absoluteDocumentPath(path);
    m_identity = identity;
    return true;
}

bool DocumentFile::openData(const QByteArray& bytes, QString& error)
{
    DocumentData data;
    if (!parseDocument(bytes, data, error))
        return false;
    TCanvasItemList made;
    int skipped = 0;
    QStringList unread;
    for (int n = 0; n < data.items.size(); ++n) {
        const DocumentItem& entry = data.items.at(n);
        TCanvasItem* item = makeItem(entry.type, entry.pluginId);
        if (!item) {
            ++skipped;
            continue;
        }
        // Copied because TDataStream needs a modifiable array, while entry is const.
        QByteArray record = entry.record;
        TDataStream s(&record, QIODevice::ReadOnly);
        item->read(s);
        // A failed record fails the whole document. If item 3 fails, items 1 and 2 already made
        // are deleted too, and the page is never touched.
        if (!s.ok()) {
            delete item;
            qDeleteAll(made);
            error = QStringLiteral("damaged document: the record of item %1 (type %2) does not read")
                        .arg(n + 1)
                        .arg(entry.type);
            return false;
        }
        made.append(item);
        // The item is kept even when its molfile does not read; only a note for the log is
        // gathered.
        if (auto* molecule = dynamic_cast<HostMoleculeItem*>(item); molecule && !molecule->unreadMolfile().isEmpty())
            unread.append(QStringLiteral("the molfile of item %1 does not read (%2): it shows no atoms and keeps "
                                         "the text")
                              .arg(n + 1)
                              .arg(molecule->unreadMolfile()));
    }
    // Only here, after every item has read, is the old document dropped.
    m_site.clearDocument();
    m_site.page().putOnTop(made);
    if (skipped)
        m_site.appendLog(QStringLiteral("%1 items of kinds no loaded plug-in makes were skipped").arg(skipped));
    for (const QString& line : unread)
        m_site.appendLog(line);
    m_host.itemsChanged();
    // Shown from its top, as at a fresh start, not where the previous
    // document was scrolled to.
    m_site.showPageTop();
    return true;
}

bool DocumentFile::bytesOf(const TCanvasItemList& items, QByteArray& bytes, QString& error) const
{
    DocumentData data;
    data.pageWidth = m_site.page().width();
    data.pageHeight = m_site.page().height();
    for (TCanvasItem* item : items) {
        DocumentItem entry;
        entry.type = item->rtti();
        entry.pluginId = item->pluginId();
        TDataStream s(&entry.record, QIODevice::WriteOnly);
        // The stream reports failure when the record grows beyond what it can hold.
        writeItemRecord(s, *item);
        if (!s.ok()) {
            // data.items holds only the entries before this one, so its size plus one numbers the
            // failing item.
            error = QStringLiteral("the record of item %1 (type %2) is too large for a document")
                        .arg(data.items.size() + 1)
                        .arg(entry.type);
            return false;
        }
        data.items.append(entry);
    }
    return serializeDocument(data, bytes, error);
}

bool DocumentFile::save(const QString& path, QString& error)
{
    // Another program's save since this window read or wrote the file
    // would be lost without a word: two windows on one document.
    const QString absolute = absoluteDocumentPath(path);
    // The check applies only when saving over the file this window last read or wrote. Saving to
    // another name, or a document with no known file, writes without it.
    if (absolute == m_path && m_identity.exists) {
        const FileIdentity now = fileIdentity(path);
        // A file removed in the meantime is written without asking; a changed one needs the site's
        // consent.
        if (now.exists && now != m_identity && !m_site.overwriteChangedFile(path)) {
            // An empty error means the user declined, so there is no message to show.
            error = m_site.isBatch() ? QStringLiteral("changed by another program") : QString();
            return false;
        }
    }
    FileIdentity written;
    QByteArray bytes;
    // Items are written in stacking order.
    if (!bytesOf(m_site.page().itemsByZ(), bytes, error) || !writeFileAtomically(path, bytes, error, &written))
        return false;
    m_path = absolute;
    // The identity of the file just written, so the next save does not mistake this window's own
    // write for another program's change.
    m_identity = written;
    m_site.documentSaved();
    return true;
}

}  // namespace lumatra
