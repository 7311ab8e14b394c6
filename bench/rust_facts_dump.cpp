// Writes a canonical text of what the Rust syntax layer and the file facts
// yield for every file of a list, so that two builds can be compared file by
// file: the rejection, or the file facts (items, uses and their
// resolution), the typed item view (attributes with doc comments,
// visibility, names, bodies, use trees) and the token trees of the whole
// text (`facts` mode); or the syntax tree in pre-order with kinds, fields,
// spans, positions and the named flag (`tree` mode). `--speed` parses every
// listed file on one thread, then on all cores, and prints MB per second.
//
// bench_rust_facts_dump [--tree | --speed] [--out DIRECTORY] LIST
//
// LIST has one file a line: `path`, or `group<TAB>path`. Without --out the
// sections go to standard output in list order; with it, each group's
// sections go to DIRECTORY/<group>.txt in list order (a "/" in a group name
// becomes "+"), and DIRECTORY/index.tsv lists path, group, verdict (accept,
// reject, unreadable or missing) and the SHA-256 of the file's section.
// Files are dumped in parallel and written in list order, so the output is
// the same on every run.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

#include "rust/facts/workspace_facts.hpp"
#include "rust/syntax/items.hpp"
#include "rust/syntax/syntax_tree.hpp"
#include "rust/syntax/token_lexer.hpp"
#include "rust/syntax/use_tree.hpp"
#include "shared/quoted_text.hpp"
#include "support/sha256.hpp"
#include "support/unicode.hpp"

namespace fs = std::filesystem;
namespace rust = quorv::rust;
namespace syntax = quorv::rust::syntax;

