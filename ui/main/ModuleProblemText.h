// The status line's words for a module that does not work as the standard says: it did not
// load, its C_Initialize failed (with the standard's name of its answer) or never answered,
// or its function list leaves functions the tool calls empty.
#pragma once

#include <QString>

class ModuleProblemText {
public:
    ModuleProblemText() = delete;

    // Empty when the module has none of these problems.
    static QString of(const QString& lang);
    // Whether the module could not be bound at all: the key list's own failure then says
    // nothing more.
    static bool moduleUnbound();
};
