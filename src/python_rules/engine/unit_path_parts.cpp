/*
 * Splits, joins and shortens slash-separated unit paths, and reads yes-or-no repository answers.
 * The subject builder takes the unit path apart, drops the parts below the source root and adds
 * back as many as asked for, which gives a target-relative path.
 */
#include "python_rules/engine/unit_path_parts.hpp"

#include "python_rules/engine/repository_facts.hpp"

namespace quorv::python_rules {

std::vector<std::string> split_text(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t found = text.find(separator, start);
        if (found == std::string_view::npos) {
            // The rest after the last separator is kept even when empty: "a/b/" gives "a", "b" and
            // "", and an empty text gives one empty part.
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, found - start));
        start = found + 1;
    }
}

std::string join_parts(std::span<const std::string> parts, std::string_view separator) {
    std::string joined;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) joined += separator;
        joined += parts[index];
    }
    return joined;
}

std::vector<std::string> root_directory_parts(const NativeRuleContext& context) {
    std::vector<std::string> parts = split_text(context.unit_path, '/');
    const std::size_t segments = context.relative_parts.size();
    // Cuts the relative parts off the end: "src/app/x.py" with parts "app" and "x.py" leaves
    // "src". Nothing remains when there are at least as many relative parts as path parts.
    parts.resize(parts.size() > segments ? parts.size() - segments : 0);
    return parts;
}

std::string root_relative_subject(const NativeRuleContext& context, std::size_t count) {
    std::vector<std::string> parts = root_directory_parts(context);
    // For that unit a count of 0 gives "src", 1 gives "src/app", and 2 or more the full unit path,
    // because the count is capped at the parts available.
    for (std::size_t index = 0; index < count && index < context.relative_parts.size(); ++index) {
        parts.push_back(context.relative_parts[index]);
    }
    return join_parts(parts, "/");
}

std::string unit_directory(const NativeRuleContext& context) {
    std::size_t slash = context.unit_path.rfind('/');
    return slash == std::string::npos ? std::string() : context.unit_path.substr(0, slash);
}

std::string local_test_types_path(std::string_view directory) { return std::string(directory) + "/_test_types.py"; }

std::string_view unit_file_name(const NativeRuleContext& context) {
    // The view points into the context and is valid only while its `relative_parts` stay
    // unchanged.
    return context.relative_parts.empty() ? std::string_view() : std::string_view(context.relative_parts.back());
}

bool repository_fact_is_true(const NativeRuleContext& context, RepositoryQueryKind kind, std::string_view subject,
                             std::string_view argument) {
    const std::vector<std::string>& values = repository_fact_values(context, kind, subject, argument);
    // An empty list, which also stands for a query that was never answered, reads as false.
    return values.size() == 1 && values.front() == "true";
}

}  // namespace quorv::python_rules
