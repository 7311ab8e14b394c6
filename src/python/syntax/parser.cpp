/*
 * Builds a Python syntax tree by recursive descent. parse tokenizes the whole text, then Parser
 * walks the non-trivia tokens with one cursor, and its grammar methods return nodes made in the
 * result's arena. Child lists collect on one shared scratch stack between a mark and a take, so an
 * inner list must be taken before its outer one grows. A failure throws ParseFailure, which is
 * caught where two readings are tried in turn, or else in run, which reports one error and drops
 * the tree. Uses of newer syntax are recorded on the way and compared with the target version at
 * the end.
 */
#include "python/syntax/parser.hpp"

#include <fmt/format.h>

#include "python/syntax/literals.hpp"
#include "python/syntax/unicode.hpp"

namespace quorv::python::syntax {
namespace {

// Carries no data, since the message and range travel in error_. The places that throw it directly
// leave error_ alone, so they must sit inside a try that rewinds.
struct ParseFailure {};

// Lets the common case skip work: an ASCII name needs no Unicode normalisation, and a bytes body
// that is ASCII and free of escapes can be used as it stands.
bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 128) return false;
    }
    return true;
}

// Binding power of binary operators from bitwise-or (1) to the term operators (6).
int binary_precedence(TokenKind kind) {
    switch (kind) {
        case TokenKind::Vbar: return 1;
        case TokenKind::Circumflex: return 2;
        case TokenKind::Amper: return 3;
        case TokenKind::LeftShift:
        case TokenKind::RightShift: return 4;
        case TokenKind::Plus:
        case TokenKind::Minus: return 5;
        case TokenKind::Star:
        case TokenKind::Slash:
        case TokenKind::DoubleSlash:
        case TokenKind::Percent:
        case TokenKind::At: return 6;
        // Zero tells binary to stop. The power operator is missing from the table on purpose of
        // the grammar: power handles it, because it groups to the right and binds tighter than a
        // sign on its left.
        default: return 0;
    }
}

// Serves both a + b and a += b, so the plain and the augmented token map to one operator.
Operator binary_operator(TokenKind kind) {
    switch (kind) {
        case TokenKind::Vbar:
        case TokenKind::VbarEqual: return Operator::BitOr;
        case TokenKind::Circumflex:
        case TokenKind::CircumflexEqual: return Operator::BitXor;
        case TokenKind::Amper:
        case TokenKind::AmperEqual: return Operator::BitAnd;
        case TokenKind::LeftShift:
        case TokenKind::LeftShiftEqual: return Operator::LShift;
        case TokenKind::RightShift:
        case TokenKind::RightShiftEqual: return Operator::RShift;
        case TokenKind::Plus:
        case TokenKind::PlusEqual: return Operator::Add;
        case TokenKind::Minus:
        case TokenKind::MinEqual: return Operator::Sub;
        case TokenKind::Star:
        case TokenKind::StarEqual: return Operator::Mult;
        case TokenKind::Slash:
        case TokenKind::SlashEqual: return Operator::Div;
        case TokenKind::DoubleSlash:
        case TokenKind::DoubleSlashEqual: return Operator::FloorDiv;
        case TokenKind::Percent:
        case TokenKind::PercentEqual: return Operator::Mod;
        case TokenKind::At:
        case TokenKind::AtEqual: return Operator::MatMult;
        case TokenKind::DoubleStar:
        case TokenKind::DoubleStarEqual: return Operator::Pow;
        // Not reached from this parser: binary asks binary_precedence first and
        // expression_statement asks is_augmented_assign, and the kinds those accept are listed
        // above. A kind added there must be added here too, or it would turn into Add.
        default: return Operator::Add;
    }
}

bool is_augmented_assign(TokenKind kind) {
    switch (kind) {
        case TokenKind::PlusEqual:
        case TokenKind::MinEqual:
        case TokenKind::StarEqual:
        case TokenKind::SlashEqual:
        case TokenKind::PercentEqual:
        case TokenKind::AmperEqual:
        case TokenKind::VbarEqual:
        case TokenKind::CircumflexEqual:
        case TokenKind::LeftShiftEqual:
        case TokenKind::RightShiftEqual:
        case TokenKind::DoubleStarEqual:
        case TokenKind::DoubleSlashEqual:
        case TokenKind::AtEqual: return true;
        default: return false;
    }
}

// Answers whether an optional expression follows, as after return or after a comma that may be
// trailing. The soft keywords count because they may be plain names. Yield is left out, so callers
// that allow a bare yield test for it themselves.
bool starts_expression(TokenKind kind) {
    switch (kind) {
        case TokenKind::Name:
        case TokenKind::Int:
        case TokenKind::Float:
        case TokenKind::Complex:
        case TokenKind::String:
        case TokenKind::FStringStart:
        case TokenKind::TStringStart:
        case TokenKind::Lpar:
        case TokenKind::Lsqb:
        case TokenKind::Lbrace:
        case TokenKind::Minus:
        case TokenKind::Plus:
        case TokenKind::Tilde:
        case TokenKind::Not:
        case TokenKind::Lambda:
        case TokenKind::Await:
        case TokenKind::None:
        case TokenKind::True:
        case TokenKind::False:
        case TokenKind::Ellipsis:
        case TokenKind::Star:
        case TokenKind::Match:
        case TokenKind::Case:
        case TokenKind::Type:
        case TokenKind::Lazy: return true;
        default: return false;
    }
}

// Gives the wording used inside error messages: f() = 1 is reported as "cannot assign to function
// call".
const char* expression_description(const Expr* e) {
    switch (e->kind) {
        case NodeKind::Call: return "function call";
        case NodeKind::NumberLiteral:
        case NodeKind::StringLiteral:
        case NodeKind::BytesLiteral: return "literal";
        case NodeKind::BooleanLiteral: return static_cast<const BooleanLiteral*>(e)->value ? "True" : "False";
        case NodeKind::NoneLiteral: return "None";
        case NodeKind::EllipsisLiteral: return "ellipsis";
        case NodeKind::Compare: return "comparison";
        case NodeKind::IfExp: return "conditional expression";
        case NodeKind::Lambda: return "lambda";
        case NodeKind::NamedExpr: return "named expression";
        case NodeKind::Yield:
        case NodeKind::YieldFrom: return "yield expression";
        case NodeKind::Await: return "await expression";
        case NodeKind::FString:
        case NodeKind::TString: return "f-string expression";
        case NodeKind::Dict: return "dict literal";
        case NodeKind::Set: return "set display";
        case NodeKind::ListComp: return "list comprehension";
        case NodeKind::SetComp: return "set comprehension";
        case NodeKind::DictComp: return "dict comprehension";
        case NodeKind::GeneratorExp: return "generator expression";
        case NodeKind::Starred: return "starred";
        case NodeKind::Tuple: return "tuple";
        case NodeKind::List: return "list";
        case NodeKind::Attribute: return "attribute";
        case NodeKind::Subscript: return "subscript";
        case NodeKind::Name: return "name";
        default: return "expression";
    }
}

// Working lists reused by every parse on a thread, so that a parse allocates
// little besides its own result.
struct Buffers {
    // Also owns the list of feature uses: the tokenizer's entries are in it first and the parser
    // appends its own.
    TokenizeResult tokenized;
    // The tokens without trivia, which is what the grammar looks at.
    std::vector<Token> tokens;
    // Children of the lists now being built, with their types erased. The type given to take must
    // be the type that was pushed.
    std::vector<void*> scratch;
    std::vector<CmpOperator> comparisons;
    // Overwritten by each string that needs decoding, so a result has to be copied out before the
    // next one.
    std::string decoded;
};

// One set for each thread, so parses on different threads do not meet. Two parses must not overlap
// on one thread, because the second would clear the lists the first is still using.
Buffers& thread_buffers() {
    thread_local Buffers buffers;
    return buffers;
}

class Parser {
public:
    Parser(std::string_view source, ParsedModule& out, std::vector<FeatureUse>& features, Buffers& buffers)
        : src_(source),
          out_(out),
          arena_(*out.arena),
          features_(features),
          toks_(buffers.tokens),
          scratch_(buffers.scratch),
          cmp_scratch_(buffers.comparisons),
          decode_buffer_(buffers.decoded) {
        // A parse that failed was left by an exception before its lists were taken, so entries may
        // remain from the last use of these buffers.
        toks_.clear();
        scratch_.clear();
        cmp_scratch_.clear();
    }

    void run(const TokenizeResult& tokenized, ParseMode mode) {
        toks_.reserve(tokenized.tokens.size());
        for (const Token& t : tokenized.tokens) {
            // Comments and other trivia are dropped here, so the grammar can look ahead by
            // counting tokens. cur and kind index the list without a bounds check and rely on at
            // least one token being left.
            if (!is_trivia(t.kind)) toks_.push_back(t);
        }
        // The tokenizer's error is only stored now. It is reported when the cursor reaches the
        // Error token, so a syntax error earlier in the text comes first.
        if (tokenized.failed) {
            tokenizer_error_ = tokenized.error.message;
            tokenizer_error_offset_ = tokenized.error.offset;
        }
        try {
            if (mode == ParseMode::Module) {
                out_.body = module();
            } else {
                out_.expression = expression_mode();
            }
        } catch (const ParseFailure&) {
            // One error is reported for each parse. Body and expression are reset so that the
            // caller does not see a half-built tree.
            out_.parse_errors.push_back(error_);
            out_.body = {};
            out_.expression = nullptr;
        }
    }

private:
    std::string_view src_;
    ParsedModule& out_;
    Arena& arena_;
    std::vector<FeatureUse>& features_;
    std::vector<Token>& toks_;
    std::size_t pos_ = 0;
    std::vector<void*>& scratch_;
    std::vector<CmpOperator>& cmp_scratch_;
    std::string& decode_buffer_;
    // Number of Nest guards alive, compared with kMaxNestingDepth.
    int depth_ = 0;
    std::uint32_t line_end_ = 0;  // end of the last simple statement line, ';' included
    std::string tokenizer_error_;
    std::uint32_t tokenizer_error_offset_ = 0;
    // Details of the latest failure. An abandoned attempt may write it too, but it is read only
    // when a failure reaches run, by which time the failing call has filled it.
    ParseError error_;

    // ---- tokens ----

    const Token& cur() const { return toks_[pos_]; }
    TokenKind kind() const { return toks_[pos_].kind; }
    // Looking past the end gives the kind of the last token, so callers may look ahead without a
    // check of their own.
    TokenKind kind_at(std::size_t ahead) const {
        std::size_t i = pos_ + ahead;
        return i < toks_.size() ? toks_[i].kind : toks_.back().kind;
    }
    // Stays on the last token instead of leaving the list. A loop that skips tokens must therefore
    // have a condition that the last token ends.
    void advance() {
        if (pos_ + 1 < toks_.size()) ++pos_;
    }
    bool accept(TokenKind k) {
        if (kind() != k) return false;
        advance();
        return true;
    }
    // End of the last consumed token. Node ranges close here, which keeps the space and comments
    // before the current token out of them.
    std::uint32_t prev_end() const { return pos_ > 0 ? toks_[pos_ - 1].end : 0; }
    std::string_view text(const Token& t) const { return src_.substr(t.start, t.end - t.start); }

    // The one place that fills error_ before throwing. Since it does not return, callers need no
    // return statement after it.
    [[noreturn]] void fail_at(std::uint32_t start, std::uint32_t end, std::string message) {
        error_.range = {start, end};
        error_.message = std::move(message);
        throw ParseFailure{};
    }
    [[noreturn]] void fail(const Token& t, std::string message) {
        // At an Error token the tokenizer's own message and offset replace whatever the caller
        // passed, which is why several callers pass an empty message there.
        if (t.kind == TokenKind::Error) fail_at(tokenizer_error_offset_, tokenizer_error_offset_, tokenizer_error_);
        // An indentation error stands where the indented code begins.
        if (t.kind == TokenKind::Indent) fail_at(t.end, t.end, std::move(message));
        fail_at(t.start, t.end, std::move(message));
    }
    [[noreturn]] void fail_here(std::string message) { fail(cur(), std::move(message)); }
    [[noreturn]] void unexpected() {
        if (kind() == TokenKind::Indent) fail_here("unexpected indent");
        fail_here("invalid syntax");
    }
    void expect(TokenKind k) {
        if (kind() != k) {
            if (kind() == TokenKind::Error) fail_here("");
            fail_here(fmt::format("expected '{}'", token_kind_name(k)));
        }
        advance();
    }
    // Recorded at once, even inside an attempt that may be rewound, so restore has to cut this
    // list back.
    void feature(Feature f, std::uint32_t start, std::uint32_t end) { features_.push_back({f, start, end}); }

