/*
 * Measures a module against configured size limits, handing each measured value to a shared limit
 * helper together with a rule code and a threshold name. The constructor first derives what the
 * checks share: whether the module is a server route, and its import and export totals. After
 * that, run() covers the file, its bindings and exports, and its functions, with further budgets
 * for entry functions, while run_api() covers modules in the Api role. An instance serves one call
 * on one module, so no state carries over between modules.
 */
#include <algorithm>
#include <array>

#include "web_rules/families/family_table.hpp"
#include "web_rules/module_classification.hpp"

namespace quorv::web_rules {
namespace {

constexpr std::array<std::string_view, 9> route_handler_names{"load",  "actions", "GET",     "PUT", "POST",
                                                              "PATCH", "DELETE",  "OPTIONS", "HEAD"};

std::uint64_t line_feeds(std::string_view text) {
    return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

// An empty text is one line to the file budget.
std::uint64_t file_line_count(std::string_view text) {
    // "a\nb" gives 2, while "", "a" and "a\n" give 1 each.
    return line_feeds(text) + (text.empty() || !text.ends_with('\n') ? 1 : 0);
}

// An empty text is no line to the API budget.
std::uint64_t api_line_count(std::string_view text) {
    return line_feeds(text) + (!text.empty() && !text.ends_with('\n') ? 1 : 0);
}

bool has_rule_pack(const configuration::Configuration& configuration, std::string_view pack) {
    return std::find(configuration.rule_packs.begin(), configuration.rule_packs.end(), pack) !=
           configuration.rule_packs.end();
}

// The index module of a component family directly beneath the UI kit may
// export all of the family's parts.
bool is_ui_kit_family_index(const ModuleRuleInput& input) {
    const auto& kit = input.context.configuration.ui_kit;
    if (!kit || input.stem != "index") return false;
    // The trailing slash keeps a kit at "src/ui" from matching a sibling path such as
    // "src/ui-old/index.ts".
    const std::string prefix = *kit + "/";
    if (!input.module.path.starts_with(prefix)) return false;
    const std::string_view below = input.module.path.substr(prefix.size());
    // One slash means exactly one family directory: "button/index.ts" passes, "index.ts" has no
    // slash and "forms/button/index.ts" has two.
    return std::count(below.begin(), below.end(), '/') == 1;
}

class SizeBudgets {
public:
    SizeBudgets(const ModuleRuleInput& input, Findings& findings)
        : input_(input), findings_(findings), configuration_(input.context.configuration) {
        // All three tests must hold. Without the "sveltekit" pack, or in a route file that is not
        // a server module, an export called "load" does not make a function an entry.
        server_route_ = has_rule_pack(configuration_, "sveltekit") &&
                        is_route_file(input.module.path, configuration_.roots) &&
                        is_server_module_path(input.module.path, configuration_.roots);
        // A component carries one fact set per script, so the totals are summed over all of them
        // before any limit is checked.
        for (const web::WebModuleFacts* facts : input.facts) {
            imported_bindings_ += facts->imported_binding_count;
            public_exports_ += facts->public_export_count;
        }
    }

    void run() {
        const WebModule& module = input_.module;
        const WebPolicyContext& context = input_.context;
        check_count_limit(module, context, findings_, "QWS601", "max_file_lines", file_line_count(module.text),
                          "module has");
        check_count_limit(module, context, findings_, "QWS105", "max_imported_bindings", imported_bindings_,
                          "module imports");
        // The exemption covers the export budget alone; a family index still meets the file,
        // import and function limits.
        if (!is_ui_kit_family_index(input_))
            check_count_limit(module, context, findings_, "QWS106", "max_public_exports", public_exports_,
                              "module exports");
        for (const web::WebFunctionFact* function : input_.functions) check_function(*function);
    }

    void run_api() {
        const WebModule& module = input_.module;
        const WebPolicyContext& context = input_.context;
        if (input_.role != WebRole::Api) return;
        check_module_limit(module, context, findings_, "QWS110", "max_api_lines", api_line_count(module.text),
                           "API module has", "lines");
        check_module_limit(module, context, findings_, "QWS111", "max_api_exports", public_exports_,
                           "API module exports", "declarations");
    }

private:
    // A function is an entry in two cases: it is exported from a module in the Main role, or it
    // belongs to a handler export of a server route.
    bool is_entry(const web::WebFunctionFact& function) const {
        if (input_.role == WebRole::Main && function.exported) return true;
        // The owner must be present before it is dereferenced below. It is the owner's name that
        // is compared, so a function under the export "actions" qualifies whatever its own name
        // is.
        if (!server_route_ || !function.export_owner) return false;
        return std::find(route_handler_names.begin(), route_handler_names.end(), *function.export_owner) !=
               route_handler_names.end();
    }

    void check_function(const web::WebFunctionFact& function) {
        const WebModule& module = input_.module;
        const WebPolicyContext& context = input_.context;
        check_function_limit(module, context, findings_, function, "QWS010", "max_arguments", function.parameter_count,
                             "arguments");
        check_function_limit(module, context, findings_, function, "QWS011", "max_statements_global",
                             function.statement_count, "statements");
        // Functions that are not entries stop after the two general limits. An entry has its
        // statement count checked twice, against max_statements_global above and max_statements
        // below, so one function can break both rules.
        if (!is_entry(function)) return;
        check_function_limit(module, context, findings_, function, "QWS001", "max_statements", function.statement_count,
                             "statements");
        check_function_limit(module, context, findings_, function, "QWS002", "max_distinct_calls",
                             function.distinct_call_count, "distinct operations");
        check_function_limit(module, context, findings_, function, "QWS003", "max_locals", function.local_count,
                             "locals");
    }

    // Held by reference, so the input and the findings list must outlive the instance; both entry
    // points use a temporary that ends with the statement.
    const ModuleRuleInput& input_;
    Findings& findings_;
    const configuration::Configuration& configuration_;
    bool server_route_ = false;
    std::uint64_t imported_bindings_ = 0;
    std::uint64_t public_exports_ = 0;
};

}  // namespace

// Modules, their functions and API modules stay within their budgets.
void check_size_budgets(const ModuleRuleInput& input, Findings& findings) { SizeBudgets(input, findings).run(); }

// API modules of the runtime roots stay small in lines and exports.
void check_api_budgets(const ModuleRuleInput& input, Findings& findings) { SizeBudgets(input, findings).run_api(); }

}  // namespace quorv::web_rules
