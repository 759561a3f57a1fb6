// T1DMassPlotter: peak labels, their layout, and the wedges and baselines
// of chromatogram peaks.
#include "t1dmassplotter.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "massutils.h"

namespace {

// Label decimals as stored are any int32: Qt would pad to any size.
int labelDecimals(int32_t decimals)
{
    return std::clamp<int32_t>(decimals, 0, TBasePlotter::kMaxDecimals);
}

// The shape of a label text of digits: per line, the digits of the whole
// part, the decimals after a point (0: no point), and on the second line a
// closing percent sign.
struct TTextShape {
    int lines = 1;
    int whole[2] = {};
    int decimals[2] = {};
    bool percent = false;
    // All of it in one word (whole digits up to 15, decimals up to 32).
    uint32_t key() const
    {
        uint32_t k = uint32_t(lines) | uint32_t(whole[0]) << 2 | uint32_t(decimals[0]) << 6;
        if (lines == 2)
            k |= uint32_t(whole[1]) << 12 | uint32_t(decimals[1]) << 16 | uint32_t(percent) << 22;
        return k;
    }
};

// The whole digits of QString::number(v, 'f', decimals) where they follow
// from v alone: a positive double (or +0) below 1e15 that rounding to the
// decimals carries to no further digit (with a unit of the last decimal
// and 1e-12 of the power of ten to spare, whatever the rounding); else 0.
// The stretch of values of the last count is asked first: a spectrum's
// values run on with as many digits by the thousand.
class TFixedDigits {
public:
    static constexpr int kMost = 15;
    explicit TFixedDigits(int decimals)
    {
        const double unit = std::pow(10.0, -decimals);
        for (int w = 1; w <= kMost; ++w)
            m_below[size_t(w)] = kPow10[size_t(w)] * (1 - 1e-12) - unit;
    }
    [[gnu::always_inline]] int operator()(double v)
    {
        // +0 lies in the stretch of one digit, -0 in none.
        if (v >= m_from && v < m_to && !(v == 0 && std::signbit(v)))
            return m_digits;
        return count(v);
    }

private:
    int count(double v)
    {
        if (!(v >= 0) || std::signbit(v))
            return 0;
        int w = 1;
        while (w < kMost && v >= kPow10[size_t(w)])
            ++w;
        if (!(v < m_below[size_t(w)]))
            return 0;
        m_digits = w;
        m_from = w == 1 ? 0.0 : kPow10[size_t(w - 1)];
        m_to = m_below[size_t(w)];
        return w;
    }

    double m_from = 0, m_to = 0;  // the stretch of m_digits
    int m_digits = 0;
    // Powers of ten, each a double exactly.
    static constexpr std::array<double, kMost + 1> kPow10 = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::array<double, kMost + 1> m_below{};
};

class TSpecPeakLabels final : public T1DMassPlotter::TPeakLabels {
public:
    TSpecPeakLabels(const T1DMassPlotter& plotter, const QVector<TMSPeak>& peaks,
                    const TMSPeakProperties& properties, const double& maximumIntensity)
        : TPeakLabels(plotter, properties), m_peaks(peaks), m_maximum(maximumIntensity)
    {
    }
    int count() const override { return m_peaks.size(); }
    bool position(int i, QPointF& point) const override { return devicePoint(m_peaks.at(i).position, point); }
    bool isHidden(int i) const override { return m_peaks.at(i).attribute & 1; }
    bool isWeaker(int i, int j) const override { return m_peaks.at(j).position.y() > m_peaks.at(i).position.y(); }
    int lineCount(int) const override { return secondLineCount(); }
    int leastLength(int i) const override { return firstLineLength(m_peaks.at(i).position.x()); }
    // What the layout reads straight from the peaks.
    using Peak = TMSPeak;
    const QVector<Peak>& peaks() const { return m_peaks; }
    // leastLength of a peak whose x has that many whole digits.
    int leastLengthOfDigits(int digits) const { return digits + decimalsLength(); }
    int firstDecimals() const { return labelDecimals(m_properties.decimals); }
    int secondDecimals() const { return labelDecimals(m_properties.secondLineDecimals); }
    // The shape of text(i) of the peak, where the numbers tell it.
    bool shape(const Peak& peak, TFixedDigits& first, TFixedDigits& second, TTextShape& s) const
    {
        const QPointF& p = peak.position;
        s.whole[0] = first(p.x());
        s.decimals[0] = firstDecimals();
        const int flags = m_properties.peakFlags;
        s.lines = flags & TMSPeakProperties::SecondLineMask ? 2 : 1;
        if (s.lines == 1 || !s.whole[0])
            return s.whole[0] != 0;
        s.percent = (flags & TMSPeakProperties::SecondLineAbundance) &&
                    !(flags & TMSPeakProperties::SecondLineIntensity);
        s.whole[1] = second(s.percent ? p.y() / m_maximum * 100.0 : p.y());
        s.decimals[1] = secondDecimals();
        return s.whole[1] != 0;
    }
    QString text(int i) const override
    {
        const QPointF& p = m_peaks.at(i).position;
        const int flags = m_properties.peakFlags;
        if ((flags & TMSPeakProperties::SecondLineAbundance) && !(flags & TMSPeakProperties::SecondLineIntensity))
            return labelText(p.x(), true, p.y() / m_maximum * 100.0, QStringLiteral("%"));
        return labelText(p.x(), flags & TMSPeakProperties::SecondLineMask, p.y(), QString());
    }

private:
    const QVector<TMSPeak>& m_peaks;
    const double& m_maximum;
};

class TChromPeakLabels final : public T1DMassPlotter::TPeakLabels {
public:
    TChromPeakLabels(const T1DMassPlotter& plotter, const QVector<TMSChromPeak>& peaks,
                     const TMSPeakProperties& properties)
        : TPeakLabels(plotter, properties), m_peaks(peaks)
    {
    }
    int count() const override { return m_peaks.size(); }
    bool position(int i, QPointF& point) const override { return devicePoint(m_peaks.at(i).position, point); }
    bool isHidden(int i) const override { return m_peaks.at(i).attribute & 1; }
    bool isWeaker(int i, int j) const override { return m_peaks.at(j).position.y() > m_peaks.at(i).position.y(); }
    int lineCount(int) const override { return secondLineCount(); }
    int leastLength(int i) const override { return firstLineLength(m_peaks.at(i).position.x()); }
    using Peak = TMSChromPeak;
    const QVector<Peak>& peaks() const { return m_peaks; }
    int leastLengthOfDigits(int digits) const { return digits + decimalsLength(); }
    // What a chromatogram peak's second line shows: its intensity unless
    // the flags ask for its height or area.
    static double secondLineValue(const TMSChromPeak& peak, int flags)
    {
        if (flags & TMSPeakProperties::SecondLineIntensity)
            return peak.position.y();
        if (flags & TMSPeakProperties::SecondLineHeight)
            return peak.height;
        if (flags & TMSPeakProperties::SecondLineArea)
            return peak.area;
        return peak.position.y();
    }
    int firstDecimals() const { return labelDecimals(m_properties.decimals); }
    int secondDecimals() const { return labelDecimals(m_properties.secondLineDecimals); }
    bool shape(const Peak& peak, TFixedDigits& first, TFixedDigits& second, TTextShape& s) const
    {
        s.whole[0] = first(peak.position.x());
        s.decimals[0] = firstDecimals();
        const int flags = m_properties.peakFlags;
        s.lines = flags & TMSPeakProperties::SecondLineMask ? 2 : 1;
        if (s.lines == 1 || !s.whole[0])
            return s.whole[0] != 0;
        const double v = secondLineValue(peak, flags);
        s.percent = false;
        s.whole[1] = second(v);
        s.decimals[1] = secondDecimals();
        return s.whole[1] != 0;
    }
    QString text(int i) const override
    {
        const TMSChromPeak& peak = m_peaks.at(i);
        const int flags = m_properties.peakFlags;
        const double v = secondLineValue(peak, flags);
        return labelText(peak.position.x(), flags & TMSPeakProperties::SecondLineMask, v, QString());
    }

private:
    const QVector<TMSChromPeak>& m_peaks;
};

// The y of the line a-b at x; the start's y when the line is vertical.
double yAt(const QPointF& a, const QPointF& b, double x)
{
    if (b.x() == a.x())
        return a.y();
    return a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x());
}

}  // namespace

