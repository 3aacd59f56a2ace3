// A program a test fixture keeps running beside the test, its output in a log file; ended
// (SIGTERM, then waited for) by stop or when the object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class BackgroundProcess {
public:
    BackgroundProcess() = default;
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;
    ~BackgroundProcess() { stop(); }

    // Starts argv[0] from PATH with standard output and error appended to logPath.
    bool start(const std::vector<std::string>& argv, const std::string& logPath);
    void stop();
    bool running() const { return m_pid > 0; }

private:
    pid_t m_pid = 0;
};
