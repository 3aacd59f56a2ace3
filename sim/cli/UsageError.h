// Bad command-line input; the tool reports it and exits with status 2.
#pragma once

#include <stdexcept>
#include <string>

namespace ukeysim {

class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message);
};

}  // namespace ukeysim
