// A domain's helper belongs to the domain that uses it: a helper that only
// one other domain consumes, directly or through other files, moves there.

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/path_uses.hpp"
#include "rust_rules/support/rule_paths.hpp"
#include "support/parallel.hpp"

namespace quorv::rust_rules {
namespace {

using DomainKey = std::pair<std::string, std::string>;

// One entry is built for each structural file, at the same index as the file. Keys pair the owning
// root with the first segment below it: under owner "src", "src/billing/_helpers/tax.rs" gets both
// keys as (src, billing), while "src/billing/service.rs" gets only a domain key.
struct HelperConsumer {
    std::vector<std::string> module_parts;
    std::optional<DomainKey> domain_key;
    std::optional<DomainKey> helper_key;
};

// The path below the owning root, file name included; one empty segment
// for a file that does not lie below it.
std::vector<std::string> segments_below_owner(const rust::RustSourceFile& file, const std::string& owner) {
    const std::string_view path = file.path;
    // An empty owner means paths are already relative to it; the prefix test below would demand a
    // leading slash.
    if (owner.empty()) {
        const std::vector<std::string_view> pieces = split_path_segments(path);
        return {pieces.begin(), pieces.end()};
    }
    // The size test comes first so that indexing at the owner's length stays in range. The slash
    // test keeps owner "src/app" from claiming "src/application/x.rs". Returning one empty segment
    // lets the caller read front() without a check.
    if (path.size() <= owner.size() + 1 || !path.starts_with(owner) || path[owner.size()] != '/') return {""};
    const std::vector<std::string_view> pieces = split_path_segments(path.substr(owner.size() + 1));
    return {pieces.begin(), pieces.end()};
}

HelperConsumer consumer_of(const rust::RustSourceFile& file, const std::vector<std::string>& ownership_roots,
                           std::string_view crate_module_name) {
    HelperConsumer consumer;
    consumer.module_parts = file_module_parts(crate_module_name, file);
    const std::optional<std::string> owner = owning_policy_path(file, ownership_roots);
    // A file without an owner keeps its module parts, so it still links consumers in the reference
    // graph although it counts for no domain.
    if (!owner) return consumer;
    const std::vector<std::string> segments = segments_below_owner(file, *owner);
    // Files under tests and bin get no domain key: their use of a helper neither keeps it at home
    // nor names another domain.
    if (segments.front() != "tests" && segments.front() != "bin") consumer.domain_key = DomainKey{*owner, segments[0]};
    if (segments.size() >= 2 && segments[1] == "_helpers") consumer.helper_key = DomainKey{*owner, segments[0]};
    return consumer;
}

// Joins the first count parts, which must not exceed the size: {"a", "b", "c"} with 2 gives
// "a::b".
std::string joined(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += "::";
        out += parts[i];
    }
    return out;
}

// Every file that reaches `helper` through references, depth first.
std::set<std::size_t> transitive_consumers(const std::vector<std::set<std::size_t>>& direct, std::size_t helper) {
    // Doubles as the result and the cycle guard. The helper's own index can appear in it when
    // references lead back to the helper.
    std::set<std::size_t> visited;
    std::vector<std::size_t> pending(direct[helper].rbegin(), direct[helper].rend());
    while (!pending.empty()) {
        const std::size_t next = pending.back();
        pending.pop_back();
        // An index can be pushed by several files before it is popped; the failed insert drops the
        // repeats.
        if (!visited.insert(next).second) continue;
        for (auto consumer = direct[next].rbegin(); consumer != direct[next].rend(); ++consumer)
            if (!visited.contains(*consumer)) pending.push_back(*consumer);
    }
    return visited;
}

}  // namespace

// Rust paths cannot contain a hyphen, so package "my-crate" is referenced as "my_crate". The
// manifest directory's name serves when the package name is absent.
std::string crate_module_name(const rust::WorkspaceCrate& crate) {
    std::string name = crate.package_name.value_or(crate.manifest_dir.filename().string());
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

Findings check_helper_ownership(const CrateGroupInput& input) {
    Findings findings;
    const std::vector<rust::RustSourceFile>& files = input.structural_files;
    const std::string module_name = crate_module_name(input.crate);
    std::vector<HelperConsumer> consumers;
    std::map<std::string, std::size_t> file_by_module;
    for (std::size_t i = 0; i < files.size(); ++i) {
        consumers.push_back(consumer_of(files[i], input.policy.ownership_roots, module_name));
        const std::vector<std::string>& parts = consumers.back().module_parts;
        // If two files share a module path, the later index replaces the earlier one.
        file_by_module[joined(parts, parts.size())] = i;
    }
    // Only helpers are judged: without one, no file's references are read.
    if (std::none_of(consumers.begin(), consumers.end(),
                     [](const HelperConsumer& consumer) { return consumer.helper_key.has_value(); }))
        return findings;
    // Each file's references are read on the workers.
    const std::vector<std::vector<ReferencedPath>> references = support::ordered_parallel_map(
        std::span(files), [&](const rust::RustSourceFile& file) { return referenced_paths(file, module_name); });
    // Edges run from the used file to its users, so walking them from a helper yields its
    // consumers. The parallel map keeps input order, which lets references[i] be read as those of
    // files[i].
    std::vector<std::set<std::size_t>> direct(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (const ReferencedPath& path : references[i]) {
            // A path may end in an item rather than a module, so the longest prefix that names a
            // file wins. With a file for "app::billing::tax", the path "app::billing::tax::rate"
            // misses at four segments and matches at three.
            for (std::size_t length = path.segments.size(); length > 0; --length) {
                const auto target = file_by_module.find(joined(path.segments, length));
                if (target == file_by_module.end()) continue;
                // A self reference adds no edge, but the loop still stops, so a parent module is
                // not credited instead.
                if (target->second != i) direct[target->second].insert(i);
                break;
            }
        }
    }
    for (std::size_t helper = 0; helper < files.size(); ++helper) {
        const std::optional<DomainKey>& key = consumers[helper].helper_key;
        if (!key) continue;
        const std::set<std::size_t> reached = transitive_consumers(direct, helper);
        // Another helper of the same domain does not count as home use by itself; what matters is
        // whether a non-helper file there is reached, possibly through that helper.
        const bool used_at_home = std::any_of(reached.begin(), reached.end(), [&](std::size_t i) {
            return consumers[i].domain_key == key && !consumers[i].helper_key;
        });
        if (used_at_home) continue;
        std::set<DomainKey> others;
        for (std::size_t i : reached)
            if (consumers[i].domain_key && consumers[i].domain_key != key) others.insert(*consumers[i].domain_key);
        // No other domain means nothing to move towards, and two or more mean the helper is
        // shared; neither gives a finding.
        if (others.size() != 1) continue;
        findings.push_back(rust::new_rust_finding(
            std::nullopt,
            fmt::format("helper owned by {} is consumed transitively only by the {} domain", key->second,
                        others.begin()->second),
            "RSR310", files[helper].path, "move the helper and its private support chain into the consuming domain"));
    }
    return findings;
}

}  // namespace quorv::rust_rules
