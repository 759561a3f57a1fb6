// T1DMassPlotter: peak labels, their layout, and the wedges and baselines
// of chromatogram peaks.
#include "t1dmassplotter.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

#include "massutils.h"

namespace {

// Label decimals as stored are any int32: Qt would pad to any size.
int labelDecimals(int32_t decimals)
{
    return std::clamp<int32_t>(decimals, 0, TBasePlotter::kMaxDecimals);
}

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
    QString text(int i) const override
    {
        const TMSChromPeak& peak = m_peaks.at(i);
        const int flags = m_properties.peakFlags;
        double v = peak.position.y();
        if (flags & TMSPeakProperties::SecondLineIntensity)
            v = peak.position.y();
        else if (flags & TMSPeakProperties::SecondLineHeight)
            v = peak.height;
        else if (flags & TMSPeakProperties::SecondLineArea)
            v = peak.area;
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

// The placed labels, indexed by the device columns their rectangles cover,
// so that a candidate meets only its neighbours rather than every label.
// Within a column they are kept by their top edge: of a crowded spectrum's
// labels stacked up a column, a candidate looks only at those level with
// it.
class TPlacedLabels {
public:
    explicit TPlacedLabels(const QRectF& area)
        : m_left(area.left()),
          m_columns(columnCount(area.width())),
          m_buckets(static_cast<size_t>(m_columns)),
          m_dead(static_cast<size_t>(m_columns), 0)
    {
    }
    // Whether a placed label that meets `grown` belongs to a peak at least
    // as intense as peak i; else the meeting labels go to `beaten`. The
    // label that blocked the last candidate is asked first: of a crowded
    // spectrum's thousands of peaks per pixel, most meet the same one.
    template <class Labels>
    bool blocked(const Labels& labels, int i, const QRectF& grown, std::vector<int>* beaten)
    {
        if (!beaten && m_lastBlocker >= 0 && blocks(labels, i, m_lastBlocker, grown))
            return true;
        const int first = column(grown.left()), last = column(grown.right());
        // A label whose top lies a label's height (and a unit, for the
        // rounding of top + height) above the grown rectangle ends above
        // it; one whose top lies at or below its bottom starts below it.
        const double from = grown.top() - m_tallest - 1;
        for (int c = first; c <= last; ++c) {
            std::vector<Entry>& bucket = m_buckets[static_cast<size_t>(c)];
            // Labels that were beaten since leave the bucket as it is read.
            if (m_dead[size_t(c)] > 0) {
                bucket.erase(std::remove_if(bucket.begin(), bucket.end(),
                                            [&](const Entry& e) { return !m_alive[size_t(e.label)]; }),
                             bucket.end());
                m_dead[size_t(c)] = 0;
            }
            for (auto it = std::lower_bound(bucket.begin(), bucket.end(), from);
                 it != bucket.end() && it->top < grown.bottom(); ++it) {
                const int k = it->label;
                if (!rects[size_t(k)].intersects(grown))
                    continue;
                if (labels.isWeaker(i, peaks[size_t(k)])) {
                    m_lastBlocker = k;
                    return true;
                }
                if (beaten)
                    beaten->push_back(k);
            }
        }
        return false;
    }
    void remove(int k)
    {
        m_alive[size_t(k)] = false;
        m_strength[size_t(k)] = -std::numeric_limits<double>::infinity();
        const QRectF& r = rects[size_t(k)];
        for (int c = column(r.left()), last = column(r.right()); c <= last; ++c)
            ++m_dead[size_t(c)];
    }
    // Label k of rectangle r for the peak; `strength` is what the caller
    // compares peaks by, where it has one.
    void add(const QRectF& r, QString text, int peak, double strength)
    {
        const int k = static_cast<int>(rects.size());
        rects.push_back(r);
        texts.push_back(std::move(text));
        peaks.push_back(peak);
        m_alive.push_back(true);
        m_strength.push_back(strength);
        m_tallest = std::max(m_tallest, r.height());
        for (int c = column(r.left()), last = column(r.right()); c <= last; ++c) {
            std::vector<Entry>& bucket = m_buckets[static_cast<size_t>(c)];
            bucket.insert(std::upper_bound(bucket.begin(), bucket.end(), r.top()), Entry{r.top(), k});
        }
    }
    bool alive(int k) const { return m_alive[size_t(k)]; }
    // The strength label k was added with while it stands, -infinity once
    // beaten: a single read for the million candidates of a crowded plot.
    double strength(int k) const { return m_strength[size_t(k)]; }
    // The label that blocked the last candidate (-1 before the first).
    int lastBlocker() const { return m_lastBlocker; }

    // Every label placed, in the order placed (beaten ones included).
    std::vector<QRectF> rects;
    std::vector<QString> texts;
    std::vector<int> peaks;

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
    // A label in a column, ordered by its top edge (kept beside its index
    // so that a search reads one array).
    struct Entry {
        double top;
        int label;
        friend bool operator<(const Entry& e, double y) { return e.top < y; }
        friend bool operator<(double y, const Entry& e) { return y < e.top; }
    };

    // Label k is alive, meets `grown` and is stronger than peak i.
    template <class Labels>
    bool blocks(const Labels& labels, int i, int k, const QRectF& grown) const
    {
        return m_alive[size_t(k)] && rects[size_t(k)].intersects(grown) && labels.isWeaker(i, peaks[size_t(k)]);
    }

    double m_left;
    int m_columns;
    int m_lastBlocker = -1;
    std::vector<std::vector<Entry>> m_buckets;
    std::vector<int> m_dead;  // labels beaten since a column was last read
    std::vector<bool> m_alive;
    std::vector<double> m_strength;
    double m_tallest = 0;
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
    // high as, a bit each (there are at most 64): the cells of those sizes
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
        return c != 0 && (covered >> sizeOf(c) & 1) ? labelOf(c) : -1;
    }
    // Label k of rectangle r for the candidates whose least size is at
    // least `size`, in the cells about `cell` where it meets each one's
    // grown least rectangle: those cells are a block of columns by rows,
    // of which only the columns ahead are filled (the way the candidates
    // went so far: a spectrum's come along x and never come back). A cell
    // whose label stands keeps it unless `stronger` says k is.
    template <class Stronger>
    void offer(int cell, int k, const QRectF& r, const QSizeF& size, Stronger stronger)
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
        // weighed against k once.
        int had = -1;
        bool replace = true;
        for (int x = c0; x <= c1; ++x) {
            Cell* column = m_cells.get() + size_t(x) * size_t(m_rows);
            for (int y = r0; y <= r1; ++y) {
                const int held = column[y] != 0 ? labelOf(column[y]) : -1;
                if (held != had) {
                    had = held;
                    replace = had < 0 || stronger(had);
                }
                if (replace)
                    column[y] = cellOf(k, index);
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
    static constexpr int kMaxSizes = 64;
    // A cell's word: 0 for none, else its label + 1 in the low bits and
    // the index of the label's least size in m_sizes above them (four
    // bytes a cell: a large plot has some hundred thousand).
    using Cell = uint32_t;
    static constexpr int kLabelBits = 26;
    static_assert(kMaxSizes <= 1 << (32 - kLabelBits), "a size index fits above the label");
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
    std::vector<double> m_heights;
};

// The label rectangle of a text of `size` above the device point p: lifted,
// centred, moved down to the area's top where it would stick out, and
// moved sideways into the area (onto its left edge when wider than it)
// rather than over the axis or out of the item. Moving keeps a narrower
// rectangle of the same point inside a wider one, which the early drop of
// the layout relies on.
QRectF labelRect(const QPointF& p, const QSizeF& size, const QRectF& area)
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

QRectF grownRect(const QRectF& r)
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
    std::vector<int> beaten;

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
    // The peak of the label of the cell that a candidate at least as wide
    // and high as the least label is dropped for, when weaker, or -1.
    auto cellBlocker = [&](int cell, uint64_t covers) {
        const int known = cell >= 0 ? cells.label(cell, covers) : -1;
        return known >= 0 && placed.alive(known) ? placed.peaks[size_t(known)] : -1;
    };
    // Whether the least label of candidate i at p meets a stronger label;
    // the cells about it learn which.
    auto leastBlocked = [&](int i, QPointF p, int cell, QSizeF least) {
        if (!placed.blocked(labels, i, grownRect(labelRect(p, least, area)), nullptr))
            return false;
        // The cells keep the stronger of their label and this one.
        const int k = placed.lastBlocker();
        if (cell >= 0)
            cells.offer(cell, k, placed.rects[size_t(k)], least, [&](int had) {
                return !placed.alive(had) || labels.isWeaker(placed.peaks[size_t(had)], placed.peaks[size_t(k)]);
            });
        return true;
    };
    // Candidate i at p with its text: placed unless a stronger label meets
    // it, beating the weaker ones it meets. False when the text is smaller
    // than the least label taken for it: the early test may then have
    // dropped one wrongly, and the caller lays out anew without it.
    auto place = [&](int i, QPointF p, QSizeF least, double strength) {
        QString t = labels.text(i);
        const QSizeF size = sizer.size(t);
        if (size.height() < least.height() || size.width() < least.width())
            return false;
        QRectF r = labelRect(p, size, area);
        if (!obstacles.isEmpty() && !obstacles.lift(r, area.top()))
            return true;
        beaten.clear();
        if (placed.blocked(labels, i, grownRect(r), &beaten))
            return true;
        for (int k : beaten)
            placed.remove(k);
        placed.add(r, std::move(t), i, strength);
        return true;
    };

    const int n = labels.count();
    int next = 0;
    if constexpr (TReadsPeaks<Labels>::value) {
        // The plot's own peak lists on a plot of one segment a side, read
        // straight from the peaks by copies of what the loop asks of every
        // one: of a crowded spectrum's million candidates, all but a few
        // per cent end at their cell.
        if (const auto* oneCell = early ? labels.oneCell() : nullptr) {
            const auto toDevice = *oneCell;
            const auto* peaks = labels.peaks().constData();
            TWholeDigits digits;
            TLeastLabel least;
            for (; next < n; ++next) {
                const auto& peak = peaks[next];
                QPointF p;
                if ((peak.attribute & 1) || !toDevice(peak.position, p))
                    continue;
                takeLeast(least, labels.lineCount(next), labels.leastLengthOfDigits(digits(peak.position.x())));
                // A label is as strong as its peak is high (a beaten one
                // has no strength).
                const double y = peak.position.y();
                const int cell = cells.cell(p);
                const int known = cell >= 0 ? cells.label(cell, least.covers) : -1;
                if (known >= 0 && placed.strength(known) > y)
                    continue;
                if (leastBlocked(next, p, cell, least.size))
                    continue;
                if (!place(next, p, least.size, y))
                    return false;
            }
        }
    }
    TLeastLabel least;
    for (int i = next; i < n; ++i) {
        QPointF p;
        if (labels.isHidden(i) || !labels.position(i, p))
            continue;
        if (early) {
            takeLeast(least, labels.lineCount(i), labels.leastLength(i));
            const int cell = cells.cell(p);
            const int known = cellBlocker(cell, least.covers);
            if (known >= 0 && labels.isWeaker(i, known))
                continue;
            if (leastBlocked(i, p, cell, least.size))
                continue;
        }
        if (!place(i, p, least.size, 0.0))
            return false;
    }
    rects.clear();
    texts.clear();
    peakIndexes.clear();
    for (int k = 0; k < static_cast<int>(placed.rects.size()); ++k) {
        if (!placed.alive(k))
            continue;
        rects.append(placed.rects[size_t(k)]);
        texts.append(placed.texts[size_t(k)]);
        peakIndexes.append(placed.peaks[size_t(k)]);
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
    paintPeakMarks(painter, tips, baselines, properties);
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
                if (wedges) {
                    if (vx.holds(peak.start.x()) && std::isfinite(da.x()) && std::isfinite(da.y()))
                        wedgeTips.append(da);
                    if (vx.holds(peak.end.x()) && std::isfinite(db.x()) && std::isfinite(db.y()))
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
