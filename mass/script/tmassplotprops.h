// The plot property objects under a plot object's `properties`: the root
// TMassPlotPropertiesWrapper ("MassPlotProperties") with one object per
// group (background, grid, axes with one object per axis and caption,
// trace line, title, peak labels, highlight). Every object reads the plot
// at each access and writes a change straight into it: members of the
// plot's property group go through a copy of the group handed back with
// setProperties (a rejected value hands nothing back), axis members
// through the plot's axis operations, the highlight into its record in
// place. No command, no repaint.
//
// The objects hold the plot by (item, id) like the plot object and
// resolve it on every access: once the plot is gone, reads give the
// "no plot" values (empty texts, -1 opacity and decimals, false, 0,
// undefined objects) and writes do nothing. Every write reads the script's
// values before it looks the plot up (changeAfterReading): a plot that
// script code run by that reading deleted throws code 5 ("Invalid
// Object"). Object-valued properties take a plain script object and set
// its members through the child's own setters (assignScriptProperties),
// member by member.
//
// Numbers a group cannot hold are refused with code 4 naming the property
// and the value, the group unchanged: a margin or width that is not finite
// (NaN in the plot and the saved document; a margin whose pixels overflow
// too), opacities and decimals beyond the int range (the engine's
// conversion would wrap 4294967346 to 50) and font sizes no font holds.
#pragma once

#include <QObject>
#include <QScriptValue>
#include <QScriptable>

#include "scripthelpers.h"
#include "tmassplotwrapper.h"

class T1DMassPlot;
class T1DPlotProperties;
class TMSHighlightProperties;
class TMassPlotPeakPropsWrapper;
class TMassPlotTitlePropsWrapper;

class TMassPlotBasePropsWrapper : public QObject, protected QScriptable {
    Q_OBJECT
    Q_PROPERTY(bool valid READ valid)

public:
    TMassPlotBasePropsWrapper(QObject* parent, const TMassPlotRef& plot);

    bool valid() const { return plot() != nullptr; }
    T1DMassPlot* plot() const { return m_plot.plot(); }
    const TMassPlotRef& plotRef() const { return m_plot; }

protected:
    // A child wrapped for the script (Qt ownership) while the plot is
    // there, else undefined.
    QScriptValue childValue(QObject* child) const;
    // The members of a plain script object set on the child, while the
    // plot is there (assignAfterFinding).
    void assignChild(QObject* child, const QScriptValue& value);
    // The plot changed once `read` took the script's values
    // (changeAfterReading).
    template <class Read, class Change>
    void changePlot(Read read, Change change);
    // The plot's property group copied, changed by `change` and handed
    // back, unless `change` rejects the value (answers false); likewise
    // after `read`.
    template <class Read, class Change>
    void changeGroup(Read read, Change change);
    template <class Change>
    void changeGroup(Change change)
    {
        changeGroup(scriptValuesTaken, change);
    }
    // The plot's property group, or null.
    const T1DPlotProperties* group() const;

private:
    TMassPlotRef m_plot;
};

class TMassPlotBackgroundPropsWrapper : public TMassPlotBasePropsWrapper {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int opacity READ opacity WRITE setOpacity)

public:
    TMassPlotBackgroundPropsWrapper(QObject* parent, const TMassPlotRef& plot);

    QString color() const;
    void setColor(const QString& text);
    // Alpha x 100, cut toward zero; -1 without a plot.
    int opacity() const;
    // Taken for 0 to 100 only.
    void setOpacity(int value);
};

class TMassPlotGridPropsWrapper : public TMassPlotBasePropsWrapper {
    Q_OBJECT
    Q_PROPERTY(bool showHorizontal READ showHorizontal WRITE setShowHorizontal)
    Q_PROPERTY(bool showVertical READ showVertical WRITE setShowVertical)
    Q_PROPERTY(bool showOver READ showOver WRITE setShowOver)
    Q_PROPERTY(bool showFrame READ showFrame WRITE setShowFrame)
    Q_PROPERTY(bool showBaseline READ showBaseline WRITE setShowBaseline)
    Q_PROPERTY(QString color READ color WRITE setColor)

public:
    TMassPlotGridPropsWrapper(QObject* parent, const TMassPlotRef& plot);

    bool showHorizontal() const { return flag(2); }
    void setShowHorizontal(bool on) { setFlag(2, on); }
    bool showVertical() const { return flag(1); }
    void setShowVertical(bool on) { setFlag(1, on); }
    bool showOver() const { return flag(256); }
    void setShowOver(bool on) { setFlag(256, on); }
    // True only when all four sides are framed (mask 15).
    bool showFrame() const;
    void setShowFrame(bool on);
    bool showBaseline() const { return flag(16); }
    void setShowBaseline(bool on) { setFlag(16, on); }
    QString color() const;
    void setColor(const QString& text);

private:
    bool flag(int bit) const;
    void setFlag(int bit, bool on);
};

class TAxisLabelPropsWrapper : public TMassPlotBasePropsWrapper {
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible WRITE setVisible)
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    TAxisLabelPropsWrapper(QObject* parent, const TMassPlotRef& plot, int axis);

    bool visible() const;
    void setVisible(bool on);
    QString text() const;
    void setText(const QString& text);

private:
    int m_axis;
};

class TAxisPropsWrapper : public TMassPlotBasePropsWrapper {
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible WRITE setVisible)
    Q_PROPERTY(int decimals READ decimals WRITE setDecimals)
    Q_PROPERTY(QScriptValue label READ label WRITE setLabel)

