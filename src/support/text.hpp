#pragma once

// Small text helpers shared by every component: joining lists for messages
// and reports.

#include <string>
#include <string_view>
#include <vector>

namespace quorv::support {

// `items` with `separator` between each pair; empty for an empty list.
template <class Items>
std::string join(const Items& items, std::string_view separator) {
    std::string out;
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += separator;
        out += item;
        first = false;
    }
    return out;
}

}  // namespace quorv::support
