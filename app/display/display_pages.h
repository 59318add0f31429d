#pragma once
// The containers the live views are built in: the main tab widget (whose
// current page decides what is redrawn) and the placeholder widgets of the
// transmit, receive and detection pages. They belong to the window's widget
// tree and must outlive the plot manager.

class QTabWidget;
class QTableWidget;
class QWidget;

namespace QtCharts {
class QChartView;
}

struct DisplayPages {
    QTabWidget* mainTabs = nullptr;  // page 0 transmit, 1 receive, 2 detection

    QWidget* txWave = nullptr;
    QWidget* txSpectrum = nullptr;
    QtCharts::QChartView* txBeam = nullptr;

    QWidget* rxWave = nullptr;
    QWidget* rxSpectrum = nullptr;
    QtCharts::QChartView* rxBeam = nullptr;

    QWidget* rdMap = nullptr;
    QWidget* rawEcho = nullptr;
    QWidget* compressedEcho = nullptr;
    QWidget* testPattern = nullptr;
    QTableWidget* targets = nullptr;  // the "目标" table; may be absent
    QTableWidget* tracks = nullptr;   // the "航迹" table; may be absent
    QWidget* controls = nullptr;      // where the display choices go; may be absent
    QWidget* situation = nullptr;     // the "态势" plan view's page; may be absent
};
