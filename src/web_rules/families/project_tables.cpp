/*
 * Builds the shared tables on first request and hands out references or views to them afterwards.
 * The layout comes from LayoutPass, which sorts structural modules into misplaced ones and owner
 * groups in a single pass. Roles and ownerships are filled one module at a time, while the index
 * and the importer lists are built whole. All of them point into the modules of the policy
 * context, so that storage must neither move nor end while the tables are in use.
 */
#include "web_rules/families/project_tables.hpp"

#include <unordered_set>

namespace quorv::web_rules {
namespace {

// Empty components are kept: 'a//b' gives three parts and an empty text gives one empty part.
std::vector<std::string> split_path(std::string_view text) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t slash = text.find('/', start);
        // When no slash is left, the count is still at least the remaining length, and substr cuts
        // it to the end of the text.
        parts.emplace_back(text.substr(start, slash - start));
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

// The components that place a module: its library segments, or outside
// the library directories those below its runtime root, when it lies
// strictly beneath one (split into `storage`).
std::span<const std::string> structural_segments(const WebModule& module, std::span<const std::string> roots,
                                                 std::vector<std::string>& storage) {
    // Library modules return a view of their own segments. Others return a view of storage, which
    // the next split overwrites, so the result must be used before then.
    if (module.library_root) return module.library_segments;
    const auto root = longest_root_match(module, roots);
    if (!root) return {};
    const auto rest = path_below_root(root_matching_path(module), *root);
    if (!rest || rest->empty()) return {};
    storage = split_path(*rest);
    return storage;
}

// The directories between the owner root and the first role segment, or the
// file when there is none.
std::size_t owner_depth(std::span<const std::string> rest) {
    // With a role at index 1 the depth is 1. Without a role, three segments give 2, as the last is
    // the file. The empty case is separate because subtracting 1 from a size of 0 would wrap.
    if (auto role = first_role_segment(rest)) return *role;
    return rest.empty() ? 0 : rest.size() - 1;
}

// The root 'cart' with the segments 'pricing' and 'x.ts' at depth 1 gives 'cart/pricing'. The
// depth must not exceed the number of segments, which owner_depth ensures.
std::string owner_of(std::string_view owner_root, std::span<const std::string> rest, std::size_t depth) {
    std::string owner(owner_root);
    for (const std::string& segment : rest.first(depth)) {
        owner += '/';
        owner += segment;
    }
    return owner;
}

// Call add for each module and take once at the end, since take moves the layout out.
class LayoutPass {
public:
    explicit LayoutPass(const configuration::Configuration& configuration) : configuration_(configuration) {}

    void add(const WebModule& module) {
        const std::span<const std::string> segments = structural_segments(module, configuration_.roots, storage_);
        // Inside a library directory only a role in first position is misplaced, because a later
        // one has an owner before it. Outside, a role at any position counts.
        if (auto role = first_role_segment(segments); role && (!module.library_root || *role == 0))
            add_once(layout_.structural_root_modules, structural_root_paths_, module);
        const std::span<const std::string> rest = tail_segments(module.library_segments);
        const std::size_t depth = owner_depth(rest);
        // One directory below the owner root is the optional subdomain, giving depth 1. A second
        // one gives depth 2 and is too deep.
        if (depth >= 2) add_once(layout_.deep_owner_modules, deep_owner_paths_, module);
        if (!module.library_root) return;
        const auto owner_root = owner_root_segment(module.library_segments);
        if (!owner_root) return;
        const std::string library_root(*module.library_root);
        // The module joins two groupings: one under its owner root, such as 'cart', and one under
        // its full owner, such as 'cart/pricing'.
        layout_.owner_root_groups[{library_root, *owner_root}].push_back(&module);
        layout_.owner_groups[{library_root, owner_of(*owner_root, rest, depth)}].push_back(&module);
    }

    OwnershipLayout take() { return std::move(layout_); }

private:
    static void add_once(std::vector<const WebModule*>& into, std::unordered_set<std::string_view>& seen,
                         const WebModule& module) {
        if (seen.insert(module.path).second) into.push_back(&module);
    }

    const configuration::Configuration& configuration_;
    std::vector<std::string> storage_;
    OwnershipLayout layout_;
    std::unordered_set<std::string_view> structural_root_paths_;
    std::unordered_set<std::string_view> deep_owner_paths_;
};

}  // namespace

// The argument matters only on the first call. Later calls return the stored layout whatever span
// they pass.
const OwnershipLayout& ProjectTables::ownership_layout(std::span<const WebModule* const> structural) {
    if (!layout_) {
        LayoutPass pass(context_.configuration);
        for (const WebModule* module : structural) pass.add(*module);
        layout_ = pass.take();
    }
    return *layout_;
}

const std::optional<WebRole>& ProjectTables::role(const WebModule& module) {
    if (roles_.empty()) roles_.resize(context_.modules.size());
    // The slot is found by the module's position in the context array, so the argument must be an
    // element of that array and not a copy. The outer optional means computed and the inner one
    // means a role exists, so modules without a role are not classified again.
    auto& slot = roles_[static_cast<std::size_t>(&module - context_.modules.data())];
    if (!slot) slot = module_role(module, context_.configuration);
    return *slot;
}

const std::optional<ModuleOwnership>& ProjectTables::ownership(const WebModule& module) {
    if (ownerships_.empty()) ownerships_.resize(context_.modules.size());
    // Uses the same position-based slots as role(), with the same requirement on the argument.
    auto& slot = ownerships_[static_cast<std::size_t>(&module - context_.modules.data())];
    if (!slot) slot = module_ownership(module, context_.configuration);
    return *slot;
}

const ModuleIndex& ProjectTables::module_index() {
    if (!module_index_) {
        module_index_.emplace();
        module_index_->reserve(context_.modules.size());
        // If two modules share a path, the later one replaces the earlier in the index.
        for (const WebModule& module : context_.modules) module_index_->insert_or_assign(module.path, &module);
    }
    return *module_index_;
}

std::span<const WebModule* const> ProjectTables::importers(std::string_view path) {
    if (!importers_) {
        importers_.emplace();
        for (const WebModule& module : context_.modules) {
            for (const ResolvedImport& import : module.resolved_imports) {
                if (!import.resolved) continue;
                auto& list = (*importers_)[*import.resolved];
                // Modules are visited one after another, so repeated imports of a file by one
                // module meet that module at the end of the list. Comparing with the last entry is
                // enough to avoid duplicates.
                if (list.empty() || list.back() != &module) list.push_back(&module);
            }
        }
    }
    const auto found = importers_->find(path);
    if (found == importers_->end()) return {};
    return found->second;
}

}  // namespace quorv::web_rules