    // Counts one level of nesting for the lifetime of the object. Going over the limit becomes an
    // ordinary parse error at the current token, which stops deep input from using up the call
    // stack here. When a failure unwinds a method that holds a guard, the destructor gives its
    // level back.
    struct Nest {
        Parser& p;
        explicit Nest(Parser& parser) : p(parser) {
            if (++p.depth_ > kMaxNestingDepth) p.fail_here("too many nested expressions or statements");
        }
        ~Nest() { --p.depth_; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
    };

    // ---- nodes and lists ----

    template <class T>
    T* make(std::uint32_t start) {
        // Sets only the start of the range. The end comes from done, or is set by hand for nodes
        // that end with a block.
        T* n = arena_.make<T>();
        n->range.start = start;
        return n;
    }
    template <class T>
    T* done(T* n) {
        // Must run directly after the node's last token was consumed, because it takes whatever
        // token lies before the cursor as the end.
        n->range.end = prev_end();
        return n;
    }
    // Opens a list: remember the height, push the children, then call take with that height. For
    // f(a, [b, c]) the call marks 0 and pushes a, the inner list marks 1, pushes b and c and takes
    // those two, then the call pushes the list node and takes its own two.
    std::size_t mark() const { return scratch_.size(); }
    void push(void* p) { scratch_.push_back(p); }
    template <class T>
    NodeList<T> take(std::size_t m) {
        // Copies the pointers above m into the arena before the stack is cut, since the stack is
        // reused right away. An empty range gives an empty list.
        auto list = arena_.list<T>(std::span<void* const>(scratch_.data() + m, scratch_.size() - m));
        scratch_.resize(m);
        return list;
    }

    Identifier identifier(const Token& t) {
        std::string_view word = text(t);
        // Python compares names after NFKC normalisation, so a non-ASCII name is stored in that
        // form in the arena. An ASCII name stays a view of the source. The range points at the
        // source spelling in both cases.
        if (!is_ascii(word)) word = arena_.copy(nfkc(word));
        return {word, {t.start, t.end}};
    }
    Identifier name_token() {
        if (!is_name_like(kind())) {
            if (kind() == TokenKind::Error) fail_here("");
            fail_here("invalid syntax");
        }
        Identifier id = identifier(cur());
        advance();
        return id;
    }
    Name* name_expr(ExprContext ctx) {
        Name* n = make<Name>(cur().start);
        n->id = name_token().text;
        n->ctx = ctx;
        return done(n);
    }

    // ---- module, statements ----

    NodeList<Stmt> module() {
        // statement pushes its nodes straight onto the stack rather than returning one, because a
        // line such as a; b yields two.
        std::size_t m = mark();
        while (kind() != TokenKind::EndOfFile) statement();
        return take<Stmt>(m);
    }

    // Accepts a single expression with blank space around it. An indented text yields an Indent
    // before the expression and a Dedent after it, so both are skipped, and whatever is left
    // before the end of the text is an error.
    Expr* expression_mode() {
        while (kind() == TokenKind::Indent || kind() == TokenKind::Newline) advance();
        Expr* e = kind() == TokenKind::Yield ? yield_expr() : star_expressions();
        while (kind() == TokenKind::Newline || kind() == TokenKind::Dedent) advance();
        if (kind() != TokenKind::EndOfFile) unexpected();
        return e;
    }

    // Parses one statement line or compound statement, pushing its statements.
    void statement() {
        switch (kind()) {
            case TokenKind::Def: push(function_def({}, cur().start)); return;
            case TokenKind::Class: push(class_def({}, cur().start)); return;
            case TokenKind::At: push(decorated()); return;
            case TokenKind::If: push(if_stmt()); return;
            case TokenKind::While: push(while_stmt()); return;
            case TokenKind::For: push(for_stmt(cur().start, false)); return;
            case TokenKind::Try: push(try_stmt()); return;
            case TokenKind::With: push(with_stmt(cur().start, false)); return;
            case TokenKind::Async: {
                std::uint32_t start = cur().start;
                TokenKind next = kind_at(1);
                // For async def the cursor stays on async, because function_def reads that token
                // itself to set is_async. The for and with forms consume it here and pass the
                // flag, together with the start that includes the word.
                if (next == TokenKind::Def) {
                    push(function_def({}, start));
                } else if (next == TokenKind::For) {
                    advance();
                    push(for_stmt(start, true));
                } else if (next == TokenKind::With) {
                    advance();
                    push(with_stmt(start, true));
                } else {
                    advance();
                    unexpected();
                }
                return;
            }
            case TokenKind::Match:
                // Null means that match is an ordinary name here, as in match = 1 or match(x), and
                // the cursor is back on it, so the line is parsed as a simple statement.
                if (Stmt* s = try_match_stmt()) {
                    push(s);
                    return;
                }
                break;
            case TokenKind::Indent: fail_here("unexpected indent");
            case TokenKind::Error: fail_here("");
            default: break;
        }
        simple_stmts();
    }

    void simple_stmts() {
        for (;;) {
            push(simple_stmt());
            if (!accept(TokenKind::Semi)) break;
            // A semicolon directly before the line end closes the line and does not ask for
            // another statement.
            if (kind() == TokenKind::Newline) break;
        }
        if (kind() != TokenKind::Newline) unexpected();
        // Taken before the Newline is consumed, while prev_end is still the last statement or its
        // semicolon. For the line a; starting at 0 this is 2, though the statement itself ends at
        // 1.
        line_end_ = prev_end();
        advance();
    }

    // The statements of a block after its ':'.
    NodeList<Stmt> block(const char* what, std::uint32_t keyword_start) {
        // Called with the cursor just after the colon. The guard matters because blocks contain
        // statements, which contain blocks.
        Nest nest(*this);
        std::size_t m = mark();
        // Two forms follow a colon: a line end with an indented block, or simple statements on the
        // same line, as in if a: b; c. Compound statements are not accepted in the second form.
        if (accept(TokenKind::Newline)) {
            if (kind() != TokenKind::Indent) {
                fail_here(fmt::format("expected an indented block after {} on line {}", what, line_of(keyword_start)));
            }
            advance();
            while (kind() != TokenKind::Dedent && kind() != TokenKind::EndOfFile) statement();
            // Optional, because a block may also be closed by the end of the text.
            accept(TokenKind::Dedent);
        } else {
            if (kind() == TokenKind::Error) fail_here("");
            simple_stmts();
        }
        return take<Stmt>(m);
    }

    std::size_t line_of(std::uint32_t offset) const {
        std::size_t line = 1;
        for (std::uint32_t i = 0; i < offset && i < src_.size(); ++i) line += src_[i] == '\n';
        return line;
    }

    // A block ends with the last token of its last line (a final ';' included).
    template <class T>
    std::uint32_t last_end(NodeList<T> body, std::uint32_t fallback) const {
        // The larger value wins: in if a: b; the last statement ends at b, but line_end_ is behind
        // the semicolon. This has to be asked before another block is parsed, since that would
        // move line_end_.
        return body.empty() ? fallback : std::max(body.back()->range.end, line_end_);
    }

    Stmt* simple_stmt() {
        std::uint32_t start = cur().start;
        switch (kind()) {
            case TokenKind::Pass: advance(); return done(make<Pass>(start));
            case TokenKind::Break: advance(); return done(make<Break>(start));
            case TokenKind::Continue: advance(); return done(make<Continue>(start));
            case TokenKind::Return: {
                advance();
                auto* s = make<Return>(start);
                // A bare return leaves value null. The test also keeps a line end or semicolon
                // from being read as an expression.
                if (starts_expression(kind())) s->value = star_expressions();
                return done(s);
            }
            case TokenKind::Raise: {
                advance();
                auto* s = make<Raise>(start);
                if (starts_expression(kind())) {
                    s->exc = expression();
                    // The from part is tried only after an exception, so a bare raise followed by
                    // from is left over and rejected by simple_stmts.
                    if (accept(TokenKind::From)) s->cause = expression();
                }
                return done(s);
            }
            case TokenKind::Global:
            case TokenKind::Nonlocal: {
                bool global = kind() == TokenKind::Global;
                advance();
                // Identifiers are values rather than arena nodes, so they cannot go through the
                // scratch stack of pointers. They are collected here and copied to the arena as a
                // block.
                std::vector<Identifier> names;
                do {
                    names.push_back(name_token());
                } while (accept(TokenKind::Comma));
                auto span = arena_.copy(std::span<const Identifier>(names));
                if (global) {
                    auto* s = make<Global>(start);
                    s->names = span;
                    return done(s);
                }
                auto* s = make<Nonlocal>(start);
                s->names = span;
                return done(s);
            }
            case TokenKind::Del: return del_stmt();
            case TokenKind::Assert: {
                advance();
                auto* s = make<Assert>(start);
                s->test = expression();
                if (accept(TokenKind::Comma)) s->msg = expression();
                return done(s);
            }
            case TokenKind::Import: return import_stmt();
            case TokenKind::From: return import_from();
            case TokenKind::Type:
                // type is only a keyword before a name that is followed by = or [, as in type X =
                // int or type X[T] = list. For type(x) and type = 1 the test fails and an
                // expression is parsed.
                if (is_name_like(kind_at(1)) && (kind_at(2) == TokenKind::Equal || kind_at(2) == TokenKind::Lsqb)) {
                    return type_alias();
                }
                break;
            default: break;
        }
        return expression_statement();
    }

    Stmt* del_stmt() {
        std::uint32_t start = cur().start;
        advance();
        auto* s = make<Delete>(start);
        std::size_t m = mark();
        do {
            // Allows a trailing comma, as in del a, b, at the end of a line. With no target at all
            // the loop also ends here and the empty list is rejected below.
            if (kind() == TokenKind::Newline || kind() == TokenKind::Semi) break;
            // primary is enough for names, attributes, subscripts and parenthesised lists. A
            // starred target is parsed too, so that set_context can name it in "cannot delete
            // starred".
            Expr* target = kind() == TokenKind::Star ? star_expression() : primary();
            set_context(target, ExprContext::Del);
            push(target);
        } while (accept(TokenKind::Comma));
        s->targets = take<Expr>(m);
        if (s->targets.empty()) unexpected();
        return done(s);
    }

    Identifier dotted_name() {
        const Token& first = cur();
        Identifier id = name_token();
        if (kind() != TokenKind::Dot) return id;
        std::string joined(id.text);
        bool contiguous = is_ascii(id.text);
        std::uint32_t end = first.end;
        while (kind() == TokenKind::Dot) {
            contiguous = contiguous && cur().start == end;
            advance();
            contiguous = contiguous && cur().start == cur().start && cur().start == prev_end();
            Identifier part = name_token();
            contiguous = contiguous && is_ascii(part.text);
            joined += '.';
            joined += part.text;
            end = part.range.end;
        }
        // Without gaps the name is a slice of the source: os.path runs from 0 to 7. Written as os
        // . path the slice would hold the spaces, so the joined text is copied to the arena
        // instead. The range spans the source spelling either way.
        std::string_view text_view = contiguous ? src_.substr(first.start, end - first.start) : arena_.copy(joined);
        return {text_view, {first.start, end}};
    }

    // The flag is true for import a.b and false for from m import a, where a dotted name is not
    // allowed.
    Alias* alias(bool dotted) {
        auto* a = make<Alias>(cur().start);
        a->name = dotted ? dotted_name() : name_token();
        if (accept(TokenKind::As)) a->asname = name_token();
        return done(a);
    }

    Stmt* import_stmt() {
        auto* s = make<Import>(cur().start);
        advance();
        std::size_t m = mark();
        do {
            push(alias(true));
        } while (accept(TokenKind::Comma));
        s->names = take<Alias>(m);
        return done(s);
    }

