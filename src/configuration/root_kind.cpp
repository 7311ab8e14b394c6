/*
 * Converts root kinds to and from their wire names through one shared table, so both directions
 * agree.
 */
#include "configuration/root_kind.hpp"

#include <array>
#include <utility>

#include "support/wire_names.hpp"

namespace quorv::configuration {

namespace {

// A new kind needs a row here and a larger array size. Runtime is written as "root".
constexpr std::array<std::pair<RootKind, std::string_view>, 3> root_kind_names{{
    {RootKind::Runtime, "root"},
    {RootKind::Test, "test"},
    {RootKind::Tooling, "tooling"},
}};

}  // namespace

std::string_view root_kind_name(RootKind kind) { return support::wire_name(root_kind_names, kind); }

std::optional<RootKind> parse_root_kind(std::string_view name) {
    return support::parse_wire_name(root_kind_names, name);
}

}  // namespace quorv::configuration
