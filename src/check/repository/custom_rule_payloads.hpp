#pragma once

// What custom-rule hosts see of a target: one subject per source file the
// rules may judge, the facts document of a Python target, and the payload
// of one named target for the repository host. Each record has a JSON
// value form (host requests) and a compact text form (the structured
// check cache), written in field order and read back by key.

#include <optional>
#include <string>
#include <vector>

#include "check/preparation/prepared_check.hpp"
#include "model/analyzer.hpp"
#include "support/json.hpp"
#include "support/json_cursor.hpp"
#include "support/json_framing.hpp"
#include "support/result.hpp"

namespace quorv::support::json {
class TextWriter;
}  // namespace quorv::support::json

namespace quorv::check {

struct CustomRuleSubject {
    // Target-relative, "/" separators.
    std::string path;
    std::string scope;
    std::string scope_root;
    std::vector<std::string> relative_parts;
    std::optional<std::string> ownership_root;
    std::optional<std::string> ownership_root_declaration;
    std::vector<std::string> ownership_relative_parts;

    friend bool operator==(const CustomRuleSubject&, const CustomRuleSubject&) = default;
};

struct RepositoryTargetPayload {
    std::string name;
    model::Analyzer analyzer = model::default_analyzer;
    std::string root;
    std::vector<std::string> ownership_roots;
    support::json::Value facts;
    std::vector<CustomRuleSubject> subjects;

    friend bool operator==(const RepositoryTargetPayload&, const RepositoryTargetPayload&) = default;
};

CustomRuleSubject custom_rule_subject(const analysis::SourceFile& source);

// The files of purpose direct and, for Svelte, the support files that are
// not declaration files.
bool is_custom_rule_subject(const analysis::SourceFile& source, model::Analyzer analyzer);
// The subjects in source order.
std::vector<CustomRuleSubject> collect_custom_rule_subjects(const std::vector<analysis::SourceFile>& sources,
                                                            model::Analyzer analyzer);

// The preparation's ownership roots; for a Rust target without
// declarations the sorted, distinct `source_root` of its facts' files.
std::vector<std::string> collect_target_ownership_roots(const analysis::PreparedTarget& target);

// "python-repository-facts-v3": every source file with its purpose and text.
support::json::Value build_python_repository_facts(model::Analyzer analyzer,
                                                   const std::vector<analysis::SourceFile>& sources);

// One payload per target, in order; the first target without a name or
// without a facts document fails the whole list.
support::Result<std::vector<RepositoryTargetPayload>> collect_repository_target_facts(
    const std::vector<analysis::PreparedTarget>& targets);

// The repository host's payload, written canonically.
void write_repository_custom_rule_payload(std::string& out, bool show_warnings, bool cache_enabled,
                                          const std::vector<RepositoryTargetPayload>& targets);

// The subjects of a web or Rust target's request, each written (on the
// workers) as the request frames it, in the order of the sources.
std::vector<std::string> frame_custom_rule_subjects(const std::vector<analysis::SourceFile>& sources,
                                                    model::Analyzer analyzer);

// A web or Rust target's payload written canonically into a host request,
// its facts framed, their files and the framed `subjects` spliced in as
// they stand; a missing name is null.
void write_target_custom_rule_payload(support::json::SplicedText& out, const std::optional<std::string>& target,
                                      bool show_warnings, bool cache_enabled, support::json::FramedDocument& facts,
                                      std::vector<std::string>& subjects);

// A repository target's payload as a field of another record: every field
// needed, an unknown key fails.
struct RepositoryTargetKind {
    static void write(support::json::TextWriter& writer, const RepositoryTargetPayload& target);
    static support::Status read(support::json::Cursor& cursor, RepositoryTargetPayload& target);
};

// Targets with their facts framed for the companion, which reads the hosted
// check's output; each target's facts are moved out as they are written.
struct FramedRepositoryTargetsKind {
    static void write(support::json::TextWriter& writer, std::vector<RepositoryTargetPayload>* targets);
};

}  // namespace quorv::check