T1DMassPlotter::TPeakLabels::TPeakLabels(const T1DMassPlotter& plotter, const TMSPeakProperties& properties)
    : m_plotter(plotter),
      m_properties(properties),
      m_x(plotter.segmentLayout(*plotter.horizontalAxis(), *plotter.horizontalSegments())),
      m_y(plotter.segmentLayout(*plotter.verticalAxis(), *plotter.verticalSegments()))
{
    for (int i = 0; i < m_x.count(); ++i)
        m_toX.emplace_back(m_x, i);
    for (int j = 0; j < m_y.count(); ++j)
        m_toY.emplace_back(m_y, j);
    if (m_x.count() == 1 && m_y.count() == 1)
        m_oneCell.emplace(m_x, m_y);
}

QString T1DMassPlotter::TPeakLabels::labelText(double x, bool secondLine, double second, const QString& suffix) const
{
    QString text = QString::number(x, 'f', labelDecimals(m_properties.decimals));
    if (!secondLine)
        return text;
    text += QLatin1Char('\n');
    // A relative value over a maximum of 0 (or any value that is not
    // finite) leaves the line empty rather than "inf%" or "nan%".
    if (std::isfinite(second))
        text += QString::number(second, 'f', labelDecimals(m_properties.secondLineDecimals)) + suffix;
    return text;
}

namespace {

// The labels standing, indexed by the device columns their boxes cover, so
// that a candidate meets only its neighbours rather than every label.
// Within a column they are kept by their box's top edge: of a crowded
// spectrum's labels stacked up a column, a candidate looks only at those
// level with it.
//
// A label is a slot: a beaten one leaves the columns at once and its slot
// is taken by the next label placed, unless cell words still name it
// (TBlockerCells; `held` counts them), until the last of them is
// overwritten. So the store holds the labels standing and those the cells
// name, however many candidates were placed and beaten. Texts are not
// kept: the layout makes those of the labels left standing at the end.
//
// A label may have a zone: a rectangle about its grown rectangle that no
// other label's box comes within kZoneMargin of. A candidate whose grown
// rectangle lies in the zone can meet that label alone, which the layout
// then decides without a search; one that beats it takes its place, slot,
// zone and column entries (a run of equal or rising peaks, each beating
// the one before, costs no search until it leaves the zone). A label with
// a zone is indexed by the zone (its box), one without by its rectangle.
class TPlacedLabels {
public:
    struct Label {
        QRectF rect;      // where it is drawn
        QRectF box;       // what the columns hold: the zone, or the rectangle
        double strength;  // the caller's, -infinity once beaten
        int64_t order;    // when it was placed, for the order of the result
        int peak;
        int held;  // cell words naming it as a blocker
        bool alive;
        bool zoned;
    };

    explicit TPlacedLabels(const QRectF& area)
        : m_left(area.left()),
          m_columns(columnCount(area.width())),
          m_buckets(static_cast<size_t>(m_columns)),
          m_tallest(static_cast<size_t>(m_columns), 0.0)
    {
    }

    const Label& at(int k) const { return m_labels[size_t(k)]; }
    bool alive(int k) const { return m_labels[size_t(k)].alive; }
    int peak(int k) const { return m_labels[size_t(k)].peak; }
    // The strength label k was placed with while it stands, -infinity once
    // beaten: a single read for the million candidates of a crowded plot.
    double strength(int k) const { return m_labels[size_t(k)].strength; }
    // The label that blocked the last candidate (-1 before the first).
    int lastBlocker() const { return m_lastBlocker; }

    // Whether a label standing that meets `grown` belongs to a peak at
    // least as intense as peak i; else the meeting labels go to `beaten`.
    // The label that blocked the last candidate is asked first: of a
    // crowded spectrum's thousands of peaks per pixel, most meet the same
    // one.
    template <class Labels>
    bool blocked(const Labels& labels, int i, const QRectF& grown, std::vector<int>* beaten)
    {
        if (m_lastBlocker >= 0 && blocks(labels, i, m_lastBlocker, grown))
            return true;
        bool stronger = false;
        visit(grown, [&](int k) {
            const Label& l = m_labels[size_t(k)];
            if (!l.rect.intersects(grown))
                return false;
            if (labels.isWeaker(i, l.peak)) {
                m_lastBlocker = k;
                stronger = true;
                return true;
            }
            if (beaten)
                beaten->push_back(k);
            return false;
        });
        return stronger;
    }
    // Whether the box of a label standing meets w (edges touching too).
    bool anyIn(const QRectF& w) const
    {
        bool found = false;
        visit(w, [&](int) { return found = true; });
        return found;
    }
    // The labels with a zone whose box meets w.
    void zonedIn(const QRectF& w, std::vector<int>& out) const
    {
        visit(w, [&](int k) {
            if (m_labels[size_t(k)].zoned)
                out.push_back(k);
            return false;
        });
    }

    // A label of rectangle r for the peak, indexed by `box` (its zone,
    // holding r, or r).
    int add(const QRectF& r, const QRectF& box, bool zoned, int peak, double strength)
    {
        const int k = newSlot();
        m_labels[size_t(k)] = Label{r, box, strength, m_order++, peak, 0, true, zoned};
        insert(k);
        return k;
    }
    // Label k beaten.
    void remove(int k)
    {
        erase(k);
        Label& l = m_labels[size_t(k)];
        l.alive = l.zoned = false;
        l.strength = -std::numeric_limits<double>::infinity();
        if (l.held == 0)
            m_free.push_back(k);
    }
    // The peak's label of rectangle r (in k's zone) beats label k and
    // takes its zone; the label's slot (k's own unless cells name k).
    [[gnu::always_inline]] int replace(int k, const QRectF& r, int peak, double strength)
    {
        if (m_labels[size_t(k)].held == 0) {
            Label& l = m_labels[size_t(k)];
            l.rect = r;
            l.peak = peak;
            l.strength = strength;
            l.order = m_order++;
            return k;
        }
        return moveTo(k, r, peak, strength);
    }
    // replace() where cells name label k: the new label takes a slot of
    // its own.
    int moveTo(int k, const QRectF& r, int peak, double strength)
    {
        const int n = newSlot();
        Label& l = m_labels[size_t(k)];
        m_labels[size_t(n)] = Label{r, l.box, strength, m_order++, peak, 0, true, l.zoned};
        rename(k, n);
        l.alive = l.zoned = false;
        l.strength = -std::numeric_limits<double>::infinity();
        return n;
    }
    // Label k keeps no zone: its rectangle is its box.
    void unzone(int k)
    {
        erase(k);
        Label& l = m_labels[size_t(k)];
        l.box = l.rect;
        l.zoned = false;
        insert(k);
    }
    // A cell word names label k / no longer does.
    void hold(int k) { ++m_labels[size_t(k)].held; }
    void release(int k)
    {
        Label& l = m_labels[size_t(k)];
        if (--l.held == 0 && !l.alive)
            m_free.push_back(k);
    }
    // The labels standing in the order placed.
    std::vector<int> standing() const
    {
        std::vector<int> out;
        for (int k = 0; k < static_cast<int>(m_labels.size()); ++k) {
            if (m_labels[size_t(k)].alive)
                out.push_back(k);
        }
        std::sort(out.begin(), out.end(),
                  [&](int a, int b) { return m_labels[size_t(a)].order < m_labels[size_t(b)].order; });
        return out;
    }

private:
    static constexpr double kColumnWidth = 32.0;
    static constexpr int kMaxColumns = 4096;
    // Bounded before it becomes an int: a stored area may be any width
    // (1e275, NaN), and converting a double beyond int is undefined.
    static int columnCount(double width)
    {
        const double c = std::floor(width / kColumnWidth) + 1;
        if (!(c > 1))
            return 1;
        return c >= kMaxColumns ? kMaxColumns : static_cast<int>(c);
    }
    // Clamped at both ends: the mapping keeps order, so rectangles that
    // meet in x share a column.
    int column(double x) const
    {
        const double c = std::floor((x - m_left) / kColumnWidth);
        if (!(c > 0))
            return 0;
        return c >= m_columns - 1 ? m_columns - 1 : static_cast<int>(c);
    }
    // A label in a column, ordered by its box's top edge (kept beside its
    // index so that a search reads one array).
    struct Entry {
        double top;
        int label;
        friend bool operator<(const Entry& e, double y) { return e.top < y; }
        friend bool operator<(double y, const Entry& e) { return y < e.top; }
    };

