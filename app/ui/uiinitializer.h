#pragma once
// Start-up of the window's widgets, buffers, lamps and disk gauge. It is
// given the window (as the widget to set up, place and parent dialogs), the
// widget tree, the signal processor whose buffers it clears and the display
// frame whose excerpt it clears.

class LogControl;
class QMainWindow;
class SignalProcessor;
class Ui_MainWindow;
struct DisplayFrame;

class UIInitializer {
public:
    UIInitializer(QMainWindow* window, Ui_MainWindow* ui, SignalProcessor* signalProcessor, DisplayFrame* frame)
        : window(window), ui(ui), signalProcessor(signalProcessor), frame(frame)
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
    DisplayFrame* frame;
    bool mirrorConsole = true;
    LogControl* cout_log = nullptr;
    LogControl* cerr_log = nullptr;
};
