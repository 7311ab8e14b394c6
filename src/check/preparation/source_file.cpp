#include "check/preparation/source_file.hpp"

namespace quorv::check {

std::string_view source_purpose_name(SourcePurpose purpose) {
    switch (purpose) {
        case SourcePurpose::Direct: return "direct";
        case SourcePurpose::Support: return "support";
        case SourcePurpose::Excluded: return "excluded";
        case SourcePurpose::Generated: return "generated";
    }
    return "direct";
}

std::shared_ptr<const facts::PythonModuleFacts> python_facts_of(const SourceFile& source) {
    if (const auto* held = std::get_if<PythonFacts>(&source.analysis)) return held->facts;
    return nullptr;
}

std::string_view backend_identity_for(model::Analyzer analyzer) {
    switch (analyzer) {
        case model::Analyzer::Python: return "quorv-python-3.12-v1";
        case model::Analyzer::Rust: return "quorv-rust-ws-mode-v1";
        case model::Analyzer::Typescript: return "typescript-backend-v11";
        case model::Analyzer::Svelte: return "svelte-backend-v12";
    }
    return "";
}

}  // namespace quorv::check
