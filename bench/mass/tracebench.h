// Shared by the benchmarks that paint mass traces: a paint device that
// keeps the lines handed to drawLines (the floors draw what the painter
// drew, grabbed once beforehand), a painter over axes of its own into an
// image, and a data array view of a vector.
#pragma once

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QVector>

#include <functional>
#include <vector>

#include "t1dmassplotter.h"
#include "tmassdataobj.h"

namespace tracebench {

// A 1600 x 1000 device that keeps the lines drawn into it.
class LineGrabber : public QPaintDevice {
public:
    class Engine : public QPaintEngine {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawLines(const QLineF* lines, int count) override
        {
            for (int i = 0; i < count; ++i)
                grabbed.append(lines[i]);
        }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem&) override {}
        Type type() const override { return QPaintEngine::User; }
        QVector<QLineF> grabbed;
    };
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const QVector<QLineF>& lines() const { return m_engine.grabbed; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return 1600;
        case PdmHeight: return 1000;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return 1 * QPaintDevice::devicePixelRatioFScale();
        default: return 1000;
        }
    }

private:
    mutable Engine m_engine;
};

// The lines a painting hands the painter.
inline QVector<QLineF> grab(const std::function<void(QPainter*)>& paint)
{
    LineGrabber g;
    QPainter p(&g);
    paint(&p);
    p.end();
    return g.lines();
}

// A free-standing mass painter over axes of its own, painting into a
// 1600 x 1000 image: x over from..to, intensities over 0..top, the plot
// area inside a margin, no title.
struct Canvas {
    TPlotAxis x{0}, y{1};
    TValueRangeList sx, sy;
    T1DPlotProperties look;
    TMSTitleProperties title;
    T1DMassPlotter plotter{QRectF(0, 0, 1600, 1000), &x, &y, &sx, &sy, &look, &title};
    std::vector<double> xs, ys;
    QImage image{1600, 1000, QImage::Format_ARGB32_Premultiplied};

    void setRanges(double from, double to, double top)
    {
        title.visible = false;
        x.setFullRange(from, to);
        x.showFullRange();
        sx.set(TValueRange(from, to));
        y.setFullRange(0, top);
        y.showFullRange();
        sy.set(TValueRange(0, top));
        plotter.setFixedPlotArea(QRectF(120, 60, 1440, 840));
        image.fill(Qt::white);
    }
};

}  // namespace tracebench
