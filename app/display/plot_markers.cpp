/*
 * Installs event filters on QCustomPlot widgets that turn pointer events into a text label in the
 * plot's corner and, on the range-Doppler map, into placed markers, a ring round the selected
 * detection and the "目标" table's selection. CursorReadout converts each mouse move's pixel to axis
 * coordinates, asks its Lookup for text and shows or hides the label without replotting. The
 * lookup factories find the plot's first graph or colour map at every call. RdMarkers owns a
 * CursorReadout, two graphs added to the plot and a second label, reads the drawn frame through
 * its DrawnFrame callback each time, and follows the table through its selection signal. Both
 * filters let the plot handle every event too, except Esc while markers exist.
 */
#include "plot_markers.h"

#include "detection_table.h"
#include "rd_axes.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTableWidget>
#include <qcustomplot.h>

#include <cmath>
#include <limits>

namespace {
// A detection's circle is 12 px across; a little slack makes it easy to hit.
constexpr double kPickRadiusPx = 9.0;

// The label is a child of the plot, so it goes with it; it stays hidden until some text arrives,
// and y stacks the hover readout (4) above the marker readout (28).
QLabel* overlayLabel(QCustomPlot* plot, const QString& name, int y)
{
    auto* label = new QLabel(plot);
    label->setObjectName(name);
    // The label must not swallow the moves and clicks meant for the plot.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 160); color: white; padding: 2px;"));
    label->move(4, y);
    label->hide();
    return label;
}

// Empty text hides the label; the text is set and the label resized only when it changed, so moves
// within one cell do no layout work, and raise keeps it above children created later.
void setLabelText(QLabel* label, const QString& text)
{
    if (text.isEmpty()) {
        label->hide();
        return;
    }
    if (label->text() != text) {
        label->setText(text);
        label->adjustSize();
    }
    label->show();
    label->raise();
}

// The axis point of a pixel, false off the axes. The axes' own ranges
// decide, not the axis rectangle: the axes draw their end values on its
// border pixels.
bool axesAt(QCustomPlot* plot, const QPoint& pixel, double* key, double* value)
{
    *key = plot->xAxis->pixelToCoord(pixel.x());
    *value = plot->yAxis->pixelToCoord(pixel.y());
    return plot->xAxis->range().contains(*key) && plot->yAxis->range().contains(*value);
}

// Scans plottables in the plot's order and takes the first colour map; null when the plot has
// none, and every colour-map lookup then shows nothing.
QCPColorMap* firstColorMap(QCustomPlot* plot)
{
    for (int i = 0; i < plot->plottableCount(); ++i)
        if (auto* map = qobject_cast<QCPColorMap*>(plot->plottable(i)))
            return map;
    return nullptr;
}

// The cell of `plot`'s colour map under (key, value): false off the map.
bool colorMapCell(QCustomPlot* plot, double key, double value, int* i, int* j, double* cell)
{
    QCPColorMap* map = firstColorMap(plot);
    if (!map)
        return false;
    QCPColorMapData* data = map->data();
    // A point beyond the map's key or value range yields indices outside the data, which the check
    // below turns into no reading.
    data->coordToCell(key, value, i, j);
    if (*i < 0 || *i >= data->keySize() || *j < 0 || *j >= data->valueSize())
        return false;
    *cell = data->cell(*i, *j);
    return true;
}
// A cell of "RD图" as the map shows it: range and velocity from the frame
// drawn, dB from the map itself, which with averaging is the mean of the
// last maps rather than the frame's own.
std::optional<RdReading> readShownCell(QCustomPlot* plot, const RadarFrame& frame, RdCell cell)
{
    // Range and velocity come from the frame; the dB is replaced by the map's cell only when a map
    // exists and the cell lies within its dimensions, else the frame's own dB stays.
    std::optional<RdReading> reading = readRdCell(frame, cell);
    QCPColorMap* map = plot ? firstColorMap(plot) : nullptr;
    if (reading && map && cell.rangeBin < map->data()->keySize() && cell.dopplerRow < map->data()->valueSize())
        reading->db = map->data()->cell(cell.rangeBin, cell.dopplerRow);
    return reading;
}
}  // namespace

CursorReadout::CursorReadout(QCustomPlot* plot, Lookup lookup)
    : plot_(plot), label_(overlayLabel(plot, QStringLiteral("cursorReadout"), 4)), lookup_(std::move(lookup))
{
    // Tracking makes moves arrive without a button held; the filter sees them before the plot
    // does.
    plot->setMouseTracking(true);
    plot->installEventFilter(this);
}

CursorReadout::~CursorReadout()
{
    // plot_ is a QPointer, so a plot deleted first leaves it null and the removal is skipped.
    if (plot_)
        plot_->removeEventFilter(this);
}

QString CursorReadout::textAt(const QPoint& pixel) const
{
    double key = 0, value = 0;
    if (!plot_ || !axesAt(plot_, pixel, &key, &value))
        return QString();
    return lookup_(key, value);
}

