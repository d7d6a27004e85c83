# A packager's own _FORTIFY_SOURCE wins over ours: configured into OUT with
# SOURCE_DIR's project and GENERATOR, once with -D_FORTIFY_SOURCE=3 in the
# flags (Ubuntu's and newer Debian's level), once without; no compile
# command of the first may define our level 2 as well, and every one of the
# second, an optimised build, gets ours exactly once.
cmake_minimum_required(VERSION 3.25)
foreach(variant given ours)
  set(dir "${OUT}/${variant}")
  file(REMOVE_RECURSE "${dir}")
  set(flags "")
  if(variant STREQUAL "given")
    set(flags "-DCMAKE_C_FLAGS=-D_FORTIFY_SOURCE=3" "-DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=3")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${dir}" -G "${GENERATOR}" -DBUILD_TESTING=OFF
                          -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON ${flags}
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the ${variant} configure failed: ${errors}")
  endif()
  file(READ "${dir}/compile_commands.json" json)
  string(JSON count LENGTH "${json}")
  if(count EQUAL 0)
    message(FATAL_ERROR "the ${variant} configure wrote no compile commands")
  endif()
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON command GET "${json}" ${i} command)
    string(JSON source GET "${json}" ${i} file)
    string(REGEX MATCHALL "-D_FORTIFY_SOURCE=2( |$)" ours_found "${command}")
    list(LENGTH ours_found times)
    if(variant STREQUAL "given" AND NOT times EQUAL 0)
      message(FATAL_ERROR "given _FORTIFY_SOURCE=3, ${source} still gets ours: ${command}")
    elseif(variant STREQUAL "ours" AND NOT times EQUAL 1)
      message(FATAL_ERROR "an optimised build defines _FORTIFY_SOURCE=2 ${times} times for ${source}: ${command}")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${dir}")
endforeach()
