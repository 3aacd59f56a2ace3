/*
 * Passes the message to std::runtime_error and keeps the kind beside it.
 */
#include "sim/store/StoreError.h"

namespace ukeysim {

StoreError::StoreError(Kind kind, const std::string& message)
    : std::runtime_error(message), m_kind(kind) {}

}  // namespace ukeysim
