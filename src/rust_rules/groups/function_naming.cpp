// A function name's prefix promises a return type: predicates return bool,
// conversions a value, checks nothing or Result<(), E>, iter_ functions an
// iterator; get_ names are not used at all.

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "rust/syntax/visitor.hpp"
#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_syntax.hpp"

namespace quorv::rust_rules {
namespace {

// Collects the name, return type and line of functions during a walk, then judges them afterwards
// by prefix. The visitor only gathers records; naming_findings applies the rules and compares the
// return type by its syntax alone, so a type alias is judged by the alias name. NamingScan joins
// the two steps, and its findings are complete only once the walk has finished.
struct FunctionNameRecord {
    std::string name;
    // Null when the signature has no "->".
    Node return_type;
    std::uint64_t line = 0;
};

constexpr std::string_view get_remediation =
    "drop the get_ prefix and name the returned value, per Rust API guidelines";
// starts_with_any takes an array of exactly four entries, so a change in the number of prefixes
// also needs a change to that signature.
constexpr std::array<std::string_view, 4> predicate_prefixes{"is_", "can_", "has_", "supports_"};
// Compared with the whole last segment, so `std::slice::Iter<'a, T>` matches through `Iter`.
constexpr std::array<std::string_view, 4> iterator_types{"IntoIter", "Iterator", "IterMut", "Iter"};

// Primitive types must be included, because `bool` is one and the predicate rule reads it through
// last_segment_of.
bool is_path_type(const Node& type) {
    return type.is_kind("type_identifier") || type.is_kind("scoped_type_identifier") || type.is_kind("generic_type") ||
           type.is_kind("primitive_type");
}

// Gives an empty view for a null type and for types that are not paths, such as tuples and
// references. An empty view equals none of the names the callers compare with.
std::string_view last_segment_of(const Node& type) {
    if (!is_path_type(type)) return {};
    const std::vector<PathSegment> segments = path_segments(type);
    return segments.empty() ? std::string_view{} : segments.back().text();
}

bool is_unit(const Node& type) { return type.is_kind("unit_type"); }

// Result<(), E>: the first type argument of the last segment is ().
bool is_unit_result(const Node& type) {
    if (!is_path_type(type)) return false;
    const std::vector<PathSegment> segments = path_segments(type);
    // Matches on the last segment, so `io::Result<()>` passes as well. A bare `Result` without
    // arguments fails, since nothing shows that its value is the unit type.
    if (segments.empty() || segments.back().text() != "Result" || !segments.back().generics) return false;
    for (const Node& argument : segments.back().generics.syntax_children()) {
        // Lifetimes, associated type bindings and constant arguments are not type arguments, so
        // they are passed over in the search for the first one.
        if (argument.is_kind("lifetime") || argument.is_kind("type_binding") || argument.is_kind("block") ||
            argument.kind().ends_with("_literal"))
            continue;
        // The first type argument settles the answer: `Result<(), E>` is accepted and `Result<u8,
        // ()>` is not.
        return is_unit(argument);
    }
    return false;
}

// The trait bounds of an `impl Trait` or `dyn Trait` type, or none.
std::vector<Node> trait_bounds(const Node& type) {
    std::vector<Node> bounds;
    if (type.is_kind("abstract_type") || type.is_kind("dynamic_type")) {
        bounds.push_back(type.field("trait"));
    } else if (type.is_kind("bounded_type")) {
        // `impl Iterator + Send` is a bounded type whose first part is `impl Iterator` and whose
        // other parts are further bounds, so the result holds `Iterator` and `Send`. A bounded
        // type that does not start with `impl` or `dyn` gives no bounds.
        const std::vector<Node> parts = type.syntax_children();
        if (parts.empty() || !(parts.front().is_kind("abstract_type") || parts.front().is_kind("dynamic_type")))
            return bounds;
        bounds.push_back(parts.front().field("trait"));
        bounds.insert(bounds.end(), parts.begin() + 1, parts.end());
    }
    return bounds;
}

// Tries the type's own name first and then its trait bounds. Only the outer type is judged:
// `Vec<Iter<T>>` is read as `Vec` and fails.
bool is_iterator_type(const Node& type) {
    const std::string_view last = last_segment_of(type);
    if (std::find(iterator_types.begin(), iterator_types.end(), last) != iterator_types.end()) return true;
    const std::vector<Node> bounds = trait_bounds(type);
    return std::any_of(bounds.begin(), bounds.end(),
                       [](const Node& bound) { return last_segment_of(bound) == "Iterator"; });
}

bool starts_with_any(std::string_view name, const std::array<std::string_view, 4>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return name.starts_with(prefix); });
}

