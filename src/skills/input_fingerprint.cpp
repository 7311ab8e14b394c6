/*
 * Computes a SHA-256 hex digest over a skill context: its configuration, rule lists, identity and
 * the bytes of the configured shadcn and openapi files. Field tables turn records and rules into
 * JSON values, these are written as canonical text, and hash_object feeds the text to the hash in
 * key order without ever building the whole document. A RuleListTexts object is passed through the
 * run so that a list shared by several targets is written once. The hashing closures refer to the
 * texts it holds, so it must live until the digest is finished.
 */
#include "skills/input_fingerprint.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "catalogue/rule_metadata_json.hpp"
#include "model/analyzer.hpp"
#include "platform/os_error.hpp"
#include "repository_io/relative_path.hpp"
#include "skills/ownership_marker.hpp"
#include "skills/skill_file_system.hpp"
#include "support/json_record_table.hpp"
#include "support/sha256.hpp"

namespace quorv::skills {

namespace fs = std::filesystem;
namespace json = support::json;
using support::json::Array;
using support::json::Object;
using support::json::Value;

namespace {

Value threshold_object(const configuration::ThresholdMap& thresholds) {
    Object object;
    for (const auto& [name, value] : thresholds) object.set(name, value);
    return object;
}

// A threshold map as an object of its names.
struct ThresholdsKind {
    static Value value(const configuration::ThresholdMap& thresholds) { return threshold_object(thresholds); }
};

// Writes a list of records as a JSON array, each element through the given table. The table is a
// template argument taken by reference, so it must be an object with static storage, as the
// namespace constants below are.
template <const auto& Table>
using RecordsOf = json::ListKind<json::RecordKind<Table>>;

using configuration::CacheSettings;
using configuration::EvaluationScope;
using configuration::RuleException;
using configuration::RuleIgnore;
using configuration::SkillsSettings;
using configuration::ThresholdOverride;
using python::DeadCodeConfig;
using python::DeadCodeRoot;

// The configured records as the fingerprint sees them; the canonical text
// sorts the keys.
constexpr json::FieldRow<RuleException> exception_fields[] = {
    json::field<&RuleException::rule>("rule"),
    json::field<&RuleException::path>("path"),
    json::field<&RuleException::reason>("reason"),
    json::field<&RuleException::symbols>("symbols"),
};
// The rows decide what counts. A member of the record without a row does not reach the digest, so
// a change to it alone leaves the fingerprint as it was. The same holds for the tables that
// follow.
constexpr auto exception_table = json::record_table(exception_fields);

constexpr json::FieldRow<RuleIgnore> ignore_fields[] = {
    json::field<&RuleIgnore::rules>("rules"),
    json::field<&RuleIgnore::paths>("paths"),
    json::field<&RuleIgnore::reason>("reason"),
};
constexpr auto ignore_table = json::record_table(ignore_fields);

// Comes before dead_code_fields, which names the table of roots as a template argument.
constexpr json::FieldRow<DeadCodeRoot> dead_code_root_fields[] = {
    json::field<&DeadCodeRoot::modules>("modules"),
    json::field<&DeadCodeRoot::symbols>("symbols"),
    json::field<&DeadCodeRoot::reason>("reason"),
};
constexpr auto dead_code_root_table = json::record_table(dead_code_root_fields);

constexpr json::FieldRow<DeadCodeConfig> dead_code_fields[] = {
    json::field<&DeadCodeConfig::enabled>("enabled"),
    json::field<&DeadCodeConfig::roots, RecordsOf<dead_code_root_table>>("roots"),
};
constexpr auto dead_code_table = json::record_table(dead_code_fields);

// The thresholds of an override take the same object form as the main thresholds, through
// ThresholdsKind.
constexpr json::FieldRow<ThresholdOverride> override_fields[] = {
    json::field<&ThresholdOverride::paths>("paths"),
    json::field<&ThresholdOverride::thresholds, ThresholdsKind>("thresholds"),
    json::field<&ThresholdOverride::reason>("reason"),
};
constexpr auto override_table = json::record_table(override_fields);

constexpr json::FieldRow<CacheSettings> cache_fields[] = {
    json::field<&CacheSettings::enabled>("enabled"),
    json::field<&CacheSettings::require_cacheable>("require_cacheable"),
};
constexpr auto cache_table = json::record_table(cache_fields);

constexpr json::FieldRow<EvaluationScope> evaluation_fields[] = {
    json::field<&EvaluationScope::include>("include"),
    json::field<&EvaluationScope::exclude>("exclude"),
};
constexpr auto evaluation_table = json::record_table(evaluation_fields);

constexpr json::FieldRow<SkillsSettings> skills_fields[] = {
    json::field<&SkillsSettings::name>("name"),
};
constexpr auto skills_table = json::record_table(skills_fields);

Value contracts(const std::vector<configuration::NamingContract>& pairs) {
    // A later pair replaces an earlier one with the same pattern.
    std::map<std::string, std::string> ordered;
    // The map also sorts by pattern, so the order of pairs with different patterns does not
    // matter. The pairs (a, x), (b, y), (a, z) give {"a":"z","b":"y"}.
    for (const auto& pair : pairs) ordered[pair.pattern] = pair.behavior;
    Object object;
    for (const auto& [pattern, behavior] : ordered) object.set(pattern, behavior);
    return object;
}

// Nests one object of thresholds under each role name. A role with no thresholds still appears,
// with an empty object.
struct RoleThresholdsKind {
    static Value value(const std::map<std::string, configuration::ThresholdMap>& roles) {
        Object object;
        for (const auto& [role, thresholds] : roles) object.set(role, threshold_object(thresholds));
        return object;
    }
};

struct ContractsKind {
    static Value value(const std::vector<configuration::NamingContract>& pairs) { return contracts(pairs); }
};

using configuration::Configuration;

std::optional<std::string_view> named_target_analyzer(const Configuration& config) {
    // Without a target name the member is left out of the view, so the analyzer of an unnamed
    // target does not affect this part of the digest.
    if (!config.target_name) return std::nullopt;
    return model::analyzer_name(config.analyzer);
}

const std::optional<std::string>& named_target(const Configuration& config) { return config.target_name; }

std::optional<std::string_view> named_target_root(const Configuration& config) {
    if (!config.target_name) return std::nullopt;
    return config.root;
}

// Where the analyzer does not choose a test layout, the setting stays out of the view and changing
// it does not alter the fingerprint. Where it does, any value other than Colocated is written as
// "mirrored".
std::optional<std::string_view> chosen_test_layout(const Configuration& config) {
    if (!model::analyzer_descriptor(config.analyzer).chooses_test_layout) return std::nullopt;
    return config.test_layout == configuration::TestLayout::Colocated ? "colocated" : "mirrored";
}

using json::Presence;

// What of a target's configuration the fingerprint sees; a named target
// adds its analyzer, name and root, an analyzer that chooses its test
// layout the layout.
constexpr json::FieldRow<Configuration> view_fields[] = {
    json::field<&Configuration::roots>("roots"),
    json::field<&Configuration::tests>("tests"),
    json::field<&Configuration::tooling>("tooling"),
    json::field<&Configuration::select>("select"),
    json::field<&Configuration::warn>("warn"),
    json::field<&Configuration::ignore>("ignore"),
    json::field<&Configuration::rule_paths>("rule_paths"),
    json::field<&Configuration::rule_modules>("rule_modules"),
    json::field<&Configuration::rule_packs>("rule_packs"),
    json::field<&Configuration::rule_exceptions, RecordsOf<exception_table>>("rule_exceptions"),
    json::field<&Configuration::rule_ignores, RecordsOf<ignore_table>>("rule_ignores"),
    json::field<&Configuration::cache, json::RecordKind<cache_table>>("cache"),
    json::field<&Configuration::evaluation, json::RecordKind<evaluation_table>>("evaluation"),
    json::field<&Configuration::skills, json::RecordKind<skills_table>>("skills"),
    json::field<&Configuration::thresholds, ThresholdsKind>("thresholds"),
    json::field<&Configuration::ui_kit>("ui_kit"),
    json::field<&Configuration::shadcn>("shadcn"),
    json::field<&Configuration::openapi>("openapi"),
    json::field<&Configuration::ownership_roots>("ownership_roots"),
    json::field<&Configuration::dead_code, json::RecordKind<dead_code_table>>("dead_code"),
    json::field<&Configuration::roles, RoleThresholdsKind>("role_thresholds"),
    json::field<&Configuration::threshold_overrides, RecordsOf<override_table>>("threshold_overrides"),
    json::field<&Configuration::contracts, ContractsKind>("contracts"),
    json::computed<Configuration, named_target_analyzer>("analyzer", Presence::LeftOutWhenAbsent),
    json::computed<Configuration, named_target>("target", Presence::LeftOutWhenAbsent),
    json::computed<Configuration, named_target_root>("target_root", Presence::LeftOutWhenAbsent),
    json::computed<Configuration, chosen_test_layout>("test_layout", Presence::LeftOutWhenAbsent),
};
// The quoted names are the keys that get hashed, and they can differ from the members: roles is
// written as "role_thresholds" and target_name as "target". Renaming a key changes the digest,
// while reordering the rows does not, since the canonical text sorts its keys.
constexpr auto view_table = json::record_table(view_fields);

// The configuration file shown from the target (under the prefix), else
// from the install root, else whole.
std::string display_config_source(const SkillContext& context) {
    // The target root is tried before the install root, the reverse of display_configuration_path.
    // With the prefix "apps/web", a file "quorv.toml" directly in the target root is shown as
    // "apps/web/quorv.toml".
    if (auto inside = repository_io::relative_path(context.config_source, context.target_root)) {
        const fs::path shown = context.project_prefix.empty() ? *inside : fs::path(context.project_prefix) / *inside;
        return path_to_posix_text(shown);
    }
    if (auto inside = repository_io::relative_path(context.config_source, context.install_root))
        return path_to_posix_text(*inside);
    // A file outside both roots keeps its whole path, so the digest then depends on where that
    // file lies.
    return path_to_posix_text(context.config_source);
}

Value option_document(const model::RuleOptionMetadata& option) {
    return catalogue::rule_option_metadata_to_json(option);
}

// Returns pointers into the given items, which must outlive the result. Items with equal names
// keep their given order because the sort is stable.
template <class Item>
std::vector<const Item*> sorted_by_name(const std::vector<Item>& items) {
    std::vector<const Item*> refs;
    for (const Item& item : items) refs.push_back(&item);
    std::stable_sort(refs.begin(), refs.end(), [](const Item* a, const Item* b) { return a->name < b->name; });
    return refs;
}

// A rule as the fingerprint sees it: its source shown from the context,
// its options and constraints by name.
struct RuleInContext {
    // Both members are references, so the context and the rule must outlive the view.
    // rule_fingerprint_document builds one for the length of a single call.
    const SkillContext& context;
    const model::RuleMetadata& rule;
};

// Reads a plain member of the inner rule. The member is fixed at compile time, so each instance is
// an ordinary function that a computed row can name.
template <auto Member>
const auto& rule_member(const RuleInContext& view) {
    return view.rule.*Member;
}

// Uses json::computed because the record type here is RuleInContext, while the member belongs to
// the rule inside it.
template <auto Member>
constexpr json::FieldRow<RuleInContext> rule_field(std::string_view name) {
    return json::computed<RuleInContext, rule_member<Member>>(name);
}

// The shown path depends on the context, so the same rule can give different text in different
// targets. rule_list_text relies on this when it decides which texts may be shared.
std::optional<std::string> shown_source(const RuleInContext& view) {
    if (!view.rule.source) return std::nullopt;
    return display_rule_source(view.context, *view.rule.source);
}

// Sorting by name keeps the order in which a rule declares its options out of the digest.
Value options_by_name(const RuleInContext& view) {
    Array options;
    for (const auto* option : sorted_by_name(view.rule.options)) options.push_back(option_document(*option));
    return options;
}

Value constraints_by_name(const RuleInContext& view) {
    Array constraints;
    for (const auto* constraint : sorted_by_name(view.rule.constraints))
        constraints.push_back(catalogue::rule_constraint_metadata_to_json(*constraint));
    return constraints;
}

// Unlike options and constraints, limits keep their declared order, so reordering them changes the
// digest.
Value rule_limits(const RuleInContext& view) {
    Array limits;
    for (const auto& limit : view.rule.limits) limits.push_back(catalogue::rule_limit_metadata_to_json(limit));
    return limits;
}

using model::RuleMetadata;

constexpr json::FieldRow<RuleInContext> rule_document_fields[] = {
    rule_field<&RuleMetadata::code>("code"),
    rule_field<&RuleMetadata::family>("family"),
    rule_field<&RuleMetadata::slug>("slug"),
    rule_field<&RuleMetadata::message>("message"),
    rule_field<&RuleMetadata::remediation>("remediation"),
    rule_field<&RuleMetadata::severity>("severity"),
    rule_field<&RuleMetadata::kind>("kind"),
    json::computed<RuleInContext, shown_source>("source"),
    rule_field<&RuleMetadata::enabled_by_default>("enabled_by_default"),
    rule_field<&RuleMetadata::cacheable>("cacheable"),
    rule_field<&RuleMetadata::execution_owner>("execution_owner"),
    json::computed<RuleInContext, options_by_name>("options"),
    json::computed<RuleInContext, constraints_by_name>("constraints"),
    rule_field<&RuleMetadata::thresholds>("thresholds"),
    rule_field<&RuleMetadata::contract_behaviors>("contract_behaviors"),
    rule_field<&RuleMetadata::configuration_inputs>("configuration_inputs"),
    json::computed<RuleInContext, rule_limits>("limits"),
};
constexpr auto rule_document_table = json::record_table(rule_document_fields);

}  // namespace

std::string display_rule_source(const SkillContext& context, const std::string& source) {
    const fs::path path(source);
    const auto inside = repository_io::relative_path(path, context.target_root);
    const fs::path taken = inside ? *inside : path;
    // A relative source is shown without the prefix. With the target root "/repo/apps/web" and the
    // prefix "apps/web", the absolute source "/repo/apps/web/rules/a.py" is first cut to
    // "rules/a.py" and then shown as "apps/web/rules/a.py".
    if (!path.is_absolute()) return path_to_posix_text(taken);
    // An absolute path outside the target replaces the prefix when joined.
    return path_to_posix_text(context.project_prefix.empty() ? taken : fs::path(context.project_prefix) / taken);
}

Object rule_fingerprint_document(const SkillContext& context, const model::RuleMetadata& rule) {
    return std::move(json::record_value(rule_document_table, RuleInContext{context, rule}).as_object());
}

Array fingerprint_rule_list(const SkillContext& context, const catalogue::RuleList& rules) {
    std::vector<const model::RuleMetadata*> refs;
    refs.reserve(rules.size());
    for (const auto& rule : rules) refs.push_back(&rule);
    // Sorting by code, then slug, keeps the catalogue's own order out of the digest. Codes compare
    // as text, so "QF10" comes before "QF2". Rules equal in both keep their given order. Pointers
    // are sorted, so the catalogue itself is neither copied nor changed.
    std::stable_sort(refs.begin(), refs.end(), [](const model::RuleMetadata* a, const model::RuleMetadata* b) {
        return std::tie(a->code, a->slug) < std::tie(b->code, b->slug);
    });
    Array array;
    array.reserve(refs.size());
    for (const auto* rule : refs) array.emplace_back(rule_fingerprint_document(context, *rule));
    return array;
}

Object fingerprint_configuration_view(const configuration::Configuration& config) {
    return std::move(json::record_value(view_table, config).as_object());
}

namespace {

// The fingerprint document is hashed as its canonical text is written, a
// member at a time: a rule list's text, the same for every target that
// holds the list, is written once and hashed where it stands.
using MemberText = std::function<void(support::Sha256&)>;
using Members = std::vector<std::pair<std::string, MemberText>>;

MemberText text_of(const Value& value) {
    // The text is written now and held by the closure, so the value passed in need not live until
    // the hash is computed.
    return [text = write_ascii_canonical_json(value)](support::Sha256& hash) { hash.update(text); };
}

// The object's canonical text: members in byte-wise key order, as the
// canonical writer orders them.
void hash_object(support::Sha256& hash, const Members& members) {
    std::vector<const Members::value_type*> order;
    order.reserve(members.size());
    for (const auto& member : members) order.push_back(&member);
    // Keys are expected to be distinct. Two equal keys would both be written, in an order that
    // std::sort leaves open.
    std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    hash.update("{");
    bool first = true;
    for (const auto* member : order) {
        const auto& [key, text] = *member;
        // Each member but the first starts with a comma. Members b with text 1 and a with text 2
        // reach the hash in pieces that add up to {"a":2,"b":1}.
        std::string literal = first ? "" : ",";
        first = false;
        support::json::append_string_literal(literal, key, true);
        literal += ':';
        hash.update(literal);
        text(hash);
    }
    hash.update("}");
}

// A custom rule's source is shown from its own context, so a list with one
// is written per context, never kept.
MemberText rule_list_text(const SkillContext& context, const catalogue::RuleList& rules, RuleListTexts& rule_lists) {
    const bool sourced = std::any_of(rules.begin(), rules.end(),
                                     [](const model::RuleMetadata& rule) { return rule.source.has_value(); });
    if (sourced) return text_of(fingerprint_rule_list(context, rules));
    // Captures a reference to the text inside rule_lists, not a copy. That object must outlive the
    // closure, and the text must stay in its place while further lists are added.
    return [&text = rule_lists.text(context, rules)](support::Sha256& hash) { hash.update(text); };
}

const std::string& config_source_kind(const SkillContext& context) { return context.config.source_label; }

constexpr json::FieldRow<SkillContext> config_source_fields[] = {
    json::computed<SkillContext, config_source_kind>("kind"),
    json::computed<SkillContext, display_config_source>("path"),
};
constexpr auto config_source_table = json::record_table(config_source_fields);

// Gives the members that the top context and each target have in common. The caller adds the rest:
// "web_inputs", or "targets" for a context that has them. context.rules must be set, as it is
// dereferenced here.
Members configuration_identity(const SkillContext& context, RuleListTexts& rule_lists) {
    Value source = json::record_value(config_source_table, context);
    const catalogue::ProjectRuleCatalogue& rules = *context.rules;
    Members identity;
    // The number is part of the hashed text, so raising it changes the fingerprint even where the
    // inputs are the same.
    identity.emplace_back("schema", text_of(2));
    identity.emplace_back("config_source", text_of(std::move(source)));
    identity.emplace_back("project_prefix", text_of(context.project_prefix));
    identity.emplace_back("identity", text_of(context.identity));
    identity.emplace_back("config", text_of(fingerprint_configuration_view(context.config)));
    identity.emplace_back("catalogue", rule_list_text(context, rules.catalogue, rule_lists));
    // The lists are hashed apart from the catalogue, so moving a rule from blocking to warnings
    // changes the digest although the catalogue stays the same.
    identity.emplace_back("blocking", rule_list_text(context, rules.blocking, rule_lists));
    identity.emplace_back("warnings", rule_list_text(context, rules.warnings, rule_lists));
    identity.emplace_back("ignored", rule_list_text(context, rules.ignored, rule_lists));
    return identity;
}

}  // namespace

// Maps each configured file to the SHA-256 of its content, so an edit to the file changes the
// fingerprint even though the configuration does not. A file that cannot be read is an error, not
// an absent entry.
support::Result<Object> fingerprint_target_dependency(const SkillContext& context) {
    std::map<std::string, std::string> digests;
    for (const auto* configured : {&context.config.shadcn, &context.config.openapi}) {
        // A setting without a value adds nothing. With neither set, the result is an empty object.
        if (!*configured) continue;
        const std::string& text = **configured;
        // A relative text is resolved against the target root, not the working directory.
        const fs::path file = fs::path(text).is_absolute() ? fs::path(text) : context.target_root / text;
        auto bytes = read_file_bytes(file, true);
        if (!bytes)
            return support::fail(fmt::format("Could not fingerprint configured target dependency {}: {}", text,
                                             platform::os_error_text(bytes.error())));
        // The key is the text as configured, not the resolved path, so the location of the target
        // root stays out of it. If both settings hold the same text, they share one entry.
        digests[text] = sha256_hex_digest(*bytes);
    }
    Object object;
    for (auto& [key, digest] : digests) object.set(key, std::move(digest));
    return object;
}

const std::string& RuleListTexts::text(const SkillContext& context, const catalogue::RuleList& rules) {
    // The key is the address of the list, not its content. A list must stay alive, unchanged and
    // in place while this object is in use, or the text of an earlier list could be returned for
    // another one.
    auto [found, inserted] = written_.try_emplace(&rules);
    // Written from the context of the first call and reused for later ones. This holds because
    // rule_list_text sends only lists without a rule source here, and the source is the one part
    // of a rule's document that depends on the context.
    if (inserted) found->second = write_ascii_canonical_json(fingerprint_rule_list(context, rules));
    return found->second;
}

// Makes the same file reads as fingerprint_skill_inputs and drops the digests, so an unreadable
// dependency is reported without computing a fingerprint. When the context has targets, only their
// files are read, not those of the context itself.
support::Status read_skill_input_files(const SkillContext& context) {
    if (context.targets.empty()) {
        auto inputs = fingerprint_target_dependency(context);
        if (!inputs) return std::unexpected(std::move(inputs.error()));
    }
    for (const SkillContext& target : context.targets) {
        auto inputs = fingerprint_target_dependency(target);
        if (!inputs) return std::unexpected(std::move(inputs.error()));
    }
    return {};
}

support::Result<std::string> fingerprint_skill_inputs(const SkillContext& context) {
    // Lists are shared among the targets of this one call. A caller with several contexts over the
    // same lists can pass its own RuleListTexts to the other overload and save the repeated
    // writing.
    RuleListTexts rule_lists;
    return fingerprint_skill_inputs(context, rule_lists);
}

support::Result<std::string> fingerprint_skill_inputs(const SkillContext& context, RuleListTexts& rule_lists) {
    Members document = configuration_identity(context, rule_lists);
    // With targets, each entry carries its own "web_inputs" and the top level has none. Without
    // them, "web_inputs" stands at the top level.
    if (!context.targets.empty()) {
        std::vector<Members> targets;
        // Entries keep the order of context.targets, so reordering the targets changes the digest.
        for (const SkillContext& target : context.targets) {
            Members entry = configuration_identity(target, rule_lists);
            auto inputs = fingerprint_target_dependency(target);
            if (!inputs) return std::unexpected(std::move(inputs.error()));
            entry.emplace_back("web_inputs", text_of(std::move(*inputs)));
            targets.push_back(std::move(entry));
        }
        // The entries are moved into the closure because the local vector is gone by the time
        // hash_object runs it.
        document.emplace_back("targets", [targets = std::move(targets)](support::Sha256& hash) {
            hash.update("[");
            for (std::size_t index = 0; index < targets.size(); ++index) {
                if (index > 0) hash.update(",");
                hash_object(hash, targets[index]);
            }
            hash.update("]");
        });
    } else {
        auto inputs = fingerprint_target_dependency(context);
        if (!inputs) return std::unexpected(std::move(inputs.error()));
        document.emplace_back("web_inputs", text_of(std::move(*inputs)));
    }
    // Every file has been read and every text written by now, so an error cannot leave a half-fed
    // hash behind. The closures only pass their texts on, and rule_lists must still be alive while
    // they do.
    support::Sha256 hash;
    hash_object(hash, document);
    return hash.hex();
}

}  // namespace quorv::skills
