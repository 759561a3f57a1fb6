// A data source with a little of everything, for stored plots painted
// outside the tests: a 40-point trace that the centroid style draws as
// sticks, spectrum and chromatogram peaks, and (where asked) gaps.
#pragma once

#include <limits>
#include <vector>

#include "imassplotable.h"
#include "tdatastream.h"
#include "tmassdataobj.h"

// Holds fixed data: 40 points with x from 0 to 97.5 in steps of 2.5. The y values follow 100 × (i
// % 11), so they climb 0, 100, …, 1000 and restart every 11 points.
class SmallTraceData : public IMassPlotData {
public:
    explicit SmallTraceData(bool gaps)
    {
        for (int i = 0; i < 40; ++i) {
            xs.push_back(i * 2.5);
            // With gaps, each index where i % 7 == 3 (3, 10, 17, 24, 31, 38) gets NaN, which is
            // six of the 40 y values. The spectrum peak on the next line still uses the finite
            // value for those points.
            ys.push_back(gaps && i % 7 == 3 ? std::numeric_limits<double>::quiet_NaN() : 100.0 * (i % 11));
            peaks.append(TMSPeak(QPointF(i * 2.5, 100.0 * (i % 11))));
        }
        // Both chromatogram peaks come from this one template. The first has start and end at the
        // same x of 40. The second's start at −10 and end at 120 lie outside the 0–100 x range
        // reported by getMinimumX and getMaximumX.
        TMSChromPeak c;
        c.position = QPointF(50, 900);
        c.start = QPointF(40, 10);
        c.end = QPointF(40, 20);
        c.height = 800;
        chromPeaks = {c, c};
        chromPeaks[1].start = QPointF(-10, 5);
        chromPeaks[1].end = QPointF(120, 1);
    }
    TValueArray values(int axis) const override
    {
        // Axis 0 gives the x values and axis 1 the y values. Any other axis gives an empty
        // TValueArray.
        return axis == 0 ? valueArrayOf(xs) : axis == 1 ? valueArrayOf(ys) : TValueArray();
    }
    // Returns a default-constructed TDataRange for every axis.
    TDataRange fullRange(int) const override { return {}; }
    bool getSpectrumPeaks(QVector<TMSPeak>& out) const override
    {
        out = peaks;
        return true;
    }
    bool getChromatogramPeaks(QVector<TMSChromPeak>& out) const override
    {
        out = chromPeaks;
        return true;
    }
    // 1000 equals getMaximumY and the highest finite y, reached where i % 11 == 10.
    double getMaximumPeakIntensity() const override { return 1000; }
    QString description() const override { return QString(); }
    int getInjectionIndex() const override { return 0; }
    int getFunctionIndex() const override { return 0; }
    int getTraceIndex() const override { return -1; }
    double getMinimumX() const override { return 0; }
    double getMaximumX() const override { return 100; }
    double getMinimumY() const override { return 0; }
    double getMaximumY() const override { return 1000; }
    TValueArray getXValues() const override { return valueArrayOf(xs); }
    TValueArray getYValues() const override { return valueArrayOf(ys); }
    void write(TDataStream&) const override {}
    void read(TDataStream&) override {}

private:
    std::vector<double> xs, ys;
    QVector<TMSPeak> peaks;
    QVector<TMSChromPeak> chromPeaks;
};

// Every plot id names the same data.
class SmallTraceSource : public IMassPlotable {
public:
    explicit SmallTraceSource(bool gaps) : data(gaps) {}
    // Every id returns the same member data, so all plots read from one source share its values.
    IMassPlotData* plotData(const QUuid&) override { return &data; }
    // The title is the first 64 characters of the format at most; the int argument is ignored.
    QString plotTitle(const QUuid&, const QString& format, int) override { return format.left(64); }
    SmallTraceData data;
};