    // Calls f(k) once for each label standing whose box meets w, until f
    // answers true. A label lies in every column its box covers and is
    // taken in the first of them that w covers too; a box whose top lies
    // more than the column's tallest box above w ends above it.
    template <class F>
    void visit(const QRectF& w, F f) const
    {
        const int first = column(w.left()), last = column(w.right());
        for (int c = first; c <= last; ++c) {
            const std::vector<Entry>& bucket = m_buckets[size_t(c)];
            const double from = w.top() - m_tallest[size_t(c)] - 1;
            for (auto it = std::lower_bound(bucket.begin(), bucket.end(), from);
                 it != bucket.end() && it->top <= w.bottom(); ++it) {
                const QRectF& b = m_labels[size_t(it->label)].box;
                if (b.right() < w.left() || b.left() > w.right() || b.bottom() < w.top())
                    continue;
                if (c > first && column(b.left()) < c)
                    continue;  // taken in an earlier column
                if (f(it->label))
                    return;
            }
        }
    }
    // Label k is standing, meets `grown` and is stronger than peak i.
    template <class Labels>
    bool blocks(const Labels& labels, int i, int k, const QRectF& grown) const
    {
        const Label& l = m_labels[size_t(k)];
        return l.alive && l.rect.intersects(grown) && labels.isWeaker(i, l.peak);
    }
    int newSlot()
    {
        if (!m_free.empty()) {
            const int k = m_free.back();
            m_free.pop_back();
            return k;
        }
        m_labels.emplace_back();
        return static_cast<int>(m_labels.size()) - 1;
    }
    void insert(int k)
    {
        const QRectF& b = m_labels[size_t(k)].box;
        for (int c = column(b.left()), last = column(b.right()); c <= last; ++c) {
            std::vector<Entry>& bucket = m_buckets[size_t(c)];
            bucket.insert(std::upper_bound(bucket.begin(), bucket.end(), b.top()), Entry{b.top(), k});
            m_tallest[size_t(c)] = std::max(m_tallest[size_t(c)], b.height());
        }
    }
    // The entry of label k in bucket c.
    std::vector<Entry>::iterator entry(int c, int k)
    {
        std::vector<Entry>& bucket = m_buckets[size_t(c)];
        const double top = m_labels[size_t(k)].box.top();
        auto it = std::lower_bound(bucket.begin(), bucket.end(), top);
        while (it != bucket.end() && it->label != k)
            ++it;
        return it;
    }
    void erase(int k)
    {
        const QRectF& b = m_labels[size_t(k)].box;
        for (int c = column(b.left()), last = column(b.right()); c <= last; ++c) {
            const auto it = entry(c, k);
            if (it != m_buckets[size_t(c)].end())
                m_buckets[size_t(c)].erase(it);
        }
    }
    // Label k's entries name label n, of the same box.
    void rename(int k, int n)
    {
        const QRectF& b = m_labels[size_t(k)].box;
        for (int c = column(b.left()), last = column(b.right()); c <= last; ++c) {
            const auto it = entry(c, k);
            if (it != m_buckets[size_t(c)].end())
                it->label = n;
        }
    }

