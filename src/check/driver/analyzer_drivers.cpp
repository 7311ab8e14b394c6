/*
 * Picks the driver for an analyzer by scanning a constexpr table of accessor functions, so a
 * driver is asked for only once its row matches. A value without a row gets the unavailable driver
 * instead of an error, and two analyzers may share one accessor.
 */
#include <array>

#include "check/driver/analyzer_driver.hpp"
#include "check/driver/python_analysis.hpp"
#include "check/driver/rust_analysis.hpp"
#include "check/driver/unavailable_analyzer.hpp"
#include "check/driver/web_analysis.hpp"

namespace quorv::check {
namespace {

struct DriverRegistration {
    model::Analyzer analyzer;
    const AnalyzerDriver& (*driver)();
};

// One line per analyzer.
constexpr auto registered_drivers = std::to_array<DriverRegistration>({
    {model::Analyzer::Python, python_analyzer_driver},
    {model::Analyzer::Rust, rust_analyzer_driver},
    {model::Analyzer::Typescript, web_analyzer_driver},
    {model::Analyzer::Svelte, web_analyzer_driver},
});

}  // namespace

const AnalyzerDriver& analyzer_driver(model::Analyzer analyzer) {
    for (const DriverRegistration& registration : registered_drivers)
        if (registration.analyzer == analyzer) return registration.driver();
    return unavailable_analyzer_driver();
}

}  // namespace quorv::check
