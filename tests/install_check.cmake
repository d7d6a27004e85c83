# Installs BUILD_DIR into a fresh PREFIX and checks what landed there:
# programs that run, and manual pages that read cleanly (MAN reads them,
# MANDOC finds no fault in them) and name VERSION.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()

execute_process(COMMAND "${PREFIX}/bin/Client" OUTPUT_VARIABLE usage RESULT_VARIABLE status)
if(NOT status EQUAL 1 OR NOT usage STREQUAL "Usage:\t client1 [hostname] [portno]")
  message(FATAL_ERROR "the installed Client does not run: '${usage}' (${status})")
endif()
if(NOT EXISTS "${PREFIX}/bin/Server")
  message(FATAL_ERROR "no Server in ${PREFIX}/bin")
endif()

foreach(page Client Server)
  set(file "${PREFIX}/share/man/man1/${page}.1.gz")
  execute_process(COMMAND "${MAN}" -P cat -l "${file}" OUTPUT_VARIABLE text ERROR_VARIABLE complaints
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT complaints STREQUAL "" OR NOT text MATCHES "EXIT STATUS")
    message(FATAL_ERROR "man -l ${file} does not read cleanly: ${complaints}")
  endif()
  # The footer names the version and the release date.
  if(NOT text MATCHES "greeting-exchange ${VERSION} +${RELEASE_DATE}")
    message(FATAL_ERROR "${page}.1.gz names another version or date than ${VERSION} of ${RELEASE_DATE}")
  endif()
  execute_process(COMMAND "${GZIP}" -dc "${file}" COMMAND "${MANDOC}" -Tlint -W warning
                  OUTPUT_VARIABLE lint ERROR_VARIABLE lint RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT lint STREQUAL "")
    message(FATAL_ERROR "mandoc -Tlint finds fault with ${page}.1.gz:\n${lint}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
