// A recursive-descent parser of Rust 2015 to 2024 that builds the tree
// bottom-up: each parse step pushes the node it made onto a stack, and a
// node is made from the entries its step pushed. Comments are placed at the
// making of the node that takes the tokens on both sides of them.

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "rust/syntax/parse_tree.hpp"
#include "rust/syntax/source_lexer.hpp"
#include "rust/syntax/tree_storage.hpp"
#include "support/unicode.hpp"

namespace quorv::rust::syntax {
namespace {

// Turns the tokens of one Rust source into a ParsedTree by recursive descent. A parse step notes
// the stack height with mark(), pushes the ids of the nodes it makes, and calls finish(), which
// replaces the entries above the mark by one parent; set_field() labels the entry on top before
// that happens. The token position, the stack, the nesting depth and the arrays of records, child
// ids and token spans are shared by the steps, and restore() rewinds them together. Errors travel
// as a thrown Failure, which parse_rust_tree turns into its returned error. Lexing has to come
// first, and the token list has to close with an End token.
constexpr std::array<std::string_view, 17> primitive_types{"u8",  "i8",  "u16",  "i16",  "u32",   "i32",
                                                           "u64", "i64", "u128", "i128", "isize", "usize",
                                                           "f32", "f64", "bool", "str",  "char"};

// Words that never stand for a name.
constexpr std::array<std::string_view, 38> strict_keywords{
    "as",   "break",  "const",  "continue", "crate", "else",   "enum",   "extern", "false", "fn",
    "for",  "if",     "impl",   "in",       "let",   "loop",   "match",  "mod",    "move",  "mut",
    "pub",  "ref",    "return", "self",     "Self",  "static", "struct", "super",  "trait", "true",
    "type", "unsafe", "use",    "where",    "while", "async",  "await",  "dyn"};

// The words a token tree shows as anonymous tokens.
constexpr std::array<std::string_view, 31> token_tree_keywords{
    "as",   "async", "await",  "break", "const", "continue", "default", "enum",        "fn",     "for",    "gen",
    "if",   "impl",  "let",    "loop",  "match", "mod",      "pub",     "return",      "static", "struct", "trait",
    "type", "union", "unsafe", "use",   "where", "while",    "_",       "macro_rules", "yield"};

// Punctuation a token tree joins into one token, longest first.
constexpr std::array<std::string_view, 20> joined_punctuation{"<<=", ">>=", "...", "..=", "::", "->", "=>",
                                                              "==",  "!=",  ">=",  "<=",  "&&", "||", "+=",
                                                              "-=",  "*=",  "/=",  "%=",  "^=", "&="};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Thrown by the parse steps and caught in two places: parse_rust_tree turns it into the returned
// error, and parameter() takes it as a sign that the text is no pattern and reads it again as a
// type. The offset counts bytes from the start of the source.
struct Failure {
    std::string message;
    std::uint32_t offset;
};

// Groups of operators that are parsed alike, not single operators: Compare stands for `==`, `<`
// and `>=` among others, and Compound for the assignments such as `+=` and `<<=`. None means that
// the token at hand continues no expression. The spelling itself is kept by the operator's own
// token node.
enum class Binary : std::uint8_t {
    None,
    Assign,
    Compound,
    Range,
    Or,
    And,
    Compare,
    BitOr,
    BitXor,
    BitAnd,
    Shift,
    Add,
    Mul,
    Cast
};

// A higher number binds tighter. In `a + b * c` the right side of `+` (10) is read with a minimum
// of 11, so `*` (11) still joins it; in `a * b + c` the right side of `*` is read with 12, so `+`
// stops there and takes the whole product as its left side. None gives -1, which is below every
// minimum in use and ends the operator loop.
int precedence(Binary op) {
    switch (op) {
        case Binary::None: return -1;
        // Both kinds of assignment share one level and read their right side with a minimum of 1,
        // so they group to the right: `a = b = c` becomes `a = (b = c)`.
        case Binary::Assign:
        case Binary::Compound: return 1;
        case Binary::Range: return 2;
        case Binary::Or: return 3;
        case Binary::And: return 4;
        case Binary::Compare: return 5;
        case Binary::BitOr: return 6;
        case Binary::BitXor: return 7;
        case Binary::BitAnd: return 8;
        case Binary::Shift: return 9;
        case Binary::Add: return 10;
        case Binary::Mul: return 11;
        case Binary::Cast: return 12;
    }
    return -1;
}

// One above Cast, the tightest binary operator, so an operand read with this minimum takes prefix
// and postfix forms but no binary operator. `-a as T` is therefore `(-a) as T`, while `-a.b()`
// negates the result of the call. It has to stay above every value precedence() returns.
constexpr int unary_precedence = 13;

struct Operator {
    Binary kind = Binary::None;
    // Passed to token_leaf as a number of tokens. Punctuation is matched one character per token,
    // so `<<=` counts 3; `as` is a single word token and counts 1.
    std::uint32_t width = 0;  // characters
};

// The first and last token of a node.
struct TokenSpan {
    // Indexes into the token list, both ends included. finish() compares the first token of one
    // child with the last token of the child before it to learn whether comments can lie between
    // them.
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

// A tree being made, written where it stays: each worker has its own.
struct TreeDraft {
    // A record's index here is its node id, and the Parser's span list runs in step with it, so
    // the two must grow and shrink together.
    TreeArray<NodeRecord> nodes;
    // The child lists of all nodes one after another: a node owns child_count entries from
    // first_child on. Entries carry the named flag in their top bit, so an entry is no id until
    // child() has masked that bit off.
    TreeArray<std::uint32_t> children;
    std::uint32_t root = no_parsed_node;

    std::uint32_t child(std::uint32_t id, std::uint32_t index) const {
        return children[nodes[id].first_child + index] & ~named_child_bit;
    }
};

// One object parses one source through run(). It owns the stack and the position but only borrows
// the source, the tokens, the draft and the spans, which have to outlive it. The draft and the
// spans may still hold what an earlier source left in them.
class Parser {
public:
    Parser(std::string_view source, const LexedSource& lexed, TreeDraft& draft, std::vector<TokenSpan>& spans)
        : source_(source), lexed_(lexed), tree_(draft), spans_(spans) {}

    // Reads items until the End token, gathers what is left on the stack under a source_file node
    // and hands the finished arrays over to the tree. The tree keeps a pointer into the source for
    // the kinds of own-text tokens, so the text has to live as long as the tree does.
    ParsedTree run() {
        // Real sources make 1.6 to 1.8 nodes a token: growing the records
        // by doubling moved each one again and again.
        const std::size_t expected_nodes = lexed_.tokens.size() * 2 + 16;
        // The draft is reused, and a parse that ended in a Failure leaves its half-made records
        // behind. Ids are positions in these arrays, so they have to start empty.
        tree_.nodes.clear();
        tree_.children.clear();
        tree_.root = no_parsed_node;
        tree_.nodes.reserve(expected_nodes);
        tree_.children.reserve(expected_nodes);
        spans_.clear();
        spans_.reserve(expected_nodes);
        const std::uint32_t mark = stack_.size();
        // The shebang line comes from the lexer as an offset and not as a token. Its node
        // therefore gets the default span, token 0, and shebang_ tells finish_root not to look for
        // comments in front of it.
        if (lexed_.shebang_end > 0) {
            NodeRecord record;
            record.kind = "shebang";
            record.start = 0;
            record.end = lexed_.shebang_end;
            stack_.push_back(add(record));
            shebang_ = true;
        }
        inner_attributes();
        while (!at_end()) item_statement(true);
        finish_root(mark);
        // Child entries use bit 31 for the named flag, so an id must fit in the 31 bits below it.
        // The count is checked before it is narrowed to 32 bits; the error has no one place in the
        // text and points at offset 0.
        if (tree_.nodes.size() >= named_child_bit) throw Failure{"too many syntax nodes", 0};
        const auto node_count = static_cast<std::uint32_t>(tree_.nodes.size());
        return ParsedTree(source_, tree_.nodes.finish(), node_count, tree_.children.finish(), tree_.root);
    }

private:
    std::string_view source_;
    const LexedSource& lexed_;
    TreeDraft& tree_;
    // The tokens of each node, by node id: needed only while parsing.
    std::vector<TokenSpan>& spans_;
    // Ids of finished nodes that have no parent yet, in source order. Each parse step may only
    // consume entries above the mark it took itself; those below belong to its callers.
    std::vector<std::uint32_t> stack_;
    // The children of the node being made.
    std::vector<std::uint32_t> kids_;
    // Index of the next token to read. Looking ahead leaves it alone; making leaves advances it,
    // and restore() sets it back.
    std::size_t pos_ = 0;
    // The number of Nest guards alive, compared with max_rust_nesting.
    int depth_ = 0;
    bool shebang_ = false;

    // ---- tokens ----

    const LexToken& token(std::size_t at) const { return lexed_.tokens[std::min(at, lexed_.tokens.size() - 1)]; }
    const LexToken& current() const { return token(pos_); }
    bool at_end() const { return current().kind == LexKind::End; }
    std::string_view text_of(const LexToken& t) const { return source_.substr(t.start, t.end - t.start); }
    std::string_view text(std::size_t ahead = 0) const { return text_of(token(pos_ + ahead)); }

    // Looking ahead needs no bounds check: token() repeats the last token for positions past the
    // end, and the End token is no punctuation, so such a test is simply false.
    bool is_punct(char c, std::size_t ahead = 0) const {
        const LexToken& t = token(pos_ + ahead);
        return t.kind == LexKind::Punctuation && source_[t.start] == c;
    }
    // Adjacent punctuation tokens spelling `op`.
    bool is_op(std::string_view op, std::size_t ahead = 0) const {
        // Only the characters of `op` are compared, so a shorter spelling also matches the start
        // of a longer one: `..` matches at `..=` and `...`, and `=` at `==`. Callers test the
        // longer spelling first or rule it out explicitly.
        for (std::size_t i = 0; i < op.size(); ++i) {
            const LexToken& t = token(pos_ + ahead + i);
            if (t.kind != LexKind::Punctuation || source_[t.start] != op[i]) return false;
            // The tokens have to touch. `a: :b` holds no `::`, and `& &` is no `&&`.
            if (i > 0 && token(pos_ + ahead + i - 1).end != t.start) return false;
        }
        return true;
    }
    // Raw identifiers have a token kind of their own, so `r#fn` does not match the word `fn`.
    // Keywords and plain names share one kind and differ by their text alone.
    bool is_word(std::string_view word, std::size_t ahead = 0) const {
        const LexToken& t = token(pos_ + ahead);
        return t.kind == LexKind::Identifier && text_of(t) == word;
    }
    // True for keywords as well, since the lexer gives them the same kind as names. Use is_name()
    // where a keyword has to be refused.
    bool is_identifier_token(std::size_t ahead = 0) const {
        const LexToken& t = token(pos_ + ahead);
        return t.kind == LexKind::Identifier || t.kind == LexKind::RawIdentifier;
    }
    // A name: an identifier that is no strict keyword.
    bool is_name(std::size_t ahead = 0) const {
        // A raw identifier is a name whatever its text, as in `r#type`. Words that are keywords
        // only in some places, such as `union`, `default`, `auto` and `gen`, are missing from the
        // strict list and pass as names; item_starts_at() tells their keyword use by what follows.
        const LexToken& t = token(pos_ + ahead);
        if (t.kind == LexKind::RawIdentifier) return true;
        return t.kind == LexKind::Identifier && !among(strict_keywords, text_of(t));
    }
    // `true` and `false` come from the lexer as identifiers, hence the test by text beside the
    // test by kind.
    bool is_literal_token(std::size_t ahead = 0) const {
        switch (token(pos_ + ahead).kind) {
            case LexKind::Integer:
            case LexKind::Float:
            case LexKind::Char:
            case LexKind::String:
            case LexKind::RawString: return true;
            default: return is_word("true", ahead) || is_word("false", ahead);
        }
    }

    // The End token has no text to show, so the error then names the end of the file and points
    // just behind the last real token.
    [[noreturn]] void fail_at(const LexToken& t) const {
        if (t.kind == LexKind::End) throw Failure{"unexpected end of file", end_of_last_token()};
        std::string_view shown = text_of(t);
        // A string token may span lines, so the message shows its first line only, and at most 40
        // code points of that. Without a line break find() gives npos and substr keeps the whole
        // text.
        shown = shown.substr(0, shown.find('\n'));
        throw Failure{fmt::format("unexpected `{}`", support::unicode::take_code_points(shown, 40)), t.start};
    }
    [[noreturn]] void fail_here() const { fail_at(current()); }
    // The file ends on the line of its last token.
    std::uint32_t end_of_last_token() const {
        // The last entry of the list is the End token, so the one before it is the last real
        // token. With no real token at all the offset is 0.
        return lexed_.tokens.size() < 2 ? 0 : lexed_.tokens[lexed_.tokens.size() - 2].end;
    }
    // The error of the expect steps. It has three forms: the stray `~` or `$` itself, the end of
    // the file, or the text that was wanted at the start of the token found there.
    [[noreturn]] void fail_expected(std::string_view what) const {
        // A token Rust has only inside macro input is named itself.
        if (is_punct('~') || is_punct('$')) fail_here();
        if (at_end()) throw Failure{"unexpected end of file", end_of_last_token()};
        throw Failure{fmt::format("expected `{}`", what), current().start};
    }

    // Counts recursion depth for as long as it lives, so that deeply nested input ends in an error
    // and not in an exhausted call stack. Steps that can recurse without bound open with one of
    // these. The limit counts guards and not source levels: type() and type_no_bounds() hold one
    // each, so one nested tuple type costs two.
    struct Nest {
        explicit Nest(Parser& parser) : p(parser) {
            // When this throws, the object was never completed and its destructor does not run, so
            // depth_ stays one too high. That matters where the Failure is caught and parsing goes
            // on; restore() puts the saved depth back there.
            if (++p.depth_ > max_rust_nesting) throw Failure{"nested too deeply", p.current().start};
        }
        ~Nest() { --p.depth_; }
        // A copy would count the depth down a second time on its destruction.
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
        Parser& p;
    };

    // ---- nodes ----

    std::uint32_t add(const NodeRecord& record, TokenSpan span = {}) {
        // Records and spans are appended together, which is what lets one id index both. The node
        // is neither on the stack nor in a child list yet; the caller sees to that. Comment nodes
        // and their parts keep the default span, which is not read because they do not go on the
        // stack.
        tree_.nodes.push_back(record);
        spans_.push_back(span);
        return static_cast<std::uint32_t>(tree_.nodes.size() - 1);
    }
    TokenSpan here() const { return {static_cast<std::uint32_t>(pos_), static_cast<std::uint32_t>(pos_)}; }

    // The node made last; the stack must not be empty. Take the reference anew after a step that
    // adds nodes, since growing the record array may move the records.
    NodeRecord& top() { return tree_.nodes[stack_.back()]; }
    // The same answer ParsedTree::kind gives later, read from the draft: a token of its own text
    // has its source text as its kind, other nodes the name of their kind number.
    std::string_view kind_of(const NodeRecord& record) const {
        return record.kind.is_own_text() ? source_.substr(record.start, record.end - record.start) : record.kind.name();
    }
    // The height of the stack. Entries pushed from now on lie at this index and above, and
    // finish() with this value gathers exactly those.
    std::uint32_t mark() const { return static_cast<std::uint32_t>(stack_.size()); }
    // Labels the node on top with its role in the parent to come. It has to follow the finish()
    // that makes the child, as finish() gives new nodes no field, and come before the next push,
    // which would put another node on top.
    void set_field(Field field) { top().field = field; }

    // A leaf of the `count` next tokens, run together.
    void leaf(NodeKind kind, bool named, std::size_t count = 1, Field field = Field::None) {
        NodeRecord record;
        record.kind = kind;
        record.start = current().start;
        // `count` is at least 1. The leaf runs from the first token's start to the last token's
        // end, so blanks between the tokens fall inside it. Callers that want touching tokens
        // check that before the call.
        record.end = token(pos_ + count - 1).end;
        record.field = field;
        record.named = named;
        stack_.push_back(add(record, {static_cast<std::uint32_t>(pos_), static_cast<std::uint32_t>(pos_ + count - 1)}));
        pos_ += count;
    }
    // An anonymous token of its own text.
    void token_leaf(std::size_t count = 1, Field field = Field::None) {
        leaf(NodeKind::own_text(), false, count, field);
    }
    // The expect steps push the token as an anonymous leaf or throw. The accept steps below push
    // it and return true, or return false with position and stack unchanged.
    void expect_punct(char c) {
        if (!is_punct(c)) fail_expected(std::string_view(&c, 1));
        token_leaf();
    }
    void expect_op(std::string_view op) {
        if (!is_op(op)) fail_expected(op);
        // Operators are matched one character per token, so the length of the text is also the
        // number of tokens to take.
        token_leaf(op.size());
    }
    void expect_word(std::string_view word) {
        if (!is_word(word)) fail_expected(word);
        token_leaf();
    }
    bool accept_punct(char c) {
        if (!is_punct(c)) return false;
        token_leaf();
        return true;
    }
    bool accept_word(std::string_view word) {
        if (!is_word(word)) return false;
        token_leaf();
        return true;
    }

