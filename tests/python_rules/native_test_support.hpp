#pragma once

// Module facts of small Python snippets for the native engine tests.

#include <string>

#include <gtest/gtest.h>

#include "python/module_facts.hpp"

namespace quorv::python_rules::testing {

inline python::PythonModuleFactsHandle parse_python(std::string source) {
    std::string shown = source;
    python::PythonModuleFactsHandle facts = python::build_module_facts(std::move(source), {3, 12});
    EXPECT_NE(facts, nullptr) << "snippet did not parse:\n" << shown;
    return facts;
}

}  // namespace quorv::python_rules::testing
