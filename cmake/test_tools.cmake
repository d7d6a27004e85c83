# Finds what the tests need, before CTest settles BUILD_TESTING. Given
# BUILD_TESTING=ON, anything missing is an error naming its Debian package.
# Not given, the tests are on only when everything is found; otherwise one
# line names what to install and the build makes the programs alone.
set(test_tools_missing "")

macro(need_test_program VARIABLE NAME PACKAGE)
  find_program(${VARIABLE} ${NAME})
  if(NOT ${VARIABLE})
    list(APPEND test_tools_missing ${PACKAGE})
  endif()
endmacro()

if(WIN32)
  # Only the layer's tests need GoogleTest: an installed one first (vcpkg,
  # say), else its sources. A build with no C++ library for the target
  # (the clang-cl stand-in) turns them off.
  option(WINDOWS_LAYER_TESTS "Build the layer's tests for Windows (needs GoogleTest)" ON)
  if(WINDOWS_LAYER_TESTS)
    find_package(GTest QUIET)
    set(default_source "")
    if(EXISTS /usr/src/googletest/CMakeLists.txt)
      set(default_source /usr/src/googletest)
    endif()
    set(GTEST_SOURCE_DIR "${default_source}" CACHE PATH "GoogleTest's sources, used when no installed GoogleTest is found")
    if(NOT GTest_FOUND AND NOT EXISTS "${GTEST_SOURCE_DIR}/CMakeLists.txt")
      list(APPEND test_tools_missing googletest)
    endif()
  endif()
else()
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    list(APPEND test_tools_missing libgtest-dev)
  endif()
  # The programs that cmake/test_packages.list names with a variable, the
  # list that the test command installs from.
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/test_packages.list entries REGEX "^program ")
  foreach(entry ${entries})
    string(REGEX MATCHALL "[^ ]+" fields "${entry}")
    list(LENGTH fields count)
    if(count EQUAL 4)
      list(GET fields 1 name)
      list(GET fields 2 package)
      list(GET fields 3 variable)
      need_test_program(${variable} ${name} ${package})
    endif()
  endforeach()
endif()

if(test_tools_missing)
  list(JOIN test_tools_missing " " missing)
  if(CMAKE_HOST_WIN32)
    # On Windows the presets take GoogleTest from vcpkg.
    set(what "GoogleTest: set VCPKG_ROOT to a vcpkg and use a windows-msvc preset (vcpkg.json), or give its sources with -DGTEST_SOURCE_DIR=")
  else()
    set(what "these Debian packages: ${missing}")
  endif()
  if(NOT DEFINED BUILD_TESTING)
    message(STATUS "Tests left out; for them install ${what}")
    set(BUILD_TESTING OFF)
  elseif(BUILD_TESTING)
    message(FATAL_ERROR "BUILD_TESTING=ON needs ${what}")
  endif()
endif()
