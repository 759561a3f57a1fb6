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

// The ending of the file that marks a store's staging folder in use, and
// the folder's name after it.
const char kStagingEnd[] = ".staging";
const char kStagingFolder[] = ".d";

// A folder of one store's own beside the settings file, where QSettings
// writes: it writes only whole files of its own naming (through QSaveFile,
// which renames over the name it is given, and a lock beside it). Beside
// the settings file, where the file is replaced anyway, a temporary space
// that takes no new folder (full, read-only, another user's) keeps no
// value from being stored. The folder (0700: settings may be private) is
// named after a file made beside the settings file and marked while the
// store runs (ks::makeBeside): what a store that ended left goes with the
// next store (ks::removeEndedBeside), a live store keeps its own. Its
// path, never given again in this process, is new to QSettings, which
// keeps what it read or wrote per path for the whole process and could
// answer a used one from memory. Removed with everything in it.
class Staging {
public:
    explicit Staging(const std::string& settingsFile)
    {
        m_mark = ks::makeBeside(settingsFile, kStagingEnd, 0600, m_markPath);
        if (m_mark < 0) {
            m_error = errno;
            return;
        }
        m_folder = m_markPath + kStagingFolder;
        if (::mkdir(m_folder.c_str(), 0700) != 0) {
            m_error = errno;
            m_folder.clear();
        }
    }
    ~Staging()
    {
        // The folder first, the mark last: a store ended in between, or a
        // folder that could not be removed, leaves the mark, and the next
        // store removes both.
        bool gone = m_folder.empty();
        if (!gone) {
            for (const char* name : {"copy.conf", "new.conf", "new.conf.lock", "written.conf"})
                (void)::unlink((m_folder + "/" + name).c_str());
            gone = ::rmdir(m_folder.c_str()) == 0 ||
                   QDir(QFile::decodeName(m_folder.c_str())).removeRecursively();  // what QSaveFile left
        }
        if (m_mark >= 0) {
            if (gone)
                (void)::unlink(m_markPath.c_str());
            ::close(m_mark);
        }
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    // 0 when the folder was made, else why not.
    int error() const { return m_error; }
    // The path of `name` in the folder.
    QString path(const char* name) const
    {
        return QFile::decodeName(m_folder.c_str()) + QLatin1Char('/') + QLatin1String(name);
    }

private:
    int m_mark = -1;
    std::string m_markPath;
    std::string m_folder;
    int m_error = 0;
};

SettingsMap contents(const QSettings& settings)
{
    SettingsMap map;
    for (const QString& key : settings.allKeys())
        map.insert(key, settings.value(key));
    return map;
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
    // QSettings writes in a folder of this store's beside the file (what
    // stores that ended left there goes first); the settings file itself is
    // replaced by ks::replaceWhole, which keeps who may use it and leaves
    // nothing beside it.
    (void)ks::removeEndedBeside(native(path), kStagingEnd, {kStagingFolder});
    const Staging staging(native(path));
    if (staging.error())
        return fail(systemReason(staging.error()));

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
        const QString copy = staging.path("copy.conf");
        if (const int err = writeNew(copy, bytes))
            return fail(systemReason(err));
        SettingsMap read;
        {
            const QSettings again(copy, format);
            read = contents(again);
        }
        if (read != held)
            return fail(QStringLiteral("the settings file could not be read in full"));
    }

    const QString made = staging.path("new.conf");
    SettingsMap intended;
    QSettings::Status status;
    {
        QSettings out(made, format);
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            out.setValue(it.key(), it.value());
        out.setValue(key, value);
        intended = contents(out);
        out.sync();
        status = out.status();
    }
    if (status != QSettings::NoError)
        return fail(whyNotWritten(made));

    // Read back from the disk under a name QSettings has not seen.
    const QString written = staging.path("written.conf");
    if (::rename(native(made).c_str(), native(written).c_str()) != 0)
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

    const ks::WholeReplacement replaced = ks::replaceWhole(native(path), bytes.data(), bytes.size(), [&](int fd) {
        if (existed)
            setApartFrom(fd, before);
        return 0;
    });
    if (!replaced.done)
        return fail(replaced.notRegular() ? QStringLiteral("not a regular file") : systemText(replaced.why));
    return true;
}
