/*
 * Splits the command line into the tool's own choices and an argv for the Qt application object,
 * in one pass from left to right. The constructor gives each position to take, which tries
 * takeModule, then help and version, then Qt's names, and returns the last index it used, so a
 * value is not read again as an option. Help or version ends the pass and leaves later arguments
 * unread. Warnings are collected here, not printed.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "BuildConfig.h"

namespace {

constexpr CommandLine::Option kOptions[] = {
    {"-h", "--help", "Show this help and exit."},
    {"-v", "--version", "Show the version and exit."},
    {"-m", "--module",
     "Maintain the tokens of the PKCS#11 module FILE instead of the UKey;\n"
     "                     FILE 'p11-kit-proxy' uses every module registered on\n"
     "                     the system, 'maker' the UKey again."},
};
// Index of the --module entry above. The entries before it take no value and set an action, entry
// 0 Help and the others Version, so this index and the table's order must change together.
constexpr size_t kModuleOption = 2;

// Qt's own options, taken with one dash or two; those with a value take the next argument
// unless written as -option=value.
constexpr std::string_view kQtOptionsWithValue[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "geometry",
    "qwindowtitle",
    "title",
    "qwindowicon",
    "icon",
    "session",
    "display",
    "name",
    "style",
    "stylesheet",
    "qmljsdebugger",
};
constexpr std::string_view kQtFlags[] = {
    "reverse", "widgetcount", "nograb", "dograb", "sync", "testability",
};

template <size_t N>
bool Contains(const std::string_view (&names)[N], std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

std::span<const CommandLine::Option> CommandLine::options() {
    return kOptions;
}

CommandLine::CommandLine(int argc, char** argv) {
    if (argc > 0) {
        m_frameworkArgv.push_back(argv[0]);
    }
    for (int index = 1; index < argc && m_action == Action::Run; ++index) {
        index = take(argc, argv, index);
    }
    // Counted before the closing null is added: 'prog -style fusion' gives a count of 3 and four
    // pointers.
    m_frameworkArgc = static_cast<int>(m_frameworkArgv.size());
    m_frameworkArgv.push_back(nullptr);
}

int CommandLine::take(int argc, char** argv, int index) {
    const std::string_view argument = argv[index];
    if (const int next = takeModule(argc, argv, index); next >= index) {
        return next;
    }
    for (const Option& option : std::span(kOptions).first(kModuleOption)) {
        if (argument == option.shortName || argument == option.longName) {
            m_action = argument == kOptions[0].shortName || argument == kOptions[0].longName
                           ? Action::Help
                           : Action::Version;
            return index;
        }
    }
    if (argument.size() < 2 || argument[0] != '-' || argument == "--") {
        return index;  // not an option: ignored
    }
    // Both '-style=fusion' and '--style=fusion' reduce to 'style'; without '=' the position is
    // npos and the whole name is kept.
    std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
    const size_t equals = name.find('=');
    const bool hasInlineValue = equals != std::string_view::npos;
    name = name.substr(0, equals);
    if (Contains(kQtFlags, name) || (Contains(kQtOptionsWithValue, name) && hasInlineValue)) {
        m_frameworkArgv.push_back(argv[index]);
        return index;
    }
    // The next argument is taken whatever it looks like, even with a leading dash. When nothing
    // follows, the option falls through to the warning and is not handed to Qt.
    if (Contains(kQtOptionsWithValue, name) && index + 1 < argc) {
        m_frameworkArgv.push_back(argv[index]);
        m_frameworkArgv.push_back(argv[index + 1]);
        return index + 1;
    }
    m_warnings.push_back("UKeyTool: unknown option '" + std::string(argument) +
                         "' ignored (see UKeyTool --help)");
    return index;
}

// Accepts '-m FILE', '--module FILE' and '--module=FILE', but not '-m=FILE', which take then warns
// about. A repeated option replaces the earlier choice.
int CommandLine::takeModule(int argc, char** argv, int index) {
    const std::string_view argument = argv[index];
    const Option& option = kOptions[kModuleOption];
    const std::string inlinePrefix = std::string(option.longName) + "=";
    if (argument.starts_with(inlinePrefix)) {
        m_module = std::string(argument.substr(inlinePrefix.size()));
        return index;
    }
    if (argument != option.shortName && argument != option.longName) {
        return -1;
    }
    // Returns index rather than -1, so take does not add a second warning for the same argument.
    if (index + 1 >= argc) {
        m_warnings.push_back("UKeyTool: option '" + std::string(argument) +
                             "' needs a module file (see UKeyTool --help)");
        return index;
    }
    m_module = argv[index + 1];
    return index + 1;
}

std::string CommandLine::helpText(const std::string& program) {
    std::string text = "Usage: " + program +
                       " [OPTION]\n"
                       "Inspect and maintain a bank's USB security key (UKey).\n\n"
                       "Options:\n";
    for (const Option& option : kOptions) {
        text += "  " + std::string(option.shortName) + ", " + option.longName +
                (&option == &kOptions[kModuleOption] ? " FILE" : "");
        // Pads to the description column: '--help' gets 14 - 6 = 8 spaces, and '--module FILE' 14
        // - 8 - 5 = 1, raised to the minimum of 2. The subtraction is unsigned, so a long name
        // must stay within 14 characters, or 9 with FILE.
        text.append(std::max<size_t>(2, 14 - std::string_view(option.longName).size() -
                                            (&option == &kOptions[kModuleOption] ? 5 : 0)),
                    ' ');
        text += std::string(option.description) + "\n";
    }
    text +=
        "\nQt's own options (for example -platform, -style, -display) are handed to Qt;\n"
        "other arguments are ignored.\n";
    return text;
}

std::string CommandLine::versionText() {
    return std::string("UKeyTool ") + buildconfig::kVersion + "\n";
}
