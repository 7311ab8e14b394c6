#pragma once

// The typed configuration of one analyzer target and the records of its
// settings.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/analyzer.hpp"
#include "model/setting_value.hpp"
#include "python/dead_code_settings.hpp"
#include "support/shared_text.hpp"

namespace quorv::configuration {

// Which file the configuration was read from.
enum class ConfigurationKind { QuorvToml, Pyproject };

// "quorv_toml" or "pyproject".
std::string_view source_label(ConfigurationKind kind);
// "quorv.toml" or "pyproject.toml".
std::string_view configuration_file_name(ConfigurationKind kind);

enum class TestLayout { Mirrored, Colocated };

// "mirrored" or "colocated".
std::string_view test_layout_name(TestLayout layout);

struct CacheSettings {
    bool enabled = true;
    bool require_cacheable = false;

    friend bool operator==(const CacheSettings&, const CacheSettings&) = default;
};

// Path globs that narrow the evaluated files.
struct EvaluationScope {
    std::vector<std::string> include;
    std::vector<std::string> exclude;

    friend bool operator==(const EvaluationScope&, const EvaluationScope&) = default;
};

struct SkillsSettings {
    std::optional<std::string> name;

    friend bool operator==(const SkillsSettings&, const SkillsSettings&) = default;
};

// A function-name glob and the result kind such functions must have, one
// of `contract_behaviors` (configuration_keys.hpp).
struct NamingContract {
    std::string pattern;
    std::string behavior;

    friend bool operator==(const NamingContract&, const NamingContract&) = default;
};

// Threshold name to value; every effective map holds all known names.
using ThresholdMap = std::map<std::string, std::uint32_t>;

// Thresholds for the files matched by `paths`, in declaration order.
struct ThresholdOverride {
    std::vector<std::string> paths;
    ThresholdMap thresholds;
    std::string reason;

    friend bool operator==(const ThresholdOverride&, const ThresholdOverride&) = default;
};

// One rule that may be violated in one file, or only at `symbols` of it.
struct RuleException {
    std::string rule;
    std::string path;
    std::string reason;
    std::vector<std::string> symbols;

    friend bool operator==(const RuleException&, const RuleException&) = default;
};

// Selectors switched off for some paths only.
struct RuleIgnore {
    std::vector<std::string> rules;
    std::vector<std::string> paths;
    std::string reason;

    friend bool operator==(const RuleIgnore&, const RuleIgnore&) = default;
};

using DeadCodeConfig = python::DeadCodeConfig;

struct Configuration {
    model::Analyzer analyzer = model::default_analyzer;
    std::string root = ".";
    std::optional<std::string> target_name;
    std::string source_label;
    // The configuration file as read, one buffer shared by all its targets:
    // a copy per target would grow with the square of the number of targets.
    support::SharedText source_text;
    // The target table written back as TOML; stands for the configuration in
    // the identity of a check run.
    std::string normalized_text;
    std::vector<std::string> roots;
    std::vector<std::string> ownership_roots;
    std::vector<std::string> tests;
    std::vector<std::string> test_scopes;
    TestLayout test_layout = TestLayout::Mirrored;
    std::vector<std::string> tooling;
    std::vector<std::string> generated;
    std::vector<std::string> select;
    std::vector<std::string> warn;
    std::vector<std::string> ignore;
    std::vector<std::string> rule_paths;
    std::vector<std::string> rule_modules;
    std::vector<std::string> rule_packs;
    model::RuleOptionSettings rule_options;
    CacheSettings cache;
    EvaluationScope evaluation;
    ThresholdMap thresholds;
    std::map<std::string, ThresholdMap> roles;
    std::vector<ThresholdOverride> threshold_overrides;
    std::vector<NamingContract> contracts;
    std::optional<std::string> ui_kit;
    std::optional<std::string> shadcn;
    std::optional<std::string> openapi;
    std::vector<RuleException> rule_exceptions;
    std::vector<RuleIgnore> rule_ignores;
    SkillsSettings skills;
    DeadCodeConfig dead_code;
};

// What the repository-level check reads from `repository_rules`.
struct RepositoryCheckSettings {
    std::vector<std::string> rule_paths;
    std::vector<std::string> rule_modules;
    std::vector<std::string> select;
    std::vector<std::string> warn;
    std::vector<std::string> ignore;
    bool cache_enabled = true;
    bool has_custom_rule_options = false;

    friend bool operator==(const RepositoryCheckSettings&, const RepositoryCheckSettings&) = default;
};

// One loaded target: the configuration file it came from and its settings.
struct LoadedConfiguration {
    std::filesystem::path path;
    Configuration configuration;
};

}  // namespace quorv::configuration
