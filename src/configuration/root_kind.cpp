#include "configuration/root_kind.hpp"

#include <array>
#include <utility>

namespace quorv::configuration {

namespace {

constexpr std::array<std::pair<RootKind, std::string_view>, 3> root_kind_names{{
    {RootKind::Runtime, "root"},
    {RootKind::Test, "test"},
    {RootKind::Tooling, "tooling"},
}};

}  // namespace

std::string_view root_kind_name(RootKind kind) {
    for (const auto& [entry, name] : root_kind_names)
        if (entry == kind) return name;
    return "";
}

std::optional<RootKind> parse_root_kind(std::string_view name) {
    for (const auto& [entry, wire] : root_kind_names)
        if (wire == name) return entry;
    return std::nullopt;
}

}  // namespace quorv::configuration
