#pragma once
// Sample vectors and radar frames that cross threads in queued signals.

#include <QMetaType>
#include <QVector>

#include "array_block.h"
#include "radar_frame.h"

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

Q_DECLARE_METATYPE(std::vector<std::complex<float>>)
Q_DECLARE_METATYPE(QVector<std::complex<float>>)
Q_DECLARE_METATYPE(std::vector<int16_t>)
Q_DECLARE_METATYPE(RadarFramePtr)
Q_DECLARE_METATYPE(ArrayBlockPtr)

// Registers the sample vectors, RDResult and RadarFramePtr with the meta-type system under
// the names queued connections look them up by. Safe to call repeatedly.
void registerSampleTypes();
