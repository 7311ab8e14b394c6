/*
 * Checks one module against the role and place it claims: what it declares, how it is named, where
 * it lies and what it exports. The role, stem, tail and declarations arrive already worked out in
 * the input, and RolePlacement runs its checks over them in a fixed order, which is also the order
 * of the findings. The checks do not depend on one another's results. Some are skipped for tests
 * in run, while the class check makes that decision itself. The kebab-case conversion at the end
 * supplies the file name expected for an exported class.
 */
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "web_rules/families/family_table.hpp"
#include "web_rules/module_classification.hpp"

namespace quorv::web_rules {
namespace {

// Compared with the whole stem, so 'utils.ts' is reported and 'date-utils.ts' is not.
constexpr std::array<std::string_view, 5> generic_stems{"store", "utils", "common", "helpers", "services"};
// Compared with the full file name including its extension, so 'index.ts' is accepted while
// 'index.vue' is not.
constexpr std::array<std::string_view, 26> source_root_protocols{"hooks.js",
                                                                 "hooks.ts",
                                                                 "hooks.client.js",
                                                                 "hooks.client.ts",
                                                                 "hooks.server.js",
                                                                 "hooks.server.ts",
                                                                 "index.js",
                                                                 "index.ts",
                                                                 "index.cjs",
                                                                 "index.cts",
                                                                 "index.jsx",
                                                                 "index.mjs",
                                                                 "index.mts",
                                                                 "index.tsx",
                                                                 "instrumentation.server.js",
                                                                 "instrumentation.server.ts",
                                                                 "main.js",
                                                                 "main.ts",
                                                                 "main.cjs",
                                                                 "main.cts",
                                                                 "main.jsx",
                                                                 "main.mjs",
                                                                 "main.mts",
                                                                 "main.tsx",
                                                                 "service-worker.js",
                                                                 "service-worker.ts"};
// Stems a file may have when it lies directly in its owner's directory, without a role directory
// around it.
constexpr std::array<std::string_view, 5> direct_role_stems{"types", "errors", "models", "schemas", "constants"};
// Spelled without the underscore because these are the forms to report: a directory 'helpers'
// matches, '_helpers' does not.
constexpr std::array<std::string_view, 5> reserved_internal_roles{"api", "test", "state", "helpers", "resources"};
// The leading dot requires a name in front: 'cart.state.svelte.ts' passes, but a file called just
// 'state.svelte.ts' does not.
constexpr std::array<std::string_view, 4> state_suffixes{".state.svelte.ts", ".state.svelte.js", ".state.svelte.mjs",
                                                         ".state.svelte.cjs"};
constexpr std::array<std::string_view, 6> resource_suffixes{
    ".resource.ts", ".resource.js", ".resource.mjs", ".resource.cjs", ".resource.svelte.ts", ".resource.svelte.js"};

// The array length is deduced, so lists of different sizes share one function without losing their
// compile-time size.
template <std::size_t N>
bool is_one_of(std::string_view text, const std::array<std::string_view, N>& words) {
    return std::find(words.begin(), words.end(), text) != words.end();
}

template <std::size_t N>
bool ends_with_one_of(std::string_view text, const std::array<std::string_view, N>& endings) {
    return std::any_of(endings.begin(), endings.end(),
                       [text](std::string_view ending) { return text.ends_with(ending); });
}

// Expects a bare file name. Declaration files are accepted by their ending, whatever comes before
// it.
bool is_source_root_protocol(std::string_view name) {
    return is_one_of(name, source_root_protocols) || name.ends_with(".d.ts") || name.ends_with(".d.mts") ||
           name.ends_with(".d.cts");
}

class RolePlacement {
public:
    RolePlacement(const ModuleRuleInput& input, Findings& findings) : input_(input), findings_(findings) {}

    // A test is placed where its subject lives, so it shares the subject's
    // role directory, but it is not the role file: what a role file must
    // hold or be named is not asked of it.
    void run() {
        const bool test = input_.module.root_role == configuration::RootKind::Test;
        if (!test) {
            check_type_role();
            check_constant_role();
            check_error_role();
        }
        // From here on, checks without a test condition also apply to tests, because names and
        // placement concern them as well.
        check_generic_filename();
        check_explicit_placement();
        check_internal_role_prefix();
        if (!test && input_.role == WebRole::Main) check_main_entry();
        if (!test && input_.role == WebRole::State)
            check_suffix("QWR404", state_suffixes, "state role file does not use the state.svelte suffix");
        if (!test && input_.role == WebRole::Resources)
            check_suffix("QWR405", resource_suffixes, "resource role file does not use the resource suffix");
        check_reexports();
        check_runtime_classes();
    }

private:
    bool selected(std::string_view code) const { return is_selected(input_.context, code); }

