/*
 * Answers the annotation and hygiene codes by looking each one up in a constant table and running
 * the function found there. Those functions take the matching list from the facts of the unit and
 * hand it to a collector, which turns entries into findings. Two collectors filter on the way:
 * scalar-literal locals and directive comments are dropped. A code outside the table asked yields
 * NotMine, which differs from an empty list of findings for a code that was checked and had
 * nothing to report.
 */
#include "python_rules/families/annotations_hygiene.hpp"

#include <array>
#include <span>

#include <fmt/format.h>

#include "python/tables/annotation_facts.hpp"
#include "python/tables/comment_facts.hpp"
#include "python/tables/control_flow_facts.hpp"
#include "python/tables/hygiene_facts.hpp"
#include "python/tables/module_declarations.hpp"
#include "python_rules/engine/finding_builders.hpp"

namespace quorv::python_rules {
namespace {

using CodeRule = NativeFindings (*)(const NativeRuleInput& input);

struct CodeEntry {
    std::string_view code;
    CodeRule rule;
};

// Searches linearly and runs the first entry with an equal code. NotMine is returned only when no
// entry matches, so a rule that finds nothing still counts as having answered.
FamilyAnswer answer_from(std::span<const CodeEntry> table, const NativeRuleInput& input, std::string_view code) {
    for (const CodeEntry& entry : table) {
        if (entry.code == code) return entry.rule(input);
    }
    return NotMine{};
}

// Works for any entry type with `line`, `column` and `name`; `message` is called once per entry
// with the name. Findings keep the order of the entries and none is filtered, so the reserved size
// is exact.
template <class Entry, class Message>
NativeFindings named_findings(const std::vector<Entry>& entries, std::string_view code, Message message) {
    NativeFindings findings;
    findings.reserve(entries.size());
    for (const Entry& entry : entries) {
        findings.push_back(new_native_finding(code, entry.line, entry.column, message(entry.name)));
    }
    return findings;
}

const python::AnnotationFacts& annotations_of(const NativeRuleInput& input) {
    return python::annotation_facts(input.facts);
}
const python::HygieneFacts& hygiene_of(const NativeRuleInput& input) { return python::hygiene_facts(input.facts); }

NativeFindings parameter_annotations(const NativeRuleInput& input) {
    return collect_parameter_annotation_findings(annotations_of(input).unannotated_parameters);
}
NativeFindings return_annotations(const NativeRuleInput& input) {
    return collect_return_annotation_findings(annotations_of(input).missing_return_annotations);
}
NativeFindings module_variable_annotations(const NativeRuleInput& input) {
    return collect_annotation_kind_findings(annotations_of(input).module_variables, "QFA101", "module-level variable");
}
NativeFindings class_attribute_annotations(const NativeRuleInput& input) {
    return collect_annotation_kind_findings(annotations_of(input).class_attributes, "QFA102", "class attribute");
}
NativeFindings local_annotations(const NativeRuleInput& input) {
    return collect_qfa103_findings(annotations_of(input).unannotated_locals);
}

// An entry's code selects the function, while the findings carry the code written inside that
// function or its collector, so the two spellings have to change together.
constexpr auto annotation_rules = std::to_array<CodeEntry>({
    {"QFA001", parameter_annotations},
    {"QFA002", return_annotations},
    {"QFA101", module_variable_annotations},
    {"QFA102", class_attribute_annotations},
    {"QFA103", local_annotations},
});

NativeFindings multiline_docstrings(const NativeRuleInput& input) {
    return collect_position_findings(hygiene_of(input).multiline_docstrings, "QFH001");
}
NativeFindings standalone_comments(const NativeRuleInput& input) {
    // The comment list goes in whole; directive comments are dropped by the collector.
    return collect_comment_findings(python::comment_facts(input.facts), "QFH002");
}
NativeFindings raw_builtin_raises(const NativeRuleInput& input) {
    return collect_position_findings(hygiene_of(input).raw_builtin_raises, "QFH003");
}
NativeFindings asserts(const NativeRuleInput& input) {
    return collect_position_findings(hygiene_of(input).asserts, "QFH004");
}
NativeFindings swallowed_exception_probes(const NativeRuleInput& input) {
    return collect_position_findings(hygiene_of(input).swallowed_exception_probes, "QFH005");
}
// Only tooling code is held to this rule.
NativeFindings complex_comprehensions(const NativeRuleInput& input) {
    // Other root kinds get empty findings and not NotMine, so the code is still answered by this
    // family.
    if (input.context.root_kind != configuration::RootKind::Tooling) return {};
    return collect_position_findings(python::control_flow_facts(input.facts).complex_comprehensions, "QFH006");
}
NativeFindings string_comparisons(const NativeRuleInput& input) {
    return collect_position_findings(hygiene_of(input).string_comparisons, "QFH007");
}
NativeFindings magic_number_comparisons(const NativeRuleInput& input) {
    return collect_position_findings(hygiene_of(input).magic_number_comparisons, "QFH008");
}
NativeFindings import_time_calls(const NativeRuleInput& input) {
    return collect_position_findings(python::module_declarations(input.facts).import_time_calls, "QFH009");
}

constexpr auto hygiene_rules = std::to_array<CodeEntry>({
    {"QFH001", multiline_docstrings},
    {"QFH002", standalone_comments},
    {"QFH003", raw_builtin_raises},
    {"QFH004", asserts},
    {"QFH005", swallowed_exception_probes},
    {"QFH006", complex_comprehensions},
    {"QFH007", string_comparisons},
    {"QFH008", magic_number_comparisons},
    {"QFH009", import_time_calls},
});

// Exact, case-sensitive prefixes, each at least five bytes long.
constexpr std::array<std::string_view, 7> directive_prefixes{
    "# -*-", "# coding:", "# noqa", "# type:", "# pyright:", "# pylint:", "# pragma:",
};

}  // namespace

FamilyAnswer run_annotation_rules(const NativeRuleInput& input, std::string_view code) {
    return answer_from(annotation_rules, input, code);
}

FamilyAnswer run_hygiene_rules(const NativeRuleInput& input, std::string_view code) {
    return answer_from(hygiene_rules, input, code);
}

NativeFindings collect_parameter_annotation_findings(const std::vector<python::NamedPosition>& parameters) {
    return named_findings(parameters, "QFA001", [](const std::string& name) {
        return fmt::format("function parameter '{}' must define a type annotation", name);
    });
}

NativeFindings collect_return_annotation_findings(const std::vector<python::NamedPosition>& functions) {
    return named_findings(functions, "QFA002", [](const std::string& name) {
        return fmt::format("function '{}' must define a return type annotation", name);
    });
}

NativeFindings collect_annotation_kind_findings(const std::vector<python::NamedPosition>& names, std::string_view code,
                                                std::string_view kind) {
    // `kind` is captured as a view, which is enough because the lambda runs only inside this call.
    return named_findings(names, code, [kind](const std::string& name) {
        return fmt::format("{} '{}' must define a type annotation", kind, name);
    });
}

NativeFindings collect_qfa103_findings(const std::vector<python::LocalBinding>& locals) {
    NativeFindings findings;
    for (const python::LocalBinding& local : locals) {
        // The fact table carries the literal flag, so exempt bindings are skipped here and the
        // result can be shorter than `locals`.
        if (local.scalar_literal) continue;
        findings.push_back(new_native_finding(
            "QFA103", local.line, local.column,
            fmt::format("local variable '{}' must define a type annotation on first binding", local.name)));
    }
    return findings;
}

bool is_directive_comment(std::string_view text) {
    // Shorter texts cannot hold `#!`, the shortest directive accepted.
    if (text.size() < 2) return false;
    if (text.starts_with("#!")) return true;
    // The shortest prefix in the table, `# -*-`, has five bytes, so texts of two to four bytes
    // need no loop. A shorter prefix added to the table would be missed for such texts unless this
    // bound is lowered too.
    if (text.size() < 5) return false;
    for (std::string_view prefix : directive_prefixes) {
        // Only the start is compared, so `# noqa: E501` matches `# noqa`, while `#noqa` fails for
        // lack of the space and `# NOQA` for its case.
        if (text.starts_with(prefix)) return true;
    }
    return false;
}

NativeFindings collect_comment_findings(const std::vector<python::CommentFact>& comments, std::string_view code) {
    NativeFindings findings;
    for (const python::CommentFact& comment : comments) {
        if (is_directive_comment(comment.text)) continue;
        findings.push_back(new_native_finding(code, comment.line, comment.column));
    }
    return findings;
}

}  // namespace quorv::python_rules
