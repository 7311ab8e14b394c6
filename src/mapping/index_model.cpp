/*
 * Implements the values a project index is made of: expression chains, dotted names, function
 * syntax and the definitions that hold them, with their comparisons and the dotted keys they are
 * looked up by. Expressions and dotted names are linked nodes shared through reference counts, so
 * teardown and comparison walk them in loops and not by recursion. Function syntax may stay as
 * stored text until its first dereference, which reads it once for all who share it. The functions
 * at the end build keys and display names and seed tables from sorted input.
 */
#include "mapping/index_model.hpp"

#include <array>
#include <mutex>
#include <ostream>

#include "mapping/index_record.hpp"

namespace quorv::mapping {

namespace {

// Indexed by the enumerator's numeric value in both directions, so the order here must follow
// ExpressionKind: value 3 gives "call", and "call" gives value 3.
constexpr std::array<std::string_view, 6> kind_names = {"name", "attribute", "subscript", "call", "string", "other"};

// Leaves the child out on purpose: the expression comparison walks the children itself, which
// keeps its stack use constant.
bool same_node(const MappingExpression& left, const MappingExpression& right) {
    return left.kind == right.kind && left.spelling == right.spelling && left.parts == right.parts &&
           left.string_value == right.string_value;
}

// Two nulls are equal through the pointer test; one null against a value is not.
bool same_shared(const auto& left, const auto& right) {
    if (left == right) return true;
    return left != nullptr && right != nullptr && *left == *right;
}

}  // namespace

std::string_view expression_kind_name(ExpressionKind kind) { return kind_names[static_cast<std::size_t>(kind)]; }

// Matches the exact spelling; an unknown name gives nullopt and does not fall back to "other".
std::optional<ExpressionKind> expression_kind_from_name(std::string_view name) {
    for (std::size_t index = 0; index < kind_names.size(); ++index) {
        if (kind_names[index] == name) return static_cast<ExpressionKind>(index);
    }
    return std::nullopt;
}

ExpressionText::ExpressionText(std::string text) {
    if (text.empty()) return;
    // Taken before the move below, after which the length of `text` can't be relied on.
    size_ = static_cast<std::uint32_t>(text.size());
    source_ = std::make_shared<const std::string>(std::move(text));
}

std::ostream& operator<<(std::ostream& out, const ExpressionText& text) { return out << text.view(); }

// Each part wraps the chain so far, so {"a", "b"} ends as a node "b" whose front is the node "a".
DottedParts::DottedParts(const std::vector<std::string>& parts) {
    for (const std::string& part : parts) *this = extended(part);
}

// Frees the chain in a loop, since letting each node release its front would recurse once per
// part. The walk stops at the first node someone else still holds; dropping `next` then only
// lowers its count.
DottedParts::~DottedParts() {
    std::shared_ptr<const Part> next = std::move(last_);
    while (next && next.use_count() == 1) {
        // Every part is made mutable and only shared once built.
        std::shared_ptr<const Part> front = std::move(const_cast<Part&>(*next).front);
        // The old node dies here with its front already taken out, so its destruction goes no
        // deeper.
        next = std::move(front);
    }
}

// The new node points at the existing chain and copies none of it, so names with a common prefix
// share those nodes and this object stays unchanged.
DottedParts DottedParts::extended(std::string last) const {
    auto part = std::make_shared<Part>();
    part->text = std::move(last);
    part->front = last_;
    part->size = size() + 1;
    DottedParts parts;
    parts.last_ = std::move(part);
    return parts;
}

std::vector<std::string> DottedParts::list() const {
    std::vector<std::string> parts(size());
    std::size_t index = parts.size();
    // Links run from last part to first, so slots are filled from the back: with three parts,
    // indexes 2, 1, 0.
    for (const Part* part = last_.get(); part != nullptr; part = part->front.get()) parts[--index] = part->text;
    return parts;
}

std::string DottedParts::joined() const {
    std::vector<std::string> parts = list();
    std::string text;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) text += '.';
        text += parts[index];
    }
    return text;
}

