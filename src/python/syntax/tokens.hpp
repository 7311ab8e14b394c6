#pragma once
// Python tokens: the full token list of a source, comments and f-string parts included.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::python::syntax {

enum class TokenKind : std::uint8_t {
    Name,
    Int,
    Float,
    Complex,
    String,  // also bytes literals
    FStringStart,
    FStringMiddle,
    FStringEnd,
    TStringStart,
    TStringMiddle,
    TStringEnd,
    Comment,
    Newline,            // logical newline
    NonLogicalNewline,  // inside brackets, on blank and comment-only lines
    Indent,
    Dedent,
    EndOfFile,
    Error,  // where tokenizing stopped with an error

    // Operators and delimiters.
    Lpar,
    Rpar,
    Lsqb,
    Rsqb,
    Lbrace,
    Rbrace,
    Colon,
    Comma,
    Semi,
    Dot,
    Ellipsis,
    Plus,
    Minus,
    Star,
    Slash,
    Vbar,
    Amper,
    Less,
    Greater,
    Equal,
    Percent,
    EqEqual,
    NotEqual,
    LessEqual,
    GreaterEqual,
    Tilde,
    Circumflex,
    LeftShift,
    RightShift,
    DoubleStar,
    PlusEqual,
    MinEqual,
    StarEqual,
    SlashEqual,
    PercentEqual,
    AmperEqual,
    VbarEqual,
    CircumflexEqual,
    LeftShiftEqual,
    RightShiftEqual,
    DoubleStarEqual,
    DoubleSlash,
    DoubleSlashEqual,
    At,
    AtEqual,
    Rarrow,
    ColonEqual,
    Exclamation,

    // Keywords.
    False,
    None,
    True,
    And,
    As,
    Assert,
    Async,
    Await,
    Break,
    Class,
    Continue,
    Def,
    Del,
    Elif,
    Else,
    Except,
    Finally,
    For,
    From,
    Global,
    If,
    Import,
    In,
    Is,
    Lambda,
    Nonlocal,
    Not,
    Or,
    Pass,
    Raise,
    Return,
    Try,
    While,
    With,
    Yield,

    // Soft keywords: names that are keywords only in some positions.
    Match,
    Case,
    Type,
    Lazy,
};

struct Token {
    TokenKind kind;
    std::uint32_t start;
    std::uint32_t end;
};

inline bool is_keyword(TokenKind kind) { return kind >= TokenKind::False && kind <= TokenKind::Yield; }
inline bool is_soft_keyword(TokenKind kind) { return kind >= TokenKind::Match && kind <= TokenKind::Lazy; }
// A name or a soft keyword: anything that may stand where an identifier does.
inline bool is_name_like(TokenKind kind) { return kind == TokenKind::Name || is_soft_keyword(kind); }
inline bool is_trivia(TokenKind kind) { return kind == TokenKind::Comment || kind == TokenKind::NonLogicalNewline; }

std::string_view token_kind_name(TokenKind kind);

// A use of syntax that some Python versions reject, found while tokenizing or
// parsing; the parse entry keeps those newer than its target version.
enum class Feature : std::uint8_t {
    FStringNestedQuote,     // 3.12: a quote of an enclosing f-string reused inside it
    FStringBackslash,       // 3.12: backslash in an f-string replacement field
    FStringComment,         // 3.12: comment in an f-string replacement field
    FStringNewline,         // 3.12: line break in a single-quoted f-string field
    FStringDeepNesting,     // 3.12: format specs nested more than once
    TypeParameterList,      // 3.12
    TypeAliasStatement,     // 3.12
    TypeParameterDefault,   // 3.13
    TemplateString,         // 3.14
    UnparenthesizedExcept,  // 3.14
};

struct FeatureUse {
    Feature feature;
    std::uint32_t start;
    std::uint32_t end;
};

struct TokenizeError {
    std::uint32_t offset = 0;
    std::string message;
};

struct TokenizeResult {
    std::vector<Token> tokens;  // the full list, ending with EndOfFile or Error
    std::vector<FeatureUse> features;
    bool failed = false;
    TokenizeError error;  // when failed: the first error; tokens end with Error there
};

// Tokenizes UTF-8 Python source. A leading UTF-8 byte-order mark is skipped.
TokenizeResult tokenize(std::string_view source);
// The same into `result`, reusing its storage.
void tokenize_into(std::string_view source, TokenizeResult& result);

}  // namespace quorv::python::syntax
