// The arguments of one command: a fixed number of positionals and --options, each option
// either a flag or taking one value ("--name value" or "--name=value"); an option whose value
// is optional may also stand alone, at the end or before another option.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ukeysim {

class CommandLine {
public:
    struct OptionSpec {
        std::string name;  // without the leading dashes
        bool takesValue = true;
        bool valueOptional = false;
    };

    // Throws UsageError for unknown options, missing values and a wrong positional count.
    CommandLine(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
                const std::vector<std::string>& positionalNames);

    const std::string& positional(size_t index) const { return m_positionals.at(index); }
    bool has(const std::string& name) const { return m_values.contains(name); }
    // nullopt also for an optional value that was not given.
    std::optional<std::string> value(const std::string& name) const;
    std::string required(const std::string& name) const;
    // Decimal, or hex with 0x; throws UsageError outside min..max.
    std::optional<uint64_t> number(const std::string& name, uint64_t min, uint64_t max) const;

private:
    std::vector<std::string> m_positionals;
    std::map<std::string, std::optional<std::string>> m_values;
};

}  // namespace ukeysim
