#include "check/repository/custom_rule_payloads.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "configuration/root_kind.hpp"
#include "model/analyzer.hpp"
#include "model/check_result_json.hpp"
#include "support/json_errors.hpp"
#include "support/json_field_reads.hpp"
#include "support/json_record.hpp"
#include "support/json_record_table.hpp"
#include "support/unicode.hpp"
#include "web/syntax/source_kind.hpp"

namespace quorv::check {

namespace json = support::json;
using json::read_optional_text;
using json::read_text;
using json::read_texts;
using support::Result;
using support::Status;

namespace {

constexpr std::array<std::string_view, 7> subject_fields{"path",
                                                         "scope",
                                                         "scope_root",
                                                         "relative_parts",
                                                         "ownership_root",
                                                         "ownership_root_declaration",
                                                         "ownership_relative_parts"};
constexpr std::array<std::string_view, 6> target_fields{"name",  "analyzer", "root", "ownership_roots",
                                                        "facts", "subjects"};
// The two ownership values may be missing; unknown keys are skipped.
constexpr json::RecordShape subject_shape{
    "struct CustomRuleSubject", "struct CustomRuleSubject with 7 elements", subject_fields, 0x4F, 7, false};
constexpr json::RecordShape target_shape{
    "struct RepositoryTargetPayload", "struct RepositoryTargetPayload with 6 elements", target_fields, 0x3F, 6, true};

constexpr std::string_view kPythonFactsSchema = "python-repository-facts-v3";

using json::TextWriter;

// A subject's fields as they stand in a stored subject or in the source it
// comes from, so that a request copies nothing to write them.
struct SubjectView {
    std::string_view path;
    std::string_view scope;
    std::string_view scope_root;
    std::span<const std::string> relative_parts;
    const std::optional<std::string>& ownership_root;
    const std::optional<std::string>& ownership_root_declaration;
    std::span<const std::string> ownership_relative_parts;
};

SubjectView subject_view(const CustomRuleSubject& subject) {
    return {subject.path,
            subject.scope,
            subject.scope_root,
            subject.relative_parts,
            subject.ownership_root,
            subject.ownership_root_declaration,
            subject.ownership_relative_parts};
}

SubjectView subject_view(const analysis::SourceFile& source) {
    return {source.path,
            configuration::root_kind_name(source.scope),
            source.scope_root,
            source.relative_parts,
            source.ownership_root,
            source.ownership_root_declaration,
            source.ownership_relative_parts};
}

constexpr auto kSubjectFields = json::record_table<SubjectView>({
    json::field<&SubjectView::path>("path"),
    json::field<&SubjectView::scope>("scope"),
    json::field<&SubjectView::scope_root>("scope_root"),
    json::field<&SubjectView::relative_parts>("relative_parts"),
    {"ownership_root", [](TextWriter& w, const SubjectView& r) { w.value(r.ownership_root); }},
    {"ownership_root_declaration", [](TextWriter& w, const SubjectView& r) { w.value(r.ownership_root_declaration); }},
    json::field<&SubjectView::ownership_relative_parts>("ownership_relative_parts"),
});

void write_subjects(TextWriter& writer, const std::vector<CustomRuleSubject>& subjects) {
    writer.array(subjects, [](TextWriter& out, const CustomRuleSubject& subject) {
        out.record(subject_view(subject), kSubjectFields);
    });
}

// The sources that are subjects, written from the sources themselves.
struct SourceSubjects {
    const std::vector<analysis::SourceFile>& sources;
    model::Analyzer analyzer;
};

void write_subjects(TextWriter& writer, const SourceSubjects& subjects) {
    std::string& out = writer.out();
    out += '[';
    bool first = true;
    for (const analysis::SourceFile& source : subjects.sources) {
        if (!is_custom_rule_subject(source, subjects.analyzer)) continue;
        if (!first) out += ',';
        first = false;
        writer.record(subject_view(source), kSubjectFields);
    }
    out += ']';
}

// A web or Rust target's payload; its facts framed, released as written.
struct TargetRequest {
    const std::optional<std::string>& target;
    bool show_warnings;
    bool cache_enabled;
    json::FramedDocument* facts;
    SourceSubjects subjects;
};

constexpr auto kTargetRequestFields = json::record_table<TargetRequest>({
    {"target", [](TextWriter& w, const TargetRequest& r) { w.value(r.target); }},
    json::field<&TargetRequest::show_warnings>("show_warnings"),
    json::field<&TargetRequest::cache_enabled>("cache_enabled"),
    {"facts",
     [](TextWriter& w, const TargetRequest& r) {
         json::append_framed_document(w.out(), *r.facts, w.order() == json::KeyOrder::Sorted);
     }},
    {"subjects", [](TextWriter& w, const TargetRequest& r) { write_subjects(w, r.subjects); }},
});

// One repository target; how its facts are written depends on the form.
struct TargetPayload {
    const RepositoryTargetPayload& target;
    const json::ValueWriter& write_facts;
};

constexpr auto kTargetPayloadFields = json::record_table<TargetPayload>({
    {"name", [](TextWriter& w, const TargetPayload& r) { w.value(r.target.name); }},
    {"analyzer", [](TextWriter& w, const TargetPayload& r) { w.value(model::analyzer_name(r.target.analyzer)); }},
    {"root", [](TextWriter& w, const TargetPayload& r) { w.value(r.target.root); }},
    {"ownership_roots", [](TextWriter& w, const TargetPayload& r) { w.value(r.target.ownership_roots); }},
    {"facts", [](TextWriter& w, const TargetPayload& r) { r.write_facts(w.out()); }},
    {"subjects", [](TextWriter& w, const TargetPayload& r) { write_subjects(w, r.target.subjects); }},
});

struct RepositoryRequest {
    bool show_warnings;
    bool cache_enabled;
    const std::vector<RepositoryTargetPayload>& targets;
};

constexpr auto kRepositoryRequestFields = json::record_table<RepositoryRequest>({
    json::field<&RepositoryRequest::show_warnings>("show_warnings"),
    json::field<&RepositoryRequest::cache_enabled>("cache_enabled"),
    {"targets",
     [](TextWriter& w, const RepositoryRequest& r) {
         w.array(r.targets, [](TextWriter& out, const RepositoryTargetPayload& target) {
             const json::ValueWriter facts = [&target](std::string& text) {
                 json::append_value(text, target.facts, true);
             };
             out.record(TargetPayload{target, facts}, kTargetPayloadFields);
         });
     }},
});

}  // namespace

CustomRuleSubject custom_rule_subject(const analysis::SourceFile& source) {
    return {source.path,
            std::string(configuration::root_kind_name(source.scope)),
            source.scope_root,
            source.relative_parts,
            source.ownership_root,
            source.ownership_root_declaration,
            source.ownership_relative_parts};
}

bool is_custom_rule_subject(const analysis::SourceFile& source, model::Analyzer analyzer) {
    if (source.purpose == analysis::SourcePurpose::Direct) return true;
    return model::analyzer_descriptor(analyzer).components && source.purpose == analysis::SourcePurpose::Support &&
           !quorv::web::syntax::is_declaration_file_name(source.path);
}

std::vector<CustomRuleSubject> collect_custom_rule_subjects(const std::vector<analysis::SourceFile>& sources,
                                                            model::Analyzer analyzer) {
    std::vector<CustomRuleSubject> subjects;
    for (const analysis::SourceFile& source : sources)
        if (is_custom_rule_subject(source, analyzer)) subjects.push_back(custom_rule_subject(source));
    return subjects;
}

std::vector<std::string> collect_target_ownership_roots(const analysis::PreparedTarget& target) {
    const configuration::Configuration& configuration = target.configuration;
    if (model::analyzer_descriptor(configuration.analyzer).default_ownership == model::OwnershipDefault::CrateRoots &&
        configuration.ownership_roots.empty()) {
        std::vector<std::string> roots;
        const json::Value* files = target.facts ? target.facts->find("files") : nullptr;
        if (files && files->is_array())
            for (const json::Value& file : files->as_array())
                if (const json::Value* root = file.find("source_root"); root && root->is_string())
                    roots.push_back(root->as_string());
        std::sort(roots.begin(), roots.end());
        roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
        return roots;
    }
    std::vector<std::string> roots;
    roots.reserve(target.resolved_ownership_roots.size());
    for (const analysis::ResolvedOwnershipRoot& root : target.resolved_ownership_roots)
        roots.push_back(root.ownership_root);
    return roots;
}

namespace {

std::string_view scope_name(const analysis::SourceFile& source) { return configuration::root_kind_name(source.scope); }

std::string_view purpose_name(const analysis::SourceFile& source) {
    return analysis::source_purpose_name(source.purpose);
}

std::string lossy_contents(const analysis::SourceFile& source) {
    return support::unicode::decode_utf8_lossy(source.contents);
}

using analysis::SourceFile;

// A Python file as repository rules read it: a subject with its purpose
// and its text.
constexpr auto kPythonFileFields = json::record_table<SourceFile>({
    json::field<&SourceFile::path>("path"),
    json::computed<SourceFile, scope_name>("scope"),
    json::field<&SourceFile::scope_root>("scope_root"),
    json::field<&SourceFile::relative_parts>("relative_parts"),
    json::field<&SourceFile::ownership_root>("ownership_root"),
    json::field<&SourceFile::ownership_root_declaration>("ownership_root_declaration"),
    json::field<&SourceFile::ownership_relative_parts>("ownership_relative_parts"),
    json::computed<SourceFile, purpose_name>("purpose"),
    json::computed<SourceFile, lossy_contents>("source"),
});

struct PythonRepositoryFacts {
    std::string_view schema_version;
    std::string_view parser_contract;
    const std::vector<SourceFile>& files;
};

std::string_view facts_schema(const PythonRepositoryFacts& facts) { return facts.schema_version; }
std::string_view facts_contract(const PythonRepositoryFacts& facts) { return facts.parser_contract; }
const std::vector<SourceFile>& facts_files(const PythonRepositoryFacts& facts) { return facts.files; }

constexpr auto kPythonFactsFields = json::record_table<PythonRepositoryFacts>({
    json::computed<PythonRepositoryFacts, facts_schema>("schema_version"),
    json::computed<PythonRepositoryFacts, facts_contract>("parser_contract"),
    json::computed<PythonRepositoryFacts, facts_files, json::ListKind<json::RecordKind<kPythonFileFields>>>("files"),
});

}  // namespace

json::Value build_python_repository_facts(model::Analyzer analyzer, const std::vector<analysis::SourceFile>& sources) {
    return json::record_value(
        kPythonFactsFields,
        PythonRepositoryFacts{kPythonFactsSchema, model::analyzer_descriptor(analyzer).parser_contract, sources});
}

Result<std::vector<RepositoryTargetPayload>> collect_repository_target_facts(
    const std::vector<analysis::PreparedTarget>& targets) {
    std::vector<RepositoryTargetPayload> payloads;
    payloads.reserve(targets.size());
    for (const analysis::PreparedTarget& target : targets) {
        const configuration::Configuration& configuration = target.configuration;
        if (!configuration.target_name) return support::fail("Repository rules require explicit named targets.");
        if (!target.facts)
            return support::fail(
                fmt::format("Repository facts were not collected for target {}.", *configuration.target_name));
        payloads.push_back({*configuration.target_name, configuration.analyzer, configuration.root,
                            collect_target_ownership_roots(target), *target.facts,
                            collect_custom_rule_subjects(target.source_files, configuration.analyzer)});
    }
    return payloads;
}

void write_repository_custom_rule_payload(std::string& out, bool show_warnings, bool cache_enabled,
                                          const std::vector<RepositoryTargetPayload>& targets) {
    TextWriter writer(out, json::KeyOrder::Sorted);
    writer.record(RepositoryRequest{show_warnings, cache_enabled, targets}, kRepositoryRequestFields);
}

void write_target_custom_rule_payload(std::string& out, const std::optional<std::string>& target, bool show_warnings,
                                      bool cache_enabled, json::FramedDocument& facts,
                                      const std::vector<analysis::SourceFile>& sources, model::Analyzer analyzer) {
    // One buffer for the whole request, with room for the envelope around:
    // growing it by doubling would hold the facts two or three times.
    std::size_t subjects_size = 0;
    for (const analysis::SourceFile& source : sources) subjects_size += 2 * source.path.size() + 256;
    out.reserve(out.size() + json::framed_size(facts) + subjects_size + 4096);
    TextWriter writer(out, json::KeyOrder::Sorted);
    writer.record(TargetRequest{target, show_warnings, cache_enabled, &facts, {sources, analyzer}},
                  kTargetRequestFields);
}

void write_custom_rule_subject(std::string& out, const CustomRuleSubject& subject) {
    TextWriter(out, json::KeyOrder::Declared).record(subject_view(subject), kSubjectFields);
}

namespace {

void write_target_payload_with(std::string& out, const RepositoryTargetPayload& target,
                               const json::ValueWriter& write_facts) {
    TextWriter(out, json::KeyOrder::Declared).record(TargetPayload{target, write_facts}, kTargetPayloadFields);
}

template <class Targets, class WriteTarget>
void write_targets_field(json::ObjectWriter& object, std::string_view key, Targets& targets, WriteTarget write) {
    std::string& out = object.member(key);
    out += '[';
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (i > 0) out += ',';
        write(out, targets[i]);
    }
    out += ']';
}

}  // namespace

