/*
 * Flattens a syntax tree into tokens in one forward walk over the pre-order records, without
 * recursion. Literals taken whole, comments and unselected statements are passed over by jumping
 * to their subtree end; other nodes are entered and their leaves give the tokens. Two stacks, one
 * of open annotations and one of open templates, hold what the walk is currently inside, and an
 * entry is popped when the index reaches its subtree end. The full stream and the stream of chosen
 * statements share this walk, so a statement gets the same tokens either way.
 */
#include "web/syntax/tokens.hpp"

#include <algorithm>

namespace quorv::web::syntax {

namespace {

bool is_annotation(NodeKind kind) {
    switch (kind) {
        case NodeKind::TypeAnnotation:
        case NodeKind::AssertsAnnotation:
        case NodeKind::TypePredicateAnnotation:
        case NodeKind::OmittingTypeAnnotation:
        case NodeKind::AddingTypeAnnotation:
        case NodeKind::OptingTypeAnnotation:
        case NodeKind::TypeParameters: return true;
        default: return false;
    }
}

TokenKind leaf_kind(const NodeRecord& r, std::string_view text) {
    // An unnamed leaf is judged by its first byte: `async` starts with a letter and is a keyword,
    // `=>` and `{` are punctuators, and an empty text counts as a punctuator.
    if ((r.flags & kNamed) == 0) {
        char first = text.empty() ? '\0' : text.front();
        bool word = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
        return word ? TokenKind::Keyword : TokenKind::Punctuator;
    }
    switch (r.kind) {
        case NodeKind::Identifier:
        case NodeKind::PropertyIdentifier:
        case NodeKind::ShorthandPropertyIdentifier:
        case NodeKind::ShorthandPropertyIdentifierPattern:
        case NodeKind::TypeIdentifier:
        case NodeKind::StatementIdentifier:
        case NodeKind::Undefined: return TokenKind::Identifier;
        case NodeKind::PrivatePropertyIdentifier: return TokenKind::PrivateName;
        case NodeKind::This:
        case NodeKind::ThisType:
        case NodeKind::Super:
        case NodeKind::True:
        case NodeKind::False:
        case NodeKind::Null:
        case NodeKind::Import: return TokenKind::Keyword;
        case NodeKind::Number: return TokenKind::Number;
        case NodeKind::JsxText: return TokenKind::JsxText;
        case NodeKind::OptionalChain: return TokenKind::Punctuator;
        default: return TokenKind::Other;
    }
}

// Every top-level statement's tokens, or only those of `statements` when it
// is given. At a top-level statement no annotation or template is open,
// so one left out changes nothing of the others.
std::vector<Token> collect_tokens(const SyntaxTree& tree, const std::span<const std::uint32_t>* statements) {
    std::vector<Token> tokens;
    const std::vector<NodeRecord>& records = tree.records();
    std::string_view text = tree.text();
    tokens.reserve(records.size() / 2);
    std::vector<std::uint32_t> annotations;  // subtree ends of the open annotations
    // Templates with substitutions being split into pieces.
    struct OpenTemplate {
        std::uint32_t subtree_end = 0;
        std::uint32_t end = 0;
        std::uint32_t piece_start = 0;
        bool head = true;
        bool annotated = false;
    };
    std::vector<OpenTemplate> templates;
    // Runs before the record at `at` is read, so the tail lands ahead of the token that follows
    // the template. The innermost template is at the back and closes first.
    auto close_templates = [&](std::uint32_t at) {
        while (!templates.empty() && templates.back().subtree_end <= at) {
            const OpenTemplate& t = templates.back();
            tokens.push_back({t.piece_start, t.end, TokenKind::TemplateTail, t.annotated});
            templates.pop_back();
        }
    };
    const std::uint32_t* next_kept = statements != nullptr ? statements->data() : nullptr;
    const std::uint32_t* const kept_end = statements != nullptr ? statements->data() + statements->size() : nullptr;
    // Record 0 is the root and gives no token; an empty tree skips the loop.
    for (std::uint32_t i = records.empty() ? 0 : 1; i < records.size();) {
        while (!annotations.empty() && annotations.back() <= i) annotations.pop_back();
        close_templates(i);
        const NodeRecord& r = records[i];
        // Statements and walk both ascend, so one forward pointer is enough, and an unsorted list
        // would lose entries. With {1, 40}, the top-level node at 20 moves the pointer on to 40
        // and is skipped with its subtree.
        if (statements != nullptr && r.parent == 0) {
            while (next_kept != kept_end && *next_kept < i) ++next_kept;
            if (next_kept == kept_end || *next_kept != i) {
                i = r.subtree_end;
                continue;
            }
        }
        if ((r.flags & (kExtra | kMissing)) != 0 || r.kind == NodeKind::HashBangLine ||
            r.kind == NodeKind::HtmlComment) {
            i = r.subtree_end;
            continue;
        }
        // An annotation at index 10 with subtree end 14 marks the records up to 13; the loop top
        // pops it at 14. With nested annotations, a non-empty stack is all that needs testing.
        if (is_annotation(r.kind)) annotations.push_back(r.subtree_end);
        bool annotated = !annotations.empty();
        NodeKind parent = r.parent == kNoNode ? NodeKind::Token : records[r.parent].kind;
        if (r.kind == NodeKind::String || r.kind == NodeKind::Regex) {
            tokens.push_back(
                {r.start, r.end, r.kind == NodeKind::String ? TokenKind::String : TokenKind::Regex, annotated});
            i = r.subtree_end;
            continue;
        }
        if (r.kind == NodeKind::TemplateString) {
            bool substituted = false;
            // Hops from one direct child to the next, without entering their subtrees.
            for (std::uint32_t c = i + 1; c < r.subtree_end; c = records[c].subtree_end) {
                if (records[c].kind == NodeKind::TemplateSubstitution) substituted = true;
            }
            if (!substituted) {
                tokens.push_back({r.start, r.end, TokenKind::Template, annotated});
                i = r.subtree_end;
                continue;
            }
            templates.push_back({r.subtree_end, r.end, r.start, true, annotated});
            ++i;
            continue;
        }
        if (r.kind == NodeKind::TemplateSubstitution && !templates.empty()) {
            // The piece before a substitution runs through its "${"; the
            // substitution's "}" starts the next piece.
            OpenTemplate& t = templates.back();
            // For a template `a${b}c` whose opening backquote is at byte 0, the substitution spans
            // [2, 6). The head is [0, 4), `b` follows as [4, 5), the next piece starts at 5, and
            // the tail is [5, 8). The min keeps the piece inside a substitution shorter than two
            // bytes.
            tokens.push_back({t.piece_start, std::min(r.start + 2, r.end),
                              t.head ? TokenKind::TemplateHead : TokenKind::TemplateMiddle, t.annotated});
            t.head = false;
            t.piece_start = r.end > r.start ? r.end - 1 : r.end;
            ++i;
            continue;
        }
        // Text and backquotes directly under a template, and the `${` and `}` of a substitution,
        // already lie within the template's pieces; a token for them here would cover the same
        // bytes twice.
        if (r.subtree_end == i + 1 && r.end > r.start) {
            bool piece_text = parent == NodeKind::TemplateString;
            bool delimiter = r.kind == NodeKind::Token && parent == NodeKind::TemplateSubstitution;
            if (!piece_text && !delimiter) {
                tokens.push_back({r.start, r.end, leaf_kind(r, text.substr(r.start, r.end - r.start)), annotated});
            }
        }
        ++i;
    }
    // A template that reaches the last record has no later index in the loop to close it, so its
    // tail is written here.
    close_templates(static_cast<std::uint32_t>(records.size()));
    return tokens;
}

}  // namespace

std::vector<Token> build_tokens(const SyntaxTree& tree) { return collect_tokens(tree, nullptr); }

// The pointer is non-null even for an empty span, so an empty selection gives no tokens rather
// than the whole stream.
std::vector<Token> build_statement_tokens(const SyntaxTree& tree, std::span<const std::uint32_t> statements) {
    return collect_tokens(tree, &statements);
}

}  // namespace quorv::web::syntax
