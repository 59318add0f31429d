#pragma once
// The one top-level window of varnex: owns the widget tree, the helpers that
// work behind its controls and the acquisition runtime in its own thread.
// It keeps the toggles, the device list, the channel selectors and the
// hand-over of received data to the display; everything else is delegated
// to the helpers, each given only what it needs.

#include "radar_frame.h"
#include "rd_result.h"
#include "rf_config.h"

#include "board_opener.h"

#include <QMainWindow>
#include <QStringList>
#include <QVector>

#include <complex>
#include <functional>
#include <string>
#include <vector>

class ArrayCalibration;
class BackgroundWork;
class QLabel;
class Automation;
class DetectionSettings;
class ExportCommands;
class HardwareInterface;
class LogControl;
class NodeStatusPage;
class UDPNode;
class FileOperations;
class PlotManager;
class QCloseEvent;
class QThread;
class QTimer;
class Runtime;
class SignalProcessor;
class UIInitializer;
class Ui_MainWindow;

// How a window is built. Tests that read standard output through their own
// capture leave the console mirrors out, since the mirrors take descriptors
// 1 and 2 over; tests that need a board slow to open stand in for the
// driver's open (empty: the driver's).
struct WindowOptions {
    bool mirrorConsole = true;
    BoardOpener boardOpener;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr, const WindowOptions& options = WindowOptions());
    ~MainWindow() override;

    void launchUI();
    void launchThread();
    void launchTimer();

    // Forwarders to the set-up helper.
    void initializeBuffers();
    void initializeTabWidgets();
    void initializeLEDs();
    void centerOnScreen();
    void initDiskProgressBar();
    void updateWaveform();

    // Forwarders to the plot manager.
    void launchPlot();
    void updataRDPlot(RDResult& result);
    void updateRxPlot();
    void updateTxPlot();
    void launchTxPlot();
    void launchRxPlot();
    void launchRDPlot();

    // Forwarders to the hardware interface.
    bool sendFileToDevice(const QString& file);
    bool receiveFileFromDevice(const QString& file);
    void performHardwareCheck(const char* device, const std::string& name);
    bool validateFileOperation(const QString& operation, const QString& file);
    void setTxLED(bool isOn);
    void setRxLED(bool isOn);

    // What the window holds, for automation and inspection.
    Ui_MainWindow* widgets() const { return ui; }
    Runtime* runtimeController() const { return runtime; }
    QThread* runtimeThread() const { return runtime_thread; }
    PlotManager* plots() const { return plot_manager; }
    SignalProcessor* signalProcessor() const { return signal_processor; }
    HardwareInterface* hardwareInterface() const { return hardware_interface; }
    QTimer* statusTimer() const { return status_timer; }
    QTimer* plotTimer() const { return plot_timer; }
    bool fileSent() const { return file_sent; }
    UDPNode* udpNode() const { return udp_node; }
    LogControl* coutLog() const { return cout_log; }
    LogControl* cerrLog() const { return cerr_log; }
    NodeStatusPage* nodeStatusPage() const { return node_status_page; }
    FileOperations* fileOperations() const { return file_operations; }
    ArrayCalibration* arrayCalibration() const { return array_calibration; }
    ExportCommands* exportCommands() const { return export_commands; }
    // The long board operations in progress (background_work.h); the board
    // commands are disabled while it is busy.
    BackgroundWork* backgroundWork() const { return background; }
    // The progress shown in the status bar: the operation in progress, and
    // the pipeline's planning at start-up; empty when nothing runs.
    QString progressText() const;
    // Where "读取发送文件" asks for its file (the file dialog by default).
    void setSendFileChooser(std::function<QString(QWidget*)> chooser) { choose_send_file = std::move(chooser); }
    // Plays the recording in `folder` as "回放" does once it is chosen;
    // false when the folder holds nothing to play.
    bool startPlayback(const QString& folder);
    // The frame the views draw: the newest the runtime made.
    const RadarFrame& latestFrame() const;
    // The newest frame that carried every receive channel; null before one.
    const RadarFramePtr& newestArrayFrame() const { return array_frame; }
    DetectionSettings* detectionSettings() const { return detection_settings; }
    QVector<RFConfig>& rfList() { return rf_list; }
    bool isSending() const { return sending; }
    bool isReceiving() const { return receiving; }

