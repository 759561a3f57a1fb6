/*
 * Collects an adduct and a loss as the raw texts of two line edits, unchecked, for the caller to
 * read after acceptance.
 */
#include "wnewadductdialog.h"

#include "dialogfit.h"
#include "ui_wnewadductdialog.h"

WNewAdductDialog::WNewAdductDialog(QWidget* parent) : QDialog(parent), ui(new Ui::WNewAdductDialogClass)
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    lumatra::fitDialogToScreen(this);
}

WNewAdductDialog::~WNewAdductDialog() = default;

QString WNewAdductDialog::adduct() const
{
    return ui->leAdduct->text();
}

QString WNewAdductDialog::loss() const
{
    return ui->leLoss->text();
}