    Stmt* import_from() {
        auto* s = make<ImportFrom>(cur().start);
        advance();
        // Three dots in a row may arrive as one Ellipsis token, so both kinds are counted: from
        // ....a is an Ellipsis and a Dot, level 3 + 1 = 4.
        for (;;) {
            if (accept(TokenKind::Dot)) {
                s->level += 1;
            } else if (accept(TokenKind::Ellipsis)) {
                s->level += 3;
            } else {
                break;
            }
        }
        if (kind() != TokenKind::Import) s->module = dotted_name();
        // Dots alone are enough, as in from . import a, which leaves module empty. With neither
        // dots nor a name there is nothing to import from.
        if (s->level == 0 && s->module.empty()) unexpected();
        expect(TokenKind::Import);
        std::size_t m = mark();
        if (kind() == TokenKind::Star) {
            auto* a = make<Alias>(cur().start);
            a->name = {"*", {cur().start, cur().end}};
            advance();
            push(done(a));
        } else if (accept(TokenKind::Lpar)) {
            do {
                // Inside parentheses a trailing comma is fine. An empty pair also ends the loop
                // here and is caught by comparing the mark.
                if (kind() == TokenKind::Rpar) break;
                push(alias(false));
            } while (accept(TokenKind::Comma));
            if (mark() == m) unexpected();
            expect(TokenKind::Rpar);
        } else {
            // Without parentheses a comma must be followed by another name. The loop condition
            // raises that error itself: fail_here throws, and the false after it merely gives the
            // expression a type.
            do {
                push(alias(false));
            } while (accept(TokenKind::Comma) &&
                     (kind() != TokenKind::Newline ||
                      (fail_here("trailing comma not allowed without surrounding parentheses"), false)));
        }
        s->names = take<Alias>(m);
        return done(s);
    }

    Stmt* type_alias() {
        auto* s = make<TypeAlias>(cur().start);
        // The recorded range is the word type alone, which is where a version error will point.
        feature(Feature::TypeAliasStatement, cur().start, cur().end);
        advance();
        s->name = name_expr(ExprContext::Store);
        // name_expr has consumed the name, so the bracket can only open type parameters here.
        if (kind() == TokenKind::Lsqb) s->type_params = type_params();
        expect(TokenKind::Equal);
        s->value = expression();
        return done(s);
    }

    // The right side of an assignment may be a yield without parentheses, which starts_expression
    // and star_expressions do not cover.
    Expr* assignment_value() { return kind() == TokenKind::Yield ? yield_expr() : star_expressions(); }

    Stmt* expression_statement() {
        std::uint32_t start = cur().start;
        if (!starts_expression(kind()) && kind() != TokenKind::Yield) unexpected();
        // A target and a value look alike until the next token is seen. The line is therefore read
        // as a value first, with names in Load context, and set_context turns it into a target
        // once a colon, = or an augmented operator follows.
        Expr* first = assignment_value();
        if (kind() == TokenKind::Colon) {
            auto* s = make<AnnAssign>(start);
            switch (first->kind) {
                // Only a bare name counts as simple: x: int does, (x): int does not, and neither
                // does a.b: int.
                case NodeKind::Name: s->simple = !first->parenthesized(); break;
                case NodeKind::Attribute:
                case NodeKind::Subscript: break;
                case NodeKind::Tuple:
                    fail_at(first->start(), first->end(), "only single target (not tuple) can be annotated");
                case NodeKind::List:
                    fail_at(first->start(), first->end(), "only single target (not list) can be annotated");
                default: fail_at(first->start(), first->end(), "illegal target for annotation");
            }
            set_context(first, ExprContext::Store);
            s->target = first;
            advance();
            s->annotation = expression();
            if (accept(TokenKind::Equal)) s->value = assignment_value();
            return done(s);
        }
        if (kind() == TokenKind::Equal) {
            auto* s = make<Assign>(start);
            // What was read last becomes a target only when another = follows. For a = b = 1 the
            // list receives a, then b, and value ends as 1, so the final value keeps its Load
            // context.
            std::size_t m = mark();
            Expr* value = first;
            while (accept(TokenKind::Equal)) {
                set_context(value, ExprContext::Store);
                push(value);
                value = assignment_value();
            }
            s->targets = take<Expr>(m);
            s->value = value;
            return done(s);
        }
        if (is_augmented_assign(kind())) {
            auto* s = make<AugAssign>(start);
            // Tuples and lists are refused here although set_context would accept them: (a, b) +=
            // 1 is reported as 'tuple' being an illegal expression for augmented assignment.
            if (first->kind != NodeKind::Name && first->kind != NodeKind::Attribute &&
                first->kind != NodeKind::Subscript) {
                fail_at(first->start(), first->end(),
                        fmt::format("'{}' is an illegal expression for augmented assignment",
                                    expression_description(first)));
            }
            set_context(first, ExprContext::Store);
            s->target = first;
            // The operator has to be read before advance, while the cursor is still on it.
            s->op = binary_operator(kind());
            advance();
            s->value = assignment_value();
            return done(s);
        }
        auto* s = make<ExprStmt>(start);
        s->value = first;
        return done(s);
    }

    // Changes an expression that was parsed as a value into an assignment or delete target, and
    // rejects what cannot be one. It recurses, so (a, f()) = x fails at f() alone, with "cannot
    // assign to function call".
    void set_context(Expr* e, ExprContext ctx) {
        switch (e->kind) {
            case NodeKind::Name: static_cast<Name*>(e)->ctx = ctx; return;
            case NodeKind::Attribute: static_cast<Attribute*>(e)->ctx = ctx; return;
            case NodeKind::Subscript: static_cast<Subscript*>(e)->ctx = ctx; return;
            case NodeKind::Starred: {
                auto* s = static_cast<Starred*>(e);
                if (ctx == ExprContext::Del) fail_at(e->start(), e->end(), "cannot delete starred");
                // (*a) is no valid target even inside a longer list, and the parentheses show only
                // in the node's flag.
                if (e->parenthesized()) fail_at(e->start(), e->end(), "cannot use starred expression here");
                s->ctx = ctx;
                set_context(s->value, ctx);
                return;
            }
            case NodeKind::Tuple: {
                auto* t = static_cast<Tuple*>(e);
                t->ctx = ctx;
                for (Expr* elt : t->elts) set_context(elt, ctx);
                return;
            }
            case NodeKind::List: {
                auto* l = static_cast<List*>(e);
                l->ctx = ctx;
                for (Expr* elt : l->elts) set_context(elt, ctx);
                return;
            }
            default:
                fail_at(e->start(), e->end(),
                        fmt::format("cannot {} {}", ctx == ExprContext::Del ? "delete" : "assign to",
                                    expression_description(e)));
        }
    }

    Stmt* decorated() {
        // The node's range starts at the first @, while def_start, set by function_def and
        // class_def, marks the async, def or class word.
        std::uint32_t start = cur().start;
        std::size_t m = mark();
        while (accept(TokenKind::At)) {
            push(named_expression());
            // A decorator takes the whole rest of its line, so a definition on the same line is an
            // error.
            expect(TokenKind::Newline);
        }
        NodeList<Expr> decorators = take<Expr>(m);
        if (kind() == TokenKind::Def || (kind() == TokenKind::Async && kind_at(1) == TokenKind::Def)) {
            return function_def(decorators, start);
        }
        if (kind() == TokenKind::Class) return class_def(decorators, start);
        unexpected();
    }

    Stmt* function_def(NodeList<Expr> decorators, std::uint32_t start) {
        auto* s = make<FunctionDef>(start);
        s->decorators = decorators;
        // Read before the async token is consumed, so the position of async def is that of async.
        // The same offset gives the line number in a missing block error.
        s->def_start = cur().start;
        if (accept(TokenKind::Async)) s->is_async = true;
        std::uint32_t keyword = s->def_start;
        expect(TokenKind::Def);
        s->name = name_token();
        if (kind() == TokenKind::Lsqb) {
            // Kept apart from the list so that walkers need not deduce the brackets from its
            // contents.
            s->has_type_params = true;
            s->type_params = type_params();
        }
        expect(TokenKind::Lpar);
        s->parameters = parameters(TokenKind::Rpar, true);
        expect(TokenKind::Rpar);
        if (accept(TokenKind::Rarrow)) s->returns = expression();
        expect(TokenKind::Colon);
        s->body = block("function definition", keyword);
        // done cannot be used after a block: the last token consumed is a Newline or a Dedent,
        // which lies behind the last statement.
        s->range.end = last_end(s->body, prev_end());
        return s;
    }

    Stmt* class_def(NodeList<Expr> decorators, std::uint32_t start) {
        auto* s = make<ClassDef>(start);
        s->decorators = decorators;
        s->def_start = cur().start;
        advance();
        s->name = name_token();
        if (kind() == TokenKind::Lsqb) {
            s->has_type_params = true;
            s->type_params = type_params();
        }
        if (kind() == TokenKind::Lpar) {
            // Tells class A(): from class A:, since both have empty lists of bases and keywords.
            s->has_arguments = true;
            std::uint32_t open = cur().start;
            // The arguments of a class follow the call rules except that a bare generator is
            // refused, hence the false. The call consumes both parentheses, so prev_end is then
            // the closing one.
            call_arguments(s->bases, s->keywords, false);
            s->arguments_range = {open, prev_end()};
        }
        expect(TokenKind::Colon);
        s->body = block("class definition", s->def_start);
        s->range.end = last_end(s->body, prev_end());
        return s;
    }

    NodeList<TypeParam> type_params() {
        std::uint32_t open = cur().start;
        advance();
        feature(Feature::TypeParameterList, open, open + 1);
        std::size_t m = mark();
        // Also ends the loop after a trailing comma. Empty brackets leave the mark unmoved and are
        // reported below, before the closing bracket is consumed.
        while (kind() != TokenKind::Rsqb) {
            auto* p = make<TypeParam>(cur().start);
            if (accept(TokenKind::Star)) {
                p->param_kind = TypeParamKind::TypeVarTuple;
            } else if (accept(TokenKind::DoubleStar)) {
                p->param_kind = TypeParamKind::ParamSpec;
            }
            p->name = name_token();
            if (kind() == TokenKind::Colon) {
                // Only a plain type variable may have a bound. The failure is raised before the
                // colon is consumed, so the error points at the colon.
                if (p->param_kind == TypeParamKind::TypeVarTuple) fail_here("cannot use bound with TypeVarTuple");
                if (p->param_kind == TypeParamKind::ParamSpec) fail_here("cannot use bound with ParamSpec");
                advance();
                p->bound = expression();
            }
            if (kind() == TokenKind::Equal) {
                feature(Feature::TypeParameterDefault, cur().start, cur().end);
                advance();
                // The default of a *Ts parameter may itself be unpacked, as in [*Ts = *tuple[int,
                // str]]. The other kinds take an ordinary expression.
                p->default_value = p->param_kind == TypeParamKind::TypeVarTuple ? star_expression() : expression();
            }
            push(done(p));
            if (!accept(TokenKind::Comma)) break;
        }
        if (mark() == m) fail_here("Type parameter list cannot be empty");
        expect(TokenKind::Rsqb);
        return take<TypeParam>(m);
    }

    Parameter* parameter(bool annotations, bool star_annotation) {
        auto* p = make<Parameter>(cur().start);
        p->name = name_token();
        if (annotations && accept(TokenKind::Colon)) {
            // An unpacked annotation is allowed on *args alone, as in *args: *Ts. Lambdas pass
            // annotations as false, because the colon there ends the parameter list.
            p->annotation = star_annotation && kind() == TokenKind::Star ? star_expression() : expression();
        }
        // Must come before the default is read, since done closes the range at the last token
        // consumed.
        done(p);
        if (accept(TokenKind::Equal)) p->default_value = expression();
        return p;
    }

    // Parameters of a def (closing ')', annotations) or a lambda (closing ':').
    Parameters* parameters(TokenKind closing, bool annotations) {
        // The list is read in one pass, with flags for the separators seen so far. The closing
        // token is left for the caller to consume.
        auto* ps = make<Parameters>(cur().start);
        std::vector<Parameter*> positional;
        std::vector<Parameter*> kwonly;
        std::size_t slash_at = 0;
        bool slash = false, star = false, bare_star = false, seen_default = false;
        while (kind() != closing) {
            // After **kwargs a trailing comma may still come, but then the list has to end, so
            // reaching this line again is an error.
            if (ps->kwarg != nullptr) fail_here("arguments cannot follow var-keyword argument");
            if (kind() == TokenKind::Slash) {
                if (slash) fail_here("/ may appear only once");
                if (star) fail_here("/ must be ahead of *");
                if (positional.empty()) fail_here("at least one argument must precede /");
                slash = true;
                // Remembers how many parameters came before the slash. For a, b, /, c this is 2,
                // so posonly becomes a and b, and args becomes c.
                slash_at = positional.size();
                advance();
            } else if (kind() == TokenKind::Star) {
                if (star) fail_here("* argument may appear only once");
                star = true;
                advance();
                // A star with nothing attached takes no argument itself; it just makes the
                // parameters after it keyword-only.
                if (kind() == TokenKind::Comma || kind() == closing) {
                    bare_star = true;
                } else {
                    ps->vararg = parameter(annotations, true);
                    // parameter accepts a default for whatever it reads, so the two variadic forms
                    // have to be checked afterwards. The error range runs to the end of the
                    // default.
                    if (ps->vararg->default_value != nullptr) {
                        fail_at(ps->vararg->start(), prev_end(), "var-positional argument cannot have default value");
                    }
                }
            } else if (kind() == TokenKind::DoubleStar) {
                advance();
                ps->kwarg = parameter(annotations, false);
                if (ps->kwarg->default_value != nullptr) {
                    fail_at(ps->kwarg->start(), prev_end(), "var-keyword argument cannot have default value");
                }
            } else {
                Parameter* p = parameter(annotations, false);
                if (star) {
                    kwonly.push_back(p);
                } else {
                    if (p->default_value != nullptr) {
                        // The order rule holds for positional parameters only. Behind a star, a=1,
                        // b is allowed, because those are passed by name.
                        seen_default = true;
                    } else if (seen_default) {
                        fail_at(p->start(), p->end(), "non-default argument follows default argument");
                    }
                    positional.push_back(p);
                }
            }
            if (!accept(TokenKind::Comma)) break;
        }
        // A bare star needs a named parameter after it, and **kwargs does not count: def f(*, **k)
        // fails here too.
        if (bare_star && kwonly.empty()) fail_here("named arguments must follow bare *");
        // Without a slash the split is 0, so posonly is empty and args takes the whole list.
        std::size_t split = slash ? slash_at : 0;
        ps->posonly =
            arena_.list<Parameter>(std::span<void* const>(reinterpret_cast<void* const*>(positional.data()), split));
        ps->args = arena_.list<Parameter>(std::span<void* const>(
            reinterpret_cast<void* const*>(positional.data()) + split, positional.size() - split));
        ps->kwonly = arena_.list<Parameter>(
            std::span<void* const>(reinterpret_cast<void* const*>(kwonly.data()), kwonly.size()));
        return done(ps);
    }

