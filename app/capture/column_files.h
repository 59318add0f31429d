#pragma once
// One file per channel from an eight-channel sample matrix.

#include <QString>
#include <QVector>

#include <complex>

// Rows are sample instants, columns the eight channels. Writes
// "<prefix>_col<c>.bin" for c = 0..7: the row count R as an unsigned 32-bit
// little-endian word, then R samples of two little-endian float32 (real,
// imaginary). A matrix that is empty or has any row of other than eight
// entries is refused with the format warning and nothing is written.
void save_rx_matrix_as_columns(const QVector<QVector<std::complex<float>>>& matrix,
                               const QString& prefix);
