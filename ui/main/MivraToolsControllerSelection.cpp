// The key box, the language box, the certificate table and the tabs, with the rules that
// enable the operation buttons.
#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include "cert/CertSummary.h"
#include "contract/XOVLocalized.h"
#include "token/CMivraTokenList.h"
#include "token/ITokenService.h"
#include "ui/common/CertValidityMark.h"
#include "ui/common/MarkColors.h"
#include "ui/common/TokenWords.h"
#include "ui/main/CertTableDataSource.h"
#include "ui/main/MivraToolsController.h"
#include "ui/main/PinStateLine.h"
#include "ui/main/TokenLimits.h"
#include "ui/main/ui_MivraTools.h"
#include "ui/tree/OutlineViewExtensions.h"
#include "ui/tree/SimpleNodeData.h"
#include "ui/tree/SimpleTreeNode.h"

namespace {

// Answers what the key box, the certificate table and the tabs ask for, and decides which buttons
// a choice enables. A key chosen in the box sets _selectedKeyTreeNode, whose children are the rows
// of the table. A row carries a slot ID and a certificate index, which are looked up in the
// current pTokenList when a cell, a mark or a button needs the certificate, so a key that has left
// the list yields null. Buttons are enabled by the general rules first; applyTokenLimits runs
// afterwards and takes back what the token's flags forbid.
const SimpleNodeData* payload(const TreeNode* node) {
    return node != nullptr ? dynamic_cast<const SimpleNodeData*>(node->nodeData()) : nullptr;
}

}  // namespace

// Any box other than the key box is treated as the language box. Its names must stand in the same
// order as the ids in "LanguageId", because languageSelectionDidChange uses the chosen index on
// that list.
int MivraToolsController::numberOfItemsInComboBox(const QComboBox* box) const {
    if (box == m_ui->cboxSelectedUkey) {
        return rootNode->numberOfChildren();
    }
    return static_cast<int>(XOVLocalized::languages(QStringLiteral("LanguageName")).size());
}

QString MivraToolsController::comboBox(const QComboBox* box, int index) const {
    if (box == m_ui->cboxSelectedUkey) {
        if (index < 0 || index >= rootNode->numberOfChildren()) {
            return {};
        }
        const SimpleNodeData* data = payload(rootNode->childAtIndex(index));
        return data != nullptr ? data->name() : QString();
    }
    // value() gives an empty string for an index out of range, matching what the key box returns
    // above.
    return XOVLocalized::languages(QStringLiteral("LanguageName")).value(index);
}

void MivraToolsController::comboBoxSelectionDidChange(QComboBox* box, int index) {
    if (box == m_ui->cboxSelectedUkey) {
        keySelectionDidChange(index);
    } else {
        languageSelectionDidChange(index);
    }
}

void MivraToolsController::keySelectionDidChange(int index) {
    setCertButtonsEnabled(false);
    // The holder's choice, kept across reloads.
    if (index >= 0) {
        // An index of -1 does not erase the remembered key, so the choice outlives a moment in
        // which the box is empty.
        m_chosenKey = keyIdAt(index);
    }
    // Cleared before the call below, which switches this button on only when the token asks for
    // clearing and otherwise leaves it as it was.
    m_ui->mBtnClearKeyInfo->setEnabled(false);
    setUKeyComboBoxSelectedAtIndex(index);
    // Must come after the selected node has changed, since the row count and the cells are read
    // from that node.
    m_certTableDataSource->reloadData();
    // Another key's certificates are read from their start, not where the last key's were
    // scrolled to.
    QScrollBar* columns = m_ui->certTableView->horizontalScrollBar();
    columns->setValue(columns->minimum());
}