    void file_finding(std::string_view code, std::string message) {
        push_file_finding(findings_, code, input_.module, std::move(message));
    }

    void check_type_role() {
        // Relies on the count of runtime declarations in the input, so a single one is enough for
        // the finding.
        if (input_.role == WebRole::Types && selected("QWR001") && input_.runtime_declarations > 0)
            file_finding("QWR001", "type role contains a runtime declaration");
    }

    void check_constant_role() {
        // Bindings are not looked at, as constants are the purpose of the role. Only functions and
        // classes count as behavior.
        if (input_.role == WebRole::Constants && selected("QWR002") &&
            (!input_.functions.empty() || !input_.classes.empty()))
            file_finding("QWR002", "constant role contains runtime behavior");
    }

    void check_error_role() {
        if (input_.role != WebRole::Errors || !selected("QWR003")) return;
        const bool plain_class = std::any_of(input_.classes.begin(), input_.classes.end(),
                                             [](const web::WebClassFact* fact) { return !fact->error_class; });
        // Any one of the three is enough: a class not marked as an error class, a function
        // declaration or a binding. However many there are, the file gets one finding.
        if (plain_class || input_.function_declarations > 0 || !input_.bindings.empty())
            file_finding("QWR003", "error role contains a non-error runtime declaration");
    }

    void check_generic_filename() {
        if (selected("QWR201") && is_one_of(input_.stem, generic_stems))
            file_finding("QWR201", fmt::format("generic filename '{}' hides its responsibility", input_.file_name));
    }

    // A file directly in a runtime root must be a protocol file; one directly
    // in its owner directory must be a role file.
    void check_explicit_placement() {
        // Handles two places in turn: directly in a runtime root, then directly in an owner
        // directory. A file deeper below a root falls through to the second test.
        if (!selected("QWR304")) return;
        const WebModule& module = input_.module;
        const std::string_view placement = root_matching_path(module);
        if (auto root = longest_root_match(module, input_.context.configuration.roots)) {
            auto rest = path_below_root(placement, *root);
            // No slash in the remainder means the file lies directly in the root. A placement
            // equal to the root itself is left to the owner test below.
            if (rest && placement != *root && rest->find('/') == std::string_view::npos) {
                if (rest->empty() || !is_source_root_protocol(*rest))
                    file_finding("QWR304", "runtime source root contains an ad hoc module");
                // Returns even when the name is accepted, so a file in a runtime root is not also
                // judged as loose in an owner directory.
                return;
            }
        }
        // A tail of one segment is the file name alone, with no role or subdomain directory before
        // it.
        if (input_.tail.size() == 1 && !is_one_of(placed_stem(), direct_role_stems))
            file_finding("QWR304", "module is loose at the owner root");
    }

    // A test of types.ts stands for types.ts.
    std::string placed_stem() const {
        // Other modules are judged by their own stem. Only tests are traced back to the file they
        // cover.
        if (input_.module.root_role != configuration::RootKind::Test) return input_.stem;
        // If no subject can be derived from the test's file name, its own stem is used.
        return web_test_subject_stem(input_.file_name).value_or(input_.stem);
    }

    void check_internal_role_prefix() {
        // The test for an empty tail also protects the subtraction below, which would wrap at a
        // size of 0.
        if (!selected("QWR310") || input_.tail.empty()) return;
        // The last segment is the file name and is left out, so only directories are examined.
        // Each matching directory gives its own finding.
        for (const std::string& directory : input_.tail.first(input_.tail.size() - 1)) {
            if (is_one_of(directory, reserved_internal_roles))
                file_finding("QWR310", fmt::format("internal role '{}' requires an underscore prefix", directory));
        }
    }

