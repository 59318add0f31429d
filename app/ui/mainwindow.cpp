/*
 * Builds the main window, runs the acquisition runtime on its own QThread and ties both to the
 * window's controls. The constructor creates the helpers, and calls launchUI, launchThread and
 * launchTimer in that order. Runtime signals come back queued: frameReady goes through showFrame
 * to the array calibration and the plot manager, and the 20 ms plot timer draws what was handed
 * over. Long board operations run through BackgroundWork, whose busy state disables the board
 * commands. The sending and receiving toggles are shared state, put back to off by device changes,
 * playback, failures and board loss. closeEvent must end the runtime thread before the destructor
 * runs.
 */
#include "mainwindow.h"

#include "XDMARxWorker.h"
#include "array_calibration.h"
#include "background_work.h"
#include "calibration_window.h"
#include "aboutdialog.h"
#include "calibration_file.h"
#include "detection_settings.h"
#include "dma_utils.h"
#include "board_commands.h"
#include "hardware_interface.h"
#include "display_pages.h"
#include "export_commands.h"
#include "file_operations.h"
#include "led.h"
#include "logcontrol.h"
#include "node_status_page.h"
#include "udp_node.h"
#include "plot_manager.h"
#include "range_calculator_form.h"
#include "runtime.h"
#include "signal_processor.h"
#include "transmit_steering.h"
#include "ui_mainwindow.h"
#include "uiinitializer.h"
#include "zelt_constants.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDebug>
#include <QMessageBox>
#include <QMetaType>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>

namespace {
// Printed above and below each start-up step by announce.
const char* const kRule = "--------------------------------------------------";
constexpr int kStatusPeriodMs = 1000;
// The status poll runs once a second; the plots are redrawn up to 50 times a second.
constexpr int kPlotPeriodMs = 20;
// What the status bar says while an operation runs.
const char* const kPreparingText = "正在准备信号处理…";
const char* const kOpeningBoardText = "正在打开板卡 %1…";
// How long closing waits for board transfers to give up.
constexpr int kAbandonBoundMs = 3000;
const char* const kSpeedCheckText = "正在测试PCIe读写速率…";
const char* const kSendingText = "正在发送文件…";
const char* const kReceivingText = "正在接收文件…";

void announce(const char* step)
{
    std::cout << kRule << std::endl << step << std::endl << kRule << std::endl;
}

// Copies the generated form's widget pointers into the struct the plot manager is built from; the
// widgets themselves stay in the form.
DisplayPages displayPages(Ui_MainWindow* ui)
{
    DisplayPages pages;
    pages.mainTabs = ui->tabWidget_main;
    pages.txWave = ui->plotwidget_tx;
    pages.txSpectrum = ui->specwidget_tx;
    pages.txBeam = ui->chartView;
    pages.rxWave = ui->plotwidget_rx;
    pages.rxSpectrum = ui->specwidget_rx;
    pages.rxBeam = ui->rxchartView;
    pages.rdMap = ui->specwidget_rd;
    pages.rawEcho = ui->specwidget_step1;
    pages.compressedEcho = ui->specwidget_step2;
    pages.testPattern = ui->specwidget_step3;
    pages.targets = ui->targetTable;
    pages.tracks = ui->trackTable;
    pages.controls = ui->displayControls;
    pages.situation = ui->situationPlot;
    return pages;
}

// Copies the form's lamp and status widgets into the struct the hardware interface is built from.
BoardLamps boardLamps(Ui_MainWindow* ui)
{
    BoardLamps lamps;
    lamps.pcieStatus = ui->PCIe_status;
    lamps.auroraA = ui->auroraA_led;
    lamps.auroraB = ui->auroraB_led;
    lamps.temperature = ui->PCIe_temp;
    lamps.txStatus = ui->Tx_status;
    lamps.rxStatus = ui->Rx_status;
    return lamps;
}
}  // namespace

