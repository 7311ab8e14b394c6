/*
 * Resolves Python classes to the files that define them by reading source, without running any of
 * it. A class description comes from one parsed module: its top-level statements give the methods,
 * and its base expressions are matched with local classes first and then with imports.
 * Linearisations and contract method sets are built recursively on those descriptions. Modules,
 * descriptions, linearisations and method sets are each cached for the life of the resolver, so
 * later changes on disk to a loaded module are not seen.
 */
#include "dupes/contracts/contract_classes.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/file_bytes.hpp"
#include "python/syntax/python_parse.hpp"
#include "support/unicode.hpp"

namespace quorv::dupes {

namespace syn = python::syntax;

namespace {

// Empty pieces are dropped, so "src//pkg/" gives "src" and "pkg", and an empty text gives an empty
// list.
std::vector<std::string> split_components(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t at = text.find(separator, start);
        const std::string_view piece = text.substr(start, at == std::string_view::npos ? text.npos : at - start);
        if (!piece.empty()) parts.emplace_back(piece);
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

std::string join_components(const std::vector<std::string>& components) {
    std::string out;
    for (const std::string& part : components) out += (out.empty() ? "" : "/") + part;
    return out;
}

// Looks only at the statements directly in the list, so a class inside an if or try block is not
// found. When a name is defined twice, the first definition is returned.
const syn::ClassDef* find_top_level_class(const syn::NodeList<syn::Stmt>& statements, std::string_view name) {
    for (const syn::Stmt* statement : statements)
        if (const auto* klass = syn::node_cast<syn::ClassDef>(statement); klass != nullptr && klass->name.text == name)
            return klass;
    return nullptr;
}

// Only the last name is compared: both "abstractmethod" and "abc.abstractmethod" match, wherever
// the name was imported from.
bool is_abstract_decorator(const syn::Expr* decorator) {
    if (const auto* name = syn::node_cast<syn::Name>(decorator)) return name->id == "abstractmethod";
    if (const auto* attribute = syn::node_cast<syn::Attribute>(decorator))
        return attribute->attr.text == "abstractmethod";
    return false;
}

// The name an import alias binds: its `as` name; otherwise the imported
// name, or for a plain import the first component of the dotted module.
std::string_view bound_name(const syn::Alias& alias, bool plain_import) {
    if (!alias.asname.empty()) return alias.asname.text;
    if (!plain_import) return alias.name.text;
    const std::string_view dotted = alias.name.text;
    // "import a.b" binds "a", which is the name that a base written "a.b.C" starts with.
    return dotted.substr(0, dotted.find('.'));
}

}  // namespace

// Keeps the source text beside its parse. The text is moved to its final place before parsing, so
// anything in the parse that refers to it stays valid.
struct ContractResolver::LoadedModule {
    std::string text;
    syn::ParsedModule parsed;
};

ContractResolver::ContractResolver(std::filesystem::path root, std::vector<std::string> source_roots)
    : root_(std::move(root)) {
    for (const std::string& source_root : source_roots) source_roots_.push_back(split_components(source_root, '/'));
}

ContractResolver::~ContractResolver() = default;

const syn::NodeList<syn::Stmt>* ContractResolver::load_contract_module(const std::string& path) {
    // The empty entry is made before the file is read, and the early returns below leave it null.
    // A failure is thus remembered, and the file is not tried again.
    auto [entry, added] = modules_.try_emplace(path);
    if (added) {
        auto bytes = platform::read_file_bytes(root_ / path);
        if (!bytes || !support::unicode::is_valid_utf8(*bytes)) return nullptr;
        std::string text = std::move(*bytes);
        auto module = std::make_unique<LoadedModule>();
        module->text = std::move(text);
        auto parsed = syn::parse_python_module(module->text, syn::PythonVersion{3, 14});
        if (!parsed) return nullptr;
        module->parsed = std::move(*parsed);
        entry->second = std::move(module);
    }
    return entry->second == nullptr ? nullptr : &entry->second->parsed.body;
}

bool ContractResolver::is_regular_file(const std::vector<std::string>& components) const {
    // The overload with an error code reports a failed lookup as false instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(root_ / join_components(components), error);
}

bool ContractResolver::is_directory(const std::vector<std::string>& components) const {
    std::error_code error;
    return std::filesystem::is_directory(root_ / join_components(components), error);
}

// Gives paths without a suffix; whether they exist is left to the callers. An absolute import
// yields one candidate for each source root, in their order. A relative one yields at most one:
// level 2 with "core.base" in "pkg/sub/a.py" gives "pkg/core/base".
std::vector<std::vector<std::string>> ContractResolver::module_candidates(std::string_view importing_path,
                                                                          std::string_view module,
                                                                          std::uint32_t level) const {
    // "from . import x" names no module, so it has no candidates and stays unresolved.
    if (module.empty()) return {};
    const std::vector<std::string> components = split_components(module, '.');
    std::vector<std::vector<std::string>> candidates;
    if (level == 0) {
        for (const std::vector<std::string>& source_root : source_roots_) {
            std::vector<std::string> base = source_root;
            base.insert(base.end(), components.begin(), components.end());
            candidates.push_back(std::move(base));
        }
        return candidates;
    }
    std::vector<std::string> directory = split_components(importing_path, '/');
    if (!directory.empty()) directory.pop_back();
    // Level 1 is the importing file's own directory, so only the levels above that climb. Climbing
    // past the repository root gives no candidate.
    for (std::uint32_t climb = 1; climb < level; ++climb) {
        if (directory.empty()) return {};
        directory.pop_back();
    }
    directory.insert(directory.end(), components.begin(), components.end());
    candidates.push_back(std::move(directory));
    return candidates;
}

std::optional<std::string> ContractResolver::resolve_module_file(std::string_view importing_path,
                                                                 std::string_view module, std::uint32_t level) const {
    // For the base "pkg/core" this tries "pkg/core.py" and then "pkg/core/__init__.py" before it
    // goes to the next source root, so the order of the roots decides between modules of the same
    // name.
    for (std::vector<std::string> base : module_candidates(importing_path, module, level)) {
        std::vector<std::string> file = base;
        file.back() += ".py";
        if (is_regular_file(file)) return join_components(file);
        base.push_back("__init__.py");
        if (is_regular_file(base)) return join_components(base);
    }
    return std::nullopt;
}

bool ContractResolver::project_module_exists(std::string_view importing_path, std::string_view module) const {
    if (resolve_module_file(importing_path, module, 0)) return true;
    // A bare directory counts too, since Python can import it as a namespace package without an
    // __init__.py.
    for (const std::vector<std::string>& base : module_candidates(importing_path, module, 0))
        if (is_directory(base)) return true;
    return false;
}

// An unreadable module or a missing class returns early with complete still false, which callers
// must tell apart from a class that simply has no bases.
ClassInfo ContractResolver::compute_class(const SourceClass& source_class) {
    ClassInfo info;
    const syn::NodeList<syn::Stmt>* module = load_contract_module(source_class.path);
    if (module == nullptr) return info;
    const syn::ClassDef* klass = find_top_level_class(*module, source_class.name);
    if (klass == nullptr) return info;
    info.complete = true;

    for (const syn::Stmt* statement : klass->body) {
        const auto* method = syn::node_cast<syn::FunctionDef>(statement);
        if (method == nullptr) continue;
        // A method defined twice in the body, once abstract and once not, ends up in both sets.
        const bool abstract = std::any_of(method->decorators.begin(), method->decorators.end(), is_abstract_decorator);
        (abstract ? info.abstract_methods : info.concrete_methods).emplace(method->name.text);
    }

    for (const syn::Expr* base : klass->bases) {
        // A parameterised base such as "Base[T]" is resolved as "Base".
        if (const auto* subscript = syn::node_cast<syn::Subscript>(base)) base = subscript->value;
        if (const auto* name = syn::node_cast<syn::Name>(base)) {
            if (find_top_level_class(*module, name->id) != nullptr) {
                info.bases.push_back({source_class.path, std::string(name->id)});
                continue;
            }
            // The first from-import that binds the name settles the search, even when its module
            // has no file in the project; the base then falls through to the checks by leftmost
            // name.
            std::optional<SourceClass> imported;
            bool bound = false;
            for (const syn::Stmt* statement : *module) {
                const auto* from = syn::node_cast<syn::ImportFrom>(statement);
                if (from == nullptr) continue;
                for (const syn::Alias* alias : from->names) {
                    if (bound_name(*alias, false) != name->id) continue;
                    bound = true;
                    // The class is recorded under its original name, so "from m import A as B"
                    // gives A. Whether that file really defines A is not checked here: if it only
                    // re-exports A, describing that base later gives an incomplete class.
                    if (auto file = resolve_module_file(source_class.path, from->module.text, from->level))
                        imported = SourceClass{*file, std::string(alias->name.text)};
                    break;
                }
                if (bound) break;
            }
            if (imported) {
                info.bases.push_back(std::move(*imported));
                continue;
            }
        }
        // Dotted bases, and names no from-import resolves, by their leftmost name.
        const syn::Expr* leftmost = base;
        while (const auto* attribute = syn::node_cast<syn::Attribute>(leftmost)) leftmost = attribute->value;
        const auto* root_name = syn::node_cast<syn::Name>(leftmost);
        // A base that does not start with a name, such as a call, cannot be followed.
        if (root_name == nullptr) {
            info.complete = false;
            continue;
        }
        // Plain local names were handled above, so this is a dotted base such as "Outer.Inner": it
        // belongs to the project but is not looked up.
        if (find_top_level_class(*module, root_name->id) != nullptr) {
            info.complete = false;
            continue;
        }
        // A base imported from outside the project, such as "abc.ABC", is left out of the bases
        // without making the class incomplete. The same holds for names no import binds, such as
        // the builtin "Exception".
        bool found = false;
        for (const syn::Stmt* statement : *module) {
            if (const auto* plain = syn::node_cast<syn::Import>(statement)) {
                for (const syn::Alias* alias : plain->names) {
                    if (bound_name(*alias, true) != root_name->id) continue;
                    found = true;
                    if (project_module_exists(source_class.path, alias->name.text)) info.complete = false;
                    break;
                }
            } else if (const auto* from = syn::node_cast<syn::ImportFrom>(statement)) {
                for (const syn::Alias* alias : from->names) {
                    if (bound_name(*alias, false) != root_name->id) continue;
                    found = true;
                    if (from->level > 0 || project_module_exists(source_class.path, from->module.text))
                        info.complete = false;
                    break;
                }
            }
            if (found) break;
        }
    }
    return info;
}

const ClassInfo& ContractResolver::describe_class(const SourceClass& source_class) {
    if (auto found = class_infos_.find(source_class); found != class_infos_.end()) return found->second;
    ClassInfo info = compute_class(source_class);
    // References to elements of an unordered_map survive later insertions, so a returned
    // description stays usable while other classes are added.
    return class_infos_.insert_or_assign(source_class, std::move(info)).first->second;
}

// Follows Python's C3 merge. For D(B, C) with B(A) and C(A) the sequences are [B, A], [C, A] and
// [B, C]. B is taken first; A must wait because it is in the tail of [C, A]; so the result is D,
// B, C, A.
const std::vector<SourceClass>& ContractResolver::class_linearization(const SourceClass& source_class) {
    if (auto found = linearizations_.find(source_class); found != linearizations_.end()) return found->second;
    // A class reached again through a cycle linearises to itself alone.
    linearizations_[source_class] = {source_class};
    const std::vector<SourceClass> bases = describe_class(source_class).bases;
    std::vector<std::vector<SourceClass>> sequences;
    for (const SourceClass& base : bases) sequences.push_back(class_linearization(base));
    // The list of direct bases joins the merge to keep the order in which the class declares them.
    sequences.push_back(bases);
    std::erase_if(sequences, [](const auto& sequence) { return sequence.empty(); });

    std::vector<SourceClass> merged{source_class};
    while (!sequences.empty()) {
        auto in_tails = [&](const SourceClass& candidate) {
            // begin() + 1 is valid only because empty sequences are erased before each round.
            for (const auto& sequence : sequences)
                if (std::find(sequence.begin() + 1, sequence.end(), candidate) != sequence.end()) return true;
            return false;
        };
        // When every head is also in some tail, a hierarchy Python itself would refuse, the first
        // head is taken anyway, so each round removes something and the loop ends.
        const SourceClass* chosen = &sequences.front().front();
        for (const auto& sequence : sequences) {
            if (!in_tails(sequence.front())) {
                chosen = &sequence.front();
                break;
            }
        }
        // A copy is needed, because the erasures below change the sequence that chosen points
        // into.
        const SourceClass candidate = *chosen;
        for (auto& sequence : sequences) std::erase(sequence, candidate);
        std::erase_if(sequences, [](const auto& sequence) { return sequence.empty(); });
        merged.push_back(candidate);
    }
    return linearizations_[source_class] = std::move(merged);
}

const std::set<std::string>& ContractResolver::contract_methods(const SourceClass& source_class) {
    if (auto found = contract_method_sets_.find(source_class); found != contract_method_sets_.end())
        return found->second;
    // A cycle contributes nothing.
    contract_method_sets_[source_class] = {};
    const ClassInfo info = describe_class(source_class);
    // The result is a union over all ancestors reached: a concrete override in a subclass does not
    // remove a name that a base declares abstract.
    std::set<std::string> methods = info.abstract_methods;
    for (const SourceClass& base : info.bases) {
        const std::set<std::string>& inherited = contract_methods(base);
        methods.insert(inherited.begin(), inherited.end());
    }
    return contract_method_sets_[source_class] = std::move(methods);
}

}  // namespace quorv::dupes
