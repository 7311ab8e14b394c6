# quorv_catalogue_rows(TARGET JSON OUTPUT [NAME]): compiles the rule
# catalogue JSON into constant rows at OUTPUT, a source of TARGET; NAME is
# the rows' symbol when it is not the built-in catalogue's. A catalogue the
# rows cannot hold fails the build.
function(quorv_catalogue_rows target json output)
  set(generator ${PROJECT_SOURCE_DIR}/scripts/catalogue/emit_catalogue_table.py)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${Python3_EXECUTABLE} ${generator} ${json} ${output} ${ARGN}
    DEPENDS ${json} ${generator}
    COMMENT "Compiling ${json} into constant rows"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
