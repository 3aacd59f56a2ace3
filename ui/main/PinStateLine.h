// The chosen key's PIN state in one line of the key tab: none needed, never set, blocked, or
// the tries left (with a must-change note); a warning when the PIN is blocked or nearly so.
#pragma once

#include <QString>

#include "contract/TokenService.h"

class PinStateLine {
public:
    // No key: an empty line.
    PinStateLine() = default;
    PinStateLine(const _S_DEV_CONFIG& config, const QString& lang);

    const QString& text() const { return m_text; }
    bool isWarning() const { return m_warning; }

private:
    QString m_text;
    bool m_warning = false;
};