// The order matters: launchUI creates plot_manager, which the detections source and the export
// commands use. launchThread creates runtime, which FileOperations, loadReceiveCalibration and
// ArrayCalibration dereference. The timers start last, so their first ticks find every helper in
// place.
MainWindow::MainWindow(QWidget* parent, const WindowOptions& options) : QMainWindow(parent), ui(new Ui_MainWindow)
{
    // Queued connections can only copy argument types known to the meta-type system, so these are
    // registered before any connection is made.
    qRegisterMetaType<RDResult>("RDResult");
    qRegisterMetaType<QVector<float>>("QVector<float>");

    signal_processor = new SignalProcessor(this);
    ui_initializer = new UIInitializer(this, ui, signal_processor);
    ui_initializer->setMirrorConsole(options.mirrorConsole);
    board_opener = options.boardOpener;

    // The node starts as a client; a failed init only warns and the window is still built.
    udp_node = new UDPNode(this);
    udp_mode = MODE_CLIENT;
    if (!udp_node->init(MODE_CLIENT))
        qWarning("UDP Node init failed");

    background = new BackgroundWork(this);
    // Tests replace this through setSendFileChooser.
    choose_send_file = BoardCommands::askFileToSend;

    announce("-- Start launch UI");
    launchUI();
    // Created before launchThread, so the queued pipelineReady and board-opening signals find the
    // label; showProgress still checks for null.
    progress_label = new QLabel(this);
    progress_label->setObjectName(QStringLiteral("progressLabel"));
    statusBar()->addWidget(progress_label);
    connect(background, &BackgroundWork::statusTextChanged, this, &MainWindow::showProgress);
    // The four board actions and the reset button stay disabled for as long as a long operation
    // runs.
    connect(background, &BackgroundWork::busyChanged, this, [this](bool busy) { setBoardCommandsEnabled(!busy); });
    announce("-- Start launch Thread");
    launchThread();
    file_operations = new FileOperations(this, runtime);
    file_operations->setLogConsoles(cout_log, cerr_log);
    file_operations->setChannelField(ui->Channel_Sel);
    // Each recorded file's metadata carries the targets of the frame shown
    // when it was written.
    file_operations->setDetectionsSource([this] {
        // Read at save time from the plot manager's current frame; a frame without detections
        // gives an empty list.
        std::vector<sigmf::Detection> annotations;
        for (const Detection& d : plot_manager->frame().detections) {
            sigmf::Detection a;
            a.range_m = d.range_m;
            a.velocity_mps = d.velocity_mps;
            a.snr_db = d.snr_db;
            annotations.push_back(a);
        }
        return annotations;
    });
    file_operations->setFrequencyField(ui->spinBox_freq);
    file_operations->setAllChannelsBox(ui->checkBox_saveAllChannels);
    export_commands = new ExportCommands(this, plot_manager, ui->tabWidget_main);
    // A slave records as soon as the master's command arrives.
    connect(udp_node, &UDPNode::saveCommandReceived, this,
            [this] { file_operations->saveDataFiles(FileOperations::SaveRequest::Peer); });
    // Needs the runtime from launchThread and the frequency box from launchUI.
    loadReceiveCalibration();
    // Both lambdas read the controls on every call, e.g. a frequency box at 2400 gives 2.4e9 Hz.
    array_calibration = new ArrayCalibration(
        this, runtime, [this] { return ui->spinBox_freq->value() * 1e6; },
        [this] { return static_cast<double>(ui->spinBox_txSteer->value()); });
    rx_cali_window = array_calibration->receiveWindow();
    tx_cali_window = array_calibration->transmitWindow();
    array_calibration->loadTransmitCalibration();
    // The beam charts start with the runtime's own angle settings, before any edit.
    plot_manager->setAngleConfig(runtime->angle());
    connect(ui->spinBox_txSteer, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &MainWindow::applyTransmitSteering);
    connect(ui->doubleSpinBox_arraySpacing, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &MainWindow::applyAngleSettings);
    connect(ui->comboBox_doaMethod, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainWindow::applyAngleSettings);
    announce("-- Start launch Timer");
    launchTimer();
}

void MainWindow::loadReceiveCalibration()
{
    const std::string path = calibration_file::defaultPath(calibration_file::Side::Receive);
    // The box holds MHz; the loader takes Hz.
    const calibration_file::Loaded loaded = calibration_file::load(path, ui->spinBox_freq->value() * 1e6);
    // On a load failure the runtime is never called; a refusal by the runtime prints its own line.
    if (!loaded.ok) {
        std::cout << "接收校准未载入：" << loaded.error << std::endl;
        return;
    }
    if (!runtime->setReceiveCalibration(loaded.calibration)) {
        std::cout << "接收校准未载入：" << path << ": 处理链不接受该校准" << std::endl;
        return;
    }
    std::cout << "已载入接收校准：" << path << std::endl;
}

