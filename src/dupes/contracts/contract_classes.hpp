#pragma once

// What the contract exemptions need to know of the analysed Python classes:
// where a class is defined, its resolved bases, its linearisation and its
// abstract methods. Modules are read and parsed on demand, once per run.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "python/syntax/ast.hpp"

namespace quorv::dupes {

// A class named by the file that defines it.
struct SourceClass {
    std::string path;  // repository-relative, "/" separators
    std::string name;

    friend bool operator==(const SourceClass&, const SourceClass&) = default;
    friend auto operator<=>(const SourceClass&, const SourceClass&) = default;
};

struct SourceClassHash {
    std::size_t operator()(const SourceClass& c) const {
        return std::hash<std::string>{}(c.path) * 31 + std::hash<std::string>{}(c.name);
    }
};

struct ClassInfo {
    std::vector<SourceClass> bases;
    std::set<std::string> concrete_methods;
    std::set<std::string> abstract_methods;
    // False when the class, or a base that belongs to the project, is not resolved.
    bool complete = false;
};

class ContractResolver {
public:
    ContractResolver(std::filesystem::path root, std::vector<std::string> source_roots);
    ~ContractResolver();
    ContractResolver(const ContractResolver&) = delete;
    ContractResolver& operator=(const ContractResolver&) = delete;

    // The module's top-level statements, or nothing when the file is
    // missing, unreadable, not UTF-8 or does not parse.
    const python::syntax::NodeList<python::syntax::Stmt>* load_contract_module(const std::string& path);

    const ClassInfo& describe_class(const SourceClass& source_class);
    // Starts with the class itself.
    const std::vector<SourceClass>& class_linearization(const SourceClass& source_class);
    const std::set<std::string>& contract_methods(const SourceClass& source_class);

    // Module base paths an import may denote, as repository-relative components.
    std::vector<std::vector<std::string>> module_candidates(std::string_view importing_path, std::string_view module,
                                                            std::uint32_t level) const;
    std::optional<std::string> resolve_module_file(std::string_view importing_path, std::string_view module,
                                                   std::uint32_t level) const;
    bool project_module_exists(std::string_view importing_path, std::string_view module) const;

private:
    struct LoadedModule;

    ClassInfo compute_class(const SourceClass& source_class);
    bool is_regular_file(const std::vector<std::string>& components) const;
    bool is_directory(const std::vector<std::string>& components) const;

    std::filesystem::path root_;
    std::vector<std::vector<std::string>> source_roots_;
    std::unordered_map<std::string, std::unique_ptr<LoadedModule>> modules_;
    std::unordered_map<SourceClass, ClassInfo, SourceClassHash> class_infos_;
    std::unordered_map<SourceClass, std::vector<SourceClass>, SourceClassHash> linearizations_;
    std::unordered_map<SourceClass, std::set<std::string>, SourceClassHash> contract_method_sets_;
};

}  // namespace quorv::dupes
