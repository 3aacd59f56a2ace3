#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

// One argument list with everything expected of it; warnings counts the complaints, not their
// wording.
struct Case {
    std::vector<std::string> arguments;  // after the program path
    CommandLine::Action action;
    std::vector<std::string> framework;  // after the program path
    size_t warnings;
};

const Case kCases[] = {
    {{}, CommandLine::Action::Run, {}, 0},
    {{"--help"}, CommandLine::Action::Help, {}, 0},
    {{"-h", "--version"}, CommandLine::Action::Help, {}, 0},
    {{"-v"}, CommandLine::Action::Version, {}, 0},
    {{"stray", "--version"}, CommandLine::Action::Version, {}, 0},
    // Other arguments are ignored; an unknown option is also named on standard error.
    {{"stray", "-"}, CommandLine::Action::Run, {}, 0},
    {{"--frobnicate", "x"}, CommandLine::Action::Run, {}, 1},
    {{"--", "--help-me"}, CommandLine::Action::Run, {}, 1},
    // Qt's own options reach Qt with their values, in either spelling.
    {{"-platform", "offscreen"}, CommandLine::Action::Run, {"-platform", "offscreen"}, 0},
    {{"--style=Fusion", "-reverse"}, CommandLine::Action::Run, {"--style=Fusion", "-reverse"}, 0},
    {{"-display", ":1", "-x", "-title", "T"},
     CommandLine::Action::Run,
     {"-display", ":1", "-title", "T"},
     1},
    // A value-taking option without its value is not handed on.
    {{"-style"}, CommandLine::Action::Run, {}, 1},
    // The browser set-up reads on for --module; help still wins; one browser action only.
    {{"--setup-browsers", "-m", "maker", "-j"}, CommandLine::Action::SetupBrowsers, {}, 0},
    {{"-r"}, CommandLine::Action::RemoveBrowsers, {}, 0},
    {{"--check-browsers", "--help"}, CommandLine::Action::Help, {}, 0},
    {{"-s", "--remove-browsers"}, CommandLine::Action::SetupBrowsers, {}, 1},
};

std::string Joined(const std::vector<std::string>& words) {
    std::string all;
    for (const std::string& word : words) {
        all += word + " ";
    }
    return all;
}

TEST(CommandLineTest, OwnOptionsActQtOptionsPassAndTheRestIsIgnored) {
    for (const Case& c : kCases) {
        std::vector<std::string> storage = {"UKeyTool"};
        storage.insert(storage.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& word : storage) {
            // The pointers lead into storage, so they are collected only after it has stopped
            // growing; a later insert could move the strings.
            argv.push_back(word.data());
        }
        // C programs get a null pointer behind the last argument, and the parser is given the
        // same.
        argv.push_back(nullptr);
        CommandLine line(static_cast<int>(storage.size()), argv.data());
        const std::string what = Joined(c.arguments);
        EXPECT_EQ(line.action(), c.action) << what;
        std::vector<std::string> framework;
        // Starts at 1 because entry 0 is the program path, which is checked on its own below.
        for (int i = 1; i < line.frameworkArgc(); ++i) {
            framework.emplace_back(line.frameworkArgv()[i]);
        }
        EXPECT_EQ(std::string(line.frameworkArgv()[0]), "UKeyTool") << what;
        // Qt's list must end in a null pointer too, even when arguments were dropped from it.
        EXPECT_EQ(line.frameworkArgv()[line.frameworkArgc()], nullptr) << what;
        EXPECT_EQ(framework, c.framework) << what;
        EXPECT_EQ(line.warnings().size(), c.warnings) << what;
    }
}

TEST(CommandLineTest, HelpListsEveryOption) {
    const std::string help = CommandLine::helpText("UKeyTool");
    for (const CommandLine::Option& option : CommandLine::options()) {
        // Looks for the short and long name joined by a comma and a space, so the help has to
        // print them as a pair.
        EXPECT_NE(help.find(std::string(option.shortName) + ", " + option.longName),
                  std::string::npos)
            << option.longName;
    }
}

}  // namespace
