# The parts of the build the programs do not need, each with its own
# dependency and a three-state setting:
#   EPD_BUILD_TESTS       the tests         GoogleTest and GoogleMock (sources in
#                                           EPD_GTEST_SOURCE_DIR, else the installed package)
#   EPD_BUILD_BENCH       the benchmarks    Google Benchmark
#   EPD_BUILD_GENERATORS  the generators    FreeType and the DejaVu faces in EPD_FONT_DIR
#   EPD_BUILD_PYTHON      the Python module pybind11 and python3-dev (Python3_EXECUTABLE)
# AUTO (the default) builds a part when its dependency is found and otherwise
# says in one status line that it is not built; ON makes a missing dependency a
# configure error with that line; OFF leaves the part out without looking.
# Sets EPD_WITH_TESTS, EPD_WITH_BENCH, EPD_WITH_GENERATORS and EPD_WITH_PYTHON (TRUE or FALSE)
# and, for the tests, EPD_GTEST_FROM_SOURCES.

set(EPD_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build the tests with")
set(EPD_FONT_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "Folder of the DejaVu faces the fonts and pictures are rendered from")

# The faces the font and image generators render from.
set(EPD_DEJAVU_FACES DejaVuSansMono.ttf DejaVuSansMono-Bold.ttf DejaVuSans.ttf DejaVuSans-Bold.ttf DejaVuSerif.ttf)

foreach(setting EPD_BUILD_TESTS EPD_BUILD_BENCH EPD_BUILD_GENERATORS)
  set(${setting} AUTO CACHE STRING "AUTO (build when its dependency is found), ON (required) or OFF")
  set_property(CACHE ${setting} PROPERTY STRINGS AUTO ON OFF)
endforeach()

# epd_part_mode(<setting> <out>): AUTO, ON or OFF from the setting's value;
# CMake's usual words for true and false stand for ON and OFF.
function(epd_part_mode setting out)
  string(TOUPPER "${${setting}}" value)
  if(value STREQUAL "AUTO")
    set(${out} AUTO PARENT_SCOPE)
  elseif(value MATCHES "^(ON|1|YES|TRUE|Y)$")
    set(${out} ON PARENT_SCOPE)
  elseif(value MATCHES "^(OFF|0|NO|FALSE|N|)$")
    set(${out} OFF PARENT_SCOPE)
  else()
    message(FATAL_ERROR "epaper: ${setting} is '${${setting}}': it must be AUTO, ON or OFF")
  endif()
endfunction()

# epd_part_missing(<setting> <mode> <line> <hint>): the status line for a part
# whose dependency is missing; a configure error, with the hint of what to
# install, when the part is required.
function(epd_part_missing setting mode line hint)
  if(mode STREQUAL "ON")
    message(FATAL_ERROR "epaper: ${line}\n${setting}=ON needs it: ${hint}, or configure with -D${setting}=AUTO or OFF.")
  endif()
  message(STATUS "epaper: ${line}")
endfunction()

# Tests.
epd_part_mode(EPD_BUILD_TESTS tests_mode)
set(EPD_WITH_TESTS FALSE)
set(EPD_GTEST_FROM_SOURCES FALSE)
if(NOT tests_mode STREQUAL "OFF")
  if(NOT CMAKE_DISABLE_FIND_PACKAGE_GTest AND EXISTS ${EPD_GTEST_SOURCE_DIR}/CMakeLists.txt)
    set(EPD_WITH_TESTS TRUE)
    set(EPD_GTEST_FROM_SOURCES TRUE)
    message(STATUS "epaper: GoogleTest found (sources in ${EPD_GTEST_SOURCE_DIR}): building the tests")
  else()
    find_package(GTest QUIET)
    if(GTest_FOUND AND TARGET GTest::gtest_main AND TARGET GTest::gmock)
      set(EPD_WITH_TESTS TRUE)
      message(STATUS "epaper: GoogleTest found (installed package): building the tests")
    else()
      epd_part_missing(EPD_BUILD_TESTS ${tests_mode} "GoogleTest not found: tests not built"
        "install googletest, libgtest-dev and libgmock-dev (scripts/install-deps.sh all)")
    endif()
  endif()
endif()

# Benchmarks.
epd_part_mode(EPD_BUILD_BENCH bench_mode)
set(EPD_WITH_BENCH FALSE)
if(NOT bench_mode STREQUAL "OFF")
  find_package(benchmark QUIET)
  if(benchmark_FOUND AND TARGET benchmark::benchmark)
    set(EPD_WITH_BENCH TRUE)
    message(STATUS "epaper: Google Benchmark found: building the benchmarks")
  else()
    epd_part_missing(EPD_BUILD_BENCH ${bench_mode} "Google Benchmark not found: benchmarks not built"
      "install libbenchmark-dev (scripts/install-deps.sh all)")
  endif()
endif()

# Generators.
epd_part_mode(EPD_BUILD_GENERATORS generators_mode)
set(EPD_WITH_GENERATORS FALSE)
if(NOT generators_mode STREQUAL "OFF")
  find_package(Freetype QUIET)
  set(missing_faces)
  foreach(face ${EPD_DEJAVU_FACES})
    if(NOT EXISTS ${EPD_FONT_DIR}/${face})
      list(APPEND missing_faces ${face})
    endif()
  endforeach()
  if(NOT FREETYPE_FOUND)
    epd_part_missing(EPD_BUILD_GENERATORS ${generators_mode} "FreeType not found: generators not built"
      "install libfreetype-dev (scripts/install-deps.sh all)")
  elseif(missing_faces)
    list(JOIN missing_faces ", " missing_faces)
    epd_part_missing(EPD_BUILD_GENERATORS ${generators_mode}
      "DejaVu fonts not found (${missing_faces} in ${EPD_FONT_DIR}): generators not built"
      "install fonts-dejavu-core (scripts/install-deps.sh all) or set EPD_FONT_DIR")
  else()
    set(EPD_WITH_GENERATORS TRUE)
    message(STATUS "epaper: FreeType and the DejaVu fonts found: building the generators")
  endif()
endif()

# The Python module (python/): pybind11 and the headers of Debian's own
# python3 (/usr/bin/python3 unless Python3_EXECUTABLE says otherwise, so
# another Python on PATH is not picked up).
set(EPD_BUILD_PYTHON AUTO CACHE STRING "AUTO (build when its dependency is found), ON (required) or OFF")
set_property(CACHE EPD_BUILD_PYTHON PROPERTY STRINGS AUTO ON OFF)
epd_part_mode(EPD_BUILD_PYTHON python_mode)
set(EPD_WITH_PYTHON FALSE)
if(NOT python_mode STREQUAL "OFF")
  if(NOT Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The python3 the module is built for and tested with")
  endif()
  find_package(Python3 QUIET COMPONENTS Interpreter Development.Module)
  if(Python3_FOUND)
    find_package(pybind11 CONFIG QUIET)
  endif()
  if(NOT Python3_FOUND)
    epd_part_missing(EPD_BUILD_PYTHON ${python_mode} "Python 3 headers not found: the Python module not built"
      "install python3-dev (scripts/install-deps.sh all)")
  elseif(NOT pybind11_FOUND)
    epd_part_missing(EPD_BUILD_PYTHON ${python_mode} "pybind11 not found: the Python module not built"
      "install pybind11-dev (scripts/install-deps.sh all)")
  else()
    set(EPD_WITH_PYTHON TRUE)
    message(STATUS "epaper: pybind11 and ${Python3_EXECUTABLE} (${Python3_VERSION}) found: building the Python module")
  endif()
endif()
