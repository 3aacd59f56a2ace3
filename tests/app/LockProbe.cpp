// Usage: lock_probe LOCK_PATH [args...]. Prints the argument count the framework got, then
// runs until its standard input closes.
#include <syslog.h>
#include <unistd.h>

#include <cstdio>

#include "app/CommandLine.h"
#include "app/SingleInstance.h"

int main(int argc, char** argv) {
    openlog("lock_probe", LOG_PERROR, LOG_USER);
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
