# The tree-sitter runtime and grammars are compiled from the sources that
# `npm ci --ignore-scripts` puts under node_modules/ (Debian's runtime is too
# old for these grammars).
set(QUORV_NODE_MODULES ${PROJECT_SOURCE_DIR}/node_modules)
set(TS_RUNTIME ${QUORV_NODE_MODULES}/tree-sitter/vendor/tree-sitter/lib)
if(NOT EXISTS ${TS_RUNTIME}/src/lib.c)
  message(FATAL_ERROR "tree-sitter sources missing: run scripts/setup (npm ci --ignore-scripts)")
endif()

add_library(quorv_tree_sitter STATIC ${TS_RUNTIME}/src/lib.c)
target_include_directories(quorv_tree_sitter PUBLIC ${TS_RUNTIME}/include PRIVATE ${TS_RUNTIME}/src)
target_compile_definitions(quorv_tree_sitter PRIVATE _DEFAULT_SOURCE)
target_compile_options(quorv_tree_sitter PRIVATE -w)

function(quorv_grammar name dir)
  set(srcs ${dir}/parser.c)
  if(EXISTS ${dir}/scanner.c)
    list(APPEND srcs ${dir}/scanner.c)
  endif()
  add_library(quorv_grammar_${name} STATIC ${srcs})
  target_include_directories(quorv_grammar_${name} PRIVATE ${dir})
  target_compile_options(quorv_grammar_${name} PRIVATE -w -O2)
  target_link_libraries(quorv_grammar_${name} PUBLIC quorv_tree_sitter)
endfunction()

quorv_grammar(typescript ${QUORV_NODE_MODULES}/tree-sitter-typescript/typescript/src)
quorv_grammar(tsx ${QUORV_NODE_MODULES}/tree-sitter-typescript/tsx/src)
quorv_grammar(javascript ${QUORV_NODE_MODULES}/tree-sitter-javascript/src)

add_library(quorv_tree_sitter_grammars INTERFACE)
target_link_libraries(quorv_tree_sitter_grammars INTERFACE
  quorv_grammar_typescript quorv_grammar_tsx quorv_grammar_javascript quorv_tree_sitter)
