#include "document.h"

#include "tdatastream.h"

#include "ksfiles.h"
#include "ksreplacingfile.h"
#include "systemreason.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace lumatra {

const char kDocumentMagic[9] = "LMTRDOC1";

namespace {

constexpr int kMagicSize = 8;
// Largest page the reader accepts, in page units (a metre at 300 per inch).
constexpr qint32 kMaxPageExtent = 12000;
// An item block holds at least its type and plug-in identifier.
constexpr qint64 kItemHeaderBytes = 4 + 16;

}  // namespace

bool serializeDocument(const DocumentData& document, QByteArray& bytes, QString& error)
{
    bytes.clear();
    // Counted before a byte is made: the file is one byte array, and the
    // lengths of its blocks are 32-bit.
    qint64 total = kMagicSize + 4 + 12;
    for (const DocumentItem& item : document.items)
        total += 4 + kItemHeaderBytes + item.record.size();
    if (total > kMaxDocumentBytes) {
        error = QStringLiteral("too large for a document: %1 bytes, and a document holds less than 2 GiB").arg(total);
        return false;
    }
    bytes.reserve(int(total));
    bytes.append(kDocumentMagic, kMagicSize);
    TDataStream s(&bytes, QIODevice::WriteOnly);
    s.beginBlock();
    s << document.pageWidth << document.pageHeight << quint32(document.items.size());
    s.endBlock();
    for (const DocumentItem& item : document.items) {
        s.beginBlock();
        s << item.type << item.pluginId;
        s.writeRawData(item.record.constData(), item.record.size());
        s.endBlock();
    }
    if (!s.ok() || bytes.size() != total) {
        error = QStringLiteral("the document could not be put together in memory");
        bytes.clear();
        return false;
    }
    return true;
}

QByteArray serializeDocument(const DocumentData& document)
{
    QByteArray bytes;
    QString error;
    serializeDocument(document, bytes, error);
    return bytes;
}

bool parseDocument(const QByteArray& bytes, DocumentData& out, QString& error)
{
    out = DocumentData();
    if (bytes.size() < kMagicSize || !bytes.startsWith(QByteArray(kDocumentMagic, kMagicSize))) {
        error = QStringLiteral("not a Lumatra document");
        return false;
    }
    QByteArray body = bytes.mid(kMagicSize);
    TDataStream s(&body, QIODevice::ReadOnly);
    const qint32 headerLength = s.readBlockSize();
    if (!s.ok() || headerLength < 12 || headerLength > s.remaining()) {
        error = QStringLiteral("damaged document header");
        return false;
    }
    const qint64 headerEnd = s.device()->pos() + headerLength;
    quint32 count = 0;
    s >> out.pageWidth >> out.pageHeight >> count;
    s.device()->seek(headerEnd);
    if (!s.ok() || out.pageWidth < 1 || out.pageHeight < 1 || out.pageWidth > kMaxPageExtent ||
        out.pageHeight > kMaxPageExtent) {
        error = QStringLiteral("damaged document header (page %1 x %2)").arg(out.pageWidth).arg(out.pageHeight);
        out = DocumentData();
        return false;
    }
    // Every item takes at least its block length and header.
    if (count > quint64(s.remaining()) / (4 + kItemHeaderBytes)) {
        error = QStringLiteral("damaged document: %1 items promised, the file cannot hold them").arg(count);
        out = DocumentData();
        return false;
    }
    for (quint32 i = 0; i < count; ++i) {
        const qint32 length = s.readBlockSize();
        if (!s.ok() || length < kItemHeaderBytes || length > s.remaining()) {
            error = QStringLiteral("damaged document: item %1 of %2 is cut short").arg(i + 1).arg(count);
            out = DocumentData();
            return false;
        }
        DocumentItem item;
        s >> item.type >> item.pluginId;
        item.record.resize(int(length - kItemHeaderBytes));
        s.readRawData(item.record.data(), item.record.size());
        if (!s.ok()) {
            error = QStringLiteral("damaged document: item %1 of %2 is cut short").arg(i + 1).arg(count);
            out = DocumentData();
            return false;
        }
        out.items.append(item);
    }
    if (s.remaining() != 0) {
        error = QStringLiteral("damaged document: %1 bytes after the last item").arg(s.remaining());
        out = DocumentData();
        return false;
    }
    return true;
}

namespace {

FileIdentity identityOf(const struct stat& st)
{
    FileIdentity id;
    id.exists = true;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

}  // namespace

FileIdentity fileIdentity(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return FileIdentity();
    return identityOf(st);
}

bool readInputFile(const QString& path, qint64 limit, QByteArray& bytes, QString& error)
{
    bytes.clear();
    const int fd = ks::openRegularFile(QFile::encodeName(path).toStdString());
    if (fd < 0) {
        error = errno == ENOENT                     ? QStringLiteral("no such file")
                : errno == EISDIR || errno == EINVAL ? QStringLiteral("not a regular file")
                                                     : systemReason(errno);
        return false;
    }
    const qint64 most = limit < 0 ? kMaxDocumentBytes : limit;
    const auto fail = [&](const QString& why) {
        ::close(fd);
        error = why;
        return false;
    };
    const auto tooLarge = [&] {
        return fail(limit < 0                ? QStringLiteral("larger than 2 GiB, more than a document holds")
                    : limit % (1 << 20) == 0 ? QStringLiteral("larger than %1 MiB").arg(limit >> 20)
                                             : QStringLiteral("larger than %1 bytes").arg(limit));
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(systemReason(errno));
    if (st.st_size > most)
        return tooLarge();
    QByteArray read;
    read.reserve(int(std::max<qint64>(st.st_size, 0)));
    // To the end, which a short count marks: a file grown since its size
    // was taken is read on, as far as the limit.
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ks::readUpTo(fd, chunk, sizeof chunk);
        if (n < 0)
            return fail(systemReason(errno));
        if (read.size() + qint64(n) > most)
            return tooLarge();
        read.append(chunk, int(n));
        if (size_t(n) < sizeof chunk)
            break;
    }
    ::close(fd);
    bytes = read;
    return true;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString& error, FileIdentity* written)
{
    // The new file is renamed over the old: a device, FIFO or folder of
    // that name would be replaced by a regular file (as root, /dev/null
    // itself), so only a regular file or a new name is written. The file
    // beside the name takes a name of its own short enough for any name
    // the folder takes, and is written through its descriptor.
    // The identity is taken once the file is synced: the one it keeps.
    struct stat st {};
    const ks::WholeReplacement file =
        ks::replaceWhole(QFile::encodeName(path).toStdString(), bytes.constData(), size_t(bytes.size()),
                         [&st](int fd) { return ::fstat(fd, &st) == 0 ? 0 : errno; });
    if (!file.done) {
        error = file.notRegular() ? QStringLiteral("not a regular file") : systemText(file.why);
        return false;
    }
    if (written)
        *written = identityOf(st);
    return true;
}

}  // namespace lumatra