void MainWindow::applyAngleSettings()
{
    // Starts from the runtime's current settings, so every field but spacing and method keeps its
    // value.
    AngleConfig angle = runtime->angle();
    angle.spacing = ui->doubleSpinBox_arraySpacing->value();
    // Index 1 picks MUSIC; any other index, -1 for an empty box included, picks Bartlett.
    angle.method = ui->comboBox_doaMethod->currentIndex() == 1 ? doa::Method::Music : doa::Method::Bartlett;
    // A refused setting leaves the charts and the steering as they were.
    if (!runtime->setAngle(angle))
        return;
    plot_manager->setAngleConfig(angle);
    // The steering weights depend on the spacing too.
    applyTransmitSteering(ui->spinBox_txSteer->value());
}

void MainWindow::applyTransmitSteering(int azimuthDeg)
{
    // The same angle goes to the calibration, which sets the weights, and to the chart.
    array_calibration->applySteering(azimuthDeg);
    plot_manager->setTransmitSteering(azimuthDeg);
}

MainWindow::~MainWindow()
{
    // The mirrors hand descriptors 1 and 2 back in reverse order of their
    // installation.
    delete cerr_log;
    delete cout_log;
    // Deleting a child QObject removes it from its parent, so the window's later deletion of its
    // children does not reach these again.
    delete udp_node;
    delete node_status_page;
    delete export_commands;
    delete file_operations;
    delete ui_initializer;
    delete hardware_interface;
    delete signal_processor;
    delete plot_manager;
    delete ui;
    // A runtime thread that closeEvent stopped has deleted its runtime on
    // the way out; one still running is left to process exit.
    if (runtime_thread && runtime_thread->isFinished())
        delete runtime_thread;
}

void MainWindow::launchUI()
{
    // The initializer installs the console mirrors, so the log pointers are read only after it
    // ran.
    ui_initializer->initializeUI();
    cout_log = ui_initializer->coutLog();
    cerr_log = ui_initializer->cerrLog();
    node_status_page = new NodeStatusPage(ui->tab);
    hardware_interface = new HardwareInterface(boardLamps(ui));
    plot_manager = new PlotManager(displayPages(ui));
    // The transmit reference must be set before the plots are built.
    plot_manager->setTxReference(signal_processor->transmitReference());
    plot_manager->initializePlots();
}

void MainWindow::launchThread()
{
    runtime_thread = new QThread();
    // The runtime has no parent, which moveToThread requires.
    runtime = new Runtime();
    runtime->setBoardOpener(board_opener);
    // Updates stay off until the thread's started signal turns them on from the runtime's own
    // thread.
    runtime->stopUpdates();
    runtime->moveToThread(runtime_thread);
    // The runtime's timer must be stopped on its own thread, so it is
    // destroyed there as the thread finishes.
    connect(runtime_thread, &QThread::finished, runtime, &QObject::deleteLater);

    const bool deviceConnected =
        connect(runtime, &Runtime::ui_deviceDetected, this, &MainWindow::deviceDetected, Qt::QueuedConnection);
    // Prints connect's result as 1 or 0.
    std::cout << "deviceDetected 连接是否成功:" << deviceConnected << std::endl;
    // Queued: only the pointer to the frame crosses, and the frame is never
    // changed once made.
    const bool dataConnected =
        connect(runtime, &Runtime::frameReady, this, &MainWindow::showFrame, Qt::QueuedConnection);
    std::cout << "getRxData 连接是否成功:" << dataConnected << std::endl;
    connect(runtime, &Runtime::ui_setTxLED, this, &MainWindow::setTxLED, Qt::QueuedConnection);
    connect(runtime, &Runtime::ui_setRxLED, this, &MainWindow::setRxLED, Qt::QueuedConnection);
    connect(runtime, &Runtime::ui_deviceFailed, this, &MainWindow::deviceFailed, Qt::QueuedConnection);
    signal_processor->attach(runtime, ui->sendButton, ui->receiveButton);
    // The lambda passes each CfarConfig the form produces to the runtime; apply sends the form's
    // starting values once.
    detection_settings = new DetectionSettings(ui, [this](const CfarConfig& config) { runtime->setDetection(config); }, this);
    detection_settings->apply();

    // The pipeline's FFTW plans are made on the runtime thread as it starts.
    connect(runtime_thread, &QThread::started, runtime, &Runtime::preparePipeline);
    // Both slots run on the runtime thread in connection order, so the pipeline is prepared before
    // the updates start.
    connect(runtime_thread, &QThread::started, runtime, &Runtime::startUpdates);
    connect(runtime, &Runtime::pipelineReady, this, [this] {
        // Set once and never cleared; from here on the status bar drops the preparing text.
        pipeline_ready = true;
        showProgress();
    }, Qt::QueuedConnection);
    // A board opens on a thread of its own: its receiver exists once the
    // open has ended.
    connect(runtime, &Runtime::ui_deviceOpening, this, [this](const QString& name, bool opening) {
        // Removed first, so a board reported as opening twice is listed once.
        opening_devices.removeAll(name);
        if (opening)
            opening_devices << name;
        else
            watchBoardReceiver();
        showProgress();
    });
    runtime_thread->start();
    runtime->detectDevices();
    // Covers a board whose receiver already exists before any opening signal arrives.
    watchBoardReceiver();
    // Both directions start on channel 0 until a channel box changes.
    runtime->rx_channel = 0;
    runtime->tx_channel = 0;
}

