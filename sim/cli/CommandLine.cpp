/*
 * Parses a command's arguments once, in the constructor, into a list of positionals and a map of
 * options; the query methods read from these two. An option given without its optional value is in
 * the map as nullopt, while one that was not given is absent, so has() tells apart two cases that
 * value() merges. required() and number() build on value() and report bad input as a UsageError.
 */
#include "sim/cli/CommandLine.h"

#include <algorithm>
#include <charconv>

#include "sim/cli/UsageError.h"

namespace ukeysim {

CommandLine::CommandLine(const std::vector<std::string>& args,
                         const std::vector<OptionSpec>& options,
                         const std::vector<std::string>& positionalNames) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            m_positionals.push_back(arg);
            continue;
        }
        const size_t equals = arg.find('=');
        // For "--slot=3" equals is 6, so the name is the 4 characters after the dashes, "slot";
        // without '=' it runs to the end.
        const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&](const OptionSpec& o) { return o.name == name; });
        if (option == options.end()) {
            throw UsageError("unknown option --" + name);
        }
        if (!option->takesValue) {
            if (equals != std::string::npos) {
                throw UsageError("option --" + name + " takes no value");
            }
            // A flag holds an empty string, so value() returns "" for it rather than nullopt. A
            // repeated option overwrites its earlier entry.
            m_values[name] = "";
        } else if (equals != std::string::npos) {
            m_values[name] = arg.substr(equals + 1);
        } else if (i + 1 < args.size() &&
                   !(option->valueOptional && args[i + 1].rfind("--", 0) == 0)) {
            // Consumes the next argument as the value. When the value is mandatory, this holds
            // even if that argument starts with "--".
            m_values[name] = args[++i];
        } else if (option->valueOptional) {
            m_values[name] = std::nullopt;
        } else {
            throw UsageError("option --" + name + " needs a value");
        }
    }
    if (m_positionals.size() != positionalNames.size()) {
        std::string expected;
        for (const std::string& p : positionalNames) {
            expected += " " + p;
        }
        throw UsageError(positionalNames.empty() ? "this command takes no arguments"
                                                 : "expected arguments:" + expected);
    }
}

std::optional<std::string> CommandLine::value(const std::string& name) const {
    const auto it = m_values.find(name);
    return it == m_values.end() ? std::nullopt : it->second;
}

std::string CommandLine::required(const std::string& name) const {
    std::optional<std::string> text = value(name);
    if (!text) {
        throw UsageError("option --" + name + " is required");
    }
    return *text;
}

std::optional<uint64_t> CommandLine::number(const std::string& name, uint64_t min,
                                            uint64_t max) const {
    const std::optional<std::string> text = value(name);
    if (!text) {
        return std::nullopt;
    }
    const bool hex = text->rfind("0x", 0) == 0 || text->rfind("0X", 0) == 0;
    const char* first = text->data() + (hex ? 2 : 0);
    const char* last = text->data() + text->size();
    uint64_t result = 0;
    const auto [end, error] = std::from_chars(first, last, result, hex ? 16 : 10);
    // Each test catches a different input: "0x" leaves no digits, "12a" stops before the end, and
    // a number beyond 64 bits is consumed fully but sets error while result stays 0.
    if (first == last || end != last || error != std::errc() || result < min || result > max) {
        throw UsageError("option --" + name + " needs a number from " + std::to_string(min) +
                         " to " + std::to_string(max));
    }
    return result;
}

}  // namespace ukeysim
