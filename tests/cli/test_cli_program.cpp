// zelt-cli run as a program: whole output and exit code per argument vector.

#include "run_program.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// The banner printed right after the start-up log line; started() puts it at the front of every
// expected output.
const char k_banner[] =
    "\n"
    "╔════════════════════════════════════════════════════════════╗\n"
    "║         ZELT — Velmora Hardware Driver CLI v0.1                ║\n"
    "║    Radar Signal Processing & Hardware Control Tool        ║\n"
    "╚════════════════════════════════════════════════════════════╝\n"
    "\n";

// Printed after help requests, and after the error line for a missing or unknown command.
const char k_help[] =
    "Usage: zelt-cli [COMMAND] [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  device      Device management and detection\n"
    "  signal      Signal generation and processing\n"
    "  tx          Transmit operations\n"
    "  rx          Receive operations\n"
    "  test        Hardware testing\n"
    "  config      Configuration management\n"
    "  help        Show this help message\n"
    "\n"
    "Examples:\n"
    "  zelt-cli device list\n"
    "  zelt-cli device detect\n"
    "  zelt-cli signal generate --type lfm --freq 2.69e9\n"
    "  zelt-cli rx start --device xdma\n"
    "  zelt-cli tx start --file signal.bin\n"
    "\n"
    "For detailed help: zelt-cli [COMMAND] --help\n";

// A log line as it appears once its time stamp is replaced by "TS".
std::string info(const std::string& text) { return "\x1b[32m[TS] [INFO] \x1b[0m" + text + "\n"; }
// Same form as info but red and labelled ERROR; errors go to stdout, since expect_run also
// requires stderr to stay empty.
std::string error(const std::string& text) { return "\x1b[31m[TS] [ERROR] \x1b[0m" + text + "\n"; }

// Every run begins with the INFO start line and the banner, so each expected output is built on
// this prefix.
std::string started() { return info("ZELT CLI started") + k_banner; }

// Top and bottom of the frame that holds the device rows in "device list" output.
const char k_box_top[] = "\n┌─ Available Devices ─────────────────────────────────┐\n";
const char k_box_bottom[] = "└─────────────────────────────────────────────────────┘\n\n";

// The loopback row is index 0 when no board is found and index 1 when the board takes index 0, so
// the board is listed first.
std::string loopback_row(int index)
{
    return "│ [" + std::to_string(index) +
           "] ✓ Loopback             (loop)\n"
           "│     Path: internal\n"
           "│     Status: Ready\n";
}

// Row for board 0 when its register window is complete.
const char k_board_row[] =
    "│ [0] ✓ XDMA PCIe            (xdma)\n"
    "│     Path: /dev/xdma0\n"
    "│     Status: Ready\n";

std::string signal_lines(const std::string& freq)
{
    return info("Generating lfm signal") + info("  Frequency: " + freq + " GHz") + info("  Bandwidth: 20.000000 MHz") +
           info("  Duration: 1.000000 ms") + info("  Sample Rate: 30.720000 MHz") +
           info("Signal generation not yet implemented");
}

// Replaces every time stamp by "TS"; fails the test for a stamp that does not
// have the form "YYYY-MM-DD HH:MM:SS.mmm".
std::string without_stamps(const std::string& out)
{
    // Matches a colour code "ESC[3Xm", then a bracketed field and a space. The stamp is the first
    // bracket after the colour code; the level label follows the space, so it is not matched.
    // Group 1 is the text inside the brackets, so only that text becomes "TS".
    static const std::regex any_stamp(R"(\x1b\[3\dm\[([^\]]*)\] )");
    // Checks the ranges month 01-12, day 01-31, hour 00-23, minutes and seconds 00-59, and exactly
    // three millisecond digits; days are not checked against the month.
    static const std::regex form(R"(\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01]) ([01]\d|2[0-3]):[0-5]\d:[0-5]\d\.\d{3})");
    std::string result;
    // last marks how far the output has been copied. Each match copies up to the stamp text, adds
    // "TS" and skips the stamp.
    auto last = out.cbegin();
    for (std::sregex_iterator it(out.begin(), out.end(), any_stamp), end; it != end; ++it) {
        const auto& m = *it;
        EXPECT_TRUE(std::regex_match(m[1].str(), form)) << "time stamp \"" << m[1] << "\"";
        result.append(last, m[1].first);
        result += "TS";
        last = m[1].second;
    }
    // Copies the tail after the last stamp, or the whole output when there is none.
    result.append(last, out.cend());
    return result;
}

