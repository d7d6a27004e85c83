# ACTION=start makes the tests' Wine prefix under HOME_DIR and starts its
# wineserver and Wine's services; ACTION=stop ends them and removes what
# Wine left in the tests' temporary folder. Everything of Wine's runs
# through wine_run.sh, which gives it the prefix.
set(wine sh "${CMAKE_CURRENT_LIST_DIR}/wine_run.sh" --exec "${HOME_DIR}/prefix" "${HOME_DIR}/tmp")
if(ACTION STREQUAL "start")
  file(MAKE_DIRECTORY "${HOME_DIR}/tmp")
  # A wineserver of the prefix still running (ctest --repeat runs this setup
  # twice in a row; an aborted run leaves one) would never end the wait
  # below.
  execute_process(COMMAND ${wine} "${WINESERVER}" -k ERROR_QUIET)
  execute_process(COMMAND ${wine} "${WINESERVER}" -w ERROR_QUIET)
  execute_process(COMMAND ${wine} "${LOADER}" wineboot --init RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "wineboot could not make the prefix ${HOME_DIR}/prefix (${status})")
  endif()
  execute_process(COMMAND ${wine} "${WINESERVER}" -w)
  # One wineserver for the whole run, started here with no test's pipes: one
  # that a program under test started would hold that test's output open.
  # It holds every socket and handle of every Windows program of the run,
  # so it gets the most descriptors the hard limit allows: at the usual soft
  # limit of 1024 (what su leaves a user, for one) it runs out under
  # parallel tests, and Windows programs then fail to start (error 4) or get
  # no sockets (10024).
  execute_process(COMMAND sh -c "ulimit -n \"$(ulimit -Hn)\" && exec \"$@\"" sh ${wine} "${WINESERVER}" -p
                  INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the wineserver did not start (${status})")
  endif()
  # Wine's own services too (winedevice and the like), which the first
  # program would otherwise start holding its test's output open.
  execute_process(COMMAND ${wine} "${LOADER}" wineboot INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Wine's services did not start (${status})")
  endif()
else()
  execute_process(COMMAND ${wine} "${WINESERVER}" -k ERROR_QUIET)
  execute_process(COMMAND ${wine} "${WINESERVER}" -w ERROR_QUIET)
  file(REMOVE_RECURSE "${HOME_DIR}/tmp")
endif()
