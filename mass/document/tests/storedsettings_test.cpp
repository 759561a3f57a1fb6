// Storing a value in the application settings: what a failed write leaves
// (file-size limits, a full tmpfs), the file QSettings itself would write,
// what this process reads right after, and the files around the settings
// file (the organisation's, a link, a folder in its place).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "ksfailcall.h"
#include "ksotheruser.h"
#include "ksreplacingfile.h"
#include "kstest.h"
#include "kstestqt.h"
#include "storedsettings.h"

namespace {

const QString kKey = QStringLiteral("Mass/Elemental Composition/Constraints");

std::string fileBytes(const QString& path)
{
    return ks::test::readFile(QFile::encodeName(path).toStdString());
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class StoreSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_file = ks::test::useCaseSettings();
        m_folder = QFileInfo(m_file).absolutePath();
    }

    // The file QSettings writes when it makes the same change to a copy of
    // the settings file.
    std::string writtenByQSettings(const QString& key, const QVariant& value) const
    {
        const QString copy = QString::fromStdString(ks::test::tempDir()) + QStringLiteral("/copy.conf");
        ks::test::writeFile(QFile::encodeName(copy).toStdString(), fileBytes(m_file));
        {
            QSettings settings(copy, QSettings::NativeFormat);
            settings.setValue(key, value);
        }
        const std::string bytes = fileBytes(copy);
        QFile::remove(copy);
        return bytes;
    }

