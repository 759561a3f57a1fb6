/*
 * A push button shows the name of its current colour and, when toggled on, opens a popup frame of
 * colour cells in a grid, followed by a three-dot cell that opens a colour dialog when enabled.
 * The picker owns the popup. A click, or Space/Return/Enter on a cell, or a colour chosen in the
 * dialog makes the popup emit selected, which the picker turns into setCurrentColor and
 * colorChanged. The popup's hid signal unchecks the button and gives it focus back. Picker and
 * popup each keep their own lastSelected colour. The popup's widgetAt map mirrors the grid row by
 * row, so keyboard navigation can find cells by row and column.
 */
#include "qtcolorpicker.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopWidget>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

#include "dialogfit.h"

namespace {

QPen thinPen(const QColor& color)
{
    return QPen(color, 0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
}

bool isArrowKey(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

bool isPressKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

}  // namespace

// ---------------------------------------------------------------- picker

QtColorPicker::QtColorPicker(QWidget* parent, int columns, bool enableColorDialog)
    : QPushButton(parent), colorDialog(enableColorDialog)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    setAutoDefault(false);
    setAutoFillBackground(true);
    // Being checkable makes a click emit toggled, which opens the popup. popupClosed unchecks the
    // button so the next click toggles it on again.
    setCheckable(true);
    setText(tr("Black"));
    // Matches the "Black" text above. The first insertColor replaces both.
    lastSelected = Qt::black;
    popup = new ColorPickerPopup(columns, enableColorDialog, this);
    connect(popup, &ColorPickerPopup::selected, this, &QtColorPicker::setCurrentColor);
    connect(popup, &ColorPickerPopup::hid, this, &QtColorPicker::popupClosed);
    connect(this, &QPushButton::toggled, this, &QtColorPicker::buttonPressed);
}

QtColorPicker::~QtColorPicker() = default;

void QtColorPicker::insertColor(const QColor& color, const QString& text, int index)
{
    popup->insertColor(color, text, index);
    // Only the first inserted colour becomes the shown one; later inserts leave the text and
    // lastSelected alone.
    if (!firstInserted) {
        lastSelected = color;
        setText(text);
        firstInserted = true;
    }
}

void QtColorPicker::setCurrentColor(const QColor& color)
{
    // Re-choosing the current colour, or an invalid one, returns here, so colorChanged is not
    // emitted and the popup is not hidden by this call.
    if (color == lastSelected || !color.isValid())
        return;
    ColorPickerItem* item = popup->findItem(color);
    // A colour not in the grid is appended as a "Custom" cell. The popup's insertColor creates a
    // cell whenever none matches, so the second lookup finds it.
    if (!item) {
        insertColor(color, tr("Custom"), -1);
        item = popup->findItem(color);
    }
    lastSelected = color;
    setText(item->text());
    popup->hide();
    repaint();
    item->setSelected(true);
    item->update();
    emit colorChanged(color);
}

void QtColorPicker::buttonPressed(bool toggled)
{
    // Only toggling on opens the popup. Toggling off comes from popupClosed and does nothing here.
    if (toggled)
        showPopup();
}

void QtColorPicker::popupClosed()
{
    setChecked(false);
    setFocus(Qt::OtherFocusReason);
}

void QtColorPicker::showPopup()
{
    // Clamps the popup inside the desktop geometry. For example, with a desktop 1920 wide, a popup
    // 200 wide and a button at x 1800, 1920 < 2000, so x becomes 1720.
    const QRect desktop = QApplication::desktop()->geometry();
    QPoint pos = mapToGlobal(rect().bottomLeft());
    const QSize size = popup->sizeHint();
    if (pos.x() < desktop.left())
        pos.setX(desktop.left());
    if (pos.y() < desktop.top())
        pos.setY(desktop.top());
    if (desktop.width() < pos.x() + size.width())
        pos.setX(desktop.width() - size.width());
    // If the popup would run past the desktop's bottom, it is lifted. With bottom 1079, height 150
    // and y 1000, y becomes 929.
    if (pos.y() + size.height() > desktop.bottom())
        pos.setY(desktop.bottom() - size.height());
    popup->move(pos);
    // The current colour's cell is marked before showing, so showEvent gives it focus.
    if (ColorPickerItem* item = popup->findItem(lastSelected)) {
        item->setSelected(true);
        item->update();
    }
    clearFocus();
    update();
    // The popup takes focus, so arrow and press keys reach its keyPressEvent.
    popup->setFocus(Qt::OtherFocusReason);
    popup->show();
}

// ---------------------------------------------------------------- popup

ColorPickerPopup::ColorPickerPopup(int width, bool withColorDialog, QWidget* parent)
    : QFrame(parent, Qt::Popup), columns(width)
{
    setFrameStyle(QFrame::StyledPanel);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    if (withColorDialog) {
        // The same fixed 24×21 size as a ColorPickerItem, so the three-dot cell fits the grid.
        moreButton = new ColorPickerButton(this);
        moreButton->setFixedSize(24, 21);
        moreButton->setFrameRect(QRect(2, 2, 20, 17));
        connect(moreButton, &ColorPickerButton::clicked, this, &ColorPickerPopup::getColorFromDialog);
    }
    rebuildGrid();
}

QWidget* ColorPickerPopup::cellWidget(int row, int column) const
{
    // An absent row or column yields nullptr, so the navigation code can probe past the last
    // partial row without checks.
    return widgetAt.value(row).value(column, nullptr);
}

ColorPickerItem* ColorPickerPopup::findItem(const QColor& color) const
{
    // Returns the first cell whose colour compares equal, or nullptr if none does.
    for (ColorPickerItem* item : items)
        if (item->color() == color)
            return item;
    return nullptr;
}

void ColorPickerPopup::rebuildGrid()
{
    widgetAt.clear();
    int c = columns;
    // Example: 10 cells give ceil(3.16) = 4 columns, filling rows of 4, 4 and 2, with the
    // three-dot cell at row 2, column 2.
    if (c == -1)
        c = int(std::ceil(std::sqrt(float(items.size()))));
    if (c < 1)
        c = 1;  // no items yet: the three-dot cell alone
    // A widget holds one layout at a time, so the old one is deleted before the new one is made.
    // Deleting a layout does not delete its widgets, and the cells are re-added below.
    delete grid;
    grid = new QGridLayout(this);
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(0);
    int row = 0;
    int col = 0;
    for (ColorPickerItem* item : items) {
        grid->addWidget(item, row, col);
        widgetAt[row][col] = item;
        if (++col == c) {
            ++row;
            col = 0;
        }
    }
    // The three-dot cell always follows the last colour cell, in the next free position.
    if (moreButton) {
        grid->addWidget(moreButton, row, col);
        widgetAt[row][col] = moreButton;
    }
    updateGeometry();
}

void ColorPickerPopup::insertColor(const QColor& color, const QString& text, int index)
{
    ColorPickerItem* existing = findItem(color);
    // The popup's own lastSelected decides which cell loses its selection mark.
    ColorPickerItem* previous = findItem(lastSelected);
    // A colour already present only moves focus and the selection mark to its cell. No cell is
    // added and lastSelected is left as it was.
    if (existing) {
        if (previous && previous != existing) {
            previous->setSelected(false);
            previous->update();
        }
        existing->setFocus();
        existing->setSelected(true);
        existing->update();
        return;
    }
    auto* item = new ColorPickerItem(color, text, this);
    // A new cell takes the selection and lastSelected only when no cell matches lastSelected, as
    // for the first insert.
    if (previous) {
        previous->setSelected(false);
        previous->update();
    } else {
        item->setSelected(true);
        item->update();
        lastSelected = color;
    }
    item->setFocus();
    connect(item, &ColorPickerItem::selected, this, &ColorPickerPopup::updateSelected);
    // A negative or too-large index appends.
    if (index < 0 || index > items.size())
        index = items.size();
    items.insert(index, item);
    // Every later cell shifts position, so the whole grid and widgetAt are rebuilt.
    rebuildGrid();
    update();
}

void ColorPickerPopup::unselectAllBut(QWidget* keep)
{
    // Walks widgetAt, where the qobject_cast skips the three-dot cell.
    for (const auto& row : widgetAt)
        for (QWidget* w : row)
            if (auto* item = qobject_cast<ColorPickerItem*>(w); item && item != keep) {
                item->setSelected(false);
                item->update();
            }
}

void ColorPickerPopup::updateSelected()
{
    // The sender already set its own mark in mouseReleaseEvent, so every other cell is cleared.
    unselectAllBut(qobject_cast<QWidget*>(sender()));
    if (auto* item = qobject_cast<ColorPickerItem*>(sender())) {
        lastSelected = item->color();
        emit selected(item->color());
    }
    // Hiding runs hideEvent, which emits hid and so unchecks the picker.
    hide();
}

void ColorPickerPopup::getColorFromDialog()
{
    const QColor c =
        lumatra::getFittedColor(QColor::fromRgba(lastSelected.rgba()), this, QColorDialog::ShowAlphaChannel);
    if (!c.isValid())
        return;  // cancelled
    // Adds a "Custom" cell, or only selects an existing one. The popup stays open here; the
    // picker's setCurrentColor hides it when the colour differs from the picker's own.
    insertColor(c, tr("Custom"), -1);
    lastSelected = c;
    emit selected(c);
}

void ColorPickerPopup::keyPressEvent(QKeyEvent* e)
{
    // With no focused cell, navigation starts from row 0, column 0.
    int row = 0;
    int col = 0;
    bool found = false;
    for (int r = 0; r < grid->rowCount() && !found; ++r)
        for (int k = 0; k < grid->columnCount() && !found; ++k)
            if (QWidget* w = cellWidget(r, k); w && w->hasFocus()) {
                row = r;
                col = k;
                found = true;
            }
    // The counts come from the layout, so cells in the last, partial row may be null.
    const int rows = grid->rowCount();
    const int cols = grid->columnCount();
    switch (e->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto* item = qobject_cast<ColorPickerItem*>(cellWidget(row, col))) {
            item->setSelected(true);
            item->update();
            unselectAllBut(item);
            lastSelected = item->color();
            emit selected(item->color());
            hide();
        }
        break;
    case Qt::Key_Escape:
        hide();
        break;
    case Qt::Key_Left:
        // Left at column 0 wraps to the last column of the row above.
        if (col > 0) {
            --col;
        } else if (row > 0) {
            --row;
            col = cols - 1;
        }
        break;
    case Qt::Key_Right:
        // Right stops at an empty cell and wraps to column 0 of the next row.
        if (col < cols - 1 && cellWidget(row, col + 1)) {
            ++col;
        } else if (row < rows - 1) {
            ++row;
            col = 0;
        }
        break;
    case Qt::Key_Up:
        // Up on the top row jumps to column 0.
        if (row > 0)
            --row;
        else
            col = 0;
        break;
    case Qt::Key_Down:
        // Moving down into a shorter last row lands on that row's last filled cell. Example: 4
        // columns, a last row of 2 cells, starting at row 0, column 3. Column 3 below is null, the
        // scan finds column 2 empty, and focus goes to column 1.
        if (row < rows - 1) {
            if (cellWidget(row + 1, col)) {
                ++row;
            } else {
                for (int i = 1; i < cols; ++i)
                    if (!cellWidget(row + 1, i)) {
                        ++row;
                        col = i - 1;
                        break;
                    }
            }
        }
        break;
    default:
        QFrame::keyPressEvent(e);
        break;
    }
    // Runs for every key. Keys that leave row and column unchanged just refocus the same cell.
    if (QWidget* w = cellWidget(row, col))
        w->setFocus(Qt::OtherFocusReason);
}

