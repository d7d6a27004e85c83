# Makes the GENERATOR package of BUILD_DIR in OUT, a folder of the test's
# own, and checks it against the table's row: its file NAME (a regular
# expression), the files inside it (ENTRIES, separated by |), that the POSIX
# programs run where they were unpacked, and that .exe files carry no debug
# sections. DPKG_DEB unpacks a .deb, OBJDUMP reads an .exe. OUT is removed
# at the end.
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${CPACK}" --config "${BUILD_DIR}/CPackConfig.cmake" -G "${GENERATOR}" -B "${OUT}"
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack -G ${GENERATOR} failed:\n${log}")
endif()
file(GLOB made RELATIVE "${OUT}" "${OUT}/*.deb" "${OUT}/*.tar.gz" "${OUT}/*.zip")
if(NOT made MATCHES "^${NAME}$")
  message(FATAL_ERROR "made '${made}', not a package named like ${NAME}")
endif()
set(package "${OUT}/${made}")

# The files inside, directories left out.
set(unpacked "${OUT}/unpacked")
file(MAKE_DIRECTORY "${unpacked}")
if(GENERATOR STREQUAL "DEB")
  execute_process(COMMAND "${DPKG_DEB}" -x "${package}" "${unpacked}" RESULT_VARIABLE status)
else()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${package}" WORKING_DIRECTORY "${unpacked}" RESULT_VARIABLE status)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${made}")
endif()
file(GLOB_RECURSE inside RELATIVE "${unpacked}" "${unpacked}/*")
list(SORT inside)
string(REPLACE "|" ";" expected "${ENTRIES}")
list(SORT expected)
if(NOT inside STREQUAL expected)
  message(FATAL_ERROR "${made} holds\n  ${inside}\nnot\n  ${expected}")
endif()

foreach(file ${inside})
  if(file MATCHES "/bin/(Client|Server)$")
    # Run from where dpkg-deb put them: the usage text, and a refused port.
    if(file MATCHES "Client$")
      execute_process(COMMAND "${unpacked}/${file}" OUTPUT_VARIABLE out RESULT_VARIABLE status TIMEOUT 30)
      set(wanted "Usage:\t client1 [hostname] [portno]")
    else()
      execute_process(COMMAND "${unpacked}/${file}" 0 OUTPUT_VARIABLE out RESULT_VARIABLE status TIMEOUT 30)
      set(wanted "Error 10049: Error: unable to bind socket\n\n")
    endif()
    if(NOT status EQUAL 1 OR NOT out STREQUAL wanted)
      message(FATAL_ERROR "${file} from ${made} does not run: '${out}' (${status})")
    endif()
  elseif(file MATCHES "\\.exe$")
    execute_process(COMMAND "${OBJDUMP}" -h "${unpacked}/${file}" OUTPUT_VARIABLE sections RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR sections MATCHES "\\.debug")
      message(FATAL_ERROR "${file} in ${made} is not stripped")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE "${OUT}")
