#include <algorithm>
#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "support/json.hpp"
#include "web_rules/families/family_table.hpp"

namespace quorv::web_rules {
namespace {

namespace json = support::json;

bool is_endpoint_literal(const web::WebStringLiteralFact& literal) {
    return literal.value.size() > 4 && literal.value.starts_with("/api/");
}

std::string_view endpoint_text(std::string_view value) { return value.substr(0, value.find('?')); }

// The keys of the document's "paths" object; none when it is missing, not
// an object, or the text is no JSON. Static endpoints are looked up, only
// templates are matched against every key.
struct OpenApiPaths {
    std::vector<std::string> keys;
    std::unordered_set<std::string_view> lookup;
};

void read_openapi_paths(std::string_view contents, OpenApiPaths& paths) {
    paths.keys.clear();
    paths.lookup.clear();
    const auto document = json::parse(contents);
    if (!document) return;
    const json::Value* members = document->find("paths");
    if (!members || !members->is_object()) return;
    for (const json::Member& member : members->as_object().members()) paths.keys.push_back(member.key);
    for (const std::string& key : paths.keys) paths.lookup.insert(key);
}

// Every module of a target reads the same document: it is parsed once per
// thread and text, and parsed again only when the text differs.
const OpenApiPaths& openapi_paths(std::string_view contents) {
    struct Parsed {
        std::string contents;
        OpenApiPaths paths;
        bool filled = false;
    };
    thread_local Parsed parsed;
    if (!parsed.filled || parsed.contents != contents) {
        parsed.contents.assign(contents);
        read_openapi_paths(parsed.contents, parsed.paths);
        parsed.filled = true;
    }
    return parsed.paths;
}

// A template's pieces in order around its interpolations: the key starts
// with the first, holds the middle ones in order and ends with the last.
bool template_matches(std::span<const std::string_view> parts, std::string_view key) {
    if (parts.empty() || !key.starts_with(parts.front())) return false;
    if (parts.size() == 1) return key.size() == parts.front().size();
    std::string_view rest = key.substr(parts.front().size());
    for (std::size_t index = 1; index + 1 < parts.size(); ++index) {
        const std::size_t found = rest.find(parts[index]);
        if (found == std::string_view::npos) return false;
        rest.remove_prefix(found + parts[index].size());
    }
    return rest.ends_with(parts.back());
}

bool literal_matches(const web::WebStringLiteralFact& literal, const OpenApiPaths& paths) {
    if (literal.is_static) return paths.lookup.contains(endpoint_text(literal.value));
    return std::any_of(paths.keys.begin(), paths.keys.end(),
                       [&](const std::string& key) { return template_matches(literal.parts, key); });
}

}  // namespace

// Every endpoint the frontend names is a path of the OpenAPI document.
void check_openapi_endpoints(const ModuleRuleInput& input, Findings& findings) {
    const configuration::Configuration& configuration = input.context.configuration;
    if (!is_selected(input.context, "QWC201") || !configuration.openapi) return;
    const OpenApiPaths* paths = nullptr;
    for (const web::WebModuleFacts* facts : input.facts) {
        for (const web::WebStringLiteralFact& literal : facts->string_literals) {
            if (!is_endpoint_literal(literal)) continue;
            if (!paths) {
                static const OpenApiPaths none;
                const auto& inputs = input.context.project_inputs;
                const auto document = std::find_if(inputs.begin(), inputs.end(), [&](const WebProjectInput& file) {
                    return file.path == *configuration.openapi;
                });
                paths = document == inputs.end() ? &none : &openapi_paths(document->contents);
            }
            if (literal_matches(literal, *paths)) continue;
            push_located_finding(findings, "QWC201", input.module, literal.location,
                                 fmt::format("endpoint '{}' is absent from OpenAPI", endpoint_text(literal.value)));
        }
    }
}

}  // namespace quorv::web_rules
