// Structural files stay thin: crate roots and mod.rs files declare modules
// and imports, bin adapters import and delegate from one main, re-exports
// stay in the crate root, helpers containers publish nothing, inline module
// bodies are banned and module state comes before behavior.

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "rust/syntax/visitor.hpp"
#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_paths.hpp"
#include "rust_rules/support/rule_syntax.hpp"

namespace quorv::rust_rules {
namespace {

using rust::syntax::VisibilityKind;

// A fixed limit: crate roots and bin adapters are declaration surfaces.
constexpr std::uint64_t declaration_file_line_limit = 80;

// The name is only the last segment of the callee: a call to `orders::main::run()` is kept as
// "run".
struct RecordedCall {
    std::string name;
    std::uint64_t line = 0;
};

// Path calls and method calls of a bin adapter's main, nested blocks,
// closures and items included.
class MainCallVisitor final : public rust::syntax::SyntaxVisitor {
public:
    std::vector<RecordedCall> calls;
    std::vector<std::uint64_t> method_call_lines;

    // A callee without path segments, such as a call on a closure expression, is not recorded.
    // Returning true keeps the walk going into the arguments, so `run(parse())` records two calls.
    bool visit_call(const rust::syntax::Call& call) override {
        const std::vector<PathSegment> segments = path_segments(call.callee);
        if (!segments.empty()) calls.push_back({std::string(segments.back().text()), segments.back().line()});
        return true;
    }

