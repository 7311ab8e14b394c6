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
  foreach(name IN LISTS QUORV_COMPONENTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
    if(tests)
      add_executable(test_${name} ${tests})
      target_compile_options(test_${name} PRIVATE ${QUORV_WARNINGS})
      target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
      target_link_libraries(test_${name} PRIVATE quorv_${name} quorv_test_build_paths GTest::gtest_main GTest::gmock)
      quorv_test_linker(test_${name})
      gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QUORV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    endif()
  endforeach()
endfunction()
