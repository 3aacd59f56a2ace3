#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>

#include "ui/tree/TreeNodeData.h"

// Payload of the key tree: a key (group) or a certificate (leaf) with the slot and indexes
// that lead back to it in the key list.
class SimpleNodeData : public TreeNodeData {
public:
    // A payload named `name`; slot and indexes 0, no icon, expandable unless a leaf.
    SimpleNodeData(const QString& name, bool isLeaf);

    static std::unique_ptr<SimpleNodeData> groupDataWithName(const QString& name);
    static std::unique_ptr<SimpleNodeData> leafDataWithName(const QString& name);
    // A key node: `token` is its display title, `tokenIndex` its place in the key list.
    static std::unique_ptr<SimpleNodeData> groupDataWithToken(const QString& token,
                                                              std::uint32_t slotID,
                                                              std::int32_t tokenIndex);
    // A key node titled by its serial number `token` and its `label`.
    static std::unique_ptr<SimpleNodeData> groupDataWithToken(const QString& token,
                                                              const QString& label,
                                                              std::uint32_t slotID,
                                                              std::int32_t tokenIndex);
    // A certificate node: `cert` is its display name, `certIndex` its zero-based place among
    // its key's certificates.
    static std::unique_ptr<SimpleNodeData> leafDataWithCert(const QString& cert,
                                                            std::uint32_t slotID,
                                                            std::int32_t certIndex);

    const QString& name() const { return m_name; }
    void setName(const QString& name);
    // A null image when the node has no icon.
    const QImage& iconRep() const { return m_iconRep; }
    void setIconRep(const QImage& iconRep);
    bool isLeaf() const { return m_isLeaf; }
    void setIsLeaf(bool isLeaf) { m_isLeaf = isLeaf; }
    bool isGroup() const { return !m_isLeaf; }
    bool isExpandable() const { return m_isExpandable; }
    void setIsExpandable(bool isExpandable) { m_isExpandable = isExpandable; }
    std::int32_t getTokenIndex() const { return m_tokenIndex; }
    std::int32_t getCertIndex() const { return m_certIndex; }
    std::uint32_t getSlotID() const { return m_slotID; }

    // Case-sensitive order of the names; a payload without a name counts as an empty name.
    std::weak_ordering compare(const TreeNodeData& other) const override;
    QString description() const override { return m_name; }

private:
    SimpleNodeData(const QString& name, bool isLeaf, std::uint32_t slotID, std::int32_t tokenIndex,
                   std::int32_t certIndex);

    QString m_name;
    QImage m_iconRep;
    bool m_isLeaf;
    bool m_isExpandable;
    std::int32_t m_tokenIndex;
    std::int32_t m_certIndex;
    std::uint32_t m_slotID;
};