    QStringList filesBeside() const
    {
        return QDir(m_folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QString m_file;
    QString m_folder;
};

// ---- failed writes ----------------------------------------------------------------

enum class Disk { None, Tmpfs, Ext4 };

struct Fault {
    const char* name;
    Disk disk;
    // The file-size limit, from the sizes of the old and of the new file;
    // or the bytes left free on the full disk.
    std::function<uint64_t(uint64_t oldSize, uint64_t newSize)> bytes;
};

const Fault kFaults[] = {
    {"LimitOfNothing", Disk::None, [](uint64_t, uint64_t) { return uint64_t(0); }},
    {"LimitOfFourKiB", Disk::None, [](uint64_t, uint64_t) { return uint64_t(4096); }},
    {"LimitAtTheOldSize", Disk::None, [](uint64_t oldSize, uint64_t) { return oldSize; }},
    // The last value's closing quote and line end missing, or only the line
    // end: every value reads as it should, yet the file is cut short.
    {"LimitTwoBytesShortOfTheNewFile", Disk::None, [](uint64_t, uint64_t newSize) { return newSize - 2; }},
    {"LimitOneByteShortOfTheNewFile", Disk::None, [](uint64_t, uint64_t newSize) { return newSize - 1; }},
    {"FullDisk", Disk::Tmpfs, [](uint64_t, uint64_t) { return uint64_t(0); }},
    {"FourKiBFree", Disk::Tmpfs, [](uint64_t, uint64_t) { return uint64_t(4096); }},
    // A nearly full ext4: the new file does not fit (its write fails with
    // nothing written), a few bytes more still do.
    {"NearlyFullExt4", Disk::Ext4, [](uint64_t, uint64_t newSize) { return newSize / 2; }},
};

void PrintTo(const Fault& fault, std::ostream* out)
{
    *out << fault.name;
}

class FailedStore : public StoreSettings, public ::testing::WithParamInterface<Fault> {};

TEST_P(FailedStore, KeepsTheWholeOldFileAndSaysWhy)
{
    const Fault& fault = GetParam();
    std::unique_ptr<ks::test::SmallTmpfs> disk;
    std::unique_ptr<ks::test::SmallExt4> ext4;
    std::function<void(const std::string&, uint64_t)> fill;
    if (fault.disk == Disk::Tmpfs) {
        disk = std::make_unique<ks::test::SmallTmpfs>(QFile::encodeName(m_folder).toStdString(), 64 * 1024);
        if (!disk->mounted())
            GTEST_SKIP() << disk->whyNot();
        fill = [&](const std::string& filler, uint64_t leave) { disk->fill(filler, leave); };
    } else if (fault.disk == Disk::Ext4) {
        ext4 = std::make_unique<ks::test::SmallExt4>(QFile::encodeName(m_folder).toStdString(), 1024 * 1024);
        if (!ext4->mounted())
            GTEST_SKIP() << ext4->whyNot();
        fill = [&](const std::string& filler, uint64_t leave) { ext4->fill(filler, leave); };
    }
    ks::test::seedSettings();
    const std::string before = fileBytes(m_file);
    ASSERT_GT(before.size(), 7000u);
    const QByteArray value(600, 'v');
    const std::string after = writtenByQSettings(kKey, value);
    const uint64_t newSize = after.size();
    ASSERT_GT(newSize, before.size());

    QString error;
    bool stored = true;
    if (fill) {
        fill("filler", fault.bytes(before.size(), newSize));
        stored = storeSettingsValue(kKey, value, &error);
        QFile::remove(m_folder + QStringLiteral("/filler"));
    } else {
        ks::test::FileSizeLimit limit(fault.bytes(before.size(), newSize));
        stored = storeSettingsValue(kKey, value, &error);
    }
    EXPECT_FALSE(stored);
    EXPECT_EQ(error, m_file + QStringLiteral(": ") + systemText(fill ? ENOSPC : EFBIG));
    EXPECT_EQ(fileBytes(m_file), before);
    // Nothing written beside it stays.
    EXPECT_EQ(filesBeside(), QStringList{QStringLiteral("Lumatra.conf")});
    EXPECT_FALSE(QSettings().contains(kKey));

    // Once the fault is gone the same value is stored beside the five
    // sections.
    ASSERT_TRUE(storeSettingsValue(kKey, value, &error)) << error.toStdString();
    EXPECT_EQ(fileBytes(m_file), after);
    const QSettings settings;
    EXPECT_EQ(settings.value(kKey).toByteArray(), value);
    EXPECT_EQ(settings.allKeys().size(), 6);
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedStore, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// ---- where the new file is written ----------------------------------------------

// QSettings writes the new file in a folder of the store's own beside the
// settings file, where the file is replaced anyway: a temporary space that
// takes no new folder keeps no value from being stored. Before, the store
// failed there and the user's setting was lost ("no folder for the new
// file could be made in the temporary space ... (Permission denied)").
// A settings folder that takes no new file refuses the store, as it did
// before the temporary space was used: the file is replaced in it.
enum class Place { FullSpace, ReadOnlySpace, AnotherUsersSpace, ProcfsSpace, AnotherUsersSettingsFolder };

struct Staged {
    const char* name;
    Place place;
    int refused;  // the store's reason, or 0 when it stores
};

const Staged kStaged[] = {
    {"TemporarySpaceFull", Place::FullSpace, 0},
    {"TemporarySpaceReadOnly", Place::ReadOnlySpace, 0},
    {"TemporarySpaceOfAnotherUser", Place::AnotherUsersSpace, 0},
    {"TemporarySpaceInProcfs", Place::ProcfsSpace, 0},
    {"SettingsFolderOfAnotherUser", Place::AnotherUsersSettingsFolder, EACCES},
};

void PrintTo(const Staged& staged, std::ostream* out)
{
    *out << staged.name;
}

class StagedStore : public StoreSettings, public ::testing::WithParamInterface<Staged> {};

// A user of the machine who owns the settings file and its folder, and
// stores as itself.
const ks::test::TestUser kSettingsUser{61011, 61011, {61011}};

TEST_P(StagedStore, BesideTheSettingsFile)
{
    const Staged& c = GetParam();
    ks::test::seedSettings();
    const std::string before = fileBytes(m_file);
    const QByteArray value(600, 'v');
    const std::string after = writtenByQSettings(kKey, value);

    const std::string base = ks::test::tempDir();
    std::string space = base + "/space";
    std::unique_ptr<ks::test::SmallTmpfs> disk;
    const bool asUser = c.place == Place::AnotherUsersSpace || c.place == Place::AnotherUsersSettingsFolder;
    if (c.place == Place::FullSpace || c.place == Place::ReadOnlySpace) {
        disk = std::make_unique<ks::test::SmallTmpfs>(space, 64 * 1024);
        if (!disk->mounted())
            GTEST_SKIP() << disk->whyNot();
        if (c.place == Place::FullSpace)
            disk->fill("filler", 0);
        else
            ASSERT_EQ(::mount(nullptr, space.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr),
                      0)
                << std::strerror(errno);
    } else if (c.place == Place::ProcfsSpace) {
        space = "/proc";
    } else {
        std::string why;
        if (!ks::test::canActAsOtherUsers(&why))
            GTEST_SKIP() << why;
        // The user reaches the case's folder and owns the settings file;
        // the temporary space, or the settings folder, is root's.
        const bool spaceOfRoot = c.place == Place::AnotherUsersSpace;
        ASSERT_EQ(::mkdir(space.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(space.c_str(), spaceOfRoot ? 0755 : 01777), 0);
        ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
        const std::string folder = QFile::encodeName(m_folder).toStdString();
        const std::vector<std::string> owned =
            spaceOfRoot ? std::vector<std::string>{base + "/config", folder, folder + "/Lumatra.conf"}
                        : std::vector<std::string>{folder + "/Lumatra.conf"};
        for (const std::string& path : owned)
            ASSERT_EQ(::chown(path.c_str(), kSettingsUser.uid, kSettingsUser.gid), 0) << path;
    }

    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", space.c_str());
    QString error;
    bool stored = false;
    if (!asUser) {
        stored = storeSettingsValue(kKey, value, &error);
    } else {
        // The child says why it failed through a pipe.
        int said[2];
        ASSERT_EQ(::pipe(said), 0);
        const int code = ks::test::runAsUser(kSettingsUser, [&] {
            ::close(said[0]);
            QString why;
            const bool ok = storeSettingsValue(kKey, value, &why);
            const QByteArray text = why.toUtf8();
            const bool told = ::write(said[1], text.constData(), size_t(text.size())) == text.size();
            return ok ? 0 : told ? 1 : 2;
        });
        ::close(said[1]);
        char text[4096];
        const ssize_t n = ::read(said[0], text, sizeof text);
        ::close(said[0]);
        error = QString::fromUtf8(text, n > 0 ? int(n) : 0);
        ASSERT_TRUE(code == 0 || code == 1) << "the child ended with " << code << ": " << error.toStdString();
        stored = code == 0;
    }
    qputenv("TMPDIR", oldTmp);

    if (c.refused == 0) {
        EXPECT_TRUE(stored) << error.toStdString();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(fileBytes(m_file), after);
    } else {
        EXPECT_FALSE(stored);
        EXPECT_EQ(error, m_file + QStringLiteral(": ") + systemText(c.refused));
        EXPECT_EQ(fileBytes(m_file), before);
    }
    EXPECT_EQ(filesBeside(), QStringList{QStringLiteral("Lumatra.conf")});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(m_file).constData(), &st), 0);
    if (asUser)
        EXPECT_EQ(st.st_uid, kSettingsUser.uid);
}

INSTANTIATE_TEST_SUITE_P(Places, StagedStore, ::testing::ValuesIn(kStaged),
                         [](const ::testing::TestParamInfo<Staged>& info) { return std::string(info.param.name); });

// A settings file its user made read-only (0444) is not replaced, although
// its folder would take a new file: the store fails with the file and
// "Permission denied", and the file stays as it was, mode and all.
TEST_F(StoreSettings, AReadOnlyFileIsLeftAsItIs)
{
    ks::test::SettingsWriteFault fault(ks::test::SettingsWriteFault::ReadOnlyFile);
    ks::test::seedSettings();
    const std::string before = fileBytes(m_file);
    QString error;
    bool stored = true;
    bool folderTakesFiles = false;
    fault.during([&] {
        stored = storeSettingsValue(kKey, QByteArray("x"), &error);
        folderTakesFiles = ::faccessat(AT_FDCWD, QFile::encodeName(m_folder).constData(), W_OK, AT_EACCESS) == 0;
    });
    EXPECT_TRUE(folderTakesFiles);
    EXPECT_FALSE(stored);
    EXPECT_EQ(error, m_file + QStringLiteral(": ") + systemText(EACCES));
    EXPECT_EQ(fileBytes(m_file), before);
    EXPECT_EQ(filesBeside(), QStringList{QStringLiteral("Lumatra.conf")});
    EXPECT_FALSE(QSettings().contains(kKey));
}

// Each call made on the settings folder, failed in turn (a read and every
// later one too): the store either holds the new value with every value
// before it, or fails naming the file and the reason, the file as it was
// and nothing left beside it but QSettings' lock.
TEST_F(StoreSettings, EveryFailingCallKeepsTheFileOrStoresEveryValue)
{
    ks::test::seedSettings();
    {
        QSettings settings;
        settings.setValue("Kept/one", "first");
        settings.setValue("Kept/two", 2);
    }
    const std::string before = fileBytes(m_file);
    const struct {
        const char* call;
        int err;
        bool later;
    } cases[] = {{"open", EACCES, false}, {"read", EIO, true}, {"read", EIO, false},  {"write", ENOSPC, false}, {"fsync", EIO, false},
                 {"close", EIO, false},   {"rename", EIO, false}, {"mkdir", EROFS, false}};
    int run = 0;
    for (const auto& c : cases) {
        ks::test::sweepFailing({c.call, 1, c.err, c.later, QFile::encodeName(m_folder).toStdString()},
                               [&](const ks::test::FailCall& fail) {
                                   SCOPED_TRACE(ks::test::describe(fail));
                                   ks::test::writeFile(QFile::encodeName(m_file).toStdString(), before);
                                   const QByteArray value = QByteArray::number(++run);
                                   QString error;
                                   bool stored = false;
                                   uint64_t injected = 0;
                                   {
                                       const ks::test::FailCallScope scope(fail);
                                       stored = storeSettingsValue(kKey, value, &error);
                                       injected = scope.injected();
                                   }
                                   const QSettings back(m_file, QSettings::NativeFormat);
                                   if (stored) {
                                       EXPECT_EQ(back.value(kKey).toByteArray(), value);
                                       EXPECT_EQ(back.value("Kept/one").toString(), QStringLiteral("first"));
                                       EXPECT_EQ(back.value("Kept/two").toInt(), 2);
                                   } else {
                                       EXPECT_TRUE(fileBytes(m_file) == before) << "the settings file changed";
                                       EXPECT_TRUE(error.startsWith(m_file + QStringLiteral(": "))) << error.toStdString();
                                       // QSettings gives no reason for a failed read or write:
                                       // the one the file system gives again is named, and a
                                       // single failed call is not given again.
                                       EXPECT_TRUE(error.contains(systemText(c.err)) ||
                                                   error.endsWith(QStringLiteral("not written in full")) ||
                                                   error.endsWith(QStringLiteral("not be read in full")))
                                           << error.toStdString();
                                   }
                                   QStringList beside = filesBeside();
                                   beside.removeAll(QStringLiteral("Lumatra.conf.lock"));
                                   EXPECT_EQ(beside, QStringList{QStringLiteral("Lumatra.conf")});
                                   return unsigned(injected);
                               });
    }
}

// ---- what is written and read ------------------------------------------------------

TEST_F(StoreSettings, WritesTheFileQSettingsWritesAndKeepsEveryValue)
{
    // A file as earlier versions and other code left it: values of several
    // kinds, groups with spaces and non-ASCII names, top-level keys and a
    // group that is itself called General.
    ks::test::seedSettings();
    {
        QSettings settings;
        settings.setValue("plain", "top level");
        settings.setValue("General/inner", "the group General");
        settings.setValue("Größe/Maß", "non-ASCII names");
        settings.setValue("Texts/separators", "a;b,c=d \"e\" \\f");
        settings.setValue("Texts/list", QStringList{"one", "two, three", ""});
        settings.setValue("Texts/empty", QString());
        settings.setValue("Numbers/int", 42);
        settings.setValue("Numbers/double", 0.1);
    }
    const QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(m_file, permissions));
    const QSettings old;
    QMap<QString, QVariant> held;
    for (const QString& key : old.allKeys())
        held.insert(key, old.value(key));

    struct Change {
        const char* name;
        QString key;
        QVariant value;
    };
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.append(char(255 - i));
    const Change changes[] = {
        {"new key in a new group", kKey, everyByte},
        {"replaced value", "Recent/Files", QByteArray("short")},
        {"new key in a group with others", "Texts/added", QByteArray(1, '\0')},
        {"key of a subgroup", "Mass Tables/Sub Group/Key", QByteArray("x")},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const std::string expected = writtenByQSettings(change.key, change.value);
        QString error;
        ASSERT_TRUE(storeSettingsValue(change.key, change.value, &error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(fileBytes(m_file), expected);
        held.insert(change.key, change.value);
        const QSettings now;
        QMap<QString, QVariant> read;
        for (const QString& key : now.allKeys())
            read.insert(key, now.value(key));
        EXPECT_EQ(read, held);
    }
    EXPECT_EQ(filesBeside(), QStringList{QStringLiteral("Lumatra.conf")});
    // The file's permissions stay what they were (those of the running
    // user aside, which follow from the owner's).
    const QFileDevice::Permissions user = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFile::permissions(m_file) & ~user, permissions);
}

// Who may use the settings file stays as it was through a store: its
// owner and group (given away by root, as an administrator's setup
// leaves them), its mode, an ACL naming a colleague and a user attribute.
// Before, the file was replaced by one of the storing user's making that
// kept the mode alone: root's store made it root's, the colleague lost
// his access, the attribute was gone.
TEST_F(StoreSettings, TheFileKeepsWhoMayUseIt)
{
    ks::test::seedSettings();
    const std::string file = QFile::encodeName(m_file).toStdString();
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), 4321, 8765), 0);
    }
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    if (::setxattr(file.c_str(), "user.project", "orange", 6, 0) != 0)
        GTEST_SKIP() << "the test's file system keeps no user attributes: " << std::strerror(errno);
    const std::string getfacl = "/usr/bin/getfacl", setfacl = "/usr/bin/setfacl";
    if (::access(setfacl.c_str(), X_OK) != 0 || ::access(getfacl.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no setfacl and getfacl (Debian package acl, installed by scripts/setup)";
    const ks::test::RunResult set = ks::test::run({setfacl, "-m", "u:61003:r", file});
    if (set.exitCode != 0)
        GTEST_SKIP() << "no ACL can be set here: " << set.err;
    const auto access = [&] {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0)
            return std::string("no file: ") + std::strerror(errno);
        char value[64] = {};
        const ssize_t n = ::getxattr(file.c_str(), "user.project", value, sizeof value);
        char owner[64];
        std::snprintf(owner, sizeof owner, "%u:%u %04o ", unsigned(st.st_uid), unsigned(st.st_gid),
                      unsigned(st.st_mode & 07777));
        return owner + std::string(value, n > 0 ? size_t(n) : 0) + "\n" +
               ks::test::run({getfacl, "--omit-header", "--numeric", file}).out;
    };
    const std::string before = access();
    ASSERT_NE(before.find("user:61003:r--"), std::string::npos) << before;
    ASSERT_EQ(before.rfind(::geteuid() == 0 ? "4321:8765 0640 orange\n" : "", 0), 0u) << before;

    const QByteArray value("kept for whom it was");
    const std::string expected = writtenByQSettings(kKey, value);
    QString error;
    ASSERT_TRUE(storeSettingsValue(kKey, value, &error)) << error.toStdString();
    EXPECT_EQ(fileBytes(m_file), expected);
    EXPECT_EQ(access(), before);
    EXPECT_EQ(filesBeside(), QStringList{QStringLiteral("Lumatra.conf")});
}