    // `comments_before` is a running total, so the comments directly in front of a token are those
    // between its predecessor's total and its own. With totals 0, 2, 2 for three tokens, token 1
    // is preceded by comments 0 and 1, and token 2 by none. Each call makes new nodes, so one gap
    // must be asked for once per finished parent.
    void comments_into(std::uint32_t token_index, std::vector<std::uint32_t>& out) {
        const std::uint32_t begin = token_index == 0 ? 0 : lexed_.tokens[token_index - 1].comments_before;
        const std::uint32_t end = lexed_.tokens[token_index].comments_before;
        for (std::uint32_t index = begin; index < end; ++index) out.push_back(comment_node(lexed_.comments[index]));
    }

    // Makes the node of one comment with its delimiters and, for a doc comment, the marker and the
    // text as children. The comment gets its id before its parts do, while nodes made by finish()
    // come after their children; nothing may rely on parents having higher ids.
    std::uint32_t comment_node(const LexComment& comment) {
        NodeRecord record;
        record.kind = comment.block ? NodeKind("block_comment") : NodeKind("line_comment");
        record.start = comment.start;
        record.end = comment.end;
        const std::uint32_t id = add(record);
        const std::string_view body = source_.substr(comment.start, comment.end - comment.start);
        // `///` and `//!` (not `////`), `/**` and `/*!` (not `/**/` or `/***`).
        bool outer = false;
        bool inner = false;
        if (comment.block) {
            outer = body.starts_with("/**") && !body.starts_with("/***") && body != "/**/";
            inner = body.starts_with("/*!");
        } else {
            outer = body.starts_with("///") && !body.starts_with("////");
            inner = body.starts_with("//!");
        }
        std::vector<std::uint32_t> parts;
        // Adds a child record and remembers it in `parts`. The records become children only when
        // link() runs at the end, after the last part is known.
        const auto part = [&](NodeKind kind, std::uint32_t from, std::uint32_t to, bool named, Field field) {
            NodeRecord piece;
            piece.kind = kind;
            piece.start = from;
            piece.end = to;
            piece.named = named;
            piece.field = field;
            parts.push_back(add(piece));
        };
        // The marker holds its one character as an anonymous token.
        const auto marker = [&](std::uint32_t at) {
            NodeRecord mark_record;
            mark_record.kind = outer ? NodeKind("outer_doc_comment_marker") : NodeKind("inner_doc_comment_marker");
            mark_record.start = at;
            mark_record.end = at + 1;
            mark_record.field = outer ? Field::Outer : Field::Inner;
            const std::uint32_t marker_id = add(mark_record);
            NodeRecord sign;
            sign.kind = NodeKind::own_text();
            sign.start = at;
            sign.end = at + 1;
            sign.named = false;
            std::vector<std::uint32_t> one{add(sign)};
            // The marker's own child list is written here, before the comment's, because link()
            // writes a node's list in one piece.
            link(marker_id, one);
            parts.push_back(marker_id);
        };
        const std::uint32_t s = comment.start;
        const std::uint32_t e = comment.end;
        if (comment.block) {
            part("/*", s, s + 2, false, Field::None);
            if (outer || inner) {
                // The marker of a block comment is a leaf, whereas the marker of a line comment
                // holds its character as a child.
                part(outer ? NodeKind("outer_doc_comment_marker") : NodeKind("inner_doc_comment_marker"), s + 2, s + 3,
                     true, outer ? Field::Outer : Field::Inner);
                // A doc block without text between marker and closing delimiter gets no
                // doc_comment child. With five characters in all, such as a lone inner marker, `e
                // - 2` equals `s + 3` and the test fails.
                if (e - 2 > s + 3) part("doc_comment", s + 3, e - 2, true, Field::Doc);
            }
            part("*/", e - 2, e, false, Field::None);
        } else {
            part("//", s, s + 2, false, Field::None);
            if (outer || inner) {
                marker(s + 2);
                // The lexer ends a line comment before its line break, but the doc text takes the
                // break in: `\n`, or `\r\n` as two bytes. At the end of a source without a final
                // line break nothing is added, and an empty doc line there still gets a
                // doc_comment of length zero.
                std::uint32_t doc_end = e;
                // The doc text runs to the line's end, its line break included.
                if (doc_end < source_.size() && source_[doc_end] == '\r') ++doc_end;
                if (doc_end < source_.size() && source_[doc_end] == '\n') ++doc_end;
                part("doc_comment", s + 3, doc_end, true, Field::Doc);
                // The comment has to cover its children, so its end moves along with the doc text.
                // The record was copied into the array by add(), so the change is made there and
                // not in the local.
                tree_.nodes[id].end = doc_end;
            }
        }
        link(id, parts);
        return id;
    }

    // Writes the child list of `id` as one run at the end of the children array and tells each
    // child its parent and its place. The named flag is copied into the entry at this moment, so
    // `named` must be settled before; kind and field are read from the record later and may still
    // change, which the retype steps below rely on.
    void link(std::uint32_t id, std::vector<std::uint32_t>& kids) {
        NodeRecord& record = tree_.nodes[id];
        record.first_child = static_cast<std::uint32_t>(tree_.children.size());
        record.child_count = static_cast<std::uint32_t>(kids.size());
        for (std::uint32_t index = 0; index < kids.size(); ++index) {
            NodeRecord& kid = tree_.nodes[kids[index]];
            tree_.children.push_back(kid.named ? kids[index] | named_child_bit : kids[index]);
            kid.parent = id;
            kid.slot = index;
        }
    }

    // The entries pushed since `from` become the children of a new node.
    void finish(std::uint32_t from, NodeKind kind, bool named = true) {
        // A node takes its start and end from its first and last child, so it cannot be made of
        // nothing. Steps that may have pushed nothing check for that themselves, as
        // function_modifiers() does.
        if (from >= stack_.size()) fail_here();
        // A buffer shared by all calls, to spare an allocation per node. That works because
        // nothing called from here comes back into finish().
        std::vector<std::uint32_t>& kids = kids_;
        kids.clear();
        for (std::uint32_t index = from; index < stack_.size(); ++index) {
            const std::uint32_t child = stack_[index];
            // Pieces of one token (a lifetime's quote and name) have no gap between them.
            if (index > from && spans_[child].first > spans_[stack_[index - 1]].last)
                comments_into(spans_[child].first, kids);
            kids.push_back(child);
        }
        NodeRecord record;
        record.kind = kind;
        record.named = named;
        record.start = tree_.nodes[stack_[from]].start;
        record.end = tree_.nodes[stack_.back()].end;
        const TokenSpan span{spans_[stack_[from]].first, spans_[stack_.back()].last};
        // The children leave the stack before the parent goes on it, so a finished step leaves one
        // entry where its parts were. The new record has no field; the caller sets one if the
        // parent needs it.
        stack_.resize(from);
        const std::uint32_t id = add(record, span);
        link(id, kids);
        stack_.push_back(id);
    }

    // Unlike finish(), the root also takes the comments in front of its first child and behind its
    // last, may have no children, and ends where the source ends.
    void finish_root(std::uint32_t from) {
        std::vector<std::uint32_t> kids;
        for (std::uint32_t index = from; index < stack_.size(); ++index) {
            const std::uint32_t child = stack_[index];
            // The shebang's span is token 0 by default, the same token the first item starts with.
            // Asking here as well would place the comments before that item twice, once in front
            // of the shebang.
            if (!(shebang_ && index == from)) comments_into(spans_[child].first, kids);
            kids.push_back(child);
        }
        // Comments in front of the End token are those behind the last item. In a source of
        // comments alone the End token is token 0, and this call places them all.
        comments_into(static_cast<std::uint32_t>(lexed_.tokens.size() - 1), kids);
        NodeRecord record;
        record.kind = "source_file";
        record.start = kids.empty() ? 0 : tree_.nodes[kids.front()].start;
        record.end = static_cast<std::uint32_t>(source_.size());
        stack_.resize(from);
        const std::uint32_t id = add(record);
        link(id, kids);
        tree_.root = id;
    }

    // The node on top gives way to its children (its comments are placed again).
    void unwrap_top() {
        // Undoes a finish() so that the children can join a larger node, as the delimiters of a
        // repetition and the statements of a labelled block do. Children keep their fields and
        // spans.
        const std::uint32_t made = stack_.back();
        stack_.pop_back();
        const NodeRecord record = tree_.nodes[made];
        for (std::uint32_t index = 0; index < record.child_count; ++index) {
            const std::uint32_t child = tree_.child(made, index);
            const std::string_view kind = kind_of(tree_.nodes[child]);
            // The next finish() builds new comment nodes from the gaps between token spans, so
            // pushing the old ones too would show each comment twice. The unwrapped node and its
            // old comments stay in the record array without standing in a live child list, and
            // they still count in node_count().
            if (kind != "line_comment" && kind != "block_comment") stack_.push_back(child);
        }
    }

    // ---- saving and restoring for a second reading ----

    struct Saved {
        // The sizes of the growing arrays and the two counters, enough to cut off what came later.
        // Changes made to older records are not kept here.
        std::size_t pos;
        std::size_t stack;
        std::size_t nodes;
        std::size_t children;
        int depth;
    };
    Saved save() const { return {pos_, stack_.size(), tree_.nodes.size(), tree_.children.size(), depth_}; }
    // Valid while the stack has not shrunk below the saved height since save() and no record from
    // before it was altered. Nodes and spans go back to the same length, since one id indexes
    // both. The depth is set outright because a Nest that throws in its constructor leaves it one
    // too high.
    void restore(const Saved& saved) {
        pos_ = saved.pos;
        stack_.resize(saved.stack);
        tree_.nodes.shrink_to(saved.nodes);
        spans_.resize(saved.nodes);
        tree_.children.shrink_to(saved.children);
        depth_ = saved.depth;
    }

    // ---- token trees ----

    // A word in a token tree: a named leaf's kind, or the word itself for a keyword token.
    static bool token_tree_keyword(std::string_view word) {
        // `macro_rules` and `yield` stand in the word list but are left out here, so in a token
        // tree they come out as named identifiers.
        return among(token_tree_keywords, word) && word != "macro_rules" && word != "yield";
    }
    static NodeKind token_tree_word_kind(std::string_view word) {
        // Their kind is their own text like a keyword's, but token_tree_word_named() still calls
        // them named: `self` is a named node of kind `self`, `fn` an anonymous token of kind `fn`.
        if (word == "self" || word == "super" || word == "crate") return NodeKind::own_text();
        if (word == "mut") return "mutable_specifier";
        if (among(primitive_types, word)) return "primitive_type";
        if (token_tree_keyword(word)) return NodeKind::own_text();
        return "identifier";
    }
    // Keywords are anonymous tokens; `self`, `super` and `crate` are named.
    static bool token_tree_word_named(std::string_view word) { return !token_tree_keyword(word); }

    // `1.5` after a `.` lexes as `1`, `.`, `5` for tuple fields; in a token tree it is one number.
    bool at_split_float() const {
        // The three tokens have to touch, so `1 . 5` stays three leaves. The last one may be an
        // integer or a float token, but its first character must be a digit.
        return current().kind == LexKind::Integer && is_punct('.', 1) && token(pos_ + 1).start == current().end &&
               (token(pos_ + 2).kind == LexKind::Integer || token(pos_ + 2).kind == LexKind::Float) &&
               token(pos_ + 2).start == token(pos_ + 1).end && source_[token(pos_ + 2).start] >= '0' &&
               source_[token(pos_ + 2).start] <= '9';
    }

    // Named leaves of a token tree; punctuation runs join as the grammar's tokens.
    void token_tree_token(bool in_macro_rules) {
        // Takes one leaf's worth of tokens: one for a word, several for a joined operator, a
        // `$name` or a split number. Brackets do not get here; token_tree() handles them first.
        const LexToken& t = current();
        switch (t.kind) {
            case LexKind::Identifier: {
                const std::string_view word = text_of(t);
                if (word == "true" || word == "false") return boolean_literal();
                return leaf(token_tree_word_kind(word), token_tree_word_named(word));
            }
            case LexKind::RawIdentifier: return leaf("identifier", true);
            case LexKind::Lifetime: {
                // `'a` is a quote and a name here.
                NodeRecord quote;
                // Quote and name go on the stack as two entries without a node around them, unlike
                // in lifetime(). Both have the span of the same token, which tells finish() that
                // no comment can lie between them.
                quote.kind = NodeKind::own_text();
                quote.named = false;
                quote.start = t.start;
                quote.end = t.start + 1;
                stack_.push_back(add(quote, here()));
                NodeRecord name = quote;
                name.start = t.start + 1;
                name.end = t.end;
                const std::string_view word = source_.substr(name.start, name.end - name.start);
                // The text behind the quote is sorted like any other word, so the name of
                // `'static` comes out as the anonymous keyword `static`, while the name of `'a` is
                // an identifier.
                name.kind = token_tree_word_kind(word);
                name.named = token_tree_word_named(word);
                stack_.push_back(add(name, here()));
                ++pos_;
                return;
            }
            case LexKind::Punctuation: {
                // Only inside macro rules do `$` and a touching word form one metavariable. In the
                // arguments of an ordinary macro call the `$` is a token by itself.
                if (in_macro_rules && is_punct('$') && token(pos_ + 1).start == t.end && is_identifier_token(1)) {
                    return leaf("metavariable", true, 2);
                }
                // The first match wins, so a longer spelling has to be tried before one it starts
                // with: `<<=` and `..=` stand in this list and are tested before `<<` and `..` of
                // the loop below.
                for (std::string_view op : joined_punctuation) {
                    if (is_op(op)) return token_leaf(op.size());
                }
                for (std::string_view op : {std::string_view("<<"), std::string_view(">>"), std::string_view(".."),
                                            std::string_view("|="), std::string_view("&&")}) {
                    if (is_op(op)) return token_leaf(op.size());
                }
                return token_leaf();
            }
            case LexKind::End: fail_here();
            default:
                // A split number takes three tokens as one leaf; other literals go through
                // literal() and keep their inner structure.
                if (at_split_float()) return leaf("float_literal", true, 3);
                return literal();
        }
    }

    // `( … )`, `[ … ]` or `{ … }` of tokens, as `kind`. Inside macro rules
    // `$( … )` is a repetition and `$name` a metavariable; on the left of a
    // rule `$name:fragment` a binding.
    void token_tree(NodeKind kind, bool in_macro_rules, bool pattern) {
        // Brackets must match by type. The nested groups get the same kind as the outer one, so a
        // whole left side of a macro rule is made of token_tree_pattern nodes and a right side of
        // token_tree nodes.
        Nest nest(*this);
        const std::uint32_t start = mark();
        const char open = source_[current().start];
        const char close = open == '(' ? ')' : open == '[' ? ']' : '}';
        if (open != '(' && open != '[' && open != '{') fail_expected("(");
        token_leaf();
        while (!is_punct(close)) {
            if (at_end()) fail_expected(std::string_view(&close, 1));
            // A closing bracket of another type, as in `(a]`, is reported where it stands and not
            // at the end of the file.
            if (is_punct(')') || is_punct(']') || is_punct('}')) fail_here();
            if (is_punct('(') || is_punct('[') || is_punct('{')) {
                token_tree(kind, in_macro_rules, pattern);
            } else if (in_macro_rules && is_punct('$') && is_punct('(', 1) && token(pos_ + 1).start == current().end) {
                // `pattern` picks the kind of the repetition and is also passed down, so bindings
                // are still recognised inside it. The group itself is read with the kind of the
                // tree around it.
                repetition(pattern ? NodeKind("token_repetition_pattern") : NodeKind("token_repetition"), kind,
                           pattern);
            } else if (in_macro_rules && pattern && is_punct('$') && is_identifier_token(1) && is_punct(':', 2) &&
                       !is_op("::", 2)) {
                // `$x:expr` becomes a binding with the metavariable as its name and a
                // fragment_specifier as its type. `$x::y` was ruled out above, as the colon there
                // belongs to a path.
                const std::uint32_t binding = mark();
                leaf("metavariable", true, 2, Field::Name);
                token_leaf();
                const std::uint32_t fragment = mark();
                // Any word will do, known fragment or not; it becomes an anonymous token inside
                // the fragment_specifier.
                if (!is_identifier_token()) fail_here();
                token_leaf();
                finish(fragment, "fragment_specifier");
                set_field(Field::Type);
                finish(binding, "token_binding_pattern");
            } else {
                token_tree_token(in_macro_rules);
            }
        }
        token_leaf();
        finish(start, kind);
    }

    // Reads `$( … ) separator operator`. `$($x:expr),*` gives a node with the children `$`, `(`,
    // the binding, `)` and `*`. The group is read as an ordinary token tree first and then
    // unwrapped, which puts its brackets directly into the repetition.
    void repetition(NodeKind kind, NodeKind tree_kind, bool pattern) {
        const std::uint32_t start = mark();
        token_leaf();  // $
        // The group's own delimiters stand in the repetition.
        token_tree(tree_kind, true, pattern);
        unwrap_top();
        // The separator is hidden; the operator is the first `+`, `*` or `?`.
        while (!at_end() && !is_punct('+') && !is_punct('*') && !is_punct('?')) {
            // A bracket cannot separate repetitions, so one found before the operator means that
            // the operator is absent.
            if (is_punct(')') || is_punct(']') || is_punct('}') || is_punct('(') || is_punct('[') || is_punct('{'))
                fail_here();
            // The separator is passed over without a leaf. When the operator follows the group at
            // once, the loop does not run.
            ++pos_;
        }
        if (at_end()) fail_expected("*");
        token_leaf();
        finish(start, kind);
    }

