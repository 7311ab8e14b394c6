/*
 * Gathers the paths a Rust file mentions in two passes that feed one PathRecorder. The first walks
 * the syntax tree with PathUseVisitor, which reads path nodes through path_segments and `use`
 * items through flatten_use_tree; the second scans the raw source text for quoted `crate::` paths.
 * The recorder drops repeats across both passes, so a path found in the tree keeps its tree line.
 * A leading `crate` is replaced last, once both passes have recorded it as written.
 */
#include "rust_rules/support/path_uses.hpp"

#include <set>

#include "rust/syntax/use_tree.hpp"
#include "rust/syntax/visitor.hpp"
#include "rust_rules/support/parent_tracking_visitor.hpp"
#include "rust_rules/support/rule_syntax.hpp"

namespace quorv::rust_rules {
namespace {

using Segments = std::vector<std::string>;

class PathRecorder {
public:
    // The insertion copies the segments into the set before they are moved into the result. Lists
    // are compared whole, so `a::b` and `a::b::c` are both kept. The line kept is that of the
    // first call, which need not be the smallest.
    void record(Segments segments, std::uint64_t line) {
        if (segments.empty() || segments.front() == "self" || segments.front() == "super") return;
        if (!seen_.insert(segments).second) return;
        paths.push_back({std::move(segments), line});
    }

    std::vector<ReferencedPath> paths;

private:
    std::set<Segments> seen_;
};

// `Vec<u8>` counts here although it has one segment: the generic node wraps the name, and
// path_segments unpacks it.
bool is_multi_segment_path(const Node& node) {
    return node.is_kind("scoped_identifier") || node.is_kind("scoped_type_identifier") ||
           node.is_kind("generic_type") || node.is_kind("generic_type_with_turbofish") ||
           node.is_kind("generic_function");
}

// A lone identifier names a path unless it is the name being declared or bound.
bool is_identifier_path(const Node& node, const Node& parent) {
    if (!node.is_kind("identifier") && !node.is_kind("type_identifier")) return false;
    // In `let x = y;` the `x` is the parent's `pattern` field and is passed over, while `y` is
    // taken as a path.
    return !node.is_field_of(parent, "name") && !node.is_field_of(parent, "pattern") &&
           !parent.is_kind("field_declaration") && !parent.is_kind("shorthand_field_initializer") &&
           !parent.is_kind("closure_parameters");
}

class PathUseVisitor final : public ParentTrackingVisitor {
public:
    explicit PathUseVisitor(PathRecorder& recorder) : recorder_(recorder) {}

    bool visit_with_parent(const Node& node, const Node& parent) override {
        if (node.is_kind("use_declaration")) {
            record_use(node);
            return false;
        }
        if (!is_multi_segment_path(node) && !is_identifier_path(node, parent)) return SyntaxVisitor::visit_node(node);
        Segments segments;
        std::vector<Node> generics;
        for (const PathSegment& segment : path_segments(node)) {
            segments.emplace_back(segment.text());
            if (segment.generics) generics.push_back(segment.generics);
        }
        recorder_.record(std::move(segments), node.line());
        // Paths inside generic arguments count too; the walk resumes there.
        for (const Node& arguments : generics) walk_below(arguments);
        // Keeps the walk out of a recorded path, so `a::b` does not also yield `a` and `b`. For
        // `Vec<a::T>`, `Vec` is recorded first and the walk below its arguments then reaches
        // `a::T`.
        return false;
    }

private:
    void record_use(const Node& use) {
        // The keyword can stand below the start of the declaration, for instance after a
        // visibility on its own line. Paths flattened from one `use a::{b, c}` share this line.
        std::uint64_t line = use.line();
        for (const Node& child : use.children())
            if (child.is("use")) line = child.line();
        const Node argument = use.field("argument");
        if (!argument) return;
        std::vector<Segments> paths;
        rust::syntax::flatten_use_tree(rust::syntax::use_tree_from_node(argument), {}, paths);
        for (Segments& path : paths) recorder_.record(std::move(path), line);
    }

    PathRecorder& recorder_;
};

// The result has at least one element: text without a separator comes back whole, and "crate::"
// gives "crate" and an empty text.
Segments split_on_double_colon(std::string_view text) {
    Segments out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("::", start)) != std::string_view::npos; start = at + 2)
        out.emplace_back(text.substr(start, at - start));
    out.emplace_back(text.substr(start));
    return out;
}

// "crate::…" in every second piece of each line split at double quotes.
void record_quoted_paths(std::string_view source, PathRecorder& recorder) {
    std::uint64_t line = 1;
    std::size_t start = 0;
    while (start <= source.size()) {
        std::size_t end = source.find('\n', start);
        if (end == std::string_view::npos) end = source.size();
        std::string_view text = source.substr(start, end - start);
        // With CRLF line ends, this keeps the carriage return out of a path whose quote is not
        // closed on the line.
        if (text.ends_with('\r')) text.remove_suffix(1);
        std::size_t piece = 0;
        // Odd quotes open a piece and even ones close it. In `f("crate::a", "b")` quotes 1 and 3
        // are examined, and only the first piece starts with `crate::`. A piece without a closing
        // quote runs to the end of the line.
        for (std::size_t from = 0, quote; (quote = text.find('"', from)) != std::string_view::npos; from = quote + 1) {
            ++piece;
            if (piece % 2 == 0) continue;
            const std::size_t close = text.find('"', quote + 1);
            const std::string_view inside =
                text.substr(quote + 1, close == std::string_view::npos ? std::string_view::npos : close - quote - 1);
            if (inside.starts_with("crate::")) recorder.record(split_on_double_colon(inside), line);
        }
        if (end == source.size()) break;
        start = end + 1;
        ++line;
    }
}

}  // namespace

std::vector<ReferencedPath> referenced_paths(const rust::RustSourceFile& file, std::string_view crate_module_name) {
    if (!file.syntax_tree) return {};
    PathRecorder recorder;
    PathUseVisitor visitor(recorder);
    rust::syntax::walk(file.syntax_tree->root(), visitor);
    record_quoted_paths(file.source, recorder);
    // Reading the first segment needs no check, since the recorder refuses empty lists.
    for (ReferencedPath& path : recorder.paths)
        if (path.segments.front() == "crate") path.segments.front() = std::string(crate_module_name);
    return std::move(recorder.paths);
}

}  // namespace quorv::rust_rules
