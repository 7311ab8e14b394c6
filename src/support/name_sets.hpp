#pragma once

// Whole-text membership in a fixed list of names, as the rules compare
// file, directory and callee names: exact and case-sensitive.

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string_view>

namespace quorv::support {

inline bool is_one_of(std::string_view text, std::span<const std::string_view> names) {
    return std::ranges::find(names, text) != names.end();
}

inline bool is_one_of(std::string_view text, std::initializer_list<std::string_view> names) {
    return std::ranges::find(names, text) != names.end();
}

}  // namespace quorv::support
