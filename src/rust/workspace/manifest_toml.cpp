/*
 * Turns manifest text into a TOML table, and one dependency value into a flat record, with
 * failures returned as values.
 */
#include "rust/workspace/manifest_toml.hpp"

#include <fmt/format.h>

namespace quorv::rust {
namespace {

std::optional<std::string> text_of(const toml::node* node) {
    if (node == nullptr || !node->is_string()) return std::nullopt;
    return node->as_string()->get();
}

}  // namespace

std::optional<DependencyDeclaration> read_dependency_declaration(std::string key, const toml::node& value) {
    const toml::table* table = value.as_table();
    // A bare string such as `"1.2"` is the version itself, with both flags false and no path.
    if (table == nullptr) {
        if (!value.is_string()) return std::nullopt;
        return DependencyDeclaration{std::move(key), text_of(&value), false, false, std::nullopt};
    }
    // `git` and `rev` record only that the key is present, whatever its value; a `version` or
    // `path` that is not a string reads as absent.
    return DependencyDeclaration{std::move(key), text_of(table->get("version")), table->contains("git"),
                                 table->contains("rev"), text_of(table->get("path"))};
}

support::Result<toml::table> parse_manifest_toml(std::string_view text) {
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& error) {
        const auto& begin = error.source().begin;
        return support::fail(fmt::format("{} at line {} column {}", error.description(), begin.line, begin.column));
    }
}

}  // namespace quorv::rust
