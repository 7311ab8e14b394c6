/*
 * Reads Python source as lines, brackets and indentation instead of parsing it. split_lines yields
 * views that the other line scans index by number, so the source text must outlive them, while the
 * functions that return strings build copies. A definition is found by bracket balance, a closing
 * colon and the indentation of its body; its decorators are found by walking upward from its first
 * line. Beside the scans stand helpers that turn paths and imports into dotted module names and
 * that build findings.
 */
#include "python_rules/dagster/dagster_scan.hpp"

#include <algorithm>

#include "support/unicode.hpp"

namespace quorv::python_rules::dagster {
namespace {

// Length of the white space code point at `offset`, or 0.
std::size_t space_length_at(std::string_view text, std::size_t offset) {
    // `offset` must lie inside the text. ASCII is answered without decoding: the space and the
    // range from tab to carriage return. Other bytes are decoded, and the distance the decoder
    // moved is the length.
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80) return (byte == ' ' || (byte >= '\t' && byte <= '\r')) ? 1 : 0;
    std::size_t next = offset;
    const char32_t code_point = support::unicode::next_code_point(text, next);
    return support::unicode::is_white_space(code_point) ? next - offset : 0;
}

// Opening brackets count +1 and closing ones -1; `braces` includes "{}".
int bracket_count(std::string_view line, bool braces) {
    // The result is a net count, so `f(a[0]` gives 1 and a line holding just `)` gives -1. Callers
    // add it up over several lines to learn whether a bracket is still open.
    int count = 0;
    for (char c : line) {
        if (c == '(' || c == '[' || (braces && c == '{')) ++count;
        if (c == ')' || c == ']' || (braces && c == '}')) --count;
    }
    return count;
}

bool ends_header(std::string_view line) { return trim_text_end(line).ends_with(':'); }

// `trimmed` must start with "@". The cut at "(" comes before the search for the last dot, or a dot
// inside the arguments would win: `@dg.asset(key="a.b")` becomes `dg.asset` and then `asset`.
std::string decorator_name_of(std::string_view trimmed) {
    std::string_view name = trimmed.substr(1);
    name = name.substr(0, name.find('('));
    if (auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(dot + 1);
    return std::string(name);
}

bool is_name_part(std::string_view part) {
    return !part.empty() && std::ranges::all_of(part, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// The text between the first "(" and its matching ")"; to the end when the
// list is never closed.
std::string_view parameter_text(std::string_view signature) {
    const std::size_t open = signature.find('(');
    if (open == std::string_view::npos) return {};
    // Depth counts brackets opened inside the list. In `f(a=(1, 2), b)` the first ")" brings it
    // from 1 back to 0, and the second, met at depth 0, ends the list.
    int depth = 0;
    for (std::size_t index = open + 1; index < signature.size(); ++index) {
        const char c = signature[index];
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ']' || c == '}') --depth;
        if (c == ')') {
            if (depth == 0) return signature.substr(open + 1, index - open - 1);
            --depth;
        }
    }
    return signature.substr(open + 1);
}

}  // namespace

Lines split_lines(std::string_view text) {
    Lines lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Text after the last line break is taken as it stands, so a "\r" at its end stays.
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string_view line_at(const Lines& lines, std::uint32_t line) {
    if (line == 0 || line > lines.size()) return {};
    return lines[line - 1];
}

std::size_t indentation_of(std::string_view line) {
    std::size_t offset = 0;
    while (offset < line.size()) {
        const std::size_t length = space_length_at(line, offset);
        if (length == 0) break;
        offset += length;
    }
    return offset;
}

// White space may take several bytes, so the text is decoded from the front instead of being cut
// bytewise from the back. `end` moves past each code point that is not white space; inner spaces
// are kept, and a blank text leaves it at 0.
std::string_view trim_text_end(std::string_view text) {
    std::size_t offset = 0;
    std::size_t end = 0;
    while (offset < text.size()) {
        const std::size_t length = space_length_at(text, offset);
        if (length != 0) {
            offset += length;
            continue;
        }
        std::size_t next = offset;
        support::unicode::next_code_point(text, next);
        offset = next;
        end = next;
    }
    return text.substr(0, end);
}

std::string_view trim_text(std::string_view text) { return trim_text_end(text.substr(indentation_of(text))); }

std::vector<std::string> decorator_names_above(const Lines& lines, std::uint32_t line) {
    std::vector<std::string> names;
    if (line <= 1) return names;
    // `balance` counts closing brackets whose openers have not been reached yet. For a decorator
    // spread over the lines `@asset(`, `name="a",` and `)`, the scan meets `)` first and rises to
    // 1, stays at 1 on the argument, and returns to 0 on the line with "@", which is then
    // recorded.
    int balance = 0;
    // The scan runs upward, so closing brackets are met before their openers.
    for (std::size_t number = line - 1; number >= 1; --number) {
        const std::string_view trimmed = trim_text(line_at(lines, static_cast<std::uint32_t>(number)));
        // Blank lines are passed over before the balance test below, which would otherwise end the
        // scan on them.
        if (trimmed.empty()) continue;
        balance -= bracket_count(trimmed, true);
        if (trimmed.starts_with('@') && balance <= 0) {
            names.push_back(decorator_name_of(trimmed));
            balance = 0;
            continue;
        }
        // A balanced line that is no decorator belongs to something else, such as the statement
        // before, and ends the stack.
        if (balance <= 0) break;
    }
    return names;
}

// The names are compared after being shortened, so `@asset` and `@dg.asset(...)` both match
// "asset".
bool has_decorator_named(const Lines& lines, std::uint32_t line, std::span<const std::string_view> names) {
    const std::vector<std::string> found = decorator_names_above(lines, line);
    return std::ranges::any_of(found, [&](const std::string& name) {
        return std::ranges::find(names, std::string_view(name)) != names.end();
    });
}

std::string definition_text(const Lines& lines, std::uint32_t line) {
    if (line == 0 || line > lines.size()) return {};
    const std::size_t indentation = indentation_of(lines[line - 1]);
    std::size_t index = line - 1;
    std::string text;
    // Adds a line and moves on. The line break goes in front of each line but the first, so the
    // text does not end in an extra one. Both loops share `index`, so the body starts where the
    // header stopped.
    auto include = [&](std::string_view included) {
        if (index != line - 1) text += '\n';
        text += included;
        ++index;
    };
    int unclosed = 0;
    while (index < lines.size()) {
        const std::string_view header = lines[index];
        // The count is held at 0 or above, so a surplus closing bracket cannot hide an opening one
        // on a later line.
        unclosed = std::max(0, unclosed + bracket_count(header, true));
        include(header);
        // A colon at the end of a line inside open brackets does not end the header, as the
        // parameter list is still running.
        if (unclosed == 0 && ends_header(header)) break;
    }
    while (index < lines.size()) {
        const std::string_view body = lines[index];
        // Blank lines are kept whatever their indentation. For a definition indented by 4, a line
        // at 8 belongs to the body, and the first line with text at 4 or less ends it.
        if (!trim_text(body).empty() && indentation_of(body) <= indentation) break;
        include(body);
    }
    return text;
}

std::string signature_text(const Lines& lines, std::uint32_t line) {
    std::string text;
    if (line == 0) return text;
    int count = 0;
    for (std::size_t index = line - 1; index < lines.size(); ++index) {
        const std::string_view piece = lines[index];
        text += trim_text(piece);
        count += bracket_count(piece, false);
        // A colon counts once the brackets are closed. For the lines `def f(`, `a: int,` and `) ->
        // int:`, the colon of the annotation is passed over at count 1, and the last line stops
        // the scan at count 0.
        if (count <= 0 && piece.find(':') != std::string_view::npos) break;
    }
    return text;
}

std::vector<std::string> asset_callback_parameters(const Lines& lines, std::uint32_t line) {
    std::vector<std::string> names;
    // Held in a named string because the views below point into it.
    const std::string signature = signature_text(lines, line);
    std::string_view parameters = parameter_text(signature);
    // The bare star and a star-parameter both end the positional part.
    parameters = parameters.substr(0, parameters.find('*'));
    std::size_t start = 0;
    // Running up to and including the size lets the last piece, which has no comma after it, be
    // handled like the others. For `(context, a: int, *, b)` the pieces are `context`, `a: int`
    // and a blank one, giving `context` and `a`.
    while (start <= parameters.size()) {
        std::size_t comma = parameters.find(',', start);
        if (comma == std::string_view::npos) comma = parameters.size();
        const std::string_view piece = trim_text(parameters.substr(start, comma - start));
        start = comma + 1;
        if (piece.empty() || piece == "/") continue;
        // The name ends at the first ":" or "=", whichever comes first, so annotation and default
        // are both dropped.
        const std::string_view name = trim_text(piece.substr(0, piece.find_first_of(":=")));
        if (name == "self" || name == "cls") continue;
        names.emplace_back(name);
    }
    return names;
}

std::vector<QuotedString> quoted_strings(std::string_view text) {
    std::vector<QuotedString> strings;
    std::size_t index = 0;
    while (index < text.size()) {
        const char quote = text[index];
        if (quote != '"' && quote != '\'') {
            ++index;
            continue;
        }
        std::size_t end = index + 1;
        while (end < text.size() && text[end] != quote) end += text[end] == '\\' ? 2 : 1;
        // A lone backslash at the very end skipped past the text.
        if (end > text.size()) break;
        // A literal that is never closed keeps the rest of the text as its contents. Triple quotes
        // are not treated as one mark: `"""x"""` yields an empty string, `x` and another empty
        // string.
        strings.push_back({index, text.substr(index + 1, end - index - 1)});
        index = end + 1;
    }
    return strings;
}

bool is_module_reference_string(std::string_view text, std::string_view package) {
    // The size test guards the read of the character after the package. That character must be a
    // dot, so with package `app`, `app.jobs` goes on while `apple.jobs` is refused.
    if (!text.starts_with(package) || text.size() <= package.size() || text[package.size()] != '.') return false;
    std::size_t start = 0;
    // Including the end position makes a trailing dot yield one last empty part, so `app.` is
    // refused.
    while (start <= text.size()) {
        std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) dot = text.size();
        if (!is_name_part(text.substr(start, dot - start))) return false;
        start = dot + 1;
    }
    return true;
}

std::string unit_module_name(const NativeRuleContext& context) {
    std::vector<std::string> parts;
    parts.reserve(context.relative_parts.size() + 1);
    parts.push_back(context.source_root_name);
    parts.insert(parts.end(), context.relative_parts.begin(), context.relative_parts.end());
    // The source root name was added first, so there is a last part even when the unit has no
    // relative parts.
    std::string& last = parts.back();
    if (last.size() > 2 && last.ends_with(".py")) last.resize(last.size() - 3);
    // The package file stands for its directory: root `app` with `defs/__init__.py` gives
    // `app.defs`.
    if (last == "__init__") parts.pop_back();
    return join_parts(parts, ".");
}

std::vector<std::string> imported_module_names(std::span<const std::string> module_parts,
                                               std::span<const std::string> written_names, bool is_from) {
    if (is_from) return {join_parts(module_parts, ".")};
    return {written_names.begin(), written_names.end()};
}

std::string_view directory_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// A file named just ".py" gives an empty stem, so callers must be ready for one.
std::string_view file_stem(std::string_view file_name) {
    while (file_name.ends_with(".py")) file_name.remove_suffix(3);
    return file_name;
}

NativeFinding new_coded_finding(std::string_view code, std::uint32_t line, std::uint32_t column) {
    return new_native_finding(code, line, column);
}

NativeFinding new_path_finding(std::string_view code, std::optional<std::string> path) {
    NativeFinding finding = new_native_finding(code, 1, 0);
    finding.path = std::move(path);
    return finding;
}

bool path_equals_or_within(const std::filesystem::path& path, const std::filesystem::path& base) {
    // Comparing components instead of characters keeps `a/bc` out of `a/b`. The paths are taken as
    // written, and the file system is not asked.
    auto base_end = std::mismatch(base.begin(), base.end(), path.begin(), path.end()).first;
    return base_end == base.end();
}

std::optional<std::filesystem::path> dir_entry_path(const DirectoryListingEntry& entry) {
    // An entry that could not be read gives no path, and its error code is dropped here.
    if (!entry) return std::nullopt;
    return entry->path();
}

}  // namespace quorv::python_rules::dagster
