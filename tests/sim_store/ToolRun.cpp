/*
 * Runs the program as a child process with its standard streams redirected to files, waits for it,
 * then reads the captured text back. Using files instead of pipes means neither side can block on
 * a full pipe. The child inherits this process's environment, including variables set by the test
 * store.
 */
#include "ToolRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace {

std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

ToolRun ToolRun::run(const std::filesystem::path& store, const std::vector<std::string>& args,
                     const std::string& input) {
    std::vector<std::string> all = {UKEYSIM_PATH, "--store", store.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer into the strings of all, so all must not change before the spawn.
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    // The scratch files sit beside the store folder, not in it: /tmp/x gives /tmp/x.out. Deleting
    // the store would therefore leave them behind.
    const std::filesystem::path outFile = store.string() + ".out";
    const std::filesystem::path errFile = store.string() + ".err";
    const std::filesystem::path inFile = store.string() + ".in";
    // The temporary stream is closed at the end of this statement, so the input is on disk before
    // the child opens it.
    std::ofstream(inFile, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    ToolRun result;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child ended by a signal gives -1, the same value that remains when the spawn itself
        // fails.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = slurp(outFile);
    result.err = slurp(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    std::filesystem::remove(inFile);
    return result;
}
