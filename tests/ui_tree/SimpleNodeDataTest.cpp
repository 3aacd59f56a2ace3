/*
 * Exercises the payload object that a tree node carries, without building a tree. The tests are
 * table driven: a row holds the input and the expected reading, and one loop runs the rows through
 * the same checks. They cover what the factories fill in, how a serial and a label are joined into
 * a name, how two payloads are ordered, and which fields the setters change. The ordering checks
 * matter beyond this type, because sorting a tree compares the payloads of its nodes.
 */
#include "ui/tree/SimpleNodeData.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/ui_tree/TreeTestSupport.h"

namespace {

// A field that a factory takes no argument for reads as zero, and the description is the name
// again. The slot 0xFFFFFFFF and the certificate index -1 must come back unchanged, so neither
// value may be treated as "not set".
TEST(SimpleNodeData, Factories) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<SimpleNodeData>()> make;
        QString name;
        bool isLeaf;
        std::uint32_t slotID;
        std::int32_t tokenIndex;
        std::int32_t certIndex;
    };
    const Case cases[] = {
        {"plain leaf", [] { return std::make_unique<SimpleNodeData>("n", true); }, "n", true, 0, 0,
         0},
        {"group by name", [] { return SimpleNodeData::groupDataWithName("g"); }, "g", false, 0, 0,
         0},
        {"leaf by name", [] { return SimpleNodeData::leafDataWithName("l"); }, "l", true, 0, 0, 0},
        {"key", [] { return SimpleNodeData::groupDataWithToken("K", 0xFFFFFFFFu, 7); }, "K", false,
         0xFFFFFFFFu, 7, 0},
        {"key with label", [] { return SimpleNodeData::groupDataWithToken("123", "Bank", 5, 2); },
         "SN:123  LABEL:Bank", false, 5, 2, 0},
        {"certificate", [] { return SimpleNodeData::leafDataWithCert("CN", 9, -1); }, "CN", true, 9,
         0, -1},
    };
    for (const Case& test : cases) {
        const auto data = test.make();
        SCOPED_TRACE(test.what);
        EXPECT_EQ(data->name(), test.name);
        EXPECT_EQ(data->description(), test.name);
        EXPECT_EQ(data->isLeaf(), test.isLeaf);
        EXPECT_EQ(data->isGroup(), !test.isLeaf);
        EXPECT_EQ(data->isExpandable(), !test.isLeaf);
        EXPECT_TRUE(data->iconRep().isNull());
        EXPECT_EQ(data->getSlotID(), test.slotID);
        EXPECT_EQ(data->getTokenIndex(), test.tokenIndex);
        EXPECT_EQ(data->getCertIndex(), test.certIndex);
    }
}

// Filling a pattern with one QString::arg call after another would fail here: "S%2N" put in first
// would have its own "%2" replaced by the label in the second call, giving "SN:SL%1N" at the
// front.
TEST(SimpleNodeData, SerialAndLabelFormat) {
    struct Case {
        QString serial;
        QString label;
        QString expected;
    };
    const Case cases[] = {
        {"A", "B", "SN:A  LABEL:B"},
        {"", "", "SN:  LABEL:"},
        // Texts that look like placeholders are taken literally.
        {"%1", "%2", "SN:%1  LABEL:%2"},
        {"S%2N", "L%1", "SN:S%2N  LABEL:L%1"},
        {"%%", "%@", "SN:%%  LABEL:%@"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(SimpleNodeData::groupDataWithToken(test.serial, test.label, 1, 0)->name(),
                  test.expected);
    }
}

// Names compare by character code, so "B" (0x42) comes before "a" (0x61), and "a" comes after "A"
// (0x41).
TEST(SimpleNodeData, CompareIsCaseSensitiveByName) {
    struct Case {
        QString left;
        QString right;
        std::weak_ordering expected;
    };
    const Case cases[] = {
        {"a", "b", std::weak_ordering::less},       {"b", "a", std::weak_ordering::greater},
        {"a", "a", std::weak_ordering::equivalent}, {"B", "a", std::weak_ordering::less},
        {"a", "A", std::weak_ordering::greater},    {"", "a", std::weak_ordering::less},
    };
    for (const Case& test : cases) {
        const auto left = SimpleNodeData::leafDataWithName(test.left);
        // The other fields play no part.
        const auto right = SimpleNodeData::groupDataWithToken(test.right, 3, 4);
        EXPECT_EQ(left->compare(*right), test.expected)
            << test.left.toStdString() << " vs " << test.right.toStdString();
    }
}

TEST(SimpleNodeData, CompareWithABarePayload) {
    const TreeNodeData bare;
    EXPECT_EQ(bare.compare(*SimpleNodeData::leafDataWithName("a")), std::weak_ordering::less);
    // Even against itself a bare payload answers less, so its compare is no valid ordering and a
    // sort must not rely on it.
    EXPECT_EQ(bare.compare(bare), std::weak_ordering::less);
    // A bare payload has no name: it sorts like an empty one.
    EXPECT_EQ(SimpleNodeData::leafDataWithName("a")->compare(bare), std::weak_ordering::greater);
    EXPECT_EQ(SimpleNodeData::leafDataWithName("")->compare(bare), std::weak_ordering::equivalent);
}

TEST(SimpleNodeData, Setters) {
    SimpleNodeData data("old", true);
    data.setName("new");
    QImage icon(4, 4, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    data.setIconRep(icon);
    // Changes the leaf flag alone; the expandable flag keeps the false it got when the object was
    // constructed as a leaf.
    data.setIsLeaf(false);
    EXPECT_EQ(data.name(), "new");
    EXPECT_EQ(data.iconRep(), icon);
    EXPECT_TRUE(data.isGroup());
    EXPECT_FALSE(data.isExpandable()) << "only the initialisers tie it to the leaf flag";
}

}  // namespace