void write_repository_target_payload(std::string& out, const RepositoryTargetPayload& target) {
    write_target_payload_with(out, target,
                              [&target](std::string& text) { json::append_value(text, target.facts, false); });
}

void write_repository_targets_field(json::ObjectWriter& object, std::string_view key,
                                    const std::vector<RepositoryTargetPayload>& targets) {
    write_targets_field(object, key, targets, write_repository_target_payload);
}

void write_framed_repository_targets_field(json::ObjectWriter& object, std::string_view key,
                                           std::vector<RepositoryTargetPayload>& targets) {
    write_targets_field(object, key, targets, [](std::string& out, RepositoryTargetPayload& target) {
        json::FramedDocument facts = json::frame_document(std::exchange(target.facts, {}), false);
        write_target_payload_with(out, target,
                                  [&facts](std::string& text) { json::append_framed_document(text, facts, false); });
    });
}

Result<CustomRuleSubject> deserialize_custom_rule_subject(json::Cursor& cursor) {
    CustomRuleSubject subject;
    auto read = json::read_record(cursor, subject_shape, [&](std::size_t field) -> Status {
        switch (field) {
            case 0: return read_text(cursor, subject.path);
            case 1: return read_text(cursor, subject.scope);
            case 2: return read_text(cursor, subject.scope_root);
            case 3: return read_texts(cursor, subject.relative_parts);
            case 4: return read_optional_text(cursor, subject.ownership_root);
            case 5: return read_optional_text(cursor, subject.ownership_root_declaration);
            default: return read_texts(cursor, subject.ownership_relative_parts);
        }
    });
    if (!read) return std::unexpected(read.error());
    return subject;
}

