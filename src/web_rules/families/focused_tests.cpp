/*
 * Matches modules to tests by file name. A first pass groups the parsed test modules by ownership;
 * a second takes the parsed modules in a critical role outside the test roots, looks up the group
 * of the same ownership and keeps the tests whose file name contains the module's stem. An empty
 * result, or for an adapter one without an integration test, becomes a finding. Roles and
 * ownerships come from the shared project tables, so `input.tables` must be set before the call.
 */
#include <algorithm>
#include <array>
#include <unordered_map>

#include <fmt/format.h>

#include "web_rules/families/family_table.hpp"
#include "web_rules/families/project_tables.hpp"

namespace quorv::web_rules {
namespace {

constexpr std::array<WebRole, 4> critical_roles{WebRole::Api, WebRole::State, WebRole::Adapters, WebRole::Resources};
constexpr std::array<std::string_view, 2> integration_words{"e2e", "integration"};

template <std::size_t N>
bool is_one_of(std::string_view text, const std::array<std::string_view, N>& words) {
    return std::find(words.begin(), words.end(), text) != words.end();
}

std::string_view file_name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_parsed(const WebModule& module) {
    return std::holds_alternative<const web::WebModuleFacts*>(module.analysis) ||
           std::holds_alternative<const web::svelte::SvelteComponent*>(module.analysis);
}

// Compares whole parts between separators, so `tests/e2e/a.ts` matches at '/' while
// `tests/e2e-old/a.ts` does not. For the last part `end` is npos, and npos minus start is at least
// the length of what is left, so substr runs to the end.
bool has_part(std::string_view text, char separator) {
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        if (is_one_of(text.substr(start, end - start), integration_words)) return true;
        if (end == std::string_view::npos) return false;
        start = end + 1;
    }
}

// Under a directory named e2e or integration, or named with such a part.
bool is_integration_test(const WebModule& test) {
    // Splitting at slashes leaves the file name as one part, so `login.e2e.ts` needs the second
    // test: without its extension it splits at the dot into `login` and `e2e`.
    return has_part(test.path, '/') || has_part(strip_web_extension(file_name_of(test.path)), '.');
}

// Parsed test modules grouped by ownership, so a module's focused tests are
// sought among those of its own ownership only; an absent ownership is a
// group of its own.
using TestsByOwnership = std::unordered_map<std::string, std::vector<const WebModule*>>;

// The leading `+` keeps an ownership with empty fields apart from an absent one, whose key is
// empty. The zero byte separates the fields: area `ab` with owner `c` would otherwise share a key
// with area `a` and owner `bc`.
std::string ownership_key(const std::optional<ModuleOwnership>& ownership) {
    if (!ownership) return {};
    std::string key = "+" + ownership->area;
    key += '\0';
    return key + ownership->owner;
}

}  // namespace

// Every module in a critical role has a test of its ownership whose name
// holds its stem; an adapter's includes an integration or browser test.
void check_focused_tests(const ProjectRuleInput& input, Findings& findings) {
    const WebPolicyContext& context = input.context;
    ProjectTables& tables = *input.tables;
    TestsByOwnership tests;
    for (const WebModule& module : context.modules)
        if (module.root_role == configuration::RootKind::Test && is_parsed(module))
            tests[ownership_key(tables.ownership(module))].push_back(&module);
    const bool focused_selected = is_selected(context, "QWT003");
    const bool integration_selected = is_selected(context, "QWT004");
    for (const WebModule* module : input.parsed) {
        if (module->root_role == configuration::RootKind::Test) continue;
        const std::optional<WebRole>& role = tables.role(*module);
        if (!role || std::ranges::find(critical_roles, *role) == critical_roles.end()) continue;
        const std::string stem = strip_web_extension(file_name_of(module->path));
        std::vector<const WebModule*> focused;
        if (const auto same = tests.find(ownership_key(tables.ownership(*module))); same != tests.end()) {
            // The stem may stand anywhere in the test's file name, so `login` is served by
            // `login.test.ts` and by `user-login.test.ts` alike.
            for (const WebModule* test : same->second)
                if (file_name_of(test->path).find(stem) != std::string_view::npos) focused.push_back(test);
        }
        if (focused_selected && focused.empty())
            push_unplaced_finding(findings, "QWT003", module->path,
                                  fmt::format("{} module has no focused test", web_role_name(*role)));
        // none_of is true for an empty list, so an adapter without a focused test gets both
        // findings when both codes are selected.
        if (integration_selected && *role == WebRole::Adapters &&
            std::none_of(focused.begin(), focused.end(),
                         [](const WebModule* test) { return is_integration_test(*test); }))
            push_unplaced_finding(findings, "QWT004", module->path,
                                  "imperative adapter has no integration or browser test");
    }
}

}  // namespace quorv::web_rules
