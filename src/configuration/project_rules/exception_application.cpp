/*
 * Removes the faults that configured exceptions cover, then fails if an exception that could have
 * matched did not. Exceptions are indexed by rule and path, each fault's path is brought into the
 * same form, and the first covering exception leaves its key in a set of used keys. The stale
 * check reads that set, so it has to run after the last fault. Index and keys hold views and
 * pointers into the configuration's exceptions, which must stay in place throughout.
 */
#include "configuration/project_rules/exception_application.hpp"

#include <algorithm>
#include <compare>
#include <map>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "python/syntax/python_parse.hpp"
#include "repository_io/relative_path.hpp"
#include "support/unicode.hpp"

namespace quorv::configuration {

namespace {

namespace fs = std::filesystem;

// One exception entry, or one of its symbols.
struct ExceptionKey {
    // The views point into a configured exception. An exception without symbols has no `symbol`,
    // so its key differs from that of any symbol in the same file.
    std::string_view rule;
    std::string_view path;
    std::optional<std::string_view> symbol;

    // The ordering is what lets these keys live in a std::set.
    friend auto operator<=>(const ExceptionKey&, const ExceptionKey&) = default;
};

using ExceptionIndex = std::map<std::pair<std::string_view, std::string_view>, std::vector<const RuleException*>>;

// Exceptions with the same rule and path stay in configured order within their vector, and
// covering_key depends on that order.
ExceptionIndex index_by_rule_and_path(const std::vector<RuleException>& exceptions) {
    ExceptionIndex index;
    for (const RuleException& exception : exceptions) index[{exception.rule, exception.path}].push_back(&exception);
    return index;
}

// The symbols of fault positions, with each web source's line offsets
// computed once.
class FaultSymbolResolver {
public:
    FaultSymbolResolver(std::span<const ExceptionSourceFile> sources, const PythonSymbolLookup& lookup)
        : lookup_(lookup) {
        // Keys are views of each source's own path, so the sources must outlive the resolver. If
        // two sources share a path, emplace keeps the first.
        for (const ExceptionSourceFile& source : sources) sources_.emplace(source.repository_path, &source);
    }

