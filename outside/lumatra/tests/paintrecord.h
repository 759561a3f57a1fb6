// A paint device of the page's resolution (300 per inch) that keeps what is
// painted on it instead of pixels: each text drawn (its text, where its
// baseline starts, the font's size in the device's units), each rectangle
// filled, each line and each filled polygon drawn, in device coordinates. Tests compare two drawings of
// the same thing with it, or read the size a text was drawn at.
#pragma once

#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextItem>

#include <cmath>
#include <memory>

namespace painttest {

struct DrawnText {
    QString text;
    QPointF baseline;
    double pixelSize = 0;  // the font's size in device units
    QString family;
    int weight = 0;
};

struct DrawnLine {
    QLineF line;
    Qt::PenStyle style = Qt::SolidLine;
};

struct DrawnRect {
    QRectF rect;
    QColor color;
};

class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyBrush)
            m_brush = state.brush();
        if (state.state() & DirtyPen)
            m_pen = state.pen();
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        const QFont font = item.font();
        // A point size is as large on the page as on paper: 300 / 72 units
        // a point.
        const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 300 / 72;
        // The painter's scale applies to the text as to everything else.
        const double scale = std::sqrt(std::abs(m_transform.determinant()));
        texts << DrawnText{item.text(), m_transform.map(p), size * scale, font.family(), font.weight()};
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            if (m_brush.style() != Qt::NoBrush)
                fills << DrawnRect{m_transform.mapRect(rects[i]), m_brush.color()};
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { ++pixmaps; }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { ++pixmaps; }
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            this->lines << DrawnLine{m_transform.map(lines[i]), m_pen.style()};
    }
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        if (mode == PolylineMode || m_brush.style() == Qt::NoBrush)
            return;
        QPolygonF polygon;
        for (int i = 0; i < count; ++i)
            polygon << m_transform.map(points[i]);
        polygons << polygon;
    }

    QList<DrawnText> texts;
    QList<DrawnRect> fills;
    QList<DrawnLine> lines;
    QList<QPolygonF> polygons;  // filled
    int pixmaps = 0;

private:
    QBrush m_brush;
    QPen m_pen;
    QTransform m_transform;
};

class RecordingDevice : public QPaintDevice {
public:
    RecordingDevice() : m_engine(std::make_unique<RecordingEngine>()) {}
    QPaintEngine* paintEngine() const override { return m_engine.get(); }
    RecordingEngine& drawn() { return *m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        constexpr int kSide = 100000;
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            return kSide;
        case PdmWidthMM:
        case PdmHeightMM:
            return int(kSide * 25.4 / 300);
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 300;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    std::unique_ptr<RecordingEngine> m_engine;
};

}  // namespace painttest
