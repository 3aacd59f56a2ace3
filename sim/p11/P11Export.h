// Marks the module's C entry points as exported (the library hides everything else).
#pragma once

#define P11_EXPORT extern "C" __attribute__((visibility("default")))
