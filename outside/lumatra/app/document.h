// The program's document file: the page size and the page items, each with
// the type code and plug-in identifier the host makes it from and the item
// record the host writes for it (writeItemRecord: the item's fields and,
// in the record's last block, the plug-in's own data).
//
// Layout (block stream, big-endian, TDataStream):
//   8 bytes "LMTRDOC1";
//   header block: qint32 page width, qint32 page height, quint32 items;
//   per item one block: qint32 type, QUuid plug-in identifier, then the
//   item record to the end of the block.
// A reader that does not know an item's type or plug-in skips its block
// by its length. Every length and count is checked against the bytes left
// before anything is allocated; damage fails the whole document.
//
// Writing goes to a file beside the target renamed over it once complete
// (ks::ReplacingFile), so a failed save leaves the old file as it was, and
// the new one keeps who may use the old (group, ACL, user attributes).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

namespace lumatra {

struct DocumentItem {
    qint32 type = 0;
    QUuid pluginId;
    QByteArray record;
};

struct DocumentData {
    qint32 pageWidth = 0;
    qint32 pageHeight = 0;
    QList<DocumentItem> items;
};

extern const char kDocumentMagic[9];

// The program's page: A4 at 300 per inch, in chunks of 64 page units. An
// item enters at most 39 x 55 chunks however large it is, so the work and
// memory of a document's items grow with their number, not with their
// number times their area in small cells; a chunk is a 19-pixel square of
// the view, fine enough for repainting.
constexpr int kPageWidth = 2480;
constexpr int kPageHeight = 3508;
constexpr int kPageChunkSize = 64;
// The paper, under the items and the reports' own background.
constexpr Qt::GlobalColor kPageColor = Qt::white;

// The clipboard's format of page items copied: a document of them.
constexpr char kItemsMimeType[] = "application/x-lumatra-items";

// Less than 2 GiB: block lengths are 32-bit, and the whole file is one
// Qt byte array when it is written and read, which holds 2^31 - 26 bytes
// at most (its header takes the rest).
constexpr qint64 kMaxDocumentBytes = (qint64(1) << 31) - 32;

// False with the reason, `bytes` empty, for a document of more than
// kMaxDocumentBytes: counted before anything is made.
bool serializeDocument(const DocumentData& document, QByteArray& bytes, QString& error);
// The same for a document known to fit (empty when it does not).
QByteArray serializeDocument(const DocumentData& document);
// False with the reason (and the item where the damage was found).
bool parseDocument(const QByteArray& bytes, DocumentData& out, QString& error);
// Which file stands at a name: its device, inode, size and modification
// time. Another program's save (a new file renamed over the name) or
// write changes it.
struct FileIdentity {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileIdentity& o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modifiedNs == o.modifiedNs;
    }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};
// What stands at `path` now (links followed); `exists` false for nothing.
FileIdentity fileIdentity(const QString& path);

// The bytes of an input file (a document, a script, a molfile), read
// through the file layer (ks::openRegularFile, ks::readUpTo): all of them,
// at most `limit` bytes (-1: what a document holds). False with the reason
// for a missing file ("no such file"), an unreadable one, anything but a
// regular file ("not a regular file": a folder, a FIFO that never ends, a
// device such as /dev/zero that reads for ever), one larger than the limit
// (also one grown past it while read: its first bytes alone would read as
// a whole SD file whose later records are not there), and a read that
// failed part way (its bytes so far would read as a whole script, or as a
// damaged document that is not).
bool readInputFile(const QString& path, qint64 limit, QByteArray& bytes, QString& error);

// Written beside the name and renamed over it (ks::ReplacingFile): false
// with the system's reason; the old file stays on failure. A replaced
// file keeps its permissions, group, ACL and user attributes (and its
// owner, as root). Anything but a regular file of that name (a device, a
// FIFO, a folder) is refused as "not a regular file", never replaced.
// `written`, when given, receives the identity of the file put in place.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString& error,
                         FileIdentity* written = nullptr);

}  // namespace lumatra
