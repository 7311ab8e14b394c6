#pragma once

// The annotation rules (QFA001, QFA002, QFA101, QFA102, QFA103) and the
// hygiene rules (QFH001 to QFH009): each code reads one fact table whose
// entries become one finding each.

#include <string_view>
#include <vector>

#include "python_rules/engine/rule_family.hpp"

namespace quorv::python {
struct NamedPosition;
struct LocalBinding;
struct CommentFact;
}  // namespace quorv::python

namespace quorv::python_rules {

FamilyAnswer run_annotation_rules(const NativeRuleInput& input, std::string_view code);

FamilyAnswer run_hygiene_rules(const NativeRuleInput& input, std::string_view code);

// "function parameter '{}' must define a type annotation"
NativeFindings collect_parameter_annotation_findings(const std::vector<python::NamedPosition>& parameters);
// "function '{}' must define a return type annotation"
NativeFindings collect_return_annotation_findings(const std::vector<python::NamedPosition>& functions);
// "{kind} '{}' must define a type annotation"
NativeFindings collect_annotation_kind_findings(const std::vector<python::NamedPosition>& names, std::string_view code,
                                                std::string_view kind);
// First bindings to a scalar literal need no annotation.
NativeFindings collect_qfa103_findings(const std::vector<python::LocalBinding>& locals);

// Directive comments (shebang, encoding, noqa, type, pyright, pylint,
// pragma) are not reported.
NativeFindings collect_comment_findings(const std::vector<python::CommentFact>& comments, std::string_view code);
bool is_directive_comment(std::string_view text);

}  // namespace quorv::python_rules
