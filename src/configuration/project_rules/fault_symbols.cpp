/*
 * Turns a fault's position into the symbol names that exceptions are matched against. For Python
 * the supplied lookup answers directly. For web sources the line and column become a byte offset,
 * and the shortest declaration span around it gives the names. An empty result means that no
 * symbol can be tied to the fault.
 */
#include "configuration/project_rules/fault_symbols.hpp"

#include <algorithm>

namespace quorv::configuration {

namespace {

struct Candidate {
    std::size_t length = 0;
    // Points into the script's declarations and owns nothing.
    const std::vector<std::string>* names = nullptr;
};

bool innermost_first(const Candidate& left, const Candidate& right) {
    if (left.length != right.length) return left.length < right.length;
    return *left.names < *right.names;
}

std::optional<std::size_t> fault_offset(std::string_view text, std::span<const std::size_t> line_starts,
                                        const model::Fault& fault) {
    if (!fault.line || *fault.line < 1 || *fault.line > line_starts.size()) return std::nullopt;
    const std::size_t offset = line_starts[*fault.line - 1] + fault.column.value_or(0);
    // A column past the end of the text is held at the text's size.
    return std::min(offset, text.size());
}

}  // namespace

std::vector<std::string> python_fault_symbols(const python::PythonModuleFacts& facts, const model::Fault& fault,
                                              const PythonSymbolLookup& lookup) {
    // A missing column is read as 0, but without a line or a lookup there is no position to ask
    // about.
    if (!fault.line || !lookup) return {};
    auto symbol = lookup(facts, *fault.line, fault.column.value_or(0));
    if (!symbol) return {};
    return {std::move(*symbol)};
}

std::vector<std::string> declaration_fault_symbols(const ScriptDeclarations& script,
                                                   std::span<const std::size_t> line_starts,
                                                   const model::Fault& fault) {
    const auto offset = fault_offset(script.text, line_starts, fault);
    if (!offset) return {};
    std::vector<Candidate> candidates;
    for (const DeclarationSpan& declaration : script.declarations) {
        // The end is excluded, so where one declaration ends and the next begins, the offset
        // belongs only to the second.
        if (declaration.start <= *offset && *offset < declaration.end) {
            candidates.push_back({declaration.end - declaration.start, &declaration.names});
        }
    }
    if (candidates.empty()) return {};
    std::ranges::sort(candidates, innermost_first);
    const Candidate& innermost = candidates.front();
    // With spans 10 to 50 and 20 to 30, offset 25 takes the names of the second. If the two
    // shortest are equally long but named differently, neither is chosen.
    if (candidates.size() > 1 && candidates[1].length == innermost.length && *candidates[1].names != *innermost.names) {
        return {};
    }
    return *innermost.names;
}

}  // namespace quorv::configuration
