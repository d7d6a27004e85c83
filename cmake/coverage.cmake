# COVERAGE=ON: every target built with GCC's --coverage (atomic counters,
# since the Server's threads count at once), and the target coverage-report,
# which prints line and branch figures per file of the product code
# (Client/, Server/, Common/, Platform/) from what the tests ran, and
# writes an HTML report into the build folder's coverage/. The coverage
# workflow preset configures, builds, runs the tests and then the report.
option(COVERAGE "Build with GCC's coverage counters, for the coverage-report target" OFF)
if(NOT COVERAGE)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR MSVC OR WIN32)
  message(FATAL_ERROR "COVERAGE is offered for GCC builds on POSIX, not ${CMAKE_CXX_COMPILER_ID}")
endif()
find_program(GCOVR gcovr)
if(NOT GCOVR)
  message(FATAL_ERROR "COVERAGE=ON needs gcovr (Debian: apt-get install gcovr)")
endif()
add_compile_options(--coverage -fprofile-update=atomic)
add_link_options(--coverage)
# Each ctest run counts afresh: the counts of an earlier run would be added
# in, and those of an object built again since would no longer match it
# (gcov then complains on every program's standard error).
file(WRITE ${PROJECT_BINARY_DIR}/coverage_reset.cmake
  "file(GLOB_RECURSE counts \"${PROJECT_BINARY_DIR}/*.gcda\")\nif(counts)\n  file(REMOVE \${counts})\nendif()\n")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${PROJECT_BINARY_DIR}/coverage_reset.cmake)

# Branches that only a compiler's exception paths or unreachable code make
# are left out of the count; what else is left out is said at its line
# (GCOVR_EXCL_LINE, with the reason).
# Before the report, the notes of objects that no build makes any more (a
# source removed, a target renamed) go: gcovr would read their stale lines.
add_custom_target(coverage-report
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DMAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
          -DGENERATOR=${CMAKE_GENERATOR} -P ${CMAKE_CURRENT_LIST_DIR}/coverage_prune.cmake
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/coverage
  COMMAND ${GCOVR} --root ${PROJECT_SOURCE_DIR} --object-directory ${PROJECT_BINARY_DIR}
          --filter "${PROJECT_SOURCE_DIR}/(Client|Server|Common|Platform)/"
          --exclude-unreachable-branches --exclude-throw-branches
          --txt --html-details ${PROJECT_BINARY_DIR}/coverage/index.html --print-summary
          ${PROJECT_BINARY_DIR}
  COMMENT "Line and branch coverage of the product code; the HTML report in coverage/index.html"
  VERBATIM)
