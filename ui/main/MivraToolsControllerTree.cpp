// The key tree behind the key box and the certificate table, rebuilt from the key list after
// a reload and brought up to date after the change of one key, and the choice of a key after
// each display.
#include <QComboBox>
#include <QMetaObject>
#include <QPushButton>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>

#include "cert/CertSummary.h"
#include "contract/XOVLocalized.h"
#include "token/CMivraTokenList.h"
#include "ui/common/TokenWords.h"
#include "ui/main/ComboBoxDataSource.h"
#include "ui/main/MivraToolsController.h"
#include "ui/main/TokenLimits.h"
#include "ui/main/ui_MivraTools.h"
#include "ui/tree/SimpleNodeData.h"
#include "ui/tree/SimpleTreeNode.h"

namespace {

// A fixed-size text field of the token information: up to its first zero byte, without the
// blanks that pad it; bytes that are not UTF-8 give the empty text.
template <size_t N>
QString fieldText(const uint8_t (&field)[N]) {
    const auto* bytes = reinterpret_cast<const char*>(field);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(QByteArrayView(bytes, static_cast<qsizetype>(strnlen(bytes, N))));
    if (decoder.hasError()) {
        return QString();
    }
    // The blanks that pad the field are no part of the text.
    while (!text.isEmpty() && text.back().isSpace()) {
        text.chop(1);
    }
    return text;
}

// Same payloads, in the same order, down the tree.
bool sameSubtree(const TreeNode& left, const TreeNode& right) {
    const auto* leftData = dynamic_cast<const SimpleNodeData*>(left.nodeData());
    const auto* rightData = dynamic_cast<const SimpleNodeData*>(right.nodeData());
    if (leftData == nullptr || rightData == nullptr || leftData->name() != rightData->name() ||
        leftData->isLeaf() != rightData->isLeaf() ||
        leftData->getSlotID() != rightData->getSlotID() ||
        leftData->getTokenIndex() != rightData->getTokenIndex() ||
        leftData->getCertIndex() != rightData->getCertIndex() ||
        left.numberOfChildren() != right.numberOfChildren()) {
        return false;
    }
    for (int index = 0; index < left.numberOfChildren(); ++index) {
        if (!sameSubtree(*left.childAtIndex(index), *right.childAtIndex(index))) {
            return false;
        }
    }
    return true;
}

}  // namespace

void MivraToolsController::updateOutlineView() {
    showKeyListFaults();
    TreeNode::OwnedNodes nodes = keyNodes();
    const QStringList namesBefore = keyNames();
    // Held until the selection no longer points into them.
    TreeNode::OwnedNodes shown = rootNode->removeAllChild(false);
    // A key that shows the same keeps its node, so its row and its table stay as they are.
    for (std::unique_ptr<TreeNode>& node : nodes) {
        const auto same = std::find_if(shown.begin(), shown.end(), [&node](const auto& old) {
            return old && sameSubtree(*old, *node);
        });
        if (same != shown.end()) {
            node = std::move(*same);
        }
    }
    rootNode->insertChildren(std::move(nodes), 0);
    if (keyNames() != namesBefore) {
        m_keyBoxDataSource->reloadData();
    }
    m_ui->mBtnChangePin->setDown(false);
    const int position = positionAfterDisplay();
    if (position < 0) {
        m_ui->cboxSelectedUkey->setCurrentIndex(-1);
        setUKeyComboBoxSelectedAtIndex(-1);
        rememberChosenKey();
        m_setPinPrompt.forgetKeysNotListed();
        return;
    }
    m_ui->cboxSelectedUkey->setCurrentIndex(position);
    if (rootNode->childAtIndex(position) == _selectedKeyTreeNode) {
        // Only the key's state may have changed: buttons that stay as they are are not
        // touched.
        const TokenItem item = selectedTokenItem();
        m_ui->mBtnClearKeyInfo->setEnabled(item && item->GetTokenInfo()->m_bNeedClear);
        setUKeyComboBoxSelectedAtIndex(position);
    } else {
        comboBoxSelectionDidChange(m_ui->cboxSelectedUkey, position);
    }
    rememberChosenKey();
    queueSetPinIfNeeded();
}

TreeNode::OwnedNodes MivraToolsController::keyNodes() const {
    TreeNode::OwnedNodes nodes;
    const TokenList list = pTokenList.load();
    if (!list) {
        return nodes;
    }
    // Every listed key is shown, also one whose label or serial number is empty.
    int tokenIndex = 0;
    for (const CMivraTokenItem& item : *list) {
        const _TOKEN_P11INTO& info = item.GetTokenInfo()->m_devConfig.appInfoRW.p11Info;
        nodes.push_back(TreeNode::treeNodeWithData(SimpleNodeData::groupDataWithToken(
            fieldText(info.serialNumber), fieldText(info.label), item.GetSlotID(), tokenIndex)));
        insertCertToTokenNode(nodes.back().get(), item);
        ++tokenIndex;
    }
    return nodes;
}

QStringList MivraToolsController::keyNames() const {
    QStringList names;
    for (const TreeNode* node : rootNode->children()) {
        names.append(node->nodeData()->description());
    }
    return names;
}

