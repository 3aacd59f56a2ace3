/*
 * Checks two helpers for vectors: a search that compares addresses, and an insertion of several
 * elements at an index. Both are tried with plain values or raw pointers and with unique_ptr
 * elements, where ownership matters.
 */
#include "ui/tree/ArrayExtensions.h"

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

TEST(ArrayExtensions, ContainsObjectIdenticalToIsByIdentity) {
    QString first("same");
    QString second("same");
    const std::vector<QString*> raw{&first};
    EXPECT_TRUE(containsObjectIdenticalTo(raw, &first));
    EXPECT_FALSE(containsObjectIdenticalTo(raw, &second)) << "equal is not identical";

    std::vector<std::unique_ptr<QString>> owned;
    // The search takes a raw pointer even when the vector holds unique_ptr, so a caller can ask
    // without giving up ownership.
    owned.push_back(std::make_unique<QString>("same"));
    EXPECT_TRUE(containsObjectIdenticalTo(owned, owned.front().get()));
    EXPECT_FALSE(containsObjectIdenticalTo(owned, &first));
    EXPECT_FALSE(containsObjectIdenticalTo(std::vector<QString*>{}, &first));
}

TEST(ArrayExtensions, InsertObjectsFromArrayKeepsOrder) {
    struct Case {
        std::size_t index;
        std::vector<int> expected;
    };
    // The indexes cover the front, the middle and the end; 3 equals the size and is still allowed.
    const Case cases[] = {
        {0, {7, 8, 9, 1, 2, 3}},
        {1, {1, 7, 8, 9, 2, 3}},
        {3, {1, 2, 3, 7, 8, 9}},
    };
    for (const Case& test : cases) {
        std::vector<int> array{1, 2, 3};
        insertObjectsFromArray(array, {7, 8, 9}, test.index);
        EXPECT_EQ(array, test.expected) << "index " << test.index;
    }
}

TEST(ArrayExtensions, InsertObjectsFromArrayBeyondTheEnd) {
    std::vector<std::unique_ptr<int>> array;
    array.push_back(std::make_unique<int>(1));
    std::vector<std::unique_ptr<int>> objects;
    objects.push_back(std::make_unique<int>(2));
    // Index 2 is past the size 1. std::move is just a cast, so the throw must come before anything
    // is taken out of objects, which the checks below confirm.
    EXPECT_THROW(insertObjectsFromArray(array, std::move(objects), 2), std::out_of_range);
    EXPECT_EQ(array.size(), 1u);
    ASSERT_EQ(objects.size(), 1u) << "the caller keeps what was not inserted";
    EXPECT_EQ(*objects.front(), 2);
}

}  // namespace
