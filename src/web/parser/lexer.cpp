#include "web/parser/lexer.hpp"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "web/parser/token_codes.hpp"

namespace quorv::web::parser {

namespace {

// ASCII bytes that continue an identifier; the scanner's inner loops read
// this table rather than test ranges byte by byte.
constexpr auto kIdentifierPart = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' || c == '_';
    }
    return table;
}();

bool is_identifier_byte(char c) { return kIdentifierPart[static_cast<unsigned char>(c)]; }

// The bytes a string's scan stops at: either quote, a backslash, a line end.
constexpr auto kStringStop = [] {
    std::array<bool, 256> table{};
    for (int c : {'"', '\'', '\\', '\n', '\r'}) table[c] = true;
    return table;
}();

// What a token's first byte tells the scan. A punctuator that never takes
// in the bytes after it is read by this lookup alone: its entry is its code,
// every code lying below the classes. The other entries name the path the
// token is read on.
enum Lead : std::uint8_t {
    kLeadName = 0xF0,  // a letter, `$` or `_`
    kLeadBlank,        // a space or a tab
    kLeadLineFeed,
    kLeadDot,    // a member's dot, a spread or a number
    kLeadPunct,  // a punctuator that may run on
    // the other bytes trivia can begin with: the rarer blanks and line ends,
    // a slash (of a comment, or a division the trivia scan leaves alone) and
    // every non-ASCII lead byte
    kLeadTrivia,
    kLeadOther,  // digits, quotes, `#`, a backslash, bytes no token starts with
};
static_assert(kCodeCount <= kLeadName, "a code lies below the classes");

constexpr auto kLead = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if (kIdentifierPart[c] && !(c >= '0' && c <= '9')) {
            table[c] = kLeadName;
        } else if (c >= 0x80) {
            table[c] = kLeadTrivia;
        } else {
            table[c] = kLeadOther;
        }
    }
    table[' '] = table['\t'] = kLeadBlank;
    table['\n'] = kLeadLineFeed;
    for (int c : {'\v', '\f', '\r', '/'}) table[c] = kLeadTrivia;
    for (char c : std::string_view("?<=!+-*&|%^")) table[static_cast<unsigned char>(c)] = kLeadPunct;
    table['.'] = kLeadDot;
    // `>` joins what follows only on request
    for (char c : std::string_view("{}()[];,~@:>"))
        table[static_cast<unsigned char>(c)] = detail::kSingleCode[static_cast<unsigned char>(c)];
    return table;
}();

#if defined(__SSE2__)
// Per byte of sixteen, all ones where it is `c` / lies in [low, high].
[[gnu::always_inline]] inline __m128i bytes_equal(__m128i bytes, char c) {
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c));
}
// A byte lies in [low, high] where its distance from `low`, as unsigned, is
// at most high - low: moved by 0x80 - low, it is then below -0x80 + high -
// low + 1 as signed. One add and one compare.
[[gnu::always_inline]] inline __m128i bytes_within(__m128i bytes, char low, char high) {
    const __m128i moved = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - low)));
    return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-0x80 + (high - low + 1))));
}
[[gnu::always_inline]] inline unsigned sixteen_bytes_mask(__m128i marks) {
    return static_cast<unsigned>(_mm_movemask_epi8(marks));
}
[[gnu::always_inline]] inline __m128i sixteen_bytes_at(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Of sixteen bytes, a bit for each that is no identifier byte.
[[gnu::always_inline]] inline unsigned non_identifier_bytes(__m128i bytes) {
    const __m128i lower_case = _mm_or_si128(bytes, _mm_set1_epi8(0x20));  // of a letter
    const __m128i letter_or_digit = _mm_or_si128(bytes_within(lower_case, 'a', 'z'), bytes_within(bytes, '0', '9'));
    const __m128i sign = _mm_or_si128(bytes_equal(bytes, '_'), bytes_equal(bytes, '$'));
    return sixteen_bytes_mask(_mm_or_si128(letter_or_digit, sign)) ^ 0xFFFFu;
}

// The code of the name of `n` bytes that begins `bytes`, or 0: its bytes
// masked to its length are compared with its one candidate word at once.
[[gnu::always_inline]] inline std::uint8_t code_of_name_in(__m128i bytes, std::uint32_t n) {
    if (n - detail::kShortestWord > detail::kLongestWord - detail::kShortestWord) return 0;
    const __m128i name =
        _mm_and_si128(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&detail::kNameMasks[n])));
    const std::uint32_t h = detail::word_slot(static_cast<std::uint64_t>(_mm_cvtsi128_si64(name)));
    const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&detail::kWordTable.keys[h]));
    if (sixteen_bytes_mask(_mm_cmpeq_epi8(name, word)) != 0xFFFFu) return 0;
    return detail::kWordTable.codes[h];
}
#endif

