/*
 * Turns the command line into Options and reads any scenario file into targets. parse_options
 * walks argv once: flags without a value set a field, every other option consumes the next
 * argument and checks it with a small parser, and the first failure returns false with a message.
 * Motion marks of --target targets are held until every argument is read, so --moving counts
 * wherever it stands; only then are their delays checked. Scenario targets are appended after the
 * command-line ones, and array mode is finally switched on if any target carries an azimuth.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace xdmasim {

const char* usage()
{
    return "usage: xdma-sim [--dir D] [--board N] [--rate FPS] [--target D,F,A[,AZ][,m|f]]... [--moving]\n"
           "                [--scenario FILE] [--carrier-mhz F] [--array] [--spacing S]\n"
           "                [--rx-gain-db G0,..,G7] [--rx-phase-deg P0,..,P7]\n"
           "                [--tx-gain-db G0,..,G7] [--tx-phase-deg P0,..,P7]\n"
           "                [--noise SIGMA] [--temperature C] [--bad-trailer-every N]\n"
           "                [--garbage N] [--stall-after N] [--channel-dc STEP] [--loopback-gain G]\n"
           "                [--replay FILE]\n"
           "Plays XDMA board N in directory D (default: a new temporary directory).\n"
           "  --rate FPS             card-to-host frames per second (7500 = real time; frames the\n"
           "                         host does not read in time are dropped); 0 = in step with\n"
           "                         the host's reads. The DAC plays one frame per frame produced\n"
           "  --target D,F,A[,AZ][,m|f]\n"
           "                         point target: delay in samples, Doppler in Hz, amplitude;\n"
           "                         AZ: azimuth in degrees (turns array mode on); m: the target\n"
           "                         moves as its Doppler says, f: its delay stays (default)\n"
           "  --moving               every --target without its own m or f moves\n"
           "  --scenario FILE        more targets, one a line: DELAY DOPPLER AMPL AZ START END [m|f]\n"
           "                         (spaces or commas; AZ '-' for none, END '-' for never; times\n"
           "                         in seconds of simulated time; these move unless marked f;\n"
           "                         '#' starts a comment)\n"
           "  --carrier-mhz F        carrier frequency (default 2600): a moving target's radial\n"
           "                         speed is DOPPLER x c / (2 F); positive Doppler approaches.\n"
           "                         Its delay changes once per frame (1/7500 s of simulated time),\n"
           "                         rounded to whole samples, and wraps within samples 1..127\n"
           "  --array                array mode: every receive channel hears every transmit\n"
           "                         channel; also on with any option below or a target's AZ\n"
           "  --spacing S            element spacing in wavelengths (default 0.5)\n"
           "  --rx-gain-db G0,..,G7  gain error of each receive channel, dB\n"
           "  --rx-phase-deg P0,..,P7  phase error of each receive channel, degrees\n"
           "  --tx-gain-db G0,..,G7  gain error of each transmit channel, dB\n"
           "  --tx-phase-deg P0,..,P7  phase error of each transmit channel, degrees\n"
           "  --noise SIGMA          Gaussian noise, standard deviation in ADC counts (default 8)\n"
           "  --temperature C        board temperature reported at 0x700 (default 45)\n"
           "  --bad-trailer-every N  corrupt the trailer of every Nth frame sent to the host\n"
           "  --garbage N            N garbage bytes between frames sent to the host\n"
           "  --stall-after N        stop moving data in each direction after N frames\n"
           "  --exit-with-parent     end (removing the nodes) when the starting process ends\n"
           "  --channel-dc STEP      add c x STEP ADC counts to I of channel c, to tell channels apart\n"
           "  --loopback-gain G      scale the looped-back direct path by G (default 1); below 1 it\n"
           "                         leaves the echoes headroom before the ADC clips\n"
           "  --replay FILE          send the card-to-host frames stored in FILE (whole 160000-byte\n"
           "                         frames), over and over, instead of rendering the scene\n"
           "Array mode: the echo of a target at AZ is A/8 x the sum over transmit channels t of\n"
           "their signals turned by 2 pi t S sin(AZ), received at channel c turned by\n"
           "2 pi c S sin(AZ); the direct path is 1/8 of the sum of all transmit channels, the same\n"
           "on every receive channel; each path carries the gain and phase errors of the channels\n"
           "it passes. Without array mode receive channel c hears transmit channel c only.\n"
           "Then run any program with ZELT_XDMA_DIR=D.\n";
}

// The whole string must be a base-10 number: an empty string or trailing characters fail, and a
// leading minus is refused because strtoull would otherwise wrap "-1" to the largest value.
static bool to_u64(const char* s, uint64_t& v)
{
    char* end = nullptr;
    unsigned long long x = std::strtoull(s, &end, 10);
    if (!*s || *end || s[0] == '-')
        return false;
    v = x;
    return true;
}

// Accepts whatever strtod consumes completely, so results such as those of "inf" pass here;
// field_double adds the finiteness check.
static bool to_double(const char* s, double& v)
{
    char* end = nullptr;
    v = std::strtod(s, &end);
    // An empty string fails because strtod leaves end at s, and *s is then zero.
    return *s && !*end;
}

// Splits s at commas (and, with spaces, at runs of blanks), keeping empty fields.
static std::vector<std::string> fields(const std::string& s, bool spaces)
{
    std::vector<std::string> out;
    std::string cur;
    bool in_blank = false;
    for (char ch : s) {
        // Newlines are not blanks; scenario text reaches here already split into lines.
        const bool blank = spaces && (ch == ' ' || ch == '\t' || ch == '\r');
        if (blank) {
            in_blank = true;
            continue;
        }
        if (ch == ',') {
            out.push_back(cur);
            cur.clear();
            in_blank = false;
            continue;
        }
        // A run of blanks ends a field only when a non-blank follows and the field has characters,
        // so "1 ,2" gives "1", "2".
        if (in_blank && !cur.empty()) {
            out.push_back(cur);
            cur.clear();
        }
        in_blank = false;
        cur += ch;
    }
    // The last field is always pushed, so "" yields one empty field and "a," yields "a" and "",
    // which the callers' field counts and number checks then reject.
    out.push_back(cur);
    return out;
}

static bool field_double(const std::string& f, double& v)
{
    return to_double(f.c_str(), v) && std::isfinite(v);
}

// How a target's delay behaves: as the defaults say, or as its mark says.
enum class Motion { unmarked, moving, fixed };

// Only exactly "m" or "f"; on any other text m is left unchanged and false tells the caller to try
// the field as an azimuth.
static bool parse_motion(const std::string& f, Motion& m)
{
    if (f == "m")
        m = Motion::moving;
    else if (f == "f")
        m = Motion::fixed;
    else
        return false;
    return true;
}

static bool parse_azimuth(const std::string& f, Target& t)
{
    // Accepts -90 to 90 degrees inclusive; has_azimuth is set only when the value passes.
    if (!field_double(f, t.azimuth_deg) || t.azimuth_deg < -90 || t.azimuth_deg > 90)
        return false;
    t.has_azimuth = true;
    return true;
}

// A moving target wraps within the range window, so it has to start there.
static bool delay_fits(const Target& t)
{
    // A fixed target may take any nonnegative delay; only a moving one is held to
    // kNearestBin..kFarthestBin.
    return t.delay_samples >= 0 && (!t.moving || (t.delay_samples >= kNearestBin && t.delay_samples <= kFarthestBin));
}

// D,F,A[,AZ][,m|f]
static bool parse_target(const char* s, Target& t, Motion& motion)
{
    // Commas only, so blanks stay inside fields.
    const std::vector<std::string> f = fields(s, false);
    if (f.size() < 3 || f.size() > 5)
        return false;
    if (!field_double(f[0], t.delay_samples) || !field_double(f[1], t.doppler_hz) || !field_double(f[2], t.amplitude))
        return false;
    motion = Motion::unmarked;
    size_t next = 3;
    // The fourth field is tried as a mark first, else as an azimuth. "20,100,1,m" moves;
    // "20,100,1,30,f" has azimuth 30 and stays fixed; "20,100,1,m,30" fails because a mark must
    // come last.
    if (next < f.size() && !parse_motion(f[next], motion)) {
        if (!parse_azimuth(f[next], t))
            return false;
        ++next;
        if (next < f.size() && !parse_motion(f[next], motion))
            return false;
    } else if (next < f.size()) {
        ++next;  // a mark without an azimuth ends the fields
        if (next < f.size())
            return false;
    }
    // The bin range is checked later, in parse_options, since whether the target moves depends on
    // --moving, which may come after it.
    return t.delay_samples >= 0;
}

// Targets of earlier lines stay in out when a later line fails; line numbers count comment and
// blank lines too.
bool parse_scenario(const std::string& text, std::vector<Target>& out, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    for (int line_no = 1; std::getline(lines, line); ++line_no) {
        // The comment is cut before trimming, so a line holding only a comment is skipped as
        // blank.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        const size_t last = line.find_last_not_of(" \t\r");
        // The trimmed line is the one quoted in the error message.
        line = line.substr(first, last - first + 1);
        const std::vector<std::string> f = fields(line, true);
        Target t;
        // Scenario targets move unless marked f, unlike --target targets, which follow --moving.
        t.moving = true;
        Motion motion = Motion::unmarked;
        // Six or seven fields; "-" as azimuth leaves has_azimuth false, and "-" as END leaves
        // end_s as Target initialises it.
        bool ok = (f.size() == 6 || f.size() == 7) && field_double(f[0], t.delay_samples) &&
                  field_double(f[1], t.doppler_hz) && field_double(f[2], t.amplitude) &&
                  (f[3] == "-" || parse_azimuth(f[3], t)) && field_double(f[4], t.start_s) &&
                  (f[5] == "-" || field_double(f[5], t.end_s)) && (f.size() == 6 || parse_motion(f[6], motion));
        if (ok && motion == Motion::fixed)
            t.moving = false;
        // Example: "40 -200 0.5 - 0 2.5" is a moving target without azimuth from 0 s to 2.5 s,
        // valid when 40 lies within kNearestBin..kFarthestBin.
        ok = ok && t.start_s >= 0 && t.end_s > t.start_s && delay_fits(t);
        if (!ok) {
            error = "line " + std::to_string(line_no) +
                    ": expected DELAY DOPPLER AMPLITUDE AZIMUTH|- START END|- [m|f], a moving target's delay within " +
                    std::to_string(kNearestBin) + ".." + std::to_string(kFarthestBin) + " and END after START: " + line;
            return false;
        }
        out.push_back(t);
    }
    return true;
}

// Appends the whole file to text; a read error is reported without errno.
static bool read_text(const std::string& path, std::string& text, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        error = "cannot read " + path;
    return !failed;
}

// Eight comma-separated numbers, one per channel.
static bool parse_channels(const char* s, double (&v)[kChannels])
{
    const std::vector<std::string> f = fields(s, false);
    if (f.size() != kChannels)
        return false;
    for (int c = 0; c < kChannels; ++c)
        if (!field_double(f[static_cast<size_t>(c)], v[c]))
            return false;
    return true;
}

// Options not given keep the values o already holds; on failure o may be partly updated.
bool parse_options(int argc, char** argv, Options& o, std::string& error)
{
    std::vector<Motion> marks;  // of the --target targets, resolved once --moving is known
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Flags without a value are matched first; every other argument, unknown ones included,
        // needs a value after it, so an unknown option given last is reported as missing its
        // value.
        if (a == "-h" || a == "--help") {
            o.help = true;
            continue;
        }
        if (a == "--exit-with-parent") {
            o.exit_with_parent = true;
            continue;
        }
        if (a == "--moving") {
            o.moving = true;
            continue;
        }
        if (a == "--array") {
            o.array = true;
            continue;
        }
        if (i + 1 >= argc) {
            error = "missing value for " + a;
            return false;
        }
        const char* v = argv[++i];
        uint64_t u = 0;
        bool ok = true;
        if (a == "--dir") {
            o.dir = v;
        } else if (a == "--board") {
            // Boards 0 to 7 only.
            ok = to_u64(v, u) && u <= 7;
            o.board = static_cast<unsigned>(u);
        } else if (a == "--rate") {
            // A rate of 0 makes the card-to-host loop unpaced, in step with the host's reads.
            ok = to_double(v, o.rate) && o.rate >= 0;
        } else if (a == "--target") {
            Target t;
            Motion m = Motion::unmarked;
            ok = parse_target(v, t, m);
            // The target and its mark are pushed together, so marks[k] belongs to o.targets[k];
            // scenario targets, appended later, have no mark.
            o.targets.push_back(t);
            marks.push_back(m);
        } else if (a == "--scenario") {
            // Only the path is stored here; the file is read after every argument is parsed.
            if (!o.scenario.empty()) {
                error = "--scenario given twice";
                return false;
            }
            o.scenario = v;
            ok = !o.scenario.empty();
        } else if (a == "--carrier-mhz") {
            ok = field_double(v, o.carrier_mhz) && o.carrier_mhz > 0;
        } else if (a == "--spacing") {
            // Each array-setup option turns array mode on by itself.
            ok = field_double(v, o.array_setup.spacing) && o.array_setup.spacing > 0;
            o.array = true;
        } else if (a == "--rx-gain-db") {
            ok = parse_channels(v, o.array_setup.rx_gain_db);
            o.array = true;
        } else if (a == "--rx-phase-deg") {
            ok = parse_channels(v, o.array_setup.rx_phase_deg);
            o.array = true;
        } else if (a == "--tx-gain-db") {
            ok = parse_channels(v, o.array_setup.tx_gain_db);
            o.array = true;
        } else if (a == "--tx-phase-deg") {
            ok = parse_channels(v, o.array_setup.tx_phase_deg);
            o.array = true;
        } else if (a == "--noise") {
            ok = to_double(v, o.noise) && o.noise >= 0;
        } else if (a == "--loopback-gain") {
            ok = to_double(v, o.loopback_gain) && o.loopback_gain >= 0;
        } else if (a == "--channel-dc") {
            ok = to_double(v, o.channel_dc);
        } else if (a == "--temperature") {
            ok = to_double(v, o.temperature);
        } else if (a == "--bad-trailer-every") {
            // 0 turns the corruption off, as the board tests the value before taking the
            // remainder; 0 for --garbage or --stall-after likewise means no garbage and no stall.
            ok = to_u64(v, o.bad_trailer_every);
        } else if (a == "--garbage") {
            ok = to_u64(v, o.garbage_bytes);
        } else if (a == "--replay") {
            o.replay = v;
            ok = !o.replay.empty();
        } else if (a == "--stall-after") {
            ok = to_u64(v, o.stall_after);
        } else {
            error = "unknown option " + a;
            return false;
        }
        if (!ok) {
            error = "bad value for " + a + ": " + v;
            return false;
        }
    }
    for (size_t k = 0; k < marks.size(); ++k) {
        Target& t = o.targets[k];
        // An m mark always moves, an f mark never does, and an unmarked target moves only with
        // --moving.
        t.moving = marks[k] == Motion::moving || (marks[k] == Motion::unmarked && o.moving);
        if (!delay_fits(t)) {
            error = "a moving target's delay must be within " + std::to_string(kNearestBin) + ".." +
                    std::to_string(kFarthestBin) + " samples";
            return false;
        }
    }
    // Read after the marks are resolved, so scenario targets keep their own motion and are not
    // touched by --moving.
    if (!o.scenario.empty()) {
        std::string text;
        if (!read_text(o.scenario, text, error))
            return false;
        if (!parse_scenario(text, o.targets, error)) {
            error = o.scenario + ": " + error;
            return false;
        }
    }
    // An azimuth from either source turns array mode on.
    for (const Target& t : o.targets)
        o.array = o.array || t.has_azimuth;
    return true;
}

}  // namespace xdmasim
