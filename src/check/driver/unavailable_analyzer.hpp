#pragma once

// The driver of an analyzer whose run this build does not hold: its sources
// pass through untouched and its run fails the target, naming the analyzer.

#include "check/driver/analyzer_driver.hpp"

namespace quorv::check {

const AnalyzerDriver& unavailable_analyzer_driver();

}  // namespace quorv::check