Result<RepositoryTargetPayload> deserialize_repository_target_payload(json::Cursor& cursor) {
    RepositoryTargetPayload target;
    auto read = json::read_record(cursor, target_shape, [&](std::size_t field) -> Status {
        switch (field) {
            case 0: return read_text(cursor, target.name);
            case 1: {
                auto analyzer = model::deserialize_analyzer(cursor);
                if (!analyzer) return std::unexpected(analyzer.error());
                target.analyzer = *analyzer;
                return {};
            }
            case 2: return read_text(cursor, target.root);
            case 3: return read_texts(cursor, target.ownership_roots);
            case 4: {
                auto facts = json::read_value(cursor);
                if (!facts) return std::unexpected(facts.error());
                target.facts = std::move(*facts);
                return {};
            }
            default: {
                std::vector<CustomRuleSubject> subjects;
                auto list = json::read_list(cursor, [&]() -> Status {
                    auto subject = deserialize_custom_rule_subject(cursor);
                    if (!subject) return std::unexpected(subject.error());
                    subjects.push_back(std::move(*subject));
                    return {};
                });
                if (!list) return list;
                target.subjects = std::move(subjects);
                return {};
            }
        }
    });
    if (!read) return std::unexpected(read.error());
    return target;
}

}  // namespace quorv::check