void ColorPickerPopup::showEvent(QShowEvent* e)
{
    bool found = false;
    // Searches column by column. The first selected cell gets focus; otherwise the first cell
    // does, or the popup itself when there are no cells.
    for (int k = 0; k < grid->columnCount() && !found; ++k)
        for (int r = 0; r < grid->rowCount() && !found; ++r)
            if (auto* item = qobject_cast<ColorPickerItem*>(cellWidget(r, k)); item && item->isSelected()) {
                item->setFocus(Qt::OtherFocusReason);
                found = true;
            }
    if (!found) {
        if (!items.isEmpty() && cellWidget(0, 0))
            cellWidget(0, 0)->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    }
    QFrame::showEvent(e);
}

void ColorPickerPopup::hideEvent(QHideEvent* e)
{
    // hid is emitted before the base handler, so the picker unchecks itself on every hide.
    setFocus(Qt::OtherFocusReason);
    emit hid();
    QFrame::hideEvent(e);
}

void ColorPickerPopup::mouseReleaseEvent(QMouseEvent* e)
{
    // A release outside the popup's rectangle closes it.
    if (!rect().contains(e->pos()))
        hide();
}

// ---------------------------------------------------------------- cells

ColorPickerItem::ColorPickerItem(const QColor& color, const QString& text, QWidget* parent)
    : QFrame(parent), c(color), t(text)
{
    setToolTip(t);
    setFixedWidth(24);
    setFixedHeight(21);
}

