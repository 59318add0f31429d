#pragma once
// Command line of the board simulator.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace xdmasim {

struct Target {
    double delay_samples = 0;  // echo delay, in samples at 30.72 MHz (at start_s when moving)
    double doppler_hz = 0;     // Doppler shift of the echo; positive = approaching
    double amplitude = 0;      // linear, relative to the transmitted signal
    // Degrees from broadside, positive towards higher channel numbers; only
    // meaningful in array mode, where a target without one is at broadside.
    bool has_azimuth = false;
    double azimuth_deg = 0;
    // A moving target's delay follows its Doppler (wrapping within the range
    // window); a fixed one keeps its delay whatever its Doppler.
    bool moving = false;
    // Seconds of simulated time in which the target is in the scene: from
    // start_s (inclusive) to end_s (exclusive).
    double start_s = 0;
    double end_s = std::numeric_limits<double>::infinity();
};

constexpr int kChannels = 8;

// The board as a uniform linear array: element spacing and each channel's
// front-end error, on every path through that channel.
struct ArraySetup {
    double spacing = 0.5;  // element spacing in wavelengths
    double rx_gain_db[kChannels] = {};
    double rx_phase_deg[kChannels] = {};
    double tx_gain_db[kChannels] = {};
    double tx_phase_deg[kChannels] = {};
};

// The range window behind the direct path that moving targets wrap within,
// in samples (range bins) at 30.72 MHz.
constexpr int kNearestBin = 1;
constexpr int kFarthestBin = 127;

struct Options {
    std::string dir;             // empty: a new temporary directory
    unsigned board = 0;          // N of xdmaN_*
    double rate = 7500.0;        // card-to-host frames per second; 0 = as fast as read
    std::vector<Target> targets;  // from --target, then from --scenario
    bool moving = false;          // --moving: every --target without its own mark moves
    double carrier_mhz = 2600.0;  // carrier frequency, turning Doppler into radial velocity
    std::string scenario;         // --scenario file, already read into targets
    // Array mode: every receive channel hears every transmit channel through
    // the array (and the direct path through a coupling network). On when
    // asked for with --array, any array option or a target with an azimuth.
    bool array = false;
    ArraySetup array_setup;
    double noise = 8.0;          // Gaussian noise, standard deviation in ADC counts
    double loopback_gain = 1.0;  // scale of the direct (looped-back) path
    double channel_dc = 0.0;     // channel c carries c x this DC offset on I (ADC counts), to tell channels apart
    double temperature = 45.0;   // degrees Celsius reported at 0x700
    uint64_t bad_trailer_every = 0;  // corrupt the trailer of every Nth frame sent
    uint64_t garbage_bytes = 0;      // bytes of garbage between frames sent
    uint64_t stall_after = 0;        // each direction stops after N frames (0: never)
    std::string replay;              // file of whole card-to-host frames sent in a loop instead of the scene
    bool exit_with_parent = false;   // end when the process that started it ends
    bool help = false;
};

// Parses argv (and reads the --scenario file); on error returns false and fills `error`.
bool parse_options(int argc, char** argv, Options& out, std::string& error);
// Targets of a scenario text, one per line (see usage()); false with a
// message naming the line when one cannot be read.
bool parse_scenario(const std::string& text, std::vector<Target>& out, std::string& error);
const char* usage();

}  // namespace xdmasim
