/*
 * Checks each configured exception against the files on disk, in configured order, and stops at
 * the first that fails. The file must exist. If the exception lists symbols, the file is read and
 * turned into a table of declaration counts, by the Python parser or by the supplied web reader
 * depending on the target's analyzer. Each listed symbol must then have a count of exactly one.
 */
#include "configuration/project_rules/exception_validation.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "model/analyzer.hpp"
#include "platform/os_error.hpp"
#include "python/syntax/python_parse.hpp"
#include "support/unicode.hpp"

namespace quorv::configuration {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 8> kScriptEndings = {".ts", ".tsx", ".mts", ".cts",
                                                            ".js", ".jsx", ".mjs", ".cjs"};

std::string inspect_error(const fs::path& file, std::string_view detail) {
    return fmt::format("Could not inspect rule exception path {}: {}", file.string(), detail);
}

// Reads until `read` returns 0, so a short read is not taken for the end. A failure part way
// returns an error and no partial content.
support::Result<std::string> read_file_bytes(const fs::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return support::fail(inspect_error(file, platform::os_error_text(errno)));
    std::string bytes;
    std::array<char, 65536> buffer;
    while (true) {
        const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
        if (count == 0) break;
        if (count < 0) {
            // A signal interrupted the call before it read anything, so it is simply repeated.
            if (errno == EINTR) continue;
            // Saved first because `close` may overwrite errno.
            const int error = errno;
            ::close(descriptor);
            return support::fail(inspect_error(file, platform::os_error_text(error)));
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return bytes;
}

// A TypeScript or JavaScript file name, declaration files included; a name
// that is not valid UTF-8 is none.
bool is_script_file_name(const fs::path& file) {
    const std::string name = file.filename().string();
    if (name.empty() || !support::unicode::is_valid_utf8(name)) return false;
    for (std::string_view ending : kScriptEndings) {
        // Matching the end of the name also accepts declaration files: "api.d.ts" ends with ".ts".
        if (std::string_view(name).ends_with(ending)) return true;
    }
    return false;
}

// The bytes go through to_valid_utf8 before parsing. A syntax error makes the exception fail,
// since its symbols cannot be counted.
support::Result<SymbolCounts> python_symbol_table(const fs::path& file, const std::string& bytes) {
    const std::string text = support::unicode::to_valid_utf8(bytes);
    auto parsed = python::syntax::parse_python_module(text, {3, 12});
    if (!parsed) return support::fail(inspect_error(file, parsed.error().message));
    return count_python_symbols(parsed->body);
}

support::Result<SymbolCounts> web_symbol_table(const fs::path& file, const std::string& bytes, model::Analyzer analyzer,
                                               const WebDeclarationReader& reader) {
    // The kind of file is settled before the reader is looked at, so an unsupported file gets its
    // own message even when no reader was supplied.
    WebSourceForm form = WebSourceForm::Script;
    if (file.extension() == ".svelte") {
        // Components are accepted only under an analyzer whose descriptor says it handles them.
        if (!model::analyzer_descriptor(analyzer).components) {
            return support::fail(fmt::format("Could not inspect rule exception path {} with analyzer {}.",
                                             file.string(), model::analyzer_name(analyzer)));
        }
        form = WebSourceForm::SvelteComponent;
    } else if (!is_script_file_name(file)) {
        return support::fail(fmt::format("Could not inspect unsupported rule exception path {}.", file.string()));
    }
    // Calling an empty std::function would throw, so a missing reader is turned into an ordinary
    // failure here.
    if (!reader) {
        return support::fail("Rule exception symbols on TypeScript and Svelte files are not supported in this build.");
    }
    auto declarations = reader(file, bytes, form);
    if (!declarations) return support::fail(inspect_error(file, declarations.error()));
    return count_declaration_names(*declarations);
}

support::Result<SymbolCounts> symbol_table(const fs::path& file, model::Analyzer analyzer,
                                           const WebDeclarationReader& reader) {
    auto bytes = read_file_bytes(file);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // The analyzer decides and not the file name: under the Python analyzer a file of any
    // extension is parsed as Python.
    if (analyzer == model::Analyzer::Python) return python_symbol_table(file, *bytes);
    return web_symbol_table(file, *bytes, analyzer, reader);
}

// A count of 0 or no entry means the symbol is missing, and 2 or more means the name does not
// single out one declaration. Only a count of 1 passes.
support::Status check_symbols(const RuleException& exception, const SymbolCounts& table) {
    for (const std::string& symbol : exception.symbols) {
        auto found = table.find(symbol);
        if (found == table.end() || found->second == 0) {
            return support::fail(
                fmt::format("Rule exception symbol does not exist in {}: {}.", exception.path, symbol));
        }
        if (found->second > 1) {
            return support::fail(fmt::format("Rule exception symbol is ambiguous in {}: {}.", exception.path, symbol));
        }
    }
    return {};
}

bool is_existing_regular_file(const fs::path& file) {
    // The error_code overload reports failures without throwing, so a path that cannot be queried
    // counts as not existing. Directories fail too, while a symbolic link is followed to its
    // target.
    std::error_code error;
    return fs::is_regular_file(file, error) && !error;
}

}  // namespace

support::Status validate_rule_exceptions(const Configuration& configuration, const fs::path& repository_root,
                                         const WebDeclarationReader& web_declarations) {
    for (const RuleException& exception : configuration.rule_exceptions) {
        // Every exception path, QFL107's configuration file included, is
        // relative to the repository root: that is where faults are reported.
        const fs::path file = repository_root / exception.path;
        if (!is_existing_regular_file(file)) {
            return support::fail(fmt::format("Rule exception path does not exist: {}.", exception.path));
        }
        // Without symbols the exception covers the whole file, so its existence is enough and the
        // content is not read.
        if (exception.symbols.empty()) continue;
        // The table is built anew for each exception with symbols, even when two of them name the
        // same file.
        auto table = symbol_table(file, configuration.analyzer, web_declarations);
        if (!table) return std::unexpected(std::move(table.error()));
        if (auto status = check_symbols(exception, *table); !status) return status;
    }
    return {};
}

}  // namespace quorv::configuration
