// Start-up and shut-down hooks of the library. Its process-wide objects are static data
// that needs no set-up or tear-down, so both do nothing.
#pragma once

namespace WEX {

void DoInitialization();
void DoCleanup();

}  // namespace WEX
