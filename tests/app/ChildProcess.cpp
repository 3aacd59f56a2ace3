#include "ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& extraEnv) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
        throw std::runtime_error("pipe");
    }
    m_pid = fork();
    if (m_pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // The child must not keep in[1]: holding the write end itself, it would never see its
        // input end.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            close(fd);
        }
        for (const std::string& entry : extraEnv) {
            // putenv keeps the pointer instead of copying, which works because extraEnv lives
            // until execv.
            putenv(const_cast<char*>(entry.c_str()));
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the parent.
        _exit(127);
    }
    // Unless the parent drops its copies of the write ends, its reads would never meet an end of
    // file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    m_in = in[1];
    m_out = out[0];
    m_err = err[0];
}

ChildProcess::~ChildProcess() {
    // Nothing is killed here, so the child must end by itself once its input closes.
    if (m_pid > 0) {
        Wait();
    }
    for (int fd : {m_out, m_err}) {
        close(fd);
    }
}

std::string ChildProcess::ReadLine() {
    std::string line;
    char ch;
    // Reads single bytes so that nothing behind the line end is taken from later reads. At end of
    // file the result may be empty or lack the newline.
    while (read(m_out, &ch, 1) == 1) {
        line += ch;
        if (ch == '\n') {
            break;
        }
    }
    return line;
}

bool ChildProcess::WaitForOutput(const std::string& text, int timeoutMs) {
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The text may be split over two chunks, so the search covers all output seen so far. Each
    // round waits only for the time that is left.
    while (seen.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready = {m_out, POLLIN, 0};
        char chunk[256];
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1) {
            return false;
        }
        const ssize_t got = read(m_out, chunk, sizeof(chunk));
        if (got <= 0) {
            return false;
        }
        seen.append(chunk, static_cast<size_t>(got));
    }
    return true;
}

int ChildProcess::Wait() {
    if (m_in >= 0) {
        close(m_in);
        m_in = -1;
    }
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    // An exit with 2 gives 2; death by SIGKILL gives -9.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

int ChildProcess::WaitWithin(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        poll(nullptr, 0, 50);
    }
    kill(m_pid, SIGKILL);
    Wait();
    return kTimedOut;
}

std::string ChildProcess::Stderr() {
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(m_err, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}
