#pragma once

// The `[dupes]` table of the duplicate-code command.

#include <string>
#include <vector>

namespace quorv::configuration {

// A class named in the configuration as "relative/path.py:ClassName".
struct ContractClass {
    std::string path;
    std::string class_name;

    friend bool operator==(const ContractClass&, const ContractClass&) = default;
};

struct ContractExemption {
    ContractClass contract;
    std::vector<ContractClass> forbidden_owners;
    std::vector<std::string> paths;

    friend bool operator==(const ContractExemption&, const ContractExemption&) = default;
};

struct DupesSettings {
    std::vector<std::string> exclude;
    // One group of path globs per allowlist entry.
    std::vector<std::vector<std::string>> allowlist;
    std::vector<ContractExemption> contract_exemptions;

    friend bool operator==(const DupesSettings&, const DupesSettings&) = default;
};

}  // namespace quorv::configuration
