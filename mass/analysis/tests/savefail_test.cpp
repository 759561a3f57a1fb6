// The Save buttons of the composition constraints and molecule match
// dialogs when the settings file cannot be written (a file-size limit, a
// full tmpfs): the box that says the settings were not saved and why, and
// the stored values kept.
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <functional>
#include <memory>

#include "dialogtest.h"
#include "kstest.h"
#include "kstestqt.h"
#include "tmasselementcomposition.h"
#include "tmassmoleculematch.h"
#include "wecconstraintsdialog.h"
#include "wmolmatchsettingsdialog.h"

using dialogtest::child;
using ks::test::SettingsWriteFault;

namespace {

struct SavingDialog {
    const char* name;
    // Stores an earlier value; answers whether it was stored.
    std::function<bool()> storeEarlier;
    // What the settings hold, as the stored bytes.
    std::function<QByteArray()> stored;
    // The dialog over another value.
    std::function<std::unique_ptr<QDialog>()> open;
    QString firstLine;
    QString lastLine;
};

TKSCompositionConstraints earlierConstraints()
{
    TKSCompositionConstraints c = defaultCompositionConstraints();
    c.setElementConstraints({TKSElementConstraint(L"C", 1, 20), TKSElementConstraint(L"Cl", 0, 2)});
    c.setAdduct(L"K");
    return c;
}

TMolMatchSettings earlierSettings()
{
    TMolMatchSettings s;
    s.maxChargePositive = 3;
    s.negativeAdductList = {{"Cl-", ""}};
    return s;
}

const SavingDialog kDialogs[] = {
    {"constraints", [] { return saveCompositionConstraints(earlierConstraints()); },
     [] { return elementConstraintsToByteArray(loadCompositionConstraints()); },
     [] { return std::make_unique<WECConstraintsDialog>(defaultCompositionConstraints()); },
     "The constraints were not saved.", "The constraints saved before are kept."},
    {"molecule match", [] { return saveMolMatchSettings(earlierSettings()); },
     [] { return molMatchSettingsToByteArray(loadMolMatchSettings()); },
     [] { return std::make_unique<WMolMatchSettingsDialog>(TMolMatchSettings{}); },
     "The molecule match settings were not saved.", "The settings saved before are kept."},
};

class SaveFault : public ::testing::TestWithParam<SettingsWriteFault::Kind> {
protected:
    void SetUp() override { ks::test::useCaseSettings(); }
};

TEST_P(SaveFault, TheDialogSaysTheSettingsWereNotSavedAndWhy)
{
    SettingsWriteFault fault(GetParam());
    if (!fault.available())
        GTEST_SKIP() << fault.whyNot();
    ks::test::seedSettings();
    const QString file = QSettings().fileName();
    for (const SavingDialog& d : kDialogs) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(d.storeEarlier());
        const std::string before = ks::test::readFile(file.toStdString());
        const QByteArray stored = d.stored();
        const std::unique_ptr<QDialog> dialog = d.open();
        ks::test::MessageBoxSeen box;
        ks::test::answerMessageBox(box);
        fault.during([&] { QTest::mouseClick(child<QPushButton>(dialog.get(), "btnSave"), Qt::LeftButton); });
        ks::test::finishModalAnswers();

        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.text, d.firstLine + "\n\n" + file + ": " + fault.reason() + "\n\n" + d.lastLine);
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(ks::test::readFile(file.toStdString()), before);
        EXPECT_EQ(d.stored(), stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveFault, ks::test::settingsFaults(), ks::test::settingsFaultName);

}  // namespace
