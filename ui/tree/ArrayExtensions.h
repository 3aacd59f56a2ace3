#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

// Helpers for lists of object pointers (raw or owning), where "the same object" means the same
// address rather than equal contents.

// True when `array` holds `object` itself.
template <typename Array, typename T>
bool containsObjectIdenticalTo(const Array& array, const T* object) {
    return std::ranges::any_of(
        array, [object](const auto& element) { return std::to_address(element) == object; });
}

// Inserts `objects` at `index`, keeping their order: the first lands at `index`, the next at
// `index` + 1 and so on. An index past the end is a caller error. The objects are moved only
// once the insertion succeeds, so on a throw the caller still holds them.
template <typename T>
void insertObjectsFromArray(std::vector<T>& array, std::vector<T>&& objects, std::size_t index) {
    if (index > array.size()) {
        throw std::out_of_range("insertObjectsFromArray: index beyond the end");
    }
    array.insert(array.begin() + static_cast<std::ptrdiff_t>(index),
                 std::make_move_iterator(objects.begin()), std::make_move_iterator(objects.end()));
}
