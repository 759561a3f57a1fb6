// The element table missing: this program lies in a folder without
// KSElements.ini. The error box each time, false, a new attempt at the next
// call, and success once the file is there.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QAbstractButton>
#include <QMessageBox>

#include "kstestqt.h"
#include "pageitems.h"
#include "recordinghost.h"
#include "tcanvasmass.h"
#include "tionvale.h"
#include "tmassdataobj.h"
#include "tmmactions.h"
#include "tmolecule.h"

// Removing the file beside the executable leaves nothing to read on the first load; QFile::remove
// simply returns false when the file is already absent, so the test starts the same way either
// way.
TEST(ElementTable, MissingOrDamagedFileAsksAgain)
{
    ks::test::useCaseSettings();
    const QString path = QCoreApplication::applicationDirPath() + "/KSElements.ini";
    QFile::remove(path);
    lumatra::RecordingHost host;
    TIonvale plugin;
    host.loadPlugin(&plugin);
    // Two passes with the same box and the same false result show that a failed load is not
    // remembered: each call to ensureElementTable tries the file again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString title, text;
        // The answer is queued before the call that opens the modal box; it records title and
        // text, checks the icon and button, then clicks Ok so that ensureElementTable can return.
        ks::test::whenModal([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            box->button(QMessageBox::Ok)->click();
        });
        EXPECT_FALSE(plugin.ensureElementTable());
        ks::test::finishModalAnswers();
        EXPECT_EQ(title, "Error");
        // The message carries the same absolute path that was removed above, so it names the exact
        // file the plug-in looked for.
        EXPECT_EQ(text, "Error initializing elements table from " + path);
    }
    // A damaged file: the same.
    {
        // Scoped so that the QFile destructor closes and flushes the file before the plug-in reads
        // it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A non-numeric count followed by two stray bytes; the test expects the same false result
        // as for a missing file.
        file.write("[Elements]\nCount=oops\n\x01\x02");
    }
    // Only Ok is clicked here; the title and text were already checked in the loop above.
    ks::test::whenModal([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    EXPECT_FALSE(plugin.ensureElementTable());
    ks::test::finishModalAnswers();
    // The file in place: loaded, and no box.
    QFile::remove(path);
    // ASSERT stops the test if the good table cannot be copied from the build's binary folder, so
    // a later false can only come from the load itself.
    ASSERT_TRUE(QFile::copy(QString(KS_BIN_DIR) + "/KSElements.ini", path));
    EXPECT_TRUE(plugin.ensureElementTable());
    // With the file gone again the call still succeeds, so a table that loaded once is kept and
    // not read again.
    QFile::remove(path);
    EXPECT_TRUE(plugin.ensureElementTable());
}

TEST(ElementTable, ActionsStopAfterTheBox)
{
    ks::test::useCaseSettings();
    QFile::remove(QCoreApplication::applicationDirPath() + "/KSElements.ini");
    lumatra::RecordingHost host;
    TIonvale plugin;
    host.loadPlugin(&plugin);
    TCanvasItem* mass = plugin.createItem(112);
    host.addItem(mass);
    TMolecule molecule;
    molecule.cachedMolfile = "molecule";
    host.addItem(host.moleculePeer()->makeItem(molecule));
    host.setSelectedItems({mass});
    // Both actions need the element table; with the file removed, each must show exactly one box
    // and then do nothing else.
    for (const char* action : {"massElementComposition", "massMoleculeMatch"}) {
        // The journal is cleared for each action so that calls made by the first action do not
        // count against the second.
        host.clearJournal();
        int boxes = 0;
        ks::test::whenModal([&](QMessageBox* box) {
            ++boxes;
            box->button(QMessageBox::Ok)->click();
        });
        plugin.executeAction(action);
        ks::test::finishModalAnswers();
        EXPECT_EQ(boxes, 1) << action;
        // After the refused load there is no mode change, no dock, no molecule lookup and no
        // command.
        EXPECT_TRUE(host.calls("setMouseMode").isEmpty()) << action;
        EXPECT_TRUE(host.calls("showDock").isEmpty()) << action;
        EXPECT_TRUE(host.calls("molecule.moleculeOfItem").isEmpty()) << action;
        EXPECT_TRUE(host.commands().isEmpty()) << action;
    }
    // The items made for the host are deleted by the test itself at the end.
    for (TCanvasItem* item : host.allItems())
        delete item;
}

// The host may enter the composition mode itself (its Mode menu, a
// script): the mode then says what is missing, and a click computes
// nothing against the empty table but says it again.
TEST(ElementTable, CompositionModeEnteredByTheHostSaysWhatIsMissing)
{
    ks::test::useCaseSettings();
    QFile::remove(QCoreApplication::applicationDirPath() + "/KSElements.ini");
    lumatra::RecordingHost host;
    TIonvale plugin;
    host.loadPlugin(&plugin);
    auto* mass = static_cast<TCanvasMass*>(plugin.createItem(112));
    TKSMassSpectrum spectrum;
    // A three-point centroid spectrum around 195.0877, so that a computation would have a peak to
    // work on if the table were present.
    ASSERT_TRUE(spectrum.setPoints({194.0, 195.0877, 196.09}, {10.0, 100.0, 12.0}));
    spectrum.setCentroid(true);
    mass->addPlotObject(new TMassSpecDataObj(QUuid::createUuid(), spectrum, 1));
    host.addItem(mass);
    host.setSelectedItems({mass});
    const QUuid composition("{543e9223-4ebf-412c-89b3-fe9bf1299465}");
    // The action is looked up by its mode id so that compute can later be called on it directly.
    auto* action = static_cast<TMMActionElementComposition*>(plugin.mouseModes().actionFor(composition));
    ASSERT_NE(action, nullptr);

    int boxes = 0;
    QString text;
    // One answer serves both boxes; `boxes` keeps counting across them, which is why the second
    // check expects 2.
    const auto answer = [&](QMessageBox* box) {
        ++boxes;
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    };
    ks::test::whenModal(answer);
    // Entering the mode by id instead of through the plug-in's action still tries to load the
    // table and shows the box once.
    plugin.setMouseMode(composition, 0, 0);
    ks::test::finishModalAnswers();
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(text.startsWith("Error initializing elements table from ")) << text.toStdString();

    host.clearJournal();
    ks::test::whenModal(answer);
    // Called directly while the table is still missing, compute returns false and shows the box
    // again, and neither a command nor a dock follows.
    EXPECT_FALSE(action->compute(mass, 195.0877));
    ks::test::finishModalAnswers();
    EXPECT_EQ(boxes, 2);
    EXPECT_TRUE(host.commands().isEmpty());
    EXPECT_TRUE(host.calls("showDock").isEmpty());
    // The mass item was added to the host by the test, and the test deletes it.
    delete mass;
}