bool CursorReadout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == plot_ && label_) {
        if (event->type() == QEvent::MouseMove)
            setLabelText(label_, textAt(static_cast<QMouseEvent*>(event)->pos()));
        else if (event->type() == QEvent::Leave)
            label_->hide();
    }
    // Never consumes the event, so the plot's own handling of moves and leaves goes on.
    return false;
}

CursorReadout::Lookup waveformLookup(QCustomPlot* plot)
{
    // The value coordinate is ignored: only the key picks the sample.
    return [plot](double key, double) -> QString {
        if (plot->graphCount() == 0 || plot->graph(0)->data()->isEmpty())
            return QString();
        const auto data = plot->graph(0)->data();
        // The nearest sample of the two around the cursor.
        auto it = data->findBegin(key, false);
        // findBegin without expansion gives the first sample at or after the cursor; the one
        // before is taken when it is nearer or when the cursor lies past the last sample. Samples
        // 10 and 11, cursor 10.4: it points at 11, 0.4 < 0.6, so 10 is read.
        if (it == data->constEnd() || (it != data->constBegin() && key - (it - 1)->key < it->key - key))
            --it;
        return waveformReadoutText(static_cast<int>(std::lround(it->key)), it->value);
    };
}

namespace {

// A lookup on the plot's colour map: the text `describe` makes of the cell
// under the point (its indices, the point and the cell's value).
using CellText = QString (*)(int i, int j, double key, double value, double cell);
// Shared by the three colour-map factories; describe is a plain function pointer, so only
// captureless lambdas fit.
CursorReadout::Lookup colourMapCellLookup(QCustomPlot* plot, CellText describe)
{
    return [plot, describe](double key, double value) -> QString {
        int i = 0, j = 0;
        double cell = 0;
        if (!colorMapCell(plot, key, value, &i, &j, &cell))
            return QString();
        return describe(i, j, key, value, cell);
    };
}

}  // namespace

CursorReadout::Lookup spectrumLookup(QCustomPlot* plot)
{
    return colourMapCellLookup(plot, [](int, int, double key, double value, double cell) {
        return spectrumReadoutText(key, value, cell);
    });
}

CursorReadout::Lookup echoLookup(QCustomPlot* plot)
{
    return colourMapCellLookup(
        plot, [](int i, int j, double, double, double cell) { return echoReadoutText(i, j, cell); });
}

CursorReadout::Lookup colorMapLookup(QCustomPlot* plot)
{
    return colourMapCellLookup(plot, [](int, int, double key, double value, double cell) {
        return cellReadoutText(key, value, cell);
    });
}

RdMarkers::RdMarkers(QCustomPlot* plot, DetectionTable* table, DrawnFrame drawn)
    : plot_(plot), table_(table), drawn_(std::move(drawn))
{
    // Hover text for "RD图": axes to cell, the frame comes from the callback at each move, and
    // nothing shows before a frame is drawn.
    readout_ = std::make_unique<CursorReadout>(plot, [this](double key, double value) -> QString {
        const std::optional<RdCell> cell = rdCellAtAxes(key, value);
        const RadarFramePtr frame = drawn_();
        if (!cell || !frame)
            return QString();
        const std::optional<RdReading> reading = readShownCell(plot_, *frame, *cell);
        return reading ? rdReadoutText(*reading) : QString();
    });
    markerGraph_ = plot->addGraph();
    markerGraph_->setName(QStringLiteral("cursor markers"));
    // A line style joins the two markers with a dashed line once both are placed.
    markerGraph_->setLineStyle(QCPGraph::lsLine);
    markerGraph_->setPen(QPen(QColor(0, 255, 0), 1, Qt::DashLine));
    markerGraph_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCrossCircle, QPen(QColor(0, 255, 0), 2),
                                                  Qt::NoBrush, 14));
    highlight_ = plot->addGraph();
    highlight_->setName(QStringLiteral("selected detection"));
    highlight_->setLineStyle(QCPGraph::lsNone);
    highlight_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::yellow, 3), Qt::NoBrush, 20));
    markerLabel_ = overlayLabel(plot, QStringLiteral("markerReadout"), 28);
    // Click focus lets the plot receive Esc after the operator clicks on it.
    plot->setFocusPolicy(Qt::ClickFocus);
    plot->installEventFilter(this);
    if (table_)
        connect(table_->table(), &QTableWidget::itemSelectionChanged, this, [this] {
            showSelection();
            if (plot_)
                plot_->replot(QCustomPlot::rpQueuedReplot);
        });
}

RdMarkers::~RdMarkers()
{
    if (plot_)
        plot_->removeEventFilter(this);
}

void RdMarkers::frameDrawn()
{
    // Detection indices refer to the previous frame; resetting lets hovering the same index in the
    // new frame select again.
    hovered_ = -1;
    showSelection();
}

