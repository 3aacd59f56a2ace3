#pragma once

#include <QString>
#include <compare>

// Payload of a tree node. Subclasses carry what the node stands for.
class TreeNodeData {
public:
    TreeNodeData() = default;
    TreeNodeData(const TreeNodeData&) = delete;
    TreeNodeData& operator=(const TreeNodeData&) = delete;
    virtual ~TreeNodeData();

    // Order against another payload; a bare payload has nothing to order by and always sorts
    // before the other one.
    virtual std::weak_ordering compare(const TreeNodeData& other) const;
    virtual QString description() const;
};
