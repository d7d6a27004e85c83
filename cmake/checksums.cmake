# Run by cpack after cmake/repack.cmake (CPACK_POST_BUILD_SCRIPTS), once per
# generator: writes the sums of the packages it made into SHA256SUMS in the
# folder they land in, in the form `sha256sum -c` reads, so that a user can
# check a download against what the sources give. Lines of other packages
# still in that folder are kept; a package made again gets its new sum.
set(sums "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
set(entries "")
if(EXISTS "${sums}")
  file(STRINGS "${sums}" old)
  foreach(line IN LISTS old)
    if(line MATCHES "^[0-9a-f]+  (.+)$" AND EXISTS "${CPACK_PACKAGE_DIRECTORY}/${CMAKE_MATCH_1}")
      list(APPEND entries "${line}")
    endif()
  endforeach()
endif()
foreach(package ${CPACK_PACKAGE_FILES})
  get_filename_component(name "${package}" NAME)
  list(FILTER entries EXCLUDE REGEX "^[0-9a-f]+  ${name}$")
  file(SHA256 "${package}" sum)
  list(APPEND entries "${sum}  ${name}")
endforeach()
list(SORT entries)
list(JOIN entries "\n" text)
file(WRITE "${sums}" "${text}\n")
