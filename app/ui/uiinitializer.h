#pragma once
// Start-up of the window's widgets, buffers, lamps and disk gauge. It is
// given the window (as the widget to set up, place and parent dialogs), the
// widget tree and the signal processor whose buffers it clears.

class LogControl;
class QMainWindow;
class SignalProcessor;
class Ui_MainWindow;

class UIInitializer {
public:
    UIInitializer(QMainWindow* window, Ui_MainWindow* ui, SignalProcessor* signalProcessor)
        : window(window), ui(ui), signalProcessor(signalProcessor)
    {
    }

    void initializeUI();
    void initializeTabWidgets();
    void initializeBuffers();
    void initializeTxBuffers();
    void initializeUSRPBuffers();
    void initializeLEDs();
    void setInitialLEDStates();
    void setupTemperatureDisplay();
    void initializeLogPrinter();
    void centerWindowOnScreen();
    void initializeDiskProgressBar();
    void updateDiskProgressBar();
    void initializeUDP() {}

    // Whether initializeLogPrinter installs the console mirrors (on by default).
    void setMirrorConsole(bool on) { mirrorConsole = on; }
    // The mirrors of standard output and standard error, parented to the
    // window; null when they were left out.
    LogControl* coutLog() const { return cout_log; }
    LogControl* cerrLog() const { return cerr_log; }

private:
    QMainWindow* window;
    Ui_MainWindow* ui;
    SignalProcessor* signalProcessor;
    bool mirrorConsole = true;
    LogControl* cout_log = nullptr;
    LogControl* cerr_log = nullptr;
};
