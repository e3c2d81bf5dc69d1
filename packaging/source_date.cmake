# ktrl_source_date_epoch(<var>): the time stamp that the package's files
# carry, in seconds since 1970, when SOURCE_DATE_EPOCH is not set.
#
# In a git checkout of this tree it is the last commit's date. A tree
# unpacked from `git archive` has no history, and a tarball may be unpacked
# inside some other checkout, so git is asked only where this tree is the top
# of its own. Otherwise the date comes from the newest entry of the Debian
# changelog, which every release carries.
function(ktrl_source_date_epoch out_var)
  set(epoch "")
  if(EXISTS ${PROJECT_SOURCE_DIR}/.git)
    execute_process(COMMAND git log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    ktrl_changelog_epoch(epoch)
  endif()
  set(${out_var} ${epoch} PARENT_SCOPE)
endfunction()

# The newest entry is the first trailer line: " -- name <mail>  DATE", DATE
# as RFC 5322 gives it ("Wed, 23 Dec 2026 12:00:00 +0000").
function(ktrl_changelog_epoch out_var)
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog trailers REGEX "^ -- .*>  ")
  list(GET trailers 0 newest)
  string(REGEX MATCH
    "([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$"
    matched "${newest}")
  if(NOT matched)
    message(FATAL_ERROR "packaging/changelog: no date in its newest entry's trailer: ${newest}")
  endif()
  set(day ${CMAKE_MATCH_1})
  set(month_name ${CMAKE_MATCH_2})
  set(year ${CMAKE_MATCH_3})
  math(EXPR seconds_of_day "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
  math(EXPR offset "${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60")
  if(CMAKE_MATCH_7 STREQUAL "-")
    math(EXPR offset "0 - ${offset}")
  endif()
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${month_name} month_index)
  if(month_index LESS 0)
    message(FATAL_ERROR "packaging/changelog: no month called ${month_name}")
  endif()
  math(EXPR month "${month_index} + 1")
  # Days from 1970-01-01 to the civil date (the proleptic Gregorian calendar,
  # counted from March so that the leap day falls at the end of a year).
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month_from_march "${month} + 9")
  else()
    math(EXPR month_from_march "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month_from_march} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  math(EXPR epoch "${days} * 86400 + ${seconds_of_day} - ${offset}")
  set(${out_var} ${epoch} PARENT_SCOPE)
endfunction()
