/*
 * Asks for a merge tolerance and its unit. The constructor checks the unit's radio button, applies
 * that unit's limits and then sets the tolerance passed in. tolerance() and isDa() read the two
 * back.
 */
#include "wmsmergetolerancedlg.h"

#include "dialogfit.h"
#include "ui_wmsmergetolerancedlg.h"

WMSMergeToleranceDlg::WMSMergeToleranceDlg(QWidget* parent, double tolerance, bool toleranceInDa)
    : QDialog(parent), ui(new Ui::WMSMergeToleranceDlgClass)
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Checking "Ppm" toggles nothing on "Da" (both start unchecked): the
    // unit's settings are applied here for either unit.
    (toleranceInDa ? ui->rbDa : ui->rbPpm)->setChecked(true);
    // This sets the unit's limits and default value directly. The next line replaces the default
    // with the tolerance passed in, clamped to the range, so 2.0 in Da becomes 1.0.
    on_rbDa_toggled(toleranceInDa);
    ui->dsbTol->setValue(tolerance);
    lumatra::fitDialogToScreen(this);
}

WMSMergeToleranceDlg::~WMSMergeToleranceDlg() = default;

double WMSMergeToleranceDlg::tolerance() const
{
    return ui->dsbTol->value();
}

bool WMSMergeToleranceDlg::isDa() const
{
    return ui->rbDa->isChecked();
}

void WMSMergeToleranceDlg::on_rbDa_toggled(bool toggled)
{
    QDoubleSpinBox* box = ui->dsbTol;
    // Da uses 3 decimals, 0.001 to 1, default 0.01. ppm uses whole numbers, 1 to 1000, default 5.
    // Each toggle discards the value entered.
    box->setDecimals(toggled ? 3 : 0);
    box->setMaximum(toggled ? 1.0 : 1000.0);
    box->setMinimum(toggled ? 0.001 : 1.0);
    box->setValue(toggled ? 0.01 : 5.0);
    box->setSingleStep(toggled ? 0.1 : 1.0);
    box->setSuffix(toggled ? tr(" Da") : tr(" ppm"));
}
