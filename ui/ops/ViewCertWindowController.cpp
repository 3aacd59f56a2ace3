/*
 * Shows five certificate values as text, each in its own field. initParam stores the values,
 * loadInterface builds the widgets, and applyLanguage fills in captions and values, so it needs
 * the other two to have run. The raw values stay in the members, which lets the text for an
 * unreadable value follow the language.
 */
#include "ui/ops/ViewCertWindowController.h"

#include "contract/XOVLocalized.h"
#include "ui/common/AccessibleTexts.h"
#include "ui_ViewCertWindowController.h"

ViewCertWindowController::ViewCertWindowController(QWidget* parentWindow)
    : DialogController(parentWindow) {}

// Defined here, where the generated Ui class is complete; the header only declares it, and
// unique_ptr needs the full type to delete it.
ViewCertWindowController::~ViewCertWindowController() = default;

// The owner comes before the issuer. All the values are plain strings, so the compiler does not
// catch a swapped pair.
void ViewCertWindowController::initParam(const QString& lang, const QString& ower,
                                         const QString& issure, const QString& startTime,
                                         const QString& endTime, const QString& dn) {
    setLang(lang);
    _Ower = ower;
    _Issure = issure;
    _StartTime = startTime;
    _EndTime = endTime;
    _dn = dn;
}

void ViewCertWindowController::loadInterface(QDialog* window) {
    m_ui = std::make_unique<Ui::ViewCertWindowController>();
    m_ui->setupUi(window);
    connect(m_ui->_done, &QPushButton::clicked, this, &ViewCertWindowController::done);
}

QString ViewCertWindowController::valueText(const QString& value) const {
    return value.isEmpty() ? localized(XOV_KEY("Certificate_Unreadable")) : value;
}

void ViewCertWindowController::applyLanguage() {
    window()->setWindowTitle(localized(XOV_KEY("Certificate_Windows_View_Cert")));
    m_ui->_title_Issure->setText(localized(XOV_KEY("STR_ID_CLIST_ISSUE")));
    m_ui->_title_Ower->setText(localized(XOV_KEY("STR_ID_CLIST_OWNER")));
    m_ui->_title_CertID->setText(localized(XOV_KEY("STD_ID_CLISR_CERTID")));
    m_ui->_title_StartTime->setText(localized(XOV_KEY("STR_ID_CLIST_STARTTIME")));
    m_ui->_title_EndTime->setText(localized(XOV_KEY("STR_ID_CLIST_ENDTIME")));
    m_ui->_done->setText(localized(XOV_KEY("OK")));
    // The field _Value_IssureTime carries the issuer, not a time, and _Value_CertID carries the
    // distinguished name.
    const std::pair<QLineEdit*, const QString*> values[] = {
        {m_ui->_Value_IssureTime, &_Issure}, {m_ui->_Value_Ower, &_Ower},
        {m_ui->_Value_CertID, &_dn},         {m_ui->_Value_StartTime, &_StartTime},
        {m_ui->_Value_EndTime, &_EndTime},
    };
    for (const auto& [field, value] : values) {
        field->setText(valueText(*value));
        // Puts the caret at the start so that a long value shows its beginning; the tooltip then
        // gives the whole text.
        field->setCursorPosition(0);
        field->setToolTip(field->text());
    }
    // Must follow the loop, which would otherwise overwrite this tooltip with the plain field
    // text. The mark is optional, and without one the end time keeps the loop's tooltip.
    if (m_mark && m_mark->isMarked()) {
        m_mark->apply(m_ui->_Value_EndTime, lang());
        m_ui->_Value_EndTime->setToolTip(_EndTime + QLatin1Char('\n') + m_mark->toolTip(lang()));
    }
    ApplyAccessibleTexts(
        {
            {m_ui->_Value_IssureTime, nullptr, XOV_KEY("STR_ID_CLIST_ISSUE_Desc")},
            {m_ui->_Value_Ower, nullptr, XOV_KEY("STR_ID_CLIST_OWNER_Desc")},
            {m_ui->_Value_CertID, nullptr, XOV_KEY("STD_ID_CLISR_CERTID_Desc")},
            {m_ui->_Value_StartTime, nullptr, XOV_KEY("STR_ID_CLIST_STARTTIME_Desc")},
            {m_ui->_Value_EndTime, nullptr, XOV_KEY("STR_ID_CLIST_ENDTIME_Desc")},
            {m_ui->_done, nullptr, XOV_KEY("Dialog_Close_Desc")},
        },
        lang());
}
