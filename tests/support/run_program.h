/*
 * Starts a program with posix_spawn and collects what it writes. The argument vector begins with
 * the path as argv[0], and the environment is the test's own with the overrides applied. Both
 * output streams are read through pipes with poll until each reaches end of file or the deadline
 * passes. TempDir makes a unique directory under the system temporary path and removes it
 * recursively when destroyed.
 */
#pragma once
// Runs a program of the project as a user would from a shell: its own
// arguments and environment, standard output and standard error captured
// apart, and its exit code.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zt {

struct ProgramResult {
    std::string out;
    std::string err;
    int exit_code = -1;  // 128 + signal when the program was killed
};

// `env` overrides the test's environment: a value sets a variable, nullopt
// removes it. A program still running after `timeout_ms` is killed and the
// test fails.
inline ProgramResult run_program(const std::string& path, const std::vector<std::string>& args,
                                 const std::map<std::string, std::optional<std::string>>& env = {},
                                 int timeout_ms = 60000)
{
    ProgramResult res;
    std::vector<std::string> argv_s{path};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Entries whose name appears in env are dropped here whatever their override, so nullopt
    // removes the variable and a value replaces it without a duplicate; with env {HOME: nullopt,
    // LANG: "C"}, HOME is left out and LANG=C is appended below.
    std::vector<std::string> env_s;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        if (env.count(entry.substr(0, entry.find('='))) == 0)
            env_s.push_back(entry);
    }
    for (const auto& [key, value] : env)
        if (value)
            env_s.push_back(key + "=" + *value);
    std::vector<char*> envp;
    for (auto& e : env_s)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // O_CLOEXEC keeps these descriptors out of the child except through the dup2 actions, whose
    // duplicated standard streams do not carry the flag.
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return res;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa, err_pipe[1], STDERR_FILENO);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent closes its write ends at once; otherwise the reads below would never see end of
    // file, since a pipe reports it only after every write end is closed.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << path << ": " << rc;
        close(out_pipe[0]);
        close(err_pipe[0]);
        return res;
    }

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&res.out, &res.err};
    int open_count = 2;
    bool killed = false;
    // Each poll waits no longer than the time left, so the deadline is checked between waits; a
    // stream leaves the set when read returns 0 or fails with anything other than EINTR.
    while (open_count > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // On the deadline the child is killed and the remaining pipes are closed unread;
            // waitpid below then reaps it, and exit_code becomes 128 + 9.
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[4096];
            ssize_t r = read(fds[i].fd, buf, sizeof buf);
            if (r > 0) {
                sinks[i]->append(buf, static_cast<size_t>(r));
            } else if (r == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            close(f.fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (killed)
        ADD_FAILURE() << path << " did not finish within " << timeout_ms << " ms";
    res.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return res;
}

// A fresh directory that is removed with everything in it at the end.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelt-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace zt
