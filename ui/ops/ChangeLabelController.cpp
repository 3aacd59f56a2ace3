#include "ui/ops/ChangeLabelController.h"

#include <QDialog>

#include "contract/XOVLocalized.h"
#include "ui/common/AccessibleTexts.h"
#include "ui/ops/XOVTextFieldValidator.h"
#include "ui/ops/ui_ChangeLabel.h"

ChangeLabelController::ChangeLabelController(QWidget* parentWindow)
    : DialogController(parentWindow) {}

ChangeLabelController::~ChangeLabelController() = default;

void ChangeLabelController::initParam(const QString& lang, uint32_t slotID, const QString& label) {
    setLang(lang);
    setSlotID(slotID);
    _defautLabel = label;
}

void ChangeLabelController::loadInterface(QDialog* window) {
    m_ui = std::make_unique<Ui::ChangeLabel>();
    m_ui->setupUi(window);
    connect(m_ui->_done, &QPushButton::clicked, this, &ChangeLabelController::done);
    connect(m_ui->_cancel, &QPushButton::clicked, this, &ChangeLabelController::cancel);
}

void ChangeLabelController::awakeFromNib() {
    XOVTextFieldFormatter formatter;
    formatter.setMaximumLength(kMaxLabelLength);
    formatter.setMaximumSize(kMaxLabelSize);
    _textFormatter = new XOVTextFieldValidator(formatter, m_ui->_labelValue);
    _textFormatter->showText(_defautLabel);
    DialogController::awakeFromNib();
}

void ChangeLabelController::applyLanguage() {
    window()->setWindowTitle(localized(XOV_KEY("ChangeLabel_Windows_Caption")));
    m_ui->_labelProperty->setText(localized(XOV_KEY("ChangeLabel_Windows_New_Label")));
    m_ui->_done->setText(localized(XOV_KEY("ChangeLabel_Windows_OK")));
    m_ui->_cancel->setText(localized(XOV_KEY("ChangeLabel_Windows_Cancel")));
    ApplyAccessibleTexts(
        {
            {m_ui->_labelValue, nullptr, XOV_KEY("ChangeLabel_Windows_New_Label_Desc")},
            {m_ui->_done, nullptr, XOV_KEY("ChangeLabel_Windows_OK_Desc")},
            {m_ui->_cancel, nullptr, XOV_KEY("Dialog_Cancel_Desc")},
        },
        lang());
}

void ChangeLabelController::done() {
    if (!m_ui || m_ui->_labelValue->text().isEmpty()) {
        return;
    }
    _label = m_ui->_labelValue->text();
    DialogController::done();
}
