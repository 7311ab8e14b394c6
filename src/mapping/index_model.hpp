#pragma once
// The project index of the call map: every indexed function and class of the
// mapped Python files, with summaries of their bodies. Its compact JSON form
// holds the map cache's file records (index_record).
//
// Maps are ordered by the byte order of their keys, so writing never sorts.
// Definitions are copied freely during the walks: the parts that never change
// after extraction (a function's summary, a file's import views) are shared.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::mapping {

template <class T>
using TextMap = std::map<std::string, T, std::less<>>;
using TextSet = std::set<std::string, std::less<>>;

enum class ExpressionKind : std::uint8_t { Name, Attribute, Subscript, Call, String, Other };

// "name", "attribute", "subscript", "call", "string" or "other".
std::string_view expression_kind_name(ExpressionKind kind);
std::optional<ExpressionKind> expression_kind_from_name(std::string_view name);

// The source text of one level of an expression: a part of one text shared
// by the levels of a chain, so that a chain of n levels holds its text once
// rather than once a level. Its offsets, like the parser's, are 32 bits.
class ExpressionText {
public:
    ExpressionText() = default;
    ExpressionText(std::string text);
    // `size` bytes of `source` from `offset`, which lie within it.
    ExpressionText(std::shared_ptr<const std::string> source, std::size_t offset, std::size_t size)
        : source_(std::move(source)),
          offset_(static_cast<std::uint32_t>(offset)),
          size_(static_cast<std::uint32_t>(size)) {}

    std::string_view view() const {
        return source_ ? std::string_view(*source_).substr(offset_, size_) : std::string_view{};
    }
    operator std::string_view() const { return view(); }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    std::size_t offset() const { return offset_; }
    const std::shared_ptr<const std::string>& source() const { return source_; }
    bool whole() const { return source_ != nullptr && offset_ == 0 && size_ == source_->size(); }

    friend bool operator==(const ExpressionText& left, const ExpressionText& right) {
        return left.view() == right.view();
    }
    friend bool operator==(const ExpressionText& left, std::string_view right) { return left.view() == right; }
    friend std::ostream& operator<<(std::ostream& out, const ExpressionText& text);

private:
    std::shared_ptr<const std::string> source_;
    std::uint32_t offset_ = 0;
    std::uint32_t size_ = 0;
};

// The dotted parts of an expression ("a", "b", "c" for `a.b.c`): a list
// sharing all but its last part with the parts of the expression below, so
// that a chain of n names holds n parts rather than n squared.
class DottedParts {
public:
    DottedParts() = default;
    DottedParts(std::initializer_list<std::string> parts) : DottedParts(std::vector<std::string>(parts)) {}
    DottedParts(const std::vector<std::string>& parts);
    DottedParts(const DottedParts&) = default;
    DottedParts(DottedParts&&) noexcept = default;
    DottedParts& operator=(const DottedParts&) = default;
    DottedParts& operator=(DottedParts&&) noexcept = default;
    // A list can be as long as a source line: freeing it never recurses.
    ~DottedParts();

    // These parts, then `last`.
    DottedParts extended(std::string last) const;
    bool empty() const { return last_ == nullptr; }
    std::size_t size() const { return last_ ? last_->size : 0; }
    const std::string& back() const { return last_->text; }
    // Whether this list is `front` with one part after it.
    bool extends(const DottedParts& front) const { return last_ != nullptr && last_->front == front.last_; }
    bool same(const DottedParts& other) const { return last_ == other.last_; }
    std::vector<std::string> list() const;
    // The parts joined by ".".
    std::string joined() const;

    friend bool operator==(const DottedParts& left, const DottedParts& right);

private:
    struct Part {
        std::string text;
        std::shared_ptr<const Part> front;
        std::size_t size = 1;
    };
    std::shared_ptr<const Part> last_;
};

// An expression as the map sees it: its kind, source text and dotted parts,
// and the one sub-expression the resolution follows (the callee of a call,
// the object of an attribute, the subscripted value of a subscript).
// Sub-expressions are shared and never change once built: in `f()()()` each
// call's callee is the level below the callee of the call around it.
struct MappingExpression {
    ExpressionKind kind = ExpressionKind::Other;
    ExpressionText spelling;
    DottedParts parts;
    std::shared_ptr<const MappingExpression> child;
    std::optional<std::string> string_value;

    MappingExpression() = default;
    MappingExpression(ExpressionKind kind, std::string spelling, std::vector<std::string> parts)
        : kind(kind), spelling(std::move(spelling)), parts(parts) {}
    MappingExpression(const MappingExpression&) = default;
    MappingExpression(MappingExpression&&) noexcept = default;
    MappingExpression& operator=(const MappingExpression&) = default;
    MappingExpression& operator=(MappingExpression&&) noexcept = default;
    // Child chains can be as long as a source line; none of these recurse.
    ~MappingExpression();

    friend bool operator==(const MappingExpression& left, const MappingExpression& right);
};

struct MappingParameter {
    std::string name;
    std::optional<MappingExpression> annotation;
    friend bool operator==(const MappingParameter&, const MappingParameter&) = default;
};

struct MappingCall {
    MappingExpression callee;
    std::uint32_t line = 1;
    friend bool operator==(const MappingCall&, const MappingCall&) = default;
};

