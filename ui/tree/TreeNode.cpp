/*
 * Maintains a tree in which each parent owns its children and each child points back without
 * owning. Insertion checks every node before it touches the list, then sets the back links;
 * removals all pass through one helper that clears those links and returns ownership. The back
 * links also serve the upward walks that prevent cycles and find covering nodes. Nodes are
 * identified by address, and only sorting looks at payloads.
 */
#include "ui/tree/TreeNode.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "ui/tree/ArrayExtensions.h"

TreeNode::TreeNode(std::unique_ptr<TreeNodeData> data, TreeNode* parent, OwnedNodes&& children)
    : m_nodeParent(parent), m_nodeData(std::move(data)) {
    // The parent link is already set, so a child that is the given parent or above it is refused
    // too. On a throw the caller still holds the children, but the payload has been taken and is
    // destroyed.
    for (const auto& child : children) {
        checkAdoptable(child.get());
    }
    m_nodeChildren = std::move(children);
    for (const auto& child : m_nodeChildren) {
        child->m_nodeParent = this;
    }
}

TreeNode::~TreeNode() = default;

std::unique_ptr<TreeNode> TreeNode::treeNodeWithData(std::unique_ptr<TreeNodeData> data) {
    return std::make_unique<TreeNode>(std::move(data));
}

void TreeNode::setNodeData(std::unique_ptr<TreeNodeData> data) {
    // The former payload is destroyed, so pointers obtained from nodeData() become invalid.
    m_nodeData = std::move(data);
}

void TreeNode::insertChild(std::unique_ptr<TreeNode>&& child, int index) {
    checkInsertIndex(index);
    checkAdoptable(child.get());
    m_nodeChildren.insert(m_nodeChildren.begin() + index, std::move(child));
    // The link is set through the list because the moved-from pointer is now null.
    m_nodeChildren[static_cast<std::size_t>(index)]->m_nodeParent = this;
}

void TreeNode::insertChildren(OwnedNodes&& children, int index) {
    checkInsertIndex(index);
    for (const auto& child : children) {
        checkAdoptable(child.get());
    }
    const auto first = static_cast<std::size_t>(index);
    // The end is computed before the vector is handed over, when its size is still known.
    const auto last = first + children.size();
    insertObjectsFromArray(m_nodeChildren, std::move(children), first);
    for (auto i = first; i < last; ++i) {
        m_nodeChildren[i]->m_nodeParent = this;
    }
}

void TreeNode::checkInsertIndex(int index) const {
    if (index < 0 || index > numberOfChildren()) {
        throw std::out_of_range("TreeNode: insert index out of range");
    }
}

void TreeNode::checkAdoptable(const TreeNode* child) const {
    if (child == nullptr) {
        throw std::invalid_argument("TreeNode: null child");
    }
    // The walk goes up from this node: in root > a > b, adding root or a to b is refused.
    if (isDescendantOfNode(child)) {
        throw std::invalid_argument("TreeNode: a node cannot hold itself or an ancestor");
    }
}

std::unique_ptr<TreeNode> TreeNode::removeChild(const TreeNode* child) {
    // The lookup also protects the helper, which would clear the parent link of a node held
    // elsewhere.
    const int index = indexOfChild(child);
    if (index < 0) {
        return nullptr;
    }
    OwnedNodes removed = _removeChildrenIdenticalTo({m_nodeChildren[index].get()});
    return std::move(removed.front());
}

TreeNode::OwnedNodes TreeNode::_removeChildrenIdenticalTo(const NodeList& nodes) {
    for (TreeNode* node : nodes) {
        node->m_nodeParent = nullptr;
    }
    // Children that stay move to the front and the others to the tail, both in their old order:
    // removing b and d from a, b, c, d gives a, c and b, d. The tail is then moved out, and
    // erase() drops its emptied pointers.
    const auto kept = std::stable_partition(
        m_nodeChildren.begin(), m_nodeChildren.end(),
        [&nodes](const auto& child) { return !containsObjectIdenticalTo(nodes, child.get()); });
    OwnedNodes removed(std::make_move_iterator(kept),
                       std::make_move_iterator(m_nodeChildren.end()));
    m_nodeChildren.erase(kept, m_nodeChildren.end());
    return removed;
}

TreeNode::OwnedNodes TreeNode::removeAllChild(bool recursive) {
    OwnedNodes detached;
    // Going backwards keeps the remaining indexes valid while children are removed.
    for (int i = numberOfChildren() - 1; i >= 0; --i) {
        TreeNode* child = m_nodeChildren[i].get();
        if (recursive) {
            // The returned nodes are dropped here, which destroys them.
            child->removeAllChild(true);
        }
        detached.push_back(removeChild(child));
    }
    std::ranges::reverse(detached);
    return detached;
}

