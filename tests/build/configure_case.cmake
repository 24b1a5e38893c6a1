# Configures the project in WORK_DIR as the case CASE says and checks the
# outcome: whether configuration succeeds, the lines it must print, the parts
# it must leave out, and (for a successful case) that both programs build.
#   -DCASE=<name> -DSOURCE_DIR=<project> -DWORK_DIR=<dir> -DGENERATOR=<generator>
#   -DC_COMPILER=<cc> -DCXX_COMPILER=<c++>

# What a machine with only the programs' packages (compiler, CMake, libpng)
# finds: no GoogleTest package or sources, no Google Benchmark, no FreeType.
set(runtime_only_machine
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_Freetype=ON -DEPD_GTEST_SOURCE_DIR=${WORK_DIR}/no-googletest)
# No GPIO library, whatever this machine has: headers and libraries are looked
# for only in an empty folder (the cases using it stop at the GPIO libraries,
# before anything else is looked for).
set(no_gpio_libraries -DCMAKE_FIND_ROOT_PATH=${WORK_DIR}/empty-root
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY)
set(bad_timeout "it must be a whole number of milliseconds from 100 to 600000")

# Per case: the settings, whether configuration succeeds, and the lines
# (regular expressions) its output must hold.
if(CASE STREQUAL "runtime_only")
  set(settings ${runtime_only_machine})
  set(succeeds TRUE)
  set(lines "epaper: GoogleTest not found: tests not built" "epaper: Google Benchmark not found: benchmarks not built"
            "epaper: FreeType not found: generators not built"
            "epaper: lgpio (found: building epaper_show on it|not found: epaper_show is built on the virtual board only)")
elseif(CASE STREQUAL "tests_required")
  set(settings ${runtime_only_machine} -DEPD_BUILD_TESTS=ON)
  set(succeeds FALSE)
  set(lines "epaper: GoogleTest not found: tests not built" "EPD_BUILD_TESTS=ON needs it")
elseif(CASE STREQUAL "benchmarks_required")
  set(settings ${runtime_only_machine} -DEPD_BUILD_TESTS=OFF -DEPD_BUILD_BENCH=ON)
  set(succeeds FALSE)
  set(lines "epaper: Google Benchmark not found: benchmarks not built" "EPD_BUILD_BENCH=ON needs it")
elseif(CASE STREQUAL "generators_required")
  set(settings ${runtime_only_machine} -DEPD_BUILD_TESTS=OFF -DEPD_BUILD_GENERATORS=ON)
  set(succeeds FALSE)
  set(lines "epaper: FreeType not found: generators not built" "EPD_BUILD_GENERATORS=ON needs it")
elseif(CASE STREQUAL "lgpio_required")
  set(settings ${runtime_only_machine} ${no_gpio_libraries} -DEPD_REQUIRE_LGPIO=ON)
  set(succeeds FALSE)
  set(lines "epaper: lgpio not found")
elseif(CASE STREQUAL "wiringpi_required")
  set(settings ${runtime_only_machine} ${no_gpio_libraries} -DEPD_REQUIRE_WIRINGPI=ON)
  set(succeeds FALSE)
  set(lines "epaper: lgpio not found \\([^)]*\\): epaper_demo_lgpio is built on the virtual board only"
            "epaper: wiringPi not found")
elseif(CASE STREQUAL "busy_timeout_abc")
  set(settings ${runtime_only_machine} -DEPD_BUSY_TIMEOUT_MS=abc)
  set(succeeds FALSE)
  set(lines "epaper: EPD_BUSY_TIMEOUT_MS is 'abc': ${bad_timeout}")
elseif(CASE STREQUAL "busy_timeout_0")
  set(settings ${runtime_only_machine} -DEPD_BUSY_TIMEOUT_MS=0)
  set(succeeds FALSE)
  set(lines "epaper: EPD_BUSY_TIMEOUT_MS is '0': ${bad_timeout}")
else()
  message(FATAL_ERROR "unknown case '${CASE}'")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR}
          -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
          -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DEPD_WERROR=ON
          ${settings}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(output "${out}${err}")
# The error messages are wrapped and indented; one space between words.
string(REGEX REPLACE "[ \n]+" " " flat "${output}")

if(succeeds AND NOT status EQUAL 0)
  message(FATAL_ERROR "${CASE}: configuration failed (${status}):\n${output}")
elseif(NOT succeeds AND status EQUAL 0)
  message(FATAL_ERROR "${CASE}: configuration succeeded, it should have failed:\n${output}")
endif()
foreach(line IN LISTS lines)
  if(NOT flat MATCHES "${line}")
    message(FATAL_ERROR "${CASE}: no line '${line}' in the configure output:\n${output}")
  endif()
endforeach()
if(NOT succeeds)
  return()
endif()

# Nothing of the parts whose dependencies are missing, and the programs build.
foreach(part tests bench tools)
  if(EXISTS ${WORK_DIR}/${part})
    message(FATAL_ERROR "${CASE}: ${part}/ was configured without its dependency")
  endif()
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR} -j2 --target epaper_demo_lgpio_virtual epaper_demo_wiringpi_virtual
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CASE}: building the programs failed (${status}):\n${out}${err}")
endif()
foreach(program epaper_demo_lgpio epaper_demo_wiringpi)
  if(NOT EXISTS ${WORK_DIR}/virtual/${program})
    message(FATAL_ERROR "${CASE}: the build made no virtual/${program}")
  endif()
endforeach()
message(STATUS "${CASE}: configured as expected and built both programs")