// What writers that ended left beside the settings file goes with the
// next store: a hidden file no mark holds, and a staging name earlier
// versions of the store gave ("Lumatra.conf.PID-N"). A writer still
// writing keeps its file. Before, the staging names stayed for good.
TEST_F(StoreSettings, WhatEndedWritersLeftGoesAndALiveWritersStays)
{
    ks::test::seedSettings();
    const std::string folder = QFile::encodeName(m_folder).toStdString();
    const std::vector<std::string> ended = {folder + "/Lumatra.conf.4242-7", folder + "/.Lumatra.conf.4242-1.writing"};
    for (const std::string& left : ended)
        ks::test::writeFile(left, "[Half]\nwritten=");
    ks::test::writeFile(folder + "/Lumatra.conf.notes", "not a writer's");
    ks::ReplacingFile::Options hidden;
    hidden.allowUnnamed = false;
    ks::ReplacingFile live(QFile::encodeName(m_file).toStdString(), hidden);
    ASSERT_EQ(live.kind(), ks::ReplacingFile::Kind::Hidden);
    ASSERT_TRUE(live.write("[Another]\nwriter=busy\n"));

    QString error;
    ASSERT_TRUE(storeSettingsValue(kKey, QByteArray("stored"), &error)) << error.toStdString();
    for (const std::string& left : ended)
        EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(left.c_str()))) << left;
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(live.path().c_str()))) << live.path();
    live.discard();
    EXPECT_EQ(filesBeside(), (QStringList{QStringLiteral("Lumatra.conf"), QStringLiteral("Lumatra.conf.notes")}));
    EXPECT_EQ(QSettings().value(kKey).toByteArray(), "stored");
}

