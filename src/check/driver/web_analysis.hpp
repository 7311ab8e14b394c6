#pragma once

// The TypeScript and Svelte branch of the per-target driver: the prepared
// sources as web rule modules, the per-file thresholds, the web rules, and
// their findings turned into faults under the configured codes.

#include "check/driver/analyzer_driver.hpp"

namespace quorv::check {

// Prepares through the web source preparation; runs the web rules.
const AnalyzerDriver& web_analyzer_driver();

}  // namespace quorv::check