void ColorPickerItem::setColor(const QColor& color, const QString& text)
{
    c = color;
    t = text;
    setToolTip(t);
    update();
}

void ColorPickerItem::mousePressEvent(QMouseEvent*)
{
    // Press and move only move focus. A cell is selected on release.
    setFocus(Qt::OtherFocusReason);
    update();
}

void ColorPickerItem::mouseMoveEvent(QMouseEvent*)
{
    setFocus(Qt::OtherFocusReason);
    update();
}

void ColorPickerItem::mouseReleaseEvent(QMouseEvent*)
{
    // The mark is set before emitting, so the popup's unselectAllBut keeps this cell selected.
    sel = true;
    emit selected();
}

void ColorPickerItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    const int h = height();
    // For a 24×21 cell: a gray ring at (1,1) when selected, a black frame at (3,3), a 16×13 swatch
    // from (4,4), and an outer black frame when focused.
    if (sel) {
        p.setPen(thinPen(Qt::gray));
        p.drawRect(1, 1, w - 3, h - 3);
    }
    p.setPen(thinPen(Qt::black));
    p.drawRect(3, 3, w - 7, h - 7);
    p.fillRect(QRect(4, 4, w - 8, h - 8), QBrush(c));
    if (hasFocus()) {
        p.setPen(thinPen(Qt::black));
        p.drawRect(0, 0, w - 1, h - 1);
    }
}

