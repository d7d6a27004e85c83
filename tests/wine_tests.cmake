# The tests of the Windows builds listed in WINDOWS_BUILDS, under Wine.
#
# Wine's loaders: Debian's folder first, then PATH. A newer Wine has one
# launcher, wine, for both architectures.
find_program(WINE32_LOADER wine HINTS /usr/lib/wine REQUIRED)
find_program(WINE64_LOADER NAMES wine64 wine HINTS /usr/lib/wine REQUIRED)
find_program(WINESERVER wineserver HINTS /usr/lib/wine REQUIRED)
find_program(MINGW_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
find_program(READOBJ NAMES llvm-readobj-14 llvm-readobj HINTS /usr/lib/llvm-14/bin REQUIRED)
find_program(STRINGS strings REQUIRED)

# A prefix and a temporary folder of the tests' own (the test command gives
# every stage the same one); the fixture makes the prefix once and stops its
# wineserver at the end, so nothing outlives the run.
set(WINE_HOME ${CMAKE_CURRENT_BINARY_DIR}/wine CACHE PATH "The Windows tests' Wine prefix and temporary folder")
set(WINE_RUN ${CMAKE_CURRENT_SOURCE_DIR}/wine_run.sh)
set(WINE_FIXTURE ${CMAKE_CURRENT_SOURCE_DIR}/wine_fixture.cmake)
add_test(NAME wine.start
  COMMAND ${CMAKE_COMMAND} -DACTION=start -DHOME_DIR=${WINE_HOME} -DLOADER=${WINE32_LOADER}
          -DWINESERVER=${WINESERVER} -P ${WINE_FIXTURE})
add_test(NAME wine.stop
  COMMAND ${CMAKE_COMMAND} -DACTION=stop -DHOME_DIR=${WINE_HOME} -DWINESERVER=${WINESERVER} -P ${WINE_FIXTURE})
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 120 LABELS windows)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60 LABELS windows)

