#pragma once
// From parsed modules to the project index: import views, base keys and the
// protocol flag per file, merging per-file shares and the protocol table.

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "mapping/index_model.hpp"
#include "mapping/map_facts.hpp"
#include "mapping/mapping_roots.hpp"
#include "python/tables/module_declarations.hpp"
#include "support/result.hpp"

namespace quorv::mapping {

// The import views of one file; `package_file` for an `__init__.py`.
ImportView build_import_view(const std::vector<python::ModuleImport>& imports, std::string_view module_name,
                             bool package_file);

// The class key a base expression stands for, unchecked against the index.
std::optional<std::string> resolve_class_reference(const MappingExpression& base, std::string_view module_name,
                                                   const ImportView& runtime);

// Whether one of the bases denotes Protocol.
bool denotes_protocol(const std::vector<MappingExpression>& bases, const ImportView& runtime);

// One module's share of the index from its extracted facts.
ProjectIndex build_file_index(const MappingModule& module, MapFileFacts facts);

// Decodes, parses and indexes one module, with its protocol table.
support::Result<ProjectIndex> extract_module_index(const MappingModule& module);

// Every module in order, in parallel; the first failing module in order ends
// the call with its message.
support::Result<ProjectIndex> extract_python_map_facts(std::span<const MappingModule> modules);

// The project index built from its shares one at a time, in file order:
// later shares replace earlier definitions under the same key.
class IndexMerge {
public:
    void add(ProjectIndex share);
    // The merged index with its protocol table. `beside` is given the merged
    // definitions on this thread while the table is built, on the pool where
    // more than a small tree's shares were merged; it must not read the
    // table. The definitions stay where they are when the index is moved.
    ProjectIndex finish(const std::function<void(const ProjectIndex&)>& beside = {}) &&;

private:
    ProjectIndex merged_;
    std::size_t shares_ = 0;
};

// Later shares replace earlier definitions under the same key.
ProjectIndex build_project_index(std::vector<ProjectIndex> shares);

TextMap<std::vector<std::string>> collect_protocol_implementations(const TextMap<ClassDefinition>& classes);

}  // namespace quorv::mapping