// The first byte from `p` on that is no identifier byte, or `size`. Names
// and string bodies are passed sixteen bytes a compare where SSE2 is there
// (every x86-64), the bytes near the text's end one by one.
[[gnu::always_inline]] inline std::uint32_t identifier_bytes_end(const char* text, std::uint32_t p,
                                                                 std::uint32_t size) {
#if defined(__SSE2__)
    while (p + 16 <= size) {
        if (const unsigned others = non_identifier_bytes(sixteen_bytes_at(text + p)); others != 0)
            return p + static_cast<std::uint32_t>(std::countr_zero(others));
        p += 16;
    }
#endif
    while (p < size && is_identifier_byte(text[p])) ++p;
    return p;
}

// The first byte from `p` on that a string's scan stops at, or `size`.
[[gnu::always_inline]] inline std::uint32_t string_stop(const char* text, std::uint32_t p, std::uint32_t size) {
#if defined(__SSE2__)
    while (p + 16 <= size) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p));
        const __m128i quote = _mm_or_si128(bytes_equal(bytes, '"'), bytes_equal(bytes, '\''));
        const __m128i line_end = _mm_or_si128(bytes_equal(bytes, '\n'), bytes_equal(bytes, '\r'));
        const __m128i stop = _mm_or_si128(_mm_or_si128(quote, line_end), bytes_equal(bytes, '\\'));
        if (const unsigned found = sixteen_bytes_mask(stop); found != 0)
            return p + static_cast<std::uint32_t>(std::countr_zero(found));
        p += 16;
    }
#endif
    while (p < size && !kStringStop[static_cast<unsigned char>(text[p])]) ++p;
    return p;
}

// The first byte from `p` on that a template's scan stops at (a backtick,
// a backslash, a dollar sign), or `size`.
[[gnu::always_inline]] inline std::uint32_t template_stop(const char* text, std::uint32_t p, std::uint32_t size) {
#if defined(__SSE2__)
    while (p + 16 <= size) {
        const __m128i bytes = sixteen_bytes_at(text + p);
        const __m128i stop =
            _mm_or_si128(_mm_or_si128(bytes_equal(bytes, '`'), bytes_equal(bytes, '\\')), bytes_equal(bytes, '$'));
        if (const unsigned found = sixteen_bytes_mask(stop); found != 0)
            return p + static_cast<std::uint32_t>(std::countr_zero(found));
        p += 16;
    }
#endif
    while (p < size && text[p] != '`' && text[p] != '\\' && text[p] != '$') ++p;
    return p;
}

// The offset of the first `*/` from `p` on, or `size`. A block comment's
// body is passed sixteen bytes a compare: each star beside a slash after it.
std::uint32_t comment_close(const char* text, std::uint32_t p, std::uint32_t size) {
#if defined(__SSE2__)
    while (p + 17 <= size) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p + 1));
        const __m128i close = _mm_and_si128(bytes_equal(here, '*'), bytes_equal(next, '/'));
        if (const unsigned found = sixteen_bytes_mask(close); found != 0)
            return p + static_cast<std::uint32_t>(std::countr_zero(found));
        p += 16;
    }
#endif
    for (; p + 1 < size; ++p) {
        if (text[p] == '*' && text[p + 1] == '/') return p;
    }
    return size;
}

// Whether a byte may start a line terminator: LF, CR, or the lead byte of
// U+2028 and U+2029.
bool may_end_line(char c) { return c == '\n' || c == '\r' || static_cast<unsigned char>(c) == 0xE2; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The length of a non-ASCII space (no-break space, the Zs spaces, the byte
// order mark, word joiner, zero-width space) at `at`, or 0.
std::uint32_t unicode_space_at(std::string_view t, std::uint32_t at) {
    auto b = [&](std::uint32_t k) -> unsigned char {
        return at + k < t.size() ? static_cast<unsigned char>(t[at + k]) : 0;
    };
    unsigned char c = b(0);
    if (c == 0xC2 && b(1) == 0xA0) return 2;
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;
    if (c == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8B) || b(2) == 0xAF)) return 3;
    if (c == 0xE2 && b(1) == 0x81 && (b(2) == 0x9F || b(2) == 0xA0)) return 3;
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;
    if (c == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return 3;
    return 0;
}

}  // namespace

