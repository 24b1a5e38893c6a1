# Findlgpio: the lgpio library (lgpio.h and liblgpio), which ships no CMake
# or pkg-config file of its own. Looks where find_path and find_library look
# (CMAKE_PREFIX_PATH may name lgpio's own prefix) and defines lgpio_FOUND,
# LGPIO_INCLUDE_DIR, LGPIO_LIBRARY and the imported target lgpio::lgpio.
# Installed with libepaper's CMake package, whose targets link lgpio::lgpio.
find_path(LGPIO_INCLUDE_DIR lgpio.h)
find_library(LGPIO_LIBRARY lgpio)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(lgpio REQUIRED_VARS LGPIO_LIBRARY LGPIO_INCLUDE_DIR)

if(lgpio_FOUND AND NOT TARGET lgpio::lgpio)
  # A shared library by type, so that a shared library linking it records it
  # as a dependency its users' links must find (-rpath-link).
  if(LGPIO_LIBRARY MATCHES "\\.so(\\.[0-9]+)*$")
    add_library(lgpio::lgpio SHARED IMPORTED)
  else()
    add_library(lgpio::lgpio UNKNOWN IMPORTED)
  endif()
  set_target_properties(lgpio::lgpio PROPERTIES
    IMPORTED_LOCATION "${LGPIO_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${LGPIO_INCLUDE_DIR}")
endif()
