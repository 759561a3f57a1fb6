// The document save as the lab uses it: a save over another program's
// save asks first (a batch run's fails); a name of 249 to 255 bytes is
// saved every time; a folder that went is named; a colleague's save keeps
// the group, the ACL and the user attributes of the document it replaces.
#include "document.h"
#include "hostwindow.h"

#include "ksotheruser.h"
#include "kstest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QString qpath(const std::string& p) { return QString::fromStdString(p); }

class DocumentSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<lumatra::LumatraWindow>();
        dir = ks::test::tempDir();
    }
    void TearDown() override { window.reset(); }

    // Another program saves the file: its bytes written beside it and
    // renamed over it, as every program that saves safely does.
    void savedByAnotherProgram(const std::string& path, const std::string& bytes)
    {
        const ks::test::RunResult r = ks::test::run(
            {"/usr/bin/python3", "-c",
             "import os, sys\n"
             "p, b = sys.argv[1], sys.argv[2]\n"
             "open(p + '.other', 'w').write(b)\n"
             "os.replace(p + '.other', p)\n",
             path, bytes});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    // Answers the next message box with the button `answer` names, and
    // keeps its text.
    void answerNextBox(const QString& answer)
    {
        QTimer::singleShot(0, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            boxText = box->text().toStdString();
            boxName = box->objectName().toStdString();
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove('&') == answer)
                    b->click();
        });
    }

    std::unique_ptr<lumatra::LumatraWindow> window;
    std::string dir;
    std::string boxText, boxName;
};

// Two windows (here this window and another process) on one document:
// the other saves after this one opened it. This window's save asks, and
// Cancel keeps the other's work; Overwrite writes this one's; a save after
// its own asks nothing. A batch run's save fails with the reason. Before,
// the other's work was overwritten without a word.
TEST_F(DocumentSave, ASaveOverAnotherProgramsSaveAsksFirst)
{
    const std::string doc = dir + "/shared.lmd";
    QString error;
    ASSERT_TRUE(window->saveDocument(qpath(doc), error)) << error.toStdString();
    ASSERT_TRUE(window->openDocument(qpath(doc), error)) << error.toStdString();
    const std::string ours = ks::test::readFile(doc);

    savedByAnotherProgram(doc, "the other window's work");
    answerNextBox("Cancel");
    EXPECT_FALSE(window->saveDocument(qpath(doc), error));
    EXPECT_EQ(error.toStdString(), "");  // the user chose: nothing to report
    EXPECT_EQ(boxName, "changedFileBox");
    EXPECT_EQ(boxText, doc + ": changed by another program");
    EXPECT_EQ(ks::test::readFile(doc), "the other window's work");

    boxText.clear();
    answerNextBox("Overwrite");
    EXPECT_TRUE(window->saveDocument(qpath(doc), error)) << error.toStdString();
    EXPECT_EQ(boxText, doc + ": changed by another program");
    EXPECT_EQ(ks::test::readFile(doc), ours);

    // Its own save is no other program's.
    boxText.clear();
    answerNextBox("Cancel");
    EXPECT_TRUE(window->saveDocument(qpath(doc), error)) << error.toStdString();
    QApplication::processEvents();
    EXPECT_EQ(boxText, "");

    // Nobody to ask in a batch run: the save fails with the reason.
    window->setBatch(true);
    savedByAnotherProgram(doc, "a batch run's neighbour");
    EXPECT_FALSE(window->saveDocument(qpath(doc), error));
    EXPECT_EQ(error.toStdString(), "changed by another program");
    EXPECT_EQ(ks::test::readFile(doc), "a batch run's neighbour");
    // Saved elsewhere, it is saved.
    EXPECT_TRUE(window->saveDocument(qpath(dir + "/copy.lmd"), error)) << error.toStdString();
}

// A document opened by a path through a link and ".." (the link leads
// elsewhere: the file system climbs from where it leads) is saved again
// where it was read, as the question at closing saves it. Before, the
// window kept the path folded ("link/.." dropped), another file of the
// same name beside the link, and the save replaced that file.
TEST_F(DocumentSave, ADocumentOpenedThroughALinkIsSavedWhereItWasRead)
{
    std::filesystem::create_directories(dir + "/real/sub");
    std::filesystem::create_directories(dir + "/desk");
    ASSERT_EQ(::symlink("../real/sub", (dir + "/desk/link").c_str()), 0);
    const std::string read = dir + "/real/doc.lmd", other = dir + "/desk/doc.lmd";
    QString error;
    ASSERT_TRUE(window->saveDocument(qpath(read), error)) << error.toStdString();
    ks::test::writeFile(other, "another document");
    const std::string bytes = ks::test::readFile(read);

    const std::string given = dir + "/desk/link/../doc.lmd";
    window = std::make_unique<lumatra::LumatraWindow>();
    window->setBatch(true);  // nobody to answer a question
    ASSERT_TRUE(window->openDocument(qpath(given), error)) << error.toStdString();
    EXPECT_EQ(window->documentPath().toStdString(), given);
    ASSERT_TRUE(window->saveDocument(window->documentPath(), error)) << error.toStdString();
    EXPECT_EQ(ks::test::readFile(read), bytes);
    EXPECT_EQ(ks::test::readFile(other), "another document");
}

