#pragma once
// The facts of one TypeScript or JavaScript module, or of one script of a
// Svelte component: what the web rules, the Svelte-aware rules and the web
// custom-rule facts read. `extract_script_facts` parses the text through the
// syntax layer and runs the top-level pass and the fact visitors over it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <expected>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "web/syntax/source_kind.hpp"
#include "web/syntax/source_location.hpp"

namespace quorv::web {

using syntax::SourceLocation;
using syntax::SourceSyntaxError;
using syntax::WebSourceKind;

// The texts that the facts of one module hold as views, kept in a few
// blocks that grow with the module in place of an allocation per text.
// Copies share the blocks (the facts are read-only once extracted), so a
// copy of the facts keeps its views valid.
class FactTexts {
public:
    // Holds one copy of the module's text: a text of it is then kept as a
    // view of the copy, without a copy of its own. Most kept texts are
    // names and literals of the source, and a wrapped module names its
    // whole wrapper in its calls.
    void hold_source(std::string_view source) {
        if (source.empty()) return;
        // the first block, with the room a block of the texts would have beside it
        char* held = static_cast<char*>(allocate_in_new_block(source.size(), true));
        copy_by_blocks(held, source);
        source_ = source;
        held_source_ = held;
    }
    // The held text's source may go away: from now on every text kept is
    // copied (the views already kept stay valid).
    void release_source() { source_ = {}; }
    // A copy of `text` that lives as long as any copy of this store.
    std::string_view keep(std::string_view text) {
        if (text.empty()) return std::string_view("");  // never null, as a std::string's data never is
        // Compared as addresses: a text of another buffer is no part of the source.
        const std::uintptr_t offset =
            reinterpret_cast<std::uintptr_t>(text.data()) - reinterpret_cast<std::uintptr_t>(source_.data());
        if (offset < source_.size() && text.size() <= source_.size() - offset)
            return {held_source_ + offset, text.size()};
        return copy(text);
    }
    // Room for `count` objects of a trivially destructible type, as long-lived.
    template <typename T>
    T* room_for(std::size_t count) {
        static_assert(std::is_trivially_destructible_v<T>);
        return static_cast<T*>(allocate(count * sizeof(T), alignof(T)));
    }
    // The facts compare by their texts, not by where they are kept.
    friend bool operator==(const FactTexts&, const FactTexts&) { return true; }

private:
    // Most texts kept are names and short literals: up to 16 bytes they are
    // copied by two moves that may overlap, without a call.
    static void copy_text(char* to, std::string_view text) {
        const char* from = text.data();
        const std::size_t size = text.size();
        if (size > 16) {
            std::memcpy(to, from, size);
        } else if (size >= 8) {
            copy_overlapping<std::uint64_t>(to, from, size);
        } else if (size >= 4) {
            copy_overlapping<std::uint32_t>(to, from, size);
        } else {
            to[0] = from[0];
            to[size / 2] = from[size / 2];
            to[size - 1] = from[size - 1];
        }
    }
    // A long text in moves of 16 bytes: as fast as the library's copy, whose
    // string move an instruction-counting profile counts once per byte.
    static void copy_by_blocks(char* to, std::string_view text) {
        const char* from = text.data();
        std::size_t at = 0;
        for (; at + 16 <= text.size(); at += 16) std::memcpy(to + at, from + at, 16);
        for (; at < text.size(); ++at) to[at] = from[at];
    }
    // The first and the last word of a text of one to two words.
    template <typename Word>
    static void copy_overlapping(char* to, const char* from, std::size_t size) {
        Word head, tail;
        std::memcpy(&head, from, sizeof(Word));
        std::memcpy(&tail, from + size - sizeof(Word), sizeof(Word));
        std::memcpy(to, &head, sizeof(Word));
        std::memcpy(to + size - sizeof(Word), &tail, sizeof(Word));
    }
    // The free end of the last block, shared by the copies with the blocks.
    struct Blocks {
        std::vector<std::unique_ptr<char[]>> blocks;
        char* free = nullptr;
        std::size_t left = 0;
        std::size_t next_size = 0;
    };
    void* allocate(std::size_t size, std::size_t alignment) {
        if (blocks_) {
            const std::size_t padding =
                (alignment - reinterpret_cast<std::uintptr_t>(blocks_->free) % alignment) % alignment;
            if (padding + size <= blocks_->left) {
                char* room = blocks_->free + padding;
                blocks_->free = room + size;
                blocks_->left -= padding + size;
                return room;
            }
        }
        return allocate_in_new_block(size);
    }
    // `with_room`: a block of `size` and the next block's size.
    void* allocate_in_new_block(std::size_t size, bool with_room = false);
    // Out of line, so that a view of the source is kept without a call.
    std::string_view copy(std::string_view text);
    std::shared_ptr<Blocks> blocks_;
    std::string_view source_;            // the text held, as the extraction read it
    const char* held_source_ = nullptr;  // its copy, in the blocks
};

// An immutable text that many facts repeat (the names of enclosing calls),
// kept once in the facts' texts: copies view the same bytes. A module
// wrapped in one immediately invoked function names that whole function in
// every call inside it.
class SharedText {
public:
    SharedText() = default;
    // `kept`: a text of the facts' texts.
    explicit SharedText(std::string_view kept) : data_(kept.data()), size_(kept.size()) {}
    std::string_view view() const { return {data_, size_}; }
    operator std::string_view() const { return view(); }
    friend bool operator==(const SharedText& a, const SharedText& b) { return a.view() == b.view(); }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }

private:
    const char* data_ = "";
    std::size_t size_ = 0;
};

