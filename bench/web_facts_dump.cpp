// Writes a canonical text of what the web syntax layer and the facts
// extraction yield for every file of a list, so that two builds can be
// compared file by file: the rejection, or every fact with every position,
// the token stream and the literal values (`facts` mode); or the syntax tree
// in pre-order with kinds, fields, spans and flags (`tree` mode). A `.svelte`
// file gives its component model and, per script, the same texts.
//
// bench_web_facts_dump [--tree] [--out DIRECTORY] LIST
//
// LIST has one file a line: `path`, or `group<TAB>path`. Without --out the
// sections go to standard output in list order; with it, each group's
// sections go to DIRECTORY/<group>.txt in list order (a "/" in a group name
// becomes "+"), and DIRECTORY/index.tsv lists path, group, verdict and the
// SHA-256 of the file's section. Files are dumped in parallel, written in
// list order, so the output is the same on every run.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <tbb/parallel_pipeline.h>

#include "shared/web_tree_text.hpp"
#include "support/sha256.hpp"
#include "web/facts/web_module_facts.hpp"
#include "web/svelte/component_outline.hpp"
#include "web/svelte/markup_reader.hpp"
#include "web/svelte/svelte_component.hpp"
#include "web/syntax/literals.hpp"
#include "web/syntax/parse.hpp"
#include "web/syntax/tokens.hpp"

namespace fs = std::filesystem;
namespace web = quorv::web;
namespace syntax = quorv::web::syntax;
using quorv::test_support::escaped_in_full;
using quorv::test_support::token_text;
using syntax::SourceLocation;