// A store keeps its own staging folder beside the settings file, named
// after a file it marks while it runs: what a store that ended left there
// (the mark and the folder, with what QSettings wrote in it) goes with the
// next store, a running store's stays.
TEST_F(StoreSettings, WhatAnEndedStoreStagedGoesAndARunningStoresStays)
{
    ks::test::seedSettings();
    const std::string file = QFile::encodeName(m_file).toStdString();
    const std::string folder = QFile::encodeName(m_folder).toStdString();
    std::string running;
    const int mark = ks::makeBeside(file, ".staging", 0600, running);
    ASSERT_GE(mark, 0) << std::strerror(errno);
    const std::string ended = folder + "/.Lumatra.conf.4242-3.staging";
    ks::test::writeFile(ended, "");
    for (const std::string& staging : {ended + ".d", running + ".d"}) {
        ASSERT_EQ(::mkdir(staging.c_str(), 0700), 0) << staging;
        for (const char* name : {"copy.conf", "new.conf", "new.conf.lock", "new.conf.aB3dE9"})
            ks::test::writeFile(staging + "/" + name, "[Half]\nwritten=");
    }

    QString error;
    ASSERT_TRUE(storeSettingsValue(kKey, QByteArray("stored"), &error)) << error.toStdString();
    const QString runningName = QFileInfo(QFile::decodeName(running.c_str())).fileName();
    EXPECT_EQ(filesBeside(),
              (QStringList{runningName, runningName + QStringLiteral(".d"), QStringLiteral("Lumatra.conf")}));
    ::close(mark);
    ASSERT_TRUE(storeSettingsValue(kKey, QByteArray("again"), &error)) << error.toStdString();
    EXPECT_EQ(filesBeside(), QStringList{QStringLiteral("Lumatra.conf")});
    EXPECT_EQ(QSettings().value(kKey).toByteArray(), "again");
}

