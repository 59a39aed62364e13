// Runs the ruru executable in a child process and collects what it wrote.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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
    bool timed_out = false; // killed for running past the options' timeout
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
    // Standard output and error share one pipe, whose reader goes away after
    // the first line (as in `ruru ... 2>&1 | head -1`); the child is then
    // waited for up to the timeout.
    bool close_after_first_line = false;
    // Standard error into standard output's pipe (`2>&1`): Run_Result::out
    // holds both streams as the child wrote them.
    bool merge_streams = false;
    // Output into a pipe that the test does not read (as in `ruru ... | sleep
    // 60`): standard output alone, or both streams (`2>&1 | sleep 60`), or
    // standard error alone (`2> >(sleep 60; cat)`); close_unread() makes its
    // reader go away, read_unread() has the test read it from then on.
    enum class Unread { none, out, both, err };
    Unread unread = Unread::none;
    // Standard output into this file instead of a pipe (`> file`), when set.
    std::string out_file;
    // Standard error into this file (`2> file`), when set; into standard
    // output's own (`> file 2>&1`) when it is out_file.
    std::string err_file;
    // The largest file the child may write (RLIMIT_FSIZE), -1 for no limit:
    // a write past it fails as on a full disk (SIGXFSZ is ignored).
    long file_size_limit = -1;
    // The child's address space in bytes (RLIMIT_AS, as `ulimit -v`), -1 for
    // no limit. The sanitizers' shadow memory cannot start under one.
    long address_space_limit = -1;
    // The child may not raise itself to real-time scheduling, whoever runs
    // the test (root too: its privilege leaves the child's capabilities).
    bool without_real_time_privilege = false;
};

