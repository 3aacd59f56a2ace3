/*
 * Shows what a key check found and lets the user answer with one of two buttons. initParam stores
 * the values, loadInterface builds the widgets and connects the buttons, and applyLanguage writes
 * the texts and rebuilds the rows from the stored findings, so a second run does not double them.
 * Both buttons end in done(); Clean Up first sets the flag that cleanUpChosen() gives back.
 */
#include "ui/tools/KeyStatusWindowController.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QStyle>

#include "contract/XOVLocalized.h"
#include "ui/common/AccessibleTexts.h"
#include "ui_KeyStatusWindow.h"

namespace {

// A level that is neither Ok nor Warning gets the critical icon, so a level added later shows as
// the most serious one until it is given a case here.
QIcon levelIcon(KeyStatusCheck::Level level) {
    const QStyle::StandardPixmap pixmap =
        level == KeyStatusCheck::Level::Ok        ? QStyle::SP_DialogApplyButton
        : level == KeyStatusCheck::Level::Warning ? QStyle::SP_MessageBoxWarning
                                                  : QStyle::SP_MessageBoxCritical;
    return QApplication::style()->standardIcon(pixmap);
}

}  // namespace

KeyStatusWindowController::KeyStatusWindowController(QWidget* parentWindow)
    : DialogController(parentWindow) {}

// Defined here because the header only forward-declares Ui::KeyStatusWindow, and unique_ptr needs
// the full type to delete it.
KeyStatusWindowController::~KeyStatusWindowController() = default;

void KeyStatusWindowController::initParam(const QString& lang, uint32_t slotID,
                                          const QString& keyName,
                                          std::vector<KeyStatusCheck::Finding> findings,
                                          bool offerCleanUp) {
    setLang(lang);
    setSlotID(slotID);
    m_keyName = keyName;
    m_findings = std::move(findings);
    m_offerCleanUp = offerCleanUp;
    // Reset so that a controller given new values does not report the choice of an earlier
    // showing.
    m_cleanUpChosen = false;
}

void KeyStatusWindowController::loadInterface(QDialog* window) {
    m_ui = std::make_unique<Ui::KeyStatusWindow>();
    m_ui->setupUi(window);
    // Each verdict is read whole: the columns fit their texts and the list scrolls sideways.
    m_ui->findingsView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A stretched last column would take what the window leaves, less than its text in a
    // window as narrow as a small screen at scale factor 2.
    m_ui->findingsView->header()->setStretchLastSection(false);
    m_ui->findingsView->header()->setSectionsMovable(false);
    connect(m_ui->doneButton, &QPushButton::clicked, this, &KeyStatusWindowController::done);
    connect(m_ui->cleanUpButton, &QPushButton::clicked, this,
            &KeyStatusWindowController::chooseCleanUp);
}

void KeyStatusWindowController::applyLanguage() {
    window()->setWindowTitle(localized(XOV_KEY("KeyCheck_Caption")));
    m_ui->keyTitle->setText(localized(XOV_KEY("UnblockPin_Key_Title")));
    m_ui->keyValue->setText(m_keyName);
    // setText leaves the cursor at the end, which would scroll a long name so that its start is
    // hidden.
    m_ui->keyValue->setCursorPosition(0);
    m_ui->cleanUpButton->setText(localized(XOV_KEY("Certificate_Windows_Clear_Key")));
    m_ui->cleanUpButton->setVisible(m_offerCleanUp);
    m_ui->doneButton->setText(localized(XOV_KEY("OK")));
    m_ui->findingsView->setHeaderLabels({localized(XOV_KEY("KeyCheck_Column_Item")),
                                         localized(XOV_KEY("KeyCheck_Column_Finding")),
                                         localized(XOV_KEY("KeyCheck_Column_Advice"))});
    ApplyAccessibleTexts(
        {
            {m_ui->keyValue, nullptr, XOV_KEY("KeyCheck_Key_Desc")},
            {m_ui->findingsView, XOV_KEY("STR_ID_SYS_DETECT_Table"),
             XOV_KEY("KeyCheck_Table_Desc")},
            {m_ui->cleanUpButton, nullptr, XOV_KEY("Certificate_Windows_Clear_Key_Desc")},
            {m_ui->doneButton, nullptr, XOV_KEY("Dialog_Close_Desc")},
        },
        lang());
    // clear() drops the rows but keeps the header labels set above.
    m_ui->findingsView->clear();
    for (const KeyStatusCheck::Finding& finding : m_findings) {
        // Constructing the item with the view as parent appends it and hands over ownership.
        auto* row = new QTreeWidgetItem(m_ui->findingsView,
                                        {finding.item, finding.finding, finding.advice});
        row->setIcon(1, levelIcon(finding.level));
        for (int column = 0; column < row->columnCount(); ++column) {
            row->setToolTip(column, row->text(column));
        }
    }
    // Null when there are no findings.
    if (QTreeWidgetItem* first = m_ui->findingsView->topLevelItem(0)) {
        m_ui->findingsView->setCurrentItem(first);
    }
    // Space pressed at once then closes the window and does not choose Clean Up.
    m_ui->doneButton->setFocus();
}

void KeyStatusWindowController::chooseCleanUp() {
    // Set before done(), since the caller may read the flag as soon as the window has closed.
    m_cleanUpChosen = true;
    done();
}
