#include "itemproperties.h"

#include "dialogfit.h"
#include "iplugins.h"
#include "tcanvasitem.h"
#include "titemproperties.h"
#include "wpropertieswidget.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lumatra {

TCommand* editItemProperties(QWidget* parent, IPluginCanvasItem* maker, TCanvasItem* item,
                             const std::function<bool()>& stillOnPage)
{
    TItemPropertiesBag* bag = item->properties() ? item->properties()->bagOfType(5) : nullptr;
    QWidget* widget = maker && bag ? maker->createPropertiesWidget(5) : nullptr;
    if (!widget) {
        QMessageBox::information(parent, QStringLiteral("Properties"),
                                 QStringLiteral("This item has no properties page."));
        return nullptr;
    }
    // The page of bag kind 5 is a WPropertiesWidget (the page contract).
    auto* page = static_cast<WPropertiesWidget*>(widget);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("itemPropertiesDialog"));
    dialog.setWindowTitle(QStringLiteral("Item Properties"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* tabs = new QTabWidget(&dialog);
    bag->readFromItem(false);
    page->setItems(bag);
    // The page scrolls in its tab: a field showing something large (the
    // family of a 200-point title font in that font) never widens the
    // dialog past the screen.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("itemPropertiesScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Tab goes through the page's fields, the scroll area following.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(page);
    tabs->addTab(scroll, page->pageTitle());
    layout->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName(QStringLiteral("itemPropertiesButtons"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Enter means OK: the page's own buttons (font, colours, title format)
    // take it only by Space or a click.
    for (QPushButton* b : page->findChildren<QPushButton*>())
        b->setAutoDefault(false);
    lumatra::fitScrollingDialog(&dialog, scroll, page);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    // The item may have gone while the dialog was open.
    if (!stillOnPage())
        return nullptr;
    page->propertiesBag(bag);
    return bag->isChanged() ? bag->apply(item) : nullptr;
}

}  // namespace lumatra
