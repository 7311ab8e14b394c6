#pragma once
// Decoding of Python literal values: string and bytes escapes, integers of any
// size as decimal text, floats and imaginary numbers.

#include <optional>
#include <string>
#include <string_view>

namespace quorv::python::syntax {

struct DecodeError {
    std::size_t offset = 0;  // within the decoded body
    std::string message;
};

// Decodes the body of a string literal (between the quotes). Line ends
// "\r\n" and "\r" become "\n". For bytes, the body must be ASCII. In an
// f-string literal (`fstring`), doubled braces stand for one brace.
// Returns false with `error` set on an invalid escape.
bool decode_string_body(std::string_view body, bool raw, bool bytes, bool fstring, std::string& out,
                        DecodeError& error);

// True when decoding would change the body (escapes, CR, doubled braces).
bool needs_decoding(std::string_view body, bool raw, bool fstring);

// The decimal digits of an integer literal (prefixes, underscores allowed).
std::string integer_decimal(std::string_view literal);

// The value of a float literal, or of an imaginary literal without its "j".
double float_value(std::string_view literal);

}  // namespace quorv::python::syntax
