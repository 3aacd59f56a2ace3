// The tool's command line: its own options (help, version, the token module, the browser
// set-up run without a window), Qt's own options
// handed on to the application object with their values (-platform, -style, -display, ...), and
// every other argument ignored, an unknown option with one warning line.
#pragma once

#include <span>
#include <string>
#include <vector>

class CommandLine {
public:
    enum class Action { Run, Help, Version, SetupBrowsers, RemoveBrowsers, CheckBrowsers };

    struct Option {
        const char* shortName;
        const char* longName;
        const char* argument;  // the value's name, or null
        // Lines joined by '\n', each indented in the help.
        const char* description;
    };
    // The tool's own options, as --help and the man page list them.
    static std::span<const Option> options();

    CommandLine(int argc, char** argv);

    Action action() const { return m_action; }
    // The program path and Qt's options; the pointers are argv's own.
    int& frameworkArgc() { return m_frameworkArgc; }
    char** frameworkArgv() { return m_frameworkArgv.data(); }
    // The module file (or word) of --module; empty without the option.
    const std::string& module() const { return m_module; }
    // --json: the browser set-up's results as one JSON object per line.
    bool json() const { return m_json; }
    // One line per unknown option.
    const std::vector<std::string>& warnings() const { return m_warnings; }

    static std::string helpText(const std::string& program);
    static std::string versionText();

private:
    // Takes argv[index] (and its value) when it is one of the tool's or Qt's options; returns
    // the index of the last argument used.
    int take(int argc, char** argv, int index);
    // Takes --module and its value: the index of the last argument used, or -1 when
    // argv[index] is not that option.
    int takeModule(int argc, char** argv, int index);

    Action m_action = Action::Run;
    std::vector<char*> m_frameworkArgv;
    int m_frameworkArgc = 0;
    std::vector<std::string> m_warnings;
    std::string m_module;
    bool m_json = false;
};