    // ---- literals ----

    void boolean_literal() {
        // A named node around the anonymous word, so rules can ask for the kind boolean_literal
        // and still read the token.
        const std::uint32_t start = mark();
        token_leaf();
        finish(start, "boolean_literal");
    }

    void literal() {
        const LexToken& t = current();
        switch (t.kind) {
            case LexKind::Integer: return leaf("integer_literal", true);
            case LexKind::Float: return leaf("float_literal", true);
            case LexKind::Char: return leaf("char_literal", true);
            case LexKind::String: return string_literal();
            case LexKind::RawString: return raw_string_literal();
            default:
                if (is_word("true") || is_word("false")) return boolean_literal();
                fail_here();
        }
    }

    // Adds a part of the current token without pushing it: the caller collects the id for a link()
    // of its own. The span is that of the whole token.
    std::uint32_t piece(NodeKind kind, std::uint32_t from, std::uint32_t to, bool named) {
        NodeRecord record;
        record.kind = kind;
        record.start = from;
        record.end = to;
        record.named = named;
        return add(record, here());
    }

    // `"`, runs of content and escapes, `"`; a `b` or `c` prefix goes with
    // the opening quote and a suffix with the closing one.
    void string_literal() {
        // Offsets in `body` count from the start of the token, so `t.start` is added for each
        // record. For `b"a\n"` the quotes are at 1 and 5: the children are `b"` at 0 to 2, content
        // at 2 to 3, the escape at 3 to 5 and the closing quote at 5 to 6.
        const LexToken& t = current();
        const std::string_view body = text_of(t);
        const std::uint32_t open = static_cast<std::uint32_t>(body.find('"'));
        // Searched from the back, so a quote escaped inside the string is not taken for the
        // closing one, and a suffix behind the closing quote stays with it.
        const std::uint32_t close = static_cast<std::uint32_t>(body.rfind('"'));
        std::vector<std::uint32_t> kids;
        kids.push_back(piece("\"", t.start, t.start + open + 1, false));
        // `run` is where the present stretch of plain text began and `at` the byte being looked
        // at. The two meet after each escape, so two escapes in a row have no empty content node
        // between them.
        std::uint32_t run = open + 1;
        std::uint32_t at = open + 1;
        while (at < close) {
            if (body[at] != '\\') {
                ++at;
                continue;
            }
            if (at > run) kids.push_back(piece("string_content", t.start + run, t.start + at, true));
            std::uint32_t end = at + 2;
            const char kind = body[at + 1];
            if (kind == 'x') {
                // `\x41` is four bytes long. The limit keeps a cut-short escape from running over
                // the closing quote.
                end = std::min(at + 4, close);
            } else if (kind == 'u' && at + 2 < close && body[at + 2] == '{') {
                const std::size_t brace = body.find('}', at);
                end = brace == std::string_view::npos || brace > close ? close : static_cast<std::uint32_t>(brace + 1);
            } else {
                // The escaped character may take several bytes.
                std::size_t next = at + 1;
                support::unicode::next_code_point(body, next);
                end = static_cast<std::uint32_t>(next);
            }
            kids.push_back(piece("escape_sequence", t.start + at, t.start + end, true));
            at = end;
            run = end;
        }
        if (close > run) kids.push_back(piece("string_content", t.start + run, t.start + close, true));
        kids.push_back(piece("\"", t.start + close, t.end, false));
        NodeRecord record;
        record.kind = "string_literal";
        record.start = t.start;
        record.end = t.end;
        const std::uint32_t id = add(record, here());
        link(id, kids);
        stack_.push_back(id);
        // The string is one token, however many nodes it made, so the position moves by one.
        ++pos_;
    }

    // Has no nodes for its quotes and no escapes, only one string_content, which is there even
    // when it is empty. In `r#"x"#` the quotes are found at 2 and 4, which leaves the `#` signs
    // outside the content.
    void raw_string_literal() {
        const LexToken& t = current();
        const std::string_view body = text_of(t);
        const std::uint32_t open = static_cast<std::uint32_t>(body.find('"'));
        const std::uint32_t close = static_cast<std::uint32_t>(body.rfind('"'));
        // The content starts after any leading blanks, as the grammar's scanner reads it.
        std::uint32_t content = open + 1;
        // `close` bounds the skip, so a string of nothing but blanks ends with empty content at
        // its closing quote. The skipped blanks lie within the literal's range but in no child.
        while (content < close && (body[content] == ' ' || body[content] == '\n' || body[content] == '\t' ||
                                   body[content] == '\r' || body[content] == '\f' || body[content] == '\v'))
            ++content;
        std::vector<std::uint32_t> kids{piece("string_content", t.start + content, t.start + close, true)};
        NodeRecord record;
        record.kind = "raw_string_literal";
        record.start = t.start;
        record.end = t.end;
        const std::uint32_t id = add(record, here());
        link(id, kids);
        stack_.push_back(id);
        ++pos_;
    }

    // `'a` as a lifetime or a label: a quote and an identifier.
    void lifetime(NodeKind kind = "lifetime") {
        // Unlike in a token tree, the quote and the name get a node around them, of kind
        // `lifetime` or `label` as the caller says. The name is an identifier whatever its text.
        const LexToken& t = current();
        if (t.kind != LexKind::Lifetime) fail_expected("'");
        const std::uint32_t start = mark();
        NodeRecord quote;
        quote.kind = NodeKind::own_text();
        quote.named = false;
        quote.start = t.start;
        quote.end = t.start + 1;
        stack_.push_back(add(quote, here()));
        NodeRecord name = quote;
        name.kind = "identifier";
        name.named = true;
        name.start = t.start + 1;
        name.end = t.end;
        stack_.push_back(add(name, here()));
        ++pos_;
        finish(start, kind);
    }

    // ---- attributes ----

    bool at_outer_attribute() const { return is_punct('#') && is_punct('[', 1); }
    bool at_inner_attribute() const { return is_punct('#') && is_punct('!', 1) && is_punct('[', 2); }

    void attribute_item() {
        const std::uint32_t start = mark();
        // Decided before the first token is taken, because the test looks ahead from the `#`.
        const bool inner = at_inner_attribute();
        token_leaf();
        if (inner) token_leaf();
        expect_punct('[');
        attribute();
        expect_punct(']');
        finish(start, inner ? NodeKind("inner_attribute_item") : NodeKind("attribute_item"));
    }

    void outer_attributes() {
        while (at_outer_attribute()) attribute_item();
    }

    void inner_attributes() {
        while (at_inner_attribute()) attribute_item();
    }

    // Three shapes: a path alone, a path with `= value`, and a path with a bracketed token tree.
    // The value is parsed as a full expression, so `#[doc = include_str!("a")]` holds a macro
    // call; bracketed arguments stay raw tokens.
    void attribute() {
        const std::uint32_t start = mark();
        if (is_word("unsafe") && is_punct('(', 1)) {
            // `#[unsafe(no_mangle)]`: the word reads as the path.
            leaf("identifier", true);
        } else {
            simple_path();
        }
        if (is_punct('=') && !is_op("==") && !is_op("=>")) {
            token_leaf();
            expression();
            set_field(Field::Value);
        } else if (is_punct('(') || is_punct('[') || is_punct('{')) {
            token_tree("token_tree", false, false);
            set_field(Field::Arguments);
        }
        finish(start, "attribute");
    }

    // ---- paths ----

    // A path of names as attributes, visibilities, macro calls and `use`
    // write them; `use` paths may hold macro metavariables.
    void simple_path(bool metavariables = false) {
        // Builds the path from the left: `a::b::c` becomes a scoped_identifier whose path is the
        // node for `a::b` and whose name is `c`. Each round turns what is on top into the path of
        // the next node.
        const std::uint32_t start = mark();
        const auto segment = [&] {
            if (metavariables && at_metavariable()) return leaf("metavariable", true, 2);
            path_segment_name();
        };
        if (is_op("::")) {
            token_leaf(2);
            segment();
            set_field(Field::Name);
            finish(start, "scoped_identifier");
        } else {
            segment();
        }
        // A `::` goes with the path only when a word follows. In `a::{b}` and `a::*` it is left
        // unread, and use_clause() goes on from there.
        while (is_op("::") && is_identifier_token(2)) {
            set_field(Field::Path);
            token_leaf(2);
            segment();
            set_field(Field::Name);
            finish(start, "scoped_identifier");
        }
    }

    // Takes any word, keywords included, so a caller that must refuse those has to check
    // beforehand. `self`, `super` and `crate` become named nodes of their own text, others
    // identifiers.
    void path_segment_name() {
        const LexToken& t = current();
        if (t.kind == LexKind::RawIdentifier) return leaf("identifier", true);
        if (t.kind != LexKind::Identifier) fail_expected("identifier");
        const std::string_view word = text_of(t);
        if (word == "self" || word == "super" || word == "crate") return leaf(NodeKind::own_text(), true);
        if (is_punct('$')) fail_here();
        leaf("identifier", true);
    }

    bool at_metavariable() const {
        return is_punct('$') && is_identifier_token(1) && token(pos_ + 1).start == current().end;
    }

    // The leading segment of an expression, pattern or type path.
    void path_start_segment() {
        if (at_metavariable()) return leaf("metavariable", true, 2);
        path_segment_name();
    }

    // `<T>` or `<T as Trait>`.
    void bracketed_type() {
        // `<T>` puts the type straight into the node, `<T as Trait>` wraps both types in a
        // qualified_type with `T` as its type and the trait as its alias. Callers go on to read
        // the `::` that has to follow.
        const std::uint32_t start = mark();
        token_leaf();
        const std::uint32_t inner = mark();
        type();
        if (is_word("as")) {
            set_field(Field::Type);
            token_leaf();
            type();
            set_field(Field::Alias);
            finish(inner, "qualified_type");
        }
        expect_punct('>');
        finish(start, "bracketed_type");
    }

    enum class PathUse : std::uint8_t { Expression, Pattern };

    // A path in an expression or pattern: segments, `::<…>` type arguments.
    // Returns whether its last node is a plain or scoped name (not
    // generic), for struct expressions and patterns to re-read.
    void value_path(PathUse use) {
        // On return one entry stands at `start`: a lone name, a scoped_identifier, or a generic
        // node when the path ends in type arguments. Struct bodies, calls and range operators are
        // left to the caller.
        const std::uint32_t start = mark();
        // A path can open with `<`, but `<=` is a comparison.
        if (is_punct('<') && !is_op("<=")) {
            bracketed_type();
            set_field(Field::Path);
            expect_op("::");
            path_segment_name();
            set_field(Field::Name);
            finish(start, "scoped_identifier");
        } else if (is_op("::")) {
            token_leaf(2);
            path_segment_name();
            set_field(Field::Name);
            finish(start, "scoped_identifier");
        } else {
            path_start_segment();
        }
        while (is_op("::")) {
            if (is_punct('<', 2)) {
                // `a::<T>`: then `::name` makes it a turbofish type path.
                top().field = Field::None;
                token_leaf(2);
                type_arguments();
                set_field(Field::TypeArguments);
                // Trace of `Vec::<u8>::new`: `Vec` is retyped to a type_identifier, the three
                // entries become a generic_type, and that is the path of a scoped_identifier named
                // `new`. The loop then goes on, as more segments or arguments may follow.
                if (is_op("::") && is_identifier_token(2)) {
                    retype_turbofish_base(start);
                    finish(start, "generic_type");
                    set_field(Field::Path);
                    token_leaf(2);
                    path_segment_name();
                    set_field(Field::Name);
                    finish(start, "scoped_identifier");
                    continue;
                }
                // Type arguments at the end of the path, as in `size_of::<u8>`, finish it. The
                // entry at `start` is the path before the arguments; in an expression it gets the
                // field `function`, in a pattern none.
                tree_.nodes[stack_[start]].field = Field::Function;
                if (use == PathUse::Pattern) {
                    tree_.nodes[stack_[start]].field = Field::None;
                    finish(start, "generic_pattern");
                } else {
                    finish(start, "generic_function");
                }
                return;
            }
            // Without a word behind it the `::` is not consumed, and the caller reports it.
            if (!is_identifier_token(2)) break;
            set_field(Field::Path);
            token_leaf(2);
            path_segment_name();
            set_field(Field::Name);
            finish(start, "scoped_identifier");
        }
    }

    // The base of `Vec::<u8>::new`: a lone name is a type identifier.
    void retype_turbofish_base(std::uint32_t start) {
        // A base of several segments such as `a::Vec` gets the field too but stays a
        // scoped_identifier.
        NodeRecord& base = tree_.nodes[stack_[start]];
        base.field = Field::Type;
        if (kind_of(base) == "identifier") base.kind = "type_identifier";
    }

    // A struct expression's or pattern's name: the last name is a type identifier.
    void retype_as_type_path(std::uint32_t id) {
        // Called once the `{` behind a path shows that it names a type. Kinds are changed in
        // place, which is possible because child lists hold ids and not kinds. In `a::Point { x: 1
        // }` the path becomes a scoped_type_identifier and `Point` a type_identifier, while `a`
        // stays an identifier.
        NodeRecord& node = tree_.nodes[id];
        if (kind_of(node) == "identifier") {
            node.kind = "type_identifier";
        } else if (kind_of(node) == "scoped_identifier") {
            node.kind = "scoped_type_identifier";
            for (std::uint32_t index = 0; index < node.child_count; ++index) {
                NodeRecord& child = tree_.nodes[tree_.child(id, index)];
                if (child.field == Field::Name && kind_of(child) == "identifier") child.kind = "type_identifier";
            }
        } else if (kind_of(node) == "generic_function") {
            node.kind = "generic_type_with_turbofish";
            for (std::uint32_t index = 0; index < node.child_count; ++index) {
                NodeRecord& child = tree_.nodes[tree_.child(id, index)];
                if (child.field == Field::Function) {
                    child.field = Field::Type;
                    if (kind_of(child) == "identifier") child.kind = "type_identifier";
                }
            }
        }
    }

    // ---- types ----

    void type() {
        // A type that may be a sum of bounds. type_no_bounds() is used instead where a `+` belongs
        // to something outside the type, as after `&` or `as`.
        Nest nest(*this);
        const std::uint32_t start = mark();
        type_no_bounds(true);
        // `dyn A + Send`, `impl A + 'b`: a sum of bounds.
        if (is_punct('+') && !is_op("+=") && plus_continues_type()) {
            // Sums nest to the left: `dyn A + Send + 'a` is a bounded_type of (`dyn A + Send`) and
            // `'a`.
            while (is_punct('+') && !is_op("+=")) {
                token_leaf();
                bound();
                finish(start, "bounded_type");
            }
        }
    }

    bool plus_continues_type() const { return in_bound_type_; }
    bool in_bound_type_ = true;

    // One term of a bound list: a lifetime, `?Trait`, `for<'a> Trait`, `use<…>`, a bound in
    // parentheses or a plain type. It does not read a `+`, so the callers can count and group the
    // terms themselves. A bound in parentheses comes out as a tuple_type.
    void bound() {
        if (current().kind == LexKind::Lifetime) return lifetime();
        if (is_punct('?')) {
            const std::uint32_t start = mark();
            token_leaf();
            type_no_bounds(false);
            finish(start, "removed_trait_bound");
            return;
        }
        if (is_word("for") && is_punct('<', 1)) return higher_ranked_bound();
        if (is_word("use") && is_punct('<', 1)) return use_bounds();
        if (is_punct('(')) return type_no_bounds(false);
        if (is_punct('~') || is_word("const") || is_word("async")) {
            // `~const Trait`, `const Trait`, `async Fn()`: the modifier goes before the bound.
            if (is_punct('~')) token_leaf();
            // The modifier words stay on the stack as bare tokens beside the type and get no node
            // of their own, so a single bound can leave more than one entry.
            token_leaf();
        }
        type_no_bounds(false);
    }

    void use_bounds() {
        const std::uint32_t start = mark();
        token_leaf();
        token_leaf();
        // The list loop used throughout the parser: after a trailing comma the loop test meets the
        // closing bracket and ends, and after an item without a comma the break leads to the
        // expect step, which reports whatever stands where the bracket should be.
        while (!is_punct('>')) {
            if (current().kind == LexKind::Lifetime) {
                lifetime();
            } else if (is_word("Self") || is_name()) {
                leaf("type_identifier", true);
            } else {
                fail_here();
            }
            if (!accept_punct(',')) break;
        }
        expect_punct('>');
        finish(start, "use_bounds");
    }

    // For `for<'a> Trait<'a>` in a bound, where the lifetimes are read as type parameters.
    // for_lifetimes() below serves types that start with `for`, where they form a node without
    // parameter nodes.
    void higher_ranked_bound() {
        const std::uint32_t start = mark();
        token_leaf();
        type_parameters();
        set_field(Field::TypeParameters);
        type_no_bounds(false);
        set_field(Field::Type);
        finish(start, "higher_ranked_trait_bound");
    }

