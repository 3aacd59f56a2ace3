// The dialog that names a key and shows its label, serial number, capacity and remaining PIN
// tries. A long label shows from its start.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

#include "ui/common/DialogController.h"

namespace Ui {
class ViewKeyInfo;
}

class ViewKeyInfoController : public DialogController {
    Q_OBJECT

public:
    explicit ViewKeyInfoController(QWidget* parentWindow);
    ~ViewKeyInfoController() override;

    void initParam(const QString& lang, uint32_t slotID, const QString& keyName,
                   const QString& label, const QString& serialNumber, const QString& capacity,
                   const QString& remainTimes);
    QString windowNibName() const override { return QStringLiteral("ViewKeyInfo"); }

protected:
    void loadInterface(QDialog* window) override;
    void applyLanguage() override;

private:
    std::unique_ptr<Ui::ViewKeyInfo> m_ui;
    QString _keyName;
    QString _lable;
    QString _serialNumber;
    QString _capacity;
    QString _remainTimes;
};
