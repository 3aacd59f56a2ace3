// A PIN pad library that offers Pinpad_Param and nothing else, and keeps what it was given.
#include <cstdint>
#include <cstring>

extern "C" {

uint32_t PinpadStub_Kind = 0;
uint32_t PinpadStub_Value = 0;

uint32_t Pinpad_Param(const void* value, uint32_t kind) {
    PinpadStub_Kind = kind;
    std::memcpy(&PinpadStub_Value, value, sizeof PinpadStub_Value);
    return 0;
}
}
