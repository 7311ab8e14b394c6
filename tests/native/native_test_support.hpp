#pragma once

// Module facts of small Python snippets for the native engine tests.

#include <string>

#include <gtest/gtest.h>

#include "facts/module_facts.hpp"

namespace quorv::native::testing {

inline facts::PythonModuleFactsHandle parse_python(std::string source) {
    std::string shown = source;
    facts::PythonModuleFactsHandle facts = facts::build_module_facts(std::move(source), {3, 12});
    EXPECT_NE(facts, nullptr) << "snippet did not parse:\n" << shown;
    return facts;
}

}  // namespace quorv::native::testing
