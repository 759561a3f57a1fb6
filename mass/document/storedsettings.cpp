#include "storedsettings.h"

#include "systemreason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QSettings>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using SettingsMap = QMap<QString, QVariant>;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// The file a name stands for once its symbolic links are followed, as
// QSaveFile follows them when QSettings writes.
QString followLinks(const QString& name)
{
    QFileInfo file(name);
    for (int depth = 0; depth < 128 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.isSymLink() ? name : file.absoluteFilePath();
}

// A name beside `path` that no file has and that this process never gave
// out before: QSettings keeps what it read or wrote per path for the
// whole process, and could answer a used name from memory.
QString freshNameBeside(const QString& path)
{
    static std::atomic<quint64> counter{0};
    for (;;) {
        const QString name = QStringLiteral("%1.%2-%3").arg(path).arg(::getpid()).arg(++counter);
        struct stat st;
        if (::lstat(native(name).constData(), &st) != 0)
            return name;
    }
}

SettingsMap contents(const QSettings& settings)
{
    SettingsMap map;
    for (const QString& key : settings.allKeys())
        map.insert(key, settings.value(key));
    return map;
}

// QSettings gives no reason for a write that failed or stopped short. The
// reason lies in the file system (no space left, the file-size limit, a
// folder that takes no new file), so more bytes written where the file
// ends meet it again. One byte is not enough: it may still fit into the
// last block the file has, where the settings did not; up to 64 KiB are
// written (the file is thrown away afterwards).
QString whyNotWritten(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return systemReason(errno);
    static const char zeros[4096] = {};
    int error = 0;
    for (int written = 0; written < 64 * 1024 && error == 0; written += int(sizeof zeros)) {
        const ssize_t n = ::write(fd, zeros, sizeof zeros);
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n >= 0 && n < ssize_t(sizeof zeros))
            error = ::write(fd, zeros, 1) < 0 ? errno : 0;  // a short write: the next one says why
    }
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL)
        error = errno;
    ::close(fd);
    return error == 0 ? QStringLiteral("the new settings file was not written in full") : systemReason(error);
}

// QSettings ends every line it writes, the last one too. A file cut short
// by its last line end, or by that and the closing quote of a quoted value
// (which the reader does not require), reads back whole, yet is not the
// file QSettings wrote.
bool endsItsLastLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char last = '\n';
    return file.size() == 0 || (file.seek(file.size() - 1) && file.getChar(&last) && last == '\n');
}

qint64 milliseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// QSettings takes a file whose size and modification time (to the
// millisecond) are those it saw when it last read it as unchanged, and
// answers from what it read then. A new file that matches the old one in
// both is moved a millisecond on, so that this process reads it.
void setApartFrom(const QString& path, const struct stat& old)
{
    struct stat now;
    if (::stat(native(path).constData(), &now) != 0 || now.st_size != old.st_size ||
        milliseconds(now.st_mtim) != milliseconds(old.st_mtim))
        return;
    timespec times[2] = {{0, UTIME_OMIT}, old.st_mtim};
    times[1].tv_nsec += 1000000;
    if (times[1].tv_nsec >= 1000000000) {
        times[1].tv_nsec -= 1000000000;
        ++times[1].tv_sec;
    }
    ::utimensat(AT_FDCWD, native(path).constData(), times, 0);
}

// Reads a whole file: 0, or the errno of the open or read that failed.
int readWhole(const QString& path, QByteArray& bytes)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char buffer[65536];
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        bytes.append(buffer, int(n));
    }
    ::close(fd);
    return error;
}

// Writes `bytes` into a new file (the writer's alone): 0, or the errno.
int writeNew(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    int error = 0;
    for (qsizetype done = 0; done < bytes.size() && error == 0;) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n == 0)
            error = EIO;
        else if (n > 0)
            done += n;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool storeSettingsValue(const QString& key, const QVariant& value, QString* error)
{
    QString target;
    QSettings::Format format;
    {
        const QSettings settings;
        target = settings.fileName();
        format = settings.format();
    }
    const auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(target, why);
        return false;
    };

    const QString path = followLinks(target);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(systemReason(errno));
    // The lock QSettings takes to write this file, so that writers in other
    // processes take turns. One that cannot be made (a full disk) stops
    // nothing, as in QSettings: the write then fails and says why.
    QLockFile lock(target + QStringLiteral(".lock"));
    lock.lock();

    struct stat before;
    const bool existed = ::stat(native(path).constData(), &before) == 0;
    if (existed) {
        // A file that cannot be read would be replaced by one holding only
        // the new value; a device or FIFO would be replaced by a file.
        if (!S_ISREG(before.st_mode))
            return fail(QStringLiteral("not a regular file"));
        // A file its owner keeps from being written (mode 0444) is left as
        // it is, as QSettings left it, although its folder would take a new
        // one: "Permission denied".
        if (::faccessat(AT_FDCWD, native(path).constData(), W_OK, AT_EACCESS) != 0)
            return fail(systemReason(errno));
    }

    // What the file holds now, without the organisation's and the system's
    // files behind it. Lines QSettings cannot read are dropped, as its own
    // save drops them: they hold no value anybody reads.
    SettingsMap held;
    {
        QSettings current;
        current.setFallbacksEnabled(false);
        held = contents(current);
    }
    // QSettings takes a read that failed part-way for the end of the file,
    // and the new file would then hold only what it read. So the file is
    // read here as well, every error seen, and what QSettings makes of
    // those bytes (a copy under a name it has not seen) must be what it
    // made of the file.
    if (existed) {
        QByteArray bytes;
        if (const int err = readWhole(path, bytes))
            return fail(systemReason(err));
        const QString copy = freshNameBeside(path);
        if (const int err = writeNew(copy, bytes)) {
            ::unlink(native(copy).constData());
            return fail(systemReason(err));
        }
        SettingsMap read;
        {
            const QSettings again(copy, format);
            read = contents(again);
        }
        ::unlink(native(copy).constData());
        if (read != held)
            return fail(QStringLiteral("the settings file could not be read in full"));
    }

    const QString staging = freshNameBeside(path);
    SettingsMap intended;
    QSettings::Status status;
    {
        QSettings out(staging, format);
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            out.setValue(it.key(), it.value());
        out.setValue(key, value);
        intended = contents(out);
        out.sync();
        status = out.status();
    }
    if (status != QSettings::NoError) {
        const QString why = whyNotWritten(staging);
        ::unlink(native(staging).constData());
        return fail(why);
    }

    // Read back from the disk under a name QSettings has not seen.
    const QString written = freshNameBeside(path);
    if (::rename(native(staging).constData(), native(written).constData()) != 0) {
        const QString why = systemReason(errno);
        ::unlink(native(staging).constData());
        return fail(why);
    }
    bool whole = false;
    {
        const QSettings back(written, format);
        whole = back.status() == QSettings::NoError && contents(back) == intended;
    }
    whole = whole && endsItsLastLine(written);
    if (!whole) {
        const QString why = whyNotWritten(written);
        ::unlink(native(written).constData());
        return fail(why);
    }

    if (existed) {
        ::chmod(native(written).constData(), before.st_mode & 07777);
        setApartFrom(written, before);
    }
    if (::rename(native(written).constData(), native(path).constData()) != 0) {
        const QString why = systemReason(errno);
        ::unlink(native(written).constData());
        return fail(why);
    }
    syncFolder(folder);
    return true;
}
