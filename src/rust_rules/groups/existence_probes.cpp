// Fallible results must not collapse into yes/no answers or silent defaults,
// and locals bound from generic constructors or conversions name their type.

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "rust/syntax/visitor.hpp"
#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_syntax.hpp"

namespace quorv::rust_rules {
namespace {

// Walks a Rust syntax tree for two patterns: calls that flatten a fallible result, and `let`
// bindings without a type whose initializer leaves one to be inferred. One visitor keeps bare line
// numbers that become findings later, while the other builds its findings during the walk. The
// free functions at the end walk the tree themselves. FallibleResultScan instead hands both
// visitors to its caller, which has to finish the walk before it asks for the findings.
constexpr std::array<std::string_view, 11> fallible_methods{
    "open",      "parse",     "execute",      "prepare",      "metadata",        "read_dir",
    "query_map", "query_row", "canonicalize", "strip_prefix", "symlink_metadata"};
constexpr std::array<std::string_view, 5> fallible_functions{"read", "from_str", "from_slice", "canonicalize",
                                                             "read_to_string"};
constexpr std::array<std::string_view, 8> collection_types{"Vec",      "HashMap",  "HashSet",    "BTreeMap",
                                                           "BTreeSet", "VecDeque", "BinaryHeap", "LinkedList"};
constexpr std::array<std::string_view, 4> deserializers{"from_str", "from_slice", "from_value", "from_reader"};
constexpr std::array<std::string_view, 3> format_crates{"toml", "serde_json", "serde_yaml"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Looks only at the outermost call of the receiver. `text.parse()` is matched by method name and
// `std::fs::read(path)` by its last path segment, `read`. A receiver that is not a call, such as a
// variable, is never fallible here.
bool is_fallible_receiver(const Node& receiver) {
    if (!receiver.is_kind("call_expression")) return false;
    // A method call is decided here for good, so its name is never compared with
    // fallible_functions.
    if (auto method = rust::syntax::method_call_of(receiver)) return one_of(fallible_methods, method->name.text());
    const std::vector<PathSegment> segments = path_segments(receiver.field("function"));
    return !segments.empty() && one_of(fallible_functions, segments.back().text());
}

class ExistenceProbeVisitor final : public rust::syntax::SyntaxVisitor {
public:
    std::vector<std::uint64_t> probe_lines;

    bool visit_method_call(const rust::syntax::MethodCall& call) override {
        const std::string_view name = call.name.text();
        // `ok` and `is_ok` count on any receiver. `unwrap_or_default` also exists on Option, so it
        // counts only when the receiver is a known fallible call. The recorded line is that of the
        // method name, which in a chain over several lines points at the probe and not at the
        // start of the chain.
        if (name == "ok" || name == "is_ok" || (name == "unwrap_or_default" && is_fallible_receiver(call.receiver)))
            probe_lines.push_back(call.name.line());
        return true;
    }
};

// The identifier of `let name`, `let mut name`, `let ref name`, `let ref mut name`.
Node bound_identifier(const Node& pattern) {
    // Peels `ref` before `mut`, because in `ref mut name` the mut pattern sits inside the ref
    // pattern. A destructuring pattern ends as a null Node, which visit_let takes as nothing to
    // report.
    Node node = pattern;
    if (node.is_kind("ref_pattern")) {
        const std::vector<Node> inner = node.syntax_children();
        node = inner.empty() ? Node{} : inner.front();
    }
    if (node.is_kind("mut_pattern")) node = node.first_named_child_of_kind("identifier");
    return node.is_kind("identifier") ? node : Node{};
}

// Tests each segment and not just the last, since the type stands before `new`. `Vec::new`
// matches, while `Vec::<u8>::new` does not, because there the segment `Vec` carries its own
// generics.
bool names_collection_type(const std::vector<PathSegment>& segments) {
    return std::any_of(segments.begin(), segments.end(), [](const PathSegment& segment) {
        return segment.generics.is_null() && one_of(collection_types, segment.text());
    });
}

bool names_channel_module(const std::vector<PathSegment>& leading) {
    return std::any_of(leading.begin(), leading.end(), [](const PathSegment& segment) {
        return segment.text() == "oneshot" || segment.text() == "mpsc";
    });
}

bool is_generic_constructor(const Node& callee) {
    std::vector<PathSegment> segments = path_segments(callee);
    // Generics on the last segment, as in `channel::<u8>`, already name the type. The empty check
    // also keeps `back()` and `end() - 1` below valid.
    if (segments.empty() || !segments.back().generics.is_null()) return false;
    const std::string_view last = segments.back().text();
    if (last == "new") return names_collection_type(segments);
    std::vector<PathSegment> leading(segments.begin(), segments.end() - 1);
    // Only the bare trait form `Default::default()` hides the type; `Config::default()` names it.
    if (last == "default") return !leading.empty() && leading.back().text() == "Default";
    if (last == "channel") return names_channel_module(leading);
    // The name alone is not enough: `serde_json::from_str` matches through its leading segment, a
    // plain `from_str` does not.
    if (one_of(deserializers, last))
        return std::any_of(leading.begin(), leading.end(),
                           [](const PathSegment& segment) { return one_of(format_crates, segment.text()); });
    return false;
}

// Strips `?`, `.await` and parentheses in any nesting until the underlying expression is left. For
// `text.parse()?` the loop removes the try expression, and the call to `parse` without a turbofish
// gives true; `text.parse::<u32>()?` gives false.
bool is_untyped_initializer(Node value) {
    while (value.is_kind("try_expression") || value.is_kind("await_expression") ||
           value.is_kind("parenthesized_expression")) {
        const std::vector<Node> inner = value.syntax_children();
        if (inner.empty()) return false;
        value = inner.front();
    }
    if (!value.is_kind("call_expression")) return false;
    if (auto method = rust::syntax::method_call_of(value))
        return method->turbofish.is_null() && (method->name.text() == "parse" || method->name.text() == "collect");
    return is_generic_constructor(value.field("function"));
}

class UntypedLetVisitor final : public rust::syntax::SyntaxVisitor {
public:
    // Keeps a reference, so the file must outlive the visitor.
    explicit UntypedLetVisitor(const rust::RustSourceFile& file) : file_(file) {}

    Findings findings;

    bool visit_let(const Node& let) override {
        const Node name = bound_identifier(let.field("pattern"));
        const Node value = let.field("value");
        // A declaration without an initializer, `let x;`, has a null value and is skipped, as is
        // one that already has a type.
        if (name && value && let.field("type").is_null() && is_untyped_initializer(value))
            findings.push_back(rust::new_rust_finding(
                name.line(), fmt::format("generic local binding `{}` has no explicit type", name.text()), "RSA103",
                file_.path, "add an explicit type to the let binding"));
        return true;
    }

private:
    const rust::RustSourceFile& file_;
};

}  // namespace

// Has external linkage, unlike the helpers around it, so the code and wording of this finding are
// set in one place for callers outside this file too.
rust::RustFinding existence_probe_finding(std::uint64_t line, const rust::RustSourceFile& file) {
    return rust::new_rust_finding(line, "fallible result is converted into an existence probe", "RSH005", file.path,
                                  "match the expected error explicitly and preserve unexpected failures");
}

namespace {

Findings probe_findings(const ExistenceProbeVisitor& visitor, const rust::RustSourceFile& file) {
    Findings findings;
    for (std::uint64_t line : visitor.probe_lines) findings.push_back(existence_probe_finding(line, file));
    return findings;
}

}  // namespace

Findings existence_probe_findings(const rust::RustSourceFile& file) {
    if (!file.syntax_tree) return {};
    ExistenceProbeVisitor visitor;
    rust::syntax::walk(file.syntax_tree->root(), visitor);
    return probe_findings(visitor, file);
}

Findings untyped_binding_findings(const rust::RustSourceFile& file) {
    if (!file.syntax_tree) return {};
    UntypedLetVisitor visitor(file);
    rust::syntax::walk(file.syntax_tree->root(), visitor);
    // The explicit move is needed because a member of a local object is not moved implicitly on
    // return; without it the vector would be copied.
    return std::move(visitor.findings);
}

// Defined here because its members are classes of the unnamed namespace, which a header could not
// name.
struct FallibleResultScan::Visitors {
    explicit Visitors(const rust::RustSourceFile& file) : bindings(file) {}

    ExistenceProbeVisitor probes;
    UntypedLetVisitor bindings;
};

FallibleResultScan::FallibleResultScan(const rust::RustSourceFile& file)
    : file_(file), visitors_(std::make_unique<Visitors>(file)) {}

// Defaulted at this point, where Visitors is complete, since unique_ptr needs the full type to
// delete it.
FallibleResultScan::~FallibleResultScan() = default;

// The pointers refer to objects this scan owns, so they must not be used after it is destroyed.
std::array<rust::syntax::SyntaxVisitor*, 2> FallibleResultScan::visitors() {
    return {&visitors_->probes, &visitors_->bindings};
}

// Lists the probes first, then the bindings. The binding findings are handed over by move, so call
// this once, after the walk.
Findings FallibleResultScan::findings() {
    Findings findings = probe_findings(visitors_->probes, file_);
    support::append_moved(findings, std::move(visitors_->bindings.findings));
    return findings;
}

}  // namespace quorv::rust_rules