# A test that runs Windows programs: after the prefix is made, within
# TIMEOUT seconds, with ENVIRONMENT entries, LABELS (windows unless given)
# and further PROPERTIES.
function(add_wine_test NAME TIMEOUT)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "COMMAND;ENVIRONMENT;LABELS;PROPERTIES")
  if(NOT arg_LABELS)
    set(arg_LABELS windows)
  endif()
  add_test(NAME ${NAME} COMMAND ${arg_COMMAND})
  set_tests_properties(${NAME} PROPERTIES TIMEOUT ${TIMEOUT} FIXTURES_REQUIRED wine LABELS "${arg_LABELS}"
    ${arg_PROPERTIES})
  if(arg_ENVIRONMENT)
    set_tests_properties(${NAME} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
endfunction()

foreach(DIR ${WINDOWS_BUILDS})
  get_filename_component(NAME ${DIR} NAME)
  string(REGEX REPLACE "^build-" "" NAME ${NAME})
  # The architecture comes from the build's toolchain; a build without a
  # C++ library for the target has no layer tests.
  load_cache(${DIR} READ_WITH_PREFIX windows_ CMAKE_TOOLCHAIN_FILE WINDOWS_LAYER_TESTS BUILD_TESTING)
  if(NOT windows_BUILD_TESTING)
    message(FATAL_ERROR "${DIR} was built without its test build (BUILD_TESTING=ON)")
  endif()
  if(windows_CMAKE_TOOLCHAIN_FILE MATCHES "i686")
    set(LOADER ${WINE32_LOADER})
  else()
    set(LOADER ${WINE64_LOADER})
  endif()
  # The zip of a build for users (the clang-cl stand-in makes none).
  if(EXISTS ${DIR}/CPackConfig.cmake)
    set(zip_files bin/Client.exe bin/Server.exe README.md LICENSE)
    list(TRANSFORM zip_files PREPEND greeting-exchange-${v}-${NAME}/)
    add_package_test(${NAME}.zip ZIP ${DIR} "greeting-exchange-${v}-${NAME}\\.zip" ENTRIES ${zip_files}
      CHECKS -DLOADER=${LOADER} -DWINE_RUN=${WINE_RUN} -DWINE_HOME=${WINE_HOME})
    # The README's command runs under Wine, in the tests' prefix.
    set_tests_properties(package.${NAME}.zip PROPERTIES FIXTURES_REQUIRED wine)
  endif()
  # What each program imports, exactly. MinGW's stack protection brings
  # ADVAPI32 (its random canary); the clang-cl Client calls nothing of
  # KERNEL32 itself.
  if(windows_CMAKE_TOOLCHAIN_FILE MATCHES "clang-cl")
    set(imports -DCLIENT=MSVCRT.DLL,WSOCK32.DLL -DSERVER=KERNEL32.DLL,MSVCRT.DLL,WSOCK32.DLL)
  else()
    set(imports -DCLIENT=ADVAPI32.DLL,KERNEL32.DLL,MSVCRT.DLL,WSOCK32.DLL
                -DSERVER=ADVAPI32.DLL,KERNEL32.DLL,MSVCRT.DLL,WSOCK32.DLL)
  endif()
  add_test(NAME ${NAME}.imports
    COMMAND ${CMAKE_COMMAND} -DDIR=${DIR} -DOBJDUMP=${MINGW_OBJDUMP} ${imports}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/imports_check.cmake)
  add_test(NAME ${NAME}.resources-and-marks
    COMMAND ${CMAKE_COMMAND} -DDIR=${DIR} -DREADOBJ=${READOBJ} -DSTRINGS=${STRINGS} -DXMLLINT=${XMLLINT}
            -DVERSION=${PROJECT_VERSION} -DOUT=${CMAKE_CURRENT_BINARY_DIR}/pe-check/${NAME}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/pe_check.cmake)
  set_tests_properties(${NAME}.imports ${NAME}.resources-and-marks PROPERTIES TIMEOUT 30 LABELS "windows;package")

  # One variable, since the discovery cannot carry a list: the programs
  # under DIR, run by LOADER in the tests' own Wine prefix.
  set(windows "GREETING_WINDOWS=${DIR}|${LOADER}|${WINE_HOME}")
  gtest_discover_tests(programs_test TEST_PREFIX "${NAME}." TEST_FILTER "-ServerDefaultPort.*"
    DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES TIMEOUT 180 ENVIRONMENT "${windows}" FIXTURES_REQUIRED wine LABELS windows)
  # Wine's sockets live in the wineserver, outside any private network:
  # the Windows runs take turns on the machine's own port 9999, within this
  # ctest by the lock below, and with every other test run on the machine
  # by the test's own lock on the port.
  add_wine_test(${NAME}.ServerDefaultPort 120 COMMAND programs_test --gtest_filter=ServerDefaultPort.*
    ENVIRONMENT "${windows}" PROPERTIES RESOURCE_LOCK port-9999 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  add_wine_test(${NAME}.soak 900 COMMAND soak_test ENVIRONMENT "${windows}" SOAK_RUNS=100 LABELS windows soak
    PROPERTIES PROCESSORS ${SOAK_PROCESSORS})
  add_wine_test(${NAME}.private-hosts 180
    COMMAND ${PRIVATE_HOSTS} ${PRIVATE_HOSTS_DIR}/${NAME} $<TARGET_FILE:programs_test> --gtest_filter=*PrivateHosts*
    ENVIRONMENT "${windows}" PROPERTIES ${NONE_SKIPPED})
  if(windows_WINDOWS_LAYER_TESTS)
    # The layer's tests and the native exchange run in the build's own
    # folder, as a Windows host runs them; here only their private-hosts
    # half, which needs this build's namespace helper.
    add_wine_test(${NAME}.layer.private-hosts 120
      COMMAND ${PRIVATE_HOSTS} ${PRIVATE_HOSTS_DIR}/${NAME}-layer sh ${WINE_RUN}
              ${WINE_HOME}/prefix ${WINE_HOME}/tmp ${LOADER} ${DIR}/bin/layer_test.exe --gtest_filter=*PrivateHosts*
      PROPERTIES ${NONE_SKIPPED})
  endif()
  # Mixed platforms: this build's Client against the POSIX Server, and the
  # POSIX Client against this build's Server.
  set(real_client programs_test --gtest_filter=ServerTest.AnswersTheRealClient)
  add_wine_test(mixed.${NAME}-client-posix-server 120 COMMAND ${real_client} LABELS mixed
    ENVIRONMENT ${windows}|client)
  add_wine_test(mixed.posix-client-${NAME}-server 120 COMMAND ${real_client} LABELS mixed
    ENVIRONMENT ${windows}|server)
endforeach()
