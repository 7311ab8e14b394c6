#pragma once

// One Rust source text run through one per-file rule group, with the
// findings written as "CODE line message" (line "-" when absent).

#include <filesystem>
#include <string>
#include <vector>

#include "rust/path_texts.hpp"
#include "rust/rule_policy.hpp"
#include "rust/syntax/syntax_tree.hpp"
#include "rust_rules/groups/rule_groups.hpp"

namespace quorv::rust_rules::testing {

inline std::vector<std::string> finding_lines(const Findings& findings) {
    std::vector<std::string> out;
    for (const rust::RustFinding& finding : findings)
        out.push_back(finding.code + " " + (finding.line ? std::to_string(*finding.line) : "-") + " " +
                      finding.message);
    return out;
}

// `path` is repository-relative; the source root is its leading part up to
// and including "src" (or the parent directory when it holds none).
inline rust::RustSourceFile source_file(const std::string& path, const std::string& text,
                                        const std::filesystem::path& repository_root = "/repo") {
    rust::RustSourceFile file;
    file.path = path;
    file.absolute_path = repository_root / path;
    const std::size_t src = path.find("src/");
    const std::size_t tests = path.find("tests/");
    const std::size_t cut = src != std::string::npos ? src + 3 : tests != std::string::npos ? tests + 5 : 0;
    file.source_root = path.substr(0, cut);
    file.source_relative_path = cut == 0 ? path : path.substr(cut + 1);
    file.source = text;
    auto parsed = rust::syntax::parse_rust_source(text);
    if (parsed) {
        file.syntax_tree = *parsed;
    } else {
        file.parse_error = rust::RustParseError{parsed.error().message, parsed.error().line};
    }
    return file;
}

struct GroupRun {
    rust::RustRulePolicy policy = rust::default_rust_rule_policy();
    std::vector<rust::WorkspaceDependency> dependencies;
    std::filesystem::path repository_root = "/repo";

    std::vector<std::string> operator()(Findings (*group)(const FileGroupInput&), const rust::RustSourceFile& file,
                                        RustFileKind kind, bool source_side = true) const {
        const std::filesystem::path source_root = repository_root / file.source_root;
        const FileGroupInput input{repository_root, source_root, file, kind, policy, dependencies, false, source_side};
        return finding_lines(group(input));
    }
};

}  // namespace quorv::rust_rules::testing