    Stmt* if_stmt() {
        std::uint32_t start = cur().start;
        auto* s = make<If>(start);
        advance();
        s->test = named_expression();
        expect(TokenKind::Colon);
        s->body = block("'if' statement", start);
        std::uint32_t end = last_end(s->body, prev_end());
        std::size_t m = mark();
        // The clauses form one flat list in source order instead of nested If nodes. An else
        // clause is the one whose test stays null, and it ends the loop, so a second else is left
        // over and rejected later.
        while (kind() == TokenKind::Elif || kind() == TokenKind::Else) {
            bool is_else = kind() == TokenKind::Else;
            auto* c = make<ElifElseClause>(cur().start);
            std::uint32_t keyword = cur().start;
            advance();
            if (!is_else) c->test = named_expression();
            expect(TokenKind::Colon);
            c->body = block(is_else ? "'else' statement" : "'elif' statement", keyword);
            // Both ends are set in one step, so the If node ends where its last clause does.
            c->range.end = end = last_end(c->body, prev_end());
            push(c);
            if (is_else) break;
        }
        s->elif_else_clauses = take<ElifElseClause>(m);
        s->range.end = end;
        return s;
    }

    // Reads the optional else of while, for and try. Without an else the list is empty and end
    // keeps the value the caller passed, which is the end of the block before.
    NodeList<Stmt> else_block(std::uint32_t& end) {
        if (kind() != TokenKind::Else) return {};
        std::uint32_t keyword = cur().start;
        advance();
        expect(TokenKind::Colon);
        NodeList<Stmt> body = block("'else' statement", keyword);
        end = last_end(body, end);
        return body;
    }

    Stmt* while_stmt() {
        std::uint32_t start = cur().start;
        auto* s = make<While>(start);
        advance();
        s->test = named_expression();
        expect(TokenKind::Colon);
        s->body = block("'while' statement", start);
        std::uint32_t end = last_end(s->body, prev_end());
        s->orelse = else_block(end);
        s->range.end = end;
        return s;
    }

    Stmt* for_stmt(std::uint32_t start, bool is_async) {
        auto* s = make<For>(start);
        s->is_async = is_async;
        // For async for, start is the word async, but the cursor is on for. Errors about a missing
        // block use the line of for.
        std::uint32_t keyword = cur().start;
        advance();
        // target_list stops before the word in. An ordinary expression would read x in y as a
        // comparison and leave no in to expect.
        s->target = target_list();
        expect(TokenKind::In);
        s->iter = star_expressions();
        expect(TokenKind::Colon);
        s->body = block("'for' statement", keyword);
        std::uint32_t end = last_end(s->body, prev_end());
        s->orelse = else_block(end);
        s->range.end = end;
        return s;
    }

    WithItem* with_item() {
        auto* item = make<WithItem>(cur().start);
        item->context_expr = expression();
        if (accept(TokenKind::As)) {
            item->optional_vars = target();
            set_context(item->optional_vars, ExprContext::Store);
            // What follows the target is checked here, so with a as b + c: is plain invalid syntax
            // instead of a complaint about a missing colon.
            if (kind() != TokenKind::Comma && kind() != TokenKind::Rpar && kind() != TokenKind::Colon) unexpected();
        }
        return done(item);
    }

    Stmt* with_stmt(std::uint32_t start, bool is_async) {
        auto* s = make<With>(start);
        s->is_async = is_async;
        std::uint32_t keyword = cur().start;
        advance();
        bool parsed = false;
        if (kind() == TokenKind::Lpar) {
            // Parenthesised items, as in with (a as b, c):, else an expression.
            Snapshot snap = snapshot();
            try {
                // The first reading takes the parenthesis as the grouping of with items. Whatever
                // goes wrong in it, the second reading starts again at the same parenthesis.
                advance();
                std::size_t m = mark();
                do {
                    if (kind() == TokenKind::Rpar) break;
                    push(with_item());
                } while (accept(TokenKind::Comma));
                expect(TokenKind::Rpar);
                // The colon decides. In with (a, b).c: the items parse well, but a dot follows the
                // parenthesis, so it belonged to an expression. Empty parentheses are rewound too
                // and become an empty tuple.
                if (kind() != TokenKind::Colon || mark() == m) throw ParseFailure{};
                s->items = take<WithItem>(m);
                parsed = true;
            } catch (const ParseFailure&) {
                // Nodes made by the attempt stay in the arena unused. items is assigned only after
                // the last check, so there is nothing to undo in the statement itself.
                restore(snap);
            }
        }
        if (!parsed) {
            std::size_t m = mark();
            do {
                push(with_item());
            } while (accept(TokenKind::Comma));
            s->items = take<WithItem>(m);
        }
        expect(TokenKind::Colon);
        s->body = block("'with' statement", keyword);
        s->range.end = last_end(s->body, prev_end());
        return s;
    }

    Stmt* try_stmt() {
        std::uint32_t start = cur().start;
        auto* s = make<Try>(start);
        advance();
        expect(TokenKind::Colon);
        s->body = block("'try' statement", start);
        std::uint32_t end = last_end(s->body, prev_end());
        std::size_t m = mark();
        // Together with is_star this remembers which form of handler was seen, so that the first
        // one of the other form is refused.
        bool plain = false;
        while (kind() == TokenKind::Except) {
            auto* h = make<ExceptHandler>(cur().start);
            std::uint32_t keyword = cur().start;
            advance();
            bool star = false;
            if (kind() == TokenKind::Star) {
                star = true;
                advance();
            }
            if ((star && plain) || (!star && s->is_star)) {
                fail_at(keyword, prev_end(), "cannot have both 'except' and 'except*' on the same 'try'");
            }
            if (star)
                s->is_star = true;
            else
                plain = true;
            if (kind() != TokenKind::Colon) {
                std::uint32_t type_start = cur().start;
                h->type = expression();
                if (kind() == TokenKind::Comma) {
                    // except A, B: without parentheses (3.14).
                    std::size_t tm = mark();
                    // The type already parsed becomes the first element, so except A, B: gives a
                    // Tuple that starts at A. The mark is taken above the handlers collected so
                    // far, which stay on the stack below it.
                    push(h->type);
                    while (accept(TokenKind::Comma)) {
                        if (kind() == TokenKind::Colon) break;
                        push(expression());
                    }
                    auto* tuple = make<Tuple>(type_start);
                    tuple->elts = take<Expr>(tm);
                    h->type = done(tuple);
                    feature(Feature::UnparenthesizedExcept, type_start, prev_end());
                    // Without parentheses it would be unclear what a name binds to, so as is
                    // refused here; except (A, B) as e goes through the other branch.
                    if (kind() == TokenKind::As)
                        fail_here("multiple exception types must be parenthesized when using 'as'");
                } else if (accept(TokenKind::As)) {
                    h->name = name_token();
                }
            } else if (star) {
                // A plain except may stand without a type, but except* may not.
                fail_here("expected one or more exception types");
            }
            expect(TokenKind::Colon);
            h->body = block(star ? "'except*' statement" : "'except' statement", keyword);
            h->range.end = end = last_end(h->body, prev_end());
            push(h);
        }
        s->handlers = take<ExceptHandler>(m);
        if (kind() == TokenKind::Else) {
            // An else needs at least one handler before it, while finally can follow the try block
            // directly.
            if (s->handlers.empty()) fail_here("expected 'except' or 'finally' block");
            s->orelse = else_block(end);
        }
        if (kind() == TokenKind::Finally) {
            std::uint32_t keyword = cur().start;
            advance();
            expect(TokenKind::Colon);
            s->finalbody = block("'finally' statement", keyword);
            end = last_end(s->finalbody, end);
        }
        // Comes last, because only now is it known that neither handlers nor a finally block were
        // given.
        if (s->handlers.empty() && s->finalbody.empty()) fail_here("expected 'except' or 'finally' block");
        s->range.end = end;
        return s;
    }

    // What has to be undone when an attempt is given up: the cursor and the heights of the lists
    // an attempt appends to. line_end_ is not included, because attempts read expressions and with
    // items, which contain no statement lines.
    struct Snapshot {
        std::size_t pos, scratch, cmp, features;
    };
    Snapshot snapshot() const { return {pos_, scratch_.size(), cmp_scratch_.size(), features_.size()}; }
    // Cutting the lists back is enough because an attempt works above the recorded heights. The
    // features must be cut as well, or the second reading would record the same use twice.
    void restore(const Snapshot& s) {
        pos_ = s.pos;
        scratch_.resize(s.scratch);
        cmp_scratch_.resize(s.cmp);
        features_.resize(s.features);
    }

    // Returns null with the cursor still on match when the line is not a match statement. Its own
    // errors are thrown only after the header has been recognised.
    Stmt* try_match_stmt() {
        TokenKind next = kind_at(1);
        // Settles the frequent uses as a name, such as match = 1 and match.group, without an
        // attempt. With not as the next word it is also read as a name, as in match not in names.
        if (!starts_expression(next) || next == TokenKind::Not) return nullptr;
        std::uint32_t start = cur().start;
        Snapshot snap = snapshot();
        Expr* subject = nullptr;
        try {
            advance();
            subject = subject_expr();
            // Both tokens are needed. In match[x]: int = 1 a colon follows the subject, but no
            // line end does, so the line is an annotated assignment.
            if (kind() != TokenKind::Colon || kind_at(1) != TokenKind::Newline) throw ParseFailure{};
        } catch (const ParseFailure&) {
            restore(snap);
            return nullptr;
        }
        // From here on the statement is certain, and failures are reported instead of rewound.
        auto* s = make<Match>(start);
        s->subject = subject;
        // Steps over the colon and the line end, both tested above.
        advance();
        advance();
        if (kind() != TokenKind::Indent) {
            fail_here(fmt::format("expected an indented block after 'match' statement on line {}", line_of(start)));
        }
        advance();
        std::size_t m = mark();
        Nest nest(*this);
        while (kind() == TokenKind::Case) push(match_case());
        // A match needs at least one case. The check on Dedent below then rejects statements that
        // are no cases inside the block.
        if (mark() == m) unexpected();
        s->cases = take<MatchCase>(m);
        if (kind() != TokenKind::Dedent && kind() != TokenKind::EndOfFile) unexpected();
        accept(TokenKind::Dedent);
        // The last case already accounts for a trailing semicolon in its own end, so it can be
        // copied.
        s->range.end = s->cases.back()->range.end;
        return s;
    }

    Expr* subject_expr() {
        std::uint32_t start = cur().start;
        Expr* first = star_named_expression();
        if (kind() != TokenKind::Comma) {
            // A star makes sense only within a tuple: match *a, b: is accepted, match *a: is not.
            if (first->kind == NodeKind::Starred) unexpected();
            return first;
        }
        std::size_t m = mark();
        push(first);
        while (accept(TokenKind::Comma)) {
            // Ends after a trailing comma, so match a,: has a tuple of one element as its subject.
            if (!starts_expression(kind())) break;
            push(star_named_expression());
        }
        auto* t = make<Tuple>(start);
        t->elts = take<Expr>(m);
        return done(t);
    }