// Functions at any depth, in impls and in traits; extern functions and
// closures are not named functions of the crate.
class NamingVisitor final : public rust::syntax::SyntaxVisitor {
public:
    std::vector<FunctionNameRecord> records;

    bool visit_node(const Node& node) override {
        // A signature without a body also occurs in extern blocks. The grandparent tells them
        // apart, as the direct parent is just the list of declarations.
        const bool trait_signature =
            node.is_kind("function_signature_item") && node.parent().parent().is_kind("trait_item");
        if (node.is_kind("function_item") || trait_signature) {
            const Node name = node.field("name");
            records.push_back({std::string(name.text()), node.field("return_type"), name.line()});
        }
        // Continues into the body, so functions nested in other functions are recorded too.
        return true;
    }
};

}  // namespace

rust::RustFinding naming_finding(const std::string& path, const std::string& name, std::uint64_t line,
                                 std::string_view code, std::string_view remediation) {
    return rust::new_rust_finding(line, fmt::format("{} violates its naming contract", name), code, path, remediation);
}

namespace {

// The prefixes exclude one another, so a function gets at most one finding, and each `continue`
// only skips tests that could not match.
Findings naming_findings(const FileGroupInput& input, const std::vector<FunctionNameRecord>& records) {
    Findings findings;
    for (const FunctionNameRecord& record : records) {
        const std::string_view name = record.name;
        const Node& type = record.return_type;
        auto report = [&](std::string_view code, std::string_view remediation) {
            findings.push_back(naming_finding(input.file.path, record.name, record.line, code, remediation));
        };
        if (name.starts_with("get_")) {
            report("RSN003", get_remediation);
            continue;
        }
        // A missing return type gives an empty segment and is reported. So is `Result<bool, E>`,
        // whose last segment is `Result`.
        if (starts_with_any(name, predicate_prefixes) && last_segment_of(type) != "bool") {
            report("RSN002", "return bool, or rename the function after the value it produces");
            continue;
        }
        // An explicit `-> ()` is treated like no return type at all.
        if ((name.starts_with("as_") || name.starts_with("to_")) && (type.is_null() || is_unit(type))) {
            report("RSN003", "return the converted value, or rename the function after its effect");
            continue;
        }
        if (name.starts_with("enforce_") || name.starts_with("validate_")) {
            // Having no return type is fine for a check. `Result<Config, E>` is reported, because
            // it hands back a value.
            if (!type.is_null() && !is_unit(type) && !is_unit_result(type))
                report("RSN001", "return () or Result<(), E>, or rename a value-producing query");
            continue;
        }
        if (name.starts_with("iter_") && (type.is_null() || !is_iterator_type(type)))
            report("RSN004", "return an iterator, or rename an eager collection function");
    }
    return findings;
}

class NamingScan final : public TreeScan {
public:
    explicit NamingScan(const FileGroupInput& input) : input_(input) {}

    std::vector<rust::syntax::SyntaxVisitor*> visitors() override { return {&visitor_}; }
    // Builds the findings anew from the records and leaves those in place, so it can be called
    // again with the same result.
    Findings findings() override { return naming_findings(input_, visitor_.records); }

private:
    const FileGroupInput& input_;
    NamingVisitor visitor_;
};

}  // namespace

std::unique_ptr<TreeScan> scan_function_naming(const FileGroupInput& input) {
    return std::make_unique<NamingScan>(input);
}

Findings check_function_naming(const FileGroupInput& input) { return run_alone(scan_function_naming, input); }

}  // namespace quorv::rust_rules