// One run: arguments after the program name, stdout as without_stamps leaves it, and the exit
// code.
struct CliCase {
    std::vector<std::string> args;
    std::string expected_out;
    int exit_code;
};

// Runs the built program with ZELT_XDMA_DIR set to xdma_dir, the folder the tests below use for
// board nodes. It then checks stdout, an empty stderr and the exit code.
void expect_run(const CliCase& c, const std::string& xdma_dir)
{
    // Names the argument vector in any failure, so a failing case in a loop can be told apart.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const zt::ProgramResult r = zt::run_program(ZELT_CLI_PATH, c.args, {{"ZELT_XDMA_DIR", xdma_dir}});
    EXPECT_EQ(without_stamps(r.out), c.expected_out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, c.exit_code);
}

}  // namespace

TEST(ZeltCliProgram, EveryCommandWithoutABoard)
{
    zt::TempDir no_board;  // an empty node directory: no board, whatever /dev holds
    // The default frequency of 2.69e9 Hz is printed as "2.690000" GHz.
    const std::string signal_default = signal_lines("2.690000");
    // "--help device" has no command because "device" becomes the value of "help", and "--verbose"
    // alone leaves no positional. "--freq=1e9" applies though it comes before the command. For
    // "--freq abc" and "--freq -5" the default frequency stays, since "-5" becomes a flag. A bare
    // "signal", "tx" or "rx" reports the subcommand "help" as unknown. In the cw case, 0.5 s
    // prints as 500 ms and 1e8 Hz as 100 MHz. "config set" without a key or value prints them
    // empty. "--duration soon" keeps 1000 ms.
    const CliCase cases[] = {
        {{}, started() + k_help, 0},
        {{"help"}, started() + k_help, 0},
        {{"-h"}, started() + k_help, 0},
        {{"device", "list", "--help"}, started() + k_help, 0},
        {{"--help", "device"}, started() + error("No command specified") + k_help, 1},
        {{"--verbose"}, started() + error("No command specified") + k_help, 1},
        {{"frobnicate"}, started() + error("Unknown command: frobnicate") + k_help, 1},
        {{"device"}, started() + info("Detecting devices...") + k_box_top + loopback_row(0) + k_box_bottom, 0},
        {{"device", "list"}, started() + info("Detecting devices...") + k_box_top + loopback_row(0) + k_box_bottom, 0},
        {{"device", "detect"}, started() + info("Detecting devices...") + k_box_top + loopback_row(0) + k_box_bottom, 0},
        {{"device", "status"}, started() + info("Getting device status...") + "Loopback: Ready\n", 0},
        {{"device", "remove"}, started() + error("Unknown device subcommand: remove"), 1},
        {{"--freq=1e9", "signal", "generate"}, started() + signal_lines("1.000000"), 0},
        {{"signal", "generate"}, started() + signal_default, 0},
        {{"signal", "generate", "--freq", "abc"}, started() + signal_default, 0},
        {{"signal", "generate", "--freq", "-5"}, started() + signal_default, 0},
        {{"signal", "generate", "--type", "cw", "--freq", "5.8e9", "--bw", "1e6", "--duration", "0.5", "--fs", "1e8"},
         started() + info("Generating cw signal") + info("  Frequency: 5.800000 GHz") + info("  Bandwidth: 1.000000 MHz") +
             info("  Duration: 500.000000 ms") + info("  Sample Rate: 100.000000 MHz") +
             info("Signal generation not yet implemented"),
         0},
        {{"signal"}, started() + error("Unknown signal subcommand: help"), 1},
        {{"signal", "play"}, started() + error("Unknown signal subcommand: play"), 1},
        {{"tx"}, started() + error("Unknown tx subcommand: help"), 1},
        {{"tx", "start"}, started() + info("Starting TX on device: xdma") + info("TX not yet implemented"), 0},
        {{"tx", "start", "--file", "signal.bin", "--device", "loop"},
         started() + info("Starting TX on device: loop") + info("Loading signal from: signal.bin") +
             info("TX not yet implemented"),
         0},
        {{"tx", "stop"}, started() + info("Stopping TX"), 0},
        {{"rx"}, started() + error("Unknown rx subcommand: help"), 1},
        {{"rx", "start"},
         started() + info("Starting RX on device: xdma") + info("Duration: 1000 ms") + info("Output file: rx_data.bin") +
             info("RX not yet implemented"),
         0},
        {{"rx", "start", "--duration", "250", "--output", "cap.bin"},
         started() + info("Starting RX on device: xdma") + info("Duration: 250 ms") + info("Output file: cap.bin") +
             info("RX not yet implemented"),
         0},
        {{"rx", "start", "--duration", "soon"},
         started() + info("Starting RX on device: xdma") + info("Duration: 1000 ms") + info("Output file: rx_data.bin") +
             info("RX not yet implemented"),
         0},
        {{"rx", "stop"}, started() + info("Stopping RX"), 0},
        {{"rx", "pause"}, started() + error("Unknown rx subcommand: pause"), 1},
        {{"test"},
         started() + info("Running hardware tests...") + info("Testing device detection...") + info("Found 1 device(s)") +
             info("Testing signal processing...") + info("Hardware tests completed"),
         0},
        {{"test", "device"},
         started() + info("Running hardware tests...") + info("Testing device detection...") + info("Found 1 device(s)") +
             info("Hardware tests completed"),
         0},
        {{"test", "signal"},
         started() + info("Running hardware tests...") + info("Testing signal processing...") +
             info("Hardware tests completed"),
         0},
        {{"test", "memory"}, started() + info("Running hardware tests...") + info("Hardware tests completed"), 0},
        {{"config"},
         started() + info("Current configuration:") +
             "  TX Frequency: 2.69 GHz\n  RX Frequency: 2.69 GHz\n  Sample Rate: 30.72 MHz\n  TX Gain: 10 dB\n"
             "  RX Gain: 10 dB\n",
         0},
        {{"config", "set"}, started() + info("Setting  = "), 0},
        {{"config", "set", "tx_gain", "12"}, started() + info("Setting tx_gain = 12"), 0},
        {{"config", "load"}, started() + error("Unknown config subcommand: load"), 1},
    };
    // Each case is a separate process run against the same empty folder.
    for (const auto& c : cases)
        expect_run(c, no_board.path());
}