    MatchCase* match_case() {
        std::uint32_t keyword = cur().start;
        auto* c = make<MatchCase>(keyword);
        advance();
        c->pattern = patterns();
        if (accept(TokenKind::If)) c->guard = named_expression();
        expect(TokenKind::Colon);
        c->body = block("'case' statement", keyword);
        c->range.end = last_end(c->body, prev_end());
        return c;
    }

    // ---- patterns ----

    Pattern* patterns() {
        std::uint32_t start = cur().start;
        Pattern* first = maybe_star_pattern();
        // A comma at the top level makes a sequence pattern without brackets, so case a, b: and
        // case [a, b]: give the same kind of node.
        if (kind() != TokenKind::Comma) {
            if (first->kind == NodeKind::MatchStar)
                fail_at(first->start(), first->end(), "can't use starred expression here");
            return first;
        }
        std::size_t m = mark();
        push(first);
        while (accept(TokenKind::Comma)) {
            // A colon or a guard after a comma means that the comma was trailing: case a,: is a
            // sequence of one.
            if (kind() == TokenKind::Colon || kind() == TokenKind::If) break;
            push(maybe_star_pattern());
        }
        auto* seq = make<MatchSequence>(start);
        seq->patterns = take<Pattern>(m);
        return done(seq);
    }

    Pattern* maybe_star_pattern() {
        if (kind() != TokenKind::Star) return pattern();
        auto* p = make<MatchStar>(cur().start);
        advance();
        Identifier name = name_token();
        // *_ matches the rest without binding it, which the tree shows as an empty name.
        if (name.text != "_") p->name = name;
        return done(p);
    }

    Pattern* pattern() {
        std::uint32_t start = cur().start;
        Pattern* p = or_pattern();
        // as binds looser than |, so in case 1 | 2 as n: the name stands for the whole
        // alternative.
        if (!accept(TokenKind::As)) return p;
        auto* as = make<MatchAs>(start);
        as->pattern = p;
        if (!is_name_like(kind())) fail_here("invalid pattern target");
        as->name = name_token();
        // The underscore is the wildcard and cannot be bound.
        if (as->name.text == "_") fail_at(as->name.range.start, as->name.range.end, "cannot use '_' as a target");
        return done(as);
    }

    Pattern* or_pattern() {
        std::uint32_t start = cur().start;
        Pattern* first = closed_pattern();
        // A single pattern is returned as it is. Two or more alternatives are held flat in one
        // MatchOr.
        if (kind() != TokenKind::Vbar) return first;
        std::size_t m = mark();
        push(first);
        while (accept(TokenKind::Vbar)) push(closed_pattern());
        auto* p = make<MatchOr>(start);
        p->patterns = take<Pattern>(m);
        return done(p);
    }

    // Patterns allow a number, its negation, and a real plus or minus an imaginary part, and no
    // other arithmetic. -1 + 2j becomes an Add whose left side is the negated 1 and whose right
    // side is 2j.
    Expr* signed_number() {
        std::uint32_t start = cur().start;
        bool negative = accept(TokenKind::Minus);
        if (kind() != TokenKind::Int && kind() != TokenKind::Float && kind() != TokenKind::Complex) unexpected();
        Expr* value = number();
        if (negative) {
            auto* u = make<UnaryOp>(start);
            u->op = UnaryOperator::USub;
            u->operand = value;
            value = done(u);
        }
        if (kind() == TokenKind::Plus || kind() == TokenKind::Minus) {
            // The left part has to be real, so 1j + 2j is refused. With a minus sign the number
            // sits one level down as the operand, so it is unwrapped before its kind is read.
            if (static_cast<NumberLiteral*>(negative ? static_cast<UnaryOp*>(value)->operand : value)->number_kind ==
                NumberKind::Complex) {
                fail_at(start, prev_end(), "real number required in complex literal");
            }
            auto* b = make<BinOp>(start);
            b->left = value;
            b->op = kind() == TokenKind::Plus ? Operator::Add : Operator::Sub;
            advance();
            if (kind() != TokenKind::Complex) {
                if (kind() == TokenKind::Int || kind() == TokenKind::Float) {
                    fail_here("imaginary number required in complex literal");
                }
                unexpected();
            }
            b->right = number();
            value = done(b);
        }
        return value;
    }

    // A dotted name in a pattern: a Name or a chain of attributes.
    Expr* pattern_name_or_attr() {
        std::uint32_t start = cur().start;
        Expr* e = name_expr(ExprContext::Load);
        while (kind() == TokenKind::Dot) {
            advance();
            auto* a = make<Attribute>(start);
            a->value = e;
            a->attr = name_token();
            e = done(a);
        }
        return e;
    }

    // Reads a pattern with no | or as at its top level. Literals, brackets and braces are known by
    // their first token; for names the token after decides.
    Pattern* closed_pattern() {
        Nest nest(*this);
        std::uint32_t start = cur().start;
        switch (kind()) {
            case TokenKind::Minus:
            case TokenKind::Int:
            case TokenKind::Float:
            case TokenKind::Complex: {
                auto* p = make<MatchValue>(start);
                p->value = signed_number();
                return done(p);
            }
            case TokenKind::String:
            case TokenKind::FStringStart:
            case TokenKind::TStringStart: {
                auto* p = make<MatchValue>(start);
                p->value = strings();
                // The literal is parsed completely before its kind is tested, so the error covers
                // the whole run, including adjacent strings.
                if (p->value->kind == NodeKind::FString || p->value->kind == NodeKind::TString) {
                    fail_at(p->value->start(), p->value->end(),
                            "patterns may only match literals and attribute lookups");
                }
                return done(p);
            }
            case TokenKind::None:
            case TokenKind::True:
            case TokenKind::False: {
                auto* p = make<MatchSingleton>(start);
                p->value = kind() == TokenKind::None   ? Singleton::None
                           : kind() == TokenKind::True ? Singleton::True
                                                       : Singleton::False;
                advance();
                return done(p);
            }
            case TokenKind::Lpar: return group_or_sequence_pattern(TokenKind::Rpar);
            case TokenKind::Lsqb: return group_or_sequence_pattern(TokenKind::Rsqb);
            case TokenKind::Lbrace: return mapping_pattern();
            default: break;
        }
        if (!is_name_like(kind())) unexpected();
        // An underscore alone gives a MatchAs with neither name nor pattern. Before a dot or a
        // parenthesis it is an ordinary name, as in _.x.
        if (text(cur()) == "_" && kind_at(1) != TokenKind::Dot && kind_at(1) != TokenKind::Lpar) {
            advance();
            return done(make<MatchAs>(start));
        }
        // A bare name captures the value instead of comparing with it. With a dot it is a value to
        // compare, as in Color.RED, and with a parenthesis it is a class pattern.
        if (kind_at(1) != TokenKind::Dot && kind_at(1) != TokenKind::Lpar) {
            auto* p = make<MatchAs>(start);
            p->name = name_token();
            return done(p);
        }
        Expr* value = pattern_name_or_attr();
        if (kind() == TokenKind::Lpar) return class_pattern(value, start);
        auto* p = make<MatchValue>(start);
        p->value = value;
        return done(p);
    }

    Pattern* group_or_sequence_pattern(TokenKind closing) {
        std::uint32_t start = cur().start;
        advance();
        std::size_t m = mark();
        bool comma = false;
        while (kind() != closing) {
            push(maybe_star_pattern());
            if (!accept(TokenKind::Comma)) break;
            comma = true;
        }
        expect(closing);
        // One pattern in round brackets without a comma is mere grouping. (a,) and () are
        // sequences, and so is [a].
        if (closing == TokenKind::Rpar && mark() - m == 1 && !comma) {
            // The element is taken off the stack directly, which leaves the stack at m just as
            // take would. The inner pattern keeps its own range, without the brackets.
            auto* inner = static_cast<Pattern*>(scratch_.back());
            scratch_.pop_back();
            if (inner->kind == NodeKind::MatchStar)
                fail_at(inner->start(), inner->end(), "can't use starred expression here");
            return inner;
        }
        auto* seq = make<MatchSequence>(start);
        seq->patterns = take<Pattern>(m);
        return done(seq);
    }

    Pattern* mapping_pattern() {
        auto* p = make<MatchMapping>(cur().start);
        advance();
        std::size_t keys = mark();
        // Keys go on the scratch stack and patterns into a vector, since one stack cannot build
        // two lists at the same time. Both get one entry for each pair, so they match by index.
        std::vector<Pattern*> values;
        while (kind() != TokenKind::Rbrace) {
            // **rest has to be last. A trailing comma after it is fine, because the loop then ends
            // at the brace.
            if (!p->rest.empty()) unexpected();
            if (accept(TokenKind::DoubleStar)) {
                p->rest = name_token();
            } else {
                Expr* key = nullptr;
                switch (kind()) {
                    case TokenKind::Minus:
                    case TokenKind::Int:
                    case TokenKind::Float:
                    case TokenKind::Complex: key = signed_number(); break;
                    case TokenKind::String:
                    case TokenKind::FStringStart:
                    case TokenKind::TStringStart:
                        key = strings();
                        if (key->kind == NodeKind::FString || key->kind == NodeKind::TString) {
                            fail_at(key->start(), key->end(), "patterns may only match literals and attribute lookups");
                        }
                        break;
                    case TokenKind::None:
                    case TokenKind::True:
                    case TokenKind::False: key = atom(); break;
                    default:
                        // A bare name is refused as a key, since it would capture rather than
                        // compare. A dotted name such as Color.RED is accepted.
                        if (!is_name_like(kind()) || kind_at(1) != TokenKind::Dot) unexpected();
                        key = pattern_name_or_attr();
                }
                push(key);
                expect(TokenKind::Colon);
                values.push_back(pattern());
            }
            if (!accept(TokenKind::Comma)) break;
        }
        expect(TokenKind::Rbrace);
        p->keys = take<Expr>(keys);
        p->patterns =
            arena_.list<Pattern>(std::span<void* const>(reinterpret_cast<void* const*>(values.data()), values.size()));
        return done(p);
    }

    // The class name was read by closed_pattern, which passes its start so that the node covers
    // the name too. The cursor is on the opening parenthesis.
    Pattern* class_pattern(Expr* cls, std::uint32_t start) {
        auto* p = make<MatchClass>(start);
        p->cls = cls;
        advance();
        std::size_t positional = mark();
        std::vector<PatternKeyword*> keywords;
        while (kind() != TokenKind::Rpar) {
            // One token of lookahead tells x=1 from a positional pattern that starts with the name
            // x.
            if (is_name_like(kind()) && kind_at(1) == TokenKind::Equal) {
                auto* k = make<PatternKeyword>(cur().start);
                k->attr = name_token();
                advance();
                k->pattern = pattern();
                keywords.push_back(done(k));
            } else {
                if (!keywords.empty()) {
                    // The misplaced pattern is still parsed, so that the error can cover its whole
                    // range.
                    Pattern* bad = pattern();
                    fail_at(bad->start(), bad->end(), "positional patterns follow keyword patterns");
                }
                push(pattern());
            }
            if (!accept(TokenKind::Comma)) break;
        }
        expect(TokenKind::Rpar);
        p->patterns = take<Pattern>(positional);
        p->keywords = arena_.list<PatternKeyword>(
            std::span<void* const>(reinterpret_cast<void* const*>(keywords.data()), keywords.size()));
        return done(p);
    }

    // ---- targets ----

    // A single assignment target of for, with and comprehensions.
    Expr* target() {
        Nest nest(*this);
        if (kind() == TokenKind::Star) {
            auto* s = make<Starred>(cur().start);
            advance();
            s->value = target();
            return done(s);
        }
        // primary stops before operators, so the in of a for loop is left for the caller. Whether
        // the result can be assigned to is checked later by set_context.
        return primary();
    }

    Expr* target_list() {
        std::uint32_t start = cur().start;
        Expr* first = target();
        if (kind() == TokenKind::Comma) {
            std::size_t m = mark();
            push(first);
            while (accept(TokenKind::Comma)) {
                // Allows for x, in y, which unpacks into a tuple of one.
                if (kind() == TokenKind::In) break;
                push(target());
            }
            auto* t = make<Tuple>(start);
            t->elts = take<Expr>(m);
            first = done(t);
        }
        // Done once for the complete target, so the elements of a tuple get their Store context in
        // the same walk.
        set_context(first, ExprContext::Store);
        return first;
    }

    // ---- expressions ----

