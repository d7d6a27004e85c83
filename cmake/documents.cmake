# The documents installed with the programs, component "documentation".
# On POSIX: the manual pages, made from man/*.1.in with the version and the
# release date, and the Debian documents (a machine-readable copyright made
# from LICENSE, the changelog), compressed as Debian wants them where gzip
# is found. On Windows: a README for Windows users and LICENSE beside the
# programs.
include(${CMAKE_CURRENT_LIST_DIR}/release.cmake)
set(GREETING_MAINTAINER "Greeting exchange developers <greeting-exchange@example.org>"
    CACHE STRING "The packages' maintainer, as Name <address>, also in the changelog")

if(WIN32)
  # The zip's own README, for Windows users: it links only to what the zip
  # holds.
  install(FILES cmake/windows/README.md LICENSE DESTINATION . COMPONENT documentation)
  return()
endif()

# The package's own documentation folder (CMAKE_INSTALL_DOCDIR names the
# project, not the package).
set(PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/greeting-exchange)
find_program(GZIP gzip)

set(documents ${PROJECT_BINARY_DIR}/documents)
foreach(page Client Server)
  configure_file(man/${page}.1.in ${documents}/${page}.1 @ONLY)
endforeach()
debian_changelog(${documents}/changelog)

# The copyright in Debian's machine-readable form: LICENSE's copyright line
# and its text, under the name Debian gives the MIT licence.
file(READ LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "LICENSE has no 'Copyright (c) ...' line followed by its text")
endif()
set(holder "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" text)
string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
string(REGEX REPLACE "\n" "\n " text "${text}")
file(WRITE ${documents}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: greeting-exchange\n\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  " ${text}\n")

set(compressed ${documents}/Client.1 ${documents}/Server.1 ${documents}/changelog)
if(GZIP)
  # -n: no name and no time stamp in the file, so the same input gives the
  # same bytes.
  set(made "")
  foreach(file ${compressed})
    add_custom_command(OUTPUT ${file}.gz COMMAND ${GZIP} -9nc ${file} > ${file}.gz DEPENDS ${file} VERBATIM)
    list(APPEND made ${file}.gz)
  endforeach()
  add_custom_target(documents ALL DEPENDS ${made})
  set(suffix .gz)
endif()
install(FILES ${documents}/Client.1${suffix} ${documents}/Server.1${suffix}
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT documentation)
install(FILES ${documents}/copyright ${documents}/changelog${suffix}
        DESTINATION ${PACKAGE_DOC_DIR} COMPONENT documentation)
