// A source the parser refused: reported once, after the groups that read its
// text, in place of every group that needs its tree.

#include <fmt/format.h>

#include "rust_rules/groups/rule_groups.hpp"

namespace quorv::rust_rules {

Findings check_unparsed_source(const FileGroupInput& input) {
    const rust::RustSourceFile& file = input.file;
    if (file.syntax_tree) return {};
    std::optional<std::uint64_t> line;
    std::string detail = "unknown parser failure";
    if (file.parse_error) {
        line = file.parse_error->line;
        detail = file.parse_error->message;
    }
    Findings findings;
    findings.push_back(rust::new_rust_finding(line, fmt::format("cannot parse Rust source: {}", detail), "RSH902",
                                              file.path, "fix the syntax error before checking structure"));
    return findings;
}

}  // namespace quorv::rust_rules
