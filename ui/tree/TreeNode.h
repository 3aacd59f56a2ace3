#pragma once

#include <QString>
#include <compare>
#include <memory>
#include <vector>

#include "ui/tree/TreeNodeData.h"

// A node of a tree: owns its payload and its ordered children, and knows the node that holds
// it without owning it. Nodes are neither copied nor moved, so a child's parent link stays
// valid for as long as the parent holds the child.
//
// Detaching a child ends the parent's ownership; every removal operation therefore hands the
// detached nodes back to the caller, who decides whether they live on (keep the pointer) or
// die (drop it).
class TreeNode {
public:
    using OwnedNodes = std::vector<std::unique_ptr<TreeNode>>;
    using NodeList = std::vector<TreeNode*>;

    // Takes `data` and `children`; each child is linked to this node, under the same checks as
    // insertChild. `parent` is only recorded: the new node is not added to the parent's
    // children.
    explicit TreeNode(std::unique_ptr<TreeNodeData> data, TreeNode* parent = nullptr,
                      OwnedNodes&& children = {});
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;
    virtual ~TreeNode();

    // A plain node with `data`, no parent and no children.
    static std::unique_ptr<TreeNode> treeNodeWithData(std::unique_ptr<TreeNodeData> data);

    TreeNodeData* nodeData() const { return m_nodeData.get(); }
    void setNodeData(std::unique_ptr<TreeNodeData> data);
    TreeNode* nodeParent() const { return m_nodeParent; }
    // Sets the link only; no child list changes.
    void setNodeParent(TreeNode* parent) { m_nodeParent = parent; }

    // Inserts at `index` (0 to numberOfChildren()) and becomes the child's parent. Throws
    // std::out_of_range for another index and std::invalid_argument for a null child or one
    // that holds this node (the tree would own itself). On a throw nothing has changed and the
    // caller's pointer still holds the child.
    void insertChild(std::unique_ptr<TreeNode>&& child, int index);
    // Inserts the nodes in their order starting at `index`; the same rules as insertChild.
    void insertChildren(OwnedNodes&& children, int index);

    // Detaches `child` with its subtree and returns it, its parent link cleared; null when it
    // is not a child of this node.
    std::unique_ptr<TreeNode> removeChild(const TreeNode* child);
    // Detaches every child, from the last to the first, and returns them in their former
    // order. When `recursive`, each child is emptied the same way first, and the deeper
    // nodes, not handed back, are destroyed.
    OwnedNodes removeAllChild(bool recursive);
    // Detaches this node from its parent and returns the ownership of it; null without a
    // parent.
    std::unique_ptr<TreeNode> removeFromParent();

    // Index of `child` among the children, or -1; nodes are equal only to themselves.
    int indexOfChild(const TreeNode* child) const { return indexOfChildIdenticalTo(child); }
    int indexOfChildIdenticalTo(const TreeNode* child) const;
    int numberOfChildren() const { return static_cast<int>(m_nodeChildren.size()); }
    // A copy of the child list; later changes to this node leave it alone.
    NodeList children() const;
    // Throws std::out_of_range without children.
    TreeNode* firstChild() const;
    // Null without children.
    TreeNode* lastChild() const;
    // Throws std::out_of_range unless 0 <= index < numberOfChildren().
    TreeNode* childAtIndex(int index) const;

    // True when `node` is this node or one of its ancestors.
    bool isDescendantOfNode(const TreeNode* node) const;
    bool isDescendantOfNodeInArray(const NodeList& nodes) const;

    // Stable sort of the children by compare(), then of each child's children, down the tree.
    void recursiveSortChildren();
    // Order of the payloads; a node without a payload is equivalent to any other.
    std::weak_ordering compare(const TreeNode& other) const;
    // "{" + the payload's description + "}".
    QString description() const;

    // The nodes of `nodes` that are not descendants of another node of `nodes`, so that every
    // given node is one of them or lies below one of them.
    static NodeList minimumNodeCoverFromNodesInArray(const NodeList& nodes);

private:
    void checkInsertIndex(int index) const;
    void checkAdoptable(const TreeNode* child) const;
    // Clears the parent link of each of `nodes`, then detaches every child that is one of them.
    OwnedNodes _removeChildrenIdenticalTo(const NodeList& nodes);

    TreeNode* m_nodeParent;
    std::unique_ptr<TreeNodeData> m_nodeData;
    OwnedNodes m_nodeChildren;
};