    void for_lifetimes() {
        const std::uint32_t start = mark();
        token_leaf();
        expect_punct('<');
        while (!is_punct('>')) {
            lifetime();
            if (!accept_punct(',')) break;
        }
        expect_punct('>');
        finish(start, "for_lifetimes");
    }

    void type_no_bounds(bool allow_sum) {
        (void)allow_sum;
        // Chooses by the first token and takes no `+`. What starts with none of the special signs
        // or words ends in type_path().
        Nest nest(*this);
        const LexToken& t = current();
        const std::uint32_t start = mark();
        if (t.kind == LexKind::Punctuation) {
            switch (source_[t.start]) {
                case '(': return tuple_type();
                case '[': {
                    token_leaf();
                    type();
                    set_field(Field::Element);
                    // `[T; N]` and the slice `[T]` share the kind array_type; a child with the
                    // field `length` tells them apart.
                    if (accept_punct(';')) {
                        expression();
                        set_field(Field::Length);
                    }
                    expect_punct(']');
                    return finish(start, "array_type");
                }
                case '&': {
                    token_leaf();
                    if (current().kind == LexKind::Lifetime) lifetime();
                    if (is_word("mut")) leaf("mutable_specifier", true);
                    // The target takes no sum, so in `&A + B` the `+` is left to whoever asked for
                    // the reference type.
                    type_no_bounds(false);
                    set_field(Field::Type);
                    return finish(start, "reference_type");
                }
                case '*': {
                    token_leaf();
                    if (is_word("mut")) {
                        leaf("mutable_specifier", true);
                    } else {
                        // A raw pointer needs `const` or `mut`: `*T` fails here with ``expected
                        // `const` ``.
                        expect_word("const");
                    }
                    type_no_bounds(false);
                    set_field(Field::Type);
                    return finish(start, "pointer_type");
                }
                case '!': {
                    token_leaf();
                    return finish(start, "never_type");
                }
                case '<': return type_path();
                case ':': return type_path();
                case '$':
                    if (at_metavariable()) return leaf("metavariable", true, 2);
                    fail_here();
                case '?': {
                    token_leaf();
                    type_no_bounds(false);
                    return finish(start, "removed_trait_bound");
                }
                default: fail_here();
            }
        }
        if (t.kind == LexKind::Lifetime) return lifetime();
        if (t.kind != LexKind::Identifier && t.kind != LexKind::RawIdentifier) fail_here();
        const std::string_view word = text_of(t);
        if (t.kind == LexKind::Identifier) {
            // The placeholder `_` is a word token and comes out as a type_identifier.
            if (word == "_") return leaf("type_identifier", true);
            if (word == "impl") {
                token_leaf();
                if (is_word("for") && is_punct('<', 1)) {
                    token_leaf();
                    type_parameters();
                }
                // `impl A + B` is a sum whose first term is `impl A`; `impl 'a + B` is one bound.
                const std::uint32_t trait = mark();
                // After `impl` one bound is taken and a following `+` is left to type(), which
                // wraps the whole. When a lifetime comes first, the sum is read here instead and
                // lies inside the abstract_type.
                if (current().kind == LexKind::Lifetime) {
                    bound_sum(trait);
                } else {
                    bound();
                }
                set_field(Field::Trait);
                return finish(start, "abstract_type");
            }
            // `dyn ::a::B` is a trait object from edition 2018 on, as most code
            // that writes it means; only 2015 read it as the path `dyn::a::B`.
            if (word == "dyn" && (is_identifier_token(1) || is_punct('(', 1) || is_punct('?', 1) || is_punct('<', 1) ||
                                  is_op("::", 1) || token(pos_ + 1).kind == LexKind::Lifetime || is_punct('$', 1))) {
                // When none of the tokens tested above follows, `dyn` is read as an ordinary type
                // name further down.
                token_leaf();
                if (is_word("for") && is_punct('<', 1)) {
                    higher_ranked_bound();
                } else {
                    type_no_bounds(false);
                }
                set_field(Field::Trait);
                return finish(start, "dynamic_type");
            }
            if (word == "fn" || word == "unsafe" || word == "extern" || word == "for" || word == "async" ||
                word == "const") {
                if (word == "for") {
                    // `for<'a>` can stand before a function pointer or before a trait path. With
                    // `fn`, `unsafe` or `extern` next, the lifetimes are the first child of the
                    // function_type made below; otherwise the path is read here.
                    for_lifetimes();
                    if (!(is_word("fn") || is_word("unsafe") || is_word("extern"))) {
                        type_path();
                        // `for<'a> Trait<'a>`: the lifetimes stand before the path.
                        if (kind_of(tree_.nodes[stack_.back()]) == "function_type") {
                            // `for<'a> Fn(&'a u8)` has already become a function_type. Unwrapping
                            // it puts the lifetimes, the trait, the parameters and the return type
                            // side by side in one node, as they are for a `fn` pointer.
                            unwrap_top();
                            finish(start, "function_type");
                        } else {
                            finish(start, "higher_ranked_trait_bound");
                        }
                        return;
                    }
                }
                if (!is_word("fn")) function_modifiers();
                expect_word("fn");
                parameters(true);
                set_field(Field::Parameters);
                if (is_op("->")) {
                    token_leaf(2);
                    // Without bounds, so that in `fn() -> A + B` the `+` is not taken into the
                    // return type.
                    type_no_bounds(false);
                    set_field(Field::ReturnType);
                }
                return finish(start, "function_type");
            }
        }
        type_path();
    }

    // `A + B + 'c` after `impl`.
    void bound_sum(std::uint32_t start) {
        // `start` is the mark of the first bound, so each further term wraps all before it and the
        // sum leaves a single bounded_type. A lone bound gets no extra node.
        bound();
        while (is_punct('+') && !is_op("+=")) {
            token_leaf();
            bound();
            finish(start, "bounded_type");
        }
    }

    void tuple_type() {
        // `()` is a unit_type. There is no kind of its own for a type in parentheses, so `(T)`
        // comes out as a tuple_type with one element.
        const std::uint32_t start = mark();
        token_leaf();
        if (accept_punct(')')) return finish(start, "unit_type");
        while (!is_punct(')')) {
            type();
            if (!accept_punct(',')) break;
        }
        expect_punct(')');
        finish(start, "tuple_type");
    }

    // A path type: `a::b::C<T>`, `<T as X>::Y`, `Fn(A) -> B`, `m!()`.
    void type_path() {
        // Trace of `a::b::C<T>`: `a` is an identifier with the field `path`; `b`, with `::` behind
        // it, closes a scoped_identifier `a::b`; `C`, with none behind it, is a type_identifier
        // and closes a scoped_type_identifier; type_segment_tail() then adds the arguments as a
        // generic_type.
        const std::uint32_t start = mark();
        if (is_punct('<')) {
            bracketed_type();
            set_field(Field::Path);
            expect_op("::");
        } else if (is_op("::")) {
            token_leaf(2);
        } else {
            // A lone segment.
            const LexToken& t = current();
            const std::string_view word = text_of(t);
            if (is_word("self") || is_word("super") || is_word("crate")) {
                leaf(NodeKind::own_text(), true);
                // These three words are no types by themselves, so a `::` has to follow.
                if (!is_op("::")) fail_here();
                set_field(Field::Path);
                token_leaf(2);
            } else if (at_metavariable()) {
                leaf("metavariable", true, 2);
                if (!is_op("::")) return;
                set_field(Field::Path);
                token_leaf(2);
            } else {
                if (!is_identifier_token()) fail_here();
                // A macro call in type position needs a bracket right after the `!`; the name
                // becomes the macro's path and the arguments stay a token tree.
                if (is_punct('!', 1) && (is_punct('(', 2) || is_punct('[', 2) || is_punct('{', 2))) {
                    leaf("identifier", true, 1, Field::Macro);
                    return macro_rest(start);
                }
                // A lone name is the type itself. A primitive type is complete with its one leaf,
                // other names may go on with arguments or parameters.
                if (!is_op("::", 1)) {
                    if (t.kind == LexKind::Identifier && among(primitive_types, word))
                        return leaf("primitive_type", true);
                    leaf("type_identifier", true);
                    return type_segment_tail(start);
                }
                leaf("identifier", true, 1, Field::Path);
                token_leaf(2);
            }
        }
        // After a `::`: further segments.
        while (true) {
            if (is_punct('<')) {
                // `Vec::<u8>` in a type.
                tree_.nodes[stack_[start]].field = Field::Type;
                type_arguments();
                set_field(Field::TypeArguments);
                // The arguments close the path so far into a generic_type. If more segments
                // follow, that node becomes the path of the next one; if not, the type is
                // complete.
                finish(start, "generic_type");
                if (!is_op("::")) return;
                set_field(Field::Path);
                token_leaf(2);
                continue;
            }
            if (!is_identifier_token()) fail_expected("identifier");
            if (is_punct('!', 1) && (is_punct('(', 2) || is_punct('[', 2) || is_punct('{', 2))) {
                path_segment_name();
                set_field(Field::Name);
                finish(start, "scoped_identifier");
                set_field(Field::Macro);
                return macro_rest(start);
            }
            // Whether `::` follows the word decides its kind: a segment in the middle is an
            // identifier, the last one a type_identifier.
            if (is_op("::", 1)) {
                path_segment_name();
                set_field(Field::Name);
                finish(start, "scoped_identifier");
                set_field(Field::Path);
                token_leaf(2);
                continue;
            }
            leaf("type_identifier", true, 1, Field::Name);
            finish(start, "scoped_type_identifier");
            return type_segment_tail(start);
        }
    }

    // After a type name: `<…>`, `(…) -> R`, `::…`.
    void type_segment_tail(std::uint32_t start) {
        // Works on the one entry at `start` and wraps it again for each tail it finds:
        // `Vec<T>::Item` is first a generic_type and then the path of a scoped_type_identifier.
        while (true) {
            // `<=` is kept out for casts: in `x as T <= y` the `<` belongs to a comparison and
            // opens no type arguments.
            if (is_punct('<') && !is_op("<=")) {
                set_field(Field::Type);
                type_arguments();
                set_field(Field::TypeArguments);
                finish(start, "generic_type");
            } else if (is_punct('(')) {
                // The notation of `Fn(A) -> B`: the name becomes the trait of a function_type.
                // Nothing can follow the return type, so the loop ends with it.
                set_field(Field::Trait);
                parameters(true);
                set_field(Field::Parameters);
                if (is_op("->")) {
                    token_leaf(2);
                    type_no_bounds(false);
                    set_field(Field::ReturnType);
                }
                finish(start, "function_type");
                return;
            } else if (is_op("::") && is_punct('<', 2)) {
                // `Vec::<u8>` as a type.
                set_field(Field::Type);
                token_leaf(2);
                type_arguments();
                set_field(Field::TypeArguments);
                finish(start, "generic_type");
            } else {
                break;
            }
            if (!is_op("::")) return;
            set_field(Field::Path);
            token_leaf(2);
            if (!is_identifier_token()) fail_expected("identifier");
            // When another `::` comes after this segment, it is a middle one and goes into the
            // path; the type name proper is the word behind it.
            if (is_op("::", 1)) {
                path_segment_name();
                set_field(Field::Name);
                finish(start, "scoped_identifier");
                set_field(Field::Path);
                token_leaf(2);
                if (!is_identifier_token()) fail_expected("identifier");
            }
            leaf("type_identifier", true, 1, Field::Name);
            finish(start, "scoped_type_identifier");
        }
        if (is_op("::") && is_identifier_token(2)) {
            // `T::Assoc` of a lone name.
            NodeRecord& base = top();
            if (kind_of(base) == "type_identifier") base.kind = "identifier";
            set_field(Field::Path);
            token_leaf(2);
            while (is_op("::", 1)) {
                path_segment_name();
                set_field(Field::Name);
                finish(start, "scoped_identifier");
                set_field(Field::Path);
                token_leaf(2);
            }
            leaf("type_identifier", true, 1, Field::Name);
            finish(start, "scoped_type_identifier");
            type_segment_tail(start);
        }
    }

    void type_arguments() {
        // Tells apart lifetimes, literals, blocks, bindings, bounds on associated types and plain
        // types, each by looking ahead. Punctuation comes one character per token, so the `>>` of
        // `Vec<Vec<u8>>` closes two lists without further care.
        Nest nest(*this);
        const std::uint32_t start = mark();
        expect_punct('<');
        while (!is_punct('>')) {
            const std::uint32_t argument = mark();
            if (current().kind == LexKind::Lifetime) {
                lifetime();
            } else if (is_literal_token()) {
                literal();
            } else if (is_punct('-') &&
                       (token(pos_ + 1).kind == LexKind::Integer || token(pos_ + 1).kind == LexKind::Float)) {
                token_leaf();
                literal();
                finish(argument, "negative_literal");
            } else if (is_punct('{')) {
                block();
            } else if (is_identifier_token() && !is_op("::", 1) && !is_punct('<', 1) &&
                       ((is_punct('=', 1) && !is_op("==", 1)) || (is_punct(':', 1) && !is_op("::", 1)))) {
                // `Item = T` becomes a type_binding. For `Item: Bound` only the name is taken
                // here, and the bounds are read by the common step behind the chain, as a sibling
                // of the name.
                if (is_punct('=', 1)) {
                    leaf("type_identifier", true, 1, Field::Name);
                    token_leaf();
                    type();
                    set_field(Field::Type);
                    finish(argument, "type_binding");
                } else {
                    leaf("type_identifier", true);
                }
            } else if (is_identifier_token() && is_punct('<', 1) && binding_with_arguments()) {
                leaf("type_identifier", true, 1, Field::Name);
                type_arguments();
                set_field(Field::TypeArguments);
                if (is_punct('=')) {
                    token_leaf();
                    type();
                    set_field(Field::Type);
                    finish(argument, "type_binding");
                }
            } else {
                type();
            }
            if (is_punct(':') && !is_op("::")) trait_bounds();
            if (!accept_punct(',')) break;
        }
        expect_punct('>');
        finish(start, "type_arguments");
    }

    // `Item<'a> = T` or `Item<T>: Bound` in type arguments: a name, its
    // arguments, then `=` or `:`.
    bool binding_with_arguments() {
        // Only looks ahead. It finds the `>` that closes the `<` at 1 and tests the token after
        // it: in `Item<'a> = T` the bracket closes at 3 and the `=` at 4 makes it true. The `>` of
        // `->` does not count as a bracket. `(`, `{` or `;` on the way gives false, as does
        // running into the end.
        std::size_t ahead = 1;
        int depth = 0;
        for (; token(pos_ + ahead).kind != LexKind::End; ++ahead) {
            if (is_punct('<', ahead)) ++depth;
            if (is_punct('>', ahead) && !is_op("->", ahead - 1) && --depth == 0) break;
            if (is_punct('(', ahead) || is_punct('{', ahead) || is_punct(';', ahead)) return false;
        }
        return (is_punct('=', ahead + 1) && !is_op("==", ahead + 1) && !is_op("=>", ahead + 1)) ||
               (is_punct(':', ahead + 1) && !is_op("::", ahead + 1));
    }

    // The end test comes before the first bound, so `T:` with no bounds at all is accepted, and so
    // is a `+` at the end of the list.
    void trait_bounds() {
        const std::uint32_t start = mark();
        expect_punct(':');
        while (!at_bounds_end()) {
            bound();
            if (!accept_punct('+')) break;
        }
        finish(start, "trait_bounds");
    }

    bool at_bounds_end() const {
        // The tokens that can follow a list of bounds: `=` for a default or a value, `where` and
        // `{` for the rest of an item, and the closers and separators of the lists that hold it.
        return is_punct(',') || is_punct('>') || is_punct('{') || is_punct(';') || is_punct('=') || is_word("where") ||
               at_end() || is_punct(')');
    }

    // ---- generics ----

    void type_parameters() {
        const std::uint32_t start = mark();
        expect_punct('<');
        while (!is_punct('>')) {
            // The attributes are read before the parameter's mark, so they become siblings in
            // front of the parameter. Struct fields, enum variants and function parameters do the
            // same.
            outer_attributes();
            const std::uint32_t parameter = mark();
            if (current().kind == LexKind::Lifetime) {
                lifetime();
                set_field(Field::Name);
                if (is_punct(':')) {
                    trait_bounds();
                    set_field(Field::Bounds);
                }
                finish(parameter, "lifetime_parameter");
            } else if (is_word("const")) {
                token_leaf();
                name_identifier();
                set_field(Field::Name);
                expect_punct(':');
                type();
                set_field(Field::Type);
                if (accept_punct('=')) {
                    // The default of a const parameter is a block, a literal, a literal with a
                    // minus sign or a single word; longer expressions need braces, because a `>`
                    // in them would close the list.
                    if (is_punct('{')) {
                        block();
                    } else if (is_punct('-')) {
                        const std::uint32_t negative = mark();
                        token_leaf();
                        literal();
                        finish(negative, "negative_literal");
                    } else if (is_literal_token()) {
                        literal();
                    } else {
                        leaf("identifier", true);
                    }
                    set_field(Field::Value);
                }
                finish(parameter, "const_parameter");
            } else if (at_metavariable()) {
                leaf("metavariable", true, 2);
            } else {
                if (!is_identifier_token()) fail_expected("identifier");
                leaf("type_identifier", true, 1, Field::Name);
                if (is_punct(':')) {
                    trait_bounds();
                    set_field(Field::Bounds);
                }
                if (accept_punct('=')) {
                    type();
                    set_field(Field::DefaultType);
                }
                finish(parameter, "type_parameter");
            }
            if (!accept_punct(',')) break;
        }
        expect_punct('>');
        finish(start, "type_parameters");
    }

