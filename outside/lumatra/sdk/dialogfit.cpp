#include "dialogfit.h"

#include <QApplication>
#include <QDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace lumatra {

namespace {

const char* const kScrollName = "dialogFitScroll";
// A window manager's border on each side, as the host window reckons it
// before a frame exists.
constexpr int kFrameBorder = 4;

}  // namespace

QSize dialogRoom(const QWidget* dialog)
{
    const QWidget* parent = dialog ? dialog->parentWidget() : nullptr;
    QScreen* screen = parent ? parent->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize();
    const QStyle* style = dialog ? dialog->style() : QApplication::style();
    const int titleBar = style ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 0;
    return screen->availableGeometry().size() - QSize(2 * kFrameBorder, titleBar + 2 * kFrameBorder);
}

void fitScrollingDialog(QDialog* dialog, QScrollArea* scroll, QWidget* page)
{
    const QSize room = dialogRoom(dialog);
    if (!dialog || !scroll || !page || !dialog->layout() || room.isEmpty())
        return;
    const QSize want = page->sizeHint().expandedTo(page->minimumSizeHint());
    const QSize around = dialog->sizeHint() - scroll->sizeHint();
    const QSize free = (room - around).expandedTo(QSize(100, 100));
    QSize shown = want.boundedTo(free);
    const int bar = dialog->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (shown.height() < want.height())
        shown.rwidth() += bar;
    if (shown.width() < want.width())
        shown.rheight() += bar;
    scroll->setMinimumSize(shown.boundedTo(free));
    // The layouts keep the sizes measured above until told.
    dialog->layout()->invalidate();
    dialog->setMaximumSize(room.expandedTo(dialog->minimumSize()));
}

void fitDialogToScreen(QDialog* dialog)
{
    if (!dialog || dialog->findChild<QScrollArea*>(QLatin1String(kScrollName), Qt::FindDirectChildrenOnly))
        return;
    QLayout* layout = dialog->layout();
    const QSize room = dialogRoom(dialog);
    if (!layout || room.isEmpty())
        return;
    // What the layout cannot go below: its hint where the form fixes the
    // size, else its minimum; measured as it will show (styled fonts and
    // margins come with the polish), without activating the layout, which
    // would size the dialog before it shows.
    dialog->ensurePolished();
    layout->invalidate();
    const QSize least = layout->sizeConstraint() == QLayout::SetFixedSize ? layout->totalSizeHint()
                                                                           : layout->totalMinimumSize();
    if (least.width() <= room.width() && least.height() <= room.height()) {
        // A size the form gives that the area cannot hold is brought in
        // (the layout still keeps its minimum); one the dialog takes from
        // its layout as it shows stays as is.
        if (dialog->testAttribute(Qt::WA_Resized) && !(dialog->width() <= room.width() &&
                                                       dialog->height() <= room.height()))
            dialog->resize(dialog->size().boundedTo(room));
        return;
    }
    // The page is made in the dialog, so that its widgets stay in the
    // dialog's window (their Tab order with them) as they move onto it.
    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName(QLatin1String(kScrollName));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Tab goes through the fields, not the scroll area.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* page = new QWidget(dialog);
    page->setObjectName(QStringLiteral("dialogFitPage"));
    page->setLayout(layout);
    // The layout bounded the dialog (its minimum, or both bounds where it
    // fixes the size): the page takes those bounds now.
    dialog->setMinimumSize(0, 0);
    dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    scroll->setWidget(page);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    fitScrollingDialog(dialog, scroll, page);
    if (dialog->testAttribute(Qt::WA_Resized))
        dialog->resize(dialog->size().boundedTo(dialog->maximumSize()).expandedTo(dialog->minimumSize()));
}

QColor getFittedColor(const QColor& initial, QWidget* parent, QColorDialog::ColorDialogOptions options)
{
    QColorDialog dialog(parent);
    dialog.setOptions(options);
    dialog.setCurrentColor(initial);
    fitDialogToScreen(&dialog);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedColor() : QColor();
}

QFont getFittedFont(bool* ok, const QFont& initial, QWidget* parent)
{
    QFontDialog dialog(parent);
    dialog.setCurrentFont(initial);
    fitDialogToScreen(&dialog);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    return accepted ? dialog.selectedFont() : initial;
}

}  // namespace lumatra
