/*
 * Tests the tree node itself: inserting, removing and finding children, ancestry questions, node
 * covers, sorting, construction and description. A parent owns its children through unique_ptr,
 * while parent links and the fixture's named pointers do not own anything, so the tests follow
 * both who holds a node and where it hangs. Most of them change a small known tree and compare its
 * outline() before and after, which also reveals broken parent links. The sort tests build their
 * own trees, since they need equal names or payloads without a usable order.
 */
#include "ui/tree/TreeNode.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "tests/ui_tree/TreeTestSupport.h"
#include "ui/tree/SimpleTreeNode.h"

namespace {

// root(a(a1(a1x),a2),b,c), with a raw pointer to every node.
class TreeNodeTest : public ::testing::Test {
protected:
    // Some tests call this again inside a loop to start from a fresh tree. Assigning root destroys
    // the previous tree, so the named pointers must all be set again before they are used.
    void SetUp() override {
        root = group("root");
        a = adopt(root.get(), group("a"));
        a1 = adopt(a, group("a1"));
        a1x = adopt(a1, leaf("a1x"));
        a2 = adopt(a, leaf("a2"));
        b = adopt(root.get(), leaf("b"));
        c = adopt(root.get(), leaf("c"));
    }

    static TreeNode* adopt(TreeNode* parent, std::unique_ptr<TreeNode> child) {
        // Taken before the move, because child no longer holds the node once the parent has
        // accepted it.
        TreeNode* raw = child.get();
        parent->insertChild(std::move(child), parent->numberOfChildren());
        return raw;
    }