namespace {

// Facts is the default in main and --tree selects Tree. In Tree mode a plain script is only parsed
// and its facts are not extracted; a component is still read as a whole, since that reading gives
// its verdict and its scripts.
enum class Mode { Facts, Tree };

// One line of the list. A line without a tab gets the group "all".
struct Entry {
    std::string group;
    std::string path;
};

// What one file yields. accepted starts as false and is set only from a parse or extraction
// result, so missing and unsupported files count as rejected in the index.
struct Section {
    std::string text;
    bool accepted = false;
    std::string digest;  // SHA-256 of the text
};

// A long text is shown by its start, length and digest: facts repeat the
// texts of enclosing calls, which may be whole functions, once per call.
std::string escaped(std::string_view text) {
    // A text of 160 bytes is printed whole; one of 161 prints its first 64 bytes, then the size
    // 161 and the first 16 hex digits of its digest.
    constexpr std::size_t kShown = 160;
    if (text.size() <= kShown) return escaped_in_full(text);
    // The digest covers the whole text, not just the part shown, so a change past byte 64 still
    // changes the line and is seen when two dumps are compared.
    return fmt::format("{}...[{} bytes {}]", escaped_in_full(text.substr(0, 64)), text.size(),
                       quorv::support::sha256_hex(text).substr(0, 16));
}

// The texts of enclosing calls share buffers: each is escaped once. A text
// is known by where it starts and its length: texts kept as views of the
// module's text may start at one byte (a call and the call it wraps).
class SharedTexts {
public:
    // Returns the escaped form from the cache and escapes only on the first request. The key holds
    // an address, so an instance may be used only while the buffers of its texts stay alive and
    // unchanged; facts_text keeps one per record for that reason. Equal texts in different buffers
    // are escaped separately, with the same result.
    const std::string& escaped_text(const web::SharedText& text) {
        // try_emplace adds an empty string for a new key and leaves a known one alone, so one
        // lookup serves both cases.
        auto [it, added] = cache_.try_emplace({text.view().data(), text.view().size()});
        if (added) it->second = escaped(text.view());
        // The reference stays valid while more texts are added, because an unordered_map does not
        // move its elements when it rehashes.
        return it->second;
    }

private:
    using Place = std::pair<const char*, std::size_t>;
    // The standard library has no hash for a pair. The length is multiplied before the XOR so that
    // it affects more than the low bits, which keeps texts that start at one byte but differ in
    // length apart. A collision costs only time, as the map still compares the whole pair.
    struct PlaceHash {
        std::size_t operator()(const Place& p) const {
            return std::hash<const char*>{}(p.first) ^ (std::hash<std::size_t>{}(p.second) * 0x9E3779B97F4A7C15u);
        }
    };
    std::unordered_map<Place, std::string, PlaceHash> cache_;
};

// An absent text prints as the bare word none, while a present but empty one goes through escaped
// like any other.
template <class Text>
std::string optional_text(const std::optional<Text>& text) {
    return text ? escaped(*text) : "none";
}

std::string at(const SourceLocation& l) { return fmt::format("{}-{}@{}:{}", l.start, l.end, l.line, l.column); }

std::string optional_at(const std::optional<SourceLocation>& l) { return l ? at(*l) : "none"; }

template <class Texts>
std::string text_list(const Texts& texts) {
    // The opening bracket is also the marker for the separator: while out holds just that one
    // character no text has been added and no comma is due. An empty list gives "[]".
    std::string out = "[";
    for (const auto& text : texts) {
        if (out.size() > 1) out += ',';
        out += escaped(text);
    }
    return out + ']';
}

// The overload for lists of enclosing calls. It prints the same form as the template above but
// takes each text from the cache, so a call that encloses a hundred others is not escaped a
// hundred times.
std::string text_list(const web::SharedTextList& texts, SharedTexts& shared) {
    std::string out = "[";
    for (const web::SharedText& text : texts) {
        if (out.size() > 1) out += ',';
        out += shared.escaped_text(text);
    }
    return out + ']';
}

// Collects lines in one string and puts the same indent before each. The indent is what lets the
// texts of a component's script be nested under its script line while a plain script uses none.
class Writer {
public:
    explicit Writer(std::string indent) : indent_(std::move(indent)) {}
    // fmt::format_string checks the format against the arguments at compile time, so a field added
    // to a line without its placeholder type matching fails in the build, not in a run.
    template <typename... Args>
    void line(fmt::format_string<Args...> format, Args&&... args) {
        out_ += indent_;
        out_ += fmt::format(format, std::forward<Args>(args)...);
        out_ += '\n';
    }
    // Takes lines that already have their indent and their final newline; nothing is added to
    // them.
    void append(const std::string& lines) { out_ += lines; }
    // Moves the text out, so it has to be the last call on a writer.
    std::string take() { return std::move(out_); }

private:
    std::string indent_;
    std::string out_;
};

// Every field of the record, lists in their order, one line a fact.
std::string facts_text(const web::WebModuleFacts& f, const std::string& indent) {
    Writer w(indent);
    // One cache serves the whole record, because the calls and the resources may name the same
    // enclosing calls.
    SharedTexts shared;
    // Each list starts with its size, also when it is empty. A fact that is lost or gained then
    // shows in the header line as well as in the list.
    w.line("imports {}", f.imports.size());
    for (const auto& i : f.imports) {
        w.line("  import specifier={} binding_count={} type_only={} namespace={} at={}", escaped(i.specifier),
               i.binding_count, i.type_only, i.namespace_, at(i.location));
        // Bindings are indented one step deeper than their import, which keeps them attached to it
        // without repeating the specifier.
        for (const auto& b : i.bindings)
            w.line("    binding local={} imported={}", escaped(b.local_name), escaped(b.imported_name));
    }
    w.line("classes {}", f.classes.size());
    for (const auto& c : f.classes) {
        w.line("  class name={} exported={} error_class={} at={}", escaped(c.name), c.exported, c.error_class,
               at(c.location));
    }
    w.line("models {}", f.models.size());
    for (const auto& m : f.models) {
        w.line("  model name={} kind={} exported={} readonly_properties={} readonly_shape={} properties={} at={}",
               escaped(m.name), web::web_model_kind_name(m.kind), m.exported, m.readonly_properties, m.readonly_shape,
               text_list(m.property_names), at(m.location));
    }
    w.line("functions {}", f.functions.size());
    for (const auto& fn : f.functions) {
        w.line(
            "  function name={} qualified_name={} export_owner={} return_type={} parameter_count={} "
            "statement_count={} distinct_call_count={} local_count={} exported={} parameters_annotated={} at={}",
            escaped(fn.name), escaped(fn.qualified_name), optional_text(fn.export_owner), optional_text(fn.return_type),
            fn.parameter_count, fn.statement_count, fn.distinct_call_count, fn.local_count, fn.exported,
            fn.parameters_annotated, at(fn.location));
    }
    w.line("local_bindings {}", f.local_bindings.size());
    for (const auto& b : f.local_bindings) {
        w.line(
            "  local name={} function_name={} scalar_initializer={} annotated={} satisfies_initializer={} "
            "typed_call_initializer={} at={}",
            escaped(b.name), escaped(b.function_name), b.scalar_initializer, b.annotated, b.satisfies_initializer,
            b.typed_call_initializer, at(b.location));
    }
    // Both lists have the same element type, which the braced list of pairs needs in order to be
    // deduced, so one loop prints both under their own headings. The pairs hold pointers, so
    // neither list is copied.
    for (auto [name, list] : {std::pair{"bindings", &f.bindings}, std::pair{"module_calls", &f.module_calls}}) {
        w.line("{} {}", name, list->size());
        for (const auto& b : *list) {
            w.line("  binding name={} initializer_call={} initializer_call_at={} at={}", escaped(b.name),
                   optional_text(b.initializer_call), optional_at(b.initializer_call_location), at(b.location));
        }
    }
    w.line("re_exports {}", f.re_exports.size());
    for (const auto& l : f.re_exports) w.line("  re_export at={}", at(l));
    w.line("test_cases {}", f.test_cases.size());
    for (const auto& t : f.test_cases) {
        w.line(
            "  test_case case_type_name={} callback_parameter={} has_case_type={} case_model_found={} "
            "case_model_readonly={} case_model_has_description={} case_model_has_expected={} has_inline_cases={} "
            "cases_nonempty={} cases_all_objects={} title_uses_description={} body_calls_expect={} "
            "body_reads_expected={} body_branches={} body_mutates_case={} at={}",
            optional_text(t.case_type_name), optional_text(t.callback_parameter), t.has_case_type, t.case_model_found,
            t.case_model_readonly, t.case_model_has_description, t.case_model_has_expected, t.has_inline_cases,
            t.cases_nonempty, t.cases_all_objects, t.title_uses_description, t.body_calls_expect, t.body_reads_expected,
            t.body_branches, t.body_mutates_case, at(t.location));
    }
    w.line("test_titles {}", f.test_titles.size());
    for (const auto& t : f.test_titles) w.line("  test_title title={} at={}", escaped(t.title), at(t.location));
    w.line("json_reads {}", f.json_reads.size());
    for (const auto& j : f.json_reads) {
        w.line("  json_read asserted={} decoded={} at={}", j.asserted, j.decoded, at(j.location));
    }
    w.line("explicit_any_locations {}", f.explicit_any_locations.size());
    for (const auto& l : f.explicit_any_locations) w.line("  any at={}", at(l));
    w.line("calls {}", f.calls.size());
    for (const auto& c : f.calls) {
        // The enclosing calls go through the shared cache; this is the line where long texts
        // repeat most, once for every call nested in them.
        w.line(
            "  call name={} ancestor_calls={} function_name={} released_binding_name={} function_argument={} "
            "returned_cleanup={} at={}",
            escaped(c.name), text_list(c.ancestor_calls, shared), optional_text(c.function_name),
            optional_text(c.released_binding_name), c.function_argument, c.returned_cleanup, at(c.location));
    }
    w.line("string_literals {}", f.string_literals.size());
    for (const auto& s : f.string_literals) {
        w.line("  string value={} parts={} is_static={} at={}", escaped(s.value), text_list(s.pieces()), s.is_static,
               at(s.location));
    }
    w.line("imported_state_mutations {}", f.imported_state_mutations.size());
    for (const auto& m : f.imported_state_mutations)
        w.line("  mutation name={} at={}", escaped(m.name), at(m.location));
    w.line("returned_objects {}", f.returned_objects.size());
    for (const auto& r : f.returned_objects) {
        w.line("  returned_object member_names={} function_name={} member_count={} at={}", text_list(r.member_names),
               optional_text(r.function_name), r.member_count, at(r.location));
    }
    w.line("resources {}", f.resources.size());
    for (const auto& r : f.resources) {
        w.line("  resource family={} ancestor_calls={} binding_name={} at={}", escaped(r.family),
               text_list(r.ancestor_calls, shared), optional_text(r.binding_name), at(r.location));
    }
    w.line("returned_functions {}", f.returned_functions.size());
    for (const auto& r : f.returned_functions) w.line("  returned_function at={}", at(r.location));
    // These totals are fields of the record and are printed as stored, not computed from the lists
    // above, so a difference in the counting shows even when the lists agree.
    w.line("imported_binding_count {}", f.imported_binding_count);
    w.line("public_export_count {}", f.public_export_count);
    w.line("runtime_declaration_count {}", f.runtime_declaration_count);
    w.line("function_declaration_count {}", f.function_declaration_count);
    return w.take();
}

// Names are printed instead of enum values, so reordering the enumerators does not change a dump.
std::string_view token_kind_name(syntax::TokenKind kind) {
    using enum syntax::TokenKind;
    // There is no default case, so a compiler that checks switches can point out an enumerator
    // added later. Other, and a value without a case, reach the return below.
    switch (kind) {
        case Identifier: return "identifier";
        case PrivateName: return "private";
        case Keyword: return "keyword";
        case Punctuator: return "punctuator";
        case Number: return "number";
        case String: return "string";
        case Regex: return "regex";
        case Template: return "template";
        case TemplateHead: return "template_head";
        case TemplateMiddle: return "template_middle";
        case TemplateTail: return "template_tail";
        case JsxText: return "jsx_text";
        case Other: break;
    }
    return "other";
}

// Spans are those of the text the tree views, moved by `base` (a Svelte
// script's offset in its component).
std::string span(std::uint32_t start, std::uint32_t end, std::uint64_t base) {
    // The base is 64 bits wide, so the sums are too. With a base of 120 a token at 5-9 is printed
    // as 125-129; a plain script passes 0 and keeps its own offsets.
    return fmt::format("{}-{}", start + base, end + base);
}

std::string tokens_text(const syntax::SyntaxTree& tree, std::uint64_t base, const std::string& indent) {
    Writer w(indent);
    // The tokens are built from the tree, so this text needs a successful parse first.
    std::vector<syntax::Token> tokens = syntax::build_tokens(tree);
    w.line("tokens {}", tokens.size());
    for (const syntax::Token& t : tokens) {
        // The base is added only to the printed span. The text is cut with the unshifted offsets,
        // since tree.text() is the script alone and not the component around it.
        w.line("  {} {}{} {}", span(t.start, t.end, base), token_kind_name(t.kind), t.in_type_annotation ? " type" : "",
               token_text(tree.text().substr(t.start, t.end - t.start)));
    }
    return w.take();
}

std::string literals_text(const syntax::SyntaxTree& tree, std::uint64_t base, const std::string& indent) {
    Writer w(indent);
    // The count is known only after the walk, so the lines are collected first and the heading is
    // put in front of them at the end.
    std::size_t count = 0;
    // The walk goes over all nodes by index and does not descend itself, so a string inside a
    // template's expression is a node of its own and gets its own line.
    for (std::uint32_t i = 0; i < tree.size(); ++i) {
        syntax::Node n = tree.node(i);
        if (n.is(syntax::NodeKind::String)) {
            ++count;
            w.line("  string {} raw={} value={}", span(n.start(), n.end(), base), escaped(syntax::string_raw(n)),
                   escaped(syntax::string_value(n)));
        } else if (n.is(syntax::NodeKind::TemplateString)) {
            ++count;
            syntax::TemplateParts parts = syntax::template_parts(n);
            w.line("  template {} expressions={}", span(n.start(), n.end(), base), parts.expressions.size());
            for (const syntax::TemplatePiece& p : parts.pieces) {
                // Raw and cooked texts are both printed because escapes make them differ. A piece
                // can lack a cooked text, which then prints as none.
                w.line("    piece {} raw={} cooked={}", span(p.start, p.end, base), escaped(p.raw),
                       optional_text(p.cooked));
            }
        }
    }
    // The heading is made without the writer, so the indent has to be added here by hand.
    return fmt::format("{}literals {}\n", indent, count) + w.take();
}

std::string tree_text(const syntax::SyntaxTree& tree, std::uint64_t base, const std::string& indent) {
    return quorv::test_support::web_tree_text(tree.text(), tree.records(), base, indent);
}

// Used for the parser's, the fact extraction's and the component reader's errors alike, so a
// rejection has one form: line and column, byte span, then the message.
std::string rejection_text(const syntax::SourceSyntaxError& e, const std::string& indent) {
    return fmt::format("{}rejected {}:{} {}-{} {}\n", indent, e.line, e.column, e.start, e.end, escaped(e.message));
}

std::string_view kind_name(syntax::WebSourceKind kind) {
    // Indexed by the enum's value, so the names must stay in the order of WebSourceKind. A kind
    // added or moved there needs the same change here.
    static constexpr std::string_view kNames[] = {"js",  "mjs",  "cjs",   "jsx",   "ts",  "mts",
                                                  "cts", "d.ts", "d.mts", "d.cts", "tsx", "unsupported"};
    return kNames[static_cast<std::size_t>(kind)];
}

// The syntax-layer texts of one script: its tokens and literals, or its tree.
std::string syntax_text(std::string_view text, syntax::WebSourceKind kind, Mode mode, std::uint64_t base,
                        const std::string& indent) {
    // Parses on its own, apart from the fact extraction, because the tokens, literals and tree
    // need the syntax tree, which the facts record does not hand out here.
    auto parsed = syntax::parse_checked(text, kind);
    if (!parsed) return rejection_text(parsed.error(), indent);
    if (mode == Mode::Tree) return tree_text(parsed->tree, base, indent);
    return tokens_text(parsed->tree, base, indent) + literals_text(parsed->tree, base, indent);
}

// The section of a file that is one whole script. The kind line comes first and is written for
// rejected files too, so a change in classification is visible in every case.
Section script_section(std::string_view text, syntax::WebSourceKind kind, Mode mode) {
    Section section;
    section.text = fmt::format("kind {}\n", kind_name(kind));
    // Tree mode takes its verdict from the parse alone.
    if (mode == Mode::Tree) {
        auto parsed = syntax::parse_checked(text, kind);
        section.accepted = parsed.has_value();
        section.text += parsed ? tree_text(parsed->tree, 0, "") : rejection_text(parsed.error(), "");
        return section;
    }
    // Facts mode takes its verdict from the extraction. A rejection ends the section there,
    // without tokens or literals; on success syntax_text parses the same text again for them.
    auto facts = web::extract_script_facts(text, kind);
    section.accepted = facts.has_value();
    if (!facts) {
        section.text += rejection_text(facts.error(), "");
        return section;
    }
    section.text += facts_text(*facts, "") + syntax_text(text, kind, mode, 0, "");
    return section;
}

// The section of a component: its runes first, then for each script a heading and the script's
// texts, indented by two. A rejected component gives just the kind line and the rejection.
Section svelte_section(std::string_view text, Mode mode) {
    Section section;
    section.text = "kind svelte\n";
    auto component = web::svelte::parse_svelte_component(text);
    section.accepted = component.has_value();
    if (!component) {
        section.text += rejection_text(component.error(), "");
        return section;
    }
    // The outline gives each script's language; the component keeps only its
    // facts, so the syntax texts parse the script again.
    auto outline = web::svelte::outline_component(web::svelte::read_markup(text));
    Writer w("");
    w.line("component markup={} scripts={} runes={}", component->has_component_markup, component->scripts.size(),
           component->runes.size());
    for (const web::svelte::SvelteRune& rune : component->runes)
        w.line("  rune name={} at={}", escaped(rune.name), at(rune.location));
    for (std::size_t i = 0; i < component->scripts.size(); ++i) {
        const web::svelte::SvelteScript& script = component->scripts[i];
        // The two script lists are paired by index, so the outline must give the scripts in the
        // same order and number as the component.
        const web::svelte::ScriptOutline& place = outline->scripts[i];
        // A component's script is either TypeScript or JavaScript, so only these two of the kinds
        // occur here.
        syntax::WebSourceKind kind = place.typescript ? syntax::WebSourceKind::Ts : syntax::WebSourceKind::Js;
        w.line("script context={} kind={} at={}", web::svelte::context_text(script.context), kind_name(kind),
               at(script.location));
        // Only the content between the script tags is parsed. Its start is passed on as the base,
        // so the printed spans count from the start of the component and can be looked up in the
        // file.
        std::string_view content = text.substr(place.content_start, place.content_end - place.content_start);
        // The facts were extracted with the component and their positions are printed as stored;
        // the base applies only to the syntax texts.
        if (mode == Mode::Facts) w.append(facts_text(script.facts, "  "));
        w.append(syntax_text(content, kind, mode, place.content_start, "  "));
    }
    section.text += w.take();
    return section;
}

// Binary mode keeps the line endings as they are, so offsets are byte offsets in the file on every
// platform. A file that is empty or cannot be opened gives an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Runs on several threads at once, so it works on its own section and must not write to anything
// shared. Every outcome, also a missing file, gives a section, which keeps one section per list
// entry.
Section dump_file(const std::string& path, Mode mode) {
    Section section;
    // A directory is not a regular file either and is reported as missing too.
    if (!fs::is_regular_file(path)) {
        section.text = "missing\n";
    } else if (path.ends_with(".svelte")) {
        // Only the last extension counts: "a.svelte" is a component, while "a.svelte.ts" goes on
        // to the classification of scripts.
        section = svelte_section(read_file(path), mode);
    } else {
        syntax::WebSourceKind kind = syntax::classify_web_source_kind(path);
        if (kind == syntax::WebSourceKind::Unsupported) {
            section.text = "kind unsupported\n";
        } else {
            section = script_section(read_file(path), kind, mode);
        }
    }
    // The path line is added before hashing, so the digest covers it: the same content under two
    // paths has two digests, and dumps are comparable only when their lists spell the paths alike.
    section.text = "@@ " + path + "\n" + section.text;
    section.digest = quorv::support::sha256_hex(section.text);
    return section;
}

// A list that cannot be opened gives no entries, and the run then writes no sections.
std::vector<Entry> read_list(const std::string& list) {
    std::ifstream in(list);
    std::vector<Entry> entries;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // The first tab splits the line: "ts<TAB>src/a.ts" gives group "ts" and path "src/a.ts". A
        // later tab stays in the path.
        std::size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            entries.push_back({"all", line});
        } else {
            entries.push_back({line.substr(0, tab), line.substr(tab + 1)});
        }
    }
    return entries;
}