TEST_F(StoreSettings, EveryStoreIsReadAtOnce)
{
    // Values of one size, one after the other: the file's size never
    // changes and its time may not either.
    for (int i = 0; i < 40; ++i) {
        const QByteArray value(64, char('a' + i % 26));
        QString error;
        ASSERT_TRUE(storeSettingsValue(kKey, value, &error)) << error.toStdString();
        ASSERT_EQ(QSettings().value(kKey).toByteArray(), value) << i;
    }
}

TEST_F(StoreSettings, FirstStoreMakesTheFolder)
{
    ASSERT_FALSE(QFileInfo::exists(m_folder));
    ASSERT_TRUE(storeSettingsValue(kKey, QByteArray("first")));
    EXPECT_EQ(QSettings().value(kKey).toByteArray(), "first");
    EXPECT_EQ(filesBeside(), QStringList{QStringLiteral("Lumatra.conf")});
}

TEST_F(StoreSettings, OnlyTheApplicationsOwnFileIsWritten)
{
    // A value of the organisation's file shows through the application's
    // settings; it is not copied into the application's file.
    QSettings organisation(QSettings::UserScope, QStringLiteral("Kestrom"));
    organisation.setValue("Shared/Value", "of the organisation");
    organisation.sync();
    const std::string organisationBytes = fileBytes(organisation.fileName());
    ASSERT_EQ(QSettings().value("Shared/Value").toString(), "of the organisation");

    ASSERT_TRUE(storeSettingsValue(kKey, QByteArray("own")));
    EXPECT_EQ(QSettings(m_file, QSettings::NativeFormat).allKeys(), QStringList{kKey});
    EXPECT_EQ(fileBytes(organisation.fileName()), organisationBytes);
    EXPECT_EQ(QSettings().value("Shared/Value").toString(), "of the organisation");
}

