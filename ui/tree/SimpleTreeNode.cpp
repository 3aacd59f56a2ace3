/*
 * Builds a tree from nested dictionaries by recursion: the constructor turns each entry into a
 * node, and a dictionary entry leads back to the constructor. A missing name or entry list gives
 * an empty name or no children.
 */
#include "ui/tree/SimpleTreeNode.h"

#include <QVariantList>

#include "ui/tree/SimpleNodeData.h"

SimpleTreeNode::SimpleTreeNode(const QVariantMap& dictionary)
    : TreeNode(
          SimpleNodeData::groupDataWithName(dictionary.value(QStringLiteral("Group")).toString())) {
    const QVariantList entries = dictionary.value(QStringLiteral("Entries")).toList();
    for (const QVariant& entry : entries) {
        insertChild(nodeFromEntry(entry), numberOfChildren());
    }
}

std::unique_ptr<SimpleTreeNode> SimpleTreeNode::treeFromDictionary(const QVariantMap& dictionary) {
    return std::make_unique<SimpleTreeNode>(dictionary);
}

std::unique_ptr<TreeNode> SimpleTreeNode::nodeFromEntry(const QVariant& entry) {
    if (entry.typeId() == QMetaType::QVariantMap) {
        return treeFromDictionary(entry.toMap());
    }
    // An entry without a text form becomes a leaf with an empty name.
    return std::make_unique<SimpleTreeNode>(SimpleNodeData::leafDataWithName(entry.toString()));
}
