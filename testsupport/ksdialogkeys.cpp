/*
 * Drives a QDialog with key presses through QTest and answers what happened as short strings.
 * showActive runs first in each entry point, since key clicks are sent to the application's focus
 * widget. tabOrder walks Tab from the focused widget. enterOn presses Return while a timer closes
 * any modal window that opens and button clicks are recorded. It then ranks an opened window
 * before the dialog's own state.
 */
#include "ksdialogkeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace ks::test {

namespace {

void showActive(QDialog& dialog)
{
    if (!dialog.isVisible())
        dialog.show();
    // The dialog is made active as well as shown, so that focusWidget answers a widget of this
    // dialog. A failure is only warned about, so the following steps may find no focus.
    QApplication::setActiveWindow(&dialog);
    if (!QTest::qWaitForWindowActive(&dialog))
        qWarning("the dialog did not become active");
}

}  // namespace

QString widgetName(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("(none)");
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        const QString parent = widget->parentWidget() ? widget->parentWidget()->objectName() : QString();
        // A button without a parent widget gives its text after a leading '/'.
        return parent + QLatin1Char('/') + button->text().remove(QLatin1Char('&'));
    }
    return QString::fromLatin1(widget->metaObject()->className());
}

QStringList tabOrder(QDialog& dialog)
{
    showActive(dialog);
    QStringList names;
    QWidget* first = QApplication::focusWidget();
    if (!first)
        return names;
    QWidget* current = first;
    // The 100-step cap ends the walk when Tab never comes back to the first widget, for example
    // when focus cycles among other widgets.
    for (int i = 0; i < 100; ++i) {
        names << widgetName(current);
        QTest::keyClick(current, Qt::Key_Tab);
        current = QApplication::focusWidget();
        // Also stops when focus is lost. The first widget is not listed twice, so a ring of three
        // widgets gives three names.
        if (!current || current == first)
            break;
    }
    return names;
}

QString enterOn(QDialog& dialog, QWidget* widget)
{
    showActive(dialog);
    // -1 is neither Accepted (1) nor Rejected (0), so an Accepted result read at the end was set
    // after this point.
    dialog.setResult(-1);
    widget->setFocus(Qt::TabFocusReason);
    QString opened;
    // A modal window the key opens runs its own event loop: closed from it.
    QTimer watch;
    // The 10 ms timer fires inside the nested event loop of a modal exec, from which keyClick
    // would not otherwise return. Only the first modal's title is kept.
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == &dialog)
            return;
        if (opened.isEmpty())
            opened = QStringLiteral("opened ") + modal->windowTitle();
        if (auto* d = qobject_cast<QDialog*>(modal))
            d->reject();
        else
            modal->close();
    });
    watch.start(10);
    QString clicked;
    QList<QMetaObject::Connection> connections;
    for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
        connections << QObject::connect(b, &QAbstractButton::clicked, [&clicked, b]() {
            if (clicked.isEmpty())
                clicked = QStringLiteral("clicked ") + widgetName(b);
        });
    // Return goes to whatever holds focus after setFocus, and falls back to the widget when no
    // widget has focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : widget, Qt::Key_Return);
    watch.stop();
    for (const QMetaObject::Connection& c : connections)
        QObject::disconnect(c);
    // An opened window is answered first, ahead of whatever closing it as cancelled did to the
    // dialog.
    if (!opened.isEmpty())
        return opened;
    if (dialog.isVisible())
        return clicked.isEmpty() ? QStringLiteral("open") : clicked;
    return dialog.result() == QDialog::Accepted ? QStringLiteral("accepted") : QStringLiteral("rejected");
}

}  // namespace ks::test