void RdMarkers::showSelection()
{
    const RadarFramePtr frame = drawn_();
    // No table, no frame or no selected row gives -1, and empty data below removes the ring.
    const int index = table_ && frame ? DetectionTable::detectionOfRow(*frame, table_->selectedRow()) : -1;
    QVector<double> keys, values;
    if (index >= 0) {
        const Detection& d = frame->detections[static_cast<std::size_t>(index)];
        double key = 0, value = 0;
        // Refined positions put the ring at the sub-cell estimate, not the cell centre.
        rdAxesOfCell(d.rangeBinRefined, d.dopplerRowRefined, &key, &value);
        keys.append(key);
        values.append(value);
    }
    highlight_->setData(keys, values);
}

void RdMarkers::clickAt(const QPoint& pixel)
{
    double key = 0, value = 0;
    if (!plot_ || !axesAt(plot_, pixel, &key, &value))
        return;
    placeAtAxes(key, value);
}

// Off-map points, a missing frame or a cell with no reading leave the markers as they were.
void RdMarkers::placeAtAxes(double key, double value)
{
    const std::optional<RdCell> cell = rdCellAtAxes(key, value);
    const RadarFramePtr frame = drawn_();
    if (!cell || !frame)
        return;
    if (const std::optional<RdReading> reading = readShownCell(plot_, *frame, *cell)) {
        markers_.place(*reading);
        showMarkers();
    }
}

void RdMarkers::markAt(double range_m, double velocity_mps)
{
    const RadarFramePtr frame = drawn_();
    if (!plot_ || !frame)
        return;
    // Through the axes, not pixels: the map's page need not be on show.
    double key = 0, value = 0;
    // Metres and m/s become bin and row with the frame's carrier, then axis coordinates in the
    // current units, the same path as a click; velocity 0 gives row 128, zero Doppler.
    rdAxesOfCell(rd_axes::binOfRange(range_m), rd_axes::rowOfVelocity(velocity_mps, frame->carrierHz), &key, &value);
    placeAtAxes(key, value);
}

void RdMarkers::clear()
{
    markers_.clear();
    showMarkers();
}

void RdMarkers::showMarkers()
{
    // Rebuilt from the stored cells each time, so marker positions follow a change of axis units.
    QVector<double> keys, values;
    for (int k = 0; k < markers_.count(); ++k) {
        double key = 0, value = 0;
        rdAxesOfCell(markers_.marker(k).cell.rangeBin, markers_.marker(k).cell.dopplerRow, &key, &value);
        keys.append(key);
        values.append(value);
    }
    markerGraph_->setData(keys, values);
    if (markerLabel_)
        setLabelText(markerLabel_, rdMarkerText(markers_));
    // Clicks are rare: redrawing the map for them is fine, unlike for moves.
    if (plot_)
        plot_->replot(QCustomPlot::rpQueuedReplot);
}

// Compared in pixels, so the pick radius stays 9 px at any zoom.
int RdMarkers::detectionAt(const QPoint& pixel) const
{
    const RadarFramePtr frame = drawn_();
    if (!plot_ || !frame)
        return -1;
    int best = -1;
    // Starting at the radius means nothing farther than 9 px is picked.
    double bestDistance = kPickRadiusPx;
    for (std::size_t k = 0; k < frame->detections.size(); ++k) {
        const Detection& d = frame->detections[k];
        double key = 0, value = 0;
        rdAxesOfCell(d.rangeBinRefined, d.dopplerRowRefined, &key, &value);
        const double distance = std::hypot(plot_->xAxis->coordToPixel(key) - pixel.x(),
                                           plot_->yAxis->coordToPixel(value) - pixel.y());
        // With <=, a later detection at an equal distance wins; markers at 5 px and 3 px pick the
        // one at 3.
        if (distance <= bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(k);
        }
    }
    return best;
}

void RdMarkers::hover(const QPoint& pixel)
{
    const int index = detectionAt(pixel);
    // Only entering another marker selects: moving within one, or off all of
    // them, leaves the operator's selection as it is.
    if (index == hovered_)
        return;
    hovered_ = index;
    const RadarFramePtr frame = drawn_();
    if (index < 0 || !table_ || !frame)
        return;
    const int row = DetectionTable::rowOfDetection(*frame, index);
    // A detection with no table row gives -1 and selects nothing; re-selecting the current row is
    // skipped to avoid a redundant selection signal.
    if (row >= 0 && row != table_->selectedRow())
        table_->table()->selectRow(row);
}

bool RdMarkers::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != plot_)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
        hover(static_cast<QMouseEvent*>(event)->pos());
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only the left button places markers; other buttons go on to the plot.
        if (mouse->button() == Qt::LeftButton)
            clickAt(mouse->pos());
        break;
    }
    case QEvent::KeyPress:
        // Esc is consumed only when there are markers to clear; otherwise the plot gets it.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && markers_.count() > 0) {
            clear();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}
