/*
 * Runs the window's start-up as a fixed sequence of steps. Building the widget tree comes first
 * because each later step dereferences its pointers. The steps then select the first pages, clear
 * the signal processor's buffers, attach the console mirrors, grey the lamps, place the window and
 * fill the disk gauge. A failing step throws out of initializeUI's try block, so the steps after
 * it are skipped. The caught error is logged and shown in a modal dialog, and initializeUI returns
 * normally instead of rethrowing.
 */
#include "uiinitializer.h"

#include "build_info.h"
#include "disk_gauge.h"
#include "diskUsage.h"
#include "errors.h"
#include "led.h"
#include "logcontrol.h"
#include "zelt_constants.h"
#include "signal_processor.h"
#include "screen_placement.h"
#include "ui_mainwindow.h"

#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QTabWidget>

#include <iostream>
#include <new>

namespace {
// These two values appear only in the success message of initializeBuffers. The buffers themselves
// are sized inside the signal processor.
constexpr int kSamplesPerPulse = NUM_DATA_POINTS;
constexpr int kPulses = 256;
// Passed to StatusManager::setDeviceStatus for every lamp.
constexpr int kLampSize = 16;
}  // namespace

void UIInitializer::initializeUI()
{
    try {
        ErrorHandler::logInfo("Starting UI initialization...");
        ui->setupUi(window);
        initializeTabWidgets();
        initializeBuffers();
        initializeLogPrinter();
        initializeLEDs();
        centerWindowOnScreen();
        initializeDiskProgressBar();
        initializeUDP();
        ErrorHandler::logInfo("UI initialization completed successfully");
    } catch (const ValidationError& error) {
        // A ValidationError is reported through handleFileError with its own dialog title. Other
        // std::exception types fall to the next handler.
        ErrorHandler::handleFileError(QStringLiteral("UI初始化"), QStringLiteral("参数验证"), error);
        QMessageBox::critical(window, QStringLiteral("初始化错误"),
                              QStringLiteral("UI初始化失败: %1").arg(QString::fromStdString(error.what())));
    } catch (const std::exception& error) {
        ErrorHandler::logError(std::string("UI initialization failed: ") + error.what());
        QMessageBox::critical(window, QStringLiteral("严重错误"),
                              QStringLiteral("UI初始化失败: %1").arg(QString::fromStdString(error.what())));
    }
}

void UIInitializer::initializeTabWidgets()
{
    ui->tabWidget_main->setCurrentIndex(0);
    ui->tabWidget_tx->setCurrentIndex(0);
    ui->tabWidget_rx->setCurrentIndex(0);
    ui->tabWidget_detect->setCurrentIndex(0);
}

void UIInitializer::initializeBuffers()
{
    try {
        ErrorHandler::logInfo("Starting buffer initialization...");
        // A failed check throws before either buffer step runs.
        if (!ParameterValidator::validateSampleParameters())
            throw ValidationError("Invalid sample parameters for buffer initialization");
        initializeTxBuffers();
        initializeUSRPBuffers();
        ErrorHandler::logInfo("Buffers initialized successfully with " + std::to_string(kSamplesPerPulse) +
                              " samples per pulse, " + std::to_string(kPulses) + " pulses");
    } catch (const std::bad_alloc& error) {
        ErrorHandler::logError(std::string("Memory allocation failed during buffer initialization: ") + error.what());
        throw;
    } catch (const std::exception& error) {
        ErrorHandler::logError(std::string("Buffer initialization failed: ") + error.what());
        throw;
    }
}

void UIInitializer::initializeTxBuffers()
{
    signalProcessor->initializeBuffers();
}

void UIInitializer::initializeUSRPBuffers()
{
    // The views start from an empty frame of their own (plot_manager.h).
}

void UIInitializer::initializeLEDs()
{
    setInitialLEDStates();
    setupTemperatureDisplay();
}

void UIInitializer::setInitialLEDStates()
{
    // Seven lamps: the four device lamps, the connection status and the two processing lamps.
    for (QLabel* lamp : {ui->auroraA_led, ui->auroraB_led, ui->Tx_status, ui->Rx_status, ui->PCIe_status,
                         ui->data_proc_done, ui->div_ok})
        StatusManager::setDeviceStatus(lamp, StatusManager::STATUS_GREY, kLampSize);
}

void UIInitializer::setupTemperatureDisplay()
{
    ui->PCIe_temp->setText(QStringLiteral("-- ℃"));
}

void UIInitializer::initializeLogPrinter()
{
    // When mirroring is off, cout_log and cerr_log stay null.
    if (mirrorConsole) {
        cout_log = new LogControl(ui->logTextBrowser, std::cout, Qt::black, QStringLiteral("cout"), window);
        cerr_log = new LogControl(ui->logTextBrowser, std::cerr, Qt::red, QStringLiteral("cerr"), window);
    }
    // Printed whether or not the mirrors exist.
    std::cout << "<<<Welcom to Varnex " << BuildInfo::version << ">>>" << std::endl;
    std::cout << "Build Qt Version: " << QT_VERSION_STR << std::endl;
    std::cout << "UHD not found. USRP support disabled." << std::endl;
}

void UIInitializer::centerWindowOnScreen()
{
    // Only the position changes; the window keeps its current size.
    window->move(centeredOnScreenUnderCursor(window->geometry().size()));
}

void UIInitializer::initializeDiskProgressBar()
{
    DiskUsage usage("/");
    usage.updateUsage();
    ui->diskProgressBar->setRange(0, 100);
    // The cast truncates, so a usage of 42.7% shows 42. updateDiskProgressBar then reads the disk
    // again and applies the gauge over this value.
    ui->diskProgressBar->setValue(static_cast<int>(usage.getUsagePercent()));
    updateDiskProgressBar();
}

void UIInitializer::updateDiskProgressBar()
{
    // Each call builds a fresh DiskUsage and rereads "/", so no state is kept between calls.
    DiskUsage usage("/");
    usage.updateUsage();
    applyDiskGauge(ui->diskProgressBar, usage);
}