// A register node of plain file holding the whole 1 MiB window, as the
// simulator makes it.
void write_register_window(const std::string& path, long long bytes = 0x100000)
{
    // trunc drops earlier content, so the file ends up exactly bytes long.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Zero bytes; the default 0x100000 is the 1048576 that the status text reports as the whole
    // window.
    out.write(std::string(static_cast<size_t>(bytes), '\0').data(), bytes);
}

// The board is found through its host-to-card node; with a full register window its status is
// Ready, and loopback moves to index 1.
TEST(ZeltCliProgram, BoardNodePresentListsTheBoardFirstUnderItsDriverName)
{
    zt::TempDir nodes;
    // The host-to-card node makes the board found; no card-to-host or control node is needed for
    // these three commands.
    std::ofstream(nodes.file("xdma0_h2c_0")).put('\0');
    write_register_window(nodes.file("xdma0_user"));
    // Detection logs this line before the box. The path shown is /dev/xdma0 even though the nodes
    // sit in a temporary folder.
    const std::string found = info("Found XDMA device at /dev/xdma0");
    const CliCase cases[] = {
        {{"device", "list"},
         started() + info("Detecting devices...") + found + k_box_top + k_board_row + loopback_row(1) + k_box_bottom, 0},
        {{"device", "status"},
         started() + info("Getting device status...") + found + "XDMA PCIe: Ready\nLoopback: Ready\n", 0},
        {{"test", "device"},
         started() + info("Running hardware tests...") + info("Testing device detection...") + found +
             info("Found 2 device(s)") + info("Hardware tests completed"),
         0},
    };
    // All three commands see the same folder, so each detects the board on its own.
    for (const auto& c : cases)
        expect_run(c, nodes.path());
}

