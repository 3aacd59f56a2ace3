// Runs a program from an argument vector (no shell) and collects its standard output.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
    int status = -1;  // exit status, -1 when it could not run or was killed
    std::string output;

    static ToolRun run(const std::vector<std::string>& argv);
    // The argument vector as posix_spawn takes it, ending in a null; it points into argv.
    static std::vector<char*> spawnArguments(const std::vector<std::string>& argv);
};