QString MainWindow::progressText() const
{
    // Parts are joined with two spaces, e.g. a file send while board "A" opens before the pipeline
    // is ready gives three parts. When nothing runs the text is empty.
    QStringList parts;
    if (!background->statusText().isEmpty())
        parts << background->statusText();
    for (const QString& name : opening_devices)
        parts << QString::fromUtf8(kOpeningBoardText).arg(name);
    if (!pipeline_ready)
        parts << QString::fromUtf8(kPreparingText);
    return parts.join(QStringLiteral("  "));
}

void MainWindow::watchBoardReceiver()
{
    // UniqueConnection lets this run after every open and at start without boardLost being called
    // twice per loss; with no receiver nothing is connected.
    if (XDMARxWorker* receiver = runtime->boardReceiver())
        connect(receiver, &XDMARxWorker::boardLost, this, &MainWindow::boardLost,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
}

void MainWindow::showProgress()
{
    if (progress_label)
        progress_label->setText(progressText());
}

void MainWindow::setBoardCommandsEnabled(bool enabled)
{
    for (QAction* action : {ui->PCIe_test, ui->PCIe_performance, ui->File_send, ui->File_receive})
        action->setEnabled(enabled);
    ui->send_PC_reset->setEnabled(enabled);
}

void MainWindow::launchTimer()
{
    status_timer = new QTimer(this);
    connect(status_timer, &QTimer::timeout, this, &MainWindow::get_status);
    status_timer->start(kStatusPeriodMs);

    plot_timer = new QTimer(this);
    connect(plot_timer, &QTimer::timeout, this, &MainWindow::updatePlot);
    plot_timer->start(kPlotPeriodMs);
}

// Each of these forwarders only passes the call on to a helper.
void MainWindow::initializeBuffers() { ui_initializer->initializeBuffers(); }
void MainWindow::initializeTabWidgets() { ui_initializer->initializeTabWidgets(); }
void MainWindow::initializeLEDs() { ui_initializer->initializeLEDs(); }
void MainWindow::centerOnScreen() { ui_initializer->centerWindowOnScreen(); }
void MainWindow::initDiskProgressBar() { ui_initializer->initializeDiskProgressBar(); }
void MainWindow::updateWaveform() { signal_processor->updateWaveform(); }
void MainWindow::launchPlot() { plot_manager->initializePlots(); }
void MainWindow::updataRDPlot(RDResult& result) { plot_manager->updateRDPlot(result); }
void MainWindow::updateRxPlot() { plot_manager->updateRxPlot(); }
void MainWindow::updateTxPlot() { plot_manager->updateTxPlot(); }
void MainWindow::launchTxPlot() { plot_manager->initializeTxPlot(); }
void MainWindow::launchRxPlot() { plot_manager->initializeRxPlot(); }
void MainWindow::launchRDPlot() { plot_manager->initializeRDPlot(); }

bool MainWindow::sendFileToDevice(const QString& file) { return hardware_interface->sendFileToDevice(file); }
bool MainWindow::receiveFileFromDevice(const QString& file) { return hardware_interface->receiveFileFromDevice(file); }
void MainWindow::performHardwareCheck(const char* device, const std::string& name)
{
    hardware_interface->performHardwareCheck(device, name);
}
bool MainWindow::validateFileOperation(const QString& operation, const QString& file)
{
    return hardware_interface->validateFileOperation(operation, file);
}
void MainWindow::setTxLED(bool isOn) { hardware_interface->setTxLED(isOn); }
void MainWindow::setRxLED(bool isOn) { hardware_interface->setRxLED(isOn); }

void MainWindow::on_sendButton_clicked()
{
    std::cout << "on_sendButton_clicked" << std::endl;
    // The toggle flips on each press.
    sending = !sending;
    if (sending)
        signal_processor->startTransmission();
    else
        signal_processor->stopTransmission();
    // Refreshed in both directions, so the transmit plot shows the current reference.
    plot_manager->setTxReference(signal_processor->transmitReference());
}

void MainWindow::on_receiveButton_clicked()
{
    // A playback holds the runtime until "接收" hands it back to the device
    // in the device box, whose reception then starts.
    if (runtime && runtime->stopPlayback(ui->deviceSel->currentIndex()))
        receiving = false;
    // After a playback ends, receiving is false here, so the flip turns reception on for the
    // selected device.
    receiving = !receiving;
    if (receiving)
        signal_processor->startReception();
    else
        signal_processor->stopReception();
}

// Only the flags and the button texts change; no stop call is made here.
void MainWindow::resetDirections()
{
    if (sending) {
        sending = false;
        ui->sendButton->setText(QStringLiteral("发送"));
    }
    if (receiving) {
        receiving = false;
        ui->receiveButton->setText(QStringLiteral("接收"));
    }
}

void MainWindow::deviceDetected(const QString& device_name)
{
    std::cout << "deviceDetected" << std::endl;
    // An empty name is dropped. Duplicate names are not checked, so a name reported twice appears
    // twice.
    if (device_name.isEmpty()) {
        qWarning() << "接收到空设备名称，未添加";
        return;
    }
    ui->deviceSel->addItem(device_name);
    qDebug() << "添加设备到下拉框:" << device_name;
}

void MainWindow::deviceFailed(const QString& device_name, const QString& message)
{
    std::cerr << "[设备] " << device_name.toStdString() << ": " << message.toStdString() << std::endl;
    // A stopped reception leaves the receive toggle off, so the next press
    // of "接收" starts it again.
    if (receiving && runtime && runtime->currentDevice() == device_name) {
        receiving = false;
        ui->receiveButton->setText(QStringLiteral("接收"));
    }
    // The box goes back to the runtime's device when they differ and the index lies below the
    // box's count.
    if (runtime && ui->deviceSel->currentIndex() != runtime->currentDeviceIndex() &&
        runtime->currentDeviceIndex() < ui->deviceSel->count())
        ui->deviceSel->setCurrentIndex(runtime->currentDeviceIndex());
    // Not modal: the window keeps running, and a script driving it is not held up.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("设备"), message, QMessageBox::Ok, this);
    // The box frees itself on close; open returns at once.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("deviceFailedBox"));
    box->open();
}

void MainWindow::showFrame(RadarFramePtr frame)
{
    // Only frames carrying all NUM_CHANNELS channels become the array frame that calibration
    // starts from.
    if (frame && frame->arrayChannels == NUM_CHANNELS)
        array_frame = frame;
    if (frame && array_calibration)
        array_calibration->onFrame(*frame);
    // Every frame, null included, goes on to the plot manager.
    plot_manager->setFrame(std::move(frame));
}

const RadarFrame& MainWindow::latestFrame() const { return plot_manager->frame(); }

void MainWindow::on_comboBox_Txch_currentIndexChanged(int index)
{
    // The transmit channel is only stored; the receive channel below is also applied through
    // setRxChannel.
    if (runtime)
        runtime->tx_channel = index;
}

void MainWindow::on_comboBox_Rxch_currentIndexChanged(int index)
{
    if (!runtime)
        return;
    runtime->rx_channel = index;
    runtime->setRxChannel(index);
}

void MainWindow::on_spinBox_freq_valueChanged(int arg1)
{
    const QString device = ui->deviceSel->currentText();
    // Stores the frequency in every rf_list entry named like the selected device; with no match
    // nothing changes.
    for (RFConfig& config : rf_list)
        if (config.name == device)
            config.frequency = arg1;
}

void MainWindow::on_deviceSel_currentTextChanged(const QString& arg1)
{
    // Restores the stored frequency. setValue fires valueChanged, which writes the same value
    // back.
    for (const RFConfig& config : rf_list)
        if (config.name == arg1)
            ui->spinBox_freq->setValue(static_cast<int>(config.frequency));
}

void MainWindow::on_deviceSel_currentIndexChanged(int index)
{
    // A negative index from an empty box, and a reselection of the current device, do nothing.
    if (!runtime || index < 0 || index == runtime->currentDeviceIndex())
        return;
    // The toggles are reset only when the runtime accepts the change.
    if (runtime->selectDevice(index))
        resetDirections();
}

void MainWindow::on_action_Varnex_triggered()
{
    AboutDialog dialog(this);
    dialog.exec();
}

void MainWindow::on_pushButton_Rcal_clicked()
{
    runRangeCalculatorForm(this, *ui);
}

void MainWindow::get_status()
{
    hardware_interface->getDeviceStatus();
    // The good and bad frame counts are shown only while a board receiver exists.
    if (XDMARxWorker* receiver = runtime ? runtime->boardReceiver() : nullptr) {
        const XDMARxWorker::Stats stats = receiver->stats();
        hardware_interface->showFrames(stats.framesOk, stats.framesBad);
    }
    ui_initializer->updateDiskProgressBar();
    // The node never waits here: datagrams are read as they arrive, and a
    // master's save command starts the recording at once (saveCommandReceived).
    std::string message;
    udp_node->runOnce(message);
    showNodeStatus();
}

void MainWindow::showNodeStatus()
{
    // Built from the UDP status, the hardware status and frame counts from the last poll, and the
    // receive calibration dated against the current time; without a runtime the calibration part
    // gets nullopt.
    QStringList lines =
        nodeStatusLines(udp_node->status(), hardware_interface->lastStatus(), hardware_interface->lastFrames());
    lines << receiveCalibrationLine(runtime ? runtime->receiveCalibration() : std::nullopt,
                                    std::chrono::system_clock::now());
    node_status_page->show(lines);
}

void MainWindow::boardLost()
{
    // Nothing the board showed holds any more, and nothing sent reaches it.
    if (sending) {
        sending = false;
        signal_processor->stopTransmission();
    }
    hardware_interface->boardLost();
    showNodeStatus();
}

void MainWindow::on_UDP_Mode_Button_clicked()
{
    // toggleMode returns the new mode, and the button text follows it.
    udp_mode = udp_node->toggleMode();
    ui->UDP_Mode_Button->setText(roleButtonText(static_cast<UDP_Mode>(udp_mode)));
}

void MainWindow::on_send_PC_reset_clicked()
{
    hardware_interface->resetDevice();
}

void MainWindow::on_PCIe_test_triggered()
{
    BoardCommands::checkPCIePresence();
}

void MainWindow::on_PCIe_performance_triggered()
{
    // A second press while a check runs is ignored.
    if (background->isBusy())
        return;
    BoardCommands::announceSpeedCheck();
    // Each check holds its node for two seconds; the read check follows the
    // write check's result (and its box, when it failed), as one operation.
    auto result = std::make_shared<std::optional<int>>();
    background->run(
        QString::fromUtf8(kSpeedCheckText),
        [result] { *result = HardwareInterface::runHardwareCheck(DeviceConstants::XDMA_H2C_DEVICE, "PCIe写"); },
        [this, result] {
            HardwareInterface::showHardwareCheckResult("PCIe写", *result);
            checkReadSpeed();
        });
}

void MainWindow::checkReadSpeed()
{
    auto result = std::make_shared<std::optional<int>>();
    background->run(
        QString::fromUtf8(kSpeedCheckText),
        [result] { *result = HardwareInterface::runHardwareCheck(DeviceConstants::XDMA_C2H_DEVICE, "PCIe读"); },
        [result] { HardwareInterface::showHardwareCheckResult("PCIe读", *result); });
}

void MainWindow::on_File_send_triggered()
{
    // Once a send succeeded, later triggers do nothing: file_sent is only ever set here.
    if (file_sent || background->isBusy())
        return;
    std::cout << "on_File_send_triggered" << std::endl;
    // The poll and the plots would otherwise run inside the dialog's event
    // processing.
    status_timer->stop();
    plot_timer->stop();
    send_file_path = choose_send_file ? choose_send_file(this) : QString();
    status_timer->start(kStatusPeriodMs);
    plot_timer->start(kPlotPeriodMs);
    if (send_file_path.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("警告"), QStringLiteral("请选择一个文件"), QMessageBox::Ok);
        return;
    }
    const qint64 size = hardware_interface->sendableSize(send_file_path);
    // A negative size ends the command with nothing started.
    if (size < 0)
        return;
    // Copied so the transfer keeps the chosen path even if send_file_path changes.
    const QString path = send_file_path;
    auto sent = std::make_shared<bool>(false);
    background->run(
        QString::fromUtf8(kSendingText), [path, size, sent] { *sent = HardwareInterface::transferFileToDevice(path, size); },
        [this, sent] { file_sent = *sent; });
}