std::uint32_t line_terminator_at(std::string_view t, std::uint32_t at) {
    if (at >= t.size()) return 0;
    char c = t[at];
    if (c == '\n') return 1;
    if (c == '\r') return at + 1 < t.size() && t[at + 1] == '\n' ? 2 : 1;
    if (static_cast<unsigned char>(c) == 0xE2 && at + 2 < t.size() && static_cast<unsigned char>(t[at + 1]) == 0x80 &&
        (static_cast<unsigned char>(t[at + 2]) == 0xA8 || static_cast<unsigned char>(t[at + 2]) == 0xA9)) {
        return 3;
    }
    return 0;
}

// A line is searched for its LF first, then for a CR or a U+2028/U+2029
// lead byte before it: each a memchr, where a byte-by-byte scan of a
// comment tested every byte three times.
std::uint32_t first_line_end(std::string_view t, std::uint32_t from, std::uint32_t limit) {
    if (from >= limit) return limit;
    const char* const s = t.data();
    auto find = [&](char c, std::uint32_t a, std::uint32_t b) -> std::uint32_t {
        const void* hit = std::memchr(s + a, c, b - a);
        return hit ? static_cast<std::uint32_t>(static_cast<const char*>(hit) - s) : b;
    };
    std::uint32_t end = find('\n', from, limit);
    end = find('\r', from, end);
    for (std::uint32_t k = find('\xE2', from, end); k < end; k = find('\xE2', k + 1, end)) {
        if (line_terminator_at(t, k) != 0) return k;
    }
    return end;
}

Lexer::Lexer(std::string_view text) : text_(text) {
    if (text_.size() >= 2 && text_[0] == '#' && text_[1] == '!') {
        std::uint32_t p = 2;
        p = first_line_end(text_, p, static_cast<std::uint32_t>(text_.size()));
        hashbang_end_ = p;
        pos_ = p;
    }
}

void Lexer::note_comment(std::uint32_t start, std::uint32_t end) {
    if (comments_.empty() || comments_.back().end <= start) comments_.push_back({start, end});
}

bool Lexer::skip_trivia_from(std::uint32_t p, bool newline) {
    const auto size = static_cast<std::uint32_t>(text_.size());
    const char* const text = text_.data();
    while (p < size) {
        char c = text[p];
        if (c == ' ' || c == '\t' || c == '\v' || c == '\f') {
            ++p;
            continue;
        }
        if (c == '\n') {
            newline = true;
            ++p;
            continue;
        }
        if (std::uint32_t n = may_end_line(c) ? line_terminator_at(text_, p) : 0) {
            newline = true;
            p += n;
            continue;
        }
        if (c == '/' && p + 1 < size && text[p + 1] == '/') {
            std::uint32_t start = p;
            p = first_line_end(text_, p + 2, size);
            note_comment(start, p);
            continue;
        }
        if (c == '/' && p + 1 < size && text[p + 1] == '*') {
            std::uint32_t start = p;
            const std::uint32_t close = comment_close(text, p + 2, size);
            const std::uint32_t end = close == size ? size : close + 2;
            newline = newline || first_line_end(text_, p + 2, end) < end;
            if (close == size) break;  // unterminated: the slash is an error token
            p = end;
            note_comment(start, end);
            continue;
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            if (std::uint32_t n = unicode_space_at(text_, p)) {
                p += n;
                continue;
            }
        }
        break;
    }
    pos_ = p;
    return newline;
}

bool Lexer::identifier_part_at(std::uint32_t at, std::uint32_t& length) const {
    if (at >= text_.size()) return false;
    char c = text_[at];
    if (is_identifier_byte(c)) {
        length = 1;
        return true;
    }
    if (c == '\\' && at + 1 < text_.size() && text_[at + 1] == 'u') {
        std::uint32_t p = at + 2;
        if (p < text_.size() && text_[p] == '{') {
            ++p;
            std::uint32_t digits = 0;
            while (p < text_.size() && is_hex(text_[p])) ++p, ++digits;
            if (digits == 0 || p >= text_.size() || text_[p] != '}') return false;
            length = p + 1 - at;
            return true;
        }
        for (int k = 0; k < 4; ++k, ++p) {
            if (p >= text_.size() || !is_hex(text_[p])) return false;
        }
        length = p - at;
        return true;
    }
    if (static_cast<unsigned char>(c) >= 0x80) {
        if (unicode_space_at(text_, at) || line_terminator_at(text_, at)) return false;
        auto lead = static_cast<unsigned char>(c);
        length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (at + length > text_.size()) length = static_cast<std::uint32_t>(text_.size() - at);
        return true;
    }
    return false;
}

