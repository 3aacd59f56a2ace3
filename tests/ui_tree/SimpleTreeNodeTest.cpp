/*
 * Checks that nested QVariantMap descriptions become trees: the "Group" value names a node and the
 * "Entries" list supplies its children in order, with a map in that list becoming a subgroup. Most
 * results are compared through outline(), which also marks a child whose parent link is wrong, so
 * one string covers names, order, nesting and links.
 */
#include "ui/tree/SimpleTreeNode.h"

#include <gtest/gtest.h>

#include "tests/ui_tree/TreeTestSupport.h"

namespace {

TEST(SimpleTreeNode, EmptyDictionaryIsAnUnnamedGroup) {
    const auto root = SimpleTreeNode::treeFromDictionary({});
    const auto* data = dynamic_cast<const SimpleNodeData*>(root->nodeData());
    ASSERT_NE(data, nullptr);
    // The name must be null and not merely empty, a difference QString keeps and that a plain
    // comparison with "" would hide.
    EXPECT_TRUE(data->name().isNull());
    EXPECT_TRUE(data->isGroup());
    EXPECT_EQ(root->numberOfChildren(), 0);
    EXPECT_EQ(root->nodeParent(), nullptr);
}

TEST(SimpleTreeNode, BuildsFromDictionaries) {
    struct Case {
        const char* what;
        QVariantMap dictionary;
        QString expected;
    };
    const QVariantMap keyA{{"Group", "keyA"}, {"Entries", QVariantList{"c1", "c2"}}};
    // A missing key is no error: without "Group" the name is blank, and without "Entries" there
    // are no children, so an empty map in the list still yields a node, shown as "()".
    const Case cases[] = {
        {"group only", {{"Group", "g"}}, "g()"},
        {"entries without a group", {{"Entries", QVariantList{"x"}}}, "(x)"},
        {"mixed texts and dictionaries in order",
         {{"Group", "Keys"}, {"Entries", QVariantList{"first", keyA, "last", QVariantMap{}}}},
         "Keys(first,keyA(c1,c2),last,())"},
        {"nested",
         {{"Group", "r"},
          {"Entries", QVariantList{QVariantMap{{"Group", "s"}, {"Entries", QVariantList{keyA}}}}}},
         "r(s(keyA(c1,c2)))"},
        {"entries as a string list",
         {{"Group", "g"}, {"Entries", QStringList{"p", "q"}}},
         "g(p,q)"},
        {"numbers become names", {{"Group", 7}, {"Entries", QVariantList{1, 2.5}}}, "7(1,2.5)"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(outline(*SimpleTreeNode::treeFromDictionary(test.dictionary)), test.expected)
            << test.what;
    }
}

// The builder has to create the derived type at each depth, for texts as well as for maps; a base
// node at any of these places would make the cast return null.
TEST(SimpleTreeNode, EveryBuiltNodeIsASimpleTreeNode) {
    const auto root = SimpleTreeNode::treeFromDictionary(
        {{"Entries", QVariantList{"leaf", QVariantMap{{"Entries", QVariantList{"deep"}}}}}});
    EXPECT_NE(dynamic_cast<SimpleTreeNode*>(root->childAtIndex(0)), nullptr);
    EXPECT_NE(dynamic_cast<SimpleTreeNode*>(root->childAtIndex(1)), nullptr);
    EXPECT_NE(dynamic_cast<SimpleTreeNode*>(root->childAtIndex(1)->firstChild()), nullptr);
}

}  // namespace