public:
    TAxisPropsWrapper(QObject* parent, const TMassPlotRef& plot, int axis);

    bool visible() const;
    void setVisible(bool on);
    // -1 without a plot.
    int decimals() const;
    void setDecimals(int decimals);
    QScriptValue label() const { return childValue(m_label.get()); }
    void setLabel(const QScriptValue& value) { assignChild(m_label.get(), value); }

private:
    int m_axis;
    TScriptChild<TAxisLabelPropsWrapper> m_label;
};

class TMassPlotAxesPropsWrapper : public TMassPlotBasePropsWrapper {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(double margin READ margin WRITE setMargin)
    Q_PROPERTY(QScriptValue font READ font WRITE setFont)
    Q_PROPERTY(QScriptValue horizontal READ horizontal WRITE setHorizontal)
    Q_PROPERTY(QScriptValue vertical READ vertical WRITE setVertical)

public:
    TMassPlotAxesPropsWrapper(QObject* parent, const TMassPlotRef& plot);

    QString color() const;
    void setColor(const QString& text);
    // Millimetres (the group keeps pixels at 300 dpi); 0 without a plot.
    double margin() const;
    void setMargin(double mm);
    QScriptValue font() const;
    void setFont(const QScriptValue& value);
    QScriptValue horizontal() const { return childValue(m_horizontal.get()); }
    void setHorizontal(const QScriptValue& value) { assignChild(m_horizontal.get(), value); }
    QScriptValue vertical() const { return childValue(m_vertical.get()); }
    void setVertical(const QScriptValue& value) { assignChild(m_vertical.get(), value); }

private:
    TScriptChild<TAxisPropsWrapper> m_horizontal;
    TScriptChild<TAxisPropsWrapper> m_vertical;
};

class TMassPlotLinePropsWrapper : public TMassPlotBasePropsWrapper {
    Q_OBJECT
    Q_PROPERTY(QString style READ style WRITE setStyle)
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(double width READ width WRITE setWidth)

public:
    TMassPlotLinePropsWrapper(QObject* parent, const TMassPlotRef& plot);

    // "line", "crosses", "circles"; empty for another stored value.
    QString style() const;
    void setStyle(const QString& text);
    QString color() const;
    void setColor(const QString& text);
    double width() const;
    // Clamped into 0.01 to 10.0.
    void setWidth(double width);
};

// Over the plot's highlight record (resolved through the plot).
class TMassPlotHighlightPropsWrapper : public QObject, protected QScriptable {
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor)
    Q_PROPERTY(int opacity READ opacity WRITE setOpacity)
    Q_PROPERTY(bool isBoxVisible READ isBoxVisible WRITE setBoxVisible)

public:
    TMassPlotHighlightPropsWrapper(QObject* parent, const TMassPlotRef& plot);

    QString color() const;
    // Stores what the parse gives (its alpha replaced by the record's).
    void setColor(const QString& text);
    // Alpha x 100, rounded; -1 without a plot.
    int opacity() const;
    // Outside 0 to 100 the colour class refuses the alpha: nothing changes.
    void setOpacity(int value);
    bool isBoxVisible() const;
    void setBoxVisible(bool on);

private:
    TMSHighlightProperties* record() const;
    // The record changed once `read` took the script's values.
    template <class Read, class Change>
    void changeRecord(Read read, Change change);

    TMassPlotRef m_plot;
};

class TMassPlotPropertiesWrapper : public TMassPlotBasePropsWrapper {
    Q_OBJECT
    Q_PROPERTY(QScriptValue background READ background WRITE setBackground)
    Q_PROPERTY(QScriptValue grid READ grid WRITE setGrid)
    Q_PROPERTY(QScriptValue axes READ axes WRITE setAxes)
    Q_PROPERTY(QScriptValue line READ line WRITE setLine)
    Q_PROPERTY(QScriptValue title READ title WRITE setTitle)
    Q_PROPERTY(QScriptValue peaks READ peaks WRITE setPeaks)
    Q_PROPERTY(QScriptValue highlight READ highlight WRITE setHighlight)

public:
    TMassPlotPropertiesWrapper(QObject* parent, const TMassPlotRef& plot);

    QScriptValue background() const { return childValue(m_background.get()); }
    void setBackground(const QScriptValue& v) { assignChild(m_background.get(), v); }
    QScriptValue grid() const { return childValue(m_grid.get()); }
    void setGrid(const QScriptValue& v) { assignChild(m_grid.get(), v); }
    QScriptValue axes() const { return childValue(m_axes.get()); }
    void setAxes(const QScriptValue& v) { assignChild(m_axes.get(), v); }
    QScriptValue line() const { return childValue(m_line.get()); }
    void setLine(const QScriptValue& v) { assignChild(m_line.get(), v); }
    QScriptValue title() const;
    void setTitle(const QScriptValue& v);
    QScriptValue peaks() const;
    void setPeaks(const QScriptValue& v);
    QScriptValue highlight() const { return childValue(m_highlight.get()); }
    void setHighlight(const QScriptValue& v) { assignChild(m_highlight.get(), v); }

private:
    TScriptChild<TMassPlotBackgroundPropsWrapper> m_background;
    TScriptChild<TMassPlotGridPropsWrapper> m_grid;
    TScriptChild<TMassPlotAxesPropsWrapper> m_axes;
    TScriptChild<TMassPlotLinePropsWrapper> m_line;
    TScriptChild<TMassPlotTitlePropsWrapper> m_title;
    TScriptChild<TMassPlotPeakPropsWrapper> m_peaks;
    TScriptChild<TMassPlotHighlightPropsWrapper> m_highlight;
};
