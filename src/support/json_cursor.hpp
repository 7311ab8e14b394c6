#pragma once

// A pull reader over JSON text: records read their fields straight from the
// text, in document order, without building a value tree. It accepts what
// `parse` accepts and words its errors the same way, "{problem} at line L
// column C"; keys and strings must be valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace quorv::support::json {

enum class Token { Null, Bool, Number, String, Array, Object };

class Cursor {
public:
    explicit Cursor(std::string_view text, ReadOptions options = {});

    // The kind of the next value; fails at the end of the text or on a byte
    // that starts no value.
    Result<Token> peek();

    // Containers. `next_element` is called before every element and answers
    // false once the closing bracket is read; `next_key` reads the key and its
    // colon and answers nothing once the closing brace is read.
    Status begin_array();
    Result<bool> next_element();
    Status begin_object();
    Result<std::optional<std::string>> next_key();

    // Scalars; a value of another kind fails as an invalid type naming
    // `expected`, an integer outside [min, max] as an invalid value.
    Result<std::string> read_string(std::string_view expected);
    Result<bool> read_bool(std::string_view expected);
    Result<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view expected);
    Result<std::int64_t> read_signed(std::int64_t min, std::int64_t max, std::string_view expected);
    // Consumes a null and answers true, or answers false and consumes nothing.
    Result<bool> skip_null();

    // The next number as a value: unsigned, signed or, beyond 64 bits or
    // with a fraction or exponent, a float.
    Result<Value> read_number_value();

    Status skip_value();
    // Skips the value by its quotes and brackets alone, for a container whose
    // text is read later, or never, by a reader that checks its grammar then.
    // The depth limit still holds.
    Status skip_value_unread();
    // Only white space may follow the last value.
    Status finish();

    // The byte offset reached in the text and the number of open containers,
    // for readers that take a value's text whole.
    std::size_t offset() const { return pos_; }
    std::size_t depth() const { return open_.size(); }
    const ReadOptions& options() const { return options_; }

    // `problem` at the current position.
    std::unexpected<std::string> error(std::string_view problem) const;
    // Reads past a scalar (a container stays unread) and fails with
    // "invalid type: {that value}, expected {expected}".
    std::unexpected<std::string> invalid_type(std::string_view expected);

private:
    struct Number {
        enum class Form { Unsigned, Signed, Float } form = Form::Unsigned;
        std::uint64_t unsigned_value = 0;
        std::int64_t signed_value = 0;
        double float_value = 0;
    };

    std::string_view text_;
    ReadOptions options_;
    std::size_t pos_ = 0;
    // One flag per open container: true until its first element or key.
    std::vector<bool> open_;

    bool at_end() const { return pos_ >= text_.size(); }
    char current() const { return text_[pos_]; }
    void skip_white_space();
    std::unexpected<std::string> error_at_next(std::string_view problem) const;

    Status open_container(char bracket);
    Result<bool> advance_in_container(char closing, std::string_view eof_problem);
    Status expect_literal(std::string_view word);
    Result<Number> read_number();
    Result<std::string> read_string_body();
    Result<unsigned> read_hex4();
    std::size_t utf8_sequence_length() const;
    // Bytes from the cursor to the closing quote (or the end): no decoded
    // body is longer.
    std::size_t raw_string_length() const;
    std::string describe_number(const Number& number) const;
};

}  // namespace quorv::support::json
