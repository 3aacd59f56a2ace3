// The key tree behind the key box and the certificate table, rebuilt from the key list after
// every list change, and the choice of a key after each rebuild.
#include <QComboBox>
#include <QMetaObject>
#include <QPushButton>
#include <QStringDecoder>
#include <cstring>

#include "cert/CertDisplayFields.h"
#include "cert/X509Ptr.h"
#include "token/CMivraTokenList.h"
#include "ui/main/ComboBoxDataSource.h"
#include "ui/main/MivraToolsController.h"
#include "ui/main/ui_MivraTools.h"
#include "ui/tree/SimpleNodeData.h"
#include "ui/tree/SimpleTreeNode.h"

namespace {

// A fixed-size text field of the token information: up to its first zero byte, padding
// kept; bytes that are not UTF-8 give the empty text.
template <size_t N>
QString fieldText(const uint8_t (&field)[N]) {
    const auto* bytes = reinterpret_cast<const char*>(field);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(bytes, static_cast<qsizetype>(strnlen(bytes, N))));
    return decoder.hasError() ? QString() : text;
}

}  // namespace

void MivraToolsController::clearOutlineView() {
    // Held until the selection no longer points into them.
    const TreeNode::OwnedNodes removed = rootNode->removeAllChild(true);
    setUKeyComboBoxSelectedAtIndex(-1);
    m_keyBoxDataSource->reloadData();
    m_ui->cboxSelectedUkey->setCurrentIndex(-1);
}

void MivraToolsController::addTokenToOutLineView() {
    // Two list works that end together queue two displays without an emptying in between.
    if (rootNode->numberOfChildren() > 0) {
        clearOutlineView();
    }
    showKeyListFaults();
    const TokenList list = pTokenList.load();
    if (!list || list->GetCount() == 0) {
        return;
    }
    // Every listed key is shown, also one whose label or serial number is empty.
    int tokenIndex = 0;
    for (const CMivraTokenItem& item : *list) {
        const _TOKEN_P11INTO& info = item.GetTokenInfo()->m_devConfig.appInfoRW.p11Info;
        std::unique_ptr<TreeNode> node =
            TreeNode::treeNodeWithData(SimpleNodeData::groupDataWithToken(
                fieldText(info.serialNumber), fieldText(info.label), item.GetSlotID(), tokenIndex));
        TreeNode* tokenNode = node.get();
        rootNode->insertChild(std::move(node), tokenIndex);
        insertCertToTokenNode(tokenNode, item);
        ++tokenIndex;
    }
    m_keyBoxDataSource->reloadData();
    m_ui->mBtnChangePin->setDown(false);
    chooseKeyAfterDisplay(tokenIndex);
    queueSetPinIfNeeded();
}

void MivraToolsController::insertCertToTokenNode(TreeNode* tokenNode,
                                                 const CMivraTokenItem& tokenItem) {
    const uint32_t slotID = tokenItem.GetSlotID();
    for (uint32_t position = 1; position <= tokenItem.GetCertNum(); ++position) {
        const CMivraCertItem* cert = tokenItem.GetCertItem(position);
        if (cert == nullptr || cert->m_bValid == 0) {
            continue;
        }
        const X509Ptr x509(CertDisplayFields::parseCertData(cert->m_pCert.get(),
                                                            static_cast<int>(cert->m_certLen)));
        if (!x509) {
            // A certificate that does not decode ends this key's certificate list.
            return;
        }
        tokenNode->insertChild(
            TreeNode::treeNodeWithData(SimpleNodeData::leafDataWithCert(
                CertDisplayFields::getCN(x509.get()), slotID, static_cast<int>(position - 1))),
            tokenNode->numberOfChildren());
    }
}

void MivraToolsController::chooseKeyAfterDisplay(int numberOfKeys) {
    // The remembered choice holds while the number of keys stays; -1 and 0 mean the first.
    const bool remembered = static_cast<quint64>(_index + 1) >= 2 &&
                            _count == static_cast<uint32_t>(numberOfKeys) && _index < numberOfKeys;
    const int position = remembered ? static_cast<int>(_index) : 0;
    m_ui->cboxSelectedUkey->setCurrentIndex(position);
    comboBoxSelectionDidChange(m_ui->cboxSelectedUkey, position);
}

void MivraToolsController::queueSetPinIfNeeded() {
    const TokenItem item = selectedTokenItem();
    if (item && item->GetTokenInfo()->m_devConfig.userPinAttr.bNeverSet == 1) {
        QMetaObject::invokeMethod(this, &MivraToolsController::setPin, Qt::QueuedConnection);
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