namespace {

using quorv::test_support::escaped_in_full;
using quorv::test_support::token_text;

// Facts is the default. Facts and Tree choose what `dump_file` writes for an accepted file, while
// Speed bypasses the dump altogether.
enum class Mode { Facts, Tree, Speed };

struct Entry {
    std::string group;
    std::string path;
};

// The result of one file, built by a parallel task and written out later by `Output`. The verdict
// is a view, so it must point at text that outlives the section; the string literals assigned in
// `dump_file` do.
struct Section {
    std::string text;
    std::string_view verdict = "missing";
};

// Item bodies nest no deeper than this in the view; the facts stop there too.
constexpr int max_body_depth = 256;

std::string optional_text(const std::optional<std::string>& text) { return text ? escaped_in_full(*text) : "none"; }

// Renders the elements as a bracketed, comma-separated list, so an empty list gives "[]" and stays
// distinct from the "none" that callers print for an absent one.
template <typename Texts>
std::string text_list(const Texts& texts) {
    std::string out = "[";
    for (const auto& text : texts) {
        // The opening bracket alone has length 1, so a comma is added only once something follows
        // it.
        if (out.size() > 1) out += ',';
        out += escaped_in_full(std::string_view(text));
    }
    return out + ']';
}

std::string position(const syntax::SourcePosition& p) { return fmt::format("{}:{}", p.line, p.column); }

std::string range(const rust::RustSourceRange& r) {
    return fmt::format("{}:{}-{}:{}", r.start.line, r.start.column, r.end.line, r.end.column);
}

std::string node_range(const syntax::Node& node) {
    if (node.is_null()) return "none";
    return fmt::format("{}-{}@{}-{}", node.start_byte(), node.end_byte(), position(node.start()), position(node.end()));
}

// Collects the lines of one section in memory, so that a file's task never touches the shared
// output.
class Writer {
public:
    template <typename... Args>
    void line(int indent, fmt::format_string<Args...> format, Args&&... args) {
        // Two spaces a level, so indent 3 gives six. The indent must not be negative, as the cast
        // would turn it into a huge count.
        out_.append(static_cast<std::size_t>(indent) * 2, ' ');
        out_ += fmt::format(format, std::forward<Args>(args)...);
        out_ += '\n';
    }
    void append(const std::string& lines) { out_ += lines; }
    // Moves the buffer out, so call it once, after the last line has been written.
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// ---- file facts ----

// Each file stands alone as the root module of a crate named "corpus"; the
// resolution reads that crate root and the file's own authored paths.
rust::RustFileFact file_facts(const std::string& path, const std::string& group, const std::string& source,
                              std::shared_ptr<const syntax::SyntaxTree> tree) {
    rust::WorkspaceCrate crate;
    crate.identity = group;
    crate.package_name = "corpus";
    crate.library_name = "corpus";
    // The context below holds a pointer to this local, which stays alive until the collecting call
    // has returned.
    rust::RustSourceFile file;
    file.path = path;
    file.source = source;
    file.syntax_tree = std::move(tree);
    const std::vector<rust::WorkspaceCrate> crates{crate};
    // The index has one entry, which ties the module path `corpus` to this file and its group.
    // Other listed files are not in it, so a file's facts do not depend on the rest of the list.
    const rust::RustModuleIndex index{{{"corpus"}, {path, group}}};
    rust::RustFileContext context{&file, group, "corpus", {"corpus"}, {"corpus"}, false};
    return rust::collect_rust_file_facts(context, crates, index);
}

// Each count comes before its records, so a file without items or uses still leaves an "items 0"
// or "uses 0" line to compare.
void write_file_facts(const rust::RustFileFact& facts, Writer& w) {
    w.line(0, "items {}", facts.items.size());
    for (const rust::RustItemFact& item : facts.items) {
        w.line(1, "item kind={} name={} module={} visibility={} derives={} trait={} target={} at={}", item.kind,
               optional_text(item.name), text_list(item.module_parts), item.visibility, text_list(item.derives),
               optional_text(item.implemented_trait), optional_text(item.implementation_target), range(item.location));
    }
    w.line(0, "uses {}", facts.uses.size());
    for (const rust::RustUseFact& use : facts.uses) {
        w.line(1, "use authored={} module={} resolution={} target_module={} target_path={} target_crate={} at={}",
               text_list(use.authored_parts), text_list(use.source_module_parts), use.resolution,
               use.target_module_parts ? text_list(*use.target_module_parts) : "none", optional_text(use.target_path),
               optional_text(use.target_crate_identity), range(use.location));
    }
}

// ---- typed item view ----

std::string_view item_kind_name(syntax::ItemKind kind) {
    using enum syntax::ItemKind;
    // There is no default label, so a compiler can warn when an enumerator is added without a
    // name. `Other` leaves the switch and takes the return below.
    switch (kind) {
        case Const: return "const";
        case Enum: return "enum";
        case ExternBlock: return "extern_block";
        case ExternCrate: return "extern_crate";
        case Function: return "function";
        case FunctionSignature: return "function_signature";
        case Impl: return "impl";
        case MacroDefinition: return "macro_definition";
        case MacroInvocation: return "macro_invocation";
        case Module: return "module";
        case Static: return "static";
        case Struct: return "struct";
        case Trait: return "trait";
        case TypeAlias: return "type_alias";
        case Union: return "union";
        case Use: return "use";
        case Other: break;
    }
    return "other";
}

std::string_view use_tree_kind_name(syntax::UseTreeKind kind) {
    using enum syntax::UseTreeKind;
    switch (kind) {
        case Path: return "path";
        case Name: return "name";
        case Rename: return "rename";
        case Glob: return "glob";
        case Group: return "group";
    }
    return "group";
}

// Used for both outer and inner attributes. "none" under paths means that `attribute_path_list`
// gave no list, while "[]" means that it gave an empty one.
void write_attribute(const syntax::Attribute& attribute, Writer& w, int indent) {
    syntax::Node arguments = attribute.arguments();
    std::optional<std::vector<std::string>> paths = syntax::attribute_path_list(attribute);
    w.line(indent, "attribute doc={} inner={} path={} arguments={} paths={} node={} at={}", attribute.doc,
           attribute.inner, escaped_in_full(attribute.path_text()), arguments ? token_text(arguments.text()) : "none",
           paths ? text_list(*paths) : "none", attribute.node.kind(), node_range(attribute.node));
}

// Writes a tree before its inner trees, each one level deeper, so the indentation alone shows the
// nesting.
void write_use_tree(const syntax::UseTree& tree, Writer& w, int indent) {
    w.line(indent, "tree {} ident={} alias={} at={}", use_tree_kind_name(tree.kind), escaped_in_full(tree.ident),
           escaped_in_full(tree.alias), position(tree.start));
    for (const syntax::UseTree& inner : tree.trees) write_use_tree(inner, w, indent + 1);
}

// Declared ahead because `write_item` and `write_items` call each other, once for each nested
// body.
void write_items(const std::vector<syntax::Item>& items, Writer& w, int indent, int depth);

// Writes the item's own line, its attributes, the lines special to its kind, and last its body.
// The order is part of the canonical text: changing it makes every dump differ from one of an
// earlier build.
void write_item(const syntax::Item& item, Writer& w, int indent, int depth) {
    const syntax::Visibility visibility = item.visibility();
    w.line(indent, "item {} node={} name={} visibility={} has_in={} first_token={} at={}", item_kind_name(item.kind()),
           item.node().kind(), item.name() ? escaped_in_full(item.name().text()) : "none", visibility.render(),
           visibility.has_in, position(item.first_token_start()), node_range(item.node()));
    for (const syntax::Attribute& attribute : item.attributes()) write_attribute(attribute, w, indent + 1);
    if (item.kind() == syntax::ItemKind::Impl) {
        w.line(indent + 1, "impl trait={} type={} keyword={} negative={}",
               item.impl_trait() ? escaped_in_full(syntax::render_path_text(item.impl_trait())) : "none",
               escaped_in_full(syntax::render_path_text(item.impl_type())), node_range(item.impl_keyword()),
               item.negative_impl());
    }
    if (item.kind() == syntax::ItemKind::Use) {
        const syntax::UseTree tree = item.use_tree();
        write_use_tree(tree, w, indent + 1);
        // The flattened paths are written beside the tree, so a change in `flatten_use_tree` shows
        // even when the tree itself is the same.
        std::vector<std::vector<std::string>> paths;
        syntax::flatten_use_tree(tree, {}, paths);
        for (const auto& path : paths) w.line(indent + 1, "path {}", text_list(path));
    }
    if (item.kind() == syntax::ItemKind::Static) w.line(indent + 1, "mutable={}", item.is_mutable_static());
    // Items without a body end here, so the `body` field below is read only where a body exists.
    if (!item.has_body()) return;
    syntax::Node body = item.node().field("body");
    for (const syntax::Attribute& attribute : syntax::inner_attributes(body)) write_attribute(attribute, w, indent + 1);
    // Bounds the recursion. Top-level items have depth 0 and each body adds one, so an item at
    // depth 256 still gets its own lines and inner attributes, but this marker stands in for the
    // items of its body.
    if (depth >= max_body_depth) {
        w.line(indent + 1, "body not walked");
        return;
    }
    write_items(item.body_items(), w, indent + 1, depth + 1);
}

void write_items(const std::vector<syntax::Item>& items, Writer& w, int indent, int depth) {
    w.line(indent, "body {}", items.size());
    for (const syntax::Item& item : items) write_item(item, w, indent + 1, depth);
}

void write_item_view(const syntax::SyntaxTree& tree, Writer& w) {
    w.line(0, "view");
    // Inner attributes at the root belong to the file itself, so they come before the items and at
    // the same indent as the "body" line.
    for (const syntax::Attribute& attribute : syntax::inner_attributes(tree.root())) write_attribute(attribute, w, 1);
    write_items(syntax::items_of(tree.root()), w, 1, 0);
}

// ---- token trees ----

std::string_view delimiter_name(syntax::Delimiter delimiter) {
    switch (delimiter) {
        case syntax::Delimiter::Parenthesis: return "()";
        case syntax::Delimiter::Brace: return "{}";
        case syntax::Delimiter::Bracket: return "[]";
        case syntax::Delimiter::None: break;
    }
    return "none";
}

// The form is line:column+offset, so a shift in the offset shows even when line and column agree.
std::string token_position(const syntax::TokenPosition& p) {
    return fmt::format("{}:{}+{}", p.line, p.column, p.offset);
}

// Groups nest without recursion: a stack of the streams being written.
void write_token_stream(const syntax::TokenStream& stream, Writer& w) {
    // One open stream and the index of its next token. The pointer stays valid because the nested
    // streams belong to the tokens of the caller's stream, which is not changed here.
    struct Level {
        const syntax::TokenStream* stream;
        std::size_t next;
    };
    std::vector<Level> levels{{&stream, 0}};
    while (!levels.empty()) {
        Level& level = levels.back();
        // A finished stream is popped without a closing line; the group's own line already holds
        // its closing position, and the indent falls back by itself.
        if (level.next == level.stream->size()) {
            levels.pop_back();
            continue;
        }
        // `next` is advanced before a group is pushed, so the parent resumes after that group. It
        // must happen here: the push can reallocate `levels` and leave the `level` reference
        // dangling.
        const syntax::TokenTree& token = (*level.stream)[level.next++];
        // The depth of the stack is the indent: tokens of the outermost stream get 1, those inside
        // one group get 2.
        const int indent = static_cast<int>(levels.size());
        switch (token.kind) {
            case syntax::TokenTreeKind::Group:
                w.line(indent, "group {} {}-{}", delimiter_name(token.delimiter), token_position(token.position),
                       token_position(token.close));
                levels.push_back({&token.stream, 0});
                break;
            case syntax::TokenTreeKind::Identifier:
                w.line(indent, "ident {} {}", token_position(token.position), escaped_in_full(token.text));
                break;
            case syntax::TokenTreeKind::Literal:
                w.line(indent, "literal {} {}", token_position(token.position), escaped_in_full(token.text));
                break;
            case syntax::TokenTreeKind::Punctuation:
                w.line(indent, "punct {} {}{}", token_position(token.position), escaped_in_full(token.text),
                       token.joined ? " joined" : "");
                break;
        }
    }
}

void write_tokens(const std::string& source, Writer& w) {
    // The lexer reads the text on its own, apart from the syntax tree, so it can reject a file
    // that the parser accepted. That is recorded as a line and the verdict stays "accept".
    auto stream = syntax::lex_token_trees(source);
    if (!stream) {
        w.line(0, "tokens rejected {} {}", token_position(stream.error().position),
               escaped_in_full(stream.error().message));
        return;
    }
    // Counts only the outermost trees, with a group as one: `f(x)` gives 2, the identifier and the
    // parenthesized group.
    w.line(0, "tokens {}", stream->size());
    write_token_stream(*stream, w);
}

// ---- syntax tree ----

// The field each child fills in its parent, in child order ("" for none).
std::vector<std::string_view> child_field_names(const syntax::Node& node) {
    std::vector<std::string_view> names;
    for (const syntax::Node& child : node.children()) names.push_back(child.field_name());
    return names;
}

// Pre-order without recursion: depth, kind, field, byte span with start
// and end positions, `n` for a named node, and the text of a named leaf.
void write_tree(const syntax::SyntaxTree& tree, Writer& w) {
    struct Pending {
        syntax::Node node;
        std::string_view field;
        int depth;
    };
    // The root has no parent and so no field; the empty name is printed as "-".
    std::vector<Pending> pending{{tree.root(), "", 0}};
    std::size_t count = 0;
    // The node lines go to a writer of their own because the count that stands above them is known
    // only after the walk.
    Writer nodes;
    while (!pending.empty()) {
        // Copied, not referenced, because the pop on the next line destroys the element.
        Pending current = pending.back();
        pending.pop_back();
        ++count;
        const std::vector<syntax::Node> children = current.node.children();
        const bool named = current.node.is_named();
        // Only named leaves show their text. An inner node's line gives just its span, which keeps
        // the same text from being repeated at every level.
        const std::string shown = named && children.empty() ? " " + token_text(current.node.text()) : "";
        nodes.line(1, "{} {} {} {} {}{}", current.depth, current.node.kind(),
                   current.field.empty() ? "-" : current.field, node_range(current.node), named ? "n" : "-", shown);
        // Matched to `children` by index, so both must list the children in the same order.
        const std::vector<std::string_view> fields = child_field_names(current.node);
        // Pushed from last to first, so that the first child is popped next and the output stays
        // in pre-order. The test runs before the decrement: three children give indexes 2, 1, 0,
        // and none gives no round.
        for (std::size_t index = children.size(); index-- > 0;)
            pending.push_back({children[index], fields[index], current.depth + 1});
    }
    w.line(0, "nodes {}", count);
    w.append(nodes.take());
}

// ---- sections ----

std::optional<std::string> read_file(const std::string& path) {
    // A file that cannot be opened gives nullopt, while an empty file gives an empty string and
    // goes on to be parsed.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Turns every outcome into a section, so that each list entry leaves a trace in the output. Calls
// run at the same time on several threads, and all that a call changes is local to it.
Section dump_file(const Entry& entry, Mode mode) {
    Section section;
    Writer w;
    // The regular-file test comes first because some platforms let a stream open a directory; such
    // an entry counts as missing.
    std::optional<std::string> source = fs::is_regular_file(entry.path) ? read_file(entry.path) : std::nullopt;
    if (!source) {
        w.line(0, "missing");
    } else if (!quorv::support::unicode::is_valid_utf8(*source)) {
        // The check refuses such a file before parsing it.
        section.verdict = "unreadable";
        w.line(0, "unreadable");
    } else if (auto tree = syntax::parse_rust_source(*source); !tree) {
        section.verdict = "reject";
        w.line(0, "rejected {} {}", tree.error().line, escaped_in_full(tree.error().message));
    } else {
        // `tree` from the condition above is still in scope here and is known to hold a value.
        section.verdict = "accept";
        w.line(0, "accepted");
        if (mode == Mode::Tree) {
            write_tree(**tree, w);
        } else {
            // The shared pointer is copied, not moved, because the item view on the next line
            // still reads the tree.
            write_file_facts(file_facts(entry.path, entry.group, *source, *tree), w);
            write_item_view(**tree, w);
            write_tokens(*source, w);
        }
    }
    // The path line is part of the text that gets hashed, so two files with equal content still
    // have different sums in the index.
    section.text = "@@ " + entry.path + "\n" + w.take();
    return section;
}

// Keeps the list's order and duplicates, and skips empty lines.
std::vector<Entry> read_list(const std::string& list) {
    std::ifstream in(list);
    std::vector<Entry> entries;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // Only the first tab splits: `core<TAB>a/b.rs` gives group `core` and path `a/b.rs`, and
        // later tabs stay in the path. A line without one goes to the group `all`.
        std::size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            entries.push_back({"all", line});
        } else {
            entries.push_back({line.substr(0, tab), line.substr(tab + 1)});
        }
    }
    return entries;
}

// Takes the name by value and edits the copy: `a/b` becomes `a+b.txt`, one file in the output
// directory and not a file in a subdirectory.
std::string group_file_name(std::string group) {
    std::replace(group.begin(), group.end(), '/', '+');
    return group + ".txt";
}

// Where the sections go: standard output, or one file per group and the index.
class Output {
public:
    // The body reads the member, since the parameter has been moved from. An index left by an
    // earlier run is truncated here.
    explicit Output(std::optional<fs::path> directory) : directory_(std::move(directory)) {
        if (!directory_) return;
        fs::create_directories(*directory_);
        index_.open(*directory_ / "index.tsv", std::ios::binary);
    }
    void write(const Entry& entry, const Section& section) {
        if (!directory_) {
            std::fwrite(section.text.data(), 1, section.text.size(), stdout);
            return;
        }
        // The file stays open while consecutive entries share a group, so a list sorted by group
        // opens each file once.
        if (entry.group != group_) {
            group_ = entry.group;
            // A group seen before (the list is not grouped) is appended to.
            const bool seen = !seen_.emplace(group_, true).second;
            // Needed before the next open, which fails on a stream that is still open; it also
            // flushes the previous group.
            file_.close();
            // The first visit truncates what an earlier run left and later visits append. For
            // groups a, b, a, the file of `a` is emptied once and then holds both of its parts.
            file_.open(*directory_ / group_file_name(group_),
                       seen ? std::ios::binary | std::ios::app : std::ios::binary);
        }
        file_ << section.text;
        index_ << entry.path << '\t' << entry.group << '\t' << section.verdict << '\t'
               << quorv::support::sha256_hex(section.text) << '\n';
    }

private:
    std::optional<fs::path> directory_;
    std::ofstream index_;
    std::ofstream file_;
    // The group whose file is open in `file_`.
    std::string group_;
    // Only the keys matter: a failed insertion tells that the group's file was already started in
    // this run.
    std::map<std::string, bool> seen_;
};

void dump(const std::vector<Entry>& entries, Mode mode, Output& output) {
    // Blocks bound the memory to one block of sections; each block is dumped
    // in parallel and written in list order.
    constexpr std::size_t kBlock = 256;
    std::vector<Section> sections;
    for (std::size_t first = 0; first < entries.size(); first += kBlock) {
        // The last block may be shorter: 600 entries make blocks of 256, 256 and 88.
        const std::size_t count = std::min(kBlock, entries.size() - first);
        // Sized before the parallel loop, so each task writes to its own element without a lock
        // and nothing reallocates meanwhile.
        sections.assign(count, Section{});
        tbb::parallel_for(std::size_t{0}, count,
                          [&](std::size_t k) { sections[k] = dump_file(entries[first + k], mode); });
        // `Output` has no locking and depends on the order of calls, so it is used only from this
        // thread, after the block's tasks have finished.
        for (std::size_t k = 0; k < count; ++k) output.write(entries[first + k], sections[k]);
    }
}

// ---- speed ----

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Process time, which adds up the work of all threads, so in the parallel pass it can grow faster
// than the wall clock.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The parse of every readable listed file, timed alone: the texts are read
// first, and nothing but `parse_rust_source` runs in the timed loops.
int measure_speed(const std::vector<Entry>& entries) {
    std::vector<std::string> sources;
    std::size_t total = 0;
    for (const Entry& entry : entries) {
        std::optional<std::string> source = read_file(entry.path);
        // Files that the dump would call missing or unreadable are left out, so the printed file
        // count can be below the length of the list.
        if (!source || !quorv::support::unicode::is_valid_utf8(*source)) continue;
        // The size is added before the text is moved away on the next line.
        total += source->size();
        sources.push_back(std::move(*source));
    }
    std::printf("%zu files, %.1f MB\n", sources.size(), static_cast<double>(total) / 1e6);
    // Stops before the passes, whose rates would divide by a time close to zero.
    if (sources.empty()) return 1;
    std::size_t rejected = 0;
    double cpu = cpu_seconds();
    auto start = std::chrono::steady_clock::now();
    for (const std::string& source : sources) rejected += !syntax::parse_rust_source(source).has_value();
    const double single = seconds_since(start);
    const double single_cpu = cpu_seconds() - cpu;
    std::printf("parse, 1 thread:  %8.2f MB/s (%.2f s; %.2f MB per CPU second; %zu rejected)\n",
                static_cast<double>(total) / single / 1e6, single, static_cast<double>(total) / single_cpu / 1e6,
                rejected);
    std::atomic<std::size_t> parallel_rejected{0};
    cpu = cpu_seconds();
    start = std::chrono::steady_clock::now();
    tbb::parallel_for(std::size_t{0}, sources.size(), [&](std::size_t i) {
        if (!syntax::parse_rust_source(sources[i])) parallel_rejected++;
    });
    const double parallel = seconds_since(start);
    // The two rates differ on several cores: 100 MB in 2 s of wall time and 8 CPU seconds gives
    // 50.00 MB/s but 12.50 MB per CPU second.
    const double parallel_cpu = cpu_seconds() - cpu;
    std::printf("parse, %d threads: %8.2f MB/s (%.2f s; %.2f MB per CPU second)\n", tbb::info::default_concurrency(),
                static_cast<double>(total) / parallel / 1e6, parallel, static_cast<double>(total) / parallel_cpu / 1e6);
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: bench_rust_facts_dump [--tree | --speed] [--out DIRECTORY] LIST\n");
    // Differs from the 1 that a speed run returns when it has nothing to parse.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Mode mode = Mode::Facts;
    std::optional<fs::path> directory;
    std::string list;
    // Options may stand before or after the list, and the later of `--tree` and `--speed` wins. A
    // second list, an unknown option or an `--out` without a value falls through to the usage
    // text.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--tree") {
            mode = Mode::Tree;
        } else if (arg == "--speed") {
            mode = Mode::Speed;
        } else if (arg == "--out" && i + 1 < argc) {
            directory = argv[++i];
        } else if (list.empty() && !arg.starts_with("--")) {
            list = arg;
        } else {
            return usage();
        }
    }
    if (list.empty()) return usage();
    const std::vector<Entry> entries = read_list(list);
    if (mode == Mode::Speed) return measure_speed(entries);
    // Created after the speed branch, so a speed run makes no directory even when `--out` is
    // given.
    Output output(directory);
    dump(entries, mode, output);
    // Rejected, unreadable and missing files are results of the dump, not failures, and do not
    // change the exit code.
    return 0;
}
