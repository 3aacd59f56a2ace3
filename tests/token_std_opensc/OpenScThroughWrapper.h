// The standard token service over OpenSC's module through the strict wrapper module, which
// refuses (and counts) what PKCS#11 does not allow an application.
#pragma once

class OpenScThroughWrapper {
public:
    OpenScThroughWrapper() = delete;

    // Makes it the token service in use, once per process.
    static void use();
    // The wrapper's refusals so far (0 while it is not loaded).
    static unsigned long refusals();
    // Whether the module was finalised since it was first loaded (the wrapper writes its
    // call counts then).
    static bool finalised();
};
