#pragma once

#include <QStringList>
#include <memory>
#include <ostream>

#include "ui/tree/SimpleNodeData.h"
#include "ui/tree/TreeNode.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// The shape of a tree as one line: a leaf by its name, a group as name(children...). A child
// whose parent link does not lead back to the node holding it is marked with "!".
inline QString outline(const TreeNode& node) {
    const auto* data = dynamic_cast<const SimpleNodeData*>(node.nodeData());
    QString text = data != nullptr ? data->name() : node.description();
    if (data != nullptr && data->isLeaf()) {
        return text;
    }
    QStringList children;
    for (const TreeNode* child : node.children()) {
        children << outline(*child) + (child->nodeParent() == &node ? "" : "!");
    }
    return text + '(' + children.join(',') + ')';
}

inline std::unique_ptr<TreeNode> leaf(const QString& name) {
    return TreeNode::treeNodeWithData(SimpleNodeData::leafDataWithName(name));
}

inline std::unique_ptr<TreeNode> group(const QString& name) {
    return TreeNode::treeNodeWithData(SimpleNodeData::groupDataWithName(name));
}
