/*
 * Runs the frame cycle of the tracker: process predicts every live track over the frame interval,
 * associates detections in two gated assignment passes (confirmed and coasting tracks first, then
 * tentative ones), updates hit tracks and ages missed ones, compacts the live states, starts
 * tracks from leftover detections and reports each with its trail. The states live in one vector
 * whose first live_ entries are in use, with dropped entries kept behind for reuse. setConfig
 * computes the gate thresholds, so it must run before any frame, which the constructor ensures.
 */
#include "tracker.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

const char* trackStatusName(TrackStatus status)
{
    switch (status) {
    case TrackStatus::Tentative: return "tentative";
    case TrackStatus::Confirmed: return "confirmed";
    case TrackStatus::Coasting: return "coasting";
    }
    // Reached only for a value outside the enumeration, which then reads as tentative.
    return "tentative";
}

bool TrackerConfig::operator==(const TrackerConfig& o) const
{
    return confirmHits == o.confirmHits && confirmWindow == o.confirmWindow && deleteMisses == o.deleteMisses &&
           tentativeDeleteMisses == o.tentativeDeleteMisses && gateProbability == o.gateProbability &&
           sigmaRange_m == o.sigmaRange_m && sigmaVelocity_mps == o.sigmaVelocity_mps &&
           sigmaAzimuth_deg == o.sigmaAzimuth_deg && accelerationSigma_mps2 == o.accelerationSigma_mps2 &&
           azimuthAccelerationSigma_dps2 == o.azimuthAccelerationSigma_dps2 &&
           initialAzimuthRateSigma_dps == o.initialAzimuthRateSigma_dps && frameInterval_s == o.frameInterval_s &&
           fixedInterval == o.fixedInterval && historyLength == o.historyLength;
}

std::string validateTrackerConfig(const TrackerConfig& c)
{
    // The window is capped at 32 because process keeps the hit pattern in a 32-bit word, one bit
    // per frame.
    if (c.confirmHits < 1 || c.confirmWindow < c.confirmHits || c.confirmWindow > 32)
        return "confirmation needs 1 to 32 frames and at least as many frames as hits";
    if (c.deleteMisses < 1 || c.tentativeDeleteMisses < 1)
        return "tracks are dropped after at least one miss";
    // The tests are negated so that NaN fails them too.
    if (!(c.gateProbability > 0.0 && c.gateProbability < 1.0))
        return "the gate probability lies between 0 and 1";
    for (double s : {c.sigmaRange_m, c.sigmaVelocity_mps, c.sigmaAzimuth_deg, c.initialAzimuthRateSigma_dps})
        if (!(s > 0.0 && std::isfinite(s)))
            return "measurement noise must be positive";
    for (double s : {c.accelerationSigma_mps2, c.azimuthAccelerationSigma_dps2})
        if (!(s >= 0.0 && std::isfinite(s)))
            return "process noise must not be negative";
    if (!(c.frameInterval_s > 0.0 && std::isfinite(c.frameInterval_s)))
        return "the frame interval must be positive";
    if (c.historyLength < 0 || c.historyLength > 10000)
        return "the trail holds 0 to 10000 frames";
    return {};
}

namespace {

// Closed forms of the chi-square CDF: erf(sqrt(x/2)) for one degree of freedom, 1 - exp(-x/2)
// through expm1 for two, and the one-degree form minus sqrt(2x/pi) exp(-x/2) for three.
double chiSquareCdf(double x, int dof)
{
    if (x <= 0.0)
        return 0.0;
    switch (dof) {
    case 1: return std::erf(std::sqrt(x / 2.0));
    case 2: return -std::expm1(-x / 2.0);
    default: return std::erf(std::sqrt(x / 2.0)) - std::sqrt(2.0 * x / M_PI) * std::exp(-x / 2.0);
    }
}

double wrapDegrees(double a)
{
    // remainder maps into [-180, 180], and -180 is folded to 180, so the result lies in (-180,
    // 180]; 190 becomes -170.
    a = std::remainder(a, 360.0);
    return a == -180.0 ? 180.0 : a;
}

// Constant-velocity prediction of a [position, rate] filter over dt with a
// white acceleration of standard deviation sigma held over the interval.
void predictCv(double x[2], double P[3], double dt, double sigma)
{
    x[0] += dt * x[1];
    const double q = sigma * sigma;
    // P is packed as [position variance, covariance, rate variance]; p00 and p01 are taken from
    // the old values before any entry is written, and the dt^4/4, dt^3/2, dt^2 terms times sigma
    // squared are the process noise.
    const double p00 = P[0] + 2.0 * dt * P[1] + dt * dt * P[2];
    const double p01 = P[1] + dt * P[2];
    P[0] = p00 + q * dt * dt * dt * dt / 4.0;
    P[1] = p01 + q * dt * dt * dt / 2.0;
    P[2] = P[2] + q * dt * dt;
}

}  // namespace

