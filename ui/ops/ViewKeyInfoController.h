// The dialog that shows a key's label, serial number, capacity and remaining PIN tries.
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

    void initParam(const QString& lang, uint32_t slotID, const QString& label,
                   const QString& serialNumber, const QString& capacity,
                   const QString& remainTimes);
    QString windowNibName() const override { return QStringLiteral("ViewKeyInfo"); }

protected:
    void loadInterface(QDialog* window) override;
    void applyLanguage() override;

private:
    std::unique_ptr<Ui::ViewKeyInfo> m_ui;
    QString _lable;
    QString _serialNumber;
    QString _capacity;
    QString _remainTimes;
};
