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
#include "support/sha256.hpp"

namespace quorv::skills {

namespace fs = std::filesystem;
using support::json::Array;
using support::json::Object;
using support::json::Value;

namespace {

Value threshold_object(const configuration::ThresholdMap& thresholds) {
    Object object;
    for (const auto& [name, value] : thresholds) object.set(name, value);
    return object;
}

Value rule_exceptions(const std::vector<configuration::RuleException>& exceptions) {
    Array array;
    for (const auto& exception : exceptions) {
        Object object;
        object.set("rule", exception.rule);
        object.set("path", exception.path);
        object.set("reason", exception.reason);
        object.set("symbols", support::json::text_array_value(exception.symbols));
        array.emplace_back(std::move(object));
    }
    return array;
}

Value rule_ignores(const std::vector<configuration::RuleIgnore>& ignores) {
    Array array;
    for (const auto& ignore : ignores) {
        Object object;
        object.set("rules", support::json::text_array_value(ignore.rules));
        object.set("paths", support::json::text_array_value(ignore.paths));
        object.set("reason", ignore.reason);
        array.emplace_back(std::move(object));
    }
    return array;
}

Value dead_code(const configuration::DeadCodeConfig& settings) {
    Array roots;
    for (const auto& root : settings.roots) {
        Object object;
        object.set("modules", support::json::text_array_value(root.modules));
        object.set("symbols", support::json::text_array_value(root.symbols));
        object.set("reason", root.reason);
        roots.emplace_back(std::move(object));
    }
    Object object;
    object.set("enabled", settings.enabled);
    object.set("roots", std::move(roots));
    return object;
}

Value threshold_overrides(const std::vector<configuration::ThresholdOverride>& overrides) {
    Array array;
    for (const auto& entry : overrides) {
        Object object;
        object.set("paths", support::json::text_array_value(entry.paths));
        object.set("thresholds", threshold_object(entry.thresholds));
        object.set("reason", entry.reason);
        array.emplace_back(std::move(object));
    }
    return array;
}

Value contracts(const std::vector<configuration::NamingContract>& pairs) {
    // A later pair replaces an earlier one with the same pattern.
    std::map<std::string, std::string> ordered;
    for (const auto& pair : pairs) ordered[pair.pattern] = pair.behavior;
    Object object;
    for (const auto& [pattern, behavior] : ordered) object.set(pattern, behavior);
    return object;
}

// The configuration file shown from the target (under the prefix), else
// from the install root, else whole.
std::string display_config_source(const SkillContext& context) {
    if (auto inside = repository_io::relative_path(context.config_source, context.target_root)) {
        const fs::path shown = context.project_prefix.empty() ? *inside : fs::path(context.project_prefix) / *inside;
        return path_to_posix_text(shown);
    }
    if (auto inside = repository_io::relative_path(context.config_source, context.install_root))
        return path_to_posix_text(*inside);
    return path_to_posix_text(context.config_source);
}

Value option_document(const model::RuleOptionMetadata& option) {
    return catalogue::rule_option_metadata_to_json(option);
}

template <class Item>
std::vector<const Item*> sorted_by_name(const std::vector<Item>& items) {
    std::vector<const Item*> refs;
    for (const Item& item : items) refs.push_back(&item);
    std::stable_sort(refs.begin(), refs.end(), [](const Item* a, const Item* b) { return a->name < b->name; });
    return refs;
}

}  // namespace

std::string display_rule_source(const SkillContext& context, const std::string& source) {
    const fs::path path(source);
    const auto inside = repository_io::relative_path(path, context.target_root);
    const fs::path taken = inside ? *inside : path;
    if (!path.is_absolute()) return path_to_posix_text(taken);
    // An absolute path outside the target replaces the prefix when joined.
    return path_to_posix_text(context.project_prefix.empty() ? taken : fs::path(context.project_prefix) / taken);
}

Object rule_fingerprint_document(const SkillContext& context, const model::RuleMetadata& rule) {
    Object object;
    object.set("code", rule.code);
    object.set("family", rule.family);
    object.set("slug", rule.slug);
    object.set("message", rule.message);
    object.set("remediation", support::json::optional_text_value(rule.remediation));
    object.set("severity", rule.severity);
    object.set("kind", rule.kind);
    object.set("source", rule.source ? Value(display_rule_source(context, *rule.source)) : Value(nullptr));
    object.set("enabled_by_default", rule.enabled_by_default);
    object.set("cacheable", rule.cacheable ? Value(*rule.cacheable) : Value(nullptr));
    object.set("execution_owner", rule.execution_owner);
    Array options;
    for (const auto* option : sorted_by_name(rule.options)) options.push_back(option_document(*option));
    object.set("options", std::move(options));
    Array constraints;
    for (const auto* constraint : sorted_by_name(rule.constraints)) {
        Object entry;
        entry.set("name", constraint->name);
        entry.set("description", constraint->description);
        entry.set("values", support::json::text_array_value(constraint->values));
        constraints.emplace_back(std::move(entry));
    }
    object.set("constraints", std::move(constraints));
    object.set("thresholds", support::json::text_array_value(rule.thresholds));
    object.set("contract_behaviors", support::json::text_array_value(rule.contract_behaviors));
    object.set("configuration_inputs", support::json::text_array_value(rule.configuration_inputs));
    Array limits;
    for (const auto& limit : rule.limits) {
        Object entry;
        entry.set("name", limit.name);
        entry.set("description", limit.description);
        entry.set("value", limit.value);
        limits.emplace_back(std::move(entry));
    }
    object.set("limits", std::move(limits));
    return object;
}

Array fingerprint_rule_list(const SkillContext& context, const std::vector<model::RuleMetadata>& rules) {
    std::vector<const model::RuleMetadata*> refs;
    refs.reserve(rules.size());
    for (const auto& rule : rules) refs.push_back(&rule);
    std::stable_sort(refs.begin(), refs.end(), [](const model::RuleMetadata* a, const model::RuleMetadata* b) {
        return std::tie(a->code, a->slug) < std::tie(b->code, b->slug);
    });
    Array array;
    array.reserve(refs.size());
    for (const auto* rule : refs) array.emplace_back(rule_fingerprint_document(context, *rule));
    return array;
}

Object fingerprint_configuration_view(const configuration::Configuration& config) {
    Object view;
    view.set("roots", support::json::text_array_value(config.roots));
    view.set("tests", support::json::text_array_value(config.tests));
    view.set("tooling", support::json::text_array_value(config.tooling));
    view.set("select", support::json::text_array_value(config.select));
    view.set("warn", support::json::text_array_value(config.warn));
    view.set("ignore", support::json::text_array_value(config.ignore));
    view.set("rule_paths", support::json::text_array_value(config.rule_paths));
    view.set("rule_modules", support::json::text_array_value(config.rule_modules));
    view.set("rule_packs", support::json::text_array_value(config.rule_packs));
    view.set("rule_exceptions", rule_exceptions(config.rule_exceptions));
    view.set("rule_ignores", rule_ignores(config.rule_ignores));
    Object cache;
    cache.set("enabled", config.cache.enabled);
    cache.set("require_cacheable", config.cache.require_cacheable);
    view.set("cache", std::move(cache));
    Object evaluation;
    evaluation.set("include", support::json::text_array_value(config.evaluation.include));
    evaluation.set("exclude", support::json::text_array_value(config.evaluation.exclude));
    view.set("evaluation", std::move(evaluation));
    Object skills;
    skills.set("name", support::json::optional_text_value(config.skills.name));
    view.set("skills", std::move(skills));
    view.set("thresholds", threshold_object(config.thresholds));
    view.set("ui_kit", support::json::optional_text_value(config.ui_kit));
    view.set("shadcn", support::json::optional_text_value(config.shadcn));
    view.set("openapi", support::json::optional_text_value(config.openapi));
    view.set("ownership_roots", support::json::text_array_value(config.ownership_roots));
    view.set("dead_code", dead_code(config.dead_code));
    Object roles;
    for (const auto& [role, thresholds] : config.roles) roles.set(role, threshold_object(thresholds));
    view.set("role_thresholds", std::move(roles));
    view.set("threshold_overrides", threshold_overrides(config.threshold_overrides));
    view.set("contracts", contracts(config.contracts));
    if (config.target_name) {
        view.set("analyzer", std::string(model::analyzer_name(config.analyzer)));
        view.set("target", *config.target_name);
        view.set("target_root", config.root);
    }
    if (model::analyzer_descriptor(config.analyzer).chooses_test_layout)
        view.set("test_layout", config.test_layout == configuration::TestLayout::Colocated ? "colocated" : "mirrored");
    return view;
}

namespace {

// The fingerprint document is hashed as its canonical text is written, a
// member at a time: a rule list's text, the same for every target that
// holds the list, is written once and hashed where it stands.
using MemberText = std::function<void(support::Sha256&)>;
using Members = std::vector<std::pair<std::string, MemberText>>;

MemberText text_of(const Value& value) {
    return [text = write_ascii_canonical_json(value)](support::Sha256& hash) { hash.update(text); };
}

// The object's canonical text: members in byte-wise key order, as the
// canonical writer orders them.
void hash_object(support::Sha256& hash, const Members& members) {
    std::vector<const Members::value_type*> order;
    order.reserve(members.size());
    for (const auto& member : members) order.push_back(&member);
    std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    hash.update("{");
    bool first = true;
    for (const auto* member : order) {
        const auto& [key, text] = *member;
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
MemberText rule_list_text(const SkillContext& context, const std::vector<model::RuleMetadata>& rules,
                          RuleListTexts& rule_lists) {
    const bool sourced = std::any_of(rules.begin(), rules.end(),
                                     [](const model::RuleMetadata& rule) { return rule.source.has_value(); });
    if (sourced) return text_of(fingerprint_rule_list(context, rules));
    return [&text = rule_lists.text(context, rules)](support::Sha256& hash) { hash.update(text); };
}

Members configuration_identity(const SkillContext& context, RuleListTexts& rule_lists) {
    Object source;
    source.set("kind", context.config.source_label);
    source.set("path", display_config_source(context));
    const catalogue::ProjectRuleCatalogue& rules = *context.rules;
    Members identity;
    identity.emplace_back("schema", text_of(2));
    identity.emplace_back("config_source", text_of(std::move(source)));
    identity.emplace_back("project_prefix", text_of(context.project_prefix));
    identity.emplace_back("identity", text_of(context.identity));
    identity.emplace_back("config", text_of(fingerprint_configuration_view(context.config)));
    identity.emplace_back("catalogue", rule_list_text(context, rules.catalogue, rule_lists));
    identity.emplace_back("blocking", rule_list_text(context, rules.blocking, rule_lists));
    identity.emplace_back("warnings", rule_list_text(context, rules.warnings, rule_lists));
    identity.emplace_back("ignored", rule_list_text(context, rules.ignored, rule_lists));
    return identity;
}

}  // namespace

support::Result<Object> fingerprint_target_dependency(const SkillContext& context) {
    std::map<std::string, std::string> digests;
    for (const auto* configured : {&context.config.shadcn, &context.config.openapi}) {
        if (!*configured) continue;
        const std::string& text = **configured;
        const fs::path file = fs::path(text).is_absolute() ? fs::path(text) : context.target_root / text;
        auto bytes = read_file_bytes(file, true);
        if (!bytes)
            return support::fail(fmt::format("Could not fingerprint configured target dependency {}: {}", text,
                                             platform::os_error_text(bytes.error())));
        digests[text] = sha256_hex_digest(*bytes);
    }
    Object object;
    for (auto& [key, digest] : digests) object.set(key, std::move(digest));
    return object;
}

const std::string& RuleListTexts::text(const SkillContext& context, const std::vector<model::RuleMetadata>& rules) {
    auto [found, inserted] = written_.try_emplace(&rules);
    if (inserted) found->second = write_ascii_canonical_json(fingerprint_rule_list(context, rules));
    return found->second;
}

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
    RuleListTexts rule_lists;
    return fingerprint_skill_inputs(context, rule_lists);
}

support::Result<std::string> fingerprint_skill_inputs(const SkillContext& context, RuleListTexts& rule_lists) {
    Members document = configuration_identity(context, rule_lists);
    if (!context.targets.empty()) {
        std::vector<Members> targets;
        for (const SkillContext& target : context.targets) {
            Members entry = configuration_identity(target, rule_lists);
            auto inputs = fingerprint_target_dependency(target);
            if (!inputs) return std::unexpected(std::move(inputs.error()));
            entry.emplace_back("web_inputs", text_of(std::move(*inputs)));
            targets.push_back(std::move(entry));
        }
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
    support::Sha256 hash;
    hash_object(hash, document);
    return hash.hex();
}

}  // namespace quorv::skills
