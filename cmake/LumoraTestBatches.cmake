# Run after a test program is built (cmake -P, from lumora_discover_tests in cmake/Lumora.cmake):
# lists its GoogleTest cases and writes CTEST_FILE, which adds one CTest test per batch of cases.
# A batch is a whole suite (named after it), or, when the suite is longer than BATCH_SIZE, one of
# the fewest runs of even length that are no longer ("Suite", "Suite#2", "Suite#3", ...); the suites in ISOLATED
# (separated by ":") run one case per process ("Suite.Case"). Each batch writes GoogleTest's XML
# report to REPORTS/<TAG>-<n>.xml, and CASES_FILE gets one line per batch: "<test> <cases>", from
# which test.sh counts test cases (a batch that crashed or timed out leaves no report, and all its
# cases count as failed).
#
# Inputs (-D): PROGRAM, LAUNCHER (may be empty), FILTER (a --gtest_filter, may be empty), TAG,
# CTEST_FILE, CASES_FILE, REPORTS, WORKING_DIRECTORY, LABEL, ENVIRONMENT, LOCK (may be empty),
# SCREEN (the display's size for tools/with_display.sh, may be empty), BATCH_SIZE, ISOLATED, TIMEOUT.
cmake_minimum_required(VERSION 3.25)

if(SCREEN)
  set(ENVIRONMENT "${ENVIRONMENT};LUMORA2_TEST_SCREEN=${SCREEN}")
endif()

set(filter_argument)
if(FILTER)
  set(filter_argument "--gtest_filter=${FILTER}")
endif()
execute_process(COMMAND ${LAUNCHER} ${PROGRAM} --gtest_list_tests ${filter_argument}
  WORKING_DIRECTORY ${WORKING_DIRECTORY} TIMEOUT ${TIMEOUT}
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${PROGRAM} failed (${result}):\n${listing}\n${errors}")
endif()
string(REPLACE ":" ";" isolated "${ISOLATED}")

# The listing's lines: "Suite." (with "  # TypeParam = ..." for typed suites) then "  Case"
# (with "  # GetParam() = ..." for value-parameterised ones). Parameter values may hold any
# character, so each line is cut at its comment before it becomes a list element.
string(REPLACE ";" "<semicolon>" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*" "" line "${line}")
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^  ")
    string(STRIP "${line}" case)
    list(APPEND "cases_${suite_index}" "${case}")
  else()
    string(REGEX REPLACE "\\.$" "" suite "${line}")
    list(LENGTH suites suite_index)
    list(APPEND suites "${suite}")
    set("cases_${suite_index}")
  endif()
endforeach()

set(script "")
set(counts "")
set(batch_index 0)
# Adds one test named `name` running the cases that `gtest_filter` selects (`count` of them).
macro(add_batch name gtest_filter count)
  math(EXPR batch_index "${batch_index} + 1")
  set(report "${REPORTS}/${TAG}-${batch_index}.xml")
  set(command "")
  foreach(word IN ITEMS ${LAUNCHER} ${PROGRAM})
    string(APPEND command " [==[${word}]==]")
  endforeach()
  string(APPEND script "add_test([==[${name}]==]${command} [==[--gtest_filter=${gtest_filter}]==]"
                       " [==[--gtest_output=xml:${report}]==])\n")
  string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY "
                       "[==[${WORKING_DIRECTORY}]==] LABELS [==[${LABEL}]==] ENVIRONMENT [==[${ENVIRONMENT}]==]")
  # A minute for each case beyond the first on top of the five minutes a single case had.
  math(EXPR timeout "240 + 60 * ${count}")
  string(APPEND script " TIMEOUT ${timeout}")
  if(LOCK)
    string(APPEND script " RESOURCE_LOCK [==[${LOCK}]==]")
  endif()
  string(APPEND script ")\n")
  string(APPEND counts "${name} ${count}\n")
endmacro()

set(suite_index 0)
foreach(suite IN LISTS suites)
  set(cases ${cases_${suite_index}})
  math(EXPR suite_index "${suite_index} + 1")
  list(LENGTH cases total)
  if(suite IN_LIST isolated)
    foreach(case IN LISTS cases)
      add_batch("${suite}.${case}" "${suite}.${case}" 1)
    endforeach()
  elseif(total LESS_EQUAL BATCH_SIZE)
    add_batch("${suite}" "${suite}.*" ${total})
  else()
    # Runs of even length: 22 cases with a batch size of 20 make 11 and 11, not 20 and 2.
    math(EXPR parts "(${total} + ${BATCH_SIZE} - 1) / ${BATCH_SIZE}")
    math(EXPR run "(${total} + ${parts} - 1) / ${parts}")
    set(part 1)
    set(start 0)
    while(start LESS total)
      math(EXPR length "${total} - ${start}")
      if(length GREATER run)
        set(length ${run})
      endif()
      list(SUBLIST cases ${start} ${length} chunk)
      list(TRANSFORM chunk PREPEND "${suite}.")
      list(JOIN chunk ":" chunk_filter)
      if(part EQUAL 1)
        set(name "${suite}")
      else()
        set(name "${suite}#${part}")
      endif()
      add_batch("${name}" "${chunk_filter}" ${length})
      math(EXPR start "${start} + ${length}")
      math(EXPR part "${part} + 1")
    endwhile()
  endif()
endforeach()
string(REPLACE "<semicolon>" ";" script "${script}")
string(REPLACE "<semicolon>" ";" counts "${counts}")
file(WRITE "${CTEST_FILE}" "${script}")
file(WRITE "${CASES_FILE}" "${counts}")