[[gnu::always_inline]] inline Token Lexer::identifier_or_keyword(std::uint32_t start) {
    Token t{Tok::Identifier, false, false, 0, start, start};
    const auto size = static_cast<std::uint32_t>(text_.size());
    std::uint32_t n = 0;
    for (;;) {
        pos_ = identifier_bytes_end(text_.data(), pos_, size);
        // an ASCII byte other than a backslash ends the name: the common
        // case needs no call
        if (pos_ >= size) break;
        if (auto c = static_cast<unsigned char>(text_[pos_]); c < 0x80 && c != '\\') break;
        if (!identifier_part_at(pos_, n)) break;
        if (text_[pos_] == '\\') t.escaped = true;
        pos_ += n;
    }
    t.end = pos_;
    if (!t.escaped) t.code = code_of_name(text_.data(), t.start, t.end, size);
    return t;
}

[[gnu::always_inline]] inline Token Lexer::number(std::uint32_t start) {
    const auto size = static_cast<std::uint32_t>(text_.size());
    auto digits = [&](auto accept) {
        while (pos_ < size && (accept(text_[pos_]) || text_[pos_] == '_')) ++pos_;
    };
    char c1 = pos_ + 1 < size ? text_[pos_ + 1] : '\0';
    if (text_[pos_] == '0' && (c1 == 'x' || c1 == 'X' || c1 == 'b' || c1 == 'B' || c1 == 'o' || c1 == 'O')) {
        pos_ += 2;
        digits(is_hex);
    } else {
        digits(is_digit);
        if (pos_ < size && text_[pos_] == '.') {
            ++pos_;
            digits(is_digit);
        }
        if (pos_ < size && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            std::uint32_t p = pos_ + 1;
            if (p < size && (text_[p] == '+' || text_[p] == '-')) ++p;
            if (p < size && is_digit(text_[p])) {
                pos_ = p;
                digits(is_digit);
            }
        }
    }
    if (pos_ < size && text_[pos_] == 'n') ++pos_;
    return {Tok::Number, false, false, 0, start, pos_};
}

// The text between a string's quotes is passed up to the next byte that
// can end it or needs a look (string_stop), the position kept in a local.
[[gnu::always_inline]] inline Token Lexer::string(std::uint32_t start, char quote) {
    const auto size = static_cast<std::uint32_t>(text_.size());
    const char* const text = text_.data();
    std::uint32_t p = pos_ + 1;
    bool escaped = false;
    for (;;) {
        p = string_stop(text, p, size);
        if (p >= size) break;
        const char c = text[p];
        if (c == quote) {
            pos_ = p + 1;
            return {Tok::String, false, escaped, 0, start, pos_};
        }
        if (c == '\\') {
            escaped = true;
            ++p;
            if (std::uint32_t n = line_terminator_at(text_, p)) {
                p += n;
            } else if (p < size) {
                ++p;
            }
            continue;
        }
        if (c == '\n' || c == '\r') break;
        ++p;  // the other quote
    }
    pos_ = p;
    return {Tok::Invalid, false, false, 0, start, pos_};
}

Token Lexer::template_part(std::uint32_t start, bool head) {
    const auto size = static_cast<std::uint32_t>(text_.size());
    const char* const text = text_.data();
    std::uint32_t p = pos_ + 1;
    bool escaped = false;
    for (;;) {
        p = template_stop(text, p, size);
        if (p >= size) break;
        const char c = text[p];
        if (c == '`') {
            pos_ = p + 1;
            return {head ? Tok::Template : Tok::TemplateTail, false, escaped, 0, start, pos_};
        }
        if (c == '\\') {
            escaped = true;
            p = p + 2 <= size ? p + 2 : size;
            continue;
        }
        if (p + 1 < size && text[p + 1] == '{') {  // `${`
            pos_ = p + 2;
            return {head ? Tok::TemplateHead : Tok::TemplateMiddle, false, escaped, 0, start, pos_};
        }
        ++p;  // a dollar sign alone
    }
    pos_ = p;
    return {Tok::Invalid, false, false, 0, start, pos_};
}

