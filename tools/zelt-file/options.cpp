/*
 * Holds the usage text and the parser that fills FileOptions from argv. The parser walks the
 * arguments once: a "--name=value" argument is split into name and inline value, and other options
 * take the next argument as their value. Bare arguments become the command first, then the inputs.
 * Each option is checked as it is read, and the first problem ends parsing with its message in
 * `error`. After the loop come the checks that depend on the command: that it is known, how many
 * inputs it takes, and whether it needs -o or -c.
 */
#include "options.h"

#include <cerrno>
#include <cstdlib>

const char* fileUsage()
{
    return "usage: zelt-file [-C DIR] COMMAND ARGUMENTS\n"
           "Works on the recordings and packages of varnex. Relative paths are taken in DIR\n"
           "(default: the current directory).\n"
           "\n"
           "  divide INPUT -o OUT [--marker pattern|zero] [--step 32|1] [--every 4|1]\n"
           "      copies the data blocks (131072 bytes) of a marked block stream into OUT.\n"
           "      Defaults: pattern marker (the word 0x606060FE eight times), 32-byte windows,\n"
           "      a block after every 4th marker: the streams that `pack` writes.\n"
           "  divide-folder FOLDER -o OUT [--marker ...] [--step ...] [--every ...]\n"
           "      divides every data_*.bin of FOLDER, in the order of the number after\n"
           "      \"data_\", into one OUT.\n"
           "  merge FOLDER -o OUT\n"
           "      concatenates the output_<n>.bin files of FOLDER in the order of n.\n"
           "  channel RESULT -c N -o OUT\n"
           "      channel N (0-7) of a result file: 4 bytes of every 32-byte instant.\n"
           "  pack SAMPLES -o OUT [--block S] [--marker-word HEX]\n"
           "      packs an eight-channel sample file (per instant eight samples, channel 0\n"
           "      first, each two little-endian float32) into marked 32-bit words: per block\n"
           "      of S instants (default 4096) 32 marker words, then I/Q words scaled by 32767.\n"
           "  txpkg TX_BUFF -o OUT [--channels N] [--frames N] [--samples N]\n"
           "      builds a transmit package from a tx_buff.dat sample file (default 8\n"
           "      channels, 1 frame, up to 4096 samples).\n"
           "  describe FILE\n"
           "      prints the file's kind, size, markers found and blocks, and what its SigMF\n"
           "      metadata (FILE with the extension .sigmf-meta) says when it is there.\n"
           "  sigmf CAPTURE... [--frequency MHZ] [--rx-channel N] [--hw TEXT] [--force]\n"
           "        [--collection FILE.sigmf-collection]\n"
           "      writes SigMF metadata beside capture files recorded before varnex wrote it:\n"
           "      data_<stamp>_idx<N>.sigmf-meta with the time from the stamp (local time),\n"
           "      the centre frequency (default 2600 MHz, the default of \"频率\"), the\n"
           "      receive channel (0-7) when given. Metadata already there is kept unless\n"
           "      --force. --collection writes a SigMF collection naming the recordings in the\n"
           "      order given (the eight receive channels of one block, channel 0 first).\n"
           "\n"
           "OUT is written whole or not at all: the result is put in place only when\n"
           "complete, so a failure leaves an earlier OUT as it was. An OUT that is one of\n"
           "the inputs (also through a link) is refused; merge stops at a member it\n"
           "cannot read.\n"
           "--progress shows progress for any file; it is shown anyway above 256 MiB.\n"
           "Exit status: 0 done, 2 bad input or usage, 1 an input/output failure.\n";
}

namespace {

bool parseUnsigned(const std::string& text, int base, std::uint64_t& value)
{
    // A leading sign is refused here because strtoull would accept "-1" and negate it into a huge
    // value.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, base);
    // errno catches overflow past unsigned long long, and *end catches trailing text: "12x" fails.
    // With base 16 strtoull also accepts a "0x" prefix, so "0x10" gives 16.
    if (errno || *end != '\0')
        return false;
    value = v;
    return true;
}

}  // namespace

