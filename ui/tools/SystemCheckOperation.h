// The system check: opens a new check window with the chosen key's remaining PIN tries and
// serial number (or without a key), and refreshes open check windows with the first key's
// data. The check windows make the diagnostics report of the key list.
#pragma once

#include <QString>

#include <cstdint>

class KeyOperationContext;
class SysInfoWindowController;

class SystemCheckOperation {
public:
    explicit SystemCheckOperation(KeyOperationContext& context) : m_context(context) {}

    void btnSystemInfo();
    // Callable from any thread; the refresh is posted from the main thread.
    void RefreahSysInfo();
    // The diagnostics report of the keys shown now.
    QString diagnosticsReport() const;

private:
    // A new check window that goes away when it closes.
    SysInfoWindowController* newCheckWindow();
    void showPinAttributeError(uint32_t result);
    void postRefresh();

    KeyOperationContext& m_context;
};