bool operator==(const DottedParts& left, const DottedParts& right) {
    if (left.size() != right.size()) return false;
    const DottedParts::Part* a = left.last_.get();
    const DottedParts::Part* b = right.last_.get();
    // Equal sizes make both walks reach null together, which also ends the loop. Meeting at a
    // shared node ends it early, as everything in front of it is the same.
    for (; a != b; a = a->front.get(), b = b->front.get()) {
        if (a->text != b->text) return false;
    }
    return true;
}

MappingExpression::~MappingExpression() {
    // Only the last owner of a level frees it, and takes its child first.
    std::shared_ptr<const MappingExpression> next = std::move(child);
    while (next && next.use_count() == 1) {
        // Every level is made mutable and only shared once built.
        std::shared_ptr<const MappingExpression> below = std::move(const_cast<MappingExpression&>(*next).child);
        // Frees the level just emptied; its own destructor finds no child and returns at once.
        next = std::move(below);
    }
}

bool operator==(const MappingExpression& left, const MappingExpression& right) {
    const MappingExpression* a = &left;
    const MappingExpression* b = &right;
    while (a != nullptr && b != nullptr) {
        // From a shared level down the chains are identical, so the rest need not be visited.
        if (a == b) return true;
        if (!same_node(*a, *b)) return false;
        a = a->child.get();
        b = b->child.get();
    }
    // Chains of different length differ even when one is a prefix of the other: after two matching
    // levels against three, only one pointer is null.
    return a == nullptr && b == nullptr;
}

// `bytes` is a view, so `record` keeps the text under it alive until the syntax has been read.
struct FunctionSyntaxRef::Deferred {
    std::shared_ptr<const std::string> record;
    std::string_view bytes;
    std::once_flag once;
    std::shared_ptr<const FunctionSyntax> syntax;
};

// Parses nothing. `bytes` must lie within the text `record` owns, because only that text is kept
// alive.
FunctionSyntaxRef FunctionSyntaxRef::deferred(std::shared_ptr<const std::string> record, std::string_view bytes) {
    FunctionSyntaxRef ref;
    ref.deferred_ = std::make_shared<Deferred>();
    ref.deferred_->record = std::move(record);
    ref.deferred_->bytes = bytes;
    return ref;
}

// Syntax already held is returned first, and a ref with neither form yields one shared empty
// syntax. Otherwise the first caller reads the text while concurrent callers wait in call_once,
// then all get the same object.
const FunctionSyntax& FunctionSyntaxRef::operator*() const {
    static const FunctionSyntax empty;
    if (held_) return *held_;
    if (!deferred_) return empty;
    Deferred& deferred = *deferred_;
    std::call_once(deferred.once, [&] {
        // Deferred only in a record whose fingerprint matched: bytes this
        // cache wrote, which always read back.
        auto read = read_function_syntax_record(deferred.bytes);
        // A failed read is stored as an empty syntax; the flag is then spent, so it is not tried
        // again.
        deferred.syntax = std::make_shared<const FunctionSyntax>(read ? std::move(*read) : FunctionSyntax{});
        // Gives up this hold on the whole record text; `bytes` may dangle from here on and must
        // not be read again.
        deferred.record.reset();
    });
    return *deferred.syntax;
}

// Identical pointers settle the answer without reading anything; otherwise the dereferences may
// parse deferred text on either side.
bool operator==(const FunctionSyntaxRef& left, const FunctionSyntaxRef& right) {
    if (left.held_ == right.held_ && left.deferred_ == right.deferred_) return true;
    if (!left || !right) return false;
    return *left == *right;
}

