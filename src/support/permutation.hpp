#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace quorv::support {

// Moves each item to its place along the cycles of `order` (place i takes
// the item at order[i]), leaving `order` the identity. For large items a
// sorted copy would cost as many fresh pages as the items fill, dearer than
// the moves.
template <class Item>
void permute_in_place(std::vector<Item>& items, std::vector<std::size_t>& order) {
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        Item held = std::move(items[start]);
        std::size_t place = start;
        while (order[place] != start) {
            const std::size_t from = order[place];
            items[place] = std::move(items[from]);
            order[place] = place;
            place = from;
        }
        items[place] = std::move(held);
        order[place] = place;
    }
}

}  // namespace quorv::support
