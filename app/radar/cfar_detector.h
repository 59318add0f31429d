#pragma once
// Constant-false-alarm-rate detection on a range-Doppler map, then one
// detection per target.
//
// Training cells surround the cell under test in a rectangle of guard +
// training cells on each side (range x Doppler) with the guard rectangle cut
// out: 144 cells with the defaults. Doppler wraps around (an FFT axis); range
// does not, and windows at the range edges use the cells that exist. The map
// is first divided by the chain's noise level per Doppler row, and the
// thresholds count the training cells as the fewer independent cells they
// amount to (noise_model.h), so the set false-alarm probability holds on the
// chain's own maps.
//
// Greatest-of and smallest-of split the training cells into the half nearer
// (lower range bins, and the cells of the same range below in Doppler) and
// the half farther. Ordered statistic takes the cell of rank 3N/4.
//
// Cells over threshold are grouped: only the local maxima of their 3 x 3
// neighbourhood among the cells over threshold remain, refined to a fraction
// of a cell: in Doppler by a parabola through the logarithms of the
// neighbouring powers; in range the same for a sharp peak and by the
// power-weighted centre of the half-power bins for a flat-topped one (far
// targets). On one Doppler row (or a row next to it), a peak with less than
// a 1 dB dip between it and a stronger one is taken for noise on that one's
// flat top, and a peak more than sidelobeMarginDb below the row's strongest
// cell for that cell's range sidelobe, whether or not the strong cell cleared
// its own threshold; both are dropped.
//
// Thread rules: construction prepares tables (threshold factors per window
// shape); a detector may then be used by one thread at a time.

#include "cfar_threshold.h"
#include "detection.h"
#include "radar_units.h"
#include "range_doppler_stage.h"

#include <cstdint>
#include <vector>

struct CfarConfig {
    cfar::Method method = cfar::Method::CellAveraging;
    double pfa = 1e-6;
    int guardRange = 2, guardDoppler = 2;  // cells on each side
    int trainRange = 4, trainDoppler = 4;
    double carrierHz = radar::kDefaultCarrierHz;
    // The chain's highest range sidelobe lies 13.3 dB under its peak (an
    // unweighted chirp's); a peak between cells, or a target crossing a cell
    // within the block, brings it up to about 12.8 dB under, hence the
    // headroom. 0 keeps every grouped detection.
    double sidelobeMarginDb = 10.0;
    // The chain's noise: rows whitened by their level, training cells counted
    // as the fewer independent cells they amount to. Off for maps of
    // independent, equally noisy cells (the textbook case).
    bool chainNoise = true;
    // Each cell is the mean power of this many independent looks (1 to 64):
    // the channels of an array block, integrated non-coherently. The
    // thresholds and the SNR's noise follow the lighter tail of such cells.
    int looks = 1;

    bool operator==(const CfarConfig& o) const
    {
        return method == o.method && pfa == o.pfa && guardRange == o.guardRange &&
               guardDoppler == o.guardDoppler && trainRange == o.trainRange && trainDoppler == o.trainDoppler &&
               carrierHz == o.carrierHz && sidelobeMarginDb == o.sidelobeMarginDb && chainNoise == o.chainNoise &&
               looks == o.looks;
    }
    bool operator!=(const CfarConfig& o) const { return !(*this == o); }
};

// Empty when the configuration can be used, else one line saying what is wrong.
std::string validateCfarConfig(const CfarConfig& config);

struct CfarOutput {
    std::vector<Detection> detections;  // strongest SNR first
    int cellsOverThreshold = 0;         // before grouping
    std::vector<std::uint8_t> overThreshold;  // per cell, [range][row], when asked for
};

class CfarDetector {
public:
    // Throws std::invalid_argument with validateCfarConfig's line.
    explicit CfarDetector(const CfarConfig& config = CfarConfig());

    const CfarConfig& config() const { return config_; }
    // The factor used for a window of full size, and the effective number of
    // independent training cells it assumes.
    double fullWindowFactor() const { return fullFactor_; }
    double effectiveCells() const { return effectiveCells_; }
    int trainingCells() const { return fullCells_; }

    // Detections of one map. With keepMask, out.overThreshold marks every
    // cell over threshold (for statistics).
    void process(const RangeDopplerMap& map, CfarOutput& out, bool keepMask = false);

private:
    struct RowShape {  // training geometry of one range row, clipped at the edges
        int outerLo, outerHi, innerLo, innerHi;  // range rows of the outer and guard rectangles
        int cells, nearCells, farCells;
        double factor;  // threshold factor for this shape
        int rank;       // ordered statistic: k (from 1)
        double rankMean;  // expected k-th smallest of unit exponentials, for the SNR
    };

    struct Extent {
        int lo, hi;  // range bins
    };

    void prepare();
    static Extent halfPowerExtent(const RangeDopplerMap& map, int range, int row);
    static double refineRange(const RangeDopplerMap& map, int range, int row, const Extent& extent);
    static double strongestNearRow(const RangeDopplerMap& map, int row);
    static bool noDipBetween(const RangeDopplerMap& map, const Detection& strong, const Detection& weak);
    void whiten(const RangeDopplerMap& map);
    void thresholdRow(int range);  // into mask_
    bool overThresholdOrdered(int range, int row, const RowShape& shape) const;
    void collectTraining(int range, int row, const RowShape& shape) const;  // into scratch_
    double snrNoise(int range, int row) const;
    void group(const RangeDopplerMap& map, CfarOutput& out);

    CfarConfig config_;
    int outerRange_, outerDoppler_;
    double effectiveRatio_ = 1.0;
    double effectiveCells_ = 0.0;
    double fullFactor_ = 0.0;
    double medianOverMean_ = 0.0;  // of a noise cell, for the SNR
    int fullCells_ = 0;
    std::vector<RowShape> shapes_;      // one per range bin
    std::vector<double> rowWeight_;     // 1 / noise level of each Doppler row
    int width_ = 0;                     // extended Doppler width: 256 + 2 * outerDoppler
    std::vector<double> white_;         // whitened power, [range][extended row]
    std::vector<double> prefix_;        // 2-D prefix sums of white_, (129) x (width + 1)
    std::vector<double> bands_;         // column sums of one row's window bands
    std::vector<int> extendedRow_;      // map row of each extended column
    std::vector<double> extendedWeight_;  // its weight
    std::vector<double> clippedPrefix_, squarePrefix_;  // ordered statistic only
    double clip_ = 0.0;
    std::vector<std::uint8_t> mask_;
    mutable std::vector<double> scratch_;
};