ColorPickerButton::ColorPickerButton(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel);
}

void ColorPickerButton::mousePressEvent(QMouseEvent*)
{
    // Press shows the frame sunken; release raises it and emits clicked.
    setFrameShadow(QFrame::Sunken);
    update();
}

void ColorPickerButton::mouseMoveEvent(QMouseEvent*)
{
    setFocus();
    update();
}

void ColorPickerButton::mouseReleaseEvent(QMouseEvent*)
{
    setFrameShadow(QFrame::Raised);
    repaint();
    emit clicked();
}

void ColorPickerButton::keyPressEvent(QKeyEvent* e)
{
    if (isArrowKey(e->key())) {
        // Arrow keys go to the popup, whose keyPressEvent finds this focused button through
        // widgetAt and moves on from it.
        QApplication::sendEvent(parentWidget(), e);
    } else if (isPressKey(e->key())) {
        // Space, Return and Enter behave like a mouse press and release.
        setFrameShadow(QFrame::Sunken);
        update();
    } else {
        QFrame::keyPressEvent(e);
    }
}

void ColorPickerButton::keyReleaseEvent(QKeyEvent* e)
{
    if (isArrowKey(e->key())) {
        QApplication::sendEvent(parentWidget(), e);
    } else if (isPressKey(e->key())) {
        setFrameShadow(QFrame::Raised);
        repaint();
        emit clicked();
    } else {
        QFrame::keyReleaseEvent(e);
    }
}

void ColorPickerButton::focusInEvent(QFocusEvent* e)
{
    // Both focus changes reset the frame to raised, so a press whose release never arrives does
    // not leave it sunken.
    setFrameShadow(QFrame::Raised);
    update();
    QFrame::focusInEvent(e);
}

void ColorPickerButton::focusOutEvent(QFocusEvent* e)
{
    setFrameShadow(QFrame::Raised);
    update();
    QFrame::focusOutEvent(e);
}

void ColorPickerButton::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    const QRect r = contentsRect();
    p.fillRect(r, palette().button());
    // The three dots, 4 pixels apart around the centre, shift one pixel down and right while
    // sunken.
    const int o = frameShadow() == QFrame::Sunken ? 1 : 0;
    const int cx = (r.left() + r.right()) / 2;
    const int cy = (r.top() + r.bottom()) / 2;
    p.setPen(QPen(palette().buttonText(), 1.0));
    p.drawPoint(cx - 4 + o, cy + o);
    p.drawPoint(cx + o, cy + o);
    p.drawPoint(cx + 4 + o, cy + o);
    if (hasFocus()) {
        p.setPen(thinPen(Qt::black));
        p.drawRect(0, 0, width() - 1, height() - 1);
    }
}