    // Method calls are kept apart from path calls because a single one is enough to fail
    // delegates_exclusively, whatever its name.
    bool visit_method_call(const rust::syntax::MethodCall& call) override {
        method_call_lines.push_back(call.name.line());
        return true;
    }
};

// Modules and imports are left out: a `pub mod` in a helpers directory is not reported for
// exposure, and a published import there has its own code, RSR404.
bool is_publicly_exposed_kind(ItemKind kind) {
    return kind == ItemKind::Const || kind == ItemKind::Enum || kind == ItemKind::Function ||
           kind == ItemKind::Static || kind == ItemKind::Struct || kind == ItemKind::Trait ||
           kind == ItemKind::TypeAlias;
}

std::vector<std::string> declared_entry_names(const std::vector<Item>& items) {
    return use_item_paths(items, [](Texts path) { return main_entry_name(std::move(path)); });
}

// True only for exactly one path call, no method call, and a called name that is among the
// imported entry names. With `run` imported, a body of `run()` passes, but `run(args())` fails
// because it holds two calls.
bool delegates_exclusively(const Item& main, const std::vector<Item>& items) {
    MainCallVisitor visitor;
    // If main has no body node, the visitor stays empty and the call count of zero gives false.
    if (const Node body = main.node().field("body")) rust::syntax::walk(body, visitor);
    if (visitor.calls.size() != 1 || !visitor.method_call_lines.empty()) return false;
    const std::vector<std::string> names = declared_entry_names(items);
    return std::find(names.begin(), names.end(), visitor.calls.front().name) != names.end();
}

}  // namespace

// A file without a syntax tree gives no findings at all, not even for its length or its name.
Findings check_declaration_files(const FileGroupInput& input) {
    Findings findings;
    if (!input.file.syntax_tree) return findings;
    const std::string& path = input.file.path;
    const RustFileKind kind = input.kind;
    const bool in_helpers = path_has_directory_named(input.file, "_helpers");
    const std::vector<Item> items = rust::syntax::items_of(input.file.syntax_tree->root());
    // Fills in the path and shares the findings list by reference, so each rule below states only
    // its line, message, code and advice. A missing line means the finding concerns the whole
    // file.
    auto add = [&](std::optional<std::uint64_t> line, std::string message, std::string_view code,
                   std::string_view remediation) {
        findings.push_back(rust::new_rust_finding(line, std::move(message), code, path, remediation));
    };

    if (in_helpers && file_name_of(path) == "main.rs")
        add(std::nullopt, "helpers/ must not contain main.rs", "RSR502",
            "move orchestration into the crate's entry modules");

    for (const Item& item : items) {
        const VisibilityKind visibility = item.visibility().kind;
        if (item.kind() == ItemKind::Use) {
            // The helpers case comes first, so a published import there gets RSR404 alone and
            // never RSR403 as well. Private imports pass in both branches.
            if (in_helpers) {
                if (visibility != VisibilityKind::Private)
                    add(use_keyword_line(item), "_helpers module publishes a re-export", "RSR404",
                        "keep _helpers internal and expose behavior through a main entry or role file");
            } else if (visibility == VisibilityKind::Restricted) {
                // The kind of file is not asked here: `pub(crate) use` is reported even in the
                // crate root, where a plain `pub use` is allowed.
                add(use_keyword_line(item), "scoped pub use re-exports are banned", "RSR403",
                    "import the owning module explicitly instead of re-exporting");
            } else if (visibility == VisibilityKind::Public && kind != RustFileKind::lib_entry) {
                add(use_keyword_line(item), "pub use re-export outside the crate root", "RSR403",
                    "re-export only from lib.rs; import the concrete module elsewhere");
            }
        } else if (item.kind() == ItemKind::Module) {
            // `mod a;` passes and `mod a { }` is reported, in files of every kind.
            if (item.has_body())
                add(name_line(item), fmt::format("inline module {} has a body", item.name_text()), "RST001",
                    "move modules to their own files and tests under tests/");
        } else if (kind == RustFileKind::lib_entry || kind == RustFileKind::mod_file) {
            // Imports and modules were taken by the branches above, so whatever arrives here is
            // another kind of item. Bin adapters have their own stricter pass below.
            add(item_line(item), "declaration files must contain module declarations only",
                kind == RustFileKind::lib_entry ? "RSR406" : "RSR402",
                "move implementation items into their owning modules");
        }
        // This stands outside the chain above, so one item can give two findings: a `pub fn` in
        // the mod.rs of a helpers directory gets RSR402 and RSR205. `pub(crate)` items pass this
        // test.
        if (in_helpers && visibility == VisibilityKind::Public && is_publicly_exposed_kind(item.kind()))
            add(item_line(item), "helpers/ exposes a fully public item", "RSR205",
                "keep helper items crate-visible at most; domain boundaries are enforced on imports");
    }

    if (kind == RustFileKind::lib_entry || kind == RustFileKind::bin_entry) {
        const std::uint64_t lines = count_source_lines(input.file.source);
        // The limit itself is allowed: 80 lines pass and 81 are reported.
        if (lines > declaration_file_line_limit)
            add(std::nullopt,
                fmt::format("declaration file has {} lines; the limit is {}", lines, declaration_file_line_limit),
                kind == RustFileKind::lib_entry ? "RSR406" : "RSR703", "keep crate roots as thin declaration surfaces");
    }

    // Only plain modules need the order rule, because crate roots, mod.rs files and bin adapters
    // already report any constant.
    if (kind == RustFileKind::plain_module) {
        // Once set, the flag stays set, so every later constant is reported, not just the first.
        // For const, fn, const, static the last two are reported.
        bool function_seen = false;
        for (const Item& item : items) {
            if (item.kind() == ItemKind::Function) function_seen = true;
            if (function_seen && (item.kind() == ItemKind::Const || item.kind() == ItemKind::Static))
                add(item_line(item), "constant declared after the first function", "RSR503",
                    "move module state above behavior so readers see it first");
        }
    }

    if (kind == RustFileKind::bin_entry) {
        // Functions of any name are counted, while each item that is neither a function nor an
        // import gets its own finding with its line.
        std::size_t functions = 0;
        for (const Item& item : items) {
            if (item.kind() == ItemKind::Function) {
                ++functions;
            } else if (item.kind() != ItemKind::Use) {
                add(item_line(item), "bin adapters may contain only imports and one main function", "RSR701",
                    "move implementation into the library crate");
            }
        }
        // Zero functions are reported as well as two or more.
        if (functions != 1)
            add(std::nullopt, fmt::format("bin adapter defines {} functions", functions), "RSR701",
                "keep exactly one main function delegating to the library");
        const auto main = std::find_if(items.begin(), items.end(), [](const Item& item) {
            return item.kind() == ItemKind::Function && ident_equals_str(item.name(), "main");
        });
        // Without a function named main there is no delegation to judge, so this check is skipped.
        // The items are passed on because the called name must match one of this file's imports.
        if (main != items.end() && !delegates_exclusively(*main, items))
            add(name_line(*main), "binary main does not delegate exclusively to one imported main/ entry", "RSR702",
                "move command behavior into a typed main/ entry and call only that entry");
    }
    return findings;
}

}  // namespace quorv::rust_rules
