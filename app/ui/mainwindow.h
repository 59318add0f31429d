#pragma once
// The one top-level window of varnex: owns the widget tree, the helpers that
// work behind its controls and the acquisition runtime in its own thread.
// It keeps the toggles, the device list, the channel selectors and the
// hand-over of received data to the display; everything else is delegated
// to the helpers, each given only what it needs.

#include "display_frame.h"
#include "rd_result.h"
#include "rf_config.h"

#include <QMainWindow>
#include <QVector>

#include <complex>
#include <vector>

class Automation;
class FileOperations;
class PlotManager;
class QCloseEvent;
class QThread;
class QTimer;
class Runtime;
class SignalProcessor;
class UIInitializer;
class Ui_MainWindow;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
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

    // Forwarders to the runtime's lamps.
    void setTxLED(bool isOn);
    void setRxLED(bool isOn);

    // What the window holds, for automation and inspection.
    Ui_MainWindow* widgets() const { return ui; }
    Runtime* runtimeController() const { return runtime; }
    QThread* runtimeThread() const { return runtime_thread; }
    PlotManager* plots() const { return plot_manager; }
    SignalProcessor* signalProcessor() const { return signal_processor; }
    FileOperations* fileOperations() const { return file_operations; }
    // The newest display frame: transmit reference, received excerpt and
    // range-Doppler result.
    const DisplayFrame& displayFrame() const { return frame; }
    QVector<RFConfig>& rfList() { return rf_list; }
    bool isSending() const { return sending; }
    bool isReceiving() const { return receiving; }

public slots:
    void on_sendButton_clicked();
    void on_receiveButton_clicked();
    void deviceDetected(const QString& device_name);
    void deviceFailed(const QString& device_name, const QString& message);
    void getRxData(const std::vector<std::complex<float>>& data, const std::vector<std::complex<float>>& rx_signal,
                   const QVector<float>& real_signal, RDResult result);
    void on_comboBox_Txch_currentIndexChanged(int index);
    void on_comboBox_Rxch_currentIndexChanged(int index);
    void on_spinBox_freq_valueChanged(int arg1);
    void on_deviceSel_currentTextChanged(const QString& arg1);
    void on_deviceSel_currentIndexChanged(int index);
    void on_action_Varnex_triggered();
    void on_pushButton_Rcal_clicked();
    void get_status();
    void updatePlot();

    // Recording and playback (file_operations.h).
    void on_saveButton_clicked();
    void on_dataclearButton_clicked();
    void on_trashEmptyButton_clicked();
    void on_playbackButton_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Puts the send and receive toggles (and their buttons) back to off,
    // after the runtime stopped both directions of the old device.
    void resetDirections();

    Ui_MainWindow* ui = nullptr;
    SignalProcessor* signal_processor = nullptr;
    UIInitializer* ui_initializer = nullptr;
    PlotManager* plot_manager = nullptr;
    FileOperations* file_operations = nullptr;

    QThread* runtime_thread = nullptr;
    Runtime* runtime = nullptr;
    QTimer* status_timer = nullptr;
    QTimer* plot_timer = nullptr;

    DisplayFrame frame;
    QVector<RFConfig> rf_list;
    bool sending = false;
    bool receiving = false;
};