std::unique_ptr<TreeNode> TreeNode::removeFromParent() {
    // Discarding the result destroys this very node. A parent that was only recorded does not list
    // the node, so the result is null and the link stays.
    return m_nodeParent != nullptr ? m_nodeParent->removeChild(this) : nullptr;
}

int TreeNode::indexOfChildIdenticalTo(const TreeNode* child) const {
    const auto found = std::ranges::find_if(
        m_nodeChildren, [child](const auto& owned) { return owned.get() == child; });
    return found == m_nodeChildren.end()
               ? -1
               : static_cast<int>(std::distance(m_nodeChildren.begin(), found));
}

TreeNode::NodeList TreeNode::children() const {
    NodeList snapshot;
    snapshot.reserve(m_nodeChildren.size());
    std::ranges::transform(m_nodeChildren, std::back_inserter(snapshot),
                           [](const auto& child) { return child.get(); });
    return snapshot;
}

TreeNode* TreeNode::firstChild() const {
    return m_nodeChildren.at(0).get();
}

TreeNode* TreeNode::lastChild() const {
    return m_nodeChildren.empty() ? nullptr : m_nodeChildren.back().get();
}

TreeNode* TreeNode::childAtIndex(int index) const {
    // A negative index wraps far past the end, where at() refuses it.
    return m_nodeChildren.at(static_cast<std::size_t>(index)).get();
}

bool TreeNode::isDescendantOfNode(const TreeNode* node) const {
    // Starting at this node makes it count as its own descendant; a null argument is never found.
    for (const TreeNode* ancestor = this; ancestor != nullptr; ancestor = ancestor->m_nodeParent) {
        if (ancestor == node) {
            return true;
        }
    }
    return false;
}

bool TreeNode::isDescendantOfNodeInArray(const NodeList& nodes) const {
    return std::ranges::any_of(nodes,
                               [this](const TreeNode* node) { return isDescendantOfNode(node); });
}

void TreeNode::recursiveSortChildren() {
    // Binary insertion sort: stable, and it stays inside the list even when compare() is not a
    // consistent order (a bare payload calls itself smaller than anything), where
    // std::stable_sort would be undefined.
    const auto less = [](const auto& a, const auto& b) { return a->compare(*b) < 0; };
    for (auto next = m_nodeChildren.begin(); next != m_nodeChildren.end(); ++next) {
        // Everything before next is already sorted. The search lands behind equal nodes, which
        // keeps their order, and the rotation shifts the larger ones right: b, d, a becomes a, b,
        // d.
        const auto place = std::upper_bound(m_nodeChildren.begin(), next, *next, less);
        std::rotate(place, next, std::next(next));
    }
    for (const auto& child : m_nodeChildren) {
        child->recursiveSortChildren();
    }
}

std::weak_ordering TreeNode::compare(const TreeNode& other) const {
    // This equivalence is not transitive: a node without a payload equals both a and b even when a
    // sorts before b.
    if (!m_nodeData || !other.m_nodeData) {
        return std::weak_ordering::equivalent;
    }
    return m_nodeData->compare(*other.m_nodeData);
}

QString TreeNode::description() const {
    return QLatin1Char('{') + (m_nodeData ? m_nodeData->description() : QString()) +
           QLatin1Char('}');
}

TreeNode::NodeList TreeNode::minimumNodeCoverFromNodesInArray(const NodeList& nodes) {
    NodeList cover;
    NodeList work = nodes;
    // The loop below reads each node's parent, so nulls must go first.
    std::erase(work, nullptr);
    while (!work.empty()) {
        TreeNode* node = work.front();
        work.erase(work.begin());
        // The climb goes to the topmost listed parent in an unbroken chain, dropping repeats of
        // the nodes it leaves: for b and its parent a, it ends at a.
        while (node->m_nodeParent != nullptr &&
               containsObjectIdenticalTo(work, node->m_nodeParent)) {
            std::erase(work, node);
            node = node->m_nodeParent;
        }
        // A node already in the cover also counts as its own descendant, so duplicates are not
        // added twice.
        if (!node->isDescendantOfNodeInArray(cover)) {
            // The climb above only follows parents that are in the list, so a node taken
            // earlier may lie below this one through a parent that is not.
            std::erase_if(
                cover, [node](const TreeNode* taken) { return taken->isDescendantOfNode(node); });
            // For root > a > b and the list b, root, b is taken first because a is not listed;
            // root then replaces it.
            cover.push_back(node);
        }
        // The climb may have ended at a node still in the list, which must not be handled again.
        std::erase(work, node);
    }
    return cover;
}
