/*
 * Answers class and method questions by building dotted keys and looking them up in the index's
 * tables. An expression is cut down to a name or dotted path, rewritten through the import view
 * the caller picks, and turned into a class key. Method lookup resolves each base expression the
 * same way and recurses with a cache and stack shared along the walk, while the ancestor walk
 * follows the base keys stored in the classes. Finding nothing is an ordinary answer: a null
 * pointer or an empty set.
 */
#include "mapping/class_lookup.hpp"

#include <vector>

#include "support/unicode.hpp"

namespace quorv::mapping {

namespace {

// Returns a reference, so the empty imports used for a scope without any are static and outlive
// the call.
const ImportView& view_of(const ResolutionScope& scope, ImportViewKind view) {
    static const ModuleImports none;
    const ModuleImports& imports = scope.imports != nullptr ? *scope.imports : none;
    return view == ImportViewKind::Runtime ? imports.runtime : imports.annotation;
}

// `dotted`, its first segment read through the imports.
const ClassDefinition* resolve_attribute(const std::string& dotted, const ImportView& view, const ProjectIndex& index) {
    std::size_t dot = dotted.find('.');
    if (dot != std::string::npos) {
        // With `m` bound to `pkg.models`, `m.Repo` is looked up as `pkg.models.Repo`. A head that
        // no import binds leaves the text as it is, to be tried as a full key.
        auto head = view.modules.find(std::string_view(dotted).substr(0, dot));
        if (head != view.modules.end()) {
            return find_class_by_key(index, join_dotted_name(head->second, std::string_view(dotted).substr(dot + 1)));
        }
    }
    return find_class_by_key(index, dotted);
}

const ClassDefinition* resolve_name(std::string_view name, const ResolutionScope& scope, const ImportView& view,
                                    const ProjectIndex& index) {
    // A class of the scope's own module wins over an imported symbol of the same name, wherever
    // the import stands in the source.
    if (const ClassDefinition* local = find_class_by_key(index, join_dotted_name(scope.module_name, name)))
        return local;
    auto symbol = view.symbols.find(name);
    if (symbol == view.symbols.end()) return nullptr;
    return find_class_by_key(index, join_dotted_name(symbol->second.first, symbol->second.second));
}

bool is_identifier_character(char32_t c) { return c == '_' || support::unicode::is_alphanumeric(c); }

// The dotted segments of a string annotation, or nothing when it is not a
// plain dotted name (optionally subscripted).
std::optional<std::vector<std::string>> annotation_segments(std::string_view value) {
    std::string compact;
    for (std::size_t offset = 0; offset < value.size();) {
        std::size_t start = offset;
        char32_t c = support::unicode::next_code_point(value, offset);
        if (!support::unicode::is_white_space(c)) compact.append(value.substr(start, offset - start));
    }
    // Cuts at the first bracket: `Repo[int]` leaves `Repo`, and `[int]` leaves an empty text that
    // the segment check refuses.
    compact = compact.substr(0, compact.find('['));
    std::vector<std::string> segments;
    std::string_view rest = compact;
    while (true) {
        std::size_t dot = rest.find('.');
        std::string_view segment = rest.substr(0, dot);
        // Refuses an empty annotation as well as `.a`, `a.` and `a..b`.
        if (segment.empty()) return std::nullopt;
        std::size_t offset = 0;
        while (offset < segment.size()) {
            char32_t c = support::unicode::next_code_point(segment, offset);
            if (!is_identifier_character(c)) return std::nullopt;
        }
        // The loop above lets digits stand anywhere, so the first code point is decoded again:
        // `x2` passes and `2x` does not.
        std::size_t first = 0;
        if (support::unicode::is_numeric(support::unicode::next_code_point(segment, first))) return std::nullopt;
        segments.emplace_back(segment);
        if (dot == std::string_view::npos) return segments;
        rest.remove_prefix(dot + 1);
    }
}

}  // namespace

const ClassDefinition* resolve_class_expression(const MappingExpression& expression, const ResolutionScope& scope,
                                                const ProjectIndex& index, ImportViewKind view_kind) {
    const ImportView& view = view_of(scope, view_kind);
    const MappingExpression* current = &expression;
    // Repo[int] and Optional[Repo] denote the subscripted value.
    while (current->kind == ExpressionKind::Subscript) {
        if (!current->child) return nullptr;
        current = current->child.get();
    }
    switch (current->kind) {
        case ExpressionKind::Attribute: return resolve_attribute(current->parts.joined(), view, index);
        case ExpressionKind::Name: return resolve_name(last_dotted_segment(*current), scope, view, index);
        case ExpressionKind::String: {
            if (!current->string_value) return nullptr;
            auto segments = annotation_segments(*current->string_value);
            if (!segments) return nullptr;
            if (segments->size() == 1) return resolve_name(segments->front(), scope, view, index);
            return resolve_attribute(DottedParts(*segments).joined(), view, index);
        }
        default: return nullptr;
    }
}

const FunctionDefinition* find_function_by_key(const ProjectIndex& index, std::string_view key) {
    auto found = index.functions.find(key);
    return found == index.functions.end() ? nullptr : &found->second;
}

const ClassDefinition* find_class_by_key(const ProjectIndex& index, std::string_view key) {
    auto found = index.classes.find(key);
    return found == index.classes.end() ? nullptr : &found->second;
}

std::string MethodCache::key_of(std::string_view class_key, std::string_view method, bool skip) {
    std::string key;
    key.reserve(class_key.size() + method.size() + 3);
    // The NUL keeps class and method from running together: without it, `ab` with `c` and `a` with
    // `bc` would share an entry.
    key.append(class_key).append(1, '\0').append(method).append(1, skip ? '1' : '0');
    return key;
}

// Null means the question was not asked yet; a pointer to an empty optional means it was asked and
// had no answer.
const std::optional<std::string>* MethodCache::find(std::string_view class_key, std::string_view method,
                                                    bool skip) const {
    auto found = entries_.find(key_of(class_key, method, skip));
    return found == entries_.end() ? nullptr : &found->second;
}

void MethodCache::store(std::string_view class_key, std::string_view method, bool skip,
                        std::optional<std::string> function) {
    entries_.emplace(key_of(class_key, method, skip), std::move(function));
}

const FunctionDefinition* find_method(const ClassDefinition& definition, std::string_view method,
                                      const ProjectIndex& index, MethodCache& cache, LookupStack& stack,
                                      bool skip_protocol_bases) {
    std::string key = class_key(definition);
    if (const std::optional<std::string>* cached = cache.find(key, method, skip_protocol_bases)) {
        return *cached ? find_function_by_key(index, **cached) : nullptr;
    }
    auto frame = std::pair{key, std::string(method)};
    // The same lookup is already running further up, so the bases form a cycle. This null is not
    // cached, because it holds for the current chain and not for the class in general.
    if (stack.contains(frame)) return nullptr;
    stack.insert(frame);

    std::string own = join_qualified_name(definition.module_name, method, definition.name);
    if (index.functions.contains(own)) {
        cache.store(key, method, skip_protocol_bases, own);
        stack.erase(frame);
        return find_function_by_key(index, own);
    }
    // No method resolution order: bases leading to different functions make
    // the lookup fail, bases leading to the same one agree.
    TextSet found;
    for (const MappingExpression& base : definition.bases) {
        const ClassDefinition* parent =
            resolve_class_expression(base, ResolutionScope::of(definition), index, ImportViewKind::Runtime);
        // An unresolved base is passed over without failing the lookup. Skipping a protocol also
        // skips whatever its own bases would have given.
        if (parent == nullptr || (skip_protocol_bases && parent->protocol)) continue;
        if (const FunctionDefinition* function =
                find_method(*parent, method, index, cache, stack, skip_protocol_bases)) {
            // Collecting keys lets a diamond agree: two bases that both inherit `run` from one
            // class add a single key, while two separate definitions add two and leave no answer.
            found.insert(function_key(*function));
        }
    }
    stack.erase(frame);
    std::optional<std::string> answer;
    if (found.size() == 1) answer = *found.begin();
    cache.store(key, method, skip_protocol_bases, answer);
    return answer ? find_function_by_key(index, *answer) : nullptr;
}

TextSet collect_class_ancestors(const std::string& class_key, const ProjectIndex& index) {
    TextSet ancestors;
    std::vector<const std::string*> pending{&class_key};
    while (!pending.empty()) {
        const std::string& key = *pending.back();
        pending.pop_back();
        const ClassDefinition* definition = find_class_by_key(index, key);
        // Only the starting key can be missing here, since bases are checked against the index
        // before they are queued.
        if (definition == nullptr) continue;
        for (const std::string& base : definition->base_keys) {
            if (!index.classes.contains(base)) continue;
            // Queues a base on its first insertion alone, which ends the walk on cyclic bases. The
            // pointers refer to texts inside the index, so they stay valid as the queue grows.
            if (ancestors.insert(base).second) pending.push_back(&base);
        }
    }
    return ancestors;
}

}  // namespace quorv::mapping
