# Read by cpack before it makes each package: what it runs takes its times
# from SOURCE_DATE_EPOCH (strip writes one into a Windows program's header,
# for one), the source date unless the environment gives another.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_GREETING_SOURCE_DATE_EPOCH}")
endif()