    // Does nothing without the word `where`, so items call it at each place where the clause may
    // stand.
    void where_clause() {
        if (!is_word("where")) return;
        const std::uint32_t start = mark();
        token_leaf();
        // The clause has no closing token of its own. It ends at the body, at the `;` or at the
        // `=` of a type item, and a trailing comma is allowed since the test runs again after it.
        while (!is_punct('{') && !is_punct(';') && !at_end() && !(is_punct('=') && !is_op("=="))) {
            const std::uint32_t predicate = mark();
            if (current().kind == LexKind::Lifetime) {
                lifetime();
            } else if (is_word("for") && is_punct('<', 1)) {
                higher_ranked_bound();
            } else {
                type_no_bounds(false);
            }
            set_field(Field::Left);
            trait_bounds();
            set_field(Field::Bounds);
            finish(predicate, "where_predicate");
            if (!accept_punct(',')) break;
        }
        finish(start, "where_clause");
    }

    // ---- items ----

    void name_identifier() {
        // Accepts keywords as well, as it asks for any word token.
        if (!is_identifier_token()) fail_expected("identifier");
        leaf("identifier", true);
    }

    bool at_visibility() const {
        if (is_word("pub")) return true;
        // `crate fn` of early Rust 2018.
        return is_word("crate") && !is_op("::", 1) && item_keyword_at(1);
    }

    bool item_keyword_at(std::size_t ahead) const {
        static constexpr std::array<std::string_view, 16> words{"fn",     "struct", "enum", "mod",  "use",    "const",
                                                                "static", "trait",  "impl", "type", "unsafe", "extern",
                                                                "async",  "union",  "pub",  "macro"};
        const LexToken& t = token(pos_ + ahead);
        return t.kind == LexKind::Identifier && among(words, text_of(t));
    }

    // Leaves one visibility_modifier on the stack. The caller has checked at_visibility(), so the
    // first token is `pub` or `crate`.
    void visibility() {
        const std::uint32_t start = mark();
        if (is_word("crate")) {
            leaf("crate", true);
            return finish(start, "visibility_modifier");
        }
        token_leaf();
        // A `(` behind `pub` may also open a tuple type, as in the tuple struct field `pub
        // (crate::A, u8)`. It is a restriction only with `in`, or when `)` follows directly behind
        // `crate`, `self` or `super`.
        if (is_punct('(') && (is_word("crate", 1) || is_word("self", 1) || is_word("super", 1) || is_word("in", 1)) &&
            (is_word("in", 1) || is_punct(')', 2))) {
            token_leaf();
            if (accept_word("in")) {
                simple_path();
            } else {
                leaf(NodeKind::own_text(), true);
            }
            expect_punct(')');
        }
        finish(start, "visibility_modifier");
    }

    bool at_macro_call() const {
        // Walks over a whole path without consuming it. For `a::b!(x)` the position goes from 0 by
        // 3, one name and two colons, to `b`, and then finds the `!` at 4 and the bracket at 5.
        if (!is_identifier_token() && !is_op("::")) return false;
        std::size_t ahead = 0;
        if (is_op("::")) ahead = 2;
        while (true) {
            // Strict keywords are no names, which keeps `if !(a)` and `return !(a)` from looking
            // like macro calls.
            if (!is_name(ahead) && !is_word("self", ahead) && !is_word("super", ahead) && !is_word("crate", ahead))
                return false;
            if (is_op("::", ahead + 1)) {
                ahead += 3;
                continue;
            }
            return is_punct('!', ahead + 1) && !is_op("!=", ahead + 1) &&
                   (is_punct('(', ahead + 2) || is_punct('[', ahead + 2) || is_punct('{', ahead + 2));
        }
    }

    // `path ! ( … )`: the path is on the stack from `start`.
    void macro_rest(std::uint32_t start) {
        // The token taken first is the `!`, which the caller has seen. Everything in the brackets
        // stays a token tree, since only the macro knows how to read it.
        token_leaf();
        token_tree("token_tree", false, false);
        finish(start, "macro_invocation");
    }

    void macro_invocation() {
        const std::uint32_t start = mark();
        simple_path();
        set_field(Field::Macro);
        macro_rest(start);
    }

    // One statement of a file or item body (`items_only`) or of a block.
    // Returns true when it was an expression that may end the block.
    // In an item body (`in_body`) a macro call takes no `;`, which stands alone.
    bool item_statement(bool items_only, bool in_body = false) {
        // Tried in this order: attribute, empty statement, item, `let`, macro call, expression.
        // Items come before expressions because `const`, `unsafe` and `async` can open both, and
        // try_item() consumes nothing when it declines.
        Nest nest(*this);
        if (at_inner_attribute() || at_outer_attribute()) {
            // An attribute counts as a statement of its own, so it ends up as a sibling directly
            // before the item or statement it belongs to.
            attribute_item();
            return false;
        }
        if (is_punct(';')) {
            const std::uint32_t start = mark();
            token_leaf();
            finish(start, "empty_statement");
            return false;
        }
        if (try_item()) return false;
        if (items_only) {
            if (is_word("let") || !at_macro_call()) {
                // Where only items may stand, a `let` gets a message of its own; other tokens that
                // open neither an item nor a macro call are named as unexpected.
                if (is_word("let")) throw Failure{"expected an item, found a statement", current().start};
                fail_here();
            }
        }
        if (is_word("let") && !items_only) {
            let_declaration();
            return false;
        }
        if (at_macro_call()) {
            const std::uint32_t start = mark();
            macro_invocation();
            const NodeRecord& made = top();
            // The last character of the call shows which brackets it used. A call in braces is a
            // complete statement, one in `(…)` or `[…]` needs a `;` or has to be the start of an
            // expression.
            const bool braces = source_[made.end - 1] == '}';
            // In the body of a module, trait or implementation the call is left bare. A `;` behind
            // it is read by the next round as an empty_statement.
            if (in_body) return false;
            if (braces && is_punct(';')) {
                token_leaf();
                finish(start, "expression_statement");
                return false;
            }
            // `m! { … }` ends the statement unless a `.` or `?` goes on with it.
            if (braces && !is_punct('.') && !is_punct('?')) return false;
            if (items_only || is_punct(';')) {
                if (!braces || is_punct(';')) {
                    expect_punct(';');
                    finish(start, "expression_statement");
                }
                return false;
            }
            // `m!(x).f()` and the like: the call goes on as an expression.
            expression_continue(start, 0, false);
            return expression_statement_end(start);
        }
        // The wrapper takes in a block-like expression even as the last thing in a block. Other
        // expressions in that place stay bare: the result is true and the expression becomes a
        // direct child of the block, which is how its value can be recognised.
        const std::uint32_t start = mark();
        const bool block_like = expression_statement_start();
        // A block-like statement ends at its `}`: a `;` after it stands alone.
        if (block_like) {
            finish(start, "expression_statement");
            return false;
        }
        if (is_punct(';')) {
            token_leaf();
            finish(start, "expression_statement");
            return false;
        }
        if (is_punct('}')) {
            if (block_like) {
                finish(start, "expression_statement");
                return false;
            }
            return true;
        }
        if (block_like) {
            finish(start, "expression_statement");
            return false;
        }
        fail_expected(";");
    }

    // The end of a statement that began with a macro call: with a `;` it is wrapped, before `}` it
    // is the block's value and stays bare, and anything else is an error.
    bool expression_statement_end(std::uint32_t start) {
        if (is_punct(';')) {
            token_leaf();
            finish(start, "expression_statement");
            return false;
        }
        if (is_punct('}')) return true;
        fail_expected(";");
    }

    // Decides by looking ahead past any visibility, then lets item() read it all again from the
    // start. When it returns false, position and stack are untouched.
    bool try_item() {
        std::size_t ahead = 0;
        const bool visible = at_visibility();
        if (visible) {
            ahead = 1;
            if (is_punct('(', 1)) {
                // Skips `pub( … )` up to the token behind the closing bracket. For `pub(crate) fn`
                // the scan starts at `crate` on 2, finds `)` on 3 and leaves 4, the `fn`.
                ahead = 2;
                while (!is_punct(')', ahead) && token(pos_ + ahead).kind != LexKind::End) ++ahead;
                ++ahead;
            }
        }
        if (!item_starts_at(ahead)) {
            // Nothing but an item can follow a visibility, so there is no other reading left to
            // try. The error points at the token behind it.
            if (visible) fail_at(token(pos_ + ahead));
            return false;
        }
        item();
        return true;
    }

    // Whether an item's keywords (after any visibility) start at `ahead`.
    bool item_starts_at(std::size_t ahead) const {
        // Several of these words are keywords only in context, and reading a variable called
        // `union` or `default` as an item would break ordinary expressions. So each such word
        // needs fitting tokens after it.
        const LexToken& t = token(pos_ + ahead);
        if (t.kind != LexKind::Identifier) return false;
        const std::string_view word = text_of(t);
        if (word == "fn" || word == "struct" || word == "enum" || word == "mod" || word == "use" || word == "trait" ||
            word == "impl" || word == "type" || word == "static")
            return !(word == "static" &&
                     (is_punct('|', ahead + 1) || is_word("move", ahead + 1) || is_op("||", ahead + 1)));
        // `const { … }` is a block and `const |x| …` a closure, with or without `move` or `async`;
        // other uses open an item.
        if (word == "const") {
            return !is_punct('{', ahead + 1) && !(is_word("async", ahead + 1) && is_closure_at(ahead + 1)) &&
                   !is_punct('|', ahead + 1) && !is_word("move", ahead + 1);
        }
        if (word == "extern") return true;
        // `unsafe {` is a block expression; otherwise the word is the first modifier of a
        // function, trait, implementation or extern block.
        if (word == "unsafe") return !is_punct('{', ahead + 1);
        // `async fn` is an item, whereas `async {` and `async move` start an expression.
        if (word == "async") {
            return is_word("fn", ahead + 1) || (is_word("unsafe", ahead + 1) && !is_punct('{', ahead + 2)) ||
                   is_word("extern", ahead + 1);
        }
        if (word == "safe") return is_word("fn", ahead + 1) || is_word("static", ahead + 1);
        if (word == "default")
            return is_word("fn", ahead + 1) || is_word("impl", ahead + 1) || is_word("unsafe", ahead + 1) ||
                   is_word("type", ahead + 1) || is_word("const", ahead + 1) || is_word("async", ahead + 1);
        // `union Name {` or `union Name<T>` is an item. `union(a)` and `union.len()` stay
        // expressions, because no name follows the word.
        if (word == "union")
            return is_name(ahead + 1) &&
                   (is_punct('{', ahead + 2) || is_punct('<', ahead + 2) || is_word("where", ahead + 2));
        if (word == "auto") return is_word("trait", ahead + 1);
        if (word == "macro_rules") return is_punct('!', ahead + 1) && is_identifier_token(ahead + 2);
        if (word == "gen" && is_word("fn", ahead + 1)) return true;
        return false;
    }

    bool is_closure_at(std::size_t ahead) const {
        while (is_word("async", ahead) || is_word("move", ahead) || is_word("static", ahead)) ++ahead;
        // True for `|x|` and for `||`, which starts with the same token. `async move |x|` gives
        // true and `async move { … }` false.
        return is_punct('|', ahead);
    }

    // The mark is taken before the visibility, which thus becomes the item's first child. Each
    // branch gets that mark and closes the node itself. What no branch claims goes to
    // function_item(), so its complaint about a missing `fn` is the one reported.
    void item() {
        const std::uint32_t start = mark();
        if (at_visibility()) visibility();
        // Read after visibility(), which has moved the position to the keyword.
        const std::string_view word = text();
        if (word == "macro_rules") return macro_definition(start);
        if (word == "use") return use_declaration(start);
        if (word == "mod") return mod_item(start);
        if (word == "struct") return struct_item(start, "struct_item");
        if (word == "union") return struct_item(start, "union_item");
        if (word == "enum") return enum_item(start);
        if (word == "type") return type_item(start);
        if (word == "trait" || word == "auto" || (word == "unsafe" && (is_word("trait", 1) || is_word("auto", 1))))
            return trait_item(start);
        if (word == "impl" || (word == "unsafe" && is_word("impl", 1)) || (word == "default" && is_word("impl", 1)) ||
            (word == "default" && is_word("unsafe", 1) && is_word("impl", 2)))
            return impl_item(start);
        if (word == "extern" && is_word("crate", 1)) return extern_crate(start);
        if ((word == "extern" || (word == "unsafe" && is_word("extern", 1))) && extern_block_ahead())
            return foreign_mod(start);
        if (word == "static" || ((word == "safe" || word == "unsafe") && is_word("static", 1)))
            return static_item(start);
        // `const fn` and `const unsafe fn` are functions, so the words that can follow `const` in
        // a signature are excluded here.
        if (word == "const" && !is_word("fn", 1) && !is_word("unsafe", 1) && !is_word("async", 1) &&
            !is_word("extern", 1))
            return const_item(start);
        function_item(start);
    }

    bool extern_block_ahead() const {
        // Tells `extern "C" { … }` from `extern "C" fn`. For `unsafe extern "C" {` the position
        // goes over `unsafe` (1), `extern` (2) and the ABI string (3), where the brace has to be.
        // The string is optional.
        std::size_t ahead = is_word("unsafe") ? 1 : 0;
        ++ahead;
        if (token(pos_ + ahead).kind == LexKind::String || token(pos_ + ahead).kind == LexKind::RawString) ++ahead;
        return is_punct('{', ahead);
    }

    void macro_definition(std::uint32_t start) {
        // Word and `!` form one anonymous leaf of the kind `macro_rules!`. item_starts_at() has
        // made sure that the `!` and a name follow.
        leaf("macro_rules!", false, 2);
        name_identifier();
        set_field(Field::Name);
        const char open = source_[current().start];
        const char close = open == '(' ? ')' : open == '[' ? ']' : '}';
        if (open != '(' && open != '[' && open != '{') fail_expected("{");
        token_leaf();
        while (!is_punct(close)) {
            const std::uint32_t rule = mark();
            if (!is_punct('(') && !is_punct('[') && !is_punct('{')) fail_expected("(");
            // The left side is read as a pattern, where `$x:expr` is a binding; the right side
            // below is not, so a colon behind a `$x` there stays a token.
            token_tree("token_tree_pattern", true, true);
            set_field(Field::Left);
            expect_op("=>");
            if (!is_punct('(') && !is_punct('[') && !is_punct('{')) fail_expected("{");
            token_tree("token_tree", true, false);
            set_field(Field::Right);
            finish(rule, "macro_rule");
            if (!accept_punct(';')) break;
        }
        expect_punct(close);
        // A definition in braces ends with the brace. One in `(…)` or `[…]` needs a `;`, which
        // goes into the node.
        if (close != '}') expect_punct(';');
        finish(start, "macro_definition");
    }

    void use_declaration(std::uint32_t start) {
        token_leaf();
        use_clause();
        set_field(Field::Argument);
        expect_punct(';');
        finish(start, "use_declaration");
    }

    void use_clause() {
        // Leaves one entry on the stack for each clause. A plain path gets no node around it,
        // while lists, wildcards and renames do: `a::{b, c as d}` is a scoped_use_list with the
        // path `a` and a use_list of the identifier `b` and a use_as_clause.
        Nest nest(*this);
        const std::uint32_t start = mark();
        if (is_punct('{')) return use_list();
        if (is_punct('*')) {
            token_leaf();
            return finish(start, "use_wildcard");
        }
        if (is_op("::") && (is_punct('{', 2) || is_punct('*', 2))) {
            token_leaf(2);
            if (is_punct('*')) {
                token_leaf();
                return finish(start, "use_wildcard");
            }
            use_list();
            set_field(Field::List);
            return finish(start, "scoped_use_list");
        }
        // Stops before a `::` that no word follows, which leaves `::*` and `::{` for the tests
        // below.
        simple_path(true);
        if (is_op("::")) {
            if (is_punct('*', 2)) {
                token_leaf(2);
                token_leaf();
                return finish(start, "use_wildcard");
            }
            if (is_punct('{', 2)) {
                // The path is on top at this point and must get its field before the `::` is
                // pushed over it.
                set_field(Field::Path);
                token_leaf(2);
                use_list();
                set_field(Field::List);
                return finish(start, "scoped_use_list");
            }
        }
        if (is_word("as")) {
            set_field(Field::Path);
            token_leaf();
            if (!is_identifier_token()) fail_expected("identifier");
            leaf("identifier", true, 1, Field::Alias);
            finish(start, "use_as_clause");
        }
    }

