/*
 * Turns Python source into tokens, plus notes of syntax that depends on the language version,
 * working from left to right. A Tokenizer is built for each call, and its loop chooses the scanner
 * by state: f-string text when the top frame is a String or Spec frame, indentation at the start
 * of a line outside brackets, an ordinary token otherwise. The scanners share one position and the
 * stacks of frames, brackets and indentation, so nested f-strings take heap rather than call
 * stack. The first error is stored in the result and thrown to end the scan, and run() turns it
 * into a closing Error token.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include <fmt/format.h>

#include "python/syntax/tokens.hpp"
#include "python/syntax/unicode.hpp"

namespace quorv::python::syntax {
namespace {

// The limit counts the permanent column 0 at the bottom of the stack, so 99 real indentations fit
// and the next one fails.
constexpr std::size_t kMaxIndentLevels = 100;
// The braces of f-string replacement fields count here too. The 200th open bracket is accepted,
// the 201st fails.
constexpr std::size_t kMaxBracketDepth = 200;

struct KeywordEntry {
    std::string_view text;
    TokenKind kind;
};

// The order here is free, since the index below sorts by group. No context is looked at, so match,
// case, type and lazy get their own kinds even where they serve as plain names, as in type = 1. A
// new word must fit kLongestKeyword and the first-letter test in keyword_or_name.
constexpr KeywordEntry kKeywords[] = {
    {"False", TokenKind::False},
    {"None", TokenKind::None},
    {"True", TokenKind::True},
    {"and", TokenKind::And},
    {"as", TokenKind::As},
    {"assert", TokenKind::Assert},
    {"async", TokenKind::Async},
    {"await", TokenKind::Await},
    {"break", TokenKind::Break},
    {"class", TokenKind::Class},
    {"continue", TokenKind::Continue},
    {"def", TokenKind::Def},
    {"del", TokenKind::Del},
    {"elif", TokenKind::Elif},
    {"else", TokenKind::Else},
    {"except", TokenKind::Except},
    {"finally", TokenKind::Finally},
    {"for", TokenKind::For},
    {"from", TokenKind::From},
    {"global", TokenKind::Global},
    {"if", TokenKind::If},
    {"import", TokenKind::Import},
    {"in", TokenKind::In},
    {"is", TokenKind::Is},
    {"lambda", TokenKind::Lambda},
    {"nonlocal", TokenKind::Nonlocal},
    {"not", TokenKind::Not},
    {"or", TokenKind::Or},
    {"pass", TokenKind::Pass},
    {"raise", TokenKind::Raise},
    {"return", TokenKind::Return},
    {"try", TokenKind::Try},
    {"while", TokenKind::While},
    {"with", TokenKind::With},
    {"yield", TokenKind::Yield},
    {"match", TokenKind::Match},
    {"case", TokenKind::Case},
    {"type", TokenKind::Type},
    {"lazy", TokenKind::Lazy},
};

// Every name is looked up, so the keywords are grouped by first letter and
// length: a name meets at most the three keywords that share both.
constexpr char kFirstKeywordLetter = 'A';
// 'z' - 'A' + 1 is 58, which includes the six punctuation codes between 'Z' and 'a'; their groups
// stay empty.
constexpr std::size_t kKeywordLetters = 'z' - kFirstKeywordLetter + 1;
// Must be the length of the longest entry (continue and nonlocal have 8). A longer word would
// compute a group that belongs to the next letter.
constexpr std::size_t kLongestKeyword = 8;

// A half-open range of positions in KeywordIndex::entries; begin == end means no keyword has that
// letter and length. Eight bits are enough while the table has fewer than 256 entries.
struct KeywordGroup {
    std::uint8_t begin = 0;
    std::uint8_t end = 0;
};

// Each letter owns nine slots, for lengths 0 to 8. For "if" the letter is 40 places after 'A', so
// the group is 40 * 9 + 2 = 362.
constexpr std::size_t keyword_group_of(char first, std::size_t size) {
    return static_cast<std::size_t>(first - kFirstKeywordLetter) * (kLongestKeyword + 1) + size;
}

// kKeywords ordered by group, and where each group begins and ends.
struct KeywordIndex {
    std::array<KeywordEntry, std::size(kKeywords)> entries{};
    std::array<KeywordGroup, kKeywordLetters*(kLongestKeyword + 1)> groups{};
};

// Goes through the groups in order and copies each group's keywords behind those of the group
// before, so every group ends up contiguous. The repeated pass over kKeywords costs nothing at run
// time, because the result initialises a constexpr variable.
constexpr KeywordIndex make_keyword_index() {
    KeywordIndex index;
    std::size_t next = 0;
    for (std::size_t group = 0; group < index.groups.size(); ++group) {
        index.groups[group].begin = static_cast<std::uint8_t>(next);
        for (const KeywordEntry& entry : kKeywords)
            if (keyword_group_of(entry.text[0], entry.text.size()) == group) index.entries[next++] = entry;
        index.groups[group].end = static_cast<std::uint8_t>(next);
    }
    return index;
}

constexpr KeywordIndex kKeywordIndex = make_keyword_index();

TokenKind keyword_or_name(std::string_view word) {
    // The length and first-letter tests reject most names cheaply, and they also keep the group
    // number inside the table: the largest possible one is 57 * 9 + 8 = 521 of 522 slots.
    if (word.size() < 2 || word.size() > kLongestKeyword) return TokenKind::Name;
    char first = word[0];
    if (!((first >= 'a' && first <= 'z') || first == 'F' || first == 'N' || first == 'T')) {
        return TokenKind::Name;
    }
    const KeywordGroup group = kKeywordIndex.groups[keyword_group_of(first, word.size())];
    for (std::size_t i = group.begin; i < group.end; ++i)
        if (kKeywordIndex.entries[i].text == word) return kKeywordIndex.entries[i].kind;
    return TokenKind::Name;
}

// Looked up by byte: every name's every byte is tested.
constexpr std::array<bool, 256> kIdentifierStartBytes = [] {
    std::array<bool, 256> starts{};
    // Bytes from 128 up are parts of multi-byte UTF-8 characters. They are let through here, and
    // scan_identifier_or_string decodes the character and decides. The counter is an int because
    // an 8-bit one could never reach 256.
    for (int c = 0; c < 256; ++c) starts[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 128;
    return starts;
}();
constexpr std::array<bool, 256> kIdentifierBytes = [] {
    std::array<bool, 256> bytes = kIdentifierStartBytes;
    for (int c = '0'; c <= '9'; ++c) bytes[c] = true;
    return bytes;
}();

// The bytes a plain string body cannot just step over.
constexpr std::array<bool, 256> kStringBodyStops = [] {
    std::array<bool, 256> stops{};
    // Both quotes stop the scan whichever one opened the string; the loop in scan_string sorts out
    // which of them matters. Other bytes, non-ASCII ones included, are stepped over.
    for (unsigned char c : {'"', '\'', '\\', '\n', '\r'}) stops[c] = true;
    return stops;
}();

// The parameter is unsigned because a plain char may be negative for bytes from 128 up and would
// then index before the table.
inline bool is_ascii_ident_start(unsigned char c) { return kIdentifierStartBytes[c]; }
inline bool is_ascii_ident_char(unsigned char c) { return kIdentifierBytes[c]; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Carries no data: fail() has already stored the offset and message in the result when it throws
// this, and run() catches it.
struct StopTokenizing {};

// What the text at the current position is: literal text of an f-string, code inside a replacement
// field, or a format spec. For f"{x:>5}" the stack is String, then String Expr after the brace,
// then String Expr Spec after the colon, and String again after the closing brace.
enum class FrameKind : std::uint8_t { String, Expr, Spec };

// quote, triple, raw and is_template are filled in for String frames only. Expr and Spec frames
// reach them through string_frame, which is an index because pointers into the vector would not
// survive its growth.
struct Frame {
    FrameKind kind;
    char quote = 0;
    bool triple = false;
    bool raw = false;
    bool is_template = false;
    std::uint32_t bracket_depth = 0;  // Expr: bracket depth just after its '{'
    std::uint32_t segment_start = 0;  // Expr: where the expression text began
    std::uint32_t string_frame = 0;   // index of the String frame this belongs to
};

// Good for one run over one source, since the position and the stacks are never reset. It holds a
// view of the source and a reference to the result, so both must outlive it.
class Tokenizer {
public:
    // The result is emptied first, because the scan only appends to its lists; a caller can
    // therefore pass the same object for one source after another.
    Tokenizer(std::string_view source, TokenizeResult& result) : src_(source), result_(result) {
        result_.tokens.clear();
        result_.features.clear();
        result_.failed = false;
        result_.error = {};
    }

    void run() {
        // A guess of one token per four bytes, so a 400-byte source reserves 116. Denser source
        // still works and merely makes the list grow.
        result_.tokens.reserve(src_.size() / 4 + 16);
        try {
            check_encoding();
            // A leading byte order mark is skipped but not cut off, so token offsets still count
            // its three bytes.
            if (src_.size() >= 3 && std::memcmp(src_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
            loop();
        } catch (const StopTokenizing&) {
            // After a failure the list ends with this empty Error token at the error's offset. The
            // tokens before it stay, and no Newline, Dedent or EndOfFile is added to close them.
            result_.tokens.push_back({TokenKind::Error, result_.error.offset, result_.error.offset});
        }
    }

private:
    std::string_view src_;
    std::size_t pos_ = 0;
    TokenizeResult& result_;
    // The columns of the open blocks, strictly increasing, with a tab advancing to the next
    // multiple of 8. The bottom 0 is never popped.
    std::vector<std::uint32_t> indents_{0};
    // The same blocks measured with a tab as one column. handle_indentation pushes and pops both
    // stacks together, and comparing both exposes indentation whose meaning depends on the tab
    // width.
    std::vector<std::uint32_t> alt_indents_{0};
    // Each open bracket with its offset, kept for the error about an unclosed one. The brace of a
    // replacement field is in here as well, so this is never empty inside a field and lines there
    // produce no indentation tokens.
    std::vector<std::pair<char, std::uint32_t>> brackets_;
    std::vector<Frame> frames_;
    // Set after every line end, also inside brackets; there the loop ignores it and the next token
    // or comment clears it.
    bool at_line_start_ = true;
    bool line_has_content_ = false;  // a logical line is open

    // Does not return, so callers need no path after it. The offset is clamped because a scanner
    // may have stepped beyond the text, for example by two bytes over a backslash that is the last
    // byte.
    [[noreturn]] void fail(std::size_t offset, std::string message) {
        result_.failed = true;
        result_.error.offset = static_cast<std::uint32_t>(std::min(offset, src_.size()));
        result_.error.message = std::move(message);
        throw StopTokenizing{};
    }

    // Counts from the start of the source on each call, which is acceptable because it is used
    // only to build an error message.
    std::size_t line_of(std::size_t offset) const {
        return 1 +
               static_cast<std::size_t>(std::count(src_.begin(), src_.begin() + std::min(offset, src_.size()), '\n'));
    }

    // Checks the whole source before any scanning. Later code relies on it: decode_utf8 only meets
    // valid sequences, and since null bytes are refused, a '\0' from peek() can only mean the end
    // of the text.
    void check_encoding() {
        std::size_t bad = invalid_utf8_offset(src_);
        if (bad != std::string_view::npos) {
            fail(bad, fmt::format("(unicode error) 'utf-8' codec can't decode byte 0x{:02x} in position {}",
                                  static_cast<unsigned char>(src_[bad]), bad));
        }
        if (std::memchr(src_.data(), 0, src_.size()) != nullptr) {
            fail(static_cast<const char*>(std::memchr(src_.data(), 0, src_.size())) - src_.data(),
                 "source code cannot contain null bytes");
        }
    }

    // Tokens carry offsets and no text; `end` is exclusive.
    void emit(TokenKind kind, std::size_t start, std::size_t end) {
        result_.tokens.push_back({kind, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)});
    }
    // Notes the use of a construct without judging it, as the tokenizer knows no target version.
    // The scan simply goes on.
    void feature(Feature f, std::size_t start, std::size_t end) {
        result_.features.push_back({f, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)});
    }

    char peek(std::size_t ahead = 0) const { return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0'; }
    bool at_end() const { return pos_ >= src_.size(); }

    // Looks at the innermost frame only, while in_fstring() is true at any depth of nesting.
    bool in_expr_frame() const { return !frames_.empty() && frames_.back().kind == FrameKind::Expr; }
    bool in_fstring() const { return !frames_.empty(); }

    void loop() {
        for (;;) {
            // Has to come first: in literal text, blanks, line ends and '#' are content and must
            // not reach the code below.
            if (!frames_.empty() && frames_.back().kind != FrameKind::Expr) {
                scan_fstring_literal();
                continue;
            }
            if (at_line_start_ && brackets_.empty()) {
                // A blank or comment-only line has been consumed whole, so the next line's
                // indentation is measured afresh.
                if (handle_indentation()) continue;
            }
            // Skipping comes before the end test so that trailing blanks do not reach next_token,
            // which needs a byte to look at.
            skip_blanks();
            if (at_end()) {
                finish();
                return;
            }
            next_token();
        }
    }

    // Also joins lines: a backslash with its line end vanishes without a token, so the logical
    // line continues and at_line_start_ stays as it was.
    void skip_blanks() {
        while (pos_ < src_.size()) {
            char c = src_[pos_];
            if (c == ' ' || c == '\t' || c == '\f') {
                ++pos_;
            } else if (c == '\\') {
                std::size_t after = pos_ + 1;
                // "\r\n" is tested before a lone "\r"; otherwise the "\n" would be left over and
                // end the logical line.
                if (after < src_.size() && src_[after] == '\r' && after + 1 < src_.size() && src_[after + 1] == '\n') {
                    pos_ = after + 2;
                } else if (after < src_.size() && (src_[after] == '\n' || src_[after] == '\r')) {
                    pos_ = after + 1;
                } else if (after >= src_.size()) {
                    fail(pos_, "unexpected EOF while parsing");
                } else {
                    fail(pos_, "unexpected character after line continuation character");
                }
                if (in_expr_frame()) feature(Feature::FStringBackslash, pos_ - 1, pos_);
                // A continuation has to be followed by something, so a source that stops right
                // after the joined line end is an error.
                if (at_end()) fail(pos_, "unexpected EOF while parsing");
            } else {
                return;
            }
        }
    }

    // At the start of a line outside brackets: measures the indentation and
    // emits Indent or Dedent tokens. Returns true when the line was blank.
    bool handle_indentation() {
        // The two measures of the same indentation. A line indented by one tab has col 8 and alt
        // 1, one indented by eight spaces has col 8 and alt 8: they look equal by col, and alt
        // shows that they are mixed.
        std::uint32_t col = 0, alt = 0;
        // Indentation cannot be split by backslashes: the column before the
        // first one that follows some indentation is the line's, as in
        // CPython 3.12; without indentation before it, the column after.
        std::uint32_t continuation_col = 0;
        bool continued = false;
        std::size_t start = pos_;
        while (pos_ < src_.size()) {
            char c = src_[pos_];
            if (c == ' ') {
                ++col;
                ++alt;
            } else if (c == '\t') {
                // Moves to the next tab stop: from column 2 to 8, from 8 to 16.
                col = (col / 8 + 1) * 8;
                ++alt;
            } else if (c == '\f') {
                // A form feed restarts the measurement, so blanks before it do not count.
                col = alt = 0;
            } else if (c == '\\' && continuation_length(pos_) != 0) {
                // For four spaces, a backslash and a next line with two more spaces, col goes on
                // to 6 but this keeps 4, which wins after the loop. With no indentation before the
                // backslash it stays 0, and the 2 columns after it count.
                if (continuation_col == 0) continuation_col = col;
                pos_ += continuation_length(pos_);
                continued = true;
                continue;
            } else {
                break;
            }
            ++pos_;
        }
        if (continuation_col != 0) col = alt = continuation_col;
        at_line_start_ = false;
        if (at_end()) {
            if (continued) fail(pos_, "unexpected EOF while parsing");
            // Returns false at the end of the source so that the loop goes on to finish(), which
            // closes the open blocks.
            return false;
        }
        char c = src_[pos_];
        if (c == '#' || c == '\n' || c == '\r') {
            // Blank or comment-only line: no indentation change.
            if (c == '#') {
                scan_comment();
                // A comment on a last line without a line end: there is nothing more to consume,
                // so no NonLogicalNewline follows it.
                if (at_end()) return true;
            }
            std::size_t nl = pos_;
            consume_newline();
            emit(TokenKind::NonLogicalNewline, nl, pos_);
            at_line_start_ = true;
            return true;
        }
        if (c == '\\') return false;  // not followed by a line end: an error of the next token
        if (col == indents_.back()) {
            if (alt != alt_indents_.back()) fail(pos_, "inconsistent use of tabs and spaces in indentation");
        } else if (col > indents_.back()) {
            if (indents_.size() >= kMaxIndentLevels) fail(pos_, "too many levels of indentation");
            // A deeper line must be deeper by both measures. After a block at four spaces (4 and
            // 4), a line with one tab has 8 and 1; by alt it is shallower, so it is refused.
            if (alt <= alt_indents_.back()) fail(pos_, "inconsistent use of tabs and spaces in indentation");
            indents_.push_back(col);
            alt_indents_.push_back(alt);
            emit(TokenKind::Indent, start, pos_);
        } else {
            // One empty Dedent is emitted per closed block. With {0, 4, 8} open, column 4 closes
            // one block and matches; column 6 also closes one but then meets 4, and the check
            // after the loop rejects it.
            while (indents_.size() > 1 && col < indents_.back()) {
                indents_.pop_back();
                alt_indents_.pop_back();
                emit(TokenKind::Dedent, pos_, pos_);
            }
            if (col != indents_.back()) fail(pos_, "unindent does not match any outer indentation level");
            if (alt != alt_indents_.back()) fail(pos_, "inconsistent use of tabs and spaces in indentation");
        }
        return false;
    }

    // The length of a backslash at `at` and the line end after it; 0 when
    // no line end follows.
    std::size_t continuation_length(std::size_t at) const {
        const std::size_t after = at + 1;
        if (after >= src_.size()) return 0;
        if (src_[after] == '\r' && after + 1 < src_.size() && src_[after + 1] == '\n') return 3;
        return src_[after] == '\n' || src_[after] == '\r' ? 2 : 0;
    }

    // Needs pos_ to be on a "\r" or "\n". "\r\n" is taken as one line end, so it yields one token
    // and not two.
    void consume_newline() {
        if (src_[pos_] == '\r' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '\n') {
            pos_ += 2;
        } else {
            ++pos_;
        }
    }

    void scan_comment() {
        std::size_t start = pos_;
        // The comment ends at the first "\n" or "\r", both found by memchr.
        const char* rest = src_.data() + pos_;
        const char* end = src_.data() + src_.size();
        const char* newline = static_cast<const char*>(std::memchr(rest, '\n', static_cast<std::size_t>(end - rest)));
        if (newline == nullptr) newline = end;
        // The search for "\r" stops at the "\n" already found. Unbounded, it would read to the end
        // of the source for each comment in a file that has no "\r".
        const char* carriage =
            static_cast<const char*>(std::memchr(rest, '\r', static_cast<std::size_t>(newline - rest)));
        // The position is left on the line end, which is not part of the comment; the caller or
        // the next round of the loop makes its own token of it.
        pos_ = static_cast<std::size_t>((carriage != nullptr ? carriage : newline) - src_.data());
        emit(TokenKind::Comment, start, pos_);
        if (in_expr_frame()) feature(Feature::FStringComment, start, pos_);
    }

    void finish() {
        // Tested before the brackets, because an open replacement field also has its brace in
        // brackets_ and would otherwise be reported as an unclosed '{'.
        if (!frames_.empty()) {
            fail(pos_, fmt::format("unterminated f-string literal (detected at line {})", line_of(pos_)));
        }
        if (!brackets_.empty()) {
            // Reports the innermost open bracket, at the place where it was opened.
            fail(brackets_.back().second, fmt::format("'{}' was never closed", brackets_.back().first));
        }
        // Supplies the Newline that a last line without a line end lacks. For "x = 1" it is the
        // empty token 5..5, so a logical line always ends in a Newline.
        if (line_has_content_) emit(TokenKind::Newline, pos_, pos_);
        // Closes the remaining blocks after that Newline and before EndOfFile. Only this stack is
        // unwound, as the alternative columns are not read again.
        while (indents_.size() > 1) {
            indents_.pop_back();
            emit(TokenKind::Dedent, pos_, pos_);
        }
        emit(TokenKind::EndOfFile, pos_, pos_);
    }

    // Expects blanks to be skipped and at least one byte to be left. Comments and line ends are
    // handled before line_has_content_ is set, so they never open a logical line by themselves.
    void next_token() {
        std::size_t start = pos_;
        unsigned char c = static_cast<unsigned char>(src_[pos_]);
        if (c == '#') {
            at_line_start_ = false;
            scan_comment();
            return;
        }
        if (c == '\n' || c == '\r') {
            consume_newline();
            // Inside brackets a line end does not finish the statement. Outside them it does so
            // only if the line held a token; the other line ends become NonLogicalNewline.
            if (!brackets_.empty()) {
                if (in_fstring()) note_fstring_newline(start);
                emit(TokenKind::NonLogicalNewline, start, pos_);
            } else if (line_has_content_) {
                emit(TokenKind::Newline, start, pos_);
                line_has_content_ = false;
            } else {
                emit(TokenKind::NonLogicalNewline, start, pos_);
            }
            at_line_start_ = true;
            return;
        }
        line_has_content_ = true;
        at_line_start_ = false;
        if (is_ascii_ident_start(c)) {
            scan_identifier_or_string();
            return;
        }
        // A dot starts a number only if a digit follows: .5 is a number, while the dot in a.b goes
        // on to scan_operator.
        if (is_digit(static_cast<char>(c)) || (c == '.' && is_digit(peek(1)))) {
            scan_number();
            return;
        }
        if (c == '"' || c == '\'') {
            scan_string(start, pos_, 0);
            return;
        }
        scan_operator();
    }

    // Checks all enclosing f-strings, since a triple-quoted one may itself sit in a field of a
    // single-quoted one. One match is enough, so a line end is noted at most once.
    void note_fstring_newline(std::size_t at) {
        for (const Frame& frame : frames_) {
            if (frame.kind == FrameKind::String && !frame.triple) {
                feature(Feature::FStringNewline, at, at + 1);
                return;
            }
        }
    }

    // String prefix flags.
    enum : unsigned { kRaw = 1, kBytes = 2, kFormat = 4, kTemplate = 8, kUnicode = 16 };

    // Accepts the letters in either case and any order: "Rb" gives kRaw | kBytes, which is 3. A
    // repeated letter ("rr"), u with another letter, and two of b, f and t together are refused.
    // `flags` is meaningful only when the result is true.
    static bool string_prefix(std::string_view word, unsigned& flags) {
        if (word.size() > 2) return false;
        flags = 0;
        for (char ch : word) {
            unsigned bit;
            switch (ch) {
                case 'r':
                case 'R': bit = kRaw; break;
                case 'b':
                case 'B': bit = kBytes; break;
                case 'f':
                case 'F': bit = kFormat; break;
                case 't':
                case 'T': bit = kTemplate; break;
                case 'u':
                case 'U': bit = kUnicode; break;
                default: return false;
            }
            if (flags & bit) return false;
            flags |= bit;
        }
        if ((flags & kUnicode) && flags != kUnicode) return false;
        // Each comparison adds 0 or 1, so "bf" makes 2 and fails, while a lone "r" makes 0 and
        // passes.
        int kinds = ((flags & kBytes) != 0) + ((flags & kFormat) != 0) + ((flags & kTemplate) != 0);
        return kinds <= 1;
    }

    // Prefix and name look alike until the word ends, so the whole word is read first and the byte
    // after it decides: f"x" is a string with a prefix, f alone or f followed by a blank is a
    // Name.
    void scan_identifier_or_string() {
        std::size_t start = pos_;
        bool ascii = true;
        while (pos_ < src_.size()) {
            unsigned char c = static_cast<unsigned char>(src_[pos_]);
            if (c < 128) {
                if (!is_ascii_ident_char(c)) break;
                ++pos_;
            } else {
                ascii = false;
                std::size_t length;
                char32_t cp = decode_utf8(src_, pos_, length);
                // The first character has to satisfy the stricter start test; later ones may also
                // be digits, combining marks and the like.
                bool ok = pos_ == start ? is_xid_start(cp) : is_xid_continue(cp);
                if (!ok) {
                    // NFKC may still turn it into an identifier character.
                    std::string normal = nfkc(src_.substr(pos_, length));
                    std::size_t nlen;
                    char32_t ncp = normal.empty() ? cp : decode_utf8(normal, 0, nlen);
                    ok = !normal.empty() && (pos_ == start ? is_xid_start(ncp) : is_xid_continue(ncp));
                }
                if (!ok) {
                    // A character that cannot begin the word, or that is not printable, is
                    // reported here. A printable one further on ends the word and is reported by
                    // the non-ASCII check after the loop.
                    if (pos_ == start || !is_printable(cp)) invalid_character(pos_, cp);
                    break;
                }
                pos_ += length;
            }
        }
        if (pos_ == start) {
            std::size_t length;
            invalid_character(pos_, decode_utf8(src_, pos_, length));
        }
        std::string_view word = src_.substr(start, pos_ - start);
        unsigned flags;
        // The quote must follow the word directly, and the word must be a valid prefix. In rx"a"
        // it is not, so rx becomes a Name and the string is scanned as a token of its own.
        if (ascii && pos_ < src_.size() && (src_[pos_] == '"' || src_[pos_] == '\'') && string_prefix(word, flags)) {
            scan_string(start, pos_, flags);
            return;
        }
        // The loop stops at a non-ASCII byte only when its character cannot continue the word. No
        // other token could start there either, so it is an error now.
        if (!ascii && pos_ < src_.size() && static_cast<unsigned char>(src_[pos_]) >= 128) {
            std::size_t length;
            char32_t cp = decode_utf8(src_, pos_, length);
            invalid_character(pos_, cp);
        }
        // Only pure ASCII words are looked up as keywords; a word with other characters is a Name
        // straight away.
        emit(ascii ? keyword_or_name(word) : TokenKind::Name, start, pos_);
    }

    // Non-printable characters are named by code point alone, as showing them in the message would
    // help nobody. Others are shown as well: for the euro sign the text ends in U+20AC.
    [[noreturn]] void invalid_character(std::size_t at, char32_t cp) {
        if (!is_printable(cp))
            fail(at, fmt::format("invalid non-printable character U+{:04X}", static_cast<unsigned>(cp)));
        std::string text;
        append_utf8(text, cp);
        fail(at, fmt::format("invalid character '{}' (U+{:04X})", text, static_cast<unsigned>(cp)));
    }

    // Digits with single underscores between them; returns false when an
    // underscore is not followed by a digit of the class.
    template <class Pred>
    void scan_digits(Pred is_class, const char* kind) {
        // Stops at the first byte that is neither a digit of the class nor an underscore and
        // leaves it to the caller. The underscore is passed before the test, so the error offset
        // is that of the byte after it: for 1__0 it is 2.
        while (pos_ < src_.size()) {
            char c = src_[pos_];
            if (is_class(c)) {
                ++pos_;
            } else if (c == '_') {
                ++pos_;
                if (pos_ >= src_.size() || !is_class(src_[pos_])) fail(pos_, fmt::format("invalid {} literal", kind));
            } else {
                return;
            }
        }
    }

    // Compares the bytes after the current one. Near the end of the source substr gives a shorter
    // view, which simply does not match.
    bool lookahead(std::string_view rest) const { return src_.substr(pos_ + 1, rest.size()) == rest; }

    // After a number, an identifier character is an error unless a keyword
    // directly follows (as in 1if x else y).
    void verify_end_of_number(const char* kind) {
        if (at_end()) return;
        unsigned char c = static_cast<unsigned char>(src_[pos_]);
        // Bytes from 128 up count as identifier bytes here, so a number directly followed by a
        // non-ASCII character is an error too.
        if (!is_ascii_ident_char(c)) return;
        bool keyword = false;
        // Only the beginning of the following word is compared. In 1orx the test for "or"
        // succeeds, so the tokens are the number 1 and the Name orx.
        switch (c) {
            case 'a': keyword = lookahead("nd"); break;
            case 'e': keyword = lookahead("lse"); break;
            case 'f': keyword = lookahead("or"); break;
            case 'i': keyword = peek(1) == 'f' || peek(1) == 'n' || peek(1) == 's'; break;
            case 'o': keyword = lookahead("r"); break;
            case 'n': keyword = lookahead("ot"); break;
            default: break;
        }
        if (!keyword) fail(pos_, fmt::format("invalid {} literal", kind));
    }

    // Reads the based forms first, then the decimal form as digits, fraction, exponent and
    // imaginary suffix. Every path ends in verify_end_of_number before its token is emitted.
    void scan_number() {
        std::size_t start = pos_;
        auto dec = [](char c) { return is_digit(c); };
        char c = src_[pos_];
        if (c == '0' && (peek(1) == 'x' || peek(1) == 'X' || peek(1) == 'o' || peek(1) == 'O' || peek(1) == 'b' ||
                         peek(1) == 'B')) {
            // Setting bit 0x20 lower-cases an ASCII letter ('X' 0x58 becomes 'x' 0x78), so the
            // code below compares with three letters instead of six.
            char base = static_cast<char>(peek(1) | 0x20);
            pos_ += 2;
            const char* kind = base == 'x' ? "hexadecimal" : base == 'o' ? "octal" : "binary";
            auto in_class = [base](char d) {
                if (base == 'x') return is_digit(d) || (d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F');
                if (base == 'o') return d >= '0' && d <= '7';
                return d == '0' || d == '1';
            };
            // A single underscore may stand between prefix and digits: 0x_ff passes, while in
            // 0x__ff the second one fails the digit test that follows.
            if (peek() == '_') ++pos_;
            if (!in_class(peek())) {
                if (is_digit(peek())) fail(pos_, fmt::format("invalid digit '{}' in {} literal", peek(), kind));
                fail(pos_, fmt::format("invalid {} literal", kind));
            }
            scan_digits(in_class, kind);
            // scan_digits stops at a decimal digit that is too large for the base. In 0b12 that is
            // the 2, and the message names it instead of calling the whole literal invalid.
            if (is_digit(peek())) fail(pos_, fmt::format("invalid digit '{}' in {} literal", peek(), kind));
            verify_end_of_number(kind);
            emit(TokenKind::Int, start, pos_);
            return;
        }
        bool is_float = false;
        if (c != '.') {
            bool leading_zero = c == '0';
            scan_digits(dec, "decimal");
            if (leading_zero) {
                bool nonzero = false;
                // Zeros and underscores alone are allowed, so 00 and 0_0 pass. 012 is refused, but
                // 012.5 and 012j are not, since the byte after the digits shows that they are no
                // integers.
                for (std::size_t i = start; i < pos_; ++i) nonzero |= (src_[i] != '0' && src_[i] != '_');
                char n = peek();
                bool becomes_float = n == '.' || n == 'e' || n == 'E' || n == 'j' || n == 'J';
                if (nonzero && !becomes_float) {
                    fail(start,
                         "leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal "
                         "integers");
                }
            }
        }
        if (peek() == '.') {
            // A number starting with a dot, such as .5, arrives here directly. Digits after the
            // dot are optional, so 1. is a Float as well; for 1._5 the underscore is left to the
            // final check, which rejects it.
            is_float = true;
            ++pos_;
            if (is_digit(peek())) scan_digits(dec, "decimal");
        }
        if (peek() == 'e' || peek() == 'E') {
            // The e may belong to a keyword, as in 1else. Without a digit after it and its
            // optional sign the scan goes back to the e, where verify_end_of_number accepts "else"
            // and rejects forms such as 1e+.
            std::size_t save = pos_;
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (is_digit(peek())) {
                scan_digits(dec, "decimal");
                is_float = true;
            } else {
                pos_ = save;
                verify_end_of_number("decimal");
                emit(is_float ? TokenKind::Float : TokenKind::Int, start, pos_);
                return;
            }
        }
        if (peek() == 'j' || peek() == 'J') {
            ++pos_;
            verify_end_of_number("imaginary");
            emit(TokenKind::Complex, start, pos_);
            return;
        }
        verify_end_of_number("decimal");
        emit(is_float ? TokenKind::Float : TokenKind::Int, start, pos_);
    }

    // `start` is the first byte of the prefix, if there is one, so that the token covers it;
    // `quote_pos` is the opening quote.
    void scan_string(std::size_t start, std::size_t quote_pos, unsigned flags) {
        pos_ = quote_pos;
        char quote = src_[pos_];
        // An empty string has two quotes and no third. It therefore counts as single-quoted, and
        // its second quote closes it in the loop below.
        bool triple = peek(1) == quote && peek(2) == quote;
        pos_ += triple ? 3 : 1;
        // Only the opening is consumed here. The pushed String frame makes the loop read the body
        // with scan_fstring_literal.
        if (flags & (kFormat | kTemplate)) {
            bool is_template = (flags & kTemplate) != 0;
            if (is_template) feature(Feature::TemplateString, start, pos_);
            // Has to run before the frame is pushed: it tests whether the innermost frame is a
            // replacement field, and the new String frame would hide that.
            note_nested_quote(start, quote, triple);
            emit(is_template ? TokenKind::TStringStart : TokenKind::FStringStart, start, pos_);
            Frame frame{FrameKind::String, quote, triple, (flags & kRaw) != 0, is_template};
            // The size before the push is the index the frame is about to get, so a String frame
            // refers to itself.
            frame.string_frame = static_cast<std::uint32_t>(frames_.size());
            frames_.push_back(frame);
            return;
        }
        note_nested_quote(start, quote, triple);
        for (;;) {
            while (pos_ < src_.size() && !kStringBodyStops[static_cast<unsigned char>(src_[pos_])]) ++pos_;
            if (at_end()) unterminated(start, triple);
            char c = src_[pos_];
            if (c == quote) {
                if (!triple) {
                    ++pos_;
                    break;
                }
                // Inside a triple-quoted string one or two quotes are ordinary text; only three in
                // a row close it.
                if (peek(1) == quote && peek(2) == quote) {
                    pos_ += 3;
                    break;
                }
                ++pos_;
            } else if (c == '\\') {
                // The byte after a backslash is skipped unseen, in raw strings too, so an escaped
                // quote never closes the literal. An escaped "\r\n" is skipped as a pair, or its
                // "\n" would end a single-quoted string with an error.
                if (in_expr_frame()) feature(Feature::FStringBackslash, pos_, pos_ + 1);
                pos_ += 1;
                if (at_end()) unterminated(start, triple);
                if (src_[pos_] == '\r' && peek(1) == '\n') ++pos_;
                ++pos_;
            } else if ((c == '\n' || c == '\r') && !triple) {
                unterminated(start, triple);
            } else {
                ++pos_;
            }
        }
        emit(TokenKind::String, start, pos_);
    }

    // A string inside an f-string replacement field that reuses the quote of
    // an enclosing f-string needs Python 3.12.
    void note_nested_quote(std::size_t start, char quote, bool triple) {
        if (!in_expr_frame()) return;
        for (const Frame& frame : frames_) {
            // Any enclosing f-string can conflict, not just the nearest. A single-quoted one
            // conflicts with each reuse of its quote; a triple-quoted one only with another
            // triple, so f"""{"a"}""" is not noted while f"{"a"}" is.
            if (frame.kind == FrameKind::String && frame.quote == quote && (!frame.triple || triple)) {
                feature(Feature::FStringNestedQuote, start, pos_);
                return;
            }
        }
    }

    // The error points to where the literal starts, while the line in the message is the one where
    // the scan gave up.
    [[noreturn]] void unterminated(std::size_t start, bool triple) {
        std::size_t line = line_of(pos_);
        if (triple) fail(start, fmt::format("unterminated triple-quoted string literal (detected at line {})", line));
        fail(start, fmt::format("unterminated string literal (detected at line {})", line));
    }

    // Literal text of an f-string or of a format spec.
    void scan_fstring_literal() {
        // References into frames_ hold only until a frame is pushed or popped. That is why the
        // values needed are copied below and why each branch that changes the stack returns soon
        // after.
        Frame& frame = frames_.back();
        const Frame& string_frame = frames_[frame.string_frame];
        char quote = string_frame.quote;
        bool triple = string_frame.triple;
        bool raw = string_frame.raw;
        bool spec = frame.kind == FrameKind::Spec;
        TokenKind middle = string_frame.is_template ? TokenKind::TStringMiddle : TokenKind::FStringMiddle;
        std::size_t start = pos_;
        // Emits the text read so far, and nothing when it is empty: f"{x}" gets no middle token
        // before or after its field.
        auto flush = [&] {
            if (pos_ > start) emit(middle, start, pos_);
        };
        for (;;) {
            if (at_end()) {
                fail(pos_, spec ? std::string("f-string: expecting '}'")
                                : fmt::format("unterminated f-string literal (detected at line {})", line_of(pos_)));
            }
            char c = src_[pos_];
            // This test precedes the others, so an unescaped closing quote ends the text wherever
            // it stands. Within a format spec it is an error, because the field's '}' is still
            // due.
            if (c == quote && (!triple || (peek(1) == quote && peek(2) == quote))) {
                if (spec) fail(pos_, "f-string: expecting '}'");
                flush();
                std::size_t end = pos_ + (triple ? 3 : 1);
                emit(string_frame.is_template ? TokenKind::TStringEnd : TokenKind::FStringEnd, pos_, end);
                pos_ = end;
                frames_.pop_back();
                return;
            }
            if ((c == '\n' || c == '\r') && !triple) {
                if (spec)
                    fail(pos_, "f-string: newlines are not allowed in format specifiers for single quoted f-strings");
                fail(string_start(), fmt::format("unterminated f-string literal (detected at line {})", line_of(pos_)));
            }
            if (c == '\\') {
                // In a raw f-string the backslash is plain text, but a quote or second backslash
                // after it is still taken along, so that quote does not close the string. Before a
                // brace only the backslash is passed, and the brace keeps its meaning.
                if (raw) {
                    pos_ += (peek(1) == quote || peek(1) == '\\') ? 2 : 1;
                } else if (peek(1) == 'N' && peek(2) == '{') {
                    // The braces of a \N{...} escape hold a character name and must not open a
                    // field. If the closing brace is absent, the position goes to the end and the
                    // next round reports the error.
                    std::size_t close = src_.find('}', pos_ + 3);
                    pos_ = close == std::string_view::npos ? src_.size() : close + 1;
                } else if (peek(1) == '{' || peek(1) == '}') {
                    // Steps over the backslash alone, so the brace is handled by the next round as
                    // if nothing stood before it.
                    pos_ += 1;
                } else {
                    pos_ += 2;
                    // An escaped "\r\n" is consumed whole; a leftover "\n" would fail as a line
                    // end in a single-quoted f-string. The bound is needed because the step of two
                    // may have passed the end.
                    if (pos_ <= src_.size() && src_[pos_ - 1] == '\r' && peek() == '\n') ++pos_;
                }
                continue;
            }
            if (c == '{') {
                // A doubled brace is literal text and stays doubled in the token. In a format spec
                // the pair has no such meaning, and each '{' opens a nested field.
                if (!spec && peek(1) == '{') {
                    pos_ += 2;
                    continue;
                }
                flush();
                open_replacement_field();
                return;
            }
            if (c == '}') {
                if (!spec) {
                    if (peek(1) == '}') {
                        pos_ += 2;
                        continue;
                    }
                    fail(pos_, "f-string: single '}' is not allowed");
                }
                flush();
                // The end of the format spec closes its replacement field.
                frames_.pop_back();
                close_replacement_field();
                return;
            }
            ++pos_;
        }
    }

    std::size_t string_start() const {
        // The start token of the innermost f-string.
        for (auto it = result_.tokens.rbegin(); it != result_.tokens.rend(); ++it) {
            if (it->kind == TokenKind::FStringStart || it->kind == TokenKind::TStringStart) return it->start;
        }
        return pos_;
    }

    void open_replacement_field() {
        std::uint32_t string_frame = frames_.back().string_frame;
        // A field inside the format spec of a field inside a format spec.
        int specs = 0;
        // Counts the open specs of this f-string only, starting at its own frame. In
        // f"{a:{b:{c}}}" the frames before the brace of c are String, Expr, Spec, Expr, Spec, so
        // the count is 2 and the field is noted.
        for (std::size_t i = string_frame; i < frames_.size(); ++i) specs += frames_[i].kind == FrameKind::Spec;
        if (specs >= 2) feature(Feature::FStringDeepNesting, pos_, pos_ + 1);
        emit(TokenKind::Lbrace, pos_, pos_ + 1);
        push_bracket('{', pos_);
        ++pos_;
        Frame frame{FrameKind::Expr};
        // Taken after push_bracket, so the field's own brace is included. scan_operator compares
        // against it to see whether a ':' or '}' belongs to the field itself.
        frame.bracket_depth = static_cast<std::uint32_t>(brackets_.size());
        frame.segment_start = static_cast<std::uint32_t>(pos_);
        frame.string_frame = string_frame;
        frames_.push_back(frame);
    }

    // Expects the Expr frame on top and the field's '{' as the last open bracket. Both callers
    // ensure this: one tests field_level, the other has just popped the Spec frame. It also needs
    // pos_ on the '}'.
    void close_replacement_field() {
        // The innermost frame is the field's Expr frame.
        frames_.pop_back();
        brackets_.pop_back();
        emit(TokenKind::Rbrace, pos_, pos_ + 1);
        ++pos_;
    }

    void push_bracket(char c, std::size_t at) {
        if (brackets_.size() >= kMaxBracketDepth) fail(at, "too many nested parentheses");
        brackets_.emplace_back(c, static_cast<std::uint32_t>(at));
    }

    // Checks against the innermost bracket only, so "(]" fails at the "]". In a replacement field
    // that bracket may be the field's own brace, which keeps a stray ")" from closing anything
    // outside the field.
    void close_bracket(char c) {
        char open = c == ')' ? '(' : c == ']' ? '[' : '{';
        if (brackets_.empty()) fail(pos_, fmt::format("unmatched '{}'", c));
        if (brackets_.back().first != open) {
            fail(pos_, fmt::format("closing parenthesis '{}' does not match opening parenthesis '{}'", c,
                                   brackets_.back().first));
        }
        brackets_.pop_back();
    }

    void scan_operator() {
        std::size_t start = pos_;
        char c = src_[pos_];
        char n1 = peek(1), n2 = peek(2);
        TokenKind kind;
        std::size_t length = 1;
        // True when no bracket opened inside the field is still open. In f"{d[1:2]}" the colon is
        // met at depth 2 while the field recorded 1, so it is a slice; in f"{x:>5}" the depths
        // agree and the colon starts the spec.
        bool field_level = in_expr_frame() && brackets_.size() == frames_.back().bracket_depth;
        switch (c) {
            case '(':
                push_bracket('(', pos_);
                kind = TokenKind::Lpar;
                break;
            case '[':
                push_bracket('[', pos_);
                kind = TokenKind::Lsqb;
                break;
            case '{':
                push_bracket('{', pos_);
                kind = TokenKind::Lbrace;
                break;
            case ')':
                close_bracket(')');
                kind = TokenKind::Rpar;
                break;
            case ']':
                close_bracket(']');
                kind = TokenKind::Rsqb;
                break;
            case '}':
                // At field level the brace ends the replacement field, and its expression text is
                // checked now that its end is known. Any other '}' closes a brace opened as
                // ordinary code, such as a dict.
                if (field_level) {
                    check_expression_segment(frames_.back().segment_start, pos_);
                    close_replacement_field();
                    return;
                }
                close_bracket('}');
                kind = TokenKind::Rbrace;
                break;
            case ':':
                // Comes before the test for ":=", so f"{x:=5}" has the format spec "=5". An
                // assignment expression in a field needs parentheses, which raise the bracket
                // depth.
                if (field_level) {
                    emit(TokenKind::Colon, pos_, pos_ + 1);
                    ++pos_;
                    // Called with the colon already passed, as enter_format_spec takes pos_ - 1
                    // for the end of the expression.
                    enter_format_spec();
                    return;
                }
                if (n1 == '=') {
                    kind = TokenKind::ColonEqual;
                    length = 2;
                } else {
                    kind = TokenKind::Colon;
                }
                break;
            case ',': kind = TokenKind::Comma; break;
            case ';': kind = TokenKind::Semi; break;
            case '.':
                // Only three dots together make an Ellipsis; two become separate Dot tokens.
                if (n1 == '.' && n2 == '.') {
                    kind = TokenKind::Ellipsis;
                    length = 3;
                } else {
                    kind = TokenKind::Dot;
                }
                break;
            // The operators below take the longest match. `kind` and `length` have to be set
            // together, since the code after the switch derives the token's end from `length`.
            case '+':
                if (n1 == '=') {
                    kind = TokenKind::PlusEqual;
                    length = 2;
                } else
                    kind = TokenKind::Plus;
                break;
            case '-':
                if (n1 == '=') {
                    kind = TokenKind::MinEqual;
                    length = 2;
                } else if (n1 == '>') {
                    kind = TokenKind::Rarrow;
                    length = 2;
                } else
                    kind = TokenKind::Minus;
                break;
            case '*':
                // The second byte is examined before the third, so "**=" is one token and never
                // "**" followed by "=".
                if (n1 == '*') {
                    if (n2 == '=') {
                        kind = TokenKind::DoubleStarEqual;
                        length = 3;
                    } else {
                        kind = TokenKind::DoubleStar;
                        length = 2;
                    }
                } else if (n1 == '=') {
                    kind = TokenKind::StarEqual;
                    length = 2;
                } else
                    kind = TokenKind::Star;
                break;
            case '/':
                if (n1 == '/') {
                    if (n2 == '=') {
                        kind = TokenKind::DoubleSlashEqual;
                        length = 3;
                    } else {
                        kind = TokenKind::DoubleSlash;
                        length = 2;
                    }
                } else if (n1 == '=') {
                    kind = TokenKind::SlashEqual;
                    length = 2;
                } else
                    kind = TokenKind::Slash;
                break;
            case '|':
                if (n1 == '=') {
                    kind = TokenKind::VbarEqual;
                    length = 2;
                } else
                    kind = TokenKind::Vbar;
                break;
            case '&':
                if (n1 == '=') {
                    kind = TokenKind::AmperEqual;
                    length = 2;
                } else
                    kind = TokenKind::Amper;
                break;
            case '^':
                if (n1 == '=') {
                    kind = TokenKind::CircumflexEqual;
                    length = 2;
                } else
                    kind = TokenKind::Circumflex;
                break;
            case '%':
                if (n1 == '=') {
                    kind = TokenKind::PercentEqual;
                    length = 2;
                } else
                    kind = TokenKind::Percent;
                break;
            case '@':
                if (n1 == '=') {
                    kind = TokenKind::AtEqual;
                    length = 2;
                } else
                    kind = TokenKind::At;
                break;
            case '~': kind = TokenKind::Tilde; break;
            case '=':
                if (n1 == '=') {
                    kind = TokenKind::EqEqual;
                    length = 2;
                } else
                    kind = TokenKind::Equal;
                break;
            // A lone '!' is a token of its own, as in the conversion of f"{x!r}"; in f"{x!=y}" it
            // is part of NotEqual.
            case '!':
                if (n1 == '=') {
                    kind = TokenKind::NotEqual;
                    length = 2;
                } else
                    kind = TokenKind::Exclamation;
                break;
            case '<':
                // A doubled sign is tried before "<=", and its third byte decides between the
                // shift and the shift assignment: "<<=" is one token of length 3.
                if (n1 == '<') {
                    if (n2 == '=') {
                        kind = TokenKind::LeftShiftEqual;
                        length = 3;
                    } else {
                        kind = TokenKind::LeftShift;
                        length = 2;
                    }
                } else if (n1 == '=') {
                    kind = TokenKind::LessEqual;
                    length = 2;
                } else
                    kind = TokenKind::Less;
                break;
            case '>':
                if (n1 == '>') {
                    if (n2 == '=') {
                        kind = TokenKind::RightShiftEqual;
                        length = 3;
                    } else {
                        kind = TokenKind::RightShift;
                        length = 2;
                    }
                } else if (n1 == '=') {
                    kind = TokenKind::GreaterEqual;
                    length = 2;
                } else
                    kind = TokenKind::Greater;
                break;
            // Bytes that start no token, such as '$' or '?', end here. invalid_character does not
            // return, so `kind` is set on every path that reaches the emit below.
            default: {
                std::size_t len;
                char32_t cp = decode_utf8(src_, pos_, len);
                invalid_character(pos_, cp);
            }
        }
        pos_ += length;
        emit(kind, start, pos_);
    }

    // Puts a Spec frame on top of the field's Expr frame, which stays until the field closes. No
    // bracket is pushed, so the bracket depth remains that of the field.
    void enter_format_spec() {
        Frame& expr = frames_.back();
        check_expression_segment(expr.segment_start, pos_ - 1);
        // Copied before the push, because push_back may move the frames and leave `expr` dangling.
        std::uint32_t string_frame = expr.string_frame;
        Frame frame{FrameKind::Spec};
        frame.string_frame = string_frame;
        frames_.push_back(frame);
    }

    // Backslashes anywhere in the expression text of a replacement field need 3.12.
    void check_expression_segment(std::size_t start, std::size_t end) {
        // Searches the raw text, so backslashes within nested strings count too. It adds one note
        // for the whole expression, beside those the scanners made at single backslashes. The
        // first test skips empty expressions.
        if (start < end && std::memchr(src_.data() + start, '\\', end - start) != nullptr) {
            feature(Feature::FStringBackslash, start, end);
        }
    }
};

}  // namespace

// The table is indexed by the enumerator's value, so its order must follow TokenKind exactly; a
// kind added there needs its name at the same place here.
std::string_view token_kind_name(TokenKind kind) {
    static constexpr std::string_view names[] = {
        "Name",
        "Int",
        "Float",
        "Complex",
        "String",
        "FStringStart",
        "FStringMiddle",
        "FStringEnd",
        "TStringStart",
        "TStringMiddle",
        "TStringEnd",
        "Comment",
        "Newline",
        "NonLogicalNewline",
        "Indent",
        "Dedent",
        "EndOfFile",
        "Error",
        "(",
        ")",
        "[",
        "]",
        "{",
        "}",
        ":",
        ",",
        ";",
        ".",
        "...",
        "+",
        "-",
        "*",
        "/",
        "|",
        "&",
        "<",
        ">",
        "=",
        "%",
        "==",
        "!=",
        "<=",
        ">=",
        "~",
        "^",
        "<<",
        ">>",
        "**",
        "+=",
        "-=",
        "*=",
        "/=",
        "%=",
        "&=",
        "|=",
        "^=",
        "<<=",
        ">>=",
        "**=",
        "//",
        "//=",
        "@",
        "@=",
        "->",
        ":=",
        "!",
        "False",
        "None",
        "True",
        "and",
        "as",
        "assert",
        "async",
        "await",
        "break",
        "class",
        "continue",
        "def",
        "del",
        "elif",
        "else",
        "except",
        "finally",
        "for",
        "from",
        "global",
        "if",
        "import",
        "in",
        "is",
        "lambda",
        "nonlocal",
        "not",
        "or",
        "pass",
        "raise",
        "return",
        "try",
        "while",
        "with",
        "yield",
        "match",
        "case",
        "type",
        "lazy",
    };
    auto index = static_cast<std::size_t>(kind);
    // A value beyond the table yields "?" instead of reading past its end.
    return index < std::size(names) ? names[index] : std::string_view("?");
}

// A failure comes back through the result's `failed` and `error`, not as a StopTokenizing
// exception, which run() absorbs.
void tokenize_into(std::string_view source, TokenizeResult& result) { Tokenizer(source, result).run(); }

// For callers without a result object to reuse; each call allocates new lists.
TokenizeResult tokenize(std::string_view source) {
    TokenizeResult result;
    tokenize_into(source, result);
    return result;
}

}  // namespace quorv::python::syntax