// Each punctuator's code is known where its length is found, so none is
// looked up by its bytes.
[[gnu::always_inline]] inline Token Lexer::punctuator(std::uint32_t start) {
    const auto size = static_cast<std::uint32_t>(text_.size());
    auto at = [&](std::uint32_t k) { return start + k < size ? text_[start + k] : '\0'; };
    const char c = at(0);
    std::uint32_t n = 1;
    std::uint8_t code = detail::kSingleCode[static_cast<unsigned char>(c)];
    auto take = [&](std::uint32_t length, std::uint8_t coded) {
        n = length;
        code = coded;
    };
    // `op` or `op=`
    auto with_equals = [&](std::uint8_t equals) {
        if (at(1) == '=') take(2, equals);
    };
    // `op`, `op=`, `opop` or `opop=`
    auto doubled_or_equals = [&](std::uint8_t twice, std::uint8_t twice_equals, std::uint8_t equals) {
        if (at(1) == c) {
            if (at(2) == '=') {
                take(3, twice_equals);
            } else {
                take(2, twice);
            }
        } else if (at(1) == '=') {
            take(2, equals);
        }
    };
    switch (c) {
        case '{':
        case '}':
        case '(':
        case ')':
        case '[':
        case ']':
        case ';':
        case ',':
        case '~':
        case '@':
        case ':':
        case '>':  // joined with what follows only on request
            break;
        case '.':
            if (at(1) == '.' && at(2) == '.') take(3, code_of_literal("..."));
            break;
        case '?':
            if (at(1) == '.' && !is_digit(at(2))) {
                take(2, code_of_literal("?."));
            } else if (at(1) == '?') {
                if (at(2) == '=') {
                    take(3, code_of_literal("?\?="));
                } else {
                    take(2, code_of_literal("??"));
                }
            }
            break;
        case '<': doubled_or_equals(code_of_literal("<<"), code_of_literal("<<="), code_of_literal("<=")); break;
        case '=':
            if (at(1) == '=') {
                if (at(2) == '=') {
                    take(3, code_of_literal("==="));
                } else {
                    take(2, code_of_literal("=="));
                }
            } else if (at(1) == '>') {
                take(2, code_of_literal("=>"));
            }
            break;
        case '!':
            if (at(1) == '=') {
                if (at(2) == '=') {
                    take(3, code_of_literal("!=="));
                } else {
                    take(2, code_of_literal("!="));
                }
            }
            break;
        case '+':
            if (at(1) == '+') {
                take(2, code_of_literal("++"));
            } else {
                with_equals(code_of_literal("+="));
            }
            break;
        case '-':
            if (at(1) == '-') {
                take(2, code_of_literal("--"));
            } else {
                with_equals(code_of_literal("-="));
            }
            break;
        case '*': doubled_or_equals(code_of_literal("**"), code_of_literal("**="), code_of_literal("*=")); break;
        case '&': doubled_or_equals(code_of_literal("&&"), code_of_literal("&&="), code_of_literal("&=")); break;
        case '|': doubled_or_equals(code_of_literal("||"), code_of_literal("||="), code_of_literal("|=")); break;
        case '/': with_equals(code_of_literal("/=")); break;
        case '%': with_equals(code_of_literal("%=")); break;
        case '^': with_equals(code_of_literal("^=")); break;
        default: return {Tok::Invalid, false, false, 0, start, start + 1};
    }
    pos_ = start + n;
    return {Tok::Punct, false, false, code, start, pos_};
}

