/*
 * Names a source's purpose as text and gives access to the Python facts its analysis may hold.
 */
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

std::shared_ptr<const python::PythonModuleFacts> python_facts_of(const SourceFile& source) {
    // Another alternative in the variant gives null; otherwise the caller shares ownership of the
    // facts.
    if (const auto* held = std::get_if<PythonFacts>(&source.analysis)) return held->facts;
    return nullptr;
}

}  // namespace quorv::check
