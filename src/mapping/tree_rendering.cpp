/*
 * Turns a walked call tree into text, one line per node or unresolved call. An explicit stack of
 * frames drives the walk, and the indentation is pushed and popped in step with it, so that it
 * describes the ancestors of the line being written. Each line below the root is the indentation,
 * a branch glyph and then the text from one of the two line renderers, which share the location
 * format.
 */
#include "mapping/tree_rendering.hpp"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "support/printable_text.hpp"
#include "support/unicode.hpp"

namespace quorv::mapping {

namespace {

constexpr std::string_view bold_cyan = "\x1b[1;36m";
constexpr std::string_view dim = "\x1b[2m";
constexpr std::string_view magenta = "\x1b[35m";
constexpr std::string_view yellow = "\x1b[33m";
constexpr std::string_view reset = "\x1b[0m";

// The four glyph strings are each four columns wide, which keeps children aligned under their
// parent, but they differ in bytes. Lengths in the code below therefore come from the string's
// size.
constexpr std::string_view middle_branch = "├── ";
constexpr std::string_view last_branch = "└── ";
constexpr std::string_view middle_indent = "│   ";
constexpr std::string_view last_indent = "    ";

std::string paint(std::string_view piece, std::string_view colour, bool enabled) {
    // An empty piece stays empty, so a location switched off by the path style leaves no bare
    // colour codes behind.
    if (!enabled || piece.empty()) return std::string(piece);
    return fmt::format("{}{}{}", colour, piece, reset);
}

// The remainder of `path` below `root`, compared component by component.
std::optional<std::filesystem::path> below(const std::filesystem::path& path, const std::filesystem::path& root) {
    // Whole components are compared, so root "/p" does not match "/p2/m.py", while "/p/src/m.py"
    // gives "src/m.py". The comparison is purely textual: links and ".." are not resolved.
    auto part = path.begin();
    for (const std::filesystem::path& component : root) {
        // A root written with a trailing slash iterates with an empty last component, which would
        // otherwise never match.
        if (component.empty()) continue;
        if (part == path.end() || *part != component) return std::nullopt;
        ++part;
    }
    std::filesystem::path rest;
    for (; part != path.end(); ++part) rest /= *part;
    return rest;
}

// Keeps the first two and last two parts of a longer path: "a/b/c/d/e" becomes "a/b/…/d/e", while
// "a/b/c/d" is unchanged. A leading slash counts as an empty first part. The parts are views into
// the argument.
std::string compacted(const std::string& text) {
    std::vector<std::string_view> parts;
    std::string_view rest = text;
    while (true) {
        std::size_t slash = rest.find('/');
        parts.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    if (parts.size() <= 4) return text;
    return fmt::format("{}/{}/…/{}/{}", parts[0], parts[1], parts[parts.size() - 2], parts.back());
}

// The node's function and its syntax must be set, as both are dereferenced unchecked. A qualifier
// on the node replaces the function's own display name. At most one marker is printed, with a
// cycle taking precedence over the other two.
std::string render_map_line(const MapNode& node, const RenderSettings& settings) {
    const FunctionDefinition& function = *node.function;
    std::string name =
        node.qualifier ? join_dotted_name(*node.qualifier, function.name) : function_display_name(function);
    std::string line = paint(name + "(...)", bold_cyan, settings.color);
    line += paint(render_map_location(function.path, function.syntax->line, settings.project_root, settings.paths), dim,
                  settings.color);
    if (node.cycle) {
        line += paint("  (cycle)", magenta, settings.color);
    } else if (node.shown_above) {
        line += paint("  (shown above)", dim, settings.color);
    } else if (node.depth_limit) {
        line += paint("  (depth limit)", dim, settings.color);
    }
    return line;
}

// The call supplies only its line number; the file is that of the calling function, taken from the
// parent node.
std::string render_unresolved_line(const UnresolvedCall& call, const MapNode& parent, const RenderSettings& settings) {
    std::string line = paint(call.spelling + "(...)", bold_cyan, settings.color);
    line += paint(render_map_location(parent.function->path, call.line, settings.project_root, settings.paths), dim,
                  settings.color);
    line += "  ";
    line += paint(fmt::format("(unresolved {})", unresolved_reason_text(call.reason)), yellow, settings.color);
    return line;
}

// The prefix of the lines below the current node: one indent per level, a
// blank one below a last child, a bar otherwise, kept as runs of one kind.
class Indentation {
public:
    // Equal neighbours merge: pushing bar, bar, blank leaves two runs, with counts 2 and 1.
    void push(bool blank) {
        if (runs_.empty() || runs_.back().blank != blank) runs_.push_back({blank, 0});
        ++runs_.back().count;
    }
    // Needs an earlier unmatched push. Dropping a run that reaches zero keeps counts positive and
    // neighbouring runs different, which the merge in push relies on.
    void pop() {
        if (--runs_.back().count == 0) runs_.pop_back();
    }
    void append_to(support::PieceText& out) {
        for (const Run& run : runs_) {
            std::string_view unit = run.blank ? last_indent : middle_indent;
            if (run.count < shared_run) {
                std::string& tail = out.tail();
                for (std::size_t index = 0; index < run.count; ++index) tail += unit;
                continue;
            }
            std::shared_ptr<const std::string>& buffer = run.blank ? blanks_ : bars_;
            // Doubling spares a rebuild at each new level: a run of 16 builds 32 units, which
            // serve until a run of 33. The buffer is replaced, not extended, because growing it in
            // place could move text that earlier views point into.
            if (!buffer || buffer->size() < run.count * unit.size()) buffer = repeated(unit, 2 * run.count);
            out.append_shared(buffer, std::string_view(*buffer).substr(0, run.count * unit.size()));
        }
    }

private:
    // Shorter runs are copied: a view costs more than a few indents.
    static constexpr std::size_t shared_run = 16;
    struct Run {
        bool blank;
        std::size_t count;
    };
    static std::shared_ptr<const std::string> repeated(std::string_view unit, std::size_t count) {
        auto text = std::make_shared<std::string>();
        text->reserve(unit.size() * count);
        for (std::size_t index = 0; index < count; ++index) *text += unit;
        return text;
    }
    // Outermost level first, which is also the order of output.
    std::vector<Run> runs_;
    // Views handed out keep an outgrown buffer alive.
    std::shared_ptr<const std::string> blanks_;
    std::shared_ptr<const std::string> bars_;
};

}  // namespace

std::string render_map_location(const std::filesystem::path& file, std::uint32_t line,
                                const std::filesystem::path& project_root, PathStyle paths) {
    if (paths == PathStyle::None) return {};
    std::filesystem::path shown = file;
    // A file outside the project root keeps its stored path, as does any file under the absolute
    // style.
    if (paths != PathStyle::Absolute) {
        if (auto rest = below(file, project_root)) shown = *rest;
    }
    std::string text = support::unicode::to_valid_utf8(shown.native());
    // Separators are unified before compacting, which splits at "/" only. Escaping comes last, so
    // that it covers the final text.
    std::replace(text.begin(), text.end(), '\\', '/');
    if (paths == PathStyle::Compact) text = compacted(text);
    return fmt::format("  {}:{}", support::escape_control_characters(text), line);
}

// Depth first in walk order, without recursion: a tree is as deep as the
// depth the command asked for. A deep tree's prefixes would make the text
// grow with the square of its depth, so long runs of one indent are views
// into one shared buffer per indent rather than copies.
support::PieceText render_map_tree(const MapNode& root, const RenderSettings& settings) {
    support::PieceText out = render_map_line(root, settings);
    out += '\n';
    struct Frame {
        const MapNode* node;
        std::size_t next;
    };
    // The root's line is already written, without a branch, so its frame starts at its first
    // child.
    std::vector<Frame> stack{{&root, 0}};
    Indentation indentation;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.node->children.size()) {
            stack.pop_back();
            // The root's frame was pushed without an indent, so nothing is popped when it leaves
            // the stack.
            if (!stack.empty()) indentation.pop();
            continue;
        }
        const MapNode* parent = frame.node;
        // The index advances before the comparison below, so it equals the child count exactly
        // when this child is the last one. The parent pointer is copied out because the push
        // further down may move the frames and invalidate the reference.
        const MapChild& child = parent->children[frame.next++];
        bool last = frame.next == parent->children.size();
        // The colour codes are written directly here because the indentation goes out in pieces
        // and is never one string that could be painted.
        if (settings.color) out += dim;
        indentation.append_to(out);
        out += last ? last_branch : middle_branch;
        if (settings.color) out += reset;
        // A child without a node is an unresolved call: it is a leaf, so it gets no frame and no
        // indent.
        if (!child.node) {
            out.tail() += render_unresolved_line(child.call, *parent, settings);
            out += '\n';
            continue;
        }
        out.tail() += render_map_line(*child.node, settings);
        out += '\n';
        stack.push_back({child.node.get(), 0});
        // Pushed only after the child's own line, which still uses its parent's indentation. Below
        // a last child the level is blank, since no sibling follows for a bar to reach.
        indentation.push(last);
    }
    return out;
}

}  // namespace quorv::mapping
