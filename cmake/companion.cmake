# The companion Python package, installed into a virtual environment beside
# the build (build/venv) whenever its version or the installer changes.
find_program(QUORV_PYTHON3 NAMES python3 REQUIRED)
set(QUORV_VENV ${CMAKE_BINARY_DIR}/venv)
set(QUORV_VENV_PYTHON ${QUORV_VENV}/bin/python)
add_custom_command(
  OUTPUT ${QUORV_VENV}/quorv-companion.stamp
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/companion-venv ${QUORV_VENV} ${QUORV_PYTHON3}
  COMMAND ${CMAKE_COMMAND} -E touch ${QUORV_VENV}/quorv-companion.stamp
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/companion-venv ${PROJECT_SOURCE_DIR}/python/quorv/__init__.py
  COMMENT "Installing the companion package into ${QUORV_VENV}"
  VERBATIM)
add_custom_target(quorv_companion ALL DEPENDS ${QUORV_VENV}/quorv-companion.stamp)
