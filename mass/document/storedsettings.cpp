#include "storedsettings.h"

#include "systemreason.h"

#include "ksfiles.h"
#include "ksreplacingfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using SettingsMap = QMap<QString, QVariant>;

// No settings file is read past this size: it would be read whole into
// memory twice (here and by QSettings), and a file that large holds no
// settings anybody wrote.
const size_t kMaxSettingsBytes = size_t(64) << 20;

std::string native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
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

// A name in `folder` that this process never gave out before: QSettings
// keeps what it read or wrote per path for the whole process, and could
// answer a used name from memory.
QString freshNameIn(const QString& folder)
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("%1/settings-%2-%3.conf").arg(folder).arg(::getpid()).arg(++counter);
}

SettingsMap contents(const QSettings& settings)
{
    SettingsMap map;
    for (const QString& key : settings.allKeys())
        map.insert(key, settings.value(key));
    return map;
}

// The reason a write in the temporary space, where QSettings writes,
// failed: the place is named (the settings file's own folder may have
// room), unless the reason is the process's file-size limit, met wherever
// it writes.
QString inTemporarySpace(int err)
{
    if (err == EFBIG)
        return systemReason(err);
    return QStringLiteral("%1 (writing the new file in the temporary space %2)")
        .arg(systemReason(err), QDir::tempPath());
}

// QSettings gives no reason for a write that failed or stopped short. The
// reason lies in the file system (no space left, the file-size limit), so
// more bytes written where the file ends meet it again. One byte is not
// enough: it may still fit into the last block the file has, where the
// settings did not; up to 64 KiB are written (the file is thrown away
// afterwards).
QString whyNotWritten(const QString& path)
{
    const int fd = ::open(native(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return inTemporarySpace(errno);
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
    return error == 0 ? QStringLiteral("the new settings file was not written in full")
                      : inTemporarySpace(error);
}

// QSettings ends every line it writes, the last one too. A file cut short
// by its last line end, or by that and the closing quote of a quoted value
// (which the reader does not require), reads back whole, yet is not the
// file QSettings wrote.
bool endsItsLastLine(const std::string& bytes)
{
    return bytes.empty() || bytes.back() == '\n';
}

qint64 milliseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// QSettings takes a file whose size and modification time (to the
// millisecond) are those it saw when it last read it as unchanged, and
// answers from what it read then. A new file (open on `fd`) that matches
// the old one in both is moved a millisecond on, so that this process
// reads it.
void setApartFrom(int fd, const struct stat& old)
{
    struct stat now;
    if (::fstat(fd, &now) != 0 || now.st_size != old.st_size || milliseconds(now.st_mtim) != milliseconds(old.st_mtim))
        return;
    timespec times[2] = {{0, UTIME_OMIT}, old.st_mtim};
    times[1].tv_nsec += 1000000;
    if (times[1].tv_nsec >= 1000000000) {
        times[1].tv_nsec -= 1000000000;
        ++times[1].tv_sec;
    }
    ::futimens(fd, times);
}

// Writes `bytes` into a new file (the writer's alone): 0, or the errno.
int writeNew(const QString& path, const std::string& bytes)
{
    const int fd = ::open(native(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    int error = 0;
    for (size_t done = 0; done < bytes.size() && error == 0;) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n == 0)
            error = EIO;
        else if (n > 0)
            done += size_t(n);
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// What earlier versions of this writer left beside the settings file when
// they ended half-way: their staging names "NAME.PID-N". They wrote
// holding the settings lock, held by the caller.
void removeEarlierStaging(const QString& path)
{
    const std::string file = native(path);
    const std::string head = file.substr(file.rfind('/') + 1) + ".";
    (void)ks::removeEndedNamed(file.substr(0, file.rfind('/') + 1), [&](const std::string& name) {
        if (name.size() <= head.size() || name.compare(0, head.size(), head) != 0)
            return false;
        const std::string number = name.substr(head.size());
        const size_t dash = number.find('-');
        return dash != 0 && dash != std::string::npos && dash + 1 < number.size() &&
               number.find_first_not_of("0123456789") == dash &&
               number.find_first_not_of("0123456789", dash + 1) == std::string::npos;
    });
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
    if (lock.lock())
        removeEarlierStaging(path);

    struct stat before;
    const bool existed = ::stat(native(path).c_str(), &before) == 0;
    if (existed) {
        // A file that cannot be read would be replaced by one holding only
        // the new value; a device or FIFO would be replaced by a file.
        if (!S_ISREG(before.st_mode))
            return fail(QStringLiteral("not a regular file"));
        // A file its owner keeps from being written (mode 0444) is left as
        // it is, as QSettings left it, although its folder would take a new
        // one: "Permission denied".
        if (::faccessat(AT_FDCWD, native(path).c_str(), W_OK, AT_EACCESS) != 0)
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
    // QSettings writes only whole files of its own naming (through
    // QSaveFile, which renames over the name it is given). It writes in a
    // private folder of the process's temporary space, removed when the
    // store ends; the settings file itself is replaced by
    // ks::ReplacingFile, which keeps who may use it and leaves nothing
    // beside it.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/settings-XXXXXX"));
    if (!scratch.isValid())
        return fail(QStringLiteral("no folder for the new file could be made in the temporary space %1 (%2)")
                        .arg(QDir::tempPath(), scratch.errorString()));

    // QSettings takes a read that failed part-way for the end of the file,
    // and the new file would then hold only what it read. So the file is
    // read here as well, every error seen, and what QSettings makes of
    // those bytes (a copy under a name it has not seen) must be what it
    // made of the file.
    if (existed) {
        std::string bytes;
        if (const int err = ks::readWholeFile(native(path), kMaxSettingsBytes, bytes))
            return fail(err == EFBIG ? QStringLiteral("larger than %1 MiB, more than a settings file holds")
                                           .arg(kMaxSettingsBytes >> 20)
                                     : systemReason(err));
        const QString copy = freshNameIn(scratch.path());
        if (const int err = writeNew(copy, bytes))
            return fail(inTemporarySpace(err));
        SettingsMap read;
        {
            const QSettings again(copy, format);
            read = contents(again);
        }
        if (read != held)
            return fail(QStringLiteral("the settings file could not be read in full"));
    }

    const QString staging = freshNameIn(scratch.path());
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
    if (status != QSettings::NoError)
        return fail(whyNotWritten(staging));

    // Read back from the disk under a name QSettings has not seen.
    const QString written = freshNameIn(scratch.path());
    if (::rename(native(staging).c_str(), native(written).c_str()) != 0)
        return fail(systemReason(errno));
    bool whole = false;
    {
        const QSettings back(written, format);
        whole = back.status() == QSettings::NoError && contents(back) == intended;
    }
    std::string bytes;
    if (const int err = ks::readWholeFile(native(written), kMaxSettingsBytes, bytes))
        return fail(err == EFBIG ? QStringLiteral("the new settings file would be larger than %1 MiB")
                                       .arg(kMaxSettingsBytes >> 20)
                                 : systemReason(err));
    if (!whole || !endsItsLastLine(bytes))
        return fail(whyNotWritten(written));

    ks::ReplacingFile file(native(path));
    if (file.fd() < 0)
        return fail(file.target() == ks::ReplacingFile::Target::Folder ||
                            file.target() == ks::ReplacingFile::Target::Special
                        ? QStringLiteral("not a regular file")
                        : systemText(file.why()));
    if (!file.write(bytes))
        return fail(systemText(file.why()));
    if (existed)
        setApartFrom(file.fd(), before);
    if (!file.commit())
        return fail(systemText(file.why()));
    return true;
}
