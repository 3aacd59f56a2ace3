// The PC/SC service (pcscd) as a module of this process sees it, asked through the PC/SC
// client library that module loaded; the tool itself does not load it.
#pragma once

class PcscService {
public:
    PcscService() = delete;

    enum class Readers { NoService, None, Some };

    // The PC/SC client library is loaded: a module of this process reads cards through it.
    static bool UsedHere();
    // Whether the service answers, and shows a card reader; NoService without the library.
    static Readers Connected();
};