// The board is only "Ready" when its register window is all there; stand-in
// nodes that cannot be mapped (an empty file, a short one, a pipe, none at
// all) are listed with what they lack.
TEST(ZeltCliProgram, BoardStatusSaysWhatItsRegisterNodeLacks)
{
    // Missing creates nothing at the user node path; the other kinds create a file, a named pipe
    // or a folder there.
    enum class Node { Missing, File, Fifo, Folder };
    // bytes counts only for File; status is the text expected in both the list row and the status
    // line.
    const struct {
        const char* name;
        Node node;
        long long bytes;
        std::string status;
    } cases[] = {
        {"empty", Node::File, 0, "Not ready: /dev/xdma0_user holds 0 of 1048576 register bytes"},
        {"a page", Node::File, 4096, "Not ready: /dev/xdma0_user holds 4096 of 1048576 register bytes"},
        {"whole window", Node::File, 0x100000, "Ready"},
        {"missing", Node::Missing, 0, "Not ready: /dev/xdma0_user missing"},
        {"pipe", Node::Fifo, 0, "Not ready: /dev/xdma0_user is not a register window"},
        {"folder", Node::Folder, 0, "Not ready: /dev/xdma0_user is not a register window"},
    };
    // Each case gets a fresh folder, so nodes from one case cannot leak into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zt::TempDir nodes;
        // The other three nodes exist empty in every case, so only the user node differs, and the
        // host-to-card node keeps the board found.
        for (const char* stream : {"xdma0_h2c_0", "xdma0_c2h_0", "xdma0_control"})
            std::ofstream(nodes.file(stream)).flush();
        const std::string user = nodes.file("xdma0_user");
        if (c.node == Node::File) {
            write_register_window(user, c.bytes);
        } else if (c.node == Node::Fifo) {
            // ASSERT ends this test if the pipe or folder cannot be made, since the case would
            // then be checking the wrong node.
            ASSERT_EQ(mkfifo(user.c_str(), 0600), 0);
        } else if (c.node == Node::Folder) {
            ASSERT_EQ(mkdir(user.c_str(), 0700), 0);
        }
        // Only the whole-window case is Ready and gets "✓"; every other case gets "✗" with its
        // status text.
        const bool ready = c.status == "Ready";
        const std::string found = info("Found XDMA device at /dev/xdma0");
        const std::string row = std::string("│ [0] ") + (ready ? "✓" : "✗") +
                                " XDMA PCIe            (xdma)\n"
                                "│     Path: /dev/xdma0\n"
                                "│     Status: " + c.status + "\n";
        // The list and status commands must both give the same status text; loopback stays Ready
        // at index 1.
        expect_run({{"device", "list"},
                    started() + info("Detecting devices...") + found + k_box_top + row + loopback_row(1) + k_box_bottom,
                    0},
                   nodes.path());
        expect_run({{"device", "status"},
                    started() + info("Getting device status...") + found + "XDMA PCIe: " + c.status +
                        "\nLoopback: Ready\n",
                    0},
                   nodes.path());
    }
}

// Every other node of board 0, and board 1's host-to-card node, are present, yet no board is
// found: no "Found" line, and loopback stays at index 0.
TEST(ZeltCliProgram, OnlyTheHostToCardNodeMarksABoard)
{
    zt::TempDir nodes;
    for (const char* other : {"xdma0_user", "xdma0_c2h_0", "xdma0_control", "xdma1_h2c_0"})
        std::ofstream(nodes.file(other)).put('\0');
    expect_run({{"device", "list"}, started() + info("Detecting devices...") + k_box_top + loopback_row(0) + k_box_bottom, 0},
               nodes.path());
}

TEST(ZeltCliProgram, DetectionThatCannotNameTheNodeIsAFatalError)
{
    // Gives a folder name of 5001 characters, and the node path is built from it.
    const std::string too_long(5000, 'd');
    // The program stops after "Detecting devices..." with exit code 1 and no device box.
    expect_run({{"device", "list"},
                started() + info("Detecting devices...") +
                    error("Fatal error: cannot name the device node /dev/xdma0_h2c_0 (ZELT_XDMA_DIR too long)"),
                1},
               "/" + too_long);
}

TEST(ZeltCliProgram, SeesTheSimulatedBoard)
{
    zt::TempDir dir;
    // The simulator creates its nodes in dir; ready() must hold before the program looks for them.
    kt::SimProcess sim(dir.path(), {});
    ASSERT_TRUE(sim.ready());
    // The simulated board lists exactly like a board with a full register window.
    expect_run({{"device", "list"},
                started() + info("Detecting devices...") + info("Found XDMA device at /dev/xdma0") + k_box_top +
                    k_board_row + loopback_row(1) + k_box_bottom,
                0},
               dir.path());
    // The simulator must also end cleanly, with exit code 0.
    EXPECT_EQ(sim.stop(), 0);
}
