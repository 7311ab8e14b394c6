/*
 * Turns TypeScript or JavaScript source text into a flat pre-order array of node records, or into
 * a diagnostic when the text does not parse. A recursive-descent parser pulls tokens from the
 * lexer and appends nodes in post-order to one stack; a mark, the node count taken before a
 * construct, and a finish after it wrap everything written in between. Guesses run under a
 * snapshot and are undone by cutting that stack back. Once the program is read, a second pass
 * copies the nodes into records, links them and weaves the comments in. parse_text first sees to
 * it that the recursion has a large stack.
 */
#include "web/parser/parser.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>

#include <fmt/format.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "platform/deep_stack_thread.hpp"
#include "support/unicode.hpp"
#include "web/parser/lexer.hpp"
#include "web/parser/token_codes.hpp"
#include "web/syntax/flat_table.hpp"

namespace quorv::web::parser {

namespace {

using syntax::Diagnostic;
using syntax::Field;
using syntax::NodeKind;
using syntax::NodeRecord;
using K = syntax::NodeKind;
using F = syntax::Field;

// A node under construction. The parse writes nodes in post-order (a node
// after its subtree), so a subtree is the `size` nodes ending at its root and
// a node needs no list of its children. Its fields up to its size lie as in
// its record, so the tree writer copies it whole and stores the links over
// the size. It is made unset, as a record is: the parse writes every field
// of every node it pushes, and growing the stack then writes nothing.
struct ANode {
    // The empty body matters: with a defaulted constructor the vector's resize would
    // value-initialise, and so zero, each new slot. Here the members stay indeterminate, so
    // whoever makes an ANode has to set all six fields before pushing it, as push_leaf and finish
    // do.
    ANode() {}
    std::uint32_t start;
    std::uint32_t end;
    NodeKind kind;
    Field field;
    std::uint8_t flags;
    std::uint32_t size;  // the nodes of the subtree, this one included
};

// A token's text. The parser compares it with literals at every step, so
// the comparison is inlined: with the literal's length known, it is a length
// check and a word compare rather than a call.
class Text : public std::string_view {
public:
    Text() = default;
    constexpr Text(std::string_view s) : std::string_view(s) {}
    template <std::size_t N>
    [[gnu::always_inline]] constexpr bool operator==(const char (&literal)[N]) const {
        // The sizes are compared first, so the word compare does not read past the token: `as`
        // against "async" fails on 2 and 5 and no byte is looked at. N counts the literal's
        // terminating zero, hence N - 1.
        return size() == N - 1 && __builtin_memcmp(data(), literal, N - 1) == 0;
    }
    // The cast to the base picks string_view's own comparison; comparing *this directly would come
    // back to this operator without end.
    constexpr bool operator==(std::string_view other) const { return static_cast<std::string_view>(*this) == other; }
};

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer clears the frames an exception unwinds only while less than
// 64 MiB of stack lie above the throw. Deep nesting goes past that, and the
// poison left in those frames is then reported against the sanitizer's own
// calls on the way up; so each throw clears the way to the catch that takes it.
thread_local const char* nearest_catch = nullptr;

// Unpoisons the stack from a little below `frame` up to the frame of the nearest catch, the
// stretch that unwinding is about to abandon. The stack grows downwards, so the catch has the
// higher address; with no catch noted, or one that does not lie above, nothing is done. The result
// is a constant true so that the call can stand as a member initialiser in Failure.
bool clear_way_to_catch(const void* frame) {
    // Below the throwing frame's address lie its own locals and the calls it makes.
    constexpr std::uintptr_t kSlack = std::uintptr_t{64} << 10;
    const auto low = reinterpret_cast<std::uintptr_t>(frame) - kSlack;
    const auto high = reinterpret_cast<std::uintptr_t>(nearest_catch);
    if (nearest_catch != nullptr && low < high)
        __asan_unpoison_memory_region(reinterpret_cast<const void*>(low), high - low);
    return true;
}

// The frame of a function that catches failures, for the throws below it.
class CatchScope {
public:
    // Inlined, so that __builtin_frame_address(0) is the frame of the function that holds the
    // scope rather than one of the constructor's own. The previous catch is kept in outer_, which
    // lets scopes nest in the same way as the try blocks they stand beside.
    [[gnu::always_inline]] CatchScope() : outer_(nearest_catch) {
        nearest_catch = static_cast<const char*>(__builtin_frame_address(0));
    }
    ~CatchScope() { nearest_catch = outer_; }
    CatchScope(const CatchScope&) = delete;
    CatchScope& operator=(const CatchScope&) = delete;
    // Before a caught failure is thrown on to the enclosing catch.
    [[gnu::always_inline]] void pass_on() {
        // The outer catch has to be put back before the clearing: the failure now travels on to
        // that one, so the stretch to clear ends there and not at this scope.
        nearest_catch = outer_;
        clear_way_to_catch(__builtin_frame_address(0));
    }

private:
    const char* outer_;
};
#else
// Without the sanitizer there is no poison to clear. The same name and the same pass_on let run
// and attempt declare their scope without conditional compilation.
struct CatchScope {
    void pass_on() {}
};
#endif

// The exception that ends a parse or undoes a guess. An empty message marks an ordinary failed
// guess, which attempt swallows; one with a message passes through attempt, which is how the
// nesting refusal gets out even while guessing. start and length are a byte span of the source.
struct Failure {
    std::string message;
    std::uint32_t start = 0;
    std::uint32_t length = 0;
#if defined(__SANITIZE_ADDRESS__)
    // Runs as the failure is made, in the frame that throws it.
    bool way_cleared = clear_way_to_catch(__builtin_frame_address(0));
#endif
};

// A punctuator or word the parser tests a token for, as its code.
struct Coded {
    // consteval finds the code of the literal while the parser is compiled, so a test such as
    // at("=>") costs a compare of two bytes at run time. N - 1 drops the literal's terminating
    // zero.
    template <std::size_t N>
    consteval Coded(const char (&literal)[N]) : code(code_of_literal({literal, N - 1})) {}
    std::uint8_t code;
};

// Control bytes are shown escaped: a message never carries them raw.
std::string printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            out += fmt::format("\\u{:04x}", static_cast<unsigned>(byte));
        } else {
            out += c;
        }
    }
    return out;
}

// The start of `text` as a message shows it. A line of up to 24 bytes is given whole; a longer one
// is cut by code points rather than bytes, so that a multi-byte character is not split, and gets
// dots after it.
std::string shortened(std::string_view text) {
    constexpr std::size_t kShown = 24;
    // Callers hand over the whole rest of the source, so the text is first cut at its first CR or
    // LF. Without one, find_first_of gives npos and substr then takes everything.
    std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    if (line.size() <= kShown) return printable(line);
    return printable(support::unicode::take_code_points(line, kShown)) + "...";
}

// The length and first-letter bounds turn most names away before any comparison, and the size test
// guards w[0] against an empty text. Both bounds fit the present list, from 2 to the 10 letters of
// `instanceof` and from b to w, and have to move if a word outside them is added. Contextual words
// such as let, yield, await and async are not in the list, so they can still be names and labels.
constexpr bool is_reserved_word(Text w) {
    if (w.size() < 2 || w.size() > 10 || w[0] < 'b' || w[0] > 'w') return false;
    switch (w[0]) {
        case 'b': return w == "break";
        case 'c': return w == "case" || w == "catch" || w == "class" || w == "const" || w == "continue";
        case 'd': return w == "debugger" || w == "default" || w == "delete" || w == "do";
        case 'e': return w == "else" || w == "enum" || w == "export" || w == "extends";
        case 'f': return w == "false" || w == "finally" || w == "for" || w == "function";
        case 'i': return w == "if" || w == "import" || w == "in" || w == "instanceof";
        case 'n': return w == "new" || w == "null";
        case 'r': return w == "return";
        case 's': return w == "super" || w == "switch";
        case 't': return w == "this" || w == "throw" || w == "true" || w == "try" || w == "typeof";
        case 'v': return w == "var" || w == "void";
        case 'w': return w == "while" || w == "with";
        default: return false;
    }
}

// By the token's code: a word written with an escape names no type.
bool is_predefined_type(std::uint8_t code) {
    // null and undefined are not among these: parse_primary_type makes literal types of them. A
    // code of 0, that of an ordinary name, falls to the default.
    switch (code) {
        case Coded("any").code:
        case Coded("number").code:
        case Coded("boolean").code:
        case Coded("string").code:
        case Coded("symbol").code:
        case Coded("void").code:
        case Coded("unknown").code:
        case Coded("never").code:
        case Coded("object").code: return true;
        default: return false;
    }
}

// Two characters as one switch key.
constexpr unsigned pair(char a, char b) {
    // The first character lands in the low byte and the second above it. Going through unsigned
    // char keeps a byte of 0x80 or more from being sign-extended over the other half. pair('>',
    // '=') is 0x3E | 0x3D << 8, which is 0x3D3E.
    return static_cast<unsigned char>(a) | static_cast<unsigned>(static_cast<unsigned char>(b)) << 8;
}
// Reads op[0] and op[1] without a check, so the callers switch on the size first. For a
// three-character operator it gives the key of the first two.
constexpr unsigned pair_of(Text op) { return pair(op[0], op[1]); }

// Read into tables by token code as the parser is compiled.
constexpr bool is_assignment_operator(Text op) {
    // Sorted by length, so each text meets few compares. Ending in `=` is not enough for two
    // characters: `==`, `!=`, `<=` and `>=` reach the inner default and stay comparisons. With
    // three characters the first two choose, which keeps `===` and `!==` out as well.
    switch (op.size()) {
        case 1: return op[0] == '=';
        case 2:
            if (op[1] != '=') return false;
            switch (op[0]) {
                case '+':
                case '-':
                case '*':
                case '/':
                case '%':
                case '^':
                case '&':
                case '|': return true;
                default: return false;
            }
        case 3:
            if (op[2] != '=') return false;
            switch (pair_of(op)) {
                case pair('>', '>'):
                case pair('<', '<'):
                case pair('*', '*'):
                case pair('&', '&'):
                case pair('|', '|'):
                case pair('?', '?'): return true;
                default: return false;
            }
        case 4: return op == ">>>=";
        default: return false;
    }
}

// Binding power of a binary operator; 0 for none.
constexpr int binary_precedence(Text op) {
    switch (op.size()) {
        case 1:
            switch (op[0]) {
                case '|': return 4;
                case '^': return 5;
                case '&': return 6;
                case '<':
                case '>': return 8;
                case '+':
                case '-': return 10;
                case '*':
                case '/':
                case '%': return 11;
                default: return 0;
            }
        case 2:
            switch (pair_of(op)) {
                case pair('?', '?'): return 1;
                case pair('|', '|'): return 2;
                case pair('&', '&'): return 3;
                case pair('=', '='):
                case pair('!', '='): return 7;
                case pair('<', '='):
                case pair('>', '='):
                case pair('i', 'n'):
                case pair('a', 's'): return 8;
                case pair('<', '<'):
                case pair('>', '>'): return 9;
                case pair('*', '*'): return 12;
                default: return 0;
            }
        case 3:
            if (op == "===" || op == "!==") return 7;
            return op == ">>>" ? 9 : 0;
        case 9: return op == "satisfies" ? 8 : 0;
        case 10: return op == "instanceof" ? 8 : 0;
        default: return 0;
    }
}

// What `property` says of each coded text, by its code.
template <typename Property>
constexpr auto by_code(Property property) {
    // Entry 0, for tokens without a coded text, and the entries past the last code keep their zero
    // value: false, or a precedence of 0. The 256 entries cover the whole range of the one-byte
    // code, so the lookups need no bounds check.
    std::array<decltype(property(Text{})), 256> table{};
    for (std::size_t code = 1; code < kCodeCount; ++code) table[code] = property(Text(kCodedTexts[code]));
    return table;
}
// Asked at the end of every operand, mostly of what is no operator at all.
constexpr auto kAssignmentOperator = by_code(is_assignment_operator);
constexpr auto kBinaryPrecedence = by_code(binary_precedence);
constexpr auto kReservedWord = by_code(is_reserved_word);
// A set of punctuators or words, looked up by a token's code.
class CodeSet {
public:
    consteval CodeSet(std::initializer_list<Coded> members) {
        for (Coded c : members) in_[c.code] = true;
    }
    bool operator[](std::uint8_t code) const { return in_[code]; }

private:
    std::array<bool, 256> in_{};
};

// The leaf a word is as an operand of its own: a name (no code, or a word
// written with an escape) or a literal word; Token for every other word.
constexpr auto kOperandWordKind = [] {
    std::array<NodeKind, 256> table{};
    // Filling with Token first makes it the answer for each coded word not listed below, `async`,
    // `new`, `await` and `yield` among them. parse_plain_unary takes that answer as a refusal, and
    // such words then go down the full path of the expression levels.
    table.fill(NodeKind::Token);
    table[0] = NodeKind::Identifier;
    table[Coded("this").code] = NodeKind::This;
    table[Coded("null").code] = NodeKind::Null;
    table[Coded("true").code] = NodeKind::True;
    table[Coded("false").code] = NodeKind::False;
    table[Coded("undefined").code] = NodeKind::Undefined;
    return table;
}();

// The tokens after an operand that end the expression it is, whatever its level.
constexpr auto kEndsExpression =
    by_code([](Text t) { return t == ";" || t == "," || t == ")" || t == "]" || t == "}" || t == ":"; });

// Byte offsets mapped to byte offsets (an opening bracket to its closing
// one), asked for every parenthesis that may start an arrow function. The
// high bits of a product mix offsets that differ in their low bits only.
struct OffsetHash {
    std::size_t operator()(std::uint32_t key) const {
        // The multiplication comes before the shift: the 32-bit key is widened, multiplied modulo
        // 2 to the 64th, and the upper 32 bits of the product are the hash.
        return static_cast<std::size_t>(key * std::uint64_t{0x9E3779B97F4A7C15} >> 32);
    }
};
using OffsetTable = syntax::FlatTable<std::uint32_t, std::uint32_t, OffsetHash>;