    double m_left;
    int m_columns;
    int m_lastBlocker = -1;
    int64_t m_order = 0;
    std::vector<Label> m_labels;
    std::vector<int> m_free;
    std::vector<std::vector<Entry>> m_buckets;
    std::vector<double> m_tallest;  // per column, of the boxes ever held
};

// Per cell of the plot area, a placed label that meets the grown least
// rectangle of a candidate anywhere in the cell: a candidate there, at
// least as wide and as high, that is weaker than that label while it
// stands is dropped without the columns' search. Labels stand above their
// peaks, so the candidates of a cell are of about one intensity, and of a
// crowded spectrum's candidates most share a cell with others that the
// same label beat. The search that drops a candidate hands its label to
// the cells about it where it holds, each keeping the stronger.
//
// The least rectangle of a candidate at p in the area holds the stretch
// of half its width either side of p.x that lies in the area (labelRect
// moves it sideways, never off p.x), and the least rectangle of any lower
// candidate at p (lifted above p, or both moved down to the area's top);
// so a label that meets such a shape grown, by kMargin, for every p of the
// cell meets the grown least rectangle of every candidate there at least
// as wide and high.
//
// A cell's word may instead be a hint: the label last placed from a
// candidate of the cell, which claims nothing about it. The layout asks
// it first for a zone that holds a candidate (TPlacedLabels); a slot
// taken by another label since serves as well, for the zone is checked.
// A blocker's word keeps its label's slot (TPlacedLabels::hold) until it
// is overwritten.
class TBlockerCells {
public:
    explicit TBlockerCells(const QRectF& area)
        : m_left(area.left()), m_top(area.top()), m_right(area.right()), m_bottom(area.bottom())
    {
        // Coordinates where kMargin dwarfs the rounding of a few
        // operations, and an area with room.
        const bool usable = std::fabs(m_left) < kMaxCoordinate && std::fabs(m_right) < kMaxCoordinate &&
                            std::fabs(m_top) < kMaxCoordinate && std::fabs(m_bottom) < kMaxCoordinate &&
                            m_right > m_left && m_bottom > m_top;
        if (!usable)
            return;
        m_width = std::max(kCellSize, (m_right - m_left) / kMaxCells);
        m_height = std::max(kCellSize, (m_bottom - m_top) / kMaxCells);
        m_columns = static_cast<int>((m_right - m_left) / m_width) + 1;
        m_rows = static_cast<int>((m_bottom - m_top) / m_height) + 1;
        // A point may land in the cell beside its own by the rounding of
        // these: kMargin covers that.
        m_perWidth = 1 / m_width;
        m_perHeight = 1 / m_height;
        // Zeroed by the system: a page of the table (some hundred
        // kilobytes on a large plot) is faulted in when a candidate's cell
        // first lies in it, not all of them at every layout.
        m_cells.reset(static_cast<Cell*>(std::calloc(size_t(m_columns) * size_t(m_rows), sizeof(Cell))));
        if (!m_cells)
            m_columns = m_rows = 0;
    }
    bool usable() const { return m_cells != nullptr; }
    // The cell of a device point in the area, or -1. Cells run down the
    // columns: the candidates of a crowded spectrum come along x at any
    // height.
    int cell(const QPointF& p) const
    {
        if (!m_cells || !(p.x() >= m_left && p.x() <= m_right && p.y() >= m_top && p.y() <= m_bottom))
            return -1;
        const int c = std::min(static_cast<int>((p.x() - m_left) * m_perWidth), m_columns - 1);
        const int r = std::min(static_cast<int>((p.y() - m_top) * m_perHeight), m_rows - 1);
        return c * m_rows + r;
    }
    // The least sizes kept so far that `size` is at least as wide and as
    // high as, a bit each (there are at most 63): the cells of those sizes
    // hold labels that block a candidate of `size`. Asked again once
    // sizeCount() changes.
    uint64_t covered(const QSizeF& size) const
    {
        uint64_t bits = 0;
        for (size_t k = 0; k < m_sizes.size(); ++k) {
            if (size.width() >= m_sizes[k].width() && size.height() >= m_sizes[k].height())
                bits |= uint64_t(1) << k;
        }
        return bits;
    }
    int sizeCount() const { return static_cast<int>(m_sizes.size()); }
    // The label that blocks candidates of the cell whose least size covers
    // the sizes of `covered`, or -1.
    int label(int cell, uint64_t covered) const
    {
        const Cell c = m_cells[size_t(cell)];
        return c != 0 && sizeOf(c) != kHint && (covered >> sizeOf(c) & 1) ? labelOf(c) : -1;
    }
    // The label a cell names, blocker or hint, or -1.
    int anyLabel(int cell) const
    {
        const Cell c = m_cells[size_t(cell)];
        return c != 0 ? labelOf(c) : -1;
    }
    // Label k as the cell's hint, unless the cell's blocker stands.
    void hint(int cell, int k, TPlacedLabels& placed)
    {
        Cell& c = m_cells[size_t(cell)];
        if (k >= kMaxLabel || c == cellOf(k, kHint))
            return;
        if (c != 0 && sizeOf(c) != kHint) {
            if (placed.alive(labelOf(c)))
                return;
            placed.release(labelOf(c));
        }
        c = cellOf(k, kHint);
    }
    // Label k of rectangle r for the candidates whose least size is at
    // least `size`, in the cells about `cell` where it meets each one's
    // grown least rectangle: those cells are a block of columns by rows,
    // of which only the columns ahead are filled (the way the candidates
    // went so far: a spectrum's come along x and never come back). A cell
    // whose label stands keeps it unless `stronger` says k is.
    template <class Stronger>
    void offer(int cell, int k, const QRectF& r, const QSizeF& size, TPlacedLabels& placed, Stronger stronger)
    {
        const int c = cell / m_rows, row = cell % m_rows;
        if (k >= kMaxLabel || !r.isValid() || !meetsColumn(c, r, size) || !meetsRow(row, r, size))
            return;
        // The few least sizes of the layout (one per line count and
        // length of a first line) are kept once.
        int index = 0;
        while (index < static_cast<int>(m_sizes.size()) && m_sizes[size_t(index)] != size)
            ++index;
        if (index == static_cast<int>(m_sizes.size())) {
            if (index >= kMaxSizes)
                return;
            m_sizes.push_back(size);
        }
        const bool back = c < m_lastColumn;
        m_lastColumn = c;
        int c0 = c, c1 = c, r0 = row, r1 = row;
        while (back && c0 > 0 && meetsColumn(c0 - 1, r, size))
            --c0;
        while (!back && c1 + 1 < m_columns && meetsColumn(c1 + 1, r, size))
            ++c1;
        while (r0 > 0 && meetsRow(r0 - 1, r, size))
            --r0;
        while (r1 + 1 < m_rows && meetsRow(r1 + 1, r, size))
            ++r1;
        // The cells of a block mostly hold one or two labels: each is
        // weighed against k once. A hint is no label here.
        const Cell word = cellOf(k, index);
        int had = -1;
        bool replace = true;
        for (int x = c0; x <= c1; ++x) {
            Cell* column = m_cells.get() + size_t(x) * size_t(m_rows);
            for (int y = r0; y <= r1; ++y) {
                const Cell old = column[y];
                const int held = old != 0 && sizeOf(old) != kHint ? labelOf(old) : -1;
                if (held != had) {
                    had = held;
                    replace = had < 0 || stronger(had);
                }
                if (!replace || old == word)
                    continue;
                placed.hold(k);
                if (held >= 0)
                    placed.release(held);
                column[y] = word;
            }
        }
    }

private:
    // Whether r meets the grown least rectangle (of `size`) of a candidate
    // at any x of column c, and at any y of row `row`. QRectF::intersects
    // meets no rectangle of no width or height, which isValid rules out.
    bool meetsColumn(int c, const QRectF& r, const QSizeF& size) const
    {
        const double s = T1DMassPlotter::kLabelSpacing, half = size.width() / 2;
        const double x0 = m_left + c * m_width, x1 = x0 + m_width;
        return r.left() < std::min(m_right, x0 + half) + s - kMargin &&
               r.right() > std::max(m_left, x1 - half) - s + kMargin;
    }
    bool meetsRow(int row, const QRectF& r, const QSizeF& size) const
    {
        const double s = T1DMassPlotter::kLabelSpacing, h = size.height();
        const double y0 = m_top + row * m_height, y1 = y0 + m_height;
        // The least rectangle's top at the row's highest and lowest point.
        const double high = std::max(y0 - h - T1DMassPlotter::kLabelLift, m_top);
        const double low = std::max(y1 - h - T1DMassPlotter::kLabelLift, m_top);
        return r.top() < high + h + s - kMargin && r.bottom() > low - s + kMargin;
    }

    static constexpr double kCellSize = 4.0;
    static constexpr double kMaxCells = 1024.0;  // per side
    static constexpr double kMargin = 0.5;
    static constexpr double kMaxCoordinate = 1e9;
    static constexpr int kMaxSizes = 63;
    // A cell's word: 0 for none, else its label + 1 in the low bits and
    // the index of the label's least size in m_sizes above them, or kHint
    // (four bytes a cell: a large plot has some hundred thousand).
    using Cell = uint32_t;
    static constexpr int kLabelBits = 26;
    static constexpr int kHint = kMaxSizes;
    static_assert(kHint < 1 << (32 - kLabelBits), "a size index fits above the label");
    static constexpr int kMaxLabel = (1 << kLabelBits) - 1;  // labels from it on are not kept
    static int labelOf(Cell c) { return static_cast<int>(c & kMaxLabel) - 1; }
    static int sizeOf(Cell c) { return static_cast<int>(c >> kLabelBits); }
    static Cell cellOf(int label, int size) { return Cell(label + 1) | Cell(size) << kLabelBits; }
    struct Free {
        void operator()(Cell* cells) const { std::free(cells); }
    };

