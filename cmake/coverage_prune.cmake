# Removes from BUILD_DIR the coverage notes (.gcno) of objects that no
# build makes any more: with Ninja (GENERATOR), its cleandead tool removes
# such objects first; then a note without its object goes.
if(GENERATOR MATCHES "Ninja")
  execute_process(COMMAND ${MAKE_PROGRAM} -C ${BUILD_DIR} -t cleandead OUTPUT_QUIET)
endif()
file(GLOB_RECURSE notes "${BUILD_DIR}/*.gcno")
foreach(note IN LISTS notes)
  string(REGEX REPLACE "\\.gcno$" ".o" object "${note}")
  if(NOT EXISTS "${object}")
    file(REMOVE "${note}")
  endif()
endforeach()
