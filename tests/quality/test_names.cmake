# Lists the build's tests (ctest -N in BUILD_DIR) and fails on any name that
# does not say what its case is: a parameterised case named by its index or
# by a printed value (CTest puts a case's value in place of its index when the
# case has no name), or a parameter printed as the bytes of its object.
#   -DCTEST=<ctest> -DBUILD_DIR=<build dir>
execute_process(COMMAND ${CTEST} -N --test-dir ${BUILD_DIR}
  RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest -N failed (${status}): ${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(names 0)
set(bad)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^ *Test +#[0-9]+: (.*)$")
    continue()
  endif()
  math(EXPR names "${names} + 1")
  set(name "${CMAKE_MATCH_1}")
  # "Prefix/Suite.Test/case  # GetParam() = value"
  string(FIND "${name}" "  # GetParam() = " at)
  if(at GREATER -1)
    string(SUBSTRING "${name}" 0 ${at} test)
  else()
    set(test "${name}")
  endif()
  if(name MATCHES "-byte object <")
    list(APPEND bad "${name}")
  elseif(test MATCHES "/" AND test MATCHES "\\.")
    string(REGEX REPLACE "^.*/" "" suffix "${test}")
    if(NOT suffix MATCHES "^[A-Za-z0-9_]+$" OR suffix MATCHES "^[0-9]+$")
      list(APPEND bad "${name}")
    endif()
  endif()
endforeach()

if(names EQUAL 0)
  message(FATAL_ERROR "ctest -N listed no tests in ${BUILD_DIR}:\n${listing}")
endif()
if(bad)
  list(JOIN bad "\n  " bad)
  message(FATAL_ERROR "tests whose names do not say what their case is:\n  ${bad}")
endif()
message(STATUS "${names} test names, each saying what its case is")
