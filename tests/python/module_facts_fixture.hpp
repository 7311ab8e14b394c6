#pragma once
// Parses a Python snippet into module facts for the fact-table tests.

#include <gtest/gtest.h>

#include <string>

#include "python/module_facts.hpp"

namespace quorv::python::testing {

inline PythonModuleFactsHandle parse_snippet(std::string source, PythonVersion version = {3, 12}) {
    std::string shown = source;
    PythonModuleFactsHandle facts = build_module_facts(std::move(source), version);
    EXPECT_NE(facts, nullptr) << "snippet did not parse:\n" << shown;
    return facts;
}

}  // namespace quorv::python::testing
