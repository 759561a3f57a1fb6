// Every analysis dialog by keyboard: Tab visits its fields in the order of
// its layout and then its buttons, and Enter on any field or on the add
// and delete buttons is OK.
#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "dialogtest.h"
#include "ksdialogkeys.h"
#include "tcanvasmass.h"
#include "tmasselementcomposition.h"
#include "wecconstraintsdialog.h"
#include "welementconstraintdialog.h"
#include "wmasszoomdialog.h"
#include "wmolmatchsettingsdialog.h"
#include "wmsmergetolerancedlg.h"
#include "wnewadductdialog.h"
#include "wnewmschromdialog.h"
#include "wnewmsspecdialog.h"

namespace {

class DialogKeysTest : public dialogtest::DialogTest {
public:
    using DialogTest::importRun;
};

struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<QDialog>(DialogKeysTest&)> make;
    QStringList tabOrder;
    // What Enter does on a focused button that acts itself; every other
    // widget of the Tab order accepts the dialog. Save and Restore write
    // or read settings and are left out.
    std::map<QString, QString> buttons;
};

TEST_F(DialogKeysTest, TabFollowsTheLayoutAndEnterIsOk)
{
    const std::map<QString, QString> okCancel = {{"btnOk", "accepted"}, {"btnCancel", "rejected"},
                                                 {"btnSave", ""},       {"btnRestore", ""}};
    const std::map<QString, QString> box = {{"buttonBox/OK", "accepted"}, {"buttonBox/Cancel", "rejected"}};
    const std::vector<DialogCase> cases = {
        {"Elemental Composition Constraints",
         [](auto&) {
             TKSCompositionConstraints c;
             c.setElementConstraints({TKSElementConstraint(L"C", 1, 20), TKSElementConstraint(L"H", 0, 40)});
             c.setMaximumResultCount(10);
             auto d = std::make_unique<WECConstraintsDialog>(c);
             // A row chosen: delete is enabled.
             d->findChild<QTableWidget*>("tblElements")->setCurrentCell(0, 0);
             return d;
         },
         {"btnAdd", "btnDel", "tblElements", "dsbDBEmin", "dsbDBEmax", "cmbTolUnits", "dsbTolVal", "gbResults",
          "sbResults", "cmbElecMode", "sbCharge", "leAdduct", "dsbFitness", "btnOk", "btnSave", "btnRestore",
          "btnCancel"},
         okCancel},
        {"Element Constraint", [](auto&) { return std::make_unique<WElementConstraintDialog>(); },
         {"cmbSymbol", "sbMin", "sbMax", "btnOk", "btnCancel"}, okCancel},
        {"Molecule Match Settings",
         [](auto&) { return std::make_unique<WMolMatchSettingsDialog>(TMolMatchSettings{}); },
         {"cbUnits", "dsbMSTol", "dsbMSMSTol", "dsbScore", "sbMatchMol", "sbMatchSpec", "tblPosAdducts", "tbAddPos",
          "tbDelPos", "tblNegAdducts", "tbAddNeg", "tbDelNeg", "sbMaxPosCharge", "sbMaxNegCharge", "chkDimers",
          "btnOk", "btnSave", "btnRestore", "btnCancel"},
         okCancel},
        {"New Adduct", [](auto&) { return std::make_unique<WNewAdductDialog>(); },
         {"leAdduct", "leLoss", "buttonBox/OK", "buttonBox/Cancel"}, box},
        {"Manual Zoom",
         [](DialogKeysTest& t) { return std::make_unique<WMassZoomDialog>(t.importRun()); },
         {"dsbFrom", "dsbTo", "dialogButtonBox/OK", "dialogButtonBox/Cancel"},
         {{"dialogButtonBox/OK", "accepted"}, {"dialogButtonBox/Cancel", "rejected"}}},
        {"Merge Tolerance", [](auto&) { return std::make_unique<WMSMergeToleranceDlg>(nullptr, 0.5, true); },
         {"dsbTol", "rbDa", "buttonBox/OK", "buttonBox/Cancel"}, box},
        {"New chromatogram, Mass",
         [](auto&) {
             auto d = std::make_unique<WNewMSChromDialog>(nullptr, 50, 2000, 0.25, true);
             d->findChild<QRadioButton*>("rbMS")->setChecked(true);
             return d;
         },
         {"rbTIC", "dsbStartMZ", "chkEnd", "dsbTol", "cbUnits", "buttonBox/OK", "buttonBox/Cancel"}, box},
        {"New spectrum", [](auto&) { return std::make_unique<WNewMSSpecDialog>(nullptr, 1, 10); },
         {"sbFrom", "buttonBox/OK", "buttonBox/Cancel"}, box},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog = c.make(*this);
        ASSERT_NE(dialog, nullptr);
        // The cycle Tab goes round, from the dialog's first widget (a
        // dialog opens with the focus on OK when its first widget is a
        // button).
        QStringList order = ks::test::tabOrder(*dialog);
        const int first = std::max(0, int(order.indexOf(c.tabOrder.first())));
        order = order.mid(first) + order.mid(0, first);
        EXPECT_EQ(order.join(", ").toStdString(), c.tabOrder.join(", ").toStdString());
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->isDefault()) {
                EXPECT_EQ(b->text().remove('&').toUpper().toStdString(), "OK") << "the default button";
            }
        }
        for (const QString& name : c.tabOrder) {
            QWidget* widget = nullptr;
            for (QWidget* w : dialog->findChildren<QWidget*>())
                if (ks::test::widgetName(w) == name)
                    widget = w;
            ASSERT_NE(widget, nullptr) << name.toStdString();
            const auto button = c.buttons.find(name);
            if (button != c.buttons.end() && button->second.isEmpty())
                continue;
            const QString expected = button != c.buttons.end() ? button->second : QStringLiteral("accepted");
            EXPECT_EQ(ks::test::enterOn(*dialog, widget).toStdString(), expected.toStdString())
                << "Enter on " << name.toStdString();
        }
    }
}

}  // namespace

namespace {

TEST_F(DialogKeysTest, MassChromatogramTakesTheMassTypedAfterOneTab)
{
    // Mass chosen, one Tab, the m/z typed, Enter: the chromatogram's m/z
    // is the one typed, not the default.
    WNewMSChromDialog dialog(nullptr, 50, 2000, 0.25, true);
    dialog.show();
    auto* mass = dialogtest::child<QRadioButton>(&dialog, "rbMS");
    auto* from = dialogtest::child<QDoubleSpinBox>(&dialog, "dsbStartMZ");
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // By keyboard: from Total Ion Current down to Mass.
    QWidget* type = QApplication::focusWidget();
    ASSERT_NE(type, nullptr);
    QTest::keyClick(type, Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), mass);
    ASSERT_TRUE(mass->isChecked());
    QTest::keyClick(mass, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), from) << ks::test::widgetName(QApplication::focusWidget()).toStdString();
    QTest::keyClicks(QApplication::focusWidget(), "195.0877");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(from->value(), 195.0877);
}

}  // namespace
