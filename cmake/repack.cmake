# Run by cpack once it has made its packages (CPACK_POST_BUILD_SCRIPTS):
# each package is made again from its own contents with the standard tools,
# so that its bytes depend on nothing but the sources: not on who made it
# (members owned by 0/0), the umask (modes u=rwX,go=rX), the time zone,
# locale or clock (every time is the source date, compression without a
# name or time), or the order in which a folder lists its files (members
# sorted by name). CPack 3.25 leaves order and owners to the builder.
#
# The source date is SOURCE_DATE_EPOCH from cpack's environment, else the
# one the configure settled (CPACK_GREETING_SOURCE_DATE_EPOCH).
if(CMAKE_HOST_WIN32)
  # No GNU tar or Info-ZIP there: packages made on Windows stay as CPack
  # made them.
  return()
endif()
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  set(epoch "${CPACK_GREETING_SOURCE_DATE_EPOCH}")
endif()
find_program(TAR tar REQUIRED)
find_program(GZIP gzip REQUIRED)
find_program(TOUCH touch REQUIRED)
find_program(CHMOD chmod REQUIRED)

# run([IN DIR] COMMAND...): runs it (in DIR) with the time zone, locale and
# source date fixed; a failure ends cpack.
function(run)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}")
  if(ARGV0 STREQUAL "IN")
    set(dir "${ARGV1}")
    list(REMOVE_AT ARGN 0 1)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC LC_ALL=C SOURCE_DATE_EPOCH=${epoch} ${ARGN}
                  WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "making the package again failed: ${ARGN}\n${errors}")
  endif()
endfunction()

# normalise(DIR): modes without the umask's mark, every time the source date.
function(normalise dir)
  run(${CHMOD} -R u=rwX,go=rX "${dir}")
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${dir}/*")
  run(${TOUCH} -h -d @${epoch} ${entries} "${dir}")
endfunction()

foreach(package ${CPACK_PACKAGE_FILES})
  set(work "${package}.repack")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}/root")
  if(package MATCHES "\\.deb$")
    find_program(DPKG_DEB dpkg-deb REQUIRED)
    run(${DPKG_DEB} --raw-extract "${package}" "${work}/root")
    normalise("${work}/root")
    # dpkg-deb sorts the members and takes the ar members' times from
    # SOURCE_DATE_EPOCH.
    run(${DPKG_DEB} --root-owner-group -Zgzip -z9 --build "${work}/root" "${package}")
  elseif(package MATCHES "\\.tar\\.gz$")
    run(${TAR} -xf "${package}" -C "${work}/root")
    normalise("${work}/root")
    file(GLOB top RELATIVE "${work}/root" "${work}/root/*")
    list(SORT top)
    run(${TAR} --sort=name --owner=0 --group=0 --numeric-owner --mtime=@${epoch} --format=gnu
               -C "${work}/root" -cf "${work}/package.tar" ${top})
    execute_process(COMMAND ${GZIP} -9n INPUT_FILE "${work}/package.tar" OUTPUT_FILE "${package}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip failed for ${package}")
    endif()
  elseif(package MATCHES "\\.zip$")
    if(NOT CPACK_GREETING_ZIP)
      message(FATAL_ERROR "making ${package} again needs Info-ZIP's zip (Debian: apt-get install zip)")
    endif()
    run(IN "${work}/root" ${CMAKE_COMMAND} -E tar xf "${package}")
    normalise("${work}/root")
    file(GLOB_RECURSE members RELATIVE "${work}/root" LIST_DIRECTORIES true "${work}/root/*")
    list(SORT members)
    file(REMOVE "${package}")
    # -X: no extra fields (owners, further times); the DOS times are the
    # source date in UTC.
    run(IN "${work}/root" ${CPACK_GREETING_ZIP} -X -9 -q "${package}" ${members})
  endif()
  file(REMOVE_RECURSE "${work}")
endforeach()