void MainWindow::on_File_receive_triggered()
{
    if (background->isBusy())
        return;
    BoardCommands::announceReceiveFile();
    // No completion step follows the transfer.
    background->run(QString::fromUtf8(kReceivingText), [] { BoardCommands::transferReceivedFile(); }, {});
}

void MainWindow::on_Cali_emission_triggered()
{
    BoardCommands::startTransmitCalibration(this, tx_cali_window);
    // Starts from the newest full-array frame, which is null before one arrived.
    array_calibration->startTransmitCalibration(array_frame);
}

void MainWindow::on_Cali_receive_triggered()
{
    BoardCommands::startReceiveCalibration(this, rx_cali_window);
    BoardCommands::ReceiveCalibrationRequest request;
    request.frame = array_frame;
    // The box holds MHz; the request takes Hz.
    request.carrierHz = ui->spinBox_freq->value() * 1e6;
    request.now = std::chrono::system_clock::now();
    request.path = calibration_file::defaultPath(calibration_file::Side::Receive);
    // The calibration is applied only while a runtime exists and accepts it.
    request.apply = [this](const ChannelCalibration& calibration) {
        return runtime && runtime->setReceiveCalibration(calibration);
    };
    if (BoardCommands::calibrateReceive(this, request))
        array_calibration->showReceiveCalibration();
    // The status page shows the new calibration now, not at the next poll.
    showNodeStatus();
}