bool parseFileOptions(int argc, char** argv, FileOptions& o, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasInline = false;
        // Only long options are split at '=': "-o=x" stays whole and is reported as an unknown
        // option.
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            hasInline = true;
        }
        // Uses the inline value if there is one; otherwise it takes the next argument and advances
        // `i` past it, so that value is never read as an option.
        auto need = [&](std::string& into) {
            if (hasInline) {
                into = value;
                return true;
            }
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        // Base 10 unless a caller passes another; only --marker-word reads hexadecimal.
        auto number = [&](std::uint64_t& into, int base = 10) {
            std::string text;
            if (!need(text))
                return false;
            if (!parseUnsigned(text, base, into)) {
                error = "option " + arg + " takes a number, not \"" + text + "\"";
                return false;
            }
            return true;
        };
        std::uint64_t n = 0;
        // Returns at once, so later arguments are not checked and no command is needed.
        if (arg == "-h" || arg == "--help") {
            o.help = true;
            return true;
        } else if (arg == "-C" || arg == "--dir") {
            if (!need(o.dir))
                return false;
        } else if (arg == "-o" || arg == "--out") {
            if (!need(o.output))
                return false;
        } else if (arg == "--marker") {
            std::string m;
            if (!need(m))
                return false;
            if (m == "pattern")
                o.rule.marker = MarkerKind::Pattern;
            else if (m == "zero")
                o.rule.marker = MarkerKind::Zero;
            else {
                error = "--marker is pattern or zero, not \"" + m + "\"";
                return false;
            }
        } else if (arg == "--step") {
            if (!number(n))
                return false;
            // The scan rule takes only these values: --step 1 or 32, --every 1 or 4.
            if (n != 1 && n != 32) {
                error = "--step is 1 or 32";
                return false;
            }
            o.rule.step = static_cast<unsigned>(n);
        } else if (arg == "--every") {
            if (!number(n))
                return false;
            if (n != 1 && n != 4) {
                error = "--every is 1 or 4";
                return false;
            }
            o.rule.matchesPerBlock = static_cast<unsigned>(n);
        } else if (arg == "-c" || arg == "--channel") {
            if (!number(n))
                return false;
            // The range is checked here; that -c was given at all is checked after the loop.
            if (n > 7) {
                error = "the channel is 0 to 7";
                return false;
            }
            o.channel = static_cast<int>(n);
        } else if (arg == "--block") {
            if (!number(o.blockSamples))
                return false;
            // Any count from 1 to 2^24 instants is accepted.
            if (o.blockSamples == 0 || o.blockSamples > (1u << 24)) {
                error = "--block is 1 to 16777216 instants";
                return false;
            }
        } else if (arg == "--marker-word") {
            if (!number(n, 16))
                return false;
            // The check runs on the 64-bit value before the cast, so a larger value is refused,
            // not cut to 32 bits.
            if (n > 0xFFFFFFFFu) {
                error = "--marker-word is a 32-bit word";
                return false;
            }
            o.markerWord = static_cast<std::uint32_t>(n);
        } else if (arg == "--channels") {
            // Channels and frames are not range-checked here; the package builder judges them.
            if (!number(o.channels))
                return false;
        } else if (arg == "--frames") {
            if (!number(o.frames))
                return false;
        } else if (arg == "--samples") {
            if (!number(n))
                return false;
            // Counts above 2^30 are clamped: --samples 5000000000 becomes 1073741824.
            o.samples = n > (1u << 30) ? (1ll << 30) : static_cast<long long>(n);
        } else if (arg == "--progress") {
            o.progress = true;
        } else if (arg == "--force") {
            o.force = true;
        } else if (arg == "--collection") {
            if (!need(o.collection))
                return false;
        } else if (arg == "--hw") {
            if (!need(o.hw))
                return false;
        } else if (arg == "--rx-channel") {
            if (!number(n))
                return false;
            if (n > 7) {
                error = "the receive channel is 0 to 7";
                return false;
            }
            o.rxChannel = static_cast<int>(n);
        } else if (arg == "--frequency") {
            std::string text;
            if (!need(text))
                return false;
            char* end = nullptr;
            errno = 0;
            o.frequencyMHz = std::strtod(text.c_str(), &end);
            // `!(x > 0)` also rejects NaN, and the upper bound rejects infinity; an empty value is
            // refused outright.
            if (text.empty() || errno || *end != '\0' || !(o.frequencyMHz > 0) || o.frequencyMHz > 1e6) {
                error = "--frequency takes megahertz, not \"" + text + "\"";
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else if (o.command.empty()) {
            o.command = arg;
        } else {
            o.inputs.push_back(arg);
        }
    }
    static const char* const kCommands[] = {"divide", "divide-folder", "merge",   "channel",
                                            "pack",   "txpkg",         "describe", "sigmf"};
    if (o.command.empty()) {
        error = "no command given";
        return false;
    }
    bool known = false;
    // Linear match against the eight accepted names.
    for (const char* c : kCommands)
        known = known || o.command == c;
    if (!known) {
        error = "unknown command " + o.command;
        return false;
    }
    // sigmf takes any number of inputs, at least one, and needs no -o, so it returns before the
    // single-input rule.
    if (o.command == "sigmf") {
        if (o.inputs.empty()) {
            error = "sigmf takes one or more capture files";
            return false;
        }
        return true;
    }
    if (o.inputs.size() != 1) {
        error = o.command + " takes one " + (o.inputs.empty() ? "input" : "input only");
        return false;
    }
    // Every command but describe and sigmf writes a file and so needs -o.
    if (o.command != "describe" && o.output.empty()) {
        error = o.command + " needs -o OUT";
        return false;
    }
    // `channel` stays negative unless -c was given, so this catches a missing -c.
    if (o.command == "channel" && o.channel < 0) {
        error = "channel needs -c N (0 to 7)";
        return false;
    }
    return true;
}