void MivraToolsController::setUKeyComboBoxSelectedAtIndex(qint64 index) {
    if (index == -1) {
        // The node is a plain pointer into the tree under rootNode and is not owned here; null
        // means that no key is chosen.
        _selectedKeyTreeNode = nullptr;
        setKeyButtonsEnabled(false);
        setCertButtonsEnabled(false);
        m_ui->mBtnClearKeyInfo->setEnabled(false);
        showPinState();
        // Without a key the table has no rows, not the blank rows of the last key.
        m_certTableDataSource->reloadData();
        return;
    }
    // These are the general rules only. showPinState at the end reaches applyTokenLimits, which
    // may switch some of these buttons off again, so nothing here may be enabled after that call.
    m_ui->mBtnVerifyPin->setEnabled(true);
    m_ui->mBtnChangePin->setEnabled(true);
    m_ui->mBtnChangeLabel->setEnabled(labelChangeSupported());
    m_ui->mBtnViewKeyInfo->setEnabled(true);
    m_ui->mBtnWebLogin->setEnabled(m_quickLoginEnabled);
    const bool inTree = index >= 0 && index < rootNode->numberOfChildren();
    // Set before selectedTokenItem and showPinState are called, as both find the token through
    // this node. An index outside the tree gives null.
    _selectedKeyTreeNode = inTree ? rootNode->childAtIndex(static_cast<int>(index)) : nullptr;
    if (const TokenItem item = selectedTokenItem()) {
        if (item->GetTokenInfo()->m_bNeedClear) {
            m_ui->mBtnClearKeyInfo->setEnabled(true);
        }
        // A token that needs no login has no PIN to set either.
        const _S_DEV_CONFIG& config = item->GetTokenInfo()->m_devConfig;
        // For example, a token whose user PIN was never set and which uses a PIN gets the "set"
        // text, while one that needs no login gets the "change" text even if its PIN was never
        // set.
        setPinButtonsMode(config.userPinAttr.bNeverSet == 1 && TokenLimits(config).usesPin());
    }
    showPinState();
}

int MivraToolsController::numberOfRowsInTableView() const {
    return _selectedKeyTreeNode != nullptr ? _selectedKeyTreeNode->numberOfChildren() : 0;
}

// The two results are written only when true is returned. A negative row, such as a missing
// selection, a row past the end and a node without the expected data all give false.
bool MivraToolsController::certNodeAt(int row, uint32_t* slotID, int* certIndex) const {
    if (_selectedKeyTreeNode == nullptr || row < 0 ||
        row >= _selectedKeyTreeNode->numberOfChildren()) {
        return false;
    }
    const SimpleNodeData* data = payload(_selectedKeyTreeNode->childAtIndex(row));
    if (data == nullptr) {
        return false;
    }
    *slotID = data->getSlotID();
    *certIndex = data->getCertIndex();
    return true;
}

QString MivraToolsController::tableView(const QString& columnIdentifier, int row) const {
    const CertItem cert = certItemAtRow(row);
    if (!cert) {
        return {};
    }
    const CertSummary& summary = *cert->m_summary;
    // A certificate that could not be decoded still takes a row: the subject column says so and
    // the other columns stay empty.
    if (!summary.isDecoded()) {
        return columnIdentifier == QLatin1String("CertSubject")
                   ? XOVLocalized::localizedStringForKey(
                         QLatin1String(XOV_KEY("Certificate_Unreadable")), _lang)
                   : QString();
    }
    if (columnIdentifier == QLatin1String("CertSubject")) {
        return summary.subject();
    }
    if (columnIdentifier == QLatin1String("CertIssuer")) {
        return summary.issuer();
    }
    if (columnIdentifier == QLatin1String("CertStartTime")) {
        return summary.startTime();
    }
    // Any identifier not matched above ends here, so a new column needs its own test before this
    // line.
    return summary.endTime();
}

MivraToolsController::CertItem MivraToolsController::certItemAtRow(int row) const {
    uint32_t slotID = 0;
    int certIndex = 0;
    if (!certNodeAt(row, &slotID, &certIndex)) {
        return nullptr;
    }
    const TokenItem item = LookupTokenItem(slotID);
    // The index in the tree counts from 0 and GetCertItem from 1: the first row's index 0 asks for
    // item 1.
    const CMivraCertItem* cert = item ? item->GetCertItem(certIndex + 1) : nullptr;
    // The result is built from the token item as well as the pointer, and the token item in turn
    // from its list. Holding a certificate thus keeps the list it belongs to alive, even after a
    // reload has stored a new one.
    return cert != nullptr ? CertItem(item, cert) : nullptr;
}

// The mark is worked out on each call, which is why repaintMarks only has to announce changed
// cells when the time comes. Any role other than colour and icon gets the tooltip, so callers
// should pass only roles that a mark can answer.
QVariant MivraToolsController::certRowMark(int row, int role) const {
    const CertItem cert = certItemAtRow(row);
    const CertValidityMark mark = CertValidityMark::now(cert ? *cert->m_summary : CertSummary());
    if (!mark.isMarked()) {
        return {};
    }
    switch (role) {
        case Qt::ForegroundRole:
            return mark.color();
        case Qt::DecorationRole:
            return mark.icon();
        default:
            return mark.toolTip(_lang);
    }
}

