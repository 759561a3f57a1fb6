/*
 * A label and button row for choosing a font. The label shows the chosen font's family, drawn in
 * that font, and pressing the button opens lumatra::getFittedFont. m_font keeps its point size
 * unscaled. Sizes are multiplied by scale() for showing and for the dialog, and divided by it
 * again when a font comes back.
 */
#include "wfontwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "dialogfit.h"

WFontWidget::WFontWidget(QWidget* parent) : QWidget(parent)
{
    m_button = new QPushButton(tr("Font..."));
    m_label = new QLabel(tr("Font:"));
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    layout->addWidget(m_button);
    setLayout(layout);
    connect(m_button, &QPushButton::pressed, this, &WFontWidget::showFontDialog);
}

// Example: 150 dpi gives 0.5, 300 dpi gives 1 and 600 dpi gives 2.
float WFontWidget::scaleFor(int physicalDpiX)
{
    // A device without a resolution would divide by zero when scaling back.
    return physicalDpiX > 0 ? float(physicalDpiX / 300.0) : 1.0f;
}

void WFontWidget::setCurrentFont(const QFont& font)
{
    m_font = font;
    QFont shown(font);
    // Only the label's copy is scaled. m_font keeps the size it was given.
    shown.setPointSize(qRound(font.pointSizeF() * scale()));
    m_label->setFont(shown);
    m_label->setText(font.family());
}

void WFontWidget::setColor(const QColor& color)
{
    QPalette palette = m_label->palette();
    palette.setBrush(QPalette::All, QPalette::WindowText, QBrush(color, Qt::SolidPattern));
    m_label->setPalette(palette);
}

void WFontWidget::showFontDialog()
{
    const float s = scale();
    QFont initial(m_font);
    initial.setPointSize(qRound(m_font.pointSize() * s));
    bool ok = false;
    QFont result = lumatra::getFittedFont(&ok, initial, nullptr);
    // A font equal to the one offered changes nothing. Otherwise the size is divided by the same
    // scale used to offer it, and the font is kept only if the dialog reported ok.
    if (result != initial) {
        result.setPointSize(qRound(result.pointSize() / s));
        if (ok)
            setCurrentFont(result);
    }
}
