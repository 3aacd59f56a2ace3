/*
 * Creates the payloads of groups and leaves through factory functions that all end in one private
 * constructor, which takes every number explicitly. Values that a kind of node does not use are
 * stored as 0. Payloads are ordered by name alone, so the slot and indexes do not influence
 * sorting.
 */
#include "ui/tree/SimpleNodeData.h"

SimpleNodeData::SimpleNodeData(const QString& name, bool isLeaf)
    : SimpleNodeData(name, isLeaf, 0, 0, 0) {}

// Expandability is derived from isLeaf just once, here; a later setIsLeaf() does not change it.
SimpleNodeData::SimpleNodeData(const QString& name, bool isLeaf, std::uint32_t slotID,
                               std::int32_t tokenIndex, std::int32_t certIndex)
    : m_name(name),
      m_isLeaf(isLeaf),
      m_isExpandable(!isLeaf),
      m_tokenIndex(tokenIndex),
      m_certIndex(certIndex),
      m_slotID(slotID) {}

std::unique_ptr<SimpleNodeData> SimpleNodeData::groupDataWithName(const QString& name) {
    return std::make_unique<SimpleNodeData>(name, false);
}

std::unique_ptr<SimpleNodeData> SimpleNodeData::leafDataWithName(const QString& name) {
    return std::make_unique<SimpleNodeData>(name, true);
}

std::unique_ptr<SimpleNodeData> SimpleNodeData::groupDataWithToken(const QString& token,
                                                                   std::uint32_t slotID,
                                                                   std::int32_t tokenIndex) {
    // std::make_unique cannot reach the private constructor, so the object is created with new
    // inside the class.
    return std::unique_ptr<SimpleNodeData>(new SimpleNodeData(token, false, slotID, tokenIndex, 0));
}

// For the serial number 0A1 and the label Main the name becomes "SN:0A1  LABEL:Main". Sorting
// therefore goes by serial number before label.
std::unique_ptr<SimpleNodeData> SimpleNodeData::groupDataWithToken(const QString& token,
                                                                   const QString& label,
                                                                   std::uint32_t slotID,
                                                                   std::int32_t tokenIndex) {
    // Both texts in one arg() call: a "%1" inside the serial number must stay as it is.
    return groupDataWithToken(QStringLiteral("SN:%1  LABEL:%2").arg(token, label), slotID,
                              tokenIndex);
}

std::unique_ptr<SimpleNodeData> SimpleNodeData::leafDataWithCert(const QString& cert,
                                                                 std::uint32_t slotID,
                                                                 std::int32_t certIndex) {
    // The token index of a certificate stays 0, which is also a valid first place, so it does not
    // tell which key holds the certificate.
    return std::unique_ptr<SimpleNodeData>(new SimpleNodeData(cert, true, slotID, 0, certIndex));
}

void SimpleNodeData::setName(const QString& name) {
    if (name != m_name) {
        m_name = name;
    }
}

void SimpleNodeData::setIconRep(const QImage& iconRep) {
    // QImage compares contents, so an equal picture loaded separately does not replace the stored
    // one.
    if (iconRep != m_iconRep) {
        m_iconRep = iconRep;
    }
}

std::weak_ordering SimpleNodeData::compare(const TreeNodeData& other) const {
    // A payload of another class gives a null pointer here, not an exception, and its name then
    // counts as empty.
    const auto* named = dynamic_cast<const SimpleNodeData*>(&other);
    const QString otherName = named != nullptr ? named->m_name : QString();
    // Upper case sorts before lower case, so "Z" comes before "a".
    return QString::compare(m_name, otherName, Qt::CaseSensitive) <=> 0;
}
