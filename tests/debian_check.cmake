# Makes the .deb of BUILD_DIR in OUT, a folder of the test's own, and checks
# it as Debian does: LINTIAN reports no error and no warning, and
# HARDENING_CHECK finds each program position-independent, stack-protected,
# fortified and with read-only relocations. OUT is removed at the end.
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${CPACK}" --config "${BUILD_DIR}/CPackConfig.cmake" -G DEB -B "${OUT}"
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack -G DEB failed:\n${log}")
endif()
file(GLOB package "${OUT}/*.deb")

# lintian keeps its scratch files in TMPDIR: the test's own folder, removed
# with it.
file(MAKE_DIRECTORY "${OUT}/tmp")
set(ENV{TMPDIR} "${OUT}/tmp")
execute_process(COMMAND "${LINTIAN}" --fail-on error,warning "${package}"
                RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(NOT status EQUAL 0 OR report MATCHES "(^|\n)[EW]: ")
  message(FATAL_ERROR "lintian finds fault with ${package}:\n${report}")
endif()

execute_process(COMMAND "${DPKG_DEB}" -x "${package}" "${OUT}/unpacked" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${package}")
endif()
foreach(program Client Server)
  execute_process(COMMAND "${HARDENING_CHECK}" "${OUT}/unpacked/usr/bin/${program}" OUTPUT_VARIABLE report)
  foreach(feature "Position Independent Executable" "Stack protected" "Fortify Source functions"
                  "Read-only relocations")
    if(NOT report MATCHES "${feature}: yes")
      message(FATAL_ERROR "hardening-check: ${program} is not '${feature}':\n${report}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${OUT}")