    void check_main_entry() {
        if (!selected("QWR401")) return;
        // Counts exported functions only. Zero is reported just like two or more, and exported
        // classes do not make up for a missing function.
        const auto exported = std::count_if(input_.functions.begin(), input_.functions.end(),
                                            [](const web::WebFunctionFact* function) { return function->exported; });
        if (exported != 1)
            file_finding("QWR401", fmt::format("main entry exposes {} public functions; expected 1", exported));
    }

    template <std::size_t N>
    void check_suffix(std::string_view code, const std::array<std::string_view, N>& suffixes,
                      std::string_view message) {
        // One matching suffix is enough, and the message is copied into a string only when there
        // is a finding.
        if (selected(code) && !ends_with_one_of(input_.file_name, suffixes)) file_finding(code, std::string(message));
    }

    void check_reexports() {
        if (!selected("QWR403")) return;
        // Each re-export gets a finding at its own location instead of one for the file.
        for (const web::SourceLocation* location : input_.re_exports)
            push_located_finding(findings_, "QWR403", input_.module, *location,
                                 "module re-exports declarations from another module");
    }

    void check_runtime_classes() {
        // Error modules are exempt, so they may export several classes under a file name that
        // matches none of them.
        if (!selected("QWR501") || input_.module.root_role == configuration::RootKind::Test ||
            input_.role == WebRole::Errors)
            return;
        std::vector<const web::WebClassFact*> exported;
        for (const web::WebClassFact* fact : input_.classes)
            if (fact->exported) exported.push_back(fact);
        // Reported once, at the second exported class, where the limit is first exceeded. Three
        // classes still give one finding, with the number 3 in its message.
        if (exported.size() >= 2)
            push_located_finding(
                findings_, "QWR501", input_.module, exported[1]->location,
                fmt::format("module exports {} runtime classes; expected at most one", exported.size()));
        for (const web::WebClassFact* fact : exported) {
            // 'CartStore' expects the stem 'cart-store', so in 'cart.ts' the finding suggests
            // 'cart-store.ts'. The comparison covers each exported class, so when two have
            // different expected stems, at least one is reported here as well.
            const std::string expected_stem = to_kebab_case(fact->name);
            if (expected_stem == input_.stem) continue;
            // The stem is the file name without its extensions, which the expected name keeps.
            const std::string_view extensions = std::string_view(input_.file_name).substr(input_.stem.size());
            push_located_finding(findings_, "QWR501", input_.module, fact->location,
                                 fmt::format("exported class '{}' does not match filename '{}'; expected filename "
                                             "'{}{}'",
                                             fact->name, input_.stem, expected_stem, extensions));
        }
    }

    const ModuleRuleInput& input_;
    Findings& findings_;
};

// Compares byte values directly, so the result does not depend on the locale and bytes outside
// ASCII are not lower case.
bool is_ascii_lower(char byte) { return byte >= 'a' && byte <= 'z'; }

}  // namespace

// Puts a hyphen before a capital that begins a new word and lowers it. 'CartItem' becomes
// 'cart-item', and 'HTTPServer' becomes 'http-server': the S is followed by a lower-case letter,
// while the capitals before it have none on either side.
std::string to_kebab_case(std::string_view name) {
    std::string kebab;
    // The extra 4 leaves room for a few hyphens. A name that needs more simply makes the string
    // grow.
    kebab.reserve(name.size() + 4);
    for (std::size_t index = 0; index < name.size(); ++index) {
        const char byte = name[index];
        // Digits, underscores and bytes outside ASCII are copied unchanged and do not count as
        // lower case for their neighbours, so 'Item2D' becomes 'item2d'.
        if (byte < 'A' || byte > 'Z') {
            kebab += byte;
            continue;
        }
        const bool lower_before = index > 0 && is_ascii_lower(name[index - 1]);
        const bool lower_after = index + 1 < name.size() && is_ascii_lower(name[index + 1]);
        // The index test keeps a leading capital from producing a hyphen at the start of the name.
        if (index > 0 && (lower_before || lower_after)) kebab += '-';
        kebab += static_cast<char>(byte - 'A' + 'a');
    }
    return kebab;
}

// Role files hold only what their role names, modules sit where a role or
// protocol places them, and file names say what the module is for.
void check_role_placement(const ModuleRuleInput& input, Findings& findings) { RolePlacement(input, findings).run(); }

}  // namespace quorv::web_rules