TEST_F(StoreSettings, ALinkedFileStaysALink)
{
    const QString real = QString::fromStdString(ks::test::tempDir()) + QStringLiteral("/elsewhere/real.conf");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(real).absolutePath()));
    ASSERT_TRUE(QDir().mkpath(m_folder));
    {
        QSettings settings(real, QSettings::NativeFormat);
        settings.setValue("Kept/Value", "kept");
    }
    ASSERT_TRUE(QFile::link(real, m_file));

    ASSERT_TRUE(storeSettingsValue(kKey, QByteArray("through the link")));
    EXPECT_TRUE(QFileInfo(m_file).isSymLink());
    const QSettings settings(real, QSettings::NativeFormat);
    EXPECT_EQ(settings.value(kKey).toByteArray(), "through the link");
    EXPECT_EQ(settings.value("Kept/Value").toString(), "kept");
}

TEST_F(StoreSettings, AFolderInThePlaceOfTheFileIsLeftAlone)
{
    ASSERT_TRUE(QDir().mkpath(m_file + QStringLiteral("/inside")));
    QString error;
    EXPECT_FALSE(storeSettingsValue(kKey, QByteArray("x"), &error));
    EXPECT_EQ(error, m_file + QStringLiteral(": not a regular file"));
    EXPECT_TRUE(QFileInfo(m_file + QStringLiteral("/inside")).isDir());
    EXPECT_EQ(filesBeside(), QStringList{QStringLiteral("Lumatra.conf")});
}

}  // namespace
