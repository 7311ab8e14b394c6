#pragma once

// A closed vocabulary's one table from each enum value to its wire name,
// read both ways.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace quorv::support {

template <class Enum, std::size_t N>
using WireNames = std::array<std::pair<Enum, std::string_view>, N>;

// "" for a value the table leaves out.
template <class Enum, std::size_t N>
constexpr std::string_view wire_name(const WireNames<Enum, N>& table, Enum value) {
    for (const auto& [entry, name] : table)
        if (entry == value) return name;
    return "";
}

template <class Enum, std::size_t N>
constexpr std::optional<Enum> parse_wire_name(const WireNames<Enum, N>& table, std::string_view name) {
    for (const auto& [entry, wire] : table)
        if (wire == name) return entry;
    return std::nullopt;
}

}  // namespace quorv::support