    Expr* star_expressions() {
        std::uint32_t start = cur().start;
        Expr* first = star_expression();
        // The comma makes the tuple: a is returned as it is, while a, gives a Tuple of one.
        if (kind() != TokenKind::Comma) return first;
        std::size_t m = mark();
        push(first);
        while (accept(TokenKind::Comma)) {
            // After a comma, a token that cannot start an expression means that the comma was
            // trailing. It is left for the caller, as the = in a, = b.
            if (!starts_expression(kind())) break;
            push(star_expression());
        }
        auto* t = make<Tuple>(start);
        t->elts = take<Expr>(m);
        return done(t);
    }

    Expr* star_expression() {
        if (kind() != TokenKind::Star) return expression();
        auto* s = make<Starred>(cur().start);
        advance();
        // The operand stops before comparisons and boolean operators, so *a or b is not one
        // starred expression here. In call arguments the whole expression is unpacked instead.
        s->value = bitwise_or();
        return done(s);
    }

    // As star_expression, but the form without a star may be an assignment expression. It is used
    // where brackets or a match subject allow one.
    Expr* star_named_expression() {
        if (kind() != TokenKind::Star) return named_expression();
        auto* s = make<Starred>(cur().start);
        advance();
        s->value = bitwise_or();
        return done(s);
    }

    Expr* named_expression() {
        // Needs two tokens, because a name alone could begin a longer expression.
        if (is_name_like(kind()) && kind_at(1) == TokenKind::ColonEqual) {
            auto* n = make<NamedExpr>(cur().start);
            n->target = name_expr(ExprContext::Store);
            advance();
            n->value = expression();
            return done(n);
        }
        Expr* e = expression();
        // The left side turned out to be something other than a plain name. a.b := 1 is reported
        // as "cannot use assignment expressions with attribute".
        if (kind() == TokenKind::ColonEqual) {
            fail_at(e->start(), e->end(),
                    fmt::format("cannot use assignment expressions with {}", expression_description(e)));
        }
        return e;
    }

    Expr* expression() {
        Nest nest(*this);
        if (kind() == TokenKind::Lambda) return lambda();
        std::uint32_t start = cur().start;
        Expr* body = disjunction();
        if (kind() != TokenKind::If) return body;
        advance();
        auto* e = make<IfExp>(start);
        e->body = body;
        // The condition is a disjunction, so a lambda or another conditional needs parentheses
        // there.
        e->test = disjunction();
        expect(TokenKind::Else);
        // Recursion on the last part groups to the right: a if b else c if d else e has c if d
        // else e as its orelse.
        e->orelse = expression();
        return done(e);
    }

    Expr* lambda() {
        auto* l = make<Lambda>(cur().start);
        advance();
        // A lambda without parameters leaves the pointer null instead of making an empty node.
        if (kind() != TokenKind::Colon) l->parameters = parameters(TokenKind::Colon, false);
        expect(TokenKind::Colon);
        l->body = expression();
        return done(l);
    }

    Expr* disjunction() {
        std::uint32_t start = cur().start;
        Expr* first = conjunction();
        // A run of the same operator is held flat: a or b or c is one BoolOp with three values.
        // Operands come from conjunction, so and binds tighter.
        if (kind() != TokenKind::Or) return first;
        std::size_t m = mark();
        push(first);
        while (accept(TokenKind::Or)) push(conjunction());
        auto* b = make<BoolOp>(start);
        b->op = BoolOperator::Or;
        b->values = take<Expr>(m);
        return done(b);
    }

    Expr* conjunction() {
        std::uint32_t start = cur().start;
        Expr* first = inversion();
        // The same flat form as in disjunction. Its node becomes one value when it stands inside
        // an or: a or b and c has two values, a and the And.
        if (kind() != TokenKind::And) return first;
        std::size_t m = mark();
        push(first);
        while (accept(TokenKind::And)) push(inversion());
        auto* b = make<BoolOp>(start);
        b->op = BoolOperator::And;
        b->values = take<Expr>(m);
        return done(b);
    }

    Expr* inversion() {
        if (kind() != TokenKind::Not) return comparison();
        Nest nest(*this);
        auto* u = make<UnaryOp>(cur().start);
        advance();
        u->op = UnaryOperator::Not;
        // The operand takes in a whole comparison, so not a == b negates a == b. Calling itself
        // allows not not a.
        u->operand = inversion();
        return done(u);
    }

    // Consumes the operator and sets op when it returns true. On false the cursor has not moved
    // and op is unchanged, so the caller can go on with the same token.
    bool comparison_operator(CmpOperator& op) {
        switch (kind()) {
            case TokenKind::EqEqual: op = CmpOperator::Eq; break;
            case TokenKind::NotEqual: op = CmpOperator::NotEq; break;
            case TokenKind::Less: op = CmpOperator::Lt; break;
            case TokenKind::LessEqual: op = CmpOperator::LtE; break;
            case TokenKind::Greater: op = CmpOperator::Gt; break;
            case TokenKind::GreaterEqual: op = CmpOperator::GtE; break;
            case TokenKind::In: op = CmpOperator::In; break;
            case TokenKind::Is:
                if (kind_at(1) == TokenKind::Not) {
                    // The two-word operators step over their first word here, and the common
                    // advance below takes the second.
                    advance();
                    op = CmpOperator::IsNot;
                } else {
                    op = CmpOperator::Is;
                }
                break;
            case TokenKind::Not:
                // A not without in after it is no comparison, so it is left where it is.
                if (kind_at(1) != TokenKind::In) return false;
                advance();
                op = CmpOperator::NotIn;
                break;
            default: return false;
        }
        advance();
        return true;
    }

    Expr* comparison() {
        std::uint32_t start = cur().start;
        Expr* left = bitwise_or();
        CmpOperator op;
        if (!comparison_operator(op)) return left;
        std::size_t m = mark();
        // The list of operators is shared by nested comparisons. In a < (b < c) the inner one
        // appends above the outer one's entry and cuts the list back to its own start.
        std::size_t cm = cmp_scratch_.size();
        // Chains stay in one node: a < b <= c has left a, operators Lt and LtE, and comparators b
        // and c. There is one operator for each comparator.
        for (;;) {
            cmp_scratch_.push_back(op);
            push(bitwise_or());
            if (!comparison_operator(op)) break;
        }
        auto* c = make<Compare>(start);
        c->left = left;
        c->ops = arena_.copy(std::span<const CmpOperator>(cmp_scratch_.data() + cm, cmp_scratch_.size() - cm));
        cmp_scratch_.resize(cm);
        c->comparators = take<Expr>(m);
        return done(c);
    }

    Expr* bitwise_or() { return binary(1); }

    // Precedence climbing. For a - b * c - d the left side is a; the minus has 5, so the right
    // side is read with a minimum of 6 and takes b * c, then stops at the second minus. The loop
    // goes on with a - b * c as its left side.
    Expr* binary(int min_precedence) {
        std::uint32_t start = cur().start;
        Expr* left = factor();
        for (;;) {
            int precedence = binary_precedence(kind());
            if (precedence == 0 || precedence < min_precedence) return left;
            auto* b = make<BinOp>(start);
            b->op = binary_operator(kind());
            advance();
            b->left = left;
            // One more than the operator's own precedence, so an equal operator ends the right
            // side and a - b - c groups as (a - b) - c.
            b->right = binary(precedence + 1);
            left = done(b);
        }
    }

    Expr* factor() {
        UnaryOperator op;
        switch (kind()) {
            case TokenKind::Plus: op = UnaryOperator::UAdd; break;
            case TokenKind::Minus: op = UnaryOperator::USub; break;
            case TokenKind::Tilde: op = UnaryOperator::Invert; break;
            default: return power();
        }
        Nest nest(*this);
        auto* u = make<UnaryOp>(cur().start);
        advance();
        u->op = op;
        // The operand may carry another sign, as in --a. Since it ends in power, -a ** b negates
        // the result of a ** b.
        u->operand = factor();
        return done(u);
    }

    Expr* power() {
        std::uint32_t start = cur().start;
        Expr* base;
        if (kind() == TokenKind::Await) {
            auto* a = make<Await>(start);
            advance();
            // await takes a primary, so it binds tighter than the power operator: await a ** b
            // raises the awaited value.
            a->value = primary();
            base = done(a);
        } else {
            base = primary();
        }
        if (kind() != TokenKind::DoubleStar) return base;
        advance();
        auto* b = make<BinOp>(start);
        b->left = base;
        b->op = Operator::Pow;
        // The right side is a factor, which allows a sign, as in 2 ** -1, and groups to the right:
        // 2 ** 3 ** 2 is 2 ** (3 ** 2).
        b->right = factor();
        return done(b);
    }

    Expr* primary() {
        // Shared by the whole chain. In (a).b the attribute starts at the parenthesis, although
        // the range of a excludes it.
        std::uint32_t start = cur().start;
        Expr* e = atom();
        // Wraps the expression so far in one node for each suffix, so a.b(c) is a Call whose func
        // is the Attribute.
        for (;;) {
            switch (kind()) {
                case TokenKind::Dot: {
                    advance();
                    auto* a = make<Attribute>(start);
                    a->value = e;
                    a->attr = name_token();
                    e = done(a);
                    break;
                }
                case TokenKind::Lpar: {
                    auto* c = make<Call>(start);
                    c->func = e;
                    std::uint32_t open = cur().start;
                    call_arguments(c->args, c->keywords, true);
                    c->arguments_range = {open, prev_end()};
                    e = done(c);
                    break;
                }
                case TokenKind::Lsqb: {
                    advance();
                    auto* s = make<Subscript>(start);
                    s->value = e;
                    s->slice = slices();
                    expect(TokenKind::Rsqb);
                    e = done(s);
                    break;
                }
                default: return e;
            }
        }
    }

    // Reads from the opening to the closing parenthesis, for calls and for class headers.
    // Positional arguments go on the scratch stack and keywords into a vector, so their relative
    // order is kept only by their ranges.
    void call_arguments(NodeList<Expr>& args_out, NodeList<Keyword>& keywords_out, bool allow_generator) {
        std::uint32_t open = cur().start;
        advance();
        std::size_t m = mark();
        std::vector<Keyword*> keywords;
        bool seen_double_star = false;
        while (kind() != TokenKind::Rpar) {
            if (kind() == TokenKind::Star) {
                auto* s = make<Starred>(cur().start);
                advance();
                s->value = expression();
                done(s);
                // *x may follow k=v but not **y. The argument is parsed first so that the error
                // can cover it.
                if (seen_double_star) {
                    fail_at(s->start(), s->end(), "iterable argument unpacking follows keyword argument unpacking");
                }
                push(s);
            } else if (kind() == TokenKind::DoubleStar) {
                auto* k = make<Keyword>(cur().start);
                advance();
                // The name stays empty, which is how **y differs from k=y in the list of keywords.
                k->value = expression();
                keywords.push_back(done(k));
                seen_double_star = true;
            } else if (is_name_like(kind()) && kind_at(1) == TokenKind::Equal) {
                auto* k = make<Keyword>(cur().start);
                k->arg = name_token();
                advance();
                k->value = expression();
                keywords.push_back(done(k));
            } else {
                std::uint32_t arg_start = cur().start;
                Expr* e = named_expression();
                if (kind() == TokenKind::For || (kind() == TokenKind::Async && kind_at(1) == TokenKind::For)) {
                    auto* g = make<GeneratorExp>(arg_start);
                    g->elt = e;
                    g->generators = comprehension_clauses();
                    // A generator may go without its own parentheses only as the sole argument,
                    // with at most a trailing comma: f(x for x in y,) is accepted. The clauses
                    // have been taken off the stack by now, so the mark shows whether an argument
                    // came before.
                    bool alone =
                        mark() == m && keywords.empty() &&
                        (kind() == TokenKind::Rpar || (kind() == TokenKind::Comma && kind_at(1) == TokenKind::Rpar));
                    if (!alone || !allow_generator) {
                        if (!allow_generator && alone) unexpected();
                        fail_at(arg_start, prev_end(), "Generator expression must be parenthesized");
                    }
                    accept(TokenKind::Comma);
                    expect(TokenKind::Rpar);
                    // The generator borrows the parentheses of the call for its range, and the
                    // flag below records that they are the call's own.
                    g->range = {open, prev_end()};
                    g->parenthesized_by_call = true;
                    push(g);
                    args_out = take<Expr>(m);
                    keywords_out = {};
                    return;
                }
                // A plain name before = was handled as a keyword above, so the left side here is
                // something else, as in f(a.b=1). The range includes the = sign.
                if (kind() == TokenKind::Equal) {
                    fail_at(e->start(), cur().end, "expression cannot contain assignment, perhaps you meant \"==\"?");
                }
                // Starred arguments do not pass through here, which is why f(k=1, *x) is allowed
                // and f(k=1, x) is not.
                if (!keywords.empty()) {
                    fail_at(e->start(), e->end(),
                            seen_double_star ? "positional argument follows keyword argument unpacking"
                                             : "positional argument follows keyword argument");
                }
                push(e);
            }
            if (!accept(TokenKind::Comma)) break;
        }
        expect(TokenKind::Rpar);
        args_out = take<Expr>(m);
        keywords_out = arena_.list<Keyword>(
            std::span<void* const>(reinterpret_cast<void* const*>(keywords.data()), keywords.size()));
    }

