# Makes the GENERATOR package of BUILD_DIR in OUT, a folder of the test's
# own, and checks it against the table's row: its file NAME (a regular
# expression), the files inside it (the arguments after --), that the POSIX
# programs run where they were unpacked, and that .exe files carry no debug
# sections. DPKG_DEB unpacks a .deb, OBJDUMP reads an .exe. Where given,
# Debian's own checkers too: LINTIAN must report no error and no warning,
# and HARDENING_CHECK must find each program position-independent,
# stack-protected, fortified and with read-only relocations. OUT is removed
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
# Its sum beside it, as `sha256sum -c` checks a download.
execute_process(COMMAND sha256sum -c SHA256SUMS WORKING_DIRECTORY "${OUT}" RESULT_VARIABLE status
                OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
if(NOT status EQUAL 0 OR NOT checked STREQUAL "${made}: OK\n")
  message(FATAL_ERROR "sha256sum -c SHA256SUMS beside ${made} says: ${checked}")
endif()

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
set(expected "")
set(entry_arguments OFF)
foreach(i RANGE ${CMAKE_ARGC})
  if(entry_arguments AND DEFINED CMAKE_ARGV${i})
    list(APPEND expected "${CMAKE_ARGV${i}}")
  elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
    set(entry_arguments ON)
  endif()
endforeach()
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
# A Windows zip's README: its Client command, run as it says from the
# README's folder (under Wine's LOADER through WINE_RUN, in the prefix and
# temporary folder under WINE_HOME, through cmd), with a port where nothing
# listens, gives the refused connection's report.
if(LOADER AND GENERATOR STREQUAL "ZIP")
  file(GLOB readme "${unpacked}/*/README.md")
  get_filename_component(folder "${readme}" DIRECTORY)
  file(STRINGS "${readme}" commands REGEX "^bin\\\\Client\\.exe 127\\.0\\.0\\.1 9999$")
  if(NOT commands)
    message(FATAL_ERROR "the zip's README gives no 'bin\\Client.exe 127.0.0.1 9999' command")
  endif()
  list(GET commands 0 command)
  string(REPLACE " 9999" " 1" command "${command}")
  execute_process(COMMAND sh "${WINE_RUN}" "${WINE_HOME}/prefix" "${WINE_HOME}/tmp" "${LOADER}" cmd /c "${command}"
                  WORKING_DIRECTORY "${folder}" OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE status TIMEOUT 120)
  string(REPLACE "\r\n" "\n" out "${out}")
  if(NOT status EQUAL 1 OR NOT out STREQUAL "Error 10061: cannot connect to server\n")
    message(FATAL_ERROR "the README's '${command}', run from its folder, gave '${out}' (${status}) ${err}")
  endif()
endif()
if(LINTIAN)
  # lintian keeps its scratch files in TMPDIR: the test's own folder, removed
  # with it.
  file(MAKE_DIRECTORY "${OUT}/tmp")
  set(ENV{TMPDIR} "${OUT}/tmp")
  execute_process(COMMAND "${LINTIAN}" --fail-on error,warning "${package}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE report)
  if(NOT status EQUAL 0 OR report MATCHES "(^|\n)[EW]: ")
    message(FATAL_ERROR "lintian finds fault with ${package}:\n${report}")
  endif()
endif()
if(HARDENING_CHECK)
  foreach(program Client Server)
    execute_process(COMMAND "${HARDENING_CHECK}" "${unpacked}/usr/bin/${program}" OUTPUT_VARIABLE report)
    foreach(feature "Position Independent Executable" "Stack protected" "Fortify Source functions"
                    "Read-only relocations")
      if(NOT report MATCHES "${feature}: yes")
        message(FATAL_ERROR "hardening-check: ${program} is not '${feature}':\n${report}")
      endif()
    endforeach()
  endforeach()
endif()
file(REMOVE_RECURSE "${OUT}")
