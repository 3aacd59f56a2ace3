/*
 * Calling either hook, repeatedly or not at all, changes nothing.
 */
#include "wex/WexInitialization.h"

namespace WEX {

void DoInitialization() {}

void DoCleanup() {}

}  // namespace WEX