    Expr* slices() {
        std::uint32_t start = cur().start;
        Expr* first = slice_item();
        // A single starred index makes a tuple even without a comma: a[*b] holds a Tuple of one,
        // like a[b,].
        if (kind() != TokenKind::Comma && first->kind != NodeKind::Starred) return first;
        std::size_t m = mark();
        push(first);
        while (accept(TokenKind::Comma)) {
            if (kind() == TokenKind::Rsqb) break;
            push(slice_item());
        }
        auto* t = make<Tuple>(start);
        t->elts = take<Expr>(m);
        return done(t);
    }

    Expr* slice_item() {
        if (kind() == TokenKind::Star) return star_expression();
        if (is_name_like(kind()) && kind_at(1) == TokenKind::ColonEqual) return named_expression();
        std::uint32_t start = cur().start;
        Expr* lower = nullptr;
        if (kind() != TokenKind::Colon) {
            lower = expression();
            // Without a colon this is a plain index and not a slice.
            if (kind() != TokenKind::Colon) {
                if (kind() == TokenKind::ColonEqual) {
                    fail_at(lower->start(), lower->end(),
                            fmt::format("cannot use assignment expressions with {}", expression_description(lower)));
                }
                return lower;
            }
        }
        advance();
        auto* s = make<Slice>(start);
        s->lower = lower;
        // The tokens that may stand where a bound is left out. In a[::2] the second colon leaves
        // upper null, and 2 is then read as step; in a[1:] the bracket leaves both null.
        auto ends = [&] {
            return kind() == TokenKind::Colon || kind() == TokenKind::Comma || kind() == TokenKind::Rsqb;
        };
        if (!ends()) s->upper = expression();
        if (accept(TokenKind::Colon)) {
            if (!ends()) s->step = expression();
        }
        return done(s);
    }

    NodeList<Comprehension> comprehension_clauses() {
        std::size_t m = mark();
        while (kind() == TokenKind::For || (kind() == TokenKind::Async && kind_at(1) == TokenKind::For)) {
            auto* c = make<Comprehension>(cur().start);
            if (accept(TokenKind::Async)) c->is_async = true;
            advance();
            c->target = target_list();
            expect(TokenKind::In);
            // The iterable is a disjunction rather than a full expression. Otherwise the if of [x
            // for x in y if c] would be taken as the start of a conditional expression.
            c->iter = disjunction();
            // A second mark above the clauses collected so far. The conditions must be taken
            // before the clause is pushed, or they would land in the wrong list.
            std::size_t im = mark();
            while (accept(TokenKind::If)) push(disjunction());
            c->ifs = take<Expr>(im);
            push(done(c));
        }
        return take<Comprehension>(m);
    }

    Expr* yield_expr() {
        std::uint32_t start = cur().start;
        advance();
        if (accept(TokenKind::From)) {
            auto* y = make<YieldFrom>(start);
            y->value = expression();
            return done(y);
        }
        auto* y = make<Yield>(start);
        // A bare yield leaves value null. The from form always needs an expression.
        if (starts_expression(kind())) y->value = star_expressions();
        return done(y);
    }

    Expr* number() {
        const Token& t = cur();
        auto* n = make<NumberLiteral>(t.start);
        std::string_view literal = text(t);
        switch (t.kind) {
            case TokenKind::Int: {
                n->number_kind = NumberKind::Int;
                // Digits that are already in canonical form are a view of the source. A literal
                // such as 0x1F, 1_000 or 00 goes through integer_decimal and gives 31, 1000 and 0.
                bool plain = literal.size() == 1 || literal[0] != '0';
                for (char c : literal) plain = plain && c != '_';
                n->int_value = plain ? literal : arena_.copy(integer_decimal(literal));
                break;
            }
            case TokenKind::Float:
                n->number_kind = NumberKind::Float;
                n->float_value = float_value(literal);
                break;
            default:
                n->number_kind = NumberKind::Complex;
                // Stores the imaginary part; float_value skips the j.
                n->float_value = float_value(literal);
                break;
        }
        advance();
        return done(n);
    }

    Expr* atom() {
        const Token& t = cur();
        std::uint32_t start = t.start;
        switch (t.kind) {
            // These words are keywords in certain places only, so here they are names.
            case TokenKind::Name:
            case TokenKind::Match:
            case TokenKind::Case:
            case TokenKind::Type:
            case TokenKind::Lazy: return name_expr(ExprContext::Load);
            case TokenKind::True:
            case TokenKind::False: {
                auto* b = make<BooleanLiteral>(start);
                b->value = t.kind == TokenKind::True;
                advance();
                return done(b);
            }
            // The token is consumed before done, because done closes the range at the last
            // consumed token.
            case TokenKind::None: advance(); return done(make<NoneLiteral>(start));
            case TokenKind::Ellipsis: advance(); return done(make<EllipsisLiteral>(start));
            case TokenKind::Int:
            case TokenKind::Float:
            case TokenKind::Complex: return number();
            case TokenKind::String:
            case TokenKind::FStringStart:
            case TokenKind::TStringStart: return strings();
            case TokenKind::Lpar: return paren_atom();
            case TokenKind::Lsqb: return list_atom();
            case TokenKind::Lbrace: return brace_atom();
            default: unexpected();
        }
    }

    Expr* paren_atom() {
        Nest nest(*this);
        std::uint32_t start = cur().start;
        advance();
        if (accept(TokenKind::Rpar)) return done(make<Tuple>(start));
        if (kind() == TokenKind::Yield) {
            Expr* y = yield_expr();
            expect(TokenKind::Rpar);
            // The bit records the parentheses, while the range stays that of the yield inside
            // them.
            y->flags |= 1;
            return y;
        }
        Expr* first = star_named_expression();
        if (kind() == TokenKind::For || (kind() == TokenKind::Async && kind_at(1) == TokenKind::For)) {
            if (first->kind == NodeKind::Starred)
                fail_at(first->start(), first->end(), "iterable unpacking cannot be used in comprehension");
            // Unlike a grouped expression, a generator starts at its opening parenthesis and ends
            // at the closing one.
            auto* g = make<GeneratorExp>(start);
            g->elt = first;
            g->generators = comprehension_clauses();
            expect(TokenKind::Rpar);
            g->flags |= 1;
            return done(g);
        }
        // The first comma turns the group into a tuple, whose range includes the parentheses. (a)
        // stays a, (a,) is a tuple of one.
        if (kind() == TokenKind::Comma) {
            std::size_t m = mark();
            push(first);
            while (accept(TokenKind::Comma)) {
                if (kind() == TokenKind::Rpar) break;
                push(star_named_expression());
            }
            expect(TokenKind::Rpar);
            auto* t = make<Tuple>(start);
            t->elts = take<Expr>(m);
            t->flags |= 1;
            return done(t);
        }
        expect(TokenKind::Rpar);
        if (first->kind == NodeKind::Starred)
            fail_at(first->start(), first->end(), "cannot use starred expression here");
        // Grouping makes no node of its own. The flag is what lets later checks tell (x): int from
        // x: int, and the range is not widened.
        first->flags |= 1;
        return first;
    }

    Expr* list_atom() {
        Nest nest(*this);
        std::uint32_t start = cur().start;
        advance();
        if (accept(TokenKind::Rsqb)) return done(make<List>(start));
        Expr* first = star_named_expression();
        if (kind() == TokenKind::For || (kind() == TokenKind::Async && kind_at(1) == TokenKind::For)) {
            if (first->kind == NodeKind::Starred)
                fail_at(first->start(), first->end(), "iterable unpacking cannot be used in comprehension");
            auto* l = make<ListComp>(start);
            l->elt = first;
            l->generators = comprehension_clauses();
            expect(TokenKind::Rsqb);
            return done(l);
        }
        // The first element is pushed only now, since a comprehension keeps it in elt instead of
        // in a list.
        std::size_t m = mark();
        push(first);
        while (accept(TokenKind::Comma)) {
            if (kind() == TokenKind::Rsqb) break;
            push(star_named_expression());
        }
        expect(TokenKind::Rsqb);
        auto* l = make<List>(start);
        l->elts = take<Expr>(m);
        return done(l);
    }

    Expr* brace_atom() {
        Nest nest(*this);
        std::uint32_t start = cur().start;
        advance();
        // Empty braces are a dict. Otherwise the first entry decides: a ** or a colon after the
        // first expression means a dict, and the rest are sets.
        if (accept(TokenKind::Rbrace)) return done(make<Dict>(start));
        if (kind() == TokenKind::DoubleStar) return dict_rest(start, nullptr, nullptr);
        Expr* first = star_named_expression();
        // A starred entry cannot be a key, so with a colon after it the code goes on as for a set
        // and fails at the colon.
        if (kind() == TokenKind::Colon && first->kind != NodeKind::Starred) {
            advance();
            Expr* value = expression();
            if (kind() == TokenKind::For || (kind() == TokenKind::Async && kind_at(1) == TokenKind::For)) {
                auto* d = make<DictComp>(start);
                d->key = first;
                d->value = value;
                d->generators = comprehension_clauses();
                expect(TokenKind::Rbrace);
                return done(d);
            }
            return dict_rest(start, first, value);
        }
        if (kind() == TokenKind::For || (kind() == TokenKind::Async && kind_at(1) == TokenKind::For)) {
            if (first->kind == NodeKind::Starred)
                fail_at(first->start(), first->end(), "iterable unpacking cannot be used in comprehension");
            auto* s = make<SetComp>(start);
            s->elt = first;
            s->generators = comprehension_clauses();
            expect(TokenKind::Rbrace);
            return done(s);
        }
        std::size_t m = mark();
        push(first);
        while (accept(TokenKind::Comma)) {
            if (kind() == TokenKind::Rbrace) break;
            push(star_named_expression());
        }
        expect(TokenKind::Rbrace);
        auto* s = make<Set>(start);
        s->elts = take<Expr>(m);
        return done(s);
    }

    // The rest of a dict display after its first entry (none when key and value are null).
    Expr* dict_rest(std::uint32_t start, Expr* first_key, Expr* first_value) {
        std::vector<Expr*> keys, values;
        // brace_atom has read the first entry already, so the first round of the loop below only
        // looks for the comma after it.
        bool first = first_value != nullptr;
        if (first) {
            keys.push_back(first_key);
            values.push_back(first_value);
        }
        for (;;) {
            if (first) {
                first = false;
                if (!accept(TokenKind::Comma)) break;
                continue;
            }
            // Ends the display after a trailing comma.
            if (kind() == TokenKind::Rbrace) break;
            if (accept(TokenKind::DoubleStar)) {
                // A null key marks a ** entry and keeps keys and values equally long, so they can
                // be read by index.
                keys.push_back(nullptr);
                values.push_back(bitwise_or());
                if (kind() == TokenKind::For || kind() == TokenKind::Async)
                    fail_here("dict unpacking cannot be used in dict comprehension");
            } else {
                keys.push_back(expression());
                expect(TokenKind::Colon);
                values.push_back(expression());
            }
            if (!accept(TokenKind::Comma)) break;
        }
        expect(TokenKind::Rbrace);
        auto* d = make<Dict>(start);
        d->keys = arena_.list<Expr>(std::span<void* const>(reinterpret_cast<void* const*>(keys.data()), keys.size()));
        d->values =
            arena_.list<Expr>(std::span<void* const>(reinterpret_cast<void* const*>(values.data()), values.size()));
        return done(d);
    }

    // ---- strings ----

    struct Prefix {
        std::uint8_t flags = 0;
        std::size_t quote_offset = 0;  // within the token text
        std::size_t quote_length = 1;
    };