    std::unique_ptr<TreeNode> root;
    // Non-owning. They stay usable after a removal only while the test keeps the returned
    // unique_ptr alive.
    TreeNode *a, *a1, *a1x, *a2, *b, *c;
};

TEST_F(TreeNodeTest, FixtureShape) {
    EXPECT_EQ(outline(*root), "root(a(a1(a1x),a2),b,c)");
    EXPECT_EQ(root->nodeParent(), nullptr);
}

// The index is the position the new child will have, so with three children 3 is valid and
// appends.
TEST_F(TreeNodeTest, InsertChildAtEachPlace) {
    struct Case {
        int index;
        QString expected;
    };
    const Case cases[] = {
        {0, "root(n,a(a1(a1x),a2),b,c)"},
        {1, "root(a(a1(a1x),a2),n,b,c)"},
        {3, "root(a(a1(a1x),a2),b,c,n)"},
    };
    for (const Case& test : cases) {
        SetUp();
        root->insertChild(leaf("n"), test.index);
        EXPECT_EQ(outline(*root), test.expected) << "index " << test.index;
    }
}

// The block goes in as a whole: x, y and z take positions 1 to 3, and b moves from 1 to 4. A
// missing parent link would show as "!" in the outline.
TEST_F(TreeNodeTest, InsertChildrenKeepsOrderAndLinksEach) {
    TreeNode::OwnedNodes fresh;
    fresh.push_back(leaf("x"));
    fresh.push_back(group("y"));
    fresh.push_back(leaf("z"));
    root->insertChildren(std::move(fresh), 1);
    EXPECT_EQ(outline(*root), "root(a(a1(a1x),a2),x,y(),z,b,c)");
}

TEST_F(TreeNodeTest, InsertOutOfRangeChangesNothing) {
    // With three children, 4 is the first index past the append position. The two extreme values
    // catch range checks that overflow while calculating.
    for (const int index : {-1, 4, INT_MIN, INT_MAX}) {
        auto child = leaf("n");
        // std::move only casts, so the child is still here afterwards if the callee throws before
        // taking it. The range check therefore has to come before any transfer of ownership.
        EXPECT_THROW(root->insertChild(std::move(child), index), std::out_of_range) << index;
        EXPECT_NE(child, nullptr) << "the caller keeps the rejected child";
        TreeNode::OwnedNodes several;
        several.push_back(leaf("m"));
        EXPECT_THROW(root->insertChildren(std::move(several), index), std::out_of_range) << index;
        // The same promise for a list: it must not be emptied, not even partly, when the index is
        // rejected.
        EXPECT_EQ(several.size(), 1u);
    }
    EXPECT_EQ(outline(*root), "root(a(a1(a1x),a2),b,c)");
}

TEST_F(TreeNodeTest, InsertRejectsNullAndOwnAncestor) {
    EXPECT_THROW(root->insertChild(nullptr, 0), std::invalid_argument);
    // The root placed under its own grandchild would own itself.
    EXPECT_THROW(a1->insertChild(std::move(root), 0), std::invalid_argument);
    // Stops the test here if ownership was lost, since the next line dereferences root.
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(outline(*root), "root(a(a1(a1x),a2),b,c)");
}

// The removed node keeps its own children and loses only the link to its parent. That cuts the
// ancestry of the deeper nodes too: a1x no longer reaches root.
TEST_F(TreeNodeTest, RemoveChildHandsBackTheSubtree) {
    std::unique_ptr<TreeNode> removed = root->removeChild(a);
    ASSERT_EQ(removed.get(), a);
    EXPECT_EQ(a->nodeParent(), nullptr);
    EXPECT_EQ(outline(*a), "a(a1(a1x),a2)");
    EXPECT_EQ(outline(*root), "root(b,c)");
    EXPECT_FALSE(a1x->isDescendantOfNode(root.get()));
}

TEST_F(TreeNodeTest, RemoveChildOfANonChildDoesNothing) {
    EXPECT_EQ(root->removeChild(a1), nullptr);  // a grandchild
    EXPECT_EQ(root->removeChild(nullptr), nullptr);
    EXPECT_EQ(root->removeChild(root.get()), nullptr);
    // A node without a parent has nobody to hand it over, so the result is null and the tree stays
    // as it is.
    EXPECT_EQ(root->removeFromParent(), nullptr);
    EXPECT_EQ(outline(*root), "root(a(a1(a1x),a2),b,c)");
}

TEST_F(TreeNodeTest, RemoveFromParent) {
    std::unique_ptr<TreeNode> removed = a1x->removeFromParent();
    EXPECT_EQ(removed.get(), a1x);
    EXPECT_EQ(a1x->nodeParent(), nullptr);
    EXPECT_EQ(outline(*root), "root(a(a1(),a2),b,c)");
}

// In both modes the list returned holds just the three direct children, in their old order. The
// flag decides whether those children are emptied as well: a comes back as "a()" with it and with
// its whole subtree without it.
TEST_F(TreeNodeTest, RemoveAllChild) {
    struct Case {
        bool recursive;
        QString detachedA;
    };
    for (const Case& test : {Case{true, "a()"}, Case{false, "a(a1(a1x),a2)"}}) {
        // The previous pass left root empty and its detached nodes were destroyed at the end of
        // the loop body, so a, b and c need new nodes.
        SetUp();
        TreeNode::OwnedNodes detached = root->removeAllChild(test.recursive);
        EXPECT_EQ(root->numberOfChildren(), 0);
        ASSERT_EQ(detached.size(), 3u);
        EXPECT_EQ(detached[0].get(), a);
        EXPECT_EQ(detached[1].get(), b);
        EXPECT_EQ(detached[2].get(), c);
        for (const auto& node : detached) {
            EXPECT_EQ(node->nodeParent(), nullptr);
        }
        EXPECT_EQ(outline(*a), test.detachedA) << "recursive " << test.recursive;
    }
}

// The lookup compares addresses. The stranger is named like the child a and still gives -1, and so
// does a1, which is in the tree but not a direct child.
TEST_F(TreeNodeTest, IndexOfChildIsByIdentity) {
    // Two children with equal payloads are still two different children.
    TreeNode* twin = adopt(root.get(), leaf("b"));
    auto stranger = leaf("a");
    EXPECT_EQ(root->indexOfChild(b), 1);
    EXPECT_EQ(root->indexOfChild(twin), 3);
    EXPECT_EQ(root->indexOfChildIdenticalTo(twin), 3);
    EXPECT_EQ(root->indexOfChild(stranger.get()), -1);
    EXPECT_EQ(root->indexOfChild(a1), -1);
    EXPECT_EQ(root->removeChild(twin)->nodeParent(), nullptr);
    // Had the removal gone by name, the first b would have left and the outline would end in
    // "c,b".
    EXPECT_EQ(outline(*root), "root(a(a1(a1x),a2),b,c)");
}

TEST_F(TreeNodeTest, ChildrenIsASnapshot) {
    const TreeNode::NodeList before = root->children();
    root->insertChild(leaf("n"), 0);
    // The result is dropped, which destroys c. The snapshot still holds its address, so the check
    // below compares pointers and must not look into the nodes.
    root->removeChild(c);
    EXPECT_EQ(before, (TreeNode::NodeList{a, b, c}));
}

TEST_F(TreeNodeTest, ChildAccessOutOfRange) {
    EXPECT_EQ(root->firstChild(), a);
    EXPECT_EQ(root->lastChild(), c);
    EXPECT_EQ(root->childAtIndex(2), c);
    for (const int index : {-1, 3, INT_MIN, INT_MAX}) {
        EXPECT_THROW(root->childAtIndex(index), std::out_of_range) << index;
    }
    // The two ends differ on a node without children: asking for the first child throws, asking
    // for the last returns null. Callers cannot treat them alike.
    EXPECT_THROW(b->firstChild(), std::out_of_range);
    EXPECT_EQ(b->lastChild(), nullptr);
}

// A node counts as its own descendant, and a null ancestor gives false. The array form is true as
// soon as one entry qualifies: for {b, a} it is a that contains a1x.
TEST_F(TreeNodeTest, IsDescendantOfNode) {
    struct Case {
        const TreeNode* node;
        const TreeNode* of;
        bool expected;
    };
    const Case cases[] = {
        {a1x, a1x, true}, {a1x, a1, true}, {a1x, root.get(), true}, {a1x, a2, false},
        {a, a1x, false},  {b, a, false},   {a, nullptr, false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(test.node->isDescendantOfNode(test.of), test.expected)
            << outline(*test.node).toStdString() << " of "
            << (test.of ? outline(*test.of).toStdString() : "none");
    }
    EXPECT_TRUE(a1x->isDescendantOfNodeInArray({b, a}));
    EXPECT_FALSE(a1x->isDescendantOfNodeInArray({b, c, a2}));
    EXPECT_FALSE(a1x->isDescendantOfNodeInArray({}));
}

// The cover drops nodes that lie below another listed node and repeats of the same node; the rest
// keep the order of the input. In {a1x, b, a2, a} the first and third are under a, which leaves
// {b, a}, although a comes last in the list.
TEST_F(TreeNodeTest, MinimumNodeCover) {
    struct Case {
        const char* what;
        TreeNode::NodeList nodes;
        TreeNode::NodeList expected;
    };
    const Case cases[] = {
        {"node with child and grandchild", {a, a1, a1x}, {a}},
        {"the same, deepest first", {a1x, a1, a}, {a}},
        {"siblings without their parent", {b, c}, {b, c}},
        {"nothing", {}, {}},
        {"one node twice", {b, b}, {b}},
        {"ancestor reached past a missing parent", {a1x, root.get()}, {root.get()}},
        {"deeper mix", {a1x, b, a2, a}, {b, a}},
        {"disjoint subtrees", {a1x, a2, c}, {a1x, a2, c}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(TreeNode::minimumNodeCoverFromNodesInArray(test.nodes), test.expected)
            << test.what;
    }
}

// The group a and the leaf a have equal names, so they keep their input order and the group stays
// in front. The nested level gives Y, y, z because capitals sort before small letters.
TEST(TreeNodeSort, SortsEveryLevelByName) {
    auto root = SimpleTreeNode::treeFromDictionary(
        {{"Group", "root"},
         {"Entries",
          QVariantList{"b", QVariantMap{{"Group", "a"}, {"Entries", QStringList{"z", "Y", "y"}}},
                       "B", "a"}}});
    root->recursiveSortChildren();
    EXPECT_EQ(outline(*root), "root(B,a(Y,y,z),a,b)");
}

TEST(TreeNodeSort, IsStable) {
    // Enough equal names that an unstable sort would show; the slot id records the old order.
    const QString names[] = {"x", "w", "x", "a", "w"};
    auto root = group("root");
    for (std::uint32_t slot = 0; slot < 40; ++slot) {
        // Appending makes the slot number equal to the starting position, so rising slots within
        // one name prove that the order was kept. The name x, for example, starts at slots 0, 2, 5
        // and 7.
        root->insertChild(
            TreeNode::treeNodeWithData(SimpleNodeData::leafDataWithCert(names[slot % 5], slot, 0)),
            root->numberOfChildren());
    }
    root->recursiveSortChildren();
    const TreeNode::NodeList sorted = root->children();
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        // The cast needs no check because the loop above gave every child a SimpleNodeData.
        const auto* before = static_cast<const SimpleNodeData*>(sorted[i - 1]->nodeData());
        const auto* after = static_cast<const SimpleNodeData*>(sorted[i]->nodeData());
        ASSERT_TRUE(before->name() < after->name() ||
                    (before->name() == after->name() && before->getSlotID() < after->getSlotID()))
            << "at " << i;
    }
}

TEST(TreeNodeSort, SurvivesPayloadsWithoutAnOrder) {
    // Bare payloads call themselves smaller than anything and nodes without a payload equal to
    // anything; the sort must still keep every child exactly once.
    auto root = group("root");
    TreeNode::NodeList inserted;
    for (int i = 0; i < 40; ++i) {
        std::unique_ptr<TreeNodeData> data;
        // Of the 40 nodes 14 get a bare payload, 13 a name and 13 no payload, so the comparisons
        // meet all pairings of the three kinds.
        if (i % 3 == 0) {
            data = std::make_unique<TreeNodeData>();
        } else if (i % 3 == 1) {
            data = SimpleNodeData::leafDataWithName(QString::number(40 - i));
        }
        auto child = std::make_unique<TreeNode>(std::move(data));
        inserted.push_back(child.get());
        root->insertChild(std::move(child), 0);
    }
    root->recursiveSortChildren();
    TreeNode::NodeList sorted = root->children();
    // Both lists are ordered by address, so they are compared as sets: a lost or doubled child
    // fails the test, while the order the sort chose does not matter.
    std::ranges::sort(sorted);
    std::ranges::sort(inserted);
    EXPECT_EQ(sorted, inserted);
}

TEST(TreeNodeConstruction, AdoptsGivenChildren) {
    TreeNode::OwnedNodes children;
    children.push_back(leaf("x"));
    children.push_back(leaf("y"));
    // The constructor has to point the parent link of the given children at the new node;
    // otherwise the outline would read "n(x!,y!)".
    TreeNode node(SimpleNodeData::groupDataWithName("n"), nullptr, std::move(children));
    EXPECT_EQ(outline(node), "n(x,y)");
    EXPECT_EQ(node.removeAllChild(false).size(), 2u);
    EXPECT_EQ(node.numberOfChildren(), 0);
}

// This static function makes a plain TreeNode even when called through the derived class, unlike
// treeFromDictionary, whose nodes are all of the derived type.
TEST(TreeNodeConstruction, TreeNodeWithDataMakesABaseNode) {
    auto node = SimpleTreeNode::treeNodeWithData(SimpleNodeData::leafDataWithName("x"));
    EXPECT_EQ(dynamic_cast<SimpleTreeNode*>(node.get()), nullptr);
    EXPECT_EQ(node->nodeParent(), nullptr);
    EXPECT_EQ(node->numberOfChildren(), 0);
}

// A missing payload leaves the braces empty, while a bare payload is described by its class name.
TEST(TreeNodeDescription, WrapsThePayloadDescription) {
    EXPECT_EQ(leaf("x")->description(), "{x}");
    EXPECT_EQ(TreeNode(nullptr).description(), "{}");
    EXPECT_EQ(TreeNode(std::make_unique<TreeNodeData>()).description(), "{TreeNodeData}");
}

}  // namespace
