/*
 * Hands the message to std::runtime_error, whose what() main prints after "ukeysim: ".
 */
#include "sim/cli/UsageError.h"

namespace ukeysim {

UsageError::UsageError(const std::string& message) : std::runtime_error(message) {}

}  // namespace ukeysim