    void use_list() {
        const std::uint32_t start = mark();
        expect_punct('{');
        while (!is_punct('}')) {
            use_clause();
            if (!accept_punct(',')) break;
        }
        expect_punct('}');
        finish(start, "use_list");
    }

    void mod_item(std::uint32_t start) {
        token_leaf();
        name_identifier();
        set_field(Field::Name);
        // `mod a;` has no child with the field `body`, which is what tells it from an empty `mod a
        // {}`.
        if (accept_punct(';')) return finish(start, "mod_item");
        declaration_list();
        set_field(Field::Body);
        finish(start, "mod_item");
    }

    // The body shared by modules, traits, implementations and extern blocks. The second argument
    // of item_statement() leaves the `;` behind a macro call to stand alone.
    void declaration_list() {
        const std::uint32_t start = mark();
        expect_punct('{');
        inner_attributes();
        while (!is_punct('}')) {
            if (at_end()) fail_expected("}");
            item_statement(true, true);
        }
        token_leaf();
        finish(start, "declaration_list");
    }

    void generics_opt() {
        if (is_punct('<')) {
            type_parameters();
            set_field(Field::TypeParameters);
        }
    }

    // Reads structs and unions in their three forms: braces, tuple and unit. The `where` clause
    // stands before a braced body but behind tuple fields, so it is asked for in both places. The
    // tuple and unit forms need a `;`, the braced one takes none.
    void struct_item(std::uint32_t start, NodeKind kind) {
        token_leaf();
        leaf("type_identifier", true, 1, Field::Name);
        generics_opt();
        where_clause();
        if (is_punct('{')) {
            field_declaration_list();
            set_field(Field::Body);
        } else if (is_punct('(')) {
            ordered_field_declaration_list();
            set_field(Field::Body);
            where_clause();
            expect_punct(';');
        } else {
            expect_punct(';');
        }
        finish(start, kind);
    }

    void field_declaration_list() {
        const std::uint32_t start = mark();
        expect_punct('{');
        while (!is_punct('}')) {
            outer_attributes();
            const std::uint32_t field = mark();
            if (at_visibility()) visibility();
            // The word stays in the field_declaration as an anonymous token.
            if (is_word("unsafe")) token_leaf();
            if (!is_identifier_token() && current().kind != LexKind::Integer) fail_expected("identifier");
            leaf("field_identifier", true, 1, Field::Name);
            expect_punct(':');
            type();
            set_field(Field::Type);
            // A default value, as in `x: u8 = 1`. It is a child of the declaration with the field
            // `value`.
            if (is_punct('=') && !is_op("==")) {
                token_leaf();
                expression();
                set_field(Field::Value);
            }
            finish(field, "field_declaration");
            if (!accept_punct(',')) break;
        }
        expect_punct('}');
        finish(start, "field_declaration_list");
    }

    // Tuple fields have no node each: attributes, visibility, type and comma of every field are
    // direct children of the list, and the field `type` marks where each one has its type.
    void ordered_field_declaration_list() {
        const std::uint32_t start = mark();
        expect_punct('(');
        while (!is_punct(')')) {
            outer_attributes();
            if (at_visibility()) visibility();
            type();
            set_field(Field::Type);
            if (!accept_punct(',')) break;
        }
        expect_punct(')');
        finish(start, "ordered_field_declaration_list");
    }

    void enum_item(std::uint32_t start) {
        token_leaf();
        leaf("type_identifier", true, 1, Field::Name);
        generics_opt();
        where_clause();
        // The variants need a list node of their own, so a second mark is taken behind the name,
        // the generics and the `where` clause.
        const std::uint32_t list = mark();
        expect_punct('{');
        while (!is_punct('}')) {
            outer_attributes();
            const std::uint32_t variant = mark();
            if (at_visibility()) visibility();
            name_identifier();
            set_field(Field::Name);
            if (is_punct('{')) {
                field_declaration_list();
                set_field(Field::Body);
            } else if (is_punct('(')) {
                ordered_field_declaration_list();
                set_field(Field::Body);
            }
            // A discriminant can follow a bare variant as well as one with fields.
            if (is_punct('=') && !is_op("==")) {
                token_leaf();
                expression();
                set_field(Field::Value);
            }
            finish(variant, "enum_variant");
            if (!accept_punct(',')) break;
        }
        expect_punct('}');
        finish(list, "enum_variant_list");
        set_field(Field::Body);
        finish(start, "enum_item");
    }

    void type_item(std::uint32_t start) {
        token_leaf();
        leaf("type_identifier", true, 1, Field::Name);
        generics_opt();
        bool bounded = false;
        if (is_punct(':')) {
            trait_bounds();
            set_field(Field::Bounds);
            bounded = true;
        }
        where_clause();
        // `type A;` without a value can only declare an associated type. With a value, bounds
        // before the `=` have the same effect, so `type A: B = C;` is an associated_type and `type
        // A = C;` a type_item, wherever they stand.
        if (accept_punct(';')) return finish(start, "associated_type");
        expect_punct('=');
        type();
        set_field(Field::Type);
        // The clause may come before the `=` or behind the type, and it is looked for in both
        // places.
        where_clause();
        expect_punct(';');
        finish(start, bounded ? NodeKind("associated_type") : NodeKind("type_item"));
    }

    void trait_item(std::uint32_t start) {
        accept_word("unsafe");
        accept_word("auto");
        expect_word("trait");
        leaf("type_identifier", true, 1, Field::Name);
        generics_opt();
        if (is_punct(':')) {
            trait_bounds();
            set_field(Field::Bounds);
        }
        where_clause();
        if (is_punct('=') && !is_op("==")) {
            // A trait alias.
            token_leaf();
            const std::uint32_t bounds = mark();
            bound_sum(bounds);
            where_clause();
            expect_punct(';');
            return finish(start, "trait_item");
        }
        declaration_list();
        set_field(Field::Body);
        finish(start, "trait_item");
    }

    void impl_item(std::uint32_t start) {
        accept_word("default");
        accept_word("unsafe");
        expect_word("impl");
        // `<` after `impl` may also open a type such as `<T as X>::Y`. `<<` can only be the
        // latter, since no parameter starts with `<`.
        if (is_punct('<') && !is_op("<<") && impl_generics_ahead()) {
            type_parameters();
            set_field(Field::TypeParameters);
        }
        accept_word("const");
        // `impl !Trait for T` is a negative implementation, whereas in `impl ! {}` the `!` is the
        // never type and has to be left for type().
        const bool negative = is_punct('!') && !is_punct('{', 1);
        if (negative) token_leaf();
        type();
        if (accept_word("for")) {
            // Only the `for` shows that the type read before it was a trait. By now the `for`
            // itself is on top, so that type is the entry below it.
            tree_.nodes[stack_[stack_.size() - 2]].field = Field::Trait;
            type();
        } else if (negative) {
            fail_expected("for");
        }
        // Labels the type on top: the one behind `for`, or the only one in an inherent
        // implementation.
        set_field(Field::Type);
        where_clause();
        if (accept_punct(';')) return finish(start, "impl_item");
        declaration_list();
        set_field(Field::Body);
        finish(start, "impl_item");
    }

    // `impl<T>` has parameters; `impl <T as X>::Y {}` names a type.
    bool impl_generics_ahead() const {
        // Signs that settle it at once: an empty list, a lifetime, `const` or an attribute.
        if (is_punct('>', 1) || token(pos_ + 1).kind == LexKind::Lifetime || is_word("const", 1) || is_punct('#', 1))
            return true;
        if (!is_identifier_token(1)) return false;
        // After a first name, parameters go on with `>`, `,`, a bound or a default. In `<T as X>`
        // the next token is `as`, so the answer is no.
        return is_punct('>', 2) || is_punct(',', 2) || (is_punct(':', 2) && !is_op("::", 2)) ||
               (is_punct('=', 2) && !is_op("==", 2));
    }

    void extern_crate(std::uint32_t start) {
        token_leaf();
        leaf("crate", true);
        if (is_word("self")) {
            leaf("identifier", true, 1, Field::Name);
        } else {
            name_identifier();
            set_field(Field::Name);
        }
        if (accept_word("as")) {
            if (!is_identifier_token()) fail_expected("identifier");
            leaf("identifier", true, 1, Field::Alias);
        }
        expect_punct(';');
        finish(start, "extern_crate_declaration");
    }

    void extern_modifier() {
        const std::uint32_t start = mark();
        token_leaf();
        // The ABI string is optional. A lone `extern` still gets its extern_modifier.
        if (current().kind == LexKind::String)
            string_literal();
        else if (current().kind == LexKind::RawString)
            raw_string_literal();
        finish(start, "extern_modifier");
    }

    void foreign_mod(std::uint32_t start) {
        accept_word("unsafe");
        extern_modifier();
        declaration_list();
        set_field(Field::Body);
        finish(start, "foreign_mod_item");
    }

    void static_item(std::uint32_t start) {
        if (is_word("safe") || is_word("unsafe")) token_leaf();
        token_leaf();
        accept_word("ref");
        if (is_word("mut")) leaf("mutable_specifier", true);
        name_identifier();
        set_field(Field::Name);
        expect_punct(':');
        type();
        set_field(Field::Type);
        // The value is optional, because statics declared in an extern block have none.
        if (accept_punct('=')) {
            expression();
            set_field(Field::Value);
        }
        expect_punct(';');
        finish(start, "static_item");
    }

    void const_item(std::uint32_t start) {
        token_leaf();
        // Any word is taken as the name, which lets `const _: () = …;` through: the `_` becomes an
        // identifier.
        if (!is_identifier_token()) fail_expected("identifier");
        leaf("identifier", true, 1, Field::Name);
        generics_opt();
        if (accept_punct(':')) {
            type();
            set_field(Field::Type);
        }
        if (accept_punct('=')) {
            expression();
            set_field(Field::Value);
        }
        where_clause();
        expect_punct(';');
        finish(start, "const_item");
    }

    void function_modifiers() {
        const std::uint32_t start = mark();
        // Takes the modifiers in whatever order they stand; the parser does not check their
        // sequence.
        while (true) {
            if (is_word("async") || is_word("default") || is_word("const") || is_word("unsafe") || is_word("safe") ||
                is_word("gen")) {
                token_leaf();
            } else if (is_word("extern")) {
                extern_modifier();
            } else {
                break;
            }
        }
        // finish() refuses an empty range, so no node is made when there was no modifier. The `fn`
        // expected by the caller then gives the better message.
        if (mark() > start) finish(start, "function_modifiers");
    }

    void function_item(std::uint32_t start) {
        if (!is_word("fn")) function_modifiers();
        expect_word("fn");
        if (at_metavariable()) {
            leaf("metavariable", true, 2, Field::Name);
        } else {
            name_identifier();
            set_field(Field::Name);
        }
        generics_opt();
        parameters(false);
        set_field(Field::Parameters);
        if (is_op("->")) {
            token_leaf(2);
            // A full type, unlike in a `fn` pointer, so the sum of `-> impl A + 'a` belongs to the
            // return type.
            type();
            set_field(Field::ReturnType);
        }
        where_clause();
        // A signature without a body is a different kind of node. This depends on the `;` alone
        // and not on whether the function stands in a trait.
        if (accept_punct(';')) return finish(start, "function_signature_item");
        block();
        set_field(Field::Body);
        finish(start, "function_item");
    }

    // `( … )` of a function or a function type (`in_type`: names optional).
    void parameters(bool in_type) {
        const std::uint32_t start = mark();
        expect_punct('(');
        while (!is_punct(')')) {
            outer_attributes();
            parameter(in_type);
            if (!accept_punct(',')) break;
        }
        expect_punct(')');
        finish(start, "parameters");
    }

    void parameter(bool in_type) {
        const std::uint32_t start = mark();
        // `self`, `mut self`, `&self`, `&'a mut self`.
        {
            // Looks over `&`, a lifetime and `mut` for the word `self` before anything is
            // consumed. In `&'a mut self` the position goes from 0 over 2 to 3. `self::T` is a
            // path and is passed on to the general case.
            std::size_t ahead = 0;
            if (is_punct('&')) {
                ahead = 1;
                if (token(pos_ + 1).kind == LexKind::Lifetime) ahead = 2;
            }
            if (is_word("mut", ahead)) ++ahead;
            if (is_word("self", ahead) && !is_op("::", ahead + 1)) {
                const bool typed = is_punct(':', ahead + 1) && !is_op("::", ahead + 1);
                if (!typed) {
                    if (accept_punct('&')) {
                        if (current().kind == LexKind::Lifetime) lifetime();
                    }
                    if (is_word("mut")) leaf("mutable_specifier", true);
                    leaf("self", true);
                    return finish(start, "self_parameter");
                }
                // `self: Box<Self>` and `mut self: T` are ordinary parameters with `self` as their
                // pattern. The short forms without a type become a self_parameter.
                if (ahead == 0 || (ahead == 1 && is_word("mut"))) {
                    if (is_word("mut")) leaf("mutable_specifier", true);
                    leaf("self", true, 1, Field::Pattern);
                    token_leaf();
                    type();
                    set_field(Field::Type);
                    return finish(start, "parameter");
                }
            }
        }
        if (is_op("...")) {
            token_leaf(3);
            return finish(start, "variadic_parameter");
        }
        // A pattern and a type, or (in types and early traits) a type alone.
        const Saved before = save();
        bool named = false;
        try {
            if (is_word("mut") && !is_punct('(', 1)) leaf("mutable_specifier", true);
            pattern_no_top_alt();
            named = is_punct(':') && !is_op("::");
        } catch (const Failure&) {
            // A text that is no pattern, such as `*const u8`, throws on the way. That is no error
            // yet; the reading as a type reports one if that fails as well.
            named = false;
        }
        if (!named) {
            // Takes back position, stack, nodes, spans, child lists and depth before the second
            // reading, so the first one leaves no trace in the tree.
            restore(before);
            if (is_word("_") && (is_punct(',', 1) || is_punct(')', 1))) return token_leaf();
            type();
            return;
        }
        (void)in_type;
        set_field(Field::Pattern);
        token_leaf();
        // A named variadic parameter, `args: ...`, keeps its pattern but has no type child.
        if (is_op("...")) {
            token_leaf(3);
            return finish(start, "variadic_parameter");
        }
        type();
        set_field(Field::Type);
        finish(start, "parameter");
    }

    // ---- statements and blocks ----

    void let_declaration() {
        const std::uint32_t start = mark();
        token_leaf();
        // The `mut` of `let mut x` belongs to the declaration and not to the pattern. Before a
        // bracket it is left to the pattern.
        if (is_word("mut") && !is_punct('(', 1) && !is_punct('[', 1)) leaf("mutable_specifier", true);
        pattern();
        set_field(Field::Pattern);
        if (is_punct(':') && !is_op("::")) {
            token_leaf();
            type();
            set_field(Field::Type);
        }
        if (is_punct('=') && !is_op("==")) {
            token_leaf();
            expression();
            set_field(Field::Value);
        }
        // The expression before it stops at `else`, because that word is no binary operator.
        if (accept_word("else")) {
            block();
            set_field(Field::Alternative);
        }
        expect_punct(';');
        finish(start, "let_declaration");
    }

    void block() {
        Nest nest(*this);
        // Statements are read until the matching brace; a nested block closes its own, so the
        // first `}` met here is the right one. The value of the block, if it has one, is the last
        // child before the brace without an expression_statement around it.
        const std::uint32_t start = mark();
        expect_punct('{');
        inner_attributes();
        while (!is_punct('}')) {
            if (at_end()) fail_expected("}");
            const bool tail = item_statement(false);
            if (tail && !is_punct('}')) fail_expected(";");
        }
        token_leaf();
        finish(start, "block");
    }

    // ---- expressions ----

    void expression() { expression_bp(0, false); }
    // For the heads of `if`, `while`, `match` and `for`, where a `{` behind a name opens the body:
    // in `if a == b { … }` no struct expression `b { … }` may be read. Inside brackets the ban is
    // lifted, as those steps call expression() anew.
    void expression_no_struct() { expression_bp(0, true); }

