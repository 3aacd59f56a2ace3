// Usage: lock_probe LOCK_PATH [args...]. Prints the argument count the framework got, then
// runs until its standard input closes. LOCK_PROBE_UID=N makes it start as that user.
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/CommandLine.h"
#include "app/SingleInstance.h"

int main(int argc, char** argv) {
    openlog("lock_probe", LOG_PERROR, LOG_USER);
    if (const char* uid = std::getenv("LOCK_PROBE_UID")) {
        const auto id = static_cast<uid_t>(std::atoi(uid));
        if (setgid(id) != 0 || setuid(id) != 0) {
            return 127;
        }
    }
    const char* lockPath = argv[1];
    argv[1] = argv[0];
    CommandLine commandLine(argc - 1, argv + 1);
    return app::RunSingleInstance(lockPath, commandLine.frameworkArgc(),
                                  commandLine.frameworkArgv(), [](int& frameworkArgc, char**) {
                                      std::printf("running argc=%d\n", frameworkArgc);
                                      std::fflush(stdout);
                                      char byte;
                                      while (read(STDIN_FILENO, &byte, 1) > 0) {
                                      }
                                      return 0;
                                  });
}
