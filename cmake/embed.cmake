# Turns a data file into a C++ source that defines its bytes as
#   extern const unsigned char <symbol>[];
#   extern const std::size_t <symbol>_size;
# The source is regenerated whenever the data file changes.
#
# Included from CMakeLists.txt for quorv_embed_file(); run with -P to do the
# conversion itself.

set(QUORV_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(quorv_embed_file target input symbol)
  set(output ${CMAKE_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DQUORV_EMBED_INPUT=${input} -DQUORV_EMBED_OUTPUT=${output}
            -DQUORV_EMBED_SYMBOL=${symbol} -P ${QUORV_EMBED_SCRIPT}
    DEPENDS ${input} ${QUORV_EMBED_SCRIPT}
    COMMENT "Embedding ${input}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED QUORV_EMBED_INPUT)
  file(READ ${QUORV_EMBED_INPUT} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # One line of 32 bytes at a time keeps the source readable for compilers and editors.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
  file(WRITE ${QUORV_EMBED_OUTPUT}.tmp
    "// Generated from ${QUORV_EMBED_INPUT}; do not edit.\n"
    "#include <cstddef>\n"
    "extern const unsigned char ${QUORV_EMBED_SYMBOL}[];\n"
    "extern const std::size_t ${QUORV_EMBED_SYMBOL}_size;\n"
    "const unsigned char ${QUORV_EMBED_SYMBOL}[] = {\n${bytes}0x00};\n"
    "const std::size_t ${QUORV_EMBED_SYMBOL}_size = ${size};\n")
  file(RENAME ${QUORV_EMBED_OUTPUT}.tmp ${QUORV_EMBED_OUTPUT})
endif()
