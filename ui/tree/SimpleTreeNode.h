#pragma once

#include <QVariantMap>
#include <memory>

#include "ui/tree/TreeNode.h"

// A tree node that can be built from a nested dictionary: "Group" names the node and
// "Entries" lists its children in order, each a text (a leaf of that name) or a dictionary
// (a subtree built the same way).
class SimpleTreeNode : public TreeNode {
public:
    using TreeNode::TreeNode;
    explicit SimpleTreeNode(const QVariantMap& dictionary);

    static std::unique_ptr<SimpleTreeNode> treeFromDictionary(const QVariantMap& dictionary);

private:
    static std::unique_ptr<TreeNode> nodeFromEntry(const QVariant& entry);
};
