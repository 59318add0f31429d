/*
 * Runs the send and receive sequences behind the window's buttons. startTransmission fills tx_buff
 * if it is silent, copies its leading samples into tx_ref, hands tx_buff to the runtime and
 * relabels the send button; stopTransmission zeroes tx_buff and restores the label. Reception only
 * starts or stops the runtime and relabels its button. updateWaveform unpacks the capture words
 * symbol by symbol into per-channel arrays behind a cancellable progress dialog. Until attach is
 * called the runtime and button pointers are null, and every method skips them.
 */
#include "signal_processor.h"

#include "or_math.h"
#include "raii.h"
#include "runtime.h"
#include "sample_file.h"
#include "waveform.h"
#include "zelt_constants.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cstring>
#include <iostream>

namespace {
// The reference, and both buffers set by initializeBuffers, hold NUM_DATA_POINTS samples.
constexpr std::size_t kReferenceLength = NUM_DATA_POINTS;
}

void SignalProcessor::attach(Runtime* runtime, QPushButton* sendButton, QPushButton* receiveButton)
{
    this->runtime = runtime;
    this->sendButton = sendButton;
    this->receiveButton = receiveButton;
}

void SignalProcessor::initializeBuffers()
{
    tx_buff.assign(kReferenceLength, {0.0f, 0.0f});
    tx_ref.assign(kReferenceLength, {0.0f, 0.0f});
}

void SignalProcessor::generateTransmitSignal()
{
    // A buffer that already holds a signal is kept as it is and is not written to the file again.
    if (hasSignal(tx_buff))
        return;
    std::cout << "tx_buff is empty!" << std::endl;
    // A tx_signal_type other than "LFM" or "SINE" leaves tx_buff unchanged, and it is still
    // written to tx_buff.dat.
    if (std::strcmp(tx_signal_type, "LFM") == 0)
        generateLFMSignal();
    else if (std::strcmp(tx_signal_type, "SINE") == 0)
        generateSineWave();
    writeSampleFile("tx_buff.dat", tx_buff);
}

void SignalProcessor::generateLFMSignal()
{
    // Replaces the whole buffer, so its length is whatever standardLfmPulseTrain returns, not
    // necessarily NUM_DATA_POINTS.
    tx_buff = standardLfmPulseTrain();
    std::cout << "generate_lfm_pulse_train tx_buff.size() = " << tx_buff.size() << std::endl;
}

void SignalProcessor::generateSineWave()
{
    // Fills the buffer in place at its current length.
    fillSineWave(tx_buff);
}

void SignalProcessor::startTransmission()
{
    generateTransmitSignal();
    // A buffer shorter than the reference leaves the rest of tx_ref silent
    // instead of reading past its end.
    tx_ref = leadingSamples(tx_buff, kReferenceLength);
    // Before attach the runtime is null and only the buffers are prepared.
    if (runtime)
        runtime->startSend(tx_buff);
    if (sendButton)
        sendButton->setText(QStringLiteral("停止发送"));
}

void SignalProcessor::stopTransmission()
{
    // Zeroing keeps the buffer's length and leaves it silent, so the next startTransmission builds
    // a new waveform.
    std::fill(tx_buff.begin(), tx_buff.end(), std::complex<float>(0.0f, 0.0f));
    if (runtime)
        runtime->stopSend();
    if (sendButton)
        sendButton->setText(QStringLiteral("发送"));
}

void SignalProcessor::startReception()
{
    if (runtime)
        runtime->startReceive();
    if (receiveButton)
        receiveButton->setText(QStringLiteral("停止接收"));
}

void SignalProcessor::stopReception()
{
    if (runtime)
        runtime->stopReceive();
    if (receiveButton)
        receiveButton->setText(QStringLiteral("接收"));
}

void SignalProcessor::updateWaveform()
{
    // The capture arrays must exist before unpackCaptureSymbol writes into them.
    capture.ensureAllocated();
    ProgressDialogRAII progress(QStringLiteral("数据加载中..."), QStringLiteral("取消"), 0, 100, dialogParent);
    progress.get()->setWindowTitle(QStringLiteral("加载数据"));
    // With auto-close and auto-reset off, the dialog neither closes nor resets itself when it
    // reaches its maximum.
    progress.get()->setAutoClose(false);
    progress.get()->setAutoReset(false);

    for (int symbol = 0; symbol < capture::kSymbols; ++symbol) {
        // Cancel is checked before each symbol, so symbols unpacked before the cancel stay in the
        // channel arrays.
        if (progress.wasCanceled()) {
            QMessageBox::warning(dialogParent, QStringLiteral("取消"), QStringLiteral("数据加载已取消！"),
                                 QMessageBox::Ok);
            return;
        }
        unpackCaptureSymbol(capture.words, symbol, capture.channelReal, capture.channelIq);
        progress.setValue((symbol + 1) / 120);
        // Processing events inside the loop lets the dialog repaint and register a Cancel click
        // while the loop runs.
        QCoreApplication::processEvents();
    }
    progress.setValue(100);
}
