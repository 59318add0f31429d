#pragma once
// What the live views draw, handed to the display by value on each update:
// the transmit reference, the received excerpt with its real parts, and the
// range-Doppler result. Copies are cheap: the Qt containers are implicitly
// shared and the sample vectors hold 4096 values.

#include "rd_result.h"

#include <QVector>

#include <complex>
#include <vector>

struct DisplayFrame {
    std::vector<std::complex<float>> txRef;
    std::vector<std::complex<float>> rxSignal;
    QVector<float> realSignal;
    RDResult rd{128, 256};
};