// Punctuators, most of the tokens, are read here in a function that calls
// nothing on their way, so it saves few registers; names go on in a function
// of their own, every other token and trivia beyond blanks and line feeds
// out of line too. The position is kept in a local: the text is read as
// chars, which may alias the member, so the loops would store it back at
// every byte.
namespace {

// A token's fields stored one by one: a token built whole is returned
// through the stack, its bytes stored apart and read back as one word.
[[gnu::always_inline]] inline void store(Token& out, Tok type, bool newline, std::uint8_t code, std::uint32_t start,
                                         std::uint32_t end) {
    out.type = type;
    out.newline_before = newline;
    out.escaped = false;
    out.code = code;
    out.start = start;
    out.end = end;
}

// The last space of the spaces after the line feed at `at` (or `at`):
// indentation is passed eight spaces at a time while they lie within the text.
[[gnu::always_inline]] inline std::uint32_t last_of_indentation(const char* text, std::uint32_t at,
                                                                std::uint32_t size) {
    static_assert(std::endian::native == std::endian::little);
    constexpr std::uint64_t kSpaces = 0x2020202020202020u;
    while (at + 9 <= size) {
        std::uint64_t word;
        std::memcpy(&word, text + at + 1, sizeof word);
        // the first byte that is no space is the lowest nonzero one (little-endian)
        if (const std::uint64_t others = word ^ kSpaces; others != 0) {
            return at + static_cast<std::uint32_t>(__builtin_ctzll(others) / 8);
        }
        at += 8;
    }
    return at;
}

}  // namespace

// Most tokens are a lone punctuator or a name, after blanks and line ends
// at most: the loop here passes those and reads these, in few enough
// registers that it saves none. Every other first byte goes on to next_rarer.
void Lexer::next_from(std::uint32_t p, bool newline, Token& out) {
    const auto size = static_cast<std::uint32_t>(text_.size());
    const char* const text = text_.data();
    for (;; ++p) {
        if (p >= size) [[unlikely]]
            return next_other(p, newline, out);
        const std::uint8_t lead = kLead[static_cast<unsigned char>(text[p])];
        if (lead < kLeadName) {
            pos_ = p + 1;
            return store(out, Tok::Punct, newline, lead, p, p + 1);
        }
        if (lead == kLeadName) return next_name(p, newline, out);
        if (lead == kLeadLineFeed) {
            newline = true;
            p = last_of_indentation(text, p, size);
        } else if (lead != kLeadBlank) {
            return next_rarer(p, newline, out);
        }
    }
}

void Lexer::next_rarer(std::uint32_t p, bool newline, Token& out) {
    const auto size = static_cast<std::uint32_t>(text_.size());
    const char* const text = text_.data();
    const auto c = static_cast<unsigned char>(text[p]);
    switch (kLead[c]) {
        case kLeadDot:
            // a member's dot: neither a spread nor a number follows
            if (p + 1 >= size || (text[p + 1] != '.' && !is_digit(text[p + 1]))) {
                pos_ = p + 1;
                return store(out, Tok::Punct, newline, detail::kSingleCode['.'], p, p + 1);
            }
            return next_other(p, newline, out);
        case kLeadPunct: {
            const Token t = punctuator(p);
            return store(out, Tok::Punct, newline, t.code, p, t.end);
        }
        case kLeadTrivia: return next_after_trivia(p, newline, out);
        default: return next_other(p, newline, out);
    }
}

void Lexer::next_name(std::uint32_t start, bool newline, Token& out) {
    const auto size = static_cast<std::uint32_t>(text_.size());
    const char* const text = text_.data();
    // Each step reads sixteen bytes within the text; a name that reaches
    // nearer to its end than that is read on the general path, its word
    // through a copy.
    if (start + 16 > size) return next_other(start, newline, out);
#if defined(__SSE2__)
    // the first sixteen bytes hold any word the name can be
    const __m128i first = sixteen_bytes_at(text + start);
    std::uint32_t end = start;
    for (unsigned others = non_identifier_bytes(first);; others = non_identifier_bytes(sixteen_bytes_at(text + end))) {
        if (others != 0) {
            end += static_cast<std::uint32_t>(std::countr_zero(others));
            break;
        }
        end += 16;
        if (end + 16 > size) return next_other(start, newline, out);
    }
#else
    const std::uint32_t end = identifier_bytes_end(text, start + 1, size);
    if (end >= size) return next_other(start, newline, out);
#endif
    // an ASCII byte other than a backslash ends the name
    if (const auto c = static_cast<unsigned char>(text[end]); c == '\\' || c >= 0x80) {
        return next_other(start, newline, out);
    }
    pos_ = end;
#if defined(__SSE2__)
    store(out, Tok::Identifier, newline, code_of_name_in(first, end - start), start, end);
#else
    store(out, Tok::Identifier, newline, code_of_name_within(text + start, end - start), start, end);
#endif
}

void Lexer::next_after_trivia(std::uint32_t from, bool newline, Token& out) {
    newline = skip_trivia_from(from, newline);
    next_other(pos_, newline, out);
}

