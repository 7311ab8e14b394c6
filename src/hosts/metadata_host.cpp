/*
 * Asks a Python host for a project's custom-rule metadata and admits the answer only if it is
 * consistent throughout. Control runs from building the request, through the child process, to
 * reading the reply, and the first error ends it. Reading goes from the coarse to the fine: raw
 * JSON shape, typed record, protocol and version, each rule by itself, then the tiers that refer
 * to rules by code. The sets and the index used on the way hold views into the reply's own
 * strings, so the reply must stay in place until the tiers are resolved.
 */
#include "hosts/metadata_host.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include <fmt/format.h>

#include "catalogue/rule_metadata_json.hpp"
#include "catalogue/rule_option_values.hpp"
#include "configuration/configuration_keys.hpp"
#include "configuration/threshold_defaults.hpp"
#include "hosts/host_envelopes.hpp"
#include "hosts/python_environment.hpp"
#include "hosts/rule_host_exchange.hpp"
#include "platform/process_run.hpp"
#include "policy/rule_codes.hpp"
#include "support/json_record_table.hpp"
#include "support/unicode.hpp"

namespace quorv::hosts {

namespace json = support::json;
using support::Result;
using support::Status;

namespace {

constexpr std::array<std::string_view, 8> execution_owners{"file",    "leaf",    "scope",     "domain",
                                                           "package", "project", "subdomain", "repository"};
// A rule that names an input outside this list is refused with its whole catalogue, so a new input
// has to be entered here before a host may report it.
constexpr std::array<std::string_view, 14> configuration_inputs{
    "roots",      "tests",           "tooling",     "generated",   "contracts", "dead_code", "evaluation",
    "rule_packs", "ownership_roots", "test_layout", "test_scopes", "shadcn",    "ui_kit",    "openapi"};

template <class Range>
bool contains(const Range& range, std::string_view value) {
    return std::find(std::begin(range), std::end(range), value) != std::end(range);
}

// The set stores views, so `key` must return a view of text that lives in `items`; a view of a
// temporary would dangle by the next comparison. For the names a, b, a the third insertion fails
// and the answer is true.
template <class Items, class Key>
bool has_duplicates(const Items& items, Key key) {
    std::set<std::string_view> seen;
    for (const auto& item : items)
        if (!seen.insert(key(item)).second) return true;
    return false;
}

bool has_duplicate_texts(const std::vector<std::string>& texts) {
    // The explicit return type matters: without it the lambda would return a copy of the string,
    // and the set would keep views of destroyed temporaries.
    return has_duplicates(texts, [](const std::string& text) -> std::string_view { return text; });
}

// An empty list counts as known, so a rule without any such inputs passes.
bool all_known(const std::vector<std::string>& texts, auto known) {
    return std::all_of(texts.begin(), texts.end(), [&](const std::string& text) { return known(text); });
}

bool is_threshold(std::string_view name) {
    return std::any_of(configuration::threshold_defaults.begin(), configuration::threshold_defaults.end(),
                       [name](const auto& entry) { return entry.name == name; });
}

// The prefix alone decides: a code starting with QF must be core, one with QP must be pack, and
// any other is custom. The caller has already made sure that the code has a valid form.
std::string_view required_kind(std::string_view code) {
    if (code.starts_with("QF")) return "core";
    if (code.starts_with("QP")) return "pack";
    return "custom";
}

bool has_text(const std::optional<std::string>& value) { return value && !value->empty(); }

// Relies on `kind` having been matched to the code's prefix, since an unknown kind would slip past
// the three kind tests below.
bool consistent_metadata(const model::RuleMetadata& rule) {
    if (rule.family.empty() || rule.slug.empty() || rule.message.empty()) return false;
    if (rule.severity != "error" && rule.severity != "warning") return false;
    if (!contains(execution_owners, rule.execution_owner)) return false;
    // A core rule may have neither pack nor source, and even an empty text counts as having one. A
    // pack rule needs a pack with text and no source. A custom rule needs a source with text and
    // may name a pack as well.
    if (rule.kind == "core" && (rule.pack || rule.source)) return false;
    if (rule.kind == "pack" && (!has_text(rule.pack) || rule.source)) return false;
    if (rule.kind == "custom" && !has_text(rule.source)) return false;
    if (rule.alias_of && *rule.alias_of == rule.code) return false;
    if (rule.analyzers.empty()) return false;
    std::set<model::Analyzer> analyzers(rule.analyzers.begin(), rule.analyzers.end());
    // The set drops repeats, so a list that names one analyzer twice has size 2 against 1 and is
    // refused.
    return analyzers.size() == rule.analyzers.size();
}

// A constraint must offer at least one value, and its values must differ. Names need to be unique
// only within the rule, so two rules may use the same one.
bool consistent_constraints(const model::RuleMetadata& rule) {
    for (const auto& constraint : rule.constraints) {
        if (constraint.name.empty() || constraint.description.empty() || constraint.values.empty()) return false;
        if (has_duplicate_texts(constraint.values)) return false;
    }
    return !has_duplicates(rule.constraints,
                           [](const auto& constraint) -> std::string_view { return constraint.name; });
}

// Each of the three lists must be free of repeats and hold only names this program knows. The
// lists are independent of each other, and each may be empty.
bool consistent_inputs(const model::RuleMetadata& rule) {
    return !has_duplicate_texts(rule.thresholds) && all_known(rule.thresholds, is_threshold) &&
           !has_duplicate_texts(rule.contract_behaviors) &&
           all_known(rule.contract_behaviors,
                     [](std::string_view name) { return contains(configuration::contract_behaviors, name); }) &&
           !has_duplicate_texts(rule.configuration_inputs) &&
           all_known(rule.configuration_inputs,
                     [](std::string_view name) { return contains(configuration_inputs, name); });
}

bool consistent_limits(const model::RuleMetadata& rule) {
    for (const auto& limit : rule.limits)
        if (limit.name.empty() || limit.description.empty()) return false;
    return !has_duplicates(rule.limits, [](const auto& limit) -> std::string_view { return limit.name; });
}

// `codes` collects the codes of all rules checked so far and is shared between the calls. It holds
// views, so each rule must stay where it is for as long as the set is used.
Status check_entry(const model::RuleMetadata& rule, std::set<std::string_view>& codes) {
    const std::string& code = rule.code;
    // The form comes first because the kind expected next is derived from the code, and all later
    // messages name the rule by it.
    if (!policy::is_exact_rule_code(code))
        return support::fail(fmt::format("Catalogue rule {} must use one exact rule code.", code));
    if (rule.kind != required_kind(code))
        return support::fail(fmt::format("Catalogue rule {} has incompatible kind {}.", code, rule.kind));
    // Insertion both tests and records the code, so the second of two rules with the same code is
    // the one that fails.
    if (!codes.insert(code).second)
        return support::fail(fmt::format("Duplicate rule code {} in custom metadata.", code));
    if (!consistent_metadata(rule))
        return support::fail(fmt::format("Catalogue rule {} contains incompatible metadata.", code));
    if (auto options = catalogue::check_catalogue_option_metadata(rule); !options) return options;
    if (!consistent_constraints(rule))
        return support::fail(fmt::format("Catalogue rule {} contains an incompatible constraint.", code));
    if (!consistent_inputs(rule))
        return support::fail(fmt::format("Catalogue rule {} contains incompatible effective inputs.", code));
    if (!consistent_limits(rule))
        return support::fail(fmt::format("Catalogue rule {} contains an incompatible fixed limit.", code));
    return {};
}

// Returns copies of the rules in the order in which the tier lists their codes. `index` must have
// been built from this same `catalogue`, since its numbers are used as positions without a further
// check. An empty tier gives an empty list.
Result<std::vector<model::RuleMetadata>> resolve_tier(std::string_view tier, const std::vector<std::string>& codes,
                                                      const std::vector<model::RuleMetadata>& catalogue,
                                                      const std::map<std::string_view, std::size_t>& index) {
    std::vector<model::RuleMetadata> rules;
    std::set<std::string_view> seen;
    for (const std::string& code : codes) {
        if (!seen.insert(code).second) return support::fail(fmt::format("Duplicate {} tier member: {}.", tier, code));
        auto found = index.find(code);
        if (found == index.end()) return support::fail(fmt::format("Unknown {} tier member: {}.", tier, code));
        rules.push_back(catalogue[found->second]);
    }
    return rules;
}

// The pointer refers to a code inside `second`, so it is valid only while that list is unchanged.
// If several rules are shared, the first in the order of `second` is reported; null means that
// none is.
const std::string* first_shared(const catalogue::RuleList& first, const catalogue::RuleList& second) {
    for (const auto& rule : second)
        if (std::any_of(first.begin(), first.end(), [&](const auto& other) { return other.code == rule.code; }))
            return &rule.code;
    return nullptr;
}

std::string invalid_reply(std::string_view detail) {
    return fmt::format("Invalid custom-rule metadata host response: {}", detail);
}

// The form of the reply before its typed reading: a catalogue array of
// objects that carry exactly the rule record's keys.
Status check_catalogue_shape(std::string_view reply) {
    auto value = json::parse(reply);
    if (!value) return support::fail(invalid_reply(value.error()));
    const json::Value* entries = value->find("catalogue");
    if (entries == nullptr || !entries->is_array())
        return support::fail("Custom-rule metadata host response has no catalogue array.");
    const auto keys_of_rule = catalogue::rule_metadata_keys();
    // Sets make the comparison independent of key order. A missing key and an additional key both
    // make them unequal, so the host's record and the native one have to change together.
    const std::set<std::string_view> expected(keys_of_rule.begin(), keys_of_rule.end());
    for (const json::Value& entry : entries->as_array()) {
        if (!entry.is_object()) return support::fail("Custom-rule catalogue entry must be an object.");
        std::set<std::string_view> keys;
        for (const json::Member& member : entry.as_object().members()) keys.insert(member.key);
        if (keys != expected) return support::fail("Custom-rule catalogue entry has an incompatible schema.");
    }
    return {};
}

}  // namespace

// The request goes to the host's standard input and the reply is its standard output, returned
// unread. A successful result therefore says only that the host ended with exit code 0, not that
// the text is a valid reply.
Result<std::string> query_metadata_host(std::string_view request) {
    auto interpreter = locate_python_interpreter();
    if (!interpreter) return std::unexpected(interpreter.error());
    platform::ChildCommand command;
    command.program = std::move(*interpreter);
    command.arguments = {"-c", "from quorv.cli.main._skills_metadata_host import main; raise SystemExit(main())"};
    command.environment = {{"PYTHONDONTWRITEBYTECODE", "1"}};

    auto output = platform::run_to_completion(std::move(command), std::string(request));
    if (!output) {
        const auto& failure = output.error();
        // Every stage has to return: the code after this block uses `output` as a value, which it
        // does not hold after a failure. A new stage needs its own return here.
        switch (failure.stage) {
            case platform::PlainRunFailure::Stage::Launch:
                return support::fail(
                    fmt::format("Could not launch Quorv's custom-rule metadata host: {}", failure.detail));
            case platform::PlainRunFailure::Stage::Write:
                return support::fail(fmt::format("Could not send custom-rule metadata request: {}", failure.detail));
            case platform::PlainRunFailure::Stage::Read:
                return support::fail(fmt::format("Could not read custom-rule metadata response: {}", failure.detail));
        }
    }
    // Standard error is consulted only on failure; whatever a successful host writes there is
    // dropped.
    if (output->exit_code != 0) {
        const std::string diagnostic = host_diagnostic(output->stderr_bytes);
        if (diagnostic.empty()) return support::fail("Quorv's custom-rule metadata host failed without a diagnostic.");
        return support::fail(fmt::format("Quorv's custom-rule metadata host failed: {}", diagnostic));
    }
    return std::move(output->stdout_bytes);
}

namespace {

// What the metadata host is asked.
struct MetadataRequest {
    std::uint32_t protocol = kMetadataProtocol;
    // The path's text, each byte that is not UTF-8 as U+FFFD.
    std::string project_root;
    std::optional<std::string> target;
};

// The text is written in declared order, so the order of these rows is the order of the keys in
// the request.
constexpr json::FieldRow<MetadataRequest> metadata_request_fields[] = {
    json::field<&MetadataRequest::protocol>("protocol"),
    json::field<&MetadataRequest::project_root>("project_root"),
    json::field<&MetadataRequest::target>("target"),
};
constexpr auto metadata_request_table = json::record_table(metadata_request_fields);

}  // namespace

std::string metadata_request(const std::filesystem::path& project_root, const std::optional<std::string>& target) {
    // JSON text has to be valid Unicode, whereas a path may hold arbitrary bytes, hence the
    // conversion. The protocol number comes from the member's initialiser.
    const MetadataRequest request{.project_root = support::unicode::decode_utf8_lossy(project_root.string()),
                                  .target = target};
    return json::record_text(request, metadata_request_table, json::KeyOrder::Declared);
}

Result<catalogue::ProjectRuleCatalogue> read_host_rule_catalogue(std::string_view reply) {
    // This parses the reply a first time, as plain values, so that a wrong catalogue gets its own
    // message before the typed reader sees it. The typed reader then starts again from the same
    // text.
    if (auto shape = check_catalogue_shape(reply); !shape) return std::unexpected(shape.error());
    auto response = deserialize_host_response(reply);
    if (!response) return support::fail(invalid_reply(response.error()));
    if (response->protocol != kMetadataProtocol)
        return support::fail(fmt::format("Incompatible custom-rule metadata protocol {}; expected {}.",
                                         response->protocol, kMetadataProtocol));
    if (response->package_version != kRuntimeVersion)
        return support::fail(fmt::format("Custom-rule metadata host version {} does not match native quorv {}.",
                                         response->package_version, kRuntimeVersion));
    // Lives across the whole loop, so that duplicates are found between rules, and views the codes
    // inside the response.
    std::set<std::string_view> codes;
    for (const model::RuleMetadata& rule : response->catalogue)
        if (auto checked = check_entry(rule, codes); !checked) return std::unexpected(checked.error());

    std::map<std::string_view, std::size_t> index;
    // No position is lost here: `emplace` would keep the first of two equal codes, but the loop
    // above has already refused duplicates.
    for (std::size_t i = 0; i < response->catalogue.size(); ++i) index.emplace(response->catalogue[i].code, i);
    catalogue::ProjectRuleCatalogue project;
    // The tuples hold pointers, so each pass writes straight into `project`. The text in front is
    // only for messages. A rule listed in no tier is no error; it simply appears in the catalogue
    // alone.
    for (auto [tier, codes_of_tier, target] : {std::tuple{"blocking", &response->blocking, &project.blocking},
                                               std::tuple{"warnings", &response->warnings, &project.warnings},
                                               std::tuple{"ignored", &response->ignored, &project.ignored}}) {
        auto rules = resolve_tier(tier, *codes_of_tier, response->catalogue, index);
        if (!rules) return std::unexpected(rules.error());
        *target = std::move(*rules);
    }
    // Repeats inside one tier were refused while it was resolved; this compares one tier with
    // another. The code is copied into the message while the list it points into still exists.
    if (const std::string* code = first_shared(project.blocking, project.warnings))
        return support::fail(fmt::format("Rule {} cannot be configured as both blocking and warning.", *code));
    if (const std::string* code = first_shared(project.warnings, project.ignored))
        return support::fail(fmt::format("Rule {} cannot be configured as both warning and ignored.", *code));
    // This has to wait until the tiers are resolved, because they copy their rules out of this
    // vector by position and would find nothing after the move.
    project.catalogue = std::move(response->catalogue);
    return project;
}

// The text returned by the host stays alive in `reply` while it is read. Errors of either step are
// passed on unchanged, since they already name the metadata host or the rule concerned.
Result<catalogue::ProjectRuleCatalogue> load_host_rule_catalogue(const catalogue::CustomRuleMetadataRequest& request) {
    auto reply = query_metadata_host(metadata_request(request.project_directory, request.target_name));
    if (!reply) return std::unexpected(reply.error());
    return read_host_rule_catalogue(*reply);
}

}  // namespace quorv::hosts
