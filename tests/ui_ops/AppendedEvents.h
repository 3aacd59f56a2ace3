// Records the data-changed events the tool appends to the token service's event stream. The
// simulator reports every change of a key file as such an event too, so only the appended
// ones show what the tool posted. The program's P11_TOKEN_AppendEvent stands in for the
// library's and forwards every call to it.
#pragma once

#include <cstdint>
#include <vector>

namespace AppendedEvents {

// Forgets what was recorded.
void clear();
// Slot ids of the data-changed events appended since the last clear, in order.
std::vector<uint32_t> recorded();

}  // namespace AppendedEvents
