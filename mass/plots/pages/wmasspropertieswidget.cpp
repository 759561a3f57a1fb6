/*
 * A properties page for mass-spectrum items, with one tab for each plot set in the item's bag,
 * each shown by a WMassPlotPropertiesWidget. setItems builds the tabs on its first call and
 * afterwards only reloads them, matching sets to tabs by kind and order. propertiesBag copies the
 * forms' values back and marks the bag changed only on a real difference. saveAsDefault and
 * loadDefault act on the set of the current tab. A bag of any other type, or null, is ignored by
 * every method.
 */
#include "wmasspropertieswidget.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

#include "pageform.h"
#include "tmassspectrumpropertiesbag.h"
#include "tplotpropertiesbag.h"
#include "wmassplotpropertieswidget.h"

namespace {

// Gives nullptr both for null and for a bag of another type, and each caller returns on that.
TMassSpectrumPropertiesBag* massBag(TItemPropertiesBag* bag)
{
    return bag && bag->bagType() == TItemPropertiesBag::MassSpectrum
               ? static_cast<TMassSpectrumPropertiesBag*>(bag)
               : nullptr;
}

// Chromatogram 1, spectrum 2, anything else 0.
int kindOf(const TMassPlotPropertiesBag& set)
{
    // Folding every other value into 0 keeps the result a valid index into setItems' three
    // counters.
    return set.kind == 1 || set.kind == 2 ? set.kind : 0;
}

}  // namespace

WMassPropertiesWidget::WMassPropertiesWidget(QWidget* parent) : WPropertiesWidget(parent)
{
    using namespace pageform;
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("WMassPropertiesWidgetClass"));
    resize(349, 291);
    setWindowTitle(QCoreApplication::translate("WMassPropertiesWidgetClass", "Mass Properties"));
    verticalLayout = named(new QVBoxLayout(this), "verticalLayout");
    fTabWidget = named(new QTabWidget(this), "fTabWidget");
    fTabWidget->setTabPosition(QTabWidget::West);
    fTabWidget->setTabShape(QTabWidget::Rounded);
    fTabWidget->setElideMode(Qt::ElideRight);
    fPlotTab = named(new QWidget, "fPlotTab");
    auto* verticalLayout_2 = named(new QVBoxLayout(fPlotTab), "verticalLayout_2");
    Q_UNUSED(verticalLayout_2);
    fTabWidget->addTab(fPlotTab, QCoreApplication::translate("WMassPropertiesWidgetClass", "Plot"));
    verticalLayout->addWidget(fTabWidget);
    fTabWidget->setCurrentIndex(0);

    // The placeholder only stands for the tabs setItems makes.
    fTabWidget->removeTab(fTabWidget->indexOf(fPlotTab));
    // Removing and deleting the page leaves the tab widget empty. setItems tests for that to
    // decide whether to build the tabs.
    delete fPlotTab;
    fPlotTab = nullptr;
    // The widget is held at its size hint, so it follows the tabs added later.
    verticalLayout->setSizeConstraint(QLayout::SetFixedSize);
}

WMassPlotPropertiesWidget* WMassPropertiesWidget::tab(int i) const
{
    // Null when there is no tab at i or when the page there is not a plot form, so callers check
    // the result.
    return qobject_cast<WMassPlotPropertiesWidget*>(fTabWidget->widget(i));
}

QString WMassPropertiesWidget::pageTitle()
{
    return tr("Mass Spectrum");
}

