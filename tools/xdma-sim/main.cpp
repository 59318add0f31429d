// xdma-sim: plays an XDMA board over plain files and named pipes so the
// driver library and every program built on it run without hardware.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "board.h"
#include "options.h"
#include "register_watch.h"

int main(int argc, char** argv)
{
    xdmasim::Options opt;
    std::string error;
    // A parse error exits with 2 and the usage text; --help exits with 0 before anything is
    // created.
    if (!xdmasim::parse_options(argc, argv, opt, error)) {
        std::fprintf(stderr, "xdma-sim: %s\n%s", error.c_str(), xdmasim::usage());
        return 2;
    }
    if (opt.help) {
        std::fputs(xdmasim::usage(), stdout);
        return 0;
    }

    // Only the main thread takes the stop signals.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Blocked before any thread starts, so every thread inherits the mask and the stop signals
    // stay pending for sigwait instead of ending the process with its nodes still in place.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // A write to a pipe without a reader then fails with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Static so the detached threads can use it without capture and it outlives any point where
    // they still run.
    static xdmasim::Board board(opt);
    // The replay file is read before the nodes exist, so a bad file leaves nothing behind.
    if (!board.load_replay(error)) {
        std::fprintf(stderr, "xdma-sim: %s\n", error.c_str());
        return 1;
    }
    if (!board.create_nodes(error)) {
        std::fprintf(stderr, "xdma-sim: %s\n", error.c_str());
        board.remove_nodes();
        return 1;
    }
    static xdmasim::RegisterWatch register_watch;
    // A failed watch is not fatal; only the write count is lost.
    const bool watching =
        register_watch.start(board.dir() + "/xdma" + std::to_string(opt.board) + "_user", error);
    if (!watching)
        std::fprintf(stderr, "xdma-sim: %s (register writes not counted)\n", error.c_str());
    else
        std::thread([] { register_watch.loop(); }).detach();
    std::thread([] { board.registers_loop(); }).detach();
    std::thread([] { board.h2c_loop(); }).detach();
    std::thread([] { board.c2h_loop(); }).detach();

    if (opt.exit_with_parent) {
        // A test that dies must not leave a board behind.
        const pid_t parent = getppid();
        // Once the parent ends, getppid returns another process; the SIGTERM sent then reaches the
        // sigwait below.
        std::thread([parent] {
            while (getppid() == parent)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kill(getpid(), SIGTERM);
        }).detach();
    }

    // The directory is printed first, on a line of its own, before the ready message.
    std::printf("%s\n", board.dir().c_str());
    std::printf("xdma-sim: board %u ready (rate %g frames/s)\n", opt.board, opt.rate);
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stop, &sig);
    // Nodes are removed before the counters are printed.
    board.remove_nodes();
    const auto& c = board.counters();
    std::printf("xdma-sim: h2c frames good=%llu bad=%llu (skipped %llu bytes); "
                "c2h frames sent=%llu looped=%llu bad_trailer=%llu dropped=%llu\n",
                (unsigned long long)c.h2c_good.load(), (unsigned long long)c.h2c_bad.load(),
                (unsigned long long)c.h2c_skipped_bytes.load(), (unsigned long long)c.c2h_sent.load(),
                (unsigned long long)c.c2h_looped.load(), (unsigned long long)c.c2h_bad_trailer.load(),
                (unsigned long long)c.c2h_dropped.load());
    if (watching)
        std::printf("xdma-sim: register writes=%llu\n", (unsigned long long)register_watch.writes());
    // Needed because _exit does not flush stdio buffers.
    std::fflush(stdout);
    // The data threads may be blocked in pipe calls; end without joining them.
    _exit(0);
}
