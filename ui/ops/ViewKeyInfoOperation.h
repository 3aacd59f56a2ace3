// Shows the chosen key's label, serial number, capacity and remaining PIN tries. A failed
// tries query is reported in an alert on the main window that does not block.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class KeyOperationContext;
class ViewKeyInfoController;

class ViewKeyInfoOperation {
public:
    explicit ViewKeyInfoOperation(KeyOperationContext& context);
    ~ViewKeyInfoOperation();

    void btnViewKeyInfo();

    // "N bytes" for the two memory sizes together.
    static QString capacityText(uint32_t publicMemory, uint32_t privateMemory, const QString& lang);

private:
    void showErrorSheet(uint32_t result);

    KeyOperationContext& m_context;
    // The last key information dialog, kept so that pulling its key closes it.
    std::unique_ptr<ViewKeyInfoController> mViewKeyInfoController;
};