    // Names the operator at the position without consuming it. Longer spellings are tested first,
    // since `<` also matches the start of `<<=`. `=>`, `->` and a single `.` are no binary
    // operators and end the expression.
    Operator binary_operator() const {
        const LexToken& t = current();
        if (t.kind == LexKind::Identifier) {
            if (text_of(t) == "as") return {Binary::Cast, 1};
            return {};
        }
        if (t.kind != LexKind::Punctuation) return {};
        const char c = source_[t.start];
        const auto op = [&](std::string_view spelled) { return is_op(spelled); };
        switch (c) {
            case '=':
                if (op("==")) return {Binary::Compare, 2};
                if (op("=>")) return {};
                return {Binary::Assign, 1};
            case '!': return op("!=") ? Operator{Binary::Compare, 2} : Operator{};
            case '<':
                if (op("<<=")) return {Binary::Compound, 3};
                if (op("<<")) return {Binary::Shift, 2};
                if (op("<=")) return {Binary::Compare, 2};
                return {Binary::Compare, 1};
            case '>':
                if (op(">>=")) return {Binary::Compound, 3};
                if (op(">>")) return {Binary::Shift, 2};
                if (op(">=")) return {Binary::Compare, 2};
                return {Binary::Compare, 1};
            case '&':
                if (op("&&")) return {Binary::And, 2};
                if (op("&=")) return {Binary::Compound, 2};
                return {Binary::BitAnd, 1};
            case '|':
                if (op("||")) return {Binary::Or, 2};
                if (op("|=")) return {Binary::Compound, 2};
                return {Binary::BitOr, 1};
            case '^': return op("^=") ? Operator{Binary::Compound, 2} : Operator{Binary::BitXor, 1};
            case '+': return op("+=") ? Operator{Binary::Compound, 2} : Operator{Binary::Add, 1};
            case '-':
                if (op("->")) return {};
                return op("-=") ? Operator{Binary::Compound, 2} : Operator{Binary::Add, 1};
            case '*': return op("*=") ? Operator{Binary::Compound, 2} : Operator{Binary::Mul, 1};
            case '/': return op("/=") ? Operator{Binary::Compound, 2} : Operator{Binary::Mul, 1};
            case '%': return op("%=") ? Operator{Binary::Compound, 2} : Operator{Binary::Mul, 1};
            case '.':
                if (op("..=")) return {Binary::Range, 3};
                if (op("...")) return {Binary::Range, 3};
                if (op("..")) return {Binary::Range, 2};
                return {};
            default: return {};
        }
    }

    // Tells whether an operand follows where it is optional: after `return`, `break` or `..`. In
    // `a[1..]` the `]` says no. `as`, `else` and `in` are the words that go on with something
    // outside; literals and labels say yes.
    bool starts_expression() const {
        const LexToken& t = current();
        switch (t.kind) {
            case LexKind::End: return false;
            case LexKind::Punctuation: {
                const char c = source_[t.start];
                if (c == '=' && is_op("=>")) return false;
                return c == '(' || c == '[' || c == '{' || c == '-' || c == '!' || c == '*' || c == '&' || c == '|' ||
                       c == '<' || (c == ':' && is_op("::")) || (c == '.' && is_op("..")) || c == '#' || c == '$';
            }
            case LexKind::Identifier: {
                const std::string_view word = text_of(t);
                return word != "as" && word != "else" && word != "in";
            }
            default: return true;
        }
    }

    // Reads an operand and then the operators whose level is at least `min`. The ban on struct
    // expressions is handed to each operand, because the last one could otherwise take the `{` of
    // the body.
    void expression_bp(int min, bool no_struct) {
        Nest nest(*this);
        const std::uint32_t start = mark();
        prefix(no_struct);
        expression_continue(start, min, no_struct);
    }

    // Goes on from an operand that already lies at `start`. Trace of `a - b - c`: `-` is level 10,
    // its right side is read with 11 and stops at the second `-`, so `a - b` is finished first and
    // becomes the left side of the next round.
    void expression_continue(std::uint32_t start, int min, bool no_struct) {
        postfix(start);
        while (true) {
            const Operator op = binary_operator();
            const int level = precedence(op.kind);
            if (level < 0 || level < min) break;
            switch (op.kind) {
                case Binary::Cast:
                    set_field(Field::Value);
                    token_leaf();
                    // The type takes no sum, so that in `x as u32 + 1` the `+` is left for the
                    // next round as an addition.
                    type_no_bounds(false);
                    set_field(Field::Type);
                    finish(start, "type_cast_expression");
                    continue;
                case Binary::Assign:
                    set_field(Field::Left);
                    token_leaf();
                    // The same level again, not one higher, so a second assignment joins the right
                    // side.
                    expression_bp(1, no_struct);
                    set_field(Field::Right);
                    finish(start, "assignment_expression");
                    continue;
                case Binary::Compound:
                    set_field(Field::Left);
                    token_leaf(op.width, Field::Operator);
                    expression_bp(1, no_struct);
                    set_field(Field::Right);
                    finish(start, "compound_assignment_expr");
                    continue;
                case Binary::Range:
                    token_leaf(op.width);
                    // The end of a range is optional, and in a head such as `for i in 0.. { … }`
                    // the `{` is the body and no operand. With a minimum of 3 the end takes every
                    // operator above the range itself, so `a..b + 1` ends at `b + 1`.
                    if (starts_expression() && !(no_struct && is_punct('{'))) expression_bp(3, no_struct);
                    finish(start, "range_expression");
                    continue;
                default: {
                    set_field(Field::Left);
                    token_leaf(op.width, Field::Operator);
                    // One level higher, so an operator of the same level stops the right side and
                    // the whole groups to the left.
                    expression_bp(level + 1, no_struct);
                    set_field(Field::Right);
                    finish(start, "binary_expression");
                    continue;
                }
            }
        }
    }

    // Reads an expression up to where binary operators could follow: prefix operators with their
    // operand, closures and the jump expressions here, everything else in primary().
    void prefix(bool no_struct) {
        const LexToken& t = current();
        const std::uint32_t start = mark();
        if (t.kind == LexKind::Punctuation) {
            const char c = source_[t.start];
            if (c == '-' || c == '!' || c == '*') {
                token_leaf();
                expression_bp(unary_precedence, no_struct);
                return finish(start, "unary_expression");
            }
            if (c == '&') {
                // Takes a single `&`, so `&&x` gives two nested reference_expression nodes.
                token_leaf();
                // `raw` is a keyword only with `const` or `mut` behind it; in `&raw` alone it is a
                // variable.
                if (is_word("raw") && (is_word("const", 1) || is_word("mut", 1))) {
                    token_leaf();
                    if (is_word("mut")) {
                        leaf("mutable_specifier", true);
                    } else {
                        token_leaf();
                    }
                } else if (is_word("mut")) {
                    leaf("mutable_specifier", true);
                }
                expression_bp(unary_precedence, no_struct);
                set_field(Field::Value);
                return finish(start, "reference_expression");
            }
            if (c == '.' && is_op("..")) {
                token_leaf(is_op("..=") ? 3 : 2);
                if (starts_expression() && !(no_struct && is_punct('{'))) expression_bp(3, no_struct);
                return finish(start, "range_expression");
            }
            if (c == '|') return closure(start, no_struct);
        }
        if (t.kind == LexKind::Identifier) {
            const std::string_view word = text_of(t);
            if (word == "return" || word == "yield" || word == "become") {
                token_leaf();
                // A minimum of 0 lets the value take everything that follows: `return a + b`
                // returns the sum. The value may also be absent, as in `return;`.
                if (starts_expression() && !(no_struct && is_punct('{'))) expression_bp(0, no_struct);
                return finish(start, word == "yield" ? NodeKind("yield_expression") : NodeKind("return_expression"));
            }
            if (word == "break") {
                token_leaf();
                // A lifetime directly behind `break` is its label, and a value may follow it:
                // `break 'a x`.
                if (current().kind == LexKind::Lifetime) lifetime("label");
                if (starts_expression() && !(no_struct && is_punct('{'))) expression_bp(0, no_struct);
                return finish(start, "break_expression");
            }
            if (word == "continue") {
                token_leaf();
                if (current().kind == LexKind::Lifetime) lifetime("label");
                return finish(start, "continue_expression");
            }
            // `move` and `static` can open nothing but a closure here. `async` and `gen` may also
            // open a block, so for them the `|` is looked for first.
            if (word == "move" || word == "static" || ((word == "async" || word == "gen") && is_closure_at(0)))
                return closure(start, no_struct);
        }
        primary(no_struct);
    }

    void closure(std::uint32_t start, bool no_struct) {
        while (is_word("static") || is_word("async") || is_word("move") || is_word("gen")) token_leaf();
        const std::uint32_t parameters = mark();
        // `||` comes as two tokens. Both go into the closure_parameters node, which therefore
        // exists even without parameters.
        if (is_op("||")) {
            token_leaf();
            token_leaf();
        } else {
            expect_punct('|');
            while (!is_punct('|')) {
                outer_attributes();
                const std::uint32_t parameter = mark();
                // No top-level alternatives here, because a `|` ends the parameter list.
                pattern_no_top_alt();
                // A parameter with a type becomes a `parameter` node; one without stays a bare
                // pattern in the list.
                if (is_punct(':') && !is_op("::")) {
                    // `mut x: T`: the `mut` belongs to the parameter.
                    if (kind_of(top()) == "mut_pattern") unwrap_top();
                    set_field(Field::Pattern);
                    token_leaf();
                    type();
                    set_field(Field::Type);
                    finish(parameter, "parameter");
                }
                if (!accept_punct(',')) break;
            }
            expect_punct('|');
        }
        finish(parameters, "closure_parameters");
        set_field(Field::Parameters);
        if (is_op("->")) {
            token_leaf(2);
            type_no_bounds(false);
            set_field(Field::ReturnType);
            // After a written return type the body has to be a block. Without one it is any
            // expression, read as far to the right as it goes.
            block();
            set_field(Field::Body);
        } else if (is_word("_") && !is_identifier_token(1)) {
            token_leaf(1, Field::Body);
        } else {
            expression_bp(0, no_struct);
            set_field(Field::Body);
        }
        finish(start, "closure_expression");
    }

    bool block_like_ = false;

    // An expression statement; returns whether it is a block-like
    // expression that ends the statement by itself.
    bool expression_statement_start() {
        // A block-like expression at the start of a statement ends it at its `}`, so `if a {} *p =
        // 1;` is two statements and no multiplication. Only a `.` or `?` behind the brace goes on
        // with it.
        Nest nest(*this);
        const std::uint32_t start = mark();
        if (block_like_start()) {
            block_like_expression();
            if (!is_punct('.') && !is_punct('?')) return true;
            // `match x {}.len()`: the statement goes on.
        } else {
            prefix(false);
        }
        expression_continue(start, 0, false);
        return false;
    }

    // Only looks ahead. `unsafe`, `const` and `try` count with a `{` directly behind them, `async`
    // and `gen` also with `move` between, and a lifetime only as a label with its `:`.
    bool block_like_start() const {
        if (is_punct('{')) return true;
        const LexToken& t = current();
        if (t.kind == LexKind::Lifetime) return is_punct(':', 1);
        if (t.kind != LexKind::Identifier) return false;
        const std::string_view word = text_of(t);
        if (word == "if" || word == "match" || word == "while" || word == "loop" || word == "for") return true;
        if (word == "unsafe" || word == "const") return is_punct('{', 1);
        if (word == "async" || word == "gen") return is_punct('{', 1) || (is_word("move", 1) && is_punct('{', 2));
        if (word == "try") return is_punct('{', 1);
        return false;
    }

    void block_like_expression() {
        // Expects block_like_start() to have been true. With a label, the label and its `:` are
        // already on the stack from `start`, so they become the first children of the loop or
        // block.
        const std::uint32_t start = mark();
        const LexToken& t = current();
        if (is_punct('{')) return block();
        if (t.kind == LexKind::Lifetime) {
            lifetime("label");
            token_leaf();
            if (is_punct('{')) {
                // The label stands inside the block.
                block();
                unwrap_top();
                return finish(start, "block");
            }
            return loop_like(start);
        }
        const std::string_view word = text_of(t);
        if (word == "if") return if_expression();
        if (word == "match") return match_expression();
        if (word == "while" || word == "loop" || word == "for") return loop_like(start);
        if (word == "unsafe") {
            token_leaf();
            block();
            return finish(start, "unsafe_block");
        }
        if (word == "const") {
            token_leaf();
            block();
            set_field(Field::Body);
            return finish(start, "const_block");
        }
        if (word == "async" || word == "gen") {
            token_leaf();
            accept_word("move");
            block();
            return finish(start, word == "async" ? NodeKind("async_block") : NodeKind("gen_block"));
        }
        if (word == "try") {
            token_leaf();
            block();
            return finish(start, "try_block");
        }
        fail_here();
    }

    // `start` may lie before a label, so the caller passes it in. Whatever is neither `while` nor
    // `loop` has to be a `for`, which also catches a label in front of something that is no loop.
    void loop_like(std::uint32_t start) {
        if (is_word("while")) {
            token_leaf();
            condition();
            set_field(Field::Condition);
            block();
            set_field(Field::Body);
            return finish(start, "while_expression");
        }
        if (is_word("loop")) {
            token_leaf();
            block();
            set_field(Field::Body);
            return finish(start, "loop_expression");
        }
        expect_word("for");
        pattern();
        set_field(Field::Pattern);
        expect_word("in");
        expression_no_struct();
        set_field(Field::Value);
        block();
        set_field(Field::Body);
        finish(start, "for_expression");
    }

    void if_expression() {
        const std::uint32_t start = mark();
        token_leaf();
        condition();
        set_field(Field::Condition);
        block();
        set_field(Field::Consequence);
        if (is_word("else")) {
            const std::uint32_t clause = mark();
            // The else_clause holds a block or another if_expression, so a chain of `else if`
            // nests one level deeper for each link.
            token_leaf();
            if (is_word("if")) {
                if_expression();
            } else {
                block();
            }
            finish(clause, "else_clause");
            set_field(Field::Alternative);
        }
        finish(start, "if_expression");
    }

    // A condition: an expression, `let p = e`, or a chain of them with `&&`.
    void condition() {
        // Without a `let` the condition is an ordinary expression and keeps its usual shape. The
        // loop below is needed only because `let` can stand between `&&` operands, where the
        // expression parser would refuse it.
        if (!let_ahead_in_condition()) return expression_no_struct();
        const std::uint32_t start = mark();
        bool any_let = false;
        std::uint32_t operands = 0;
        while (true) {
            if (is_word("let")) {
                const std::uint32_t let = mark();
                token_leaf();
                pattern();
                set_field(Field::Pattern);
                expect_punct('=');
                // One level above `&&`, so in `let Some(x) = a && b` the value is `a` and `&&`
                // starts the next operand.
                expression_bp(precedence(Binary::And) + 1, true);
                set_field(Field::Value);
                finish(let, "let_condition");
                any_let = true;
            } else {
                expression_bp(precedence(Binary::And) + 1, true);
                // Operands before the first `let` join as `a && b`.
                if (!any_let && operands > 0) {
                    // Trace of `a && b && let p = c`: after `b` the stack ends in `a`, `&&`, `b`,
                    // which become a binary_expression; `&&` and the let_condition then stay
                    // beside it, and all three form the let_chain. From the first `let` on,
                    // operands are no longer joined.
                    tree_.nodes[stack_[stack_.size() - 3]].field = Field::Left;
                    tree_.nodes[stack_[stack_.size() - 2]].field = Field::Operator;
                    set_field(Field::Right);
                    finish(start, "binary_expression");
                }
            }
            ++operands;
            if (!is_op("&&")) break;
            token_leaf(2);
        }
        // A condition that is a single `let` needs no chain around it.
        if (mark() - start > 1) finish(start, "let_chain");
    }

    // A `let` before the condition's block, outside brackets.
    bool let_ahead_in_condition() const {
        // Stops at the `{` or `=>` that ends the condition, or at a closing bracket that was not
        // opened here. A `let` inside brackets, as in a closure passed as an argument, does not
        // count.
        int depth = 0;
        for (std::size_t ahead = 0; token(pos_ + ahead).kind != LexKind::End; ++ahead) {
            if (is_punct('(', ahead) || is_punct('[', ahead)) ++depth;
            if (is_punct(')', ahead) || is_punct(']', ahead)) --depth;
            if (depth < 0) return false;
            if (depth == 0 && (is_punct('{', ahead) || is_op("=>", ahead))) return false;
            if (depth == 0 && is_word("let", ahead)) return true;
        }
        return false;
    }

    void match_expression() {
        const std::uint32_t start = mark();
        token_leaf();
        expression_no_struct();
        set_field(Field::Value);
        const std::uint32_t body = mark();
        expect_punct('{');
        inner_attributes();
        while (!is_punct('}')) {
            // The mark lies before the attributes, so an arm holds them as its children. Fields
            // and parameters have theirs in front as siblings instead.
            const std::uint32_t arm = mark();
            while (at_outer_attribute() || at_inner_attribute()) attribute_item();
            // The match_pattern takes in both the pattern and the guard, with the guard's
            // expression under the field `condition`.
            const std::uint32_t pattern_start = mark();
            pattern();
            if (accept_word("if")) {
                condition();
                set_field(Field::Condition);
            }
            finish(pattern_start, "match_pattern");
            set_field(Field::Pattern);
            expect_op("=>");
            const std::uint32_t value = mark();
            bool block_like = false;
            if (block_like_start()) {
                block_like_expression();
                // `X => match y { … }.len(),` goes on behind the brace, and as an ordinary
                // expression it then needs its comma.
                block_like = !is_punct('.') && !is_punct('?');
                if (!block_like) expression_continue(value, 0, false);
            } else {
                expression();
            }
            set_field(Field::Value);
            // The comma goes into the arm. It may be missing behind a block-like value and behind
            // the last arm.
            if (!accept_punct(',') && !block_like && !is_punct('}')) fail_expected(",");
            finish(arm, "match_arm");
        }
        token_leaf();
        finish(body, "match_block");
        set_field(Field::Body);
        finish(start, "match_expression");
    }