public slots:
    void on_sendButton_clicked();
    void on_receiveButton_clicked();
    void deviceDetected(const QString& device_name);
    void deviceFailed(const QString& device_name, const QString& message);
    // Each update's frame from the runtime; the views draw it on their next tick.
    void showFrame(RadarFramePtr frame);
    void on_comboBox_Txch_currentIndexChanged(int index);
    void on_comboBox_Rxch_currentIndexChanged(int index);
    void on_spinBox_freq_valueChanged(int arg1);
    void on_deviceSel_currentTextChanged(const QString& arg1);
    void on_deviceSel_currentIndexChanged(int index);
    void on_action_Varnex_triggered();
    void on_pushButton_Rcal_clicked();
    void get_status();
    void updatePlot();
    void on_send_PC_reset_clicked();
    void on_PCIe_test_triggered();
    void on_PCIe_performance_triggered();
    void on_File_send_triggered();
    void on_File_receive_triggered();
    void on_Cali_emission_triggered();
    void on_Cali_receive_triggered();
    void on_UDP_Mode_Button_clicked();
    // The board went away under a stream: transmission off, every board
    // lamp and the status page show it until the board is seen anew.
    void boardLost();

    // Recording and playback (file_operations.h).
    void on_saveButton_clicked();
    void on_action_log_triggered();
    void on_dataclearButton_clicked();
    void on_trashEmptyButton_clicked();
    void on_playbackButton_clicked();
    // Export of views and data (export_commands.h).
    void on_action_exportImage_triggered();
    void on_action_exportData_triggered();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The receive calibration saved last, at the frequency box's centre
    // frequency, handed to the runtime; one console line either way.
    void loadReceiveCalibration();
    // The steering angle of "参数设置" to the transmitter and the chart.
    void applyTransmitSteering(int azimuthDeg);
    // The element spacing and the angle estimator of "阵列" to the runtime
    // and the beam charts.
    void applyAngleSettings();
    // The "节点状态" page from what the poll last saw.
    void showNodeStatus();

    void showProgress();
    // Connects the board's receiver, once there is one, to boardLost.
    void watchBoardReceiver();
    void setBoardCommandsEnabled(bool enabled);
    // The speed check's second half, after the write check's result.
    void checkReadSpeed();

    // Puts the send and receive toggles (and their buttons) back to off,
    // after the runtime stopped both directions of the old device.
    void resetDirections();

    Ui_MainWindow* ui = nullptr;
    SignalProcessor* signal_processor = nullptr;
    UIInitializer* ui_initializer = nullptr;
    HardwareInterface* hardware_interface = nullptr;
    UDPNode* udp_node = nullptr;
    int udp_mode = 0;  // UDP_Mode
    LogControl* cout_log = nullptr;
    LogControl* cerr_log = nullptr;
    NodeStatusPage* node_status_page = nullptr;
    PlotManager* plot_manager = nullptr;
    FileOperations* file_operations = nullptr;
    ExportCommands* export_commands = nullptr;

    QThread* runtime_thread = nullptr;
    Runtime* runtime = nullptr;
    QTimer* status_timer = nullptr;
    QTimer* plot_timer = nullptr;

    // The calibration windows, owned by array_calibration.
    QWidget* tx_cali_window = nullptr;
    QWidget* rx_cali_window = nullptr;
    ArrayCalibration* array_calibration = nullptr;
    QString send_file_path;
    bool file_sent = false;

    BackgroundWork* background = nullptr;
    QLabel* progress_label = nullptr;
    bool pipeline_ready = false;
    BoardOpener board_opener;
    QStringList opening_devices;  // boards being opened, for the status bar
    std::function<QString(QWidget*)> choose_send_file;

    DetectionSettings* detection_settings = nullptr;
    QVector<RFConfig> rf_list;
    RadarFramePtr array_frame;
    bool sending = false;
    bool receiving = false;
};
