/*
 * Gives an analyzer without a run in this build a driver whose preparation succeeds, so the
 * failure appears only when the target is run.
 */
#include "check/driver/unavailable_analyzer.hpp"

#include <fmt/format.h>

namespace quorv::check {
namespace {

class UnavailableAnalyzer final : public AnalyzerDriver {
public:
    support::Result<std::vector<analysis::SourceFile>> prepare_sources(
        const SourcePreparation& /*preparation*/, std::vector<analysis::SourceFile> sources) const override {
        return sources;
    }

    support::Result<AnalyzerRun> run(const analysis::PreparedTarget& target,
                                     const TargetAnalysisOptions& /*options*/) const override {
        return support::fail(fmt::format("The {} analyzer is not available in this build.",
                                         model::analyzer_name(target.configuration.analyzer)));
    }
};

}  // namespace

const AnalyzerDriver& unavailable_analyzer_driver() {
    // Constructed on the first call and shared afterwards; the class has no state, so one const
    // instance can serve several targets.
    static const UnavailableAnalyzer driver;
    return driver;
}

}  // namespace quorv::check