void MivraToolsController::tableViewSelectionIsChanging() {
    // Dropped before any of the early returns, so a choice that leads to no certificate never
    // leaves the previous one selected.
    _selectedCertItem.reset();
    if (numberOfRowsInTableView() == 0) {
        return;
    }
    const int row = OutlineViewExtensions::firstSelectedRow(*m_ui->certTableView);
    setCertButtonsEnabled(false);
    uint32_t slotID = 0;
    int certIndex = 0;
    if (!certNodeAt(row, &slotID, &certIndex)) {
        return;
    }
    // Looked up here instead of through certItemAtRow, because the count of valid certificates
    // below is asked of the token item.
    const TokenItem item = LookupTokenItem(slotID);
    const CMivraCertItem* cert = item ? item->GetCertItem(certIndex + 1) : nullptr;
    if (cert == nullptr) {
        return;
    }
    _selectedCertItem = CertItem(item, cert);
    m_ui->mBtnViewCert->setEnabled(true);
    // The last valid certificate of a key is not offered for deletion, and its button says
    // why.
    const bool deletable = item->GetValidCertCount() >= 2;
    // The count is of the key's valid certificates: with 1 the button stays off, with 2 it goes on
    // and at least one valid certificate is left after a deletion.
    m_ui->mBtnDeleteCert->setEnabled(deletable);
    m_ui->mBtnDeleteCert->setToolTip(
        deletable ? QString()
                  : TokenWords::localizedStringForKey(QStringLiteral("Delete_Last_Cert"), _lang));
    // Comes last, so that a write-protected token switches deletion off again and its reason
    // replaces the tooltip set above.
    applyTokenLimits();
}

void MivraToolsController::tabView(int index) {
    const QWidget* page = m_ui->tabView->widget(index);
    if (page == m_ui->TABLE_ABOUT) {
        makeAboutTextsSelectable();
        return;
    }
    if (page != m_ui->TABLE_CERT) {
        return;
    }
    // The widths are shared out on the first visit only; later visits leave the columns as they
    // are.
    if (!m_certColumnsShared) {
        shareCertColumns();
        m_certColumnsShared = true;
    }
    if (const TokenItem item = selectedTokenItem(); item && item->GetTokenInfo()->m_bNeedClear) {
        m_ui->mBtnClearKeyInfo->setEnabled(true);
        // The clear button was just enabled without regard to write protection, which this call
        // applies.
        applyTokenLimits();
    }
}

