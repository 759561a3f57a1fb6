/*
 * Fills the manual zoom dialog from a mass item's current plot and data object. showRangeOf sets
 * the unit label, decimals, range, initial values and step. The From box's slot then keeps To at
 * or above From.
 */
#include "wmasszoomdialog.h"

#include <cmath>

#include "dialogfit.h"
#include "t1dmassplot.h"
#include "tcanvasmass.h"
#include "tmassdataobj.h"
#include "ui_wmasszoomdialog.h"

namespace {

// Compared with plot->type() to decide whether the peak labels' decimals apply.
constexpr int kOneDimensionalPlot = 1;
constexpr int kDefaultZoomDecimals = 3;
// A stored plot may carry any label decimals; the boxes and their step stay
// within what a person can read (and the sum cannot overflow).
constexpr int kMaxZoomDecimals = 10;

}  // namespace

WMassZoomDialog::WMassZoomDialog(TCanvasMass* item, QWidget* parent)
    : QDialog(parent), ui(new Ui::WMassZoomDialogClass)
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    showRangeOf(item);
    lumatra::fitDialogToScreen(this);
}

void WMassZoomDialog::showRangeOf(TCanvasMass* item)
{
    // A null item, plot or data object leaves the form's own values in place.
    TBasePlot* plot = item ? item->currentPlot() : nullptr;
    TMassDataObj* object = item ? item->currentDataObject() : nullptr;
    if (!plot || !object)
        return;
    const TPlotAxis& axis = plot->axis(1);

    if (object->kind() == TMassDataObj::Chromatogram) {
        ui->gbUnits->setTitle(tr("Retention Time"));
        ui->dsbFrom->setSuffix(tr(" min"));
        ui->dsbTo->setSuffix(tr(" min"));
    } else {
        ui->gbUnits->setTitle(tr("m/z"));
    }

    // For a one-dimensional plot, peak decimals of 4 give 5. A stored -3 gives 0, and anything
    // past 9 gives 10. The qint64 sum keeps the +1 from overflowing at the int maximum.
    int decimals = kDefaultZoomDecimals;
    if (plot->type() == kOneDimensionalPlot) {
        if (auto* massPlot = dynamic_cast<T1DMassPlot*>(plot))
            decimals = static_cast<int>(
                qBound<qint64>(0, qint64(massPlot->peakProperties().decimals) + 1, kMaxZoomDecimals));
    }
    ui->dsbFrom->setDecimals(decimals);
    ui->dsbTo->setDecimals(decimals);

    // The range is set before the values, so the axis' visible range is clamped into the data
    // object's x extent.
    ui->dsbFrom->setRange(object->getMinimumX(), object->getMaximumX());
    ui->dsbTo->setRange(object->getMinimumX(), object->getMaximumX());
    ui->dsbFrom->setValue(axis.visibleFrom);
    ui->dsbTo->setValue(axis.visibleTo);

    // Decimals 3 give a step of 0.01, and decimals 0 give a step of 10.
    const double step = std::pow(10.0, 1 - decimals);
    ui->dsbFrom->setSingleStep(step);
    ui->dsbTo->setSingleStep(step);
}

WMassZoomDialog::~WMassZoomDialog() = default;

void WMassZoomDialog::on_dsbFrom_valueChanged(double value)
{
    // From's value becomes To's lower limit, so To is raised whenever From passes it.
    ui->dsbTo->setMinimum(value);
}
