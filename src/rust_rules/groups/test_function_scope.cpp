// Test functions live in test files or inline test modules, never at the
// top level of production code.

#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_syntax.hpp"

namespace quorv::rust_rules {

Findings check_test_function_scope(const FileGroupInput& input) {
    Findings findings;
    if (!input.file.syntax_tree) return findings;
    for (const Item& item : rust::syntax::items_of(input.file.syntax_tree->root()))
        if (is_test_function(item))
            findings.push_back(rust::new_rust_finding(
                name_line(item), "test function is outside a recognized Rust test scope", "RST002", input.file.path,
                "move it under tests/<area>/ or src/<domain>/tests/"));
    return findings;
}

}  // namespace quorv::rust_rules