void MivraToolsController::makeAboutTextsSelectable() {
    // Only once shown: a selectable label lays its text out as a document, which would
    // slow the window's first layout for a page that starts hidden.
    for (QLabel* text : m_ui->TABLE_ABOUT->findChildren<QLabel*>()) {
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
}

// An example: four columns of 100 pixels and dates that need 130 lack 30 each, 60 together.
// Subject and issuer give up 30 each, which leaves 70, 70, 130 and 130.
void MivraToolsController::shareCertColumns() {
    // Equal shares of the width, except that a date is never cut: what the two date columns
    // need beyond their share comes out of the subject's and the issuer's.
    constexpr int kStartColumn = 2;
    constexpr int kEndColumn = 3;
    QTableView* table = m_ui->certTableView;
    QHeaderView* header = table->horizontalHeader();
    header->resizeSections(QHeaderView::Stretch);
    QStyleOptionViewItem sample;
    sample.initFrom(table);
    sample.features = QStyleOptionViewItem::HasDisplay;
    // The date columns are measured by this sample, so a date text longer than it could still be
    // cut.
    sample.text = QStringLiteral("0000-00-00 00:00:00");
    // The grid line is drawn inside the section.
    const int dateWidth =
        table->style()->sizeFromContents(QStyle::CT_ItemViewItem, &sample, QSize(), table).width() +
        (table->showGrid() ? 1 : 0);
    // Equal shares may leave the end column a pixel or so less than the start column.
    const auto shortOf = [&](int column) {
        // A column with room to spare counts as 0, so that its surplus does not hide what the
        // other one lacks.
        return std::max(0, dateWidth - header->sectionSize(column));
    };
    const int missing = shortOf(kStartColumn) + shortOf(kEndColumn);
    if (missing == 0) {
        return;
    }
    const int fromSubject = missing / 2;
    // Takes the remainder, so an odd pixel is not lost: 61 missing pixels are split into 30 and
    // 31.
    const int fromIssuer = missing - fromSubject;
    const int fromColumn[kStartColumn] = {fromSubject, fromIssuer};
    for (int column = 0; column < kStartColumn; ++column) {
        // A narrow table stops the shrinking at the header's minimum; the dates still get their
        // width, and the columns together may then be wider than the table.
        header->resizeSection(column, std::max(header->minimumSectionSize(),
                                               header->sectionSize(column) - fromColumn[column]));
    }
    // The end column is the last one, which takes the rest of the width.
    static_assert(kEndColumn == kStartColumn + 1);
    header->resizeSection(kStartColumn, std::max(dateWidth, header->sectionSize(kStartColumn)));
}

// Sets both buttons without asking how many valid certificates there are or what the token
// forbids. Code that enables deletion has to apply those rules itself, as
// tableViewSelectionIsChanging does.
void MivraToolsController::setCertButtonsEnabled(bool enabled) {
    m_ui->mBtnViewCert->setEnabled(enabled);
    m_ui->mBtnDeleteCert->setEnabled(enabled);
}

// The label and quick login buttons need their feature as well as a key, so enabling the group may
// leave them off.
void MivraToolsController::setKeyButtonsEnabled(bool enabled) {
    m_ui->mBtnVerifyPin->setEnabled(enabled);
    m_ui->mBtnChangePin->setEnabled(enabled);
    m_ui->mBtnChangeLabel->setEnabled(enabled && labelChangeSupported());
    m_ui->mBtnViewKeyInfo->setEnabled(enabled);
    m_ui->mBtnWebLogin->setEnabled(enabled && m_quickLoginEnabled);
}

// Both flags change together, but only the change button gets a new text. refreshUILanguage picks
// between the same two texts from the flag, so the two places must agree.
void MivraToolsController::setPinButtonsMode(bool setMode) {
    m_verifyButtonSetsPin = setMode;
    m_changeButtonSetsPin = setMode;
    m_ui->mBtnChangePin->setText(TokenWords::localizedStringForKey(
        setMode ? QStringLiteral("STR_ID_SETPIN") : QStringLiteral("STR_ID_CHANGEPIN"), _lang));
}

// Leaves m_verifyButtonSetsPin as it is, unlike setPinButtonsMode, which sets both.
void MivraToolsController::changePinButtonToChangeMode() {
    m_changeButtonSetsPin = false;
    m_ui->mBtnChangePin->setText(
        TokenWords::localizedStringForKey(QStringLiteral("STR_ID_CHANGEPIN"), _lang));
}

void MivraToolsController::unhighlightChangePin() {
    m_ui->mBtnChangePin->setDown(false);
}

void MivraToolsController::showPinState() {
    const TokenItem item = selectedTokenItem();
    const PinStateLine line =
        item ? PinStateLine(item->GetTokenInfo()->m_devConfig, _lang) : PinStateLine();
    m_ui->pinStateLabel->setText(line.text());
    // Starts from the application's palette and not from the label's own, so the warning colour of
    // an earlier key does not stay behind.
    const QPalette palette = QApplication::palette(m_ui->pinStateLabel);
    m_ui->pinStateLabel->setPalette(
        line.isWarning() ? MarkColors::marked(MarkColors::Kind::Error, palette) : palette);
    // Every refresh of the PIN line also renews the check buttons and the token's limits; callers
    // rely on this to finish their own button changes.
    setCheckButtonsEnabled();
}

MivraToolsController::TokenItem MivraToolsController::LookupTokenItem(uint32_t slotID) const {
    // The list of the last list work rather than the manager's: reading it needs no lock
    // while a reload runs, and a key that has left it is simply not found.
    const TokenList list = pTokenList.load();
    // The list is loaded once into a local, so the search and the returned item use the same list
    // even if list work stores another meanwhile.
    const CMivraTokenItem* item = list ? list->Lookup(slotID) : nullptr;
    return item != nullptr ? TokenItem(list, item) : nullptr;
}

// 0 stands for "no key", which the list work also keeps apart from real slots.
uint32_t MivraToolsController::selectedSlotID() const {
    const SimpleNodeData* data = payload(_selectedKeyTreeNode);
    return data != nullptr ? data->getSlotID() : 0;
}

// May be null while the box still shows a key: the tree names a slot that the newest list no
// longer has. Callers have to test the result.
MivraToolsController::TokenItem MivraToolsController::selectedTokenItem() const {
    const uint32_t slotID = selectedSlotID();
    return slotID != 0 ? LookupTokenItem(slotID) : nullptr;
}

// Depends on the token service and not on the chosen key; refreshAccessibleTexts uses the same
// answer for the button's tooltip.
bool MivraToolsController::labelChangeSupported() {
    return ITokenService::Current().Supports(ITokenService::Feature::ChangeLabel);
}
