#pragma once
// One target found on one range-Doppler map, in cells and in physical units
// (radar_units.h gives the conventions).

struct Detection {
    int rangeBin = 0;            // the cell over threshold
    int dopplerRow = 0;
    double rangeBinRefined = 0;  // to a fraction of a cell, from the neighbouring cells' power
    double dopplerRowRefined = 0;
    double range_m = 0;          // relative to the direct path
    double velocity_mps = 0;     // radial, positive approaching
    double power_db = 0;         // on the scale of the map in dB
    double snr_db = 0;           // cell power over the noise its training cells show (their median / ln 2)
    bool hasAzimuth = false;     // set where the angle of arrival was measured
    double azimuth_deg = 0;
};
