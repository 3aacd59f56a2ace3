// A child process with pipes on its standard input, output and error.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv,
                          const std::vector<std::string>& extraEnv = {});
    ~ChildProcess();

    // Reads standard output up to and including the next line end.
    std::string ReadLine();
    // Reads standard output until it holds `text`; false when it does not within timeoutMs.
    bool WaitForOutput(const std::string& text, int timeoutMs);
    // Closes standard input, waits, and returns the exit status (-signal when killed).
    int Wait();
    // As Wait, within timeoutMs; a child still running then is killed and kTimedOut returned.
    static constexpr int kTimedOut = -1000;
    int WaitWithin(int timeoutMs);
    std::string Stderr();
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_err = -1;
};
