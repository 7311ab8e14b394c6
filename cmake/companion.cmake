# The companion Python package, installed into a virtual environment beside
# the build (build/venv) whenever a module of it or the installer changes.
find_program(QUORV_PYTHON3 NAMES python3 REQUIRED)
set(QUORV_VENV ${CMAKE_BINARY_DIR}/venv)
set(QUORV_VENV_PYTHON ${QUORV_VENV}/bin/python)
# Every module, so that an edited one is compiled again.
file(GLOB_RECURSE QUORV_COMPANION_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/python/quorv/*.py)
add_custom_command(
  OUTPUT ${QUORV_VENV}/quorv-companion.stamp
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/companion-venv ${QUORV_VENV} ${QUORV_PYTHON3}
  COMMAND ${CMAKE_COMMAND} -E touch ${QUORV_VENV}/quorv-companion.stamp
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/companion-venv ${QUORV_COMPANION_SOURCES}
  COMMENT "Installing the companion package into ${QUORV_VENV}"
  VERBATIM)
add_custom_target(quorv_companion ALL DEPENDS ${QUORV_VENV}/quorv-companion.stamp)
