#include "app/CommandLine.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "BuildConfig.h"

namespace {

constexpr CommandLine::Option kOptions[] = {
    {"-h", "--help", nullptr, "Show this help and exit."},
    {"-v", "--version", nullptr, "Show the version and exit."},
    {"-m", "--module", "FILE",
     "Maintain the tokens of the PKCS#11 module FILE instead of\n"
     "the UKey; FILE 'p11-kit-proxy' uses every module registered\n"
     "on the system, 'maker' the UKey again."},
    {"-s", "--setup-browsers", nullptr,
     "Add the token module (the UKey's, or that of --module) to the\n"
     "NSS databases of this user's browsers: Chromium's ~/.pki/nssdb\n"
     "and each Firefox profile. No window; status 0 when every\n"
     "database was set up. A running browser sees it after a restart."},
    {"-r", "--remove-browsers", nullptr, "Remove the token module from those databases again."},
    {"-c", "--check-browsers", nullptr,
     "Tell whether each browser can use the token module, changing\n"
     "nothing; status 0 when at least one can."},
    {"-j", "--json", nullptr, "With a browser option: one JSON object per database and line."},
};
constexpr size_t kModuleOption = 2;
constexpr size_t kJsonOption = 6;
// The options that choose what the program does, in the order of kOptions.
constexpr CommandLine::Action kOptionActions[] = {
    CommandLine::Action::Help,
    CommandLine::Action::Version,
    CommandLine::Action::Run,
    CommandLine::Action::SetupBrowsers,
    CommandLine::Action::RemoveBrowsers,
    CommandLine::Action::CheckBrowsers,
};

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
    // Help and version end the reading; a browser action still takes --module and --json.
    for (int index = 1; index < argc && m_action != Action::Help && m_action != Action::Version;
         ++index) {
        index = take(argc, argv, index);
    }
    m_frameworkArgc = static_cast<int>(m_frameworkArgv.size());
    m_frameworkArgv.push_back(nullptr);
}

int CommandLine::take(int argc, char** argv, int index) {
    const std::string_view argument = argv[index];
    if (const int next = takeModule(argc, argv, index); next >= index) {
        return next;
    }
    for (size_t i = 0; i < std::size(kOptions); ++i) {
        if (i == kModuleOption ||
            (argument != kOptions[i].shortName && argument != kOptions[i].longName)) {
            continue;
        }
        if (i == kJsonOption) {
            m_json = true;
            return index;
        }
        const Action chosen = kOptionActions[i];
        if (m_action == Action::Run || chosen == Action::Help || chosen == Action::Version) {
            m_action = chosen;
        } else {
            m_warnings.push_back("UKeyTool: option '" + std::string(argument) +
                                 "' ignored: one browser option at a time");
        }
        return index;
    }
    if (argument.size() < 2 || argument[0] != '-' || argument == "--") {
        return index;  // not an option: ignored
    }
    std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
    const size_t equals = name.find('=');
    const bool hasInlineValue = equals != std::string_view::npos;
    name = name.substr(0, equals);
    if (Contains(kQtFlags, name) || (Contains(kQtOptionsWithValue, name) && hasInlineValue)) {
        m_frameworkArgv.push_back(argv[index]);
        return index;
    }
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
    const auto head = [](const Option& option) {
        return std::string(option.shortName) + ", " + option.longName +
               (option.argument != nullptr ? std::string(" ") + option.argument : "");
    };
    size_t column = 0;
    for (const Option& option : kOptions) {
        column = std::max(column, head(option).size() + 2);
    }
    for (const Option& option : kOptions) {
        std::string_view description = option.description;
        std::string line = head(option);
        for (size_t end = 0; !description.empty(); line.clear()) {
            end = description.find('\n');
            line.resize(column, ' ');
            text += "  " + line + std::string(description.substr(0, end)) + "\n";
            description = end == std::string_view::npos ? "" : description.substr(end + 1);
        }
    }
    text +=
        "\nQt's own options (for example -platform, -style, -display) are handed to Qt;\n"
        "other arguments are ignored.\n";
    return text;
}

std::string CommandLine::versionText() {
    return std::string("UKeyTool ") + buildconfig::kVersion + "\n";
}