void WMassPropertiesWidget::setItems(TItemPropertiesBag* item)
{
    TMassSpectrumPropertiesBag* bag = massBag(item);
    if (!bag)
        return;
    const QList<TMassPlotPropertiesBag*>& sets = bag->plotBags();
    // On the first call there is one tab per set, in list order, so tab i belongs to set i.
    // propertiesBag and the default methods rely on that pairing.
    if (fTabWidget->count() == 0) {
        int n = 1;
        for (TMassPlotPropertiesBag* set : sets) {
            auto* form = new WMassPlotPropertiesWidget(fTabWidget);
            QString text = bag->plotDescription(set->plotId());
            if (text.isEmpty())
                text = tr("Plot %1").arg(n);
            form->setToolTip(text);
            fTabWidget->addTab(form, text);
            form->loadProperties(*set);
            ++n;
        }
        const int current = bag->currentIndex();
        // An out-of-range current index leaves the first tab selected.
        if (current >= 0 && current < fTabWidget->count())
            fTabWidget->setCurrentIndex(current);
        return;
    }
    // On later calls the k-th set of a kind goes to the k-th tab whose form has that kind. For
    // example, sets [spectrum, chromatogram, spectrum] reach the first and second spectrum tabs
    // and the first chromatogram tab. A set with no such tab is skipped, and no tab is added or
    // removed.
    int seen[3] = {0, 0, 0};
    for (TMassPlotPropertiesBag* set : sets) {
        const int k = kindOf(*set);
        const int wanted = seen[k]++;
        int met = 0;
        for (int i = 0; i < fTabWidget->count(); ++i) {
            WMassPlotPropertiesWidget* form = tab(i);
            // met is counted only for tabs of the right kind, because the increment runs after the
            // kind test.
            if (form && form->plotKind() == k && met++ == wanted) {
                form->loadProperties(*set);
                break;
            }
        }
    }
}

void WMassPropertiesWidget::propertiesBag(TItemPropertiesBag* item)
{
    TMassSpectrumPropertiesBag* bag = massBag(item);
    if (!bag)
        return;
    const QList<TMassPlotPropertiesBag*>& sets = bag->plotBags();
    // Tabs and sets pair by position. Extra tabs or extra sets are left alone.
    for (int i = 0; i < fTabWidget->count() && i < sets.size(); ++i) {
        WMassPlotPropertiesWidget* form = tab(i);
        if (!form)
            continue;
        // Into a copy of the plot's set: what no form shows stays as it is.
        TMassPlotPropertiesBag fresh(*sets.at(i));
        copyPlotPropertiesBag(*sets.at(i), fresh);
        form->storeProperties(fresh);
        // Only a real difference marks the bag changed, so opening and closing the page without
        // edits leaves the bag unchanged.
        if (comparePlotPropertiesBags(fresh, *sets.at(i)) != 0) {
            copyPlotPropertiesBag(fresh, *sets.at(i));
            bag->setChanged(true);
        }
    }
}

void WMassPropertiesWidget::saveAsDefault(TItemPropertiesBag* item)
{
    TMassSpectrumPropertiesBag* bag = massBag(item);
    const int i = fTabWidget->currentIndex();
    if (!bag || i < 0 || i >= bag->plotBags().size() || !tab(i))
        return;
    // The current tab's values go into a copy, so saving defaults leaves the item's own set
    // unchanged.
    TMassPlotPropertiesBag copy(*bag->plotBags().at(i));
    tab(i)->storeProperties(copy);
    QString error;
    // On failure the message quotes the error text that saveDefaults returned.
    if (!copy.saveDefaults(&error))
        QMessageBox::critical(this, tr("Error"),
                              tr("The default properties were not saved.\n\n%1\n\nThe defaults saved before are kept.")
                                  .arg(error));
}

void WMassPropertiesWidget::loadDefault(TItemPropertiesBag* item)
{
    TMassSpectrumPropertiesBag* bag = massBag(item);
    const int i = fTabWidget->currentIndex();
    if (!bag || i < 0 || i >= bag->plotBags().size() || !tab(i))
        return;
    // Defaults are loaded into a copy and shown only in the form. The item's set changes only when
    // propertiesBag later stores the form.
    TMassPlotPropertiesBag copy(*bag->plotBags().at(i));
    if (copy.loadDefaults()) {
        tab(i)->loadProperties(copy);
        return;
    }
    QMessageBox::critical(this, tr("Error"), tr("Error loading default properties"), QMessageBox::Ok,
                          QMessageBox::NoButton);
}
