// Runs the ruru executable in a child process and collects what it wrote.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

struct Run_Result {
    std::string out;
    std::string err;
    int status = -1;     // exit status, or -1 when it did not exit normally
    int signal = 0;      // the signal that ended it, if any
};

struct Run_Options {
    std::vector<std::pair<std::string, std::string>> env; // added to the environment
    std::string send_signal_after;  // text on stderr after which the child gets `signal_to_send`
    int signal_to_send = SIGINT;
    std::string kill_after_stdout;  // text on stdout after which the child is killed
    double timeout_seconds = 60;
    std::string cwd;                // the child's working folder, when not empty
    bool pipe_input = false;        // feed `input` through a pipe instead of /dev/null
    std::string input;              // the child's standard input (small: written before reading)
    std::vector<std::string> unset_env; // removed from the environment
};

inline Run_Result run_ruru(const std::vector<std::string>& args, const Run_Options& options = {})
{
    int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
    if (options.pipe_input && pipe(in_pipe) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        if (options.pipe_input) {
            dup2(in_pipe[0], 0);
            close(in_pipe[1]);
        } else {
            int null_in = open("/dev/null", O_RDONLY);
            dup2(null_in, 0);
        }
        close(out_pipe[0]);
        close(err_pipe[0]);
        for (auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
        for (auto& name : options.unset_env) unsetenv(name.c_str());
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(RURU_EXE));
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(RURU_EXE, argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (options.pipe_input) {
        close(in_pipe[0]);
        signal(SIGPIPE, SIG_IGN); // a child that ends early must not end the test
        const char* p = options.input.data();
        size_t left = options.input.size();
        while (left > 0) {
            ssize_t n = write(in_pipe[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
        close(in_pipe[1]);
    }

    Run_Result result;
    bool signalled = false, killed = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeout_seconds);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0) {
        if (std::chrono::steady_clock::now() > deadline && !killed) {
            kill(pid, SIGKILL);
            killed = true;
        }
        if (poll(fds, 2, 100) < 0) break;
        for (int k = 0; k < 2; k++) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[k].fd);
                fds[k].fd = -1;
                open_fds--;
                continue;
            }
            (k == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
        }
        if (!signalled && !options.send_signal_after.empty() &&
            result.err.find(options.send_signal_after) != std::string::npos) {
            kill(pid, options.signal_to_send);
            signalled = true;
        }
        if (!killed && !options.kill_after_stdout.empty() &&
            result.out.find(options.kill_after_stdout) != std::string::npos) {
            kill(pid, SIGKILL);
            killed = true;
        }
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
    return result;
}
