#pragma once
// The page containers of the window, built without one, for the plot
// manager's tests: a main tab widget with the transmit, receive and
// detection pages (and, where asked, two more), and the placeholders the
// views go into. Each test file sizes and adds what it needs.

#include "display_pages.h"

#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>
#include <QtCharts/QChartView>

struct DisplayPageSet {
    QWidget root;
    QTabWidget* tabs = new QTabWidget(&root);
    DisplayPages pages;

    // extraTabs: the parameter and log pages after the detection page.
    explicit DisplayPageSet(bool extraTabs = false)
    {
        QWidget* tx = new QWidget();
        QWidget* rx = new QWidget();
        QWidget* detect = new QWidget();
        tabs->addTab(tx, QStringLiteral("tx"));
        tabs->addTab(rx, QStringLiteral("rx"));
        tabs->addTab(detect, QStringLiteral("detect"));
        if (extraTabs) {
            tabs->addTab(new QWidget(), QStringLiteral("params"));
            tabs->addTab(new QWidget(), QStringLiteral("log"));
        }
        pages.mainTabs = tabs;
        pages.txWave = new QWidget(tx);
        pages.txSpectrum = new QWidget(tx);
        pages.txBeam = new QtCharts::QChartView(tx);
        pages.rxWave = new QWidget(rx);
        pages.rxSpectrum = new QWidget(rx);
        pages.rxBeam = new QtCharts::QChartView(rx);
        pages.rdMap = new QWidget(detect);
        pages.rawEcho = new QWidget(detect);
        pages.compressedEcho = new QWidget(detect);
        pages.testPattern = new QWidget(detect);
    }

    // The "目标" and "航迹" tables on the detection page.
    void addTables()
    {
        QWidget* detect = tabs->widget(2);
        pages.targets = new QTableWidget(detect);
        pages.tracks = new QTableWidget(detect);
    }
};