    // Splits the token text into prefix letters and quotes. Letters count in either case and any
    // order, so Rb and bR both set the raw and bytes flags.
    static Prefix string_prefix(std::string_view token_text) {
        Prefix p;
        std::size_t i = 0;
        while (i < token_text.size() && token_text[i] != '\'' && token_text[i] != '"') {
            switch (token_text[i] | 0x20) {
                case 'r': p.flags |= kStringRaw; break;
                case 'u': p.flags |= kStringUnicode; break;
                case 'b': p.flags |= kStringBytes; break;
                case 'f': p.flags |= kStringFormat; break;
                case 't': p.flags |= kStringTemplate; break;
                default: break;
            }
            ++i;
        }
        p.quote_offset = i;
        char q = i < token_text.size() ? token_text[i] : '"';
        // A String token holds the whole literal, so a triple quote needs six quote characters'
        // worth of text after the prefix, which keeps "" from being misread. For f-strings and
        // t-strings the token is the opening alone, and three are enough.
        if (token_text.size() >= i + 3 && token_text[i + 1] == q && token_text[i + 2] == q &&
            (token_text.size() >= i + 6 || (p.flags & (kStringFormat | kStringTemplate)))) {
            p.quote_length = 3;
            p.flags |= kStringTriple;
        }
        return p;
    }

    // Returns the value of a literal body. body_offset is where the body starts in the source,
    // used to place errors.
    std::string_view decode(std::string_view body, std::uint32_t body_offset, bool raw, bool bytes, bool fstring) {
        if (!bytes && !needs_decoding(body, raw, fstring)) return body;
        // Bytes must also be ASCII. A body that is not goes through the decoder, which reports the
        // offending byte.
        if (bytes && !needs_decoding(body, raw, false) && is_ascii(body)) return body;
        DecodeError error;
        if (!decode_string_body(body, raw, bytes, fstring, decode_buffer_, error)) {
            // The decoder counts from the start of the body, so the offset is moved into the
            // source.
            fail_at(body_offset + static_cast<std::uint32_t>(error.offset),
                    body_offset + static_cast<std::uint32_t>(error.offset), error.message);
        }
        // The buffer is overwritten by the next string, so the value moves to the arena to last as
        // long as the tree.
        return arena_.copy(decode_buffer_);
    }

    Expr* strings() {
        std::uint32_t start = cur().start;
        std::size_t m = mark();
        bool has_bytes = false, has_plain = false, has_f = false, has_t = false;
        // Adjacent literals form one expression, so 'a' 'b' gives a single node with two parts.
        // Mixed kinds are sorted out after the loop, when the whole range is known.
        for (;;) {
            TokenKind k = kind();
            if (k == TokenKind::String) {
                const Token& t = cur();
                std::string_view token_text = text(t);
                Prefix p = string_prefix(token_text);
                // Cuts the quotes off both ends. For rb'ab' the quote is at 2 with length 1, so
                // the body starts at 3 and has 6 - 3 - 1 = 2 characters.
                std::size_t body_start = p.quote_offset + p.quote_length;
                std::string_view body = token_text.substr(body_start, token_text.size() - body_start - p.quote_length);
                bool bytes = (p.flags & kStringBytes) != 0;
                std::string_view value = decode(body, t.start + static_cast<std::uint32_t>(body_start),
                                                (p.flags & kStringRaw) != 0, bytes, false);
                if (bytes) {
                    has_bytes = true;
                    auto* part = make<BytesPart>(t.start);
                    part->string_flags = p.flags;
                    part->value = value;
                    part->range.end = t.end;
                    push(part);
                } else {
                    has_plain = true;
                    auto* part = make<StringPart>(t.start);
                    part->string_flags = p.flags;
                    part->value = value;
                    part->range.end = t.end;
                    push(part);
                }
                advance();
            } else if (k == TokenKind::FStringStart || k == TokenKind::TStringStart) {
                if (k == TokenKind::FStringStart)
                    has_f = true;
                else
                    has_t = true;
                push(interpolated_string_part());
            } else {
                break;
            }
        }
        if (has_bytes && (has_plain || has_f || has_t))
            fail_at(start, prev_end(), "cannot mix bytes and nonbytes literals");
        if (has_t && (has_plain || has_f))
            fail_at(start, prev_end(), "cannot mix t-string literals with string or bytes literals");
        if (has_t) {
            auto* e = make<TString>(start);
            e->parts = take<Node>(m);
            return done(e);
        }
        if (has_f) {
            // Plain strings next to an f-string are kept as parts of it, so the parts are of mixed
            // types and the list holds Node.
            auto* e = make<FString>(start);
            e->parts = take<Node>(m);
            return done(e);
        }
        if (has_bytes) {
            auto* e = make<BytesLiteral>(start);
            e->parts = take<BytesPart>(m);
            e->value = join_values(e->parts);
            return done(e);
        }
        auto* e = make<StringLiteral>(start);
        e->parts = take<StringPart>(m);
        e->value = join_values(e->parts);
        return done(e);
    }

    template <class Part>
    std::string_view join_values(NodeList<Part> parts) {
        // A single part needs no copy; the literal shares its view.
        if (parts.size() == 1) return parts[0]->value;
        std::size_t total = 0;
        for (const Part* p : parts) total += p->value.size();
        // With nothing to copy, as in '' '', neither an allocation nor a copy is made.
        if (total == 0) return {};
        char* out = static_cast<char*>(arena_.allocate(total, 1));
        std::size_t at = 0;
        for (const Part* p : parts) {
            std::memcpy(out + at, p->value.data(), p->value.size());
            at += p->value.size();
        }
        return {out, total};
    }

    Node* interpolated_string_part() {
        Nest nest(*this);
        const Token& open = cur();
        bool is_template = open.kind == TokenKind::TStringStart;
        // The opening token carries the prefix, and the raw flag is passed down to the literal
        // text, which arrives in tokens of its own.
        Prefix p = string_prefix(text(open));
        bool raw = (p.flags & kStringRaw) != 0;
        std::uint32_t start = open.start;
        advance();
        std::size_t m = mark();
        TokenKind middle = is_template ? TokenKind::TStringMiddle : TokenKind::FStringMiddle;
        TokenKind end = is_template ? TokenKind::TStringEnd : TokenKind::FStringEnd;
        // Alternates freely between text and replacement fields until the matching end token.
        // Another kind of token, an Error included, is a failure, so an unclosed string does not
        // loop.
        for (;;) {
            if (kind() == middle) {
                push(literal_element(raw, true));
            } else if (kind() == TokenKind::Lbrace) {
                push(interpolation(raw, middle));
            } else if (kind() == end) {
                advance();
                break;
            } else {
                unexpected();
            }
        }
        if (is_template) {
            auto* part = make<TStringPart>(start);
            part->string_flags = p.flags;
            part->elements = take<Node>(m);
            return done(part);
        }
        auto* part = make<FStringPart>(start);
        part->string_flags = p.flags;
        part->elements = take<Node>(m);
        return done(part);
    }

    Node* literal_element(bool raw, bool doubled_braces) {
        const Token& t = cur();
        auto* lit = make<InterpolatedLiteral>(t.start);
        lit->value = decode(text(t), t.start, raw, false, doubled_braces);
        advance();
        return done(lit);
    }

    Node* interpolation(bool raw, TokenKind middle) {
        Nest nest(*this);
        auto* i = make<Interpolation>(cur().start);
        // End of the brace, from which the text of a {x = } field is measured.
        std::uint32_t after_brace = cur().end;
        advance();
        if (kind() == TokenKind::Rbrace) fail_here("f-string: valid expression required before '}'");
        i->expression = kind() == TokenKind::Yield ? yield_expr() : star_expressions();
        if (kind() == TokenKind::Equal) {
            advance();
            i->has_debug = true;
            // Runs up to the next token, so spaces on both sides of = are kept. For f"{x = }" the
            // brace ends at 3 and the closing one is at 7, which gives "x = " with four
            // characters.
            i->debug_text = {after_brace, cur().start};
        }
        if (kind() == TokenKind::Exclamation) {
            std::uint32_t bang_end = cur().end;
            advance();
            if (!is_name_like(kind()) && kind() != TokenKind::Error)
                fail_here("f-string: missing conversion character");
            // Compares offsets, because spaces leave no token: {x! r} is refused.
            if (cur().start != bang_end)
                fail_here("f-string: conversion type must come right after the exclamanation mark");
            std::string_view conversion = text(cur());
            if (conversion != "s" && conversion != "r" && conversion != "a") {
                fail_here(
                    fmt::format("f-string: invalid conversion character '{}': expected 's', 'r', or 'a'", conversion));
            }
            i->conversion = conversion[0];
            advance();
        }
        if (kind() == TokenKind::Colon) {
            advance();
            // Starts right behind the colon, where no token need begin, so an empty specification
            // as in {x:} still has a position.
            auto* spec = make<FormatSpec>(prev_end());
            std::size_t m = mark();
            for (;;) {
                if (kind() == middle) {
                    // Passes false so that doubled braces in a format specification are not joined
                    // into one, unlike in the text of the string itself.
                    push(literal_element(raw, false));
                } else if (kind() == TokenKind::Lbrace) {
                    // Fields may nest, as in {x:{width}}. The same middle kind is passed on,
                    // because the nested text belongs to the same string.
                    push(interpolation(raw, middle));
                } else {
                    break;
                }
            }
            spec->elements = take<Node>(m);
            // Set from the token that follows instead of by done, so the range reaches to the
            // closing brace.
            spec->range.end = cur().start;
            i->format_spec = spec;
        }
        if (kind() != TokenKind::Rbrace) {
            if (kind() == TokenKind::Error) fail_here("");
            fail_here("f-string: expecting '}'");
        }
        advance();
        return done(i);
    }
};

}  // namespace

// The first Python version that accepts the syntax. parse reports a use when this is later than
// the target.
PythonVersion feature_version(Feature feature) {
    switch (feature) {
        case Feature::FStringNestedQuote:
        case Feature::FStringBackslash:
        case Feature::FStringComment:
        case Feature::FStringNewline:
        case Feature::FStringDeepNesting:
        case Feature::TypeParameterList:
        case Feature::TypeAliasStatement: return {3, 12};
        case Feature::TypeParameterDefault: return {3, 13};
        case Feature::TemplateString:
        case Feature::UnparenthesizedExcept: return {3, 14};
    }
    // Reached only for a value outside the cases above.
    return {3, 12};
}

// For the type statement with target 3.11 this gives: Cannot use the `type` statement on Python
// 3.11 (syntax was added in Python 3.12).
std::string unsupported_syntax_message(Feature feature, PythonVersion target) {
    const char* what = "";
    switch (feature) {
        case Feature::FStringNestedQuote:
            what = "a quote of the enclosing f-string inside its replacement field";
            break;
        case Feature::FStringBackslash: what = "a backslash in an f-string replacement field"; break;
        case Feature::FStringComment: what = "a comment in an f-string replacement field"; break;
        case Feature::FStringNewline: what = "a line break in a single-quoted f-string replacement field"; break;
        case Feature::FStringDeepNesting: what = "f-string format specifications nested this deeply"; break;
        case Feature::TypeParameterList: what = "type parameter lists"; break;
        case Feature::TypeAliasStatement: what = "the `type` statement"; break;
        case Feature::TypeParameterDefault: what = "type parameter defaults"; break;
        case Feature::TemplateString: what = "t-strings"; break;
        case Feature::UnparenthesizedExcept: what = "multiple exception types without parentheses"; break;
    }
    PythonVersion since = feature_version(feature);
    return fmt::format("Cannot use {} on Python {}.{} (syntax was added in Python {}.{})", what, target.major,
                       target.minor, since.major, since.minor);
}

// Names, numbers and strings that need no change are views of source, so the text must outlive the
// result. Syntax errors are returned in the result and not thrown.
ParsedModule parse(std::string_view source, ParseMode mode, PythonVersion target) {
    ParsedModule out;
    // Must exist before the Parser is made, whose constructor takes a reference to it.
    out.arena = std::make_unique<Arena>();
    out.mode = mode;
    Buffers& buffers = thread_buffers();
    TokenizeResult& tokenized = buffers.tokenized;
    tokenize_into(source, tokenized);
    // The same list the tokenizer filled. The parser appends to it, and a rewind goes back no
    // further than the length at its snapshot, so the tokenizer's entries remain.
    std::vector<FeatureUse>& features = tokenized.features;
    Parser parser(source, out, features, buffers);
    parser.run(tokenized, mode);
    // The full list with trivia is copied, since the buffer stays with the thread for the next
    // parse. It is filled even when the parse failed.
    out.tokens.assign(tokenized.tokens.begin(), tokenized.tokens.end());
    // Runs after a failed parse as well, so uses recorded before the failure are still reported.
    // The tree is built in the same way for every target; the version only adds these messages.
    for (const FeatureUse& use : features) {
        if (feature_version(use.feature) > target) {
            out.unsupported_syntax_errors.push_back(
                {{use.start, use.end}, unsupported_syntax_message(use.feature, target)});
        }
    }
    return out;
}

}  // namespace quorv::python::syntax