// Takes a copy to change in place. The group "src/lib" gives "src+lib.txt", so that no
// subdirectory is needed.
std::string group_file_name(std::string group) {
    for (char& c : group) {
        if (c == '/') c = '+';
    }
    return group + ".txt";
}

// Where the sections go: standard output, or one file per group and the index.
class Output {
public:
    explicit Output(std::optional<fs::path> directory) : directory_(std::move(directory)) {
        // Without a directory no file is opened, and write sends the text to standard output.
        if (!directory_) return;
        fs::create_directories(*directory_);
        // Opening truncates the index, so a run does not add to the rows of an earlier one. Binary
        // mode keeps plain newlines on every platform.
        index_.open(*directory_ / "index.tsv", std::ios::binary);
    }
    // Has to be called in list order and by one thread at a time: the open file, the current group
    // and the groups seen change here without a lock. The last stage of the pipeline in main
    // provides both.
    void write(const Entry& entry, const Section& section) {
        if (!directory_) {
            // Written by length, so a zero byte in the text does not cut it short. No verdict or
            // digest is printed in this form.
            std::fwrite(section.text.data(), 1, section.text.size(), stdout);
            return;
        }
        if (entry.group != group_) {
            group_ = entry.group;
            // A group seen before (the list is not grouped) is appended to.
            bool seen = !seen_.emplace(group_, true).second;
            // Closing comes first because opening a stream that is still open fails. The very
            // first close, with nothing open, sets the fail bit, which the successful open clears
            // again.
            file_.close();
            // For the groups a, b, a the first opening of a drops what an earlier run left there
            // and the second one appends, so both parts of a are kept.
            file_.open(*directory_ / group_file_name(group_),
                       seen ? std::ios::binary | std::ios::app : std::ios::binary);
        }
        file_ << section.text;
        index_ << entry.path << '\t' << entry.group << '\t' << (section.accepted ? "accept" : "reject") << '\t'
               << section.digest << '\n';
    }

private:
    std::optional<fs::path> directory_;
    std::ofstream index_;
    std::ofstream file_;
    // The group whose file is open now; consecutive entries of one group write to it without
    // reopening.
    std::string group_;
    // Serves as a set: only whether a key was new is used, not the mapped value.
    std::map<std::string, bool> seen_;
};

