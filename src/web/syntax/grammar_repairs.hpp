#pragma once
// Valid TypeScript and JavaScript that the grammars refuse, rewritten into
// forms they accept before a second parse. A rewrite either replaces bytes
// by as many others, or inserts text; the tree of the rewritten copy is read
// back in positions of the original text, without the inserted nodes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/syntax/parse.hpp"

namespace quorv::web::syntax {

struct RepairedText {
    struct Insertion {
        std::uint32_t at = 0;  // offset in the rewritten text
        std::uint32_t length = 0;
        std::uint32_t before = 0;  // the length of all earlier insertions
    };
    std::string text;
    std::vector<Insertion> insertions;           // ascending
    std::vector<std::uint32_t> attribute_names;  // ascending: reserved words renamed as JSX attribute names

    // The offset in the original text of offset `at` of the rewritten one;
    // inside an insertion, the place it was inserted at.
    std::uint32_t original_offset(std::uint32_t at, bool is_end) const;
    // Whether the non-empty range [start, end) lies within one insertion.
    bool inside_insertion(std::uint32_t start, std::uint32_t end) const;
};

// The rewritten copy, or nothing when no known gap occurs in the text.
// Malformed \u and \x escapes are rewritten too (a tagged template may hold
// them); `malformed_escapes` refuses them in every other literal of the tree
// read from the copy.
std::optional<RepairedText> repair_grammar_gaps(std::string_view text, bool javascript);
std::vector<Diagnostic> malformed_escapes(const SyntaxTree& tree);
// A reserved word renamed for the grammar as a JSX attribute name but read
// as something else (`x\nclass = "a"`) is refused as written.
std::vector<Diagnostic> misplaced_attribute_names(const SyntaxTree& tree, const RepairedText& repaired);

}  // namespace quorv::web::syntax
