// Runs the built ukeysim program and collects its exit status and output.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;

    // input becomes the program's standard input.
    static ToolRun run(const std::filesystem::path& store, const std::vector<std::string>& args,
                       const std::string& input = {});
};