    double m_left, m_top, m_right, m_bottom;
    double m_width = 0, m_height = 0, m_perWidth = 0, m_perHeight = 0;
    int m_columns = 0, m_rows = 0;
    int m_lastColumn = 0;
    std::unique_ptr<Cell[], Free> m_cells;
    std::vector<QSizeF> m_sizes;
};

// Sizes of label texts. Shaping every label is most of a crowded paint;
// label texts are digits, a point, a sign and a percent sign, whose shaped
// width in the usual fonts is the sum of their advances. That holds when
// each of them alone and every pair of them shape to exactly their
// advances (no kerning, no ligature), which is checked as pairs turn up;
// any other text, or a font where a check fails, is shaped.
class TLabelSizer {
public:
    explicit TLabelSizer(const QFontMetricsF& metrics) : m_metrics(metrics)
    {
        for (int c = 0; c < kChars; ++c) {
            const QChar ch = QLatin1Char(kCharSet[c]);
            m_advance[c] = metrics.horizontalAdvance(ch);
            m_usable = m_usable && metrics.size(0, QString(ch)).width() == m_advance[c];
        }
        for (int a = 0; a < kChars; ++a)
            for (int b = 0; b < kChars; ++b)
                m_pair[a][b] = Unchecked;
        for (auto& byDecimals : m_lineWidths)
            for (auto& widths : byDecimals)
                widths.fill(std::numeric_limits<double>::quiet_NaN());
    }
    // The narrowest digit or point: a lower bound of a character's width
    // where advances add up.
    double narrowest() const
    {
        double w = m_advance[index('.')];
        for (char c = '0'; c <= '9'; ++c)
            w = std::min(w, m_advance[index(c)]);
        return w;
    }
    bool additive() const { return m_usable; }
    // size() of a text of the shape, without the text, where every digit
    // has one advance and every pair such texts hold adds up (checked
    // once, when first asked); false elsewhere.
    [[gnu::always_inline]] bool size(const TTextShape& shape, QSizeF& out)
    {
        // A layout's labels have a few shapes, each kept once it is met.
        const uint32_t key = shape.key();
        const Known& known = m_known[(key ^ key >> 12) % kKnown];
        if (known.key == key) {
            out = known.size;
            return true;
        }
        return learn(shape, out);
    }
    QSizeF size(const QString& text)
    {
        if (!m_usable)
            return m_metrics.size(0, text);
        double width = 0, line = 0;
        int lines = 1, previous = -1;
        for (const QChar ch : text) {
            if (ch == QLatin1Char('\n')) {
                // An empty line is shaped: its height is not checked here.
                if (previous < 0)
                    return m_metrics.size(0, text);
                width = std::max(width, line);
                line = 0;
                previous = -1;
                ++lines;
                continue;
            }
            const int c = ch.unicode() < 128 ? index(char(ch.unicode())) : -1;
            if (c < 0 || (previous >= 0 && !pairAdds(previous, c)))
                return m_metrics.size(0, text);
            line += m_advance[c];
            previous = c;
        }
        if (previous < 0)
            return m_metrics.size(0, text);
        return QSizeF(std::max(width, line), height(lines));
    }
    // The height of a text of n lines of digits, which their digits do not
    // change.
    double height(int lines)
    {
        while (static_cast<int>(m_heights.size()) < lines) {
            QString sample = QStringLiteral("0");
            for (int k = 0; k < static_cast<int>(m_heights.size()); ++k)
                sample += QStringLiteral("\n0");
            m_heights.push_back(m_metrics.size(0, sample).height());
        }
        return m_heights[size_t(lines - 1)];
    }

private:
    static constexpr int kChars = 13;
    static constexpr const char* kCharSet = "0123456789.-%";
    enum Pair : unsigned char { Unchecked, Adds, Differs };
    static int index(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        return c == '.' ? 10 : c == '-' ? 11 : c == '%' ? 12 : -1;
    }
    bool learn(const TTextShape& shape, QSizeF& out)
    {
        if (m_shapes == Unchecked)
            m_shapes = shapesAdd() ? Adds : Differs;
        if (m_shapes == Differs)
            return false;
        double width = lineWidth(shape.whole[0], shape.decimals[0], false);
        if (shape.lines == 2)
            width = std::max(width, lineWidth(shape.whole[1], shape.decimals[1], shape.percent));
        const uint32_t key = shape.key();
        Known& known = m_known[(key ^ key >> 12) % kKnown];
        known = Known{key, QSizeF(width, height(shape.lines))};
        out = known.size;
        return true;
    }
    bool shapesAdd()
    {
        if (!m_usable)
            return false;
        for (int d = 1; d < 10; ++d) {
            if (m_advance[d] != m_advance[0])
                return false;
        }
        const int point = index('.'), percent = index('%');
        for (int a = 0; a < 10; ++a) {
            if (!pairAdds(a, point) || !pairAdds(point, a) || !pairAdds(a, percent))
                return false;
            for (int b = 0; b < 10; ++b) {
                if (!pairAdds(a, b))
                    return false;
            }
        }
        return true;
    }
    // The advances of a line's characters added up in their order, as
    // size() adds them.
    double lineWidth(int whole, int decimals, bool percent)
    {
        double& cached = m_lineWidths[size_t(whole)][size_t(decimals)][percent ? 1 : 0];
        if (std::isnan(cached)) {
            double line = 0;
            for (int k = 0; k < whole; ++k)
                line += m_advance[0];
            if (decimals > 0) {
                line += m_advance[index('.')];
                for (int k = 0; k < decimals; ++k)
                    line += m_advance[0];
            }
            if (percent)
                line += m_advance[index('%')];
            cached = line;
        }
        return cached;
    }
    bool pairAdds(int a, int b)
    {
        if (m_pair[a][b] == Unchecked) {
            const QString t = QString(QLatin1Char(kCharSet[a])) + QLatin1Char(kCharSet[b]);
            m_pair[a][b] = m_metrics.size(0, t).width() == m_advance[a] + m_advance[b] ? Adds : Differs;
        }
        return m_pair[a][b] == Adds;
    }
    const QFontMetricsF& m_metrics;
    bool m_usable = true;
    double m_advance[kChars] = {};
    Pair m_pair[kChars][kChars];
    Pair m_shapes = Unchecked;
    // Sizes of shapes by their key (0: none, no shape has no line).
    struct Known {
        uint32_t key = 0;
        QSizeF size;
    };
    static constexpr uint32_t kKnown = 64;
    std::array<Known, kKnown> m_known;
    // By whole digits, decimals and percent sign; NaN until worked out.
    std::array<std::array<std::array<double, 2>, TBasePlotter::kMaxDecimals + 1>, TFixedDigits::kMost + 1>
        m_lineWidths;
    std::vector<double> m_heights;
};

// The label rectangle of a text of `size` above the device point p: lifted,
// centred, moved down to the area's top where it would stick out, and
// moved sideways into the area (onto its left edge when wider than it)
// rather than over the axis or out of the item. Moving keeps a narrower
// rectangle of the same point inside a wider one, which the early drop of
// the layout relies on.
[[gnu::always_inline]] inline QRectF labelRect(const QPointF& p, const QSizeF& size, const QRectF& area)
{
    QRectF r(p.x() - size.width() / 2, p.y() - size.height() - T1DMassPlotter::kLabelLift, size.width(),
             size.height());
    if (r.top() < area.top())
        r.moveTop(area.top());
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    return r;
}

[[gnu::always_inline]] inline QRectF grownRect(const QRectF& r)
{
    const double s = T1DMassPlotter::kLabelSpacing;
    return r.adjusted(-s, -s, s, s);
}

// What labels keep clear of (the wedges of a crowded trace, drawn in the
// labels' colour, would hide their digits), sorted by left edge so that a
// label meets only those beside it.
class TLabelObstacles {
public:
    explicit TLabelObstacles(const QVector<QRectF>& rects)
    {
        for (const QRectF& r : rects) {
            if (std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.width()) &&
                std::isfinite(r.height()) && r.width() > 0 && r.height() > 0) {
                m_rects.push_back(r);
                m_widest = std::max(m_widest, r.width());
            }
        }
        std::sort(m_rects.begin(), m_rects.end(), [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
    }
    bool isEmpty() const { return m_rects.empty(); }
    // Moves r up until it meets none of them (kWedgeClearance above each it
    // met); false when that takes its top above `top`. Obstacles of one
    // height taken lowest first are each looked at once: r only rises,
    // and once above one it is above every lower one too.
    bool lift(QRectF& r, double top)
    {
        const double from = r.left() - m_widest;
        auto first = std::lower_bound(m_rects.begin(), m_rects.end(), from,
                                      [](const QRectF& o, double x) { return o.left() < x; });
        m_beside.clear();
        for (auto it = first; it != m_rects.end() && it->left() < r.right(); ++it) {
            if (it->right() > r.left())
                m_beside.push_back(*it);
        }
        std::sort(m_beside.begin(), m_beside.end(),
                  [](const QRectF& a, const QRectF& b) { return a.bottom() > b.bottom(); });
        for (const QRectF& o : m_beside) {
            if (o.top() < r.bottom() && o.bottom() > r.top())
                r.moveBottom(o.top() - T1DMassPlotter::kWedgeClearance);
        }
        return r.top() >= top;
    }

private:
    std::vector<QRectF> m_rects;
    std::vector<QRectF> m_beside;
    double m_widest = 0;
};

}  // namespace

int T1DMassPlotter::TPeakLabels::lineCount(int i) const
{
    return text(i).count(QLatin1Char('\n')) + 1;
}

int T1DMassPlotter::TPeakLabels::leastLength(int) const
{
    return 0;
}

namespace {

// The digits of the whole part of a >= 0: one, and one more for every
// division by 10 that leaves at least 10.
int wholeDigits(double a)
{
    int digits = 1;
    for (; a >= 10 && digits < 309; a /= 10)
        ++digits;
    return digits;
}

// The same by comparisons, for the million peaks of a large spectrum: the
// count grows with a, so the least double of each count up to 16 digits
// is searched for once (over the doubles' bit patterns, which order as
// the positive doubles do), when the library loads.
constexpr int kCounted = 16;
const std::array<double, kCounted + 1> kLeastOfDigits = [] {
    std::array<double, kCounted + 1> t{};
    auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (int d = 2; d <= kCounted; ++d) {
        uint64_t lo = bits(1.0), hi = bits(1e300);
        while (hi - lo > 1) {
            const uint64_t mid = lo + (hi - lo) / 2;
            double v;
            std::memcpy(&v, &mid, sizeof v);
            (wholeDigits(v) >= d ? hi : lo) = mid;
        }
        std::memcpy(&t[size_t(d)], &hi, sizeof hi);
    }
    return t;
}();

int wholeDigitsFast(double a)
{
    if (!(a < kLeastOfDigits[kCounted]))
        return wholeDigits(a);  // many digits, or not a number
    int digits = 1;
    while (digits < kCounted && a >= kLeastOfDigits[size_t(digits + 1)])
        ++digits;
    return digits;
}

// wholeDigitsFast of |x| for a run of values, most of which have as many
// digits as the one before: the range of the last count is asked first.
class TWholeDigits {
public:
    int operator()(double x)
    {
        const double a = std::fabs(x);
        if (a >= m_from && a < m_to)
            return m_digits;
        m_digits = wholeDigitsFast(a);
        if (m_digits < kCounted) {
            m_from = m_digits == 1 ? 0.0 : kLeastOfDigits[size_t(m_digits)];
            m_to = kLeastOfDigits[size_t(m_digits + 1)];
        } else {
            m_from = m_to = 0;  // counted every time
        }
        return m_digits;
    }

private:
    double m_from = 0, m_to = 0;
    int m_digits = 0;
};

}  // namespace

int T1DMassPlotter::TPeakLabels::firstLineLength(double x) const
{
    // Rounding may only add a digit (9.996 as "10.00"); a sign adds one.
    return wholeDigitsFast(std::fabs(x)) + decimalsLength();
}

int T1DMassPlotter::TPeakLabels::decimalsLength() const
{
    const int decimals = labelDecimals(m_properties.decimals);
    return decimals > 0 ? decimals + 1 : 0;
}

namespace {

// Kinds of labels whose peaks the layout may read straight (a list of
// peaks, one line count for all, leastLength by the digits of x).
template <class Labels, class = void>
struct TReadsPeaks : std::false_type {};
template <class Labels>
struct TReadsPeaks<Labels, std::void_t<typename Labels::Peak>> : std::true_type {};

// The least label of the last candidate, and the cells' sizes it covers.
struct TLeastLabel {
    QSizeF size;  // none without the early test
    int lines = -1, chars = -1, sizes = -1;
    uint64_t covers = 0;
};

// Zones (TPlacedLabels): how far beyond a label's grown rectangle its zone
// reaches, so far as a run of candidates along x (and rising) goes before
// it needs a search, or less where other labels are near (labels of a few
// counts stand in rows, each a run); and how far other labels' boxes keep
// from a zone, a margin that dwarfs the rounding of the rectangles' edges.
constexpr QSizeF kZoneReach[] = {{32, 4}, {8, 1}};
constexpr double kZoneMargin = 1.0;

inline QRectF around(const QRectF& r, double dx, double dy)
{
    return r.adjusted(-dx, -dy, dx, dy);
}

[[gnu::always_inline]] inline bool holds(const QRectF& outer, const QRectF& inner)
{
    return outer.left() <= inner.left() && inner.right() <= outer.right() && outer.top() <= inner.top() &&
           inner.bottom() <= outer.bottom();
}

// QRectF::intersects of rectangles of no negative width or height, inline:
// a run asks it of every candidate. As there, a rectangle whose right edge
// is its left (or bottom its top) meets none, and edges that touch do not
// meet.
[[gnu::always_inline]] inline bool meets(const QRectF& a, const QRectF& b)
{
    return a.left() < a.right() && a.top() < a.bottom() && b.left() < b.right() && b.top() < b.bottom() &&
           a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

// Labels whose zones a candidate is tried in first: those last placed or
// replaced in a zone (the runs of a spectrum of few counts go on in as
// many rows).
constexpr int kRecentZones = 8;

// The layout of T1DMassPlotter::layoutPeakLabels over the peaks of one
// kind of list, whose operations the compiler calls directly (and
// inlines) where it knows the kind.
template <class Labels>
bool layOut(const Labels& labels, const QRectF& area, const QFontMetricsF& metrics, bool early, QVector<QRectF>& rects,
            QStringList& texts, QVector<int>& peakIndexes, const QVector<QRectF>& keepClearOf)
{
    TPlacedLabels placed(area);
    TLabelObstacles obstacles(keepClearOf);
    early = early && obstacles.isEmpty();
    TLabelSizer sizer(metrics);
    // The narrowest digit or point per character where advances add up;
    // else half of it, which a line's shaped width stays well above
    // whatever the font's kerning takes off.
    double charWidth = 0;
    if (early)
        charWidth = std::max(0.0, sizer.additive() ? sizer.narrowest() : sizer.narrowest() / 2);
    TBlockerCells cells(early ? area : QRectF());
    // Zones where the cells' coordinates are (rounding is small beside
    // kZoneMargin there).
    const bool zones = early && cells.usable();
    std::vector<int> beaten, zoned;
    std::array<int, kRecentZones> recent;
    recent.fill(-1);

    // The least label of a candidate: as narrow as its least characters
    // allow and as high as its lines, it lies inside the real one, so when
    // it already meets a stronger label, so would the real one, and the
    // text is never made. It changes with the lines and the digits only,
    // which a spectrum's candidates share by the thousand: it, and the
    // sizes of the cells it covers, are worked out on a change.
    auto takeLeast = [&](TLeastLabel& least, int lines, int chars) {
        lines = std::max(1, lines);
        chars = std::max(0, chars);
        if (lines == least.lines && chars == least.chars && cells.sizeCount() == least.sizes)
            return;
        least.lines = lines;
        least.chars = chars;
        least.size = QSizeF(charWidth * chars, sizer.height(lines));
        least.sizes = cells.sizeCount();
        least.covers = cells.covered(least.size);
    };
    // Label k, which blocked a candidate of the cell, to the cells about
    // it where it holds for every candidate at least as large as `least`;
    // they keep the stronger of their label and k.
    auto offer = [&](int cell, int k, QSizeF least) {
        if (cell < 0)
            return;
        cells.offer(cell, k, placed.at(k).rect, least, placed, [&](int had) {
            return !placed.alive(had) || labels.isWeaker(placed.peak(had), placed.peak(k));
        });
    };
    // The peak of the label of the cell that a candidate at least as wide
    // and high as the least label is dropped for, when weaker, or -1.
    auto cellBlocker = [&](int cell, uint64_t covers) {
        const int known = cell >= 0 ? cells.label(cell, covers) : -1;
        return known >= 0 && placed.alive(known) ? placed.peak(known) : -1;
    };
    // Whether the least label of candidate i at p meets a stronger label;
    // the cells about it learn which.
    auto leastBlocked = [&](int i, QPointF p, int cell, QSizeF least) {
        if (!placed.blocked(labels, i, grownRect(labelRect(p, least, area)), nullptr))
            return false;
        offer(cell, placed.lastBlocker(), least);
        return true;
    };
    // Label k, just placed or replaced in its zone, first of the recent.
    auto remember = [&](int k) {
        int j = 0;
        while (j < kRecentZones - 1 && recent[size_t(j)] != k)
            ++j;
        for (; j > 0; --j)
            recent[size_t(j)] = recent[size_t(j - 1)];
        recent[0] = k;
    };
    // Label k placed from a candidate of the cell: the cell's hint.
    auto placedFrom = [&](int cell, int k) {
        if (placed.at(k).zoned)
            remember(k);
        if (cell >= 0)
            cells.hint(cell, k, placed);
    };
    // A label for peak i of rectangle r, which beat every label it met.
    // Zones that would hold it end; it takes a zone where no other
    // label's box comes near.
    auto add = [&](int i, const QRectF& r, const QRectF& grown, int cell, double strength) {
        if (!zones) {
            placedFrom(cell, placed.add(r, r, false, i, strength));
            return;
        }
        zoned.clear();
        placed.zonedIn(around(r, kZoneMargin, kZoneMargin), zoned);
        for (int k : zoned)
            placed.unzone(k);
        for (const QSizeF& reach : kZoneReach) {
            const QRectF zone = around(grown, reach.width(), reach.height());
            if (!placed.anyIn(around(zone, kZoneMargin, kZoneMargin))) {
                placedFrom(cell, placed.add(r, zone, true, i, strength));
                return;
            }
        }
        placedFrom(cell, placed.add(r, r, false, i, strength));
    };
    // Whether label k's zone holds `grown`; any label in k's slot serves.
    auto inZone = [&](int k, const QRectF& grown) {
        return k >= 0 && placed.alive(k) && placed.at(k).zoned && holds(placed.at(k).box, grown);
    };
    // The label whose zone holds `grown`: a recent one, else the cell's
    // hint; or -1.
    auto zoneHolding = [&](int cell, const QRectF& grown) {
        for (const int k : recent) {
            if (inZone(k, grown))
                return k;
        }
        const int k = cell >= 0 ? cells.anyLabel(cell) : -1;
        return inZone(k, grown) ? k : -1;
    };
    // Candidate i, of rectangle r, in the zone of label h, which alone can
    // meet it (`weaker`: h is the stronger): beaten, dropped, or (false)
    // placed beside h, which ends h's zone, for the caller to add.
    auto inZoneOf = [&](int h, int i, const QRectF& r, const QRectF& grown, bool weaker, double strength) {
        if (!meets(placed.at(h).rect, grown)) {
            placed.unzone(h);
            return false;
        }
        if (!weaker)
            remember(placed.replace(h, r, i, strength));
        return true;
    };
    // Candidate i at p of a text of `size`: placed unless a stronger label
    // meets it, beating the weaker ones it meets. False when the size is
    // smaller than the least label taken for it: the early test may then
    // have dropped one wrongly, and the caller lays out anew without it.
    auto place = [&](int i, QPointF p, int cell, QSizeF least, QSizeF size, double strength) {
        if (size.height() < least.height() || size.width() < least.width())
            return false;
        QRectF r = labelRect(p, size, area);
        if (!obstacles.isEmpty() && !obstacles.lift(r, area.top()))
            return true;
        const QRectF grown = grownRect(r);
        if (zones) {
            const int h = zoneHolding(cell, grown);
            if (h >= 0) {
                if (!inZoneOf(h, i, r, grown, labels.isWeaker(i, placed.peak(h)), strength))
                    add(i, r, grown, cell, strength);
                return true;
            }
        }
        beaten.clear();
        if (placed.blocked(labels, i, grown, &beaten)) {
            offer(cell, placed.lastBlocker(), least);
            return true;
        }
        for (int k : beaten)
            placed.remove(k);
        add(i, r, grown, cell, strength);
        return true;
    };

    const int n = labels.count();
    int next = 0;
    if constexpr (TReadsPeaks<Labels>::value) {
        // The plot's own peak lists on a plot of one segment a side, read
        // straight from the peaks by copies of what the loop asks of every
        // one: of a crowded spectrum's million candidates, all but a few
        // per cent end at their cell or in a zone, and none makes a text
        // whose size its numbers tell.
        if (const auto* oneCell = early ? labels.oneCell() : nullptr) {
            const auto toDevice = *oneCell;
            const auto* peaks = labels.peaks().constData();
            TWholeDigits digits;
            TFixedDigits first(labels.firstDecimals()), second(labels.secondDecimals());
            TLeastLabel least;
            TTextShape shape;
            bool inRun = false;
            for (; next < n; ++next) {
                const auto& peak = peaks[next];
                QPointF p;
                if ((peak.attribute & 1) || !toDevice(peak.position, p))
                    continue;
                takeLeast(least, labels.lineCount(next), labels.leastLengthOfDigits(digits(peak.position.x())));
                // A label is as strong as its peak is high (a beaten one
                // has no strength).
                const double y = peak.position.y();
                // The cell's blocker first, unless the candidate before
                // ended in a zone: a run goes on there without the cell.
                int cell = -1;
                if (!inRun) {
                    cell = cells.cell(p);
                    const int known = cell >= 0 ? cells.label(cell, least.covers) : -1;
                    if (known >= 0 && placed.strength(known) > y)
                        continue;
                }
                QSizeF size;
                const bool sized = labels.shape(peak, first, second, shape) && sizer.size(shape, size);
                if (sized && zones) {
                    if (size.height() < least.size.height() || size.width() < least.size.width())
                        return false;
                    const QRectF r = labelRect(p, size, area), grown = grownRect(r);
                    int j = 0;
                    for (; j < kRecentZones && recent[size_t(j)] >= 0; ++j) {
                        const TPlacedLabels::Label& l = placed.at(recent[size_t(j)]);
                        if (l.alive && l.zoned && holds(l.box, grown))
                            break;
                    }
                    inRun = j < kRecentZones && recent[size_t(j)] >= 0;
                    if (inRun) {
                        // As inZoneOf, the strengths compared straight;
                        // the recent keep their order.
                        const int h = recent[size_t(j)];
                        const TPlacedLabels::Label& l = placed.at(h);
                        if (!meets(l.rect, grown)) {
                            placed.unzone(h);
                            add(next, r, grown, cells.cell(p), y);
                        } else if (!(l.strength > y)) {
                            recent[size_t(j)] = placed.replace(h, r, next, y);
                        }
                        continue;
                    }
                }
                if (inRun) {
                    inRun = false;
                    cell = cells.cell(p);
                    const int known = cell >= 0 ? cells.label(cell, least.covers) : -1;
                    if (known >= 0 && placed.strength(known) > y)
                        continue;
                }
                if (!sized) {
                    if (leastBlocked(next, p, cell, least.size))
                        continue;
                    size = sizer.size(labels.text(next));
                }
                if (!place(next, p, cell, least.size, size, y))
                    return false;
            }
        }
    }
    TLeastLabel least;
    for (int i = next; i < n; ++i) {
        QPointF p;
        if (labels.isHidden(i) || !labels.position(i, p))
            continue;
        int cell = -1;
        if (early) {
            takeLeast(least, labels.lineCount(i), labels.leastLength(i));
            cell = cells.cell(p);
            const int known = cellBlocker(cell, least.covers);
            if (known >= 0 && labels.isWeaker(i, known))
                continue;
            if (leastBlocked(i, p, cell, least.size))
                continue;
        }
        if (!place(i, p, cell, least.size, sizer.size(labels.text(i)), 0.0))
            return false;
    }
    // Texts for the labels left standing.
    rects.clear();
    texts.clear();
    peakIndexes.clear();
    for (const int k : placed.standing()) {
        rects.append(placed.at(k).rect);
        texts.append(labels.text(placed.peak(k)));
        peakIndexes.append(placed.peak(k));
    }
    return true;
}

}  // namespace

bool T1DMassPlotter::layoutPeakLabels(const TPeakLabels& labels, const QFontMetricsF& metrics, bool early,
                                      QVector<QRectF>& rects, QStringList& texts, QVector<int>& peakIndexes,
                                      const QVector<QRectF>& keepClearOf) const
{
    // A million candidates of the plot's own peak lists are read without a
    // call through the virtual table each.
    const QRectF area = plotArea();
    if (const auto* spectrum = dynamic_cast<const TSpecPeakLabels*>(&labels))
        return layOut(*spectrum, area, metrics, early, rects, texts, peakIndexes, keepClearOf);
    if (const auto* chromatogram = dynamic_cast<const TChromPeakLabels*>(&labels))
        return layOut(*chromatogram, area, metrics, early, rects, texts, peakIndexes, keepClearOf);
    return layOut(labels, area, metrics, early, rects, texts, peakIndexes, keepClearOf);
}

void T1DMassPlotter::layoutPeakLabels(const TPeakLabels& labels, const QFontMetricsF& metrics, QVector<QRectF>& rects,
                                      QStringList& texts, QVector<int>& peakIndexes,
                                      const QVector<QRectF>& keepClearOf) const
{
    if (!layoutPeakLabels(labels, metrics, true, rects, texts, peakIndexes, keepClearOf))
        layoutPeakLabels(labels, metrics, false, rects, texts, peakIndexes, keepClearOf);
}

void T1DMassPlotter::drawLabels(QPainter* painter, const TPeakLabels& labels, const TMSPeakProperties& properties,
                                const QVector<QRectF>& keepClearOf) const
{
    const QFont font = pixelSizedFont(properties.font);
    const QFontMetricsF metrics(font, painter->device());
    QVector<QRectF> rects;
    QStringList texts;
    QVector<int> indexes;
    layoutPeakLabels(labels, metrics, rects, texts, indexes, keepClearOf);
    painter->setFont(font);
    painter->setPen(QPen(properties.color));
    for (int k = 0; k < rects.size(); ++k)
        painter->drawText(rects.at(k), Qt::AlignHCenter | Qt::AlignVCenter, texts.at(k));
}

void T1DMassPlotter::drawSpectrumPeakLabels(QPainter* painter, const QVector<TMSPeak>& peaks,
                                            const TMSPeakProperties& properties, double maximumIntensity) const
{
    const TSpecPeakLabels labels(*this, peaks, properties, maximumIntensity);
    painter->save();
    drawLabels(painter, labels, properties);
    painter->restore();
}

void T1DMassPlotter::drawChromatogramPeakLabels(QPainter* painter, const QVector<TMSChromPeak>& peaks,
                                                const TMSPeakProperties& properties,
                                                const QVector<QRectF>& trace) const
{
    const TChromPeakLabels labels(*this, peaks, properties);
    QVector<QPointF> tips;
    QVector<QLineF> baselines;
    if (properties.peakFlags & (TMSPeakProperties::Wedges | TMSPeakProperties::PeakBaseline))
        chromatogramPeakMarks(peaks, properties, tips, baselines);
    QVector<QRectF> clearOf;
    clearOf.reserve(tips.size() + trace.size());
    for (const QPointF& tip : tips)
        clearOf.append(wedgeRect(tip));
    clearOf += trace;
    painter->save();
    clipToPlotArea(painter);
    // The marks first and the labels clear of the wedges and the trace: on
    // a crowded trace the wedges of neighbouring peaks, in the labels'
    // colour, and the trace of a taller neighbour fell on the labels and
    // hid their digits.
    paintPeakMarks(painter, tips, baselines, properties);
    drawLabels(painter, labels, properties, clearOf);
    painter->restore();
}

void T1DMassPlotter::drawChromatogramPeakMarks(QPainter* painter, const QVector<TMSChromPeak>& peaks,
                                               const TMSPeakProperties& properties) const
{
    QVector<QPointF> tips;
    QVector<QLineF> baselines;
    chromatogramPeakMarks(peaks, properties, tips, baselines);
    painter->save();
    clipToPlotArea(painter);
    paintPeakMarks(painter, tips, baselines, properties);
    painter->restore();
}

void T1DMassPlotter::clipToPlotArea(QPainter* painter) const
{
    // The marks of an end near the area's edge reach past it; like the
    // trace, they end there rather than over the frame, the title or the
    // item's edge.
    TSegmentLayout lx, ly;
    if (!layouts(lx, ly))
        return;
    QRectF area;
    for (int i = 0; i < lx.count(); ++i)
        for (int j = 0; j < ly.count(); ++j)
            area = area.united(cellRect(lx, i, ly, j).normalized());
    painter->setClipRect(area, Qt::IntersectClip);
}

void T1DMassPlotter::chromatogramPeakMarks(const QVector<TMSChromPeak>& peaks, const TMSPeakProperties& properties,
                                           QVector<QPointF>& wedgeTips, QVector<QLineF>& baselines) const
{
    TSegmentLayout lx, ly;
    if (peaks.isEmpty() || !layouts(lx, ly))
        return;
    double maxHeight = 0;
    for (const TMSChromPeak& peak : peaks)
        maxHeight = std::max(maxHeight, std::fabs(peak.height));
    const double limit = maxHeight * properties.threshold;
    const bool wedges = properties.peakFlags & TMSPeakProperties::Wedges;
    const bool baseline = properties.peakFlags & TMSPeakProperties::PeakBaseline;
    for (const TMSChromPeak& peak : peaks) {
        if (!(peak.height >= limit))
            continue;
        for (int i = 0; i < lx.count(); ++i) {
            const TValueRange& vx = lx.values.at(i);
            for (int j = 0; j < ly.count(); ++j) {
                QPointF a = peak.start, b = peak.end;
                if (a.x() < vx.from())
                    a = QPointF(vx.from(), yAt(peak.start, peak.end, vx.from()));
                if (b.x() > vx.to())
                    b = QPointF(vx.to(), yAt(peak.start, peak.end, vx.to()));
                const QPointF da(lx.toPixel(i, a.x()), ly.toPixel(j, a.y()));
                const QPointF db(lx.toPixel(i, b.x()), ly.toPixel(j, b.y()));
                // A wedge marks an end that lies in the cell; one above the
                // visible intensities (zoomed in) has none.
                const TValueRange& vy = ly.values.at(j);
                if (wedges) {
                    if (vx.holds(peak.start.x()) && vy.holds(peak.start.y()) && std::isfinite(da.x()) &&
                        std::isfinite(da.y()))
                        wedgeTips.append(da);
                    if (vx.holds(peak.end.x()) && vy.holds(peak.end.y()) && std::isfinite(db.x()) &&
                        std::isfinite(db.y()))
                        wedgeTips.append(db);
                }
                if (baseline)
                    clipLineToRect(baselines, da, db, cellRect(lx, i, ly, j), true);
            }
        }
    }
}

void T1DMassPlotter::paintPeakMarks(QPainter* painter, const QVector<QPointF>& wedgeTips,
                                    const QVector<QLineF>& baselines, const TMSPeakProperties& properties)
{
    if (wedgeTips.isEmpty() && baselines.isEmpty())
        return;
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(properties.color, Qt::SolidPattern));
    for (const QPointF& tip : wedgeTips)
        drawWedge(painter, tip, 1);
    painter->setPen(QPen(properties.color));
    if (!baselines.isEmpty())
        painter->drawLines(baselines);
    painter->restore();
}

QRectF T1DMassPlotter::wedgeRect(const QPointF& tip)
{
    return QRectF(tip.x() - kWedgeHalfWidth, tip.y() - kWedgeHeight, 2 * kWedgeHalfWidth, kWedgeHeight);
}

void T1DMassPlotter::drawWedge(QPainter* painter, const QPointF& point, int orientation)
{
    const double dy = orientation == 1 ? -kWedgeHeight : kWedgeHeight;
    const QPolygonF wedge({point, QPointF(point.x() - kWedgeHalfWidth, point.y() + dy),
                           QPointF(point.x() + kWedgeHalfWidth, point.y() + dy)});
    painter->drawPolygon(wedge, Qt::OddEvenFill);
}
