// Dialogs driven by the keyboard as a user does: the widgets Tab visits,
// and what Enter does on each of them (library kstestsupport_qtmain).
#pragma once

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace ks::test {

// How a widget is named in the lists below: its object name; a button
// without one by its parent's name and its text without '&'
// ("buttonBox/OK"); else its class name.
QString widgetName(const QWidget* widget);

// Shows the dialog as the active window and answers the widgets Tab
// visits, starting with the one focused when the dialog opened and
// ending before that one comes round again (at most 100).
QStringList tabOrder(QDialog& dialog);

// Shows the dialog as the active window, focuses the widget and presses
// Enter on it. Answers "opened <title>" when the key opened a modal window
// (closed again at once, as cancelled); else "accepted" or "rejected" when
// the dialog closed; else "clicked <button>" when a button of the dialog
// was clicked (one whose click does not close it); else "open".
QString enterOn(QDialog& dialog, QWidget* widget);

}  // namespace ks::test