struct MappingStatement {
    bool control_flow = false;
    TextSet assigned_names;
    std::optional<std::string> binding_name;
    std::optional<MappingExpression> binding_annotation;
    std::optional<MappingExpression> binding_value;
    std::vector<MappingCall> calls;
    friend bool operator==(const MappingStatement&, const MappingStatement&) = default;
};

struct FunctionSyntax {
    std::uint32_t line = 1;
    std::vector<MappingParameter> parameters;
    std::optional<MappingExpression> returns;
    std::vector<MappingStatement> statements;
    friend bool operator==(const FunctionSyntax&, const FunctionSyntax&) = default;
};

// A function's syntax: held, or kept as its text in a stored record and
// read when first asked for, so that a map read from the cache reads only
// the functions its walk visits. Reading is safe from several threads.
class FunctionSyntaxRef {
public:
    FunctionSyntaxRef() = default;
    FunctionSyntaxRef(std::shared_ptr<const FunctionSyntax> syntax) : held_(std::move(syntax)) {}
    // `bytes`, a part of `record`, hold the syntax in its stored form.
    static FunctionSyntaxRef deferred(std::shared_ptr<const std::string> record, std::string_view bytes);

    // An empty syntax when none is set.
    const FunctionSyntax& operator*() const;
    const FunctionSyntax* operator->() const { return &**this; }
    explicit operator bool() const { return held_ != nullptr || deferred_ != nullptr; }
    friend bool operator==(const FunctionSyntaxRef& left, const FunctionSyntaxRef& right);

private:
    struct Deferred;
    std::shared_ptr<const FunctionSyntax> held_;
    std::shared_ptr<Deferred> deferred_;
};

// The path of the file a definition comes from, one value for all the
// definitions of the file: a `std::filesystem::path` keeps each component
// apart, so a copy for every definition cost a warm map more than reading
// its records.
class SharedPath {
public:
    SharedPath() = default;
    SharedPath(std::filesystem::path path) : path_(std::make_shared<const std::filesystem::path>(std::move(path))) {}

    // The empty path when none is set.
    const std::filesystem::path& get() const;
    operator const std::filesystem::path&() const { return get(); }
    friend bool operator==(const SharedPath& left, const SharedPath& right) { return left.get() == right.get(); }
    friend bool operator==(const SharedPath& left, const std::filesystem::path& right) { return left.get() == right; }

private:
    std::shared_ptr<const std::filesystem::path> path_;
};

struct ImportView {
    // Local name to (module, imported name), for from-imports.
    TextMap<std::pair<std::string, std::string>> symbols;
    // Local name to the dotted text it stands for, for every import.
    TextMap<std::string> modules;
    friend bool operator==(const ImportView&, const ImportView&) = default;
};

struct ModuleImports {
    ImportView runtime;
    ImportView annotation;
    friend bool operator==(const ModuleImports&, const ModuleImports&) = default;
};

struct ClassReference {
    MappingExpression expression;
    bool annotation = false;
    friend bool operator==(const ClassReference&, const ClassReference&) = default;
};

struct FunctionDefinition {
    std::string module_name;
    std::string name;
    SharedPath path;
    FunctionSyntaxRef syntax;
    std::shared_ptr<const ModuleImports> imports;
    std::optional<std::string> owning_class;

    friend bool operator==(const FunctionDefinition& left, const FunctionDefinition& right);
};

struct ClassDefinition {
    std::string module_name;
    std::string name;
    SharedPath path;
    std::shared_ptr<const ModuleImports> imports;
    std::vector<MappingExpression> bases;
    std::vector<std::string> base_keys;
    bool protocol = false;
    TextMap<ClassReference> class_attributes;
    TextMap<ClassReference> instance_attributes;

    friend bool operator==(const ClassDefinition& left, const ClassDefinition& right);
};

struct ProjectIndex {
    TextMap<FunctionDefinition> functions;
    TextMap<ClassDefinition> classes;
    TextMap<std::vector<std::string>> protocol_implementations;
    friend bool operator==(const ProjectIndex&, const ProjectIndex&) = default;
};

// prefix + "." + name.
std::string join_dotted_name(std::string_view prefix, std::string_view name);
// module.owner.name with an owner, module.name without.
std::string join_qualified_name(std::string_view module_name, std::string_view name,
                                const std::optional<std::string>& owner);

std::string function_key(const FunctionDefinition& function);
std::string class_key(const ClassDefinition& definition);

// The last of the parts, else the spelling after its last ".".
std::string last_dotted_segment(const MappingExpression& expression);

// Class.name for a method, the bare name otherwise.
std::string function_display_name(const FunctionDefinition& function);
// Whether `text` is the function's display name, without writing it.
bool has_display_name(const FunctionDefinition& function, std::string_view text);

// Every protocol key with an empty list of implementations.
TextMap<std::vector<std::string>> seed_protocol_implementations(const TextSet& protocol_keys);

// Every class key with a set holding only itself.
TextMap<TextSet> seed_class_cover(const TextMap<ClassDefinition>& classes);

// Parameters without annotation other than self and cls.
TextSet untyped_parameter_names(const std::vector<MappingParameter>& parameters);

}  // namespace quorv::mapping
