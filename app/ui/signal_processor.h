#pragma once
// Send and receive sequences behind the window's buttons: generates the
// transmit waveform when the buffer is silent, hands it to the runtime, and
// loads the capture buffer into per-channel arrays. It owns the transmit
// buffer, its 4096-sample reference and the capture buffers.

#include "capture_buffers.h"

#include <QVector>

#include <complex>
#include <vector>

class QPushButton;
class QWidget;
class Runtime;

class SignalProcessor {
public:
    // `dialogParent` parents the loader's progress dialog.
    explicit SignalProcessor(QWidget* dialogParent) : dialogParent(dialogParent) {}

    // The runtime to hand buffers to and the buttons whose texts follow the
    // directions; set once the window has built them.
    void attach(Runtime* runtime, QPushButton* sendButton, QPushButton* receiveButton);

    // Both buffers become 4096 zero samples.
    void initializeBuffers();

    void generateTransmitSignal();
    void generateLFMSignal();
    void generateSineWave();
    void startTransmission();
    void stopTransmission();
    void startReception();
    void stopReception();
    void updateWaveform();

    const std::vector<std::complex<float>>& transmitBuffer() const { return tx_buff; }
    // The first 4096 samples of the transmitted buffer, zero-extended.
    const std::vector<std::complex<float>>& transmitReference() const { return tx_ref; }
    CaptureBuffers& captureBuffers() { return capture; }

private:
    QWidget* dialogParent;
    Runtime* runtime = nullptr;
    QPushButton* sendButton = nullptr;
    QPushButton* receiveButton = nullptr;
    std::vector<std::complex<float>> tx_buff;
    std::vector<std::complex<float>> tx_ref;
    CaptureBuffers capture;
};