double chiSquareQuantile(double probability, int dof)
{
    // Doubles hi until the CDF reaches the probability (capped at 1e6), then bisects to a relative
    // width of 1e-12 or 200 steps. For 0.999 with two degrees, hi goes 1, 2, 4, 8, 16 (CDF
    // 0.99966) and the bisection settles near 13.8155.
    double lo = 0.0, hi = 1.0;
    while (chiSquareCdf(hi, dof) < probability && hi < 1e6)
        hi *= 2.0;
    for (int i = 0; i < 200 && hi - lo > 1e-12 * hi; ++i) {
        const double mid = 0.5 * (lo + hi);
        (chiSquareCdf(mid, dof) < probability ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

Tracker::Tracker(const TrackerConfig& config) { setConfig(config); }

void Tracker::setConfig(const TrackerConfig& config)
{
    // Validation comes before any change, so a throw leaves the tracker on its previous settings.
    const std::string error = validateTrackerConfig(config);
    if (!error.empty())
        throw std::invalid_argument(error);
    // Compared before config_ is replaced. Every trail's ring indices depend on historyLength, so
    // a changed length empties every trail, spare states included, and no ring is read with the
    // wrong modulus.
    const bool trails = config.historyLength != config_.historyLength;
    config_ = config;
    // gates_[0] stays unused; gate only indexes 2 and 3.
    for (int dof = 1; dof <= 3; ++dof)
        gates_[dof] = chiSquareQuantile(config_.gateProbability, dof);
    if (trails)
        for (State& s : states_) {
            s.trail.resize(static_cast<std::size_t>(config_.historyLength));
            s.trailNext = s.trailSize = 0;
        }
}

void Tracker::reset()
{
    // The states stay allocated for reuse, and nextId_ is untouched, so identifiers keep counting;
    // with started_ cleared, the next frame steps by frameInterval_s.
    live_ = 0;
    started_ = false;
}

void Tracker::predict(State& s, double dt) const
{
    predictCv(s.x, s.P, dt, config_.accelerationSigma_mps2);
    if (s.hasAzimuth) {
        predictCv(s.a, s.A, dt, config_.azimuthAccelerationSigma_dps2);
        s.a[0] = wrapDegrees(s.a[0]);
    }
}

bool Tracker::gate(const State& s, const Detection& d, double& cost) const
{
    const double r0 = config_.sigmaRange_m * config_.sigmaRange_m;
    const double r1 = config_.sigmaVelocity_mps * config_.sigmaVelocity_mps;
    const double y0 = d.range_m - s.x[0];
    // The filter holds range rate, the negated radial velocity.
    const double y1 = -d.velocity_mps - s.x[1];
    const double s00 = s.P[0] + r0, s01 = s.P[1], s11 = s.P[2] + r1;
    const double det = s00 * s11 - s01 * s01;
    // d2 = y^T S^-1 y with the 2x2 inverse of S = P + R written out. For S = diag(4.5, 0.5) and a
    // 3 m range error, d2 = 0.5·9/2.25 = 2, inside a 13.8 gate, at a cost of -11.8.
    double d2 = (s11 * y0 * y0 - 2.0 * s01 * y0 * y1 + s00 * y1 * y1) / det;
    int dof = 2;
    // The azimuth filter is independent of range, so its normalised squared innovation adds and
    // the gate gains a degree of freedom; a pair with an angle on only one side is gated on range
    // and velocity alone.
    if (s.hasAzimuth && d.hasAzimuth) {
        const double ya = wrapDegrees(d.azimuth_deg - s.a[0]);
        d2 += ya * ya / (s.A[0] + config_.sigmaAzimuth_deg * config_.sigmaAzimuth_deg);
        dof = 3;
    }
    // The negated test also rejects a NaN distance.
    if (!(d2 < gates_[dof]))
        return false;
    cost = d2 - gates_[dof];
    return true;
}

namespace {

// Kalman update of a filter whose whole state is measured: K = P (P + R)^-1.
void updateMeasured2(double x[2], double P[3], const double y[2], double r0, double r1)
{
    const double s00 = P[0] + r0, s01 = P[1], s11 = P[2] + r1;
    const double det = s00 * s11 - s01 * s01;
    const double i00 = s11 / det, i01 = -s01 / det, i11 = s00 / det;
    const double k00 = P[0] * i00 + P[1] * i01, k01 = P[0] * i01 + P[1] * i11;
    const double k10 = P[1] * i00 + P[2] * i01, k11 = P[1] * i01 + P[2] * i11;
    x[0] += k00 * y[0] + k01 * y[1];
    x[1] += k10 * y[0] + k11 * y[1];
    // P - K S K^T = P - P S^-1 P, symmetric by construction.
    const double p00 = P[0] - (k00 * P[0] + k01 * P[1]);
    const double p01 = P[1] - (k00 * P[1] + k01 * P[2]);
    const double p11 = P[2] - (k10 * P[1] + k11 * P[2]);
    P[0] = p00;
    P[1] = p01;
    P[2] = p11;
}

// Kalman update of a [position, rate] filter measuring the position only.
void updatePosition(double x[2], double P[3], double y, double r)
{
    const double s = P[0] + r;
    // The scalar innovation variance s gives gain P[:,0]/s; the rate is corrected only through the
    // position-rate covariance.
    const double k0 = P[0] / s, k1 = P[1] / s;
    x[0] += k0 * y;
    x[1] += k1 * y;
    const double p00 = P[0] - k0 * P[0], p01 = P[1] - k0 * P[1], p11 = P[2] - k1 * P[1];
    P[0] = p00;
    P[1] = p01;
    P[2] = p11;
}

}  // namespace

// The first angle of a track: its rate is unknown.
void Tracker::startAzimuth(State& s, double azimuth_deg) const
{
    s.hasAzimuth = true;
    s.a[0] = wrapDegrees(azimuth_deg);
    s.a[1] = 0.0;
    // The position takes the measurement's own variance; the rate starts at zero with
    // initialAzimuthRateSigma_dps as its deviation and no correlation.
    s.A[0] = config_.sigmaAzimuth_deg * config_.sigmaAzimuth_deg;
    s.A[1] = 0.0;
    s.A[2] = config_.initialAzimuthRateSigma_dps * config_.initialAzimuthRateSigma_dps;
}

void Tracker::update(State& s, const Detection& d) const
{
    const double y[2] = {d.range_m - s.x[0], -d.velocity_mps - s.x[1]};
    updateMeasured2(s.x, s.P, y, config_.sigmaRange_m * config_.sigmaRange_m,
                    config_.sigmaVelocity_mps * config_.sigmaVelocity_mps);
    if (d.hasAzimuth) {
        if (s.hasAzimuth) {
            // The innovation is wrapped, so a track at 179 meeting a detection at -179 moves by 2
            // degrees, not -358; the result is wrapped again after the update.
            updatePosition(s.a, s.A, wrapDegrees(d.azimuth_deg - s.a[0]),
                           config_.sigmaAzimuth_deg * config_.sigmaAzimuth_deg);
            s.a[0] = wrapDegrees(s.a[0]);
        } else {
            startAzimuth(s, d.azimuth_deg);
        }
    }
    s.snr_db = d.snr_db;
}

void Tracker::start(State& s, const Detection& d)
{
    s.id = nextId_++;
    // With confirmHits of 1, a single detection confirms and the track never passes through
    // tentative.
    s.status = config_.confirmHits <= 1 ? TrackStatus::Confirmed : TrackStatus::Tentative;
    // The detection measures the whole state: its own noise is the first covariance.
    s.x[0] = d.range_m;
    s.x[1] = -d.velocity_mps;
    s.P[0] = config_.sigmaRange_m * config_.sigmaRange_m;
    s.P[1] = 0.0;
    s.P[2] = config_.sigmaVelocity_mps * config_.sigmaVelocity_mps;
    s.hasAzimuth = false;
    if (d.hasAzimuth)
        startAzimuth(s, d.azimuth_deg);
    s.snr_db = d.snr_db;
    s.age = 1;
    s.hits = 1;
    s.misses = 0;
    // Bit 0 marks this frame as a hit, counted towards confirmation.
    s.hitBits = 1;
    // A reused state keeps its vector's capacity, so this allocates only for a state that never
    // held a trail this long.
    s.trail.resize(static_cast<std::size_t>(config_.historyLength));
    s.trailNext = s.trailSize = 0;
    s.alive = true;
}

void Tracker::record(State& s) const
{
    const int n = config_.historyLength;
    // With no trail the ring vector is empty, so the write must be skipped.
    if (n == 0)
        return;
    TrackPoint& p = s.trail[static_cast<std::size_t>(s.trailNext)];
    p.range_m = s.x[0];
    p.velocity_mps = -s.x[1];
    p.hasAzimuth = s.hasAzimuth;
    p.azimuth_deg = s.a[0];
    // trailNext is the slot of the next write; once trailSize saturates at n, each write
    // overwrites the oldest point.
    s.trailNext = (s.trailNext + 1) % n;
    s.trailSize = std::min(s.trailSize + 1, n);
}

void Tracker::report(const State& s, Track& t) const
{
    t.id = s.id;
    t.status = s.status;
    t.range_m = s.x[0];
    t.range_rate_mps = s.x[1];
    t.velocity_mps = -s.x[1];
    t.hasAzimuth = s.hasAzimuth;
    t.azimuth_deg = s.hasAzimuth ? s.a[0] : 0.0;
    t.azimuth_rate_dps = s.hasAzimuth ? s.a[1] : 0.0;
    t.snr_db = s.snr_db;
    t.age = s.age;
    t.hits = s.hits;
    t.misses = s.misses;
    // The clamp turns a variance that rounding left slightly negative into 0, not NaN.
    t.sigma_range_m = std::sqrt(std::max(s.P[0], 0.0));
    t.sigma_velocity_mps = std::sqrt(std::max(s.P[2], 0.0));
    t.sigma_azimuth_deg = s.hasAzimuth ? std::sqrt(std::max(s.A[0], 0.0)) : 0.0;
    const int n = config_.historyLength;
    t.history.resize(static_cast<std::size_t>(s.trailSize));
    // Unrolls the ring oldest first, trailSize slots behind trailNext, with n added to keep the
    // modulus non-negative: n = 20, trailNext = 3, full ring starts at slot 3. When n is 0,
    // trailSize is 0 and no modulus is taken.
    for (int k = 0; k < s.trailSize; ++k)
        t.history[static_cast<std::size_t>(k)] =
            s.trail[static_cast<std::size_t>((s.trailNext - s.trailSize + k + n) % n)];
}

void Tracker::associate(const std::vector<Detection>& dets, bool confirmed)
{
    // Gate every pair of these tracks with the detections still free; the
    // assignment then works on the tracks and detections that share at least
    // one gate. Row r of the problem is track rows_[r]; its own "unassigned"
    // column (cost 0) follows the gated detections.
    const int nd = static_cast<int>(dets.size());
    // Reset on each pass, so each pass builds its columns only from the detections its own tracks
    // gate.
    columnOf_.assign(dets.size(), -1);
    columns_.clear();
    rows_.clear();
    cost_.resize(live_ * dets.size());
    for (int i = 0; i < static_cast<int>(live_); ++i) {
        const State& s = states_[static_cast<std::size_t>(i)];
        // Only Tentative is left out of the first pass, so coasting tracks join the confirmed
        // ones.
        if ((s.status != TrackStatus::Tentative) != confirmed)
            continue;
        // Points at the next packed row; when a track gates nothing, its row is dropped and the
        // next track overwrites it, so row r of cost_ belongs to rows_[r].
        double* pairs = cost_.data() + rows_.size() * dets.size();
        bool any = false;
        for (int j = 0; j < nd; ++j) {
            double c = AssignmentSolver::kForbidden;
            // Detections taken in the confirmed pass are closed to the tentative one.
            if (!taken_[static_cast<std::size_t>(j)] && gate(s, dets[static_cast<std::size_t>(j)], c)) {
                any = true;
                if (columnOf_[static_cast<std::size_t>(j)] < 0) {
                    columnOf_[static_cast<std::size_t>(j)] = static_cast<int>(columns_.size());
                    columns_.push_back(j);
                }
            } else {
                c = AssignmentSolver::kForbidden;
            }
            pairs[j] = c;
        }
        if (any)  // else its slot is reused: a track with nothing in its gate is missed
            rows_.push_back(i);
    }
    const int nr = static_cast<int>(rows_.size());
    const int ng = static_cast<int>(columns_.size());
    // One column per gated detection plus one dummy column per row, which gives every row a choice
    // of staying unassigned.
    const int nc = ng + nr;
    problem_.resize(static_cast<std::size_t>(nr) * static_cast<std::size_t>(nc));
    for (int r = 0; r < nr; ++r) {
        double* row = &problem_[static_cast<std::size_t>(r) * nc];
        const double* pairs = cost_.data() + static_cast<std::size_t>(r) * dets.size();
        for (int g = 0; g < ng; ++g)
            row[g] = pairs[columns_[static_cast<std::size_t>(g)]];
        for (int k = 0; k < nr; ++k)
            row[ng + k] = k == r ? 0.0 : AssignmentSolver::kForbidden;
    }
    solver_.solve(problem_.data(), nr, nc, rowToCol_);
    for (int r = 0; r < nr; ++r) {
        const int col = rowToCol_[static_cast<std::size_t>(r)];
        // A column at or past ng is the row's dummy, and a negative one also counts as unassigned;
        // either leaves the track missed.
        if (col < 0 || col >= ng)
            continue;
        const int j = columns_[static_cast<std::size_t>(col)];
        assigned_[static_cast<std::size_t>(rows_[static_cast<std::size_t>(r)])] = j;
        // Marked so that the tentative pass and the start of new tracks skip it.
        taken_[static_cast<std::size_t>(j)] = 1;
    }
}

void Tracker::process(const TrackerInput& in, TrackerOutput& out)
{
    // The first frame, a non-finite stamp, a stamp not after the last one and fixedInterval all
    // step by the nominal interval. For stamps 10.0, 10.25, 10.2 the steps are 0.25 and then 0.2,
    // and 10.2 becomes the last time.
    double dt = config_.frameInterval_s;
    if (std::isfinite(in.time_s)) {
        if (started_ && !config_.fixedInterval && in.time_s > lastTime_)
            dt = in.time_s - lastTime_;
        lastTime_ = in.time_s;
    }
    started_ = true;

    // Tracks are predicted to this frame before gating, so each detection is compared with a
    // predicted state.
    for (std::size_t i = 0; i < live_; ++i)
        predict(states_[i], dt);

    const std::vector<Detection>& dets = in.detections;
    const int nd = static_cast<int>(dets.size());
    const int nt = static_cast<int>(live_);
    // Every entry is overwritten below, because each detection either hits a track or starts one.
    out.detectionTrack.assign(dets.size(), 0);

    assigned_.assign(static_cast<std::size_t>(nt), -1);
    taken_.assign(dets.size(), 0);
    associate(dets, true);
    associate(dets, false);

    // Sets the low confirmWindow bits, 0b111 for 3; 32 is special-cased because shifting a 32-bit
    // 1 by 32 is undefined.
    const std::uint32_t window = config_.confirmWindow >= 32 ? 0xffffffffu : (1u << config_.confirmWindow) - 1u;
    for (int i = 0; i < nt; ++i) {
        State& s = states_[static_cast<std::size_t>(i)];
        const int j = assigned_[static_cast<std::size_t>(i)];
        ++s.age;
        s.hitBits <<= 1;
        if (j >= 0) {
            update(s, dets[static_cast<std::size_t>(j)]);
            out.detectionTrack[static_cast<std::size_t>(j)] = s.id;
            s.hitBits |= 1u;
            ++s.hits;
            s.misses = 0;
            if (s.status != TrackStatus::Tentative ||
                __builtin_popcount(s.hitBits & window) >= config_.confirmHits)
                s.status = TrackStatus::Confirmed;
        } else {
            ++s.misses;
            if (s.status == TrackStatus::Tentative)
                s.alive = s.misses < config_.tentativeDeleteMisses;
            else {
                // A track stays alive while misses < deleteMisses, so with 5 it is dropped on its
                // fifth consecutive miss.
                s.alive = s.misses < config_.deleteMisses;
                s.status = TrackStatus::Coasting;
            }
        }
    }

    // Drop the dead, keeping the living in order of identifier; the dead
    // keep their storage for the tracks to come.
    std::size_t w = 0;
    // Swapping moves each dead state, trail vector and all, to the tail, where start reuses it.
    // The survivors keep their order, which is ascending identifier because new tracks are
    // appended with larger ones.
    for (std::size_t i = 0; i < live_; ++i)
        if (states_[i].alive) {
            if (w != i)
                std::swap(states_[w], states_[i]);
            ++w;
        }
    live_ = w;

    for (int j = 0; j < nd; ++j) {
        if (taken_[static_cast<std::size_t>(j)])
            continue;
        if (live_ == states_.size())
            states_.emplace_back();
        State& s = states_[live_++];
        // A new track has age 1 from start and is not predicted this frame.
        start(s, dets[static_cast<std::size_t>(j)]);
        out.detectionTrack[static_cast<std::size_t>(j)] = s.id;
    }

    out.tracks.resize(live_);
    for (std::size_t i = 0; i < live_; ++i) {
        // record runs before report, so each reported history ends with this frame.
        record(states_[i]);
        report(states_[i], out.tracks[i]);
    }
}