// The texts of the calls around a call, outermost first, kept in the facts'
// texts. The facts of the calls one call encloses directly share its list:
// in a module wrapped in a function call, that is nearly every fact.
class SharedTextList {
public:
    SharedTextList() = default;
    // The list of `text(0)` ... `text(size - 1)`, kept in `texts`.
    template <typename TextAt>
    SharedTextList(FactTexts& texts, std::size_t size, TextAt&& text) : size_(size) {
        if (size == 0) return;
        SharedText* kept = texts.room_for<SharedText>(size);
        for (std::size_t i = 0; i < size; ++i) new (kept + i) SharedText(text(i));
        texts_ = kept;
    }
    const SharedText* begin() const { return texts_; }
    const SharedText* end() const { return texts_ + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const SharedText& operator[](std::size_t i) const { return texts_[i]; }
    friend bool operator==(const SharedTextList& a, const SharedTextList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    const SharedText* texts_ = nullptr;
    std::size_t size_ = 0;
};

struct WebImportBinding {
    std::string local_name;
    std::string imported_name;  // "default", "*", or the imported name without quotes
    friend bool operator==(const WebImportBinding&, const WebImportBinding&) = default;
};

struct WebImportFact {
    std::string specifier;
    std::vector<WebImportBinding> bindings;
    std::uint64_t binding_count = 0;
    SourceLocation location;  // the import statement
    bool type_only = false;   // import type ...
    bool namespace_ = false;  // one specifier is * as name
    friend bool operator==(const WebImportFact&, const WebImportFact&) = default;
};

struct WebClassFact {
    std::string name;
    SourceLocation location;  // the name identifier
    bool exported = false;
    bool error_class = false;  // the superclass's dotted name ends with "Error"
    friend bool operator==(const WebClassFact&, const WebClassFact&) = default;
};

enum class WebModelKind : std::uint8_t { Interface = 0, TypeLiteralAlias = 1 };

struct WebModelFact {
    std::string name;
    std::vector<std::string> property_names;
    SourceLocation location;  // the name identifier
    WebModelKind kind = WebModelKind::Interface;
    bool exported = false;
    bool readonly_properties = false;
    bool readonly_shape = false;
    friend bool operator==(const WebModelFact&, const WebModelFact&) = default;
};

// "interface" or "type_literal_alias".
std::string_view web_model_kind_name(WebModelKind kind);

// A top-level variable declarator, or a top-level call statement. Its
// texts are views of the module's `WebModuleFacts::texts`.
struct WebBindingFact {
    std::optional<SourceLocation> initializer_call_location;
    std::string_view name;
    std::optional<std::string_view> initializer_call;
    SourceLocation location;
    friend bool operator==(const WebBindingFact&, const WebBindingFact&) = default;
};

// The texts of function, local binding and call facts are views of their
// module's `WebModuleFacts::texts` (or of static literals).
struct WebFunctionFact {
    std::string_view name;
    std::string_view qualified_name;
    std::optional<std::string_view> export_owner;
    std::optional<std::string_view> return_type;
    std::uint64_t parameter_count = 0;
    std::uint64_t statement_count = 0;
    std::uint64_t distinct_call_count = 0;
    std::uint64_t local_count = 0;
    SourceLocation location;  // the function node (a method: see ARCHITECTURE.md)
    bool exported = false;
    bool parameters_annotated = false;
    friend bool operator==(const WebFunctionFact&, const WebFunctionFact&) = default;
};

struct WebLocalBindingFact {
    std::string_view name;
    std::string_view function_name;
    SourceLocation location;  // the binding identifier
    bool scalar_initializer = false;
    bool annotated = false;
    bool satisfies_initializer = false;
    bool typed_call_initializer = false;
    friend bool operator==(const WebLocalBindingFact&, const WebLocalBindingFact&) = default;
};

// One parameterized test (it.each / test.each).
struct WebTestCaseFact {
    std::optional<std::string> case_type_name;
    std::optional<std::string> callback_parameter;
    SourceLocation location;  // the outer call
    bool has_case_type = false;
    bool case_model_found = false;
    bool case_model_readonly = false;
    bool case_model_has_description = false;
    bool case_model_has_expected = false;
    bool has_inline_cases = false;
    bool cases_nonempty = false;
    bool cases_all_objects = false;
    bool title_uses_description = false;
    bool body_calls_expect = false;
    bool body_reads_expected = false;
    bool body_branches = false;
    bool body_mutates_case = false;
    friend bool operator==(const WebTestCaseFact&, const WebTestCaseFact&) = default;
};

struct WebTestTitleFact {
    std::string title;
    SourceLocation location;  // the call
    friend bool operator==(const WebTestTitleFact&, const WebTestTitleFact&) = default;
};

struct WebJsonReadFact {
    SourceLocation location;  // a call whose callee ends with ".json"
    bool asserted = false;
    bool decoded = false;
    friend bool operator==(const WebJsonReadFact&, const WebJsonReadFact&) = default;
};

struct WebCallFact {
    std::string_view name;
    SharedTextList ancestor_calls;
    std::optional<std::string_view> function_name;
    std::optional<std::string_view> released_binding_name;
    SourceLocation location;
    bool function_argument = false;
    bool returned_cleanup = false;
    friend bool operator==(const WebCallFact&, const WebCallFact&) = default;
};

// Its texts are views of the module's `WebModuleFacts::texts`.
struct WebStringLiteralFact {
    std::string_view value;  // a template's first piece
    // A template with substitutions: its pieces. Empty for a static literal,
    // whose one piece is `value`: most literals are static, held once.
    std::vector<std::string_view> parts;
    SourceLocation location;
    bool is_static = false;
    // The text between substitutions, in order.
    std::span<const std::string_view> pieces() const {
        return is_static ? std::span<const std::string_view>(&value, 1) : std::span<const std::string_view>(parts);
    }
    friend bool operator==(const WebStringLiteralFact&, const WebStringLiteralFact&) = default;
};

struct ImportedStateMutation {
    std::string name;
    SourceLocation location;  // the assignment target
    friend bool operator==(const ImportedStateMutation&, const ImportedStateMutation&) = default;
};

struct ReturnedObjectFact {
    std::vector<std::string> member_names;
    std::optional<std::string> function_name;
    std::uint64_t member_count = 0;
    SourceLocation location;  // the return statement
    friend bool operator==(const ReturnedObjectFact&, const ReturnedObjectFact&) = default;
};

struct WebResourceFact {
    std::string family;  // worker, observer, websocket, broadcast-channel, timeout, interval, event-listener
    SharedTextList ancestor_calls;
    std::optional<std::string> binding_name;
    SourceLocation location;
    friend bool operator==(const WebResourceFact&, const WebResourceFact&) = default;
};

struct ReturnedFunctionFact {
    SourceLocation location;  // the return statement
    friend bool operator==(const ReturnedFunctionFact&, const ReturnedFunctionFact&) = default;
};

struct WebModuleFacts {
    std::vector<WebImportFact> imports;
    std::vector<WebClassFact> classes;
    std::vector<WebModelFact> models;
    std::vector<WebFunctionFact> functions;
    std::vector<WebLocalBindingFact> local_bindings;
    std::vector<WebBindingFact> bindings;
    std::vector<WebBindingFact> module_calls;
    std::vector<SourceLocation> re_exports;
    std::vector<WebTestCaseFact> test_cases;
    std::vector<WebTestTitleFact> test_titles;
    std::vector<WebJsonReadFact> json_reads;
    std::vector<SourceLocation> explicit_any_locations;
    std::vector<WebCallFact> calls;
    std::vector<WebStringLiteralFact> string_literals;
    std::vector<ImportedStateMutation> imported_state_mutations;
    std::vector<ReturnedObjectFact> returned_objects;
    std::vector<WebResourceFact> resources;
    std::vector<ReturnedFunctionFact> returned_functions;
    std::uint64_t imported_binding_count = 0;
    std::uint64_t public_export_count = 0;
    std::uint64_t runtime_declaration_count = 0;
    std::uint64_t function_declaration_count = 0;
    FactTexts texts;  // what the texts of the facts above view
    friend bool operator==(const WebModuleFacts&, const WebModuleFacts&) = default;
};

// The facts of one text, or the one syntax error that rejects it. Pure: it
// keeps nothing between calls and may run on any thread.
std::expected<WebModuleFacts, SourceSyntaxError> extract_script_facts(std::string_view text, WebSourceKind kind);

// Every location of the facts moved from a slice starting at byte `base` of
// `text` into `text` (a Svelte script into its component).
void move_facts_into(WebModuleFacts& facts, std::string_view text, std::uint64_t base);

}  // namespace quorv::web