// One ruru child, started at once; its output is collected while the test
// waits for lines or for its end, so that a test can act on a running
// engine (send it datagrams, start other runs beside it) between.
class Ruru_Process {
public:
    Ruru_Process(const std::vector<std::string>& args, const Run_Options& options = {})
        : m_options(options),
          m_deadline(std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(options.timeout_seconds)))
    {
        int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1}, unread_pipe[2] = {-1, -1};
        if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return;
        if (options.pipe_input && pipe(in_pipe) != 0) return;
        if (options.unread != Run_Options::Unread::none && pipe(unread_pipe) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out_pipe[1], 1);
            dup2(options.close_after_first_line || options.merge_streams ? out_pipe[1] : err_pipe[1], 2);
            if (options.unread != Run_Options::Unread::none) {
                if (options.unread != Run_Options::Unread::err) dup2(unread_pipe[1], 1);
                if (options.unread != Run_Options::Unread::out) dup2(unread_pipe[1], 2);
                close(unread_pipe[0]);
            }
            if (!options.out_file.empty()) {
                const int file = open(options.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (file < 0) _exit(126);
                dup2(file, 1);
            }
            if (!options.err_file.empty() && options.err_file == options.out_file) {
                dup2(1, 2);
            } else if (!options.err_file.empty()) {
                const int file = open(options.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (file < 0) _exit(126);
                dup2(file, 2);
            }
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
            if (options.file_size_limit >= 0) {
                const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                                   static_cast<rlim_t>(options.file_size_limit)};
                setrlimit(RLIMIT_FSIZE, &limit);
                signal(SIGXFSZ, SIG_IGN);
            }
            if (options.address_space_limit >= 0) {
                const rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                                   static_cast<rlim_t>(options.address_space_limit)};
                setrlimit(RLIMIT_AS, &limit);
            }
            if (options.without_real_time_privilege) {
                const rlimit none{0, 0};
                setrlimit(RLIMIT_RTPRIO, &none);
                prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
            }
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
        m_fds[0] = {out_pipe[0], POLLIN, 0};
        m_fds[1] = {err_pipe[0], POLLIN, 0};
        m_open_fds = 2;
        if (options.unread != Run_Options::Unread::none) {
            close(unread_pipe[1]);
            m_unread = unread_pipe[0];
            // The streams the unread pipe took are not waited for.
            for (int k = 0; k < 2; k++) {
                const bool taken = k == 0 ? options.unread != Run_Options::Unread::err
                                          : options.unread != Run_Options::Unread::out;
                if (taken) stop_reading(k);
            }
        }
        if (!options.out_file.empty() && m_fds[0].fd >= 0) stop_reading(0);
        if (!options.err_file.empty() && m_fds[1].fd >= 0) stop_reading(1);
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
    }
    ~Ruru_Process()
    {
        if (!m_waited && m_pid > 0) {
            kill(m_pid, SIGKILL);
            int wstatus = 0;
            waitpid(m_pid, &wstatus, 0);
        }
        for (pollfd& f : m_fds)
            if (f.fd >= 0) close(f.fd);
        close_unread();
    }
    Ruru_Process(const Ruru_Process&) = delete;
    Ruru_Process& operator=(const Ruru_Process&) = delete;

    pid_t pid() const { return m_pid; }
    // The reader of the unread pipe goes away.
    void close_unread()
    {
        if (m_unread >= 0) close(m_unread);
        m_unread = -1;
    }
    // The unread pipe of standard output or error alone is read from now
    // on, as that stream.
    void read_unread()
    {
        const Run_Options::Unread which = m_options.unread;
        if (m_unread < 0 || (which != Run_Options::Unread::err && which != Run_Options::Unread::out)) return;
        m_fds[which == Run_Options::Unread::err ? 1 : 0].fd = m_unread;
        m_unread = -1;
        m_open_fds++;
    }
    const Run_Result& so_far() const { return m_result; }
    void send(int sig)
    {
        if (m_pid > 0 && !m_waited) kill(m_pid, sig);
    }

    // Collects output until `text` is on standard error at or after byte
    // `from`; false when the child closed its output or `seconds` passed
    // first.
    bool wait_for_err(const std::string& text, double seconds = 60, size_t from = 0)
    {
        const auto give_up = std::chrono::steady_clock::now() +
                             std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(seconds));
        while (m_result.err.find(text, from) == std::string::npos) {
            if (m_open_fds == 0 || std::chrono::steady_clock::now() > give_up) return false;
            pump(50);
        }
        return true;
    }

    // Collects the rest of the output under the options' rules and waits
    // for the child.
    Run_Result finish()
    {
        while (m_open_fds > 0) {
            if (std::chrono::steady_clock::now() > m_deadline && !m_killed) {
                kill(m_pid, SIGKILL);
                m_killed = m_result.timed_out = true;
            }
            if (!pump(100)) break;
            if (!m_signalled && !m_options.send_signal_after.empty() &&
                m_result.err.find(m_options.send_signal_after) != std::string::npos) {
                kill(m_pid, m_options.signal_to_send);
                m_signalled = true;
            }
            if (m_options.close_after_first_line && m_result.out.find('\n') != std::string::npos) {
                for (pollfd& f : m_fds)
                    if (f.fd >= 0) close(f.fd);
                m_fds[0].fd = m_fds[1].fd = -1;
                m_open_fds = 0;
                break;
            }
            if (!m_killed && !m_options.kill_after_stdout.empty() &&
                m_result.out.find(m_options.kill_after_stdout) != std::string::npos) {
                kill(m_pid, SIGKILL);
                m_killed = true;
            }
        }
        int wstatus = 0;
        while (waitpid(m_pid, &wstatus, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > m_deadline && !m_killed) {
                kill(m_pid, SIGKILL);
                m_killed = m_result.timed_out = true;
            }
            poll(nullptr, 0, 20);
        }
        m_waited = true;
        if (WIFEXITED(wstatus)) m_result.status = WEXITSTATUS(wstatus);
        if (WIFSIGNALED(wstatus)) m_result.signal = WTERMSIG(wstatus);
        return m_result;
    }

private:
    void stop_reading(int k)
    {
        close(m_fds[k].fd);
        m_fds[k].fd = -1;
        m_open_fds--;
    }
    // Reads what the child wrote within `timeout_ms`; false on a poll error.
    bool pump(int timeout_ms)
    {
        if (poll(m_fds, 2, timeout_ms) < 0) return false;
        for (int k = 0; k < 2; k++) {
            if (m_fds[k].fd < 0 || !(m_fds[k].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(m_fds[k].fd, buf, sizeof buf);
            if (n <= 0) {
                close(m_fds[k].fd);
                m_fds[k].fd = -1;
                m_open_fds--;
                continue;
            }
            (k == 0 ? m_result.out : m_result.err).append(buf, static_cast<size_t>(n));
        }
        return true;
    }

    Run_Options m_options;
    std::chrono::steady_clock::time_point m_deadline;
    pid_t m_pid = -1;
    pollfd m_fds[2] = {{-1, POLLIN, 0}, {-1, POLLIN, 0}};
    int m_unread = -1;
    int m_open_fds = 0;
    Run_Result m_result;
    bool m_signalled = false, m_killed = false, m_waited = false;
};

inline Run_Result run_ruru(const std::vector<std::string>& args, const Run_Options& options = {})
{
    Ruru_Process child(args, options);
    if (child.pid() <= 0) return {};
    return child.finish();
}
