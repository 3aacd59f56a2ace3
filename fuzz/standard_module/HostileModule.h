// A PKCS#11 module whose every answer comes from the bytes it is fed: counts, lengths, labels
// and results as a broken or hostile module gives them. It never writes beyond the room a
// caller offers; everything else it may answer.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// The answers of the calls to come; past their end every answer is a zero byte.
void HostileModule_Feed(const uint8_t* data, size_t size);
}
