/*
 * Builds a new chromatogram from an MS collection. It can be a TIC, a BPC, or a mass chromatogram
 * over an m/z range or around a single m/z with a tolerance. createChromatogram returns a newly
 * allocated data object under a fresh id. mergeToleranceCommand returns a command only when a
 * single-m/z tolerance differs from the one passed in. The unit combo resets the tolerance box's
 * decimals, limits and value.
 */
#include "wnewmschromdialog.h"

#include <QUuid>

#include "dialogfit.h"
#include "tcmdsettings.h"
#include "tmassdataobj.h"
#include "ui_wnewmschromdialog.h"

namespace {

enum ChromUnitIndex { ChromIndexDa = 0, ChromIndexPpm = 1 };
// Subtype values handed to TChromatogramDataObj, one for each kind of chromatogram.
enum ChromatogramSubtype { SubtypeTIC = 1, SubtypeBPC = 2, SubtypeMass = 4 };

}  // namespace

WNewMSChromDialog::WNewMSChromDialog(QWidget* parent, double low, double high, double tolerance,
                                     bool toleranceInDa)
    : QDialog(parent), ui(new Ui::WNewMSChromDialogClass)
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Both m/z boxes are limited to the low to high range passed in.
    ui->dsbStartMZ->setRange(low, high);
    ui->dsbEndMZ->setRange(low, high);
    ui->gbRange->hide();
    // The unit is set before the tolerance. If the index changes, the slot resets the limits and
    // default, and the next line then sets the tolerance passed in, clamped to that range.
    ui->cbUnits->setCurrentIndex(toleranceInDa ? ChromIndexDa : ChromIndexPpm);
    ui->dsbTol->setValue(tolerance);
    lumatra::fitDialogToScreen(this);
}

WNewMSChromDialog::~WNewMSChromDialog() = default;

bool WNewMSChromDialog::dialogToleranceInDa() const
{
    return ui->cbUnits->currentIndex() == ChromIndexDa;
}

TChromatogramDataObj* WNewMSChromDialog::createChromatogram(TKSMSCollection* collection) const
{
    // A null collection gives a null result.
    if (!collection)
        return nullptr;
    TKSChromatogram chromatogram;
    // TIC is checked first, then BPC. Anything else is a mass chromatogram.
    if (ui->rbTIC->isChecked()) {
        collection->getTICChromatogram(chromatogram);
        return new TChromatogramDataObj(QUuid::createUuid(), chromatogram, SubtypeTIC);
    }
    if (ui->rbBPC->isChecked()) {
        collection->getBPChromatogram(chromatogram);
        return new TChromatogramDataObj(QUuid::createUuid(), chromatogram, SubtypeBPC);
    }
    // With chkEnd checked, the range between the two m/z boxes is extracted and the tolerance box
    // is not used.
    if (ui->chkEnd->isChecked()) {
        collection->getMassChromatogram(ui->dsbStartMZ->value(), ui->dsbEndMZ->value(), chromatogram);
    } else {
        // The collection's merge tolerance is the extraction window of a
        // single m/z: the dialog's for this extraction, then the
        // collection's own again.
        const double savedTolerance = collection->getMergeTolerance();
        const bool savedInDa = collection->getMergeToleranceInDa();
        // setMergeTolerance takes the unit first and the value second, and the restore below keeps
        // the same order.
        collection->setMergeTolerance(dialogToleranceInDa(), ui->dsbTol->value());
        collection->getMassChromatogram(ui->dsbStartMZ->value(), chromatogram);
        collection->setMergeTolerance(savedInDa, savedTolerance);
    }
    // The object records both m/z boxes, even for a single-m/z chromatogram.
    return new TChromatogramDataObj(QUuid::createUuid(), chromatogram, ui->dsbStartMZ->value(),
                                    ui->dsbEndMZ->value(), SubtypeMass);
}

TCmdSetMassMergeTolerance* WNewMSChromDialog::mergeToleranceCommand(double tolerance, bool toleranceInDa,
                                                                   const TCanvasItemList& items) const
{
    // Only a single-m/z chromatogram has a tolerance.
    if (!ui->rbMS->isChecked() || ui->chkEnd->isChecked())
        return nullptr;
    const bool inDa = dialogToleranceInDa();
    // The comparison is exact. For example, 20 ppm passed in and 20 ppm in the box give null,
    // while 0.25 Da gives a command with the dialog's values.
    if (ui->dsbTol->value() == tolerance && inDa == toleranceInDa)
        return nullptr;
    return new TCmdSetMassMergeTolerance(TCmdSetMassMergeTolerance::ChromatogramTolerance, ui->dsbTol->value(),
                                         inDa, items);
}

void WNewMSChromDialog::on_dsbStartMZ_valueChanged(double value)
{
    ui->dsbEndMZ->setMinimum(value);
}

void WNewMSChromDialog::on_cbUnits_currentIndexChanged(int index)
{
    QDoubleSpinBox* box = ui->dsbTol;
    const bool inDa = index == ChromIndexDa;
    // Da uses 3 decimals, 0.001 to 1, default 0.25. ppm uses whole numbers, 1 to 1000, default 20.
    box->setDecimals(inDa ? 3 : 0);
    box->setMaximum(inDa ? 1.0 : 1000.0);
    box->setMinimum(inDa ? 0.001 : 1.0);
    box->setValue(inDa ? 0.25 : 20.0);
    box->setSingleStep(inDa ? 0.1 : 1.0);
}
