# Each program in DIR/bin imports exactly the DLLs its row of the table
# names (CLIENT and SERVER, comma-separated, upper case): all of them DLLs
# that every Windows system has, so the two files run wherever they are
# copied, and none that a change brings in unnoticed.
foreach(program Client Server)
  string(TOUPPER "${program}" row)
  string(REPLACE "," ";" expected "${${row}}")
  list(SORT expected)
  execute_process(COMMAND "${OBJDUMP}" -p "${DIR}/bin/${program}.exe" OUTPUT_VARIABLE headers RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read ${DIR}/bin/${program}.exe")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
  set(found "")
  foreach(import ${imports})
    string(REPLACE "DLL Name: " "" dll "${import}")
    string(TOUPPER "${dll}" dll)
    list(APPEND found ${dll})
  endforeach()
  list(SORT found)
  if(NOT found STREQUAL expected)
    message(FATAL_ERROR "${program}.exe imports\n  ${found}\nnot\n  ${expected}")
  endif()
endforeach()