void MainWindow::updatePlot()
{
    plot_manager->updatePlots();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The workers are stopped and joined first (worker_lifecycle.h: each
    // sees its stop at once, none is forced); the runtime thread's event
    // loop then ends between two updates and takes the runtime with it.
    // A board transfer that waits on a card which takes or gives nothing
    // would hold the program at exit: it is abandoned (its failure lines
    // still print). The speed check ends by itself within its two seconds.
    if (background->isBusy()) {
        // Transfers are told to give up, the running one gets up to kAbandonBoundMs (3000 ms) to
        // end, and the flag is lowered again.
        abandon_transfers(true);
        background->interruptRunning(interrupt_transfer, kAbandonBoundMs);
        abandon_transfers(false);
    }
    if (runtime)
        runtime->shutdown();
    if (runtime_thread && runtime_thread->isRunning()) {
        runtime_thread->quit();
        runtime_thread->wait();
        // The finished thread deleted the runtime through deleteLater, so the pointer is cleared;
        // every later use checks it.
        runtime = nullptr;
    }
    event->accept();
}

void MainWindow::on_saveButton_clicked()
{
    // A master tells the slaves first, so that both record the same moment.
    udp_node->sendSaveButton();
    file_operations->saveDataFiles();
}

void MainWindow::on_action_log_triggered()
{
    file_operations->saveLogFile();
}

void MainWindow::on_dataclearButton_clicked()
{
    file_operations->clearDataFiles();
}

void MainWindow::on_trashEmptyButton_clicked()
{
    file_operations->clearTrash();
}

void MainWindow::on_playbackButton_clicked()
{
    // The recording takes over the runtime, so reception of the device is stopped first.
    if (receiving) {
        receiving = false;
        signal_processor->stopReception();
    }
    const QString folder = file_operations->selectPlaybackFolder();
    // A cancelled choice returns an empty folder and starts nothing.
    if (!folder.isEmpty())
        startPlayback(folder);
}

bool MainWindow::startPlayback(const QString& folder)
{
    // On failure the toggles keep their state.
    if (!runtime || !runtime->startPlayback(folder))
        return false;
    // The recording replaces the device as a device change would, so the
    // toggles start from off; "接收" ends the playback.
    resetDirections();
    return true;
}

void MainWindow::on_action_exportImage_triggered()
{
    // Both exports are handed to the export commands unchanged.
    export_commands->exportImage();
}

void MainWindow::on_action_exportData_triggered()
{
    export_commands->exportData();
}