// A document named with 249 to 255 bytes is saved over itself every time.
// Before, the first save worked and every later one failed ("Unknown
// error"): the temporary name beside it passed 255 bytes.
TEST_F(DocumentSave, ALongNameIsSavedEveryTime)
{
    for (size_t length : {249u, 252u, 255u}) {
        const std::string doc = dir + "/" + std::string(length - 4, 'd') + ".lmd";
        SCOPED_TRACE(length);
        for (int n = 0; n < 3; ++n) {
            QString error;
            EXPECT_TRUE(window->saveDocument(qpath(doc), error)) << n << ": " << error.toStdString();
        }
        QString error;
        EXPECT_TRUE(window->openDocument(qpath(doc), error)) << error.toStdString();
    }
}

// Failures name the system's reason: a current folder deleted meanwhile,
// a name too long. Before, "Operation not permitted" for the first.
TEST_F(DocumentSave, FailuresNameTheirReason)
{
    const std::string gone = dir + "/gone";
    ASSERT_TRUE(std::filesystem::create_directory(gone));
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    QString error;
    const bool saved = window->saveDocument(QStringLiteral("doc.lmd"), error);
    ASSERT_EQ(::chdir(here), 0);
    EXPECT_FALSE(saved);
    EXPECT_EQ(error.toStdString(), "No such file or directory");

    EXPECT_FALSE(window->saveDocument(qpath(dir + "/" + std::string(256, 'n')), error));
    EXPECT_EQ(error.toStdString(), "File name too long");
}

// Ben saves over Anna's document in their group's folder: it stays the
// group's, keeps the ACL that names Carl and its user attribute, and Anna
// saves it again. Before, the save gave it Ben's group and dropped both.
TEST_F(DocumentSave, AColleaguesSaveKeepsGroupAclAndAttributes)
{
    std::string why;
    if (!ks::test::canActAsOtherUsers(&why))
        GTEST_SKIP() << why;
    const ks::test::TestUser anna{61001, 61001, {61001, 61000}};
    const ks::test::TestUser ben{61002, 61002, {61002, 61000}};
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    const std::string folder = dir + "/project";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ASSERT_EQ(::chown(folder.c_str(), 0, 61000), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
    const std::string doc = folder + "/notes.lmd";
    auto save = [&](const char* bytes) {
        QString error;
        return lumatra::writeFileAtomically(qpath(doc), QByteArray(bytes), error) ? 0 : 1;
    };
    ASSERT_EQ(ks::test::runAsUser(anna, [&] { return save("Anna's"); }), 0);
    ASSERT_EQ(::chown(doc.c_str(), anna.uid, 61000), 0);
    ASSERT_EQ(::chmod(doc.c_str(), 0660), 0);
    if (::setxattr(doc.c_str(), "user.sample", "carotenoid", 10, 0) != 0)
        GTEST_SKIP() << "no user attributes on the test's file system: " << std::strerror(errno);
    const ks::test::RunResult acl = ks::test::run({"/usr/bin/setfacl", "-m", "u:61003:r", doc});
    if (acl.exitCode != 0)
        GTEST_SKIP() << "no ACL can be set here (setfacl of the Debian package acl): " << acl.err;
    const std::string aclBefore = ks::test::run({"/usr/bin/getfacl", "-cn", doc}).out;

    ASSERT_EQ(ks::test::runAsUser(ben, [&] { return save("Ben's"); }), 0);
    EXPECT_EQ(ks::test::readFile(doc), "Ben's");
    struct stat st {};
    ASSERT_EQ(::stat(doc.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, 61000u);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    EXPECT_EQ(ks::test::run({"/usr/bin/getfacl", "-cn", doc}).out, aclBefore);
    char value[32] = {};
    EXPECT_EQ(::getxattr(doc.c_str(), "user.sample", value, sizeof value), 10);
    EXPECT_STREQ(value, "carotenoid");
    EXPECT_EQ(ks::test::runAsUser(anna, [&] { return save("Anna's again"); }), 0);
    EXPECT_EQ(ks::test::readFile(doc), "Anna's again");
}

}  // namespace
