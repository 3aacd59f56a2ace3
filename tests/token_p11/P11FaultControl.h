// Control of the fault-injecting PKCS#11 module used by the tests. The module forwards every
// call to the module named by the environment variable P11_FAULT_TARGET and can make one
// chosen function fail at its Nth call.
#pragma once

#include "contract/Pkcs11.h"

extern "C" {

// Functions the module can fail and counts.
enum P11FaultFunction {
    P11_FAULT_GET_FUNCTION_LIST,
    P11_FAULT_INITIALIZE,
    P11_FAULT_OPEN_SESSION,
    P11_FAULT_FIND_OBJECTS_INIT,
    P11_FAULT_FIND_OBJECTS,
    P11_FAULT_FIND_OBJECTS_FINAL,
    P11_FAULT_GET_ATTRIBUTE_VALUE,
    P11_FAULT_DESTROY_OBJECT,
    P11_FAULT_FUNCTION_COUNT
};

// The nth call (1 = the next one) of function from now on returns rv without reaching the
// real module; every call counted from now on. nth 0 disarms.
void P11Fault_Arm(P11FaultFunction function, unsigned long nth, CK_RV rv);
// Calls of function since the last P11Fault_Arm (or since loading).
unsigned long P11Fault_Calls(P11FaultFunction function);
}