// Names and path come before the syntax, so a mismatch there avoids reading deferred syntax.
bool operator==(const FunctionDefinition& left, const FunctionDefinition& right) {
    return left.module_name == right.module_name && left.name == right.name && left.path == right.path &&
           left.syntax == right.syntax && same_shared(left.imports, right.imports) &&
           left.owning_class == right.owning_class;
}

bool operator==(const ClassDefinition& left, const ClassDefinition& right) {
    return left.module_name == right.module_name && left.name == right.name && left.path == right.path &&
           same_shared(left.imports, right.imports) && left.bases == right.bases && left.base_keys == right.base_keys &&
           left.protocol == right.protocol && left.class_attributes == right.class_attributes &&
           left.instance_attributes == right.instance_attributes;
}

const std::filesystem::path& SharedPath::get() const {
    // Gives the returned reference something lasting to point at when no path is set.
    static const std::filesystem::path none;
    return path_ ? *path_ : none;
}

std::string join_dotted_name(std::string_view prefix, std::string_view name) {
    std::string joined;
    joined.reserve(prefix.size() + 1 + name.size());
    joined.append(prefix).append(".").append(name);
    return joined;
}

// With module "pkg.mod", name "run" and owner "Job" the result is "pkg.mod.Job.run"; without an
// owner it is "pkg.mod.run".
std::string join_qualified_name(std::string_view module_name, std::string_view name,
                                const std::optional<std::string>& owner) {
    if (!owner) return join_dotted_name(module_name, name);
    return join_dotted_name(join_dotted_name(module_name, *owner), name);
}

std::string function_key(const FunctionDefinition& function) {
    return join_qualified_name(function.module_name, function.name, function.owning_class);
}

std::string class_key(const ClassDefinition& definition) {
    return join_dotted_name(definition.module_name, definition.name);
}

// Prefers the parsed parts and falls back to the spelling, where "a.b" gives "b" and text without
// a dot comes back whole.
std::string last_dotted_segment(const MappingExpression& expression) {
    if (!expression.parts.empty()) return expression.parts.back();
    std::string_view spelling = expression.spelling;
    std::size_t dot = spelling.rfind('.');
    if (dot == std::string_view::npos) return std::string(spelling);
    return std::string(spelling.substr(dot + 1));
}

std::string function_display_name(const FunctionDefinition& function) {
    if (!function.owning_class) return function.name;
    return join_dotted_name(*function.owning_class, function.name);
}

// Same answer as comparing with function_display_name, without building the string. The size test
// comes first so that indexing the dot is in range and owner and name can't overlap: "Job.run"
// needs 3 + 1 + 3 characters, with the dot at index 3.
bool has_display_name(const FunctionDefinition& function, std::string_view text) {
    if (!function.owning_class) return text == function.name;
    const std::string& owner = *function.owning_class;
    return text.size() == owner.size() + 1 + function.name.size() && text.starts_with(owner) &&
           text[owner.size()] == '.' && text.ends_with(function.name);
}

TextMap<std::vector<std::string>> seed_protocol_implementations(const TextSet& protocol_keys) {
    TextMap<std::vector<std::string>> table;
    // The set is walked in sorted order, so each key belongs at the end and the hint spares a
    // search.
    for (const std::string& key : protocol_keys) table.emplace_hint(table.end(), key, std::vector<std::string>{});
    return table;
}

// Every class starts out covering itself, so no entry is empty.
TextMap<TextSet> seed_class_cover(const TextMap<ClassDefinition>& classes) {
    TextMap<TextSet> table;
    for (const auto& [key, definition] : classes) table.emplace_hint(table.end(), key, TextSet{key});
    return table;
}

TextSet untyped_parameter_names(const std::vector<MappingParameter>& parameters) {
    TextSet names;
    for (const MappingParameter& parameter : parameters) {
        // "self" and "cls" are skipped by name, wherever they stand in the list.
        if (!parameter.annotation && parameter.name != "self" && parameter.name != "cls") names.insert(parameter.name);
    }
    return names;
}

}  // namespace quorv::mapping
