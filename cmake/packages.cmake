# Packages for users: a .deb and a .tar.gz of the POSIX build, a .zip of a
# Windows build. They land in the build folder wherever cpack is run from.
set(CPACK_PACKAGE_NAME greeting-exchange)
set(CPACK_PACKAGE_VENDOR "Greeting exchange developers")
set(CPACK_PACKAGE_CONTACT "${GREETING_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one-shot greeting exchange over TCP on IPv4: client and server")
# The long description in lines of a terminal's width, as Debian wants it.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Client connects to a greeting server, sends the client greeting and prints"
  "the one answer it receives. Server listens on a TCP port, serves exactly"
  "three connections, each on a thread of its own, answers the exact greeting,"
  "complains of anything else, reports its threads and ends. Both print exact"
  "lines and end with documented exit statuses, for scripts.")
set(CPACK_COMPONENTS_ALL programs documentation)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME windows-x64)
  else()
    set(CPACK_SYSTEM_NAME windows-x86)
  endif()
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GREETING_MAINTAINER}")
  find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
endif()
# Made again by cmake/repack.cmake, so that the same sources give the same
# bytes for every builder (README.md, Reproducible builds).
# Then SHA256SUMS beside them (cmake/checksums.cmake).
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/repack.cmake" "${PROJECT_SOURCE_DIR}/cmake/checksums.cmake")
set(CPACK_GREETING_SOURCE_DATE_EPOCH ${GREETING_SOURCE_DATE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/cpack_project.cmake")
if(WIN32)
  find_program(GREETING_ZIP zip)
  set(CPACK_GREETING_ZIP "${GREETING_ZIP}")
endif()
include(CPack)