void MivraToolsController::insertCertToTokenNode(TreeNode* tokenNode,
                                                 const CMivraTokenItem& tokenItem) const {
    const uint32_t slotID = tokenItem.GetSlotID();
    for (uint32_t position = 1; position <= tokenItem.GetCertNum(); ++position) {
        const CMivraCertItem* cert = tokenItem.GetCertItem(position);
        if (cert == nullptr || cert->m_bValid == 0) {
            continue;
        }
        // A value that does not decode is a row of its own, which says so and can be
        // deleted; it hides none of the others.
        tokenNode->insertChild(
            TreeNode::treeNodeWithData(SimpleNodeData::leafDataWithCert(
                cert->m_summary->subject(), slotID, static_cast<int>(position - 1))),
            tokenNode->numberOfChildren());
    }
}

std::optional<MivraToolsController::ChosenKeyId> MivraToolsController::keyIdAt(int position) const {
    if (position < 0 || position >= rootNode->numberOfChildren()) {
        return std::nullopt;
    }
    const auto* data =
        dynamic_cast<const SimpleNodeData*>(rootNode->childAtIndex(position)->nodeData());
    const TokenItem item = data != nullptr ? LookupTokenItem(data->getSlotID()) : nullptr;
    if (!item) {
        return std::nullopt;
    }
    const auto& serial = item->GetTokenInfo()->m_devConfig.appInfoRW.p11Info.serialNumber;
    return ChosenKeyId{data->getSlotID(),
                       QByteArray(reinterpret_cast<const char*>(serial), sizeof(serial))};
}

int MivraToolsController::positionAfterDisplay() const {
    const int numberOfKeys = rootNode->numberOfChildren();
    bool shownBefore = false;
    for (int position = 0; position < numberOfKeys; ++position) {
        const std::optional<ChosenKeyId> key = keyIdAt(position);
        if (m_chosenKey && key == m_chosenKey) {
            return position;
        }
        shownBefore = shownBefore || (key && std::find(m_keysShown.begin(), m_keysShown.end(),
                                                       *key) != m_keysShown.end());
    }
    return numberOfKeys > 0 && !shownBefore ? 0 : -1;
}

void MivraToolsController::chooseKeyAfterDisplay() {
    const int position = positionAfterDisplay();
    m_ui->cboxSelectedUkey->setCurrentIndex(position);
    comboBoxSelectionDidChange(m_ui->cboxSelectedUkey, position);
    rememberChosenKey();
}

void MivraToolsController::rememberChosenKey() {
    m_chosenKey = keyIdAt(m_ui->cboxSelectedUkey->currentIndex());
    m_keysShown.clear();
    for (int position = 0; position < rootNode->numberOfChildren(); ++position) {
        if (std::optional<ChosenKeyId> key = keyIdAt(position)) {
            m_keysShown.push_back(std::move(*key));
        }
    }
    showKeyBoxHint();
}

void MivraToolsController::showKeyBoxHint() {
    QString key = QStringLiteral("KeyBox_PlugIn");
    if (m_listReads > 0) {
        key = QStringLiteral("KeyList_Reading");
    } else if (rootNode->numberOfChildren() > 0) {
        key = QStringLiteral("KeyBox_Choose");
    }
    m_ui->cboxSelectedUkey->setPlaceholderText(TokenWords::localizedStringForKey(key, _lang));
}

void MivraToolsController::queueSetPinIfNeeded() {
    m_setPinPrompt.forgetKeysNotListed();
    const TokenItem item = selectedTokenItem();
    if (item && item->GetTokenInfo()->m_devConfig.userPinAttr.bNeverSet == 1 &&
        TokenLimits(item->GetTokenInfo()->m_devConfig).usesPin()) {
        QMetaObject::invokeMethod(
            this, [this] { m_setPinPrompt.askAfterDisplay(); }, Qt::QueuedConnection);
    }
}

int MivraToolsController::keyNodeIndex(uint32_t slotID) const {
    for (int index = 0; index < rootNode->numberOfChildren(); ++index) {
        const auto* data =
            dynamic_cast<const SimpleNodeData*>(rootNode->childAtIndex(index)->nodeData());
        if (data != nullptr && data->getSlotID() == slotID) {
            return index;
        }
    }
    return -1;
}

QString MivraToolsController::keyRowName(uint32_t slotID) const {
    const int index = keyNodeIndex(slotID);
    return index >= 0 ? comboBox(m_ui->cboxSelectedUkey, index) : QString();
}

void MivraToolsController::renameKeyRow(uint32_t slotID, const QString& label) {
    const int index = keyNodeIndex(slotID);
    const TokenItem item = LookupTokenItem(slotID);
    auto* data = index >= 0
                     ? dynamic_cast<SimpleNodeData*>(rootNode->childAtIndex(index)->nodeData())
                     : nullptr;
    if (data == nullptr || !item) {
        return;
    }
    const QString serial =
        fieldText(item->GetTokenInfo()->m_devConfig.appInfoRW.p11Info.serialNumber);
    data->setName(SimpleNodeData::groupDataWithToken(serial, label, slotID, index)->name());
    m_keyBoxDataSource->reloadData();
    m_ui->cboxSelectedUkey->setCurrentIndex(index);
    comboBoxSelectionDidChange(m_ui->cboxSelectedUkey, index);
}