    void primary(bool no_struct) {
        // The innermost step: literals, brackets, blocks, macro calls and paths. It reads no
        // operators; postfix() and the operator loop of the callers take it from there.
        const LexToken& t = current();
        const std::uint32_t start = mark();
        switch (t.kind) {
            case LexKind::Integer:
            case LexKind::Float:
            case LexKind::Char:
            case LexKind::String:
            case LexKind::RawString: return literal();
            case LexKind::Lifetime:
                if (is_punct(':', 1)) return block_like_expression();
                fail_here();
            case LexKind::End: fail_here();
            case LexKind::Punctuation: {
                const char c = source_[t.start];
                if (c == '(') return parenthesized();
                if (c == '[') return array();
                if (c == '{') return block();
                if (c == '#') {
                    outer_attributes();
                    expression_bp(unary_precedence, no_struct);
                    return;
                }
                if (c == '<' || (c == ':' && is_op("::")) || c == '$') return path_expression(no_struct);
                fail_here();
            }
            case LexKind::Identifier: {
                const std::string_view word = text_of(t);
                if (word == "true" || word == "false") return boolean_literal();
                // In a head such as `for x in gen { … }` the word is a variable and the brace
                // opens the body, so a `gen` block is not read where struct expressions are
                // banned.
                if (block_like_start() && !(no_struct && word == "gen")) return block_like_expression();
                if (word == "self" && !is_op("::", 1)) return leaf("self", true);
                // `_` as the target of an assignment, `_ = f();`, is an identifier here, while in
                // a pattern it is an anonymous token.
                if (word == "_" && !is_op("::", 1)) return leaf("identifier", true);
                if ((word == "async" || word == "gen") && is_closure_at(0)) return closure(start, no_struct);
                // These four keywords can start a path. Any other strict keyword that got this far
                // cannot begin an expression.
                if (among(strict_keywords, word) && word != "self" && word != "Self" && word != "super" &&
                    word != "crate")
                    fail_here();
                return path_expression(no_struct);
            }
            case LexKind::RawIdentifier: return path_expression(no_struct);
        }
    }

    void path_expression(bool no_struct) {
        const std::uint32_t start = mark();
        if (at_metavariable() && !is_op("::", 2)) {
            leaf("metavariable", true, 2);
            return;
        }
        // Tested before the path is read, as the `!` and its bracket decide the kind of the whole
        // node.
        if (at_macro_call()) return macro_invocation();
        value_path(PathUse::Expression);
        const NodeRecord& path = top();
        if (kind_of(path) == "self") return;
        if (is_punct('{') && !no_struct && struct_body_ahead()) {
            // The path was read as a value, and only now is it clear that it names a type. Its
            // kinds are set right before the body is read.
            retype_as_type_path(stack_.back());
            set_field(Field::Name);
            field_initializer_list();
            set_field(Field::Body);
            finish(start, "struct_expression");
        }
    }

    // `Name {` opens a struct expression when a field or `}` follows.
    bool struct_body_ahead() const {
        // A look at the next tokens is enough: an empty body, `..`, an attribute, or a name or
        // number followed by `:`, `,` or `}`. Other contents mean that the `{` does not belong to
        // the path.
        if (is_punct('}', 1)) return true;
        if (is_op("..", 1)) return true;
        if (is_punct('#', 1)) return true;
        if (is_identifier_token(1) || token(pos_ + 1).kind == LexKind::Integer) {
            return (is_punct(':', 2) && !is_op("::", 2)) || is_punct(',', 2) || is_punct('}', 2);
        }
        return false;
    }

    void field_initializer_list() {
        const std::uint32_t start = mark();
        expect_punct('{');
        while (!is_punct('}')) {
            // Taken before the attributes, so a field_initializer contains its own.
            const std::uint32_t field = mark();
            if (is_op("..")) {
                token_leaf(2);
                // The base may be left out, as in `S { .. }`. Nothing can come behind it, hence
                // the break to the closing brace.
                if (!is_punct('}')) expression();
                finish(field, "base_field_initializer");
                break;
            }
            outer_attributes();
            // `x: 1` and the tuple form `0: a` name their field. A word without a colon is the
            // shorthand, where the one identifier is both field and value.
            if ((is_identifier_token() || current().kind == LexKind::Integer) && is_punct(':', 1) && !is_op("::", 1)) {
                leaf(current().kind == LexKind::Integer ? NodeKind("integer_literal") : NodeKind("field_identifier"),
                     true, 1, Field::FieldName);
                token_leaf();
                expression();
                set_field(Field::Value);
                finish(field, "field_initializer");
            } else {
                if (!is_identifier_token()) fail_expected("identifier");
                leaf("identifier", true);
                finish(field, "shorthand_field_initializer");
            }
            if (!accept_punct(',')) break;
        }
        expect_punct('}');
        finish(start, "field_initializer_list");
    }

    void parenthesized() {
        const std::uint32_t start = mark();
        token_leaf();
        if (accept_punct(')')) return finish(start, "unit_expression");
        // The comma makes the tuple: `(a)` counts 1 without a comma and is a
        // parenthesized_expression, `(a,)` counts 1 with a comma and is a tuple_expression.
        bool tuple = false;
        std::uint32_t count = 0;
        while (!is_punct(')')) {
            outer_attributes();
            expression();
            ++count;
            if (!accept_punct(',')) break;
            tuple = true;
        }
        expect_punct(')');
        finish(start, tuple || count != 1 ? NodeKind("tuple_expression") : NodeKind("parenthesized_expression"));
    }

    void array() {
        const std::uint32_t start = mark();
        token_leaf();
        outer_attributes();
        if (!is_punct(']')) {
            expression();
            // `[x; n]` marks its second expression as the length. The elements of a list carry no
            // field, and a comma before the `]` is allowed.
            if (accept_punct(';')) {
                expression();
                set_field(Field::Length);
            } else {
                while (accept_punct(',')) {
                    if (is_punct(']')) break;
                    outer_attributes();
                    expression();
                }
            }
        }
        expect_punct(']');
        finish(start, "array_expression");
    }

    void arguments() {
        const std::uint32_t start = mark();
        token_leaf();
        while (!is_punct(')')) {
            outer_attributes();
            // A full expression, so struct expressions are allowed again inside the brackets even
            // when the call stands in the head of an `if`.
            expression();
            if (!accept_punct(',')) break;
        }
        expect_punct(')');
        finish(start, "arguments");
    }

    // Each round wraps everything from `start`, so chains nest to the left: `a.b(c)?` is a
    // try_expression around a call whose function is the field_expression `a.b`.
    void postfix(std::uint32_t start) {
        while (true) {
            if (is_punct('?')) {
                token_leaf();
                finish(start, "try_expression");
            } else if (is_punct('(')) {
                set_field(Field::Function);
                arguments();
                set_field(Field::Arguments);
                finish(start, "call_expression");
            } else if (is_punct('[')) {
                token_leaf();
                expression();
                expect_punct(']');
                finish(start, "index_expression");
            } else if (is_punct('.') && !is_op("..")) {
                if (is_word("await", 1)) {
                    token_leaf();
                    token_leaf();
                    finish(start, "await_expression");
                    continue;
                }
                set_field(Field::Value);
                token_leaf();
                if (current().kind == LexKind::Integer) {
                    // A tuple field such as `t.0` is named by a number and gets an integer_literal
                    // where other fields have a field_identifier.
                    leaf("integer_literal", true, 1, Field::FieldName);
                } else if (current().kind == LexKind::Float) {
                    // `t.0.1` lexed as one number cannot happen; a float here is a fault.
                    fail_here();
                } else {
                    if (!is_identifier_token()) fail_expected("identifier");
                    leaf("field_identifier", true, 1, Field::FieldName);
                }
                finish(start, "field_expression");
                // `x.parse::<u8>()`: the field access and its type arguments form a
                // generic_function, which the next round makes the function of the call.
                if (is_op("::") && is_punct('<', 2)) {
                    set_field(Field::Function);
                    token_leaf(2);
                    type_arguments();
                    set_field(Field::TypeArguments);
                    finish(start, "generic_function");
                }
            } else {
                return;
            }
        }
    }

    // ---- patterns ----

    void pattern() {
        // A pattern with alternatives. A `|` may also stand in front of the first one. `a | b | c`
        // nests to the left as or_pattern nodes, while `||` and `|=` are operators and end the
        // pattern.
        Nest nest(*this);
        const std::uint32_t start = mark();
        if (is_punct('|') && !is_op("||")) {
            token_leaf();
            pattern_no_top_alt();
            finish(start, "or_pattern");
        } else {
            pattern_no_top_alt();
        }
        while (is_punct('|') && !is_op("||") && !is_op("|=")) {
            token_leaf();
            pattern_no_top_alt();
            finish(start, "or_pattern");
        }
    }

    // A pattern without alternatives at its top level, as closure and function parameters need it.
    // Inside brackets pattern() is called again, and `|` is allowed there.
    void pattern_no_top_alt() {
        Nest nest(*this);
        const std::uint32_t start = mark();
        const LexToken& t = current();
        if (t.kind == LexKind::Punctuation) {
            const char c = source_[t.start];
            if (c == '(') {
                // Patterns in parentheses have no kind of their own, so `(p)` comes out as a
                // tuple_pattern with one element.
                token_leaf();
                while (!is_punct(')')) {
                    pattern();
                    if (!accept_punct(',')) break;
                }
                expect_punct(')');
                return finish(start, "tuple_pattern");
            }
            if (c == '[') {
                token_leaf();
                while (!is_punct(']')) {
                    pattern();
                    if (!accept_punct(',')) break;
                }
                expect_punct(']');
                return finish(start, "slice_pattern");
            }
            if (c == '&') {
                token_leaf();
                if (is_word("mut")) leaf("mutable_specifier", true);
                pattern_no_range();
                return finish(start, "reference_pattern");
            }
            if (c == '.' && is_op("..")) {
                // `..` has two meanings: with an end behind it, as in `..5`, it is a range, and
                // alone it stands for the remaining elements. `..=` needs an end and is a range at
                // once.
                if (is_op("..=") || (is_op("..") && range_end_ahead(2))) {
                    token_leaf(is_op("..=") ? 3 : 2);
                    range_end();
                    set_field(Field::Right);
                    return finish(start, "range_pattern");
                }
                if (is_op("...")) fail_here();
                return remaining_field_pattern();
            }
            if (c == '-') {
                token_leaf();
                literal();
                // The minus sign and the number form one node first, so that `-5..=5` has the
                // negative_literal as its left end.
                finish(start, "negative_literal");
                return range_after(start);
            }
            if (c == '#') {
                outer_attributes();
                return pattern_no_top_alt();
            }
        }
        if (is_literal_token()) {
            literal();
            return range_after(start);
        }
        if (is_word("ref")) {
            token_leaf();
            pattern_no_range();
            return finish(start, "ref_pattern");
        }
        if (is_word("mut")) {
            leaf("mutable_specifier", true);
            pattern_no_range();
            return finish(start, "mut_pattern");
        }
        if (is_word("box")) {
            token_leaf();
            pattern_no_range();
            return finish(start, "box_pattern");
        }
        // The wildcard is an anonymous token without a node around it.
        if (is_word("_") && !is_op("::", 1)) return token_leaf();
        if (is_word("const") && is_punct('{', 1)) {
            token_leaf();
            block();
            set_field(Field::Body);
            return finish(start, "const_block");
        }
        if (at_macro_call()) return macro_invocation();
        if (!(is_identifier_token() || is_punct('<') || is_op("::") || at_metavariable())) fail_here();
        value_path(PathUse::Pattern);
        // The view points into the source or at a fixed kind name and not into the record, so it
        // stays good when later steps add nodes.
        const std::string_view kind = kind_of(top());
        if (is_punct('(')) {
            set_field(Field::Type);
            token_leaf();
            while (!is_punct(')')) {
                pattern();
                if (!accept_punct(',')) break;
            }
            expect_punct(')');
            return finish(start, "tuple_struct_pattern");
        }
        if (is_punct('{')) {
            // `Point { … }` names a type, as in an expression; the path was read as a value and is
            // set right before it gets its field. No check of the brace's contents is needed,
            // since nothing that follows a complete pattern starts with `{`.
            retype_as_type_path(stack_.back());
            set_field(Field::Type);
            token_leaf();
            while (!is_punct('}')) {
                outer_attributes();
                field_pattern();
                if (!accept_punct(',')) break;
            }
            expect_punct('}');
            return finish(start, "struct_pattern");
        }
        // Only a lone name can bind with `@`; a longer path before it falls through, and the
        // caller meets the `@`.
        if (kind == "identifier" && is_punct('@')) {
            token_leaf();
            pattern_no_top_alt();
            return finish(start, "captured_pattern");
        }
        range_after(start);
    }

    void pattern_no_range() { pattern_no_top_alt(); }

    void remaining_field_pattern() {
        const std::uint32_t start = mark();
        token_leaf(2);
        finish(start, "remaining_field_pattern");
    }

    // Tells whether something that can end a range follows. Strict keywords are no names, so in
    // `5.. if c => …` the `if` says no and the range stays open.
    bool range_end_ahead(std::size_t ahead) const {
        const LexToken& t = token(pos_ + ahead);
        if (t.kind == LexKind::Integer || t.kind == LexKind::Float || t.kind == LexKind::Char ||
            t.kind == LexKind::String)
            return true;
        if (is_punct('-', ahead) || is_op("::", ahead) || is_punct('<', ahead)) return true;
        return is_name(ahead) || is_word("Self", ahead) || is_word("self", ahead) || is_word("crate", ahead) ||
               is_word("super", ahead);
    }

    // Reads the one end of a range: a literal, a negative literal or a path. The caller gives it
    // its field.
    void range_end() {
        const std::uint32_t start = mark();
        if (is_punct('-')) {
            token_leaf();
            literal();
            return finish(start, "negative_literal");
        }
        if (is_literal_token()) return literal();
        value_path(PathUse::Pattern);
    }

    // `a..=b`, `a..b`, `a..` after a literal or path pattern.
    void range_after(std::uint32_t start) {
        // `..` also matches the start of `..=` and `...`, so this one test covers the three
        // spellings. The pattern on top is left as it is when no range follows.
        if (!is_op("..")) return;
        set_field(Field::Left);
        // The closed forms need an end, so range_end() reports it when there is none. `a..` may
        // stay open and then has only its left side.
        if (is_op("..=") || is_op("...")) {
            token_leaf(3);
        } else {
            token_leaf(2);
            if (!range_end_ahead(0)) return finish(start, "range_pattern");
        }
        range_end();
        set_field(Field::Right);
        finish(start, "range_pattern");
    }

    // Reads one entry of a struct pattern: `..`, `name: pattern`, or the shorthand with optional
    // `ref`, `mut` or `box`. The modifiers belong to the shorthand alone, so after `ref` or `mut`
    // a colon is not looked for.
    void field_pattern() {
        const std::uint32_t start = mark();
        if (is_op("..")) return remaining_field_pattern();
        const bool has_ref = accept_word("ref");
        const bool has_mut = is_word("mut");
        if (has_mut) leaf("mutable_specifier", true);
        if ((is_identifier_token() || current().kind == LexKind::Integer) && is_punct(':', 0 + 1) && !is_op("::", 1) &&
            !has_ref && !has_mut) {
            leaf("field_identifier", true, 1, Field::Name);
            token_leaf();
            pattern();
            set_field(Field::Pattern);
            return finish(start, "field_pattern");
        }
        if (is_word("box")) token_leaf();
        if (!is_identifier_token()) fail_expected("identifier");
        leaf("shorthand_field_identifier", true, 1, Field::Name);
        finish(start, "field_pattern");
    }
};

}  // namespace

// The raw pointers lead into blocks that the two shared owners keep alive, so copies of a tree
// share its memory. Only the owners are moved out of the regions, and their data pointers are read
// afterwards unchanged. The source is not owned; it has to outlive the tree and its copies.
ParsedTree::ParsedTree(std::string_view source, TreeRegion nodes, std::uint32_t node_count, TreeRegion children,
                       std::uint32_t root)
    : root(root),
      node_storage_(std::move(nodes.owner)),
      child_storage_(std::move(children.owner)),
      source_(source.data()),
      nodes_(static_cast<const NodeRecord*>(nodes.data)),
      children_(static_cast<const std::uint32_t*>(children.data)),
      node_count_(node_count) {}

// The way in: lexes, parses, and returns a lexing or a parsing failure in the same error type with
// an offset into `source`. A Failure does not leave this function.
std::expected<ParsedTree, RustSyntaxError> parse_rust_tree(std::string_view source) {
    // A worker's tokens and spans keep their memory from file to file, and
    // its trees share blocks: fresh pages for each file cost more than the
    // lexing.
    thread_local LexedSource lexed;
    // Filled anew by each call on the same thread and possibly left half-filled by one that
    // failed; run() clears draft and spans before it uses them. The returned tree refers to
    // neither the tokens nor the spans.
    thread_local TreeDraft draft;
    thread_local std::vector<TokenSpan> spans;
    if (auto failed = lex_rust_source(source, lexed); !failed)
        return std::unexpected(RustSyntaxError{std::move(failed.error().message), failed.error().offset});
    try {
        return Parser(source, lexed, draft, spans).run();
    } catch (const Failure& failure) {
        return std::unexpected(RustSyntaxError{failure.message, failure.offset});
    }
}

}  // namespace quorv::rust::syntax
