/*
 * Supplies the payload defaults subclasses may override: a fixed order and a fixed description.
 */
#include "ui/tree/TreeNodeData.h"

TreeNodeData::~TreeNodeData() = default;

std::weak_ordering TreeNodeData::compare(const TreeNodeData& /*other*/) const {
    return std::weak_ordering::less;
}

QString TreeNodeData::description() const {
    return QStringLiteral("TreeNodeData");
}