int usage() {
    std::fprintf(stderr, "usage: bench_web_facts_dump [--tree] [--out DIRECTORY] LIST\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Mode mode = Mode::Facts;
    std::optional<fs::path> directory;
    std::string list;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--tree") {
            mode = Mode::Tree;
        } else if (arg == "--out" && i + 1 < argc) {
            // Takes the next argument as the directory. When --out is the last argument this
            // branch is not entered, and the option ends in the usage message.
            directory = argv[++i];
        } else if (list.empty() && !arg.starts_with("--")) {
            // Only one list is accepted; a second one fails the test for an empty name and leads
            // to the usage message, as does an unknown option.
            list = arg;
        } else {
            return usage();
        }
    }
    if (list.empty()) return usage();
    std::vector<Entry> entries = read_list(list);
    Output output(directory);
    // A window of files is dumped in parallel and written in list order: the
    // memory holds at most that many sections.
    constexpr std::size_t kWindow = 64;
    // Changed only in the first stage, which runs one call at a time, so it needs no atomic.
    std::size_t next = 0;
    tbb::parallel_pipeline(kWindow,
                           tbb::make_filter<void, std::size_t>(tbb::filter_mode::serial_in_order,
                                                               [&](tbb::flow_control& control) -> std::size_t {
                                                                   // The value returned after stop() is discarded by
                                                                   // the pipeline, so the index one past the end never
                                                                   // reaches dump_file.
                                                                   if (next == entries.size()) control.stop();
                                                                   return next++;
                                                               }) &
                               tbb::make_filter<std::size_t, std::pair<std::size_t, Section>>(
                                   tbb::filter_mode::parallel,
                                   [&](std::size_t i) {
                                       // The index travels with the section because the last stage
                                       // needs the entry as well, for the path and the group.
                                       return std::pair{i, dump_file(entries[i].path, mode)};
                                   }) &
                               tbb::make_filter<std::pair<std::size_t, Section>, void>(
                                   tbb::filter_mode::serial_in_order, [&](const std::pair<std::size_t, Section>& done) {
                                       // The stage is serial and in order, so sections arrive in
                                       // list order however long each dump took.
                                       output.write(entries[done.first], done.second);
                                   }));
    // Rejected and missing files do not change the exit status; the verdicts are in the output.
    return 0;
}
