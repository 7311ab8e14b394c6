/*
 * Turns prepared targets into the JSON that custom-rule hosts are given, and reads a stored
 * repository target back. Field lists written once as templates serve two shapes each: an owning
 * subject and a view of a source, a plain target and one whose facts are framed. Owning subjects
 * and framed subject texts both pick their files through `is_custom_rule_subject`, so the two
 * routes agree on which files count. The repository payload is written whole into one string,
 * while a web or Rust request has its large parts spliced in. Framed facts and subjects are handed
 * over through mutable pointers, so a caller must not count on their contents afterwards.
 */
#include "check/repository/custom_rule_payloads.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "configuration/root_kind.hpp"
#include "model/analyzer.hpp"
#include "model/check_result_json.hpp"
#include "support/json_errors.hpp"
#include "support/json_field_reads.hpp"
#include "support/json_record.hpp"
#include "support/json_record_table.hpp"
#include "support/parallel.hpp"
#include "support/unicode.hpp"
#include "web/syntax/source_kind.hpp"

namespace quorv::check {

namespace json = support::json;
using support::Result;
using support::Status;

namespace {

// Goes out as `schema_version` of the Python facts, so it names the shape that kPythonFileFields
// and kPythonFactsFields write together.
constexpr std::string_view kPythonFactsSchema = "python-repository-facts-v3";

using json::TextWriter;

// A subject's fields as they stand in the source it comes from, so that a
// request copies nothing to write them.
struct SubjectView {
    // The members borrow from the SourceFile, save `scope`, which views the name `root_kind_name`
    // gives; a view must not outlive its source.
    std::string_view path;
    std::string_view scope;
    std::string_view scope_root;
    std::span<const std::string> relative_parts;
    std::optional<std::string_view> ownership_root;
    std::optional<std::string_view> ownership_root_declaration;
    std::span<const std::string> ownership_relative_parts;
};

// The view points into the string passed by reference, so the optional has to live on in the
// caller. An empty string gives an engaged, empty view, which stays distinct from a missing value.
std::optional<std::string_view> optional_view(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return *text;
}

// Filled by position, so this order must follow the members of SubjectView: path, scope and
// scope_root share one type, and swapping them would still compile.
SubjectView subject_view(const analysis::SourceFile& source) {
    return {source.path,
            configuration::root_kind_name(source.scope),
            source.scope_root,
            source.relative_parts,
            optional_view(source.ownership_root),
            optional_view(source.ownership_root_declaration),
            source.ownership_relative_parts};
}

using json::Presence;

// A stored subject and the view of a source share the fields.
template <class Subject>
constexpr json::FieldRow<Subject> subject_fields[] = {
    json::field<&Subject::path>("path"),
    json::field<&Subject::scope>("scope"),
    json::field<&Subject::scope_root>("scope_root"),
    json::field<&Subject::relative_parts>("relative_parts"),
    json::field<&Subject::ownership_root>("ownership_root", Presence::Optional),
    json::field<&Subject::ownership_root_declaration>("ownership_root_declaration", Presence::Optional),
    json::field<&Subject::ownership_relative_parts>("ownership_relative_parts"),
};
// The two ownership values may be missing; unknown keys are skipped.
constexpr auto kSubjectTable = json::record_table({"struct CustomRuleSubject"}, subject_fields<CustomRuleSubject>);
// For writing only. It takes its rows from the same template as kSubjectTable, so a subject
// written from a view has the keys of a stored one.
constexpr auto kSubjectViewTable = json::record_table(subject_fields<SubjectView>);

// A repository target whose facts are written framed, released as written.
struct FramedTargetPayload {
    // Both members are borrowed for the writing of one record. By then the target's own `facts`
    // have been moved out, and the document behind `facts` stands in for them.
    const RepositoryTargetPayload& target;
    json::FramedDocument* facts;
};

// The overloads give the plain target behind either shape, so that one member pointer works on
// both. A framed target yields a const reference: it is only written from.
RepositoryTargetPayload& stored(RepositoryTargetPayload& target) { return target; }
const RepositoryTargetPayload& stored(const RepositoryTargetPayload& target) { return target; }
const RepositoryTargetPayload& stored(const FramedTargetPayload& framed) { return framed.target; }

// Returns a reference that is const when the payload is, so one accessor serves writing from a
// const target and reading into a mutable one. With `&Target::root`, a framed payload gives
// `framed.target.root`.
template <auto Member>
struct PayloadMember {
    template <class Payload>
    constexpr auto& operator()(Payload& payload) const {
        return stored(payload).*Member;
    }
};

// Facts need their own accessor because a framed target keeps them outside the target it refers
// to. The type returned, a value or a pointer, then picks the matching `FactsKind::write`.
struct PayloadFacts {
    json::Value& operator()(RepositoryTargetPayload& target) const { return target.facts; }
    const json::Value& operator()(const RepositoryTargetPayload& target) const { return target.facts; }
    json::FramedDocument* operator()(const FramedTargetPayload& framed) const { return framed.facts; }
};

// A target's facts: a value, or a framed document; canonical in a
// canonical text.
struct FactsKind {
    static void write(TextWriter& writer, const json::Value& facts) {
        json::append_value(writer.out(), facts, writer.order() == json::KeyOrder::Sorted);
    }
    static void write(TextWriter& writer, json::FramedDocument* facts) {
        json::append_framed_document(writer.out(), *facts, writer.order() == json::KeyOrder::Sorted);
    }
    // The target is assigned only once the whole value has been read; on an error it keeps what it
    // had. No shape is demanded of the facts here.
    static Status read(json::Cursor& cursor, json::Value& target) {
        auto facts = json::read_value(cursor);
        if (!facts) return std::unexpected(facts.error());
        target = std::move(*facts);
        return {};
    }
};

// A web or Rust target's payload; its facts framed, released as written.
struct TargetRequest {
    // Apart from the two flags this holds references and pointers, so it is good only within the
    // call that builds it.
    const std::optional<std::string>& target;
    bool show_warnings;
    bool cache_enabled;
    json::FramedDocument* facts;
    // Written already, one a source that is a subject; spliced into `out`.
    std::vector<std::string>* subjects;
    // Must be the SplicedText whose `text` the writer appends to, because the subjects' splice is
    // given both of them and they have to speak of the same output.
    json::SplicedText* out;
};

// C++ has no member pointer to a reference member, so `target` is written by a lambda and not
// through `json::field`. The subjects need one too, as their splice takes `out` besides the list.
constexpr auto kTargetRequestFields = json::record_table<TargetRequest>({
    {"target", [](TextWriter& w, const TargetRequest& r) { w.value(r.target); }},
    json::field<&TargetRequest::show_warnings>("show_warnings"),
    json::field<&TargetRequest::cache_enabled>("cache_enabled"),
    json::field<&TargetRequest::facts, FactsKind>("facts"),
    {"subjects",
     [](TextWriter& w, const TargetRequest& r) { json::splice_framed_array(w.out(), *r.subjects, *r.out); }},
});

// The member's type decides how it is written and read unless a Kind is named, as `analyzer` and
// `subjects` do.
template <class Payload, auto Member,
          class Kind = typename json::DefaultKind<typename json::MemberOf<decltype(Member)>::type>::type>
constexpr json::FieldRow<Payload> payload_field(std::string_view name) {
    return json::computed<Payload, PayloadMember<Member>{}, Kind>(name);
}

using Target = RepositoryTargetPayload;

// A stored target and a framed one share the fields; the framed one, a
// hosted check's, writes its subjects one a line too.
template <class Payload>
using SubjectsKind = std::conditional_t<std::is_same_v<Payload, FramedTargetPayload>,
                                        json::FramedListKind<json::RecordKind<kSubjectTable>>,
                                        json::ListKind<json::RecordKind<kSubjectTable>>>;

// These keys serve the host payload and the stored form at once. After a key is renamed, a text
// stored under the old one no longer reads, since kTargetTable refuses unknown keys and needs
// every field.
template <class Payload>
constexpr json::FieldRow<Payload> target_fields[] = {
    payload_field<Payload, &Target::name>("name"),
    payload_field<Payload, &Target::analyzer, model::AnalyzerKind>("analyzer"),
    payload_field<Payload, &Target::root>("root"),
    payload_field<Payload, &Target::ownership_roots>("ownership_roots"),
    json::computed<Payload, PayloadFacts{}, FactsKind>("facts"),
    payload_field<Payload, &Target::subjects, SubjectsKind<Payload>>("subjects"),
};
// Every field is needed; an unknown key fails.
constexpr auto kTargetTable =
    json::record_table({"struct RepositoryTargetPayload", std::nullopt, true}, target_fields<Target>);
constexpr auto kFramedTargetTable = json::record_table(target_fields<FramedTargetPayload>);

struct RepositoryRequest {
    bool show_warnings;
    bool cache_enabled;
    const std::vector<RepositoryTargetPayload>& targets;
};

// A function and not a member pointer, because `targets` is a reference member.
const std::vector<RepositoryTargetPayload>& request_targets(const RepositoryRequest& request) {
    return request.targets;
}

constexpr auto kRepositoryRequestFields = json::record_table<RepositoryRequest>({
    json::field<&RepositoryRequest::show_warnings>("show_warnings"),
    json::field<&RepositoryRequest::cache_enabled>("cache_enabled"),
    json::computed<RepositoryRequest, request_targets, json::ListKind<json::RecordKind<kTargetTable>>>("targets"),
});

}  // namespace

// Copies every field, so the result may outlive the source. It must stay in step with
// `subject_view`, or the same file would look different in a repository payload and in a target's
// request.
CustomRuleSubject custom_rule_subject(const analysis::SourceFile& source) {
    return {source.path,
            std::string(configuration::root_kind_name(source.scope)),
            source.scope_root,
            source.relative_parts,
            source.ownership_root,
            source.ownership_root_declaration,
            source.ownership_relative_parts};
}

// A direct file counts under every analyzer, even a declaration file, as the name is looked at
// only for support files. Support files hang on the descriptor's `components` flag, so another
// analyzer given that flag would have them judged too.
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

// Declared roots win: the facts are consulted only when the analyzer defaults to crate roots and
// the configuration lists none.
std::vector<std::string> collect_target_ownership_roots(const analysis::PreparedTarget& target) {
    const configuration::Configuration& configuration = target.configuration;
    if (model::analyzer_descriptor(configuration.analyzer).default_ownership == model::OwnershipDefault::CrateRoots &&
        configuration.ownership_roots.empty()) {
        std::vector<std::string> roots;
        // Missing facts or a `files` that is no array end in an empty list, not an error; an entry
        // without a string `source_root` is passed over.
        const json::Value* files = target.facts ? target.facts->find("files") : nullptr;
        if (files && files->is_array())
            for (const json::Value& file : files->as_array())
                if (const json::Value* root = file.find("source_root"); root && root->is_string())
                    roots.push_back(root->as_string());
        // `std::unique` drops only equal neighbours, so the sort has to come first: b, a, b
        // becomes a, b, b and then a, b.
        std::sort(roots.begin(), roots.end());
        roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
        return roots;
    }
    // Resolved roots keep the preparation's order, and repeats are not removed, unlike the crate
    // roots above.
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

// Source bytes need not be valid UTF-8, but JSON text must be. Such a file still gets a `source`,
// which may then differ from its bytes.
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

// `files` refers to the caller's sources, which must stay alive and unchanged while the workers
// read them.
struct PythonRepositoryFacts {
    std::string_view schema_version;
    std::string_view parser_contract;
    const std::vector<SourceFile>& files;
};

std::string_view facts_schema(const PythonRepositoryFacts& facts) { return facts.schema_version; }
std::string_view facts_contract(const PythonRepositoryFacts& facts) { return facts.parser_contract; }
// A target has thousands of files: each one's record is made on the workers.
json::Value facts_files(const PythonRepositoryFacts& facts) {
    // The ordered map returns the records in the order of the sources whichever worker ends first,
    // so equal sources give equal facts.
    return json::Value(support::ordered_parallel_map(
        std::span(facts.files), [](const SourceFile& file) { return json::record_value(kPythonFileFields, file); }));
}

constexpr auto kPythonFactsFields = json::record_table<PythonRepositoryFacts>({
    json::computed<PythonRepositoryFacts, facts_schema>("schema_version"),
    json::computed<PythonRepositoryFacts, facts_contract>("parser_contract"),
    json::computed<PythonRepositoryFacts, facts_files, json::TreeKind>("files"),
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
        // The name is tested before the facts because the message below dereferences it.
        if (!configuration.target_name) return support::fail("Repository rules require explicit named targets.");
        if (!target.facts)
            return support::fail(
                fmt::format("Repository facts were not collected for target {}.", *configuration.target_name));
        // The targets are const, so the facts are copied here. The payload owns its copy, which is
        // what lets `FramedRepositoryTargetsKind` move it out later.
        payloads.push_back({*configuration.target_name, configuration.analyzer, configuration.root,
                            collect_target_ownership_roots(target), *target.facts,
                            collect_custom_rule_subjects(target.source_files, configuration.analyzer)});
    }
    return payloads;
}

void write_repository_custom_rule_payload(std::string& out, bool show_warnings, bool cache_enabled,
                                          const std::vector<RepositoryTargetPayload>& targets) {
    // The sorted order holds for the facts as well: `FactsKind` asks the writer for its order and
    // passes it on to `append_value`.
    TextWriter writer(out, json::KeyOrder::Sorted);
    writer.record(RepositoryRequest{show_warnings, cache_enabled, targets}, kRepositoryRequestFields);
}

std::vector<std::string> frame_custom_rule_subjects(const std::vector<analysis::SourceFile>& sources,
                                                    model::Analyzer analyzer) {
    // Picked in one pass before the workers start, so each result is a real subject and no gaps
    // need removing: of three sources whose second is no subject, two texts come back, the first's
    // and the third's.
    std::vector<const analysis::SourceFile*> subjects;
    for (const analysis::SourceFile& source : sources)
        if (is_custom_rule_subject(source, analyzer)) subjects.push_back(&source);
    return support::ordered_parallel_map(std::span(subjects), [](const analysis::SourceFile* source) {
        std::string text;
        // Each text has a buffer of its own, so the workers share nothing they write to. It must
        // be sorted already, because the request takes it in as it stands.
        TextWriter(text, json::KeyOrder::Sorted).record(subject_view(*source), kSubjectViewTable);
        return text;
    });
}

void write_target_custom_rule_payload(json::SplicedText& out, const std::optional<std::string>& target,
                                      bool show_warnings, bool cache_enabled, json::FramedDocument& facts,
                                      std::vector<std::string>& subjects) {
    // The facts' files and the subjects, written on the workers, are sent
    // from where they stand: copying them into the request took about as
    // long as sending it.
    facts.spliced_into = &out;
    // `spliced_into` has to be set before this record is written: `FactsKind` passes the framed
    // document on without naming `out`, so the document itself must carry it. It still points at
    // `out` after the return.
    TextWriter writer(out.text, json::KeyOrder::Sorted);
    writer.record(TargetRequest{target, show_warnings, cache_enabled, &facts, &subjects, &out}, kTargetRequestFields);
}

void RepositoryTargetKind::write(TextWriter& writer, const RepositoryTargetPayload& target) {
    writer.record(target, kTargetTable);
}

Status RepositoryTargetKind::read(json::Cursor& cursor, RepositoryTargetPayload& target) {
    return json::read_record(cursor, kTargetTable, target);
}

// Uses the list up: afterwards each target keeps its name, roots and subjects, but its `facts` are
// an empty default value. Writing the same list again would give targets without their facts.
void FramedRepositoryTargetsKind::write(TextWriter& writer, std::vector<RepositoryTargetPayload>* targets) {
    std::string& out = writer.out();
    out += '[';
    for (std::size_t i = 0; i < targets->size(); ++i) {
        if (i > 0) out += ',';
        RepositoryTargetPayload& target = (*targets)[i];
        // The framed document lives for one turn of the loop, so the framed facts of two targets
        // are never held here at once. `std::exchange` leaves a defined value behind, not a
        // moved-from one.
        json::FramedDocument facts = json::frame_document(std::exchange(target.facts, {}), false);
        // The facts hold every source: room for them at once, not doubled
        // into, each step copying all written before.
        out.reserve(out.size() + json::framed_size(facts));
        // The facts must be passed beside the target, since the target's own are gone by now.
        writer.record(FramedTargetPayload{target, &facts}, kFramedTargetTable);
    }
    out += ']';
}

}  // namespace quorv::check
