/*
 * Writes the range-Doppler views to disk: three matrices as headerless float64 files and the map
 * as a PNG colour image. writeViewFiles creates the folder, then writes the matrices and the image
 * in turn, stopping at the first failure and leaving earlier files in place. strongestCell finds
 * the peak that scales the image, and main uses it for its summary.
 */
#include "rd_export.h"

#include <QDir>
#include <QString>

#include <QColor>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

// The .f64 files rely on double being 8 bytes.
static_assert(sizeof(double) == 8, "float64 files");

bool writeMatrixF64(const std::string& path, const QVector<QVector<double> >& m)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = true;
    // Rows are written back to back. After a failed write, ok stays false and the remaining rows
    // are skipped. fclose runs regardless, and its failure also counts.
    for (const auto& row : m)
        ok = ok && std::fwrite(row.constData(), sizeof(double), row.size(), f) ==
                       static_cast<std::size_t>(row.size());
    return std::fclose(f) == 0 && ok;
}

StrongestCell strongestCell(const QVector<QVector<double> >& rdMap)
{
    StrongestCell best;
    // Starting at -infinity lets any finite value win. For an empty map, or one holding only -inf
    // or NaN, the result is {0, 0, -inf}. The strict > keeps the first of several equal cells.
    best.db = -std::numeric_limits<double>::infinity();
    for (int r = 0; r < rdMap.size(); ++r)
        for (int d = 0; d < rdMap[r].size(); ++d)
            if (rdMap[r][d] > best.db)
                best = {r, d, rdMap[r][d]};
    return best;
}

bool writeMapPng(const std::string& path, const QVector<QVector<double> >& rdMap)
{
    const int height = rdMap.size();
    // The width is taken from the first row. An empty map or an empty first row writes nothing and
    // returns false.
    const int width = height ? rdMap[0].size() : 0;
    if (width == 0)
        return false;
    const double top = strongestCell(rdMap).db;
    const double span = 60.0;
    QImage image(width, height, QImage::Format_RGB32);
    for (int r = 0; r < height; ++r) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(r));
        for (int d = 0; d < width; ++d) {
            // t is the cell's position within the 60 dB below the peak. For example, with a peak
            // of 10 dB a cell at -20 dB gives (-20 - (-50)) / 60 = 0.5. If the peak is not finite,
            // every pixel is t = 0.
            double t = std::isfinite(top) ? (rdMap[r][d] - (top - span)) / span : 0.0;
            if (!(t > 0.0))
                t = 0.0;  // also -inf and NaN
            t = std::min(t, 1.0);
            // Blue through cyan, yellow to red: hue 240 down to 0.
            line[d] = QColor::fromHsvF((1.0 - t) * 240.0 / 360.0, 1.0, 0.25 + 0.75 * t).rgb();
        }
    }
    return image.save(QString::fromStdString(path), "PNG");
}

std::string writeViewFiles(const std::string& outDir, const RDResult& result)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QString::fromStdString(outDir)))
        return outDir + ": cannot create the output directory";
    const std::string dir = outDir + "/";
    const std::pair<const char*, const QVector<QVector<double> >*> matrices[] = {
        {"rdMap.f64", &result.rdMap},
        {"rawEcho.f64", &result.rawEcho},
        {"compressedEcho.f64", &result.compressedEcho},
    };
    // The first file that cannot be written ends the export and names that file.
    for (const auto& [name, m] : matrices)
        if (!writeMatrixF64(dir + name, *m))
            return dir + name + ": cannot write";
    if (!writeMapPng(dir + "rdMap.png", result.rdMap))
        return dir + "rdMap.png: cannot write";
    return {};
}