    std::vector<std::string> symbols(std::string_view path, const model::Fault& fault) {
        auto found = sources_.find(path);
        if (found == sources_.end()) return {};
        const ExceptionSourceFile& source = *found->second;
        if (const auto* python = std::get_if<python::PythonModuleFactsHandle>(&source.analysis)) {
            // A null module handle gives no symbols, so only an exception without symbols can
            // cover the fault.
            return *python ? python_fault_symbols(**python, fault, lookup_) : std::vector<std::string>{};
        }
        if (const auto* script = std::get_if<ScriptDeclarations>(&source.analysis)) {
            // Offsets are worked out at the first fault that needs them and reused for later
            // faults in the same source, keyed by its address.
            auto [starts, inserted] = line_starts_.try_emplace(&source);
            if (inserted) starts->second = python::syntax::line_starts(script->text);
            return declaration_fault_symbols(*script, starts->second, fault);
        }
        return {};
    }

private:
    const PythonSymbolLookup& lookup_;
    std::unordered_map<std::string_view, const ExceptionSourceFile*> sources_;
    std::unordered_map<const ExceptionSourceFile*, std::vector<std::size_t>> line_starts_;
};

// The key of the first exception, in configured order, that covers the fault.
std::optional<ExceptionKey> covering_key(const std::vector<const RuleException*>& exceptions, const model::Fault& fault,
                                         std::string_view path, FaultSymbolResolver& resolver) {
    std::optional<std::vector<std::string>> fault_symbols;
    for (const RuleException* exception : exceptions) {
        // An exception without symbols covers the whole file, so the fault's position is not
        // needed. Listed first, it takes each fault of that rule and path, and later exceptions
        // for the same pair are never marked as used.
        if (exception->symbols.empty()) return ExceptionKey{exception->rule, exception->path, std::nullopt};
        // Resolved at most once per fault, and only when an exception with symbols is reached.
        if (!fault_symbols) fault_symbols = resolver.symbols(path, fault);
        for (const std::string& symbol : exception->symbols) {
            if (std::ranges::find(*fault_symbols, symbol) != fault_symbols->end()) {
                // The key takes the exception's own string and not the equal one in
                // `fault_symbols`, which is destroyed on return.
                return ExceptionKey{exception->rule, exception->path, symbol};
            }
        }
    }
    return std::nullopt;
}

std::string stale_exception_error(const RuleException& exception, std::optional<std::string_view> symbol) {
    return fmt::format("Rule exception no longer matches a fault: {} {}{}. Remove it or update its scope. Reason: {}",
                       exception.rule, exception.path, symbol ? fmt::format("::{}", *symbol) : std::string(),
                       exception.reason);
}

// An exception can be called stale only if its rule was selected and its file was evaluated.
// Without `evaluated_paths` the run was not narrowed, and the rule alone decides.
bool may_go_stale(const RuleException& exception, const RuleExceptionInput& input) {
    if (!input.selected_codes.contains(exception.rule)) return false;
    return !input.evaluated_paths || input.evaluated_paths->contains(exception.path);
}

support::Status check_stale_exceptions(const std::vector<RuleException>& exceptions, const RuleExceptionInput& input,
                                       const std::set<ExceptionKey>& used) {
    if (input.selected_codes.empty()) return {};
    for (const RuleException& exception : exceptions) {
        if (!may_go_stale(exception, input)) continue;
        if (exception.symbols.empty()) {
            if (!used.contains({exception.rule, exception.path, std::nullopt})) {
                return support::fail(stale_exception_error(exception, std::nullopt));
            }
            continue;
        }
        // Each symbol has to earn its place. With symbols "load" and "save" and faults only in
        // "load", the check fails and names "save".
        for (const std::string& symbol : exception.symbols) {
            if (!used.contains({exception.rule, exception.path, symbol})) {
                return support::fail(stale_exception_error(exception, symbol));
            }
        }
    }
    return {};
}

}  // namespace

std::string normalized_fault_path(std::string_view fault_path, const fs::path& repository_root) {
    std::string text(fault_path);
    const fs::path path(text);
    if (path.is_absolute()) {
        // An absolute path for which no relative form is returned keeps its text and only loses
        // its leading slashes below.
        if (auto relative = repository_io::relative_path_text(path, repository_root)) text = std::move(*relative);
    }
    text = support::unicode::to_valid_utf8(text);
    std::ranges::replace(text, '\\', '/');
    // Under the root "/repo", "/repo/src/a.py" becomes "src/a.py", and a relative "\src\a.py" ends
    // up the same. A text of slashes alone becomes empty.
    const std::size_t first_kept = text.find_first_not_of('/');
    text.erase(0, first_kept == std::string::npos ? text.size() : first_kept);
    return text;
}

support::Result<RuleExceptionOutcome> apply_rule_exceptions(RuleExceptionInput input,
                                                            const Configuration& configuration) {
    const std::vector<RuleException>& exceptions = configuration.rule_exceptions;
    // Without exceptions the faults are handed back as they came, with no path work and no stale
    // check.
    if (exceptions.empty()) return RuleExceptionOutcome{std::move(input.faults), 0};

    const ExceptionIndex index = index_by_rule_and_path(exceptions);
    FaultSymbolResolver resolver(input.sources, input.symbol_at_position);
    std::set<ExceptionKey> used;
    RuleExceptionOutcome outcome;
    for (model::Fault& fault : input.faults) {
        const std::string path = normalized_fault_path(fault.path, input.repository_root);
        auto candidates = index.find({fault.code, path});
        std::optional<ExceptionKey> key;
        if (candidates != index.end()) key = covering_key(candidates->second, fault, path, resolver);
        if (key) {
            used.insert(*key);
        } else {
            // The fault is moved only after its code, path and position have been read. Kept
            // faults stay in analysis order.
            outcome.kept.push_back(std::move(fault));
        }
    }
    // A stale exception fails the whole call, so the faults collected in `outcome` are not
    // returned.
    if (auto status = check_stale_exceptions(exceptions, input, used); !status) {
        return std::unexpected(std::move(status.error()));
    }
    // Counts keys and not faults: three faults under one exception without symbols count as 1.
    outcome.applied_exceptions = used.size();
    return outcome;
}

}  // namespace quorv::configuration
