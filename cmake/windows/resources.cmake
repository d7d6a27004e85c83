# Windows programs carry what a Windows console program carries: a version
# resource made from the project's version and LICENSE's copyright line, and
# an embedded application manifest, both in one resource script per
# program. The linkers of cl.exe and clang-cl would make a manifest of their
# own as well (a loose file, or a second resource that collides with ours):
# they are told not to.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE COPYRIGHT REGEX "^Copyright ")
string(REGEX REPLACE "^Copyright \\(c\\) [0-9]+ " "" COPYRIGHT_HOLDER "${COPYRIGHT}")

# Adds the resources of NAME.exe, described as DESCRIPTION, to TARGET.
function(add_windows_resources TARGET NAME DESCRIPTION)
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(out ${PROJECT_BINARY_DIR}/resources/${TARGET})
  set(MANIFEST ${out}/${NAME}.manifest)
  configure_file(${here}/program.manifest.in ${MANIFEST} @ONLY)
  configure_file(${here}/program.rc.in ${out}/${NAME}.rc @ONLY)
  target_sources(${TARGET} PRIVATE ${out}/${NAME}.rc)
  if(WINDOWS_RC_INCLUDE)
    set_property(SOURCE ${out}/${NAME}.rc APPEND PROPERTY INCLUDE_DIRECTORIES ${WINDOWS_RC_INCLUDE})
  endif()
  set_property(SOURCE ${out}/${NAME}.rc APPEND PROPERTY OBJECT_DEPENDS ${MANIFEST})
  if(MSVC)
    target_link_options(${TARGET} PRIVATE /MANIFEST:NO)
  endif()
endfunction()
