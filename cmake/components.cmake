# One static library per component, built from every source under
# src/<name>/, so that adding a file never needs a CMake edit.
set(QUORV_COMPONENTS "" CACHE INTERNAL "")

function(quorv_component name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  if(sources)
    add_library(quorv_${name} STATIC ${sources})
    target_include_directories(quorv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(quorv_${name} PRIVATE ${QUORV_WARNINGS})
    target_link_libraries(quorv_${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(quorv_${name} INTERFACE)
    target_include_directories(quorv_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quorv_${name} INTERFACE ${ARG_DEPS})
  endif()
  set(QUORV_COMPONENTS ${QUORV_COMPONENTS} ${name} CACHE INTERNAL "")
endfunction()

# Test executables link with lld where it is installed: on their size it
# takes a fraction of ld.bfd's time. The shipped binary keeps the default.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld QUORV_HAVE_LLD)
function(quorv_test_linker target)
  if(QUORV_HAVE_LLD)
    target_link_options(${target} PRIVATE -fuse-ld=lld)
  endif()
endfunction()

# One GoogleTest executable per component with tests under tests/<name>/.
function(quorv_component_tests)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # The checkout's and binary's paths live in this one generated unit, not in
  # every test unit's flags, so the units compile the same in any checkout.
  configure_file(${PROJECT_SOURCE_DIR}/tests/build_paths.cpp.in ${CMAKE_BINARY_DIR}/build_paths.cpp @ONLY)
  add_library(quorv_test_build_paths STATIC ${CMAKE_BINARY_DIR}/build_paths.cpp)
  target_include_directories(quorv_test_build_paths PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Nearly every test unit includes GoogleTest, whose headers cost about a
  # fifth of the unit's compile: this library, which every test executable
  # links, holds them precompiled once for all of them. It compiles with the
  # flags all the units share, those of the lowest component and GoogleTest
  # (a header precompiled with another -pthread or -D is not used). The
  # header is force-included, so the units keep their own includes; a build
  # with -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON checks each unit stands alone.
  target_compile_options(quorv_test_build_paths PRIVATE ${QUORV_WARNINGS})
  target_link_libraries(quorv_test_build_paths PRIVATE quorv_support GTest::gtest)
  target_precompile_headers(quorv_test_build_paths PRIVATE <gtest/gtest.h>)
  # GCC 12 drops the #pragma GCC diagnostic lines of a precompiled header
  # (fixed in 13), among them libstdc++'s own silencing of its false
  # -Warray-bounds and -Wstringop-* reports inside char_traits.h, which the
  # units then meet in any std::string concatenation: they silence them.
  set(pch_warnings "")
  if(NOT CMAKE_DISABLE_PRECOMPILE_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    set(pch_warnings -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
  foreach(name IN LISTS QUORV_COMPONENTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
    if(tests)
      add_executable(test_${name} ${tests})
      target_compile_options(test_${name} PRIVATE ${QUORV_WARNINGS} ${pch_warnings})
      target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
      target_link_libraries(test_${name} PRIVATE quorv_${name} quorv_test_build_paths GTest::gtest_main GTest::gmock)
      target_precompile_headers(test_${name} REUSE_FROM quorv_test_build_paths)
      quorv_test_linker(test_${name})
      gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QUORV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    endif()
  endforeach()
endfunction()
