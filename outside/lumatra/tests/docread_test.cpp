// Documents, scripts and molfiles read through a read that fails, and
// documents cut at any byte: each says it cannot be read, and the page stays
// as it was, never half read. Documents too large for the format are
// refused at the save with the reason, nothing written. A dataset whose
// file fails to read while it is imported names that file and the reason.
#include "document.h"
#include "hostwindow.h"

#include "ksfailcall.h"
#include "kstest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QUndoStack>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

const std::string kCaffeine = KS_SOURCE_DIR "/../../tindrel/data/molfiles/caffeine.mol";

QString qpath(const std::string& p) { return QString::fromStdString(p); }

class DocumentRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<lumatra::LumatraWindow>();
        dir = ks::test::tempDir();
        QString error;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(window->addMolecule(qpath(kCaffeine), error)) << error.toStdString();
        ASSERT_TRUE(window->saveDocument(qpath(dir + "/three.lmd"), error)) << error.toStdString();
        // The page the failed steps must leave alone: one molecule more.
        ASSERT_TRUE(window->addMolecule(qpath(kCaffeine), error)) << error.toStdString();
    }
    void TearDown() override { window.reset(); }

    std::unique_ptr<lumatra::LumatraWindow> window;
    std::string dir;
};

// Every read of the file failing in turn (the first, the second, ...), with
// an I/O error, with an interrupted call and answering half the bytes
// asked: a document, a script and a molfile are refused with the system's
// reason, the page keeps its four molecules and the script runs not a line
// of what it could not read; interrupted or short, they read whole.
// Before, the bytes read up to the failure were taken as the whole file:
// the document "not a Lumatra document", the molfile "not a molfile", and
// the script ran as an empty one, reported done.
TEST_F(DocumentRead, FailingReadSaysSoAndReadsNothingHalf)
{
    const std::string script = dir + "/grow.js";
    ks::test::writeFile(script, "lumatra.triggerAction(\"editSelectAll\");\n");
    struct Case {
        const char* what;
        std::string path;
        std::function<bool(QString&)> step;
    };
    const Case cases[] = {
        {"document", dir + "/three.lmd",
         [&](QString& e) { return window->openDocument(qpath(dir + "/three.lmd"), e); }},
        {"script", script, [&](QString& e) { return window->runScript(qpath(script), e); }},
        {"molfile", kCaffeine, [&](QString& e) { return window->addMolecule(qpath(kCaffeine), e); }},
    };
    for (const Case& c : cases) {
        for (int err : {EIO, EINTR, 0}) {  // 0: a short read
            ks::test::FailCall fail;
            fail.call = "read";
            fail.err = err ? err : EIO;
            fail.shortCount = err == 0;
            fail.pathPart = c.path.substr(c.path.rfind('/'));
            const unsigned failed = ks::test::sweepFailing(fail, [&](const ks::test::FailCall& f) -> unsigned {
                QString error;
                bool ok = false;
                uint64_t injected = 0;
                const int items = window->allItems().size();
                const int steps = window->undoStack()->count();
                {
                    const ks::test::FailCallScope scope(f);
                    ok = c.step(error);
                    injected = scope.injected();
                }
                if (injected && err == EIO) {
                    EXPECT_FALSE(ok) << c.what << " " << ks::test::describe(f);
                    EXPECT_EQ(error.toStdString(), "Input/output error") << c.what << " " << ks::test::describe(f);
                    EXPECT_EQ(window->allItems().size(), items) << c.what << " " << ks::test::describe(f);
                    EXPECT_EQ(window->undoStack()->count(), steps) << c.what;
                }
                if (injected && err != EIO) {  // tried again, read on: whole
                    EXPECT_TRUE(ok) << c.what << " " << ks::test::describe(f) << ": " << error.toStdString();
                    if (std::string(c.what) == "document") {
                        EXPECT_EQ(window->allItems().size(), 3) << ks::test::describe(f);
                    }
                }
                return unsigned(injected);
            });
            EXPECT_GE(failed, 1u) << c.what;
        }
    }
}

// A file larger than a document can be (sparse: no bytes on disk) is
// refused as such at once, nothing read. Before, 2 GiB were read into
// memory to name it damaged (a few bytes more, and Qt's byte array came
// back empty: "not a Lumatra document").
TEST_F(DocumentRead, FileLargerThanADocumentIsRefusedAsSuch)
{
    const std::string huge = dir + "/huge.lmd";
    ks::test::writeFile(huge, ks::test::readFile(dir + "/three.lmd"));
    ASSERT_EQ(truncate(huge.c_str(), lumatra::kMaxDocumentBytes + 1), 0);
    QString error;
    EXPECT_FALSE(window->openDocument(qpath(huge), error));
    EXPECT_EQ(error.toStdString(), "larger than 2 GiB, more than a document holds");
    EXPECT_EQ(window->allItems().size(), 4);
}

