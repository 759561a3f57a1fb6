/*
 * Picks one acquired spectrum of a collection by the 1-based index the user sees. The constructor
 * shows the index range shifted by one. createSpectrum subtracts one again and returns a newly
 * allocated data object under a fresh id. The end-index box and its check box are hidden from the
 * start.
 */
#include "wnewmsspecdialog.h"

#include <QUuid>

#include <limits>

#include "dialogfit.h"
#include "tmassdataobj.h"
#include "ui_wnewmsspecdialog.h"

namespace {

constexpr int kAcquiredSpectrum = 1;

// index + 1 without overflow at the top of the range.
int shownIndex(int32_t index)
{
    // At the int maximum the index is shown unshifted, so that index and the one below it both
    // show as the maximum.
    return index < std::numeric_limits<int>::max() ? index + 1 : index;
}

}  // namespace

WNewMSSpecDialog::WNewMSSpecDialog(QWidget* parent, int32_t first, int32_t last)
    : QDialog(parent), ui(new Ui::WNewMSSpecDialogClass)
{
    ui->setupUi(this);
    // For example, first 0 and last 99 show as 1 to 100.
    ui->sbFrom->setRange(shownIndex(first), shownIndex(last));
    ui->sbTo->setRange(shownIndex(first), shownIndex(last));
    ui->chkEndIndex->hide();
    ui->sbTo->hide();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    lumatra::fitDialogToScreen(this);
}

WNewMSSpecDialog::~WNewMSSpecDialog() = default;

TMassSpecDataObj* WNewMSSpecDialog::createSpectrum(TKSMSCollection* collection) const
{
    // A checked end index or a null collection gives null.
    if (ui->chkEndIndex->isChecked() || !collection)
        return nullptr;
    TKSMassSpectrum spectrum;
    // Subtracting one turns the shown index back into the collection's 0-based index.
    collection->getSpectrum(ui->sbFrom->value() - 1, spectrum);
    return new TMassSpecDataObj(QUuid::createUuid(), spectrum, kAcquiredSpectrum);
}

void WNewMSSpecDialog::on_sbFrom_valueChanged(int value)
{
    ui->sbTo->setMinimum(value);
}
