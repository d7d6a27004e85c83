# The release's date, set beside the project's version, in the forms its
# documents want: GREETING_RELEASE_DATE for the manual pages (ISO 8601, which
# man and mandoc parse) and GREETING_RELEASE_TIME for the Debian changelog
# (RFC 2822), made from it without looking at the clock.
set(GREETING_RELEASE_DATE 2026-12-18)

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

if(NOT GREETING_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-0*([1-9][0-9]*)-0*([1-9][0-9]*)$")
  message(FATAL_ERROR "GREETING_RELEASE_DATE is not YYYY-MM-DD: ${GREETING_RELEASE_DATE}")
endif()
days_since_epoch(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} release_days)
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
math(EXPR release_seconds "${release_days} * 86400")
set(GREETING_RELEASE_EPOCH ${release_seconds})
set(ENV{SOURCE_DATE_EPOCH} ${release_seconds})
string(TIMESTAMP GREETING_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