// A stack of the parser's building: a push is a compare, a store and a bump
// (the slots and their count are kept beside the vector, so nothing is
// derived from its ends), and the rare growth is out of line, so the hot
// paths that push a node for every token keep their registers rather than
// save them for a reallocation.
template <typename T>
class BuildStack {
public:
    BuildStack() = default;
    // Moving hands the vector's buffer over, so the slots pointer copied along with it still
    // points at the right storage. The stack moved from keeps stale copies of slots_, size_ and
    // capacity_ while its own vector is empty; it has to be assigned again before it is used,
    // which ~Parser does for the workspace.
    BuildStack(BuildStack&&) = default;
    BuildStack& operator=(BuildStack&&) = default;
    BuildStack(const BuildStack&) = delete;  // the slots pointer would point into the copied vector
    BuildStack& operator=(const BuildStack&) = delete;

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    T* data() { return slots_; }
    T& operator[](std::size_t i) { return slots_[i]; }
    const T& operator[](std::size_t i) const { return slots_[i]; }
    // There is no test for an empty stack, where size_ - 1 would wrap. Callers ask for it after at
    // least one node has been written.
    T& back() { return slots_[size_ - 1]; }
    const T& back() const { return slots_[size_ - 1]; }
    // The item is taken by value, so pushing an element of this same stack still works when
    // growing moves the slots.
    void push_back(T item) {
        if (size_ == capacity_) [[unlikely]]
            return grow_and_push(item);
        slots_[size_++] = item;
    }
    // Drops the items from `n` on: a mark or a snapshot taken earlier, never above the size.
    void truncate(std::size_t n) { size_ = n; }
    void reserve(std::size_t n) {
        if (n > capacity_) resize_slots(n);
    }
    void clear() { size_ = 0; }

private:
    [[gnu::noinline]] void grow_and_push(T item) {
        // Doubling keeps the copying in proportion to the pushes, and the added 64 gets an empty
        // stack going, where doubling alone would stay at 0. The capacities run 0, 64, 192, 448.
        resize_slots(capacity_ * 2 + 64);
        slots_[size_++] = item;
    }
    // The vector is resized rather than reserved because slots up to capacity_ are written through
    // the raw pointer and so must be elements of the vector. The buffer may move, hence slots_ is
    // fetched again; a reference to a node taken before a push is not to be used after it.
    void resize_slots(std::size_t n) {
        items_.resize(n);
        slots_ = items_.data();
        capacity_ = items_.size();
    }
    std::vector<T> items_;  // every slot: the first size_ are the stack
    T* slots_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A token the bracket scan read, with the position it was read from.
struct ScannedToken {
    // The lexer's position before the read, which lies ahead of any white space or comment in
    // front of the token. After the `(` at 0 in `( a`, the name has from 1 and start 2. Lookups go
    // by `from`, as that is where the lexer stands when the parse asks.
    std::uint32_t from;
    Token token;
};

// A node whose children the tree writer has yet to write, writing a whole
// subtree: its post-order index, its record and, where it may be too deep,
// its depth. It is made unset, as a record is: growing the stack then
// writes nothing.
struct Pending {
    Pending() {}
    Pending(std::uint32_t n, std::uint32_t r, std::uint32_t d) : node(n), record(r), depth(d) {}
    std::uint32_t node;
    std::uint32_t record;
    std::uint32_t depth;
};

// The vectors a parse works in, reused by the next parse on the thread: a
// parse then costs no fresh pages.
struct Workspace {
    BuildStack<ANode> nodes;             // post-order
    std::vector<std::uint32_t> waiting;  // the nodes whose records are yet to be written, and marks
    std::vector<Pending> pending;        // the nodes whose children a whole subtree's writing has yet to write
    std::vector<ScannedToken> scanned;   // the last bracket scan's tokens, by position
};

// The one workspace of this thread, emptied for a new parse, so threads share no buffers. waiting
// and pending are left as they are: the tree writer fills each entry before it reads it, and their
// sizes only tell how much room there is. Two parsers on one thread must not use it at the same
// time.
Workspace& thread_workspace() {
    thread_local Workspace workspace;
    // what a very large file needed is given back rather than kept for the thread's life
    constexpr std::size_t kKept = std::size_t{1} << 22;
    // The limit is 4,194,304 nodes, 64 MiB at the 16 bytes of an ANode. Only the node stack's
    // capacity is asked, but assigning a new workspace lets go of the other three buffers as well.
    if (workspace.nodes.capacity() > kKept) workspace = Workspace();
    workspace.nodes.clear();
    workspace.scanned.clear();
    return workspace;
}

class Parser {
public:
    // The node stack is moved into the parser while the other three buffers are held by reference,
    // so the workspace must outlive the parser. The text is only viewed and must stay in place
    // too. Any language other than JavaScript turns the TypeScript grammar on; JSX is a switch of
    // its own.
    Parser(std::string_view text, const syntax::SourceType& type, Workspace& workspace)
        : text_(text),
          lex_(text),
          ts_(type.language != syntax::Language::JavaScript),
          jsx_(type.jsx),
          workspace_(workspace),
          nodes_(std::move(workspace.nodes)),
          waiting_(workspace.waiting),
          pending_(workspace.pending),
          scanned_(workspace.scanned) {}
    // Hands the node stack back with the capacity it has grown to, so that the next parse on the
    // thread starts with that room.
    ~Parser() { workspace_.nodes = std::move(nodes_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Reading and writing the tree share one try block, since both can refuse a source that is
    // nested too deeply. The records are cleared on a failure because flatten may have sized and
    // partly filled them, so a diagnostic does not come with half a tree. Exceptions of other
    // types go on to the caller.
    ParseOutput run() {
        ParseOutput out;
        [[maybe_unused]] CatchScope scope;
        try {
            parse_program();
            flatten(out.nodes);
        } catch (const Failure& f) {
            out.nodes.clear();
            out.diagnostics.push_back({f.message, f.start, f.length});
        }
        return out;
    }

private:
    // --- tokens -----------------------------------------------------------------

    Text tx() const { return lex_.text_of(tok_); }
    Text text_of(const Token& t) const { return lex_.text_of(t); }
    // The token tests compare the token's code with the literal's, found as
    // the parser is compiled: the lexer gives a word its code only as a plain
    // identifier, so the test of a word is false for an escaped one.
    bool at(Coded c) const { return tok_.code == c.code; }
    bool at_word(Coded c) const { return tok_.code == c.code; }
    bool is_word(const Token& t, Coded c) const { return t.code == c.code; }
    bool is_punct(const Token& t, Coded c) const { return t.code == c.code; }
    bool at_identifier() const { return tok_.type == Tok::Identifier; }
    bool at_end() const { return tok_.type == Tok::End; }

    // Makes the next token the current one. prev_end_ keeps where the token being left ended: an
    // empty node is placed there, and the span of a refused JSX element ends there.
    void advance() {
        prev_end_ = tok_.end;
        // The position tells whether the peeked token fits, so a rollback has nothing to
        // invalidate: either the lexer now stands elsewhere and the test fails, or it stands at
        // the same offset, where the same token would be read again. The lexer is then moved to
        // the token's end, where a real read would have left it.
        if (lex_.position() == peeked_from_) {
            tok_ = peeked_;
            lex_.reset(peeked_.end);
            return;
        }
        next_token(tok_);
    }
    // The token after the current one; the last one looked at is kept, as
    // the token at a position is always the same.
    // The parse mostly asks again for the token it looked at last: that
    // test is inlined, the read of a new one is not.
    Token peek() {
        if (lex_.position() == peeked_from_) return peeked_;
        return peek_new();
    }
    // Reading moves the lexer, so its position is saved and put back; tok_ and prev_end_ are not
    // touched. The position read from is kept beside the token, for peek and advance to recognise
    // it by.
    [[gnu::noinline]] Token peek_new() {
        std::uint32_t save = lex_.position();
        next_token(peeked_);
        lex_.reset(save);
        peeked_from_ = save;
        return peeked_;
    }
    Token peek2() { return peek_at(2); }
    // The n-th token after the current one; peek_at(1) would be what peek gives. Nothing is kept
    // in peeked_, so each call goes over all n tokens again, which is why the tests ask peek first
    // where they can. With n at 0 the result is an empty End token.
    Token peek_at(int n) {
        std::uint32_t save = lex_.position();
        Token t;
        for (int k = 0; k < n; ++k) next_token(t);
        lex_.reset(save);
        return t;
    }

    // The token from the lexer's position. The token read from a position
    // is always the same, so one the bracket scan read ahead is taken as
    // it was: most text inside a scanned bracket is read again by the parse.
    void next_token(Token& out) {
        // scanned_end_ is one past the last position a bracket scan read from. From there on the
        // list holds nothing, and the lexer is asked without a search.
        if (lex_.position() >= scanned_end_) return lex_.next(out);
        scanned_or_next(out);
    }
    // The parse mostly asks for the token after the last one it took; a
    // guess undone or a token split goes back, and is found by its position.
    [[gnu::noinline]] void scanned_or_next(Token& out) {
        const std::uint32_t from = lex_.position();
        // replay_ guesses the index and is right as long as tokens are taken in order. When it
        // misses, the list is searched by position, which works because a scan only reads forward
        // and so leaves the `from` values ascending.
        std::size_t at = replay_;
        if (at >= scanned_.size() || scanned_[at].from != from) {
            auto it = std::lower_bound(scanned_.begin(), scanned_.end(), from,
                                       [](const ScannedToken& s, std::uint32_t position) { return s.from < position; });
            at = static_cast<std::size_t>(it - scanned_.begin());
            if (at == scanned_.size() || it->from != from) {
                // A position inside the scanned stretch from which no token was read, such as the
                // middle of a `<<` that was split. The lexer reads this one, and replay_ is left
                // at the next later entry so that the parse can fall into step with the list
                // again.
                replay_ = at;
                return lex_.next(out);
            }
        }
        replay_ = at + 1;
        out = scanned_[at].token;
        lex_.reset(out.end);
    }
    // The next token of a bracket scan, kept for the parse.
    Token scan_token() {
        // The list keeps the token as read with the divide goal, even where the scan goes on to
        // rescan it as a regular expression or a template piece. The parse meets that same first
        // reading and does its own rescan, after which its position again agrees with an entry.
        const std::uint32_t from = lex_.position();
        // read into its place in the list rather than copied there
        Token& t = scanned_.emplace_back(from, Token{}).token;
        lex_.next(t);
        scanned_end_ = from + 1;
        // Returned as a copy, because the next emplace_back may move the list and leave a
        // reference into it dangling.
        return t;
    }

    // Whether `type` (or `typeof`) in an import or export list marks the
    // specifier type-only rather than names it: `type`, `type as t` and
    // `type as as` name it; `type X`, `type as` and `type as as x` mark it.
    bool type_word_marks_specifier() {
        Token next = peek();
        if (is_word(next, "as")) {
            Token after = peek2();
            if (is_punct(after, ",") || is_punct(after, "}")) return true;
            if (!is_word(after, "as")) return false;
            // Two `as` in a row. With a name or string after them the first is the imported name
            // and the second the keyword, so the leading word is the marker; with `,` or `}` after
            // them the leading word is the name and the second `as` its alias.
            Token third = peek_at(3);
            return third.type == Tok::Identifier || third.type == Tok::String;
        }
        return next.type == Tok::Identifier || next.type == Tok::String;
    }

    [[noreturn]] void fail_here() {
        // a failed guess is undone, never reported: it needs no message
        if (speculating_ > 0) throw Failure{};
        if (tok_.type == Tok::End) throw Failure{"unexpected end of input", tok_.start, 0};
        // The text shown runs from the token to the end of its line, cut by shortened, while the
        // span covers just the token. The end of input is dealt with above, having no text to
        // show.
        throw Failure{fmt::format("unexpected '{}'", shortened(text_.substr(tok_.start))), tok_.start,
                      tok_.end - tok_.start};
    }
    // A missing token is reported at what stands in its place.
    [[noreturn]] void fail_expected(std::string_view) { fail_here(); }

    // --- building ---------------------------------------------------------------

    // A mark is the count of nodes written: the subtrees begun since are the
    // nodes after it, their roots found from the last one back by their sizes.
    std::uint32_t mark() const { return static_cast<std::uint32_t>(nodes_.size()); }
    // The root of the first subtree written since mark `m`, of which there is one.
    std::uint32_t first_root_since(std::uint32_t m) const {
        // Starts at the last root and steps to the sibling before it by taking off whole subtrees,
        // until the subtree that begins at m is reached. With m at 4 and roots 6 and 9 of size 3
        // each: 9 + 1 - 3 is 7, above 4, so the root becomes 6, and 6 + 1 - 3 is 4, which ends the
        // loop. Something must have been written since m.
        auto root = static_cast<std::uint32_t>(nodes_.size() - 1);
        while (root + 1 - nodes_[root].size > m) root -= nodes_[root].size;
        return root;
    }
    // Whether the nodes since mark `m` are one subtree.
    bool one_root_since(std::uint32_t m) const { return nodes_.size() > m && nodes_.back().size == nodes_.size() - m; }

    // Appends a node without children and gives its post-order index. The field starts as none;
    // callers that need one set it afterwards with set_field. `named` is false for punctuation and
    // keywords that are kept in the tree as plain tokens.
    std::uint32_t push_leaf(NodeKind kind, std::uint32_t start, std::uint32_t end, bool named) {
        auto id = static_cast<std::uint32_t>(nodes_.size());
        ANode n;
        n.start = start;
        n.end = end;
        n.kind = kind;
        n.field = F::none;
        n.flags = named ? syntax::kNamed : 0;
        n.size = 1;
        nodes_.push_back(n);
        return id;
    }
    // The current token as an anonymous node.
    void token() {
        // The leaf has to be written first, as advance overwrites tok_. Advancing writes no node,
        // so the leaf is still the last one when token(f) or leaf(kind, f) sets its field.
        push_leaf(K::Token, tok_.start, tok_.end, false);
        advance();
    }
    void token(Field f) {
        token();
        set_field(f);
    }
    // The current token as a named leaf of `kind`.
    void leaf(NodeKind kind) {
        push_leaf(kind, tok_.start, tok_.end, true);
        advance();
    }
    void leaf(NodeKind kind, Field f) {
        leaf(kind);
        set_field(f);
    }
    // A node of `kind` over the subtrees pending since mark `m`: they are the
    // nodes written since the first of them began.
    void finish(std::uint32_t m, NodeKind kind) {
        // No child is moved: the nodes from m on are the new node's subtree already, and it only
        // records how many there are. With m at 3 and nodes 3 to 7 written, the new node is 8 and
        // its size 8 - 3 + 1 = 6. The same mark may be finished several times, each node wrapping
        // the one before; that is how `a.b.c` nests.
        auto id = static_cast<std::uint32_t>(nodes_.size());
        ANode n;
        n.kind = kind;
        n.field = F::none;
        n.flags = syntax::kNamed;
        n.size = 1;
        if (m < id) {
            // the first node written is the leftmost leaf: it starts the first subtree
            n.size = id - m + 1;
            n.start = nodes_[m].start;
            n.end = nodes_[id - 1].end;
        } else {
            // Nothing was written since the mark, so the node is empty and sits where the last
            // taken token ended. If the node before it was stretched over comments on its line,
            // that place lies inside it; the flag then makes the tree writer go node by node while
            // it still has comments to place.
            n.start = n.end = prev_end_;
            // before the end of the node just written, which took comments on its line
            if (id > 0 && prev_end_ < nodes_[id - 1].end) [[unlikely]]
                unnested_ = true;
        }
        nodes_.push_back(n);
    }
    void finish(std::uint32_t m, NodeKind kind, Field f) {
        finish(m, kind);
        set_field(f);
    }
    // The field goes to the last node written, so it has to be set as soon as the child is
    // complete and before another node is pushed. Parents therefore name a child's role right
    // after the call that parsed it.
    void set_field(Field f) { nodes_.back().field = f; }

    // Comments on the line a block's (or a class declaration's) closing brace
    // ends belong to it when the line ends there: the trees the facts were
    // built on place them so, and the spans of the block and of what it ends
    // include them.
    void absorb_line_end_comments() {
        // The current token is the one after the brace. Unless it opens a new line or is the end,
        // something else stands on the brace's line and the comments are left to the tree writer.
        if (!(tok_.newline_before || at_end())) return;
        ANode& n = last();
        // Comments are no tokens, so the text after the node is read by hand. p runs ahead over
        // blanks while `end` moves only past a whole comment; in this way the blanks after a block
        // comment stay out of the span.
        std::uint32_t p = n.end;
        std::uint32_t end = n.end;
        for (;;) {
            while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t')) ++p;
            if (p + 1 >= text_.size() || text_[p] != '/') break;
            if (text_[p + 1] == '/') {
                p = first_line_end(text_, p, static_cast<std::uint32_t>(text_.size()));
                end = p;
                break;
            }
            if (text_[p + 1] != '*') break;
            std::size_t close = text_.find("*/", p + 2);
            if (close == std::string_view::npos) break;
            std::string_view body = text_.substr(p, close + 2 - p);
            if (body.find('\n') != std::string_view::npos || body.find('\r') != std::string_view::npos) break;
            p = static_cast<std::uint32_t>(close + 2);
            end = p;
        }
        // Only the node is stretched. prev_end_ still names the end of the brace, which is why
        // finish watches for an empty node that would fall before this end.
        n.end = end;
    }
    void set_fields_from(std::uint32_t m, Field f) {
        // Walks the roots written since m from the last one back, each step skipping a whole
        // subtree, so nodes further down keep the fields they have. It serves a for statement's
        // condition, where the expression and its `;` carry the same field.
        for (auto end = static_cast<std::uint32_t>(nodes_.size()); end > m; end -= nodes_[end - 1].size) {
            nodes_[end - 1].field = f;
        }
    }
    ANode& last() { return nodes_.back(); }
    NodeKind last_kind() const { return nodes_.back().kind; }

    void expect(Coded c) {
        if (!at(c)) fail_expected(kCodedTexts[c.code]);
        token();
    }
    bool eat(Coded c) {
        if (!at(c)) return false;
        token();
        return true;
    }
    // One anonymous node over adjacent tokens written as one (`?:`, `-?:`, `</`, `/>`).
    void joined_token(std::uint32_t count) {
        // Passes over the first count - 1 tokens without writing them and writes one leaf from the
        // start of the first to the end of the last. A `-?:` at offset 10 becomes a single leaf
        // from 10 to 13.
        std::uint32_t start = tok_.start;
        for (std::uint32_t k = 1; k < count; ++k) advance();
        push_leaf(K::Token, start, tok_.end, false);
        advance();
    }

    // --- speculation ------------------------------------------------------------

    struct Snapshot {
        // The token is kept beside the position because the lexer already stands behind it: going
        // back takes both. Nodes are kept as a count, so a snapshot can only be used to go back,
        // dropping what was appended since.
        std::uint32_t lex_pos;
        Token tok;
        std::uint32_t prev_end;
        std::size_t nodes;
    };
    Snapshot snapshot() const { return {lex_.position(), tok_, prev_end_, nodes_.size()}; }
    void restore(const Snapshot& s) {
        lex_.reset(s.lex_pos);
        tok_ = s.tok;
        prev_end_ = s.prev_end;
        nodes_.truncate(s.nodes);
    }
    // Runs `fn` as a guess. When it returns true, what it read and wrote is kept; when it returns
    // false or fails, the snapshot is put back and the caller may read the same text in another
    // way. speculating_ is a count and not a flag, since guesses nest, and while it is above zero
    // failures are thrown without a message.
    template <typename Fn>
    bool attempt(Fn&& fn) {
        Snapshot s = snapshot();
        // Nest takes its levels back as the stack unwinds, but parse_plain_unary and
        // parse_type_operand raise depth_ by hand, and an exception passes over their decrement.
        // The saved value makes up for those levels.
        std::uint32_t depth = depth_;
        CatchScope scope;
        ++speculating_;
        try {
            if (fn()) {
                --speculating_;
                return true;
            }
        } catch (const Failure& f) {
            --speculating_;
            if (!f.message.empty()) {  // too deep: no guess gets below it
                scope.pass_on();
                throw;
            }
            depth_ = depth;
            restore(s);
            return false;
        }
        --speculating_;
        depth_ = depth;
        restore(s);
        return false;
    }

    // --- nesting ------------------------------------------------------------------

    static constexpr const char* kTooDeep = "source is nested too deeply";
    struct Nest {
        // inlined at every level: the refusal is out of line
        explicit Nest(Parser& p) : p_(p) {
            // When the limit is passed, the constructor throws, so its destructor does not run and
            // the count stays raised. That no longer matters: attempt passes this failure on, and
            // the parse ends with it.
            if (++p_.depth_ > kMaxNesting) [[unlikely]]
                p_.fail_too_deep();
        }
        ~Nest() { --p_.depth_; }
        Parser& p_;
    };
    [[noreturn, gnu::noinline, gnu::cold]] void fail_too_deep() { throw Failure{kTooDeep, tok_.start, 0}; }

    // --- semicolons ---------------------------------------------------------------

    bool can_insert_semicolon() const { return at("}") || at_end() || tok_.newline_before; }
    void semicolon() {
        // A semicolon in the source becomes a node; one that is inserted leaves none. Insertion
        // needs a `}`, the end of the text or a line break before the current token, so `a b` on
        // one line fails at b.
        if (eat(";")) return;
        if (!can_insert_semicolon()) fail_here();
    }

    // --- program and statements ---------------------------------------------------

    void parse_program() {
        // The estimate spares most sources the step-by-step growth of the node stack. It is only a
        // first size: a text with more nodes still grows it.
        nodes_.reserve(text_.size() / 3 + 16);  // about one node for every three or four bytes
        next_token(tok_);
        std::uint32_t m = mark();
        if (lex_.hashbang_end() > 0) push_leaf(K::HashBangLine, 0, lex_.hashbang_end(), true);
        while (!at_end()) parse_statement();
        finish(m, K::Program);
        // the program runs from its first token or comment to the end of the text
        std::uint32_t first = last().size > 1 ? last().start : static_cast<std::uint32_t>(text_.size());
        if (!lex_.comments().empty()) first = std::min(first, lex_.comments().front().start);
        last().start = first;
        last().end = static_cast<std::uint32_t>(text_.size());
    }

    void parse_statement() {
        Nest nest(*this);
        // The words that open a statement by themselves are sorted out here by code. A case that
        // breaks leaves its word to be read as an expression, as in `let = 1` or `import(x)`.
        // After the switch come the TypeScript declarations with contextual words, then labels,
        // and whatever is left is an expression statement.
        switch (tok_.code) {
            case Coded("{").code: return parse_block();
            case Coded(";").code: {
                std::uint32_t m = mark();
                token();
                return finish(m, K::EmptyStatement);
            }
            case Coded("@").code: return parse_decorated_statement();
            case Coded("var").code: return parse_variable_statement(K::VariableDeclaration);
            case Coded("let").code:
                if (starts_let_declaration()) return parse_variable_statement(K::LexicalDeclaration);
                break;
            case Coded("const").code:
                // `const enum` looks like a constant being declared until the second word is seen.
                // In JavaScript the test is skipped and `enum` is left to the declarators.
                if (ts_ && is_word(peek(), "enum")) return parse_enum();
                return parse_variable_statement(K::LexicalDeclaration);
            case Coded("using").code:
                if (starts_using_declaration()) return parse_variable_statement(K::UsingDeclaration);
                break;
            case Coded("await").code:
                if (is_word(peek(), "using") && starts_await_using()) {
                    return parse_variable_statement(K::UsingDeclaration);
                }
                break;
            case Coded("function").code: return parse_function_declaration(mark(), false);
            case Coded("async").code: {
                Token next = peek();
                if (is_word(next, "function") && !next.newline_before) return parse_function_declaration(mark(), false);
                break;
            }
            case Coded("class").code: return parse_class(mark(), K::ClassDeclaration);
            case Coded("if").code: return parse_if();
            case Coded("for").code: return parse_for();
            case Coded("while").code: return parse_while();
            case Coded("do").code: return parse_do();
            case Coded("try").code: return parse_try();
            case Coded("switch").code: return parse_switch();
            case Coded("return").code: return parse_return_or_throw(K::ReturnStatement, true);
            case Coded("throw").code: return parse_return_or_throw(K::ThrowStatement, false);
            case Coded("break").code: return parse_jump(K::BreakStatement);
            case Coded("continue").code: return parse_jump(K::ContinueStatement);
            case Coded("debugger").code: {
                std::uint32_t m = mark();
                token();
                semicolon();
                return finish(m, K::DebuggerStatement);
            }
            case Coded("with").code: return parse_with();
            case Coded("import").code: {
                Token next = peek();
                // `import(` and `import.` are expressions, a call and a meta property; anything
                // else after the word makes it an import statement.
                if (!is_punct(next, "(") && !is_punct(next, ".")) return parse_import();
                break;
            }
            case Coded("export").code: return parse_export(mark());
            default: break;
        }
        if (tok_.type == Tok::Identifier && !tok_.escaped) {
            Text w = tx();
            if (ts_ && parse_typescript_declaration(mark())) return;
            // The text was taken before any look ahead. A reserved word in front of a colon is no
            // label and goes on to the expression statement. A word written with an escape comes
            // by the other branch, where it can be a label but no declaration, as it has no code.
            if (is_punct(peek(), ":") && !is_reserved_word(w)) return parse_labeled();
        } else if (tok_.type == Tok::Identifier && is_punct(peek(), ":")) {
            return parse_labeled();
        }
        parse_expression_statement();
    }

    bool starts_let_declaration() {
        Token next = peek();
        if (next.type == Tok::Identifier)
            return !is_word(next, "in") && !is_word(next, "instanceof") && !(is_word(next, "of") && false);
        return is_punct(next, "[") || is_punct(next, "{");
    }
    bool starts_using_declaration() {
        Token next = peek();
        // `using` opens a declaration only with a name on the same line. In `using in x`, `using
        // instanceof X` and `using of` the next word is read as an operator or a loop's `of`, so
        // `using` itself is the name.
        return next.type == Tok::Identifier && !next.newline_before && !is_word(next, "in") &&
               !is_word(next, "instanceof") && !is_word(next, "of");
    }
    bool starts_await_using() {
        // The current token is `await` and the caller has seen `using` after it, so the name is
        // the second token ahead. Unlike the plain form, `of` is accepted as the declared name
        // here.
        Token next = peek2();
        return next.type == Tok::Identifier && !next.newline_before && !is_word(next, "in") &&
               !is_word(next, "instanceof");
    }

    // TypeScript declarations that start with a contextual word; false when
    // the word is an expression here.
    bool parse_typescript_declaration(std::uint32_t m, bool statement = true) {
        switch (tok_.code) {
            case Coded("interface").code:
            case Coded("type").code:
            case Coded("enum").code:
            case Coded("namespace").code:
            case Coded("module").code:
            case Coded("abstract").code:
            case Coded("declare").code:
            case Coded("global").code: break;
            default: return false;  // most statements: no look ahead
        }
        Token next = peek();
        // These words are ordinary names elsewhere, so a name has to follow on the same line:
        // `type X = Y` is an alias, while `type = 1`, or `type` at the end of its line, goes on as
        // an expression.
        bool same_line_name = !next.newline_before && (next.type == Tok::Identifier);
        if (at_word("interface") && same_line_name) {
            parse_interface();
            return true;
        }
        if (at_word("type") && same_line_name) {
            parse_type_alias();
            return true;
        }
        if (at_word("enum") && same_line_name) {
            parse_enum();
            return true;
        }
        if ((at_word("namespace") || at_word("module")) && !next.newline_before &&
            (next.type == Tok::Identifier || (at_word("module") && next.type == Tok::String))) {
            const bool internal = at_word("namespace");
            std::uint32_t em = mark();
            parse_module(internal ? K::InternalModule : K::Module);
            // A namespace standing as a statement gets an expression statement around it. After
            // `export` or `declare`, parse_declaration passes false for `statement` and the
            // namespace stays bare; `module` is not wrapped in either place.
            if (internal && statement) finish(em, K::ExpressionStatement);
            return true;
        }
        if (at_word("abstract") && is_word(next, "class") && !next.newline_before) {
            parse_class(m, K::AbstractClassDeclaration);
            return true;
        }
        if (at_word("declare") && !next.newline_before && (next.type == Tok::Identifier) && !is_word(next, "in") &&
            !is_word(next, "instanceof")) {
            parse_ambient();
            return true;
        }
        // `global { }` without `declare` in front counts only inside an ambient declaration, for
        // example in the block of a declared module. Elsewhere the word is left to be a name.
        if (at_word("global") && is_punct(next, "{") && in_ambient_) {
            std::uint32_t am = mark();
            token();
            parse_block();
            finish(am, K::AmbientDeclaration);
            return true;
        }
        return false;
    }

    void parse_decorated_statement() {
        // The mark is taken before the decorators and handed on, so they become the first children
        // of the class, or of the export statement when `export` follows them.
        std::uint32_t m = mark();
        while (at("@")) parse_decorator(F::decorator);
        if (at_word("export")) return parse_export(m);
        if (at_word("abstract")) return parse_class(m, K::AbstractClassDeclaration);
        if (!at_word("class")) fail_here();
        parse_class(m, K::ClassDeclaration);
    }

    void parse_block() {
        std::uint32_t m = mark();
        expect("{");
        // a block in a for head's initializer (a function's body) reads `in` again
        bool saved = no_in_;
        no_in_ = false;
        while (!at("}")) {
            if (at_end()) fail_expected("}");
            parse_statement();
        }
        no_in_ = saved;
        token();
        finish(m, K::StatementBlock);
    }
    // A function's body, which takes the comments ending its last line.
    void parse_function_body() {
        parse_block();
        absorb_line_end_comments();
        set_field(F::body);
    }

    void parse_expression_statement() {
        std::uint32_t m = mark();
        parse_expression();
        semicolon();
        // The semicolon was written before this, so it lies inside the statement's span. With an
        // inserted one the statement ends at its expression.
        finish(m, K::ExpressionStatement);
    }

    void parse_variable_statement(NodeKind kind) {
        std::uint32_t m = mark();
        parse_variable_head(kind);
        parse_declarators(false);
        semicolon();
        finish(m, kind);
    }
    void parse_variable_head(NodeKind kind) {
        // The introducing word is written without a field for `var` and with the field `kind` for
        // the others. `await using` is two tokens, and both carry it.
        if (kind == K::VariableDeclaration) {
            token();
        } else if (at_word("await")) {
            token(F::kind);
            token(F::kind);
        } else {
            token(F::kind);
        }
    }
    void parse_declarators(bool no_in) {
        for (;;) {
            std::uint32_t d = mark();
            parse_binding_target(F::name);
            if (ts_ && at("!")) {
                token();
                parse_type_annotation(F::type);
            } else if (ts_ && at(":")) {
                parse_type_annotation(F::type);
            }
            if (at("=")) {
                token();
                // In a for head `no_in` is true: there an `in` has to end the initialiser instead
                // of joining it as an operator. The former value is put back after each
                // initialiser for whatever encloses this declaration.
                bool saved = no_in_;
                no_in_ = no_in;
                parse_assignment();
                no_in_ = saved;
                set_field(F::value);
            }
            finish(d, K::VariableDeclarator);
            if (!eat(",")) break;
        }
    }

    // An identifier or destructuring pattern being declared.
    void parse_binding_target(Field f) {
        if (at("[") || at("{")) {
            parse_binding_pattern();
        } else if (at_identifier()) {
            leaf(K::Identifier);
        } else {
            fail_here();
        }
        set_field(f);
    }

    void parse_binding_pattern() {
        Nest nest(*this);
        std::uint32_t m = mark();
        if (at("[")) {
            token();
            while (!at("]")) {
                // A comma with no element before it is a hole. `[, a]` leaves just the comma's
                // token for the gap and no node that stands for it.
                if (at(",")) {
                    token();
                    continue;
                }
                parse_binding_element();
                if (!at("]")) expect(",");
            }
            token();
            return finish(m, K::ArrayPattern);
        }
        expect("{");
        while (!at("}")) {
            std::uint32_t p = mark();
            if (at("...")) {
                token();
                parse_binding_target(F::none);
                finish(p, K::RestPattern);
            } else if (at_identifier() && is_shorthand_next()) {
                // A name followed by `,`, `}` or `=` is property and variable in one. Before any
                // other token it is a key, as in `{a: b}`, and goes to the branch below.
                leaf(K::ShorthandPropertyIdentifierPattern);
                if (at("=")) {
                    // The field goes on the name only once the `=` is seen. Without a default the
                    // leaf stands alone in the pattern, with no field and nothing around it.
                    set_field(F::left);
                    token();
                    parse_assignment();
                    set_field(F::right);
                    finish(p, K::ObjectAssignmentPattern);
                }
            } else {
                parse_property_name(F::key);
                expect(":");
                parse_binding_element();
                set_field(F::value);
                finish(p, K::PairPattern);
            }
            if (!at("}")) expect(",");
        }
        token();
        finish(m, K::ObjectPattern);
    }
    bool is_shorthand_next() {
        Token next = peek();
        return is_punct(next, ",") || is_punct(next, "}") || is_punct(next, "=");
    }
    // A pattern with an optional default: identifier, pattern, rest, or assignment_pattern.
    void parse_binding_element() {
        std::uint32_t m = mark();
        if (at("...")) {
            token();
            parse_binding_target(F::none);
            return finish(m, K::RestPattern);
        }
        parse_binding_target(F::none);
        // The target is already written when the `=` turns up, and finishing over the mark from
        // before it wraps both sides. Without a default no node is added and the bare name or
        // pattern is the element.
        if (at("=")) {
            set_field(F::left);
            token();
            parse_assignment();
            set_field(F::right);
            finish(m, K::AssignmentPattern);
        }
    }

    void parse_if() {
        std::uint32_t m = mark();
        token();
        parse_parenthesized(F::condition);
        parse_statement();
        // A block in front of `else` takes the comments that end its line, as in `} // note` with
        // the `else` on the next line. absorb_line_end_comments itself checks that the line ends
        // there. It works on the last node, so it comes before anything else is written.
        if (last_kind() == K::StatementBlock && at_word("else")) absorb_line_end_comments();
        set_field(F::consequence);
        if (at_word("else")) {
            std::uint32_t e = mark();
            token();
            // An `else if` is an if statement inside the else clause, so each link of a long chain
            // nests one level deeper and counts towards the nesting limit.
            parse_statement();
            finish(e, K::ElseClause, F::alternative);
        }
        finish(m, K::IfStatement);
    }

    void parse_parenthesized(Field f) {
        std::uint32_t m = mark();
        expect("(");
        parse_expression();
        expect(")");
        finish(m, K::ParenthesizedExpression, f);
    }

    void parse_while() {
        std::uint32_t m = mark();
        token();
        parse_parenthesized(F::condition);
        parse_statement();
        set_field(F::body);
        finish(m, K::WhileStatement);
    }

    void parse_with() {
        std::uint32_t m = mark();
        token();
        parse_parenthesized(F::object);
        parse_statement();
        set_field(F::body);
        finish(m, K::WithStatement);
    }

    void parse_do() {
        std::uint32_t m = mark();
        token();
        parse_statement();
        set_field(F::body);
        if (!at_word("while")) fail_expected("while");
        token();
        parse_parenthesized(F::condition);
        // The `;` may be missing here even when more follows on the line, so semicolon() would be
        // too strict: `do x(); while (y) z()` reads on with z.
        eat(";");
        finish(m, K::DoStatement);
    }

    void parse_try() {
        std::uint32_t m = mark();
        token();
        parse_block();
        set_field(F::body);
        if (at_word("catch")) {
            std::uint32_t c = mark();
            token();
            if (eat("(")) {
                parse_binding_target(F::parameter);
                if (ts_ && at(":")) parse_type_annotation(F::type);
                expect(")");
            }
            parse_block();
            set_field(F::body);
            finish(c, K::CatchClause, F::handler);
        }
        if (at_word("finally")) {
            std::uint32_t f = mark();
            token();
            parse_block();
            set_field(F::body);
            finish(f, K::FinallyClause, F::finalizer);
        }
        finish(m, K::TryStatement);
    }

    void parse_switch() {
        std::uint32_t m = mark();
        token();
        parse_parenthesized(F::value);
        // The body has a mark of its own, after the head: the node it closes holds the braces and
        // the cases, and the statement around it holds the head as well.
        std::uint32_t b = mark();
        expect("{");
        while (!at("}")) {
            std::uint32_t c = mark();
            NodeKind kind = K::SwitchDefault;
            if (at_word("case")) {
                kind = K::SwitchCase;
                token();
                parse_expression();
                set_field(F::value);
            } else if (at_word("default")) {
                token();
            } else {
                fail_here();
            }
            expect(":");
            // A case runs up to the next label or the closing brace. Each statement gets the field
            // `body`, so a case has as many children with that field as statements, and none when
            // it falls straight through to the next label.
            while (!at("}") && !at_word("case") && !at_word("default")) {
                if (at_end()) fail_expected("}");
                parse_statement();
                set_field(F::body);
            }
            finish(c, kind);
        }
        token();
        finish(b, K::SwitchBody, F::body);
        finish(m, K::SwitchStatement);
    }

    void parse_return_or_throw(NodeKind kind, bool optional_value) {
        std::uint32_t m = mark();
        token();
        // A line break ends a `return`: with x on the next line there is a return without a value,
        // and x is a statement of its own. `throw` has to have a value, so its expression is read
        // whatever comes next.
        if (!optional_value || (!at(";") && !can_insert_semicolon())) parse_expression();
        semicolon();
        finish(m, kind);
    }

    void parse_jump(NodeKind kind) {
        std::uint32_t m = mark();
        token();
        // The label has to stand on the same line. After `break` and a line break, a name starts
        // the next statement; a reserved word is not taken as a label either.
        if (at_identifier() && !tok_.newline_before && !(is_reserved_word(tx()) && !tok_.escaped)) {
            leaf(K::StatementIdentifier, F::label);
        }
        semicolon();
        finish(m, kind);
    }

    void parse_labeled() {
        std::uint32_t m = mark();
        leaf(K::StatementIdentifier, F::label);
        token();
        parse_statement();
        set_field(F::body);
        finish(m, K::LabeledStatement);
    }

    void parse_for() {
        std::uint32_t m = mark();
        token();
        if (at_word("await")) token();
        expect("(");
        // for-in/of with a declaration head
        if (at_word("var") || (at_word("let") && starts_let_declaration()) || at_word("const") ||
            (at_word("using") && starts_using_declaration()) || (at_word("await") && is_word(peek(), "using"))) {
            NodeKind kind = at_word("var")                           ? K::VariableDeclaration
                            : (at_word("using") || at_word("await")) ? K::UsingDeclaration
                                                                     : K::LexicalDeclaration;
            // `for (kind name in|of ...)`: the head is the for-in statement's own.
            bool for_in = attempt([&] {
                // The guess reads the declaring word and one target and then looks for `in` or
                // `of`. On true these nodes stay as they are, direct children of the for-in
                // statement. On false they are dropped, and the same text is read again below as a
                // declaration with declarators.
                if (kind == K::VariableDeclaration) {
                    token(F::kind);
                } else if (at_word("await")) {
                    token(F::kind);
                    token(F::kind);
                } else {
                    token(F::kind);
                }
                if (!(at("[") || at("{") || at_identifier())) return false;
                parse_binding_target(F::left);
                // The old form `for (var i = 0 in o)`, accepted for `var` alone. The initialiser
                // must leave the `in` unread or it would swallow the loop's own operator, hence
                // no_in_.
                if (kind == K::VariableDeclaration && at("=")) {
                    token();
                    bool saved = no_in_;
                    no_in_ = true;
                    parse_assignment();
                    no_in_ = saved;
                    set_field(F::value);
                }
                return at_word("in") || at_word("of");
            });
            if (for_in) return finish_for_in(m);
            std::uint32_t d = mark();
            parse_variable_head(kind);
            parse_declarators(true);
            // The `;` is read before the declaration is finished and so is its last child, as in a
            // declaration that stands as a statement.
            expect(";");
            finish(d, kind, F::initializer);
            return finish_for_classic(m);
        }
        if (at(";")) {
            std::uint32_t e = mark();
            token();
            finish(e, K::EmptyStatement, F::initializer);
            return finish_for_classic(m);
        }
        std::uint32_t left = mark();
        bool saved = no_in_;
        no_in_ = true;
        parse_expression();
        no_in_ = saved;
        if (at_word("in") || at_word("of")) {
            // The head was read as an expression. In `for ([a, b] of c)` that made an array of
            // `[a, b]`; now that the `of` is seen, it is renamed to a pattern in place. mark() - 1
            // is the index of the last node written, the root of the head.
            if (one_root_since(left)) to_pattern(mark() - 1);
            set_field(F::left);
            return finish_for_in(m);
        }
        set_field(F::initializer);
        expect(";");
        finish_for_classic(m);
    }
    void finish_for_in(std::uint32_t m) {
        token(F::operator_);
        parse_expression();
        set_field(F::right);
        expect(")");
        parse_statement();
        set_field(F::body);
        finish(m, K::ForInStatement);
    }
    void finish_for_classic(std::uint32_t m) {
        std::uint32_t c = mark();
        // A missing condition becomes an empty statement over its `;`. When there is one, the
        // expression and the `;` stay two siblings and set_fields_from gives both the field.
        if (at(";")) {
            token();
            finish(c, K::EmptyStatement, F::condition);
        } else {
            parse_expression();
            expect(";");
            set_fields_from(c, F::condition);
        }
        // The increment has no token that closes it other than the `)`, so a missing one leaves no
        // node at all.
        if (!at(")")) {
            parse_expression();
            set_field(F::increment);
        }
        expect(")");
        parse_statement();
        set_field(F::body);
        finish(m, K::ForStatement);
    }

    // --- functions and classes ----------------------------------------------------

    void parse_function_declaration(std::uint32_t m, bool default_export) {
        if (at_word("async")) token();
        token();  // function
        bool generator = eat("*");
        if (at_identifier() && !at("(")) {
            leaf(K::Identifier, F::name);
        } else if (!default_export) {
            // The name may be left out after `export default` and nowhere else in a declaration.
            fail_here();
        }
        parse_call_signature();
        if (at("{")) {
            parse_function_body();
            return finish(m, generator ? K::GeneratorFunctionDeclaration : K::FunctionDeclaration);
        }
        // A head without a body is an overload or an ambient function. Only TypeScript has those,
        // and they end like a statement, with a semicolon that is written or inserted.
        if (!ts_) fail_expected("{");
        semicolon();
        finish(m, K::FunctionSignature);
    }

    void parse_function_expression() {
        std::uint32_t m = mark();
        if (at_word("async")) token();
        token();  // function
        bool generator = eat("*");
        if (at_identifier()) leaf(K::Identifier, F::name);
        parse_call_signature();
        parse_function_body();
        finish(m, generator ? K::GeneratorFunction : K::FunctionExpression);
    }

    // type parameters, parameters and return type
    void parse_call_signature() {
        if (ts_ && at("<")) parse_type_parameters();
        parse_formal_parameters();
        if (ts_ && at(":")) parse_return_type(F::return_type);
    }

    void parse_return_type(Field f) {
        std::uint32_t m = mark();
        token();  // :
        NodeKind kind = K::TypeAnnotation;
        // `asserts` is a keyword only when a name follows on the same line; `: asserts` by itself
        // is a type of that name. A predicate is told by the word `is` after the first name, and
        // everything else is an ordinary type.
        if (at_word("asserts") && !peek().newline_before && peek().type == Tok::Identifier) {
            parse_asserts();
            kind = K::AssertsAnnotation;
        } else if (starts_type_predicate()) {
            parse_type_predicate();
            kind = K::TypePredicateAnnotation;
        } else {
            parse_type();
        }
        finish(m, kind, f);
    }
    bool starts_type_predicate() {
        if (!at_identifier()) return false;
        Token next = peek();
        return is_word(next, "is") && !next.newline_before;
    }
    void parse_type_predicate() {
        std::uint32_t m = mark();
        if (at_word("this")) {
            leaf(K::This, F::name);
        } else {
            leaf(K::Identifier, F::name);
        }
        token();  // is
        parse_type();
        set_field(F::type);
        finish(m, K::TypePredicate);
    }
    void parse_asserts() {
        std::uint32_t m = mark();
        token();
        // `asserts x is T` holds a type predicate; `asserts x` holds just the name, or `this`.
        if (starts_type_predicate()) {
            parse_type_predicate();
        } else if (at_word("this")) {
            leaf(K::This);
        } else {
            leaf(K::Identifier);
        }
        finish(m, K::Asserts);
    }

    void parse_formal_parameters() {
        std::uint32_t m = mark();
        expect("(");
        while (!at(")")) {
            parse_parameter();
            if (!at(")")) expect(",");
        }
        token();
        finish(m, K::FormalParameters, F::parameters);
    }

    void parse_parameter() {
        std::uint32_t m = mark();
        // The JavaScript tree has no node for a parameter: the name, pattern, default or rest
        // element stands in the list itself.
        if (!ts_) {
            parse_binding_element();
            return;
        }
        while (at("@")) parse_decorator(F::decorator);
        // The modifier words are also legal names, so each counts as a modifier only when
        // something that can begin a parameter follows: in `(readonly x)` the word modifies x, in
        // `(readonly, x)` it is a parameter. They are accepted in a fixed order, accessibility
        // first, then override, then readonly.
        if ((at_word("public") || at_word("private") || at_word("protected")) && starts_parameter_after_modifier()) {
            parse_accessibility_modifier();
        }
        if (at_word("override") && starts_parameter_after_modifier()) override_modifier();
        if (at_word("readonly") && starts_parameter_after_modifier()) token();
        // A second mark, because the decorators and modifiers written since m belong to the whole
        // parameter and not to its rest pattern.
        std::uint32_t p = mark();
        if (at("...")) {
            token();
            parse_binding_target(F::none);
            finish(p, K::RestPattern);
        } else if (at_word("this")) {
            leaf(K::This);
        } else {
            parse_binding_target(F::none);
        }
        set_field(F::pattern);
        NodeKind kind = K::RequiredParameter;
        if (at("?")) {
            token();
            kind = K::OptionalParameter;
        }
        if (at(":")) parse_type_annotation(F::type);
        if (at("=")) {
            token();
            parse_assignment();
            set_field(F::value);
        }
        finish(m, kind);
    }
    bool starts_parameter_after_modifier() {
        Token next = peek();
        return next.type == Tok::Identifier || is_punct(next, "{") || is_punct(next, "[") || is_punct(next, "...");
    }
    void override_modifier() {
        std::uint32_t m = mark();
        token();
        finish(m, K::OverrideModifier);
    }
    void parse_accessibility_modifier() {
        std::uint32_t m = mark();
        token();
        finish(m, K::AccessibilityModifier);
    }

    void parse_decorator(Field f) {
        std::uint32_t m = mark();
        token();  // @
        if (at("(")) {
            std::uint32_t p = mark();
            token();
            parse_decorator_expression();
            expect(")");
            finish(p, K::ParenthesizedExpression);
        } else {
            parse_decorator_expression();
        }
        finish(m, K::Decorator, f);
    }
    void parse_decorator_expression() {
        // A name, dotted members and one call at the end are read, each step wrapping the one
        // before over the same mark: `@a.b.c()` gives a.b, then a.b.c, then the call. After the
        // call the decorator is over.
        std::uint32_t m = mark();
        if (!at_identifier()) fail_here();
        leaf(K::Identifier);
        while (at(".")) {
            set_field(F::object);
            token();
            parse_member_name();
            set_field(F::property);
            finish(m, K::MemberExpression);
        }
        if (ts_ && at("<")) {
            set_field(F::function);
            parse_type_arguments();
            set_field(F::type_arguments);
            parse_arguments();
            finish(m, K::CallExpression);
        } else if (at("(")) {
            set_field(F::function);
            parse_arguments();
            finish(m, K::CallExpression);
        }
    }

    void parse_class(std::uint32_t m, NodeKind kind) {
        if (at_word("abstract")) token();
        token();  // class
        bool declaration = kind != K::Class;
        // In `class extends A` the word after `class` is no name, so the two clause words are
        // ruled out before a name is taken.
        if (at_identifier() && !at_word("extends") && !at_word("implements")) {
            leaf(ts_ ? K::TypeIdentifier : K::Identifier, F::name);
        } else if (declaration && kind != K::Class) {
            if (!class_name_optional_) fail_here();
            kind = K::Class;
        }
        if (ts_ && at("<")) parse_type_parameters();
        if (at_word("extends") || (ts_ && at_word("implements"))) parse_class_heritage();
        parse_class_body();
        finish(m, kind);
        // A plain class declaration takes the comments on the line of its closing brace into its
        // span. Abstract classes and class expressions do not.
        if (kind == K::ClassDeclaration) absorb_line_end_comments();
    }

    void parse_class_heritage() {
        std::uint32_t m = mark();
        if (at_word("extends")) {
            std::uint32_t e = mark();
            token();
            // The JavaScript heritage holds the `extends` token and its expression directly. In
            // TypeScript each clause has a node of its own inside the heritage, since `implements`
            // may follow.
            if (!ts_) {
                parse_lhs_expression();
                return finish(m, K::ClassHeritage);
            }
            for (;;) {
                // Passing true makes the chain give back type arguments that no call follows, so
                // they are read below as part of the clause. In `extends f<T>(x)` a call does
                // follow, and the whole is one call expression.
                parse_lhs_expression(true);
                set_field(F::value);
                if (at("<")) {
                    parse_type_arguments();
                    set_field(F::type_arguments);
                }
                if (!eat(",")) break;
            }
            finish(e, K::ExtendsClause);
        }
        if (ts_ && at_word("implements")) {
            std::uint32_t i = mark();
            token();
            for (;;) {
                parse_type();
                if (!eat(",")) break;
            }
            finish(i, K::ImplementsClause);
        }
        finish(m, K::ClassHeritage);
    }

    bool at_modifier_word() const {
        switch (tok_.code) {
            case Coded("static").code:
            case Coded("async").code:
            case Coded("get").code:
            case Coded("set").code:
            case Coded("accessor").code: return true;
            case Coded("public").code:
            case Coded("private").code:
            case Coded("protected").code:
            case Coded("readonly").code:
            case Coded("abstract").code:
            case Coded("override").code:
            case Coded("declare").code: return ts_;
            default: return false;
        }
    }
    // Whether the word at the current token modifies the member rather than names it.
    bool modifier_applies() {
        // A modifier word is a legal member name too, and the next token decides. In `static = 1`,
        // `get()` and `async;` the word is the name; in `static x` and `get x()` it modifies. The
        // caller repeats the question for each word, so in `static async x()` both are taken and x
        // is left as the name.
        Token next = peek();
        if (next.type == Tok::End) return false;
        if (next.type == Tok::Punct) {
            Text p = text_of(next);
            if (p == "(" || p == "=" || p == ";" || p == ":" || p == "?" || p == "!" || p == "<" || p == "}" ||
                p == ",") {
                return false;
            }
            // For get, set, async, static and accessor, a `[`, `*` or `#` must be on the same
            // line, as on a new line it starts the next member. For the TypeScript modifiers, and
            // before a `{`, a line break makes no difference.
            if (p == "[" || p == "*" || p == "{" || p == "#")
                return !(at_word("get") || at_word("set") || at_word("async") || at_word("static") ||
                         at_word("accessor")) ||
                       !next.newline_before || p == "{";
            return false;
        }
        // A name on the next line ends these four words as members of their own: `get` alone on
        // its line is a field. `static` and the TypeScript modifiers still apply across the line
        // break.
        if (next.newline_before && (at_word("get") || at_word("set") || at_word("async") || at_word("accessor")))
            return false;
        return true;
    }

    void parse_class_body() {
        std::uint32_t m = mark();
        expect("{");
        while (!at("}")) {
            if (at_end()) fail_expected("}");
            if (at(";")) {
                token();
                continue;
            }
            parse_class_member();
        }
        token();
        finish(m, K::ClassBody, F::body);
    }

    void parse_class_member() {
        Nest nest(*this);
        // TypeScript's grammar puts a method's decorators in the class body, JavaScript's in the member
        if (ts_) {
            while (at("@")) parse_decorator(F::decorator);
        }
        std::uint32_t m = mark();
        if (!ts_) {
            while (at("@")) parse_decorator(F::decorator);
        }
        // Asked before the modifiers are read, since `static` would otherwise be taken as one and
        // the `{` would be left where a name is due.
        if (at_word("static") && is_punct(peek(), "{")) {
            token();
            parse_block();
            set_field(F::body);
            finish(m, K::ClassStaticBlock);
            if (!ts_) set_field(F::member);
            return;
        }
        bool abstract = false;
        // a word has its code only as a plain identifier
        while (at_modifier_word() && modifier_applies()) {
            if (at_word("public") || at_word("private") || at_word("protected")) {
                parse_accessibility_modifier();
            } else if (at_word("override")) {
                override_modifier();
            } else {
                if (at_word("abstract")) abstract = true;
                token();
            }
        }
        eat("*");
        // Asked after the modifiers, so that `static [key: string]: T` and `readonly [key:
        // string]: T` work as well. The mark m lies before them, which puts them inside the
        // signature.
        if (ts_ && at("[") && starts_index_signature()) {
            parse_index_signature(m);
            class_member_end();
            return;
        }
        parse_property_name(F::name);
        if (at("?")) {
            token();
        } else if (ts_ && at("!")) {
            token();
        }
        // A parenthesis or type parameters make the member a method; all else is a field, whose
        // type and value are both optional.
        if (at("(") || at("<")) {
            parse_call_signature();
            if (at("{")) {
                parse_block();
                set_field(F::body);
                finish(m, K::MethodDefinition);
                if (!ts_) set_field(F::member);
                eat(";");
                return;
            }
            if (!ts_) fail_expected("{");
            // No body: an abstract method, an overload or a member of an ambient class. Whether
            // the word `abstract` was among the modifiers picks the kind.
            finish(m, abstract ? K::AbstractMethodSignature : K::MethodSignature);
            class_member_end();
            return;
        }
        if (ts_ && at(":")) parse_type_annotation(F::type);
        if (at("=")) {
            token();
            parse_assignment();
            set_field(F::value);
        }
        if (!ts_) {
            // the JavaScript grammar names the field `property`
            for (auto end = static_cast<std::uint32_t>(nodes_.size()); end > m; end -= nodes_[end - 1].size) {
                // The steps go over whole subtrees from the last child back to m, so only direct
                // children are renamed and a `name` field deep inside the initialiser keeps its
                // meaning.
                if (nodes_[end - 1].field == F::name) nodes_[end - 1].field = F::property;
            }
        }
        finish(m, ts_ ? K::PublicFieldDefinition : K::FieldDefinition);
        if (!ts_) set_field(F::member);
        class_member_end();
    }
    void class_member_end() {
        // The member has been finished by now, so its `;` becomes a child of the class body and
        // stays outside the member's own span.
        if (at(";") || at(",")) {
            token();
            return;
        }
        if (!can_insert_semicolon()) fail_here();
    }

    bool starts_index_signature() {
        // With `[` as the current token, the name is one ahead and the token that decides is two
        // ahead. `[k: ` opens an index signature and `[k in` a mapped type; with anything else
        // after the name, `[k]` is a computed property name.
        Token next = peek();
        if (next.type != Tok::Identifier) return false;
        Token after = peek2();
        return is_punct(after, ":") || (is_word(after, "in"));
    }

    // [key: T]: U, and mapped type clauses
    void parse_index_signature(std::uint32_t m) {
        token();  // [
        if (is_word(peek(), "in")) {
            std::uint32_t c = mark();
            leaf(K::TypeIdentifier, F::name);
            token();
            parse_type();
            set_field(F::type);
            if (at_word("as")) {
                token();
                parse_type();
                set_field(F::alias);
            }
            finish(c, K::MappedTypeClause);
        } else {
            leaf(K::Identifier, F::name);
            expect(":");
            parse_type();
            set_field(F::index_type);
        }
        expect("]");
        // the annotation, with the mapped-type optionality written before its colon
        std::uint32_t a = mark();
        NodeKind kind = K::TypeAnnotation;
        // The forms that change optionality are one leaf each, `-?:` and `+?:` over three tokens
        // and `?:` over two, while a plain colon is an ordinary token. With none of these after
        // the `]` the signature carries no type and is finished at once.
        if ((at("-") || at("+")) && is_punct(peek(), "?")) {
            kind = at("-") ? K::OmittingTypeAnnotation : K::AddingTypeAnnotation;
            joined_token(3);
        } else if (at("?") && is_punct(peek(), ":")) {
            kind = K::OptingTypeAnnotation;
            joined_token(2);
        } else if (at(":")) {
            token();
        } else {
            return finish(m, K::IndexSignature);
        }
        parse_type();
        finish(a, kind, F::type);
        finish(m, K::IndexSignature);
    }

    void parse_property_name(Field f) {
        switch (tok_.type) {
            case Tok::Identifier: leaf(K::PropertyIdentifier); break;
            case Tok::PrivateName: leaf(K::PrivatePropertyIdentifier); break;
            case Tok::String: parse_string(); break;
            case Tok::Number: leaf(K::Number); break;
            case Tok::Punct:
                if (at("[")) {
                    std::uint32_t m = mark();
                    token();
                    parse_assignment();
                    expect("]");
                    finish(m, K::ComputedPropertyName);
                    break;
                }
                // fail_here does not return, so the case cannot run on into the one below.
                fail_here();
            default: fail_here();
        }
        set_field(f);
    }

    // --- modules ------------------------------------------------------------------

    void parse_import() {
        std::uint32_t m = mark();
        token();  // import
        if (ts_ && (at_word("type") || at_word("typeof"))) {
            // `type` is either a marker or the imported name. It marks `import type {A}`, `import
            // type * as n` and `import type X from "m"`; in `import type from "m"` and `import
            // type, {A} from "m"` it is the binding. `import type from from "m"` marks a binding
            // called from, and a name followed by `=` is marked too.
            Token next = peek();
            bool keyword = next.type == Tok::Punct ? (is_punct(next, "{") || is_punct(next, "*"))
                                                   : !is_word(next, "from") || is_word(peek2(), "from");
            if (is_word(next, "from") && !is_word(peek2(), "from")) keyword = false;
            if (next.type == Tok::Identifier && is_punct(peek2(), "=")) keyword = true;
            if (keyword) token();
        }
        if (tok_.type == Tok::String) {
            parse_string();
            set_field(F::source);
        } else if (ts_ && at_identifier() && is_punct(peek(), "=")) {
            Token after = peek2();
            if (is_word(after, "require")) {
                // The clause runs from the name to the closing parenthesis. The statement around
                // it is finished further down like any other import, while the alias form below
                // returns by itself.
                std::uint32_t c = mark();
                leaf(K::Identifier);
                token();
                token();
                expect("(");
                if (tok_.type != Tok::String) fail_here();
                parse_string();
                set_field(F::source);
                expect(")");
                finish(c, K::ImportRequireClause);
            } else {
                // import A = B.C
                leaf(K::Identifier);
                token();
                parse_entity_name(K::Identifier);
                semicolon();
                return finish(m, K::ImportAlias);
            }
        } else {
            parse_import_clause();
            if (!at_word("from")) fail_expected("from");
            token();
            if (tok_.type != Tok::String) fail_here();
            parse_string();
            set_field(F::source);
        }
        // `with` may come on a new line; `assert` may not, and there it is taken as the start of
        // another statement. Both need the `{` of their object.
        if ((at_word("with") || (at_word("assert") && !tok_.newline_before)) && is_punct(peek(), "{")) {
            std::uint32_t a = mark();
            token();
            parse_object();
            finish(a, K::ImportAttribute);
        }
        semicolon();
        finish(m, K::ImportStatement);
    }

    // identifier or a.b.c as nested_identifier
    void parse_entity_name(NodeKind first) {
        std::uint32_t m = mark();
        if (!at_identifier()) fail_here();
        leaf(first);
        bool nested = false;
        while (at(".")) {
            // Only the outermost pair keeps the kind nested identifier. When one more dot follows,
            // the node just finished is renamed before it becomes the object: `a.b.c` is a nested
            // identifier over the member expression a.b and the name c.
            if (nested) last().kind = K::MemberExpression;
            set_field(F::object);
            token();
            if (!at_identifier()) fail_here();
            leaf(K::PropertyIdentifier, F::property);
            finish(m, K::NestedIdentifier);
            nested = true;
        }
    }

    void parse_import_clause() {
        std::uint32_t m = mark();
        if (at_identifier() && !at("{")) {
            leaf(K::Identifier);
            // Without a comma after the default name the clause is complete. With one, a `* as` or
            // a `{` list has to follow, or the import fails.
            if (!eat(",")) return finish(m, K::ImportClause);
        }
        if (at("*")) {
            std::uint32_t n = mark();
            token();
            if (!at_word("as")) fail_expected("as");
            token();
            leaf(K::Identifier);
            finish(n, K::NamespaceImport);
        } else if (at("{")) {
            std::uint32_t n = mark();
            token();
            while (!at("}")) {
                parse_import_specifier();
                if (!at("}")) expect(",");
            }
            token();
            finish(n, K::NamedImports);
        } else {
            fail_here();
        }
        finish(m, K::ImportClause);
    }

    void parse_import_specifier() {
        std::uint32_t m = mark();
        if (ts_ && (at_word("type") || at_word("typeof")) && type_word_marks_specifier()) token();
        if (tok_.type == Tok::String) {
            parse_string();
        } else if (!ts_ && at_word("default") && is_word(peek(), "as")) {
            // In the JavaScript tree `default` before `as` is a plain token. The TypeScript branch
            // writes it as an identifier like any other word.
            token();
        } else if (at_identifier()) {
            leaf(K::Identifier);
        } else {
            fail_here();
        }
        set_field(F::name);
        if (at_word("as")) {
            token();
            if (!at_identifier()) fail_here();
            leaf(K::Identifier, F::alias);
        }
        finish(m, K::ImportSpecifier);
    }

    void parse_export(std::uint32_t m) {
        // m may lie before decorators that parse_decorated_statement has already written; they
        // then become children of the export statement rather than of the class.
        token();  // export
        if (at("*")) {
            if (is_word(peek(), "as")) {
                std::uint32_t n = mark();
                token();
                token();
                parse_module_export_name();
                finish(n, K::NamespaceExport);
            } else {
                token();
            }
            parse_from_clause();
            semicolon();
            return finish(m, K::ExportStatement);
        }
        if (at("{") || (ts_ && at_word("type") && (is_punct(peek(), "{") || is_punct(peek(), "*")))) {
            if (at_word("type")) token();
            if (at("*")) {
                if (is_word(peek(), "as")) {
                    std::uint32_t n = mark();
                    token();
                    token();
                    parse_module_export_name();
                    finish(n, K::NamespaceExport);
                } else {
                    token();
                }
                parse_from_clause();
                semicolon();
                return finish(m, K::ExportStatement);
            }
            parse_export_clause();
            // The `from` is optional only here, after a list in braces. The star forms above call
            // parse_from_clause without asking, and it fails when the word is missing.
            if (at_word("from")) parse_from_clause();
            semicolon();
            return finish(m, K::ExportStatement);
        }
        if (ts_ && at("=")) {
            token();
            if ((at_word("function") || at_word("async")) && body_less_default_function()) {
                // `export = function f(): T;` a signature, read as a function without a body
                std::uint32_t d = mark();
                if (at_word("async")) token();
                token();
                eat("*");
                if (at_identifier()) leaf(K::Identifier, F::name);
                parse_call_signature();
                finish(d, K::FunctionExpression);
                semicolon();
                return finish(m, K::ExportStatement);
            }
            parse_expression();
            semicolon();
            return finish(m, K::ExportStatement);
        }
        if (ts_ && at_word("as") && is_word(peek(), "namespace")) {
            token();
            token();
            leaf(K::Identifier);
            semicolon();
            return finish(m, K::ExportStatement);
        }
        if (at_word("default")) {
            token();
            if (parse_default_declaration()) {
                set_field(F::declaration);
                return finish(m, K::ExportStatement);
            }
            parse_assignment();
            set_field(F::value);
            semicolon();
            return finish(m, K::ExportStatement);
        }
        if (ts_ && at_word("import")) {
            std::uint32_t d = mark();
            token();
            leaf(K::Identifier);
            expect("=");
            parse_entity_name(K::Identifier);
            semicolon();
            finish(d, K::ImportAlias, F::declaration);
            return finish(m, K::ExportStatement);
        }
        parse_declaration();
        set_field(F::declaration);
        finish(m, K::ExportStatement);
    }

    // The declaration after `export default`, when it is one.
    bool parse_default_declaration() {
        std::uint32_t d = mark();
        bool async_function = at_word("async") && is_word(peek(), "function") && !peek().newline_before;
        if (at_word("function") || async_function) {
            Token name = async_function ? peek2() : peek();
            // `export default function () {}` is an expression; a name makes it a declaration
            bool named = name.type == Tok::Identifier || is_punct(name, "*");
            if (is_punct(name, "*")) {
                // In a generator the `*` stands between the word and the name. The tokens are
                // stepped over just to see whether a name comes next; restoring also drops the
                // leaves that token() wrote on the way.
                Snapshot s = snapshot();
                if (async_function) token();
                token();
                token();
                named = at_identifier();
                restore(s);
            }
            if (named) {
                parse_function_declaration(d, true);
                return true;
            }
            if (ts_ && body_less_default_function()) {
                parse_function_declaration(d, true);
                return true;
            }
            return false;
        }
        if (at_word("class") || at("@")) {
            // `class {` and `class extends A` have no name, so an undecorated class of that shape
            // is left to be read as an expression.
            Token name = peek();
            if (at("@") ||
                (name.type == Tok::Identifier && !is_word(name, "extends") && !is_word(name, "implements"))) {
                if (at("@")) {
                    std::uint32_t c = mark();
                    while (at("@")) parse_decorator(F::decorator);
                    bool named = at_word("class") && peek().type == Tok::Identifier && !is_word(peek(), "extends") &&
                                 !is_word(peek(), "implements");
                    class_name_optional_ = true;
                    parse_class(c, named ? K::ClassDeclaration : K::Class);
                    class_name_optional_ = false;
                    return named;
                }
                parse_class(d, K::ClassDeclaration);
                return true;
            }
            return false;
        }
        if (ts_ && at_word("abstract") && is_word(peek(), "class")) {
            parse_class(d, K::AbstractClassDeclaration);
            return true;
        }
        if (ts_ && at_word("interface") && peek().type == Tok::Identifier) {
            parse_interface();
            return true;
        }
        return false;
    }
    // `export default function (a: T): U;` overload signature
    bool body_less_default_function() {
        Snapshot s = snapshot();
        std::uint32_t depth = depth_;
        bool body_less = attempt([&] {
            if (at_word("async")) token();
            token();
            eat("*");
            if (at_identifier()) token();
            parse_call_signature();
            return !at("{");
        });
        // attempt keeps what a successful guess has read, but here the head is read only to see
        // whether a `{` follows it. So the state is put back whichever way the guess went, and the
        // caller reads the function again from its first word.
        depth_ = depth;
        restore(s);
        return body_less;
    }

    void parse_from_clause() {
        if (!at_word("from")) fail_expected("from");
        token();
        if (tok_.type != Tok::String) fail_here();
        parse_string();
        set_field(F::source);
        if ((at_word("with") || (at_word("assert") && !tok_.newline_before)) && is_punct(peek(), "{")) {
            std::uint32_t a = mark();
            token();
            parse_object();
            finish(a, K::ImportAttribute);
        }
    }

    void parse_module_export_name() {
        if (tok_.type == Tok::String) {
            parse_string();
        } else if (!ts_ && at_word("default")) {
            token();
        } else if (at_identifier()) {
            leaf(K::Identifier);
        } else {
            fail_here();
        }
    }

    void parse_export_clause() {
        std::uint32_t m = mark();
        token();  // {
        while (!at("}")) {
            std::uint32_t s = mark();
            if (ts_ && (at_word("type") || at_word("typeof")) && type_word_marks_specifier()) token();
            parse_module_export_name();
            set_field(F::name);
            if (at_word("as")) {
                token();
                parse_module_export_name();
                set_field(F::alias);
            }
            finish(s, K::ExportSpecifier);
            if (!at("}")) expect(",");
        }
        token();
        finish(m, K::ExportClause);
    }

    // A declaration after `export` or `declare`.
    void parse_declaration() {
        std::uint32_t m = mark();
        if (at("@")) {
            while (at("@")) parse_decorator(F::decorator);
            if (at_word("abstract")) return parse_class(m, K::AbstractClassDeclaration);
            return parse_class(m, K::ClassDeclaration);
        }
        if (at_word("var")) return parse_variable_statement(K::VariableDeclaration);
        if (at_word("let")) return parse_variable_statement(K::LexicalDeclaration);
        if (at_word("const")) {
            if (ts_ && is_word(peek(), "enum")) return parse_enum();
            return parse_variable_statement(K::LexicalDeclaration);
        }
        if (at_word("using") || (at_word("await") && is_word(peek(), "using"))) {
            return parse_variable_statement(K::UsingDeclaration);
        }
        if (at_word("function") || (at_word("async") && is_word(peek(), "function"))) {
            return parse_function_declaration(m, false);
        }
        if (at_word("class")) return parse_class(m, K::ClassDeclaration);
        if (ts_ && parse_typescript_declaration(m, false)) return;
        fail_here();
    }

    void parse_ambient() {
        std::uint32_t m = mark();
        token();  // declare
        bool saved = in_ambient_;
        // Holds for the whole declaration, blocks included, since a nested `global { }` is
        // accepted only while it is set. The former value comes back afterwards because ambient
        // declarations can lie inside one another.
        in_ambient_ = true;
        if (at_word("global")) {
            token();
            parse_block();
        } else if (at_word("module") && is_punct(peek(), ".")) {
            // The form `declare module.exports: T`: the two tokens `module` and `.`, a property
            // name, and then a type like that of a variable.
            token();
            token();
            leaf(K::PropertyIdentifier);
            expect(":");
            parse_type();
            semicolon();
        } else {
            parse_declaration();
        }
        in_ambient_ = saved;
        finish(m, K::AmbientDeclaration);
    }

    void parse_module(NodeKind kind) {
        std::uint32_t m = mark();
        token();  // module | namespace
        if (tok_.type == Tok::String) {
            parse_string();
        } else {
            parse_entity_name(K::Identifier);
        }
        set_field(F::name);
        if (at("{")) {
            parse_block();
            set_field(F::body);
        } else {
            // A module without a block, such as `declare module "x";`, ends like a statement.
            semicolon();
        }
        finish(m, kind);
    }

    void parse_interface() {
        std::uint32_t m = mark();
        token();
        // Taken without a test: each caller has already seen a name after the word.
        leaf(K::TypeIdentifier, F::name);
        if (at("<")) parse_type_parameters();
        if (at_word("extends")) {
            std::uint32_t e = mark();
            token();
            for (;;) {
                parse_type_reference();
                set_field(F::type);
                if (!eat(",")) break;
            }
            finish(e, K::ExtendsTypeClause);
        }
        parse_object_type(K::InterfaceBody);
        set_field(F::body);
        finish(m, K::InterfaceDeclaration);
    }

    void parse_type_alias() {
        std::uint32_t m = mark();
        token();
        leaf(K::TypeIdentifier, F::name);
        if (at("<")) parse_type_parameters();
        expect("=");
        parse_type();
        set_field(F::value);
        semicolon();
        finish(m, K::TypeAliasDeclaration);
    }

    void parse_enum() {
        std::uint32_t m = mark();
        if (at_word("const")) token();
        token();  // enum
        leaf(K::Identifier, F::name);
        std::uint32_t b = mark();
        expect("{");
        while (!at("}")) {
            std::uint32_t e = mark();
            parse_property_name(F::name);
            // A member without a value is just its name, written with the field `name`. A value
            // adds an assignment node around the two.
            if (at("=")) {
                token();
                parse_assignment();
                set_field(F::value);
                finish(e, K::EnumAssignment);
            }
            if (!at("}")) expect(",");
        }
        token();
        finish(b, K::EnumBody, F::body);
        finish(m, K::EnumDeclaration);
    }

    // --- expressions ----------------------------------------------------------------

    void parse_expression() {
        // A sequence node is made only when there is a comma, so a lone expression gets no
        // wrapper. The parts of `a, b, c` are siblings under one node and not nested pairs.
        std::uint32_t m = mark();
        parse_assignment();
        if (!at(",")) return;
        while (eat(",")) parse_assignment();
        finish(m, K::SequenceExpression);
    }

    void parse_assignment() {
        Nest nest(*this);
        std::uint32_t m = mark();
        // Most operands are taken on a short way. A plain name can only open an arrow if `=>`
        // follows it, so that is asked before parse_plain_unary writes anything. `async` and
        // `yield` do not need asking for: they have codes, and that method refuses them without
        // reading.
        if (!(at_identifier() && is_punct(peek(), "=>")) && parse_plain_unary()) {
            // most operands end the expression: no level above adds to them
            if (kEndsExpression[tok_.code] || at_end()) return;
            // The operand is written already, so the two tails go on over m with what
            // parse_conditional would have done after its first operand.
            binary_tail(m, 0);
            conditional_tail(m);
        } else {
            if (try_arrow_function()) return;
            // Whether `yield` is an operator is judged by the token after it, not by whether a
            // generator encloses it. A value is optional: it has to start on the same line and
            // with something that can open an expression.
            if (at_word("yield") && yield_applies()) {
                token();
                if (at("*")) {
                    token();
                    parse_assignment();
                } else if (!tok_.newline_before && starts_expression()) {
                    parse_assignment();
                }
                return finish(m, K::YieldExpression);
            }
            parse_conditional();
        }
        if (at(">")) rejoin_greater();
        if (!kAssignmentOperator[tok_.code]) return;
        if (at("=")) {
            // Only a plain `=` can destructure, so here alone the left side, read as an
            // expression, is renamed to a pattern. mark() - 1 is its root, as nothing has been
            // written after it.
            to_pattern(mark() - 1);
            set_field(F::left);
            token();
            // Calling the same level again groups to the right: `a = b = c` is a = (b = c).
            parse_assignment();
            set_field(F::right);
            return finish(m, K::AssignmentExpression);
        }
        set_field(F::left);
        token(F::operator_);
        parse_assignment();
        set_field(F::right);
        finish(m, K::AugmentedAssignmentExpression);
    }

    // The unary level for an operand that opens with no prefix, `new`,
    // arrow or JSX: a name, `this`, a literal, a number or a string, and
    // what its chain adds. It is read without descending through the levels
    // of the precedence chain, none of which adds to its first token. False,
    // having read nothing, for any other operand and where the unary level's
    // nesting check would refuse it.
    bool parse_plain_unary() {
        NodeKind kind = K::Number;
        if (tok_.type == Tok::Identifier) [[likely]] {
            kind = kOperandWordKind[tok_.code];
            if (kind == K::Token) return false;
        } else if (tok_.type == Tok::String) {
            kind = K::String;
        } else if (tok_.type != Tok::Number) {
            return false;
        }
        // At the limit nothing is read and the operand is left to parse_unary, whose Nest then
        // refuses it with the proper message.
        if (depth_ >= kMaxNesting) return false;
        ++depth_;  // the unary level's, for what the chain holds
        std::uint32_t m = mark();
        if (kind == K::String) {
            parse_string();
        } else {
            leaf(kind);
        }
        // most operands end where their first token does
        static constexpr CodeSet kContinuesChain{".", "?.", "[", "(", "!", "<", "<<"};
        // The test saves a call for operands that nothing is chained to. The set has to name each
        // code parse_chain handles, with the two template types asked beside it; a code missing
        // here would cut the chain off after the first token.
        if (kContinuesChain[tok_.code] || tok_.type == Tok::Template || tok_.type == Tok::TemplateHead) {
            parse_chain(m, false, false);
        }
        postfix_tail(m);
        --depth_;
        return true;
    }

    bool yield_applies() {
        Token next = peek();
        static constexpr CodeSet kAfterYield{"*", "(", "[", "{", ")", "]", "}",   ",",  ";",  ":",
                                             "!", "~", "-", "+", "/", "<", "...", "++", "--", "@"};
        // Before punctuation `yield` is the keyword only when that can begin a value or end a
        // yield without one. `yield = 1` and `yield.x` use it as a name. Before a word, a literal
        // or the end of the text it is the keyword.
        if (next.type == Tok::Punct) return kAfterYield[next.code];
        return true;
    }

    bool starts_expression() const {
        if (tok_.type == Tok::End) return false;
        if (tok_.type != Tok::Punct) return !(at_word("in") || at_word("of") || at_word("instanceof"));
        // `/` and `/=` belong to the set because a slash in this place opens a regular expression,
        // which parse_primary has the lexer read again.
        static constexpr CodeSet kStartsExpression{"(", "[",  "{", "!",  "~",  "-", "+",
                                                   "/", "/=", "<", "++", "--", "@", "..."};
        return kStartsExpression[tok_.code];
    }

    // `>` joined with what follows it when that makes an operator.
    void rejoin_greater() {
        // The lexer gives out a lone `>`, so that `A<B<C>>` can close two lists with it. Where an
        // operator is wanted, the character directly behind it decides: another `>` or a `=` means
        // a longer one, and the token is read again as a whole. In `a >> b` the first `>` becomes
        // `>>`.
        if (tok_.end < text_.size()) {
            char c = text_[tok_.end];
            if (c == '>' || c == '=') tok_ = lex_.rescan_greater(tok_);
        }
    }

    void parse_conditional() {
        std::uint32_t m = mark();
        parse_binary(0);
        conditional_tail(m);
    }
    // What follows the condition of a conditional begun at mark `m`.
    void conditional_tail(std::uint32_t m) {
        if (!at("?")) return;
        set_field(F::condition);
        token();
        // Between `?` and `:` an `in` can only be the operator, so it is allowed again even in a
        // for head. After the colon the rule from outside holds once more.
        bool saved = no_in_;
        no_in_ = false;
        parse_assignment();
        no_in_ = saved;
        set_field(F::consequence);
        expect(":");
        parse_assignment();
        set_field(F::alternative);
        finish(m, K::TernaryExpression);
    }

    // The code of the binary operator at the current token, or 0.
    std::uint8_t binary_operator() {
        if (tok_.type == Tok::Punct) {
            if (at(">")) rejoin_greater();
            // Returned whether it is an operator or not: the precedence table answers 0 for the
            // others and the loop in binary_tail stops on that.
            return tok_.code;
        }
        switch (tok_.code) {
            case Coded("instanceof").code: return tok_.code;
            // In a for head the `in` belongs to the statement and ends the expression.
            case Coded("in").code: return no_in_ ? 0 : tok_.code;
            case Coded("as").code:
            // On a new line `as` and `satisfies` are taken as names that start another statement,
            // and in JavaScript they are not operators at all.
            case Coded("satisfies").code: return ts_ && !tok_.newline_before ? tok_.code : 0;
            default: return 0;
        }
    }

    void parse_binary(int min_precedence) {
        std::uint32_t m = mark();
        // As an operand a private name is accepted only in `#x in obj`. Without the `in` it goes
        // on to parse_primary, which refuses it.
        if (tok_.type == Tok::PrivateName && is_word(peek(), "in")) {
            leaf(K::PrivatePropertyIdentifier);
        } else if (!parse_plain_unary()) {
            parse_unary();
        }
        binary_tail(m, min_precedence);
    }
    // The operators above `min_precedence` after the left operand begun at mark `m`.
    void binary_tail(std::uint32_t m, int min_precedence) {
        // Precedence climbing: each operator above the floor takes all that was read since m as
        // its left side, so equal levels group to the left. In `a - b - c` the right side of the
        // first `-` is read with the floor at 10, the second `-` is not above it, and the loop
        // wraps (a - b) - c.
        for (;;) {
            const std::uint8_t op = binary_operator();
            int precedence = kBinaryPrecedence[op];
            if (precedence == 0 || precedence <= min_precedence) break;
            const bool as = op == Coded("as").code;
            if (as || op == Coded("satisfies").code) {
                token();
                // In `as const` the word is no type; it is written as a token instead of being
                // passed to parse_type.
                if (as && at_word("const")) {
                    token();
                } else {
                    parse_type();
                }
                finish(m, as ? K::AsExpression : K::SatisfiesExpression);
                continue;
            }
            set_field(F::left);
            token(F::operator_);
            // `**` groups to the right. Its level is 12, and reading the right side with 11 as the
            // floor lets a further `**` in, so `a ** b ** c` is a ** (b ** c).
            parse_binary(op == Coded("**").code ? precedence - 1 : precedence);
            set_field(F::right);
            finish(m, K::BinaryExpression);
        }
    }

    void parse_unary() {
        Nest nest(*this);
        std::uint32_t m = mark();
        switch (tok_.code) {
            case Coded("!").code:
            case Coded("~").code:
            case Coded("-").code:
            case Coded("+").code:
            case Coded("typeof").code:
            case Coded("void").code:
            case Coded("delete").code:
                token(F::operator_);
                parse_unary();
                set_field(F::argument);
                return finish(m, K::UnaryExpression);
            case Coded("++").code:
            case Coded("--").code:
                token(F::operator_);
                parse_unary();
                set_field(F::argument);
                return finish(m, K::UpdateExpression);
            case Coded("<").code:
                // A `<` where an operand is due is an element if the file kind has JSX, otherwise
                // a type assertion in TypeScript. In JavaScript without JSX it is an error, for
                // which refuse_jsx picks the message.
                if (jsx_) return parse_jsx_element();
                if (ts_) {
                    parse_type_arguments();
                    parse_unary();
                    return finish(m, K::TypeAssertion);
                }
                refuse_jsx();
            case Coded("await").code:
                // When it does not apply, `await` is an ordinary name and is read at the postfix
                // level below.
                if (await_applies()) {
                    token();
                    parse_unary();
                    return finish(m, K::AwaitExpression);
                }
                break;
            default: break;
        }
        parse_postfix();
    }

    // A JSX element where the file kind has none: named as such when it reads as one.
    [[noreturn]] void refuse_jsx() {
        std::uint32_t start = tok_.start;
        // JSX is turned on for this one guess, to tell an element from a stray `<`. It goes off
        // again before anything further is thrown, as a guess around this one may catch that and
        // go on parsing.
        jsx_ = true;
        bool element = attempt([&] {
            parse_jsx_element();
            return true;
        });
        jsx_ = false;
        if (element && speculating_ > 0) throw Failure{};
        // A guess that succeeds keeps what it read, so prev_end_ is the end of the element's last
        // token and the span covers the whole element.
        if (element) throw Failure{"JSX is not allowed in this kind of source file", start, prev_end_ - start};
        fail_here();
    }

    bool await_applies() {
        // Only the next token is asked; no record is kept of enclosing async functions. `await x`,
        // `await (x)` and `await [x]` are awaits, while `await = 1`, `await.x` and `await)` use
        // the word as a name.
        Token next = peek();
        if (next.type == Tok::End) return false;
        static constexpr CodeSet kAfterAwait{"(", "[", "{", "!", "~", "-", "+", "/", "<", "++", "--", "@"};
        if (next.type == Tok::Punct) return kAfterAwait[next.code];
        if (next.type == Tok::Identifier) {
            // as the compiler reads it: `await as(x)` awaits a call of `as`
            return !is_word(next, "in") && !is_word(next, "of") && !is_word(next, "instanceof");
        }
        return true;
    }

    void parse_postfix() {
        std::uint32_t m = mark();
        parse_lhs_expression();
        postfix_tail(m);
    }
    // A postfix `++` or `--` after the operand begun at mark `m`.
    void postfix_tail(std::uint32_t m) {
        // With a line break before it, a `++` belongs to what follows: `a`, then `++b` on the next
        // line, are two statements.
        if ((at("++") || at("--")) && !tok_.newline_before) {
            set_field(F::argument);
            token(F::operator_);
            finish(m, K::UpdateExpression);
        }
    }

    // Member accesses, calls, `new`, with `heritage` stopping before calls
    // that a class's `extends` leaves to its type arguments.
    void parse_lhs_expression(bool heritage = false) {
        std::uint32_t m = mark();
        if (at_word("new")) {
            parse_new();
        } else {
            parse_primary();
        }
        parse_chain(m, heritage, false);
    }

    void parse_chain(std::uint32_t m, bool heritage, bool no_call) {
        // Each link sets the field of the operand so far, writes its own tokens and finishes over
        // the same m, so `a.b(c)[d]` nests outwards from a. With no_call the loop stops in front
        // of arguments: in `new a.b(c)` they belong to the `new`.
        for (;;) {
            switch (tok_.code) {
                case Coded(".").code:
                    set_field(F::object);
                    token();
                    parse_member_name();
                    set_field(F::property);
                    finish(m, K::MemberExpression);
                    continue;
                case Coded("?.").code: {
                    Token next = peek();
                    if (is_punct(next, "(") || (ts_ && is_punct(next, "<"))) {
                        if (no_call) return;
                        set_field(F::function);
                        // The TypeScript tree keeps the `?.` of a call as a bare token, the
                        // JavaScript one as an optional chain leaf. For members and subscripts
                        // both trees go through optional_chain.
                        if (ts_) {
                            token();
                        } else {
                            optional_chain();
                        }
                        if (at("<")) {
                            parse_type_arguments();
                            set_field(F::type_arguments);
                        }
                        parse_arguments();
                        finish(m, K::CallExpression);
                        continue;
                    }
                    if (is_punct(next, "[")) {
                        set_field(F::object);
                        optional_chain();
                        token();
                        parse_expression();
                        set_field(F::index);
                        expect("]");
                        finish(m, K::SubscriptExpression);
                        continue;
                    }
                    set_field(F::object);
                    optional_chain();
                    parse_member_name();
                    set_field(F::property);
                    finish(m, K::MemberExpression);
                    continue;
                }
                case Coded("[").code:
                    set_field(F::object);
                    token();
                    parse_expression();
                    set_field(F::index);
                    expect("]");
                    finish(m, K::SubscriptExpression);
                    continue;
                case Coded("(").code:
                    if (no_call) return;
                    set_field(F::function);
                    parse_arguments();
                    finish(m, K::CallExpression);
                    continue;
                case Coded("!").code:
                    // On a new line a `!` starts the next statement, and in JavaScript it is no
                    // postfix at all.
                    if (!ts_ || tok_.newline_before) return;
                    token();
                    finish(m, K::NonNullExpression);
                    continue;
                case Coded("<").code:
                case Coded("<<").code:
                    // in a class heritage, type arguments without a call belong to the clause
                    if (ts_ && try_type_arguments_in_expression(m, no_call, heritage)) continue;
                    return;
                default: break;
            }
            if (tok_.type == Tok::Template || tok_.type == Tok::TemplateHead) {
                // A tagged template is a call whose template takes the place of the arguments.
                // Passing true lets it hold malformed escapes, which are errors in a template
                // without a tag.
                set_field(F::function);
                parse_template(true);
                set_field(F::arguments);
                finish(m, K::CallExpression);
                continue;
            }
            return;
        }
    }

    bool try_type_arguments_in_expression(std::uint32_t m, bool no_call, bool heritage) {
        return attempt([&] {
            // `a < b` and `f<T>(x)` begin alike, so the type reading is a guess. It stands only if
            // arguments or a template follow the closing `>`, or something that cannot go on with
            // a comparison. Otherwise it is all undone, and binary_tail finds the `<` as an
            // operator.
            split_shift_left();  // `f<<T>(x: T) => T>()`
            parse_type_arguments();
            set_field(F::type_arguments);
            if (at("(") && !no_call) {
                // the callee's field is set on the node before the arguments
                nodes_[first_root_since(m)].field = F::function;
                parse_arguments();
                finish(m, K::CallExpression);
                return true;
            }
            if (tok_.type == Tok::Template || tok_.type == Tok::TemplateHead) {
                // The callee and its type arguments first become one node, which is then the
                // function of the tagged call.
                finish(m, K::InstantiationExpression);
                set_field(F::function);
                parse_template(true);
                set_field(F::arguments);
                finish(m, K::CallExpression);
                return true;
            }
            if (heritage || !can_follow_type_arguments()) return false;
            finish(m, K::InstantiationExpression);
            return true;
        });
    }

    // The `?.` of a member or subscript link: the JavaScript grammar's leaf, the TypeScript grammar's node over its
    // token.
    void optional_chain() {
        if (!ts_) return leaf(K::OptionalChain, F::optional_chain);
        std::uint32_t m = mark();
        token();
        finish(m, K::OptionalChain, F::optional_chain);
    }
    // `import` as a callee: a node over its token.
    void import_node(Field f) {
        std::uint32_t m = mark();
        token();
        finish(m, K::Import, f);
    }

    bool can_follow_type_arguments() {
        // Nothing was called, so the token after the `>` decides. A line break, the end or a token
        // such as `)` or `,` settles for type arguments. A token that can open an operand makes it
        // two comparisons, as in `a < b > c` or `a < b > -c`; of the words, only the four binary
        // operators leave the type reading standing.
        if (tok_.newline_before) return true;
        if (tok_.type == Tok::End) return true;
        if (tok_.type == Tok::Punct) {
            Text p = tx();
            if (p == "<" || p == ">" || p == "+" || p == "-" || p == "(" || p == "[" || p == "{" || p == "/" ||
                p == "/=" || p == "~" || p == "++" || p == "--" || p == "...") {
                return false;
            }
            return true;
        }
        if (tok_.type == Tok::Identifier) {
            Text w = tx();
            return w == "as" || w == "satisfies" || w == "in" || w == "instanceof";
        }
        return false;
    }

    void parse_member_name() {
        if (tok_.type == Tok::PrivateName) return leaf(K::PrivatePropertyIdentifier);
        if (tok_.type != Tok::Identifier) fail_here();
        leaf(K::PropertyIdentifier);
    }

    void parse_new() {
        std::uint32_t m = mark();
        // `new.target` has to be told apart before the `new` is written as the start of an
        // expression.
        if (is_punct(peek(), ".")) {
            token();
            token();
            if (!at_word("target")) fail_here();
            token();
            return finish(m, K::MetaProperty);
        }
        token();  // new
        // The callee gets a mark of its own, so that the chain wraps its members without taking in
        // the `new` token.
        std::uint32_t c = mark();
        // In `new new A()()` the inner `new` takes the first pair of parentheses and the outer one
        // the second.
        if (at_word("new")) {
            parse_new();
        } else {
            parse_primary();
        }
        parse_chain(c, false, true);
        set_field(F::constructor);
        if (ts_ && at("<")) {
            // parse_chain gave the type arguments back, because a `(` follows them and it may take
            // no call here. They are read again as the new expression's own. If that fails, the
            // empty branch goes on with nothing read, and the `<` is left to be a comparison.
            if (!attempt([&] {
                    parse_type_arguments();
                    set_field(F::type_arguments);
                    return true;
                })) {}
        }
        if (at("(")) {
            parse_arguments();
            set_field(F::arguments);
        }
        finish(m, K::NewExpression);
    }

    void parse_arguments() {
        std::uint32_t m = mark();
        expect("(");
        while (!at(")")) {
            if (at("...")) {
                std::uint32_t s = mark();
                token();
                parse_assignment();
                finish(s, K::SpreadElement);
            } else {
                parse_assignment();
            }
            if (!at(")")) expect(",");
        }
        token();
        finish(m, K::Arguments, F::arguments);
    }

    void parse_primary() {
        switch (tok_.type) {
            case Tok::Number: return leaf(K::Number);
            case Tok::String: return parse_string();
            case Tok::Template:
            case Tok::TemplateHead: return parse_template();
            case Tok::PrivateName: fail_here();
            case Tok::Identifier: return parse_word_primary();
            case Tok::Punct: break;
            default: fail_here();
        }
        switch (tok_.code) {
            case Coded("(").code: return parse_parenthesized_expression();
            case Coded("[").code: return parse_array();
            case Coded("{").code: return parse_object();
            // The lexer reads a slash as division. Where an operand is due it must open a regular
            // expression; `/=` is here for one whose pattern begins with an equals sign.
            case Coded("/").code:
            case Coded("/=").code: return parse_regex();
            case Coded("@").code: {
                std::uint32_t m = mark();
                while (at("@")) parse_decorator(F::decorator);
                if (!at_word("class")) fail_here();
                return parse_class(m, K::Class);
            }
            case Coded("<").code:
                if (jsx_) return parse_jsx_element();
                break;
            default: break;
        }
        fail_here();
    }

    void parse_word_primary() {
        switch (tok_.code) {
            case Coded("this").code: return leaf(K::This);
            case Coded("super").code: return leaf(K::Super);
            case Coded("null").code: return leaf(K::Null);
            case Coded("true").code: return leaf(K::True);
            case Coded("false").code: return leaf(K::False);
            case Coded("undefined").code: return leaf(K::Undefined);
            case Coded("function").code: return parse_function_expression();
            case Coded("async").code:
                if (is_word(peek(), "function") && !peek().newline_before) return parse_function_expression();
                break;
            case Coded("class").code: return parse_class(mark(), K::Class);
            case Coded("import").code: {
                std::uint32_t m = mark();
                // `import.meta` is a node of its own. A bare `import` is written as a callee, and
                // parse_chain then adds the arguments of the call.
                if (is_punct(peek(), ".")) {
                    token();
                    token();
                    if (!at_identifier()) fail_here();
                    token();
                    return finish(m, K::MetaProperty);
                }
                return import_node(F::none);
            }
            case Coded("new").code: return parse_new();
            // The table of reserved words has `enum` too; without this case the default below
            // would refuse it, and with it the word becomes an identifier.
            case Coded("enum").code: break;
            default:
                if (kReservedWord[tok_.code]) fail_here();
                break;
        }
        leaf(K::Identifier);
    }

    void parse_parenthesized_expression() {
        std::uint32_t m = mark();
        token();
        // Inside parentheses an `in` can only be the operator, so a for head's restriction is
        // lifted until the closing one. Arrays, objects and template substitutions do the same.
        bool saved = no_in_;
        no_in_ = false;
        // A mark behind the `(`, so that a sequence wraps the expressions and not the parenthesis.
        // The parts are read here rather than by parse_expression because a type annotation may
        // follow the first one.
        std::uint32_t e = mark();
        parse_assignment();
        if (at(",")) {
            while (eat(",")) parse_assignment();
            finish(e, K::SequenceExpression);
        } else if (ts_ && at(":")) {
            parse_type_annotation(F::type);
        }
        no_in_ = saved;
        expect(")");
        finish(m, K::ParenthesizedExpression);
    }

    void parse_array() {
        std::uint32_t m = mark();
        token();
        bool saved = no_in_;
        no_in_ = false;
        while (!at("]")) {
            // As in a pattern, a hole leaves only its comma. to_pattern relies on the two looking
            // alike, since it changes kinds and moves nothing.
            if (at(",")) {
                token();
                continue;
            }
            if (at("...")) {
                std::uint32_t s = mark();
                token();
                parse_assignment();
                finish(s, K::SpreadElement);
            } else {
                parse_assignment();
            }
            if (!at("]")) expect(",");
        }
        no_in_ = saved;
        token();
        finish(m, K::Array);
    }

    void parse_object() {
        std::uint32_t m = mark();
        expect("{");
        bool saved = no_in_;
        no_in_ = false;
        while (!at("}")) {
            if (at(",")) {
                token();
                continue;
            }
            parse_object_member();
            if (!at("}")) expect(",");
        }
        no_in_ = saved;
        token();
        finish(m, K::Object);
    }

    void parse_object_member() {
        Nest nest(*this);
        std::uint32_t m = mark();
        if (at("...")) {
            token();
            parse_assignment();
            return finish(m, K::SpreadElement);
        }
        if (at_identifier() && !tok_.escaped) {
            Token next = peek();
            bool shorthand = is_punct(next, ",") || is_punct(next, "}");
            if (shorthand) return leaf(K::ShorthandPropertyIdentifier);
            // `{a = 1}` has a meaning only if the object turns out to be a pattern. It is written
            // in the pattern's form right away, and to_pattern leaves nodes of that kind as they
            // are.
            if (is_punct(next, "=")) {
                leaf(K::ShorthandPropertyIdentifierPattern, F::left);
                token();
                parse_assignment();
                set_field(F::right);
                return finish(m, K::ObjectAssignmentPattern);
            }
        } else if (at_identifier() && (is_punct(peek(), ",") || is_punct(peek(), "}"))) {
            return leaf(K::ShorthandPropertyIdentifier);
        }
        // `{get}`, `{get: 1}` and `{get() {}}` each have a property called get. The words modify
        // only when a name, a literal, `[` or `*` follows them. The two shorthand forms have
        // returned by now.
        while (at_identifier() && !tok_.escaped && (at_word("async") || at_word("get") || at_word("set")) &&
               object_modifier_applies()) {
            token();
        }
        if (at("*")) token();
        parse_property_name(ts_ ? F::name : F::name);
        // A value can follow only a bare key, so the key must be the single subtree since m. After
        // `get` or `*` there would be more than one, and the member has to be a method.
        if (at(":") && last_kind_is_plain_key(m)) {
            // a pair: key field instead of name
            nodes_.back().field = F::key;
            token();
            parse_assignment();
            set_field(F::value);
            return finish(m, K::Pair);
        }
        if (ts_ && at("?")) token();
        parse_call_signature();
        parse_block();
        set_field(F::body);
        finish(m, K::MethodDefinition);
    }
    bool last_kind_is_plain_key(std::uint32_t m) const { return one_root_since(m); }
    bool object_modifier_applies() {
        Token next = peek();
        if (next.type == Tok::Punct) {
            Text p = text_of(next);
            return p == "[" || p == "*" || p == "#";
        }
        return next.type != Tok::End;
    }

    void parse_string() {
        std::uint32_t m = mark();
        std::uint32_t start = tok_.start, end = tok_.end;
        if (tok_.type != Tok::String) fail_here();
        // The quotes become anonymous leaves and the text between them fragments, all cut out of
        // the one token. A string 'ab' at offset 5 gives a quote from 5 to 6, a fragment from 6 to
        // 8 and a quote from 8 to 9.
        push_leaf(K::Token, start, start + 1, false);
        string_pieces(start + 1, end - 1, tok_.escaped);
        push_leaf(K::Token, end - 1, end, false);
        advance();
        finish(m, K::String);
    }

    // Fragments and escape sequences of a string or template between `from` and `to`.
    // `escaped`: the lexer met a backslash in the piece; without one it is one fragment.
    // `tagged`: a tagged template, where a malformed \x or \u escape only has no cooked value.
    void string_pieces(std::uint32_t from, std::uint32_t to, bool escaped, bool tagged = false) {
        if (!escaped) {
            if (to > from) push_leaf(K::StringFragment, from, to, true);
            return;
        }
        // `fragment` marks where the current plain stretch began while p runs ahead. A backslash
        // closes the stretch, if it has any length, and the escape gets a leaf of its own; a text
        // of x, \n and y gives a fragment, an escape and a fragment.
        std::uint32_t fragment = from;
        std::uint32_t p = from;
        while (p < to) {
            if (text_[p] != '\\') {
                ++p;
                continue;
            }
            if (p > fragment) push_leaf(K::StringFragment, fragment, p, true);
            std::uint32_t end = escape_end(p, to);
            if (!tagged && end == p + 2 && (text_[p + 1] == 'x' || text_[p + 1] == 'u')) {
                if (speculating_ > 0) throw Failure{};
                throw Failure{fmt::format("invalid escape sequence '{}'", shortened(text_.substr(p, 2))), p, 2};
            }
            push_leaf(K::EscapeSequence, p, end, true);
            p = end;
            fragment = p;
        }
        if (p > fragment) push_leaf(K::StringFragment, fragment, p, true);
    }
    std::uint32_t escape_end(std::uint32_t p, std::uint32_t to) const {
        // Gives the offset after the escape whose backslash is at p; q is the character behind it.
        // `to` is the end of the piece and the result does not pass it for a character that is cut
        // short.
        std::uint32_t q = p + 1;
        if (q >= to) return to;
        char c = text_[q];
        auto hex = [&](char h) { return std::isxdigit(static_cast<unsigned char>(h)) != 0; };
        // Asked first, as a backslash at the end of a line joins it to the next one. A CRLF pair
        // counts as one terminator and is taken whole.
        if (std::uint32_t n = line_terminator_at(text_, q)) return q + n;
        if (c == 'x') {
            // In \x41 the x is at q and the digits at q + 1 and q + 2, so the escape ends at q +
            // 3.
            if (q + 2 < to + 1 && q + 2 <= to && hex(text_[q + 1]) && q + 2 < to + 1 && hex(text_[q + 2])) return q + 3;
            return q + 1;
        }
        if (c == 'u') {
            if (q + 1 < to && text_[q + 1] == '{') {
                std::uint32_t r = q + 2;
                while (r < to && hex(text_[r])) ++r;
                if (r < to && text_[r] == '}') return r + 1;
                return q + 1;
            }
            std::uint32_t r = q + 1;
            while (r < to && r < q + 5 && hex(text_[r])) ++r;
            return r == q + 5 ? r : q + 1;
        }
        // One to three octal digits make one escape, so \0 ends after its digit and \101 after the
        // last of three. A fourth digit is ordinary text.
        if (c >= '0' && c <= '7') {
            std::uint32_t r = q + 1;
            while (r < to && r < q + 3 && text_[r] >= '0' && text_[r] <= '7') ++r;
            return r;
        }
        // one code point
        auto lead = static_cast<unsigned char>(c);
        // The lead byte of a UTF-8 character tells its length: four bytes from 0xF0, three from
        // 0xE0, two from 0xC0 and otherwise one. Taking it whole keeps the leaf's end from falling
        // between its bytes.
        std::uint32_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        return q + n <= to ? q + n : to;
    }

    void parse_template(bool tagged = false) {
        std::uint32_t m = mark();
        Token t = tok_;
        push_leaf(K::Token, t.start, t.start + 1, false);
        if (t.type == Tok::Template) {
            string_pieces(t.start + 1, t.end - 1, t.escaped, tagged);
            push_leaf(K::Token, t.end - 1, t.end, false);
            advance();
            return finish(m, K::TemplateString);
        }
        if (t.type != Tok::TemplateHead) fail_here();
        // A head ends with the two bytes of `${`, so its text stops at end - 2. Those two bytes
        // become the opening token of the substitution, written at the top of the loop.
        string_pieces(t.start + 1, t.end - 2, t.escaped, tagged);
        std::uint32_t sub_start = t.end - 2;
        advance();
        for (;;) {
            std::uint32_t s = mark();
            push_leaf(K::Token, sub_start, sub_start + 2, false);
            bool saved = no_in_;
            no_in_ = false;
            parse_expression();
            no_in_ = saved;
            if (!at("}")) fail_expected("}");
            // The lexer read the `}` as a punctuator, and only here is it known to close the
            // substitution. It is read again together with the text up to the next `${` or the
            // closing backtick. This has to happen before any advance, which would read the
            // template's text as tokens.
            tok_ = lex_.rescan_template(tok_);
            if (tok_.type == Tok::Invalid) fail_here();
            push_leaf(K::Token, tok_.start, tok_.start + 1, false);
            // Finished before the text of the same token is cut up, so that the text becomes a
            // child of the template and not of the substitution.
            finish(s, K::TemplateSubstitution);
            Token piece = tok_;
            if (piece.type == Tok::TemplateTail) {
                string_pieces(piece.start + 1, piece.end - 1, piece.escaped, tagged);
                push_leaf(K::Token, piece.end - 1, piece.end, false);
                advance();
                return finish(m, K::TemplateString);
            }
            string_pieces(piece.start + 1, piece.end - 2, piece.escaped, tagged);
            sub_start = piece.end - 2;
            advance();
        }
    }

    void parse_regex() {
        // tok_ is the slash as a divide token; the rescan makes it the whole literal with its
        // flags. A literal that does not close comes back as another type and fails here.
        tok_ = lex_.rescan_regex(tok_);
        if (tok_.type != Tok::Regex) fail_here();
        std::uint32_t m = mark();
        Text body = tx();
        // Flags hold no slash, so searching from the end finds the closing one even when the
        // pattern has slashes of its own. For /a\/b/gi at offset 0 the search goes from 8 back to
        // 6: the pattern is 1 to 5 and the flags are 6 to 8.
        std::uint32_t close = tok_.start + static_cast<std::uint32_t>(body.size());
        // the closing slash is the last one before the flags
        while (close > tok_.start && text_[close - 1] != '/') --close;
        push_leaf(K::Token, tok_.start, tok_.start + 1, false);
        if (close - 1 > tok_.start + 1) {
            push_leaf(K::RegexPattern, tok_.start + 1, close - 1, true);
            set_field(F::pattern);
        }
        push_leaf(K::Token, close - 1, close, false);
        if (close < tok_.end) {
            push_leaf(K::RegexFlags, close, tok_.end, true);
            set_field(F::flags);
        }
        advance();
        finish(m, K::Regex);
    }

    // --- arrow functions --------------------------------------------------------------

    bool try_arrow_function() {
        if (tok_.type == Tok::Identifier) {
            // A name with `=>` behind it on the same line is certain, and `async x =>` is settled
            // by the second token ahead; neither needs a guess. `async (` may also be a call of
            // something named async, which shows only when the list has been read and an `=>` is
            // looked for.
            Token next = peek();
            if (is_punct(next, "=>") && !next.newline_before) {
                std::uint32_t m = mark();
                leaf(K::Identifier, F::parameter);
                finish_arrow(m);
                return true;
            }
            if (at_word("async") && !next.newline_before) {
                if (next.type == Tok::Identifier && is_punct(peek2(), "=>")) {
                    std::uint32_t m = mark();
                    token();
                    leaf(K::Identifier, F::parameter);
                    finish_arrow(m);
                    return true;
                }
                if (is_punct(next, "(") || (ts_ && is_punct(next, "<"))) {
                    return attempt([&] {
                        std::uint32_t m = mark();
                        token();
                        return parse_arrow_after_head(m);
                    });
                }
            }
            return false;
        }
        if (at("(") || (ts_ && at("<"))) {
            // A look ahead instead of a guess. Without it a parenthesised expression could be read
            // as a parameter list and then once more as itself, and nested ones twice at each
            // level.
            if (at("(") && !might_be_arrow()) return false;
            // Where JSX is on, `<T>` opens an element. Only a `,`, an `extends` or a `=` after the
            // first name shows that type parameters are meant.
            if (at("<") && jsx_ && !generic_arrow_in_jsx()) return false;
            return attempt([&] { return parse_arrow_after_head(mark()); });
        }
        return false;
    }

    // `(` ... `)` followed by `=>` or `:`; anything else is no arrow. A
    // token no parameter list opens with rules the arrow out before the
    // brackets are scanned: `(function`, `(0,`, `((` are never one.
    bool might_be_arrow() {
        if (!may_open_parameters(peek())) return false;
        std::uint32_t close = matching_paren(tok_.start);
        // 0 can stand for none because a closing parenthesis has at least its opening one before
        // it.
        if (close == 0) return false;
        Token after = token_after(close);
        if (is_punct(after, "=>")) return true;
        // In TypeScript a colon after the `)` can begin a return type, but also the last part of
        // `a ? (b) : c`. The guess that follows tells the two apart by looking for the `=>`.
        return ts_ && is_punct(after, ":");
    }
    // Whether a parameter list may go on with `t` after its `(`: a name (any
    // word: a reserved one is refused later), a pattern, a rest element, a
    // decorator, or the list's end.
    bool may_open_parameters(const Token& t) const {
        if (t.type == Tok::Identifier) return true;
        return is_punct(t, ")") || is_punct(t, "[") || is_punct(t, "{") || is_punct(t, "...") ||
               (ts_ && is_punct(t, "@"));
    }
    bool generic_arrow_in_jsx() {
        Token next = peek();
        if (next.type != Tok::Identifier) return false;
        Token after = peek2();
        return is_punct(after, ",") || is_word(after, "extends") || is_punct(after, "=");
    }

    // The offset of the `)` closing the `(` at `open`, found by a scan of
    // brackets that steps over strings, templates and comments; 0 when none.
    // Every bracket met on the way is remembered, so nested lists cost one scan.
    std::uint32_t matching_paren(std::uint32_t open) {
        if (const std::uint32_t* found = paren_match_.find(open)) return *found;
        std::vector<std::uint32_t>& stack = scan_brackets_;
        // Holds, for each template substitution the scan is inside, the number of open brackets at
        // its `${`. A `}` met at that same number ends the substitution and the template's text
        // goes on; at any other number it closes a `{`. In `${ {a: 1} }` the inner brace raises
        // the number by one, so the first `}` is a plain bracket.
        std::vector<int>& brace_at_template = scan_templates_;
        stack.clear();
        brace_at_template.clear();
        std::uint32_t save = lex_.position();
        lex_.reset(open);
        scanned_.clear();
        replay_ = 1;  // the parse goes on after the opening bracket
        std::uint32_t result = 0;
        Token prev{};
        for (;;) {
            Token t = scan_token();
            if (t.type == Tok::End || t.type == Tok::Invalid) break;
            if (t.type == Tok::Punct) {
                // The scan knows no grammar, so the token before the slash has to tell a division
                // from a regular expression. Missing a regular expression would let the brackets
                // inside its pattern be counted.
                if ((is_punct(t, "/") || is_punct(t, "/=")) && regex_may_start(prev)) {
                    t = lex_.rescan_regex(t);
                } else if (is_punct(t, "(") || is_punct(t, "[") || is_punct(t, "{")) {
                    stack.push_back(t.start);
                } else if (is_punct(t, ")") || is_punct(t, "]")) {
                    if (stack.empty()) break;
                    std::uint32_t o = stack.back();
                    stack.pop_back();
                    if (is_punct(t, ")")) paren_match_[o] = t.start;
                    if (stack.empty()) {
                        result = o == open ? t.start : 0;
                        // what follows decides the arrow: the parse reads it next
                        if (result != 0) scan_token();
                        break;
                    }
                } else if (is_punct(t, "}")) {
                    if (!brace_at_template.empty() && brace_at_template.back() == static_cast<int>(stack.size())) {
                        brace_at_template.pop_back();
                        t = lex_.rescan_template(t);
                        // After a middle piece another substitution is open at the same depth, so
                        // the number goes straight back on; a tail ends the template.
                        if (t.type == Tok::TemplateMiddle) brace_at_template.push_back(static_cast<int>(stack.size()));
                    } else {
                        if (stack.empty()) break;
                        stack.pop_back();
                    }
                }
            } else if (t.type == Tok::TemplateHead) {
                brace_at_template.push_back(static_cast<int>(stack.size()));
            }
            prev = t;
        }
        lex_.reset(save);
        // A failed search is remembered as 0 too, so asking about the same parenthesis again, in
        // another guess for instance, does not scan again.
        paren_match_[open] = result;
        return result;
    }
    // The token after the bracket at `close`.
    Token token_after(std::uint32_t close) {
        // A bracket is one byte, so the lexer goes on at close + 1. The scan that found the
        // bracket has read the token after it as well, and next_token mostly finds it in the list.
        std::uint32_t save = lex_.position();
        lex_.reset(close + 1);
        Token after;
        next_token(after);
        lex_.reset(save);
        return after;
    }
    bool regex_may_start(const Token& prev) const {
        // After a closing bracket of any kind a slash is taken as a division, after any other
        // punctuator as the start of a regular expression. Of the words, only those listed call
        // for an operand; after any other word, a number or a string it is a division.
        if (prev.type == Tok::Punct) return !is_punct(prev, ")") && !is_punct(prev, "]") && !is_punct(prev, "}");
        if (prev.type == Tok::Identifier) {
            switch (prev.code) {
                case Coded("return").code:
                case Coded("typeof").code:
                case Coded("case").code:
                case Coded("do").code:
                case Coded("else").code:
                case Coded("in").code:
                case Coded("of").code:
                case Coded("new").code:
                case Coded("delete").code:
                case Coded("void").code:
                case Coded("throw").code:
                case Coded("instanceof").code:
                case Coded("yield").code:
                case Coded("await").code: return true;
                default: return false;
            }
        }
        // End is the type of the empty token the scan starts with, so this answers for a slash
        // with nothing before it.
        return prev.type == Tok::End;
    }

    bool parse_arrow_after_head(std::uint32_t m) {
        if (ts_ && at("<")) parse_type_parameters();
        // Both callers run this inside attempt, so returning false takes back whatever has been
        // written for the head.
        if (!at("(")) return false;
        parse_formal_parameters();
        if (ts_ && at(":")) {
            bool saved = no_arrow_return_;
            parse_return_type(F::return_type);
            no_arrow_return_ = saved;
        }
        // The arrow has to be on the same line as the end of the head. With a return type read
        // before it, this is also what rules out the `:` of a conditional expression.
        if (!at("=>") || tok_.newline_before) return false;
        finish_arrow(m);
        return true;
    }

    void finish_arrow(std::uint32_t m) {
        // For a head in parentheses the guess is still open while the body is read, so a failure
        // in the body undoes the head as well. An expression body is read at the assignment level
        // and takes everything up to a comma or a closing bracket.
        expect("=>");
        if (at("{")) {
            parse_function_body();
        } else {
            parse_assignment();
            set_field(F::body);
        }
        finish(m, K::ArrowFunction);
    }

    // --- patterns from expressions ------------------------------------------------

    // The children of node `id` in source order: the last one ends just
    // before `id`, and each one's subtree begins just after its previous
    // sibling's.
    void children_of(std::uint32_t id, std::vector<std::uint32_t>& out) const {
        out.clear();
        // The subtree's first node is id + 1 - size. For node 8 of size 6 that is 3: the last
        // child is 7, and if its size is 2 the one before it is 5, and so on until 3 is passed.
        // They are found last first, hence the reversal at the end.
        std::uint32_t first = id + 1 - nodes_[id].size;
        for (std::uint32_t next = id; next > first;) {
            std::uint32_t child = next - 1;
            out.push_back(child);
            next = child + 1 - nodes_[child].size;
        }
        std::reverse(out.begin(), out.end());
    }

    // An expression read as an assignment target takes the pattern kinds.
    void to_pattern(std::uint32_t root) {
        // most targets are a name or a member: nothing in them changes
        switch (nodes_[root].kind) {
            case K::Object:
            case K::Array:
            case K::Pair:
            case K::ShorthandPropertyIdentifier:
            case K::SpreadElement: break;
            default: return;
        }
        // Only kinds are changed; sizes, spans and fields stay, so no node moves and marks remain
        // good. A list of work is used in place of recursion, so a deeply nested target takes no
        // stack.
        std::vector<std::uint32_t> work{root};
        std::vector<std::uint32_t> kids;
        std::vector<std::uint32_t> grandchildren;
        // an assignment in a pattern is a default: its target is a pattern too
        auto push_element = [&](std::uint32_t c) {
            if (nodes_[c].kind != K::AssignmentExpression) return work.push_back(c);
            // Only the target is followed, and the default stays an expression. In `[a = {b}] = c`
            // the inner assignment becomes an assignment pattern and a is looked at, while {b}
            // remains an object.
            nodes_[c].kind = K::AssignmentPattern;
            children_of(c, grandchildren);
            if (!grandchildren.empty()) work.push_back(grandchildren.front());
        };
        while (!work.empty()) {
            std::uint32_t id = work.back();
            work.pop_back();
            ANode& n = nodes_[id];
            switch (n.kind) {
                case K::Object:
                    n.kind = K::ObjectPattern;
                    children_of(id, kids);
                    work.insert(work.end(), kids.begin(), kids.end());
                    break;
                case K::Array:
                    n.kind = K::ArrayPattern;
                    children_of(id, kids);
                    for (std::uint32_t c : kids) push_element(c);
                    break;
                case K::Pair:
                    n.kind = K::PairPattern;
                    children_of(id, kids);
                    for (std::uint32_t c : kids) {
                        // Just the value of a pair is a target. Its key may be a computed
                        // expression and is left alone.
                        if (nodes_[c].field == F::value) push_element(c);
                    }
                    break;
                case K::ShorthandPropertyIdentifier: n.kind = K::ShorthandPropertyIdentifierPattern; break;
                case K::SpreadElement:
                    n.kind = K::RestPattern;
                    children_of(id, kids);
                    // The first child is the `...` token, the second the element it spreads.
                    if (kids.size() > 1) work.push_back(kids[1]);
                    break;
                case K::ObjectAssignmentPattern: break;
                default: break;
            }
        }
    }

    // --- types ----------------------------------------------------------------------

    void parse_type_annotation(Field f) {
        std::uint32_t m = mark();
        expect(":");
        // An annotation starts afresh: if it lies inside the `extends` part of a conditional type,
        // the ban on another conditional does not reach into it.
        bool saved = no_conditional_;
        no_conditional_ = false;
        parse_type();
        no_conditional_ = saved;
        finish(m, K::TypeAnnotation, f);
    }

    void parse_type() {
        Nest nest(*this);
        std::uint32_t m = mark();
        if (!at_plain_type()) {
            if (starts_function_type()) return parse_function_type(m);
            if (at_word("new") || (at_word("abstract") && is_word(peek(), "new"))) {
                if (at_word("abstract")) token();
                token();
                if (at("<")) parse_type_parameters();
                parse_formal_parameters();
                expect("=>");
                parse_type();
                set_field(F::type);
                return finish(m, K::ConstructorType);
            }
            if (at_word("asserts") && !peek().newline_before && peek().type == Tok::Identifier &&
                in_function_type_return_) {
                return parse_asserts();
            }
        }
        parse_union();
        if (at_word("extends") && !no_conditional_ && !tok_.newline_before) {
            // `A extends B ? C : D`. While B is read, the flag keeps an `extends` in it from
            // opening a conditional of its own, so that the `?` is left for this one. The two
            // branches are read with the flag off and may be conditional types again, which groups
            // a chain of them to the right.
            set_field(F::left);
            token();
            no_conditional_ = true;
            parse_type();
            // Set to false rather than to a saved value: it was false on the way in, or this
            // branch would not have been taken.
            no_conditional_ = false;
            set_field(F::right);
            expect("?");
            parse_type();
            set_field(F::consequence);
            expect(":");
            parse_type();
            set_field(F::alternative);
            finish(m, K::ConditionalType);
        }
    }

    bool starts_function_type() {
        if (at("<")) return true;
        if (!at("(")) return false;
        // `(` opens a parameter list or a type in parentheses. `()` and `(...` can only be a list.
        // After a name or a pattern the `=>` behind the matching parenthesis has to confirm it,
        // which tells `(a) => b` from `(A | B)[]`. `this` is reserved but may name a parameter.
        Token next = peek();
        if (is_punct(next, ")") || is_punct(next, "...")) return true;
        // A parameter list starts with a name or a pattern, as the compiler
        // decides: `(() => void) => x` is a parenthesized type before an arrow.
        bool parameter_start =
            is_punct(next, "[") || is_punct(next, "{") ||
            (next.type == Tok::Identifier && (!is_reserved_word(text_of(next)) || text_of(next) == "this"));
        if (!parameter_start) return false;
        std::uint32_t close = matching_paren(tok_.start);
        if (close == 0) return false;
        Token after = token_after(close);
        return is_punct(after, "=>");
    }

    void parse_function_type(std::uint32_t m) {
        if (at("<")) parse_type_parameters();
        parse_formal_parameters();
        expect("=>");
        // The return type may be a conditional type even when the function type stands in the
        // `extends` part of another one.
        bool saved = no_conditional_;
        no_conditional_ = false;
        if (at_word("asserts") && peek().type == Tok::Identifier && !peek().newline_before) {
            parse_asserts();
        } else if (starts_type_predicate()) {
            parse_type_predicate();
        } else {
            parse_type();
        }
        no_conditional_ = saved;
        set_field(F::return_type);
        finish(m, K::FunctionType);
    }

    void parse_union() {
        std::uint32_t m = mark();
        // A leading `|` gives the first member a union node of its own, and each further member
        // wraps what is there: `A | B | C` is (A | B) | C. Intersections are built in the same way
        // one level further down.
        if (at("|")) {
            token();
            parse_intersection();
            finish(m, K::UnionType);
        } else {
            parse_intersection();
        }
        while (at("|")) {
            token();
            parse_intersection();
            finish(m, K::UnionType);
        }
    }

    void parse_intersection() {
        std::uint32_t m = mark();
        if (at("&")) {
            token();
            parse_type_operand();
            finish(m, K::IntersectionType);
        } else {
            parse_type_operand();
        }
        while (at("&")) {
            token();
            parse_type_operand();
            finish(m, K::IntersectionType);
        }
    }

    // A type name or a predefined type: no function type, operator or
    // keyword form opens with one, so it is read as a type reference (or a
    // predefined type) without asking for them.
    bool at_plain_type() const {
        return tok_.type == Tok::Identifier && (tok_.code == 0 || is_predefined_type(tok_.code));
    }
    // The type operator level, with a plain type read without its tests
    // where the level's nesting check would not refuse it.
    void parse_type_operand() {
        // At the nesting limit a plain type takes the long way too, so that the Nest of
        // parse_type_operator refuses it with the usual message. Otherwise the depth is counted by
        // hand, as in parse_plain_unary.
        if (!at_plain_type() || depth_ >= kMaxNesting) return parse_type_operator();
        ++depth_;  // the type operator level's, for its type arguments
        std::uint32_t m = mark();
        if (tok_.code == 0) {
            parse_type_reference();
        } else {
            parse_primary_type();
        }
        parse_postfix_type(m);
        --depth_;
    }

    void parse_type_operator() {
        Nest nest(*this);
        std::uint32_t m = mark();
        // a function type among union or intersection members, as the grammar read it
        if (starts_function_type()) return parse_function_type(m);
        // The operand is read by this same level again, so `keyof` binds tighter than `|` and `&`,
        // and prefixes can be stacked, as in `keyof typeof x`.
        if (at_word("keyof") && !type_operator_is_name()) {
            token();
            parse_type_operator();
            return finish(m, K::IndexTypeQuery);
        }
        if (at_word("readonly") && !type_operator_is_name()) {
            token();
            parse_union();
            return finish(m, K::ReadonlyType);
        }
        if (at_word("unique") && is_word(peek(), "symbol")) {
            std::uint32_t p = mark();
            token();
            token();
            finish(p, K::PredefinedType);
            return parse_postfix_type(m);
        }
        if (at_word("infer") && peek().type == Tok::Identifier) {
            token();
            leaf(K::TypeIdentifier);
            if (at_word("extends")) {
                // a constraint, unless the `extends` starts a conditional type around the infer
                Snapshot s = snapshot();
                // The `extends` after `infer U` is read as a constraint first. If a `?` follows,
                // it was the start of a conditional type around the infer, and the reading is
                // taken back. Inside an outer `extends` part no conditional can start, so there
                // the constraint stands and the `?` belongs to the outer type.
                bool outer_disallows = no_conditional_;
                token();
                no_conditional_ = true;
                parse_type();
                no_conditional_ = outer_disallows;
                if (!outer_disallows && at("?")) restore(s);
            }
            return finish(m, K::InferType);
        }
        parse_primary_type();
        parse_postfix_type(m);
    }
    bool in_conditional_extends() const { return no_conditional_; }
    bool type_operator_is_name() {
        // Before punctuation other than `(`, `[`, `{`, `<`, `-` or a backtick, or before the end,
        // `keyof` or `readonly` is a type's name and not an operator, as in `keyof | A`.
        Token next = peek();
        if (next.type == Tok::Punct) {
            Text p = text_of(next);
            return !(p == "(" || p == "[" || p == "{" || p == "<" || p == "-" || p == "`");
        }
        return next.type == Tok::End;
    }

    void parse_postfix_type(std::uint32_t m) {
        // A `[` on a new line is not taken, since in an object type it may open the next member.
        // On the same line each pair wraps the type so far: `T[]` makes an array type, `T[K]` a
        // lookup, and `T[K][]` an array of lookups.
        while (at("[") && !tok_.newline_before) {
            token();
            if (at("]")) {
                token();
                finish(m, K::ArrayType);
            } else {
                bool saved = no_conditional_;
                no_conditional_ = false;
                parse_type();
                no_conditional_ = saved;
                expect("]");
                finish(m, K::LookupType);
            }
        }
    }

    void parse_primary_type() {
        std::uint32_t m = mark();
        switch (tok_.type) {
            case Tok::String: parse_string(); return finish(m, K::LiteralType);
            case Tok::Number: leaf(K::Number); return finish(m, K::LiteralType);
            case Tok::Template:
            case Tok::TemplateHead: return parse_template_literal_type();
            case Tok::Identifier: break;
            case Tok::Punct: {
                if (at("(")) {
                    token();
                    bool saved = no_conditional_;
                    no_conditional_ = false;
                    parse_type();
                    no_conditional_ = saved;
                    expect(")");
                    return finish(m, K::ParenthesizedType);
                }
                if (at("{")) return parse_object_type(K::ObjectType);
                if (at("[")) return parse_tuple_type();
                // A signed number is a literal type over a unary expression. Before anything but a
                // number the sign is an error here.
                if ((at("-") || at("+")) && peek().type == Tok::Number) {
                    std::uint32_t u = mark();
                    token(F::operator_);
                    leaf(K::Number, F::argument);
                    finish(u, K::UnaryExpression);
                    return finish(m, K::LiteralType);
                }
                if (at("*")) {
                    token();
                    return finish(m, K::ExistentialType);
                }
                fail_here();
            }
            default: fail_here();
        }
        if (!tok_.escaped) {
            // With a dot behind it the word is the first part of a qualified name and goes to
            // parse_type_reference. The word itself is written as a token inside the predefined
            // type's node.
            if (is_predefined_type(tok_.code) && !is_punct(peek(), ".")) {
                token();
                return finish(m, K::PredefinedType);
            }
            if (at_word("null") || at_word("true") || at_word("false") || at_word("undefined")) {
                leaf(at_word("null")    ? K::Null
                     : at_word("true")  ? K::True
                     : at_word("false") ? K::False
                                        : K::Undefined);
                return finish(m, K::LiteralType);
            }
            if (at_word("this")) {
                leaf(K::ThisType);
                return;
            }
            if (at_word("typeof")) return parse_type_query();
            if (at_word("import") && is_punct(peek(), "(")) return parse_import_type();
            // For the assertion `<const>x`, whose type is read through here. The word stays a bare
            // token, with no type node around it.
            if (at_word("const")) {
                token();
                return;
            }
        }
        parse_type_reference();
    }

    // A named type, qualified, with type arguments.
    void parse_type_reference() {
        std::uint32_t m = mark();
        if (!at_identifier()) fail_here();
        if (!is_punct(peek(), ".")) {
            leaf(K::TypeIdentifier);
        } else {
            // a.b.C: the qualifier is a nested identifier, the last name a type identifier
            std::uint32_t q = mark();
            leaf(K::Identifier);
            bool nested = false;
            while (is_punct(peek(), ".") && at(".") == false) {
                break;
            }
            for (;;) {
                if (!at(".")) break;
                Token name = peek();
                // Looking two tokens ahead tells whether another dot follows this one. In `a.b.C`
                // the first dot does not end the name, so a.b becomes a nested identifier; the
                // last dot takes C as a type identifier and makes the nested type identifier over
                // both.
                if (is_punct(peek2(), ".")) {
                    if (nested) last().kind = K::MemberExpression;
                    set_field(F::object);
                    token();
                    if (name.type != Tok::Identifier) fail_here();
                    leaf(K::PropertyIdentifier, F::property);
                    finish(q, K::NestedIdentifier);
                    nested = true;
                    continue;
                }
                set_field(F::module);
                token();
                if (!at_identifier()) fail_here();
                leaf(K::TypeIdentifier, F::name);
                finish(m, K::NestedTypeIdentifier);
                break;
            }
        }
        if (at_type_arguments()) {
            set_field(F::name);
            parse_type_arguments();
            set_field(F::type_arguments);
            finish(m, K::GenericType);
        }
    }

    // Type arguments after a type's name; `<<` opens them as two `<` there
    // (`ReturnType<<T>() => T>`), as the compiler rescans it.
    bool at_type_arguments() {
        // A `<` on a new line is not taken as type arguments; in an object type it may open a call
        // signature.
        if (tok_.newline_before) return false;
        split_shift_left();
        return at("<");
    }
    void split_shift_left() {
        // Shortens the token to its first `<` and puts the lexer right behind it, so that the
        // second one is read next. That position has no entry in the scanned list, and next_token
        // then turns to the lexer.
        if (tok_.type == Tok::Punct && tx().starts_with("<<")) {
            tok_.end = tok_.start + 1;
            tok_.code = Coded("<").code;
            lex_.reset(tok_.end);
        }
    }

    void parse_type_query() {
        std::uint32_t m = mark();
        token();  // typeof
        std::uint32_t e = mark();
        if (at_word("import") && is_punct(peek(), "(")) {
            import_node(F::function);
            parse_arguments();
            finish(e, K::CallExpression);
        } else if (at_word("this")) {
            leaf(K::This);
        } else {
            if (!at_identifier()) fail_here();
            leaf(K::Identifier);
        }
        for (;;) {
            if (at(".") || at("?.")) {
                set_field(F::object);
                token();
                parse_member_name();
                set_field(F::property);
                finish(e, K::MemberExpression);
                continue;
            }
            if (at("[") && !tok_.newline_before) {
                // In `typeof a["b"]` the index is part of the query only when a single string,
                // number or predefined word stands in the brackets. For `typeof a[]` and `typeof
                // a[K]` the loop ends and the `[` is left to parse_postfix_type, which builds the
                // type around the query.
                Token next = peek();
                if (next.type != Tok::String && next.type != Tok::Number &&
                    !(next.type == Tok::Identifier && is_predefined_type(next.code)))
                    break;
                if (!is_punct(peek2(), "]")) break;
                set_field(F::object);
                token();
                if (tok_.type == Tok::String) {
                    parse_string();
                } else if (tok_.type == Tok::Number) {
                    leaf(K::Number);
                } else {
                    std::uint32_t p = mark();
                    token();
                    finish(p, K::PredefinedType);
                }
                set_field(F::index);
                expect("]");
                finish(e, K::SubscriptExpression);
                continue;
            }
            break;
        }
        if (at_type_arguments()) {
            set_field(F::function);
            parse_type_arguments();
            set_field(F::type_arguments);
            finish(e, K::InstantiationExpression);
        }
        finish(m, K::TypeQuery);
    }

    void parse_import_type() {
        std::uint32_t m = mark();
        import_node(F::function);
        parse_arguments();
        finish(m, K::CallExpression);
        while (at(".")) {
            set_field(F::object);
            token();
            parse_member_name();
            set_field(F::property);
            finish(m, K::MemberExpression);
        }
        // A plain `import("m").A` stays the member expression it is. With type arguments, or with
        // an index right after a member, a type query is put around it.
        if (at_type_arguments()) {
            set_field(F::function);
            parse_type_arguments();
            set_field(F::type_arguments);
            finish(m, K::InstantiationExpression);
            finish(m, K::TypeQuery);
        } else if (at("[") && !tok_.newline_before && nodes_.back().kind == K::MemberExpression) {
            finish(m, K::TypeQuery);
        }
    }

    void parse_template_literal_type() {
        std::uint32_t m = mark();
        // Built like parse_template, except that the substitutions hold types and each text piece
        // is one fragment, with its escapes left inside. The token is copied first because advance
        // overwrites tok_.
        Token t = tok_;
        push_leaf(K::Token, t.start, t.start + 1, false);
        if (t.type == Tok::Template) {
            if (t.end - 1 > t.start + 1) push_leaf(K::StringFragment, t.start + 1, t.end - 1, true);
            push_leaf(K::Token, t.end - 1, t.end, false);
            advance();
            return finish(m, K::TemplateLiteralType);
        }
        if (t.end - 2 > t.start + 1) push_leaf(K::StringFragment, t.start + 1, t.end - 2, true);
        std::uint32_t sub_start = t.end - 2;
        advance();
        for (;;) {
            std::uint32_t s = mark();
            push_leaf(K::Token, sub_start, sub_start + 2, false);
            bool saved = no_conditional_;
            no_conditional_ = false;
            parse_type();
            no_conditional_ = saved;
            if (!at("}")) fail_expected("}");
            tok_ = lex_.rescan_template(tok_);
            if (tok_.type == Tok::Invalid) fail_here();
            push_leaf(K::Token, tok_.start, tok_.start + 1, false);
            finish(s, K::TemplateType);
            Token piece = tok_;
            if (piece.type == Tok::TemplateTail) {
                if (piece.end - 1 > piece.start + 1) push_leaf(K::StringFragment, piece.start + 1, piece.end - 1, true);
                push_leaf(K::Token, piece.end - 1, piece.end, false);
                advance();
                return finish(m, K::TemplateLiteralType);
            }
            if (piece.end - 2 > piece.start + 1) push_leaf(K::StringFragment, piece.start + 1, piece.end - 2, true);
            sub_start = piece.end - 2;
            advance();
        }
    }

    void parse_tuple_type() {
        std::uint32_t m = mark();
        token();
        // brackets end the `extends` clause of an outer conditional: its members may be conditional types
        bool saved = no_conditional_;
        no_conditional_ = false;
        while (!at("]")) {
            std::uint32_t e = mark();
            if (at("...")) {
                // The tokens ahead tell named members from plain types: `...rest: T` is a
                // parameter with a rest pattern and `...T` a rest type; `name: T` and `name?: T`
                // are parameters, while in `T?` the mark comes after a finished type and makes an
                // optional type.
                if (peek().type == Tok::Identifier && is_punct(peek2(), ":")) {
                    std::uint32_t r = mark();
                    token();
                    leaf(K::Identifier);
                    finish(r, K::RestPattern, F::name);
                    parse_type_annotation(F::type);
                    finish(e, K::RequiredParameter);
                } else {
                    token();
                    parse_type();
                    finish(e, K::RestType);
                }
            } else if (at_identifier() &&
                       (is_punct(peek(), ":") || (is_punct(peek(), "?") && is_punct(peek2(), ":")))) {
                leaf(K::Identifier, F::name);
                NodeKind kind = K::RequiredParameter;
                if (at("?")) {
                    token();
                    kind = K::OptionalParameter;
                }
                parse_type_annotation(F::type);
                finish(e, kind);
            } else {
                parse_type();
                if (at("?")) {
                    token();
                    finish(e, K::OptionalType);
                }
            }
            if (!at("]")) expect(",");
        }
        no_conditional_ = saved;
        token();
        finish(m, K::TupleType);
    }

    void parse_object_type(NodeKind kind) {
        std::uint32_t m = mark();
        expect("{");
        // braces end the `extends` clause of an outer conditional, as brackets do
        bool saved = no_conditional_;
        no_conditional_ = false;
        while (!at("}")) {
            if (at_end()) fail_expected("}");
            if (at(",") || at(";")) {
                token();
                continue;
            }
            parse_type_member();
            if (at(",") || at(";")) {
                // The separator is written after the member was finished, so it is a child of the
                // body. Without one, a line break or the closing brace has to follow.
                token();
            } else if (!can_insert_semicolon()) {
                fail_here();
            }
        }
        no_conditional_ = saved;
        token();
        finish(m, kind);
    }

    void parse_type_member() {
        Nest nest(*this);
        std::uint32_t m = mark();
        if (at("(") || at("<")) {
            parse_call_signature();
            return finish(m, K::CallSignature);
        }
        if (at_word("new") && (is_punct(peek(), "(") || is_punct(peek(), "<"))) {
            token();
            if (at("<")) parse_type_parameters();
            parse_formal_parameters();
            if (at(":")) parse_type_annotation(F::type);
            return finish(m, K::ConstructSignature);
        }
        if ((at("-") || at("+")) && is_word(peek(), "readonly")) {
            token(F::sign);
            token();
            return parse_index_signature(m);
        }
        if (at_word("readonly") && is_punct(peek(), "[")) {
            // `readonly [` opens an index signature or a property with a computed name.
            // starts_index_signature looks on from the `[`, so the word has to be taken first. If
            // it was a property, the word is given back and the loop below takes it as a modifier.
            Snapshot s = snapshot();
            token();
            if (starts_index_signature()) return parse_index_signature(m);
            restore(s);
        }
        if (at("[") && starts_index_signature()) return parse_index_signature(m);
        while (at_identifier() && !tok_.escaped &&
               (at_word("public") || at_word("private") || at_word("protected") || at_word("static") ||
                at_word("override") || at_word("readonly") || at_word("async") || at_word("get") || at_word("set")) &&
               type_member_modifier_applies()) {
            if (at_word("public") || at_word("private") || at_word("protected")) {
                parse_accessibility_modifier();
            } else if (at_word("override")) {
                override_modifier();
            } else {
                token();
            }
        }
        if (at("*")) token();
        parse_property_name(F::name);
        if (at("?")) token();
        if (at("(") || at("<")) {
            parse_call_signature();
            return finish(m, K::MethodSignature);
        }
        if (at(":")) parse_type_annotation(F::type);
        finish(m, K::PropertySignature);
    }
    bool type_member_modifier_applies() {
        // A modifier word names the member unless a name, a literal, `[` or `*` follows: `get: T`
        // and `readonly?: T` are properties with those names.
        Token next = peek();
        if (next.type == Tok::Punct) {
            Text p = text_of(next);
            return p == "[" || p == "*";
        }
        return next.type == Tok::Identifier || next.type == Tok::String || next.type == Tok::Number ||
               next.type == Tok::PrivateName;
    }

    void parse_type_parameters() {
        std::uint32_t m = mark();
        expect("<");
        while (!at(">")) {
            std::uint32_t p = mark();
            while ((at_word("const") || at_word("in") || at_word("out")) && peek().type == Tok::Identifier) token();
            if (!at_identifier()) fail_here();
            leaf(K::TypeIdentifier, F::name);
            if (at_word("extends")) {
                std::uint32_t c = mark();
                token();
                parse_type();
                finish(c, K::Constraint, F::constraint);
            }
            if (at("=")) {
                std::uint32_t d = mark();
                token();
                parse_type();
                finish(d, K::DefaultType, F::value);
            }
            finish(p, K::TypeParameter);
            if (!at(">")) expect(",");
        }
        token();
        finish(m, K::TypeParameters, F::type_parameters);
    }

    void parse_type_arguments() {
        std::uint32_t m = mark();
        expect("<");
        bool saved = no_conditional_;
        // Inside the angle brackets a conditional type may stand again, whatever the type around
        // them allows.
        no_conditional_ = false;
        while (!at(">")) {
            parse_type();
            if (!at(">")) expect(",");
        }
        no_conditional_ = saved;
        // The lexer does not join a `>` with what follows, so in `A<B<C>>` the inner list takes
        // the first and the outer list the second.
        token();
        finish(m, K::TypeArguments);
    }

    // --- JSX ------------------------------------------------------------------------

    void parse_jsx_element() {
        Nest nest(*this);
        std::uint32_t m = mark();
        // Taken at the same place as m: `open` is for the node of the opening tag, m for the
        // element with its children and closing tag. A self-closing tag uses only the first and
        // has no element node around it.
        std::uint32_t open = mark();
        token();  // <
        if (at(">")) {
            jsx_close_tag_token();
            finish(open, K::JsxOpeningElement, F::open_tag);
            parse_jsx_children();
            parse_jsx_closing(m, true);
            return;
        }
        parse_jsx_name();
        set_field(F::name);
        if (ts_ && at("<")) {
            parse_type_arguments();
            set_field(F::type_arguments);
        }
        // The loop ends at a `>`, or at a `/` with a `>` directly behind it, which joined_token
        // then writes as one leaf.
        while (!at(">") && !(at("/") && text_[tok_.end] == '>')) {
            if (at_end()) fail_expected(">");
            parse_jsx_attribute();
            set_field(F::attribute);
        }
        if (at("/")) {
            joined_token(2);
            finish(open, K::JsxSelfClosingElement);
            return;
        }
        jsx_close_tag_token();
        finish(open, K::JsxOpeningElement, F::open_tag);
        parse_jsx_children();
        parse_jsx_closing(m, false);
    }
    // The `>` of an opening tag: the text after it is JSX text, not tokens.
    void jsx_close_tag_token() {
        // Does by hand what token() does, except that the next token comes from scan_jsx_child
        // instead of advance. It serves the `}` that closes an expression among the children too,
        // as JSX text follows there as well.
        push_leaf(K::Token, tok_.start, tok_.end, false);
        prev_end_ = tok_.end;
        tok_ = lex_.scan_jsx_child(tok_.end);
    }
    void parse_jsx_children() {
        for (;;) {
            if (tok_.type == Tok::JsxText) {
                jsx_text_pieces(tok_.start, tok_.end);
                prev_end_ = tok_.end;
                tok_ = lex_.scan_jsx_child(tok_.end);
                continue;
            }
            if (at("{")) {
                std::uint32_t e = mark();
                token();
                if (at("...")) {
                    std::uint32_t s = mark();
                    token();
                    parse_assignment();
                    finish(s, K::SpreadElement);
                } else if (!at("}")) {
                    parse_expression();
                }
                if (!at("}")) fail_expected("}");
                jsx_close_tag_token();
                finish(e, K::JsxExpression);
                continue;
            }
            if (at("<")) {
                // A closing tag ends the children and is left for parse_jsx_closing. The character
                // directly behind the `<` settles most cases, and the look ahead finds a slash
                // that stands after white space.
                if (text_[tok_.end] == '/') return;
                Token next = peek();
                if (is_punct(next, "/")) return;
                parse_jsx_element();
                // the element's last token was read in expression mode: read on as JSX text
                prev_end_ = nodes_.back().end;
                // In `<b/> c` between two tags, taking the `/>` had already read c as a name.
                // Scanning again from the end of the element turns the blank and the c into text.
                tok_ = lex_.scan_jsx_child(prev_end_);
                continue;
            }
            fail_here();
        }
    }
    void jsx_text_pieces(std::uint32_t from, std::uint32_t to) {
        // `text_start` marks where the current stretch of text began. `a &amp; b` gives text, a
        // character reference and text; an `&` that opens no reference stays part of the text
        // around it.
        std::uint32_t p = from, text_start = from;
        auto emit_text = [&](std::uint32_t a, std::uint32_t b) {
            if (a >= b || !jsx_text_counts(a, b)) return;
            push_leaf(K::JsxText, a, b, true);
        };
        while (p < to) {
            if (text_[p] == '&') {
                std::uint32_t e = entity_end(p, to);
                if (e > p) {
                    emit_text(text_start, p);
                    push_leaf(K::HtmlCharacterReference, p, e, true);
                    p = e;
                    text_start = p;
                    continue;
                }
            }
            ++p;
        }
        emit_text(text_start, to);
    }
    // Text that is only white space holding a line break is no node.
    bool jsx_text_counts(std::uint32_t a, std::uint32_t b) const {
        // at_newline stays true over the white space after a line break. A line break and an
        // indent are therefore no text, whereas a space between two elements on one line is, and
        // so is a blank that comes before the first line break.
        bool at_newline = false, saw_text = false;
        for (std::uint32_t k = a; k < b; ++k) {
            char c = text_[k];
            bool space = c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
            if (c == '\n') {
                at_newline = true;
            } else {
                at_newline = at_newline && space;
                if (!at_newline) saw_text = true;
            }
        }
        return saw_text;
    }
    std::uint32_t entity_end(std::uint32_t p, std::uint32_t to) const {
        // Gives the offset after the `;` of a character reference at p, or p itself when there is
        // none, so callers test for a result above p. `&#65;` and `&#x41;` need at least one digit
        // and `&amp;` from 1 to 31 letters; whether the name exists is not asked.
        std::uint32_t q = p + 1;
        if (q < to && text_[q] == '#') {
            ++q;
            bool hex = q < to && (text_[q] == 'x' || text_[q] == 'X');
            if (hex) ++q;
            std::uint32_t digits = 0;
            while (q < to && (hex ? std::isxdigit(static_cast<unsigned char>(text_[q]))
                                  : std::isdigit(static_cast<unsigned char>(text_[q]))))
                ++q, ++digits;
            if (digits == 0 || q >= to || text_[q] != ';') return p;
            return q + 1;
        }
        std::uint32_t letters = 0;
        while (q < to && std::isalpha(static_cast<unsigned char>(text_[q])) && letters < 31) ++q, ++letters;
        if (letters == 0 || q >= to || text_[q] != ';') return p;
        return q + 1;
    }
    void parse_jsx_closing(std::uint32_t m, bool fragment) {
        std::uint32_t c = mark();
        if (!at("<")) fail_expected("</");
        joined_token(2);
        if (!fragment) {
            parse_jsx_name();
            set_field(F::name);
        }
        // Taken with expect, so the token after it is read as ordinary source. That suits an
        // outermost element, and for a nested one parse_jsx_children scans the place again as
        // text.
        expect(">");
        finish(c, K::JsxClosingElement, F::close_tag);
        finish(m, K::JsxElement);
    }
    void parse_jsx_identifier(NodeKind kind) {
        if (!at_identifier()) fail_here();
        // The lexer ends a name at the dash, so `data-x` arrives as `data` with a dash right
        // behind it. Only then is the longer name read.
        if (tok_.end < text_.size() && text_[tok_.end] == '-') tok_ = lex_.rescan_jsx_identifier(tok_);
        leaf(kind);
    }
    void parse_jsx_name() {
        std::uint32_t m = mark();
        parse_jsx_identifier(K::Identifier);
        if (at(":")) {
            token();
            parse_jsx_identifier(K::Identifier);
            return finish(m, K::JsxNamespaceName);
        }
        while (at(".")) {
            set_field(F::object);
            token();
            parse_jsx_identifier(K::PropertyIdentifier);
            set_field(F::property);
            finish(m, K::MemberExpression);
        }
    }
    void parse_jsx_attribute() {
        std::uint32_t m = mark();
        if (at("{")) {
            token();
            if (at("...")) {
                std::uint32_t s = mark();
                token();
                parse_assignment();
                finish(s, K::SpreadElement);
            } else {
                parse_expression();
            }
            expect("}");
            return finish(m, K::JsxExpression);
        }
        std::uint32_t n = mark();
        parse_jsx_identifier(K::PropertyIdentifier);
        if (at(":")) {
            // The first part was written as a property name before the colon was seen. In a
            // namespace name both parts are identifiers.
            nodes_.back().kind = K::Identifier;
            token();
            parse_jsx_identifier(K::Identifier);
            finish(n, K::JsxNamespaceName);
        }
        // An attribute may do without a value: `<a disabled>` leaves just the name inside the
        // attribute's node.
        if (at("=")) {
            token();
            if (tok_.type == Tok::String) {
                // In JSX a backslash is an ordinary character, so "a\" ends at its second quote,
                // where the usual reading would run on past it. The string is read again under
                // that rule before its pieces are cut.
                tok_ = lex_.rescan_jsx_string(tok_);
                std::uint32_t s = mark();
                std::uint32_t start = tok_.start, end = tok_.end;
                push_leaf(K::Token, start, start + 1, false);
                jsx_string_pieces(start + 1, end - 1);
                push_leaf(K::Token, end - 1, end, false);
                advance();
                finish(s, K::String);
            } else if (at("{")) {
                std::uint32_t e = mark();
                token();
                parse_expression();
                expect("}");
                finish(e, K::JsxExpression);
            } else if (at("<")) {
                parse_jsx_element();
            } else {
                fail_here();
            }
        }
        finish(m, K::JsxAttribute);
    }
    void jsx_string_pieces(std::uint32_t from, std::uint32_t to) {
        // The counterpart of string_pieces for attribute values: character references are split
        // off instead of escapes. White space is kept here even if the piece holds nothing else.
        std::uint32_t p = from, start = from;
        while (p < to) {
            if (text_[p] == '&') {
                std::uint32_t e = entity_end(p, to);
                if (e > p) {
                    if (p > start) push_leaf(K::StringFragment, start, p, true);
                    push_leaf(K::HtmlCharacterReference, p, e, true);
                    p = start = e;
                    continue;
                }
            }
            ++p;
        }
        if (p > start) push_leaf(K::StringFragment, start, p, true);
    }

    // --- the flat tree ------------------------------------------------------------------

    // The records in pre-order, read straight from the post-order nodes; each
    // comment becomes a child of the innermost node whose children it stands
    // between. A node's children end its post-order subtree, the last child
    // last, so they are found walking back from it by their sizes and wait on
    // a stack that gives the first of them back first, under a mark that
    // closes the node once they are written. The open node's record holds
    // what closing it needs: its end, and its parent that is open again. A
    // subtree no comment falls in, most of them, is written whole instead,
    // each record straight at its place.
    [[gnu::noinline]] void flatten(std::vector<NodeRecord>& out) {
        const std::vector<Comment>& comments = lex_.comments();
        comments_ = {comments.data(), comments.data() + comments.size()};
        constexpr std::uint32_t kClose = 0xFFFFFFFFu;  // no node's index: nodes are fewer
        const ANode* const nodes = nodes_.data();
        const auto root_index = static_cast<std::uint32_t>(nodes_.size() - 1);
        const ANode& root = nodes[root_index];
        const std::uint32_t total = root.size;
        out = syntax::take_spare_records();
        // Room for the most there can be. Comments that are left out make the final count smaller,
        // and the last line of this function cuts the rest off.
        out.resize(total + comments.size());  // every record is a node or a comment, each written once
        NodeRecord* const records = out.data();
        // The comments' state, in registers while the walk goes on; placing
        // comments, a call of its own, takes it and gives it back.
        CommentsPlaced placed{1, comments.empty() ? kNoComment : comments.front().start, 0};
        // each node waits once, and each node with children leaves a mark under them;
        // the buffer only grows: a resize would first fill what the walk overwrites
        if (waiting_.size() < std::size_t{2} * total) waiting_.resize(std::size_t{2} * total);
        std::uint32_t* waiting = waiting_.data();
        auto wait_for_children = [&](std::uint32_t node) __attribute__((always_inline)) {
            const std::uint32_t first = node + 1 - nodes[node].size;
            for (std::uint32_t after = node; after > first;) {
                *waiting++ = after - 1;
                after -= nodes[after - 1].size;
            }
        };
        // The root is written with a subtree end of 1 for the time being. The right value is known
        // only when everything below it is written, and is stored after the walk.
        write_record(records[0], root, syntax::kNoNode, 1);
        std::uint32_t top = 0;    // the record of the node whose children are being written
        std::uint32_t depth = 0;  // the open nodes around it
        *waiting++ = kClose;      // the root's mark, where the walk ends
        wait_for_children(root_index);
        // The walk, with or without the comments: once the last one is
        // placed, the rest goes on in a loop that keeps no comment state, so
        // its own state stays in registers. False when the walk stopped
        // there, the entry it was at put back for the other loop.
        auto walk = [&]<bool kComments>() __attribute__((always_inline)) {
            std::uint32_t count = placed.count;
            for (;;) {
                const std::uint32_t i = *--waiting;
                if (i == kClose) {
                    // At depth 0 the mark is the root's own. Its end and the comments after its
                    // last child are left to the lines after the walk.
                    if (depth == 0) return placed.count = count, true;
                    const NodeRecord& closed = records[top];
                    if constexpr (kComments) {
                        // Comments that start before the node's end but after its last child are
                        // placed while the node is still open, which makes them its last children.
                        if (placed.next_start < closed.end) {
                            placed.count = count;
                            placed = place_comments_before(records, placed, closed.end, top);
                            count = placed.count;
                            if (placed.next_start == kNoComment) return ++waiting, false;
                        }
                    }
                    // All of the node's descendants are written by now, so its subtree ends at the
                    // count reached. The parent kept in its record becomes the open node again,
                    // which spares the walk a stack of open nodes.
                    records[top].subtree_end = count;
                    top = closed.parent;
                    --depth;
                    continue;
                }
                const ANode& k = nodes[i];
                if constexpr (kComments) {
                    // What starts before the next child belongs in front of it, under the node
                    // that is open now.
                    if (placed.next_start < k.start) {
                        placed.count = count;
                        placed = place_comments_before(records, placed, k.start, top);
                        count = placed.count;
                        if (placed.next_start == kNoComment) return ++waiting, false;
                    }
                }
                const std::uint32_t record = count++;
                write_record(records[record], k, top, count);
                if (k.size == 1) {
                    // Kept for placing comments: one that starts before this end lies inside a
                    // leaf already written and is left out.
                    if constexpr (kComments) placed.last_leaf_end = std::max(placed.last_leaf_end, k.end);
                    continue;
                }
                // The limit is on the depth of the finished tree, apart from kMaxNesting, which
                // bounds the recursion. A long `a.b.c` or `a + b + c` is read in a loop but nests
                // one node for each link, so it can be refused only here. Leaves have been passed
                // over already.
                if (depth + 1 >= syntax::kMaxNestingDepth) throw Failure{kTooDeep, k.start, 0};
                // A subtree that ends before the next comment has none to
                // place, nor a leaf a later one could start in: it is written
                // whole, unless one of its nodes may reach past its end.
                if (!kComments || (k.end <= placed.next_start && !unnested_)) {
                    write_subtree(records, i, record, depth + 1);
                    // Without comments a subtree takes as many records as it has nodes, so its end
                    // is known beforehand: record 10 with a size of 4 ends at 14.
                    count = record + k.size;
                    records[record].subtree_end = count;
                    continue;
                }
                // The node is opened: its own mark goes under its children on the stack and is met
                // again once they are all written.
                ++depth;
                top = record;
                *waiting++ = kClose;
                wait_for_children(i);
            }
        };
        // With comments to place, the first loop runs until the tree is done or the last comment
        // is placed. In the latter case it returns false, and the second loop goes on from the
        // same stack; without comments only the second one runs.
        if (placed.next_start == kNoComment || !walk.template operator()<true>()) walk.template operator()<false>();
        // The walk ends with the root open, so top is 0 here and the comments that are left become
        // the root's last children.
        placed = place_comments_before(records, placed, kNoComment, top);
        records[top].subtree_end = placed.count;
        out.resize(placed.count);
    }

    // Writes the records of the descendants of `node`, whose record is
    // `record`, as if no comment stood among them: in a subtree, a child's
    // place after its parent is the count of the nodes in the subtrees of
    // the children before it. Those with children wait on a stack that gives
    // the first of them back first, so they are met in pre-order, as the
    // walk meets them, and the first one nested too deeply is the walk's.
    // A subtree of fewer nodes than the depth left has none too deep, and
    // its writing keeps no depths.
    [[gnu::noinline]] void write_subtree(NodeRecord* records, std::uint32_t node, std::uint32_t record,
                                         std::uint32_t depth) {
        const std::uint32_t size = nodes_[node].size;
        // The first test keeps the unsigned subtraction in the second from wrapping. A tree of n
        // nodes is at most n levels deep, so a small subtree needs no check on the way.
        if (depth < syntax::kMaxNestingDepth && size < syntax::kMaxNestingDepth - depth)
            return write_descendants<false>(records, node, record, depth);
        write_descendants<true>(records, node, record, depth);
    }
    template <bool kDepths>
    [[gnu::always_inline]] void write_descendants(NodeRecord* records, std::uint32_t node, std::uint32_t record,
                                                  std::uint32_t depth) {
        const ANode* const nodes = nodes_.data();
        if (pending_.size() < nodes[node].size) pending_.resize(nodes[node].size);  // grown only
        Pending* const bottom = pending_.data();
        Pending* top = bottom;
        *top++ = {node, record, depth};
        while (top != bottom) {
            --top;
            // Popping leaves the entry in its slot, and the loop below reuses that slot for the
            // first child it pushes. So all that is needed of the parent is read before that.
            const std::uint64_t parent = top->record;
            [[maybe_unused]] std::uint32_t child_depth = 0;
            if constexpr (kDepths) {
                if (top->depth >= syntax::kMaxNestingDepth) throw Failure{kTooDeep, nodes[top->node].start, 0};
                child_depth = top->depth + 1;
            }
            // The children's records fill the parent's subtree after its own,
            // the last child's ending it, and each child's records end where
            // the next child's begin. A child's node ends its post-order
            // subtree, which lies as far into the parent's as the child's
            // records lie past the parent's record: its index is where its
            // records end, less a step fixed for the parent. Counted in 64
            // bits, so that indexing needs no widening.
            const std::uint64_t size = nodes[top->node].size;
            const std::uint64_t first = top->node + 1 - size;
            // For a parent at record 10 whose node is 8 with size 6, first is 3 and back is 10 + 2
            // - 3 = 9. The last child's records end at 16, so its node is 16 - 9 = 7. If its size
            // is 2 it starts at record 14, and the child before it is node 14 - 9 = 5.
            const std::uint64_t back = parent + 2 - first;  // wraps as the difference would
            for (std::uint64_t end = parent + size; end > parent + 1;) {
                const ANode& child = nodes[end - back];
                const std::uint64_t child_size = child.size;
                const std::uint64_t child_record = end - child_size;
                copy_node(records[child_record], child);
                // The parent goes into the low half and the end into the high half. `end` is the
                // child's subtree end, as its records stop where the next sibling's begin.
                store_links(records[child_record], parent | end << 32);
                // The children are met last first, so the first one with children of its own ends
                // on top and is written next.
                if (child_size > 1) {
                    top->node = static_cast<std::uint32_t>(end - back);
                    top->record = static_cast<std::uint32_t>(child_record);
                    if constexpr (kDepths) top->depth = child_depth;
                    ++top;
                }
                end = child_record;
            }
        }
    }

    // What placing comments leaves for the walk: the records written, the
    // start of the next comment (kNoComment when none is left) and the end
    // of the last leaf or comment written.
    struct CommentsPlaced {
        std::uint32_t count;
        std::uint32_t next_start;
        std::uint32_t last_leaf_end;
    };
    static constexpr std::uint32_t kNoComment = 0xFFFFFFFFu;

    // The comments that start before `limit`, as children of `parent`; one
    // that starts inside a leaf (or inside the comment before) is left out.
    [[gnu::noinline]] CommentsPlaced place_comments_before(NodeRecord* records, CommentsPlaced at, std::uint32_t limit,
                                                           std::uint32_t parent) {
        while (at.next_start < limit) {
            const Comment& c = *comments_.next++;
            // After the last comment the start becomes kNoComment, the highest value there is. It
            // is below no limit, so the loop stops, and the walk reads it as the sign that nothing
            // is left to place.
            at.next_start = comments_.next != comments_.end ? comments_.next->start : kNoComment;
            // Text after a nested JSX element is first read as tokens, and a `//` in it can have
            // been noted as a comment at that time. Starting before the end of the last leaf
            // written shows that it is part of the text. Comments noted inside one another are
            // dropped by the same test.
            if (c.start < at.last_leaf_end) continue;
            write_record(records[at.count], c, parent, at.count + 1);
            ++at.count;
            at.last_leaf_end = c.end;
        }
        return at;
    }

    // A comment's kind, field and flags, as a node's lie in it.
    struct Look {
        NodeKind kind;
        Field field;
        std::uint8_t flags;
    };
    static constexpr Look kCommentLook{K::Comment, F::none, syntax::kNamed | syntax::kExtra};

    // Every field is stored, the reused buffer holding an older tree's records,
    // as a few plain stores: the two links are stored as one.
    [[gnu::always_inline]] static void store_links(NodeRecord& r, std::uint64_t links) {
        static_assert(offsetof(NodeRecord, subtree_end) == offsetof(NodeRecord, parent) + 4 &&
                      sizeof(NodeRecord) == offsetof(NodeRecord, parent) + 8);
        // The parent sits in the low half of the combined value, and only in little-endian order
        // do its bytes come first, where the record has its parent field.
        static_assert(std::endian::native == std::endian::little);
        std::memcpy(reinterpret_cast<unsigned char*>(&r) + offsetof(NodeRecord, parent), &links, sizeof links);
    }
    [[gnu::always_inline]] static void store_links(NodeRecord& r, std::uint32_t parent, std::uint32_t subtree_end) {
        store_links(r, parent | std::uint64_t{subtree_end} << 32);
    }
    // A comment's record: its span, side by side as in the record, is copied whole.
    [[gnu::always_inline]] static void write_record(NodeRecord& r, const Comment& c, std::uint32_t parent,
                                                    std::uint32_t subtree_end) {
        static_assert(offsetof(Comment, end) == offsetof(Comment, start) + 4);
        static_assert(offsetof(NodeRecord, start) == 0 && offsetof(NodeRecord, end) == 4 &&
                      offsetof(NodeRecord, kind) == 8 && offsetof(NodeRecord, field) == 10 &&
                      offsetof(NodeRecord, flags) == 11 && offsetof(NodeRecord, parent) == 12);
        static_assert(offsetof(Look, field) == 2 && offsetof(Look, flags) == 3 && sizeof(Look) == 4);
        std::uint64_t start_end;
        std::memcpy(&start_end, &c.start, sizeof start_end);
        auto* bytes = reinterpret_cast<unsigned char*>(&r);
        std::memcpy(bytes, &start_end, sizeof start_end);
        std::memcpy(bytes + 8, &kCommentLook, sizeof kCommentLook);
        store_links(r, parent, subtree_end);
    }
    // A node's record.
    [[gnu::always_inline]] static void write_record(NodeRecord& r, const ANode& n, std::uint32_t parent,
                                                    std::uint32_t subtree_end) {
        copy_node(r, n);
        store_links(r, parent, subtree_end);
    }
    // The node's first bytes are its record's: its size lands on the
    // record's parent, for the links to overwrite.
    [[gnu::always_inline]] static void copy_node(NodeRecord& r, const ANode& n) {
        // The assertions tie the two layouts together: a field moved in either struct stops the
        // build. A copied record is incomplete until store_links has run, since its parent field
        // holds the node's size and its subtree end whatever the buffer had before.
        static_assert(offsetof(ANode, start) == offsetof(NodeRecord, start) &&
                      offsetof(ANode, end) == offsetof(NodeRecord, end) &&
                      offsetof(ANode, kind) == offsetof(NodeRecord, kind) &&
                      offsetof(ANode, field) == offsetof(NodeRecord, field) &&
                      offsetof(ANode, flags) == offsetof(NodeRecord, flags) &&
                      offsetof(ANode, size) == offsetof(NodeRecord, parent) && sizeof(ANode) == 16);
        std::memcpy(static_cast<void*>(&r), &n, sizeof n);
    }

    // The comments the tree writer has yet to place.
    struct CommentCursor {
        const Comment* next = nullptr;
        const Comment* end = nullptr;
    };

    std::string_view text_;
    Lexer lex_;
    bool ts_;
    bool jsx_;
    // The current token, read but not yet written to the tree. The lexer already stands at its
    // end, so a peek gives the token after it.
    Token tok_;
    Token peeked_;
    // The lexer position peeked_ was read from. The starting value stands for nothing peeked yet.
    std::uint32_t peeked_from_ = 0xFFFFFFFFu;
    // The end of the last token taken, before any comments that were added to a node's span.
    std::uint32_t prev_end_ = 0;
    // The levels of nesting now open, raised by Nest and, for plain operands and plain types, by
    // hand. It is compared with kMaxNesting so that a deep source is refused before the stack runs
    // out.
    std::uint32_t depth_ = 0;
    // The number of guesses now open, one inside another. Above zero, a syntax error is thrown
    // without a message, as it will be undone.
    std::uint32_t speculating_ = 0;
    // While set, binary_operator does not take `in` as an operator. The parts of a for head set
    // it; blocks, brackets, substitutions and the middle of a conditional expression clear it for
    // their own extent.
    bool no_in_ = false;
    // While set, parse_type does not read an `extends` as the start of a conditional type. It is
    // on for the `extends` part of a conditional and for a constraint after `infer`, and off again
    // inside brackets of any kind.
    bool no_conditional_ = false;
    bool no_arrow_return_ = false;
    bool in_function_type_return_ = false;
    bool in_ambient_ = false;
    bool class_name_optional_ = false;
    // Whether a node may reach past the end of a node around it: an empty
    // node written after a node that took the comments on its line.
    bool unnested_ = false;
    // The working storage, kept by the thread between parses (see Workspace).
    // The nodes, reached on every step, are held here for the parse and
    // given back as it ends.
    Workspace& workspace_;
    BuildStack<ANode> nodes_;
    std::vector<std::uint32_t>& waiting_;
    std::vector<Pending>& pending_;
    std::vector<ScannedToken>& scanned_;
    // Points into the lexer's own list of comments, which must not grow while the tree is written;
    // no token is read any more by then.
    CommentCursor comments_;
    std::size_t replay_ = 0;         // where in scanned_ the next token is looked for first
    std::uint32_t scanned_end_ = 0;  // one past the last position scanned_ has a token from
    // From the offset of a `(` to that of its `)`, or to 0 when a scan found none. The text does
    // not change, so entries hold for the whole parse, across guesses that are undone.
    OffsetTable paren_match_;
    // The bracket scan's stacks, reused from scan to scan.
    std::vector<std::uint32_t> scan_brackets_;
    std::vector<int> scan_templates_;
};

// --- a stack of the parser's own ---------------------------------------------------

constexpr std::size_t kStackSize = kParseStackSize;
// Room for the caller's frames below the point where the stack left is measured.
constexpr std::size_t kStackMargin = std::size_t{1} << 20;

// Nothing may be thrown out of here when it runs under run_job: on the parser's own stack there is
// no caller's frame above to catch it. Failures of the parse are already diagnostics by then, so
// this is for the rest, such as running out of memory, and it gives a general message without a
// span.
ParseOutput parse_on_this_stack(std::string_view text, const syntax::SourceType& type) {
    try {
        return Parser(text, type, thread_workspace()).run();
    } catch (...) {
        ParseOutput output;
        output.diagnostics.push_back({"source contains invalid syntax", 0, 0});
        return output;
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// One parse handed to the other stack. It lives in the frame of parse_text, which stays in place
// while the other context runs, so a pointer to it is enough. The result comes back in `output`.
struct ParseJob {
    std::string_view text;
    const syntax::SourceType* type;
    ParseOutput output;
};

// makecontext passes only int arguments on, so the job's address travels through this variable
// instead. It is set just before the switch and read first thing on the other side, on the same
// thread.
thread_local ParseJob* current_job = nullptr;

void run_job() {
    ParseJob* job = current_job;
    job->output = parse_on_this_stack(job->text, *job->type);
}

// The calling thread's stack below this frame; 0 where it is not known.
std::size_t stack_left() {
    // The bounds of a thread's stack do not change, so they are asked for once per thread and only
    // the frame address is taken anew. pthread_attr_getstack gives the lowest address, the end
    // towards which the stack grows.
    thread_local const std::uintptr_t lowest = [] {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0) return std::uintptr_t{0};
        void* base = nullptr;
        std::size_t size = 0;
        const bool known = pthread_attr_getstack(&attributes, &base, &size) == 0;
        pthread_attr_destroy(&attributes);
        return known ? reinterpret_cast<std::uintptr_t>(base) : std::uintptr_t{0};
    }();
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    // The distance down to the lowest address. A 0 for unknown bounds counts as no room at all,
    // which sends parse_text to the separate stack.
    return lowest != 0 && here > lowest ? here - lowest : 0;
}

// Where each side of the switch keeps its registers. They are per thread, as is the stack they go
// with.
thread_local ucontext_t caller_context;
thread_local ucontext_t parser_context;

struct OwnStack {
    void* base = nullptr;
    OwnStack() {
        // An anonymous mapping takes real memory only for pages that are touched, and
        // MAP_NORESERVE asks for no swap to be set aside. So the large size mostly costs address
        // space, and only a deeply nested source makes use of more.
        base = mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // MAP_FAILED is not a null pointer, so it is turned into the null that the destructor and
        // parse_text test for.
        if (base == MAP_FAILED) base = nullptr;
    }
    ~OwnStack() {
        if (base != nullptr) munmap(base, kStackSize);
    }
};
#endif

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer cannot follow swapcontext (it warns on every run, annotated or
// not, and misreads the switched stack), so its build parses on a thread of its
// own with the same stack size.
ParseOutput parse_text(std::string_view text, const syntax::SourceType& type) {
    ParseOutput output;
    const bool ran = platform::run_on_thread_with_stack(kStackSize, [&] { output = parse_on_this_stack(text, type); });
    // If the thread could not be run, the text is parsed on the stack at hand.
    return ran ? std::move(output) : Parser(text, type, thread_workspace()).run();
}
#else
ParseOutput parse_text(std::string_view text, const syntax::SourceType& type) {
    // With the full parse stack and the margin still free below this frame, no switch is needed. A
    // thread made with a large stack always takes this way unless it has used it up.
    if (stack_left() >= kStackSize + kStackMargin) return parse_on_this_stack(text, type);
    // Mapped the first time this thread needs it, kept for later parses, and unmapped when the
    // thread ends.
    thread_local OwnStack stack;
    ParseJob job{text, &type, {}};
    // Without memory for a stack of its own, the parser runs on the caller's.
    if (stack.base == nullptr) return Parser(text, type, thread_workspace()).run();
    current_job = &job;
    // makecontext changes a context that getcontext has filled in, so this call comes first and
    // the stack and the link are set between the two.
    getcontext(&parser_context);
    parser_context.uc_stack.ss_sp = stack.base;
    parser_context.uc_stack.ss_size = kStackSize;
    // Where control goes when run_job returns: the context that swapcontext saves below, so the
    // parse ends by coming back to the line after it.
    parser_context.uc_link = &caller_context;
    makecontext(&parser_context, run_job, 0);
    // Saves this side in caller_context and starts run_job on the other stack. By the time it
    // returns the parse is over and job.output is filled.
    swapcontext(&caller_context, &parser_context);
    current_job = nullptr;
    // A member of a local is not moved by a plain return, so without std::move the tree would be
    // copied.
    return std::move(job.output);
}
#endif

}  // namespace quorv::web::parser
