// Failure of a key store operation. The message names the key or file concerned and never
// holds a PIN.
#pragma once

#include <stdexcept>
#include <string>

namespace ukeysim {

class StoreError : public std::runtime_error {
public:
    enum class Kind {
        NotFound,    // no such key, slot or object
        Exists,      // a key of that name already exists
        Corrupt,     // a key or slot file cannot be parsed; only that key is affected
        Denied,      // the file system does not let this user read the key's file
        BadInput,    // a value out of range (label too long, bad name, ...)
        Io,          // the file system refused
        WrongState,  // the key is in the wrong state for the operation (plugged, not plugged)
    };

    StoreError(Kind kind, const std::string& message);

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

}  // namespace ukeysim