// The document cut after every byte: each is refused as damaged (or as no
// document, within the magic), the page as it was.
TEST_F(DocumentRead, DocumentCutAtAnyByteIsRefusedWhole)
{
    QFile file(qpath(dir + "/three.lmd"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    ASSERT_GT(whole.size(), 100);
    for (int n = 0; n < whole.size(); ++n) {
        QString error;
        ASSERT_FALSE(window->openDocumentData(whole.left(n), error)) << n;
        EXPECT_TRUE(error.startsWith("damaged document") || error == "not a Lumatra document")
            << n << ": " << error.toStdString();
        ASSERT_EQ(window->allItems().size(), 4) << n;
    }
    QString error;
    EXPECT_TRUE(window->openDocumentData(whole, error)) << error.toStdString();
    EXPECT_EQ(window->allItems().size(), 3);
}

// Every read of a ChemStation run's data file failing in turn while the run
// is imported: where the import fails, it names that file and the
// system's reason, whether the failing read was the provider's look at the
// file (which provider takes it) or its open of the run the provider had
// taken, and the page keeps what it had. Before, the reason of a failed
// open was asked by opening the run a second time, which read whole this
// time: "a provider accepts this dataset but cannot read it", no provider
// and no file named.
TEST(ImportRead, FailingReadOfTheRunNamesTheFileAndTheReason)
{
    namespace fs = std::filesystem;
    const std::string orange = ks::test::realData("chemstation-ms/rainbow-orange.D");
    if (!fs::exists(orange))
        return;  // realData failed the test, saying where it looked
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSTextProvider", "KSAgilentProvider"}));
    const std::string run = ks::test::tempDir() + "/orange.D";
    fs::copy(orange, run, fs::copy_options::recursive);
    lumatra::LumatraWindow window;
    QString error;
    ASSERT_TRUE(window.loadPlugin(QStringLiteral(KS_LIB_DIR "/Ionvale.so"), error)) << error.toStdString();
    ASSERT_TRUE(window.addMolecule(qpath(kCaffeine), error)) << error.toStdString();
    ks::test::FailCall fail;
    fail.call = "pread";
    fail.pathPart = "/MSD1.MS";
    unsigned refusedOpens = 0;
    const unsigned failed = ks::test::sweepFailing(fail, [&](const ks::test::FailCall& f) -> unsigned {
        const int items = window.allItems().size();
        QString why;
        bool ok = false;
        uint64_t injected = 0;
        {
            const ks::test::FailCallScope scope(f);
            ok = window.importFile(qpath(run), why);
            injected = scope.injected();
        }
        if (!ok) {
            EXPECT_TRUE(why.endsWith(qpath("/orange.D/MSD1.MS: Input/output error"))) << ks::test::describe(f) << ": "
                                                                                     << why.toStdString();
            EXPECT_EQ(window.allItems().size(), items) << ks::test::describe(f);
            if (why.startsWith("the provider \"Agilent ChemStation\" accepts this dataset but cannot read it: "))
                ++refusedOpens;
        }
        // The next import opens the run afresh: its item goes.
        if (ok) {
            TCanvasItemList added = window.allItems();
            added.removeFirst();
            qDeleteAll(added);
        }
        return unsigned(injected);
    });
    EXPECT_GE(failed, 2u);
    // Some failed read was the open's, after the provider took the run.
    EXPECT_GE(refusedOpens, 1u);
}

// Item blocks and the whole file are counted in 32 bits (the block
// lengths, Qt's byte arrays): a document past that is refused with the
// reason before a byte is made. Three items of 1 GiB each, their bytes
// shared zero pages that nothing writes: before, the writer's byte array
// failed to grow past 2 GiB and was emptied, the block writer's seek back
// filled it with 1 GiB of zeros, and the save wrote that, reported done.
TEST(DocumentSize, DocumentLargerThanTheFormatHoldsIsRefusedAtTheSave)
{
    constexpr qsizetype kGiB = qsizetype(1) << 30;
    void* zeros = mmap(nullptr, size_t(kGiB), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(zeros, MAP_FAILED);
    const QByteArray record = QByteArray::fromRawData(static_cast<const char*>(zeros), int(kGiB));
    struct Case {
        int items;
        qint64 recordBytes;
        bool fits;
    };
    const Case cases[] = {{1, 1000, true}, {2, kGiB, false}, {3, kGiB, false}};
    for (const Case& c : cases) {
        lumatra::DocumentData document;
        document.pageWidth = lumatra::kPageWidth;
        document.pageHeight = lumatra::kPageHeight;
        for (int i = 0; i < c.items; ++i)
            document.items.append({110, QUuid(), record.left(int(c.recordBytes))});
        QByteArray bytes;
        QString error;
        const bool ok = lumatra::serializeDocument(document, bytes, error);
        EXPECT_EQ(ok, c.fits) << c.items << " x " << c.recordBytes;
        if (c.fits) {
            EXPECT_EQ(qint64(bytes.size()), 8 + 16 + c.items * (24 + c.recordBytes));
        } else {
            EXPECT_TRUE(bytes.isEmpty());
            EXPECT_EQ(error.toStdString(), "too large for a document: " + std::to_string(8 + 16 + c.items * (24 + c.recordBytes)) +
                                               " bytes, and a document holds less than 2 GiB");
        }
    }
    munmap(zeros, size_t(kGiB));
}

}  // namespace