void Lexer::next_other(std::uint32_t start, bool newline, Token& out) {
    pos_ = start;
    Token t;
    std::uint32_t n = 0;
    if (pos_ >= text_.size()) {
        t = {Tok::End, false, false, 0, start, start};
    } else {
        char c = text_[pos_];
        if (is_identifier_byte(c) && !is_digit(c)) {
            t = identifier_or_keyword(start);
        } else if (is_digit(c) || (c == '.' && pos_ + 1 < text_.size() && is_digit(text_[pos_ + 1]))) {
            t = number(start);
        } else if (c == '"' || c == '\'') {
            t = string(start, c);
        } else if (c == '`') {
            t = template_part(start, true);
        } else if (c == '#' && identifier_part_at(pos_ + 1, n) && !is_digit(text_[pos_ + 1])) {
            ++pos_;
            t = identifier_or_keyword(start);
            t.type = Tok::PrivateName;
            t.code = 0;
        } else if ((c == '\\' || static_cast<unsigned char>(c) >= 0x80) && identifier_part_at(pos_, n)) {
            t = identifier_or_keyword(start);
        } else {
            t = punctuator(start);
            if (t.type == Tok::Invalid) pos_ = t.end;
        }
    }
    t.newline_before = newline;
    out = t;
}

Token Lexer::rescan_regex(const Token& from) {
    const auto size = static_cast<std::uint32_t>(text_.size());
    pos_ = from.start + 1;
    bool in_class = false;
    while (pos_ < size) {
        char c = text_[pos_];
        if (line_terminator_at(text_, pos_)) break;
        if (c == '\\') {
            ++pos_;
            if (pos_ < size && line_terminator_at(text_, pos_) == 0) ++pos_;
            continue;
        }
        if (c == '[') in_class = true;
        if (c == ']') in_class = false;
        if (c == '/' && !in_class) {
            ++pos_;
            std::uint32_t n = 0;
            while (identifier_part_at(pos_, n)) pos_ += n;
            return {Tok::Regex, from.newline_before, false, 0, from.start, pos_};
        }
        ++pos_;
    }
    pos_ = from.end;
    return {Tok::Invalid, from.newline_before, false, 0, from.start, from.end};
}

Token Lexer::rescan_template(const Token& from) {
    pos_ = from.start;
    Token t = template_part(from.start, false);
    t.newline_before = from.newline_before;
    return t;
}

Token Lexer::rescan_greater(const Token& from) {
    const auto size = static_cast<std::uint32_t>(text_.size());
    std::uint32_t p = from.start + 1;
    if (p < size && text_[p] == '>') {
        ++p;
        if (p < size && text_[p] == '>') ++p;
    }
    if (p < size && text_[p] == '=') ++p;
    pos_ = p;
    return {Tok::Punct, from.newline_before, false, code_of_text(text_.substr(from.start, p - from.start)), from.start,
            p};
}

Token Lexer::scan_jsx_child(std::uint32_t from) {
    const auto size = static_cast<std::uint32_t>(text_.size());
    pos_ = from;
    if (pos_ >= size) return {Tok::End, false, false, 0, pos_, pos_};
    char c = text_[pos_];
    if (c == '{' || c == '<') return next();
    while (pos_ < size && text_[pos_] != '{' && text_[pos_] != '<') ++pos_;
    return {Tok::JsxText, false, false, 0, from, pos_};
}

Token Lexer::rescan_jsx_identifier(const Token& from) {
    const auto size = static_cast<std::uint32_t>(text_.size());
    pos_ = from.end;
    std::uint32_t n = 0;
    while (pos_ < size && (text_[pos_] == '-' || identifier_part_at(pos_, n))) pos_ += text_[pos_] == '-' ? 1 : n;
    return {Tok::Identifier, from.newline_before,
            false,           code_of_text(text_.substr(from.start, pos_ - from.start)),
            from.start,      pos_};
}

Token Lexer::rescan_jsx_string(const Token& from) {
    const auto size = static_cast<std::uint32_t>(text_.size());
    char quote = text_[from.start];
    pos_ = from.start + 1;
    while (pos_ < size && text_[pos_] != quote) ++pos_;
    if (pos_ >= size) return {Tok::Invalid, from.newline_before, false, 0, from.start, pos_};
    ++pos_;
    return {Tok::String, from.newline_before, false, 0, from.start, pos_};
}

}  // namespace quorv::web::parser
