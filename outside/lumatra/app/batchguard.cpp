#include "batchguard.h"

#include "sayline.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>

namespace lumatra {

BatchGuard::BatchGuard()
{
    // Modal dialogs run their own event loops, in which the timer still fires.
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &BatchGuard::check);
    m_timer.start();
}

void BatchGuard::check()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    ++m_closed;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // A box's text may hold names and stored values, and runs over
        // lines: on standard error it is one line (sayLine).
        sayLine(QStringLiteral("batch run: closed the box \"%1\": %2").arg(box->windowTitle(), box->text()));
        QAbstractButton* button = box->escapeButton();
        if (!button && box->buttons().size() == 1)
            button = box->buttons().first();
        if (button)
            button->click();
        else
            box->reject();
        return;
    }
    sayLine(QStringLiteral("batch run: cancelled the dialog \"%1\"").arg(modal->windowTitle()));
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

}  // namespace lumatra
