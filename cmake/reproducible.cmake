# The same sources give the same bytes, whoever builds them, wherever, and
# whenever: no build folder, source folder or time in any program or
# package.
#
# GREETING_SOURCE_DATE_EPOCH is the time that packages give their members:
# SOURCE_DATE_EPOCH when the environment sets it (Debian's convention),
# otherwise the release date's midnight, so that a plain build is
# reproducible too.
include(${CMAKE_CURRENT_LIST_DIR}/release.cmake)
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: $ENV{SOURCE_DATE_EPOCH}")
  endif()
  set(GREETING_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  set(GREETING_SOURCE_DATE_EPOCH ${GREETING_RELEASE_EPOCH})
endif()

if(MSVC)
  # cl.exe and clang-cl, link.exe and lld-link: the PE header's time stamp
  # becomes a hash of the content.
  add_compile_options(/Brepro)
  add_link_options(/Brepro)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # The folders out of the debug information, __FILE__ and the build ID
  # that follows from them. The build folder last: it may lie inside the
  # source folder, and GCC takes the last map that matches (Clang the
  # longest), so that a build folder's name never shows.
  add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
  if(MINGW)
    # GNU ld would write the link's time into the PE header.
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
endif()
