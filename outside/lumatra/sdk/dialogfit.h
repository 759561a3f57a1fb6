// The rule by which every dialog of the host and of its plug-ins fits the
// free area of its screen, at any scale factor: a dialog whose layout has
// room keeps the size its form gives (no larger than the area); one whose
// layout cannot shrink into the area shows its content in a scroll area,
// as large as the area allows. The host and the plug-ins link this one
// copy (lumatradialogfit).
#pragma once

#include <QColor>
#include <QColorDialog>
#include <QFont>
#include <QSize>

class QDialog;
class QScrollArea;
class QWidget;

namespace lumatra {

// The size a dialog's window may take: the available area of the screen
// of its parent (else the primary screen) less a title bar's height for
// the frame the window manager adds. Empty without a screen.
QSize dialogRoom(const QWidget* dialog);

// Fits a built dialog (its form set up, its fields filled) before it is
// shown. Its layout's widgets keep their names and parents' order; where
// a scroll area is needed the layout moves onto a page inside it (object
// name "dialogFitScroll") and the dialog takes a layout holding only
// that. Calling it again changes nothing more.
void fitDialogToScreen(QDialog* dialog);

// Sizes a dialog that shows `page` in `scroll` itself: the page at its
// full size where the screen has room, else as large as the room allows,
// with scroll bars.
void fitScrollingDialog(QDialog* dialog, QScrollArea* scroll, QWidget* page);

// QColorDialog::getColor and QFontDialog::getFont (an invalid colour, and
// `ok` false with the initial font, when cancelled), the dialog fitted
// before it shows.
QColor getFittedColor(const QColor& initial, QWidget* parent, QColorDialog::ColorDialogOptions options = {});
QFont getFittedFont(bool* ok, const QFont& initial, QWidget* parent);

}  // namespace lumatra
