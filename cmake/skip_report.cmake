# Run by ctest after the tests (CTEST_CUSTOM_POST_TEST): prints the tests
# that skipped themselves with the reasons they gave (collected by
# tests/skip_reasons.cpp), so that the summary says why and not only that a
# test did not run.
#   cmake -DREASONS=<build>/Testing/skipped.txt -P skip_report.cmake
if(NOT EXISTS "${REASONS}")
  return()
endif()
file(STRINGS "${REASONS}" lines)
list(SORT lines)
list(REMOVE_DUPLICATES lines)
set(report "Skipped tests and why:")
foreach(line IN LISTS lines)
  string(APPEND report "\n  ${line}")
endforeach()
# On standard output: ctest shows what a post-test command prints there.
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${report}")
