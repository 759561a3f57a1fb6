/*
 * A one-dimensional plot of mass data that asks its IMassPlotable source for the data by the
 * plot's id at each use and keeps none of it. draw paints an optional baseline, the trace as a
 * profile or as centroid sticks, and peak labels, all through m_plotter. write and read stream the
 * plot in blocks. read collects every value into locals and commits only after the whole stream
 * has read well. fitIntensityToHeight fits the vertical range to the points in the visible
 * horizontal ranges.
 */
#include "t1dmassplot.h"

#include <QPainter>

#include <cmath>

#include "tdatastream.h"

T1DMassPlot::T1DMassPlot(const QUuid& id, IMassPlotable* source)
    : T1DPlot(1, id), m_source(source), m_plotter(*this)
{
    axis2().labelSide = 2;
}

T1DMassPlot::T1DMassPlot(int kind, int traceStyle, const QUuid& id, IMassPlotable* source)
    : T1DMassPlot(id, source)
{
    m_kind = kind;
    m_traceStyle = traceStyle;
    // Centroid traces start with the baseline flag set, and profile traces start with no flags.
    setPlotFlags(traceStyle == Centroid ? TBasePlotProperties::Baseline : 0);
}

T1DMassPlot::~T1DMassPlot() = default;

void T1DMassPlot::draw(QPainter* painter)
{
    IMassPlotData* data = m_source ? m_source->plotData(id()) : nullptr;
    if (!data)
        return;
    // A kind or trace style outside the known values draws nothing, not even the baseline.
    if ((m_kind != Chromatogram && m_kind != Spectrum) || (m_traceStyle != Profile && m_traceStyle != Centroid))
        return;
    const bool baseline = properties().showBaseline() && m_traceStyle == Centroid;
    const bool gridOver = properties().gridOver();
    // Without gridOver the baseline is painted before the trace, which then covers it. With
    // gridOver it is painted last.
    if (baseline && !gridOver)
        m_plotter.drawBaseline(painter);
    const TValueArray x = data->values(0);
    const TValueArray y = data->values(1);
    const bool labels = m_peakProperties.peakFlags & TMSPeakProperties::LabelsVisible;
    // A chromatogram's peak labels keep clear of its trace.
    QVector<QRectF> trace;
    // Areas covered by the trace are collected only when chromatogram labels will need them.
    QVector<QRectF>* covered = labels && m_kind == Chromatogram ? &trace : nullptr;
    if (m_traceStyle == Profile)
        m_plotter.drawProfile(painter, x, y, covered);
    else
        m_plotter.drawCentroids(painter, x, y, covered);
    if (labels) {
        if (m_kind == Chromatogram) {
            QVector<TMSChromPeak> peaks;
            if (data->getChromatogramPeaks(peaks))
                m_plotter.drawChromatogramPeakLabels(painter, peaks, m_peakProperties, trace);
        } else {
            QVector<TMSPeak> peaks;
            if (data->getSpectrumPeaks(peaks))
                m_plotter.drawSpectrumPeakLabels(painter, peaks, m_peakProperties, data->getMaximumPeakIntensity());
        }
    }
    if (baseline && gridOver)
        m_plotter.drawBaseline(painter);
}

void T1DMassPlot::paintTitle(QPainter* painter)
{
    // Nothing is drawn when the title is hidden, when there is no source, or when the source
    // returns empty text.
    if (!m_titleProperties.visible || !m_source)
        return;
    const QString text = m_source->plotTitle(id(), m_titleProperties.format, m_titleProperties.decimals);
    if (!text.isEmpty())
        m_plotter.drawTitle(painter, text);
}

void T1DMassPlot::write(TDataStream& s) const
{
    T1DPlot::write(s);
    // The first block holds an empty inner block followed by the highlight. The second holds kind
    // and style as one byte each, then the peak and title properties. read expects the same order.
    s.beginBlock();
    s.beginBlock();
    s.endBlock();
    m_highlight.write(s);
    s.endBlock();
    s.beginBlock();
    s << static_cast<qint8>(m_kind) << static_cast<qint8>(m_traceStyle);
    m_peakProperties.write(s);
    m_titleProperties.write(s);
    s.endBlock();
}

void T1DMassPlot::read(TDataStream& s)
{
    // The base plot's part is read into a separate value and taken over only at the end.
    Stored part = stored();
    if (!readStored(s, part))
        return;
    TMSHighlightProperties highlight = m_highlight;
    // A block of size zero keeps the current highlight. Otherwise the empty inner block is skipped
    // before the highlight is read.
    if (s.readBlockSize() != 0) {
        s.skipBlock();
        if (!highlight.read(s))
            return;
    }
    // Current values are the defaults for a block of size zero.
    qint8 kind = static_cast<qint8>(m_kind), style = static_cast<qint8>(m_traceStyle);
    TMSPeakProperties peaks = m_peakProperties;
    TMSTitleProperties title = m_titleProperties;
    if (s.readBlockSize() != 0) {
        s >> kind >> style;
        if (!peaks.read(s) || !title.read(s))
            return;
    }
    // Nothing is committed until the stream reports success, so a stream that fails partway leaves
    // the plot as it was.
    if (!s.ok())
        return;
    takeStored(part);
    m_highlight = highlight;
    m_kind = kind;
    m_traceStyle = style;
    m_peakProperties = peaks;
    m_titleProperties = title;
}

void T1DMassPlot::fitIntensityToHeight()
{
    IMassPlotData* data = m_source ? m_source->plotData(id()) : nullptr;
    if (!data)
        return;
    const TValueRangeList shown = segments1().intersected(axis1().visibleFrom, axis1().visibleTo);
    const TValueArray x = data->values(0);
    const TValueArray y = data->values(1);
    // Only the common prefix of both arrays is examined.
    const int n = (x.isEmpty() || y.isEmpty()) ? 0 : std::min(x.count, y.count);
    double lo = 0, hi = 0;
    bool found = false;
    // Every point whose x lies in a shown range counts, the first one of a
    // range included; the earliest extreme wins.
    for (int i = 0; i < n; ++i) {
        const double v = y.at(i);
        if (!std::isfinite(v) || !std::isfinite(x.at(i)))
            continue;
        // An empty list of shown ranges lets every finite point count.
        if (!shown.isEmpty() && !shown.contains(x.at(i)))
            continue;
        if (!found) {
            lo = hi = v;
            found = true;
            continue;
        }
        if (v < lo)
            lo = v;
        if (v > hi)
            hi = v;
    }
    if (!found)
        return;
    // Example: values 10 to 110 give a margin of 10 and a range of 0 to 120. A flat trace gets no
    // margin.
    const double margin = (hi - lo) * 0.1;
    // Fitted to what is shown: a full zoom out still shows everything.
    narrowFullRange(2, lo - margin, hi + margin);
    // The axis is then shown over its whole narrowed range.
    axis2().showFullRange();
}
