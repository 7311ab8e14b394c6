/*
 * Checks modules for work done on import, JSON used without decoding, `any` in public contracts
 * and return types that break a naming contract. The checks run in a fixed order and append to the
 * same findings, without passing results to each other. They read the parsed facts, except that
 * the singleton check searches the module text and the `any` check combines facts with spans
 * computed from that text. The naming check depends on the configuration and does nothing when it
 * holds no contracts.
 */
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "web_rules/families/family_table.hpp"
#include "web_rules/source_text.hpp"

namespace quorv::web_rules {
namespace {

// The opening parenthesis ties each word to the end of a class name: `UserStore(` contains
// `Store(`, while `StoreView(` does not.
constexpr std::array<std::string_view, 5> singleton_constructors{"Store(", "State(", "Service(", "Client(", "Manager("};
constexpr std::array<std::string_view, 3> iterator_families{"Iterator", "Iterable", "Generator"};
constexpr std::size_t singleton_window = 300;

bool contains_any(std::string_view text, std::span<const std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [text](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

bool is_name_byte(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '_' || byte == '$' || static_cast<unsigned char>(byte) >= 0x80;
}

bool is_space_byte(char byte) { return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r'; }

// Skips a word and the white space after it; the word must be followed by some.
bool skip_word(std::string_view& text, std::string_view word) {
    // The text changes only on success, so a caller may try a word and go on with the same text
    // when it is absent. Asking for white space after the word keeps a name such as `assertsX`
    // whole.
    if (!text.starts_with(word) || text.size() == word.size() || !is_space_byte(text[word.size()])) return false;
    text.remove_prefix(word.size());
    while (!text.empty() && is_space_byte(text.front())) text.remove_prefix(1);
    return true;
}

// "m is Team" and "asserts m is Team" narrow a boolean answer: a predicate's
// return type as much as "boolean" is.
bool is_type_predicate(std::string_view type) {
    // The result is ignored because `asserts` is optional. `asserts m is Team` becomes `m is
    // Team`, the name `m` is cut off, `is` is skipped and `Team` remains, so it is a predicate.
    // `asserts m` fails, as nothing follows the name.
    skip_word(type, "asserts");
    std::size_t name = 0;
    while (name < type.size() && is_name_byte(type[name])) ++name;
    // A type that does not begin with a name, such as `{ ok: boolean }`, cannot be a predicate.
    if (name == 0) return false;
    type.remove_prefix(name);
    while (!type.empty() && is_space_byte(type.front())) type.remove_prefix(1);
    return skip_word(type, "is") && !type.empty();
}

// Top-level calls of a script module other than runes run on import.
void check_module_calls(const ModuleRuleInput& input, Findings& findings) {
    // A component also carries script facts, but its analysis holds another type, so its calls are
    // left out here.
    if (!std::holds_alternative<const web::WebModuleFacts*>(input.module.analysis)) return;
    for (const web::WebModuleFacts* facts : input.facts) {
        for (const web::WebBindingFact& call : facts->module_calls) {
            if (call.name.starts_with('$')) continue;
            // Text and position both prefer the initializer call when the fact records one, and
            // each falls back to the binding on its own.
            push_located_finding(
                findings, "QWH009", input.module, call.initializer_call_location.value_or(call.location),
                fmt::format("module calls '{}' during import", call.initializer_call.value_or(call.name)));
        }
    }
}

// Only the first exported constant is looked at, within a short window.
void check_exported_singleton(const ModuleRuleInput& input, Findings& findings) {
    // Blanking keeps an `export const` inside a comment or string from matching. The offset found
    // in the blanked text is reported against the module itself, so blanking must keep byte
    // positions unchanged.
    const std::string blanked = blank_comments_and_strings(input.module.text);
    const std::string_view text = blanked;
    const std::size_t start = text.find("export const ");
    if (start == std::string_view::npos) return;
    // The window counts from the `e` of `export`, and substr shortens it at the end of the text.
    // Both `= new ` and the constructor's parenthesis must fall inside these 300 bytes.
    const std::string_view window = text.substr(start, singleton_window);
    const std::size_t construction = window.find("= new ");
    if (construction == std::string_view::npos || !contains_any(window.substr(construction), singleton_constructors))
        return;
    // The position of `= new ` is relative to the window, so the start is added back: in `export
    // const users = new UserStore()` it is 19, which for a start of 40 gives offset 59.
    push_offset_finding(findings, "QWH009", input.module, start + construction,
                        "module constructs an exported singleton during import");
}

void check_json_reads(const ModuleRuleInput& input, Findings& findings) {
    const bool decoding = is_selected(input.context, "QWC101");
    const bool assertion = is_selected(input.context, "QWC102");
    for (const web::WebModuleFacts* facts : input.facts) {
        for (const web::WebJsonReadFact& read : facts->json_reads) {
            // The two facts are tested separately, so a read that is asserted and not decoded
            // gives two findings.
            if (decoding && !read.decoded)
                push_located_finding(findings, "QWC101", input.module, read.location,
                                     "JSON response is used without runtime schema decoding");
            if (assertion && read.asserted)
                push_located_finding(findings, "QWC102", input.module, read.location,
                                     "JSON response type assertion bypasses runtime decoding");
        }
    }
}

// One finding per module, at the earliest any of a public contract.
void check_public_any(const ModuleRuleInput& input, Findings& findings) {
    std::vector<const web::SourceLocation*> anys;
    for (const web::WebModuleFacts* facts : input.facts)
        for (const web::SourceLocation& location : facts->explicit_any_locations) anys.push_back(&location);
    if (anys.empty()) return;
    // The list joins the facts of several scripts, so it is sorted by position first; otherwise
    // the search below could return a later `any` than the earliest one.
    std::stable_sort(anys.begin(), anys.end(), [](const web::SourceLocation* left, const web::SourceLocation* right) {
        return left->start < right->start;
    });
    // The spans are computed from the whole text, so this waits until there is an `any` to test.
    const PublicContractSpans spans(input.module.text);
    const auto found = std::find_if(anys.begin(), anys.end(),
                                    [&](const web::SourceLocation* location) { return spans.covers(location->start); });
    if (found != anys.end())
        push_located_finding(findings, "QWC103", input.module, **found, "public contract exposes explicit any");
}

// A name may match several contracts; one with the asked behavior is enough, and their order does
// not matter.
bool has_behavior(const std::vector<configuration::NamingContract>& contracts, std::string_view name,
                  std::string_view behavior) {
    return std::any_of(contracts.begin(), contracts.end(), [&](const configuration::NamingContract& contract) {
        return contract.behavior == behavior && matches_name_pattern(name, contract.pattern);
    });
}

void check_naming(const ModuleRuleInput& input, Findings& findings) {
    const auto& contracts = input.context.configuration.contracts;
    if (contracts.empty()) return;
    const auto report = [&](std::string_view code, const web::WebFunctionFact& function, std::string message) {
        if (is_selected(input.context, code))
            push_located_finding(findings, code, input.module, function.location, std::move(message));
    };
    for (const web::WebFunctionFact* function : input.functions) {
        // Without a declared return type there is nothing to compare with the name's promise.
        if (!function->return_type) continue;
        const std::string_view name = function->name;
        const std::string_view type = *function->return_type;
        // Types are compared as written, not resolved: `Promise<boolean>` is neither `boolean` nor
        // a predicate and is reported.
        if (has_behavior(contracts, name, "returns-bool") && type != "boolean" && !is_type_predicate(type))
            report("QWN001", *function, fmt::format("predicate '{}' declares return type '{}'", name, type));
        if (has_behavior(contracts, name, "no-return") && type != "void")
            report("QWN002", *function, fmt::format("validator '{}' declares return type '{}'", name, type));
        if (has_behavior(contracts, name, "returns-value") && type == "void")
            report("QWN003", *function, fmt::format("value function '{}' does not declare a value return", name));
        // A substring is enough here, so `AsyncGenerator<number>` passes through `Generator`.
        if (has_behavior(contracts, name, "returns-iterator") && !contains_any(type, iterator_families))
            report("QWN004", *function, fmt::format("iterator '{}' declares return type '{}'", name, type));
    }
}

}  // namespace

// Runtime modules do no work while being imported, decode the JSON they
// read, keep any out of their public contracts, and return what their names
// promise.
void check_hygiene_contracts_naming(const ModuleRuleInput& input, Findings& findings) {
    if (is_selected(input.context, "QWH009")) {
        check_module_calls(input, findings);
        check_exported_singleton(input, findings);
    }
    // The JSON and naming checks test the selection of each of their codes themselves, so they are
    // called without a condition; the others rely on the test made here.
    check_json_reads(input, findings);
    if (is_selected(input.context, "QWC103")) check_public_any(input, findings);
    check_naming(input, findings);
}

}  // namespace quorv::web_rules
