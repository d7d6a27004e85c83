# The release's date, CHANGELOG.md's newest, in the forms its documents
# want: GREETING_RELEASE_DATE for the manual pages (ISO 8601, which man and
# mandoc parse) and GREETING_RELEASE_TIME for the Debian changelog (RFC
# 2822), made from it without looking at the clock; GREETING_RELEASE_EPOCH
# is its midnight in seconds.
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)

# Days since 1970-01-01 of the civil date Y-M-D.
function(days_since_epoch Y M D OUT)
  if(M GREATER 2)
    set(y ${Y})
    math(EXPR mp "${M} - 3")
  else()
    math(EXPR y "${Y} - 1")
    math(EXPR mp "${M} + 9")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  math(EXPR doy "(153 * ${mp} + 2) / 5 + ${D} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  set(${OUT} ${days} PARENT_SCOPE)
endfunction()

# The seconds since 1970 of DATE's midnight (YYYY-MM-DD) in OUT.
function(date_epoch date out)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-0*([1-9][0-9]*)-0*([1-9][0-9]*)$")
    message(FATAL_ERROR "not a date YYYY-MM-DD: ${date}")
  endif()
  days_since_epoch(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} days)
  math(EXPR seconds "${days} * 86400")
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

# DATE's midnight as RFC 2822 has it, in OUT.
function(rfc2822_time date out)
  date_epoch(${date} seconds)
  set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${seconds})
  string(TIMESTAMP time "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
  set(${out} "${time}" PARENT_SCOPE)
endfunction()

date_epoch(${GREETING_RELEASE_DATE} GREETING_RELEASE_EPOCH)
rfc2822_time(${GREETING_RELEASE_DATE} GREETING_RELEASE_TIME)
