/*
 * Displays a key's details from strings that the caller has already formatted. initParam keeps
 * them, loadInterface creates the widgets, and applyLanguage writes both the details and the
 * localized captions, so it relies on the other two. Nothing is read from the key here.
 */
#include "ui/ops/ViewKeyInfoController.h"

#include <QDialog>

#include "contract/XOVLocalized.h"
#include "ui/common/AccessibleTexts.h"
#include "ui/ops/ui_ViewKeyInfo.h"

ViewKeyInfoController::ViewKeyInfoController(QWidget* parentWindow)
    : DialogController(parentWindow) {}

// Kept out of the header, where Ui::ViewKeyInfo is only declared and unique_ptr could not delete
// it.
ViewKeyInfoController::~ViewKeyInfoController() = default;

// The slot goes to the base class; the remaining values are stored as given. Capacity and tries
// arrive as finished text in the caller's language, so a later language change would need new
// strings, not just applyLanguage.
void ViewKeyInfoController::initParam(const QString& lang, uint32_t slotID, const QString& keyName,
                                      const QString& label, const QString& serialNumber,
                                      const QString& capacity, const QString& remainTimes) {
    setLang(lang);
    setSlotID(slotID);
    _keyName = keyName;
    _lable = label;
    _serialNumber = serialNumber;
    _capacity = capacity;
    _remainTimes = remainTimes;
}

void ViewKeyInfoController::loadInterface(QDialog* window) {
    m_ui = std::make_unique<Ui::ViewKeyInfo>();
    m_ui->setupUi(window);
    connect(m_ui->done, &QPushButton::clicked, this, &ViewKeyInfoController::done);
}

void ViewKeyInfoController::applyLanguage() {
    // Values are shown unchanged, without a substitute for empty ones: a key with no label gets an
    // empty label field.
    m_ui->keyName->setText(_keyName);
    m_ui->labelValue->setText(_lable);
    // setText leaves the caret at the end, which scrolls a long label to its tail.
    m_ui->labelValue->setCursorPosition(0);
    m_ui->serialNumberValue->setText(_serialNumber);
    m_ui->capabilityValue->setText(_capacity);
    m_ui->pinRetryCountValue->setText(_remainTimes);
    window()->setWindowTitle(localized(XOV_KEY("U_Windows_Caption")));
    m_ui->groupBox->setTitle(localized(XOV_KEY("U_Windows_Key_Info")));
    m_ui->labelProperty->setText(localized(XOV_KEY("U_Windows_Key_Label")));
    m_ui->serialNumberProperty->setText(localized(XOV_KEY("U_Windows_Serial_Number")));
    m_ui->capabilityProperty->setText(localized(XOV_KEY("U_Windows_Capacity")));
    m_ui->pinRetryCountProperty->setText(localized(XOV_KEY("U_Windows_Pin_Retry_Count")));
    m_ui->done->setText(localized(XOV_KEY("U_Windows_OK")));
    // These descriptions are localized as well, so they are set here with the captions and not
    // once in loadInterface.
    ApplyAccessibleTexts(
        {
            {m_ui->labelValue, nullptr, XOV_KEY("U_Windows_Key_Label_Desc")},
            {m_ui->serialNumberValue, nullptr, XOV_KEY("U_Windows_Serial_Number_Desc")},
            {m_ui->capabilityValue, nullptr, XOV_KEY("U_Windows_Capacity_Desc")},
            {m_ui->pinRetryCountValue, nullptr, XOV_KEY("U_Windows_Pin_Retry_Count_Desc")},
            {m_ui->done, nullptr, XOV_KEY("Dialog_Close_Desc")},
        },
        lang());
}
