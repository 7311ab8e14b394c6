/*
 * Turns the text of Python literals into values: the bytes of a string body, the decimal digits of
 * an integer, a double. needs_decoding is the cheap first test, a table lookup for each byte, and
 * decode_string_body is the full pass that rewrites line ends, escapes and doubled braces into a
 * buffer the caller owns. integer_decimal works on text and on limbs of nine decimal digits, so no
 * integer size overflows it. The functions keep no state between calls, and only
 * decode_string_body reports errors, with an offset counted from the start of the body.
 */
#include "python/syntax/literals.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "python/syntax/unicode.hpp"

namespace quorv::python::syntax {
namespace {

// Gives -1 for a character that is no hex digit, which decode_string_body takes as the end of a
// truncated escape. Octal and binary digits are a subset, so integer_decimal uses it for those
// bases too.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

namespace {

// The bytes that make a body need decoding, by (raw, f-string): every
// string's every byte is tested.
using DecodingStops = std::array<bool, 256>;

// A carriage return stops even a raw body, because line ends are normalised there as well, while a
// backslash has a meaning only when the body is not raw.
constexpr DecodingStops decoding_stops(bool raw, bool fstring) {
    DecodingStops stops{};
    stops['\r'] = true;
    if (!raw) stops['\\'] = true;
    if (fstring) stops['{'] = stops['}'] = true;
    return stops;
}

// The order must match the index in needs_decoding, raw plus twice fstring: a raw f-string is 1 +
// 2 = 3, the last table.
constexpr std::array<DecodingStops, 4> kDecodingStops = {decoding_stops(false, false), decoding_stops(true, false),
                                                         decoding_stops(false, true), decoding_stops(true, true)};

}  // namespace

// Errs on the side of true: a lone brace in an f-string or an unknown escape also stops the scan,
// and decoding then yields the same text again.
bool needs_decoding(std::string_view body, bool raw, bool fstring) {
    const DecodingStops& stops = kDecodingStops[(raw ? 1 : 0) + (fstring ? 2 : 0)];
    for (char c : body)
        if (stops[static_cast<unsigned char>(c)]) return true;
    return false;
}

bool decode_string_body(std::string_view body, bool raw, bool bytes, bool fstring, std::string& out,
                        DecodeError& error) {
    out.clear();
    out.reserve(body.size());
    const char* kind = bytes ? "bytesescape" : "unicodeescape";
    std::size_t i = 0;
    std::size_t n = body.size();
    while (i < n) {
        char c = body[i];
        if (bytes && static_cast<unsigned char>(c) >= 128) {
            error = {i, "bytes can only contain ASCII literal characters"};
            return false;
        }
        // Handled before the raw test further down, so raw strings get "\n" line ends too. The
        // pair "\r\n" is eaten as one line end.
        if (c == '\r') {
            out.push_back('\n');
            i += (i + 1 < n && body[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        if (fstring && (c == '{' || c == '}') && i + 1 < n && body[i + 1] == c) {
            out.push_back(c);
            i += 2;
            continue;
        }
        if (c != '\\' || raw) {
            out.push_back(c);
            ++i;
            continue;
        }
        // A backslash as the last byte has nothing to escape and is kept; without this test the
        // next line would read past the body.
        if (i + 1 >= n) {
            out.push_back('\\');
            ++i;
            continue;
        }
        char e = body[i + 1];
        // Keeps the offset of the backslash for error messages, since i moves past the escape
        // letter before the digits are read.
        std::size_t start = i;
        i += 2;
        switch (e) {
            case '\n': break;
            case '\r':
                // A backslash before "\r\n" continues the line, so both bytes are dropped and
                // nothing is written.
                if (i < n && body[i] == '\n') ++i;
                break;
            case '\\': out.push_back('\\'); break;
            case '\'': out.push_back('\''); break;
            case '"': out.push_back('"'); break;
            case 'a': out.push_back('\a'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'v': out.push_back('\v'); break;
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7': {
                // Takes up to three octal digits. For \101 the value goes 1, 8, 65, which is "A".
                // \777 gives 511: in bytes it is cut to 255, in text it becomes U+01FF.
                unsigned value = static_cast<unsigned>(e - '0');
                for (int k = 0; k < 2 && i < n && body[i] >= '0' && body[i] <= '7'; ++k, ++i) {
                    value = value * 8 + static_cast<unsigned>(body[i] - '0');
                }
                if (bytes) {
                    out.push_back(static_cast<char>(value & 0xFF));
                } else {
                    append_utf8(out, value);
                }
                break;
            }
            case 'x':
            case 'u':
            case 'U': {
                if (bytes && e != 'x') {
                    out.push_back('\\');
                    out.push_back(e);
                    break;
                }
                int digits = e == 'x' ? 2 : e == 'u' ? 4 : 8;
                char32_t value = 0;
                for (int k = 0; k < digits; ++k) {
                    // The end of the body counts as a bad digit, so \x4 at the end and \x4g fail
                    // in the same way. Both name positions 0-2 when the backslash is at 0.
                    int d = i + static_cast<std::size_t>(k) < n ? hex_digit(body[i + static_cast<std::size_t>(k)]) : -1;
                    if (d < 0) {
                        error = {start, fmt::format("(unicode error) '{}' codec can't decode bytes in position {}-{}: "
                                                    "truncated \\{}{} escape",
                                                    kind, start, i + static_cast<std::size_t>(k) - 1, e,
                                                    std::string(static_cast<std::size_t>(digits), 'X'))};
                        return false;
                    }
                    // Eight hex digits are 32 bits, so the value cannot overflow before the range
                    // check below.
                    value = value * 16 + static_cast<char32_t>(d);
                }
                i += static_cast<std::size_t>(digits);
                if (bytes) {
                    out.push_back(static_cast<char>(value));
                } else if (value > 0x10FFFF) {
                    error = {start, fmt::format("(unicode error) 'unicodeescape' codec can't decode bytes in position "
                                                "{}-{}: illegal Unicode character",
                                                start, i - 1)};
                    return false;
                } else {
                    append_utf8(out, value);
                }
                break;
            }
            case 'N': {
                if (bytes) {
                    out.push_back('\\');
                    out.push_back('N');
                    break;
                }
                std::size_t close = i < n && body[i] == '{' ? body.find('}', i) : std::string_view::npos;
                std::optional<char32_t> value;
                // An empty name, as in \N{}, skips the lookup and is reported as an unknown name,
                // since its closing brace was found.
                if (close != std::string_view::npos && close > i + 1)
                    value = char_from_name(body.substr(i + 1, close - i - 1));
                if (!value) {
                    error = {
                        start,
                        fmt::format("(unicode error) 'unicodeescape' codec can't decode bytes in position {}-{}: {}",
                                    start, close == std::string_view::npos ? n - 1 : close,
                                    close == std::string_view::npos ? "malformed \\N character escape"
                                                                    : "unknown Unicode character name")};
                    return false;
                }
                append_utf8(out, *value);
                i = close + 1;
                break;
            }
            default:
                // An unknown escape keeps its backslash (Python only warns).
                out.push_back('\\');
                if (fstring && (e == '{' || e == '}')) {
                    // Steps back onto the brace so that the main loop sees it and can join a
                    // doubled pair: \{{ comes out as \{.
                    --i;
                } else {
                    out.push_back(e);
                }
                break;
        }
    }
    return true;
}

std::string integer_decimal(std::string_view literal) {
    unsigned base = 10;
    std::size_t i = 0;
    if (literal.size() > 1 && literal[0] == '0') {
        // Setting this bit lowers the letter, so 0X and 0x are alike. A second character that is a
        // digit or an underscore matches none of the three and leaves base 10.
        char p = static_cast<char>(literal[1] | 0x20);
        if (p == 'x') base = 16;
        if (p == 'o') base = 8;
        if (p == 'b') base = 2;
        if (base != 10) i = 2;
    }
    if (base == 10) {
        std::string digits;
        for (char c : literal.substr(i)) {
            if (c != '_') digits.push_back(c);
        }
        std::size_t nz = digits.find_first_not_of('0');
        return nz == std::string::npos ? std::string("0") : digits.substr(nz);
    }
    // Little-endian limbs of 10^9.
    std::vector<std::uint32_t> limbs{0};
    // Each digit multiplies the whole number by the base and adds itself, starting at the lowest
    // limb. For 0xFF the one limb goes 15, then 15 * 16 + 15 = 255. With base 16 at most, v stays
    // below 16 * 10^9, so the carry is below 16 and one new limb is enough.
    for (; i < literal.size(); ++i) {
        char c = literal[i];
        if (c == '_') continue;
        std::uint64_t carry = static_cast<std::uint64_t>(hex_digit(c));
        for (auto& limb : limbs) {
            std::uint64_t v = static_cast<std::uint64_t>(limb) * base + carry;
            limb = static_cast<std::uint32_t>(v % 1000000000u);
            carry = v / 1000000000u;
        }
        if (carry != 0) limbs.push_back(static_cast<std::uint32_t>(carry));
    }
    std::string out = fmt::format("{}", limbs.back());
    // Lower limbs need their leading zeros: limbs 5 and 1 print as 1000000005, not 15.
    for (std::size_t k = limbs.size() - 1; k-- > 0;) out += fmt::format("{:09}", limbs[k]);
    return out;
}

double float_value(std::string_view literal) {
    char buffer[128];
    std::string heap;
    std::size_t n = 0;
    // Short literals are copied to the stack to avoid an allocation. Skipping characters only
    // shortens the text, so n stays inside the buffer.
    bool fits = literal.size() < sizeof buffer;
    if (!fits) heap.reserve(literal.size());
    for (char c : literal) {
        if (c == '_' || c == 'j' || c == 'J') continue;
        if (fits) {
            buffer[n++] = c;
        } else {
            heap.push_back(c);
        }
    }
    const char* begin = fits ? buffer : heap.data();
    const char* end = fits ? buffer + n : heap.data() + heap.size();
    double value = 0;
    auto result = std::from_chars(begin, end, value);
    // from_chars leaves value unchanged when the result is out of range, so strtod is asked
    // instead. It needs a terminated string, hence the copy.
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity and underflow a subnormal or zero, as in Python.
        std::string owned(begin, end);
        value = std::strtod(owned.c_str(), nullptr);
    }
    return value;
}

}  // namespace quorv::python::syntax
